/*
 * Reduces the selected objects of a page to one set of values and flags, and sets the form
 * editor's menu marks and enabled items from them. LayoutEditorMenuStatus::Update does the
 * reduction, at most once for a run of equal stamps, and LayoutEditor::UpdateMenus reads the
 * stored result. Colours take another path: ColourSummary walks the selection again whenever the
 * Colours menu is marked. The option functions in between read and write numbered editor settings,
 * and option 1000 also drives a mark in the Form menu.
 */
#include "design/formeditor/MenuStatus.h"

#include "design/formeditor/EditorDisplay.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formeditor/TextAttributes.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/PropertyTables.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Fonts.h"
#include "toolbox/Menus.h"

#include <cstring>
#include <vector>

namespace {

// The Form menu's Magnetism item.
constexpr int16_t kMagnetismItem = 17;

// One value over the objects that have it: the first, then kept while all agree.
struct Common {
    // Once set, differ stays set, and value keeps the first one added. Adding 5, 5, 7 leaves value
    // 5 with differ true, so readers test seen and differ before they trust value.
    bool seen = false, differ = false;
    int32_t value = 0;
    void Add(int32_t v)
    {
        if (!seen)
            value = v;
        else if (v != value)
            differ = true;
        seen = true;
    }
};

// Looks at the direct parent only; a parent that is not a group gives false even if a group lies
// further up.
bool InsideGroup(const LayoutObject* o) { return o->GetParent() && o->GetParent()->IsGroup(); }

bool TakesEntry(const LayoutObject* o)
{
    return o->IsField() || o->IsVariable() || o->IsListFrame() || (o->IsGridSubObject() && o->GetSubObjectKind() == 1);
}

// The matrix's top-left cell holds the other of exactly two selected objects, which is
// neither a line nor a group.
bool MatrixFit(const std::vector<LayoutObject*>& selected)
{
    if (selected.size() != 2)
        return false;
    // Either object may be the matrix, so both orders are tried. The first order that passes the
    // checks below decides the result.
    for (int i = 0; i < 2; ++i) {
        const auto* matrix = dynamic_cast<const MatrixObject*>(selected[size_t(i)]);
        const LayoutObject* other = selected[size_t(1 - i)];
        // The row and column tests also guard the divisions below against zero.
        if (!matrix || other->IsGroup() || other->GetKind() == kLayoutKindLine || matrix->fColumns <= 0
            || matrix->fRows <= 0)
            continue;
        const TbRect& m = matrix->Bounds();
        // Integer division drops the remainder. A matrix from top 10 to bottom 110 with 4 rows has
        // a first cell ending at 10 + 100 / 4 = 35.
        const TbRect cell { m.top, m.left, int16_t(m.top + (m.bottom - m.top) / matrix->fRows),
                            int16_t(m.left + (m.right - m.left) / matrix->fColumns) };
        const TbRect& o = other->Bounds();
        // Touching the cell's edge still counts as inside.
        return o.top >= cell.top && o.left >= cell.left && o.bottom <= cell.bottom && o.right <= cell.right;
    }
    return false;
}

// Gives the Fill Pattern menu's item number: 1 for unfilled, i + 2 for the table's pattern i, and
// 0, which no item has, for a pattern outside the table. The fourth pattern, i = 3, is item 5.
int16_t FillItemOf(const DrawingObject& d)
{
    if (!d.fDrawing.filled)
        return 1;
    for (int16_t i = 0; i < kPatternCount; ++i)
        if (std::memcmp(PatternOfTable(i), d.fDrawing.fillPattern, 8) == 0)
            return int16_t(i + 2);
    return 0;
}

} // namespace

void LayoutEditorMenuStatus::Reset()
{
    // Flags start on, so one that Update does not assign stays on while the form can be changed.
    // The matrix flag is the exception and needs MatrixFit to turn it on.
    for (uint8_t& f : flags)
        f = 1;
    flags[kMatrixFit] = 0;
}

