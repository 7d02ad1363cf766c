#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/ffile.h>
#include <wx/image.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <iterator>
#include <thread>

#include "common/temporary_name.h"
#include "save/safe_save.h"
#include "save/stale_temporaries.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/peak_memory.h"
#include "support/save_image.h"
#include "support/scratch_mount.h"
#include "support/temp_working_dir.h"

namespace {
wxImage Load(const wxString& path)
{
    wxImage image;
    image.LoadFile(path, wxBITMAP_TYPE_ANY);
    return image;
}

void RemoveStaleIn(const char* folder)
{
    wxString reason;
    if (const auto opened = ResultsRoot::Open(folder, reason))
        RemoveStaleTemporaries(*opened);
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
        ASSERT_TRUE(SaveImage(image, c.name, reason)) << reason;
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
    ASSERT_TRUE(SaveImage(MakeBackground(8, 8), "a.png", reason)) << reason;
    EXPECT_TRUE(ImagesEqual(MakeBackground(8, 8), Load("a.png")));

    WriteBytes("b.tif", "old");
    ASSERT_TRUE(wxFileName::Mkdir("d.png"));
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"b.tif", "no image format is written for the extension \"tif\""},
        {"c.txt", "no image format is written for the extension \"txt\""},
        {"noext", "\"noext\" has no extension that names an image format"},
        {"d.png/noext", "\"noext\" has no extension that names an image format"},
        {"e.", "\"e.\" has no extension that names an image format"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(SaveImage(MakeBackground(8, 8), c.name, reason)) << c.name;
        EXPECT_EQ(c.reason, reason);
    }
    for (const char* name : {"f.png", "f.gif", "f.ico"}) {
        EXPECT_FALSE(SaveImage(wxImage(), name, reason)) << name;
        EXPECT_EQ("there is no image to write", reason);
    }
    EXPECT_EQ("old", ReadBytes("b.tif"));
    EXPECT_EQ(Names({"a.png", "b.tif", "d.png"}), FolderContents("."));
}

TEST(SafeSaveTest, IconsOverTheirSizeLimitAreRefusedWithTheReason)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    wxString reason;
    ASSERT_TRUE(SaveImage(MakeBackground(256, 256), "largest.ico", reason)) << reason;
    const struct {
        const char* name;
        int width, height;
        const char* reason;
    } refused[] = {
        {"wide.ico", 257, 8, "icons are at most 256 x 256 pixels; this image is 257 x 8"},
        {"tall.CUR", 8, 300, "icons are at most 256 x 256 pixels; this image is 8 x 300"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(SaveImage(MakeBackground(c.width, c.height), c.name, reason));
        EXPECT_EQ(c.reason, reason);
    }
    EXPECT_EQ(Names({"largest.ico"}), FolderContents("."));
}

TEST(SafeSaveTest, PngIsTheLibrarysDefaultUnlessFastIsAsked)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const wxImage image = MakeTemplate(120, 80, 30);  // flat areas: the strategies differ
    wxString reason;
    ASSERT_TRUE(SaveImage(image, "a.png", reason)) << reason;
    const std::string saved = ReadBytes("a.png");
    ASSERT_TRUE(image.SaveFile("a.png"));
    EXPECT_TRUE(saved == ReadBytes("a.png")) << "not the bytes of wxImage::SaveFile";

    ASSERT_TRUE(SaveImage(image, "a.png", reason, PngCompression::Fast)) << reason;
    EXPECT_TRUE(saved != ReadBytes("a.png")) << "Fast made the default bytes";
    EXPECT_TRUE(ImagesEqual(image, Load("a.png")));
}

TEST(SafeSaveTest, SavingLeavesTheCallersImageAsItWas)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    wxImage image = MakeTemplate(40, 30, 60);
    image.InitAlpha();
    image.SetAlpha(3, 3, 0);
    image.SetMaskColour(255, 0, 0);
    wxImage shared = image;  // a share, as a caller may hold
    const wxImage before = image.Copy();
    for (const char* name : {"a.png", "a.bmp", "a.jpg", "a.gif", "a.xpm", "a.ico", "a.cur"}) {
        wxString reason;
        EXPECT_TRUE(SaveImage(image, name, reason)) << name << ": " << reason;
        EXPECT_TRUE(SaveImage(image, name, reason, PngCompression::Fast)) << name;
    }
    EXPECT_TRUE(ImagesEqual(before, image));
    EXPECT_EQ(0, memcmp(before.GetAlpha(), image.GetAlpha(), 40 * 30));
    EXPECT_TRUE(image.HasMask());
    EXPECT_TRUE(shared.IsSameAs(image));  // still one share: nothing was set on it
    EXPECT_FALSE(image.HasOption(wxIMAGE_OPTION_FILENAME));
}

