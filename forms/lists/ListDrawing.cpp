// Drawing lists: lines with their expanders or tree lines, item icons, texts and
// annotations, the selection and the in-place edit box.
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"

#include "forms/appearance/AIcon.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/entry/DialogContext.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/windows/VCachedBitmap.h"
#include "framework/formats/NumberTexts.h"
#include "framework/services/AppearanceServices.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <cstring>

namespace {

ListItem& I(ListItemHandle h) { return **h; }

// Set by DrawListLineCore just before it calls an item's drawProc, for the two accessors below.
// They keep the last such item's values afterwards, so they mean something only during that call.
int16_t gItemNumber = 0;
Str255 gItemText = { 0 };

// The selection's colours when no look answers them.
constexpr RGBColor kSelectionBack { 0x3131, 0x6A6A, 0xC5C5 };
constexpr RGBColor kSelectionText { 0xFFFF, 0xFFFF, 0xFFFF };
constexpr RGBColor kBlack { 0, 0, 0 };
constexpr RGBColor kWhite { 0xFFFF, 0xFFFF, 0xFFFF };

RGBColor Rgb(int32_t rgb)
{
    // Multiplying by 0x101 repeats the byte in both halves, so 0 stays 0, 0xC5 becomes 0xC5C5 and
    // 0xFF the full 0xFFFF.
    auto wide = [](int32_t byte) { return uint16_t((byte & 0xFF) * 0x101); };
    return RGBColor { wide(rgb >> 16), wide(rgb >> 8), wide(rgb) };
}

// The colours of an object of kind 23 (a list): explicit colours as they are, the
// look's for negative codes (black on white without a look).
void SetListColours(ListContext* ctx, int32_t fore)
{
    if (ctx->inDialog)
        return;
    const int32_t back = ctx->backColor;
    // One negative code is enough to hand both to the look; an explicit colour is then laid over
    // its answer. With fore 0xFF0000 and back -4 the look sets the background and the text ends up
    // red.
    if ((fore < 0 || back < 0) && gSetObjectColorsProc != nullptr) {
        SetObjectColors(fore, back, nullptr, 23);
    } else {
        TbForeColorSet(kBlack);
        TbBackColorSet(kWhite);
    }
    if (fore >= 0)
        TbForeColorSet(Rgb(fore));
    if (back >= 0)
        TbBackColorSet(Rgb(back));
}

void SelectionBack()
{
    if (appearance::TheLookManager() != nullptr)
        appearance::SetLookBackColor(30, nullptr);
    else
        TbBackColorSet(kSelectionBack);
}

void SelectionText()
{
    if (appearance::TheLookManager() != nullptr)
        appearance::SetLookForeColor(28, nullptr);
    else
        TbForeColorSet(kSelectionText);
}

void StandardColours()
{
    TbForeColorSet(kBlack);
    TbBackColorSet(kWhite);
}

// Narrows the port's clip to its intersection with a rectangle for the life of the object, then
// puts the old clip back. Scopes can nest, as when DrawListLineCore runs inside DrawList: an inner
// one can only shrink the area, and they must end in reverse order.
class ClipScope {
public:
    explicit ClipScope(const TbRect& rect)
    {
        fClip = TbRegionNew();
        TbClipGetRegion(fClip);
        TbRgnHandle want = TbRegionNew();
        TbRegionSetRect(want, rect);
        TbRegionIntersect(want, fClip, want);
        TbClipSetRegion(want);
        TbRegionDispose(want);
    }
    ~ClipScope()
    {
        TbClipSetRegion(fClip);
        TbRegionDispose(fClip);
    }

private:
    TbRgnHandle fClip;
};

int32_t ExpanderId(ListContext* ctx, bool expanded)
{
    const int32_t collapsed = ctx->triangleIconId != 0
        ? ctx->triangleIconId
        : (ctx->disclosureStyle == kListDisclosureTriangles ? kDisclosureExpander : kTreeLineExpander);
    return collapsed + (expanded ? 1 : 0);
}

// The first later sibling that has a line, 0 when none.
int16_t NextSiblingLine(ListContext* ctx, ListItemHandle item)
{
    for (ListItemHandle h = I(item).next; h != nullptr; h = I(h).next)
        if (int16_t line = LineOfItem(ctx, h))
            return line;
    return 0;
}

TbRect LineRect(ListContext* ctx, int16_t line)
{
    TbRect r = ctx->linesRect;
    r.top = int16_t(ctx->linesRect.top + ListLineHeight(ctx) * (line - ctx->scrollOffset - 1));
    r.bottom = int16_t(r.top + ListLineHeight(ctx));
    return r;
}

void Annotation(ListItemHandle item, StringPtr out)
{
    const int16_t a = I(item).annotation;
    out[0] = 0;
    if (a > 0) {
        NumToPString(a, out);
    } else if (a == -1) {
        GetIndexedString(out, 1083, 27);
    } else if (a < -1) {
        // The character code is the negated value, so -65 gives "A". Code 1 cannot be had this
        // way, as -1 is taken by the standard text.
        out[0] = 1;
        out[1] = uint8_t(-a);
    }
}

void DrawTextAndAnnotation(ListContext* ctx, ListItemHandle item, int16_t baseline, int16_t h)
{
    Str255 text;
    GetListItemText(item, text);
    TbTextSetStyle(I(item).style);
    TbPenSetLocation(h, baseline);
    TbTextDrawPascal(text);
    // Back to plain before the mark is measured and drawn, so the item's style neither changes the
    // mark nor upsets its alignment two pixels inside the right edge.
    TbTextSetStyle(0);
    Str255 mark;
    Annotation(item, mark);
    if (mark[0] > 0) {
        TbPenSetLocation(int16_t(ctx->linesRect.right - 2 - TbTextMeasurePascal(mark)), baseline);
        TbTextDrawPascal(mark);
    }
}

void SetListFont(ListContext* ctx)
{
    TbTextSetFont(ctx->fontNumber);
    TbTextSetSize(ctx->fontSize);
    TbTextSetStyle(0);
}

// The pen position of a line's text (after its icon).
TbPoint TextPoint(ListContext* ctx, int16_t line)
{
    TbPoint at {};
    GetListLineRect(ctx, line, nullptr, &at);
    return at;
}

} // namespace

