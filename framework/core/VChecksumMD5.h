// VChecksumMD5, the MD5 message digest (RFC 1321) over data handed over in pieces.
//
// The stream filters put these digests beside compressed and secured blocks so that a
// damaged block is noticed when it is read back. They detect accidental damage only;
// anyone who can change a block can recompute its digest.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>

class VChecksumMD5 : public VObject {
public:
    static constexpr int kDigestSize = 16;
    // The most bytes one Update call hashes: its length is taken modulo 65,536.
    static constexpr uint32_t kMaxUpdateLength = 0xFFFF;

    VChecksumMD5() { Reset(); }

    void Reset();
    // Hashes length % 65,536 bytes; nothing when data is null. Longer data is fed in
    // pieces of at most kMaxUpdateLength bytes.
    void Update(const void* data, uint32_t length);
    // Pads and finishes, then writes the 16-byte digest when digest is given. The
    // context is finished afterwards: Reset before hashing anything else.
    void Final(uint8_t* digest);
    // Reset, Update, Final in one call.
    void Digest(const void* data, uint32_t length, uint8_t* digest);

    static bool EqualDigests(const uint8_t* a, const uint8_t* b);

private:
    void Transform(const uint8_t* block);

    // The context, in this order: bit count (low, high), A B C D, the partial block.
    uint32_t fBitCountLow;
    uint32_t fBitCountHigh;
    uint32_t fState[4];
    uint8_t fBuffer[64];
};
