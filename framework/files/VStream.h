// VStream, the framework's abstract byte stream. A concrete stream supplies the raw
// operations (open, close, put and get bytes, size, position, search); VStream adds
// typed reads and writes that convert between the byte order of the data and of the
// host, and one kept error that every typed operation consults first.
//
// Byte orders (data and host):
//   0  integers big-endian; reals as 10-byte big-endian 80-bit extended reals
//   1  integers big-endian; reals as 8-byte big-endian doubles
//   2  integers little-endian; reals as 8-byte little-endian doubles (this host)
// An integer is reversed when exactly one of the two orders is 2. The host order is
// 1 when the values in memory are already big-endian; it is never 0.
//
// Kept error: a stream is made closed (201); opening clears it. Once a typed operation
// keeps a non-zero code, every later typed read and write returns it at once, without
// effect, until SetPos clears a code from 1 to 200 or the stream is closed (201).
// Operating-system failures (negative codes) are never cleared by SetPos.
//
// Tagged values: ReadValue reads a 32-bit kind code, then a string's storage kind or
// a picture's data kind, then lets the new value read its payload (tag 0).
#pragma once

#include "framework/core/VObject.h"
#include "framework/files/VFileError.h"
#include "toolbox/Types.h"

#include <cstdint>

class VValue;

enum StreamByteOrder : int16_t {
    kStreamExtendedBigEndian = 0,
    kStreamBigEndian = 1,
    kStreamLittleEndian = 2,
};

// Arguments of SetByteOrders and SetCharWidths.
enum : int16_t {
    kStreamOrderNative = -1,     // the host's own order (2)
    kStreamOrderBig = -2,        // big-endian (1)
    kStreamKeep = -3,            // keep the current order
    kStreamKeepWidth = -2,       // keep the current character width
};

class VStream : public VObject {
public:
    VStream() = default;
    VStream(const VStream&) = delete;
    VStream& operator=(const VStream&) = delete;
    ~VStream() override = default;

    // The raw operations of a concrete stream.
    virtual int16_t OpenReading() = 0;
    virtual int16_t OpenWriting() = 0;
    virtual int16_t CloseReading() = 0;
    virtual int16_t CloseWriting(bool setSize) = 0;
    virtual int16_t PutData(const void* source, int32_t count) = 0;
    // *count: in the bytes wanted, out the bytes read.
    virtual int16_t GetData(void* destination, int32_t* count) = 0;
    virtual int32_t GetSize() = 0;
    // -1 when closed or in error.
    virtual int32_t GetPos() = 0;
    virtual int16_t SetSize(int32_t size) = 0;
    virtual int16_t SetPos(int32_t position) = 0;
    virtual int16_t SetPosBy(int32_t delta) = 0;
    // The first position from the current one whose bytes equal the value as it lies
    // in memory, plus 1; 0 when none.
    virtual int32_t FindByte(uint8_t value) = 0;
    virtual int32_t FindWord(uint16_t value) = 0;
    virtual int32_t FindLong(uint32_t value) = 0;

    // Orders: -1 native, -2 big-endian, -3 keep; any other value is stored.
    void SetByteOrders(int16_t data, int16_t host);
    void GetByteOrders(int16_t* data, int16_t* host) const;
    bool NeedsSwap() const { return (fDataOrder == 2) != (fHostOrder == 2); }
    // Widths of 1 or 2 bytes per character; -2 keeps.
    void SetCharWidths(int16_t data, int16_t host);
    void GetCharWidths(int16_t* data, int16_t* host) const;

    int16_t GetError() const { return fError; }
    VFileErrorStack& GetErrorStack() { return fErrorStack; }
    // Bytes between the position and the end; -1 when the stream cannot tell.
    int64_t GetRemaining();

    // Typed writes: each returns the kept error; the Chain forms return the stream.
    int16_t PutByte(uint8_t value);
    int16_t PutWord(int16_t value);
    int16_t PutLong(int32_t value);
    int16_t PutLong8(int64_t value);
    int16_t PutReal(double value);
    int16_t PutBytes(const void* source, int32_t count);
    int16_t PutBytesAlias(const void* source, int32_t count) { return PutBytes(source, count); }
    // Counts are in elements; the caller's array is never changed.
    int16_t PutWords(const int16_t* values, int32_t count);
    int16_t PutLongs(const int32_t* values, int32_t count);
    int16_t PutReals(const double* values, int32_t count);
    // The 32-bit length, then the bytes; a null handle is written as length 0.
    int16_t PutHandle(Handle h);
    int16_t PutChar(char16_t character);
    // Two upper-case hexadecimal digits per byte, high nibble first.
    int16_t PutHex(const void* source, int32_t count);
    // The characters without the terminator.
    int16_t PutCString(const char* text);

