// The classic look (look 3): two-tone 3D edges in the system button colours,
// segmented progress bars, frame-control scroll bars, a gradient band for explorer
// group headers and glyphs for check boxes and radio buttons. It is also what the
// themed look draws whenever no theme is active.
#pragma once

#include "forms/appearance/VI_Handler.h"

namespace appearance {

class VI_Handler_2000 : public VI_Handler {
public:
    VI_Handler_2000() : VI_Handler(3) { }
    // A look whose own drawing is not built: it draws as the 2000 look, its standard
    // colours too, and carries its own look number.
    explicit VI_Handler_2000(int16_t lookNumber) : VI_Handler(lookNumber) { }

    int16_t ColorLookNumber() const override { return 3; }

    void Initialize() override;
    void Terminate() override;
    void GetTextRect(VIObj& object, TbRect* rect) override;
    void PrepareObject(VIObj&) override { }
    bool IsThemedPart(VIObj& object) override;
    bool HasTransparentBackground(VIObj& object) override;
    void DrawEmptyArea(VIObj& object) override;
    void DrawPushButton(VIObj& object) override;
    void DrawRadioOrCheck(VIObj& object) override;
    void DrawBorderedArea(VIObj& object) override;
    void DrawRectangle(VIObj& object) override;
    void DrawRoundRect(VIObj& object) override;
    void DrawThermometer(VIObj& object) override;
    void DrawRuler(VIObj& object) override;
    void DrawButtonGrid(VIObj& object) override;
    void DrawPopupMenu(VIObj& object) override;
    void DrawGroupBox(VIObj& object) override;
    void DrawBevelFrame(VIObj& object) override;
    void DrawDial(VIObj& object) override;
    void DrawLine(VIObj& object) override;
    void DrawOval(VIObj& object) override;
    void DrawSeparatorLine(VIObj& object) override;
    void DrawScrollBar(VIObj& object) override;
    bool GetLookColor(int32_t code, RGBColor* rgb) override;
    int16_t GetBorderStyle(VIObj& object) override;
    bool SetBevelTextColor(VIObj& object, const TbRect& rect, int32_t state, bool enabled, int16_t bevelKind,
        int16_t arrow) override;

    // Bevel faces by bevel kind (2, 3, 8, 9, 1969, 1970, 2000-2011) in a state 0 to 4;
    // kind 7 is the base's.
    void DrawBevelFace(VIObj& object, const TbRect& rect, int32_t state, bool enabled, int16_t bevelKind,
        int16_t arrow) override;
    void GetBevelContentRect(TbRect* rect, VIObj& object, int16_t bevelKind, bool hasPopupArrow) override;

    // The glyph of a check box or radio button: 'cicn' 130 + n (130-133 check box off,
    // on, pressed off, pressed on; 134-137 the same for radio buttons).
    static int16_t GlyphIconId(const VIObj& object);
    // The thermometer's blocks: how many, over a bar of that length.
    static int32_t ThermometerBlocks(double value, double minimum, double maximum, int32_t length);
    // The thumb's start along a scroll bar's free space (0 when the range is empty).
    static int32_t ScrollThumbOffset(double value, double minimum, double maximum, int32_t freeSpace);
    // The dial's value angle, 0 to 180 (0 when the range is empty).
    static int32_t DialAngle(double value, double minimum, double maximum);

    // The colour of entry n of the seven system colours (0 window frame, 1 shadow, 2
    // face, 3 highlight text, 4 button text, 5 grey text, 6 button highlight).
    static RGBColor SystemColor(int32_t n);

protected:
    using GradientFillFn = bool (*)(gdi::HDC, const gdi::TRIVERTEX*, uint32_t, const gdi::GRADIENT_RECT*, uint32_t,
        uint32_t);
    GradientFillFn gradientFill_ = nullptr;
};

} // namespace appearance
