// The Classic, XP, OSX and Web looks, and the decorator of a look number.
#include "design/formwizard/Looks.h"

#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/ButtonBar.h"
#include "design/formwizard/DrawnLooks.h"
#include "design/formwizard/FormChains.h"
#include "design/formwizard/WizardData.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds form pages and list forms as chains of layout objects for four looks, and turns a look
// number into the decorator that draws it. A page frame places the button bar, draws the frame
// around it and leaves in `fieldArea` the room for fields. A list form lays out its columns first,
// then shifts labels and fields down under the header and passes the resulting heights to the
// sample as markers. XP and OSX share one page routine and one list routine, steered by a table of
// numbers and a flag. Page building in these two looks also rewrites members such as `fSide`,
// which later calls on the same decorator read.
int16_t Width(const TbRect& r) { return int16_t(r.right - r.left); }
int16_t Height(const TbRect& r) { return int16_t(r.bottom - r.top); }

// Takes 32-bit values so that callers can add and subtract coordinates freely; the result is cut
// to 16 bits here. The order is top, left, bottom, right, unlike the left-first order of many
// other rectangle helpers.
TbRect Rect(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return TbRect { int16_t(top), int16_t(left), int16_t(bottom), int16_t(right) };
}

constexpr int32_t kGreyLine = 0xA8A8A8;
constexpr int32_t kWhite = 0xFFFFFF;

void Add(LayoutObject** chain, LayoutObject* o) { *chain = ChainJoin(*chain, o); }

// Overwrites the flags instead of adding to them, and accepts null, so the result of a Make call
// can be passed straight in.
void SetResize(LayoutObject* o, uint8_t flags)
{
    if (o)
        o->fResizeFlags = flags;
}

void ToLayer(LayoutObject* chain, uint8_t layer)
{
    // Objects with a non-zero `fSelected` keep the layer they have.
    for (LayoutObject* o = chain; o; o = o->GetNext())
        if (o->fSelected == 0)
            o->SetLayer(layer);
}

bool Unnamed(const LayoutObject* o)
{
    // The buffer starts zeroed, so an object that writes no name counts as unnamed too.
    uint8_t n[32] = {};
    o->GetName(n);
    return n[0] == 0;
}

void NoLineWidth(LayoutObject* o)
{
    // The cast gives null both for a null pointer and for an object that is no DrawingObject;
    // either way nothing happens.
    if (auto* d = dynamic_cast<DrawingObject*>(o))
        d->fDrawing.penWidth = d->fDrawing.penHeight = 0;
}

void SetRGB(LayoutObject* o, int32_t rgb)
{
    // The colour is held in two places, the drawing record and the object's own field, and both
    // are set so that they agree.
    if (auto* d = dynamic_cast<DrawingObject*>(o))
        d->fDrawing.foreColor = d->fForeColor = rgb;
}

// Bar positions run clockwise in threes: 1 to 3 top, 4 to 6 right, 7 to 9 bottom, 10 to 12 left. A
// position of 0, the starting value in the callers, matches none of them.
bool Top(int16_t p) { return p >= 1 && p <= 3; }
bool Right(int16_t p) { return p >= 4 && p <= 6; }
bool Bottom(int16_t p) { return p >= 7 && p <= 9; }
bool Left(int16_t p) { return p >= 10 && p <= 12; }

// The numbers in which the XP and OSX page frames differ.
struct SideLook {
    bool osx;
    // With a horizontal bar the side size is the bar's height plus `horizontalExtra`: a bar 40
    // high gives 56 in XP and 69 in OSX. With a vertical bar it is `verticalSide`, however wide
    // the bar is.
    int16_t horizontalExtra, verticalSide, x0Plain, x0Outlined, stripTop, rightShift, leftShift, bottomShift,
        bottomLift;
};
constexpr SideLook kXP { false, 16, 88, 17, 5, 10, 10, 5, 10, 4 };
constexpr SideLook kOSX { true, 29, 96, 21, 9, 16, 7, 12, 16, 3 };

