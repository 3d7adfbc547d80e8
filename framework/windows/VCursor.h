// VTip and VCursor: the two process-wide objects of tool tips and the mouse cursor,
// made once by the framework start (gTip, gCursor of framework/core/VFramework.h).
//
// The tip window is the engine's: VTip::Show asks for it through the gateway with
// selector -305 and this block:
//     kPbText   Pascal string, the tip's text (cut to the text area's 247 characters)
//     kPbArg1-4 the frame's rectangle in its window: left, top, right, bottom
//     kPbLong   'WHER' when a point is given, else 0
//     kPbTable  the point's h, kPbField its v (window coordinates), with 'WHER' only
//
// Cursor ids: 0 the arrow, 1 to 4 the layer's built-in cursors, above 4 a 'CURS'
// resource of that id (68 bytes: 16 image rows, 16 mask rows, hot spot v and h,
// big-endian); -1 is kept without changing the cursor on screen; -2 is the state
// before the first cursor and shows cursor 4.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VFrame;
class VString;
struct TbCursor;
class VPoint;

constexpr int16_t kEngineSelectorShowTip = -305;
constexpr uint32_t kTipPointMarker = 0x57484552; // 'WHER'
// A plug-in's 305 with its text at 10 in place of 310.
constexpr uint32_t kTipTextMarker = 0x54495053; // 'TIPS'

class VTip : public VObject {
public:
    bool SetDelayFlag(bool on)
    {
        fDelay = on;
        return on;
    }
    bool GetDelayFlag() const { return fDelay; }
    // Asks the engine to show the text for the frame; point in frame coordinates.
    void Show(const VString& text, const VFrame* frame, const VPoint* point);
    // Asks the engine to take a shown tip away: an empty text.
    void Hide();

private:
    bool fDelay = false;
};

enum : int32_t {
    kCursorArrow = 0,
    kCursorText = 1,
    kCursorStart = 4,
    kCursorStore = -1,
    kCursorNone = -2,
    kCursorDragArea = 9001,
    kCursorBusyFirst = 9005,
    kCursorBusySecond = 9006,
    kCursorColumnBorder = 9008,
    kCursorRowBorder = 9009,
    kCursorResizeLeftRight = 9010,
    kCursorResizeUpDown = 9011,
};

class VCursor : public VObject {
public:
    // Applies the start cursor (4) at once.
    VCursor();
    ~VCursor() override;
    VCursor(const VCursor&) = delete;
    VCursor& operator=(const VCursor&) = delete;

    void SetCursor(int32_t id);
    int32_t GetCursor() const { return fId; }
    // 9005 and 9006 swap; any other id stays.
    void ToggleBusyFrame();

private:
    void Apply(int32_t id);
    void ReleaseResource();

    int32_t fId = kCursorNone;
    Handle fResource = nullptr;
};

// A cursor record of a 'CURS' resource's bytes; false when the data is too short.
bool ReadCursorResource(const uint8_t* data, int32_t size, TbCursor* cursor);

// The framework start and stop steps behind gCursor and gTip.
void CreateCursorObject();
void DeleteCursorObject();
void CreateTipObject();
void DeleteTipObject();
