/*
 * Answers the calls plug-ins make about the open database: its tables and fields, their values in
 * the current record, formats, field menus and custom titles. A plug-in fills a parameter block;
 * the function registered for the selector reads its arguments there and writes results or an
 * error code back into the same block, often over the slots the arguments came in. A call that
 * names a table first settles how the block numbers tables (NumberingOf), then turns that number
 * into a stored one (StoredTable, BlockFields) before it touches fields. The one state kept
 * between calls is the pair of handles made for 113, freed at the next such request and by
 * ReleasePluginStructureServices.
 */
#include "plugins/gateway/PluginStructure.h"

#include "app/ProcessLaunch.h"
#include "app/services/DatabaseServices.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureGrowth.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/Relations.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/DisplayFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/TextCompare.h"
#include "host/Extended80.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/DisplayTitles.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/FieldsOffered.h"
#include "language/services/MethodCodeServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginDocumentFiles.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How a block's table number is to be read: Stored is the place in the table list from 1, Titles
// the place in the custom titles registry, Visible the rank among the tables TableVisible accepts.
// Titles also makes names come from the custom titles where there are some.
enum class Numbering { Stored, Titles, Visible };

// Capped because table numbers are signed 16-bit words here; a larger size cast as it stands could
// come out negative.
int16_t StoredTableCount() { return int16_t(std::min<size_t>(TableEntries().size(), 32767)); }

// One stored table with a custom title is enough for the answer true; the title text itself is
// dropped. A structure without tables answers false.
bool TitlesDefined()
{
    uint8_t title[256];
    for (int16_t t = 1; t <= StoredTableCount(); ++t)
        if (gMethodCodeServices.CustomTableTitle(t, title))
            return true;
    return false;
}

// Through the titles, a table's number is its place in the titles registry.
int16_t TitledTable(int16_t position)
{
    // A titles entry knows its table by the field array handle, not by a number, so the number has
    // to be looked up from the array.
    const TableTitles* entry = TableTitlesAt(position);
    const int16_t table = entry ? FieldArrayTableNumber(entry->table) : int16_t(0);
    // The number counts only if it leads back to the same handle in the table list. An entry whose
    // field array is not a stored table's own thus gives 0 instead of some other table.
    return table >= 1 && table <= StoredTableCount() && TableEntryOf(table)->fieldArray == entry->table ? table
                                                                                                       : int16_t(0);
}

// Entries that lead to no stored table are left out of the count: three entries, one of them
// without its table, give 2.
int16_t TitledTableCount()
{
    int16_t count = 0;
    for (int32_t p = 1; p <= CountTableTitles(); ++p)
        count += TitledTable(int16_t(p)) != 0 ? 1 : 0;
    return count;
}

// Must run before the call writes an answer to kPbArg4, since the mode comes in that slot. Both
// special modes mean Titles while custom titles exist; without them kNumberVisible falls back to
// Visible and kNumberByTitles to Stored.
Numbering NumberingOf(const PluginParamBlock& block)
{
    const int32_t mode = block.GetInt32(kPbArg4);
    if (mode != kNumberByTitles && mode != kNumberVisible)
        return Numbering::Stored;
    if (TitlesDefined())
        return Numbering::Titles;
    return mode == kNumberVisible ? Numbering::Visible : Numbering::Stored;
}

// Not being marked invisible is not enough: a table whose fields are all hidden or subtables has
// nothing to show and counts as hidden too.
bool TableVisible(int16_t table)
{
    return !TablePropertiesOf(table).invisible && !AllFieldsHiddenOrSubtables(table);
}

// The stored number of a table as the block numbers it; 0 when there is none.
int16_t StoredTable(int16_t number, Numbering numbering)
{
    if (number < 1)
        return 0;
    if (numbering == Numbering::Titles)
        return TitledTable(number);
    if (numbering != Numbering::Visible)
        return number <= StoredTableCount() ? number : int16_t(0);
    // Visible numbers are ranks, so the tables are walked until enough visible ones have passed.
    // With table 2 hidden, number 2 gives stored table 3. A rank beyond the last visible table
    // gives 0.
    int16_t seen = 0;
    for (int16_t t = 1; t <= StoredTableCount(); ++t)
        if (TableVisible(t) && ++seen == number)
            return t;
    return 0;
}

// The number a table has for the block: its place among the titles through them, else
// its own.
int16_t BlockTableNumber(int16_t table, Numbering numbering)
{
    if (numbering != Numbering::Titles || table < 1)
        return table;
    // The titles registry is searched by field array handle, the reverse of TitledTable. A table
    // the titles leave out has no number for the block and gives 0.
    const TableEntry* entry = TableEntryOf(table);
    const int32_t position = entry ? TableTitlesPosition(entry->fieldArray) : -1;
    return position > 0 ? int16_t(position) : int16_t(0);
}

// The field array a block names: table 0 the handle at 266, else the table's. Null with
// 4001 set when there is none.
Handle BlockFields(PluginParamBlock& block, Numbering numbering, int16_t* table)
{
    *table = 0;
    const int16_t number = block.GetInt16(kPbTable);
    // Table 0 lets a plug-in hand over a field array directly, for instance the subtable handle
    // that ServeFieldProperties answered.
    if (number == 0) {
        const uint32_t raw = block.Get<uint32_t>(kPbHandle);
        Handle h = TbHandleFrom32(raw);
        // The handle is the plug-in's word, so it is checked to be live and at least a header long
        // before the table number is read from it. That number need not be a stored table's;
        // callers that need a record test for a table below 1 themselves.
        if (raw != 0 && TbHandleIsValid(h) && TbHandleGetSize(h) >= kFieldArrayHeader) {
            *table = FieldArrayTableNumber(h);
            return h;
        }
    } else if (const int16_t t = StoredTable(number, numbering)) {
        *table = t;
        if (const TableEntry* entry = TableEntryOf(t))
            return entry->fieldArray;
    }
    block.SetInt16(kPbError, kApiErrBadTable);
    return nullptr;
}

// Answers 0 for a field that does not exist, which reads as no attribute set. The word is copied
// bytewise so that nothing depends on how the descriptor is aligned.
uint16_t FieldFlags(Handle fields, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(fields, field);
    uint16_t flags = 0;
    if (d != nullptr)
        std::memcpy(&flags, d + kFdFlags, 2);
    return flags;
}

// Tries the custom title first when numbering goes by titles; a table without one falls back to
// its structure name. The buffer must hold a full Pascal string, 256 bytes, and starts as an empty
// one.
void TableNameOf(int16_t table, Numbering numbering, StringPtr out)
{
    out[0] = 0;
    if (!(numbering == Numbering::Titles && gMethodCodeServices.CustomTableTitle(table, out)))
        CodeTableName(table, out);
}

// Works like TableNameOf, with one more condition: a field array passed by handle may carry no
// table number, and then the custom titles are not asked and the name comes from the array itself.
void FieldNameOf(Handle fields, int16_t table, int16_t field, Numbering numbering, StringPtr out)
{
    out[0] = 0;
    if (!(numbering == Numbering::Titles && table > 0 && gMethodCodeServices.CustomFieldTitle(table, field, out)))
        FieldArrayFieldName(fields, field, out);
}

