// Text boxes: the wrapping and one-line layout over the port's measuring and drawing
// routines.
#include "forms/runtime/TextBox.h"

#include "support/services/DrawingHelperServices.h"
#include "support/windows/SystemText.h"

#include <algorithm>

namespace {

int32_t Measure(const char* text, int32_t count)
{
    int32_t total = 0;
    // The port measures 16-bit counts; a longer run is measured in pieces.
    while (count > 0) {
        const int16_t piece = int16_t(std::min<int32_t>(count, 0x7FFF));
        total += TbTextMeasureBytes(text, 0, piece);
        text += piece;
        count -= piece;
    }
    return total;
}

// Whether a cut after n bytes falls inside a two-byte character (a lead byte in the
// upper half of the range). Only asked in double-byte mode.
bool SplitsCharacter(const char* text, int32_t n)
{
    int32_t i = 0;
    while (i < n)
        i += uint8_t(text[i]) >= 0x81 ? 2 : 1;
    return i > n;
}

bool IsBreakPoint(const char* text, int32_t length, int32_t n)
{
    if (n <= 0 || n >= length)
        return true;
    const uint8_t before = uint8_t(text[n - 1]), at = uint8_t(text[n]);
    return at <= ' ' || before == ' ' || before == '-';
}

int16_t JustifiedX(int16_t justification, int16_t previous, int32_t boxWidth, int32_t textWidth)
{
    const bool rtl = SystemIsRightToLeft();
    if (justification == -2 || (justification == 0 && !rtl))
        return 1;
    if (justification == -1 || (justification == 0 && rtl))
        return int16_t(boxWidth - textWidth - (DrawingToPrintingPort() ? 1 : 0));
    if (justification == 1)
        return int16_t((boxWidth - textWidth) / 2);
    return previous;
}

void DrawBytes(const char* text, int32_t count)
{
    while (count > 0) {
        const int16_t piece = int16_t(std::min<int32_t>(count, 0x7FFF));
        TbTextDrawBytes(text, 0, piece);
        text += piece;
        count -= piece;
    }
}

void DrawOneLine(const char* text, int32_t length, const TbRect& box, int16_t justification, const TbFontInfo& info)
{
    int32_t n = length;
    for (int32_t i = 0; i < n; ++i)
        if (text[i] == 13) {
            n = i;
            break;
        }
    n = std::min(n, kTextBoxLineCap);
    const int32_t boxWidth = box.right - box.left;
    int32_t width = Measure(text, n);
    if (width > boxWidth && n > 0) {
        int32_t fit = CountBytesThatFit(n, text, nullptr, boxWidth);
        while (fit > 1 && Measure(text, fit) > boxWidth)
            --fit;
        if (fit < 1)
            fit = 1;
        if (DoubleByteTextMode())
            while (fit > 1 && SplitsCharacter(text, fit))
                --fit;
        n = fit;
        width = Measure(text, n);
    }
    const int16_t x = JustifiedX(justification, 0, boxWidth, width);
    TbPenSetLocation(int16_t(box.left + x), int16_t(box.top + info.ascent));
    DrawBytes(text, n);
}

} // namespace

bool DrawingToPrintingPort()
{
    TbPort* printing = TheDrawingHelperServices().PrintingPort();
    return printing != nullptr && printing == TbPortCurrent();
}

int16_t TextBoxLineHeight()
{
    TbFontInfo info;
    TbFontGetMetrics(&info);
    return int16_t(info.ascent + info.descent + info.leading + 1);
}

int32_t CountBytesThatFit(int32_t length, const char* text, int32_t* offsets, int32_t width)
{
    if (!text || length <= 0)
        return 0;
    int32_t low = 0, high = length;
    // The largest count whose width does not exceed the box.
    while (low < high) {
        int32_t h = (low + high + 1) / 2;
        if (DoubleByteTextMode())
            while (h > low + 1 && SplitsCharacter(text, h))
                --h;
        if (Measure(text, h) <= width)
            low = h;
        else
            high = h - 1;
    }
    if (offsets) {
        offsets[0] = 0;
        for (int32_t i = 1; i <= low; ++i)
            offsets[i] = Measure(text, i);
    }
    return std::min(low, length);
}

