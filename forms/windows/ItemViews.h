// Item views of the program's own windows: one object per rectangle of a window,
// installed by its window description (WindowDescriptions.h), which owns them. AView
// is the base: bounds, border, font, the enabled, visible and focus bytes, attached
// scrollers, and the operations through which the description draws, hits, focuses
// and drags them. The item types (four-character codes) are built by the item
// registry of app/OwnWindows.h, which the start of this layer fills.
//
// The item families here draw only what their window needs to show them: a title, a
// box, a text, a line; what each family does beyond that belongs to the family.
#pragma once

#include "app/services/OwnWindowServices.h"
#include "forms/lists/ListContext.h"
#include "forms/windows/VMsgHandler.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbWindow;
struct TbControl;
struct TbTextEdit;
class AStdWindowDesc;
class AScrollerView;
class ATreeView;
struct TreeItemNotice;
namespace appearance {
class AIcon;
class VIObj;
}
using TreeViewCallback = bool (*)(ATreeView* view, int16_t message, TreeItemNotice* notice);

inline constexpr int16_t kItemDefaultFont = 1; // the application font
inline constexpr int16_t kItemDefaultSize = 12;

// The extra record of an item (the "Item" resource), already resolved: -1 font or
// size stand for the defaults above.
struct AItemRecord {
    int16_t font = kItemDefaultFont;
    int16_t size = kItemDefaultSize;
    uint8_t style = 0;
    int16_t keptNumber = 0;   // offset 6
    int16_t limit = -1;       // offset 8; a positive value sets the limit flag
    bool limitFlag = false;
    int16_t justification = 0;
    int16_t textNumbers[2] = { 0, 0 }; // offsets 12 and 14
    int16_t spare[2] = { -1, -1 };
    int16_t refNumber = 0;
};

// Border kinds.
enum : int32_t { kItemBorderNone = 0, kItemBorderLine = 1, kItemBorder3D = 6 };

// The outset of the frame rectangle, and what an attached scroller adds to it.
inline constexpr int16_t kItemFrameOutset = 5;
inline constexpr int16_t kItemScrollerWidth = 16;

class AView : public AItemView, public VMsgHandler {
public:
    AView(const char* className, OSType type);
    ~AView() override;
    AView(const AView&) = delete;
    AView& operator=(const AView&) = delete;

