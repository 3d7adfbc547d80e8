/*
 * Carries out numbered language commands for text conversion, clocks, screens, fonts, windows and
 * the clipboard. InstallScreenCommands binds the bodies to their numbers and has to run before
 * they can be reached that way. A body reads its parameters from the CommandCall, works through
 * toolbox calls and writes back a result, variables, an array or the OK state. Window commands
 * that take a window parameter resolve it through WindowOfParameter, and windows travel as their
 * ids, with 0 for none. Bodies that check for a pending error after reading parameters return
 * before changing anything.
 */
#include "language/commands/ScreenCommands.h"

#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "host/Clock.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/SystemServices.h"
#include "language/dispatch/CommandNumbers.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// 128 to 255 of the program's character set in the Windows one.
constexpr uint8_t kToWindows[128] = {
    196, 197, 199, 201, 209, 214, 220, 225, 224, 226, 228, 227, 229, 231, 233, 232, 234, 235, 237, 236, 238, 239,
    241, 243, 242, 244, 246, 245, 250, 249, 251, 252, 134, 176, 162, 163, 167, 149, 182, 223, 174, 169, 153, 180,
    168, 164, 198, 216, 129, 177, 141, 142, 165, 181, 143, 144, 222, 254, 157, 170, 186, 166, 230, 248, 191, 161,
    172, 178, 131, 179, 253, 171, 187, 133, 160, 192, 195, 213, 140, 156, 150, 151, 147, 148, 145, 146, 247, 190,
    255, 159, 189, 128, 139, 155, 138, 154, 135, 183, 130, 132, 137, 194, 202, 193, 203, 200, 205, 206, 207, 204,
    211, 212, 173, 210, 218, 219, 217, 208, 136, 152, 175, 188, 221, 215, 184, 158, 240, 185,
};
// Like the table above it, this one is indexed by the byte minus 128, so byte 128 uses entry 0.
// Bytes below 128 are not looked up in either table. The order of the entries is therefore part of
// the data.
constexpr uint8_t kToMac[128] = {
    219, 176, 226, 196, 227, 201, 160, 224, 246, 228, 222, 220, 206, 178, 179, 182, 183, 212, 213, 210, 211, 165,
    208, 209, 247, 170, 223, 221, 207, 186, 253, 217, 202, 193, 162, 163, 173, 180, 189, 164, 172, 169, 187, 199,
    194, 240, 168, 248, 161, 177, 195, 197, 171, 181, 166, 225, 252, 255, 188, 200, 249, 218, 215, 192, 203, 231,
    229, 204, 128, 129, 174, 130, 233, 131, 230, 232, 237, 234, 235, 236, 245, 132, 241, 238, 239, 205, 133, 251,
    175, 244, 242, 243, 134, 250, 184, 167, 136, 135, 137, 139, 138, 140, 190, 141, 143, 142, 144, 145, 147, 146,
    148, 149, 254, 150, 152, 151, 153, 155, 154, 214, 191, 157, 156, 158, 159, 198, 185, 216,
};

constexpr uint8_t kEllipsis = 201;
// The limit serves two rules: SetTextResult cuts longer text down to it, while command 524 refuses
// longer clipboard text altogether.
constexpr size_t kTextResultLimit = 32000;

void SetTextResult(CommandCall& call, const std::string& text)
{
    // A text of 40,000 bytes is returned as its first 32,000. The limit applies after any
    // conversion, so bytes added for line ends count towards it.
    const size_t n = std::min(text.size(), kTextResultLimit);
    Handle h = TbHandleNew(int32_t(n));
    // Without a handle the command error is raised and no text result is set.
    if (h == nullptr) {
        ThrowCommandErrorCode(-108, kErrWrongObjectKind);
        return;
    }
    if (n > 0)
        std::memcpy(*h, text.data(), n);
    // The handle still belongs to this function after the result is set, so it is disposed in the
    // next step and must not be used afterwards.
    SetTextResultFromHandle(call, h);
    TbHandleDispose(h);
}

void MacToWindowsBody(CommandCall& call) { SetTextResult(call, MacToWindowsText(GetTextParamBytes(call, 1))); }
void WindowsToMacBody(CommandCall& call) { SetTextResult(call, WindowsToMacText(GetTextParamBytes(call, 1))); }

