#include <gtest/gtest.h>
#include <wx/init.h>

#include "imagefile/image_formats.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 1;
    RegisterImageHandlers();
    return RUN_ALL_TESTS();
}
