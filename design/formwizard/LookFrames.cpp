// The frames the looks build around the fields of a page (panels, the sample's
// picture, the title, the special fields, the room of the buttons) and the header
// bands of their list forms. Every builder returns its objects as one chain, those
// made first lying behind the later ones.
#include "design/formwizard/FormDecorator.h"

#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/FormChains.h"
#include "design/explorer/ExplorerGroups.h"
#include "design/toolkit/PictureLibrary.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>

namespace {

// Computes where a look's decorations go on a page and creates the objects for them. Each builder
// takes the page rectangle, adds what the sample's options call for to a ChainBuilder, and reports
// the room left for the fields, or the header's rectangle for lists. The creating methods give
// null when an item is not wanted or can't be made; the small helpers accept null, so the layout
// goes on and later items close up or fall back to other positions. Coordinates are worked out in
// 32 bits and narrowed when a rectangle is made.
int16_t Width(const TbRect& r) { return int16_t(r.right - r.left); }

// The order is top, left, bottom, right, unlike the x, y, width, height of some other rectangles.
// Results must fit 16 bits, as they are cut without a check.
TbRect Rect(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return TbRect { int16_t(top), int16_t(left), int16_t(bottom), int16_t(right) };
}

// Moves all four sides inwards: 0, 0, 100, 200 with 5 becomes 5, 5, 95, 195.
TbRect Inset(const TbRect& r, int16_t d)
{
    return Rect(r.top + d, r.left + d, r.bottom - d, r.right - d);
}

// Appends one object (or chain) to the chain being built.
struct ChainBuilder {
    LayoutObject* first = nullptr;
    LayoutObject* last = nullptr;
    LayoutObject* Add(LayoutObject* o)
    {
        // Null is passed straight back, so a creating call can be nested in Add and SetResize
        // without a test.
        if (o) {
            if (!first)
                first = o;
            // The tail is kept by ChainAppend through the pointer, while the head is set once, by
            // the first object added.
            ChainAppend(o, &last);
        }
        return o;
    }
};

void SetResize(LayoutObject* o, uint8_t flags)
{
    if (o)
        o->fResizeFlags = flags;
}

// Moves the object so that its bottom is the band's bottom.
void BottomAlign(LayoutObject* o, int16_t bottom)
{
    // An object with its bottom at 25 and a band ending at 39 moves down by 14; its height stays
    // as it is.
    if (o)
        o->Offset(0, int16_t(bottom - o->fBounds.bottom));
}

void NoLineWidth(LayoutObject* o)
{
    // The cast gives null for a null object and for one without a pen, and both are left alone.
    if (auto* d = dynamic_cast<DrawingObject*>(o))
        d->fDrawing.penWidth = d->fDrawing.penHeight = 0;
}

// Kinds 3 and 4 are the printed ones. Elsewhere 1 and 3 are treated together as pages, which makes
// 3 the printed page.
bool PrinterKind(int16_t kind) { return kind == 3 || kind == 4; }

} // namespace

// ---- Pictures and special fields

