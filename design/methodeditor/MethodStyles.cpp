/*
 * Keeps the method editor's syntax styles and font, each in a cache filled from resources at the
 * first use. Styles are changed in the cache and reach the resource only through SaveSyntaxStyles,
 * while a font is written at once and its cache dropped. InstallMethodEditorSettings offers both
 * to the settings code through a table of functions, and a registered callback redraws the editors
 * after a change. The width functions near the end are plain arithmetic for the editor's left
 * margin.
 */
#include "design/methodeditor/MethodStyles.h"

#include "support/drawing/ObjectColors.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFontNumberType = 0x666E756D; // 'fnum'
constexpr uint32_t kFontSizeType = 0x6673697A;   // 'fsiz'
constexpr uint32_t kFontNameType = 0x666E616D;   // 'fnam'
constexpr int16_t kFontSettingsId = 128;

struct StylesCache {
    ME_SyntaxStyles styles;
    bool loaded = false;
};

StylesCache& Cache()
{
    static StylesCache cache;
    return cache;
}

struct FontCache {
    MethodEditorFont font;
    bool loaded = false;
};

FontCache& Font()
{
    static FontCache cache;
    return cache;
}

// Null until an editor module registers; refreshing then does nothing.
void (*gRefresher)() = nullptr;

} // namespace

ME_SyntaxStyles DefaultSyntaxStyles()
{
    ME_SyntaxStyles s;
    s.entries[8] = { 255, 0, 0, 0 };
    s.entries[4].face = 2;
    s.entries[5].face = 1;
    s.entries[6].face = 1;
    s.entries[7].face = 3;
    s.entries[13].face = 4;
    return s;
}

ME_SyntaxStyles DecodeSyntaxStyles(const uint8_t* bytes, int32_t size)
{
    // Starting from the defaults lets shorter data leave the later fields at sensible values. Null
    // or too little data yields the defaults alone.
    ME_SyntaxStyles s = DefaultSyntaxStyles();
    if (!bytes || size < 4 * kSyntaxKinds + 1)
        return s;
    for (int i = 0; i < kSyntaxKinds; ++i)
        s.entries[size_t(i)] = { bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3] };
    s.showLineNumbers = bytes[56] != 0;
    // Data of 57 or 58 bytes supplies only the colours, faces and line-number option; expand and
    // collapse is switched on and byte 57 is ignored.
    if (size < 59) {
        s.expandCollapse = true;
        return s;
    }
    s.allowDrag = bytes[57] != 0;
    s.expandCollapse = bytes[58] != 0;
    // Limits the step to 1 to 100, so a stored 0 becomes 1 and 200 becomes 100. With exactly 59
    // bytes the default stays.
    if (size >= 60)
        s.indentation = std::clamp<int16_t>(int16_t(bytes[59]), 1, 100);
    return s;
}

std::array<uint8_t, kSyntaxStylesSize> EncodeSyntaxStyles(const ME_SyntaxStyles& s)
{
    // Must mirror DecodeSyntaxStyles byte for byte: four bytes per entry, then the options from 56
    // on. The indentation is only fitted to a byte here, so 150 is stored as it is and read back
    // as 100.
    std::array<uint8_t, kSyntaxStylesSize> bytes {};
    for (int i = 0; i < kSyntaxKinds; ++i) {
        const ME_StyleEntry& e = s.entries[size_t(i)];
        bytes[size_t(4 * i)] = e.red;
        bytes[size_t(4 * i + 1)] = e.green;
        bytes[size_t(4 * i + 2)] = e.blue;
        bytes[size_t(4 * i + 3)] = e.face;
    }
    bytes[56] = s.showLineNumbers ? 1 : 0;
    bytes[57] = s.allowDrag ? 1 : 0;
    bytes[58] = s.expandCollapse ? 1 : 0;
    bytes[59] = uint8_t(std::clamp<int16_t>(s.indentation, 0, 255));
    return bytes;
}

// Gives out the cache itself, so callers can edit it in place. Such edits are lost if
// ForgetSyntaxStyles is called before they are saved, because the next access reads the resource
// again.
ME_SyntaxStyles& TheSyntaxStyles()
{
    StylesCache& c = Cache();
    if (!c.loaded) {
        c.loaded = true;
        Handle h = nullptr;
        if (GetResourceCopy(kSyntaxStylesType, kSyntaxStylesId, &h, true) == noErr && h) {
            c.styles = DecodeSyntaxStyles(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h));
            TbHandleDispose(h);
        } else {
            c.styles = DefaultSyntaxStyles();
        }
    }
    return c.styles;
}

void ForgetSyntaxStyles() { Cache().loaded = false; }

void SaveSyntaxStyles()
{
    const std::array<uint8_t, kSyntaxStylesSize> bytes = EncodeSyntaxStyles(TheSyntaxStyles());
    WriteResourceData(kSyntaxStylesType, kSyntaxStylesId, bytes.data(), kSyntaxStylesSize, true);
    RefreshAllMethodEditors();
}

void GetSyntaxStyle(RGBColor* colour, int entry, uint8_t* face)
{
    // An entry out of range gives a default-built style instead of reading past the array.
    // Multiplying by 257 spreads a byte over 16 bits: 255 becomes 65535 and 128 becomes 32896.
    const ME_StyleEntry e = entry >= 0 && entry < kSyntaxKinds ? TheSyntaxStyles().entries[size_t(entry)] : ME_StyleEntry {};
    if (colour)
        *colour = RGBColor { uint16_t(e.red * 257), uint16_t(e.green * 257), uint16_t(e.blue * 257) };
    if (face)
        *face = e.face;
}

