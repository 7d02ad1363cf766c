#pragma once
// The main() of the benchmarks that need image formats but no display.
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "imagefile/image_formats.h"

// `afterRun`, when given, runs while the image formats are still registered.
inline int RunImageBenchmarks(int argc, char** argv, void (*afterRun)() = nullptr)
{
    wxInitializer init;
    if (!init.IsOk())
        return 1;
    RegisterImageHandlers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterRun)
        afterRun();
    return 0;
}