// The page frame of XP and OSX: the bar on its side, the frame around the fields, a
// line between them. `side` is the look's side size, rewritten.
void BuildSidePage(AFormDecorator& look, const SideLook& k, int16_t* side, bool* sideFlagOut, int16_t* labelAxis,
                   const TbRect& S, TbRect* fieldArea, LayoutObject** chain)
{
    const int32_t T = S.top, L = S.left, B = S.bottom, R = S.right;
    // The side size is read before it is rewritten below, so `g` starts from what the last page on
    // this decorator left there.
    int32_t g = *side;
    int16_t p = 0;
    LayoutObject* bar = look.BuildButtonBar(S, false, &p);
    bool sideFlag = true, useGiven = true;
    TbRect box {};
    ChainBounds(bar, &box, false);
    const int32_t W = Width(box), H = Height(box);
    if (bar) {
        int32_t D = 0;
        if (Top(p) || Bottom(p)) {
            *side = int16_t(H + k.horizontalExtra);
            // Cleared for top and bottom bars only; the frame builders receive it together with
            // `g`.
            useGiven = false;
            D = H + 10;
        } else {
            if (Right(p))
                sideFlag = false;
            *side = k.verticalSide;
            D = W + 10;
        }
        // `g` is the larger of the incoming side size and the bar's extent plus 10. With 78 coming
        // in, a bar 60 wide keeps 78 and a bar 80 wide gives 90.
        g = std::max(g, D);
    }
    *sideFlagOut = sideFlag;
    // From here `s` is the new side size and `g` the size given to the frame; the two often
    // differ. A bar 40 high at the top in XP, with 78 coming in, has s = 56 and g = 78.
    const int32_t s = *side;
    LayoutObject* frame = k.osx ? look.BuildOSXFrame(S, sideFlag, useGiven, int16_t(g), fieldArea)
                                : look.BuildXPFrame(S, sideFlag, useGiven, int16_t(g), fieldArea);
    *chain = frame;
    // Without a bar the frame alone is the page. It was built with the old side size, and only
    // afterwards does the side become 0.
    if (!bar) {
        *side = 0;
        return;
    }
    TbRect inner {};
    ChainBounds(bar, &inner, true);
    // The bar is measured in two ways; when both give the same left edge the strip starts at
    // `x0Plain`, otherwise further left at `x0Outlined`.
    const int32_t x0 = box.left == inner.left ? k.x0Plain : k.x0Outlined;
    TbRect strip {};
    if (Top(p))
        strip = Rect(k.stripTop, x0, B, R - 5);
    else if (Right(p))
        strip = Rect(k.stripTop, R + (78 - W) / 2 - s + k.rightShift, B, R);
    else if (Bottom(p)) {
        // The strip must be taken from the field area before that is shortened. In XP with s = 56
        // and a field bottom of 400, the strip starts at 354 and the fields then end at 340.
        strip = Rect(fieldArea->bottom - s + k.bottomShift, x0, B, R - 5);
        fieldArea->bottom = int16_t(fieldArea->bottom - s - k.bottomLift);
    } else
        strip = Rect(k.stripTop, (78 - W) / 2 + k.leftShift, B, R);
    look.FitButtonBar(&bar, strip);
    TbRect placed {};
    // Measured again because fitting may have moved the bar; the dividing line and the label axis
    // depend on where it ended up.
    ChainBounds(bar, &placed, true);
    const int32_t w = Width(placed);
    LayoutObject* line = nullptr;
    if (!k.osx) {
        if (Top(p))
            SetResize(line = look.MakeLine(int16_t(T + s), int16_t(L), int16_t(std::max<int32_t>(w + 37, R - L)), 0, 271), 2);
        else if (Right(p))
            SetResize(line = look.MakeLine(int16_t(T), int16_t(R - s + 5), 0, int16_t(B - T + 10), 271), 8 | 1);
        else if (Bottom(p))
            SetResize(line = look.MakeLine(int16_t(B - s - 10), int16_t(L), int16_t(std::max<int32_t>(w + 37, R - L)), 0, 271),
                      2 | 4);
        else
            SetResize(line = look.MakeLine(int16_t(T), int16_t(L + s), 0, int16_t(B - T + 10), 271), 8);
    } else {
        const bool horizontal = Top(p) || Bottom(p);
        // Horizontal lines are placed by the side size `s`, vertical ones by the frame size `g`.
        const int32_t at = Top(p) ? T + s : (Bottom(p) ? B - s - 20 : (Right(p) ? R - g : L + g));
        const bool shorter = horizontal ? (R - L) - Width(placed) > 29 : (B - T) - Height(placed) > 29;
        if (horizontal) {
            const int32_t from = shorter ? L + 19 : placed.left - 5, length = shorter ? R - L - 19 : Width(placed) + 15;
            line = look.MakeLine(int16_t(at), int16_t(from), int16_t(length), 0, 271);
            SetResize(line, uint8_t(Bottom(p) ? 2 | 4 : 2));
        } else {
            const int32_t from = shorter ? T + 20 : placed.top - 5, length = shorter ? B - T - 29 : Height(placed) + 15;
            line = look.MakeLine(int16_t(from), int16_t(at), 0, int16_t(length), 271);
            SetResize(line, uint8_t(Right(p) ? 8 | 1 : 8));
        }
        // Only OSX passes an axis. It becomes the bar's right edge, but at least 100, or 0 when
        // that edge equals the axis already stored. PlaceLabelAndField takes 0 as no axis.
        // Vertical bars leave the old value as it is.
        if (horizontal && labelAxis)
            *labelAxis = placed.right == *labelAxis ? int16_t(0) : std::max<int16_t>(placed.right, 100);
    }
    if (line)
        line->fAppearance = 4;
    // The bar's background pieces stretch across its strip.
    for (LayoutObject* o = bar; o; o = o->GetNext()) {
        // Named objects are skipped, so they keep the places FitButtonBar gave them. The test has
        // to come before the renaming further down.
        if (!Unnamed(o))
            continue;
        // A copy of the bounds: each branch changes only the direction across the strip, and the
        // other two edges stay as fitted.
        TbRect b = o->fBounds;
        if (Top(p))
            b.top = int16_t(T + 3), b.bottom = int16_t(T + s - 2);
        else if (Right(p))
            b.left = int16_t(R - s + 7), b.right = int16_t(R + 1);
        else if (Bottom(p))
            b.top = int16_t(B - s - 7), b.bottom = int16_t(B - 13);
        else
            b.left = int16_t(L + 4), b.right = int16_t(L + s - 2);
        o->SetBounds(b);
        look.RenameObject(o);
        if (auto* picture = dynamic_cast<ImageObject*>(o))
            picture->fDisplayMode = 2;
    }
    *chain = ChainJoin(ChainJoin(frame, line), bar);
}

