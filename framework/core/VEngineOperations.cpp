// The gateway's operations: each one block, one selector (two for a few), the answer
// read from the same block.
#include "framework/core/VEngine.h"
#include "framework/core/VIntlMgr.h"

#include "framework/core/VBlob.h"
#include "framework/core/VPictureValue.h"
#include "framework/files/VFile.h"
#include "framework/files/VFolder.h"
#include "framework/files/VDesignResFile.h"
#include "framework/files/VMacResFile.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VMenu.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/services/GatewayAddressServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Selectors are kept here as positive numbers. The sign the engine wants is added by CallSelector,
// so a negative value here would be sent with the wrong sign. The order of the entries has no
// meaning.
enum : int16_t {
    kSelCreateRecord = 1,
    kSelSaveRecord = 2,
    kSelNextRecord = 3,
    kSelPreviousRecord = 4,
    kSelGotoSelected = 5,
    kSelRecordsInSelection = 6,
    kSelCountTables = 9,
    kSelCountFields = 10,
    kSelTableProperties = 11,
    kSelFieldProperties = 12,
    kSelOrderBy = 13,
    kSelQuery = 14,
    kSelGetFieldValue = 17,
    kSelSetFieldValue = 18,
    kSelEvaluateTokens = 31,
    kSelCountSubrecords = 36,
    kSelRecordLocked = 40,
    kSelFollowOne = 43,
    kSelFollowMany = 44,
    kSelParseFieldReference = 50,
    kSelSelectedPosition = 51,
    kSelCompareTexts = 60,
    kSelCurrentRecordNumber = 73,
    kSelCurrentPage = 80,
    kSelTokenizeFormula = 82,
    kSelEndProcess = 86,
    kSelPauseProcess = 87,
    kSelResumeProcess = 88,
    kSelDelayProcess = 89,
    kSelCurrentProcess = 91,
    kSelYieldSliceOver = 93,
    kSelBringToFront = 97,
    kSelFindMethod = 117,
    kSelYieldNow = 122,
    kSelFieldRelation = 131,
    kSelFrozen = 149,
    kSelStackSpace = 255,
    kSelHasCustomTitles = 301,
    kSelCustomToRealTable = 302,
    kSelCustomToRealField = 303,
    kSelVariableExists = 306,
    kSelUseNamedSelection = 355,
    kSelClearNamedSelection = 356,
    kSelRealToCustomTable = 382,
    kSelRealToCustomField = 383,
    kSelCurrentUser = 400,
    kSelClearValueRecord = 410,
    kSelRelateSelection = 412,
    kSelRelateField = 413,
    kSelCommandNumber = 506,
    kSelMethodNumber = 508,
    kSelFieldAggregate = 510,
    kSelClearVariable = 511,
    kSelRedrawField = 512,
    kSelDefaultTable = 523,
    kSelTableAccess = 533,
    kSelDesignProcess = 535,
    kSelSetHostOption = 107,
    kSelClearHostOption = 108,
    kSelNotifyArea = 65,
    kSelFrontWindowProcess = 90,
    kSelSetLogFile = 142,
    kSelInstallTrapHooks = 143,
    kSelRemoveTrapHooks = 144,
    kSelRemoveHostPatches = 147,
    kSelInstallHostPatches = 148,
    kSelChangeLogFile = 152,
    kSelHostByte = 164,
    kSelToolbarState = 178,
    kSelToolbar = 179,
    kSelGetSharedPointer = 184,
    kSelAlert = 249,
    kSelConfirm = 250,
    kSelProgramPath = 335,
    kSelStoreNamedSelection = 354,
    kSelNextWindowKind = 357,
    kSelEditPicture = 402,
    kSelUserName = 403,
    kSelStructureFolder = 411,
    kSelSendNamedValue = 415,
    kSelPrintResourceFile = 426,
    kSelSpecialFolder = 427,
    kSelSymbolText = 505,
    kSelCommandName = 507,
    kSelMethodName = 509,
    kSelDefaultCentury = 531,
    kSelLookupCompiledName = 532,
    kSelPluginEnabled = 537,
    kSelProcessEventQueue = 561,
    kSelPrinterOption = 563,
    kSelSetPrinterOption = 564,
    kSelKeyInterrupt = 567,
};

// Language types of the field values the block carries.
enum : int16_t {
    // These numbers come back at kPbArg1 when a field is read and from GetFieldType, and the same
    // numbers go out in SetFieldValue. Text, old pictures and blobs travel as handles at
    // kPbValueHandle; the other types sit in the block itself.
    kTypeAlpha = 0,
    kTypeReal = 1,
    kTypeText = 2,
    kTypePictureOld = 3,
    kTypeDate = 4,
    kTypeBoolean = 6,
    kTypeInteger = 8,
    kTypeLong = 9,
    kTypeTime = 11,
    kTypeFixedString = 24,
    kTypeLong8 = 25,
    kTypeBlob = 30,
};

// Sent at kPbArg4 to have table and field numbers taken in the custom numbering; 0 there means the
// real one.
constexpr int32_t kCustomNumbering = 911;

// The marker shares kPbArg4 with some answers: selector 12 returns the field's attribute word
// there. Set it again before a block is reused, and don't combine it with a call that passes its
// own kPbArg4.
void SetCustom(PluginParamBlock& block, bool custom) { block.SetInt32(kPbArg4, custom ? kCustomNumbering : 0); }

// A string into the block as a Pascal string of at most `capacity` characters.
void PutText(PluginParamBlock& block, int32_t offset, const VString& text, int32_t capacity)
{
    // The text is cut twice to the same bound: ToPString keeps it inside the 256-byte buffer (a
    // length byte and 255 characters), SetPString inside the block's field. A longer text is
    // shortened without an error.
    uint8_t p[256];
    text.ToPString(p, std::min<int32_t>(capacity, 255), kCharSetMac);
    block.SetPString(offset, p, capacity);
}

// Reads a Pascal string out of the block. The length byte comes from the engine, so it is held to
// the field's capacity: a byte of 200 in an 80-character field yields 80 characters and doesn't
// run into the fields behind it.
void GetText(const PluginParamBlock& block, int32_t offset, int32_t capacity, VString& out)
{
    const int32_t length = std::min<int32_t>(block.bytes[offset], capacity);
    out.FromBytes(block.bytes + offset + 1, 0, length, kCharSetMac);
}

// A host block holding `bytes` and its id for a 32-bit field; both null when the
// gateway takes no addresses.
struct Lent {
    // The memory lives as long as the Lent object, so the object must stay in scope until the call
    // has returned and the answer has been copied out. Test Ok() before touching the block.
    Ptr block = nullptr;
    uint32_t id = 0;
    explicit Lent(int32_t size)
    {
        if (!gGatewayAddressServices.Installed())
            return;
        // At least one byte is taken, so that an empty text still has an address to register.
        block = TbPtrNewZeroed(std::max(size, int32_t(1)));
        if (block != nullptr)
            id = gGatewayAddressServices.Register(block);
    }
    ~Lent()
    {
        // The id goes before the memory does, so that it never names a freed block. A block whose
        // registration gave 0 is still freed below.
        if (id != 0)
            gGatewayAddressServices.Retire(id);
        if (block != nullptr)
            TbPtrDispose(block);
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    bool Ok() const { return id != 0; }
};

}  // namespace

// Tells whether the selector is sent as it stands. The lists are the exceptions; the others go out
// negated. A new selector that must go positive has to be entered here, or CallSelector flips its
// sign.
bool EngineSelectorGoesPositive(int16_t selector)
{
    // The numbers next to a range are not covered by it: 531 falls in 530 to 532 and goes
    // positive, while 533 lies between two ranges and is sent as -533.
    static const int16_t kSingles[] = { 13, 47, 48, 49, 61, 165, 180, 184, 254, 361, 362, 410, 441, 553, 554, 563, 564 };
    static const int16_t kRanges[][2] = { { 500, 504 }, { 518, 522 }, { 524, 527 }, { 530, 532 }, { 534, 536 },
                                          { 538, 538 } };
    for (int16_t s : kSingles)
        if (s == selector)
            return true;
    for (const auto& r : kRanges)
        if (selector >= r[0] && selector <= r[1])
            return true;
    return false;
}

// The shared way out for the operations below. For example 14 is sent as -14 and 13 as 13. The
// result is whatever Call answers; the operations that return data read the block's error field
// instead.
int32_t VEngine::CallSelector(int16_t selector, PluginParamBlock& block)
{
    return Call(EngineSelectorGoesPositive(selector) ? selector : int16_t(-selector), block);
}

// --- Structure ----------------------------------------------------------------------------

int16_t VEngine::CountTables(bool custom)
{
    // Each operation starts with a new block, so nothing of an earlier call is carried over. A
    // failed call counts as 0 tables, which makes loops from 1 to the count do nothing.
    PluginParamBlock block;
    SetCustom(block, custom);
    block.SetInt32(kPbArg1, 0);
    CallSelector(kSelCountTables, block);
    return block.GetError() == 0 ? block.GetInt16(kPbArg1) : int16_t(0);
}

int16_t VEngine::CountFields(int16_t table, bool custom)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    SetCustom(block, custom);
    CallSelector(kSelCountFields, block);
    return block.GetError() == 0 ? block.GetInt16(kPbArg1) : int16_t(0);
}

// Selector 11 answers the name as a Pascal string at kPbText. An error empties `out`, so that a
// caller doesn't go on with the text it held before.
void VEngine::GetTableName(VString& out, int16_t table, bool custom)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt32(kPbHandle, 0);
    SetCustom(block, custom);
    CallSelector(kSelTableProperties, block);
    if (block.GetError() != 0) {
        out.Clear();
        return;
    }
    GetText(block, kPbText, 247, out);
}

// The same selector as GetTableName, read at another place: a non-zero kPbArg3 means visible. A
// table the engine refuses counts as hidden.
bool VEngine::IsTableVisible(int16_t table, bool custom)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    SetCustom(block, custom);
    CallSelector(kSelTableProperties, block);
    return block.GetError() == 0 && block.GetInt32(kPbArg3) != 0;
}

namespace {

// Selector 12 for a field; the block answered.
PluginParamBlock FieldProperties(VEngine& engine, int16_t table, int16_t field, bool custom)
{
    // One answer serves several questions: the name at kPbText, the type at kPbArg1, the indexed
    // flag at kPbArg3 and the attribute bits at kPbArg4. The callers must look at the error first,
    // since after a failure kPbArg4 can still hold the numbering marker.
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbArg1, 0);
    SetCustom(block, custom);
    engine.CallSelector(kSelFieldProperties, block);
    return block;
}

// `bit` counts from 0 at the low end, so 10 tests the mask 1024. An error reads as a clear bit.
bool FieldAttributeBit(VEngine& engine, int16_t table, int16_t field, bool custom, int bit)
{
    PluginParamBlock block = FieldProperties(engine, table, field, custom);
    return block.GetError() == 0 && (block.GetInt32(kPbArg4) & (1 << bit)) != 0;
}

}  // namespace

void VEngine::GetFieldName(VString& out, int16_t table, int16_t field, bool custom)
{
    PluginParamBlock block = FieldProperties(*this, table, field, custom);
    if (block.GetError() != 0) {
        out.Clear();
        return;
    }
    GetText(block, kPbText, 247, out);
}

// Failure is -1 and not 0, because 0 is a real type (kTypeAlpha). Callers test for a negative
// number.
int16_t VEngine::GetFieldType(int16_t table, int16_t field, bool custom)
{
    PluginParamBlock block = FieldProperties(*this, table, field, custom);
    return block.GetError() == 0 ? block.GetInt16(kPbArg1) : int16_t(-1);
}

bool VEngine::IsFieldIndexed(int16_t table, int16_t field, bool custom)
{
    PluginParamBlock block = FieldProperties(*this, table, field, custom);
    return block.GetError() == 0 && block.GetInt32(kPbArg3) != 0;
}

// True when bit 8 is clear, the opposite sense of the two methods below. It has its own error test
// for that reason: negating FieldAttributeBit would turn a failed call into true.
bool VEngine::FieldAttributeClear8(int16_t table, int16_t field, bool custom)
{
    PluginParamBlock block = FieldProperties(*this, table, field, custom);
    return block.GetError() == 0 && (block.GetInt32(kPbArg4) & (1 << 8)) == 0;
}

bool VEngine::FieldAttribute10(int16_t table, int16_t field, bool custom)
{
    return FieldAttributeBit(*this, table, field, custom, 10);
}

bool VEngine::FieldAttribute11(int16_t table, int16_t field, bool custom)
{
    return FieldAttributeBit(*this, table, field, custom, 11);
}

void VEngine::GetFieldRelation(int16_t table, int16_t field, bool custom, int16_t* relatedTable,
                               int16_t* relatedField, int32_t* attributes)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbHandle, 0);
    SetCustom(block, custom);
    CallSelector(kSelFieldRelation, block);
    // All three outputs are written on both paths, so a caller may pass uninitialised variables. A
    // related table of 0 stands for no relation or a failed call.
    const bool ok = block.GetError() == 0;
    *relatedTable = ok ? block.GetInt16(kPbArg1) : int16_t(0);
    *relatedField = ok ? block.GetInt16(kPbArg2) : int16_t(0);
    // The service answers the field's attribute word where selector 12 does, at 284.
    *attributes = ok ? block.GetInt32(kPbArg4) : 0;
}

// Builds "[table]field" from the two names, for instance "[Invoices]Total". The result is empty if
// either name is missing, so a half reference such as "[Invoices]" isn't returned. The answer is
// the caller's own string, so calls can be chained.
VString& VEngine::GetFieldReferenceText(VString& inOut, int16_t table, int16_t field, bool custom)
{
    VText tableName, fieldName;
    GetTableName(tableName, table, custom);
    GetFieldName(fieldName, table, field, custom);
    inOut.Clear();
    if (tableName.GetLength() == 0 || fieldName.GetLength() == 0)
        return inOut;
    uint8_t a[256], b[256];
    tableName.ToPString(a, 255, kCharSetMac);
    fieldName.ToPString(b, 255, kCharSetMac);
    // The brackets are added to the Mac-encoded bytes and the whole is converted back once. Both
    // names are converted with the same character set, so the joined bytes can be read as one
    // text.
    std::string text = "[" + std::string(reinterpret_cast<char*>(a + 1), a[0]) + "]" +
                       std::string(reinterpret_cast<char*>(b + 1), b[0]);
    inOut.FromBytes(text.data(), 0, int32_t(text.size()), kCharSetMac);
    return inOut;
}

