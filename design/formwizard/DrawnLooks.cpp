/*
 * Draws the looks of generated forms that are made of rectangles, lines and a few pictures.
 * AFormSimple holds the shared flow: BuildPageFrame places frame and button bar and hands back the
 * area left for fields, while BuildListForm stacks labels, one line of fields and the bar, then
 * sets the form's markers. The look classes fill in BuildFrame and the Decorate methods that this
 * flow calls. Objects travel as chains joined in a chosen order, and BuildListForm must set
 * fBarHeight before BuildFrame, which adds it to a fitted frame's height.
 */
#include "design/formwizard/DrawnLooks.h"

#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/ButtonBar.h"
#include "design/formwizard/FormChains.h"
#include "design/formwizard/WizardData.h"
#include "framework/text/IndexedStrings.h"

#include <algorithm>

namespace {

int16_t Width(const TbRect& r) { return int16_t(r.right - r.left); }
int16_t Height(const TbRect& r) { return int16_t(r.bottom - r.top); }

// Takes 32-bit values so that callers can pass sums of coordinates without casts; they are
// narrowed here. The order is top, left, bottom, right.
TbRect Rect(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return TbRect { int16_t(top), int16_t(left), int16_t(bottom), int16_t(right) };
}

// Grows on all four sides: (10, 10, 20, 50) by 2 gives (8, 8, 22, 52).
TbRect Grow(const TbRect& r, int16_t d) { return Rect(r.top - d, r.left - d, r.bottom + d, r.right + d); }

void Add(LayoutObject** chain, LayoutObject* o) { *chain = ChainJoin(*chain, o); }

// Null passes through, so a maker's result can be wrapped without a test even when it made
// nothing.
LayoutObject* Resize(LayoutObject* o, uint8_t flags)
{
    if (o)
        o->fResizeFlags = flags;
    return o;
}

bool Printer(int16_t kind) { return kind == 3 || kind == 4; }

// Framing rectangles and lines of printer forms take no line width.
LayoutObject* Lined(LayoutObject* o, int16_t kind)
{
    // The cast yields null for a null object and for one that is not a drawing, so both come back
    // unchanged.
    if (auto* d = dynamic_cast<DrawingObject*>(o))
        if (Printer(kind))
            d->fDrawing.penWidth = d->fDrawing.penHeight = 0;
    return o;
}

bool FieldLike(const LayoutObject* o) { return o->IsField() || o->IsVariable(); }

} // namespace

// ---- The shared page frame and list form

LayoutObject* AFormSimple::HeaderItems(int16_t top, int16_t bottom, int16_t* x, int16_t color, bool separators)
{
    LayoutObject* chain = nullptr;
    // Kinds 1 and 3 are the page forms and get all three items; the list kinds get the page number
    // alone.
    const bool page = Kind() == 1 || Kind() == 3;
    for (int i = 0; i < 3; ++i) {
        // Each box is 100 wide and starts 2 to the right of x. From x = 0 the first box runs from
        // 2 to 102, and if the field keeps that width x becomes 105. The caller places its title
        // from the final x, so the title must be made after this call.
        const TbRect box = Rect(top, *x + 2, bottom, *x + 102);
        VarObject* f = i == 0 ? (page ? MakePageControlField(box, false) : nullptr)
                              : (i == 1 ? MakePageNumberField(box, false) : (page ? MakeRecordNumberField(box, false) : nullptr));
        // An item that was not made leaves x alone, so the next one closes up.
        if (!f)
            continue;
        Add(&chain, f);
        *x = int16_t(f->fBounds.right + (i == 0 ? 3 : 2));
        if (separators)
            Add(&chain, MakeSeparator(Rect(top, *x, bottom, *x), i, true));
        else
            Add(&chain, Lined(MakeLine(top, *x, 0, int16_t(bottom - top), color), Kind()));
    }
    return chain;
}

