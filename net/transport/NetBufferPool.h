// Net_BufferPool: an outgoing HTTP message as a chain of segments, so that large parts
// (Base64 blocks, documents) are never copied into one block. Writers append own text
// segments (a TextBuffer each) and outside blocks in order; text kept in Mac Roman is
// converted to UTF-8 segment by segment just before sending, and the sender sends each
// segment by itself.
//
// Usage: create; reserve the head with AddTextSegment(false); append the segments
// (state 1 for text in the system's character set, state 0 for final bytes such as
// Base64 text); ConvertToUtf8; TotalLength for Content-Length; send; destroy.
//
// A conversion whose handle cannot be allocated leaves the chain failed (-108): it is
// never sent, rather than sent short while the call reports success.
#pragma once

#include "framework/core/VObject.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

enum NetSegmentState : int16_t {
    kSegmentAsIs = 0,
    kSegmentToUtf8 = 1,
    kSegmentConverted = 2,
};

using NetSegmentRelease = void (*)(void* data);

struct BufferSegment {
    bool ownText = true;        // own text buffer, else an outside block
    bool borrowed = false;      // an outside block the chain never frees
    TextBuffer text;            // of an own-text segment
    void* data = nullptr;       // an outside block
    int32_t length = 0;
    NetSegmentRelease release = nullptr; // none: the block is a plain block (TbPtrNew)
    int16_t state = kSegmentAsIs;
    Handle converted = nullptr; // the UTF-8 bytes of a state-2 segment, locked
    BufferSegment* next = nullptr;
};

class Net_BufferPool : public VObject {
public:
    Net_BufferPool() = default;
    ~Net_BufferPool() override;
    Net_BufferPool(const Net_BufferPool&) = delete;
    Net_BufferPool& operator=(const Net_BufferPool&) = delete;

    // The new segment's buffer, made current; null when it cannot be allocated.
    TextBuffer* AddTextSegment(bool convert);
    // Ownership of data passes to the chain unless borrowed; false (nothing added, and
    // an owned block released) when the segment cannot be allocated.
    bool AddDataSegment(void* data, int32_t length, int16_t state, bool borrowed, NetSegmentRelease release);

    // Every state-1 segment to UTF-8: noErr, or -108 when a conversion could not be
    // allocated (the chain is then failed).
    OSErr ConvertToUtf8();
    // noErr, or the error that keeps the chain from being sent.
    OSErr Error() const { return fError; }

    int32_t TotalLength() const;
    const void* First(int32_t& length);
    const void* Next(int32_t& length);
    static const void* SegmentData(const BufferSegment* segment, int32_t& length);

    // Converts what is left, then hands each segment that holds bytes to send(data,
    // length) in order, stopping at its first non-zero answer. -108 without sending
    // anything when the chain failed.
    int32_t SendSegments(const std::function<int32_t(const void* data, int32_t length)>& send);

    BufferSegment* FirstSegment() const { return fFirst; }

private:
    BufferSegment* Append(BufferSegment* segment);
    static void ReleaseBlock(BufferSegment* segment);

    BufferSegment* fFirst = nullptr;
    BufferSegment* fLast = nullptr;
    BufferSegment* fCurrent = nullptr;
    OSErr fError = noErr;
};
