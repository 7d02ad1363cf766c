#pragma once
// A progress that never stops a run.
#include "batch/batch_run.h"

class RunToTheEnd : public BatchProgress {
public:
    bool Step(std::size_t, int, int) override { return true; }
};
