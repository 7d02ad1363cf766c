#pragma once
// stb_image_resize (Debian's libstb-dev) compiled into the file that includes
// this, its functions private to that file: nothing needs the shared library
// at run time.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#pragma GCC diagnostic pop
