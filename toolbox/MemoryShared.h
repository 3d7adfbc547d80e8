// What the memory layer's two files share: the last memory error, and the rest of the
// fixed-block calls, whose common paths run in line in Arena.cpp beside the slabs.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

extern OSErr gTbMemError;

// Every fixed-block allocation the arena's in-line path does not make: a size above
// the small classes or below zero, a class with no slab with room, a shortage.
Ptr TbPtrNewRest(int32_t size, bool zeroed);
// Every disposal of what is not a live small block (null, a large block, a bad address).
void TbPtrDisposeRest(Ptr p);
