// The tool bar of the frame window: one strip below the menu bar, shown by the
// program-wide ToolBar7Q for the process whose window is in front. Kinds 0 (design
// environment) and 1 (user environment) show the form-driven tool bar (FormToolBar.h),
// 55 pixels high; kind 2 shows Old7QToolBar, a row of icon buttons made from the
// current menu bar and the "Micn" icon lists of its menus, 30 pixels high. Whenever the
// height changes the frame's client area moves by the difference, so program windows
// open below the strip.
//
// Only process 1 touches the tool bar window; other processes post it the application
// event 'CHTB' (0 re-evaluate the kind, 1 refresh, 2 remove). A click on a menu button
// is posted to the front window's process as a mouse-down whose message is 'Tool' and
// whose time field holds the command (menu * 65536 + item); the event loops take it
// as that menu choice.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbWindow;
struct TbMenu;
class Dial7QToolBar;

inline constexpr ResType kToolBarIconListType = 0x4D69636E;  // 'Micn'
inline constexpr ResType kShowInDesignType = 0x54426132;     // 'TBa2'
inline constexpr ResType kShowInApplicationType = 0x54426172; // 'TBar'
inline constexpr int16_t kToolBarPreferenceId = -128;
inline constexpr uint32_t kToolMessage = 0x546F6F6C;       // 'Tool'
inline constexpr uint32_t kChangeToolBarEvent = 0x43485442; // 'CHTB'
inline constexpr OSType kToolBarWindowKind = 0x54423751;   // 'TB7Q'

// Restores the current port's foreground and background colours at its end.
class RGBSaver {
public:
    RGBSaver();
    ~RGBSaver();
    RGBSaver(const RGBSaver&) = delete;
    RGBSaver& operator=(const RGBSaver&) = delete;

private:
    RGBColor fore_ {}, back_ {};
};

class Old7QToolBar : public VObject {
public:
    struct Button {
        int16_t left = 0, right = 0;
        int16_t menu = 0, item = 0;
        uint8_t enabled = 0, shown = 0, hasIcon = 0;
        int16_t icon = 0; // icon number (from "Micn") or picture number (an override)
    };
    // An icon list that stands in for a menu's "Micn" resource.
    class xMicn : public VObject {
    public:
        xMicn(Handle list = nullptr, int16_t menu = 0) : list(list), menu(menu) {}
        xMicn(const xMicn& other) : VObject(), list(other.list), menu(other.menu) {}
        xMicn& operator=(const xMicn& other)
        {
            list = other.list;
            menu = other.menu;
            return *this;
        }
        Handle list;
        int16_t menu;
    };

    Old7QToolBar() = default;
    ~Old7QToolBar() override;
    Old7QToolBar(const Old7QToolBar&) = delete;
    Old7QToolBar& operator=(const Old7QToolBar&) = delete;

    void Attach(TbWindow* window);
    void Detach();
    TbWindow* Window() const { return window_; }
    // The buttons from the current menu bar (see ToolBar.cpp for the layout).
    void Rebuild();
    // At most once every 30 ticks (force: now): the same menus refresh only the enabled
    // states, other menus rebuild.
    void RebuildIfChanged(bool force = false);
    void Draw();
    // 1 mouse-down in the content, 4 update, 10 mouse moved; true when handled.
    bool HandleWindowEvent(TbWindow* window, int16_t kind, const TbEventRecord& event);
    void Click(const TbEventRecord& event);
    void HoverAt(TbPoint local);
    // The tip of the button under a local point: its item's text (the menu's "MENU"
    // resource, else the menu shown), while the mouse stays in the button's tip
    // rectangle. Nothing outside every button.
    void ShowTip(TbPoint local);
    // The tip text of button `index`; empty when none.
    void TipText(int16_t index, StringPtr out) const;
    // The tip rectangle of button `index` in the window; empty when none.
    TbRect TipRect(int16_t index) const;
    // The band of the buttons in global coordinates; empty without a window or buttons.
    TbRect ItemsRect() const;
    void RemoveItem(int16_t menu);
    void SetItemIcon(int16_t menu, Handle list);
    // The shown, enabled button under a local point, -1 when none.
    int16_t ButtonAt(TbPoint local) const;
    // A button's rectangle in the window (centred on its height).
    TbRect ButtonRect(int16_t index) const;
    const std::vector<Button>& Buttons() const { return buttons_; }
    void MarkForRedraw() { needsRedraw_ = true; }
    bool NeedsRedraw() const { return needsRedraw_; }
    int16_t Hovered() const { return hovered_; }
    void ForgetSavedBar() { savedBar_.clear(); }

private:
    void DrawButton(int16_t index, int16_t state);
    void DrawBackground();

    TbWindow* window_ = nullptr;
    std::vector<xMicn> overrides_;
    std::vector<TbMenu*> savedBar_;
    std::vector<Button> buttons_;
    int16_t hovered_ = -1;
    bool needsRedraw_ = false;
    bool checked_ = false;
    uint32_t lastCheck_ = 0;
};

class ToolBar7Q : public VObject {
public:
    ToolBar7Q();
    ~ToolBar7Q() override;
    ToolBar7Q(const ToolBar7Q&) = delete;
    ToolBar7Q& operator=(const ToolBar7Q&) = delete;

    // The one tool bar of the program, null when none was made.
    static ToolBar7Q* Current();
    // 55 for kinds 0 and 1, 30 for kind 2, 0 otherwise; -1: the kind shown (0 for none).
    static int16_t GetHeight(int16_t kind = -1);

    bool IsShownFor(int16_t kind) const;
    void LoadPreferences();
    void SetShowInDesign(bool on, bool save);
    void SetShowInApplication(bool on, bool save);
    void SetKind(int16_t kind);
    void UpdateKind();
    void EnsureShown();
    void Refresh(bool force);
    void Idle();
    void HandleApplicationEvent(uint32_t code, int32_t argument);
    // Process 1 only; hides at once and posts 'CHTB' 2 from other processes.
    void Remove();
    bool HandleMouseDown(const TbEventRecord& event);
    void Draw();

    int16_t Kind() const { return kind_; }
    int16_t Height() const { return height_; }
    TbWindow* Window() const { return window_; }
    Dial7QToolBar* FormToolBar() const { return form_; }
    Old7QToolBar& MenuToolBar() { return menuBar_; }
    bool ShowInDesign() const { return showInDesign_; }
    bool ShowInApplication() const { return showInApplication_; }
    void SetEnabled(bool on) { enabled_ = on; }
    // The kind the front process asks for now.
    int16_t KindForFront() const;

private:
    void CreateWindow();
    void ForgetClosedWindow();
    void Resize(int16_t kind, bool force);
    void CloseFormToolBar();

    int16_t kind_ = -1;
    Dial7QToolBar* form_ = nullptr;
    Old7QToolBar menuBar_;
    TbWindow* window_ = nullptr;
    bool preferencesChanged_ = false;
    bool showInDesign_ = true;
    bool showInApplication_ = false;
    int16_t height_ = 0;
    uint32_t lastRefresh_ = 0;
    bool enabled_ = true;
};

// The window routine of kind 'TB7Q' and the program's hooks: the tool bar is made at
// start (ApplicationHooks createToolBar / buildToolBar), taken down when the main
// process's work is over, and process 1's loop hands it its events.
inline constexpr int16_t kApiGetToolbarState = 178;
inline constexpr int16_t kApiSetToolbar = 179;
void StartToolBar();
void StopToolBar();
// The start's hooks that make and show the tool bar (StartToolBar installs them).
void InstallProgramToolBar();
