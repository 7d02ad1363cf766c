/*
 * Remembers files by device and inode, so another path or link to the same file matches; a path
 * that stat cannot resolve is ignored.
 */
#include "batch/written_files.h"

#include <sys/stat.h>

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

void WrittenFiles::Add(const wxString& path)
{
    FileId id;
    if (!Identify(path, id))
        return;
    // Taken after the stat, so threads never wait on another's disk access.
    std::lock_guard<std::mutex> lock(mutex);
    files.insert(id);
}

bool WrittenFiles::Contains(const wxString& path) const
{
    FileId id;
    if (!Identify(path, id))
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    return files.count(id) > 0;
}