// Returns true when the summaries were computed and false when the stamp is the one already
// handled. In the second case all stored values stay as they were, so a change that should show in
// the menus needs a new stamp.
bool LayoutEditorMenuStatus::Update(int32_t newStamp, LayoutObject* first, LayoutEditor& editor)
{
    if (newStamp == stamp)
        return false;
    stamp = newStamp;
    // Collected once because the text, drawing and flag passes below each go over the same
    // objects.
    std::vector<LayoutObject*> selected;
    for (LayoutObjectIterator it(first, true, true, true); LayoutObject* o = it.Current(); it.Advance())
        selected.push_back(o);

    // ---- The summaries
    const TextAttributes& defaults = editor.fDefaultText;
    if (editor.textEditing && editor.editedText) {
        // The text being edited speaks for itself.
        ObjectTextAttributes a;
        if (GetObjectTextAttributes(editor.editedText, &a)) {
            // Style bits 0 to 4 go to slots 1 to 5, and slot 0 stands for no style at all. A style
            // of 5 sets slots 1 and 3 and clears slot 0.
            for (int bit = 0; bit < 5; ++bit)
                style[bit + 1] = (a.style >> bit) & 1;
            style[0] = a.style == 0 ? 1 : 0;
            size = a.size;
            font = a.font;
            justification = a.justification;
        }
    } else if (selected.empty()) {
        // With nothing selected, the menus show the editor's default text attributes.
        for (int bit = 0; bit < 5; ++bit)
            style[bit + 1] = (defaults.style >> bit) & 1;
        style[0] = defaults.style == 0 ? 1 : 0;
        size = defaults.size;
        font = defaults.font;
        justification = defaults.justification;
    } else {
        Common bits[5], sizes, fonts, justifications;
        for (LayoutObject* o : selected) {
            ObjectTextAttributes a;
            // An object without text attributes is left out, so it neither counts as a difference
            // nor hides what the others share.
            if (!GetObjectTextAttributes(o, &a))
                continue;
            for (int bit = 0; bit < 5; ++bit)
                bits[bit].Add((a.style >> bit) & 1);
            sizes.Add(a.size);
            fonts.Add(a.font);
            justifications.Add(a.justification);
        }
        bool anyDiffers = false, anySet = false;
        for (int bit = 0; bit < 5; ++bit) {
            // Four outcomes: -1 when no object has text attributes, 2 when they disagree,
            // otherwise the shared 0 or 1.
            style[bit + 1] = !bits[bit].seen ? int16_t(-1) : bits[bit].differ ? int16_t(2) : int16_t(bits[bit].value);
            anyDiffers |= bits[bit].differ;
            anySet |= bits[bit].seen && !bits[bit].differ && bits[bit].value != 0;
        }
        // Slot 0 is 1 only when all agree on no style. Styles 1 and 3 agree on bit 0 but differ on
        // bit 1, so slot 1 is 1 and slots 2 and 0 are both 2.
        style[0] = !bits[0].seen ? int16_t(-1) : anyDiffers ? int16_t(2) : anySet ? int16_t(0) : int16_t(1);
        // A mixed size becomes 0, which equals none of the Style menu's sizes and so leaves them
        // unmarked.
        size = !sizes.seen ? kNoValue : sizes.differ ? int16_t(0) : int16_t(sizes.value);
        font = !fonts.seen ? kNoFont : fonts.differ ? kDifferentFont : int16_t(fonts.value);
        justification = !justifications.seen ? kNoValue
            : justifications.differ          ? kDifferentJustification
                                             : int16_t(justifications.value);
    }
    Common widths, heights, fills, lines;
    // Line Width item of a pen: 1 for a hairline, tested first whatever the pen's size, 2 to 5 for
    // square pens of 1 to 4, and 6 for the rest. A 3 by 3 pen gives 4; a 2 by 3 pen gives 6.
    auto lineItemOf = [](const DrawingAttributes& a) -> int16_t {
        if (a.hairline)
            return 1;
        return a.penWidth == a.penHeight && a.penWidth >= 1 && a.penWidth <= 4 ? int16_t(a.penWidth + 1) : int16_t(6);
    };
    // Objects that are not DrawingObjects have no pen or fill here and are passed over.
    for (LayoutObject* o : selected)
        if (const auto* d = dynamic_cast<const DrawingObject*>(o)) {
            widths.Add(d->fDrawing.penWidth);
            heights.Add(d->fDrawing.penHeight);
            fills.Add(FillItemOf(*d));
            lines.Add(lineItemOf(d->fDrawing));
        }
    const DrawingAttributes& drawing = editor.fDefaultDrawing;
    // The editor's default pen stands in only when no drawing object is selected; a mixed
    // selection gets the marker value instead.
    penWidth = !widths.seen ? drawing.penWidth : widths.differ ? kDifferentLine : int16_t(widths.value);
    penHeight = !heights.seen ? drawing.penHeight : heights.differ ? kDifferentLine : int16_t(heights.value);
    // Item 0 for mixed lines matches nothing, because the menu loop counts from 1.
    lineItem = !lines.seen ? lineItemOf(drawing) : lines.differ ? int16_t(0) : int16_t(lines.value);
    if (fills.seen)
        fillItem = fills.differ ? int16_t(0) : int16_t(fills.value);
    else {
        fillItem = 1;
        if (drawing.filled)
            for (int16_t i = 0; i < kPatternCount; ++i)
                if (std::memcmp(PatternOfTable(i), drawing.fillPattern, 8) == 0)
                    fillItem = int16_t(i + 2);
    }

    // ---- The flags
    Reset();
    const bool modifiable = editor.editable && !editor.IsReadOnly();
    // Clears the flags that are not assigned below. Those set without the modifiable test, such as
    // kPageHasObjects, kModified and kCanUndo, can still be on in a form that cannot be changed.
    if (!modifiable)
        for (uint8_t& f : flags)
            f = 0;
    const bool user = editor.userFormMode;
    const int32_t n = int32_t(selected.size());
    // allOnLayer starts true because it is narrowed with each object, while the others start false
    // and are widened. Its true for an empty selection has no effect, as the flag using it also
    // asks for n > 1.
    bool inGroup = false, withMembers = false, allOnLayer = true, entry = false, withMethod = false;
    bool editableWithMethod = false, frozen = false, refusesThemes = false;
    for (LayoutObject* o : selected) {
        inGroup |= InsideGroup(o);
        withMembers |= o->GetFirstChild() != nullptr || o->HasSubObjects();
        allOnLayer &= o->Layer() == editor.fProperties.currentLayer;
        const bool hasMethod = o->GetMethodNumber() != 0;
        if (TakesEntry(o)) {
            entry = true;
            // Counts methods only on objects that take entry; editableWithMethod below uses
            // IsEditable instead, and the two feed different flags.
            withMethod |= hasMethod;
        }
        editableWithMethod |= o->IsEditable() && hasMethod;
        // One such object is enough to take away kSelectionFree, but only in user mode.
        frozen |= o->fUserChange == 0;
        // Only tables the editor's start built are asked (building them here would
        // outlive the memory they come from).
        if (user && PropertyTablesLoaded())
            refusesThemes |= !KindHasProperty(o->GetClassKind(), 470);
    }
    // Outside user mode this is true whatever is selected; in user mode a single object without
    // property 470 makes it false.
    const bool userAccepts = !(user && refusesThemes);
    auto set = [&](int flag, bool on) { flags[flag] = on ? 1 : 0; };
    set(kAnySelected, n > 0 && !(user && editableWithMethod));
    set(kSelectionFree, modifiable && n > 0 && !inGroup && !(user && (frozen || editableWithMethod)));
    set(kModifiable, modifiable);
    set(kSeveralOnActiveLayer, modifiable && n > 1 && !inGroup && allOnLayer);
    set(kContainerSelected, modifiable && withMembers);
    set(kPageHasObjects, first != nullptr);
    set(kModified, editor.modified);
    set(kCanUndo, editor.Undo().CanUndo());
    set(kCanRedo, editor.Undo().CanRedo());
    // Walks the sibling chain to its end; last stays null on an empty page, which the test below
    // allows for.
    LayoutObject* last = first;
    while (last && last->GetNext())
        last = last->GetNext();
    // The end of the chain is the front: UpdateMenus uses this flag for Bring to Front and Bring
    // Forward, and firstFree for the two Send commands. A selected last object therefore turns
    // both Bring commands off.
    const bool lastFree = modifiable && !inGroup && !(last && last->fSelected);
    const bool firstFree = modifiable && !inGroup && !(first && first->fSelected);
    set(kLastNotSelected, lastFree);
    set(11, lastFree);
    set(kFirstNotSelected, firstFree);
    set(12, firstFree);
    set(kSeveralSelected, modifiable && n > 1 && userAccepts);
    set(kSelectionEditable, modifiable && n > 0);
    set(kMatrixFit, modifiable && MatrixFit(selected));
    set(kModifiableToo, modifiable);
    set(kEntryObjectsSelected, modifiable && entry);
    set(kMethodsSelected, modifiable && withMethod);
    set(kThreeOrMoreSelected, modifiable && n > 2 && userAccepts);
    set(kAnySelectedAccepting, n > 0 && userAccepts);
    return true;
}