// The reverse of GetFieldReferenceText: the engine parses the text and answers both numbers. The
// table number is returned as well as stored, and 0 means not found or failed.
int16_t VEngine::FindField(const VString& reference, int16_t* table, int16_t* field, bool custom)
{
    PluginParamBlock block;
    // At most 80 characters of the reference reach the engine.
    PutText(block, kPbText, reference, 80);
    SetCustom(block, custom);
    CallSelector(kSelParseFieldReference, block);
    const bool ok = block.GetError() == 0;
    *table = ok ? block.GetInt16(kPbTable) : int16_t(0);
    *field = ok ? block.GetInt16(kPbField) : int16_t(0);
    return *table;
}

int16_t VEngine::FindFieldInBrackets(const VString& text, bool custom)
{
    uint8_t p[256];
    // 253 characters and the two brackets make 255, the most a Pascal string can hold.
    text.ToPString(p, 253, kCharSetMac);
    std::string whole = "[" + std::string(reinterpret_cast<char*>(p + 1), p[0]) + "]";
    VText reference;
    reference.FromBytes(whole.data(), 0, int32_t(whole.size()), kCharSetMac);
    int16_t table = 0, field = 0;
    return FindField(reference, &table, &field, custom);
}

namespace {

// Translates the numbers in place, between the real and the custom numbering. `field` may be null
// for the calls that deal with a table alone. On false, both numbers are as the caller gave them,
// because they are written only after the second call has succeeded.
bool MapTable(VEngine& engine, int16_t selector, int16_t* table, int16_t* field)
{
    PluginParamBlock block;
    // The first call asks whether the database has custom titles. Without them there is nothing to
    // translate, and the answer is false.
    engine.CallSelector(kSelHasCustomTitles, block);
    if (block.GetError() != 0 || block.GetInt32(kPbArg1) == 0)
        return false;
    // The block is used a second time, so its error field is reset before the next call.
    block.SetInt16(kPbError, 0);
    block.SetInt16(kPbTable, *table);
    if (field != nullptr)
        block.SetInt16(kPbField, *field);
    engine.CallSelector(selector, block);
    if (block.GetError() != 0)
        return false;
    *table = block.GetInt16(kPbTable);
    if (field != nullptr)
        *field = block.GetInt16(kPbField);
    return true;
}

}  // namespace

bool VEngine::CustomToRealTable(int16_t* table) { return MapTable(*this, kSelCustomToRealTable, table, nullptr); }
bool VEngine::CustomToRealTableField(int16_t* table, int16_t* field)
{
    return MapTable(*this, kSelCustomToRealField, table, field);
}
bool VEngine::RealToCustomTable(int16_t* table) { return MapTable(*this, kSelRealToCustomTable, table, nullptr); }
bool VEngine::RealToCustomTableField(int16_t* table, int16_t* field)
{
    return MapTable(*this, kSelRealToCustomField, table, field);
}

// --- Records and selections -----------------------------------------------------------------

namespace {

// For operations that need nothing but a table number; the caller gets the result of the call
// itself.
int32_t TableCall(VEngine& engine, int16_t selector, int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    return engine.CallSelector(selector, block);
}

// The two flags go into separate bytes of the block. CreateRecord and SaveRecord use the same path
// with both flags off.
int32_t MoveCall(VEngine& engine, int16_t selector, int16_t table, bool one, bool many)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetByte(kPbFlag1, one ? 1 : 0);
    block.SetByte(kPbFlag2, many ? 1 : 0);
    return engine.CallSelector(selector, block);
}

}  // namespace

int32_t VEngine::CreateRecord(int16_t table) { return MoveCall(*this, kSelCreateRecord, table, false, false); }
int32_t VEngine::SaveRecord(int16_t table) { return MoveCall(*this, kSelSaveRecord, table, false, false); }
int32_t VEngine::NextRecord(int16_t table, bool one, bool many)
{
    return MoveCall(*this, kSelNextRecord, table, one, many);
}
int32_t VEngine::PreviousRecord(int16_t table, bool one, bool many)
{
    return MoveCall(*this, kSelPreviousRecord, table, one, many);
}

int16_t VEngine::GotoSelectedRecord(int16_t table, int32_t position, bool one, bool many)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    // Positions count from 1 for our callers and from 0 in the engine: position 1 is sent as 0.
    // SelectedRecordPosition makes the opposite step.
    block.SetInt32(kPbRecord, position - 1);
    block.SetByte(kPbFlag1, one ? 1 : 0);
    block.SetByte(kPbFlag2, many ? 1 : 0);
    CallSelector(kSelGotoSelected, block);
    return block.GetError();
}

int32_t VEngine::RecordsInSelection(int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    CallSelector(kSelRecordsInSelection, block);
    // A failed call can't be told from an empty selection here: both give 0.
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

// Goes out with a criteria count of 0, so the block names no sort fields. QueryTable does the same
// for a search.
int32_t VEngine::OrderBy(int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbCriteriaCount, 0);
    return CallSelector(kSelOrderBy, block);
}

int32_t VEngine::QueryTable(int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbCriteriaCount, 0);
    return CallSelector(kSelQuery, block);
}

int32_t VEngine::FollowRelationsOne(int16_t table) { return TableCall(*this, kSelFollowOne, table); }
int32_t VEngine::FollowRelationsMany(int16_t table) { return TableCall(*this, kSelFollowMany, table); }

int32_t VEngine::SelectedRecordPosition(int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    CallSelector(kSelSelectedPosition, block);
    // The engine's zero-based position plus one, so the answer can be passed to GotoSelectedRecord
    // as it is. 0 is left free to mean failure.
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) + 1 : 0;
}

int32_t VEngine::CurrentRecordNumber(int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    CallSelector(kSelCurrentRecordNumber, block);
    // The record number comes from kPbRecord, not kPbArg1. Since 0 can be a number the engine
    // answers, failure is -1.
    return block.GetError() == 0 ? block.GetInt32(kPbRecord) : -1;
}

int32_t VEngine::CountSubrecords(int16_t table, int16_t field)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbArg1, 0);
    CallSelector(kSelCountSubrecords, block);
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

// Both numbers are tables, although the second travels in the field slot. Two things must hold for
// true: the call succeeded and the engine set the flag byte.
bool VEngine::RelateSelection(int16_t source, int16_t destination)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, source);
    block.SetInt16(kPbField, destination);
    CallSelector(kSelRelateSelection, block);
    return block.GetError() == 0 && block.GetByte(kPbFlag1) != 0;
}

int32_t VEngine::RelateField(int16_t table, int16_t other)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, other);
    return CallSelector(kSelRelateField, block);
}

namespace {

// `kind` picks the calculation: 1 for the sum, 3 for the maximum, 4 for the minimum. The real is
// set to 0 before the call, and an error also answers 0, so a caller can't tell a failure from a
// true zero.
double Aggregate(VEngine& engine, int16_t table, int16_t field, int32_t kind)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbArg1, kind);
    block.SetReal(kPbReal, 0);
    engine.CallSelector(kSelFieldAggregate, block);
    return block.GetError() == 0 ? block.GetReal(kPbReal) : 0;
}

}  // namespace

double VEngine::FieldSum(int16_t table, int16_t field) { return Aggregate(*this, table, field, 1); }
double VEngine::FieldMaximum(int16_t table, int16_t field) { return Aggregate(*this, table, field, 3); }
double VEngine::FieldMinimum(int16_t table, int16_t field) { return Aggregate(*this, table, field, 4); }

bool VEngine::IsRecordLocked(int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    CallSelector(kSelRecordLocked, block);
    // Only the value 1 counts as locked; another non-zero answer does not.
    return block.GetError() == 0 && block.GetInt32(kPbArg1) == 1;
}

// kPbArg1 carries the kind of access in and the verdict out. An error denies access.
bool VEngine::UserCanAccessTable(int16_t table, int32_t accessKind)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt32(kPbArg1, accessKind);
    CallSelector(kSelTableAccess, block);
    return block.GetError() == 0 && block.GetInt32(kPbArg1) != 0;
}

int32_t VEngine::RedrawFieldObjects(int16_t table, int16_t field)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    return CallSelector(kSelRedrawField, block);
}

namespace {

// Declared ahead because the two readers below use it; the body follows in a later block of the
// same unnamed namespace.
VValue* FieldValueAnswer(const PluginParamBlock& block, int32_t valueKind);

}  // namespace

// Answers a new value that the caller must delete, or null on an error. With a `valueKind` other
// than kValueEmpty the value is converted to that kind where one can be made.
VValue* VEngine::GetFieldValue(int16_t table, int16_t field, bool custom, int32_t valueKind)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    SetCustom(block, custom);
    CallSelector(kSelGetFieldValue, block);
    return FieldValueAnswer(block, valueKind);
}

// Like GetFieldValue, but it refills the value already in the slot when the kinds agree, which
// saves an allocation for each record in a loop over many records. Pointers taken from the slot
// stay good only in that case; otherwise the old value is destroyed.
void VEngine::LoadFieldValue(int16_t table, int16_t field, std::unique_ptr<VValue>& slot)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    SetCustom(block, false);
    CallSelector(kSelGetFieldValue, block);
    if (block.GetError() != 0) {
        slot.reset();
        return;
    }
    VValue* held = slot.get();
    // A value marked null counts as empty, so it matches no case below and is replaced by a new
    // one.
    const int32_t kind = held != nullptr && !held->IsNull() ? held->GetKind() : kValueEmpty;
    // The refill covers four types, none of which travels as a handle. That matters because the
    // early returns skip FieldValueAnswer, which frees the handles of the other types.
    switch (block.GetInt32(kPbArg1)) {
    case kTypeReal:
        if (kind == kValueReal)
            return held->FromReal(block.GetReal(kPbReal));
        break;
    case kTypeLong:
        if (kind == kValueLong)
            return held->FromLong(block.GetInt32(kPbLong));
        break;
    case kTypeInteger:
        if (kind == kValueWord)
            return held->FromWord(block.GetInt16(kPbWord));
        break;
    case kTypeTime:
        if (kind == kValueHour)
            return held->FromHour(block.GetInt32(kPbLong));
        break;
    default: break;
    }
    // Reached when the slot was empty, the kinds differ, or the type isn't one of the four above.
    // The slot takes the new value over and deletes the one it held.
    slot.reset(FieldValueAnswer(block, kValueEmpty));
}

// The two extra numbers go out at kPbArg1 and kPbArg2. kPbArg1 is afterwards read as the type of
// the answer, as for a plain field read, so the same helper can finish the job.
VValue* VEngine::GetFieldValueAt(int16_t table, int16_t field, int16_t first, int16_t second, bool custom,
                                 int32_t valueKind)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbArg1, first);
    block.SetInt32(kPbArg2, second);
    SetCustom(block, custom);
    CallSelector(559, block);
    return FieldValueAnswer(block, valueKind);
}

namespace {

// The value a field read answers, the block's handles freed (the value holds a copy).
VValue* FieldValueAnswer(const PluginParamBlock& block, int32_t valueKind)
{
    if (block.GetError() != 0)
        return nullptr;
    // The conversion has to come before the handles are freed below, because the value is built
    // from their contents.
    VValue* value = VEngine::BlockToValue(block);
    // The handles the block answers are the caller's: the value holds its own copy.
    const int32_t type = block.GetInt32(kPbArg1);
    if (type == kTypeText || type == kTypePictureOld || type == kTypeBlob) {
        Handle h = block.GetHandle(kPbValueHandle);
        // The validity test keeps a handle number the engine left in the block from being disposed
        // when it names nothing.
        if (h != nullptr && TbHandleIsValid(h))
            TbHandleDispose(h);
    }
    // If no value of the wanted kind can be made, the original comes back unconverted. A caller
    // that casts the result should therefore check GetKind first.
    if (value != nullptr && valueKind != kValueEmpty && value->GetKind() != valueKind) {
        if (VValue* wanted = NewValueOfKind(valueKind)) {
            value->ConvertInto(*wanted);
            delete value;
            value = wanted;
        }
    }
    return value;
}

}  // namespace

// The field's own type decides how the value is sent, not the value's kind: a number written to an
// alpha field goes as text. False means nothing was stored: the type is unknown or unsupported,
// the value doesn't fit, a handle couldn't be made, or the engine refused.
bool VEngine::SetFieldValue(const VValue& value, int16_t table, int16_t field, bool custom)
{
    const int16_t type = GetFieldType(table, field, custom);
    if (type < 0)
        return false;
    const int32_t kind = value.GetKind();
    // A value that isn't single can't be turned into one number or text, so it is turned away
    // before anything is allocated. Picture and blob fields pass here and are judged in the
    // switch.
    if (!value.IsSingle() && type != kTypePictureOld && type != kTypeBlob)
        return false;
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbArg1, type);
    Handle h = nullptr;
    switch (type) {
    case kTypeAlpha:
    case kTypeFixedString: {
        VText text;
        value.ConvertInto(text);
        // Alpha fields take at most 80 characters; the rest of a longer text is dropped.
        PutText(block, kPbText2, text, 80);
        break;
    }
    case kTypeReal: block.SetReal(kPbReal, value.GetReal()); break;
    // Dates are copied as a whole DateRecord, not as a number.
    case kTypeDate: {
        DateRecord d;
        value.GetDate(d);
        block.Set<DateRecord>(kPbDate, d);
        break;
    }
    // Booleans and integers share the 16-bit slot, longs and times the 32-bit one. The type sent
    // at kPbArg1 tells the engine which reading applies.
    case kTypeBoolean: block.SetInt16(kPbWord, value.GetBoolean() ? 1 : 0); break;
    case kTypeInteger: block.SetInt16(kPbWord, value.GetWord()); break;
    case kTypeLong: block.SetInt32(kPbLong, value.GetLong()); break;
    case kTypeTime: block.SetInt32(kPbLong, value.GetHour()); break;
    case kTypeLong8: block.Set<int64_t>(kPbLong8, value.GetLong8()); break;
    case kTypeText: {
        VText text;
        value.ConvertInto(text);
        h = text.NewHandleOf(kCharSetMac, false);
        if (h == nullptr)
            return false;
        block.SetHandle(kPbValueHandle, h);
        // The length field has 16 bits, so it stops at 32767. The handle keeps the full size:
        // 40,000 bytes of text are sent with a length of 32767.
        block.SetInt16(kPbValueLength, int16_t(std::min<int32_t>(TbHandleGetSize(h), 32767)));
        break;
    }
    case kTypeBlob: {
        // There is no conversion into a blob; a value of another kind is refused.
        if (kind != kValueBlob)
            return false;
        VBlob& blob = const_cast<VBlob&>(static_cast<const VBlob&>(value));
        const int32_t size = blob.GetSize();
        h = TbHandleNew(size);
        if (h == nullptr)
            return false;
        if (size > 0) {
            std::memcpy(*h, blob.LockData(), size_t(size));
            blob.UnlockData();
        }
        block.SetHandle(kPbValueHandle, h);
        // A blob marks the large case differently from a text: from 32,768 bytes on the length is
        // -1, and the handle's size has to be used. For 32,767 bytes it is still the plain number.
        block.SetInt16(kPbValueLength, size < 32768 ? int16_t(size) : int16_t(-1));
        break;
    }
    default:
        // Pictures travel only as their own data; no other kind is stored in them.
        return false;
    }
    SetCustom(block, custom);
    CallSelector(kSelSetFieldValue, block);
    // The handle was made here and is freed here, whether the call succeeded or not. The value
    // passed in keeps its own data.
    if (h != nullptr)
        TbHandleDispose(h);
    return block.GetError() == 0;
}

