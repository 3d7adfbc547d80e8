// Splitters: thin active objects that share a form between the objects on either side.
// Moving one pushes every object of the page by its resizing options (bit 0 move and
// bit 1 grow sideways, bit 2 move and bit 3 grow downwards, against the far edge of the
// area it lives in), never across another splitter, and keeps the splitter between the
// limits the panes and the objects' minimum sizes give. A vertical splitter (narrower
// than tall) moves sideways, a horizontal one up and down. Coordinates are the form's.
#pragma once

#include "framework/core/VArray.h"
#include "toolbox/Types.h"

#include <cstdint>

class VFormContext;
class VFormObject;
class VFormObject_Control;

// Edge keys of a pane: the form's own edges, else +n the far side and -n the near side
// of splitter n (numbered from 1 in page order among the visible splitters of one
// orientation).
enum : int16_t {
    kPaneFormLeft = 1000,
    kPaneFormTop = 1001,
    kPaneFormRight = 1002,
    kPaneFormBottom = 1003,
};

struct PaneElement {
    TbRect rect;       // top, left, bottom, right
    int16_t keys[4];   // the edges' keys in the same order
};
static_assert(sizeof(PaneElement) == 16);

class VPanesArray : public VArray {
public:
    VPanesArray() : VArray(int16_t(sizeof(PaneElement)), 1, 0) { }
    PaneElement At(int32_t index) const
    {
        PaneElement e;
        GetAt(index, &e);
        return e;
    }
};

// A splitter's record: kind 9, subtype 29, or subtype 2, 7, 8, 18, 27 or 28 with automatic
// action 16. `vertical` (may be null) gets its orientation.
bool IsSplitterObject(Handle object, bool* vertical);

// The panes of the page cut by its visible splitters of the orientation (that of
// `splitter` when given); answers the number of `splitter` (0: not among them).
int32_t BuildSplitterPanes(VFormContext& context, int32_t page, VPanesArray& panes, Handle splitter, bool unbounded,
    bool vertical);
// Cuts every pane the splitter meets; false when memory ran out.
bool SplitPanes(VPanesArray& panes, int32_t number, const TbRect& splitter, bool vertical);
// The room of splitter n along its axis: -32767 .. 32767 narrowed by the panes it bounds.
void GetPaneLimits(const VPanesArray& panes, int32_t number, int32_t* lower, int32_t* upper);
// Where the splitter's near edge may go down to and its far edge up to.
void ComputeSplitterRange(VFormContext& context, const VPanesArray& panes, int32_t number, bool pushSplitters,
    const TbRect& splitter, int32_t* lower, int32_t* upper);
void ApplySplitterLimitsFromObjects(VFormContext& context, bool vertical, const TbRect& splitter, bool pushSplitters,
    int32_t* lower, int32_t* upper);

// Pushes one object for a move of the splitter rectangle by delta.
void PushObjectHorizontally(VFormObject* object, VFormContext& context, Handle splitter, const TbRect& rect,
    int32_t page, int32_t delta, bool pushSplitters, bool nearPass, bool farPass);
void PushObjectVertically(VFormObject* object, VFormContext& context, Handle splitter, const TbRect& rect,
    int32_t page, int32_t delta, bool pushSplitters, bool nearPass, bool farPass);
// A visible splitter of the orientation across the band (other than `ignore`) that
// reaches beyond the band's span; strict: touching the span's ends counts too.
bool IsPathBlockedBySplitter(VFormContext& context, int32_t page, const TbRect& band, bool vertical, bool strict,
    Handle ignore);
void PushObjectsOfAllPages(VFormContext& context, Handle splitter, bool vertical, bool pushSplitters, int32_t delta,
    bool nearPass, bool farPass);
void MoveSplitterBy(VFormContext& context, bool vertical, int32_t delta, Handle splitter, bool pushSplitters);

// The drag of a splitter while the button is down (a click of the control object).
void SplitterTrackDrag(VFormObject_Control& splitter, bool pushSplitters);
// A move asked for by a method: the delta clamped to the splitter's range. Answers the
// delta applied.
int32_t SplitterMoveBy(VFormObject_Control& splitter, int32_t delta);

// Every object beyond a vertical (horizontal) line moved as if a splitter spanning the
// whole form stood there; the vertical case takes only the objects whose resizing
// options meet `optionMask` (0: all).
void PushObjectsRightOf(VFormContext& context, int32_t x, int32_t page, int32_t delta, uint8_t optionMask);
void PushObjectsBelow(VFormContext& context, int32_t y, int32_t page, int32_t delta);

// The resizing option bits of the object record.
enum : uint8_t {
    kResizeMoveH = 1,
    kResizeGrowH = 2,
    kResizeMoveV = 4,
    kResizeGrowV = 8,
};
