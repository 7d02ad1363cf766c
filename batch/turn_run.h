#pragma once

#include <vector>

#include "batch/batch_run.h"

// The designs of one turn of a run, each with its picture, and which of them
// each template of the run runs with.
struct Turn {
    std::vector<Design> designs;
    std::vector<std::vector<bool>> designsOf;  // a flag a design; empty: each with every one
};

// One turn of a run: the templates of `request` with the designs of `turn`,
// on the budget's workers. Templates are begun
// in the order the budget allows (list order, then those that must run
// alone), each after a Step; their outcomes reach `progress` in that order.
// A failure whose code stops the run (BatchRequest::stopsOn) holds back
// every template not yet begun until it has been reported, then stops the
// turn: each unit not begun is reported failed with that code.
BatchReport RunTurn(const BatchRequest& request, const Turn& turn, BatchProgress& progress);
