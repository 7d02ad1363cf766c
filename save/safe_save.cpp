#include "save/safe_save.h"

#include <wx/mstream.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "common/temporary_name.h"
#include "encode/image_encoding.h"
#include "save/ending_signals.h"
#include "save/error_text.h"
#include "save/stale_temporaries.h"

namespace {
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

// A new file's mode before the umask takes its part, as for any new file.
constexpr mode_t kNewFileMode = 0666;
// What a result takes of the mode of the file it replaces: read, write and
// execute for each; set-id and sticky bits mean nothing on an image.
constexpr mode_t kPermissionBits = 0777;
// For fchown: the owner stays, only the group is given.
constexpr uid_t kSameOwner = static_cast<uid_t>(-1);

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
        fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, kSameOwner, old.st_gid) == 0;
    static_cast<void>(given);
    // After the owner: a change of owner clears some bits.
    fchmod(fd, old.st_mode & kPermissionBits);
}

// Times a name is tried while others take names in the same folder: a fresh
// temporary's, or a target that another process makes between our tries.
constexpr int kNameTries = 100;

// A new file in `folder` under a temporary's name (NewTemporaryName), made
// with O_EXCL so that it is ours alone (and no link is followed). Its mode
// follows the umask like any new file.
int CreateTemporary(int folder, wxString& tempName, int& error)
{
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        tempName = NewTemporaryName();
        const int fd = openat(folder, tempName.fn_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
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
}  // namespace

PendingSave::PendingSave(PendingSave&& other) noexcept
    : fd(other.fd),
      lockHolder(other.lockHolder),
      error(other.error),
      taken(other.taken),
      folder(std::move(other.folder)),
      tempName(std::move(other.tempName)),
      name(std::move(other.name)),
      pending(std::move(other.pending))
{
    other.fd = other.lockHolder = -1;
    other.taken = Taken::No;
}

PendingSave& PendingSave::operator=(PendingSave&& other) noexcept
{
    if (this != &other) {
        Abandon();
        fd = other.fd;
        lockHolder = other.lockHolder;
        error = other.error;
        taken = other.taken;
        folder = std::move(other.folder);
        tempName = std::move(other.tempName);
        name = std::move(other.name);
        pending = std::move(other.pending);
        other.fd = other.lockHolder = -1;
        other.taken = Taken::No;
    }
    return *this;
}

PendingSave::~PendingSave()
{
    Abandon();
}

// Whatever is under the temporary's name goes: the unplaced file, or the one
// a placed file replaced.
void PendingSave::Abandon()
{
    if (fd < 0 && lockHolder < 0)
        return;
    if (fd >= 0)
        close(fd);
    unlinkat(folder->Descriptor(), tempName.fn_str(), 0);
    pending.reset();
    if (lockHolder >= 0)
        close(lockHolder);
    fd = lockHolder = -1;
    taken = Taken::No;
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
        const HoldingTemporaries holding;
        fd = CreateTemporary(into->Descriptor(), tempName, error);
        if (fd >= 0)
            pending = std::make_unique<PendingTemporary>(into->PathOf(tempName));
    }
    if (fd < 0) {
        reason = wxString::Format("cannot create a file in %s \"%s\": %s", into->Role(),
                                  into->Path(), ErrorText(error));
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
    if (fd >= 0 && fsync(fd) != 0) {
        error = errno;
        Abandon();
        reason = WriteFailure(error);
        return false;
    }
    std::vector<PendingSave> one;
    one.push_back(std::move(*this));
    std::size_t failed = 0;
    const bool ok = PlaceTogether(one, failed, reason);
    error = one[0].error;
    return ok;
}

// The checked close; the lock stays held by a copy of the descriptor until
// the file has its name.
bool PendingSave::Close()
{
    lockHolder = dup(fd);
    const bool closed = close(fd) == 0;
    if (!closed)
        error = errno;
    fd = -1;
    return closed;
}

// Within the folder's own descriptor: a link put in place of the folder
// meanwhile changes nothing, and one at the target is replaced, not followed.
// The file the target named, if any, stays under the temporary's name.
bool PendingSave::Take()
{
    const int at = folder->Descriptor();
    const wxCharBuffer from = tempName.fn_str(), to = name.fn_str();
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        if (renameat2(at, from, at, to, RENAME_EXCHANGE) == 0) {
            struct stat replaced;
            if (fstatat(at, from, &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(replaced.st_mode)) {
                // A folder is no file to write over, as a plain rename says.
                renameat2(at, from, at, to, RENAME_EXCHANGE);
                error = EISDIR;
                return false;
            }
            taken = Taken::Exchanged;
            return true;
        }
        if (errno == ENOENT) {  // nothing there yet
            if (renameat2(at, from, at, to, RENAME_NOREPLACE) == 0) {
                taken = Taken::New;
                return true;
            }
            if (errno == EEXIST)
                continue;  // made meanwhile: swapped with it next time
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system that swaps no names: a rename that cannot be undone.
            if (renameat(at, from, at, to) == 0) {
                taken = Taken::Unguarded;
                return true;
            }
        }
        error = errno;
        return false;
    }
    error = EEXIST;
    return false;
}

// Undoes Take: the target names again what it named before.
void PendingSave::GiveBack()
{
    const int at = folder->Descriptor();
    if (taken == Taken::Exchanged) {
        renameat2(at, tempName.fn_str(), at, name.fn_str(), RENAME_EXCHANGE);
    } else if (taken == Taken::New) {
        // Only while it still is this save's file.
        struct stat own, named;
        if (fstat(lockHolder, &own) == 0 &&
            fstatat(at, name.fn_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            own.st_ino == named.st_ino && own.st_dev == named.st_dev)
            unlinkat(at, name.fn_str(), 0);
    }
    taken = Taken::No;
}

// The save is over: what was under the temporary's name goes, and so does
// the lock.
void PendingSave::Settle()
{
    if (taken == Taken::Exchanged || taken == Taken::No)
        unlinkat(folder->Descriptor(), tempName.fn_str(), 0);
    pending.reset();
    if (lockHolder >= 0)
        close(lockHolder);
    lockHolder = -1;
    taken = Taken::No;
}

bool PendingSave::PlaceTogether(std::vector<PendingSave>& saves, std::size_t& failed,
                                wxString& reason)
{
    failed = saves.size();
    for (std::size_t i = 0; i < saves.size() && failed == saves.size(); ++i) {
        PendingSave& save = saves[i];
        if (save.fd < 0) {
            save.error = 0;
            reason = "there is no file to finish";
            failed = i;
        } else if (!save.Close()) {
            failed = i;
        }
    }
    if (failed == saves.size()) {
        // A signal's sweep waits until every one is in place or given back.
        const HoldingTemporaries holding;
        wxString stopped;
        if (Stopped(saves[0].error, stopped)) {
            failed = 0;
            reason = stopped;
        }
        for (std::size_t i = 0; i < saves.size() && failed == saves.size(); ++i)
            if (!saves[i].Take())
                failed = i;
        if (failed != saves.size())
            for (std::size_t i = failed; i-- > 0;)
                saves[i].GiveBack();
        for (PendingSave& save : saves)
            save.Settle();
    }
    if (failed == saves.size())
        return true;
    for (PendingSave& save : saves)
        save.Abandon();
    if (reason.empty()) {
        wxString stopped;
        // A signal may also have removed the temporary under the rename.
        reason = Stopped(saves[failed].error, stopped) ? stopped
                                                        : WriteFailure(saves[failed].error);
    }
    return false;
}
