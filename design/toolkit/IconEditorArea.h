// The icon editor's plug-in areas. VIconEditorArea holds the canvas in a form's area
// object, shown by a splitter (its content frame) inside the bars its layout docks
// round it: it draws them, tracks presses with the tool, sets the tool's cursor as the
// mouse moves, offers the context menu and runs the area's commands (resources 550).
// VIconEditorMenuBar carries the picture library's commands (resources 551), whose
// state the library's editors keep.
//
// The form runtime hands an area's draw, press, move, leave and key messages to the
// routine AttachIconEditorArea sets for the area; the port is the dialog's window.
#pragma once

#include "design/toolkit/IconEditorView.h"
#include "framework/windows/VPlugIn.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VDial7Q;
class VPainter;
class VViewSplitter;

inline constexpr int16_t kIconEditorAreaResources = 550, kIconEditorMenuBarResources = 551;
inline constexpr int16_t kIconEditorAreaLayout = 551, kIconEditorMenuBarLayout = 550;
inline constexpr int16_t kIconEditorContextMenu = 564; // 'MENU'
inline constexpr int32_t kNotifyCanvasAnnounced = -1994;
inline constexpr int32_t kCmdContextMenu = 360;
// The menu bar's commands.
enum : int32_t {
    kBarNewPicture = 1002, kBarOpen = 1003, kBarNewFromClipboard = 1004, kBarRevert = 1005,
    kBarProperties = 2001, kBarArrayEditing = 2002, kBarGrid = 2003, kBarInsert = 2004, kBarRemove = 2005,
    kBarDisplay = 4001, kBarAsList = 4002, kBarAsThumbnails = 4003, kBarSortByName = 4004,
};

class VIconEditorArea : public VPlugIn {
public:
    // The canvas stays its holder's.
    VIconEditorArea(VObject* dialog, const VString& name, VIconEditorView* canvas);
    ~VIconEditorArea() override;

    VIconEditorView* Canvas() const { return fCanvas; }
    // The content frame: the splitter that shows the canvas scrolled.
    VViewSplitter* Splitter() const { return fSplitter; }
    // The canvas's rectangle in the area (its visible part, the bars left out).
    VRect CanvasRect() const;
    // The bars' commands take the canvas's state: the tool chosen, zoom and grid,
    // and the status texts.
    void FollowCanvas();
    // The commands the area dispatches go to the active canvas; every other one is
    // taken and ignored. 301, 302, 305 and 310 take their value from the area's command.
    bool HandlePaneCommand(VFrame* sender, int32_t code, intptr_t data) override;
    // Sets the area's command to the value, then dispatches it.
    void RunCommand(int32_t code, int32_t value);
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;

    // A press at a point of the area, tracked while the button stays down (each step
    // drawn through `show`); a Control press or a right press opens the context menu.
    void Press(int32_t x, int32_t y, uint16_t modifiers, bool doubleClick, bool rightButton = false);
    // The mouse over the area: the cursor for the point and the mouse status text.
    void Hover(int32_t x, int32_t y, uint16_t modifiers);
    void Left();
    bool Key(char16_t key, uint16_t modifiers);
    // The context menu at a point of the area; the command chosen, 0 for none.
    int32_t ContextMenu(int32_t x, int32_t y);
    int32_t CursorShown() const { return fCursor; }

    // Draws the whole area now (into the current port when one is given).
    std::function<void()> show;
    // After a press or a command changed the canvas.
    std::function<void()> changed;
    // A double click in a text box (the canvas's notice 328).
    std::function<void()> editText;

private:
    void SetCursorId(int32_t id);
    void PlaceOnScreen();
    // The area's rectangle in its window (empty outside a dialog's form).
    TbRect AreaRect() const;

    // The frames' root, standing for the screen: the pane is placed on it where its
    // area is, so that a control tracking the mouse finds it under the pointer.
    std::unique_ptr<VView> fStage;
    VDial7Q* fHost;
    std::string fArea;
    VIconEditorView* fCanvas;
    VViewSplitter* fSplitter = nullptr;
    int32_t fCursor = 0;
};

// The menu tool bar docked along the top of its area (layout 550); its controls show
// the commands' states, which the library's editor keeps, and run them through `run`.
class VIconEditorMenuBar : public VPlugIn {
public:
    VIconEditorMenuBar(VObject* dialog, const VString& name);
    ~VIconEditorMenuBar() override;
    // Enables 1004 exactly when the clipboard holds a picture.
    void UpdateMenus();
    bool IsCommandEnabled(int32_t code);
    void EnableCommand(int32_t code, bool on);
    int32_t CommandValue(int32_t code);
    void SetCommandValue(int32_t code, int32_t value);
    // The height the bar asks for (0 without one).
    int32_t BarHeight() const;
    void Draw(VPainter& painter) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    // A press at a point of the area: the control there tracks the mouse.
    void Press(int32_t x, int32_t y, uint16_t modifiers);
    // Where the control of the command stands in the area ((-1, -1) for none).
    VPoint ControlCentre(int32_t code) const;

    // A control used: the command and its value (a toggle's new state).
    std::function<void(int32_t command, int32_t value)> run;

private:
    std::unique_ptr<VView> fStage;
    VDial7Q* fHost;
    std::string fArea;
};

// The menu bar's draw and press messages from the dialog's form; null detaches.
bool AttachIconEditorMenuBar(VDial7Q& dialog, const std::string& area, VIconEditorMenuBar* bar);

// The area's messages from the dialog's form go to the plug-in; false when the dialog
// has no form in the engine. Null detaches.
bool AttachIconEditorArea(VDial7Q& dialog, const std::string& area, VIconEditorArea* plugIn);
// The area drawn into a painter of its size (what a draw message puts on the screen).
void DrawIconEditorArea(VIconEditorArea& plugIn, VPainter& painter);
