// What the framework's core asks of the windows layer before that layer exists: the
// click record that click counting reads, the frame margins of a document window, and
// a table of window-layer services. Each service may be null; the system then answers
// what a program without a window sees (a 1024 x 768 screen, no main window, a
// menu bar of 19 pixels). The windows layer fills the table when it starts.
#pragma once

#include <cstdint>

class VObject;
struct TbEventRecord;
struct TbWindow;

// A click as the event layer records it.
struct ClickRecord {
    bool notCounting = false; // its owner asked that it count for no double click
    int32_t x = 0, y = 0;     // screen pixels
    uint32_t tick = 0;        // the event's tick
};

// The four frame margins that a document frame reports, in pixels.
struct WindowFrameMargins {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

// A rectangle of screen pixels: position and size.
struct ScreenArea {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct WindowServices {
    void (*getScreenSize)(int32_t& width, int32_t& height) = nullptr;
    int32_t (*getMenuBarHeight)() = nullptr;
    // The native handle of the main window, 0 when there is none.
    intptr_t (*getMainWindow)() = nullptr;
    // The main window's client area in screen coordinates; false without one.
    bool (*getMainContentArea)(ScreenArea& area) = nullptr;
    // The caret blink interval in ticks.
    uint32_t (*getCaretTicks)() = nullptr;
    // The desktop rectangle that title strips are tested against.
    bool (*getDesktopArea)(ScreenArea& area) = nullptr;
    // A window or frame that a task owns: whether it wants its idle call now, the
    // idle call, and showing or hiding it. Without them no window idles.
    bool (*windowWantsIdle)(VObject* window) = nullptr;
    void (*windowIdle)(VObject* window, int32_t phase) = nullptr;
    void (*windowShow)(VObject* window, bool show) = nullptr;
    // What a task's own event loop gives the windows it owns (VTask). Without them the
    // loop only idles its windows.
    TbWindow* (*toolboxWindowOf)(VObject* window) = nullptr;
    bool (*windowIsActive)(VObject* window) = nullptr;
    void (*windowSelect)(VObject* window) = nullptr;
    // A press or a release, as the window's click.
    void (*windowClick)(VObject* window, const TbEventRecord& event) = nullptr;
    // The mouse came to a screen point: the hover follows it.
    void (*windowMouseMoved)(VObject* window, int16_t h, int16_t v) = nullptr;
    void (*windowKey)(VObject* window, const TbEventRecord& event) = nullptr;
    void (*windowNotify)(VObject* window, int32_t code) = nullptr;
    void (*windowZoom)(VObject* window) = nullptr;
    // The window's update drawn between the begin and end of the update.
    void (*windowDrawUpdate)(VObject* window) = nullptr;
    void (*hideTips)() = nullptr;
};

// The one table of the process.
inline WindowServices& TheWindowServices()
{
    static WindowServices services;
    return services;
}

inline constexpr int32_t kHeadlessScreenWidth = 1024;
inline constexpr int32_t kHeadlessScreenHeight = 768;
inline constexpr int32_t kHeadlessMenuBarHeight = 19;
inline constexpr uint32_t kHeadlessCaretTicks = 32; // 530 ms, the usual blink