int16_t CurrentListItemNumber() { return gItemNumber; }
// Copies the length byte and the characters it counts, nothing beyond. DrawListLineCore cuts the
// text to 80, so at most 81 bytes are written.
void CurrentListItemText(StringPtr out) { std::memcpy(out, gItemText, size_t(gItemText[0]) + 1); }

// The early return allocates nothing, and the destructor takes a null fSaved to mean there is
// nothing to restore. The destructor does not look at the list again, so the modes come back even
// if the list is disposed while it is being drawn.
QListResSwitcher::QListResSwitcher(ListContext* ctx)
{
    if (!IsLiveList(ctx) || !ctx->useOwnResources)
        return;
    fSaved = new uint8_t[3];
    SaveProcessModes(fSaved, false, false, false);
    fResFile = TbResFileGetCurrent();
}

QListResSwitcher::~QListResSwitcher()
{
    if (fSaved == nullptr)
        return;
    RestoreProcessModes(fSaved);
    delete[] fSaved;
    TbResFileSetCurrent(fResFile);
}

// Splits an icon id into a class, the answer, and an icon number or picture handle. Small positive
// ids are icons (0); above them the high half is the class and the low half a PICT number, so
// 0x00010080 is picture 128 of class 1. Other classes answer the class less 2, which can also give
// 1 or 2 (class 3 gives 1), so callers must test the outputs as well as the answer.
int16_t ResolveIconId(int32_t id, int16_t* iconId, Handle* picture)
{
    if (iconId)
        *iconId = 0;
    if (picture)
        *picture = nullptr;
    if (id > 0 && id < kListPictId) {
        if (iconId)
            *iconId = int16_t(id);
        return 0;
    }
    const int32_t cls = id >> 16;
    const int16_t n = int16_t(id & 0xFFFF);
    if (cls == 1) {
        if (picture)
            *picture = TbResourceGet("PICT"_os, n);
        return 1;
    }
    if (cls == 2) {
        if (picture)
            *picture = gStorageServices.PseudoGetResource("PICT"_os, n);
        return 2;
    }
    return int16_t(cls - 2);
}

// Both sizes stay 0 when the id names nothing that can be found; DrawListLineCore takes a width of
// 0 as "draw no icon". Neither pointer may be null.
void GetItemIconSize(int32_t id, int16_t* height, int16_t* width)
{
    *height = 0;
    *width = 0;
    int16_t icon = 0;
    Handle picture = nullptr;
    const int16_t cls = ResolveIconId(id, &icon, &picture);
    if (cls == 0 && icon != 0) {
        appearance::AIcon a(icon);
        *height = a.Height();
        *width = a.Width();
    } else if ((cls == 1 || cls == 2) && picture != nullptr) {
        TbRect frame {};
        if (PictureFrame(picture, false, &frame)) {
            *height = int16_t(std::max(0, frame.bottom - frame.top));
            *width = int16_t(std::max(0, frame.right - frame.left));
        }
    }
}

