#pragma once

#include <wx/app.h>

// The application object: registers the image formats, builds the hidden main
// window, shows the splash for the start-up wait, then shows the window.
class CompositorApp : public wxApp {
public:
    bool OnInit() override;
};

wxDECLARE_APP(CompositorApp);
