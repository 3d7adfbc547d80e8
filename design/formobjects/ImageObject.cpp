/*
 * Keeps pictures placed on a form, either with their data inside the object or as an id and name
 * looked up in the picture library. Both kinds are created through the chunk tags registered at
 * the end, filled from their chunk, drawn, edited by property number, written back and turned into
 * runtime records. They share one handle field and one drawing routine but differ in ownership. An
 * embedded picture belongs to its object and is disposed with it; a library picture is borrowed
 * from a cache under a use count, so its handle must be cleared before base-class code could
 * dispose it.
 */
#include "design/formobjects/ImageObject.h"

#include "design/explorer/PictureLibrary.h"
#include "framework/core/VSystem.h"

#include "design/formeditor/FormResource.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "net/web/WebContexts.h"
#include "framework/text/IndexedStrings.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/ObjectPainting.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr OSType kPictChunk = MakeOSType('P', 'I', 'C', 'T');
// The picture's size word and frame rectangle.
constexpr int32_t kPictureHeader = 10;
constexpr int32_t kRecordSize = 106;
// The picture parameter that draws its white as transparent.
constexpr int16_t kPictureTransparent = 8;

// Returns a separate handle with the same bytes. A null or emptied handle gives null, and so does
// a failed allocation, so callers cannot tell "no picture" from "no memory". A handle of size 0
// gives an empty handle, not null.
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

// The clone gets its own copy of the data, so either object can dispose its handle without
// touching the other's.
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

// Takes ownership of the handle; null just drops the current picture. Passing the handle already
// held must do nothing, since disposing it first would leave the object holding freed memory.
void ImageObject::SetPicture(Handle picture)
{
    if (picture == fPicture)
        return;
    if (fPicture)
        TbHandleDispose(fPicture);
    fPicture = picture;
}

// Bounds and the size are required. After the picture, a chunk may end before any later field:
// that counts as success, and the fields not reached keep the values they had.
int32_t ImageObject::ReadChunk(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFReadWords(c, &fBounds, 8);
    int32_t size = 0;
    if (r == 0)
        r = IFFReadLongs(c, &size, 4);
    if (r != 0)
        return r;
    // A size past what the chunk holds is a short chunk: nothing is allocated for it.
    if (size < 0 || size > ChunkBytesLeft(c))
        return kIFFShortChunk;
    // The old picture goes before the new one is read, so a failed read or allocation leaves the
    // object with no picture.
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
            // Swaps five 16-bit words, the size and the four frame edges: bytes 00 64 become 64
            // 00, which a little-endian host reads as 100. The bytes after them are left as they
            // were stored.
            uint8_t* p = reinterpret_cast<uint8_t*>(*picture);
            for (int32_t at = 0; at < kPictureHeader; at += 2)
                std::swap(p[at], p[at + 1]);
        }
        SetPicture(picture);
    }
    // When the chunk ends right after the picture, r is still 0 here, so this returns success and
    // not an error.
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
    // Only the low half counts. WriteChunks widens the number to 32 bits, so -1 is stored as
    // FFFFFFFF and comes back as -1.
    fLookNumber = int16_t(look & 0xFFFF);
    if (ChunkBytesLeft(c) <= 0)
        return 0;
    if ((r = IFFReadWords(c, &fAppearance, 2)) != 0)
        return r;
    // Layer, setting 466, flag 180, themed.
    return ReadCommonTail(c, 3);
}

// Fields go out in exactly the order ReadChunk takes them, so a change to one needs the same
// change in the other. The first error stops further writes and is returned.
int32_t ImageObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    // With no picture the size is written as 0 and no bytes follow; ReadChunk then allocates
    // nothing.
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

