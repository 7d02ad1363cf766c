#pragma once
// The process's peak resident memory, which the kernel lets a process reset:
// how much a call needed at most, measured around it.
#include <fstream>
#include <string>

// Starts the peak afresh at what is resident now; false where not allowed.
inline bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// One field of /proc/self/status in KiB ("VmHWM" the peak, "VmRSS" now), or -1.
inline long StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}
