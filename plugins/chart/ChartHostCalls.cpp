/*
 * Turns the chart's requests into numbered calls to the host. A wrapper writes its arguments into
 * fixed slots of a parameter block, passes the block through Call and reads the answers from the
 * same block. Values travel in two layouts, the 260-byte result record of formulas and the block's
 * own value slots for fields, and each has a decoder into the chart's typed value. Memory is
 * passed as the 32-bit form of a handle or as an address registered for the length of a call.
 * Formula text is turned into tokens before it runs, and the dialog functions work on context and
 * dialog numbers that earlier calls handed out.
 */
#include "plugins/chart/ChartHostCalls.h"
#include "toolbox/Text.h"

#include "host/NativePath.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Print layer option set to 0 while ChartHostGetPrintRecord resets a fresh record, then put back
// to its former value.
constexpr int16_t kOptionPrintDefaults = 61;

// An address of ours in a 32-bit field for the length of one call.
class AddressArg {
public:
    // The slot receives the id under which the address is registered, since a pointer may be wider
    // than 32 bits. A null address writes 0 and registers nothing. The object must still be alive
    // when Call runs, so it is declared in the same scope before it.
    AddressArg(ChartParamBlock& block, int32_t at, void* address, int32_t kind = kSqAddressData)
    {
        id_ = address == nullptr ? 0 : SevenQRegisterAddress(address, kind);
        block.Set32(at, int32_t(id_));
    }
    // Runs at the end of the scope, after the call has returned. A host routine that keeps the id
    // for later can't be served this way; see ChartHostSetAreaProc.
    ~AddressArg()
    {
        if (id_ != 0)
            SevenQRetireAddress(id_);
    }
    // A copy would retire the same id a second time.
    AddressArg(const AddressArg&) = delete;
    AddressArg& operator=(const AddressArg&) = delete;

private:
    uint32_t id_ = 0;
};

// Serves the calls that take just a table number and answer with nothing but an error code.
int16_t TableCall(int16_t selector, int16_t table)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    return b.Call(selector);
}


// A name-slot call of the dialog family: context and zero-terminated name.
ChartParamBlock DialogBlock(int32_t context, const char* name)
{
    // Context numbers and dialog numbers go into the same slot, so the step, close and update
    // calls pass a dialog number here. A null name leaves the name slot untouched.
    ChartParamBlock b;
    b.Set32(kCbValue1, context);
    if (name != nullptr)
        b.SetCName(kCbName, name);
    return b;
}

// The host leaves the name of the object that ended a dialog step zero-terminated in
// the name slot (at most 31 characters); the chart keeps it length-prefixed.
void StepObjectName(const ChartParamBlock& b, uint8_t* name)
{
    const uint8_t* at = b.bytes + kCbName;
    uint8_t n = 0;
    while (n < 31 && at[n] != 0)
        ++n;
    // The caller's buffer needs 32 bytes: the length and up to 31 characters.
    name[0] = n;
    std::memcpy(name + 1, at, n);
}

// The host reads the texts given to a dialog's variables and arrays zero-terminated
// in the text slot, within its 247 characters.
void DialogText(ChartParamBlock& b, const uint8_t* text)
{
    // A text of 250 characters is cut to 247 and the zero lands at offset 247 of the slot; the
    // length byte itself isn't sent.
    const size_t n = std::min<size_t>(text[0], size_t(kChartShortTextLimit));
    std::memcpy(b.bytes + kCbText, text + 1, n);
    b.bytes[kCbText + n] = 0;
}

// Answers a new handle that the caller must release, or null when memory runs out. A negative
// length counts as 0, and with length 0 the bytes may be null because nothing is copied.
Handle HandleFromBytes(const void* bytes, int32_t length)
{
    Handle h = TbHandleNew(std::max(length, 0));
    if (h != nullptr && length > 0)
        std::memcpy(*h, bytes, size_t(length));
    return h;
}

// Shared by the two evaluating calls, 31 and 84. The value may be null when just the run matters,
// and it is left as it was when the call fails.
int16_t Evaluate(int16_t selector, ChartTypedValue* value, int32_t handleValue)
{
    // The host writes the whole result record and checks that it is a block of its
    // memory that holds it: a buffer on our stack is refused.
    auto* record = reinterpret_cast<uint8_t*>(TbPtrNewZeroed(kChartResultRecordSize));
    // The memory error can read 0 although no block came back; -108 then keeps the failure from
    // looking like success.
    if (record == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : OSErr(-108);
    int16_t error = 0;
    {
        // The inner scope retires the record's address before the record itself is disposed of
        // below.
        ChartParamBlock b;
        b.Set32(kCbHandle, handleValue);
        AddressArg result(b, kCbValue1, record);
        error = b.Call(selector);
    }
    if (error == 0 && value != nullptr)
        ChartDecodeHostResult(record, value);
    // The decoded value has its own copy of the bytes by now. For a text or picture that is the
    // handle's number, not the data behind it.
    TbPtrDispose(reinterpret_cast<Ptr>(record));
    return error;
}

} // namespace

// These accessors take byte offsets into the block, the kCb constants, and make no range check
// here.
int16_t ChartParamBlock::Get16(int32_t at) const { return SqGet16(bytes, at); }
int32_t ChartParamBlock::Get32(int32_t at) const { return SqGet32(bytes, at); }
double ChartParamBlock::GetReal(int32_t at) const { return SqGetReal(bytes, at); }
void ChartParamBlock::Set16(int32_t at, int16_t v) { SqSet16(bytes, at, v); }
void ChartParamBlock::Set32(int32_t at, int32_t v) { SqSet32(bytes, at, v); }
void ChartParamBlock::SetReal(int32_t at, double v) { SqSetReal(bytes, at, v); }

// A null text writes an empty string. A longer text is cut to the limit and the length byte tells
// the cut length, so the slot needs limit + 1 bytes. Bytes behind the copied characters keep what
// they held.
void ChartParamBlock::SetPString(int32_t at, const uint8_t* text, int32_t limit)
{
    if (text == nullptr) {
        bytes[at] = 0;
        return;
    }
    const int32_t n = std::min<int32_t>(text[0], limit);
    bytes[at] = uint8_t(n);
    std::memcpy(bytes + at + 1, text + 1, size_t(n));
}

// The closing zero comes on top of the limit, so the slot must hold limit + 1 bytes. The name must
// not be null, which DialogBlock checks before it calls this.
void ChartParamBlock::SetCName(int32_t at, const char* name, int32_t limit)
{
    const size_t n = std::min(std::strlen(name), size_t(limit));
    std::memcpy(bytes + at, name, n);
    bytes[at + int32_t(n)] = 0;
}

// The length is the smallest of three bounds: the stored length byte, the caller's limit and the
// bytes left in the block behind that length byte. The last one stops a large length in a late
// slot from reading past the block. The caller's buffer needs limit + 1 bytes.
void ChartParamBlock::GetPString(int32_t at, uint8_t* out, int32_t limit) const
{
    const int32_t n = std::min<int32_t>({ bytes[at], limit, kChartBlockSize - at - 1 });
    out[0] = uint8_t(n);
    std::memcpy(out + 1, bytes + at + 1, size_t(n));
}

// The host works on the block in place, so a slot that serves for input and output holds the
// answer once this returns, and the argument is gone. The result is narrowed to 16 bits, the width
// of the error codes.
int16_t ChartParamBlock::Call(int16_t selector) { return int16_t(ChartCallHost(selector, bytes)); }

// Reads the eight bytes whatever the kind says, so the caller checks for a real first. The copy
// avoids reading a double through a byte array that may not be aligned for it.
double ChartValueReal(const ChartTypedValue& v)
{
    double d = 0;
    std::memcpy(&d, v.value, 8);
    return d;
}

