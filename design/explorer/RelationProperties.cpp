/*
 * Fills, runs and applies the properties dialog of a relation, which is stored in the descriptor
 * of its source field, and keeps the destination's mark and the indexes in step with it.
 * OpenRelationProperties fills the dialog's variables from the descriptor and hands them to
 * ApplyRelationProperties, which writes the source field and lets CommitRelation see to the
 * destination. The destination shown lives in shared globals, because a field dropped on the
 * dialog changes it before anything is stored. Destinations are given as table, field and sub: sub
 * 0 means a plain field, otherwise `field` is the subtable field and `sub` a field inside it.
 */
#include "design/explorer/RelationProperties.h"

#include "data/backup/DataLog.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/StructureWindow.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "engine/records/TableDesign.h"
#include "forms/entry/DialogLists.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject_Control.h"
#include "language/code/FieldReferences.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "framework/core/VSystem.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Variables of the check boxes, set to "0" together before a relation is shown, so that none is
// missing when there is no relation.
const char* const kFlagBoxes[] = { "autoaller", "autoretour", "autowild", "autocreate", "autoassign" };

Handle FieldArray(int16_t table)
{
    TableEntry* e = TableEntryOf(table);
    return e ? e->fieldArray : nullptr;
}

// A variable that is missing, empty or not a number counts as off, and any number but 0 as on.
bool On(const DialogVariables& v, const char* name)
{
    const auto it = v.find(name);
    return it != v.end() && std::atoi(it->second.c_str()) != 0;
}

int32_t Number(const DialogVariables& v, const char* name)
{
    const auto it = v.find(name);
    return it == v.end() ? 0 : int32_t(std::atol(it->second.c_str()));
}

std::string Flag(bool on) { return on ? "1" : "0"; }

std::string TableName(int16_t table)
{
    Str255 name = { 0 };
    EngineTableName(table, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// The field array holding a destination: the table's, or with `sub` the subtable's of
// the table's subtable field `field`.
Handle EndArray(int16_t table, int16_t field, int16_t sub)
{
    return sub == 0 ? FieldArray(table) : FieldArraySubtable(FieldArray(table), field);
}

// `sub` decides what is indexed: with 0 the field's number in its table, otherwise the subfield's
// number in the subtable's own array.
uint8_t* EndDescriptor(int16_t table, int16_t field, int16_t sub)
{
    return FieldDescriptorAt(EndArray(table, field, sub), sub == 0 ? field : sub);
}

// The descriptor starts with the name as a Pascal string, held to 31 characters here. A field that
// is not there gives an empty name.
std::string ArrayFieldName(Handle array, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(array, field);
    return d ? std::string(reinterpret_cast<const char*>(d + 1), std::min<uint8_t>(d[0], 31)) : std::string();
}

std::string FieldName(int16_t table, int16_t field) { return ArrayFieldName(FieldArray(table), field); }

// Compares byte by byte without regard to case, as the C library folds it, so texts of different
// length never match.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Modules protect a field array by its resource number, which is read from the table's entry in
// the preferences: table 3 is looked up two entries past the header. An entry beyond the end gives
// number 0, and without a module manager each existing table is editable.
bool Editable(int16_t table)
{
    if (!FieldArray(table))
        return false;
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const int32_t at = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    const int16_t id = prefs && TbHandleGetSize(prefs) >= at + 2 ? storedbytes::Get<int16_t>(*prefs + at) : int16_t(0);
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectEditable(kFieldArrayResType, id);
}

// The types a relation's two ends may have.
bool RelatableType(uint8_t type)
{
    switch (type) {
    case kFieldAlpha: case kFieldRealValue: case kFieldDateValue: case kFieldBooleanValue:
    case kFieldIntegerValue: case kFieldLongValue: case kFieldTimeValue:
        return true;
    default:
        return false;
    }
}

// The types a choice field may have.
bool ChoiceFieldType(uint8_t type) { return RelatableType(type) || type == kFieldTextValue || type == 25; }

uint16_t Flags(const uint8_t* d) { return storedbytes::Get<uint16_t>(d + kFdFlags); }

// Returns a change to be run later on a descriptor. It holds copies of `mask` and `on`, and reads
// the flags when it runs, so the other bits keep whatever value they have by then.
std::function<void(uint8_t*)> SetFlags(uint16_t mask, bool on)
{
    return [mask, on](uint8_t* d) {
        const uint16_t f = storedbytes::Get<uint16_t>(d + kFdFlags);
        storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(on ? (f | mask) : (f & ~mask)));
    };
}

// A field of a subtable stays marked while a relation names its subtable field too:
// the engine finds the subrecords of such a relation through the mark.
bool Targeted(int16_t table, int16_t field, int16_t sub = 0)
{
    // Walks all fields of all tables. With `sub` 3 a relation to subfield 3 counts, and so does
    // one to the subtable field itself; with `sub` 0 only the latter does.
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t)
        for (int16_t f = 1; f <= FieldArrayCount(FieldArray(t)); ++f) {
            int16_t dt = 0, df = 0, ds = 0;
            if (RelationDestination(t, f, &dt, &df, &ds) && dt == table && df == field && (ds == sub || ds == 0))
                return true;
        }
    return false;
}