// Puts the port's colours back at the end, so it can be called in the middle of drawing a line.
// `pressed` outranks `enabled`, and pictures ignore both. Normal icons and pictures take only the
// top left corner of rect and keep their own size.
void DrawItemIcon(int32_t id, const TbRect& rect, bool enabled, bool pressed)
{
    int16_t icon = 0;
    Handle picture = nullptr;
    const int16_t cls = ResolveIconId(id, &icon, &picture);
    RGBColor fore {}, back {};
    TbForeColorGet(&fore);
    TbBackColorGet(&back);
    StandardColours();
    if (cls == 0 && icon != 0) {
        appearance::AIcon a(icon);
        if (pressed)
            a.DrawImageOrMask(rect, false);
        else if (!enabled)
            a.DrawTransformed(rect, false, true);
        else
            a.Draw(TbPortGetDC(), a.RectAt(rect.top, rect.left));
    } else if ((cls == 1 || cls == 2) && picture != nullptr) {
        TbRect frame {};
        if (PictureFrame(picture, false, &frame)) {
            // The picture's frame need not start at 0, so only its size is used: a frame from
            // 10,20 to 42,52 is drawn 32 by 32 at rect's corner.
            const TbRect at { rect.top, rect.left, int16_t(rect.top + frame.bottom - frame.top),
                int16_t(rect.left + frame.right - frame.left) };
            DrawPictureGuarded(picture, at);
        }
    }
    TbForeColorSet(fore);
    TbBackColorSet(back);
}

uint32_t TreeLinePattern(ListContext* ctx)
{
    // The dots must move with the lines when the list scrolls, or strokes drawn before and after
    // would not join. Scrolled by an odd number of pixels, the pattern is shifted by one row:
    // height 17 and offset 3 make 51, which is odd, while height 16 never shifts it.
    return (int32_t(ListLineHeight(ctx)) * ctx->scrollOffset) % 2 != 0 ? 0xAA55AA55u : 0x55AA55AAu;
}

// Fills rect with the selection's background and puts the port's colours back, so a caller must
// still choose the text colour. With clipToRect the clip becomes rect itself, not its intersection
// with the clip in force; the calls below pass false and so stay inside their ClipScope.
void DrawBox(const TbRect& rect, bool clipToRect, bool framed)
{
    RGBColor fore {}, back {};
    TbForeColorGet(&fore);
    TbBackColorGet(&back);
    TbRgnHandle clip = nullptr;
    if (clipToRect) {
        clip = TbRegionNew();
        TbClipGetRegion(clip);
        TbClipSetRect(rect);
    }
    SelectionBack();
    TbRectErase(rect);
    if (framed) {
        StandardColours();
        TbPenState pen {};
        TbPenStateGet(&pen);
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(rect);
        TbPenStateSet(pen);
    }
    if (clip) {
        TbClipSetRegion(clip);
        TbRegionDispose(clip);
    }
    TbForeColorSet(fore);
    TbBackColorSet(back);
}

void EraseLine(ListContext* ctx, int16_t line)
{
    if (!IsLiveList(ctx) || line < 1 || line > ctx->lineCount)
        return;
    SetListColours(ctx, ItemColourAt(ctx, nullptr, line));
    TbRectErase(LineRect(ctx, line));
}

void EraseSelectedLine(ListContext* ctx)
{
    if (IsLiveList(ctx))
        EraseLine(ctx, ctx->selectedLine);
}

void DrawLineBackground(ListContext* ctx, int16_t line, bool selected)
{
    TbRect area {};
    if (!GetListLineTextRect(ctx, line, &area))
        return;
    if (selected) {
        DrawBox(area, false, ctx->disclosureStyle == kListTreeLines);
    } else {
        SetListColours(ctx, ItemColourAt(ctx, nullptr, line));
        TbRectErase(area);
    }
}