// Sums up both colours of the selection and finds their rows in the Colours menu. Where objects
// differ, fore and back still hold the first object's colour, so callers have to look at
// foreDiffers and backDiffers.
SelectionColours ColourSummary(LayoutObject* first, const LayoutEditor& editor)
{
    Common fores, backs;
    for (LayoutObjectIterator it(first, true, true, true); LayoutObject* o = it.Current(); it.Advance()) {
        fores.Add(o->fForeColor);
        backs.Add(o->fBackColor);
    }
    SelectionColours c;
    // With nothing selected, the colours come from the editor's default drawing attributes.
    c.fore = fores.seen ? fores.value : editor.fDefaultDrawing.foreColor;
    c.back = backs.seen ? backs.value : editor.fDefaultDrawing.backColor;
    c.foreDiffers = fores.differ;
    c.backDiffers = backs.differ;
    // The menu's rows are the palette's first eight colours on either side.
    constexpr int16_t kRows = 8;
    // Palette index i is item i + 1 for the background and i + 10 for the foreground, giving 1 to
    // 8 and 10 to 17 with item 9 between them. The test for 0 keeps the first match if the palette
    // repeats a colour.
    for (int16_t i = 0; i < kRows; ++i) {
        const int32_t colour = PaletteColorAsLong(i);
        if (!c.backDiffers && c.backItem == 0 && colour == c.back)
            c.backItem = int16_t(i + 1);
        if (!c.foreDiffers && c.foreItem == 0 && colour == c.fore)
            c.foreItem = int16_t(i + kRows + 2);
    }
    return c;
}

