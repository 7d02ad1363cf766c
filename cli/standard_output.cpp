#include "cli/standard_output.h"

#include <wx/string.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/console_report.h"

namespace {
int firstError = 0;
}  // namespace

void PutStandardOutput(const char* text)
{
    if (std::fputs(text, stdout) == EOF && firstError == 0)
        firstError = errno;
}

void FlushStandardOutput()
{
    if (std::fflush(stdout) != 0 && firstError == 0)
        firstError = errno;
}

bool CloseStandardOutput()
{
    FlushStandardOutput();
    const bool lost = std::ferror(stdout) != 0;
    // A standard output closed from the start (>&-) that got nothing is fine.
    if (std::fclose(stdout) != 0 && firstError == 0 && (lost || errno != EBADF))
        firstError = errno;
    if (!lost && firstError == 0)
        return true;
    if (firstError == EPIPE)
        return true;
    ReportError(wxString::Format("cannot write to standard output: %s",
                                 std::strerror(firstError != 0 ? firstError : EIO)));
    return false;
}