// An integer fills just two bytes and is widened with its sign, so a stored -5 comes back as -5.
// Any other kind is read as four bytes, which suits long and time values.
int32_t ChartValueLong(const ChartTypedValue& v)
{
    if (v.kind == kChartValueInteger) {
        int16_t w = 0;
        std::memcpy(&w, v.value, 2);
        return w;
    }
    int32_t l = 0;
    std::memcpy(&l, v.value, 4);
    return l;
}

// A text keeps its form word in bytes 0 and 1, so its handle starts at byte 2; for pictures and
// BLOBs it starts at 0.
int32_t ChartValueHandle(const ChartTypedValue& v)
{
    int32_t h = 0;
    std::memcpy(&h, v.value + (v.kind == kChartValueText ? 2 : 0), 4);
    return h;
}

// Meaningful for a text value, where this word stands in front of the handle; for other kinds the
// same bytes are part of the value itself.
int16_t ChartValueTextForm(const ChartTypedValue& v)
{
    int16_t f = 0;
    std::memcpy(&f, v.value, 2);
    return f;
}

void ChartDecodeHostResult(const uint8_t* record, ChartTypedValue* out)
{
    *out = ChartTypedValue {};
    // Byte 0 of the record is the host's type code, which differs from the chart's kind numbers
    // and is translated here. The value begins at byte 2, except where a case says otherwise.
    switch (record[0]) {
    case 1:
        out->kind = kChartValueReal;
        std::memcpy(out->value, record + 2, 8);
        break;
    // The form word at 2 and the handle at 4 are packed into value bytes 0 to 5, the layout
    // ChartValueHandle and ChartValueTextForm read.
    case 2:
        out->kind = kChartValueText;
        std::memcpy(out->value, record + 2, 2);
        std::memcpy(out->value + 2, record + 4, 4);
        break;
    case 4:
        out->kind = kChartValueDate;
        std::memcpy(out->value, record + 2, 6);
        break;
    case 6:
        out->kind = kChartValueBoolean;
        out->value[0] = record[2];
        break;
    case 9:
        out->kind = kChartValueLong;
        std::memcpy(out->value, record + 2, 4);
        break;
    // A picture's handle lies at byte 6 of the record, not at 2, and moves to byte 0 of the value.
    case 10:
        out->kind = kChartValuePicture;
        std::memcpy(out->value, record + 6, 4);
        break;
    case 11:
        out->kind = kChartValueTime;
        std::memcpy(out->value, record + 2, 4);
        break;
    case 24: {
        out->kind = kChartValueString;
        // The string lies at 4 in a 260-byte record: at most 255 characters fit.
        const int32_t n = std::min<int32_t>(record[4], kChartResultRecordSize - 5);
        out->value[0] = uint8_t(n);
        std::memcpy(out->value + 1, record + 5, size_t(n));
        break;
    }
    // A type code without a case gives an empty value, not an error, so callers look at the kind.
    default:
        out->kind = kChartValueNone;
        break;
    }
}

// Decodes the value a field call leaves in the block. The block already names the kind in the
// chart's own numbers, so nothing is translated, and each kind has its own slot. A kind without a
// case keeps its number while the value stays at its initial state.
void ChartDecodeBlockValue(const ChartParamBlock& block, ChartTypedValue* out)
{
    *out = ChartTypedValue {};
    out->kind = int16_t(block.Get32(kCbValue1));
    switch (out->kind) {
    case kChartValueString:
        block.GetPString(kCbName, out->value, kChartTextLimit);
        break;
    case kChartValueReal:
        std::memcpy(out->value, block.bytes + kCbReal, 8);
        break;
    case kChartValueText:
        std::memcpy(out->value, block.bytes + kCbTextForm, 2);
        std::memcpy(out->value + 2, block.bytes + kCbValueHandle, 4);
        break;
    case kChartValuePicture:
    case kChartValueBlob:
        std::memcpy(out->value, block.bytes + kCbValueHandle, 4);
        break;
    case kChartValueDate:
        std::memcpy(out->value, block.bytes + kCbDate, 6);
        break;
    // The boolean arrives as a 16-bit word, and any word other than 0 becomes 1.
    case kChartValueBoolean:
        out->value[0] = block.Get16(kCbInteger) != 0 ? 1 : 0;
        break;
    case kChartValueInteger:
        std::memcpy(out->value, block.bytes + kCbInteger, 2);
        break;
    case kChartValueLong:
    case kChartValueTime:
        std::memcpy(out->value, block.bytes + kCbLong, 4);
        break;
    default:
        break;
    }
}

// Allocates one record more than there are parameters, because entry 0 stands before them: 3
// parameters take 4 * 260 = 1040 bytes. The caller owns the list. A negative count is refused with
// -50, and the list is null after any failure.
OSErr ChartNewParamList(int16_t count, Handle* list)
{
    *list = nullptr;
    if (count < 0)
        return -50;
    Handle h = ChartNewHandle((int32_t(count) + 1) * kChartResultRecordSize);
    if (h == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : OSErr(-108);
    // Marks entry 0 with type code 5, one that ChartDecodeHostResult reads as no value.
    reinterpret_cast<uint8_t*>(*h)[0] = 5;
    *list = h;
    return 0;
}

// Entry 0 counts as valid. An entry must lie wholly inside the handle, so a list of 1040 bytes
// accepts the indexes 0 to 3. The pointer leads into the handle's block and must not be used after
// the list is resized or disposed of.
uint8_t* ChartParamEntry(Handle list, int16_t index)
{
    // The order matters: the handle is known to be valid before it is dereferenced, and its size
    // is asked for last.
    if (!ChartIsValidHandle(list) || *list == nullptr || index < 0 ||
        (int32_t(index) + 1) * kChartResultRecordSize > TbHandleGetSize(list))
        return nullptr;
    return reinterpret_cast<uint8_t*>(*list) + int32_t(index) * kChartResultRecordSize;
}

// With a bad list or index the caller's entry stays as it was and no error is told, so it should
// be filled beforehand. The entry buffer must hold a whole record of 260 bytes.
void ChartGetParamEntry(Handle list, int16_t index, uint8_t* entry)
{
    if (const uint8_t* at = ChartParamEntry(list, index))
        std::memcpy(entry, at, kChartResultRecordSize);
}

// Copies the record's bytes as they are, so a handle inside it is copied as a number and its data
// isn't duplicated. A bad list or index changes nothing.
void ChartSetParamEntry(Handle list, int16_t index, const uint8_t* entry)
{
    if (uint8_t* at = ChartParamEntry(list, index))
        std::memcpy(at, entry, kChartResultRecordSize);
}

// --- Records and selections ---
int16_t ChartHostNextRecord(int16_t table) { return TableCall(3, table); }
int16_t ChartHostPreviousRecord(int16_t table) { return TableCall(4, table); }

// The position counts within the current selection, as ChartHostSelectedRecordNumber reports it;
// it isn't a record number of the table.
int16_t ChartHostGotoSelectedRecord(int16_t table, int32_t position)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set32(kCbPosition, position);
    b.bytes[kCbFlagA] = 1;
    b.bytes[kCbFlagB] = 0;
    return b.Call(5);
}

// On failure the count is set to 0 beside the error, so a loop over it runs no times. The lookups
// below treat their outputs likewise, apart from the field type, which becomes -1.
int16_t ChartHostRecordsInSelection(int16_t table, int32_t* count)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    const int16_t error = b.Call(6);
    *count = error == 0 ? b.Get32(kCbValue1) : 0;
    return error;
}

int16_t ChartHostFirstRecord(int16_t table) { return TableCall(8, table); }

int16_t ChartHostSelectedRecordNumber(int16_t table, int32_t* position)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    const int16_t error = b.Call(51);
    *position = error == 0 ? b.Get32(kCbValue1) : 0;
    return error;
}

int16_t ChartHostSortSelection(int16_t table) { return TableCall(13, table); }
int16_t ChartHostQuerySelection(int16_t table) { return TableCall(14, table); }

