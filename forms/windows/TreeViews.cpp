/*
 * Implements an outline list whose items live in numbered slots, joined by parent, first-child and
 * next-sibling links, and which the owner addresses by slot number. ATreeView supplies neutral
 * answers, the drag outline and the route to the owner's callback; ATreeView_Mac does the storing,
 * layout, drawing, editing and key handling. NewTreeView picks the variant and runs Create, and
 * the TreeView_ calls forward to the view and accept null. Clicks and keys change the item states,
 * which in turn set the visible row count, the scroll range and what Draw paints. The callback can
 * delete items while it runs, so much of the code tests an item again after calling it. Update
 * blocks, opened with SetUpdating(false) and closed with SetUpdating(true), hold back redrawing.
 */
#include "forms/windows/TreeViews.h"

#include "forms/appearance/AIcon.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/lists/ListContext.h"
#include "forms/windows/OffscreenDrawing.h"
#include "framework/text/TextCompare.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/TextEdit.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

// The clock behind double clicks, the drag delay and type-ahead. It is a replaceable function
// pointer, so the timing can be driven by another source without touching the code that measures
// it.
uint32_t (*gTreeViewTicks)() = TbTicksGet;

namespace {

// The longest text taken from the owner's callback for one column; LabelOf and SecondOf clamp the
// length the owner reports to it. Texts kept by the view itself may be up to 255 bytes.
constexpr int16_t kOwnerTextBytes = 128;
constexpr ResType kCursorType = 0x43555253; // 'CURS'
// Characters typed after the fifteenth are dropped, but they still renew the time of the last key,
// so the search goes on with the first fifteen.
constexpr int16_t kTypeAheadMax = 15;
constexpr uint32_t kTypeAheadTicks = 60;

// The scroll bars' views: a control's reference is 32 bits, too small for a pointer.
std::map<const TbControl*, ATreeView_Mac*>& ScrollBarViews()
{
    // Create adds an entry and the view's destructor takes it out. ScrollAction looks the control
    // up here and does nothing for one it cannot find.
    static std::map<const TbControl*, ATreeView_Mac*> views;
    return views;
}

bool PortIsCurrent(TbPort* port) { return port != nullptr && TbPortCurrent() == port; }

// Keeps the current port, pen, colours, font and clip around a drawing step.
class DrawingState {
public:
    explicit DrawingState(TbPort* port)
    {
        TbPortGetCurrent(&fSaved);
        // The switch comes before the state is read, so what is saved belongs to the port about to
        // be drawn into. With a null port the current one stays and its own state is kept.
        if (port)
            TbPortSetCurrent(port);
        TbPenStateGet(&fPen);
        TbForeColorGet(&fFore);
        TbBackColorGet(&fBack);
        fClip = TbRegionNew();
        TbClipGetRegion(fClip);
        TbPort* now = TbPortCurrent();
        if (now) {
            fFont = now->textFont;
            fSize = now->textSize;
            fFace = now->textFace;
        }
    }
    ~DrawingState()
    {
        TbClipSetRegion(fClip);
        TbRegionDispose(fClip);
        TbPenStateSet(fPen);
        TbForeColorSet(fFore);
        TbBackColorSet(fBack);
        TbTextSetFont(fFont);
        TbTextSetSize(fSize);
        TbTextSetStyle(fFace);
        // Restored last: the clip, pen, colours and font above belong to the port that was drawn
        // into and must be set while it is still current.
        TbPortSetCurrent(fSaved);
    }
    DrawingState(const DrawingState&) = delete;
    DrawingState& operator=(const DrawingState&) = delete;

private:
    TbPort* fSaved = nullptr;
    TbPenState fPen {};
    RGBColor fFore {}, fBack {};
    TbRgnHandle fClip = nullptr;
    int16_t fFont = 0, fSize = 0;
    uint8_t fFace = 0;
};

void BlackOnWhite()
{
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
}

// Asks the current look for a colour by code. The answer goes into a copy, so when there is no
// look, or it does not know the code, the caller gets the fallback untouched.
RGBColor LookColor(int32_t code, RGBColor fallback)
{
    RGBColor rgb = fallback;
    if (appearance::VI_Handler* look = appearance::CurrentLook(); look && look->GetLookColor(code, &rgb))
        return rgb;
    return fallback;
}

// Sets the clip to the part of rect inside outer, or to rect alone when outer is null, which may
// be wider than the clip before. It saves nothing, so the caller must keep the old clip and put it
// back.
void ClipTo(const TbRect& rect, TbRgnHandle outer)
{
    TbRgnHandle r = TbRegionNew();
    TbRegionSetRect(r, rect);
    if (outer)
        TbRegionIntersect(r, outer, r);
    TbClipSetRegion(r);
    TbRegionDispose(r);
}

} // namespace

// --- ATreeView ---------------------------------------------------------------------

ATreeView::~ATreeView()
{
    if (fDragOutline)
        TbRegionDispose(fDragOutline);
}

TbPort* ATreeView::Port() const { return fWindow ? &fWindow->port : nullptr; }

// Sends one message to the owner; without a callback the answer is false. What true means depends
// on the message: for kTreeNeedText the text was filled in, for the two "will edit" messages the
// edit is refused, and for kTreeEditEnded the view does not store the new text. fCallbackDepth is
// above zero while the owner's code runs, nested calls included.
bool ATreeView::CallBack(int16_t message, TreeItemNotice* notice)
{
    if (fCallback == nullptr)
        return false;
    ++fCallbackDepth;
    const bool answer = fCallback(this, message, notice);
    --fCallbackDepth;
    return answer;
}

int32_t ATreeView::InsertItem(int32_t, int32_t, const TreeItemDesc*) { return -1; }

// Turns a reversed rectangle into an empty one: left 100 with right 80 becomes right 100. The
// layout code can then rely on widths and heights not being negative.
void ATreeView::SetBounds(const TbRect& bounds)
{
    fBounds = bounds;
    if (fBounds.right < fBounds.left)
        fBounds.right = fBounds.left;
    if (fBounds.bottom < fBounds.top)
        fBounds.bottom = fBounds.top;
}

// A variant without its own drawing shows an erased area with a thick grey frame.
void ATreeView::Draw()
{
    DrawingState keep(Port());
    TbRectErase(fBounds);
    TbPenSetSize(10, 10);
    TbPenSetPattern(kTbPatGray);
    TbRectFrame(fBounds);
}

void ATreeView::EnsureVisible(int32_t, bool) { }
int32_t ATreeView::GetCount() { return 0; }
bool ATreeView::Click(TbPoint, uint16_t, bool* dragStarted)
{
    if (dragStarted)
        *dragStarted = false;
    return false;
}
void ATreeView::ScrollRows(int32_t) { }
int32_t ATreeView::GetRelatedItem(int32_t, int16_t) { return -1; }
int32_t ATreeView::HitTest(TbPoint, int16_t* part)
{
    if (part)
        *part = kTreeHitNothing;
    return -1;
}
bool ATreeView::GetItem(int32_t, TreeItemDesc*) { return false; }
void ATreeView::SetItem(int32_t, const TreeItemDesc*) { }
bool ATreeView::HandleKey(int16_t, uint16_t) { return false; }
void ATreeView::Idle() { }

// Asks for the first child afresh each round, because deleting a child unlinks it and makes its
// sibling the first. With item -1 ATreeView_Mac answers with the first root, so the whole tree
// goes, root by root.
void ATreeView::DeleteChildren(int32_t item)
{
    for (int32_t child = GetRelatedItem(item, kTreeFirstChild); child != -1;
         child = GetRelatedItem(item, kTreeFirstChild)) {
        const int32_t before = GetCount();
        DeleteItem(child);
        if (GetCount() == before)
            break; // a variant that cannot delete must not loop for ever
    }
}

void ATreeView::DeleteItem(int32_t) { }
bool ATreeView::AdjustCursor(TbPoint, uint16_t) { return false; }
void ATreeView::Activate(bool) { }

// The argument reads the other way round from the name: false opens an update block and true
// closes one. Blocks nest, so after two opens and one close the depth is still 1 and drawing stays
// held back. A close without an open leaves the depth at 0.
void ATreeView::SetUpdating(bool end)
{
    if (end) {
        if (fUpdateDepth > 0)
            --fUpdateDepth;
    } else {
        ++fUpdateDepth;
    }
}

bool ATreeView::EditCommand(int16_t) { return false; }
void ATreeView::Expand(int32_t, int16_t) { }

// Needs the item that Click put in fDragItem when it reported a drag. The region is taken from the
// item once and from then on only shifted, starting from point; if the item has no region the drag
// outline stays null and the later moves do nothing.
bool ATreeView::BeginDragOutline(TbPoint point)
{
    if (fDragItem == -1)
        return false;
    if (fDragOutline)
        TbRegionDispose(fDragOutline);
    fDragOutline = TbRegionNew();
    if (!GetItemRegion(fDragItem, fDragOutline)) {
        TbRegionDispose(fDragOutline);
        fDragOutline = nullptr;
        return false;
    }
    fOutlineShown = false;
    fLastDragPoint = point;
    return true;
}

// Shifts the outline by the distance from the last point and frames it once in XOR mode. Framing
// the same place twice restores the pixels, so a call with the last point takes the outline off
// the screen and the next call with a new point draws it there. fOutlineShown flips with each
// frame and tells which of the two states holds.
void ATreeView::MoveDragOutline(TbPoint point)
{
    if (fDragItem == -1 || fDragOutline == nullptr)
        return;
    DrawingState keep(Port());
    TbRegionOffset(fDragOutline, int16_t(point.h - fLastDragPoint.h), int16_t(point.v - fLastDragPoint.v));
    TbPenSetSize(1, 1);
    TbPenSetPattern(kTbPatGray);
    TbPenSetMode(kTbPatXor);
    TbRegionFrame(fDragOutline);
    fOutlineShown = !fOutlineShown;
    fLastDragPoint = point;
}

// Frees the region and forgets the drag item but does not touch the screen, so a shown outline
// must first be taken off with MoveDragOutline at the last point. If the dragged item was deleted
// meanwhile, fDragItem is already -1 and the region is left for the next BeginDragOutline or the
// destructor to free.
void ATreeView::EndDragOutline()
{
    if (fDragItem == -1)
        return;
    if (fDragOutline) {
        DrawingState keep(Port());
        TbRegionDispose(fDragOutline);
        fDragOutline = nullptr;
    }
    fDragItem = -1;
}

int16_t ATreeView::GetIndent() { return 0; }
void ATreeView::SetIndent(int16_t) { }
bool ATreeView::GetItemRegion(int32_t, TbRgnHandle) { return false; }
void ATreeView::GetColumnEdges(int16_t* textLeft, int16_t* divider, int16_t* secondLeft, int16_t* right)
{
    for (int16_t* p : { textLeft, divider, secondLeft, right })
        if (p)
            *p = 0;
}
void ATreeView::DrawScrollBar() { }
TbControl* ATreeView::GetScrollBar() { return nullptr; }
bool ATreeView::Create(TbWindow*) { return true; }

// --- ATreeView_Win -----------------------------------------------------------------

