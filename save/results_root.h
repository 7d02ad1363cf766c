#pragma once

#include <wx/string.h>

#include <memory>

// A results folder opened once, which every result, temporary and folder
// below it is made through: relative to its descriptor, without following a
// symbolic link and without leaving it, so nothing a run writes can land
// outside it, whatever links lie inside. The folder itself is opened as named
// (links in that path are the user's choice). Shared by the saves that write
// into it; closed when the last goes.
class ResultsRoot : public std::enable_shared_from_this<ResultsRoot> {
public:
    // Opens `folder`; null, with `reason` for the user and errno set, when it
    // cannot be.
    static std::shared_ptr<const ResultsRoot> Open(const wxString& folder, wxString& reason);
    ~ResultsRoot();
    ResultsRoot(const ResultsRoot&) = delete;
    ResultsRoot& operator=(const ResultsRoot&) = delete;

    // The folder `below` this one ('/' between its parts; empty for this one
    // itself), opened beneath it without following a link; with `make`, the
    // parts that do not exist are made. Null, with `reason` and errno set
    // (ELOOP for a link), when a part is a link, no folder, or cannot be made
    // or opened.
    std::shared_ptr<const ResultsRoot> Below(const wxString& below, bool make,
                                             wxString& reason) const;

    int Descriptor() const { return fd; }
    // The folder's path, for messages and for the paths shown to the user.
    const wxString& Path() const { return path; }
    // The path of `name` in this folder.
    wxString PathOf(const wxString& name) const;

private:
    ResultsRoot(int fd, const wxString& path) : fd(fd), path(path) {}
    // Opens `below` part by part; -1, with `reason`, at the first that fails.
    int Walk(const wxString& below, bool make, wxString& reason) const;

    const int fd;
    const wxString path;
};
