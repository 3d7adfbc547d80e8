/*
 * Changes the look of the selected objects from menu item numbers, and edits a text in place. A
 * typical setter turns the item into a value and hands ChangeText or ChangeGraphics a small
 * function that writes it to one object; these two record the old state for undo before they call
 * it. When they answer false nothing was selected, and the setter stores the value in the defaults
 * for new objects. From BeginTextEditing to EndTextEditing, editedText and textEdit hold the
 * running edit, and text attribute changes go to that object alone, inside the undo group the edit
 * opened.
 */
#include "design/formeditor/TextAttributes.h"
#include "design/formeditor/FormDialogLists.h"
#include "design/formeditor/EditorDialogs.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/Selection.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/TextObject.h"
#include "framework/core/VText.h"
#include "framework/views/VFrameTextEdit.h"
#include "language/code/MethodScanner.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Fonts.h"
#include "toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int16_t kFontMenu = 110;
// Sizes for items 13 to 19 of the size menu, in menu order. ApplySizeMenuItem subtracts 13 to find
// the entry, so a size added here needs its item range changed too.
constexpr int16_t kSizeItems[] = { 9, 10, 12, 14, 18, 24, 36 };

const uint8_t kPatterns[kPatternCount][8] = {
    { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, // black
    { 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77 }, // dark grey
    { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 }, // grey
    { 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22 }, // light grey
    { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, // white
};

// The static_cast relies on IsEditable being true only for EditableObject and classes derived from
// it. Null and other objects give null, so callers can pass whatever the chain holds.
EditableObject* AsEditable(LayoutObject* o) { return o && o->IsEditable() ? static_cast<EditableObject*>(o) : nullptr; }

// Static texts and group boxes.
TextObject* AsText(LayoutObject* o) { return o ? dynamic_cast<TextObject*>(o) : nullptr; }

// Writes straight to the fields, whereas SetTextSize and SetFont go through the objects' own
// SetSize and SetFont. An object of neither kind takes just the colour, because that field belongs
// to LayoutObject. The object must not be null.
void SetTextAttributes(LayoutObject* o, const ObjectTextAttributes& a)
{
    if (EditableObject* e = AsEditable(o)) {
        e->fFont = a.font;
        e->fSize = a.size;
        e->fStyle = a.style;
        e->fJustification = a.justification;
    } else if (TextObject* t = AsText(o)) {
        t->fFont = a.font;
        t->fSize = a.size;
        t->fStyle = a.style;
        t->fJustification = a.justification;
    }
    o->fForeColor = a.color;
}

// Walks the chain depth first and keeps its order. A group is never collected itself, but its
// selection passes down: members of a selected group count as selected, and a selected member of
// an unselected group is found as well.
void CollectSelected(LayoutObject* chain, bool parentSelected, std::vector<LayoutObject*>& out, bool textOnly)
{
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        const bool selected = parentSelected || o->fSelected;
        if (o->IsGroup())
            CollectSelected(o->GetFirstChild(), selected, out, textOnly);
        else if (selected && (!textOnly || GetObjectTextAttributes(o, nullptr)))
            out.push_back(o);
    }
}

std::vector<LayoutObject*> SelectedObjects(LayoutObject* chain)
{
    std::vector<LayoutObject*> out;
    CollectSelected(chain, false, out, false);
    return out;
}

// The text edit takes the edited object's font, size, style and justification.
void RestyleEdit(LayoutEditor& e)
{
    const TextObject* t = AsText(e.editedText);
    VFrameTextEdit* edit = e.textEdit;
    if (!t || !edit)
        return;
    ApplyTextStyleToAll(edit, 1, t->fFont);
    // The edit shows text at screen size, so the size is scaled by the zoom and rounded: 9 points
    // at zoom 0.5 make 4.5, passed on as 5. The object keeps its unscaled size.
    ApplyTextStyleToAll(edit, 4, int32_t(t->fSize * e.zoom + 0.5));
    ApplyTextStyleToAll(edit, 2, t->fStyle);
    // The edit's alignment: 1 left, 2 right, 3 centre (0 the default).
    edit->SetAlignment(t->fJustification == 8 ? 1 : t->fJustification == 9 ? 2 : t->fJustification == 11 ? 3 : 0,
                       false);
    edit->Invalidate(kInvalDeferred);
}

// Records the old attributes, changes every object, redraws and marks the form. While a
// text is edited in place only it changes, within the editing's undo step.
template <typename Change>
bool ChangeText(LayoutEditor& e, int16_t action, Change change)
{
    // BeginTextEditing has already opened the undo group, so none is begun here; a second one
    // would break the edit into several undo steps. RestyleEdit must follow the change, since it
    // copies the object's new values to the edit.
    if (e.editedText) {
        e.Undo().AddCommand(new (std::nothrow) UndoFontCmd(std::vector<LayoutObject*> { e.editedText }));
        change(e.editedText);
        RestyleEdit(e);
        e.SetModified(true);
        return true;
    }
    // An empty list returns false before an undo group is opened. Callers take that false as the
    // sign to change the defaults instead.
    std::vector<LayoutObject*> objects = SelectedTextObjects(e.PageFirst());
    if (objects.empty())
        return false;
    e.Undo().BeginGroup(action);
    // Recorded after BeginGroup, so that it lands in the new group, and before the loop, because
    // it has to hold the old attributes.
    e.Undo().AddCommand(new (std::nothrow) UndoFontCmd(objects));
    for (LayoutObject* o : objects)
        change(o);
    e.InvalidateArea();
    e.SetModified(true);
    ++e.changeCount;
    return true;
}

// Counterpart of ChangeText for colours, lines and patterns. It takes selected objects of whatever
// kind, so the change function has to skip those without the field it writes, and it leaves
// SetModified to the caller.
template <typename Change>
bool ChangeGraphics(LayoutEditor& e, int16_t action, Change change)
{
    std::vector<LayoutObject*> objects = SelectedObjects(e.PageFirst());
    if (objects.empty())
        return false;
    e.Undo().BeginGroup(action);
    e.Undo().AddCommand(new (std::nothrow) UndoChangeGraphics(objects));
    for (LayoutObject* o : objects)
        change(o);
    e.InvalidateArea();
    ++e.changeCount;
    return true;
}

DrawingObject* AsDrawing(LayoutObject* o) { return o ? dynamic_cast<DrawingObject*>(o) : nullptr; }

} // namespace