MethodEditorFont GetMethodEditorFont()
{
    FontCache& c = Font();
    if (!c.loaded) {
        c.loaded = true;
        MethodEditorFont f;
        // Each setting replaces its default on its own, so a missing resource or a size outside 6
        // to 72 does not affect the others.
        f.name = "Courier New";
        f.font = 4;
        f.size = 12;
        int16_t number = 0, size = 0;
        if (ReadResourceData(kFontNumberType, kFontSettingsId, &number, 2, true) == noErr)
            f.font = number;
        if (ReadResourceData(kFontSizeType, kFontSettingsId, &size, 2, true) == noErr && size >= 6 && size <= 72)
            f.size = size;
        uint8_t name[256] = {};
        // Read in two steps: first the length byte alone, then that byte with the characters it
        // announces. At most 256 bytes arrive, which fits the buffer.
        if (ReadResourceData(kFontNameType, kFontSettingsId, name, 1, true) == noErr && name[0] > 0
            && ReadResourceData(kFontNameType, kFontSettingsId, name, 1 + name[0], true) == noErr)
            f.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        c.font = f;
    }
    return c.font;
}

void SetMethodEditorFont(const MethodEditorFont& font)
{
    const int16_t number = font.font, size = font.size;
    WriteResourceData(kFontNumberType, kFontSettingsId, &number, 2, true);
    WriteResourceData(kFontSizeType, kFontSettingsId, &size, 2, true);
    uint8_t name[256] = { uint8_t(std::min<size_t>(font.name.size(), 255)) };
    std::memcpy(name + 1, font.name.data(), name[0]);
    WriteResourceData(kFontNameType, kFontSettingsId, name, 1 + name[0], true);
    // The next GetMethodEditorFont reads back what was stored. Open editors are not redrawn here;
    // the settings function below does that.
    Font().loaded = false;
}

void ForgetMethodEditorFont() { Font().loaded = false; }

int32_t MethodLineNumberWidth(int32_t lineCount, int32_t w9)
{
    if (lineCount <= 9)
        return w9 + 4;
    // For 250 lines and a digit width of 7 the result is 3 * 7 + 4 = 25. From 100000 lines on the
    // width stays at six digits.
    const int32_t digits = lineCount < 100 ? 2 : lineCount < 1000 ? 3 : lineCount <= 9999 ? 4 : lineCount < 100000 ? 5 : 6;
    return w9 * digits + 4;
}

int32_t MethodGutterWidth(bool lineNumbers, int32_t numberWidth) { return (lineNumbers ? numberWidth : 0) + 14; }

int32_t MethodTextLeft(bool lineNumbers, int32_t numberWidth, bool expandCollapse, int32_t level, int32_t indentation)
{
    // With numbers 25 wide, expand and collapse on, level 2 and an indentation of 10, the text
    // starts at 25 + 31 + 20 = 76. The 14 used without folding equals the margin in
    // MethodGutterWidth.
    return (lineNumbers ? numberWidth : 0) + (expandCollapse ? 31 : 14) + level * indentation;
}

void RefreshAllMethodEditors()
{
    if (gRefresher)
        gRefresher();
}

void SetMethodEditorRefresher(void (*refresh)()) { gRefresher = refresh; }

void InstallMethodEditorSettings()
{
    SettingsServices& s = gSettingsServices;
    s.GetSyntaxStyle = [](int kind) {
        SyntaxStyle out;
        if (kind < 0 || kind >= kSyntaxKinds)
            return out;
        const ME_StyleEntry e = TheSyntaxStyles().entries[size_t(kind)];
        out.style = e.face & 0x07;
        // The settings work with palette indexes, so the colour shown is the nearest one, and 0
        // when none is found. Writing it back through SetSyntaxStyle can therefore change the
        // exact colour.
        const int16_t index = NearestPaletteIndex(RGBColor { uint16_t(e.red * 257), uint16_t(e.green * 257), uint16_t(e.blue * 257) });
        out.colour = index < 0 ? 0 : index;
        return out;
    };
    s.SetSyntaxStyle = [](int kind, const SyntaxStyle& style) {
        if (kind < 0 || kind >= kSyntaxKinds)
            return;
        int32_t rgb = 0, back = 0;
        ColorPairByIndex(style.colour, -2, &rgb, &back);
        ME_StyleEntry& e = TheSyntaxStyles().entries[size_t(kind)];
        // Unpacks red, green and blue from the high byte down: 0x3366CC gives 0x33, 0x66 and 0xCC.
        // Only the cache changes here.
        e = { uint8_t((rgb >> 16) & 0xFF), uint8_t((rgb >> 8) & 0xFF), uint8_t(rgb & 0xFF), uint8_t(style.style & 0x07) };
    };
    // Saves as well as redraws: this is the call that makes earlier SetSyntaxStyle and
    // SetIndentation changes permanent.
    s.RefreshMethodEditors = [] { SaveSyntaxStyles(); };
    s.GetMethodEditorFont = [] { return GetMethodEditorFont(); };
    s.SetMethodEditorFont = [](const MethodEditorFont& f) {
        SetMethodEditorFont(f);
        RefreshAllMethodEditors();
    };
    s.GetIndentation = [] { return TheSyntaxStyles().indentation; };
    // The value goes into the cache as given; limits apply only when the styles are encoded and
    // decoded.
    s.SetIndentation = [](int16_t v) { TheSyntaxStyles().indentation = v; };
}
