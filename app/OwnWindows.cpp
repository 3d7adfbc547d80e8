// The own-window registries and the event handler of an own window.
#include "app/OwnWindows.h"

#include "app/ApplicationWindowLoop.h"

#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "toolbox/Menus.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"
#include "framework/windows/VMenuBar.h"

#include <map>

namespace {

// Keeps four heap-allocated registries behind one function-local static and drives the events of
// an own window. Views and window descriptions are made by looking up a creator under a type code,
// which gives null until CreateOwnWindowRegistries has run. RunModal fetches an event, offers it
// to the global filter and passes it to DispatchEvent, which turns it into calls on the window
// description. A drag lives in the handler from BeginDrag to Drop, and Reset tracks it on each
// turn of the loop. Deferred calls wait in a map while an event carries just their number.
struct Registries {
    ARegisterNewArray* views = nullptr;
    ARegisterNewArray* windows = nullptr;
    AWindowManager* manager = nullptr;
    ALDEFArray* listDefinitions = nullptr;
};

Registries& State()
{
    static Registries r;
    return r;
}

// One creator per view class: the registry keeps plain routines.
template <const char* Name>
void* MakeView()
{
    return TheOwnWindowServices().MakeItemView(Name);
}

// These are named arrays because a pointer template argument must refer to an object with static
// storage; a string literal written directly into MakeView<...> would not compile.
constexpr char kCheckBox[] = "ACheckBoxView";
constexpr char kRadio[] = "ARadioButtonView";
constexpr char kPush[] = "APushButtonView";
constexpr char kStatic[] = "AStaticTextView";
constexpr char kEdit[] = "ATextEditView";
constexpr char kPicture[] = "APictureView";
constexpr char kIcon[] = "AIconView";
constexpr char kLine[] = "ALineView";
constexpr char kFrame[] = "AFrameView";
constexpr char kPopUp[] = "APopUpMenuView";
constexpr char kUser[] = "AUserItemView";
constexpr char kScroller[] = "AScrollerView";
constexpr char kList[] = "AListView";
constexpr char kTree[] = "ATreeListView";
constexpr char kSlider[] = "ASliderView";
constexpr char kPixButton[] = "APixButtonView";

void* MakeStandardWindow() { return TheOwnWindowServices().MakeStandardWindow(); }

std::map<uint32_t, std::function<void()>>& DeferredCalls()
{
    static std::map<uint32_t, std::function<void()>> calls;
    return calls;
}

bool AbortRequested()
{
    // Without a current task record there is nothing to abort, so RunModal then ends through
    // Done() alone.
    const taskuser* record = CurrentTaskUser();
    return record && record->abortRequested != 0;
}

} // namespace

void ARegisterNewArray::Register(OSType type, Creator creator)
{
    // The two vectors run in parallel: the creator at index i belongs to the type at index i, so
    // both must grow together.
    m_types.push_back(type);
    m_creators.push_back(creator);
}

ARegisterNewArray::Creator ARegisterNewArray::Find(OSType type) const
{
    // The search runs from the front, so if a type is registered twice the first creator wins.
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i] == type)
            return m_creators[i];
    return nullptr;
}

void CreateOwnWindowRegistries()
{
    // Starting with a dispose lets a second call rebuild everything without leaking the first set,
    // but pointers taken earlier from the accessors then dangle.
    DisposeOwnWindowRegistries();
    Registries& r = State();
    r.views = new ARegisterNewArray;
    // 'vScr' and 'hScr' share one creator, so these 17 type codes lead to 16 view names.
    const std::pair<OSType, ARegisterNewArray::Creator> views[] = {
        { "chck"_os, MakeView<kCheckBox> }, { "rdio"_os, MakeView<kRadio> },  { "push"_os, MakeView<kPush> },
        { "sTxt"_os, MakeView<kStatic> },   { "Edit"_os, MakeView<kEdit> },   { "PICT"_os, MakeView<kPicture> },
        { "ICON"_os, MakeView<kIcon> },     { "Line"_os, MakeView<kLine> },   { "Rect"_os, MakeView<kFrame> },
        { "PopM"_os, MakeView<kPopUp> },    { "uItm"_os, MakeView<kUser> },   { "vScr"_os, MakeView<kScroller> },
        { "hScr"_os, MakeView<kScroller> }, { "List"_os, MakeView<kList> },   { "LsTV"_os, MakeView<kTree> },
        { "eSEP"_os, MakeView<kSlider> },   { "Pixb"_os, MakeView<kPixButton> },
    };
    for (const auto& [type, creator] : views)
        r.views->Register(type, creator);
    r.windows = new ARegisterNewArray;
    r.windows->Register("stdw"_os, MakeStandardWindow);
    r.manager = new AWindowManager;
    r.listDefinitions = new ALDEFArray;
}

