// The painter's icons and pictures: colour icons through their masks, the grow icon,
// and pictures placed in their boxes by display format (natural, centred, scaled,
// stretched, tiled), white-transparent when their transfer mode is 8.
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/VPicture.h"
#include "framework/files/VResourceFile.h"
#include "host/Metafile.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32_t Trunc(double v) { return int32_t(std::trunc(v)); }

constexpr int16_t kTransparentMode = 8;

} // namespace

void VPainter::DrawIcon(VIcon& icon, int16_t mode)
{
    if (fDC == nullptr || !icon.HasData())
        return;
    // The bitmaps are built only when one of the three is missing. If that fails, the icon is not
    // drawn and the device's colours have not yet been touched.
    if ((icon.GetColorBitmap() == nullptr || icon.GetMaskBitmap() == nullptr || icon.GetIconBitmap() == nullptr)
        && !icon.BuildBitmaps(*this))
        return;
    const uint32_t savedBack = gdi::SetBkColor(fDC, MapColorCode(0));
    const uint32_t savedText = gdi::SetTextColor(fDC, MapColorCode(10));
    int32_t x, y;
    MapPoint(icon.x, icon.y, &x, &y);
    int32_t w = icon.width, h = icon.height;
    if (fZoomed || fScaled) {
        w = Trunc(icon.width * fZx * fSx);
        h = Trunc(icon.height * fZy * fSy);
    }
    // Copies one bitmap of the icon to a device position, skipping one that is missing. The source
    // is read at the icon's natural size and stretched only if the mapped size differs.
    auto put = [&](gdi::HDC source, int32_t px, int32_t py, uint32_t rop) {
        if (source == nullptr)
            return;
        if (w == icon.width && h == icon.height)
            gdi::BitBlt(fDC, px, py, w, h, source, 0, 0, rop);
        else
            gdi::StretchBlt(fDC, px, py, w, h, source, 0, 0, icon.width, icon.height, rop);
    };
    if (mode == 0) {
        // MERGEPAINT ORs the inverted mask into the device: black mask pixels turn it white, white
        // ones leave it alone. The AND that follows then puts the icon's colours into the white
        // area, and white icon pixels keep what is beneath. The order matters, as the AND needs
        // the white ground.
        put(icon.GetMaskBitmap(), x, y, gdi::MERGEPAINT);
        put(icon.GetColorBitmap(), x, y, gdi::SRCAND);
    } else {
        // Mode 2 first whitens a copy of the shape one device pixel to the right and below, which
        // remains as a light edge beside the icon drawn over it.
        if (mode == 2)
            put(icon.GetIconBitmap(), x + 1, y + 1, gdi::MERGEPAINT);
        put(icon.GetIconBitmap(), x, y, gdi::MERGEPAINT);
        if (mode == 1 || mode == 2) {
            // For a one-bit source, GDI paints the 0 bits in the text colour, so the shape takes
            // colour 21 instead of colour 10. The saved text colour is restored below.
            gdi::SetTextColor(fDC, MapColorCode(21));
            put(icon.GetIconBitmap(), x, y, gdi::SRCAND);
        }
    }
    gdi::SetBkColor(fDC, savedBack);
    gdi::SetTextColor(fDC, savedText);
}

void VPainter::DrawGrowIcon(int32_t x, int32_t y)
{
    // Loaded once per process; a failed load is not tried again.
    static VIcon* grow = nullptr;
    // Set before the load is attempted, so a failure counts as tried and later calls go on without
    // the icon.
    static bool tried = false;
    if (!tried) {
        tried = true;
        grow = new VIcon(gApplicationResFile, "GrowWin95");
        if (!grow->HasData()) {
            delete grow;
            grow = nullptr;
        }
    }
    // The square is painted even when the icon could not be loaded, and the fill colour stays at
    // code 18 after the call.
    SetFillColor(18);
    PaintRect(x, y, 16, 16);
    if (grow != nullptr) {
        // The icon is shared by all callers, so its position is borrowed for one drawing and then
        // put back.
        const int32_t sx = grow->x, sy = grow->y;
        grow->SetPosition(x, y);
        DrawIcon(*grow, 0);
        grow->SetPosition(sx, sy);
    }
}

