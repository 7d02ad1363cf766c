#include "compose/protected_files.h"

#include <sys/stat.h>

#include <algorithm>

namespace {
bool Identify(const wxString& path, std::pair<unsigned long long, unsigned long long>& id)
{
    struct stat st;
    if (stat(path.fn_str(), &st) != 0)
        return false;
    id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}
}  // namespace

ProtectedFiles::ProtectedFiles(const wxArrayString& paths)
{
    for (const wxString& path : paths) {
        std::pair<unsigned long long, unsigned long long> id;
        if (Identify(path, id))
            files.push_back(id);
    }
    std::sort(files.begin(), files.end());
}

bool ProtectedFiles::Contains(const wxString& path) const
{
    std::pair<unsigned long long, unsigned long long> id;
    return Identify(path, id) && std::binary_search(files.begin(), files.end(), id);
}
