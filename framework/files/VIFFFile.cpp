// IFF chunk reading and writing: one set of rules over two kinds of stream (the
// record stream of the flat functions, a VStream for CIFF_File).
#include "framework/files/VIFFFile.h"

#include "framework/core/VString.h"
#include "framework/files/VStream.h"
#include "framework/text/WideString.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Used as the index into the handler table of RecordStreamIO::Handle, so the order list, prop,
// form, cat has to match the order of the entries there.
enum GroupKind { kGroupList, kGroupProp, kGroupForm, kGroupCat };

// PROP is left out: ReadList takes it inside a LIST, but BeginChunk and GetChunkHeader refuse it
// as the outermost chunk.
bool IsTopGroupId(uint32_t id)
{
    return id == kIFFForm || id == kIFFList || id == kIFFCat;
}

bool IsGroupId(uint32_t id)
{
    return IsTopGroupId(id) || id == kIFFProp;
}

} // namespace

// What the shared rules need of a stream and of the group handlers.
class IFFStreamIO {
public:
    virtual ~IFFStreamIO() = default;
    // Bytes read, or a negative code.
    virtual int32_t Read(void* buffer, int32_t n) = 0;
    // Write and MoveBy answer 0 for success; the shared rules turn every other answer into
    // kIFFStreamError.
    virtual int32_t Write(const void* buffer, int32_t n) = 0;
    virtual int32_t MoveBy(int32_t delta) = 0;
    // The stream move of a skip, with the form's own answers.
    virtual int32_t Skip(IFFContext* context, int32_t n) = 0;
    // Answers what the group's handler returned. In ReadList 0 goes on to the next group and
    // anything else ends the loop.
    virtual int32_t Handle(GroupKind kind, IFFContext* context, const IFFClientFrame* frame) = 0;
    // The class form follows the context the reader is working in.
    virtual void SetCurrent(IFFContext*) { }
};