bool ChangeEnd(int16_t table, int16_t field, int16_t sub, const std::function<void(uint8_t*)>& change)
{
    return sub == 0 ? ChangeStructureField(table, field, change) : ChangeStructureSubfield(table, field, sub, change);
}

// The field is marked as indexed, with -1 in place of an index number, before the build is queued.
// If the descriptor cannot be changed, nothing is queued.
void MakeIndex(int16_t table, int16_t field, int16_t sub = 0)
{
    if (ChangeEnd(table, field, sub, [](uint8_t* d) {
            storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(storedbytes::Get<uint16_t>(d + kFdFlags) | kFieldFlagIndexed));
            storedbytes::Put<int16_t>(d + kFdIndex, -1);
        }))
        QueueIndexBuild(EndArray(table, field, sub), sub == 0 ? field : sub);
}

// The choice pop-up of a destination table: its fields' names and numbers, and the
// row of `choice` (0 when not listed).
struct ChoiceRows {
    std::string names, numbers;
    int32_t chosen = 0;
};

ChoiceRows ChoiceFieldRows(Handle array, int16_t choice)
{
    ChoiceRows rows;
    int32_t row = 0;
    // Rows and field numbers part as soon as a field is left out. If field 2 of three has an
    // unsuitable type, the numbers are "1\r3", and a choice of field 3 is row 2.
    for (int16_t f = 1; f <= FieldArrayCount(array); ++f) {
        const uint8_t* c = FieldDescriptorAt(array, f);
        if (!c || !ChoiceFieldType(c[kFdType]))
            continue;
        ++row;
        rows.names += (row > 1 ? "\r" : "") + ArrayFieldName(array, f);
        rows.numbers += (row > 1 ? "\r" : "") + std::to_string(f);
        if (f == choice)
            rows.chosen = row;
    }
    return rows;
}

// The destination the dialog shows (it changes with "EndName" before it is stored).
// With a subfield (`gDestinationSub`) the field is the table's subtable field.
int16_t gDestinationTable = 0, gDestinationField = 0, gDestinationSub = 0;
// The field array whose fields the choice pop-up lists.
Handle gChoiceArray = nullptr;
// The relation of the open dialog (its source field); 0 when none is open.
int16_t gOpenTable = 0, gOpenField = 0;
// The variables of the open dialog's round.
DialogVariables* gOpenVariables = nullptr;
// "EndName" as the dialog filled it: a text typed over it names the destination, an
// untouched one leaves the destination shown (a field dropped there).
std::string gFilledEndName;
// The automatic-loading flags of the last relation applied.
uint16_t gLastLoading = 0;

} // namespace