bool AFormSimple::PlaceGroupTitledByText(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                                         LayoutObject** decoration, uint16_t labelOption)
{
    int32_t count = 0;
    bool unnamed = false;
    std::string title;
    fSample->GetGroupInfo(group, &count, &unnamed, &title);
    // Only a named group with one field per line and the look's own label option gets a plain text
    // title; the rest go to the base class.
    if (unnamed || !((Options() & kOptOnePerLine) && (Options() & labelOption)))
        return AFormDecorator::PlaceGroup(rect, group, item, chain, decoration);
    const GroupBoxMargins m = GetGroupBoxMargins();
    // Fields go first, inside the margins, so a group that does not fit leaves no stray title
    // behind.
    const bool ok = PlaceFields(Rect(rect.top + m.top, rect.left + m.left, rect.bottom - m.bottom, rect.right - m.right),
                                group, item, chain, decoration);
    if (ok)
        if (TextObject* t = MakeText(title.substr(0, 31), GroupBoxStyle(), -1)) {
            t->Offset(int16_t(rect.left + 5), int16_t(rect.top + 5));
            // With a decoration chain the title joins its end. Without one it goes to the front of
            // the main chain, ahead of the fields just placed.
            if (decoration)
                *decoration = ChainJoin(*decoration, t);
            else
                *chain = ChainJoin(t, *chain);
        }
    return ok;
}

void AFormSimple::BuildPageFrame(const TbRect& S, TbRect* fieldArea, LayoutObject** chain)
{
    TbRect I = S;
    LayoutObject* frame = BuildFrame(S, &I, 0, 0, false);
    *chain = nullptr;
    *fieldArea = I;
    if (frame) {
        // A frame lying wholly outside the page is deleted, and the caller gets a null chain with
        // an empty field area.
        TbRect b {};
        ChainBounds(frame, &b, true);
        if (b.bottom <= S.top || b.top >= S.bottom || b.right <= S.left || b.left >= S.right) {
            ChainDelete(frame, true);
            *fieldArea = TbRect {};
            return;
        }
    }
    int16_t p = 0;
    // The bar is first built against the whole page to learn its size and position code;
    // FitButtonBar then brings it into the strip worked out below.
    LayoutObject* bar = BuildButtonBar(S, false, &p);
    LayoutObject* decoration = nullptr;
    if (bar) {
        TbRect box {};
        ChainBounds(bar, &box, false);
        // The inset g is kept on both sides of the bar, so the field area loses the bar's size
        // plus 2g. With I.top 0, H 20 and g 5 the strip runs from 5 to 25 and the fields start at
        // 30.
        const int16_t W = Width(box), H = Height(box), g = GetBarInset();
        TbRect strip = I;
        if (p >= 1 && p <= 3) {
            strip = Rect(I.top + g, I.left + g, I.top + g + H, I.right - g);
            fieldArea->top = int16_t(I.top + H + 2 * g);
        } else if (p >= 4 && p <= 6) {
            strip = Rect(I.top + g, I.right - g - W, I.bottom - g, I.right - g);
            fieldArea->right = int16_t(I.right - W - 2 * g);
        } else if (p >= 7 && p <= 9) {
            strip = Rect(I.bottom - g - H, I.left + g, I.bottom - g, I.right - g);
            fieldArea->bottom = int16_t(I.bottom - H - 2 * g);
        } else {
            strip = Rect(I.top + g, I.left + g, I.bottom - g, I.left + g + W);
            fieldArea->left = int16_t(I.left + W + 2 * g);
        }
        FitButtonBar(&bar, strip);
        // The look receives the real field area and may shrink it further, as AFormDNext does, so
        // this must come after the bar has taken its share.
        decoration = DecorateButtonBar(ChainLast(bar), strip, fieldArea, false, p);
    }
    *chain = ChainJoin(ChainJoin(frame, decoration), bar);
}

