#include "forms/appearance/AIcon.h"

#include "framework/files/VMacResFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "toolbox/Resources.h"

namespace appearance {

AIcon::AIcon(int16_t id, int16_t size) : size_(size > 0 ? size : 0)
{
    const int16_t current = TbResFileGetCurrent();
    std::unique_ptr<VMacResFile> chain;
    if (current > 0) {
        chain = std::make_unique<VMacResFile>(current);
        chain->SetSearchChain(true);
    }
    // VIcon falls back to the application's file itself.
    icon_ = std::make_unique<VIcon>(chain.get(), id);
    if (!icon_->HasData())
        icon_.reset();
}

AIcon::~AIcon() = default;

bool AIcon::IsLoaded() const { return icon_ != nullptr; }

int16_t AIcon::Width() const { return icon_ ? int16_t(size_ ? size_ : icon_->GetWidth()) : 0; }

int16_t AIcon::Height() const { return icon_ ? int16_t(size_ ? size_ : icon_->GetHeight()) : 0; }

TbRect AIcon::RectAt(int16_t top, int16_t left) const
{
    return TbRect { top, left, int16_t(top + Height()), int16_t(left + Width()) };
}

bool AIcon::Draw(gdi::HDC dc, const TbRect& r) const
{
    if (icon_ == nullptr || dc == nullptr)
        return false;
    VPainter painter(dc, false);
    icon_->SetPosition(r.left, r.top);
    if (size_ == 0) {
        painter.DrawIcon(*icon_, 0);
        return true;
    }
    // Another size: the mask and the colours stretched to the square.
    const int32_t w = icon_->GetWidth(), h = icon_->GetHeight();
    if ((icon_->GetColorBitmap() == nullptr || icon_->GetMaskBitmap() == nullptr) && !icon_->BuildBitmaps(painter))
        return false;
    gdi::StretchBlt(dc, r.left, r.top, size_, size_, icon_->GetMaskBitmap(), 0, 0, w, h, gdi::MERGEPAINT);
    gdi::StretchBlt(dc, r.left, r.top, size_, size_, icon_->GetColorBitmap(), 0, 0, w, h, gdi::SRCAND);
    return true;
}

} // namespace appearance
