/*
 * Builds, runs and closes the explorer window: tabbed pages for watches, processes, breaks and
 * catches, with buttons and fields read from a form. TRDialBreakList holds the form variables and
 * the panes; a click or a committed value is stored in a variable and then sent to OnObjectEvent,
 * which drives the panes and re-enables the buttons. The explorer runs in one of two ways: hooked
 * into the caller's event and idle loops, or in a process of its own whose loop is RETask::Run.
 * Both share gExplorer, gOpening and gCloseAsked, and both serve events through
 * ServeExplorerWindowEvent. The window's close box merely raises a flag; the loop then calls
 * CloseRuntimeExplorer, which saves the state before it tears anything down.
 */
#include "design/debugger/RuntimeExplorer.h"

#include "app/ApplicationStart.h"
#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"
#include "app/DialogArrays.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "app/services/MenuBarServices.h"
#include "app/OwnWindows.h"
#include "support/services/ShellServices.h"
#include "design/debugger/BreakLists.h"
#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/ProcessList.h"
#include "design/debugger/WatchView.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/ProgramForms.h"
#include "forms/windows/ItemViews.h"
#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowDescriptions.h"
#include "framework/core/VEngine.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VPlugIn.h"
#include "language/runtime/LanguageProcess.h"
#include "net/web/WebServer.h"
#include "support/services/RemainingHelperServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <cstring>

