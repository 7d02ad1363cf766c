#include "compose/placed_design.h"

#include <wx/image.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compose/compose.h"
#include "compose/edge_smoothing.h"
#include "compose/key_colour.h"
#include "compose/matte.h"

PlacedDesign::PlacedDesign(const wxImage& picture, Placement placement, Edges edges,
                           ScaledDesigns::Bound keptSizes, const ScreenOptions& screen)
    : placement(placement), edges(edges), screen(screen), stretched(StretchedDesignOf(picture))
{
    if (picture.IsOk()) {
        source = picture.GetData();
        const int width = picture.GetWidth();
        const int height = picture.GetHeight();
        if (placement == Placement::Perspective)
            perspective = PerspectiveDesign(source, width, height, screen, edges);
        // Perspective falls back to cover where the key area is no quad.
        if (placement != Placement::Stretch)
            scaledSizes = std::make_shared<ScaledDesigns>(
                source, width, height,
                placement == Placement::Box ? Placement::Box : Placement::Cover, keptSizes);
    }
}

void PlacedDesign::Compose(const wxImage& tmpl, wxImage& output, PlacementRecord* record,
                           wxImage* matte)
{
    PlacementRecord own;
    PlacementRecord& done = record ? *record : own;
    done = PlacementRecord();
    if (matte)
        *matte = wxImage();
    // A shared copy keeps the template's pixels alive should `output` be the
    // template itself.
    const wxImage kept = tmpl;
    if (!kept.IsOk() || kept.GetWidth() <= 0 || kept.GetHeight() <= 0)
        return;
    const int width = kept.GetWidth();
    const int height = kept.GetHeight();
    const unsigned char* in = kept.GetData();
    // The matte's alpha: key pixels (or screen pixels) whole, the smoothed
    // border by its shares.
    std::vector<unsigned char> alpha;
    if (matte && screen.matte != Matte::None)
        alpha.assign(std::size_t(width) * height, 0);
    unsigned char* const alphaOut = alpha.empty() ? nullptr : alpha.data();
    auto keyAlpha = [&](const KeyBox& box) {
        if (alphaOut)
            for (int y = box.top; y < box.top + box.height; ++y)
                for (int x = box.left; x < box.left + box.width; ++x) {
                    const unsigned char* p = in + (std::size_t(y) * width + x) * 3;
                    alphaOut[std::size_t(y) * width + x] = KeyMask(p[0], p[1], p[2]);
                }
    };
    auto finish = [&](const DesignAt& designAt) {
        if (alphaOut && output.IsOk())
            *matte = MakeMatte(width, height, alphaOut, designAt, screen.matte);
    };
    if (placement == Placement::Stretch || !source) {
        ComposeImage(kept, output, stretched);
        done.used = "stretch";
        const DesignAt designAt = [this](int x, int y, unsigned char* rgb) {
            std::memcpy(rgb, stretched.Row(y) + 3 * x, 3);
        };
        // Without a key pixel the result is the template itself, shared:
        // nothing to smooth, and the matte is clear.
        const bool own = output.IsOk() && output.GetData() != kept.GetData();
        if ((edges == Edges::Smooth && own) || alphaOut) {
            const KeyBox box = FindKeyBox(in, width, height);
            keyAlpha(box);
            if (edges == Edges::Smooth && own)
                SmoothKeyEdges(in, width, height, box, designAt, output.GetData(), alphaOut);
            finish(designAt);
        }
        return;
    }
    output.Create(width, height, false);
    if (!output.IsOk())
        return;
    unsigned char* out = output.GetData();
    std::memcpy(out, in, std::size_t(width) * height * 3);
    const KeyBox box = FindKeyBox(in, width, height);
    if (box.Empty()) {
        // No key pixel: the template as it is, and a clear matte.
        finish([](int, int, unsigned char*) {});
        return;
    }
    const std::size_t rowBytes = std::size_t(width) * 3;
    if (placement == Placement::Perspective) {
        if (perspective.ComposeScreens(in, width, height, box, out, done, alphaOut, matte))
            return;
    }
    done.used = placement == Placement::Box ? "box" : "cover";
    // Nothing is written before perspective decides.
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
    // The border around the box shows the box's nearest design pixel.
    const DesignAt designAt = [&](int x, int y, unsigned char* rgb) {
        const int bx = std::clamp(x - box.left, 0, box.width - 1);
        const int by = std::clamp(y - box.top, 0, box.height - 1);
        std::memcpy(rgb, design + by * boxRowBytes + 3 * std::size_t(bx), 3);
    };
    keyAlpha(box);
    if (edges == Edges::Smooth)
        SmoothKeyEdges(in, width, height, box, designAt, out, alphaOut);
    finish(designAt);
}

const unsigned char* PlacedDesign::ScaledFor(const KeyBox& box)
{
    if (!scaled || !scaled->Fits(box))
        scaled = scaledSizes->For(box);
    return scaled ? scaled->Pixels() : nullptr;
}
