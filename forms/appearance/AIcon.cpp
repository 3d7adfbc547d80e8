#include "forms/appearance/AIcon.h"

#include "forms/windows/ColorIcons.h"
#include "forms/windows/IconCaches.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "toolbox/Resources.h"

namespace appearance {

AIcon::AIcon(int16_t id, int16_t size) : id_(id), size_(size > 0 ? size : 0) { icon_ = GetCachedIcon(id); }

AIcon::~AIcon()
{
    if (icon_)
        ReleaseCachedIcon(id_, icon_);
}

bool AIcon::IsLoaded() const { return icon_ != nullptr; }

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
    if ((icon.GetColorBitmap() == nullptr || icon.GetMaskBitmap() == nullptr) && !icon.BuildBitmaps(painter))
        return false;
    gdi::StretchBlt(dc, r.left, r.top, size_, size_, icon.GetMaskBitmap(), 0, 0, w, h, gdi::MERGEPAINT);
    gdi::StretchBlt(dc, r.left, r.top, size_, size_, icon.GetColorBitmap(), 0, 0, w, h, gdi::SRCAND);
    return true;
}

} // namespace appearance
