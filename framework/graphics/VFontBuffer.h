// VFontBuffer: what a painter knows of one font at one pixel size and style: its
// metrics once measured, and the widths of its characters, measured once each and kept
// in 256 pages of 256 16-bit slots, made on first use (-1 = not measured).
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>

class VFontBuffer : public VObject {
public:
    VFontBuffer(uint32_t painterSerial, const char* name, int16_t pixelSize, uint8_t style);
    VFontBuffer(const VFontBuffer&) = delete;
    VFontBuffer& operator=(const VFontBuffer&) = delete;
    ~VFontBuffer() override;

    // The kept width, or -1 when not measured (or the page cannot be made).
    int16_t GetWidth(uint16_t code);
    void SetWidth(uint16_t code, int16_t width);
    void Touch();

    const char* GetName() const { return fName; }
    int16_t GetSize() const { return fSize; }
    uint8_t GetStyle() const { return fStyle; }
    uint32_t GetPainterSerial() const { return fSerial; }
    uint32_t GetLastUse() const { return fLastUse; }

    int16_t ascent = -1, descent = -1, leading = -1;

private:
    int16_t* Page(uint16_t code);

    uint32_t fLastUse = 0;
    char fName[32] {};
    int16_t fSize = 0;
    uint8_t fStyle = 0;
    uint32_t fSerial = 0;
    int16_t* fPages[256] {};
};
