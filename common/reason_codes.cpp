#include "common/reason_codes.h"

#include <cstring>

namespace {
struct Code {
    const char* word;
    bool mayPass;
    bool stopsRun;
};

// The system's errors a run may meet that say more than "failed". Any other
// fails for good and goes on.
const Code kCodes[] = {
    {"ENOSPC", true, true},      // the file system is full
    {"EDQUOT", true, true},      // the user's quota is used up
    {"EROFS", false, true},      // the file system is mounted read-only
    {"EIO", true, false},        // the disk or the network failed this once
    {"EMFILE", true, false},     // too many files open in this process
    {"ENFILE", true, false},     // too many files open in the system
    {"ENOMEM", true, false},     // not enough memory here; another machine may have it
    {"EAGAIN", true, false},     // a resource is busy for now
    {"EINTR", true, false},      // a signal stopped the run before the unit was in place
    {"EBUSY", true, false},      // a file is in use elsewhere
    {"ESTALE", true, false},     // a network file system lost the file's handle
    {"ETIMEDOUT", true, false},  // a network file system did not answer
    {"ENOLCK", true, false},     // no lock to be had
    {"ENOBUFS", true, false},    // no buffer space to be had
    {"ECONNRESET", true, false}, // a network file system's connection dropped
};

const Code* Find(const std::string& word)
{
    for (const Code& code : kCodes)
        if (word == code.word)
            return &code;
    return nullptr;
}
}  // namespace

const char* ErrorCode(int error)
{
    const char* name = error != 0 ? strerrorname_np(error) : nullptr;
    return name ? name : "EIO";
}

bool MayPassOnRetry(const std::string& code)
{
    const Code* known = Find(code);
    return known && known->mayPass;
}

bool StopsTheRun(const std::string& code)
{
    const Code* known = Find(code);
    return known && known->stopsRun;
}
