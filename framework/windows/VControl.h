// VControl: the base of every framework control. A control is a view bound to one
// VCommand, which carries its value, its enabled state and its tip text; a control
// keeps no value of its own. The command tells the control of each change
// (CommandChanged, SetEnabled); a user action changes the command and notifies the
// parent with the command's id.
//
// The base also runs the tool-tip timing of every control, in ticks of 1/60 second
// against gTip: a tip is due 30 ticks after the mouse came in (or last moved), at
// once when the tip flag is clear, and stays at most 300 ticks.
#pragma once

#include "framework/windows/VFrame.h"

#include <cstdint>
#include <vector>

class VCommand;

enum : uint8_t {
    kTipIdle = 0,
    kTipWaiting = 1,
    kTipShown = 2,
    kTipDone = 3,
    kTipsOff = 255,
};

class VControl : public VView {
public:
    VControl(VFrame* parent, int32_t commandId, const VRect* rect = nullptr);
    VControl(VFrame* parent, int32_t commandId, const VRect& rect) : VControl(parent, commandId, &rect) { }
    ~VControl() override;

    // VFrame's operations.
    void SetShown(bool shown) override;
    bool MouseDown(VClic& click) override;
    bool CanTakeFocus() const override;
    void Idle(int32_t arg) override;
    void MouseEntered(const VPoint& point) override;
    void MouseMovedInside(const VPoint& point) override;
    void MouseLeft() override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;
    bool IsControl() const override { return true; }

    // The control's own operations.
    virtual void EnsureValue();
    virtual void GetValueInto(VValue& value);
    virtual void CommandChanged(int16_t redrawMode);
    using VFrame::SetEnabled;
    virtual void SetEnabled(bool on, int16_t redrawMode);

    // The new command's enabled state, or false when unbound.
    bool BindCommand(int32_t commandId);
    VCommand* GetCommand() const { return fCommand; }
    int32_t GetCommandId() const;
    // The command going away: the control is left unbound.
    void ForgetCommand(VCommand* command);

    void SetTipsEnabled(bool on) { fTipState = on ? kTipIdle : kTipsOff; }
    bool AreTipsEnabled() const { return fTipState != kTipsOff; }
    uint8_t GetTipState() const { return fTipState; }
    uint32_t GetTipStart() const { return fTipStart; }
    void SetDisplayMode(uint8_t mode) { fDisplayMode = mode; }
    uint8_t GetDisplayMode() const { return fDisplayMode; }
    bool HasChanged() const { return fChanged; }
    void SetChanged(bool on) { fChanged = on; }
    bool IsCommandEnabled() const { return fCommandEnabled; }

protected:
    // A control made from a resource description that is missing: bound to the
    // command given, at (0, 0) and 60 x 20.
    void PlaceUndescribed(int32_t commandId);
    // From the head every description starts with: the command its first long names
    // (unless one is given), the position, and the size (a negative one as 0).
    void PlaceDescribed(const std::vector<uint8_t>& d, int32_t commandId);
    // Tracking subclasses end the tip for this visit.
    void EndTipForVisit()
    {
        if (fTipState != kTipsOff)
            fTipState = kTipDone;
    }

private:
    VCommand* fCommand = nullptr;
    uint32_t fTipStart = 0;
    uint8_t fTipState = kTipIdle;
    bool fChanged = false;
    bool fCommandEnabled = true;
    uint8_t fDisplayMode = 0;
};

// The tip delay, in ticks.
constexpr uint32_t kTipDelayTicks = 30;