// The offset moves the bounds to painter coordinates. A display mode of 1 or 2 is centred or
// tiled, and any other value is scaled. With no picture and a nonzero appearance, only the white
// background is drawn, if the object is not transparent.
void ImageObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    const int32_t l = fBounds.left + dh, t = fBounds.top + dv;
    const int32_t w = int32_t(fBounds.right) - fBounds.left, h = int32_t(fBounds.bottom) - fBounds.top;
    // Leaves before SaveClip, so the clip is never saved without being restored.
    if (w <= 0 || h <= 0)
        return;
    const uint32_t white = gdi::RGB(255, 255, 255), black = gdi::RGB(0, 0, 0);
    painter.SaveClip(false);
    painter.SetClipRect(VRect(l, t, w, h), true);
    // Segment's corners are inclusive, hence the -1: left 10 and right 60 give a width of 50 and a
    // last column of 59.
    if (!fTransparent)
        objpaint::Segment(painter, l, t, l + w - 1, t + h - 1, white);
    const int32_t size = fPicture && *fPicture ? TbHandleGetSize(fPicture) : 0;
    if (size > kPictureHeader) {
        VPicture picture(*fPicture, size, kImagePict);
        picture.x = l;
        picture.y = t;
        picture.width = w;
        picture.height = h;
        // Scaled, centred at its own size, tiled.
        picture.displayMode = fDisplayMode == 1 ? 2 : fDisplayMode == 2 ? 3 : 5;
        picture.displayParameter = fTransparent ? kPictureTransparent : int16_t(0);
        painter.DrawPicture(picture, 1.0);
    } else if (fAppearance == 0) {
        // No picture: a grey cross on the top-left corner and the frame.
        painter.RestoreClip();
        const uint32_t gray = gdi::RGB(0x80, 0x80, 0x80);
        // The cross reaches 4 pixels left of and above the corner, so the clip to the bounds has
        // to be lifted before it is drawn.
        objpaint::Segment(painter, l - 4, t, l + 4, t, gray);
        objpaint::Segment(painter, l, t - 4, l, t + 4, gray);
        objpaint::Segment(painter, l, t, l + w - 1, t, black);
        objpaint::Segment(painter, l, t + h - 1, l + w - 1, t + h - 1, black);
        objpaint::Segment(painter, l, t, l, t + h - 1, black);
        objpaint::Segment(painter, l + w - 1, t, l + w - 1, t + h - 1, black);
        return;
    }
    painter.RestoreClip();
}

bool ImageObject::GetProperty(int32_t id, LayoutPropertyValue* value) const
{
    if (id == 227)
        value->number = fTransparent;
    else if (id == 350)
        value->number = fDisplayMode + 1;
    else
        return false;
    return true;
}

// Property 350 counts from 1 while the field counts from 0, so 3 is stored as 2. A value outside 1
// to 3 returns false and changes nothing. For 227, anything but 1 turns transparency off.
bool ImageObject::SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw)
{
    if (id == 227)
        fTransparent = value.number == 1 ? 1 : 0;
    else if (id == 350 && value.number >= 1 && value.number <= 3)
        fDisplayMode = uint8_t(value.number - 1);
    else
        return false;
    if (redraw)
        *redraw = true;
    return true;
}

// ---- Library pictures

namespace {

constexpr OSType kLibraryChunk = MakeOSType('S', 'P', 'I', 'C');
// The placeholder's text: string 1 of list 679, in the classic red.
constexpr int16_t kPlaceholderList = 679;

} // namespace

// The base constructor has already duplicated any handle the original held. That duplicate is an
// ordinary handle, so it is disposed here and not released to the cache.
LibraryImageObject::LibraryImageObject(const LibraryImageObject& other)
    : ImageObject(other), fLibraryId(other.fLibraryId)
{
    // The copy borrows nothing: a picture the original held is not the copy's.
    if (fPicture)
        TbHandleDispose(fPicture);
    // Left set, the disposed handle would make AcquirePicture skip its lookup.
    fPicture = nullptr;
    std::memcpy(fLibraryName, other.fLibraryName, sizeof fLibraryName);
}

