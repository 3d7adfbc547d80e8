// VViewSplitter: a scroller whose area the user can split in two panes showing the
// same content, each pane again a splitter: a binary tree whose leaves hold the
// scrolled view, the bars, the split boxes and up to eleven accessory frames (strips,
// corner boxes and the boxes at the ends of the bars). A split node holds only its two
// halves and the split bar between them. The split box (VSplitArea) at the start of a
// bar is dragged out to make a split; the split bar (VSplitBar) is dragged to move it
// or double-clicked to remove the first pane. VSplitDragger draws the moving line.
//
// Notifications: -978 a split box pressed, -977 the split bar pressed, -975 the bar
// double-clicked, -974 which scrolled view has the focus (datum: VFrame**), -983 the
// extent changed (the root relays it to every leaf).
#pragma once

#include "framework/views/VScroller.h"
#include "framework/windows/VDragger.h"

#include <array>
#include <cstdint>
#include <vector>

class VSplitArea;
class VSplitBar;

enum : int32_t {
    kNotifySplitLineDragged = -976,
    kNotifySplitBoxPressed = -978,
    kNotifySplitBarPressed = -977,
    kNotifySplitRemoved = -975,
    kNotifyActivePane = -974,
};

// The thickness of a split bar and of a split box along its bar.
inline constexpr int32_t kSplitThickness = 5;

class VViewSplitter : public VViewScroller {
public:
    // The accessory frames, in the order the splitter keeps them.
    enum Accessory {
        kTopStrip = 0,
        kLeftStrip,
        kTopLeftBox,
        kBottomStrip,
        kRightStrip,
        kBottomRightBox,
        kTopRightBox,
        kBottomLeftBox,
        kHorizontalBarBox, // at the start of the horizontal bar
        kVerticalBarBox,   // at the top of the vertical bar
        kBetweenBarsBox,
        kAccessoryCount
    };
    enum Corner { kCornerTopLeft = 0, kCornerTopRight, kCornerBottomLeft, kCornerBottomRight };

    VViewSplitter(VFrame* parent, bool verticalBar, bool horizontalBar, bool verticalSplitBox, bool horizontalSplitBox);
    ~VViewSplitter() override;

    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    VFrame* Clone(VFrame* newParent, intptr_t painter) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t painter) override;
    void SetHorizontalScrollBar(bool on, bool relayout) override;
    void SetVerticalScrollBar(bool on, bool relayout) override;
    using VViewScroller::GetScrolledView;
    VScrolledView* GetScrolledView(bool active) override;
    void Layout(int16_t mode) override;
    void ScrollContentWithPainter(VPainter& painter, int32_t dx, int32_t dy) override;
    void ShiftContent(int32_t dx, int32_t dy) override;
    void Close() override;

    virtual void SetHorizontalSplitBox(bool on, bool relayout);
    virtual void SetVerticalSplitBox(bool on, bool relayout);
    // Stores the frame (the one there before is closed and deleted) with the splitter
    // as its parent; null removes it.
    virtual void SetAccessory(Accessory which, VFrame* frame, bool relayout);
    // Gives the frame back without deleting it.
    virtual VFrame* DetachAccessory(Accessory which);
    virtual void ShowAccessory(Accessory which, bool shown, bool relayout);
    // False when refused: already split, no scrolled view, a negative position, or
    // too small for two panes of the minimum size.
    virtual bool Split(bool stacked, int32_t position);
    virtual void MakeHalves();
    virtual void Unsplit(bool removeFirst);
    virtual void GetMinimumPaneSizes(int32_t* firstWidth, int32_t* firstHeight, int32_t* secondWidth,
        int32_t* secondHeight);
    virtual void MoveSplitBy(int32_t delta);
    virtual void SetMinimumPaneSizes(int32_t width, int32_t height);

    // A drag of the split bar by delta: removes a pane that would become too small,
    // else moves the split.
    void DragSplitBy(int32_t delta);
    void SetCornerMode(Corner corner, uint8_t mode);
    uint8_t GetCornerMode(Corner corner) const { return fCornerModes[corner]; }
    VFrame* GetAccessory(Accessory which) const { return fAccessories[which]; }
    bool IsAccessoryShown(Accessory which) const;

    bool IsSplit() const { return fFirst != nullptr; }
    bool IsStacked() const { return fStacked; }
    VViewSplitter* GetFirstHalf() const { return fFirst; }
    VViewSplitter* GetSecondHalf() const { return fSecond; }
    VViewSplitter* GetParentSplitter() const { return fParentSplitter; }
    VSplitBar* GetSplitBar() const { return fSplitBar; }
    VSplitArea* GetHorizontalSplitBox() const { return fHorizontalBox; }
    VSplitArea* GetVerticalSplitBox() const { return fVerticalBox; }
    bool IsHorizontalSplitBoxWanted() const { return fHorizontalBoxWanted; }
    bool IsVerticalSplitBoxWanted() const { return fVerticalBoxWanted; }
    int32_t GetMinimumPaneWidth() const { return fMinWidth; }
    int32_t GetMinimumPaneHeight() const { return fMinHeight; }
    // Appends every leaf, first halves before second halves.
    void CollectLeaves(std::vector<VViewSplitter*>& leaves);
    VViewSplitter* FirstLeaf();
    // Whether a leaf's edges lie on the root splitter's (false for a split node).
    bool IsAtRootLeft() const;
    bool IsAtRootTop() const;
    bool IsAtRootRight() const;
    bool IsAtRootBottom() const;

