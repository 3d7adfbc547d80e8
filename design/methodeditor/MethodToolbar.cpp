/*
 * Lays out, draws and hit-tests a fixed row of buttons, and leaves what they do to three
 * callbacks. The constructor fills fButtons once; Draw and MouseDown both work from it and ask
 * enabled in the same way, so a greyed button is also one that does not react. Buttons are known
 * by name rather than by position.
 */
#include "design/methodeditor/MethodToolbar.h"

#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VClic.h"

#include <cstring>

ME_Toolbar::ME_Toolbar(VFrame* parent) : VFrame(parent)
{
    struct Spec {
        const char* name;
        const char* label;
        int32_t width;
    };
    static const Spec kSpecs[] = {
        { "me_tb_1", "Run", 40 },       { "me_tb_19", "Props", 40 },    { "me_tb_4", "Macros", 48 },    { "me_tb_5", "Clips", 40 },
        { "me_tb_6", "1", 22 },
        { "me_tb_7", "2", 22 },         { "me_tb_8", "3", 22 },         { "me_tb_9", "4", 22 },
        { "me_tb_10", "5", 22 },        { "me_tb_11", "6", 22 },        { "me_tb_12", "7", 22 },
        { "me_tb_13", "8", 22 },        { "me_tb_14", "9", 22 },        { "me_tb_15", "Collapse", 52 },
        { "me_tb_16", "Expand", 48 },   { "me_tb_17", "Lists", 44 },
    };
    int32_t x = 4;
    // Each button starts 2 pixels after the one before: Run at 4, Props at 46, then Macros at 92
    // with the 4 pixel group gap.
    for (const Spec& s : kSpecs) {
        // A gap before each group.
        if (!std::strcmp(s.name, "me_tb_4") || !std::strcmp(s.name, "me_tb_15") || !std::strcmp(s.name, "me_tb_17"))
            x += 4;
        fButtons.push_back({ s.name, s.label, x, s.width });
        x += s.width + 2;
    }
}

const ME_ToolButton* ME_Toolbar::ButtonAt(int32_t x, int32_t y) const
{
    // Rows 2 to 23 of the 26 count as the button, slightly more than the drawn box. A point in the
    // gap between two buttons gives null.
    if (y < 2 || y >= kMethodToolbarHeight - 2)
        return nullptr;
    for (const ME_ToolButton& b : fButtons)
        if (x >= b.left && x < b.left + b.width)
            return &b;
    return nullptr;
}

const ME_ToolButton* ME_Toolbar::Button(const std::string& name) const
{
    for (const ME_ToolButton& b : fButtons)
        if (name == b.name)
            return &b;
    return nullptr;
}

void ME_Toolbar::Draw(VPainter& painter)
{
    painter.SetFillRGB(236, 236, 236);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
    painter.SetLineRGB(190, 190, 190);
    painter.DrawLine(0, GetHeight() - 1, GetWidth(), GetHeight() - 1);
    for (const ME_ToolButton& b : fButtons) {
        // Without an enabled callback every button counts as enabled.
        const bool on = !enabled || enabled(b.name);
        painter.SetFillRGB(250, 250, 250);
        painter.PaintRect(b.left, 3, b.width, kMethodToolbarHeight - 7);
        painter.SetLineRGB(150, 150, 160);
        painter.FrameRect(b.left, 3, b.width, kMethodToolbarHeight - 7);
        VStr<255> text;
        text.FromCString(b.label.c_str(), kCharSetMac);
        const uint8_t grey = on ? 0 : 160;
        painter.SetTextRGB(grey, grey, grey);
        painter.DrawTextInBox(text, 1, 1, b.left, 3, b.width, kMethodToolbarHeight - 7, true);
        if (holds && holds(b.name)) {
            painter.SetFillRGB(40, 110, 210);
            painter.PaintRect(b.left + b.width - 6, 5, 3, 3);
        }
    }
}

bool ME_Toolbar::MouseDown(VClic& click)
{
    const ME_ToolButton* b = ButtonAt(click.x, click.y);
    if (b && pressed && (!enabled || enabled(b->name)))
        pressed(b->name, click.IsShift(), click);
    return true;
}

int32_t NumberedClipboardOfButton(const std::string& name)
{
    if (name.rfind("me_tb_", 0) != 0)
        return -1;
    const std::string n = name.substr(6);
    // Checking for one to three digits first keeps std::stoi from throwing on other text or on a
    // number too large.
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int32_t k = std::stoi(n);
    // "me_tb_6" gives 0 and "me_tb_14" gives 8, while "me_tb_15" gives -1.
    return k >= 6 && k <= 14 ? k - 6 : -1;
}
