/*
 * Paints the value cells of a property list and edits them through real controls. A displayer
 * creates its control, hides and detaches it in Adopt, installs it in column 2 when SetRow gives
 * it a row, and shows it while the row is active; as long as the control is hidden, DrawValue
 * paints the value read from the control's command. A theme displayer owns the items of one
 * section and works out from a buffer of states by property id which of them show. Two composite
 * controls at the end pair a value with a "..." button. The order to keep is Adopt, then SetRow,
 * then SetActive or TakeFocus.
 */
#include "design/formobjects/PropertyEditors.h"
#include "design/formeditor/FormDialogLists.h"

#include "design/formobjects/PropertyList.h"
#include "design/formobjects/PropertyTables.h"
#include "framework/core/VValue.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VMenuChooser.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

std::string ListItem(int16_t list, int16_t item)
{
    // A Pascal string: byte 0 is the length and the characters follow. Zeroing makes the result
    // empty if nothing is written into it.
    uint8_t text[256] = { 0 };
    GetIndexedString(text, list, item);
    return TbMacRomanToUtf8(text + 1, text[0]);
}

VStr<255> Text(const std::string& utf8)
{
    VStr<255> s;
    s.FromCString(utf8.c_str(), kCharSetUtf8);
    return s;
}

void DrawBottomLine(VPainter& painter, const VRect& cell)
{
    painter.SetLineRGBColor(PropertyListColor(kEnabledNameColor));
    painter.SetLineSize(1);
    // The line takes the cell's last pixel row, so the next row does not paint over it: a cell at
    // y 20 with height 18 has it at 37.
    painter.DrawLine(cell.x, cell.y + cell.height - 1, cell.x + cell.width, cell.y + cell.height - 1);
}

void Fill(VPainter& painter, const VRect& r, uint32_t rgb)
{
    painter.SetFillRGBColor(rgb);
    painter.PaintRect(r);
}

// A grey box inset 3 pixels: the selection disagrees, or there is no value.
void DrawMixed(VPainter& painter, const VRect& cell)
{
    Fill(painter, VRect(cell.x + 3, cell.y + 3, cell.width - 6, cell.height - 6), gdi::RGB(128, 128, 128));
}

void DrawTextAt(VPainter& painter, const VRect& cell, const std::string& text)
{
    if (text.empty())
        return;
    painter.SaveClip(false);
    painter.SetClipRect(cell, true);
    painter.SetTextRGBColor(gdi::RGB(0, 0, 0));
    // The text starts 2 pixels in, and the width shrinks by the same 2 so that the box still ends
    // at the cell's right edge.
    painter.DrawTextInBox(Text(text), 0, 1, cell.x + 2, cell.y, cell.width - 2, cell.height, false);
    painter.RestoreClip();
}

// The icons of the section rows, loaded once from the resource chain.
std::map<int16_t, std::unique_ptr<VIcon>>& Icons()
{
    // Owns the icons, so pointers handed out by PropertyListIcon hold until
    // ReleasePropertyListIcons.
    static std::map<int16_t, std::unique_ptr<VIcon>> icons;
    return icons;
}

// The caller owns the result. Number 0, a missing or empty resource and an icon without usable
// data all give null.
VIcon* LoadIcon(int16_t id)
{
    if (id == 0)
        return nullptr;
    Handle h = TbResourceGet(MakeOSType('c', 'i', 'c', 'n'), id);
    if (!h)
        return nullptr;
    const int32_t size = TbResourceGetSize(h);
    VIcon* icon = size > 0 && *h ? new VIcon(reinterpret_cast<const uint8_t*>(*h), size, id) : nullptr;
    TbResourceRelease(h);
    if (icon && !icon->HasData()) {
        delete icon;
        icon = nullptr;
    }
    return icon;
}

// The key codes that have a name in the key-name list, and its item.
struct KeyName {
    uint8_t code;
    int16_t item;
};
// Items 5 to 30 name keys; items 2 to 4 of the same list are the modifier names that ShortcutText
// puts in front.
constexpr KeyName kKeyNames[] = {
    { 0x24, 5 }, { 0x30, 6 }, { 0x31, 7 }, { 0x33, 8 }, { 0x35, 9 }, { 0x73, 10 }, { 0x77, 11 }, { 0x74, 12 },
    { 0x79, 13 }, { 0x75, 14 }, { 0x7B, 15 }, { 0x7C, 16 }, { 0x7E, 17 }, { 0x7D, 18 }, { 0x7A, 19 }, { 0x78, 20 },
    { 0x63, 21 }, { 0x76, 22 }, { 0x60, 23 }, { 0x61, 24 }, { 0x62, 25 }, { 0x64, 26 }, { 0x65, 27 }, { 0x6D, 28 },
    { 0x67, 29 }, { 0x6F, 30 },
};

} // namespace

