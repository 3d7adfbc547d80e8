/*
 * Builds, names, compares, streams and finds descriptors of method code by reading raw records out
 * of handles. A descriptor starts from an index, a number or a stream, and may lack its name or
 * number until ResolveName looks them up in the method records, form list or field array. GetName
 * and Equals resolve first for that reason, and GetName then lets the kind compose its text. Each
 * ReadFrom must take exactly the words its WriteTo put, in the same order. Strings are Pascal
 * strings, a length byte followed by the characters.
 */
#include "language/code/CodeDescriptors.h"

#include "language/code/CodeHelpers.h"

#include "framework/core/VStreamVIT.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/FieldReferences.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Layout of a project-method record: the name at offset 0, in 32 bytes (length byte and up to 31
// characters), then the code number as a word at 32. Records follow each other every 44 bytes.
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodRecordCode = 32;
// The form list opens with 6 bytes whose first word is the form count. Each 270-byte record has
// the form's name at 0, its id at 32 and its method's code number at 40.
constexpr int32_t kFormListFirst = 6;
constexpr int32_t kFormRecordSize = 270;
constexpr int32_t kFormRecordId = 32;
constexpr int32_t kFormRecordMethod = 40;
constexpr int32_t kObjectKind = 8;
constexpr int32_t kObjectInheritedTable = 12;
constexpr int32_t kObjectInheritedForm = 14;
constexpr int16_t kReadFailed = -1;

int16_t Word(const uint8_t* p)
{
    // Copied bytewise because a record's word may lie at an odd address. The value is taken in the
    // machine's own byte order.
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void CopyName(StringPtr out, ConstStringPtr in, int max)
{
    // The output needs room for max + 1 bytes, the length byte included. A longer name is cut
    // without notice.
    const int n = std::min<int>(in[0], max);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, in + 1, size_t(n));
}

void Append(StringPtr out, ConstStringPtr s)
{
    // The output must be a full 256-byte buffer, since the sum may grow to 255 characters. With
    // 250 already there, a 10-character string adds only its first 5.
    const int n = std::min<int>(s[0], 255 - out[0]);
    std::memcpy(out + 1 + out[0], s + 1, size_t(n));
    out[0] = uint8_t(out[0] + n);
}

void AppendItem(StringPtr out, int16_t list, int16_t item)
{
    uint8_t s[256];
    GetIndexedString(s, list, item);
    Append(out, s);
}

// A table's own name; a subtable's path name.
void TableName(Handle table, StringPtr out)
{
    out[0] = 0;
    // A table number of 0 sends a non-null handle to the path name, which is how a subtable gets
    // its text.
    if (const int16_t number = FieldArrayTableNumber(table))
        CodeTableName(number, out);
    else if (table)
        FieldPathName(table, 0, out);
}

// The project-method records and their count.
const uint8_t* MethodRecords(int32_t* count)
{
    Handle records = gInterpreterServices.MethodRecords(count);
    if (!records || !*records) {
        *count = 0;
        return nullptr;
    }
    *count = std::min(*count, TbHandleGetSize(records) / kMethodRecordSize);
    // The reported count is held to the whole records the handle has room for: 100 bytes give at
    // most 2. The pointer returned leads into the handle's block, so it is good only while that
    // block stays in place.
    return reinterpret_cast<const uint8_t*>(*records);
}

struct FormList {
    const uint8_t* records = nullptr;
    int16_t count = 0;
    const uint8_t* At(int16_t index) const  // 1-based
    {
        // Index 2 gives offset 6 + 270 = 276. An index outside 1 to count gives null, which the
        // descriptor constructors rely on to detect a missing form.
        return index >= 1 && index <= count ? records + kFormListFirst + (index - 1) * kFormRecordSize : nullptr;
    }
};

