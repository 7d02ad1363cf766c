#include <gtest/gtest.h>

#include <sys/stat.h>
#include <wx/ffile.h>
#include <wx/image.h>

#include "compose/safe_save.h"
#include "support/batch_fixtures.h"
#include "support/image_assert.h"
#include "support/scratch_dir.h"

namespace {
// Noise does not compress: a few hundred kilobytes in any format.
wxImage Noise(int width, int height)
{
    wxImage image(width, height, false);
    unsigned state = 12345;
    unsigned char* p = image.GetData();
    for (long i = 0; i < 3L * width * height; ++i) {
        state = state * 1103515245u + 12345u;
        p[i] = static_cast<unsigned char>(state >> 16);
    }
    return image;
}

wxImage Load(const wxString& path)
{
    wxImage image;
    image.LoadFile(path, wxBITMAP_TYPE_ANY);
    return image;
}
}  // namespace

TEST(SafeSaveTest, WritesTheFormatThatTheExtensionNamesWhateverItsCase)
{
    ScratchDir dir;
    const wxImage image = MakeBackground(64, 48);  // thousands of colours
    const struct {
        const char* name;
        const char* magic;
        bool lossless;
    } cases[] = {
        {"a.png", "\x89PNG", true},  {"b.PNG", "\x89PNG", true}, {"c.bmp", "BM", true},
        {"d.Jpg", "\xFF\xD8\xFF", false}, {"e.jpeg", "\xFF\xD8\xFF", false},
        {"f.gif", "GIF8", false},    {"g.xpm", "/* XPM */", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxString reason;
        ASSERT_TRUE(SaveImageSafely(image, dir / c.name, reason)) << reason;
        EXPECT_EQ(0u, ReadBytes(dir / c.name).rfind(c.magic, 0));
        const wxImage back = Load(dir / c.name);
        ASSERT_TRUE(back.IsOk());
        EXPECT_EQ(image.GetSize(), back.GetSize());
        if (c.lossless) {
            EXPECT_TRUE(ImagesEqual(image, back));
        }
    }
    // The GIF holds the picture reduced to a palette, not an empty file.
    wxImageHistogram histogram;
    EXPECT_LE(Load(dir / "f.gif").ComputeHistogram(histogram), 256ul);
    EXPECT_EQ(FolderContents(dir.Path()).size(), std::size(cases));  // no temporaries left
}

TEST(SafeSaveTest, ReplacesAnExistingFileAndRefusesAnUnknownFormat)
{
    ScratchDir dir;
    WriteBytes(dir / "a.png", "old");
    wxString reason;
    ASSERT_TRUE(SaveImageSafely(MakeBackground(8, 8), dir / "a.png", reason)) << reason;
    EXPECT_TRUE(ImagesEqual(MakeBackground(8, 8), Load(dir / "a.png")));

    WriteBytes(dir / "b.tif", "old");
    for (const char* name : {"b.tif", "c.txt", "noext"}) {
        EXPECT_FALSE(SaveImageSafely(MakeBackground(8, 8), dir / name, reason)) << name;
        EXPECT_NE(wxNOT_FOUND, reason.Find("no image format")) << reason;
    }
    EXPECT_EQ("old", ReadBytes(dir / "b.tif"));
    EXPECT_EQ(2u, FolderContents(dir.Path()).size());
}

TEST(SafeSaveTest, AFullDiskLeavesNoTruncatedFileAndKeepsTheOldOne)
{
    ScratchMount disk("size=64k");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    WriteBytes(disk / "a.png", "the previous result");
    const wxImage big = Noise(500, 500);  // at least 200 kB in every format
    for (const char* name : {"a.png", "b.png", "c.jpg", "d.bmp"}) {
        SCOPED_TRACE(name);
        wxString reason;
        EXPECT_FALSE(SaveImageSafely(big, disk / name, reason));
        EXPECT_NE(wxNOT_FOUND, reason.Find("No space left")) << reason;
    }
    EXPECT_EQ("the previous result", ReadBytes(disk / "a.png"));
    EXPECT_EQ(wxArrayString(1, "a.png"), FolderContents(disk.Path()));
}

TEST(SafeSaveTest, AReadOnlyFolderIsReportedAndKeepsItsFiles)
{
    // Root writes through permission bits, so root gets a read-only mount.
    ScratchMount disk("size=1m");
    ScratchDir plain;
    wxString folder;
    if (disk.IsMounted()) {
        WriteBytes(disk / "a.png", "old");
        ASSERT_TRUE(disk.MakeReadOnly());
        folder = disk.Path();
    } else {
        WriteBytes(plain / "a.png", "old");
        chmod(plain.Path().fn_str(), 0555);
        folder = plain.Path();
    }
    wxString reason;
    EXPECT_FALSE(SaveImageSafely(MakeBackground(8, 8), folder + "/a.png", reason));
    EXPECT_FALSE(SaveImageSafely(MakeBackground(8, 8), folder + "/b.png", reason));
    EXPECT_NE(wxNOT_FOUND, reason.Find("cannot create")) << reason;
    EXPECT_EQ("old", ReadBytes(folder + "/a.png"));
    EXPECT_EQ(wxArrayString(1, "a.png"), FolderContents(folder));
    chmod(plain.Path().fn_str(), 0755);
}