uint32_t PropertyListColor(int16_t index)
{
    const RGBColor c = TbSystemColorGet(index);
    // The 16-bit channels keep their high byte: 0xFFFF becomes 255 and 0x8000 becomes 128.
    return gdi::RGB(uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8));
}

int16_t KeyNameItem(uint8_t keyCode)
{
    for (const KeyName& k : kKeyNames)
        if (k.code == keyCode)
            return k.item;
    // No key name uses item 0, so 0 can stand for a key without a name.
    return 0;
}

// The value packs modifier bits 0x100, 0x200 and 0x800, a character in bits 16 to 23 and a key
// code in bits 24 to 31. For 0x24000100 the bit 0x100 adds item 2, key code 0x24 finds item 5, and
// the result is the two names joined by "+".
std::string ShortcutText(int32_t value)
{
    if (value == 0)
        return {};
    const bool command = (value & 0x100) != 0;
    std::string text;
    auto add = [&](const std::string& part) {
        // The "+" is put in just when bit 0x100 is set; with the other modifiers alone the parts
        // follow each other directly.
        if (!text.empty() && command)
            text += "+";
        text += part;
    };
    if (command)
        add(ListItem(kKeyNamesList, 2));
    if (value & 0x800)
        add(ListItem(kKeyNamesList, 3));
    if (value & 0x200)
        add(ListItem(kKeyNamesList, 4));
    const uint8_t keyCode = uint8_t(uint32_t(value) >> 24);
    // A named key ends the work here, so its character byte is not looked at.
    if (const int16_t item = KeyNameItem(keyCode); item != 0 && keyCode != 0) {
        add(ListItem(kKeyNamesList, item));
        return text;
    }
    // 16 in the character's place: the key code through the layout.
    const uint8_t character = uint8_t(uint32_t(value) >> 16);
    uint8_t key[256] = { 0 };
    // At most one of the two codes passed is not zero. For 0x00410100 the character 0x41 goes in
    // with key code 0.
    ShortcutKeyText(key, character == 16 ? uint8_t(0) : character, character == 16 ? keyCode : uint8_t(0),
                    (value & 0x200) != 0);
    if (key[0] != 0)
        add(TbMacRomanToUtf8(key + 1, key[0]));
    return text;
}

VIcon* PropertyListIcon(int16_t id)
{
    auto& icons = Icons();
    auto it = icons.find(id);
    // A failed load is stored as a null entry too, so a missing icon is not searched for again at
    // the next repaint.
    if (it == icons.end())
        it = icons.emplace(id, std::unique_ptr<VIcon>(LoadIcon(id))).first;
    return it->second.get();
}

void ReleasePropertyListIcons() { Icons().clear(); }

// ---- PropertyDisplayer

void PropertyDisplayer::SetRow(PropertyList*, int16_t row) { fRow = row; }

// 1 means the key was not used; the overrides return 0 when they have dealt with it.
int32_t PropertyDisplayer::KeyDown(PropertyList*, const TbEventRecord&) { return 1; }

// ---- TruePropertyDisplayer

TruePropertyDisplayer::~TruePropertyDisplayer() { DiscardControl(false); }

// With placed set the control is just forgotten and left to its holder. Otherwise it is taken out
// of its parent first, so that the parent keeps no pointer to a deleted child.
void TruePropertyDisplayer::DiscardControl(bool placed)
{
    if (!fControl)
        return;
    VControl* control = fControl;
    // Cleared before the control closes, so that code running during the close finds no control
    // here.
    fControl = nullptr;
    if (placed)
        return;
    if (VFrame* parent = control->GetParent())
        parent->RemoveChild(control);
    VFrame::CloseAndDelete(control);
}

// The control was built with the list as its parent; it is hidden and detached so that it belongs
// to no cell until SetRow. An earlier control would not be released, so fControl must be empty on
// entry.
void TruePropertyDisplayer::Adopt(VControl* control)
{
    fControl = control;
    if (!control)
        return;
    control->SetShown(false);
    control->SetParent(nullptr);
    control->CommandChanged(0);
}

