// Broken and hostile files: each is refused with a reason, or loads, and none
// makes the toolkit assert. CTest also runs these under valgrind, which sees
// the toolkit's own reads and writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/debug.h>
#include <wx/dir.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "batch/batch_run.h"
#include "imagefile/file_size_limit.h"
#include "imagefile/image_loading.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/run_to_the_end.h"
#include "support/said_by_child.h"
#include "support/temp_working_dir.h"

namespace {

const wxString kHostileDir = QUILLARO_HOSTILE_DIR;

wxString HostileFile(const wxString& relative)
{
    return kHostileDir + "/" + relative;
}

// Counts toolkit asserts while a test runs instead of letting them stop it.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        asserts = 0;
        previous = wxSetAssertHandler(&Hostile::Count);
    }
    void TearDown() override
    {
        wxSetAssertHandler(previous);
        EXPECT_EQ(asserts, 0) << "a toolkit assert fired while loading";
    }

    static void Count(const wxString&, int, const wxString&, const wxString&, const wxString&)
    {
        ++asserts;
    }

    static int asserts;
    wxAssertHandler_t previous = nullptr;
};
int Hostile::asserts = 0;

struct Refusal {
    const char* file;
    const char* reason;  // part of the reason given
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.file; }

class HostileFiles : public Hostile, public ::testing::WithParamInterface<Refusal> {};

TEST_P(HostileFiles, AreRefusedWithAReason)
{
    wxImage image;
    wxString reason;
    EXPECT_FALSE(LoadImageFile(HostileFile(GetParam().file), image, reason));
    EXPECT_FALSE(image.IsOk());
    EXPECT_TRUE(reason.Contains(GetParam().reason)) << "reason: " << reason;
}

INSTANTIATE_TEST_SUITE_P(
    EachDefect, HostileFiles,
    ::testing::Values(
        Refusal{"gif_lzw_code_size_12.gif", "LZW code size 12"},
        Refusal{"gif_first_frame_1x0.gif", "declares no pixels"},
        Refusal{"gif_index_past_table.gif", "colour 3 of a table of 2"},
        Refusal{"gif_cut_in_image_data.gif", "cut short"},
        Refusal{"bmp_rle8_run_past_row.bmp", "writes outside the image"},
        Refusal{"bmp_rle8_delta_past_end.bmp", "writes outside the image"},
        Refusal{"bmp_rle4_run_past_row.bmp", "writes outside the image"},
        Refusal{"bmp_index_past_palette.bmp", "colour 255 of a palette of 2"},
        Refusal{"bmp_no_pixels.bmp", "declares no pixels"},
        Refusal{"ico_rle8_run_past_row.ico", "writes outside the image"},
        Refusal{"cur_rle8_run_past_row.cur", "writes outside the image"},
        Refusal{"ico_index_past_palette.ico", "colour 255 of a palette of 2"},
        Refusal{"cur_index_past_palette.cur", "colour 255 of a palette of 2"},
        Refusal{"xpm_width_times_cpp_wraps.xpm", "shorter than the image is wide"},
        Refusal{"xpm_cut_in_string.xpm", "ends inside a string"},
        Refusal{"xpm_cut_in_comment.xpm", "ends inside a comment"},
        Refusal{"xpm_duplicate_colour.xpm", "defines a colour twice"},
        Refusal{"png_declares_20000x20000.png", "declares 20000 x 20000 pixels"},
        Refusal{"png_declares_60000x60000.png", "declares 60000 x 60000 pixels"},
        Refusal{"jpeg_declares_65000x65000.jpg", "declares 65000 x 65000 pixels"},
        Refusal{"ico_png_declares_20000x20000.ico", "declares 20000 x 20000 pixels"},
        // A GIF89a ending inside a comment: where a block's length should be, and within a block.
        Refusal{"gif_cut_in_extension.gif", "cut short"},
        Refusal{"gif_cut_in_extension_block.gif", "cut short"},
        // One past the palette (valid/ holds the same with the last colour).
        Refusal{"gif_colour_2_of_2.gif", "colour 2 of a table of 2"},
        Refusal{"bmp_colour_2_of_2.bmp", "colour 2 of a palette of 2"},
        Refusal{"ico_colour_2_of_2.ico", "colour 2 of a palette of 2"},
        // Sizes the decoders refuse, and work nothing reads.
        Refusal{"png_1000001_wide.png", "it declares 1000001 x 1 pixels, and a PNG image more than "
                                        "1,000,000 pixels wide or tall cannot be read"},
        Refusal{"png_1000001_tall.png", "it declares 1 x 1000001 pixels"},
        Refusal{"png_17_compressed_texts.png", "it holds more than the 16 compressed texts a PNG "
                                               "image may have"},
        // 64 x 48 pixels in 9,264 bytes of rows, then 64 MiB more in the same
        // stream: counted up to the bound, not inflated to the end.
        Refusal{"png_stream_goes_on.png", "its image data goes on past the last row (more than "
                                          "84064 bytes where the rows take 9264)"},
        Refusal{"bmp_40000_wide.bmp", "it declares 40000 x 8 pixels, and a bitmap wider than "
                                      "32,767 pixels cannot be read"},
        Refusal{"bmp_40000_tall_bottom_up.bmp", "it declares 8 x 40000 pixels, and a bitmap "
                                                "taller than 32,767 pixels can be read only "
                                                "when stored top-down"},
        // Kinds of BMP the toolkit reads wrong (the first two shifted) or not at all.
        Refusal{"bmp_masks_after_40_byte_header.bmp",
                "this kind of BMP cannot be read (colour masks after a 40-byte header)"},
        Refusal{"bmp_masks_in_52_byte_header.bmp", "(colour masks in a 52-byte header)"},
        Refusal{"bmp_masks_10_bits.bmp", "(colour masks wider than 8 bits)"},
        Refusal{"bmp_holds_jpeg.bmp", "(it holds a JPEG picture)"},
        Refusal{"bmp_holds_png.bmp", "(it holds a PNG picture)"},
        Refusal{"bmp_alpha_masks_method_6.bmp", "(compression method 6)"},
        Refusal{"bmp_masks_24_bits_a_pixel.bmp", "(colour masks with 24 bits a pixel)"},
        Refusal{"bmp_masks_empty.bmp", "(empty colour masks)"},
        Refusal{"bmp_os2_huffman.bmp", "(OS/2 compression)"},
        Refusal{"bmp_2_bits_a_pixel.bmp", "(2 bits a pixel)"},
        Refusal{"bmp_os2_16_byte_header.bmp", "(a 16-byte header)"},
        Refusal{"bmp_masks_overlapping.bmp", "the bitmap header is damaged"},
        // Found by fuzzing and by mutating the valid files, then seen by valgrind.
        Refusal{"found_gif_code_past_alphabet.gif", "GIF data is damaged"},
        Refusal{"found_gif_second_frame_cut_at_block.gif", "cut short"}));

