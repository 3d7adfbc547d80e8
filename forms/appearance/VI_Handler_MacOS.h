// The Mac OS look (look 1): black-and-white push buttons with 10-pixel rounded
// corners that invert when pressed, a thick ring around the default button, plain
// one-pixel borders for the system border style and a blue dithered progress bar.
// Its other drawing is the Windows 3.1 look's.
#pragma once

#include "forms/appearance/VI_Handler_311.h"

namespace appearance {

class VI_Handler_MacOS : public VI_Handler_311 {
public:
    VI_Handler_MacOS() : VI_Handler_311(1) { }
    explicit VI_Handler_MacOS(int16_t lookNumber) : VI_Handler_311(lookNumber) { }

    // The standard colours are the Mac framework look's (the printer look carries 1).
    int16_t ColorLookNumber() const override { return 1; }
    bool GetLookColor(int32_t code, RGBColor* rgb) override;
    int16_t GetBorderStyle(VIObj& object) override;
    void DrawPushButton(VIObj& object) override;
    void DrawThermometer(VIObj& object) override;
    void DrawRuler(VIObj& object) override;

    // The filled length of an indicator bar of `length` pixels: 0 for an empty range
    // or a value not a number, the value clamped into the range.
    static int32_t FilledLength(double value, double minimum, double maximum, int32_t length);

    static constexpr RGBColor kLightBlue { 0xC0C0, 0xCACA, 0xFFFF };
    static constexpr RGBColor kDarkBlue { 0x0000, 0x1B1B, 0xB0B0 };

private:
    void DrawIndicatorBar(VIObj& object, bool ruler);
};

} // namespace appearance
