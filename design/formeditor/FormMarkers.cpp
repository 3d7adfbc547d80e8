/*
 * Keeps the marker lines of a form: reads them from the editor's entry, draws them with their
 * labels, and changes them by typed value, mouse drag or undo. A MarkerSet is a working copy: Of
 * takes it, edits change the copy, and StoreInto writes it back, so a refused edit leaves the
 * entry as it was. Order turns marker indexes into their sequence down the form, and Exists,
 * Limits and Followers rest on it. The undo command must be made before StoreInto, since it holds
 * the entry's markers of that moment. During a drag, markerFeedback and verticalFeedback carry the
 * lines to DrawMarkers, which paints them at the next update.
 */
#include "design/formeditor/FormMarkers.h"

#include "design/formeditor/Selection.h"

#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "support/resources/ResourceData.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

MarkerSet MarkerSet::Of(const LayoutEditor& editor)
{
    MarkerSet m;
    std::memcpy(&m.breakCount, editor.entry + kMarkerCountsOffset, 2);
    std::memcpy(&m.headerCount, editor.entry + kMarkerCountsOffset + 2, 2);
    std::memcpy(m.markers, editor.entry + kMarkerPositionsOffset, sizeof m.markers);
    std::memcpy(&m.vertical, editor.entry + kVerticalMarkerOffset, 2);
    m.vertical = std::clamp<int16_t>(m.vertical, 0, kVerticalMarkerMaximum);
    // A damaged entry still gives lists within their places.
    m.breakCount = std::clamp<int16_t>(m.breakCount, 1, kMarkersPerList);
    // Headers may be absent, but the break list keeps at least one marker, the same rule
    // RemoveMarker follows.
    m.headerCount = std::clamp<int16_t>(m.headerCount, 0, kMarkersPerList);
    return m;
}

void MarkerSet::StoreInto(LayoutEditor& editor) const
{
    std::memcpy(editor.entry + kMarkerCountsOffset, &breakCount, 2);
    std::memcpy(editor.entry + kMarkerCountsOffset + 2, &headerCount, 2);
    std::memcpy(editor.entry + kMarkerPositionsOffset, markers, sizeof markers);
    std::memcpy(editor.entry + kVerticalMarkerOffset, &vertical, 2);
}

// An index of 0 or more means that marker alone; a negative one means the marker -index and those
// after it in Order. Marker 0 has no negative form and needs none, being last in the order. A
// marker that is not in the set gives an empty list.
std::vector<int> MarkerSet::Concerned(int index) const
{
    if (index >= 0)
        return Exists(index) ? std::vector<int> { index } : std::vector<int> {};
    const int first = -index;
    if (!Exists(first))
        return {};
    std::vector<int> out { first };
    for (int i : Followers(first))
        out.push_back(i);
    return out;
}

namespace {
constexpr ResType kFormOptionType = MakeOSType('F', 'O', 'p', 't');
} // namespace

bool SetMarkerColour(uint32_t rgb)
{
    // The top byte of rgb is ignored. An unchanged colour counts as success without a write, so
    // choosing the default while nothing is stored leaves the resource absent.
    if (MarkerColour() == (rgb & 0xFFFFFFu))
        return true;
    // Each byte widened to its 16-bit component (0xAB to 0xABAB).
    const uint16_t components[3] = { uint16_t(((rgb >> 16) & 0xFF) * 0x101), uint16_t(((rgb >> 8) & 0xFF) * 0x101),
                                     uint16_t((rgb & 0xFF) * 0x101) };
    return WriteResourceData(kFormOptionType, kMarkerColourSetting, components, 6, false) == noErr;
}

// Falls back to 0xFF8C00 when the resource is missing or shorter than three 16-bit components. The
// high byte of a component is its colour value, so 0xABAB gives back the 0xAB that SetMarkerColour
// widened.
uint32_t MarkerColour()
{
    Handle h = nullptr;
    uint32_t colour = 0xFF8C00;
    if (GetResourceCopy(kFormOptionType, kMarkerColourSetting, &h, false) == noErr && h) {
        if (TbHandleGetSize(h) >= 6) {
            uint16_t rgb[3];
            std::memcpy(rgb, *h, 6);
            colour = uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8);
        }
        TbHandleDispose(h);
    }
    return colour;
}

