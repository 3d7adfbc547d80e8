// The gateway's operations: each one block, one selector (two for a few), the answer
// read from the same block.
#include "framework/core/VEngine.h"

#include "framework/core/VBlob.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/services/GatewayAddressServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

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

constexpr int32_t kCustomNumbering = 911;

void SetCustom(PluginParamBlock& block, bool custom) { block.SetInt32(kPbArg4, custom ? kCustomNumbering : 0); }

// A string into the block as a Pascal string of at most `capacity` characters.
void PutText(PluginParamBlock& block, int32_t offset, const VString& text, int32_t capacity)
{
    uint8_t p[256];
    text.ToPString(p, std::min<int32_t>(capacity, 255), kCharSetMac);
    block.SetPString(offset, p, capacity);
}

void GetText(const PluginParamBlock& block, int32_t offset, int32_t capacity, VString& out)
{
    const int32_t length = std::min<int32_t>(block.bytes[offset], capacity);
    out.FromBytes(block.bytes + offset + 1, 0, length, kCharSetMac);
}

// A host block holding `bytes` and its id for a 32-bit field; both null when the
// gateway takes no addresses.
struct Lent {
    Ptr block = nullptr;
    uint32_t id = 0;
    explicit Lent(int32_t size)
    {
        if (!gGatewayAddressServices.Installed())
            return;
        block = TbPtrNewZeroed(std::max(size, int32_t(1)));
        if (block != nullptr)
            id = gGatewayAddressServices.Register(block);
    }
    ~Lent()
    {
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

bool EngineSelectorGoesPositive(int16_t selector)
{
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

int32_t VEngine::CallSelector(int16_t selector, PluginParamBlock& block)
{
    return Call(EngineSelectorGoesPositive(selector) ? selector : int16_t(-selector), block);
}

// --- Structure ----------------------------------------------------------------------------

int16_t VEngine::CountTables(bool custom)
{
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
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbArg1, 0);
    SetCustom(block, custom);
    engine.CallSelector(kSelFieldProperties, block);
    return block;
}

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
    const bool ok = block.GetError() == 0;
    *relatedTable = ok ? block.GetInt16(kPbArg1) : int16_t(0);
    *relatedField = ok ? block.GetInt16(kPbArg2) : int16_t(0);
    // The service answers the field's attribute word where selector 12 does, at 284.
    *attributes = ok ? block.GetInt32(kPbArg4) : 0;
}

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
    std::string text = "[" + std::string(reinterpret_cast<char*>(a + 1), a[0]) + "]" +
                       std::string(reinterpret_cast<char*>(b + 1), b[0]);
    inOut.FromBytes(text.data(), 0, int32_t(text.size()), kCharSetMac);
    return inOut;
}

int16_t VEngine::FindField(const VString& reference, int16_t* table, int16_t* field, bool custom)
{
    PluginParamBlock block;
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
    text.ToPString(p, 253, kCharSetMac);
    std::string whole = "[" + std::string(reinterpret_cast<char*>(p + 1), p[0]) + "]";
    VText reference;
    reference.FromBytes(whole.data(), 0, int32_t(whole.size()), kCharSetMac);
    int16_t table = 0, field = 0;
    return FindField(reference, &table, &field, custom);
}

namespace {

bool MapTable(VEngine& engine, int16_t selector, int16_t* table, int16_t* field)
{
    PluginParamBlock block;
    engine.CallSelector(kSelHasCustomTitles, block);
    if (block.GetError() != 0 || block.GetInt32(kPbArg1) == 0)
        return false;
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

int32_t TableCall(VEngine& engine, int16_t selector, int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    return engine.CallSelector(selector, block);
}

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
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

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
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) + 1 : 0;
}

int32_t VEngine::CurrentRecordNumber(int16_t table)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    CallSelector(kSelCurrentRecordNumber, block);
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
    return block.GetError() == 0 && block.GetInt32(kPbArg1) == 1;
}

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

VValue* VEngine::GetFieldValue(int16_t table, int16_t field, bool custom, int32_t valueKind)
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    SetCustom(block, custom);
    CallSelector(kSelGetFieldValue, block);
    if (block.GetError() != 0)
        return nullptr;
    VValue* value = BlockToValue(block);
    // The handles the block answers are the caller's: the value holds its own copy.
    const int32_t type = block.GetInt32(kPbArg1);
    if (type == kTypeText || type == kTypePictureOld || type == kTypeBlob) {
        Handle h = block.GetHandle(kPbValueHandle);
        if (h != nullptr && TbHandleIsValid(h))
            TbHandleDispose(h);
    }
    if (value != nullptr && valueKind != kValueEmpty && value->GetKind() != valueKind) {
        if (VValue* wanted = NewValueOfKind(valueKind)) {
            value->ConvertInto(*wanted);
            delete value;
            value = wanted;
        }
    }
    return value;
}

