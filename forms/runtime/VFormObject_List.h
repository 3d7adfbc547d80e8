// The hierarchical list object (an active object of subtype 23): its variable holds a
// list reference (forms/lists/ListReferences.h), or, without one, the object shows the
// choice list its entry properties name. The object attaches the list of the list
// engine (forms/lists) to its rectangle, draws it with its scroll bar, hands clicks,
// keys and the wheel to the engine and turns what the engine reports into object
// events: 44 an item expanded, 43 collapsed, 20 an item's text changed in place, 13 a
// double click that changed the selection, 4 a click that did.
#pragma once

#include "forms/runtime/VFormObject_Control.h"

#include <cstdint>

struct ListContext;

class VFormObject_List : public VFormObject_Control {
public:
    VFormObject_List(VFormContext* context, Handle record, int32_t page);
    ~VFormObject_List() override;

    // The live list the object shows (null: none).
    ListContext* List();
    // The list attached to the object's rectangle, with its look.
    void Attach(ListContext* list);

    int32_t SelectListItem(int32_t n, const VFormObjectRef* reference) override;
    void GetFormKeys(uint8_t keys[32]) const override;
    // A line typed over in place takes the keys as a text object would.
    bool IsTextControl() const override;
    void TrackPointer(TbPoint point, int32_t flags) override;
    void SelectAll() override;
    void DrawWithPainter(VPainter* painter, int32_t argument) override;
    void Activate(bool active, bool forced) override;
    void Idle() override;
    void Click(TbPoint point, bool doubleClick) override;
    void MouseWheel(int16_t delta) override;
    int16_t KeyPress(const TbEventRecord& event) override;
    void BeginEntry(int16_t how) override;
    bool EndEntry(bool runEvent) override;
    void PrepareForRecord(bool newRecord) override;
    void Show(int32_t argument) override;
    void Hide(int32_t argument) override;
    void Moved(const TbRect& oldRect, const TbRect& newRect) override;
    bool Refresh(bool force) override;
    // The look's frame around the object when it has a frame style or the focus.
    virtual void DrawListFrame();

    // The item under a point (window coordinates) whose text does not fit its line, and
    // its text; false when there is none.
    bool ItemTipAt(TbPoint point, StringPtr text);

private:
    void Detach();
    void RunChangeEvents(ListContext* list, bool textChanged, bool doubleClick, bool click);
    ListContext* attached_ = nullptr;
    int16_t selectedBefore_ = 0;
};

void RegisterListObjectClass();
// The list engine's side of the binding of an object's value to a list: the service
// record entry calls (BindObjectList), and the geometry of a list's rows for drags.
void FillListObjectServices();
void ClearListObjectServices();