// The label is the indexed string with the position appended directly. Marker 1 and the added
// headers share one string.
std::string MarkerLabelText(int index, int16_t position)
{
    const int16_t item = index == 0   ? kFooterLabelItem
                         : index == 2 ? kDetailLabelItem
                         : index >= 3 && index < kFirstHeaderMarker ? kBreakLabelItem
                                                                    : kHeaderLabelItem;
    uint8_t text[256] = { 0 };
    GetIndexedString(text, kMarkerLabelList, item);
    // The string is a Pascal one: its length is in byte 0 and its characters start at byte 1.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]) + std::to_string(position);
}

// Paints nothing itself: it replaces the feedback list, in form coordinates, and DrawMarkers draws
// the lines when the invalidated area is updated. The positions come from the entry, so a caller
// that has just moved markers must store them first and pass offset 0, as MarkerDrag::Step does.
void LayoutEditor::DrawMarkerFeedback(int index, int16_t offset)
{
    markerFeedback.clear();
    const MarkerSet m = MarkerSet::Of(*this);
    for (int i : m.Concerned(index))
        markerFeedback.push_back(int16_t(std::clamp<int32_t>(m.markers[i] + offset, 0, kMarkerMaximum)));
    InvalidateArea();
}

void LayoutEditor::DrawMarkers(VPainter& painter)
{
    const int32_t width = areaRect.right - areaRect.left, height = areaRect.bottom - areaRect.top;
    const MarkerSet m = MarkerSet::Of(*this);
    // Markers show with Display item 6; the labels' flag alone shows nothing.
    if (displayOptions & kDisplayItem6) {
        const uint32_t c = MarkerColour();
        painter.SetLineSize(1);
        painter.SetLineRGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        for (int index : m.Order()) {
            const int16_t at = FormToWindowCoord(m.markers[index], false);
            painter.DrawLine(0, at, width, at);
        }
        const int16_t x = FormToWindowCoord(m.vertical, true);
        painter.DrawLine(x, 0, x, height);
    }
    // Emptied at each drawing, so markers that are gone or whose labels are hidden keep no stale
    // box.
    for (TbRect& r : markerLabelRects)
        r = TbRect {};
    // The labels need the markers shown.
    if ((displayOptions & kDisplayItem6) && (displayOptions & kDisplayMarkers)) {
        painter.SetFontNameAnsi("Sans");
        painter.SetFontSize(kMarkerLabelFontSize, false);
        painter.SetStyle(0);
        const int32_t ascent = painter.GetFontAscent();
        const int32_t boxHeight = painter.GetFontHeight() + 3;
        for (int index : m.Order()) {
            const std::string label = MarkerLabelText(index, m.markers[index]);
            VStr<255> text;
            const std::u16string wide(label.begin(), label.end());
            text.FromUniChars(wide.data(), 0, int32_t(std::min<size_t>(wide.size(), 255)));
            // The width is rounded to the nearest pixel, with 2 pixels of margin on either side of
            // the text.
            const int32_t boxWidth = int32_t(painter.GetTextWidth(text) + 0.5) + 4;
            // Right of the vertical ruler, or of the area's edge when that does not fit.
            int32_t left = rulerWidth + kMarkerLabelInset;
            if (left + boxWidth > width)
                left = kMarkerLabelInset;
            const int16_t top = FormToWindowCoord(m.markers[index], false);
            painter.SetFillRGBColor(gdi::RGB(uint8_t(kMarkerLabelBackground >> 16), uint8_t(kMarkerLabelBackground >> 8),
                                             uint8_t(kMarkerLabelBackground)));
            painter.PaintRect(left, top, boxWidth, boxHeight);
            painter.SetLineRGB(0, 0, 0);
            painter.FrameRect(left, top, boxWidth, boxHeight);
            painter.SetTextRGB(0, 0, 0);
            painter.DrawTextInBox(text, 0, 0, left + 2, top + 2, boxWidth - 2, std::max<int32_t>(ascent, boxHeight - 2), false);
            // The box is kept in window coordinates in the order top, left, bottom, right, with
            // the bottom capped to what 16 bits hold.
            markerLabelRects[index] = TbRect { top, int16_t(left), int16_t(std::min<int32_t>(top + boxHeight, 32767)),
                                               int16_t(left + boxWidth) };
        }
    }
    // A drag's lines, whatever is shown, each as long as a marker's feedback.
    painter.SetLineRGB(96, 96, 96);
    // The length grows with the zoom, a zoom below 1 counting as 1, and stops at 32000 to stay
    // within 16-bit coordinates.
    const int32_t length = std::min<int32_t>(kMarkerFeedbackLength * std::max<int32_t>(zoom, 1), 32000);
    for (int16_t position : markerFeedback) {
        const int16_t at = FormToWindowCoord(position, false);
        painter.DrawLine(0, at, length, at);
    }
    // 0 is a valid position for the vertical marker, so -1 stands for no drag.
    if (verticalFeedback >= 0) {
        const int16_t x = FormToWindowCoord(verticalFeedback, true);
        painter.DrawLine(x, 0, x, length);
    }
}