void ServeCountTables(PluginParamBlock& block)
{
    const Numbering numbering = NumberingOf(block);
    int32_t count = numbering == Numbering::Titles ? TitledTableCount() : StoredTableCount();
    // Counts with the same test that StoredTable uses for its ranks, so the numbers 1 to this
    // count each lead to a table.
    if (numbering == Numbering::Visible) {
        count = 0;
        for (int16_t t = 1; t <= StoredTableCount(); ++t)
            count += TableVisible(t) ? 1 : 0;
    }
    block.SetInt32(kPbArg1, count);
}

void ServeCountFields(PluginParamBlock& block)
{
    int16_t table = 0;
    // BlockFields has already set the error when it answers null, so a failed call just returns
    // and leaves kPbArg1 as the plug-in gave it. Its other callers rely on this too.
    if (Handle fields = BlockFields(block, NumberingOf(block), &table))
        block.SetInt32(kPbArg1, FieldArrayCount(fields));
}

void ServeTableProperties(PluginParamBlock& block)
{
    const Numbering numbering = NumberingOf(block);
    // Table 0 is an error here, unlike in the calls that go through BlockFields: the answers are a
    // stored table's, and a bare field array has none of them.
    const int16_t table = StoredTable(block.GetInt16(kPbTable), numbering);
    if (table == 0) {
        block.SetInt16(kPbError, kApiErrBadTable);
        return;
    }
    uint8_t name[256];
    TableNameOf(table, numbering, name);
    block.SetPString(kPbText, name, 247);
    const TableGroups groups = TablePropertiesOf(table);
    // kPbArg1 is the invisible mark alone, while kPbArg3 also looks at the fields. A table that is
    // not marked but has only hidden fields answers 0 in both.
    block.SetInt32(kPbArg1, groups.invisible ? 1 : 0);
    // Turned round: the structure keeps "off", the block answers 1 for on.
    block.SetInt32(kPbArg2, groups.secureDeleteOff ? 0 : 1);
    block.SetInt32(kPbArg3, TableVisible(table) ? 1 : 0);
}

void ServeFieldProperties(PluginParamBlock& block)
{
    // Taken before anything is answered, because the field's flags later go into kPbArg4, the slot
    // that brings the numbering mode.
    const Numbering numbering = NumberingOf(block);
    int16_t table = 0;
    Handle fields = BlockFields(block, numbering, &table);
    if (fields == nullptr)
        return;
    const int16_t field = block.GetInt16(kPbField);
    const uint8_t* d = FieldDescriptorAt(fields, field);
    if (d == nullptr) {
        block.SetInt16(kPbError, kApiErrBadField);
        return;
    }
    uint8_t name[256];
    FieldNameOf(fields, table, field, numbering, name);
    block.SetPString(kPbText, name, 247);
    const uint8_t type = d[kFdType];
    block.SetInt32(kPbArg1, type);
    // For a subtable field the answer is the subtable's own field array, which the plug-in can
    // pass back with table 0 to ask about the subfields. For other types the handle slot is set to
    // null.
    Handle subtable = type == kFieldSubtable ? FieldArraySubtable(fields, field) : nullptr;
    block.SetHandle(kPbHandle, subtable);
    // The length word kept with the field (an alpha field's most characters); the
    // two bytes before the type byte are the end of the name, not a length.
    int16_t length = 0;
    std::memcpy(&length, d + kFdAlphaLength, 2);
    block.SetInt32(kPbArg2, length);
    const uint16_t flags = FieldFlags(fields, field);
    block.SetInt32(kPbArg4, flags);
    // The index bit is answered apart as 0 or 1, although it is also part of the flags in kPbArg4.
    block.SetInt32(kPbArg3, (flags & kFieldFlagIndexed) != 0 ? 1 : 0);
}

void ServeFieldRelation(PluginParamBlock& block)
{
    int16_t table = 0;
    Handle fields = BlockFields(block, NumberingOf(block), &table);
    if (fields == nullptr)
        return;
    const int16_t field = block.GetInt16(kPbField);
    if (FieldDescriptorAt(fields, field) == nullptr) {
        block.SetInt16(kPbError, kApiErrBadField);
        return;
    }
    // A subtable field answers zero in all three slots, so its descriptor is not read as a
    // relation. Its flags are withheld here too; ServeFieldProperties does give them.
    const bool subtable = FieldArrayType(fields, field) == kFieldSubtable;
    block.SetInt32(kPbArg1, subtable ? 0 : RelatedTable(fields, field));
    block.SetInt32(kPbArg2, subtable ? 0 : RelatedField(fields, field));
    block.SetInt32(kPbArg4, subtable ? 0 : FieldFlags(fields, field));
}

// The table and field of 17 and 18 with a current record; 0 with the error set.
int16_t ValueTable(PluginParamBlock& block, int16_t* field)
{
    int16_t table = 0;
    Handle fields = BlockFields(block, NumberingOf(block), &table);
    if (fields == nullptr)
        return 0;
    // A field array given by handle can belong to no numbered table, and without a table there is
    // no current record to read or write.
    if (table < 1) {
        block.SetInt16(kPbError, kApiErrBadTable);
        return 0;
    }
    *field = block.GetInt16(kPbField);
    const uint8_t type = FieldArrayType(fields, *field);
    if (FieldDescriptorAt(fields, *field) == nullptr || type == kFieldSubtable) {
        block.SetInt16(kPbError, kApiErrBadField);
        return 0;
    }
    // Past this test the callers can use the table's image without checking it again.
    const ProcessTableState& state = TableState(table);
    if (!state.loaded || state.image == nullptr) {
        block.SetInt16(kPbError, kApiErrNoCurrentRecord);
        return 0;
    }
    // Written after the last check, so a failed call leaves the slot alone. ServeSetFieldValue
    // reads this type back, which makes the structure's type decide and not one the plug-in may
    // have put there.
    block.SetInt32(kPbArg1, type);
    return table;
}

// A picture handed to a plug-in is this many bytes longer than the one in the record.
// AnswerFieldValue adds them as zeros and ServeSetFieldValue takes them off again; the two must
// agree, or a picture read and written back would change its length.
constexpr int32_t kPictureTrailer = 6;

void AnswerFieldValue(PluginParamBlock& block, Handle image, int16_t field, const FieldValue& value);

void ServeGetFieldValue(PluginParamBlock& block)
{
    int16_t field = 0;
    const int16_t table = ValueTable(block, &field);
    if (table == 0)
        return;
    Handle image = TableState(table).image;
    FieldValue value;
    ConvertFieldValue(table, image, field, value);
    // The image goes along with the value because the bytes of texts, pictures and blobs are
    // fetched from the record itself, not from the converted value.
    AnswerFieldValue(block, image, field, value);
}

