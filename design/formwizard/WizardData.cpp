/*
 * Reads, edits and saves the data behind the form wizard: style sets, button families, field
 * groups and the list of button actions. Positive numbers mean resources of the program, and
 * negative ones mean resources of the open structure, stored under the number with its sign
 * changed. Loading works on a private copy, in which font names and style sheets are turned into
 * plain font numbers, so later readers need neither. Style edits go to a second copy that EndEdit
 * keeps or drops, and Save writes the set to the structure. Actions are parsed once, cached, and
 * then applied to buttons or compiled into stored methods.
 */
#include "design/formwizard/WizardData.h"

#include "app/GlobalInit.h"
#include "design/explorer/HelpTips.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/StyleSheets.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int16_t kStyleSetVersion = 1;
constexpr int16_t kFamilyVersion = 1;
constexpr int32_t kFamilyNameOffset = 22;
constexpr int32_t kEntryLimit = 84; // the most of a style entry copied by AddStyle

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

// The size of the style entry at p (20, the name, padded to even).
int32_t EntrySize(const uint8_t* p) { return (kStyleEntryHead + p[kStyleEntryHead] + 1 + 1) & ~1; }

int16_t FontByName(const uint8_t* name)
{
    // Font 1 is the answer for an empty name, which is not looked up.
    int16_t number = 1;
    if (name[0] != 0)
        TbFontGetNumberByName(name, &number);
    return number;
}

// A style sheet named by a family or a built-in style entry gives its font, size and
// face (the variant for this platform: no native theme is active); false when the
// loaded style sheets have no such id.
bool FontOfStyleSheet(int16_t id, int16_t* font, int16_t* size, int16_t* face)
{
    if (id == 0)
        return false;
    {
        StructureFileScope scope; // the structure's sheets, made there when missing
        LoadStyleSheets();
    }
    int16_t f = 1, z = 0;
    uint8_t k = 0;
    if (!GetStyleSheetFont(id, &f, &z, &k))
        return false;
    *font = f;
    // A sheet without a size leaves the caller's size in place, while font and face are replaced.
    if (z > 0)
        *size = z;
    *face = k;
    return true;
}

} // namespace

// ---- Helpers

std::string PascalText(const uint8_t* p, size_t most)
{
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], most));
}

