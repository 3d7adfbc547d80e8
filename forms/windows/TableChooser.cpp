// The table chooser window: its list, its scroll bar, the click and the hold that pop
// up a table's forms, its place kept per user, and its events.
#include "forms/windows/TableChooser.h"

#include "app/ProcessWindows.h"
#include "app/services/MenuBarServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordNumbers.h"
#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/lists/ListLines.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/services/TableChooserServices.h"
#include "forms/windows/ColorIcons.h"
#include "forms/windows/IconCaches.h"
#include "forms/windows/OffscreenDrawing.h"
#include "forms/windows/WindowKinds.h"
#include "host/SystemColors.h"
#include "storage/ModuleMgr.h"
#include "support/drawing/PortDrawing.h"
#include "support/resources/ElementLists.h"
#include "support/resources/FormResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Controls.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

// A form record's flag byte: bit 0 while the form lies in the trash (it is hidden).
constexpr int32_t kFormEntryTrashFlagsOffset = 207;
// Horizontal layout of a line in pixels: the first icon, a gap, the second icon, then the name.
// The highlight starts 10 after the second icon and the name 14 after it, leaving 4 of colour
// before the text.
constexpr int16_t kIconLeft = 4;
constexpr int16_t kIconGap = 8;
constexpr int16_t kNameGap = 14;
constexpr int16_t kHighlightGap = 10;
constexpr int32_t kHighlightColour = 30;
constexpr int32_t kHighlightTextColour = 28;
constexpr int16_t kMinWidth = 100, kMinHeight = 60;
constexpr int16_t kGrowBoxIcon = 9000;

// The one chooser's whole state, shared by the functions below. `first` is the number of lines
// scrolled off the top, so the topmost line shown is first + 1. The icon arrays hold the entry
// form's icon at 0 and the list form's at 1.
struct ChooserState {
    VTableChooser* chooser = nullptr;
    TbWindow* window = nullptr;
    TbControl* scrollBar = nullptr;
    int16_t first = 0;
    int16_t wholeLines = 0;
    int16_t lineHeight = 0;
    TbRect list {};
    int16_t iconWidth[2] = {};
    int16_t iconHeight[2] = {};
    TbRect remembered {};
    // The line drawn highlighted while a click is followed (0: the current table's).
    int16_t clicked = 0;
    bool (*previousOwnWindowEvent)(const TbEventRecord&) = nullptr;
} g;

// The pointer alone is not enough: a window that has left the window list counts as closed and is
// not touched again.
bool Open() { return g.window != nullptr && TbWindowIsListed(g.window); }

RGBColor SystemColor(int32_t index)
{
    const gdi::COLORREF c = gdi::GetSysColor(index);
    // A byte times 257 spreads over 16 bits: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. Red is
    // in the lowest byte of a COLORREF.
    auto wide = [](uint32_t v) { return uint16_t((v & 0xFF) * 257); };
    return RGBColor { wide(c), wide(c >> 8), wide(c >> 16) };
}

RGBColor LookColour(int32_t code, int32_t fallback)
{
    // The system colour is put in first, so it stays when there is no look.
    RGBColor rgb = SystemColor(fallback);
    if (appearance::VI_Handler* look = appearance::CurrentLook())
        look->GetLookColor(code, &rgb);
    return rgb;
}

int16_t TableOfDefinition(intptr_t data)
{
    // A list item identifies its table by the table's fieldArray pointer, so the number is found
    // by comparing it with every table entry. 0 means no table matches.
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t)
        if (TableEntryOf(t) && reinterpret_cast<intptr_t>(TableEntryOf(t)->fieldArray) == data)
            return t;
    return 0;
}

int16_t ScrollMaximum()
{
    // The largest value of `first`: 12 lines with 6 shown give 6, and a list that fits gives 0.
    return g.chooser ? int16_t(std::max(0, g.chooser->LineCount() - g.wholeLines)) : int16_t(0);
}

void SetFirstLine(int32_t first)
{
    // Every scroll ends here, so callers may pass a value out of range: it is clamped, given to
    // the scroll bar and drawn.
    g.first = int16_t(std::clamp<int32_t>(first, 0, ScrollMaximum()));
    if (g.scrollBar)
        TbControlSetValue(g.scrollBar, g.first);
    if (Open())
        DrawTableChooser(g.window);
}

void ScrollAction(TbControl*, int16_t part)
{
    switch (part) {
    case kTbPartUpArrow: TableChooserScrollBack(); break;
    case kTbPartDownArrow: TableChooserScrollForward(); break;
    case kTbPartPageUp: TableChooserPageBack(); break;
    case kTbPartPageDown: TableChooserPageForward(); break;
    // The bar already holds the new value for its thumb; the other parts move relative to `first`.
    case kTbPartThumb: SetFirstLine(TbControlGetValue(g.scrollBar)); break;
    default: break;
    }
}

