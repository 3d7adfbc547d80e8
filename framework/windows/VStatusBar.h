// The status bar along the bottom of a dock view: controls from an 'XBAR' resource in
// a left-aligned and a right-aligned group (the items after 'XTAB'), and a progress
// display that takes the place of the left group while a long operation reports.
// VStatusBarProgressIndicator is the progress callback that shows there, and only once
// the operation has lasted past its delay.
#pragma once

#include "framework/windows/VFrame.h"

#include <cstdint>
#include <vector>

class VDockView;
class VPainter;
class VProgressIndicator;
class VResourceFile;

class VStatusBar : public VView {
public:
    VStatusBar(VDockView* dock, VPainter* painter, VResourceFile* file, int16_t id);
    ~VStatusBar() override;

    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    bool DispatchClick(VClic&) override { return true; }
    bool MouseDown(VClic&) override { return true; }
    void RemoveChild(VFrame* frame) override;
    void SaveSettings(VResourceFile* file);

    void BeginProgress(VResourceFile* file, int16_t list, int16_t item, int32_t total);
    void AdvanceProgress(int32_t delta);
    void EndProgress();
    void Arrange();

    VProgressIndicator* GetProgress() const { return fProgress; }
    const std::vector<VFrame*>& LeftItems() const { return fLeft; }
    const std::vector<VFrame*>& RightItems() const { return fRight; }
    int16_t ResourceNumber() const { return fNumber; }
    // How many times the progress bar grew (was redrawn longer) since it began.
    int32_t CountProgressRedraws() const { return fRedraws; }

private:
    std::vector<VFrame*> fLeft, fRight;
    VProgressIndicator* fProgress = nullptr;
    int16_t fNumber = 0;
    VPainter* fPainter = nullptr;
    int32_t fRedraws = 0;
};

class VProgressCallBack : public VObject {
public:
    // False lets the operation go on.
    virtual bool Progress(int32_t current, int32_t delta) = 0;
};

class VStatusBarProgressIndicator : public VProgressCallBack {
public:
    // delay in ticks of 1/60 second.
    VStatusBarProgressIndicator(
        VStatusBar* bar, VResourceFile* file, int16_t list, int16_t item, int32_t total, uint32_t delay);
    ~VStatusBarProgressIndicator() override;
    bool Progress(int32_t current, int32_t delta) override;
    bool IsDisplayShown() const { return fShown; }

protected:
    // The clock, in ticks.
    virtual uint32_t Now() const;
    // For a subclass's clock: the deadline is counted from it.
    void Restart(uint32_t delay) { fDeadline = Now() + delay; }

private:
    VStatusBar* fBar;
    VResourceFile* fFile;
    int16_t fList, fItem;
    int32_t fTotal;
    int64_t fAccumulated = 0;
    uint32_t fDeadline = 0;
    bool fShown = false;
};
