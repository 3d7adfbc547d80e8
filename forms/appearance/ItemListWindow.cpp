// The list window "Combo 7Q" over a list of item texts, for controls that keep their
// choices as texts rather than in an array variable (a list box's in-cell drop-down):
// placed by LayoutListWindow under the cell (or over it near the desktop's bottom),
// drawn and tracked here, its keys decided by the caller's rule.
#include "forms/appearance/ArrayPopups.h"

#include "app/ProcessEvents.h"
#include "forms/appearance/AppearanceSupport.h"
#include "forms/windows/WindowKinds.h"
#include "framework/core/VText.h"
#include "framework/windows/VKeyCodes.h"
#include "host/SystemColors.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <memory>

namespace appearance {

namespace {

RGBColor SystemColor(int32_t index)
{
    const gdi::COLORREF c = gdi::GetSysColor(index);
    // Repeats the byte in both halves of the 16-bit channel, so 0xFF becomes 0xFFFF and 0x80
    // becomes 0x8080. COLORREF keeps red in its lowest byte, then green, then blue.
    auto wide = [](uint32_t v) { return uint16_t((v & 0xFF) * 257); };
    return RGBColor { wide(c), wide(c >> 8), wide(c >> 16) };
}

// An item's text as the layer draws it (Mac Roman, at most 255 characters).
void ItemText(const std::u16string& item, uint8_t out[256])
{
    VText t;
    t.FromUniChars(item.data(), 0, int32_t(item.size()));
    t.ToPString(out, 255, kCharSetMac);
}

// Items are numbered from 1, and 0 means no item. `first` is the item in the top row, so the
// scroll position is first - 1. `items` is borrowed from the request and must outlive the list.
struct ItemList : ScrolledListWindow<ItemList> {
    const std::vector<std::u16string>* items = nullptr;
    int16_t ascent = 0, leading = 0, listWidth = 0;
    std::u16string typed;
    uint32_t typedAt = 0;

