// Form objects driven by a framework view of their own (list boxes): the events the view
// raises reach the object's method through one road, RunFrameEvent, with the script
// context the view installed just before (which sub-object, which value, which of the
// sub-objects' methods run). The sub-objects (a list box's columns and headers) have
// methods of their own, run before the object's method for the events they enable.
#pragma once

#include "forms/runtime/VFormObject.h"
#include "language/runtime/TokenisedCode.h"

#include <cstdint>
#include <memory>
#include <vector>

// Kind of the ids that name a running sub-object in a 32-bit record field.
inline constexpr uint32_t kSubObjectIdKind = 29;

// The pending event of a frame object: the event to run in place of the caller's (255
// keeps the caller's), the value it concerns, and which sub-objects' methods run
// (scope 0 every one, 1 only the one with the number, 2 none). Claimed by the serial of
// the frame event that runs it.
class VPointer;

// A new pointer to a whole variable (scope 0 local, 1 process, 2 interprocess).
VPointer* NewVariablePointer(ConstStringPtr name, uint8_t scope);

class VFrameScriptContext : public VObject {
public:
    enum : uint8_t { kAllSubObjects = 0, kOneSubObject = 1, kNoSubObject = 2 };
    VFrameScriptContext(uint8_t event, const VPointer* value, uint8_t scope, int16_t number);
    VFrameScriptContext(const VFrameScriptContext& other);
    ~VFrameScriptContext() override;
    VFrameScriptContext& operator=(const VFrameScriptContext&) = delete;

    bool Claim(int32_t serial);
    bool IsClaimedBy(int32_t serial) const { return fActive != 0 && fSerial == serial; }
    bool IsActive() const { return fActive != 0; }
    bool Release(int32_t serial);
    uint8_t EventFor(int32_t serial) const { return IsClaimedBy(serial) ? fEvent : uint8_t(255); }
    const VPointer* PointerFor(int32_t serial) const { return IsClaimedBy(serial) ? fValue.get() : nullptr; }
    int16_t NumberFor(int32_t serial) const { return IsClaimedBy(serial) ? fNumber : int16_t(0); }
    bool AppliesTo(int32_t serial, int16_t number) const;

private:
    uint8_t fEvent;
    std::unique_ptr<VPointer> fValue;
    int16_t fNumber;
    uint8_t fScope;
    int32_t fSerial = 0;
    uint8_t fActive = 0;
};

// A sub-object with a method: its name, its number (that of its method resource), the
// events its method runs for, the loaded code and the value it shows. Each has an id
// (kind kSubObjectIdKind) for the record field that names the one running.
class VSubObjectScriptRef : public VObject {
public:
    // Takes the value pointer (may be null).
    VSubObjectScriptRef(ConstStringPtr name, int16_t number, uint32_t eventsLow, uint32_t eventsHigh, VPointer* value);
    ~VSubObjectScriptRef() override;
    VSubObjectScriptRef(const VSubObjectScriptRef&) = delete;
    VSubObjectScriptRef& operator=(const VSubObjectScriptRef&) = delete;

    // The pointer record (42 bytes) the method sees as its object for the
    // event: the value pointer's, or the nil record without one.
    virtual void GetPointer(uint8_t* record, int16_t event) const;
    // The event's bit in the set (64 and above never); 13 not enabled but 4 is: true
    // with 4.
    bool IsEventEnabled(int16_t event, int16_t* out) const;

    const uint8_t* Name() const { return fName; }
    int16_t Number() const { return fNumber; }
    MethodCode& Code() { return fCode; }
    int16_t Nesting() const { return fNesting; }
    int32_t Result() const { return fResult; }
    void SetResult(int32_t result) { fResult = result; }
    uint32_t Id() const { return fId; }
    static VSubObjectScriptRef* FromId(uint32_t id);

private:
    friend class VFormFrame;
    uint8_t fName[32] = {};
    int16_t fNumber;
    uint32_t fEvents[2];
    MethodCode fCode;
    int16_t fNesting = 0;
    int32_t fResult = 0;
    std::unique_ptr<VPointer> fValue;
    uint32_t fId = 0;
};

// The sub-objects of a frame object and its pending script context.
class IFrameOwner {
public:
    IFrameOwner() = default;
    virtual ~IFrameOwner();
    IFrameOwner(const IFrameOwner&) = delete;
    IFrameOwner& operator=(const IFrameOwner&) = delete;

    virtual int32_t ProcessPendingEvent() { return 0; }
    virtual void SubObjectsChanged(int32_t, int32_t) {}

