// Pop-up lists (the selected item in a shadowed box, all items as a pop-up menu with
// the sublists as submenus) and the lists of toolbox dialogs: the registry of dialogs
// and their lists, the dialog event filter, the user-item drawing and key filters.
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"

#include "framework/text/IndexedStrings.h"
#include "support/drawing/PortDrawing.h"
#include "support/windows/SystemText.h"
#include "toolbox/Controls.h"
#include "toolbox/DialogItems.h"
#include "toolbox/Menus.h"
#include "toolbox/System.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Draws and tracks pop-up lists and serves the lists that sit in dialogs. A dialog must be
// registered before lists can be tied to its item numbers; both live in one static registry.
// DialogListFilter then sets a list up on the first event it sees, taking the rectangle from the
// dialog item, and sends clicks and keys to scrolling lists or to PopUpListTrack. PopUpListTrack
// builds a temporary menu, turns the choice back into a selected line and invalidates the box,
// which DrawDialogListItem draws later. Drawing a list that is not set up yet does nothing.
ListItem& I(ListItemHandle h) { return **h; }

// Item number within the menu or submenu last chosen from, not a list line; a cancelled track
// leaves it as it was.
int16_t gLastPopUpChoice = 0;

constexpr int16_t kMostDialogLists = 20;
// Item numbers run from 1 to 50. The slot array has 51 entries so that a number indexes it
// directly, and slot 0 stays empty.
constexpr int16_t kMostDialogItem = 50;

// One dialog's lists. The order of items decides how the filter visits them and where Tab goes
// next; slots finds a list by its number. The pointers are borrowed: removing an entry frees no
// list.
struct DialogEntry {
    TbDialog* dialog = nullptr;
    std::vector<int16_t> items;                     // registration order
    std::array<ListContext*, kMostDialogItem + 1> slots {}; // by item number
    // -1 stands for not counted yet, and registering another list sets it back to that.
    int16_t scrolling = -1;                         // counted when first needed
    // Item number of the scrolling list that gets the keys; 0 until a scrolling list has been set
    // up.
    int16_t focus = 0;
};

// Entries are held by value, so adding or removing a dialog may move them. A DialogEntry pointer
// must not be kept across RegisterDialog or UnregisterDialog.
std::vector<DialogEntry>& Registry()
{
    static std::vector<DialogEntry> entries;
    return entries;
}

// A null dialog finds nothing, because RegisterDialog refuses null. DrawDialogListFocus relies on
// this for lists outside a dialog.
DialogEntry* EntryOf(TbDialog* dialog)
{
    for (DialogEntry& e : Registry())
        if (e.dialog == dialog)
            return &e;
    return nullptr;
}

// A text that begins with a small-icon character of font 109: the icon number, else -1.
int16_t SmallIconOf(ListContext* ctx, ConstStringPtr text)
{
    // The length is tested before the first character is read. Characters 160 to 208 give icons 0
    // to 48, so 165 is icon 5.
    if (ctx->fontNumber != kSmallIconFont || text[0] == 0 || text[1] < 160 || text[1] > 208)
        return -1;
    return int16_t(text[1] - 160);
}

// Lists leave their own font in the port; this puts back the system font, 12 point, plain.
void SystemFont()
{
    TbTextSetFont(0);
    TbTextSetSize(12);
    TbTextSetStyle(0);
}

// Also leaves the list's font, size and plain style set in the current port, which DrawPopUpBox
// needs for the text it draws afterwards.
TbFontInfo ListFontInfo(ListContext* ctx)
{
    TbTextSetFont(ctx->fontNumber);
    TbTextSetSize(ctx->fontSize);
    TbTextSetStyle(0);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    return info;
}

int16_t RootIndexOfLine(ListContext* ctx, int16_t line)
{
    ListItemHandle item = ItemAtLine(ctx, line);
    while (item && I(item).parent)
        item = I(item).parent;
    int16_t n = 1;
    for (ListItemHandle h = ctx->firstItem; h; h = I(h).next, ++n)
        if (h == item)
            return n;
    return 0;
}

