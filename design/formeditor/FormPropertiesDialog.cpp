/*
 * Turns a form's properties into the variables of the properties dialog and writes edited values
 * back to the form. FormPropertiesDialog fills the variables with FormPropertiesVariables, runs
 * the dialog in rounds and passes them to ApplyFormPropertiesVariables once they are accepted.
 * ApplyFormPropertyValue is a second way in, setting one property by its id. The values live in
 * three places: the form's property record, the raw bytes of its list entry and its window record.
 * Pop-up rows count from 1 and some include a separator, so the row arithmetic must match between
 * filling and applying.
 */
#include "design/formeditor/FormPropertiesDialog.h"

#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/EditorDisplay.h"
#include "design/formeditor/FormDialogLists.h"

#include "app/VSecurityManager.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "framework/core/VString.h"
#include "host/DialogArrays.h"
#include "storage/ModuleMgr.h"
#include "support/dialogs/AlertDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Each row of the event list stands for the flag bit given here, so the order must match that of
// the list's texts, which start at item 12: row 0 is item 12 and bit 1, row 3 is item 15 and bit
// 11.
const int16_t kEventListBits[kEventListRows] = { 1,  24, 3,  11, 12, 22, 10, 18, 5,  6,  23, 7,
                                                 8,  25, 26, 4,  13, 17, 28, 20, 16, 15, 14, 19,
                                                 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 41, 42 };