// The flag word takes bytes 2 and 3 of the preferences. Without them the answer is no.
bool RelationIntegrityAllowed()
{
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    return prefs && TbHandleGetSize(prefs) >= 4 && (storedbytes::Get<uint16_t>(*prefs + 2) & 0x0040) != 0;
}

// The outputs are written only when the answer is true, so callers set them to 0 first and can
// read 0 as "no relation". `destinationSub` may be null.
bool RelationDestination(int16_t table, int16_t field, int16_t* destinationTable, int16_t* destinationField,
                         int16_t* destinationSub)
{
    const uint8_t* d = FieldDescriptorAt(FieldArray(table), field);
    if (!d || d[kFdType] == kFieldSubtable)
        return false;
    const int16_t t = storedbytes::Get<int16_t>(d + kFdRelatedTable);
    const int16_t f = storedbytes::Get<int16_t>(d + kFdRelatedField);
    const int16_t steps = storedbytes::Get<int16_t>(d + kFdRelationPath);
    // The step is read only when the path has exactly one; otherwise the destination is a plain
    // field.
    const int16_t sub = steps == 1 ? storedbytes::Get<int16_t>(d + kFdRelationPathSteps) : int16_t(0);
    // One step into a subtable at most: that is what the engine follows.
    if (t < 1 || t > int16_t(TableEntries().size()) || !FieldDescriptorAt(FieldArray(t), f) || steps < 0 || steps > 1
        || (steps == 1 && !EndDescriptor(t, f, sub)))
        return false;
    *destinationTable = t;
    *destinationField = f;
    if (destinationSub)
        *destinationSub = sub;
    return true;
}

