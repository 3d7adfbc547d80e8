/*
 * Shows one field of a table in a dialog, lets the user create or change it, and stores the result
 * in the structure. A field travels as a packed descriptor: FillFieldProperties unpacks it into a
 * map of strings for the form, and ReadInto packs the edited strings over a copy of the old bytes.
 * OpenFieldProperties loops over the form and hands accepted values to ApplyFieldProperties, which
 * checks them, asks its questions, stores the descriptor and then queues the index work. The one
 * state from TheFieldDialog links these steps, with field -1 for a field not yet made and table 0
 * for nothing shown. RenameField goes straight to the structure and needs no dialog.
 */
#include "design/explorer/FieldProperties.h"

#include "app/services/ExplorerServices.h"
#include "data/backup/DataLog.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/StructureWindow.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/database/StructureGrowth.h"
#include "engine/EngineLowerServices.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "engine/records/TableDesign.h"
#include "forms/entry/DialogRun.h"
#include "forms/lists/ChoiceLists.h"
#include "framework/text/IndexedStrings.h"
#include "language/compiler/CompilerHost.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int16_t kNewFieldNameList = 79, kNewFieldNameItem = 4;
constexpr int16_t kNameMessages = 91, kBadName = 120, kNameTaken = 121;
constexpr int16_t kConfirmList = 852, kDeleteIndexItem = 54;
constexpr int16_t kButtonTitles = 1000, kCreateTitle = 5, kApplyTitle = 10;
// An alpha length is clamped to 2 to 80 when applied, so 200 is stored as 80; a field of another
// type, subtables aside, gets kOtherLength whatever was typed.
constexpr int16_t kAlphaMin = 2, kAlphaMax = 80, kOtherLength = 30;
constexpr int16_t kDefaultRatio = 50;
// The message of a subtable whose resources could not be made.
constexpr int16_t kSubtableErrorMessage = 58;

// Item n of "ListType" stores kListTypes[n - 1].
constexpr uint8_t kListTypes[] = { kFieldAlpha, kFieldTextValue, kFieldRealValue, kFieldIntegerValue,
                                   kFieldLongValue, kFieldDateValue, kFieldTimeValue, kFieldBooleanValue,
                                   kFieldPicture, kFieldSubtable, kFieldBlob };

// The build kind and ratio chosen last in "NewIndex", kept until the program quits.
bool gSortingBuild = true;
// Changes together with gSortingBuild, and only when "NewIndex" is accepted; a cancelled dialog
// leaves both as they were.
int16_t gRatio = kDefaultRatio;

// Gives null when the table has no entry; OpenFieldProperties relies on that to refuse an unknown
// table. Callers ask again after a change to the structure instead of keeping the handle.
Handle FieldArray(int16_t table)
{
    TableEntry* e = TableEntryOf(table);
    return e ? e->fieldArray : nullptr;
}

// The first byte of the Str255 is its length. The buffer starts zeroed, so a lookup that writes
// nothing yields an empty string.
std::string Indexed(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Takes the script setting from the structure creation services, so dialog and rename cut names by
// the same rule.
std::string Trimmed(const std::string& text) { return TrimmedFieldName(text, TheStructureCreationServices().multiByte); }

// A box is on when its text reads as a number other than 0; a missing or non-numeric value counts
// as off.
bool On(const DialogVariables& v, const char* name)
{
    const auto it = v.find(name);
    return it != v.end() && std::atoi(it->second.c_str()) != 0;
}

// A missing value reads as 0. List positions start at 1, so 0 also serves as "nothing chosen".
int32_t Number(const DialogVariables& v, const char* name)
{
    const auto it = v.find(name);
    return it == v.end() ? 0 : int32_t(std::atol(it->second.c_str()));
}

std::string Flag(bool on) { return on ? "1" : "0"; }

// Names compared as object names are: letters regardless of case.
bool SameName(const std::string& a, const uint8_t* pascal)
{
    // The first byte of `pascal` is its length. Unequal lengths settle the matter and keep the
    // loop inside both strings.
    if (a.size() != pascal[0])
        return false;
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // above 0x7F may be. Folding goes byte by byte, also inside a double-byte pair.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(pascal[1 + i]))
            return false;
    return true;
}

// A field not yet made has no place in the field array, so its descriptor comes from the dialog
// state. The result can be null for a field number the table does not have.
const uint8_t* ShownDescriptor(const FieldDialogState& s)
{
    return s.field == -1 ? s.prepared : FieldDescriptorAt(FieldArray(s.table), s.field);
}

void Tell(int16_t list, int16_t item) { AlertDialogText(Indexed(list, item)); }

// The layout is computed before the redraw, which would otherwise show the old table shapes. The
// window may be closed, and then only the layout is done.
void RefreshView()
{
    LayoutAllTables();
    if (TbWindow* w = StructureWindow())
        RefreshStructureView(w);
}

// A new field's descriptor as the dialog proposes it, numbered after the table's last.
void PrepareNewField(FieldDialogState& s, uint8_t defaultType)
{
    std::memset(s.prepared, 0, sizeof s.prepared);
    // A table with 4 fields proposes number 5. The name is cut to 31 bytes because the descriptor
    // keeps one length byte and 31 bytes of text.
    const int16_t number = int16_t(FieldArrayCount(FieldArray(s.table)) + 1);
    const std::string name = (Indexed(kNewFieldNameList, kNewFieldNameItem) + std::to_string(number)).substr(0, 31);
    s.prepared[kFdName] = uint8_t(name.size());
    std::memcpy(s.prepared + 1, name.data(), name.size());
    // The default is the type used last. A subtable is not carried over to the next field, which
    // starts as alpha instead.
    s.prepared[kFdType] = defaultType == kFieldSubtable ? uint8_t(kFieldAlpha) : defaultType;
    storedbytes::Put<int16_t>(s.prepared + kFdAlphaLength, 20);
    // An index or choice list of -1 means the field has none.
    storedbytes::Put<int16_t>(s.prepared + kFdIndex, -1);
    storedbytes::Put<int16_t>(s.prepared + kFdChoiceList, -1);
    // Enterable and modifiable are set here, so the boxes "displayonly" and "nonmodifiab", which
    // show the opposite of these bits, start off.
    storedbytes::Put<uint16_t>(s.prepared + kFdFlags,
                               uint16_t(0x0020 | 0x0040 | kFieldFlagEnterable | kFieldFlagModifiable));
    storedbytes::Put<uint16_t>(s.prepared + kFdRelationOptions, kRelationCreateRecord);
}

// The table's fields, other than `except`, that a new name may not take: those neither
// subtables nor invisible.
bool NameTaken(int16_t table, int16_t except, const std::string& name)
{
    // Fields count from 1, so an `except` of 0 leaves none out; that is what a new field passes.
    // Leaving the field itself out lets it keep its name or change only the case of its letters.
    Handle fa = FieldArray(table);
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t* d = FieldDescriptorAt(fa, f);
        if (f == except || !d || d[kFdType] == kFieldSubtable)
            continue;
        if ((storedbytes::Get<uint16_t>(d + kFdFlags) & kFieldFlagInvisible) == 0 && SameName(name, d))
            return true;
    }
    return false;
}

