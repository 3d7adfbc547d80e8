// VFrame, the node of the view tree, and VView, a frame with children. A frame knows
// its parent, its place and size in the parent and its origin in the window; it
// draws through a painter, invalidates its area, takes part in hit testing and in
// mouse, wheel and key dispatch, and reports to its parent with Notify. The order of
// the virtual operations is the one the rest of the system is written against.
//
// Destruction: a base destructor reaches only VFrame::Close, so each subclass closes
// its own parts in its own destructor (VView deletes its children there).
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "framework/graphics/VShape.h"
#include "framework/windows/VClic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VPainter;
class VValue;
class V7QEvent;
class VFocusMgr;
class VCommand;
class VDragDropDragger;
class VDragDropProperties;
struct TbWindow;

// Notification codes of the frame tree.
enum : int32_t {
    kNotifyGetFocusMgr = -2000,
    kNotifyTakeOverLists = -1999,
    kNotifyRetainFocusMgr = -1998,
    kNotifyFocusMgrCount = -1997,
    kNotifyFocusable = -1996,
    kNotifyFocusListener = -1995,
    kNotifyMakeDefault = -1994,
    kNotifyGetDefault = -1993,
    kNotifyRequestFocus = -1992,
    kNotifyGetFocus = -1991,
    kNotifyFocusTaken = -1990,
    kNotifyFocusLost = -1989,
    kNotifyGoingAway = -999,
    kNotifyDeactivate = -998,
    kNotifyActivate = -997,
    kNotifyIsWindowFocused = -995,
    kNotifyScrollHorizontal = -989,
    kNotifyScrollVertical = -988,
    kNotifyHoverFrame = -984,
    kNotifyDrawGrowBox = -973,
};

// Invalidation modes.
enum : int16_t { kInvalNone = 0, kInvalDeferred = 1, kInvalImmediate = 2, kInvalTree = 3 };

// A wheel event as the frame tree takes it: a click whose wheel count is set, and
// whether it scrolls horizontally.
struct VWheelEvent {
    VClic click;
    bool horizontal = false;
};

class VFrame : public VObject {
public:
    // Without a rectangle the frame takes its parent's size at (0, 0).
    explicit VFrame(VFrame* parent, const VRect* rect = nullptr);
    VFrame(VFrame* parent, const VRect& rect) : VFrame(parent, &rect) { }
    VFrame(const VFrame&) = delete;
    VFrame& operator=(const VFrame&) = delete;
    ~VFrame() override;

    // Takes the frame out of its parent, closes and deletes it; null is nothing.
    static void CloseAndDelete(VFrame* frame);
    // The same for the frame a slot holds, the slot emptied first.
    template <typename Frame>
    static void CloseAndDeleteIn(Frame*& slot)
    {
        Frame* f = slot;
        slot = nullptr;
        CloseAndDelete(f);
    }

