/*
 * Binds a view to a command and runs the timing of its tool tip. The control registers itself with
 * the command, which calls back through CommandChanged and SetEnabled, and it must take itself off
 * again before it goes or is bound elsewhere. The tip is a small state machine: the mouse calls
 * set fTipState and fTipStart, and Idle compares them with the clock to show or end the tip.
 */
#include "framework/windows/VControl.h"

#include "framework/core/VFramework.h"
#include "framework/core/VSystem.h"
#include "framework/core/VValue.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VDescription.h"

#include <algorithm>

VControl::VControl(VFrame* parent, int32_t commandId, const VRect* rect) : VView(parent, rect)
{
    // During construction the SetEnabled reached from BindCommand is this class's version, not a
    // subclass's override.
    BindCommand(commandId);
}

VControl::~VControl()
{
    if (fCommand != nullptr)
        fCommand->RemoveControl(this);
    fCommand = nullptr;
}

bool VControl::BindCommand(int32_t commandId)
{
    // The old binding is undone first, so id 0 or an unknown id leaves the control unbound. A
    // false result can therefore mean unbound or bound to a disabled command.
    if (fCommand != nullptr)
        fCommand->RemoveControl(this);
    fCommand = nullptr;
    if (commandId == 0)
        return false;
    fCommand = FindCommand(commandId);
    if (fCommand == nullptr)
        return false;
    fCommand->AddControl(this);
    // The control keeps its own copy of the enabled state, which has to be brought in line with
    // the new command.
    SetEnabled(fCommand->IsEnabled(), kInvalDeferred);
    return fCommand->IsEnabled();
}

int32_t VControl::GetCommandId() const { return fCommand != nullptr ? fCommand->GetId() : 0; }

void VControl::ForgetCommand(VCommand* command)
{
    if (command == fCommand && fCommand != nullptr) {
        // The command's destructor calls this while it walks its users; it loops over a copy, so
        // the removal does not disturb it.
        fCommand->RemoveControl(this);
        fCommand = nullptr;
    }
}

void VControl::EnsureValue()
{
    if (fCommand != nullptr && fCommand->GetValue() == nullptr)
        fCommand->SetLong(nullptr, 0, true);
}

void VControl::GetValueInto(VValue& value)
{
    EnsureValue();
    if (fCommand == nullptr) {
        value.Clear();
        return;
    }
    // Text is asked for first because the command formats its value for it; other kinds are
    // converted directly. The last branch is reached when an override of EnsureValue leaves the
    // command without a value.
    if (auto* text = dynamic_cast<VString*>(&value))
        fCommand->GetValueText(*text);
    else if (fCommand->GetValue() != nullptr)
        fCommand->GetValue()->ConvertInto(value);
    else
        value.Clear();
}

void VControl::CommandChanged(int16_t redrawMode)
{
    // Set even when nothing is redrawn, so a change that arrives while the control is hidden can
    // still be seen through HasChanged.
    fChanged = true;
    if (IsShownFlag() && GetTreeFlag() && !IsHidden())
        Invalidate(redrawMode);
}

void VControl::SetEnabled(bool on, int16_t redrawMode)
{
    if (on == fCommandEnabled)
        return;
    fCommandEnabled = on;
    if (IsShownFlag() && !IsHidden())
        Invalidate(redrawMode);
}

void VControl::SetShown(bool shown)
{
    if (shown == IsShownFlag())
        return;
    VView::SetShown(shown);
    // CommandChanged tests the shown flag, so it has to follow the base call.
    CommandChanged(kInvalDeferred);
}

bool VControl::MouseDown(VClic&)
{
    if (fCommand != nullptr && GetParent() != nullptr)
        Notify(this, fCommand->GetId(), 0);
    EndTipForVisit();
    return true;
}

bool VControl::CanTakeFocus() const { return IsShownFlag() && fCommandEnabled && IsFocusable() && !IsHidden(); }

void VControl::MouseEntered(const VPoint& point)
{
    VView::MouseEntered(point);
    // The backdating below works on unsigned ticks: at 1000 the start becomes 970, and Idle finds
    // the full 30 ticks elapsed. A clock below 30 wraps round, but the difference still comes out
    // as 30.
    const uint32_t now = VSystem::GetTicks();
    fTipStart = now;
    // A tip was just showing elsewhere: this one is due at once.
    if (gTip == nullptr || !gTip->GetDelayFlag())
        fTipStart = now - kTipDelayTicks;
    if (fTipState != kTipShown && fTipState != kTipsOff)
        fTipState = kTipWaiting;
}