FormList FormsOf(Handle table)
{
    FormList list;
    Handle h = table ? gMethodCodeServices.TableFormList(table) : nullptr;
    if (!h || !*h || TbHandleGetSize(h) < 2)
        return list;
    list.records = reinterpret_cast<const uint8_t*>(*h);
    // The stored count is not taken at its word: a 546-byte handle has room for (546 - 6) / 270 =
    // 2 records, so a stored 5 becomes 2 and a negative count becomes 0.
    const int32_t room = (TbHandleGetSize(h) - kFormListFirst) / kFormRecordSize;
    list.count = int16_t(std::clamp<int32_t>(Word(list.records), 0, std::max<int32_t>(room, 0)));
    return list;
}

// Walks the list in order and returns the first form with this id. The 1-based index is written
// only on a hit, so a caller must test the result before using it.
const uint8_t* FormById(Handle table, int16_t formId, int16_t* index = nullptr)
{
    FormList forms = FormsOf(table);
    for (int16_t i = 1; i <= forms.count; ++i)
        if (Word(forms.At(i) + kFormRecordId) == formId) {
            if (index)
                *index = i;
            return forms.At(i);
        }
    return nullptr;
}


void Unknown(StringPtr out)
{
    out[0] = 2;
    out[1] = out[2] = '?';
}

} // namespace

// ---- ACodeDesc ----------------------------------------------------------------------

int32_t ACodeDesc::ReadFrom(VStreamVIT* stream, int32_t)
{
    int16_t number = 0, kind = 0;
    if (int32_t e = stream->GetWord(&number))
        return e;
    if (int32_t e = stream->GetWord(&kind))
        return e;
    // Both words are read before either field changes, so a failed read leaves number and kind as
    // they were. The kind from the stream replaces the one the constructor set.
    fNumber = number;
    fKind = kind;
    return 0;
}

int32_t ACodeDesc::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = stream->PutWord(fNumber))
        return e;
    return stream->PutWord(fKind);
}

void ACodeDesc::GetName(StringPtr out, int16_t maximum, bool skipAvailability)
{
    out[0] = 0;
    // Resolving comes before the availability test because it may be what fills fNumber, as it
    // does for a trigger. A name that can't be resolved is shown as empty.
    if (!ResolveName())
        return;
    if (ChecksAvailability() && !skipAvailability && !gMethodCodeServices.CodeAvailable(fNumber)) {
        GetIndexedString(out, kListCodeUnavailable, 1);
    } else {
        KindName(out);
    }
    // Only the length byte is lowered; the characters past it stay in the buffer. A negative
    // maximum gives an empty name. The buffer must still hold the uncut name, as the cut comes
    // last.
    if (out[0] > maximum)
        out[0] = uint8_t(std::max<int16_t>(maximum, 0));
}

void ACodeDesc::SetName(ConstStringPtr name)
{
    if (name)
        CopyName(fName, name, 31);
    else
        fName[0] = 0;
}

bool ACodeDesc::Equals(ACodeDesc& other)
{
    // The results are ignored on purpose: the calls matter for the numbers they fill in. Without
    // them a fresh trigger descriptor, whose number starts at 0, would compare by that 0.
    ResolveName();
    other.ResolveName();
    return fKind == other.fKind && fNumber == other.fNumber;
}

// ---- AProcDesc ----------------------------------------------------------------------

AProcDesc::AProcDesc(int16_t value, bool byNumber) : ACodeDesc(kCodeProject, 0)
{
    // The value has two meanings: a code number, whose name is looked up later, or a 1-based
    // position in the method records, read at once.
    if (byNumber) {
        fNumber = value;
        return;
    }
    fNameKnown = true;
    int32_t count = 0;
    const uint8_t* records = MethodRecords(&count);
    if (value < 1 || value > count) {
        // A position outside the records shows as two question marks with number 0. The name
        // already counts as known, so no later lookup replaces it.
        Unknown(fName);
        return;
    }
    // Position 3 starts at byte 2 * 44 = 88, so its code number is read at 88 + 32 = 120.
    const uint8_t* r = records + (value - 1) * kMethodRecordSize;
    CopyName(fName, r, 31);
    fNumber = Word(r + kMethodRecordCode);
}

AProcDesc::AProcDesc(ConstStringPtr name) : ACodeDesc(kCodeProject, 0)
{
    // Made from a name alone, the number stays 0: ResolveName searches by number and is satisfied
    // once a name is known.
    CopyName(fName, name, 31);
    fNameKnown = true;
}

