#pragma once

// What quillaro-batch --help says: one short line for each option, a few
// examples and the exit status. The man page (desktop/quillaro-batch.h2m)
// holds the detail, so a line here only names what an option is for.

// The line --help gives the option whose long name is `name`; "" for none.
const char* OptionHelp(const char* name);

// The text before the options, and the text after them.
extern const char* const kHelpLogo;
extern const char* const kHelpEnd;
