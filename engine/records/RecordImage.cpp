/*
 * Holds a record in memory as an image, one movable block with a header, a data area and an entry
 * per field, and turns it into stored bytes and back. Field arrays describe the structure and
 * drive the layout of new images, the repair of images older than the structure, and the walk into
 * subtables. Encoding and decoding go through the one stream of the current engine process, so a
 * stream must be prepared or loaded before either runs, and its block is not grown while it is
 * written. An image also carries a saved copy of its values, renewed after a load and after a save
 * that updates keys. Raw blocks are checked, and brought to the host's byte order where needed,
 * before a record in them is decoded.
 */
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Last serial given out by MakeImage; it is 16 bits wide and wraps, so two images far apart in
// time can share one.
int16_t gImageSerial = 0;
// A mark that can stand in an image's saved-copy field in place of a handle. H32 turns it into
// null, so code that follows or frees the saved copy does not take it for a block.
constexpr uint32_t kNotWritable = 0xFFFFFFFEu;
constexpr int16_t kLoadErrorKind = 22;

using storedbytes::Get;
using storedbytes::Put;

using storedbytes::Bytes;
// Handles lie in images and field arrays as 32-bit values; zero and the not-writable mark both
// read as no handle.
Handle H32(uint32_t v) { return v == 0 || v == kNotWritable ? nullptr : TbHandleFrom32(v); }
uint32_t To32(Handle h) { return h ? TbHandleTo32(h) : 0; }

// Types whose value lives in a block of its own and takes no room in the data area. When stored,
// the value follows the data area behind a 4-byte length.
bool IsBlobType(uint8_t type) { return type == kFieldTextValue || type == kFieldPicture || type == kFieldBlob; }

// Bytes of a fixed-size value in the data area; alpha and unknown types give -1 and 0.
int32_t FixedSize(uint8_t type)
{
    switch (type) {
    case kFieldRealValue:
        return 10;
    case kFieldDateValue:
        return 6;
    case kFieldBooleanValue:
    case kFieldIntegerValue:
        return 2;
    case kFieldLongValue:
    case kFieldTimeValue:
        return 4;
    case kFieldInteger64:
    case kFieldSubtable:
        return 8;
    case kFieldAlpha:
        return -1;
    // Text, pictures and blobs end here too: 0 means that the data area holds nothing for the
    // field, and the bounds checks skip it.
    default:
        return 0;
    }
}

// Room for a length byte and the text, rounded up to an even size: length 0 gives 2, length 3
// gives 4, lengths 4 and 5 both give 6, and the longest text of 80 gives 82.
int32_t AlphaSlot(uint8_t length) { return (int32_t(length) + 2) & ~1; }

// Null while the entries lie in the image's own block behind the data area; GrowImage treats the
// two layouts apart.
Handle Entries(Handle image) { return H32(Get<uint32_t>(Bytes(image) + kImEntries)); }

// The alpha value of a field: its own block when it has one, else its data slot.
const uint8_t* AlphaValue(Handle image, const FieldEntry& e)
{
    // The pointer leads into a movable block, so it holds until the next allocation, resize or
    // disposal.
    if (e.flag == 1 && e.value != nullptr)
        return reinterpret_cast<const uint8_t*>(*e.value);
    return Bytes(image) + kImageHeader + e.offset;
}

// Frees a chain of subrecords. DisposeRecordBuffer comes back here for subtables inside a
// subrecord, so the whole tree below goes.
void DisposeChain(Handle first)
{
    while (first != nullptr) {
        // The link is read before the block that holds it is freed.
        Handle next = H32(Get<uint32_t>(Bytes(first) + kImLink1));
        DisposeRecordBuffer(first);
        first = next;
    }
}

// Bytes the value takes in a repacked data area: an alpha shrinks to the slot its current text
// needs, and blob types give 0.
int32_t ValueSizeForEncoding(Handle image, const FieldEntry& e)
{
    if (e.type == kFieldAlpha)
        return AlphaSlot(AlphaValue(image, e)[0]);
    return FixedSize(e.type);
}

struct Fail {
    int16_t code;
};

OSErr DecodeOne(Handle fieldArray, Handle* out, bool subrecord);
bool ExtendImageToStructure(Handle fa, Handle image);
void DropStaleSubtables(Handle fa, Handle image);

} // namespace

// ---- field arrays -------------------------------------------------------------

Handle NewFieldArray(int16_t table, const std::vector<FieldDesc>& fields)
{
    int32_t n = int32_t(fields.size());
    // Zeroed, so the parts not filled in below, such as the subtable handle of an ordinary field,
    // read as empty.
    Handle fa = TbHandleNewZeroed(kFieldArrayHeader + kFieldDescriptorSize * n);
    if (fa == nullptr)
        return nullptr;
    // The new array takes over the subtable arrays in the descriptors, since DisposeFieldArray
    // frees them with it. When the allocation above fails they stay with the caller.
    Put<int16_t>(Bytes(fa) + kFaFieldCount, int16_t(n));
    Put<int16_t>(Bytes(fa) + kFaTable, table);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* d = Bytes(fa) + kFieldArrayHeader + kFieldDescriptorSize * i;
        d[kFdType] = fields[size_t(i)].type;
        Put<int16_t>(d + kFdAlphaLength, fields[size_t(i)].alphaLength);
        Put<int16_t>(d + kFdIndex, fields[size_t(i)].index);
        Put<uint16_t>(d + kFdFlags, fields[size_t(i)].flags);
        if (fields[size_t(i)].type == kFieldSubtable)
            Put<uint32_t>(d + kFdSubtable, To32(fields[size_t(i)].subtable));
    }
    ComputeFieldOffsets(fa);
    return fa;
}

Handle FieldArraySubtable(Handle fa, int16_t field)
{
    uint8_t* d = FieldDescriptorAt(fa, field);
    return d && d[kFdType] == kFieldSubtable ? H32(Get<uint32_t>(d + kFdSubtable)) : nullptr;
}

void DisposeFieldArray(Handle fa)
{
    if (fa == nullptr)
        return;
    // Fields that are not subtables give a null handle here, on which the recursive call returns
    // at once.
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i)
        DisposeFieldArray(FieldArraySubtable(fa, i));
    TbHandleDispose(fa);
}

// Lays out the data area of a record whose values are empty and notes whether the structure has
// blobs or subtables. It must run again when a field's type changes or a field is added, as images
// take their offsets from here.
void ComputeFieldOffsets(Handle fa)
{
    uint8_t* p = Bytes(fa);
    p[kFaHasBlobs] = 0;
    p[kFaHasSubtables] = 0;
    int32_t offset = 0;
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        uint8_t* d = FieldDescriptorAt(fa, i);
        Put<int16_t>(d + kFdOffset, int16_t(offset));
        uint8_t type = d[kFdType];
        // An empty alpha takes 2 bytes, the same as AlphaSlot(0). With an alpha, a long and a
        // real, the offsets are 0, 2 and 6 and the empty data area is 16 bytes.
        if (type == kFieldAlpha)
            offset += 2;
        else
            offset += FixedSize(type);
        if (type == kFieldSubtable)
            p[kFaHasSubtables] = 1;
        if (IsBlobType(type))
            p[kFaHasBlobs] = 1;
    }
    Put<int16_t>(p + kFaEmptyDataSize, int16_t(offset));
}