int32_t AProcDesc::ReadFrom(VStreamVIT* stream, int32_t param)
{
    // The old name belongs to the old number, so it is dropped before reading. The next
    // ResolveName then searches for the number just read.
    fNameKnown = false;
    fName[0] = 0;
    return ACodeDesc::ReadFrom(stream, param);
}

int32_t AProcDesc::WriteTo(VStreamVIT* stream) { return ACodeDesc::WriteTo(stream); }

bool AProcDesc::ResolveName()
{
    // A miss is not remembered: the name stays unknown and the next call searches again, so a
    // method that appears later is found.
    if (!fNameKnown) {
        int32_t count = 0;
        const uint8_t* records = MethodRecords(&count);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* r = records + i * kMethodRecordSize;
            if (Word(r + kMethodRecordCode) == fNumber) {
                CopyName(fName, r, 31);
                fNameKnown = true;
                break;
            }
        }
    }
    return fNameKnown;
}

ACodeDesc* AProcDesc::Clone() const
{
    // Cloned by number, which needs no method records. A known name is copied, a given one
    // included, and an unknown one is left for the copy to look up.
    AProcDesc* copy = new AProcDesc(fNumber, true);
    if (copy && fNameKnown) {
        std::memcpy(copy->fName, fName, sizeof fName);
        copy->fNameKnown = true;
    }
    return copy;
}

void AProcDesc::KindName(StringPtr out) { CopyName(out, fName, 31); }

void AProcDesc::SetName(ConstStringPtr name)
{
    ACodeDesc::SetName(name);
    fNameKnown = true;
}

void AProcDesc::RememberCodeHandle() { fCodeHandle = gMethodCodeServices.LoadedCodeHandle(fNumber); }

// ---- Table references ---------------------------------------------------------------

int32_t ATableCodeDesc::WriteTable(VStreamVIT* stream)
{
    // A null table is written as a single 0 word, and so is a reference whose table number is 0.
    // ReadTable stops at the same word, so the two must change together.
    const FieldPath reference = fTable ? MakeFieldReference(fTable, 0) : FieldPath{};
    if (int32_t e = stream->PutWord(reference.table))
        return e;
    if (reference.table == 0)
        return 0;
    if (int32_t e = stream->PutWord(reference.field))
        return e;
    if (int32_t e = stream->PutWord(reference.stepCount))
        return e;
    for (int16_t i = 0; i < reference.stepCount; ++i)
        if (int32_t e = stream->PutWord(reference.steps[i]))
            return e;
    return 0;
}

int32_t ATableCodeDesc::ReadTable(VStreamVIT* stream)
{
    fTable = nullptr;
    FieldPath reference;
    if (int32_t e = stream->GetWord(&reference.table))
        return e;
    if (reference.table == 0)
        return 0;
    if (int32_t e = stream->GetWord(&reference.field))
        return e;
    if (int32_t e = stream->GetWord(&reference.stepCount))
        return e;
    // Checked before the loop, because the count comes from the stream and decides how many steps
    // are stored into the reference.
    if (reference.stepCount < 0 || reference.stepCount > 5)
        return kReadFailed;
    for (int16_t i = 0; i < reference.stepCount; ++i)
        if (int32_t e = stream->GetWord(&reference.steps[i]))
            return e;
    // The steps lead through subtable fields; a table reference names field 0 of the
    // structure reached, so the last step is the subtable field itself.
    if (reference.stepCount == 0) {
        fTable = TableFieldArrayOf(reference.table);
        return 0;
    }
    int16_t field = 0;
    FieldPath owner = reference;
    --owner.stepCount;
    Handle structure = ResolveFieldReference(owner, &field);
    // The field must exist and be a subtable before its structure is asked for. A path that no
    // longer fits the structure leaves fTable null but still returns 0, since the stream itself
    // was read in full.
    fTable = structure && field >= 1 && field <= FieldArrayCount(structure) &&
                     FieldArrayType(structure, field) == kFieldSubtable
                 ? FieldArraySubtable(structure, field)
                 : nullptr;
    return 0;
}

