/*
 * Three controls that show a command's value or a key's state, drawn as themed elements. The edit
 * box draws the value itself while unfocused and creates a child text editor on gaining focus,
 * which it deletes again on losing it. Typed text stays in that editor until a commit writes it
 * into the command's string value and asks the parent, whose refusal restores the old text. The
 * text box splits its command's text at tabs into fixed columns, and the key listener polls a lock
 * key at idle time and redraws when the state differs from the one last drawn.
 */
#include "framework/windows/VEditBox.h"

#include "framework/core/VSystem.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VInputFilter.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDescription.h"
#include "framework/windows/VKeyCodes.h"

#include <algorithm>

namespace {

// The framework key code of a key event: the layer's code, else the character's.
int32_t KeyOf(const TbEventRecord& key)
{
    // The control characters name their keys whatever the key code byte holds.
    switch (key.message & 0xFF) {
    case 3: return kKeyEnter;
    case 9: return kKeyTab;
    case 13: return kKeyReturn;
    case 27: return kKeyEscape;
    default: return EventKeyCode(key);
    }
}

} // namespace

// The caller takes ownership of the new filter. A kind outside -1 to -4 gives null, which leaves
// the field unfiltered.
VInputFilter* MakeDescriptionInputFilter(int16_t kind)
{
    switch (kind) {
    case -1: return new VIntegerInputFilter();
    case -2: return new VPositiveIntegerInputFilter();
    case -3: return new VRealInputFilter();
    case -4: return new VPositiveRealInputFilter();
    default: return nullptr;
    }
}

// ---- VEditBox

VEditBox::VEditBox(VFrame* parent) : VControl(parent, 0, nullptr)
{
    // Also sets the cursor id, through this class's own override.
    SetFocusable(true);
    SetChanged(true);
}

