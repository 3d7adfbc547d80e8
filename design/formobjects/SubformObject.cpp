#include "design/formobjects/SubformObject.h"

#include "design/formeditor/FormResource.h"
#include "forms/runtime/FormRecords.h"

#include <new>

namespace {

constexpr OSType kSubformChunk = MakeOSType('S', 'U', 'B', 'F');

} // namespace

int32_t SubformObject::ReadChunk(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFReadWords(c, &fBounds, 8);
    int16_t words[2] = {};
    if (r == 0)
        r = IFFReadWords(c, words, 4);
    if (r == 0)
        r = IFFReadBytes(c, fOptionBytes, 2);
    int32_t longs[2] = {};
    if (r == 0)
        r = IFFReadLongs(c, longs, 8);
    if (r == 0)
        r = IFFReadPStringCut(c, fListForm, 31);
    if (r == 0)
        r = IFFReadPStringCut(c, fDetailForm, 31);
    if (r != 0)
        return r;
    fReference = words[0];
    fOptions = uint16_t(words[1]);
    fSelectionMode = longs[0];
    fFrame = longs[1];
    if (ChunkBytesLeft(c) <= 0 || (r = ReadName(c)) != 0)
        return r;
    return ReadCommonTail(c);
}

int32_t SubformObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFBeginChunk(c, kSubformChunk, kIFFSizeUnknown);
    if (r == 0)
        r = IFFWriteBytes(c, &fBounds, 8);
    if (r == 0)
        r = IFFWrite16(c, fReference);
    if (r == 0)
        r = IFFWrite16(c, int16_t(fOptions));
    if (r == 0)
        r = IFFWriteBytes(c, fOptionBytes, 2);
    if (r == 0)
        r = IFFWrite32(c, fSelectionMode);
    if (r == 0)
        r = IFFWrite32(c, fFrame);
    if (r == 0)
        r = IFFWritePStringExact(c, fListForm);
    if (r == 0)
        r = IFFWritePStringExact(c, fDetailForm);
    if (r == 0)
        r = WriteName(c);
    if (r == 0)
        r = WriteCommonTail(c);
    if (r == 0)
        r = IFFEndChunk(c);
    return r;
}

Handle SubformObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewRecord(kKindSubform, kSubformRecordSize);
    if (h == nullptr)
        return nullptr;
    SetWord(h, kSubformFieldOffset, fReference);
    formrec::SetName(h, kSubformNameOffset, fListForm);
    SetWord(h, kSubformOptionsOffset, int16_t(fOptions));
    SetByte(h, kSubformOptionBytesOffset, fOptionBytes[0]);
    SetByte(h, kSubformOptionBytesOffset + 1, fOptionBytes[1]);
    SetLong(h, kSubformSelectionModeOffset, uint32_t(fSelectionMode));
    SetLong(h, kSubformFrameOffset, uint32_t(fFrame));
    formrec::SetName(h, kSubformDetailNameOffset, fDetailForm);
    return h;
}

void RegisterSubformObject()
{
    RegisterObjectChunk(kSubformChunk, [](LayoutEditor* e) -> LayoutObject* { return new (std::nothrow) SubformObject(e); });
}