LayoutObject* AFormSimple::BuildListForm(const std::vector<int16_t>& widths)
{
    const int16_t g = GetBarInset();
    int16_t p = 0;
    const ColumnSpacing sp = GetColumnSpacing();
    int32_t total = sp.margin;
    for (int16_t w : widths)
        total += w + sp.gap;
    // The list is as wide as its columns or its bar, whichever is more, held to 100 to 32000 so
    // that it fits 16 bits. Widths 80 and 120 with margin 10 and gap 5 give 10 + 85 + 125 + 10 =
    // 230.
    const int16_t listWidth = int16_t(std::clamp<int32_t>(std::max<int32_t>(total + sp.margin, GetButtonBarExtent()), 100, 32000));
    // Built in a provisional rectangle, because the height is needed now while the final place
    // depends on where the fields end.
    LayoutObject* bar = BuildButtonBar(Rect(0, 0, kOpenSize, listWidth), false, &p);
    TbRect box {};
    ChainBounds(bar, &box, false);
    const int16_t c = bar ? Height(box) : int16_t(0);
    // Must be set before BuildFrame is called below, which reserves room for the bar from it; 0
    // means no bar.
    fBarHeight = c;
    std::vector<int16_t> separators;
    int16_t x = sp.margin;
    LayoutObject* fields = nullptr;
    LayoutObject* labels = nullptr;
    LayOutColumns(widths, &separators, &x, &fields, &labels);
    TbRect lb {}, fb {};
    ChainBounds(labels, &lb, true);
    ChainBounds(fields, &fb, true);
    LayoutObject* frame = nullptr;
    TbRect I = Rect(0, 0, kOpenSize, listWidth);
    if (labels || fields) {
        const int16_t height = int16_t(Height(lb) + (fields ? Height(fb) + sp.a : 0));
        frame = BuildFrame(Rect(0, 0, kOpenSize, listWidth), &I, listWidth, height, true);
        for (LayoutObject* o = frame; o; o = o->GetNext())
            if (o->fSelected == 0)
                o->SetLayer(1);
    }
    // The columns were laid out without regard to the frame. This shift puts the labels' top at
    // I.top + sp.f: with lb.top 50, I.top 10 and sp.f 4 they move by -36 to 14.
    if (labels)
        ChainOffset(labels, 0, int16_t(I.top + sp.f - lb.top));
    // Measured again because the fields are placed from the labels' new bottom; the old box would
    // put them in the wrong place.
    ChainBounds(labels, &lb, true);
    if (fields)
        ChainOffset(fields, 0, int16_t((labels ? lb.bottom + sp.a - sp.c : I.top + sp.f) - fb.top));
    ChainBounds(fields, &fb, true);
    LayoutObject* decoration = nullptr;
    if (bar) {
        const TbRect strip = Rect(fb.bottom + g, sp.margin, fb.bottom + g + c, listWidth - sp.margin);
        // A scratch copy: the look may change the area it is given, but here the strip itself must
        // stay as it is.
        TbRect area = strip;
        FitButtonBar(&bar, strip);
        Add(&decoration, DecorateButtonBar(ChainLast(bar), strip, &area, true, p));
    }
    Add(&decoration, DecorateListColumns(widths, labels, fields));
    const int16_t detail = int16_t(fb.bottom + sp.d);
    TbRect all {};
    ChainBounds(bar, &all, true);
    const int16_t lastBottom = bar ? all.bottom : fb.bottom;
    // The footer lies below both the bar and the detail line with its gap. With fb.bottom 60, sp.d
    // 4, gap 0 and a bar ending at 90, detail is 64 and footer is max(91, 65) = 91.
    const int16_t footer = std::max<int16_t>(int16_t(lastBottom + 1), int16_t(detail + GetListBottomGap() + 1));
    // On screen with a bar the break line comes just after the detail, 65 in that example, so that
    // the bar lies between break and footer. Printer forms and lists without a bar have both at
    // the same height.
    const int16_t breakLine = (Printer(Kind()) || !bar) ? footer : int16_t(detail + GetListBottomGap() + 1);
    // The header line parts the header labels from the line of fields (at the labels'
    // top every record would repeat them).
    const int16_t header = labels ? int16_t((lb.bottom + fb.top) / 2) : int16_t(fb.top - 1);
    Sample()->SetMarkers(header, detail, std::min(breakLine, footer), footer);
    return ChainJoin(ChainJoin(ChainJoin(frame, decoration), bar), ChainJoin(labels, fields));
}

// ---- DSimple