    virtual int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1);
    virtual void SetSize(int32_t width, int32_t height, int16_t redraw = 1);
    // SetPosition then SetSize, with the same redraw mode.
    void SetPositionAndSize(int32_t x, int32_t y, int32_t width, int32_t height, int16_t redraw)
    {
        SetPosition(x, y, redraw);
        SetSize(width, height, redraw);
    }
    virtual void UpdateWindowOrigin(bool parentScrolled);
    virtual bool ContainsLocalPoint(const VPoint& point) const;
    virtual bool ContainsPoint(const VPoint& point) const;
    virtual OSType GetKind() const { return 0; }
    virtual bool IsView() const { return false; }
    virtual void Draw(VPainter& painter);
    virtual void Invalidate(int16_t mode);
    virtual void InvalidateRect(int32_t x, int32_t y, int32_t width, int32_t height, int16_t mode);
    virtual void AddUpdateRect(const VRect& rect);
    virtual void InvalidateChild(VFrame* frame);
    virtual void SetTextFromCString(const char* text);
    virtual void SetText(const VString& value);
    virtual void SetTextFromPString(const uint8_t* text);
    virtual VString* GetText() const { return fText.get(); }
    virtual void SetShown(bool shown);
    virtual bool IsShown() const { return fShown && !fHidden; }
    virtual void SetTransparent(bool on) { fTransparent = on; }
    virtual bool IsWindowActive() const;
    virtual bool MouseDown(VClic&) { return false; }
    virtual bool RightMouseDown(VClic&) { return false; }
    virtual void MouseWheel(const VWheelEvent& event);
    virtual int32_t KeyDown(const TbEventRecord&) { return 1; }
    virtual void LoseFocus(VFrame* newFocus);
    virtual void SetFocused();
    virtual void FocusChanged(VFrame*, VFrame*) { }
    virtual void SetFocusListener(bool on);
    virtual bool CanLoseFocus() const { return true; }
    virtual bool CanTakeFocus() const { return fShown && fFocusable && !fHidden; }
    virtual bool RequestFocus();
    virtual bool Notify(VFrame* sender, int32_t code, intptr_t data);
    virtual void Idle(int32_t) { }
    virtual void Activate(bool) { }
    virtual void MouseMoved(const VPoint& point, bool entered);
    virtual void MouseEntered(const VPoint& point);
    virtual void MouseMovedInside(const VPoint& point) { MouseEntered(point); }
    virtual void MouseLeft() { }
    virtual int32_t GetCursorAt(const VPoint&) const { return fCursorId; }
    virtual int32_t GetCursorId() const { return fCursorId; }
    virtual void SetCursorId(int32_t id) { fCursorId = id; }
    // There is no input method: the font is not used; the caret is kept, and the
    // composition window it would move does not exist.
    virtual void SetInputMethodFont(
        const VString& fontName, int32_t size, bool bold, bool italic, int32_t x, int32_t y);
    virtual VFrame* FindFrameAt(const VPoint& point);
    // The topmost shown frame under the point (frame coordinates) whose drag
    // properties accept the dragger; null when none does.
    virtual VFrame* FindDropTarget(const VDragDropDragger& dragger, const VPoint& point);
    virtual void DrawDropHilite(const VDragDropDragger&, const VPoint&, int16_t, VPainter&, intptr_t) { }
    virtual bool AcceptsDrop(const VDragDropDragger& dragger, const VPoint& point);
    virtual void Drop(const VDragDropDragger&, const VPoint&, intptr_t) { }
    virtual bool TracksWhilePressed() const { return false; }
    virtual void TrackPressed(const VClic&) { }
    virtual VFrame* FindEnabledFrameAt(const VPoint& point, bool enabledOnly);
    virtual class VWindow* GetWindow() const;
    virtual void SetFocusable(bool on);
    virtual VFocusMgr* GetFocusMgr();
    virtual void MakeDefault();
    virtual VFrame* GetDefaultFrame();
    virtual VFrame* GetFocus();
    virtual void Close();
    virtual void SetEnabled(bool on) { fEnabled = on; }
    virtual bool IsEnabled() const { return fEnabled; }
    virtual void SetActive(bool active) { Activate(active); }
    virtual void DrawAll(VPainter& painter);
    virtual void IdleAll(int32_t arg) { Idle(arg); }
    virtual bool DispatchClick(VClic& click);
    virtual void DispatchWheel(VWheelEvent& event) { MouseWheel(event); }
    virtual VFrame* FindById(int32_t id);
    virtual VCommand* FindCommand(int32_t id);
    // A new frame of the same kind under newParent with this one's state.
    virtual VFrame* Clone(VFrame* newParent, intptr_t arg) const;
    virtual void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg);
    virtual bool CanPaste(OSType) const { return false; }
    virtual int32_t GetEditFlags() const { return 0; }
    virtual bool CanUndo() const { return false; }
    // Items 1 and 2 of string list 9002.
    virtual void GetUndoText(VString& text) const;
    virtual void GetRedoText(VString& text) const;
    virtual bool MouseUp(VClic&) { return false; }
    virtual bool RightMouseUp(VClic&) { return false; }
    virtual void UpdateCaret() { }
    virtual void MouseDragged(const VClic& click) { TrackPressed(click); }
    virtual void GetVisibleRegion(VRegion& region) const;
    virtual VPainter* GetPainter();
    virtual TbWindow* GetToolboxWindow() const;
    virtual intptr_t GetHWND() const;
    virtual void SetLook(int16_t look) { fLook = look; }
    virtual void SetParent(VFrame* parent);
    virtual void SetParentQuietly(VFrame* parent);
    virtual void ReleasePainter();
    // Moves the pixels already on screen; `updateRegion` gets the uncovered part in
    // the frame's coordinates (the whole frame for a distance of its size or more).
    virtual void ScrollPixels(int32_t dx, int32_t dy, VRegion& updateRegion);
    // A text menu of the items (texts in the layer's character set) popped up at a
    // frame point with `initial` under it; the chosen item (from 1), 0 for none.
    virtual int32_t PopUpTextMenu(const std::vector<std::string>& items, const VPoint& at, int16_t initial);
    virtual void GetMouseLocal(int32_t* x, int32_t* y) const;
    virtual void SetHidden(bool hidden) { fHidden = hidden; }
    virtual bool HasScrollOffset() const { return false; }
    virtual bool IsControl() const { return false; }
    virtual bool IsWindow() const { return false; }
    virtual bool IsClosing() const { return fClosing; }
    // The frame's flavour table when it takes part in drag and drop; null by default.
    virtual const VDragDropProperties* GetDragProperties() const { return nullptr; }
    virtual void SetTreeFlag(bool on) { fTreeFlag = on; }
    // A null rectangle means the whole client area.
    virtual void InvalidateWindowRect(intptr_t hwnd, const VRect* rect, bool validate);

    // A scrolled view's offset; (0, 0) for others.
    virtual void GetScrollOffset(int32_t* dx, int32_t* dy) const { *dx = *dy = 0; }
    // Views take children; a plain frame refuses them.
    virtual void AddChild(VFrame*) { }
    virtual void RemoveChild(VFrame*) { }

    // Helpers.
    VFrame* GetParent() const { return fParent; }
    int32_t GetX() const { return fX; }
    int32_t GetY() const { return fY; }
    int32_t GetWidth() const { return fWidth; }
    int32_t GetHeight() const { return fHeight; }
    void GetWindowOrigin(int32_t* x, int32_t* y) const
    {
        *x = fOriginX;
        *y = fOriginY;
    }
    // The screen position of the frame's (0, 0).
    void GetScreenOrigin(int32_t* x, int32_t* y) const;
    // The position in the frame window, menu bar included: the screen of the toolbox
    // windows is the frame window's client area with the menu bar along its top, so
    // this is the screen origin.
    void GetOriginInTopWindow(int32_t* x, int32_t* y) const;
    // The point set to (or moved by) the difference of the two frames' screen origins;
    // the screen origin alone when other is null.
    void LocalToOtherFrame(VPoint& point, const VFrame* other) const;
    void OffsetToOtherFrame(VPoint& point, const VFrame* other) const;
    void SetPointToScreenOrigin(VPoint& point) const;
    void SetPointToTopWindowOrigin(VPoint& point) const;
    // The text through the painter's box routine, justified h and v (0 left or top,
    // 1 centre, 2 right or bottom), in `rect` (frame coordinates) or the whole frame
    // without one; `options` bit 0 keeps it on one line ended by an ellipsis.
    void DrawTextInFrame(VPainter& painter, int16_t h, int16_t v, const VString& text, const VRect* rect,
        uint32_t options) const;
    int32_t GetCaretX() const { return fCaretX; }
    int32_t GetCaretY() const { return fCaretY; }
    bool IsShownFlag() const { return fShown; }
    bool IsHidden() const { return fHidden; }
    bool IsTransparent() const { return fTransparent; }
    // Set on the children of a scroller that keeps them on scroll; a child that moves
    // its own pixels while the content scrolls clears it, the others are redrawn.
    void SetRedrawMark(bool on) { fRedrawMark = on; }
    bool HasRedrawMark() const { return fRedrawMark; }
    bool IsFocusable() const { return fFocusable; }
    bool IsFocused() const { return fFocused; }
    bool GetTreeFlag() const { return fTreeFlag; }
    int16_t GetLook() const { return fLook; }
    int16_t GetInheritedLook() const;
    int16_t GetTag() const { return fTag; }
    void SetTag(int16_t tag) { fTag = tag; }
    bool IsAncestorOf(const VFrame* frame, bool parentOnly) const;
    bool Overlaps(const VFrame& other) const;
    bool NotifyParent(VFrame* sender, int32_t code, intptr_t data)
    {
        return fParent != nullptr && fParent->Notify(sender, code, data);
    }
    // The frame's rectangle in window coordinates.
    VRect GetWindowRect() const { return VRect(fOriginX, fOriginY, fWidth, fHeight); }
    // The next key handler when this frame does not use a key (null by default).
    VFrame* GetNextKeyHandler() const { return fNextKeyHandler; }
    void SetNextKeyHandler(VFrame* frame) { fNextKeyHandler = frame; }

