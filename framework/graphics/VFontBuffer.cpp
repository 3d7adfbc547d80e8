/*
 * Finds a width by splitting the character code: the high byte picks the page and the low byte the
 * slot, so 0x0141 is slot 65 of page 1; reading a width makes the page too.
 */
#include "framework/graphics/VFontBuffer.h"

#include "toolbox/Ticks.h"

#include <cstdio>
#include <cstring>
#include <new>

VFontBuffer::VFontBuffer(uint32_t painterSerial, const char* name, int16_t pixelSize, uint8_t style)
    : fSize(pixelSize), fStyle(style), fSerial(painterSerial)
{
    if (name)
        std::snprintf(fName, sizeof fName, "%s", name);
    Touch();
}

VFontBuffer::~VFontBuffer()
{
    for (int16_t*& p : fPages) {
        delete[] p;
        p = nullptr;
    }
}

void VFontBuffer::Touch() { fLastUse = TbTicksGet(); }

int16_t* VFontBuffer::Page(uint16_t code)
{
    int16_t*& page = fPages[code >> 8];
    if (!page) {
        // A failed allocation leaves the entry null, so the next call tries again.
        page = new (std::nothrow) int16_t[256];
        if (page)
            for (int i = 0; i < 256; ++i)
                page[i] = -1;
    }
    return page;
}

int16_t VFontBuffer::GetWidth(uint16_t code)
{
    int16_t* page = Page(code);
    return page ? page[code & 0xFF] : -1;
}

void VFontBuffer::SetWidth(uint16_t code, int16_t width)
{
    if (int16_t* page = Page(code))
        page[code & 0xFF] = width;
}