TextAttributeHooks& TheTextAttributeHooks()
{
    // One shared object, built at the first call. Replacing a function through the returned
    // reference therefore affects later callers too.
    static TextAttributeHooks hooks { ChooseFontSize, ChooseLineSize };
    return hooks;
}

// out may be null when the caller only asks whether the object has text attributes, as
// CollectSelected does. It stays untouched when the answer is false. The const_cast only serves
// the cast helpers; nothing is written to the object.
bool GetObjectTextAttributes(const LayoutObject* object, ObjectTextAttributes* out)
{
    auto* o = const_cast<LayoutObject*>(object);
    ObjectTextAttributes a;
    if (const EditableObject* e = AsEditable(o))
        a = { e->fFont, e->fSize, e->fStyle, e->fJustification, o->fForeColor };
    else if (const TextObject* t = AsText(o))
        a = { t->fFont, t->fSize, t->fStyle, t->fJustification, o->fForeColor };
    else
        return false;
    if (out)
        *out = a;
    return true;
}

std::vector<LayoutObject*> SelectedTextObjects(LayoutObject* chain)
{
    std::vector<LayoutObject*> out;
    CollectSelected(chain, false, out, true);
    return out;
}

int16_t ColorMenuCode(int16_t item, bool* background)
{
    // Item 1 gives code 256 and item 256 gives 511, both for the background. Item 257 falls
    // through to the last line and gives 256 for the foreground, so items 1 and 257 name the same
    // palette entry, 0.
    if (item >= 1 && item <= 256) {
        *background = true;
        return int16_t(item + 255);
    }
    if (item == 1000 || item == 1001) {
        *background = item == 1000;
        return item;
    }
    *background = false;
    return int16_t(item - 1);
}

int32_t ColorFromCode(int16_t code)
{
    // The two standard codes are tested first: they lie above 511, and the palette branch would
    // turn them into its last entry. Their results are negative, which sets them apart from real
    // colours.
    if (code == kStandardForeCode)
        return -1;
    if (code == kStandardBackCode)
        return -2;
    if (code >= 0 && code < 8)
        return kClassicColors[code];
    if (code >= 256)
        return PaletteColorAsLong(int16_t(std::min<int16_t>(code, 511) - 256));
    // Codes that fit no range, negative ones or 8 to 255, end up as the first classic colour.
    return kClassicColors[0];
}

// An index outside the table takes the nearest end, -1 entry 0 and 9 entry 4, so the pointer
// always leads to eight valid bytes.
const uint8_t* PatternOfTable(int16_t index) { return kPatterns[std::clamp<int16_t>(index, 0, kPatternCount - 1)]; }

// ---- Text attributes

