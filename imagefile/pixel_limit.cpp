#include "imagefile/image_checks.h"

bool CheckPixelCount(std::uint64_t width, std::uint64_t height, wxString& reason)
{
    static_assert(kMaxImagePixels == 178956970, "keep the message below in step");
    // Both sides fit in 32 bits wherever this is called, so the product cannot wrap.
    if (width * height <= kMaxImagePixels)
        return true;
    reason = wxString::Format("it declares %llu x %llu pixels, more than the 178,956,970 "
                              "an image may have",
                              static_cast<unsigned long long>(width),
                              static_cast<unsigned long long>(height));
    return false;
}
