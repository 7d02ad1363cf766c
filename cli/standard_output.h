#pragma once

// Standard output checked as the program ends, as coreutils checks it: a
// line that was lost (a full disk, /dev/full) is a failure, not a success.

// Writes `text` to standard output, and flushes it, noting the first error
// for CloseStandardOutput.
void PutStandardOutput(const char* text);
void FlushStandardOutput();

// Flushes and closes standard output. False, having said why on standard
// error, when something written there was lost. A reader that went away (a
// closed pipe) is none: it chose to stop reading.
bool CloseStandardOutput();