// A valid file of each format, whole and cut short at several lengths.
class HostileCutShort : public Hostile, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileCutShort, LoadsWholeAndIsRefusedOrLoadsWhenCut)
{
    const std::string bytes = ReadBytes(HostileFile(wxString("valid/") + GetParam()));
    ASSERT_GT(bytes.size(), 16u);
    wxImage image;
    wxString reason;
    ASSERT_TRUE(LoadImageFromMemory(bytes.data(), bytes.size(), image, reason)) << reason;
    const wxSize whole = image.GetSize();

    const std::size_t n = bytes.size();
    for (const std::size_t length : {std::size_t(1), std::size_t(7), n / 4, n / 2, n * 3 / 4,
                                     n - 2, n - 1}) {
        SCOPED_TRACE(testing::Message() << "cut to " << length << " of " << n << " bytes");
        if (LoadImageFromMemory(bytes.data(), length, image, reason)) {
            // Only a cut in trailing bytes the decoder never reads may load.
            EXPECT_EQ(image.GetSize(), whole);
        } else {
            EXPECT_FALSE(image.IsOk());
            EXPECT_FALSE(reason.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachFormat, HostileCutShort,
                         ::testing::Values("quillaro.bmp", "quillaro.1bit.bmp",
                                           "quillaro.8bit.bmp", "quillaro.32bit.bmp",
                                           "quillaro.core.bmp", "quillaro.rle8.bmp",
                                           "quillaro.rle4.bmp", "quillaro.ico",
                                           "quillaro.png.ico", "quillaro.cur", "quillaro.xpm",
                                           "quillaro.comments.xpm", "quillaro.jpg",
                                           "quillaro.png", "quillaro.gif",
                                           "quillaro.interlaced.gif", "quillaro.animated.gif",
                                           "bmp_16bit_555_top_down.bmp",
                                           "bmp_masks_56_32bit_bgra.bmp",
                                           "bmp_masks_124_16bit_565.bmp", "bmp_os2_64_8bit.bmp",
                                           "bmp_rle4_top_down.bmp"));

// Files at the edge of what the checks allow, and the kinds of BMP the
// toolkit reads, each as Pillow reads it (expected/, made with the files;
// 5- and 6-bit channels widened by shifting, as the toolkit does).
class HostileValid : public Hostile, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileValid, LoadsAsPillowReadsIt)
{
    const wxString name(GetParam());
    wxImage image;
    wxString reason;
    ASSERT_TRUE(LoadImageFile(HostileFile("valid/" + name), image, reason)) << reason;
    const wxImage expected(HostileFile("expected/" + wxFileName(name).GetName() + ".png"),
                           wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(ImagesEqual(expected, image));
}

INSTANTIATE_TEST_SUITE_P(
    EdgesOfTheChecks, HostileValid,
    ::testing::Values("gif_colour_1_of_2.gif", "bmp_colour_1_of_2.bmp", "ico_colour_1_of_2.ico",
                      "png_1000000_wide.png", "png_16_compressed_texts.png"));

INSTANTIATE_TEST_SUITE_P(
    KindsOfBmp, HostileValid,
    ::testing::Values(
        "bmp_1bit_bottom_up.bmp", "bmp_1bit_top_down.bmp", "bmp_4bit_bottom_up.bmp",
        "bmp_4bit_top_down.bmp", "bmp_8bit_bottom_up.bmp", "bmp_8bit_top_down.bmp",
        "bmp_16bit_555_bottom_up.bmp", "bmp_16bit_555_top_down.bmp",
        "bmp_16bit_565_bottom_up.bmp", "bmp_16bit_565_top_down.bmp", "bmp_24bit_bottom_up.bmp",
        "bmp_24bit_top_down.bmp", "bmp_32bit_bottom_up.bmp", "bmp_32bit_top_down.bmp",
        "bmp_masks_56_16bit_555.bmp", "bmp_masks_56_16bit_565.bmp",
        "bmp_masks_56_32bit_bgra.bmp", "bmp_masks_56_32bit_rgba.bmp",
        "bmp_masks_108_16bit_555.bmp", "bmp_masks_108_16bit_565.bmp",
        "bmp_masks_108_32bit_bgra.bmp", "bmp_masks_108_32bit_rgba.bmp",
        "bmp_masks_124_16bit_555.bmp", "bmp_masks_124_16bit_565.bmp",
        "bmp_masks_124_32bit_bgra.bmp", "bmp_masks_124_32bit_rgba.bmp", "bmp_rle8_bottom_up.bmp",
        "bmp_rle8_top_down.bmp", "bmp_rle4_bottom_up.bmp", "bmp_rle4_top_down.bmp",
        "bmp_os2_12_1bit.bmp", "bmp_os2_12_4bit.bmp", "bmp_os2_12_8bit.bmp",
        "bmp_os2_12_24bit.bmp", "bmp_os2_64_8bit.bmp", "bmp_os2_64_24bit.bmp",
        "bmp_4bit_palette_of_5.bmp", "bmp_8bit_palette_of_7.bmp"));

// Each format declaring exactly the limit (or, for 16-bit sizes, the nearest
// size below it) and just over it. None carries pixel data: the first is
// refused for that, the second for its size before anything is allocated.
class HostilePixelLimit : public Hostile, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostilePixelLimit, RefusesOnlyWhatIsOverTheLimit)
{
    const bool wide = wxString(GetParam()) == "gif" || wxString(GetParam()) == "jpg";
    wxImage image;
    wxString reason;

    EXPECT_FALSE(LoadImageFile(HostileFile(wxString("limit/at.") + GetParam()), image, reason));
    EXPECT_FALSE(reason.Contains("declares")) << "reason: " << reason;

    EXPECT_FALSE(LoadImageFile(HostileFile(wxString("limit/over.") + GetParam()), image, reason));
    EXPECT_EQ(reason, wxString::Format("it declares %s pixels, more than the 178,956,970 an "
                                       "image may have",
                                       wide ? "65535 x 2731" : "10 x 17895698"));
}

INSTANTIATE_TEST_SUITE_P(EachFormat, HostilePixelLimit,
                         ::testing::Values("bmp", "ico", "cur", "xpm", "jpg", "png", "gif"));

std::string Le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v) + Le16(v >> 16); }