namespace {

bool IsHandleFieldType(int16_t type) { return type == kTypeText || type == kTypePictureOld || type == kTypeBlob; }

}  // namespace

// Reads a field as raw bytes, without building a value. After true the handle in `stream` belongs
// to the caller, who can change its bytes and write it back with StoreFieldHandle. It may be null
// with a length of 0.
bool VEngine::OpenFieldHandle(FieldHandle& stream, int16_t table, int16_t field, bool custom)
{
    // The description is filled in before the first test, so after a failure it holds no handle
    // from an earlier use.
    stream = FieldHandle { table, field, custom, nullptr, 0 };
    if (!IsHandleFieldType(GetFieldType(table, field, custom)))
        return false;
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    SetCustom(block, custom);
    CallSelector(kSelGetFieldValue, block);
    Handle h = block.GetHandle(kPbValueHandle);
    // An unusable handle is treated as no data; it must not reach the size call or the dispose
    // call below.
    if (h != nullptr && !TbHandleIsValid(h))
        h = nullptr;
    if (block.GetError() != 0) {
        if (h != nullptr)
            TbHandleDispose(h);
        return false;
    }
    // 392 says -1 from 32,768 bytes on: the handle's size is the length.
    stream.handle = h;
    stream.length = h != nullptr ? TbHandleGetSize(h) : 0;
    return true;
}

// Writes the bytes back to the field that OpenFieldHandle recorded. The type is asked again, since
// it isn't kept in `stream`. The handle is not freed here and stays with the caller.
bool VEngine::StoreFieldHandle(const FieldHandle& stream)
{
    const int16_t type = GetFieldType(stream.table, stream.field, stream.custom);
    if (!IsHandleFieldType(type))
        return false;
    const int32_t size = stream.handle != nullptr ? TbHandleGetSize(stream.handle) : 0;
    PluginParamBlock block;
    block.SetInt16(kPbTable, stream.table);
    block.SetInt16(kPbField, stream.field);
    block.SetInt32(kPbArg1, type);
    // An empty handle is sent as null with a length of 0, so both ways of having no data look the
    // same to the engine.
    block.SetHandle(kPbValueHandle, size > 0 ? stream.handle : nullptr);
    block.SetInt16(kPbValueLength, size < 32768 ? int16_t(size) : int16_t(-1));
    SetCustom(block, stream.custom);
    CallSelector(kSelSetFieldValue, block);
    return block.GetError() == 0;
}

// --- Variables, formulas, methods ----------------------------------------------------------------

namespace {

// The name into 10 and the interprocess flag into 8; false for a local name.
bool PutVariableName(PluginParamBlock& block, const VString& name, int32_t nameKind)
{
    // 32 bytes are a length byte and 31 characters, the same limit SetPString gets below.
    uint8_t p[32];
    // ClassifyVariableName writes the name into `p` and answers its kind: 1 process, 2
    // interprocess, 0 local. The flag byte is 1 for kind 2 alone.
    const int32_t kind = VEngine::ClassifyVariableName(p, name, nameKind);
    if (kind == 0)
        return false;
    block.SetPString(kPbText, p, 31);
    block.SetByte(kPbFlag1, kind == 2 ? 1 : 0);
    return true;
}

}  // namespace

// -1 means that the name is local and nothing was asked. Otherwise the result is that of the call.
// ClearVariable keeps the same rule.
int32_t VEngine::VariableExists(const VString& name, int32_t nameKind)
{
    PluginParamBlock block;
    if (!PutVariableName(block, name, nameKind))
        return -1;
    return CallSelector(kSelVariableExists, block);
}

int32_t VEngine::ClearVariable(const VString& name, int32_t nameKind)
{
    PluginParamBlock block;
    if (!PutVariableName(block, name, nameKind))
        return -1;
    return CallSelector(kSelClearVariable, block);
}

// A new handle with the text's Mac bytes and no terminator; the caller disposes of it. Null when
// the memory can't be had.
Handle VEngine::ValueToTextHandle(const VString& text)
{
    // Room for two bytes per character and a terminator, up to kRecordTextLimit. "Hello" gets 11
    // bytes here and is cut to 5 below. A text over the limit loses its end.
    const int32_t capacity = std::min<int32_t>(text.GetLength() * 2 + 1, kRecordTextLimit);
    Handle h = TbHandleNew(capacity);
    if (h == nullptr)
        return nullptr;
    text.ToCString(reinterpret_cast<char*>(*h), capacity, kCharSetMac);
    // The real length is found by looking for the terminator, so a text with a zero character in
    // it ends there.
    const int32_t length = int32_t(strnlen(reinterpret_cast<const char*>(*h), size_t(capacity)));
    TbHandleSetSize(h, length);
    return h;
}

// Takes two calls: 82 turns the text into tokens, 31 evaluates them into a value record. Null
// means that one of the steps failed. A formula that ran but gave no value answers a VEmpty set to
// null, so callers can tell the two apart. The result is the caller's.
VValue* VEngine::EvaluateFormula(const VString& formula)
{
    Handle text = ValueToTextHandle(formula);
    if (text == nullptr)
        return nullptr;
    // The text is tokenised first; the evaluation takes tokens.
    PluginParamBlock parse;
    parse.SetHandle(kPbHandle, text);
    parse.SetInt32(kPbArg1, 0);
    CallSelector(kSelTokenizeFormula, parse);
    // The source text has done its work once the tokens exist, so it goes before the error test
    // and needs no clean-up on the failing paths.
    TbHandleDispose(text);
    Handle tokens = parse.GetError() == 0 ? TbHandleFrom32(uint32_t(parse.GetInt32(kPbArg1))) : nullptr;
    if (tokens == nullptr || !TbHandleIsValid(tokens))
        return nullptr;
    // The record is lent memory because the engine writes the result through an id it gets at
    // kPbArg1.
    Lent record(kParameterRecordSize);
    VValue* answer = nullptr;
    if (record.Ok()) {
        uint8_t* r = reinterpret_cast<uint8_t*>(record.block);
        // 255 marks the record as untouched. If it is still there after the call, the engine
        // stored no value, and the record must neither be converted nor cleared.
        r[0] = 255;
        PluginParamBlock block;
        block.SetHandle(kPbHandle, tokens);
        block.SetInt32(kPbArg1, int32_t(record.id));
        CallSelector(kSelEvaluateTokens, block);
        if (block.GetError() == 0) {
            answer = r[0] == 255 ? nullptr : RecordToValue(r, true);
            if (answer == nullptr) {
                answer = new VEmpty;
                answer->SetNull(true);
            }
        }
        // Also done after an error, since the engine may have put something in the record before
        // it failed.
        if (r[0] != 255)
            ClearValueRecord(r);
    }
    TbHandleDispose(tokens);
    return answer;
}

// Has the engine clear what the record holds. The registration lasts for this one call. -1 means
// that the record had no id and was not cleared.
int32_t VEngine::ClearValueRecord(uint8_t* record)
{
    // The record goes by its id; a record the gateway cannot name is left alone.
    if (!gGatewayAddressServices.Installed() || record == nullptr)
        return -1;
    const uint32_t id = gGatewayAddressServices.Register(record);
    if (id == 0)
        return -1;
    PluginParamBlock block;
    block.SetInt32(kPbArg1, int32_t(id));
    const int32_t answer = CallSelector(kSelClearValueRecord, block);
    gGatewayAddressServices.Retire(id);
    return answer;
}

// Answers -1, 0 or 1 for the order of the two texts under the engine's rules. 0 is also the answer
// when the texts can't be lent or the call fails, so it isn't proof of equality. Negative lengths
// count as 0.
int32_t VEngine::CompareTexts(const uint8_t* text1, int32_t length1, const uint8_t* text2, int32_t length2)
{
    const uint8_t wildcard = uint8_t(WildcardChar());
    // A wildcard is wanted in the second text. If just the first one has it, the texts change
    // places and the sign is turned round at the end. When both or neither have one, the order
    // stays.
    const bool swap = std::memchr(text1, wildcard, size_t(std::max(length1, 0))) != nullptr &&
                      std::memchr(text2, wildcard, size_t(std::max(length2, 0))) == nullptr;
    const uint8_t* a = swap ? text2 : text1;
    const uint8_t* b = swap ? text1 : text2;
    const int32_t la = std::max(swap ? length2 : length1, 0);
    const int32_t lb = std::max(swap ? length1 : length2, 0);
    // Copies are lent, not the caller's bytes, so the ids last exactly as long as this call.
    Lent first(la), second(lb);
    if (!first.Ok() || !second.Ok())
        return 0;
    std::memcpy(first.block, a, size_t(la));
    std::memcpy(second.block, b, size_t(lb));
    PluginParamBlock block;
    block.SetInt32(kPbArg1, int32_t(first.id));
    block.SetInt32(kPbArg2, int32_t(second.id));
    block.SetInt32(kPbArg3, la);
    block.SetInt32(kPbArg4, lb);
    CallSelector(kSelCompareTexts, block);
    if (block.GetError() != 0)
        return 0;
    const int32_t r = block.GetInt32(kPbArg1);
    // The engine answers 0 for equal and 1 for a greater first text; other values are taken as
    // less. After a swap the sign is reversed: if the engine says 1 for the exchanged texts, the
    // caller's first text is the smaller and gets -1.
    const int32_t sign = r == 0 ? 0 : r == 1 ? 1 : -1;
    return swap ? -sign : sign;
}

// Names are cut to 80 characters here and in the two look-ups below. 0 stands for not found as
// well as for an error.
int32_t VEngine::FindMethod(const VString& name)
{
    PluginParamBlock block;
    PutText(block, kPbText, name, 80);
    CallSelector(kSelFindMethod, block);
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

int16_t VEngine::GetCommandNumber(const VString& name)
{
    PluginParamBlock block;
    PutText(block, kPbText, name, 80);
    CallSelector(kSelCommandNumber, block);
    return block.GetError() == 0 ? block.GetInt16(kPbArg1) : int16_t(0);
}

int16_t VEngine::GetMethodNumber(const VString& name)
{
    PluginParamBlock block;
    PutText(block, kPbText, name, 80);
    CallSelector(kSelMethodNumber, block);
    return block.GetError() == 0 ? block.GetInt16(kPbArg1) : int16_t(0);
}

// --- Processes ------------------------------------------------------------------------------

namespace {

// For questions without parameters whose answer is at kPbArg1. An error reads as 0.
int32_t Arg1Answer(VEngine& engine, int16_t selector)
{
    PluginParamBlock block;
    engine.CallSelector(selector, block);
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

// Sends one number at kPbArg1. It isn't limited to processes: the tool bar calls and
// SetNextWindowKind use it for their own numbers.
int32_t ProcessCall(VEngine& engine, int16_t selector, int32_t process)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, process);
    return engine.CallSelector(selector, block);
}

}  // namespace

int32_t VEngine::CurrentProcess() { return Arg1Answer(*this, kSelCurrentProcess); }
int32_t VEngine::GetCurrentPage() { return Arg1Answer(*this, kSelCurrentPage); }
int32_t VEngine::EndProcess()
{
    PluginParamBlock block;
    return CallSelector(kSelEndProcess, block);
}
int32_t VEngine::PauseProcess(int32_t process) { return ProcessCall(*this, kSelPauseProcess, process); }
int32_t VEngine::ResumeProcess(int32_t process) { return ProcessCall(*this, kSelResumeProcess, process); }
int32_t VEngine::BringProcessToFront(int32_t process) { return ProcessCall(*this, kSelBringToFront, process); }

// The process goes at kPbArg1 and the ticks at kPbArg2, the reverse of the parameter order. No
// result is reported.
void VEngine::DelayProcess(int32_t ticks, int32_t process)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg2, ticks);
    block.SetInt32(kPbArg1, process);
    CallSelector(kSelDelayProcess, block);
}

// A count below 1 makes a single call of 122. Otherwise 93 is called `count` times, each with a
// new block, and the last answer is returned; errors of the earlier rounds are not reported.
int32_t VEngine::Yield(int32_t count)
{
    int32_t answer = 0;
    if (count < 1) {
        PluginParamBlock block;
        return CallSelector(kSelYieldNow, block);
    }
    for (int32_t i = 0; i < count; ++i) {
        PluginParamBlock block;
        answer = CallSelector(kSelYieldSliceOver, block);
    }
    return answer;
}

bool VEngine::IsFrozen() { return Arg1Answer(*this, kSelFrozen) != 0; }

// The number of bytes goes in at kPbArg1, the answer is read from kPbArg2.
int32_t VEngine::CheckStackSpace(int32_t bytes)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, bytes);
    CallSelector(kSelStackSpace, block);
    return block.GetInt32(kPbArg2);
}

// --- Files, users, settings ------------------------------------------------------------------

int16_t VEngine::CurrentUser() { return int16_t(Arg1Answer(*this, kSelCurrentUser)); }

int16_t VEngine::GetDefaultTable()
{
    PluginParamBlock block;
    CallSelector(kSelDefaultTable, block);
    return block.GetError() == 0 ? block.GetInt16(kPbTable) : int16_t(0);
}

bool VEngine::IsNonDesignProcess()
{
    PluginParamBlock block;
    // kPbArg1 is -1 before the call. If the engine leaves it alone, the comparison with 2 fails
    // and the answer is false.
    block.SetInt32(kPbArg1, -1);
    CallSelector(kSelDesignProcess, block);
    return block.GetInt32(kPbArg1) == 2;
}

