// Small dialogs that edit one kind of value of the selected variables: numbered names,
// default values and the shortcut; one entry setting of many objects; the rulers' unit
// and the form's method.
#include "design/formeditor/FormResource.h"

#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignServices.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "engine/records/CurrentRecord.h"
#include "forms/entry/DialogContext.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/TokenisedCode.h"
#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/FormDialogLists.h"
#include "design/formeditor/UndoCommands.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"

#include "design/formobjects/GroupObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formobjects/PropertyTables.h"
#include "host/DialogProvider.h"
#include "forms/entry/DialogLists.h"
#include "host/DialogArrays.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Text.h"
#include "toolbox/Menus.h"
#include "design/formeditor/PropsDialog.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kNumberVariablesForm = "Increm_Var";
constexpr const char* kDefaultStringsForm = "Dflt Strings";
constexpr OSType kStringListTag = MakeOSType('S', 'T', 'R', '#');
constexpr const char* kShortcutForm = "GetKeys";
constexpr const char* kRulerUnitsForm = "defechelle";
constexpr const char* kRulerUnitButtons[] = { "rpoints", "rcentimeters", "rinches" };
constexpr int32_t kShortcutProperty = 253;
// A dialog that goes on past this many rounds is taken as cancelled.
constexpr int kMostDialogRounds = 1000;

// The variables come in the order the iterator meets them; EditDefaultStrings relies on the first
// one, and NumberVariables sorts them again by position.
std::vector<VarObject*> SelectedVariables(LayoutEditor& e)
{
    std::vector<VarObject*> out;
    for (LayoutObjectIterator it(e.PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance())
        if (o->GetKind() == kLayoutKindVariable)
            if (auto* v = dynamic_cast<VarObject*>(o))
                out.push_back(v);
    return out;
}

} // namespace

// Reads the list as a four-byte tag, a big-endian 16-bit count and strings that each start with a
// length byte. Two values "ab" and "c" take 11 bytes and come back as "ab", a carriage return and
// "c". A null, short or differently tagged handle gives an empty text.
std::string DefaultStringsText(Handle h)
{
    std::string text;
    if (!h || !*h)
        return text;
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    if (size < 6 || TbReadBE32(p) != kStringListTag)
        return text;
    // The count is signed, so one with the high bit set is negative and the loop doesn't run.
    const int32_t count = int16_t(p[4] << 8 | p[5]);
    int32_t at = 6;
    for (int32_t i = 0; i < count && at < size; ++i) {
        // A length byte that reaches past the end is cut to the bytes that remain, so a truncated
        // list still yields its readable part.
        const int32_t length = std::min<int32_t>(p[at], size - at - 1);
        if (i > 0)
            text += '\r';
        text.append(reinterpret_cast<const char*>(p + at + 1), size_t(length));
        at += 1 + length;
    }
    return text;
}