// A GIF of `frames` frames of one pixel: 15 bytes each.
std::string GifOfFrames(std::uint32_t frames)
{
    std::string gif = "GIF89a" + Le16(1) + Le16(1) + std::string("\x80\0\0\0\0\0\xff\xff\xff", 9);
    // At (0, 0), 1 x 1; code size 2, one block of clear, colour 0, end.
    const std::string frame =
        "," + Le32(0) + Le16(1) + Le16(1) + std::string("\0\x02\x02\x44\x01\0", 6);
    for (std::uint32_t i = 0; i < frames; ++i)
        gif += frame;
    return gif + ";";
}

TEST_F(Hostile, GifFramesAreBounded)
{
    wxImage image;
    wxString reason;
    std::string gif = GifOfFrames(65535);
    EXPECT_TRUE(LoadImageFromMemory(gif.data(), gif.size(), image, reason)) << reason;
    EXPECT_EQ(image.GetSize(), wxSize(1, 1));

    gif = GifOfFrames(65536);
    EXPECT_FALSE(LoadImageFromMemory(gif.data(), gif.size(), image, reason));
    EXPECT_EQ(reason.ToStdString(), "it holds more than the 65,535 frames a GIF image may have");
}

// A file of `size` bytes that begins with `head` and holds nothing after it:
// a hole that takes no room on the disk.
bool WriteSparse(const wxString& path, const std::string& head, std::uint64_t size)
{
    const int fd = open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = write(fd, head.data(), head.size()) == ssize_t(head.size())
                    && ftruncate(fd, off_t(size)) == 0;
    close(fd);
    return ok;
}