    VStream& ChainByte(uint8_t value) { PutByte(value); return *this; }
    VStream& ChainWord(int16_t value) { PutWord(value); return *this; }
    VStream& ChainLong(int32_t value) { PutLong(value); return *this; }
    VStream& ChainLong8(int64_t value) { PutLong8(value); return *this; }
    VStream& ChainReal(double value) { PutReal(value); return *this; }
    VStream& ChainBytes(const void* source, int32_t count) { PutBytes(source, count); return *this; }
    VStream& ChainCString(const char* text) { PutCString(text); return *this; }

    // Typed reads: the Get forms return the value (0 on any error); the Read forms
    // store it and return the kept error, leaving `out` untouched when an error was
    // already kept (and 0 when the read fails).
    uint8_t GetByte();
    int16_t GetWord();
    int32_t GetLong();
    int64_t GetLong8();
    double GetReal();
    int16_t ReadByte(uint8_t& out);
    int16_t ReadWord(int16_t& out);
    int16_t ReadShort(int16_t& out) { return ReadWord(out); }
    int16_t ReadLong(int32_t& out);
    int16_t ReadLong8(int64_t& out);
    int16_t ReadReal(double& out);
    // *count: in the bytes wanted, out the bytes read.
    int16_t GetBytes(void* destination, int32_t* count);
    int16_t GetBytesNoClear(void* destination, int32_t* count) { return GetBytes(destination, count); }
    // *count in elements; out the whole elements read, which are converted in place
    // also when the end of data cut the read short.
    int16_t GetWords(int16_t* values, int32_t* count);
    int16_t GetLongs(int32_t* values, int32_t* count);
    int16_t GetReals(double* values, int32_t* count);
    // A new handle of the stored length, filled; none on any error. A length that is
    // negative or larger than what remains keeps 200 and reads nothing more.
    Handle GetHandle();
    int16_t ReadHandle(Handle& out);
    // Reads up to *count handles, stopping at the first error; *count the number read.
    int16_t GetHandles(Handle* handles, int32_t* count);
    // 0 when the two character widths differ (nothing is read).
    char16_t GetChar();

    // The object's own stream read (tag 0) and write (tag 'VVAL' when tagged).
    int32_t ReadObject(VObject& object);
    int32_t WriteObject(VObject& object, bool tagged);
    // A new value owned by the caller, or null: when an error is kept or arises while
    // reading the codes, or for a kind that has no stream form.
    VValue* ReadValue();

protected:
    void SetError(int16_t error) { fError = error; }
    // A block that the operation needed could not be had: later operations stop too,
    // so that nothing is written after a hole.
    int16_t KeepNoMemory() { return fError = kFileNoMemory; }
    // current + delta, or -1 when that lies outside 0 ... 2^31 - 1.
    static int32_t OffsetPosition(int32_t current, int32_t delta);
    // SetPos acts only while the kept error lies in 0 ... 200.
    bool PositionClearsError() const { return fError >= 0 && fError <= kFileEndOfData; }

private:
    // One GetData for `size` bytes; true when they all came.
    bool ReadExactly(void* destination, int32_t size);
    void ToDataOrder(void* value, int32_t size) const;
    // The stored form of one real (8 or 10 bytes at `out`); answers its size.
    int32_t EncodeReal(double value, uint8_t* out) const;
    double DecodeReal(const uint8_t* in) const;
    int32_t RealSize() const { return fDataOrder == kStreamExtendedBigEndian ? 10 : 8; }
    int16_t PutElements(const void* values, int32_t count, int32_t size);
    int16_t GetElements(void* values, int32_t* count, int32_t size);

    int16_t fDataOrder = kStreamLittleEndian;
    int16_t fHostOrder = kStreamLittleEndian;
    int16_t fDataCharWidth = 1;
    int16_t fHostCharWidth = 1;
    int16_t fError = kFileNotOpen;
    VFileErrorStack fErrorStack;
};
