// The Windows 3.1 look (look 2): white region backgrounds, push buttons with small
// rounded corners and a double bevel, check glyphs drawn with lines, a thermometer of
// blocks without 3D edges. The Mac OS look shares its drawing. What it does not draw
// itself is the classic drawing it inherits.
#pragma once

#include "forms/appearance/VI_Handler_2000.h"

namespace appearance {

class VI_Handler_311 : public VI_Handler_2000 {
public:
    VI_Handler_311() : VI_Handler_2000(2) { }
    explicit VI_Handler_311(int16_t lookNumber) : VI_Handler_2000(lookNumber) { }

    // The standard colours are those of the framework look it carries the number of.
    int16_t ColorLookNumber() const override { return LookNumber(); }
    bool GetLookColor(int32_t code, RGBColor* rgb) override;
    void DrawEmptyArea(VIObj& object) override;
    void DrawPushButton(VIObj& object) override;
    void DrawRadioOrCheck(VIObj& object) override;
    void DrawThermometer(VIObj& object) override;
    void DrawBorderedArea(VIObj& object) override;
    // The shapes draw border styles 3 (raised), 4 (sunken) and 5 (double); for the
    // others the caller draws the plain shape.
    void DrawRectangle(VIObj& object) override;
    void DrawRoundRect(VIObj& object) override;
    void DrawOval(VIObj& object) override;
    void DrawLine(VIObj& object) override;
    void DrawRuler(VIObj& object) override;
    void DrawDial(VIObj& object) override;
    void DrawPopupMenu(VIObj& object) override;
    void DrawBevelFrame(VIObj& object) override;

protected:
    // The 12-pixel radio button or check box drawn with lines at (left, top): the dot or
    // the cross when on, grey when mixed; the printer look draws the same glyph.
    static void DrawLineGlyph(const VIStruct& record, int16_t left, int16_t top);
};

} // namespace appearance