// What an apply leaves to do once the descriptor is stored.
struct IndexWork {
    // Both parts can be set at once: when an indexed field changes type, the old index goes and a
    // new one is built.
    bool build = false;
    int16_t removed = 0; // the old index, deleted after
    // A rebuild caused by a change of type asks nothing and keeps these defaults. The value 0
    // equals a ratio of 32 in the formula of AskIndexOptions.
    int16_t options = 0;
    bool sorting = true;
};

// The dialog's values put in a descriptor (`d`), from the state before (`old`);
// false when the user turned back a question (the box put back, nothing stored).
bool ReadInto(DialogVariables& v, const FieldDialogState& s, const uint8_t* old, uint8_t* d, IndexWork* work)
{
    // Starting from the old bytes keeps everything the dialog does not show, such as the relation
    // of a field.
    std::memcpy(d, old, size_t(kFieldDescriptorSize));
    const std::string name = Trimmed(v["fieldname"]);
    d[kFdName] = uint8_t(name.size());
    // The whole text area is cleared first, so a shorter name leaves no tail of the longer one.
    // The name fits because Trimmed cuts it at 31 bytes.
    std::memset(d + 1, 0, 31);
    std::memcpy(d + 1, name.data(), name.size());
    const uint8_t oldType = old[kFdType];
    // A locked type ignores the list, even if the form still holds another choice.
    const uint8_t type = s.typeChangeable ? FieldTypeOfListItem(Number(v, "ListType")) : oldType;
    d[kFdType] = type;
    // Colour.
    const int32_t palette = Number(v, "vPalette2");
    // Palette number 3 is stored as 258, and FillFieldProperties subtracts 255 again to show 3.
    // Stored 0 is the default colour, which the "defcol" box forces over any palette number.
    storedbytes::Put<int16_t>(d + kFdColour, On(v, "defcol") || palette <= 0 ? int16_t(0) : int16_t(palette + 255));
    // A subtable's attribute word names its field list: only its invisible byte changes
    // (a new subtable gets its list when it is made).
    if (oldType == kFieldSubtable || type == kFieldSubtable) {
        // This return skips all the index handling below, so ApplyFieldProperties itself notes the
        // index of an indexed field that becomes a subtable.
        d[kFdNoRelatedSave] = On(v, "invisible") ? 1 : 0;
        return true;
    }
    // Length: alpha takes the one typed, within 2 to 80.
    if (type == kFieldAlpha)
        storedbytes::Put<int16_t>(d + kFdAlphaLength,
                                  int16_t(std::clamp<int32_t>(Number(v, "lenalpha"), kAlphaMin, kAlphaMax)));
    else
        storedbytes::Put<int16_t>(d + kFdAlphaLength, kOtherLength);
    // Runs only on the change to a picture, so a later apply on the same picture keeps the options
    // it has.
    if (type == kFieldPicture && oldType != kFieldPicture) {
        storedbytes::Put<int16_t>(d + kFdRelatedTable, 0);
        storedbytes::Put<int16_t>(d + kFdRelatedField, 0);
        const uint16_t options = storedbytes::Get<uint16_t>(d + kFdPictureOptions);
        // The top two bits are replaced by 01 and the lower fourteen kept: 0x8123 becomes 0x4123.
        storedbytes::Put<uint16_t>(d + kFdPictureOptions, uint16_t((options & 0x3FFF) | 0x4000));
        storedbytes::Put<uint16_t>(d + kFdPictureOptions + 2, 0);
    }
    uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
    const bool wasIndexed = (flags & kFieldFlagIndexed) != 0;
    // An index holds values of the old type, so a change of type needs a fresh one even though the
    // box stays ticked. The old number is saved for deletion before the descriptor loses it.
    if (type != oldType && wasIndexed && IsIndexableFieldType(type)) {
        flags |= kFieldFlagRebuildIndex;
        work->removed = storedbytes::Get<int16_t>(old + kFdIndex);
        storedbytes::Put<int16_t>(d + kFdIndex, -1);
        work->build = true;
    }
    // A type that cannot be indexed counts as unticked. Changing an indexed field to such a type
    // therefore leads to the question about deleting its index.
    const bool indexed = On(v, "indexed") && IsIndexableFieldType(type);
    if (indexed && !wasIndexed) {
        const std::string shown = name;
        // Cancelling the options unticks the box and stops the apply. Nothing has reached the
        // structure yet, as `d` is a local copy of the caller.
        if (!AskIndexOptions(s.table, shown, &work->options, &work->sorting)) {
            v["indexed"] = "0";
            return false;
        }
        flags |= kFieldFlagIndexed | kFieldFlagRebuildIndex;
        storedbytes::Put<int16_t>(d + kFdIndex, -1);
        work->build = true;
    } else if (!indexed && wasIndexed) {
        // The question is put for a field already in the structure; a new one (-1) goes on without
        // it. A refusal ticks the box again and stops the apply.
        if (s.field > 0 && !ConfirmIndexedDialog(nullptr, kConfirmList, kDeleteIndexItem, nullptr, 0)) {
            v["indexed"] = "1";
            return false;
        }
        flags &= uint16_t(~(kFieldFlagIndexed | kFieldFlagRebuildIndex));
        // Read from `old` because the step for a changed type may already have put -1 into `d`.
        // Clearing `build` likewise cancels the rebuild that step asked for.
        work->removed = storedbytes::Get<int16_t>(old + kFdIndex);
        storedbytes::Put<int16_t>(d + kFdIndex, -1);
        work->build = false;
    }
    // Each call sets or clears one bit and leaves the others, so flags without a box survive.
    // "displayonly" and "nonmodifiab" are passed inverted because the stored bits say what is
    // allowed.
    auto set = [&flags](uint16_t bit, bool on) { flags = uint16_t(on ? (flags | bit) : (flags & ~bit)); };
    set(kFieldFlagMandatoryEntry, On(v, "mandatory"));
    set(kFieldFlagEnterable, !On(v, "displayonly"));
    set(kFieldFlagModifiable, !On(v, "nonmodifiab"));
    set(kFieldFlagUnique, On(v, "unique"));
    set(kFieldFlagInvisible, On(v, "invisible"));
    const bool choice = On(v, "choicelist");
    set(kFieldFlagChoiceList, choice);
    storedbytes::Put<uint16_t>(d + kFdFlags, flags);
    if (type == kFieldPicture) {
        // A picture uses this word where other types store a choice list and the trigger bit; only
        // the compression bit changes here.
        const uint16_t options = storedbytes::Get<uint16_t>(d + kFdPictureOptions);
        storedbytes::Put<uint16_t>(d + kFdPictureOptions,
                                   uint16_t(On(v, "PicComp") ? (options | kPictureCompress) : (options & ~kPictureCompress)));
    } else {
        // The choice list is the number beside the element chosen.
        int16_t list = -1;
        // With the box off or nothing chosen the list stays -1, which drops the number stored
        // before.
        const int32_t chosen = Number(v, "listchoice");
        if (choice && chosen >= 1) {
            const std::string& numbers = v["listchoicex"];
            size_t start = 0;
            // With "12\r7\r30" and element 2 chosen, the first round ends at 2 and moves `start`
            // to 3; the second ends at 4 and reads 7. The last element has no separator, so its
            // end is the string's size. A position past the last element runs `start` beyond the
            // size and leaves -1.
            for (int32_t i = 1; start <= numbers.size(); ++i) {
                const size_t end = std::min(numbers.find('\r', start), numbers.size());
                if (i == chosen) {
                    list = int16_t(std::atoi(numbers.substr(start, end - start).c_str()));
                    break;
                }
                start = end + 1;
            }
        }
        storedbytes::Put<int16_t>(d + kFdChoiceList, list);
        // The word is read and written back so that the relation options sharing it with the
        // trigger bit are kept.
        const uint16_t second = storedbytes::Get<uint16_t>(d + kFdRelationOptions);
        storedbytes::Put<uint16_t>(d + kFdRelationOptions,
                                   uint16_t(On(v, "trigger") ? (second | kSecondTrigger) : (second & ~kSecondTrigger)));
    }
    return true;
}

