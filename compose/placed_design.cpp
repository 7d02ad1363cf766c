#include "compose/placed_design.h"

#include <wx/image.h>

#include <cstring>

#include "compose/compose.h"

PlacedDesign::PlacedDesign(const wxImage& picture, Placement placement)
    : placement(placement), stretched(StretchedDesignOf(picture))
{
    if (picture.IsOk()) {
        source = picture.GetData();
        sourceWidth = picture.GetWidth();
        sourceHeight = picture.GetHeight();
        if (placement != Placement::Stretch)
            scaledSizes =
                std::make_shared<ScaledDesigns>(source, sourceWidth, sourceHeight, placement);
    }
}

void PlacedDesign::Compose(const wxImage& tmpl, wxImage& output)
{
    if (placement == Placement::Stretch || !source) {
        ComposeImage(tmpl, output, stretched);
        return;
    }
    if (!tmpl.IsOk() || tmpl.GetWidth() <= 0 || tmpl.GetHeight() <= 0)
        return;
    // A shared copy keeps the template's pixels alive should `output` be the
    // template itself.
    const wxImage kept = tmpl;
    const int width = kept.GetWidth();
    const int height = kept.GetHeight();
    const unsigned char* in = kept.GetData();
    output.Create(width, height, false);
    if (!output.IsOk())
        return;
    unsigned char* out = output.GetData();
    std::memcpy(out, in, std::size_t(width) * height * 3);
    const KeyBox box = FindKeyBox(in, width, height);
    if (box.Empty())
        return;
    const unsigned char* design = ScaledFor(box);
    if (!design) {
        output = wxImage();
        return;
    }
    const std::size_t rowBytes = std::size_t(width) * 3;
    const std::size_t boxRowBytes = std::size_t(box.width) * 3;
    const std::size_t boxStart = box.top * rowBytes + std::size_t(box.left) * 3;
    for (int y = 0; y < box.height; ++y)
        ComposeRun(in + boxStart + y * rowBytes, design + y * boxRowBytes,
                   out + boxStart + y * rowBytes, std::size_t(box.width));
}

const unsigned char* PlacedDesign::ScaledFor(const KeyBox& box)
{
    if (!scaled || !scaled->Fits(box))
        scaled = scaledSizes->For(box);
    return scaled ? scaled->Pixels() : nullptr;
}
