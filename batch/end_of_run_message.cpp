/*
 * Builds the text shown when a run ends, out of its report and the folders that could not be read.
 * DescribeRun calls DescribeAll once with the caller's limit for the message and, if a list is
 * longer than that, once more without a limit for the details. DescribeAll gathers a paragraph for
 * each thing there is to report, and ListSome lays out the lists and does the cutting, so both
 * texts have the same wording and order.
 */
#include "batch/end_of_run_message.h"

namespace {

// `header`, a blank line and the first `maxListed` lines, then how many more.
// With no header the lines come first.
wxString ListSome(const wxString& header, const wxArrayString& lines, std::size_t maxListed)
{
    wxString text = header.empty() ? wxString() : header + "\n\n";
    // The first line gets no line break of its own: it follows the header's blank line or starts
    // the text.
    for (std::size_t i = 0; i < lines.size() && i < maxListed; ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    // With 23 lines and a limit of 20 this adds "and 3 more."
    if (lines.size() > maxListed)
        text += wxString::Format("\n\nand %zu more.", lines.size() - maxListed);
    return text;
}

wxString DescribeFolders(const wxArrayString& folders, std::size_t maxListed)
{
    const wxString header = folders.size() == 1
                                ? wxString("A folder of templates could not be read:")
                                : wxString::Format("%zu folders of templates could not be read:",
                                                   folders.size());
    return ListSome(header, folders, maxListed);
}

wxString DescribeFailures(const std::vector<BatchFailure>& failures, std::size_t maxListed)
{
    const wxString header = failures.size() == 1
                                ? wxString("One template gave no result:")
                                : wxString::Format("%zu templates gave no result:",
                                                   failures.size());
    wxArrayString lines;
    // The full stop is added here, so a reason is expected to come without one.
    for (const BatchFailure& failure : failures)
        lines.push_back(wxString::Format("%s: %s.", failure.templatePath, failure.reason));
    return ListSome(header, lines, maxListed);
}

wxString DescribeReplacements(const std::vector<BatchReplacement>& replacements,
                              std::size_t maxListed)
{
    // Each line is a whole sentence that names both templates, so the list goes without a header.
    wxArrayString lines;
    for (const BatchReplacement& r : replacements)
        lines.push_back(wxString::Format("%s: the result of %s replaced that of %s.",
                                         r.resultPath, r.later, r.earlier));
    return ListSome(wxString(), lines, maxListed);
}

wxString DescribeAll(const BatchReport& report, const wxArrayString& unreadableFolders,
                     std::size_t maxListed)
{
    // The order of these blocks is the order of the message: what stopped the run comes first, the
    // note on workers last. A block with nothing to tell adds no part, so an uneventful run gives
    // an empty message.
    wxArrayString parts;
    if (!report.refusedBy.empty())
        parts.push_back(wxString::Format(
            "%s's file system refused a result (%s), so the run stopped: %zu %s not tried. "
            "Make room and press Go again.",
            report.refusedIn.Left(1).Upper() + report.refusedIn.Mid(1), report.refusedBy,
            report.notTried, report.notTried == 1 ? "template was" : "templates were"));
    if (!report.failures.empty())
        parts.push_back(DescribeFailures(report.failures, maxListed));
    if (!unreadableFolders.empty())
        parts.push_back(DescribeFolders(unreadableFolders, maxListed));
    if (!report.replacements.empty())
        parts.push_back(DescribeReplacements(report.replacements, maxListed));
    // The note is a fragment in lower case; here it becomes a sentence.
    if (!report.workersNote.empty())
        parts.push_back(report.workersNote.Left(1).Upper() + report.workersNote.Mid(1) + ".");
    wxString message;
    for (const wxString& part : parts)
        message += (message.empty() ? "" : "\n\n") + part;
    return message;
}
}  // namespace

wxString DescribeRun(const BatchReport& report, const wxArrayString& unreadableFolders,
                     wxString& details, std::size_t maxListed)
{
    // Cleared first, so that text from an earlier run does not stay when this message is whole.
    details.clear();
    // The same comparison as in ListSome: a list of exactly maxListed lines is shown whole and
    // does not count as cut. A new list in the message needs its test here too, or its cut lines
    // would be missing from the details.
    const bool cut = report.failures.size() > maxListed ||
                     unreadableFolders.size() > maxListed ||
                     report.replacements.size() > maxListed;
    // The largest std::size_t serves as no limit.
    if (cut)
        details = DescribeAll(report, unreadableFolders, std::size_t(-1));
    return DescribeAll(report, unreadableFolders, maxListed);
}
