/*
 * Reduces failures, earlier and new, to one exit status: a single lasting one decides, else one
 * that may pass.
 */
#include "cli/exit_status.h"

#include "common/reason_codes.h"

int StatusOf(const std::vector<BatchFailure>& failures, bool failedBefore, bool mayPassBefore)
{
    bool mayPass = mayPassBefore;
    for (const BatchFailure& failure : failures) {
        if (!MayPassOnRetry(failure.code))
            return SomeFailed;
        mayPass = true;
    }
    return failedBefore ? SomeFailed : mayPass ? MayPass : AllWritten;
}