namespace {

// Set once Open has succeeded and cleared before Close begins, so code that finds it null must not
// expect a window, even while one is being made or taken down.
TRDialBreakList* gExplorer = nullptr;
// Covers the time between a request and the moment gExplorer is set. With an own process this
// spans process switches, so gExplorer alone could not stop a second request from making a second
// window.
bool gOpening = false;

// The saved place and page are filed under the negated user number, so user 3 reads and writes
// resource -3 and does not disturb another user's state.
int16_t StateId() { return int16_t(-gShellServices.CurrentUserNumber()); }

// A close asked from the window's own handler is carried out at the next event, once
// that handler has returned.
bool gCloseAsked = false;

// A rectangle not wholly on the screen is centred on it.
TbRect KeptOnScreen(TbRect r)
{
    // The title bar stays below the menu bar and the tool bar, where it can be grabbed.
    TbRect screen = TbDesktopRect();
    // The usable top is lowered before the tests below, so they treat the bars and the height of a
    // title bar as off the screen.
    screen.top = std::max<int16_t>(screen.top, int16_t(kTbMenuBarHeight + ToolBar7Q::GetHeight() + kTbTitleBarHeight));
    // The whole rectangle is moved down, which keeps its height. If its bottom then leaves the
    // screen, the test below fails and the rectangle is centred instead.
    if (r.top < screen.top && r.bottom > r.top)
        TbRectOffset(&r, 0, int16_t(screen.top - r.top));
    // A rectangle lies wholly inside exactly when its intersection with the screen is the
    // rectangle itself.
    TbRect inside;
    if (TbRectIntersect(r, screen, &inside) && TbRectEqual(inside, r))
        return r;
    const int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
    // At least 10 pixels stay free at the left: on a screen 1,000 wide a window of 600 starts at
    // 200, while one of 1,200 would start at -100 and starts at 10 instead. The size is kept, so a
    // large window may run off the right or the bottom, but its top left corner stays in reach.
    const int16_t left = int16_t(screen.left + std::max(10, (screen.right - screen.left - w) / 2));
    const int16_t top = int16_t(screen.top + std::max(10, (screen.bottom - screen.top - h) / 2));
    return TbRect { top, left, int16_t(top + h), int16_t(left + w) };
}

// The mode comes through a hook; while none is set the program counts as not compiled, and the
// break and catch pages are offered.
bool Compiled() { return gDebuggerCompiledMode && gDebuggerCompiledMode(); }

// The pop-up's text of a process: its name, its number when it has none.
std::string ProcessTitle(int16_t n)
{
    // The name is a Pascal string with its length in the first byte. At most 31 characters are
    // copied, whatever that byte says.
    const TaskUserBasic* record = TaskUserAt(n);
    if (record && record->name[0] > 0)
        return std::string(reinterpret_cast<const char*>(record->name + 1), std::min<uint8_t>(record->name[0], 31));
    return "Process " + std::to_string(n);
}

// Cuts the text at 255 bytes, the most a length byte can tell, and `out` must have room for 256.
// No terminating zero is written.
void ToPascal(const std::string& text, StringPtr out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

// Commands of the form's items start here: the item's place among the form objects.
constexpr int32_t kFormItemCommandBase = 7000;
// The kinds of form object handled here. MakeFormItems makes a view for each of them but the area,
// which only lends its rectangle to a pane through AreaRect.
enum : uint8_t { kFormEnterable = 0, kFormButton = 2, kFormPopUp = 5, kFormArea = 6, kFormThermometer = 12 };
constexpr int32_t kThermometerMaximum = 2;

}  // namespace

// An entry can outlast its process, so having one is not enough: it must be alive and not
// finished. A number without an entry is not live.
bool ProcessLive(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e && e->alive && !e->finished;
}

// The design process counts only above 1 and the listener only above 0. With a design process
// number of 1 the main process therefore still counts as the user's.
bool IsSystemProcess(int16_t n)
{
    const int16_t design = TheRemainingHelperServices().DesignProcess();
    const int16_t listener = TheWebServer().listenerProcess;
    return n == 2 || n == gCacheManagerProcessNumber || (design > 1 && n == design) || (listener > 0 && n == listener);
}

int16_t CountUserProcesses()
{
    // The calling process is left out before anything else is tested, so process 1 is not counted
    // when it is the one that asks.
    int16_t count = 0;
    // The main process always runs (as the explorer's pop-up lists it).
    for (int16_t n = 1; n <= ProcessCount(); ++n)
        if (n != CurrentProcessNumber() && (n == 1 || (!IsSystemProcess(n) && ProcessLive(n))))
            ++count;
    return count;
}

namespace {

// The pop-up of the form: the chosen item's text and a triangle; a click pops the
// items up under it, and a choice becomes the object's event.
class ExplorerPopUpView : public AView {
public:
    // The view keeps a plain pointer to the explorer and the name of its variable. The chosen
    // item's number lives in that variable and the items in the one named with ".items" added, so
    // the view has no copy that could go stale.
    ExplorerPopUpView(TRDialBreakList* owner, std::string name)
        : AView("ExplorerPopUpView", "popM"_os), fOwner(owner), fName(std::move(name))
    {
    }
    bool Create(ConstStringPtr, const AItemRecord*) override { return true; }
    void DrawContent() override
    {
        TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectPaint(fBounds);
        TbForeColorSet(IsEnabled() ? RGBColor { 0, 0, 0 } : RGBColor { 0x8000, 0x8000, 0x8000 });
        TbRectFrame(fBounds);
        const std::vector<std::string> items = SplitDialogArray(fOwner->GetText(fName + ".items"));
        const int32_t chosen = fOwner->GetLong(fName);
        // The chosen number counts from 1. Zero, or a number beyond a list that has become
        // shorter, draws the box without a text.
        if (chosen >= 1 && size_t(chosen) <= items.size()) {
            Str255 text = {};
            ToPascal(items[size_t(chosen - 1)], text);
            TbPenSetLocation(int16_t(fBounds.left + 6), int16_t(fBounds.bottom - 6));
            TbTextDrawPascal(text);
        }
        // The triangle is four lines, each a pixel shorter at both ends: from x to x + 7, then x +
        // 1 to x + 6, down to x + 3 to x + 4.
        const int16_t x = int16_t(fBounds.right - 16), y = int16_t((fBounds.top + fBounds.bottom) / 2 - 2);
        for (int16_t i = 0; i < 4; ++i) {
            TbPenSetLocation(int16_t(x + i), int16_t(y + i));
            TbLineDrawToPoint(int16_t(x + 7 - i), int16_t(y + i));
        }
    }
    void Click(TbPoint, int16_t, bool mouseUp) override
    {
        // The menu opens on the press; the release that follows must not open it again.
        if (mouseUp || !IsEnabled())
            return;
        if (!fOwner->Window())
            return;
        const std::vector<std::string> items = SplitDialogArray(fOwner->GetText(fName + ".items"));
        if (items.empty())
            return;
        // The menu is made anew for each click from the current items, so it shows processes that
        // were added since the last one.
        Str255 title = {};
        TbMenu* menu = TbMenuNew(kExplorerPopUpMenu, title);
        if (!menu)
            return;
        for (const std::string& item : items) {
            // Menu metacharacters in a process name stay text.
            static const uint8_t kPlaceholder[] = { 1, 'x' };
            TbMenuAppend(menu, kPlaceholder);
            Str255 text = {};
            ToPascal(item, text);
            TbMenuItemSetText(menu, TbMenuItemCount(menu), text);
        }
        const TbRect window = fOwner->Window()->bounds;
        // Menu tracking works in screen coordinates, hence the window's corner added to the
        // view's. The current item is passed so that it comes up under the mouse, and is taken as
        // 1 when none is chosen.
        const int32_t chosen = TbMenuPopUpTrack(menu, int16_t(window.top + fBounds.top), int16_t(window.left + fBounds.left),
                                                int16_t(std::max<int32_t>(1, fOwner->GetLong(fName))));
        TbMenuDispose(menu);
        // The low 16 bits of the result are the item number. A result of 0 means the user let go
        // outside the menu, and the variable stays as it was.
        const int16_t item = int16_t(chosen & 0xFFFF);
        if (chosen == 0 || item < 1)
            return;
        // The variable must be set before the event is sent, because the handler reads the choice
        // from the variable and not from the event's number.
        fOwner->SetLong(fName, item);
        Invalidate();
        fOwner->OnObjectEvent(fName, item);
    }
    static constexpr int16_t kExplorerPopUpMenu = 20771;

private:
    TRDialBreakList* fOwner;
    std::string fName;
};

// A number of the form: digits only; Return, Enter, Tab or leaving it gives its value
// to the variable and the object's event.
class ExplorerNumberView : public ATextEditView {
public:
    ExplorerNumberView(TRDialBreakList* owner, std::string name) : fOwner(owner), fName(std::move(name)) {}
    // Returns true for a key that is used up. Tab commits too but answers false, which leaves the
    // key to the caller; a refused character answers true so that nobody else acts on it.
    bool KeyDown(int16_t character, int16_t modifiers) override
    {
        if (character == kKeyReturn || character == kKeyEnter || character == kKeyTab) {
            Commit();
            return character != kKeyTab;
        }
        // Backspace (8), forward delete (127) and the four arrow keys (28 to 31) are let through,
        // since the field could not be corrected without them.
        const bool editing = character == 8 || character == 127 || (character >= 28 && character <= 31);
        if (!editing && (character < '0' || character > '9'))
            return true; // refused: only digits
        return ATextEditView::KeyDown(character, modifiers);
    }
    void FocusChanged(bool on) override
    {
        ATextEditView::FocusChanged(on);
        if (!on)
            Commit();
    }
    void Commit()
    {
        // Taking the window down can move the focus away from the field. Without this test that
        // would send an event into an explorer that is being closed.
        if (fOwner->Closing())
            return;
        const std::string text = Text();
        // An unchanged text sends nothing, so Return followed by leaving the field gives one event
        // and not two. An empty field keeps the variable's old value.
        if (text.empty() || text == fOwner->GetText(fName))
            return;
        fOwner->SetText(fName, text);
        fOwner->OnObjectEvent(fName, 1);
    }

private:
    TRDialBreakList* fOwner;
    std::string fName;
};

// A thermometer of the form from 0 to 2: a click sets the value under the mouse.
class ExplorerThermometerView : public AView {
public:
    ExplorerThermometerView(TRDialBreakList* owner, std::string name)
        : AView("ExplorerThermometerView", "thrm"_os), fOwner(owner), fName(std::move(name))
    {
    }
    bool Create(ConstStringPtr, const AItemRecord*) override { return true; }
    void DrawContent() override
    {
        const int32_t value = std::clamp<int32_t>(fOwner->GetLong(fName), 0, kThermometerMaximum);
        TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectPaint(fBounds);
        TbRect filled = fBounds;
        // The bar fills value + 1 of three equal parts, so the lowest value is still visible: in a
        // width of 90, the values 0, 1 and 2 fill 30, 60 and 90 pixels.
        filled.right = int16_t(fBounds.left + (fBounds.right - fBounds.left) * (value + 1) / (kThermometerMaximum + 1));
        TbForeColorSet(RGBColor { 0x3000, 0x6000, 0xC000 });
        TbRectPaint(filled);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbRectFrame(fBounds);
    }
    void Click(TbPoint point, int16_t, bool mouseUp) override
    {
        if (mouseUp || !IsEnabled())
            return;
        // At least 1, because the width is the divisor below.
        const int32_t width = std::max(1, fBounds.right - fBounds.left);
        // The inverse of the drawing: in a width of 90, a click 45 pixels in gives 45 x 3 / 90 =
        // 1. A click at the right edge would give 3 and is held to 2.
        const int32_t value =
            std::clamp<int32_t>((point.h - fBounds.left) * (kThermometerMaximum + 1) / width, 0, kThermometerMaximum);
        // Only the variable changes here and no event is sent; the process pane takes the new
        // speed when "bSpeed" acts.
        fOwner->SetLong(fName, value);
        Invalidate();
    }

private:
    TRDialBreakList* fOwner;
    std::string fName;
};

} // namespace

// The explorer's window: the page titles on a strip at the top, the current page's
// pane below; a click on a title shows its page, the close box closes the explorer.
class ExplorerWindowDesc : public AStdWindowDesc {
public:
    explicit ExplorerWindowDesc(TRDialBreakList* owner) : fOwner(owner) {}
    void DrawItems() override
    {
        // The items are drawn first and the titles after them, so the strip stays on top.
        AStdWindowDesc::DrawItems();
        TbWindow* window = Window();
        if (!window)
            return;
        // Drawing goes to the current port, which in an event loop may be another window's; the
        // setter selects this window's for the length of the method.
        PortSetter port(&window->port);
        const int16_t count = fOwner->PageCount();
        for (int16_t page = 1; page <= count; ++page) {
            const TbRect tab = TabRect(page);
            if (page == fOwner->Page()) {
                TbForeColorSet(RGBColor { 0xC000, 0xC000, 0xC000 });
                TbRectPaint(tab);
            }
            TbForeColorSet(RGBColor { 0, 0, 0 });
            TbRectFrame(tab);
            Str255 title = {};
            GetIndexedString(title, kExplorerPageList, page);
            TbPenSetLocation(int16_t(tab.left + 6), int16_t(tab.bottom - 7));
            TbTextDrawPascal(title);
        }
    }
    // Titles are tested first, then the panes, and what is left goes to the standard handling,
    // which serves the form's items. Panes are taken out of that path because they need the double
    // click told apart and the message router's port set-up.
    void MouseDown(const TbEventRecord& event) override
    {
        const TbPoint local = LocalPoint(event.where);
        for (int16_t page = 1; page <= fOwner->PageCount(); ++page)
            if (TbPointInRect(local, TabRect(page))) {
                // The event number carries the page itself, so ShowPage need not wait for the
                // "fTab" variable, which it sets on its own.
                fOwner->OnObjectEvent("fTab", page);
                return;
            }
        AView* item = FindItemAt(local);
        if (item && item->IsEnabled() && fOwner->IsPane(item)) {
            // A second press on the same pane within the double-click time, and near the
            // first, is a double click: a press on the arrow then on the thumb is two.
            constexpr int kDoubleClickSlop = 4;
            const bool near = std::abs(event.where.v - fLastWhere.v) <= kDoubleClickSlop &&
                              std::abs(event.where.h - fLastWhere.h) <= kDoubleClickSlop;
            const bool twice = item == fLastPane && near && event.when - fLastPress <= TbDoubleClickTime();
            fLastPane = item;
            // After a double click the time is forgotten, so a quick third press counts as a new
            // first press and not as another double click.
            fLastPress = twice ? 0 : event.when;
            fLastWhere = event.where;
            SetFocus(item);
            ClearTrackedItem();
            RouteExplorerAreaMessage(item, twice ? kExplorerAreaDoubleClick : kExplorerAreaMouseDown, &event, nullptr);
            return;
        }
        AStdWindowDesc::MouseDown(event);
    }
    // While a pane has the focus its answer is final: a key it refuses is not offered to the
    // form's items, and the false result lets the caller treat it as not taken.
    bool Key(const TbEventRecord& event) override
    {
        AView* focus = GetFocusItem();
        if (focus && fOwner->IsPane(focus))
            return RouteExplorerAreaMessage(focus, event.what == kEventAutoKey ? kExplorerAreaAutoKey : kExplorerAreaKeyDown, &event,
                                            nullptr) == kAreaResultHandled;
        return AStdWindowDesc::Key(event);
    }
    // The five edit commands go to the focused pane first. If the focus is not on a pane, or the
    // pane has nothing to do, the standard description gets its turn.
    bool CutFocus() override { return PaneEdit(kExplorerAreaCut) || AStdWindowDesc::CutFocus(); }
    bool CopyFocus() override { return PaneEdit(kExplorerAreaCopy) || AStdWindowDesc::CopyFocus(); }
    bool PasteFocus() override { return PaneEdit(kExplorerAreaPaste) || AStdWindowDesc::PasteFocus(); }
    bool ClearFocus() override { return PaneEdit(kExplorerAreaClear) || AStdWindowDesc::ClearFocus(); }
    bool SelectAllFocus() override { return PaneEdit(kExplorerAreaSelectAll) || AStdWindowDesc::SelectAllFocus(); }
    void Close() override
    {
        // Hidden at once so the close shows without delay. The real close deletes this
        // description, which cannot happen while one of its own methods is still running.
        if (TbWindow* w = Window())
            TbWindowHide(w);
        gCloseAsked = true;
    }
    // A form item acted: its object's event.
    bool HandleCommand(int32_t command, int32_t value) override
    {
        // The item's command gives back its index: 7002 is the object at index 2. A command below
        // the base wraps to a huge index, but the first half of the next test has already sent it
        // to the standard handler.
        const size_t index = size_t(command - kFormItemCommandBase);
        if (command < kFormItemCommandBase || index >= fOwner->FormObjects().size())
            return AStdWindowDesc::HandleCommand(command, value);
        const std::string name = fOwner->FormObjects()[index].name;
        fOwner->OnObjectEvent(name, 1);
        return true;
    }
    void Update() override { Redraw(); }
    // Titles are 100 wide with gaps of 4: page 1 spans 4 to 104 and page 2 spans 108 to 208.
    // Drawing and hit testing both use this rectangle, so they cannot disagree.
    static TbRect TabRect(int16_t page)
    {
        const int16_t left = int16_t(4 + (page - 1) * 104);
        return TbRect { 3, left, int16_t(kExplorerTabHeight - 1), int16_t(left + 100) };
    }

private:
    bool PaneEdit(int32_t message)
    {
        AView* focus = GetFocusItem();
        return focus && fOwner->IsPane(focus) && RouteExplorerAreaMessage(focus, message, nullptr, nullptr) != 0;
    }