int16_t ListWidth(const std::vector<int16_t>& widths, int16_t from, int16_t gap)
{
    // Summed in 32 bits and capped at 32000, so that many wide columns cannot overflow the 16-bit
    // result. Widths 100 and 50 from 6 with a gap of 12 give 6 + 112 + 62 = 180; the gap after the
    // last column is counted.
    int32_t x = from;
    for (int16_t w : widths)
        x += w + gap;
    return int16_t(std::min<int32_t>(x, 32000));
}

// The list form of XP and OSX.
LayoutObject* BuildSideList(AFormDecorator& look, bool osx, const std::vector<int16_t>& widths)
{
    const ColumnSpacing sp = look.GetColumnSpacing();
    const bool screen = look.Kind() == 2;
    const bool printer = look.Kind() == 3 || look.Kind() == 4;
    int16_t p = 0;
    // As wide as the form: its columns, or its bar when that is longer.
    const int16_t right = std::max<int16_t>({ ListWidth(widths, sp.margin, sp.gap), look.GetButtonBarExtent(), 100 });
    LayoutObject* bar = look.BuildButtonBar(Rect(0, 0, kOpenSize, right), false, &p);
    TbRect barBox {};
    ChainBounds(bar, &barBox, false);
    // Room the header band must leave for the bar: its height plus 10, or 0 without a bar.
    const int16_t c = bar ? int16_t(Height(barBox) + 10) : int16_t(0);
    for (LayoutObject* o = bar; o; o = o->GetNext())
        if (Unnamed(o))
            look.RenameObject(o);
    std::vector<int16_t> separators;
    int16_t x = sp.margin;
    LayoutObject* fields = nullptr;
    LayoutObject* labels = nullptr;
    look.LayOutColumns(widths, &separators, &x, &fields, &labels);
    TbRect header {};
    LayoutObject* band = osx ? look.BuildOSXListHeader(Rect(0, 0, kOpenSize, right), &header, c, 0, bar != nullptr)
                             : look.BuildXPListHeader(Rect(0, 0, kOpenSize, right), &header, c, 0, bar != nullptr);
    // With no band to supply a margin, the header starts 7 lower.
    if (!band)
        header.top = int16_t(header.top + 7);
    // Collapses the header, so that the labels start right below its top.
    if (!bar)
        header.bottom = header.top;
    ToLayer(band, 1);
    if (bar) {
        look.FitButtonBar(&bar, Rect(header.top, 8, header.bottom, right));
        // The line under the bar and the picture behind it use this box, so it has to be the bar's
        // final place.
        ChainBounds(bar, &barBox, true);
    }
    look.DecorateListColumns(widths, labels, fields);
    // The header row and the detail line under the header band.
    TbRect lb {}, fb {};
    // Labels and fields are each measured, moved to their row and measured again. The fields' row
    // depends on the moved labels, and everything drawn later depends on both final boxes.
    ChainBounds(labels, &lb, true);
    const int16_t labelsTop = int16_t(header.bottom + sp.a);
    if (labels)
        ChainOffset(labels, 0, int16_t(labelsTop - lb.top));
    ChainBounds(labels, &lb, true);
    ChainBounds(fields, &fb, true);
    // Fields go `sp.a` below the labels, or take the labels' row when there are none.
    if (fields)
        ChainOffset(fields, 0, int16_t((labels ? lb.bottom + sp.a : labelsTop) - fb.top));
    ChainBounds(fields, &fb, true);
    LayoutObject* behind = nullptr;
    // The picture extends 4 beyond the fields at the sides and 2 above and below.
    if (screen && fields)
        SetResize(behind = look.MakeProgramPictureRef(Rect(fb.top - 2, fb.left - 4, fb.bottom + 2, fb.right + 4),
                                                      osx ? 2082 : 2025, 0, false),
                  2);
    if (screen && labels)
        if (LayoutObject* r = look.MakeRect(Rect(lb.top - 4, lb.left - 2, lb.bottom + 4, lb.right + 2), 0)) {
            SetRGB(r, kWhite);
            SetResize(r, 2);
            Add(&behind, r);
        }
    LayoutObject* lines = nullptr;
    bool first = true;
    // Draws a divider before each field or variable except the first, in the middle of the gap to
    // its left: a field at 118 with a gap of 12 gets its line at 112. Other objects in the chain
    // are passed over and do not use up the exemption of the first.
    for (LayoutObject* f = fields; f; f = f->GetNext()) {
        if (!f->IsField() && !f->IsVariable())
            continue;
        if (first) {
            first = false;
            continue;
        }
        const int16_t at = int16_t(f->fBounds.left - sp.gap / 2);
        // Dividers start at the labels when there are any, so that they cross both rows.
        const int16_t top = labels ? lb.top : fb.top;
        if (LayoutObject* l = look.MakeLine(top, at, 0, int16_t(fb.bottom - top), 271)) {
            SetRGB(l, kGreyLine);
            if (printer)
                NoLineWidth(l);
            Add(&lines, l);
        }
        // The count is taken before the separator joins the chain, so it includes the divider line
        // just added.
        if (screen)
            Add(&lines, look.MakeSeparator(Rect(top, at, fb.bottom, at), int32_t(ChainCount(lines)), true));
    }
    LayoutObject* tail = nullptr;
    if (bar) {
        if (LayoutObject* l = look.MakeLine(int16_t(barBox.bottom + 17), int16_t(fb.left - 2), int16_t(Width(fb) + 4), 0, 271)) {
            l->fAppearance = 4;
            Add(&tail, l);
        }
        // This inner `band` is a picture behind the bar and hides the header band of the same
        // name, which still leads the returned chain. The picture goes to the front of `behind`,
        // ahead of the field picture and the white box.
        if (look.Options() & kOptResetPrint)
            if (LayoutObject* band = look.MakeProgramPictureRef(barBox, 2024, 0, false)) {
                band->fResizeFlags = 2;
                behind = ChainJoin(band, behind);
            }
    }
    const int16_t headerLine = int16_t(fb.top - 1);
    const int16_t detail = int16_t(fb.bottom + 3);
    // The second and third markers coincide. Fields from 60 to 76 give 59, 79, 79 and 82.
    look.Sample()->SetMarkers(headerLine, detail, detail, int16_t(detail + 3));
    // The joins fix the chain's order: header band, backgrounds, bar, the line under it, labels,
    // fields, and the column dividers last.
    return ChainJoin(ChainJoin(ChainJoin(ChainJoin(ChainJoin(band, behind), bar), tail), ChainJoin(labels, fields)),
                     lines);
}