// A row above 0 installs the control in that row's value cell; 0 or less takes it out of the list.
void TruePropertyDisplayer::SetRow(PropertyList* list, int16_t row)
{
    if (row == fRow)
        return;
    const int16_t old = fRow;
    fRow = row;
    if (!fControl || !list)
        return;
    if (row > 0) {
        list->SetCellSubview(2, row, fControl, false, false);
        // Hidden after the installation, so the cell shows the painted value until SetActive.
        fControl->SetShown(false);
    } else {
        // Rows may have been dealt out again by now, so the old cell is emptied just when it still
        // holds this control and not another displayer's.
        if (old > 0 && list->GetCellSubview(2, old, nullptr) == fControl)
            list->SetCellSubview(2, old, nullptr, false, false);
        fControl->SetShown(false);
        // With no parent left, DiscardControl can later close the control without touching the
        // list.
        fControl->SetParent(nullptr);
    }
}

int32_t TruePropertyDisplayer::KeyDown(PropertyList* list, const TbEventRecord& event)
{
    // The low byte of the message is the character code. A row without a control leaves the key
    // unused.
    if (fControl && uint8_t(event.message & 0xFF) == 29) {
        TakeFocus(list);
        return 0;
    }
    return 1;
}

std::string TruePropertyDisplayer::GetName() const
{
    VCommand* c = fControl ? fControl->GetCommand() : nullptr;
    if (!c)
        return {};
    VStr<255> title;
    c->GetTitle(title);
    char buffer[1024];
    title.ToCString(buffer, sizeof buffer, kCharSetUtf8);
    return buffer;
}

// 0 stands for no control; ThemePropertyDisplayer skips such items when it settles visibility.
int32_t TruePropertyDisplayer::GetPropertyId() const { return fControl ? fControl->GetCommandId() : 0; }

// True means the row is disabled and its cell has been blanked, so there is nothing more to draw.
bool TruePropertyDisplayer::DrawDisabled(VPainter& painter, const VRect& cell)
{
    if (Enabled())
        return false;
    Fill(painter, cell, PropertyListColor(kRowBackColor));
    return true;
}

// True tells the caller to go on and draw the value. False means that the cell is finished, either
// blanked for a disabled row or covered by the visible control, which draws itself.
bool TruePropertyDisplayer::DrawBackground(VPainter& painter, const VRect& cell)
{
    if (DrawDisabled(painter, cell))
        return false;
    if (fControl && fControl->IsShown())
        return false;
    Fill(painter, cell, PropertyListColor(kRowBackColor));
    DrawBottomLine(painter, cell);
    return true;
}

// False means there is no single value to show, and the output is left as it was. The line,
// pattern and colour kinds then draw the mixed box.
bool TruePropertyDisplayer::CommandLong(int32_t* value) const
{
    VCommand* c = fControl ? fControl->GetCommand() : nullptr;
    if (!c || c->IsValueNull())
        return false;
    *value = c->GetLong();
    return true;
}

void TruePropertyDisplayer::DrawValue(VPainter& painter, const VRect& cell)
{
    if (!fControl || !DrawBackground(painter, cell))
        return;
    std::string text;
    // The control's own text comes first, because it may differ from the command's: DropDownEditor
    // returns the title of the chosen item. An empty text falls back to the command's value.
    if (VString* t = fControl->GetText(); t && t->GetLength() > 0) {
        char buffer[1024];
        t->ToCString(buffer, sizeof buffer, kCharSetUtf8);
        text = buffer;
    } else if (VCommand* c = fControl->GetCommand()) {
        VStr<255> value;
        c->GetValueText(value);
        char buffer[1024];
        value.ToCString(buffer, sizeof buffer, kCharSetUtf8);
        text = buffer;
    }
    DrawTextAt(painter, cell, text);
}

void TruePropertyDisplayer::SetActive(PropertyList*, bool on)
{
    if (!fControl)
        return;
    if (on) {
        fControl->SetShown(true);
        fControl->SetActive(true);
        // A box that keeps the keyboard offers its whole value to the typing: a value
        // it has not shown yet goes into its editor first (the box shows it as it
        // draws).
        if (auto* box = dynamic_cast<VEditBox*>(fControl); box && box->GetEditor()) {
            if (box->HasChanged())
                if (VPainter* p = box->GetPainter()) {
                    // Drawing moves the pending value into the editor. SelectAll before that would
                    // select the old text.
                    box->Draw(*p);
                    box->ReleasePainter();
                }
            box->GetEditor()->SelectAll();
        }
    } else {
        // The focus is given up while the control is still visible and active; otherwise typing
        // could go on into a hidden control.
        if (VWindow* w = fControl->GetWindow(); w && w->GetFocus() == fControl)
            fControl->LoseFocus(nullptr);
        fControl->SetActive(false);
        fControl->SetShown(false);
    }
}

