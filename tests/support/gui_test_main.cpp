#include <gtest/gtest.h>
#include <wx/app.h>

#include "imagefile/file_names.h"
#include "support/gui_session.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override  // gtest owns argv
    {
        UseByteExactFileNames();  // as the program does
        return true;
    }
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // test discovery needs no display
    const GuiSession session(argc, argv);
    if (!session.IsOk())
        return 1;
    return RUN_ALL_TESTS();
}
