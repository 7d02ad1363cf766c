#pragma once

class wxWindow;
class wxSizer;

// Builds the row of five picture buttons and the arrow on `parent`. With
// `setSizer` the root sizer becomes the parent's; with `fitParent` too, the
// parent is then sized to the strip and that size becomes its minimum.
// Otherwise the caller owns the returned sizer.
wxSizer* BuildCommandStrip(wxWindow* parent, bool fitParent, bool setSizer);