LayoutObject* AFormDecorator::MakePicture(int16_t number, bool asReference)
{
    // The program's pictures are referred to by minus their number, the library's by
    // their id.
    Handle copy = nullptr;
    int16_t reference = 0;
    // The sign chooses the source. A number of 5 takes program picture 5 and gives reference -5; a
    // number of -7 looks up id 7 in the structure's library and gives reference 7.
    if (number >= 1) {
        reference = int16_t(-number);
        // This copy is ours from the start, so unlike the library's item it needs no duplicating.
        copy = ProgramResourceCopy("PICT"_os, number);
    } else if (number > -32768 && HaveStructureFile()) {
        // The value -32768 is kept out above because its negative does not fit 16 bits.
        StructureFileScope scope;
        VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
        const int16_t index = library.FindIndexOfId(int16_t(-number));
        if (index >= 0) {
            reference = int16_t(-number);
            copy = library.LoadItem(index);
            // The loaded item stays the library's, so it is replaced by a duplicate. If that fails
            // the pointer is cleared, or the disposal below would free the library's own handle.
            if (copy && TbHandleDuplicate(&copy) != 0)
                copy = nullptr;
        }
    }
    // A picture starts with a 2-byte size and an 8-byte frame. Anything shorter than these 10
    // bytes can't be measured by the reads below.
    if (!copy || TbHandleGetSize(copy) < 10) {
        if (copy)
            TbHandleDispose(copy);
        return nullptr;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*copy);
    // The frame is stored as top, left, bottom, right at offsets 2, 4, 6 and 8. A top of 10 and a
    // bottom of 42 give a height of 32; an empty or reversed frame still gives 1.
    const int16_t h = std::max<int16_t>(int16_t(Read16(p + 6) - Read16(p + 2)), 1);
    const int16_t w = std::max<int16_t>(int16_t(Read16(p + 8) - Read16(p + 4)), 1);
    LayoutObject* made = nullptr;
    if (asReference) {
        // A reference needs the picture's data just for its size, so the copy can go.
        TbHandleDispose(copy);
        auto* o = new (std::nothrow) LibraryImageObject(Editor());
        if (!o)
            return nullptr;
        NameNewObject(o);
        o->SetLibraryId(reference);
        made = o;
    } else {
        auto* o = new (std::nothrow) ImageObject(Editor());
        if (!o) {
            TbHandleDispose(copy);
            return nullptr;
        }
        NameNewObject(o);
        // The copy goes to the object here and is not disposed of afterwards, unlike on the
        // failure path above.
        o->SetPicture(copy);
        made = o;
    }
    // Placed at the origin in the picture's natural size; the caller moves it from there.
    made->fBounds = Rect(0, 0, h, w);
    return made;
}

LayoutObject* AFormDecorator::MakePictureAt(TbPoint at, int16_t number)
{
    LayoutObject* o = MakePicture(number, false);
    auto* image = dynamic_cast<ImageObject*>(o);
    // Covers both a null result and an object of another type, which goes back unchanged.
    if (!image)
        return o;
    o->Offset(at.h, at.v);
    image->fDisplayMode = 0;
    image->fTransparent = 1;
    // Automatic colours (indexes 1000 and 1001).
    o->fForeColor = -1;
    o->fBackColor = -2;
    return o;
}

LayoutObject* AFormDecorator::MakeProgramPictureRef(const TbRect& rect, int16_t number, uint8_t displayMode, bool filled)
{
    // The picture is looked for beforehand, so no reference to a missing one is created. Zero and
    // negative numbers are refused because this method deals with program pictures alone.
    if (number <= 0 || RectEmpty(rect) || !TbResourceGet("PICT"_os, number))
        return nullptr;
    auto* o = new (std::nothrow) LibraryImageObject(Editor());
    if (!o)
        return nullptr;
    NameNewObject(o);
    o->SetLibraryId(int16_t(-number));
    o->fBounds = rect;
    o->fDisplayMode = displayMode;
    // A filled picture is opaque and hides what lies behind it.
    o->fTransparent = filled ? 0 : 1;
    return o;
}

LayoutObject* AFormDecorator::MakeHeaderPicture(const TbRect& rect)
{
    const int16_t n = fSample->GetPicture();
    // List kinds 2 and 4 get no header picture, and 0 means that the sample has none. Callers take
    // null as leave to draw something else.
    if (RectEmpty(rect) || Kind() == 2 || Kind() == 4 || n == 0)
        return nullptr;
    auto* o = new (std::nothrow) LibraryImageObject(Editor());
    if (!o)
        return nullptr;
    NameNewObject(o);
    // Positive numbers are the program's pictures, the others the structure's.
    o->SetLibraryId(int16_t(-n));
    o->fBounds = rect;
    o->fDisplayMode = 2;
    return o;
}

VarObject* AFormDecorator::MakeRecordNumberField(const TbRect& rect, bool rightAligned)
{
    // Null unless the option is on and the kind is a page (1 or 3); callers then give its room to
    // the next item.
    if (!(Options() & kOptRecordNumber) || (Kind() != 1 && Kind() != 3))
        return nullptr;
    return MakeSpecialField(rect, 1000, rightAligned);
}

