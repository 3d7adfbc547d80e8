// VStreamVIT, the compact object stream through which streamable objects write
// themselves (WriteTo) and read themselves back (ReadFrom). The base fixes the
// header, the byte-order rule and the typed transfers; a subclass moves the bytes.
//
// Stream layout:
//   header, 4 bytes: swap flag (1 byte, written 0), reserved (1 byte, written 0,
//   ignored on reading), version (16-bit)
//   then values in the writer's order, which is little-endian:
//     byte 1 | word 2 | long 4 | rect: top, left, bottom, right as four words
//     Pascal string: 16-bit length L, then L characters
//     handle: 32-bit length L (0 for a null handle), then L bytes
// A reader that finds a non-zero swap flag reverses every word and long it reads
// after the flag, the version included.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

// The version a new stream carries.
constexpr uint16_t kStreamVITVersion = 5;

class VStreamVIT : public VObject {
public:
    VStreamVIT() = default;
    VStreamVIT(const VStreamVIT&) = delete;
    VStreamVIT& operator=(const VStreamVIT&) = delete;
    ~VStreamVIT() override = default;

    // The raw transfers; each returns 0 or an error code.
    virtual int32_t GetBytes(void* destination, int32_t length) = 0;
    virtual int32_t PutBytes(const void* source, int32_t length) = 0;
    virtual int32_t GetStatus();
    virtual int32_t ReadHeader();
    virtual int32_t WriteHeader();
    virtual int32_t CloseReading();
    virtual int32_t CloseWriting();
    // Bytes a reader can still get, or -1 when the stream cannot tell. Lengths read
    // from the stream are checked against it before anything is allocated.
    virtual int32_t GetBytesLeft();

    int32_t GetByte(uint8_t* p);
    int32_t PutByte(uint8_t value);
    int32_t GetWord(int16_t* p);
    int32_t PutWord(int16_t value);
    int32_t GetLong(int32_t* p);
    int32_t PutLong(int32_t value);
    int32_t GetRect(TbRect* p);
    int32_t PutRect(const TbRect& rect);
    int32_t PutPString(ConstStringPtr s);
    // Keeps at most `max` characters (and never more than 255); the characters
    // beyond are read and dropped, so the next value is read where it lies.
    int32_t GetPString(StringPtr out, int32_t max);
    int32_t PutHandle(Handle h);
    // *out is a new handle of the stored length (the caller's), or null.
    int32_t GetHandle(Handle* out);

    uint16_t GetVersion() const { return fVersion; }
    void SetVersion(uint16_t version) { fVersion = version; }
    bool IsSwapped() const { return fSwap != 0; }
    // Kept by the subclass: the last error, the bytes of the last transfer, the position.
    int32_t GetError() const { return fError; }
    int32_t GetLastCount() const { return fLastCount; }
    int32_t GetPosition() const { return fPosition; }

    static uint16_t SwapWord(uint16_t value);
    static uint32_t SwapLong(uint32_t value);

protected:
    int32_t fError = 0;
    int32_t fLastCount = 0;
    int32_t fPosition = 0;

private:
    int32_t GetWordBits(uint16_t* p);
    int32_t PutWordBits(uint16_t value);

    uint16_t fVersion = kStreamVITVersion;
    uint8_t fSwap = 0;
};