TbPoint LocalOf(TbWindow* window, TbPoint global)
{
    // Events carry screen coordinates, while the list and the scroll bar are kept relative to the
    // window.
    return TbPoint { int16_t(global.v - window->bounds.top), int16_t(global.h - window->bounds.left) };
}

// The default place: near the top right of the main window, below the tool bar.
TbRect DefaultPlace(int16_t contentTop)
{
    // The place is 140 wide and 180 high: with contentTop 100 and a right edge of 1000 it runs
    // from 850 to 990 across and from 150 to 330 down.
    const TbRect area = GetMainWindowContentRect();
    return TbRect { int16_t(contentTop + 50), int16_t(area.right - 150), int16_t(contentTop + 230),
                    int16_t(area.right - 10) };
}

TbRect PlaceToOpen()
{
    const int16_t contentTop = int16_t(GetMainWindowContentRect().top + TheToolBarPlacement().height());
    TbRect place {};
    // Without a stored place the one from the last close is used. Before a first close that is all
    // zeros, which the size check below turns into the default place.
    if (!ReadStoredUserRect(kTableChooserPlaceType, &place))
        place = g.remembered;
    // The band just above the place has to meet the desktop, so a place kept from another screen
    // arrangement does not open out of reach.
    const TbRect strip { int16_t(place.top - 18), place.left, place.top, place.right };
    TbRect meet {};
    if (place.bottom <= place.top || place.right <= place.left || !TbRectIntersect(strip, TbDesktopRect(), &meet))
        return DefaultPlace(contentTop);
    // A place too high is moved down whole, keeping its size: with contentTop 100 and a top of 120
    // it moves by 30.
    if (place.top < contentTop + 50)
        TbRectOffset(&place, 0, int16_t(contentTop + 50 - place.top));
    return place;
}

void MeasureIcons()
{
    for (int k = 0; k < 2; ++k) {
        const int16_t number = k == 0 ? kTableChooserFirstIcon : kTableChooserSecondIcon;
        TbColorIcon* icon = GetCachedIcon(number);
        TbIconGetSize(icon, &g.iconWidth[k], &g.iconHeight[k]);
        // The cache lends the icon, so each one got is released under the same number.
        if (icon)
            ReleaseCachedIcon(number, icon);
        // The sizes have to be positive because the line height and the columns are computed from
        // them; an unusable icon counts as 16 by 16.
        if (g.iconWidth[k] <= 0 || g.iconHeight[k] <= 0)
            g.iconWidth[k] = g.iconHeight[k] = 16;
    }
}

// The form assigned to the table for a kind: its entry form for 1, its list form for 2.
FormRef& AssignedRef(int16_t table, int16_t kind)
{
    // Any kind other than 1 is taken as the list form.
    return kind == 1 ? TableInputForm(table) : TableOutputForm(table);
}

// Pops up the table's forms for the kind at the line; true when the assignment changed.
bool PopUpForms(TbWindow* window, int16_t table, int16_t kind, int16_t lineTop)
{
    // The forms and their names run in parallel, and menu item n stands for forms[n - 1].
    const TableChooserFormItems items = TableChooserFormsOf(table, kind);
    if (items.forms.empty())
        return false;
    TbMenu* menu = TbMenuGetResource(kTableChooserFormsMenu);
    if (!menu)
        return false;
    // The shipped menu is the title only: the forms follow it.
    while (TbMenuItemCount(menu) > 0)
        TbMenuItemDelete(menu, 1);
    int16_t initial = 1;
    for (size_t k = 0; k < items.forms.size(); ++k) {
        // Appended as a blank and then renamed, so a form's name is not read as menu commands.
        static const uint8_t kBlank[] = { 1, ' ' };
        TbMenuAppend(menu, kBlank);
        Str255 text = {};
        text[0] = uint8_t(std::min<size_t>(items.names[k].size(), 255));
        std::memcpy(text + 1, items.names[k].data(), text[0]);
        TbMenuItemSetText(menu, int16_t(k + 1), text);
        // The assigned form is set apart by its style and is the item the menu opens on. When it
        // is not among the forms, the first item is used.
        if (items.forms[k] == items.assigned) {
            TbMenuItemSetStyle(menu, int16_t(k + 1), 4);
            initial = int16_t(k + 1);
        }
    }
    // Beside the icons, at the line.
    TbPoint at { lineTop, TableChooserSecondColumnRight() };
    {
        PortSetter port(&window->port);
        // The conversion needs the window's own port; the scope limits the port change to it.
        TbPortLocalToGlobal(&at);
    }
    const int32_t choice = PopUpMenuAt(menu, at, initial);
    TbMenuDispose(menu);
    const int16_t item = int16_t(choice & 0xFFFF);
    // The high word has to be this menu's id. A dismissed menu or an item out of range leaves the
    // assignment alone.
    if ((choice >> 16) != kTableChooserFormsMenu || item < 1 || size_t(item) > items.forms.size())
        return false;
    // The menu item is turned back into a position in the table's form list, which differs from
    // the item number when some forms were left out.
    const int16_t form = items.forms[size_t(item - 1)];
    if (form == items.assigned)
        return false;
    // TableFormList is set here, because TableChooserFormsOf returns no forms without it. The
    // reference is tied to this list before the form is set by its index.
    Handle list = TheFormResourceServices().TableFormList(table);
    FormRef& ref = AssignedRef(table, kind);
    ref.Init(list);
    ref.SetByIndex(form, FormListEntry(list, form));
    TheTableChooserServices().RefreshListsForForm(table);
    return true;
}

