// Window descriptions: the object behind one of the program's own windows that is not
// a form. It owns the window's item views (ItemViews.h), builds them from a stored
// item list ('DITL' of its resource number, with the 'DLOG' of the same number for
// the window's size and the "Item" record named "" for the items' attributes), lays
// the window out, keeps the keyboard focus and the close code, draws, and takes the
// window's events from the shell's AEventHandler (app/OwnWindows.h), which calls the
// hooks of AWindowDesc; they are mapped here onto the description's own operations.
//
// Items are addressed by index from 0 (the focus index, an item's own index) and by
// item number from 1 in the accessors; a number outside 1..count names no item.
//
// The description reaches its window through a 32-bit id (the window's refCon and the
// reference of its drawing routine), kind kWindowDescIdKind of the toolbox id table.
#pragma once

#include "forms/windows/ToolBar.h"

#include "app/services/OwnWindowServices.h"
#include "forms/windows/ItemViews.h"
#include "forms/windows/VMsgHandler.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

class AEventHandler;

inline constexpr uint32_t kWindowDescIdKind = 28;

// Close codes.
enum : int32_t { kCloseRunning = 0, kCloseCancel = 1, kCloseAccept = 3 };
// BuildItems: a missing (or damaged) item list.
inline constexpr int32_t kItemListMissing = -192;
// The described size without a 'DLOG'.
inline constexpr int16_t kDefaultDescribedSize = 200;
// Windows start at least this far below the tool bar.
inline constexpr int16_t kBelowToolBar = 50;

// Keys the window takes for itself.
enum : int16_t { kKeyTab = 9, kKeyReturn = 13, kKeyEnter = 3, kKeyEscape = 27 };
// Codes of DoEditMessage.
enum : int32_t { kEditCut = -2, kEditCopy = -3, kEditPaste = -4, kEditSelectAll = -5, kEditClear = -6 };


// When the window is minimised: an empty update bracket, and true. Else false.
bool FlushWindowUpdate(TbWindow* window, TbWindow* same, intptr_t unused);

class AStdWindowDesc : public AWindowDesc, public VMsgHandler {
public:
    AStdWindowDesc();
    ~AStdWindowDesc() override;
    AStdWindowDesc(const AStdWindowDesc&) = delete;
    AStdWindowDesc& operator=(const AStdWindowDesc&) = delete;

    // --- operations in their order ---
    bool HandleMessage(VMsgHandler* sender, int32_t code, intptr_t data, intptr_t extra) override;
    bool HandleCommand(int32_t command, int32_t value) override;
    virtual int32_t AttachWindow(TbWindow* window);
    virtual int32_t AddItem(AView* item, int32_t index);
    virtual bool ReadItemRecord(int32_t itemNumber, AItemRecord* record);
    virtual void Redraw();
    virtual void KeyDown(const TbEventRecord& event);
    virtual bool DoMenuCommand(int16_t menu, int16_t item, int16_t modifiers);
    virtual void Hook17(intptr_t a) { (void)a; }
    void Close() override { fCloseCode = kCloseCancel; }
    virtual void Resized(const TbEventRecord& event);
    virtual void Zoomed(const TbEventRecord& event, int16_t part);
    virtual void MouseDown(const TbEventRecord& event);
    void MouseUp(const TbEventRecord& event) override;
    virtual void ExtraMouseEvent(const TbEventRecord& event);
    virtual void ActivateEvent(bool on);
    // The description's idle: a yield when the slice is over, then the focus item's.
    virtual void IdleDescription();
    virtual void Hook26() {}
    virtual void IdleMouse(TbPoint point);
    virtual void Layout() {}
    virtual void DrawItems();
    virtual void SetWindowActive(bool on);
    virtual void IdleFocusItem();
    virtual void AdjustCursor(TbPoint point, int16_t modifiers);
    virtual bool CutFocus() { return EditFocus(kEditCut); }
    virtual bool CopyFocus() { return EditFocus(kEditCopy); }
    virtual bool PasteFocus() { return EditFocus(kEditPaste); }
    virtual bool ClearFocus() { return EditFocus(kEditClear); }
    virtual bool SelectAllFocus() { return EditFocus(kEditSelectAll); }
    virtual void FocusNext();
    virtual void FocusPrevious();
    virtual bool SetFocus(AView* item);
    virtual int32_t Hook41() { return -1; }
    virtual int32_t Hook42() { return -1; }
    virtual void SetActiveTextItem(ATextEditView* item);
    virtual AView* NewPushButton(const TbRect& bounds, bool enabled, ConstStringPtr title, const AItemRecord* extra,
                                 int32_t* index);
    virtual AView* NewCheckBox(const TbRect& bounds, bool enabled, ConstStringPtr title, const AItemRecord* extra,
                               int32_t* index);
    virtual AView* NewRadioButton(const TbRect& bounds, bool enabled, ConstStringPtr title, const AItemRecord* extra,
                                  int32_t* index);
    virtual AScrollerView* NewScroller(const TbRect& bounds, bool enabled, intptr_t ignored, int32_t minimum,
                                       int32_t maximum, int32_t* index);
    virtual AView* NewStaticText(const TbRect& bounds, bool enabled, ConstStringPtr text, const AItemRecord* extra,
                                 int32_t* index);
    virtual AView* NewTextEdit(const TbRect& bounds, bool enabled, ConstStringPtr text, const AItemRecord* extra,
                               int32_t* index);
    virtual AView* NewPicture(const TbRect& bounds, bool enabled, ConstStringPtr number, const AItemRecord* extra,
                              int32_t* index);
    virtual AView* NewIcon(const TbRect& bounds, bool enabled, ConstStringPtr number, const AItemRecord* extra,
                           int32_t* index);
    virtual AView* NewFrame(const TbRect& bounds, bool enabled, ConstStringPtr data, const AItemRecord* extra,
                            int32_t* index);
    virtual AView* NewLine(const TbRect& bounds, bool enabled, ConstStringPtr data, const AItemRecord* extra,
                           int32_t* index);
    virtual AView* NewUserItem(const TbRect& bounds, bool enabled, ConstStringPtr data, const AItemRecord* extra,
                               int32_t* index);
    virtual AView* ReplaceItem(int32_t itemNumber, OSType type);
    virtual void AttachScrollers(int32_t itemNumber, int32_t horizontal, int32_t vertical);
    virtual void SetItemText(int32_t itemNumber, ConstStringPtr text);
    virtual void Hook58(intptr_t a, intptr_t b, intptr_t c);
    virtual void SetItemValue(int32_t itemNumber, int32_t value);
    virtual int32_t GetItemValue(int32_t itemNumber);
    virtual void SetItemVisible(int32_t itemNumber, bool on);
    virtual AView* NewItemOfType(OSType type);
    virtual bool Hook63() { return true; }
    virtual int16_t GetResourceId() { return 0; }
    virtual void BeforeBuild() {}
    virtual int32_t BuildItems(const TbRect& portRect);
    virtual void AfterBuild(const TbRect& portRect) { (void)portRect; }
    virtual void GetDescribedSize(TbRect* rect, int16_t* width, int16_t* height);
    virtual bool HandleWindowKey(int16_t character, int16_t modifiers);
    virtual bool IsReady() { return true; }

