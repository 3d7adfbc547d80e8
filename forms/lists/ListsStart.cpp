// The services the lower layers' lists ask of the list engine, filled at start.
#include "forms/lists/ListsStart.h"
#include "forms/lists/ListEditor.h"

#include "app/ProcessEvents.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "forms/lists/MenuCommands.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/services/AppearanceServices.h"
#include "forms/services/EntryServices.h"
#include "forms/windows/IconCaches.h"
#include "framework/windows/KeyState.h"
#include "language/services/ListServices.h"
#include "support/services/CodeServices.h"
#include "support/services/ListServices.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <limits>
#include <map>

namespace {

// Turns the void pointer of a service call into a list, or null when IsLiveList does not know it.
// The services pass their list arguments through here before they touch a field, so a stale
// pointer is treated like no list.
ListContext* Live(void* list) { return IsLiveList(list) ? static_cast<ListContext*>(list) : nullptr; }
// A bare cast with no check: null stays null, and the caller must know that the item still exists.
ListItemHandle Item(void* item) { return static_cast<ListItemHandle>(item); }

// A line that does not fit in 16 bits becomes 0, not the nearest end: 32767 stays, while 32768 and
// -1 both give 0.
int16_t ClampLine(int32_t line)
{
    return line < 0 || line > std::numeric_limits<int16_t>::max() ? int16_t(0) : int16_t(line);
}

void FillHierListServices()
{
    // A reference to the global table, so each assignment below takes effect at once. The lambdas
    // capture nothing and find their list again on each call.
    HierListServices& s = gHierListServices;
    s.NewList = [](int16_t textLimit) -> void* {
        ListContext* ctx = NewListRecord();
        // The second step works on the record made by the first; null comes back when no record
        // could be had.
        return ctx ? InitListContext(ctx, 0, textLimit) : nullptr;
    };
    s.DisposeList = [](void* list) {
        if (ListContext* ctx = Live(list)) {
            // The contents go first, then the record that held them, for DisposeList still needs
            // the record.
            DisposeList(ctx);
            FreeListRecord(ctx);
        }
    };
    s.DisposeListKeepingSublists = [](void* list) {
        if (ListContext* ctx = Live(list)) {
            // The mark must be set before DisposeList runs, as it is what tells it that the items
            // belong to someone else.
            ctx->itemsNotOwned = 1;
            DisposeList(ctx);
            FreeListRecord(ctx);
        }
    };
    s.ClearList = [](void* list) { ClearList(Live(list)); };
    s.AppendItem = [](void* list, void* parent, ConstStringPtr text, const HierItemFields& f) -> void* {
        ListContext* ctx = Live(list);
        // Nothing is appended below an item that shows a linked list, since that chain is the
        // other list's, nor below a parent that this list does not hold.
        if (ctx == nullptr || (parent != nullptr && ((**Item(parent)).linkedList != nullptr || !ListHoldsItem(ctx, Item(parent)))))
            return nullptr;
        ListItemHandle first = parent ? (**Item(parent)).sublist : ctx->firstItem;
        // The end is found by walking the chain, because an item stores only the head of its
        // sublist. On an empty chain both first and last are null.
        ListItemHandle last = first;
        while (last && (**last).next)
            last = (**last).next;
        // first and last go in by address and are written back below, so that an append to an
        // empty chain gives the parent or the list its new head. On failure neither is stored.
        ListItemHandle item = AppendListItem(ctx, text, f.number, 0, f.data, nullptr, 0, 0, f.style, &first, &last);
        if (item == nullptr)
            return nullptr;
        (**item).ref = f.ref;
        (**item).iconId = f.iconId;
        (**item).editable = f.editable;
        if (parent) {
            (**Item(parent)).sublist = first;
        } else {
            // Only a root append touches the list's own ends; a sublist's end is not kept
            // anywhere.
            ctx->firstItem = first;
            ctx->lastItem = last;
        }
        ctx->dirty = 1;
        return item;
    };
    s.ItemText = [](void* item, StringPtr out) { GetListItemText(Item(item), out); };
    s.SetItemText = [](void* list, void* item, ConstStringPtr text) {
        ListContext* ctx = Live(list);
        return ctx != nullptr && item != nullptr && SetListItemText(ctx, Item(item), text);
    };
    s.ItemFields = [](void* item) {
        // Without an item the caller gets the default fields, not an error.
        HierItemFields f;
        if (item) {
            const ListItem& it = **Item(item);
            f = HierItemFields { it.ref, it.number, it.iconId, it.data, it.style, it.editable };
        }
        return f;
    };
    s.SetItemFields = [](void* item, const HierItemFields& f) {
        if (item == nullptr)
            return;
        // Unlike SetItemText, this has no list argument, so no list is marked dirty here; a caller
        // that wants new lines calls MarkChanged.
        ListItem& it = **Item(item);
        it.ref = f.ref;
        it.number = f.number;
        it.iconId = f.iconId;
        it.data = f.data;
        it.style = f.style;
        it.editable = f.editable;
    };
    s.SetItemExpanded = [](void* list, void* item, bool open) {
        if (ListContext* ctx = Live(list); ctx && item) {
            SetItemExpanded(Item(item), ctx, open);
            ctx->dirty = 1;
        }
    };
    s.ItemExpanded = [](void* list, void* item) {
        ListContext* ctx = Live(list);
        return ctx != nullptr && item != nullptr && IsItemExpanded(Item(item), ctx);
    };
    s.LinkSublist = [](void* list, void* sublist) {
        ListContext* host = Live(list);
        ListContext* owner = Live(sublist);
        // The argument order turns round: the service names the host first, LinkList takes the
        // list that owns the items first.
        return host != nullptr && owner != nullptr && LinkList(owner, host);
    };
    s.LinkSublistAt = [](void* list, void* item, void* sublist) {
        ListContext* host = Live(list);
        ListContext* owner = Live(sublist);
        return host != nullptr && owner != nullptr && item != nullptr && LinkList(owner, host, Item(item));
    };
    s.UnlinkSublist = [](void* list, void* item) -> void* {
        ListContext* host = Live(list);
        // The item must be held by this very list; for an item of another list the answer is null
        // and nothing is unlinked.
        return host != nullptr && item != nullptr && ListHoldsItem(host, Item(item)) ? UnlinkListAt(host, Item(item))
                                                                                   : nullptr;
    };
    s.LinkedSublist = [](void* item) -> void* {
        if (item == nullptr)
            return nullptr;
        ListContext* linked = (**Item(item)).linkedList;
        // The item may still name a list that has since been disposed, so the pointer is given out
        // only while that list is live.
        return linked != nullptr && IsLiveList(linked) ? linked : nullptr;
    };
    s.ListFields = [](void* list) {
        HierListFields f;
        if (ListContext* ctx = Live(list))
            f = HierListFields { ctx->triangleIconId, ctx->minLineHeight, ctx->editAllowed, ctx->lineHeight };
        return f;
    };
    s.SetListFields = [](void* list, const HierListFields& f) {
        if (ListContext* ctx = Live(list)) {
            ctx->triangleIconId = f.expanderIconId;
            ctx->minLineHeight = f.minLineHeight;
            ctx->editAllowed = f.editAllowed;
            ctx->lineHeight = f.lineHeight;
            ctx->dirty = 1;
        }
    };
    s.FirstItem = [](void* list) -> void* {
        ListContext* ctx = Live(list);
        return ctx ? ctx->firstItem : nullptr;
    };
    s.SetFirstItem = [](void* list, void* item) {
        if (ListContext* ctx = Live(list)) {
            // Only the head changes. lastItem keeps its old value until SetLastItem is called, so
            // a caller that replaces the chain sets both.
            ctx->firstItem = Item(item);
            ctx->dirty = 1;
        }
    };
    s.LastItem = [](void* list) -> void* {
        ListContext* ctx = Live(list);
        return ctx ? ctx->lastItem : nullptr;
    };
    s.SetLastItem = [](void* list, void* item) {
        if (ListContext* ctx = Live(list))
            ctx->lastItem = Item(item);
    };
    s.NextItem = [](void* item) -> void* { return item ? (**Item(item)).next : nullptr; };
    s.SetNextItem = [](void* item, void* next) {
        if (item)
            (**Item(item)).next = Item(next);
    };
    s.SubItems = [](void* item) -> void* { return SublistOf(Item(item)); };
    // The chain below an item that shows a linked list is that list's root chain.
    s.SetSubItems = [](void* item, void* first) {
        if (item == nullptr)
            return;
        ListItem& it = **Item(item);
        it.sublist = Item(first);
        // The linked list's head, end and dirty mark are brought into step here; otherwise it
        // would go on showing the chain it had before.
        if (it.linkedList != nullptr && IsLiveList(it.linkedList)) {
            it.linkedList->firstItem = Item(first);
            it.linkedList->lastItem = LastRootItem(it.linkedList);
            it.linkedList->dirty = 1;
        }
    };
    s.ItemMark = [](void* item) -> int16_t { return item ? (**Item(item)).annotation : int16_t(0); };
    s.SetItemMark = [](void* item, int16_t mark) {
        if (item)
            (**Item(item)).annotation = mark;
    };
    // The item is out of its chain already; lists whose lines showed it rebuild them.
    s.DisposeItem = [](void* item, bool withLinkedLists) {
        if (item) {
            (**Item(item)).next = nullptr;
            if (withLinkedLists)
                DisposeListItems(nullptr, Item(item));
            else
                FreeUnlinkedItems(nullptr, Item(item));
        }
    };
    s.IsRebuilding = [](void* list) { return IsRebuildingList(Live(list)); };
    s.ItemAtLine = [](void* list, int32_t line) -> void* {
        ListContext* ctx = Live(list);
        // The lines are brought up to date before the lookup, so the number is read against the
        // present items and not against an older layout.
        UpdateListIfNeeded(ctx);
        return ItemAtLine(ctx, ClampLine(line));
    };
    s.LineCount = [](void* list) -> int32_t {
        ListContext* ctx = Live(list);
        UpdateListIfNeeded(ctx);
        return ctx ? ctx->lineCount : 0;
    };
    s.CurrentLine = [](void* list) -> int32_t {
        ListContext* ctx = Live(list);
        // Reads the stored line as it is, with no update first, unlike LineCount.
        return ctx ? ctx->selectedLine : 0;
    };
    s.SetCurrentLine = [](void* list, int32_t line) {
        // A line that does not fit becomes 0 through ClampLine; the list's line count is not
        // looked at here, only in Refresh.
        if (ListContext* ctx = Live(list))
            ctx->selectedLine = ClampLine(line);
    };
    s.Refresh = [](void* list) {
        if (ListContext* ctx = Live(list)) {
            RebuildListLines(ctx);
            if (ctx->selectedLine > ctx->lineCount)
                ctx->selectedLine = ctx->lineCount;
        }
    };
    s.MarkChanged = [](void* list) {
        ListContext* ctx = Live(list);
        MarkListDirty(ctx);
        MarkLinkedListsDirty(ctx);
    };
    s.SelectItems = [](void* list, const std::vector<void*>& items, bool several) {
        ListContext* ctx = Live(list);
        // The first item is selected in the ordinary way, which also replaces the old selection.
        // If that fails the answer is false and the others are not tried.
        if (ctx == nullptr || items.empty() || !SelectListItem(ctx, Item(items.front()), false, -1))
            return false;
        // When the list does not allow several, the call still succeeds with the first item alone.
        if (several && GetMultiSelectAllowed(ctx)) {
            SetMultiSelectActive(ctx, true);
            for (void* item : items) {
                // The path is expanded so that the item has a line to show. An item whose path
                // cannot be expanded is passed over without changing the result.
                if (item != nullptr && ExpandPathTo(ctx, Item(item)))
                    (**Item(item)).selected = 1;
            }
            ctx->dirty = 1;
        }
        return true;
    };
    s.ItemInMultipleSelection = [](void* list, void* item) {
        ListContext* ctx = Live(list);
        // The item's mark counts only while multiple selection is active, so a mark left from
        // earlier does not make the item selected.
        return ctx != nullptr && item != nullptr && IsMultiSelectActive(ctx) && (**Item(item)).selected != 0;
    };
    s.ItemColour = [](void* list, void* item) {
        ListContext* ctx = Live(list);
        // -1 stands for a missing list or item.
        return ctx && item ? GetItemColour(Item(item), ctx) : int32_t(-1);
    };
    s.SetItemColour = [](void* list, void* item, int32_t colour) {
        if (ListContext* ctx = Live(list); ctx && item) {
            SetItemColour(Item(item), ctx, colour);
            ctx->dirty = 1;
        }
    };
    s.ListLook = [](void* list) {
        HierListLook look;
        if (ListContext* ctx = Live(list)) {
            // Two styles only: triangles are 2 and anything else is 1. SetListLook reads it the
            // same way, so a look taken here and put back keeps its style.
            look.appearance = ctx->disclosureStyle == kListDisclosureTriangles ? 2 : 1;
            look.expanderIconId = ctx->triangleIconId;
            look.lineHeight = ctx->lineHeight;
            look.doubleClickToggles = ctx->dblClickToggles != 0;
            look.multiSelect = GetMultiSelectAllowed(ctx);
            look.editable = ctx->editAllowed != 0;
        }
        return look;
    };
    s.SetListLook = [](void* list, const HierListLook& look) {
        ListContext* ctx = Live(list);
        if (ctx == nullptr)
            return;
        ctx->disclosureStyle = look.appearance == 2 ? kListDisclosureTriangles : kListTreeLines;
        ctx->triangleIconId = look.expanderIconId;
        // The list is marked dirty only when the line height really differs, so putting back an
        // unchanged look does not cause a rebuild through this mark.
        if (ctx->lineHeight != look.lineHeight) {
            ctx->lineHeight = look.lineHeight;
            ctx->dirty = 1;
        }
        ctx->dblClickToggles = look.doubleClickToggles ? 1 : 0;
        SetMultiSelectAllowed(ctx, look.multiSelect);
        ctx->editAllowed = look.editable ? 1 : 0;
    };
    s.SortList = [](void* list, bool ascending) {
        if (ListContext* ctx = Live(list))
            SortList(ctx, ascending);
    };
    s.CopyList = [](void* list) -> void* {
        ListContext* src = Live(list);
        if (src == nullptr)
            return nullptr;
        ListContext* rec = NewListRecord();
        // 255 is the text limit, the same argument that NewList takes from its caller.
        ListContext* copy = rec ? InitListContext(rec, 0, 255) : nullptr;
        if (copy == nullptr)
            return nullptr;
        // A copy that failed part way is disposed together with its record, so the caller gets a
        // whole list or null.
        if (!CopyListItems(src, copy)) {
            DisposeList(copy);
            FreeListRecord(copy);
            return nullptr;
        }
        return copy;
    };
    s.LoadChoiceList = [](ConstStringPtr name, int16_t* error) -> void* {
        *error = 0;
        const int16_t number = ChoiceListIdByName(name);
        // An unknown name gives null with the error still 0; that is how a caller tells it from a
        // failed load, which sets the error.
        if (number < 0)
            return nullptr;
        ListContext* rec = NewListRecord();
        ListContext* ctx = rec ? InitListContext(rec, 0, 255) : nullptr;
        if (ctx == nullptr) {
            *error = -108;
            return nullptr;
        }
        // The list exists before the load, so a failed load has to dispose it and free its record
        // here.
        if (const OSErr err = LoadChoiceList(number, ctx, true); err != 0) {
            *error = err;
            DisposeList(ctx);
            FreeListRecord(ctx);
            return nullptr;
        }
        return ctx;
    };
    s.SaveChoiceList = [](void* list, ConstStringPtr name) -> int16_t {
        ListContext* ctx = Live(list);
        if (ctx == nullptr)
            return -1;
        // A known name is overwritten under its number; a negative number means that the name is
        // new and a record is added.
        int16_t number = ChoiceListIdByName(name);
        if (number < 0) {
            OSErr error = 0;
            number = 0;
            // number goes in by address, so the refresh below uses what the call left there. A
            // result of 0 is failure, reported as -1 when no error code came with it.
            if (AddChoiceListRecord(ChoiceListFromList(ctx), name, &number, kChoiceListType, &error) == 0)
                return error != 0 ? error : int16_t(-1);
        } else if (const OSErr err = SaveChoiceList(number, ctx); err != 0) {
            return err;
        }
        RefreshChoiceLists(number);
        return 0;
    };
    s.ListOfReference = [](int32_t reference) -> void* { return ListOfReference(reference); };
    s.ListReference = [](void* list) { return ListReference(Live(list)); };
}

} // namespace

