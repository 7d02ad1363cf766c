#pragma once

#include <wx/string.h>

struct PlacementRecord;

// What a command-line user should know of a placement, in the words of the
// options that change it: a fallback to cover, a design turned to fit its
// screen. Empty for most.
wxString PlacementNote(const PlacementRecord& record);
