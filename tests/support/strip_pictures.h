#pragma once
// Plain stand-ins for the command strip's pictures in "Resources" below the
// working directory, so that a MainFrame can be built in a test directory.
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>

inline void MakeStripPictures()
{
    wxFileName::Mkdir("Resources", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (const char* name : {"bgButton.bmp", "tempButton.bmp", "putButton.bmp", "goButton.bmp",
                             "arrowImage.bmp", "viewButton.bmp"})
        wxImage(8, 8).SaveFile(wxString("Resources") + wxFILE_SEP_PATH + name, wxBITMAP_TYPE_BMP);
}