void SetAnchorsOnColumns(AFormDecorator& look, LayoutObject* headers, LayoutObject* fields)
{
    // A preview leaves the flags alone.
    if (look.Preview())
        return;
    for (LayoutObject* chain : { headers, fields })
        for (LayoutObject* o = chain; o; o = o->GetNext())
            o->fResizeFlags = uint8_t(o->fResizeFlags | 2);
}

TextObject* CaptionBelow(AFormDecorator& look, LayoutObject* object, const std::string& text)
{
    if (!object)
        return nullptr;
    // The caption box begins at the object's bottom edge, is 12 high and reaches 5 past each side,
    // so a caption may be 10 wider than its object.
    const TbRect& b = object->fBounds;
    TextObject* t = look.MakeTextInRect(text, 1012, Rect(b.bottom, b.left - 5, b.bottom + 12, b.right + 5));
    if (t)
        t->fJustification = 11;
    return t;
}

int16_t WideBarExtent(const AFormDecorator& look)
{
    Handle record = nullptr;
    AButtonFamily* family = look.Sample()->GetButtonFamily(&record);
    // Without a usable button record the extent is 0, which lets the other widths decide in
    // BuildSideList. The size is checked before the count is read from the record.
    if (!family || !record || TbHandleGetSize(record) < kButtonRecordHead)
        return 0;
    const int16_t count = Read16(reinterpret_cast<const uint8_t*>(*record) + 4);
    // Each button takes its own size plus 48, with another 48 for the bar: five buttons of size 32
    // need 80 * 5 + 48 = 448.
    return int16_t((family->ButtonSize() + 48) * count + 48);
}

} // namespace