// A rough size from the structure alone, with no image at hand: 8 bytes of head, 4 per entry, and
// the values taken as empty. An alpha and a long give 8 + (4 + 2) + (4 + 4) = 22. Use
// ComputeRecordSize when the real values matter.
int32_t EstimateStoredSize(Handle fa)
{
    int32_t size = 8;
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        uint8_t type = FieldArrayType(fa, i);
        size += 4;
        switch (type) {
        case kFieldTextValue:
            size += 4;
            break;
        case kFieldSubtable:
            // The slot in the data area and the 2-byte marker that ends the list of subrecords.
            size += 2 + 8;
            break;
        case kFieldAlpha:
        case kFieldBooleanValue:
        case kFieldIntegerValue:
            size += 2;
            break;
        case kFieldRealValue:
        case kFieldInteger64:
            size += 10;
            break;
        case kFieldDateValue:
            size += 6;
            break;
        case kFieldLongValue:
        case kFieldTimeValue:
            size += 4;
            break;
        default:
            break;
        }
    }
    return size;
}

// Counts through subtables at any depth. A field counts when its flag says indexed and it has an
// index number, as -1 stands for none.
int32_t CountIndexedFields(Handle fa)
{
    int32_t count = 0;
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        uint8_t* d = FieldDescriptorAt(fa, i);
        if (d[kFdType] == kFieldSubtable)
            count += CountIndexedFields(FieldArraySubtable(fa, i));
        else if ((Get<uint16_t>(d + kFdFlags) & kFieldFlagIndexed) && Get<int16_t>(d + kFdIndex) != -1)
            ++count;
    }
    return count;
}

// ---- images -------------------------------------------------------------------

namespace {

// The two spare bytes of an entry: the bytes an alpha field's data slot can hold when
// the image was laid out with room for its value (0: only its current value). The
// room belongs to the slot, so a new type or offset drops it.
inline uint8_t* EntryAt(Handle image, int16_t field) { return ImageEntriesAt(image) + kFieldEntrySize * (field - 1); }
inline int32_t EntryRoom(const uint8_t* entry) { return Get<uint16_t>(entry + 8); }

// An entry holds the type at 0, the flag at 1, the offset into the data area at 2, the value's
// handle at 4 and the alpha room at 8. The room is not part of FieldEntry, so code that needs it
// asks EntryRoom.
inline FieldEntry ReadEntry(const uint8_t* p)
{
    FieldEntry e;
    e.type = p[0];
    e.flag = p[1];
    e.offset = Get<int16_t>(p + 2);
    e.value = H32(Get<uint32_t>(p + 4));
    return e;
}

} // namespace

void SetImageEntry(Handle image, int16_t field, const FieldEntry& e)
{
    // A field outside the image is ignored without an error.
    if (field < 1 || field > ImageFieldCount(image))
        return;
    uint8_t* p = EntryAt(image, field);
    // Compared before the entry is overwritten. The old value's handle is replaced and not freed,
    // so the caller disposes of it first when it is no longer wanted.
    bool sameSlot = p[0] == e.type && Get<int16_t>(p + 2) == e.offset;
    p[0] = e.type;
    p[1] = e.flag;
    Put<int16_t>(p + 2, e.offset);
    Put<uint32_t>(p + 4, To32(e.value));
    if (!sameSlot)
        Put<uint16_t>(p + 8, 0);
}

namespace {

// An image of `fields` entries and a data area of `dataSize` bytes, zeroed, in one block.
Handle MakeImage(int16_t fields, int32_t dataSize)
{
    int32_t size = kImageHeader + dataSize + kFieldEntrySize * fields;
    Handle image = NewCacheHandle(size, kCacheKindRecordImage);
    if (image == nullptr)
        return nullptr;
    // Zeroing also leaves the links, the saved copy and the separate entries handle empty, so the
    // entries are found behind the data area and the image can be disposed of at any point after
    // this.
    uint8_t* p = Bytes(image);
    std::memset(p, 0, size_t(size));
    Put<int16_t>(p + kImFieldCount, fields);
    // The data size is kept as a signed 16-bit number, hence the checks against 32767 where images
    // are laid out or grown.
    Put<int16_t>(p + kImDataSize, int16_t(dataSize));
    Put<int16_t>(p + kImSerial, ++gImageSerial);
    return image;
}

// Grows the entries to `fields` and the data area to `dataSize` bytes, both zeroed.
bool GrowImage(Handle image, int16_t fields, int32_t dataSize)
{
    int16_t n = ImageFieldCount(image);
    int32_t oldData = ImageDataSize(image);
    // Neither part shrinks: a smaller request keeps the present size.
    fields = std::max(fields, n);
    dataSize = std::max(dataSize, oldData);
    if (dataSize > 32767)
        return false;
    // With the entries in their own block the two parts grow apart and nothing has to move inside
    // them.
    if (Handle entries = Entries(image)) {
        SetCacheHandleSize(entries, kFieldEntrySize * fields);
        if (LastError() != noErr)
            return false;
        std::memset(Bytes(entries) + kFieldEntrySize * n, 0, size_t(kFieldEntrySize * (fields - n)));
        SetCacheHandleSize(image, kImageHeader + dataSize);
        if (LastError() != noErr)
            return false;
    } else {
        SetCacheHandleSize(image, kImageHeader + dataSize + kFieldEntrySize * fields);
        if (LastError() != noErr)
            return false;
        uint8_t* data = ImageData(image);
        // The entries sit right behind the data area, so they move up before the gap is cleared.
        // Growing from 10 to 18 data bytes takes them from data + 10 to data + 18; clearing bytes
        // 10 to 17 first would wipe entries. The ranges can overlap, hence memmove.
        std::memmove(data + dataSize, data + oldData, size_t(kFieldEntrySize * n));
        std::memset(data + dataSize + kFieldEntrySize * n, 0, size_t(kFieldEntrySize * (fields - n)));
    }
    std::memset(ImageData(image) + oldData, 0, size_t(dataSize - oldData));
    // The counts change last, so a failure above leaves the image described as it was, with its
    // old fields and data.
    Put<int16_t>(Bytes(image) + kImFieldCount, fields);
    Put<int16_t>(Bytes(image) + kImDataSize, int16_t(dataSize));
    return true;
}

} // namespace

// Grows the data area and keeps the number of fields. Pointers into the image taken before the
// call must be fetched again, because the block may move.
bool GrowImageData(Handle image, int32_t dataSize)
{
    if (image == nullptr || dataSize > 32767)
        return false;
    if (GrowImage(image, ImageFieldCount(image), dataSize))
        return true;
    SetLastError(memFullErr);
    return false;
}

Handle NewRecordImage(Handle fa)
{
    int16_t n = FieldArrayCount(fa);
    // Each alpha field gets a slot for its declared length, so that setting it needs no
    // block of its own; the first encoding then repacks the record to its stored form.
    int32_t roomy = 0;
    bool anyRoom = false;
    for (int16_t i = 1; i <= n; ++i) {
        const uint8_t* d = FieldDescriptorAt(fa, i);
        if (d[kFdType] == kFieldAlpha) {
            // A declared length of 20 reserves 22 bytes. The clamp keeps the length within the 80
            // characters that SetRecordFieldBytes accepts.
            int32_t slot = AlphaSlot(uint8_t(std::clamp<int32_t>(Get<int16_t>(d + kFdAlphaLength), 0, 80)));
            anyRoom = anyRoom || slot > 2;
            roomy += slot;
        } else {
            roomy += FixedSize(d[kFdType]);
        }
    }
    // When the roomy layout would pass the 16-bit data size, or no alpha declares any text, the
    // field array's compact layout serves instead. Longer alphas then get blocks of their own as
    // they are set.
    bool room = anyRoom && roomy <= 32767;
    int32_t dataSize = room ? roomy : fa ? Get<int16_t>(Bytes(fa) + kFaEmptyDataSize) : 0;
    Handle image = MakeImage(n, dataSize);
    if (image == nullptr)
        return nullptr;
    uint8_t* p = Bytes(image);
    p[kImHasBlobs] = fa ? Bytes(fa)[kFaHasBlobs] : 0;
    p[kImHasSubtables] = fa ? Bytes(fa)[kFaHasSubtables] : 0;
    if (room)
        p[kImRepack] = 1;
    uint8_t* entry = ImageEntriesAt(image);
    int32_t offset = 0;
    for (int16_t i = 1; i <= n; ++i, entry += kFieldEntrySize) {
        const uint8_t* d = FieldDescriptorAt(fa, i);
        uint8_t type = d[kFdType];
        entry[0] = type;
        if (!room) {
            // The compact layout matches the offsets from ComputeFieldOffsets, and the entry's
            // room stays 0.
            Put<int16_t>(entry + 2, Get<int16_t>(d + kFdOffset));
            continue;
        }
        Put<int16_t>(entry + 2, int16_t(offset));
        if (type == kFieldAlpha) {
            int32_t slot = AlphaSlot(uint8_t(std::clamp<int32_t>(Get<int16_t>(d + kFdAlphaLength), 0, 80)));
            Put<uint16_t>(entry + 8, uint16_t(slot));
            offset += slot;
        } else {
            offset += FixedSize(type);
        }
    }
    // A new record has every field changed: its first save indexes them all.
    int32_t bits = std::min<int32_t>(n + 1, 8 * (kImChanged2 - kImChanged));
    // One bit more than there are fields, cut to the width of a mask, in both masks. Ten fields
    // give 11 bits: one byte of 0xFF and then 0x07.
    for (int32_t mask : { kImChanged, kImChanged2 }) {
        std::memset(p + mask, 0xFF, size_t(bits / 8));
        if (bits % 8)
            p[mask + bits / 8] = uint8_t((1 << (bits % 8)) - 1);
    }
    return image;
}

