#include "cli/template_plan.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <unistd.h>

#include "cli/line_reader.h"
#include "common/reason_codes.h"
#include "imagefile/file_names.h"
#include "templates/template_files.h"

namespace {
// The list's paths, each line's bytes as they are, empty lines dropped. A
// line longer than any path the system takes is refused as it comes.
bool ReadList(const TemplateSource& source, std::vector<std::string>& paths, wxString& error)
{
    LineSource list;
    list.path = source.listFile;
    list.what = "the list";
    list.separator = source.nullSeparated ? '\0' : '\n';
    list.longest = PATH_MAX - 1;
    list.beyondLongest = wxString::Format(
        "the longest path the system takes (%d bytes): is it a list of paths?", PATH_MAX - 1);
    Lines read;
    if (!ReadLines(list, read, error))
        return false;
    paths.swap(read.lines);
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [](const std::string& path) { return path.empty(); }),
                paths.end());
    return true;
}

// The length of the "./" parts a path starts with.
std::size_t DotSlashes(const std::string& path)
{
    std::size_t at = 0;
    while (path.compare(at, 2, "./") == 0 && path.size() > at + 2)
        at += 2;
    return at;
}

// Whether a listed path, from `from` on, stays below the results folder as a
// result name: relative, with no empty, "." or ".." part.
bool StaysBelow(const std::string& path, std::size_t from)
{
    if (path.size() <= from || path[from] == '/')
        return false;
    for (std::size_t start = from; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

wxString FromBytes(const std::string& bytes, std::size_t from = 0)
{
    return wxString(bytes.data() + from, *wxConvFileName, bytes.size() - from);
}

// `folder` as an absolute path, lexically: the working directory before a
// relative one. Empty when the working directory cannot be had.
std::string AbsoluteForm(const std::string& folder)
{
    if (!folder.empty() && folder[0] == '/')
        return folder;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return std::string();
    const std::string absolute = here;
    if (folder == ".")
        return absolute;
    return (absolute == "/" ? "" : absolute) + "/" + folder.substr(DotSlashes(folder));
}

// The path of a listed `line` below the templates folder `top` (its scanned
// form, "" for "/"), whose absolute form is `absoluteTop`: relative to it, or
// starting with it in either form. False for a line that leaves it (a ".."
// part, or an absolute path elsewhere): a list may name only the folder's own
// files, whose results and protection the scan decides.
bool BelowFolder(const std::string& line, const std::string& top, const std::string& absoluteTop,
                 std::string& path)
{
    std::size_t from;
    if (line.compare(0, top.size() + 1, top + "/") == 0)
        from = top.size() + 1;
    else if (!absoluteTop.empty() && line.compare(0, absoluteTop.size() + 1, absoluteTop + "/") == 0)
        from = absoluteTop.size() + 1;
    else if (line[0] == '/')
        return false;
    else
        from = 0;
    from += DotSlashes(line.substr(from));
    for (std::size_t start = from; start <= line.size();) {
        std::size_t end = line.find('/', start);
        if (end == std::string::npos)
            end = line.size();
        if (line.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    path = top + "/" + line.substr(from);
    return true;
}

// Every template of every part, in run order, as bytes, and how to show
// each and where its name below the templates folder starts.
struct AllTemplates {
    std::shared_ptr<std::vector<std::string>> paths = std::make_shared<std::vector<std::string>>();
    TemplateByteScan scan;  // with a folder: its shown form
    bool scanned = false;

    // Below a folder, past it and its separator; in a list alone, past the
    // "./" parts it starts with.
    std::size_t BelowFrom(std::size_t i) const
    {
        return scanned ? (scan.top == "/" ? 1 : scan.top.size() + 1) : DotSlashes((*paths)[i]);
    }

    wxString Shown(std::size_t i) const
    {
        const std::string& path = (*paths)[i];
        return scanned && path.compare(0, scan.top.size(), scan.top) == 0 ? ShownPath(scan, path)
                                                                          : FromBytes(path);
    }
};

bool ListAll(const TemplateSource& source, AllTemplates& all, TemplatePlan& plan, wxString& error)
{
    std::vector<std::string> listed;
    if (!source.listFile.empty()) {
        if (!ReadList(source, listed, error))
            return false;
    }
    std::vector<std::string>& paths = *all.paths;
    if (source.folder.empty()) {
        std::unordered_set<std::string> folders;
        for (std::string& path : listed) {
            const std::size_t from = DotSlashes(path);
            if (source.keepFolders && !StaysBelow(path, from)) {
                error = wxString::Format(
                    "--keep-folders needs relative paths without \"..\" in the list, or "
                    "--templates: \"%s\" would leave the output folder",
                    FromBytes(path));
                return false;
            }
            const std::size_t slash = path.rfind('/');
            const std::string folder =
                slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
            if (folders.insert(folder).second)
                plan.protectedFiles.AddFolder(FromBytes(folder));
            paths.push_back(std::move(path));
        }
        plan.protectedFiles.AddFilesInFolders(all.paths, "a template");
        return true;
    }
    all.scan = ScanTemplateBytes(source.folder);
    all.scanned = true;
    TemplateByteScan& scan = all.scan;
    plan.unreadableFolders = scan.unreadableFolders;
    plan.unreadableCodes = scan.unreadableCodes;
    for (const wxString& folder : scan.folders)
        plan.protectedFiles.AddFolder(folder);
    const std::string top = scan.top == "/" ? "" : scan.top;  // then a separator
    if (source.listFile.empty()) {
        paths.swap(scan.files);
        plan.protectedFiles.AddFilesInFolders(all.paths, "a template");
    } else {
        // Listed files in the scan's order, the rest after them.
        std::unordered_map<std::string, bool> wanted;  // path -> found by the scan
        std::vector<std::string> order;
        const std::string absoluteTop = AbsoluteForm(top);
        for (const std::string& line : listed) {
            std::string path;
            if (!BelowFolder(line, top, absoluteTop, path)) {
                error = wxString::Format(
                    "with --templates, each line of the list names a file below \"%s\" "
                    "(relative to it, or starting with its path or its absolute path), "
                    "without \"..\": \"%s\" is not one",
                    source.folder, FromBytes(line));
                return false;
            }
            if (wanted.emplace(path, false).second)
                order.push_back(path);
        }
        for (const std::string& path : scan.files) {
            const auto at = wanted.find(path);
            if (at != wanted.end() && !at->second) {
                at->second = true;
                paths.push_back(path);
            }
        }
        for (const std::string& path : order)
            if (!wanted[path])
                paths.push_back(path);
        // The whole folder stays protected, listed or not.
        plan.protectedFiles.AddFilesInFolders(
            std::make_shared<std::vector<std::string>>(std::move(scan.files)), "a template");
    }
    return true;
}
}  // namespace

std::vector<std::string> SplitList(const std::string& bytes, char separator)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find(separator, start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end > start)
            lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool PlanTemplates(const TemplateSource& source, TemplatePlan& plan, wxString& error)
{
    AllTemplates all;
    if (!ListAll(source, all, plan, error))
        return false;
    const std::vector<std::string>& paths = *all.paths;
    // A result's name is the file name, or with --keep-folders the path below
    // the folder: hashed as bytes, so that no string is made for the
    // templates of other parts.
    auto nameFrom = [&](std::size_t i) {
        return source.keepFolders ? all.BelowFrom(i) : paths[i].rfind('/') + 1;
    };
    // Only the parts that have files are counted: N may be far larger.
    std::vector<std::size_t> parts(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        ++plan.partSizes[parts[i] = ShardHashOfBytes(paths[i], nameFrom(i)) % source.shard.count];
    const std::size_t own = source.shard.index - 1;
    const auto ownSize = plan.partSizes.find(own);
    if (ownSize != plan.partSizes.end()) {
        plan.templates.reserve(ownSize->second);
        plan.resultNames.reserve(ownSize->second);
        plan.templateNames.reserve(ownSize->second);
    }
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (parts[i] == own) {
            plan.templates.push_back(all.Shown(i));
            plan.resultNames.push_back(FromBytes(paths[i], nameFrom(i)));
            plan.templateNames.push_back(FromBytes(paths[i], all.BelowFrom(i)));
        }
    return true;
}

bool FolderNotRead(const TemplatePlan& plan, bool mayPass)
{
    return std::any_of(plan.unreadableCodes.begin(), plan.unreadableCodes.end(),
                       [&](const std::string& code) { return MayPassOnRetry(code) == mayPass; });
}