namespace {

void ClearContext(IFFContext* c)
{
    // All zero is the state the rules start from: chunkId 0 means no chunk is open, and position,
    // bytesDone and swap begin at 0. The context has to stay a plain record for this to work.
    std::memset(c, 0, sizeof *c);
}

// Writer.

int32_t BeginChunk(IFFStreamIO& io, IFFContext* c, OSType id, int32_t size)
{
    // A chunk must be ended before the next begins. Ids that are zero or negative as signed
    // numbers are refused because the reader returns ids and error codes through the same int32_t.
    if (c->chunkId != 0 || int32_t(id) <= 0)
        return kIFFClientError;
    // Only one top-level group is written.
    if (c->parent == nullptr && (!IsTopGroupId(id) || c->position != 0))
        return kIFFClientError;
    if (size != kIFFSizeUnknown && size < 0)
        return kIFFClientError;
    const int64_t known = size == kIFFSizeUnknown ? 0 : size;
    // The 8 header bytes count against the bound too: with bound 20 and position 8 a chunk of 4
    // fits exactly (8 + 8 + 4) and one of 5 is refused. An unknown size counts as 0 here and
    // WriteBytes checks it as the data comes. The pad byte needs no test, since chunks start at
    // even positions and bounds are even.
    if (c->bound != kIFFSizeUnknown && int64_t(c->position) + 8 + known > c->bound)
        return kIFFClientError;
    uint8_t header[8];
    const uint32_t sizeBits = uint32_t(size);
    // Id and size go out in host byte order; GetChunkHeader finds out from the top group's id
    // whether the reader has to swap.
    std::memcpy(header, &id, 4);
    std::memcpy(header + 4, &sizeBits, 4);
    if (io.Write(header, 8) != 0)
        return kIFFStreamError;
    // The context changes after the header is written, so a refused or failed call leaves no chunk
    // open.
    c->chunkId = int32_t(id);
    c->chunkSize = size;
    c->bytesDone = 0;
    c->position += 8;
    return kIFFOkay;
}

int32_t WriteBytes(IFFStreamIO& io, IFFContext* c, const void* buffer, int32_t n)
{
    if (c->chunkId == 0 || n < 0)
        return kIFFClientError;
    // Three limits apply before anything is written: the enclosing bound, the size announced in
    // the header, and the range of the 32-bit position, which matters when the other two are
    // unknown.
    if (c->bound != kIFFSizeUnknown && int64_t(c->position) + n > c->bound)
        return kIFFClientError;
    if (c->chunkSize != kIFFSizeUnknown && int64_t(c->bytesDone) + n > c->chunkSize)
        return kIFFClientError;
    if (int64_t(c->position) + n > INT32_MAX)
        return kIFFClientError;
    if (n > 0 && io.Write(buffer, n) != 0)
        return kIFFStreamError;
    c->bytesDone += n;
    c->position += n;
    return kIFFOkay;
}

int32_t EndChunk(IFFStreamIO& io, IFFContext* c)
{
    if (c->chunkId == 0)
        return kIFFClientError;
    if (c->chunkSize == kIFFSizeUnknown) {
        // Back to the size field, patched in host order like the header itself.
        const uint32_t size = uint32_t(c->bytesDone);
        // The stream stands right after the data, and the size field lies 4 bytes before the data.
        // After 10 bytes it moves back 14, writes 4 and moves on 10, so it ends where it began.
        if (io.MoveBy(-(c->bytesDone + 4)) != 0 || io.Write(&size, 4) != 0 || io.MoveBy(c->bytesDone) != 0)
            return kIFFStreamError;
        c->chunkSize = c->bytesDone;
    } else if (c->chunkSize != c->bytesDone) {
        // A chunk announced with a size has to be filled exactly; too few bytes leave it open so
        // that the rest can still be written.
        return kIFFClientError;
    }
    // The pad byte keeps the next chunk on an even position. It counts in position but not in the
    // stored size: 5 data bytes store size 5 and take up 6.
    if ((c->bytesDone & 1) != 0) {
        const uint8_t pad = 0;
        if (io.Write(&pad, 1) != 0)
            return kIFFStreamError;
        c->position += 1;
    }
    c->chunkId = 0;
    c->chunkSize = 0;
    c->bytesDone = 0;
    return kIFFOkay;
}

int32_t OpenGroupWrite(IFFContext* parent, IFFContext* child)
{
    // A group lives inside an open chunk of its parent, normally after the 4 subtype bytes that
    // StartGroup writes.
    if (parent->chunkId == 0 || (parent->position & 1) != 0)
        return kIFFClientError;
    int32_t bound = parent->bound;
    if (parent->chunkSize != kIFFSizeUnknown) {
        // The chunk's end, counted from the start of the IFF data: at position 12 with size 100
        // and 4 bytes done it is 12 + 100 - 4 = 108. The child gets this or the parent's own
        // bound, whichever is smaller.
        const int64_t chunkEnd = int64_t(parent->position) + parent->chunkSize - parent->bytesDone;
        if (bound == kIFFSizeUnknown || chunkEnd < bound)
            bound = int32_t(chunkEnd);
    }
    // With an odd bound a last odd chunk could fit while its pad byte did not.
    if (bound != kIFFSizeUnknown && (bound & 1) != 0)
        return kIFFClientError;
    ClearContext(child);
    child->parent = parent;
    child->frame = parent->frame;
    child->stream = parent->stream;
    child->position = parent->position;
    child->bound = bound;
    return kIFFOkay;
}

int32_t CloseGroupWrite(IFFContext* child)
{
    if (child->chunkId != 0)
        return kIFFClientError;
    IFFContext* parent = child->parent;
    if (parent != nullptr) {
        // The child wrote to the same stream, so the parent is credited with everything it put
        // there, headers and pads included. A parent at position 12 with 4 bytes done, whose child
        // wrote one 5-byte chunk, goes to position 26 and 18 bytes done; EndChunk stores that 18
        // when the size was unknown.
        parent->bytesDone += child->position - parent->position;
        parent->position = child->position;
    }
    return kIFFOkay;
}

// Nothing is rolled back on failure: once the header is out, an error from the later steps leaves
// the parent's chunk open. A known size has to include the 4 subtype bytes.
int32_t StartGroup(IFFStreamIO& io, IFFContext* parent, OSType id, int32_t size, OSType subtype,
                   IFFContext* child)
{
    int32_t r = BeginChunk(io, parent, id, size);
    if (r == 0)
        r = WriteBytes(io, parent, &subtype, 4);
    if (r == 0)
        r = OpenGroupWrite(parent, child);
    return r;
}

int32_t EndGroup(IFFStreamIO& io, IFFContext* child)
{
    if (child->chunkId != 0 || child->parent == nullptr)
        return kIFFClientError;
    // The parent must take over the child's byte count before EndChunk, which compares or stores
    // that count.
    CloseGroupWrite(child);
    return EndChunk(io, child->parent);
}

int32_t PutChunk(IFFStreamIO& io, IFFContext* c, OSType id, int32_t size, const void* data)
{
    // The size also says how many bytes to take from data, so it has to be known here.
    if (size == kIFFSizeUnknown)
        return kIFFClientError;
    int32_t r = BeginChunk(io, c, id, size);
    if (r == 0)
        r = WriteBytes(io, c, data, size);
    if (r == 0)
        r = EndChunk(io, c);
    return r;
}

// Reader.

int32_t ReadBytes(IFFStreamIO& io, IFFContext* c, void* buffer, int32_t n)
{
    if (n < 0)
        return kIFFClientError;
    // Reads stop at the chunk's end, whatever the stream still holds; asking for too much reads
    // nothing at all.
    if (int64_t(n) > int64_t(c->chunkSize) - c->bytesDone)
        return kIFFShortChunk;
    if (n == 0)
        return kIFFOkay;
    const int32_t got = io.Read(buffer, n);
    if (got < 0)
        return kIFFStreamError;
    // The chunk promised these bytes but the stream ended first. The counters are left as they
    // were, since they move on after a complete read.
    if (got < n)
        return kIFFBadFile;
    c->position += n;
    c->bytesDone += n;
    return kIFFOkay;
}

// n counts bytes, not units, for the read and for the swap alike; three 16-bit words are n = 6.
int32_t ReadUnits(IFFStreamIO& io, IFFContext* c, void* buffer, int32_t n, int32_t unit)
{
    const int32_t r = ReadBytes(io, c, buffer, n);
    if (r == 0 && c->swap != 0) {
        if (unit == 2)
            TbSwap16Array(buffer, n);
        else
            TbSwap32Array(buffer, n);
    }
    return r;
}

int32_t ReadPString(IFFStreamIO& io, IFFContext* c, StringPtr buffer, bool pad)
{
    uint8_t length = 0;
    int32_t r = ReadBytes(io, c, &length, 1);
    if (r != 0)
        return r;
    // Holds an empty string until the characters have arrived, so a failed read leaves no length
    // over missing characters. The buffer needs room for 256 bytes.
    buffer[0] = 0;
    r = ReadBytes(io, c, buffer + 1, length);
    if (r != 0)
        return r;
    buffer[0] = length;
    // Length byte plus characters come to an odd total when the length is even: length 4 takes 5
    // bytes and a pad byte, length 3 takes 4 and none.
    if (pad && (length & 1) == 0) {
        uint8_t padByte = 0;
        r = ReadBytes(io, c, &padByte, 1);
    }
    return r;
}

int32_t GetChunkHeader(IFFStreamIO& io, IFFContext* c)
{
    // Skip the rest of the current chunk and its pad byte.
    const int64_t rest = int64_t(c->chunkSize) + (c->chunkSize & 1) - c->bytesDone;
    int32_t r = io.Skip(c, int32_t(rest));
    if (r != 0) {
        c->chunkId = r;
        return r;
    }
    c->bytesDone = 0;
    c->subtype = 0;
    // Set beforehand, so the failure returns below that give no code of their own leave
    // kIFFBadFile in the context.
    c->chunkId = kIFFBadFile;
    const int64_t remaining = int64_t(c->bound) - c->position;
    // Ending exactly on the bound is the normal end of a level; 1 to 7 bytes left over cannot hold
    // a header and mean damage.
    if (remaining == 0) {
        c->chunkId = kIFFEndMark;
        c->chunkSize = 0;
        return kIFFEndMark;
    }
    if (remaining < 8) {
        c->chunkSize = remaining < 0 ? 0 : int32_t(remaining);
        return kIFFBadFile;
    }
    uint8_t header[8];
    const int32_t got = io.Read(header, 8);
    if (got < 0) {
        c->chunkSize = 0;
        c->chunkId = kIFFStreamError;
        return kIFFStreamError;
    }
    if (got < 8) {
        c->chunkSize = 0;
        return kIFFBadFile;
    }
    uint32_t id;
    uint32_t size;
    std::memcpy(&id, header, 4);
    std::memcpy(&size, header + 4, 4);
    if (c->swap != 0) {
        id = TbByteSwap32(id);
        size = TbByteSwap32(size);
    }
    // Byte order is decided at the top level: an id that makes sense only when reversed sets swap,
    // and EnterGroup hands the flag down to every nested group. An id that fits neither way is no
    // IFF data.
    if (c->parent == nullptr && !IsTopGroupId(id)) {
        if (!IsTopGroupId(TbByteSwap32(id))) {
            c->chunkSize = 0;
            c->chunkId = kIFFNotIFF;
            return kIFFNotIFF;
        }
        c->swap = 1;
        id = TbByteSwap32(id);
        size = TbByteSwap32(size);
    }
    c->position += 8;
    const int64_t after = int64_t(c->bound) - c->position;
    // A positive return is a chunk id and anything else a code, so an id outside the positive
    // range cannot be passed on.
    if (int32_t(id) <= 0) {
        c->chunkSize = 0;
        return kIFFBadFile;
    }
    // A chunk may not reach past its level. Its size is cut to what is left, but the header is
    // still refused.
    if (int32_t(size) < 0 || int64_t(int32_t(size)) > after) {
        c->chunkSize = int32_t(after);
        return kIFFBadFile;
    }
    c->chunkId = int32_t(id);
    c->chunkSize = int32_t(size);
    // A group's first 4 bytes are its subtype. ReadBytes counts them as done, so a child entered
    // next starts right behind them, and a group shorter than 4 bytes is refused as a short chunk.
    if (IsGroupId(id)) {
        uint32_t subtype = 0;
        r = ReadBytes(io, c, &subtype, 4);
        if (r != 0) {
            c->chunkId = r;
            return r;
        }
        c->subtype = int32_t(c->swap != 0 ? TbByteSwap32(subtype) : subtype);
    }
    return int32_t(id);
}

int32_t EnterGroup(IFFContext* parent, IFFContext* child)
{
    ClearContext(child);
    child->parent = parent;
    child->frame = parent->frame;
    child->stream = parent->stream;
    child->position = parent->position;
    child->swap = parent->swap;
    // End of the group, reckoned as in OpenGroupWrite: position 12, size 100 and 4 bytes done give
    // 108. It must be even and lie within the parent's bound.
    const int64_t bound = int64_t(parent->position) + parent->chunkSize - parent->bytesDone;
    if (bound > parent->bound || (bound & 1) != 0 || bound < parent->position) {
        // Nothing can be read from a refused group; leaving it still works.
        child->bound = child->position;
        return kIFFBadFile;
    }
    child->bound = int32_t(bound);
    return kIFFOkay;
}

// Credits the parent with what the child consumed. The child need not have read everything: the
// parent's next GetChunkHeader skips the remainder. A top context has no parent and is left
// unchanged.
void LeaveGroup(IFFContext* child)
{
    IFFContext* parent = child->parent;
    if (parent == nullptr)
        return;
    parent->bytesDone += child->position - parent->position;
    parent->position = child->position;
}

// Walks the groups of a LIST or a CAT and hands each to its handler until the level ends or
// something fails. Plain chunks are not allowed at this level: their positive id ends the loop and
// becomes kIFFBadFile.
int32_t ReadList(IFFStreamIO& io, IFFContext* parent, const IFFClientFrame* frame)
{
    IFFContext list;
    int32_t r = EnterGroup(parent, &list);
    if (r != 0)
        return r;
    const bool isList = uint32_t(parent->chunkId) == kIFFList;
    bool propAllowed = isList;
    // Groups inside a LIST see the frame passed in, which its PROP handlers can fill; a CAT keeps
    // the frame that EnterGroup copied from the parent.
    if (isList)
        list.frame = frame;
    // Set once for the whole loop, so a handler of the class form that enters a group has to leave
    // it again before returning, or the next handler would work in the wrong context.
    io.SetCurrent(&list);
    do {
        r = GetChunkHeader(io, &list);
        // PROP may appear in a LIST and just before its other groups, because it holds defaults
        // for them. The continue jumps to the loop's condition, so a failed PROP still ends the
        // loop.
        if (uint32_t(r) == kIFFProp) {
            r = propAllowed ? io.Handle(kGroupProp, &list, frame) : kIFFBadFile;
            continue;
        }
        propAllowed = false;
        if (uint32_t(r) == kIFFCat)
            r = io.Handle(kGroupCat, &list, frame);
        else if (uint32_t(r) == kIFFForm)
            r = io.Handle(kGroupForm, &list, frame);
        else if (uint32_t(r) == kIFFList)
            r = io.Handle(kGroupList, &list, frame);
    } while (r == 0);
    LeaveGroup(&list);
    // The list context is a local variable, so the current pointer must be put back before it goes
    // out of scope.
    io.SetCurrent(parent);
    if (r == kIFFEndMark)
        return kIFFOkay;
    return r > 0 ? kIFFBadFile : r;
}

// Inside a FORM nested groups and plain chunks are both fine, but a PROP is not; the refusal is
// stored in chunkId too, so context and return value agree.
int32_t GetFormChunkHeader(IFFStreamIO& io, IFFContext* c)
{
    int32_t r = GetChunkHeader(io, c);
    if (uint32_t(r) == kIFFProp)
        c->chunkId = r = kIFFBadFile;
    return r;
}

// A PROP holds plain chunks, so any group id found in it is damage.
int32_t GetPropChunkHeader(IFFStreamIO& io, IFFContext* c)
{
    int32_t r = GetChunkHeader(io, c);
    if (r > 0 && IsGroupId(uint32_t(r)))
        c->chunkId = r = kIFFBadFile;
    return r;
}

// Nested groups go straight to their handlers and the handler's result comes back; a plain chunk's
// id is returned for the caller to deal with. The chunk size and byte count stay as they were, so
// the next header read still skips whatever a handler left unread.
int32_t DispatchGroup(IFFStreamIO& io, IFFContext* c)
{
    int32_t r = GetChunkHeader(io, c);
    if (uint32_t(r) == kIFFCat)
        c->chunkId = r = io.Handle(kGroupCat, c, c->frame);
    else if (uint32_t(r) == kIFFForm)
        c->chunkId = r = io.Handle(kGroupForm, c, c->frame);
    else if (uint32_t(r) == kIFFList)
        c->chunkId = r = io.Handle(kGroupList, c, c->frame);
    else if (uint32_t(r) == kIFFProp)
        c->chunkId = r = kIFFBadFile;
    return r;
}

// The top-level header and its handler; the reader is already open.
int32_t ParseTop(IFFStreamIO& io, IFFContext* top)
{
    int32_t r = GetChunkHeader(io, top);
    if (uint32_t(r) == kIFFCat)
        r = io.Handle(kGroupCat, top, top->frame);
    else if (uint32_t(r) == kIFFForm)
        r = io.Handle(kGroupForm, top, top->frame);
    else if (uint32_t(r) == kIFFList)
        r = io.Handle(kGroupList, top, top->frame);
    LeaveGroup(top);
    // No group id is left over here, so a positive value can come just from a handler; it is not
    // let through as if it were a code.
    return r > 0 ? kIFFNotIFF : r;
}

// The flat form over the record stream.
class RecordStreamIO : public IFFStreamIO {
public:
    explicit RecordStreamIO(RTPBStream* stream) : fStream(stream) { }

