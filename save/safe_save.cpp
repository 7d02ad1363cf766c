#include "save/safe_save.h"

#include <wx/dir.h>
#include <wx/mstream.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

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

bool AllDigits(const wxString& text)
{
    if (text.empty() || text.length() > 18)
        return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The process and the machine that made a temporary file, from its name.
bool TemporaryMaker(const wxString& fileName, long& pid, wxString& host)
{
    if (!IsTemporaryName(fileName))
        return false;
    const size_t prefix = strlen(kTemporaryPrefix);
    const wxString middle =
        fileName.Mid(prefix, fileName.length() - prefix - strlen(kTemporarySuffix));
    wxString rest;
    const wxString pidText = middle.BeforeFirst('-', &rest);
    const wxString counter = rest.BeforeFirst('-', &host);
    return AllDigits(pidText) && AllDigits(counter) && !host.empty() && pidText.ToLong(&pid) &&
           pid > 0;
}

bool ProcessIsGone(long pid)
{
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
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
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return -1;
}
}  // namespace

bool SaveImageSafely(const wxImage& image, const wxString& path, wxString& reason,
                     PngCompression png)
{
    wxMemoryOutputStream bytes;
    if (!EncodeImage(image, path, png, bytes, reason))
        return false;
    const wxStreamBuffer* buffer = bytes.GetOutputStreamBuffer();
    const char* data = static_cast<const char*>(buffer->GetBufferStart());
    const size_t size = bytes.GetSize();

    wxString tempPath;
    int error = 0;
    const int fd = CreateTemporary(path, tempPath, error);
    if (fd < 0) {
        reason = "cannot create a file in the results folder: " + ErrorText(error);
        return false;
    }
    bool ok = WriteAll(fd, data, size, error);
    if (ok && fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && rename(tempPath.fn_str(), path.fn_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(tempPath.fn_str());
        reason = "cannot write the file: " + ErrorText(error);
    }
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
    wxDir dir(folder);
    if (!dir.IsOpened())
        return;
    wxString name;
    wxArrayString stale;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name)) {
        long pid = 0;
        wxString host;
        if (TemporaryMaker(name, pid, host) && host == HostName() && ProcessIsGone(pid))
            stale.push_back(folder + wxFILE_SEP_PATH + name);
    }
    for (const wxString& path : stale) {
        struct stat status;
        if (lstat(path.fn_str(), &status) == 0 && S_ISREG(status.st_mode))
            unlink(path.fn_str());
    }
}
