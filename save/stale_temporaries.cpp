#include "save/stale_temporaries.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/temporary_name.h"

namespace {
// A writer takes its lock right after creating the file, so one that is
// empty and younger than this may still be between the two: far longer than
// that step takes, even on a machine that stalls.
constexpr std::time_t kStartingSeconds = 10;

bool MayBeStarting(const struct stat& st)
{
    return st.st_size == 0 && std::time(nullptr) - st.st_mtime < kStartingSeconds;
}
}  // namespace

bool LockTemporary(int fd, short type, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void RemoveStaleTemporaries(const ResultsRoot& folder,
                            const std::function<bool(const wxString& path)>& isRead)
{
    const int folderFd = openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* dir = fdopendir(folderFd);
    if (!dir) {
        close(folderFd);
        return;
    }
    // By name first: a folder of many results costs no more than its listing.
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (!IsTemporaryName(name))
            continue;
        if (isRead && isRead(folder.PathOf(wxString(name, *wxConvFileName))))
            continue;
        const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st, named;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockTemporary(fd, F_RDLCK, false) &&
            !MayBeStarting(st) && fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == st.st_ino && named.st_dev == st.st_dev)
            unlinkat(folderFd, name, 0);
        close(fd);
    }
    closedir(dir);
}