    virtual bool DoEditMessage(int32_t code, int32_t a, int32_t b);
    // Installs the item in its owner: the item index, -1 when Create refused.
    virtual int32_t Install(AStdWindowDesc* owner, const TbRect& bounds, bool enabled, ConstStringPtr data,
                            const AItemRecord* extra, int32_t index);
    virtual void DrawFrame();
    virtual void DrawOverlay() {}
    virtual void Draw();
    virtual void DrawContent() {}
    virtual void AdjustCursor(TbPoint point, int16_t modifiers);
    virtual bool HitTest(TbPoint point);
    virtual bool Idle() { return false; }
    virtual void Invalidate();
    virtual void Click(TbPoint point, int16_t modifiers, bool mouseUp);
    virtual void MouseMoved(TbPoint point) { (void)point; }
    virtual void ExtraMouseEvent(int32_t message, int16_t modifiers);
    virtual void BeginDrag(TbPoint point, void* drag);
    virtual void DrawDragOutline(TbPoint point, void* drag, bool on);
    virtual void EndDrag(void* context, intptr_t data);
    virtual OSType AcceptDrag(TbPoint point, int16_t modifiers, void* region, void* drag);
    virtual bool GetDragData(OSType type, void** buffer, int32_t* length);
    virtual int32_t ReceiveDrop(AView* source, TbPoint point, const void* data, int32_t length, OSType type);
    virtual void ReleaseDragData(OSType type, void* data);
    virtual bool ScrollRequest(int16_t part, int32_t oldValue, int32_t* newValue, bool horizontal);
    virtual bool KeyDown(int16_t character, int16_t modifiers);
    virtual bool CanFocus();
    virtual void InvalidateFrame();
    virtual bool Cut() { return false; }
    virtual bool Copy() { return false; }
    virtual bool Paste() { return false; }
    virtual bool Clear() { return false; }
    virtual bool SelectAll() { return false; }
    virtual bool IsEnabled() { return fEnabled != 0; }
    virtual void SetEnabled(bool on, bool redraw);
    virtual bool IsVisible() { return fVisible != 0; }
    virtual void SetVisible(bool on);
    virtual void GetFrameRect(TbRect* rect);
    virtual void SetBounds(const TbRect& rect, bool redraw);
    virtual bool GetRegion(TbRgnHandle region);
    virtual void SetText(ConstStringPtr text) { (void)text; }
    virtual void SetFromValue(intptr_t value, int32_t command);
    virtual void SetBorder(int32_t kind) { fBorder = kind; }
    virtual void SetRefNumber(int16_t number) { fRefNumber = number; }
    virtual int16_t GetRefNumber() { return fRefNumber; }
    virtual void SetFont(int16_t font, int16_t size, uint8_t style);
    virtual void GetFont(int16_t* font, int16_t* size, uint8_t* style);
    virtual void ReservedHook2(intptr_t a, intptr_t b);
    virtual void ReservedHook1(intptr_t a);
    virtual void SetValue(int32_t value) { (void)value; }
    virtual int32_t GetValue() { return -1; }
    virtual void SetCommand(int32_t command) { (void)command; }
    virtual int32_t GetCommand() { return 0; }
    virtual void AttachVerticalScroller(AScrollerView* scroller);
    virtual void AttachHorizontalScroller(AScrollerView* scroller);
    virtual void ContextClick(TbPoint point) { (void)point; }
    // The property menu of string list `listId` popped up at a local point
    // (forms/windows/PropertyMenu.h): the choice and its kind; a text chosen in the list
    // submenu goes to `listText` when given. PrepareMenu reaches the handler through
    // fPropertyMenu while it is built.
    virtual int32_t PopUpPropertyMenu(TbPoint point, int16_t listId, int16_t* resultKind,
                                      std::string* listText = nullptr);
    virtual void MarkForRefresh() {}
    virtual void* GetControl() { return nullptr; }
    virtual bool Press(TbPoint point, int16_t modifiers) { return Hit(point, modifiers); }
    virtual bool DoubleClickFrom(TbPoint point, int16_t modifiers) { return DoubleClick(point, modifiers); }
    virtual bool DoubleClick(TbPoint point, int16_t modifiers);
    virtual bool Hit(TbPoint point, int16_t modifiers);
    virtual void PrepareMenu() {}
    virtual void DrawBorder();
    virtual void DrawFocusRing();
    virtual void ToggleDragHilite(void* drag);
    virtual void DragExit(void* region) { (void)region; }
    virtual void Activate(bool on) { (void)on; }
    virtual void FocusChanged(bool on) { (void)on; }
    virtual bool Create(ConstStringPtr data, const AItemRecord* extra);
    virtual bool IsDrawable() { return true; }

    // The drag of the shell's event handler reaches the item through these.
    ResType AcceptsDrop(const std::vector<ResType>& kinds) override;
    void Highlight(bool on) override;
    void Drop(ResType kind, intptr_t data, TbPoint where) override;

    const TbRect& GetBounds() const { return fBounds; }
    TbWindow* GetWindowPort() const;
    bool IsWindowHilited() const;
    void SetFocused(bool on);
    TbRect GetDrawingRect();

    AStdWindowDesc* Owner() const { return fOwner; }
    OSType ItemType() const { return fType; }
    int32_t ItemIndex() const { return fIndex; }
    void SetItemIndex(int32_t index) { fIndex = index; }
    int32_t BorderKind() const { return fBorder; }
    int16_t Spare(int which) const { return fSpare[which & 1]; }
    int16_t Justification() const { return fJustification; }
    bool IsFocusable() const { return fFocusable != 0; }
    void SetFocusable(bool on) { fFocusable = on ? 1 : 0; }
    bool DrawsFocusRing() const { return fDrawsFocusRing != 0; }
    void SetDrawsFocusRing(bool on) { fDrawsFocusRing = on ? 1 : 0; }
    bool TracksCursor() const { return fCursorTracking != 0; }
    void SetCursorTracking(bool on) { fCursorTracking = on ? 1 : 0; }
    AScrollerView* HorizontalScroller() const { return fHScroller; }
    AScrollerView* VerticalScroller() const { return fVScroller; }
    // Times the item invalidated its window (bounds or frame).
    uint32_t InvalidationCount() const { return fInvalidations; }

protected:
    void SetItemType(OSType type) { fType = type; }
    // Makes the owner's window current (null when there is none) and sets the item's
    // font; answers the port that was current.
    TbPort* FocusPort() const;
    void UseItemFont() const;
    void DrawTitle(const std::string& title, const TbRect& area, bool centred) const;
    void InvalidateRect(const TbRect& rect);
    // The border of the item's kind around `rect`, grown by `scrollerWidth` on the
    // sides that have an attached scroller.
    void DrawBorderAround(const TbRect& rect, int16_t scrollerWidth);

