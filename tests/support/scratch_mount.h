#pragma once
// A small tmpfs mounted on a new folder, for a full or a read-only disk. Only
// root can mount: IsMounted() tells whether it worked. Unmounted at the end.
#include <wx/filename.h>

#include <sys/mount.h>
#include <unistd.h>

class ScratchMount {
public:
    ScratchMount(const wxString& folder, const char* options) : folder(folder)
    {
        mounted = geteuid() == 0 && wxFileName::Mkdir(folder) &&
                  mount("tmpfs", folder.fn_str(), "tmpfs", 0, options) == 0;
    }
    ~ScratchMount()
    {
        if (mounted)
            umount(folder.fn_str());
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // From now on nothing can be written there.
    bool MakeReadOnly()
    {
        return mount("tmpfs", folder.fn_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    bool IsMounted() const { return mounted; }

private:
    wxString folder;
    bool mounted = false;
};
