// TextBuffer, the support library's one growable output and input buffer: a plain
// record over a toolbox handle that grows in steps of 4096 bytes as bytes are
// appended, and that reads back with a cursor. It carries HTML and XML output (with
// markup escaping), generated code, serialised editor data and value images.
//
// Errors stick: after the first failure every later write and read does nothing and
// returns it, so a caller may write a whole document and test the result once. The
// codes are the toolbox memory error of a failed allocation or resize (-108 when
// memory is short, also for a size beyond 32 bits) and -1 when a read runs past the
// length.
//
// With the byte-swap flag set, 16- and 32-bit numbers are stored big-endian (reversed
// from the host's order); template-described records are converted by the storage's
// byte-order templates.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VString;
struct ValueCell;

constexpr int32_t kTextBufferStep = 4096;
constexpr OSErr kTextBufferReadPastEnd = -1;

struct TextBuffer {
    Handle handle = nullptr;      // null when the first allocation failed
    int32_t capacity = 0;         // bytes allocated in the handle
    int32_t length = 0;           // bytes written; for reading, the end of the data
    int32_t position = 0;         // read cursor
    uint8_t byteSwap = 0;
    uint8_t reportShortage = 0;   // set: memory calls that report a shortage
    int16_t error = 0;            // the first error met
};

// --- Initialising -------------------------------------------------------------------

// A new 4096-byte handle; error = the LastError the allocation left.
void TextBufferInit(TextBuffer* buffer, bool byteSwap, bool reportShortage);
// Adopts a handle: appends go behind its bytes (capacity and length = its size).
void TextBufferInitOnHandle(TextBuffer* buffer, bool byteSwap, Handle h);
// As above, with the append point given (cut to the handle's size).
void TextBufferInitAt(TextBuffer* buffer, bool byteSwap, Handle h, int32_t length);
// Reading over a handle from a position.
void TextBufferInitForReading(TextBuffer* buffer, bool byteSwap, Handle h, int32_t position);
void TextBufferSetByteSwap(TextBuffer* buffer, bool byteSwap);

// --- Writing (each returns the error; 0 = success) ------------------------------------

OSErr TextBufferAppend(TextBuffer* buffer, const void* bytes, int32_t count);
OSErr TextBufferAppendByte(TextBuffer* buffer, uint8_t value);
OSErr TextBufferAppendWord(TextBuffer* buffer, int16_t value);
OSErr TextBufferAppendLong(TextBuffer* buffer, int32_t value);
// The length byte and the characters.
OSErr TextBufferAppendPString(TextBuffer* buffer, ConstStringPtr text);
// The bytes without the terminator; null or empty writes nothing.
OSErr TextBufferAppendCString(TextBuffer* buffer, const char* text);
// The bytes, then (swap flag set) the copy in the buffer converted by the template.
OSErr TextBufferAppendByTemplate(TextBuffer* buffer, const void* bytes, int32_t count, int16_t templateId);
// Markup escaping: the five special characters as entities, a tab as "&#009;",
// control characters other than line feed and carriage return dropped; the bytes of
// a two-byte character pass unchanged.
OSErr TextBufferAppendEscaped(TextBuffer* buffer, const void* text, int32_t count);
OSErr TextBufferAppendEscapedCString(TextBuffer* buffer, const char* text);
// The string's text in Mac Roman, raw or escaped.
OSErr TextBufferAppendValueText(TextBuffer* buffer, const VString& value, bool raw);
// The 16 bytes that follow a value cell's kind and spare bytes, as eight 16-bit numbers.
OSErr TextBufferAppendBlock16(TextBuffer* buffer, const ValueCell& cell);

// --- Reading (each leaves the error in the record; reads stop at the length) ----------

