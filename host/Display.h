// The display: one SDL2 window, the frame window, whose content is the screen surface
// (a cairo ARGB32 image surface the window layer draws into); or, headless, the same
// screen and message queue kept in memory with no window at all. Headless is chosen by
// SEVENQ_HEADLESS=1, by the start options, or when there is no display to open.
//
// Input from SDL (or handed to InjectEvent) is translated into host messages, numbered
// and packed as the frame window's procedure expects them, in one queue that the layers
// above read. Screen coordinates are the window's client area, its top-left at 0,0.
// The key and pointer state of host/InputState.h follows the same translation.
//
// SIGTERM, SIGHUP and SIGINT do not stop the program where it stands: their handler writes to a
// self-pipe, and the next pump turns that into the quit flag and a log-off request
// (kHostMsgQueryEndSession with kHostEndSessionLogOff), so the program quits through
// its normal path. SDL's own signal handlers are turned off for that reason.
//
// Everything here runs on the one program thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
union SDL_Event;

struct HostRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Whether `inner` lies wholly inside this rectangle.
    bool Contains(const HostRect& inner) const
    {
        return inner.left >= left && inner.top >= top && inner.right <= right && inner.bottom <= bottom;
    }
    bool operator==(const HostRect&) const = default;
};

// Message numbers: the values the frame and document window procedures are written
// against.
enum : uint32_t {
    kHostMsgMove = 0x0003,            // lParam: the client area's new x, y
    kHostMsgSize = 0x0005,            // wParam kHostSize...; lParam: width, height
    kHostMsgActivate = 0x0006,        // wParam 1 active, 0 inactive
    kHostMsgSetFocus = 0x0007,
    kHostMsgKillFocus = 0x0008,
    kHostMsgPaint = 0x000F,           // the screen must be shown again (at most one queued)
    kHostMsgClose = 0x0010,           // the user closes the frame
    kHostMsgQueryEndSession = 0x0011, // lParam kHostEndSessionLogOff: the session ends
    kHostMsgActivateApp = 0x001C,     // wParam 1 the program became active, 0 it left
    kHostMsgKeyDown = 0x0100,         // wParam virtual key; lParam key data (below)
    kHostMsgKeyUp = 0x0101,
    kHostMsgChar = 0x0102,            // wParam the character (a Unicode code point)
    kHostMsgSysKeyDown = 0x0104,      // keys while Alt is down, and F10
    kHostMsgSysKeyUp = 0x0105,
    kHostMsgSysChar = 0x0106,
    kHostMsgMouseMove = 0x0200,       // wParam kHostMk... bits; lParam x, y
    kHostMsgLButtonDown = 0x0201,
    kHostMsgLButtonUp = 0x0202,
    kHostMsgLButtonDblClk = 0x0203,
    kHostMsgRButtonDown = 0x0204,
    kHostMsgRButtonUp = 0x0205,
    kHostMsgRButtonDblClk = 0x0206,
    kHostMsgMButtonDown = 0x0207,
    kHostMsgMButtonUp = 0x0208,
    kHostMsgMButtonDblClk = 0x0209,
    kHostMsgMouseWheel = 0x020A,      // wParam: delta (120 a notch) << 16 | kHostMk...; lParam x, y
    kHostMsgDropFiles = 0x0233,       // texts: the dropped file's path (UTF-8)
    // The program's own: another instance was started; texts: its arguments.
    kHostMsgInstanceActivate = 0x8001,
};

// The button and modifier bits of the mouse messages' wParam.
enum : uint32_t {
    kHostMkLButton = 0x0001,
    kHostMkRButton = 0x0002,
    kHostMkShift = 0x0004,
    kHostMkControl = 0x0008,
    kHostMkMButton = 0x0010,
};

// wParam of kHostMsgSize.
enum : uint32_t {
    kHostSizeRestored = 0,
    kHostSizeMinimized = 1,
    kHostSizeMaximized = 2,
};

// lParam of the log-off request: negative as a 32-bit value.
inline constexpr int64_t kHostEndSessionLogOff = int32_t(0x80000000u);

// Key data in lParam of the key messages: bits 0..15 the repeat count (1), 16..23 the
// scan code, bit 24 an extended key (the arrows and their block, the right Control and
// Alt, the keypad's Enter and divide), bit 29 Alt is down, bit 30 the key was already
// down (auto-repeat), bit 31 the key goes up.
inline constexpr int64_t kHostKeyExtended = int64_t(1) << 24;
inline constexpr int64_t kHostKeyAltDown = int64_t(1) << 29;
inline constexpr int64_t kHostKeyWasDown = int64_t(1) << 30;
inline constexpr int64_t kHostKeyGoesUp = int64_t(1) << 31;

// Two 16-bit coordinates in one lParam, x in the low half, both signed.
inline int64_t HostMakeLParam(int32_t low, int32_t high)
{
    return int64_t((uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16)));
}
inline int16_t HostLParamLow(int64_t lParam) { return int16_t(uint16_t(uint64_t(lParam) & 0xFFFF)); }
inline int16_t HostLParamHigh(int64_t lParam) { return int16_t(uint16_t((uint64_t(lParam) >> 16) & 0xFFFF)); }

