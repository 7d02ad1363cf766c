#include "save/safe_save.h"

#include <wx/mstream.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <utility>

#include "save/ending_signals.h"
#include "save/image_encoding.h"

namespace {
wxString ErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    return wxString::FromUTF8(strerror_r(error, buffer, sizeof buffer));
}

bool WriteAll(int fd, const char* data, size_t size, int& error)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

const char* const kTemporaryPrefix = ".quillaro-";
const char* const kTemporarySuffix = ".tmp";

wxString ReadHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0)
        return "localhost";
    return wxString::FromUTF8(name);
}

const wxString& HostName()
{
    static const wxString host = ReadHostName();
    return host;
}

// Taken by the writer of a temporary for as long as the file has that name,
// and by a cleaner before it removes one: a temporary whose lock can be taken
// has no writer, whichever machine, container or process it came from. Open
// file description locks: a lock belongs to the open file, not to a process,
// so threads of one process exclude each other too.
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

// A writer takes its lock right after creating the file: one that is empty
// and new may still be between the two.
bool MayBeStarting(const struct stat& st)
{
    return st.st_size == 0 && std::time(nullptr) - st.st_mtime < 10;
}

// A result that replaces a file keeps that file's permission bits, and its
// owner and group as far as this process may give them: a private result
// stays private. Best effort: the result is written either way.
void KeepOwnerAndMode(const wxString& path, int fd)
{
    struct stat old;
    if (lstat(path.fn_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return;
    // When neither is ours to give, the result stays the writer's.
    const bool given =
        fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    static_cast<void>(given);
    // After the owner: a change of owner clears some bits.
    fchmod(fd, old.st_mode & 0777);
}

// A new file in the folder of `path`, made with O_EXCL so that it is ours
// alone. Its name does not grow with the target's, so any name the file
// system takes can be saved, and it says which process on which machine made
// it. Its mode follows the umask like any new file.
int CreateTemporary(const wxString& path, wxString& tempPath, int& error)
{
    static std::atomic<unsigned> counter{0};
    const wxString& host = HostName();
    const int separator = path.Find(wxFILE_SEP_PATH, true);
    const wxString folder = separator == wxNOT_FOUND ? wxString() : path.Left(separator + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = wxString::Format("%s%s%ld-%u-%s%s", folder, kTemporaryPrefix,
                                    static_cast<long>(getpid()), counter++, host,
                                    kTemporarySuffix);
        const int fd = open(tempPath.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Waits only while a cleaner looks at it, which then leaves it.
            LockTemporary(fd, F_WRLCK, true);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return -1;
}
}  // namespace

bool SaveImageSafely(const wxImage& image, const wxString& path, wxString& reason,
                     PngCompression png, int jpegQuality)
{
    PendingSave save;
    return save.Begin(image, path, reason, png, jpegQuality) && save.Finish(reason);
}

PendingSave::PendingSave(PendingSave&& other) noexcept
    : fd(other.fd),
      error(other.error),
      tempPath(std::move(other.tempPath)),
      path(std::move(other.path)),
      pending(std::move(other.pending))
{
    other.fd = -1;
}

PendingSave& PendingSave::operator=(PendingSave&& other) noexcept
{
    if (this != &other) {
        Abandon();
        fd = other.fd;
        error = other.error;
        tempPath = std::move(other.tempPath);
        path = std::move(other.path);
        pending = std::move(other.pending);
        other.fd = -1;
    }
    return *this;
}

PendingSave::~PendingSave()
{
    Abandon();
}

void PendingSave::Abandon()
{
    if (fd < 0)
        return;
    close(fd);
    unlink(tempPath.fn_str());
    pending.reset();
    fd = -1;
}

bool PendingSave::Begin(const wxImage& image, const wxString& target, wxString& reason,
                        PngCompression png, int jpegQuality, bool spareThread)
{
    Abandon();
    error = 0;
    wxMemoryOutputStream bytes;
    if (!EncodeImage(image, target, png, bytes, reason, jpegQuality, spareThread))
        return false;
    const wxStreamBuffer* buffer = bytes.GetOutputStreamBuffer();
    const char* data = static_cast<const char*>(buffer->GetBufferStart());
    const size_t size = bytes.GetSize();

    fd = CreateTemporary(target, tempPath, error);
    if (fd < 0) {
        reason = "cannot create a file in the results folder: " + ErrorText(error);
        return false;
    }
    path = target;
    pending = std::make_unique<PendingTemporary>(tempPath);
    KeepOwnerAndMode(path, fd);
    if (!WriteAll(fd, data, size, error)) {
        Abandon();
        reason = "cannot write the file: " + ErrorText(error);
        return false;
    }
    return true;
}

bool PendingSave::Finish(wxString& reason)
{
    return Place(true, reason);
}

bool PendingSave::FinishSynced(wxString& reason)
{
    return Place(false, reason);
}

bool PendingSave::Place(bool sync, wxString& reason)
{
    if (fd < 0) {
        error = 0;
        reason = "there is no file to finish";
        return false;
    }
    bool ok = true;
    if (sync && fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    // Holds the lock past the checked close, until the file has its name.
    const int lockHolder = dup(fd);
    if (close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    fd = -1;
    if (ok && rename(tempPath.fn_str(), path.fn_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(tempPath.fn_str());
        reason = "cannot write the file: " + ErrorText(error);
    }
    pending.reset();
    if (lockHolder >= 0)
        close(lockHolder);
    return ok;
}

bool IsTemporaryName(const wxString& fileName)
{
    // Converted once: a scan asks about every file.
    static const wxString prefix(kTemporaryPrefix), suffix(kTemporarySuffix);
    return fileName.StartsWith(prefix) && fileName.EndsWith(suffix);
}

bool IsTemporaryName(const char* fileName)
{
    const std::size_t length = std::strlen(fileName), suffix = std::strlen(kTemporarySuffix);
    return std::strncmp(fileName, kTemporaryPrefix, std::strlen(kTemporaryPrefix)) == 0 &&
           length >= suffix && std::strcmp(fileName + length - suffix, kTemporarySuffix) == 0;
}

void RemoveStaleTemporaries(const wxString& folder)
{
    const int folderFd = open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* dir = fdopendir(folderFd);
    if (!dir) {
        close(folderFd);
        return;
    }
    const size_t prefix = strlen(kTemporaryPrefix);
    const size_t suffix = strlen(kTemporarySuffix);
    // By name first: a folder of many results costs no more than its listing.
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        const size_t length = strlen(name);
        if (length < prefix + suffix || strncmp(name, kTemporaryPrefix, prefix) != 0 ||
            strcmp(name + length - suffix, kTemporarySuffix) != 0)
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