int32_t VEngine::UseNamedSelection(const VString& name)
{
    PluginParamBlock block;
    PutText(block, kPbText, name, 80);
    return CallSelector(kSelUseNamedSelection, block);
}

int32_t VEngine::ClearNamedSelection(const VString& name)
{
    PluginParamBlock block;
    PutText(block, kPbText, name, 80);
    return CallSelector(kSelClearNamedSelection, block);
}

// The answer is a new handle for the caller, while the picture stays with its owner.
Handle VEngine::PictureToWmf(Handle picture)
{
    if (!picture)
        return nullptr;
    PluginParamBlock block;
    block.SetHandle(kPbHandle, picture);
    block.SetInt32(kPbArg2, kEngineKindWmf);
    block.SetInt32(kPbArg1, 0);
    CallSelector(kEngineSelectorPictureToMetafile, block);
    if (block.GetError() != 0)
        return nullptr;
    Handle answer = TbHandleFrom32(uint32_t(block.GetInt32(kPbArg1)));
    // The engine may hand back the handle it was given. That is answered as null, because a caller
    // who owns both would otherwise dispose of the same handle twice.
    return answer && answer != picture && TbHandleIsValid(answer) ? answer : nullptr;
}

// --- Names and texts --------------------------------------------------------------------------

namespace {

// The number travels in the 16-bit slot kPbWord and the name comes back at kPbText2, where at most
// 80 characters are read.
void NameOfNumber(VEngine& engine, int16_t selector, int16_t number, VString& out)
{
    PluginParamBlock block;
    block.SetInt16(kPbWord, number);
    // The length byte is cleared first, so an answer the engine didn't fill in reads as an empty
    // name.
    block.SetByte(kPbText2, 0);
    engine.CallSelector(selector, block);
    if (block.GetError() != 0) {
        out.Clear();
        return;
    }
    GetText(block, kPbText2, 80, out);
}

// The block answers a text at 10.
void TextAnswer(VEngine& engine, int16_t selector, VString& out)
{
    PluginParamBlock block;
    engine.CallSelector(selector, block);
    if (block.GetError() != 0) {
        out.Clear();
        return;
    }
    GetText(block, kPbText, 247, out);
}

int32_t TextCall(VEngine& engine, int16_t selector, const VString& text, int32_t capacity)
{
    PluginParamBlock block;
    PutText(block, kPbText, text, capacity);
    return engine.CallSelector(selector, block);
}

int32_t BareCall(VEngine& engine, int16_t selector)
{
    PluginParamBlock block;
    return engine.CallSelector(selector, block);
}

// 249 and 250 take the address of the text (a Pascal string) at 272.
PluginParamBlock AlertCall(VEngine& engine, int16_t selector, const VString& text, bool* sent)
{
    // `sent` is needed because the block alone doesn't show whether the engine was called. The
    // text is lent only until this function returns, so callers may read numbers from the block
    // but must not follow the id at kPbArg1.
    PluginParamBlock block;
    *sent = false;
    Lent pascal(256);
    if (!pascal.Ok())
        return block;
    text.ToPString(reinterpret_cast<uint8_t*>(pascal.block), 255, kCharSetMac);
    block.SetInt32(kPbArg1, int32_t(pascal.id));
    engine.CallSelector(selector, block);
    *sent = true;
    return block;
}

}  // namespace

void VEngine::GetCommandName(VString& out, int16_t command) { NameOfNumber(*this, kSelCommandName, command, out); }
void VEngine::GetMethodName(VString& out, int16_t method) { NameOfNumber(*this, kSelMethodName, method, out); }

void VEngine::GetSymbolText(int32_t index, VString& out)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, index);
    CallSelector(kSelSymbolText, block);
    if (block.GetError() != 0) {
        out.Clear();
        // Null is set as well as empty, so a caller can tell a failed request from a symbol with
        // an empty text.
        out.SetNull(true);
        return;
    }
    GetText(block, kPbText, 247, out);
}

// Replaces the name with the text the engine answers. On false, for a local name or an error,
// `inOut` keeps what it had.
bool VEngine::LookupCompiledName(VString& inOut, int32_t nameKind)
{
    PluginParamBlock block;
    if (!PutVariableName(block, inOut, nameKind))
        return false;
    CallSelector(kSelLookupCompiledName, block);
    if (block.GetError() != 0)
        return false;
    GetText(block, kPbText, 247, inOut);
    return true;
}

// The second number is widened to 32 bits for its slot. The name may have up to 247 characters
// here, more than the 80 of most name calls.
int32_t VEngine::SendNamedValue(int32_t first, int16_t second, const VString& name)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, first);
    block.SetInt32(kPbArg2, second);
    PutText(block, kPbText, name, 247);
    return CallSelector(kSelSendNamedValue, block);
}

int32_t VEngine::EditPicture(int32_t first, int32_t second, const VString& name)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, first);
    block.SetInt32(kPbArg2, second);
    PutText(block, kPbText, name, 247);
    CallSelector(kSelEditPicture, block);
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

namespace {

int32_t LogFileCall(VEngine& engine, int16_t selector, const VString& path)
{
    PluginParamBlock block;
    PutText(block, kPbText, path, 247);
    block.SetInt32(kPbArg1, -1);
    return engine.CallSelector(selector, block);
}

}  // namespace

int32_t VEngine::SetLogFile(const VString& path) { return LogFileCall(*this, kSelSetLogFile, path); }
int32_t VEngine::ChangeLogFile(const VString& path) { return LogFileCall(*this, kSelChangeLogFile, path); }

// 0 says that the call was made, not that the engine reported success; -1 that the text couldn't
// be lent.
int32_t VEngine::Alert(const VString& text)
{
    bool sent = false;
    AlertCall(*this, kSelAlert, text, &sent);
    return sent ? 0 : -1;
}

// Three things must hold: the text was sent, no error came back, and kPbArg2 is 1. Whatever goes
// wrong counts as a refusal.
bool VEngine::Confirm(const VString& text)
{
    bool sent = false;
    PluginParamBlock block = AlertCall(*this, kSelConfirm, text, &sent);
    return sent && block.GetError() == 0 && block.GetInt32(kPbArg2) == 1;
}

namespace {

// Item `item` of 'STR#' `list` from `resFile` down its chain (0: the current file).
VText ListItemText(int16_t resFile, int16_t list, int16_t item)
{
    // Zeroed first, so an item that isn't found and leaves the buffer alone reads as an empty
    // text. The two methods below depend on that.
    uint8_t text[256] = {};
    // The current resource file is state shared with other code, so it is saved and put back. With
    // 0 it isn't changed at all, and the search starts from the current file.
    const int16_t saved = TbResFileGetCurrent();
    if (resFile != 0)
        TbResFileSetCurrent(resFile);
    TbStringListGetItem(text, list, item);
    if (resFile != 0)
        TbResFileSetCurrent(saved);
    VText out;
    out.FromBytes(text + 1, 0, text[0], kCharSetMac);
    return out;
}

}  // namespace

// An empty or missing item shows no alert and answers -1. ConfirmFromList answers false in that
// case, without asking.
int32_t VEngine::AlertFromList(int16_t resFile, int16_t list, int16_t item)
{
    const VText text = ListItemText(resFile, list, item);
    return text.GetLength() > 0 ? Alert(text) : -1;
}

bool VEngine::ConfirmFromList(int16_t resFile, int16_t list, int16_t item)
{
    const VText text = ListItemText(resFile, list, item);
    return text.GetLength() > 0 && Confirm(text);
}

// --- Windows, tool bar, host state ----------------------------------------------------------------

int32_t VEngine::ProcessOfFrontWindow(bool activeOnly)
{
    // Selector 90 also serves ProcessOfToolboxWindow: 0 in the handle slot asks for the front
    // window, a window there asks for that one.
    PluginParamBlock block;
    block.SetInt32(kPbHandle, 0);
    block.SetInt32(kPbArg2, activeOnly ? 1 : 0);
    CallSelector(kSelFrontWindowProcess, block);
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

void VEngine::GetToolbarState(bool* shown, int16_t* height)
{
    PluginParamBlock block;
    CallSelector(kSelToolbarState, block);
    // Both outputs are written even after an error, as not shown and height 0.
    const bool ok = block.GetError() == 0;
    *shown = ok && block.GetByte(kPbArg1) != 0;
    *height = ok ? int16_t(block.GetInt32(kPbArg2)) : int16_t(0);
}

// The three tool bar calls differ in one number: 0 hides, 1 shows, 2 toggles.
int32_t VEngine::HideToolbar() { return ProcessCall(*this, kSelToolbar, 0); }
int32_t VEngine::ShowToolbar() { return ProcessCall(*this, kSelToolbar, 1); }
int32_t VEngine::ToggleToolbar() { return ProcessCall(*this, kSelToolbar, 2); }
int32_t VEngine::SetNextWindowKind(int16_t kind) { return ProcessCall(*this, kSelNextWindowKind, kind); }
int32_t VEngine::InstallTrapHooks() { return BareCall(*this, kSelInstallTrapHooks); }
int32_t VEngine::RemoveTrapHooks() { return BareCall(*this, kSelRemoveTrapHooks); }
int32_t VEngine::RemoveHostPatches() { return BareCall(*this, kSelRemoveHostPatches); }
int32_t VEngine::InstallHostPatches() { return BareCall(*this, kSelInstallHostPatches); }
int32_t VEngine::SetHostOption() { return BareCall(*this, kSelSetHostOption); }
int32_t VEngine::ClearHostOption() { return BareCall(*this, kSelClearHostOption); }
int32_t VEngine::NotifyArea() { return BareCall(*this, kSelNotifyArea); }
int32_t VEngine::GetHostByte() { return Arg1Answer(*this, kSelHostByte); }

// The answer comes back in the handle slot, as 32 bits and not as a native pointer. 0 is none or
// an error.
uint32_t VEngine::GetSharedPointer()
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, 0);
    CallSelector(kSelGetSharedPointer, block);
    return block.GetError() == 0 ? block.Get<uint32_t>(kPbHandle) : 0;
}

int32_t VEngine::GetPrintResourceFile()
{
    PluginParamBlock block;
    CallSelector(kSelPrintResourceFile, block);
    return block.GetError() == 0 ? block.GetInt32(kPbArg4) : 0;
}

int16_t VEngine::KeyInterruptProcess() { return int16_t(Arg1Answer(*this, kSelKeyInterrupt)); }

uint8_t VEngine::IsPluginEnabled(int16_t plugin)
{
    PluginParamBlock block;
    // The plug-in's number uses the table slot; the answer is the flag byte as the engine set it,
    // or 0 after an error.
    block.SetInt16(kPbTable, plugin);
    CallSelector(kSelPluginEnabled, block);
    return block.GetError() == 0 ? block.GetByte(kPbFlag1) : uint8_t(0);
}

uint32_t VEngine::CurrentProcessEventQueue()
{
    PluginParamBlock block;
    CallSelector(kSelProcessEventQueue, block);
    return block.GetError() == 0 ? block.Get<uint32_t>(kPbHandle) : 0;
}

// --- Files, folders, printer, selections by name -----------------------------------------------------

void VEngine::GetProgramPath(VString& out) { TextAnswer(*this, kSelProgramPath, out); }
void VEngine::GetStructureFolderPath(VString& out) { TextAnswer(*this, kSelStructureFolder, out); }
void VEngine::GetSpecialFolderPath(VString& out) { TextAnswer(*this, kSelSpecialFolder, out); }

// The caller owns the new text. It is never null: a failed call gives an empty one.
VString* VEngine::GetCurrentUserName()
{
    auto* name = new VText;
    TextAnswer(*this, kSelUserName, *name);
    return name;
}

void VEngine::GetDefaultCentury(int32_t* first, int32_t* second)
{
    PluginParamBlock block;
    CallSelector(kSelDefaultCentury, block);
    const bool ok = block.GetError() == 0;
    *first = ok ? block.GetInt32(kPbArg1) : 0;
    *second = ok ? block.GetInt32(kPbArg2) : 0;
}

void VEngine::GetPrinterOption(VString& out) { TextAnswer(*this, kSelPrinterOption, out); }
int32_t VEngine::SetPrinterOption(const VString& option) { return TextCall(*this, kSelSetPrinterOption, option, 247); }

int32_t VEngine::StoreNamedSelection(int16_t table, const VString& name, bool flag)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    PutText(block, kPbText, name, 80);
    block.SetByte(kPbFlag2, flag ? 1 : 0);
    return CallSelector(kSelStoreNamedSelection, block);
}

// --- Database information -------------------------------------------------------------------

namespace {

enum : int16_t {
    kSelDatabaseInfo = 56,
    kSelPopupFields = 48,
    kSelPopupTableFields = 49,
    kSelGetProcessVariable = 19,
    kSelSetProcessVariable = 20,
    kSelGetSharedVariable = 125,
    kSelSetSharedVariable = 126,
    kSelFillValueHandle = 106,
    kSelHostNameLists = 112,
    kSelCallMethod = 118,
    kSelTextFlag = 127,
    kSelPostEvent = 165,
    kSelSetSharedPointer = 181,
    kSelSetSharedPointer2 = 183,
    kSelRegisterWindow = 92,
    kSelNextProcessEvent = 361,
    kSelTakeQueuedEvent = 362,
    kSelRequest = 407,
    kSelWindowModal = 418,
    kSelWindowFlagA = 419,
    kSelActiveWindow = 421,
    kSelWindowFlagB = 422,
    kSelPostProcessEvent = 560,
};

constexpr int32_t kEventRecordBytes = 16;

}  // namespace

// Fills the names, flags and the structure's resource reference that other methods use, such as
// GetDatabaseName, GetDatabaseFlag and SetVariableNamedInList. It can be called again; when the
// call fails, the earlier information stays.
bool VEngine::LoadDatabaseInfo()
{
    PluginParamBlock block;
    CallSelector(kSelDatabaseInfo, block);
    if (block.GetError() != 0)
        return false;
    const uint32_t first = uint32_t(block.GetInt32(kPbHandle));
    const uint32_t second = uint32_t(block.GetInt32(kPbArg1));
    // Five single bits out of two words, the last three not in the order of their bits: 25, 27,
    // 26. A first word of 0x60000000 has bits 30 and 29 set, so flags 0 and 1 are true.
    fInfoFlags[0] = (first >> 30) & 1;
    fInfoFlags[1] = (first >> 29) & 1;
    fInfoFlags[2] = (second >> 25) & 1;
    fInfoFlags[3] = (second >> 27) & 1;
    fInfoFlags[4] = (second >> 26) & 1;
    fInfoValue = block.GetInt32(kPbArg2);
    // The length bytes come from the engine and are limited before the copy, since memcpy would
    // otherwise read past the text's field and write past the stored name.
    const int32_t lengths[2] = { std::min<int32_t>(block.bytes[kPbText], 247),
                                 std::min<int32_t>(block.bytes[kPbText2], 81) };
    const int32_t offsets[2] = { kPbText, kPbText2 };
    for (int i = 0; i < 2; ++i) {
        fNames[i][0] = uint8_t(lengths[i]);
        std::memcpy(fNames[i] + 1, block.bytes + offsets[i] + 1, size_t(lengths[i]));
    }
    fStructureResRef = int16_t(block.GetInt32(kPbLong));
    // The file object belongs to the database information just replaced. GetDesignResFile makes a
    // new one at its next call, so a pointer obtained from it earlier must not be used after this.
    delete fDesignResFile;
    fDesignResFile = nullptr;
    return true;
}