// Moves the vertical marker with the mouse. Until the loop ends only verticalFeedback changes; the
// entry is written once, afterwards, and a drag that ends on the starting position leaves no undo
// step and no modification.
void LayoutEditor::TrackVerticalMarker(TbPoint where)
{
    const MarkerSet before = MarkerSet::Of(*this);
    TbPoint point = where;
    int16_t position = before.vertical;
    for (;;) {
        position = int16_t(std::clamp<int32_t>(WindowToForm(point).h, 0, kVerticalMarkerMaximum));
        verticalFeedback = position;
        InvalidateArea();
        // The loop does not return to the event loop, so the update has to be forced for the line
        // to follow the mouse.
        FlushPendingUpdate();
        if (!PollMouse(&point))
            break;
    }
    verticalFeedback = -1;
    if (position != before.vertical) {
        fUndo.BeginGroup(kMarkerUndoAction);
        // Made before StoreInto, while the entry still holds the old position.
        fUndo.AddCommand(new UndoChangeTaquet(*this));
        MarkerSet after = before;
        after.vertical = position;
        after.StoreInto(*this);
        SetModified(true);
        ++changeCount;
    }
    InvalidateArea();
}

// The sequence is marker 1, the added headers, marker 2, the breaks, then marker 0. With two added
// headers and one break it is 1, kFirstHeaderMarker, kFirstHeaderMarker + 1, 2, kFirstBreakMarker,
// 0. Index order is therefore not position order, and neighbours must be looked up here.
std::vector<int> MarkerSet::Order() const
{
    std::vector<int> order { 1 };
    for (int i = 0; i < headerCount; ++i)
        order.push_back(kFirstHeaderMarker + i);
    order.push_back(2);
    for (int i = 0; i < breakCount; ++i)
        order.push_back(kFirstBreakMarker + i);
    order.push_back(0);
    return order;
}

bool MarkerSet::Exists(int index) const
{
    const std::vector<int> order = Order();
    return std::find(order.begin(), order.end(), index) != order.end();
}

// The range a marker may take without crossing its neighbours in Order: from the one before (0 for
// the first) to the one after (kMarkerMaximum for the last), both included. With neighbours at 100
// and 200 the range is 100 to 200, so markers may coincide. For a marker not in the set, the
// outputs are left untouched.
bool MarkerSet::Limits(int index, int16_t* lower, int16_t* upper) const
{
    const std::vector<int> order = Order();
    const auto at = std::find(order.begin(), order.end(), index);
    if (at == order.end())
        return false;
    *lower = at == order.begin() ? int16_t(0) : markers[*(at - 1)];
    *upper = at + 1 == order.end() ? kMarkerMaximum : markers[*(at + 1)];
    return true;
}