    TRDialBreakList* fOwner;
    // Kept only to be compared with the pane pressed next; it is not followed as a pointer.
    AView* fLastPane = nullptr;
    uint32_t fLastPress = 0;
    TbPoint fLastWhere {};
};

// Turns one area message into the matching call on a pane and gives back kAreaResultHandled,
// kAreaResultFocusable or 0. An edit command or a key counts as handled only if the pane says it
// did something, which is what lets the callers fall back on the standard handling.
int32_t RouteExplorerAreaMessage(AView* pane, int32_t message, const TbEventRecord* event, AView** answer)
{
    if (!pane)
        return 0;
    // Answered before any port is touched, since the caller only wants the pointer and the pane
    // may have no window yet.
    if (message == kExplorerAreaWhichPane) {
        if (answer)
            *answer = pane;
        return 0;
    }
    TbWindow* window = pane->GetWindowPort();
    // Optional because a pane without a window has no port to select. Where there is one, it stays
    // selected until the router returns, so whatever the pane draws lands in its own window.
    std::optional<PortSetter> port;
    if (window) {
        port.emplace(&window->port);
        TbClipSetRect(window->port.portRect);
    }
    TbPoint local { 0, 0 };
    // Events carry screen coordinates and the panes work in the window's, so the window's corner
    // is taken off: a press at h 350 in a window whose left is 300 is at 50.
    if (event && window)
        local = TbPoint { int16_t(event->where.v - window->bounds.top), int16_t(event->where.h - window->bounds.left) };
    const int16_t modifiers = event ? int16_t(event->modifiers) : int16_t(0);
    auto edited = [](bool done) { return done ? kAreaResultHandled : 0; };
    switch (message) {
    case kExplorerAreaDraw: pane->Draw(); return 0;
    case kExplorerAreaMouseDown: pane->Click(local, modifiers, false); return kAreaResultHandled;
    case kExplorerAreaDoubleClick: pane->DoubleClickFrom(local, modifiers); return kAreaResultHandled;
    case kExplorerAreaKeyDown:
    case kExplorerAreaAutoKey: {
        if (!event)
            return 0;
        const char c = char(event->message & 0xFF);
        // Command with C, V or X becomes an edit command in either letter case. Other command keys
        // go on to KeyDown with their modifiers, so the pane can still see them.
        if (modifiers & kModifierCommand) {
            if (c == 'C' || c == 'c')
                return edited(pane->DoEditMessage(kEditCopy, 0, 0));
            if (c == 'V' || c == 'v')
                return edited(pane->DoEditMessage(kEditPaste, 0, 0));
            if (c == 'X' || c == 'x')
                return edited(pane->DoEditMessage(kEditCut, 0, 0));
        }
        // The character passes through an unsigned byte first; otherwise a code above 127, such as
        // 0xE9, would reach the pane as -23 and not as 233.
        return pane->KeyDown(int16_t(uint8_t(c)), modifiers) ? kAreaResultHandled : 0;
    }
    case kExplorerAreaActivateIdle:
        pane->Activate(true);
        pane->Idle();
        return 0;
    case kExplorerAreaMouseMoved: pane->MouseMoved(local); return 0;
    case kExplorerAreaFocusable: return kAreaResultFocusable;
    case kExplorerAreaBecomeActive: pane->Activate(true); return 0;
    case kExplorerAreaBecomeInactive: pane->Activate(false); return 0;
    case kExplorerAreaUndo: return 0; // the panes keep no undo
    case kExplorerAreaCut: return edited(pane->DoEditMessage(kEditCut, 0, 0));
    case kExplorerAreaCopy: return edited(pane->DoEditMessage(kEditCopy, 0, 0));
    case kExplorerAreaPaste: return edited(pane->DoEditMessage(kEditPaste, 0, 0));
    case kExplorerAreaSelectAll: return edited(pane->DoEditMessage(kEditSelectAll, 0, 0));
    case kExplorerAreaClear: return edited(pane->DoEditMessage(kEditClear, 0, 0));
    case kExplorerAreaSetCursor: pane->AdjustCursor(local, modifiers); return 0;
    case kExplorerAreaEngineRequest: {
        // Passed on to the engine as its request 125; the panes have no part in it.
        PluginParamBlock block;
        CallEngine(kExplorerEngineRequest, block);
        return 0;
    }
    default: return 0;
    }
}

TRDialBreakList::TRDialBreakList(RETask* task) : VDial7Q(nullptr, "RuntimeInfos"), fTask(task)
{
    // The explorer makes and draws its own window (Open): no second one for the form.
    KeepFormOpen(false);
    // Four 16-bit values (top, left, bottom, right) and the page.
    int16_t saved[5] = {};
    // The saved state is used only when it could be read and encloses an area; otherwise the
    // default rectangle and page remain. A page outside 1 to 4 becomes 1, and OnPreOpen narrows
    // this further for the compiled mode.
    if (ReadResourceData(kExplorerStateType, StateId(), saved, sizeof saved, true) == 0 && saved[2] > saved[0] &&
        saved[3] > saved[1]) {
        fRect = TbRect { saved[0], saved[1], saved[2], saved[3] };
        fPage = saved[4] >= 1 && saved[4] <= 4 ? saved[4] : 1;
    }
    // Also applied to a saved place, because the screen may have become smaller since it was
    // stored.
    fRect = KeptOnScreen(fRect);
    fKnownProcesses = ProcessCount();
    ReadFormObjects();
}

TRDialBreakList::~TRDialBreakList()
{
    // Raised before the description is deleted, so a number field that loses the focus on the way
    // does not commit. An explorer whose Open failed comes here without Close having run.
    fClosing = true;
    // The panes belong to the window's description.
    delete fDesc;
    fDesc = nullptr;
    UnregisterDesignWindow(fRecord);
}

// Compiled programs get two pages and the others four. Page numbers from the saved state, the
// titles or a caller have to be checked against this count.
int16_t TRDialBreakList::PageCount() const { return Compiled() ? 2 : 4; }

TbWindow* TRDialBreakList::Window() const { return fDesc ? fDesc->Window() : nullptr; }

TbRect TRDialBreakList::AreaRect(int16_t page) const
{
    // The area of the form on that page.
    for (const ExplorerFormObject& o : fObjects)
        if (o.kind == kFormArea && o.page == page)
            return o.rect;
    // Used when the form could not be read or has no area on that page, so the pane still gets a
    // usable place.
    return TbRect { 30, 8, 300, 572 };
}

bool TRDialBreakList::IsPane(const AView* view) const
{
    // The test for null matters: the pane pointers are null when a pane could not be installed and
    // after Close, and a null view would otherwise match them.
    return view && (view == fWatches || view == fBreaks || view == fCatches || view == fProcessPane);
}

const ExplorerFormObject* TRDialBreakList::FormObject(const std::string& name) const
{
    for (const ExplorerFormObject& o : fObjects)
        if (o.name == name)
            return &o;
    return nullptr;
}

void TRDialBreakList::ReadFormObjects()
{
    fObjects.clear();
    ProgramForm form;
    // A form that cannot be read leaves the list empty. The window then opens with its panes but
    // without buttons and fields.
    if (!ReadProgramForm(FormName(), &form))
        return;
    for (const ProgramFormObject& p : form.objects) {
        ExplorerFormObject o;
        o.name = p.name;
        o.title = p.title;
        o.page = p.page;
        o.kind = p.kind;
        o.rect = p.rect;
        fObjects.push_back(std::move(o));
    }
}

// Must run after the description has its window and before fObjects changes in any way, since an
// object's index becomes its command number.
void TRDialBreakList::MakeFormItems()
{
    for (size_t i = 0; i < fObjects.size(); ++i) {
        ExplorerFormObject& o = fObjects[i];
        AView* view = nullptr;
        switch (o.kind) {
        case kFormButton: view = new APushButtonView(); break;
        case kFormPopUp: view = new ExplorerPopUpView(this, o.name); break;
        case kFormEnterable: view = new ExplorerNumberView(this, o.name); break;
        case kFormThermometer: view = new ExplorerThermometerView(this, o.name); break;
        // Objects of other kinds get no view. Their `view` stays null, and SyncFormObjects passes
        // over them.
        default: continue;
        }
        Str255 title = {};
        ToPascal(o.kind == kFormButton ? o.title : GetText(o.name), title);
        // A view that could not be installed still belongs to this method and is deleted here;
        // once installed it belongs to the description.
        if (view->Install(fDesc, o.rect, true, title, nullptr, -1) < 0) {
            delete view;
            continue;
        }
        view->SetCommand(int32_t(kFormItemCommandBase + int32_t(i)));
        o.view = view;
    }
}

// Carries the form's variables and flags over to the views. Each state is compared before it is
// set, because this runs after nearly every event and timer tick and would otherwise redraw the
// items each time.
void TRDialBreakList::SyncFormObjects()
{
    for (ExplorerFormObject& o : fObjects) {
        if (!o.view)
            continue;
        // An object of page 0 belongs to no single page and shows on all of them, unless the form
        // has hidden it.
        const bool shown = (o.page == 0 || o.page == fPage) && IsShown(o.name);
        if (o.view->IsVisible() != shown)
            o.view->SetVisible(shown);
        const bool enabled = IsEnabled(o.name);
        if (o.view->IsEnabled() != enabled)
            o.view->SetEnabled(enabled, true);
        if (o.kind == kFormEnterable) {
            // What is being typed stays until it is given.
            auto* number = static_cast<ExplorerNumberView*>(o.view);
            // While the field has the focus its text may differ from the variable, and writing it
            // back would wipe out the digits typed so far.
            if (fDesc && fDesc->GetFocusItem() != number && number->Text() != GetText(o.name)) {
                Str255 text = {};
                ToPascal(GetText(o.name), text);
                number->SetText(text);
            }
        } else if (o.kind == kFormPopUp || o.kind == kFormThermometer) {
            // The value and the items are joined into one string and compared with what was drawn
            // last, so a change of either one causes a redraw.
            const std::string now = GetText(o.name) + '\n' + GetText(o.name + ".items");
            if (now != o.shown) {
                o.shown = now;
                o.view->Invalidate();
            }
        }
    }
}

void TRDialBreakList::OnPreOpen()
{
    fPageTitles.clear();
    for (int16_t i = 1; i <= PageCount(); ++i) {
        Str255 title = {};
        GetIndexedString(title, kExplorerPageList, i);
        fPageTitles.emplace_back(reinterpret_cast<const char*>(title + 1), title[0]);
    }
    // The saved page may be one that the compiled mode does not have: page 4 saved earlier falls
    // back to page 1 when there are only two.
    if (fPage > PageCount())
        fPage = 1;
    SetText("fTab.items", JoinDialogArray(fPageTitles));
    SetLong("fTab", fPage);
    EnableObject("fTab", true);
    FillProcessPopup(false);
}

// With appendOnly the existing entries keep their places, so a chosen item number goes on meaning
// the same process. The price is that ended processes stay in the list, which is why ChooseProcess
// checks the process again.
void TRDialBreakList::FillProcessPopup(bool appendOnly)
{
    // Every live process but the current one and the system's own (2, the cache
    // manager, the design process, the web server's listener); 1 always.
    if (!appendOnly)
        fProcesses.clear();
    // Starts behind the last entry looked at: with 5 known and 7 in the table, only 6 and 7 are
    // examined.
    const int16_t from = appendOnly ? int16_t(fKnownProcesses + 1) : 1;
    for (int16_t n = from; n <= ProcessCount(); ++n)
        if (n == 1 || (!IsSystemProcess(n) && n != CurrentProcessNumber() && ProcessLive(n)))
            fProcesses.push_back(n);
    // Counts the entries examined, not those listed, so system processes that were left out are
    // not examined again at the next append.
    fKnownProcesses = ProcessCount();
    std::vector<std::string> names;
    for (int16_t n : fProcesses)
        names.push_back(ProcessTitle(n));
    SetText("ar_ProcessName.items", JoinDialogArray(names));
}

void TRDialBreakList::OnOpen()
{
    SetLong("vRefreshRate", fRefreshRate);
    // The middle position: the process pane's interval is 3 minus this value, so it samples every
    // 2 seconds at first.
    SetLong("thSpeed", 1);
    EnableObject("bTrace", !Compiled());
    SetLong("ar_ProcessName", 1);
    // The shown process starts as the first item, matching the item number 1 set just above.
    fShownProcess = fProcesses.empty() ? 1 : fProcesses.front();
    EnablePageButtons();
}

// Makes the form, then the window, its description, the panes and the items, in that order,
// because each step needs the one before. The caller deletes the explorer when this answers false.
bool TRDialBreakList::Open()
{
    if (!OpenModeless())
        return false;
    Str255 title = {};
    const char* text = "Runtime Explorer";
    title[0] = uint8_t(std::strlen(text));
    std::memcpy(title + 1, text, title[0]);
    TbWindow* window = TbWindowNew(fRect, title, true, true, false, 0);
    if (!window)
        return false;
    fDesc = new ExplorerWindowDesc(this);
    fDesc->AttachWindow(window);
    fRecord = NewDesignWindowRecord(kExplorerDesignRecordType);
    AttachDesignWindow(window, fRecord);
    // The window keeps the saved place (the description moves new hidden ones only).
    fBreaks = new ABreakListView();
    fCatches = new ACatchListView();
    fWatches = new AWatchView(true, false);
    // A pane that cannot be installed is deleted and its pointer set to null by the lines below.
    // The explorer still opens without it, so every later use of a pane has to test for null.
    auto install = [&](AView* view, int16_t page) {
        if (view->Install(fDesc, AreaRect(page), true, nullptr, nullptr, -1) < 0) {
            delete view;
            return false;
        }
        return true;
    };
    if (!install(fBreaks, kExplorerBreakPage))
        fBreaks = nullptr;
    if (!install(fCatches, kExplorerCatchPage))
        fCatches = nullptr;
    if (!install(fWatches, kExplorerWatchPage))
        fWatches = nullptr;
    fProcessPane = new TRPlugIn();
    if (!install(fProcessPane, kExplorerProcessPage))
        fProcessPane = nullptr;
    if (fProcessPane)
        fProcessPane->SetSpeed(GetLong("thSpeed"));
    MakeFormItems();
    if (fWatches) {
        // The rate is in seconds and the pane counts ticks, 60 to a second: a rate of 5 becomes
        // 300.
        fWatches->RefreshInterval = fRefreshRate * 60;
        fWatches->SetShownProcess(fShownProcess);
        fWatches->BuildRootCategories();
    }
    // Comes last because all the panes were installed as visible; this hides those of the other
    // pages.
    ShowPage(fPage);
    return true;
}

void TRDialBreakList::ShowPage(int16_t page)
{
    // A page that the current mode does not have is ignored, and the present one stays.
    if (page < 1 || page > PageCount())
        return;
    // Set before the buttons are enabled further down, as SyncFormObjects decides from fPage which
    // items show.
    fPage = page;
    GotoPage(page);
    SetLong("fTab", page);
    if (fWatches)
        fWatches->SetVisible(page == kExplorerWatchPage);
    // A list shown again lists what the manager holds now.
    if (fBreaks) {
        fBreaks->SetVisible(page == kExplorerBreakPage);
        if (page == kExplorerBreakPage)
            fBreaks->Fill();
    }
    if (fCatches) {
        fCatches->SetVisible(page == kExplorerCatchPage);
        if (page == kExplorerCatchPage)
            fCatches->Fill();
    }
    if (fProcessPane)
        fProcessPane->SetVisible(page == kExplorerProcessPage);
    // The process list samples while its page shows.
    SetTimer(page == kExplorerProcessPage ? 60 : 0);
    // Restarting the count here lets a full second pass before the first timer tick on the process
    // page, however long the timer was off.
    fLastTimer = TbTicksGet();
    EnablePageButtons();
    // The whole window is redrawn, since the highlighted title changes along with the pane and the
    // items.
    if (TbWindow* w = Window())
        TbWindowInvalidateRect(w, w->port.portRect);
}

// Works out from the panes' selections which buttons apply and then passes the result on to the
// views. The panes do not report a new selection, so this has to be called after whatever may have
// changed one.
void TRDialBreakList::EnablePageButtons()
{
    const bool breakRow = fBreaks && fBreaks->SelectedId() != 0;
    EnableObject("bToggleBreak", breakRow);
    EnableObject("bDeleteBreak", breakRow);
    const bool catchRow = fCatches && fCatches->SelectedId() != 0;
    EnableObject("bToggleCatch", catchRow);
    EnableObject("bDeleteCatch", catchRow);
    if (fProcessPane) {
        // With no row selected, process 1 is taken, so that the command buttons have a process to
        // refer to.
        if (fProcessPane->GetSelectedProcess() == 0)
            fProcessPane->SelectProcess(1);
        const int16_t n = fProcessPane->GetSelectedProcess();
        for (const char* button : { "bPause", "bResume", "bTrace", "bHide", "bShow", "bBringToFront", "bAbort" })
            EnableObject(button, fProcessPane->CanDoCommand(n, ExplorerProcessCommand(button)));
    }
    SyncFormObjects();
}

// Presses and keys meant for a pane do not pass through OnObjectEvent, so this brings the pop-up
// and the buttons up to date after them.
void TRDialBreakList::AfterWindowEvent()
{
    if (ProcessCount() > fKnownProcesses)
        FillProcessPopup(true);
    EnablePageButtons();
}

void TRDialBreakList::OnTimer()
{
    if (ProcessCount() > fKnownProcesses)
        FillProcessPopup(true);
    // The timer fires each second, but the pane decides whether its own interval of 1 to 3 seconds
    // is over and a sample is due.
    if (fProcessPane)
        fProcessPane->Sample();
    EnablePageButtons();
}

void TRDialBreakList::Idle(uint32_t now)
{
    TbWindow* window = Window();
    // The watch pane shows its values again once its refresh interval has passed.
    if (fWatches && window && fPage == kExplorerWatchPage) {
        // Idle is called from event loops where another window's port may be current, and the
        // watch pane can draw during this call.
        PortSetter port(&window->port);
        fWatches->Idle();
    }
    if (fProcessPane && window && fPage == kExplorerProcessPage) {
        TbPoint mouse {};
        TbMouseGetGlobal(&mouse);
        fProcessPane->TrackMouse(TbPoint { int16_t(mouse.v - window->bounds.top), int16_t(mouse.h - window->bounds.left) },
                                 now);
    }
    // A timer of 0 is off. The unsigned subtraction stays right when the tick counter wraps: from
    // 0xFFFFFFF0 to 5 gives 21 ticks.
    if (Timer() <= 0 || now - fLastTimer < uint32_t(Timer()))
        return;
    // Counted from now and not from the moment the tick was due, so a long pause is followed by
    // one call and not by a burst to catch up.
    fLastTimer = now;
    OnTimer();
}

// Gives 0 for an object that is not a process button, and OnObjectEvent relies on that to go on to
// its other cases.
int16_t ExplorerProcessCommand(const std::string& object)
{
    static const std::pair<const char*, int16_t> kButtons[] = {
        { "bPause", kProcessPauseCommand }, { "bResume", kProcessResumeCommand }, { "bTrace", kProcessTraceCommand },
        { "bHide", kProcessHideCommand },   { "bShow", kProcessShowCommand },     { "bBringToFront", kProcessFrontCommand },
        { "bAbort", kProcessAbortCommand },
    };
    for (const auto& [name, command] : kButtons)
        if (object == name)
            return command;
    return 0;
}

void TRDialBreakList::ChooseProcess(int16_t item)
{
    // Item numbers count from 1, and one outside the list changes nothing. This also keeps the
    // access to front() below to a list that is not empty.
    if (item < 1 || size_t(item) > fProcesses.size())
        return;
    int16_t process = fProcesses[size_t(item - 1)];
    // Process 1 is exempt from the check because it is listed whatever its state, and it is what
    // the choice falls back to.
    if (process != 1 && !ProcessLive(process)) {
        // An ended process cannot be shown: the user is told, the first item comes back.
        Str255 message = {};
        GetIndexedString(message, kExplorerTextList, 9);
        AlertDialog(message);
        SetLong("ar_ProcessName", 1);
        process = fProcesses.front();
    }
    // Choosing the process already shown leaves the watch pane alone.
    if (process != fShownProcess) {
        fShownProcess = process;
        if (fWatches)
            fWatches->SetShownProcess(process);
    }
}

// The one place where named objects act. The pop-up and the buttons are brought up to date before
// the action, which may depend on them, and again after it, because it may have changed a
// selection or a process's state.
void TRDialBreakList::OnObjectEvent(const std::string& object, int16_t event)
{
    if (ProcessCount() > fKnownProcesses)
        FillProcessPopup(true);
    EnablePageButtons();
    if (object == "vRefreshRate") {
        // At least one second, so that a typed 0 does not make the watch pane refresh without a
        // pause.
        fRefreshRate = std::max<int32_t>(1, GetLong("vRefreshRate"));
        if (fWatches)
            fWatches->RefreshInterval = fRefreshRate * 60;
    } else if (object == "ar_ProcessName") {
        ChooseProcess(int16_t(GetLong("ar_ProcessName")));
    } else if (object == "fTab") {
        // A click on a title sends the page as the event number; an event of 0 or less takes the
        // page from the variable.
        ShowPage(event > 0 ? event : int16_t(GetLong("fTab")));
    } else if (const int16_t command = ExplorerProcessCommand(object); command != 0) {
        // The command goes to the pane's selected process, and the pane checks again whether it is
        // allowed there.
        if (fProcessPane)
            fProcessPane->DoCommand(command);
    } else if (object == "bSpeed") {
        if (fProcessPane)
            fProcessPane->SetSpeed(GetLong("thSpeed"));
    } else if (fBreaks && (object == "bToggleBreak" || object == "bDeleteBreak" || object == "bDeleteAllBreak")) {
        fBreaks->DoCommand(object == "bToggleBreak"   ? kBreakListToggleSelected
                           : object == "bDeleteBreak" ? kBreakListRemoveSelected
                                                      : kBreakListRemoveAll);
    } else if (fCatches && (object == "bAddCatch" || object == "bToggleCatch" || object == "bDeleteCatch" ||
                            object == "bDeleteAllCatch")) {
        fCatches->DoCommand(object == "bAddCatch"      ? kCatchListAddCommandCatch
                            : object == "bToggleCatch" ? kBreakListToggleSelected
                            : object == "bDeleteCatch" ? kBreakListRemoveSelected
                                                       : kBreakListRemoveAll);
    }
    EnablePageButtons();
}

// Saves first and tears down afterwards: the place, page, breaks and catches are written while the
// window and the managers can still be asked. After this the explorer holds no window, description
// or pane and can only be deleted.
void TRDialBreakList::Close()
{
    fClosing = true;
    // A window that is no longer listed is not asked for its bounds. fRect then still has the
    // place that NoteRect stored after the last event.
    if (TbWindow* w = Window(); w && TbWindowIsListed(w))
        fRect = w->bounds;
    // The order must match the one the constructor reads: top, left, bottom, right, page.
    const int16_t saved[5] = { fRect.top, fRect.left, fRect.bottom, fRect.right, fPage };
    WriteResourceData(kExplorerStateType, StateId(), saved, sizeof saved, true);
    if (ABreakManager* manager = TheBreakManager()) {
        manager->SaveBreaks();
        manager->SaveCatches();
    }
    if (IsOpen() && !Ended())
        End(0);
    // The program's end may have taken the window already.
    TbWindow* window = Window();
    // If the window is already gone, the description is cut loose from it first, so that deleting
    // the description does not reach for a window that no longer exists.
    if (window && !TbWindowIsListed(window)) {
        window = nullptr;
        if (fDesc)
            fDesc->SetWindow(nullptr);
    }
    delete fDesc;
    fDesc = nullptr;
    UnregisterDesignWindow(fRecord);
    fRecord = nullptr;
    // The description owned the panes and the items, so these pointers went stale with it. Methods
    // called later find null and do nothing.
    fWatches = nullptr;
    fBreaks = nullptr;
    fCatches = nullptr;
    fProcessPane = nullptr;
    for (ExplorerFormObject& o : fObjects)
        o.view = nullptr;
    // Disposed only after the description is deleted, because the description refers to the window
    // up to then.
    if (window)
        TbWindowDispose(window);
    // Closing the window ends its own process.
    if (fTask)
        fTask->Stop();
}

TRDialBreakList* TheRuntimeExplorer() { return gExplorer; }

void ShowRuntimeExplorer(bool ownProcess)
{
    // Without a security manager anyone may open the explorer. With one, a user who is neither
    // designer nor administrator is turned away without a message.
    if (VSecurityManager* security = TheSecurityManager(); security && !security->IsDesignerOrAdministrator())
        return;
    if (gExplorer) {
        // There is one explorer at most: a further request brings its window to the front.
        if (TbWindow* w = gExplorer->Window())
            TbWindowSelect(w);
        return;
    }
    // A request that comes while the first is still being carried out is dropped, not queued.
    if (gOpening)
        return;
    gOpening = true;
    if (ownProcess) {
        // The process whose bar shows now is the one the user chose the command in (the
        // key combination is routed outside every process).
        const int16_t caller = CurrentProcessNumber() > 0 ? CurrentProcessNumber() : Sched().shownMenuBarProcess;
        // The task remembers the caller, whose menu bar the new process shows and to which menu
        // commands are sent.
        auto* task = new RETask(caller);
        // Once started the task is its process's; its body clears the opening flag.
        const int16_t n = task->Launch();
        if (n == 0) {
            // The process did not take the task over, so it is still owned here. The flag must be
            // cleared too, or no explorer could be opened any more.
            delete task;
            gOpening = false;
            return;
        }
        // The process lives once its first slice is over: from now on it shows the
        // caller's bar (its body follows when the caller's changes).
        SetProcessMenuBar(n, GetProcessMenuBar(caller));
        return;
    }
    auto* explorer = new TRDialBreakList();
    if (explorer->Open())
        gExplorer = explorer;
    else
        delete explorer;
    gOpening = false;
}

void CloseRuntimeExplorer()
{
    // The global is cleared before the close starts, so anything that runs during it finds no
    // explorer, and a second call returns at once.
    TRDialBreakList* explorer = gExplorer;
    gExplorer = nullptr;
    if (!explorer)
        return;
    explorer->Close();
    delete explorer;
}

namespace {
void OpenExplorer(bool ownProcess) { ShowRuntimeExplorer(ownProcess); }

// Whoever had the hook before. ServeExplorerEvent passes on what the explorer does not take, so
// the other windows go on working.
bool (*gPreviousOwnWindowEvent)(const TbEventRecord&) = nullptr;

// The same three letters that RouteExplorerAreaMessage turns into copy, paste and cut; a letter
// added in one place is needed in the other.
bool IsEditKey(const TbEventRecord& event)
{
    const char c = char(event.message & 0xFF);
    return c == 'C' || c == 'c' || c == 'V' || c == 'v' || c == 'X' || c == 'x';
}

// An event of the explorer's window: given to its description's handler. Keys count
// while the window is in front, other keys when the description takes them; command
// keys are the menus', but in the explorer's own process (whose menus run in the
// caller) those of a pane's edit commands stay with the pane.
bool ServeExplorerWindowEvent(const TbEventRecord& event, bool ownProcess)
{
    TbWindow* window = gExplorer ? gExplorer->Window() : nullptr;
    AStdWindowDesc* desc = AStdWindowDesc::OfWindow(window);
    if (!desc || !desc->EventHandler())
        return false;
    bool mine = false;
    switch (event.what) {
    case kEventMouseDown: {
        TbWindow* at = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &at);
        // Only a press in the content or on the close box is the explorer's. One on the title bar,
        // for instance, is reported as not taken and left to the loop's general window handling.
        mine = at == window && (part == kTbInContent || part == kTbInGoAway);
        break;
    }
    case kEventUpdate:
    case kEventActivate: mine = TbWindowFromId(event.message) == window; break;
    case kEventMouseUp: mine = TbWindowGetFront() == window; break;
    case kEventKeyDown:
    case kEventAutoKey: {
        if (TbWindowGetFront() != window)
            break;
        const bool command = (event.modifiers & kModifierCommand) != 0;
        AView* focus = desc->GetFocusItem();
        // Leaves the switch with `mine` still false, so a command key is reported as not taken and
        // the loop can look for a menu command.
        if (command && !(ownProcess && IsEditKey(event) && gExplorer->IsPane(focus)))
            break;
        const bool taken = desc->Key(event);
        // The key may have led to the explorer being closed, so the global is read again and not
        // taken for granted.
        if (taken && gExplorer)
            gExplorer->AfterWindowEvent();
        return taken;
    }
    default: break;
    }
    if (mine) {
        desc->EventHandler()->DispatchEvent(&event, window);
        // Tested anew because handling the event can close the explorer or replace it. Updates are
        // left out, since they only redraw and change no selection.
        if (gExplorer && gExplorer->Window() == window && event.what != kEventUpdate)
            gExplorer->AfterWindowEvent();
    }
    // Where the window is now, kept for the close (the program's end may take the
    // window before the explorer closes).
    if (gExplorer && gExplorer->Window() == window && TbWindowIsListed(window))
        gExplorer->NoteRect(window->bounds);
    return mine;
}

// The caller's loops: the window of an explorer opened there takes its events through
// its description's handler; one with a process of its own is served there.
bool ServeExplorerEvent(const TbEventRecord& event)
{
    // Carries out a pending close only for an explorer without a task of its own; otherwise the
    // flag is left for that task's loop in RETask::Run.
    if (gCloseAsked && !(gExplorer && gExplorer->Task())) {
        gCloseAsked = false;
        CloseRuntimeExplorer();
    }
    if (gExplorer && !gExplorer->Task() && ServeExplorerWindowEvent(event, false))
        return true;
    return gPreviousOwnWindowEvent && gPreviousOwnWindowEvent(event);
}

void (*gPreviousIdle)() = nullptr;

// The loops' idle: the tool bar's, then the timer of an explorer opened there.
void ExplorerIdle()
{
    if (gPreviousIdle)
        gPreviousIdle();
    // An explorer with its own process is passed over here, as its loop already calls Idle; both
    // together would run its timer from two processes.
    if (gExplorer && !gExplorer->Task())
        gExplorer->Idle(TbTicksGet());
}

// The explorer's own process: the task it runs, read in its first slice; the tasks
// whose processes live (kept when the program ends and such a process never resumes).
RETask* gStartingTask = nullptr;
std::vector<RETask*> gLiveTasks;
constexpr int16_t kExplorerStackKind = 9;
// A third of a second: the longest wait for an event before the explorer's loop looks at its
// timer, flags and menu bar again.
constexpr uint32_t kExplorerIdleTicks = 20;

void RunExplorerProcess()
{
    // A process body takes no arguments, so the task is handed over through a global. Clearing it
    // at once tells Launch that the body has begun.
    RETask* task = gStartingTask;
    gStartingTask = nullptr;
    if (!task)
        return;
    gLiveTasks.push_back(task);
    task->Run();
    std::erase(gLiveTasks, task);
    // From the launch on the task belongs to its process, which deletes it here once Run is over
    // and it has left the list.
    delete task;
}

bool ExplorerProcessAborted()
{
    // An abort can be marked in the process's record or in its language state, and either one ends
    // the loop. A missing record counts as not aborted.
    const taskuser* me = CurrentTaskUser();
    return (me && me->abortRequested) || CurrentLanguageProcess().abortRequested;
}
} // namespace

