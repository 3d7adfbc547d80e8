// What the looks use of the layers below and beside them: colour conversions, the
// system colours refreshed from the host's fixed table, the numeric fields of
// parameter texts, the port's font, colour and clip savers, and whether the current
// port prints. (The offscreen brackets are forms/windows/OffscreenDrawing.h.)
#pragma once

#include "host/Gdi.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

namespace appearance {

// 0x00RRGGBB to RGB, each 8-bit part widened by 257 (support's LongToRGB).
RGBColor RGB24ToRGB(int32_t rgb);
// COLORREF 0x00BBGGRR to RGB, each 8-bit part widened by 257 (support's PackedToRGB).
RGBColor ColorRefToRGB(gdi::COLORREF color);
gdi::COLORREF RGBToColorRef(const RGBColor& color);
// The host's system colour as a COLORREF.
gdi::COLORREF GetSystemColorRef(int32_t index);

// The system colours the looks draw with: refreshed from the host's table at start and
// when the system colours change; black, white and light grey are fixed.
struct SystemColors {
    RGBColor buttonFace {}, buttonShadow {}, buttonHighlight {}, buttonText {}, highlight {}, highlightText {},
        darkShadow {};
    RGBColor black { 0, 0, 0 }, white { 0xFFFF, 0xFFFF, 0xFFFF }, lightGrey { 0xAAAA, 0xAAAA, 0xAAAA };
};
SystemColors& TheSystemColors();
void RefreshSystemColors();

// A numeric field of a parameter text: every digit counts and each '-' flips the
// sign; the sum is kept in 64 bits and saturates to the field's width.
int16_t ParseField16(const uint8_t* text, int32_t length);
int32_t ParseField32(const uint8_t* text, int32_t length);

// True when the current port is the process's printing port.
bool IsPrintingPort();
// 1 left to right, -1 right to left.
int16_t TextDirection();

// Keeps a port's font number, size and style and puts them back at its end (or
// Restore): only into that port while it is the current one, and only the settings
// that differ, so a state left unchanged costs no toolbox call. Restoring twice, or a
// saver made with save = false that never captured, changes nothing.
class FontSaver {
public:
    explicit FontSaver(bool save = true);
    virtual ~FontSaver();
    FontSaver(const FontSaver&) = delete;
    FontSaver& operator=(const FontSaver&) = delete;
    // Notes the current port and its text settings, whatever the constructor did.
    void Capture();
    void Restore();
    bool Saved() const { return port_ != nullptr; }

private:
    TbPort* port_ = nullptr;
    int16_t font_ = 0, size_ = 0, style_ = 0;
};

// Keeps the current port's foreground and background colours.
class RGBSaver {
public:
    RGBSaver();
    ~RGBSaver();
    RGBSaver(const RGBSaver&) = delete;
    RGBSaver& operator=(const RGBSaver&) = delete;

private:
    TbPort* port_ = nullptr;
    RGBColor fore_ {}, back_ {};
};

// Keeps the current port's clip region. ClipToRect narrows the saved clip to a
// rectangle and Reset brings the saved clip back, both in the saver's port (made
// current for the call when another port is); the end, or RestoreClipRegion, gives the
// saved clip back to its port and frees it, after which the saver does nothing.
class ClipSaver {
public:
    ClipSaver();
    ~ClipSaver() { RestoreClipRegion(); }
    ClipSaver(const ClipSaver&) = delete;
    ClipSaver& operator=(const ClipSaver&) = delete;
    void ClipToRect(const TbRect& rect);
    void Reset();
    void RestoreClipRegion();

private:
    // The saved clip, intersected with `rect` when one is given, as the port's clip.
    void SetClip(const TbRect* rect);

    TbPort* port_ = nullptr;
    TbRgnHandle saved_ = nullptr;
};
inline void RestoreClipRegion(ClipSaver& saver) { saver.RestoreClipRegion(); }

} // namespace appearance