// Writes up to most + 1 bytes, so the buffer must have that room, and most may not exceed 255
// because the length is one byte. Longer text is cut: 40 characters with a most of 31 store 31. No
// terminating zero is written.
void SetPascal(uint8_t* out, const std::string& text, size_t most)
{
    const size_t n = std::min(text.size(), most);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

int16_t ReadBig16(const uint8_t* p) { return int16_t(TbReadBE16(p)); }

// The caller owns the copy and may rewrite or dispose it without touching the loaded resource.
// Null means that the resource is missing or the memory could not be had; the name can have been
// filled in even in the latter case.
Handle ProgramResourceCopy(ResType type, int16_t id, std::string* name)
{
    Handle r = TbResourceGet(type, id);
    if (!r || !*r)
        return nullptr;
    if (name) {
        uint8_t n[256] = {};
        int16_t got = 0;
        ResType t = 0;
        TbResourceGetInfo(r, &got, &t, n);
        *name = PascalText(n);
    }
    const int32_t size = TbHandleGetSize(r);
    Handle copy = TbHandleNew(size);
    if (copy && size > 0)
        std::memcpy(*copy, *r, size_t(size));
    return copy;
}

bool HaveStructureFile() { return TheDatabaseContext().structureRef > 0; }

Handle StructureResourceCopy(ResType type, int16_t id)
{
    // The scope covers both the lookup and the copying. As with the program's resources, what goes
    // back is a separate handle that the caller disposes.
    StructureFileScope scope;
    if (!HaveStructureFile())
        return nullptr;
    Handle r = PseudoGet1Resource(type, id);
    if (!r || !*r)
        return nullptr;
    const int32_t size = TbHandleGetSize(r);
    Handle copy = TbHandleNew(size);
    if (copy && size > 0)
        std::memcpy(*copy, *r, size_t(size));
    return copy;
}

int32_t ObjectColorOfIndex(int16_t code, bool back)
{
    // The two standard codes bypass the colour table and become -1 and -2. Other codes are looked
    // up as one half of a colour pair, with 0 in the other half.
    if (code == kStandardForeCode)
        return -1;
    if (code == kStandardBackCode)
        return -2;
    int32_t fore = 0, backColor = 0;
    ColorPairByIndex(back ? 0 : code, back ? code : 0, &fore, &backColor);
    return back ? backColor : fore;
}

// ---- Field groups

AFieldGroup::AFieldGroup(int16_t formTable, const std::string& name)
    : fTable(formTable), fName(name.substr(0, 31))
{
}

// Neighbouring loose lines share one unnamed group, and a named group ends the run. Lines A, B,
// group G, C become three groups: A with B, G, then C alone. The order of the list is kept.
void RebuildFieldGroups(const std::vector<GroupsListLine>& list, int16_t formTable, AFieldGroupArray* groups)
{
    groups->clear();
    AFieldGroup* loose = nullptr;
    // Fields of the form's own table are stored with table 0; those of other tables keep their
    // number.
    auto tableOf = [formTable](int16_t table) { return table == formTable ? int16_t(0) : table; };
    for (const GroupsListLine& line : list) {
        if (!line.group) {
            if (!loose) {
                groups->push_back(std::make_unique<AFieldGroup>(formTable));
                // The pointer stays good when the array grows, because the array moves the
                // unique_ptrs and not the groups they own.
                loose = groups->back().get();
            }
            loose->Add(tableOf(line.table), line.field);
            continue;
        }
        groups->push_back(std::make_unique<AFieldGroup>(formTable, line.text));
        for (const GroupsListLine& child : line.children)
            groups->back()->Add(tableOf(child.table), child.field);
        loose = nullptr;
    }
}

// ---- Style sets

AStyleSet::AStyleSet(Handle data, int16_t number) : fData(data), fNumber(number) {}

AStyleSet::~AStyleSet()
{
    // Two handles exist while an edit is open, the working copy and the one from before it. Both
    // belong to the set.
    if (fData)
        TbHandleDispose(fData);
    if (fSaved)
        TbHandleDispose(fSaved);
}

int16_t AStyleSet::Count() const
{
    // The set starts with its version at 0, its number at 2 and the count at 4; entries follow
    // from 6. Data too short for that head counts as empty.
    return fData && TbHandleGetSize(fData) >= 6 ? Read16(Bytes(fData) + 4) : int16_t(0);
}

// Entries vary in length, so they are walked from the start. The pointer returned aims into fData
// and is stale once that handle is resized or replaced.
const uint8_t* AStyleSet::Exact(int16_t style) const
{
    if (!fData)
        return nullptr;
    const int32_t size = TbHandleGetSize(fData);
    const uint8_t* p = Bytes(fData);
    int32_t at = 6;
    for (int16_t i = 0; i < Count(); ++i) {
        if (at + kStyleEntryHead + 1 > size || at + EntrySize(p + at) > size)
            return nullptr; // a damaged set ends where its bytes do
        if (Read16(p + at) == style)
            return p + at;
        at += EntrySize(p + at);
    }
    return nullptr;
}

bool AStyleSet::HasStyle(int16_t style) const { return Exact(style) != nullptr; }

const uint8_t* AStyleSet::FindStyle(int16_t style) const
{
    if (Count() < 2)
        return nullptr;
    const int16_t fallBack = int16_t(fBase + ((style % 2 == 0 || style >= 1000) ? 1 : 0));
    if (const uint8_t* e = Exact(style))
        return e;
    return style != fallBack ? Exact(fallBack) : nullptr;
}

// Walks the entries as Exact does, but demands that the full count fits in the bytes. AddStyle
// relies on this, since it appends at the end of the handle, where the walk must arrive.
bool AStyleSet::Sound() const
{
    if (!fData || TbHandleGetSize(fData) < 6)
        return false;
    const int32_t size = TbHandleGetSize(fData);
    const uint8_t* p = Bytes(fData);
    int32_t at = 6;
    for (int16_t i = 0; i < Count(); ++i) {
        if (at + kStyleEntryHead + 1 > size || at + EntrySize(p + at) > size)
            return false;
        at += EntrySize(p + at);
    }
    return true;
}

// Gives a writable entry for the style, adding one if needed, and opens an edit that EndEdit must
// close. A new entry starts as a copy of the one FindStyle falls back to, or as zeros. The pointer
// is good until the handle next changes size.
uint8_t* AStyleSet::AddStyle(int16_t style)
{
    // A style is appended only after a set whose entries are all there.
    if (!Sound())
        return nullptr;
    if (!fSaved) {
        Handle copy = fData;
        if (TbHandleDuplicate(&copy) != noErr || !copy)
            return nullptr;
        // The original handle becomes the saved one and the duplicate is edited, so dropping the
        // edit is a matter of swapping back.
        fSaved = fData;
        fData = copy;
    }
    if (const uint8_t* e = Exact(style))
        return const_cast<uint8_t*>(e);
    uint8_t entry[kEntryLimit] = {};
    int32_t length = kStyleEntryHead + 2;
    if (const uint8_t* from = FindStyle(style)) {
        length = std::min(EntrySize(from), kEntryLimit);
        std::memcpy(entry, from, size_t(length));
        if (Read16(entry + 4) != 0) { // the font is by number now
            // An empty name leaves an entry of 22 bytes: the head, a zero length byte and one byte
            // of padding, which is what EntrySize computes for it.
            entry[kStyleEntryHead] = 0;
            length = kStyleEntryHead + 2;
        }
    }
    Write16(entry, style);
    const int32_t old = TbHandleGetSize(fData);
    TbHandleSetSize(fData, old + length);
    // Growth is checked by reading the size back. On failure the set returns to its state before
    // the edit, and the edit is closed.
    if (TbHandleGetSize(fData) != old + length) {
        TbHandleDispose(fData);
        fData = fSaved;
        fSaved = nullptr;
        return nullptr;
    }
    std::memcpy(Bytes(fData) + old, entry, size_t(length));
    // The count goes up after the entry's bytes are in place. Bytes(fData) is taken afresh each
    // time because resizing may have moved the block.
    Write16(Bytes(fData) + 4, int16_t(Count() + 1));
    return Bytes(fData) + old;
}

// Keeping disposes the old handle and marks the set changed for Save; dropping disposes the
// working copy and restores the old one. Without an open edit nothing happens.
void AStyleSet::EndEdit(bool keep)
{
    if (!fSaved)
        return;
    if (keep) {
        TbHandleDispose(fSaved);
        fChanged = true;
    } else {
        TbHandleDispose(fData);
        fData = fSaved;
    }
    fSaved = nullptr;
}

// Returns the number the set is stored under, or 0 on failure. A program set, or a forced save,
// becomes a new structure resource: with a free ID of 129 the set's number turns into -129. A
// structure set is overwritten under its present ID. An unchanged set that isn't forced is not
// written.
int16_t AStyleSet::Save(bool force)
{
    if (!fChanged && !force)
        return fNumber;
    StructureFileScope scope;
    if (!HaveStructureFile() || !fData)
        return 0;
    const int32_t size = TbHandleGetSize(fData);
    if (fNumber > 0 || force) {
        const int16_t n = PseudoUnique1ID(kStyleSetType);
        Handle copy = TbHandleNew(size);
        if (!copy)
            return 0;
        std::memcpy(*copy, *fData, size_t(size));
        // The number inside the data must agree with the resource ID, so it is set in the copy
        // before that is added.
        Write16(Bytes(copy) + 2, int16_t(-n));
        if (PseudoAddResource(copy, kStyleSetType, n) != noErr) {
            // The copy still belongs to this method when adding fails; after a successful add it
            // is not disposed here.
            TbHandleDispose(copy);
            return 0;
        }
        fNumber = int16_t(-n);
        Write16(Bytes(fData) + 2, fNumber);
    } else {
        Handle stored = PseudoGet1Resource(kStyleSetType, int16_t(-fNumber));
        if (!stored)
            return 0;
        TbHandleSetSize(stored, size);
        if (TbHandleGetSize(stored) != size)
            return 0;
        std::memcpy(*stored, *fData, size_t(size));
        PseudoChangedResource(stored);
    }
    if (PseudoUpdateResFile(TheDatabaseContext().structureRef) != noErr)
        return 0;
    // Cleared after the file has been updated, so a failed update leaves the set marked as changed
    // and a later Save tries again.
    fChanged = false;
    return fNumber;
}

// Without an entry, not even a fallback, the result keeps StyleFont's defaults. A font of -1 means
// that the entry names its font, and a size of zero or less becomes 9.
StyleFont AStyleSet::FontOf(int16_t style) const
{
    StyleFont f;
    if (const uint8_t* e = FindStyle(style)) {
        f.styleSheet = Read16(e + 2);
        f.font = Read16(e + 4);
        f.face = Read16(e + 6);
        f.size = Read16(e + 8);
        f.justification = Read16(e + 10);
        if (f.font == -1)
            f.font = FontByName(e + kStyleEntryHead);
        if (f.size <= 0)
            f.size = 9;
    }
    return f;
}

// A style without a back colour leaves the object's own back colour alone and makes it
// see-through. Objects that are neither text nor editable get just the appearance and colours.
// Without an entry or an object, nothing changes.
void AStyleSet::ApplyToObject(LayoutObject* object, int16_t style) const
{
    const uint8_t* e = FindStyle(style);
    if (!object || !e)
        return;
    const StyleFont f = FontOf(style);
    object->fAppearance = Read16(e + 14);
    object->fForeColor = ObjectColorOfIndex(Read16(e + 16), false);
    const int16_t back = Read16(e + 18);
    if (back != kNoBackColor)
        object->fBackColor = ObjectColorOfIndex(back, true);
    if (auto* text = dynamic_cast<TextObject*>(object)) {
        text->fFont = f.font;
        text->fSize = f.size;
        text->fStyle = f.face;
        text->fJustification = f.justification;
        std::memset(text->fFillPattern, 0, 8); // white
        // Text and editable objects state the same thing in opposite ways: a back colour gives
        // fFilled 1 here and fTransparent 0 below.
        text->fFilled = back != kNoBackColor ? 1 : 0;
    } else if (auto* editable = dynamic_cast<EditableObject*>(object)) {
        editable->fFont = f.font;
        editable->fSize = f.size;
        editable->fStyle = f.face;
        editable->fJustification = f.justification;
        editable->fTransparent = back != kNoBackColor ? 0 : 1;
    }
}

std::unique_ptr<AStyleSet> LoadStyleSet(int16_t number)
{
    Handle data = number > 0 ? ProgramResourceCopy(kStyleSetType, number)
                             : StructureResourceCopy(kStyleSetType, int16_t(-number));
    if (!data)
        return nullptr;
    // The size is tested first, since the version can't be read from shorter data. The copy is not
    // yet owned by a set, so it is disposed here.
    if (TbHandleGetSize(data) < 6 || Read16(Bytes(data)) != kStyleSetVersion) {
        TbHandleDispose(data);
        return nullptr;
    }
    Write16(Bytes(data) + 2, number);
    // Fonts named in an entry become this machine's numbers (style sheets are not
    // kept by the built-in sets: their entries name fonts).
    const int32_t size = TbHandleGetSize(data);
    int32_t at = 6;
    // The loop ends at the count or at the first entry that runs past the data. That entry and
    // those after it stay unconverted.
    for (int16_t i = 0; i < Read16(Bytes(data) + 4) && at + kStyleEntryHead + 1 <= size; ++i) {
        uint8_t* e = Bytes(data) + at;
        if (at + EntrySize(e) > size)
            break;
        // Only program sets have their style sheets resolved. The sheet ID is then cleared, so the
        // numbers written here are what counts; a structure set keeps its sheet IDs.
        if (number > 0) {
            int16_t font = Read16(e + 4), size = Read16(e + 8), face = Read16(e + 6);
            if (FontOfStyleSheet(Read16(e + 2), &font, &size, &face)) {
                Write16(e + 4, font);
                Write16(e + 6, face);
                Write16(e + 8, size);
            }
            Write16(e + 2, 0);
        }
        // Comes after the style sheet, which may already have replaced the -1 with a real number.
        if (Read16(e + 4) == -1)
            Write16(e + 4, FontByName(e + kStyleEntryHead));
        at += EntrySize(e);
    }
    return std::make_unique<AStyleSet>(data, number);
}

// Picks the field a preview is built on: the first whose type is in the list below. Field 1 is the
// answer both for an unknown table and for a table with no such field.
int16_t FirstSimpleField(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    if (!entry)
        return 1;
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f) {
        switch (FieldArrayType(entry->fieldArray, f)) {
        case 0: case 1: case 4: case 8: case 9: case 11: case 25:
            return f;
        default:
            break;
        }
    }
    return 1;
}

