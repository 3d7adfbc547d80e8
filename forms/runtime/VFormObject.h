// The runtime object of one object record of a loaded form. The base serves the static
// kinds by itself and gives every subclass the common machinery: the record's fields,
// bounds and redraw marks, the list-form bands, event enabling, the running of the
// object's own method and the value of fields and variables.
#pragma once

#include "forms/runtime/VCVCache.h"
#include "framework/core/VObject.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Types.h"

#include <cstdint>

class VFormContext;
class VFormObjectRef;
class VPainter;
class V7QPointer;
struct TbEventRecord;

// Event enabling, the one rule for objects and forms: events 0 and 2 are always
// enabled; codes outside 0..63 never; a set without event 13 answers for event 4 and
// makes the event byte 4.
bool IsEventInSet(uint64_t set, int16_t event, uint8_t* eventByte);

class VFormObject : public VObject {
public:
    VFormObject(VFormContext* context, Handle record, int32_t page);
    ~VFormObject() override;
    VFormObject(const VFormObject&) = delete;
    VFormObject& operator=(const VFormObject&) = delete;

    Handle Record() const { return record_; }
    VFormContext* Context() const { return context_; }
    int32_t Page() const { return page_; }
    uint8_t Kind() const;
    bool IsHidden() const;
    // The object is on the page shown (page 0 is on every page).
    bool IsOnCurrentPage() const;

    // Methods and events.
    virtual int16_t GetMethodNumber() const;
    virtual bool GetEventSet(uint64_t* set) const;
    virtual bool IsEventEnabled(int16_t event, uint8_t* eventByte) const;
    // Runs the object's method for the event; false when nothing ran. `result` gets
    // the method's long result for the events that have one.
    virtual bool RunMethod(int16_t event, int32_t* result);
    int16_t RunDepth() const { return runDepth_; }
    bool HasLoadedCode() const { return code_.lines != nullptr; }

    // Bounds.
    TbRect GetRecordRect() const;
    TbRect GetRectInWindow() const;
    uint8_t BorderKind() const;
    virtual TbRect GetBounds() const;
    virtual void SetHidden(bool hidden, bool noRedraw, int32_t argument);
    virtual void VisibilityChanged(bool, int32_t) {}
    void SetNeedsRedraw(bool force);
    bool NeedsRedraw() const { return needsRedraw_ != 0; }
    // Invalidates the object's bounds in the context's window: nothing for a hidden
    // object unless forced, for one of another page, or for one across the detail band
    // of a list form (the list draws those).
    void InvalidateBounds(bool force);
    // Recomputes the window bounds; a change calls Moved (old, new).
    void UpdateBounds();
    void SetBounds(const TbRect& rect, bool redraw);
    virtual void Moved(const TbRect&, const TbRect&) {}
    // What a splitter may not squeeze the object below, and the room kept for its
    // scroll bars.
    virtual int16_t MinimumWidth() const { return 0; }
    virtual int16_t MinimumHeight() const { return 0; }
    virtual int16_t VerticalBarAllowance() const { return 0; }
    virtual int16_t HorizontalBarAllowance() const { return 0; }
    // The scroll bar of an object that can have one, shown (on) or taken away; the
    // object's line scrolled into view (a negative line: its selected one; `always`
    // even when it is visible already); a hierarchical list's item selected and
    // scrolled into view (0 or less: its selected item), with the list's answer.
    virtual void ShowScrollBar(int32_t, bool, int32_t) {}
    // Whether line `line` (from 0) of an object that lists records is highlighted now;
    // false for an object that lists none or is not shown.
    virtual bool IsLineHighlighted(int32_t) const { return false; }
    virtual void ScrollToLine(int32_t, bool, int32_t) {}
    virtual int32_t SelectListItem(int32_t, const VFormObjectRef*) { return 0; }
    // The object's page is shown or left.
    virtual void Show(int32_t) {}
    virtual void Hide(int32_t) {}
    // Time given to the object while the entry waits for events.
    virtual void Idle() {}
    // A wheel turned over the object (negative: towards the user).
    virtual void MouseWheel(int16_t) {}
    // The mouse rests over the object: its tip, when it has one.
    virtual void TrackPointer(TbPoint, int32_t) {}
    // The mouse came over the object, left it, moved over it (window coordinates):
    // form events 35, 36 and 37 of the object.
    virtual void MouseEnter() { SendEntryEvent(35); }
    virtual void MouseLeave() { SendEntryEvent(36); }
    virtual void MouseMoved(TbPoint) { SendEntryEvent(37); }
    // Shown now: not hidden, on the page shown, and not inside the detail band of a
    // list form (drawn per line by the list).
    bool IsVisibleNow() const;
    virtual bool IsEnabled(int32_t row) const;
    // Whether entry may move into the object (mode: the entry context's way of moving).
    bool AcceptsEntry(int16_t mode, int32_t row) const;
    virtual bool IsEnterable(int32_t) const { return false; }
    virtual bool CanTabInto(int16_t) const { return true; }
    virtual bool CanTabIntoRow(int16_t, int32_t) const { return false; }
    virtual bool HitTest(TbPoint point, int32_t row) const;
    bool HitTestVisible(TbPoint point, int32_t row) const;
    // Drawing: objects that ask for a painter share the context's one; the others get
    // null and draw through the current port.
    virtual bool WantsPainter() const { return false; }
    // The base draws the static kinds (shapes, texts, pictures, groups, matrices).
    virtual void DrawWithPainter(VPainter* painter, int32_t argument);
    // The pointer of the variable or field the object shows (empty for other kinds).
    virtual void GetPointer(V7QPointer& out) const;
    // Whether the reference designates this object; an object with parts of its own (a
    // list box's columns and headers) also answers for them.
    virtual bool MatchesRef(const VFormObjectRef* reference) const { return MatchesOwnRef(reference); }
    // The object itself: its name, or the variable it shows.
    bool MatchesOwnRef(const VFormObjectRef* reference) const;
    // The per-object step of the context's refresh.
    virtual void Update();
    virtual void DrawOffPage() {}

