#pragma once

#include <wx/string.h>

#include "compose/batch_run.h"
#include "compose/stretched_background.h"

// Turns one template into one result: skips "db" files, loads the template by
// its content, composes it over the background and saves the result under the
// template's file name in the results folder. Each worker thread has its own,
// made from one background that all of them share.
class TemplateProcessor {
public:
    // `background` is copied, not its pixels: every copy reads the same ones.
    TemplateProcessor(const StretchedBackground& background, const BatchRequest& request);

    // Never throws: running out of memory is this template's failure.
    TemplateOutcome Process(const wxString& templatePath);

private:
    TemplateOutcome Compose(const wxString& templatePath);

    StretchedBackground background;
    const BatchRequest& request;
};