void LayoutEditor::SetTextStyle(int16_t bit)
{
    std::vector<LayoutObject*> objects = SelectedTextObjects(PageFirst());
    if (objects.empty()) {
        // With no text selected, 0 clears the default style and another value toggles that bit.
        fDefaultText.style = bit == 0 ? int16_t(0) : int16_t(fDefaultText.style ^ bit);
        return;
    }
    // Only 0 or a single bit goes on. With several bits at once the test below would count an
    // object as having the style when it had just one of them.
    if (bit != 0 && bit != 1 && bit != 2 && bit != 4 && bit != 8 && bit != 16)
        return;
    // All of them have it: it goes from all; else all take it.
    bool all = bit != 0;
    for (LayoutObject* o : objects) {
        ObjectTextAttributes a;
        GetObjectTextAttributes(o, &a);
        all = all && (a.style & bit) != 0;
    }
    // Styles 1 and 3 with bit 1: all have it, so 1 is removed and 0 and 2 remain. The same styles
    // with bit 2: not all have it, so 2 is added and both become 3. Bit 0 removes -1, which is
    // every bit, and leaves plain text.
    const int16_t added = bit == 0 || all ? int16_t(0) : bit;
    const int16_t removed = bit == 0 ? int16_t(-1) : all ? bit : int16_t(0);
    ChangeText(*this, kStyleAction, [&](LayoutObject* o) {
        ObjectTextAttributes a;
        GetObjectTextAttributes(o, &a);
        a.style = int16_t(added | (a.style & ~removed));
        SetTextAttributes(o, a);
    });
}

void LayoutEditor::SetTextSize(int16_t points)
{
    // A size outside 1 to 1000 changes neither objects nor defaults. This also covers the number
    // answered to ApplySizeMenuItem's question.
    if (points <= 0 || points > 1000)
        return;
    const bool changed = ChangeText(*this, kSizeAction, [&](LayoutObject* o) {
        // The height keeps its number of lines.
        if (EditableObject* e = AsEditable(o))
            e->SetSize(points);
        else if (TextObject* t = AsText(o))
            t->SetSize(points);
    });
    if (!changed)
        fDefaultText.size = points;
}

void LayoutEditor::ApplySizeMenuItem(int16_t item)
{
    if (item >= 13 && item <= 19) {
        // Item 16 takes entry 3, which is 14 points.
        SetTextSize(kSizeItems[item - 13]);
        return;
    }
    if (item != 20)
        return;
    int16_t proposed = fDefaultText.size;
    // The question proposes the size of the first selected text in chain order, even if the others
    // differ, and the default size when none is selected.
    std::vector<LayoutObject*> objects = SelectedTextObjects(PageFirst());
    if (!objects.empty()) {
        ObjectTextAttributes a;
        GetObjectTextAttributes(objects.front(), &a);
        proposed = a.size;
    }
    const int16_t answer = TheTextAttributeHooks().askSize ? TheTextAttributeHooks().askSize(proposed) : kAskCancelled;
    if (answer != kAskCancelled)
        SetTextSize(answer);
}

void LayoutEditor::SetJustification(int16_t item)
{
    // Codes for items 8 to 11 in menu order. RestyleEdit reads 8 as left, 11 as centre and 9 as
    // right, so item 10 centres and item 11 aligns right.
    static const int16_t codes[] = { 0, 8, 11, 9 };
    if (item < 8 || item > 11)
        return;
    const int16_t code = codes[item - 8];
    if (!ChangeText(*this, kJustificationAction, [&](LayoutObject* o) {
            ObjectTextAttributes a;
            GetObjectTextAttributes(o, &a);
            a.justification = code;
            SetTextAttributes(o, a);
        }))
        fDefaultText.justification = code;
}

void LayoutEditor::SetFont(int16_t item)
{
    // The font menu hangs from the Object menu: a submenu.
    TbMenu* menu = TbMenuFindById(kFontMenu);
    if (!menu)
        menu = TbMenuFindSubmenu(kFontMenu);
    if (!menu || item < 1 || item > TbMenuItemCount(menu))
        return;
    uint8_t name[256] = { 0 };
    TbMenuItemGetText(menu, item, name);
    // The menu gives a Pascal string with its length in byte 0. The font is looked up by this name
    // because objects store the font's number, not its menu position; a name missing from the
    // table changes nothing.
    const std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
    int16_t number = -1;
    for (const TbFontEntry& f : TbFontTable())
        if (f.name == wanted) {
            number = f.number;
            break;
        }
    if (number < 0)
        return;
    if (!ChangeText(*this, kFontAction, [&](LayoutObject* o) {
            if (EditableObject* e = AsEditable(o))
                e->SetFont(number);
            else if (TextObject* t = AsText(o))
                t->SetFont(number);
        }))
        fDefaultText.font = number;
}