// Count bytes, or -1 and nothing read when fewer remain; count 0 or less reads nothing.
OSErr TextBufferReadBytes(TextBuffer* buffer, void* target, int32_t count);
int16_t TextBufferReadWord(TextBuffer* buffer, OSErr* error);
int32_t TextBufferReadLong(TextBuffer* buffer, OSErr* error);
// One length byte, then that many characters behind it (target 256 bytes).
OSErr TextBufferReadPString(TextBuffer* buffer, StringPtr target);
OSErr TextBufferReadByTemplate(TextBuffer* buffer, void* target, int32_t count, int16_t templateId);
// The cell's kind becomes 5, then 3 with the 16 bytes once they are read.
OSErr TextBufferReadBlock16(TextBuffer* buffer, ValueCell* cell);
// One text line without its end (LF, CR, CR LF or LF CR) into a 256-byte Pascal
// string; a longer line keeps 255 characters and its rest is consumed. At the end of
// the data: 0 when something was read, else -1.
OSErr TextBufferReadLine(TextBuffer* buffer, StringPtr target);
// The same line rule into a new handle (the caller owns it); null and -1 at the end.
Handle TextBufferReadLineHandle(TextBuffer* buffer, OSErr* error);

// --- Access and release ------------------------------------------------------------

int32_t TextBufferLength(const TextBuffer* buffer);
int32_t TextBufferPosition(const TextBuffer* buffer);
// Locks the handle and answers its data (null without a handle); valid until the
// next append.
Ptr TextBufferLock(TextBuffer* buffer);
// The handle cut to the length; the record keeps it.
Handle TrimTextBuffer(TextBuffer* buffer);
// Disposes the handle and clears handle, capacity, length and position.
void FreeTextBuffer(TextBuffer* buffer);

// --- Hexadecimal ---------------------------------------------------------------------

// The byte of two hexadecimal digits (0-9, A-F, a-f).
uint8_t HexPairToByte(const char* pair);
// A 2-character Pascal string, upper case.
void ByteToHexPString(uint8_t value, StringPtr target);

// An owning output buffer.
class CBufferTemp : public VObject {
public:
    CBufferTemp(bool byteSwap, bool reportShortage);
    ~CBufferTemp() override;
    CBufferTemp(const CBufferTemp&) = delete;
    CBufferTemp& operator=(const CBufferTemp&) = delete;

    OSErr Append(const void* bytes, int32_t count) { return TextBufferAppend(&fBuffer, bytes, count); }
    OSErr AppendCString(const char* text) { return TextBufferAppendCString(&fBuffer, text); }
    OSErr AppendWord(int16_t value) { return TextBufferAppendWord(&fBuffer, value); }
    OSErr AppendLong(int32_t value) { return TextBufferAppendLong(&fBuffer, value); }
    OSErr AppendValueText(const VString& value, bool raw) { return TextBufferAppendValueText(&fBuffer, value, raw); }
    int32_t GetLength() const { return fBuffer.length; }
    // The trimmed handle, which the caller owns from then on.
    Handle DetachHandle();
    // The trimmed handle; the object keeps it.
    Handle TrimmedHandle() { return TrimTextBuffer(&fBuffer); }
    TextBuffer& Buffer() { return fBuffer; }

private:
    TextBuffer fBuffer;
};

// A reader over a caller's handle, which stays the caller's.
class CReadBufferHandle : public VObject {
public:
    CReadBufferHandle(Handle h, bool byteSwap);
    ~CReadBufferHandle() override = default;
    CReadBufferHandle(const CReadBufferHandle&) = delete;
    CReadBufferHandle& operator=(const CReadBufferHandle&) = delete;

    int16_t ReadWord() { return TextBufferReadWord(&fBuffer, nullptr); }
    int32_t ReadLong() { return TextBufferReadLong(&fBuffer, nullptr); }
    // Count on success, 0 on failure.
    int32_t Read(void* target, int32_t count);
    bool AtEnd() const { return fBuffer.position >= fBuffer.length; }
    void SetByteSwap(bool byteSwap) { TextBufferSetByteSwap(&fBuffer, byteSwap); }
    TextBuffer& Buffer() { return fBuffer; }

private:
    TextBuffer fBuffer;
};