struct Format {
    const char* name;  // as the reason names it
    wxBitmapType type;
    std::string head;  // enough for the toolkit to recognise the format
};

std::ostream& operator<<(std::ostream& out, const Format& f) { return out << f.name; }

// Files larger than any image of their format within the pixel limit are
// refused by their size, before they are read.
class HostileFileSize : public Hostile, public ::testing::WithParamInterface<Format> {};

TEST_P(HostileFileSize, IsRefusedUnread)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const Format& format = GetParam();
    wxImage image;
    wxString reason;

    ASSERT_TRUE(WriteSparse("huge", format.head, 64ull << 30));
    EXPECT_FALSE(LoadImageFile("huge", image, reason));
    EXPECT_TRUE(reason.StartsWith(wxString::Format("the file is 68.7 GB, larger than %s of up "
                                                   "to 178,956,970 pixels can be (",
                                                   format.name)))
        << "reason: " << reason;

    // Right at the bound, as the check finds it: one byte more is refused,
    // where sizes are given exactly.
    std::uint64_t largest = 0, refused = 64ull << 30;
    while (refused - largest > 1) {
        const std::uint64_t middle = largest + (refused - largest) / 2;
        (CheckFileSize(format.type, middle, reason) ? largest : refused) = middle;
    }
    ASSERT_TRUE(WriteSparse("over", format.head, largest + 1));
    EXPECT_FALSE(LoadImageFile("over", image, reason));
    EXPECT_TRUE(reason.StartsWith("the file is ") && reason.EndsWith(" bytes)"))
        << "reason: " << reason;
}

INSTANTIATE_TEST_SUITE_P(
    EachFormat, HostileFileSize,
    ::testing::Values(Format{"a BMP image", wxBITMAP_TYPE_BMP, "BM"},
                      Format{"an icon", wxBITMAP_TYPE_ICO, std::string("\0\0\1\0\1\0", 6)},
                      Format{"a cursor", wxBITMAP_TYPE_CUR, std::string("\0\0\2\0\1\0", 6)},
                      Format{"an XPM image", wxBITMAP_TYPE_XPM, "/* XPM */\n"},
                      Format{"a JPEG image", wxBITMAP_TYPE_JPEG, "\xff\xd8\xff\xe0"},
                      Format{"a PNG image", wxBITMAP_TYPE_PNG, "\x89PNG\r\n\x1a\n"},
                      Format{"a GIF image", wxBITMAP_TYPE_GIF, "GIF89a"}));

// What is not a file is named for what it is, without waiting on it.
TEST_F(Hostile, NonFilesAreNamedForWhatTheyAre)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("folder"));
    ASSERT_EQ(symlink("folder", "link to folder"), 0);
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    for (const auto& [path, expected] :
         {std::pair<const char*, const char*>{"folder", "it is a folder, not a file"},
          {"link to folder", "it is a folder, not a file"},
          {"fifo", "it is not a regular file"},
          {"socket", "it is not a regular file"},
          {"/dev/null", "it is not a regular file"},
          {"missing", "the file does not exist"}}) {
        wxImage image;
        wxString reason;
        EXPECT_FALSE(LoadImageFile(path, image, reason));
        EXPECT_EQ(reason.ToStdString(), expected) << path;
    }
    close(sock);
}