// ---- Button families

AButtonFamily::AButtonFamily(Handle data, const std::string& name) : fData(data), fName(name) {}

AButtonFamily::~AButtonFamily()
{
    if (fData)
        TbHandleDispose(fData);
}

int16_t AButtonFamily::Number() const { return Read16(Bytes(fData) + 2); }

int16_t AButtonFamily::Count() const
{
    const int32_t size = TbHandleGetSize(fData);
    const int16_t stored = Read16(Bytes(fData) + 88);
    // The stored count is cut to the buttons the bytes can hold, so a count of 10 with room for 6
    // gives 6. The other methods rely on this limit when they read entries.
    return int16_t(std::clamp<int32_t>(stored, 0, (size - kFamilyHead) / kFamilyButtonSize));
}

// The index is not checked here; callers keep it from 0 to Count() - 1.
int16_t AButtonFamily::ActionAt(int16_t i) const { return Read16(Bytes(fData) + kFamilyHead + kFamilyButtonSize * i + 64); }

const uint8_t* AButtonFamily::EntryOf(int16_t action) const
{
    for (int16_t i = 0; i < Count(); ++i)
        if (ActionAt(i) == action)
            return Bytes(fData) + kFamilyHead + kFamilyButtonSize * i;
    return nullptr;
}

// The last action has no successor and is returned unchanged, as is an action the family doesn't
// hold.
int16_t AButtonFamily::NextAction(int16_t action) const
{
    for (int16_t i = 0; i + 1 < Count(); ++i)
        if (ActionAt(i) == action)
            return ActionAt(int16_t(i + 1));
    return action;
}

