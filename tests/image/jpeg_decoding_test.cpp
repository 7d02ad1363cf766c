// JPEG files are decoded by libjpeg under our own error handling: the pixels
// must be exactly the toolkit reader's, for every kind of JPEG it reads.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "imagefile/image_loading.h"
#include "support/image_assert.h"

namespace {

struct Kind {
    const char* name;
    J_COLOR_SPACE stored;  // the colour space written into the file
    bool progressive;
    int sampling;  // horizontal and vertical sampling of the first component
};

// A 37 x 29 picture with every channel varying, stored as `kind`.
std::string Encode(const Kind& kind)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 37;
    cinfo.image_height = 29;
    const bool cmyk = kind.stored == JCS_CMYK || kind.stored == JCS_YCCK;
    cinfo.input_components = cmyk ? 4 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, kind.stored);
    cinfo.comp_info[0].h_samp_factor = kind.sampling;
    cinfo.comp_info[0].v_samp_factor = kind.sampling;
    if (kind.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(cinfo.image_width) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>(i * 7 + cinfo.next_scanline * 13 + (i % 5) * 40);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

wxImage ToolkitReads(const std::string& bytes)
{
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_JPEG);
    return image;
}

TEST(JpegDecodingTest, GivesTheToolkitReadersPixels)
{
    const Kind kinds[] = {
        {"YCbCr 4:2:0", JCS_YCbCr, false, 2}, {"YCbCr 4:4:4", JCS_YCbCr, false, 1},
        {"progressive", JCS_YCbCr, true, 2},  {"grey", JCS_GRAYSCALE, false, 1},
        {"RGB", JCS_RGB, false, 1},           {"CMYK", JCS_CMYK, false, 1},
        {"YCCK", JCS_YCCK, true, 2},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string bytes = Encode(kind);
        const wxImage expected = ToolkitReads(bytes);
        ASSERT_TRUE(expected.IsOk());
        wxImage image;
        wxString reason;
        ASSERT_TRUE(LoadImageFromMemory(bytes.data(), bytes.size(), image, reason)) << reason;
        EXPECT_TRUE(ImagesEqual(expected, image));
    }
}

TEST(JpegDecodingTest, DataThatEndsEarlyIsRefusedWithLibjpegsWords)
{
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const std::string whole = Encode({"", JCS_YCbCr, progressive, 2});
        // The middle third of the picture data taken out; the end marker stays.
        const std::size_t start = whole.find("\xff\xda");
        const std::size_t third = (whole.size() - start) / 3;
        const std::string cut = whole.substr(0, start + third) + whole.substr(start + 2 * third);
        ASSERT_TRUE(ToolkitReads(cut).IsOk()) << "the toolkit no longer pads it: no case left";
        wxImage image;
        wxString reason;
        EXPECT_FALSE(LoadImageFromMemory(cut.data(), cut.size(), image, reason));
        EXPECT_FALSE(image.IsOk());
        EXPECT_EQ("the file is damaged (Corrupt JPEG data: premature end of data segment)",
                  reason);
    }
}

}  // namespace
