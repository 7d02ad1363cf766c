#pragma once

#include <wx/string.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

// A results folder opened once, which every result, temporary and folder
// below it is made through: relative to its descriptor, without following a
// symbolic link and without leaving it, so nothing a run writes can land
// outside it, whatever links lie inside. The folder itself is opened as named
// (links in that path are the user's choice). Shared by the saves that write
// into it; closed when the last goes.
class ResultsRoot : public std::enable_shared_from_this<ResultsRoot> {
public:
    // Opens `folder`, which messages call `role` ("the output folder", "the
    // matte folder"); null, with `reason` for the user and errno set, when it
    // cannot be. It must be readable: a folder's new entries are made durable
    // by a sync of the folder, which needs it open for reading.
    static std::shared_ptr<const ResultsRoot> Open(const wxString& folder, wxString& reason,
                                                   const wxString& role = "the output folder");
    ~ResultsRoot();
    ResultsRoot(const ResultsRoot&) = delete;
    ResultsRoot& operator=(const ResultsRoot&) = delete;

    // The folder `below` this one ('/' between its parts; empty for this one
    // itself), opened beneath it without following a link; with `make`, the
    // parts that do not exist are made. Null, with `reason` and errno set
    // (ELOOP for a link), when a part is a link, no folder, or cannot be made
    // or opened. A folder that is open already, held by anyone, is shared,
    // not opened again: one descriptor a folder however many saves wait in it.
    std::shared_ptr<const ResultsRoot> Below(const wxString& below, bool make,
                                             wxString& reason) const;

    int Descriptor() const { return fd; }
    // The folder's path, for messages and for the paths shown to the user.
    const wxString& Path() const { return path; }
    // What messages call the folder it was opened below, or itself.
    const wxString& Role() const { return role; }
    // The path of `name` in this folder.
    wxString PathOf(const wxString& name) const;

private:
    ResultsRoot(int fd, const wxString& path, const wxString& role)
        : fd(fd), path(path), role(role)
    {
    }
    // Opens `below` part by part; -1, with `reason`, at the first that fails.
    int Walk(const wxString& below, bool make, wxString& reason) const;
    // Lets go of the folders below that nobody holds any more.
    void ForgetClosed() const;

    // So few open folders are not swept: a sweep would cost more than the
    // few it could let go.
    static constexpr std::size_t kFewestSwept = 16;

    const int fd;
    const wxString path;
    const wxString role;
    // The folders below that are open now, by their path below this one.
    mutable std::mutex openBelowMutex;
    mutable std::map<wxString, std::weak_ptr<const ResultsRoot>> openBelow;
    mutable std::size_t sweepAt = kFewestSwept;  // the map's size at which those gone are let go
};
