#include "compose/placement_record.h"

#include "compose/screen_fit.h"

const char* FitName(Fit fit)
{
    switch (fit) {
    case Fit::Stretch:
        return "stretch";
    case Fit::Cover:
        return "cover";
    case Fit::Contain:
        return "contain";
    }
    return "";
}

wxString PlacementRecord::Note() const
{
    if (!fallback.empty())
        return wxString::Format("the red area is no quadrilateral (%s), so the design covers its "
                                "box (--place cover)",
                                wxString::FromUTF8(fallback.c_str()));
    wxString note;
    for (std::size_t s = 0; s < screens.size(); ++s) {
        if (!screens[s].upChosen || screens[s].up == Up::Top)
            continue;
        if (!note.empty())
            note += "; ";
        if (screens.size() > 1)
            note += wxString::Format("screen %zu: ", s + 1);
        note += wxString::Format("the design's top is on the %s side of the screen, where its "
                                 "shape fits best (--up top keeps it upright)",
                                 UpName(screens[s].up));
    }
    return note;
}