void CommitFieldChange()
{
    // Shared last step of applying and renaming, to be called once the structure holds the change,
    // because the windows refreshed here show what is stored.
    WriteLogTableMap(false);
    ExplorerServices& explorer = TheExplorerServices();
    explorer.RefreshDesignWindows();
    explorer.TablesRefreshed();
    if (explorer.ExplorerWindowOpen())
        explorer.RefreshExplorer();
    RefreshView();
    MarkCacheDirty();
    TouchStructureStamp();
}

void AfterIndexChange(int16_t table, int16_t field, const IndexWork& work)
{
    // The deletion is queued before the build, so with a changed type the old index goes first.
    // Numbers of 0 or -1 mean there was no index to delete.
    if (work.removed > 0)
        QueueIndexDeletion(work.removed);
    if (work.build)
        QueueIndexBuild(FieldArray(table), field, work.options, work.sorting);
}

} // namespace

namespace {

// The table number fills the low two bytes of the type and the field number serves as the resource
// ID: messages of table 3 have type 0x46690003.
ResType HelpType(int16_t table) { return ResType((uint32_t('F') << 24) | (uint32_t('i') << 16) | uint16_t(table)); }

// The structure file current while `use` runs.
template <typename F> auto InStructure(F use)
{
    // The current resource file is shared by the program, so it is put back afterwards. A return
    // inside `use` leaves only the lambda and still passes the restore. The result is held by
    // value, so it no longer depends on which file is current.
    const int16_t previous = PseudoCurResFile();
    PseudoUseResFile(TheDatabaseContext().structureRef);
    auto result = use();
    PseudoUseResFile(previous);
    return result;
}

} // namespace

