#pragma once
// The main() of the benchmarks that open windows: the toolkit is started for
// them, and the benchmark library owns the command line. Include it once, in
// the benchmark's own file. Needs a display.
#include <benchmark/benchmark.h>
#include <wx/app.h>

#include "support/gui_session.h"

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const GuiSession session(argc, argv);
    if (!session.IsOk())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
