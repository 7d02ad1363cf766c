#include <gtest/gtest.h>
#include <wx/filename.h>

#include <limits.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "common/resource_path.h"
#include "support/file_bytes.h"
#include "support/temp_working_dir.h"

namespace {
// <prefix>/share/quillaro/Resources/`name` for this program at
// <prefix>/<folder>/<program>, from its path as the kernel gives it.
wxString InstalledBesideThisProgram(const char* name)
{
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return wxString();
    std::string prefix(path, std::size_t(length));
    for (int part = 0; part < 2; ++part)  // the program, then its folder
        prefix.erase(prefix.rfind('/'));
    return wxString(prefix) + "/share/quillaro/Resources/" + name;
}
}  // namespace

// With no artwork in the working directory, the one installed beside the
// executable's folder: neither the folder's nor the program's name matters
// (this program lives in tests/, not bin/). A tree installed elsewhere than
// it was built for: tests/smoke/install.sh.
TEST(ResourcePathTest, InstalledArtworkLiesBesideTheExecutablesFolder)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const wxString installed = InstalledBesideThisProgram("bgButton.bmp");
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed, ResourcePath("bgButton.bmp"));
}

TEST(ResourcePathTest, ResourcesFolderInTheWorkingDirectoryWins)
{
    const wxString installed = InstalledBesideThisProgram("bgButton.bmp");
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