// Frees an image with what it owns: field values, subrecords, its saved copy and separate entries.
// The caller must have taken it out of any chain first, since links to it are not mended here.
void DisposeRecordBuffer(Handle image)
{
    if (image == nullptr)
        return;
    int16_t n = ImageFieldCount(image);
    for (int16_t i = 1; i <= n; ++i) {
        const uint8_t* p = EntryAt(image, i);
        // The type decides how the handle is freed: a subtable's handle is the head of a chain of
        // images, the others are plain data blocks.
        Handle value = H32(Get<uint32_t>(p + 4));
        if (value == nullptr)
            continue;
        if (p[0] == kFieldSubtable)
            DisposeChain(value);
        else if (p[0] == kFieldAlpha || IsBlobType(p[0]))
            DisposeCacheHandle(value);
    }
    // Null for an image without a copy and for one marked as not writable, so the mark is not
    // followed as a handle.
    if (Handle saved = H32(Get<uint32_t>(Bytes(image) + kImSaved)))
        DisposeRecordBuffer(saved);
    if (Handle entries = Entries(image))
        DisposeCacheHandle(entries);
    DisposeCacheHandle(image);
}

// Sets one field from raw bytes, an alpha with its length byte first. The bytes are copied after
// an allocation in some cases, so they must not lie in a block that an allocation can move, such
// as another field's value in place. Length 0 empties a blob type and is refused for the others.
bool SetRecordFieldBytes(Handle image, int16_t field, const void* value, int32_t length)
{
    if (field < 1 || field > ImageFieldCount(image) || length < 0)
        return false;
    const uint8_t* entry = EntryAt(image, field);
    FieldEntry e = ReadEntry(entry);
    if (e.type == kFieldAlpha) {
        const uint8_t* text = static_cast<const uint8_t*>(value);
        // Room is needed for the length byte and the text it announces: a first byte of 5 asks for
        // a length of at least 6.
        if (length < 1 || text[0] > 80 || length < 1 + text[0])
            return false;
        // In the slot when the image was laid out with room for it.
        int32_t room = EntryRoom(entry);
        // A slot of 22 bytes takes texts of up to 21 characters in place; a text of 30 goes to its
        // own block.
        if (room >= 1 + text[0] && e.offset >= 0 && e.offset + room <= ImageDataSize(image)) {
            // AlphaValue prefers an own block to the slot, so one left from an earlier, longer
            // text must go or the new text would not be read.
            if (e.flag == 1 && e.value != nullptr) {
                DisposeCacheHandle(e.value);
                e.flag = 0;
                e.value = nullptr;
                SetImageEntry(image, field, e);
            }
            std::memcpy(ImageData(image) + e.offset, text, size_t(1 + text[0]));
            Bytes(image)[kImRepack] = 1;
            MarkFieldChanged(image, field);
            return true;
        }
        // Else the value lives in its own block until the next encoding repacks it.
        bool fresh = e.flag != 1 || e.value == nullptr;
        Handle own = fresh ? NewCacheHandle(1 + text[0], kCacheKindFieldData) : e.value;
        if (own == nullptr)
            return false;
        // An own block already there is resized and used again. If that fails the entry is
        // untouched and still owns the block.
        if (!fresh) {
            SetCacheHandleSize(own, 1 + text[0]);
            if (LastError() != noErr)
                return false;
        }
        std::memcpy(*own, text, size_t(1 + text[0]));
        e.flag = 1;
        e.value = own;
        SetImageEntry(image, field, e);
        // Needed whenever an alpha has its own block: without repacking, EncodeOne copies the data
        // area as it is and would store the old slot.
        Bytes(image)[kImRepack] = 1;
    } else if (IsBlobType(e.type)) {
        // The old value goes before the new block is allocated, so when the allocation fails the
        // field ends up empty and does not keep its former value.
        if (e.value != nullptr)
            DisposeCacheHandle(e.value);
        e.value = nullptr;
        e.flag = 0;
        if (length > 0) {
            // Text comes from the cache heap, the other blob types from the toolbox. DecodeOne
            // makes the same choice.
            Handle h = e.type == kFieldTextValue ? NewCacheHandle(length, kCacheKindFieldData) : TbHandleNew(length);
            if (h == nullptr) {
                // The emptied entry is written back before leaving, as the image would otherwise
                // keep a handle to the block just freed.
                SetImageEntry(image, field, e);
                return false;
            }
            std::memcpy(*h, value, size_t(length));
            e.value = h;
            e.flag = 1;
        }
        SetImageEntry(image, field, e);
        Bytes(image)[kImHasBlobs] = 1;
        Bytes(image)[kImRepack] = 1;
    } else {
        int32_t size = FixedSize(e.type);
        // Here the length must match the type exactly, for instance 6 bytes for a date. Subtables
        // are changed through AppendSubrecord.
        if (size <= 0 || e.type == kFieldSubtable || length != size || e.offset < 0 ||
            e.offset + size > ImageDataSize(image))
            return false;
        std::memcpy(ImageData(image) + e.offset, value, size_t(size));
    }
    MarkFieldChanged(image, field);
    return true;
}

// Copies a value out, so the result outlives changes to the image. An alpha comes with its length
// byte; a blob type without a value gives an empty vector and still answers true.
bool GetRecordFieldBytes(Handle image, int16_t field, std::vector<uint8_t>& out)
{
    out.clear();
    if (field < 1 || field > ImageFieldCount(image))
        return false;
    FieldEntry e = ImageEntry(image, field);
    if (e.type == kFieldAlpha) {
        const uint8_t* text = AlphaValue(image, e);
        out.assign(text, text + 1 + text[0]);
    } else if (IsBlobType(e.type)) {
        if (e.flag == 1 && e.value != nullptr) {
            const uint8_t* p = Bytes(e.value);
            out.assign(p, p + GetCacheHandleSize(e.value));
        }
    } else {
        int32_t size = FixedSize(e.type);
        if (size <= 0 || e.type == kFieldSubtable)
            return false;
        out.assign(ImageData(image) + e.offset, ImageData(image) + e.offset + size);
    }
    return true;
}