    int32_t Read(void* buffer, int32_t n) override { return RTPBStreamRead(fStream, buffer, n); }
    int32_t Write(const void* buffer, int32_t n) override { return RTPBStreamWrite(fStream, buffer, n); }
    int32_t MoveBy(int32_t delta) override { return RTPBStreamSetPos(fStream, delta, kTbFromMark); }
    int32_t Skip(IFFContext* c, int32_t n) override
    {
        if (n <= 0)
            return kIFFOkay;
        // A move that the stream stops at its end is no error here: the next
        // header read finds the level short.
        const int16_t r = RTPBStreamSetPos(fStream, n, kTbFromMark);
        if (r != 0 && r != eofErr)
            return kIFFBadFile;
        c->position += n;
        return kIFFOkay;
    }
    int32_t Handle(GroupKind kind, IFFContext* c, const IFFClientFrame* frame) override
    {
        // Without a frame, or with an empty slot in it, the group is accepted unread and the next
        // header read passes over it.
        if (frame == nullptr)
            return kIFFOkay;
        const IFFHandler handlers[] = {frame->list, frame->prop, frame->form, frame->cat};
        return handlers[kind] != nullptr ? handlers[kind](c) : kIFFOkay;
    }

private:
    RTPBStream* fStream;
};

// The wrapper holds nothing but the stream pointer, so one is made for each call. Child contexts
// inherit that pointer. Contexts opened through CIFF_File have none and cannot be used with the
// flat functions.
RecordStreamIO IOOf(const IFFContext* c)
{
    return RecordStreamIO(c->stream);
}

} // namespace