void DisposeOwnWindowRegistries()
{
    Registries& r = State();
    delete r.views;
    delete r.windows;
    delete r.manager;
    delete r.listDefinitions;
    // Clearing the pointers makes a repeated dispose harmless and lets later lookups answer null
    // instead of reaching freed registries.
    r = Registries {};
}

ARegisterNewArray* ItemViewRegistry() { return State().views; }
ARegisterNewArray* WindowRegistry() { return State().windows; }
AWindowManager* TheWindowManager() { return State().manager; }
ALDEFArray* ListDefinitions() { return State().listDefinitions; }

AItemView* NewItemView(OSType itemType, const AItemDescription& description)
{
    ARegisterNewArray* registry = State().views;
    ARegisterNewArray::Creator creator = registry ? registry->Find(itemType) : nullptr;
    if (!creator)
        return nullptr;
    // The cast from void* is unchecked: a creator registered among the views must return the
    // address of an AItemView.
    AItemView* view = static_cast<AItemView*>(creator());
    // A view that refuses its description is deleted here, so the caller gets either a view that
    // was set up or null.
    if (view && !view->SetUp(description)) {
        delete view;
        return nullptr;
    }
    return view;
}

AWindowDesc* NewWindowDescription(OSType windowType)
{
    ARegisterNewArray* registry = State().windows;
    ARegisterNewArray::Creator creator = registry ? registry->Find(windowType) : nullptr;
    return creator ? static_cast<AWindowDesc*>(creator()) : nullptr;
}

uint32_t PostDeferredCall(std::function<void()> call, int16_t process)
{
    static uint32_t next = 0;
    const uint32_t number = ++next;
    // The call is stored before its event is posted, so the number can be found whenever the event
    // is dispatched.
    DeferredCalls()[number] = std::move(call);
    TbEventRecord event {};
    event.what = kEventDeferredCall;
    event.message = number;
    event.when = TbTicksGet();
    PostProcessEvent(event, process);
    return number;
}

AEventHandler::AEventHandler(AWindowDesc* description) : m_description(description) {}

AEventHandler::~AEventHandler() { delete m_drag; }

void AEventHandler::Reset(TbWindow* window)
{
    if (window)
        TbPortSetCurrent(&window->port);
    // The count is rebuilt from the drag on each pass, whatever BeginDrag added. It sets the wait
    // in RunModal: 0 during a drag, so tracking goes on without pause, and 5 otherwise.
    m_busy = m_drag ? 1 : 0;
    m_idleTime = TbTicksGet();
    TbMouseGetGlobal(&m_idleMouse);
    if (window && window == TbWindowGetFront())
        m_description->Idle();
    if (m_drag && window) {
        // The pointer is global while TrackDrag wants window coordinates: with the window's left
        // edge at 100, a pointer at h 130 becomes 30.
        TbPoint local = m_idleMouse;
        local.h = int16_t(local.h - window->bounds.left);
        local.v = int16_t(local.v - window->bounds.top);
        TrackDrag(local);
    }
}

void AEventHandler::RunModal()
{
    while (!m_description->Done() && !AbortRequested()) {
        TbWindow* window = m_description->Window();
        Reset(window);
        m_description->Periodic();
        TheOwnWindowServices().PeriodicRoutine();
        // The idle and periodic work above may itself finish the window; this second test avoids
        // waiting for one more event.
        if (m_description->Done() || AbortRequested())
            break;
        TbEventRecord event {};
        NextProcessEvent(kEveryEvent, &event, m_busy ? 0 : 5);
        // A null event needs no dispatch, since Reset and the periodic calls run at the top of the
        // next turn anyway.
        if (event.what == kEventNull)
            continue;
        // A filter that returns true has consumed the event. The window is asked for again here
        // because the periodic work ran after `window` was read.
        if (!TheOwnWindowServices().GlobalEventFilter(event))
            DispatchEvent(&event, m_description->Window());
    }
}

void AEventHandler::MouseDown(const TbEventRecord& event, TbWindow* window)
{
    // A tool bar button's choice: its command in the time field, nothing to track.
    if (event.message == kToolBarChoiceMessage) {
        if (const int32_t command = MenuChoiceOfPress(event))
            m_description->MenuCommand(command);
        return;
    }
    TbWindow* under = nullptr;
    const int16_t part = TbWindowFindAtPoint(event.where, &under);
    TbWindow* transient = TheOwnWindowServices().TransientWindow();
    switch (part) {
    case kTbInMenuBar:
        // The strip pops the title's menu; a menu's choice is a menu command.
        if (const int32_t command = MenuChoiceOfPress(event))
            m_description->MenuCommand(command);
        break;
    case kTbInContent:
        // A click in another window's content just selects that window; it is not passed on as a
        // click.
        if (under == window)
            m_description->Click(event);
        else if (under)
            TbWindowSelect(under);
        break;
    case kTbInDrag:
        m_description->Drag(event.where);
        break;
    case kTbInGoAway:
        // The close box of the transient window disposes that window alone and leaves the
        // description open.
        if (under && under == transient)
            TbWindowDispose(under);
        else
            m_description->Close();
        break;
    case kTbInZoomIn:
    case kTbInZoomOut:
        m_description->Zoom(part);
        break;
    default:
        TheOwnWindowServices().DefaultEventHandling(event);
        break;
    }
}

