// Finding objects under the mouse, the selection's bounds, the followers of a resized
// object (`CSelectionResizer`), the magnetic anchors that snap a moving or resized
// rectangle to the edges and centres of the other objects (`CMagneticAnchors`), the
// bounds snapshots that undo a drag, and the mouse's drag of the selection tool
// (`SelectionDrag`: move, resize by a knob, or a marquee).
#pragma once

#include "design/formeditor/FormResource.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

inline constexpr TbRect kEmptyDirtyRect { 0, 0, -1, -1 };
// No text baseline.
inline constexpr int32_t kNoBaseline = 32000;
// A record's delta before any object matched.
inline constexpr int32_t kNoAnchorMatch = 65536;
// How near an anchor snaps, and the spacing kept from a neighbour's edge.
inline constexpr int32_t kAnchorReach = 4;
inline constexpr int32_t kAnchorSpacing = 20;
inline constexpr int32_t kAllAnchors = 0x7F;

// The union of the objects' outer rectangles from the chain (into groups; only the
// selected ones when asked); nothing gives (32767, 32767, 0, 0).
void BoundsOf(LayoutObject* chain, bool selectedOnly, TbRect* out);
bool IsEmptyRect(const TbRect& r);
TbRect UnionRect(const TbRect& a, const TbRect& b);

// Gathers the rectangles of the objects whose look changed and invalidates their
// union, grown by 16 pixels (the knobs and marks around them), once at the end.
class RedrawCollector {
public:
    explicit RedrawCollector(LayoutEditor& editor) : fEditor(editor) {}
    ~RedrawCollector() { Flush(); }
    RedrawCollector(const RedrawCollector&) = delete;
    RedrawCollector& operator=(const RedrawCollector&) = delete;
    void Add(const LayoutObject* object);
    void Flush();
    // False when nothing was gathered; else the union (form coordinates), and the
    // collector is empty again.
    bool TakeRect(TbRect* out);

private:
    LayoutEditor& fEditor;
    bool fPending = false;
    TbRect fRect {};
};

class CSelectionResizer : public VObject {
public:
    // The followers of the resized object `exclude`.
    explicit CSelectionResizer(LayoutObject* exclude);
    // The objects below an output-form marker dragged from `startV` (the line at `lineV`).
    CSelectionResizer(int16_t lineV, int16_t startV);
    ~CSelectionResizer() override;
    // This step's rectangle with the previous step's, so both are repaired.
    TbRect TakeDirtyRect();
    void ResizeFollowers(LayoutObject* chain, const TbRect& oldRect, const TbRect& newRect);
    void ShiftBelowLine(LayoutObject* chain, int16_t currentV);

    LayoutObject* exclude = nullptr;
    TbRect dirty = kEmptyDirtyRect;
    TbRect previousDirty = kEmptyDirtyRect;
    int16_t lineV = 0, startV = 0;

private:
    // The size the object takes, then its bounds; the dirty rectangle takes both.
    void Apply(LayoutObject* object, TbRect r);
};

struct AnchorMatch {
    int32_t extentStart = 0, extentEnd = 0;
    uint32_t target = 0;
    int32_t delta = kNoAnchorMatch;
    int32_t count = 0;
    uint8_t shown = 0;
    void Reset()
    {
        delta = kNoAnchorMatch;
        count = 0;
        shown = 0;
    }
    // Equal as the guides show: both hidden, or shown at the same place.
    bool operator==(const AnchorMatch& o) const
    {
        return shown == o.shown
               && (!shown || (target == o.target && extentStart == o.extentStart && extentEnd == o.extentEnd));
    }
    bool operator!=(const AnchorMatch& o) const { return !(*this == o); }
};

class CMagneticAnchors : public VObject {
public:
    CMagneticAnchors(LayoutEditor* editor, LayoutObject* baselineSource);
    CMagneticAnchors(LayoutEditor* editor, const TbRect& rect);
    ~CMagneticAnchors() override;