// A run-length coded bitmap of `width` x `height` that ends at once, leaving
// every pixel black: a large image in a few bytes.
std::string EndedBitmap(std::uint32_t width, std::uint32_t height)
{
    const std::string info = Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(8) + Le32(1)
                             + Le32(2) + Le32(0) + Le32(0) + Le32(1) + Le32(0);
    const std::string palette(4, '\0');
    const std::string pixels("\0\x01", 2);
    return "BM" + Le32(14 + 40 + 4 + 2) + Le32(0) + Le32(14 + 40 + 4) + info + palette + pixels;
}

// The reason `load` gives in a child process whose memory may grow by
// `headroom` bytes only; empty if the child dies.
template <typename Load>
std::string ReasonWithHeadroom(std::uint64_t headroom, Load load)
{
    return SaidByChild(
        [&] {
            std::uint64_t pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t room = pages * std::uint64_t(sysconf(_SC_PAGESIZE)) + headroom;
            const rlimit limit{room, room};
            setrlimit(RLIMIT_AS, &limit);
            wxString reason;
            load(reason);
            return reason.ToStdString();
        },
        "");
}

// Memory running out anywhere in loading is a refusal like any other. Not
// under the sanitizer or valgrind, which need the address space themselves.
TEST(ShortOfMemory, IsARefusal)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#endif
    const std::uint64_t headroom = 32 << 20;
    const std::string noMemory = "there is not enough memory to read it";

    // The toolkit cannot allocate the image (75 MB), which loads where it can.
    const std::string bitmap = EndedBitmap(5000, 5000);
    wxImage image;
    wxString reason;
    ASSERT_TRUE(LoadImageFromMemory(bitmap.data(), bitmap.size(), image, reason)) << reason;
    image = wxImage();
    EXPECT_EQ(ReasonWithHeadroom(headroom,
                                 [&](wxString& why) {
                                     wxImage loaded;
                                     LoadImageFromMemory(bitmap.data(), bitmap.size(), loaded,
                                                         why);
                                 }),
              noMemory);

    // The check cannot copy the text it rewrites (40 MB).
    const std::string xpm = "/* XPM */\n" + std::string(40 << 20, ' ');
    EXPECT_EQ(ReasonWithHeadroom(headroom,
                                 [&](wxString& why) {
                                     wxImage loaded;
                                     LoadImageFromMemory(xpm.data(), xpm.size(), loaded, why);
                                 }),
              noMemory);

    // The file's bytes do not fit (200 MB, well within what a BMP may take).
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(WriteSparse("large.bmp", "BM", 200 << 20));
    EXPECT_EQ(ReasonWithHeadroom(headroom,
                                 [&](wxString& why) {
                                     wxImage loaded;
                                     LoadImageFile("large.bmp", loaded, why);
                                 }),
              noMemory);
}

// Every hostile file as a template between good ones: each is reported with
// its reason, and every good one is written as if they were not there.
TEST_F(Hostile, RunWritesEveryOtherOutput)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("Templates") && wxFileName::Mkdir("out"));
    const wxImage background = MakeBackground(32, 32);
    const wxImage good = MakeTemplate(40, 30, 70);

    wxArrayString hostile;
    wxDir::GetAllFiles(kHostileDir, &hostile, "*.*", wxDIR_FILES);
    hostile.Sort();
    wxArrayString ticked;
    wxArrayString expected;
    for (std::size_t i = 0; i <= hostile.size(); ++i) {
        if (i % 8 == 0 || i == hostile.size()) {
            expected.push_back(wxString::Format("good%zu.png", i));
            ticked.push_back("Templates/" + expected.back());
            ASSERT_TRUE(good.SaveFile(ticked.back(), wxBITMAP_TYPE_PNG));
        }
        if (i == hostile.size() || hostile[i].EndsWith(".py"))
            continue;
        ticked.push_back("Templates/" + wxFileName(hostile[i]).GetFullName());
        WriteBytes(ticked.back(), ReadBytes(hostile[i]));
    }

    RunToTheEnd goOn;
    const BatchReport report = RunBatch(background, ticked, ticked, "out", goOn);

    expected.Sort();
    EXPECT_EQ(report.written, int(expected.size()));
    EXPECT_EQ(report.failures.size(), ticked.size() - expected.size());
    for (const BatchFailure& failure : report.failures)
        EXPECT_FALSE(failure.reason.empty()) << failure.templatePath;
    EXPECT_EQ(FolderContents("out"), expected);
    for (const wxString& name : expected) {
        wxImage written("out/" + name);
        EXPECT_TRUE(ImagesEqual(Expected(background, good), written)) << name;
    }
}

}  // namespace
