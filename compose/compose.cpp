#include "compose/compose.h"

#include <wx/image.h>

#include "compose/compose_runs.h"
#include "compose/stretched_background.h"
#include "strip/background_picture.h"

void ComposeRgb(const unsigned char* tmpl, int width, int height,
                StretchedBackground& background, unsigned char* out)
{
    if (!tmpl || !out || width <= 0 || height <= 0)
        return;
    background.Prepare(width, height);
    const ComposeRunFunction composeRun = ComposeRunBest();
    const std::size_t rowBytes = std::size_t(width) * 3;
    if (background.RowStride() == rowBytes) {
        // Background rows follow each other like the template's: one run.
        composeRun(tmpl, background.Row(0), out, std::size_t(width) * height);
        return;
    }
    for (int y = 0; y < height; ++y)
        composeRun(tmpl + y * rowBytes, background.Row(y), out + y * rowBytes, width);
}

void ComposeImage(const wxImage& tmpl, wxImage& output, StretchedBackground& background)
{
    if (!tmpl.IsOk() || tmpl.GetWidth() <= 0 || tmpl.GetHeight() <= 0)
        return;
    // A shared copy keeps the template's pixels alive should `output` be the
    // template itself.
    const wxImage source = tmpl;
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    // A fresh image: no alpha, no mask, no data shared with anything. Every
    // byte is written below, so it needs no clearing.
    output.Create(width, height, false);
    if (!output.IsOk())
        return;
    ComposeRgb(source.GetData(), width, height, background, output.GetData());
}

void BackgroundPicture::Compose(const wxImage& tmpl, wxImage& output) const
{
    StretchedBackground cache;
    Compose(tmpl, output, cache);
}

void BackgroundPicture::Compose(const wxImage& tmpl, wxImage& output,
                                StretchedBackground& cache) const
{
    // A shared copy keeps the picture's pixels alive should `output` be this
    // picture.
    const wxImage picture = *this;
    const unsigned char* pixels = picture.IsOk() ? picture.GetData() : nullptr;
    const int width = picture.IsOk() ? picture.GetWidth() : 0;
    const int height = picture.IsOk() ? picture.GetHeight() : 0;
    if (!cache.Uses(pixels, width, height))
        cache = StretchedBackground(pixels, width, height);
    ComposeImage(tmpl, output, cache);
}