// The subtable field of the block's table and field, and the table's current record
// (null image when it has none); false with the error set when the field is none.
bool SubtableOf(PluginParamBlock& block, int16_t* table, int16_t* field, Handle* fields, Handle* image)
{
    *fields = BlockFields(block, NumberingOf(block), table);
    if (*fields == nullptr)
        return false;
    // Subtables are reached through a stored table's current record, so a bare field array that
    // yields no table number is refused.
    if (*table < 1) {
        block.SetInt16(kPbError, kApiErrBadTable);
        return false;
    }
    *field = block.GetInt16(kPbField);
    if (FieldDescriptorAt(*fields, *field) == nullptr || FieldArrayType(*fields, *field) != kFieldSubtable) {
        block.SetInt16(kPbError, kApiErrBadField);
        return false;
    }
    // Having no current record is not an error at this point: the image comes back null and the
    // caller decides. ServeCountSubrecords answers 0, ServeGetSubfieldValue answers
    // kApiErrNoCurrentRecord.
    const ProcessTableState& state = TableState(*table);
    *image = state.loaded && state.currentRecord != -1 ? state.image : nullptr;
    return true;
}

// 36: the subrecords of a subtable field in the table's current record (0 without one).
void ServeCountSubrecords(PluginParamBlock& block)
{
    int16_t table = 0, field = 0;
    Handle fields = nullptr, image = nullptr;
    if (!SubtableOf(block, &table, &field, &fields, &image))
        return;
    // Subrecords have no stored count that is used here; they are counted by following the chain
    // from the first one to its end.
    int32_t count = 0;
    if (image != nullptr)
        for (Handle r = FirstSubrecord(image, field); r != nullptr; r = NextSubrecord(r))
            ++count;
    block.SetInt32(kPbArg1, count);
}

// 559: subfield arg 2 of subrecord arg 1 (from 1) of a subtable field in the table's
// current record, answered as 17 answers a field.
void ServeGetSubfieldValue(PluginParamBlock& block)
{
    int16_t table = 0, field = 0;
    Handle fields = nullptr, image = nullptr;
    if (!SubtableOf(block, &table, &field, &fields, &image))
        return;
    // Both arguments are read now because the type of the subfield is later written over the
    // position in kPbArg1.
    const int32_t position = block.GetInt32(kPbArg1);
    const int32_t subfield = block.GetInt32(kPbArg2);
    Handle subFields = FieldArraySubtable(fields, field);
    // The number is held to the 16-bit range before it is cast; 65537 would otherwise turn into
    // subfield 1. A subtable inside the subtable is refused as a bad field.
    if (subFields == nullptr || subfield < 1 || subfield > 0x7FFF || FieldDescriptorAt(subFields, int16_t(subfield)) == nullptr
        || FieldArrayType(subFields, int16_t(subfield)) == kFieldSubtable) {
        block.SetInt16(kPbError, kApiErrBadField);
        return;
    }
    // Tested after the field, so a wrong subfield is reported as such even when the table has no
    // current record.
    if (image == nullptr) {
        block.SetInt16(kPbError, kApiErrNoCurrentRecord);
        return;
    }
    // Position 1 is the first subrecord and takes no step, position 3 takes two. A position below
    // 1 or past the end of the chain leaves null and is answered with kApiErrBadParameter.
    Handle sub = position >= 1 ? FirstSubrecord(image, field) : nullptr;
    for (int32_t i = 1; sub != nullptr && i < position; ++i)
        sub = NextSubrecord(sub);
    if (sub == nullptr) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    block.SetInt32(kPbArg1, FieldArrayType(subFields, int16_t(subfield)));
    FieldValue value;
    // The image is a subrecord's, so no stored table number fits it and -1 is passed instead.
    ConvertFieldValue(-1, sub, int16_t(subfield), value);
    AnswerFieldValue(block, sub, int16_t(subfield), value);
}

// The field value into the block, as 17 answers it.
void AnswerFieldValue(PluginParamBlock& block, Handle image, int16_t field, const FieldValue& value)
{
    // Each kind of value has its own slot in the block, and just the slot of this type is written.
    // A type without a case sets neither a value nor an error.
    switch (value.type) {
    case kFieldAlpha:
    case 24:
        block.SetPString(kPbText2, value.alpha, 80);
        break;
    case kFieldRealValue:
        block.SetReal(kPbReal, value.real);
        break;
    case kFieldDateValue:
        block.SetInt16(kPbDate, value.day);
        block.SetInt16(kPbDate + 2, value.month);
        block.SetInt16(kPbDate + 4, value.year);
        break;
    case kFieldBooleanValue:
    case kFieldIntegerValue:
        block.SetInt16(kPbWord, value.word);
        break;
    case kFieldLongValue:
    case kFieldTimeValue:
        block.SetInt32(kPbLong, value.longValue);
        break;
    case kFieldInteger64:
        block.Set<int64_t>(kPbLong8, value.long8);
        break;
    case kFieldTextValue:
    case kFieldPicture:
    case kFieldBlob: {
        std::vector<uint8_t> bytes;
        GetRecordFieldBytes(image, field, bytes);
        const int32_t length = int32_t(bytes.size());
        const int32_t extra = value.type == kFieldPicture ? kPictureTrailer : 0;
        // Made even when the field is empty, so an empty text comes back as a handle of size 0.
        // Zeroed memory gives a picture its trailing bytes without a further step.
        Handle h = TbHandleNewZeroed(length + extra);
        if (h == nullptr) {
            block.SetInt16(kPbError, kApiErrNoMemory);
            return;
        }
        if (length > 0)
            std::memcpy(*h, bytes.data(), size_t(length));
        block.SetHandle(kPbValueHandle, h);
        // The word has 16 bits, so 32768 bytes or more are told as -1 and the plug-in has to ask
        // the handle for its size. A picture's length leaves out the trailer: 100 bytes in the
        // record give a handle of 106 and the word 100.
        block.SetInt16(kPbValueLength, length < 32768 ? int16_t(length) : int16_t(-1));
        break;
    }
    default:
        break;
    }
}