int16_t RETask::Launch()
{
    Str255 name = {};
    GetIndexedString(name, kExplorerTextList, 8);
    // Set before the launch, because the new process may run its first slice, and read this,
    // before LaunchProcess returns.
    gStartingTask = this;
    const int16_t n = LaunchProcess(RunExplorerProcess, 1, GetProcessStackSize(kExplorerStackKind), name, false,
                                    kProcessTypeDefault);
    // Still set means that nobody fetched the task, whatever number came back. The 0 tells the
    // caller that it still owns the task.
    if (gStartingTask == this) {
        // The process never ran its body.
        gStartingTask = nullptr;
        return 0;
    }
    return n;
}

void RETask::Stop()
{
    VTask_Root::Stop();
    // A process waiting for an event wakes to end.
    const int16_t n = int16_t(GetProcess());
    // A process that stops itself is running already and needs no waking; one that waits would
    // otherwise notice the new state only when its wait ran out.
    if (n > 0 && n != CurrentProcessNumber())
        PostApplicationEvent(n, uint32_t(kExplorerDialogCode), 0);
}

// Called on every turn of the loop, because the caller can change its bar while the explorer is
// open. Once there is no bar to follow, the last one stays.
void RETask::FollowBarProcess()
{
    const int16_t me = CurrentProcessNumber();
    V7QMenuBar* bar = GetProcessMenuBar(fBarProcess);
    if (bar && bar != GetProcessMenuBar(me))
        SetProcessMenuBar(me, bar);
}