// The first action stays where it is. An unknown action moves to the family's last one, unlike
// NextAction, which leaves it alone.
int16_t AButtonFamily::PreviousAction(int16_t action) const
{
    for (int16_t i = 0; i < Count(); ++i)
        if (ActionAt(i) == action)
            return i == 0 ? action : ActionAt(int16_t(i - 1));
    return Count() > 0 ? ActionAt(int16_t(Count() - 1)) : action;
}

// An action the family holds is kept. Otherwise the nearest lower one is taken: with 3, 7 and 12,
// a 10 becomes 7 and a 2 becomes 0, which means that none fits. The entries need not be sorted.
void AButtonFamily::ClampAction(int16_t* action) const
{
    int16_t best = 0;
    for (int16_t i = 0; i < Count(); ++i) {
        const int16_t a = ActionAt(i);
        if (a == *action)
            return;
        if (a < *action && a > best)
            best = a;
    }
    *action = best;
}

std::string AButtonFamily::GetButtonName(int16_t action) const
{
    const uint8_t* e = EntryOf(action);
    return e ? PascalText(e, 63) : std::string();
}

// This field, the appearance and the colour indexes are big-endian, whereas the number, font and
// count go through Read16. The two readers can't be exchanged.
int16_t AButtonFamily::ButtonSize() const { return ReadBig16(Bytes(fData) + 20); }
int16_t AButtonFamily::LookNumber() const { return Bytes(fData)[13]; }
int16_t AButtonFamily::Appearance() const { return ReadBig16(Bytes(fData) + 14); }
int16_t AButtonFamily::ForeIndex() const { return ReadBig16(Bytes(fData) + 16); }
int16_t AButtonFamily::BackIndex() const { return ReadBig16(Bytes(fData) + 18); }