void ServeSetFieldValue(PluginParamBlock& block)
{
    int16_t field = 0;
    const int16_t table = ValueTable(block, &field);
    if (table == 0)
        return;
    const uint8_t type = uint8_t(block.GetInt32(kPbArg1));
    // Starting from the type's empty value gives the members that a case does not fill a defined
    // content.
    FieldValue value = EmptyFieldValue(type);
    value.type = type;
    Handle copy = nullptr;
    switch (type) {
    case kFieldAlpha:
    case 24: {
        // Cut to the field's own length, as an assignment in a method cuts it.
        uint8_t length = std::min<uint8_t>(block.GetByte(kPbText2), 80);
        if (const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field)) {
            // A field length of 0 or less sets no limit of its own, and the 80 characters the slot
            // offers remain the bound. A text of 35 characters for a field of length 20 is stored
            // as its first 20.
            int16_t capacity = 0;
            std::memcpy(&capacity, d + kFdAlphaLength, 2);
            if (capacity > 0 && capacity < length)
                length = uint8_t(capacity);
        }
        value.alpha[0] = length;
        std::memcpy(value.alpha + 1, block.bytes + kPbText2 + 1, length);
        break;
    }
    case kFieldRealValue:
        value.real = block.GetReal(kPbReal);
        break;
    case kFieldDateValue:
        value.day = block.GetInt16(kPbDate);
        value.month = block.GetInt16(kPbDate + 2);
        value.year = block.GetInt16(kPbDate + 4);
        break;
    case kFieldBooleanValue:
        // Any non-zero word is stored as 1, so the record holds just the two values.
        value.word = block.GetInt16(kPbWord) != 0 ? 1 : 0;
        break;
    case kFieldIntegerValue:
        value.word = block.GetInt16(kPbWord);
        break;
    case kFieldLongValue:
    case kFieldTimeValue:
        value.longValue = block.GetInt32(kPbLong);
        break;
    case kFieldInteger64:
        value.long8 = block.Get<int64_t>(kPbLong8);
        break;
    case kFieldTextValue:
    case kFieldPicture:
    case kFieldBlob: {
        // An empty handle field stores the empty value; any other must be a live handle.
        if (block.Get<uint32_t>(kPbValueHandle) == 0) {
            value.handle = nullptr;
            value.size = 0;
            break;
        }
        Handle h = ApiHandleArgument(block, kPbValueHandle);
        if (h == nullptr)
            return;
        // The handle's size is the upper bound. For texts and blobs a length word of 0 or more can
        // shorten it: with a handle of 100 bytes, 40 stores 40, 200 stores 100 and -1 stores 100.
        // For a picture the length word is not read and the trailer comes off instead.
        int32_t size = TbHandleGetSize(h);
        if (type == kFieldPicture)
            size = std::max<int32_t>(size - kPictureTrailer, 0);
        else if (block.GetInt16(kPbValueLength) >= 0)
            size = std::min<int32_t>(size, block.GetInt16(kPbValueLength));
        // The value gets a handle of exactly the bytes to store, while the plug-in's own handle
        // stays untouched and remains the plug-in's to free.
        copy = TbHandleNew(size);
        if (copy == nullptr) {
            block.SetInt16(kPbError, kApiErrNoMemory);
            return;
        }
        if (size > 0)
            std::memcpy(*copy, *h, size_t(size));
        value.handle = copy;
        value.size = size < 32768 ? int16_t(size) : int16_t(-1);
        break;
    }
    default:
        break;
    }
    Handle image = TableState(table).image;
    const bool stored = SetRecordFieldValue(table, image, field, value);
    // The copy belongs to this function and goes whether or not the store succeeded, so this must
    // stay ahead of the error return below.
    if (copy != nullptr)
        TbHandleDispose(copy);
    if (!stored) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    // Set once the value is in the image; a store that fails returns above and does not mark the
    // record as modified.
    TableState(table).modified = 1;
    MarkFieldChanged(image, field);
    // The address is taken from the handle after the store, because a store that resizes the image
    // can move its bytes.
    uint8_t* mask = reinterpret_cast<uint8_t*>(*image) + kImChanged2;
    // One bit a field, eight fields a byte, with the field number used as it is: field 10 is bit 2
    // of byte 1. This mask is set here in addition to the call of MarkFieldChanged.
    mask[field / 8] = uint8_t(mask[field / 8] | (1 << (field % 8)));
}

void ServeParseFieldReference(PluginParamBlock& block)
{
    const bool titles = NumberingOf(block) == Numbering::Titles;
    const uint8_t length = std::min<uint8_t>(block.GetByte(kPbText), 247);
    const uint8_t* text = block.bytes + kPbText + 1;
    // Cleared before the text is looked at. A reference that is malformed or names nothing known
    // therefore answers table 0 and field 0, without an error code.
    block.SetInt16(kPbTable, 0);
    block.SetInt16(kPbField, 0);
    if (length < 3 || text[0] != '[')
        return;
    const uint8_t* close = static_cast<const uint8_t*>(std::memchr(text, ']', length));
    if (close == nullptr)
        return;
    // The lengths follow from the place of the first closing bracket. In "[Ab]Cd", 6 characters
    // long, it stands at offset 3, so the table name has 3 - 1 = 2 characters and the field name 6
    // - 3 - 1 = 2.
    uint8_t tableName[256] = { uint8_t(close - text - 1) };
    std::memcpy(tableName + 1, text + 1, tableName[0]);
    uint8_t fieldName[256] = { uint8_t(length - (close - text) - 1) };
    std::memcpy(fieldName + 1, close + 1, fieldName[0]);
    const int16_t table = FindTableByName(tableName, titles);
    const int16_t field = table > 0 ? FindFieldByName(fieldName, table, nullptr, titles) : int16_t(0);
    if (table > 0 && field > 0) {
        // The table goes back in the numbering the block asked for, although the search gave the
        // stored number. The field number is handed over as found.
        block.SetInt16(kPbTable, BlockTableNumber(table, NumberingOf(block)));
        block.SetInt16(kPbField, field);
    }
}

// Two texts by their data ids; matching (mode 1, the second may hold the wildcard)
// unless the first length is negative, which orders them (mode 0).
void ServeCompareTexts(PluginParamBlock& block)
{
    const int32_t firstLength = block.GetInt32(kPbArg3);
    // The sign carries the mode and the rest is the length: -5 means five characters, compared for
    // order.
    const int32_t length1 = firstLength < 0 ? -firstLength : firstLength;
    const int32_t length2 = block.GetInt32(kPbArg4);
    auto* a = static_cast<const uint8_t*>(ApiAddressArgument(block, kPbArg1, kSqAddressData));
    // The second address is asked for when the first one was found, so the null test below covers
    // both.
    auto* b = a ? static_cast<const uint8_t*>(ApiAddressArgument(block, kPbArg2, kSqAddressData)) : nullptr;
    if (b == nullptr)
        return;
    // The lengths are the plug-in's claim, so they are held against the size of the blocks behind
    // the data ids; a longer one is refused before the comparison reads anything.
    if (length2 < 0 || length1 > TbPtrGetSize(Ptr(a)) || length2 > TbPtrGetSize(Ptr(b))) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // The result takes the slot that brought the first data id, which has served its purpose by
    // now.
    block.SetInt32(kPbArg1, CompareTextIntl(a, length1, b, length2, firstLength < 0 ? 0 : 1));
}

// 156 and 157: a new handle in place of the one at 266 (the old one freed).
void ConvertRealArray(PluginParamBlock& block, bool toExtended)
{
    Handle h = ApiHandleArgument(block, kPbHandle);
    if (h == nullptr)
        return;
    const int32_t from = toExtended ? 8 : 10;
    const int32_t to = toExtended ? 10 : 8;
    // Whole elements count and left-over bytes are dropped: 26 bytes of doubles are 3 elements,
    // which become 30 bytes of extended values.
    const int32_t n = TbHandleGetSize(h) / from;
    Handle out = TbHandleNewZeroed(n * to);
    if (out == nullptr) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    // The extended side is big-endian, the double side in the machine's own byte order. Values are
    // copied bytewise because elements of 10 bytes do not keep a double's alignment.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(*h) + i * from;
        uint8_t* dst = reinterpret_cast<uint8_t*>(*out) + i * to;
        if (toExtended) {
            double v;
            std::memcpy(&v, in, 8);
            HostDoubleToExtended80(v, dst, Extended80Order::BigEndian);
        } else {
            const double v = HostExtended80ToDouble(in, Extended80Order::BigEndian);
            std::memcpy(dst, &v, 8);
        }
    }
    // Freed after the new array is complete; when memory runs out above, the plug-in still has its
    // old handle in the block. After success, any copy it kept of the old handle is dead.
    TbHandleDispose(h);
    block.SetHandle(kPbHandle, out);
}