std::vector<int> MarkerSet::Followers(int index) const
{
    const std::vector<int> order = Order();
    const auto at = std::find(order.begin(), order.end(), index);
    return at == order.end() ? std::vector<int> {} : std::vector<int>(at + 1, order.end());
}

// Maps a property number to a marker index, -1 when it is no marker's property. For example, 75
// gives kFirstBreakMarker + 2 and 62 gives kFirstHeaderMarker. The marker need not exist in the
// form; SetMarkerFromProperty checks that.
int MarkerOfProperty(int32_t id)
{
    switch (id) {
    case 72: return 0;
    case 61: return 1;
    case 60: return 2;
    default: break;
    }
    if (id >= 73 && id <= 82)
        return int(id - 73 + kFirstBreakMarker);
    if (id >= 62 && id <= 71)
        return int(id - 62 + kFirstHeaderMarker);
    return -1;
}

UndoCmd* UndoChangeTaquet::Apply(LayoutEditor& editor, bool makeInverse)
{
    // The inverse must be made before the stored set overwrites the entry, or it would hold the
    // markers being put back instead of those being replaced.
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoChangeTaquet(editor) : nullptr;
    fSet.StoreInto(editor);
    editor.InvalidateArea();
    return inverse;
}

namespace {

// Takes marker `index` out of its list; false for markers 0-2 and the last break marker.
bool RemoveMarker(MarkerSet& m, int index)
{
    // Later markers of the same list close the gap and the freed last place is zeroed. With three
    // headers, removing the second moves the third into its place and leaves a count of 2. The
    // other list does not move.
    if (index >= kFirstHeaderMarker && index < kFirstHeaderMarker + m.headerCount) {
        std::memmove(m.markers + index, m.markers + index + 1,
                     size_t(kFirstHeaderMarker + m.headerCount - 1 - index) * sizeof(int16_t));
        m.markers[kFirstHeaderMarker + m.headerCount - 1] = 0;
        --m.headerCount;
        return true;
    }
    if (index >= kFirstBreakMarker && index < kFirstBreakMarker + m.breakCount && m.breakCount > 1) {
        std::memmove(m.markers + index, m.markers + index + 1,
                     size_t(kFirstBreakMarker + m.breakCount - 1 - index) * sizeof(int16_t));
        m.markers[kFirstBreakMarker + m.breakCount - 1] = 0;
        --m.breakCount;
        return true;
    }
    return false;
}

// A new marker at `index` of its list (those from there move one down), at `position`.
void InsertMarker(MarkerSet& m, int index, int16_t position)
{
    const bool header = index >= kFirstHeaderMarker;
    const int first = header ? kFirstHeaderMarker : kFirstBreakMarker;
    int16_t& count = header ? m.headerCount : m.breakCount;
    // The count must be below kMarkersPerList and the index no further than one past the list's
    // end; both callers check this, as the move would otherwise run beyond the list. At the end of
    // the list nothing is moved.
    std::memmove(m.markers + index + 1, m.markers + index, size_t(first + count - index) * sizeof(int16_t));
    m.markers[index] = position;
    ++count;
}

// Call this before storing the changed set. Further commands added afterwards, such as the object
// bounds in MarkerDrag, join the same group.
void RecordMarkers(LayoutEditor& e)
{
    e.Undo().BeginGroup(kMarkerUndoAction);
    e.Undo().AddCommand(new (std::nothrow) UndoChangeTaquet(e));
}

} // namespace

