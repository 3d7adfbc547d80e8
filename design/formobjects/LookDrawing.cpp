// Objects drawn by the form's look: the interface object a kind asks the look for, and
// the bridge from the editor's painter to the port a look draws on.
#include "design/formeditor/FormResource.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/ObjectPainting.h"
#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/appearance/VI_Manager.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "host/Gdi.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <vector>

#include <cairo.h>

appearance::VI_Handler* LayoutObject::DrawingLook() const
{
    appearance::VI_Manager* manager = appearance::TheLookManager();
    if (!manager)
        return nullptr;
    if (fLookNumber != 0 && fLookNumber != -1)
        if (appearance::VI_Handler* own = manager->GetHandler(fLookNumber))
            return own;
    if (fEditor && fEditor->lookHandler)
        return fEditor->lookHandler;
    return manager->GetHandler(0);
}

bool LayoutObject::PrepareLookObject(appearance::VIObj& object, uint8_t kind, const TbRect& rect, void* data) const
{
    appearance::VI_Handler* look = DrawingLook();
    if (!look)
        return false;
    appearance::VIStruct& r = object.Record();
    // The kind names the drawing class; the record keeps the object's own kind so that
    // the look tells entry areas from other frames.
    r.drawingClass = kind;
    r.foreColor = fForeColor;
    r.backColor = fBackColor;
    r.borderStyle = fAppearance;
    r.flags = appearance::kVIEnabled | appearance::kVIActive;
    object.SetBounds(rect);
    object.hilite = appearance::kHiliteNormal;
    object.look = look;
    // The look reads an editable kind's data (its item titles) as the parameters.
    if (data)
        r.parameters = data;
    return true;
}

namespace objpaint {

bool DrawLookObject(VPainter& painter, appearance::VIObj& object, int32_t margin)
{
    const TbRect r = object.Record().rect;
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    const int32_t x = r.left - margin, y = r.top - margin;
    const int32_t w = int32_t(r.right) - r.left + 2 * margin, h = int32_t(r.bottom) - r.top + 2 * margin;
    VOffscreenPainter world(w, h, 32);
    if (!world.GetDC())
        return false;
    world.SetFillRGB(255, 255, 255);
    world.PaintRect(0, 0, w, h);
    // The look draws over what is there already (its frames and titles leave the rest).
    world.CopyBits(painter, VRect(x, y, w, h), VRect(0, 0, w, h), 0);
    cairo_surface_t* surface = gdi::GetDCSurface(world.GetDC());
    if (!surface)
        return false;
    cairo_surface_flush(surface);
    // A look that draws nothing for this kind leaves the caller its own drawing.
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * size_t(cairo_image_surface_get_height(surface));
    std::vector<unsigned char> before;
    if (pixels)
        before.assign(pixels, pixels + bytes);
    TbPort* saved = TbPortCurrent();
    TbPort port;
    TbPortOpen(&port);
    TbPortAttachSurface(&port, surface);
    TbPortSetOrigin(int16_t(x), int16_t(y));
    {
        appearance::FontSaver font(true);
        object.ApplyFont();
        object.Draw();
    }
    TbPortClose(&port);
    TbPortSetCurrent(saved);
    cairo_surface_flush(surface);
    cairo_surface_mark_dirty(surface);
    if (pixels && std::equal(before.begin(), before.end(), pixels))
        return false;
    painter.CopyBits(world, VRect(0, 0, w, h), VRect(x, y, w, h), 0);
    return true;
}

} // namespace objpaint
