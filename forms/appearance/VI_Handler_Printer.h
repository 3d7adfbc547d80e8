// The printer look (look 7), used while forms draw into a print port: push buttons,
// radio buttons and check boxes as black outlines and patterns, group boxes and tabs
// in single black lines, the standard colours black on white. The rest prints as the
// Mac OS look draws it.
#pragma once

#include "forms/appearance/VI_Handler_MacOS.h"

namespace appearance {

class VI_Handler_Printer : public VI_Handler_MacOS {
public:
    // Reports look number 1, as the look it prints like.
    VI_Handler_Printer() : VI_Handler_MacOS(1) { }
    explicit VI_Handler_Printer(int16_t lookNumber) : VI_Handler_MacOS(lookNumber) { }
    ~VI_Handler_Printer() override = default;

    void GetColors(VIObj& object, RGBColor* fore, RGBColor* back) override;
    void DrawPushButton(VIObj& object) override;
    void DrawRadioOrCheck(VIObj& object) override;
    void DrawTabControl(VIObj& object) override;
    void DrawGroupBox(VIObj& object) override;
    // One of the two scroll buttons of scrolling tabs: framed, its arrow (0 up, 1
    // down, 2 right, 3 left) inside, in black.
    virtual void DrawPrintedTabScrollButton(const TbRect& rect, int16_t arrow);
};

} // namespace appearance
