// The frame window's behaviours on the display: there are no window procedures;
// the layer's event source (FramePumpEvents) takes the display's messages and does
// what each asks directly.
//
// - Mouse buttons, keys and characters become layer events (the key message holds
//   the character in its low byte and the key code in the next); a key held down
//   repeats as auto-key events.
// - Focus changes of the frame become suspend and resume events (kind 15), which the
//   routing turns into activate events.
// - Control with the right button held drags the window under the pointer.
// - A dropped file is opened as a document (FrameServices::openDocument).
// - Closing the frame asks the application to quit; the end of the session
//   (SIGTERM, SIGHUP and a log-off) takes the log-off path.
// - Another instance's hand-over (the single-instance socket) brings the frame to
//   the front; its arguments, bounded by the socket's request size, are offered to
//   FrameServices::openDocument one by one, never run as a command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TbWindow;

struct FrameServices {
    // Opens a file as a document (the database or a document of it); null: ignored.
    std::function<void(const std::string& path)> openDocument;
};
FrameServices& TheFrameServices();

// Waits at most `waitMs` for the display's input and posts what came.
void FramePumpEvents(uint32_t waitMs);
// The window being dragged with Control and the right button, or null.
TbWindow* FrameDragWindow();
// Makes the frame the layer's event source and the layer's routines its entries.
void InstallFrameWindow();