std::string FieldHelpMessage(int16_t table, int16_t field)
{
    // A closed database and a field without a message both give an empty string.
    if (!TheDatabaseContext().open)
        return {};
    return InStructure([&] {
        Handle h = PseudoGetResource(HelpType(table), field, true);
        // The message has no terminator; the size of the handle is its length.
        return h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    });
}

bool SetFieldHelpMessage(int16_t table, int16_t field, const std::string& text)
{
    // Returns true only when the file has been updated or there was nothing to remove. The dialog
    // calls it after storing the field, so a new field has its final number by then.
    const DatabaseContext& c = TheDatabaseContext();
    if (!c.open || c.structureRef <= 0 || table < 1 || field < 1)
        return false;
    return InStructure([&] {
        Handle h = PseudoGetResource(HelpType(table), field, true);
        OSErr e = noErr;
        // An empty text means no resource at all. If there is none already, the work is done and
        // the file is not written.
        if (text.empty()) {
            if (!h)
                return true;
            e = PseudoRemoveResourceByID(HelpType(table), field, true);
        } else if (h) {
            // The size is read back because a resize can fail for lack of memory, and copying
            // would then run past the block. `*h` is read after the resize because the block may
            // have moved.
            TbHandleSetSize(h, int32_t(text.size()));
            if (TbHandleGetSize(h) != int32_t(text.size()))
                return false;
            std::memcpy(*h, text.data(), text.size());
            e = PseudoChangedResource(h);
        } else {
            Handle made = TbHandleNew(int32_t(text.size()));
            if (!made)
                return false;
            std::memcpy(*made, text.data(), text.size());
            // Once added, the handle belongs to the resource file and must not be disposed here;
            // after a failed add it is still ours and is released.
            e = PseudoAddResource(made, HelpType(table), field);
            if (e != noErr)
                TbHandleDispose(made);
        }
        return e == noErr && PseudoUpdateResFile(c.structureRef) == noErr;
    });
}

// Removes blanks at both ends and limits the name to 31 bytes without splitting a double-byte
// character. A text of blanks gives an empty name, which the callers refuse.
std::string TrimmedFieldName(const std::string& text, bool doubleByte)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // Characters as byte ranges: with a double-byte script a byte from 0x81 on starts a
    // pair, whose second byte is never a blank of its own.
    size_t first = std::string::npos, end = 0;
    // `first` stays at the first character that is not blank and `end` moves past each later one,
    // so blanks inside the name survive. For two spaces, "Name 1" and a tab, `first` is 2 and
    // `end` is 8. A lead byte with nothing after it counts as a single character.
    for (size_t i = 0; i < text.size();) {
        const size_t width = doubleByte && static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
        if (width == 2 || !blank(text[i])) {
            if (first == std::string::npos)
                first = i;
            end = i + width;
        }
        i += width;
    }
    if (first == std::string::npos)
        return std::string();
    std::string name = text.substr(first, end - first);
    if (name.size() > 31) {
        size_t cut = 0;
        // If 30 single bytes are followed by a pair, the pair would end at 32, so the name is cut
        // to 30. More than 31 bytes are present, so a pair starting at byte 30 has its second
        // byte.
        for (size_t i = 0; i < 31;) {
            const size_t width = doubleByte && static_cast<unsigned char>(name[i]) >= 0x81 ? 2 : 1;
            if (i + width > 31)
                break;
            i += width;
            cut = i;
        }
        name.resize(cut);
    }
    return name;
}

// Item 5 gives the fifth entry, the long integer. An item outside the list gives alpha, so the
// result is a type the list offers.
uint8_t FieldTypeOfListItem(int32_t item)
{
    return item >= 1 && item <= int32_t(sizeof kListTypes) ? kListTypes[item - 1] : uint8_t(kFieldAlpha);
}

