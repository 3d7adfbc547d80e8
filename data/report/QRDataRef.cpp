/*
 * Resolves the data behind a report column, giving it a name, a value, a type, a sort criterion
 * and a stored chunk. Field references check their numbers against the engine's current structure
 * before asking for a value. Formula references keep a tokenised line as their master copy, but
 * evaluate and display it through its text. Formula code that comes from text, a document or an
 * older file passes through the same retokenising step, which refuses what does not fit the
 * structure. The reader at the end picks the class by chunk id and lets the object load itself.
 * Token lines are raw handles, so ownership has to be followed by hand.
 */
#include "data/report/QRDataRef.h"

#include "data/report/QREnvironmentRestorer.h"
#include "engine/records/SelectionSort.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "framework/files/VIFFFile.h"
#include "language/code/MethodParser.h"
#include "language/code/MethodRetokeniser.h"
#include "language/code/Tokeniser.h"
#include "language/code/TokensToText.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

// The gateway's selectors of the structure.
constexpr int16_t kSelectorCountFields = 10;
constexpr int16_t kSelectorFieldProperties = 12;

std::string ToStd(const VString& s)
{
    // Two bytes for each character plus room for the terminator: 10 characters get 22 bytes. The
    // result is built from a C string, so it ends at the first zero byte.
    std::vector<char> buffer(size_t(s.GetLength()) * 2 + 2);
    s.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
    return buffer.data();
}

std::string FromU16(const std::u16string& text)
{
    VStr<255> s;
    s.FromUniChars(text.data(), 0, int32_t(text.size()));
    std::string out;
    // Longer texts than the fixed string are taken character by character.
    if (int32_t(text.size()) > 255) {
        // Here a character below 256 keeps its code as one byte, and a higher one becomes a
        // question mark.
        for (char16_t c : text)
            out.push_back(c < 256 ? char(c) : '?');
        return out;
    }
    return ToStd(s);
}

// Names are classified by their prefix: "<>" names an interprocess variable, any other
// name a process variable.
constexpr int32_t kVariableByPrefix = 10;

VStr<255> ToV(const std::string& text) { return VStr<255>(text.c_str()); }

// Table numbers start at 1. The engine pointer is tested first, so callers that get true may use
// gEngine without a test of their own.
bool InTable(int16_t table)
{
    return gEngine && table >= 1 && table <= gEngine->CountTables(false);
}

// InTable must come first: it guards the engine pointer and the table number that CountFields is
// given.
bool InFields(int16_t table, int16_t field)
{
    return InTable(table) && field >= 1 && field <= gEngine->CountFields(table, false);
}

// The subtable's field array of a subtable field (selector 12 answers it in the
// handle slot), or null.
Handle SubtableFields(int16_t table, int16_t field)
{
    if (!InFields(table, field) || gEngine->GetFieldType(table, field, false) != kQRTypeSubtable)
        return nullptr;
    // The block carries both the request and the answer: the handle slot is read after the call,
    // and only when the error is 0.
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    block.SetInt32(kPbArg1, 0);
    gEngine->CallSelector(kSelectorFieldProperties, block);
    return block.GetError() == 0 ? block.GetHandle(kPbHandle) : nullptr;
}

} // namespace

// Table 0 goes with the subtable's handle, so the fields counted are those of the handle and not
// of a numbered table. The answer comes back in the first argument slot.
int16_t QRSubfieldCount(int16_t table, int16_t field)
{
    Handle fields = SubtableFields(table, field);
    if (!fields)
        return 0;
    PluginParamBlock block;
    block.SetInt16(kPbTable, 0);
    block.SetHandle(kPbHandle, fields);
    gEngine->CallSelector(kSelectorCountFields, block);
    return block.GetError() == 0 ? block.GetInt16(kPbArg1) : int16_t(0);
}