// ---- ALayoutDesc ----------------------------------------------------------------------

ALayoutDesc::ALayoutDesc(Handle table, int16_t formIndex) : ATableCodeDesc(kCodeForm, table)
{
    // Set even when the form is missing, so the question marks stay as the name and ResolveName
    // does not search.
    fNameKnown = true;
    const uint8_t* form = table ? FormsOf(table).At(formIndex) : nullptr;
    if (!form) {
        Unknown(fFormName);
        return;
    }
    CopyName(fFormName, form, 31);
    fFormId = Word(form + kFormRecordId);
    fNumber = Word(form + kFormRecordMethod);
}

ALayoutDesc* ALayoutDesc::ForFormHandle(Handle table, Handle form)
{
    ALayoutDesc* d = new ALayoutDesc();
    if (d) {
        // Only the table and the form id are set here. The form's name and its method's number
        // stay empty until ResolveName finds the id in the table's form list.
        d->fTable = table;
        d->fFormId = gMethodCodeServices.RegisteredFormId(form);
    }
    return d;
}

int32_t ALayoutDesc::ReadFrom(VStreamVIT* stream, int32_t param)
{
    fNameKnown = false;
    if (int32_t e = ACodeDesc::ReadFrom(stream, param))
        return e;
    if (int32_t e = ReadTable(stream))
        return e;
    return stream->GetWord(&fFormId);
}

int32_t ALayoutDesc::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = ACodeDesc::WriteTo(stream))
        return e;
    if (int32_t e = WriteTable(stream))
        return e;
    return stream->PutWord(fFormId);
}

bool ALayoutDesc::ResolveName()
{
    if (!fNameKnown && fFormId != 0 && fTable) {
        if (const uint8_t* form = FormById(fTable, fFormId)) {
            CopyName(fFormName, form, 31);
            // The number is taken afresh from the form record along with the name, so it replaces
            // one read from a stream. Once the name is known, neither is read again.
            fNumber = Word(form + kFormRecordMethod);
            fNameKnown = true;
        }
    }
    return fNameKnown;
}

ACodeDesc* ALayoutDesc::Clone() const
{
    ALayoutDesc* copy = new ALayoutDesc();
    if (!copy)
        return nullptr;
    copy->fNumber = fNumber;
    copy->fTable = fTable;
    copy->fFormId = fFormId;
    copy->fNameKnown = fNameKnown;
    if (fNameKnown)
        std::memcpy(copy->fFormName, fFormName, sizeof fFormName);
    return copy;
}

void ALayoutDesc::KindName(StringPtr out)
{
    // Starts with the table's name, then adds item 3 of the code-names list and the form name.
    // Append goes on from the length already in the output, so this order is the order shown.
    TableName(fTable, out);
    AppendItem(out, kListCodeNames, 3);
    Append(out, fFormName);
}

// ---- AScriptDynaDesc -------------------------------------------------------------------

AScriptDynaDesc::AScriptDynaDesc(Handle table, int16_t formIndex, const uint8_t* object)
    : ATableCodeDesc(kCodeObject, table)
{
    fNameKnown = true;
    const uint8_t* form = table ? FormsOf(table).At(formIndex) : nullptr;
    if (form) {
        CopyName(fFormName, form, 31);
        fFormId = Word(form + kFormRecordId);
    } else {
        Unknown(fFormName);
    }
    if (object) {
        fNumber = GetObjectMethodNumber(object);
        // A nonzero inherited table marks an object that comes from another form. KindName tests
        // that same field, so the form word is kept only together with it.
        if (Word(object + kObjectInheritedTable) != 0) {
            fInheritedTable = Word(object + kObjectInheritedTable);
            fInheritedForm = Word(object + kObjectInheritedForm);
        }
        // The full 256 bytes take a Pascal string of any length; CopyName then cuts it to the 63
        // characters the field holds.
        uint8_t name[256];
        gMethodCodeServices.GetObjectName(object, name);
        CopyName(fObjectName, name, 63);
    }
}