// 47: the value of type 272 as text at 310, in the format at 10 (dates and times: the
// kind at 276).
void ServeFormatValue(PluginParamBlock& block)
{
    uint8_t format[256];
    std::memcpy(format, block.bytes + kPbText, size_t(std::min<uint8_t>(block.GetByte(kPbText), 247)) + 1);
    // The copy above took at most 247 characters but brought the length byte along as it was. A
    // length of 255 has to be lowered here, or the format would claim characters that were not
    // copied.
    format[0] = std::min<uint8_t>(format[0], 247);
    uint8_t text[256] = {};
    const int16_t kind = int16_t(block.GetInt32(kPbArg2));
    // Numbers become plain text first, and the format then reworks that text in place; an empty
    // format leaves it plain. Integers and longs pass through double, which holds any 32-bit
    // integer exactly.
    auto number = [&](double v) {
        FormatNumber(&v, text, false);
        if (format[0] > 0)
            ApplyNumberFormat(text, format);
    };
    switch (block.GetInt32(kPbArg1)) {
    case kFieldAlpha:
    case 24:
        // The value to format lies in the same slot the result goes to, so it is worked on in a
        // buffer of its own. As with the format, the length byte is lowered after the copy.
        std::memcpy(text, block.bytes + kPbText2, size_t(std::min<uint8_t>(block.GetByte(kPbText2), 80)) + 1);
        text[0] = std::min<uint8_t>(text[0], 80);
        if (format[0] > 0)
            ApplyTextFormat(text, format);
        break;
    case kFieldRealValue:
        number(block.GetReal(kPbReal));
        break;
    case kFieldIntegerValue:
        number(block.GetInt16(kPbWord));
        break;
    case kFieldLongValue:
        number(block.GetInt32(kPbLong));
        break;
    case kFieldDateValue: {
        DateRecord date { block.GetInt16(kPbDate), block.GetInt16(kPbDate + 2), block.GetInt16(kPbDate + 4) };
        DateToString(date, text, kind == 4 ? int16_t(7) : kind);
        break;
    }
    case kFieldTimeValue:
        TimeToString(block.GetInt32(kPbLong), text, kind);
        break;
    default:
        // Types without a case, booleans and 64-bit integers among them, end here, with the text
        // at 310 left as it came.
        block.SetInt16(kPbError, kApiErrBadKind);
        return;
    }
    block.SetPString(kPbText2, text, 80);
}

// 61: the text at 310 read as a value of the type at 272, into the value area: real at
// 288, date at 298, integer at 308, long and time at 304.
void ServeParseValue(PluginParamBlock& block)
{
    uint8_t text[256] = {};
    const uint8_t length = std::min<uint8_t>(block.GetByte(kPbText2), 81);
    // The rest of the buffer is zero, so the characters are followed by a zero byte as well as led
    // by their length.
    text[0] = length;
    std::memcpy(text + 1, block.bytes + kPbText2 + 1, length);
    switch (block.GetInt32(kPbArg1)) {
    case kFieldRealValue: {
        double value = 0;
        PStringToReal(text, &value, false);
        block.SetReal(kPbReal, value);
        break;
    }
    case kFieldDateValue: {
        DateRecord date {};
        StringToDate(text, &date);
        block.SetInt16(kPbDate, date.day);
        block.SetInt16(kPbDate + 2, date.month);
        block.SetInt16(kPbDate + 4, date.year);
        break;
    }
    // The text is read as a long and cut to its low 16 bits: "70000" is answered as 4464.
    case kFieldIntegerValue: block.SetInt16(kPbWord, int16_t(PStringToLong(text))); break;
    case kFieldLongValue: block.SetInt32(kPbLong, PStringToLong(text)); break;
    case kFieldTimeValue: {
        int32_t seconds = 0;
        StringToTime(text, &seconds);
        block.SetInt32(kPbLong, seconds);
        break;
    }
    default: block.SetInt16(kPbError, kApiErrBadKind); break;
    }
}

// The routines of 401, the plug-in's to call.
extern "C" {
// A plug-in calls this group by address, through the table that ServeFormatRoutines fills, with no
// parameter block to carry an error. A null text therefore just gives day, month and year 0.
static void HostTextToDate(const uint8_t* text, int16_t* day, int16_t* month, int16_t* year)
{
    DateRecord date {};
    if (text)
        StringToDate(text, &date);
    *day = date.day;
    *month = date.month;
    *year = date.year;
}
// The size of the output buffer is not passed, so the plug-in must give room for the whole text;
// 256 bytes hold any Pascal string.
static void HostDateToText(int16_t day, int16_t month, int16_t year, int16_t kind, uint8_t* out)
{
    out[0] = 0;
    DateToString(DateRecord { day, month, year }, out, kind);
}
static void HostTimeToText(int32_t seconds, int16_t kind, uint8_t* out)
{
    out[0] = 0;
    TimeToString(seconds, out, kind);
}
// The result is set to 0 first, so a null text answers 0 seconds.
static void HostTextToTime(const uint8_t* text, int32_t* seconds)
{
    *seconds = 0;
    if (text)
        StringToTime(text, seconds);
}
// Takes the same two steps as the number case of ServeFormatValue: plain text first, then the
// format in place. A null or empty format leaves the plain number.
static void HostFormatNumber(double value, const uint8_t* format, uint8_t* out)
{
    out[0] = 0;
    FormatNumber(&value, out, false);
    if (format && format[0] > 0)
        ApplyNumberFormat(out, format);
}
// The text is copied into the output and formatted there, so the buffer must have room for the
// formatted text, which need not be as short as the original.
static void HostFormatText(const uint8_t* text, const uint8_t* format, uint8_t* out)
{
    std::memcpy(out, text ? text : reinterpret_cast<const uint8_t*>(""), text ? size_t(text[0]) + 1 : 1);
    if (format && format[0] > 0)
        ApplyTextFormat(out, format);
}
}

void ServeFormatRoutines(PluginParamBlock& block)
{
    // The data id names a buffer of the plug-in's that receives the routine addresses. They are
    // listed by position, so their order has to follow the members of SqFormatRoutines.
    auto* slots = static_cast<SqFormatRoutines*>(ApiAddressArgument(block, kPbArg1, kSqAddressData));
    if (slots == nullptr)
        return;
    *slots = SqFormatRoutines { HostTextToDate, HostDateToText, HostTimeToText, HostTextToTime, HostFormatNumber,
                                HostFormatText };
}

// The structure's setting word: at +68 of its preferences ('PR7Q' 0).
constexpr ResType kStructurePreferencesType = "PR7Q"_os;
// The word's place in the preferences is part of the stored format; moving it would make existing
// structures answer other bytes.
constexpr int32_t kStructureWordOffset = 68;

// Null when the resource is missing or shorter than 68 + 2 = 70 bytes. The two callers can thus
// read or write the word without a size check of their own.
Handle StructurePreferences()
{
    Handle h = PseudoGetResource(kStructurePreferencesType, 0, true);
    return h != nullptr && TbHandleGetSize(h) >= kStructureWordOffset + 2 ? h : nullptr;
}

// 113: the table names, 32 bytes a table, and the table count. Both are the
// gateway's own handles, made again at each request; a block slot holds 32 bits, so
// the count word travels as a handle of its own, never as an address.
Handle gStructureTables = nullptr;
Handle gStructureTableCount = nullptr;