// Either output may be null when the caller does not want it, and both stay untouched when the
// result is false. Only a subfield below 1 is refused here; one too high is left to the gateway's
// error.
bool QRSubfieldInfo(int16_t table, int16_t field, int16_t subfield, std::string* name, int16_t* type)
{
    Handle fields = SubtableFields(table, field);
    if (!fields || subfield < 1)
        return false;
    PluginParamBlock block;
    block.SetInt16(kPbTable, 0);
    block.SetHandle(kPbHandle, fields);
    block.SetInt16(kPbField, subfield);
    block.SetInt32(kPbArg1, 0);
    gEngine->CallSelector(kSelectorFieldProperties, block);
    if (block.GetError() != 0)
        return false;
    // The name is a length byte followed by that many characters, without a terminator: a first
    // byte of 4 takes the 4 bytes after it.
    if (name) {
        const uint8_t* p = block.bytes + kPbText;
        *name = std::string(reinterpret_cast<const char*>(p + 1), p[0]);
    }
    if (type)
        *type = block.GetInt16(kPbArg1);
    return true;
}

// The set differs from the sortable one in both directions: text (2) is accepted here but not
// there, while date (4), boolean (6) and time (11) are sortable but not accepted here.
bool CQR_Data_Ref::CanSubtotalType(uint8_t t)
{
    return t == 0 || t == 1 || t == 2 || t == 8 || t == 9 || t == 14 || t == 15 || t == 16 || t == 18 || t == 21
        || (t >= 24 && t <= 29);
}

// Text (2) is absent, so a text field adds no sort criterion; formulas make their own exception
// for it in AddSortCriterion.
bool CQR_Data_Ref::IsSortableType(uint8_t t)
{
    return t == 0 || t == 1 || t == 4 || t == 6 || t == 8 || t == 9 || t == 11 || (t >= 14 && t <= 18) || t == 21
        || t == 22 || (t >= 24 && t <= 29) || t == 32;
}

bool CQR_Data_Ref::CanSubtotal() { return CanSubtotalType(GetKind()); }
bool CQR_Data_Ref::IsSortable() { return IsSortableType(GetKind()); }

// ---- fields

void CQR_Data_Field_Ref::GetName(std::string& out, int16_t, bool custom) const
{
    out.clear();
    if (!gEngine)
        return;
    VStr<255> table, field;
    gEngine->GetTableName(table, fTable, custom);
    gEngine->GetFieldName(field, fTable, fField, custom);
    out = "[" + ToStd(table) + "]" + ToStd(field);
    // A subfield's name is added after an apostrophe, giving [Table]Field'Sub. GetShortName relies
    // on these separators.
    if (fSubfield != 0) {
        std::string sub;
        QRSubfieldInfo(fTable, fField, fSubfield, &sub, nullptr);
        out += "'" + sub;
    }
}

// Cuts the full name after its last separator: [Table]Field becomes Field, and [Table]Field'Sub
// becomes Sub. Without an engine the name is empty, nothing is found and it stays empty.
void CQR_Data_Field_Ref::GetShortName(std::string& out) const
{
    GetName(out, fTable, true);
    const size_t cut = fSubfield != 0 ? out.find('\'') : out.find(']');
    if (cut != std::string::npos)
        out.erase(0, cut + 1);
}

// For a subfield the parent field must still be a subtable, and the type is that of the subfield.
// Anything that does not resolve, or has a negative type, is undefined, which is neither sortable
// nor fit for subtotals.
uint8_t CQR_Data_Field_Ref::GetKind()
{
    if (!InFields(fTable, fField))
        return kQRTypeUndefined;
    const int16_t type = gEngine->GetFieldType(fTable, fField, false);
    if (fSubfield == 0)
        return type < 0 ? uint8_t(kQRTypeUndefined) : uint8_t(type);
    int16_t subType = -1;
    if (type != kQRTypeSubtable || !QRSubfieldInfo(fTable, fField, fSubfield, nullptr, &subType) || subType < 0)
        return kQRTypeUndefined;
    return uint8_t(subType);
}