// Flat writer.

int32_t IFFOpenWrite(RTPBStream* stream, IFFContext* context, int32_t bound)
{
    ClearContext(context);
    context->stream = stream;
    context->bound = bound;
    if (RTPBStreamSetPos(stream, 0, kTbFromStart) != 0)
        return kIFFStreamError;
    // An even bound is what lets EndChunk write a pad byte without checking for room.
    if (bound != kIFFSizeUnknown && (bound & 1) != 0)
        return kIFFClientError;
    return kIFFOkay;
}

int32_t IFFBeginChunk(IFFContext* context, OSType id, int32_t size)
{
    RecordStreamIO io = IOOf(context);
    return BeginChunk(io, context, id, size);
}

int32_t IFFWriteBytes(IFFContext* context, const void* buffer, int32_t n)
{
    RecordStreamIO io = IOOf(context);
    return WriteBytes(io, context, buffer, n);
}

int32_t IFFEndChunk(IFFContext* context)
{
    RecordStreamIO io = IOOf(context);
    return EndChunk(io, context);
}

int32_t IFFOpenGroupWrite(IFFContext* parent, IFFContext* child)
{
    return OpenGroupWrite(parent, child);
}

// Closing the top context checks that its last chunk was ended and does no more; the flat form
// leaves the file's length alone.
int32_t IFFCloseGroupWrite(IFFContext* child)
{
    return CloseGroupWrite(child);
}

