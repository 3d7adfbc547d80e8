// The window list of the toolbox layer, as far as titles, order, finding the window
// under a point, the zoom box and the cursor go. A window is a port whose pixels are
// its content area; the frame (a title bar of kTbTitleBarHeight above the content)
// is not drawn here. The desktop is one screen rectangle with the menu bar along its
// top.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int16_t kTbMenuBarHeight = 20;
inline constexpr int16_t kTbTitleBarHeight = 20;

// Part codes of a point on the screen.
enum : int16_t {
    kTbInDesk = 0,
    kTbInMenuBar = 1,
    kTbInContent = 3,
    kTbInDrag = 4,
    kTbInGrow = 5,
    kTbInGoAway = 6,
    kTbInZoomIn = 7,
    kTbInZoomOut = 8,
};

struct TbWindow {
    TbPort port; // first: a window is its port
    TbRect bounds { 0, 0, 0, 0 }; // the content in global coordinates
    Str255 title {};
    bool visible = false;
    bool hilited = false;
    bool goAwayBox = false;
    bool zoomBox = false;
    bool zoomed = false;
    int16_t kind = 0;
    int32_t refCon = 0;
    TbWindow* next = nullptr;
    uint32_t titleDraws = 0; // times the title bar was drawn again
    int16_t definition = 0;  // the window definition number it was made with
    uint32_t id = 0;         // names the window in a 32-bit event message
    host::Region update;     // the pending update, local coordinates (no scheduler)
    bool collapsed = false;  // only the title bar shows
    bool growBox = false;    // a size box in the content's bottom-right corner
    bool inUpdate = false;   // between TbWindowUpdateBegin and TbWindowUpdateEnd
    host::Region clipBeforeUpdate; // the port's clip when the update began
    // The 32-bit word the layer's own record keeps at byte 126: 1 for a window in the
    // layer's plain frame (windows floating over it take that frame too).
    int32_t layerFrame = 0;
    // The reference rectangle a window description hands its window (TbOrd4207).
    TbRect referenceRect { 0, 0, 0, 0 };
    // A strip that is never the front window (the frame's tool bar): the front window
    // is the first visible one behind it.
    bool neverFront = false;
};

inline constexpr int16_t kTbGrowBoxSize = 16;

// Stores the rectangle as the window's reference rectangle; nothing for no window.
void TbOrd4207(TbWindow* window, const TbRect& rect);

// New, show, hide, select, close (dispose) and the front window are numbered entries
// of toolbox/Traps.h: the calls below go through the entry table (falling back to the
// layer's own routines, the ...Layer ones, when nothing is installed), so that the
// scheduler's replacements serve every caller. TbWindowsServeEntries installs the
// layer's routines.
void TbWindowsServeEntries();

// A new window over `bounds` (global), in front of the others when `front`, else behind
// them. Null when its pixels cannot be made.
TbWindow* TbWindowNew(const TbRect& bounds, ConstStringPtr title, bool visible, bool goAwayBox, bool zoomBox,
    int32_t refCon, bool front = true);
void TbWindowDispose(TbWindow* window);
void TbWindowShow(TbWindow* window);
void TbWindowHide(TbWindow* window);
void TbWindowSelect(TbWindow* window);
TbWindow* TbWindowGetFirst();
TbWindow* TbWindowGetFront(); // the front visible window
TbWindow* TbWindowNewLayer(const TbRect& bounds, ConstStringPtr title, bool visible, bool goAwayBox, bool zoomBox,
    int32_t refCon, bool front);