LibraryImageObject::~LibraryImageObject()
{
    // Each call lowers the count by one and the cache gets its handle back at the last: a count of
    // 3 takes three calls but one cache release. Clearing the handle afterwards matters because
    // the base destructor, which runs next, disposes whatever is still there.
    while (fUseCount > 0)
        ReleasePicture();
    // The cache's handle is never this object's to free.
    fPicture = nullptr;
}

namespace {

// The form shown to the user and accepted back by SetProperty: name "Logo" with id 12 gives
// "Logo/12", and an empty name gives "12".
std::string ReferenceText(const uint8_t* name, int16_t id)
{
    const std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
    return n.empty() ? std::to_string(id) : n + "/" + std::to_string(id);
}

// Accepts text that is a number to its very end and fits 16 bits: "12" passes, "12a" and "40000"
// do not. On failure the output is left alone.
bool WholeNumber(const std::string& s, long* out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != 0 || v < -32768 || v > 32767)
        return false;
    *out = v;
    return true;
}

} // namespace

bool LibraryImageObject::GetProperty(int32_t id, LayoutPropertyValue* value) const
{
    if (id != 354)
        return ImageObject::GetProperty(id, value);
    const std::string text = ReferenceText(fLibraryName, fLibraryId);
    value->text.assign(text.begin(), text.end());
    value->number = fLibraryId;
    return true;
}

// For 354 the text may be "name/number", a name or a number. A reference that cannot be resolved
// beeps and returns false before the id or name is changed.
bool LibraryImageObject::SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw)
{
    if (id != 354)
        return ImageObject::SetProperty(id, value, redraw);
    std::string text;
    for (char16_t u : value.text)
        text.push_back(u < 256 ? char(u) : '?');
    auto refuse = [] {
        VSystem::Beep();
        return false;
    };
    auto pascal = [](const std::string& s, uint8_t* out) {
        // Names hold at most 31 characters after the length byte, to fit the 32-byte buffers
        // below. For the same reason byName compares only the first 31 characters typed.
        out[0] = uint8_t(std::min<size_t>(s.size(), 31));
        std::memcpy(out + 1, s.data(), out[0]);
    };
    std::vector<LibraryPicture> entries;
    LoadPictureLibrary(&entries);
    auto byName = [&](const std::string& name) -> const LibraryPicture* {
        for (const LibraryPicture& e : entries)
            if (e.name == name.substr(0, 31))
                return &e;
        return nullptr;
    };
    const size_t slash = text.find('/');
    long number = 0;
    if (slash != std::string::npos) {
        const LibraryPicture* found = byName(text.substr(0, slash));
        // Both halves must agree with one library entry: "Logo/12" is refused if Logo is there
        // under number 13.
        if (!found || !WholeNumber(text.substr(slash + 1), &number) || number != found->number)
            return refuse();
        fLibraryId = found->number;
    } else if (!WholeNumber(text, &number) || number == 0) {
        const LibraryPicture* found = byName(text);
        if (!found)
            return refuse();
        fLibraryId = found->number;
        uint8_t name[32];
        pascal(found->name, name);
        SetLibraryName(name);
    } else if (number < 0) {
        // A negative id is taken without a library lookup and carries no name, so it shows as the
        // bare number.
        fLibraryId = int16_t(number);
        SetLibraryName(nullptr);
    } else {
        std::string name;
        if (!GetLibraryPictureName(int16_t(number), &name))
            return refuse();
        fLibraryId = int16_t(number);
        uint8_t pname[32];
        pascal(name, pname);
        SetLibraryName(pname);
    }
    if (slash == std::string::npos) {
        // Hands the full reference back through the caller's value: typing "12" comes back as
        // "Logo/12" if that is the picture's name.
        const std::string shown = ReferenceText(fLibraryName, fLibraryId);
        value.text.assign(shown.begin(), shown.end());
    }
    if (redraw)
        *redraw = true;
    return true;
}

