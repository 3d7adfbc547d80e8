// The frames a drag from or onto a form passes over. Form objects, plug-in areas,
// plug-in external windows and structure-editor windows are no frames of the
// framework, so a drag makes short-lived stand-ins for them: a Frame7Q sits, hidden,
// in the frame tree of the window it covers (wrapping a toolbox window that has no
// framework window), takes part in the framework's drag through AcceptsDrop,
// DrawDropHilite and Drop, and lives for one drag. DropFrameLocator7Q names the frame
// under the mouse and owns the frames it made.
#pragma once

#include "app/ProcessDragRecord.h"
#include "framework/windows/EventServices.h"
#include "framework/windows/VDragDrop.h"
#include "framework/windows/VDragger.h"
#include "framework/windows/VFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class saisierec;
class VFormObject;
class VWindow;

inline constexpr OSType kFrame7QKind = 0x46523751; // 'FR7Q'
// The element of a frame not yet asked or shown.
inline constexpr int32_t kElementUnknown = -1000;

// Feedback types of DrawDragFeedback.
enum : int16_t { kFeedbackShow = 0, kFeedbackHide = 1, kFeedbackUpdate = 2 };

// The object a record stands for, as a drag describes it.
void DescribeDragObject(Handle record, DragObjectDescription* out);
// A process's drag record; the main fiber (0) has one of its own.
ProcessDragRecord& DragRecordOfProcess(int16_t process);
// Before a plug-in area or an external window is asked, the process's current area
// object is described into its drag record.
void DescribeCurrentArea(int16_t process, Handle currentObject);

class Frame7Q : public VFrame {
public:
    // Over a window frame at a rectangle of it.
    Frame7Q(VFrame* windowFrame, const VRect& rect);
    // Over a toolbox window (its port rectangle, or the rectangle given): its framework
    // window, or one made for it and owned by the frame.
    explicit Frame7Q(TbWindow* window);
    Frame7Q(TbWindow* window, const VRect& rect);
    ~Frame7Q() override;

    OSType GetKind() const override { return kFrame7QKind; }
    // Point in the window's local coordinates.
    virtual void DrawDragFeedback(const VDragDropDragger& dragger, const VPoint& point, int16_t type);
    virtual bool AcceptDrag(const VDragDropDragger& dragger, const VPoint& point);
    // The source frame (a Frame7Q, else null) is told to the target's RecordDrop.
    virtual bool DropReceived(const VDragDropDragger& dragger, const VPoint& point);
    virtual VFrame* GetWindowFrame() const { return fWindowFrame; }
    const VDragDropProperties* GetDragProperties() const override = 0;
    virtual void PrepareDrag(VDragDropDragger& dragger, const TbEventRecord& event) = 0;
    virtual void RecordDragSource(VDragDropDragger& dragger) = 0;
    virtual bool RecordDrop(const VDragDropDragger& dragger, Frame7Q* source) = 0;
    virtual int32_t GetAreaReference() const { return 0; }
    // What the frame stands for, for the locator's list; null for windows.
    virtual VFormObject* GetFormObject() const { return nullptr; }

    // The framework's drag goes through the operations above.
    bool AcceptsDrop(const VDragDropDragger& dragger, const VPoint& point) override;
    void DrawDropHilite(const VDragDropDragger& dragger, const VPoint& point, int16_t mode, VPainter& painter,
        intptr_t state) override;
    void Drop(const VDragDropDragger& dragger, const VPoint& point, intptr_t state) override;

    TbWindow* GetToolboxWindow() const { return fToolboxWindow; }
    int32_t FeedbackElement() const { return fFeedbackElement; }
    int32_t TestElement() const { return fTestElement; }
    bool OwnsWindowFrame() const { return fOwnsWindowFrame; }
    // The last point a drop was received at (local coordinates).
    const VPoint& DropPoint() const { return fDropPoint; }

protected:
    VFrame* fWindowFrame = nullptr;
    TbWindow* fToolboxWindow = nullptr;
    bool fOwnsWindowFrame = false;
    int32_t fFeedbackElement = kElementUnknown;
    int32_t fTestElement = kElementUnknown;
    VPoint fDropPoint { 0, 0 };

private:
    void Attach(TbWindow* window, const VRect* rect);
};

// A field or active object of a form.
class Frame7QObject : public Frame7Q {
public:
    // Over the object's rectangle in its window.
    explicit Frame7QObject(VFormObject* object);
    const VDragDropProperties* GetDragProperties() const override { return &fSettings; }
    VFormObject* GetFormObject() const override { return fObject; }
    void PrepareDrag(VDragDropDragger& dragger, const TbEventRecord& event) override;
    void RecordDragSource(VDragDropDragger& dragger) override;
    bool RecordDrop(const VDragDropDragger& dragger, Frame7Q* source) override;
    bool AcceptDrag(const VDragDropDragger& dragger, const VPoint& point) override;
    void DrawDragFeedback(const VDragDropDragger& dragger, const VPoint& point, int16_t type) override;
    saisierec* Context() const { return fContext; }
    // A local point in the form's coordinates.
    TbPoint InForm(const VPoint& local) const;

protected:
    void DrawObjectFeedback(const VPoint& point, int16_t type);