// Applies text typed for a marker property: blank text removes the marker, a number moves it or
// adds one at the end of its list. All checks are made on a copy before RecordMarkers, so a
// refusal beeps, refreshes the property list and leaves neither a change nor an undo step. A
// property that is no marker's returns false without a beep.
bool LayoutEditor::SetMarkerFromProperty(const std::string& text, int32_t id)
{
    const int index = MarkerOfProperty(id);
    if (index < 0)
        return false;
    MarkerSet m = MarkerSet::Of(*this);
    auto refuse = [&] {
        Beep();
        RefreshPropertyList(0);
        return false;
    };
    if (text.find_first_not_of(" \t") == std::string::npos) {
        MarkerSet after = m;
        if (!RemoveMarker(after, index))
            return refuse();
        RecordMarkers(*this);
        after.StoreInto(*this);
        SetModified(true);
        InvalidateArea();
        return true;
    }
    // strtol sets errno on overflow but never clears it, so an earlier error would otherwise
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Spaces and tabs after the number are accepted: "120 " passes, while "120a" and "abc" are
    // refused.
    if (errno != 0 || end == text.c_str() || std::string(end).find_first_not_of(" \t") != std::string::npos)
        return refuse();
    MarkerSet after = m;
    if (!m.Exists(index)) {
        // Only the place just past the end of a list adds a marker there.
        const bool header = index >= kFirstHeaderMarker;
        const int16_t count = header ? m.headerCount : m.breakCount;
        const int end = (header ? kFirstHeaderMarker : kFirstBreakMarker) + count;
        if (index != end || count >= kMarkersPerList)
            return refuse();
        // The 0 is a placeholder. Limits reads the neighbours and not the marker itself, and the
        // typed value replaces it below.
        InsertMarker(after, index, 0);
    }
    int16_t lower = 0, upper = 0;
    after.Limits(index, &lower, &upper);
    if (value < lower || value > upper)
        return refuse();
    RecordMarkers(*this);
    // The cast loses nothing, since the value lies between two 16-bit limits.
    after.markers[index] = int16_t(value);
    after.StoreInto(*this);
    SetModified(true);
    InvalidateArea();
    return true;
}

// Starts a drag, or does a whole edit without one: Command removes the marker and returns, and
// Option on a header or break inserts a new marker and drags that. Where it returns early, Step
// and the destructor find a negative fIndex and do nothing to the markers. Undo data is taken once
// here, before the first change, so the steps of the drag add none.
MarkerDrag::MarkerDrag(LayoutEditor& editor, int index, uint16_t modifiers) : fEditor(editor)
{
    MarkerSet m = MarkerSet::Of(editor);
    if (!m.Exists(index) || !editor.editable)
        return;
    if (modifiers & kModifierCommand) {
        MarkerSet after = m;
        if (!RemoveMarker(after, index)) {
            editor.Beep();
            return;
        }
        RecordMarkers(editor);
        after.StoreInto(editor);
        editor.SetModified(true);
        editor.InvalidateArea();
        return;
    }
    int drag = index;
    MarkerSet after = m;
    if ((modifiers & kModifierOption) && index != 0) {
        const bool header = index == 1 || index >= kFirstHeaderMarker;
        const bool full = (header ? m.headerCount : m.breakCount) >= kMarkersPerList;
        // Marker 2 belongs to neither list and cannot be duplicated; after the beep it is dragged
        // itself.
        if (index == 2) {
            editor.Beep();
        } else if (full) {
            editor.Beep();
            // A full list of headers drags the marker itself; the others start nothing.
            if (index < kFirstHeaderMarker)
                return;
        } else {
            // From marker 1 the new marker becomes the first added header; otherwise it follows
            // the one clicked. It starts at the same position, so the order still holds.
            drag = index == 1 ? kFirstHeaderMarker : index + 1;
            InsertMarker(after, drag, m.markers[index]);
        }
    }
    RecordMarkers(editor);
    if (Handle bounds = SnapshotChainBounds(editor.PageFirst()))
        editor.Undo().AddCommand(new (std::nothrow) UndoChangeBounds(bounds));
    after.StoreInto(editor);
    editor.SetModified(true);
    fIndex = drag;
    fShift = (modifiers & kModifierShift) != 0;
    fStartSet = after;
    fStart = after.markers[drag];
    after.Limits(drag, &fLower, &fUpper);
    if (fShift) {
        // The lowest marker moved goes no further than the form's last position.
        const int16_t room = int16_t(kMarkerMaximum - after.markers[0]);
        // With Shift the followers move along, so the next marker is no longer the limit. If
        // marker 0 lies 50 short of kMarkerMaximum and the drag starts at 200, it may reach 250.
        fUpper = int16_t(std::min<int32_t>(kMarkerMaximum, int32_t(fStart) + room));
    }
    // A second snapshot, kept by the drag for Step and disposed of in the destructor; the one
    // above went to the undo command.
    fStartBounds = SnapshotChainBounds(editor.PageFirst());
    // The labels show throughout the drag.
    fLabelsWereShown = (editor.displayOptions & kDisplayMarkers) != 0;
    editor.displayOptions = uint8_t(editor.displayOptions | kDisplayMarkers);
}

