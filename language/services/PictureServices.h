// What the picture commands ask of the layers above the language: the WBMP coder the
// web server keeps (one bit a pixel, the picture drawn at its frame's size). Filled by
// the web server's start; until then a WBMP is not made.
#pragma once

#include "toolbox/Types.h"

struct PictureCommandServices {
    // The WBMP bytes of a picture whose header is big-endian (a new handle, the
    // caller's), null when it cannot be made.
    Handle (*EncodeWbmp)(Handle picture) = nullptr;
};

inline PictureCommandServices gPictureCommandServices;