namespace {
int32_t gClassTests = 0;
bool ClassTestOnce()
{
    ++gClassTests;
    return false; // no system tree-view control on this platform
}
} // namespace

bool ATreeView_Win::ClassAvailable()
{
    // A function-local static is initialised on the first call, so the test runs at most once
    // however many views are made; ClassTests lets a caller check that.
    static const bool available = ClassTestOnce();
    return available;
}

int32_t ATreeView_Win::ClassTests() { return gClassTests; }

// --- ATreeView_Mac: items ----------------------------------------------------------

ATreeView_Mac::ATreeView_Mac(uint8_t style) : fStyle(style ? 1 : 0), fIndent(style ? 20 : 16)
{
    fFontNumber = TheListDefaults().fontNumber;
    fFontSize = TheListDefaults().fontSize;
    fCollapsedIcon = new appearance::AIcon(fStyle ? 858 : 140);
    fExpandedIcon = new appearance::AIcon(fStyle ? 859 : 141);
}

// An open edit is dropped without telling the owner, since the editor is freed directly and not
// through EndEditing. The items go next, while the callback and the scroll bar still exist, and
// the bar and icons last.
ATreeView_Mac::~ATreeView_Mac()
{
    fUpdateDepth = 0;
    if (fEditor) {
        TbTextEditFree(fEditor);
        fEditor = nullptr;
    }
    // Deleting reports to the owner where flagged; no redraw at the end.
    fWindow = nullptr;
    // With the depth above zero and no window, the deletions below cause no redraw and the scroll
    // bar stays hidden while its range shrinks.
    ++fUpdateDepth;
    for (int32_t root = fFirstRoot; root != -1; root = fFirstRoot)
        DeleteItem(root);
    // Searches by view, not by control: if the window freed the scroll bar first, fScrollBar is
    // already null while the map still holds the old control's entry, which must not outlive the
    // view.
    for (auto it = ScrollBarViews().begin(); it != ScrollBarViews().end();)
        it = it->second == this ? ScrollBarViews().erase(it) : std::next(it);
    if (fScrollBar) {
        // The bar would otherwise keep a pointer to a field of a view that is going away.
        fScrollBar->holder = nullptr;
        TbControlDispose(fScrollBar);
    }
    delete fCollapsedIcon;
    delete fExpandedIcon;
}

// A parent of -2 marks a free slot and -1 a root. Slots are not moved when others are deleted, so
// an item number stays good until its item is deleted; after that a new item may get the same
// number.
bool ATreeView_Mac::IsValid(int32_t item) const
{
    return item >= 0 && item < fItems.GetCount() && Rec(item)->parent != -2;
}

// Roots have depth 0. The climb also stops once it has taken more steps than there are slots, so
// damaged parent links cannot hang it. The item must be valid.
int32_t ATreeView_Mac::Depth(int32_t item) const
{
    int32_t depth = 0;
    for (int32_t p = Rec(item)->parent; p >= 0 && depth <= fItems.GetCount(); p = Rec(p)->parent)
        ++depth;
    return depth;
}

// An item whose owner declared children counts as having them before one is inserted. That gives
// it an expand box, and the owner can add the children when told of the expansion.
bool ATreeView_Mac::HasChildren(int32_t item) const
{
    const ATVMacItem* r = Rec(item);
    return r->firstChild != -1 || (r->state & kTVChildrenDeclared) != 0;
}

// Goes down to the first child if it may, else to the next sibling, else climbs until an ancestor
// has one. For roots A (children B, C) and D the order is A, B, C, D; with visibleOnly and A
// collapsed it is A, D. The visible walk trusts that the starting item is itself on a visible
// line.
int32_t ATreeView_Mac::NextInPreorder(int32_t item, bool visibleOnly) const
{
    const ATVMacItem* r = Rec(item);
    if (r->firstChild != -1 && (!visibleOnly || (r->state & kTVExpanded)))
        return r->firstChild;
    for (int32_t at = item; at != -1; at = Rec(at)->parent)
        if (Rec(at)->next != -1)
            return Rec(at)->next;
    return -1;
}

int32_t ATreeView_Mac::NextVisible(int32_t item) const { return item == -1 ? fFirstRoot : NextInPreorder(item, true); }

// The links lead only forwards, so the walk starts at the top and remembers the item before. The
// first row and an item inside a collapsed parent both give -1.
int32_t ATreeView_Mac::PreviousVisible(int32_t item) const
{
    int32_t previous = -1;
    for (int32_t at = fFirstRoot; at != -1; at = NextInPreorder(at, true)) {
        if (at == item)
            return previous;
        previous = at;
    }
    return -1;
}

// The flag test spares a hidden item the walk over the rows. Rows count from 0 at the first root,
// regardless of scrolling.
int32_t ATreeView_Mac::RowOf(int32_t item) const
{
    if (!IsValid(item) || !(Rec(item)->state & kTVOnVisibleLine))
        return -1;
    int32_t row = 0;
    for (int32_t at = fFirstRoot; at != -1; at = NextInPreorder(at, true), ++row)
        if (at == item)
            return row;
    return -1;
}

int32_t ATreeView_Mac::ItemAtRow(int32_t row) const
{
    if (row < 0)
        return -1;
    int32_t at = fFirstRoot;
    for (int32_t n = 0; at != -1 && n < row; ++n)
        at = NextInPreorder(at, true);
    return at;
}

int32_t ATreeView_Mac::GetCount()
{
    int32_t used = 0;
    for (int32_t i = 0; i < fItems.GetCount(); ++i)
        used += Rec(i)->parent != -2;
    return used;
}

// Returns the new item's number, or -1 when an argument is invalid or no slot can be had. A null
// label or missing second text is not an error: its index stays -1 and the text is asked from the
// owner each time it is needed.
int32_t ATreeView_Mac::InsertItem(int32_t parent, int32_t after, const TreeItemDesc* desc)
{
    // Ending an edit calls the owner, who may delete items, so parent and after are checked only
    // afterwards.
    EndEditing(true);
    if ((parent != -1 && !IsValid(parent)) || (after != -1 && !IsValid(after)) || desc == nullptr)
        return -1;
    int32_t index = -1;
    // The first free slot is used again before the list grows. Slot order is therefore not tree
    // order, nor the order of insertion.
    for (int32_t i = 0; i < fItems.GetCount(); ++i)
        if (Rec(i)->parent == -2) {
            index = i;
            break;
        }
    if (index == -1) {
        index = fItems.AppendSpace(1, true);
        if (index < 0)
            return -1;
    }
    ATVMacItem item {};
    item.parent = parent;
    item.firstChild = -1;
    // The length is held to 0..255, because the readers use 256-byte buffers: -5 becomes 0 and 300
    // becomes 255.
    item.label = desc->label ? fTexts.Add(desc->label, std::min<int32_t>(std::max<int16_t>(desc->labelLength, 0), 255)) : -1;
    item.second = -1;
    if ((fFlags & kTreeTwoColumns) && desc->second && desc->secondLength > 0)
        item.second = fTexts.Add(desc->second, std::min<int32_t>(desc->secondLength, 255));
    // An after that is not a child of parent makes the item the first child.
    if (after == -1 || Rec(after)->parent != parent) {
        item.next = parent == -1 ? fFirstRoot : Rec(parent)->firstChild;
        if (parent == -1)
            fFirstRoot = index;
        else
            Rec(parent)->firstChild = index;
    } else {
        item.next = Rec(after)->next;
        Rec(after)->next = index;
    }
    // A root is always on a visible line. Another item needs a parent that is both expanded and
    // visible itself; an expanded parent inside a collapsed one does not count.
    const bool visible = parent == -1
        || ((Rec(parent)->state & kTVExpanded) && (Rec(parent)->state & kTVOnVisibleLine));
    if (visible)
        item.state |= kTVOnVisibleLine;
    if (desc->flags & kTreeItemExpanded)
        item.state |= kTVExpanded;
    if (desc->flags & kTreeItemNoSecondColumn)
        item.state |= kTVNoSecondColumn;
    if (desc->flags & (kTreeItemHasChildren | kTreeItemChildrenDeclared))
        item.state |= kTVChildrenDeclared;
    item.userValue = desc->userValue;
    item.icon = desc->icon;
    item.openIcon = desc->openIcon;
    *Rec(index) = item;
    // fVisibleCount must equal the number of items flagged kTVOnVisibleLine, since the scroll
    // range is worked out from it alone.
    if (visible) {
        ++fVisibleCount;
        UpdateScrollRange();
        if (fUpdateDepth == 0)
            InvalidateContent();
    }
    return index;
}

// Deletes an item with its whole subtree, children first, so each owner notice comes while the
// item still exists and has no children left. Item -1 empties the view and then drops the slot and
// text lists, after which numbering starts from 0 again.
void ATreeView_Mac::DeleteItem(int32_t item)
{
    if (item == -1) {
        EndEditing(false);
        while (fFirstRoot != -1) {
            const int32_t root = fFirstRoot;
            DeleteItem(root);
            // A root that could not be removed would make this loop endless.
            if (fFirstRoot == root)
                break;
        }
        fItems.RemoveAll();
        fTexts.RemoveAll();
        fFirstRoot = -1;
        fVisibleCount = 0;
        UpdateScrollRange();
        return;
    }
    if (!IsValid(item))
        return;
    // The edit is given up, not kept: storing text into an item about to vanish has no use.
    if (fEditor && fEditItem == item)
        EndEditing(false);
    DeleteChildren(item);
    if (fFlags & kTreeReportDeletion) {
        TreeItemNotice notice;
        notice.item = item;
        notice.desc.userValue = Rec(item)->userValue;
        CallBack(kTreeDeleting, &notice);
        if (IsValid(item))
            Rec(item)->userValue = notice.desc.userValue;
    }
    if (!IsValid(item))
        return; // the owner deleted it itself
    ATVMacItem* r = Rec(item);
    // link points at the cell that holds an item number, be it fFirstRoot, the parent's firstChild
    // or a sibling's next. Removing the first item and removing a later one are then the same
    // single assignment.
    int32_t* link = r->parent == -1 ? &fFirstRoot : &Rec(r->parent)->firstChild;
    while (*link != -1 && *link != item)
        link = &Rec(*link)->next;
    if (*link == item)
        *link = Rec(item)->next;
    r = Rec(item);
    const bool visible = (r->state & kTVOnVisibleLine) != 0;
    if (r->label >= 0)
        fTexts.RemoveAt(r->label);
    if (r->second >= 0)
        fTexts.RemoveAt(r->second);
    *r = ATVMacItem { -2, -1, -1, -1, -1, 0, 0, 0, 0 };
    // The slot can be handed out again at once. If its number stayed here, a first click on the
    // new item could be taken for the second click on the old one.
    if (fLastClick == item)
        fLastClick = -1;
    if (fDragItem == item)
        fDragItem = -1;
    if (visible) {
        --fVisibleCount;
        UpdateScrollRange();
        if (fUpdateDepth == 0)
            InvalidateContent();
    }
}