// As GetRecordFieldBytes but without a copy, for alphas and fixed-size values. The pointer is good
// until something allocates, resizes or changes the image.
bool RecordFieldBytesInPlace(Handle image, int16_t field, const uint8_t** bytes, int32_t* size)
{
    if (field < 1 || field > ImageFieldCount(image))
        return false;
    FieldEntry e = ImageEntry(image, field);
    if (e.type == kFieldAlpha) {
        const uint8_t* text = AlphaValue(image, e);
        *bytes = text;
        *size = 1 + text[0];
        return true;
    }
    const int32_t n = FixedSize(e.type);
    if (IsBlobType(e.type) || n <= 0 || e.type == kFieldSubtable)
        return false;
    *bytes = ImageData(image) + e.offset;
    *size = n;
    return true;
}

// On true the image owns the subrecord and frees it with itself; on false it still belongs to the
// caller. The chain is walked to its end, so the cost of adding grows with the number of
// subrecords.
bool AppendSubrecord(Handle image, int16_t field, Handle subrecord)
{
    FieldEntry e = ImageEntry(image, field);
    if (e.type != kFieldSubtable)
        return false;
    // A subrecord taken from another chain must not bring its old followers along.
    Put<uint32_t>(Bytes(subrecord) + kImLink1, 0);
    Put<uint32_t>(Bytes(subrecord) + kImLink2, 0);
    if (e.value == nullptr) {
        // The first subrecord is noted in the entry, which the walks follow, and in the field's
        // data slot.
        e.value = subrecord;
        SetImageEntry(image, field, e);
        Put<uint32_t>(ImageData(image) + e.offset, To32(subrecord));
    } else {
        Handle last = e.value;
        while (Handle next = NextSubrecord(last))
            last = next;
        // Both links get the same handle; NextSubrecord and DisposeChain follow the first.
        Put<uint32_t>(Bytes(last) + kImLink1, To32(subrecord));
        Put<uint32_t>(Bytes(last) + kImLink2, To32(subrecord));
    }
    Bytes(image)[kImHasSubtables] = 1;
    MarkFieldChanged(image, field);
    return true;
}

Handle FirstSubrecord(Handle image, int16_t field)
{
    FieldEntry e = ImageEntry(image, field);
    return e.type == kFieldSubtable ? e.value : nullptr;
}

Handle NextSubrecord(Handle subrecord) { return H32(Get<uint32_t>(Bytes(subrecord) + kImLink1)); }

// The stored size, counted as EncodeOne writes it. With the alpha "abc" and a long it is 8 + 2 * 4
// + 4 + 4 = 24. Mode -2 with a field array first changes the image to match the structure, since
// encoding will do the same and the size must include the fields it adds.
int32_t ComputeRecordSize(Handle fa, Handle image, int16_t table, int16_t mode)
{
    if (image == nullptr)
        return 0;
    if (mode == -2 && fa != nullptr) {
        DropStaleSubtables(fa, image);
        ExtendImageToStructure(fa, image);
    }
    int16_t n = ImageFieldCount(image);
    int32_t size = 8 + 4 * n;
    // Nothing below allocates, so the image stays where it is.
    const uint8_t* entries = ImageEntriesAt(image);
    for (int16_t i = 0; i < n; ++i) {
        FieldEntry e = ReadEntry(entries + kFieldEntrySize * i);
        if (e.type == kFieldAlpha) {
            size += AlphaSlot(AlphaValue(image, e)[0]);
        } else if (e.type == kFieldSubtable) {
            // The slot plus the 2-byte marker ending the list; the subrecords add their own heads
            // and entries in the recursive calls.
            size += 8 + 2;
            Handle sub = fa ? FieldArraySubtable(fa, int16_t(i + 1)) : nullptr;
            for (Handle s = e.value; s != nullptr; s = NextSubrecord(s))
                size += ComputeRecordSize(sub, s, table, -1);
            Bytes(image)[kImHasSubtables] = 1;
        } else if (IsBlobType(e.type)) {
            if (e.flag == 1 && e.value != nullptr) {
                // The 4 bytes are the length stored in front of the value. The blob flag set next
                // is what makes EncodeOne write the value at all.
                size += GetCacheHandleSize(e.value) + 4;
                Bytes(image)[kImHasBlobs] = 1;
            }
        } else {
            size += std::max(0, FixedSize(e.type));
        }
    }
    return size;
}

// ---- the record stream --------------------------------------------------------

OSErr PrepareRecordStream(int32_t size)
{
    RecordStream& s = CurrentEngineProcess().stream;
    ReleaseRecordStream();
    s.data = NewCacheHandle(size + 6, kCacheKindRecordWork);
    if (s.data == nullptr)
        return memFullErr;
    // The first 6 bytes are cleared and skipped, so the encoded record starts at offset 6.
    std::memset(*s.data, 0, 6);
    s.write = 6;
    s.read = 6;
    return noErr;
}

// Copies stored bytes into the stream for decoding; the record is read from the given start up to
// the count.
OSErr LoadRecordStream(const void* bytes, int32_t count, int32_t start)
{
    RecordStream& s = CurrentEngineProcess().stream;
    ReleaseRecordStream();
    s.data = NewCacheHandle(count, kCacheKindRecordWork);
    if (s.data == nullptr)
        return memFullErr;
    if (count > 0)
        std::memcpy(*s.data, bytes, size_t(count));
    s.write = count;
    s.read = start;
    return noErr;
}

void ReleaseRecordStream()
{
    RecordStream& s = CurrentEngineProcess().stream;
    if (s.data)
        DisposeCacheHandle(s.data);
    s = RecordStream {};
}

OSErr AppendToRecordStream(int32_t count, const void* source)
{
    RecordStream& s = CurrentEngineProcess().stream;
    // Refuses to pass the end of the block and leaves the stream as it was. The sum is taken in 64
    // bits so that a large count cannot wrap around the check.
    if (count < 0 || s.data == nullptr || int64_t(s.write) + count > GetCacheHandleSize(s.data))
        return memFullErr;
    if (count < 128) {
        const uint8_t* from = static_cast<const uint8_t*>(source);
        uint8_t* to = Bytes(s.data) + s.write;
        for (int32_t i = 0; i < count; ++i)
            to[i] = from[i];
    } else {
        std::memmove(Bytes(s.data) + s.write, source, size_t(count));
    }
    s.write += count;
    return noErr;
}

OSErr ReadFromRecordStream(int32_t count, void* destination)
{
    RecordStream& s = CurrentEngineProcess().stream;
    // A read past the bytes written means the record promises more than it has; the read position
    // then stays where it was.
    if (count < 0 || s.data == nullptr || s.read < 0 || int64_t(s.read) + count > s.write)
        return kDamagedRecord;
    std::memcpy(destination, Bytes(s.data) + s.read, size_t(count));
    s.read += count;
    return noErr;
}

// ---- encoding -----------------------------------------------------------------