    AStdWindowDesc* fOwner = nullptr;
    OSType fType;
    int32_t fIndex = -1;
    TbRect fBounds { 0, 0, 0, 0 };
    int32_t fBorder = kItemBorderNone;
    int16_t fRefNumber = 0;
    int16_t fSpare[2] = { -1, -1 };
    int16_t fFont = kItemDefaultFont;
    int16_t fSize = kItemDefaultSize;
    uint8_t fStyle = 0;
    int16_t fJustification = 0;
    uint8_t fEnabled = 1;
    uint8_t fVisible = 1;
    uint8_t fFocusable = 0;
    uint8_t fDrawsFocusRing = 1;
    uint8_t fOwnCursor = 0;
    AScrollerView* fHScroller = nullptr;
    AScrollerView* fVScroller = nullptr;
    uint8_t fCursorTracking = 0;
    void* fPropertyMenu = nullptr;
    uint32_t fInvalidations = 0;
    bool fDragMarked = false;
};

// The text and colour state of the port that a control draws in.
struct ATextState {
    int16_t font = 0, size = 0, mode = 0;
    uint8_t face = 0;
    RGBColor fore { 0, 0, 0 }, back { 0xFFFF, 0xFFFF, 0xFFFF };
};

// An item over a toolbox control, which it owns; controls take no keyboard focus.
class AControlView : public AView {
public:
    AControlView(const char* className, OSType type);
    ~AControlView() override;
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    void SetEnabled(bool on, bool redraw) override;
    void SetBounds(const TbRect& rect, bool redraw) override;
    bool GetRegion(TbRgnHandle region) override;
    void SetValue(int32_t value) override;
    int32_t GetValue() override;
    void SetCommand(int32_t command) override { fCommand = command; }
    int32_t GetCommand() override { return fCommand; }
    void SetText(ConstStringPtr text) override;
    void* GetControl() override { return fControl; }
    // Reports the command and value to the owner.
    bool Hit(TbPoint point, int16_t modifiers) override;
    void Activate(bool on) override { (void)on; }
    void FocusChanged(bool on) override { (void)on; }

    virtual int32_t GetMinimum();
    virtual int32_t GetMaximum();
    // Keeps the port's text state and sets the look's window background.
    virtual void SaveTextState(ATextState* state);
    virtual void RestoreTextState(const ATextState& state);
    // The toolbox control definition the item makes.
    virtual int16_t ControlKind() = 0;

    TbControl* Control() const { return fControl; }
    int16_t LastPart() const { return fLastPart; }
    std::string Title() const; // Mac Roman

protected:
    TbControl* fControl = nullptr;
    int32_t fCommand = 0;
    int16_t fLastPart = 0;
};

class APushButtonView : public AControlView {
public:
    APushButtonView() : AControlView("APushButtonView", "push"_os) {}
    int16_t ControlKind() override { return 8; }
};

class ACheckBoxView : public AControlView {
public:
    ACheckBoxView() : AControlView("ACheckBoxView", "chck"_os) {}
    int16_t ControlKind() override { return 9; }
    bool Hit(TbPoint point, int16_t modifiers) override;
};

class ARadioButtonView : public AControlView {
public:
    ARadioButtonView() : AControlView("ARadioButtonView", "rdio"_os) {}
    int16_t ControlKind() override { return 10; }
    bool Hit(TbPoint point, int16_t modifiers) override;
};

// Its type becomes "hScr" or "vScr" by its shape when it is created. Its client asks
// what each step does (ScrollRequest).
class AScrollerView : public AControlView {
public:
    AScrollerView() : AControlView("AScrollerView", "vScr"_os) {}
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    void Activate(bool on) override { (void)on; }
    int16_t ControlKind() override { return 16; }
    virtual void SetRangeAndView(int32_t minimum, int32_t maximum, int32_t viewSize);
    virtual void SetRange(int32_t minimum, int32_t maximum);
    // Part 1 to the start, 2 to the end, 20..23 arrows and pages, 129 by delta.
    virtual void Step(int16_t part, int32_t delta);
    int32_t Minimum() { return GetMinimum(); }
    int32_t Maximum() { return GetMaximum(); }
    AView* Client() const { return fClient; }
    void SetClient(AView* client) { fClient = client; }

private:
    AView* fClient = nullptr;
};

