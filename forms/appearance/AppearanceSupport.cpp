/*
 * Converts colours between the host's 8-bit and the toolbox's 16-bit parts, parses numeric
 * parameter fields, and saves port state for the span of a scope. RefreshSystemColors fills the
 * one shared table that TheSystemColors hands out. The savers note the current port when they
 * capture, and their restoring calls check that this port is still open before touching it.
 */
#include "forms/appearance/AppearanceSupport.h"

#include "forms/services/AppearanceServices.h"
#include "host/SystemColors.h"
#include "support/drawing/ObjectColors.h"
#include "support/drawing/PortDrawing.h"
#include "support/windows/SystemText.h"

#include <cairo.h>

#include <algorithm>
#include <limits>

namespace appearance {

RGBColor RGB24ToRGB(int32_t rgb)
{
    RGBColor c;
    LongToRGB(rgb & 0xFFFFFF, &c);
    return c;
}

RGBColor ColorRefToRGB(gdi::COLORREF ref)
{
    RGBColor c;
    PackedToRGB(ref & 0xFFFFFF, &c);
    return c;
}

gdi::COLORREF RGBToColorRef(const RGBColor& c)
{
    // Keeps the high byte of each part, which undoes the widening by 257 exactly: 0x80 widens to
    // 0x8080 and comes back as 0x80.
    return gdi::COLORREF((c.red >> 8) | ((c.green >> 8) << 8) | ((c.blue >> 8) << 16));
}

gdi::COLORREF GetSystemColorRef(int32_t index) { return gdi::GetSysColor(index); }

SystemColors& TheSystemColors()
{
    // Black until the program's start (or a test) refreshes them.
    static SystemColors colors {};
    return colors;
}

void RefreshSystemColors()
{
    SystemColors& c = TheSystemColors();
    c.buttonFace = ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNFACE));
    c.buttonShadow = ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
    c.buttonHighlight = ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
    c.buttonText = ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNTEXT));
    c.highlight = ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
    c.highlightText = ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
    c.darkShadow = ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_3DDKSHADOW));
}

namespace {

// Characters other than digits and '-' are skipped, and a '-' counts wherever it stands: "1a2"
// gives 12, "-12-3" gives 123. A null or empty text gives 0, clamped to the range.
int64_t ParseField(const uint8_t* text, int32_t length, int64_t lo, int64_t hi)
{
    int64_t sum = 0;
    bool negative = false;
    for (int32_t i = 0; text && i < length; ++i) {
        const uint8_t ch = text[i];
        if (ch == '-')
            negative = !negative;
        else if (ch >= '0' && ch <= '9')
            sum = std::min<int64_t>(sum * 10 + (ch - '0'), int64_t(1) << 40); // far past any field
    }
    // The sign is applied before the clamp, so "-40000" becomes -32768 in a 16-bit field and
    // "40000" becomes 32767.
    return std::clamp(negative ? -sum : sum, lo, hi);
}

} // namespace

int16_t ParseField16(const uint8_t* text, int32_t length)
{
    return int16_t(ParseField(text, length, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t ParseField32(const uint8_t* text, int32_t length)
{
    return int32_t(ParseField(text, length, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool IsPrintingPort()
{
    // The service may be unset, in which case the port counts as not printing.
    auto& f = TheAppearanceServices().IsPrintingPort;
    return f ? f() : false;
}

int16_t TextDirection() { return GetSystemTextDirection() < 0 ? -1 : 1; }

FontSaver::FontSaver(bool save)
{
    if (save)
        Capture();
}

FontSaver::~FontSaver() { Restore(); }

void FontSaver::Capture()
{
    port_ = TbPortCurrent();
    if (port_) {
        font_ = port_->textFont;
        size_ = port_->textSize;
        style_ = port_->textFace;
    }
}

void FontSaver::Restore()
{
    TbPort* port = port_;
    // The port is forgotten before the checks, so a Restore that declines because another port is
    // current also uses up the saved state; the destructor does not try again.
    port_ = nullptr;
    if (port == nullptr || !port->isOpen || port != TbPortCurrent())
        return;
    if (port->textFont != font_)
        TbTextSetFont(font_);
    if (port->textSize != size_)
        TbTextSetSize(size_);
    if (port->textFace != style_)
        TbTextSetStyle(uint8_t(style_));
}

RGBSaver::RGBSaver()
{
    port_ = TbPortCurrent();
    TbForeColorGet(&fore_);
    TbBackColorGet(&back_);
}

RGBSaver::~RGBSaver()
{
    if (!port_ || !port_->isOpen)
        return;
    TbPort* current = TbPortCurrent();
    // The colour setters work on the current port, so the saved port is made current for them and
    // the caller's port is put back afterwards.
    TbPortSetCurrent(port_);
    TbForeColorSet(fore_);
    TbBackColorSet(back_);
    TbPortSetCurrent(current);
}

ClipSaver::ClipSaver()
{
    port_ = TbPortCurrent();
    if (port_) {
        saved_ = TbRegionNew();
        TbClipGetRegion(saved_);
    }
}

void ClipSaver::SetClip(const TbRect* rect)
{
    if (!saved_ || !port_ || !port_->isOpen)
        return;
    TbPort* current = TbPortCurrent();
    if (current != port_)
        TbPortSetCurrent(port_);
    if (rect) {
        TbScopedRegion r;
        TbRegionSetRect(r, *rect);
        // Intersects with the saved clip, not the port's present one, so successive rectangles
        // replace each other instead of piling up.
        TbRegionIntersect(r, saved_, r);
        TbClipSetRegion(r);
    } else {
        TbClipSetRegion(saved_);
    }
    if (current != port_)
        TbPortSetCurrent(current);
}

void ClipSaver::ClipToRect(const TbRect& rect) { SetClip(&rect); }

void ClipSaver::Reset() { SetClip(nullptr); }

void ClipSaver::RestoreClipRegion()
{
    if (!saved_)
        return;
    // The port gets its clip back before the region is freed. If the port has closed meanwhile,
    // SetClip does nothing and the region is still freed here.
    SetClip(nullptr);
    TbRegionDispose(saved_);
    saved_ = nullptr;
}

} // namespace appearance
