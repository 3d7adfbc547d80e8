// A record in its three forms: the table's field array (66-byte field descriptors), the
// record image in memory (header, data area, field entries, and handles of the values
// kept outside the data area) and the stored record, the flat self-describing string
// that the record cache, the transaction maps, the data log and the data file hold.
//
// Stored record (16- and 32-bit values in the block's byte order):
//   +0 i16 marker (1; 0 ends a list of subrecords)   +2 i16 data-area size S
//   +4 i16 field count N (0-511)   +6 has-blobs   +7 has-subtables
//   +8 N entries of 4 bytes (type, flag, i16 data offset), then the S data bytes,
//   then, with has-subtables, per subtable field its subrecords and an i16 0, then,
//   with has-blobs, per text, picture or blob field whose flag is 1: u32 length, bytes.
// Record block in the data file: a 14-byte header (tag, checksum, a word kept as it
// is, u32 record reference = record × 256 + table, u32 length) before the record;
// the tag "UU" means little-endian with checksum, "DG" big-endian with checksum, "DD"
// big-endian without.
//
// Every decoder checks each count, offset and length against what remains before it
// reads; anything else is kDamagedRecord.
#pragma once

#include "engine/records/StoredBytes.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

enum : uint8_t {
    kFieldAlpha = 0,
    kFieldRealValue = 1,
    kFieldTextValue = 2,
    kFieldPicture = 3,
    kFieldDateValue = 4,
    kFieldBooleanValue = 6,
    kFieldSubtable = 7,
    kFieldIntegerValue = 8,
    kFieldLongValue = 9,
    kFieldTimeValue = 11,
    kFieldInteger64 = 25,
    kFieldBlob = 30,
};

// The field types an index can hold keys of.
constexpr bool IsIndexableFieldType(uint8_t type)
{
    switch (type) {
    case kFieldAlpha:
    case kFieldRealValue:
    case kFieldDateValue:
    case kFieldBooleanValue:
    case kFieldIntegerValue:
    case kFieldLongValue:
    case kFieldTimeValue:
    case kFieldInteger64:
        return true;
    default:
        return false;
    }
}

inline constexpr int16_t kDamagedRecord = -10502;
inline constexpr int16_t kMaxRecordFields = 511;

// Table field array.
inline constexpr int32_t kFieldArrayHeader = 30;
inline constexpr int32_t kFieldDescriptorSize = 66;
enum : int32_t {
    kFaFieldCount = 0,
    kFaTrigger = 2,
    kFaTable = 6,
    kFaHasBlobs = 8,
    kFaHasSubtables = 9,
    kFaEmptyDataSize = 22,
    kFaTriggerOnLoad = 27,
    kFdName = 0,
    kFdType = 32,
    kFdAlphaLength = 34,
    kFdOffset = 36,
    kFdColour = 38, // the field's colours in the structure diagram: 0 the default, else palette index + 255
    kFdSubtable = 40, // subtable field: the subtable's field array (32-bit handle)
    kFdRelatedTable = 40,
    kFdRelatedField = 42,
    kFdIndex = 44,
    kFdChoiceList = 46, // the attached choice list's number, -1 none
    kFdFlags = 48,
    kFdNoRelatedSave = 50,
    kFdPictureOptions = 58, // a picture field's: bit 15 its pictures compressed
    // The relation's options (kRelationWildcardChoice, kRelationCreateRecord; a new
    // field is made with the second) and the related table's field shown beside the
    // searched one when a record is chosen (0: its first displayable field, -1: no
    // chooser).
    kFdRelationOptions = 60,
    kFdRelationDisplayField = 62,
};
inline constexpr uint16_t kRelationWildcardChoice = 0x8000;
inline constexpr uint16_t kRelationCreateRecord = 0x4000;
// Set: the field is not searched for a related record.
inline constexpr uint16_t kFieldFlagNotSearched = 0x0200;
inline constexpr uint16_t kFieldFlagIndexed = 0x8000;
// Bit 0 of the flags' high byte: the field is not shown to users (lists, choices).
inline constexpr uint16_t kFieldFlagInvisible = 0x0100;
inline constexpr uint16_t kFieldFlagUnique = 0x4000;
// Clear: the field's value cannot be changed once stored.
inline constexpr uint16_t kFieldFlagModifiable = 0x0800;
// Set: a choice list is attached (its number at kFdChoiceList).
inline constexpr uint16_t kFieldFlagChoiceList = 0x1000;
inline constexpr uint16_t kFieldFlagMandatoryEntry = 0x2000;
// Clear: the field is displayed only.
inline constexpr uint16_t kFieldFlagEnterable = 0x0400;