void TbWindowDisposeLayer(TbWindow* window);
void TbWindowShowLayer(TbWindow* window);
void TbWindowHideLayer(TbWindow* window);
void TbWindowSelectLayer(TbWindow* window);
TbWindow* TbWindowGetFrontLayer();
// Moves a window in the list: right behind `behind`, or to the very front when null.
void TbWindowSendBehind(TbWindow* window, TbWindow* behind);
// The window of an id (0 and a closed window's id: null).
TbWindow* TbWindowFromId(uint32_t id);
// Whether the window is in the list.
bool TbWindowIsListed(const TbWindow* window);
void TbWindowSetTitle(TbWindow* window, ConstStringPtr title);
void TbWindowGetTitle(TbWindow* window, StringPtr title);
// The part of the screen at a global point and the window there (null for none).
int16_t TbWindowFindAtPoint(TbPoint point, TbWindow** window);
// Follows a press in the zoom box; true when it was released inside. Without a mouse
// to follow, the press counts as released where it began.
bool TbWindowTrackZoomBox(TbWindow* window, TbPoint point, int16_t part);

// Moves the content's top-left corner to a global point, in front when `front`.
void TbWindowMove(TbWindow* window, int16_t h, int16_t v, bool front);
// New content size: the pixels are kept where they fit, the rest is white and pending
// an update. False when the new pixels cannot be made (the window is unchanged).
bool TbWindowResize(TbWindow* window, int16_t width, int16_t height, bool update);
void TbWindowCollapse(TbWindow* window, bool collapse);
// The same, by the name the window lists use.
void TbWindowSetCollapsed(TbWindow* window, bool collapsed);
// The update of a window, local coordinates: invalidate and validate are entries of
// the trap table (the scheduler keeps the update list of its processes); the layer's
// own routines keep the window's `update` region.
void TbWindowInvalidateRect(TbWindow* window, const TbRect& rect);
void TbWindowValidateRect(TbWindow* window, const TbRect& rect);
void TbWindowInvalidateRectLayer(TbWindow* window, const TbRect& rect);
void TbWindowValidateRectLayer(TbWindow* window, const TbRect& rect);
// Begin limits the port's clip to the pending update (within the clip it had); end
// clears the update and gives the port back the clip it had before Begin.
void TbWindowUpdateBegin(TbWindow* window);
void TbWindowUpdateEnd(TbWindow* window);
// Moves the content by (dh, dv) inside `rect` (local); the uncovered part joins the
// update and is answered in `uncovered` when given.
void TbWindowScrollRect(TbWindow* window, const TbRect& rect, int16_t dh, int16_t dv, host::Region* uncovered);

// Draws every visible window back to front into a screen surface (screen
// coordinates): the title bar of a titled window, then its port's pixels. Where a
// window was at the previous composite into the same surface and no window is now,
// the desktop (white) is painted again; elsewhere the surface's own pixels stay.
void TbWindowsComposite(cairo_surface_t* screen);
// Set by whatever changes what the screen shows (a window made, moved, sized, shown,
// hidden, ordered or closed; a window's pixels flushed); cleared by a composite.
void TbWindowsMarkScreenChanged();
bool TbWindowsCompositePending();

// Follows the mouse from `start` (global) until the button is released and answers
// the offset of the release point, vertical in the high half and horizontal in the
// low; 0x80008000 when the release lies outside `limit` (the drag is aborted). No
// outline is drawn: the screen is composited, not drawn over.
uint32_t TbDragFollowMouse(TbPoint start, const TbRect& limit);
// The same with a region as the limit (global coordinates).
uint32_t TbDragFollowMouseWithin(TbPoint start, const host::Region& limit);
// The screen a window's outline may be dragged over: the desktop less the structure
// (title bar and content) of every visible window in front of it.
host::Region TbWindowDragRegion(const TbWindow* window);
inline constexpr uint32_t kTbDragAborted = 0x80008000u;

// The screen rectangle (the desktop); tests and the display may change it.
TbRect TbDesktopRect();
void TbDesktopSetRect(const TbRect& rect);

// The cursor, by resource number (0 the arrow, 4 the busy cursor).
void TbCursorSetNumbered(int16_t id);
int16_t TbCursorGetNumbered();