bool WizardLookOfNumber(int16_t number, WizardLook* look)
{
    // The test mirrors the enumerators of WizardLook, with 9 left out, so the cast gives a named
    // value. A new look needs its number here and a case in CreateDecorator. On false, `*look` is
    // not written.
    if ((number >= 1 && number <= 8) || number == 10 || number == 11) {
        *look = WizardLook(number);
        return true;
    }
    return false;
}

std::vector<std::string> WizardLookNames()
{
    std::vector<std::string> names;
    for (int16_t item = 1; item < 256; ++item) {
        // Cleared on each pass, so an item that fills in nothing reads as empty and ends the list.
        // The first byte is the length, which leaves room for 255 characters.
        uint8_t text[256] = {};
        GetIndexedString(text, kLookNamesList, item);
        // An empty item ends the list even if texts follow: item 9 names no look, yet it needs
        // some text for 10 and 11 to be reached.
        if (text[0] == 0)
            break;
        names.push_back(PascalText(text));
    }
    return names;
}

// ---- Classic

void AFormClassic::BuildPageFrame(const TbRect& S, TbRect* fieldArea, LayoutObject** chain)
{
    // Puts a vertical bar in the panel that the classic frame sets aside, and cuts the strip for a
    // horizontal bar out of the field frame. Unlike XP and OSX it leaves `fSide` unchanged.
    int16_t p = 0;
    LayoutObject* bar = BuildButtonBar(S, false, &p);
    const bool panelLeft = !(bar && p >= 4 && p <= 6);
    const bool vertical = bar && IsVerticalBar(p);
    TbRect box {};
    ChainBounds(bar, &box, false);
    int16_t W = fSide;
    // The panel grows for a large bar but never drops below `fSide`: with 36, a bar 40 across
    // gives 50 and a bar 20 across stays at 36.
    if (bar)
        W = std::max<int16_t>(fSide, int16_t((vertical ? Width(box) : Height(box)) + 10));
    TbRect F {}, buttons {};
    *chain = BuildClassicFrame(S, panelLeft, vertical, W, &F, &buttons);
    TbRect strip = buttons;
    // The strip is taken from `F` before `F` gives up that space plus 10. With F from 10 to 400
    // and W = 50, a top strip covers 10 to 60 and the fields' frame then starts at 70.
    if (bar && !vertical) {
        if (Top(p)) {
            strip = Rect(F.top, F.left, F.top + W, F.right);
            F.top = int16_t(F.top + W + 10);
        } else {
            strip = Rect(F.bottom - W, F.left, F.bottom, F.right);
            F.bottom = int16_t(F.bottom - W - 10);
        }
        if (LayoutObject* band = MakeRect(strip, 3)) {
            band->fResizeFlags = uint8_t(Top(p) ? 2 : 2 | 4);
            *chain = ChainJoin(*chain, band);
        }
    }
    if (LayoutObject* r = MakeRect(F, 3)) {
        r->fResizeFlags = 2 | 8;
        *chain = ChainJoin(*chain, r);
    }
    *fieldArea = Rect(F.top + 5, F.left + 5, F.bottom - 5, F.right - 5);
    if (bar) {
        FitButtonBar(&bar, Rect(strip.top + 5, strip.left + 5, strip.bottom - 5, strip.right - 5));
        *chain = ChainJoin(*chain, bar);
    }
}

