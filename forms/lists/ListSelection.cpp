// The selection of a list, clicks, keys, type-ahead, the idle routine and the three
// dialog buttons a list drives.
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"

#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Controls.h"
#include "toolbox/DialogItems.h"
#include "toolbox/Menus.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <cstring>

namespace {

ListItem& I(ListItemHandle h) { return **h; }

// The type-ahead buffer: the time of the last typed character and up to 10 characters.
uint32_t gTypedAt = 0;
bool gTypedAny = false;
// A Pascal string: byte 0 is the length and bytes 1 to 10 are the characters, hence 11 bytes. One
// buffer serves whichever list gets the key.
uint8_t gTyped[11] = { 0 };
constexpr uint8_t kMostTyped = 10;
constexpr uint32_t kTypeAheadTicks = 45;

// multiAllowed is the list's permission and multiActive its present state. While both hold, the
// selection is the set of marks on the items; otherwise it is selectedLine alone.
bool MultiInForce(ListContext* ctx) { return ctx->multiAllowed && ctx->multiActive; }

void ClearEventFlags(ListContext* ctx)
{
    ctx->userCollapsed = 0;
    ctx->userExpanded = 0;
    ctx->selectionChanged = 0;
}

void SetLineSelected(ListContext* ctx, int16_t line, bool on)
{
    if (ListItemHandle item = ItemAtLine(ctx, line))
        I(item).selected = on ? 1 : 0;
}

void ClearAllSelected(ListContext* ctx)
{
    for (int16_t line = 1; line <= ctx->lineCount; ++line)
        SetLineSelected(ctx, line, false);
}

// The old and the new line redrawn, the new one scrolled into view.
void MoveSelection(ListContext* ctx, int16_t line, TbDialog* dialog)
{
    const int16_t old = ctx->selectedLine;
    if (line == old)
        return;
    // Set before the scroll, because ScrollToSelection reads selectedLine as its target; the old
    // line is repainted first, while it is still at its old position.
    ctx->selectedLine = line;
    ctx->selectionChanged = 1;
    ctx->handled = 1;
    DrawListLine(ctx, old, false);
    if (ScrollToSelection(ctx, true))
        DrawListLine(ctx, line, true);
    else
        DrawListLine(ctx, line, true);
    UpdateListButtons(ctx, dialog);
}

bool CanEdit(ListContext* ctx, ListItemHandle item) { return item && I(item).editable && ctx->editAllowed; }

// The set is a bitmap with one bit per character code, lowest bit first: 'A' is 65, so byte 8, bit
// 1.
bool InFilter(ListContext* ctx, uint8_t c) { return (ctx->filterSet[c / 8] >> (c % 8)) & 1; }

// Code 1 is Home, 4 is End and 127 is forward delete, which with no selection first selects the
// next character. The rest, backspace (8) and the arrows (28 to 31) included, goes to the editor's
// own typing routine.
void EditorKey(TbTextEdit* editor, uint8_t c)
{
    switch (c) {
    case 1:
        TbTextEditSelectRange(editor, 0, 0);
        break;
    case 4: {
        const int32_t end = TbTextEditLength(editor);
        TbTextEditSelectRange(editor, end, end);
        break;
    }
    case 127:
        if (editor->selStart == editor->selEnd)
            TbTextEditSelectRange(editor, editor->selStart, TbTextEditNextChar(editor, editor->selStart));
        TbTextEditDeleteSelection(editor);
        break;
    default:
        TbTextEditTypeChar(editor, c);
        break;
    }
    TbTextEditDraw(editor);
}

} // namespace

// Both ways of holding a selection are resolved here: item marks while multi-selection is in
// force, otherwise a comparison with selectedLine. Lines outside 1 to lineCount give false, so
// ScrollOne can ask about a line past the end.
bool IsLineSelected(int16_t line, ListContext* ctx)
{
    if (!IsLiveList(ctx) || line < 1 || line > ctx->lineCount)
        return false;
    if (MultiInForce(ctx)) {
        ListItemHandle item = ItemAtLine(ctx, line);
        return item && I(item).selected;
    }
    return line == ctx->selectedLine;
}