// --- Structure ---
int16_t ChartHostCountTables(int16_t* count)
{
    ChartParamBlock b;
    const int16_t error = b.Call(9);
    *count = error == 0 ? b.Get16(kCbValue1) : 0;
    return error;
}

int16_t ChartHostCountFields(int16_t table, int16_t* count)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set32(kCbValue4, kChartUserNames);
    const int16_t error = b.Call(10);
    *count = error == 0 ? b.Get16(kCbValue1) : 0;
    return error;
}

// Either output may be null. The name is empty after an error, whereas the shown state is still
// taken from the block: any answer other than 1 counts as shown.
int16_t ChartHostGetTableName(int16_t table, bool* shown, uint8_t* name)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set32(kCbValue4, kChartUserNames);
    const int16_t error = b.Call(11);
    // Hosts before 0x0450 hide no table.
    const ChartGlobals* g = TheChartGlobals();
    // The version is stored as a signed word; the cast keeps one of 0x8000 or above from comparing
    // as negative and so passing for an old host. Without globals the host counts as a newer one.
    const bool oldHost = g != nullptr && uint16_t(g->hostVersion) < 0x0450;
    if (shown != nullptr)
        *shown = oldHost || b.Get32(kCbValue1) != 1;
    if (name != nullptr) {
        name[0] = 0;
        if (error == 0)
            b.GetPString(kCbText, name, kChartTextLimit);
    }
    return error;
}

// A failure gives type -1 because 0 is itself a type number, as the exclusion test in
// ChartFieldAtShownPosition shows.
int16_t ChartHostGetFieldType(int16_t table, int16_t field, int16_t* type)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    const int16_t error = b.Call(12);
    *type = error == 0 ? b.Get16(kCbValue1) : int16_t(-1);
    return error;
}

// Call 12 answers several things at once: the type in slot 1, the length in slot 2, the attributes
// in slot 4 and the name in the text slot. This wrapper and its neighbours each pick what they
// need.
int16_t ChartHostGetFieldLength(int16_t table, int16_t field, int16_t* length)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    const int16_t error = b.Call(12);
    *length = error == 0 ? b.Get16(kCbValue2) : 0;
    return error;
}

// Any of the three outputs may be null. With userNames the host is asked for the same kind of
// names as in ChartHostGetTableName.
int16_t ChartHostGetFieldInfo(int16_t table, int16_t field, int16_t* type, int16_t* attributes, uint8_t* name,
                              bool userNames)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    b.Set32(kCbValue4, userNames ? kChartUserNames : 0);
    const int16_t error = b.Call(12);
    if (type != nullptr)
        *type = error == 0 ? b.Get16(kCbValue1) : int16_t(-1);
    // Slot 4 takes the name flag in and brings the attributes out. After an error it could still
    // hold the flag, which must not be taken for attributes.
    if (attributes != nullptr)
        *attributes = error == 0 ? b.Get16(kCbValue4) : 0;
    if (name != nullptr) {
        name[0] = 0;
        if (error == 0)
            b.GetPString(kCbText, name, kChartTextLimit);
    }
    return error;
}

// A name beyond the short text limit is cut before the host sees it. Table and field are both 0
// when the name isn't recognised.
int16_t ChartHostParseFieldName(const uint8_t* name, int16_t* table, int16_t* field)
{
    ChartParamBlock b;
    b.SetPString(kCbText, name, kChartShortTextLimit);
    const int16_t error = b.Call(50);
    *table = error == 0 ? b.Get16(kCbTable) : 0;
    *field = error == 0 ? b.Get16(kCbField) : 0;
    return error;
}

// A host that fails the call counts as one that doesn't list invisible fields.
bool ChartHostListsInvisible()
{
    ChartParamBlock b;
    return b.Call(301) == 0 && b.bytes[kCbFlagA] != 0;
}

// The table slot carries the number in and the answer out, and the error is dropped: when the call
// leaves the slot alone, the number passed in comes back. The three conversions that follow work
// the same way.
int16_t ChartHostRealTable(int16_t table)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Call(302);
    return b.Get16(kCbTable);
}

int16_t ChartHostRealField(int16_t table, int16_t field)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    b.Call(303);
    return b.Get16(kCbField);
}

int16_t ChartHostUserTable(int16_t table)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Call(382);
    return b.Get16(kCbTable);
}

int16_t ChartHostUserField(int16_t table, int16_t field)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    b.Call(383);
    return b.Get16(kCbField);
}

// A positive table limits the choice to that table through call 48 and is left unchanged. With 0
// or less, call 49 is used and the table comes back with the field. After an error the field is 0
// and the table keeps the value it came with.
int16_t ChartHostChooseField(int32_t value1, int32_t value2, int16_t* table, int16_t* field)
{
    ChartParamBlock b;
    b.Set32(kCbValue1, value1);
    b.Set32(kCbValue2, value2);
    b.Set16(kCbTable, *table);
    // Decided before the call, because the table is written afterwards while the test still has to
    // refer to the number that was passed in.
    const bool oneTable = *table > 0;
    const int16_t error = b.Call(oneTable ? 48 : 49);
    if (error == 0) {
        *field = b.Get16(kCbField);
        if (!oneTable)
            *table = b.Get16(kCbTable);
    } else {
        *field = 0;
    }
    return error;
}

// --- Field values ---
int16_t ChartHostGetFieldValue(int16_t table, int16_t field, ChartTypedValue* value)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    // Call -17 names the value's kind in slot 1 beside the value, which ChartDecodeBlockValue
    // needs; call 17 in the next wrapper is used for the handle slot alone.
    const int16_t error = b.Call(-17);
    if (error == 0)
        ChartDecodeBlockValue(b, value);
    else
        *value = ChartTypedValue {};
    return error;
}

// Meant for fields whose value is a handle. The result is a 32-bit handle number, to be turned
// into a handle with ChartHandleOf.
int16_t ChartHostGetFieldHandle(int16_t table, int16_t field, int32_t* handle)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    const int16_t error = b.Call(17);
    // Texts, pictures and BLOBs come back in the value area's handle slot.
    *handle = error == 0 ? b.Get32(kCbValueHandle) : 0;
    return error;
}

int16_t ChartHostSetFieldFromHandle(int16_t table, int16_t field, int32_t handle)
{
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    // The word beside the handle is the value's length to keep: -1 keeps the whole
    // handle, where any length would cut the value to it.
    b.Set16(kCbTextForm, -1);
    b.Set32(kCbValueHandle, handle);
    return b.Call(18);
}

// --- Formulas and methods ---
int16_t ChartHostPrepareExecution()
{
    ChartParamBlock b;
    // The formula functions below call this before they run anything and ignore its result, so a
    // failure here doesn't stop the formula.
    return b.Call(65);
}