    // Takes the sub-object over.
    void AddSubObject(VSubObjectScriptRef* sub);
    void ClearSubObjects() { fSubObjects.clear(); }
    const std::vector<std::unique_ptr<VSubObjectScriptRef>>& SubObjects() const { return fSubObjects; }
    // Deletes the context there was; takes the new one (may be null).
    void SetScriptContext(VFrameScriptContext* context);
    VFrameScriptContext* GetScriptContext() const { return fContext.get(); }
    void SetSuppressNextEvent(bool on) { fSuppress = on ? 1 : 0; }

protected:
    std::vector<std::unique_ptr<VSubObjectScriptRef>> fSubObjects;
    uint8_t fSuppress = 0;
    std::unique_ptr<VFrameScriptContext> fContext;
};

class VFrame;
class VString;

class VFormFrame : public VFormObject, public IFrameOwner {
public:
    VFormFrame(VFormContext* context, Handle record, int32_t page);
    ~VFormFrame() override;

    // The framework view that draws and tracks the object (owned; null: none). With a
    // view the object forwards drawing, the mouse and keys to it in its coordinates
    // (the object's top left corner is its origin); without one every such operation is
    // the plain object's. A subclass that places its view in the window itself (the
    // list box) keeps it to itself.
    void SetHostedView(VFrame* view);
    VFrame* HostedView() const { return fView; }
    // A text kept for the subclasses.
    VString* Text() const { return fText.get(); }
    void SetText(const VString& text);
    // The view placed at the larger of the object's and the visible area's top left
    // corner, sized to the part of the object the area shows.
    void FitView(VFrame* view);
    // The look's frame around the object when the record asks for one.
    void DrawBorder();

    bool WantsPainter() const override;
    void DrawWithPainter(VPainter* painter, int32_t argument) override;
    void Idle() override;
    bool MouseDownAt(const TbEventRecord& event, TbPoint point) override;
    void MouseWheel(int16_t delta) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMoved(TbPoint point) override;
    int16_t KeyPress(const TbEventRecord& event) override;
    void Moved(const TbRect& oldRect, const TbRect& newRect) override;
    bool HitTest(TbPoint point, int32_t row) const override;
    bool IsSelectable() const override;
    bool CanTabInto(int16_t mode) const override;
    // The cursor the view's frame under the point asks for (0: none); set in MouseMoved.
    int32_t CursorAt(TbPoint point) const;

    // The one road from the hosted view to the methods: the context installed before is
    // claimed, its event (unless 255) replaces the given one, and the object's event runs
    // (through the entry context in record entry, else the object's method); an event
    // raised while another runs sees no context. Answers the object's result.
    int32_t RunFrameEvent(uint8_t event);
    int32_t ProcessPendingEvent() override { return RunFrameEvent(255); }
    // The event with this context (taken over); a context an outer event runs with is
    // put aside for it and comes back after.
    int32_t RunFrameEventWith(VFrameScriptContext* context, uint8_t event);
    // Getting and losing the focus run the object's own method alone (scope 2).
    void BeginEntry(int16_t how) override;
    bool EndEntry(bool notify) override;
    // The sub-objects' methods the running context selects, then the object's own.
    bool RunMethod(int16_t event, int32_t* result) override;
    // The object's own set, or any sub-object's.
    bool IsEventEnabled(int16_t event, uint8_t* eventByte) const override;
    // While a context claimed by the running event carries a value: that value.
    void GetPointer(V7QPointer& out) const override;
    // The last result of the first sub-object with the number; false when none has it.
    bool FindScriptRefValue(int16_t number, int32_t* result) const;
    void ResetSubObjectResults();
    int32_t RunningSerial() const { return fSerial; }
    // The sub-object whose method runs now (null none).
    VSubObjectScriptRef* RunningSubObject() const;
    // The last non-zero result a sub-object's method gave in the frame event that ended
    // last (0 none).
    int32_t LastSubObjectResult() const { return fLastSubResult; }

protected:
    // The record's field that names the running sub-object by its id (-1: none kept).
    virtual int32_t RunningSubObjectOffset() const { return -1; }
    // The object event of one frame event (the entry's, or the object's method alone).
    virtual int32_t RunObjectEvent(int16_t event);

private:
    bool RunSubObject(VSubObjectScriptRef& sub, int16_t event);

    int32_t fSerial = 0;
    int32_t fLastSubResult = 0;
    int32_t fSubResult = 0;
    VFrame* fView = nullptr;
    std::unique_ptr<VString> fText;
    int32_t fCursor = 0;
};
