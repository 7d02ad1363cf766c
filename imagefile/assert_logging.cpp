#include "imagefile/assert_logging.h"

#include <wx/debug.h>
#include <wx/log.h>

namespace {

void LogAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
               const wxString& msg)
{
    wxLogError("Internal check failed in %s (%s:%d): %s%s%s", func, file, line, cond,
               msg.empty() ? "" : " - ", msg);
}

}  // namespace

void LogAssertsAsErrors()
{
    wxSetAssertHandler(LogAssert);
}
