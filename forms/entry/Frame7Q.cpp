#include "forms/entry/Frame7Q.h"

#include "forms/entry/DragFrames.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "app/ProcessTable.h"
#include "framework/core/VText.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <set>

using namespace formrec;

namespace {

TbPoint ToPoint(const VPoint& p) { return TbPoint { int16_t(p.y), int16_t(p.x) }; }

TbPoint ToGlobal(TbWindow* window, const VPoint& local)
{
    TbPoint p = ToPoint(local);
    if (window) {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&p);
    }
    return p;
}

// The entry context a window shows, or null.
saisierec* ContextOfWindow(TbWindow* window)
{
    if (!window)
        return nullptr;
    if (saisierec* context = EntryContextOfWindow(window))
        return context;
    // A form window shows its context even before the entry listed it.
    auto* frame = dynamic_cast<VFormWindow*>(VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(window)));
    return frame ? dynamic_cast<saisierec*>(frame->GetFormContext()) : nullptr;
}

bool TakesDrops(VFormObject* object, VDragDropProperties* settings)
{
    Handle h = object->Record();
    const uint8_t kind = Kind(h);
    if ((kind != kKindField && kind != kKindActive) || object->IsHidden() || !GetDragSettings(h, settings))
        return false;
    for (int32_t i = 1; i <= settings->Count(); ++i)
        if (settings->DropFlagsAt(i) != 0)
            return true;
    return false;
}

// The windows made for frames over toolbox windows that had none.
std::set<VFrame*>& Wrappers()
{
    static std::set<VFrame*> wrappers;
    return wrappers;
}

} // namespace

void DescribeDragObject(Handle record, DragObjectDescription* out)
{
    *out = DragObjectDescription {};
    if (!record || !*record)
        return;
    const uint8_t kind = Kind(record);
    if (kind == kKindField && Size(record) >= kFieldNumberOffset + 2) {
        out->kind = 0;
        out->number = Word(record, kFieldNumberOffset);
        out->table = Word(record, kFieldTableOffset);
    } else if (kind == kKindActive && Size(record) >= kActiveVariableOffset + 1) {
        out->kind = 1;
        out->number = Byte(record, kActiveScopeOffset) != 0 ? 2 : 1;
        const uint8_t length = std::min<uint8_t>(Byte(record, kActiveVariableOffset), 31);
        if (Size(record) >= kActiveVariableOffset + 1 + length) {
            out->name[0] = length;
            std::memcpy(out->name + 1, *record + kActiveVariableOffset + 1, length);
        }
        out->element = -1;
    }
}

ProcessDragRecord& DragRecordOfProcess(int16_t process)
{
    static ProcessDragRecord mainFiber;
    ProcessEntry* entry = process > 0 ? ProcessEntryOf(process) : nullptr;
    return entry ? entry->dragRecord : mainFiber;
}

void DescribeCurrentArea(int16_t process, Handle currentObject)
{
    DescribeDragObject(currentObject, &DragRecordOfProcess(process).currentArea);
}

// ---- Frame7Q

Frame7Q::Frame7Q(VFrame* windowFrame, const VRect& rect) : VFrame(nullptr, rect), fWindowFrame(windowFrame)
{
    SetShown(false);
    if (windowFrame) {
        if (VWindow* w = windowFrame->GetWindow())
            fToolboxWindow = w->GetToolboxWindow();
        SetParent(windowFrame);
    }
}

Frame7Q::Frame7Q(TbWindow* window) : VFrame(nullptr, nullptr)
{
    Attach(window, nullptr);
}

Frame7Q::Frame7Q(TbWindow* window, const VRect& rect) : VFrame(nullptr, rect)
{
    Attach(window, &rect);
}

void Frame7Q::Attach(TbWindow* window, const VRect* rect)
{
    SetShown(false);
    fToolboxWindow = window;
    if (!window)
        return;
    VWindow* view = VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(window));
    if (!view) {
        view = new VWindow(static_cast<VObject*>(nullptr), window);
        Wrappers().insert(view);
        fOwnsWindowFrame = true;
    }
    fWindowFrame = view;
    if (!rect) {
        const TbRect& r = window->port.portRect;
        SetPositionAndSize(r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
    }
    SetParent(view);
}

