#include "app/file_manager.h"

#include <wx/string.h>
#include <wx/utils.h>

void ShowInFileManager(const wxString& folder)
{
    // An argument vector, not a command line: no shell or word splitting can
    // cut up or interpret a folder named "a b" or "$(x)".
    const wxCharBuffer path = folder.fn_str();
    const char* const argv[] = {"xdg-open", path.data(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
}
