#pragma once
// Images for batch-run tests, and the result expected from the colour-key rule.
#include <wx/image.h>

#include "batch/batch_run.h"
#include "support/reference_compose.h"

// This system's budget for a run on `workers` workers.
inline RunBudget BudgetOfWorkers(int workers)
{
    RunNeeds needs;
    needs.jobs = workers;
    return RunBudget(SystemLimits::OfThisProcess(), needs);
}

// A run of `ticked` as Go makes it, none of `all` written over.
inline BatchReport RunBatch(const wxImage& background, const wxArrayString& ticked,
                            const wxArrayString& all, const wxString& resultsFolder,
                            BatchProgress& progress, int workers = 1)
{
    BatchRequest request;
    request.designs.push_back({wxString(), &background, resultsFolder});
    request.templates = ticked;
    request.protectedFiles = ProtectedFiles(all);
    request.budget = BudgetOfWorkers(workers);
    return RunBatch(request, progress);
}

// A picture with many colours, so that a saved GIF must be reduced.
inline wxImage MakeBackground(int width, int height)
{
    wxImage image(width, height, false);
    unsigned char* p = image.GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = static_cast<unsigned char>(x * 7 + y);
            p[1] = static_cast<unsigned char>(y * 5 + x / 3);
            p[2] = static_cast<unsigned char>((x ^ y) * 3);
        }
    return image;
}

// Noise does not compress: it makes files of nearly 3 bytes a pixel in any format.
inline wxImage Noise(int width, int height)
{
    wxImage image(width, height, false);
    unsigned state = 12345;
    unsigned char* p = image.GetData();
    for (long i = 0; i < 3L * width * height; ++i) {
        state = state * 1103515245u + 12345u;
        p[i] = static_cast<unsigned char>(state >> 16);
    }
    return image;
}

// A frame of a few flat colours around a key area, with key-coloured pixels
// at the edges of the rule: (201,19,19) is a key pixel, (200,0,0) and
// (201,20,0) are not.
inline wxImage MakeTemplate(int width, int height, unsigned char shade)
{
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= width / 4 && x < width * 3 / 4 && y >= height / 4 &&
                                y < height * 3 / 4;
            if (inside)
                image.SetRGB(x, y, 255, 0, 0);
            else
                image.SetRGB(x, y, shade, static_cast<unsigned char>(y < height / 2 ? 40 : 200), 90);
        }
    image.SetRGB(0, 0, 201, 19, 19);
    image.SetRGB(1, 0, 200, 0, 0);
    image.SetRGB(2, 0, 201, 20, 0);
    return image;
}

// What a run must write for `tmpl`, from the rule itself.
inline wxImage Expected(const wxImage& background, const wxImage& tmpl)
{
    wxImage output;
    ReferenceCompose(background, tmpl, output);
    return output;
}
