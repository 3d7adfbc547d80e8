// Tree views: a hierarchy of items (label, optional second text, icon, expanded and
// selected states, a 32-bit user value) in a rectangle of a window, reporting what the
// user does to its owner through one callback.
//
// ATreeView is the interface. ATreeView_Mac draws everything itself, in style 0
// (triangles at the left edge, 'cicn' 140/141, indent 16) or style 1 (indented buttons
// with dotted tree lines, 'cicn' 858/859, indent 20). ATreeView_Win stands for the
// system's tree-view control, which this platform does not have: its class test
// answers false (once per run), so NewTreeView never makes one and kinds 1 and 2 give
// the self-drawn view in style 1.
//
// Item ids are indexes into the self-drawn view's record array; -1 names no item (as an
// argument: the root, or all items, as each call says). Descriptions and notices live in
// memory only.
#pragma once

#include "framework/core/VArray.h"
#include "framework/core/VIndString.h"
#include "framework/core/VObject.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

struct TbWindow;
struct TbControl;
struct TbTextEdit;
struct TbPort;
namespace appearance {
class AIcon;
}

// View flags, fixed at creation.
enum : uint8_t {
    kTreeEditLabels = 0x01,
    kTreeClickSelects = 0x02,
    kTreeMultipleSelection = 0x04,
    kTreeTwoColumns = 0x08,
    kTreeDeleteKeyDeletes = 0x10,
    kTreeReportDeletion = 0x20,
    kTreeShowIcons = 0x40,
    kTreeFlat = 0x80,
};

// Item flags of a TreeItemDesc.
enum : uint32_t {
    kTreeItemSelected = 0x01,
    kTreeItemExpanded = 0x02,
    kTreeItemHasChildren = 0x04,
    kTreeItemNoSecondColumn = 0x08,
    kTreeItemChildrenDeclared = 0x20,
};

// Callback messages.
enum : int16_t {
    kTreeCollapsed = 0,
    kTreeWillExpand = 1,
    kTreeWillEditLabel = 2,
    kTreeWillEditSecond = 3,
    kTreeNeedText = 4,
    kTreeEditEnded = 5,
    kTreeDeleting = 6,
    kTreeDividerMoved = 7,
};

// Parts of HitTest.
enum : int16_t {
    kTreeHitNothing = 0,
    kTreeHitLabel = 1,
    kTreeHitExpandBox = 2,
    kTreeHitDivider = 3,
    kTreeHitSecondText = 4,
    kTreeHitIcon = 5,
};

// Relations of GetRelatedItem.
enum : int16_t {
    kTreeSelected = 0,
    kTreeFirstChild = 1,
    kTreeParent = 2,
    kTreeFirstRoot = 3,
    kTreeNextSibling = 4,
    kTreePreviousSibling = 5,
    kTreeNextVisible = 6,
    kTreePreviousVisible = 7,
    kTreeDragItem = 8,
    kTreeNextInWalk = 9,
    kTreeLastChild = 10,
};

// On insert a null label means the owner supplies it (message 4). On read the view
// copies texts into the buffers given (255 bytes each); a null buffer is skipped.
struct TreeItemDesc {
    int16_t labelLength = 0;
    uint8_t* label = nullptr;
    int16_t secondLength = 0;
    uint8_t* second = nullptr;
    uint32_t flags = 0;
    int32_t userValue = 0;
    int32_t icon = 0;
    int32_t openIcon = 0;
};

struct TreeItemNotice {
    int32_t item = -1;
    TreeItemDesc desc;
};

class ATreeView;
using TreeViewCallback = bool (*)(ATreeView* view, int16_t message, TreeItemNotice* notice);

class ATreeView : public VObject {
public:
    ATreeView() = default;
    ~ATreeView() override;
    ATreeView(const ATreeView&) = delete;
    ATreeView& operator=(const ATreeView&) = delete;