// Answers one step of the tree by relation, with -1 for no such item. Item -1 stands for the level
// above the roots where that makes sense, so the first child of -1 is the first root.
int32_t ATreeView_Mac::GetRelatedItem(int32_t item, int16_t relation)
{
    // The walk over the slots is exempt, so a caller can delete the item it stands on and still go
    // on from its number.
    if (item != -1 && !IsValid(item) && relation != kTreeNextInWalk)
        return -1;
    switch (relation) {
    case kTreeSelected:
        // Starts after the given item, so passing back each answer lists the selection in tree
        // order, items under collapsed parents included.
        for (int32_t at = item == -1 ? fFirstRoot : NextInPreorder(item, false); at != -1; at = NextInPreorder(at, false))
            if (Rec(at)->state & kTVSelected)
                return at;
        return -1;
    case kTreeFirstChild:
        return item == -1 ? fFirstRoot : Rec(item)->firstChild;
    case kTreeParent:
        return item == -1 ? -1 : Rec(item)->parent;
    case kTreeFirstRoot:
        return fFirstRoot;
    case kTreeNextSibling:
        return item == -1 ? fFirstRoot : Rec(item)->next;
    case kTreePreviousSibling: {
        if (item == -1)
            return -1;
        int32_t at = Rec(item)->parent == -1 ? fFirstRoot : Rec(Rec(item)->parent)->firstChild;
        for (int32_t previous = -1; at != -1; previous = at, at = Rec(at)->next)
            if (at == item)
                return previous;
        return -1;
    }
    case kTreeNextVisible:
        return item == -1 ? fFirstRoot : ((Rec(item)->state & kTVOnVisibleLine) ? NextVisible(item) : -1);
    case kTreePreviousVisible:
        return item == -1 ? -1 : PreviousVisible(item);
    case kTreeDragItem:
        return fDragItem;
    // Goes by slot number and not by tree position; a negative item starts at slot 0.
    case kTreeNextInWalk:
        for (int32_t i = item < 0 ? 0 : item + 1; i < fItems.GetCount(); ++i)
            if (Rec(i)->parent != -2)
                return i;
        return -1;
    case kTreeLastChild: {
        if (item == -1)
            return fFirstRoot;
        int32_t last = -1;
        for (int32_t at = Rec(item)->firstChild; at != -1; at = Rec(at)->next)
            last = at;
        return last;
    }
    default:
        return -1;
    }
}

// Gives the view's own text when it has one, else lets the owner write into out. The buffer must
// take 255 bytes. The owner may delete the item meanwhile; then the result is false and the length
// is left as the caller set it, so callers start with 0 and test the item again.
bool ATreeView_Mac::LabelOf(int32_t item, uint8_t* out, int16_t* length)
{
    ATVMacItem* r = Rec(item);
    if (r->label >= 0) {
        int32_t n = 0;
        fTexts.GetItem(r->label, out, 255, &n);
        *length = int16_t(n);
        return true;
    }
    TreeItemNotice notice;
    notice.item = item;
    notice.desc.label = out;
    notice.desc.labelLength = 0;
    notice.desc.userValue = r->userValue;
    notice.desc.flags = 0;
    const bool filled = CallBack(kTreeNeedText, &notice);
    if (!IsValid(item))
        return false;
    // While giving the text the owner may also declare that the item has children, which gives it
    // an expand box.
    if (notice.desc.flags & (kTreeItemHasChildren | kTreeItemChildrenDeclared))
        Rec(item)->state |= kTVChildrenDeclared;
    *length = filled ? std::clamp<int16_t>(notice.desc.labelLength, 0, kOwnerTextBytes) : 0;
    return filled;
}

// Works like LabelOf for the second column, but sets the length to 0 first, so it is defined on
// each way out. Views without two columns and items marked as having no second column give false
// without asking the owner.
bool ATreeView_Mac::SecondOf(int32_t item, uint8_t* out, int16_t* length)
{
    *length = 0;
    ATVMacItem* r = Rec(item);
    if (!(fFlags & kTreeTwoColumns) || (r->state & kTVNoSecondColumn))
        return false;
    if (r->second >= 0) {
        int32_t n = 0;
        fTexts.GetItem(r->second, out, 255, &n);
        *length = int16_t(n);
        return true;
    }
    TreeItemNotice notice;
    notice.item = item;
    notice.desc.second = out;
    notice.desc.userValue = r->userValue;
    const bool filled = CallBack(kTreeNeedText, &notice);
    if (!IsValid(item))
        return false;
    if (notice.desc.flags & (kTreeItemHasChildren | kTreeItemChildrenDeclared))
        Rec(item)->state |= kTVChildrenDeclared;
    *length = filled ? std::clamp<int16_t>(notice.desc.secondLength, 0, kOwnerTextBytes) : 0;
    return filled;
}

// The caller sets label and second to its own buffers, or to null to skip them, before the call.
// The buffers receive bytes without a terminator, up to 255 for stored text, and the lengths are
// set beside them.
bool ATreeView_Mac::GetItem(int32_t item, TreeItemDesc* desc)
{
    if (!IsValid(item) || desc == nullptr)
        return false;
    // A copy, because asking for the texts below can run the owner's code, which may change the
    // item list.
    const ATVMacItem r = *Rec(item);
    uint32_t flags = 0;
    if (r.state & kTVSelected)
        flags |= kTreeItemSelected;
    if (r.state & kTVExpanded)
        flags |= kTreeItemExpanded;
    if (r.state & kTVNoSecondColumn)
        flags |= kTreeItemNoSecondColumn;
    if (r.firstChild != -1 || (r.state & kTVChildrenDeclared))
        flags |= kTreeItemHasChildren;
    if (r.state & kTVChildrenDeclared)
        flags |= kTreeItemChildrenDeclared;
    desc->flags = flags;
    desc->userValue = r.userValue;
    desc->icon = r.icon;
    desc->openIcon = r.openIcon;
    uint8_t text[256];
    int16_t length = 0;
    if (desc->label) {
        LabelOf(item, text, &length);
        std::memcpy(desc->label, text, size_t(length));
        desc->labelLength = length;
    } else {
        desc->labelLength = 0;
    }
    // Fetching the label may have let the owner delete the item.
    if (desc->second && IsValid(item)) {
        SecondOf(item, text, &length);
        std::memcpy(desc->second, text, size_t(length));
        desc->secondLength = length;
    } else {
        desc->secondLength = 0;
    }
    return true;
}

// Changes value, icons, texts and the children mark; selection and expansion stay as they are. An
// open edit is stored first, so its text does not later overwrite the one given here.
void ATreeView_Mac::SetItem(int32_t item, const TreeItemDesc* desc)
{
    EndEditing(true);
    if (!IsValid(item) || desc == nullptr)
        return;
    ATVMacItem* r = Rec(item);
    r->userValue = desc->userValue;
    r->icon = desc->icon;
    r->openIcon = desc->openIcon;
    // Values from GetItem can be handed back unchanged. An item with real children reports
    // kTreeItemHasChildren but is not marked as declared because of it; one without real children
    // is. With neither flag set the mark is removed.
    if ((desc->flags & kTreeItemHasChildren) && r->firstChild == -1)
        r->state |= kTVChildrenDeclared;
    if (desc->flags & kTreeItemChildrenDeclared)
        r->state |= kTVChildrenDeclared;
    else if (!(desc->flags & kTreeItemHasChildren))
        r->state &= ~kTVChildrenDeclared;
    // Replaces only a label the view holds. An item whose label comes from the owner stays that
    // way.
    if (desc->label && r->label >= 0)
        fTexts.SetItem(r->label, desc->label, std::clamp<int32_t>(desc->labelLength, 0, 255));
    if (desc->second && r->second >= 0)
        fTexts.SetItem(r->second, desc->second, std::clamp<int32_t>(desc->secondLength, 0, 255));
    else if (desc->second && desc->secondLength > 0 && (fFlags & kTreeTwoColumns))
        Rec(item)->second = fTexts.Add(desc->second, std::min<int32_t>(desc->secondLength, 255));
    if (fUpdateDepth == 0)
        RedrawItem(item);
}

// --- expanding ---------------------------------------------------------------------

void ATreeView_Mac::MarkVisible(int32_t item, bool visible)
{
    for (int32_t child = Rec(item)->firstChild; child != -1; child = Rec(child)->next) {
        ATVMacItem* c = Rec(child);
        if (visible) {
            if (!(c->state & kTVOnVisibleLine)) {
                c->state |= kTVOnVisibleLine;
                ++fVisibleCount;
            }
            if (c->state & kTVExpanded)
                MarkVisible(child, true);
        } else {
            if (c->state & kTVOnVisibleLine) {
                c->state &= ~kTVOnVisibleLine;
                --fVisibleCount;
            }
            MarkVisible(child, false);
        }
    }
}

// The children keep their own expanded flags, so opening the item again brings back the same
// picture. The owner is told last, when flags, row count and scroll range already agree, and may
// then delete the children.
void ATreeView_Mac::Collapse(int32_t item)
{
    if (!(Rec(item)->state & kTVExpanded))
        return;
    Rec(item)->state &= ~kTVExpanded;
    MarkVisible(item, false);
    UpdateScrollRange();
    TreeItemNotice notice;
    notice.item = item;
    notice.desc.userValue = Rec(item)->userValue;
    CallBack(kTreeCollapsed, &notice);
    if (IsValid(item))
        Rec(item)->userValue = notice.desc.userValue;
}

void ATreeView_Mac::ExpandOne(int32_t item)
{
    if (Rec(item)->state & kTVExpanded)
        return;
    TreeItemNotice notice;
    notice.item = item;
    notice.desc.userValue = Rec(item)->userValue;
    // Told before the flag is set, so the owner can insert the children now. They go in hidden,
    // and MarkVisible below then counts them together with those already there.
    CallBack(kTreeWillExpand, &notice);
    if (!IsValid(item))
        return;
    Rec(item)->userValue = notice.desc.userValue;
    Rec(item)->state |= kTVExpanded;
    if (Rec(item)->state & kTVOnVisibleLine)
        MarkVisible(item, true);
    UpdateScrollRange();
}

// Action 0 collapses, 1 expands and 2 switches to the other state. Item -1 applies it to each root
// but not to the levels below. An open edit is stored first, since its row may move or disappear.
void ATreeView_Mac::Expand(int32_t item, int16_t action)
{
    EndEditing(true);
    auto apply = [&](int32_t one) {
        const bool expanded = (Rec(one)->state & kTVExpanded) != 0;
        if (action == 0 || (action == 2 && expanded))
            Collapse(one);
        else if (action == 1 || action == 2)
            ExpandOne(one);
    };
    if (item == -1) {
        for (int32_t root = fFirstRoot; root != -1; root = Rec(root)->next)
            apply(root);
    } else if (IsValid(item)) {
        apply(item);
    } else {
        return;
    }
    if (fUpdateDepth == 0)
        InvalidateContent();
}

// --- geometry ----------------------------------------------------------------------

void ATreeView_Mac::SetFont() const
{
    TbTextSetFont(fFontNumber);
    TbTextSetSize(fFontSize);
    TbTextSetStyle(0);
}

