#include "common/temporary_name.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace {
const char* const kTemporaryPrefix = ".quillaro-";
const char* const kTemporarySuffix = ".tmp";
// POSIX lets a host name take up to 255 bytes (Linux, 64), and the end.
constexpr std::size_t kHostNameBytes = 256;

wxString ReadHostName()
{
    char name[kHostNameBytes] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0)
        return "localhost";
    return wxString::FromUTF8(name);
}

const wxString& HostName()
{
    static const wxString host = ReadHostName();
    return host;
}
}  // namespace

wxString NewTemporaryName()
{
    static std::atomic<unsigned> counter{0};
    return wxString::Format("%s%ld-%u-%s%s", kTemporaryPrefix, static_cast<long>(getpid()),
                            counter++, HostName(), kTemporarySuffix);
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