void AddMenuItem(ListContext* ctx, TbMenu* menu, ListItemHandle item)
{
    // The item is appended with a dummy text and renamed below, since appending a text directly
    // would let the toolbox read some of its characters as menu commands.
    const uint8_t placeholder[] = { 1, 'x' };
    TbMenuAppend(menu, placeholder);
    const int16_t n = TbMenuItemCount(menu);
    Str255 text;
    GetListItemText(item, text);
    text[0] = std::min<uint8_t>(text[0], 80);
    const int16_t icon = SmallIconOf(ctx, text);
    if (icon >= 0) {
        // Cuts out the icon character by moving the rest down one byte. The ranges overlap, hence
        // memmove; SmallIconOf has made sure the length is at least 1.
        std::memmove(text + 1, text + 2, text[0] - 1u);
        --text[0];
        TbMenuItemSetKey(menu, n, kTbMenuKeySmallIcon);
        // Icon number 0 means no icon to a toolbox menu, so icon 0 goes in as 39.
        TbMenuItemSetIcon(menu, n, uint8_t(icon == 0 ? 39 : icon));
    }
    TbMenuItemSetText(menu, n, text);
}

int16_t ScrollingCount(DialogEntry& e)
{
    // Counted once and kept until the next registration. Pop-up lists and lists no longer live do
    // not count.
    if (e.scrolling < 0) {
        e.scrolling = 0;
        for (int16_t item : e.items)
            if (ListContext* ctx = e.slots[size_t(item)]; IsLiveList(ctx) && ctx->kind == kListScrolling)
                ++e.scrolling;
    }
    return e.scrolling;
}

TbPoint LocalPoint(TbDialog* dialog, TbPoint where)
{
    // Conversion works on the current port, so the dialog's port is set for it and the caller's
    // put back. Without a window the point comes back unchanged.
    if (dialog->window != nullptr) {
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&dialog->window->port);
        TbPortGlobalToLocal(&where);
        TbPortSetCurrent(saved);
    }
    return where;
}

} // namespace

int16_t LastPopUpChoice() { return gLastPopUpChoice; }

void SetupPopUpList(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return;
    SetCurrentList(ctx);
    // Noted before the rebuild because line numbers may change with it; the item itself is then
    // looked up again for its new line.
    ListItemHandle noted = GetSelectedListItem(ctx);
    ctx->kind = kListPopUp;
    RebuildListLines(ctx);
    // A pop-up list has no separate scrolling area, so the view and the lines both cover the whole
    // box.
    ctx->viewRect = ctx->boundsRect;
    ctx->linesRect = ctx->boundsRect;
    UpdateListButtons(ctx, DialogOfList(ctx));
    if (!ctx->centreSelection) {
        if (noted != nullptr)
            ctx->selectedLine = LineOfItem(ctx, noted);
        // A selection past the end falls back to the last line, or to 0 when the list is empty.
        if (ctx->selectedLine > ctx->lineCount)
            ctx->selectedLine = ctx->lineCount;
    }
    // This is a marker, not a control. Code that uses scrollBar as a control has to compare it
    // with kPopUpListSetUp first, as DrawDialogListItem does.
    ctx->scrollBar = kPopUpListSetUp;
    ctx->isSetUp = 1;
}