// Undoes FieldTypeOfListItem for the types in the list. Any other type gives 0, which that
// function would read as alpha.
int32_t ListItemOfFieldType(uint8_t type)
{
    for (size_t i = 0; i < sizeof kListTypes; ++i)
        if (kListTypes[i] == type)
            return int32_t(i + 1);
    return 0;
}

// Puts back the list when the user picks another type for a field whose type is locked.
// `shownItem` must be the item from before the form ran, as `v` already holds the new choice.
bool FieldTypeFilter(DialogVariables& v, int32_t shownItem)
{
    const FieldDialogState& s = TheFieldDialog();
    const int32_t chosen = Number(v, "ListType");
    if (chosen == shownItem || s.table <= 0)
        return true;
    // A locked type takes no other.
    if (s.typeChangeable)
        return true;
    TbBeep(1);
    v["ListType"] = std::to_string(shownItem);
    v["FieldTyp"] = std::to_string(FieldTypeOfListItem(shownItem));
    v["majtyp"] = "1";
    return false;
}

// One state is created at the first call and kept until the program quits, so references to it and
// to its variables stay valid. It also means there is one field dialog at a time.
FieldDialogState& TheFieldDialog()
{
    static FieldDialogState state;
    return state;
}

// Rebuilds the whole map from the stored field, dropping unsaved edits, and sets the state's
// table, field and type lock to match. Table 0 or an unknown field gives the empty, disabled form.
void FillFieldProperties(DialogVariables& v, int16_t table, int16_t field, uint8_t defaultType)
{
    FieldDialogState& s = TheFieldDialog();
    v.clear();
    s.table = table;
    s.field = field;
    std::string items;
    for (int32_t i = 1; i <= int32_t(sizeof kListTypes); ++i) {
        // The names must stand in the order of kListTypes and be as many, since the loop runs over
        // the size of that array and item n is turned into a type through it.
        static const char* const kNames[] = { "Alpha", "Text", "Real", "Integer", "Long Integer", "Date",
                                              "Time", "Boolean", "Picture", "Subtable", "BLOB" };
        items += (i > 1 ? "\r" : "") + std::string(kNames[i - 1]);
    }
    v["ListType.items"] = items;
    // Boxes start off because only some are set below: a subtable fills in "invisible" alone, and
    // a picture has no trigger.
    for (const char* box : { "mandatory", "displayonly", "nonmodifiab", "indexed", "unique", "invisible",
                             "choicelist", "PicComp", "trigger", "defcol" })
        v[box] = "0";
    v["vPalette2"] = "0";
    v["vPalette2.items"] = "Default\rBlack\rRed\rGreen\rBlue\rYellow\rCyan\rMagenta\rGrey";
    v["peutchangertype"] = "0";
    v["pastouchetyp"] = "0";
    v["majtyp"] = "0";
    const uint8_t* d = nullptr;
    if (table > 0 && field == -1) {
        PrepareNewField(s, defaultType);
        d = s.prepared;
    } else if (table > 0) {
        d = FieldDescriptorAt(FieldArray(table), field);
    }
    if (!d) {
        // Table 0 is what makes ApplyFieldProperties refuse and FieldTypeFilter do nothing while
        // no field is shown.
        s.table = 0;
        s.field = 0;
        s.typeChangeable = false;
        v["helpmess"] = "";
        v["typname"] = "";
        v["fieldname"] = "";
        v["lenalpha"] = "1";
        v["disabletout"] = "1";
        v["fileno"] = "0";
        v["fieldno"] = "0";
        v["FieldTyp"] = "0";
        v["ListType"] = "0";
        v["listchoice.items"] = "";
        v["listchoice"] = "0";
        v["listchoicex"] = "";
        for (const char* object : { "eName", "pType", "eLength", "cMandatory", "cDisplayOnly", "cNonModifiable",
                                    "cIndexed", "cUnique", "cInvisible", "cChoiceList", "pChoice", "cPicComp",
                                    "bCompOptions", "cTrigger", "cDefCol", "pPalette", "eHelp", "bApply" })
            EnableFormObject(v, object, false);
        return;
    }
    const uint8_t type = d[kFdType];
    const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
    const bool subtable = type == kFieldSubtable;
    // Subtables are left out here and in the next test because their attribute word holds the
    // number of a field list, and reading flags from it would give chance results.
    const bool related = !subtable && storedbytes::Get<int16_t>(d + kFdRelatedTable) != 0
        && storedbytes::Get<int16_t>(d + kFdRelatedField) != 0;
    const bool target = !subtable && (flags & kRelationTarget) != 0;
    // A field at either end of a relation keeps its type. The result is read again when the form
    // returns, by FieldTypeFilter, ReadInto and ApplyFieldProperties.
    s.typeChangeable = !subtable && !related && !target;
    v["disabletout"] = "0";
    v["helpmess"] = field > 0 ? FieldHelpMessage(table, field) : std::string();
    v["peutchangertype"] = Flag(s.typeChangeable);
    v["pastouchetyp"] = Flag(!s.typeChangeable);
    EnableFormObject(v, "pType", s.typeChangeable);
    const int16_t colour = storedbytes::Get<int16_t>(d + kFdColour);
    v["defcol"] = Flag(colour == 0);
    v["vPalette2"] = std::to_string(colour == 0 ? 0 : colour - 255);
    v["FieldTyp"] = std::to_string(type);
    v["ListType"] = std::to_string(ListItemOfFieldType(type));
    // The length byte is limited to 31, so a damaged one cannot make the read run beyond the name.
    v["fieldname"] = std::string(reinterpret_cast<const char*>(d + 1), std::min<uint8_t>(d[0], 31));
    v["lenalpha"] = std::to_string(storedbytes::Get<int16_t>(d + kFdAlphaLength));
    v["fileno"] = std::to_string(table);
    // Shows the number a new field will get: 5 in a table with 4 fields.
    v["fieldno"] = std::to_string(field == -1 ? FieldArrayCount(FieldArray(table)) + 1 : field);
    // The structure's choice lists, the field's chosen.
    std::string names, numbers;
    int32_t chosen = 0;
    const int16_t fieldList = storedbytes::Get<int16_t>(d + kFdChoiceList);
    // Names and numbers are joined in the same round, so element n of "listchoicex" belongs to
    // name n. ReadInto counts on this to turn the chosen position into a list number.
    for (int16_t i = 1; i <= ChoiceListCount(); ++i) {
        Str255 name = { 0 };
        ChoiceListName(i, name, true);
        const int16_t number = ChoiceListNumberAt(i);
        names += (i > 1 ? "\r" : "") + std::string(reinterpret_cast<const char*>(name + 1), name[0]);
        numbers += (i > 1 ? "\r" : "") + std::to_string(number);
        if (number == fieldList)
            chosen = i;
    }
    v["listchoice.items"] = names;
    v["listchoice"] = std::to_string(chosen);
    v["listchoicex"] = numbers;
    if (subtable) {
        v["invisible"] = Flag(d[kFdNoRelatedSave] != 0);
    } else {
        v["mandatory"] = Flag(flags & kFieldFlagMandatoryEntry);
        v["displayonly"] = Flag(!(flags & kFieldFlagEnterable));
        v["nonmodifiab"] = Flag(!(flags & kFieldFlagModifiable));
        v["indexed"] = Flag(flags & kFieldFlagIndexed);
        v["unique"] = Flag(flags & kFieldFlagUnique);
        v["invisible"] = Flag(flags & kFieldFlagInvisible);
        v["choicelist"] = Flag(flags & kFieldFlagChoiceList);
    }
    // A type that cannot carry an index has the box disabled, matching ReadInto, which ignores the
    // tick for such a type.
    EnableFormObject(v, "cIndexed", !subtable && IsIndexableFieldType(type));
    if (type == kFieldPicture)
        v["PicComp"] = Flag(storedbytes::Get<uint16_t>(d + kFdPictureOptions) & kPictureCompress);
    else
        v["trigger"] = Flag(storedbytes::Get<uint16_t>(d + kFdRelationOptions) & kSecondTrigger);
    EnableFormObject(v, "cPicComp", type == kFieldPicture);
    EnableFormObject(v, "bCompOptions", type == kFieldPicture);
    EnableFormObject(v, "cTrigger", type != kFieldPicture);
    FocusFormObject(v, "eName");
}