// Needs a control placed in a row. It is shown and activated before it asks for the keyboard.
void TruePropertyDisplayer::TakeFocus(PropertyList* list)
{
    if (!fControl || fRow <= 0)
        return;
    SetActive(list, true);
    if (fControl->CanTakeFocus())
        fControl->RequestFocus();
}

void TruePropertyDisplayer::SetReadOnly(VCommand*, bool readOnly)
{
    if (fControl)
        fControl->SetEnabled(!readOnly, 1);
}

// ---- The kinds

EditPropertyDisplayer::EditPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id)
{
    Adopt(new VEditBox(list, painter, file, parameter, id));
}

ButtonPropertyDisplayer::ButtonPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id)
{
    Adopt(new VPushButton(list, painter, file, parameter, id));
}

void ButtonPropertyDisplayer::SetRow(PropertyList* list, int16_t row)
{
    TruePropertyDisplayer::SetRow(list, row);
    if (fControl && row > 0)
        fControl->SetShown(true);
}

DropDownPropertyDisplayer::DropDownPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id)
{
    Adopt(new VTextDropDown(list, painter, file, parameter, id));
}

// The control is either the drop-down itself or a composite holding one. The result can be null,
// so callers test it.
VTextDropDown* DropDownPropertyDisplayer::DropDown() const
{
    if (auto* editor = dynamic_cast<DropDownEditor*>(fControl))
        return editor->DropDown();
    return dynamic_cast<VTextDropDown*>(fControl);
}

void DropDownPropertyDisplayer::SetActive(PropertyList* list, bool on)
{
    VTextDropDown* d = DropDown();
    // A list with nothing to choose and no typing is not opened. Switching off passes through, so
    // an active row can be left in that state too.
    if (on && (!d || (!d->HasChoices() && !d->IsEditable())))
        return;
    TruePropertyDisplayer::SetActive(list, on);
}

DropDownEditorPropertyDisplayer::DropDownEditorPropertyDisplayer(PropertyList* list, VPainter* painter,
    VResourceFile* file, int16_t parameter, int32_t id)
{
    Adopt(new DropDownEditor(list, painter, file, parameter, id));
}

LinePropertyDisplayer::LinePropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id)
{
    Adopt(new VLineWidthChooser(list, painter, file, parameter, id));
}

// No single value gives the mixed box, 0 the chooser's own text for zero, and a negative value
// leaves the cell blank.
void LinePropertyDisplayer::DrawValue(VPainter& painter, const VRect& cell)
{
    if (!fControl || !DrawBackground(painter, cell))
        return;
    int32_t value = 0;
    if (!CommandLong(&value)) {
        DrawMixed(painter, cell);
        return;
    }
    if (value == 0) {
        painter.UseSystemFont(5);
        // The cast holds because the constructor adopts a VLineWidthChooser.
        const VString& none = static_cast<VLineWidthChooser*>(fControl)->GetZeroText();
        char buffer[1024];
        none.ToCString(buffer, sizeof buffer, kCharSetUtf8);
        DrawTextAt(painter, cell, buffer);
        return;
    }
    if (value < 0)
        return;
    // Capped at 10 and centred in height: width 4 in a cell 18 high starts 7 pixels down, and
    // width 25 is drawn as 10.
    const int32_t thickness = std::min(value, 10);
    const int32_t top = cell.y + (cell.height - thickness) / 2;
    Fill(painter, VRect(cell.x + 3, top, cell.width - 3 - 6, thickness), gdi::RGB(0, 0, 0));
}

PatternPropertyDisplayer::PatternPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id)
{
    Adopt(new VPatternChooser(list, painter, file, parameter, id));
}

