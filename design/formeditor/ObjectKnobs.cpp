/*
 * Places, draws and hit-tests the knobs around a rectangle, and keeps two shared knob sets that
 * load their pictures from resources. Drawing and hitting walk the same kOrder table and go
 * through KnobPoint for the centre and KnobRect for the area, so a knob is hit where it is drawn.
 * Each picture is rendered offscreen, recoloured by KnobTint, recorded again and kept as a cached
 * bitmap. ResizeKnobs and BuildingKnobs give null until StartObjectKnobs has been called, and
 * again after StopObjectKnobs, which frees both sets.
 */
#include "design/formeditor/ObjectKnobs.h"

#include "forms/windows/VCachedBitmap.h"
#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/VPainter.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

struct KnobPlace {
    int32_t mask;
    int16_t number;
};
// Drawing and hit order.
constexpr KnobPlace kOrder[8] = { { 1, 1 }, { 2, 2 }, { 16, 7 }, { 64, 5 }, { 128, 6 }, { 4, 3 }, { 8, 4 }, { 32, 8 } };

// Top and left edges count as inside, bottom and right do not, so an empty rectangle holds no
// point.
bool Contains(const TbRect& r, TbPoint p) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

// Where the knob of that mask sits on the rectangle, false when it is not present.
// `wide` and `tall` are the widths the middle knobs are tested with.
bool KnobPoint(const TbRect& r, int32_t mask, int32_t wide, int32_t tall, TbPoint* at)
{
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    const bool hasRight = r.right != r.left, hasBottom = r.bottom != r.top;
    // A middle knob needs more than four knob widths: with knobs 7 wide, an edge of 28 has none
    // and an edge of 29 has one.
    const bool midH = width > 4 * wide, midV = height > 4 * tall;
    // Halving the width instead of the sum of the edges keeps the division on a non-negative
    // number for a normal rectangle: left -10 and right 21 give -10 + 15 = 5.
    const int16_t midX = int16_t(r.left + width / 2), midY = int16_t(r.top + height / 2);
    // On a rectangle without width the right knobs would fall on the left ones, and without height
    // the bottom ones on the top ones, so those are reported as not present. The point is filled
    // in even then; only the result tells whether to use it.
    switch (mask) {
    case 1: *at = { r.top, r.left }; return true;
    case 2: *at = { r.top, r.right }; return hasRight;
    case 16: *at = { r.top, midX }; return midH;
    case 64: *at = { midY, r.left }; return midV;
    case 128: *at = { midY, r.right }; return midV && hasRight;
    case 4: *at = { r.bottom, r.left }; return hasBottom;
    case 8: *at = { r.bottom, r.right }; return hasBottom && hasRight;
    case 32: *at = { r.bottom, midX }; return hasBottom && hasRight && midH;
    default: return false;
    }
}

// Owned here. The accessors hand out plain pointers into these, which StopObjectKnobs makes
// invalid.
std::unique_ptr<CObjectResizeKnob> gResizeKnobs;
std::unique_ptr<CObjectBuildingKnob> gBuildingKnobs;
bool gKnobsStarted = false;

} // namespace

// Defined here and not in the header, where VCachedBitmap is only declared.
CObjectResizeKnob_Base::~CObjectResizeKnob_Base() = default;

TbRect CObjectResizeKnob_Base::KnobRect(TbPoint p, int32_t mask) const
{
    // One centred width-by-height rectangle serves drawing and hitting alike.
    const int16_t w = GetKnobWidth(mask), h = GetKnobHeight(mask);
    TbRect r;
    // Right and bottom are taken from left and top, not from the centre, so odd sizes keep their
    // full width: a 7 wide knob at 100 runs from 97 to 104, an 8 wide one from 96 to 104.
    r.top = int16_t(p.v - h / 2);
    r.left = int16_t(p.h - w / 2);
    r.bottom = int16_t(r.top + h);
    r.right = int16_t(r.left + w);
    return r;
}

