// The runtime object of a plug-in area or outside area (kind 9, subtypes 10 and 11):
// its drawing and input belong to the routine that serves the area (PluginAreas.h).
// Each form-object operation becomes an area event sent through the current area event,
// and the area's answers become object events. Most operations do nothing until the
// area is initialised (InitArea) and after it is ended (DeinitArea).
#pragma once

#include "forms/runtime/VFormObject.h"

#include <cstdint>

class VFormObject_Plugin : public VFormObject {
public:
    VFormObject_Plugin(VFormContext* context, Handle record, int32_t page);
    ~VFormObject_Plugin() override;

    // Area life, called by the form context for every area: mode 1 for the areas
    // drawn in a list's rows, others for the rest.
    void InitArea(int16_t mode);
    void DeinitArea(int16_t mode);
    bool Initialised() const { return initialised_ != 0; }

    // The Edit menu's capabilities (bits 1 undo, 2 cut, 4 copy, 8 paste, 16 clear, 32
    // select all): event 43 with the menu's number; the area answers the items it
    // cannot do in modifiers (0: all of them).
    uint8_t DescribeEntry();
    bool EditCommand(int16_t action) override;
    bool Undo() { return Send(30); }
    bool Redo() { return Send(36); }

    void DrawWithPainter(VPainter* painter, int32_t argument) override;
    void Activate(bool active, bool forced) override;
    bool Validate(int16_t flag) override;
    void Idle() override;
    bool MouseDownAt(const TbEventRecord& event, TbPoint point) override;
    void MouseWheel(int16_t delta) override;
    void MouseMoved(TbPoint point) override;
    int16_t KeyPress(const TbEventRecord& event) override;
    void BeginEntry(int16_t how) override;
    void Show(int32_t page) override;
    void Hide(int32_t page) override;
    void VisibilityChanged(bool, int32_t) override {}
    void Moved(const TbRect& oldRect, const TbRect& newRect) override;
    bool IsSelectable() const override { return initialised_ != 0; }
    bool IsEnterable(int32_t) const override { return initialised_ != 0; }
    bool CanTabInto(int16_t mode) const override;
    bool Refresh(bool force) override;
    void DrawOffPage() override;

    // The context's current page (0 when none).
    int32_t CurrentPage() const;
    // On the remembered page with no change pending: event 70 with when = flag (the
    // end of a record's entry tells it whether it was cancelled).
    void NotifyPageShown(bool flag);
    // The event code alone.
    void SendAreaEvent(int16_t code);
    bool PageChangePending() const { return pageChangePending_ != 0; }
    int32_t CallDepth() const { return callDepth_; }

private:
    // The current area event with the code, through the refreshing call; the answer's
    // message.
    bool Send(int16_t what);
    int32_t Call(int16_t mode);
    // The page-change events when the page is not the one the area was told; true when
    // the area asks for a redraw.
    bool SendPageChanges();
    // After a click, a key or a move: an answer of 301 runs the event code the area
    // left (then back to 19).
    void RunAnsweredEvent();
    bool Focusable() const;

    uint8_t initialised_ = 0;
    uint8_t pageChangePending_ = 0;
    int32_t callDepth_ = 0;
};

// The class of subtypes 10 and 11.
void RegisterPluginAreaClass();