LayoutObject* AFormDSimple::BuildFrame(const TbRect& S, TbRect* I, int16_t, int16_t height, bool fit)
{
    const int32_t T = S.top, L = S.left, R = S.right;
    LayoutObject* chain = MakeHeaderPicture(S);
    LayoutObject* band = Resize(Lined(MakeFrameRect(Rect(T, L, T + 40, R), 270, true), Kind()), 2);
    int16_t x = int16_t(L);
    LayoutObject* items = HeaderItems(int16_t(T), int16_t(T + 40), &x, 271, false);
    TextObject* title = MakeTitle(Rect(T, x + 10, T + 40, R - 110));
    if (title)
        title->fResizeFlags = 2;
    VarObject* date = MakeDateTimeField(Rect(T + 12, R - 103, T + 28, R - 3), true);
    LayoutObject* dateBand = date ? Lined(MakeFrameRect(Rect(T, date->fBounds.left - 3, T + 40, R), 270, true), Kind())
                                  : nullptr;
    // With no heading item the band is dropped and the content starts at the top edge instead of
    // 50 below it.
    const bool any = items || title || date;
    if (!any) {
        ChainDelete(band, true);
        band = nullptr;
    }
    chain = ChainJoin(ChainJoin(ChainJoin(ChainJoin(ChainJoin(chain, band), items), title), dateBand), date);
    *I = Rect(any ? T + 50 : T, L, S.bottom, R);
    // A list's frame is closed around its content rather than the page. With I.top 50 and height
    // 40 the bottom is 96; a bar of 20 with inset 5 adds 30 and makes it 126.
    if (fit)
        I->bottom = int16_t(height + I->top + 6 + (fBarHeight ? fBarHeight + 2 * GetBarInset() : 0));
    return chain;
}

LayoutObject* AFormDSimple::DecorateButtonBar(LayoutObject*, const TbRect&, TbRect* fieldArea, bool fit, int16_t)
{
    // In a list the box around the fields comes from DecorateListColumns, so this hook adds one on
    // pages only.
    if (fit)
        return nullptr;
    // A copy, so that lowering the box by 3 does not move the fields placed later in the area.
    TbRect r = *fieldArea;
    if ((Options() & kOptOnePerLine) && (Options() & kOptLabelTop))
        r.top = int16_t(r.top + 3);
    return Resize(Lined(MakeRect(r, 0), Kind()), 2 | 8);
}

bool AFormDSimple::PlaceGroup(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                              LayoutObject** decoration)
{
    return PlaceGroupTitledByText(rect, group, item, chain, decoration, kOptLabelTop);
}

LayoutObject* AFormDSimple::DecorateFieldBlock(const TbRect& block, LayoutObject* labels, LayoutObject* fields)
{
    if (!(Options() & kOptOnePerLine) || !labels)
        return nullptr;
    LayoutObject* chain = nullptr;
    // Labels in front share one band, from the block's corner to 5 below the last label and 3
    // short of the leftmost field. Labels on top each get a box of their own.
    if (Options() & kOptLabelFront) {
        TbRect lb {}, fb {};
        ChainBounds(labels, &lb, true);
        ChainBounds(fields, &fb, true);
        Add(&chain, Resize(Lined(MakeFrameRect(Rect(block.top, block.left, lb.bottom + 5, fb.left - 3), 270, true), Kind()), 8));
    } else if (Options() & kOptLabelTop) {
        // The walk stops at the first field as well as at the end, because the label chain may run
        // on into the fields.
        for (LayoutObject* l = labels; l && l != fields; l = l->GetNext())
            Add(&chain, Resize(Lined(MakeFrameRect(Grow(l->fBounds, 2), 270, true), Kind()), 2));
    }
    return chain;
}

LayoutObject* AFormDSimple::DecorateListColumns(const std::vector<int16_t>&, LayoutObject* headers, LayoutObject* fields)
{
    LayoutObject* chain = nullptr;
    TbRect hb {}, fb {};
    ChainBounds(headers, &hb, true);
    ChainBounds(fields, &fb, true);
    if (headers) {
        Add(&chain, Lined(MakeFrameRect(Grow(hb, 2), 270, true), Kind()));
        Add(&chain, Lined(MakeLine(int16_t(hb.bottom + 2), hb.left, Width(hb), 0, 271), Kind()));
    }
    if (fields) {
        // Under headers the box starts at hb.bottom + 2, the height of the header rule, so the two
        // share an edge.
        Add(&chain, Lined(MakeRect(Rect(hb.bottom ? hb.bottom + 2 : fb.top - 3, fb.left, fb.bottom + 3, fb.right + 3), 0), Kind()));
        const int16_t top = headers ? hb.top : fb.top;
        // The last object gets no divider: three columns give two, each 2 to the right of its
        // field.
        for (LayoutObject* f = fields; f; f = f->GetNext())
            if (FieldLike(f) && f->GetNext())
                Add(&chain, Lined(MakeLine(top, int16_t(f->fBounds.right + 2), 0, int16_t(fb.bottom - top), 271), Kind()));
    }
    return chain;
}

// ---- DMetallica