MarkerDrag::~MarkerDrag()
{
    if (fStartBounds)
        TbHandleDispose(fStartBounds);
    if (fIndex >= 0) {
        fEditor.markerFeedback.clear();
        // Puts the label display back as it was, since the constructor switched it on for the
        // drag.
        if (!fLabelsWereShown)
            fEditor.displayOptions = uint8_t(fEditor.displayOptions & ~kDisplayMarkers);
        fEditor.InvalidateArea();
    }
}

// Each step starts again from the set and bounds saved at the start, so rounding or clamping never
// builds up and moving back restores the layout. With Shift, a marker dragged from 200 to 230
// takes a follower at 300 to 330.
void MarkerDrag::Step(int16_t position)
{
    if (fIndex < 0)
        return;
    const int16_t v = std::clamp(position, fLower, fUpper);
    MarkerSet m = fStartSet;
    const int16_t delta = int16_t(v - fStart);
    m.markers[fIndex] = v;
    if (fShift)
        for (int follower : m.Followers(fIndex))
            m.markers[follower] = int16_t(m.markers[follower] + delta);
    m.StoreInto(fEditor);
    // The objects must be back at their starting places before the shift, which is worked out from
    // fStart and not from the previous step.
    if (fStartBounds)
        RestoreBounds(fStartBounds);
    CSelectionResizer resizer(fLower, fStart);
    resizer.ShiftBelowLine(fEditor.PageFirst(), v);
    // The moved markers' lines where they are now (with Shift every follower too).
    fEditor.DrawMarkerFeedback(fShift ? -fIndex : fIndex, 0);
}

// Copies up to the given number of 8-byte patterns into one flat array; list items count from 1.
// When the resource is missing the array stays empty and Pattern returns false.
AnimatedFrame::AnimatedFrame(int16_t listId, int16_t frames)
{
    fList = TbResourceGet(MakeOSType('P', 'A', 'T', '#'), listId);
    if (!fList)
        return;
    const int16_t count = std::min<int16_t>(TbPatternListCount(listId), frames);
    for (int16_t i = 1; i <= count; ++i) {
        uint8_t pattern[8];
        TbPatternListGetItem(pattern, listId, i);
        fPatterns.insert(fPatterns.end(), pattern, pattern + 8);
    }
}

AnimatedFrame::~AnimatedFrame()
{
    if (fList)
        TbResourceRelease(fList);
}

bool AnimatedFrame::Pattern(int32_t n, uint8_t out[8]) const
{
    std::memset(out, 0, 8);
    const int32_t count = Count();
    if (count == 0)
        return false;
    // Wraps in both directions: with 4 patterns, 5 gives 1 and -1 gives 3, where a plain remainder
    // would stay negative.
    const int32_t at = ((n % count) + count) % count;
    std::memcpy(out, fPatterns.data() + 8 * at, 8);
    return true;
}

// Follows the mouse from the press until the button is up. The drag object lives for the length of
// this call, so its destructor clears the feedback lines and restores the label display on return.
void LayoutEditor::TrackMarker(int16_t index, const TbEventRecord& event, TbPoint where)
{
    const AnimatedFrame frame(kMarkerFramePatterns, kMarkerFrameCount);
    MarkerDrag drag(*this, index, event.modifiers);
    if (!drag.Dragging())
        return;
    TbPoint point = where;
    for (;;) {
        drag.Step(WindowToForm(point).v);
        FlushPendingUpdate();
        if (!PollMouse(&point))
            break;
    }
    // Where the button went up counts: a move and the release may come in one read.
    drag.Step(WindowToForm(point).v);
}
