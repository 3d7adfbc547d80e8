#include "design/formobjects/ImageObject.h"

#include "design/formeditor/FormResource.h"
#include "forms/runtime/FormRecords.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr OSType kPictChunk = MakeOSType('P', 'I', 'C', 'T');
// The picture's size word and frame rectangle.
constexpr int32_t kPictureHeader = 10;
constexpr int32_t kRecordSize = 106;

Handle CopyOf(Handle h)
{
    if (h == nullptr || *h == nullptr)
        return nullptr;
    const int32_t n = TbHandleGetSize(h);
    Handle copy = TbHandleNew(n);
    if (copy && n > 0)
        std::memcpy(*copy, *h, size_t(n));
    return copy;
}

} // namespace

ImageObject::ImageObject(const ImageObject& other)
    : LayoutObject(other), fTransparent(other.fTransparent), fDisplayMode(other.fDisplayMode),
      fPicture(CopyOf(other.fPicture))
{
}

ImageObject::~ImageObject()
{
    if (fPicture)
        TbHandleDispose(fPicture);
}

void ImageObject::SetPicture(Handle picture)
{
    if (picture == fPicture)
        return;
    if (fPicture)
        TbHandleDispose(fPicture);
    fPicture = picture;
}

int32_t ImageObject::ReadChunk(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFReadWords(c, &fBounds, 8);
    int32_t size = 0;
    if (r == 0)
        r = IFFReadLongs(c, &size, 4);
    if (r != 0)
        return r;
    // A size past what the chunk holds is a damaged chunk: nothing is read beyond it.
    if (size < 0 || size > ChunkBytesLeft(c))
        return kIFFBadFile;
    SetPicture(nullptr);
    if (size > 0) {
        Handle picture = TbHandleNew(size);
        if (picture == nullptr)
            return memFullErr;
        if ((r = IFFReadBytes(c, *picture, size)) != 0) {
            TbHandleDispose(picture);
            return r;
        }
        // The size word and frame of a picture written in the other byte order.
        if (c->swap && size > kPictureHeader) {
            uint8_t* p = reinterpret_cast<uint8_t*>(*picture);
            for (int32_t at = 0; at < kPictureHeader; at += 2)
                std::swap(p[at], p[at + 1]);
        }
        SetPicture(picture);
    }
    if (ChunkBytesLeft(c) <= 0 || (r = ReadName(c)) != 0)
        return r;
    uint8_t* fields[3] = { &fTransparent, &fResizeFlags, &fDisplayMode };
    for (uint8_t* field : fields) {
        if (ChunkBytesLeft(c) <= 0)
            return 0;
        if ((r = IFFReadBytes(c, field, 1)) != 0)
            return r;
    }
    if (ChunkBytesLeft(c) <= 0)
        return 0;
    int32_t look = 0;
    if ((r = IFFReadLongs(c, &look, 4)) != 0)
        return r;
    fLookNumber = int16_t(look & 0xFFFF);
    if (ChunkBytesLeft(c) <= 0)
        return 0;
    if ((r = IFFReadWords(c, &fAppearance, 2)) != 0)
        return r;
    // Layer, setting 466, flag 180, themed.
    return ReadCommonTail(c, 3);
}

int32_t ImageObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    const int32_t size = fPicture && *fPicture ? TbHandleGetSize(fPicture) : 0;
    int32_t r = IFFBeginChunk(c, kPictChunk, kIFFSizeUnknown);
    if (r == 0)
        r = IFFWriteBytes(c, &fBounds, 8);
    if (r == 0)
        r = IFFWrite32(c, size);
    if (r == 0 && size > 0)
        r = IFFWriteBytes(c, *fPicture, size);
    if (r == 0)
        r = WriteName(c);
    const uint8_t flags[3] = { fTransparent, fResizeFlags, fDisplayMode };
    if (r == 0)
        r = IFFWriteBytes(c, flags, 3);
    if (r == 0)
        r = IFFWrite32(c, fLookNumber);
    if (r == 0)
        r = IFFWrite16(c, fAppearance);
    const uint8_t tail[4] = { fLayer, fSetting466, fFlag180, fThemed };
    if (r == 0)
        r = IFFWriteBytes(c, tail, 4);
    if (r == 0)
        r = IFFEndChunk(c);
    return r;
}

Handle ImageObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewRecord(kKindPicture, kRecordSize);
    if (h == nullptr)
        return nullptr;
    SetByte(h, kPictureTransparentOffset, fTransparent);
    SetWord(h, kPicturePlacementOffset, fDisplayMode);
    if (Handle copy = CopyOf(fPicture))
        SetLong(h, kPictureHandleOffset, TbHandleTo32(copy));
    return h;
}

void RegisterImageObject()
{
    RegisterObjectChunk(kPictChunk, [](LayoutEditor* e) -> LayoutObject* { return new (std::nothrow) ImageObject(e); });
}