int32_t IFFStartGroup(IFFContext* parent, OSType id, int32_t size, OSType subtype, IFFContext* child)
{
    RecordStreamIO io = IOOf(parent);
    return StartGroup(io, parent, id, size, subtype, child);
}

int32_t IFFEndGroup(IFFContext* child)
{
    // Tested before the stream wrapper is made, because the stream is taken from the parent.
    if (child->parent == nullptr)
        return kIFFClientError;
    RecordStreamIO io = IOOf(child->parent);
    return EndGroup(io, child);
}

int32_t IFFPutChunk(IFFContext* context, OSType id, int32_t size, const void* data)
{
    RecordStreamIO io = IOOf(context);
    return PutChunk(io, context, id, size, data);
}

// Flat reader.

int32_t IFFOpenRead(RTPBStream* stream, IFFContext* context, const IFFClientFrame* frame)
{
    ClearContext(context);
    context->stream = stream;
    context->frame = frame;
    int32_t size = 0;
    if (RTPBStreamGetEnd(stream, &size) != 0)
        return kIFFStreamError;
    // The file's length is the outermost limit, from which all nested bounds are narrowed down.
    context->bound = size;
    if (size < 8)
        return kIFFNotIFF;
    if (RTPBStreamSetPos(stream, 0, kTbFromStart) != 0)
        return kIFFStreamError;
    return kIFFOkay;
}

int32_t IFFGetChunkHeader(IFFContext* context)
{
    RecordStreamIO io = IOOf(context);
    return GetChunkHeader(io, context);
}

int32_t IFFEnterGroup(IFFContext* parent, IFFContext* child)
{
    return EnterGroup(parent, child);
}

void IFFLeaveGroup(IFFContext* child)
{
    LeaveGroup(child);
}

int32_t IFFSkip(IFFContext* context, int32_t n)
{
    RecordStreamIO io = IOOf(context);
    return io.Skip(context, n);
}

int32_t IFFReadBytes(IFFContext* context, void* buffer, int32_t n)
{
    RecordStreamIO io = IOOf(context);
    return ReadBytes(io, context, buffer, n);
}

int32_t IFFReadWords(IFFContext* context, void* buffer, int32_t n)
{
    RecordStreamIO io = IOOf(context);
    return ReadUnits(io, context, buffer, n, 2);
}

int32_t IFFReadLongs(IFFContext* context, void* buffer, int32_t n)
{
    RecordStreamIO io = IOOf(context);
    return ReadUnits(io, context, buffer, n, 4);
}

int32_t IFFReadPString(IFFContext* context, StringPtr buffer)
{
    RecordStreamIO io = IOOf(context);
    return ReadPString(io, context, buffer, true);
}

int32_t IFFParseFile(RTPBStream* stream, const IFFClientFrame* frame)
{
    IFFContext top;
    const int32_t r = IFFOpenRead(stream, &top, frame);
    if (r != 0)
        return r;
    RecordStreamIO io(stream);
    return ParseTop(io, &top);
}

int32_t IFFReadList(IFFContext* parent, const IFFClientFrame* frame)
{
    RecordStreamIO io = IOOf(parent);
    return ReadList(io, parent, frame);
}

int32_t IFFReadCat(IFFContext* parent)
{
    // A CAT brings no properties of its own, so its groups see the frame already in force.
    RecordStreamIO io = IOOf(parent);
    return ReadList(io, parent, parent->frame);
}

int32_t IFFGetFormChunkHeader(IFFContext* context)
{
    RecordStreamIO io = IOOf(context);
    return GetFormChunkHeader(io, context);
}

int32_t IFFDispatchGroup(IFFContext* context)
{
    RecordStreamIO io = IOOf(context);
    return DispatchGroup(io, context);
}

int32_t IFFGetPropChunkHeader(IFFContext* context)
{
    RecordStreamIO io = IOOf(context);
    return GetPropChunkHeader(io, context);
}

