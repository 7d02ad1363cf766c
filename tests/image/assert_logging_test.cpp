#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "imagefile/assert_logging.h"
#include "support/log_capture.h"

namespace {

TEST(AssertLogging, AFailedToolkitCheckBecomesALoggedError)
{
    const wxAssertHandler_t before = wxSetAssertHandler(nullptr);
    LogAssertsAsErrors();
    {
        LogCapture log;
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