// Returns false with no descriptor stored when a check fails or the user turns back a question,
// and the dialog stays open. Checks and questions come before the first change to the structure;
// help message, index work and refresh come after it.
bool ApplyFieldProperties(DialogVariables& v)
{
    FieldDialogState& s = TheFieldDialog();
    if (s.table <= 0)
        return false;
    const std::string name = Trimmed(v["fieldname"]);
    // The trimmed name goes back into the form, so even after a refusal the user sees the name
    // that was judged.
    v["fieldname"] = name;
    const bool newField = s.field == -1;
    const uint8_t* shown = ShownDescriptor(s);
    if (!shown)
        return false;
    // Every field's name must be one; a new field's may not begin with a digit.
    const bool doubleByte = TheStructureCreationServices().multiByte;
    if (name.empty() || (newField && !doubleByte && std::isdigit(static_cast<unsigned char>(name[0])))) {
        Tell(kNameMessages, kBadName);
        return false;
    }
    // The box as it stands now decides, not the stored flag: a field being made invisible may
    // share a name, and one being made visible may not.
    if (!On(v, "invisible") && NameTaken(s.table, newField ? int16_t(0) : s.field, name)) {
        Tell(kNameMessages, kNameTaken);
        return false;
    }
    const uint8_t oldType = shown[kFdType];
    const uint8_t wanted = s.typeChangeable ? FieldTypeOfListItem(Number(v, "ListType")) : oldType;
    if (wanted != oldType && !newField && oldType == kFieldSubtable) {
        // A subtable does not turn back into a field.
        TbBeep(1);
        v["ListType"] = std::to_string(ListItemOfFieldType(oldType));
        v["FieldTyp"] = std::to_string(oldType);
        v["majtyp"] = "1";
        return false;
    }
    // The old bytes are copied because their flags and index number are still needed after the
    // structure has changed. Both arrays must hold at least kFieldDescriptorSize bytes.
    uint8_t old[66];
    std::memcpy(old, shown, sizeof old);
    uint8_t d[66];
    IndexWork work;
    if (!ReadInto(v, s, old, d, &work))
        return false;

    int16_t field = s.field;
    if (!newField && d[kFdType] == kFieldSubtable && oldType != kFieldSubtable) {
        // The field becomes a subtable with a list of its own; when that fails nothing
        // of the dialog is stored and the dialog stays.
        if (int16_t e = TurnFieldIntoSubtable(s.table, field, d); e != noErr) {
            ShowErrorAlert(kSubtableErrorMessage, e);
            return false;
        }
        RefreshTableDesign(FieldArray(s.table), s.table, false);
        // ReadInto returned early for the subtable, so the index of the former field is noted
        // here; otherwise it would stay behind without an owner.
        if ((storedbytes::Get<uint16_t>(old + kFdFlags) & kFieldFlagIndexed) != 0)
            work.removed = storedbytes::Get<int16_t>(old + kFdIndex);
        work.build = false;
    } else if (newField) {
        // The new field's number comes back in `field` and is used below for the help message, the
        // index and the dialog state.
        if (int16_t e = AddFieldToOpenTable(s.table, d, &field); e != noErr) {
            AlertDialogText("The field could not be added to the structure (error " + std::to_string(e) + ").");
            return false;
        }
    } else {
        const bool done = ChangeStructureField(s.table, field, [&d](uint8_t* target) {
            // The offset is taken from the target and put back after the copy, because `d` was
            // made from another copy of the descriptor and its offset need not suit this one.
            uint8_t keep[2];
            std::memcpy(keep, target + kFdOffset, 2);
            uint8_t link[4];
            std::memcpy(link, target + kFdSubtable, 4);
            std::memcpy(target, d, size_t(kFieldDescriptorSize));
            std::memcpy(target + kFdOffset, keep, 2);
            // A subtable's link: the file names its list, the open table holds the array.
            if (d[kFdType] == kFieldSubtable)
                std::memcpy(target + kFdSubtable, link, 4);
        });
        if (!done)
            return false;
        RefreshTableDesign(FieldArray(s.table), s.table, false);
    }
    // The help message: a text replaces it, none takes it away.
    if (const std::string help = v["helpmess"]; (help != FieldHelpMessage(s.table, field)) && !SetFieldHelpMessage(s.table, field, help))
        AlertDialogText("The help message could not be stored in the structure.");
    // A help message that fails is reported but does not stop the apply, as the descriptor is
    // already stored. The index work waits until here so that it meets the field with its new type
    // and final number.
    AfterIndexChange(s.table, field, work);
    // Becomes the proposed type when the dialog goes on to the next new field.
    s.lastType = d[kFdType];
    // Replaces the -1 of a new field with its real number, so CloseFieldProperties no longer takes
    // it for one that was not made and keeps the selection.
    s.field = field;
    CommitFieldChange();
    return true;
}

