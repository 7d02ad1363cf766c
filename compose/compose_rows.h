#pragma once
// Row kernels of the colour key, one per instruction set. ComposeRgb picks the
// widest the processor has; tests compare them with each other.

// `width` pixels of 3 bytes from `tmpl` and `background` into `out`, which
// overlaps neither.
using ComposeRowFunction = void (*)(const unsigned char* tmpl, const unsigned char* background,
                                    unsigned char* out, int width);

// Plain C++, vectorised by the compiler where it can.
void ComposeRowPortable(const unsigned char* tmpl, const unsigned char* background,
                        unsigned char* out, int width);

// 21 pixels per step with 512-bit vectors and mask registers; null where the
// processor or the compiler lacks them.
ComposeRowFunction ComposeRowWide();

// The fastest kernel this processor runs.
ComposeRowFunction ComposeRowBest();