LayoutObject* AFormDMetallica::BuildFrame(const TbRect& S, TbRect* I, int16_t, int16_t height, bool fit)
{
    const int32_t T = S.top, L = S.left, R = S.right, B = S.bottom;
    LayoutObject* picture = MakePictureAt(TbPoint { int16_t(T + 10), int16_t(L + 10) }, 880);
    // The band starts 36 in, which leaves the corner to the picture placed at 10, 10.
    LayoutObject* band = Resize(Lined(MakeFrameRect(Rect(T, L + 36, T + 32, R), 505, true), Kind()), 2);
    int16_t x = int16_t(L + 36);
    LayoutObject* items = HeaderItems(int16_t(T), int16_t(T + 32), &x, 271, true);
    TextObject* title = MakeTitle(Rect(T, x + 10, T + 32, R - 110));
    if (title)
        title->fResizeFlags = 2;
    VarObject* date = MakeDateTimeField(Rect(T + 8, R - 103, T + 24, R - 3), true);
    LayoutObject* dateBox = date ? Lined(MakeFrameRect(Grow(date->fBounds, 2), 505, true), Kind()) : nullptr;
    const bool any = items || title || date;
    if (!any) {
        // Nothing but the corner picture: the picture goes too.
        ChainDelete(ChainJoin(picture, band), true);
        picture = band = nullptr;
    }
    *I = Rect((any ? T + 32 : T) + 10, L + 10, B - 10, R - 10);
    if (fit)
        I->bottom = int16_t(height + I->top + 35 + (fBarHeight ? fBarHeight + 2 * GetBarInset() : 0));
    // The background goes to the head of the chain, before everything drawn over it: the header
    // picture, or a plain rectangle when there is none.
    LayoutObject* back = MakeHeaderPicture(S);
    if (!back)
        back = Resize(Lined(MakeFrameRect(S, 270, false), Kind()), 2 | 8);
    // Made only after the fit has set the bottom, so that in a list the frame closes around the
    // fitted content.
    Add(&back, Resize(Lined(MakeFrameRect(*I, 505, true), Kind()), 2 | 8));
    return ChainJoin(ChainJoin(ChainJoin(ChainJoin(ChainJoin(ChainJoin(back, picture), band), items), title), dateBox), date);
}

LayoutObject* AFormDMetallica::DecorateButtonBar(LayoutObject*, const TbRect& strip, TbRect*, bool fit, int16_t p)
{
    // Half the inset keeps the box within the gap left around the bar. The division drops the
    // remainder: an inset of 5 grows the strip by 2.
    const int16_t half = int16_t(GetBarInset() / 2);
    // The starting value serves the left edge and also any code outside 1 to 12.
    uint8_t flags = 8;
    if (p >= 1 && p <= 3)
        flags = 2;
    else if (p >= 4 && p <= 6)
        flags = 8 | 1;
    else if (p >= 7 && p <= 9)
        flags = uint8_t(fit ? 2 : 2 | 4);
    return Resize(Lined(MakeFrameRect(Grow(strip, half), 508, false), Kind()), flags);
}

GroupBoxMargins AFormDMetallica::GetGroupBoxMargins() const
{
    // The 30 at the top is room for the text title. The test matches the options under which
    // PlaceGroup draws that title, so change the two together.
    if ((Options() & kOptOnePerLine) && (Options() & kOptLabelFront))
        return { 30, 0, 0, 0 };
    return {};
}

bool AFormDMetallica::PlaceGroup(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                                 LayoutObject** decoration)
{
    return PlaceGroupTitledByText(rect, group, item, chain, decoration, kOptLabelFront);
}

