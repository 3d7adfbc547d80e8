/*
 * Holds picture data in memory handles, moves it through streams and files, and converts it
 * between PICT, enhanced metafile and QuickTime forms. VImageData keeps the handle together with
 * fOwned, which decides whether Release disposes of it; new data normally comes in by calling
 * Release and then Adopt. VPictData reads its header words in host order and VQTimeData in
 * big-endian order, so conversions and streams swap the header where the two meet. VPicture owns
 * one such data object and takes its size from it.
 */
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VQuickTime.h"

#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileError.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VResourceFile.h"
#include "framework/files/VStream.h"
#include "framework/graphics/PictureServices.h"
#include "framework/graphics/VImageParser.h"
#include "toolbox/Memory.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Five 16-bit words. As the size methods read them, the last four are top, left, bottom and right,
// at offsets 2, 4, 6 and 8.
constexpr int32_t kPictHeader = 10;

// Swaps the two bytes of each header word in place; a second call undoes the first. Data shorter
// than the header has only its complete words swapped, so 7 bytes give three swaps, and nothing
// past the header is touched.
void SwapHeader(uint8_t* bytes, int32_t size)
{
    for (int32_t i = 0; i + 1 < kPictHeader && i + 1 < size; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

} // namespace

void SwapPictureHeader(uint8_t* bytes, int32_t size) { SwapHeader(bytes, size); }

namespace {

// Copied with memcpy because the address need not be aligned for a 16-bit read.
int16_t HostWord(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Built from the bytes, so it gives the same value on any host: 01 2C is 300.
int16_t BigWord(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }

// A copy of the handle's bytes, or null without memory.
Handle CopyHandle(Handle h)
{
    if (!h)
        return nullptr;
    // The call replaces the handle passed to it with the duplicate. If copy still equals h, there
    // is no new handle, and returning it would give two objects the same data to dispose of.
    Handle copy = h;
    return TbHandleDuplicate(&copy) == noErr && copy != h ? copy : nullptr;
}

// A length of zero still asks for a handle, so null means a negative length or no memory.
Handle HandleOfBytes(const void* bytes, int32_t length)
{
    if (length < 0)
        return nullptr;
    Handle h = TbHandleNew(length);
    if (h && length > 0 && bytes)
        std::memcpy(*h, bytes, size_t(length));
    return h;
}

} // namespace

// ---- VImageData

VImageData::VImageData()
{
    // No data until some is given.
    if (DataHandle()) {
        gMemoryMgr->DisposeHandle(DataHandle());
        DataHandle() = nullptr;
    }
}

// The derived part is already gone here, so anything a derived class holds besides the handle,
// such as VPictData's fMetafile, has to be freed in its own destructor.
VImageData::~VImageData()
{
    // Owned data goes with the object; borrowed data stays with its owner.
    VImageData::Release();
}

void VImageData::CopyValueFrom(const VValue& source, int32_t)
{
    // ConvertFrom releases the target's data first, so copying an object onto itself would destroy
    // the source before it was read.
    if (&source == this)
        return;
    if (const auto* image = dynamic_cast<const VImageData*>(&source))
        ConvertFrom(*image);
}

void VImageData::Release()
{
    if (DataHandle() && fOwned)
        TbHandleDispose(DataHandle());
    DataHandle() = nullptr;
    fOwned = false;
}

// Does not dispose of what was held before; callers release first. A null handle is never marked
// as owned.
void VImageData::Adopt(Handle handle, bool owned)
{
    DataHandle() = handle;
    fOwned = handle ? owned : false;
}

void VImageData::GetSize(int32_t* width, int32_t* height) const
{
    *width = HasData() ? GetWidth() : 0;
    *height = HasData() ? GetHeight() : 0;
}

// Hands the handle over without disposing of it. The fOwned flag is not passed on, so the caller
// has to know whether the data is now its own to dispose of.
Handle VImageData::DetachHandle()
{
    Handle h = DataHandle();
    DataHandle() = nullptr;
    fOwned = false;
    return h;
}

void VImageData::SetHandle(Handle handle, bool owned)
{
    // Any owned handle is disposed of before the new one is stored, so the argument must not be
    // the owned handle this object already holds.
    Release();
    Adopt(handle, owned);
}

bool VImageData::SetFromBytes(const void* bytes, int32_t length)
{
    // The old data goes before the new bytes are copied, so bytes must not point into this
    // object's own handle.
    Release();
    Handle h = HandleOfBytes(bytes, length);
    if (!h) {
        SetError(kImageErrorNoMemory);
        return false;
    }
    Adopt(h, true);
    return true;
}

void VImageData::ConvertFrom(const VImageData&) { Release(); }

int32_t VImageData::GetDataSize() const { return DataHandle() ? TbHandleGetSize(DataHandle()) : 0; }

void VImageData::SetError(int32_t code)
{
    // The last code is overwritten each time, even by 0, while fFirstError keeps the first code
    // other than zero.
    fLastError = code;
    if (fFirstError == 0)
        fFirstError = code;
}

int32_t VImageData::WriteToStream(VStream* stream, int32_t tag)
{
    if (!stream)
        return kFileNotOpen;
    // With the value tag, two longs for value type and image kind go before the size.
    // ReadFromStream starts at the size, so whoever reads such a value has to take those two off
    // first.
    if (tag == int32_t(kValueStreamTag)) {
        stream->PutLong(kValuePicture);
        stream->PutLong(GetImageKind());
    }
    int32_t size = GetDataSize();
    stream->PutLong(size);
    if (size > 0) {
        // The header goes big-endian; the handle itself is left as it is.
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*DataHandle()),
            reinterpret_cast<uint8_t*>(*DataHandle()) + size);
        if (SwapsHeader())
            SwapHeader(bytes.data(), size);
        stream->PutBytes(bytes.data(), size);
    }
    return stream->GetError();
}

