// The services the lower layers' lists ask of the list engine, filled at start.
#include "forms/lists/ListsStart.h"

#include "app/ProcessEvents.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ProcessMenuBars.h"
#include "framework/windows/KeyState.h"
#include "language/services/ListServices.h"
#include "support/services/ListServices.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <limits>

namespace {

ListContext* Live(void* list) { return IsLiveList(list) ? static_cast<ListContext*>(list) : nullptr; }
ListItemHandle Item(void* item) { return static_cast<ListItemHandle>(item); }

int16_t ClampLine(int32_t line)
{
    return line < 0 || line > std::numeric_limits<int16_t>::max() ? int16_t(0) : int16_t(line);
}

void FillHierListServices()
{
    HierListServices& s = gHierListServices;
    s.FirstItem = [](void* list) -> void* {
        ListContext* ctx = Live(list);
        return ctx ? ctx->firstItem : nullptr;
    };
    s.SetFirstItem = [](void* list, void* item) {
        if (ListContext* ctx = Live(list)) {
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
    s.DisposeItem = [](void* item) {
        if (item) {
            (**Item(item)).next = nullptr;
            FreeUnlinkedItems(nullptr, Item(item));
        }
    };
    s.IsRebuilding = [](void* list) { return IsRebuildingList(Live(list)); };
    s.ItemAtLine = [](void* list, int32_t line) -> void* {
        ListContext* ctx = Live(list);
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
        return ctx ? ctx->selectedLine : 0;
    };
    s.SetCurrentLine = [](void* list, int32_t line) {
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
        if (TbWindowFindAtPoint(event.where, &under) == kTbInMenuBar)
            return FrontModalWindow();
        return under;
    }
    case kEventUpdate:
    case kEventActivate:
    case kEventWindowActivation:
        return TbWindowFromId(event.message);
    default:
        return FrontModalWindow();
    }
}

void StartLists()
{
    FillHierListServices();
    TheListServices().EventTargetWindow = [](const void* event) -> void* {
        return event ? EventTargetWindow(*static_cast<const TbEventRecord*>(event)) : nullptr;
    };
    ThePointerServices().eventTargetWindow = EventTargetWindow;
    StartProcessMenuBars();
}

void StopLists()
{
    StopProcessMenuBars();
    gHierListServices = HierListServices {};
    TheListServices().EventTargetWindow = ListServices {}.EventTargetWindow;
    if (ThePointerServices().eventTargetWindow == EventTargetWindow)
        ThePointerServices().eventTargetWindow = nullptr;
}