protected:
    // The thickness of the look's scroll bars.
    int32_t BarThickness() const;
    // The press of a split box, in this splitter's coordinates: the drag of a new split.
    virtual void DragOutSplit(VSplitArea* box, const VClic& click);
    void DragSplitBar(const VClic& click);
    void SetParentSplitter(VViewSplitter* parent) { fParentSplitter = parent; }
    void LayoutLeaf(int16_t mode);
    void LayoutSplit(int16_t mode);
    void DeleteSplitBox(VSplitArea*& box);

private:
    VFrame* FocusedFrame();
    void Refocus(VFrame* before);
    // A split splitter passes a bar or box setting on to its halves: true when it did.
    bool PassToHalves(void (VViewSplitter::*set)(bool, bool), bool on, bool relayout);
    // A split box stands while both the bar and the wish for the box are on; on is
    // the one being set, partnerOn the other.
    void UpdateSplitBox(VSplitArea*& box, bool vertical, bool on, bool partnerOn, bool relayout);
    void PlaceHalves(int32_t first, int32_t second);
    bool IsAtRootEdge(bool (*onEdge)(const VViewSplitter* half, const VViewSplitter* parent)) const;

    VViewSplitter* fParentSplitter = nullptr;
    VViewSplitter* fFirst = nullptr;
    VViewSplitter* fSecond = nullptr;
    VSplitBar* fSplitBar = nullptr;
    bool fStacked = false;
    bool fHorizontalBoxWanted = false, fVerticalBoxWanted = false;
    VSplitArea* fHorizontalBox = nullptr;
    VSplitArea* fVerticalBox = nullptr;
    std::array<VFrame*, kAccessoryCount> fAccessories {};
    int32_t fMinWidth = -1, fMinHeight = -1;
    std::array<uint8_t, 4> fCornerModes { 5, 5, 5, 5 };
};

// What a split box and a split bar share: a direction, the resize cursor for it, and
// copies of their own kind.
template <typename Self>
class VSplitPiece : public VFrame {
public:
    VSplitPiece(VFrame* parent, bool vertical) : VFrame(parent, VRect(0, 0, 0, 0)), fVertical(vertical)
    {
        SetCursorId(vertical ? 9011 : 9010);
    }
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override
    {
        auto* copy = new Self(newParent, fVertical);
        copy->CopyFrom(newParent, *this, arg);
        return copy;
    }
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override
    {
        VFrame::CopyFrom(newParent, source, arg);
        if (const auto* s = dynamic_cast<const Self*>(&source))
            fVertical = s->fVertical;
    }

protected:
    bool fVertical;
};

// The box at the start of a bar that starts a split; a vertical one makes stacked panes.
class VSplitArea : public VSplitPiece<VSplitArea> {
public:
    using VSplitPiece::VSplitPiece;
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    bool IsVertical() const { return fVertical; }
};

// The bar between two panes; a stacked one runs across.
class VSplitBar : public VSplitPiece<VSplitBar> {
public:
    using VSplitPiece::VSplitPiece;
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    bool IsStacked() const { return fVertical; }
};

// Draws a split strip as the look's elements 0 and 16 with a line of pen colour 10
// across its last pixel along the length (thickness above 3), or as a flat strip of
// colour 10 (thickness 3 or less).
void DrawSplitStrip(VPainter& painter, bool stacked, int32_t x, int32_t y, int32_t width, int32_t height);

// The moving line of a split drag, kept within minimum ... maximum along its axis.
class VSplitDragger : public VDragger {
public:
    VSplitDragger(VFrame* owner, const VClic& press, int32_t start, int32_t minimum, int32_t maximum, bool stacked,
        int32_t thickness = kSplitThickness);

    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy,
        int32_t& state) override;
    void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) override;

    int32_t GetPosition() const { return fPosition; }
    int32_t GetStart() const { return fStart; }
    // The mouse's movement along the axis, not clamped.
    int32_t GetMoved() const { return fMoved; }

private:
    void DrawLine(VPainter& painter);

    VFrame* fOwner;
    bool fStacked;
    int32_t fStart, fPosition, fMinimum, fMaximum;
    int32_t fMoved = 0;
    int32_t fThickness;
};
