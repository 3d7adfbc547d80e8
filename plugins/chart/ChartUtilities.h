// Small routines the chart uses everywhere: length-prefixed strings, numbers in the
// local decimal separator, bits, handle resizing, the keyboard, the clipboard and
// page sizes. Strings are a length byte (0 to 255) and the characters.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// Strings.
void ChartStrCopy(const uint8_t* source, uint8_t* destination, int32_t maximum);
void ChartStrAppend(uint8_t* destination, const uint8_t* source);
void ChartStrAppendChar(uint8_t* destination, uint8_t c);
int16_t ChartStrFind(const uint8_t* text, const uint8_t* pattern);  // 1-based, 0 none
void ChartStrDelete(int16_t position, int16_t count, uint8_t* text);
void ChartStrInsert(uint8_t* text, int16_t position, const uint8_t* string);
// Replaces the first `marker` ("^0" ...) by `replacement`; false when none.
bool ChartStrReplaceMarker(const uint8_t* marker, const uint8_t* replacement, uint8_t* text);
// The position of c within [from, to] (1-based), 0xFFFF when not there.
uint16_t ChartStrFindChar(uint8_t c, int16_t from, int16_t to, const uint8_t* text);
// The string into *cell (made on first use; an empty string disposes of it).
OSErr ChartStrToHandle(const uint8_t* string, Handle* cell);
void ChartStrFromHandle(Handle h, uint8_t* out);
uint8_t ChartFoldCase(uint8_t c);
// Character `index` (from 1) of the 'CHR#' list `id`; 0 outside it.
int16_t ChartListChar(int16_t id, int16_t index);

// Numbers.
void ChartIntToText(int32_t value, uint8_t* out);
void ChartRealToText(double value, int16_t decimals, uint8_t* out);
void ChartFixedToText(Fixed value, int16_t decimals, uint8_t* out);
void ChartTrimZeros(uint8_t* text);
bool ChartTextToReal(const uint8_t* text, double* value);
int32_t ChartFixedToInt(Fixed value);
int32_t ChartToStep(int32_t value, int32_t step);
// The decimal separator in use: the globals' when initialised, else ".".
uint8_t ChartDecimalChar();

// Bits.
inline bool ChartBitTest16(uint16_t v, int n) { return n >= 0 && n < 16 && (v >> n) & 1; }
inline uint16_t ChartBitSet16(uint16_t v, int n) { return n >= 0 && n < 16 ? uint16_t(v | (1u << n)) : v; }
inline uint16_t ChartBitClear16(uint16_t v, int n) { return n >= 0 && n < 16 ? uint16_t(v & ~(1u << n)) : v; }
inline bool ChartBitTest32(uint32_t v, int n) { return n >= 0 && n < 32 && (v >> n) & 1; }
inline uint32_t ChartBitSet32(uint32_t v, int n) { return n >= 0 && n < 32 ? v | (1u << n) : v; }
inline uint32_t ChartBitClear32(uint32_t v, int n) { return n >= 0 && n < 32 ? v & ~(1u << n) : v; }

// Memory (errors are the layer's memory error).
void ChartClearBytes(void* p, int32_t count);
bool ChartBytesEqual(const void* a, const void* b, int32_t count);
OSErr ChartResize(Handle h, int32_t size);  // added bytes cleared
OSErr ChartDeleteBytes(Handle h, int32_t offset, int32_t count);
OSErr ChartInsertBytes(Handle h, int32_t offset, int32_t count);
OSErr ChartAppendSix(Handle h, const uint8_t* six);
// A 32-bit count and `count` 16-bit words.
Handle ChartNewWordList(int32_t count);

// Keyboard: the layer's 16-byte key map.
bool ChartShiftDown(const uint8_t* keyMap);
bool ChartOptionDown(const uint8_t* keyMap);
bool ChartControlDown(const uint8_t* keyMap);
bool ChartCommandDown(const uint8_t* keyMap);
bool ChartAllModifiersDown(const uint8_t* keyMap);
bool ChartKeyDown(const uint8_t* keyMap, int16_t keyCode);
// The same, on the keyboard now.
bool ChartModifierNow(bool (*test)(const uint8_t*));

// Clipboard.
Handle ChartScrapGet(ResType type);
OSErr ChartScrapPut(ResType type, Handle data);

// Page sizes, in points, from a print record (null: 8 x 10.5 inches in 8.5 x 11).
struct ChartPageSize {
    TbRect page;
    TbRect paper;
    Fixed width;
    Fixed height;
};
ChartPageSize ChartGetPageSize(Handle printRecord);