// Record image header.
inline constexpr int32_t kImageHeader = 158;
enum : int32_t {
    kImLink1 = 0,
    kImLink2 = 4,
    kImSaved = 8,
    kImChanged = 12,
    kImChanged2 = 76,
    kImFieldCount = 140,
    kImHasBlobs = 142,
    kImHasSubtables = 143,
    kImDataSize = 144,
    kImCapacity = 146,
    kImSerial = 148,
    kImRepack = 150,
    kImEntries = 152,
};
inline constexpr int32_t kFieldEntrySize = 10;
// One field entry of an image (10 bytes: type, flag, i16 offset, u32 value handle,
// 2 spare), as read and written by ImageEntry and SetImageEntry.
struct FieldEntry {
    uint8_t type = 0;
    uint8_t flag = 0;
    int16_t offset = 0;
    Handle value = nullptr;
};

// Field arrays: made with the types of their fields (1-based), laid out.
struct FieldDesc {
    uint8_t type;
    int16_t alphaLength = 20;
    int16_t index = -1;
    uint16_t flags = 0;
    Handle subtable = nullptr; // for a subtable field
};
Handle NewFieldArray(int16_t table, const std::vector<FieldDesc>& fields);
void DisposeFieldArray(Handle fieldArray); // with its subtables' arrays
// Inline: every save asks them for each field.
inline int16_t FieldArrayCount(Handle fieldArray)
{
    return fieldArray ? storedbytes::Get<int16_t>(*fieldArray + kFaFieldCount) : int16_t(0);
}
inline uint8_t* FieldDescriptorAt(Handle fieldArray, int16_t field)
{
    if (fieldArray == nullptr || field < 1 || field > FieldArrayCount(fieldArray))
        return nullptr;
    return storedbytes::Bytes(fieldArray) + kFieldArrayHeader + kFieldDescriptorSize * (field - 1);
}
inline uint8_t FieldArrayType(Handle fieldArray, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(fieldArray, field);
    return d ? d[kFdType] : uint8_t(0xFF);
}
Handle FieldArraySubtable(Handle fieldArray, int16_t field);

void ComputeFieldOffsets(Handle fieldArray);
int32_t ComputeRecordSize(Handle fieldArray, Handle image, int16_t table, int16_t mode);
int32_t EstimateStoredSize(Handle fieldArray);
int32_t CountIndexedFields(Handle fieldArray);

// Images. An image's field entries follow its data area in its own block (kImEntries
// 0), or lie in a block of their own named by kImEntries.
Handle NewRecordImage(Handle fieldArray);
void DisposeRecordBuffer(Handle image);
inline int16_t ImageFieldCount(Handle image) { return storedbytes::Get<int16_t>(*image + kImFieldCount); }
inline int16_t ImageDataSize(Handle image) { return storedbytes::Get<int16_t>(*image + kImDataSize); }
inline uint8_t* ImageData(Handle image) { return storedbytes::Bytes(image) + kImageHeader; }
inline uint8_t* ImageEntriesAt(Handle image)
{
    uint32_t own = storedbytes::Get<uint32_t>(*image + kImEntries);
    if (own == 0)
        return ImageData(image) + ImageDataSize(image);
    return storedbytes::Bytes(reinterpret_cast<Handle>(uintptr_t(own)));
}
inline FieldEntry ImageEntry(Handle image, int16_t field)
{
    FieldEntry e;
    if (field < 1 || field > ImageFieldCount(image))
        return e;
    const uint8_t* p = ImageEntriesAt(image) + kFieldEntrySize * (field - 1);
    e.type = p[0];
    e.flag = p[1];
    e.offset = storedbytes::Get<int16_t>(p + 2);
    uint32_t v = storedbytes::Get<uint32_t>(p + 4);
    // 0xFFFFFFFE marks an image that must not be written, never a value.
    e.value = v == 0 || v == 0xFFFFFFFEu ? nullptr : reinterpret_cast<Handle>(uintptr_t(v));
    return e;
}
void SetImageEntry(Handle image, int16_t field, const FieldEntry& entry);
// Grows the data area to dataSize bytes (the new bytes zeroed); false when there is
// no room, the image as it was.
bool GrowImageData(Handle image, int32_t dataSize);
// Field values: fixed-size fields as their bytes in host order (reals as the 10-byte
// little-endian extended), alpha as a Pascal string, texts, pictures and blobs as
// bytes (an empty value removes it). False when the field or the size does not fit.
bool SetRecordFieldBytes(Handle image, int16_t field, const void* value, int32_t length);
// The image of a record stored before its table had field `field` gets the fields up to
// it, each empty, so that a value can be put in it; false when the table has no such
// field or memory is short.
bool ExtendImageToField(Handle fieldArray, Handle image, int16_t field);
bool GetRecordFieldBytes(Handle image, int16_t field, std::vector<uint8_t>& out);
// The same bytes of an alpha or fixed-size field in place (until the cache heap next
// allocates); false for the others (blobs, subtables) and a field the image lacks.
bool RecordFieldBytesInPlace(Handle image, int16_t field, const uint8_t** bytes, int32_t* size);
// Appends a subrecord image to a subtable field's current chain.
bool AppendSubrecord(Handle image, int16_t field, Handle subrecord);
Handle FirstSubrecord(Handle image, int16_t field);
Handle NextSubrecord(Handle subrecord);
inline void MarkFieldChanged(Handle image, int16_t field)
{
    if (field < 0 || field > kMaxRecordFields)
        return;
    uint8_t* mask = storedbytes::Bytes(image) + kImChanged;
    mask[field / 8] = uint8_t(mask[field / 8] | (1 << (field % 8)));
    mask[0] |= 1;
}
inline bool FieldChanged(Handle image, int16_t field)
{
    if (field < 0 || field > kMaxRecordFields)
        return false;
    return (storedbytes::Bytes(image)[kImChanged + field / 8] >> (field % 8)) & 1;
}

