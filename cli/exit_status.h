#pragma once

#include <vector>

#include "batch/batch_run.h"

// How quillaro-batch ends. 1 wins over 3: a template that fails for good
// fails again however often the run is repeated, so a scheduler should not
// repeat it for that.
enum ExitStatus { AllWritten = 0, SomeFailed = 1, Unusable = 2, MayPass = 3 };

// The exit status of a run that ends with `failures`, beside those before it:
// `failedBefore` for good (folders not read, a design lost, an earlier
// run's), `mayPassBefore` for a reason that may pass (a folder not read for
// an I/O error).
int StatusOf(const std::vector<BatchFailure>& failures, bool failedBefore, bool mayPassBefore);
