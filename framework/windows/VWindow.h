// VWindow: the root view of one window over a toolbox window. It keeps the tree's
// geometry equal to the window's content, owns the window's painter and focus
// manager, tracks the mouse for hover, applies the focus rule to clicks and answers
// the window-level notifications of its frames.
#pragma once

#include "framework/windows/VFrame.h"

#include <cstddef>
#include <cstdint>

class VCommand;
class VCommandHandler;
class VFocusMgr;
class VPainter;
struct TbWindow;

// A native window procedure as the menu-bar code stores it.
using WindowProcedure = intptr_t (*)(intptr_t hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
// The next procedure of a message hook.
using HookProcedure = intptr_t (*)(uint32_t message, uint64_t wParam, int64_t lParam);

// The tool bar that holds the menu titles, as the menu idle hook asks about it: whether
// a screen point lies over one of its items, and posting a button message there. Null
// entries: there is no such tool bar (the hook passes every message on).
struct MenuTitleBarServices {
    bool (*itemAt)(int32_t x, int32_t y) = nullptr;
    void (*postButton)(uint32_t message, int32_t x, int32_t y) = nullptr;
    // Clicks counted in a row by the click counter.
    int32_t (*countedClicks)() = nullptr;
};
MenuTitleBarServices& TheMenuTitleBarServices();

inline constexpr uint32_t kMessageEnterIdle = 289;
inline constexpr uint64_t kEnterIdleMenu = 2;

// What the window asks of the engine: whether a window can take the keyboard (the
// gateway's focusable selector) and the notices before floating and plain system
// windows are made. Null entries do nothing.
struct WindowEngineServices {
    void (*setWindowFocusable)(TbWindow* window, bool focusable) = nullptr;
    void (*windowService)(int32_t service) = nullptr;
};
WindowEngineServices& TheWindowEngineServices();

// The definition number a kind makes, with the decoration it keeps.
struct WindowKindDefinition {
    int16_t definition = 0;
    bool closeBox = false, growBox = false, zoomBox = false, titleBar = false;
};
WindowKindDefinition DefinitionOfKind(int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t given);
// The kind of a window made elsewhere, from its definition variant.
int32_t KindOfDefinition(int16_t definition, bool* titleBar);

class VWindow : public VView {
public:
    // Over a toolbox window made elsewhere (borrowed: never moved, sized or disposed).
    VWindow(VObject* ownerData, TbWindow* window);
    // Makes a toolbox window of the kind, hidden and off screen; the caller places,
    // sizes and shows it.
    VWindow(VObject* ownerData, int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t definition = 0);
    // The same, answering commands and notifications through the handler.
    VWindow(VCommandHandler* handler, int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t definition = 0);
    VWindow(std::nullptr_t, int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t definition = 0)
        : VWindow(static_cast<VObject*>(nullptr), kind, growBox, zoomBox, closeBox, definition) { }
    ~VWindow() override;

    // Detaches the previous handler, stores and attaches the new one (null: none).
    void SetCommandHandler(VCommandHandler* handler);
    VCommandHandler* GetCommandHandler() const { return fCommandHandler; }
    VCommand* FindCommand(int32_t id) override;
    // Focuses the frame unless Ctrl is held, follows the mouse until the button is
    // released on the desktop, and moves the frame by the way it went.
    void DragWindowFrame(VFrame* frame);
    // Draws the size box 16 pixels from the right and bottom edges (only with a grow
    // box); with a null painter the window's own.
    void DrawGrowBox(VPainter* painter);

    // The window procedure stored by the menu-bar code, called with a flag set that
    // the menu windows read to pass messages through.
    static void SetStoredWindowProc(WindowProcedure procedure);
    static intptr_t CallStoredWindowProc(intptr_t hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    static bool IsCallingStoredWindowProc();
    // While a menu is open, a press over another menu title opens that menu instead.
    static intptr_t MenuIdleHook(HookProcedure next, uint32_t message, uint64_t wParam, int64_t lParam);

    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void UpdateWindowOrigin(bool parentScrolled) override;
    void Draw(VPainter&) override { }
    void InvalidateRect(int32_t, int32_t, int32_t, int32_t, int16_t) override { }
    // The toolbox window's title follows (the same character set it is read in).
    void SetText(const VString& value) override;
    void SetShown(bool shown) override;
    bool IsWindowActive() const override;
    int32_t KeyDown(const TbEventRecord& key) override;
    void LoseFocus(VFrame* newFocus) override;
    void SetFocused() override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    VFrame* FindFrameAt(const VPoint& point) override;
    VWindow* GetWindow() const override { return const_cast<VWindow*>(this); }
    void SetFocusable(bool on) override;
    void Close() override;
    void IdleAll(int32_t arg) override;
    bool DispatchClick(VClic& click) override;
    void DispatchWheel(VWheelEvent& event) override;
    VPainter* GetPainter() override;
    void ReleasePainter() override;
    TbWindow* GetToolboxWindow() const override { return fWindow; }
    intptr_t GetHWND() const override { return reinterpret_cast<intptr_t>(fWindow); }
    bool IsWindow() const override { return true; }
    void InvalidateWindowRect(intptr_t hwnd, const VRect* rect, bool validate) override;

    virtual void ToggleZoom();
    virtual bool CanToggleZoom() const { return true; }
    // A press in the close box: true when the window took it (it may be gone after).
    virtual bool CloseBoxPressed() { return false; }
    virtual void TrackMouse(VClic& click);
    virtual void SetFocusMgr(VFocusMgr* manager);

    static VWindow* FindWindowOfHWND(intptr_t hwnd);
    void GetBorderWidths(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) const;
    void GetSizeLimits(int32_t* minW, int32_t* maxW, int32_t* minH, int32_t* maxH) const;
    VRect GetDragLimits() const;

    int32_t GetKindNumber() const { return fKind; }
    bool IsZoomed() const { return fZoomed; }
    bool IsBorrowed() const { return fBorrowed; }
    bool HasGrowBox() const { return fGrowBox; }
    bool HasZoomBox() const { return fZoomBox; }
    bool HasCloseBox() const { return fCloseBox; }
    bool HasTitleBar() const { return fTitleBar; }
    VFrame* GetHoverFrame() const { return fHover; }
    VFocusMgr* GetFocusManager() const { return fFocusMgr; }
    void SetClickFocusRule(bool on) { fClickFocusRule = on; }

private:
    void MakeToolboxWindow(int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t definition);
    void Register();
    void Unregister();
    // The frame's own geometry from the toolbox window.
    void ReadGeometry();
    // The port's clip follows the content's size.
    void FitClipToPort();

    VWindow* fOwnerWindow = nullptr;
    VWindow* fNextWindow = nullptr;
    VCommandHandler* fCommandHandler = nullptr;
    VObject* fOwnerData = nullptr;
    VPainter* fPainter = nullptr;
    int16_t fPainterLoans = 0;
    bool fCloseBox = false, fGrowBox = false, fZoomBox = false, fTitleBar = false;
    bool fZoomed = false;
    bool fClickFocusRule = true;
    bool fBorrowed = false;
    TbWindow* fWindow = nullptr;
    int32_t fKind = 0;
    int16_t fSavedLeft = 0, fSavedTop = 0, fSavedRight = 0, fSavedBottom = 0;
    int16_t fBorderLeft = 0, fBorderRight = 0, fBorderTop = 0, fBorderBottom = 0;
    VFrame* fHover = nullptr;
    int32_t fLastMouseX = 0, fLastMouseY = 0;
    VFocusMgr* fFocusMgr = nullptr;
};