void LayoutEditor::SetTextColor(int32_t color)
{
    // The font record keeps no colour: the graphics record beside it brings it back.
    std::vector<LayoutObject*> objects;
    // An edited text joins the undo group its editing opened; a selection gets a group of its own.
    // In both cases the two records are added before the colour is written.
    if (editedText) {
        objects.push_back(editedText);
    } else {
        objects = SelectedTextObjects(PageFirst());
        if (objects.empty()) {
            fDefaultDrawing.foreColor = color;
            return;
        }
        fUndo.BeginGroup(kTextColorAction);
    }
    fUndo.AddCommand(new (std::nothrow) UndoFontCmd(objects));
    fUndo.AddCommand(new (std::nothrow) UndoChangeGraphics(objects));
    for (LayoutObject* o : objects)
        o->fForeColor = color;
    if (editedText && textEdit) {
        // A negative colour is one of the standard codes, not an RGB value, so the edit goes back
        // to its automatic colour. Otherwise each 8-bit part is widened to 16 bits by 257: 0x80
        // becomes 0x8080 and 0xFF becomes 0xFFFF.
        if (color < 0)
            textEdit->SetAutoTextColor(0);
        else
            textEdit->SetTextColor(uint16_t(((color >> 16) & 0xFF) * 257), uint16_t(((color >> 8) & 0xFF) * 257),
                                   uint16_t((color & 0xFF) * 257), 0);
        textEdit->Invalidate(kInvalDeferred);
    } else {
        InvalidateArea();
        ++changeCount;
    }
    SetModified(true);
}

// ---- Colours, line widths, patterns

void LayoutEditor::SetColors(int16_t item)
{
    bool background = false;
    const int16_t code = ColorMenuCode(item, &background);
    const int32_t color = ColorFromCode(code);
    if (!ChangeGraphics(*this, background ? kBackColorAction : kForeColorAction, [&](LayoutObject* o) {
            (background ? o->fBackColor : o->fForeColor) = color;
        }))
        (background ? fDefaultDrawing.backColor : fDefaultDrawing.foreColor) = color;
    // ChangeGraphics does not mark the form, so it is done here, also when only a default changed.
    SetModified(true);
}

void LayoutEditor::SetLineWidth(int16_t item)
{
    // Items 1 to 5 stand for widths 0 to 4, item 4 for instance for 3. Item 6 replaces this value
    // by the answer to a question.
    int16_t width = int16_t(item - 1);
    if (item == 6) {
        const int16_t proposed = fDefaultDrawing.hairline ? int16_t(0) : fDefaultDrawing.penWidth;
        width = TheTextAttributeHooks().askLineWidth ? TheTextAttributeHooks().askLineWidth(proposed) : kAskCancelled;
        if (width == kAskCancelled)
            return;
    }
    if (width < 0 || width > 100)
        return;
    if (!ChangeGraphics(*this, kLineWidthAction, [&](LayoutObject* o) {
            if (DrawingObject* d = AsDrawing(o)) {
                // Width 0 is the hairline, drawn 1 by 1.
                d->fDrawing.hairline = width == 0 ? 1 : 0;
                // Width 0 and width 1 store the same pen size; only the hairline flag tells them
                // apart, so both have to be written together.
                d->fDrawing.penWidth = d->fDrawing.penHeight = width == 0 ? int16_t(1) : width;
            }
        })) {
        fDefaultDrawing.penWidth = fDefaultDrawing.penHeight = width == 0 ? int16_t(1) : width;
        fDefaultDrawing.hairline = item == 1 ? 1 : 0;
    }
    SetModified(true);
}

void LayoutEditor::SetFillPattern(int16_t item)
{
    if (item < 1 || item > kPatternCount + 1)
        return;
    const bool set = item >= 2;
    // Item 1 means no fill: the flag goes off and the last table entry is stored. Item 4 takes
    // entry 2 and switches the fill on.
    const uint8_t* pattern = set ? PatternOfTable(int16_t(item - 2)) : kPatterns[kPatternCount - 1];
    if (!ChangeGraphics(*this, kFillPatternAction, [&](LayoutObject* o) {
            if (DrawingObject* d = AsDrawing(o)) {
                std::memcpy(d->fDrawing.fillPattern, pattern, 8);
                d->fDrawing.filled = set ? 1 : 0;
            }
        })) {
        std::memcpy(fDefaultDrawing.fillPattern, pattern, 8);
        fDefaultDrawing.filled = set ? 1 : 0;
    }
    SetModified(true);
}