// Writes the text that ParseFieldReference reads back, in either form. "EndName" depends on this,
// as a reference shown there can return as typed text.
std::string FieldReferenceText(int16_t table, int16_t field, int16_t sub)
{
    if (sub != 0) {
        Str255 text = { 0 };
        FieldPathName(EndArray(table, field, sub), sub, text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    return "[" + TableName(table) + "]" + FieldName(table, field);
}

// With a null `sub` just the "[Table]Field" form is understood. `table` and `field` are written
// only on success, but `sub` is set to 0 at once.
bool ParseFieldReference(const std::string& text, int16_t* table, int16_t* field, int16_t* sub)
{
    if (sub) {
        *sub = 0;
        // A field of a subtable as the language writes it: its table's subtable field,
        // then the field.
        if (text.find('\'') != std::string::npos && text.size() <= 255) {
            // A Pascal string's length byte ends at 255, hence the limit on the size above.
            Str255 pascal = { uint8_t(text.size()) };
            std::memcpy(pascal + 1, text.data(), text.size());
            uint8_t token[kTokenBufferSize] = {};
            ParseFieldReferenceText(pascal, token);
            // The tokeniser leaves its result in the token: field at 2, table at 4, number of
            // steps at 6 and first step at 8. Only a field token with one step that leads to an
            // existing subfield is accepted.
            int16_t f = 0, t = 0, steps = 0, step = 0;
            std::memcpy(&f, token + 2, 2);
            std::memcpy(&t, token + 4, 2);
            std::memcpy(&steps, token + 6, 2);
            std::memcpy(&step, token + 8, 2);
            if (token[0] != kTokField || steps != 1 || !EndDescriptor(t, f, step))
                return false;
            *table = t;
            *field = f;
            *sub = step;
            return true;
        }
    }
    const size_t open = text.find('['), close = text.find(']');
    // The bracket must open the text and something must follow the closing one: "[A]B" gives table
    // "A" and field "B", while "[A]" is refused.
    if (open != 0 || close == std::string::npos || close + 1 >= text.size())
        return false;
    const std::string tableName = text.substr(1, close - 1), fieldName = text.substr(close + 1);
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        if (!SameText(TableName(t), tableName))
            continue;
        // If the table's name matches but no field does, the search goes on with the tables after
        // it.
        for (int16_t f = 1; f <= FieldArrayCount(FieldArray(t)); ++f)
            if (SameText(FieldName(t, f), fieldName)) {
                *table = t;
                *field = f;
                return true;
            }
    }
    return false;
}

// The source's type needs no test of its own: it must equal the destination's, which must be
// relatable. An alpha field therefore accepts another alpha field but not a date.
bool DestinationAccepted(int16_t sourceTable, int16_t sourceField, int16_t table, int16_t field, int16_t sub)
{
    const uint8_t* source = FieldDescriptorAt(FieldArray(sourceTable), sourceField);
    const uint8_t* d = EndDescriptor(table, field, sub);
    return source && d && field != 0 && Editable(table) && RelatableType(d[kFdType]) && d[kFdType] == source[kFdType];
}

// Needs the one-to-many flag both in the box and in the stored field, so a box just ticked frees
// the integrity radios only after Apply, while unticking it locks them at once.
void UpdateIntegrityChoice(DialogVariables& v, int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(FieldArray(table), field);
    const bool shown = d && gDestinationTable > 0;
    const bool can = shown && storedbytes::Get<int16_t>(d + kFdNoRelatedSave) == 0 && RelationIntegrityAllowed()
        && On(v, "autoretour") && (Flags(d) & kRelationOneToMany) != 0;
    // The variable holds the opposite of `can`: "1" means that no integrity rule can be chosen.
    v["pasintegre"] = Flag(!can);
    for (const char* radio : { "rNone", "rReject", "rFollow" })
        EnableFormObject(v, radio, can);
}

// Rebuilds the variables from the stored field and drops any destination dropped on the dialog but
// not applied. A relation inside one table may also have its stored loading flags cleared here, so
// filling is not purely a read.
void FillRelationProperties(DialogVariables& v, int16_t table, int16_t field)
{
    v.clear();
    gDestinationTable = gDestinationField = gDestinationSub = 0;
    v["maj"] = "1";
    for (const char* radio : { "xnointegre", "xrejectdel", "xfollowdel" })
        v[radio] = "0";
    v["vPalette2.items"] = "Default\rBlack\rRed\rGreen\rBlue\rYellow\rCyan\rMagenta\rGrey";
    v["vPalette2"] = "0";
    v["defcol"] = "0";
    for (const char* box : kFlagBoxes)
        v[box] = "0";
    int16_t dt = 0, df = 0, ds = 0;
    // Without a relation the controls are disabled, and gDestinationTable stays 0, which makes
    // ApplyRelationProperties refuse.
    if (!RelationDestination(table, field, &dt, &df, &ds)) {
        v["disabletout"] = "1";
        v["StartName"] = "";
        v["EndName"] = "";
        v["listfield.items"] = "";
        v["listfield"] = "0";
        v["listfieldx"] = "";
        v["fieldsel"] = "0";
        v["pasintegre"] = "1";
        for (const char* object : { "pChoice", "startname", "endname", "cDefCol", "cBack", "cForth", "cWild", "cCreate",
                                    "cAssign", "rNone", "rReject", "rFollow", "pPalette", "Apply" })
            EnableFormObject(v, object, false);
        return;
    }
    gDestinationTable = dt;
    gDestinationField = df;
    gDestinationSub = ds;
    // Remembered so that applying can tell whether the rows of the pop-up still belong to the
    // destination.
    gChoiceArray = EndArray(dt, df, ds);
    v["disabletout"] = "0";
    v["StartName"] = FieldReferenceText(table, field);
    v["EndName"] = FieldReferenceText(dt, df, ds);
    gFilledEndName = v["EndName"];
    // A relation inside one table (and its subtables) cannot load automatically.
    if (dt == table) {
        if (Flags(FieldDescriptorAt(FieldArray(table), field)) & (kRelationManyToOne | kRelationOneToMany))
            ChangeStructureField(table, field, SetFlags(kRelationManyToOne | kRelationOneToMany, false));
        EnableFormObject(v, "cBack", false);
        EnableFormObject(v, "cForth", false);
    }
    // Fetched after the change above, so the flags shown are those now stored.
    const uint8_t* d = FieldDescriptorAt(FieldArray(table), field);
    const ChoiceRows rows = ChoiceFieldRows(gChoiceArray, storedbytes::Get<int16_t>(d + kFdRelationDisplayField));
    v["listfield.items"] = rows.names;
    v["listfieldx"] = rows.numbers;
    // Rows count from 1; when the stored choice is not among them, the first row is shown.
    v["listfield"] = std::to_string(rows.chosen == 0 ? 1 : rows.chosen);
    v["fieldsel"] = v["listfield"];
    const uint16_t flags = Flags(d), second = storedbytes::Get<uint16_t>(d + kFdRelationOptions);
    v["autoaller"] = Flag(flags & kRelationManyToOne);
    v["autoretour"] = Flag(flags & kRelationOneToMany);
    v["autoassign"] = Flag(flags & kRelationAutoAssign);
    v["autowild"] = Flag(second & kRelationWildcardChoice);
    v["autocreate"] = Flag(second & kRelationCreateRecord);
    const int16_t colour = storedbytes::Get<int16_t>(d + kFdRelationColour);
    v["defcol"] = Flag(colour == 0);
    // Colours are stored as the palette's number plus 255, with 0 for the default: a stored 258
    // shows as 3.
    v["vPalette2"] = std::to_string(colour == 0 ? 0 : colour - 255);
    // Exactly one of the three is set. The deletion flags mean something only while integrity is
    // on, so that flag is tested first.
    if (!(flags & kRelationIntegrity))
        v["xnointegre"] = "1";
    else if (flags & kRelationRejectDeletion)
        v["xrejectdel"] = "1";
    else
        v["xfollowdel"] = "1";
    UpdateIntegrityChoice(v, table, field);
}

// Works in a fixed order: settle the destination, work out the choice field, write the source
// field, commit the destination, then release the former one. False means that there was no
// destination or that a write was refused.
bool ApplyRelationProperties(DialogVariables& v, int16_t table, int16_t field)
{
    if (gDestinationTable <= 0)
        return false;
    // A destination typed in "EndName" is taken only when it may be one.
    int16_t t = 0, f = 0, s = 0;
    // Text equal to what was filled in is not parsed, since a dropped field may have replaced the
    // destination meanwhile. Text that names no acceptable field leaves the destination as it was.
    if (v["EndName"] != gFilledEndName && ParseFieldReference(v["EndName"], &t, &f, &s)
        && DestinationAccepted(table, field, t, f, s)) {
        gDestinationTable = t;
        gDestinationField = f;
        gDestinationSub = s;
    }
    int16_t choice = 0;
    // The pop-up's numbers are fields of the table it was filled for: a destination
    // in another table starts without a choice field.
    if (EndArray(gDestinationTable, gDestinationField, gDestinationSub) == gChoiceArray) {
        const std::string& numbers = v["listfieldx"];
        const int32_t chosen = Number(v, "listfield");
        size_t start = 0;
        // Walks the numbers separated by returns up to the chosen row: with "1\r3\r4" and row 2
        // the second piece, "3", becomes the choice field. A row past the end stops the loop and
        // leaves 0.
        for (int32_t i = 1; chosen >= 1 && start <= numbers.size(); ++i) {
            const size_t end = std::min(numbers.find('\r', start), numbers.size());
            if (i == chosen) {
                choice = int16_t(std::atoi(numbers.substr(start, end - start).c_str()));
                break;
            }
            start = end + 1;
        }
    }
    // Reject or follow counts only while "no integrity" is off, so contradictory variables end as
    // no integrity.
    const bool integrity = !On(v, "xnointegre") && (On(v, "xrejectdel") || On(v, "xfollowdel"));
    const bool reject = On(v, "xrejectdel");
    const int32_t palette = Number(v, "vPalette2");
    // The reverse of the calculation in FillRelationProperties: palette 3 is stored as 258, and
    // the default colour as 0.
    const int16_t colour = On(v, "defcol") || palette <= 0 ? int16_t(0) : int16_t(palette + 255);
    const int16_t dt = gDestinationTable, df = gDestinationField, ds = gDestinationSub;
    int16_t formerTable = 0, formerField = 0, formerSub = 0;
    // Must be read before the change below overwrites it. The three values stay 0 if there was no
    // relation.
    RelationDestination(table, field, &formerTable, &formerField, &formerSub);
    // The destination, flags, options, choice field and colour go in as one change of the
    // descriptor, and bits not named here are kept.
    const bool stored = ChangeStructureField(table, field, [&](uint8_t* d) {
        storedbytes::Put<int16_t>(d + kFdRelatedTable, dt);
        storedbytes::Put<int16_t>(d + kFdRelatedField, df);
        // A field of a subtable: its table's subtable field, then one step.
        storedbytes::Put<int16_t>(d + kFdRelationPath, int16_t(ds != 0 ? 1 : 0));
        storedbytes::Put<int16_t>(d + kFdRelationPathSteps, ds);
        uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
        auto set = [&flags](uint16_t bit, bool on) { flags = uint16_t(on ? (flags | bit) : (flags & ~bit)); };
        set(kRelationManyToOne, On(v, "autoaller") && dt != table);
        set(kRelationOneToMany, On(v, "autoretour") && dt != table);
        set(kRelationAutoAssign, On(v, "autoassign"));
        set(kRelationIntegrity, integrity);
        set(kRelationRejectDeletion, integrity && reject);
        storedbytes::Put<uint16_t>(d + kFdFlags, flags);
        uint16_t second = storedbytes::Get<uint16_t>(d + kFdRelationOptions);
        // The wildcard choice needs a field to list, so the bit is cleared when there is no choice
        // field, even with the box ticked.
        second = uint16_t(On(v, "autowild") && choice != 0 ? (second | kRelationWildcardChoice)
                                                            : (second & ~kRelationWildcardChoice));
        second = uint16_t(On(v, "autocreate") ? (second | kRelationCreateRecord) : (second & ~kRelationCreateRecord));
        storedbytes::Put<uint16_t>(d + kFdRelationOptions, second);
        storedbytes::Put<int16_t>(d + kFdRelationDisplayField, choice);
        storedbytes::Put<int16_t>(d + kFdRelationColour, colour);
    });
    if (!stored)
        return false;
    // Must follow the store, because CommitRelation takes the destination from the source field's
    // descriptor and not from its arguments.
    if (!CommitRelation(true, table, field))
        return false;
    // A destination left keeps its mark only while another relation points at it.
    if (formerTable > 0 && (formerTable != dt || formerField != df || formerSub != ds)
        && !Targeted(formerTable, formerField, formerSub))
        ChangeEnd(formerTable, formerField, formerSub, SetFlags(kRelationIsTarget, false));
    // Read back from the field rather than from the boxes, so the clearing for a relation inside
    // one table is included.
    gLastLoading = uint16_t(Flags(FieldDescriptorAt(FieldArray(table), field)) & (kRelationManyToOne | kRelationOneToMany));
    if (TbWindow* w = StructureWindow())
        RefreshStructureView(w);
    return true;
}

// With `keep` it finishes a relation already stored in the source field; without it, it removes
// that relation. Either way the tables are refreshed and the log's table map is written once the
// changes are in.
bool CommitRelation(bool keep, int16_t table, int16_t field)
{
    const uint8_t* source = FieldDescriptorAt(FieldArray(table), field);
    if (!source)
        return false;
    int16_t dt = 0, df = 0, ds = 0;
    // Read first, since the removal below clears the source field and the former destination could
    // not be found afterwards.
    const bool related = RelationDestination(table, field, &dt, &df, &ds);
    if (keep) {
        if (!related)
            return false;
        const bool integrity = (Flags(source) & kRelationIntegrity) != 0;
        if (!ChangeEnd(dt, df, ds, [integrity](uint8_t* d) {
                uint16_t f = uint16_t(storedbytes::Get<uint16_t>(d + kFdFlags) | kRelationIsTarget);
                // With integrity each value at the destination must stand for one record and stay
                // as it is, so the field becomes unique and is no longer modifiable.
                if (integrity)
                    f = uint16_t((f | kFieldFlagUnique) & ~kFieldFlagModifiable);
                storedbytes::Put<uint16_t>(d + kFdFlags, f);
            }))
            return false;
        // The destination gets an index for any relation. The source needs one only for
        // one-to-many, where the related records are looked up by its value.
        if (!(Flags(EndDescriptor(dt, df, ds)) & kFieldFlagIndexed))
            MakeIndex(dt, df, ds);
        // Read again because the changes above may have altered this field's flags, for example
        // when a field is related to itself.
        const uint16_t flags = Flags(FieldDescriptorAt(FieldArray(table), field));
        if ((flags & kRelationOneToMany) && !(flags & kFieldFlagIndexed))
            MakeIndex(table, field);
    } else {
        if (!ChangeStructureField(table, field, [](uint8_t* d) {
                storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(storedbytes::Get<uint16_t>(d + kFdFlags)
                                                                  & ~(kRelationManyToOne | kRelationOneToMany)));
                storedbytes::Put<int16_t>(d + kFdRelatedTable, 0);
                storedbytes::Put<int16_t>(d + kFdRelatedField, 0);
                storedbytes::Put<int16_t>(d + kFdRelationDisplayField, 0);
                storedbytes::Put<int16_t>(d + kFdRelationPath, 0);
                storedbytes::Put<int16_t>(d + kFdRelationPathSteps, 0);
            }))
            return false;
        // The former destination stays marked only while another relation points at it.
        if (related && !Targeted(dt, df, ds))
            ChangeEnd(dt, df, ds, SetFlags(kRelationIsTarget, false));
    }
    RefreshAllTables(true);
    WriteLogTableMap(false);
    return true;
}