LayoutObject* AFormDMetallica::DecorateFieldBlock(const TbRect& block, LayoutObject*, LayoutObject* fields)
{
    if (!(Options() & kOptOnePerLine) || !(Options() & kOptLabelFront) || !fields)
        return nullptr;
    LayoutObject* chain = nullptr;
    // The lines keep 15 clear on each side: a block from 10 to 310 gives a start of 25 and a
    // length of 270, ending at 295.
    const int16_t left = int16_t(block.left + 15), length = int16_t(Width(block) - 30);
    // Starts at the block's top so that the closing lines have a place even when the chain holds
    // no field or variable.
    int16_t lastBottom = block.top;
    for (LayoutObject* f = fields; f; f = f->GetNext()) {
        if (!FieldLike(f))
            continue;
        Add(&chain, Lined(MakeLine(int16_t(f->fBounds.top - 6), left, length, 0, 271), Kind()));
        Add(&chain, Lined(MakeLine(int16_t(f->fBounds.top - 5), left, length, 0, 270), Kind()));
        // The box runs to 15 before the block's right edge whatever the field's own width, so the
        // boxes end in one column and level with the lines.
        Add(&chain, Lined(MakeFrameRect(Rect(f->fBounds.top - 1, f->fBounds.left - 1, f->fBounds.bottom + 1,
                                             block.right - 15),
                                        271, false),
                          Kind()));
        // The largest bottom is kept, not the latest, so the closing pair clears the lowest field
        // whatever the chain's order.
        lastBottom = std::max(lastBottom, f->fBounds.bottom);
    }
    Add(&chain, Lined(MakeLine(int16_t(lastBottom + 4), left, length, 0, 271), Kind()));
    Add(&chain, Lined(MakeLine(int16_t(lastBottom + 5), left, length, 0, 270), Kind()));
    return chain;
}

LayoutObject* AFormDMetallica::DecorateListColumns(const std::vector<int16_t>&, LayoutObject* headers,
                                                   LayoutObject* fields)
{
    LayoutObject* chain = nullptr;
    TbRect hb {}, fb {};
    ChainBounds(headers, &hb, true);
    ChainBounds(fields, &fb, true);
    if (headers) {
        Add(&chain, Lined(MakeLine(int16_t(hb.bottom + 2), 15, int16_t(Width(hb) + 10), 0, 271), Kind()));
        Add(&chain, Lined(MakeLine(int16_t(hb.bottom + 3), 15, int16_t(Width(hb) + 10), 0, 270), Kind()));
    }
    if (fields) {
        Add(&chain, Lined(MakeFrameRect(Grow(fb, 1), 271, false), Kind()));
        // With headers the dividers start at the labels' top and cut through the header lines as
        // well; without them they start at the fields.
        const int16_t top = headers ? hb.top : fb.top;
        for (LayoutObject* f = fields; f; f = f->GetNext())
            if (FieldLike(f) && f->GetNext()) {
                // Each divider is a pair of lines in two colours side by side, running to 5 below
                // the fields, past the closing pair at 2 and 3.
                Add(&chain, Lined(MakeLine(top, int16_t(f->fBounds.right + 2), 0, int16_t(fb.bottom + 5 - top), 271), Kind()));
                Add(&chain, Lined(MakeLine(top, int16_t(f->fBounds.right + 3), 0, int16_t(fb.bottom + 5 - top), 270), Kind()));
            }
        Add(&chain, Lined(MakeLine(int16_t(fb.bottom + 2), 15, int16_t(Width(fb) + 10), 0, 271), Kind()));
        Add(&chain, Lined(MakeLine(int16_t(fb.bottom + 3), 15, int16_t(Width(fb) + 10), 0, 270), Kind()));
    }
    return chain;
}

// ---- DSimple3D and DLook3D

TbRect AFormDSimple3D::InsetContent(const TbRect& r, bool compact) const
{
    // A list uses the full rectangle. A page gives up 22 at the top and 18 at each side, while the
    // bottom is left alone.
    if (compact)
        return r;
    return Rect(r.top + 22, r.left + 18, r.bottom, r.right - 18);
}

TbRect AFormDLook3D::InsetContent(const TbRect& r, bool compact) const
{
    // Unlike AFormDSimple3D, a list is inset too. The 5 at the top makes room for the panel that
    // DecorateListColumns draws 5 above the columns.
    return compact ? Rect(r.top + 5, r.left + 8, r.bottom, r.right - 8) : Rect(r.top + 22, r.left + 18, r.bottom, r.right - 18);
}

