#include "design/formeditor/ObjectKnobs.h"

#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Resources.h"

#include <algorithm>

namespace {

struct KnobPlace {
    int32_t mask;
    int16_t number;
};
// Drawing and hit order.
constexpr KnobPlace kOrder[8] = { { 1, 1 }, { 2, 2 }, { 16, 7 }, { 64, 5 }, { 128, 6 }, { 4, 3 }, { 8, 4 }, { 32, 8 } };

bool Contains(const TbRect& r, TbPoint p) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

// Where the knob of that mask sits on the rectangle, false when it is not present.
// `wide` and `tall` are the widths the middle knobs are tested with.
bool KnobPoint(const TbRect& r, int32_t mask, int32_t wide, int32_t tall, TbPoint* at)
{
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    const bool hasRight = r.right != r.left, hasBottom = r.bottom != r.top;
    const bool midH = width > 4 * wide, midV = height > 4 * tall;
    const int16_t midX = int16_t(r.left + width / 2), midY = int16_t(r.top + height / 2);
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

std::unique_ptr<CObjectResizeKnob> gResizeKnobs;
std::unique_ptr<CObjectBuildingKnob> gBuildingKnobs;
bool gKnobsStarted = false;

} // namespace

CObjectResizeKnob_Base::~CObjectResizeKnob_Base() = default;

TbRect CObjectResizeKnob_Base::KnobRect(TbPoint p, int32_t mask) const
{
    // One centred width-by-height rectangle serves drawing and hitting alike.
    const int16_t w = GetKnobWidth(mask), h = GetKnobHeight(mask);
    TbRect r;
    r.top = int16_t(p.v - h / 2);
    r.left = int16_t(p.h - w / 2);
    r.bottom = int16_t(r.top + h);
    r.right = int16_t(r.left + w);
    return r;
}

void CObjectResizeKnob_Base::DrawKnob(VPainter& painter, TbPoint point, int32_t mask) const
{
    const TbRect r = KnobRect(point, mask);
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    VPicture* picture = fPicturesLoaded ? GetKnobBitmap(mask) : nullptr;
    if (picture) {
        picture->x = r.left;
        picture->y = r.top;
        picture->width = r.right - r.left;
        picture->height = r.bottom - r.top;
        painter.DrawPicture(*picture, 1.0);
    } else {
        painter.InvertRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

void CObjectResizeKnob_Base::DrawKnobs(VPainter& painter, const TbRect& rect, int32_t masks) const
{
    for (const KnobPlace& k : kOrder) {
        if (masks != 0 && !(masks & k.mask))
            continue;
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
        if (KnobPoint(rect, k.mask, GetMaxKnobWidth(), GetMaxKnobHeight(), &at) && Contains(KnobRect(at, k.mask), point))
            return k.number;
    }
    return 0;
}

bool CObjectResizeKnob_Base::LoadKnobPicture(int16_t number, std::unique_ptr<VPicture>* bitmap)
{
    bitmap->reset();
    Handle h = TbResourceGet(MakeOSType('P', 'I', 'C', 'T'), number);
    if (!h)
        return false;
    const int32_t size = TbResourceGetSize(h);
    if (size > 10 && *h)
        bitmap->reset(new VPicture(*h, size, kImagePict));
    TbResourceRelease(h);
    if (*bitmap && (!(*bitmap)->GetImageData() || (*bitmap)->width <= 0 || (*bitmap)->height <= 0))
        bitmap->reset();
    return *bitmap != nullptr;
}

CObjectResizeKnob::CObjectResizeKnob(int16_t pictureNumber) : fPicture(pictureNumber) { ReloadKnobPictures(); }

CObjectResizeKnob::~CObjectResizeKnob() = default;

bool CObjectResizeKnob::LoadKnobPictures()
{
    fWidth = fHeight = 0;
    if (!LoadKnobPicture(fPicture, &fBitmap))
        return false;
    fWidth = int16_t(fBitmap->width);
    fHeight = int16_t(fBitmap->height);
    return true;
}

CObjectBuildingKnob::CObjectBuildingKnob(const int16_t (&pictures)[8])
{
    std::copy(std::begin(pictures), std::end(pictures), fPictures);
    ReloadKnobPictures();
}

CObjectBuildingKnob::~CObjectBuildingKnob() = default;

int CObjectBuildingKnob::IndexOfMask(int32_t mask)
{
    for (int i = 0; i < 8; ++i)
        if (mask == (1 << i))
            return i;
    return -1;
}

VPicture* CObjectBuildingKnob::GetKnobBitmap(int32_t mask) const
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
    bool all = true;
    fMaxWidth = fMaxHeight = 0;
    for (int i = 0; i < 8; ++i) {
        fWidths[i] = fHeights[i] = 0;
        if (!LoadKnobPicture(fPictures[i], &fBitmaps[i])) {
            all = false;
            continue;
        }
        fWidths[i] = int16_t(fBitmaps[i]->width);
        fHeights[i] = int16_t(fBitmaps[i]->height);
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
    gKnobsStarted = false;
    gResizeKnobs.reset();
    gBuildingKnobs.reset();
}

CObjectResizeKnob* ResizeKnobs()
{
    if (!gKnobsStarted)
        return nullptr;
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