// Columns are laid out before the frame, because the frame's size comes from where the last column
// and the moved fields end.
LayoutObject* AFormClassic::BuildListForm(const std::vector<int16_t>& widths)
{
    const ColumnSpacing sp = GetColumnSpacing();
    const bool printer = Kind() == 3 || Kind() == 4;
    std::vector<int16_t> separators;
    int16_t x = int16_t(fSide + 8);
    LayoutObject* fields = nullptr;
    LayoutObject* labels = nullptr;
    LayOutColumns(widths, &separators, &x, &fields, &labels);
    TbRect lb {}, fb {};
    ChainBounds(labels, &lb, true);
    if (labels)
        ChainOffset(labels, 0, int16_t(fSide + 15 - lb.top));
    ChainBounds(labels, &lb, true);
    ChainBounds(fields, &fb, true);
    // Fields start 2 below this height. That puts them 4 under the labels, with the line from the
    // next step in between, or at `fSide` + 17 without labels.
    const int16_t below = labels ? int16_t(lb.bottom + 2) : int16_t(fSide + 15);
    LayoutObject* decoration = nullptr;
    if (labels)
        if (LayoutObject* l = MakeLine(int16_t(lb.bottom + 1), int16_t(fSide + 8), int16_t(x - fSide - 8), 0, 271)) {
            if (printer)
                NoLineWidth(l);
            Add(&decoration, l);
        }
    if (fields)
        ChainOffset(fields, 0, int16_t(below + 2 - fb.top));
    ChainBounds(fields, &fb, true);
    TbRect F {}, buttons {};
    LayoutObject* frame = BuildClassicFrame(Rect(0, 0, fb.bottom + 15, x + 10), true, false, 40, &F, &buttons);
    ToLayer(frame, 1);
    const int16_t top = labels ? lb.top : fb.top;
    int16_t left = int16_t(fSide + 8);
    // Each separator is the right edge of a column. The box reaches 2 beyond the column on both
    // sides, and a divider follows in the gap except after the last one. With left 44, edge 144
    // and gap 10, the box spans 42 to 146, the divider is at 149 and the next column starts at
    // 154.
    for (size_t i = 0; i < separators.size(); ++i) {
        const int16_t edge = separators[i];
        Add(&decoration, MakeRect(Rect(top - 1, left - 2, fb.bottom + 2, edge + 2), 3));
        if (i + 1 < separators.size())
            Add(&decoration, MakeLine(int16_t(top - 1), int16_t(edge + sp.gap / 2), 0, int16_t(fb.bottom - top + 3), 271));
        left = int16_t(edge + sp.gap);
    }
    // The last marker equals the bottom given to the classic frame, so the two must change
    // together.
    Sample()->SetMarkers(int16_t(fb.top - 1), int16_t(fb.bottom + 3), int16_t(fb.bottom + 3), int16_t(fb.bottom + 15));
    return ChainJoin(ChainJoin(frame, decoration), ChainJoin(labels, fields));
}

// ---- XP

