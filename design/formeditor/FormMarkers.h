// The horizontal markers of a form that divide it into bands, as the editor's copy of
// the form's list entry holds them (host order): the count of break markers at 210,
// of header markers at 212, then 23 positions from 214. Index 0 is the end marker, 1
// and 2 always exist, 3 .. 2 + breaks are the break markers and 13 .. 12 + headers the
// header markers. From top to bottom they lie: 1, the headers, 2, the breaks, 0. The
// vertical marker, a horizontal position from 0 to 1000, follows them at 260.
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kMarkerCountsOffset = 210;
inline constexpr int32_t kMarkerPositionsOffset = 214;
inline constexpr int kMarkerCount = 23;
inline constexpr int kFirstBreakMarker = 3;
inline constexpr int kFirstHeaderMarker = 13;
inline constexpr int kMarkersPerList = 10;
inline constexpr int16_t kMarkerUndoAction = 10;
inline constexpr int16_t kMarkerMaximum = 32767;
inline constexpr int32_t kVerticalMarkerOffset = 260;
inline constexpr int16_t kVerticalMarkerMaximum = 1000;
// The lines a marker's feedback draws are this long (in form pixels, scaled).
inline constexpr int32_t kMarkerFeedbackLength = 5000;
// The labels' texts in 'STR#' 803, each followed by the marker's position: the header
// markers (1 and the second list), the footer (0), the detail (2), the break markers.
inline constexpr int16_t kMarkerLabelList = 803;
inline constexpr int16_t kHeaderLabelItem = 73, kFooterLabelItem = 74, kDetailLabelItem = 75, kBreakLabelItem = 76;
// The label's box: this far right of the vertical ruler, 4 pixels wider than its text.
inline constexpr int16_t kMarkerLabelInset = 5;
inline constexpr int16_t kMarkerLabelFontSize = 9;
inline constexpr uint32_t kMarkerLabelBackground = 0xFFF8C8;
// The label's text for marker `index` at `position`.
std::string MarkerLabelText(int index, int16_t position);
// A moving frame's patterns: the first `frames` patterns of a 'PAT#' list (fewer when
// it holds fewer), loaded when made and released with it. A marker being dragged holds
// the eight of list 258.
class AnimatedFrame {
public:
    AnimatedFrame(int16_t listId, int16_t frames);
    ~AnimatedFrame();
    AnimatedFrame(const AnimatedFrame&) = delete;
    AnimatedFrame& operator=(const AnimatedFrame&) = delete;
    int16_t Count() const { return int16_t(fPatterns.size() / 8); }
    // Frame n (taken round the count) into `out`; false, zeros, without frames.
    bool Pattern(int32_t n, uint8_t out[8]) const;

private:
    Handle fList = nullptr;
    std::vector<uint8_t> fPatterns;
};
inline constexpr int16_t kMarkerFramePatterns = 258;
inline constexpr int16_t kMarkerFrameCount = 8;

// 'FOpt' 1002: the markers' colour, three 16-bit components.
inline constexpr int16_t kMarkerColourSetting = 1002;

struct MarkerSet {
    int16_t breakCount = 1;
    int16_t headerCount = 0;
    int16_t markers[kMarkerCount] {};
    int16_t vertical = 0;

    static MarkerSet Of(const LayoutEditor& editor);
    void StoreInto(LayoutEditor& editor) const;
    // The indices from top to bottom.
    std::vector<int> Order() const;
    // The positions a marker may take (inclusive); false for an index that does not exist.
    bool Limits(int index, int16_t* lower, int16_t* upper) const;
    // The markers below `index` in the order (those a Shift-drag moves with it).
    std::vector<int> Followers(int index) const;
    bool Exists(int index) const;
    // The markers a feedback of `index` concerns: with a negative index that marker
    // (-index) and its followers, else the one marker.
    std::vector<int> Concerned(int index) const;
};

// The markers' colour as 'FOpt' 1002 holds it (0x00RRGGBB); an orange when never stored.
uint32_t MarkerColour();
// Writes 'FOpt' 1002 when the colour (0xRRGGBB) differs; false when it could not.
bool SetMarkerColour(uint32_t rgb);

// The marker a form property names (72 the end marker, 61 marker 1, 60 marker 2, 73-82
// the break markers, 62-71 the header markers); -1 for another id.
int MarkerOfProperty(int32_t id);

// Puts back every marker and both counts.
class UndoChangeTaquet : public UndoCmd {
public:
    explicit UndoChangeTaquet(const LayoutEditor& editor) : fSet(MarkerSet::Of(editor)) {}
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    const MarkerSet& Set() const { return fSet; }

private:
    MarkerSet fSet;
};

// One drag of a horizontal marker from its press (the modifiers decide: Command
// removes it, Option adds one beside it and drags that, Shift moves the markers below
// too). The selected objects below the marker move or stretch with it.
class MarkerDrag {
public:
    MarkerDrag(LayoutEditor& editor, int index, uint16_t modifiers);
    ~MarkerDrag();
    MarkerDrag(const MarkerDrag&) = delete;
    MarkerDrag& operator=(const MarkerDrag&) = delete;
    // False when the press did its work already or was refused: nothing to drag.
    bool Dragging() const { return fIndex >= 0; }
    int Index() const { return fIndex; }
    // The marker to the form position, kept within its limits.
    void Step(int16_t position);

private:
    LayoutEditor& fEditor;
    int fIndex = -1;
    bool fShift = false;
    int16_t fStart = 0;
    int16_t fLower = 0, fUpper = kMarkerMaximum;
    MarkerSet fStartSet;
    Handle fStartBounds = nullptr;
    bool fLabelsWereShown = false;
};