VarObject* AFormDecorator::MakePageControlField(const TbRect& rect, bool rightAligned)
{
    // The same two conditions as for the record number, with the option for several pages.
    if (!(Options() & kOptSeveralPages) || (Kind() != 1 && Kind() != 3))
        return nullptr;
    return MakeSpecialField(rect, 1004, rightAligned);
}

// ---- Classic

LayoutObject* AFormDecorator::BuildClassicFrame(const TbRect& S, bool panelLeft, bool vertical, int16_t W,
                                                TbRect* fieldArea, TbRect* buttonArea)
{
    (void)vertical;
    // Short names for the sides of the page; s is the depth of the title band.
    const int32_t T = S.top, L = S.left, B = S.bottom, R = S.right, s = SideSize();
    const bool page = Kind() == 1 || Kind() == 3;
    ChainBuilder c;
    // Added before everything else so that the frame of a printed page lies behind the rest.
    if (PrinterKind(Kind()))
        c.Add(MakeFrameRect(S, 268, false));
    const TbRect inner = Inset(S, 5);
    SetResize(c.Add(MakeHeaderPicture(inner)), 2 | 8);
    SetResize(c.Add(MakeRect(inner, 4)), uint8_t(page ? 2 | 8 : 2));
    SetResize(c.Add(MakeRect(Rect(T + 10, L + 10, T + 10 + s, R - 10), 3)), 2);
    // The items' band ends one above the title band's bottom. With T = 0 and s = 30 the title band
    // runs from 10 to 40 and the items from 20 to 39.
    const int16_t bandTop = int16_t(T + 20), bandBottom = int16_t(T + s + 9);
    if (panelLeft) {
        SetResize(c.Add(MakeRect(Rect(T + s + 9, L + 10, B - 10, L + W + 10), 3)), uint8_t(page ? 8 : 0));
        // A thin strip over the joint of title band and side panel, one pixel in from the panel's
        // sides so that its edges stay visible.
        c.Add(MakeFrameRect(Rect(T + s + 9, L + 11, T + s + 11, L + W + 9), 1001, false));
        c.Add(MakePictureAt(TbPoint { int16_t(T + 11), int16_t(L + 12) }, 898));
        // Here x is the right edge for the next item and moves leftwards. A record number 100 wide
        // at R - 20 puts the next one's right edge at R - 122.
        int32_t x = R - 20;
        for (int i = 0; i < 3; ++i) {
            const int32_t w = i == 1 ? 80 : 100;
            const TbRect box = Rect(bandTop, x - w, bandBottom, x);
            VarObject* f = i == 0 ? MakeRecordNumberField(box, true)
                                  : (i == 1 ? MakePageNumberField(box, true) : MakeDateTimeField(box, true));
            // An item that was not made leaves x alone, so no gap appears in the row.
            if (f) {
                BottomAlign(f, bandBottom);
                SetResize(f, 1);
                c.Add(f);
                // The real width is used, not the box's, because the field may come out with other
                // bounds.
                x -= Width(f->fBounds) + 2;
            }
        }
        if (TextObject* t = MakeTitle(Rect(T + 11, L + W + 20, T + 11 + s, R - 20))) {
            // The title's top is set again here, as the made object need not start at the top of
            // the rectangle asked for.
            t->Offset(0, int16_t(T + 11 - t->fBounds.top));
            SetResize(t, 2);
            c.Add(t);
        }
        *fieldArea = Rect(T + s + 20, L + W + 20, B - 10, R - 10);
        *buttonArea = Rect(T + s + 10, L + 10, B - 10, L + W + 10);
    } else {
        // The mirrored arrangement: the panel stands at the right, and the items run from the
        // left.
        SetResize(c.Add(MakeRect(Rect(T + s + 10, R - W - 10, B - 10, R - 10), 3)), uint8_t(page ? 8 | 1 : 1));
        SetResize(c.Add(MakeFrameRect(Rect(T + s + 9, R - W - 9, T + s + 11, R - 11), 1001, false)), 1);
        SetResize(c.Add(MakePictureAt(TbPoint { int16_t(T + 11), int16_t(R - 44) }, 898)), 1);
        // Now x is the left edge for the next item and grows. The title begins where the last item
        // ended.
        int32_t x = L + 20;
        for (int i = 0; i < 3; ++i) {
            const int32_t w = i == 1 ? 80 : 100;
            const TbRect box = Rect(bandTop, x, bandBottom, x + w);
            VarObject* f = i == 0 ? MakeRecordNumberField(box, false)
                                  : (i == 1 ? MakePageNumberField(box, false) : MakeDateTimeField(box, false));
            if (f) {
                BottomAlign(f, bandBottom);
                SetResize(f, 1);
                c.Add(f);
                x += Width(f->fBounds) + 2;
            }
        }
        if (TextObject* t = MakeTitle(Rect(T + 11, x, T + 11 + s, R - W - 20))) {
            t->Offset(0, int16_t(T + 11 - t->fBounds.top));
            SetResize(t, 2);
            c.Add(t);
        }
        *fieldArea = Rect(T + s + 20, L + 10, B - 10, R - W - 20);
        *buttonArea = Rect(T + s + 10, R - W - 10, B - 10, R - 10);
    }
    // Null when nothing at all could be made.
    return c.first;
}

