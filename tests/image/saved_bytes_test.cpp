// What a save writes is the image and nothing else: no byte left as the
// encoder's memory happened to hold it, so the same image gives the same file
// on any thread. image_tests_saved_bytes_valgrind runs these under valgrind,
// which reports any byte written uninitialised.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "save/safe_save.h"
#include "support/colour_images.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/save_image.h"
#include "support/temp_working_dir.h"

namespace {
std::string SavedWith(unsigned char garbage, const wxImage& image, const wxString& name)
{
    MallocGarbage fill(garbage);
    wxString reason;
    EXPECT_TRUE(SaveImage(image, name, reason)) << name << ": " << reason;
    return ReadBytes(name);
}

wxImage Load(const wxString& path)
{
    wxImage image;
    image.LoadFile(path, wxBITMAP_TYPE_ANY);
    return image;
}

// The global colour table of a GIF, 3 bytes an entry.
std::string GifColourTable(const std::string& gif)
{
    if (gif.size() < 13 || !(gif[10] & 0x80))
        return std::string();
    return gif.substr(13, 3u << ((gif[10] & 7) + 1));
}

// Icons of 1, 4, 8 and 24 bits a pixel, with odd widths that pad every row,
// and with a mask or alpha, each saved as an ICO and as a CUR.
template <typename Check>
void ForEachIcon(Check check)
{
    std::vector<std::pair<std::string, wxImage>> icons;
    for (int colours : {1, 2, 3, 16, 17, 200, 256, 300})
        icons.emplace_back(std::to_string(colours) + " colours", WithColours(21, 15, colours));
    wxImage masked = WithColours(9, 4, 5);
    masked.SetMaskColour(masked.GetRed(1, 0), masked.GetGreen(1, 0), masked.GetBlue(1, 0));
    icons.emplace_back("masked", masked);
    wxImage translucent = WithColours(9, 4, 5);
    translucent.InitAlpha();
    translucent.SetAlpha(2, 1, 0);
    icons.emplace_back("alpha", translucent);
    for (const auto& [label, image] : icons)
        for (const char* name : {"a.ico", "a.cur"}) {
            SCOPED_TRACE(testing::Message() << name << ", " << label);
            check(image, name);
        }
}

wxImage ThreeColours()
{
    wxImage image(9, 5, false);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            const unsigned char shade = y < 2 ? 255 : 0;
            image.SetRGB(x, y, x < 6 ? shade : 255, shade, shade);
        }
    return image;  // white rows, then black with a red end: white, black, red
}
}  // namespace

TEST(SavedBytes, AGifOfAtMost256ColoursKeepsThemExactlyAndIsAlwaysTheSame)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const struct {
        const char* name;
        wxImage image;
    } cases[] = {
        {"flat.gif", WithColours(40, 30, 1)},
        {"three.gif", ThreeColours()},
        {"full.gif", WithColours(16, 16, 256)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = SavedWith(0x11, c.image, c.name);
        EXPECT_TRUE(ImagesEqual(c.image, Load(c.name)));
        EXPECT_TRUE(first == SavedWith(0xEE, c.image, c.name)) << "two saves differ";
    }
    // The palette in order of first appearance; entries past it are zero.
    const std::string table = GifColourTable(ReadBytes("three.gif"));
    EXPECT_EQ(std::string("\xFF\xFF\xFF\x00\x00\x00\xFF\x00\x00\x00\x00\x00", 12), table);
}

TEST(SavedBytes, AGifOfMoreColoursIsReducedAndIsAlwaysTheSame)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const wxImage image = WithColours(30, 20, 300);
    const std::string first = SavedWith(0x11, image, "many.gif");
    EXPECT_TRUE(first == SavedWith(0xEE, image, "many.gif")) << "two saves differ";
    const wxImage back = Load("many.gif");
    ASSERT_TRUE(back.IsOk());
    EXPECT_EQ(image.GetSize(), back.GetSize());
    wxImageHistogram histogram;
    const unsigned long used = back.ComputeHistogram(histogram);
    EXPECT_LE(used, 256ul);
    const std::string table = GifColourTable(first);
    ASSERT_EQ(768u, table.size());
    EXPECT_EQ(std::string(768 - 3 * used, '\0'), table.substr(3 * used));
}

TEST(SavedBytes, GifsSavedOnSeveralThreadsAtOnceAreTheBytesOfOneThread)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const int workers = 4;
    std::vector<wxImage> images;
    std::vector<std::string> expected;
    for (int k = 0; k < workers; ++k) {
        images.push_back(WithColours(120 + k, 90, 5 + 130 * k));  // two of them reduced
        expected.push_back(SavedWith(0x11, images[k], wxString::Format("%d.gif", k)));
    }
    std::vector<std::string> written(workers);
    std::vector<std::thread> threads;
    for (int k = 0; k < workers; ++k)
        threads.emplace_back([&, k] {
            const wxString name = wxString::Format("t%d.gif", k);
            wxString reason;
            for (int round = 0; round < 5 && written[k].empty(); ++round)
                if (!SaveImage(images[k], name, reason) ||
                    ReadBytes(name) != expected[k])
                    written[k] = "differs";
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int k = 0; k < workers; ++k)
        EXPECT_EQ("", written[k]) << "worker " << k;
}

TEST(SavedBytes, IconsAndCursorsAreAlwaysTheSameBytes)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ForEachIcon([](const wxImage& image, const char* name) {
        const std::string first = SavedWith(0x11, image, name);
        EXPECT_TRUE(first == SavedWith(0xEE, image, name)) << "two saves differ";
        EXPECT_EQ(image.GetSize(), Load(name).GetSize());
    });
}

// The toolkit's icon bytes are kept but for palette entries that no pixel
// uses, at the end, which are zero. Compares against the toolkit's garbage, so
// it is left out of the valgrind run.
TEST(IconBytes, AreTheToolkitsOwnWithTheUnusedEndOfThePaletteZero)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ForEachIcon([](const wxImage& image, const char* name) {
        std::string raw;
        {
            MallocGarbage fill(0x5A);
            wxImage copy = image.Copy();
            wxMemoryOutputStream out;
            wxImageHandler* writer = wxImage::FindHandler(wxString(name).AfterLast('.'),
                                                          wxBITMAP_TYPE_ANY);
            ASSERT_TRUE(writer && writer->SaveFile(&copy, out, false));
            raw.assign(static_cast<const char*>(out.GetOutputStreamBuffer()->GetBufferStart()),
                       out.GetSize());
        }
        const std::string ours = SavedWith(0x11, image, name);
        ASSERT_EQ(raw.size(), ours.size());
        ASSERT_GT(raw.size(), 62u);
        const auto byte = [&](std::size_t i) { return std::size_t(std::uint8_t(raw[i])); };
        const std::size_t header = byte(18) | byte(19) << 8;
        const std::size_t palette = header + 40;
        const std::size_t bits = byte(header + 14);
        const std::size_t end = palette + (bits <= 8 ? 4u << bits : 0);
        std::size_t kept = end;
        while (kept > palette && ours.compare(kept - 4, 4, std::string(4, '\0')) == 0)
            kept -= 4;
        EXPECT_TRUE(bits > 8 || kept > palette);
        EXPECT_TRUE(raw.compare(0, kept, ours, 0, kept) == 0) << "header or palette differs";
        EXPECT_TRUE(raw.compare(end, raw.npos, ours, end, ours.npos) == 0) << "pixels differ";
    });
}