// A plug-in has seen these handles and could have freed one, so a handle that is no longer valid
// is merely forgotten. Setting both to null lets the function run again at any time.
void DisposeStructureTables()
{
    for (Handle* h : { &gStructureTables, &gStructureTableCount }) {
        if (*h != nullptr && TbHandleIsValid(*h))
            TbHandleDispose(*h);
        *h = nullptr;
    }
}

void ServeGetStructureTables(PluginParamBlock& block)
{
    // The handles of the previous request end here, so a plug-in has to take what it needs from
    // them before it asks again.
    DisposeStructureTables();
    const int16_t count = StoredTableCount();
    // Room for at least one entry, so that a structure without tables still asks for a block of
    // some size; the count then tells that no entry is in use.
    gStructureTables = TbHandleNewZeroed(std::max<int32_t>(1, count) * kStructureTableEntry);
    gStructureTableCount = TbHandleNewZeroed(2);
    // The two handles exist together or not at all: if one cannot be made, the other is freed as
    // well.
    if (gStructureTables == nullptr || gStructureTableCount == nullptr) {
        DisposeStructureTables();
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    for (int16_t t = 1; t <= count; ++t) {
        uint8_t name[256] = {};
        CodeTableName(t, name);
        // A name is cut to leave room for its length byte in the 32-byte entry, which makes 31
        // characters. Table 3 starts at (3 - 1) * 32 = 64.
        name[0] = std::min<uint8_t>(name[0], kStructureTableEntry - 1);
        std::memcpy(*gStructureTables + (t - 1) * kStructureTableEntry, name, size_t(name[0]) + 1);
    }
    std::memcpy(*gStructureTableCount, &count, 2);
    block.SetHandle(kPbHandle, gStructureTables);
    block.SetInt32(kPbArg1, count);
    // The count is answered twice, as a plain number in kPbArg1 and behind a handle here.
    block.SetHandle(kPbArg2, gStructureTableCount);
}

void ServeGetStructureWord(PluginParamBlock& block)
{
    Handle h = StructurePreferences();
    if (h == nullptr) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    int16_t word = 0;
    std::memcpy(&word, *h + kStructureWordOffset, 2);
    // The word is signed and widened with its sign, so stored bits of 0xFFFF are answered as -1.
    block.SetInt32(kPbArg1, word);
    block.SetInt32(kPbArg2, 0);
}

void ServeSetStructureWord(PluginParamBlock& block)
{
    Handle h = StructurePreferences();
    if (h == nullptr) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // Just the low 16 bits of the argument are kept; -1 and 65535 store the same word.
    const int16_t word = int16_t(block.GetInt32(kPbArg1) & 0xFFFF);
    std::memcpy(*h + kStructureWordOffset, &word, 2);
    // The bytes were changed in place inside the resource, so the storage has to be told, or it
    // would have no notice that the resource differs from its file.
    if (PseudoChangedResource(h) != noErr)
        block.SetInt16(kPbError, kApiErrNoMemory);
}


// --- The field menus (48, 49) ---------------------------------------------------------------

constexpr int16_t kFieldMenuId = 3150;
// The plug-in puts this value in the field slot to have picture fields selectable. The slot is
// read for it on entry and then serves for the answer.
constexpr int16_t kPicturesAllowed = 17272;

// What a menu item stands for. The list runs in step with the menu, choices[i] belonging to item i
// + 1, so whatever appends an item must also append a choice. A table heading has field 0, which
// callers take as no choice.
struct MenuChoice {
    int16_t table, field;
};

// The fields of one table into the menu: invisible fields only for the design process;
// subtable and blob fields, and pictures unless allowed, shown disabled.
void AppendFields(TbMenu* menu, std::vector<MenuChoice>& choices, int16_t table, Numbering numbering,
                  bool pictures, bool design)
{
    Handle fields = TableEntryOf(table)->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(fields); ++f) {
        // A field left out adds neither an item nor a choice, so the two stay in step.
        if (!design && (FieldFlags(fields, f) & kFieldFlagInvisible) != 0)
            continue;
        uint8_t name[256];
        FieldNameOf(fields, table, f, numbering, name);
        // Set after appending: a name is shown as it stands, never read as item marks.
        TbMenuAppend(menu, reinterpret_cast<const uint8_t*>("\x01x"));
        // The item just appended is the last one, so the count is its number.
        const int16_t item = TbMenuItemCount(menu);
        TbMenuItemSetText(menu, item, name);
        const uint8_t type = FieldArrayType(fields, f);
        if (type == kFieldSubtable || type == kFieldBlob || (type == kFieldPicture && !pictures))
            TbMenuItemDisable(menu, item);
        // Disabled items get their choice too; without it, the items after them would be matched
        // with the wrong fields.
        choices.push_back({ table, f });
    }
}

// Pops the menu up at the block's point (272 h, 276 v); the choice, or {0, 0}.
MenuChoice TrackFieldMenu(TbMenu* menu, const std::vector<MenuChoice>& choices, const PluginParamBlock& block)
{
    // The vertical place goes in first, although the block holds the horizontal one first.
    const int32_t answer = TbMenuPopUpTrack(menu, int16_t(block.GetInt32(kPbArg2)), int16_t(block.GetInt32(kPbArg1)), 1);
    // The low word of the answer is the item number; 0 means that nothing was chosen.
    const int16_t item = int16_t(answer & 0xFFFF);
    // The menu ends here, after tracking, so callers must not use it once this function returns.
    TbMenuDispose(menu);
    if (item < 1 || size_t(item) > choices.size())
        return { 0, 0 };
    return choices[size_t(item - 1)];
}

// Without a current task user the answer is false, and the menus then leave invisible fields out.
bool RunsInDesign()
{
    const taskuser* t = CurrentTaskUser();
    return t != nullptr && t->designFlag != 0;
}

void ServePopupFieldMenu(PluginParamBlock& block)
{
    const Numbering numbering = NumberingOf(block);
    const int16_t table = StoredTable(block.GetInt16(kPbTable), numbering);
    // Read before the next step clears the slot, since the request for pictures and the chosen
    // field share it.
    const bool pictures = block.GetInt16(kPbField) == kPicturesAllowed;
    block.SetInt16(kPbField, 0);
    block.SetByte(kPbText2, 0);
    if (table == 0) {
        block.SetInt16(kPbError, kApiErrBadTable);
        return;
    }
    TbMenu* menu = TbMenuNew(kFieldMenuId, reinterpret_cast<const uint8_t*>("\0"));
    // Leaves the same answer as a menu closed without a choice: field 0 and an empty name.
    if (menu == nullptr)
        return;
    std::vector<MenuChoice> choices;
    AppendFields(menu, choices, table, numbering, pictures, RunsInDesign());
    const MenuChoice chosen = TrackFieldMenu(menu, choices, block);
    if (chosen.field == 0)
        return;
    // The name is built with the numbering the menu was built with, so the plug-in gets the text
    // the user saw.
    uint8_t name[256];
    FieldNameOf(TableEntryOf(table)->fieldArray, table, chosen.field, numbering, name);
    block.SetInt16(kPbField, chosen.field);
    block.SetPString(kPbText2, name, 80);
}

