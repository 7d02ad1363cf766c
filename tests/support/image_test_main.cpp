#include <gtest/gtest.h>
#include <wx/init.h>

#include "imagefile/file_names.h"
#include "imagefile/image_formats.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 1;
    RegisterImageHandlers();
    UseByteExactFileNames();  // as both programs do
    return RUN_ALL_TESTS();
}
