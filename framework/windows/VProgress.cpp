#include "framework/windows/VProgress.h"

#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDescription.h"

#include <algorithm>

// ---- VProgressIndicator

VProgressIndicator::VProgressIndicator(
    VFrame* parent, VPainter* painter, VResourceFile* file, int16_t list, int16_t item, int32_t total)
    : VControl(parent, 0, nullptr), fTotal(total)
{
    VStr<255> caption;
    if (file != nullptr)
        caption.FromResourceListString(file, list, item, nullptr);
    SetText(caption);
    int32_t width = 0;
    if (painter != nullptr) {
        painter->SetTextColor(25);
        painter->UseSystemFont(1);
        width = int32_t(painter->GetTextWidth(caption) + 0.5);
    }
    SetSize(width + 169, GetHeight(), kInvalNone);
}

void VProgressIndicator::RedrawNow()
{
    if (IsShown())
        Invalidate(kInvalImmediate);
}

void VProgressIndicator::Advance(int32_t delta)
{
    // 64 bits: current x 158 passes 32 bits from a total of about 13.6 million.
    int64_t current = int64_t(fCurrent) + delta;
    fCurrent = int32_t(std::clamp<int64_t>(current, INT32_MIN, INT32_MAX));
    if (current <= fNextRedraw)
        return;
    if (fTotal <= 0) {
        // Nothing to measure against: no bar, and no step ever due.
        fCurrent = 0;
        fBar = 0;
        fNextRedraw = INT32_MAX;
        return;
    }
    current = std::clamp<int64_t>(current, 0, fTotal);
    fCurrent = int32_t(current);
    fBar = int32_t(current * kProgressBarLength / fTotal);
    fNextRedraw = int32_t(int64_t(fTotal) * (fBar + 1) / kProgressBarLength);
    RedrawNow();
}

void VProgressIndicator::Complete()
{
    fBar = kProgressBarLength;
    RedrawNow();
}

