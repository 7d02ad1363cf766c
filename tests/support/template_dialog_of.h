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

// The checkbox of entry `index`, scrolled into view as a user scrolls to it:
// only entries in view have boxes. Null beyond the list.
inline wxCheckBox* TemplateBoxOf(TemplateDialog* dialog, int index)
{
    CanScrollPanel* list = TemplateListOf(dialog);
    if (list && index >= 0 && index < list->GetEntryCount())
        list->ShowEntry(index);
    return wxDynamicCast(dialog->FindWindow(ID_FIRST_TEMPLATE + index), wxCheckBox);
}