// 458: ticks since the start; 459: the millisecond clock.
void TicksBody(CommandCall& call)
{
    // The division turns the host clock's count into milliseconds. Multiplying by 60 before
    // dividing by 1000 keeps the fraction until the end: 17 ms gives 1020 / 1000, or 1 tick, while
    // 16 ms gives 0. The product is 64 bits wide, and only the final count is reduced to 32 bits.
    const int64_t ms = HostClockSinceStart() / 1000000;
    SetLongResult(call, int32_t(uint32_t(uint64_t(ms) * 60 / 1000)));
}
// Only the low 32 bits are kept, so the value can be negative and starts over after 4,294,967,296
// ms, about 49.7 days. It comes from a different clock call than the ticks, so the two results
// need not share a starting point.
void MillisecondsBody(CommandCall& call) { SetLongResult(call, int32_t(uint32_t(uint64_t(HostClockNow() / 1000000)))); }

// --- Screens ------------------------------------------------------------------------

void ResultOneBody(CommandCall& call) { SetLongResult(call, 1); }

// 438: the main screen's left and top, its right and bottom plus 1.
void ScreenCoordinatesBody(CommandCall& call)
{
    const TbRect screen = TbDesktopRect();
    SetLongVarParam(call, 1, screen.left);
    SetLongVarParam(call, 2, screen.top);
    // A desktop rectangle of 0, 0, 1920, 1080 is reported as 0, 0, 1921, 1081. Command 443 returns
    // the same rectangle without the added 1.
    SetLongVarParam(call, 3, int32_t(screen.right) + 1);
    SetLongVarParam(call, 4, int32_t(screen.bottom) + 1);
}

// 439: the screen is drawn in 32-bit colour.
void ScreenDepthBody(CommandCall& call)
{
    SetLongVarParam(call, 1, 32);
    SetLongVarParam(call, 2, 1);
}

void MenuBarHeightBody(CommandCall& call) { SetLongResult(call, kTbMenuBarHeight); }

// --- Fonts --------------------------------------------------------------------------

void FontListBody(CommandCall& call)
{
    // The array is emptied first because the names are appended one at a time; it is stored into
    // the parameter once the loop has finished.
    ResizeTextArrayParam(call, 1, 0);
    for (const TbFontEntry& font : TbFontTable()) {
        // The name becomes a length-prefixed string: byte 0 holds the length, capped at 255 to fit
        // that byte and the buffer, and the characters follow. A font with an empty name gets no
        // element.
        uint8_t s[256] = { uint8_t(std::min<size_t>(font.name.size(), 255)) };
        std::memcpy(s + 1, font.name.data(), s[0]);
        if (s[0] != 0)
            AppendTextArrayElement(s);
    }
    StoreArrayParam(call, 1);
}

void FontNumberBody(CommandCall& call)
{
    uint8_t name[256] = {};
    GetStringParam(call, 1, name);
    if (CommandErrorPending())
        return;
    // Starting at 0 makes 0 the answer when the lookup leaves the number untouched.
    int16_t number = 0;
    TbFontGetNumberByName(name, &number);
    SetLongResult(call, number);
}

void FontNameBody(CommandCall& call)
{
    const int32_t number = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    uint8_t name[256] = {};
    // The range is tested before the cast to 16 bits, since 65536 would otherwise become 0 and ask
    // for another font's name. An out-of-range number returns the empty string.
    if (number >= -32768 && number <= 32767)
        TbFontGetName(int16_t(number), name);
    SetStringResult(call, name);
}

// --- Windows ------------------------------------------------------------------------

// The windows a method may name: visible ones of the list, never the tool bar's strip;
// floating palettes only when asked.
bool Listable(TbWindow* w, bool withFloating)
{
    return w->visible && !w->neverFront && (withFloating || GetProcessWindowKind(w) != kWindowKindPalette);
}

// The window a parameter designates (its reference is the window's id); without the
// parameter the front window of the running process; null when none.
TbWindow* WindowOfParameter(CommandCall& call, int16_t n)
{
    // Parameters count from 1, and one can be left out by a short count or a null entry. Only then
    // does the front window stand in; a parameter given as 0 means no window.
    if (call.count >= n && call.params[n - 1] != nullptr) {
        const int32_t ref = GetLongParam(call, n);
        if (CommandErrorPending() || ref == 0)
            return nullptr;
        // The cast undoes the one in Ref, so ids above 2,147,483,647, which a method sees as
        // negative numbers, still find their window. An id whose window is not in the window list
        // counts as no window.
        TbWindow* w = TbWindowFromId(uint32_t(ref));
        return w != nullptr && TbWindowIsListed(w) ? w : nullptr;
    }
    const int16_t self = CurrentProcessNumber();
    // The list runs front to back, so the first match is the frontmost. Palettes are passed over,
    // and so are windows of other processes.
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (Listable(w, false) && ProcessOfWindow(w) == self)
            return w;
    return nullptr;
}

