/*
 * Collects the lines of a file or of standard input, cutting them at the separator the caller
 * names. ReadLines opens the descriptor, settles whether its kind is acceptable and closes it
 * again, while Split pulls the bytes through one fixed buffer. Both return false with the message
 * filled in on failure, and lines gathered before that stay in `read`.
 */
#include "cli/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Bytes read at a time: a few system calls for a long list, and little
// taken from a stream that never ends.
constexpr std::size_t kChunk = 65536;

const char* KindOf(mode_t mode)
{
    return S_ISDIR(mode)    ? "a folder"
           : S_ISFIFO(mode) ? "a pipe"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "of another kind";
}

// Why the file cannot be read, as errno says.
wxString CannotRead(const LineSource& source, const wxString& shown)
{
    return wxString::Format("cannot read %s \"%s\": %s", source.what, shown,
                            std::strerror(errno));
}

// Splits `fd`'s bytes into `read`; false, having said why, on a failure.
bool Split(int fd, const LineSource& source, const wxString& shown, Lines& read,
           wxString& error)
{
    // Outlives each chunk, so a line cut by the buffer's end is carried on: "ab\ncd" followed by
    // "e\n" gives "ab" and "cde".
    std::string line;
    char buffer[kChunk];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = CannotRead(source, shown);
            return false;
        }
        if (got == 0)
            break;
        for (const char* p = buffer; p < buffer + got;) {
            const char* end =
                static_cast<const char*>(std::memchr(p, source.separator, buffer + got - p));
            line.append(p, (end ? end : buffer + got) - p);
            // Tested after each piece, so an endless line is given up at most one chunk past the
            // limit. The separator does not count towards it.
            if (line.size() > source.longest) {
                error = wxString::Format("a line of %s \"%s\" is longer than ", source.what,
                                         shown) +
                        source.beyondLongest;
                return false;
            }
            if (!end)
                break;
            read.lines.push_back(std::move(line));
            // A moved-from string has no promised content.
            line.clear();
            p = end + 1;
        }
    }
    // Bytes left over are a last line without its separator: "a\nb" gives two lines and true,
    // "a\n" one line and false.
    read.lastCut = !line.empty();
    if (read.lastCut)
        read.lines.push_back(std::move(line));
    return true;
}
}  // namespace

bool ReadLines(const LineSource& source, Lines& read, wxString& error)
{
    const bool standardInput = source.path == "-";
    const wxString shown = standardInput ? wxString("standard input") : source.path;
    // O_NONBLOCK lets the open of a pipe without a writer return at once, so that fstat can refuse
    // it.
    const int fd = standardInput
                       ? STDIN_FILENO
                       : open(source.path.fn_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY |
                                                        (source.regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        error = CannotRead(source, shown);
        return false;
    }
    struct stat st;
    bool done = false;
    if (!source.regularOnly)
        done = Split(fd, source, shown, read, error);
    else if (fstat(fd, &st) != 0)
        error = CannotRead(source, shown);
    else if (!S_ISREG(st.st_mode))
        error = wxString::Format("%s \"%s\" is %s, not a regular file", source.what, shown,
                                 KindOf(st.st_mode));
    else
        done = Split(fd, source, shown, read, error);
    // Standard input belongs to the process, so it stays open.
    if (!standardInput)
        close(fd);
    return done;
}
