// Routines between the system and the toolbox layer that other parts lean on: the
// byte order of a resource by its type, recording pictures past 32 KB, the stack
// bounds of the running fiber, opening a resource file by name, and two drawing hooks.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TbPort;
struct TbDrawingRoutines;

// A conversion of one resource's data: `forward` non-zero converts from the file's
// order into the machine's, zero the other way.
struct ResourceSwapRequest {
    uint8_t forward = 1;
    ResType type = 0;
    void* data = nullptr;
    int32_t length = 0;
};
// Converts by the program's rules for the type (SwapProgramResource; 'CUST' always
// forward: its layout reads the same both ways), 'SYNT' by its own layout: a 32-bit
// count n, n 32-bit offsets, then n graphs, each a 16-bit node count m, a 16-bit
// word and m nodes of 12 bytes whose 16-bit words at 2, 8 and 10 are swapped (counts
// read after their swap going forward, before it going back). 0 when converted; -193 when the data end inside the
// layout (what lay inside is converted); 1 for a type without a rule, whose data are
// left as they are.
int32_t SwapResourceByType(const ResourceSwapRequest& request);

// While a picture is recorded on the current port, BeginLargePictureCapture puts a
// copy of the port's routines (the standard ones when it has none) over them with
// PutPictureData as the put-picture routine, so that the recording is kept in a
// handle that grows past 32 KB. Null when the record cannot be had (the port is left
// alone). The length and capacity of the picture being captured are kept between
// the two calls; a capture inside another saves and restores them.
struct LargePictureSave;
LargePictureSave* BeginLargePictureCapture();
// Appends bytes to the recording's picture, growing it by what is needed and 4,096;
// the size word and, past 0x7FFF, the 32-bit length at offset 16 follow (big-endian).
// A growth that fails writes nothing and marks the capture failed.
void PutPictureData(const void* data, int16_t count);
// Gives the port back its own routines (unless the recording's end took the copy
// away already), sets `picture` (the recording's picture when null) to the length
// written, restores the saved length and capacity and frees the record, clearing
// *save. -108 when a growth failed: the picture is cut and the caller discards it.
// Nothing without a record.
OSErr EndLargePictureCapture(LargePictureSave** save, Handle picture);

// The running fiber's stack: its top and the lowest address its code may reach (the
// 8 KB margin above the lowest usable one). Before any fiber the calling thread is
// made the main fiber.
struct StackBounds {
    uintptr_t base = 0;
    uintptr_t limit = 0;
};
StackBounds GetStackBounds();
// Narrows only what the fiber reports (never the real stack), clamped to the real
// one; `limit` keeps its margin.
void SetStackBounds(const StackBounds& bounds);

// Opens "<name>.RSR" (a length-prefixed name of at most 63 characters) as a
// resource file of the layer; its reference, or -1.
int16_t OpenResourceFileByName(ConstStringPtr name);

// Layer option 53 to 1, set as one of the program's windows is made.
void SetLayerOption53();
// The file iterator's hooks that do nothing.
void IgnoreIteratedFile(void* item);
void IgnoreIteratedFolder(void* item);

// The query editor's drawing nesting.
void RaiseDrawNesting();
void LowerDrawNesting();
int32_t DrawNesting();
