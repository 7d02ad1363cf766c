#pragma once

#include <wx/string.h>

#include <memory>

#include "compose/perspective_design.h"
#include "compose/placement.h"
#include "compose/placement_record.h"
#include "compose/scaled_designs.h"
#include "compose/stretched_design.h"

class wxImage;

// One design as one worker puts it into templates. Like StretchedDesign
// it reads the picture's raw pixels and holds no wxImage, so each worker
// thread keeps its own copy over one shared, unchanging picture. For Cover
// and Box the design is scaled for each template's key box; copies share the
// scaled sizes (ScaledDesigns), so a box size is scaled once a run. For
// Perspective the halved copies of the design are made once and shared by
// all copies.
class PlacedDesign {
public:
    // No design: key pixels come out black.
    PlacedDesign() = default;

    // Reads `picture`'s pixels, which must outlive every copy and stay
    // unchanged; an invalid picture means no design. Call on the thread that
    // owns the picture. `keptSizes` bounds the scaled sizes kept for Cover and Box.
    PlacedDesign(const wxImage& picture, Placement placement, Edges edges,
                 ScaledDesigns::Bound keptSizes, const ScreenOptions& screen = ScreenOptions());

    // Composes `tmpl` into `output`, a new RGB image of the template's size
    // sharing nothing: key pixels show the placed design, every other pixel
    // keeps the template's colour (with Smooth edges, but for the key area's
    // anti-aliased border). Stretch with Exact edges gives ComposeImage's
    // bytes. With Cover, Box or Perspective a template with no key pixel comes
    // out as it was. An invalid template leaves `output` as it was; `output`
    // is left invalid when there is no memory for it.
    //
    // Perspective places the design on each screen (FindKeyAreas), the same
    // design on every one, and within each fitted quad takes the screen's
    // near-key pixels (glare, shade) as screen too; it falls back to Cover for
    // the whole template when any screen is no sure quadrilateral or there are
    // more than KeyAreas::kMaxAreas of them. `record`, when given, receives
    // what was done. `matte`, when given and the options ask for one,
    // receives the matte (Matte); it is left invalid otherwise.
    void Compose(const wxImage& tmpl, wxImage& output, PlacementRecord* record = nullptr,
                 wxImage* matte = nullptr);

private:
    // The design's pixels for `box` (box.width x box.height), or null when
    // there is no memory for them.
    const unsigned char* ScaledFor(const KeyBox& box);

    Placement placement = Placement::Stretch;
    Edges edges = Edges::Exact;
    ScreenOptions screen;
    StretchedDesign stretched;
    PerspectiveDesign perspective;
    const unsigned char* source = nullptr;

    std::shared_ptr<ScaledDesigns> scaledSizes;  // shared by every copy
    std::shared_ptr<const ScaledDesigns::Scaled> scaled;  // the size last used
};