    VFormObject* fObject;
    saisierec* fContext;
    VDragDropProperties fSettings;
    // Where the feedback was shown (form coordinates), to take the same away.
    TbPoint fShownAt { 0, 0 };
    bool fShown = false;
};

// A plug-in area object: the area is asked too.
class Frame7QPlugIn : public Frame7QObject {
public:
    using Frame7QObject::Frame7QObject;
    int32_t GetAreaReference() const override;
    bool AcceptDrag(const VDragDropDragger& dragger, const VPoint& point) override;
    void DrawDragFeedback(const VDragDropDragger& dragger, const VPoint& point, int16_t type) override;
    bool Answered() const { return fAnswered; }

private:
    bool fAnswered = false;
};

// A plug-in's external window.
class Frame7QExternal : public Frame7Q {
public:
    Frame7QExternal(TbWindow* window, int32_t reference);
    const VDragDropProperties* GetDragProperties() const override { return &fProperties; }
    int32_t GetAreaReference() const override { return fReference; }
    void PrepareDrag(VDragDropDragger&, const TbEventRecord&) override { }
    void RecordDragSource(VDragDropDragger& dragger) override;
    bool RecordDrop(const VDragDropDragger& dragger, Frame7Q* source) override;
    bool AcceptDrag(const VDragDropDragger& dragger, const VPoint& point) override;
    void DrawDragFeedback(const VDragDropDragger& dragger, const VPoint& point, int16_t type) override;
    bool Answered() const { return fAnswered; }

private:
    int32_t fReference;
    VDragDropProperties fProperties;
    bool fAnswered = false;
};

// The drag properties of structure-editor drops: option 0x400, the one flavour
// "__OBJECT7Q__" (drag flags 0, drop flags 1), and the structure item dragged.
class DragDropProperties7QStruct : public VDragDropProperties {
public:
    DragDropProperties7QStruct();
    int32_t structureItem = 0;
};

// A window of the structure editor.
class Frame7QStruct : public Frame7Q {
public:
    Frame7QStruct(TbWindow* window, void* designRecord);
    const VDragDropProperties* GetDragProperties() const override { return &fProperties; }
    DragDropProperties7QStruct& Properties() { return fProperties; }
    void PrepareDrag(VDragDropDragger&, const TbEventRecord&) override { }
    void RecordDragSource(VDragDropDragger& dragger) override;
    bool RecordDrop(const VDragDropDragger& dragger, Frame7Q* source) override;
    bool AcceptDrag(const VDragDropDragger& dragger, const VPoint& point) override;
    void DrawDragFeedback(const VDragDropDragger& dragger, const VPoint& point, int16_t type) override;
    void* DesignRecord() const { return fRecord; }

private:
    void* fRecord;
    DragDropProperties7QStruct fProperties;
};

// The locator of every drag started from a form: the frame of the window's frame tree
// that takes the drag first (unless it is none or a text editor), then an external
// window, the objects of a form's current page (the later in the chain decides), or a
// structure-editor window. It owns the frames it made.
class DropFrameLocator7Q : public VDropFrameLocator {
public:
    explicit DropFrameLocator7Q(const VDragDropDragger* dragger) : fDragger(dragger) { }
    ~DropFrameLocator7Q() override;
    DropFrameLocator7Q(const DropFrameLocator7Q&) = delete;
    DropFrameLocator7Q& operator=(const DropFrameLocator7Q&) = delete;
    // `point` in the window's local coordinates; null for none.
    VFrame* FindFrame(intptr_t hwnd, const VPoint& point) override;
    Frame7Q* FindDropFrame(const VDragDropDragger& dragger, TbWindow* window, const VPoint& point);
    // The frame of the locator's list standing for the object; null when none was made.
    Frame7Q* FrameOf(VFormObject* object) const;
    int32_t CountFrames() const { return int32_t(fFrames.size()); }

private:
    Frame7Q* Keep(Frame7Q* frame);
    const VDragDropDragger* fDragger;
    std::vector<Frame7Q*> fFrames;
};

// Dropped text on its way into an object: the text and the point of the drop (local
// coordinates of the object's window). Executing it gives the object the entry focus
// and, when it is then the entered object with an editor, inserts the text there.
class FrameTextEditDropEvent : public V7QEvent {
public:
    FrameTextEditDropEvent(VFormObject* object, const std::u16string& text, const VPoint& where);
    bool Execute();
    bool Handle() override { return Execute(); }
    const std::u16string& Text() const { return fText; }

private:
    VFormObject* fObject;
    std::u16string fText;
    VPoint fWhere;
};
