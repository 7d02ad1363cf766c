#pragma once
// Starts the toolkit for a test or benchmark binary that has its own main, and
// ends it again. Needs a display.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "imagefile/image_formats.h"

class GuiSession {
public:
    GuiSession(int& argc, char** argv)
    {
        if (!wxEntryStart(argc, argv))
            return;
        started = true;
        if (!wxTheApp->CallOnInit())
            return;
        ok = true;
        RegisterImageHandlers();
        // Logged errors go to the terminal: a log window would wait for a user.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }
    ~GuiSession()
    {
        if (ok)
            wxTheApp->OnExit();
        if (started)
            wxEntryCleanup();
    }
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    bool IsOk() const { return ok; }

private:
    bool started = false;
    bool ok = false;
};