TbWindow* EventTargetWindow(const TbEventRecord& event)
{
    switch (event.what) {
    case kEventNull:
        return nullptr;
    case kEventMouseDown:
    case kEventMouseUp: {
        TbWindow* under = nullptr;
        // The menu bar belongs to no window, so the click goes to the front modal window, as a key
        // press would through the default case.
        if (TbWindowFindAtPoint(event.where, &under) == kTbInMenuBar)
            return FrontModalWindow();
        return under;
    }
    case kEventUpdate:
    case kEventActivate:
    case kEventWindowActivation:
        // For these events the message field holds a window id, not a position or a key.
        return TbWindowFromId(event.message);
    default:
        return FrontModalWindow();
    }
}


void StartLists()
{
    // The lower layers reach the list engine only through the tables filled from here on, so they
    // need not include its headers. StopLists undoes these settings.
    FillHierListServices();
    // The memory-shortage path frees the icons no one holds.
    gCodeServices.ReleaseIconCache = PurgeIconCache;
    // The looks' tabs draw item icons as lists do.
    TheAppearanceServices().GetItemIconSize = [](int32_t icon, int16_t* width, int16_t* height) {
        // The service gives width before height and GetItemIconSize takes height first, so the two
        // pointers change places here.
        GetItemIconSize(icon, height, width);
    };
    TheAppearanceServices().DrawItemIcon = [](int32_t icon, const TbRect& rect, bool enabled, bool selected) {
        DrawItemIcon(icon, rect, enabled, selected);
    };
    TheAppearanceServices().ListItems = ChoiceListTabItems;
    // Form pop-ups and drop-down lists whose number names a choice list.
    TheAppearanceServices().DrawListPopUp = DrawChoiceListPopUp;
    TheAppearanceServices().TrackListPopUp = TrackChoiceListPopUp;
    TheListServices().EventTargetWindow = [](const void* event) -> void* {
        // The event arrives as an untyped pointer; null is answered here because EventTargetWindow
        // takes a reference.
        return event ? EventTargetWindow(*static_cast<const TbEventRecord*>(event)) : nullptr;
    };
    ThePointerServices().eventTargetWindow = EventTargetWindow;
    StartProcessMenuBars();
    StartMenuCommands();
    TheDatabaseOpenServices().LoadChoiceLists = LoadOpenChoiceLists;
    StartListDesignEditors();
}

