#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/log.h>

#include "compose/image_formats.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }  // gtest owns argv
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // test discovery needs no display
    if (!wxEntryStart(argc, argv))
        return 1;
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    RegisterImageHandlers();
    // Logged errors go to the terminal: a log window would wait for a user.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
