#pragma once
// Waits for a state, not for a time: lets the toolkit handle its events until
// `condition` holds or `deadline` has passed, as the toolkit's own tests wait
// for an event. A loaded machine only makes it take longer.
#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}
