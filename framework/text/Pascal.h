// Pascal strings (a length byte and up to 255 Mac Roman characters) and the byte and
// bit buffers that travel with them.
//
// Positions count from 1 (character 1 is the byte after the length byte). A `size`
// counts the length byte, so a 32-byte buffer holds at most 31 characters; operations
// without a size assume a 256-byte target. Results that do not fit are cut silently.
//
// Bit buffer: `size` bytes read as one big-endian bit set. Bit n lives in byte
// size - 1 - n / 8 under the mask 1 << (n % 8): bit 0 is the lowest bit of the last
// byte. The program's bit sets are 32 bytes (256 bits).
#pragma once

#include "toolbox/Types.h"

#include <cassert>
#include <cstdint>
#include <initializer_list>

// --- Copying and building ---------------------------------------------------------

// target = source cut to size - 1 characters; size 0 or less leaves the target alone.
// Note the order: source first. Source and target may be the same buffer.
void CopyPString(ConstStringPtr source, StringPtr target, int16_t size);
// target = count characters of source from position start (1..length + 1), cut at the
// end of the source and at size - 1 characters. A start outside that range gives the
// empty string.
void CopySubPString(StringPtr target, int16_t size, ConstStringPtr source, int16_t start, int16_t count);
// target = the count bytes at buffer + offset; count is cut to 0..255.
void CopyBytesToPString(StringPtr target, const void* buffer, int32_t offset, int16_t count);
// out = the first bytes of a handle's text, at most `maximum` (cut to 0..255); empty for
// a null or purged handle.
void CopyHandleToPString(Handle h, StringPtr out, int32_t maximum);
inline uint8_t PStringLength(ConstStringPtr s) { return s[0]; }

// target = first + second, cut after 255 characters. When the target is the second
// source, the first string is the one that is cut.
void AppendPString(StringPtr target, ConstStringPtr first, ConstStringPtr second);
void Concat3PStrings(StringPtr target, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c);
void Concat4PStrings(StringPtr target, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c, ConstStringPtr d);
void Concat5PStrings(StringPtr target, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c, ConstStringPtr d,
                     ConstStringPtr e);
void Concat8PStrings(StringPtr target, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c, ConstStringPtr d,
                     ConstStringPtr e, ConstStringPtr f, ConstStringPtr g, ConstStringPtr h);

// One item of ConcatPStrings: a single character (a code 0..255) or a Pascal string.
// The kind is fixed by the type at the call, never guessed from the value.
class PItem {
public:
    PItem(ConstStringPtr string) : m_string(string) { assert(string != nullptr); }
    PItem(int code) : m_code(uint8_t(code)) { assert(code >= 0 && code <= 255); }
    // A char literal above 0x7F is negative here; its byte is the character.
    PItem(char c) : m_code(uint8_t(c)) {}

    bool isCharacter() const { return m_string == nullptr; }
    uint8_t code() const { return m_code; }
    ConstStringPtr string() const { return m_string; }

private:
    ConstStringPtr m_string = nullptr;
    uint8_t m_code = 0;
};

// target = all items joined, cut at size - 1 characters (size is cut to 256; size 0 or
// less leaves the target alone). The target may itself be one of the items.
//   ConcatPStrings(name, sizeof name, {prefix, '$', suffix});
void ConcatPStrings(StringPtr target, int16_t size, std::initializer_list<PItem> items);

// source inserted into target before the character at position (1..length + 1; length
// + 1 appends; a position outside is moved to the nearest end). When the sum would
// pass 255 characters, source is cut: the target keeps all of its own.
void InsertPString(ConstStringPtr source, StringPtr target, int16_t position);
// count characters removed from position on (cut at the end of the string); a position
// outside 1..length or a count of 0 or less changes nothing.
void DeleteFromPString(StringPtr s, int16_t position, int16_t count);

// The marker byte that starts an interprocess name.
constexpr uint8_t kInterprocessMarker = 0xD7;
// The localized name prefix that replaces the marker, loaded at start-up from the
// indexed string lists (list 104, item 39). Empty until it is set.
void SetNamePrefix(ConstStringPtr prefix);
ConstStringPtr NamePrefix();
// When s (a 256-byte buffer) has at least 2 characters and starts with the marker,
// the marker is replaced by the name prefix (cut after 255 characters).
void ExpandMarkerPrefix(StringPtr s);

// --- Comparing and searching ------------------------------------------------------

// Unsigned bytes, no case folding: -1 or +1 at the first difference, else length a -
// length b.
int16_t ComparePStrings(ConstStringPtr a, ConstStringPtr b);
// 1-based position of the first occurrence of pattern in text, 0 when absent; the
// empty pattern is found at 1.
int16_t FindPString(ConstStringPtr pattern, ConstStringPtr text);

// --- Byte buffers (a count of 0 does nothing) -------------------------------------

void ZeroBytes(void* buffer, uint32_t count);
void FillOnes(void* buffer, uint32_t count);
void InvertBytes(void* buffer, uint32_t count);
void AndBytes(void* target, const void* source, uint32_t count);
void OrBytes(void* target, const void* source, uint32_t count);
bool EqualBytes(const void* a, const void* b, uint32_t count);

// --- Bits -------------------------------------------------------------------------

// The byte that holds the bit and its mask. The caller keeps bit within 0..size*8-1.
void LocateBit(void* buffer, int32_t bit, int32_t size, uint8_t** byte, uint8_t* mask);
// Bit numbers outside 0..size*8-1 do nothing (GetBit answers false).
void SetBit(void* buffer, int32_t bit, int32_t size);
bool GetBit(const void* buffer, int32_t bit, int32_t size);
void ClearBit(void* buffer, int32_t bit, int32_t size);
// Sets bits first..last: a negative first becomes 0, a last past the buffer becomes
// its last bit; a negative last, a first past the buffer or first > last do nothing.
void SetBitRange(void* buffer, int32_t first, int32_t last, int32_t size);

// Bit (bit mod 32) of a 32-bit value.
int16_t TestLongBit(uint32_t value, int32_t bit);
void ClearLongBit(uint32_t* value, int32_t bit);

// Absolute values; the one number without a positive counterpart gives the largest
// positive one.
int16_t AbsShort(int16_t n);
int32_t AbsLong(int32_t n);