bool AnySelectedInGroup(LayoutObject* first)
{
    // Stops at the first object found directly inside a group; an empty selection gives false.
    for (LayoutObjectIterator it(first, true, true, false); LayoutObject* o = it.Current(); it.Advance())
        if (InsideGroup(o))
            return true;
    return false;
}

// ---- The stored options

namespace {

constexpr int16_t kOption1000 = 1000, kOption1003 = 1003, kOption1004 = 1004, kDisplayModeOption = 1021;

void WriteByteIfChanged(int16_t number, int32_t fallback, uint8_t value)
{
    // Compares with the value as read through the fallback, so setting what already reads back
    // writes nothing. The fallback passed here has to be the one the getter uses.
    if (FormEditorSetting(number, fallback) != value)
        SetFormEditorByte(number, value);
}

} // namespace

bool GetOption1000() { return FormEditorSetting(kOption1000, 1) != 0; }

// Returns the setting as it was before the call, so a caller can put it back; ToggleOption1000
// returns the new one.
bool SetOption1000(bool on)
{
    const bool was = GetOption1000();
    WriteByteIfChanged(kOption1000, 1, on ? 1 : 0);
    return was;
}

bool ToggleOption1000()
{
    const bool on = !GetOption1000();
    SetOption1000(on);
    // Marks the item at once instead of waiting for UpdateMenus; without a Form menu only the
    // setting changes.
    if (TbMenu* form = TbMenuFindById(kFormMenu))
        TbMenuItemCheck(form, kMagnetismItem, on);
    return on;
}

int16_t GetOption1003() { return int16_t(FormEditorSetting(kOption1003, 20)); }

void SetOption1003(int16_t value)
{
    if (GetOption1003() != value)
        SetFormEditorShort(kOption1003, value);
}

// Stored inverted: 0, which is also the fallback, means on. SetOption1004 turns the value round in
// the same way, so the two must change together.
bool GetOption1004() { return FormEditorSetting(kOption1004, 0) == 0; }

void SetOption1004(bool on) { WriteByteIfChanged(kOption1004, 0, on ? 0 : 1); }

// Options 1 to 7 are settings 1005 to 1011, so n = 3 reads 1007. Other numbers read as 0, while
// the fallback for a valid one is 1.
uint8_t GetOption(int16_t n)
{
    if (n < 1 || n > 7)
        return 0;
    return uint8_t(FormEditorSetting(int16_t(1004 + n), 1));
}

void SetOption(int16_t n, uint8_t value)
{
    // Out-of-range numbers are ignored, which keeps a write from reaching neighbouring settings
    // such as 1004.
    if (n >= 1 && n <= 7)
        WriteByteIfChanged(int16_t(1004 + n), 1, value);
}