void VEngine::GetDatabaseName(int which, VString& out) const
{
    // 1 picks the second name; every other number picks the first.
    const uint8_t* name = fNames[which == 1 ? 1 : 0];
    out.FromBytes(name + 1, 0, name[0], kCharSetMac);
}

// An index outside 0 to 4 answers false and doesn't read the array.
bool VEngine::GetDatabaseFlag(int index) const { return index >= 0 && index < 5 && fInfoFlags[index]; }

// Looks for either separator, since both forms of a path occur. Just the first 255 characters are
// searched.
bool VEngine::PathHasFolder(const VString& path)
{
    uint8_t p[256];
    path.ToPString(p, 255, kCharSetMac);
    return std::memchr(p + 1, '/', p[0]) != nullptr || std::memchr(p + 1, '\\', p[0]) != nullptr;
}

void VEngine::GetDatabaseFolderPath(VString& out)
{
    VText path;
    // Both selectors answer a whole path at the same place, so the choice of the source is the
    // only difference.
    TextAnswer(*this, DatabaseFolderIsProgramFolder() ? kSelProgramPath : kSelStructureFolder, path);
    uint8_t p[256];
    path.ToPString(p, 255, kCharSetMac);
    // Paths here are the host's: the separator is '/', the other form's '\' kept too.
    int32_t cut = 0;
    // Keeps everything up to and including the last separator: "/data/app/x.db" gives
    // "/data/app/", with a cut of 10. A path without a separator leaves the cut at 0 and gives an
    // empty text.
    for (int32_t i = 1; i <= p[0]; ++i)
        if (p[i] == '/' || p[i] == '\\')
            cut = i;
    out.FromBytes(p + 1, 0, cut, kCharSetMac);
}

// --- Field menus ------------------------------------------------------------------------------

void VEngine::PopupFieldMenu(int32_t pointH, int32_t pointV, int16_t* table, int16_t* field, bool custom)
{
    // A valid table number on entry limits the menu to that table's fields; otherwise the menu
    // offers tables and fields. The test uses the same numbering as the call, so custom numbers
    // are checked against the custom count.
    const int16_t given = *table;
    const bool oneTable = given >= 1 && given <= CountTables(custom);
    PluginParamBlock block;
    block.SetInt16(kPbTable, oneTable ? given : int16_t(0));
    block.SetInt16(kPbField, 0);
    block.SetInt32(kPbArg1, pointH);
    block.SetInt32(kPbArg2, pointV);
    SetCustom(block, custom);
    if (oneTable)
        block.SetInt32(kPbHandle, 0);
    CallSelector(oneTable ? kSelPopupFields : kSelPopupTableFields, block);
    const bool ok = block.GetError() == 0;
    *field = ok ? block.GetInt16(kPbField) : int16_t(0);
    // With one table the caller's number stays if a field was chosen and becomes 0 if not. In the
    // other case the table comes from the answer. Either way a field of 0 with a table of 0 says
    // that nothing was picked.
    if (!oneTable)
        *table = ok ? block.GetInt16(kPbTable) : int16_t(0);
    else if (*field == 0)
        *table = 0;
}

// --- Variables and method calls ---------------------------------------------------------------

namespace {

// The selector for the name's kind (process or interprocess); 0 for a local name.
int16_t VariableSelector(uint8_t* name, const VString& text, int32_t nameKind, bool set)
{
    // Each kind of name has a pair of selectors, 19 and 20 for process variables, 125 and 126 for
    // interprocess ones. The Pascal form of the name is left in `name` as a by-product, ready for
    // the block.
    switch (VEngine::ClassifyVariableName(name, text, nameKind)) {
    case 1:
        return set ? kSelSetProcessVariable : kSelGetProcessVariable;
    case 2:
        return set ? kSelSetSharedVariable : kSelGetSharedVariable;
    default:
        return 0;
    }
}

}  // namespace

// Answers the engine's error or one of its own: -1 for a local name, -108 when the record can't be
// lent. The record is written on success alone, and what its handles point to must then be
// released by the caller, as GetVariableValue does through RecordToValue.
int16_t VEngine::GetVariable(uint8_t* record, const VString& name, int32_t nameKind)
{
    uint8_t p[32];
    const int16_t selector = VariableSelector(p, name, nameKind, false);
    if (selector == 0)
        return -1;
    Lent lent(kParameterRecordSize);
    if (!lent.Ok())
        return -108;
    PluginParamBlock block;
    block.SetPString(kPbText, p, 31);
    block.SetInt32(kPbHandle, int32_t(lent.id));
    CallSelector(selector, block);
    // Copied while the lent block still exists; it is freed when this method returns.
    if (block.GetError() == 0)
        std::memcpy(record, lent.block, kParameterRecordSize);
    return block.GetError();
}

VValue* VEngine::GetVariableValue(const VString& name, int32_t nameKind)
{
    uint8_t record[kParameterRecordSize] = {};
    if (GetVariable(record, name, nameKind) != 0)
        return nullptr;
    return RecordToValue(record, true);
}

// The counterpart of GetVariable with the same error numbers. The record is copied into lent
// memory and not copied back, so the caller's stays as it was. `element` goes along at kPbArg1.
int16_t VEngine::SetVariableRecord(const uint8_t* record, const VString& name, int32_t nameKind, int32_t element)
{
    uint8_t p[32];
    const int16_t selector = VariableSelector(p, name, nameKind, true);
    if (selector == 0)
        return -1;
    Lent lent(kParameterRecordSize);
    if (!lent.Ok())
        return -108;
    std::memcpy(lent.block, record, kParameterRecordSize);
    PluginParamBlock block;
    block.SetPString(kPbText, p, 31);
    block.SetInt32(kPbHandle, int32_t(lent.id));
    block.SetInt32(kPbArg1, element);
    CallSelector(selector, block);
    return block.GetError();
}

int16_t VEngine::SetVariable(const VValue& value, const VString& name, int32_t nameKind, int32_t element)
{
    uint8_t p[32];
    // The name is tested before the record is built. A local name therefore costs no handles that
    // would have to be freed.
    if (VariableSelector(p, name, nameKind, true) == 0)
        return -1;
    uint8_t record[kParameterRecordSize] = {};
    // -2 is for a value that has no form as a record; the engine hasn't been called at that point.
    if (!ValueToRecord(value, record))
        return -2;
    const int16_t error = SetVariableRecord(record, name, nameKind, element);
    // The engine stored its own copy; the record's handles stay ours.
    delete RecordToValue(record, true);
    return error;
}

namespace {
constexpr int16_t kVariableNamesList = 3;
constexpr int32_t kNameKindByPrefix = 10;
}  // namespace

// The variable's name comes from the list in the structure's resource file, so LoadDatabaseInfo
// has to have run to give fStructureResRef its value.
int16_t VEngine::SetVariableNamedInList(int16_t item, const VValue& value)
{
    uint8_t text[256] = {};
    const VText full = ListItemText(fStructureResRef, kVariableNamesList, item);
    full.ToPString(text, 255, kCharSetMac);
    // The part before the colon is the name: "Total:9" gives "Total", 5 characters. Without a
    // colon the whole item is used. An item that is empty or starts with a colon has no name and
    // answers -1.
    const uint8_t* colon = static_cast<const uint8_t*>(std::memchr(text + 1, ':', text[0]));
    const int32_t length = colon != nullptr ? int32_t(colon - text - 1) : text[0];
    if (length <= 0)
        return -1;
    VText name;
    name.FromBytes(text + 1, 0, length, kCharSetMac);
    return SetVariable(value, name, kNameKindByPrefix, 0);
}

int16_t VEngine::SetVariableItem4(const VString& value)
{
    VText text;
    text.FromString(value);
    return SetVariableNamedInList(4, text);
}

// The boolean is stored as a long of 1 or 0.
int16_t VEngine::SetVariableItem1(bool value) { return SetVariableNamedInList(1, VLong(value ? 1 : 0)); }

// Runs a method with `count` parameters and answers its result as a new value, or null when the
// call failed or the method gave none. The parameters stay with the caller.
VValue* VEngine::CallMethod(int32_t method, const VValue* const* parameters, int32_t count)
{
    if (count < 0)
        return nullptr;
    // One record more than there are parameters: slot 0 is for the result and parameter i goes to
    // slot i + 1. Two parameters need three records.
    Handle slots = TbHandleNewZeroed((count + 1) * kParameterRecordSize);
    if (slots == nullptr)
        return nullptr;
    uint8_t* r = reinterpret_cast<uint8_t*>(*slots);
    r[0] = 5;  // the result slot
    // Kind 5 marks an empty slot. A parameter that is null or can't be converted is sent that way
    // and not left out, so the later ones keep their positions.
    for (int32_t i = 0; i < count; ++i)
        if (parameters[i] == nullptr || !ParameterToRecord(*parameters[i], r + (i + 1) * kParameterRecordSize))
            r[(i + 1) * kParameterRecordSize] = 5;
    PluginParamBlock block;
    block.SetInt32(kPbArg1, method);
    block.SetInt32(kPbArg2, count);
    block.SetHandle(kPbHandle, slots);
    CallSelector(kSelCallMethod, block);
    // Fetched again because the handle's block may have moved during the call; the earlier pointer
    // could be stale.
    r = reinterpret_cast<uint8_t*>(*slots);
    VValue* answer = block.GetError() == 0 && r[0] != 5 ? RecordToValue(r, true) : nullptr;
    // Whatever else the records hold goes back as values converted and freed.
    for (int32_t i = 0; i <= count; ++i)
        delete RecordToValue(r + i * kParameterRecordSize, true);
    TbHandleDispose(slots);
    return answer;
}

// Asks the user for a text. `answer` is used both ways: its present text is sent along, and it is
// replaced when the request was accepted. If it was cancelled or failed it keeps its text. A
// button passed as null goes out as an empty string.
bool VEngine::Request(const VString& message, VString& answer, const VString* firstButton,
                      const VString* secondButton)
{
    // Lent can't be copied. This works because each element is constructed in place from its
    // initialiser, with no copy made.
    Lent texts[4] = { Lent(256), Lent(256), Lent(256), Lent(256) };
    for (const Lent& t : texts)
        if (!t.Ok())
            return false;
    const VString* sources[4] = { &message, &answer, firstButton, secondButton };
    PluginParamBlock block;
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = reinterpret_cast<uint8_t*>(texts[i].block);
        p[0] = 0;
        if (sources[i] != nullptr)
            sources[i]->ToPString(p, 255, kCharSetMac);
        // The four ids lie in four neighbouring 32-bit slots, from kPbArg1 at 272 to kPbArg4 at
        // 284, in the order of `sources`.
        block.SetInt32(kPbArg1 + 4 * i, int32_t(texts[i].id));
    }
    CallSelector(kSelRequest, block);
    // The flag byte tells acceptance from cancelling; an accepted empty text is still true.
    if (block.GetError() != 0 || block.GetByte(kPbFlag1) == 0)
        return false;
    // The engine writes the typed text over the second string that was lent, so it has to be read
    // before the Lent objects go.
    const uint8_t* typed = reinterpret_cast<const uint8_t*>(texts[1].block);
    answer.FromBytes(typed + 1, 0, typed[0], kCharSetMac);
    return true;
}

// Puts the bytes into a handle and has the engine enter them in the record. 100 means that memory
// or an address was lacking; otherwise the engine's error is answered. The caller's record changes
// on success alone.
int16_t VEngine::FillValueHandle(uint8_t* record, const void* bytes, int32_t length)
{
    PluginParamBlock block;
    Handle h = nullptr;
    // Only records of kind 1 and 3 get a handle. For the others `bytes` is ignored and the handle
    // slot isn't filled here.
    if (record[0] == 1 || record[0] == 3) {
        h = TbHandleNew(std::max(length, int32_t(0)));
        if (h == nullptr)
            return 100;
        if (length > 0)
            std::memcpy(*h, bytes, size_t(length));
        block.SetHandle(kPbHandle, h);
    }
    Lent lent(kParameterRecordSize);
    if (!lent.Ok()) {
        if (h != nullptr)
            TbHandleDispose(h);
        return 100;
    }
    std::memcpy(lent.block, record, kParameterRecordSize);
    block.SetInt32(kPbArg1, int32_t(lent.id));
    CallSelector(kSelFillValueHandle, block);
    // This decides who owns the handle: after success it is not freed here, after an error it
    // still belongs to this method and is disposed of.
    if (block.GetError() == 0)
        std::memcpy(record, lent.block, kParameterRecordSize);
    else if (h != nullptr)
        TbHandleDispose(h);
    return block.GetError();
}

bool VEngine::TextFlagQuery(const VString& text)
{
    PluginParamBlock block;
    PutText(block, kPbText, text, 247);
    CallSelector(kSelTextFlag, block);
    return block.GetError() == 0 && block.GetInt32(kPbArg1) != 0;
}

// Names are numbered from 1. If there is no such name, `out` gets the fixed text below and not an
// empty one, so callers always have something to show.
VString& VEngine::GetHostListName(int32_t index, VString& out)
{
    PluginParamBlock block;
    CallSelector(kSelHostNameLists, block);
    Handle names = TbHandleFrom32(uint32_t(block.GetInt32(kPbHandle)));
    const bool haveNames = names != nullptr && TbHandleIsValid(names);
    const int32_t count = block.GetError() == 0 && haveNames ? block.GetInt32(kPbArg1) : 0;
    // The engine's count alone isn't relied on: the entry must also lie within the handle. Entries
    // have 32 bytes, a length byte and 31 characters, so number 3 starts at byte 64 and needs a
    // handle of at least 96.
    if (index >= 1 && index <= count && index * 32 <= TbHandleGetSize(names)) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*names) + (index - 1) * 32;
        out.FromBytes(p + 1, 0, std::min<int32_t>(p[0], 31), kCharSetMac);
    } else {
        out.FromBytes("Unknow", 0, 6, kCharSetMac);
    }
    // The list is freed after the name has been copied out of it.
    if (haveNames && block.GetError() == 0)
        TbHandleDispose(names);
    return out;
}

