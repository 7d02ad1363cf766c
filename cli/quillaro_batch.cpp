// quillaro-batch: the batch run of the Go button, from the command line and
// without a display. Every file below the templates folder is composed over
// the background and written into the output folder, on several threads.
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <clocale>

#include "batch/batch_run.h"
#include "batch/memory_reuse.h"
#include "batch/results_folder.h"
#include "batch/worker_count.h"
#include "cli/batch_options.h"
#include "cli/console_report.h"
#include "cli/design_list.h"
#include "cli/shard.h"
#include "imagefile/assert_logging.h"
#include "imagefile/file_names.h"
#include "imagefile/image_formats.h"
#include "imagefile/image_loading.h"
#include "templates/template_files.h"

namespace {
enum ExitStatus { AllWritten = 0, SomeFailed = 1, Unusable = 2 };

// The name a template goes by on the progress line: its path below the folder.
wxString NameBelow(const wxString& folder, const wxString& path)
{
    wxString name = path.Mid(folder.length());
    while (!name.empty() && wxFileName::IsPathSeparator(name[0]))
        name.erase(0, 1);
    return name;
}

// Shows the run on the terminal as it goes.
class ConsoleProgress : public BatchProgress {
public:
    ConsoleProgress(ConsoleReport& report, const wxString& folder, const wxArrayString& templates,
                    const std::vector<Design>& designs)
        : report(report), folder(folder), templates(templates), designs(designs)
    {
    }
    bool Step(int step, int) override
    {
        report.Begin(step, NameBelow(folder, templates[step - 1]));
        return true;
    }
    void Done(std::size_t index, const TemplateOutcome& outcome) override
    {
        if (designs.size() < 2 || outcome.design >= designs.size() ||
            outcome.kind != TemplateOutcome::Failed) {
            report.Done(templates[index], outcome);
            return;
        }
        // One design's result failed: the others may not have.
        TemplateOutcome named = outcome;
        named.reason = "with " + designs[outcome.design].path + ": " + outcome.reason;
        report.Done(templates[index], named);
    }

private:
    ConsoleReport& report;
    const wxString& folder;
    const wxArrayString& templates;
    const std::vector<Design>& designs;
};

bool CheckFolders(const BatchOptions& options)
{
    bool usable = true;
    if (!wxFileName::DirExists(options.templates)) {
        ReportError(wxString::Format("the templates folder \"%s\" %s", options.templates,
                                     WhyNoFolder(options.templates)));
        usable = false;
    }
    if (!IsResultsFolder(options.output)) {
        ReportError(wxString::Format("the output folder \"%s\" %s", options.output,
                                     WhyNoFolder(options.output)));
        usable = false;
    } else if (!wxFileName::IsDirWritable(options.output)) {
        ReportError(wxString::Format("the output folder \"%s\" is not writable",
                                     options.output));
        usable = false;
    }
    return usable;
}

int Run(const BatchOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    RegisterImageHandlers();  // once, before any worker reads the handler list
    if (!CheckFolders(options))
        return Unusable;
    std::vector<Design> designs;
    wxString reason;
    if (!ListDesigns(options.backgrounds, options.output, designs, reason)) {
        ReportError(reason);
        return Unusable;
    }
    // Every design is read before anything is written.
    std::vector<wxImage> pictures(designs.size());
    for (std::size_t d = 0; d < designs.size(); ++d)
        if (!LoadImageFile(designs[d].path, pictures[d], reason)) {
            ReportError(wxString::Format("cannot use the background \"%s\": %s", designs[d].path,
                                         reason));
            return Unusable;
        }
    if (!MakeDesignFolders(designs, reason)) {
        ReportError(reason);
        return Unusable;
    }
    const TemplateScan scan = ScanTemplateFolder(options.templates);
    BatchRequest request;
    request.templates = TemplatesOfShard(scan.files, options.shard);
    request.protectedFiles = ProtectedFiles(scan.files);
    for (const wxString& folder : scan.folders)
        request.protectedFiles.AddFolder(folder);
    for (std::size_t d = 0; d < designs.size(); ++d) {
        designs[d].picture = &pictures[d];
        request.protectedFiles.AddFile(designs[d].path, "the background picture");
    }
    request.designs = designs;
    request.placement = options.placement;
    request.edges = options.edges;
    request.jpegQuality = options.jpegQuality;
    request.workers = options.jobs > 0 ? options.jobs : DefaultWorkers(request.templates);
    request.png = options.png;
    ConsoleReport report(static_cast<int>(request.templates.size()), options.quiet);
    for (const wxString& folder : scan.unreadableFolders)
        report.Unreadable(folder);
    ConsoleProgress progress(report, options.templates, request.templates, designs);
    RunBatch(request, progress);
    report.Finish(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return report.Failed() ? SomeFailed : AllWritten;
}
}  // namespace

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    std::setlocale(LC_CTYPE, "");  // messages in the user's encoding
    UseByteExactFileNames();       // file names as their bytes, whatever that is
    // Only the base library's start: no window system, so no display is needed.
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        ReportError("cannot start the image library");
        return Unusable;
    }
    // Every failure reaches the user as one of our own lines, naming the file
    // and the reason; the library's log would repeat them, or add its debug
    // chatter, and from worker threads only once the run is over. A failed
    // toolkit check goes to that log too, rather than to standard error in the
    // middle of a line.
    LogAssertsAsErrors();
    wxLog::DontCreateOnDemand();
    delete wxLog::SetActiveTarget(nullptr);
    BatchOptions options;
    switch (ParseBatchOptions(argc, argv, options)) {
    case ParseOutcome::Answered:
        return AllWritten;
    case ParseOutcome::BadUsage:
        return Unusable;
    case ParseOutcome::Run:
        break;
    }
    return Run(options);
}
