#include <gtest/gtest.h>

#include <wx/ffile.h>

#include "compose/results_folder.h"
#include "support/scratch_dir.h"

TEST(ResultsFolderTest, FolderTestDropsTrailingSeparatorsAndNeedsADirectory)
{
    ScratchDir dir;
    wxFFile(dir / "file", "w").Write("x");
    const struct {
        wxString folder;
        bool passes;
    } cases[] = {
        {"", false},
        {"/", true},
        {"//", true},
        {dir.Path(), true},
        {dir.Path() + "/", true},
        {dir.Path() + "///", true},
        {dir / "file", false},
        {dir / "file/", false},
        {dir / "missing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.passes, IsResultsFolder(c.folder)) << '"' << c.folder << '"';
}

TEST(ResultsFolderTest, OutputTakesTheTemplatesFileNameOnly)
{
    EXPECT_EQ("/out/a.png", OutputPath("/out", "Templates/sub/deeper/a.png"));
    EXPECT_EQ("/out/b.jpg", OutputPath("/out", "Templates/b.jpg"));
    EXPECT_EQ("/out/noext", OutputPath("/out", "noext"));
    // The separator is added even after one; the file system takes "//" as "/".
    EXPECT_EQ("//a.png", OutputPath("/", "Templates/a.png"));
    EXPECT_EQ("/out//a.png", OutputPath("/out/", "Templates/a.png"));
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