class AStaticTextView : public AView {
public:
    AStaticTextView();
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    // The length byte and that many characters; the item takes its size again.
    void SetText(ConstStringPtr text) override;
    void DrawContent() override;
    std::string Text() const;
    void SetColors(const RGBColor& fore, const RGBColor& back)
    {
        fFore = fore;
        fBack = back;
    }

private:
    void SizeToText();
    uint8_t fText[256] = {};
    bool fHasText = false;
    RGBColor fFore { 0, 0, 0 };
    RGBColor fBack { 0xFFFF, 0xFFFF, 0xFFFF };
};

// A text item over a styled text-edit record of one run: focusable; it leaves Return,
// Enter, Tab and Escape to its window.
class ATextEditView : public AView {
public:
    ATextEditView();
    ~ATextEditView() override;
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    bool KeyDown(int16_t character, int16_t modifiers) override;
    bool Idle() override;
    bool HitTest(TbPoint point) override;
    bool CanFocus() override { return true; }
    void SetEnabled(bool on, bool redraw) override;
    void FocusChanged(bool on) override;
    void SetBounds(const TbRect& rect, bool redraw) override;
    void SetText(ConstStringPtr text) override;
    bool Cut() override;
    bool Copy() override;
    bool Paste() override;
    bool Clear() override;
    bool SelectAll() override;
    OSType AcceptDrag(TbPoint point, int16_t modifiers, void* region, void* drag) override;
    int32_t ReceiveDrop(AView* source, TbPoint point, const void* data, int32_t length, OSType type) override;
    void AdjustCursor(TbPoint point, int16_t modifiers) override;
    virtual void SetActive(bool on);

    bool IsActive() const { return fActive != 0; }
    TbTextEdit* Record() const { return fEdit; }
    std::string Text() const;
    int16_t Limit() const { return fLimit; }

private:
    uint8_t fActive = 0;
    TbTextEdit* fEdit = nullptr;
    uint8_t fFlag = 1;
    int16_t fLimit = -1;
    int32_t fNumbers[2] = { 0, 0 };
};

class AIconView : public AView {
public:
    AIconView() : AView("AIconView", "ICON"_os) {}
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    int16_t IconNumber() const { return fNumber; }
    virtual void SetResourceNumber(int16_t number);

private:
    int16_t fNumber = 0;
};

class APictureView : public AView {
public:
    APictureView() : AView("APictureView", "PICT"_os) {}
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    int16_t PictureNumber() const { return fNumber; }
    void SetPictureNumber(int16_t number) { fNumber = number; }
    virtual void SetResourceNumber(int16_t number);

private:
    int16_t fNumber = 0;
};

class AUserItemView : public AView {
public:
    AUserItemView() : AView("AUserItemView", "uItm"_os) {}
};

// Shapes are never hit and have no region.
class AShapeView : public AView {
public:
    AShapeView(const char* className, OSType type) : AView(className, type) {}
    bool HitTest(TbPoint point) override
    {
        (void)point;
        return false;
    }
    bool GetRegion(TbRgnHandle region) override
    {
        (void)region;
        return false;
    }
};

class AFrameView : public AShapeView {
public:
    AFrameView() : AShapeView("AFrameView", "Rect"_os) {}
    void DrawContent() override;
};

class ALineView : public AShapeView {
public:
    ALineView() : AShapeView("ALineView", "Line"_os) {}
    void DrawContent() override;
};

class ARectView : public AShapeView {
public:
    ARectView();
    void DrawContent() override;
    void SetFillColor(const RGBColor& color) { fFill = color; }

private:
    RGBColor fFill {};
};

class APopUpMenuView : public AView {
public:
    APopUpMenuView() : AView("APopUpMenuView", "none"_os) {}
    void DrawContent() override;
};

class AListView : public AView {
public:
    AListView(const char* className = "AListView", OSType type = "List"_os) : AView(className, type) {}
    void DrawContent() override;
};