    // Bands of list forms.
    bool MatchesBandFilter(int32_t filter) const;
    uint16_t StateFlags() const { return stateFlags_; }
    void SetStateFlags(uint16_t flags) { stateFlags_ = flags; }
    bool IsOpaque() const;
    virtual bool IsSelectable() const;

    // Values of fields and active objects (other kinds: empty and false).
    bool GetValue(LanguageValueRecord& out, bool* changed, bool useCache);
    uint8_t GetValueType();
    int32_t GetValueAsLong();
    double GetValueAsReal();
    bool GetValueAsBoolean();
    // With `mark`, the object's own assignment does not count as a change for
    // ValueChanged.
    bool SetValue(const LanguageValue& value, bool mark = false);
    // True when the variable's change stamp differs from the one the object last took;
    // `remember` takes it. Fields keep no stamp here: false.
    bool ValueChanged(bool remember);
    bool SetLong(int32_t value);
    VCVCache& ValueCache() { return cache_; }
    // A field's table, field number and the table's current record (a table number of
    // 0 in the record: the context's own table); false for other kinds and for a table
    // or field number out of range.
    bool GetFieldSource(int16_t* table, int16_t* field, Handle* record) const;
    // A field of a subtable's form (its context over the subtable): the subtable's
    // fields, the subrecord current now (null for none) and the field's number.
    bool GetSubrecordSource(Handle* fields, Handle* subrecord, int16_t* field) const;

    // Per-object steps of the context's walks. A text or label that shows references is
    // drawn again for the record now shown.
    virtual void PrepareForRecord(bool newRecord);
    virtual bool Refresh(bool) { return false; }

    // Entry. The entry context drives these through the Do wrappers, which make the
    // entry window's port current (clipped to the form's content) around the call.
    // The keys that move the entry focus: a 256-bit set, bit k of byte k / 8.
    virtual void GetFormKeys(uint8_t keys[32]) const;
    // A key for the object; plug-in areas answer 110 (make it Tab), 111 (Shift-Tab)
    // or 112 (keep it).
    virtual int16_t KeyPress(const TbEventRecord& event);
    // A key the object takes before the window's shortcuts (default button, accept and
    // cancel keys) see it.
    virtual bool KeepsKey(const TbEventRecord&) const { return false; }
    // The edit menu's standard actions (17 undo, 18 cut, 19 copy, 20 paste, 21 clear,
    // 22 select all) on an object that is no control; false when it has none.
    virtual bool EditCommand(int16_t) { return false; }
    virtual void BeginEntry(int16_t how);
    virtual bool EndEntry(bool notify);
    virtual bool Validate(int16_t flag);
    virtual void Activate(bool, bool) {}
    virtual void PerformClick(const TbEventRecord*) {}
    // A mouse-down in the object at a point of the window (the event's own point is
    // global); false when the object does not take clicks this way.
    virtual bool MouseDownAt(const TbEventRecord&, TbPoint) { return false; }
    virtual bool IsActionObject() const { return false; }
    virtual void SetSelection(int16_t, int16_t) {}
    // A text control takes command keys below 32; a multi-line one keeps Return.
    virtual bool IsTextControl() const { return false; }
    virtual bool HoldsMultiLineText() const { return false; }
    int16_t DoKey(const TbEventRecord& event);
    // Makes the object the entry context's current object, then begins its entry.
    void DoBeginEntry(int16_t how);
    // For the current entry object: validates (with notify), ends its entry and
    // leaves the context without a current object; false when the object refused.
    bool DoEndEntry(bool notify);
    bool DoValidate(int16_t flag);
    void DoActivate(bool on, bool changeFocus);
    void DoPerformClick(const TbEventRecord* event);
    // The cached bounds recomputed, then Show.
    void DoShow(int32_t argument);
    void DoHide(int32_t argument);
    void DoIdle();
    // An entry event the object raises itself, through its entry context's
    // ExecuteEvent (with the enclosing context when the object's own is another).
    int32_t SendEntryEvent(int16_t event);
    bool IsCurrentEntryObject() const;
    VFormContext* EntryContext() const;

protected:
    bool AcrossDetailBand() const;
    bool InDetailBand() const;

    Handle record_;
    VFormContext* context_;
    int32_t page_;
    uint8_t needsRedraw_ = 0;
    uint8_t mouseOver_ = 0;
    uint16_t stateFlags_ = 0;
    LanguageValueRecord fieldValue_;
    VCVCache cache_;
    MethodCode code_;
    int16_t runDepth_ = 0;
    uint32_t lastValueMarker_ = 0xFFFFFFFFu;
    TbRect cachedBounds_ {};
};