void DrawEditFrame(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->editor == nullptr || !ctx->editFrame)
        return;
    // Two nested frames around the editor's view: a view from 20 to 40 gets a black frame from 18
    // to 42 and a white one from 19 to 41 inside it. Nothing is drawn once the edit has been
    // scrolled out of linesRect.
    TbRect grown = ctx->editor->viewRect;
    TbRectInset(&grown, -2, -2);
    TbRect meet {};
    if (!TbRectIntersect(grown, ctx->linesRect, &meet))
        return;
    RGBColor fore {};
    TbForeColorGet(&fore);
    TbForeColorSet(kBlack);
    TbRectFrame(grown);
    TbRect inner = ctx->editor->viewRect;
    TbRectInset(&inner, -1, -1);
    TbForeColorSet(kWhite);
    TbRectFrame(inner);
    TbForeColorSet(fore);
}

void HighlightSelectedLine(ListContext* ctx)
{
    TbRect area {};
    if (!IsLiveList(ctx) || !ctx->active || !GetListLineTextRect(ctx, ctx->selectedLine, &area))
        return;
    ClipScope clip(ctx->linesRect);
    // Inverting is its own undo: a second call on the same line takes the highlight away, so calls
    // have to come in pairs.
    TbRectInvert(area);
}

// Draws one line in full: expander or tree strokes, then icon, text and annotation, or the item's
// own drawing. It neither rebuilds the lines nor erases the whole line, so DrawList and
// DrawListLine do that first. The port's colours are left changed and the callers reset them.
void DrawListLineCore(ListContext* ctx, int16_t line, bool selected)
{
    if (!IsLiveList(ctx))
        return;
    ClipScope clip(ctx->linesRect);
    if (line < 1 || line > ctx->lineCount)
        return;
    ListItemHandle item = ItemAtLine(ctx, line);
    if (item == nullptr)
        return;
    SetListFont(ctx);
    SetListColours(ctx, ItemColourAt(ctx, item, line));
    const TbRect r = LineRect(ctx, line);
    const int16_t level = GetItemLevel(item, ctx);
    const bool expanded = IsItemExpanded(item, ctx);
    const bool hasSub = SublistOf(item) != nullptr;
    const int16_t tw = ctx->triangleWidth;
    const int16_t lh = ListLineHeight(ctx);

    if (ctx->hasHierarchy && ctx->disclosureStyle == kListDisclosureTriangles) {
        if (hasSub) {
            // Centred by the expander's real height: a line of 20 and a triangle of 12 leave 4
            // above it. The 32 by 32 box only has to give the corner here, as the icon is drawn at
            // its own size.
            const int16_t top = int16_t(r.top + (lh - ctx->triangleHeight) / 2);
            const TbRect box { top, int16_t(ctx->linesRect.left + 2), int16_t(top + 32), int16_t(ctx->linesRect.left + 34) };
            DrawItemIcon(ExpanderId(ctx, expanded), box, true, false);
        }
    } else if (ctx->hasHierarchy) {
        const uint32_t bits = TreeLinePattern(ctx);
        TbPattern dots {};
        // Unpacks the four bytes, highest first, and repeats them to fill eight rows: 0x55AA55AA
        // gives 0x55, 0xAA, 0x55, 0xAA and the same again.
        for (int i = 0; i < 8; ++i)
            dots.rows[i] = uint8_t(bits >> (8 * (3 - i % 4)));
        TbPenState pen {};
        TbPenStateGet(&pen);
        TbPenSetSize(1, 1);
        TbPenSetPattern(dots);
        // Each level moves the strokes right by one triangleWidth. With left 0, width 20 and level
        // 2, x is 44, the vertical stroke stands at 49 and the horizontal one runs from there to
        // 62.
        const int16_t x = int16_t(ctx->linesRect.left + tw * level + 4);
        const int16_t m = int16_t((r.top + r.bottom) / 2);
        TbPenSetLocation(int16_t(x + 5), m);
        TbLineDrawToPoint(int16_t(x + tw - 2), m);
        const int16_t nextLine = NextSiblingLine(ctx, item);
        TbPenSetLocation(int16_t(x + 5), r.top);
        // The stroke runs down past the lines of the item's own sublist to its next sibling. The
        // last sibling stops at the middle of its line, which makes the corner.
        TbLineDrawToPoint(int16_t(x + 5), nextLine ? int16_t(LineRect(ctx, nextLine).top) : m);
        // The strokes of the ancestors that go on past this line.
        for (ListItemHandle above = I(item).parent; above != nullptr; above = I(above).parent) {
            // Ancestors are drawn again with each line because their own lines may be scrolled out
            // above the view, where DrawList never reaches them. An ancestor without a line, or
            // without a later sibling that has one, has no stroke to continue.
            if (I(above).hidden)
                continue;
            const int16_t aboveLine = LineOfItem(ctx, above);
            const int16_t sibling = NextSiblingLine(ctx, above);
            if (aboveLine == 0 || sibling == 0)
                continue;
            ListItemHandle siblingItem = ItemAtLine(ctx, sibling);
            const TbRect s = LineRect(ctx, sibling);
            const int16_t ax = int16_t(ctx->linesRect.left + tw * GetItemLevel(above, ctx) + 4 + 5);
            // Ends where the sibling's own stroke would: at its bottom when more siblings follow,
            // at its middle when it is the last.
            const int16_t end = NextSiblingLine(ctx, siblingItem) ? s.bottom : int16_t((s.top + s.bottom) / 2);
            TbPenSetLocation(ax, LineRect(ctx, aboveLine).bottom);
            TbLineDrawToPoint(ax, end);
        }
        // The dotted pen goes back before the expander is drawn, and the expander comes after the
        // strokes so that it covers the point where they cross.
        TbPenStateSet(pen);
        if (I(item).chainHasSublists && hasSub) {
            const TbRect at { int16_t(m - ctx->triangleHeight / 2), x, int16_t(m - ctx->triangleHeight / 2 + 32),
                int16_t(x + 32) };
            DrawItemIcon(ExpanderId(ctx, expanded), at, true, false);
        }
    }

    // An item being edited is drawn the standard way even if it has a drawProc, since otherwise
    // the editor would not appear.
    const bool editingHere = ctx->editor != nullptr && line == ctx->selectedLine;
    if (I(item).drawProc == nullptr || editingHere) {
        TbPoint at = TextPoint(ctx, line);
        if (I(item).iconId != 0) {
            int16_t ih = 0, iw = 0;
            GetItemIconSize(I(item).iconId, &ih, &iw);
            if (iw > 0) {
                // The text position already leaves room for the icon, which is placed back from it
                // with a gap of 4: text at 60 and an icon 16 wide put the icon from 40 to 56.
                const int16_t left = int16_t(at.h - iw - 4);
                const int16_t top = int16_t(r.top + (lh - ih) / 2);
                DrawItemIcon(I(item).iconId, TbRect { top, left, int16_t(top + ih), int16_t(left + iw) }, true, false);
            }
        }
        if (editingHere) {
            TbTextEditDraw(ctx->editor);
        } else {
            DrawLineBackground(ctx, line, selected);
            SetListFont(ctx);
            if (selected) {
                SelectionText();
                // In this mode only the strokes of the letters are painted, which leaves the
                // selection box behind them intact. The copy mode is put back after the text, as
                // later drawing expects it.
                TbTextSetMode(kTbSrcOr);
            } else {
                SetListColours(ctx, ItemColourAt(ctx, item, line));
            }
            DrawTextAndAnnotation(ctx, item, at.v, at.h);
            TbTextSetMode(kTbSrcCopy);
        }
        return;
    }
    // The item draws its line itself.
    gItemNumber = I(item).number;
    GetListItemText(item, gItemText);
    // Limits only the copy that CurrentListItemText hands out; a drawProc that needs a longer text
    // can read it from the item in its record.
    if (gItemText[0] > 80)
        gItemText[0] = 80;
    SetCurrentList(ctx);
    // The record lives on the stack, so a drawProc must not keep its address after it returns.
    ListDrawRecord record { ctx, item, uint8_t(selected ? 1 : 0), {}, {} };
    GetListLineTextRect(ctx, line, &record.rect);
    record.text = TextPoint(ctx, line);
    I(item).drawProc(&record);
}