// The toolbox layer tracks no cascading submenus in a pop-up: each table's name heads
// its fields as a disabled item of the one menu.
void ServePopupTableFieldMenu(PluginParamBlock& block)
{
    const Numbering numbering = NumberingOf(block);
    // As in the menu of one table, this has to be read before the field slot is cleared.
    const bool pictures = block.GetInt16(kPbField) == kPicturesAllowed;
    block.SetInt16(kPbTable, 0);
    block.SetInt16(kPbField, 0);
    block.SetByte(kPbText2, 0);
    TbMenu* menu = TbMenuNew(kFieldMenuId, reinterpret_cast<const uint8_t*>("\0"));
    if (menu == nullptr)
        return;
    const bool design = RunsInDesign();
    std::vector<MenuChoice> choices;
    for (int16_t t = 1; t <= StoredTableCount(); ++t) {
        // Hidden tables are skipped when the block numbers by visibility, even for the design
        // process. In the other numberings the test below leaves out just the tables marked
        // invisible, and not for the design process.
        if (numbering == Numbering::Visible && !TableVisible(t))
            continue;
        if (!design && TablePropertiesOf(t).invisible)
            continue;
        uint8_t name[256];
        TableNameOf(t, numbering, name);
        TbMenuAppend(menu, reinterpret_cast<const uint8_t*>("\x01x"));
        const int16_t heading = TbMenuItemCount(menu);
        TbMenuItemSetText(menu, heading, name);
        TbMenuItemDisable(menu, heading);
        // The heading is an item like the others and needs its place in the list. With field 0 it
        // would be taken as no choice.
        choices.push_back({ 0, 0 });
        AppendFields(menu, choices, t, numbering, pictures, design);
    }
    const MenuChoice chosen = TrackFieldMenu(menu, choices, block);
    if (chosen.field == 0)
        return;
    uint8_t tableName[256], fieldName[256];
    TableNameOf(chosen.table, numbering, tableName);
    FieldNameOf(TableEntryOf(chosen.table)->fieldArray, chosen.table, chosen.field, numbering, fieldName);
    // Builds the form "[Table]Field" that ServeParseFieldReference reads, cut to the 80 characters
    // the slot holds.
    std::string text = "[" + std::string(reinterpret_cast<char*>(tableName + 1), tableName[0]) + "]" +
                       std::string(reinterpret_cast<char*>(fieldName + 1), fieldName[0]);
    text.resize(std::min<size_t>(text.size(), 80));
    uint8_t p[81] = { uint8_t(text.size()) };
    std::memcpy(p + 1, text.data(), text.size());
    // The choice carries the stored table number, which is turned into the block's own numbering
    // for the answer.
    block.SetInt16(kPbTable, BlockTableNumber(chosen.table, numbering));
    block.SetInt16(kPbField, chosen.field);
    block.SetPString(kPbText2, p, 80);
}

// --- The database information (56) --------------------------------------------------------------

void PutFileName(PluginParamBlock& block, int32_t offset, const std::string& path, int32_t capacity)
{
    // Just the part after the last slash is answered, or the whole path when it has none. An empty
    // path gives an empty name. The capacity must stay below 256, the size of the buffer.
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name.resize(std::min<size_t>(name.size(), size_t(capacity)));
    uint8_t p[256] = { uint8_t(name.size()) };
    std::memcpy(p + 1, name.data(), name.size());
    block.SetPString(offset, p, capacity);
}

// The attribute bits a new field takes from a plug-in's descriptor: not the index's,
// the relations' nor the choice list's, which the new field has none of.
constexpr uint16_t kCopiedFieldFlags = kFieldFlagInvisible | kFieldFlagNotSearched | kFieldFlagEnterable |
                                       kFieldFlagModifiable | kFieldFlagMandatoryEntry | kFieldFlagUnique;

void ServeCreateTable(PluginParamBlock& block)
{
    // Cleared first, so that on any of the errors below the table number reads 0.
    block.SetInt16(kPbTable, 0);
    Handle given = ApiHandleArgument(block, kPbHandle);
    if (given == nullptr)
        return;
    const int32_t size = TbHandleGetSize(given);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, *given, 2);
    // The handle holds a count word followed by that many field descriptors. Its size must cover
    // them before any is read; more bytes than needed are accepted and ignored.
    if (size < 2 || count < 0 || size < 2 + int32_t(count) * kFieldDescriptorSize) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    std::vector<NewTableField> fields;
    for (int16_t i = 0; i < count; ++i) {
        const auto* d = reinterpret_cast<const uint8_t*>(*given) + 2 + kFieldDescriptorSize * i;
        NewTableField f;
        f.name.assign(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
        f.type = d[kFdType];
        std::memcpy(&f.length, d + kFdAlphaLength, 2);
        uint16_t flags = 0;
        std::memcpy(&flags, d + kFdFlags, 2);
        // The other bits describe links the new field does not have; taken over, they would claim
        // an index or a relation that was not created.
        f.flags = flags & kCopiedFieldFlags;
        fields.push_back(std::move(f));
    }
    const uint8_t* name = block.bytes + kPbText;
    int16_t table = 0;
    // An error number from the creation goes to the plug-in unchanged, and the title below is then
    // not touched.
    const int16_t error = AddTableToOpenDatabase(
        std::string(reinterpret_cast<const char*>(name + 1), std::min<uint8_t>(name[0], 31)), fields, &table);
    if (error != 0) {
        block.SetInt16(kPbError, error);
        return;
    }
    block.SetInt16(kPbTable, table);
    if (const uint8_t* title = block.bytes + kPbText2; title[0] > 0) {
        // The list is fetched, extended and set again as a whole, so the titles already there are
        // kept. An empty title slot leaves the list alone.
        DisplayTitleList titles = DisplayTitlesOf(0);
        titles.emplace_back(table, std::string(reinterpret_cast<const char*>(title + 1), std::min<uint8_t>(title[0], 31)));
        SetDisplayTitles(0, titles);
    }
}

void ServeDatabaseInfo(PluginParamBlock& block)
{
    PutFileName(block, kPbText, gDatabaseServices.OpenStructurePath(), 247);
    // Without an open data file the name is answered empty, not left as the plug-in sent it.
    PutFileName(block, kPbText2, DataFileIsOpen() ? TheDataFile().mainPath : std::string(), 80);
    block.SetInt16(kPbTable, StoredTableCount());
    block.SetInt32(kPbHandle, 0);
    // Bit 25 always; bit 26 when the database lives in the program's folder. The others
    // stand for process modes this program does not have.
    block.SetInt32(kPbArg1, int32_t((1u << 25) | (DatabaseInProgramFolder() ? kApiDatabaseInProgramFolderFlag : 0u)));
    block.SetInt32(kPbLong, TheDatabaseContext().structureRef);
    block.SetByte(kPbFlag2, 0);
    // The host's version, which plug-ins check before they rely on a service; no
    // volumes or plug-in folder numbers here.
    block.SetInt32(kPbArg2, int32_t(kApiHostVersionCode));
    // Slots with nothing to tell are set to 0, so the plug-in does not mistake its own earlier
    // contents for an answer.
    block.SetInt32(kPbArg3, 0);
    block.SetInt32(kPbArg4, 0);
    block.SetInt16(kPbDate, 0);
    block.SetReal(kPbReal, 0);
}

