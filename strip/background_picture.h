#pragma once

#include <wx/image.h>
#include <wx/string.h>

// The picture put into every template. Empty (IsOk false) until a load
// succeeds; a failed load empties it again.
class BackgroundPicture : public wxImage {
public:
    BackgroundPicture() = default;

    // Replaces the picture with the image read from `path`, recognised by its
    // content. On failure the picture is empty and the reason is logged.
    void Load(wxString path);

    // The file the picture was read from; empty while there is none.
    const wxString& GetFilePath() const { return filePath; }

    // Composes `tmpl` over this picture by the colour key into `output`, a new
    // RGB image of the template's size. An invalid template leaves `output`
    // as it was. The picture itself is never changed.
    void Compose(const wxImage& tmpl, wxImage& output) const;

private:
    wxString filePath;
};