// Rebuilds the destination marks from the relations themselves. It covers the fields of tables,
// not those inside subtables, and writes only where the mark is wrong and the table may be edited.
void RecomputeRelationTargets()
{
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t)
        for (int16_t f = 1; f <= FieldArrayCount(FieldArray(t)); ++f) {
            const uint8_t* d = FieldDescriptorAt(FieldArray(t), f);
            if (!d || d[kFdType] == kFieldSubtable)
                continue;
            const bool targeted = Targeted(t, f);
            if (targeted != ((Flags(d) & kRelationIsTarget) != 0) && Editable(t))
                ChangeStructureField(t, f, SetFlags(kRelationIsTarget, targeted));
        }
}

// A field without a relation passes. One that names a destination fails when that destination does
// not exist or has another type than the field.
bool CheckFieldRelation(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(FieldArray(table), field);
    if (!d || storedbytes::Get<int16_t>(d + kFdRelatedTable) == 0)
        return true;
    int16_t dt = 0, df = 0, ds = 0;
    if (!RelationDestination(table, field, &dt, &df, &ds))
        return false;
    return EndDescriptor(dt, df, ds)[kFdType] == d[kFdType];
}

bool RelationDialogOpen() { return gOpenTable != 0; }

// True means that the drop was on the dialog's destination box, even when the field was refused
// with a beep; false leaves the drop to the caller.
bool DropFieldOnRelationDialog(TbWindow* over, TbPoint global, int16_t table, int16_t field)
{
    // The dialog whose loop runs is the relation dialog while one is open.
    saisierec* running = gOpenTable != 0 ? CurrentEntryProcess().frontDialogContext : nullptr;
    DialogHandle dialog = running ? static_cast<DialogHandle>(running->GetDialog()) : nullptr;
    TbWindow* window = running ? running->GetToolboxWindow() : nullptr;
    if (!dialog || !window || window != over)
        return false;
    TbRect r {};
    GetDialogObjectRect(dialog, "endname", &r);
    TbPort* saved = TbPortCurrent();
    // The conversion works in the current port, so the dialog's port is set for it and the former
    // one put back at once.
    TbPortSetCurrent(&window->port);
    TbPortGlobalToLocal(&global);
    TbPortSetCurrent(saved);
    if (!TbPointInRect(global, r))
        return false;
    TbWindowSelect(window);
    if (gDestinationTable <= 0 || !DestinationAccepted(gOpenTable, gOpenField, table, field)) {
        VSystem::Beep();
        return true;
    }
    // Only the shown destination changes here; the structure is written when the dialog is
    // applied.
    gDestinationTable = table;
    gDestinationField = field;
    gDestinationSub = 0;
    const std::string reference = FieldReferenceText(table, field);
    BeginDialogUpdate(dialog);
    SetDialogText(dialog, "EndName", reference.c_str());
    // The choice pop-up lists the new destination table's fields, the first chosen.
    if (FieldArray(table) != gChoiceArray) {
        gChoiceArray = FieldArray(table);
        const ChoiceRows rows = ChoiceFieldRows(gChoiceArray, 0);
        DialogVariables shown { { "listfield.items", rows.names }, { "listfield", "1" } };
        FillDialogArrays(dialog, shown);
        SetDialogText(dialog, "listfieldx", rows.numbers.c_str());
        SetDialogText(dialog, "fieldsel", "1");
        // The variables of the running round must hold the same list as the screen, because
        // ApplyRelationProperties turns the chosen row into a field through "listfieldx".
        if (gOpenVariables) {
            (*gOpenVariables)["listfield.items"] = rows.names;
            (*gOpenVariables)["listfieldx"] = rows.numbers;
        }
    }
    EndDialogUpdate(dialog);
    // The entry being edited shows its editor's text: that is replaced too.
    if (auto* focus = dynamic_cast<VFormObject_Control*>(running->CurrentEntryObject())) {
        uint8_t name[256] = {};
        formrec::Name(focus->Record(), formrec::kNameOffset, name);
        if (MatchObjectNameLite(name, "endname"))
            focus->ReplaceEditorText(reference);
    }
    return true;
}