StyleFont AButtonFamily::Font() const
{
    StyleFont f;
    const uint8_t* p = Bytes(fData);
    f.font = Read16(p + 6);
    f.face = Read16(p + 8);
    f.size = Read16(p + 10) > 0 ? Read16(p + 10) : int16_t(9);
    // Read as a signed byte, so 0xFF gives -1 and not 255.
    f.justification = int8_t(p[12]);
    return f;
}

// Zero means no family and gives null, as does a missing resource or one with a short head or
// another version. The returned family owns the handle.
std::unique_ptr<AButtonFamily> LoadButtonFamily(const AStyleSet* styles, int16_t number)
{
    (void)styles; // the family's own style sheet is resolved below; the set is not read
    if (number == 0)
        return nullptr;
    std::string name;
    Handle data = number > 0 ? ProgramResourceCopy(kButtonFamilyType, number, &name)
                             : StructureResourceCopy(kButtonFamilyType, int16_t(-number));
    if (!data)
        return nullptr;
    if (TbHandleGetSize(data) < kFamilyHead || Read16(Bytes(data)) != kFamilyVersion) {
        TbHandleDispose(data);
        return nullptr;
    }
    Write16(Bytes(data) + 2, number);
    if (Read16(Bytes(data) + 6) == -1) {
        uint8_t font[67] = {};
        std::memcpy(font, Bytes(data) + kFamilyNameOffset, 66);
        // The length is capped at 65, so length byte and characters stay within the 66 bytes
        // copied from the family.
        font[0] = std::min<uint8_t>(font[0], 65);
        Write16(Bytes(data) + 6, FontByName(font));
    }
    int16_t font = Read16(Bytes(data) + 6), size = Read16(Bytes(data) + 10), face = Read16(Bytes(data) + 8);
    // A style sheet overrides the font found by name. Its ID is cleared afterwards, so Font() can
    // read the plain numbers.
    if (FontOfStyleSheet(Read16(Bytes(data) + 4), &font, &size, &face)) {
        Write16(Bytes(data) + 6, font);
        Write16(Bytes(data) + 8, face);
        Write16(Bytes(data) + 10, size);
    }
    Write16(Bytes(data) + 4, 0);
    if (name.empty())
        name = "Button Family " + std::to_string(number);
    return std::make_unique<AButtonFamily>(data, name);
}

