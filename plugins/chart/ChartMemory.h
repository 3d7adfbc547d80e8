// The chart's memory: every block it owns is a handle of the toolbox layer, reached
// only through these checked routines. They never read through a value that is not a
// live handle, so a stale or garbage value does nothing instead of faulting.
//
// A handle list is a handle holding a 16-bit count n and then n 32-bit handles
// (2 + 4n bytes); null entries are allowed and skipped when the list is disposed.
#pragma once

#include "toolbox/Memory.h"
#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int32_t kChartMaxObjectList = 32700;
inline constexpr int16_t kChartErrListFull = 26;
inline constexpr int16_t kChartErrNotHandle = -109;

// A handle kept in a 32-bit field, and back.
inline Handle ChartHandleOf(int32_t value) { return TbHandleFrom32(uint32_t(value)); }
inline int32_t ChartHandleValue(Handle h) { return h == nullptr ? 0 : int32_t(TbHandleTo32(h)); }

// Not 0, even, a live master pointer of the layer, and that master pointer even (an
// emptied block, master pointer 0, passes).
bool ChartIsValidHandle(const void* value);
// Zero-filled and locked; null when the layer cannot make it (TbMemErrorGet tells).
Handle ChartNewHandle(int32_t size);
// Unlocks, then releases a resource's handle as a resource, any other by disposal.
void ChartDisposeHandle(Handle h);
void ChartDisposeAndClear(Handle* variable);
void ChartHLock(Handle h);
void ChartHUnlock(Handle h);
bool ChartIsHandleLocked(Handle h);
bool ChartIsResourceHandle(Handle h);
// Unlocks, resizes and locks again; TbMemErrorGet gives the outcome.
void ChartSetHandleSize(Handle h, int32_t size);
// Replaces *variable by a copy; -109 and nothing changed when it is no handle.
OSErr ChartDuplicateHandle(Handle* variable);
void ChartBlockMove(const void* source, void* destination, int32_t count);
// Appends `count` characters to a length-prefixed string (at most 255 in all).
void ChartAppendPString(const void* text, int32_t count, uint8_t* string);

int32_t ChartAbsLong(int32_t v);
double ChartAbsReal(double v);
// The default text style from 'Stlx' 430 (font named at 176, size at 242, style at
// 243), else font 22, size 12, plain.
void ChartDefaultTextStyle(int16_t* font, int16_t* size, int16_t* style);

// Handle lists.
int16_t ChartHandleListCount(Handle list);
Handle ChartHandleListEntry(Handle list, int16_t index);  // 1-based; null outside
void ChartSetHandleListEntry(Handle list, int16_t index, Handle entry);
OSErr ChartNewHandleList(int32_t count, Handle* list);
OSErr ChartResizeHandleList(Handle list, int32_t count);
// As ChartResizeHandleList; 26 and nothing changed above 32,700 entries.
OSErr ChartResizeObjectList(Handle list, int32_t count);
void ChartCompactHandleList(Handle list);
OSErr ChartAppendToHandleList(Handle entry, Handle list);
OSErr ChartAppendHandleList(Handle list, Handle target);
void ChartDisposeHandleList(Handle* list);
// Entries first to last (1-based), each a copy whose first 16-bit field is reduced by
// `shift`; on any failure nothing is kept and *out is null.
OSErr ChartCopyHandleListRange(Handle source, int16_t first, int16_t last, int16_t shift, Handle* out);
