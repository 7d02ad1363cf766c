#pragma once

// Has the allocator keep the large blocks that images free, for the next
// image to reuse, instead of handing them back to the system and taking fresh
// pages, each faulted in on first touch, for every image. The process then
// holds about the memory of its busiest moment until it ends. Call once at
// start-up.
void KeepFreedMemoryForReuse();