namespace {

// Appends one record and, by recursion, its subrecords. The order is a head of 8 bytes with marker
// 1, entries of 4 bytes, the data area, a list of subrecords per subtable ended by a 0 marker,
// then the blob values. DecodeOne and SwapOne walk this same order, so a change here needs one in
// both.
OSErr EncodeOne(Handle fa, Handle image)
{
    uint8_t* p = Bytes(image);
    // With blobs the flags must tell which values follow the data area, and the repacking branch
    // sets them from the values present.
    if (p[kImHasBlobs])
        p[kImRepack] = 1;
    int16_t n = ImageFieldCount(image);
    if (fa != nullptr)
        DropStaleSubtables(fa, image);
    p = Bytes(image);
    // Read after DropStaleSubtables, which can set the flag.
    bool repack = p[kImRepack] != 0;
    const uint8_t* entries = ImageEntriesAt(image);
    int32_t dataSize = 0;
    if (repack) {
        for (int16_t i = 0; i < n; ++i)
            dataSize += std::max(0, ValueSizeForEncoding(image, ReadEntry(entries + kFieldEntrySize * i)));
    } else {
        dataSize = ImageDataSize(image);
    }
    if (dataSize > 32767)
        return kDamagedRecord;
    bool hasSubtables = fa ? Bytes(fa)[kFaHasSubtables] != 0 : p[kImHasSubtables] != 0;
    // The head, the entries and the data area go in one piece.
    RecordStream& stream = CurrentEngineProcess().stream;
    int32_t piece = 8 + 4 * n + std::max(0, dataSize);
    // One check covers the whole piece, so the writes below go without their own. The entries
    // pointer also relies on nothing being allocated until the piece is done.
    if (stream.data == nullptr || int64_t(stream.write) + piece > GetCacheHandleSize(stream.data))
        return memFullErr;
    uint8_t* out = Bytes(stream.data) + stream.write;
    Put<int16_t>(out, 1);
    Put<int16_t>(out + 2, int16_t(dataSize));
    Put<int16_t>(out + 4, n);
    out[6] = p[kImHasBlobs];
    out[7] = hasSubtables ? 1 : 0;
    uint8_t* outEntries = out + 8;
    uint8_t* outData = outEntries + 4 * n;
    const uint8_t* data = ImageData(image);
    int32_t at = 0;
    for (int16_t i = 0; i < n; ++i) {
        const uint8_t* source = entries + kFieldEntrySize * i;
        FieldEntry e = ReadEntry(source);
        uint8_t flag = e.flag;
        int16_t offset = e.offset;
        if (repack) {
            // Offsets are counted anew. An alpha slot of 22 bytes holding "abc" and a long after
            // it shrink from 26 bytes to 8, with the long at offset 4 instead of 22. The image
            // itself keeps its layout and its repack flag.
            offset = int16_t(at);
            if (e.type == kFieldAlpha) {
                const uint8_t* text = AlphaValue(image, e);
                int32_t slot = AlphaSlot(text[0]);
                std::memcpy(outData + at, text, size_t(1 + text[0]));
                // A text of 4 uses 5 bytes of a 6-byte slot. The last one is cleared so that
                // leftover heap bytes do not reach the stored record or its checksum.
                if (slot > 1 + text[0])
                    outData[at + slot - 1] = 0;
                at += slot;
                flag = 0;
            } else if (e.type == kFieldSubtable) {
                std::memset(outData + at, 0, 8);
                at += 8;
            } else if (IsBlobType(e.type)) {
                // DecodeOne expects a length and a value in the stream for a flag of 1, so the
                // flag must follow the handle.
                flag = e.value != nullptr ? 1 : 0;
            } else {
                if (int32_t size = FixedSize(e.type); size > 0) {
                    std::memcpy(outData + at, data + e.offset, size_t(size));
                    at += size;
                }
                flag = 0;
            }
        }
        outEntries[4 * i] = e.type;
        outEntries[4 * i + 1] = flag;
        Put<int16_t>(outEntries + 4 * i + 2, offset);
    }
    if (!repack && dataSize > 0) {
        std::memcpy(outData, data, size_t(dataSize));
        // A subtable's slot holds handles in memory and zeros when stored.
        for (int16_t i = 0; i < n; ++i) {
            const uint8_t* source = entries + kFieldEntrySize * i;
            int16_t offset = Get<int16_t>(source + 2);
            if (source[0] == kFieldSubtable && offset >= 0 && offset + 8 <= dataSize)
                std::memset(outData + offset, 0, 8);
        }
    }
    stream.write += piece;
    OSErr err = noErr;
    if (hasSubtables) {
        for (int16_t i = 1; i <= n && err == noErr; ++i) {
            FieldEntry e = ImageEntry(image, i);
            if (e.type != kFieldSubtable)
                continue;
            Handle sub = fa ? FieldArraySubtable(fa, i) : nullptr;
            for (Handle s = e.value; s != nullptr && err == noErr; s = NextSubrecord(s))
                err = EncodeOne(sub, s);
            // A record starts with marker 1, so a marker of 0 ends the list. An empty subtable is
            // stored as this marker alone.
            int16_t end = 0;
            if (err == noErr)
                err = AppendToRecordStream(2, &end);
        }
    }
    if (err == noErr && Bytes(image)[kImHasBlobs]) {
        // Values are grouped by kind and then follow field order. They carry no field number, so
        // the reader finds the owner by this order alone.
        for (uint8_t kind : { kFieldTextValue, kFieldPicture, kFieldBlob }) {
            for (int16_t i = 1; i <= n && err == noErr; ++i) {
                FieldEntry e = ImageEntry(image, i);
                if (e.type != kind || e.value == nullptr)
                    continue;
                int32_t length = GetCacheHandleSize(e.value);
                err = AppendToRecordStream(4, &length);
                if (err == noErr)
                    err = AppendToRecordStream(length, *e.value);
            }
        }
    }
    Bytes(image)[kImChanged] &= uint8_t(~1);
    return err;
}

} // namespace

namespace {

// Subtable fields the structure gained after the image's last field are added empty,
// with every field before them, so that the record written matches the structure.
// The image's entries grown to field `last`, each field added empty.
bool ExtendImageTo(Handle fa, Handle image, int16_t last)
{
    const int16_t n = ImageFieldCount(image);
    if (last <= n)
        return true;
    // New fields go behind the existing data, so the old offsets stay valid. An added alpha gets
    // the 2 bytes of an empty text.
    int32_t dataSize = ImageDataSize(image);
    int32_t grown = dataSize;
    bool subtables = false;
    for (int16_t i = int16_t(n + 1); i <= last; ++i) {
        uint8_t type = FieldArrayType(fa, i);
        grown += type == kFieldAlpha ? 2 : FixedSize(type);
        subtables = subtables || type == kFieldSubtable;
    }
    if (grown > 32767 || !GrowImage(image, last, grown))
        return false;
    int32_t offset = dataSize;
    for (int16_t i = int16_t(n + 1); i <= last; ++i) {
        FieldEntry e;
        e.type = FieldArrayType(fa, i);
        e.offset = int16_t(offset);
        SetImageEntry(image, i, e);
        offset += e.type == kFieldAlpha ? 2 : FixedSize(e.type);
    }
    if (subtables)
        Bytes(image)[kImHasSubtables] = 1;
    Bytes(image)[kImRepack] = 1;
    return true;
}

// Finds the last subtable beyond the image's fields. With 5 fields in the image, 9 in the
// structure and a subtable at 7, fields 6 and 7 are added while 8 and 9 stay absent.
bool ExtendImageToStructure(Handle fa, Handle image)
{
    int16_t n = ImageFieldCount(image);
    int16_t structure = FieldArrayCount(fa);
    int16_t last = 0;
    for (int16_t i = structure; i > n; --i) {
        if (FieldArrayType(fa, i) == kFieldSubtable) {
            last = i;
            break;
        }
    }
    return last == 0 || ExtendImageTo(fa, image, last);
}

// Subtable entries the structure no longer has as subtables are emptied.
void DropStaleSubtables(Handle fa, Handle image)
{
    int16_t n = ImageFieldCount(image);
    const uint8_t* entries = ImageEntriesAt(image);
    for (int16_t i = 1; i <= n; ++i) {
        const uint8_t* p = entries + kFieldEntrySize * (i - 1);
        if (p[0] != kFieldSubtable || Get<uint32_t>(p + 4) == 0)
            continue;
        // The entry keeps its type and its slot and loses just the chain, so the field is stored
        // as a subtable without records.
        FieldEntry e = ImageEntry(image, i);
        if (FieldArrayType(fa, i) != kFieldSubtable && e.value != nullptr) {
            DisposeChain(e.value);
            e.value = nullptr;
            SetImageEntry(image, i, e);
            Bytes(image)[kImRepack] = 1;
            // Freeing the chain may have moved the image, so the pointer is fetched again.
            entries = ImageEntriesAt(image);
        }
    }
}

} // namespace