int16_t GetDisplayModeOption()
{
    // A stored byte with its top bit set counts as 1.
    const int32_t mode = FormEditorSetting(kDisplayModeOption, 0);
    // 200 reads as 1, whereas 256 lies past the byte range and is returned unchanged.
    return mode >= 0x80 && mode <= 0xFF ? int16_t(1) : int16_t(mode);
}

void SetDisplayModeOption(int16_t mode)
{
    // Compares the mode as interpreted: if 200 is stored, asking for mode 1 writes nothing, since
    // it already reads as 1.
    if (GetDisplayModeOption() != mode)
        SetFormEditorShort(kDisplayModeOption, mode);
}

// ---- The menus

namespace {

constexpr int16_t kObjectMenu = 288, kTextStyleMenu = 107, kFontMenu = 110, kDisplayMenuId = 105, kPagesMenuId = 106, kAlignMenuId = 109,
                  kColoursMenuId = 108, kLineWidthMenuId = 101, kFillMenuId = 103;
// The order matches the Style menu's items 13 to 19; UpdateMenus finds the item from the index.
constexpr int16_t kSizeItems[7] = { 9, 10, 12, 14, 18, 24, 36 };
constexpr uint8_t kOutlineFace = 8;

// The bar's menus and the submenus hung from them (Style and Font are submenus).
TbMenu* FindMenu(int16_t id)
{
    // The result can be null when neither search finds the menu, so callers that use it directly
    // test it first.
    TbMenu* menu = TbMenuFindById(id);
    return menu ? menu : TbMenuFindSubmenu(id);
}

void Enable(TbMenu* menu, int16_t item, bool on)
{
    // Only a change touches a menu: this runs at the area's idle.
    if (TbMenuItemIsEnabled(menu, item) != on)
        on ? TbMenuItemEnable(menu, item) : TbMenuItemDisable(menu, item);
}

void Check(TbMenu* menu, int16_t item, bool on)
{
    // Any nonzero mark counts as checked, so an item that already carries another mark is left
    // alone when on is true.
    if ((TbMenuItemGetMark(menu, item) != 0) != on)
        TbMenuItemCheck(menu, item, on);
}

} // namespace