protected:
    // Stores the flags without the notification; for subclasses that keep their own.
    void StoreFocused(bool on) { fFocused = on; }
    void StoreShown(bool on) { fShown = on; }
    void StoreFocusable(bool on) { fFocusable = on; }
    void StorePosition(int32_t x, int32_t y)
    {
        fX = x;
        fY = y;
    }
    void StoreSize(int32_t w, int32_t h)
    {
        fWidth = w;
        fHeight = h;
    }
    void StoreOrigin(int32_t x, int32_t y)
    {
        fOriginX = x;
        fOriginY = y;
    }
    void StoreParent(VFrame* parent) { fParent = parent; }

private:
    void EnsureText();

    int32_t fCaretX = -1, fCaretY = -1;
    VFrame* fParent = nullptr;
    int32_t fX = 0, fY = 0, fWidth = 0, fHeight = 0;
    int32_t fOriginX = 0, fOriginY = 0;
    bool fShown = true;
    bool fTreeFlag = true;
    bool fHidden = false;
    bool fTransparent = false;
    bool fRedrawMark = false;
    bool fFocusable = false;
    bool fFocused = false;
    bool fEnabled = true;
    bool fClosing = false;
    int16_t fLook = -2;
    int16_t fTag = 0;
    int32_t fCursorId = 0;
    std::unique_ptr<VStr<255>> fText;
    VFrame* fNextKeyHandler = nullptr;
};

