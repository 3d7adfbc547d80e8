/*
 * Loads colour icons through VIcon and draws them into the current port. TbIconLoadColor hands the
 * caller an object to release with TbIconDisposeColor. The one-call plotters load, draw and
 * release in turn, so they keep nothing between calls.
 */
#include "forms/windows/ColorIcons.h"

#include "framework/files/VMacResFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

// Defined here because unique_ptr needs the complete VIcon to delete it, and the header only
// forward-declares that class.
TbColorIcon::~TbColorIcon() = default;

TbColorIcon* TbIconLoadColor(int16_t id)
{
    const int16_t current = TbResFileGetCurrent();
    std::unique_ptr<VMacResFile> chain;
    if (current > 0) {
        chain = std::make_unique<VMacResFile>(current);
        chain->SetSearchChain(true);
    }
    // VIcon falls back on the application's file itself.
    auto icon = std::make_unique<VIcon>(chain.get(), id);
    if (!icon->HasData())
        return nullptr;
    auto* out = new TbColorIcon;
    out->icon = std::move(icon);
    out->id = id;
    // Counts one byte for each pixel: a 32 by 32 icon gives 82 + 1024 = 1106.
    out->bytes = 82 + out->icon->GetWidth() * out->icon->GetHeight();
    return out;
}

void TbIconDisposeColor(TbColorIcon* icon) { delete icon; }

void TbIconGetSize(const TbColorIcon* icon, int16_t* width, int16_t* height)
{
    *width = icon ? int16_t(icon->icon->GetWidth()) : int16_t(0);
    *height = icon ? int16_t(icon->icon->GetHeight()) : int16_t(0);
}

bool TbIconPlotColor(const TbRect& rect, TbColorIcon* icon)
{
    gdi::HDC dc = TbPortGetDC();
    if (icon == nullptr || dc == nullptr)
        return false;
    VIcon& v = *icon->icon;
    VPainter painter(dc, false);
    const int32_t w = v.GetWidth(), h = v.GetHeight();
    const int32_t rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    v.SetPosition(rect.left, rect.top);
    if (rw == w && rh == h) {
        painter.DrawIcon(v, 0);
        return true;
    }
    if ((v.GetColorBitmap() == nullptr || v.GetMaskBitmap() == nullptr) && !v.BuildBitmaps(painter))
        return false;
    // The order matters. MERGEPAINT ORs the inverted mask in, turning the destination white where
    // the mask is black; SRCAND then leaves the icon's colours there. Elsewhere a white mask and
    // white colour bits keep the background.
    gdi::StretchBlt(dc, rect.left, rect.top, rw, rh, v.GetMaskBitmap(), 0, 0, w, h, gdi::MERGEPAINT);
    gdi::StretchBlt(dc, rect.left, rect.top, rw, rh, v.GetColorBitmap(), 0, 0, w, h, gdi::SRCAND);
    return true;
}

namespace {

bool PlotOnce(const TbRect& bounds, int16_t id)
{
    // A missing icon needs no test: plotting null returns false and deleting null does nothing.
    TbColorIcon* icon = TbIconLoadColor(id);
    const bool drawn = TbIconPlotColor(bounds, icon);
    TbIconDisposeColor(icon);
    return drawn;
}

} // namespace

bool TbOrd866(const TbRect& bounds, int16_t id) { return PlotOnce(bounds, id); }
bool TbOrd880(const TbRect& bounds, int16_t id) { return PlotOnce(bounds, id); }