void DrawList(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return;
    QListResSwitcher switcher(ctx);
    // Must come before the loop: lineCount and the item of each line are out of date while the
    // list is dirty.
    UpdateListIfNeeded(ctx);
    StandardColours();
    SetListColours(ctx, ctx->foreColor);
    {
        ClipScope clip(ctx->linesRect);
        TbRectErase(ctx->linesRect);
        for (int16_t i = 1; i <= ctx->visibleLines; ++i) {
            const int16_t line = int16_t(ctx->scrollOffset + i);
            // The view may have room for more lines than are left: with 10 lines, offset 7 and 5
            // visible lines, 8, 9 and 10 are drawn and the rest stays erased.
            if (line > ctx->lineCount)
                break;
            DrawListLineCore(ctx, line, IsLineSelected(line, ctx));
        }
        TbPenReset();
        DrawEditFrame(ctx);
    }
    if (ctx->inDialog) {
        if (TbDialog* dialog = DialogOfList(ctx); dialog && DialogListFocus(dialog) == ctx->listItemNumber)
            DrawDialogListFocus(ctx, true);
    } else if (!ctx->active) {
        // The selection as it was drawn, in the look's inactive colours.
        RGBColor highlight {}, highlightText {};
        // The selection colours are set in the port only to be read back, which gives the values
        // in use with or without a look. StandardColours at the end clears them again.
        SelectionBack();
        TbBackColorGet(&highlight);
        SelectionText();
        TbForeColorGet(&highlightText);
        HiliteRectInColors(ctx->linesRect, highlight, highlightText);
    }
    StandardColours();
}