void VPainter::PlacePicture(const VPicture& picture, gdi::RECT* pictureRect, gdi::RECT* boxRect, double u) const
{
    const int32_t bx = picture.x, by = picture.y, bw = picture.width, bh = picture.height;
    // The size starts at zero and stays so without image data, which gives an empty rectangle that
    // DrawPicture refuses to draw.
    int32_t px = bx, py = by, pw = 0, ph = 0;
    if (const VImageData* data = picture.GetImageData()) {
        const int32_t w = data->GetWidth(), h = data->GetHeight();
        switch (picture.displayMode) {
        case 2:
            pw = w;
            ph = h;
            // The spare space is halved in whole numbers and then multiplied by u: a box of 100, a
            // picture of 40 and u = 2 give an offset of 60.
            px = bx + Trunc(u * ((bw - w) / 2));
            py = by + Trunc(u * ((bh - h) / 2));
            break;
        case 4:
        case 6:
            if (w > 0 && h > 0) {
                // The smaller ratio makes the whole picture fit without distortion. A 200 x 200
                // picture in a 100 x 50 box gets 0.25 and becomes 50 x 50. Mode 4 leaves it at the
                // box's corner, while mode 6 moves it 25 to the right.
                const double f = std::min(double(bw) / w, double(bh) / h);
                pw = Trunc(w * f);
                ph = Trunc(h * f);
                if (picture.displayMode == 6) {
                    if (pw < bw)
                        px = bx + (bw - pw) / 2;
                    else if (ph < bh)
                        py = by + (bh - ph) / 2;
                }
            }
            break;
        case 5:
            pw = bw;
            ph = bh;
            break;
        // Natural size at the box's corner. Format 3 comes here too, and DrawPicture uses the
        // result as the size of one tile.
        default:
            pw = w;
            ph = h;
            break;
        }
    }
    // Either rectangle may be null when the caller does not want it.
    auto map = [&](int32_t x, int32_t y, int32_t w, int32_t h, gdi::RECT* r) {
        if (r == nullptr)
            return;
        if (fZoomed || fScaled) {
            r->left = Trunc(x * fZx * fSx + fOx);
            r->top = Trunc(y * fZy * fSy + fOy);
            // The size is added to the already truncated left edge: a left of 20.7 becomes 20, and
            // a width of 50 at 1.5 ends at 95. DeviceRect instead maps both edges from the
            // original coordinates.
            r->right = Trunc(u * w * fZx * fSx + r->left);
            r->bottom = Trunc(u * h * fZy * fSy + r->top);
        } else {
            r->left = x + fOx;
            r->top = y + fOy;
            r->right = Trunc(u * w + r->left);
            r->bottom = Trunc(u * h + r->top);
        }
    };
    map(px, py, pw, ph, pictureRect);
    map(bx, by, bw, bh, boxRect);
}

namespace {

// The picture played once into a new white bitmap device of w x h; null when it
// cannot be made or the picture has no PICT data to play.
gdi::HDC PlayIntoBitmap(const VImageData& data, int32_t w, int32_t h)
{
    const int32_t kind = data.GetImageKind();
    // The upper limit is the largest 16-bit signed value, since the port below takes its size as
    // int16_t.
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF || (kind != kImagePict && kind != kImageEmf))
        return nullptr;
    Handle pict = data.GetHandle();
    if (pict == nullptr || *pict == nullptr)
        return nullptr;
    if (kind == kImageEmf) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        gdi::HDC dc = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? gdi::CreateSurfaceDC(s) : nullptr;
        cairo_surface_destroy(s);
        if (dc == nullptr)
            return nullptr;
        const gdi::RECT all { 0, 0, w, h };
        // A new ARGB32 image surface starts fully transparent, so the white ground has to be laid
        // before the metafile plays.
        gdi::FillRect(dc, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
        // Bytes of a metafile from elsewhere play as nothing: a white box.
        gdi::PlayMetafile(dc, reinterpret_cast<const uint8_t*>(*pict), size_t(TbHandleGetSize(pict)), all);
        return dc;
    }
    PortSetter keep;
    TbPort port;
    if (TbPortOpenSized(&port, int16_t(w), int16_t(h)) != noErr) {
        TbPortClose(&port);
        return nullptr;
    }
    cairo_surface_t* s = port.surface;
    {
        TbPortSetCurrent(&port);
        // The rectangle is given as top, left, bottom, right, so the height comes before the
        // width.
        PictRender(reinterpret_cast<const uint8_t*>(*pict), TbHandleGetSize(pict), TbRect { 0, 0, int16_t(h), int16_t(w) });
    }
    // The device has to be made before the port is closed, because it draws on the port's surface.
    // The caller owns the result and must delete it.
    gdi::HDC dc = gdi::CreateSurfaceDC(s);
    TbPortClose(&port);
    return dc;
}

} // namespace