// The environment shows the table: all its records when it has no selection yet, after
// the record being entered may be left. False when it stays where it was.
bool MakeCurrent(int16_t table, bool formsChanged)
{
    // An empty selection counts like a missing one: the table is shown with all its records.
    if (TableSelection* selection = SelectionOf(table); selection && (!selection->storage || selection->count == 0)) {
        SelectAllRecords(table);
        UnloadRecord(table);
    }
    // Without a user mode context there is nothing to switch, but the selection above has been
    // made all the same.
    if (!CurrentUserModeContext())
        return false;
    if (table != TableChooserCurrentTable())
        return SwitchUserModeTable(table);
    // On the table already shown the form is opened again only if its assignment changed.
    return formsChanged && OpenUserModeForm(nullptr, true);
}

bool KindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    switch (message) {
    // For an event message `data` is the event record itself.
    case kWindowMessageEvent: return VTableChooser::HandleEvent(static_cast<TbEventRecord*>(data), window);
    case kWindowMessageClose:
    case kWindowMessageCloseAll: CloseTableChooser(); return true;
    case kWindowMessageRedraw:
        LayoutTableChooser();
        DrawTableChooser(window);
        return true;
    default: return false;
    }
}

void UpdateRoutine(TbWindow* window, int32_t)
{
    if (window != g.window)
        return;
    // The layout comes first, since drawing uses the line height and list rectangle it computes.
    LayoutTableChooser();
    DrawTableChooser(window);
}

// The chooser's events in the program's loops (user and design environments alike).
bool ServeChooserEvent(const TbEventRecord& event)
{
    if (Open()) {
        // HandleEvent takes a record it may write to, and the wheel case below rewrites it, so the
        // caller's event is copied.
        TbEventRecord copy = event;
        switch (event.what) {
        case kEventMouseDown: {
            TbWindow* under = nullptr;
            const int16_t part = TbWindowFindAtPoint(event.where, &under);
            // Presses in the menu bar are passed on even when the chooser is the window found, and
            // so are presses whose message is all ones.
            if (under == g.window && part != kTbInMenuBar && event.message != 0xFFFFFFFFu) {
                VTableChooser::HandleEvent(&copy, g.window);
                return true;
            }
            break;
        }
        case kEventUpdate:
        case kEventActivate:
            // For these two events the message identifies the window.
            if (TbWindowFromId(event.message) == g.window) {
                VTableChooser::HandleEvent(&copy, g.window);
                return true;
            }
            break;
        case kEventKeyDown:
        case kEventAutoKey:
            // Command-space is taken whichever window is in front, but only while the chooser is
            // open.
            if ((event.modifiers & kModifierCommand) && uint8_t(event.message & 0xFF) == ' ') {
                VTableChooser::HandleEvent(&copy, g.window);
                return true;
            }
            break;
        case kEventOperatingSystem:
            if ((event.message >> 24) == (kOsWheelMessage >> 24)) {
                TbWindow* under = nullptr;
                TbWindowFindAtPoint(event.where, &under);
                if (under == g.window) {
                    copy.what = kTableChooserWheelEvent;
                    // The low word is a signed amount, widened with its sign: 0xFFFF becomes -1
                    // and comes out as -1 again when HandleEvent reads the message as a signed
                    // number.
                    copy.message = uint32_t(int32_t(int16_t(event.message & 0xFFFF)));
                    VTableChooser::HandleEvent(&copy, g.window);
                    return true;
                }
            }
            break;
        default: break;
        }
    }
    // Whatever the chooser does not take goes to the handler that was installed before it; without
    // one the event is reported as not handled.
    return g.previousOwnWindowEvent && g.previousOwnWindowEvent(event);
}

} // namespace

