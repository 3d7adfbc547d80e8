// The frame window's behaviours on the display: there are no window procedures;
// the layer's event source (FramePumpEvents) takes the display's messages and does
// what each asks directly.
//
// - Mouse buttons, keys and characters become layer events (the key message holds
//   the character in its low byte and the key code in the next); a key held down
//   repeats as auto-key events.
// - Focus changes of the frame become suspend and resume events (kind 15), which the
//   routing turns into activate events.
// - Control with the right button held drags the window under the pointer; the left
//   button pressed in a title bar moves the window, in a size box sizes it, until it
//   is released (a window behind a modal dialog is not reached). The screen is
//   composited again, and the menu bar drawn over it, after each pump that changed
//   what the windows show.
// - A press in the menu bar ends the pump: what follows it is left to the menu it
//   opens. The wheel goes to the framework window under the pointer.
// - The frame's size is the layer's desktop.
// - A dropped file is opened as a document (FrameServices::openDocument).
// - Closing the frame asks the application to quit; the end of the session
//   (SIGTERM, SIGHUP and a log-off) takes the log-off path.
// - Another instance's hand-over (the single-instance socket, a bounded request)
//   brings the frame to the front; each of its arguments that is not an option
//   ("-...") is opened as a document.
// - A window whose form has equal minimum and maximum width (height) has no left
//   and right (top and bottom) sizing edges; sizing stays within its track sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TbWindow;
struct TbEventRecord;

struct FrameServices {
    // Opens a file as a document (the database or a document of it); null: ignored.
    std::function<void(const std::string& path)> openDocument;
};
FrameServices& TheFrameServices();

// Border parts of a window, as a hit test answers them.
enum : int16_t {
    kHitNowhere = 0,
    kHitCaption = 2,
    kHitLeft = 10,
    kHitRight = 11,
    kHitTop = 12,
    kHitTopLeft = 13,
    kHitTopRight = 14,
    kHitBottom = 15,
    kHitBottomLeft = 16,
    kHitBottomRight = 17,
};
// The hit narrowed for a window of fixed width and/or height (the width rule first).
int16_t NarrowHitTest(int16_t hit, bool fixedWidth, bool fixedHeight);

// Minimum and maximum outer sizes: the window's bounds in its process-window entry
// plus the frame margins, each limited to the screen.
struct TrackSizes {
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};
TrackSizes WindowTrackSizes(TbWindow* window, int32_t marginWidth, int32_t marginHeight, int32_t screenWidth,
                            int32_t screenHeight);
// Sizes a window's content within its track sizes (no margins).
void SizeProcessWindowWithin(TbWindow* window, int32_t width, int32_t height);

// What the program's event loop hands a framework window (a toolbox window that
// carries a VWindow): a press in its content goes to its DispatchClick (window
// coordinates) and the release to the window the press went to; key downs and auto
// keys to the front window's KeyDown; its update draws the tree within the update;
// activation its activate or deactivate notification. Answers whether a framework
// window took the event. The wheel, which is no toolbox event, goes from the display
// straight to the DispatchWheel of the framework window under the pointer.
bool ServeFrameworkWindowEvent(const TbEventRecord& event);

// What a framework task's own event loop gives the windows it owns (the window
// services of VTask), and the hook that makes a window attached to such a task its
// process's.
void InstallTaskWindowServices();

// A toolbox window that is no framework window but reads a control-click as its
// context click: a right press in its content is posted to it as one. Off again
// before the window goes.
void SetWindowTakesContextClicks(TbWindow* window, bool on);

// The layer's desktop takes the frame's size (at its creation and when it is sized).
void FitDesktopToFrame();

// Waits at most `waitMs` for the display's input and posts what came.
void FramePumpEvents(uint32_t waitMs);
// The window being dragged with Control and the right button, or null.
TbWindow* FrameDragWindow();
// The window that a left press in its title bar or size box is moving or sizing, or null.
TbWindow* FrameTrackedWindow();
// Makes the frame the layer's event source and the layer's routines its entries.
void InstallFrameWindow();