// A subfield has no single value for a record, so it gives null here; its values are fetched one
// at a time with GetValueCount and GetSubValue.
VValue* CQR_Data_Field_Ref::GetValue()
{
    if (fSubfield != 0 || !InFields(fTable, fField))
        return nullptr;
    return gEngine->GetFieldValue(fTable, fField, false);
}

void CQR_Data_Field_Ref::LoadValue(std::unique_ptr<VValue>& slot)
{
    if (fSubfield != 0 || !InFields(fTable, fField)) {
        // The slot is emptied so that the value of the record before does not remain in it.
        slot.reset();
        return;
    }
    gEngine->LoadFieldValue(fTable, fField, slot);
}

// A plain field counts as one value even if it no longer exists; a subfield has as many as the
// current record has subrecords, possibly none.
int32_t CQR_Data_Field_Ref::GetValueCount()
{
    if (fSubfield == 0)
        return 1;
    if (!InFields(fTable, fField))
        return 0;
    return gEngine->CountSubrecords(fTable, fField);
}

VValue* CQR_Data_Field_Ref::GetSubValue(int32_t n)
{
    // GetKind checks the whole chain of table, field, subtable and subfield, so one test covers
    // them all.
    if (fSubfield == 0 || GetKind() == kQRTypeUndefined)
        return nullptr;
    return gEngine->GetFieldValueAt(fTable, fField, int16_t(n), fSubfield, false);
}

// The parameter chooses whose list of criteria grows, while the criterion names the field's own
// table. The two differ when a report on one table sorts by a field of another.
void CQR_Data_Field_Ref::AddSortCriterion(int16_t table, bool ascending)
{
    if (!IsSortable())
        return;
    SortCriterion c;
    c.ascending = ascending ? 1 : 0;
    c.isField = 1;
    c.field = fField;
    c.table = fTable;
    TableSortCriteria(table).push_back(c);
}

int32_t CQR_Data_Field_Ref::WriteTo(CIFF_File& file) const
{
    // The size is declared in advance as three longs of 4 bytes, 12 in all, so table, field and
    // subfield are each widened from 16 bits. ReadFrom expects the same order.
    int32_t r = file.BeginChunk(kQRFieldChunk, 12);
    if (r == 0)
        r = file.WriteLong(fTable);
    if (r == 0)
        r = file.WriteLong(fField);
    if (r == 0)
        r = file.WriteLong(fSubfield);
    if (r == 0)
        r = file.EndChunk();
    return r;
}

int32_t CQR_Data_Field_Ref::ReadFrom(CIFF_File& file)
{
    int32_t v[3] = {};
    // The second argument is a length in bytes, not a count: 12 fills the three longs.
    if (int32_t r = file.ReadLongs(v, 12))
        return r;
    const int16_t table = int16_t(v[0]), field = int16_t(v[1]);
    // The check precedes the assignments, so a refused chunk leaves the reference as it was.
    if (!InTable(table) || field < 0 || field > gEngine->CountFields(table, false))
        return kQRBadReference;
    fTable = table;
    fField = field;
    fSubfield = int16_t(v[2]);
    return 0;
}

std::unique_ptr<CQR_Data_Ref> CQR_Data_Field_Ref::Copy() const
{
    return std::make_unique<CQR_Data_Field_Ref>(fTable, fField, fSubfield);
}

// ---- formulas

