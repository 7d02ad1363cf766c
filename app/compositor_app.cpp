#include "app/compositor_app.h"

#include <wx/log.h>
#include <wx/splash.h>
#include <wx/utils.h>

#include "app/main_frame.h"
#include "batch/process_start.h"
#include "common/resource_path.h"
#include "imagefile/assert_logging.h"
#include "imagefile/file_names.h"
#include "imagefile/image_formats.h"

wxIMPLEMENT_APP(CompositorApp);

// Made before the toolkit starts and opens its display: a standard stream
// closed by whoever started us would give its number to the next file
// opened, and the toolkit's messages would go into it; and a session that
// ends during Go leaves no half-written temporary behind.
CompositorApp::CompositorApp() : started(StartProcess()) {}

bool CompositorApp::OnInit()
{
    if (!started)
        return false;  // rather than risk a result receiving messages
    LogAssertsAsErrors();
    if (!wxApp::OnInit())
        return false;
    UseByteExactFileNames();  // after the toolkit's start, which sets its own

    RegisterImageHandlers();

    auto* frame = new MainFrame(nullptr, wxID_ANY, "Quillaro");

    wxBitmap splash;
    bool splashLoaded;
    {
        wxLogNull quiet;  // no splash is no error
        splashLoaded = splash.LoadFile(ResourcePath("QuillaroSplash.bmp"), wxBITMAP_TYPE_BMP);
    }
    if (splashLoaded) {
        // The splash destroys itself when its timer fires.
        new wxSplashScreen(splash, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 5000, frame,
                           wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxSIMPLE_BORDER | wxSTAY_ON_TOP);
    }
    wxYield();  // let the splash paint before the blocking wait
    wxSleep(5);

    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