VEditBox::VEditBox(VFrame* parent, VPainter*, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VEditBox(parent)
{
    SetTag(resourceId);
    // 56 bytes is just enough for the last field read below, the filter word at 54 and 55.
    const std::vector<uint8_t> d = ReadControlDescription(file, "XEDT"_os, resourceId, 56);
    if (d.empty()) {
        PlaceUndescribed(commandId);
        return;
    }
    PlaceDescribed(d, commandId);
    VStr<255> text;
    ReadDescriptionText(file, d, 20, text);
    SetText(text);
    // The initial text is the value of a command that has none yet.
    if (VCommand* c = GetCommand(); c != nullptr && c->GetValue() == nullptr && text.GetLength() > 0)
        c->SetString(this, text, false);
    SetInputFilter(MakeDescriptionInputFilter(DescriptionWord(&d[54])));
}

VEditBox::~VEditBox()
{
    // The editor holds a bare pointer to the filter, so it must go here, before the members are
    // destroyed and the filter with them.
    DeleteEditor();
}

void VEditBox::DeleteEditor() { CloseAndDeleteIn(fEditor); }

void VEditBox::Close()
{
    DeleteEditor();
    VControl::Close();
}

void VEditBox::SetInputFilter(VInputFilter* filter)
{
    // Resetting to the pointer already held would delete the filter and keep the dead pointer.
    if (filter != fFilter.get())
        fFilter.reset(filter);
    // An open editor may still point at the filter just deleted, so it gets the new one at once.
    if (fEditor != nullptr)
        fEditor->SetInputFilter(fFilter.get());
}

// Turns a value of another kind, or a missing one, into a string value holding the command's value
// text. Commit relies on this, since it writes into a VString.
void VEditBox::EnsureValue()
{
    VCommand* c = GetCommand();
    if (c == nullptr)
        return;
    const VValue* v = c->GetValue();
    if (v != nullptr && v->GetKind() == kValueString)
        return;
    VStr<255> text;
    c->GetValueText(text);
    c->SetString(this, text, true);
}

void VEditBox::ShowValueInEditor()
{
    VCommand* c = GetCommand();
    if (fEditor == nullptr || c == nullptr)
        return;
    VStr<255> text;
    c->GetValueText(text);
    fEditor->SetFilteredText(fFilter.get(), text);
    // Text loaded from the command is not typing. With the flag left set, Return or a focus change
    // would commit it.
    fEditor->SetChanged(false);
}

void VEditBox::Draw(VPainter& painter)
{
    painter.UseSystemFont(5);
    const uint8_t mode = GetDisplayMode();
    // Nothing is drawn in these modes, and the changed flag stays set for a later draw.
    if (mode >= 2)
        return;
    if (mode == 1) {
        painter.DrawThemeElement(4, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
        return;
    }
    VCommand* c = GetCommand();
    if (c == nullptr || !IsCommandEnabled()) {
        painter.DrawThemeElement(4, -96, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
        return;
    }
    if (fEditor != nullptr) {
        // A pending change reloads the editor from the command and replaces what it shows. The
        // flag is cleared first, so one change causes one reload.
        if (HasChanged()) {
            SetChanged(false);
            EnsureValue();
            if (c->GetValue() != nullptr && c->GetValue()->GetKind() == kValueString)
                ShowValueInEditor();
        }
        // The text argument is null here because the editor shows the text itself.
        painter.DrawThemeElement(4, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
        return;
    }
    EnsureValue();
    if (c->GetValue() != nullptr && c->GetValue()->GetKind() == kValueString) {
        VStr<255> text;
        c->GetValueText(text);
        painter.DrawThemeElement(4, 0, 0, 0, GetWidth(), GetHeight(), &text, nullptr);
    } else {
        painter.DrawThemeElement(4, -96, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    }
    SetChanged(false);
}

VFrameTextEdit* VEditBox::CreateEditor()
{
    auto* editor = new VFrameTextEdit(this, kFieldEditStyle, VRect(2, 2, GetWidth() - 4, GetHeight() - 4));
    // Must be stored before ShowValueInEditor, which returns at once while fEditor is null.
    fEditor = editor;
    editor->SetInputFilter(fFilter.get());
    ShowValueInEditor();
    // Still needed when there is no command: ShowValueInEditor then returns before it clears the
    // flag.
    editor->SetChanged(false);
    Invalidate(kInvalImmediate);
    return editor;
}

void VEditBox::SetFocused()
{
    VControl::SetFocused();
    if (fEditor == nullptr) {
        CreateEditor();
        // The new editor already shows the current value. A flag left set would make the next Draw
        // load it again over anything typed meanwhile.
        SetChanged(false);
    }
    fEditor->SetFocused();
    fEditor->SelectAll();
}

// Typed text is not stored here: it goes with the editor unless CanLoseFocus has committed it
// before.
void VEditBox::LoseFocus(VFrame* newFocus)
{
    VControl::LoseFocus(newFocus);
    if (fEditor != nullptr) {
        fEditor->LoseFocus(newFocus);
        DeleteEditor();
    }
    CommandChanged(kInvalDeferred);
}

// Asking has an effect: it commits the typed text, and a refused commit answers false. The cast is
// needed because Commit changes the box and its command.
bool VEditBox::CanLoseFocus() const { return const_cast<VEditBox*>(this)->Commit(); }

void VEditBox::SetShown(bool shown)
{
    // A focused box gives up the focus before its visibility changes; a call that changes nothing
    // leaves the focus alone.
    if (shown != IsShownFlag() && IsFocused()) {
        StoreFocused(false);
        Notify(this, kNotifyFocusLost, 0);
    }
    VControl::SetShown(shown);
}

void VEditBox::SetFocusable(bool on)
{
    VControl::SetFocusable(on);
    SetCursorId(on ? 1 : 0);
}

void VEditBox::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VControl::SetSize(width, height, redraw);
    // Keeps the inset of 2 on each side that CreateEditor uses: a box of 100 by 20 gives an editor
    // of 96 by 16.
    if (fEditor != nullptr) {
        fEditor->SetPosition(2, 2, kInvalNone);
        fEditor->SetSize(width - 4, height - 4, kInvalNone);
    }
}

void VEditBox::Activate(bool active)
{
    if (fEditor != nullptr)
        fEditor->Activate(active);
}

bool VEditBox::CanPaste(OSType type) const { return fEditor != nullptr && fEditor->CanPaste(type); }

int32_t VEditBox::GetEditFlags() const { return fEditor != nullptr ? fEditor->GetEditFlags() : 0; }

bool VEditBox::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // The editor's focus lives inside the box: the window's manager sees only the box.
    if (sender != nullptr && sender == fEditor && code >= kNotifyGetFocusMgr && code <= kNotifyFocusLost)
        return code == kNotifyRequestFocus ? IsFocused() : true;
    // Codes 1 to 7 are edit commands for the open editor; without one they go on to VControl.
    if (code >= 1 && code <= 7 && fEditor != nullptr)
        return fEditor->RunEditCommand(code);
    return VControl::Notify(sender, code, data);
}

bool VEditBox::MouseDown(VClic& click)
{
    if (!IsFocusable() || !IsCommandEnabled())
        return true;
    if (!IsFocused())
        RequestFocus();
    // Asked again because the focus request may have been refused, in which case there may be no
    // editor to click in.
    if (fEditor != nullptr && IsFocused()) {
        // A copy is moved into the editor's coordinates, so the caller's click keeps its own: x 30
        // in the box becomes 28 in an editor at 2.
        VClic inside(click);
        inside.x -= fEditor->GetX();
        inside.y -= fEditor->GetY();
        if (fFilter != nullptr)
            fFilter->HandleClick(inside, *fEditor);
        else
            fEditor->MouseDown(inside);
    }
    return true;
}

// Answers 0 for a key the box has used and 1 for one it leaves to others, such as Tab.
int32_t VEditBox::KeyDown(const TbEventRecord& key)
{
    if (IsHidden() || !IsFocused() || !IsShown() || fEditor == nullptr)
        return 1;
    EndTipForVisit();
    const int32_t code = KeyOf(key);
    // A one-line field takes no Return or Tab: Return commits, Tab moves on.
    if (code == kKeyReturn || code == kKeyEnter) {
        if (fEditor->IsChanged())
            Commit();
        // Return counts as used even when there was nothing to commit or the commit was refused.
        return 0;
    }
    if (code == kKeyTab)
        return 1;
    fEditor->FilteredKeyDown(fFilter.get(), key);
    return 0;
}

// Answers false only when the parent refuses the new text; having nothing to commit counts as
// success.
bool VEditBox::Commit()
{
    EndTipForVisit();
    VCommand* c = GetCommand();
    if (c == nullptr || fEditor == nullptr || !fEditor->IsChanged())
        return true;
    EnsureValue();
    auto* value = dynamic_cast<VString*>(c->GetValue());
    if (value == nullptr)
        return true;
    // The old text must be read before FromString overwrites it, as it is the only copy to restore
    // from.
    VStr<255> old;
    c->GetValueText(old);
    VStr<255> typed;
    fEditor->GetFilteredText(fFilter.get(), typed);
    // The value object itself takes the text: the command's other users are not told.
    value->FromString(typed);
    // With "12" stored and "99" typed, the parent sees "99" during this call. If it refuses, value
    // and editor both return to "12" and the editor takes the focus back.
    if (!Notify(this, GetCommandId(), 0)) {
        value->FromString(old);
        ShowValueInEditor();
        fEditor->SetFocused();
        return false;
    }
    // Shows the value as it stands after the parent's answer and clears the changed flag, so a
    // second Commit does nothing.
    ShowValueInEditor();
    return true;
}

VFrame* VEditBox::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VEditBox(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VEditBox::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VEditBox*>(&source))
        fReserved = s->fReserved;
}

// ---- VTextBox

VTextBox::VTextBox(VFrame* parent, VPainter*, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VControl(parent, 0, nullptr)
{
    const std::vector<uint8_t> d = ReadControlDescription(file, "XTXT"_os, resourceId, 24);
    if (d.empty()) {
        PlaceUndescribed(commandId);
        return;
    }
    PlaceDescribed(d, commandId);
    fColumnWidth = DescriptionWord(&d[22]);
}

void VTextBox::Draw(VPainter& painter)
{
    const uint8_t mode = GetDisplayMode();
    if (mode >= 2)
        return;
    painter.DrawThemeElement(0, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    painter.DrawThemeElement(17, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    VCommand* c = GetCommand();
    // In mode 1, or without a command, just the empty frame is drawn.
    if (mode == 1 || c == nullptr)
        return;
    VStr<255> text;
    c->GetValueText(text);
    std::u16string all;
    // Characters of a VStr count from 1.
    for (int32_t i = 1; i <= text.GetLength(); ++i)
        all.push_back(text.GetUniCharAt(i));
    if (all.empty())
        return;
    painter.SetTextColor(IsCommandEnabled() ? 25 : 29);
    painter.UseSystemFont(1);
    size_t start = 0;
    // Column n starts at n times the column width plus 5. With a width of 50, "A", two tabs and
    // "B" put A at 5 and B at 105; the empty piece between draws nothing but still uses up column
    // 1. The last piece sets start past the end, which stops the loop.
    for (int32_t n = 0; start <= all.size(); ++n) {
        size_t tab = all.find(u'\t', start);
        if (tab == std::u16string::npos)
            tab = all.size();
        if (tab > start) {
            VStr<255> piece;
            piece.FromUniChars(all.data(), int32_t(start), int32_t(tab - start));
            painter.SetTextPosition(double(fColumnWidth) * n + 5, GetHeight() - 3, true);
            painter.DrawText(piece);
        }
        start = tab + 1;
    }
}

VFrame* VTextBox::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VTextBox(newParent, nullptr, nullptr, 0, GetCommandId());
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VTextBox::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VTextBox*>(&source))
        fColumnWidth = s->fColumnWidth;
}

// ---- VKeyListener

VKeyListener::VKeyListener(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VControl(parent, 0, nullptr)
{
    const std::vector<uint8_t> d = ReadControlDescription(file, "XKLI"_os, resourceId, 54);
    if (d.empty()) {
        PlaceUndescribed(commandId);
        return;
    }
    fKeyId = DescriptionLong(&d[0]);
    // A command id of 0 binds the listener to the key id instead.
    BindCommand(commandId != 0 ? commandId : fKeyId);
    VStr<255> title;
    ReadDescriptionText(file, d, 22, title);
    SetText(title);
    int32_t width = 0, height = 0;
    if (painter != nullptr) {
        // The same font as in Draw, so that the measured title fits when drawn.
        painter->UseSystemFont(5);
        width = int32_t(painter->GetTextWidth(title) + 0.5);
        height = painter->GetLineHeight();
    }
    SetPosition(DescriptionLong(&d[4]), DescriptionLong(&d[8]), kInvalNone);
    // The described size is a minimum: a title 63.4 wide rounds to 63 and widens a described 40.
    // Without a painter the measures are 0 and the described size stands.
    SetSize(std::max(width, DescriptionLong(&d[12])), std::max(height, DescriptionLong(&d[16])), kInvalNone);
}

bool VKeyListener::KeyState() const
{
    if (fKeyId == kKeyListenerCapsLock)
        return VSystem::IsCapsLockOn();
    if (fKeyId == kKeyListenerNumLock)
        return VSystem::IsNumLockOn();
    return false;
}

void VKeyListener::Draw(VPainter& painter)
{
    if (fKeyId != kKeyListenerCapsLock && fKeyId != kKeyListenerNumLock)
        return;
    // Remembers the state being drawn, which IdleAll compares with the key.
    fLastState = KeyState();
    painter.UseSystemFont(5);
    painter.DrawThemeElement(2, fLastState ? 0 : -96, 0, 0, GetWidth(), GetHeight(), GetText(), nullptr);
}

void VKeyListener::IdleAll(int32_t arg)
{
    VControl::IdleAll(arg);
    // The remembered state is left alone here, so the difference lasts, and is reported again,
    // until Draw has run.
    if ((fKeyId == kKeyListenerCapsLock || fKeyId == kKeyListenerNumLock) && KeyState() != fLastState)
        Invalidate(kInvalDeferred);
}

VFrame* VKeyListener::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VKeyListener(newParent, nullptr, nullptr, 0, GetCommandId());
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VKeyListener::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VKeyListener*>(&source)) {
        fKeyId = s->fKeyId;
        fLastState = s->fLastState;
    }
}
