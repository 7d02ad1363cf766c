#include <gtest/gtest.h>
#include <wx/image.h>

#include <vector>

// The test main registers the formats as the program does.
TEST(ImageFormats, SevenHandlersInProbeOrder)
{
    const std::vector<wxBitmapType> expected = {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_ICO,
                                                wxBITMAP_TYPE_CUR, wxBITMAP_TYPE_XPM,
                                                wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_PNG,
                                                wxBITMAP_TYPE_GIF};
    std::vector<wxBitmapType> actual;
    for (wxObject* obj : wxImage::GetHandlers())
        actual.push_back(static_cast<wxImageHandler*>(obj)->GetType());
    EXPECT_EQ(expected, actual);
}