bool AFormXP::PlaceGroup(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                         LayoutObject** decoration)
{
    int32_t count = 0;
    bool unnamed = false;
    std::string title;
    fSample->GetGroupInfo(group, &count, &unnamed, &title);
    // Only an unnamed group in a form of kind 3 gets a box; other groups go to the base unchanged.
    if (!unnamed || Kind() != 3)
        return AFormDecorator::PlaceGroup(rect, group, item, chain, decoration);
    // The base gets a smaller rectangle, so that the contents still fit after being shifted into
    // the box.
    const bool ok = AFormDecorator::PlaceGroup(Rect(rect.top, rect.left, rect.bottom - 20, rect.right - 30), group,
                                               item, chain, decoration);
    if (ok && *chain) {
        TbRect b {};
        // Measured before the shift, so the box keeps the original corner and the contents sit 15
        // in and 10 down. The extra 20 at the bottom leaves 10 below the shifted contents.
        ChainBounds(*chain, &b, true);
        ChainOffset(*chain, 15, 10);
        if (LayoutObject* box = MakeRect(Rect(b.top, b.left, b.bottom + 20, rect.right - 15), 0))
            *chain = ChainJoin(box, *chain);
    }
    return ok;
}

void AFormXP::BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain)
{
    BuildSidePage(*this, kXP, &fSide, &fLastSideFlag, nullptr, page, fieldArea, chain);
}

LayoutObject* AFormXP::BuildListForm(const std::vector<int16_t>& widths) { return BuildSideList(*this, false, widths); }

TextObject* AFormXP::MakeCaptionBelow(LayoutObject* object, const std::string& text)
{
    return CaptionBelow(*this, object, text);
}

int16_t AFormXP::GetButtonBarExtent() const { return WideBarExtent(*this); }

void AFormXP::GetFormSizeAdjustment(int16_t* first, int16_t* second) const
{
    switch (Kind()) {
    case 1: {
        int16_t p = 0;
        // Since both results stay untouched here, a caller has to give them values beforehand.
        if (!GetButtonPosition(&p))
            return; // nothing written
        if (Top(p))
            *first = 0, *second = -10;
        else if (Left(p))
            *first = -15, *second = 0;
        else
            *first = 0, *second = 0;
        break;
    }
    case 2: *first = -16, *second = -10; break;
    case 3: *first = -15, *second = -20; break;
    default: *first = 0, *second = 0; break;
    }
}

LayoutObject* AFormXP::DecorateListColumns(const std::vector<int16_t>&, LayoutObject* headers, LayoutObject* fields)
{
    // The work lies in the flags set on the chains. Null means that no extra objects were made,
    // and BuildSideList does not use the result.
    SetAnchorsOnColumns(*this, headers, fields);
    return nullptr;
}

// ---- OSX

void AFormOSX::BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain)
{
    BuildSidePage(*this, kOSX, &fSide, &fLastSideFlag, &fLabelAxis, page, fieldArea, chain);
}

LayoutObject* AFormOSX::BuildListForm(const std::vector<int16_t>& widths) { return BuildSideList(*this, true, widths); }

TextObject* AFormOSX::MakeCaptionBelow(LayoutObject* object, const std::string& text)
{
    return CaptionBelow(*this, object, text);
}

int16_t AFormOSX::GetButtonBarExtent() const { return WideBarExtent(*this); }

void AFormOSX::GetFormSizeAdjustment(int16_t* first, int16_t* second) const
{
    switch (Kind()) {
    case 1: {
        *first = -24, *second = -20;
        // The defaults are already written, so a form without a button position keeps -24 and -20,
        // unlike XP, which writes nothing then. The branches below change only what differs: a
        // right bar gives -2 and -20, a left bar keeps both defaults.
        int16_t p = 0;
        if (!GetButtonPosition(&p))
            return;
        if (Right(p))
            *first = -2;
        else if (Bottom(p))
            *second = -3, *first = -19;
        else if (Top(p))
            *first = -19;
        break;
    }
    case 2: *first = -16, *second = -10; break;
    default: *first = 0, *second = 0; break;
    }
}

LayoutObject* AFormOSX::DecorateListColumns(const std::vector<int16_t>&, LayoutObject* headers, LayoutObject* fields)
{
    SetAnchorsOnColumns(*this, headers, fields);
    return nullptr;
}