bool IsItemSelected(ListItemHandle item, ListContext* ctx)
{
    if (!IsLiveList(ctx) || item == nullptr)
        return false;
    if (MultiInForce(ctx))
        return I(item).selected != 0;
    return ctx->selectedLine > 0 && ItemAtLine(ctx, ctx->selectedLine) == item;
}

// In multi-selection selectedLine can still name a line when no item is marked; the answer is then
// 0. It need not be the first marked line either: FirstSelectedLine finds that one.
int16_t GetSelectionLine(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return 0;
    if (MultiInForce(ctx) && FirstSelectedLine(ctx) == 0)
        return 0;
    return ctx->selectedLine;
}

int16_t FirstSelectedLine(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return 0;
    if (!MultiInForce(ctx))
        return ctx->selectedLine;
    for (int16_t line = 1; line <= ctx->lineCount; ++line)
        if (IsLineSelected(line, ctx))
            return line;
    return 0;
}

// Switching on wipes old marks and draws nothing, so a caller that wants the present line in the
// new set has to mark it afterwards, as ListClick does. Switching off wipes the marks and redraws,
// and selectedLine alone counts again.
void SetMultiSelectActive(ListContext* ctx, bool on)
{
    if (!IsLiveList(ctx))
        return;
    if (on) {
        ClearAllSelected(ctx);
    } else if (ctx->multiActive) {
        ClearAllSelected(ctx);
        // Cleared before the redraw so that IsLineSelected already answers from selectedLine; with
        // the flag still set it would read the marks just wiped.
        ctx->multiActive = 0;
        DrawList(ctx);
    }
    ctx->multiActive = on ? 1 : 0;
}

void SelectAllLines(ListContext* ctx)
{
    if (!IsLiveList(ctx) || !ctx->multiActive)
        return;
    for (int16_t line = 1; line <= ctx->lineCount; ++line)
        if (line != ctx->selectedLine)
            SetLineSelected(ctx, line, true);
    DrawList(ctx);
}

// Makes the item the single selection: opens the items above it, brings the line table up to date,
// and then looks up the line, since line numbers change when items open. Returns false for an item
// that is not in the list or has no line. A key equal to the last one skips the scrolling, so the
// view stays where it is; -1 scrolls regardless. selectionChanged is not set here.
bool SelectListItem(ListContext* ctx, ListItemHandle item, bool expandItem, int32_t key)
{
    bool opened = false;
    if (!IsLiveList(ctx) || !ExpandPathTo(ctx, item, &opened))
        return false;
    if (opened)
        ctx->dirty = 1;
    if (expandItem && SublistOf(item) != nullptr && !IsItemExpanded(item, ctx)) {
        SetItemExpanded(item, ctx, true);
        ctx->dirty = 1;
    }
    UpdateListIfNeeded(ctx);
    const int16_t line = LineOfItem(ctx, item);
    if (line == 0)
        return false;
    if (ctx->multiActive) {
        ClearAllSelected(ctx);
        ctx->multiActive = 0;
        DrawList(ctx);
    }
    ctx->multiActive = 0;
    ctx->selectedLine = line;
    if (!ctx->keepEditing)
        EndListItemEdit(ctx);
    if (key != ctx->lastSelectKey || key == -1)
        ScrollToSelection(ctx, false);
    ctx->lastSelectKey = key;
    return true;
}

bool SelectListItemByText(ListContext* ctx, ConstStringPtr text, bool expandItem)
{
    if (!IsLiveList(ctx) || text == nullptr)
        return false;
    std::vector<ListItemHandle> stack { ctx->firstItem };
    while (!stack.empty()) {
        ListItemHandle h = stack.back();
        stack.pop_back();
        if (h == nullptr)
            continue;
        Str255 name;
        GetListItemText(h, name);
        if (CompareObjectNames(name, text) == 0)
            return SelectListItem(ctx, h, expandItem, -1);
        // The sublist is pushed last and so popped first: with A holding B, and C after A, the
        // order is A, B, C. Closed sublists are searched too; SelectListItem opens whatever hides
        // the match.
        stack.push_back(I(h).next);
        stack.push_back(SublistOf(h));
    }
    return false;
}

