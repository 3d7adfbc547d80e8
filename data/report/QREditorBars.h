// The report editor's own bars: the menu bar and the tool bars that 'XDOK' 14900
// names, docked round the builder inside the editor's area "nqr_area". Every control
// of the bars is bound to a command kept here that stands for a builder command (the
// menu buttons' commands stand for their menus); after each drawing of the builder
// the commands take the area's command states, so a control whose command the
// selection disables is drawn dimmed and does nothing when clicked. A control used
// performs its builder command through the area, as the context menu and the
// editor's "Report" button do.
//
// The bars live in no window of the framework: the editor's form draws them and hands
// them its presses. Their frames are placed at the screen position of the area, so
// that a pressed control follows the mouse as it would in a window of its own.
#pragma once

#include "framework/windows/VFrame.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <map>
#include <memory>

class CQR_BuilderPlugin;
class VCommand;
class VDockView;
class VResourceFile;

// The layout of the editor's bars and the builder's first menu command numbers.
inline constexpr int16_t kReportEditorBars = 14900;
inline constexpr int32_t kReportMenuCommand = 14920;  // the menus: 14920 to 14922

class CQR_EditorBars : public VView {
public:
    // The bars of the layout, out of the resource file; empty (no bars) when the
    // layout is missing.
    CQR_EditorBars(CQR_BuilderPlugin* area, VResourceFile* file, int16_t layout = kReportEditorBars);
    ~CQR_EditorBars() override;
    CQR_EditorBars(const CQR_EditorBars&) = delete;
    CQR_EditorBars& operator=(const CQR_EditorBars&) = delete;

    bool HasBars() const;
    // The area's rectangle in the current port (the editor's window) and its top left
    // corner on the screen: the bars take their bands of it.
    void Place(const TbRect& area, TbPoint screen);
    // The part of the area left to the builder (the port's coordinates).
    TbRect BuilderRect() const;
    // Draws the dock's background, and the bars with the commands' states, into the
    // current port. The builder draws between the two (DrawBackground, then the
    // builder, then DrawBars), so that the states are those of its drawing.
    void DrawBackground();
    void DrawBars();
    // The commands take the area's states: enabled, and the value (pushed, checked).
    void FollowCommandStates();
    // A press at a point of the area (from its top left corner): true when it was on
    // a bar, whose control then tracks the mouse.
    bool PressAt(TbPoint where, bool control, bool shift);

    // The first control bound to the command (null: none), and its rectangle in the
    // port (empty when none).
    VFrame* ControlOf(int32_t command) const;
    TbRect ControlRect(int32_t command) const;
    VDockView* Dock() const { return fDock; }

    VCommand* FindCommand(int32_t id) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;

private:
    // The builder command of a menu's item (0 none).
    static int32_t MenuItemCommand(int32_t menu, int32_t item);
    void Perform(int32_t command, bool toggle, int32_t value);

    CQR_BuilderPlugin* fArea;
    VDockView* fDock = nullptr;
    std::map<int32_t, std::unique_ptr<VCommand>> fCommands;
    TbRect fAreaRect {};
};