void RETask::Run()
{
    // Recorded first, so that Stop, called from another process, knows which one to wake.
    SetProcess(CurrentProcessNumber());
    // Another explorer may have opened while this process was being made.
    if (gExplorer) {
        gOpening = false;
        return;
    }
    FollowBarProcess();
    auto* explorer = new TRDialBreakList(this);
    const bool opened = explorer->Open();
    // Cleared whether or not the opening worked; a failed attempt must not block the next one.
    gOpening = false;
    if (!opened) {
        delete explorer;
        return;
    }
    gExplorer = explorer;
    // Runs until the task is stopped, the application quits or the process is aborted. Each turn
    // waits for one event, offers it to the window, passes a menu command to the caller if the
    // window did not take it, and then does the idle work.
    while (GetState() != kTaskStateStopping && !ApplicationQuitAsked() && !ExplorerProcessAborted()) {
        FollowBarProcess();
        TbEventRecord event {};
        if (NextProcessEvent(kEveryEvent, &event, kExplorerIdleTicks) == 257 && event.what != kEventNull &&
            GetState() != kTaskStateStopping && !ServeExplorerWindowEvent(event, true)) {
            // The menus are the caller's: a command chosen here runs there.
            // Once the caller has ended, the main process takes them.
            if (const int32_t command = MenuCommandOfEvent(event); command > 0 && !PostMenuCommand(fBarProcess, command))
                PostMenuCommand(1, command);
        }
        // Must come before the explorer is used again: a close from another process during the
        // wait has deleted it, and the local pointer is stale.
        if (GetState() == kTaskStateStopping)
            break; // closed from elsewhere: the explorer is gone
        // A close asked in the window ends the loop here, with the explorer still whole; the lines
        // after the loop close it.
        if (gCloseAsked) {
            gCloseAsked = false;
            break;
        }
        explorer->Idle(TbTicksGet());
    }
    // Unless it was closed from elsewhere, the explorer is still this process's.
    if (GetState() != kTaskStateStopping && gExplorer == explorer)
        CloseRuntimeExplorer();
}