// item is a hint and is tried first. If it can be selected but its number or data differ, a search
// may replace it; when the search finds nothing, the hint stays selected and the result is still
// true.
bool SelectListItemByData(ListContext* ctx, intptr_t data, int16_t number, ListItemHandle item, bool expandItem)
{
    if (!IsLiveList(ctx))
        return false;
    if (item != nullptr && SelectListItem(ctx, item, expandItem, -1)) {
        if (I(item).number == number && I(item).data == data)
            return true;
        if (ListItemHandle found = FindListItemByData(ctx, data, number))
            return SelectListItem(ctx, found, expandItem, -1);
        return true;
    }
    ListItemHandle found = FindListItemByData(ctx, data, number);
    return found != nullptr && SelectListItem(ctx, found, expandItem, -1);
}

// The buttons follow the selected item: OK by enablesOk, the expand button by whether there is a
// sublist, the third by enablesAux. With no selection all three become inactive (hilite 255; 0 is
// active). A button number without a dialog item is skipped.
void UpdateListButtons(ListContext* ctx, TbDialog* dialog)
{
    if (!IsLiveList(ctx) || !ctx->inDialog || dialog == nullptr)
        return;
    ListItemHandle item = GetSelectedListItem(ctx);
    auto button = [dialog](int16_t n) -> TbControl* {
        TbDialogItem* it = TbDialogItemAt(dialog, n);
        return it ? it->control : nullptr;
    };
    if (TbControl* ok = button(ctx->okButtonItem))
        TbControlSetHilite(ok, item && I(item).enablesOk ? 0 : 255);
    if (TbControl* expand = button(ctx->expandButtonItem)) {
        const bool sub = item && SublistOf(item) != nullptr;
        TbControlSetHilite(expand, sub ? 0 : 255);
        if (sub) {
            Str255 title;
            GetIndexedString(title, 70, IsItemExpanded(item, ctx) ? 4 : 3);
            // Compares the length byte and the characters, so a title that is already right is not
            // set again.
            if (title[0] > 0 && std::memcmp(title, expand->title, size_t(title[0]) + 1) != 0)
                TbControlSetTitle(expand, title);
        }
    }
    if (TbControl* aux = button(ctx->auxButtonItem))
        TbControlSetHilite(aux, item && I(item).enablesAux ? 0 : 255);
}

void ResetListTypeAhead()
{
    gTyped[0] = 0;
    gTypedAt = 0;
    gTypedAny = false;
}

// Reads gTyped, which ListKey has just extended. The search stays under one parent: the children
// of the selected item if it is open, otherwise the selected item and its siblings; with no
// selection, the top level. If nothing fits, the selection stays.
void TypeAheadSelect(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->lineCount == 0)
        return;
    ListItemHandle selected = GetSelectedListItem(ctx);
    ListItemHandle reference = nullptr;
    if (selected != nullptr)
        reference = IsItemExpanded(selected, ctx) && SublistOf(selected) ? selected : I(selected).parent;
    const int16_t start = reference ? int16_t(LineOfItem(ctx, reference) + 1) : int16_t(1);
    const int16_t level = reference ? int16_t(GetItemLevel(reference, ctx) + 1) : int16_t(0);
    int16_t best = 0;
    Str255 bestText = { 0 };
    for (int16_t line = start; line >= 1 && line <= ctx->lineCount; ++line) {
        ListItemHandle item = ItemAtLine(ctx, line);
        const int16_t at = GetItemLevel(item, ctx);
        // Deeper lines belong to open sublists of the candidates; a shallower one ends them.
        if (at > level)
            continue;
        if (at < level || I(item).parent != reference)
            break;
        Str255 text;
        GetListItemText(item, text);
        // Result 2 puts the first text on one side of the second. It drops the candidates on that
        // side of the typed text, then picks the nearest on the other side; of equal texts the
        // upper line stays.
        if (CompareObjectNames(text, gTyped) == 2)
            continue;
        if (best == 0 || CompareObjectNames(text, bestText) == 2) {
            best = line;
            std::memcpy(bestText, text, size_t(text[0]) + 1);
            bestText[0] = std::min<uint8_t>(bestText[0], 35);
        }
    }
    if (best == 0 || best == ctx->selectedLine)
        return;
    const int16_t old = ctx->selectedLine;
    ctx->selectedLine = best;
    ctx->selectionChanged = 1;
    DrawListLine(ctx, old, false);
    DrawListLine(ctx, best, true);
    ScrollToSelection(ctx, true);
}

