#include "forms/entry/MessageBox.h"

#include "forms/runtime/TextBox.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cstdio>

namespace {

TbWindow* gWindow = nullptr;
uint32_t gWindowId = 0;

// The window may have been closed with the process that showed it: then it is gone.
TbWindow* Live()
{
    if (gWindow != nullptr && TbWindowFromId(gWindowId) != gWindow)
        gWindow = nullptr;
    return gWindow;
}
constexpr int16_t kWidth = 480, kHeight = 220;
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
    if (!HostDisplayIsStarted() || HostDisplayIsHeadless())
        Echo(text);
    if (!HostDisplayIsStarted())
        return;
    if (Live() == nullptr) {
        const TbRect area = gAlertDialogServices.MainWindowContentRect();
        const int16_t left = int16_t(area.left + (area.right - area.left - kWidth) / 2);
        const int16_t top = int16_t(area.top + (area.bottom - area.top - kHeight) / 3);
        const uint8_t title[] = { 7, 'M', 'e', 's', 's', 'a', 'g', 'e' };
        gWindow = TbWindowNew(TbRect { top, left, int16_t(top + kHeight), int16_t(left + kWidth) }, title, false, false,
                              false, 0, true);
        if (gWindow == nullptr)
            return;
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
    TbRectErase(inside);
    TbRect frame = box;
    TbRectInset(&frame, -1, -1);
    TbRectFrame(frame);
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
