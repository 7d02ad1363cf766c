#include "imagefile/jpeg_decoding.h"

#include <wx/image.h>

#include <csetjmp>
#include <cstdio>  // jpeglib.h wants FILE and size_t declared first
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h: its message numbers depend on the build's settings
// clang-format on

namespace {

struct Errors {
    jpeg_error_mgr pub;  // first, so that libjpeg's pointer is ours too
    std::jmp_buf failed;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Fail(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->failed, 1);
}

// The warnings after which libjpeg fills in, with grey, what it could not
// decode.
bool LosesPictureData(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void Warn(j_common_ptr cinfo, int level)
{
    if (level < 0 && LosesPictureData(cinfo->err->msg_code))
        Fail(cinfo);
}

void Silent(j_common_ptr) {}

// The toolkit's reading of the inverted CMYK that libjpeg hands over.
void CmykToRgb(const unsigned char* cmyk, unsigned char* rgb, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = 255 - cmyk[3];
        for (int i = 0; i < 3; ++i) {
            const int c = k + cmyk[3] * (255 - cmyk[i]) / 255;
            rgb[i] = static_cast<unsigned char>(c > 255 ? 0 : 255 - c);
        }
    }
}

// Every call that may fail into Errors::failed. Holds nothing that needs
// destroying, so that a jump out of it skips no destructor. False when the
// image cannot be made.
bool ReadPicture(jpeg_decompress_struct& cinfo, const unsigned char* data, std::size_t size,
                 wxImage& image)
{
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.out_color_space == JCS_CMYK || cinfo.out_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (!image.Create(int(cinfo.output_width), int(cinfo.output_height), false))
        return false;
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * 3;
    JSAMPARRAY line = cmyk ? cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&cinfo),
                                                     JPOOL_IMAGE, cinfo.output_width * 4, 1)
                           : nullptr;
    unsigned char* pixels = image.GetData();
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* row = pixels + rowBytes * cinfo.output_scanline;
        JSAMPROW into = cmyk ? line[0] : row;
        jpeg_read_scanlines(&cinfo, &into, 1);  // from memory it never waits for data
        if (cmyk)
            CmykToRgb(line[0], row, cinfo.output_width);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

bool DecodeJpeg(const unsigned char* data, std::size_t size, wxImage& image, wxString& reason,
                bool& outOfMemory)
{
    image = wxImage();
    outOfMemory = false;
    jpeg_decompress_struct cinfo;
    Errors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = Fail;
    errors.pub.emit_message = Warn;
    errors.pub.output_message = Silent;
    errors.message[0] = '\0';
    if (setjmp(errors.failed)) {
        jpeg_destroy_decompress(&cinfo);
        image = wxImage();
        outOfMemory = errors.pub.msg_code == JERR_OUT_OF_MEMORY;
        reason = wxString::FromUTF8(errors.message);
        return false;
    }
    const bool made = ReadPicture(cinfo, data, size, image);
    jpeg_destroy_decompress(&cinfo);
    if (!made) {
        image = wxImage();
        outOfMemory = true;
        reason = "there is no memory for the picture";
    }
    return made;
}