void CObjectResizeKnob_Base::DrawKnob(VPainter& painter, TbPoint point, int32_t mask) const
{
    const TbRect r = KnobRect(point, mask);
    // A set reports size 0 for a picture it has not loaded and for a mask it does not know, which
    // ends here.
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    VCachedBitmap* bitmap = fPicturesLoaded ? GetKnobBitmap(mask) : nullptr;
    if (bitmap && painter.GetDC()) {
        int32_t ox = 0, oy = 0;
        painter.GetOrigin(&ox, &oy);
        // The bitmap goes straight to the device context, so the painter's origin has to be added;
        // InvertRect goes through the painter and takes the rectangle as it is.
        bitmap->DrawScaled(painter.GetDC(), r.left + ox, r.top + oy, r.right - r.left, r.bottom - r.top);
    } else {
        painter.InvertRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

void CObjectResizeKnob_Base::DrawKnobs(VPainter& painter, const TbRect& rect, int32_t masks) const
{
    for (const KnobPlace& k : kOrder) {
        if (masks != 0 && !(masks & k.mask))
            continue;
        // The bottom middle knob is tested with its own width and the other masks with that of the
        // top middle one, since the pictures of a set may differ in size.
        const int32_t wide = GetKnobWidth(k.mask == 32 ? 32 : 16);
        TbPoint at;
        if (KnobPoint(rect, k.mask, wide, GetKnobHeight(64), &at))
            DrawKnob(painter, at, k.mask);
    }
}

int16_t CObjectResizeKnob_Base::HitTestKnobs(const TbRect& rect, TbPoint point) const
{
    for (const KnobPlace& k : kOrder) {
        TbPoint at;
        // The first match wins, so where knobs overlap the order of kOrder decides. While no
        // picture is loaded the sizes are 0, the rectangles are empty and the answer is 0.
        if (KnobPoint(rect, k.mask, GetMaxKnobWidth(), GetMaxKnobHeight(), &at) && Contains(KnobRect(at, k.mask), point))
            return k.number;
    }
    return 0;
}

namespace {

struct Hsv {
    double h, s, v; // hue 0-6, saturation and value 0-1
};

Hsv ToHsv(double r, double g, double b)
{
    const double high = std::max({ r, g, b }), low = std::min({ r, g, b }), span = high - low;
    // Black has no highest part to divide by and gets saturation 0. Greys have no span, so their
    // hue stays 0.
    Hsv out { 0, high > 0 ? span / high : 0, high };
    if (span > 0) {
        if (high == r)
            out.h = std::fmod((g - b) / span + 6, 6);
        else if (high == g)
            out.h = (b - r) / span + 2;
        else
            out.h = (r - g) / span + 4;
    }
    return out;
}

void FromHsv(const Hsv& c, double* r, double* g, double* b)
{
    const int sector = int(c.h) % 6;
    const double f = c.h - std::floor(c.h);
    // p is the lowest part, q falls and t rises across the sector. Hue 5.5 at full saturation and
    // value gives q = 0.5, so red 1, green 0, blue 0.5 come back.
    const double p = c.v * (1 - c.s), q = c.v * (1 - c.s * f), t = c.v * (1 - c.s * (1 - f));
    switch (sector) {
    case 0: *r = c.v, *g = t, *b = p; break;
    case 1: *r = q, *g = c.v, *b = p; break;
    case 2: *r = p, *g = c.v, *b = t; break;
    case 3: *r = p, *g = q, *b = c.v; break;
    case 4: *r = t, *g = p, *b = c.v; break;
    default: *r = c.v, *g = p, *b = q; break;
    }
}

} // namespace

uint32_t KnobTint(uint32_t rgb, const RGBColor& tint)
{
    // The tint's own value is not used. With a pure blue tint (hue 4, saturation 1) the grey
    // 0x808080 becomes 0x000080, white becomes 0x0000FF and black stays black.
    const Hsv with = ToHsv(tint.red / 65535.0, tint.green / 65535.0, tint.blue / 65535.0);
    Hsv c = ToHsv(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    c.h = with.h;
    c.s = with.s;
    double r = 0, g = 0, b = 0;
    FromHsv(c, &r, &g, &b);
    // Rounding instead of cutting off lets a part that went through the division by 255 return to
    // the same byte.
    auto byte = [](double x) { return uint32_t(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

bool CObjectResizeKnob_Base::LoadKnobPicture(int16_t number, std::unique_ptr<VCachedBitmap>* bitmap)
{
    // Emptied first, so a false result leaves null behind and not the picture of an earlier load.
    bitmap->reset();
    Handle h = TbResourceGet(MakeOSType('P', 'I', 'C', 'T'), number);
    if (!h)
        return false;
    TbRect frame;
    const int32_t size = TbResourceGetSize(h);
    if (size <= 10 || !*h || !PictureFrame(h, false, &frame) || frame.right <= frame.left || frame.bottom <= frame.top) {
        TbResourceRelease(h);
        return false;
    }
    const int16_t w = int16_t(frame.right - frame.left), ht = int16_t(frame.bottom - frame.top);
    const TbRect bounds { 0, 0, ht, w };
    TbPort* world = nullptr;
    // The depth of 32 is what lets the loop below treat each pixel as one uint32_t.
    if (TbOffscreenNew(&world, 32, bounds, 0) != noErr) {
        TbResourceRelease(h);
        return false;
    }
    Handle recorded = nullptr;
    {
        // The inner block ends, and the former port is back, before the offscreen world is
        // disposed.
        PortSetter into(world);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        // Parts the picture leaves unpainted are white, and so take the tint at full value.
        TbRectErase(bounds);
        const PictRenderResult drawn = PictRender(reinterpret_cast<const uint8_t*>(*h), size, bounds);
        TbResourceRelease(h);
        if (drawn == kPictRendered) {
            // Every pixel takes the highlight's hue and saturation and keeps its own
            // value, so the knobs follow the highlight colour whatever the pictures hold.
            const RGBColor tint = TbOrd6510();
            // Cairo needs a flush before its pixels are touched directly and a mark_dirty
            // afterwards, or it may work with stale contents.
            cairo_surface_flush(world->surface);
            uint8_t* pixels = cairo_image_surface_get_data(world->surface);
            const int32_t stride = cairo_image_surface_get_stride(world->surface);
            for (int32_t y = 0; y < ht; ++y) {
                // The stride is in bytes and can exceed the width of a row, so the row is found on
                // the byte pointer before the cast.
                auto* row = reinterpret_cast<uint32_t*>(pixels + int64_t(y) * stride);
                for (int32_t x = 0; x < w; ++x)
                    row[x] = (row[x] & 0xFF000000u) | KnobTint(row[x] & 0xFFFFFF, tint);
            }
            cairo_surface_mark_dirty(world->surface);
            const TbBitMap bits = TbPortSurfaceBits(*world);
            TbPictureRecordBegin(bounds);
            TbBitsCopy(bits, bounds, bounds, 0, nullptr);
            recorded = TbPictureRecordEnd();
        }
    }
    TbOffscreenDispose(world);
    if (!recorded)
        return false;
    // The mask (black where the knob shows) lets what is under the knob through
    // around its shape.
    Handle mask = TbResourceGet(MakeOSType('M', 'A', 'S', 'K'), number);
    // The mask may be null. Both handles are given back right after this, each in its own way: the
    // recording is disposed as memory, the mask released as a resource.
    auto made = std::make_unique<VCachedBitmap>(recorded, mask, w, ht);
    TbHandleDispose(recorded);
    if (mask)
        TbResourceRelease(mask);
    if (made->IsEmpty())
        return false;
    *bitmap = std::move(made);
    return true;
}

// A virtual call from a constructor reaches the override of the class being built, here
// LoadKnobPictures of this class; the abstract base could not make it.
CObjectResizeKnob::CObjectResizeKnob(int16_t pictureNumber) : fPicture(pictureNumber) { ReloadKnobPictures(); }

CObjectResizeKnob::~CObjectResizeKnob() = default;

bool CObjectResizeKnob::LoadKnobPictures()
{
    // Zeroed first, so a failed reload does not keep the size of a bitmap that is gone.
    fWidth = fHeight = 0;
    if (!LoadKnobPicture(fPicture, &fBitmap))
        return false;
    fWidth = int16_t(fBitmap->Width());
    fHeight = int16_t(fBitmap->Height());
    return true;
}

CObjectBuildingKnob::CObjectBuildingKnob(const int16_t (&pictures)[8])
{
    // The numbers must be in place before the reload, which reads them.
    std::copy(std::begin(pictures), std::end(pictures), fPictures);
    ReloadKnobPictures();
}

CObjectBuildingKnob::~CObjectBuildingKnob() = default;

int CObjectBuildingKnob::IndexOfMask(int32_t mask)
{
    // Mask 16 gives 4, the place of the top middle knob in the arrays; 0 and combined masks such
    // as 3 give -1.
    for (int i = 0; i < 8; ++i)
        if (mask == (1 << i))
            return i;
    return -1;
}

VCachedBitmap* CObjectBuildingKnob::GetKnobBitmap(int32_t mask) const
{
    const int i = IndexOfMask(mask);
    return i < 0 ? nullptr : fBitmaps[i].get();
}

int16_t CObjectBuildingKnob::GetKnobWidth(int32_t mask) const
{
    const int i = IndexOfMask(mask);
    return i < 0 ? int16_t(0) : fWidths[i];
}

int16_t CObjectBuildingKnob::GetKnobHeight(int32_t mask) const
{
    const int i = IndexOfMask(mask);
    return i < 0 ? int16_t(0) : fHeights[i];
}

bool CObjectBuildingKnob::LoadKnobPictures()
{
    // One missing picture does not stop the others from loading, but it makes the whole set count
    // as not loaded, so the accessor tries all eight again at the next request.
    bool all = true;
    fMaxWidth = fMaxHeight = 0;
    for (int i = 0; i < 8; ++i) {
        fWidths[i] = fHeights[i] = 0;
        if (!LoadKnobPicture(fPictures[i], &fBitmaps[i])) {
            all = false;
            continue;
        }
        fWidths[i] = int16_t(fBitmaps[i]->Width());
        fHeights[i] = int16_t(fBitmaps[i]->Height());
        // The maxima cover the loaded pictures and start from 0 on each load.
        fMaxWidth = std::max(fMaxWidth, fWidths[i]);
        fMaxHeight = std::max(fMaxHeight, fHeights[i]);
    }
    return all;
}

// The sets are made on first use after the start: the form editor starts before the
// program's resource files (and pictures) are there. A set made while its pictures
// were missing loads them again when next asked for.
void StartObjectKnobs() { gKnobsStarted = true; }

void StopObjectKnobs()
{
    // With the flag down the accessors give null and cannot make a set again after it was freed.
    gKnobsStarted = false;
    gResizeKnobs.reset();
    gBuildingKnobs.reset();
}

CObjectResizeKnob* ResizeKnobs()
{
    if (!gKnobsStarted)
        return nullptr;
    // A reload works on the same object, so pointers handed out earlier stay valid until the stop.
    if (!gResizeKnobs)
        gResizeKnobs = std::make_unique<CObjectResizeKnob>(kResizeKnobPicture);
    else if (!gResizeKnobs->PicturesLoaded())
        gResizeKnobs->ReloadKnobPictures();
    return gResizeKnobs.get();
}

CObjectBuildingKnob* BuildingKnobs()
{
    if (!gKnobsStarted)
        return nullptr;
    if (!gBuildingKnobs)
        gBuildingKnobs = std::make_unique<CObjectBuildingKnob>(kBuildingKnobPictures);
    else if (!gBuildingKnobs->PicturesLoaded())
        gBuildingKnobs->ReloadKnobPictures();
    return gBuildingKnobs.get();
}
