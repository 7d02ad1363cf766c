#include "compose/placed_design.h"

#include <wx/image.h>

#include <algorithm>
#include <cstring>

#include "compose/compose.h"
#include "compose/edge_smoothing.h"
#include "compose/key_quad.h"

namespace {
const char* const kNoQuad =
    "the red area is no quadrilateral, so the design covers its box (--place cover)";
}  // namespace

PlacedDesign::PlacedDesign(const wxImage& picture, Placement placement, Edges edges,
                           ScaledDesigns::Bound keptSizes)
    : placement(placement), edges(edges), stretched(StretchedDesignOf(picture))
{
    if (picture.IsOk()) {
        source = picture.GetData();
        sourceWidth = picture.GetWidth();
        sourceHeight = picture.GetHeight();
        if (placement == Placement::Perspective)
            warp = PerspectiveWarp(source, sourceWidth, sourceHeight);
        // Perspective falls back to cover where the key area is no quad.
        if (placement != Placement::Stretch)
            scaledSizes = std::make_shared<ScaledDesigns>(
                source, sourceWidth, sourceHeight,
                placement == Placement::Box ? Placement::Box : Placement::Cover, keptSizes);
    }
}

void PlacedDesign::Compose(const wxImage& tmpl, wxImage& output, wxString* note)
{
    if (note)
        note->clear();
    // A shared copy keeps the template's pixels alive should `output` be the
    // template itself.
    const wxImage kept = tmpl;
    if (placement == Placement::Stretch || !source) {
        ComposeImage(kept, output, stretched);
        if (edges == Edges::Smooth && output.IsOk() && output.GetData() != kept.GetData()) {
            const int width = kept.GetWidth();
            SmoothKeyEdges(kept.GetData(), width, kept.GetHeight(),
                           FindKeyBox(kept.GetData(), width, kept.GetHeight()),
                           [this](int x, int y, unsigned char* rgb) {
                               std::memcpy(rgb, stretched.Row(y) + 3 * x, 3);
                           },
                           output.GetData());
        }
        return;
    }
    if (!kept.IsOk() || kept.GetWidth() <= 0 || kept.GetHeight() <= 0)
        return;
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
    const std::size_t rowBytes = std::size_t(width) * 3;
    if (placement == Placement::Perspective) {
        if (warp.SetQuad(FindKeyQuad(in, width, height, box))) {
            for (int y = box.top; y < box.top + box.height; ++y)
                warp.ComposeKeyRow(in + y * rowBytes, y, box.left, box.left + box.width,
                                   out + y * rowBytes);
            if (edges == Edges::Smooth)
                SmoothKeyEdges(in, width, height, box,
                               [this](int x, int y, unsigned char* rgb) { warp.Sample(x, y, rgb); },
                               out);
            return;
        }
        if (note)
            *note = kNoQuad;
    }
    const unsigned char* design = ScaledFor(box);
    if (!design) {
        output = wxImage();
        return;
    }
    const std::size_t boxRowBytes = std::size_t(box.width) * 3;
    const std::size_t boxStart = box.top * rowBytes + std::size_t(box.left) * 3;
    for (int y = 0; y < box.height; ++y)
        ComposeRun(in + boxStart + y * rowBytes, design + y * boxRowBytes,
                   out + boxStart + y * rowBytes, std::size_t(box.width));
    if (edges == Edges::Smooth)
        // The border around the box shows the box's nearest design pixel.
        SmoothKeyEdges(in, width, height, box,
                       [&](int x, int y, unsigned char* rgb) {
                           const int bx = std::clamp(x - box.left, 0, box.width - 1);
                           const int by = std::clamp(y - box.top, 0, box.height - 1);
                           std::memcpy(rgb, design + by * boxRowBytes + 3 * std::size_t(bx), 3);
                       },
                       out);
}

const unsigned char* PlacedDesign::ScaledFor(const KeyBox& box)
{
    if (!scaled || !scaled->Fits(box))
        scaled = scaledSizes->For(box);
    return scaled ? scaled->Pixels() : nullptr;
}