// A ready-made handler for groups that are to be passed over: it reads nothing, and the next
// header read skips the contents.
int32_t IFFAcceptGroup(IFFContext*)
{
    return kIFFOkay;
}

// The class form over a VStream.

class IFFStreamIO_VStream : public IFFStreamIO {
public:
    explicit IFFStreamIO_VStream(CIFF_File* file) : fFile(file) { }

    int32_t Read(void* buffer, int32_t n) override
    {
        int32_t count = n;
        const int16_t r = fFile->fStream->GetData(buffer, &count);
        // Reaching the end is not an error at this point: the shorter count goes back and
        // ReadBytes turns it into kIFFBadFile.
        if (r != 0 && r != kFileEndOfData)
            return kIFFStreamError;
        return count;
    }
    int32_t Write(const void* buffer, int32_t n) override { return fFile->fStream->PutData(buffer, n); }
    int32_t MoveBy(int32_t delta) override { return fFile->fStream->SetPosBy(delta); }
    int32_t Skip(IFFContext* c, int32_t n) override
    {
        // Unlike the record form, which takes a negative skip as nothing to do, this one refuses
        // it.
        if (n < 0)
            return kIFFClientError;
        if (n == 0)
            return kIFFOkay;
        if (fFile->fStream->SetPosBy(n) != 0)
            return kIFFBadFile;
        c->position += n;
        return kIFFOkay;
    }
    // The frame is not used: the class form keeps such state in the derived object, whose virtual
    // methods are the handlers.
    int32_t Handle(GroupKind kind, IFFContext* c, const IFFClientFrame*) override
    {
        switch (kind) {
        case kGroupList:
            return fFile->OnList(c);
        case kGroupProp:
            return fFile->OnProp(c);
        case kGroupForm:
            return fFile->OnForm(c);
        case kGroupCat:
            return fFile->OnCat(c);
        }
        return kIFFOkay;
    }
    void SetCurrent(IFFContext* c) override { fFile->fCurrent = c; }

private:
    CIFF_File* fFile;
};

CIFF_File::CIFF_File(VStream* stream) : fStream(stream) { }

// These defaults accept a group without reading it, so a derived class overrides just the kinds it
// cares about.
int32_t CIFF_File::OnForm(IFFContext*) { return kIFFOkay; }
int32_t CIFF_File::OnCat(IFFContext*) { return kIFFOkay; }
int32_t CIFF_File::OnList(IFFContext*) { return kIFFOkay; }
int32_t CIFF_File::OnProp(IFFContext*) { return kIFFOkay; }

// Writer.

int32_t CIFF_File::OpenWrite(IFFContext* context, int32_t bound)
{
    ClearContext(context);
    context->bound = bound;
    fCurrent = context;
    // The IFF data may begin inside a larger stream. Context positions count from that start: with
    // offset 100, position 12 is byte 112 of the stream.
    if (fStream->SetPos(fStartOffset) != 0)
        return kIFFStreamError;
    if (bound != kIFFSizeUnknown && (bound & 1) != 0)
        return kIFFClientError;
    fOpen = true;
    return kIFFOkay;
}

int32_t CIFF_File::OpenGroupWrite(IFFContext* child)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    // The :: selects the shared rule; without it the name would find this method again. The child
    // becomes current when the rule accepts it, and has to stay alive until it is closed.
    const int32_t r = ::OpenGroupWrite(fCurrent, child);
    if (r == 0)
        fCurrent = child;
    return r;
}

int32_t CIFF_File::CloseGroupWrite()
{
    IFFContext* child = fCurrent;
    if (child == nullptr)
        return kIFFClientError;
    fCurrent = child->parent;
    if (child->chunkId != 0)
        return kIFFClientError;
    if (child->parent != nullptr)
        return ::CloseGroupWrite(child);
    fOpen = false;
    // Closing the top level gives the stream the length of what was written: offset 100 and 26
    // bytes ask for size 126.
    return fStream->SetSize(fStartOffset + child->position) != 0 ? kIFFStreamError : kIFFOkay;
}

int32_t CIFF_File::BeginChunk(OSType id, int32_t size)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::BeginChunk(io, fCurrent, id, size);
}

int32_t CIFF_File::WriteBytes(const void* buffer, int32_t n)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::WriteBytes(io, fCurrent, buffer, n);
}

int32_t CIFF_File::WriteByte(uint8_t value)
{
    return WriteBytes(&value, 1);
}

int32_t CIFF_File::WriteWord(int16_t value)
{
    return WriteBytes(&value, 2);
}

// Written in host order like the headers, so ReadLongs can bring the value back with the same swap
// flag.
int32_t CIFF_File::WriteLong(int32_t value)
{
    return WriteBytes(&value, 4);
}

int32_t CIFF_File::EndChunk()
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::EndChunk(io, fCurrent);
}

int32_t CIFF_File::StartGroup(OSType id, int32_t size, OSType subtype, IFFContext* child)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    const int32_t r = ::StartGroup(io, fCurrent, id, size, subtype, child);
    if (r == 0)
        fCurrent = child;
    return r;
}

int32_t CIFF_File::EndGroup()
{
    IFFContext* child = fCurrent;
    if (child == nullptr || child->parent == nullptr || child->chunkId != 0)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    // The parent becomes current again before the shared rule ends the parent's chunk, so the next
    // BeginChunk writes beside the group, not inside it.
    fCurrent = child->parent;
    return ::EndGroup(io, child);
}