// Returns true only for a double click on the selected line that did not go to editing; what other
// clicks changed is read from the flags in the list. The order of the tests matters: scroll bar,
// open editor, empty area, double click, expander, then the selection itself.
bool ListClick(ListContext* ctx, const TbEventRecord& event, int16_t* itemHit, TbDialog* dialog)
{
    if (!IsLiveList(ctx))
        return false;
    ClearEventFlags(ctx);
    if (!ctx->active)
        return false;
    SetCurrentList(ctx);
    // Withdraws a pending edit, so the second click of a double click keeps ListIdle from opening
    // the editor.
    ctx->editPending = 0;
    const TbPoint where = event.where;
    const uint16_t mods = event.modifiers;
    UpdateListIfNeeded(ctx);

    TbControl* bar = ctx->scrollBar != kPopUpListSetUp ? ctx->scrollBar : nullptr;
    if (bar != nullptr && bar->visible && TbPointInRect(where, bar->rect)) {
        if (itemHit)
            *itemHit = int16_t(*itemHit + 2000);
        TrackListScrollBar(ctx, where, bar);
        return false;
    }
    if (!TbPointInRect(where, ctx->viewRect))
        return false;
    if (ctx->editor != nullptr) {
        TbRect grown = ctx->editor->viewRect;
        TbRectInset(&grown, -2, -2);
        if (TbPointInRect(where, grown)) {
            TbTextEditMouseDown(ctx->editor, where, (mods & kModifierShift) != 0);
            return false;
        }
        EndListItemEdit(ctx);
    }
    const int16_t lh = ListLineHeight(ctx);
    const int32_t line = (where.v - ctx->linesRect.top) / lh + ctx->scrollOffset + 1;
    if (where.v < ctx->linesRect.top || line < 1 || line > ctx->lineCount) {
        ctx->handled = 1;
        if (ctx->multiActive)
            SetMultiSelectActive(ctx, false);
        const int16_t old = ctx->selectedLine;
        ctx->selectedLine = 0;
        DrawListLine(ctx, old, false);
        ctx->selectionChanged = 1;
        UpdateListButtons(ctx, dialog);
        return false;
    }
    const int16_t n = int16_t(line);
    ListItemHandle item = ItemAtLine(ctx, n);

    // A double click on the selected line.
    if (n == ctx->selectedLine && ctx->lastClickTime != 0 && event.when - ctx->lastClickTime <= TbDoubleClickTime()) {
        ctx->handled = 1;
        // Zero stands for no earlier click, so a quick third click does not count as another
        // double click.
        ctx->lastClickTime = 0;
        bool result = true;
        if (ctx->inDialog) {
            if (I(item).style != 0 || !I(item).enablesOk)
                ToggleSelectedExpanded(ctx, dialog);
            else if (itemHit)
                *itemHit = ctx->okButtonItem;
        } else if (SublistOf(item) != nullptr && ctx->dblClickToggles) {
            ToggleSelectedExpanded(ctx, dialog);
        } else if (CanEdit(ctx, item) && ctx->dblClickEdits) {
            if (TbTextEdit* editor = BeginListItemEdit(ctx))
                TbTextEditMouseDown(editor, where, false);
            result = false;
        }
        UpdateListButtons(ctx, dialog);
        return result;
    }

    const bool disclosure = ctx->hasHierarchy && ctx->disclosureStyle == kListDisclosureTriangles;
    int16_t onExpander = -1;
    if (disclosure && SublistOf(item) != nullptr) {
        // 1 leads to the toggle further down; 0 leaves at once with the selection untouched; any
        // other value, like the initial -1, is taken as a click on the line.
        onExpander = TrackListExpander(n, ctx, where, item);
        if (onExpander == 0)
            return false;
    }
    ctx->handled = 1;
    if ((mods & kModifierControl) && ctx->multiAllowed) {
        if (!ctx->multiActive) {
            SetMultiSelectActive(ctx, true);
            SetLineSelected(ctx, ctx->selectedLine, true);
        }
        const bool nowOn = !I(item).selected;
        I(item).selected = nowOn ? 1 : 0;
        if (n != ctx->selectedLine && nowOn)
            ctx->selectedLine = n;
        else
            ctx->selectedLine = FirstSelectedLine(ctx);
        DrawListLine(ctx, n, nowOn);
        ctx->selectionChanged = 1;
    } else if ((mods & kModifierShift) && ctx->multiAllowed) {
        const int16_t old = ctx->selectedLine;
        if (!ctx->multiActive) {
            SetMultiSelectActive(ctx, true);
            SetLineSelected(ctx, old, true);
        }
        // The range runs from the previous selectedLine in either direction: from 7 to 4 it marks
        // 4, 5, 6 and 7. If multi-selection was already active, marks outside the range remain.
        if (old > 0) {
            ctx->selectedLine = n;
            for (int16_t l = std::min(old, n); l <= std::max(old, n); ++l) {
                SetLineSelected(ctx, l, true);
                DrawListLine(ctx, l, true);
            }
        }
        ctx->selectionChanged = 1;
    } else {
        TbRect lineRect {};
        GetListLineRect(ctx, n, &lineRect, nullptr);
        const bool plain = (mods & (kModifierCommand | kModifierShift | kModifierOption | kModifierControl)) == 0;
        // A plain click on the line already selected asks for editing, but the editor opens later,
        // from ListIdle, if no click or key comes within the double-click time.
        if (n == ctx->selectedLine && plain && TbPointInRect(where, lineRect) && CanEdit(ctx, item)
            && !ctx->dblClickEdits && !ctx->inDialog) {
            ctx->editPending = 1;
            ctx->editPendingSince = TbTicksGet();
        } else if (!(MultiInForce(ctx) && I(item).selected)) {
            if (ctx->multiActive && !(mods & kModifierControl))
                SetMultiSelectActive(ctx, false);
            const int16_t old = ctx->selectedLine;
            ctx->selectedLine = n;
            DrawListLine(ctx, old, false);
            DrawListLine(ctx, n, true);
            ctx->selectionChanged = 1;
        }
    }
    if (!(mods & kModifierOption)) {
        bool toggle = false;
        if (SublistOf(item) != nullptr) {
            if (disclosure)
                toggle = onExpander == 1;
            else if (ctx->hasHierarchy) {
                // In this style the expander sits in the column numbered by the item's level: with
                // width 12 and left 20, an item at level 2 toggles for h from 44 to 55. The
                // minimum of 1 avoids division by zero.
                const int32_t indent = std::max<int32_t>(ctx->triangleWidth, 1);
                toggle = (where.h - ctx->linesRect.left) / indent == GetItemLevel(item, ctx);
            }
        }
        if (toggle) {
            // ToggleSelectedExpanded works on the selected line, which a control-click may have
            // moved elsewhere, so the clicked line is set again. Clearing lastClickTime makes two
            // quick clicks on an expander two toggles, not a double click.
            ctx->selectedLine = n;
            ToggleSelectedExpanded(ctx, dialog);
            ctx->lastClickTime = 0;
        } else {
            ctx->lastClickTime = event.when;
        }
    } else if (CanEdit(ctx, item) && !ctx->inDialog) {
        ctx->selectedLine = n;
        if (TbTextEdit* editor = BeginListItemEdit(ctx))
            TbTextEditMouseDown(editor, where, false);
    }
    UpdateListButtons(ctx, dialog);
    return false;
}