// Repaints one line of an active list, for instance when its selection changes. For a standard
// item only the text area is touched; expander, tree strokes and icon stay as DrawList left them.
void DrawListLine(ListContext* ctx, int16_t line, bool selected)
{
    if (!IsLiveList(ctx) || !ctx->active || line < 1 || line > ctx->lineCount)
        return;
    QListResSwitcher switcher(ctx);
    ListItemHandle item = ItemAtLine(ctx, line);
    if (item == nullptr)
        return;
    if (I(item).drawProc != nullptr) {
        ClipScope clip(ctx->linesRect);
        // An item with its own drawing may paint anywhere on its line, so the whole line is erased
        // and the full routine also brings back the expander and strokes.
        EraseLine(ctx, line);
        DrawListLineCore(ctx, line, selected);
        StandardColours();
        return;
    }
    if (ctx->editor != nullptr && line == ctx->selectedLine) {
        TbTextEditDraw(ctx->editor);
        return;
    }
    ClipScope clip(ctx->linesRect);
    SetListFont(ctx);
    TbRect area {};
    GetListLineTextRect(ctx, line, &area);
    const TbPoint at = TextPoint(ctx, line);
    if (selected) {
        // With several lines selected, only the one on selectedLine gets the dotted frame here,
        // and only in the tree-line style.
        const bool focus = line == ctx->selectedLine;
        DrawBox(area, false, focus && ctx->disclosureStyle == kListTreeLines);
        SelectionText();
        SelectionBack();
        TbTextSetMode(kTbSrcOr);
    } else {
        SetListColours(ctx, ItemColourAt(ctx, item, line));
        TbRectErase(area);
    }
    DrawTextAndAnnotation(ctx, item, at.v, at.h);
    TbTextSetMode(kTbSrcCopy);
    StandardColours();
}

// Follows the mouse from a press on a disclosure triangle. Answers -1 when the press was not on
// it, 1 when released inside and 0 when released outside. Nothing is expanded or collapsed here;
// that is left to the caller.
int16_t TrackListExpander(int16_t line, ListContext* ctx, TbPoint point, ListItemHandle item)
{
    if (!IsLiveList(ctx) || line < 1 || line > ctx->lineCount || item == nullptr)
        return -1;
    const TbRect r = LineRect(ctx, line);
    const TbRect hit { r.top, int16_t(ctx->linesRect.left + 2), r.bottom, int16_t(ctx->linesRect.left + ctx->triangleWidth - 2) };
    if (!TbPointInRect(point, hit))
        return -1;
    const int16_t top = int16_t(r.top + (ListLineHeight(ctx) - ctx->triangleHeight) / 2);
    const TbRect box { top, int16_t(ctx->linesRect.left + 2), int16_t(top + 32), int16_t(ctx->linesRect.left + 34) };
    const bool expanded = IsItemExpanded(item, ctx);
    TbPoint at = point;
    // Starts true because the press was just found inside: if the button is already up, the loop
    // never runs and the quick click still counts.
    bool inside = true;
    // The round limit ends the tracking even if the button is never reported up; the last known
    // position then decides the answer.
    for (int32_t round = 0; round < 100000 && TbButtonStillDown(); ++round) {
        TbMouseGetLocal(&at);
        inside = TbPointInRect(at, hit);
        DrawItemIcon(ExpanderId(ctx, expanded), box, true, inside);
    }
    // The last round may have left the icon pressed, so it is drawn once more in its normal state.
    DrawItemIcon(ExpanderId(ctx, expanded), box, true, false);
    return inside ? int16_t(1) : int16_t(0);
}