Frame7Q::~Frame7Q()
{
    VFrame* parent = GetParent();
    if (parent) {
        parent->RemoveChild(this);
        StoreParent(nullptr);
    }
    // A window made for frames goes with the last of them, whichever made it.
    if (fWindowFrame && Wrappers().count(fWindowFrame) != 0) {
        auto* view = static_cast<VWindow*>(fWindowFrame);
        if (view->CountChildren() == 0) {
            Wrappers().erase(fWindowFrame);
            delete view;
        }
    }
}

void Frame7Q::DrawDragFeedback(const VDragDropDragger&, const VPoint&, int16_t) { }

bool Frame7Q::AcceptDrag(const VDragDropDragger& dragger, const VPoint&)
{
    const VDragDropProperties* p = GetDragProperties();
    return p && p->Accepts(dragger);
}

bool Frame7Q::DropReceived(const VDragDropDragger& dragger, const VPoint& point)
{
    fDropPoint = point;
    auto* source = dynamic_cast<Frame7Q*>(dragger.GetSource());
    return RecordDrop(dragger, source);
}

bool Frame7Q::AcceptsDrop(const VDragDropDragger& dragger, const VPoint& point)
{
    return AcceptDrag(dragger, point);
}

void Frame7Q::DrawDropHilite(const VDragDropDragger& dragger, const VPoint& point, int16_t mode, VPainter&, intptr_t)
{
    const int16_t type = mode == VDragDropDragger::kHiliteInside ? kFeedbackShow
        : mode == VDragDropDragger::kHiliteLeft                  ? kFeedbackHide
                                                                 : kFeedbackUpdate;
    DrawDragFeedback(dragger, point, type);
}

void Frame7Q::Drop(const VDragDropDragger& dragger, const VPoint& point, intptr_t) { DropReceived(dragger, point); }

// ---- Frame7QObject

