#include "encode/gif_writer.h"

#include <wx/imaggif.h>
#include <wx/palette.h>
#include <wx/quantize.h>

#include <unordered_set>
#include <vector>

#include "common/pixel_view.h"

namespace {
constexpr unsigned kGifColours = 256;

// The colours of `image` in the order they first appear, as 0xRRGGBB, or
// false when there are more than kGifColours.
bool FirstAppearance(const wxImage& image, std::vector<unsigned>& colours)
{
    std::unordered_set<unsigned> seen;
    const unsigned char* p = image.GetData();
    const long pixels = long(image.GetWidth()) * image.GetHeight();
    unsigned previous = 0;
    for (long i = 0; i < pixels; ++i, p += 3) {
        const unsigned colour = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
        if (i > 0 && colour == previous)  // runs of one colour are common
            continue;
        previous = colour;
        if (!seen.insert(colour).second)
            continue;
        if (colours.size() == kGifColours)
            return false;
        colours.push_back(colour);
    }
    return true;
}

wxPalette PaletteOf(const std::vector<unsigned>& colours)
{
    std::vector<unsigned char> red, green, blue;
    for (unsigned colour : colours) {
        red.push_back(static_cast<unsigned char>(colour >> 16));
        green.push_back(static_cast<unsigned char>(colour >> 8));
        blue.push_back(static_cast<unsigned char>(colour));
    }
    return wxPalette(int(colours.size()), red.data(), green.data(), blue.data());
}
}  // namespace

bool WriteGif(const wxImage& image, wxOutputStream& out, wxString& reason)
{
    std::vector<unsigned> colours;
    wxImage encoded;
    if (FirstAppearance(image, colours)) {
        encoded = PixelView(image);
    } else {
        // Straight into `encoded`, which shares it with nothing: setting the
        // palette on a shared image would copy every pixel. Not the
        // quantizer's own palette: it leaves entries past the colours it
        // found uninitialised.
        if (!wxQuantize::Quantize(image, encoded, nullptr, kGifColours, nullptr,
                                  wxQUANTIZE_FILL_DESTINATION_IMAGE)) {
            reason = "it could not be reduced to the 256 colours of a GIF";
            return false;
        }
        colours.clear();
        FirstAppearance(encoded, colours);
    }
    // The toolkit's encoder looks each pixel up in the image's palette.
    encoded.SetPalette(PaletteOf(colours));
    thread_local wxGIFHandler encoder;
    if (!encoder.SaveFile(&encoded, out, false)) {
        reason = "the GIF writer could not encode it";
        return false;
    }
    return true;
}