bool ExtendImageToField(Handle fieldArray, Handle image, int16_t field)
{
    // A field the image already has succeeds without a change; one beyond the structure is
    // refused.
    if (fieldArray == nullptr || image == nullptr || field > FieldArrayCount(fieldArray))
        return false;
    return ExtendImageTo(fieldArray, image, field);
}

// Writes the record to the prepared stream, then moves the index keys if asked to. A record of -1
// gets no key update and no new saved copy.
OSErr EncodeRecord(Handle fa, Handle image, int16_t table, bool updateKeys, int32_t record)
{
    if (image == nullptr)
        return kDamagedRecord;
    // Extending can resize the image, so it comes before the lock that holds the block in place
    // for encoding.
    if (fa != nullptr && !ExtendImageToStructure(fa, image))
        return memFullErr;
    LockCacheHandle(image);
    OSErr err = EncodeOne(fa, image);
    UnlockCacheHandle(image);
    if (err == noErr && updateKeys && record != -1) {
        // Keys are updated before the saved copy is renewed, because the old keys come from the
        // values in that copy.
        UpdateRecordKeys(fa, image, table, record);
        // After an abort the saved copy is left alone. A pending error is passed on, and -1 stands
        // in when there is none.
        if (CurrentEngineProcess().abortFlag)
            return CurrentEngineProcess().pendingError != 0 ? CurrentEngineProcess().pendingError : OSErr(-1);
        if (!MakeSavedCopy(image)) {
            // Not saved: the keys it moved go back, as the saved copy stays as it was.
            ReportEngineError(memFullErr);
            TakeBackRecordKeys();
            return memFullErr;
        }
    }
    return err;
}

// Replaces the image's saved copy with its present values, packed tightly. Alphas lie in their
// slots even when the image holds them in blocks of their own. Subtable and blob entries are there
// without values, so the copy cannot tell what those fields held.
bool MakeSavedCopy(Handle image)
{
    int16_t n = ImageFieldCount(image);
    int32_t size = 0;
    const uint8_t* entries = ImageEntriesAt(image);
    for (int16_t i = 0; i < n; ++i) {
        FieldEntry e = ReadEntry(entries + kFieldEntrySize * i);
        size += e.type == kFieldAlpha ? AlphaSlot(AlphaValue(image, e)[0]) : std::max<int32_t>(0, FixedSize(e.type));
    }
    Handle copy = MakeImage(n, size);
    if (copy == nullptr)
        return false;
    // The allocation may have moved the image and its values.
    entries = ImageEntriesAt(image);
    uint8_t* to = ImageEntriesAt(copy);
    uint8_t* data = ImageData(copy);
    int32_t offset = 0;
    for (int16_t i = 0; i < n; ++i, to += kFieldEntrySize) {
        FieldEntry e = ReadEntry(entries + kFieldEntrySize * i);
        to[0] = e.type;
        Put<int16_t>(to + 2, int16_t(offset));
        if (e.type == kFieldAlpha) {
            const uint8_t* text = AlphaValue(image, e);
            std::memcpy(data + offset, text, size_t(1 + text[0]));
            offset += AlphaSlot(text[0]);
        } else if (e.type == kFieldSubtable) {
            offset += 8;
        } else if (int32_t bytes = FixedSize(e.type); bytes > 0) {
            std::memcpy(data + offset, ImageData(image) + e.offset, size_t(bytes));
            offset += bytes;
        }
    }
    Bytes(copy)[kImHasBlobs] = Bytes(image)[kImHasBlobs];
    Bytes(copy)[kImHasSubtables] = Bytes(image)[kImHasSubtables];
    // The former copy goes once the new one is complete, so a failed allocation leaves it in
    // place. The field holds either a copy or the not-writable mark, so storing the copy would
    // replace the mark.
    if (Handle old = SavedCopy(image))
        DisposeRecordBuffer(old);
    Put<uint32_t>(Bytes(image) + kImSaved, To32(copy));
    return true;
}

// Null when there is no image, no copy, or the mark instead of a copy; ImageNotWritable tells the
// last case apart.
Handle SavedCopy(Handle image)
{
    return image ? H32(Get<uint32_t>(Bytes(image) + kImSaved)) : nullptr;
}

bool ImageNotWritable(Handle image) { return Get<uint32_t>(Bytes(image) + kImSaved) == kNotWritable; }

// ---- decoding -----------------------------------------------------------------

