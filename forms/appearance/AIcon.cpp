/*
 * Draws a cached colour icon, either straight through a device context or pixel by pixel when its
 * colours must change. The constructor takes one use of the icon from the cache and the destructor
 * gives it back. Etched, lightened, look-coloured and mask drawing, and the hit test, share one
 * path: Render draws the icon off screen at its current size and recovers pixels and mask, and all
 * but the hit test then have Paint plot the masked pixels in the current port. Off-screen work
 * replaces the current port, so it is put back on both success and failure.
 */
#include "forms/appearance/AIcon.h"

#include "forms/windows/ColorIcons.h"
#include "forms/windows/IconCaches.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <cairo.h>

#include <cstring>
#include <vector>

namespace appearance {

LookIconColoursSource& TheLookIconColoursSource()
{
    // Stays null until a caller assigns through the returned reference; CurrentLookIconColours
    // then falls back to the current look.
    static LookIconColoursSource source = nullptr;
    return source;
}

LookIconColours CurrentLookIconColours()
{
    if (LookIconColoursSource source = TheLookIconColoursSource())
        return source();
    // A look colour holds red in its lowest byte, then green, then blue. Multiplying by 257
    // spreads a byte over 16 bits, so 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. A negative
    // answer gives the fallback grey instead.
    auto colour = [](int32_t code, uint16_t fallback) {
        const int32_t c = GetCurrentLookColor(code);
        if (c < 0)
            return RGBColor { fallback, fallback, fallback };
        return RGBColor { uint16_t((c & 0xFF) * 257), uint16_t((c >> 8 & 0xFF) * 257), uint16_t((c >> 16 & 0xFF) * 257) };
    };
    return LookIconColours { colour(26, 0), colour(20, 0xFFFF), colour(17, 0xC000), colour(21, 0x4000) };
}

// A negative size counts as 0, the icon's own size.
AIcon::AIcon(int16_t id, int16_t size) : id_(id), size_(size > 0 ? size : 0) { icon_ = GetCachedIcon(id); }

AIcon::~AIcon()
{
    if (icon_)
        ReleaseCachedIcon(id_, icon_);
}

bool AIcon::IsLoaded() const { return icon_ != nullptr; }

// A requested size wins over the icon's own; without a loaded icon the answer is 0, even if a size
// was asked for.
int16_t AIcon::Width() const { return icon_ ? int16_t(size_ ? size_ : icon_->icon->GetWidth()) : 0; }

int16_t AIcon::Height() const { return icon_ ? int16_t(size_ ? size_ : icon_->icon->GetHeight()) : 0; }

TbRect AIcon::RectAt(int16_t top, int16_t left) const
{
    return TbRect { top, left, int16_t(top + Height()), int16_t(left + Width()) };
}

bool AIcon::Draw(gdi::HDC dc, const TbRect& r) const
{
    if (icon_ == nullptr || dc == nullptr)
        return false;
    VIcon& icon = *icon_->icon;
    VPainter painter(dc, false);
    icon.SetPosition(r.left, r.top);
    if (size_ == 0) {
        painter.DrawIcon(icon, 0);
        return true;
    }
    // Another size: the mask and the colours stretched to the square.
    const int32_t w = icon.GetWidth(), h = icon.GetHeight();
    // Stretching needs both bitmaps at hand, so they are built here if either is missing.
    if ((icon.GetColorBitmap() == nullptr || icon.GetMaskBitmap() == nullptr) && !icon.BuildBitmaps(painter))
        return false;
    // The order matters: MERGEPAINT ORs in the inverted mask, turning the destination white where
    // the mask is black, then SRCAND ANDs the colours onto that white, which leaves them
    // unchanged.
    gdi::StretchBlt(dc, r.left, r.top, size_, size_, icon.GetMaskBitmap(), 0, 0, w, h, gdi::MERGEPAINT);
    gdi::StretchBlt(dc, r.left, r.top, size_, size_, icon.GetColorBitmap(), 0, 0, w, h, gdi::SRCAND);
    return true;
}

} // namespace appearance

// ---- Drawing into the current port, pixel by pixel where the colours change


