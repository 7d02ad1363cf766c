#pragma once
// What a user's click on a button or a check box sends, without the mouse:
// the command event, from the window a user would click, travelling up.
#include <wx/checkbox.h>
#include <wx/event.h>
#include <wx/window.h>

// A press of the strip button `id` of a main window.
inline void PressButton(wxWindow* frame, int id)
{
    wxCommandEvent press(wxEVT_BUTTON, id);
    press.SetEventObject(frame);
    frame->ProcessWindowEvent(press);
}

// A click that ticks `box`.
inline void Tick(wxCheckBox* box)
{
    box->SetValue(true);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetInt(1);
    click.SetEventObject(box);
    box->ProcessWindowEvent(click);
}