void AEventHandler::DispatchEvent(const TbEventRecord* event, TbWindow* window)
{
    if (!event) {
        Reset(window);
        m_description->Periodic();
        return;
    }
    // The copy keeps LastEvent() valid after the caller's event record is gone.
    m_last = *event;
    switch (event->what) {
    case kEventMouseDown:
        MouseDown(*event, window);
        break;
    case kEventMouseUp:
        m_description->MouseUp(*event);
        // The description sees the mouse-up first, while the drag data still exists; Drop then
        // ends the drag, even when no view accepts it.
        if (m_drag && window) {
            TbPoint local = event->where;
            local.h = int16_t(local.h - window->bounds.left);
            local.v = int16_t(local.v - window->bounds.top);
            Drop(local);
        }
        break;
    case kEventKeyDown:
    case kEventAutoKey:
        if (commandKeysAsMenus && (event->modifiers & kModifierCommand)) {
            // A result of 0 means no menu item has this key, and the keystroke goes on to Key()
            // like any other.
            if (const int32_t command = TbMenuKey(uint8_t(event->message & 0xFF))) {
                m_description->MenuCommand(command);
                break;
            }
        }
        m_description->Key(*event);
        break;
    case kEventUpdate:
        if (!(window && window == TheOwnWindowServices().TransientWindow()))
            m_description->Update();
        break;
    case kEventActivate:
        m_description->Activate((event->modifiers & kModifierActive) != 0);
        break;
    case kEventDeferredCall: {
        const uint32_t number = event->message; // the record is packed
        auto it = DeferredCalls().find(number);
        if (it != DeferredCalls().end()) {
            // The call is moved out and its entry erased before it runs, so it runs once and may
            // itself post calls or dispatch events without disturbing the map. An unknown number
            // is ignored.
            std::function<void()> call = std::move(it->second);
            DeferredCalls().erase(it);
            call();
        }
        break;
    }
    case kEventHighLevel:
        break;
    case kEventKind39:
        m_description->KindThirtyNine(*event);
        break;
    case kEventOperatingSystem: {
        // The wheel over this window goes to the item under the pointer.
        TbWindow* under = nullptr;
        // Just the top byte of the message is compared, so the lower 24 bits do not matter here. A
        // wheel event outside this window's content gets the default handling.
        if ((event->message >> 24) == (kOsWheelMessage >> 24) && window &&
            TbWindowFindAtPoint(event->where, &under) == kTbInContent && under == window) {
            m_description->KindThirtyNine(*event);
            break;
        }
        TheOwnWindowServices().DefaultEventHandling(*event);
        break;
    }
    default:
        TheOwnWindowServices().DefaultEventHandling(*event);
        break;
    }
}

void AEventHandler::BeginDrag(std::vector<ResType> kinds, intptr_t data)
{
    delete m_drag;
    m_drag = new ADropDataHandler(std::move(kinds), data);
    m_description->dragging = true;
    ++m_busy;
}

void AEventHandler::TrackDrag(TbPoint where)
{
    if (!m_drag)
        return;
    m_drag->tracking = true;
    AItemView* view = m_description->ViewAt(where);
    // The view picks one of the offered kinds; 0, or no view under the point, means there is no
    // target.
    const ResType kind = view ? view->AcceptsDrop(m_drag->kinds) : 0;
    AItemView* target = kind != 0 ? view : nullptr;
    // Moving within the same target changes nothing, which avoids repeated highlighting; the kind
    // chosen on entering it stays.
    if (target == m_drag->target)
        return;
    if (m_drag->target && m_drag->highlighted)
        m_drag->target->Highlight(false);
    m_drag->target = target;
    m_drag->highlighted = target != nullptr;
    m_drag->chosen = target ? kind : "Rjct"_os;
    if (target)
        target->Highlight(true);
}

void AEventHandler::Drop(TbPoint where)
{
    if (!m_drag)
        return;
    // Tracking once more makes the target match the release point, which may differ from the last
    // point tracked.
    TrackDrag(where);
    if (m_drag->target && m_drag->chosen != "Rjct"_os) {
        m_drag->target->Highlight(false);
        m_drag->target->Drop(m_drag->chosen, m_drag->data, where);
    }
    // The flag is cleared before DragEnded, but the drag is deleted after it, so DragData() still
    // answers during that call.
    m_description->dragging = false;
    m_description->DragEnded();
    delete m_drag;
    m_drag = nullptr;
    // The test keeps the count from going below zero if it has already been reset.
    if (m_busy > 0)
        --m_busy;
}