// --- the chooser object ---

VTableChooser::VTableChooser()
{
    // The list is the chooser's own, linked to a table list borrowed from the services. It starts
    // with a hidden placeholder item.
    InitListContext(&fList, 0, 255);
    static const uint8_t kPlaceholder[] = { 12, 'd', 'o', 'N', 'o', 't', 'D', 'i', 's', 'p', 'l', 'a', 'y' };
    ListItemHandle placeholder =
        AppendListItem(&fList, kPlaceholder, 0, 0, 0, nullptr, 0, 0, 0, &fList.firstItem, &fList.lastItem);
    if (placeholder) {
        (**placeholder).hidden = 1;
        (**placeholder).style = 1; // bold
    }
    fTables = TheTableChooserServices().AcquireTableList();
    // A borrowed list that is not live or cannot be linked is given back at once, so a set fTables
    // means there is a link for the destructor to undo.
    if (fTables && (!IsLiveList(fTables) || !LinkList(fTables, &fList))) {
        TheTableChooserServices().ReleaseTableList();
        fTables = nullptr;
    }
    Rebuild();
}

VTableChooser::~VTableChooser()
{
    if (fTables) {
        // The link is undone before the borrowed list is released, and only while that list is
        // still live. The chooser's own list goes last.
        if (IsLiveList(fTables))
            UnlinkList(&fList);
        TheTableChooserServices().ReleaseTableList();
        fTables = nullptr;
    }
    DisposeList(&fList);
}

void VTableChooser::Rebuild()
{
    // Marking the list dirty forces the update even when nothing else has reported a change.
    fList.dirty = 1;
    UpdateListIfNeeded(&fList);
}

int16_t VTableChooser::LineCount()
{
    // The count is brought up to date at each call, so the table list may change between two
    // calls.
    UpdateListIfNeeded(&fList);
    return fList.lineCount;
}

int16_t VTableChooser::TableNumberAtLine(int16_t line)
{
    // Lines count from 1. 0 answers a line out of range as well as an item that belongs to no
    // table.
    if (line < 1 || line > LineCount())
        return 0;
    ListItemHandle item = ItemAtLine(&fList, line);
    return item ? TableOfDefinition((**item).data) : int16_t(0);
}

void VTableChooser::TableNameAtLine(int16_t line, StringPtr out)
{
    // The text is emptied first, so the caller gets an empty name for a line without an item.
    out[0] = 0;
    if (line < 1 || line > LineCount())
        return;
    if (ListItemHandle item = ItemAtLine(&fList, line))
        GetListItemText(item, out);
}

