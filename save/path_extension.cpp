/*
 * Gives the text after the last dot, its case unchanged.
 */
#include "save/path_extension.h"

wxString PathExtension(const wxString& path)
{
    return path.AfterLast('.');
}