LayoutObject* AFormDSimple3D::BuildFrame(const TbRect& S, TbRect* I, int16_t, int16_t height, bool fit)
{
    *I = InsetContent(S, fit);
    LayoutObject* chain = nullptr;
    // Picture and panel belong to pages; a list gets its panel, if the look has one, with the
    // columns.
    if (!fit) {
        const TbRect inner = Rect(S.top + 5, S.left + 5, S.bottom - 5, S.right - 5);
        Add(&chain, MakeHeaderPicture(inner));
        Add(&chain, Resize(MakeRect(inner, 3), 2 | 8));
    }
    const int16_t top = I->top, bottom = int16_t(I->top + 30);
    LayoutObject* items = nullptr;
    // The larger of the two values keeps the date from starting left of the content when that is
    // under 100 wide.
    VarObject* date = MakeDateTimeField(Rect(top, std::max<int32_t>(I->left, I->right - 100), bottom, I->right), true);
    Add(&items, Resize(date, 1));
    Add(&items, MakePageControlField(Rect(top, I->left, bottom, I->left + 100), false));
    Add(&items, Resize(MakePageNumberField(Rect(100, std::max<int16_t>(240, I->left), 115, std::max<int16_t>(340, I->left + 100)), false), 1));
    Add(&items, MakeRecordNumberField(Rect(top, I->left, bottom, I->left + 100), false));
    // The title ends 5 before the date's actual left edge, so the date has to be made first;
    // without a date it may use the whole width.
    if (TextObject* t = MakeTitle(Rect(top, I->left, bottom, date ? date->fBounds.left - 5 : I->right)))
        Add(&items, Resize(t, 2));
    if (items && !fit) {
        Add(&items, Resize(Lined(MakeLine(bottom, I->left, Width(*I), 0, 271), Kind()), 2));
        // Relies on the rule having just been added as the last of the chain; nothing may be added
        // in between.
        ChainLast(items)->fAppearance = 4;
        I->top = int16_t(bottom + 5);
    } else if (items) {
        // A list gives up only the 30 of the heading strip, with no rule and no gap. If no item
        // was made, the content stays at the inset's top.
        I->top = bottom;
    }
    // Counted from the top after the heading has moved it. With S.top 0 and AFormDSimple3D's inset
    // the top is 30, so height 40 without a bar gives 76.
    if (fit)
        I->bottom = int16_t(I->top + height + 6 + (fBarHeight ? fBarHeight + 2 * GetBarInset() : 0));
    return ChainJoin(chain, items);
}

LayoutObject* AFormDLook3D::DecorateButtonBar(LayoutObject*, const TbRect& strip, TbRect*, bool, int16_t)
{
    // The panel covers exactly the strip and leaves the field area untouched.
    return Lined(MakeRect(strip, 4), Kind());
}

LayoutObject* AFormDLook3D::DecorateListColumns(const std::vector<int16_t>&, LayoutObject* headers, LayoutObject* fields)
{
    LayoutObject* chain = nullptr;
    TbRect hb {}, fb {};
    ChainBounds(headers, &hb, true);
    ChainBounds(fields, &fb, true);
    const bool screen = Kind() == 2;
    if (screen && fields)
        Add(&chain, Resize(MakeFrameRect(Rect(fb.top - 4, fb.left - 1, fb.bottom + 3, fb.right + 1), 256, false), 2));
    if (headers) {
        if (screen && !Preview()) {
            int32_t n = 0;
            // Stops before the last header, whether the chain ends there or runs on into the
            // fields: three headers give separators 1 and 2.
            for (LayoutObject* h = headers; h && h->GetNext() && h->GetNext() != fields; h = h->GetNext())
                Add(&chain, MakeSeparator(Rect(hb.top, h->fBounds.right + 2, hb.bottom, h->fBounds.right + 2), ++n, true));
        }
        Add(&chain, Resize(Lined(MakeLine(int16_t(hb.bottom + 1), hb.left, Width(hb), 0, 271), Kind()), 2));
    }
    if (fields) {
        const int16_t top = headers ? hb.top : fb.top;
        for (LayoutObject* f = fields; f; f = f->GetNext())
            if (FieldLike(f) && f->GetNext())
                Add(&chain, Lined(MakeLine(top, int16_t(f->fBounds.right + 2), 0, int16_t(fb.bottom + 2 - top), 270), Kind()));
    }
    if (!Preview()) {
        // Renamed as the columns are: the objects by their kinds, the lines by their
        // column.
        for (LayoutObject* chainStart : { headers, fields })
            for (LayoutObject* o = chainStart; o && (chainStart != headers || o != fields); o = o->GetNext())
                RenameObject(o);
        int32_t column = 0;
        // Equal left and right pick out the vertical lines, so the rule under the headers is
        // passed over and does not use up a column number.
        for (LayoutObject* o = chain; o; o = o->GetNext())
            if (dynamic_cast<LineObject*>(o) && o->fBounds.left == o->fBounds.right) {
                uint8_t a[256] = {}, b[256] = {}, name[32] = {};
                GetIndexedString(a, kStringListCodeNames, 56);
                GetIndexedString(b, kStringListObjectNames, 36);
                // Cut to 31 characters, which with the length byte fills the 32 bytes of the name.
                SetPascal(name, PascalText(a) + std::to_string(++column) + "_" + PascalText(b), 31);
                o->SetName(name);
            }
    }
    // Headers are merged in only when present, since an unset box at the origin could stretch the
    // panel.
    TbRect all = fb;
    if (headers)
        UnionRect(&all, hb);
    // Added after the naming loop and last in the chain. Columns spanning (20, 10, 60, 210) get a
    // panel of (15, 5, 66, 214).
    if (headers || fields)
        Add(&chain, Resize(Lined(MakeRect(Rect(all.top - 5, all.left - 5, all.bottom + 6, all.right + 4),
                                          Printer(Kind()) ? 0 : 4),
                                 Kind()),
                           2));
    return chain;
}