bool VTableChooser::HandleEvent(TbEventRecord* event, TbWindow* window)
{
    if (!event)
        return false;
    // Opening is tested before the check for an open window, as it is the one event that makes
    // sense without one.
    if (event->what == kTableChooserOpenEvent) {
        OpenTableChooser(event);
        return true;
    }
    // A null window means the chooser's own; an event for another window is refused.
    if (!Open() || (window && window != g.window))
        return false;
    window = g.window;
    switch (event->what) {
    case kEventMouseDown: {
        TbWindow* under = nullptr;
        switch (TbWindowFindAtPoint(event->where, &under)) {
        case kTbInContent: {
            if (TbWindowGetFront() != window)
                TbWindowSelect(window);
            const TbPoint local = LocalOf(window, event->where);
            // The bar is tested before the list, and a hidden bar takes no clicks.
            if (g.scrollBar && g.scrollBar->visible && TbPointInRect(local, g.scrollBar->rect)) {
                PortSetter port(&window->port);
                // The event is the control's reference while the action runs.
                const intptr_t reference = g.scrollBar->refCon;
                g.scrollBar->refCon = reinterpret_cast<intptr_t>(event);
                const int16_t part = TbControlTestPart(g.scrollBar, local);
                if (part == kTbPartThumb) {
                    // The thumb is followed without an action and the list moves once, on release;
                    // the arrows and pages scroll while the button is held.
                    TbControlTrack(g.scrollBar, local, kTbNoAction);
                    SetFirstLine(TbControlGetValue(g.scrollBar));
                } else if (part != kTbPartNone) {
                    // The tracking runs the action at the press and while held.
                    TbControlTrack(g.scrollBar, local, ScrollAction);
                }
                // The reference borrowed for the event is put back, so the bar does not keep a
                // pointer to a record that is about to go.
                g.scrollBar->refCon = reference;
            } else if (TbPointInRect(local, g.list)) {
                TableChooserClick(window, *event);
            }
            break;
        }
        case kTbInDrag: {
            // The answer packs two signed distances, down in the high word and right in the low
            // one: 0x000AFFFB is 10 down and 5 to the left.
            const uint32_t moved = TbDragFollowMouse(event->where, TbDesktopRect());
            if (moved != kTbDragAborted)
                TbWindowMove(window, int16_t(window->bounds.left + int16_t(moved & 0xFFFF)),
                             int16_t(window->bounds.top + int16_t(moved >> 16)), false);
            break;
        }
        case kTbInGrow: GrowTableChooser(window, *event); break;
        case kTbInGoAway: {
            // Closed when released over the close box.
            TbPoint at = event->where;
            // Follows the mouse until release, so that sliding off the box cancels the close.
            while (TbButtonStillDown())
                TbMouseGetGlobal(&at);
            TbWindow* released = nullptr;
            if (TbWindowFindAtPoint(at, &released) == kTbInGoAway && released == window)
                CloseTableChooser();
            break;
        }
        default: break;
        }
        // A press is reported as handled whichever part it hit.
        return true;
    }
    case kEventKeyDown:
    case kEventAutoKey:
        if ((event->modifiers & kModifierCommand) && uint8_t(event->message & 0xFF) == ' ') {
            // A collapsed window is opened out before it comes to the front.
            if (window->collapsed)
                TbWindowCollapse(window, false);
            TbWindowSelect(window);
        }
        // Other keys that reach the chooser are swallowed without effect.
        return true;
    case kEventUpdate:
        LayoutTableChooser();
        BeginWindowUpdate(window);
        DrawTableChooser(window);
        EndWindowUpdate(window);
        return true;
    case kEventActivate:
        if (g.scrollBar)
            TbControlSetHilite(g.scrollBar, (event->modifiers & kModifierActive) ? 0 : 255);
        return true;
    case kTableChooserCloseEvent: CloseTableChooser(); return true;
    case kTableChooserWheelEvent: {
        const int32_t amount = int32_t(event->message);
        // A positive amount scrolls back: with `first` at 4, an amount of 1 leads to 3.
        SetFirstLine(g.first - amount);
        return true;
    }
    default: return false;
    }
}

// --- the window ---

void OpenTableChooser(const TbEventRecord*)
{
    // There is one chooser at a time; opening it again brings it to the front.
    if (Open()) {
        TbWindowSelect(g.window);
        return;
    }
    g.chooser = new VTableChooser();
    const TbRect place = PlaceToOpen();
    // The icon sizes have to be known before LayoutTableChooser works out the line height.
    MeasureIcons();
    Str255 title = {};
    TbStringListGetItem(title, kTableChooserTitleList, kTableChooserTitleItem);
    SetWindowIconId(kTableChooserWindowIcon);
    // This names no window: it prepares the next one made, so it stays directly before
    // NewAppWindow.
    SetNextAppWindowFloating(true);
    g.window = NewAppWindow(place, false, title, true, 1984, kWindowKindPalette, nullptr, -1, true, 0);
    if (!g.window) {
        // Deleting the chooser also gives back the borrowed table list.
        delete g.chooser;
        g.chooser = nullptr;
        return;
    }
    g.window->growBox = true;
    // The kind leads the window's messages to KindHandler, which StartTableChooser registers.
    AttachWindowKindWithValue(g.window, kTableChooserWindowKind, 0);
    // Off-screen first; the layout places it.
    static const uint8_t kNone[] = { 0 };
    g.scrollBar = TbControlNew(g.window, TbRect { -100, -100, -50, -84 }, kNone, false, 0, 0, 0, kTbScrollBar,
                               int32_t(kTableChooserWindowClass));
    if (g.scrollBar)
        TbControlSetAction(g.scrollBar, ScrollAction);
    g.first = 0;
    LayoutTableChooser();
    SetWindowHandler(g.window, UpdateRoutine, 0);
    DrawTableChooser(g.window);
}

void CloseTableChooser()
{
    // May be called at any time: with nothing left to close it does nothing.
    if (!g.window && !g.chooser)
        return;
    if (Open()) {
        // The bounds are read while the window still exists. This copy serves the next opening
        // when no stored place can be read.
        g.remembered = g.window->bounds;
        // Kept for the user in the structure (the structure's file written back).
        WriteUserRect(kTableChooserPlaceType, g.window->bounds);
        if (g.scrollBar)
            TbControlDispose(g.scrollBar);
        HideAndDisposeWindow(g.window);
    }
    g.scrollBar = nullptr;
    g.window = nullptr;
    // Done also when the window had already left the list, so the chooser goes with it.
    // HandleEvent may call this because it is static and uses no object after the close.
    delete g.chooser;
    g.chooser = nullptr;
    g.clicked = 0;
    TbWindowsMarkScreenChanged();
}