// Value 1 is the text for no pattern, and 2 upwards are the patterns of the list, one place lower:
// value 2 is pattern 1.
void PatternPropertyDisplayer::DrawValue(VPainter& painter, const VRect& cell)
{
    if (!fControl || !DrawBackground(painter, cell))
        return;
    int32_t value = 0;
    if (!CommandLong(&value)) {
        DrawMixed(painter, cell);
        return;
    }
    if (value == 1) {
        uint8_t text[256] = { 0 };
        Handle h = TbResourceGet(MakeOSType('S', 'T', 'R', ' '), kPatternNoneTextId);
        // The resource is a length byte and its text. The copy stops at the buffer's 256 bytes,
        // the longest such a string can be.
        if (h && *h && TbResourceGetSize(h) > 0)
            std::memcpy(text, *h, std::min<size_t>(size_t(TbResourceGetSize(h)), 256));
        if (h)
            TbResourceRelease(h);
        DrawTextAt(painter, cell, TbMacRomanToUtf8(text + 1, text[0]));
        return;
    }
    if (value < 2)
        return;
    Handle patterns = TbResourceGet(MakeOSType('P', 'A', 'T', '#'), kFrameworkPatternListId);
    if (!patterns)
        return;
    const int32_t size = TbResourceGetSize(patterns);
    const auto* b = reinterpret_cast<const uint8_t*>(*patterns);
    // The list starts with a big-endian count of 2 bytes, followed by 8 bytes for a pattern. A
    // resource too short for the count is read as empty.
    const int32_t count = size >= 2 ? int32_t(uint16_t(b[0] << 8 | b[1])) : 0;
    const int32_t n = value - 1;
    // Value 4 gives n = 3, whose bytes run from 18 to 25, so the resource must hold at least 26.
    // The size is tested besides the count, as the count may promise more than is there.
    if (n >= 1 && n <= count && 2 + 8 * n <= size) {
        painter.SetFillPatternBits(b + 2 + 8 * (n - 1));
        painter.SetFillRGBColor(gdi::RGB(0, 0, 0));
        painter.SetBackRGBColor(gdi::RGB(255, 255, 255));
        painter.PaintRect(VRect(cell.x + 3, cell.y + 3, cell.width - 6, cell.height - 6));
        // Put back so that the fills of the following cells do not take the pattern over.
        painter.SetFillPattern(0);
    }
    TbResourceRelease(patterns);
}

ColorPropertyDisplayer::ColorPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id)
{
    Adopt(new VColorChooser(list, painter, file, parameter, id));
}

void ColorPropertyDisplayer::DrawValue(VPainter& painter, const VRect& cell)
{
    if (!fControl || !DrawBackground(painter, cell))
        return;
    int32_t value = 0;
    if (!CommandLong(&value)) {
        DrawMixed(painter, cell);
        return;
    }
    // Read as unsigned, a negative value lands above the RGB range and gets the automatic text.
    // 0x00FF8000 is below 0x1000000 and is filled with 255, 128, 0.
    const uint32_t v = uint32_t(value);
    if (v < 0x1000000) {
        Fill(painter, VRect(cell.x + 3, cell.y + 3, cell.width - 6, cell.height - 6),
            gdi::RGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)));
        return;
    }
    DrawTextAt(painter, cell, ListItem(kAutomaticColorList, 1));
}

CheckBoxPropertyDisplayer::CheckBoxPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id)
{
    Adopt(new VCheckBox(list, painter, file, parameter, id));
}

void CheckBoxPropertyDisplayer::SetRow(PropertyList* list, int16_t row)
{
    TruePropertyDisplayer::SetRow(list, row);
    // The box is its own display, so it is shown again after the base class has hidden it.
    if (fControl && row > 0)
        fControl->SetShown(true);
}

int32_t CheckBoxPropertyDisplayer::KeyDown(PropertyList* list, const TbEventRecord& event)
{
    const uint8_t c = uint8_t(event.message & 0xFF);
    if (c == ' ') {
        VCommand* command = fControl ? fControl->GetCommand() : nullptr;
        if (command && fControl->IsEnabled()) {
            // Anything but 1 turns into 1: a missing value counts as 0, and 2 goes to 1 as well.
            // Just an exact 1 is switched off.
            const int32_t now = command->IsValueNull() ? 0 : command->GetLong();
            command->SetLong(fControl, now == 1 ? 0 : 1, true);
            if (list)
                list->CommandChanged(command->GetId());
        }
        // The space counts as used even when the box is disabled or has no command.
        return 0;
    }
    if (c == 29) {
        if (fControl)
            fControl->SetActive(true);
        return 0;
    }
    return 1;
}

void CheckBoxPropertyDisplayer::DrawValue(VPainter& painter, const VRect& cell)
{
    // Redraw mode 0, because the cell is being painted at this moment. The box draws its own mark;
    // this method adds just the background and the line.
    if (fControl && fControl->IsEnabled() != Enabled())
        fControl->SetEnabled(Enabled(), 0);
    Fill(painter, cell, PropertyListColor(kRowBackColor));
    DrawBottomLine(painter, cell);
}

void CheckBoxPropertyDisplayer::SetReadOnly(VCommand* command, bool readOnly)
{
    // A missing value becomes 2, neither on nor off, before the base class sets the enabled state.
    if (command && command->IsValueNull())
        command->SetLong(nullptr, 2, true);
    TruePropertyDisplayer::SetReadOnly(command, readOnly);
}