// --- Windows and events ---------------------------------------------------------------------------

namespace {

// For the calls that take a window's 32-bit reference in the handle slot; the caller picks the
// answer it needs from the block.
PluginParamBlock WindowCall(VEngine& engine, int16_t selector, uint32_t window)
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(window));
    engine.CallSelector(selector, block);
    return block;
}

// The event is lent as a copy for the duration of the call, so the caller's 16 bytes can be on the
// stack and aren't changed. -1 means that it couldn't be lent.
int32_t EventCall(VEngine& engine, int16_t selector, const uint8_t* event, int32_t process)
{
    Lent copy(kEventRecordBytes);
    if (!copy.Ok())
        return -1;
    std::memcpy(copy.block, event, kEventRecordBytes);
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(copy.id));
    block.SetInt32(kPbArg1, process);
    return engine.CallSelector(selector, block);
}

}  // namespace

int32_t VEngine::ProcessOfToolboxWindow(uint32_t window)
{
    PluginParamBlock block = WindowCall(*this, kSelFrontWindowProcess, window);
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

int32_t VEngine::RegisterProcessWindow(VObject* window, int32_t process)
{
    PluginParamBlock block;
    // The pointer goes into the 8-byte slot, because a native address need not fit the 32-bit
    // handle slot.
    block.Set<uint64_t>(kPbLong8, uint64_t(reinterpret_cast<uintptr_t>(window)));
    block.SetInt32(kPbArg1, process);
    return CallSelector(kSelRegisterWindow, block);
}

void VEngine::SetWindowModal(uint32_t window, bool modal)
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(window));
    block.SetByte(kPbFlag1, modal ? 1 : 0);
    CallSelector(kSelWindowModal, block);
}

bool VEngine::GetWindowEntryFlagA(uint32_t window)
{
    PluginParamBlock block = WindowCall(*this, kSelWindowFlagA, window);
    return block.GetError() == 0 && block.GetByte(kPbFlag1) != 0;
}

bool VEngine::GetWindowEntryFlagB(uint32_t window)
{
    PluginParamBlock block = WindowCall(*this, kSelWindowFlagB, window);
    return block.GetError() == 0 && block.GetByte(kPbFlag1) != 0;
}

int32_t VEngine::IsActiveWindow(uint32_t window)
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(window));
    return CallSelector(kSelActiveWindow, block);
}

int32_t VEngine::PostEvent(const uint8_t* event, int32_t process)
{
    return EventCall(*this, kSelPostEvent, event, process);
}

int32_t VEngine::PostProcessEvent(const uint8_t* event, int32_t process)
{
    return EventCall(*this, kSelPostProcessEvent, event, process);
}

// Answers 1 when an event was taken and 0 otherwise, including when no memory could be lent.
// `event` is written for 1 alone, so its contents mean nothing after a 0.
int16_t VEngine::NextProcessEvent(int16_t mask, uint8_t* event, int32_t sleepTicks)
{
    Lent lent(kEventRecordBytes);
    if (!lent.Ok())
        return 0;
    PluginParamBlock block;
    // Converted without its sign: a mask of -1 becomes 65535, not a word with all 32 bits set.
    block.SetInt32(kPbArg1, uint16_t(mask));
    block.SetInt32(kPbArg2, sleepTicks);
    block.SetInt32(kPbArg3, 0);
    block.SetInt32(kPbHandle, int32_t(lent.id));
    CallSelector(kSelNextProcessEvent, block);
    const bool taken = block.GetError() == 0 && block.GetInt32(kPbArg4) != 0;
    if (taken)
        std::memcpy(event, lent.block, kEventRecordBytes);
    return taken ? int16_t(1) : int16_t(0);
}

// With a null `event` the id sent is 0, and the caller learns from the result alone whether the
// engine took something. The result is the flag byte, 0 after an error.
uint8_t VEngine::TakeQueuedEvent(int16_t mask, uint8_t* event)
{
    Lent lent(kEventRecordBytes);
    PluginParamBlock block;
    block.SetInt32(kPbArg1, uint16_t(mask));
    block.SetInt32(kPbHandle, event != nullptr && lent.Ok() ? int32_t(lent.id) : 0);
    CallSelector(kSelTakeQueuedEvent, block);
    const uint8_t taken = block.GetError() == 0 ? block.GetByte(kPbFlag1) : uint8_t(0);
    if (taken != 0 && event != nullptr && lent.Ok())
        std::memcpy(event, lent.block, kEventRecordBytes);
    return taken;
}

// Two selectors for two pointers. Only the second one's block has kPbArg1 set, to 0.
int32_t VEngine::SetSharedPointer(uint32_t pointer, bool second)
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(pointer));
    if (second)
        block.SetInt32(kPbArg1, 0);
    return CallSelector(second ? kSelSetSharedPointer2 : kSelSetSharedPointer, block);
}

// --- Fields and objects, processes, logged records ---------------------------------------------

int32_t VEngine::MapFieldToObject(int16_t table, int16_t field, uint32_t pointer, bool custom)
{
    // The opposite of MapObjectToField: table, field and pointer go in, one number comes out at
    // kPbLong. 0 stands for failure.
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbHandle, int32_t(pointer));
    SetCustom(block, custom);
    CallSelector(344, block);
    return block.GetError() == 0 ? block.GetInt32(kPbLong) : 0;
}

void VEngine::MapObjectToField(int32_t value, bool custom, int16_t* table, int16_t* field, uint32_t* pointer)
{
    PluginParamBlock block;
    block.SetInt32(kPbLong, value);
    SetCustom(block, custom);
    CallSelector(345, block);
    // All outputs are set to 0 after an error, so no value from before the call is left in them.
    const bool ok = block.GetError() == 0;
    *table = ok ? block.GetInt16(kPbTable) : int16_t(0);
    *field = ok ? block.GetInt16(kPbField) : int16_t(0);
    *pointer = ok ? uint32_t(block.GetInt32(kPbHandle)) : 0;
}

// Starts a process at `entry` and answers its number, 0 on failure.
int32_t VEngine::NewProcess(uint32_t entry, const VString& name, int32_t stackSize, bool local)
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(entry));
    block.SetInt32(kPbArg1, 0);
    // The stack size is sent negated: 64000 goes out as -64000.
    block.SetInt32(kPbArg3, -stackSize);
    uint8_t p[256];
    // Cut to 79 so that the mark of a local process still fits into the 80 characters of the
    // block's field.
    name.ToPString(p, 79, kCharSetMac);
    if (local) {
        // Moves the characters one place to the right to make room for the '$' in front: "Import"
        // with length 6 becomes "$Import" with length 7. memmove is needed because source and
        // target overlap.
        std::memmove(p + 2, p + 1, p[0]);
        p[1] = '$';
        ++p[0];
    }
    block.SetPString(kPbText2, p, 80);
    CallSelector(158, block);
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

// Pair it with ResumeOtherProcesses and give both the same `withLogFile`, since the marker sent
// depends on it.
int16_t VEngine::SuspendOtherProcesses(bool withLogFile)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, withLogFile ? kLogFileMarker : kKeepLogMarker);
    block.SetInt16(kPbError, 0);
    CallSelector(443, block);
    return block.GetError();
}

int32_t VEngine::ResumeOtherProcesses(bool withLogFile)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, withLogFile ? kLogFileMarker : kKeepLogMarker);
    return CallSelector(444, block);
}

int32_t VEngine::ReleasePrinter() { return BareCall(*this, 557); }

uint32_t VEngine::GetInstance() { return uint32_t(Arg1Answer(*this, 432)); }

void VEngine::GetSpellerLibrary(uint32_t* library, int32_t* first, int16_t* second)
{
    PluginParamBlock block;
    CallSelector(565, block);
    // Answers all three values or zeros, so a library of 0 tells the caller that there is none to
    // use.
    const bool ok = block.GetError() == 0;
    *library = ok ? uint32_t(block.GetInt32(kPbHandle)) : 0;
    *first = ok ? block.GetInt32(kPbArg1) : 0;
    *second = ok ? block.GetInt16(kPbArg2) : int16_t(0);
}

void VEngine::GetLogFileName(VString& out) { TextAnswer(*this, 137, out); }

namespace {

// 150 and 151: the record image in a new handle at 266, freed after the call.
bool LoggedFieldCall(VEngine& engine, int16_t selector, int32_t context, int16_t field, const void* bytes,
                     int32_t length, PluginParamBlock& block)
{
    // The image is passed as a handle of its own, made from the caller's bytes; a negative length
    // counts as 0. False means that the handle couldn't be made or that the engine refused.
    Handle image = TbHandleNew(std::max(length, int32_t(0)));
    if (image == nullptr)
        return false;
    if (length > 0)
        std::memcpy(*image, bytes, size_t(length));
    // The block belongs to the caller, who reads the answer from it after true: the state from
    // kPbArg3, or the text from one of the text slots.
    block.SetInt32(kPbArg1, context);
    block.SetInt32(kPbArg2, field);
    block.SetInt32(kPbArg3, 5);
    block.SetHandle(kPbHandle, image);
    engine.CallSelector(selector, block);
    TbHandleDispose(image);
    return block.GetError() == 0;
}

}  // namespace

// kPbArg3 is a parameter on the way in and the state on the way out, so it means something only
// when the call succeeded. 0 is the answer for a failure.
int32_t VEngine::GetLoggedFieldState(int32_t context, int16_t field, const void* bytes, int32_t length)
{
    PluginParamBlock block;
    return LoggedFieldCall(*this, 150, context, field, bytes, length, block) ? block.GetInt32(kPbArg3) : 0;
}

// The text arrives in one of two ways: in a handle for long contents, or as a Pascal string at
// kPbText2. The handle is looked at first. After a failure `out` is empty.
void VEngine::GetLoggedFieldText(int32_t context, int16_t field, const void* bytes, int32_t length, VString& out)
{
    PluginParamBlock block;
    out.Clear();
    if (!LoggedFieldCall(*this, 151, context, field, bytes, length, block))
        return;
    Handle text = block.GetHandle(kPbValueHandle);
    if (text != nullptr && TbHandleIsValid(text)) {
        // Text and picture fields answer a handle (the caller's, freed here).
        const int32_t n = std::min<int32_t>(TbHandleGetSize(text), std::max<int32_t>(block.GetInt16(kPbValueLength), 0));
        out.FromBytes(*text, 0, n, kCharSetMac);
        TbHandleDispose(text);
        return;
    }
    GetText(block, kPbText2, 80, out);
}

// --- Dialogs and plug-in areas ------------------------------------------------------------------------

int32_t VEngine::SetEntryOptions(int32_t options, const VString& text, const VString& shortText)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, options);
    // Two texts with two limits: 247 characters for the first and 80 for the second.
    PutText(block, kPbText, text, 247);
    PutText(block, kPbText2, shortText, 80);
    return CallSelector(307, block);
}

// The address goes as a handle, so it isn't bound to the 255 characters of a Pascal string. The
// handle is freed once the call is back. -1 means that it couldn't be made.
int32_t VEngine::OpenURL(const VString& url)
{
    Handle text = ValueToTextHandle(url);
    if (text == nullptr)
        return -1;
    PluginParamBlock block;
    block.SetHandle(kPbHandle, text);
    const int32_t answer = CallSelector(264, block);
    TbHandleDispose(text);
    return answer;
}

int32_t VEngine::SetAreaDragProperties(int32_t context, uint32_t object)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, context);
    block.SetInt32(kPbHandle, int32_t(object));
    return CallSelector(524, block);
}

uint32_t VEngine::GetAreaDragProperties(int32_t context)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, context);
    // Cleared before the call; the answer is then read from this same slot.
    block.SetInt32(kPbHandle, 0);
    CallSelector(525, block);
    return block.GetError() == 0 ? uint32_t(block.GetInt32(kPbHandle)) : 0;
}

uint32_t VEngine::FindArea(uint32_t object)
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(object));
    CallSelector(536, block);
    return block.GetError() == 0 ? uint32_t(block.GetInt32(kPbHandle)) : 0;
}

namespace {

// The common part of the field and selection notifiers. Note the order in the block: the context
// comes first, at kPbArg1, then the dialog and the data.
PluginParamBlock NotifierBlock(uint32_t object, int32_t dialog, int32_t data, int32_t context)
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(object));
    block.SetInt32(kPbArg2, dialog);
    block.SetInt32(kPbArg3, data);
    block.SetInt32(kPbArg1, context);
    return block;
}

}  // namespace

int32_t VEngine::NotifyFieldChange(uint32_t object, int32_t dialog, int32_t data, int32_t context, int16_t table,
                                   int16_t field)
{
    PluginParamBlock block = NotifierBlock(object, dialog, data, context);
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    return CallSelector(501, block);
}

int32_t VEngine::NotifySelectionChange(uint32_t object, int32_t dialog, int32_t data, int32_t context,
                                       int16_t table)
{
    PluginParamBlock block = NotifierBlock(object, dialog, data, context);
    block.SetInt16(kPbTable, table);
    return CallSelector(502, block);
}

// Takes the same object and context that were given when the notifier was set; the context is
// again at kPbArg1.
int32_t VEngine::RemoveNotifier(uint32_t object, int32_t context)
{
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(object));
    block.SetInt32(kPbArg1, context);
    return CallSelector(503, block);
}

int32_t VEngine::NotifyVariableChange(uint32_t object, int32_t dialog, int32_t data, int32_t context,
                                      const VString& name, int32_t nameKind)
{
    // NotifierBlock can't be used here: this selector wants the dialog, the data and the context
    // in that order from kPbArg1 on. The name is put in first, so a local one is refused before
    // anything else is filled in.
    PluginParamBlock block;
    if (!PutVariableName(block, name, nameKind))
        return -1;
    block.SetInt32(kPbHandle, int32_t(object));
    block.SetInt32(kPbArg1, dialog);
    block.SetInt32(kPbArg2, data);
    block.SetInt32(kPbArg3, context);
    return CallSelector(500, block);
}

int32_t VEngine::DeclareVariable(int32_t context, const VString& name, int32_t nameKind)
{
    PluginParamBlock block;
    if (!PutVariableName(block, name, nameKind))
        return -1;
    block.SetInt32(kPbArg1, context);
    return CallSelector(514, block);
}

