/*
 * Lists what a run would write, without writing any of it. Each pair of template and design passes
 * a chain of tests, for names that give way, chosen designs, db files, existing results and
 * protected files; what is left is counted and printed as a JSON line or as paths separated by
 * tabs. With JSON, the unread folders and the summary follow. The part sizes and the total go to
 * standard error unless quiet, and the returned status comes from the unread folders.
 */
#include "cli/dry_run.h"

#include <wx/filefn.h>

#include "batch/results_folder.h"
#include "cli/console_report.h"
#include "cli/design_list.h"
#include "cli/exit_status.h"
#include "cli/standard_output.h"
#include "imagefile/file_names.h"

int DryRun(const BatchOptions& options, const BatchRequest& request, const TemplatePlan& plan,
           JsonReport& json)
{
    std::size_t results = 0;
    // An entry equal to its own index marks a template whose result remains; any other value
    // points to the template it gives way to.
    const std::vector<std::size_t> givesWayTo = GivesWayTo(request);
    for (std::size_t i = 0; i < request.templates.size(); ++i) {
        const wxString& path = request.templates[i];
        const wxString name = ResultNameOf(request, i);
        if (givesWayTo[i] != i)
            continue;  // a later template of the same name makes it
        for (std::size_t d = 0; d < request.designs.size(); ++d) {
            const Design& design = request.designs[d];
            if (!request.designsOf.empty() && !request.designsOf[i][d])
                continue;
            const wxString result = ResultPath(design.resultsFolder, name);
            const wxString matte = MattePathOf(request, design, name);
            // With skipExisting, a result counts as present only when its matte, if one is due,
            // exists too; a result whose matte is missing is still listed.
            if (HasDbExtension(path) || HasDbExtension(result) ||
                (options.skipExisting && wxFileExists(result) &&
                 (matte.empty() || wxFileExists(matte))))
                continue;
            wxString refused;
            // The result is tested before the matte and the first protected path decides the
            // message, so a pair is refused at most once.
            for (const wxString& written : {result, matte})
                if (refused.empty() && !written.empty() &&
                    !request.protectedFiles.Why(written).empty())
                    refused = wxString::Format("%s: would not be written: \"%s\" is %s", path,
                                               written, request.protectedFiles.Why(written));
            if (!refused.empty()) {
                ReportError(refused);
                continue;
            }
            ++results;
            if (options.json) {
                // This outcome is filled in for its matte path alone, which Result prints under
                // its own key.
                TemplateOutcome planned;
                planned.mattePath = matte;
                json.Result(path, design.path, {plan.templateNames[i], DesignName(design)}, result,
                            "planned", wxString(), std::string(), 0, 0, &planned);
            } else {
                PutStandardOutput((PrintableText(path) + "\t" + PrintableText(result) +
                                   (matte.empty() ? wxString() : "\t" + PrintableText(matte)) +
                                   "\n")
                                      .utf8_str());
            }
        }
    }
    // The lasting kind is asked about first, so SomeFailed wins over MayPass when both occurred,
    // the same order that StatusOf keeps.
    const int status = FolderNotRead(plan, false) ? SomeFailed
                       : FolderNotRead(plan, true) ? MayPass
                                                   : AllWritten;
    if (options.json) {
        for (std::size_t f = 0; f < plan.unreadableFolders.size(); ++f)
            json.Folder(plan.unreadableFolders[f], plan.unreadableCodes[f]);
        JsonSummaryFacts facts;
        facts.shard = options.shard;
        facts.workers = request.budget.Workers();
        facts.foldersNotRead = plan.unreadableFolders.size();
        facts.exitStatus = status;
        json.Summary(facts);
    }
    if (!options.quiet) {
        // Only the parts that hold templates: there may be far more parts.
        for (const auto& [k, size] : plan.partSizes)
            ReportError(wxString::Format("part %zu/%lu: %zu templates%s", k + 1,
                                         options.shard.count, size,
                                         k + 1 == options.shard.index ? " (this run)" : ""));
        // With 8 parts of which 3 hold templates this says "the other 5 parts"; with 7 of 8 it
        // says "the other part".
        if (plan.partSizes.size() < options.shard.count)
            ReportError(wxString::Format("%s: no templates",
                                         plan.partSizes.size() + 1 == options.shard.count
                                             ? wxString("the other part")
                                             : wxString::Format("the other %lu parts",
                                                                options.shard.count -
                                                                    plan.partSizes.size())));
        ReportError(wxString::Format("would write %zu results with ", results) +
                    WorkersText(request.budget.Workers()) + "; nothing written");
    }
    return status;
}