int32_t Ref(const TbWindow* w) { return w ? int32_t(w->id) : 0; }

// 442: the visible windows, front to back.
void WindowListBody(CommandCall& call)
{
    // The star admits palettes. Windows of every process are listed, unlike the default choice in
    // WindowOfParameter.
    const bool withFloating = IsStarParam(call, 2);
    std::vector<int32_t> found;
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (Listable(w, withFloating))
            found.push_back(Ref(w));
    // The array is stored even when nothing was found, from an empty list.
    StoreLongsIntoArrayParameter(call, 1, found);
}

void FrontmostWindowBody(CommandCall& call)
{
    const bool withFloating = IsStarParam(call, 1);
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (Listable(w, withFloating)) {
            SetLongResult(call, Ref(w));
            return;
        }
    SetLongResult(call, 0);
}

void NextWindowBody(CommandCall& call)
{
    // The search begins behind the given window, or behind the running process's front window.
    // With no starting window the result is 0.
    TbWindow* from = WindowOfParameter(call, 1);
    // Listable is not used for this walk: palettes count without a star, while hidden windows and
    // those marked neverFront are still skipped.
    for (TbWindow* w = from ? from->next : nullptr; w != nullptr; w = w->next)
        if (w->visible && !w->neverFront) {
            SetLongResult(call, Ref(w));
            return;
        }
    SetLongResult(call, 0);
}

void WindowProcessBody(CommandCall& call)
{
    TbWindow* w = WindowOfParameter(call, 1);
    SetLongResult(call, w ? ProcessOfWindow(w) : 0);
}

void ShowWindowBody(CommandCall& call)
{
    if (TbWindow* w = WindowOfParameter(call, 1))
        TbWindowShow(w);
}

void HideWindowBody(CommandCall& call)
{
    if (TbWindow* w = WindowOfParameter(call, 1))
        TbWindowHide(w);
}

void SetWindowTitleBody(CommandCall& call)
{
    uint8_t title[256] = {};
    // The title is read before the window is looked up, so a failed read leaves the window's title
    // as it was.
    GetStringParam(call, 1, title);
    if (CommandErrorPending())
        return;
    if (TbWindow* w = WindowOfParameter(call, 2))
        TbWindowSetTitle(w, title);
}

void GetWindowTitleBody(CommandCall& call)
{
    uint8_t title[256] = {};
    if (TbWindow* w = WindowOfParameter(call, 1))
        TbWindowGetTitle(w, title);
    SetStringResult(call, title);
}

void RedrawWindowBody(CommandCall& call)
{
    if (TbWindow* w = WindowOfParameter(call, 1)) {
        // The rectangle starts at 0, 0 because it is relative to the window, while bounds holds
        // its place on the desktop. TbRect takes top, left, bottom, right: bounds of 100, 50, 400,
        // 650 give 0, 0, 300, 600.
        const TbRect all { 0, 0, int16_t(w->bounds.bottom - w->bounds.top), int16_t(w->bounds.right - w->bounds.left) };
        TbWindowInvalidateRect(w, all);
    }
}

// 449: the window under a global point; the part of it hit into the third parameter.
void WindowAtPointBody(CommandCall& call)
{
    const int32_t x = GetLongParam(call, 1), y = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    TbWindow* w = nullptr;
    // TbPoint takes y before x. Clamping keeps a far-off point at the edge of the range: 70000
    // becomes 32767, where a plain cast would wrap it to 4464.
    const int16_t part = TbWindowFindAtPoint(
        TbPoint { int16_t(std::clamp<int32_t>(y, -32768, 32767)), int16_t(std::clamp<int32_t>(x, -32768, 32767)) }, &w);
    if (call.count >= 3 && call.params[2] != nullptr)
        SetLongVarParam(call, 3, w != nullptr ? part : 0);
    // A window marked neverFront still reports its part in the third parameter, but its reference
    // is withheld and the result is 0.
    SetLongResult(call, w != nullptr && !w->neverFront ? Ref(w) : 0);
}

// 445: the kind a method sees: 8 a document, 14 a palette, 9 a dialog, else 0.
void WindowKindBody(CommandCall& call)
{
    TbWindow* w = WindowOfParameter(call, 1);
    int32_t kind = 0;
    // A missing window is switched on as 0 and falls to the default, so its answer is the same 0
    // as for a kind not listed.
    switch (w ? GetProcessWindowKind(w) : 0) {
    case 1: kind = 8; break;
    case 2:
    case 3: kind = 14; break;
    case 4:
    case 5:
    case 6: kind = 9; break;
    default: break;
    }
    SetLongResult(call, kind);
}

