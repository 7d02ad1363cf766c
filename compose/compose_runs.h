#pragma once
// Kernels of the colour key, one per instruction set. ComposeRgb picks the
// widest the processor has; tests compare them with each other.

#include <cstddef>

// `pixels` pixels of 3 bytes from `tmpl` and `background` into `out`, which
// overlaps neither. Reads and writes nothing outside those bytes.
using ComposeRunFunction = void (*)(const unsigned char* tmpl, const unsigned char* background,
                                    unsigned char* out, std::size_t pixels);

// Plain C++, vectorised by the compiler where it can.
void ComposeRunPortable(const unsigned char* tmpl, const unsigned char* background,
                        unsigned char* out, std::size_t pixels);

// 512-bit vectors with mask registers; null where the processor or the
// compiler lacks them.
ComposeRunFunction ComposeRunWide();

// The fastest kernel this processor runs.
ComposeRunFunction ComposeRunBest();