// ---- the custom title lists

constexpr int16_t kMostTitledField = 512;

// The titles entry of a real table, null when it has none.
const TableTitles* TitlesOfTable(int16_t table)
{
    // A table number that does not exist gives null as well, just like a table without titles.
    const TableEntry* entry = TableEntryOf(table);
    return entry ? FindTableTitles(entry->fieldArray) : nullptr;
}

// A field's place in its table's field titles (from 1); the field itself when the
// table has no field titles; 0 when the set leaves it out.
int16_t TitledFieldPosition(int16_t table, int16_t field)
{
    const TableTitles* titles = TitlesOfTable(table);
    // A count below 0 stands for no field titles at all, and numbers then pass unchanged. A count
    // of 0 is a set that leaves out all fields, so the loop finds nothing and 0 is answered.
    if (titles == nullptr || titles->fieldCount < 0)
        return field;
    for (size_t i = 0; i < titles->fields.size() && i < size_t(titles->fieldCount); ++i)
        if (titles->fields[i].field == field)
            return int16_t(i + 1);
    return 0;
}

// The reverse of TitledFieldPosition. With titles listing the fields 5, 2, 9, position 3 gives
// field 9 and field 9 gives position 3; position 4 gives 0.
int16_t FieldAtTitledPosition(int16_t table, int16_t position)
{
    const TableTitles* titles = TitlesOfTable(table);
    if (titles == nullptr || titles->fieldCount < 0)
        return position;
    if (position < 1 || position > titles->fieldCount || size_t(position) > titles->fields.size())
        return 0;
    return titles->fields[size_t(position - 1)].field;
}

bool RealFieldExists(int16_t table, int16_t field)
{
    const TableEntry* entry = TableEntryOf(table);
    // The number is held to the range the title lists cover before the structure is asked for the
    // field.
    return entry != nullptr && field >= 1 && field <= kMostTitledField &&
           FieldDescriptorAt(entry->fieldArray, field) != nullptr;
}

// 382, 383, 302 and 303: numbers move between the structure and the title lists only
// while custom titles exist; otherwise they stay as they are, checked.
void ServeTitleNumbers(PluginParamBlock& block, bool toTitles, bool withField)
{
    const bool titles = TitlesDefined();
    const int16_t tableIn = block.GetInt16(kPbTable);
    int16_t real = 0;
    int16_t tableOut = 0;
    // Without titles both directions do the same, a plain range check. With titles listing table 4
    // and then table 1, stored table 1 becomes 2 one way, and 2 becomes 1 the other way.
    if (toTitles || !titles) {
        real = tableIn >= 1 && tableIn <= StoredTableCount() ? tableIn : int16_t(0);
        tableOut = titles && real != 0 ? BlockTableNumber(real, Numbering::Titles) : real;
    } else {
        real = TitledTable(tableIn);
        tableOut = real;
    }
    // A stored table that the titles leave out has no number to answer and counts as a bad table.
    if (real == 0 || tableOut == 0) {
        block.SetInt16(kPbError, kApiErrBadTable);
        return;
    }
    if (!withField) {
        block.SetInt16(kPbTable, tableOut);
        return;
    }
    const int16_t fieldIn = block.GetInt16(kPbField);
    // Two numbers are kept apart: field is the structure's own, used for the check, and fieldOut
    // is the one answered. They differ when a field goes to its place among the titles.
    int16_t field = 0, fieldOut = 0;
    if (fieldIn >= 1 && fieldIn <= kMostTitledField) {
        if (toTitles || !titles) {
            field = fieldIn;
            fieldOut = titles ? TitledFieldPosition(real, fieldIn) : fieldIn;
        } else {
            field = FieldAtTitledPosition(real, fieldIn);
            fieldOut = field;
        }
    }
    // The structure is asked with its own field number, not with the title position. A field left
    // out by the titles has 0 for its answer and fails here too.
    if (fieldOut == 0 || !RealFieldExists(real, field)) {
        block.SetInt16(kPbError, kApiErrBadField);
        return;
    }
    // Both numbers are written together after both have passed, so a failed call leaves the
    // block's table and field as they came.
    block.SetInt16(kPbTable, tableOut);
    block.SetInt16(kPbField, fieldOut);
}

}  // namespace

// Ties the selectors to the functions above and has to run before a plug-in can reach them. Where
// one function serves several selectors, a small lambda supplies the direction or the field flag.
void RegisterPluginStructureServices()
{
    RegisterApiService(kApiCountTables, ServeCountTables);
    RegisterApiService(kApiCountFields, ServeCountFields);
    RegisterApiService(kApiGetTableProperties, ServeTableProperties);
    RegisterApiService(kApiGetFieldProperties, ServeFieldProperties);
    RegisterApiService(kApiGetFieldValue, ServeGetFieldValue);
    RegisterApiService(kApiSetFieldValue, ServeSetFieldValue);
    RegisterApiService(kApiCountSubrecords, ServeCountSubrecords);
    RegisterApiService(kApiGetSubfieldValue, ServeGetSubfieldValue);
    RegisterApiService(kApiFormatValue, ServeFormatValue);
    RegisterApiService(kApiParseValue, ServeParseValue);
    RegisterApiService(kApiParseFieldReference, ServeParseFieldReference);
    RegisterApiService(kApiCompareTexts, ServeCompareTexts);
    RegisterApiService(kApiGetFieldRelation, ServeFieldRelation);
    RegisterApiService(kApiGetStructureTables, ServeGetStructureTables);
    RegisterApiService(kApiGetStructureWord, ServeGetStructureWord);
    RegisterApiService(kApiSetStructureWord, ServeSetStructureWord);
    RegisterApiService(kApiPopupFieldMenu, ServePopupFieldMenu);
    RegisterApiService(kApiPopupTableFieldMenu, ServePopupTableFieldMenu);
    RegisterApiService(kApiGetDatabaseInfo, ServeDatabaseInfo);
    RegisterApiService(kApiCreateTable, ServeCreateTable);
    RegisterApiService(kApiFormatRoutines, ServeFormatRoutines);
    RegisterApiService(kApiRealArrayToExtended, [](PluginParamBlock& b) { ConvertRealArray(b, true); });
    RegisterApiService(kApiExtendedArrayToReal, [](PluginParamBlock& b) { ConvertRealArray(b, false); });
    RegisterApiService(kApiHasCustomTitles, [](PluginParamBlock& b) { b.SetInt32(kPbArg1, TitlesDefined() ? 1 : 0); });
    RegisterApiService(kApiRealToTitleTable, [](PluginParamBlock& b) { ServeTitleNumbers(b, true, false); });
    RegisterApiService(kApiRealToTitleField, [](PluginParamBlock& b) { ServeTitleNumbers(b, true, true); });
    RegisterApiService(kApiTitleToRealTable, [](PluginParamBlock& b) { ServeTitleNumbers(b, false, false); });
    RegisterApiService(kApiTitleToRealField, [](PluginParamBlock& b) { ServeTitleNumbers(b, false, true); });
}

// Frees the handles made for 113; a plug-in must not use them afterwards. A later request would
// make new ones.
void ReleasePluginStructureServices() { DisposeStructureTables(); }