// Setting a saving option on an image that shares its pixels copies them all
// first; on a large template that was a fifth of the peak memory. A fast PNG
// holds its filtered rows whole for libdeflate, a byte a row more than the
// pixels, and nothing else of that size.
TEST(SafeSaveTest, SavingCopiesNoPixels)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    // Flat, so every encoding is small; above glibc's largest mmap threshold,
    // so a copy takes fresh pages that show in the resident size.
    const int width = 4000, height = 3000;
    const long imageKiB = 3L * width * height / 1024;
    const wxImage image(width, height, true);
    for (const char* name : {"a.png", "b.png", "c.gif"}) {
        SCOPED_TRACE(name);
        if (!ResetPeakMemory())
            GTEST_SKIP() << "the peak resident size cannot be reset here";
        const long before = StatusKiB("VmRSS");
        wxString reason;
        ASSERT_TRUE(SaveImage(image, name, reason,
                                    name[0] == 'b' ? PngCompression::Fast : PngCompression::Default))
            << reason;
        // Fast hands libdeflate the filtered rows whole, and its compressor
        // keeps state of its own (under a megabyte at its level).
        const long filteredKiB = name[0] == 'b' ? imageKiB + height / 1024 + 1 + 1024 : 0;
        EXPECT_LT(StatusKiB("VmHWM") - before, filteredKiB + imageKiB / 4);
    }
}

// A temporary is stale when no writer holds its lock, whatever its name says:
// a process of another container on a host of the same name, or a pod retried
// under the same host name and process id, is told apart by the lock alone.
TEST(SafeSaveTest, StaleTemporariesAreThoseNoWriterHolds)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const pid_t gone = fork();  // a process id that no longer exists here
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(gone, waitpid(gone, nullptr, 0));
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof host - 1));
    const auto temporary = [&](long pid, const char* counter, const wxString& machine) {
        return wxString::Format(".quillaro-%ld-%s-%s.tmp", pid, counter, machine);
    };
    const auto writeOld = [](const wxString& name, const char* bytes) {
        WriteBytes(name, bytes);
        const timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, name.fn_str(), anHourAgo, 0));
    };
    const wxString stale[] = {
        temporary(gone, "0", host),                       // killed here
        temporary(1, "2", host),                          // a retried pod's: pid 1 again
        temporary(gone, "3", wxString("other-") + host),  // another machine's
    };
    for (const wxString& name : stale)
        writeOld(name, "partial");
    // Being written: by another container, whose process id means nothing
    // here, and by a writer that has only just made its file.
    const wxString written = temporary(gone, "1", host);
    writeOld(written, "half");
    const int writer = open(written.fn_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(0, fcntl(writer, F_OFD_SETLK, &lock));
    const wxString starting = temporary(gone, "7", host);
    WriteBytes(starting, "");
    wxArrayString kept = Names({"a.png", "sub"});
    kept.push_back(written);
    kept.push_back(starting);
    kept.push_back(wxString::Format("quillaro-%ld-4-%s.tmp", long(gone), host));
    writeOld(kept.back(), "keep");  // not a temporary's name
    for (const wxString& near : {temporary(getpid(), "x", host), wxString(".quillaro-notes.tmp")}) {
        kept.push_back(near);
        writeOld(near, "a user's");  // nor are these
    }
    kept.push_back(temporary(gone, "5", host));
    ASSERT_TRUE(wxFileName::Mkdir(kept.back()));  // a folder, not a file
    kept.push_back(temporary(gone, "8", host));
    ASSERT_EQ(0, symlink("a.png", kept.back().fn_str()));  // nor a link
    writeOld("a.png", "result");
    ASSERT_TRUE(wxFileName::Mkdir("sub"));
    writeOld("sub/" + temporary(gone, "6", host), "not this folder");

    RemoveStaleIn(".");
    kept.Sort();
    EXPECT_EQ(kept, FolderContents("."));
    EXPECT_EQ("half", ReadBytes(written));
    EXPECT_EQ("result", ReadBytes("a.png"));
    EXPECT_EQ("not this folder", ReadBytes("sub/" + temporary(gone, "6", host)));
    close(writer);  // the writer is gone: now it is stale
    RemoveStaleIn(".");
    EXPECT_FALSE(wxFileExists(written));
    RemoveStaleIn("no such folder");  // nothing to do, nothing to fail
}

