#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "compose/assert_logging.h"

namespace {

// Keeps the errors logged while it is the active target.
class ErrorCollector : public wxLog {
public:
    ErrorCollector() : previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorCollector() override { wxLog::SetActiveTarget(previous); }

    wxArrayString errors;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        if (level == wxLOG_Error)
            errors.push_back(msg);
    }

private:
    wxLog* previous;
};

TEST(AssertLogging, AFailedToolkitCheckBecomesALoggedError)
{
    const wxAssertHandler_t before = wxSetAssertHandler(nullptr);
    LogAssertsAsErrors();
    {
        ErrorCollector log;
        wxFAIL_MSG("the image is broken");
        wxLog::FlushActive();
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_TRUE(log.errors[0].Contains("the image is broken")) << log.errors[0];
        EXPECT_TRUE(log.errors[0].Contains("assert_logging_test.cpp"))
            << log.errors[0];
    }
    wxSetAssertHandler(before);
}

}  // namespace