// 160: the content filled with the background.
void EraseWindowBody(CommandCall& call)
{
    TbWindow* w = WindowOfParameter(call, 1);
    if (w == nullptr)
        return;
    // The erase rectangle is in the window's own coordinates, so the window's port has to be set
    // before the erase.
    PortSetter port(&w->port);
    TbRectErase(TbRect { 0, 0, int16_t(w->bounds.bottom - w->bounds.top), int16_t(w->bounds.right - w->bounds.left) });
}

// 443: the content rectangle, in the coordinates of the frame's client area (the
// desktop here).
void GetWindowRectBody(CommandCall& call)
{
    TbRect r {};
    // A reference of -1 asks for the whole desktop. It has to be tested before WindowOfParameter,
    // which would look it up as a window id.
    if (call.count >= 5 && call.params[4] != nullptr && GetLongParam(call, 5) == -1) {
        r = TbDesktopRect();
    } else if (TbWindow* w = WindowOfParameter(call, 5)) {
        r = w->bounds;
    } else {
        // With no window the four variables keep their values.
        return;
    }
    SetLongVarParam(call, 1, r.left);
    SetLongVarParam(call, 2, r.top);
    SetLongVarParam(call, 3, r.right);
    SetLongVarParam(call, 4, r.bottom);
}

// 444: moved and sized when either differs from what the window has.
void SetWindowRectBody(CommandCall& call)
{
    const int32_t left = GetLongParam(call, 1), top = GetLongParam(call, 2);
    const int32_t right = GetLongParam(call, 3), bottom = GetLongParam(call, 4);
    if (CommandErrorPending())
        return;
    TbWindow* w = WindowOfParameter(call, 5);
    // An empty or inverted rectangle changes nothing: left 100 with right 100 has a width of 0.
    // The upper bound is there because the resize below takes 16-bit sizes.
    if (w == nullptr || right - left < 1 || bottom - top < 1 || right - left > 32767 || bottom - top > 32767)
        return;
    auto clamp = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
    // Position and size are compared separately, so a window going from 10, 10, 110, 60 to 20, 10,
    // 120, 60 is moved but not resized, its width staying 100.
    if (left != w->bounds.left || top != w->bounds.top)
        TbWindowMove(w, clamp(left), clamp(top), false);
    if (right - left != w->bounds.right - w->bounds.left || bottom - top != w->bounds.bottom - w->bounds.top)
        TbWindowResize(w, int16_t(right - left), int16_t(bottom - top), true);
}

// 453: a window with a maximise box fills the desktop below its title bar, within
// the largest size its process window allows.
void MaximizeWindowBody(CommandCall& call)
{
    SetWindowZoomState(WindowOfParameter(call, 1), kZoomStateMaximized);
}

// 454: a maximised window goes back to where it was.
void RestoreWindowBody(CommandCall& call)
{
    SetWindowZoomState(WindowOfParameter(call, 1), kZoomStateNormal);
}

// 452: the drag follows the mouse on the main fiber, from where the cursor is, over
// the screen the windows in front leave free.
int32_t DragFrontWindowOnMain()
{
    return StartWindowDrag(TbWindowGetFront()) ? 1 : 0;
}

void DragFrontWindowBody(CommandCall&)
{
    const SchedulerHooks& hooks = TheSchedulerHooks();
    // The hook is optional and is tested before it is called. When the running process is a web
    // connection, no drag is started.
    if (hooks.isWebConnection && hooks.isWebConnection(CurrentProcessNumber()))
        return;
    int32_t moved = 0;
    RunOnMainFiber(reinterpret_cast<MainFiberRoutine>(&DragFrontWindowOnMain), &moved);
}

// --- The clipboard --------------------------------------------------------------------

constexpr ResType kTextType = 0x54455854; // 'TEXT'

// 400: the size of the clipboard's data of a type named by its first four characters.
void ClipboardDataSizeBody(CommandCall& call)
{
    uint8_t type[256] = {};
    GetStringParam(call, 1, type);
    if (CommandErrorPending())
        return;
    // Byte 0 is the length. A name shorter than four characters cannot form a type and gives 0;
    // characters after the fourth are ignored.
    if (type[0] < 4) {
        SetLongResult(call, 0);
        return;
    }
    // The first character goes into the highest byte, so "TEXT" gives 0x54455854, the value of
    // kTextType.
    const ResType t = ResType(type[1]) << 24 | ResType(type[2]) << 16 | ResType(type[3]) << 8 | ResType(type[4]);
    // No handle is passed because only the returned size is wanted; a negative return is turned
    // into 0 below.
    const int32_t size = TbScrapGet(nullptr, t, nullptr);
    SetLongResult(call, size > 0 ? size : 0);
}

