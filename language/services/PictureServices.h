// What the picture commands ask of the layers above the language: the WBMP coder the
// web server keeps (one bit a pixel, the picture drawn at its frame's size; filled by
// the web server's start; until then a WBMP is not made), and the notices to the open
// picture library editor.
#pragma once

#include "toolbox/Types.h"

struct PictureCommandServices {
    // The WBMP bytes of a picture whose header is big-endian (a new handle, the
    // caller's), null when it cannot be made.
    Handle (*EncodeWbmp)(Handle picture) = nullptr;
    // Told after a command stored a picture into the structure's picture library (its
    // number; -1 first when the library lists it anew) or removed one from it, so that
    // an open library editor reads the library again. Filled by the picture library's
    // editors; until then nobody is told.
    void (*PictureLibraryChanged)(int16_t id) = nullptr;
    void (*PictureLibraryDeleted)(int16_t id) = nullptr;
};

inline PictureCommandServices gPictureCommandServices;
