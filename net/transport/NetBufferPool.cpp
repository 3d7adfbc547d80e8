/*
 * Keeps the segments of an outgoing message in a singly linked list, in the order they were added.
 * Append links each new segment and makes it current. ConvertToUtf8 swaps the source bytes of the
 * segments that need it for a locked handle, and SegmentData is the one place that knows where a
 * segment's bytes lie at the moment. First, Next and SendSegments share one cursor, so a walk with
 * First and Next must not be mixed with sending or appending. An error, once set, stays for the
 * life of the chain.
 */
#include "net/transport/NetBufferPool.h"

#include "framework/core/VIntlMgr.h"
#include "toolbox/Memory.h"

#include <new>

namespace {

// One Mac Roman byte as UTF-8: one to three bytes.
int32_t MacByteToUtf8(uint8_t byte, uint8_t* out)
{
    if (byte < 0x80) {
        out[0] = byte;
        return 1;
    }
    // A code below 0x800 takes two bytes: U+00E9 gives C3 A9.
    const char16_t code = IntlMgr()->MacCharToUni(byte);
    if (code < 0x800) {
        out[0] = uint8_t(0xC0 | (code >> 6));
        out[1] = uint8_t(0x80 | (code & 0x3F));
        return 2;
    }
    // Three bytes hold the rest of a char16_t: U+20AC gives E2 82 AC. ConvertToUtf8 sizes its
    // handles by this maximum.
    out[0] = uint8_t(0xE0 | (code >> 12));
    out[1] = uint8_t(0x80 | ((code >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (code & 0x3F));
    return 3;
}

} // namespace

Net_BufferPool::~Net_BufferPool()
{
    BufferSegment* s = fFirst;
    while (s) {
        // Read before the segment is deleted, since the link is part of it.
        BufferSegment* next = s->next;
        if (s->converted) {
            TbHandleUnlock(s->converted);
            TbHandleDispose(s->converted);
        }
        if (s->ownText)
            FreeTextBuffer(&s->text);
        else
            ReleaseBlock(s);
        delete s;
        s = next;
    }
}

// Frees an outside block the chain owns. Borrowed blocks stay with their owner, and a block
// without a release function goes back through TbPtrDispose.
void Net_BufferPool::ReleaseBlock(BufferSegment* s)
{
    if (s->borrowed || s->data == nullptr)
        return;
    if (s->release)
        s->release(s->data);
    else
        TbPtrDispose(Ptr(s->data));
    // Marks the block as gone: the destructor visits converted segments again and must not free
    // their source twice.
    s->data = nullptr;
}

// The segment must not be in a list yet and its next must be null, as it becomes the end of the
// chain.
BufferSegment* Net_BufferPool::Append(BufferSegment* s)
{
    if (fLast)
        fLast->next = s;
    else
        fFirst = s;
    fLast = s;
    fCurrent = s;
    return s;
}

TextBuffer* Net_BufferPool::AddTextSegment(bool convert)
{
    auto* s = new (std::nothrow) BufferSegment;
    if (s == nullptr)
        return nullptr;
    TextBufferInit(&s->text, false, false);
    // A missing handle is how a failed initialisation shows. The segment is not linked yet, so
    // deleting it is enough.
    if (s->text.handle == nullptr) {
        delete s;
        return nullptr;
    }
    s->state = convert ? kSegmentToUtf8 : kSegmentAsIs;
    // The pointer stays good while more segments are added, because segments are linked and do not
    // move. It must not be used after the segment has been converted.
    return &Append(s)->text;
}

bool Net_BufferPool::AddDataSegment(void* data, int32_t length, int16_t state, bool borrowed,
                                    NetSegmentRelease release)
{
    auto* s = new (std::nothrow) BufferSegment;
    // Ownership passed with the call, so the block must go even though no segment holds it. A
    // temporary segment on the stack lets ReleaseBlock apply its usual rules.
    if (s == nullptr) {
        BufferSegment orphan;
        orphan.ownText = false;
        orphan.borrowed = borrowed;
        orphan.data = data;
        orphan.release = release;
        ReleaseBlock(&orphan);
        return false;
    }
    s->ownText = false;
    s->borrowed = borrowed;
    s->data = data;
    s->length = length < 0 ? 0 : length;
    s->release = release;
    // Any state other than 1 becomes 0, so a caller cannot mark a segment as converted without a
    // handle.
    s->state = state == kSegmentToUtf8 ? kSegmentToUtf8 : kSegmentAsIs;
    Append(s);
    return true;
}

OSErr Net_BufferPool::ConvertToUtf8()
{
    for (BufferSegment* s = fFirst; s; s = s->next) {
        // Converted segments have state 2 and are passed over, so calling this again does not
        // encode text twice.
        if (s->state != kSegmentToUtf8)
            continue;
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        if (s->ownText) {
            count = TextBufferLength(&s->text);
            bytes = reinterpret_cast<const uint8_t*>(TextBufferLock(&s->text));
        } else {
            count = s->length;
            bytes = static_cast<const uint8_t*>(s->data);
        }
        // The worst case is three bytes for each byte; a count above 715827882 would overflow the
        // 32-bit size. The other segments are still converted, but the error remains.
        if (int64_t(count) * 3 > INT32_MAX) {
            fError = memFullErr;
            continue;
        }
        Handle h = TbHandleNew(count * 3);
        if (h == nullptr) {
            fError = memFullErr;
            continue;
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(*h);
        int32_t written = 0;
        for (int32_t i = 0; i < count; ++i)
            written += MacByteToUtf8(bytes[i], out + written);
        // Two source bytes, one ASCII and one that takes two bytes, get 6 bytes at first, use 3
        // and are cut to 3.
        TbHandleSetSize(h, written); // shrinking never fails
        // Locked until the destructor, so that pointers from SegmentData into it stay valid.
        TbHandleLock(h);
        s->converted = h;
        s->state = kSegmentConverted;
        // The source goes at once, so only one segment at a time exists in both forms.
        if (s->ownText)
            FreeTextBuffer(&s->text);
        else
            ReleaseBlock(s);
    }
    return fError;
}

const void* Net_BufferPool::SegmentData(const BufferSegment* s, int32_t& length)
{
    // Set before any return, so the caller's length is defined on every path.
    length = 0;
    if (s == nullptr)
        return nullptr;
    if (s->state == kSegmentConverted) {
        length = s->converted ? TbHandleGetSize(s->converted) : 0;
        return s->converted ? *s->converted : nullptr;
    }
    if (s->ownText) {
        length = TextBufferLength(&s->text);
        return s->text.handle ? *s->text.handle : nullptr;
    }
    length = s->length;
    return s->data;
}

// Counts the bytes as they are now. Before conversion a character that will take two bytes counts
// as one, so a length to be announced must be taken after ConvertToUtf8.
int32_t Net_BufferPool::TotalLength() const
{
    int64_t total = 0;
    for (const BufferSegment* s = fFirst; s; s = s->next) {
        int32_t length = 0;
        SegmentData(s, length);
        total += length;
    }
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

const void* Net_BufferPool::First(int32_t& length)
{
    fCurrent = fFirst;
    return SegmentData(fCurrent, length);
}

const void* Net_BufferPool::Next(int32_t& length)
{
    // At the end of the chain the answer is null with length 0, and the cursor stays on the last
    // segment.
    length = 0;
    if (fCurrent == nullptr || fCurrent->next == nullptr)
        return nullptr;
    fCurrent = fCurrent->next;
    return SegmentData(fCurrent, length);
}

int32_t Net_BufferPool::SendSegments(const std::function<int32_t(const void* data, int32_t length)>& send)
{
    // Conversion of the whole chain comes before the first send, so a failure cannot leave half a
    // message on the connection.
    if (ConvertToUtf8() != noErr)
        return fError;
    for (BufferSegment* segment = fFirst; segment; segment = segment->next) {
        fCurrent = segment;
        int32_t length = 0;
        const void* data = SegmentData(segment, length);
        if (length > 0 && data)
            if (const int32_t result = send(data, length); result != 0)
                return result;
    }
    return 0;
}