// ---- XP and OSX pages

LayoutObject* AFormDecorator::BuildXPFrame(const TbRect& S, bool side, bool useGiven, int16_t given, TbRect* fieldArea)
{
    const int32_t T = S.top, L = S.left, B = S.bottom, R = S.right, s = SideSize();
    // The caller may give its own depth for the button side; otherwise the look's side size is
    // used.
    const int32_t d = useGiven ? given : s;
    // Starts at 0, which lies outside the ranges tested below. As the boxes show, 1 to 3 put the
    // buttons at the top, 4 to 6 at the right, 7 to 9 at the bottom and 10 to 12 at the left.
    int16_t p = 0;
    const bool buttons = GetButtonPosition(&p);
    ChainBuilder c;
    LayoutObject* picture = MakeHeaderPicture(Inset(S, 5));
    SetResize(c.Add(picture), 2 | 8);
    // The strip behind the buttons is made when no header picture takes its place, and for kind 1
    // alone.
    if (!picture && Kind() == 1 && buttons && (Options() & kOptResetPrint)) {
        // The bar's length plus 40, so a strip along the top or bottom covers the buttons even
        // where they run past the page. A bar of 500 on a page 400 wide gives 540 rather than 390.
        const int32_t wide = std::max<int32_t>(GetButtonBarExtent() + 40, s);
        TbRect box {};
        uint8_t resize = 0;
        if (p >= 4 && p <= 6)
            box = Rect(T + 5, R - s, B + 10, R + 5), resize = 8 | 1;
        else if (p >= 7 && p <= 9)
            box = Rect(B - 10 - s, L + 5, B - 10, L + 5 + std::max<int32_t>(wide, R - L - 10)), resize = 2 | 4;
        else if (p >= 10 && p <= 12)
            box = Rect(T + 5, L + 5, B - 5, L + 5 + s), resize = 8;
        else
            box = Rect(T + 5, L + 5, T + 5 + s, L + 5 + std::max<int32_t>(wide, R - L - 10)), resize = 2;
        SetResize(c.Add(MakeProgramPictureRef(box, 2024, 0, true)), resize);
    }
    bool made = false;
    if (side) {
        SetResize(c.Add(MakePageNumberField(Rect(T + 20, R - 100, T + s + 9, R - 20), true)), 1);
        SetResize(c.Add(MakeDateTimeField(Rect(T + 10, R - 115, T + 25, R - 15), true)), 1);
        TbRect title = Rect(T + 10, L + 15, T + 40, L + 215);
        // Buttons at the top push the title down by s, those at the left push it right by d.
        // Otherwise it starts at the page's upper left.
        if (p >= 1 && p <= 3)
            title = Rect(T + s + 10, L + 15, T + 2 * s + 10, R - 115);
        else if (p >= 7 && p <= 9)
            title = Rect(T + 10, L + 15, T + 10 + s, R - 130);
        else if (p >= 10 && p <= 12)
            title = Rect(T + 10, L + d + 15, T + 10 + s, R - 130);
        TextObject* t = MakeTitle(title);
        SetResize(c.Add(t), 2);
        // Without buttons at the top, bottom or left, the record number follows 50 after the
        // title, or after the title's left edge when there is none. The ranges below move it to
        // the right side instead.
        TbRect number = Rect(T + 10, (t ? t->fBounds.right : title.left) + 50, T + 25,
                             (t ? t->fBounds.right : title.left) + 150);
        if (p >= 1 && p <= 3)
            number = Rect(T + s + 10, R - 99, T + s + 25, R + 1);
        else if (p >= 7 && p <= 9)
            number = Rect(T + 10, R - 99, T + 25, R + 1);
        else if (p >= 10 && p <= 12)
            number = Rect(T + 10, R - 114, T + 25, R - 14);
        VarObject* n = MakeRecordNumberField(number, true);
        c.Add(n);
        made = t || n;
        // The fields start 39 down when a title or record number stands above them, else 4. With s
        // = 40 and buttons at the top, a titled page has its fields at T + 79.
        const int32_t A = made ? 39 : 4;
        *fieldArea = Rect(T + A, L + 26, B - 10, R - 15);
        // The room of the buttons is added after the general area is set, on the one side they
        // occupy.
        if (p >= 1 && p <= 3)
            fieldArea->top = int16_t(fieldArea->top + s);
        if (p >= 10 && p <= 12)
            fieldArea->left = int16_t(fieldArea->left + d);
    } else {
        VarObject* n = MakeRecordNumberField(Rect(T + 10, R - s - 120, T + 25, R - s - 20), true);
        BottomAlign(n, int16_t(T + 25));
        c.Add(n);
        const int16_t bandTop = int16_t(T + 20), bandBottom = int16_t(T + s + 9);
        int32_t x = L + 20;
        if (VarObject* pg = MakePageNumberField(Rect(bandTop, x, bandBottom, x + 80), false)) {
            BottomAlign(pg, bandBottom);
            c.Add(pg);
            // The date follows the page number when there is one, and otherwise takes its place at
            // L + 20.
            x = pg->fBounds.right + 2;
        }
        if (VarObject* dt = MakeDateTimeField(Rect(bandTop, x, bandBottom, x + 100), false)) {
            BottomAlign(dt, bandBottom);
            c.Add(dt);
        }
        // The title starts at 15 from the form's origin whatever the page's left is.
        TextObject* t = MakeTitle(Rect(T + 10, 15, T + 10 + s, R - d - 120));
        SetResize(c.Add(t), 2);
        made = t || n;
        // The same two starts as above. The right edge gives up d + 20 when there are buttons, and
        // reaches R when there are none.
        const int32_t A = made ? 39 : 4;
        *fieldArea = Rect(T + A, L + 26, B - 10, buttons ? R - d - 20 : R);
    }
    return c.first;
}

