// The compressing filter stream and its block compressor.
#include "framework/files/VCompressStream.h"

#include "framework/core/VChecksumMD5.h"
#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/VPtrStream.h"
#include "framework/services/GatewayAddressServices.h"
#include "framework/compression/Lz3a.h"
#include "framework/compression/Lzss.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns a byte stream into separately compressed, digest-checked blocks and back. PutData gathers
// bytes in fRaw and WriteBlock sends each full buffer to the inner stream; closing, or destroying
// a stream still open for writing, sends the remainder as the last block. GetData hands out bytes
// from fRaw and calls ReadBlock when they run out. Both directions share fRaw, fStored and
// fOffset, so a stream is open for one direction at a time. The coder is reached through
// CallCompressor, which tries the engine first and falls back to RunCoder.
constexpr int32_t kCompTag = int32_t("Comp"_os);
constexpr uint8_t kOperationExpand = 0;
constexpr uint8_t kOperationCompress = 1;

// The coder itself; the answer of request 441.
int32_t RunCoder(uint8_t operation, int32_t level, const void* source, int32_t length, void* destination,
                 int32_t capacity)
{
    // Bad arguments give 0, the same answer as data that could not be coded, so callers need only
    // one failure test.
    if (source == nullptr || destination == nullptr || length < 0 || capacity < 0)
        return 0;
    if (level != kCompressLevelLz3a) {
        // Every other level is the LZSS coder.
        if (operation == kOperationCompress) {
            const int32_t n = CompressLZSS(source, uint32_t(length), destination, uint32_t(capacity));
            // Output as long as the input is no gain and counts as not compressed: 1,000 bytes in
            // and 1,000 out answers 0, 1,000 in and 999 out answers 999.
            return n > 0 && n < length ? n : 0;
        }
        const int32_t n = ExpandLZSS(source, uint32_t(length), destination, uint32_t(capacity));
        return n > 0 ? n : 0;
    }
    if (operation == kOperationCompress) {
        const int32_t n = CompressLZ3a(source, uint32_t(length), destination, uint32_t(capacity));
        // The copied form means the data did not shrink.
        if (n < int32_t(kLz3aFlagBytes) || static_cast<const uint8_t*>(destination)[0] != kLz3aFlagCompressed)
            return 0;
        return n;
    }
    const int32_t n = ExpandLZ3a(source, uint32_t(length), destination, uint32_t(capacity));
    return n > 0 ? n : 0;
}

// Through the engine when the gateway serves 441, with both buffers passed by their
// ids; else, or when the engine does not serve it, the coder directly (the engine's
// own 441 runs the same coder).
int32_t CallCompressor(uint8_t operation, int32_t level, const void* source, int32_t length, void* destination,
                       int32_t capacity)
{
    const GatewayAddressServices& ids = gGatewayAddressServices;
    if (gEngine != nullptr && gEngine->GetCallback() != nullptr && ids.Installed()) {
        // The request carries 32-bit ids in place of addresses. The source is registered through a
        // const_cast, but the coder only reads it.
        const uint32_t sourceId = ids.Register(const_cast<void*>(source));
        const uint32_t destinationId = ids.Register(destination);
        PluginParamBlock block;
        block.SetByte(kPbFlag1, operation);
        block.Set<uint32_t>(kPbHandle, uint32_t(level));
        block.Set<uint32_t>(kPbArg1, sourceId);
        block.SetInt32(kPbArg2, length);
        block.Set<uint32_t>(kPbArg3, destinationId);
        block.SetInt32(kPbArg4, capacity);
        // An id of 0 means the buffer could not be registered. The block is then marked as not
        // served, so the error test below leads to the direct coder.
        if (sourceId != 0 && destinationId != 0)
            CallEngine(kCompressSelector, block);
        else
            block.SetInt16(kPbError, kEngineNotServed);
        // The ids are given back whatever the call answered, as they stand for buffers that matter
        // only during this request.
        if (sourceId != 0)
            ids.Retire(sourceId);
        if (destinationId != 0)
            ids.Retire(destinationId);
        // Error 0 makes the engine's answer final, even when the count is 0. Incompressible data
        // is therefore not run through the coder a second time.
        if (block.GetError() == 0)
            return block.GetInt32(kPbLong);
    }
    return RunCoder(operation, level, source, length, destination, capacity);
}

}  // namespace