// The host runs only tokens through 30 and 31: the formula's text is tokenised first,
// and a text that does not tokenise is refused before anything runs.
static int16_t TokensOfText(const uint8_t* text, int32_t length, Handle* tokens)
{
    *tokens = nullptr;
    Handle h = HandleFromBytes(text, length);
    if (h == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : OSErr(-108);
    int32_t made = 0;
    int16_t error = ChartHostTokenizeFormula(int32_t(TbHandleTo32(h)), &made);
    // The host has read the text by now; the handle is ours and is released whether or not tokens
    // came back.
    TbHandleDispose(h);
    // Success without tokens is turned into -50, so callers can take error 0 to mean that the host
    // handed tokens back.
    if (error == 0 && made == 0)
        error = -50;
    if (error == 0)
        *tokens = ChartHandleOf(made);
    return error;
}

// Runs a formula for its effect and discards any result. The tokens belong to this function and
// are released after the run, also when the run failed.
int16_t ChartHostExecuteFormula(const uint8_t* text, int32_t length)
{
    ChartHostPrepareExecution();
    Handle tokens = nullptr;
    int16_t error = TokensOfText(text, length, &tokens);
    if (error != 0)
        return error;
    ChartParamBlock b;
    b.Set32(kCbHandle, int32_t(TbHandleTo32(tokens)));
    error = b.Call(30);
    TbHandleDispose(tokens);
    return error;
}

// The value may be null. It is cleared when the text doesn't tokenise, but keeps its old contents
// when the tokens run and fail, so callers go by the error.
int16_t ChartHostEvaluateFormula(ChartTypedValue* value, const uint8_t* text, int32_t length)
{
    ChartHostPrepareExecution();
    Handle tokens = nullptr;
    int16_t error = TokensOfText(text, length, &tokens);
    if (error != 0) {
        if (value != nullptr)
            *value = ChartTypedValue {};
        return error;
    }
    error = Evaluate(31, value, int32_t(TbHandleTo32(tokens)));
    TbHandleDispose(tokens);
    return error;
}

// Both sides are 32-bit handle numbers. The text handle stays with the caller, as TokensOfText
// shows by releasing it itself.
int16_t ChartHostTokenizeFormula(int32_t textHandle, int32_t* tokens)
{
    ChartParamBlock b;
    b.Set32(kCbHandle, textHandle);
    const int16_t error = b.Call(82);
    // The text goes at 266, the new token handle (ours to release) comes back at 272.
    *tokens = error == 0 ? b.Get32(kCbValue1) : 0;
    return error;
}

// For tokens the caller already has and keeps: nothing is released here. This goes through call
// 84, whereas ChartHostEvaluateFormula uses 31.
int16_t ChartHostEvaluateTokens(ChartTypedValue* value, int32_t tokens)
{
    ChartHostPrepareExecution();
    return Evaluate(84, value, tokens);
}

// The slots are the reverse of ChartHostTokenizeFormula: the tokens go into slot 1 and the text
// comes back in the handle slot.
int16_t ChartHostTokensToText(int32_t tokens, int32_t* textHandle)
{
    ChartParamBlock b;
    b.Set32(kCbValue1, tokens);
    const int16_t error = b.Call(116);
    *textHandle = error == 0 ? b.Get32(kCbHandle) : 0;
    // A failure still hands back a new handle (a picture of an empty frame): ours to
    // release, since no text came.
    if (error != 0) {
        Handle left = ChartHandleOf(b.Get32(kCbHandle));
        // The slot may hold something that isn't a handle after an error, so it is checked before
        // it is released.
        if (left != nullptr && TbHandleIsValid(left))
            TbHandleDispose(left);
    }
    return error;
}

// Nothing is read back from the block, so any change shows in the tokens the caller passed.
int16_t ChartHostConvertTokens(int32_t tokens)
{
    ChartParamBlock b;
    b.Set32(kCbHandle, tokens);
    return b.Call(162);
}

// Gives the formatted characters as a new handle without a length byte, owned by the caller; it is
// null after a failure. Strings and texts without a format are copied here and never reach the
// host. Other values go through call 47, whose answer is limited to the name slot. Pictures, BLOBs
// and empty values are refused with -1.
int16_t ChartHostFormatValue(const ChartTypedValue& value, int16_t dateFormat, int16_t timeFormat,
                             const uint8_t* format, Handle* out)
{
    *out = nullptr;
    ChartParamBlock b;
    const bool hasFormat = format != nullptr && format[0] > 0;
    // The host reads the format from the text slot (the name slot carries the result
    // back), so it goes there as well.
    if (hasFormat) {
        b.SetPString(kCbName, format, kChartNameLimit);
        b.SetPString(kCbText, format, kChartShortTextLimit);
    }
    int16_t kind = value.kind;
    switch (value.kind) {
    case kChartValueString:
    case kChartValueText: {
        // The characters of the value: a string's own, or the text handle's.
        const uint8_t* chars = nullptr;
        int32_t length = 0;
        if (value.kind == kChartValueString) {
            chars = value.value + 1;
            length = value.value[0];
        } else {
            Handle text = ChartHandleOf(ChartValueHandle(value));
            // A text whose handle isn't usable counts as empty: the length stays 0 and the null
            // pointer is never read.
            if (ChartIsValidHandle(text) && *text != nullptr) {
                chars = reinterpret_cast<const uint8_t*>(*text);
                length = TbHandleGetSize(text);
            }
        }
        // Copying directly also spares a long text the cut to the name slot that formatting
        // brings.
        if (!hasFormat) {
            Handle copy = HandleFromBytes(chars, length);
            if (copy == nullptr)
                return TbMemErrorGet();
            *out = copy;
            return 0;
        }
        b.SetPString(kCbText, format, kChartShortTextLimit);
        // The value's characters now replace the format written into the name slot above, and the
        // text slot keeps the format for the host. Characters beyond the name limit are dropped.
        const int32_t n = std::min(length, kChartNameLimit);
        b.bytes[kCbName] = uint8_t(n);
        if (n > 0)
            std::memcpy(b.bytes + kCbName + 1, chars, size_t(n));
        // The host is given characters rather than a handle, so a text is announced as a string.
        kind = kChartValueString;
        break;
    }
    case kChartValueReal:
        std::memcpy(b.bytes + kCbReal, value.value, 8);
        break;
    case kChartValueDate:
        std::memcpy(b.bytes + kCbDate, value.value, 6);
        // Slot 2 carries the date format here and the time format for a time, so the host must
        // read it by the kind in slot 1.
        b.Set32(kCbValue2, dateFormat);
        break;
    case kChartValueBoolean:
        // There is no boolean case on this route: the value is sent as the integer 1 or 0, with
        // format number 0.
        kind = kChartValueInteger;
        b.Set16(kCbInteger, value.value[0] != 0 ? 1 : 0);
        b.Set32(kCbValue2, 0);
        break;
    case kChartValueInteger:
        std::memcpy(b.bytes + kCbInteger, value.value, 2);
        break;
    case kChartValueLong:
        std::memcpy(b.bytes + kCbLong, value.value, 4);
        break;
    case kChartValueTime:
        std::memcpy(b.bytes + kCbLong, value.value, 4);
        b.Set32(kCbValue2, timeFormat);
        break;
    default:
        return -1;
    }
    b.Set32(kCbValue1, kind);
    const int16_t error = b.Call(47);
    if (error != 0)
        return error;
    uint8_t text[256];
    // The host writes the result over the name slot, length first.
    b.GetPString(kCbName, text, kChartNameLimit);
    Handle h = HandleFromBytes(text + 1, text[0]);
    if (h == nullptr)
        return TbMemErrorGet();
    *out = h;
    return 0;
}

int16_t ChartHostFindMethod(const uint8_t* name, int32_t* number)
{
    ChartParamBlock b;
    b.SetPString(kCbText, name, kChartShortTextLimit);
    const int16_t error = b.Call(117);
    *number = error == 0 ? b.Get32(kCbValue1) : 0;
    return error;
}

// The parameter list goes as a 32-bit handle number with its count beside it. It stays the
// caller's; nothing is released here.
int16_t ChartHostCallMethod(int32_t number, Handle params, int16_t count)
{
    ChartParamBlock b;
    b.Set32(kCbValue1, number);
    b.Set32(kCbHandle, ChartHandleValue(params));
    b.Set32(kCbValue2, count);
    return b.Call(118);
}

// The text is both input and output, a length-prefixed buffer that needs room for kChartTextLimit
// characters and the length. Whatever text comes back is copied into it, also when the answer is
// false.
bool ChartHostEditFormula(uint8_t* text)
{
    Handle h = HandleFromBytes(text + 1, text[0]);
    if (h == nullptr)
        return false;
    ChartParamBlock b;
    b.Set16(kCbTable, 0);
    b.Set32(kCbHandle, int32_t(TbHandleTo32(h)));
    b.Call(248);
    Handle back = ChartHandleOf(b.Get32(kCbHandle));
    // The host may hand back the same handle or another one. The returned handle is released once
    // its characters are copied, and ours as well if it differs; without that comparison one
    // handle would be released twice.
    if (back != nullptr && TbHandleIsValid(back)) {
        const int32_t n = *back == nullptr ? 0 : std::min(TbHandleGetSize(back), kChartTextLimit);
        if (n > 0)
            std::memcpy(text + 1, *back, size_t(n));
        text[0] = uint8_t(n);
        TbHandleDispose(back);
        if (back != h)
            TbHandleDispose(h);
    } else {
        // No usable handle came back, so the caller's text keeps its contents and our own handle
        // is still released.
        TbHandleDispose(h);
    }
    return b.Get32(kCbValue1) != 0;
}

// --- Windows, processes, events, the interface ---
int16_t ChartHostGetEnvironment()
{
    ChartParamBlock b;
    const int16_t error = b.Call(56);
    // Both values are stored whether or not the call succeeded. The version decides in
    // ChartHostGetTableName whether tables can be hidden, so this has to run before names are
    // looked up.
    if (ChartGlobals* g = TheChartGlobals()) {
        // The version word is the low half of the host's 32-bit version code.
        g->hostVersion = int16_t(uint16_t(uint32_t(b.Get32(kCbValue2)) & 0xFFFF));
        // The flag is bit 26 of the answer: 0x04000000 gives 1 and 0x02000000 gives 0. The
        // unsigned cast keeps the sign bit out of the shift.
        g->hostFlag = (uint32_t(b.Get32(kCbValue1)) >> 26) & 1;
    }
    return error;
}

int16_t ChartHostSetWindowTitle(int32_t window, const uint8_t* title)
{
    ChartParamBlock b;
    b.Set32(kCbHandle, window);
    b.SetPString(kCbText, title, kChartShortTextLimit);
    return b.Call(66);
}

// The error is dropped and the mode is whatever slot 1 holds after the call.
int16_t ChartHostGetRunMode()
{
    ChartParamBlock b;
    b.Call(80);
    return b.Get16(kCbValue1);
}

// Uses the same call as ChartHostWindowProcess. There a window goes in and its process comes back
// in slot 1; here the handle slot goes in as 0, with 1 in slot 2, and brings the window back.
int32_t ChartHostGetFrontWindow()
{
    ChartParamBlock b;
    b.Set32(kCbHandle, 0);
    b.Set32(kCbValue2, 1);
    b.Call(90);
    return b.Get32(kCbHandle);
}

int16_t ChartHostWindowProcess(int32_t window, int32_t* process)
{
    ChartParamBlock b;
    b.Set32(kCbHandle, window);
    const int16_t error = b.Call(90);
    *process = error == 0 ? b.Get32(kCbValue1) : 0;
    return error;
}

int16_t ChartHostCurrentProcess(int32_t* process)
{
    ChartParamBlock b;
    const int16_t error = b.Call(91);
    *process = error == 0 ? b.Get32(kCbValue1) : 0;
    return error;
}

int16_t ChartHostSetProcessValue(int32_t value, int32_t process)
{
    ChartParamBlock b;
    b.Set32(kCbHandle, value);
    b.Set32(kCbValue1, process);
    return b.Call(92);
}

int16_t ChartHostFindWindowByName(const uint8_t* name, int32_t* window)
{
    ChartParamBlock b;
    b.SetPString(kCbText, name, kChartShortTextLimit);
    const int16_t error = b.Call(100);
    *window = error == 0 ? b.Get32(kCbHandle) : 0;
    return error;
}

// Just the answer -1 counts as no toolbar state and gives 0; after any other code the slot is
// still read.
int32_t ChartHostToolbarState()
{
    ChartParamBlock b;
    if (b.Call(178) == -1)
        return 0;
    return b.Get32(kCbValue1);
}

void ChartHostSetToolbar(int32_t mode)
{
    ChartParamBlock b;
    b.Set32(kCbValue1, mode);
    b.Call(179);
}

// The host is given the address of a local copy, registered for the length of the call. The buffer
// is zeroed first, so a message below 255 characters is followed by a zero byte as well as led by
// its length.
void ChartHostAlert(const uint8_t* message)
{
    uint8_t text[256] = {};
    std::memcpy(text, message, size_t(message[0]) + 1);
    ChartParamBlock b;
    AddressArg address(b, kCbHandle, text);
    b.Call(249);
}

// Passes the message as ChartHostAlert does; the user's answer comes back in flag A.
bool ChartHostConfirm(const uint8_t* message)
{
    uint8_t text[256] = {};
    std::memcpy(text, message, size_t(message[0]) + 1);
    ChartParamBlock b;
    AddressArg address(b, kCbHandle, text);
    b.Call(250);
    return b.bytes[kCbFlagA] != 0;
}

// The error pointer may be null. The figure in slot 2 is returned even when the call reports an
// error, so a caller that cares asks for both.
int32_t ChartHostCheckStack(int32_t bytes, int16_t* error)
{
    ChartParamBlock b;
    b.Set32(kCbValue1, bytes);
    const int16_t e = b.Call(255);
    if (error != nullptr)
        *error = e;
    return b.Get32(kCbValue2);
}

void ChartHostShowTip(const uint8_t* text, int32_t value)
{
    ChartParamBlock b;
    // The text is cut to 80 characters here, well below the limit of other texts.
    b.SetPString(kCbName, text, 80);
    b.Set32(kCbValue1, value);
    b.Call(305);
}

// The host fills the caller's event record through its registered address. An event is reported
// when the call answers 0 and the low byte of slot 4 isn't 0, so a slot of 0x0100 counts as none.
// The error pointer may be null.
bool ChartHostNextEvent(int32_t mask, int32_t ticks, int32_t flag, void* eventRecord, int16_t* error)
{
    ChartParamBlock b;
    b.Set32(kCbValue1, mask);
    b.Set32(kCbValue2, ticks);
    b.Set32(kCbValue3, flag);
    AddressArg address(b, kCbHandle, eventRecord);
    const int16_t answer = b.Call(-361);
    if (error != nullptr)
        *error = answer;
    if (answer != 0)
        return false;
    return (b.Get32(kCbValue4) & 0xFF) != 0;
}

// --- Dialogs ---
int32_t ChartHostNewDialogContext()
{
    // The number that comes back ties the dialog's variables together: it goes to
    // ChartHostOpenDialog and to the calls that read or set a variable by name.
    ChartParamBlock b;
    b.Call(200);
    return b.Get32(kCbValue1);
}

// Answers the dialog number used for stepping and closing, or 0 when the dialog didn't open. The
// form's name goes zero-terminated into the text slot, while the title goes length-prefixed into
// the name slot.
int32_t ChartHostOpenDialog(const char* form, const uint8_t* title, const TbRect* rect, int16_t mode,
                            int32_t windowKind, bool flag, int32_t context)
{
    ChartParamBlock b;
    b.SetCName(kCbText, form, kChartShortTextLimit);
    b.SetPString(kCbName, title, kChartTextLimit);
    // The host is given the address of a copy, so the caller's rectangle can't change, and a
    // missing one is replaced by a default rectangle rather than a null address.
    TbRect r = rect != nullptr ? *rect : TbRect {};
    AddressArg address(b, kCbValue2, &r);
    b.Set16(kCbInteger, mode);
    b.Set32(kCbValue3, windowKind);
    b.bytes[kCbFlagA] = flag ? 1 : 0;
    b.Set32(kCbValue4, context);
    if (b.Call(201) != 0)
        return 0;
    return b.Get32(kCbValue1);
}

void ChartHostCloseDialog(int32_t dialog)
{
    ChartParamBlock b = DialogBlock(dialog, nullptr);
    b.Call(202);
}

// Runs one step of an open dialog. Flag B is the answer and flag A tells whether it was cancelled;
// both must be read after the call. The two outputs may be null.
bool ChartHostDialogStep(int32_t dialog, uint8_t* objectName, bool* cancelled)
{
    ChartParamBlock b = DialogBlock(dialog, nullptr);
    // 0 means that no filter routine goes along; ChartHostDialogStepFiltered puts its routine's id
    // into this slot.
    b.Set32(kCbValue2, 0);
    b.Call(203);
    if (objectName != nullptr)
        StepObjectName(b, objectName);
    if (cancelled != nullptr)
        *cancelled = b.bytes[kCbFlagA] != 0;
    return b.bytes[kCbFlagB] != 0;
}

// This is call 204, for the variable; ChartHostEnableDialogObject sends the same slots with call
// 251.
void ChartHostEnableDialogVariable(int32_t context, const char* name, bool on)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.bytes[kCbFlagA] = on ? 1 : 0;
    b.Call(204);
}