namespace {

// Gives a new handle that the receiver must dispose of. A null source yields an empty handle
// rather than null, so an empty formula is recognised by its size.
Handle CopyHandle(Handle h)
{
    if (!h)
        return TbHandleNew(0);
    const int32_t size = TbHandleGetSize(h);
    Handle copy = TbHandleNew(size);
    if (copy && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

// The tokeniser keeps what resolves to nothing as a text token, and a field token may
// name a table or field the structure no longer has: such a formula cannot run.
bool HoldsUnresolvedText(Handle line)
{
    int16_t position = 0;
    uint8_t token[kTokenBufferSize + 256];
    uint8_t kind;
    // ReadLineToken advances the position, so the loop walks the line token by token up to its
    // end.
    while ((kind = ReadLineToken(line, token, &position)) != kTokEnd) {
        if (kind == kTokTextLine)
            return true;
        if (kind == kTokField) {
            int16_t field, table;
            // In a field token the field number is at byte 2 and the table number at byte 4. They
            // are copied out because the byte buffer promises no alignment for 16-bit values.
            // Table 0 is not checked against the structure.
            std::memcpy(&field, token + 2, 2);
            std::memcpy(&table, token + 4, 2);
            if (table != 0 && !InFields(table, field))
                return true;
        }
    }
    return false;
}

// The line tokenised again from its text; null when it does not parse or names a
// table or field the structure lacks.
Handle Retokenise(const std::string& text)
{
    if (text.empty())
        return nullptr;
    // A field reference the structure lacks is refused by the parser.
    {
        std::u16string wide;
        // The cast through uint8_t prevents sign extension: byte 0xE9 becomes 0x00E9, where a
        // signed char would give 0xFFE9.
        for (char c : text)
            wide.push_back(char16_t(uint8_t(c)));
        CParser parser(false);
        if (parser.ParseLine(nullptr, wide) != kParseAccepted)
            return nullptr;
    }
    Handle line = NewTokenLine();
    if (!line)
        return nullptr;
    if (!TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), false)
        || TbHandleGetSize(line) == 0 || ValidateTokenisedLine(nullptr, line) != 0 || HoldsUnresolvedText(line)) {
        TbHandleDispose(line);
        return nullptr;
    }
    return line;
}

std::string LineText(Handle line)
{
    if (!line || TbHandleGetSize(line) == 0)
        return {};
    CTokens2Text text(line, nullptr);
    // The detokeniser marks each token's style; the formula's text is without them.
    return FromU16(WithoutMarkers(text.GetText()));
}

} // namespace

// The constructor takes its own copy, so the caller still owns the handle passed in and must
// dispose of it, as FromText and FromStoredCode do.
CQR_Data_Formula_Ref::CQR_Data_Formula_Ref(Handle code, int16_t number) : fCode(CopyHandle(code))
{
    SetNumber(number);
}

CQR_Data_Formula_Ref::~CQR_Data_Formula_Ref()
{
    if (fCode)
        TbHandleDispose(fCode);
}

std::unique_ptr<CQR_Data_Formula_Ref> CQR_Data_Formula_Ref::FromText(const std::string& text, int16_t number)
{
    Handle line = Retokenise(text);
    if (!line)
        return nullptr;
    auto ref = std::make_unique<CQR_Data_Formula_Ref>(line, number);
    TbHandleDispose(line);
    return ref;
}

namespace {

// A stored line that passes the structure check, in its text's tokens; null when it
// does not.
Handle CheckedLine(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() > 32000)
        return nullptr;
    Handle stored = TbHandleNew(int32_t(bytes.size()));
    if (!stored)
        return nullptr;
    std::memcpy(*stored, bytes.data(), bytes.size());
    Handle line = nullptr;
    if (ValidateTokenisedLine(nullptr, stored) == 0 && !HoldsUnresolvedText(stored))
        line = Retokenise(LineText(stored));
    TbHandleDispose(stored);
    return line;
}

} // namespace

std::unique_ptr<CQR_Data_Formula_Ref> CQR_Data_Formula_Ref::FromStoredCode(const std::vector<uint8_t>& code,
    bool olderTokens, int16_t number)
{
    // A line that is still null here, because the tokens are older or the check failed, leads to
    // the conversion. If that fails too, the reference is made with a null line, so the caller
    // gets an object with empty text and not a null pointer.
    Handle line = olderTokens ? nullptr : CheckedLine(code);
    if (!line) {
        std::vector<uint8_t> current;
        if (ConvertOldMethodResource(code, current) == 0)
            line = CheckedLine(current);
    }
    auto ref = std::make_unique<CQR_Data_Formula_Ref>(line, number);
    if (line)
        TbHandleDispose(line);
    return ref;
}

