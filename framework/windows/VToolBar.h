// Tool bars: a row or column of controls and spaces described by an 'XBAR' resource,
// docked on a side of a dock view or floating in a window of its own. A bar sizes and
// arranges its items for its side, wraps them into rows when floating, carries a grip
// (its first child) to be dragged by, and writes its side, place and shown state back.
//
// 'XBAR' (big-endian): 0 side (0 floating, 1 left, 2 top, 3 right, 4 bottom), 1 flags
// (bit 4 stretch, 5 grip shown, 6 kept, 7 shown), 2 x, 6 y (4 each), 10 title (32, a
// Pascal string or a resource text reference), 42 item count n (2), 44 n items of a
// kind (OSType) and a resource number (2). 'XMBA' (a menu tool bar): 0 to 41 the same
// (bit 4 asks for the system button; the bar is always stretched), two 32-byte titles
// at 42 and 74, the count at 106 and the items from 108. A resource whose items run
// past its end, or whose title is longer than its field, is taken as missing.
#pragma once

#include "framework/windows/VFrame.h"

#include <cstdint>
#include <vector>

class VDockView;
class VDragArea;
class VPainter;
class VPushButton;
class VResourceFile;
class VToolBarWindow;
class VMessage;

enum : uint8_t { kSideFloating = 0, kSideLeft = 1, kSideTop = 2, kSideRight = 3, kSideBottom = 4 };

enum : int32_t {
    kNotifyFloatingClick = -993,
    kNotifyBarsChanged = -970,
    kBarCodeHide = 31,
    kBarCodeDockBack = 32,
    kBarCodeCustomise = 33,
    kNotifyWindowClosing = -994,
};

inline bool IsHorizontalSide(uint8_t side) { return side == kSideTop || side == kSideBottom; }
inline bool IsVerticalSide(uint8_t side) { return side == kSideLeft || side == kSideRight; }

// A space between items: 8 x 8, a separator draws look element 15.
class VSpace : public VFrame {
public:
    VSpace(VFrame* parent, bool separator);
    OSType GetKind() const override { return "XSPC"_os; }
    void Draw(VPainter& painter) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    bool IsSeparator() const { return fSeparator; }

private:
    bool fSeparator;
};

// A bar's resource as read: the fields both bar kinds share.
struct ToolBarResource {
    uint8_t side = 0, flags = 0;
    int32_t x = 0, y = 0;
    std::vector<uint8_t> title, title2, title3; // Pascal strings (length byte first)
    std::vector<std::pair<OSType, int16_t>> items;
};
// Reads 'XBAR' (menuBar false) or 'XMBA'; false when missing or malformed.
bool ReadToolBarResource(VResourceFile* file, int16_t id, bool menuBar, ToolBarResource& out);

class VToolBar : public VView {
public:
    VToolBar(VDockView* dock, VPainter* painter, VResourceFile* file, int16_t id);
    // A copy of the source bar (its settings and items) inside parent.
    VToolBar(VFrame* parent, VPainter* painter, const VToolBar& source, int32_t ownerTask);
    ~VToolBar() override;

    // Added operations.
    virtual bool IsMenuToolBar() const { return false; }
    virtual void SetSide(uint8_t side);
    virtual void SaveSettings(VResourceFile* file);
    virtual int16_t ResourceNumber() const { return fNumber; }
    virtual void ArrangeItems();

    // VFrame and VView operations.
    OSType GetKind() const override { return "XBAR"_os; }
    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    void SetShown(bool shown) override;
    bool IsShown() const override;
    bool RightMouseDown(VClic& click) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void Idle(int32_t arg) override;
    bool TracksWhilePressed() const override { return fGripShown; }
    void TrackPressed(const VClic&) override { }
    void DispatchWheel(VWheelEvent&) override { }
    void Close() override;
    void IdleAll(int32_t arg) override;
    bool DispatchClick(VClic& click) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void AddChild(VFrame* frame) override;

    // Measures (see the header of the .cpp for the rules).
    int32_t HorizontalWidth() const;
    int32_t HorizontalHeight() const;
    int32_t VerticalWidth() const;
    int32_t VerticalHeight() const;
    int32_t WrappedHeight(int32_t width, bool withGrip) const;
    void FloatingShape(int32_t* width, int32_t* height) const;