    // --- by item number ---
    AView* GetItem(int32_t itemNumber) const;
    TbRect GetItemBounds(int32_t itemNumber) const;
    void SetItemBounds(int32_t itemNumber, const TbRect& rect, bool redraw);
    void* GetItemControl(int32_t itemNumber) const;
    // The text item's record (the view itself here), null for another kind.
    ATextEditView* GetItemTextEdit(int32_t itemNumber) const;
    AView* FindItemAt(TbPoint point) const;
    AView* GetFocusItem() const;
    void ClearTrackedItem() { fTrackedItem = nullptr; }
    // Hands an event record to the event handler as if it came from the window.
    void DispatchEvent(const TbEventRecord& event);

    // Builds the items of an item list ('DITL' of the number): 0, or -192 when missing.
    int32_t BuildFromItemList(int16_t resourceNumber);

    int32_t CloseCode() const { return fCloseCode; }
    void SetCloseCode(int32_t code) { fCloseCode = code; }
    int32_t ItemCount() const { return int32_t(fItems.size()); }
    int16_t FocusIndex() const { return fFocusIndex; }
    ATextEditView* ActiveTextItem() const { return fActiveText; }
    const TbRect& Rectangle() const { return fRect; }
    bool MouseTracking() const { return fMouseTracking != 0; }
    void SetMouseTracking(bool on) { fMouseTracking = on ? 1 : 0; }
    AView* TrackedItem() const { return fTrackedItem; }
    AEventHandler* EventHandler() const { return fEventHandler; }
    uint32_t Id() const { return fId; }
    // The description of a window that carries one; null otherwise.
    static AStdWindowDesc* OfWindow(TbWindow* window);

    // --- the shell's event handler calls these ---
    bool Done() override { return fCloseCode != kCloseRunning; }
    void Idle() override;
    void Periodic() override { IdleDescription(); }
    void Click(const TbEventRecord& event) override { MouseDown(event); }
    bool Key(const TbEventRecord& event) override;
    void MenuCommand(int32_t command) override;
    void Update() override { Redraw(); }
    void Activate(bool active) override { ActivateEvent(active); }
    void Grow(TbPoint where) override;
    void Zoom(int16_t part) override;
    void KindThirtyNine(const TbEventRecord& event) override { ExtraMouseEvent(event); }
    AItemView* ViewAt(TbPoint where) override { return FindItemAt(where); }

protected:
    bool EditFocus(int32_t code);
    // Nothing keeps pointing at an item that leaves the array.
    void ForgetItem(AView* item);
    TbPoint LocalPoint(TbPoint global) const;
    // Makes a view of the type, installs it, and answers it (null when it did not
    // install; the view is then deleted).
    AView* NewInstalled(OSType type, const TbRect& bounds, bool enabled, ConstStringPtr data,
                        const AItemRecord* extra, int32_t* index);

    AEventHandler* fEventHandler = nullptr;
    int32_t fCloseCode = kCloseRunning;
    ATextEditView* fActiveText = nullptr;
    std::vector<std::unique_ptr<AView>> fItems;
    TbRect fRect { 100, 100, 1000, 1000 };
    uint8_t fSpare = 0;
    uint8_t fMouseTracking = 0;
    AView* fSavedFocus = nullptr;
    uint8_t fFlags[2] = { 1, 1 };
    AView* fTrackedItem = nullptr;
    int16_t fFocusIndex = -1;
    uint32_t fId = 0;
};

// The item views and window descriptions become the shell's ('stdw', the item types).
void StartItemViews();
void StopItemViews();