void VPainter::DrawPicture(VPicture& picture, double u)
{
    const VImageData* data = picture.GetImageData();
    if (fDC == nullptr || data == nullptr)
        return;
    gdi::RECT placed, box;
    PlacePicture(picture, &placed, &box, u);
    const int32_t pw = placed.right - placed.left, ph = placed.bottom - placed.top;
    // An empty placement stops here, which also keeps the divisions by pw and ph in the tiling
    // below from dividing by zero.
    if (pw <= 0 || ph <= 0)
        return;
    const int16_t format = picture.displayMode;
    const bool larger = pw > box.right - box.left || ph > box.bottom - box.top;
    // Formats 1 and 2 clip to the box when they do not fit it; tiles always do.
    gdi::HRGN savedClip = nullptr;
    bool clipped = false;
    if (format == 3 || ((format == 1 || format == 2) && larger)) {
        savedClip = gdi::CreateRectRgn(0, 0, 0, 0);
        // A null savedClip records that no clip was set, and selecting null at the end takes the
        // clip off again.
        if (gdi::GetClipRgn(fDC, savedClip) != 1) {
            gdi::DeleteObject(savedClip);
            savedClip = nullptr;
        }
        gdi::POINT org { 0, 0 };
        gdi::GetViewportOrgEx(fDC, &org);
        // Clip regions are in device coordinates, which the viewport origin does not move, so it
        // is added to the box by hand.
        gdi::HRGN boxRegion = gdi::CreateRectRgn(box.left + org.x, box.top + org.y, box.right + org.x, box.bottom + org.y);
        // An existing clip is intersected, never replaced, so the picture cannot paint outside
        // what the caller allowed.
        gdi::ExtSelectClipRgn(fDC, boxRegion, savedClip != nullptr ? gdi::RGN_AND : gdi::RGN_COPY);
        gdi::DeleteObject(boxRegion);
        clipped = true;
    }
    // The picture is played once at its placed size, and every tile is copied from that bitmap. If
    // it cannot be played, nothing is drawn, but the clip must still be restored below.
    gdi::HDC bitmap = PlayIntoBitmap(*data, pw, ph);
    if (bitmap != nullptr) {
        const bool transparent = picture.displayParameter == kTransparentMode;
        auto copy = [&](int32_t x, int32_t y) {
            if (transparent)
                gdi::TransparentBlt(fDC, x, y, pw, ph, bitmap, 0, 0, pw, ph, gdi::RGB(255, 255, 255));
            else
                gdi::BitBlt(fDC, x, y, pw, ph, bitmap, 0, 0, gdi::SRCCOPY);
        };
        if (format == 3) {
            // The added one covers a partly filled last tile: a box of 100 with tiles of 40 gives
            // 3 columns, at 0, 40 and 80. When the tiles fit exactly, the surplus one falls
            // outside the clip.
            const int32_t columns = (box.right - box.left) / pw + 1, rows = (box.bottom - box.top) / ph + 1;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c) {
                    const gdi::RECT tile { box.left + c * pw, box.top + r * ph, box.left + (c + 1) * pw,
                        box.top + (r + 1) * ph };
                    if (gdi::RectVisible(fDC, &tile))
                        copy(tile.left, tile.top);
                }
        } else if (gdi::RectVisible(fDC, &placed)) {
            copy(placed.left, placed.top);
        }
        gdi::DeleteDC(bitmap);
    }
    if (clipped) {
        gdi::SelectClipRgn(fDC, savedClip);
        if (savedClip != nullptr)
            gdi::DeleteObject(savedClip);
    }
}
