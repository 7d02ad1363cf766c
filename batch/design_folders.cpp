/*
 * For each design, opens the results folder and, when mattes are wanted, the matte folder, and
 * sweeps stale temporaries out of each folder that opens. A folder that fails to open does not end
 * the loop: its pointer stays null beside a reason and a code, and the next design is still tried.
 */
#include "batch/design_folders.h"

#include <cerrno>
#include <set>

#include "batch/batch_run.h"
#include "common/reason_codes.h"
#include "save/stale_temporaries.h"

std::vector<DesignFolders> OpenDesignFolders(const BatchRequest& request,
                                             const std::vector<Design>& designs)
{
    // The empty path is the opened folder itself. A result named "a/b.png" adds "a"; one without a
    // slash adds the empty path again, which the set drops.
    std::set<wxString> below{wxString()};
    for (std::size_t i = 0; i < request.templates.size(); ++i)
        below.insert(ResultNameOf(request, i).BeforeLast('/'));
    const auto isRead = [&request](const wxString& path) {
        return !request.protectedFiles.Why(path).empty();
    };
    const auto open = [&](const std::shared_ptr<const ResultsRoot>& root, const wxString& under,
                          const wxString& path, const wxString& role, bool make,
                          UnopenedFolder& unopened) {
        wxString reason;
        auto folder = root ? root->Below(under, make, reason) : ResultsRoot::Open(path, reason, role);
        // errno is copied before the calls below can overwrite it.
        const int error = errno;
        unopened = {reason, folder ? std::string() : ErrorCode(error)};
        if (folder)
            for (const wxString& inside : below) {
                // The sweep creates no folders: a subfolder that does not open is passed over and
                // its reason dropped.
                wxString missing;
                if (const auto opened = folder->Below(inside, false, missing))
                    RemoveStaleTemporaries(*opened, isRead);
            }
        return folder;
    };
    std::vector<DesignFolders> folders(designs.size());
    for (std::size_t d = 0; d < designs.size(); ++d) {
        const Design& design = designs[d];
        folders[d].results = open(design.resultsRoot, design.belowResults, design.resultsFolder,
                                  "the results folder", false, folders[d].resultsUnopened);
        if (request.screen.matte != Matte::None && !design.matteFolder.empty())
            folders[d].mattes = open(design.matteRoot, design.belowMatte, design.matteFolder,
                                     "the matte folder", true, folders[d].mattesUnopened);
    }
    return folders;
}