namespace appearance {

namespace {

// The icon's pixels as 0xRRGGBB and its mask, read from two renderings over white and
// over black: a pixel of the mask is the same in both.
struct IconPixels {
    int32_t width = 0, height = 0;
    // Both vectors hold width × height entries, row by row without padding, so pixel (x, y) is at
    // y × width + x.
    std::vector<uint32_t> rgb;
    std::vector<bool> mask;
};

bool Render(const AIcon& icon, IconPixels& out)
{
    out.width = icon.Width();
    out.height = icon.Height();
    if (out.width <= 0 || out.height <= 0)
        return false;
    TbPort* saved = TbPortCurrent();
    std::vector<uint32_t> passes[2];
    for (int pass = 0; pass < 2; ++pass) {
        TbPort port;
        if (TbPortOpenSized(&port, int16_t(out.width), int16_t(out.height)) != noErr) {
            TbPortSetCurrent(saved);
            return false;
        }
        // A pixel the icon leaves alone reads 0xFFFFFF in the first pass and 0 in the second; one
        // it covers reads the same in both.
        const uint16_t back = pass == 0 ? 0xFFFF : 0;
        TbBackColorSet(RGBColor { back, back, back });
        const TbRect all { 0, 0, int16_t(out.height), int16_t(out.width) };
        TbRectErase(all);
        icon.Draw(TbPortGetDC(), all);
        // Cairo may hold back drawing, so the surface is flushed before its memory is read.
        cairo_surface_flush(port.surface);
        const unsigned char* data = cairo_image_surface_get_data(port.surface);
        const int stride = cairo_image_surface_get_stride(port.surface);
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) {
                uint32_t p;
                // Rows are stride bytes apart, which may exceed width × 4. The top byte is dropped
                // so that only the colour is compared.
                std::memcpy(&p, data + y * stride + x * 4, 4);
                passes[pass].push_back(p & 0xFFFFFF);
            }
        TbPortClose(&port);
    }
    TbPortSetCurrent(saved);
    out.rgb = passes[0];
    out.mask.resize(out.rgb.size());
    for (size_t i = 0; i < out.rgb.size(); ++i)
        out.mask[i] = passes[0][i] == passes[1][i];
    return true;
}

// Calls `colour` with 0xRRGGBB for masked pixels only and leaves the rest of the port untouched.
// The port's foreground colour is restored at the end.
template <class Colour>
void Paint(const IconPixels& px, int16_t top, int16_t left, Colour colour)
{
    RGBColor fore {};
    TbForeColorGet(&fore);
    for (int32_t y = 0; y < px.height; ++y)
        for (int32_t x = 0; x < px.width; ++x) {
            const size_t i = size_t(y * px.width + x);
            if (!px.mask[i])
                continue;
            TbForeColorSet(colour(px.rgb[i]));
            const TbRect dot { int16_t(top + y), int16_t(left + x), int16_t(top + y + 1), int16_t(left + x + 1) };
            TbRectPaint(dot);
        }
    TbForeColorSet(fore);
}

TbRect Placed(const AIcon& icon, const TbRect& rect, bool centred)
{
    if (!centred)
        return icon.RectAt(rect.top, rect.left);
    // Half the spare room goes above: a 16-high icon in a rectangle from 10 to 30 starts at 12. A
    // larger icon gives a negative offset and overhangs the rectangle.
    const int16_t top = int16_t(rect.top + (rect.bottom - rect.top - icon.Height()) / 2);
    const int16_t left = int16_t(rect.left + (rect.right - rect.left - icon.Width()) / 2);
    return icon.RectAt(top, left);
}

} // namespace

void AIcon::GetSize(int16_t* width, int16_t* height) const
{
    *width = Width();
    *height = Height();
}

bool AIcon::Draw(const TbRect& rect, bool etched, bool centred) const
{
    if (icon_ == nullptr) {
        // Direct plotting is only a fallback for an icon the cache did not supply; etched and
        // centred have no effect on it.
        if (!direct_)
            return false;
        TbColorIcon* plotted = TbIconLoadColor(id_);
        const bool drawn = TbIconPlotColor(rect, plotted);
        TbIconDisposeColor(plotted);
        return drawn;
    }
    const TbRect at = Placed(*this, rect, centred);
    if (!etched)
        return Draw(TbPortGetDC(), at);
    IconPixels px;
    if (!Render(*this, px))
        return false;
    // The weights add up to 100, so the result stays within 0 to 65535. Against the threshold
    // 32775, grey 127 (32639) counts as dark and grey 128 (32896) as light.
    auto luminance = [](uint32_t rgb) {
        const uint32_t r = (rgb >> 16 & 0xFF) * 257, g = (rgb >> 8 & 0xFF) * 257, b = (rgb & 0xFF) * 257;
        return (30 * r + 59 * g + 11 * b) / 100;
    };
    // Erased only after Render has succeeded, so a failure leaves the rectangle as it was. The
    // offset copy goes first so that the one in place covers it.
    TbRectErase(rect);
    Paint(px, int16_t(at.top + 1), int16_t(at.left + 1),
        [&](uint32_t rgb) { return luminance(rgb) > 32775 ? RGBColor { 0xFFFF, 0xFFFF, 0xFFFF } : RGBColor { 0, 0, 0 }; });
    Paint(px, at.top, at.left, [&](uint32_t rgb) {
        return luminance(rgb) > 32775 ? RGBColor { 0xFFFF, 0xFFFF, 0xFFFF } : RGBColor { 0x4040, 0x4040, 0x4040 };
    });
    return true;
}

