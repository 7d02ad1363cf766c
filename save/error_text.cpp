#include "save/error_text.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {
// Room for the longest of the C library's messages, in any language.
constexpr std::size_t kErrorTextBytes = 256;
}  // namespace

wxString ErrorText(int error)
{
    char buffer[kErrorTextBytes];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    return wxString::FromUTF8(strerror_r(error, buffer, sizeof buffer));
}

wxString WriteFailure(int error)
{
    wxString text = "cannot write the file: " + ErrorText(error);
    if (error == EFBIG)
        text += " (larger than the file size limit, ulimit -f)";
    return text;
}
