// The scan of a templates folder: the toolkit's listing order, links followed
// without loops, unreadable folders, temporary files, names in any encoding.
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/no_read_override.h"
#include "support/temp_working_dir.h"
#include "templates/template_files.h"

namespace {
wxArrayString Sorted(wxArrayString list)
{
    list.Sort();
    return list;
}

// The listing that the scan replaced, for trees where it ends.
wxArrayString ToolkitListing(const wxString& folder)
{
    wxArrayString paths;
    wxDir::GetAllFiles(folder, &paths, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    return paths;
}

void Link(const char* target, const char* path)
{
    ASSERT_EQ(0, symlink(target, path)) << path;
}

class TemplateScanTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(work.IsOk()); }
    TempWorkingDir work;
};
}  // namespace

TEST_F(TemplateScanTest, ListsInTheOrderAndFormOfTheToolkitsListing)
{
    // Hidden files and folders, a folder linked in from elsewhere, a link to a
    // file, a broken link and a pipe: all but the folders are files.
    ASSERT_TRUE(wxFileName::Mkdir("T/sub/.hidden", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir("T/z") && wxFileName::Mkdir("Elsewhere"));
    for (const char* file : {"T/a.png", "T/.b", "T/sub/c.png", "T/sub/.hidden/d", "T/z/e",
                             "T/z/f", "T/g.jpg", "Elsewhere/h.png"})
        WriteBytes(file, "x");
    Link("../Elsewhere", "T/collection");
    Link("a.png", "T/alias.png");
    Link("nowhere", "T/broken");
    ASSERT_EQ(0, mkfifo("T/pipe", 0600));

    const wxString abs = work.GetPath();
    for (const wxString& folder : {wxString("T"), wxString("T/"), wxString("T//"),
                                   wxString("./T"), abs + "/T", abs + "//T/"}) {
        const TemplateScan scan = ScanTemplateFolder(folder);
        EXPECT_EQ(ToolkitListing(folder), scan.files) << folder;
        EXPECT_TRUE(scan.unreadableFolders.empty()) << folder;
    }
    const TemplateScan scan = ScanTemplateFolder("T/");
    ASSERT_FALSE(scan.folders.empty());
    EXPECT_EQ("T", scan.folders[0]);
    EXPECT_EQ(Names({"T", "T/collection", "T/sub", "T/sub/.hidden", "T/z"}), Sorted(scan.folders));

    for (const char* none : {"", "missing", "T/a.png", "T/broken"}) {
        const TemplateScan nothing = ScanTemplateFolder(none);
        EXPECT_TRUE(nothing.files.empty() && nothing.folders.empty() &&
                    nothing.unreadableFolders.empty())
            << none;
    }
}

TEST_F(TemplateScanTest, FollowsLinksButEntersNoFolderTwice)
{
    ASSERT_TRUE(wxFileName::Mkdir("T/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir("Elsewhere"));
    for (const char* file : {"T/a.png", "T/sub/b.png", "Elsewhere/c.png"})
        WriteBytes(file, "x");
    Link(".", "T/self");
    ASSERT_EQ(Names({"T/a.png", "T/sub/b.png"}), Sorted(ScanTemplateFolder("T").files));

    // Two links back make the number of paths grow exponentially with depth;
    // a collection reached by two links is still listed once, under the link
    // in the higher folder.
    Link("..", "T/sub/up");
    Link("../sub", "T/sub/twin");
    Link("../Elsewhere", "T/collection");
    Link("../../Elsewhere", "T/sub/again");
    const TemplateScan scan = ScanTemplateFolder("T");
    EXPECT_EQ(Names({"T/a.png", "T/collection/c.png", "T/sub/b.png"}), Sorted(scan.files));
    EXPECT_EQ(Names({"T", "T/collection", "T/sub"}), Sorted(scan.folders));
    EXPECT_TRUE(scan.unreadableFolders.empty());
}

TEST_F(TemplateScanTest, AFolderThatCannotBeListedIsReported)
{
    ASSERT_TRUE(wxFileName::Mkdir("T/open", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir("T/locked"));
    WriteBytes("T/open/a.png", "x");
    WriteBytes("T/locked/b.png", "x");
    ASSERT_EQ(0, chmod("T/locked", 0));
    TemplateScan scan;
    TemplateScan top;
    bool locked = false;
    {
        // Root reads past permissions: this thread gives that up meanwhile.
        NoReadOverride asOthers;
        locked = asOthers.CannotList("T/locked");
        scan = ScanTemplateFolder("T");
        top = ScanTemplateFolder("T/locked");
    }
    chmod("T/locked", 0700);
    if (!locked)
        GTEST_SKIP() << NoReadOverride::NotLockedOut();
    EXPECT_EQ(Names({"T/open/a.png"}), scan.files);
    EXPECT_EQ(Names({"T/locked"}), scan.unreadableFolders);
    // Beside each, the system's word for why: a refusal, which stays.
    EXPECT_EQ(std::vector<std::string>{"EACCES"}, scan.unreadableCodes);
    EXPECT_EQ(Names({"T", "T/locked", "T/open"}), Sorted(scan.folders));
    EXPECT_TRUE(top.files.empty());
    EXPECT_EQ(Names({"T/locked"}), top.unreadableFolders);
    EXPECT_EQ(std::vector<std::string>{"EACCES"}, top.unreadableCodes);
    EXPECT_EQ(Names({"T/locked"}), top.folders);
}

TEST_F(TemplateScanTest, TemporaryFilesOfSavesAreNoTemplates)
{
    ASSERT_TRUE(wxFileName::Mkdir("T/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    for (const char* file : {"T/.quillaro-4242-1-host.tmp", "T/sub/.quillaro-7-3-box.tmp",
                             "T/.quillaro-notes.png", "T/quillaro-1-1-host.tmp", "T/a.png"})
        WriteBytes(file, "x");
    EXPECT_EQ(Names({"T/.quillaro-notes.png", "T/a.png", "T/quillaro-1-1-host.tmp"}),
              Sorted(ScanTemplateFolder("T").files));
}

TEST_F(TemplateScanTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // Latin-1 and UTF-8 spellings of one name side by side, made through the
    // C library so that the bytes are exactly these; each file holds its path.
    const std::string paths[] = {"T/caf\xe9.png", "T/caf\xc3\xa9.png", "T/d\xe9j\xe0/caf\xe9.png"};
    ASSERT_EQ(0, mkdir("T", 0700));
    ASSERT_EQ(0, mkdir("T/d\xe9j\xe0", 0700));
    for (const std::string& path : paths) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(path.c_str(), file);
        std::fclose(file);
    }

    const wxArrayString files = ScanTemplateFolder("T").files;
    std::vector<std::string> listed;
    for (const wxString& path : files) {
        listed.emplace_back(path.fn_str());
        EXPECT_EQ(listed.back(), ReadBytes(path)) << "another file opened";
    }
    std::vector<std::string> expected(std::begin(paths), std::end(paths));
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listed);

    // The checklist shows the byte that is no UTF-8 as U+FFFD.
    for (const wxString& path : files) {
        const std::string bytes(path.fn_str());
        EXPECT_EQ(bytes == paths[1] ? wxString::FromUTF8("caf\xc3\xa9")
                                    : wxString::FromUTF8("caf\xef\xbf\xbd"),
                  TemplateLabel(path))
            << bytes;
    }
}