// Indexes count from 1. The outputs are written only on success, and an unnamed family gets a name
// made from its ID.
bool GetButtonFamilyInfo(int16_t n, int16_t* number, std::string* name)
{
    if (n < 1 || n > TbResourceCount(kButtonFamilyType))
        return false;
    // With loading off, the resource's name and ID can be read without bringing in its data. The
    // setting is global, so it is turned on again before the handle is even tested.
    TbResLoadSet(false);
    Handle h = TbResourceGetIndexed(kButtonFamilyType, n);
    TbResLoadSet(true);
    if (!h)
        return false;
    uint8_t text[256] = {};
    ResType type = 0;
    int16_t id = 0;
    TbResourceGetInfo(h, &id, &type, text);
    *number = id;
    *name = text[0] ? PascalText(text) : "Button Family " + std::to_string(id);
    return true;
}

std::vector<std::pair<std::string, int16_t>> ButtonFamilyNames()
{
    std::vector<std::pair<std::string, int16_t>> out;
    int16_t number = 0;
    std::string name;
    for (int16_t n = 1; GetButtonFamilyInfo(n, &number, &name); ++n)
        out.emplace_back(name, number);
    // Pairs sort by name and then by number, so of two families with the same name
    // FindButtonFamilyByName finds the lower number.
    std::sort(out.begin(), out.end());
    return out;
}

int16_t FindButtonFamilyByName(const std::string& name)
{
    for (const auto& [text, number] : ButtonFamilyNames())
        if (text == name)
            return number;
    // Zero stands for not found, and LoadButtonFamily turns it down.
    return 0;
}

Handle CopyButtonRecord(const uint8_t* record, int32_t available)
{
    if (!record || available < kButtonRecordHead)
        return nullptr;
    // A negative count is taken as 0, which copies the head alone. A count that needs more bytes
    // than are available is refused, not cut.
    const int32_t count = std::max<int16_t>(Read16(record + 4), 0);
    const int32_t size = kButtonRecordHead + kButtonEntrySize * count;
    if (size > available)
        return nullptr;
    Handle h = TbHandleNew(size);
    if (h)
        std::memcpy(*h, record, size_t(size));
    return h;
}

// The target ends right after the appended data: whatever it held from the offset on is
// overwritten or cut off. A false result means that it could not be resized.
bool AppendHandleData(Handle source, Handle target, int32_t offset)
{
    const int32_t n = TbHandleGetSize(source);
    TbHandleSetSize(target, offset + n);
    if (TbHandleGetSize(target) != offset + n)
        return false;
    std::memcpy(Bytes(target) + offset, *source, size_t(n));
    return true;
}

// ---- Button actions