void DrawPopUpBox(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return;
    UpdateListIfNeeded(ctx);
    const TbFontInfo info = ListFontInfo(ctx);
    const TbRect b = ctx->boundsRect;
    // The height is one text line plus 4: ascent 12 and descent 3 give 19 pixels. The right side
    // stops 2 pixels short of the bounds, which leaves room for the shadow.
    const TbRect box { b.top, b.left, int16_t(b.top + info.ascent + info.descent + 4), int16_t(b.right - 2) };
    RGBColor fore {}, back {};
    TbForeColorGet(&fore);
    TbBackColorGet(&back);
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbPenReset();
    // The shadow runs along the bottom and right edges just outside the box, starting one pixel in
    // from the left and ending one pixel below the top.
    TbPenSetLocation(int16_t(box.left + 1), box.bottom);
    TbLineDrawToPoint(box.right, box.bottom);
    TbLineDrawToPoint(box.right, int16_t(box.top + 1));
    TbRectErase(box);
    TbRectFrame(box);
    if (ListItemHandle item = GetSelectedListItem(ctx)) {
        Str255 text;
        GetListItemText(item, text);
        text[0] = std::min<uint8_t>(text[0], 31);
        // The clip region is saved and narrowed to the box, so a long text is cut at the frame.
        // The saved region must be restored before it is disposed.
        TbRgnHandle clip = TbRegionNew();
        TbClipGetRegion(clip);
        TbClipSetRect(box);
        const int16_t savedMode = TbPortCurrent() ? TbPortCurrent()->textMode : int16_t(kTbSrcOr);
        TbTextSetMode(kTbSrcOr);
        const int16_t baseline = int16_t(box.top + info.ascent + 2);
        int16_t h = int16_t(box.left + 3);
        const int16_t icon = SmallIconOf(ctx, text);
        if (icon >= 0) {
            DrawSmallIcon(kListSmallIcons, icon, TbPoint { int16_t(box.top + 1), h }, true);
            std::memmove(text + 1, text + 2, text[0] - 1u);
            --text[0];
            h = int16_t(h + 16);
        }
        // For right-to-left text h is worked out anew, so that the text ends 3 pixels before the
        // right edge.
        if (gIndexedStringServices.DoubleByteScript() && GetSystemTextDirection() == -1)
            h = int16_t(box.right - 3 - TbTextMeasurePascal(text));
        TbPenSetLocation(h, baseline);
        TbTextDrawPascal(text);
        TbTextSetMode(savedMode);
        TbClipSetRegion(clip);
        TbRegionDispose(clip);
    }
    TbForeColorSet(fore);
    TbBackColorSet(back);
}

TbMenu* NewPopUpListMenu(ListContext* ctx, std::vector<TbMenu*>* submenus)
{
    // The caller owns the returned menu and the ones added to submenus, which must not be null.
    // Sublists go one level deep: a sublist's own sublists are not followed.
    if (!IsLiveList(ctx))
        return nullptr;
    UpdateListIfNeeded(ctx);
    TbMenu* menu = TbMenuNew(kPopUpListMenuId, nullptr);
    if (menu == nullptr)
        return nullptr;
    // Submenu ids count from 1 over the items that have a sublist. If the first and third items
    // have one, they get ids 1 and 2.
    int16_t nextSubmenu = 1;
    for (ListItemHandle h = ctx->firstItem; h != nullptr; h = I(h).next) {
        AddMenuItem(ctx, menu, h);
        ListItemHandle below = SublistOf(h);
        if (below == nullptr)
            continue;
        TbMenu* sub = TbMenuNew(nextSubmenu, nullptr);
        if (sub == nullptr)
            continue;
        // The id is kept in the item so that PopUpListTrack can find the parent again from the
        // menu id of the choice.
        I(h).annotation = nextSubmenu;
        for (ListItemHandle s = below; s != nullptr; s = I(s).next)
            AddMenuItem(ctx, sub, s);
        const int16_t n = TbMenuItemCount(menu);
        TbMenuItemSetKey(menu, n, kTbMenuKeySubmenu);
        // A toolbox item with a submenu carries the submenu's id in its mark, one byte wide.
        TbMenuItemSetMark(menu, n, uint8_t(nextSubmenu));
        submenus->push_back(sub);
        ++nextSubmenu;
    }
    return menu;
}