// No error is reported by the functions that get or set a dialog variable: the getter returns what
// the slot holds after the call, so a wrong name can't be told from a real value.
int32_t ChartHostGetDialogLong(int32_t context, const char* name)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Call(207);
    return b.Get32(kCbLong);
}

void ChartHostSetDialogLong(int32_t context, const char* name, int32_t value)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbLong, value);
    b.Call(208);
}

double ChartHostGetDialogReal(int32_t context, const char* name)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Call(209);
    return b.GetReal(kCbReal);
}

void ChartHostSetDialogReal(int32_t context, const char* name, double value)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.SetReal(kCbReal, value);
    b.Call(210);
}

// Reading and writing differ in form: the host returns the text with a length byte, but
// ChartHostSetDialogText has to send it zero-terminated. The buffer needs kChartTextLimit + 1
// bytes.
void ChartHostGetDialogText(int32_t context, const char* name, uint8_t* text)
{
    text[0] = 0;
    ChartParamBlock b = DialogBlock(context, name);
    b.Call(211);
    b.GetPString(kCbText, text, kChartTextLimit);
}

void ChartHostSetDialogText(int32_t context, const char* name, const uint8_t* text)
{
    ChartParamBlock b = DialogBlock(context, name);
    DialogText(b, text);
    b.Call(212);
}