void LayoutTableChooser()
{
    if (!Open() || !g.chooser)
        return;
    // The tables may have changed since the last layout, and the scroll maximum below depends on
    // their number.
    g.chooser->Rebuild();
    const TbRect content = g.window->port.portRect;
    const int16_t bar = VScrollBarWidth();
    // With a default line height of 16 and an icon 16 high this is max(16, 18) + 6 = 24. Since the
    // measured icon height is positive, the division below never meets a 0.
    g.lineHeight = int16_t(std::max<int16_t>(TheListDefaults().lineHeight, int16_t(g.iconHeight[0] + 2)) + 6);
    const int16_t height = int16_t(std::max(0, content.bottom - content.top - kTbGrowBoxSize));
    // Only whole lines are shown: a height of 150 with lines of 24 gives 6 lines, and the 6 pixels
    // left over stay empty.
    g.wholeLines = int16_t(height / g.lineHeight);
    const int16_t maximum = ScrollMaximum();
    // The last page stays full.
    g.first = std::clamp<int16_t>(g.first, 0, maximum);
    // The rectangle ends with the last whole line, so clicks in the strip below it miss the list.
    // A window narrower than its scroll bar gives a list of no width.
    g.list = TbRect { content.top, content.left, int16_t(content.top + g.wholeLines * g.lineHeight),
                      int16_t(std::max<int>(content.left, content.right - bar)) };
    if (g.scrollBar) {
        // The bar goes one pixel beyond the content at the top and the right, and ends one pixel
        // past the top of the grow box area.
        TbControlMove(g.scrollBar, int16_t(content.right - bar), int16_t(content.top - 1));
        TbControlResize(g.scrollBar, int16_t(bar + 1), int16_t(content.bottom - content.top - kTbGrowBoxSize + 2));
        // The maximum is set before the value, so that the value lies within the bar's range.
        TbControlSetMaximum(g.scrollBar, maximum);
        TbControlSetValue(g.scrollBar, g.first);
        TbControlSetViewSize(g.scrollBar, g.wholeLines);
        TbControlSetVisible(g.scrollBar, true);
    }
}

void DrawTableChooser(TbWindow* window)
{
    if (!window || window != g.window || !g.chooser)
        return;
    PortSetter port(&window->port);
    appearance::FontSaver font(true);
    const TbRect all = window->port.portRect;
    // Background and lines are drawn off-screen and appear together at EndOffscreenDrawing, so the
    // two calls have to stay paired around them.
    BeginOffscreenDrawing(all);
    // The background is the look's area.
    DrawInterfaceObject(all, nullptr, nullptr);
    const int16_t current = TableChooserCurrentTable();
    for (int16_t k = 0; k < g.wholeLines; ++k) {
        const int16_t line = int16_t(g.first + k + 1);
        if (line > g.chooser->LineCount())
            break;
        // While a click is followed only the clicked line is lit, even if it is not the current
        // table's. The test for a positive table keeps lines without a table (0) from matching
        // when no table is current (0).
        const bool lit = g.clicked ? line == g.clicked : g.chooser->TableNumberAtLine(line) == current && current > 0;
        DrawTableChooserLine(line, lit);
    }
    EndOffscreenDrawing();
    // The scroll bar and the size box draw into the window itself.
    if (g.scrollBar)
        TbControlDraw(g.scrollBar);
    const TbRect grow { int16_t(all.bottom - kTbGrowBoxSize), int16_t(all.right - kTbGrowBoxSize), all.bottom,
                        all.right };
    // Without the icon a plain frame marks the corner.
    if (!DrawCachedIcon(kGrowBoxIcon, grow))
        TbRectFrame(grow);
    TbWindowsMarkScreenChanged();
}