// Number and name must change together: the name is also the variable that receives the formula's
// result, so number 3 gives C3.
void CQR_Data_Formula_Ref::SetNumber(int16_t n)
{
    fNumber = n;
    fName = "C" + std::to_string(n);
}

std::string CQR_Data_Formula_Ref::Text() const { return LineText(fCode); }

// The text is given only for a table that exists; otherwise the long name is empty.
void CQR_Data_Formula_Ref::GetName(std::string& out, int16_t table, bool namesOnly) const
{
    if (namesOnly) {
        out = fName;
        return;
    }
    out.clear();
    if (InTable(table))
        out = Text();
}

VValue* CQR_Data_Formula_Ref::GetValue()
{
    if (!gEngine)
        return nullptr;
    // The environment object lives until the function returns, so both the evaluation and the
    // setting of the variable take place within it.
    CQR_FormulaEnvironment environment(fDocument);
    VValue* v = gEngine->EvaluateFormula(ToV(Text()));
    // The result is also put into the process variable named after the formula, such as C3, where
    // other code can read it by that name. The caller still owns the returned value.
    if (v)
        gEngine->SetVariable(*v, ToV(fName), kVariableByPrefix, 0);
    return v;
}

// The type is known only by running the formula, so the first call evaluates it and sets its
// variable as GetValue does. The answer is kept, even when it is undefined, and later calls do not
// run the formula again until ReadFrom resets it.
uint8_t CQR_Data_Formula_Ref::GetKind()
{
    if (fResultType == kQRTypeUnknown) {
        std::unique_ptr<VValue> v(GetValue());
        fResultType = v ? VEngine::KindToLanguageType(v->GetKind()) : uint8_t(kQRTypeUndefined);
    }
    return fResultType;
}

void CQR_Data_Formula_Ref::AddSortCriterion(int16_t table, bool ascending)
{
    const uint8_t t = GetKind();
    if (!IsSortableType(t) && t != kQRTypeText)
        return;
    // The table's formula list receives its own copy of the code, so it does not depend on this
    // reference staying alive.
    std::vector<Handle>& formulas = TableSortFormulas(table);
    formulas.push_back(CopyHandle(fCode));
    SortCriterion c;
    c.ascending = ascending ? 1 : 0;
    c.isField = 0;
    // Taken after the push, the size is the formula's position counted from 1: the first formula
    // gets 1, the second 2. Moving this line above the push would make it one too low.
    c.field = int16_t(formulas.size());
    c.table = table;
    TableSortCriteria(table).push_back(c);
}

int32_t CQR_Data_Formula_Ref::WriteTo(CIFF_File& file) const
{
    const int32_t n = fCode ? TbHandleGetSize(fCode) : 0;
    // The size is left open because the code's length varies. The chunk holds the length as a
    // long, the code bytes, then the number as a word.
    int32_t r = file.BeginChunk(kQRFormulaChunk, kIFFSizeUnknown);
    if (r == 0)
        r = file.WriteLong(n);
    if (r == 0 && n > 0)
        r = file.WriteBytes(*fCode, n);
    if (r == 0)
        r = file.WriteWord(fNumber);
    if (r == 0)
        r = file.EndChunk();
    return r;
}

