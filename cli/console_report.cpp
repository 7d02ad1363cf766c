/*
 * Writes the messages, progress and summary of a run to standard error. The constructor settles on
 * one form of progress: a line that Begin redraws on a terminal, timed plain lines from Tick
 * elsewhere, or neither when quiet. Notes, failures and the summary call ClearProgress first, so
 * that their text does not land behind the redrawn line. Begin supplies the total and Finished the
 * position on which Tick bases its estimate.
 */
#include "cli/console_report.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "batch/batch_run.h"
#include "cli/placement_note.h"
#include "imagefile/file_names.h"

namespace {
void Write(const wxString& text)
{
    // The redrawn line ends without a newline, so the flush makes it show even where the stream is
    // buffered by line.
    std::fputs(text.utf8_str(), stderr);
    std::fflush(stderr);
}
}  // namespace

void ReportError(const wxString& text)
{
    // Escaped, so that a file name can neither end the line nor drive the
    // terminal: every line stays one line, starting with our name.
    Write("quillaro-batch: " + PrintableText(text) + "\n");
}

wxString WorkersText(int workers)
{
    return wxString::Format("%d %s", workers, workers == 1 ? "worker" : "workers");
}

// Members are initialised in the order of their declaration: `progress` must stay declared after
// `quiet`, which it tests, and before `every`, which tests both.
ConsoleReport::ConsoleReport(int count, bool quiet, double every)
    : count(count),
      quiet(quiet),
      progress(!quiet && isatty(STDERR_FILENO)),
      every(quiet || progress ? 0 : every)
{
}

void ConsoleReport::Finished(int step)
{
    // The highest step counts, so a lower one that finishes later does not move the number back.
    finished = std::max(finished, step);
    Tick();
}

void ConsoleReport::Tick()
{
    if (every <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // lastLine begins equal to start, so the first line comes one full interval into the run.
    if (std::chrono::duration<double>(now - lastLine).count() < every)
        return;
    lastLine = now;
    // The estimate below is the time per finished step times the steps left: 10 of 40 done after
    // 20 s gives 20 / 10 * 30, about 60 s.
    const double elapsed = std::chrono::duration<double>(now - start).count();
    wxString line = wxString::Format("%d of %d done, %d failed, %.0f s", finished, count, failed,
                                     elapsed);
    // What is left, at the pace so far; nothing to go by before the first.
    if (finished > 0)
        line += wxString::Format(", about %.0f s left", elapsed / finished * (count - finished));
    Write("quillaro-batch: " + line + "\n");
}

void ConsoleReport::Begin(int step, int runCount, const wxString& name)
{
    // Set before the early return, because Tick needs the total exactly when no line is redrawn.
    count = runCount;
    if (!progress)
        return;
    // Back to the line's start and erase it, so a shorter name leaves no tail.
    Write(wxString::Format("\r\033[K[%d/%d] %s", step, count, PrintableText(name)));
    progressShown = true;
}

void ConsoleReport::Done(const wxString& templatePath, const TemplateOutcome& outcome)
{
    switch (outcome.kind) {
    case TemplateOutcome::Written:
        // Said once for a template, whichever designs it was written with.
        if (!quiet && templatePath != noted) {
            const wxString note = PlacementNote(outcome.placement);
            if (!note.empty()) {
                noted = templatePath;
                ClearProgress();
                ReportError(templatePath + ": " + note);
            }
        }
        break;
    case TemplateOutcome::Failed:
        // Counts calls, for Tick's line: one failure that speaks for three designs adds 1 here,
        // while Finish prints the failedResults it is given.
        ++failed;
        ClearProgress();
        ReportError(templatePath + ": " + outcome.reason);
        break;
    case TemplateOutcome::Replaced:
        // Not made: the later template's result is the one that remains.
        ClearProgress();
        ReportError(wxString::Format("%s: the result of %s replaces that of %s, which is not made",
                                     outcome.resultPath, outcome.replaced, templatePath));
        break;
    case TemplateOutcome::Skipped:
    case TemplateOutcome::NotBegun:
        break;
    }
}

void ConsoleReport::Unreadable(const wxString& folder)
{
    ClearProgress();
    ReportError(folder + ": the folder cannot be read, so its templates are missing");
}

void ConsoleReport::Note(const wxString& text)
{
    ClearProgress();
    ReportError(text);
}

void ConsoleReport::Finish(const BatchReport& run, std::size_t failedResults,
                           std::size_t unreadableFolders, double seconds, int workers,
                           const Shard& shard)
{
    ClearProgress();
    if (quiet)
        return;
    wxString summary = wxString::Format("%d written", run.written);
    if (!run.replacements.empty())
        summary += wxString::Format(", %zu replaced", run.replacements.size());
    if (run.skipped > 0)
        summary += wxString::Format(", %d skipped (db)", run.skipped);
    if (run.existing > 0)
        summary += wxString::Format(", %d skipped (existing)", run.existing);
    // Failures are stated even at zero; the replaced and skipped counts above appear only when
    // there are some.
    summary += wxString::Format(", %zu failed", failedResults);
    if (unreadableFolders > 0)
        summary += wxString::Format(", %zu %s not read", unreadableFolders,
                                    unreadableFolders == 1 ? "folder" : "folders");
    summary += wxString::Format(", %.2f s, ", seconds) + WorkersText(workers);
    if (shard.count > 1)
        summary += wxString::Format(", part %lu/%lu", shard.index, shard.count);
    Write("quillaro-batch: " + summary + "\n");
}

void ConsoleReport::ClearProgress()
{
    // Only Begin on a terminal sets the flag, so a log file never receives these escape codes.
    if (progressShown)
        Write("\r\033[K");
    progressShown = false;
}