namespace {

std::vector<ActionEntry>& Actions()
{
    static std::vector<ActionEntry> actions;
    return actions;
}
bool gActionsLoaded = false;

// The count is at 4 and the actions start at 6. Each has 14 fixed bytes, a text whose length is in
// the last two of them, and three Pascal strings. Reading stops at the first action that doesn't
// fit, and the complete ones before it are kept.
std::vector<ActionEntry> ParseActions(const uint8_t* p, int32_t size)
{
    std::vector<ActionEntry> out;
    if (size < 6)
        return out;
    const int16_t count = Read16(p + 4);
    int32_t at = 6;
    auto pascal = [&](std::string* s) {
        // The length byte and its characters must both fit. At 95 of 100 bytes a length of 4 is
        // accepted and 5 is refused.
        if (at >= size || at + 1 + p[at] > size)
            return false;
        *s = PascalText(p + at);
        at += 1 + p[at];
        return true;
    };
    for (int16_t i = 0; i < count; ++i) {
        if (at + 14 > size)
            break;
        ActionEntry a;
        a.number = Read16(p + at);
        a.code = Read16(p + at + 2);
        a.method = Read16(p + at + 4);
        a.kindMask = Read16(p + at + 6);
        std::memcpy(a.settings, p + at + 8, 3);
        const int16_t length = Read16(p + at + 12);
        at += 14;
        if (length < 0 || at + length > size)
            break;
        a.text.assign(reinterpret_cast<const char*>(p + at), size_t(length));
        at += length;
        if (!pascal(&a.objectName) || !pascal(&a.label) || !pascal(&a.tip))
            break;
        out.push_back(std::move(a));
    }
    return out;
}

} // namespace

const std::vector<ActionEntry>& ActionList()
{
    if (!gActionsLoaded) {
        // Set before loading, so a missing resource gives an empty list and is not looked for
        // again until ForgetActionList is called.
        gActionsLoaded = true;
        if (Handle h = ProgramResourceCopy(kActionListType, kActionListNumber)) {
            Actions() = ParseActions(Bytes(h), TbHandleGetSize(h));
            TbHandleDispose(h);
        }
    }
    return Actions();
}

// Pointers got from FindAction or ActionsForKind aim into the list and are invalid after this.
void ForgetActionList()
{
    Actions().clear();
    gActionsLoaded = false;
}

const ActionEntry* FindAction(int16_t number)
{
    for (const ActionEntry& a : ActionList())
        if (a.number == number)
            return &a;
    return nullptr;
}

std::string GetActionLabel(int16_t number)
{
    const ActionEntry* a = FindAction(number);
    return a ? a->label : std::string();
}

// Bit kind - 1 of the mask tells whether the action suits the kind: kind 3 tests the value 4.
// Kinds outside 1 to 16 give an empty list. The result is sorted by label.
std::vector<const ActionEntry*> ActionsForKind(int16_t kind)
{
    std::vector<const ActionEntry*> out;
    for (const ActionEntry& a : ActionList())
        if (kind >= 1 && kind <= 16 && (a.kindMask & (1 << (kind - 1))))
            out.push_back(&a);
    std::sort(out.begin(), out.end(), [](const ActionEntry* x, const ActionEntry* y) { return x->label < y->label; });
    return out;
}

namespace {

// The action's method text compiled into stored code, one tokenised line per text line.
Handle CompileActionText(const std::string& text)
{
    MethodCodeBuilder code;
    size_t from = 0;
    // The comparison lets the position equal the size, so an empty text gives one empty line and a
    // final line break is followed by one.
    while (from <= text.size()) {
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(from, end - from);
        Handle tokens = NewTokenLine();
        // One line that can't be tokenised fails the whole action; no partial method is returned.
        if (!tokens || !TokeniseBytes(nullptr, tokens, reinterpret_cast<const uint8_t*>(line.data()),
                                      int32_t(line.size()), true)) {
            if (tokens)
                TbHandleDispose(tokens);
            return nullptr;
        }
        if (!code.AddLine(tokens))
            return nullptr;
        from = end + 1;
    }
    MethodCode taken = code.Take(true);
    Handle stored = StoredMethodCode(taken, false);
    DisposeMethodCode(&taken);
    return stored;
}

} // namespace