namespace {

bool TakeNewSubtables(Handle fa, Handle image)
{
    const int16_t n = ImageFieldCount(image);
    for (int16_t i = 1; i <= n; ++i) {
        FieldEntry e = ImageEntry(image, i);
        if (e.type == kFieldSubtable || FieldArrayType(fa, i) != kFieldSubtable)
            continue;
        // The 8 bytes for the subtable come at the end of the data area, since the old value's
        // slot may be too small. That slot lies idle until an encoding repacks the record.
        const int32_t at = ImageDataSize(image);
        if (!GrowImage(image, n, at + 8))
            return false;
        // Freed after the growth has succeeded, so on failure the entry still owns its value and
        // the image can be disposed of as usual.
        if (e.value != nullptr && (e.type == kFieldAlpha || IsBlobType(e.type)))
            DisposeCacheHandle(e.value);
        FieldEntry subtable;
        subtable.type = kFieldSubtable;
        subtable.offset = int16_t(at);
        SetImageEntry(image, i, subtable);
        Bytes(image)[kImHasSubtables] = 1;
        Bytes(image)[kImRepack] = 1;
    }
    return true;
}

OSErr DecodeOne(Handle fa, Handle* out, bool subrecord)
{
    *out = nullptr;
    int16_t marker = 0;
    // In a list of subrecords a marker below 1, or the end of the stream, ends the list: no error
    // and a null image. For the main record the same is damage.
    if (ReadFromRecordStream(2, &marker) != noErr || marker < 1)
        return subrecord ? OSErr(noErr) : OSErr(kDamagedRecord);
    uint8_t head[6];
    if (OSErr err = ReadFromRecordStream(6, head); err != noErr)
        return err;
    int16_t dataSize = Get<int16_t>(head);
    int16_t n = Get<int16_t>(head + 2);
    if (n < 0 || n > kMaxRecordFields || dataSize < 0)
        return kDamagedRecord;
    RecordStream& s = CurrentEngineProcess().stream;
    // Checked before the allocation, so counts beyond the bytes at hand are refused early and the
    // copies below stay inside the stream.
    if (int64_t(s.write) - s.read < int64_t(4) * n + dataSize)
        return kDamagedRecord;
    Handle image = MakeImage(n, dataSize);
    if (image == nullptr)
        return memFullErr;
    uint8_t* p = Bytes(image);
    p[kImHasBlobs] = head[4];
    p[kImHasSubtables] = head[5];
    OSErr err = noErr;
    {
        // The entries and the data area, checked to be there above, straight from the
        // stream (the allocation may have moved it); the entries' values and room stay 0.
        const uint8_t* in = Bytes(s.data) + s.read;
        uint8_t* entries = ImageEntriesAt(image);
        for (int16_t i = 0; i < n; ++i) {
            uint8_t* to = entries + kFieldEntrySize * i;
            to[0] = in[4 * i];
            to[1] = in[4 * i + 1];
            std::memcpy(to + 2, in + 4 * i + 2, 2);
        }
        if (dataSize > 0)
            std::memcpy(ImageData(image), in + 4 * n, size_t(dataSize));
        s.read += 4 * n + dataSize;
        // Every value must lie inside the data area.
        const uint8_t* data = ImageData(image);
        for (int16_t i = 0; i < n && err == noErr; ++i) {
            uint8_t* e = entries + kFieldEntrySize * i;
            // Blob and unknown types give 0 and take no part in the check; an alpha gives -1 and
            // gets its size from its length byte once the offset is known to be inside.
            int32_t size = FixedSize(e[0]);
            if (size == 0)
                continue;
            int16_t offset = Get<int16_t>(e + 2);
            if (offset < 0 || offset >= dataSize)
                err = kDamagedRecord;
            else if (size < 0)
                size = AlphaSlot(data[offset]);
            // An alpha of length 5 at offset 10 needs a 6-byte slot, so a data area of 14 bytes is
            // too short for it.
            if (err == noErr && (offset + size > dataSize || (e[0] == kFieldAlpha && data[offset] > 80)))
                err = kDamagedRecord;
            // A flag of 1 on an alpha means a block of its own, and a freshly read one has none.
            if (err == noErr && e[0] == kFieldAlpha)
                e[1] = 0;
        }
    }
    if (err == noErr && head[5]) {
        for (int16_t i = 1; i <= n && err == noErr; ++i) {
            FieldEntry e = ImageEntry(image, i);
            if (e.type != kFieldSubtable)
                continue;
            // The stored slot is not a handle of this session, so slot and entry are emptied
            // before the list is read.
            std::memset(ImageData(image) + e.offset, 0, 8);
            e.value = nullptr;
            SetImageEntry(image, i, e);
            Handle sub = FieldArraySubtable(fa, i);
            Handle first = nullptr, last = nullptr;
            for (;;) {
                Handle one = nullptr;
                // Subrecords go through this same routine, so they get their own saved copies and
                // may hold subtables themselves.
                err = DecodeOne(sub, &one, true);
                if (err != noErr || one == nullptr)
                    break;
                if (last)
                    Put<uint32_t>(Bytes(last) + kImLink1, To32(one)), Put<uint32_t>(Bytes(last) + kImLink2, To32(one));
                else
                    first = one;
                last = one;
            }
            // The list has been read to its end even though nobody wants it, because the next list
            // or blob starts right after it.
            if (fa != nullptr && sub == nullptr) {
                // The structure no longer has this subtable: read past its records.
                DisposeChain(first);
                first = nullptr;
            }
            // Attached even when the list broke off with an error: disposing of the image below
            // then frees the subrecords read so far.
            e.value = first;
            SetImageEntry(image, i, e);
            Put<uint32_t>(ImageData(image) + e.offset, To32(first));
            Put<uint32_t>(ImageData(image) + e.offset + 4, To32(first));
        }
    }
    if (err == noErr && head[4]) {
        bool any = false;
        // The stored flag can be set while no entry is of a blob type, so it is worked out again
        // from the types.
        for (int16_t i = 1; i <= n; ++i)
            any = any || IsBlobType(ImageEntry(image, i).type);
        Bytes(image)[kImHasBlobs] = any ? 1 : 0;
        for (uint8_t kind : { kFieldTextValue, kFieldPicture, kFieldBlob }) {
            for (int16_t i = 1; i <= n && err == noErr; ++i) {
                FieldEntry e = ImageEntry(image, i);
                if (e.type != kind || e.flag != 1)
                    continue;
                int32_t length = 0;
                err = ReadFromRecordStream(4, &length);
                // A damaged length is caught here and does not become a request for memory.
                if (err == noErr && (length < 0 || int64_t(s.write) - s.read < length))
                    err = kDamagedRecord;
                if (err != noErr)
                    break;
                Handle h = kind == kFieldTextValue ? NewCacheHandle(length, kCacheKindFieldData) : TbHandleNew(length);
                if (h == nullptr) {
                    err = memFullErr;
                    break;
                }
                err = ReadFromRecordStream(length, *h);
                // The handle is noted before the error of the read is looked at, so the cleanup
                // frees it too.
                e.value = h;
                SetImageEntry(image, i, e);
            }
        }
    } else if (err == noErr) {
        // Without blobs no field may claim a value after the data area.
        for (int16_t i = 1; i <= n; ++i) {
            FieldEntry e = ImageEntry(image, i);
            if (IsBlobType(e.type) && e.flag) {
                e.flag = 0;
                SetImageEntry(image, i, e);
            }
        }
    }
    // A field the structure made a subtable after the record was stored reads as an
    // empty subtable: its old value goes, the entry gets a subtable's room.
    if (err == noErr && fa != nullptr && !TakeNewSubtables(fa, image))
        err = memFullErr;
    // The values as loaded: a save takes the old keys from them.
    if (err == noErr && !MakeSavedCopy(image))
        err = memFullErr;
    // Up to here the image owns everything read, so one call undoes a partial load. The caller
    // gets either a complete image or null.
    if (err != noErr) {
        DisposeRecordBuffer(image);
        return err;
    }
    *out = image;
    return noErr;
}

} // namespace

// Reads the record waiting in the stream, which LoadRecordStream must have filled in host byte
// order. A failure is reported twice, to the load error service with table and record and as an
// engine error, and then returned.
OSErr DecodeRecord(Handle fa, Handle* image, int32_t record, int16_t table, int16_t)
{
    *image = nullptr;
    OSErr err = DecodeOne(fa, image, false);
    if (err != noErr) {
        gEngineLater.ReportLoadError(kLoadErrorKind, err, table, record);
        ReportEngineError(err);
    }
    return err;
}

// Finds one value in stored bytes without building an image. They must be in host order. False
// covers damage, a missing field, a different type and a record flagged with blobs or subtables,
// which need DecodeRecord.
bool StoredFieldValue(const uint8_t* stored, int32_t length, int16_t field, uint8_t type, const uint8_t** value,
                      int32_t* size)
{
    // The checks DecodeOne makes, on the bytes in place.
    if (length < 8 || Get<int16_t>(stored) < 1)
        return false;
    int16_t dataSize = Get<int16_t>(stored + 2);
    int16_t n = Get<int16_t>(stored + 4);
    if (n < 0 || n > kMaxRecordFields || dataSize < 0 || stored[6] != 0 || stored[7] != 0)
        return false;
    if (int64_t(length) - 8 < int64_t(4) * n + dataSize || field < 1 || field > n)
        return false;
    const uint8_t* entries = stored + 8;
    const uint8_t* data = entries + 4 * n;
    // Every entry is checked, not just the wanted one, so a record that fails these checks in
    // another field is refused here as well.
    for (int16_t i = 0; i < n; ++i) {
        const uint8_t* e = entries + 4 * i;
        int32_t bytes = FixedSize(e[0]);
        if (bytes == 0)
            continue;
        int16_t offset = Get<int16_t>(e + 2);
        if (offset < 0 || offset >= dataSize)
            return false;
        if (bytes < 0)
            bytes = AlphaSlot(data[offset]);
        if (offset + bytes > dataSize || (e[0] == kFieldAlpha && data[offset] > 80))
            return false;
    }
    // With 2 fields the entries lie at 8 and 12 and the data area starts at 16. The result points
    // into the caller's bytes and lives as long as they do.
    const uint8_t* e = entries + 4 * (field - 1);
    if (e[0] != type || FixedSize(type) == 0 || type == kFieldSubtable)
        return false;
    *value = data + Get<int16_t>(e + 2);
    *size = type == kFieldAlpha ? 1 + (*value)[0] : FixedSize(type);
    return true;
}

OSErr DecodeRecordUnaligned(Handle fa, Handle* image, int32_t record, int16_t table, int16_t flag)
{
    return DecodeRecord(fa, image, record, table, flag);
}

// ---- byte order and blocks ----------------------------------------------------

