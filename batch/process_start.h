#pragma once

// Sets up the process, once, first of all, before anything opens a file or
// starts a thread; both programs call it. Opens /dev/null on each of the
// standard descriptors 0, 1 and 2 found closed (0 for reading, 1 and 2 for
// writing), so that no file the process opens later takes one of those
// numbers and receives its messages; raises the soft limit on open files to
// the hard one; has ending signals remove the temporaries being written, in
// a table with a slot for every file the process may open, so that it cannot
// overflow; and has the allocator keep the large blocks that images free for
// the next image instead of handing them back and faulting fresh pages in for
// every image. False when /dev/null cannot be opened: then a file may take a
// standard descriptor's number, and the process should not go on.
bool StartProcess();
