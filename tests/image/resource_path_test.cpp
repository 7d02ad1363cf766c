#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <unistd.h>

#include "common/resource_path.h"
#include "support/file_bytes.h"
#include "support/temp_working_dir.h"

TEST(ResourcePathTest, InstalledArtworkLiesBesideTheExecutablesFolder)
{
    const struct {
        const char* executable;
        const char* folder;
    } cases[] = {
        {"/usr/bin/quillaro", "/usr/share/quillaro/Resources"},
        {"/tmp/moved/prefix/bin/quillaro", "/tmp/moved/prefix/share/quillaro/Resources"},
        // Neither the folder's nor the program's name matters.
        {"/opt/q/tools/quillaro-batch", "/opt/q/share/quillaro/Resources"},
        {"/quillaro", "/share/quillaro/Resources"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.folder, InstalledResourceFolder(c.executable)) << c.executable;
}

TEST(ResourcePathTest, ResourcesFolderInTheWorkingDirectoryWins)
{
    const wxString installed =
        InstalledResourceFolder(wxStandardPaths::Get().GetExecutablePath()) + "/bgButton.bmp";
    const struct {
        const char* what;
        void (*make)();
        bool local;
    } cases[] = {
        {"nothing", [] {}, false},
        {"a file named Resources", [] { WriteBytes("Resources", "x"); }, false},
        {"a folder", [] { wxFileName::Mkdir("Resources"); }, true},
        // The example workspace links to the artwork of the source tree.
        {"a link to a folder",
         [] {
             wxFileName::Mkdir("art");
             ASSERT_EQ(0, symlink("art", "Resources"));
         },
         true},
        {"a dangling link", [] { ASSERT_EQ(0, symlink("gone", "Resources")); }, false},
    };
    for (const auto& c : cases) {
        TempWorkingDir dir;
        ASSERT_TRUE(dir.IsOk());
        c.make();
        EXPECT_EQ(c.local ? wxString("Resources/bgButton.bmp") : installed,
                  ResourcePath("bgButton.bmp"))
            << c.what;
    }
}
