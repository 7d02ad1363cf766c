#include "common/resource_path.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace {
// The artwork folder installed with the executable at `executablePath`.
wxString InstalledResourceFolder(const wxString& executablePath)
{
    wxFileName folder(executablePath);
    if (folder.GetDirCount() > 0)
        folder.RemoveLastDir();
    folder.AppendDir("share");
    folder.AppendDir("quillaro");
    folder.AppendDir("Resources");
    return folder.GetPath();
}
}  // namespace

wxString ResourcePath(const wxString& fileName)
{
    const wxString local = "Resources";
    if (wxFileName::DirExists(local))
        return local + wxFILE_SEP_PATH + fileName;
    // The executable's own path, not argv[0] or the program name: the link is
    // resolved, so a symlink such as /usr/local/bin/quillaro leads to the real
    // prefix. wxStandardPaths::GetDataDir() would instead append the name the
    // program was started by, and GetInstallPrefix() falls back to /usr/local
    // for an executable outside a "bin" folder.
    return InstalledResourceFolder(wxStandardPaths::Get().GetExecutablePath()) +
           wxFILE_SEP_PATH + fileName;
}
