#include "cli/template_plan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

bool ListAndNames(const TemplateSource& source, wxArrayString& all, wxArrayString& names,
                  TemplatePlan& plan, wxString& error)
{
    wxArrayString listed;
    if (!source.listFile.empty()) {
        std::string bytes;
        if (!ReadAll(source.listFile, bytes, error))
            return false;
        listed = SplitList(bytes, source.nullSeparated ? '\0' : '\n');
    }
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
            names.push_back(name);
            const wxString folder = FolderOf(path);
            if (folders.insert(folder.ToStdWstring()).second)
                plan.protectedFiles.AddFolder(folder);
        }
        plan.protectedFiles.AddFilesInFolders(all, "a template");
        return true;
    }
    TemplateScan scan = ScanTemplateFolder(source.folder);
    plan.unreadableFolders = scan.unreadableFolders;
    for (const wxString& folder : scan.folders)
        plan.protectedFiles.AddFolder(folder);
    plan.protectedFiles.AddFilesInFolders(scan.files, "a template");
    const wxString top = Trimmed(source.folder);
    const std::size_t below = top == "/" ? 1 : top.length() + 1;
    auto nameOf = [&](const wxString& path) {
        return source.keepFolders ? path.Mid(below) : path.AfterLast('/');
    };
    if (source.listFile.empty()) {
        names.reserve(scan.files.size());
        for (const wxString& path : scan.files)
            names.push_back(nameOf(path));
        all.swap(scan.files);
        return true;
    }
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
            names.push_back(nameOf(path));
        }
    }
    for (const wxString& path : order)
        if (!wanted[path.ToStdWstring()]) {
            all.push_back(path);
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
    wxArrayString all, names;
    if (!ListAndNames(source, all, names, plan, error))
        return false;
    plan.partSizes.assign(source.shard.count, 0);
    std::vector<std::size_t> parts(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        ++plan.partSizes[parts[i] = ShardOfName(names[i], source.shard.count)];
    const std::size_t own = source.shard.index - 1;
    plan.templates.reserve(plan.partSizes[own]);
    plan.resultNames.reserve(plan.partSizes[own]);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (parts[i] == own) {
            plan.templates.push_back(all[i]);
            plan.resultNames.push_back(names[i]);
        }
    return true;
}
