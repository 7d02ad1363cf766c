#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// The folder of the templates, relative to the working directory.
inline wxString TemplatesFolder()
{
    return "Templates";
}

// Every file below `folder`, hidden ones and those in hidden subfolders
// included. Within each folder the subfolders' contents come first, then the
// folder's own files, each in the order the file system lists them; nothing is
// sorted. Paths start with `folder`. Empty when `folder` is not a folder.
wxArrayString ListTemplateFiles(const wxString& folder);

// The checklist label of a template: its file name cut before the first '.',
// so "Templates/x/a.b.png" gives "a" and ".hidden" gives "".
wxString TemplateLabel(const wxString& path);