AScriptDynaDesc::AScriptDynaDesc(Handle table, int16_t formId, int16_t number, ConstStringPtr formName,
                                 ConstStringPtr objectName)
    : ATableCodeDesc(kCodeObject, table), fFormId(formId), fNameKnown(true)
{
    fNumber = number;
    CopyName(fFormName, formName, 31);
    CopyName(fObjectName, objectName, 63);
}

int32_t AScriptDynaDesc::ReadFrom(VStreamVIT* stream, int32_t param)
{
    fNameKnown = false;
    if (int32_t e = ACodeDesc::ReadFrom(stream, param))
        return e;
    if (int32_t e = ReadTable(stream))
        return e;
    if (int32_t e = stream->GetWord(&fFormId))
        return e;
    int16_t length = 0;
    if (int32_t e = stream->GetWord(&length))
        return e;
    if (length < 0)
        return kReadFailed;
    uint8_t bytes[256];
    int32_t left = length;
    fObjectName[0] = 0;
    // All the bytes are read even though at most 63 are kept, so the stream ends up just past the
    // name. A length of 300 is read as 256 and then 44 bytes.
    while (left > 0) {
        const int32_t n = std::min<int32_t>(left, int32_t(sizeof bytes));
        if (int32_t e = stream->GetBytes(bytes, n))
            return e;
        // Only the first pass has all of the length still left, so later chunks can't overwrite
        // the name.
        if (fObjectName[0] == 0 && length == left) {
            const int keep = std::min<int32_t>(n, 63);
            fObjectName[0] = uint8_t(keep);
            std::memcpy(fObjectName + 1, bytes, size_t(keep));
        }
        left -= n;
    }
    return 0;
}

int32_t AScriptDynaDesc::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = ACodeDesc::WriteTo(stream))
        return e;
    if (int32_t e = WriteTable(stream))
        return e;
    if (int32_t e = stream->PutWord(fFormId))
        return e;
    // The length goes out as a word although the string keeps it in one byte, matching the word
    // ReadFrom takes first.
    if (int32_t e = stream->PutWord(fObjectName[0]))
        return e;
    return stream->PutBytes(fObjectName + 1, fObjectName[0]);
}

bool AScriptDynaDesc::ResolveName()
{
    // Only the form's name is looked up. The object's number and name stay as the constructor or
    // the stream gave them.
    if (!fNameKnown && fFormId != 0 && fTable) {
        if (const uint8_t* form = FormById(fTable, fFormId)) {
            CopyName(fFormName, form, 31);
            fNameKnown = true;
        }
    }
    return fNameKnown;
}

ACodeDesc* AScriptDynaDesc::Clone() const
{
    AScriptDynaDesc* copy = new AScriptDynaDesc();
    if (!copy)
        return nullptr;
    copy->fNumber = fNumber;
    copy->fTable = fTable;
    copy->fFormId = fFormId;
    copy->fNameKnown = fNameKnown;
    if (fNameKnown)
        std::memcpy(copy->fFormName, fFormName, sizeof fFormName);
    std::memcpy(copy->fObjectName, fObjectName, sizeof fObjectName);
    return copy;
}

void AScriptDynaDesc::KindName(StringPtr out)
{
    uint8_t name[256];
    if (fInheritedTable != 0) {
        out[0] = 1;
        out[1] = '[';
        CodeTableName(fInheritedTable, name);
        Append(out, name);
        const uint8_t close[] = {1, ']'};
        Append(out, close);
        // The inherited form's name and the list item before it are added together or not at all,
        // so a form that is gone leaves just the table in brackets and the object's name.
        if (const uint8_t* form = FormById(TableFieldArrayOf(fInheritedTable), fInheritedForm)) {
            AppendItem(out, kListCodeNames, 3);
            CopyName(name, form, 31);
            Append(out, name);
        }
    } else {
        TableName(fTable, out);
        AppendItem(out, kListCodeNames, 3);
        Append(out, fFormName);
    }
    AppendItem(out, kListCodeNames, 3);
    Append(out, fObjectName);
}

