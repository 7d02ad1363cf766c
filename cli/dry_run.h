#pragma once

#include "batch/batch_run.h"
#include "cli/batch_options.h"
#include "cli/json_report.h"
#include "cli/template_plan.h"

// --dry-run: each unit the run would write (of request.designsOf, when not
// empty), its result and its matte, and the parts' sizes.
int DryRun(const BatchOptions& options, const BatchRequest& request, const TemplatePlan& plan,
           JsonReport& json);