int32_t CompressBlock(int32_t level, const void* source, int32_t length, void* destination)
{
    return CallCompressor(kOperationCompress, level, source, length, destination, VCompressStream::kStoredBufferSize);
}

int32_t ExpandBlock(int32_t level, const void* source, int32_t storedLength, void* destination, int32_t rawLength)
{
    // The raw length doubles as the capacity, so the coder is told to stop at the block's declared
    // size. A shorter result is possible; ReadBlock compares the count with the raw size.
    return CallCompressor(kOperationExpand, level, source, storedLength, destination, rawLength);
}

int32_t ServeCompressRequest(PluginParamBlock& block, const void* source, void* destination)
{
    const int32_t n = RunCoder(block.GetByte(kPbFlag1) != 0 ? kOperationCompress : kOperationExpand,
                               int32_t(block.Get<uint32_t>(kPbHandle)), source, block.GetInt32(kPbArg2), destination,
                               block.GetInt32(kPbArg4));
    block.SetInt32(kPbLong, n);
    // The error is 0 even when n is 0: the request was served and the count tells the outcome. An
    // error here would make CallCompressor repeat the work.
    block.SetInt16(kPbError, 0);
    return n;
}

// --- the stream -------------------------------------------------------------------

VCompressStream::VCompressStream(VStream* inner, int32_t level) : fInner(inner), fLevel(level) { }

VCompressStream::~VCompressStream()
{
    // Only a stream that was not closed gets here in writing mode, since CloseWriting sets
    // kClosed. The pending bytes go out as the last block, but the inner stream is not closed.
    if (fMode == kWriting && fRaw != nullptr)
        WriteBlock();
    FreeBuffers();
}

bool VCompressStream::AllocateBuffers()
{
    if (gMemoryMgr == nullptr)
        return false;
    if (fRaw == nullptr)
        fRaw = gMemoryMgr->NewPtrClear(kBlockSize);
    if (fStored == nullptr)
        fStored = gMemoryMgr->NewPtrClear(kStoredBufferSize);
    // One buffer may have been obtained when the other was not; Open then calls FreeBuffers to
    // give it back.
    return fRaw != nullptr && fStored != nullptr;
}

void VCompressStream::FreeBuffers()
{
    if (gMemoryMgr != nullptr) {
        if (fRaw != nullptr)
            gMemoryMgr->DisposePtr(fRaw);
        if (fStored != nullptr)
            gMemoryMgr->DisposePtr(fStored);
    }
    fRaw = nullptr;
    fStored = nullptr;
}

int16_t VCompressStream::Open(Mode mode)
{
    SetError(kFileOK);
    if (fMode != kClosed)
        return kFileBusy;
    if (fInner == nullptr)
        return kFileMissing;
    if (!AllocateBuffers()) {
        FreeBuffers();
        return kFileNoMemory;
    }
    // The inner stream is opened after the buffers exist, so running out of memory leaves it
    // untouched.
    const int16_t opened = mode == kReading ? fInner->OpenReading() : fInner->OpenWriting();
    if (opened != kFileOK) {
        FreeBuffers();
        // The caller gets the inner stream's own code, while the error kept in this stream says
        // that it is not open.
        SetError(kFileNotOpen);
        return opened;
    }
    fMode = mode;
    fOffset = 0;
    fStoredSize = 0;
    fRawSize = 0;
    fHeaderFill = 0;
    fEnded = false;
    return kFileOK;
}

int16_t VCompressStream::OpenReading()
{
    return Open(kReading);
}