// Actions missing from the list are skipped, but the others keep their index in the record.
// Entries 5, 99 and 7 with 99 unknown give indexes 0 and 2.
void FillChosenActions(Handle record, std::vector<ChosenAction>* list)
{
    list->clear();
    if (!record || TbHandleGetSize(record) < kButtonRecordHead)
        return;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(*record);
    // Only the entries the record's bytes hold.
    const int32_t count =
        std::clamp<int32_t>(Read16(r + 4), 0, (TbHandleGetSize(record) - kButtonRecordHead) / kButtonEntrySize);
    for (int32_t i = 0; i < count; ++i) {
        const int16_t action = Read16(r + kButtonRecordHead + kButtonEntrySize * i);
        if (const ActionEntry* a = FindAction(action))
            list->push_back({ a->label, action, i });
    }
}

// Gives the button the action's code, a name and, unless nameOnly is set, its settings, tip and
// method. An object that is not a VarObject gets the name and nothing more.
void ApplyAction(const ActionEntry& action, LayoutObject* button, bool nameOnly)
{
    auto* var = dynamic_cast<VarObject*>(button);
    if (!button)
        return;
    if (var)
        var->fSubSubtype = action.code; // a button's automatic action
    uint8_t name[32] = {};
    SetPascal(name, action.objectName, 31);
    if (button->fEditor)
        button->fEditor->MakeUniqueObjectName(name, button);
    else
        button->SetName(name);
    if (var) {
        uint8_t given[32] = {};
        // The name is read back because the editor may have altered it to make it unique. The
        // variable then has the same name as the object.
        button->GetName(given);
        var->SetVariableName(given);
    }
    if (nameOnly || !var)
        return;
    var->fOptionH1 = action.settings[0];
    var->fOptionH2 = action.settings[1];
    var->fOptionK = action.settings[2];
    // The structure's tip named after the label (its first 15 characters) gets the text;
    // an action without a tip text leaves the button without one.
    if (!action.tip.empty() && HaveStructureFile()) {
        StructureFileScope scope;
        const int16_t tip = TheDesignTipsManager()->FindOrCreateTip(action.label.substr(0, kTipNameMost), action.tip, true);
        if (tip > 0)
            var->fTipId = tip;
    }
    if (action.method == 0)
        return;
    // The program's compiled method becomes an object method of the structure.
    Handle code = ProgramResourceCopy(kActionMethodType, action.method);
    if (!code)
        return;
    StructureFileScope scope;
    // An ID of 0 stands for no structure file, and then the copied code is disposed just as when
    // adding fails.
    const int16_t n = HaveStructureFile() ? PseudoUnique1ID(kMethodType) : int16_t(0);
    if (n == 0 || PseudoAddResource(code, kMethodType, n) != noErr) {
        TbHandleDispose(code);
        return;
    }
    var->SetMethodNumber(n);
    // The flag is added to those already set, not put in their place.
    var->SetScriptFlags(var->ScriptFlags() | 0x10);
}

// Compiles the methods of actions whose resource is not present yet, so a second run adds just
// what is still lacking. Returns how many were added, or -1 when the overlay can't be opened or
// updated. An action whose text doesn't compile is passed over.
int32_t InstallActionMethods()
{
    int32_t added = 0;
    int16_t file = -1;
    for (const ActionEntry& a : ActionList()) {
        if (a.method == 0)
            continue;
        Handle present = TbResourceGet(kActionMethodType, a.method);
        if (present)
            continue;
        Handle code = CompileActionText(a.text);
        if (!code)
            continue;
        // The overlay is opened when the first method is ready to be stored, so a run with nothing
        // to add doesn't open it.
        if (file < 0) {
            // Compiled code goes to the user's own overlay, never into the installed files.
            file = ProgramOverlayFileForWrite();
            if (file < 0) {
                TbHandleDispose(code);
                return -1;
            }
        }
        // Adding goes to the current resource file, so the overlay is made current for the add and
        // the earlier file is restored afterwards, whether or not it worked.
        const int16_t saved = TbResFileGetCurrent();
        TbResFileSetCurrent(file);
        uint8_t name[32] = {};
        SetPascal(name, a.objectName, 31);
        TbResourceAdd(code, kActionMethodType, a.method, name);
        // The error is read straight after the add, before another resource call can replace it.
        // The handle is still ours to dispose if the add failed.
        const bool ok = TbResErrorGet() == noErr;
        if (!ok)
            TbHandleDispose(code);
        TbResFileSetCurrent(saved);
        if (ok)
            ++added;
    }
    if (added > 0) {
        TbResFileUpdate(file);
        if (TbResErrorGet() != noErr)
            return -1;
    }
    return added;
}