// ---- Tables, triggers, database methods, owners ------------------------------------

AFileFormulaDesc::AFileFormulaDesc(Handle table) : ATableCodeDesc(kCodeTable, table)
{
    // The size is checked first because the word lies inside the field array's header. A null or
    // shorter handle leaves the number at 0.
    if (table && TbHandleGetSize(table) >= kFieldArrayHeader)
        fNumber = Word(reinterpret_cast<const uint8_t*>(*table) + kFaTrigger);
}

int32_t AFileFormulaDesc::ReadFrom(VStreamVIT* stream, int32_t param)
{
    if (int32_t e = ACodeDesc::ReadFrom(stream, param))
        return e;
    return ReadTable(stream);
}

int32_t AFileFormulaDesc::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = ACodeDesc::WriteTo(stream))
        return e;
    return WriteTable(stream);
}

ACodeDesc* AFileFormulaDesc::Clone() const
{
    AFileFormulaDesc* copy = new AFileFormulaDesc();
    if (copy) {
        copy->fNumber = fNumber;
        copy->fTable = fTable;
    }
    return copy;
}

void AFileFormulaDesc::KindName(StringPtr out) { TableName(fTable, out); }

int32_t ATriggerDesc::ReadFrom(VStreamVIT* stream, int32_t param)
{
    if (int32_t e = ACodeDesc::ReadFrom(stream, param))
        return e;
    return ReadTable(stream);
}

int32_t ATriggerDesc::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = ACodeDesc::WriteTo(stream))
        return e;
    return WriteTable(stream);
}

bool ATriggerDesc::ResolveName()
{
    // Read from the table on every call, with no known flag, so a trigger added or changed since
    // is picked up. Without a usable table the number is 0, and the name still counts as resolved.
    fNumber = fTable && TbHandleGetSize(fTable) >= kFieldArrayHeader
                  ? Word(reinterpret_cast<const uint8_t*>(*fTable) + kFaTrigger)
                  : int16_t(0);
    return true;
}

ACodeDesc* ATriggerDesc::Clone() const
{
    ATriggerDesc* copy = new ATriggerDesc(fTable);
    if (copy)
        copy->fNumber = fNumber;
    return copy;
}

void ATriggerDesc::KindName(StringPtr out)
{
    GetIndexedString(out, kListCodeNames, 52);
    uint8_t name[256];
    TableName(fTable, name);
    Append(out, name);
}

int32_t ADBProcDesc::ReadFrom(VStreamVIT* stream, int32_t param)
{
    if (int32_t e = ACodeDesc::ReadFrom(stream, param))
        return e;
    return stream->GetWord(&fIndex);
}

int32_t ADBProcDesc::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = ACodeDesc::WriteTo(stream))
        return e;
    return stream->PutWord(fIndex);
}

bool ADBProcDesc::ResolveName()
{
    fNumber = 0;
    Handle numbers = gMethodCodeServices.DatabaseMethodNumbers();
    // The handle holds one word per database method, with the index counted from 1. Index 3 is
    // read at byte 4 and needs a handle of at least 6 bytes; anything out of range leaves the
    // number at 0.
    if (fIndex >= 1 && fIndex <= 10 && numbers && *numbers && TbHandleGetSize(numbers) >= fIndex * 2)
        fNumber = Word(reinterpret_cast<const uint8_t*>(*numbers) + (fIndex - 1) * 2);
    return true;
}

ACodeDesc* ADBProcDesc::Clone() const
{
    ADBProcDesc* copy = new ADBProcDesc(fIndex);
    if (copy)
        copy->fNumber = fNumber;
    return copy;
}

// The names start at the list's second item, so index 1 shows item 2.
void ADBProcDesc::KindName(StringPtr out) { GetIndexedString(out, kListDatabaseMethodNames, int16_t(fIndex + 1)); }

void AOwnerCodeDesc::KindName(StringPtr out) { GetIndexedString(out, kListCodeNames, 50); }

// ---- Free operations ------------------------------------------------------------------