void VControl::MouseMovedInside(const VPoint& point)
{
    MouseEntered(point);
    // Each move restarts the wait, replacing the start time that MouseEntered may have backdated.
    if (fTipState == kTipWaiting)
        fTipStart = VSystem::GetTicks();
}

void VControl::MouseLeft()
{
    if (fTipState == kTipsOff)
        return;
    // With the flag clear, the next control the mouse enters skips the delay.
    if (fTipState == kTipShown && gTip != nullptr)
        gTip->SetDelayFlag(false);
    fTipState = kTipIdle;
}

void VControl::Idle(int32_t arg)
{
    const uint32_t now = VSystem::GetTicks();
    if (fTipState == kTipWaiting) {
        if (arg != 0 || fCommand == nullptr || gTip == nullptr)
            return;
        // The start time is kept when this returns, so the tip appears at the first idle call
        // after the window gains focus.
        if (!Notify(this, kNotifyIsWindowFocused, 0) || now - fTipStart < kTipDelayTicks)
            return;
        VStr<255> text;
        fCommand->GetTitle(text);
        // A frame whose id equals the command's supplies the shortcut text, so title Save with
        // text Ctrl+S gives "Save (Ctrl+S)".
        if (VFrame* shortcut = FindById(fCommand->GetId()); shortcut != nullptr && shortcut->GetText() != nullptr) {
            const VString& keys = *shortcut->GetText();
            text.AppendAnsiCString(" (");
            for (int32_t i = 1; i <= keys.GetLength(); ++i)
                text.AppendUniChar(keys.GetUniCharAt(i));
            text.AppendAnsiCString(")");
        }
        if (text.GetLength() == 0)
            return;
        gTip->Show(text, this, nullptr);
        fTipState = kTipShown;
    } else if (fTipState == kTipShown) {
        int32_t x, y;
        GetMouseLocal(&x, &y);
        // The position is tested here as well, so the tip ends even if MouseLeft is not called.
        // The right and bottom edges count as inside.
        if (x < 0 || x > GetWidth() || y < 0 || y > GetHeight()) {
            if (gTip != nullptr)
                gTip->SetDelayFlag(false);
            fTipState = kTipIdle;
        } else if (now - fTipStart > 10 * kTipDelayTicks) {
            if (gTip != nullptr)
                gTip->SetDelayFlag(false);
            fTipState = kTipDone;
        }
    }
}

VFrame* VControl::Clone(VFrame* newParent, intptr_t arg) const
{
    // The copy starts unbound and gets its command from CopyFrom. A subclass without its own Clone
    // would yield a plain VControl.
    auto* copy = new VControl(newParent, 0);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VControl::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VView::CopyFrom(newParent, source, arg);
    const auto* control = dynamic_cast<const VControl*>(&source);
    if (control == nullptr || control->fCommand == nullptr)
        return;
    if (fCommand != nullptr)
        fCommand->RemoveControl(this);
    // The command is taken from the source itself, not looked up by id under the new parent, so
    // both controls share one command and follow the same changes.
    fCommand = control->fCommand;
    fCommand->AddControl(this);
    SetEnabled(fCommand->IsEnabled(), kInvalDeferred);
}

void VControl::PlaceUndescribed(int32_t commandId)
{
    BindCommand(commandId);
    SetPosition(0, 0, kInvalNone);
    SetSize(60, 20, kInvalNone);
}

void VControl::PlaceDescribed(const std::vector<uint8_t>& d, int32_t commandId)
{
    // The description must hold at least 20 bytes: five longs at offsets 0, 4, 8, 12 and 16.
    // Nothing here checks its length.
    BindCommand(commandId != 0 ? commandId : DescriptionLong(&d[0]));
    SetPosition(DescriptionLong(&d[4]), DescriptionLong(&d[8]), kInvalNone);
    SetSize(std::max(DescriptionLong(&d[12]), 0), std::max(DescriptionLong(&d[16]), 0), kInvalNone);
}