class VView : public VFrame {
public:
    explicit VView(VFrame* parent, const VRect* rect = nullptr) : VFrame(parent, rect) { }
    VView(VFrame* parent, const VRect& rect) : VFrame(parent, &rect) { }
    // Deletes the children first (a base destructor would close only the frame).
    ~VView() override;

    void UpdateWindowOrigin(bool parentScrolled) override;
    bool IsView() const override { return true; }
    void SetActive(bool active) override;
    void DrawAll(VPainter& painter) override;
    void IdleAll(int32_t arg) override;
    bool DispatchClick(VClic& click) override;
    void DispatchWheel(VWheelEvent& event) override;
    VFrame* FindFrameAt(const VPoint& point) override;
    VFrame* FindEnabledFrameAt(const VPoint& point, bool enabledOnly) override;
    VFrame* FindDropTarget(const VDragDropDragger& dragger, const VPoint& point) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;
    void Close() override;
    void SetHidden(bool hidden) override;
    void SetTreeFlag(bool on) override;
    void AddChild(VFrame* frame) override;
    void RemoveChild(VFrame* frame) override;

    // Commands by id through FindCommand; each does nothing (or answers 0, false or an
    // empty text) when no command has the id.
    void SetCommandEnabled(int32_t id, bool on, bool notify);
    bool IsCommandEnabled(int32_t id);
    void SetCommandLong(int32_t id, int32_t value, bool notify);
    int32_t GetCommandLong(int32_t id);
    // The command's value as a string.
    void SetCommandString(int32_t id, const VString& text, bool notify);
    // The command's title.
    void SetCommandText(int32_t id, const VString& text, bool notify);
    // The value as text, empty without a value.
    void GetCommandText(int32_t id, VString& text);
    // The title.
    void GetCommandString(int32_t id, VString& text);
    VValue* GetCommandValue(int32_t id);

    // Children in z-order: first is the bottom, last the top.
    const std::vector<VFrame*>& Children() const { return fChildren; }
    int32_t CountChildren() const { return int32_t(fChildren.size()); }

protected:
    // Closes and deletes every child.
    void DeleteChildren();
    // Hands the wheel to the topmost shown child under its point; false when none is.
    bool DispatchWheelToChild(VWheelEvent& event);

private:
    std::vector<VFrame*> fChildren;
};

// Walks a frame's children, depth first when recursive (a child before its own).
class VFrameIterator : public VObject {
public:
    VFrameIterator(VFrame* root, bool recursive) : fRoot(root), fRecursive(recursive) { }
    ~VFrameIterator() override = default;

    // The first accepted frame, null when there is none.
    VFrame* First();
    VFrame* Next();
    VFrame* Current() const { return fCurrent; }
    // The base accepts every frame.
    virtual bool Accepts(VFrame*) const { return true; }

private:
    VFrame* Step();

    VFrame* fRoot;
    bool fRecursive;
    VFrame* fCurrent = nullptr;
    // The path of (view, index of the next child) pairs being walked.
    std::vector<std::pair<VFrame*, size_t>> fStack;
};

// The framework's frame services, for the geometry and the painter below.
void FrameServicesInstall();