// Returns true only if a new name was stored; an unchanged name gives false without a message.
bool RenameField(int16_t table, int16_t field, const std::string& typed)
{
    const uint8_t* d = FieldDescriptorAt(FieldArray(table), field);
    const int16_t file = PseudoCurResFile();
    // The file is tested for writing when one is current. These refusals are silent; a bad or
    // taken name gets an alert.
    if (!d || d[kFdType] == kFieldSubtable || (file > 0 && !PseudoIsResFileWritable(file)))
        return false;
    std::string name = Trimmed(typed);
    if (name.size() > 31)
        name = Trimmed(name.substr(0, 31));
    if (name.empty()) {
        Tell(kNameMessages, kBadName);
        return false;
    }
    // Compared byte for byte, unlike SameName, so changing "name" to "Name" counts as a change and
    // goes through.
    if (name.size() == d[kFdName] && std::memcmp(name.data(), d + kFdName + 1, name.size()) == 0)
        return false;
    const bool invisible = (storedbytes::Get<uint16_t>(d + kFdFlags) & kFieldFlagInvisible) != 0;
    if (!invisible && NameTaken(table, field, name)) {
        Tell(kNameMessages, kNameTaken);
        return false;
    }
    const bool done = ChangeStructureField(table, field, [&name](uint8_t* target) {
        target[kFdName] = uint8_t(name.size());
        // Clears the old text as ReadInto does; every other byte of the descriptor stays.
        std::memset(target + kFdName + 1, 0, 31);
        std::memcpy(target + kFdName + 1, name.data(), name.size());
    });
    if (!done)
        return false;
    RefreshTableDesign(FieldArray(table), table, false);
    CommitFieldChange();
    return true;
}

void CloseFieldProperties()
{
    FieldDialogState& s = TheFieldDialog();
    // A new field not made leaves nothing behind: it only ever lived in the dialog.
    if (s.field == -1) {
        // The selection is cleared only if it is a field of this same table; a selection made
        // elsewhere stays. The test needs the state's table, so it comes before the reset.
        StructureViewState& view = TheStructureView();
        if (view.kind == StructureSelection::Field && view.table == s.table)
            ClearSelection();
    }
    // Also ends the loop in OpenFieldProperties if that is still running.
    s.open = false;
    s.table = 0;
    s.field = 0;
    s.variables.clear();
}

