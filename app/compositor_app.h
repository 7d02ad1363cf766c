#pragma once

#include <wx/app.h>

// The application object: registers the image formats, builds the hidden main
// window, shows the splash for the start-up wait, then shows the window.
class CompositorApp : public wxApp {
public:
    CompositorApp();
    bool OnInit() override;

private:
    bool started;  // StartProcess: each standard stream open, on /dev/null if it was closed
};

wxDECLARE_APP(CompositorApp);
