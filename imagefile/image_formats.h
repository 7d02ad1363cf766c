#pragma once

// Registers the seven image formats the program reads and writes, in the order
// in which loading probes them: BMP, ICO, CUR, XPM, JPEG, PNG, GIF. No others.
void RegisterImageHandlers();
