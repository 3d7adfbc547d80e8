// Thin wrappers over the toolbox layer's memory and resource calls that leave the
// layer's result code in LastError (framework/memory/LastError.h), and the design storage's
// resource calls with its error word.
//
// The wrappers never raise and never show a message. The silent forms switch
// MemoryAlertAllowed off around their one layer call, so that the user sees no memory
// alert for it, and switch it on again afterwards (they do not restore an earlier
// false).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// --- Memory -------------------------------------------------------------------------

// A negative size allocates nothing (null); LastError = TbMemErrorGet either way.
Handle NewHandleChecked(int32_t size);
Handle NewHandleSilent(int32_t size);
// Resize; LastError = TbMemErrorGet, returned.
OSErr SetHandleSizeChecked(Handle h, int32_t size);
OSErr SetHandleSizeSilent(Handle h, int32_t size);
// Resize to `size`; the bytes a grown block gains are set to `fill`. To the same size
// only LastError = 0. Returns LastError.
OSErr SetHandleSizeFilled(Handle h, int32_t size, uint8_t fill);
OSErr DisposeHandleChecked(Handle h);
// Takes the handle out of the variable (left null) and disposes it.
OSErr DisposeHandleVariable(Handle* variable);

// Plain forwards; LastError is not touched.
void LockHandle(Handle h);
void UnlockHandle(Handle h);
void MakeHandlePurgeable(Handle h);
void MakeHandleUnpurgeable(Handle h);

// A new handle with a copy of h's bytes in *copy (null when none could be made);
// LastError = TbMemErrorGet, returned.
OSErr CloneHandle(Handle h, Handle* copy);
// As CloneHandle with a silent allocation; on failure *copy is null, LastError keeps
// the code and 0 is returned (callers test *copy).
OSErr CloneHandleSilent(Handle h, Handle* copy);
// As CloneHandleSilent; true when a handle was made (a zero-size copy counts).
bool CloneHandleSilentOk(Handle h, Handle* copy);

// Copies into the record cache's heap (a block of the given kind). LastError is not
// set here; *copy is null when no block could be had.
void CloneHandleIntoCache(Handle h, Handle* copy, int16_t blockKind);
void CloneCacheHandle(Handle cacheBlock, Handle* copy, int16_t blockKind);
// A cache block copied into a silent system handle; on failure *copy is null,
// LastError keeps the code and 0 is returned.
OSErr CloneCacheHandleSilent(Handle cacheBlock, Handle* copy);

// Disposes a handle list: a handle whose block holds Handle entries, of which the
// first |*count| are live (the count may be stored negative). The debugger is told
// first; every entry and then the list are disposed, and *list and *count become 0.
// A count beyond the block's size stops at its last entry.
void DisposeHandleList(Handle* list, int16_t* count);

// --- Resources ----------------------------------------------------------------------

// The resource through the search chain; LastError = the resource error.
Handle GetResourceChecked(ResType type, int16_t id);
// Marks a design resource changed; when that worked and updateFile is set, writes the
// open structure's resource file. LastError = the storage's error word, returned.
OSErr ChangedPseudoResourceChecked(Handle resource, bool updateFile);
// An unused id of the type in the current design resource file.
int16_t UniquePseudoResourceId(ResType type);
