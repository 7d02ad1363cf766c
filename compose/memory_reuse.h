#pragma once

// Has the allocator keep the large blocks that images free, for the next
// image to reuse, instead of handing them back to the system: the first touch
// of every page of a fresh block was a fifth to a half of a run. Costs up to a
// few hundred megabytes kept while the program runs. Call once at start-up,
// before any other thread.
void KeepFreedMemoryForReuse();