int16_t VCompressStream::OpenWriting()
{
    return Open(kWriting);
}

int16_t VCompressStream::CloseReading()
{
    if (fMode == kWriting)
        return kStreamNotReading;
    if (fMode == kClosed)
        return kFileNotOpen;
    FreeBuffers();
    fMode = kClosed;
    SetError(kFileNotOpen);
    return fInner->CloseReading();
}

int16_t VCompressStream::CloseWriting(bool)
{
    if (fMode == kReading)
        return kStreamNotWriting;
    if (fMode == kClosed)
        return kFileNotOpen;
    WriteBlock();
    // The result is taken before SetError replaces it with the closed state below. The block just
    // written is shorter than kBlockSize, because PutData flushes a buffer as soon as it is full;
    // after exactly 65,536 bytes it holds 0 bytes.
    const int16_t result = GetError();
    FreeBuffers();
    fMode = kClosed;
    SetError(kFileNotOpen);
    if (result != kFileOK)
        return result;
    return fInner->CloseWriting(true);
}

int16_t VCompressStream::PutData(const void* source, int32_t count)
{
    if (fMode == kReading)
        return kStreamNotWriting;
    if (fMode == kClosed || fRaw == nullptr)
        return kFileNotOpen;
    const auto* bytes = static_cast<const uint8_t*>(source);
    while (count > 0) {
        // fOffset is below kBlockSize here, so each pass copies at least one byte. With 32,000
        // bytes buffered and 1,000 to add, 768 complete the block and the other 232 start the next
        // one.
        const int32_t n = std::min(count, kBlockSize - fOffset);
        std::memcpy(fRaw + fOffset, bytes, size_t(n));
        fOffset += n;
        bytes += n;
        count -= n;
        if (fOffset == kBlockSize) {
            WriteBlock();
            if (GetError() != kFileOK)
                return GetError();
        }
    }
    return GetError();
}

void VCompressStream::WriteBlock()
{
    const int32_t raw = fOffset;
    uint8_t rawDigest[VChecksumMD5::kDigestSize];
    VChecksumMD5 md5;
    md5.Digest(fRaw, uint32_t(raw), rawDigest);
    const int32_t compressed = CompressBlock(fLevel, fRaw, raw, fStored);
    fInner->PutLong(kCompTag);
    fInner->PutLong(fLevel);
    int16_t result;
    // Comparing with raw matters because equal sizes are the reader's only sign of the raw form.
    // An empty block fails the test and goes out as a header with both sizes 0.
    if (compressed > 0 && compressed < raw) {
        uint8_t storedDigest[VChecksumMD5::kDigestSize];
        md5.Digest(fStored, uint32_t(compressed), storedDigest);
        fInner->PutLong(compressed);
        fInner->PutLong(raw);
        fInner->PutBytes(rawDigest, sizeof rawDigest);
        fInner->PutBytes(storedDigest, sizeof storedDigest);
        result = fInner->PutBytes(fStored, compressed);
    } else {
        fInner->PutLong(raw);
        fInner->PutLong(raw);
        fInner->PutBytes(rawDigest, sizeof rawDigest);
        fInner->PutBytes(rawDigest, sizeof rawDigest);
        result = fInner->PutBytes(fRaw, raw);
    }
    SetError(result);
    fOffset = 0;
}

int16_t VCompressStream::GetData(void* destination, int32_t* count)
{
    // The count is zeroed before the mode tests, so a refused call reports no bytes delivered.
    const int32_t wanted = *count;
    *count = 0;
    if (fMode == kWriting)
        return kStreamNotReading;
    if (fMode == kClosed || fRaw == nullptr)
        return kFileNotOpen;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    while (delivered < wanted) {
        // Bytes already checked are delivered before the kept error is looked at. An error met by
        // a read-ahead therefore does not hold back good data from the block before it.
        if (fRawSize > fOffset) {
            const int32_t n = std::min(wanted - delivered, fRawSize - fOffset);
            std::memcpy(out + delivered, fRaw + fOffset, size_t(n));
            fOffset += n;
            delivered += n;
            continue;
        }
        if (GetError() != kFileOK)
            break;
        // Nothing follows the short last block: the bytes after it are not ours.
        if (fEnded) {
            Keep(kFileEndOfData);
            break;
        }
        ReadBlock();
    }
    *count = delivered;
    return delivered < wanted ? GetError() : int16_t(kFileOK);
}

