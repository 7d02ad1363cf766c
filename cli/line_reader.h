#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <vector>

// A file of lines to read, and how a message names it.
struct LineSource {
    wxString path;  // "-" for standard input
    wxString what;  // "the list", "the --retry-failed file"
    char separator = '\n';
    std::size_t longest = 0;  // the most bytes a line may hold
    // Ends the message on a longer line: the bound and why no line of the
    // right kind reaches it.
    wxString beyondLongest;
    // Only a regular file: a folder, a pipe or a device is refused before a
    // byte is read, and a pipe that nobody writes into does not hold the run.
    bool regularOnly = false;
};

struct Lines {
    std::vector<std::string> lines;  // each line's bytes as they are, empty ones too
    bool lastCut = false;            // the last line has no separator at its end
};

// Reads `source` in chunks, refusing a line longer than `longest` as it
// comes: an endless stream of bytes (/dev/zero) is never held in memory.
// False, with `error` for the user, when it cannot be opened or read, is not
// a regular file where one is wanted, or has too long a line.
bool ReadLines(const LineSource& source, Lines& read, wxString& error);