// A list of the list engine in the item's rectangle, with the engine's scroll bar
// along its right edge. A press held still for 30 ticks, or moved, drags the line's
// text; two clicks on one line within the double-click time are a double click.
class AItemListView : public AListView {
public:
    AItemListView();
    ~AItemListView() override;
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    void SetBounds(const TbRect& rect, bool redraw) override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    // `drag` is the list of kinds (std::vector<ResType>) the drag offers, or null.
    void BeginDrag(TbPoint point, void* drag) override;
    bool GetDragData(OSType type, void** buffer, int32_t* length) override;
    void ReleaseDragData(OSType type, void* data) override;
    bool KeyDown(int16_t character, int16_t modifiers) override;
    void Activate(bool on) override { (void)on; }
    void FocusChanged(bool on) override { (void)on; }
    virtual void ClearItems();

    // The line under a local point and its rectangle; below 1 outside the lines.
    int16_t LineAtPoint(TbPoint point, TbRect* cell);
    ListItemHandle GetListItem(int16_t line);
    ListItemHandle GetSelectedItem();
    void RefreshList();

    ListContext* List() { return &fList; }
    TbControl* ScrollBar() const { return fScrollBar; }
    int16_t DraggedLine() const { return fDraggedLine; }
    bool DragEnabled() const { return fDragEnabled != 0; }
    void SetDragEnabled(bool on) { fDragEnabled = on ? 1 : 0; }
    int16_t LastClickLine() const { return fLastClickLine; }

private:
    ListContext fList {};
    TbControl* fScrollBar = nullptr;
    int16_t fDraggedLine = 0;
    uint8_t fDragEnabled = 1;
    int16_t fLastClickLine = -1;
    uint32_t fLastClickTime = 0;
};

// A tree view (forms/windows/TreeViews.h) under an optional header line of two titles.
// The registry's default: no callback, both reference values 2, no header. Not drawn
// under 20 pixels either way.
class ATreeListView : public AListView {
public:
    explicit ATreeListView(bool showHeader = false);
    ~ATreeListView() override;
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    bool DoubleClick(TbPoint point, int16_t modifiers) override;
    bool Hit(TbPoint point, int16_t modifiers) override
    {
        (void)point;
        (void)modifiers;
        return false;
    }
    // Cut, copy, paste, clear and select all become the tree's edit commands 0 to 4.
    bool DoEditMessage(int32_t code, int32_t a, int32_t b) override;
    void SetBounds(const TbRect& rect, bool redraw) override;
    void AdjustCursor(TbPoint point, int16_t modifiers) override;
    bool Idle() override;
    bool KeyDown(int16_t character, int16_t modifiers) override;
    void Activate(bool on) override;
    void FocusChanged(bool on) override;
    void BeginDrag(TbPoint point, void* drag) override;
    void DrawDragOutline(TbPoint point, void* drag, bool on) override;
    void EndDrag(void* context, intptr_t data) override;
    bool GetDragData(OSType type, void** buffer, int32_t* length) override;
    void ReleaseDragData(OSType type, void* data) override;
    bool IsDrawable() override;
    void MarkForRefresh() override { fRefreshPending = 1; }
    // Two titles of at most 63 characters (64-byte buffers); empty here.
    virtual void GetHeaderTitles(StringPtr first, StringPtr second);
    // The border measured on the list rectangle, the system's scroll bar width for
    // attached scrollers.
    void DrawBorder() override;
    // The tree's first column edge as a percentage of the item's width (0 without a
    // tree or a width).
    virtual int32_t ReportColumnPosition();
    // The item that follows `*line` by `relation` (kTreeNextVisible ...): true with its
    // label in `text` (at most maxLength - 1 characters) and *line moved to it.
    bool GetLineText(int32_t* line, int16_t relation, StringPtr text, int16_t maxLength);

    // The selected item, -1 without one or without a tree.
    int32_t GetSelectedLine();
    void InvalidateHeader();
    TbRect HeaderRect() const;
    TbRect ListRect() const;
    int16_t HeaderHeight() const { return fHeaderHeight; }
    bool HeaderShown() const { return header; }
    ATreeView* ListObject() const { return fListObject; }
    // Puts another tree in place of the item's own (which is disposed); the item owns it.
    void SetListObject(ATreeView* view);
    bool RefreshPending() const { return fRefreshPending != 0; }
    // The item of a tree (the callback's way back: the tree's 32-bit reference cannot
    // hold a pointer); null for another tree.
    static ATreeListView* OfListObject(const ATreeView* view);