void VCompressStream::ReadBlock()
{
    // The sizes stay 0 until all checks have passed. GetData therefore finds nothing to hand out
    // after a failure, even if fRaw has been partly filled.
    fStoredSize = 0;
    fRawSize = 0;
    fOffset = 0;

    // The header may come over several reads.
    if (fHeaderFill < kHeaderSize) {
        int32_t n = kHeaderSize - fHeaderFill;
        const int16_t error = fInner->GetBytes(fHeader + fHeaderFill, &n);
        // The fill count survives a short read: if 20 of the 48 bytes came, the next call asks for
        // the other 28. A negative count adds nothing.
        fHeaderFill += std::max(n, int32_t(0));
        if (fHeaderFill < kHeaderSize) {
            Keep(error != kFileOK ? error : int16_t(kFileEndOfData));
            return;
        }
    }
    fHeaderFill = 0;

    VPtrStream header(fHeader, kHeaderSize);
    header.OpenReading();
    int32_t tag = header.GetLong();
    if (tag != kCompTag) {
        // The tag is read again from the start in the other byte order, which then also holds for
        // the level and both sizes below.
        header.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
        header.SetPos(0);
        tag = header.GetLong();
        if (tag != kCompTag) {
            Keep(kFileDamaged);
            return;
        }
    }
    const int32_t level = header.GetLong();
    const int32_t stored = header.GetLong();
    const int32_t raw = header.GetLong();
    uint8_t rawDigest[VChecksumMD5::kDigestSize];
    uint8_t storedDigest[VChecksumMD5::kDigestSize];
    int32_t n = VChecksumMD5::kDigestSize;
    header.GetBytes(rawDigest, &n);
    n = VChecksumMD5::kDigestSize;
    header.GetBytes(storedDigest, &n);
    header.CloseReading();
    // The sizes must fit the buffers; a stored form is never longer than the raw one.
    if (stored < 0 || raw < 0 || stored > kStoredBufferSize || raw > kBlockSize || stored > raw) {
        Keep(kFileDamaged);
        return;
    }
    fLevel = level;

    // Equal sizes mean the bytes are raw and can go straight into fRaw without expansion. The
    // checks above keep either target large enough.
    Ptr target = stored == raw ? fRaw : fStored;
    n = stored;
    const int16_t error = fInner->GetBytes(target, &n);
    if (error != kFileOK || n != stored) {
        Keep(error != kFileOK ? error : int16_t(kFileEndOfData));
        return;
    }

    uint8_t digest[VChecksumMD5::kDigestSize];
    VChecksumMD5 md5;
    if (stored < raw) {
        md5.Digest(fStored, uint32_t(stored), digest);
        // The stored digest is compared first, so accidental damage is found before the coder sees
        // the bytes. The expansion must then yield exactly the declared raw size.
        if (!VChecksumMD5::EqualDigests(digest, storedDigest)
            || ExpandBlock(level, fStored, stored, fRaw, raw) != raw) {
            Keep(kFileDamaged);
            return;
        }
    }
    md5.Digest(fRaw, uint32_t(raw), digest);
    if (!VChecksumMD5::EqualDigests(digest, rawDigest)) {
        Keep(kFileDamaged);
        return;
    }
    fStoredSize = stored;
    fRawSize = raw;
    // A full block says that another follows, so only a shorter one ends the stream; a 0-byte
    // block does so too.
    fEnded = raw < kBlockSize;
}
