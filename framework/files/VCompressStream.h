// VCompressStream, a filter stream over another stream (the inner stream, not owned)
// that compresses what is written in independent blocks of at most 32,768 bytes and
// expands and checks them again on reading; and the block compressor it calls.
//
// Block layout in the inner stream (the 32-bit fields go through the inner stream's
// PutLong, so they follow its byte order):
//    0   4  tag 'Comp'
//    4   4  compression level
//    8   4  stored size s (bytes that follow the header)
//   12   4  raw size r (bytes before compression), at most 32,768
//   16  16  MD5 digest of the r raw bytes
//   32  16  MD5 digest of the s stored bytes
//   48   s  the compressed bytes when s < r, else the raw bytes (s = r, both digests
//           then the raw bytes' digest)
// A written stream ends with a block of fewer than 32,768 raw bytes (possibly 0); a
// reader stops there (end of data, 200) and leaves what follows in the inner stream
// unread. A reader takes a header whose tag reads byte-reversed as written big-endian.
//
// Reading refuses (220) a header without the tag, a stored size above 65,536, a raw
// size above 32,768, a stored size above the raw size, a digest that does not match
// (raw blocks too) and an expansion of the wrong length. The digests catch accidental
// damage only: anyone who can change a block can recompute them.
//
// Compressor (engine request 441, PluginParamBlock fields):
//     8  u8   operation: 1 compress, 0 expand
//   266  u32  the level: 1 the LZ3a coder (framework/compression/Lz3a.h), any other the
//             LZSS coder with Huffman codes (framework/compression/Lzss.h)
//   272  u32  source: the id of a data address (GatewayAddressServices)
//   276  s32  source length
//   280  u32  destination: likewise
//   284  s32  destination capacity (expanding: the raw length)
//   304  s32  answer: the bytes produced, 0 when the data could not be compressed
//             (or, expanding, was not a block of this coder)
#pragma once

#include "framework/files/VStream.h"

#include <cstdint>

struct PluginParamBlock;

constexpr int16_t kCompressSelector = 441;
constexpr int32_t kCompressLevelLz3a = 1;

// Compresses `length` bytes (at most 32,768) into `destination`, which holds 65,536
// bytes. Answers the compressed length, 0 when the data could not be compressed.
// Goes through the engine when the plug-in gateway serves 441 (the buffers by their
// ids); else straight to the coder.
int32_t CompressBlock(int32_t level, const void* source, int32_t length, void* destination);
// Expands `storedLength` bytes into `destination`, which holds `rawLength` bytes.
// Answers the bytes produced (0 for a stream the coder does not accept).
int32_t ExpandBlock(int32_t level, const void* source, int32_t storedLength, void* destination, int32_t rawLength);
// What the engine does for request 441 once it has resolved and checked the two
// buffers: runs the coder on the block's other fields and stores the answer at 304
// (and 0 at 270). Answers the same count.
int32_t ServeCompressRequest(PluginParamBlock& block, const void* source, void* destination);

class VCompressStream : public VStream {
public:
    static constexpr int32_t kBlockSize = 32768;
    static constexpr int32_t kStoredBufferSize = 65536;
    static constexpr int32_t kHeaderSize = 48;

    VCompressStream(VStream* inner, int32_t level);
    ~VCompressStream() override;

    int16_t OpenReading() override;
    int16_t OpenWriting() override;
    int16_t CloseReading() override;
    int16_t CloseWriting(bool setSize) override;
    int16_t PutData(const void* source, int32_t count) override;
    int16_t GetData(void* destination, int32_t* count) override;
    // A filter has no size or position of its own.
    int32_t GetSize() override { return -2; }
    int32_t GetPos() override { return -2; }
    int16_t SetSize(int32_t) override { return -2; }
    int16_t SetPos(int32_t) override { return -2; }
    int16_t SetPosBy(int32_t) override { return -2; }
    int32_t FindByte(uint8_t) override { return 0; }
    int32_t FindWord(uint16_t) override { return 0; }
    int32_t FindLong(uint32_t) override { return 0; }

    // Writing: the level given; reading: the level of the current block.
    int32_t GetLevel() const { return fLevel; }
    // Reading: the short last block has been read (its bytes may not all be handed
    // out yet).
    bool AtEnd() const { return fEnded; }

private:
    enum Mode : int32_t { kClosed = 0, kReading = 1, kWriting = 2 };

    int16_t Open(Mode mode);
    bool AllocateBuffers();
    void FreeBuffers();
    // Writes what the raw buffer holds as one block (also 0 bytes); keeps the result.
    void WriteBlock();
    // Reads, checks and expands the next block; keeps an error on failure.
    void ReadBlock();
    int16_t Keep(int16_t error)
    {
        SetError(error);
        return error;
    }

    VStream* fInner;
    int32_t fLevel;
    Ptr fRaw = nullptr;
    Ptr fStored = nullptr;
    int32_t fOffset = 0;         // writing: bytes in the raw buffer; reading: bytes handed out
    int32_t fStoredSize = 0;
    int32_t fRawSize = 0;
    Mode fMode = kClosed;
    uint8_t fHeader[kHeaderSize] = {};
    int32_t fHeaderFill = 0;
    bool fEnded = false;
};
