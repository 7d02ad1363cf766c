#pragma once
// The template window of a main window, found among its children as a user
// would find it on the screen.
#include <wx/checkbox.h>
#include <wx/window.h>

#include "common/command_ids.h"
#include "templates/can_scroll_panel.h"
#include "templates/template_dialog.h"

inline TemplateDialog* TemplateDialogOf(wxWindow* frame)
{
    for (wxWindow* child : frame->GetChildren())
        if (auto* dialog = dynamic_cast<TemplateDialog*>(child))
            return dialog;
    return nullptr;
}

// The list of the template window.
inline CanScrollPanel* TemplateListOf(wxWindow* dialog)
{
    for (wxWindow* child : dialog->GetChildren())
        if (auto* list = dynamic_cast<CanScrollPanel*>(child))
            return list;
    return nullptr;
}

// The checkbox of entry `index`, scrolled into view as a user scrolls to it
// when it is not in view: only entries in view have boxes. Null beyond the
// list.
inline wxCheckBox* TemplateBoxOf(TemplateDialog* dialog, int index)
{
    const auto box = [&] {
        return wxDynamicCast(dialog->FindWindow(ID_FIRST_TEMPLATE + index), wxCheckBox);
    };
    CanScrollPanel* list = TemplateListOf(dialog);
    if (!list || index < 0 || index >= list->GetEntryCount())
        return box();
    const wxRect view(wxPoint(0, 0), list->GetClientSize());
    if (box() && view.Contains(box()->GetRect()))
        return box();
    // Every row is as high: the entry's row lies `index` rows down the column.
    int width = 0, height = 0, unitX = 0, unitY = 0;
    list->GetVirtualSize(&width, &height);
    list->GetScrollPixelsPerUnit(&unitX, &unitY);
    const int rowTop = height / list->GetEntryCount() * index;
    list->Scroll(-1, unitY > 0 ? rowTop / unitY : 0);
    return box();
}