int32_t CIFF_File::PutChunk(OSType id, int32_t size, const void* data)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::PutChunk(io, fCurrent, id, size, data);
}

namespace {
// A string chunk's two 32-bit fields, then its characters.
int32_t WriteStringFields(CIFF_File& file, int32_t byteLength, int32_t kind, const void* chars)
{
    // The length counts bytes, not characters: a 3-character Unicode text stores 6.
    int32_t r = file.WriteLong(byteLength);
    if (r == 0)
        r = file.WriteLong(kind);
    if (r == 0)
        r = file.WriteBytes(chars, byteLength);
    return r;
}
} // namespace

int32_t CIFF_File::WriteString(const VString& string)
{
    // The string's own set goes with its bytes, so that a Mac Roman text is read
    // back as Mac Roman.
    const int32_t kind = string.IsUnicode() ? kCharSetUni : string.IsAnsi() ? kCharSetAnsi : kCharSetMac;
    // Multiplied in 64 bits, because a long Unicode text could pass the 32-bit limit when its
    // length is doubled.
    const int64_t byteLength = int64_t(string.GetLength()) * (kind == kCharSetUni ? 2 : 1);
    if (byteLength > INT32_MAX)
        return kIFFClientError;
    const void* chars = string.LockChars();
    // The result is kept until the characters are unlocked, so a failed write releases them too.
    const int32_t r = WriteStringFields(*this, int32_t(byteLength), kind, chars);
    string.UnlockChars();
    return r;
}

int32_t CIFF_File::WriteWideString(const CWideString& string)
{
    return WriteStringFields(*this, string.GetLength() * 2, kCharSetUni, string.Chars());
}

// Reader.

int32_t CIFF_File::OpenRead(IFFContext* context)
{
    ClearContext(context);
    fCurrent = context;
    const int32_t size = fStream->GetSize();
    if (size <= 0)
        return kIFFStreamError;
    if (int64_t(size) - fStartOffset < 8)
        return kIFFNotIFF;
    context->bound = size - fStartOffset;
    if (fStream->SetPos(fStartOffset) != 0)
        return kIFFStreamError;
    fOpen = true;
    return kIFFOkay;
}

int32_t CIFF_File::EnterGroup(IFFContext* child)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    const int32_t r = ::EnterGroup(fCurrent, child);
    // The child becomes current even when the group was refused, so each EnterGroup is answered by
    // one LeaveGroup. A refused child has no bytes left to read, and leaving it adds nothing to
    // the parent.
    fCurrent = child;
    return r;
}

int32_t CIFF_File::LeaveGroup()
{
    IFFContext* child = fCurrent;
    if (child == nullptr)
        return kIFFClientError;
    ::LeaveGroup(child);
    fCurrent = child->parent;
    // Leaving the context without a parent ends the whole reading session.
    if (fCurrent == nullptr)
        fOpen = false;
    return kIFFOkay;
}

int32_t CIFF_File::Skip(int32_t n)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return io.Skip(fCurrent, n);
}

int32_t CIFF_File::ReadBytes(void* buffer, int32_t n)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::ReadBytes(io, fCurrent, buffer, n);
}

int32_t CIFF_File::ReadWords(void* buffer, int32_t n)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ReadUnits(io, fCurrent, buffer, n, 2);
}

int32_t CIFF_File::ReadLongs(void* buffer, int32_t n)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ReadUnits(io, fCurrent, buffer, n, 4);
}

int32_t CIFF_File::ReadPString(StringPtr buffer, bool pad)
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::ReadPString(io, fCurrent, buffer, pad);
}

int32_t CIFF_File::GetChunkHeader()
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::GetChunkHeader(io, fCurrent);
}

// Shared first half of the two string readers. local must hold 256 bytes. On return *chars is
// local or a malloc block, and the caller frees it when it differs from local, also after an
// error. *byteLength stays 0 unless all the characters were read.
int32_t CIFF_File::ReadStringChunk(uint8_t* local, uint8_t** chars, int32_t* byteLength, int32_t* kind)
{
    *chars = local;
    *byteLength = 0;
    int32_t length = 0;
    int32_t r = ReadLongs(&length, 4);
    if (r == 0)
        r = ReadLongs(kind, 4);
    if (r != 0)
        return r;
    // The stored length is checked against the chunk before anything is allocated.
    if (length < 0 || int64_t(length) > int64_t(fCurrent->chunkSize) - fCurrent->bytesDone)
        return kIFFShortChunk;
    // The limit must match the 256-byte local buffers of ReadString and ReadWideString.
    if (length > 256) {
        *chars = static_cast<uint8_t*>(std::malloc(size_t(length)));
        if (*chars == nullptr) {
            *chars = local;
            return memFullErr;
        }
    }
    r = ReadBytes(*chars, length);
    if (r == 0)
        *byteLength = length;
    return r;
}

namespace {
// UTF-16 characters of a chunk, in host order, in an aligned buffer of n units.
char16_t* UnitsOf(const uint8_t* bytes, int32_t n, bool swap, char16_t* local, int32_t localUnits)
{
    // Up to localUnits the caller's array is used, else a malloc block that the caller frees. With
    // 128 local units every text that fitted the 256-byte buffer fits here too.
    char16_t* units = n <= localUnits ? local : static_cast<char16_t*>(std::malloc(size_t(n) * 2 + 2));
    if (units == nullptr)
        return nullptr;
    // Copied, not cast, since the byte buffer need not be aligned for 16-bit units and the swap
    // must not change the source.
    std::memcpy(units, bytes, size_t(n) * 2);
    if (swap)
        TbSwap16Array(units, n * 2);
    return units;
}
} // namespace

