// The runtime entry points that compiled code calls, as plain functions over the
// storage forms of compiled values. No native code calls them here (none runs); they
// keep the behaviour compiled code relies on, so that a native back end only has to
// bind them to its slots (the slot number of each is given).
//
// Storage forms (a value record: type byte, second byte, payload from byte 2):
//   text (2):  s16 length, then the characters' handle; at most 32,767 characters
//   fixed (24): s16 capacity, a length byte, the characters
//   Pascal string in storage: 4 bytes of head, a length byte, the characters
//   picture and BLOB (10, 30): s32 size, then the handle
//   date (4): s16 day, month, year
//
// Leaving native frames: where compiled code would unwind to its caller in the program,
// these set `unwind` in the context and return; the caller stops.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int32_t kMaxCompiledText = 32767;
inline constexpr int32_t kSlotTextLengthOffset = 2;
inline constexpr int32_t kSlotTextHandleOffset = 4;
inline constexpr int32_t kSlotFixedCapacityOffset = 2;
inline constexpr int32_t kSlotFixedLengthOffset = 4;
inline constexpr int32_t kSlotPascalHead = 4;
inline constexpr int16_t kCompiledAbortStatus = -2000;
inline constexpr int32_t kLowStackReserve = 4096;
inline constexpr int16_t kCompiledStackFull = -9996;

// Error numbers of compiled code.
enum : int16_t {
    kCeIndexRange = 1,
    kCeNilPointer = 3,
    kCeStringTooLong = -4,
    kCeCharacterPosition = -5,
    kCeEmptyCharacter = -6,
    kCeWrongTransferType = -7,
    kCeParameterType = 8,
    kCeArrayOfArrays = -9,
    kCeNotAnArray = -10,
    kCeDivisionByZero = 11,
    kCeModuloByZero = 12,
};

// The state the entries share: the module's checks flag and precision, the running
// process's area (current name and line, stack reserve), and the outcome.
struct CompiledSlotContext {
    bool checks = false;
    double precision = 1e-6;
    uint8_t* area = nullptr;      // a process variable area's base, or null
    int16_t status = 0;           // CommandStatus after an abort
    bool unwind = false;
    // Reports through the compiled-mode error dialog unless replaced (tests record).
    void (*report)(int16_t number, ConstStringPtr name, int32_t line) = nullptr;
    // Raises the stack error as a language error unless replaced.
    void (*raise)(int16_t code) = nullptr;
    void Report(int16_t number);
};

// A string a slot reads: text (from a value record) or a Pascal string in storage.
struct SlotString {
    const uint8_t* chars = nullptr;
    int32_t length = 0;
    static SlotString OfText(const uint8_t* value);
    static SlotString OfPascal(const uint8_t* storage);   // 4-byte head first
};

// slot 1 and 41
int32_t SlotCompareReals(const CompiledSlotContext& c, double a, double b);
int32_t SlotCompareRealsExactly(double a, double b);
// slots 3, 4: into a text value (the handle resized or made); an empty source frees.
// False when memory ran out (the destination unchanged).
bool SlotStoreText(uint8_t* text, SlotString source);
// slots 5, 6, 20: into a fixed string, truncated to its capacity (-4 when checked)
void SlotStoreFixed(CompiledSlotContext& c, uint8_t* fixed, SlotString source);
// slots 7 to 10: b followed by a, clamped to 32,767 characters
bool SlotConcatenateText(SlotString a, SlotString b, uint8_t* text);
// slots 11 to 14
void SlotConcatenateFixed(CompiledSlotContext& c, SlotString a, SlotString b, uint8_t* fixed);
// slot 15: position 0 .. length of the Pascal string (0 gives its length byte); slot 16:
// 1 .. length of a text. `result` is a Pascal string buffer of 2 bytes or more.
void SlotCharacterOfPascal(CompiledSlotContext& c, int32_t position, const uint8_t* pascal, uint8_t* result);
void SlotCharacterOfText(CompiledSlotContext& c, int32_t position, const uint8_t* text, uint8_t* result);
// slots 17 to 19 (32-bit, wrapping)
int32_t SlotMultiply(int32_t a, int32_t b);
int32_t SlotDivide(CompiledSlotContext& c, int32_t divisor, int32_t dividend);
int32_t SlotModulo(CompiledSlotContext& c, int32_t divisor, int32_t dividend);
// slot 21: the fixed string's length byte and characters into a 256-byte buffer
void SlotFixedToPascal(const uint8_t* fixed, uint8_t* out);
// slot 22: 0 +, 2 -, 4 x, 6 /, 22 floor of the quotient; other codes leave *result
void SlotRealArithmetic(int16_t op, double a, double b, double* result);
// slot 27: by year, then month, then day
int32_t SlotCompareDates(const uint8_t* a, const uint8_t* b);
// slot 29: picture or BLOB storage; an empty source frees the destination's
bool SlotCopyBlob(const uint8_t* source, uint8_t* destination);
// slot 30: frees the handle of a text, picture, pointer, type 10 or 30 value, clears it
void SlotReleaseValue(uint8_t* value);
// slot 31
void SlotAbort(CompiledSlotContext& c);
// slot 32: into a text value or a fixed string (by its type byte)
void SlotSetCharacter(CompiledSlotContext& c, int32_t position, SlotString source, uint8_t* value);
// slots 37, 38: an undefined array (type 5) or an index outside 0 .. count
bool SlotIndexCheck(CompiledSlotContext& c, int32_t index, int32_t count, uint8_t arrayType);
// slot 39: `remaining` bytes of stack; true when the call may go on
bool SlotStackCheck(CompiledSlotContext& c, intptr_t remaining, int32_t needed);
// slot 42
void SlotDebugMessage(ConstStringPtr text);
// slot 43
void SlotFreeHandle(Handle h);
// slot 44
double SlotPower(double exponent, double base);
// slot 45: 1 long to real, 2 real to long (floor of x + 0.5), 3 16-bit to real, 4 real
// to 16-bit (rounded), 5 negated real. `source` and `result` by the code's types.
void SlotConvertNumber(int16_t code, const void* source, void* result);
// The rounding of slot 45, kept apart from the shared one: floor(x + 0.5), saturated
// at the 32-bit bounds (a NaN gives 0).
int32_t CompiledRealToLong(double x);