// Either pointer may be null. The whole name field is copied, not just the used length, so the
// buffer must be as large as the field.
bool LibraryImageObject::GetLibraryReference(int16_t* id, StringPtr name) const
{
    if (id)
        *id = fLibraryId;
    if (name)
        std::memcpy(name, fLibraryName, sizeof fLibraryName);
    return true;
}

// Clears the field first so no bytes of a longer earlier name remain; the argument must therefore
// not point into the field itself. Null leaves an empty name.
void LibraryImageObject::SetLibraryName(ConstStringPtr name)
{
    std::memset(fLibraryName, 0, sizeof fLibraryName);
    if (!name)
        return;
    fLibraryName[0] = name[0] > 31 ? 31 : name[0];
    std::memcpy(fLibraryName + 1, name + 1, fLibraryName[0]);
}

// Pairs with ReleasePicture. The count rises even when the lookup finds nothing, and the next call
// tries again.
void LibraryImageObject::AcquirePicture()
{
    ++fUseCount;
    if (!fPicture)
        fPicture = GetCachedPict(fLibraryId, fLibraryName);
}

void LibraryImageObject::ReleasePicture()
{
    // The cache is told only by the last user, and by id, so the id must still be the one the
    // picture was acquired with.
    if (fPicture && fUseCount == 1)
        ReleaseCachedPict(fLibraryId, fPicture);
    --fUseCount;
    if (fUseCount <= 0) {
        fUseCount = 0;
        fPicture = nullptr;
    }
}

int32_t LibraryImageObject::ReadChunk(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFReadWords(c, &fBounds, 8);
    if (r == 0)
        r = IFFReadWords(c, &fLibraryId, 2);
    uint8_t library[32] = { 0 };
    // The name is cut to 31 characters to fit the buffer. From bounds to transparency all fields
    // are required; later ones may be absent, as for an embedded picture.
    if (r == 0 && (r = IFFReadPStringCut(c, library, 31)) == 0)
        SetLibraryName(library);
    if (r == 0)
        r = ReadName(c);
    if (r == 0)
        r = IFFReadBytes(c, &fTransparent, 1);
    if (r != 0)
        return r;
    uint8_t* fields[2] = { &fResizeFlags, &fDisplayMode };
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

int32_t LibraryImageObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFBeginChunk(c, kLibraryChunk, kIFFSizeUnknown);
    // Keeps the first nonzero result, so a later success cannot hide an earlier failure.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFWriteBytes(c, &fBounds, 8));
    go(IFFWrite16(c, fLibraryId));
    go(IFFWritePStringExact(c, fLibraryName));
    go(WriteName(c));
    go(IFFWrite8(c, fTransparent));
    go(IFFWrite8(c, fResizeFlags));
    go(IFFWrite8(c, fDisplayMode));
    go(IFFWrite32(c, fLookNumber));
    go(IFFWrite16(c, fAppearance));
    const uint8_t tail[4] = { fLayer, fSetting466, fFlag180, fThemed };
    go(IFFWriteBytes(c, tail, 4));
    go(IFFEndChunk(c));
    return r;
}

// The record carries the id and name instead of picture data.
Handle LibraryImageObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewRecord(kKindLibraryPicture, kRecordSize);
    if (h == nullptr)
        return nullptr;
    SetByte(h, kPictureTransparentOffset, fTransparent);
    SetWord(h, kPicturePlacementOffset, fDisplayMode);
    SetWord(h, kLibraryPictureIdOffset, fLibraryId);
    formrec::SetName(h, kLibraryPictureNameOffset, fLibraryName);
    return h;
}

void LibraryImageObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    // Must come before the test of fPicture, and stays in scope while the base routine draws from
    // the handle.
    AcquiredPicture held(*this);
    if (fPicture && *fPicture) {
        ImageObject::Draw(painter, dh, dv);
        return;
    }
    // Not in the library: a white box framed in black with the placeholder's text in red.
    const int32_t l = fBounds.left + dh, t = fBounds.top + dv;
    const int32_t w = int32_t(fBounds.right) - fBounds.left, h = int32_t(fBounds.bottom) - fBounds.top;
    if (w <= 0 || h <= 0)
        return;
    const uint32_t black = gdi::RGB(0, 0, 0);
    painter.SaveClip(false);
    painter.SetClipRect(VRect(l, t, w, h), true);
    objpaint::Segment(painter, l, t, l + w - 1, t + h - 1, gdi::RGB(255, 255, 255));
    objpaint::Segment(painter, l, t, l + w - 1, t, black);
    objpaint::Segment(painter, l, t + h - 1, l + w - 1, t + h - 1, black);
    objpaint::Segment(painter, l, t, l, t + h - 1, black);
    objpaint::Segment(painter, l + w - 1, t, l + w - 1, t + h - 1, black);
    uint8_t text[256] = { 0 };
    GetIndexedString(text, kPlaceholderList, 1);
    if (text[0] > 0) {
        objpaint::UseFont(painter, 1, 9, 0);
        painter.SetTextRGB(0xDD, 0x08, 0x06);
        VStr<255> shown;
        shown.AppendEncodedBytes(text + 1, text[0], kCharSetMac);
        const int16_t mode = painter.SetTextMode(1);
        painter.DrawTextRect(shown, 0, 0, VRect(l + 4, t + 4, w - 4, h - 4), true);
        painter.SetTextMode(mode);
    }
    painter.RestoreClip();
    painter.SetTextRGB(0, 0, 0);
}

// Without the flag only the position scales and the size stays. At 50 percent, left 40 and right
// 100 become 20 and 80. The 32-bit product keeps large coordinates from overflowing before the
// division.
void ImageObject::ScaleBy(int16_t percent, bool flag)
{
    if (flag) {
        LayoutObject::ScaleBy(percent, flag);
        return;
    }
    const int16_t width = int16_t(fBounds.right - fBounds.left), height = int16_t(fBounds.bottom - fBounds.top);
    fBounds.top = int16_t(int32_t(fBounds.top) * percent / 100);
    fBounds.left = int16_t(int32_t(fBounds.left) * percent / 100);
    fBounds.bottom = int16_t(fBounds.top + height);
    fBounds.right = int16_t(fBounds.left + width);
}

// Falls back to the current bounds when there is no picture header to read. A frame of top 10,
// left 20, bottom 110, right 220 gives width 200 and height 100.
void ImageObject::GetNaturalSize(int16_t* width, int16_t* height) const
{
    *width = int16_t(fBounds.right - fBounds.left);
    *height = int16_t(fBounds.bottom - fBounds.top);
    if (fPicture && *fPicture && TbHandleGetSize(fPicture) >= kPictureHeader) {
        // The size word, then the frame: top, left, bottom, right (host order).
        int16_t frame[4];
        std::memcpy(frame, *fPicture + 2, 8);
        *width = int16_t(frame[3] - frame[1]);
        *height = int16_t(frame[2] - frame[0]);
    }
}

Handle ImageObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewRecord(kKindPicture, kRecordSize);
    if (h == nullptr)
        return nullptr;
    SetByte(h, kPictureTransparentOffset, fTransparent);
    SetWord(h, kPicturePlacementOffset, fDisplayMode);
    // The record gets its own copy, so it does not depend on this object's handle staying alive.
    // Without a picture the field stays as NewRecord left it.
    if (Handle copy = CopyOf(fPicture))
        SetLong(h, kPictureHandleOffset, TbHandleTo32(copy));
    // Each record made gets a number of its own.
    SetLong(h, kPictureUniqueIdOffset, uint32_t(NextUniqueID()));
    return h;
}

// Has to run before chunks with these two tags can be turned into objects. Each maker returns null
// when memory runs out.
void RegisterImageObject()
{
    RegisterObjectChunk(kPictChunk, [](LayoutEditor* e) -> LayoutObject* { return new (std::nothrow) ImageObject(e); });
    RegisterObjectChunk(kLibraryChunk, [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) LibraryImageObject(e);
    });
}