void PopUpListTrack(ListContext* ctx)
{
    std::vector<TbMenu*> submenus;
    TbMenu* menu = NewPopUpListMenu(ctx, &submenus);
    if (menu == nullptr)
        return;
    // Submenus must be in the menu list before tracking starts, or the toolbox cannot find them by
    // id.
    for (TbMenu* sub : submenus)
        TbMenuInsertSubmenu(sub);
    // One pixel inside the corner of the box, turned into global coordinates because tracking
    // works on the screen.
    TbPoint at { int16_t(ctx->boundsRect.top + 1), int16_t(ctx->boundsRect.left + 1) };
    if (ctx->window != nullptr) {
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&ctx->window->port);
        TbPortLocalToGlobal(&at);
        TbPortSetCurrent(saved);
    }
    // The menu opens with the current top-level item at that point; for a line in a sublist this
    // is its parent.
    const int32_t choice = TbMenuPopUpTrack(menu, at.v, at.h, RootIndexOfLine(ctx, ctx->selectedLine));
    // The high word is the menu id and the low word the item: 0x00020003 is item 3 of submenu 2.
    // Zero means nothing was chosen.
    const int16_t id = int16_t(uint32_t(choice) >> 16), item = int16_t(choice & 0xFFFF);
    if (choice != 0 && item > 0) {
        if (id == kPopUpListMenuId) {
            int16_t n = 1;
            for (ListItemHandle h = ctx->firstItem; h; h = I(h).next, ++n)
                if (n == item) {
                    ctx->selectedLine = LineOfItem(ctx, h);
                    break;
                }
        } else {
            for (ListItemHandle h = ctx->firstItem; h; h = I(h).next)
                if (SublistOf(h) != nullptr && I(h).annotation == id) {
                    const int16_t line = int16_t(LineOfItem(ctx, h) + item);
                    if (line <= ctx->lineCount)
                        ctx->selectedLine = line;
                    break;
                }
        }
        gLastPopUpChoice = item;
        // Set for any choice, even when the same line is chosen again.
        ctx->selectionChanged = 1;
    }
    for (TbMenu* sub : submenus)
        TbMenuDispose(sub);
    TbMenuDispose(menu);
    if (ctx->window != nullptr)
        TbWindowInvalidateRect(ctx->window, ctx->boundsRect);
}

// --- Dialog lists --------------------------------------------------------------------

bool RegisterDialog(TbDialog* dialog)
{
    // Null and a dialog already registered are refused, so a dialog has at most one entry.
    if (dialog == nullptr || EntryOf(dialog) != nullptr)
        return false;
    DialogEntry e;
    e.dialog = dialog;
    Registry().push_back(e);
    return true;
}

void UnregisterDialog(TbDialog* dialog)
{
    auto& r = Registry();
    // Removes just the entry. Positions that FindDialogEntry gave for later dialogs move down by
    // one.
    r.erase(std::remove_if(r.begin(), r.end(), [dialog](const DialogEntry& e) { return e.dialog == dialog; }), r.end());
}

// The position is 1-based, and 0 means the dialog is not registered.
int16_t FindDialogEntry(TbDialog* dialog)
{
    auto& r = Registry();
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i].dialog == dialog)
            return int16_t(i + 1);
    return 0;
}

bool RegisterDialogList(TbDialog* dialog, int16_t itemNumber, ListContext* ctx)
{
    DialogEntry* e = EntryOf(dialog);
    // Refuses an unregistered dialog, a list that is not live, a number outside 1 to 50, a list
    // beyond the twentieth and an item that already has a list. Nothing is changed in these cases.
    if (e == nullptr || !IsLiveList(ctx) || itemNumber < 1 || itemNumber > kMostDialogItem
        || int16_t(e->items.size()) >= kMostDialogLists || e->slots[size_t(itemNumber)] != nullptr)
        return false;
    e->items.push_back(itemNumber);
    e->slots[size_t(itemNumber)] = ctx;
    e->scrolling = -1;
    ctx->inDialog = 1;
    ctx->listItemNumber = itemNumber;
    // A list that already has a window keeps it.
    if (ctx->window == nullptr)
        ctx->window = dialog->window;
    return true;
}

TbDialog* DialogOfList(ListContext* ctx)
{
    if (ctx == nullptr)
        return nullptr;
    for (DialogEntry& e : Registry())
        for (int16_t item : e.items)
            if (e.slots[size_t(item)] == ctx)
                return e.dialog;
    return nullptr;
}

int16_t DialogListFocus(TbDialog* dialog)
{
    DialogEntry* e = EntryOf(dialog);
    return e ? e->focus : int16_t(0);
}