LayoutObject* AFormDecorator::BuildOSXFrame(const TbRect& S, bool side, bool useGiven, int16_t given,
                                            TbRect* fieldArea)
{
    const int32_t T = S.top, L = S.left, B = S.bottom, R = S.right, s = SideSize();
    const int32_t cs = useGiven ? given : s;
    int16_t p = 0;
    const bool buttons = GetButtonPosition(&p);
    ChainBuilder c;
    SetResize(c.Add(MakeHeaderPicture(Inset(S, 5))), 2 | 8);
    if (side) {
        // Buttons at the top take a strip s deep, so the record number moves below it.
        const int32_t top = p >= 1 && p <= 3 ? T + s + 16 : T + 16;
        const int32_t left = p >= 10 && p <= 12 ? R - 99 : R - 109;
        VarObject* n = MakeRecordNumberField(Rect(top, left, top + 15, left + 100), true);
        BottomAlign(n, int16_t(top + 15));
        c.Add(n);
        // The page number and date run leftwards from the record number. With one 100 wide they
        // start at R - 122, without it at R - 20.
        int32_t x = n ? R - Width(n->fBounds) - 22 : R - 20;
        const int16_t bandTop = int16_t(T + 20), bandBottom = int16_t(T + s + 9);
        if (VarObject* pg = MakePageNumberField(Rect(bandTop, x - 80, bandBottom, x), true)) {
            BottomAlign(pg, bandBottom);
            SetResize(pg, 1);
            c.Add(pg);
            x -= Width(pg->fBounds) + 2;
        }
        if (VarObject* dt = MakeDateTimeField(Rect(bandTop, x - 100, bandBottom, x), true)) {
            BottomAlign(dt, bandBottom);
            SetResize(dt, 1);
            c.Add(dt);
        }
        TbRect title = Rect(T + 16, L + 24, T + s + 16, R - 124);
        if (p >= 1 && p <= 3)
            title = Rect(T + s + 16, L + 24, T + 2 * s + 16, R - 124);
        else if (p >= 10 && p <= 12)
            title = Rect(T + 16, L + cs + 24, T + s + 16, R - 124);
        TextObject* t = MakeTitle(title);
        // Uses the rectangle finally chosen, so the title keeps its top for each button position.
        if (t)
            t->Offset(0, int16_t(title.top - t->fBounds.top));
        SetResize(c.Add(t), 2);
        const bool made = t || n;
        // The fields start below whatever stands above them. With s = 40 and buttons at the top
        // that is 73 with a title or record number and 40 without; with buttons at the bottom or
        // left it is 39 or 0, and in the other cases 33 or 0.
        int32_t A = 0;
        if (p >= 1 && p <= 3)
            A = made ? s + 33 : s;
        else if (p >= 7 && p <= 12)
            A = made ? 39 : 0;
        else
            A = made ? 33 : 0;
        *fieldArea = Rect(T + A, p >= 10 && p <= 12 ? L + cs + 24 : L + 24, B - 20, R - 24);
    } else {
        VarObject* n = MakeRecordNumberField(Rect(T + 16, R - s - 116, T + 31, R - s - 16), true);
        BottomAlign(n, int16_t(T + 31));
        c.Add(n);
        const int16_t bandTop = int16_t(T + 20), bandBottom = int16_t(T + s + 9);
        int32_t x = L + 20;
        if (VarObject* pg = MakePageNumberField(Rect(bandTop, x, bandBottom, x + 80), false)) {
            BottomAlign(pg, bandBottom);
            c.Add(pg);
            // The next item starts 2 after the field's real right edge, not after the 80 reserved
            // for it.
            x = pg->fBounds.right + 2;
        }
        if (VarObject* dt = MakeDateTimeField(Rect(bandTop, x, bandBottom, x + 100), false)) {
            BottomAlign(dt, bandBottom);
            c.Add(dt);
        }
        // The left edge is 24 from the form's origin and does not follow L.
        TextObject* t = MakeTitle(Rect(T + 16, 24, T + s + 16, R - cs - 124));
        SetResize(c.Add(t), 2);
        const bool made = t || n;
        *fieldArea = Rect(made ? T + 39 : T, L + 24, B - 20, buttons ? R - cs - 24 : R);
    }
    return c.first;
}

