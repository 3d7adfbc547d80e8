/*
 * Builds a bar of controls from a tool bar resource and lays them out in two rows, one from each
 * edge. The rows fLeft and fRight hold plain pointers to child frames, so RemoveChild must keep
 * them in step with the children. During a long job the left row is hidden and a progress
 * indicator takes its place, between BeginProgress and EndProgress. VStatusBarProgressIndicator
 * drives that pair for a job: it holds back until a delay has passed, so short jobs leave the bar
 * untouched.
 */
#include "framework/windows/VStatusBar.h"

#include "framework/core/VSystem.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VDockView.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VMenuChooser.h"
#include "framework/windows/VProgress.h"
#include "framework/windows/VToolBar.h"

#include <algorithm>

// ---- VStatusBar

VStatusBar::VStatusBar(VDockView* dock, VPainter* painter, VResourceFile* file, int16_t id)
    : VView(dock, VRect(0, 0, 0, 0)), fNumber(id), fPainter(painter)
{
    ToolBarResource r;
    // The height kept when the resource cannot be read.
    int32_t height = 26;
    if (ReadToolBarResource(file, id, false, r)) {
        bool right = false;
        int32_t tallest = 0;
        for (const auto& [kind, number] : r.items) {
            VFrame* made = nullptr;
            switch (kind) {
            // Makes no control but sends the items after it to the right row: XBUT, XTAB, XICO
            // puts the button left and the icon right. The continue acts on the loop over items,
            // skipping the push below.
            case "XTAB"_os: right = true; continue;
            case "XBUT"_os: {
                auto* b = new VPushButton(this, painter, file, number, 0);
                b->SetDisplayMode(1);
                made = b;
                break;
            }
            case "XCCH"_os: made = new VColorChooser(this, painter, file, number, 0); break;
            case "XCHK"_os: made = new VCheckBox(this, painter, file, number, 0); break;
            case "XDRP"_os: made = new VTextDropDown(this, painter, file, number, 0); break;
            case "XEDT"_os: made = new VEditBox(this, painter, file, number, 0); break;
            case "XICO"_os: made = new VIconControl(this, painter, file, number, 0); break;
            case "XKLI"_os: made = new VKeyListener(this, painter, file, number, 0); break;
            case "XMBU"_os: made = new VMenuButton(this, painter, file, number, 0); break;
            case "XSPC"_os: made = new VSpace(this, true); break;
            case "XTSP"_os: made = new VSpace(this, false); break;
            case "XTXT"_os: made = new VTextBox(this, painter, file, number, 0); break;
            default: continue;
            }
            (right ? fRight : fLeft).push_back(made);
            tallest = std::max(tallest, made->GetHeight());
        }
        // Matches Arrange, which starts the tallest control 3 pixels down and so leaves 2 below
        // it.
        height = tallest + 5;
        StoreShown((r.flags & 0x80) != 0);
    }
    // The base version is called because the override would lay out the controls too; Arrange runs
    // once, after the dock knows the bar.
    VView::SetSize(dock != nullptr ? dock->GetWidth() : 0, height, kInvalNone);
    if (dock != nullptr)
        dock->SetStatusBar(this);
    Arrange();
}

VStatusBar::~VStatusBar()
{
    if (fProgress != nullptr) {
        VProgressIndicator* p = fProgress;
        // Cleared before the delete so that the member does not point to a dying frame.
        fProgress = nullptr;
        delete p;
    }
    DeleteChildren();
}

void VStatusBar::RemoveChild(VFrame* frame)
{
    // The rows forget the frame before the base class does, or Arrange would later use a stale
    // pointer.
    fLeft.erase(std::remove(fLeft.begin(), fLeft.end(), frame), fLeft.end());
    fRight.erase(std::remove(fRight.begin(), fRight.end(), frame), fRight.end());
    if (frame == fProgress)
        fProgress = nullptr;
    VView::RemoveChild(frame);
}

void VStatusBar::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The resize itself draws nothing; one invalidation follows once the controls are in place.
    VView::SetSize(width, height, kInvalNone);
    Arrange();
    if (redraw != kInvalNone)
        Invalidate(redraw);
}