namespace {

constexpr int16_t kObjectItems = 803;
constexpr int16_t kMenuBarTitles = 79;
constexpr int16_t kNoneItem = 3;
constexpr int16_t kFormLookItem = 47;
constexpr int16_t kSizeChoiceFirst = 48;
constexpr int16_t kAutomaticSizeTexts = 61;
constexpr int16_t kObjectSizeTexts = 63;
// The limits count characters without the length byte, so a field needs one byte more.
constexpr int32_t kTitleLimit = 31;
constexpr int32_t kSizeObjectLimit = 31;

std::string Item(int16_t list, int16_t item)
{
    // The buffer starts as an empty Pascal string, so an item that is not filled in reads as empty
    // text.
    uint8_t text[256] = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The length byte is capped so that a damaged one cannot lead past the field: a length of 200 with
// limit 31 reads 31 characters.
std::string Pascal(const uint8_t* p, int32_t limit) { return std::string(reinterpret_cast<const char*>(p + 1), std::min<int32_t>(p[0], limit)); }

void StorePascal(uint8_t* out, const std::string& text, int32_t limit)
{
    // Longer text is cut at the limit. The target must hold limit + 1 bytes, and bytes behind the
    // new text keep their old content.
    const size_t n = std::min<size_t>(text.size(), size_t(limit));
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// The flags are two words of 32 bits: bit 42 is bit 10 of the second word. A bit outside 0 to 63
// reads as off and is ignored when set.
bool EventBit(const uint32_t flags[2], int bit) { return bit >= 0 && bit < 64 && (flags[bit / 32] >> (bit % 32)) & 1; }
void SetEventBit(uint32_t flags[2], int bit, bool on)
{
    if (bit < 0 || bit >= 64)
        return;
    const uint32_t mask = 1u << (bit % 32);
    flags[bit / 32] = on ? flags[bit / 32] | mask : flags[bit / 32] & ~mask;
}

int32_t Number(const DialogVariables& v, const std::string& name, int32_t fallback)
{
    const auto it = v.find(name);
    if (it == v.end() || it->second.empty())
        return fallback;
    // Text that is not a number gives 0, not the fallback. The lower bound is one above the
    // smallest 32-bit value, so callers can take the absolute value without overflow.
    return int32_t(std::clamp(std::strtol(it->second.c_str(), nullptr, 10), -2147483647L, 2147483647L));
}

std::string Text(const DialogVariables& v, const std::string& name)
{
    const auto it = v.find(name);
    return it == v.end() ? std::string() : it->second;
}

// The range is symmetric so that a clamped value can be negated and still fit 16 bits.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32767, 32767)); }

// The names of the objects of pages 0 and 1, in chain order.
std::vector<std::string> SizeObjectNames(LayoutEditor& e)
{
    std::vector<std::string> names;
    // Only the top level of each chain is listed, not the members of groups. Unnamed objects stay
    // in as empty names, so a position in the list matches the object's place in the chains.
    for (int16_t page = 0; page <= 1 && size_t(page) < e.fPages.pages.size(); ++page)
        for (LayoutObject* o = e.fPages.pages[size_t(page)].first; o; o = o->GetNext())
            names.push_back(Pascal(o->fName, 31));
    return names;
}

int16_t FormType(const LayoutEditor& e)
{
    int16_t type = 0;
    std::memcpy(&type, e.windowRecord + kWindowRecordTypeOffset, 2);
    return type;
}

int16_t EntryWord(const LayoutEditor& e, int32_t offset)
{
    int16_t value = 0;
    // The entry is an array of bytes, so the word is copied out instead of read through a pointer
    // that might not be aligned.
    std::memcpy(&value, e.entry + offset, 2);
    return value;
}

void SetEntryWord(LayoutEditor& e, int32_t offset, int16_t value) { std::memcpy(e.entry + offset, &value, 2); }

// A row of a users-and-groups pop-up: the stored number stays while the row is the
// one it opened on (a number the list does not know opens on the first row).
int16_t ChosenUserOrGroup(int16_t stored, int32_t row)
{
    return row == UserOrGroupPosition(stored) ? stored : UserOrGroupAtPosition(int16_t(row));
}

// The menu bar for a row of "tMenuBars106" and the active box: none below row 3, else
// that bar, negative while active. The stored bar stays while neither changed.
int16_t ChosenMenuBar(int16_t stored, int32_t row, bool active)
{
    std::vector<int16_t> bars;
    int32_t opened = 1;
    MenuBarChoices(stored, &bars, &opened);
    // Below row 3 no bar is chosen and the active box means nothing, so there the row alone
    // decides whether anything changed.
    if (row == opened && (opened < 3 || active == (stored < 0)))
        return stored;
    if (row < 3 || size_t(row - 3) >= bars.size())
        return 0;
    // Bars begin at row 3: with the bars 1 and 5, row 4 picks 5, stored as -5 when active.
    const int16_t bar = bars[size_t(row - 3)];
    return active ? int16_t(-bar) : bar;
}

} // namespace

int32_t FormHelpValue(const LayoutEditor& e)
{
    const int16_t mark = EntryWord(e, kFormEntryVersionOffset);
    // The help field is valid only under one of these two marks; otherwise its bytes are not used
    // and the value is 0.
    if (mark != kFormEntryVersionMark && mark != kFormEntryOtherVersionMark)
        return 0;
    int32_t value = 0;
    std::memcpy(&value, e.entry + kFormEntryHelpOffset, 4);
    return value;
}

void SetFormHelpValue(LayoutEditor& e, int32_t value)
{
    // The mark goes in with the value, since FormHelpValue would answer 0 for an entry without it.
    SetEntryWord(e, kFormEntryVersionOffset, kFormEntryVersionMark);
    std::memcpy(e.entry + kFormEntryHelpOffset, &value, 4);
}

uint32_t NewUserEditableId()
{
    static std::random_device device;
    uint32_t id = 0;
    // The mask keeps 30 bits. Zero is drawn again because an id of 0 means that users may not edit
    // the form.
    while (id == 0)
        id = uint32_t(device()) & 0x3FFFFFFFu;
    return id;
}

DialogVariables FormPropertiesVariables(LayoutEditor& e)
{
    const FormProperties& p = e.fProperties;
    DialogVariables v;
    v["vName101"] = Pascal(e.entry, 31);
    // The looks: the form's own (0), the structure's (-1), then looks 1 on.
    std::vector<std::string> looks { Item(kObjectItems, kFormLookItem) };
    for (int16_t i = 5; i <= 11; ++i)
        looks.push_back(Item(kFormPropertyTexts, i));
    v["tLook104.items"] = JoinDialogArray(looks);
    // Look 1 is row 4, and no look opens on row 3. ApplyFormPropertiesVariables reverses this, so
    // both must change together.
    v["tLook104"] = std::to_string(e.fLook == -1 ? 2 : e.fLook <= 0 ? 1 : e.fLook + 3);
    v["vWindow105"] = Pascal(p.windowTitle, kTitleLimit);
    // Who may use the form and who owns it: everybody, then the groups.
    const std::string groups = JoinDialogArray(FillGroupPopup());
    v["tPrivileges102.items"] = groups;
    v["tOwner103.items"] = groups;
    v["tPrivileges102"] = std::to_string(UserOrGroupPosition(EntryWord(e, kFormEntryAccessOffset)));
    v["tOwner103"] = std::to_string(UserOrGroupPosition(EntryWord(e, kFormEntryOwnerOffset)));
    const int16_t bar = EntryWord(e, kFormEntryMenuBarOffset);
    int32_t barRow = 1;
    v["tMenuBars106.items"] = JoinDialogArray(MenuBarChoices(bar, nullptr, &barRow));
    v["tMenuBars106"] = std::to_string(barRow);
    // A negative number marks the bar as active, which is shown only when the row names a bar.
    v["bActiveMenu107"] = bar < 0 && barRow > 2 ? "1" : "0";
    EnableFormObject(v, "bActiveMenu107", barRow > 2 && e.editable);
    v["vhelpix401"] = std::to_string(FormHelpValue(e));
    std::vector<std::string> types { Item(kMenuBarTitles, kNoneItem), "-" };
    for (int16_t i = 1; i <= 4; ++i)
        types.push_back(Item(kFormPropertyTexts, i));
    v["tTypes108.items"] = JoinDialogArray(types);
    const int16_t type = FormType(e);
    // The first row is none and the second a separator, so type 3 opens on row 5. A type outside 1
    // to 4 opens on none.
    v["tTypes108"] = std::to_string(type > 0 && type <= 4 ? type + 2 : 1);
    std::vector<std::string> objects { Item(kFormPropertyTexts, kSizeChoiceFirst), Item(kFormPropertyTexts, kSizeChoiceFirst + 1),
                                       "-" };
    const std::vector<std::string> names = SizeObjectNames(e);
    objects.insert(objects.end(), names.begin(), names.end());
    v["tObjList308.items"] = JoinDialogArray(objects);
    // Without a size object the sign of the width picks the row: above 0 is the fixed size,
    // anything else margins around the objects.
    int32_t chosen = p.width > 0 ? 2 : 1;
    const std::string sizeObject = Pascal(p.sizeObjectName, kSizeObjectLimit);
    if (!sizeObject.empty()) {
        const auto it = std::find(names.begin(), names.end(), sizeObject);
        // Two choices and a separator come before the names, so the first object is row 4. A name
        // no longer found on pages 0 and 1 leaves the row chosen by the width.
        if (it != names.end())
            chosen = int32_t(it - names.begin()) + 4;
    }
    v["tObjList308"] = std::to_string(chosen);
    const bool follows = sizeObject.empty() && p.width > 0;
    // The info texts come in pairs of neighbouring items: 61 and 62 for a fixed size, 63 and 64
    // for the other choices.
    const int16_t info = follows ? kAutomaticSizeTexts : kObjectSizeTexts;
    v["vInfo320"] = Item(kObjectItems, info);
    v["vInfo321"] = Item(kObjectItems, int16_t(info + 1));
    v["vMinX302"] = std::to_string(p.minWidth);
    v["vMinY303"] = std::to_string(p.minHeight);
    v["vMaxX304"] = std::to_string(p.maxWidth);
    v["vMaxY305"] = std::to_string(p.maxHeight);
    v["cbFixedX306"] = p.fixedWidth ? "1" : "0";
    v["cbFixedY307"] = p.fixedHeight ? "1" : "0";
    // The fields show sizes without their sign, which the row of the size pop-up carries: a width
    // of -20 appears as 20.
    v["vWidth309"] = std::to_string(std::abs(int32_t(p.width)));
    v["vHeight310"] = std::to_string(std::abs(int32_t(p.height)));
    v["vResize301"] = p.applyFormSize ? "1" : "0";
    v["bEditByUser196"] = p.userEditableId != 0 ? "1" : "0";
    // The events the form has are marked, so that an unchanged list keeps them.
    std::vector<std::string> events, marks;
    for (int32_t row = 0; row < kEventListRows; ++row) {
        events.push_back(Item(kFormPropertyTexts, int16_t(11 + row + 1)));
        marks.push_back(EventBit(p.formFlags, kEventListBits[row]) ? "1" : "0");
    }
    v["vEvents200"] = JoinDialogArray(events);
    v["tList200"] = JoinDialogArray(marks);
    // The limits can be edited only while the form size is applied; the dialog loop repeats this
    // rule when the switch changes.
    const bool sizes = e.editable && p.applyFormSize;
    for (const char* name : { "vMinX302", "vMinY303", "vMaxX304", "vMaxY305", "cbFixedX306", "cbFixedY307" })
        EnableFormObject(v, name, sizes);
    if (!e.editable)
        for (const char* name : { "vName101", "tPrivileges102", "tOwner103", "tLook104", "vWindow105", "tMenuBars106",
                                  "tTypes108", "tObjList308", "vWidth309", "vHeight310", "vResize301", "vhelpix401",
                                  "bEditByUser196", "tList200" })
            EnableFormObject(v, name, false);
    return v;
}

void ApplyFormPropertiesVariables(LayoutEditor& e, const DialogVariables& v)
{
    FormProperties& p = e.fProperties;
    // Only the events the list shows follow its marks; a row left out keeps its bit.
    const std::vector<std::string> marks = SplitDialogArray(Text(v, "tList200"));
    for (int32_t row = 0; row < kEventListRows && size_t(row) < marks.size(); ++row)
        SetEventBit(p.formFlags, kEventListBits[row], std::atoi(marks[size_t(row)].c_str()) != 0);
    const std::string name = Text(v, "vName101");
    // An empty name is ignored, and an unchanged one does not go through SetFormName.
    if (!name.empty() && name != Pascal(e.entry, 31)) {
        uint8_t typed[32] = { 0 };
        StorePascal(typed, name, 31);
        e.SetFormName(typed);
    }
    const int32_t look = Number(v, "tLook104", 0);
    // Row 4 gives look 1. Row 3, or a missing variable, keeps the current look.
    const int16_t newLook = look == 1 ? int16_t(0) : look == 2 ? int16_t(-1) : look >= 4 ? int16_t(look - 3) : e.fLook;
    if (newLook != e.fLook) {
        e.SetLook(newLook);
        p.look = newLook;
        e.InvalidateArea();
    }
    // A minus sign typed into a limit is dropped, and a missing or empty variable keeps the stored
    // limit.
    p.minWidth = Clamp16(std::abs(Number(v, "vMinX302", p.minWidth)));
    p.minHeight = Clamp16(std::abs(Number(v, "vMinY303", p.minHeight)));
    p.maxWidth = Clamp16(std::abs(Number(v, "vMaxX304", p.maxWidth)));
    p.maxHeight = Clamp16(std::abs(Number(v, "vMaxY305", p.maxHeight)));
    p.fixedWidth = Number(v, "cbFixedX306", p.fixedWidth) != 0;
    p.fixedHeight = Number(v, "cbFixedY307", p.fixedHeight) != 0;
    p.applyFormSize = Number(v, "vResize301", p.applyFormSize) != 0;
    // The fallback is made positive too, so a stored margin keeps its amount; its sign is put back
    // below according to the row.
    const int16_t width = Clamp16(std::abs(Number(v, "vWidth309", p.width)));
    const int16_t height = Clamp16(std::abs(Number(v, "vHeight310", p.height)));
    const int32_t sizeChoice = Number(v, "tObjList308", 0);
    // Rows 0 and 3, a missing choice and the separator, match neither branch and leave the stored
    // size as it is.
    if (sizeChoice > 3) {
        const std::vector<std::string> items = SplitDialogArray(Text(v, "tObjList308.items"));
        p.width = width;
        p.height = height;
        // The item list still contains the separator, so row 4 is item 3 counted from 0, the first
        // object's name.
        if (size_t(sizeChoice) <= items.size())
            StorePascal(p.sizeObjectName, items[size_t(sizeChoice - 1)], kSizeObjectLimit);
    } else if (sizeChoice == 1 || sizeChoice == 2) {
        // Item 1: margins around the objects; item 2: a fixed size.
        p.width = sizeChoice == 1 ? int16_t(-width) : width;
        p.height = sizeChoice == 1 ? int16_t(-height) : height;
        p.sizeObjectName[0] = 0;
    }
    StorePascal(p.windowTitle, Text(v, "vWindow105"), kTitleLimit);
    const int16_t access = EntryWord(e, kFormEntryAccessOffset), owner = EntryWord(e, kFormEntryOwnerOffset);
    SetEntryWord(e, kFormEntryAccessOffset,
                 ChosenUserOrGroup(access, Number(v, "tPrivileges102", UserOrGroupPosition(access))));
    SetEntryWord(e, kFormEntryOwnerOffset, ChosenUserOrGroup(owner, Number(v, "tOwner103", UserOrGroupPosition(owner))));
    const int16_t bar = EntryWord(e, kFormEntryMenuBarOffset);
    int32_t barRow = 1;
    // The row the pop-up opened on is worked out again, so that a missing variable counts as
    // unchanged.
    MenuBarChoices(bar, nullptr, &barRow);
    SetEntryWord(e, kFormEntryMenuBarOffset,
                 ChosenMenuBar(bar, Number(v, "tMenuBars106", barRow), Number(v, "bActiveMenu107", bar < 0) != 0));
    const int32_t help = Number(v, "vhelpix401", FormHelpValue(e));
    // Writing only a changed value keeps an untouched dialog from putting the version mark into an
    // entry that lacks it.
    if (help != FormHelpValue(e))
        SetFormHelpValue(e, help);
    const int32_t type = Number(v, "tTypes108", 1);
    // Rows 1 and 2 store 0, row 5 stores 3, and rows past the sixth are held at 4.
    const int16_t storedType = type < 3 ? int16_t(0) : int16_t(std::min(type - 2, 4));
    std::memcpy(e.windowRecord + kWindowRecordTypeOffset, &storedType, 2);
    if (Number(v, "bEditByUser196", 0) == 0)
        p.userEditableId = 0;
    else if (p.userEditableId == 0)
        p.userEditableId = NewUserEditableId();
    e.SetModified(true);
    ++e.changeCount;
}

void LayoutEditor::FormPropertiesDialog()
{
    // The pages must be loaded first, because the size pop-up lists their objects.
    if (fPages.pages.empty())
        LoadForm();
    ModuleMgr* modules = TheModuleMgr();
    // The lock is checked before anything is shown; without a module manager or a resource id
    // there is no lock to ask about.
    if (modules && resourceId != 0 && !modules->IsObjectEditable(kFormType, resourceId)) {
        uint8_t text[256] = { 0 };
        GetIndexedString(text, kModuleTexts, kFormLockedItem);
        AlertDialogText(std::string(reinterpret_cast<const char*>(text + 1), text[0]));
        return;
    }
    DialogVariables v = FormPropertiesVariables(*this);
    // Rounds until OK or Cancel: a round ended by the size switch or the size object's
    // pop-up updates what depends on it.
    FormDialogAnswer answer;
    // The bound keeps a dialog that never reports a final button from looping for ever.
    for (int32_t round = 0; round < 1000; ++round) {
        answer = RunFormDialog(kFormPropertiesForm, v);
        if (!answer.accepted || answer.button.empty() || answer.button == "bOK" || answer.button == "OK")
            break;
        const std::string& b = answer.button;
        // The controls are recognised by the last three characters of the name, so tMenuBars106
        // matches by its number.
        if (b.size() >= 3 && b.compare(b.size() - 3, 3, "106") == 0) {
            // Rows 1 and 2 name no bar, so the active mark is removed as well as disabled.
            const bool some = Number(v, "tMenuBars106", 1) > 2;
            if (!some)
                v["bActiveMenu107"] = "0";
            EnableFormObject(v, "bActiveMenu107", some && editable);
        } else if (b.size() >= 3 && b.compare(b.size() - 3, 3, "301") == 0) {
            const bool on = std::atoi(Text(v, "vResize301").c_str()) != 0 && editable;
            for (const char* name : { "vMinX302", "vMinY303", "vMaxX304", "vMaxY305", "cbFixedX306", "cbFixedY307" })
                EnableFormObject(v, name, on);
        } else if (b.size() >= 3 && b.compare(b.size() - 3, 3, "308") == 0) {
            const int16_t info = Number(v, "tObjList308", 1) == 2 ? kAutomaticSizeTexts : kObjectSizeTexts;
            v["vInfo320"] = Item(kObjectItems, info);
            v["vInfo321"] = Item(kObjectItems, int16_t(info + 1));
        }
    }
    // A form that is not editable can be looked at, but its answers are dropped here even after
    // OK.
    if (!answer.accepted || !loaded || !editable)
        return;
    ApplyFormPropertiesVariables(*this, v);
    // The size properties may have changed, so the cached form size is renewed before the redraw.
    formSize = ComputeFormSize();
    InvalidateArea();
    RefreshPropertyList(0);
}

// The answer is false for an unknown id and for an empty form name; otherwise a form name returns
// what SetFormName answers.
bool ApplyFormPropertyValue(LayoutEditor& e, int32_t id, int32_t number, const std::string& text)
{
    FormProperties& p = e.fProperties;
    switch (id) {
    case 100: {
        // The list's text is UTF-8, the entry's name Mac Roman.
        if (text.empty())
            return false;
        VStr<255> typed;
        typed.FromCString(text.c_str(), kCharSetUtf8);
        uint8_t name[256] = { 0 };
        // With the length byte, 255 characters fill the buffer of 256 exactly.
        typed.ToPString(name, 255, kCharSetMac);
        return e.SetFormName(name);
    }
    case 101: StorePascal(p.windowTitle, text, kTitleLimit); return true;
    case 103: SetEntryWord(e, kFormEntryAccessOffset, UserOrGroupAtPosition(int16_t(number))); return true;
    case 104: SetEntryWord(e, kFormEntryOwnerOffset, UserOrGroupAtPosition(int16_t(number))); return true;
    case 107: SetFormHelpValue(e, number); return true;
    case 108: {
        const int16_t bar = EntryWord(e, kFormEntryMenuBarOffset);
        std::vector<int16_t> bars;
        MenuBarChoices(bar, &bars, nullptr);
        int16_t chosen = number >= 3 && size_t(number - 3) < bars.size() ? bars[size_t(number - 3)] : int16_t(0);
        // The new bar takes over the sign of the old one, so choosing another bar keeps the active
        // state: from -5, picking bar 1 stores -1.
        if (bar < 0)
            chosen = int16_t(-chosen);
        SetEntryWord(e, kFormEntryMenuBarOffset, chosen);
        return true;
    }
    case 109: {
        // The sign is removed first, so setting the same state twice does not flip it. With no bar
        // the value stays 0.
        const int16_t bar = int16_t(std::abs(int32_t(EntryWord(e, kFormEntryMenuBarOffset))));
        SetEntryWord(e, kFormEntryMenuBarOffset, number == 1 ? int16_t(-bar) : bar);
        return true;
    }
    case 102:
    case 162: {
        // This list has no gap between the structure's look and the numbered ones: row 3 is look 1
        // here, while the dialog has it at row 4.
        const int16_t look = id == 162 ? int16_t(number == 2 ? 7 : 6)
                                       : number == 1 ? int16_t(0) : number == 2 ? int16_t(-1) : int16_t(number - 2);
        e.SetLook(look);
        p.look = look;
        return true;
    }
    case 106: {
        // There is no separator in this list either, so row 1 is none and row 4 is type 3.
        const int16_t type = int16_t(std::clamp(number - 1, 0, 4));
        std::memcpy(e.windowRecord + kWindowRecordTypeOffset, &type, 2);
        return true;
    }
    case 110: {
        // Another table drops the form name, which named one of the old table's forms.
        const int16_t table = int16_t(std::clamp(number - 1, 0, 32767));
        if (table != p.inheritedTable) {
            p.inheritedTable = table;
            p.inheritedFormName[0] = 0;
        }
        e.InvalidateArea();
        return true;
    }
    case 111:
        // The pop-up's first row (or no text) is none.
        if (number != 1 && !text.empty())
            StorePascal(p.inheritedFormName, text, 31);
        else
            p.inheritedFormName[0] = 0;
        e.InvalidateArea();
        return true;
    case 113: p.userEditableId = number != 0 ? NewUserEditableId() : 0; return true;
    case 114: e.PageSetup(); return true;
    case 150:
        if (text.empty() && number == 1) {
            p.sizeObjectName[0] = 0;
        } else if (text.empty() && number == 2) {
            p.sizeObjectName[0] = 0;
            // The old size is cleared before ComputeFormSize runs, so it plays no part in the
            // extent that becomes the fixed size.
            p.width = p.height = 0;
            const TbPoint extent = e.ComputeFormSize();
            p.width = extent.h;
            p.height = extent.v;
        } else {
            // When no text comes with the choice, the number itself is stored as the name.
            StorePascal(p.sizeObjectName, text.empty() ? std::to_string(number) : text, kSizeObjectLimit);
            // A size taken from an object keeps a margin around it.
            if (p.width > 0 && p.height > 0)
                p.width = p.height = -20;
        }
        // This follows all three branches, since each may have changed what the form size is
        // computed from.
        e.formSize = e.ComputeFormSize();
        return true;
    // Widths and heights set here are stored as margins, hence negative: 30 and -30 both become
    // -30.
    case 153: p.width = int16_t(-std::min(std::abs(number), 32767)); return true;
    case 154: p.height = int16_t(-std::min(std::abs(number), 32767)); return true;
    default: return false;
    }
}
