// Array values as the internal dialogs fill them (list boxes, pop-up menus, check-box
// groups), and the byte, word and bit-string helpers their callers share.
//
// Elements are numbered 1..count; element 0 exists too. Setters ignore an index
// outside 0..count and getters answer 0 or empty there. Appends check the memory
// manager after growing and leave the value as it was when it failed.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>

// --- Making arrays (the value is overwritten without freeing) ---------------------
// An empty array of one of the types 14..22 (string arrays take the element size,
// length byte included). Nothing for other types.
void InitArrayOfType(LanguageValue& value, uint8_t arrayType, int32_t stringElementSize = 0);
void InitStringArray(LanguageValue& value, int32_t elementSize);
inline void InitRealArray(LanguageValue& v) { InitArrayOfType(v, kLvRealArray); }
inline void InitIntegerArray(LanguageValue& v) { InitArrayOfType(v, kLvIntegerArray); }
inline void InitLongArray(LanguageValue& v) { InitArrayOfType(v, kLvLongArray); }
inline void InitDateArray(LanguageValue& v) { InitArrayOfType(v, kLvDateArray); }
inline void InitTextArray(LanguageValue& v) { InitArrayOfType(v, kLvTextArray); }
inline void InitPictureArray(LanguageValue& v) { InitArrayOfType(v, kLvPictureArray); }
inline void InitPointerArray(LanguageValue& v) { InitArrayOfType(v, kLvPointerArray); }
inline void InitBooleanArray(LanguageValue& v) { InitArrayOfType(v, kLvBooleanArray); }
// A text or string array is emptied keeping its type; anything else is cleared and
// becomes an empty text array (numbers: an empty long array; real and integer
// arrays are emptied keeping their type).
void EmptyTextArray(LanguageValue& value);
void EmptyNumberArray(LanguageValue& value);

// --- Appending --------------------------------------------------------------------
bool AppendTextToArray(LanguageValue& value, ConstStringPtr text);
bool AppendTextHandleToArray(LanguageValue& value, Handle text);
// A duplicate of the picture (null when none or the copy failed).
bool AppendPictureToArray(LanguageValue& value, Handle picture);
bool AppendDateToArray(LanguageValue& value, const uint8_t date[6]);
bool AppendRealToArray(LanguageValue& value, double x);
bool AppendIntegerToArray(LanguageValue& value, int16_t x);
bool AppendNumberToArray(LanguageValue& value, int32_t x);
bool AppendBooleanToArray(LanguageValue& value, bool x);
// A pointer array takes the 40 bytes of the pointer record and the pointer's 16-bit
// type after them (its 42-byte element).
bool AppendPointerToArray(LanguageValue& value, const uint8_t record[40], int16_t pointerType);
// By the type of the value appended; false for a type no array here takes.
bool AppendValueToArray(LanguageValue& array, const LanguageValue& value);

// --- Elements by number -----------------------------------------------------------
void SetTextArrayElement(LanguageValue& value, int32_t n, ConstStringPtr text);
void SetTextArrayElementHandle(LanguageValue& value, int32_t n, Handle text);
// The old picture is disposed; a duplicate of the new one (or null) stored.
void SetPictureArrayElement(LanguageValue& value, int32_t n, Handle picture);
// The handle is resized to the element's characters (length 0 outside the array).
void GetTextArrayElementHandle(const LanguageValue& value, int32_t n, Handle text);
Handle GetPictureArrayElement(const LanguageValue& value, int32_t n);
int16_t GetIntegerArrayElement(const LanguageValue& value, int32_t n);
// The caller keeps n in range.
void GetDateArrayElement(const LanguageValue& value, int32_t n, uint8_t date[6]);
// Not 0 when the array holds no numbers.
int32_t SetNumberArrayElement(LanguageValue& value, int32_t n, int32_t x);
int32_t SetNumberArrayElementReal(LanguageValue& value, int32_t n, double x);
// A 16-bit value, stored with the same conversion.
int32_t SetNumberArrayElementShort(LanguageValue& value, int32_t n, int16_t x);
void SetBooleanArrayElement(LanguageValue& value, int32_t n, bool x);
void SetDateArrayElement(LanguageValue& value, int32_t n, const uint8_t date[6]);
// At most `size` characters into a Pascal buffer (emptied first).
void GetArrayElementText(const LanguageValue& value, int32_t n, StringPtr out, int16_t size);
// A string array's element (type 21 only; empty otherwise), cut to `size` characters.
void GetStringArrayElement(const LanguageValue& value, int32_t n, StringPtr out, int16_t size);
int32_t GetArrayNumber(const LanguageValue& value, int32_t n);
double GetArrayReal(const LanguageValue& value, int32_t n);
bool GetBooleanArrayElement(const LanguageValue& value, int32_t n);

// --- Finding and deleting -----------------------------------------------------------
// First element from max(start, 1) equal to x; -1 when none. Real, integer and long
// arrays are all searched, x converted to their element type.
int32_t FindRealInArray(const LanguageValue& value, double x, int32_t start);
int32_t FindLongInArray(const LanguageValue& value, int32_t x, int32_t start);
int32_t FindIntegerInArray(const LanguageValue& value, int16_t x, int32_t start);
// Case-folded international comparison; text and string arrays.
int32_t FindTextInArray(const LanguageValue& value, ConstStringPtr text, int32_t start);
void DeleteArrayElements(LanguageValue& value, int32_t from, int32_t count);