// Adds 4 pixels when labels can be edited, rounds up to an even number and takes at least 16.
// Ascent 12, descent 3 and leading 2 give 17, so 18, and a text gap of 18 - 15 = 3. Even rows and
// the even top from ContentRect keep row tops on even coordinates.
void ATreeView_Mac::ComputeRowHeight()
{
    DrawingState keep(Port());
    SetFont();
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    int16_t height = int16_t(info.ascent + info.descent + info.leading);
    if (fFlags & kTreeEditLabels)
        height += 4;
    if (height & 1)
        ++height;
    fRowHeight = std::max<int16_t>(height, 16);
    fAscent = info.ascent;
    fDescent = info.descent;
    fTextGap = int16_t(fRowHeight - info.ascent - info.descent);
}

// The area of the rows: the bounds less 2 pixels a side, moved to an even top and left, and less
// the scroll bar's width once there is a bar. A view too small for that gets an empty rectangle,
// not a reversed one.
TbRect ATreeView_Mac::ContentRect() const
{
    TbRect r = fBounds;
    TbRectInset(&r, 2, 2);
    if (r.top & 1)
        ++r.top;
    if (r.left & 1)
        ++r.left;
    if (fScrollBar)
        r.right = int16_t(r.right - VScrollBarWidth());
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// Works out the row from its number and the scroll offset in pixels. With content top 10, rows of
// 16 and offset 32, row 3 has its bottom at 10 + 64 - 32 = 42 and its top at 26. The result may
// lie outside the content area; false means the item is under a collapsed parent.
bool ATreeView_Mac::RowRect(int32_t item, TbRect* row) const
{
    const int32_t n = RowOf(item);
    if (n < 0)
        return false;
    const TbRect content = ContentRect();
    const int32_t bottom = content.top + (n + 1) * fRowHeight - fScrollOffset;
    *row = TbRect { int16_t(bottom - fRowHeight), content.left, int16_t(bottom), content.right };
    return true;
}

// In style 1 the box moves right with the depth: content left 2, depth 2 and indent 20 put it at
// 45 to 61. In style 0 it stays in one column, and LabelRect indents the label in its place.
TbRect ATreeView_Mac::ExpandBox(int32_t item, const TbRect& row) const
{
    const TbRect content = ContentRect();
    int16_t left = int16_t(content.left + 3);
    if (fStyle == 1)
        left = int16_t(left + Depth(item) * fIndent);
    return TbRect { row.top, left, int16_t(row.top + 16), int16_t(left + 16) };
}

// The rectangle fits the text, with room before it for the expand box and the icon, and is cut at
// the divider or the content's right edge. It measures the label and so may call the owner, who
// could delete the item. False means the item has no row.
bool ATreeView_Mac::LabelRect(int32_t item, TbRect* label)
{
    TbRect row;
    if (!RowRect(item, &row))
        return false;
    const TbRect content = ContentRect();
    int16_t left;
    if (fFlags & kTreeFlat) {
        left = int16_t(content.left + 3);
    } else {
        left = int16_t(ExpandBox(item, row).right + 4);
        if (fStyle == 0)
            left = int16_t(left + Depth(item) * fIndent);
    }
    if ((fFlags & kTreeShowIcons) && Rec(item)->icon > 0)
        left = int16_t(left + 20);
    TbRect r { row.top, left, int16_t(row.bottom - fTextGap), left };
    // Editable rows are 4 pixels higher; moving the text down by 2 leaves room for the frame that
    // DrawEditor puts around the editor.
    if (fFlags & kTreeEditLabels) {
        r.top += 2;
        r.bottom += 2;
    }
    uint8_t text[256];
    int16_t length = 0;
    DrawingState keep(Port());
    SetFont();
    LabelOf(item, text, &length);
    const int16_t width = TbTextMeasureBytes(text, 0, std::min<int16_t>(length, 128));
    // A text 40 pixels wide ends at left + 42. An empty or very narrow one still gets 5 pixels, so
    // there is something to click and to highlight.
    r.right = int16_t(width >= 3 && width <= 32765 ? left + width + 2 : left + 5);
    r.right = std::min<int16_t>(r.right, int16_t(content.right - 2));
    if (fFlags & kTreeTwoColumns)
        r.right = std::min<int16_t>(r.right, int16_t(fDivider - 1));
    if (r.right < r.left)
        r.right = r.left;
    *label = r;
    return true;
}

void ATreeView_Mac::GetColumnEdges(int16_t* textLeft, int16_t* divider, int16_t* secondLeft, int16_t* right)
{
    const TbRect content = ContentRect();
    const int16_t contentRight = int16_t(content.right - 2);
    if (textLeft)
        *textLeft = int16_t(content.left + 3);
    const bool two = (fFlags & kTreeTwoColumns) != 0;
    if (divider)
        *divider = two ? fDivider : contentRight;
    if (secondLeft)
        *secondLeft = two ? int16_t(fSecondLeft + 2) : contentRight;
    if (right)
        *right = contentRight;
}

// Keeps the divider at least 20 pixels from the content's left and, where there is room, 6 from
// its right. The inner max keeps the upper limit from falling below the lower one, which
// std::clamp requires: content 2 to 20 gives 22 for both. It does not redraw.
void ATreeView_Mac::SetFirstColumnWidth(int16_t width)
{
    const TbRect content = ContentRect();
    fDivider = std::clamp<int16_t>(int16_t(content.left + width), int16_t(content.left + 20),
                                   int16_t(std::max<int>(content.right - 6, content.left + 20)));
    fSecondLeft = int16_t(fDivider + 3);
}

// Moves the divider in proportion to the width: at 120 of 200 it goes to 180 of 300. Coming from
// an empty width it starts at about two thirds. The work runs in an update block, so the bar is
// hidden while it is moved; the new area is not invalidated here.
void ATreeView_Mac::SetBounds(const TbRect& bounds)
{
    EndEditing(true);
    SetUpdating(false);
    const TbRect old = fBounds;
    const int32_t oldWidth = old.right - old.left;
    ATreeView::SetBounds(bounds);
    const int32_t width = fBounds.right - fBounds.left;
    if (oldWidth > 0)
        fDivider = int16_t(fBounds.left + int32_t(fDivider - old.left) * width / oldWidth);
    else
        fDivider = int16_t(fBounds.left + (width / 3) * 2);
    // The order of these corrections matters: the minimum of 20 pixels comes first, then the case
    // of a very narrow view, and last the rule that the divider is not left of the bounds.
    if (fDivider < fBounds.left + 20)
        fDivider = int16_t(fBounds.left + 20);
    if (width < 6)
        fDivider = int16_t(fBounds.right - 6);
    if (fDivider < fBounds.left)
        fDivider = fBounds.left;
    fSecondLeft = int16_t(fDivider + 3);
    fColumnTop = fBounds.top;
    fColumnBottom = fBounds.bottom;
    if (fScrollBar) {
        const int16_t w = VScrollBarWidth();
        TbControlMove(fScrollBar, int16_t(fBounds.right - w + 1), int16_t(fBounds.top - 1));
        TbControlResize(fScrollBar, w, int16_t(fBounds.bottom - fBounds.top + 2));
    }
    UpdateScrollRange();
    SetUpdating(true);
}

// --- scrolling ---------------------------------------------------------------------

void ATreeView_Mac::UpdateScrollRange()
{
    const TbRect content = ContentRect();
    const int32_t perPage = fRowHeight > 0 ? (content.bottom - content.top) / fRowHeight : 0;
    const int32_t maximum = std::max<int32_t>(fVisibleCount - perPage, 0);
    if (fScrollOffset > maximum * fRowHeight)
        fScrollOffset = maximum * fRowHeight;
    if (fScrollBar == nullptr)
        return;
    const bool visible = fScrollBar->visible;
    if (fUpdateDepth > 0)
        fScrollBar->visible = false; // hidden during update blocks: no redraw now
    TbControlSetViewSize(fScrollBar, perPage);
    TbControlSetMaximum(fScrollBar, maximum);
    if (TbControlGetValue(fScrollBar) > maximum)
        TbControlSetValue(fScrollBar, maximum);
    fScrollBar->visible = visible;
}

// Moves by rows, positive towards the end, and stops at either end, so passing the full row count
// is a simple way to get there. Nothing is drawn when the offset does not change.
void ATreeView_Mac::ScrollBy(int32_t rows)
{
    const TbRect content = ContentRect();
    const int32_t perPage = fRowHeight > 0 ? (content.bottom - content.top) / fRowHeight : 0;
    const int32_t maximum = std::max<int32_t>(fVisibleCount - perPage, 0);
    const int32_t offset = std::clamp<int32_t>(fScrollOffset + rows * fRowHeight, 0, maximum * fRowHeight);
    const int32_t delta = offset - fScrollOffset;
    if (delta == 0)
        return;
    fScrollOffset = offset;
    if (fScrollBar)
        TbControlSetValue(fScrollBar, offset / fRowHeight);
    // Moving the pixels works only when the window's port is current and part of the old picture
    // stays in view. Otherwise the whole view is marked for update.
    if (fUpdateDepth == 0 && PortIsCurrent(Port()) && std::abs(delta) < content.bottom - content.top) {
        TbRgnHandle uncovered = TbRegionNew();
        // A larger offset moves the picture up, hence the minus sign. With the clip set to the
        // strip laid bare, Draw repaints just the rows that touch it.
        TbRectScroll(content, 0, int16_t(-delta), uncovered);
        TbRgnHandle clip = TbRegionNew();
        TbClipGetRegion(clip);
        TbClipSetRegion(uncovered);
        Draw();
        TbClipSetRegion(clip);
        TbRegionDispose(clip);
        TbRegionDispose(uncovered);
    } else if (fUpdateDepth == 0) {
        InvalidateContent();
    }
}

// The sign is turned round: positive rows scroll towards the top. Without a scroll bar nothing
// happens.
void ATreeView_Mac::ScrollRows(int32_t rows)
{
    if (fScrollBar)
        ScrollBy(-rows);
}

// Called by the control while an arrow or page part is held, and by Click after the thumb is let
// go. Arrows move one row and page parts a pageful, at least one row. For the thumb the bar
// already has its new value, so the offset is taken from it and not the other way round.
void ATreeView_Mac::ScrollAction(TbControl* control, int16_t part)
{
    const auto found = ScrollBarViews().find(control);
    if (found == ScrollBarViews().end())
        return;
    ATreeView_Mac* view = found->second;
    const TbRect content = view->ContentRect();
    const int32_t page = std::max<int32_t>((content.bottom - content.top) / view->fRowHeight, 1);
    switch (part) {
    case kTbPartUpArrow: view->ScrollBy(-1); break;
    case kTbPartDownArrow: view->ScrollBy(1); break;
    case kTbPartPageUp: view->ScrollBy(-page); break;
    case kTbPartPageDown: view->ScrollBy(page); break;
    case kTbPartThumb:
        view->fScrollOffset = TbControlGetValue(control) * view->fRowHeight;
        view->Draw();
        break;
    default: break;
    }
}

// Scrolls as little as needed to show the row, and does nothing for an item under a collapsed
// parent, whose ancestors must be expanded first.
void ATreeView_Mac::EnsureVisible(int32_t item, bool startEditing)
{
    TbRect row;
    if (!RowRect(item, &row))
        return;
    const TbRect content = ContentRect();
    const int32_t n = RowOf(item);
    if (row.top < content.top) {
        // Rows hidden above the content, counting the item's own, rounded up: offset 48, row 2 and
        // height 16 give (48 - 32 + 15) / 16 = 1. One row is scrolled with the quick pixel move; a
        // longer way jumps and repaints the view.
        const int32_t rowsAbove = (fScrollOffset - n * fRowHeight + fRowHeight - 1) / fRowHeight;
        if (rowsAbove == 1) {
            ScrollBy(-1);
        } else {
            fScrollOffset = n * fRowHeight;
            if (fScrollBar)
                TbControlSetValue(fScrollBar, n);
            if (fUpdateDepth == 0)
                InvalidateContent();
        }
    } else if (row.bottom > content.bottom) {
        const int32_t perPage = std::max<int32_t>((content.bottom - content.top) / fRowHeight, 1);
        const int32_t maximum = std::max<int32_t>(fVisibleCount - perPage, 0);
        // Puts the item on the last full row: row 9 with 6 rows to a page gives offset 4 * 16 =
        // 64. A distance of exactly one row again uses the pixel move.
        const int32_t wanted = std::clamp<int32_t>(n + 1 - perPage, 0, maximum) * fRowHeight;
        if (wanted - fScrollOffset == fRowHeight) {
            ScrollBy(1);
        } else {
            fScrollOffset = wanted;
            if (fScrollBar)
                TbControlSetValue(fScrollBar, wanted / fRowHeight);
            if (fUpdateDepth == 0)
                InvalidateContent();
        }
    }
    if (startEditing)
        StartEditing(item, IsValid(item) && (Rec(item)->state & kTVSelectionInSecond));
}

// --- drawing -----------------------------------------------------------------------

void ATreeView_Mac::InvalidateContent()
{
    if (fWindow)
        TbWindowInvalidateRect(fWindow, fBounds);
}

// Narrows the clip to the row and lets Draw do the rest; rows that do not touch the clip are
// skipped there. Without a window or a row it does nothing.
void ATreeView_Mac::RedrawItem(int32_t item)
{
    TbRect row;
    if (fWindow == nullptr || !RowRect(item, &row))
        return;
    DrawingState keep(Port());
    ClipTo(row, nullptr);
    Draw();
}

// Shortens the text with three dots until it fits the width, and returns the byte count in out.
// The first 128 bytes are what is measured, and out must hold length + 3 bytes. If even the dots
// are too wide, the result is the dots alone.
int16_t ATreeView_Mac::FitText(const uint8_t* text, int16_t length, int16_t width, uint8_t* out)
{
    const int16_t measured = std::min<int16_t>(length, 128);
    std::memcpy(out, text, size_t(length));
    if (TbTextMeasureBytes(text, 0, measured) <= width)
        return length;
    const int16_t dots = TbTextMeasureBytes("...", 0, 3);
    int16_t n = measured;
    while (n > 0 && TbTextMeasureBytes(text, 0, n) + dots > width)
        --n;
    std::memcpy(out + n, "...", 3);
    return int16_t(n + 3);
}

// Paints one row in layers: lines and expand box, icon, label, second text, divider. The clip
// found at the start is narrowed for each part and put back at the end, also on the early way out.
void ATreeView_Mac::DrawRow(int32_t item, const TbRect& row)
{
    TbRgnHandle outer = TbRegionNew();
    TbClipGetRegion(outer);
    const bool two = (fFlags & kTreeTwoColumns) != 0;
    const TbRect content = ContentRect();
    TbRect left = content;
    if (two)
        left.right = std::min<int16_t>(left.right, fDivider);
    ClipTo(left, outer);
    const ATVMacItem r = *Rec(item);
    const bool expanded = (r.state & kTVExpanded) != 0;
    if (!(fFlags & kTreeFlat)) {
        const TbRect box = ExpandBox(item, row);
        if (fStyle == 1) {
            TbPenSetSize(1, 1);
            TbPenSetPattern(kTbPatGray);
            TbForeColorSet(RGBColor { 16384, 16384, 16384 });
            const int16_t x = int16_t(box.left + 8);
            const int16_t mid = int16_t(row.top + 8);
            // The vertical line starts at mid-row for the first root and ends at mid-row for a
            // last sibling, so it does not stick out past the ends of its group.
            const int16_t top = item == fFirstRoot ? mid : row.top;
            const int16_t bottom = r.next == -1 ? mid : int16_t(row.bottom - 1);
            TbPenSetLocation(x, top);
            TbLineDrawToPoint(x, bottom);
            if (!HasChildren(item)) {
                TbPenSetLocation(x, mid);
                TbLineDrawToPoint(int16_t(x + 9), mid);
            }
            int16_t ax = int16_t(x - fIndent);
            // Each ancestor with a later sibling has its line running on through this row, one
            // indent further left per generation. For an item whose line is at 53 with indent 20,
            // the parent's is at 33 and the grandparent's at 13.
            for (int32_t a = r.parent; a >= 0; a = Rec(a)->parent, ax = int16_t(ax - fIndent)) {
                if (Rec(a)->next != -1) {
                    TbPenSetLocation(ax, row.top);
                    TbLineDrawToPoint(ax, int16_t(row.bottom - 1));
                }
            }
            TbPenReset();
            BlackOnWhite();
        }
        if (HasChildren(item)) {
            appearance::AIcon* icon = expanded ? fExpandedIcon : fCollapsedIcon;
            if (icon)
                icon->Draw(box, false, true);
        }
    }
    uint8_t label[256];
    int16_t labelLength = 0;
    LabelOf(item, label, &labelLength);
    // The owner may have deleted the item while giving its label; the rest would read a free slot.
    if (!IsValid(item)) {
        TbClipSetRegion(outer);
        TbRegionDispose(outer);
        return;
    }
    TbRect labelRect;
    LabelRect(item, &labelRect);
    const int32_t iconNumber = expanded && r.openIcon > 0 ? r.openIcon : r.icon;
    // The open icon replaces the normal one while the item is expanded. An item without a normal
    // icon shows neither, since LabelRect keeps the 20 pixels free only for that one.
    if ((fFlags & kTreeShowIcons) && r.icon > 0 && iconNumber > 0) {
        const TbRect iconBox { row.top, int16_t(labelRect.left - 20), int16_t(row.top + 16), int16_t(labelRect.left - 4) };
        TbRgnHandle here = TbRegionNew();
        TbClipGetRegion(here);
        ClipTo(iconBox, here);
        appearance::AIcon icon { int16_t(iconNumber) };
        icon.Draw(iconBox, false, true);
        TbClipSetRegion(here);
        TbRegionDispose(here);
    }
    uint8_t second[256];
    int16_t secondLength = 0;
    const bool hasSecond = two && !(r.state & kTVNoSecondColumn) && SecondOf(item, second, &secondLength);
    const bool selected = (r.state & kTVSelected) != 0;
    // If the second column gives no text, the highlight falls back to the label, so a selected row
    // still shows that it is selected.
    const bool inSecond = selected && (r.state & kTVSelectionInSecond) && hasSecond;
    const bool editing = fEditor && fEditItem == item;
    const TbRect secondRect { labelRect.top, int16_t(fSecondLeft + 2), labelRect.bottom, int16_t(content.right - 2) };
    const RGBColor selBack = LookColor(30, RGBColor { 0x0000, 0x0000, 0x8080 });
    const RGBColor selFore = LookColor(28, RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    // Draws one text inside rect, highlighted if asked, and then restores both the clip and black
    // on white. Later parts of the row rely on starting from that state.
    auto text = [&](const uint8_t* bytes, int16_t length, const TbRect& rect, bool highlighted) {
        TbRgnHandle here = TbRegionNew();
        TbClipGetRegion(here);
        if (highlighted) {
            TbBackColorSet(selBack);
            TbRectErase(rect);
            TbForeColorSet(selFore);
        }
        ClipTo(rect, here);
        uint8_t shown[260];
        const int16_t n = FitText(bytes, length, int16_t(rect.right - rect.left - 1), shown);
        TbPenSetLocation(int16_t(rect.left + 1), int16_t(rect.bottom - fDescent));
        TbTextDrawBytes(shown, 0, n);
        TbClipSetRegion(here);
        TbRegionDispose(here);
        BlackOnWhite();
    };
    const bool labelHighlighted = selected && !inSecond && !(editing && !fEditSecond);
    if (!(editing && !fEditSecond))
        text(label, labelLength, labelRect, labelHighlighted);
    else if (labelHighlighted) {
        TbBackColorSet(selBack);
        TbRectErase(labelRect);
        BlackOnWhite();
    }
    if (fStyle == 1 && selected && !inSecond && !editing) {
        TbPenSetPattern(kTbPatGray);
        TbRect frame = labelRect;
        frame.right += 1;
        TbRectFrame(frame);
        TbPenReset();
    }
    if (two) {
        // The label and icon were held to the left column; the second text and the divider need
        // the full content width.
        ClipTo(content, outer);
        if (hasSecond && !(editing && fEditSecond)) {
            TbRect s = secondRect;
            if (s.right > s.left) {
                const int16_t width = TbTextMeasureBytes(second, 0, std::min<int16_t>(secondLength, 128));
                s.right = std::min<int16_t>(int16_t(s.left + width + 2), s.right);
                text(second, secondLength, s, inSecond);
            }
        }
        if (fStyle == 1)
            TbPenSetPattern(kTbPatGray);
        else
            TbForeColorSet(LookColor(-3, RGBColor { 0x8080, 0x8080, 0x8080 }));
        TbPenSetLocation(int16_t(fDivider + 1), row.top);
        TbLineDrawToPoint(int16_t(fDivider + 1), int16_t(row.bottom - 1));
        TbPenReset();
        BlackOnWhite();
    }
    TbClipSetRegion(outer);
    TbRegionDispose(outer);
}

// Draws over the finished rows. The frame lies 2 pixels outside the edit rectangle, and the erase
// removes what the row left beneath.
void ATreeView_Mac::DrawEditor()
{
    if (fEditor == nullptr)
        return;
    TbRect frame = fEditRect;
    TbRectInset(&frame, -2, -2);
    TbPenSetSize(1, 1);
    TbRectErase(fEditRect);
    TbRectFrame(frame);
    TbTextEditDraw(fEditor);
}

// Repaints the part of the view inside the current clip, so callers can limit the work by clipping
// first. Labels the view does not hold are asked from the owner while it draws.
void ATreeView_Mac::Draw()
{
    TbPort* port = Port();
    if (port == nullptr)
        return;
    // The window's port, or the world standing for it: drawn flicker-free. Another
    // port (a picture, a printer) is drawn into straight.
    TbPort* current = TbPortCurrent();
    const bool onWindow = current == nullptr || RealDrawingPort(current) == port;
    DrawingState keep(current ? current : port);
    // Inside an update block the drawing goes straight to the port.
    const bool offscreen = onWindow && fUpdateDepth == 0;
    if (offscreen)
        BeginOffscreenDrawing(fBounds);
    TbPort* editorPort = fEditor ? fEditor->port : nullptr;
    // The editor draws into its own port, not the current one. It is pointed at the port now being
    // drawn into, so its text lands in the same picture as the rows, and is given its old port
    // back below.
    if (fEditor)
        fEditor->port = TbPortCurrent();
    TbRgnHandle clip = TbRegionNew();
    TbClipGetRegion(clip);
    ClipTo(fBounds, clip);
    TbRgnHandle area = TbRegionNew();
    TbClipGetRegion(area);
    BlackOnWhite();
    SetFont();
    TbRectErase(fBounds);
    const TbRect content = ContentRect();
    ClipTo(content, area);
    int32_t n = 0;
    // The walk starts at the first root because a row's place comes from its count. Rows above the
    // content are passed over and the first one below ends the loop; of the rest, those outside
    // the clip are not drawn.
    for (int32_t item = fFirstRoot; item != -1; item = NextInPreorder(item, true), ++n) {
        const int32_t bottom = content.top + (n + 1) * fRowHeight - fScrollOffset;
        const int32_t top = bottom - fRowHeight;
        if (bottom <= content.top)
            continue;
        if (top >= content.bottom)
            break;
        const TbRect row { int16_t(top), content.left, int16_t(bottom), content.right };
        if (TbRectIntersectsRegion(row, area))
            DrawRow(item, row);
    }
    ClipTo(fBounds, clip);
    DrawEditor();
    TbRegionDispose(area);
    TbClipSetRegion(clip);
    TbRegionDispose(clip);
    if (offscreen)
        EndOffscreenDrawing();
    if (fEditor)
        fEditor->port = editorPort;
    // The bar is a control with its own drawing and is left out when the view is drawn into a
    // picture or a printer.
    if (fScrollBar && onWindow)
        TbControlDrawInPort(fScrollBar, ScrollBarPort());
    // Drawn outside a window update too (a scroll, a click): the screen shows it at
    // the next composite.
    if (onWindow)
        TbWindowsMarkScreenChanged();
}

TbPort* ATreeView_Mac::ScrollBarPort() const
{
    // Into the port being drawn: a window description's offscreen world is copied over
    // the window when its drawing ends, and would cover a bar drawn on the window.
    TbPort* world = CurrentOffscreenWorld();
    return world && RealDrawingPort(world) == Port() ? world : Port();
}

void ATreeView_Mac::DrawScrollBar()
{
    if (fScrollBar)
        TbControlDrawInPort(fScrollBar, ScrollBarPort());
}

// The row height must be known before UpdateScrollRange divides by it. The bar's rectangle reaches
// 1 pixel beyond the bounds on three sides. If no bar can be made the view still works, without
// scrolling by ScrollRows.
bool ATreeView_Mac::Create(TbWindow* window)
{
    fWindow = window;
    ComputeRowHeight();
    const int16_t w = VScrollBarWidth();
    const TbRect barRect { int16_t(fBounds.top - 1), int16_t(fBounds.right - w + 1), int16_t(fBounds.bottom + 1),
        int16_t(fBounds.right + 1) };
    const uint8_t noTitle[1] = { 0 };
    fScrollBar = TbControlNew(window, barRect, noTitle, fUpdateDepth == 0, 0, 0, 0, kTbScrollBar, 0);
    if (fScrollBar) {
        // The window's end may free the bar before the view: it then clears our pointer.
        fScrollBar->holder = &fScrollBar;
        TbControlSetAction(fScrollBar, ScrollAction);
        ScrollBarViews()[fScrollBar] = this;
    }
    // The divider starts at about two thirds of the width; dividing first makes that 132 for a
    // width of 200.
    fDivider = int16_t(fBounds.left + ((fBounds.right - fBounds.left) / 3) * 2);
    fSecondLeft = int16_t(fDivider + 3);
    fColumnTop = fBounds.top;
    fColumnBottom = fBounds.bottom;
    UpdateScrollRange();
    return true;
}

// --- update blocks, hit testing ----------------------------------------------------

void ATreeView_Mac::SetUpdating(bool end)
{
    ATreeView::SetUpdating(end);
    if (fScrollBar == nullptr)
        return;
    if (!end && fUpdateDepth == 1) {
        fScrollBar->visible = false;
    } else if (end && fUpdateDepth == 0) {
        fScrollBar->visible = true;
        UpdateScrollRange();
    }
}

// Finds the item and the part of it under a point; part may be null. The divider is reported
// through part while the item stays -1, so callers must look at both. The parts are tested in a
// fixed order, and blank space in a row gives -1.
int32_t ATreeView_Mac::HitTest(TbPoint point, int16_t* part)
{
    int16_t ignored;
    if (part == nullptr)
        part = &ignored;
    *part = kTreeHitNothing;
    if (!TbPointInRect(point, fBounds))
        return -1;
    if (fScrollBar && TbPointInRect(point, fScrollBar->rect))
        return -1;
    const TbRect content = ContentRect();
    if (!TbPointInRect(point, content))
        return -1;
    if ((fFlags & kTreeTwoColumns) && point.h >= fDivider - 1 && point.h <= fDivider + 3) {
        *part = kTreeHitDivider;
        return -1;
    }
    // Adds the scroll offset to get back to row numbers: point 50, content top 10, offset 32 and
    // rows of 16 give 72 / 16 = row 4.
    const int32_t row = (point.v - content.top + fScrollOffset) / fRowHeight;
    const int32_t item = ItemAtRow(row);
    if (item == -1)
        return -1;
    TbRect rowRect;
    RowRect(item, &rowRect);
    if (!(fFlags & kTreeFlat)) {
        const TbRect box = ExpandBox(item, rowRect);
        if (TbPointInRect(point, box)) {
            if (HasChildren(item)) {
                *part = kTreeHitExpandBox;
                return item;
            }
            return -1;
        }
    }
    // Tested before the label, because the editor may be wider than the text it started from.
    if (fEditor && fEditItem == item) {
        TbRect wide = fEditRect;
        wide.right += 2;
        if (TbPointInRect(point, wide)) {
            *part = fEditSecond ? kTreeHitSecondText : kTreeHitLabel;
            return item;
        }
    }
    TbRect label;
    LabelRect(item, &label);
    if (TbPointInRect(point, label)) {
        *part = kTreeHitLabel;
        return item;
    }
    if ((fFlags & kTreeShowIcons) && Rec(item)->icon > 0) {
        const TbRect iconBox { rowRect.top, int16_t(label.left - 20), int16_t(rowRect.top + 16), int16_t(label.left - 4) };
        if (TbPointInRect(point, iconBox)) {
            *part = kTreeHitIcon;
            return item;
        }
    }
    if ((fFlags & kTreeTwoColumns) && !(Rec(item)->state & kTVNoSecondColumn)) {
        const TbRect second { label.top, int16_t(fSecondLeft + 2), label.bottom, int16_t(content.right - 2) };
        if (TbPointInRect(point, second)) {
            *part = kTreeHitSecondText;
            return item;
        }
    }
    return -1;
}

// The label's rectangle, joined with the icon's when one is shown. The drag outline is made from
// it. False means there is no region to fill or the item has no row.
bool ATreeView_Mac::GetItemRegion(int32_t item, TbRgnHandle region)
{
    TbRect label;
    if (region == nullptr || !IsValid(item) || !LabelRect(item, &label))
        return false;
    TbRect all = label;
    if ((fFlags & kTreeShowIcons) && Rec(item)->icon > 0) {
        TbRect row;
        RowRect(item, &row);
        const TbRect iconBox { row.top, int16_t(label.left - 20), int16_t(row.top + 16), int16_t(label.left - 4) };
        TbRectUnion(all, iconBox, &all);
    }
    TbRegionSetRect(region, all);
    return true;
}

// True tells the caller that the point is dealt with and the cursor should be left alone; that
// holds over the divider even if the cursor resource is missing or too short to use. The divider
// band is the same 5 pixels as in HitTest.
bool ATreeView_Mac::AdjustCursor(TbPoint point, uint16_t)
{
    if ((fFlags & kTreeTwoColumns) && TbPointInRect(point, ContentRect()) && point.h >= fDivider - 1
        && point.h <= fDivider + 3) {
        Handle shape = TbResourceGet(kCursorType, 500);
        if (shape && TbHandleGetSize(shape) >= int32_t(sizeof(TbCursor)))
            TbCursorSet(reinterpret_cast<const TbCursor*>(*shape));
        return true;
    }
    if (fEditor && TbPointInRect(point, fEditRect)) {
        if (const TbCursor* beam = TbCursorGet(1))
            TbCursorSet(beam);
        return true;
    }
    return false;
}

// --- selection and clicks ----------------------------------------------------------

void ATreeView_Mac::DeselectAll()
{
    for (int32_t i = 0; i < fItems.GetCount(); ++i)
        if (Rec(i)->parent != -2 && (Rec(i)->state & kTVSelected)) {
            Rec(i)->state &= ~(kTVSelected | kTVSelectionInSecond);
            if (fUpdateDepth == 0)
                RedrawItem(i);
        }
}

// With multiple selection allowed, Command switches just this item on or off; otherwise it becomes
// the single selected one and the rest are cleared, hidden ones included. The result is true when
// no other item is selected.
bool ATreeView_Mac::Select(int32_t item, uint16_t modifiers, bool second)
{
    if ((fFlags & kTreeMultipleSelection) && (modifiers & kModifierCommand)) {
        Rec(item)->state ^= kTVSelected;
        Rec(item)->state = second ? (Rec(item)->state | kTVSelectionInSecond) : (Rec(item)->state & ~kTVSelectionInSecond);
        if (fUpdateDepth == 0)
            RedrawItem(item);
        for (int32_t i = 0; i < fItems.GetCount(); ++i)
            if (i != item && Rec(i)->parent != -2 && (Rec(i)->state & kTVSelected))
                return false;
        return true;
    }
    for (int32_t i = 0; i < fItems.GetCount(); ++i)
        if (i != item && Rec(i)->parent != -2 && (Rec(i)->state & kTVSelected)) {
            Rec(i)->state &= ~(kTVSelected | kTVSelectionInSecond);
            if (fUpdateDepth == 0)
                RedrawItem(i);
        }
    Rec(item)->state |= kTVSelected;
    Rec(item)->state = second ? (Rec(item)->state | kTVSelectionInSecond) : (Rec(item)->state & ~kTVSelectionInSecond);
    if (fUpdateDepth == 0)
        RedrawItem(item);
    return true;
}

// Returns true for a double click, on an item or on empty space. A drag is reported through
// dragStarted with a false result. The method keeps control while the button is held for the
// scroll bar, the divider, an expand box or a possible drag.
bool ATreeView_Mac::Click(TbPoint point, uint16_t modifiers, bool* dragStarted)
{
    if (dragStarted)
        *dragStarted = false;
    int16_t part = 0;
    const int32_t item = HitTest(point, &part);
    // A click on a text may be meant for the open editor, so the edit is ended here just for the
    // other parts.
    if (part != kTreeHitLabel && part != kTreeHitSecondText)
        EndEditing(true);
    const uint32_t now = gTreeViewTicks();
    if (item == -1) {
        if (fScrollBar && TbPointInRect(point, fScrollBar->rect)) {
            // The arrows and page parts scroll while held; the thumb's new value is
            // taken once it is let go.
            if (TbControlTrack(fScrollBar, point, nullptr) == kTbPartThumb)
                ScrollAction(fScrollBar, kTbPartThumb);
            return false;
        }
        if (part == kTreeHitDivider) {
            TbPoint at = point;
            while (TbButtonStillDown())
                TbMouseGetLocal(&at);
            const TbRect content = ContentRect();
            // The divider follows only after the button is released, held within the content area.
            // The owner hears of it before the redraw.
            fDivider = std::clamp<int16_t>(at.h, int16_t(content.left + 20), int16_t(std::max<int>(content.right - 6, content.left)));
            fSecondLeft = int16_t(fDivider + 3);
            TreeItemNotice notice;
            notice.item = -1;
            CallBack(kTreeDividerMoved, &notice);
            Draw();
            return false;
        }
        DeselectAll();
        // -2 in fLastClick stands for a click on empty space and -1 for no click to compare with,
        // so two quick clicks beside the items count as a double click too.
        const bool doubleClick = fLastClick == -2 && now - fLastClickTick <= TbDoubleClickTime();
        fLastClick = -2;
        fLastClickTick = now;
        return doubleClick;
    }
    // True when the click is in the column being edited: the label part with fEditSecond false, or
    // the second text with it true.
    if (fEditor && fEditItem == item && ((part == kTreeHitLabel) != fEditSecond)) {
        TbTextEditMouseDown(fEditor, point, (modifiers & kModifierShift) != 0);
        return false;
    }
    if (part == kTreeHitExpandBox) {
        // In style 0 letting go outside the box cancels, as with a button. In style 1 the item
        // switches on release wherever the mouse is by then.
        if (fStyle == 0) {
            bool inside = true;
            TbPoint at = point;
            while (TbButtonStillDown()) {
                TbMouseGetLocal(&at);
                TbRect row;
                RowRect(item, &row);
                inside = TbPointInRect(at, ExpandBox(item, row));
            }
            if (!inside)
                return false;
        } else {
            TbButtonWaitUp();
        }
        Expand(item, 2);
        fLastClick = -1;
        return false;
    }
    if (!(fFlags & kTreeClickSelects))
        return false;
    const bool second = part == kTreeHitSecondText;
    bool doubleClick = false;
    bool editOnRelease = false;
    ATVMacItem* r = Rec(item);
    // A second click on the same selected column is a double click if quick. If slow it starts
    // editing, except on the icon. The second column opens for editing on the first click already.
    if (fLastClick == item && (r->state & kTVSelected) && (((r->state & kTVSelectionInSecond) != 0) == second)) {
        if (now - fLastClickTick <= TbDoubleClickTime())
            doubleClick = true;
        else if (part != kTreeHitIcon)
            editOnRelease = true;
    } else {
        Select(item, modifiers, second);
        if (second)
            editOnRelease = true;
    }
    fLastClick = item;
    fLastClickTick = now;
    if (doubleClick) {
        // Puts the click 100 ticks into the past, so that a quick third click does not count as
        // another double click where the double-click time is shorter than that.
        fLastClickTick = now - 100;
        TbButtonWaitUp();
        return true;
    }
    if (!second) {
        TbPoint at = point;
        while (TbButtonStillDown()) {
            TbMouseGetLocal(&at);
            // Moving the mouse at all, or holding it still for 30 ticks, starts a drag. The item
            // stays in fDragItem for BeginDragOutline, and editing does not begin.
            if (at.h != point.h || at.v != point.v || gTreeViewTicks() - now >= 30) {
                fDragItem = item;
                if (dragStarted)
                    *dragStarted = true;
                return false;
            }
        }
    }
    if (editOnRelease && (fFlags & kTreeEditLabels))
        StartEditing(item, second);
    return false;
}

// --- editing -----------------------------------------------------------------------

bool ATreeView_Mac::StartEditing(int32_t item, bool second)
{
    EndEditing(true);
    if (!(fFlags & kTreeEditLabels) || !IsValid(item))
        return false;
    second = second && (fFlags & kTreeTwoColumns) && !(Rec(item)->state & kTVNoSecondColumn);
    TreeItemNotice notice;
    notice.item = item;
    notice.desc.userValue = Rec(item)->userValue;
    if (CallBack(second ? kTreeWillEditSecond : kTreeWillEditLabel, &notice) || !IsValid(item))
        return false;
    Rec(item)->userValue = notice.desc.userValue;
    TbRect label;
    if (!LabelRect(item, &label))
        return false;
    const TbRect content = ContentRect();
    TbRect rect = label;
    if (second) {
        rect.left = int16_t(fSecondLeft + 2);
        rect.right = int16_t(content.right - 2);
    } else {
        rect.right = (fFlags & kTreeTwoColumns) ? int16_t(fDivider - 1) : int16_t(content.right - 2);
    }
    uint8_t text[256];
    int16_t length = 0;
    if (second)
        SecondOf(item, text, &length);
    else
        LabelOf(item, text, &length);
    DrawingState keep(Port());
    SetFont();
    fEditor = TbTextEditCreateStyled(rect, rect);
    if (fEditor == nullptr)
        return false;
    TbTextEditReplaceText(fEditor, text, length);
    // Selects the whole text, so that typing replaces it.
    TbTextEditSelectRange(fEditor, 0, 32767);
    TbTextEditSetAutoScroll(fEditor, true);
    TbTextEditFocusOn(fEditor);
    fEditItem = item;
    fEditSecond = second;
    fEditRect = rect;
    if (fUpdateDepth == 0)
        RedrawItem(item);
    return true;
}

// With keep, the text is offered to the owner and stored unless the callback answers true; without
// it, the text is dropped and the owner hears nothing. At most 255 bytes are taken.
void ATreeView_Mac::EndEditing(bool keep)
{
    if (fEditor == nullptr)
        return;
    TbTextEdit* editor = fEditor;
    const int32_t item = fEditItem;
    const bool second = fEditSecond;
    // Cleared before the owner is called: InsertItem, SetItem and others begin by ending the edit,
    // and from inside the callback they would otherwise come back here with the same editor.
    fEditor = nullptr;
    fEditItem = -1;
    if (keep && IsValid(item)) {
        uint8_t text[256];
        const int32_t length = std::min<int32_t>(TbTextEditLength(editor), 255);
        if (editor->text)
            std::memcpy(text, *editor->text, size_t(length));
        TreeItemNotice notice;
        notice.item = item;
        if (second) {
            notice.desc.second = text;
            notice.desc.secondLength = int16_t(length);
        } else {
            notice.desc.label = text;
            notice.desc.labelLength = int16_t(length);
        }
        notice.desc.userValue = Rec(item)->userValue;
        if (!CallBack(kTreeEditEnded, &notice) && IsValid(item)) {
            ATVMacItem* r = Rec(item);
            r->userValue = notice.desc.userValue;
            if (notice.desc.flags & (kTreeItemHasChildren | kTreeItemChildrenDeclared))
                r->state |= kTVChildrenDeclared;
            // The owner may give the text back rewritten (at most 255 bytes).
            const uint8_t* kept = second ? notice.desc.second : notice.desc.label;
            const int32_t keptLength =
                std::clamp<int32_t>(second ? notice.desc.secondLength : notice.desc.labelLength, 0, 255);
            const int32_t index = second ? r->second : r->label;
            // An index of -1 means the owner holds this text and must have taken it from the
            // notice; the view has nowhere to store it.
            if (index >= 0)
                fTexts.SetItem(index, kept ? kept : text, kept ? keptLength : length);
        }
    }
    TbTextEditFree(editor);
    if (IsValid(item) && fUpdateDepth == 0)
        RedrawItem(item);
}

void ATreeView_Mac::Activate(bool active)
{
    if (!active)
        EndEditing(true);
}

void ATreeView_Mac::Idle()
{
    if (fEditor)
        TbTextEditBlinkCaret(fEditor);
}

// Commands 0 to 4 are cut, copy, paste, clear and select all. False, for no editor or another
// number, leaves the command to someone else.
bool ATreeView_Mac::EditCommand(int16_t command)
{
    if (fEditor == nullptr)
        return false;
    switch (command) {
    case 0: TbTextEditCutToClipboard(fEditor); break;
    case 1: TbTextEditCopyToClipboard(fEditor); break;
    case 2: TbTextEditPaste(fEditor); break;
    case 3: TbTextEditDeleteSelection(fEditor); break;
    case 4: TbTextEditSelectRange(fEditor, 0, 32767); break;
    default: return false;
    }
    if (fUpdateDepth == 0 && fEditItem != -1)
        RedrawItem(fEditItem);
    return true;
}

// --- keys --------------------------------------------------------------------------

void ATreeView_Mac::TypeAheadKey(uint8_t character)
{
    const uint32_t now = gTreeViewTicks();
    if (fTypeLength > 0 && now - fLastKeyTick <= kTypeAheadTicks) {
        if (fTypeLength < kTypeAheadMax)
            fTypeBuffer[fTypeLength++] = character;
    } else {
        fTypeBuffer[0] = character;
        fTypeLength = 1;
    }
    fLastKeyTick = now;
    int32_t chosen = -1;
    uint8_t best[256];
    int16_t bestLength = 0;
    // Looks at hidden items too, and asks the owner for each label the view does not hold.
    for (int32_t i = 0; i < fItems.GetCount(); ++i) {
        if (Rec(i)->parent == -2)
            continue;
        uint8_t label[256];
        int16_t length = 0;
        LabelOf(i, label, &length);
        if (CompareTextIntl(label, length, fTypeBuffer, fTypeLength, kCompareMatch) == 0) {
            chosen = i;
            break;
        }
        // Among the labels after the buffer, the one that sorts first.
        if (CompareTextIntl(label, length, fTypeBuffer, fTypeLength, kCompareOrder) == 1
            && (chosen == -1 || CompareTextIntl(label, length, best, bestLength, kCompareOrder) == 2)) {
            chosen = i;
            std::memcpy(best, label, size_t(length));
            bestLength = length;
        }
    }
    if (chosen == -1)
        return;
    // A hidden item can only come into view with its ancestors expanded.
    if (!(Rec(chosen)->state & kTVOnVisibleLine)) {
        std::vector<int32_t> ancestors;
        for (int32_t p = Rec(chosen)->parent; p >= 0; p = Rec(p)->parent)
            ancestors.push_back(p);
        // Outermost first: ExpandOne reveals children only when the item itself is on a visible
        // line, which each step makes true for the next. The owner is told of each expansion and
        // may delete the item sought.
        for (auto it = ancestors.rbegin(); it != ancestors.rend() && IsValid(chosen); ++it)
            ExpandOne(*it);
        if (!IsValid(chosen))
            return;
        if (fUpdateDepth == 0)
            InvalidateContent();
    }
    EnsureVisible(chosen, false);
    Select(chosen, 0, false);
}

// Returns true when the key was used. The scrolling keys and Return come first, with or without an
// editor; an open editor then takes the remaining keys, and only without one do the keys act on
// the selection.
bool ATreeView_Mac::HandleKey(int16_t character, uint16_t modifiers)
{
    const bool command = (modifiers & kModifierCommand) != 0;
    const int32_t selected = GetRelatedItem(-1, kTreeSelected);
    const TbRect content = ContentRect();
    const int32_t page = std::max<int32_t>((content.bottom - content.top) / fRowHeight, 1);
    switch (character) {
    case 1:
        EndEditing(true);
        // The row count is at least as far as the view can scroll, so ScrollBy's limit brings it
        // to the very top. The selection does not move.
        ScrollBy(-fVisibleCount);
        if (fUpdateDepth == 0)
            InvalidateContent();
        return true;
    case 4:
        EndEditing(true);
        ScrollBy(fVisibleCount);
        return true;
    case 11:
    case 12:
        EndEditing(true);
        ScrollBy(character == 11 ? -page : page);
        return true;
    case 3:
    case 13:
        if (fEditor) {
            EndEditing(true);
            return true;
        }
        if ((fFlags & kTreeEditLabels) && selected != -1) {
            EnsureVisible(selected, false);
            StartEditing(selected, (Rec(selected)->state & kTVSelectionInSecond) != 0);
            return true;
        }
        return false;
    case 27:
        if (fEditor) {
            EndEditing(false);
            return true;
        }
        return false;
    default:
        break;
    }
    if (fEditor) {
        if (character == 127) {
            // With no selection, deleting forwards is made of two keys: right arrow (29), then
            // backspace (8).
            if (fEditor->selStart == fEditor->selEnd) {
                TbTextEditTypeChar(fEditor, 29);
                TbTextEditTypeChar(fEditor, 8);
            } else {
                TbTextEditDeleteSelection(fEditor);
            }
        } else {
            TbTextEditKey(fEditor, uint8_t(character));
            if (character >= 28 && character <= 31)
                TbTextEditTypeChar(fEditor, uint8_t(character));
        }
        // The editor grows with its text, up to its column's right.
        DrawingState keep(Port());
        SetFont();
        const int16_t width = fEditor->text && *fEditor->text
            ? TbTextMeasureBytes(*fEditor->text, 0, int16_t(std::min<int32_t>(TbTextEditLength(fEditor), 255)))
            : 0;
        const int16_t columnRight = fEditSecond || !(fFlags & kTreeTwoColumns) ? int16_t(content.right - 2) : int16_t(fDivider - 1);
        // Text 80 pixels wide in an editor starting at 50 asks for a right edge of 131. The editor
        // is widened for it but does not shrink again when text is removed.
        const int16_t right = std::min<int16_t>(int16_t(fEditRect.left + width + 1), int16_t(columnRight - 2));
        if (right > fEditRect.right) {
            fEditRect.right = right;
            TbTextEditSetRects(fEditor, fEditRect, fEditRect);
        }
        if (fUpdateDepth == 0)
            RedrawItem(fEditItem);
        return true;
    }
    switch (character) {
    case 8:
    case 127:
        if (!(fFlags & kTreeDeleteKeyDeletes))
            return false;
        // One update block around the deletions gives a single redraw. Deleting does not move the
        // other slots, so the loop can go on by number; children removed along with their parent
        // are free slots by then and are passed over.
        SetUpdating(false);
        for (int32_t i = 0; i < fItems.GetCount(); ++i)
            if (Rec(i)->parent != -2 && (Rec(i)->state & kTVSelected))
                DeleteItem(i);
        SetUpdating(true);
        InvalidateContent();
        return true;
    case 28:
    case 29:
        // The key counts as used even with nothing selected, so it does not travel on to another
        // handler.
        if (selected == -1)
            return true;
        // With Command, left collapses and right expands. Without it, both keys switch the
        // selection between the two columns.
        if (command) {
            if (character == 28)
                Expand(selected, 0);
            else if (HasChildren(selected))
                Expand(selected, 1);
            return true;
        }
        if ((fFlags & kTreeTwoColumns) && !(Rec(selected)->state & kTVNoSecondColumn))
            Select(selected, 0, !(Rec(selected)->state & kTVSelectionInSecond));
        return true;
    case 30:
    case 31: {
        // With nothing selected, either key goes to the first root. The new row keeps the column
        // of the old one, and Command is passed on so that Select can add to a multiple selection.
        const int32_t target = selected == -1 ? fFirstRoot
                                              : (character == 30 ? PreviousVisible(selected) : NextVisible(selected));
        if (target != -1) {
            const bool second = selected != -1 && (Rec(selected)->state & kTVSelectionInSecond);
            Select(target, uint16_t(modifiers & kModifierCommand), second && (fFlags & kTreeTwoColumns));
            EnsureVisible(target, false);
        }
        return true;
    }
    default:
        break;
    }
    // Control characters and keys with Command, Control or Option are refused, so the caller can
    // use them as shortcuts.
    if (character < 32 || (modifiers & (kModifierCommand | kModifierControl | kModifierOption)))
        return false;
    // Only a single-byte character or the first byte of a double-byte one searches;
    // this system's texts are single-byte.
    TypeAheadKey(uint8_t(character));
    return true;
}

// --- creation ----------------------------------------------------------------------

ATreeView* NewTreeView(int16_t kind, uint8_t flags, TreeViewCallback callback, int32_t ownerRef, const TbRect& bounds,
    TbWindow* window)
{
    ATreeView* view = nullptr;
    switch (kind) {
    case 0: view = new ATreeView_Mac(0); break;
    case 1:
    case 2:
        if (!(flags & (kTreeTwoColumns | kTreeFlat)) && ATreeView_Win::ClassAvailable())
            view = new ATreeView_Win;
        else
            view = new ATreeView_Mac(1);
        break;
    case 3: view = new ATreeView_Mac(1); break;
    default: return nullptr;
    }
    view->fFlags = flags;
    view->fCallback = callback;
    view->fOwnerRef = ownerRef;
    // Set directly and not through SetBounds, which would move the divider and the scroll range of
    // a view that Create has not yet set up.
    view->fBounds = bounds;
    if (view->fBounds.right < view->fBounds.left)
        view->fBounds.right = view->fBounds.left;
    if (view->fBounds.bottom < view->fBounds.top)
        view->fBounds.bottom = view->fBounds.top;
    view->fWindow = window;
    TbPort* saved = TbPortCurrent();
    if (window)
        TbPortSetCurrent(&window->port);
    // Create measures the font and makes the scroll bar, so the window's port is current around it
    // and the caller's port is put back whatever the result.
    const bool made = view->Create(window);
    TbPortSetCurrent(saved);
    if (!made) {
        delete view;
        return nullptr;
    }
    return view;
}

void DisposeTreeView(ATreeView* view) { delete view; }

// --- flat calls --------------------------------------------------------------------

int32_t TreeView_InsertItem(ATreeView* v, int32_t parent, int32_t after, const TreeItemDesc* desc)
{
    return v ? v->InsertItem(parent, after, desc) : -1;
}
void TreeView_SetBounds(ATreeView* v, const TbRect& bounds)
{
    if (v)
        v->SetBounds(bounds);
}
void TreeView_Draw(ATreeView* v)
{
    if (v)
        v->Draw();
}
void TreeView_EnsureVisible(ATreeView* v, int32_t item, bool startEditing)
{
    if (v)
        v->EnsureVisible(item, startEditing);
}
int32_t TreeView_GetCount(ATreeView* v) { return v ? v->GetCount() : 0; }
bool TreeView_Click(ATreeView* v, TbPoint point, uint16_t modifiers, bool* dragStarted)
{
    if (v)
        return v->Click(point, modifiers, dragStarted);
    // The output is set for a null view too, so the caller may read it without a test of its own.
    if (dragStarted)
        *dragStarted = false;
    return false;
}
void TreeView_ScrollRows(ATreeView* v, int32_t rows)
{
    if (v)
        v->ScrollRows(rows);
}
int32_t TreeView_GetRelatedItem(ATreeView* v, int32_t item, int16_t relation)
{
    return v ? v->GetRelatedItem(item, relation) : -1;
}
int32_t TreeView_HitTest(ATreeView* v, TbPoint point, int16_t* part)
{
    if (v)
        return v->HitTest(point, part);
    if (part)
        *part = 0;
    return -1;
}
bool TreeView_GetItem(ATreeView* v, int32_t item, TreeItemDesc* desc) { return v && v->GetItem(item, desc); }
void TreeView_SetItem(ATreeView* v, int32_t item, const TreeItemDesc* desc)
{
    if (v)
        v->SetItem(item, desc);
}
bool TreeView_HandleKey(ATreeView* v, int16_t character, uint16_t modifiers)
{
    return v && v->HandleKey(character, modifiers);
}
void TreeView_Idle(ATreeView* v)
{
    if (v)
        v->Idle();
}
void TreeView_DeleteChildren(ATreeView* v, int32_t item)
{
    if (v)
        v->DeleteChildren(item);
}
void TreeView_DeleteItem(ATreeView* v, int32_t item)
{
    if (v)
        v->DeleteItem(item);
}
bool TreeView_AdjustCursor(ATreeView* v, TbPoint point, uint16_t modifiers)
{
    return v && v->AdjustCursor(point, modifiers);
}
void TreeView_Activate(ATreeView* v, bool active)
{
    if (v)
        v->Activate(active);
}
void TreeView_SetUpdating(ATreeView* v, bool end)
{
    if (v)
        v->SetUpdating(end);
}
bool TreeView_EditCommand(ATreeView* v, int16_t command) { return v && v->EditCommand(command); }
void TreeView_Expand(ATreeView* v, int32_t item, int16_t action)
{
    if (v)
        v->Expand(item, action);
}
bool TreeView_BeginDragOutline(ATreeView* v, TbPoint point) { return v && v->BeginDragOutline(point); }
void TreeView_MoveDragOutline(ATreeView* v, TbPoint point)
{
    if (v)
        v->MoveDragOutline(point);
}
void TreeView_EndDragOutline(ATreeView* v)
{
    if (v)
        v->EndDragOutline();
}
int16_t TreeView_GetIndent(ATreeView* v) { return v ? v->GetIndent() : 0; }
void TreeView_SetIndent(ATreeView* v, int16_t pixels)
{
    if (v)
        v->SetIndent(pixels);
}
bool TreeView_GetItemRegion(ATreeView* v, int32_t item, TbRgnHandle region) { return v && v->GetItemRegion(item, region); }
void TreeView_GetColumnEdges(ATreeView* v, int16_t* textLeft, int16_t* divider, int16_t* secondLeft, int16_t* right)
{
    if (v) {
        v->GetColumnEdges(textLeft, divider, secondLeft, right);
        return;
    }
    // Gives the same zeros as the base class, and as there each pointer may be null.
    for (int16_t* p : { textLeft, divider, secondLeft, right })
        if (p)
            *p = 0;
}
void TreeView_DrawScrollBar(ATreeView* v)
{
    if (v)
        v->DrawScrollBar();
}
TbControl* TreeView_GetScrollBar(ATreeView* v) { return v ? v->GetScrollBar() : nullptr; }
int32_t TreeView_GetOwnerRef(ATreeView* v) { return v ? v->fOwnerRef : 0; }