int32_t CQR_Data_Formula_Ref::ReadFrom(CIFF_File& file)
{
    int32_t n = 0;
    if (int32_t r = file.ReadLongs(&n, 4))
        return r;
    IFFContext* context = file.GetCurrentContext();
    // The length itself took 4 bytes of the chunk, so in a chunk of 20 bytes the code can have at
    // most 16. This is tested before the buffer is allocated, so a damaged length cannot ask for a
    // huge one.
    if (n <= 0 || (context && n > context->chunkSize - 4))
        return kQRBadReference;
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (int32_t r = file.ReadBytes(bytes.data(), n))
        return r;
    // Code written in the other byte order is converted as the structure files convert
    // their lines; code whose tokens do not walk to its length is refused.
    if (context && context->swap && !ConvertCodeLine(false, n, bytes.data()))
        return kQRBadReference;
    Handle stored = TbHandleNew(n);
    if (!stored)
        return kQRBadReference;
    std::memcpy(*stored, bytes.data(), size_t(n));
    // Code read from a file is not trusted: its references are checked, then it goes
    // through its text.
    if (HoldsUnresolvedText(stored)) {
        TbHandleDispose(stored);
        return kQRBadReference;
    }
    const std::string text = LineText(stored);
    TbHandleDispose(stored);
    Handle line = Retokenise(text);
    if (!line)
        return kQRBadReference;
    // The old code is replaced only once the new line exists; the error returns above leave the
    // reference with its former formula.
    if (fCode)
        TbHandleDispose(fCode);
    fCode = line;
    int16_t number = -1;
    // The number is optional. With 14 bytes of code 18 bytes are done: a chunk of 20 still holds
    // the number, while one of 18 does not and the number stays -1.
    if (!context || context->bytesDone + 2 <= context->chunkSize) {
        if (file.ReadWords(&number, 2) != 0)
            number = -1;
    }
    SetNumber(number);
    fResultType = kQRTypeUnknown;
    return 0;
}

// Code and number are copied but not the known result type, so the copy evaluates the formula
// again when first asked for its kind.
std::unique_ptr<CQR_Data_Ref> CQR_Data_Formula_Ref::Copy() const
{
    return std::make_unique<CQR_Data_Formula_Ref>(fCode, fNumber);
}

// ---- variables

VValue* CQR_Data_Var_Ref::GetValue()
{
    // An unset name gives null without asking the engine.
    if (!gEngine || fName.empty())
        return nullptr;
    return gEngine->GetVariableValue(ToV(fName), kVariableByPrefix);
}

int32_t CQR_Data_Var_Ref::WriteTo(CIFF_File& file) const
{
    int32_t r = file.BeginChunk(kQRVariableChunk, kIFFSizeUnknown);
    if (r == 0)
        r = file.WriteString(ToV(fName));
    if (r == 0)
        r = file.EndChunk();
    return r;
}

int32_t CQR_Data_Var_Ref::ReadFrom(CIFF_File& file)
{
    VStr<255> name;
    // The name is read into a local string first, so a failed read keeps the old one.
    if (int32_t r = file.ReadString(name))
        return r;
    fName = ToStd(name);
    return 0;
}

std::unique_ptr<CQR_Data_Ref> CQR_Data_Var_Ref::Copy() const { return std::make_unique<CQR_Data_Var_Ref>(fName); }

// The object is created empty and then fills itself from the chunk. If that fails it is destroyed,
// so the caller never receives a half-read reference; an unknown chunk id gives the same error as
// a bad reference.
std::unique_ptr<CQR_Data_Ref> ReadDataRef(CIFF_File& file, OSType chunk, int32_t* error)
{
    std::unique_ptr<CQR_Data_Ref> ref;
    if (chunk == kQRFieldChunk)
        ref = std::make_unique<CQR_Data_Field_Ref>();
    else if (chunk == kQRFormulaChunk)
        ref = std::make_unique<CQR_Data_Formula_Ref>(nullptr, -1);
    else if (chunk == kQRVariableChunk)
        ref = std::make_unique<CQR_Data_Var_Ref>();
    if (!ref) {
        *error = kQRBadReference;
        return nullptr;
    }
    *error = ref->ReadFrom(file);
    if (*error != 0)
        return nullptr;
    return ref;
}