    virtual int32_t InsertItem(int32_t parent, int32_t after, const TreeItemDesc* desc);
    virtual void SetBounds(const TbRect& bounds);
    virtual void Draw();
    virtual void EnsureVisible(int32_t item, bool startEditing);
    virtual int32_t GetCount();
    virtual bool Click(TbPoint point, uint16_t modifiers, bool* dragStarted);
    virtual void ScrollRows(int32_t rows);
    virtual int32_t GetRelatedItem(int32_t item, int16_t relation);
    virtual int32_t HitTest(TbPoint point, int16_t* part);
    virtual bool GetItem(int32_t item, TreeItemDesc* desc);
    virtual void SetItem(int32_t item, const TreeItemDesc* desc);
    virtual bool HandleKey(int16_t character, uint16_t modifiers);
    virtual void Idle();
    void DeleteChildren(int32_t item);
    virtual void DeleteItem(int32_t item);
    virtual bool AdjustCursor(TbPoint point, uint16_t modifiers);
    virtual void Activate(bool active);
    virtual void SetUpdating(bool end);
    virtual bool EditCommand(int16_t command);
    virtual void Expand(int32_t item, int16_t action);
    virtual bool BeginDragOutline(TbPoint point);
    virtual void MoveDragOutline(TbPoint point);
    virtual void EndDragOutline();
    virtual int16_t GetIndent();
    virtual void SetIndent(int16_t pixels);
    virtual bool GetItemRegion(int32_t item, TbRgnHandle region);
    virtual void GetColumnEdges(int16_t* textLeft, int16_t* divider, int16_t* secondLeft, int16_t* right);
    virtual void DrawScrollBar();
    virtual TbControl* GetScrollBar();
    virtual bool Create(TbWindow* window);

    // The owner's answer to a message; false without a callback.
    bool CallBack(int16_t message, TreeItemNotice* notice);

    // Stored by the creator (NewTreeView) before Create.
    TbWindow* fWindow = nullptr;
    int32_t fOwnerRef = 0;
    uint8_t fFlags = 0;
    TreeViewCallback fCallback = nullptr;
    TbRect fBounds { 0, 0, 0, 0 };
    int32_t fDragItem = -1;
    TbRgnHandle fDragOutline = nullptr;
    TbPoint fLastDragPoint { 0, 0 };
    int16_t fCallbackDepth = 0;
    int16_t fUpdateDepth = 0;
    bool fOutlineShown = false;
    uint8_t fReserved = 1;

protected:
    TbPort* Port() const;
};

// A record of the self-drawn view: nine 32-bit fields.
struct ATVMacItem {
    int32_t parent;     // -1 root, -2 free
    int32_t label;      // string list index, -1 owner-supplied
    int32_t second;     // string list index, -1 none
    int32_t next;
    int32_t firstChild;
    int32_t state;
    int32_t userValue;
    int32_t openIcon;
    int32_t icon;
};

enum : int32_t {
    kTVExpanded = 0x01,
    kTVSelected = 0x02,
    kTVOnVisibleLine = 0x04,
    kTVChildrenDeclared = 0x08,
    kTVNoSecondColumn = 0x10,
    kTVSelectionInSecond = 0x20,
};

class ATVMacItemArray : public VArray {
public:
    ATVMacItemArray() : VArray(int16_t(sizeof(ATVMacItem)), 10, 0) { }
    ATVMacItem* At(int32_t index) const { return static_cast<ATVMacItem*>(GetDataPtr()) + index; }
};

class ATreeView_Mac : public ATreeView {
public:
    explicit ATreeView_Mac(uint8_t style);
    ~ATreeView_Mac() override;

