// The themed look (look 6): the standard objects drawn through the theme wrapper
// (CXPTheme). Every themed operation first asks whether the application is themed
// and, when it is not, draws exactly as the classic look.
#pragma once

#include "forms/appearance/VI_Handler_2000.h"
#include "framework/graphics/CXPTheme.h"

namespace appearance {

// Theme class indexes of the wrapper's table.
enum : int32_t {
    kThemeButton = 1, kThemeToolbar = 2, kThemeHeader = 3, kThemeTab = 4, kThemeScrollbar = 5, kThemeTrackbar = 6,
    kThemeProgress = 7, kThemeEdit = 8, kThemeCombobox = 9, kThemeGlobals = 10, kThemeRebar = 11,
    kThemeExplorerbar = 12,
};

class VI_Handler_XP : public VI_Handler_2000 {
public:
    VI_Handler_XP() = default;

    void Initialize() override;
    void GetTextRect(VIObj& object, TbRect* rect) override;
    bool IsButton(VIObj& object) override;
    void GetFrameRect(VIObj& object, TbRect* rect) override;
    bool IsThemedPart(VIObj& object) override;
    bool NeedsOffscreenInWindow(VIObj& object) override;
    bool NeedsOffscreenOnPort(VIObj& object) override;
    bool HasTransparentBackground(VIObj& object) override;
    void DrawPushButton(VIObj& object) override;
    void DrawRadioOrCheck(VIObj& object) override;
    void DrawThermometer(VIObj& object) override;
    void DrawRuler(VIObj& object) override;
    void DrawComboBox(VIObj& object) override;
    void DrawPopupMenu(VIObj& object) override;
    void DrawGroupBox(VIObj& object) override;
    void GetBevelContentRect(TbRect* rect, VIObj& object, int16_t bevelKind, bool hasPopupArrow) override;
    void DrawBevelFace(VIObj& object, const TbRect& rect, int32_t state, bool enabled, int16_t bevelKind,
        int16_t arrow) override;
    bool SetBevelTextColor(VIObj& object, const TbRect& rect, int32_t state, bool enabled, int16_t bevelKind,
        int16_t arrow) override;
    void DrawTabControl(VIObj& object) override;
    void LayoutTabs(VIObj& object) override;
    void DrawScrollBar(VIObj& object) override;
    int16_t GetBorderStyle(VIObj& object) override;

    // The theme states the operations choose.
    static int32_t PushButtonState(const VIObj& object);
    static int32_t CheckBoxState(const VIObj& object);
    static int32_t RadioState(const VIObj& object);
    // The TAB content margins (left, right, top, bottom) of part 1 state 1; all zero
    // gives 4, 4, 3, 1.
    void GetTabMargins(int32_t margins[4]);

    bool Themed() const { return CXPTheme::IsAppThemed(); }
    CXPTheme& Theme() { return theme_; }
    int32_t ScreenDpiX() const { return screenDpiX_; }

private:
    // The theme text colour of (class, part, state), with the "BUTTON" and button-text
    // fallbacks.
    RGBColor ThemeTextColor(int32_t classIndex, int32_t part, int32_t state, int32_t property);

    CXPTheme theme_;
    bool hasDrawBackgroundEx_ = false;
    int32_t screenDpiX_ = 96, screenDpiY_ = 96;
};

} // namespace appearance
