#pragma once
// A fresh temporary directory that is the working directory while the object
// lives, removed with everything in it afterwards.
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <cstdlib>

class TempWorkingDir {
public:
    TempWorkingDir() : previous(wxGetCwd())
    {
        char pattern[] = "/tmp/quillaro-XXXXXX";
        if (mkdtemp(pattern)) {
            path = pattern;
            wxSetWorkingDirectory(path);
        }
    }
    ~TempWorkingDir()
    {
        wxSetWorkingDirectory(previous);
        if (!path.empty())
            wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
    }
    TempWorkingDir(const TempWorkingDir&) = delete;
    TempWorkingDir& operator=(const TempWorkingDir&) = delete;

    bool IsOk() const { return !path.empty() && wxGetCwd() == path; }
    const wxString& GetPath() const { return path; }

private:
    wxString previous;
    wxString path;
};