void VStatusBar::Draw(VPainter& painter)
{
    painter.DrawThemeElement(0, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    painter.SetLineColor(21);
    painter.SetLineSize(1.0);
    painter.DrawLine(-1, 0, GetWidth() + 1, 0);
}

void VStatusBar::Arrange()
{
    int32_t h = 0;
    for (VFrame* f : fLeft)
        h = std::max(h, f->GetHeight());
    for (VFrame* f : fRight)
        h = std::max(h, f->GetHeight());
    VWindow* window = GetWindow();
    // From here n is the right limit of the free space, with more kept clear when the window has a
    // grow box.
    int32_t n = GetWidth() - (window != nullptr && window->HasGrowBox() ? 20 : 4);
    // The first item lands outermost. At width 400 without a grow box n starts at 396, a 50-pixel
    // control goes to x 346 and n becomes 342, gap included. A control that does not fit ends the
    // loop and keeps its old position, as do those after it.
    for (VFrame* f : fRight) {
        n -= f->GetWidth();
        if (n < 4)
            break;
        f->SetPosition(n, (h - f->GetHeight()) / 2 + 3, kInvalNone);
        n -= 4;
    }
    int32_t x = 4;
    for (VFrame* f : fLeft) {
        // Hidden controls take up no room, which lets the progress indicator start at x 4 while
        // the others are hidden.
        if (!f->IsShownFlag())
            continue;
        if (x + f->GetWidth() > n)
            break;
        f->SetPosition(x, (h - f->GetHeight()) / 2 + 3, kInvalNone);
        x += f->GetWidth() + 4;
    }
}

void VStatusBar::SaveSettings(VResourceFile* file)
{
    if (file == nullptr || fNumber == 0)
        return;
    Handle h = file->GetResource("XBAR"_os, fNumber);
    if (h == nullptr)
        return;
    if (file->GetHandleSize(h) >= 2 && *h != nullptr) {
        auto* p = reinterpret_cast<uint8_t*>(file->LockResource(h));
        // Only the shown bit changes, the same 0x80 the constructor reads from the flags: 0x05
        // becomes 0x85 when shown. The size test above ensures byte 1 exists.
        p[1] = uint8_t((p[1] & 0x7F) | (IsShownFlag() ? 0x80 : 0));
        file->UnlockResource(h);
        file->WriteResource(h);
    }
    file->ReleaseResource("XBAR"_os, fNumber);
}

void VStatusBar::BeginProgress(VResourceFile* file, int16_t list, int16_t item, int32_t total)
{
    // Ends any earlier progress first, so at most one indicator exists.
    EndProgress();
    for (VFrame* f : fLeft)
        f->SetShown(false);
    fProgress = new VProgressIndicator(this, fPainter, file, list, item, total);
    // Inserted after the others were hidden, so it stays visible, and at the front, where
    // EndProgress expects it.
    fLeft.insert(fLeft.begin(), fProgress);
    fRedraws = 0;
    Arrange();
}

void VStatusBar::AdvanceProgress(int32_t delta)
{
    if (fProgress == nullptr)
        return;
    const int32_t before = fProgress->GetBarLength();
    fProgress->Advance(delta);
    // Counts only steps that changed the bar's length, not every call.
    if (fProgress->GetBarLength() != before)
        ++fRedraws;
}

void VStatusBar::EndProgress()
{
    if (fProgress == nullptr)
        return;
    VProgressIndicator* p = fProgress;
    // Relies on BeginProgress having put the indicator first. Row and member are cleared before
    // the delete, so neither refers to the frame while it is destroyed.
    fLeft.erase(fLeft.begin());
    fProgress = nullptr;
    for (VFrame* f : fLeft)
        f->SetShown(true);
    delete p;
    Arrange();
    Invalidate(kInvalDeferred);
}

// ---- VStatusBarProgressIndicator

VStatusBarProgressIndicator::VStatusBarProgressIndicator(
    VStatusBar* bar, VResourceFile* file, int16_t list, int16_t item, int32_t total, uint32_t delay)
    : fBar(bar != nullptr && bar->IsShown() ? bar : nullptr), fFile(file), fList(list), fItem(item), fTotal(total)
{
    fDeadline = VSystem::GetTicks() + delay;
}

VStatusBarProgressIndicator::~VStatusBarProgressIndicator()
{
    // Ends only a progress this object started; a job that finished before the deadline has
    // nothing to undo.
    if (fShown && fBar != nullptr)
        fBar->EndProgress();
}

uint32_t VStatusBarProgressIndicator::Now() const { return VSystem::GetTicks(); }

bool VStatusBarProgressIndicator::Progress(int32_t, int32_t delta)
{
    // A bar that was null or hidden at construction turns every call into a no-op.
    if (fBar == nullptr)
        return false;
    if (fShown) {
        fBar->AdvanceProgress(delta);
        return false;
    }
    // The signed difference survives the tick counter's wrap: with a deadline of 0xFFFFFFF0 and
    // now at 5 it is 21, so the deadline has passed.
    if (int32_t(Now() - fDeadline) >= 0) {
        fBar->BeginProgress(fFile, fList, fItem, fTotal);
        // The new indicator catches up on the steps held back: 10 and 15 before the deadline and 5
        // now advance it by 30. The clamp keeps a large sum within the 32-bit parameter.
        fBar->AdvanceProgress(int32_t(std::clamp<int64_t>(fAccumulated + delta, INT32_MIN, INT32_MAX)));
        fShown = true;
    } else {
        fAccumulated += delta;
    }
    return false;
}
