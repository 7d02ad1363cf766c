#pragma once
// The template window of a main window, found among its children as a user
// would find it on the screen.
#include <wx/window.h>

#include "templates/template_dialog.h"

inline TemplateDialog* TemplateDialogOf(wxWindow* frame)
{
    for (wxWindow* child : frame->GetChildren())
        if (auto* dialog = dynamic_cast<TemplateDialog*>(child))
            return dialog;
    return nullptr;
}