// ---- DNext

LayoutObject* AFormDNext::BuildFrame(const TbRect& S, TbRect* I, int16_t, int16_t height, bool fit)
{
    const int32_t T = S.top, L = S.left, R = S.right;
    LayoutObject* chain = MakeHeaderPicture(S);
    Add(&chain, MakePictureAt(TbPoint { int16_t(T + 10), int16_t(L + 10) }, 882));
    // Unlike AFormDSimple and AFormDMetallica, this look keeps its band and picture even when no
    // heading item was made, so the content starts 42 down in every case.
    Add(&chain, Resize(Lined(MakeFrameRect(Rect(T, L + 35, T + 32, R), 271, false), Kind()), 2));
    int16_t x = int16_t(L + 40);
    Add(&chain, HeaderItems(int16_t(T), int16_t(T + 32), &x, 256, false));
    if (TextObject* t = MakeTitle(Rect(T, x + 10, T + 32, R - 110)))
        Add(&chain, Resize(t, 2));
    Add(&chain, MakeDateTimeField(Rect(T + 8, R - 103, T + 24, R - 3), true));
    *I = Rect(T + 42, L + 10, S.bottom - 10, R - 10);
    // With T 0 the top is 42, so a height of 40 without a bar closes the list at 42 + 40 + 6 = 88.
    if (fit)
        I->bottom = int16_t(I->top + height + 6 + (fBarHeight ? fBarHeight + 2 * GetBarInset() : 0));
    return chain;
}

LayoutObject* AFormDNext::DecorateButtonBar(LayoutObject*, const TbRect&, TbRect* fieldArea, bool fit, int16_t)
{
    // The frame goes around the fields, not the bar. It ends 10 short of the area's bottom, and
    // the area is then cut by the same 10 so that both agree: a bottom of 300 becomes 290 for
    // each. Taking the 10 off the area first would shorten the frame twice.
    LayoutObject* r = MakeFrameRect(Rect(fieldArea->top, fieldArea->left, fieldArea->bottom - 10, fieldArea->right), 271, false);
    fieldArea->bottom = int16_t(fieldArea->bottom - 10);
    return Resize(Lined(r, Kind()), uint8_t(fit ? 2 : 2 | 4));
}

LayoutObject* AFormDNext::DecorateListColumns(const std::vector<int16_t>&, LayoutObject* headers, LayoutObject* fields)
{
    LayoutObject* chain = nullptr;
    TbRect hb {}, fb {};
    ChainBounds(headers, &hb, true);
    ChainBounds(fields, &fb, true);
    if (headers)
        Add(&chain, Lined(MakeLine(int16_t(hb.bottom + 2), 5, Width(hb), 0, 271), Kind()));
    if (fields) {
        Add(&chain, Lined(MakeFrameRect(Rect(fb.top - 2, fb.left - 2, fb.bottom + 3, fb.right + 2), 256, false), Kind()));
        const int16_t top = headers ? hb.top : fb.top;
        // The dividers end at fb.bottom + 3, the same height as the frame's lower edge, so they
        // meet it without passing it.
        for (LayoutObject* f = fields; f; f = f->GetNext())
            if (FieldLike(f) && f->GetNext())
                Add(&chain, Lined(MakeLine(top, int16_t(f->fBounds.right + 2), 0, int16_t(fb.bottom + 3 - top), 271), Kind()));
    }
    return chain;
}