    int32_t InsertItem(int32_t parent, int32_t after, const TreeItemDesc* desc) override;
    void SetBounds(const TbRect& bounds) override;
    void Draw() override;
    void EnsureVisible(int32_t item, bool startEditing) override;
    int32_t GetCount() override;
    bool Click(TbPoint point, uint16_t modifiers, bool* dragStarted) override;
    void ScrollRows(int32_t rows) override;
    int32_t GetRelatedItem(int32_t item, int16_t relation) override;
    int32_t HitTest(TbPoint point, int16_t* part) override;
    bool GetItem(int32_t item, TreeItemDesc* desc) override;
    void SetItem(int32_t item, const TreeItemDesc* desc) override;
    bool HandleKey(int16_t character, uint16_t modifiers) override;
    void Idle() override;
    void DeleteItem(int32_t item) override;
    bool AdjustCursor(TbPoint point, uint16_t modifiers) override;
    void Activate(bool active) override;
    void SetUpdating(bool end) override;
    bool EditCommand(int16_t command) override;
    void Expand(int32_t item, int16_t action) override;
    int16_t GetIndent() override { return fIndent; }
    void SetIndent(int16_t pixels) override { fIndent = pixels; }
    bool GetItemRegion(int32_t item, TbRgnHandle region) override;
    void GetColumnEdges(int16_t* textLeft, int16_t* divider, int16_t* secondLeft, int16_t* right) override;
    void DrawScrollBar() override;
    TbControl* GetScrollBar() override { return fScrollBar; }
    bool Create(TbWindow* window) override;

    // The view's own state, read by the program's tests and its owners.
    uint8_t Style() const { return fStyle; }
    int16_t RowHeight() const { return fRowHeight; }
    int32_t VisibleCount() const { return fVisibleCount; }
    int32_t ScrollOffset() const { return fScrollOffset; }
    int16_t Divider() const { return fDivider; }
    // Puts the divider `width` pixels right of the content's left edge (kept within it).
    void SetFirstColumnWidth(int16_t width);
    // Makes `item` the one selected item.
    void SelectItem(int32_t item)
    {
        if (IsValid(item))
            Select(item, 0, false);
    }
    int32_t EditedItem() const { return fEditor ? fEditItem : -1; }
    TbTextEdit* Editor() const { return fEditor; }
    const uint8_t* TypeAhead(int16_t* length) const { *length = fTypeLength; return fTypeBuffer; }
    bool IsValid(int32_t item) const;
    TbRect ContentRect() const;
    // Row geometry of a visible item; false when the item is not on a visible line.
    bool RowRect(int32_t item, TbRect* row) const;
    bool LabelRect(int32_t item, TbRect* label);
    TbRect ExpandBox(int32_t item, const TbRect& row) const;
    // Starts editing the item's label (or second text); false when refused or not editable.
    bool StartEditing(int32_t item, bool second);
    void EndEditing(bool keep);
    // The text that fits `width` pixels, cut to end in "..." when it does not.
    static int16_t FitText(const uint8_t* text, int16_t length, int16_t width, uint8_t* out);

private:
    // The offscreen world standing for the window while one is drawn into, else the
    // window's port.
    TbPort* ScrollBarPort() const;
    ATVMacItem* Rec(int32_t item) const { return fItems.At(item); }
    int32_t Depth(int32_t item) const;
    bool HasChildren(int32_t item) const;
    int32_t RowOf(int32_t item) const;
    int32_t ItemAtRow(int32_t row) const;
    int32_t NextVisible(int32_t item) const;
    int32_t PreviousVisible(int32_t item) const;
    int32_t NextInPreorder(int32_t item, bool visibleOnly) const;
    void ComputeRowHeight();
    void UpdateScrollRange();
    void ScrollBy(int32_t rows);
    void InvalidateContent();
    void RedrawItem(int32_t item);
    void DrawRow(int32_t item, const TbRect& row);
    void DrawEditor();
    // The item's texts: stored, else asked of the owner. False when there is none.
    bool LabelOf(int32_t item, uint8_t* out, int16_t* length);
    bool SecondOf(int32_t item, uint8_t* out, int16_t* length);
    void Collapse(int32_t item);
    void ExpandOne(int32_t item);
    void MarkVisible(int32_t item, bool visible);
    bool Select(int32_t item, uint16_t modifiers, bool second);
    void DeselectAll();
    void TypeAheadKey(uint8_t character);
    void SetFont() const;
    static void ScrollAction(TbControl* control, int16_t part);