void LayoutEditor::SetBorderPattern(int16_t item)
{
    if (item < 1 || item > kPatternCount + 1)
        return;
    // Same numbering as in SetFillPattern, but written to the pen's pattern and the framed flag.
    const bool set = item >= 2;
    const uint8_t* pattern = set ? PatternOfTable(int16_t(item - 2)) : kPatterns[kPatternCount - 1];
    if (!ChangeGraphics(*this, kBorderPatternAction, [&](LayoutObject* o) {
            if (DrawingObject* d = AsDrawing(o)) {
                std::memcpy(d->fDrawing.penPattern, pattern, 8);
                d->fDrawing.framed = set ? 1 : 0;
            }
        }))
        std::memcpy(fDefaultDrawing.penPattern, pattern, 8);
    SetModified(true);
}

// ---- In-place text editing

void LayoutEditor::BeginTextEditing(LayoutObject* object, bool selectAll)
{
    TextObject* t = AsText(object);
    // Ends a running edit first, even if the new object then turns out not to be editable. Its
    // text is stored before editedText is replaced.
    EndTextEditing(false);
    if (!t || !editable || !UserMayChange(object))
        return;
    DeselectAllExcept(object);
    object->fSelected = 1;
    editedText = object;
    textEditing = true;
    fUndo.BeginGroup(kTextEditingAction);
    // Keeps the text as it was before the first keystroke. The group begun above is the one that
    // later attribute changes of this edit join.
    fUndo.AddCommand(new (std::nothrow) UndoTextChangeCmd(object, t->Text()));
    if (layoutWindow) {
        // The object's rectangle in the area, kept inside the content (the area's
        // place in the window taken off).
        TbRect r = FormToWindow(object->fBounds);
        // Moving the left or top edge in narrows the edit, as the right and bottom edges stay.
        // With the limit at 20, an object from 5 to 65 gets x 20 and width 45. The width and
        // height never fall below 8.
        const int32_t x = std::max<int32_t>(r.left, contentRect.left - areaRect.left);
        const int32_t y = std::max<int32_t>(r.top, contentRect.top - areaRect.top);
        const int32_t w = std::max<int32_t>(8, r.right - x), h = std::max<int32_t>(8, r.bottom - y);
        textEdit = new VFrameTextEdit(layoutWindow, 0x40000 | 0x20000 | 0x1, VRect(x, y, w, h));
        const std::string text = t->Text();
        textEdit->SetTextFromMacBytes(text.data(), int32_t(text.size()), false);
        RestyleEdit(*this);
        if (selectAll)
            textEdit->SelectAll();
        textEdit->SetFocused();
        textEdit->Invalidate(kInvalDeferred);
    }
    InvalidateArea();
}

// Without a text edit, as when there is no window, this is the object's own text, so
// EndTextEditing finds no difference and stores nothing.
std::string LayoutEditor::EditedText() const
{
    if (!editedText)
        return {};
    if (!textEdit) {
        const TextObject* t = AsText(editedText);
        return t ? t->Text() : std::string();
    }
    VText value;
    textEdit->GetText(value, 0, -1);
    std::string out;
    // Characters count from 1, so the length itself is a valid position. Each one becomes a single
    // byte.
    for (int32_t i = 1; i <= value.GetLength(); ++i) {
        const char16_t c = value.GetUniCharAt(i);
        // The object keeps CR line ends.
        out += c == u'\n' ? '\r' : char(MacCharacterOf(c));
    }
    return out;
}

void LayoutEditor::Idle()
{
    // The edited text is drawn by the editor, not as a child of the window: its caret
    // is given its idle moment here.
    if (textEdit)
        textEdit->Idle(0);
}

void LayoutEditor::EndTextEditing(bool refresh)
{
    if (!editedText)
        return;
    // Has to be read before the edit is closed, since EditedText takes the text from textEdit
    // while it exists.
    const std::string text = EditedText();
    TextObject* t = AsText(editedText);
    // A text that cannot grow keeps the old one (told by the object).
    if (t && text != t->Text())
        t->SetText(text.data(), int32_t(text.size()));
    if (textEdit) {
        VFrameTextEdit* edit = textEdit;
        // The member is cleared before the edit is deleted, so that code running during the close,
        // such as Idle, cannot reach it.
        textEdit = nullptr;
        VFrame::CloseAndDelete(edit);
        if (layoutWindow)
            layoutWindow->RequestFocus();
    }
    editedText = nullptr;
    textEditing = false;
    SetModified(true);
    InvalidateArea();
    if (refresh) {
        RefreshPropertyList(0);
        UpdateEditMenuItems();
    }
}
