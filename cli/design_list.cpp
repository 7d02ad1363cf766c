#include "cli/design_list.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <map>

#include "encode/path_extension.h"

namespace {
bool IsImageFileName(const wxString& name)
{
    return HandlerForExtension(wxFileName(name).GetExt()) != nullptr;
}

// Whether `stem`, joined to the results folder, names a folder inside it:
// "." would be the results folder itself, ".." the one above it.
bool IsFolderName(const wxString& stem)
{
    if (stem == "." || stem == "..")
        return false;
    for (const wxUniChar c : wxFileName::GetPathSeparators())
        if (stem.Contains(c))
            return false;
    return true;
}

bool AddFolder(const wxString& folder, std::vector<Design>& designs, wxString& error)
{
    wxArrayString names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more;
         more = dir.GetNext(&name))
        if (IsImageFileName(name))
            names.push_back(name);
    if (names.empty()) {
        error = wxString::Format("the folder \"%s\" holds no image file", folder);
        return false;
    }
    names.Sort();
    for (const wxString& file : names)
        designs.push_back({wxFileName(folder, file).GetFullPath(), nullptr, wxString()});
    return true;
}
}  // namespace

bool ListDesigns(const wxArrayString& arguments, const wxString& resultsFolder,
                 std::vector<Design>& designs, wxString& error)
{
    designs.clear();
    bool folderGiven = false;
    for (const wxString& argument : arguments) {
        if (!wxFileName::DirExists(argument))
            designs.push_back({argument, nullptr, wxString()});
        else if (!AddFolder(argument, designs, error))
            return false;
        else
            folderGiven = true;
    }
    // A folder that holds one design today may hold more tomorrow: its
    // results go where they would go then.
    if (designs.size() == 1 && !folderGiven) {
        designs[0].resultsFolder = resultsFolder;
        return true;
    }
    std::map<wxString, wxString> byStem;  // stem -> the design that has it
    for (Design& design : designs) {
        const wxString stem = wxFileName(design.path).GetName();
        design.resultsFolder = resultsFolder + wxFILE_SEP_PATH + stem;
        if (stem.empty()) {
            error = wxString::Format("the design \"%s\" has no file name", design.path);
            return false;
        }
        if (!IsFolderName(stem)) {
            error = wxString::Format("the design \"%s\" would write into \"%s\", which is not "
                                     "a folder of its own inside the output folder",
                                     design.path, design.resultsFolder);
            return false;
        }
        const auto [at, added] = byStem.emplace(stem, design.path);
        if (!added) {
            error = wxString::Format("the designs \"%s\" and \"%s\" would both write into \"%s\"",
                                     at->second, design.path, design.resultsFolder);
            return false;
        }
    }
    return true;
}

bool MakeDesignFolders(std::vector<Design>& designs, const wxString& output,
                       const wxString& mattes, wxString& error)
{
    // Each is opened beneath the output folder, never through a link: a
    // design's results stay inside it; so are its mattes in the matte folder.
    const std::shared_ptr<const ResultsRoot> root = ResultsRoot::Open(output, error);
    if (!root)
        return false;
    std::shared_ptr<const ResultsRoot> matteRoot;
    if (!mattes.empty() && !(matteRoot = ResultsRoot::Open(mattes, error, "the matte folder")))
        return false;
    for (Design& design : designs) {
        // Shards of one run make the same folders at the same time: one
        // made by another process meanwhile is as good.
        const wxString below = design.resultsFolder == output
                                   ? wxString()
                                   : design.resultsFolder.Mid(output.length() + 1);
        if (!root->Below(below, true, error))
            return false;
        design.resultsRoot = root;
        design.belowResults = below;
        if (!matteRoot)
            continue;
        if (!matteRoot->Below(below, true, error))
            return false;
        design.matteFolder = below.empty() ? mattes : matteRoot->PathOf(below);
        design.matteRoot = matteRoot;
        design.belowMatte = below;
    }
    return true;
}

wxString DesignName(const Design& design)
{
    return design.path.AfterLast(wxFILE_SEP_PATH);
}