// --- Byte, word and bit-string helpers (none allocates) ---------------------------
// Pascal and C strings; names stay under 256 characters (longer C strings are cut).
void CStringToPascal(const char* text, StringPtr out);
const uint8_t* LengthPrefixedToCString(ConstStringPtr text, char* out);
void ClearWords(uint16_t* words, int32_t n);
void FillWordsWithOnes(uint16_t* words, int32_t n);
void InvertWords(uint16_t* words, int32_t n);
void AndWords(uint16_t* destination, const uint16_t* source, int32_t n);
void OrWords(uint16_t* destination, const uint16_t* source, int32_t n);
void AndNotWords(uint16_t* destination, const uint16_t* source, int32_t n);
bool WordsIntersect(const uint16_t* a, const uint16_t* b, int32_t n);
bool IsZeroBytes(const void* p, int32_t n);
bool EqualBytes(const void* a, const void* b, int32_t n);
bool ContainsByte(const void* data, int32_t n, uint8_t c);
int32_t FindByteFrom(uint8_t c, const void* data, int32_t from, int32_t to);
void ZeroByteOccurrences(void* buffer, int32_t n, uint8_t c);
void ZeroMatchingShorts(int16_t* values, int32_t n, int16_t v);
// Two characters 0x40 + nibble per byte, high nibble first; and back.
void BytesToLetterHex(const void* data, int32_t n, char* out);
void LetterHexToBytes(const char* text, int32_t n, void* out);
void XorWords(void* words, int32_t byteCount, uint16_t v);
uint16_t XorOfWords(const void* words, int32_t byteCount);
int32_t CountSetBits(const void* bits, int32_t n);
int32_t FindNextSetBit(const void* bits, int32_t from, int32_t limit);
// Position of the n-th set bit (1-based n); -1 when there are fewer.
int32_t NthSetBit(const void* bits, int32_t n, int32_t limit);
int32_t ListSetBits(const void* bits, int32_t* out, int32_t n);
bool IsGreater(uint32_t a, uint32_t b);

// The characters of a Pascal string without the length byte.
void CopyStringChars(ConstStringPtr text, void* out);
// Length byte n (n at most 255), then n bytes; the address after the copy.
uint8_t* CopyToPascalString(const void* source, StringPtr out, int32_t n);
void CopyBytes(const void* source, void* destination, int32_t n);
// From the last byte down (a move to a higher address may overlap); the last byte
// copied (the first of the source), 0 when none.
uint8_t CopyBytesDescending(const void* source, void* destination, int32_t n);
void CopyWords(const void* source, void* destination, int32_t n);
void CopyLongs(const void* source, void* destination, int32_t n);
// Byte counts: byte count / 2 or / 4 words; nothing below one word.
void CopyShortsAscending(void* destination, const void* source, int32_t byteCount);
void CopyLongsAscending(void* destination, const void* source, int32_t byteCount);
void CopyShortsDescending(void* destination, const void* source, int32_t byteCount);
void CopyLongsDescending(void* destination, const void* source, int32_t byteCount);
bool AreAllOnesLongs(const void* p, int32_t n);
// Whether a 32-bit word among those that hold the first n bits is not zero.
bool FirstNonZeroLong(const void* p, int32_t nBits);
// Leading 32-bit words equal to -1; the scan stops at `limit` words.
int32_t CountLeadingOnesLongs(const void* p, int32_t limit);
// A scan over a bit string that goes on where the last call stopped: the positions
// written are counted from where the scan began. Stops at `end`.
struct SetBitScan {
    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
    int32_t bit = 0;      // the next bit of *cursor, 0..7
    int32_t position = 0; // the running position of that bit
};
int32_t NextSetBits(SetBitScan& scan, int32_t* out, int32_t max);
// Over a 4,096-bit (512-byte) page; a shorter handle reads as set bits past its end.
inline constexpr int32_t kBitPageBits = 4096;
int32_t LongestClearRun(Handle page);
// Carries a run of clear bits over pages: `state` is the run so far. Stops once the run
// reaches `limit`; answers 4,096 minus the bits examined (0 when the page was read to
// its end).
int32_t CountClearRuns(Handle page, int32_t* state, int32_t limit);
struct TbMenu;
void EnableMenuItem(TbMenu* menu, int16_t item, bool enable);
// The rectangle (the frame's coordinates) moved by the frame's place in its window less
// its scrolling, then the point tested in it.
class VFrame;
bool PointInFrameContent(const VFrame& frame, TbPoint point, const TbRect& rectangle);
void EmptyRectangle(TbRect* out);
// Two 16-bit sums modulo 65521 kept for the process: second += first, first +=
// second; answers (second << 16) | first. SetAdlerSums starts a new run.
void SetAdlerSums(uint16_t first, uint16_t second);
uint32_t AdlerStep();
