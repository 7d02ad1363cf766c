#pragma once
// The template window of a main window, found among its children as a user
// would find it on the screen, and how many entries it lists and has ticked.
#include <wx/window.h>

#include "templates/template_dialog.h"

inline TemplateDialog* TemplateDialogOf(wxWindow* frame)
{
    for (wxWindow* child : frame->GetChildren())
        if (auto* dialog = dynamic_cast<TemplateDialog*>(child))
            return dialog;
    return nullptr;
}

inline int TemplateCount(const TemplateDialog& dialog)
{
    return static_cast<int>(dialog.GetTemplatePaths().size());
}

inline int TickedCount(const TemplateDialog& dialog)
{
    return static_cast<int>(dialog.GetTickedPaths().size());
}