// The inverse of DefaultStringsText. Null means either an empty text or a failed allocation; the
// caller tells them apart by looking at the text.
Handle MakeDefaultStrings(const std::string& text)
{
    if (text.empty())
        return nullptr;
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        // Each carriage return separates two values, so "a" followed by one gives two lines, the
        // second empty.
        const size_t end = text.find('\r', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The reader takes the count as a signed 16-bit number, so 32767 is the most it can hold.
    if (lines.size() > 32767)
        lines.resize(32767);
    std::vector<uint8_t> bytes { 'S', 'T', 'R', '#', uint8_t(lines.size() >> 8), uint8_t(lines.size()) };
    for (const std::string& line : lines) {
        // A value holds at most 255 characters.
        const size_t n = std::min<size_t>(line.size(), 255);
        bytes.push_back(uint8_t(n));
        bytes.insert(bytes.end(), line.begin(), line.begin() + std::ptrdiff_t(n));
    }
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h)
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

bool LayoutEditor::EditButtonGrid()
{
    MatrixObject* grid = nullptr;
    int selected = 0;
    for (LayoutObjectIterator it(PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance()) {
        ++selected;
        // This keeps the last object met, which is the right one only because the check below
        // demands exactly one selected.
        grid = dynamic_cast<MatrixObject*>(o);
    }
    if (selected != 1 || !grid)
        return false;
    DialogVariables v;
    v["cols"] = std::to_string(grid->fColumns);
    v["lines"] = std::to_string(grid->fRows);
    if (!RunFormDialog("Grid_Obj", v).accepted)
        return false;
    const long columns = std::atol(v["cols"].c_str()), rows = std::atol(v["lines"].c_str());
    // Unchanged numbers leave quietly, before the range check, so they neither beep nor add an
    // undo step.
    if (columns == grid->fColumns && rows == grid->fRows)
        return false;
    // Text that is no number reads as 0 and is refused here. With both at least 1, a sum of 2 or
    // less can only be 1 by 1, so a grid needs two cells; 1 by 2 passes.
    if (columns <= 0 || rows <= 0 || columns > 0x7FFF || rows > 0x7FFF || columns + rows <= 2) {
        Beep();
        return false;
    }
    fUndo.BeginGroup(0);
    // The command is made while the grid still has its old columns and rows.
    fUndo.AddCommand(new (std::nothrow) UndoMatrixCmd(grid));
    grid->fColumns = int16_t(columns);
    grid->fRows = int16_t(rows);
    InvalidateObject(grid, 0);
    SetModified(true);
    ++changeCount;
    return true;
}

// False means only that fewer than two variables are selected; a cancelled dialog also returns
// true. The numbers are appended to the present names, not put in place of digits already there:
// "Var1" numbered 1 becomes "Var11".
bool LayoutEditor::NumberVariables()
{
    std::vector<VarObject*> variables = SelectedVariables(*this);
    if (variables.size() < 2)
        return false;
    DialogVariables v;
    v["vFirst"] = "1";
    v["vInc"] = "1";
    if (!RunFormDialog(kNumberVariablesForm, v).accepted)
        return true;
    SetModified(true);
    // Numbering follows the reading order, top to bottom and then left to right. The stable sort
    // leaves variables at the same position in chain order.
    std::stable_sort(variables.begin(), variables.end(), [](const VarObject* a, const VarObject* b) {
        if (a->fBounds.top != b->fBounds.top)
            return a->fBounds.top < b->fBounds.top;
        return a->fBounds.left < b->fBounds.left;
    });
    // With a first number of 5 and a step of 10 the variables get 5, 15, 25. A zero or negative
    // step is taken as it is, and a minus sign counts as one of the digits.
    int64_t n = std::atol(v["vFirst"].c_str());
    const int64_t step = std::atol(v["vInc"].c_str());
    for (VarObject* variable : variables) {
        uint8_t name[32];
        variable->GetVariableName(name);
        const std::string digits = std::to_string(n);
        // The number stays whole; the name gives way to it within 31 characters.
        const size_t keep = std::min<size_t>(name[0], digits.size() >= 31 ? 0 : 31 - digits.size());
        uint8_t numbered[32] = { 0 };
        std::memcpy(numbered + 1, name + 1, keep);
        const size_t d = std::min<size_t>(digits.size(), 31);
        std::memcpy(numbered + 1 + keep, digits.data(), d);
        numbered[0] = uint8_t(keep + d);
        variable->SetVariableName(numbered);
        InvalidateObject(variable, 0);
        n += step;
    }
    ++changeCount;
    return true;
}

bool LayoutEditor::EditDefaultStrings()
{
    std::vector<VarObject*> variables = SelectedVariables(*this);
    if (variables.empty() || !editable) {
        Beep();
        return false;
    }
    // Only the first selected variable is shown and changed, even when several are selected.
    VarObject* variable = variables.front();
    DialogVariables v;
    v["vTexte"] = DefaultStringsText(variable->DefaultStrings());
    if (!RunFormDialog(kDefaultStringsForm, v).accepted)
        return false;
    const std::string text = v["vTexte"];
    Handle strings = MakeDefaultStrings(text);
    if (!strings && !text.empty())
        return false; // out of memory: the old values stay
    variable->SetDefaultStrings(strings);
    SetModified(true);
    ++changeCount;
    InvalidateObject(variable, 0);
    return true;
}

// Runs the shortcut dialog until it is accepted or cancelled. The edits collect in a copy, so the
// caller's record changes only when the answer is true, even if Clear was pressed before
// cancelling.
bool GetShortcutKey(ShortcutKeyRecord* record)
{
    ShortcutKeyRecord work = *record;
    for (int round = 0; round < kMostDialogRounds; ++round) {
        // The variables are built afresh each round from the working copy, which is how the dialog
        // shows an empty shortcut after Clear.
        DialogVariables v;
        KeepFormOpenOnSwitches(v);
        FocusFormObject(v, "vKey");
        v["vKey"] = work.character != 0 ? std::string(1, char(work.character)) : std::string();
        ShowShortcut(v, work.character, work.keyCode, work.modifiers);
        const FormDialogAnswer answer = RunFormDialog(kShortcutForm, v);
        // Checked before 'accepted', because the Clear button must not end the dialog whichever
        // way it was reported.
        if (answer.button == "b5") {
            // Clear: the dialog goes on with no shortcut.
            work = ShortcutKeyRecord {};
            continue;
        }
        if (!answer.accepted)
            return false;
        const std::string key = v["vKey"];
        const uint8_t character = key.empty() ? 0 : uint8_t(key[0]);
        // An unchanged character keeps its key code. This also covers a shortcut that has a key
        // code but no character: the field stays empty, 0 equals 0, and the code survives.
        if (character != work.character) {
            // A key typed here has no code of its own: the layout gives it.
            work.character = character;
            work.keyCode = 0;
        }
        for (size_t i = 0; i < 4; ++i) {
            const bool on = v["mod" + std::to_string(i + 1)] == "1";
            // Only the four bits with a check box are set or cleared; other bits in the modifiers
            // pass through unchanged.
            work.modifiers = on ? uint16_t(work.modifiers | kShortcutModifierBits[i])
                                : uint16_t(work.modifiers & ~kShortcutModifierBits[i]);
        }
        *record = work;
        return true;
    }
    return false;
}

bool LayoutEditor::EditShortcutKey()
{
    std::vector<VarObject*> variables = SelectedVariables(*this);
    if (variables.size() != 1 || !editable) {
        Beep();
        return false;
    }
    VarObject* variable = variables.front();
    LayoutPropertyValue value;
    variable->GetProperty(kShortcutProperty, &value);
    // The property packs the shortcut into 32 bits: key code in the top byte, character in the
    // next, modifiers in the low 16. Key code 0x12, character 0x41 and modifiers 0x0100 make
    // 0x12410100. The unsigned type keeps the shift from spreading a sign bit.
    const uint32_t packed = uint32_t(value.number);
    ShortcutKeyRecord key;
    key.keyCode = uint8_t(packed >> 24);
    key.character = uint8_t(packed >> 16);
    key.modifiers = uint16_t(packed);
    if (!GetShortcutKey(&key))
        return false;
    value.number = int32_t(uint32_t(key.keyCode) << 24 | uint32_t(key.character) << 16 | key.modifiers);
    bool refresh = false, redraw = false;
    variable->SetProperty(kShortcutProperty, value, &refresh, &redraw);
    SetModified(true);
    ++changeCount;
    InvalidateObject(variable, 0);
    return true;
}

namespace {

constexpr const char* kObjectPropertiesForm = "ObjectProps";
// The tabs with a page of their own; the others are the property list's.
constexpr int32_t kEntryTab = 6, kDisplayTab = 7, kHelpTab = 8;
// The order is choice, required, excluded list. The arrays 'had' and 'now' in EditObjectProperties
// are indexed the same way, so the three must change together.
constexpr const char* kListPopups[3] = { "tChList801", "tRqList802", "tExList803" };
constexpr const char* kFormatPopup = "tFormat";
constexpr const char* kFormatSample = "vSample";
// What a number format is shown doing.
constexpr double kSampleNumber = -1234.5;

// Gives the form page for a tab: 2 for help, 3 for display, and 1 for the entry tab and anything
// else.
int32_t TabPage(int32_t tab) { return tab == kHelpTab ? 2 : tab == kDisplayTab ? 3 : 1; }

// The display formats an object offers: none (its type's own display), then the
// format menu of its kind's list, in Mac Roman.
std::vector<std::string> FormatChoices(int16_t list)
{
    uint8_t none[256] = { 0 };
    GetIndexedString(none, 803, 27);
    // The "none" text is always element 0, even if the menu can't be built. Popup rows count from
    // 1, so row 1 is none and row n is element n - 1.
    std::vector<std::string> out { std::string(reinterpret_cast<const char*>(none + 1), none[0]) };
    if (TbMenu* menu = BuildFormatMenu(list, nullptr)) {
        for (int16_t i = 1; i <= TbMenuItemCount(menu); ++i) {
            uint8_t text[256] = { 0 };
            TbMenuItemGetText(menu, i, text);
            out.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
        }
        TbMenuDispose(menu);
    }
    return out;
}

void ShowFormatSample(DialogVariables& v, const std::vector<std::string>& formats, bool numbers)
{
    // A negative row becomes 0 before the conversion to an unsigned type, where it would turn
    // huge. Row 1 and rows beyond the list give an empty format.
    const size_t row = size_t(std::max(0, std::atoi(v[kFormatPopup].c_str())));
    const std::string format = row >= 2 && row <= formats.size() ? formats[row - 1] : std::string();
    // The format becomes a string with its length in the first byte, hence the limit of 255
    // characters.
    uint8_t p[256] = { uint8_t(std::min<size_t>(format.size(), 255)) };
    std::memcpy(p + 1, format.data(), p[0]);
    if (numbers)
        SetRealVariable(v, kFormatSample, kSampleNumber, p);
    else
        v[kFormatSample] = "";
}

} // namespace

// Edits the lists, the help tip and the display format of a single selected object. The dialog
// closes and runs again each time a popup changes, with the same variables so earlier entries
// stay, and nothing reaches the object until it is finally accepted. False means refused,
// cancelled or nothing changed.
bool LayoutEditor::EditObjectProperties()
{
    EditableObject* object = nullptr;
    int selected = 0;
    for (LayoutObjectIterator it(PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance()) {
        ++selected;
        object = dynamic_cast<EditableObject*>(o);
    }
    // The applicability tests run before the selection is checked, so each of them has to allow
    // for no object.
    const bool lists = object && ObjectPropertyApplicability(*object, 277) == 1;
    const bool tips = object && ObjectPropertyApplicability(*object, 246) == 1;
    // Numbers take the number formats (171), texts the text formats (170).
    const int32_t formatId = !object                                          ? 0
                             : ObjectPropertyApplicability(*object, 171) == 1 ? 171
                             : ObjectPropertyApplicability(*object, 170) == 1 ? 170
                                                                              : 0;
    if (selected != 1 || !editable || (!lists && !tips && formatId == 0)) {
        Beep();
        return false;
    }
    ObjectTabList& tabs = BuildObjectTabList();
    // Every tab is set, not just the three usable ones, so none stays enabled from an earlier
    // object.
    for (int32_t t = 1; t <= int32_t(tabs.tabs.size()); ++t)
        EnableObjectTab(t, (t == kEntryTab && lists) || (t == kHelpTab && tips) || (t == kDisplayTab && formatId != 0),
            nullptr);
    // The tab list remembers its current tab, which may not suit this object. The check above made
    // sure that at least one of the three does, so the fallback lands on an enabled tab.
    if (!tabs.tabs[size_t(tabs.current - 1)].enabled)
        tabs.current = lists ? kEntryTab : formatId != 0 ? kDisplayTab : kHelpTab;
    DialogVariables v;
    ShowObjectTabs(v);
    v["_page"] = std::to_string(TabPage(tabs.current));
    FillChoiceListMenus(v);
    ShowFormObject(v, "tList800Ref", false);
    const int16_t had[3] = { object->GetChoiceList(), object->GetRequiredList(), object->GetExcludedList() };
    // A list that isn't found in the menu shows as the first item, which is read back as no list.
    for (int i = 0; i < 3; ++i)
        if (SelectChoiceList(v, kListPopups[i], had[i]) == 0)
            v[kListPopups[i]] = "1";
    FillHelpTipList(v, object->fTipId);
    const std::vector<std::string> formats = formatId != 0 ? FormatChoices(formatId == 171 ? 74 : 156) : std::vector<std::string> {};
    std::string hadFormat;
    int32_t hadRow = 0;
    if (formatId != 0) {
        LayoutPropertyValue value;
        if (ReadPropertyValue(object, formatId, &value))
            hadFormat = TbUtf16ToMacRoman(value.text);
        // Row 0 means the object has a format that is not among the choices. An empty format is
        // row 1, and the search starts at element 1, so the label for none is never matched as a
        // format.
        hadRow = hadFormat.empty() ? 1 : 0;
        for (size_t i = 1; i < formats.size() && hadRow == 0; ++i)
            if (formats[i] == hadFormat)
                hadRow = int32_t(i + 1);
        std::vector<std::string> shown;
        // The choices stay in Mac Roman for comparing and storing; only the copy shown in the
        // dialog is turned into UTF-8.
        for (const std::string& f : formats)
            shown.push_back(TbMacRomanToUtf8(f.data(), f.size()));
        v[std::string(kFormatPopup) + kFormItemsSuffix] = JoinDialogArray(shown);
        v[kFormatPopup] = std::to_string(hadRow);
        ShowFormatSample(v, formats, formatId == 171);
    }
    FormDialogAnswer answer;
    for (int round = 0; round < kMostDialogRounds; ++round) {
        answer = RunFormDialog(kObjectPropertiesForm, v);
        if (answer.accepted && answer.button == kFormatPopup) {
            ShowFormatSample(v, formats, formatId == 171);
            // Cleared on both paths that go round again, so running out of rounds counts as
            // cancelled and not as accepted.
            answer.accepted = false;
            continue;
        }
        if (!answer.accepted || answer.button != kObjectTabPopup)
            break;
        // A tab without a page of its own, or one disabled, leaves the page shown.
        const int32_t chosen = std::atoi(v[kObjectTabPopup].c_str());
        if (chosen >= 1 && size_t(chosen) <= tabs.tabs.size() && tabs.tabs[size_t(chosen - 1)].enabled) {
            tabs.current = chosen;
            v["_page"] = std::to_string(TabPage(chosen));
        }
        // The popup is set back to the tab really in use, which matters when the chosen one was
        // refused.
        v[kObjectTabPopup] = std::to_string(tabs.current);
        answer.accepted = false;
    }
    if (!answer.accepted)
        return false;
    int16_t now[3];
    for (int i = 0; i < 3; ++i) {
        // The first item, and anything outside the lists, is no list (-1).
        const int16_t number = ChoiceListIdAt(v, std::atoi(v[kListPopups[i]].c_str()));
        now[i] = number > 0 ? number : int16_t(-1);
    }
    const int16_t tip = HelpTipAtRow(std::atoi(v[kHelpTipPopup].c_str()));
    const bool listsChanged = lists && std::memcmp(had, now, sizeof had) != 0;
    const bool tipChanged = tips && tip != object->fTipId;
    // A format not among the choices stays unless another is chosen.
    const int32_t row = std::atoi(v[kFormatPopup].c_str());
    // With an unlisted format both the popup and hadRow are 0, so an untouched popup fails the
    // test for row 1 or more and the format stays.
    const bool formatChanged = formatId != 0 && row >= 1 && size_t(row) <= formats.size() && row != hadRow;
    if (!listsChanged && !tipChanged && !formatChanged)
        return false;
    // One group holds up to three commands, so a single undo takes back the whole dialog. Each
    // command is made before its setter runs.
    fUndo.BeginGroup(0);
    if (listsChanged) {
        fUndo.AddCommand(new (std::nothrow) UndoChoiceListsCmd(object));
        object->SetChoiceList(now[0]);
        object->SetRequiredList(now[1]);
        object->SetExcludedList(now[2]);
    }
    if (tipChanged) {
        fUndo.AddCommand(new (std::nothrow) UndoTipsIDCmd(object));
        object->SetTipId(tip);
    }
    if (formatChanged) {
        fUndo.AddCommand(new (std::nothrow) UndoDisplayFormatCmd(object));
        LayoutPropertyValue value;
        // Row 1 leaves the text empty, which takes the object back to its type's own display.
        // Other rows turn Mac Roman into UTF-16: bytes below 0x80 stay as they are and the rest go
        // through the table.
        if (row >= 2) {
            const std::string& f = formats[size_t(row - 1)];
            for (unsigned char c : f)
                value.text += c < 0x80 ? char16_t(c) : kMacRomanHighToUnicode[c - 0x80];
        }
        bool redraw = false;
        SetObjectProperty(*this, object, formatId, value, &redraw);
    }
    InvalidateObject(object, 0);
    SetModified(true);
    ++changeCount;
    RefreshPropertyList(0);
    return true;
}

bool LayoutEditor::RulerUnitsDialog()
{
    DialogVariables v;
    KeepFormOpenOnSwitches(v);
    // The unit is stored as an index into kRulerUnitButtons, so that table's order is part of the
    // saved form. A stored value above 2 is shown as the first button.
    const uint8_t current = windowRecord[8] <= 2 ? windowRecord[8] : 0;
    for (uint8_t i = 0; i < 3; ++i)
        v[kRulerUnitButtons[i]] = i == current ? "1" : "0";
    if (!RunFormDialog(kRulerUnitsForm, v).accepted)
        return false;
    // If no button reads as on, the unit stays as it was.
    uint8_t chosen = current;
    for (uint8_t i = 0; i < 3; ++i)
        if (v[kRulerUnitButtons[i]] == "1")
            chosen = i;
    windowRecord[8] = chosen;
    SetModified(true);
    if (displayOptions & kDisplayRulers)
        InvalidateArea();
    return true;
}

namespace {

// The name an object's method is shown under: a field's name in its table, a variable's
// or a column's variable name, else the object's own name.
std::string MethodTitleName(LayoutEditor& e, LayoutObject* o)
{
    uint8_t name[256] = { 0 };
    if (auto* field = dynamic_cast<FieldObject*>(o)) {
        // A field without a table of its own belongs to the editor's table. If the table or field
        // can't be found, the name stays empty and doesn't fall back to the object's name.
        const int16_t table = field->fTableNumber != 0 ? field->fTableNumber : e.fTable;
        TableEntry* entry = table > 0 ? TableEntryOf(table) : nullptr;
        if (entry && entry->fieldArray && field->fFieldNumber >= 1)
            FieldArrayFieldName(entry->fieldArray, field->fFieldNumber, name);
        return std::string(reinterpret_cast<char*>(name + 1), name[0]);
    }
    std::u16string text;
    // The column is tested first, since its text comes from its own method and not from property
    // 241.
    if (auto* column = dynamic_cast<VGridSubObjectColumn*>(o)) {
        text = column->GetVariableText();
    } else if (LayoutPropertyValue v; o->IsVariable() && e.ReadPropertyValue(o, 241, &v)) {
        text = v.text;
    }
    if (!text.empty()) {
        std::string out;
        // One byte is kept per character: codes below 0x100 pass through, the rest become a
        // question mark.
        for (char16_t c : text)
            out.push_back(c < 0x100 ? char(c) : '?');
        return out;
    }
    o->GetName(name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// The method editor opens from the structure's resources, outside any internal dialog:
// the process's three mode bytes are cleared meanwhile.
class ProcessModesCleared {
public:
    // The constructor saves and clears the modes and the destructor puts them back, so an early
    // return can't leave them cleared. Copying is disabled because a copy would restore them a
    // second time.
    ProcessModesCleared() { SaveProcessModes(fSaved, false, false, false); }
    ~ProcessModesCleared() { RestoreProcessModes(fSaved); }
    ProcessModesCleared(const ProcessModesCleared&) = delete;
    ProcessModesCleared& operator=(const ProcessModesCleared&) = delete;

private:
    uint8_t fSaved[3] {};
};

constexpr int16_t kCodeTitles = 36, kObjectMethodTitle = 9;

} // namespace

// Opens the object's method, creating an empty one first if it has none. A new number is given to
// the object only after the editor has opened; until then a failure can be undone by removing the
// resource.
void LayoutEditor::EditObjectMethod(LayoutObject* object)
{
    if (!object)
        return;
    fLog.methodsOpened.push_back(object);
    if (!object->IsEditable() && object->GetSubObjectKind() != 1) {
        Beep();
        return;
    }
    const int16_t old = object->GetMethodNumber();
    // An existing method can still be opened when the form isn't editable; only creating one is
    // refused.
    if (old == 0 && !editable) {
        Beep();
        return;
    }
    uint8_t suffix[256] = { 0 };
    GetIndexedString(suffix, kCodeTitles, kObjectMethodTitle);
    const std::string name = MethodTitleName(*this, object);
    const std::string title = name + std::string(reinterpret_cast<char*>(suffix + 1), suffix[0]);
    int16_t number = old;
    if (number == 0) {
        // A new method starts as empty code under a number of its own.
        number = gStorageServices.PseudoUnique1ID(kMethodType);
        MethodCode empty = MethodCodeBuilder().Take(true);
        // No code results when no positive number was available or the code couldn't be stored.
        // The builder's code is disposed of in either case, before the check.
        Handle code = number > 0 ? StoredMethodCode(empty, false) : nullptr;
        DisposeMethodCode(&empty);
        if (!code) {
            Beep();
            return;
        }
        gStorageServices.PseudoAddResource(code, kMethodType, number);
    }
    bool opened = false;
    {
        // The block ends right after the call, so the modes are back before a failure is handled
        // or the object is changed.
        ProcessModesCleared cleared;
        const auto& open = TheDesignServices().OpenCodeEditor;
        opened = open && open(DesignCodeKind::ObjectMethod, number, name, title);
    }
    if (!opened) {
        // The numbers differ only when the method was created above, so an existing method is
        // never removed here.
        if (number != old)
            gStorageServices.PseudoRemoveResource(kMethodType, number);
        Beep();
        return;
    }
    if (number == old)
        return;
    object->SetMethodNumber(number);
    SetModified(true);
    fUndo.BeginGroup(kDeleteMethodsAction);
    // This command is made after the change, so it is given the old number, which is 0 at this
    // point.
    fUndo.AddCommand(new (std::nothrow) UndoCreateScripts({ { object, old } }, this));
}

bool LayoutEditor::EditFormMethod()
{
    const DatabaseContext& c = TheDatabaseContext();
    // Tables count from 1 and the vector from 0, so a table number equal to the size is still
    // valid.
    if (fTable <= 0 || size_t(fTable) > c.formLists.size()) {
        Beep();
        return false;
    }
    Handle list = c.formLists[size_t(fTable - 1)];
    bool listed = false;
    for (int16_t i = 1; i <= FormListCount(list) && !listed; ++i) {
        int16_t id = 0;
        // The entry is raw bytes, so the number is copied out, not read through a pointer that
        // might be misaligned.
        std::memcpy(&id, FormListEntry(list, i) + kFormEntryIdOffset, 2);
        // The number is read as signed, so 40000 arrives as -25536; the conversion to unsigned
        // makes it match the form number again.
        listed = uint16_t(id) == formNumber;
    }
    if (!listed) {
        Beep();
        return false;
    }
    ProcessModesCleared cleared;
    return OpenTableCode(fTable, 3, int16_t(formNumber));
}

namespace {

bool PassesEditableFilter(const LayoutObject* o, int16_t filter)
{
    switch (filter) {
    case 0: return o->IsVariable();
    case 1: return o->IsField();
    case 2: return o->IsVariable() || o->IsField();
    default: return true;
    }
}

// Returns the value as stored, so 305 comes back inverted compared with what StoreEditableSetting
// was given. That suits SetEditableProperty, which only compares two readings. A missing setting
// reads 0.
int32_t EditableSetting(const EditableObject& o, int16_t code)
{
    const auto* v = dynamic_cast<const VarObject*>(&o);
    switch (code) {
    case 0: return v ? v->fSubKind : 0;
    case 1: return v ? v->fSubSubtype : 0;
    case 4: return o.fTextOption;
    case 304: return o.fVerticalBar;
    case 305: return o.fEntryE;
    case 308: return o.fEntryB;
    case 309: return o.fEntryA;
    case 310: return o.fEntryC;
    case 311: return o.fEntryD;
    default: return 0;
    }
}

// False when the object has no such setting.
bool StoreEditableSetting(EditableObject& o, int16_t code, int32_t value)
{
    auto* v = dynamic_cast<VarObject*>(&o);
    // The switches are stored as 0 or 1 whatever nonzero value comes in.
    const auto b = uint8_t(value != 0 ? 1 : 0);
    switch (code) {
    case 0:
        if (!v)
            return false;
        v->SetDataType(value, false);
        return true;
    case 1:
        if (!v)
            return false;
        v->fSubSubtype = value;
        return true;
    case 4: o.fTextOption = uint8_t(value); return true;
    case 304: o.fVerticalBar = b; return true;
    // The one switch stored the other way round: a value of 1 writes 0 into the field.
    case 305: o.fEntryE = uint8_t(value != 0 ? 0 : 1); return true;
    case 308: o.fEntryB = b; return true;
    case 309: o.fEntryA = b; return true;
    case 310: o.fEntryC = b; return true;
    case 311: o.fEntryD = b; return true;
    default: return false;
    }
}

} // namespace

// Sets one entry setting on every selected object that passes the filter. The undo commands are
// held back until the end, so a call that changes nothing opens no undo group and leaves the form
// unmodified. False means the form isn't editable or nothing changed.
bool LayoutEditor::SetEditableProperty(int16_t code, int32_t value, bool redraw, int16_t filter)
{
    if (!editable) {
        Beep();
        return false;
    }
    std::vector<EditableObject*> changed;
    std::vector<std::unique_ptr<UndoSomethingOnEditableCmd>> olds;
    for (LayoutObjectIterator it(PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance()) {
        auto* e = dynamic_cast<EditableObject*>(o);
        if (!e || !PassesEditableFilter(o, filter))
            continue;
        const int32_t before = EditableSetting(*e, code);
        // The old value is taken before the change.
        auto old = std::unique_ptr<UndoSomethingOnEditableCmd>(new (std::nothrow) UndoSomethingOnEditableCmd(e, code));
        // Without an undo command the object is skipped before anything is stored, so no change
        // goes in that couldn't be taken back.
        if (!old || !StoreEditableSetting(*e, code, value))
            continue;
        // Read again because storing may adjust the value: 5 for setting 309 is stored as 1, so an
        // object that already had 1 counts as unchanged and its undo command is dropped.
        if (EditableSetting(*e, code) == before)
            continue;
        changed.push_back(e);
        olds.push_back(std::move(old));
        if (redraw)
            InvalidateObject(e, 0);
    }
    if (changed.empty())
        return false;
    fUndo.BeginGroup(code == 0 ? kDataTypeAction : code == 1 ? kSubTypeAction : int16_t(0));
    for (auto& old : olds)
        fUndo.AddCommand(old.release());
    SetModified(true);
    ++changeCount;
    if (code == 0)
        UpdateEditMenuItems();
    return true;
}