KeySwitchPropertyDisplayer::KeySwitchPropertyDisplayer(PropertyList* list, VPainter*, VResourceFile*, int16_t,
    int32_t)
{
    // The command numbers are fixed here, so the parameter and id passed to the constructor have
    // no effect.
    Adopt(new KeySwitchEditor(list, kShortcutCommand, kShortcutButtonCommand));
}

void KeySwitchPropertyDisplayer::DrawValue(VPainter& painter, const VRect& cell)
{
    if (!fControl || !DrawBackground(painter, cell))
        return;
    int32_t value = 0;
    // A missing value counts as 0, for which ShortcutText gives an empty text; this kind draws no
    // mixed box.
    if (!CommandLong(&value))
        value = 0;
    DrawTextAt(painter, cell, ShortcutText(value));
}

// The caller owns the new displayer and has to expect null, the answer to an unknown kind.
PropertyDisplayer* MakePropertyDisplayer(OSType kind, PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id)
{
    switch (kind) {
    case MakeOSType('X', 'E', 'D', 'T'): return new EditPropertyDisplayer(list, painter, file, parameter, id);
    case MakeOSType('X', 'B', 'U', 'T'): return new ButtonPropertyDisplayer(list, painter, file, parameter, id);
    case MakeOSType('X', 'D', 'R', 'P'): return new DropDownPropertyDisplayer(list, painter, file, parameter, id);
    case MakeOSType('X', 'D', 'R', 'E'):
        return new DropDownEditorPropertyDisplayer(list, painter, file, parameter, id);
    case MakeOSType('X', 'L', 'C', 'H'): return new LinePropertyDisplayer(list, painter, file, parameter, id);
    case MakeOSType('X', 'P', 'C', 'H'): return new PatternPropertyDisplayer(list, painter, file, parameter, id);
    case MakeOSType('X', 'C', 'C', 'H'): return new ColorPropertyDisplayer(list, painter, file, parameter, id);
    case MakeOSType('X', 'C', 'H', 'K'): return new CheckBoxPropertyDisplayer(list, painter, file, parameter, id);
    case MakeOSType('D', 'E', 'S', 'K'): return new KeySwitchPropertyDisplayer(list, painter, file, parameter, id);
    default: return nullptr;
    }
}

// ---- ThemePropertyDisplayer

ThemePropertyDisplayer::ThemePropertyDisplayer(const std::string& name, int16_t iconId, int16_t menuId, int16_t number)
    : fName(name.substr(0, 31)), fIcon(LoadIcon(iconId)), fMenuId(menuId), fNumber(number)
{
}

// The section owns its items, and deleting them also closes the controls they hold.
ThemePropertyDisplayer::~ThemePropertyDisplayer()
{
    for (PropertyDisplayer* item : fItems)
        delete item;
}