int32_t VImageData::ReadFromStream(VStream* stream, int32_t)
{
    if (!stream)
        return kFileNotOpen;
    // What was held goes whatever the stream holds.
    Release();
    fOwned = true;
    int32_t size = 0;
    if (int32_t e = stream->ReadLong(size))
        return e;
    // A size that cannot be there allocates nothing and reads nothing.
    int64_t remaining = stream->GetRemaining();
    // A negative remaining count skips the comparison with the stream's length; the count check
    // after GetBytes then catches data that ends early.
    if (size < 0 || (remaining >= 0 && size > remaining))
        return kFileDamaged;
    if (size == 0)
        return stream->GetError();
    Handle h = TbHandleNew(size);
    if (!h)
        return kImageErrorNoMemory;
    int32_t count = size;
    stream->GetBytes(*h, &count);
    if (count != size) {
        TbHandleDispose(h);
        // A short read counts as a failure even when the stream itself reports no error.
        return stream->GetError() ? int32_t(stream->GetError()) : int32_t(kFileEndOfData);
    }
    // Undoes the swap made by WriteToStream, so the handle is in the order the size methods
    // expect.
    if (SwapsHeader())
        SwapHeader(reinterpret_cast<uint8_t*>(*h), size);
    Adopt(h, true);
    return stream->GetError();
}

int32_t VImageData::WriteHexTo(VStream* stream)
{
    if (!stream)
        return kFileNotOpen;
    int32_t size = GetDataSize();
    if (size <= 0)
        return stream->GetError();
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*DataHandle()), reinterpret_cast<uint8_t*>(*DataHandle()) + size);
    if (SwapsHeader())
        SwapHeader(bytes.data(), size);
    return stream->PutHex(bytes.data(), size);
}