// A save holds its temporary's lock: a cleaner running meanwhile, as another
// run into the same folder does, never removes it.
TEST(SafeSaveTest, ACleanerNeverRemovesATemporaryBeingWritten)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const wxImage image = Noise(160, 120);
    std::atomic<bool> saving{true};
    std::thread cleaner([&] {
        while (saving) {
            RemoveStaleIn(".");
            std::this_thread::yield();
        }
    });
    int failed = 0;
    for (int i = 0; i < 16; ++i) {
        wxString reason;
        if (!SaveImage(image, wxString::Format("r%d.bmp", i % 4), reason)) {
            ++failed;
            ADD_FAILURE() << reason;
        }
    }
    saving = false;
    cleaner.join();
    EXPECT_EQ(0, failed);
    EXPECT_EQ(Names({"r0.bmp", "r1.bmp", "r2.bmp", "r3.bmp"}), FolderContents("."));
}

// A result that replaces a file keeps what the file's owner chose for it.
TEST(SafeSaveTest, AReplacedResultKeepsItsModeOwnerAndGroup)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const wxImage image = MakeBackground(8, 8);
    for (const mode_t mode : {0600, 0640, 0444, 0755}) {
        WriteBytes("r.png", "old");
        ASSERT_EQ(0, chmod("r.png", mode));
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(0, chown("r.png", 1234, 5678));
        }
        wxString reason;
        ASSERT_TRUE(SaveImage(image, "r.png", reason)) << reason;
        struct stat st;
        ASSERT_EQ(0, stat("r.png", &st));
        EXPECT_EQ(mode, st.st_mode & 07777) << std::oct << mode;
        if (root) {
            EXPECT_EQ(1234u, st.st_uid);
            EXPECT_EQ(5678u, st.st_gid);
        }
        EXPECT_NE("old", ReadBytes("r.png"));
        ASSERT_EQ(0, remove("r.png"));
    }
    // A new result follows the umask, as any new file.
    const mode_t mask = umask(022);
    wxString reason;
    ASSERT_TRUE(SaveImage(image, "new.png", reason)) << reason;
    umask(mask);
    struct stat st;
    ASSERT_EQ(0, stat("new.png", &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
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
        EXPECT_FALSE(SaveImage(big, wxString("disk/") + name, reason));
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
    EXPECT_FALSE(SaveImage(MakeBackground(8, 8), "disk/a.png", reason));
    EXPECT_FALSE(SaveImage(MakeBackground(8, 8), "disk/b.png", reason));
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
    ASSERT_TRUE(SaveImage(MakeBackground(8, 8), longest, reason)) << reason;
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
        // Only the exact form: a user's file near it is no temporary.
        {".quillaro-my-design.tmp", false},  {".quillaro-notes.tmp", false},
        {".quillaro-12--host.tmp", false},   {".quillaro-1-2-.tmp", false},
        {".quillaro-1-x-host.tmp", false},   {".quillaro--2-host.tmp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.temporary, IsTemporaryName(c.name)) << c.name;
    // The names a save makes are of that form, and each is new.
    const wxString first = NewTemporaryName(), second = NewTemporaryName();
    EXPECT_TRUE(IsTemporaryName(first)) << first;
    EXPECT_TRUE(IsTemporaryName(second)) << second;
    EXPECT_NE(first, second);
}

// A folder below a results folder is opened once while anyone holds it, so
// that saves waiting in one folder hold one descriptor between them; a link
// where a folder goes is refused, named by the folder it would leave.
TEST(ResultsRootTest, AFolderBelowIsSharedWhileHeldAndNeverALink)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("mattes/elsewhere", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_EQ(0, symlink("elsewhere", "mattes/link"));
    wxString reason;
    const auto root = ResultsRoot::Open("mattes", reason, "the matte folder");
    ASSERT_TRUE(root) << reason;
    const std::size_t before = FolderContents("/proc/self/fd").size();
    auto made = root->Below("a/b", true, reason);
    ASSERT_TRUE(made) << reason;
    const auto again = root->Below("a/b", false, reason);
    EXPECT_EQ(made.get(), again.get());
    EXPECT_EQ(before + 1, FolderContents("/proc/self/fd").size());
    made.reset();
    EXPECT_EQ(before + 1, FolderContents("/proc/self/fd").size()) << "still held";
    const int held = again->Descriptor();
    EXPECT_EQ(held, root->Below("a/b", false, reason)->Descriptor());

    errno = 0;
    EXPECT_FALSE(root->Below("link/c", true, reason));
    EXPECT_EQ(ELOOP, errno);
    EXPECT_NE(wxNOT_FOUND, reason.Find("inside the matte folder")) << reason;
    EXPECT_TRUE(FolderContents("mattes/elsewhere").empty());
}