// Reads the text as type 11, a time (kTypeTime), and answers the number of seconds found at
// kPbLong. 0 can mean midnight or an error. FormatValue goes the other way.
int32_t VEngine::ParseValue(const VString& text)
{
    PluginParamBlock block;
    // The engine reads the type at 272; 284 carries it too, as the gateway always sent it.
    block.SetInt32(kPbArg1, 11);
    block.SetInt32(kPbArg4, 11);
    PutText(block, kPbText2, text, 80);
    CallSelector(61, block);
    return block.GetError() == 0 ? block.GetInt32(kPbLong) : 0;
}

// The seconds go in at kPbLong under type 11, and the text comes back at kPbText2 with at most 80
// characters.
void VEngine::FormatValue(int32_t context, int32_t seconds, VString& out)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, 11);
    block.SetInt32(kPbArg2, context);
    block.SetInt32(kPbLong, seconds);
    CallSelector(47, block);
    if (block.GetError() != 0) {
        out.Clear();
        return;
    }
    GetText(block, kPbText2, 80, out);
}

namespace {

// 534 and 538: the text as a handle and its length (392, 394), freed after the call.
bool TextBoxCall(VEngine& engine, int16_t selector, const VString& text, PluginParamBlock& block)
{
    // An empty text never reaches the engine. DrawTextBox then draws nothing, and MeasureTextBox
    // answers zeros.
    if (text.GetLength() == 0)
        return false;
    Handle h = VEngine::ValueToTextHandle(text);
    if (h == nullptr)
        return false;
    block.SetHandle(kPbValueHandle, h);
    // The length stops at the largest 16-bit number, while the handle itself keeps all of the
    // text.
    block.SetInt16(kPbValueLength, int16_t(std::min<int32_t>(TbHandleGetSize(h), 32767)));
    engine.CallSelector(selector, block);
    TbHandleDispose(h);
    return block.GetError() == 0;
}

}  // namespace

void VEngine::DrawTextBox(const VString& text, uint32_t object, int32_t dialog, int32_t data, int32_t context,
                          int16_t options)
{
    PluginParamBlock block;
    // The text occupies the value handle, which leaves the four argument slots for the object, the
    // dialog, the data and the context.
    block.SetInt32(kPbArg1, int32_t(object));
    block.SetInt32(kPbArg2, dialog);
    block.SetInt32(kPbArg3, data);
    block.SetInt32(kPbArg4, context);
    block.SetInt16(kPbWord, options);
    TextBoxCall(*this, 534, text, block);
}

void VEngine::MeasureTextBox(const VString& text, int16_t options, int16_t* width, int16_t* height, int32_t* lines)
{
    PluginParamBlock block;
    block.SetInt16(kPbWord, options);
    // The measures come back in slots with other names: the width in the table's, the height in
    // the field's, the number of lines in the record's.
    const bool ok = TextBoxCall(*this, 538, text, block);
    *width = ok ? block.GetInt16(kPbTable) : int16_t(0);
    *height = ok ? block.GetInt16(kPbField) : int16_t(0);
    *lines = ok ? block.GetInt32(kPbRecord) : 0;
}

// --- Dialog variables ---------------------------------------------------------------------

namespace {

constexpr int16_t kSelGetDialogValue = 205;
constexpr uint8_t kPictureRecord = 10;

// The value record of a dialog variable (205); false on failure.
bool DialogValueRecord(VEngine& engine, int32_t dialog, const VString& name, uint8_t* record)
{
    // The record is copied out before the lent block is freed at the end of this function. It is
    // written on success alone; the callers zero theirs beforehand.
    Lent lent(VEngine::kParameterRecordSize);
    if (!lent.Ok())
        return false;
    PluginParamBlock block;
    block.SetInt32(kPbArg1, dialog);
    // The dialog selectors read their names zero-terminated.
    uint8_t p[256];
    name.ToPString(p, 31, kCharSetMac);
    // The characters are copied without their length byte and closed with a zero. With at most 31
    // characters the string takes 32 bytes of the field.
    std::memcpy(block.bytes + kPbText2, p + 1, p[0]);
    block.bytes[kPbText2 + p[0]] = 0;
    block.SetInt32(kPbHandle, int32_t(lent.id));
    engine.CallSelector(kSelGetDialogValue, block);
    if (block.GetError() != 0)
        return false;
    std::memcpy(record, lent.block, VEngine::kParameterRecordSize);
    return true;
}

}  // namespace

VValue* VEngine::GetDialogValue(int32_t dialog, const VString& name)
{
    uint8_t record[kParameterRecordSize] = {};
    return DialogValueRecord(*this, dialog, name, record) ? RecordToValue(record, true) : nullptr;
}

// Like GetDialogValue, but a variable that doesn't hold a picture answers null. The caller owns
// the result.
VValue* VEngine::GetDialogPicture(int32_t dialog, const VString& name)
{
    uint8_t record[kParameterRecordSize] = {};
    if (!DialogValueRecord(*this, dialog, name, record))
        return nullptr;
    // The kind is noted before the conversion. The record is converted even when it isn't a
    // picture, because that is how its handles are released; the value is then thrown away.
    const bool picture = record[0] == kPictureRecord;
    VValue* value = RecordToValue(record, true);
    if (!picture) {
        delete value;
        return nullptr;
    }
    return value;
}

// --- Menus, pictures and objects over the gateway -----------------------------------------

namespace {

enum : int16_t {
    kSelLoadNamedHandle = 100,
    kSelStoreNamedHandle = 101,
    kSelStructureFile = 115,
    kSelLogFile = 137,
    kSelLoggedFieldTextRecord = 151,
    kSelSendAreaEvent = 180,
    kSelSharedResFile = 334,
    kSelHandleEventOutside = 360,
    kSelDialogObjectMethod = 393,
    kSelAbortRequested = 414,
    kSelSortSelectionRange = 504,
    kSelClaimPrinterWaiting = 556,
    kSelClaimPrinterAsking = 558,
    kSelNewKeyboardSettings = 591,
    kSelPassKeyboardSettings = 592,
};

// The number of zero bytes some callers want after a picture's data. Lengths reported by
// ValueToHandle for copied data leave them out.
constexpr int32_t kPictureExtra = 6;
constexpr int32_t kPathBufferSize = 260;
constexpr int32_t kNamedFileBufferSize = 512;
constexpr int32_t kLogFileRecordSize = 36;
constexpr int32_t kAreaAnswerRecordSize = 184;

// A new handle of the bytes, `extra` zero bytes after them.
Handle HandleOfBytes(const void* bytes, int32_t size, int32_t extra)
{
    // Zeroed memory supplies the extra bytes, so only the data has to be copied. `bytes` may be
    // null when the size is 0; the result is then a handle with nothing but the extra bytes.
    Handle h = TbHandleNewZeroed(std::max(size, int32_t(0)) + extra);
    if (h != nullptr && size > 0)
        std::memcpy(*h, bytes, size_t(size));
    return h;
}

// A handle's copy, `extra` zero bytes after its data.
Handle CopyOfHandle(Handle source, int32_t extra)
{
    // A handle whose block is gone counts as having nothing to copy. The source is left alone, and
    // the copy is the caller's.
    if (source == nullptr || *source == nullptr)
        return nullptr;
    return HandleOfBytes(*source, TbHandleGetSize(source), extra);
}

// 6 zero bytes after the picture, its size word set to the new length.
Handle WithPictureTrailer(Handle picture)
{
    // Takes the picture over: the same handle comes back enlarged, or null after it has been
    // disposed of. Callers must go on with the result and not with what they passed.
    if (picture == nullptr)
        return nullptr;
    const int32_t size = TbHandleGetSize(picture);
    TbHandleSetSize(picture, size + kPictureExtra);
    // The size is read back, since that shows whether the handle could really grow.
    if (TbHandleGetSize(picture) != size + kPictureExtra) {
        TbHandleDispose(picture);
        return nullptr;
    }
    std::memset(*picture + size, 0, kPictureExtra);
    // The size word is big-endian and has 16 bits. For 1,000 bytes of data the new length is
    // 1,006, stored as 0x03 and 0xEE. Above 65,535 the low 16 bits are kept: 70,006 is stored as
    // 4,470.
    const uint16_t length = uint16_t(size + kPictureExtra);
    (*picture)[0] = char(length >> 8);
    (*picture)[1] = char(length);
    return picture;
}

}  // namespace

// Made at the first request and kept; the engine object owns it. Callers mustn't delete it, and
// LoadDatabaseInfo makes it go away.
VDesignResFile* VEngine::GetDesignResFile()
{
    if (fDesignResFile == nullptr)
        fDesignResFile = new VDesignResFile();
    return fDesignResFile;
}

VEngine::~VEngine()
{
    // The two file objects are what the getters below and above hand out without giving them away,
    // so they end with the engine object.
    delete fSharedResFile;
    delete fDesignResFile;
}

// Builds a menu with a submenu of fields for each visible table, and answers null if no table
// qualifies. The top menu hangs on `parent` if there is one, otherwise on `owner`. `excludedTypes`
// is a set of characters, one for each field type to leave out.
VMenu* VEngine::BuildTableFieldMenu(VFrame* owner, const VString& title, VMenu* parent, const VString* excludedTypes,
                                    bool custom)
{
    std::u16string excluded;
    if (excludedTypes != nullptr) {
        excluded.assign(size_t(excludedTypes->GetLength()), u'\0');
        if (!excluded.empty())
            excludedTypes->ToUniChars(excluded.data(), 0, int32_t(excluded.size()));
    }
    VMenu* top = nullptr;
    const int16_t tables = CountTables(custom);
    for (int16_t table = 1; table <= tables; ++table) {
        if (!IsTableVisible(table, custom))
            continue;
        std::vector<int16_t> fields;
        const int16_t count = CountFields(table, custom);
        for (int16_t field = 1; field <= count; ++field) {
            const int16_t type = GetFieldType(table, field, custom);
            // A type is stored in the set as its number plus one, so alpha (0) is the character 1
            // and doesn't clash with a zero character; text (2) is 3. A field whose type is
            // unknown (-1) isn't looked up and stays.
            if (type >= 0 && excluded.find(char16_t(type + 1)) != std::u16string::npos)
                continue;
            fields.push_back(field);
        }
        if (fields.empty())
            continue;
        // Made only when the first table with fields turns up, so a database without any leaves no
        // empty menu behind.
        if (top == nullptr) {
            top = parent != nullptr ? new VMenu(parent, 0) : new VMenu(owner, 0);
            top->SetTitle(title);
        }
        VStr<255> tableName;
        GetTableName(tableName, table, custom);
        auto* submenu = new VMenu(top, 0);
        submenu->SetTitle(tableName);
        new VMenuItemSub(top, 0, tableName, submenu);
        for (int16_t field : fields) {
            // This test works on the items alone: the field was already counted when it was
            // decided whether the table gets a submenu.
            if (!FieldAttributeClear8(table, field, custom))
                continue;
            VStr<255> fieldName;
            GetFieldName(fieldName, table, field, custom);
            // Table and field in one number, the table in the upper 16 bits: table 3, field 7
            // gives 196615. Dividing by 65536 gives the table, the remainder the field. The item
            // carries it both as its command and as its data.
            const int32_t command = int32_t(table) * 65536 + field;
            auto* item = new VMenuItemText(submenu, command, fieldName);
            item->SetData(command);
        }
    }
    return top;
}

// Answers a picture handle that the caller owns, or null for an image without data or of another
// kind. How it gets there depends on the kind and on `copy`.
Handle VEngine::PictDataToHandle(VImageData& data, bool copy, bool record)
{
    Handle h = data.GetHandle();
    if (h == nullptr || *h == nullptr)
        return nullptr;
    switch (data.GetImageKind()) {
    case kImagePict:
        if (copy)
            return CopyOfHandle(h, 0);
        // Without `copy` the image gives its handle away and has none afterwards. Use this only if
        // the image is no longer needed.
        return data.DetachHandle();
    case kImageEmf: {
        // The metafile stays with its owner: a copy is drawn into the recorded picture.
        (void)record;
        Handle metafile = CopyOfHandle(h, 0);
        // The copied metafile is a means to an end and is freed below, whether a picture came out
        // of it or not. WithPictureTrailer accepts the null of a failed conversion.
        Handle picture = metafile != nullptr ? MetafileToPicture(metafile) : nullptr;
        if (metafile != nullptr)
            TbHandleDispose(metafile);
        return WithPictureTrailer(picture);
    }
    default: return nullptr;
    }
}

// Adds 6 zero bytes after the data, as WithPictureTrailer does, but leaves the picture's first two
// bytes alone. If the handle can't grow it is freed and null is answered; with `copy` false the
// image's data has then gone with it.
Handle VEngine::TextToPictureHandle(VImageData& data, bool copy)
{
    Handle picture = PictDataToHandle(data, copy, false);
    if (picture == nullptr)
        return nullptr;
    const int32_t size = TbHandleGetSize(picture);
    TbHandleSetSize(picture, size + kPictureExtra);
    if (TbHandleGetSize(picture) != size + kPictureExtra) {
        TbHandleDispose(picture);
        return nullptr;
    }
    std::memset(*picture + size, 0, kPictureExtra);
    return picture;
}

// Gives the raw bytes of an image, picture, blob or text in a new handle of the caller's; the
// value keeps its data. Other kinds answer null and a length of 0.
Handle VEngine::ValueToHandle(const VValue& value, int32_t* length, bool extra, bool record)
{
    const int32_t more = extra ? kPictureExtra : 0;
    Handle h = nullptr;
    int32_t size = 0;
    if (auto* image = dynamic_cast<const VImageData*>(&value)) {
        // Pictures are copied here and not through PictDataToHandle, which would detach the handle
        // from a value that is const.
        if (image->GetImageKind() == kImagePict) {
            Handle data = image->GetHandle();
            size = data != nullptr ? TbHandleGetSize(data) : 0;
            h = data != nullptr ? CopyOfHandle(data, more) : nullptr;
        } else {
            // For a metafile the reported length is that of the whole handle; the picture made
            // from it already ends in its own zero bytes.
            h = PictDataToHandle(const_cast<VImageData&>(*image), false, record);
            size = h != nullptr ? TbHandleGetSize(h) : 0;
        }
    } else if (auto* picture = dynamic_cast<const VPictureValue*>(&value)) {
        size = std::max(picture->GetDataLength(), int32_t(0));
        h = HandleOfBytes(size > 0 ? *picture->GetData() : nullptr, size, more);
    } else if (auto* blob = dynamic_cast<const VBlob*>(&value)) {
        size = blob->GetSize();
        Ptr bytes = const_cast<VBlob*>(blob)->LockData();
        h = HandleOfBytes(bytes, size, more);
        const_cast<VBlob*>(blob)->UnlockData();
    } else if (auto* text = dynamic_cast<const VString*>(&value)) {
        std::vector<char> chars(size_t(text->GetLength()) + 1);
        text->ToCString(chars.data(), int32_t(chars.size()), kCharSetMac);
        // A text counts up to its first zero character. "abc" with `extra` gives a handle of 9
        // bytes and a length of 3.
        size = int32_t(std::strlen(chars.data()));
        h = HandleOfBytes(chars.data(), size, more);
    }
    // `length` may be null. When no handle was made it is set to 0, even if the size was already
    // known.
    if (length != nullptr)
        *length = h != nullptr ? size : 0;
    return h;
}