bool VEngine::SetFieldValue(const VValue& value, int16_t table, int16_t field, bool custom)
{
    const int16_t type = GetFieldType(table, field, custom);
    if (type < 0)
        return false;
    const int32_t kind = value.GetKind();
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
        PutText(block, kPbText2, text, 80);
        break;
    }
    case kTypeReal: block.SetReal(kPbReal, value.GetReal()); break;
    case kTypeDate: {
        DateRecord d;
        value.GetDate(d);
        block.Set<DateRecord>(kPbDate, d);
        break;
    }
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
        block.SetInt16(kPbValueLength, int16_t(std::min<int32_t>(TbHandleGetSize(h), 32767)));
        break;
    }
    case kTypeBlob: {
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
        block.SetInt16(kPbValueLength, size < 32768 ? int16_t(size) : int16_t(-1));
        break;
    }
    default:
        // Pictures travel only as their own data; no other kind is stored in them.
        return false;
    }
    SetCustom(block, custom);
    CallSelector(kSelSetFieldValue, block);
    if (h != nullptr)
        TbHandleDispose(h);
    return block.GetError() == 0;
}

// --- Variables, formulas, methods ----------------------------------------------------------------

namespace {

// The name into 10 and the interprocess flag into 8; false for a local name.
bool PutVariableName(PluginParamBlock& block, const VString& name, int32_t nameKind)
{
    uint8_t p[32];
    const int32_t kind = VEngine::ClassifyVariableName(p, name, nameKind);
    if (kind == 0)
        return false;
    block.SetPString(kPbText, p, 31);
    block.SetByte(kPbFlag1, kind == 2 ? 1 : 0);
    return true;
}

}  // namespace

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

Handle VEngine::ValueToTextHandle(const VString& text)
{
    const int32_t capacity = std::min<int32_t>(text.GetLength() * 2 + 1, kRecordTextLimit);
    Handle h = TbHandleNew(capacity);
    if (h == nullptr)
        return nullptr;
    text.ToCString(reinterpret_cast<char*>(*h), capacity, kCharSetMac);
    const int32_t length = int32_t(strnlen(reinterpret_cast<const char*>(*h), size_t(capacity)));
    TbHandleSetSize(h, length);
    return h;
}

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
    TbHandleDispose(text);
    Handle tokens = parse.GetError() == 0 ? TbHandleFrom32(uint32_t(parse.GetInt32(kPbArg1))) : nullptr;
    if (tokens == nullptr || !TbHandleIsValid(tokens))
        return nullptr;
    Lent record(kParameterRecordSize);
    VValue* answer = nullptr;
    if (record.Ok()) {
        uint8_t* r = reinterpret_cast<uint8_t*>(record.block);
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
        if (r[0] != 255)
            ClearValueRecord(r);
    }
    TbHandleDispose(tokens);
    return answer;
}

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

int32_t VEngine::CompareTexts(const uint8_t* text1, int32_t length1, const uint8_t* text2, int32_t length2)
{
    const uint8_t wildcard = uint8_t(WildcardChar());
    const bool swap = std::memchr(text1, wildcard, size_t(std::max(length1, 0))) != nullptr &&
                      std::memchr(text2, wildcard, size_t(std::max(length2, 0))) == nullptr;
    const uint8_t* a = swap ? text2 : text1;
    const uint8_t* b = swap ? text1 : text2;
    const int32_t la = std::max(swap ? length2 : length1, 0);
    const int32_t lb = std::max(swap ? length1 : length2, 0);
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
    const int32_t sign = r == 0 ? 0 : r == 1 ? 1 : -1;
    return swap ? -sign : sign;
}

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

int32_t Arg1Answer(VEngine& engine, int16_t selector)
{
    PluginParamBlock block;
    engine.CallSelector(selector, block);
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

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

void VEngine::DelayProcess(int32_t ticks, int32_t process)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg2, ticks);
    block.SetInt32(kPbArg1, process);
    CallSelector(kSelDelayProcess, block);
}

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
    return answer && answer != picture && TbHandleIsValid(answer) ? answer : nullptr;
}

// --- Names and texts --------------------------------------------------------------------------

namespace {

void NameOfNumber(VEngine& engine, int16_t selector, int16_t number, VString& out)
{
    PluginParamBlock block;
    block.SetInt16(kPbWord, number);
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
        out.SetNull(true);
        return;
    }
    GetText(block, kPbText, 247, out);
}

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

int32_t VEngine::Alert(const VString& text)
{
    bool sent = false;
    AlertCall(*this, kSelAlert, text, &sent);
    return sent ? 0 : -1;
}

bool VEngine::Confirm(const VString& text)
{
    bool sent = false;
    PluginParamBlock block = AlertCall(*this, kSelConfirm, text, &sent);
    return sent && block.GetError() == 0 && block.GetInt32(kPbArg2) == 1;
}

// --- Windows, tool bar, host state ----------------------------------------------------------------

int32_t VEngine::ProcessOfFrontWindow(bool activeOnly)
{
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
    const bool ok = block.GetError() == 0;
    *shown = ok && block.GetByte(kPbArg1) != 0;
    *height = ok ? int16_t(block.GetInt32(kPbArg2)) : int16_t(0);
}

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
