/*
 * Shows the text of MESSAGE in one of two places: a program-wide box made on first use, or the
 * running process's current window, written piece by piece. The box is held in file-level
 * variables and checked against its window id before use. The process window is kept as an id in
 * the language state and looked up anew for each operation, so without a window the drawing calls
 * do nothing. Measuring and drawing pieces share one font setup, so that the measured widths match
 * what is drawn.
 */
#include "forms/entry/MessageBox.h"

#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/TextBox.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "language/runtime/LanguageProcess.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/windows/SystemText.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdio>

namespace {

TbWindow* gWindow = nullptr;
uint32_t gWindowId = 0;
bool gFramed = false;

// The window may have been closed with the process that showed it: then it is gone.
TbWindow* Live()
{
    // The stored pointer is only compared here, not followed, so it may be stale. Asking by id
    // also tells the box from a different window at the same address under another id.
    if (gWindow != nullptr && TbWindowFromId(gWindowId) != gWindow)
        gWindow = nullptr;
    return gWindow;
}
constexpr int16_t kWidth = 480, kHeight = 220;
// A coordinate below kParked counts as parked, and both then move by kUnpark: a window at left
// -9800, top -9900 comes back at 200, 100.
constexpr int16_t kParked = -5000, kUnpark = 10000;

void Echo(const std::string& text)
{
    const std::string line = DialogEchoLine("message", DialogVariables { { "mess0", text } });
    if (!line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

TbWindow* LanguageMessageWindow() { return Live(); }

void DisposeLanguageMessageWindow()
{
    if (Live() != nullptr)
        TbWindowDispose(gWindow);
    gWindow = nullptr;
}

void ShowLanguageMessageBox(const std::string& text)
{
    // A started headless display gets both the echo and the drawn window; a display not yet
    // started gets the echo alone.
    if (!HostDisplayIsStarted() || HostDisplayIsHeadless())
        Echo(text);
    if (!HostDisplayIsStarted())
        return;
    if (Live() == nullptr) {
        const TbRect area = gAlertDialogServices.MainWindowContentRect();
        // Centred across, with a third of the spare height above: in an area of 800 by 600 at the
        // origin, left is (800 - 480) / 2 = 160 and top is (600 - 220) / 3 = 126.
        const int16_t left = int16_t(area.left + (area.right - area.left - kWidth) / 2);
        const int16_t top = int16_t(area.top + (area.bottom - area.top - kHeight) / 3);
        const uint8_t title[] = { 7, 'M', 'e', 's', 's', 'a', 'g', 'e' };
        gWindow = TbWindowNew(TbRect { top, left, int16_t(top + kHeight), int16_t(left + kWidth) }, title, false, false,
                              false, 0, true);
        if (gWindow == nullptr)
            return;
        // Kept beside the pointer because Live() drops the window once this id no longer leads to
        // it.
        gWindowId = gWindow->id;
    }
    // A window parked off screen comes back.
    if (gWindow->bounds.left < kParked || gWindow->bounds.top < kParked)
        TbWindowMove(gWindow, int16_t(gWindow->bounds.left + kUnpark), int16_t(gWindow->bounds.top + kUnpark), true);
    if (!gWindow->visible)
        TbWindowShow(gWindow);
    gAlertDialogServices.SetArrowCursor();
    PortSetter port(&gWindow->port);
    const int16_t width = int16_t(gWindow->port.portRect.right - gWindow->port.portRect.left);
    TbRect box { 40, 60, 180, int16_t(width - 60) };
    TbRect inside = box;
    TbRectInset(&inside, 2, 2);
    // Wiped first, so that a short message leaves nothing of a longer one before it.
    TbRectErase(inside);
    TbRect frame = box;
    TbRectInset(&frame, -1, -1);
    TbRectFrame(frame);
    // The shadow is two strips one pixel thick, to the right of the frame and below it. In a
    // window 480 wide the frame spans 59 to 421 across and 39 to 181 down, so the strips lie at x
    // 421 and y 181.
    TbRectPaint(TbRect { int16_t(frame.top + 1), frame.right, int16_t(frame.bottom + 1), int16_t(frame.right + 1) });
    TbRectPaint(TbRect { frame.bottom, int16_t(frame.left + 1), int16_t(frame.bottom + 1), int16_t(frame.right + 1) });
    TbRect textBox = box;
    TbRectInset(&textBox, 5, 5);
    TbTextSetFont(1);
    TbTextSetSize(0);
    TbTextSetStyle(0);
    DrawTextBox(text.data(), int32_t(text.size()), textBox, 0);
    TbWindowsMarkScreenChanged();
}

namespace {

TbWindow* ProcessWindow()
{
    const uint32_t id = CurrentLanguageProcess().currentWindowId;
    return id != 0 ? TbWindowFromId(id) : nullptr;
}

// The message font in the current port.
void UseMessageFont()
{
    TbTextSetFont(1);
    TbTextSetSize(0);
    TbTextSetStyle(0);
}

int16_t Ascent()
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    return info.ascent;
}

}  // namespace

void SetProcessMessageWindow(TbWindow* window)
{
    // Where no language state is kept for the process, there is no message to write.
    LanguageProcessState* state = KeptLanguageProcess();
    if (!state)
        return;
    LanguageProcessState& process = *state;
    // Id 0 stands for no window, which ProcessWindow() turns into null. The text position restarts
    // even when the same window is set again.
    process.currentWindowId = window ? window->id : 0;
    process.messageX = process.messageY = 0;
}

bool ProcessMessageWindowSize(int16_t* width, int16_t* height)
{
    TbWindow* w = ProcessWindow();
    if (!w)
        return false;
    *width = int16_t(w->port.portRect.right - w->port.portRect.left);
    *height = int16_t(w->port.portRect.bottom - w->port.portRect.top);
    return true;
}

void MessageFontMetrics(int16_t* charWidth, int16_t* lineHeight)
{
    TbWindow* w = ProcessWindow();
    // Without a process window the metrics come from the current port. Both results are held to at
    // least 1, so a caller can divide or step by them.
    PortSetter port;
    if (w)
        TbPortSetCurrent(&w->port);
    UseMessageFont();
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    *lineHeight = int16_t(std::max(1, info.ascent + info.descent + info.leading));
    *charWidth = std::max<int16_t>(1, TbTextMeasureBytes("0", 0, 1));
}

int16_t MeasureMessagePiece(const std::string& text)
{
    TbWindow* w = ProcessWindow();
    PortSetter port;
    if (w)
        TbPortSetCurrent(&w->port);
    UseMessageFont();
    // The length goes as a 16-bit number, so longer text is cut at 32767 bytes; 40000 would turn
    // negative.
    return TbTextMeasureBytes(text.data(), 0, int16_t(std::min<size_t>(text.size(), 32767)));
}

void SetMessageWindowsFramed(bool on) { gFramed = on; }
bool MessageWindowsFramed() { return gFramed; }

void DrawProcessMessageFrame(int16_t y)
{
    TbWindow* w = ProcessWindow();
    if (!w || !gFramed)
        return;
    PortSetter port(&w->port);
    const TbRect& r = w->port.portRect;
    DrawInterfaceObject(TbRect { int16_t(r.top + y), r.left, r.bottom, r.right }, nullptr, nullptr);
    TbWindowsMarkScreenChanged();
}

void DrawProcessMessagePiece(int16_t x, int16_t y, const std::string& text)
{
    TbWindow* w = ProcessWindow();
    if (!w)
        return;
    PortSetter port(&w->port);
    UseMessageFont();
    const int16_t n = int16_t(std::min<size_t>(text.size(), 32767));
    const int16_t width = TbTextMeasureBytes(text.data(), 0, n);
    // Mirrors the piece so that x becomes its distance from the right edge: in a window 400 wide,
    // a piece 50 wide at x 10 moves to 340 and ends at 390.
    if (SystemIsRightToLeft())
        x = int16_t(w->port.portRect.right - w->port.portRect.left - x - width);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    if (gFramed) {
        // Over the frame: only the glyphs.
        TbTextSetMode(1);
    } else {
        // Copy mode: the piece's own background goes first.
        TbTextSetMode(0);
        TbRectErase(TbRect { y, x, int16_t(y + info.ascent + info.descent + info.leading), int16_t(x + width) });
    }
    // y is the top of the line but text is drawn from its baseline, hence the added ascent.
    TbPenSetLocation(x, int16_t(y + Ascent()));
    TbTextDrawBytes(text.data(), 0, n);
    TbWindowsMarkScreenChanged();
}

void ScrollProcessMessageWindow(int16_t lineHeight)
{
    TbWindow* w = ProcessWindow();
    if (!w)
        return;
    PortSetter port(&w->port);
    TbWindowScrollRect(w, w->port.portRect, 0, int16_t(-lineHeight), nullptr);
    const TbRect& r = w->port.portRect;
    // The strip is the line uncovered at the bottom: with the bottom at 300 and lines of 16, it
    // runs from 284 to 300.
    const TbRect strip { int16_t(r.bottom - lineHeight), r.left, r.bottom, r.right };
    if (gFramed)
        DrawInterfaceObject(strip, nullptr, nullptr);
    else
        TbRectErase(strip);
    TbWindowsMarkScreenChanged();
}