    uint8_t fStyle;
    int16_t fIndent;
    appearance::AIcon* fCollapsedIcon = nullptr;
    appearance::AIcon* fExpandedIcon = nullptr;
    ATVMacItemArray fItems;
    VFIIndString fTexts;
    int32_t fFirstRoot = -1;
    int32_t fVisibleCount = 0;
    int32_t fScrollOffset = 0;
    TbControl* fScrollBar = nullptr;
    TbTextEdit* fEditor = nullptr;
    int32_t fEditItem = -1;
    bool fEditSecond = false;
    TbRect fEditRect { 0, 0, 0, 0 };
    int32_t fLastClick = -1;
    uint32_t fLastClickTick = 0;
    uint8_t fTypeBuffer[15] = {};
    int16_t fTypeLength = 0;
    uint32_t fLastKeyTick = 0;
    int16_t fFontNumber = 1;
    int16_t fFontSize = 12;
    int16_t fRowHeight = 16;
    int16_t fTextGap = 0;
    int16_t fDescent = 0;
    int16_t fAscent = 12;
    int16_t fColumnTop = 0, fDivider = 0, fColumnBottom = 0, fSecondLeft = 0;
};

// Stands for the system control; never made here (see the file's head).
class ATreeView_Win : public ATreeView {
public:
    // The class test, run once for the whole run.
    static bool ClassAvailable();
    static int32_t ClassTests();
};

// The tick source of type-ahead and double clicks (the layer's ticks); tests set it.
extern uint32_t (*gTreeViewTicks)();

// Kind 0: self-drawn, style 0; 1 and 2: the system control when flags hold neither
// 0x08 nor 0x80 and its class exists, else self-drawn style 1; 3: self-drawn style 1;
// other kinds: null. Null too when Create fails.
ATreeView* NewTreeView(int16_t kind, uint8_t flags, TreeViewCallback callback, int32_t ownerRef,
    const TbRect& bounds, TbWindow* window);
void DisposeTreeView(ATreeView* view);

// The flat calls: each forwards to the view; on a null view -1 for items, else 0/false.
int32_t TreeView_InsertItem(ATreeView* view, int32_t parent, int32_t after, const TreeItemDesc* desc);
void TreeView_SetBounds(ATreeView* view, const TbRect& bounds);
void TreeView_Draw(ATreeView* view);
void TreeView_EnsureVisible(ATreeView* view, int32_t item, bool startEditing);
int32_t TreeView_GetCount(ATreeView* view);
bool TreeView_Click(ATreeView* view, TbPoint point, uint16_t modifiers, bool* dragStarted);
void TreeView_ScrollRows(ATreeView* view, int32_t rows);
int32_t TreeView_GetRelatedItem(ATreeView* view, int32_t item, int16_t relation);
int32_t TreeView_HitTest(ATreeView* view, TbPoint point, int16_t* part);
bool TreeView_GetItem(ATreeView* view, int32_t item, TreeItemDesc* desc);
void TreeView_SetItem(ATreeView* view, int32_t item, const TreeItemDesc* desc);
bool TreeView_HandleKey(ATreeView* view, int16_t character, uint16_t modifiers);
void TreeView_Idle(ATreeView* view);
void TreeView_DeleteChildren(ATreeView* view, int32_t item);
void TreeView_DeleteItem(ATreeView* view, int32_t item);
bool TreeView_AdjustCursor(ATreeView* view, TbPoint point, uint16_t modifiers);
void TreeView_Activate(ATreeView* view, bool active);
void TreeView_SetUpdating(ATreeView* view, bool end);
bool TreeView_EditCommand(ATreeView* view, int16_t command);
void TreeView_Expand(ATreeView* view, int32_t item, int16_t action);
bool TreeView_BeginDragOutline(ATreeView* view, TbPoint point);
void TreeView_MoveDragOutline(ATreeView* view, TbPoint point);
void TreeView_EndDragOutline(ATreeView* view);
int16_t TreeView_GetIndent(ATreeView* view);
void TreeView_SetIndent(ATreeView* view, int16_t pixels);
bool TreeView_GetItemRegion(ATreeView* view, int32_t item, TbRgnHandle region);
void TreeView_GetColumnEdges(ATreeView* view, int16_t* textLeft, int16_t* divider, int16_t* secondLeft, int16_t* right);
void TreeView_DrawScrollBar(ATreeView* view);
TbControl* TreeView_GetScrollBar(ATreeView* view);
int32_t TreeView_GetOwnerRef(ATreeView* view);