// The object's name goes length-prefixed into the text slot and the pattern zero-terminated into
// the name slot, so the two can't simply be exchanged.
bool ChartHostMatchObjectName(const uint8_t* objectName, const char* pattern)
{
    ChartParamBlock b;
    b.SetPString(kCbText, objectName, kChartTextLimit);
    b.SetCName(kCbName, pattern);
    b.Call(214);
    return b.bytes[kCbFlagA] != 0;
}

void ChartHostEnableDialogObject(int32_t context, const char* name, bool on)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.bytes[kCbFlagA] = on ? 1 : 0;
    b.Call(251);
}

// The state goes into slot 2 here, not into flag A as it does when an object is enabled.
void ChartHostShowDialogObject(int32_t context, const char* name, bool shown)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbValue2, shown ? 1 : 0);
    b.Call(232);
}

int32_t ChartHostGetDialogPage(int32_t dialog)
{
    ChartParamBlock b = DialogBlock(dialog, nullptr);
    b.Call(234);
    return b.Get32(kCbValue2);
}

// --- Printing and files ---
int16_t ChartHostGetDefaultFolder(uint8_t* name, int16_t* volume)
{
    ChartParamBlock b;
    const int16_t error = b.Call(115);
    // Folder and volume are copied out whatever the call answered, so the error has to be checked
    // before they are used.
    b.GetPString(kCbText, name, kChartTextLimit);
    *volume = b.Get16(kCbValue1);
    return error;
}

// Hands the host a copy of the data in a handle that is released after the call, so the caller's
// buffer isn't touched. A length of 0 still passes an empty handle, and a negative one is refused
// with -50.
int16_t ChartHostDocumentSaved(const uint8_t* name, uint32_t creator, uint32_t fileType, const void* data,
                               int32_t length)
{
    if (length < 0)
        return -50;
    Handle bytes = ChartNewHandle(length);
    if (bytes == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108);
    if (length > 0)
        std::memcpy(*bytes, data, size_t(length));
    ChartParamBlock b;
    b.SetPString(kCbText, name, kChartShortTextLimit);
    b.Set32(kCbValue4, int32_t(creator));
    b.Set32(kCbValue3, int32_t(fileType));
    b.Set32(kCbHandle, ChartHandleValue(bytes));
    b.Set32(kCbValue2, length);
    const int16_t error = b.Call(101);
    ChartDisposeHandle(bytes);
    return error;
}

// The found name may be null; otherwise it is emptied first and filled when the document exists.
// An error always leaves the existence flag false.
int16_t ChartHostFileRequest(const uint8_t* name, uint32_t creator, uint32_t fileType, bool* exists, uint8_t* found)
{
    ChartParamBlock b;
    b.SetPString(kCbText, name, kChartShortTextLimit);
    b.Set32(kCbValue3, int32_t(creator));
    b.Set32(kCbValue4, int32_t(fileType));
    const int16_t error = b.Call(127);
    *exists = error == 0 && b.Get32(kCbValue1) != 0;
    if (found != nullptr) {
        found[0] = 0;
        if (*exists)
            b.GetPString(kCbText, found, kChartTextLimit);
    }
    return error;
}

// A name that holds a colon, slash or backslash is taken as a path. A bare name is placed in the
// folder the host gives by call 411. The spec is built from the full native path, and the path
// output may be null.
OSErr ChartMakeFileSpec(const uint8_t* name, TbFileSpec* spec, bool mustExist, uint8_t* path)
{
    const std::string given(reinterpret_cast<const char*>(name + 1), name[0]);
    std::string stored;
    if (given.find_first_of(":\\/") != std::string::npos) {
        stored = given;
    } else {
        ChartParamBlock b;
        const int16_t error = b.Call(411);
        if (error != 0)
            return error;
        uint8_t folder[256];
        b.GetPString(kCbText, folder, kChartTextLimit);
        stored.assign(reinterpret_cast<const char*>(folder + 1), folder[0]);
        // A separator is added when the folder has none at its end: folder Data and name a give
        // Data/a, while Disk: and a give Disk:a. An empty folder leaves the bare name.
        if (!stored.empty() && stored.back() != '/' && stored.back() != ':' && stored.back() != '\\')
            stored += '/';
        stored += given;
    }
    std::string native;
    // Names and the host's folder come in the Mac set; files are named in UTF-8.
    const int16_t converted = ToNativePath(TbMacRomanToUtf8(stored.data(), stored.size()), native);
    if (converted != 0)
        return converted;
    if (path != nullptr) {
        // A length byte can't tell more than 255, so this copy of the path is cut there; the spec
        // isn't affected.
        const size_t n = std::min<size_t>(native.size(), 255);
        path[0] = uint8_t(n);
        std::memcpy(path + 1, native.data(), n);
    }
    const OSErr error = TbFileSpecFromPath(native.c_str(), spec);
    // -43 means that the file isn't there, which is no failure for a caller about to create it.
    if (error == -43 && !mustExist)
        return 0;
    return error;
}

// --- Editions ---
int16_t ChartEditionCall1(void*) { return kChartEditionsUnavailable; }
// The edition calls ignore their argument and never reach the host: seven answer with the same
// fixed error and the last two with false.
int16_t ChartEditionCall2(void*) { return kChartEditionsUnavailable; }
int16_t ChartEditionCall3(void*) { return kChartEditionsUnavailable; }
int16_t ChartEditionCall4(void*) { return kChartEditionsUnavailable; }
int16_t ChartEditionCall5(void*) { return kChartEditionsUnavailable; }
int16_t ChartEditionCall6(void*) { return kChartEditionsUnavailable; }
int16_t ChartEditionCall7(void*) { return kChartEditionsUnavailable; }
bool ChartEditionCall8(void*) { return false; }
bool ChartEditionCall9(void*) { return false; }