// The buffer has one byte per property id: 1 shows the property, 0 hides it and 255 is settled by
// mode. Results are written back into it. Returns the rows the section takes: 0 when no item
// shows, 1 when it is collapsed, and with 3 items shown 4 when it is expanded.
int32_t ThemePropertyDisplayer::UpdateVisibility(uint8_t* buffer, int32_t size, bool clear, int32_t mode)
{
    if (clear) {
        for (PropertyDisplayer* item : fItems)
            item->SetShown(false);
        SetShown(false);
        return 0;
    }
    CSynonymProperties& synonyms = SynonymProperties();
    // A copy, so the states set below do not reach the shared table. State 0 means the property
    // applies, 1 that it gives way to its group, 2 that it is the key of a group where none
    // applies, and 3 that it is undecided.
    std::vector<CSynonymProperties::Entry> pairs = synonyms.Entries();
    for (auto& e : pairs)
        e.state = 3;
    // An id listed in several groups is judged by its last entry.
    auto lastOccurrence = [&](int32_t id) -> CSynonymProperties::Entry* {
        // Keys and members alike: the group's end marks (-1) never match an id.
        for (size_t i = pairs.size(); i-- > 0;)
            if (pairs[i].id == id)
                return &pairs[i];
        return nullptr;
    };
    // An id outside the buffer reads as 0, and a write to it goes into a dummy that is zeroed at
    // the next access.
    auto at = [&](int32_t p) -> uint8_t& {
        static uint8_t none = 0;
        return p >= 0 && p < size ? buffer[p] : (none = 0);
    };
    bool applicable = false;
    for (PropertyDisplayer* item : fItems) {
        const int32_t p = item->GetPropertyId();
        if (p == 0)
            continue;
        // Decided before the groups are resolved: an item that becomes visible further down is
        // shown, but stays disabled and is drawn blank.
        item->SetEnabled(at(p) == 1);
        if (at(p) == 1) {
            if (CSynonymProperties::Entry* e = lastOccurrence(p))
                e->state = 0;
            applicable = true;
        }
    }
    // When no item applies, the 255 bytes stay as they are outside mode 2. They do not equal 1, so
    // the section disappears.
    if (applicable || mode == 2) {
        // Resolving the groups: (key, members..., -1).
        for (size_t i = 0; i < pairs.size();) {
            size_t end = i;
            while (end < pairs.size() && pairs[end].id != -1)
                ++end;
            bool anyApplies = false;
            for (size_t k = i; k < end; ++k)
                anyApplies = anyApplies || pairs[k].state == 0;
            for (size_t k = i; k < end; ++k) {
                if (pairs[k].state != 3)
                    continue;
                // In the group 10, 11, 12 with 11 applying, 10 and 12 get state 1 and are hidden.
                // With none applying, the key 10 gets 2 and the others 1, so one member at most
                // stands for the group.
                pairs[k].state = anyApplies ? 1 : (k == i ? 2 : 1);
            }
            i = end + 1;
        }
        for (size_t n = fItems.size(); n-- > 0;) {
            const int32_t p = fItems[n]->GetPropertyId();
            if (p == 0)
                continue;
            const CSynonymProperties::Entry* e = lastOccurrence(p);
            const int16_t f = e ? e->state : 3;
            uint8_t& b = at(p);
            // State 2 differs from the default in mode 3, where a group's key is shown even though
            // its byte is 0, while an ungrouped property stays hidden.
            switch (f) {
            case 0: b = 1; break;
            case 1: b = 0; break;
            case 2:
                if (b == 255)
                    b = mode != 0 ? 1 : 0;
                else if (b == 0 && (mode == 2 || mode == 3))
                    b = 1;
                break;
            default:
                if (b == 255)
                    b = mode != 0 ? 1 : 0;
                else if (b == 0 && mode == 2)
                    b = 1;
                break;
            }
        }
    }
    int32_t shown = 0;
    for (PropertyDisplayer* item : fItems) {
        const int32_t p = item->GetPropertyId();
        const bool on = p != 0 && at(p) == 1;
        item->SetShown(on);
        shown += on ? 1 : 0;
    }
    SetShown(shown > 0);
    if (shown == 0)
        return 0;
    return Expanded() ? shown + 1 : 1;
}

int32_t ThemePropertyDisplayer::KeyDown(PropertyList* list, const TbEventRecord& event)
{
    const uint8_t c = uint8_t(event.message & 0xFF);
    if (c == ' ')
        SetExpanded(!Expanded());
    else if (c == 28)
        SetExpanded(false);
    else if (c == 29)
        SetExpanded(true);
    else
        return 1;
    // Opening or closing changes the number of rows, so the whole list is brought up to date.
    if (list)
        list->Update(nullptr, true);
    return 0;
}

void ThemePropertyDisplayer::DrawRow(VPainter& painter, const VRect& row)
{
    Fill(painter, row, PropertyListColor(kSectionRowColor));
    VIcon* expand = PropertyListIcon(Expanded() ? 141 : 140);
    int32_t x = row.x + 4;
    if (expand) {
        expand->SetPosition(x, row.y + 4);
        painter.DrawIcon(*expand, 0);
        x += expand->GetWidth();
    } else {
        // A missing icon still takes 16 pixels, so the section icon keeps about the same place.
        x += 16;
    }
    if (fIcon) {
        fIcon->SetPosition(x + 8, row.y + (row.height - fIcon->GetHeight()) / 2);
        painter.DrawIcon(*fIcon, 0);
    }
    // Other values of fLock draw no lock.
    if (fLock == 0 || fLock == 1) {
        if (VIcon* lock = PropertyListIcon(fLock == 0 ? 400 : 401)) {
            lock->SetPosition(row.x + row.width - 4 - lock->GetWidth(), row.y + 4);
            painter.DrawIcon(*lock, 0);
        }
    }
    painter.UseSystemFont(5);
    painter.SetStyle(1);
    painter.SetTextRGBColor(gdi::RGB(255, 255, 255));
    // The title starts at a fixed 42 and leaves 24 pixels on the right for the lock. On a row 60
    // wide that would be -6, so the width is held at 0.
    painter.DrawTextInBox(Text(fName), 0, 0, row.x + 42, row.y + 2, std::max(0, row.width - 42 - 24), row.height - 2, false);
    // Ends the style set above, so that it does not carry over into the rows drawn next.
    painter.ClearStyle();
    DrawBottomLine(painter, row);
}

// ---- KeySwitchEditor