    uint8_t GetSide() const { return fSide; }
    uint8_t GetPreviousSide() const { return fPreviousSide; }
    void GetDockedPosition(int32_t* x, int32_t* y) const
    {
        *x = fDockedX;
        *y = fDockedY;
    }
    void SetDockedPlace(uint8_t side, int32_t x, int32_t y)
    {
        fPreviousSide = side;
        fDockedX = x;
        fDockedY = y;
    }
    bool IsStretched() const { return fStretch; }
    bool IsGripShown() const { return fGripShown; }
    void SetGripShown(bool on);
    bool IsCustomisable() const { return fCustomisable; }
    void SetCustomisable(bool on) { fCustomisable = on; }
    bool GetShownSetting() const { return fShownSetting; }
    VDockView* GetDockView() const { return fDock; }
    void SetDockView(VDockView* dock) { fDock = dock; }
    VToolBarWindow* GetFloatingWindow() const { return fFloatingWindow; }
    void SetFloatingWindow(VToolBarWindow* window) { fFloatingWindow = window; }
    VDragArea* GetGrip() const { return fGrip; }
    int32_t GetOwnerTask() const { return fOwnerTask; }
    // The items (every child but the grip and a menu bar's system button), in order.
    std::vector<VFrame*> Items() const;
    // A notification from the floating window, delivered in the owner's task: handled
    // at once there, else left pending for the owner's idle turn while the caller
    // yields.
    bool DeliverFromFloatingWindow(VFrame* sender, int32_t code, intptr_t data);
    // The codes the floating window hands to the source bar.
    bool HandleFloatingNotify(VFrame* sender, int32_t code, intptr_t data);

protected:
    explicit VToolBar(VFrame* parent);
    void BuildFromResource(VPainter* painter, VResourceFile* file, const ToolBarResource& r);
    void CreateItems(VPainter* painter, VResourceFile* file, const std::vector<std::pair<OSType, int16_t>>& items);
    void PlaceGrip();
    void CopySettings(const VToolBar& source, VPainter* painter);
    virtual bool IsSystemButton(const VFrame*) const { return false; }
    void ShowContextMenu(const VPoint& at);

    int16_t fNumber = 0;
    VDockView* fDock = nullptr;

private:
    VToolBarWindow* fFloatingWindow = nullptr;
    VDragArea* fGrip = nullptr;
    int32_t fOwnerTask = 0;
    VMessage* fPending = nullptr;
    uint8_t fMessageDepth = 0;
    bool fGripShown = false;
    bool fFlagSix = false;
    bool fStretch = false;
    bool fCustomisable = true;
    bool fShownSetting = true;
    uint8_t fSide = 0, fPreviousSide = 0;
    int32_t fDockedX = -10000, fDockedY = -10000;
    uint8_t fBuilding = 0;
    bool fResourceRead = false;

    friend class VMenuToolBar;
};

class VMenuToolBar : public VToolBar {
public:
    VMenuToolBar(VDockView* dock, VPainter* painter, VResourceFile* file, int16_t id);
    VMenuToolBar(VFrame* parent, VPainter* painter, const VMenuToolBar& source, int32_t ownerTask);
    ~VMenuToolBar() override;

    bool IsMenuToolBar() const override { return true; }
    OSType GetKind() const override { return "XMBA"_os; }
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void ArrangeItems() override;
    bool DispatchClick(VClic& click) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void SaveSettings(VResourceFile* file) override;

    VPushButton* GetSystemButton() const { return fSystemButton; }
    const VString& GetFirstTitle() const { return fTitle1; }
    const VString& GetSecondTitle() const { return fTitle2; }

protected:
    bool IsSystemButton(const VFrame* f) const override { return f != nullptr && f == (VFrame*)fSystemButton; }

private:
    VStr<40> fTitle1, fTitle2;
    VPushButton* fSystemButton = nullptr;
    bool fSystemButtonWanted = false;
    VFrame* fLastClosed = nullptr;
};

// The framework's resource numbers the bars use.
inline constexpr int16_t kFloatingBarMenu = 9000;
inline constexpr int16_t kDockedBarMenu = 9001;
inline constexpr int16_t kSystemButton = 9054;