bool AIcon::DrawAt(int16_t v, int16_t h, bool etched) const
{
    return Draw(TbRect { v, h, int16_t(v + 16), int16_t(h + 16) }, etched, false);
}

bool AIcon::DrawTransformed(const TbRect& rect, bool centred, bool lighten) const
{
    if (icon_ == nullptr)
        return false;
    const TbRect at = Placed(*this, rect, centred);
    if (!lighten)
        return Draw(TbPortGetDC(), at);
    IconPixels px;
    if (!Render(*this, px))
        return false;
    Paint(px, at.top, at.left, [](uint32_t rgb) {
        // Averages the widened byte with 65535: 0 becomes 32767 and 255 stays 65535.
        auto half = [](uint32_t b) { return uint16_t(((b & 0xFF) * 257 + 65535) / 2); };
        return RGBColor { half(rgb >> 16), half(rgb >> 8), half(rgb) };
    });
    return true;
}

bool AIcon::DrawInLookColours(const TbRect& rect, bool centred) const
{
    if (icon_ == nullptr)
        return false;
    IconPixels px;
    if (!Render(*this, px))
        return false;
    const TbRect at = Placed(*this, rect, centred);
    const LookIconColours roles = CurrentLookIconColours();
    Paint(px, at.top, at.left, [&](uint32_t rgb) {
        const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
        const RGBColor own { uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257) };
        if (r != g || g != b)
            return own;
        const uint32_t grey = r * 257;
        if (grey == 0)
            return roles.black;
        if (grey == 0xFFFF)
            return roles.white;
        // Adding 2048 shifts the window, so greys from 0xB800 to 0xC7FF match, which is bytes 0xB8
        // to 0xC7. For example, 0xC0 widens to 0xC0C0 and tests as 0xC8C0.
        if (grey + 2048 >= 0xC000 && grey + 2048 <= 0xCFFF)
            return roles.light;
        // Likewise bytes 0x38 to 0x47 match here.
        if (grey + 2048 >= 0x4000 && grey + 2048 <= 0x4FFF)
            return roles.dark;
        return own;
    });
    return true;
}

bool AIcon::CopyImageTo(TbPort& destination, TbPoint where, int16_t mode) const
{
    if (icon_ == nullptr)
        return false;
    TbPort* saved = TbPortCurrent();
    TbPort image;
    if (TbPortOpenSized(&image, Width(), Height()) != noErr) {
        TbPortSetCurrent(saved);
        return false;
    }
    const TbRect all { 0, 0, Height(), Width() };
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(all);
    Draw(TbPortGetDC(), all);
    cairo_surface_flush(image.surface);
    // The destination is made current for the copy, and the image port is closed only afterwards
    // because its surface is the source.
    TbPortSetCurrent(&destination);
    const TbRect to { where.v, where.h, int16_t(where.v + Height()), int16_t(where.h + Width()) };
    TbBitsCopy(TbPortSurfaceBits(image), all, to, mode, nullptr);
    TbPortClose(&image);
    TbPortSetCurrent(saved);
    return true;
}

bool AIcon::DrawImageOrMask(const TbRect& rect, bool image) const
{
    if (icon_ == nullptr)
        return false;
    if (image)
        return Draw(TbPortGetDC(), RectAt(rect.top, rect.left));
    IconPixels px;
    if (!Render(*this, px))
        return false;
    RGBColor fore {};
    TbForeColorGet(&fore);
    // The pixel's own colour is ignored, so the mask comes out as a flat silhouette in the
    // foreground colour read above.
    Paint(px, rect.top, rect.left, [&](uint32_t) { return fore; });
    return true;
}

bool AIcon::HitsMask(TbPoint point) const
{
    // The bounds are tested before Render, so a point outside costs no drawing and the index below
    // stays in range. A point inside renders the icon twice on each call.
    IconPixels px;
    if (icon_ == nullptr || point.h < 0 || point.v < 0 || point.h >= Width() || point.v >= Height() || !Render(*this, px))
        return false;
    return px.mask[size_t(point.v * px.width + point.h)];
}

} // namespace appearance
