#pragma once

#include <string>

// Why a unit of work was not made, in a word that programs can test, beside
// the words for the user: the system's error name where the system refused
// ("ENOSPC", "EIO", "EMFILE", "ENOMEM"...), or one of the words below. One
// table says what each means, whether it may pass when the unit is run again,
// and whether it stops the run.
inline constexpr const char* kDamagedCode = "damaged";          // the file's bytes are at fault
inline constexpr const char* kUnsupportedCode = "unsupported";  // no format, or not a file to read
inline constexpr const char* kProtectedCode = "protected";      // would write over what the run reads
// Not failures: a unit not made for a reason of its own.
inline constexpr const char* kExistsCode = "exists";      // its result was there (resumed)
inline constexpr const char* kDbCode = "db";              // a thumbnail cache
inline constexpr const char* kReplacedCode = "replaced";  // a later template has its result name
inline constexpr const char* kNoMemoryCode = "ENOMEM";

// The name of the system's error `error`, "EIO" when it has none.
const char* ErrorCode(int error);

// Whether a failure with `code` may pass when the same unit is run again: a
// full disk or quota, an I/O error, too many open files, memory. A damaged or
// unsupported template, a missing file or a refused permission fail again the
// same way.
bool MayPassOnRetry(const std::string& code);

// Whether a failure with `code` stops the run: the file system that refused
// one file refuses the next (full, over quota, read-only), so templates not
// yet begun would only be decoded and encoded to fail the same way.
bool StopsTheRun(const std::string& code);