    // Matches the anchors of `mask` (bit i anchor i) against the unselected objects of
    // the two chains on visible layers; true when some anchor snaps.
    bool Compute(LayoutObject* chainA, LayoutObject* chainB, int32_t mask);
    bool ComputeForOffset(const TbRect& start, int16_t dh, int16_t dv, LayoutObject* chainA, LayoutObject* chainB);
    // The rectangle of the two points; only the edges at the moving corner match.
    bool ComputeForCorner(TbPoint fixedCorner, TbPoint movingCorner, LayoutObject* chainA, LayoutObject* chainB);
    // The point moved by the chosen deltas.
    void ApplySnap(TbPoint* point) const;
    void Reset();

    // Top, vertical centre, bottom, baseline, left, horizontal centre, right.
    static void AnchorValues(const TbRect& rect, int32_t baseline, int32_t values[7]);
    static void AnchorValuesOf(const LayoutObject* object, int32_t values[7]);

    LayoutObject* baselineSource = nullptr;
    int32_t moving[7] {};
    int16_t bestV = -1, bestH = -1;
    TbRect rect {};
    AnchorMatch anchors[7];
    LayoutEditor* editor = nullptr;

private:
    void Match(int i, const int32_t other[7], const TbRect& otherRect);
    int16_t Choose(int first, int last);
};

// ---- Bounds snapshots: entries of the object pointer (as wide as a pointer is here)
// and its rectangle (a grid column header keeps its width as the right edge and
// zeros for the rest).
inline constexpr int32_t kBoundsEntrySize = int32_t(sizeof(LayoutObject*)) + 8;
// The selected objects of the current page, into groups; null when memory fails.
Handle SnapshotSelectionBounds(LayoutEditor& editor);
Handle SnapshotChainBounds(LayoutObject* chain);
// Every object of every page, pages from the last to 0.
Handle SnapshotAllBounds(LayoutEditor& editor);
// A copy of the snapshot with the objects' rectangles of now; null when copying fails.
Handle RefreshBoundsSnapshot(Handle snapshot);
void RestoreBounds(Handle snapshot);
// For tests: the snapshot builders fail as if memory ran out.
void SetSnapshotAllocationFails(bool fails);

// Puts the rectangles of a bounds snapshot back (owned, freed with the command).
class UndoChangeBounds : public UndoCmd {
public:
    explicit UndoChangeBounds(Handle snapshot);
    ~UndoChangeBounds() override;
    UndoChangeBounds(const UndoChangeBounds&) = delete;
    UndoChangeBounds& operator=(const UndoChangeBounds&) = delete;
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    Handle Snapshot() const { return fSnapshot; }

private:
    Handle fSnapshot = nullptr;
};

inline constexpr int16_t kMoveUndoAction = 8;
inline constexpr int16_t kResizeUndoAction = 7;

// One press of the selection tool, in form coordinates: on a knob of a selected
// object it resizes that object (the other selected ones follow), on an object it
// selects (Shift adds or takes away) and moves the selection, elsewhere it draws a
// marquee whose objects become selected. Moves and resizes snap to the anchors and
// leave one undo step; a form that may not be changed selects but does not move.
class SelectionDrag {
public:
    enum Mode { kNone, kMove, kResize, kMarquee };
    SelectionDrag(LayoutEditor& editor, TbPoint start, bool shift);
    ~SelectionDrag();
    SelectionDrag(const SelectionDrag&) = delete;
    SelectionDrag& operator=(const SelectionDrag&) = delete;
    void Step(TbPoint point);
    // The last point; the undo step is recorded when something changed.
    void End(TbPoint point);
    Mode GetMode() const { return fMode; }

private:
    void Select(LayoutObject* object, bool on);

    LayoutEditor& fEditor;
    Mode fMode = kNone;
    TbPoint fStart {};
    TbPoint fLast {};
    bool fShift = false;
    LayoutObject* fObject = nullptr;
    int16_t fKnob = 0;
    TbRect fStartRect {};
    TbRect fStartBounds {};
    Handle fSnapshot = nullptr;
    bool fChanged = false;
};