void VEngine::RunDialogObjectMethod(uint32_t context, const VString& name, int16_t event)
{
    PluginParamBlock block;
    block.Set<uint32_t>(kPbArg1, context);
    // Like the other dialog call, this one wants a zero-terminated name: at most 31 characters and
    // the zero, which the copy below includes.
    char cut[32] = {};
    name.ToCString(cut, sizeof cut, kCharSetMac);
    std::memcpy(block.bytes + kPbText2, cut, std::strlen(cut) + 1);
    block.SetInt16(kPbArg2, event);
    CallSelector(kSelDialogObjectMethod, block);
}

// The settings object is registered for this call and retired after it, so the id can't be used
// later. A null object, or a gateway that takes no addresses, sends 0.
int16_t VEngine::PassKeyboardSettings(VObject* settings)
{
    PluginParamBlock block;
    const uint32_t id = settings != nullptr && gGatewayAddressServices.Installed()
                            ? gGatewayAddressServices.Register(settings)
                            : 0;
    block.Set<uint32_t>(kPbHandle, id);
    CallSelector(kSelPassKeyboardSettings, block);
    if (id != 0)
        gGatewayAddressServices.Retire(id);
    return block.GetError();
}

VObject* VEngine::NewKeyboardSettings()
{
    PluginParamBlock block;
    CallSelector(kSelNewKeyboardSettings, block);
    // The server hands the object over in the 8 bytes at kPbLong8 (the block never
    // leaves this program); nothing while none is served.
    if (block.GetError() != 0)
        return nullptr;
    void* settings = reinterpret_cast<void*>(uintptr_t(block.Get<uint64_t>(kPbLong8)));
    // The address is checked while it is still a bare pointer, before it is used as an object.
    // What comes back is then the caller's to delete.
    if (!VKeyboardSettings::IsLive(settings))
        return nullptr;
    // The caller's from here: the engine's id for it goes.
    if (gGatewayAddressServices.Installed())
        gGatewayAddressServices.Retire(block.Get<uint32_t>(kPbHandle));
    return static_cast<VKeyboardSettings*>(settings);
}

// Looks for the handle under `name` first and, if the engine reports an error, under `context`
// followed by `name`. The handle stored in `out` is a copy that the caller owns.
bool VEngine::LoadNamedHandle(Handle* out, const VString& name, const VString& context)
{
    if (out == nullptr)
        return false;
    // One attempt. True means that the engine reported no error; if it gave no usable handle,
    // `out` keeps what it had, so set it to null before the call.
    auto ask = [&](const VString& stored) {
        PluginParamBlock block;
        // 255 characters fit here: the text starts at 10, its length byte and characters end at
        // 265, and the handle slot follows at 266.
        PutText(block, kPbText, stored, 255);
        CallSelector(kSelLoadNamedHandle, block);
        if (block.GetError() != 0)
            return false;
        Handle answer = block.GetHandle(kPbHandle);
        if (answer != nullptr && TbHandleIsValid(answer)) {
            *out = CopyOfHandle(answer, 0);
            TbHandleDispose(answer);
        }
        return true;
    };
    if (ask(name))
        return true;
    uint8_t first[256], rest[256];
    context.ToPString(first, 255, kCharSetMac);
    name.ToPString(rest, 255, kCharSetMac);
    VStr<255> second;
    second.FromPString(first, kCharSetMac);
    second.AppendPString(rest, kCharSetMac);
    return ask(second);
}

bool VEngine::StoreNamedHandle(Handle data, const VString& name, const VString& context, int32_t value)
{
    if (data == nullptr)
        return false;
    // The data is locked for the call and then put back to the state it was in, not simply
    // unlocked, because the caller may have had it locked already.
    const uint8_t state = TbHandleGetState(data);
    TbHandleLock(data);
    PluginParamBlock block;
    PutText(block, kPbText, name, 255);
    PutText(block, kPbText2, context, 80);
    block.SetHandle(kPbHandle, data);
    // The size is sent next to the handle. The handle stays with the caller.
    block.SetInt32(kPbArg1, TbHandleGetSize(data));
    block.SetInt32(kPbArg2, value);
    CallSelector(kSelStoreNamedHandle, block);
    TbHandleSetState(data, state);
    return block.GetError() == 0;
}

// The engine writes the path into the lent buffer. The folder object is new and the caller's; null
// means an error or an empty path.
VFolder* VEngine::GetPathFolder()
{
    Lent buffer(kPathBufferSize);
    if (!buffer.Ok())
        return nullptr;
    PluginParamBlock block;
    block.SetInt32(kPbArg3, int32_t("PATH"_os));
    block.SetInt32(kPbArg4, int32_t(buffer.id));
    // The buffer's size goes as an integer into the first 4 bytes of the slot used elsewhere for a
    // real number.
    block.SetInt32(kPbReal, kPathBufferSize);
    CallSelector(kSelStructureFile, block);
    if (block.GetError() != 0)
        return nullptr;
    // strnlen stops at the end of the buffer, so a path that fills it without a terminating zero
    // is still read within bounds.
    const std::string path(buffer.block, strnlen(buffer.block, kPathBufferSize));
    return path.empty() ? nullptr : new VFolder(path.c_str());
}

// Selector 137 is used in three ways: as a plain text answer in GetLogFileName, as a record in
// GetLogFileRecord, and here with a buffer whose id is at kPbArg3. A 0 at kPbArg1 means that there
// is no file, even without an error.
VFile* VEngine::GetNamedFile()
{
    Lent buffer(kNamedFileBufferSize);
    if (!buffer.Ok())
        return nullptr;
    PluginParamBlock block;
    block.SetInt32(kPbArg2, int32_t("MMMM"_os));
    block.SetInt32(kPbArg3, int32_t(buffer.id));
    block.SetInt32(kPbArg4, kNamedFileBufferSize);
    CallSelector(kSelLogFile, block);
    if (block.GetError() != 0 || block.GetInt32(kPbArg1) == 0)
        return nullptr;
    const std::string path(buffer.block, strnlen(buffer.block, kNamedFileBufferSize));
    return path.empty() ? nullptr : new VFile(path.c_str());
}

// The result is that of the call, not a sign that the record was copied. `destination` is written
// only if the answered id leads to a block; it must have room for 36 bytes.
int32_t VEngine::GetLogFileRecord(uint8_t* destination)
{
    PluginParamBlock block;
    const int32_t answer = CallSelector(kSelLogFile, block);
    // The record comes as the id of the host's 36 bytes.
    const void* record = block.GetError() == 0 && gGatewayAddressServices.Lookup != nullptr
                             ? gGatewayAddressServices.Lookup(block.Get<uint32_t>(kPbHandle))
                             : nullptr;
    if (destination != nullptr && record != nullptr)
        std::memcpy(destination, record, kLogFileRecordSize);
    return answer;
}

void VEngine::GetLoggedFieldTextRecord(int32_t record, int16_t field, const void* bytes, int32_t length, VString& out)
{
    // Emptied before the call, so a failure leaves no old text behind.
    out.ClearText(false);
    PluginParamBlock block;
    if (!LoggedFieldCall(*this, kSelLoggedFieldTextRecord, record, field, bytes, length, block))
        return;
    if (block.GetError() == 0)
        GetText(block, kPbText2, 80, out);
}

namespace {

// Sends one event to an area, given as a region or a frame: `kind` tells the engine how to read
// `shape`. Both outputs may be null.
bool AreaEvent(VEngine& engine, uint32_t shape, int32_t kind, const TbRect& rect, int32_t value, int32_t data,
               uint8_t* record, int32_t* answer)
{
    PluginParamBlock block;
    block.Set<uint32_t>(kPbHandle, shape);
    block.SetInt32(kPbArg1, kind);
    // The rectangle is packed into two 32-bit slots as four 16-bit numbers in the order top, left,
    // bottom, right.
    block.SetInt16(kPbArg2, rect.top);
    block.SetInt16(kPbArg2 + 2, rect.left);
    block.SetInt16(kPbArg3, rect.bottom);
    block.SetInt16(kPbArg3 + 2, rect.right);
    block.SetInt32(kPbArg4, value);
    block.SetInt32(kPbLong, data);
    engine.CallSelector(kSelSendAreaEvent, block);
    if (block.GetError() != 0)
        return false;
    // The handle slot, which carried the shape, now holds the answer. The record is copied only if
    // the handle is at least 184 bytes long, so a shorter one leaves `record` as it was and the
    // method still answers true.
    Handle answerRecord = block.GetHandle(kPbHandle);
    if (record != nullptr && answerRecord != nullptr && TbHandleIsValid(answerRecord) &&
        TbHandleGetSize(answerRecord) >= kAreaAnswerRecordSize)
        std::memcpy(record, *answerRecord, kAreaAnswerRecordSize);
    if (answer != nullptr)
        *answer = block.GetInt32(kPbArg1);
    return true;
}

}  // namespace

bool VEngine::SendAreaRegionEvent(Handle region, const TbRect& rect, int32_t value, int32_t data, uint8_t* record,
                                  int32_t* answer)
{
    return AreaEvent(*this, uint32_t(reinterpret_cast<uintptr_t>(region)), kEngineKindRegion, rect, value, data,
                     record, answer);
}

bool VEngine::SendAreaFrameEvent(VObject* frame, const TbRect& rect, int32_t value, int32_t data, uint8_t* record,
                                 int32_t* answer)
{
    // The frame has an id for the time of this event alone. It is retired before returning, so an
    // answer that refers to it can't be followed later.
    const uint32_t id = frame != nullptr && gGatewayAddressServices.Installed()
                            ? gGatewayAddressServices.Register(frame)
                            : 0;
    const bool sent = AreaEvent(*this, id, kEngineKindFrame, rect, value, data, record, answer);
    if (id != 0)
        gGatewayAddressServices.Retire(id);
    return sent;
}

// Has the engine open the file (flag 1) and wraps its reference. The object belongs to the engine
// object: callers don't delete it, and a second call or ReleaseSharedResFile makes the earlier
// pointer invalid.
VMacResFile* VEngine::OpenSharedResFile()
{
    PluginParamBlock block;
    block.SetByte(kPbFlag1, 1);
    CallSelector(kSelSharedResFile, block);
    const int16_t ref = block.GetError() == 0 ? int16_t(block.GetInt32(kPbArg1)) : int16_t(0);
    if (ref == 0)
        return nullptr;
    // The old object is replaced only after the engine has given a new reference. If that fails,
    // the one held so far stays usable.
    delete fSharedResFile;
    fSharedResFile = new VMacResFile(ref);
    return fSharedResFile;
}

int32_t VEngine::ReleaseSharedResFile()
{
    // The wrapper goes first and the engine is told afterwards with flag 0, so no object is left
    // that refers to a released file.
    delete fSharedResFile;
    fSharedResFile = nullptr;
    PluginParamBlock block;
    block.SetByte(kPbFlag1, 0);
    return CallSelector(kSelSharedResFile, block);
}

// The request stays with the caller. The result is a separate handle, which the caller has to
// free, or null.
Handle VEngine::SortSelectionRange(Handle request)
{
    if (request == nullptr)
        return nullptr;
    PluginParamBlock block;
    block.SetHandle(kPbHandle, request);
    CallSelector(kSelSortSelectionRange, block);
    if (block.GetError() != 0)
        return nullptr;
    Handle applied = block.GetHandle(kPbHandle);
    // If the engine answers the request's own handle there is no separate result, and null is
    // returned. Otherwise the caller gets a copy, and the engine's handle isn't disposed of here.
    return applied != nullptr && applied != request && TbHandleIsValid(applied) ? CopyOfHandle(applied, 0) : nullptr;
}

// The engine answers the number of the process that owns the printer, 0 for none. `isOwner` may be
// null; it is set to whether that is the current process, and to false after an error.
bool VEngine::ClaimPrinter(bool wait, bool* isOwner)
{
    PluginParamBlock block;
    CallSelector(wait ? kSelClaimPrinterWaiting : kSelClaimPrinterAsking, block);
    const bool ok = block.GetError() == 0;
    const int32_t owner = block.GetInt32(kPbArg1);
    // The current process is asked for only if there is an owner. Without that test a failed
    // CurrentProcess, which answers 0, would match an unowned printer.
    const bool mine = ok && owner != 0 && owner == CurrentProcess();
    if (isOwner != nullptr)
        *isOwner = mine;
    if (!ok)
        return false;
    // The two modes answer differently. Suppose process 7 owns the printer and is also the current
    // one: both modes return false and set `isOwner`. If another process owns it, waiting gives
    // true and asking gives false.
    if (wait)
        return !mine;
    return owner == 0;
}

// Lets the engine deal with an event. True means that it handled it.
bool VEngine::HandleEventOutsideDialog(uint8_t* event)
{
    Lent copy(kEventRecordBytes);
    if (!copy.Ok() || event == nullptr)
        return false;
    std::memcpy(copy.block, event, kEventRecordBytes);
    PluginParamBlock block;
    block.SetInt32(kPbHandle, int32_t(copy.id));
    block.SetInt32(kPbArg1, 0);
    CallSelector(kSelHandleEventOutside, block);
    // The event is copied back in each case, since the engine may have changed it. Callers should
    // go on with the event as it is after the call, also when the answer is false.
    std::memcpy(event, copy.block, kEventRecordBytes);
    return block.GetError() == 0 && block.GetInt32(kPbArg2) != 0;
}

// An error reads as no request to abort, so a process isn't stopped because the question failed.
bool VEngine::ProcessAbortRequested(int32_t process)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, process);
    CallSelector(kSelAbortRequested, block);
    return block.GetError() == 0 && block.GetByte(kPbFlag1) != 0;
}
