#include <gtest/gtest.h>

#include "batch/batch_run.h"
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

// Without result names of its own, a run names each result after the
// template's file name only.
TEST(ResultsFolderTest, AResultTakesTheTemplatesFileNameOnly)
{
    BatchRequest request;
    request.templates = Names({"Templates/sub/deeper/a.png", "Templates/b.jpg", "noext"});
    const auto result = [&](const wxString& folder, std::size_t index) {
        return ResultPath(folder, ResultNameOf(request, index));
    };
    EXPECT_EQ("/out/a.png", result("/out", 0));
    EXPECT_EQ("/out/b.jpg", result("/out", 1));
    EXPECT_EQ("/out/noext", result("/out", 2));
    // No second separator after one: the path is shown to the user.
    EXPECT_EQ("/a.png", result("/", 0));
    EXPECT_EQ("/out/a.png", result("/out/", 0));
    EXPECT_EQ("out//a.png", result("out//", 0));
    // With names of its own, a path below the folder.
    request.resultNames = Names({"sub/deeper/a.png", "b.jpg", "noext"});
    EXPECT_EQ("/out/sub/deeper/a.png", result("/out", 0));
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
