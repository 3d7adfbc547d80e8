// The runtime object of an included subform (kind 11): a rectangle of the form in
// which the list of the records related to the shown record is drawn by a subform
// context (forms/runtime/SubformContext.h) that the object makes the first time it is
// shown (or drawn, or given the parent's record) and owns from then on. The object gives the context its place and scroll bars
// and passes drawing, clicks, keys, the wheel and entry on to it. A subform inside the
// detail band of a list form never makes its context: it draws nothing there.
#pragma once

#include "forms/runtime/VFormObject.h"

#include <cstdint>

class sousrec;
class VFormScroller;

class VFormObject_Subform : public VFormObject {
public:
    VFormObject_Subform(VFormContext* context, Handle record, int32_t page);
    ~VFormObject_Subform() override;

    sousrec* SubformContext() const { return subform_; }
    // The record's option word (0 for a record too short to hold it).
    uint16_t Options() const;
    void SetOptions(uint16_t options);
    // Inside the rows of a list form (the detail band of a list-mode context).
    bool InListRows() const;
    // Entry in the subform's records on or off (the option bit and the context's flag).
    void SetEntryFlag(bool on);

    int16_t VerticalBarAllowance() const override;
    int16_t HorizontalBarAllowance() const override;
    TbRect GetBounds() const override;
    // (horizontal, vertical, unused): the bars asked for; the same as the record has
    // changes nothing.
    void ShowScrollBar(int32_t horizontal, bool vertical, int32_t) override;
    bool IsLineHighlighted(int32_t line) const override;
    void ScrollToLine(int32_t line, bool always, int32_t) override;
    bool MouseDownAt(const TbEventRecord& event, TbPoint local) override;
    bool EditCommand(int16_t action) override;
    void DrawWithPainter(VPainter* painter, int32_t argument) override;
    void Activate(bool active, bool forced) override;
    bool Validate(int16_t flag) override;
    void Idle() override;
    void MouseWheel(int16_t delta) override;
    int16_t KeyPress(const TbEventRecord& event) override;
    void BeginEntry(int16_t how) override;
    bool EndEntry(bool runEvent) override;
    void PrepareForRecord(bool newRecord) override;
    void Show(int32_t argument) override;
    void Hide(int32_t argument) override;
    void VisibilityChanged(bool hidden, int32_t argument) override;
    void Moved(const TbRect& oldRect, const TbRect& newRect) override;
    bool HitTest(TbPoint point, int32_t row) const override;
    bool IsSelectable() const override { return true; }
    // A shown subform takes the focus (by Tab when its option says so).
    bool IsEnterable(int32_t) const override { return subform_ != nullptr; }
    bool CanTabInto(int16_t mode) const override;
    bool Refresh(bool force) override;

    // The scroll bars the context has now: bit 0 horizontal, bit 1 vertical.
    int16_t ShownBars() const;

    // The context made the first time the object is shown, drawn or given a record
    // (not inside a list form's rows; none when the subform cannot be shown).
    void EnsureContext();

private:
    void PlaceContext();
    void NewScroller();

    sousrec* subform_ = nullptr; // owned
};

void RegisterSubformObjectClass();