// Answers true however the dialog was left. Apply stores and stays, "oClose" stores and leaves,
// and an answer that is not accepted leaves without storing what was set since the last Apply.
bool OpenRelationProperties(int16_t table, int16_t field)
{
    DialogVariables v;
    FillRelationProperties(v, table, field);
    // Kept so that a relation dialog opened from within another gives the outer one its relation
    // and variables back on leaving.
    const int16_t outerTable = gOpenTable, outerField = gOpenField;
    DialogVariables* const outerVariables = gOpenVariables;
    gOpenTable = table;
    gOpenField = field;
    // Points at a local variable, so it has to be set back before this function returns.
    gOpenVariables = &v;
    // "Auto One to Many" decides at once whether an integrity rule may be chosen.
    SetFormSwitchProc("Relation Properties", [](const std::string& object, DialogVariables& now) {
        if (object == "cBack" && gOpenTable != 0)
            UpdateIntegrityChoice(now, gOpenTable, gOpenField);
    });
    for (;;) {
        KeepFormOpenOnSwitches(v);
        const FormDialogAnswer answer = RunFormDialog("Relation Properties", v);
        if (!answer.accepted)
            break;
        if (answer.button == "autoretour" || answer.button == "cBack") {
            UpdateIntegrityChoice(v, table, field);
            continue;
        }
        if (answer.button != "Apply" && answer.button != "oClose")
            continue;
        // A relation that could not be stored keeps the dialog open with what was entered, even
        // when "oClose" was pressed.
        if (gDestinationTable == 0 || !ApplyRelationProperties(v, table, field))
            continue;
        if (answer.button == "oClose")
            break;
        // Filled again after Apply, so the dialog shows what was really stored and the integrity
        // radios follow the new one-to-many flag.
        FillRelationProperties(v, table, field);
    }
    gDestinationTable = gDestinationField = gDestinationSub = 0;
    gOpenTable = outerTable;
    gOpenField = outerField;
    gOpenVariables = outerVariables;
    if (TbWindow* w = StructureWindow())
        RefreshStructureView(w);
    return true;
}
