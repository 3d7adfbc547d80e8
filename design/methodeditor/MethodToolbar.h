// The method editor window's tool bar along its top: run the method, the macros, the clipboard
// history, the numbered clipboards 0..8 (a click pastes, Shift stores the selection),
// collapse and expand the blocks, show or hide the lists. Each button carries the name
// of its form object ("me_tb_1" ...).
#pragma once

#include "framework/windows/VFrame.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kMethodToolbarHeight = 26;

struct ME_ToolButton {
    const char* name;  // "me_tb_1" ...
    std::string label; // shown in the button
    int32_t left = 0, width = 0;
};

class ME_Toolbar : public VFrame {
public:
    explicit ME_Toolbar(VFrame* parent);
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;

    const std::vector<ME_ToolButton>& Buttons() const { return fButtons; }
    // The button under a point of the bar, null for none.
    const ME_ToolButton* ButtonAt(int32_t x, int32_t y) const;
    const ME_ToolButton* Button(const std::string& name) const;
    // A click on a button (its name, whether Shift was down), and whether a button is
    // enabled and whether it shows something held (a numbered clipboard's dot).
    std::function<void(const std::string& name, bool shift, const VClic& click)> pressed;
    std::function<bool(const std::string& name)> enabled;
    std::function<bool(const std::string& name)> holds;

private:
    std::vector<ME_ToolButton> fButtons;
};

// The number of a numbered clipboard button "me_tb_6" .. "me_tb_14" (0 .. 8), -1 for others.
int32_t NumberedClipboardOfButton(const std::string& name);