// Reads pairs of hex digits up to the terminator; 4 and F give 79. The data held before is
// released even if the reading fails, and the new handle is adopted only once the whole text has
// been read.
int32_t VImageData::ReadHexFrom(VStream* stream, uint8_t terminator, int32_t swap)
{
    Release();
    if (!stream)
        return kFileNotOpen;
    std::vector<uint8_t> bytes;
    // Line ends are skipped before every digit, so a pair may be split across two lines.
    auto next = [&](uint8_t* c) {
        do {
            if (stream->ReadByte(*c) != 0)
                return false;
        } while (*c == '\r' || *c == '\n');
        return true;
    };
    auto digit = [](uint8_t c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (;;) {
        uint8_t high, low;
        if (!next(&high))
            return stream->GetError() ? int32_t(stream->GetError()) : int32_t(kFileEndOfData);
        // The terminator is recognised only where a pair would begin; in the second place it goes
        // through the digit test like any other character.
        if (high == terminator)
            break;
        if (!next(&low))
            return stream->GetError() ? int32_t(stream->GetError()) : int32_t(kFileEndOfData);
        int h = digit(high), l = digit(low);
        if (h < 0 || l < 0)
            return kFileDamaged;
        bytes.push_back(uint8_t(h * 16 + l));
    }
    Handle handle = HandleOfBytes(bytes.data(), int32_t(bytes.size()));
    if (!handle) {
        SetError(kImageErrorNoMemory);
        return kImageErrorNoMemory;
    }
    // Here the caller decides about the header swap, not SwapsHeader as in the binary reader.
    if (swap == 1)
        SwapHeader(reinterpret_cast<uint8_t*>(*handle), int32_t(bytes.size()));
    Adopt(handle, true);
    return 0;
}

// ---- VPictData

VPictData::VPictData(const VPictData& other) : VImageData()
{
    // The copy gets a handle of its own, so either object can go first. The cached metafile is not
    // copied, and if the duplicate fails the new object stays empty.
    if (Handle copy = CopyHandle(other.DataHandle()))
        Adopt(copy, true);
}

VPictData::~VPictData()
{
    delete fMetafile;
    fMetafile = nullptr;
    Release();
}

void VPictData::Release()
{
    // The metafile belongs to the bytes being dropped and must not outlive them.
    delete fMetafile;
    fMetafile = nullptr;
    VImageData::Release();
}

// Takes ownership of the metafile. Setting the one already held must not delete it, hence the
// comparison.
void VPictData::SetCachedMetafile(VEmfData* metafile)
{
    if (metafile != fMetafile)
        delete fMetafile;
    fMetafile = metafile;
}

int32_t VPictData::GetWidth() const
{
    if (GetDataSize() < kPictHeader)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(*DataHandle());
    // Right less left: words of 10 at offset 4 and 110 at offset 8 give a width of 100.
    return HostWord(p + 8) - HostWord(p + 4);
}

int32_t VPictData::GetHeight() const
{
    if (GetDataSize() < kPictHeader)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(*DataHandle());
    return HostWord(p + 6) - HostWord(p + 2);
}

void VPictData::ConvertFrom(const VImageData& source)
{
    // The source must be a different object, since this empties the target before the source is
    // looked at. CopyValueFrom checks for that.
    Release();
    if (!source.HasData())
        return;
    if (source.GetImageKind() == kImagePict) {
        if (Handle copy = CopyHandle(source.GetHandle()))
            Adopt(copy, true);
        else
            SetError(kImageErrorNoMemory);
    } else if (source.GetImageKind() == kImageEmf && gEngine) {
        if (Handle pict = gEngine->MetafileToPicture(source.GetHandle()))
            Adopt(pict, true);
    }
}

int32_t VPictData::ReadFromStream(VStream* stream, int32_t tag)
{
    delete fMetafile;
    fMetafile = nullptr;
    return VImageData::ReadFromStream(stream, tag);
}

// The picture import is tried first; if it yields nothing, a parser chosen by the file's type
// reads the file instead.
void VPictData::LoadFromFile(VFile& file)
{
    Release();
    fOwned = true;
    int32_t error = 0;
    Handle imported = ImportPictureFile(file, &error);
    SetError(error);
    if (imported) {
        Adopt(imported, true);
        return;
    }
    int32_t kind = ImageKindOfFileType(file.GetType());
    if (kind == kImageNone)
        return;
    VFileStream stream(&file);
    VImageParser* parser = NewImageParser(kind, &stream, true);
    if (!parser)
        return;
    if (VPictData* data = parser->GetPictData()) {
        // The handle is moved out before the temporary object is deleted; otherwise its destructor
        // could dispose of the data just adopted.
        Adopt(data->DetachHandle(), true);
        delete data;
    }
    delete parser;
}

// ---- VEmfData

namespace {

// The frame of an enhanced metafile's header, in 0.01 mm.
bool EmfFrame(Handle h, int32_t frame[4])
{
    // 88 bytes is the basic enhanced metafile header, so the reads at offsets 24 and 40 stay
    // inside the data. Type 1 and the signature then confirm that it is such a header.
    if (!h || TbHandleGetSize(h) < 88)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    uint32_t type;
    std::memcpy(&type, p, 4);
    if (type != 1 || std::memcmp(p + 40, " EMF", 4) != 0)
        return false;
    std::memcpy(frame, p + 24, 16);
    return true;
}

// 2540 hundredths of a millimetre are one inch, taken as 96 pixels. Part pixels round up so the
// frame is fully covered: 1000 gives 37.8 and so 38.
int32_t HundredthsToPixels(int32_t hundredths) { return int32_t(std::ceil(96.0 * hundredths / 2540.0)); }

} // namespace

VEmfData::VEmfData(const VEmfData& other) : VImageData()
{
    if (Handle copy = CopyHandle(other.DataHandle()))
        Adopt(copy, true);
}

int32_t VEmfData::GetWidth() const
{
    int32_t f[4];
    return EmfFrame(DataHandle(), f) ? HundredthsToPixels(f[2] - f[0]) : 0;
}

int32_t VEmfData::GetHeight() const
{
    int32_t f[4];
    return EmfFrame(DataHandle(), f) ? HundredthsToPixels(f[3] - f[1]) : 0;
}

// A PICT source needs the engine to convert it; without one, or for any other kind, the object
// ends up empty.
void VEmfData::ConvertFrom(const VImageData& source)
{
    Release();
    if (!source.HasData())
        return;
    Handle made = nullptr;
    if (source.GetImageKind() == kImagePict && gEngine)
        made = gEngine->PictureToEmf(source.GetHandle());
    else if (source.GetImageKind() == kImageEmf)
        made = CopyHandle(source.GetHandle());
    Adopt(made, true);
    fOwned = true;
}

// Goes straight to the parser for the file's type, without the import step VPictData tries first.
// An unknown type leaves the object empty.
void VEmfData::LoadFromFile(VFile& file)
{
    Release();
    fOwned = true;
    int32_t kind = ImageKindOfFileType(file.GetType());
    if (kind == kImageNone)
        return;
    VFileStream stream(&file);
    VImageParser* parser = NewImageParser(kind, &stream, true);
    if (!parser)
        return;
    if (VEmfData* data = parser->GetMetafileData()) {
        Adopt(data->DetachHandle(), true);
        delete data;
    }
    delete parser;
}

// ---- VQTimeData

VQTimeData::VQTimeData(const VQTimeData& other) : VImageData()
{
    if (Handle copy = CopyHandle(other.DataHandle()))
        Adopt(copy, true);
}

int32_t VQTimeData::GetWidth() const
{
    if (GetDataSize() < kPictHeader)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(*DataHandle());
    // Big-endian here, unlike in VPictData, because this data keeps its header in file order in
    // memory.
    return BigWord(p + 8) - BigWord(p + 4);
}

int32_t VQTimeData::GetHeight() const
{
    if (GetDataSize() < kPictHeader)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(*DataHandle());
    return BigWord(p + 6) - BigWord(p + 2);
}

void VQTimeData::ConvertFrom(const VImageData& source)
{
    Release();
    if (!source.HasData())
        return;
    Handle made = nullptr;
    if (source.GetImageKind() == kImagePict || source.GetImageKind() == kImageEmf) {
        // A PICT source lends its own handle, while a metafile is first turned into a new one by
        // the engine.
        Handle pict = source.GetImageKind() == kImagePict ? source.GetHandle()
            : gEngine                                      ? gEngine->MetafileToPicture(source.GetHandle())
                                                           : nullptr;
        if (pict) {
            // The header is swapped in a copy, so the source's PICT keeps its host order.
            made = CopyHandle(pict);
            if (made)
                SwapHeader(reinterpret_cast<uint8_t*>(*made), TbHandleGetSize(made));
            // Only the handle made by the engine is disposed of; the borrowed one still belongs to
            // the source.
            if (pict != source.GetHandle())
                TbHandleDispose(pict);
        }
    } else if (source.GetImageKind() == kImageQuickTime) {
        made = CopyHandle(source.GetHandle());
    }
    Adopt(made, true);
}

// ---- Makers

VImageData* NewImageDataOfKind(int32_t kind)
{
    // The caller owns the new object. An unknown kind gives null, which the VPicture constructors
    // accept as a picture without data.
    switch (kind) {
    case kImagePict: return new VPictData;
    case kImageEmf: return new VEmfData;
    case kImageQuickTime: return new VQTimeData;
    case kImagePixel: return new VPixelData;
    default: return nullptr;
    }
}

namespace {

// A pointer to a function returning VImageData* does not convert to one returning VValue*, so this
// wrapper supplies the signature the hook takes.
VValue* MakePictureData(int32_t kind) { return NewImageDataOfKind(kind); }

} // namespace

void InstallPictureDataMaker() { SetPictureDataMaker(MakePictureData); }

// ---- VPicture

VPicture::VPicture(VImageData* data) : fData(data)
{
    // The picture takes over the data object passed in, and its destructor deletes it.
    if (fData)
        SetSize(fData->GetWidth(), fData->GetHeight());
}

VPicture::VPicture(VResourceFile* file, int16_t id, const VString* name)
{
    if (!file)
        return;
    // A name that is not empty takes precedence over the id.
    Handle h = name && name->GetLength() > 0 ? file->GetNamedResource("PICT"_os, *name, nullptr)
                                             : file->GetResource("PICT"_os, id, nullptr);
    if (!h)
        return;
    int32_t size = file->GetHandleSize(h);
    Ptr bytes = file->LockResource(h);
    if (bytes && size > 0)
        fData = new VPictData(bytes, size);
    // The resource stays locked until the data object has been built from its bytes, and only then
    // is it unlocked and released.
    file->UnlockResource(h);
    file->ReleaseHandle(h);
    if (fData)
        SetSize(fData->GetWidth(), fData->GetHeight());
}

VPicture::VPicture(const void* bytes, int32_t length, int32_t kind) : fData(NewImageDataOfKind(kind))
{
    if (fData) {
        // If the bytes cannot be stored, the data object remains but is empty, and its error code
        // tells why.
        fData->SetFromBytes(bytes, length);
        SetSize(fData->GetWidth(), fData->GetHeight());
    }
}

VPicture::~VPicture() { delete fData; }
