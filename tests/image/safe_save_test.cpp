#include <gtest/gtest.h>

#include <sys/stat.h>
#include <wx/ffile.h>
#include <wx/image.h>

#include "compose/safe_save.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/scratch_mount.h"
#include "support/temp_working_dir.h"

namespace {
wxImage Load(const wxString& path)
{
    wxImage image;
    image.LoadFile(path, wxBITMAP_TYPE_ANY);
    return image;
}
}  // namespace

TEST(SafeSaveTest, WritesTheFormatThatTheExtensionNamesWhateverItsCase)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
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
        ASSERT_TRUE(SaveImageSafely(image, c.name, reason)) << reason;
        EXPECT_EQ(0u, ReadBytes(c.name).rfind(c.magic, 0));
        const wxImage back = Load(c.name);
        ASSERT_TRUE(back.IsOk());
        EXPECT_EQ(image.GetSize(), back.GetSize());
        if (c.lossless) {
            EXPECT_TRUE(ImagesEqual(image, back));
        }
    }
    // The GIF holds the picture reduced to a palette, not an empty file.
    wxImageHistogram histogram;
    EXPECT_LE(Load("f.gif").ComputeHistogram(histogram), 256ul);
    EXPECT_EQ(FolderContents(".").size(), std::size(cases));  // no temporaries left
}

TEST(SafeSaveTest, ReplacesAnExistingFileAndRefusesAnUnknownFormat)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    WriteBytes("a.png", "old");
    wxString reason;
    ASSERT_TRUE(SaveImageSafely(MakeBackground(8, 8), "a.png", reason)) << reason;
    EXPECT_TRUE(ImagesEqual(MakeBackground(8, 8), Load("a.png")));

    WriteBytes("b.tif", "old");
    for (const char* name : {"b.tif", "c.txt", "noext"}) {
        EXPECT_FALSE(SaveImageSafely(MakeBackground(8, 8), name, reason)) << name;
        EXPECT_NE(wxNOT_FOUND, reason.Find("no image format")) << reason;
    }
    EXPECT_EQ("old", ReadBytes("b.tif"));
    EXPECT_EQ(Names({"a.png", "b.tif"}), FolderContents("."));
}

TEST(SafeSaveTest, AFullDiskLeavesNoTruncatedFileAndKeepsTheOldOne)
{
    TempWorkingDir dir;
    ScratchMount disk("disk", "size=64k");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    WriteBytes("disk/a.png", "the previous result");
    const wxImage big = Noise(500, 500);  // at least 200 kB in every format
    for (const char* name : {"a.png", "b.png", "c.jpg", "d.bmp"}) {
        SCOPED_TRACE(name);
        wxString reason;
        EXPECT_FALSE(SaveImageSafely(big, wxString("disk/") + name, reason));
        EXPECT_NE(wxNOT_FOUND, reason.Find("No space left")) << reason;
    }
    EXPECT_EQ("the previous result", ReadBytes("disk/a.png"));
    EXPECT_EQ(Names({"a.png"}), FolderContents("disk"));
}

TEST(SafeSaveTest, AReadOnlyFolderIsReportedAndKeepsItsFiles)
{
    // Root writes through permission bits, so root gets a read-only mount.
    TempWorkingDir dir;
    ScratchMount disk("disk", "size=1m");
    if (disk.IsMounted()) {
        WriteBytes("disk/a.png", "old");
        ASSERT_TRUE(disk.MakeReadOnly());
    } else {
        wxFileName::Mkdir("disk");
        WriteBytes("disk/a.png", "old");
        chmod("disk", 0555);
    }
    wxString reason;
    EXPECT_FALSE(SaveImageSafely(MakeBackground(8, 8), "disk/a.png", reason));
    EXPECT_FALSE(SaveImageSafely(MakeBackground(8, 8), "disk/b.png", reason));
    EXPECT_NE(wxNOT_FOUND, reason.Find("cannot create")) << reason;
    EXPECT_EQ("old", ReadBytes("disk/a.png"));
    EXPECT_EQ(Names({"a.png"}), FolderContents("disk"));
    if (!disk.IsMounted())
        chmod("disk", 0755);
}

TEST(SafeSaveTest, AnyNameTheFileSystemTakesCanBeSaved)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const wxString longest = wxString(251, 'a') + ".png";  // 255 bytes, the usual limit
    wxString reason;
    ASSERT_TRUE(SaveImageSafely(MakeBackground(8, 8), longest, reason)) << reason;
    EXPECT_TRUE(ImagesEqual(MakeBackground(8, 8), Load(longest)));
    EXPECT_EQ(Names({longest.c_str()}), FolderContents("."));
}

TEST(SafeSaveTest, TemporaryFilesAreKnownByName)
{
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {".quillaro-123-0-host.tmp", true},  {".quillaro-1-7-a-b.c.tmp", true},
        {"quillaro-123-0-host.tmp", false},  {".quillaro-123-0-host.png", false},
        {".a.png.123-0.tmp", false},         {"a.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.temporary, IsTemporaryName(c.name)) << c.name;
}