// Returns true when the key was used up. An open editor takes the keys first; otherwise they move
// the selection, toggle an item or go to type-ahead. textChanged is set for typed characters and
// the two delete keys, not for caret moves.
bool ListKey(ListContext* ctx, const TbEventRecord& event, bool* textChanged, TbDialog* dialog)
{
    if (textChanged)
        *textChanged = false;
    if (!IsLiveList(ctx))
        return false;
    ClearEventFlags(ctx);
    if (!ctx->active)
        return false;
    SetCurrentList(ctx);
    ctx->editPending = 0;
    UpdateListIfNeeded(ctx);
    bool command = (event.modifiers & kModifierCommand) != 0;
    uint8_t c = uint8_t(event.message & 0xFF);
    if (event.message == 0xFFFFFFFFu) {
        c = uint8_t(event.modifiers & 0xFF);
        command = true;
    }
    TbTextEdit* editor = ctx->editor;
    if (editor != nullptr) {
        switch (c) {
        case 13:
        case 3:
            EndListItemEdit(ctx);
            DrawList(ctx);
            return true;
        case 27:
            CancelListItemEdit(ctx);
            DrawList(ctx);
            return true;
        case 11:
        case 12:
            return false;
        case 1:
        case 4:
        case 8:
        case 127:
        case 28:
        case 29:
        case 30:
        case 31:
            // The edited line may have been scrolled out of view; it is brought back, and the
            // editor with it, before the key takes effect.
            ScrollToSelection(ctx, true);
            EditorKey(editor, c);
            if ((c == 8 || c == 127) && textChanged)
                *textChanged = true;
            return true;
        default:
            if (c < 32)
                return false;
            if (ctx->filterOn && !InFilter(ctx, c)) {
                TbBeep(8);
                return true;
            }
            ScrollToSelection(ctx, true);
            EditorKey(editor, c);
            if (textChanged)
                *textChanged = true;
            return true;
        }
    }
    const int16_t count = ctx->lineCount;
    switch (c) {
    case 1:
    case 4: {
        const int16_t old = ctx->selectedLine;
        if (c == 1) {
            ctx->scrollOffset = 0;
            ctx->selectedLine = count > 0 ? int16_t(1) : int16_t(0);
        } else {
            ctx->scrollOffset = int16_t(std::max(0, count - WholeVisibleLines(ctx)));
            ctx->selectedLine = count;
        }
        if (ctx->scrollBar && ctx->scrollBar != kPopUpListSetUp)
            TbControlSetValue(ctx->scrollBar, ctx->scrollOffset);
        DrawList(ctx);
        ctx->selectionChanged = ctx->selectedLine != old;
        ctx->handled = 1;
        UpdateListButtons(ctx, dialog);
        return true;
    }
    case 11:
        if (ctx->selectedLine > 1)
            MoveSelection(ctx, int16_t(std::max(1, ctx->selectedLine - ctx->visibleLines + 1)), dialog);
        return true;
    case 12:
        if (ctx->selectedLine < count)
            MoveSelection(ctx, int16_t(std::min<int32_t>(count, ctx->selectedLine + ctx->visibleLines - 1)), dialog);
        return true;
    case 13:
    case 3:
        if (c == 13 && command && CanEdit(ctx, GetSelectedListItem(ctx))) {
            BeginListItemEdit(ctx);
            return true;
        }
        return false;
    case 28:
    case 29:
        if (ListItemHandle item = GetSelectedListItem(ctx); item && SublistOf(item)) {
            ToggleSelectedExpanded(ctx, dialog);
            ctx->handled = 1;
            return true;
        }
        return false;
    case 30:
        if (count == 0 || ctx->selectedLine == 1)
            return true;
        MoveSelection(ctx, ctx->selectedLine == 0 ? count : int16_t(ctx->selectedLine - 1), dialog);
        return true;
    case 31:
        if (count == 0 || ctx->selectedLine >= count)
            return true;
        MoveSelection(ctx, int16_t(ctx->selectedLine + 1), dialog);
        return true;
    default:
        break;
    }
    if (c < 32 || c == 127)
        return false;
    // A key at tick 1040 after one at 1000 extends the word; one at 1090 comes 50 ticks later,
    // over the limit of 45, and starts a new one. Characters past the tenth are dropped but still
    // renew the time.
    if (!gTypedAny || event.when - gTypedAt > kTypeAheadTicks)
        gTyped[0] = 0;
    if (gTyped[0] < kMostTyped)
        gTyped[++gTyped[0]] = c;
    gTypedAt = event.when;
    gTypedAny = true;
    TypeAheadSelect(ctx);
    ctx->handled = 1;
    UpdateListButtons(ctx, dialog);
    return true;
}

// Completes what a click on the selected line began in ListClick, and returns true when the editor
// opened. The request is cleared first, so an opening that fails is not tried again on the next
// call. Otherwise an open editor gets its caret blinked.
bool ListIdle(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return false;
    if (ctx->editPending && TbTicksGet() - ctx->editPendingSince > TbDoubleClickTime()) {
        ctx->editPending = 0;
        return BeginListItemEdit(ctx) != nullptr;
    }
    if (ctx->editor != nullptr)
        TbTextEditBlinkCaret(ctx->editor);
    return false;
}