    TreeViewCallback callback = nullptr;
    int32_t referenceValues[2] = { 2, 2 }; // the tree's kind and flags
    bool header = false;
    uint8_t dragEnabled = 1;

private:
    ATreeView* fListObject = nullptr;
    int16_t fHeaderHeight = 16;
    uint8_t fRefreshPending = 0;
};

// The bar the user drags to share the window between the items on either side: 5
// pixels thick, horizontal when its bounds are less high than wide; a drag moves it
// along one axis only and keeps it 5 pixels inside the window's port rectangle.
class ASliderView : public AView {
public:
    ASliderView();
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void SetBounds(const TbRect& rect, bool redraw) override;
    void AdjustCursor(TbPoint point, int16_t modifiers) override;
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    bool Horizontal() const { return fHorizontal != 0; }
    const TbRect& LimitRect() const { return fLimit; }

private:
    TbRect Fitted(const TbRect& rect);
    TbRect fLimit { 0, 0, 0, 0 };
    uint8_t fHorizontal = 0;
};

// A picture button of a tool strip: a raised or pressed 22-pixel face with its icon, an
// optional title right of the face (a titled button toggles between 0 and 1 and shows
// the pressed face while 1; one without a title is momentary and answers -1), and a
// tip from a string list shown while the mouse rests on it.
class APixButtonView : public AView {
public:
    APixButtonView();
    APixButtonView(int16_t icon, int16_t command, int16_t tipList, int16_t tipIndex);
    ~APixButtonView() override;
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void SetBounds(const TbRect& rect, bool redraw) override;
    void SetValue(int32_t value) override;
    int32_t GetValue() override;
    void SetCommand(int32_t command) override { fCommand = int16_t(command); }
    int32_t GetCommand() override { return fCommand; }
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    void MouseMoved(TbPoint point) override;
    bool Hit(TbPoint point, int16_t modifiers) override;
    bool Press(TbPoint point, int16_t modifiers) override;
    void AdjustCursor(TbPoint point, int16_t modifiers) override;
    virtual void DrawUp();
    virtual void DrawDown();
    virtual void DrawDisabled() { DrawUp(); }
    virtual void GetFaceSize(int16_t* height, int16_t* width);

    void SetIcon(int16_t number);
    void DrawIconIn(const TbRect& rect, bool dimmed);
    // The pressed or raised face drawn now, in the item's window.
    void DrawFace(bool down);
    void FitRectangle(TbRect* rect);
    bool HasTitle() const { return fTitle != nullptr; }
    uint8_t MouseState() const { return fMouseState; }

protected:
    // The plain face raised or pressed (DrawUp and DrawDown).
    void DrawPlainFace(bool raised, bool dimmed);

    int16_t fIconNumber = 0;
    int16_t fCommand = 0;
    int16_t fTipList = -1;
    int16_t fTipIndex = -1;
    uint8_t fMouseState = 0; // 0 outside, 1 inside, 2 pressed
    uint8_t fValue = 0;
    Handle fTitle = nullptr;
    appearance::AIcon* fIcon = nullptr; // owned
    TbPoint fRestPoint { -32768, -32768 };
    uint32_t fRestSince = 0;
};

// The picture button whose face the current look draws (a button background).
class APixButtonBG : public APixButtonView {
public:
    using APixButtonView::APixButtonView;
    void DrawUp() override;
    void DrawDown() override;
    void GetFaceSize(int16_t* height, int16_t* width) override;
};

// A standard interface object of the current look (its kind given at construction):
// drawn and tracked by the look; a release inside reports the command and the value.
class AVI_View : public AView {
public:
    explicit AVI_View(uint8_t kind = 4);
    ~AVI_View() override;
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    bool Hit(TbPoint point, int16_t modifiers) override;
    bool Press(TbPoint point, int16_t modifiers) override;
    bool GetRegion(TbRgnHandle region) override
    {
        (void)region;
        return false;
    }
    void SetValue(int32_t value) override;
    int32_t GetValue() override;
    void SetCommand(int32_t command) override { fCommand = command; }
    int32_t GetCommand() override { return fCommand; }
    appearance::VIObj& Object() { return *fObject; }

private:
    // Font, enabled state, bounds and look brought up to date before each use.
    void Prepare();
    appearance::VIObj* fObject = nullptr; // owned
    uint8_t fTitle[64] = {};
    int32_t fCommand = 0;
};

// The window background of the current look.
RGBColor LookWindowBackground();

// The view of a registered class name ("APushButtonView" ...); null for another name.
AView* NewViewOfClass(const std::string& className);