void LayoutEditor::UpdateMenus()
{
    // UpdateEditMenuItems computes the status afresh first.
    UpdateEditMenuItems();
    // Outside menu bar mode only the call above has an effect.
    if (menuBarMode) {
        const LayoutEditorMenuStatus& s = menuStatus;
        const bool mayChange = editable && modifiable;
        if (TbMenu* object = FindMenu(kObjectMenu)) {
            for (int16_t item = 1; item <= 7; ++item)
                Enable(object, item, mayChange);
            // Bring to Front, Send to Back, Bring Forward, Send Backward.
            Enable(object, 8, s.Flag(LayoutEditorMenuStatus::kLastNotSelected));
            Enable(object, 9, s.Flag(LayoutEditorMenuStatus::kFirstNotSelected));
            // Flags 11 and 12 hold the same values as the two before them, so Bring Forward
            // follows Bring to Front and Send Backward follows Send to Back.
            Enable(object, 10, s.Flag(11));
            Enable(object, 11, s.Flag(12));
            // A single object is copied too.
            Enable(object, 16, s.Flag(LayoutEditorMenuStatus::kSelectionEditable));
            Enable(object, 18, s.Flag(LayoutEditorMenuStatus::kSelectionEditable));
            Enable(object, 19, s.Flag(LayoutEditorMenuStatus::kMatrixFit));
            Enable(object, 20, s.Flag(LayoutEditorMenuStatus::kModifiableToo));
            Enable(object, 26, s.Flag(LayoutEditorMenuStatus::kEntryObjectsSelected));
            Enable(object, 27, s.Flag(LayoutEditorMenuStatus::kMethodsSelected));
            Enable(object, 29, mayChange);
            Enable(object, 33, mayChange && s.Flag(LayoutEditorMenuStatus::kEntryObjectsSelected));
        }
        if (TbMenu* style = FindMenu(kTextStyleMenu)) {
            // Item 0 stands for the menu as a whole. It is disabled when no selected object has
            // text attributes.
            Enable(style, 0, s.size != LayoutEditorMenuStatus::kNoValue);
            // Only a value of 1 is marked; mixed (2) and not applicable (-1) both leave the item
            // clear.
            for (int16_t item = 1; item <= 6; ++item)
                Check(style, item, s.style[item - 1] == 1);
            // Position in this list gives the item, starting at 8: a justification of 11 marks
            // item 10.
            const int16_t codes[4] = { 0, 8, 11, 9 };
            for (int16_t i = 0; i < 4; ++i)
                Check(style, int16_t(8 + i), s.justification == codes[i]);
            for (int16_t i = 0; i < 7; ++i) {
                Check(style, int16_t(13 + i), s.size == kSizeItems[i]);
                // Outlined: the selection's font has this size as drawn, not scaled.
                const uint8_t was = TbMenuItemGetStyle(style, int16_t(13 + i));
                // Changes the outline bit alone and keeps the item's other style bits.
                const uint8_t face = TbFontIsRealSize(s.font, kSizeItems[i]) ? uint8_t(was | kOutlineFace)
                                                                             : uint8_t(was & ~kOutlineFace);
                if (face != was)
                    TbMenuItemSetStyle(style, int16_t(13 + i), face);
            }
        }
        if (TbMenu* fonts = FindMenu(kFontMenu)) {
            Enable(fonts, 0, s.font != LayoutEditorMenuStatus::kNoFont);
            // Only the first item whose name resolves to the font is marked, even if a later name
            // gives the same number.
            bool found = false;
            const int16_t count = TbMenuItemCount(fonts);
            for (int16_t item = 1; item <= count; ++item) {
                uint8_t name[256] = { 0 };
                TbMenuItemGetText(fonts, item, name);
                // Set again for each item, so a lookup that leaves it untouched cannot pass on the
                // previous item's number.
                int16_t number = -1;
                TbFontGetNumberByName(name, &number);
                const bool match = !found && number == s.font;
                found |= match;
                Check(fonts, item, match);
            }
        }
        if (TbMenu* form = TbMenuFindById(kFormMenu)) {
            Check(form, kMagnetismItem, GetOption1000());
            Check(form, 1, currentTool == kEntryOrderTool);
            Check(form, 2, ThePropsDialog() != nullptr);
            // (The form's method and properties can be looked at on a locked form.)
            for (const int16_t item : { 1, 7, 11 })
                Enable(form, item, mayChange);
            // Pages go in and out above the background page; the last one stays.
            Enable(form, 12, mayChange && currentPage != 0);
            // On page 1 with lastPage 1, item 12 is available but item 13 is not.
            Enable(form, 13, mayChange && currentPage != 0 && fPages.lastPage > 1);
        }
        // The Line Width and Fill Pattern menus mark the selection's pen and fill.
        for (const auto& [id, item] : { std::pair<int16_t, int16_t> { kLineWidthMenuId, s.lineItem }, { kFillMenuId, s.fillItem } })
            if (TbMenu* menu = FindMenu(id))
                for (int16_t i = 1; i <= TbMenuItemCount(menu); ++i)
                    Check(menu, i, i == item);
        // The Colours menu marks the selection's colours.
        if (TbMenu* colours = FindMenu(kColoursMenuId)) {
            const SelectionColours c = ColourSummary(PageFirst(), *this);
            // Item 9 separates the background rows from the foreground rows and takes no mark. One
            // background and one foreground item can be marked together.
            for (int16_t item = 1; item <= 17; ++item)
                if (item != 9)
                    Check(colours, item, item == c.backItem || item == c.foreItem);
        }
        FillPageMenu(FindMenu(kPagesMenuId), *this);
        // The Display menu's marks: each item's option as shown.
        if (TbMenu* display = FindMenu(kDisplayMenuId))
            for (const int16_t item : { 1, 2, 4, 5, 6, 7, 8 })
                Check(display, item, (displayOptions & DisplayBitOfItem(item)) != 0);
        // Aligning takes two objects, spreading three.
        if (TbMenu* align = FindMenu(kAlignMenuId)) {
            // The flags also carry the user mode condition, so in that mode one object without
            // property 470 disables aligning and spreading whatever the count.
            for (const int16_t item : { 1, 2, 3, 4, 5, 6, 11 })
                Enable(align, item, s.Flag(LayoutEditorMenuStatus::kSeveralSelected));
            for (const int16_t item : { 8, 9 })
                Enable(align, item, s.Flag(LayoutEditorMenuStatus::kThreeOrMoreSelected));
        }
    }
}