// --- Printing ---
int16_t ChartOpenPrinting()
{
    ChartParamBlock b;
    // A refusal by the host, -1, stands when resetting a print record sets any of its bytes. If
    // the record stays all zero, or no probe could be allocated, printing is opened regardless.
    if (b.Call(104) == -1) {
        Handle probe = TbHandleNewZeroed(kPrintRecordSize);
        bool blank = true;
        if (probe != nullptr) {
            TbPrintRecordReset(probe);
            const auto* p = reinterpret_cast<const uint8_t*>(*probe);
            blank = std::all_of(p, p + kPrintRecordSize, [](uint8_t c) { return c == 0; });
            TbHandleDispose(probe);
        }
        if (!blank)
            return -1;
    }
    // The service opens after the host's call; ChartClosePrinting goes the other way round,
    // closing the service before it tells the host with call 105.
    TbPrintServiceOpen();
    return TbPrintErrorGet();
}

void ChartClosePrinting()
{
    TbPrintServiceClose();
    ChartParamBlock b;
    b.Call(105);
}

// Gives the caller a print record of its own: a duplicate of the host's when there is a valid one,
// else a fresh one with the print layer's settings. It is null when an error is returned.
int16_t ChartHostGetPrintRecord(Handle* record)
{
    *record = nullptr;
    ChartParamBlock take;
    take.Call(556);
    // Remembers whether call 556 took hold of anything, since call 557 is sent just in that case.
    const bool took = take.Get32(kCbValue2) != 0;
    ChartParamBlock ask;
    ask.Call(130);
    Handle host = ChartHandleOf(ask.Get32(kCbHandle));
    int16_t error = 0;
    if (host != nullptr && ChartIsValidHandle(host)) {
        // Duplicating replaces the variable with the new handle. A second variable is used so that
        // the host's own handle can still be named afterwards.
        Handle copy = host;
        error = TbHandleDuplicate(&copy);
        *record = error == 0 ? copy : nullptr;
        TbOrd5038(host);
    } else {
        Handle fresh = TbHandleNewZeroed(kPrintRecordSize);
        if (fresh == nullptr) {
            error = TbMemErrorGet();
        } else {
            // The option is read first and put back right after the reset, so its change to 0
            // doesn't affect other users of the print layer.
            const intptr_t before = TbLayerOption(kOptionPrintDefaults, false);
            TbLayerOption(kOptionPrintDefaults, true, 0);
            TbPrintRecordReset(fresh);
            TbLayerOption(kOptionPrintDefaults, true, before);
            *record = fresh;
        }
    }
    // No path above returns early, so this is reached after failures too and whatever was taken is
    // given back.
    if (took) {
        ChartParamBlock give;
        give.Call(557);
    }
    return error;
}

// --- More of the dialog family ---
bool ChartHostDialogStepFiltered(int32_t dialog, void* filter, uint8_t* objectName, bool* cancelled)
{
    ChartParamBlock b = DialogBlock(dialog, nullptr);
    // The routine is registered for this one step and retired afterwards, so every step registers
    // it anew. A null filter writes 0, as the plain step does.
    AddressArg routine(b, kCbValue2, filter, kSqAddressRoutine);
    // The same code goes along with the routine in ChartHostSetAreaProc.
    b.Set32(kCbValue3, int32_t(MakeOSType('M', 'A', 'C', 'H')));
    b.Call(203);
    if (objectName != nullptr)
        StepObjectName(b, objectName);
    if (cancelled != nullptr)
        *cancelled = b.bytes[kCbFlagA] != 0;
    return b.bytes[kCbFlagB] != 0;
}

// The record's address holds for this call alone, so a local record will do. The cast is there
// because registration takes a plain pointer.
void ChartHostSetDialogValue(int32_t context, const char* name, const void* valueRecord)
{
    ChartParamBlock b = DialogBlock(context, name);
    AddressArg record(b, kCbHandle, const_cast<void*>(valueRecord));
    b.Call(206);
}

// Reads the number at once, so later changes behind the pointer don't reach the dialog. The
// pointer must not be null.
void ChartHostSetDialogLongFrom(int32_t context, const char* name, const int32_t* value)
{
    ChartHostSetDialogLong(context, name, *value);
}

// A missing or unloaded picture resource leaves the dialog as it is, without an error.
void ChartHostSetDialogPicture(int32_t context, const char* name, int16_t pictureId)
{
    Handle picture = TbResourceGet(MakeOSType('P', 'I', 'C', 'T'), pictureId);
    if (picture == nullptr || *picture == nullptr)
        return;
    const int32_t size = TbHandleGetSize(picture);
    // The copy is six bytes longer than the picture and those stay zero: 100 bytes of picture give
    // a handle of 106. The host gets this copy, so releasing the resource below doesn't take the
    // data away from the dialog.
    Handle copy = TbHandleNewZeroed(size + 6);
    if (copy != nullptr) {
        std::memcpy(*copy, *picture, size_t(size));
        ChartParamBlock b = DialogBlock(context, name);
        b.Set32(kCbHandle, int32_t(TbHandleTo32(copy)));
        b.Call(213);
    }
    TbResourceRelease(picture);
}

// The number returned has to be kept and handed to ChartHostEndDialogVariables, which sends it
// back in the same slot.
int32_t ChartHostBeginDialogVariables(int32_t context)
{
    ChartParamBlock b = DialogBlock(context, nullptr);
    b.Set32(kCbValue2, 0);
    b.Call(215);
    return b.Get32(kCbValue2);
}

void ChartHostEndDialogVariables(int32_t context, int32_t saved)
{
    ChartParamBlock b = DialogBlock(context, nullptr);
    b.Set32(kCbValue2, saved);
    b.Call(216);
}

void ChartHostGetArrayItemText(int32_t context, const char* name, int32_t index, uint8_t* text)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbValue2, index);
    b.Call(218);
    b.GetPString(kCbText, text, kChartTextLimit);
}

// The index goes into slot 2 and the number comes back in slot 3, the slots
// ChartHostSetArrayItemNumber writes.
int32_t ChartHostGetArrayItemNumber(int32_t context, const char* name, int32_t index)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbValue2, index);
    b.Call(219);
    return b.Get32(kCbValue3);
}

// The id returned is what the caller later retires. AddressArg would retire it at the end of this
// function, while the host still means to call the routine. A null routine registers nothing and
// sends 0.
uint32_t ChartHostSetAreaProc(int32_t context, const char* name, void* routine)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbValue3, int32_t(MakeOSType('M', 'A', 'C', 'H')));
    // The host keeps the routine: its id stays registered until the caller retires it.
    const uint32_t id = routine == nullptr ? 0 : SevenQRegisterAddress(routine, kSqAddressRoutine);
    b.Set32(kCbLong, int32_t(id));
    b.Call(221);
    return id;
}

void ChartHostFillListFromResource(int32_t context, const char* name, ResType type, int16_t id)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbValue2, int32_t(type));
    // The resource id fills a 16-bit word of its slot, whereas the type beside it takes the full
    // 32 bits.
    b.Set16(kCbValue3, id);
    b.Call(223);
}

// The flag is the reverse of the one in ChartHostGetFieldInfo: true asks for structure names and
// sends 0.
void ChartHostFillListWithTables(int32_t context, const char* name, int32_t handle, bool structureNames)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbHandle, handle);
    b.Set32(kCbValue4, structureNames ? 0 : kChartUserNames);
    b.Call(224);
}

void ChartHostFillListWithFields(int32_t context, const char* name, int16_t table, const char* excludedTypes,
                                 bool structureNames)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set16(kCbTable, table);
    // The type list goes by address and is needed just during the call; with a null list the slot
    // holds 0.
    AddressArg excluded(b, kCbValue2, const_cast<char*>(excludedTypes));
    b.Set32(kCbValue4, structureNames ? 0 : kChartUserNames);
    b.Call(225);
}

void ChartHostBeginDialogUpdate(int32_t dialog)
{
    ChartParamBlock b = DialogBlock(dialog, nullptr);
    b.Call(226);
}

void ChartHostEndDialogUpdate(int32_t dialog)
{
    ChartParamBlock b = DialogBlock(dialog, nullptr);
    b.Call(227);
}

void ChartHostClearDialogArray(int32_t context, const char* name)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Call(228);
}

