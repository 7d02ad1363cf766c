#include "cli/template_plan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "templates/template_files.h"

namespace {
bool ReadAll(const wxString& listFile, std::string& bytes, wxString& error)
{
    const bool standardInput = listFile == "-";
    std::FILE* in = standardInput ? stdin : std::fopen(listFile.fn_str(), "rb");
    if (!in) {
        error = wxString::Format("cannot read the list \"%s\": %s", listFile,
                                 std::strerror(errno));
        return false;
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(in);
    const int cause = errno;
    if (!standardInput)
        std::fclose(in);
    if (failed) {
        error = wxString::Format("cannot read the list \"%s\": %s",
                                 standardInput ? wxString("standard input") : listFile,
                                 std::strerror(cause));
        return false;
    }
    return true;
}

wxString WithoutDotSlash(wxString path)
{
    while (path.StartsWith("./") && path.length() > 2)
        path.erase(0, 2);
    return path;
}

// A listed path as a result name below the results folder: relative, with
// no "." or ".." part. Empty when it is none.
wxString NameBelow(const wxString& listed)
{
    const wxString path = WithoutDotSlash(listed);
    if (path.StartsWith("/"))
        return wxString();
    for (const wxString& part : wxSplit(path, '/', '\0'))
        if (part.empty() || part == "." || part == "..")
            return wxString();
    return path;
}

wxString FolderOf(const wxString& path)
{
    const int separator = path.Find('/', true);
    return separator == wxNOT_FOUND ? wxString(".")
                                    : separator == 0 ? wxString("/") : path.Left(separator);
}

// The folder as the scan shows it: trailing separators dropped.
wxString Trimmed(wxString folder)
{
    while (folder.length() > 1 && folder.Last() == '/')
        folder.RemoveLast();
    return folder;
}

// Every template of every part in run order, and with keepFolders each one's
// result name.
bool ListAndNames(const TemplateSource& source, const std::shared_ptr<wxArrayString>& shared,
                  wxArrayString& names, TemplatePlan& plan, wxString& error)
{
    wxArrayString listed;
    if (!source.listFile.empty()) {
        std::string bytes;
        if (!ReadAll(source.listFile, bytes, error))
            return false;
        listed = SplitList(bytes, source.nullSeparated ? '\0' : '\n');
    }
    wxArrayString& all = *shared;
    all.reserve(listed.size());
    names.reserve(listed.size());
    if (source.folder.empty()) {
        std::unordered_set<std::wstring> folders;
        for (const wxString& path : listed) {
            wxString name = path.AfterLast('/');
            if (source.keepFolders && (name = NameBelow(path)).empty()) {
                error = wxString::Format(
                    "--keep-folders needs relative paths without \"..\" in the list, or "
                    "--templates: \"%s\" would leave the output folder",
                    path);
                return false;
            }
            all.push_back(path);
            if (source.keepFolders)
                names.push_back(name);
            const wxString folder = FolderOf(path);
            if (folders.insert(folder.ToStdWstring()).second)
                plan.protectedFiles.AddFolder(folder);
        }
        plan.protectedFiles.AddFilesInFolders(shared, "a template");
        return true;
    }
    TemplateScan scan = ScanTemplateFolder(source.folder);
    plan.unreadableFolders = scan.unreadableFolders;
    for (const wxString& folder : scan.folders)
        plan.protectedFiles.AddFolder(folder);
    const wxString top = Trimmed(source.folder);
    const std::size_t below = top == "/" ? 1 : top.length() + 1;
    auto nameOf = [&](const wxString& path) { return path.Mid(below); };
    if (source.listFile.empty()) {
        if (source.keepFolders) {
            names.reserve(scan.files.size());
            for (const wxString& path : scan.files)
                names.push_back(nameOf(path));
        }
        all.swap(scan.files);
        plan.protectedFiles.AddFilesInFolders(shared, "a template");
        return true;
    }
    plan.protectedFiles.AddFilesInFolders(std::make_shared<wxArrayString>(scan.files),
                                          "a template");
    // Listed files in the scan's order, the rest after them.
    all.reserve(listed.size());
    names.reserve(listed.size());
    std::unordered_map<std::wstring, bool> wanted;  // path -> found by the scan
    wxArrayString order;
    order.reserve(listed.size());
    for (const wxString& line : listed) {
        const wxString path = line.StartsWith(top + "/") ? line : top + "/" + WithoutDotSlash(line);
        if (wanted.emplace(path.ToStdWstring(), false).second)
            order.push_back(path);
    }
    for (const wxString& path : scan.files) {
        const auto at = wanted.find(path.ToStdWstring());
        if (at != wanted.end() && !at->second) {
            at->second = true;
            all.push_back(path);
            if (source.keepFolders)
                names.push_back(nameOf(path));
        }
    }
    for (const wxString& path : order)
        if (!wanted[path.ToStdWstring()]) {
            all.push_back(path);
            if (source.keepFolders)
                names.push_back(nameOf(path));
        }
    return true;
}
}  // namespace

wxArrayString SplitList(const std::string& bytes, char separator)
{
    wxArrayString lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find(separator, start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end > start) {
            if (lines.size() == lines.capacity())
                lines.reserve(2 * lines.size() + 16);
            lines.push_back(wxString(bytes.data() + start, *wxConvFileName, end - start));
        }
        start = end + 1;
    }
    return lines;
}

bool PlanTemplates(const TemplateSource& source, TemplatePlan& plan, wxString& error)
{
    const auto shared = std::make_shared<wxArrayString>();
    wxArrayString names;
    if (!ListAndNames(source, shared, names, plan, error))
        return false;
    const wxArrayString& all = *shared;
    plan.partSizes.assign(source.shard.count, 0);
    std::vector<std::size_t> parts(all.size());
    // Without --keep-folders a result's name is the file name: hashed in
    // place, so that no name is made for the templates of other parts.
    auto partOf = [&](std::size_t i) {
        return source.keepFolders ? ShardOfName(names[i], source.shard.count)
                                  : ShardOfName(all[i], source.shard.count, all[i].rfind('/') + 1);
    };
    for (std::size_t i = 0; i < all.size(); ++i)
        ++plan.partSizes[parts[i] = partOf(i)];
    const std::size_t own = source.shard.index - 1;
    plan.templates.reserve(plan.partSizes[own]);
    plan.resultNames.reserve(plan.partSizes[own]);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (parts[i] == own) {
            plan.templates.push_back(all[i]);
            plan.resultNames.push_back(source.keepFolders ? names[i] : all[i].AfterLast('/'));
        }
    return true;
}
