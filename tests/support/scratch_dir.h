#pragma once
// A fresh folder below the system's temporary folder, removed with all its
// contents at the end of the test.
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <string>
#include <sys/mount.h>
#include <unistd.h>

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (wxFileName::GetTempDir() + "/quillaro-test-XXXXXX").ToStdString();
        if (mkdtemp(pattern.data()))
            path = wxString::FromUTF8(pattern);
    }
    ~ScratchDir()
    {
        if (!path.empty())
            wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const wxString& Path() const { return path; }
    wxString operator/(const wxString& name) const { return path + "/" + name; }

private:
    wxString path;
};

// A tmpfs of `options` mounted on a fresh folder, for a full or read-only
// disk. Only root can mount: IsMounted() tells whether it worked.
class ScratchMount {
public:
    explicit ScratchMount(const char* options)
    {
        if (geteuid() == 0 && !folder.Path().empty() &&
            mount("tmpfs", folder.Path().fn_str(), "tmpfs", 0, options) == 0)
            mounted = true;
    }
    ~ScratchMount()
    {
        if (mounted)
            umount(folder.Path().fn_str());
    }
    // Makes the mounted file system read-only from now on.
    bool MakeReadOnly()
    {
        return mount("tmpfs", folder.Path().fn_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    bool IsMounted() const { return mounted; }
    const wxString& Path() const { return folder.Path(); }
    wxString operator/(const wxString& name) const { return folder / name; }

private:
    ScratchDir folder;
    bool mounted = false;
};

// The names in `folder`, hidden ones included, sorted.
inline wxArrayString FolderContents(const wxString& folder)
{
    wxArrayString names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = dir.GetNext(&name))
        names.push_back(name);
    names.Sort();
    return names;
}

inline std::string ReadBytes(const wxString& path)
{
    wxFFile file(path, "rb");
    std::string bytes;
    if (!file.IsOpened())
        return bytes;
    bytes.resize(static_cast<size_t>(file.Length()));
    if (!bytes.empty())
        file.Read(bytes.data(), bytes.size());
    return bytes;
}

inline void WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
}