void StopLists()
{
    // The three parts stop in the reverse of the order in which StartLists started them, while the
    // services below are still filled.
    StopListDesignEditors();
    StopMenuCommands();
    StopProcessMenuBars();
    // A freshly made services object supplies each default, so the entry goes back to whatever its
    // declaration gives and not necessarily to null.
    gCodeServices.ReleaseIconCache = CodeServices {}.ReleaseIconCache;
    TheAppearanceServices().GetItemIconSize = AppearanceServices {}.GetItemIconSize;
    TheAppearanceServices().DrawItemIcon = AppearanceServices {}.DrawItemIcon;
    TheAppearanceServices().ListItems = AppearanceServices {}.ListItems;
    TheAppearanceServices().DrawListPopUp = AppearanceServices {}.DrawListPopUp;
    TheAppearanceServices().TrackListPopUp = AppearanceServices {}.TrackListPopUp;
    // The icons are let go after the draw services are reset, so no tab can ask for one through
    // them afterwards.
    PurgeIconCache(0);
    ReleaseOpenChoiceLists();
    TheDatabaseOpenServices().LoadChoiceLists = DatabaseOpenServices {}.LoadChoiceLists;
    // From here on calls through the table no longer reach the lists.
    gHierListServices = HierListServices {};
    TheListServices().EventTargetWindow = ListServices {}.EventTargetWindow;
    // Cleared only while it is still this function; a pointer that someone else put there since
    // stays.
    if (ThePointerServices().eventTargetWindow == EventTargetWindow)
        ThePointerServices().eventTargetWindow = nullptr;
}