struct HostMessage {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    uint32_t time = 0;     // milliseconds, from the event
    int32_t x = 0;         // the pointer at the time, screen coordinates
    int32_t y = 0;
    // The modifier keys down when the display posted it (kHostMsgKey... bits), -1 when
    // not known: a chord typed faster than the program reads it keeps its modifiers.
    int16_t keys = -1;
    std::vector<std::string> texts; // dropped files, another instance's arguments
};
inline constexpr int16_t kHostMsgKeyShift = 1;
inline constexpr int16_t kHostMsgKeyControl = 2;
inline constexpr int16_t kHostMsgKeyAlt = 4;
inline constexpr int16_t kHostMsgKeyCapsLock = 8;

// The double-click rule: a second press of the same button within this time and this
// distance (either way) of the first.
inline constexpr uint32_t kHostDoubleClickMs = 500;
inline constexpr int32_t kHostDoubleClickDistance = 2;

// The headless screen when nothing says otherwise, which is also the headless work area.
inline constexpr int32_t kHostHeadlessWidth = 1024;
inline constexpr int32_t kHostHeadlessHeight = 768;

struct HostDisplayOptions {
    bool headless = false;      // headless even when a display could be opened
    int32_t headlessWidth = kHostHeadlessWidth;   // the headless work area
    int32_t headlessHeight = kHostHeadlessHeight;
};

// Chooses SDL or headless and starts SDL's video when there is a display. Idempotent
// while started. 0, or an errno value (nothing is started then).
int HostDisplayStart(const HostDisplayOptions& options = {});
// Destroys the frame if it exists, drops the queue and stops SDL.
void HostDisplayStop();
bool HostDisplayIsStarted();
bool HostDisplayIsHeadless();

// The usable area of the monitor nearest to `near` (the first monitor for an empty
// rectangle); headless, the headless work area.
HostRect HostDisplayWorkArea(const HostRect& near);

// Creates the frame window over `frame` (its client area, screen coordinates) with a
// white screen surface of its size. 0, or an errno value (EEXIST when a frame exists,
// EINVAL for an empty rectangle, EIO when SDL refuses).
int HostDisplayCreateFrame(const HostRect& frame, const std::string& titleUtf8, bool show);
void HostDisplayDestroyFrame();
bool HostDisplayHasFrame();
// The frame's client area now (after the user moved or sized it); empty without a frame.
HostRect HostDisplayFrameRect();
void HostDisplaySetTitle(const std::string& titleUtf8);
std::string HostDisplayTitle();
void HostDisplayShowFrame(bool show);
bool HostDisplayFrameVisible();
// Brings the frame to the front, restoring it when it was minimized.
void HostDisplayRaiseFrame();

// The screen: the frame's content, null without a frame. A new surface replaces it
// when the frame's size changes (the old pixels are kept where they fit), so hold it
// only until the next kHostMsgSize.
cairo_surface_t* HostDisplayScreenSurface();
// Where an input method composes: the caret's rectangle on the screen (headless it is
// only kept). Typed and composed text comes as character messages either way.
void HostDisplaySetTextInputRect(const HostRect& rect);
HostRect HostDisplayTextInputRect();
// Shows the screen surface in the window (nothing headless). Counts the calls.
void HostDisplayPresent();
uint32_t HostDisplayPresentCount();
// Called at every present, headless too, with the screen as it is shown (a test
// looks at what a modal loop showed); null removes it.
void HostDisplaySetPresentHook(std::function<void()> hook);

// Translates one SDL event into host messages, exactly as the pump does with the
// events SDL delivers. The event's memory stays the caller's.
void InjectEvent(const SDL_Event& event);

// Waits up to `timeoutMs` for input (SDL, the signal pipe, watched descriptors),
// translates what came and serves the pipe and the watches. Headless it waits on the
// pipe and the watches with poll(2). Answers whether any message was queued.
bool HostDisplayPump(uint32_t timeoutMs);

// The queue, oldest first.
size_t HostDisplayMessageCount();
bool HostDisplayPeekMessage(HostMessage& message);
bool HostDisplayGetMessage(HostMessage& message);
void HostDisplayPostMessage(HostMessage message);
void HostDisplayFlushMessages();

// Calls `onReadable` from the pump whenever `fd` is readable (with `forWriting`: when
// it can take more bytes); one callback per descriptor (a second call replaces it).
void HostDisplayWatchFd(int fd, std::function<void()> onReadable, bool forWriting = false);
void HostDisplayUnwatchFd(int fd);

// The self-pipe and the handlers of SIGTERM, SIGHUP and SIGINT (idempotent). 0 or an errno.
int HostSignalsInstall();
// Puts the previous handlers back and closes the pipe.
void HostSignalsRemove();
// Set when a quit signal was served by the pump; the signal's number, 0 for none.
bool HostQuitRequested();
int HostQuitSignal();
void HostClearQuitRequest();
