#pragma once

#include <cstring>

// Why a file cannot be used or written, in a word that programs can test,
// beside the words for the user (imagefile/reasons.h):
// the system's error name where the system refused ("ENOSPC", "EIO",
// "EMFILE", "ENOMEM"...), or one of these.
inline constexpr const char* kDamagedCode = "damaged";          // the file's bytes are at fault
inline constexpr const char* kUnsupportedCode = "unsupported";  // no format, or not a file to read

// The name of the system's error `error`, "EIO" when it has none.
inline const char* ErrorCode(int error)
{
    const char* name = error != 0 ? strerrorname_np(error) : nullptr;
    return name ? name : "EIO";
}