KeySwitchEditor::KeySwitchEditor(VFrame* parent, int32_t commandId, int32_t buttonCommandId)
    : VControl(parent, commandId)
{
    VStr<255> dots;
    dots.FromCString("...", kCharSetAnsi);
    fButton = new VPushButton(this, nullptr, nullptr, &dots, buttonCommandId);
    fButton->MakeDefault();
}

void KeySwitchEditor::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VControl::SetSize(width, height, redraw);
    if (fButton)
        fButton->SetPositionAndSize(width - 16, 0, 16, height, redraw);
}

int32_t KeySwitchEditor::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    const int32_t r = VControl::SetPosition(x, y, redraw);
    if (fButton)
        fButton->SetPositionAndSize(GetWidth() - 20, 0, 20, GetHeight(), redraw);
    return r;
}

void KeySwitchEditor::SetEnabled(bool on, int16_t redrawMode)
{
    // The button is a control of its own, so the state is passed on; otherwise it could still be
    // pressed in a disabled row.
    VControl::SetEnabled(on, redrawMode);
    if (fButton)
        fButton->SetEnabled(on, redrawMode);
}

void KeySwitchEditor::CommandChanged(int16_t redrawMode)
{
    // The button carries a different command number from the editor and is told separately.
    VControl::CommandChanged(redrawMode);
    if (fButton)
        fButton->CommandChanged(redrawMode);
}

// ---- DropDownEditor

DropDownEditor::DropDownEditor(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t number,
    int32_t commandId)
    : VControl(parent, commandId)
{
    // The resource supplies the button's command, the drop-down's command and the drop-down's
    // parameter, in 10 bytes. If it is missing or shorter, no children are made, which is why the
    // other methods test both pointers.
    Handle h = TbResourceGet(MakeOSType('X', 'D', 'R', 'E'), number);
    if (!h)
        return;
    const int32_t size = TbResourceGetSize(h);
    if (size >= 10 && *h) {
        const auto* b = reinterpret_cast<const uint8_t*>(*h);
        // Put together byte by byte because the resource is big-endian whatever the machine: 00 00
        // 01 02 gives 258.
        auto big32 = [&](int at) { return int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]); };
        const int32_t buttonId = big32(0), dropId = big32(4);
        const int16_t parameter = int16_t(uint16_t(b[8] << 8 | b[9]));
        fDropDown = new VTextDropDown(this, painter, file, parameter, dropId);
        VStr<255> dots;
        dots.FromCString("...", kCharSetAnsi);
        fButton = new VPushButton(this, painter, nullptr, &dots, buttonId);
        fButton->MakeDefault();
    }
    TbResourceRelease(h);
}

void DropDownEditor::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VControl::SetSize(width, height, redraw);
    // A width of 100 gives the drop-down 84 pixels and puts the button at 84. Below 16 the
    // drop-down is held at 0.
    if (fDropDown)
        fDropDown->SetPositionAndSize(0, 0, std::max(0, width - 16), height, redraw);
    if (fButton)
        fButton->SetPositionAndSize(width - 16, 0, 16, height, redraw);
}

void DropDownEditor::SetEnabled(bool on, int16_t redrawMode)
{
    VControl::SetEnabled(on, redrawMode);
    if (fDropDown)
        fDropDown->SetEnabled(on, redrawMode);
    if (fButton)
        fButton->SetEnabled(on, redrawMode);
}

void DropDownEditor::CommandChanged(int16_t redrawMode)
{
    VControl::CommandChanged(redrawMode);
    if (fDropDown)
        fDropDown->CommandChanged(redrawMode);
    if (fButton)
        fButton->CommandChanged(redrawMode);
}

// The result points to a member that the next call overwrites, so the text has to be used or
// copied before then.
VString* DropDownEditor::GetText() const
{
    fShown.Clear();
    VCommand* c = fDropDown ? fDropDown->GetCommand() : GetCommand();
    if (!c)
        return &fShown;
    if (VArrayValue* choices = c->GetChoices(); choices && !c->IsValueNull() && fDropDown) {
        const int32_t index = c->FindChoice(nullptr);
        if (index > 0) {
            // The title is taken from a temporary command with the same choices, so that the real
            // command's selection is not disturbed.
            VCommand probe(0);
            probe.SetChoices(choices, true);
            probe.SelectChoice(nullptr, index, false);
            probe.GetValueText(fShown);
            // The array was borrowed from the real command, so it is detached before the temporary
            // one is destroyed.
            probe.SetChoices(nullptr, true);
            return &fShown;
        }
    }
    // Reached without choices, without a value, or with a value that is not among the choices; the
    // command's own text is used then.
    c->GetValueText(fShown);
    return &fShown;
}
