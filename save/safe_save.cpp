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
#include "encode/image_encoding.h"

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
void KeepOwnerAndMode(int folder, const wxString& name, int fd)
{
    struct stat old;
    if (fstatat(folder, name.fn_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode))
        return;
    // When neither is ours to give, the result stays the writer's.
    const bool given =
        fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    static_cast<void>(given);
    // After the owner: a change of owner clears some bits.
    fchmod(fd, old.st_mode & 0777);
}

// A new file in `folder`, made with O_EXCL so that it is ours alone (and no
// link is followed). Its name does not grow with the target's, so any name
// the file system takes can be saved, and it says which process on which
// machine made it. Its mode follows the umask like any new file.
int CreateTemporary(int folder, wxString& tempName, int& error)
{
    static std::atomic<unsigned> counter{0};
    const wxString& host = HostName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = wxString::Format("%s%ld-%u-%s%s", kTemporaryPrefix,
                                    static_cast<long>(getpid()), counter++, host,
                                    kTemporarySuffix);
        const int fd = openat(folder, tempName.fn_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

// Why no save begins or is put in place once a signal stopped the run: an
// interruption, which another run may finish.
bool Stopped(int& error, wxString& reason)
{
    const int signal = StoppingSignal();
    if (signal != 0) {
        error = EINTR;
        reason = "not written: the run was stopped by " + SignalName(signal);
    }
    return signal != 0;
}

// Why a write failed, for the user.
wxString WriteFailure(int error)
{
    wxString text = "cannot write the file: " + ErrorText(error);
    if (error == EFBIG)
        text += " (larger than the file size limit, ulimit -f)";
    return text;
}

}  // namespace

PendingSave::PendingSave(PendingSave&& other) noexcept
    : fd(other.fd),
      error(other.error),
      folder(std::move(other.folder)),
      tempName(std::move(other.tempName)),
      name(std::move(other.name)),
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
        folder = std::move(other.folder);
        tempName = std::move(other.tempName);
        name = std::move(other.name);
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
    unlinkat(folder->Descriptor(), tempName.fn_str(), 0);
    pending.reset();
    fd = -1;
}

bool PendingSave::Begin(const wxImage& image, std::shared_ptr<const ResultsRoot> into,
                        const wxString& target, wxString& reason, PngCompression png,
                        int jpegQuality)
{
    Abandon();
    error = 0;
    if (Stopped(error, reason))
        return false;
    wxMemoryOutputStream bytes;
    if (!EncodeImage(image, target, png, bytes, reason, jpegQuality))
        return false;
    const wxStreamBuffer* buffer = bytes.GetOutputStreamBuffer();
    const char* data = static_cast<const char*>(buffer->GetBufferStart());
    const size_t size = bytes.GetSize();

    if (Stopped(error, reason))
        return false;
    {
        const MakingTemporary making;
        fd = CreateTemporary(into->Descriptor(), tempName, error);
        if (fd >= 0)
            pending = std::make_unique<PendingTemporary>(into->PathOf(tempName));
    }
    if (fd < 0) {
        reason = "cannot create a file in the results folder: " + ErrorText(error);
        return false;
    }
    folder = std::move(into);
    name = target;
    KeepOwnerAndMode(folder->Descriptor(), name, fd);
    if (!WriteAll(fd, data, size, error)) {
        Abandon();
        reason = WriteFailure(error);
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
    // Within the folder's own descriptor: a link put in place of the folder
    // meanwhile changes nothing, and one at the target is replaced, not
    // followed.
    const int at = folder->Descriptor();
    wxString stopped;
    if (ok && Stopped(error, stopped)) {
        ok = false;
    } else if (ok && renameat(at, tempName.fn_str(), at, name.fn_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlinkat(at, tempName.fn_str(), 0);
        // A signal may also have removed the temporary under the rename.
        reason = Stopped(error, stopped) ? stopped : WriteFailure(error);
    }
    pending.reset();
    if (lockHolder >= 0)
        close(lockHolder);
    return ok;
}

bool IsTemporaryName(const wxString& fileName)
{
    return IsTemporaryName(static_cast<const char*>(fileName.fn_str()));
}

bool IsTemporaryName(const char* fileName)
{
    // ".quillaro-" digits "-" digits "-" host ".tmp"
    const std::size_t length = std::strlen(fileName), prefix = std::strlen(kTemporaryPrefix),
                      suffix = std::strlen(kTemporarySuffix);
    if (length <= prefix + suffix || std::strncmp(fileName, kTemporaryPrefix, prefix) != 0 ||
        std::strcmp(fileName + length - suffix, kTemporarySuffix) != 0)
        return false;
    const char* p = fileName + prefix;
    const char* const end = fileName + length - suffix;
    for (int number = 0; number < 2; ++number) {
        const char* const digits = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits || p == end || *p != '-')
            return false;
        ++p;
    }
    return p < end;  // the host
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