// ---- XP and OSX list headers

namespace {

// What sets the two list headers apart. The band height also tells the shared builder which of
// them it is making.
struct ListHeaderShape {
    int16_t band;       // the band's height
    int16_t titleInset; // from the last item and from the right edge
};

} // namespace

// Lays out the list header for both looks: items with dividing lines from the left, the date at
// the right, the title between. The rectangle given back starts below what was made, and its
// bottom depends on whether the buttons sit in the header.
static LayoutObject* BuildListHeaderOf(AFormDecorator& look, const ListHeaderShape& shape, const TbRect& S,
                                       TbRect* header, int16_t blockWidth, int16_t headerHeight, bool buttonsInHeader)
{
    const int32_t T = S.top, L = S.left, R = S.right, band = shape.band;
    const int16_t kind = look.Kind();
    const bool printer = PrinterKind(kind);
    ChainBuilder c;
    c.Add(look.MakeHeaderPicture(S));
    bool madeItem = false;
    int32_t x = L;
    for (int i = 0; i < 3; ++i) {
        // Cut at the list's right edge, so a narrow list gives a smaller box and not one that
        // sticks out.
        const TbRect box = Rect(T, x + 2, T + band, std::min<int32_t>(x + 102, R));
        VarObject* f = nullptr;
        if (i == 0)
            f = look.MakePageControlField(box, false);
        else if (i == 1)
            f = look.MakePageNumberField(box, false);
        else
            f = look.MakeRecordNumberField(box, false);
        if (!f)
            continue;
        madeItem = true;
        c.Add(f);
        // From L = 0 the first box is 2 to 102. A page control filling it puts its line at 105 and
        // the next box at 107.
        x = f->fBounds.right + (i == 0 ? 3 : 2);
        if (LayoutObject* line = look.MakeLine(int16_t(T), int16_t(x), 0, int16_t(band), 271)) {
            // On paper the line gets a pen width of 0.
            if (printer)
                NoLineWidth(line);
            c.Add(line);
        }
    }
    const int32_t titleLeft = x + shape.titleInset;
    int32_t titleRight = R - shape.titleInset;
    // The title never runs beyond 600, whatever the list's width.
    if (shape.band == 50 || R >= 625)
        titleRight = std::min<int32_t>(titleRight, 600);
    TextObject* title = nullptr;
    // When the items have used up the room there is no title, and the code below must cope with
    // null.
    if (titleRight > titleLeft)
        title = look.MakeTitle(Rect(T, titleLeft, T + band, titleRight));
    if (title) {
        // With a header height given the title hangs 5 below the top; without one it stands 10
        // above the band's bottom.
        if (headerHeight > 0)
            title->Offset(0, int16_t(T + 5 - title->fBounds.top));
        else
            title->Offset(0, int16_t(T + band - 10 - title->fBounds.bottom));
        title->fResizeFlags = 2;
        c.Add(title);
    }
    VarObject* date = look.MakeDateTimeField(Rect(T, R - 103, T + band, R - 3), true);
    if (date) {
        madeItem = true;
        const TbRect& f = date->fBounds;
        // The box is added before the date so that it lies behind it. Its top is kept from rising
        // above the list.
        if (LayoutObject* box = look.MakeFrameRect(
                Rect(std::max<int32_t>(f.top - 1, T), f.left - 2, T + band, f.right + 3), 270, true)) {
            if (printer)
                NoLineWidth(box);
            c.Add(box);
        }
        c.Add(date);
    }
    header->left = S.left;
    header->right = S.right;
    // The whole band counts as used once it holds an item. With a title alone the header starts
    // right under it, and with nothing made it starts at the top of the list.
    header->top = int16_t(madeItem || !title ? T + band : (title ? title->fBounds.bottom : T + band));
    if (!madeItem && !title)
        header->top = S.top;
    // Without buttons the header takes the rest of the rectangle. With them its height follows
    // from the buttons: from a top of 50, a header height of 20 ends at 86, while a block width of
    // 24 with no header height ends at 80.
    if (!buttonsInHeader)
        header->bottom = S.bottom;
    else if (headerHeight > 0)
        header->bottom = int16_t(header->top + headerHeight + 16);
    else
        header->bottom = int16_t(header->top + blockWidth + 6);
    return c.first;
}

LayoutObject* AFormDecorator::BuildXPListHeader(const TbRect& s, TbRect* header, int16_t blockWidth,
                                                int16_t headerHeight, bool buttonsInHeader)
{
    return BuildListHeaderOf(*this, ListHeaderShape { 50, 15 }, s, header, blockWidth, headerHeight, buttonsInHeader);
}

LayoutObject* AFormDecorator::BuildOSXListHeader(const TbRect& s, TbRect* header, int16_t blockWidth,
                                                 int16_t headerHeight, bool buttonsInHeader)
{
    // A lower band and a wider inset than the XP header; all else is shared.
    return BuildListHeaderOf(*this, ListHeaderShape { 40, 24 }, s, header, blockWidth, headerHeight, buttonsInHeader);
}
