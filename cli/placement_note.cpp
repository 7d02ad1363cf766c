/*
 * Words a placement record as one message: a fallback's reason stands alone, otherwise each screen
 * whose top was chosen and is not its top side adds a clause. With neither, the note is empty.
 */
#include "cli/placement_note.h"

#include <cstddef>
#include <vector>

#include "compose/placement_record.h"
#include "compose/screen_fit.h"

wxString PlacementNote(const PlacementRecord& record)
{
    if (!record.fallback.empty())
        return wxString::Format("the red area is no quadrilateral (%s), so the design covers its "
                                "box (--place cover)",
                                wxString::FromUTF8(record.fallback.c_str()));
    const std::vector<ScreenRecord>& screens = record.screens;
    wxString note;
    for (std::size_t s = 0; s < screens.size(); ++s) {
        if (!screens[s].upChosen || screens[s].up == Up::Top)
            continue;
        if (!note.empty())
            note += "; ";
        // Numbered from 1 by place in the record, not among the clauses: if only the third of
        // three screens is turned, the note starts "screen 3: ".
        if (screens.size() > 1)
            note += wxString::Format("screen %zu: ", s + 1);
        note += wxString::Format("the design's top is on the %s side of the screen, where its "
                                 "shape fits best (--up top keeps it upright)",
                                 UpName(screens[s].up));
    }
    return note;
}
