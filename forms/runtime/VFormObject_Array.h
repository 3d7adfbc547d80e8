// Scrollable areas (active objects of subtype 6): an array variable shown as a column
// of its elements, one a line, in which a click selects an element; and bevel buttons
// (subtypes 18, 19 and 20), whose look and content come from their parameter text.
//
// Areas linked by their records (the next area of the group) scroll and select
// together; the group's scroll bar belongs to the area whose entry properties ask for a
// vertical bar (the group's owner). A line height of 0 (from the record or the font)
// gives no lines and no line under any point. An area of a dialog that set a routine
// for it is drawn by that routine (forms/entry/DialogObjects.h).
#pragma once

#include "forms/appearance/BevelParameters.h"
#include "forms/runtime/VFormObject_Control.h"

#include <cstdint>
#include <memory>
#include <vector>

class VFormObject_Array : public VFormObject_Control {
public:
    VFormObject_Array(VFormContext* context, Handle record, int32_t page);
    ~VFormObject_Array() override;

    // The record's line height when it has one, else the font's (ascent, descent and
    // leading), measured again when the font, size or style change.
    int16_t LineHeight();
    // Lines the area shows: whole ones (the bar's range and page), or every line it
    // touches (drawing, the bar's action, ScrollToLine); 0 for a line height of 0.
    int32_t WholeLines();
    int32_t TouchedLines();
    // The group's owner (the area with a bar, reached back along the links); null when
    // there is none.
    Handle FindGroupOwner() const;
    // The group from its owner along the links (this area alone without an owner).
    std::vector<VFormObject_Array*> Group() const;
    int16_t FirstVisibleLineOf() const;
    TbControl* GroupBar() const { return groupBar_; }

    void MakeScrollBar();
    void AdjustScrollBar(const LanguageValue& value, bool keepSelectionVisible);
    void SyncGroup(const LanguageValue& value, bool keepSelectionVisible);
    void SetLineAndSelection(int32_t firstLine, int32_t selected);
    // The shared action of every area's bar (parts 20 to 23, any other for a drag of the
    // thumb or the wheel).
    static void ScrollAction(TbControl* control, int16_t part);

    // An area of a dialog that set a routine for it: the routine draws it and takes its
    // presses, keys and wheel, and to the entry it is the plain area it always was (no
    // entry, no focus, no editor, no value of its own).
    bool ServedByDialog() const;
    bool IsEnterable(int32_t row) const override;
    bool IsSelectable() const override;
    bool CanTabInto(int16_t mode) const override;
    TbRect GetBounds() const override;
    void GetFormKeys(uint8_t keys[32]) const override;
    int16_t KeyPress(const TbEventRecord& event) override;
    void BeginEntry(int16_t how) override;
    bool EndEntry(bool notify) override;
    bool Validate(int16_t flag) override;
    void Activate(bool active, bool forced) override;
    void Idle() override;
    void TrackPointer(TbPoint point, int32_t flags) override;
    void Show(int32_t argument) override;
    void Hide(int32_t argument) override;
    void PrepareForRecord(bool newRecord) override;
    void ShowScrollBar(int32_t, bool on, int32_t) override;
    void ScrollToLine(int32_t line, bool always, int32_t) override;
    void Moved(const TbRect& oldRect, const TbRect& newRect) override;
    bool Refresh(bool force) override;
    void Click(TbPoint point, bool doubleClick) override;
    void MouseWheel(int16_t delta) override;
    void DrawWithPainter(VPainter* painter, int32_t argument) override;

private:
    // The element's line: its text by type, a picture scaled into it.
    void DrawElement(const LanguageValue& array, int32_t element, const TbRect& line, bool highlighted);
    void DisposeBar();
    Handle NextInGroup() const;
    void SetFirstLine(int32_t line);

    int16_t lineHeight_ = -1;
    int16_t measuredFont_ = 0, measuredSize_ = 0;
    uint8_t measuredStyle_ = 0;
    TbControl* groupBar_ = nullptr;
};

class VFormObject_BevelButton : public VFormObject_Control {
public:
    VFormObject_BevelButton(VFormContext* context, Handle record, int32_t page);

    // The parameters parsed from the object's text; the look reads this block.
    appearance::VI_BevelInfoBlock& Block() { return *block_; }
    // Set to -1 at creation; the looks' drawing state of the button.
    int32_t drawingState = -1;
    // 1: drawn away from the window, the button first takes the window's pixels under
    // it (its background shows through).
    uint8_t backgroundCopy = 0;

    bool SetTextP(ConstStringPtr text) override;
    void SetFontSize(int16_t size);
    void SetFontStyle(uint8_t style);
    // The parameter text merged with a title (at most 255 characters).
    bool SetTextShort(ConstStringPtr text);
    void Moved(const TbRect& oldRect, const TbRect& newRect) override;
    void DrawWithPainter(VPainter* painter, int32_t argument) override;

private:
    // The block follows the text, size and style it was read for.
    void ReadBlock();
    void ReadBlockIfChanged();
    std::unique_ptr<appearance::VI_BevelInfoBlock> block_;
    std::vector<uint8_t> readFor_;
};

// The classes of subtypes 6 and 18 to 20.
void RegisterArrayAndBevelClasses();