int32_t CIFF_File::ReadString(VString& string)
{
    uint8_t local[256];
    uint8_t* chars = nullptr;
    int32_t length = 0;
    int32_t kind = 0;
    int32_t r = ReadStringChunk(local, &chars, &length, &kind);
    if (r == 0) {
        // An empty text or an unknown character set gives an empty string and no error; a failed
        // read leaves the string as it was.
        if (length == 0 || kind < kCharSetMac || kind > kCharSetUni) {
            string.ClearText(false);
        } else if (kind == kCharSetUni) {
            char16_t localUnits[128];
            // Half the byte length gives the units, so an odd last byte is dropped: 7 bytes give 3
            // characters.
            char16_t* units = UnitsOf(chars, length / 2, fCurrent->swap != 0, localUnits, 128);
            if (units == nullptr) {
                r = memFullErr;
            } else {
                string.ClearText(false);
                string.FromUniChars(units, 0, length / 2);
                if (units != localUnits)
                    std::free(units);
            }
        } else {
            string.FromBytes(chars, 0, length, kind);
        }
    }
    // Done on every path, since ReadStringChunk can fail after it has allocated the block.
    if (chars != local)
        std::free(chars);
    return r;
}

int32_t CIFF_File::ReadWideString(CWideString& string)
{
    uint8_t local[256];
    uint8_t* chars = nullptr;
    int32_t length = 0;
    int32_t kind = 0;
    // Same steps and same freeing rule as ReadString; just the target type differs.
    int32_t r = ReadStringChunk(local, &chars, &length, &kind);
    if (r == 0) {
        if (length == 0 || kind < kCharSetMac || kind > kCharSetUni) {
            string.Empty();
        } else if (kind == kCharSetUni) {
            char16_t localUnits[128];
            char16_t* units = UnitsOf(chars, length / 2, fCurrent->swap != 0, localUnits, 128);
            if (units == nullptr) {
                r = memFullErr;
            } else {
                string = CWideString(units, length / 2);
                if (units != localUnits)
                    std::free(units);
            }
        } else {
            string.AssignChars(chars, length, kind);
        }
    }
    if (chars != local)
        std::free(chars);
    return r;
}

int32_t CIFF_File::ParseFile()
{
    IFFContext top;
    int32_t r = OpenRead(&top);
    if (r == 0) {
        IFFStreamIO_VStream io(this);
        r = ParseTop(io, &top);
    }
    // top is a local variable, and OpenRead makes it current even when it then fails, so the
    // pointer is cleared on every path.
    fCurrent = nullptr;
    fOpen = false;
    return r;
}

int32_t CIFF_File::ReadList()
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    // No frame is needed, as the class form's Handle ignores it.
    return ::ReadList(io, fCurrent, nullptr);
}

int32_t CIFF_File::ReadCat()
{
    // The shared rule tells LIST from CAT by the parent's chunk id, so one call serves both.
    return ReadList();
}

int32_t CIFF_File::GetFormChunkHeader()
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::GetFormChunkHeader(io, fCurrent);
}

int32_t CIFF_File::DispatchGroup()
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::DispatchGroup(io, fCurrent);
}

int32_t CIFF_File::GetPropChunkHeader()
{
    if (fCurrent == nullptr)
        return kIFFClientError;
    IFFStreamIO_VStream io(this);
    return ::GetPropChunkHeader(io, fCurrent);
}

// ---- Unicode texts in chunks

int32_t IFFWriteUniString(IFFContext* context, const std::u16string& s)
{
    // The count leaves out the terminator. "ab" takes 4 + 4 + 2 = 10 bytes, and an empty text is
    // the count alone, which is why the reader stops at 0.
    const int32_t n = int32_t(s.size());
    int32_t r = IFFWriteBytes(context, &n, 4);
    if (r == 0 && n > 0) {
        r = IFFWriteBytes(context, s.data(), n * 2);
        const char16_t zero = 0;
        if (r == 0)
            r = IFFWriteBytes(context, &zero, 2);
    }
    return r;
}

int32_t IFFReadUniString(IFFContext* context, std::u16string* s, int32_t limit)
{
    // Emptied first, so every failure below leaves an empty text and never an old one.
    s->clear();
    int32_t n = 0;
    int32_t r = IFFReadLongs(context, &n, 4);
    if (r != 0 || n == 0)
        return r;
    // A count that cannot lie in what is left of the chunk is damage, found before
    // anything is allocated.
    if (n < 0 || int64_t(n) * 2 + 2 > IFFChunkBytesLeft(context))
        return kIFFShortChunk;
    // One unit more than the count, for the stored terminator: 3 characters read 8 bytes.
    std::u16string units(size_t(n) + 1, u'\0');
    if ((r = IFFReadWords(context, units.data(), (n + 1) * 2)) != 0)
        return r;
    // The whole text has been read by now, so cutting it to the limit keeps the chunk in line for
    // the next field. With 10 characters and limit 4 the first 4 remain; a negative limit counts
    // as 0. The terminator goes as well.
    units.resize(size_t(std::min(n, std::max(limit, 0))));
    *s = std::move(units);
    return 0;
}