void DrawTableChooserLine(int16_t line, bool highlighted)
{
    if (!Open() || !g.chooser)
        return;
    const int16_t top = int16_t(g.list.top + (line - 1 - g.first) * g.lineHeight);
    const TbRect r { top, g.list.left, int16_t(top + g.lineHeight), g.list.right };
    // Each line sets its own pen, colours and font, so it does not depend on what was drawn before
    // it.
    TbPenReset();
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(r);
    TbTextSetFont(TheListDefaults().fontNumber);
    TbTextSetSize(TheListDefaults().fontSize);
    TbTextSetStyle(0);
    TbRect inside = r;
    TbRectInset(&inside, 2, 2);
    // Icons, highlight and name are kept 2 pixels inside the line, which leaves a white edge
    // between neighbouring lines.
    TbClipSetRect(inside);
    for (int k = 0; k < 2; ++k) {
        const int16_t left = k == 0 ? kIconLeft : int16_t(TableChooserFirstColumnRight() + kIconGap);
        // Centres the icon in the line: 24 high with an icon of 16 leaves 4 above it.
        const int16_t v = int16_t(top + (g.lineHeight - g.iconHeight[k]) / 2);
        DrawCachedIcon(k == 0 ? kTableChooserFirstIcon : kTableChooserSecondIcon,
                       TbRect { v, left, int16_t(v + g.iconHeight[k]), int16_t(left + g.iconWidth[k]) });
    }
    if (highlighted) {
        TbForeColorSet(LookColour(kHighlightColour, gdi::COLOR_HIGHLIGHT));
        // The highlight covers the name's part only; the icons stay on white.
        TbRectPaint(TbRect { r.top, int16_t(TableChooserSecondColumnRight() + kHighlightGap), r.bottom, r.right });
        TbForeColorSet(LookColour(kHighlightTextColour, gdi::COLOR_HIGHLIGHTTEXT));
    }
    Str255 name = {};
    g.chooser->TableNameAtLine(line, name);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // The text is laid over what is there, so the highlight shows between the letters.
    TbTextSetMode(kTbSrcOr);
    // This is the baseline that centres the text: in a line of 24 with ascent 12 and descent 4 it
    // is (24 + 12 - 4) / 2 = 16, and the letters reach from 4 to 20.
    TbPenSetLocation(TableChooserNameLeft(),
                     int16_t(top + (g.lineHeight + info.ascent - info.descent) / 2));
    TbTextDrawPascal(name);
    TbForeColorSet(RGBColor { 0, 0, 0 });
    // The clip is widened to the whole window again, or the next drawing would be cut to this
    // line.
    TbClipSetRect(g.window->port.portRect);
}

void TableChooserScrollBack() { SetFirstLine(g.first - 1); }
void TableChooserScrollForward() { SetFirstLine(g.first + 1); }
// A page is at least one line, so paging still moves in a window too low for a whole line. With 6
// lines shown, paging down from 0 goes to 6, where the line after the last one seen comes first.
void TableChooserPageBack() { SetFirstLine(g.first - std::max<int16_t>(1, g.wholeLines)); }
void TableChooserPageForward() { SetFirstLine(g.first + std::max<int16_t>(1, g.wholeLines)); }

void TableChooserClick(TbWindow* window, const TbEventRecord& event)
{
    if (!Open() || window != g.window || !g.chooser || g.lineHeight <= 0)
        return;
    const TbPoint local = LocalOf(window, event.where);
    // Turns the height into a line number: 50 below the top with lines of 24 and `first` at 3
    // gives 3 + 2 + 1 = 6.
    const int16_t line = int16_t(g.first + (local.v - g.list.top) / g.lineHeight + 1);
    if (line < 1 || line > g.chooser->LineCount())
        return;
    const int16_t table = g.chooser->TableNumberAtLine(line);
    if (table <= 0)
        return;
    // The clicked line is lit before the menu or the hold begins, so the user sees which table is
    // meant.
    g.clicked = line;
    DrawTableChooser(window);
    const int16_t lineTop = int16_t(g.list.top + (line - 1 - g.first) * g.lineHeight);
    int16_t kind = 0;
    // The columns are split in the middle of the gap. With icons 16 wide the first ends at 20 and
    // the second at 44, so positions below 24 are the entry form, those below 48 the list form,
    // and the rest is the name.
    if (local.h < TableChooserFirstColumnRight() + kIconGap / 2)
        kind = 1;
    else if (local.h < TableChooserSecondColumnRight() + kIconGap / 2)
        kind = 2;
    else {
        // On the name the forms come up only while the mouse stays down.
        const uint32_t start = TbTicksGet();
        bool held = false;
        while (TbButtonStillDown()) {
            // The unsigned difference stays right when the tick counter wraps round.
            if (TbTicksGet() - start >= kTableChooserHoldTicks) {
                held = true;
                break;
            }
        }
        if (held) {
            VUserModeFormContext* context = CurrentUserModeContext();
            // A hold on the name offers the entry forms when the current context is nested,
            // otherwise the list forms, also when there is no context.
            kind = context && context->nested_ ? 1 : 2;
        }
    }
    const bool changed = kind != 0 && PopUpForms(window, table, kind, lineTop);
    g.clicked = 0;
    // A short click on the name of the current table therefore changes nothing, while a click on
    // another table switches to it even if the menu was dismissed.
    if (table != TableChooserCurrentTable() || changed)
        MakeCurrent(table, changed);
    // Switching tables runs much other code, so the window is checked again before it is drawn.
    if (Open())
        DrawTableChooser(g.window);
}