void AFormOSX::PlaceLabelAndField(LayoutObject* label, LayoutObject* field, int16_t top, int16_t labelWidth,
                                  int16_t fieldWidth, int16_t labelHeight, int16_t fieldHeight, int16_t labelGap,
                                  bool labelsShown, const TbRect& rect)
{
    TbRect centred = rect;
    if (fLabelAxis != 0) {
        // The base centres on the middle of the rectangle: a rectangle whose middle is
        // half the axis.
        const int16_t c = int16_t(fLabelAxis / 2);
        // The largest half-width that stays inside `rect` on both sides of the axis. For a
        // rectangle from 20 to 400 and an axis of 300, c is 150 and half is 130, giving 20 to 280.
        // If c lies outside the rectangle, half is not positive and the original is used.
        const int16_t half = std::min<int16_t>(int16_t(c - rect.left), int16_t(rect.right - c));
        if (half > 0)
            centred = Rect(rect.top, c - half, rect.bottom, c + half);
    }
    AFormDecorator::PlaceLabelAndField(label, field, top, labelWidth, fieldWidth, labelHeight, fieldHeight, labelGap,
                                       labelsShown, centred);
}

// ---- Web lists

LayoutObject* AFormWeb::BuildListForm(const std::vector<int16_t>& widths)
{
    Handle record = nullptr;
    int16_t p = 0;
    // Buttons appear only in kinds 1 and 2, and only if the sample has a button family and a
    // position.
    const bool buttons = (Kind() == 1 || Kind() == 2) && fSample->GetButtonFamily(&record) && GetButtonPosition(&p);
    std::vector<int16_t> separators;
    int16_t x = 10;
    LayoutObject* fields = nullptr;
    LayoutObject* labels = nullptr;
    LayOutColumns(widths, &separators, &x, &fields, &labels);
    TbRect lb {}, fb {};
    if (labels)
        ChainOffset(labels, 0, 10);
    ChainBounds(labels, &lb, true);
    // The header ends 20 below the labels, or at 10 without labels; the fields start 2 further
    // down.
    const int16_t c = labels ? int16_t(lb.bottom + 20) : int16_t(10);
    ChainBounds(fields, &fb, true);
    if (fields)
        ChainOffset(fields, 0, int16_t(c + 2 - fb.top));
    ChainBounds(fields, &fb, true);
    // Without fields the detail row is empty and ends where the fields would have started.
    const int16_t d = fields ? fb.bottom : int16_t(c + 2);
    LayoutObject* boxes = nullptr;
    int16_t from = 8;
    // One box per column, covering label and field together, with 2 left free between neighbours:
    // edges at 110 and 220 give boxes from 8 to 111 and from 113 to 221.
    for (int16_t edge : separators) {
        Add(&boxes, MakeRect(Rect(8, from, d + 4, edge + 1), 0));
        from = int16_t(edge + 3);
    }
    // With buttons the footer is 30 deeper. The bar's strip is 32 high, from d + 9 to d + 41, and
    // so stays below the third marker at d + 6.
    const int16_t footer = int16_t(buttons ? d + 46 : d + 16);
    LayoutObject* bar = buttons ? BuildButtonBar(Rect(footer - 37, 10, footer - 5, std::max<int16_t>(x, 100)), true, &p)
                                : nullptr;
    fSample->SetMarkers(c, int16_t(d + 2), int16_t(d + 6), footer);
    return ChainJoin(ChainJoin(ChainJoin(boxes, bar), labels), fields);
}

// ---- The decorator of a look

std::unique_ptr<AFormDecorator> CreateDecorator(AFormSample* sample, bool preview)
{
    WizardLook look {};
    // A null sample or a number without a look gives null, so callers must test the result.
    if (!sample || !WizardLookOfNumber(sample->LookNumber(), &look))
        return nullptr;
    switch (look) {
    case WizardLook::Classic: return std::make_unique<AFormClassic>(sample, preview);
    case WizardLook::Web: return std::make_unique<AFormWeb>(sample, preview);
    case WizardLook::DSimple: return std::make_unique<AFormDSimple>(sample, preview);
    case WizardLook::DMetallica: return std::make_unique<AFormDMetallica>(sample, preview);
    case WizardLook::DLook3D: return std::make_unique<AFormDLook3D>(sample, preview);
    case WizardLook::DSimple3D: return std::make_unique<AFormDSimple3D>(sample, preview);
    case WizardLook::DNext: return std::make_unique<AFormDNext>(sample, preview);
    case WizardLook::DCactus: return std::make_unique<AFormDCactus>(sample, preview);
    case WizardLook::XP: return std::make_unique<AFormXP>(sample, preview);
    case WizardLook::OSX: return std::make_unique<AFormOSX>(sample, preview);
    }
    return nullptr;
}
