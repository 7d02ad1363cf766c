#include "save/results_root.h"

#include <wx/arrstr.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "save/error_text.h"

namespace {
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A folder made for results has the mode of any new folder: the umask decides.
constexpr mode_t kNewFolderMode = 0777;

// The kernel resolves the whole path beneath `folder` in one call and refuses
// any link on the way (Linux 5.6 on).
int OpenBeneathAtOnce(int folder, const char* below)
{
    static std::atomic<bool> missing{false};
    if (missing)
        return errno = ENOSYS, -1;
    struct open_how how {};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, folder, below, &how, sizeof how);
    // An older kernel, or a sandbox that forbids the call.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        missing = true;
    return int(fd);
}

// One part: a plain name, never "..", opened without following a link.
int OpenPart(int folder, const wxString& part)
{
    if (part.empty() || part == "." || part == "..")
        return errno = EXDEV, -1;
    return openat(folder, part.fn_str(), kFolderFlags);
}

// Why `part` of `folder` (shown as `shown`, below `role`) could not be opened
// with `error`, which becomes ELOOP for a link, whatever the open said of it.
wxString WhyNotOpened(int folder, const wxString& part, const wxString& shown, int& error,
                      const wxString& role)
{
    struct stat st;
    if (fstatat(folder, part.fn_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        error = ELOOP;
        return wxString::Format("\"%s\" is a symbolic link: files are written only into "
                                "folders inside %s, never through a link",
                                shown, role);
    }
    if (error == ENOTDIR)
        return wxString::Format("\"%s\" is not a folder", shown);
    if (error == EXDEV)
        return wxString::Format("\"%s\" would leave %s", shown, role);
    return wxString::Format("cannot open the folder \"%s\": %s", shown, ErrorText(error));
}

}  // namespace

std::shared_ptr<const ResultsRoot> ResultsRoot::Open(const wxString& folder, wxString& reason,
                                                      const wxString& role)
{
    const int fd = ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        reason = wxString::Format("cannot open the folder \"%s\": %s", folder, ErrorText(error));
        errno = error;  // for the caller's code
        return nullptr;
    }
    return std::shared_ptr<const ResultsRoot>(new ResultsRoot(fd, folder, role));
}

ResultsRoot::~ResultsRoot()
{
    close(fd);
}

wxString ResultsRoot::PathOf(const wxString& name) const
{
    const bool separated = !path.empty() && path.Last() == '/';
    return path + (separated ? "" : "/") + name;
}

std::shared_ptr<const ResultsRoot> ResultsRoot::Below(const wxString& below, bool make,
                                                      wxString& reason) const
{
    if (below.empty())
        return shared_from_this();
    // Held while it opens, so that two workers asking at once share one.
    std::lock_guard<std::mutex> lock(openBelowMutex);
    if (const auto shared = openBelow[below].lock())
        return shared;
    // Most often the folder is there: one call. Otherwise part by part, which
    // makes what is missing and says which part is in the way.
    int fd = OpenBeneathAtOnce(this->fd, below.fn_str());
    if (fd < 0 && (fd = Walk(below, make, reason)) < 0) {
        const int error = errno;
        openBelow.erase(below);
        errno = error;
        return nullptr;
    }
    const std::shared_ptr<const ResultsRoot> opened(new ResultsRoot(fd, PathOf(below), role));
    openBelow[below] = opened;
    ForgetClosed();
    return opened;
}

// Open folders are kept by weak pointers. Those gone are let go once the map
// has doubled since the last sweep: a run through many folders keeps a short
// map, at a cost that does not grow with it.
void ResultsRoot::ForgetClosed() const
{
    if (openBelow.size() < sweepAt)
        return;
    for (auto at = openBelow.begin(); at != openBelow.end();)
        at = at->second.expired() ? openBelow.erase(at) : std::next(at);
    sweepAt = 2 * openBelow.size() + kFewestSwept;
}

int ResultsRoot::Walk(const wxString& below, bool make, wxString& reason) const
{
    int folder = fd;
    wxString shown = path;
    for (const wxString& part : wxSplit(below, '/', '\0')) {
        shown = shown + (shown.empty() || shown.Last() == '/' ? "" : "/") + part;
        int next = OpenPart(folder, part);
        // Several workers, or several runs, may make one at once.
        if (next < 0 && errno == ENOENT && make) {
            if (mkdirat(folder, part.fn_str(), kNewFolderMode) == 0 || errno == EEXIST)
                next = OpenPart(folder, part);
            else {
                const int failed = errno;
                reason = wxString::Format("cannot create the folder \"%s\": %s", shown,
                                          ErrorText(failed));
                errno = failed;
            }
        }
        // Kept for the caller, which tells a link (ELOOP) from a full disk.
        int error = errno;
        if (next < 0 && reason.empty())
            reason = WhyNotOpened(folder, part, shown, error, role);
        if (folder != fd)
            close(folder);
        if (next < 0) {
            errno = error;
            return -1;
        }
        folder = next;
    }
    return folder;
}
