#include <gtest/gtest.h>

#include "batch/results_folder.h"
#include "encode/path_extension.h"
#include "support/file_bytes.h"
#include "support/temp_working_dir.h"

TEST(ResultsFolderTest, FolderTestDropsTrailingSeparatorsAndNeedsADirectory)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    wxFileName::Mkdir("folder");
    WriteBytes("file", "x");
    const wxString abs = dir.GetPath() + "/folder";
    const struct {
        wxString folder;
        bool passes;
    } cases[] = {
        {"", false},          {"/", true},           {"//", true},
        {abs, true},          {abs + "/", true},     {abs + "///", true},
        {"folder", true},     {"folder/", true},     {"file", false},
        {"file/", false},     {"missing", false},    {"missing/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.passes, IsResultsFolder(c.folder)) << '"' << c.folder << '"';
    // What the user is told about those that fail.
    for (const char* file : {"file", "file/", "file//"})
        EXPECT_EQ("is a file, not a folder", WhyNoFolder(file)) << file;
    for (const char* missing : {"", "missing", "missing/", "file/x"})
        EXPECT_EQ("does not exist", WhyNoFolder(missing)) << missing;
}

TEST(ResultsFolderTest, OutputTakesTheTemplatesFileNameOnly)
{
    EXPECT_EQ("/out/a.png", OutputPath("/out", "Templates/sub/deeper/a.png"));
    EXPECT_EQ("/out/b.jpg", OutputPath("/out", "Templates/b.jpg"));
    EXPECT_EQ("/out/noext", OutputPath("/out", "noext"));
    // No second separator after one: the path is shown to the user.
    EXPECT_EQ("/a.png", OutputPath("/", "Templates/a.png"));
    EXPECT_EQ("/out/a.png", OutputPath("/out/", "Templates/a.png"));
    EXPECT_EQ("out//a.png", OutputPath("out//", "Templates/a.png"));
}

TEST(ResultsFolderTest, DbExtensionIsExactAndCaseSensitive)
{
    const struct {
        const char* path;
        bool db;
    } cases[] = {
        {"Templates/Thumbs.db", true},
        {"Templates/sub/x.png.db", true},
        {"db", true},  // no '.': the whole path is the extension
        {"Templates/Thumbs.DB", false},
        {"Templates/Thumbs.Db", false},
        {"Templates/db", false},
        {"Templates/a.db.png", false},
        {"Templates/x.db/noext", false},
        {"Templates/a.dbx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.db, HasDbExtension(c.path)) << c.path;
    EXPECT_EQ("png", PathExtension("a.b.png"));
    EXPECT_EQ("Templates/noext", PathExtension("Templates/noext"));
}