// Returns false only when the table is unknown or its field list may not be read; cancelling the
// dialog still gives true.
bool OpenFieldProperties(int16_t table, int16_t field, uint8_t defaultType)
{
    FieldDialogState& s = TheFieldDialog();
    // Field -3 asks for the field selected in the structure view. If the selection is not a field
    // of this table, the dialog opens empty.
    if (field == -3) {
        const StructureViewState& view = TheStructureView();
        field = view.kind == StructureSelection::Field && view.table == table ? view.field : int16_t(0);
        if (field == 0)
            table = 0;
    }
    if (table > 0) {
        if (!FieldArray(table))
            return false;
        // The module manager names the table's field list by its 'FI7Q' number.
        Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
        // Table 1 starts right after the header and table 3 two entries further on. Two bytes are
        // read there, so the resource must reach `at + 2`; if it is missing or shorter, the list
        // number is 0.
        const int32_t at = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
        const int16_t listId = prefs && TbHandleGetSize(prefs) >= at + 2 ? storedbytes::Get<int16_t>(*prefs + at) : int16_t(0);
        if (ModuleMgr* modules = TheModuleMgr(); modules && !modules->IsObjectReadable(kFieldArrayResType, listId))
            return false;
        // A table of 511 fields takes no other: the dialog shows none.
        if (field == -1 && FieldArrayCount(FieldArray(table)) >= kFieldDialogMaxFields)
            table = 0;
    }
    // Fills the shared variables before looking at `open`, which is how a dialog already running
    // is switched to another field.
    FillFieldProperties(s.variables, table, field, defaultType);
    if (s.open)
        return true; // the running dialog shows the new field at its next round
    s.open = true;
    while (s.open) {
        DialogVariables& v = s.variables;
        // Remembered before the apply, which replaces -1 with the real field number.
        const bool newField = s.field == -1;
        KeepFormOpenOnSwitches(v);
        // The type shown must be read before the form runs, so that FieldTypeFilter has something
        // to go back to.
        const int32_t shownType = Number(v, "ListType");
        const FormDialogAnswer answer = RunFormWithObjectTitles(
            "Field Properties", v, { { "apply", Indexed(kButtonTitles, newField ? kCreateTitle : kApplyTitle) } }, nullptr);
        // Leaves without storing the values of this round; fields applied in earlier rounds stay.
        if (!answer.accepted)
            break;
        FieldTypeFilter(v, shownType);
        if (answer.button == "defcol" && On(v, "defcol"))
            v["vPalette2"] = "0";
        // Compression is edited on the stored field, so a field not yet made is passed over and
        // the form is shown again.
        if (answer.button == "CompOptions" && s.table > 0 && s.field > 0) {
            if (EditPictureCompression(s.table, s.field))
                v["PicComp"] = "1";
            continue;
        }
        if (answer.button != "apply" && answer.button != "oClose")
            continue;
        // Closing drops a new field without making it. For an existing field, closing applies the
        // values first and stays open if they are refused.
        if (answer.button == "oClose" && newField)
            break;
        if (!ApplyFieldProperties(v))
            continue;
        const int16_t shownTable = s.table;
        if (answer.button == "oClose")
            break;
        // After creating a field the dialog offers the next one with the same type, until the
        // table reaches kFieldDialogMaxFields and the form goes empty. An existing field is read
        // again from the structure, so corrected values show, such as a length of 200 now stored
        // as 80.
        if (newField) {
            if (FieldArrayCount(FieldArray(shownTable)) >= kFieldDialogMaxFields)
                FillFieldProperties(v, 0, 0, s.lastType);
            else
                FillFieldProperties(v, shownTable, -1, s.lastType);
        } else {
            FillFieldProperties(v, shownTable, s.field, s.lastType);
        }
    }
    CloseFieldProperties();
    RefreshView();
    return true;
}

// Returns false when the user cancels, leaving `options` and `sorting` untouched.
bool AskIndexOptions(int16_t table, const std::string& fieldName, int16_t* options, bool* sorting)
{
    // The ratio is returned as (ratio * 100 - 3200) / 32, cut toward zero: 50 gives 56, 1 gives
    // -96 and 100 gives 212, so the range fits an int16_t.
    int32_t ratio = kDefaultRatio;
    bool sort = true;
    // Tables with no more than kIndexDialogRecords records get no question and use ratio 50 with
    // sorting, whatever was chosen in an earlier dialog.
    if (table > 0 && CountTableRecords(table) > kIndexDialogRecords) {
        Str255 tableName = { 0 };
        EngineTableName(table, tableName);
        DialogVariables v { { "vFieldName", "[" + std::string(reinterpret_cast<const char*>(tableName + 1), tableName[0])
                                                + "]" + fieldName },
                            { "cSync1", Flag(gSortingBuild) },
                            { "cSync2", Flag(!gSortingBuild) },
                            { "vRatio", std::to_string(gRatio) } };
        EnableFormObject(v, "eRatio", gSortingBuild);
        KeepFormOpenOnSwitches(v);
        if (!RunFormDialog("NewIndex", v).accepted)
            return false;
        sort = !On(v, "cSync2");
        // The ratio is limited even if the build does not sort, so text that is no number, read as
        // 0, becomes 1.
        ratio = std::clamp<int32_t>(Number(v, "vRatio"), 1, 100);
        gSortingBuild = sort;
        gRatio = int16_t(ratio);
    }
    *options = int16_t((ratio * 100 - 3200) / 32);
    *sorting = sort;
    return true;
}