    bool Selectable(int32_t n) const { return n >= 1 && n <= count; }
    int32_t RowAt(TbPoint p) const
    {
        if (p.h < 0 || p.h >= listWidth || p.v < 0 || p.v >= rows * itemHeight)
            return 0;
        // With first 5 and rows 16 high, a point at 40 is in the third row, item 7. Blank space
        // below the last item answers 0.
        const int32_t n = first + p.v / itemHeight;
        return n <= count ? n : 0;
    }
    void DrawRow(int32_t n)
    {
        if (n < first || n >= first + rows || n > count)
            return;
        const int32_t top = (n - first) * itemHeight;
        const TbRect r { int16_t(top), 0, int16_t(top + itemHeight), listWidth };
        uint8_t text[256];
        ItemText((*items)[size_t(n - 1)], text);
        TbPenReset();
        const bool lit = n == highlighted;
        TbBackColorSet(SystemColor(lit ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_WINDOW));
        TbRectErase(r);
        TbForeColorSet(SystemColor(lit ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_WINDOWTEXT));
        // Leaves 2 pixels free at each side. Lowering the length byte drops one character at a
        // time from the end until the text fits.
        const int16_t room = int16_t(r.right - r.left - 4);
        while (text[0] > 0 && TbTextMeasurePascal(text) > room)
            --text[0];
        TbTextSetMode(kTbSrcOr);
        // Leading was subtracted when `ascent` was computed, so adding it here gives the true
        // baseline. For a row of 24, ascent 12, descent 4 and leading 2, `ascent` is 14 and the
        // baseline 16, which leaves 4 pixels above and below the text.
        TbPenSetLocation(int16_t(r.left + 2), int16_t(r.top + ascent + leading));
        TbTextDrawPascal(text);
    }
    void DrawAll()
    {
        for (int32_t n = first; n < first + rows && n <= count; ++n)
            DrawRow(n);
        if (scrollBar)
            TbControlDraw(scrollBar);
        TbWindowsMarkScreenChanged();
    }
    void MoveTo(int32_t n)
    {
        // The clamp needs count to be at least 1, which holds because OpenListWindow refuses an
        // empty list. Key can therefore pass positions beyond either end.
        n = std::clamp<int32_t>(n, 1, count);
        Highlight(n);
        ScrollIntoView(n);
    }
    // The list's own keys: the arrows, the page keys, Home, End, and typed characters
    // that find the first item starting with what was typed (a pause starts over).
    void Key(const TbEventRecord& e)
    {
        const uint8_t ch = uint8_t(e.message & 0xFF);
        const int32_t key = EventKeyCode(e);
        // A page keeps one row of the previous view: 8 rows move by 7. A list of one row still
        // moves by 1.
        const int32_t page = std::max<int32_t>(1, rows - 1);
        // With nothing highlighted the walk starts from 0, so both Up and Down land on item 1.
        const int32_t from = highlighted >= 1 ? highlighted : 0;
        if (key == kKeyUp || ch == 30)
            return MoveTo(from <= 1 ? 1 : from - 1);
        if (key == kKeyDown || ch == 31)
            return MoveTo(from + 1);
        if (key == kKeyHome || ch == 1)
            return MoveTo(1);
        if (key == kKeyEnd || ch == 4)
            return MoveTo(count);
        if (key == kKeyPageUp || ch == 11)
            return MoveTo(from - page);
        if (key == kKeyPageDown || ch == 12)
            return MoveTo(from + page);
        if (ch < 32 || ch == 127)
            return;
        const uint32_t now = e.when ? e.when : TbTicksGet();
        // The unsigned difference stays right when the tick counter wraps around.
        if (now - typedAt > kTypeAheadTimeoutTicks)
            typed.clear();
        typedAt = now;
        uint8_t one[2] = { 1, ch };
        VText t;
        t.FromMacPString(one);
        // Characters beyond the limit are dropped, yet they have already renewed the pause timer
        // above.
        if (typed.size() < size_t(kTypeAheadLength))
            typed.push_back(t.GetLength() > 0 ? t.GetUniCharAt(1) : char16_t(ch));
        // Only A to Z are folded; accented letters must match exactly.
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
        // The search restarts at item 1 with the whole typed text, so typing "b" twice looks for
        // "bb" and not for the next "b". Without a match the highlight stays where it is.
        for (int32_t n = 1; n <= count; ++n) {
            const std::u16string& item = (*items)[size_t(n - 1)];
            if (item.size() < typed.size())
                continue;
            bool same = true;
            for (size_t i = 0; i < typed.size() && same; ++i)
                same = lower(item[i]) == lower(typed[i]);
            if (same) {
                MoveTo(n);
                return;
            }
        }
    }
    TbPoint Local(TbPoint global) const
    {
        return TbPoint { int16_t(global.v - window->bounds.top), int16_t(global.h - window->bounds.left) };
    }
};

// The scroll bar's action procedure receives no list, so it finds the open one here. The pointer
// also stops a second list from opening while one is running.
ItemList* gItemList = nullptr;

void ItemBarAction(TbControl*, int16_t part)
{
    if (gItemList)
        gItemList->ScrollAction(part, 8);
}

// Used when the request brings no rule. Either the character or the key code is enough to
// recognise a key. Everything else, arrows and letters included, goes to ItemList::Key.
ListKeyAction DefaultKeyRule(const TbEventRecord& e)
{
    const uint8_t ch = uint8_t(e.message & 0xFF);
    const int32_t key = EventKeyCode(e);
    if (ch == 3 || ch == 13 || key == kKeyReturn || key == kKeyEnter)
        return ListKeyAction::kChoose;
    if (ch == 27 || key == kKeyEscape)
        return ListKeyAction::kCancel;
    if (ch == 9 || key == kKeyTab)
        return ListKeyAction::kCloseAndPass;
    return ListKeyAction::kMove;
}

} // namespace

// Runs the list modally and returns when it has closed. It measures the items, opens the window,
// follows a button still held from the opening click, and then handles events until something is
// chosen, cancelled or passed on. `opened` stays false when there are no items, another list is
// open, no row fits or the window cannot be made.
ItemListChoice OpenListWindow(const ItemListRequest& request)
{
    ItemListChoice out;
    if (request.items == nullptr || request.items->empty() || OpenListWindowView() != nullptr || gItemList)
        return out;
    // Noted before the new window comes to the front, so that it can be selected again at the end.
    TbWindow* focus = TbWindowGetFront();
    auto list = std::make_unique<ItemList>();
    ItemList& L = *list;
    L.items = request.items;
    L.count = int32_t(request.items->size());

    FontSaver font(true);
    TbTextSetFont(request.fontNumber);
    TbTextSetSize(request.fontSize);
    TbTextSetStyle(uint8_t(request.fontStyle & 0x7F));
    TbFontInfo fi {};
    TbFontGetMetrics(&fi);
    L.leading = fi.leading;
    int16_t widest = 0;
    for (const std::u16string& item : *request.items) {
        uint8_t text[256];
        ItemText(item, text);
        widest = std::max<int16_t>(widest, TbTextMeasurePascal(text));
    }
    const int16_t itemHeight = std::max<int16_t>(1, request.itemHeight);
    // The text's baseline sits in the middle of the row.
    L.ascent = int16_t(std::max<int32_t>(fi.ascent, (itemHeight + fi.ascent - fi.descent) / 2 - fi.leading));
    const ListWindowGeometry g = LayoutListWindow(request.cell, L.count, itemHeight, widest, TbDesktopRect());
    font.Restore();
    if (g.rows < 1)
        return out;
    L.rows = g.rows;
    L.itemHeight = g.itemHeight;
    // This is also the left edge of the scroll bar, so RowAt answers 0 for points over the bar.
    L.listWidth = int16_t(g.bounds.right - g.bounds.left - (g.scrollBar ? kListScrollBarWidth : 0));
    L.highlighted = request.current >= 1 && request.current <= L.count ? request.current : 0;
    static const uint8_t kTitle[] = { 8, 'C', 'o', 'm', 'b', 'o', ' ', '7', 'Q' };
    L.window = NewAppWindow(g.bounds, false, kTitle, true, 2, 0, nullptr, -1, false, 0);
    if (!L.window)
        return out;
    out.opened = true;
    // Set only once the window exists; the early returns above would otherwise leave it pointing
    // at a destroyed list.
    gItemList = &L;
    // Scrolls the current item to the top row where possible. With a maximum of 32, item 30 gives
    // start 29 and first 30, while item 40 stops at start 32 and first 33. No current item gives 0
    // and 1.
    const int32_t start = std::clamp<int32_t>(L.highlighted - 1, 0, g.maximum);
    L.first = start + 1;
    auto rule = request.keyRule ? request.keyRule : DefaultKeyRule;
    bool chosen = false, cancelled = false;
    {
        PortSetter port(&L.window->port);
        if (g.scrollBar) {
            const TbRect bar { 0, L.listWidth, int16_t(g.rows * g.itemHeight),
                int16_t(L.listWidth + kListScrollBarWidth) };
            static const uint8_t kNone[1] = { 0 };
            L.scrollBar = TbControlNew(L.window, bar, kNone, true, start, 0, g.maximum, kTbScrollBar, 0);
            TbControlSetViewSize(L.scrollBar, g.rows);
        }
        // The font set earlier was for measuring in another port and has been restored, so the
        // window's own port needs it again.
        TbTextSetFont(request.fontNumber);
        TbTextSetSize(request.fontSize);
        TbTextSetStyle(uint8_t(request.fontStyle & 0x7F));
        L.DrawAll();

        TbPoint at { 0, 0 };
        if (TbButtonStillDown()) {
            // Held from the opening click: a drag over the rows, released to choose.
            bool entered = false;
            while (ReadMouseAndButtonAt(&L.window->port, &at)) {
                const int32_t n = L.RowAt(at);
                if (n > 0)
                    entered = true;
                if (entered && n > 0)
                    L.Highlight(n);
            }
            // A release before the mouse has reached a row leaves the list open for a separate
            // click. Once a row was entered, a release off the rows cancels.
            if (entered) {
                const int32_t n = L.RowAt(at);
                chosen = L.Selectable(n);
                if (chosen)
                    L.highlighted = n;
                cancelled = !chosen;
            }
        }
        bool done = chosen || cancelled;
        while (!done) {
            TbEventRecord e {};
            const bool got = NextProcessEvent(kEveryEvent, &e, 1) == 257 && e.what != kEventNull;
            // Handling events may have closed the window, so this is checked before its bounds or
            // controls are used.
            if (!TbWindowIsListed(L.window)) {
                cancelled = true;
                break;
            }
            if (!got) {
                // Nothing could ever come: the list closes as cancelled.
                if (!TbEventsGetSource() && TbEventCount() == 0) {
                    cancelled = true;
                    break;
                }
                continue;
            }
            switch (e.what) {
            case kEventMouseDown: {
                // The event and the window bounds are both in global coordinates; Local converts
                // the point only after this test.
                if (!TbPointInRect(e.where, L.window->bounds)) {
                    cancelled = done = true;
                    break;
                }
                const TbPoint p = L.Local(e.where);
                if (L.scrollBar && TbPointInRect(p, L.scrollBar->rect)) {
                    const int16_t part = TbControlTestPart(L.scrollBar, p);
                    // The list jumps once when the thumb is released. The other parts scroll
                    // immediately and then repeat through ItemBarAction while the button is held.
                    if (part == kTbPartThumb) {
                        TbControlTrack(L.scrollBar, p, kTbNoAction);
                        L.ScrollTo(TbControlGetValue(L.scrollBar));
                    } else if (part != kTbPartNone) {
                        L.scrolledOnce = false;
                        L.ScrollAction(part, 8);
                        TbControlTrack(L.scrollBar, p, ItemBarAction);
                    }
                    break;
                }
                const int32_t n = L.RowAt(p);
                // A click on blank space below the last item is ignored and the list stays open.
                if (L.Selectable(n)) {
                    L.Highlight(n);
                    chosen = done = true;
                }
                break;
            }
            case kEventKeyDown:
            case kEventAutoKey:
                switch (rule(e)) {
                case ListKeyAction::kChoose:
                    // Choosing with nothing highlighted counts as cancelling.
                    chosen = L.Selectable(L.highlighted);
                    cancelled = !chosen;
                    done = true;
                    break;
                case ListKeyAction::kCancel: cancelled = done = true; break;
                // Closes with item 0 and `cancelled` false; the caller finds the key in `key` and
                // can act on it.
                case ListKeyAction::kCloseAndPass:
                    out.keyPassed = true;
                    out.key = e;
                    done = true;
                    break;
                case ListKeyAction::kMove: L.Key(e); break;
                case ListKeyAction::kIgnore: break;
                }
                break;
            case kEventUpdate:
                if (TbWindowFromId(e.message) == L.window)
                    L.DrawAll();
                break;
            case kEventActivate:
                if (TbWindowFromId(e.message) == L.window && !(e.modifiers & kModifierActive))
                    cancelled = done = true;
                break;
            case kEventOperatingSystem:
                if ((e.message >> 24) == (kOsWheelMessage >> 24)) {
                    const int16_t delta = int16_t(e.message & 0xFFFF);
                    // Only the sign of the wheel's movement counts, one row per event. With first
                    // 5, a positive delta scrolls to position 3, making item 4 the top row.
                    L.ScrollTo(L.first - 1 - (delta > 0 ? 1 : delta < 0 ? -1 : 0));
                }
                break;
            default: break;
            }
        }
    }
    // Cleared before the list object is destroyed on return, which also lets the next list open.
    gItemList = nullptr;
    // The window may already be gone if the loop ended because it was no longer listed.
    if (TbWindowIsListed(L.window)) {
        TbControlDisposeAll(L.window);
        TbWindowDispose(L.window);
    }
    L.window = nullptr;
    L.scrollBar = nullptr;
    TbWindowsMarkScreenChanged();
    // The earlier front window may have been closed while the list ran, so it is selected only if
    // still listed.
    if (focus && focus != TbWindowGetFront() && TbWindowIsListed(focus))
        TbWindowSelect(focus);
    out.item = chosen ? L.highlighted : 0;
    out.cancelled = !chosen && (cancelled || !out.keyPassed);
    return out;
}

} // namespace appearance
