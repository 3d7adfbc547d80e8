// The Platinum look (looks 4 and 5): grey bevelled objects built from a ramp of
// sixteen greys, filled indicators from a lavender accent ramp. Its push buttons,
// radio buttons and check boxes (icons 880-897), frames, shapes, pop-ups, tabs, button
// grids and gauges are its own; scroll bars draw nothing.
#pragma once

#include "forms/appearance/VI_Handler_2000.h"

namespace appearance {

// Hue, saturation and lightness, each 0 to 65535.
struct HSLColor {
    uint16_t hue = 0, saturation = 0, lightness = 0;
};

class VI_Handler_Platinum : public VI_Handler_2000 {
public:
    VI_Handler_Platinum() : VI_Handler_2000(4) { }
    explicit VI_Handler_Platinum(int16_t lookNumber) : VI_Handler_2000(lookNumber) { }

    int16_t ColorLookNumber() const override { return 4; }
    bool GetLookColor(int32_t code, RGBColor* rgb) override;
    int16_t GetBorderStyle(VIObj& object) override;
    void DrawEmptyArea(VIObj& object) override;
    void DrawPushButton(VIObj& object) override;
    void DrawRadioOrCheck(VIObj& object) override;
    void DrawScrollBar(VIObj&) override { }
    void DrawThermometer(VIObj& object) override;
    // Tabs always run along the top: the object's direction becomes 0 first.
    void LayoutTabs(VIObj& object) override;
    void DrawTabControl(VIObj& object) override;
    void DrawBorderedArea(VIObj& object) override;
    void DrawRectangle(VIObj& object) override;
    void DrawRoundRect(VIObj& object) override;
    void DrawOval(VIObj& object) override;
    void DrawLine(VIObj& object) override;
    void DrawSeparatorLine(VIObj& object) override;
    void DrawGroupBox(VIObj& object) override;
    void DrawBevelFrame(VIObj& object) override;
    void DrawPopupMenu(VIObj& object) override;
    void DrawComboBox(VIObj& object) override;
    void DrawButtonGrid(VIObj& object) override;
    void DrawDial(VIObj& object) override;
    void DrawRuler(VIObj& object) override;
    // Cells divide (far edge - x - 1) among the cells still to come.
    bool GetGridCellRect(const TbRect& bounds, int32_t n, int32_t columns, int32_t rows, TbRect* cell) override;
    int32_t HitTestGrid(const TbRect& bounds, int32_t columns, int32_t rows, int32_t fallback, TbPoint point) override;
    void DrawGridCell(const TbRect& bounds, int32_t n, int32_t columns, int32_t rows, bool pressed) override;
    void ShiftPressedContent(VIObj& object) override;

    // The plain frame of style 1, 2 and 7, the raised (3) and sunken (4) bevels and the
    // three-line double frame (5); other styles draw nothing.
    static void DrawFrameBevel(const TbRect& rect, int16_t style);
    // A four-pixel ridge and groove, tinted by a colour code below -4 or from 0 up.
    static void DrawPanel(const TbRect& rect, int32_t colorCode);
    // The colour code's hue at a lightness of the grey ramp.
    static void TintColor(int32_t colorCode, uint16_t lightness, RGBColor* out);
    // Arrow 0 up, 1 down, 2 right, 3 left, centred in the rectangle.
    static void DrawTabArrow(const TbRect& rect, int16_t arrow);
    static void DrawTabScrollButton(const TbRect& rect, int16_t arrow);
    // The graduation of a graduated thermometer or ruler beside `bar`: ticks of a black,
    // a white and a 0x9999 line (one 0x7777 line when disabled) and, when asked, the
    // step values; `inset` pixels of each end of the bar are left out.
    void DrawGraduation(VIObj& object, const VI_ThermoRulerInfo& info, const TbRect& bar, int32_t inset);

    // The bar of a thermometer, 14 pixels across from the bounds' top or left + 1 (a
    // graduated horizontal bar 3 down, or 8 with its ticks above; a graduated vertical
    // bar with its ticks on the right at the left edge), shrunk by 2 and cut at the value
    // into its empty and filled parts (from the left, or the bottom of a vertical bar).
    // Without the active flag the filled part is the first half of a bar longer than 20
    // pixels; an empty range fills nothing.
    static void SplitThermometer(const TbRect& bounds, bool vertical, bool active, double value, double minimum,
        double maximum, TbRect* empty, TbRect* filled, int16_t graduation = 0);

    // The 12 x 12 icon of a radio button or check box (880-897) by value, enabled state
    // and hilite.
    static int16_t GlyphIconId(const VIObj& object);
    // Entry n (0 to 15) of the grey ramp: 0 black, 1 white, else 0x1111 x (16 - n).
    static void GetGreyColor(int32_t index, RGBColor* out);
    // The filled indicators' colour at a level from 0 to 15.
    static void GetAccentColor(int32_t level, RGBColor* out);
    static void RGBToHSL(const RGBColor& rgb, HSLColor* hsl);
    static void HSLToRGB(const HSLColor& hsl, RGBColor* rgb);
    // A closed outline with cut corners in the current colour and pen (corner codes 4
    // and 5 cut 1, 8 cuts 2, 11 cuts 3, others their own number; code 4 ends one pixel
    // further in).
    static void FrameOctagon(const TbRect& rect, int16_t cornerCode);
};

} // namespace appearance
