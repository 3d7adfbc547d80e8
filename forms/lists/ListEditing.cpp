// In-place editing of list items: a styled text-edit record of one run laid over the
// selected line's text area.
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"

#include "forms/runtime/VFormObject_Control.h"
#include "framework/text/Pascal.h"
#include "toolbox/Controls.h"
#include "toolbox/Ports.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>

namespace {

ListItem& I(ListItemHandle h) { return **h; }

void InvalidateOwner(ListContext* ctx)
{
    if (ctx->formObject)
        ctx->formObject->InvalidateBounds(false);
}

} // namespace

TbRect ListEditRect(ListContext* ctx)
{
    TbRect rect {};
    TbPoint at {};
    if (!GetListLineRect(ctx, ctx->selectedLine, &rect, &at))
        return rect;
    // The text start less the 2 pixels that set it off from the icon or the indent.
    rect.right = int16_t(ctx->linesRect.right - 2);
    // With the text at 20 and an edit indent of 10 the left edge is 28; a negative indent counts
    // as 0 and gives 18, and one past the right edge stops at rect.right.
    rect.left = int16_t(std::clamp<int32_t>(at.h - 2 + std::max<int16_t>(ctx->editIndent, 0), at.h - 2, rect.right));
    return rect;
}

TbTextEdit* BeginListItemEdit(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return nullptr;
    UpdateListIfNeeded(ctx);
    ListItemHandle item = GetSelectedListItem(ctx);
    if (item == nullptr)
        return nullptr;
    if (ctx->editor != nullptr)
        return ctx->editor;
    SetMultiSelectActive(ctx, false);
    // Scrolling comes before ListEditRect, because the box is placed from where the selected line
    // stands at that moment.
    ScrollToSelection(ctx, true);
    const TbRect rect = ListEditRect(ctx);
    TbTextSetFont(ctx->fontNumber);
    TbTextSetSize(ctx->fontSize);
    TbTextSetStyle(I(item).style);
    TbPenReset();
    TbTextSetMode(kTbSrcCopy);
    TbTextEdit* editor = TbTextEditCreateStyled(rect, rect);
    if (editor == nullptr)
        return nullptr;
    TbTextEditSetAutoScroll(editor, true);
    TbTextEditRecalc(editor);
    Str255 text;
    GetListItemText(item, text);
    TbTextEditReplaceText(editor, text + 1, text[0]);
    TbTextEditFocusOn(editor);
    // The text holds at most 255 characters, so 0 to 0x7FFF takes in the whole of it and the first
    // key typed replaces it.
    TbTextEditSelectRange(editor, 0, 0x7FFF);
    ctx->editor = editor;
    TbTextEditDraw(editor);
    InvalidateOwner(ctx);
    return editor;
}

// Writes to the item selected now and leaves the editor open, so call it before the selection
// moves or the editor is freed.
void CommitEditText(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->editor == nullptr)
        return;
    Str255 text;
    CopyHandleToPString(ctx->editor->text, text, 255);
    SetListItemText(ctx, GetSelectedListItem(ctx), text);
    ctx->lastEditedLine = ctx->selectedLine;
}

bool CancelListItemEdit(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->editor == nullptr)
        return false;
    TbTextEdit* editor = ctx->editor;
    // Cleared before the free, so code reached from here on can't find the freed record through
    // the context.
    ctx->editor = nullptr;
    TbTextEditFree(editor);
    InvalidateOwner(ctx);
    return true;
}

bool EditClickFilter(ListContext* ctx, const TbEventRecord& event)
{
    if (!IsLiveList(ctx) || ctx->editor == nullptr)
        return false;
    if (event.what == kEventMouseDown) {
        const TbPoint at = event.where;
        TbRect grown = ctx->editor->viewRect;
        TbRectInset(&grown, -2, -2);
        // kPopUpListSetUp is a marker and not a real control, so it is ruled out before
        // scrollBar->rect is read.
        const bool onBar = ctx->scrollBar != nullptr && ctx->scrollBar != kPopUpListSetUp
            && TbPointInRect(at, ctx->scrollBar->rect);
        // A click in the list but outside the box, grown by 2 pixels a side, ends the edit and is
        // used up. A click outside the list is passed on with the edit still open.
        if (TbPointInRect(at, ctx->boundsRect) && !TbPointInRect(at, grown) && !onBar) {
            EndListItemEdit(ctx);
            return true;
        }
        return false;
    }
    if (event.what == kEventKeyDown || event.what == kEventAutoKey) {
        const uint8_t c = uint8_t(event.message & 0xFF);
        if (c == 13 || c == 3) {
            EndListItemEdit(ctx);
            return true;
        }
    }
    return false;
}