void GrowTableChooser(TbWindow* window, const TbEventRecord& event)
{
    if (!Open() || window != g.window)
        return;
    // The size is kept at 100 by 60 or more; the number of lines shown is then worked out anew.
    GrowAppWindowWithin(window, event, kMinWidth, 32000, kMinHeight, 32000);
    LayoutTableChooser();
    DrawTableChooser(window);
}

// The window and the scroll bar are reported only while the chooser is open. The numbers and the
// rectangle below keep the values of the last layout after a close.
TbWindow* TableChooserWindow() { return Open() ? g.window : nullptr; }
VTableChooser* TheTableChooser() { return g.chooser; }
TbControl* TableChooserScrollBar() { return Open() ? g.scrollBar : nullptr; }
int16_t TableChooserFirstLine() { return g.first; }
int16_t TableChooserWholeLines() { return g.wholeLines; }
int16_t TableChooserLineHeight() { return g.lineHeight; }
TbRect TableChooserListRect() { return g.list; }
// The columns build on each other: with icons 16 wide they end at 4 + 16 = 20 and 20 + 8 + 16 =
// 44, and the name starts at 58. Drawing and click testing use the same functions, so they agree.
int16_t TableChooserFirstColumnRight() { return int16_t(kIconLeft + g.iconWidth[0]); }
int16_t TableChooserSecondColumnRight()
{
    return int16_t(TableChooserFirstColumnRight() + kIconGap + g.iconWidth[1]);
}
int16_t TableChooserNameLeft() { return int16_t(TableChooserSecondColumnRight() + kNameGap); }

TableChooserFormItems TableChooserFormsOf(int16_t table, int16_t kind)
{
    TableChooserFormItems out;
    // The service may not be installed; the answer is then empty, like that for a table without a
    // form list.
    Handle list = TheFormResourceServices().TableFormList ? TheFormResourceServices().TableFormList(table) : nullptr;
    if (!list)
        return out;
    // This is the position in the table's form list, not in the answer, and the filters below may
    // still leave that form out.
    out.assigned = AssignedRef(table, kind).GetIndex();
    ModuleMgr* modules = TheModuleMgr();
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* entry = FormListEntry(list, i);
        // The entry is raw bytes, so the numbers are copied out instead of read through a pointer
        // that might not be aligned.
        int16_t id = 0, formKind = 0;
        std::memcpy(&id, entry + kFormEntryIdOffset, 2);
        std::memcpy(&formKind, entry + kFormEntryKindOffset, 2);
        // Without a module manager this filter does not apply.
        if (modules && !modules->IsObjectAvailable("FO7Q"_os, id))
            continue;
        if (entry[kFormEntryTrashFlagsOffset] & 1)
            continue;
        // A form made for the other kind stays out, unless it is the one assigned.
        const bool otherKind = kind == 2 ? (formKind == 1 || formKind == 3) : (formKind == 2 || formKind == 4);
        if (otherKind && i != out.assigned)
            continue;
        out.forms.push_back(i);
        // The first byte is the name's length; no more than 31 characters are taken from the
        // entry.
        out.names.emplace_back(reinterpret_cast<const char*>(entry + 1), std::min<uint8_t>(entry[0], 31));
    }
    return out;
}

int16_t TableChooserCurrentTable()
{
    VUserModeFormContext* context = CurrentUserModeContext();
    // 0 stands for no user mode context, and no table has that number.
    return context ? context->ListTableNumber() : int16_t(0);
}

void StartTableChooser()
{
    SetWindowKindHandler(kTableChooserWindowKind, KindHandler);
    MenuBarServices& menus = TheMenuBarServices();
    // The previous handler is kept for events the chooser does not take. Starting twice must not
    // store the chooser's own function there, or it would call itself without end.
    if (menus.ownWindowEvent != ServeChooserEvent) {
        g.previousOwnWindowEvent = menus.ownWindowEvent;
        menus.ownWindowEvent = ServeChooserEvent;
    }
}

void StopTableChooser()
{
    // Closed while the state is still whole, so that the place is stored.
    CloseTableChooser();
    // The old handler is put back only if the chooser's is still the installed one; a handler
    // installed later is left in place.
    if (TheMenuBarServices().ownWindowEvent == ServeChooserEvent)
        TheMenuBarServices().ownWindowEvent = g.previousOwnWindowEvent;
    g.previousOwnWindowEvent = nullptr;
    SetWindowKindHandler(kTableChooserWindowKind, nullptr);
    // This also forgets the remembered place, so a later start relies on the stored one or the
    // default.
    g = ChooserState {};
}