ACodeDesc* CreateCodeDescOfKind(int16_t kind)
{
    switch (kind) {
    case kCodeProject: return new AProcDesc();
    case kCodeObject: return new AScriptDynaDesc();
    case kCodeForm: return new ALayoutDesc();
    case kCodeTable: return new AFileFormulaDesc();
    case kCodeDatabase: return new ADBProcDesc();
    case kCodeTrigger: return new ATriggerDesc();
    // Kinds 6 and 8 end here too, as their owner pointer can't be made from a kind alone. Callers
    // must expect null; otherwise the new descriptor is theirs to delete.
    default: return nullptr;
    }
}

int32_t WriteCodeDescWithKind(VStreamVIT* stream, ACodeDesc* descriptor)
{
    // This word lets the reader choose a class before reading. Most kinds write their kind again
    // inside WriteTo, after the number, and that second word is part of the form ReadFrom expects.
    if (int32_t e = stream->PutWord(descriptor->Kind()))
        return e;
    return descriptor->WriteTo(stream);
}

int32_t ReadCodeDescWithKind(VStreamVIT* stream, ACodeDesc** descriptor)
{
    *descriptor = nullptr;
    int16_t kind = 0;
    if (int32_t e = stream->GetWord(&kind))
        return e;
    ACodeDesc* d = CreateCodeDescOfKind(kind);
    // A kind with no class to build is not an error: the result is 0 with a null descriptor, and
    // only the kind word has been taken. That fits kinds 6 and 8, which write nothing after it.
    if (!d)
        return 0;
    if (int32_t e = d->ReadFrom(stream, 0)) {
        // A half-read descriptor is never handed out: the caller gets the error and the null set
        // at the start.
        delete d;
        return e;
    }
    *descriptor = d;
    return 0;
}

ACodeDesc* FindCodeDescByNumber(int16_t number, Handle table)
{
    // Without a table only project methods are searched. The record's position i + 1 goes to the
    // constructor, which reads name and number from that record at once.
    if (!table) {
        int32_t count = 0;
        const uint8_t* records = MethodRecords(&count);
        for (int32_t i = 0; i < count; ++i)
            if (Word(records + i * kMethodRecordSize + kMethodRecordCode) == number)
                return new AProcDesc(int16_t(i + 1), false);
        return nullptr;
    }
    // With a table, the search goes from the table's own method to its forms' methods and last to
    // the objects. The first match wins, and forms are loaded only when the records already at
    // hand hold no match.
    if (TbHandleGetSize(table) >= kFieldArrayHeader && Word(reinterpret_cast<const uint8_t*>(*table) + kFaTrigger) == number)
        return new AFileFormulaDesc(table);
    FormList forms = FormsOf(table);
    for (int16_t i = 1; i <= forms.count; ++i)
        if (Word(forms.At(i) + kFormRecordMethod) == number)
            return new ALayoutDesc(table, i);
    const int16_t tableNumber = FieldArrayTableNumber(table);
    for (int16_t i = 1; i <= forms.count; ++i) {
        const int16_t formId = Word(forms.At(i) + kFormRecordId);
        Handle form = gMethodCodeServices.LoadFormResource(tableNumber, formId);
        if (!form)
            continue;
        ACodeDesc* found = nullptr;
        const int32_t objects = gMethodCodeServices.FormObjectCount(form);
        for (int32_t k = 0; k < objects && !found; ++k) {
            const uint8_t* object = gMethodCodeServices.FormObjectAt(form, k);
            if (!object)
                continue;
            const uint8_t kind = object[kObjectKind];
            // The place of the method number depends on the object's kind: offset 86 for kind 9
            // and 80 for kind 1. Objects of other kinds are passed over.
            if ((kind == 9 && Word(object + 86) == number) || (kind == 1 && Word(object + 80) == number))
                found = new AScriptDynaDesc(table, i, object);
        }
        // Released only after the descriptor is built, because its constructor still reads the
        // object inside the form. It keeps copies of the number and names, so it does not need the
        // form afterwards.
        gMethodCodeServices.ReleaseForm(form);
        if (found)
            return found;
    }
    return nullptr;
}