// 523: the clipboard emptied and given the text.
void SetTextToClipboardBody(CommandCall& call)
{
    const std::string text = GetTextParamBytes(call, 1);
    if (CommandErrorPending())
        return;
    // The clipboard is cleared only after the text has been read without error, so a bad parameter
    // leaves its contents alone. The text is stored as it is, with no character set or line end
    // conversion.
    TbScrapClear();
    SetOK(TbScrapPut(int32_t(text.size()), kTextType, text.data()) == noErr);
}

// 524: the clipboard's text when it holds 1 to 32,000 characters.
void GetTextFromClipboardBody(CommandCall& call)
{
    Handle h = TbHandleNew(0);
    const int32_t size = h != nullptr ? TbScrapGet(h, kTextType, nullptr) : -1;
    // Longer text is refused, not cut: 32,000 characters are returned with OK set to true, while
    // 32,001 give an empty text and OK set to false. A failed handle counts as size -1 and ends
    // the same way.
    const bool ok = size >= 1 && size <= int32_t(kTextResultLimit);
    // The string is built with an explicit size, so zero bytes inside the text are kept. The
    // handle is disposed only after this use.
    SetTextResult(call, ok ? std::string(*h, size_t(size)) : std::string());
    if (h != nullptr)
        TbHandleDispose(h);
    SetOK(ok);
}

} // namespace

std::string MacToWindowsText(const std::string& text)
{
    std::string out;
    // The output can outgrow the input, because a return becomes two bytes and an ellipsis three;
    // the extra eighth leaves room for some of that growth.
    out.reserve(text.size() + text.size() / 8);
    // Reading the bytes as unsigned keeps those from 128 up positive, which both the comparison
    // and the table index rely on.
    for (unsigned char c : text) {
        if (c == 13) {
            out += "\r\n";
        } else if (c == kEllipsis) {
            out += "...";
        } else {
            out += char(c >= 128 ? kToWindows[c - 128] : c);
        }
    }
    return out;
}

std::string WindowsToMacText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Dropping byte 10 turns a CR LF pair back into a lone CR. A byte 10 with no 13 before it
        // disappears too, so "a", 10, "b" becomes "ab". Three dots are not joined into an ellipsis
        // again, so a text holding one does not survive the round trip unchanged.
        if (c == 10)
            continue;
        out += char(c >= 128 ? kToMac[c - 128] : c);
    }
    return out;
}

void InstallScreenCommands()
{
    RegisterCommandBody(463, MacToWindowsBody);
    RegisterCommandBody(464, WindowsToMacBody);
    RegisterCommandBody(458, TicksBody);
    RegisterCommandBody(459, MillisecondsBody);
    // Commands 437 and 441 share one body, which answers 1 without reading a parameter.
    RegisterCommandBody(437, ResultOneBody);
    RegisterCommandBody(441, ResultOneBody);
    RegisterCommandBody(438, ScreenCoordinatesBody);
    RegisterCommandBody(439, ScreenDepthBody);
    RegisterCommandBody(440, MenuBarHeightBody);
    RegisterCommandBody(460, FontListBody);
    RegisterCommandBody(461, FontNumberBody);
    RegisterCommandBody(462, FontNameBody);
    RegisterCommandBody(442, WindowListBody);
    RegisterCommandBody(447, FrontmostWindowBody);
    RegisterCommandBody(448, NextWindowBody);
    RegisterCommandBody(446, WindowProcessBody);
    RegisterCommandBody(435, ShowWindowBody);
    RegisterCommandBody(436, HideWindowBody);
    RegisterCommandBody(213, SetWindowTitleBody);
    RegisterCommandBody(450, GetWindowTitleBody);
    RegisterCommandBody(456, RedrawWindowBody);
    RegisterCommandBody(443, GetWindowRectBody);
    RegisterCommandBody(444, SetWindowRectBody);
    RegisterCommandBody(449, WindowAtPointBody);
    RegisterCommandBody(445, WindowKindBody);
    RegisterCommandBody(160, EraseWindowBody);
    RegisterCommandBody(452, DragFrontWindowBody);
    RegisterCommandBody(453, MaximizeWindowBody);
    RegisterCommandBody(454, RestoreWindowBody);
    RegisterCommandBody(400, ClipboardDataSizeBody);
    RegisterCommandBody(523, SetTextToClipboardBody);
    RegisterCommandBody(524, GetTextFromClipboardBody);
}