namespace {

uint16_t Swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

void Swap16At(uint8_t* p) { Put<uint16_t>(p, Swap16(Get<uint16_t>(p))); }
void Swap32At(uint8_t* p) { Put<uint32_t>(p, Swap32(Get<uint32_t>(p))); }

// Converts one stored record at `at`; answers the offset after it, or -1.
int32_t SwapOne(uint8_t* bytes, int32_t length, int32_t at, bool subrecord, bool* end)
{
    *end = false;
    if (at + 2 > length)
        return subrecord ? (*end = true, at) : -1;
    // Numbers are swapped first and used afterwards, so the conversion runs from the foreign order
    // to the host's and cannot be used the other way. After -1 the bytes are partly converted and
    // must not be read as a record.
    Swap16At(bytes + at);
    int16_t marker = Get<int16_t>(bytes + at);
    if (marker < 1) {
        if (!subrecord)
            return -1;
        *end = true;
        return at + 2;
    }
    if (at + 8 > length)
        return -1;
    Swap16At(bytes + at + 2);
    Swap16At(bytes + at + 4);
    int16_t dataSize = Get<int16_t>(bytes + at + 2);
    int16_t n = Get<int16_t>(bytes + at + 4);
    bool hasBlobs = bytes[at + 6] != 0;
    bool hasSubtables = bytes[at + 7] != 0;
    if (n < 0 || n > kMaxRecordFields || dataSize < 0)
        return -1;
    int32_t entries = at + 8;
    int32_t data = entries + 4 * n;
    int32_t after = data + dataSize;
    if (after > length)
        return -1;
    for (int16_t i = 0; i < n; ++i) {
        uint8_t* e = bytes + entries + 4 * i;
        Swap16At(e + 2);
        int16_t offset = Get<int16_t>(e + 2);
        int32_t size = FixedSize(e[0]);
        if (size == 0)
            continue;
        if (offset < 0 || offset >= dataSize)
            return -1;
        uint8_t* v = bytes + data + offset;
        // The length of an alpha is a single byte and reads alike in both orders; its text is not
        // swapped.
        if (size < 0)
            size = AlphaSlot(v[0]);
        if (offset + size > dataSize)
            return -1;
        switch (e[0]) {
        case kFieldRealValue:
            std::reverse(v, v + 10);
            break;
        case kFieldDateValue:
            // A date is three 16-bit numbers, each swapped in its place; reversing the 6 bytes
            // would also exchange the numbers.
            Swap16At(v), Swap16At(v + 2), Swap16At(v + 4);
            break;
        case kFieldBooleanValue:
        case kFieldIntegerValue:
            Swap16At(v);
            break;
        case kFieldLongValue:
        case kFieldTimeValue:
            Swap32At(v);
            break;
        case kFieldInteger64:
            std::reverse(v, v + 8);
            break;
        default:
            break;
        }
    }
    // What follows the data area has no offsets of its own, so the position moves through the
    // subrecord lists and then the blobs just as EncodeOne wrote them.
    int32_t position = after;
    if (hasSubtables) {
        for (int16_t i = 0; i < n; ++i) {
            if (bytes[entries + 4 * i] != kFieldSubtable)
                continue;
            for (;;) {
                bool listEnd = false;
                position = SwapOne(bytes, length, position, true, &listEnd);
                if (position < 0)
                    return -1;
                if (listEnd)
                    break;
            }
        }
    }
    if (hasBlobs) {
        for (uint8_t kind : { kFieldTextValue, kFieldPicture, kFieldBlob }) {
            for (int16_t i = 0; i < n; ++i) {
                const uint8_t* e = bytes + entries + 4 * i;
                if (e[0] != kind || e[1] != 1)
                    continue;
                if (position + 4 > length)
                    return -1;
                // The length alone is converted; the blob's contents stay as stored.
                Swap32At(bytes + position);
                int32_t blob = Get<int32_t>(bytes + position);
                // Added in 64 bits, as a length near the 32-bit limit would wrap and slip past the
                // check.
                if (blob < 0 || position + 4 + int64_t(blob) > length)
                    return -1;
                position += 4 + blob;
            }
        }
    }
    return position;
}

} // namespace

bool SwapStoredRecord(uint8_t* bytes, int32_t length)
{
    bool end = false;
    // Bytes left over after the record are accepted and stay unconverted.
    return length >= 8 && SwapOne(bytes, length, 0, false, &end) >= 0;
}

// The xor of the 16-bit words, read in the order the record is stored in. Bytes 01 02 03 04 give
// 0x0201 ^ 0x0403 = 0x0602 in little-endian order and 0x0206 in big-endian order. An odd last byte
// is left out.
uint16_t StoredRecordChecksum(const uint8_t* bytes, int32_t length, bool bigEndian)
{
    uint16_t sum = 0;
    int32_t i = 0;
    // Eight bytes at a time: the xor of the words is the xor of their four 16-bit parts.
    if (!bigEndian && std::endian::native == std::endian::little) {
        uint64_t wide = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t w;
            std::memcpy(&w, bytes + i, 8);
            wide ^= w;
        }
        sum = uint16_t(wide ^ (wide >> 16) ^ (wide >> 32) ^ (wide >> 48));
    }
    // Takes the words after the last full group of eight, or the whole record when the fast path
    // does not apply.
    for (; i + 1 < length; i += 2)
        sum ^= bigEndian ? uint16_t((bytes[i] << 8) | bytes[i + 1]) : uint16_t(bytes[i] | (bytes[i + 1] << 8));
    return sum;
}

// Builds a block in host order: the tag at 0, the checksum at 2, the reference at 6 and the length
// at 10, with the record behind the header. Bytes 4 and 5 stay zero.
void MakeRecordBlock(const uint8_t* record, int32_t length, int32_t reference, std::vector<uint8_t>& out)
{
    out.assign(size_t(kRecordBlockHeader + length), 0);
    Put<uint16_t>(&out[0], kBlockTagNative);
    Put<uint16_t>(&out[2], StoredRecordChecksum(record, length, false));
    Put<int32_t>(&out[6], reference);
    Put<int32_t>(&out[10], length);
    std::memcpy(&out[kRecordBlockHeader], record, size_t(length));
}

// Checks a block and converts it in place if it is big-endian. The answer is 0 for a usable
// record, kDamagedRecord, or 1 when the block's length asks for more bytes than were given, so a
// caller can tell a short read from damage. The length is nonzero just on success.
int16_t OpenRecordBlock(uint8_t* block, int32_t size, int32_t* recordLength)
{
    *recordLength = 0;
    if (size < kRecordBlockHeader)
        return kDamagedRecord;
    // The tag reads the same in both orders for "UU"; "DG" and "DD" are two letters.
    uint16_t tag = uint16_t((block[0] << 8) | block[1]);
    bool big = tag == kBlockTagChecked || tag == kBlockTagUnchecked;
    if (tag != kBlockTagNative && !big)
        return kDamagedRecord;
    uint16_t checksum = Get<uint16_t>(block + 2);
    int32_t length = Get<int32_t>(block + 10);
    if (big) {
        checksum = Swap16(checksum);
        length = int32_t(Swap32(uint32_t(length)));
    }
    if (length < 0)
        return kDamagedRecord;
    // Subtracting from the size avoids the overflow that adding the header to a huge length could
    // cause.
    if (length > size - kRecordBlockHeader)
        return 1;
    uint8_t* record = block + kRecordBlockHeader;
    // Compared before the conversion, since the sum was made over the words in their stored order.
    if (tag != kBlockTagUnchecked && StoredRecordChecksum(record, length, big) != checksum)
        return kDamagedRecord;
    if (big) {
        // The header follows the host order too, as the cache keeps it.
        Put<uint16_t>(block, kBlockTagNative);
        Put<uint16_t>(block + 2, 0);
        Swap32At(block + 6);
        Put<int32_t>(block + 10, length);
        if (!SwapStoredRecord(record, length))
            return kDamagedRecord;
        // Swapping values changes the words, so the sum is made anew for the native tag. The block
        // then opens a second time as a native one, without another conversion.
        Put<uint16_t>(block + 2, StoredRecordChecksum(record, length, false));
    }
    *recordLength = length;
    return 0;
}