// The text is sent zero-terminated and cut to the short limit, as for a dialog variable, though
// ChartHostGetArrayItemText receives it with a length byte.
void ChartHostSetArrayItemText(int32_t context, const char* name, int32_t index, const uint8_t* text)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbValue2, index);
    DialogText(b, text);
    b.Call(229);
}

void ChartHostSetDialogDate(int32_t context, const char* name, const uint8_t* date)
{
    ChartParamBlock b = DialogBlock(context, name);
    // The six date bytes are copied as they are, in the form a date has in ChartTypedValue.
    std::memcpy(b.bytes + kCbDate, date, 6);
    b.Call(230);
}

void ChartHostGetDialogDate(int32_t context, const char* name, uint8_t* date)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Call(231);
    std::memcpy(date, b.bytes + kCbDate, 6);
}

// The name buffers need 32 bytes each, the length and up to 31 characters. The element pointer may
// be null, but the last output must be given. It is true when slots 1 and 4 hold the same number.
void ChartHostGetDragInfo(int32_t dialog, uint8_t* source, uint8_t* target, int32_t* sourceElement, bool* same)
{
    ChartParamBlock b = DialogBlock(dialog, nullptr);
    b.Call(237);
    // The host names the object dropped on in the name slot and the one dragged from
    // in the text slot, both zero-terminated.
    auto name = [&b](int32_t at, uint8_t* out) {
        uint8_t n = 0;
        while (n < 31 && b.bytes[at + n] != 0)
            ++n;
        out[0] = n;
        std::memcpy(out + 1, b.bytes + at, n);
    };
    name(kCbText, source);
    name(kCbName, target);
    if (sourceElement != nullptr)
        *sourceElement = b.Get32(kCbLong);
    *same = b.Get32(kCbValue1) == b.Get32(kCbValue4);
}

void ChartHostClearDialogNumbers(int32_t context, const char* name)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Call(239);
}

void ChartHostSetArrayItemNumber(int32_t context, const char* name, int32_t index, int32_t value)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbValue2, index);
    b.Set32(kCbValue3, value);
    b.Call(240);
}

void ChartHostFillListFromText(int32_t context, const char* name, int32_t textHandle, int32_t kind)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbHandle, textHandle);
    b.Set32(kCbValue2, kind);
    b.Call(241);
}

int32_t ChartHostGetArraySize(int32_t context, const char* name)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Call(242);
    return b.Get32(kCbValue2);
}

// First index and count are sent as 16-bit words, unlike the 32-bit index of the single-item
// calls.
void ChartHostDeleteArrayItems(int32_t context, const char* name, int16_t first, int16_t count)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set16(kCbValue2, first);
    b.Set16(kCbValue3, count);
    b.Call(243);
}

void ChartHostRedrawDialogObject(int32_t dialog, const char* name)
{
    ChartParamBlock b = DialogBlock(dialog, name);
    b.Call(244);
}

// The host writes straight into the caller's rectangle through its registered address. It is reset
// first, so a call that writes nothing leaves a default rectangle and not old coordinates.
void ChartHostGetDialogObjectRect(int32_t context, const char* name, TbRect* rect)
{
    *rect = TbRect {};
    ChartParamBlock b = DialogBlock(context, name);
    AddressArg out(b, kCbValue2, rect);
    b.Call(222);
}

// The host keeps an entry's lowest value in its first bound, which 253 sets (252 sets
// the highest).
void ChartHostSetEntryMinimum(int32_t context, const char* name)
{
    ChartParamBlock b = DialogBlock(context, name);
    // This form sends no number, just another code in slot 2; the overload below sends 1 there
    // together with the bound.
    b.Set32(kCbValue2, 5);
    b.Call(253);
}

void ChartHostSetEntryMinimum(int32_t context, const char* name, double low)
{
    ChartParamBlock b = DialogBlock(context, name);
    b.Set32(kCbValue2, 1);
    b.SetReal(kCbReal, low);
    b.Call(253);
}

// --- Composite routines ---
namespace {

// Callers pass the lookup that fills the name as the last argument. That works because the name is
// passed as a pointer and arguments are evaluated before this body reads it. A failed lookup or an
// empty name appends two question marks.
void AppendName(uint8_t* text, const uint8_t* name, int16_t error)
{
    if (error != 0 || name[0] == 0)
        ChartAppendPString("??", 2, text);
    else
        ChartAppendPString(name + 1, name[0], text);
}

} // namespace

void ChartFieldReference(int16_t table, int16_t field, uint8_t* text)
{
    const ChartGlobals* g = TheChartGlobals();
    // Each mark falls back to its square bracket on its own, when there are no globals or its
    // character is 0.
    const uint8_t open = g != nullptr && g->formatChars[0] != 0 ? uint8_t(g->formatChars[0]) : uint8_t('[');
    const uint8_t close = g != nullptr && g->formatChars[1] != 0 ? uint8_t(g->formatChars[1]) : uint8_t(']');
    text[0] = 0;
    uint8_t name[256] = {};
    ChartAppendPString(&open, 1, text);
    bool shown = true;
    AppendName(text, name, ChartHostGetTableName(table, &shown, name));
    ChartAppendPString(&close, 1, text);
    int16_t type = 0, attributes = 0;
    name[0] = 0;
    AppendName(text, name, ChartHostGetFieldInfo(table, field, &type, &attributes, name, true));
}

void ChartFieldReferenceBracketed(int16_t table, int16_t field, uint8_t* text)
{
    text[0] = 0;
    uint8_t fieldName[256] = {};
    int16_t type = 0, attributes = 0;
    // The field is looked up before anything is appended, so that giving up here leaves the text
    // empty and not half built.
    if (ChartHostGetFieldInfo(table, field, &type, &attributes, fieldName, true) != 0 || fieldName[0] == 0)
        return;
    uint8_t tableName[256] = {};
    bool shown = true;
    ChartAppendPString("[", 1, text);
    AppendName(text, tableName, ChartHostGetTableName(table, &shown, tableName));
    ChartAppendPString("]", 1, text);
    ChartAppendPString(fieldName + 1, fieldName[0], text);
}

// Turns a position among the shown tables into a table number. With table 2 of 4 hidden, position
// 2 starts as 2, table 2 raises it to 3, table 3 is shown and the answer is 3. A position past the
// last shown table gives a number above the table count, which the caller has to catch.
int16_t ChartTableAtShownPosition(int16_t position)
{
    int16_t count = 0;
    ChartHostCountTables(&count);
    int16_t answer = position;
    // The bound grows with each hidden table, so the tables it newly takes in are checked as well.
    for (int16_t t = 1; t <= count && t <= answer; ++t) {
        bool shown = true;
        ChartHostGetTableName(t, &shown, nullptr);
        if (!shown)
            ++answer;
    }
    return answer;
}

// Works like ChartTableAtShownPosition, but passes over invisible fields and those of an excluded
// type. With fields 1 and 2 excluded, position 1 rises to 2, then to 3, and 3 is the answer. It
// gives -1 when the fields can't be counted; a position past the end gives a number above the
// count.
int16_t ChartFieldAtShownPosition(int16_t table, int16_t position, const char* excludedTypes)
{
    int16_t count = 0;
    if (ChartHostCountFields(table, &count) != 0)
        return -1;
    const bool listsInvisible = ChartHostListsInvisible();
    int16_t answer = position;
    for (int16_t f = 1; f <= count && f <= answer; ++f) {
        int16_t type = 0, attributes = 0;
        ChartHostGetFieldInfo(table, f, &type, &attributes, nullptr, true);
        // Attribute bit 0x0100 marks an invisible field, which takes up no position unless the
        // host lists such fields.
        bool skip = !listsInvisible && (attributes & 0x0100) != 0;
        if (!skip && excludedTypes != nullptr)
            skip = std::strchr(excludedTypes, type) != nullptr && type != 0;
        if (skip)
            ++answer;
    }
    return answer;
}
