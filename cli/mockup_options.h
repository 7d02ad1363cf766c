#pragma once

class wxCmdLineParser;
struct BatchOptions;

// Reads every --background in order, --place, --edges, --jpeg-quality and
// --shard from a parsed command line into `options`, saying on standard error
// what is wrong. False when something is.
bool ReadMockupOptions(const wxCmdLineParser& parser, BatchOptions& options);

// Examples of every option, for the end of --help.
extern const char* const kOptionExamples;