namespace {

VRect ObjectRectInWindow(VFormObject* object)
{
    TbRect r = Rect(object->Record());
    if (auto* context = dynamic_cast<saisierec*>(object->EntryContext()))
        TbRectOffset(&r, int16_t(-context->HorizontalScroll()), int16_t(-context->VerticalScroll()));
    return VRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

TbWindow* WindowOf(VFormObject* object)
{
    auto* context = dynamic_cast<saisierec*>(object->EntryContext());
    return context ? context->GetToolboxWindow() : nullptr;
}

} // namespace

Frame7QObject::Frame7QObject(VFormObject* object)
    : Frame7Q(WindowOf(object), ObjectRectInWindow(object)), fObject(object),
      fContext(dynamic_cast<saisierec*>(object->EntryContext()))
{
    GetDragSettings(object->Record(), &fSettings);
}

TbPoint Frame7QObject::InForm(const VPoint& local) const
{
    const int32_t h = fContext ? fContext->HorizontalScroll() : 0, v = fContext ? fContext->VerticalScroll() : 0;
    return TbPoint { int16_t(local.y + v), int16_t(local.x + h) };
}

void Frame7QObject::PrepareDrag(VDragDropDragger& dragger, const TbEventRecord& event)
{
    TbPoint local = event.where;
    if (fToolboxWindow) {
        PortSetter port(&fToolboxWindow->port);
        TbPortGlobalToLocal(&local);
    }
    // The row under the click of a list, else the whole object.
    TbRect region = Rect(fObject->Record());
    TbRect row {};
    fTestElement = RowAtPoint(fObject->Record(), InForm(VPoint(local.h, local.v)), &row);
    if (fTestElement > 0)
        region = row;
    const int32_t h = fContext ? fContext->HorizontalScroll() : 0, v = fContext ? fContext->VerticalScroll() : 0;
    TbRectOffset(&region, int16_t(-h), int16_t(-v));
    SetPositionAndSize(region.left, region.top, region.right - region.left, region.bottom - region.top, 0);
    dragger.SetFeedbackShape(VRect(region.left - local.h, region.top - local.v, region.right - region.left,
        region.bottom - region.top));
    RecordDragSource(dragger);
}

void Frame7QObject::RecordDragSource(VDragDropDragger& dragger)
{
    ProcessDragRecord& r = DragRecordOfProcess(CurrentProcessNumber());
    r = ProcessDragRecord {};
    r.sourceObject = fObject->Record();
    r.sourceElement = fTestElement == kElementUnknown ? -1 : fTestElement;
    r.sourceProcess = CurrentProcessNumber();
    r.sourceContext = fContext;
    r.firstValue = fSettings.GetActions();
    r.dragKind = kObjectDragKind;
    r.areaReference = GetAreaReference();
    DescribeDragObject(fObject->Record(), &r.source);
    (void)dragger;
}

bool Frame7QObject::AcceptDrag(const VDragDropDragger& dragger, const VPoint& point)
{
    fTestElement = RowAtPoint(fObject->Record(), InForm(point), nullptr);
    return fContext && ObjectAcceptsDrag(*fContext, *fObject, dragger);
}

void Frame7QObject::DrawObjectFeedback(const VPoint& point, int16_t type)
{
    if (!fToolboxWindow || type == kFeedbackUpdate || !TbWindowIsListed(fToolboxWindow))
        return;
    const TbPoint scroll { int16_t(fContext ? fContext->VerticalScroll() : 0),
        int16_t(fContext ? fContext->HorizontalScroll() : 0) };
    PortSetter port(&fToolboxWindow->port);
    if (type == kFeedbackHide) {
        // Drawn again where it was shown: XOR takes it away.
        if (fShown)
            DrawDropFeedback(fObject->Record(), fShownAt, scroll);
        fShown = false;
        return;
    }
    if (fShown)
        DrawDropFeedback(fObject->Record(), fShownAt, scroll);
    fShownAt = InForm(point);
    DrawDropFeedback(fObject->Record(), fShownAt, scroll);
    fShown = true;
    fFeedbackElement = RowAtPoint(fObject->Record(), fShownAt, nullptr);
}

void Frame7QObject::DrawDragFeedback(const VDragDropDragger&, const VPoint& point, int16_t type)
{
    DrawObjectFeedback(point, type);
}

bool Frame7QObject::RecordDrop(const VDragDropDragger& dragger, Frame7Q* source)
{
    if (!fContext)
        return false;
    DragSource from;
    ProcessDragRecord copy;
    if (source && source->GetToolboxWindow()) {
        // The source's process record, when that process is alive.
        const ProcessDragRecord& r = DragRecordOfProcess(CurrentProcessNumber());
        copy = r;
        from.record = r.sourceObject;
        from.element = r.sourceElement;
        from.context = static_cast<saisierec*>(r.sourceContext);
        from.process = r.sourceProcess;
    }
    const TbPoint mouse = InForm(DropPoint());
    if (!::RecordDrop(*fContext, fObject->Record(), fTestElement == kElementUnknown ? -1 : fTestElement, mouse, from))
        return false;
    EntryDropRecord& drop = fContext->drop_;
    drop.source = copy;
    drop.dragPosition = TbPoint { int16_t(GetY()), int16_t(GetX()) };
    drop.firstValue = fSettings.GetActions();
    drop.targetProcess = CurrentProcessNumber();
    drop.areaReference = GetAreaReference();
    DescribeDragObject(fObject->Record(), &drop.target);
    (void)dragger;
    return true;
}

// ---- Frame7QPlugIn

int32_t Frame7QPlugIn::GetAreaReference() const
{
    return int32_t(TbHandleTo32(fObject->Record()));
}

bool Frame7QPlugIn::AcceptDrag(const VDragDropDragger& dragger, const VPoint& point)
{
    const bool objectAccepts = Frame7QObject::AcceptDrag(dragger, point);
    if (!fContext)
        return objectAccepts;
    DescribeCurrentArea(CurrentProcessNumber(), fContext->CurrentObjectRecord());
    return PluginAreaAccepts(fObject->Record(), ToGlobal(fToolboxWindow, point), objectAccepts, &fAnswered);
}

void Frame7QPlugIn::DrawDragFeedback(const VDragDropDragger& dragger, const VPoint& point, int16_t type)
{
    if (!fAnswered) {
        DrawObjectFeedback(point, type);
        return;
    }
    const TbPoint where = ToGlobal(fToolboxWindow, point);
    if (TheDragServices().AskArea(fObject->Record(), 83, where) == kAreaAnswerOK)
        return;
    if (TheDragServices().AskArea(fObject->Record(), 81, where) == 0)
        DrawObjectFeedback(point, type);
    (void)dragger;
}

// ---- Frame7QExternal

Frame7QExternal::Frame7QExternal(TbWindow* window, int32_t reference) : Frame7Q(window), fReference(reference)
{
    int32_t ref = 0;
    TheDragServices().ExternalWindow(window, &ref, &fProperties);
}

void Frame7QExternal::RecordDragSource(VDragDropDragger&)
{
    ProcessDragRecord& r = DragRecordOfProcess(CurrentProcessNumber());
    r = ProcessDragRecord {};
    r.sourceProcess = CurrentProcessNumber();
    r.firstValue = fProperties.GetActions();
    r.dragKind = kObjectDragKind;
    r.areaReference = fReference;
}

bool Frame7QExternal::AcceptDrag(const VDragDropDragger& dragger, const VPoint& point)
{
    fAnswered = false;
    if (!Frame7Q::AcceptDrag(dragger, point))
        return false;
    if (saisierec* current = CurrentEntryContext(nullptr))
        DescribeCurrentArea(CurrentProcessNumber(), current->CurrentObjectRecord());
    const uint16_t answer = TheDragServices().AskExternalWindow(fToolboxWindow, 80, ToGlobal(fToolboxWindow, point));
    if (answer == kAreaAnswerOK || answer == kAreaAnswerNO) {
        fAnswered = true;
        return answer == kAreaAnswerOK;
    }
    return answer == 0;
}

void Frame7QExternal::DrawDragFeedback(const VDragDropDragger&, const VPoint& point, int16_t type)
{
    // A window that did not answer draws nothing.
    if (!fAnswered || type == kFeedbackUpdate)
        return;
    const TbPoint where = ToGlobal(fToolboxWindow, point);
    if (TheDragServices().AskExternalWindow(fToolboxWindow, 83, where) == kAreaAnswerOK)
        return;
    TheDragServices().AskExternalWindow(fToolboxWindow, 81, where);
}

bool Frame7QExternal::RecordDrop(const VDragDropDragger&, Frame7Q* source)
{
    // The current entry of the window's process takes it, with no object.
    saisierec* context = ContextOfWindow(fToolboxWindow);
    if (!context)
        context = CurrentEntryContext(nullptr);
    if (!context)
        return false;
    EntryDropRecord& drop = context->drop_;
    drop = EntryDropRecord {};
    if (source)
        drop.source = DragRecordOfProcess(CurrentProcessNumber());
    drop.dropPending = 1;
    drop.element = -1;
    drop.mouse = ToPoint(DropPoint());
    drop.sourceObject = drop.source.sourceObject;
    drop.sourceElement = drop.source.sourceElement;
    drop.sourceContext = static_cast<saisierec*>(drop.source.sourceContext);
    drop.sourceProcess = drop.source.sourceProcess;
    drop.firstValue = fProperties.GetActions();
    drop.targetProcess = CurrentProcessNumber();
    drop.areaReference = fReference;
    return true;
}

// ---- Frame7QStruct

DragDropProperties7QStruct::DragDropProperties7QStruct()
{
    MakeStructureDragProperties(this);
}

Frame7QStruct::Frame7QStruct(TbWindow* window, void* designRecord) : Frame7Q(window), fRecord(designRecord) { }

void Frame7QStruct::RecordDragSource(VDragDropDragger&)
{
    ProcessDragRecord& r = DragRecordOfProcess(CurrentProcessNumber());
    r = ProcessDragRecord {};
    r.sourceProcess = CurrentProcessNumber();
    r.firstValue = fProperties.GetActions();
    r.dragKind = kObjectDragKind;
    r.structureItem = fProperties.structureItem;
}

bool Frame7QStruct::AcceptDrag(const VDragDropDragger&, const VPoint& point)
{
    fTestElement = TheDragServices().AskStructureWindow(fRecord, 11, ToPoint(point), 0);
    return fTestElement != 0;
}

void Frame7QStruct::DrawDragFeedback(const VDragDropDragger&, const VPoint& point, int16_t type)
{
    TheDragServices().AskStructureWindow(fRecord, 12, ToPoint(point), type);
}

bool Frame7QStruct::RecordDrop(const VDragDropDragger&, Frame7Q*)
{
    TheDragServices().RecordStructureDrop(fRecord, CurrentProcessNumber(), fProperties.GetActions(),
        DragRecordOfProcess(CurrentProcessNumber()).structureItem);
    return true;
}

// ---- DropFrameLocator7Q

DropFrameLocator7Q::~DropFrameLocator7Q()
{
    // The frames of one window last: a wrapper window goes with its last frame.
    for (auto it = fFrames.rbegin(); it != fFrames.rend(); ++it)
        delete *it;
}

Frame7Q* DropFrameLocator7Q::Keep(Frame7Q* frame)
{
    fFrames.push_back(frame);
    return frame;
}

Frame7Q* DropFrameLocator7Q::FrameOf(VFormObject* object) const
{
    for (Frame7Q* f : fFrames)
        if (f->GetFormObject() == object)
            return f;
    return nullptr;
}

VFrame* DropFrameLocator7Q::FindFrame(intptr_t hwnd, const VPoint& point)
{
    if (!fDragger)
        return nullptr;
    TbWindow* window = reinterpret_cast<TbWindow*>(hwnd);
    // The window's frame tree first: a frame there whose drag properties take the drag.
    if (VWindow* view = VWindow::FindWindowOfHWND(hwnd)) {
        TbPoint global = ToGlobal(window, point);
        int32_t ox, oy;
        view->GetScreenOrigin(&ox, &oy);
        VFrame* found = view->FindDropTarget(*fDragger, VPoint(global.h - ox, global.v - oy));
        if (found && !dynamic_cast<VFrameTextEdit*>(found) && found->GetKind() != kFrame7QKind)
            return found;
    }
    return FindDropFrame(*fDragger, window, point);
}

Frame7Q* DropFrameLocator7Q::FindDropFrame(const VDragDropDragger& dragger, TbWindow* window, const VPoint& point)
{
    if (!window)
        return nullptr;
    TbPort* saved = TbPortCurrent();
    Frame7Q* result = nullptr;
    int32_t reference = 0;
    VDragDropProperties external;
    if (TheDragServices().ExternalWindow(window, &reference, &external) > 0) {
        if (external.Accepts(dragger)) {
            Frame7Q* frame = Keep(new Frame7QExternal(window, reference));
            if (frame->AcceptDrag(dragger, point))
                result = frame;
        }
    } else if (saisierec* context = ContextOfWindow(window)) {
        const TbPoint inForm { int16_t(point.y + context->VerticalScroll()),
            int16_t(point.x + context->HorizontalScroll()) };
        Frame7Q* decides = nullptr;
        bool accepts = false;
        for (VFormObject* object : context->Objects()) {
            if (object->Page() != 0 && object->Page() != context->CurrentPage())
                continue;
            VDragDropProperties settings;
            if (!TakesDrops(object, &settings) || !TbPointInRect(inForm, Rect(object->Record())))
                continue;
            Frame7Q* frame = FrameOf(object);
            if (!frame)
                frame = Keep(IsAskedAsArea(object->Record()) ? new Frame7QPlugIn(object)
                                                             : new Frame7QObject(object));
            // The later object asked decides, even when it refuses.
            decides = frame;
            accepts = frame->AcceptDrag(dragger, point);
        }
        if (decides && accepts)
            result = decides;
    } else if (void* record = TheDragServices().StructureWindow(window)) {
        Frame7Q* frame = Keep(new Frame7QStruct(window, record));
        if (frame->AcceptDrag(dragger, point))
            result = frame;
    }
    TbPortSetCurrent(saved);
    return result;
}

// ---- Text drags

FrameTextEditDropEvent::FrameTextEditDropEvent(VFormObject* object, const std::u16string& text, const VPoint& where)
    : fObject(object), fText(text), fWhere(where)
{
}

bool FrameTextEditDropEvent::Execute()
{
    auto* context = fObject ? dynamic_cast<saisierec*>(fObject->EntryContext()) : nullptr;
    if (!context)
        return false;
    if (context->CurrentEntryObject() != fObject)
        SetEntryFocus(*context, fObject, 1);
    auto* control = dynamic_cast<VFormObject_Control*>(fObject);
    if (context->CurrentEntryObject() != fObject || !control || !control->NativeEditor())
        return false;
    VFrameTextEdit* editor = control->NativeEditor();
    // The drop point in the editor's own coordinates.
    int32_t ex = 0, ey = 0;
    editor->GetWindowOrigin(&ex, &ey);
    const int32_t position = editor->CharFromPoint(fWhere.x - ex, fWhere.y - ey);
    VText text;
    text.FromUniChars(fText.data(), 0, int32_t(fText.size()));
    editor->InsertTextAt(text, std::max<int32_t>(0, position));
    editor->SetChanged(true);
    return true;
}
