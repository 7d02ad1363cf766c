#pragma once
// The main() of the benchmarks that need image formats but no display.
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "compose/image_formats.h"

inline int RunImageBenchmarks(int argc, char** argv)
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
    return 0;
}