void VProgressIndicator::Draw(VPainter& painter)
{
    const uint8_t mode = GetDisplayMode();
    if (mode >= 2)
        return;
    if (mode == 1) {
        painter.DrawThemeElement(0, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
        painter.DrawThemeElement(17, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
        return;
    }
    painter.DrawThemeElement(0, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    painter.DrawThemeElement(17, 0, 1, 1, 160, GetHeight() - 4, nullptr, nullptr);
    if (fBar > 0)
        painter.DrawThemeElement(31, 0, 1, 2, fBar, GetHeight() - 6, nullptr, nullptr);
    if (VString* caption = GetText(); caption != nullptr && caption->GetLength() > 0) {
        painter.SetTextColor(25);
        painter.UseSystemFont(1);
        painter.SetTextPosition(164, GetHeight() - 6, true);
        painter.DrawText(*caption);
    }
}

VFrame* VProgressIndicator::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VProgressIndicator(newParent, nullptr, nullptr, 0, 0, fTotal);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VProgressIndicator::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VProgressIndicator*>(&source)) {
        fCurrent = s->fCurrent;
        fNextRedraw = s->fNextRedraw;
        fBar = s->fBar;
        fTotal = s->fTotal;
    }
}

// ---- VIconControl

VIconControl::VIconControl(VFrame* parent) : VControl(parent, 0, nullptr) { }

VIconControl::VIconControl(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VControl(parent, 0, nullptr), fPairs(std::make_shared<std::vector<std::pair<int16_t, int16_t>>>())
{
    std::vector<uint8_t> d = ReadControlDescription(file, "XICO"_os, resourceId, 56);
    if (!d.empty()) {
        const int16_t n = DescriptionWord(&d[54]);
        if (n < 0 || 56 + size_t(n) * 4 > d.size())
            d.clear(); // a count past the end: the description is not used
    }
    if (d.empty()) {
        PlaceUndescribed(commandId);
        return;
    }
    BindCommand(commandId != 0 ? commandId : DescriptionLong(&d[0]));
    const int16_t n = DescriptionWord(&d[54]);
    for (int16_t i = 0; i < n; ++i)
        fPairs->emplace_back(DescriptionWord(&d[56 + size_t(i) * 4]), DescriptionWord(&d[58 + size_t(i) * 4]));
    LoadPicture(file, GetPictureIdForValue());
    int32_t width = fPicture != nullptr ? fPicture->width + 4 : 0;
    int32_t height = fPicture != nullptr ? fPicture->height + 4 : 0;
    VStr<255> title;
    ReadDescriptionText(file, d, 22, title);
    if (title.GetLength() > 0) {
        SetText(title);
        if (painter != nullptr) {
            painter->UseSystemFont(2);
            width += int32_t(painter->GetTextWidth(title) + 0.5) + 16;
            height = std::max(height, painter->GetLineHeight() + 4);
        }
    }
    width = std::max(width, DescriptionLong(&d[12]));
    height = std::max(height, DescriptionLong(&d[16]));
    SetPosition(DescriptionLong(&d[4]), DescriptionLong(&d[8]), kInvalNone);
    SetSize(width != 0 ? width : 16, height != 0 ? height : 16, kInvalNone);
}

VIconControl::~VIconControl()
{
    if (fOwns)
        delete fPicture;
    fPicture = nullptr;
}

void VIconControl::LoadPicture(VResourceFile* file, int16_t id)
{
    if (id == 0)
        return;
    auto* icon = new VIcon(file, id);
    if (!icon->HasData()) {
        delete icon; // the picture shown before stays
        return;
    }
    if (fOwns)
        delete fPicture;
    fPicture = icon;
    fPictureId = id;
    fOwns = true;
}

int16_t VIconControl::GetPictureIdForValue() const
{
    VCommand* c = GetCommand();
    if (c == nullptr || c->GetValue() == nullptr || c->IsValueNull() || fPairs == nullptr)
        return 0;
    const auto value = int16_t(c->GetValue()->GetLong());
    for (const auto& [v, id] : *fPairs)
        if (v == value)
            return id;
    return 0;
}

void VIconControl::Draw(VPainter& painter)
{
    const uint8_t mode = GetDisplayMode();
    if (mode >= 2)
        return;
    if (mode == 1) {
        painter.DrawThemeElement(0, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
        if (fPicture != nullptr) {
            fPicture->SetPosition(0, (GetHeight() - fPicture->height) / 2);
            painter.DrawIcon(*fPicture, 0);
        }
        return;
    }
    if (HasChanged()) {
        const int16_t id = GetPictureIdForValue();
        if (id != 0 && id != fPictureId)
            LoadPicture(gApplicationResFile, id);
        SetChanged(false);
    }
    VCommand* c = GetCommand();
    const int32_t state = c == nullptr || !IsCommandEnabled() ? -96 : c->GetValue() != nullptr ? c->GetLong() : 0;
    painter.DrawThemeElement(0, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    painter.DrawThemeElement(17, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    const VString* title = GetText();
    const bool titled = title != nullptr && title->GetLength() > 0;
    if (fPicture != nullptr) {
        const int32_t x = titled ? 0 : (GetWidth() - fPicture->width) / 2;
        fPicture->SetPosition(x, (GetHeight() - fPicture->height) / 2);
        if (state == -96) {
            painter.DrawIcon(*fPicture, 2);
        } else if (state == 2) {
            painter.DrawIcon(*fPicture, 3);
            painter.DrawIcon(*fPicture, 0);
        } else {
            painter.DrawIcon(*fPicture, 0);
        }
    }
    if (titled) {
        const int32_t x = fPicture != nullptr ? fPicture->width + 4 : 4;
        painter.DrawThemeElement(11, state, x, 0, std::max(GetWidth() - x, 0), GetHeight(), title, nullptr);
    }
}

VFrame* VIconControl::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VIconControl(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VIconControl::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VIconControl*>(&source)) {
        fPairs = s->fPairs;
        fPicture = s->fPicture;
        fPictureId = s->fPictureId;
        fOwns = false;
    }
}

// ---- VDragArea

VDragArea::VDragArea(VFrame* parent) : VControl(parent, 0, nullptr) { SetCursorId(9001); }

void VDragArea::Draw(VPainter& painter)
{
    painter.DrawThemeElement(14, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
}

bool VDragArea::MouseDown(VClic& click)
{
    Notify(this, kNotifyDragFromGrip, reinterpret_cast<intptr_t>(&click));
    return true;
}

VFrame* VDragArea::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VDragArea(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}