void StartRuntimeExplorer()
{
    TheProcessEventServices().openRuntimeExplorer = OpenExplorer;
    // The test makes a second call harmless. Without it the hook would be stored as its own
    // predecessor, and an event not taken would call itself without end.
    if (TheMenuBarServices().ownWindowEvent != ServeExplorerEvent) {
        gPreviousOwnWindowEvent = TheMenuBarServices().ownWindowEvent;
        TheMenuBarServices().ownWindowEvent = ServeExplorerEvent;
    }
    if (TheMenuBarServices().toolBarIdle != ExplorerIdle) {
        gPreviousIdle = TheMenuBarServices().toolBarIdle;
        TheMenuBarServices().toolBarIdle = ExplorerIdle;
    }
}

// Closes the explorer while its hooks are still in place, then gives each hook back only if it is
// still the one set here; a hook that others have set since stays.
void StopRuntimeExplorer()
{
    CloseRuntimeExplorer();
    if (TheProcessEventServices().openRuntimeExplorer == OpenExplorer)
        TheProcessEventServices().openRuntimeExplorer = nullptr;
    if (TheMenuBarServices().ownWindowEvent == ServeExplorerEvent)
        TheMenuBarServices().ownWindowEvent = gPreviousOwnWindowEvent;
    if (TheMenuBarServices().toolBarIdle == ExplorerIdle)
        TheMenuBarServices().toolBarIdle = gPreviousIdle;
    // A close request left over would otherwise shut the next explorer at its first event.
    gCloseAsked = false;
}
