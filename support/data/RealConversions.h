// Reals between the in-memory double and the 10-byte big-endian 80-bit extended form
// in which they are stored and exchanged (value images, plug-in calls, saved queries):
// single values, handles of reals, rows of real arrays and query lines; rounding to
// integers and the language's few mathematical operations.
//
// Extended: 10 bytes, big-endian: the sign and the 15-bit exponent, then the 64-bit
// significand with its explicit integer bit (see host/Extended80.h, which converts).
// Widening is exact; narrowing rounds to nearest, ties to even.
//
// Handles of reals hold 8-byte doubles or 10-byte extendeds; the element count is the
// handle's size divided by the element size (a partial element is ignored). Rows of a
// two-dimensional real array are a handle of 12-byte array cells (the array-cell
// layout of support/services/RuntimeServices.h), each holding one row's handle.
#pragma once

#include "toolbox/Numbers.h"
#include "toolbox/Reals.h"
#include "toolbox/Types.h"

#include <cstdint>

// The target may be the same memory as the source: the double then lies in its first
// eight bytes.
void ExtendedToDouble(const void* extended, void* target);
void DoubleToExtended(double value, void* target);

// A new handle of the converted elements replaces *handle; the old handle is not
// released. A null handle is left alone (0). On failure the memory error is returned
// and *handle is unchanged.
OSErr ExtendedHandleToDoubles(Handle* handle);
OSErr DoublesToExtendedHandle(Handle* handle);
// Resizes the target to the source's element count, then converts every element.
OSErr ConvertExtendedsInto(Handle extendeds, Handle doubles);

// Rows of extendeds into rows of doubles; the source and its row handles are disposed
// (nothing happens when both are the same handle, or the source holds no whole cell).
// The target's surplus cells lose their row handles; new cells take the source's kind
// and current element.
OSErr ConvertExtendedRows(Handle source, Handle target);
// Rows of doubles into a new handle of rows of extendeds, only when the first cell is a
// real array; on failure everything made is disposed and *rows is unchanged.
OSErr ConvertDoubleRows(Handle* rows);

// The reals of the valid lines of query lines (support/services/EntryServices.h). A line is
// valid when its table (the default when 0) exists in the structure and its field is
// negative or exists in that table. The count is cut to the lines the handle holds.
enum : int16_t {
    kQueryRealsToExtended = 0,
    kQueryRealsToDouble = 1,
};
void ConvertQueryLineReals(Handle lines, int32_t count, int16_t defaultTable, int16_t direction);
inline void QueryLinesToDoubles(Handle lines, int32_t count, int16_t defaultTable)
{
    ConvertQueryLineReals(lines, count, defaultTable, kQueryRealsToDouble);
}
inline void QueryLinesToExtendeds(Handle lines, int32_t count, int16_t defaultTable)
{
    ConvertQueryLineReals(lines, count, defaultTable, kQueryRealsToExtended);
}
// Between the stored big-endian lines and memory: loading swaps the field and table
// numbers first, saving last, so the validity test reads host-order numbers.
void SwapQueryLines(Handle lines, int32_t count, int16_t defaultTable, bool loading);

// The layer's rounding conversion (toolbox/Reals.h) under the two names callers use.
inline int32_t RealToLong(const double* value)
{
    return RealToLong(*value);
}
inline int32_t RealToInteger(const double* value)
{
    return RealToLong(*value);
}

double UnsignedToReal(uint32_t value);

double RealLn(const double* value);
double RealExp(const double* value);
double RealCos(const double* value);
double RealSin(const double* value);
double RealTan(const double* value);
double RealArcTan(const double* value);
double RealPower(const double* base, const double* exponent);

// 0 rounds to nearest; the language's integer division sets 2 (downward) around its
// rounding. The codes are those of toolbox/Reals.h.
void SetRealRounding(int16_t direction);

// The layer's decimal text of the number (`out` 256 bytes).
void RealToDecimalText(const TbDecimalFormat& format, const double* value, StringPtr out);