int32_t FindLineBreak(const char* text, int32_t length, int32_t width)
{
    if (!text || length <= 0)
        return 0;
    length = std::min(length, kTextBoxLineCap);
    int32_t n = CountBytesThatFit(length, text, nullptr, width);
    // The full offset is compared: a line wider than 4096 pixels is still too wide.
    while (n > 0 && Measure(text, n) > width)
        --n;
    const int32_t fitting = n;
    if (n < length) {
        if (DoubleByteTextMode()) {
            // Back over single-byte word characters to a space; a two-byte character
            // is a break of its own, never split.
            if (SplitsCharacter(text, n))
                --n;
            while (n > 0 && text[n - 1] != ' ' && uint8_t(text[n - 1]) < 0x81)
                --n;
        } else {
            while (n > 0 && !IsBreakPoint(text, length, n))
                --n;
        }
    }
    if (n == 0)
        n = fitting;
    return std::max<int32_t>(n, 1);
}

void DrawTextBox(const char* text, int32_t length, const TbRect& box, int16_t justification)
{
    if (!text || length <= 0)
        return;
    TbFontInfo info;
    TbFontGetMetrics(&info);
    const int32_t lineHeight = info.ascent + info.descent + info.leading + 1;
    if (box.bottom - box.top <= lineHeight * 3 / 2) {
        DrawOneLine(text, length, box, justification, info);
        return;
    }
    const int32_t boxWidth = box.right - box.left;
    const bool rtl = SystemIsRightToLeft();
    int32_t y = box.top - info.leading;
    int32_t pos = 0;
    int16_t x = 0;
    bool first = true;
    while (pos < length && y < box.bottom) {
        int32_t paragraphEnd = pos;
        while (paragraphEnd < length && text[paragraphEnd] != 13)
            ++paragraphEnd;
        const int32_t n = paragraphEnd > pos ? FindLineBreak(text + pos, paragraphEnd - pos, boxWidth) : 0;
        int32_t visible = n;
        if ((n < length - pos || !first) && justification != -2 && (rtl || justification != 0))
            while (visible > 0 && text[pos + visible - 1] == ' ')
                --visible;
        const int32_t width = Measure(text + pos, visible);
        x = JustifiedX(justification, x, boxWidth, width);
        TbPenSetLocation(int16_t(box.left + x), int16_t(y + info.leading + info.ascent));
        DrawBytes(text + pos, n);
        pos += n;
        y += lineHeight;
        first = false;
        if (pos < length && text[pos] == 13)
            ++pos;
        else
            while (pos < length && uint8_t(text[pos]) < '!' && text[pos] != 13)
                ++pos;
    }
}

void MeasureTextBox(const char* text, int32_t length, int16_t* widest, int16_t* height, int32_t width)
{
    int32_t w = 0, h = 0;
    if (text && length > 0 && width >= 1) {
        const int32_t lineHeight = TextBoxLineHeight();
        int32_t pos = 0;
        while (pos < length) {
            int32_t paragraphEnd = pos;
            while (paragraphEnd < length && text[paragraphEnd] != 13)
                ++paragraphEnd;
            const int32_t n = paragraphEnd > pos ? FindLineBreak(text + pos, paragraphEnd - pos, width) : 0;
            h += lineHeight;
            w = std::max(w, Measure(text + pos, n) + 1);
            pos += n;
            if (pos < length && text[pos] == 13)
                ++pos;
            else
                while (pos < length && uint8_t(text[pos]) < '!' && text[pos] != 13)
                    ++pos;
        }
    }
    if (widest)
        *widest = int16_t(std::min<int32_t>(w, 0x7FFF));
    if (height)
        *height = int16_t(std::min<int32_t>(h, 0x7FFF));
}

void MeasurePStringBox(ConstStringPtr text, int16_t* widest, int16_t* height, int32_t width)
{
    MeasureTextBox(text ? reinterpret_cast<const char*>(text + 1) : nullptr, text ? text[0] : 0, widest, height,
        width);
}