// The record stream of the current process.
OSErr PrepareRecordStream(int32_t size); // a fresh buffer for size bytes after the 6-byte header
OSErr AppendToRecordStream(int32_t count, const void* source);
OSErr ReadFromRecordStream(int32_t count, void* destination);
// Points the stream at bytes to decode (copied), the read position at `start`.
OSErr LoadRecordStream(const void* bytes, int32_t count, int32_t start);
void ReleaseRecordStream();

// With updateKeys and a record number, also moves the index keys of the changed
// fields and makes the new saved copy.
OSErr EncodeRecord(Handle fieldArray, Handle image, int16_t table, bool updateKeys, int32_t record);
// The copy of the fixed-size values as last saved or loaded (null when none).
bool MakeSavedCopy(Handle image);
Handle SavedCopy(Handle image);
bool ImageNotWritable(Handle image);
OSErr DecodeRecord(Handle fieldArray, Handle* image, int32_t record, int16_t table, int16_t flag);
// The same for a stream at an odd position (every read here is byte-wise safe).
OSErr DecodeRecordUnaligned(Handle fieldArray, Handle* image, int32_t record, int16_t table, int16_t flag);

// The value of one field read straight from a host-order stored record of `length`
// bytes, as decoding it would give it: for alpha the length byte and the text, else
// the fixed-size bytes. False when only a full decode can tell: the record has blobs
// or subrecords, fewer fields, another type stored for the field, or is damaged (the
// decode reports that).
bool StoredFieldValue(const uint8_t* stored, int32_t length, int16_t field, uint8_t type, const uint8_t** value,
                      int32_t* size);

// Converts a big-endian stored record of `length` bytes to host order in place;
// false when it is damaged (nothing beyond `length` is touched).
bool SwapStoredRecord(uint8_t* bytes, int32_t length);

// Record blocks.
inline constexpr int32_t kRecordBlockHeader = 14;
inline constexpr uint16_t kBlockTagNative = 0x5555;   // "UU"
inline constexpr uint16_t kBlockTagChecked = 0x4447;  // "DG"
inline constexpr uint16_t kBlockTagUnchecked = 0x4444; // "DD"
uint16_t StoredRecordChecksum(const uint8_t* bytes, int32_t length, bool bigEndian);
// Writes a native block (header and record) into out.
void MakeRecordBlock(const uint8_t* record, int32_t length, int32_t reference, std::vector<uint8_t>& out);
// Checks a block's tag and checksum and converts a big-endian record to host order.
// Answers 0 with the record's place and length, kDamagedRecord, or 1 when the block
// is longer than `size` (read more).
int16_t OpenRecordBlock(uint8_t* block, int32_t size, int32_t* recordLength);