void DrawDialogListFocus(ListContext* ctx, bool on)
{
    TbDialog* dialog = DialogOfList(ctx);
    DialogEntry* e = EntryOf(dialog);
    // With fewer than two scrolling lists no focus ring is drawn or erased.
    if (e == nullptr || ScrollingCount(*e) < 2)
        return;
    TbRect frame { ctx->boundsRect.top, ctx->boundsRect.left, ctx->viewRect.bottom, ctx->boundsRect.right };
    // The ring lies 3 pixels outside the list and is 2 thick, which leaves a gap of one pixel.
    TbRectInset(&frame, -3, -3);
    TbPenState pen {};
    TbPenStateGet(&pen);
    RGBColor fore {};
    TbForeColorGet(&fore);
    TbPenSetSize(2, 2);
    // Turning the ring off paints the same frame in white, so both calls must see the same
    // rectangle.
    TbForeColorSet(on ? RGBColor { 0, 0, 0 } : RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRgnHandle clip = TbRegionNew();
    TbClipGetRegion(clip);
    // The ring lies outside the list, so the clip is opened to the whole port while it is drawn.
    if (TbPortCurrent())
        TbClipSetRect(TbPortCurrent()->portRect);
    TbRectFrame(frame);
    TbClipSetRegion(clip);
    TbRegionDispose(clip);
    TbForeColorSet(fore);
    TbPenStateSet(pen);
}

void DrawDialogListItem(TbDialog* dialog, int16_t itemNumber)
{
    DialogEntry* e = EntryOf(dialog);
    if (e == nullptr || itemNumber < 1 || itemNumber > kMostDialogItem)
        return;
    ListContext* ctx = e->slots[size_t(itemNumber)];
    // The filter sets a list up and invalidates its rectangle, so a list skipped here is drawn by
    // the update that follows.
    if (!IsLiveList(ctx) || !ctx->isSetUp)
        return;
    TbRgnHandle clip = TbRegionNew();
    TbClipGetRegion(clip);
    if (TbPortCurrent())
        TbClipSetRect(TbPortCurrent()->portRect);
    if (ctx->kind == kListPopUp) {
        DrawPopUpBox(ctx);
    } else {
        DrawList(ctx);
        if (ctx->scrollBar != nullptr && ctx->scrollBar != kPopUpListSetUp)
            TbControlShow(ctx->scrollBar);
    }
    // An inactive list is dimmed after drawing: the gray pattern in bit-clear mode takes out part
    // of its pixels.
    if (!ctx->active) {
        TbPenState pen {};
        TbPenStateGet(&pen);
        TbPenSetMode(kTbPatBic);
        TbPenSetPattern(kTbPatGray);
        TbRectPaint(ctx->linesRect);
        TbPenStateSet(pen);
    }
    TbClipSetRegion(clip);
    TbRegionDispose(clip);
    SystemFont();
}

bool DialogListFilter(TbDialog* dialog, const TbEventRecord& event, int16_t* itemHit)
{
    if (dialog == nullptr)
        return false;
    // Activation redraws the whole window. This comes before the registry lookup, so it also
    // applies to a dialog without lists.
    if (event.what == kEventActivate && dialog->window != nullptr && TbWindowFromId(event.message) == dialog->window)
        TbWindowInvalidateRect(dialog->window, dialog->window->port.portRect);
    DialogEntry* e = EntryOf(dialog);
    if (e == nullptr)
        return false;
    TbPort* saved = TbPortCurrent();
    if (dialog->window != nullptr)
        TbPortSetCurrent(&dialog->window->port);
    // Lists work in the window's own coordinates. The caller's event stays untouched; only this
    // copy has its mouse position converted.
    TbEventRecord local = event;
    if (event.what == kEventMouseDown)
        local.where = LocalPoint(dialog, event.where);
    const int16_t scrolling = ScrollingCount(*e);
    bool consumed = false;
    int16_t hit = itemHit ? *itemHit : 0;
    // A copy, so that a registration while a list handles the event cannot disturb the loop.
    const std::vector<int16_t> items = e->items;
    for (int16_t number : items) {
        ListContext* ctx = e->slots[size_t(number)];
        if (!IsLiveList(ctx))
            continue;
        SetCurrentList(ctx);
        // First sight of this list: its rectangle comes from the dialog item, and the first
        // scrolling list takes the focus.
        if (!ctx->isSetUp) {
            TbRect rect {};
            ctx->listItemNumber = number;
            TbDialogItemGet(dialog, number, nullptr, nullptr, &rect);
            ctx->boundsRect = rect;
            if (ctx->kind == kListPopUp) {
                SetupPopUpList(ctx);
            } else {
                SetupList(ctx, 0, nullptr, nullptr, 0, nullptr);
                if (e->focus == 0)
                    e->focus = number;
            }
            if (dialog->window)
                TbWindowInvalidateRect(dialog->window, rect);
        }
        // Tested after the set-up above, so that lists after the one that took the event are still
        // set up.
        if (!ctx->active || consumed)
            continue;
        if (local.what == kEventMouseDown && TbPointInRect(local.where, ctx->boundsRect)) {
            hit = number;
            if (ctx->kind == kListScrolling) {
                if (e->focus != number) {
                    // The old ring is erased before the focus moves and the new one is drawn.
                    if (ListContext* old = e->focus ? e->slots[size_t(e->focus)] : nullptr; IsLiveList(old))
                        DrawDialogListFocus(old, false);
                    e->focus = number;
                    DrawDialogListFocus(ctx, true);
                }
                ListClick(ctx, local, &hit, dialog);
            } else {
                PopUpListTrack(ctx);
                hit = number;
            }
            consumed = true;
        } else if (local.what == kEventKeyDown || local.what == kEventAutoKey) {
            const uint8_t c = uint8_t(local.message & 0xFF);
            // With a single scrolling list Tab is not special here and goes on to ListKey like
            // other keys.
            if (c == 9 && scrolling > 1) {
                if (number != e->focus)
                    continue;
                // The focus goes to the next scrolling list, round to the first.
                std::vector<int16_t> order;
                for (int16_t n : items)
                    if (IsLiveList(e->slots[size_t(n)]) && e->slots[size_t(n)]->kind == kListScrolling)
                        order.push_back(n);
                auto at = std::find(order.begin(), order.end(), e->focus);
                // With scrolling lists at items 4, 7 and 9, the focus goes from 4 to 7 and from 9
                // back to 4.
                const int16_t next = at == order.end() || at + 1 == order.end() ? order.front() : *(at + 1);
                DrawDialogListFocus(ctx, false);
                e->focus = next;
                ListContext* target = e->slots[size_t(next)];
                DrawDialogListFocus(target, true);
                // A list entered without a selection gets its first line selected.
                if (target->lineCount > 0 && target->selectedLine == 0) {
                    target->selectedLine = 1;
                    if (dialog->window)
                        TbWindowInvalidateRect(dialog->window, target->boundsRect);
                }
                UpdateListButtons(target, dialog);
                consumed = true;
            } else if (number == e->focus && ctx->kind == kListScrolling && c != 3 && c != 13) {
                bool changed = false;
                if (ListKey(ctx, local, &changed, dialog)) {
                    hit = number;
                    consumed = true;
                }
            }
        } else if (local.what == 14 && local.message == 12345) {
            hit = number;
            consumed = true;
        }
    }
    // Still in the dialog's port, so the font must be reset before the caller's port comes back.
    SystemFont();
    TbPortSetCurrent(saved);
    if (hit == 0) {
        hit = kNoDialogItem;
    } else if (hit == 1) {
        TbDialogItem* ok = TbDialogItemAt(dialog, 1);
        // A control highlighted with 255 is disabled, so a hit on item 1 in that state is reported
        // as no item.
        if (ok && ok->control && ok->control->hilite == 255)
            hit = kNoDialogItem;
    }
    if (itemHit)
        *itemHit = hit;
    return consumed;
}

bool IdentifierKeyFilter(TbDialog*, const TbEventRecord& event, int16_t* itemHit)
{
    if (event.what != kEventKeyDown && event.what != kEventAutoKey)
        return false;
    const uint8_t c = uint8_t(event.message & 0xFF);
    // In a double-byte script one byte may be half a character, so no key is judged there. Enter
    // and Return pass too.
    if (c == 3 || c == 13 || gIndexedStringServices.DoubleByteScript())
        return false;
    // Upper-cased for the test alone; the event keeps the key as typed.
    const uint8_t u = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
    static constexpr uint8_t kAllowed[] = { 8, 9, 28, 29, 30, 31, 32, 95, 167, 174, 190, 206, 207, 218, 219, 220, 221,
        222, 223 };
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
        || std::find(std::begin(kAllowed), std::end(kAllowed), u) != std::end(kAllowed))
        return false;
    // A refused key beeps and returns true, which tells the dialog that the event is used up.
    if (itemHit)
        *itemHit = 0;
    TbBeep(8);
    return true;
}

// Accepts whatever is typed, for places that need a filter of this form without a restriction.
bool PassAllKeyFilter(TbDialog*, const TbEventRecord&, int16_t*) { return false; }
