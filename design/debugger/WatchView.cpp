/*
 * Drives a two-column tree whose rows carry a counted watch reference in userValue.
 * InsertWatchItem stores the reference, and the kTreeDeleting notice releases it. In between, the
 * tree asks for texts and reports expansions and edits through WatchTreeCallback, and Callback
 * switches to the shown process before it asks a watch for anything. Watches from the clipboard, a
 * drop or a text go through AddRootWatch, which keeps the root free of duplicates. Options, frame
 * and process belong to one pane, while the advanced statistics flag is common to the panes.
 */
#include "design/debugger/WatchView.h"

#include "app/ProcessTable.h"
#include "design/debugger/LanguageWatches.h"
#include "design/debugger/TaskSwitcher.h"
#include "forms/windows/TreeViews.h"
#include "framework/core/VHandleStreamVIT.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/Interpreter.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kWatchTreeFlags = 107;
constexpr uint32_t kTextScrapType = 0x54455854;  // 'TEXT'

bool gAdvanced = false;

uint32_t DefaultTicks() { return TbTicksGet(); }

// Number 0 means no process and does not count as ended; a number without a table entry does.
bool ProcessEnded(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return n != 0 && (!e || !e->alive || e->finished);
}

}  // namespace

uint32_t (*gWatchTicks)() = DefaultTicks;
bool& WatchAdvancedStatistics() { return gAdvanced; }

AWatchView::AWatchView(bool watchListMode, bool frameContext) : ATreeListView(true), fFrameContext(frameContext)
{
    referenceValues[0] = 2;
    referenceValues[1] = kWatchTreeFlags | (watchListMode ? kTreeDeleteKeyDeletes : 0);
    callback = WatchTreeCallback;
    fOptions = uint8_t(kWatchShowIcons | (watchListMode ? kWatchListMode : 0));
    fProcess = CurrentProcessNumber();
}

AWatchView::~AWatchView()
{
    // The rows must go while this object is still an AWatchView. In the base destructor the
    // dynamic_cast in WatchTreeCallback would yield null, and the rows' references would not be
    // released.
    if (ATreeView* tree = ListObject()) {
        tree->SetUpdating(false);
        for (int32_t row : RootRows())
            tree->DeleteItem(row);
    }
}

bool AWatchView::AdvancedStatistics() const { return gAdvanced; }

// Passes the state straight on and keeps no count of nested calls, so a caller that suspends
// inside another suspension must expect its own resume to reach the tree at once.
void AWatchView::SuspendDrawing(bool suspend)
{
    if (ATreeView* tree = ListObject())
        tree->SetUpdating(!suspend);
}

void AWatchView::GetHeaderTitles(StringPtr first, StringPtr second)
{
    uint8_t text[256];
    GetIndexedString(text, kListWatchNames, 19);
    // The strings carry their length in text[0], so the characters start at text + 1.
    SetWatchText(first, 64, text + 1, text[0]);
    GetIndexedString(text, kListWatchNames, 20);
    SetWatchText(second, 64, text + 1, text[0]);
}

// -1 as parent means the root level, -1 as result means no children. It walks the whole sibling
// chain and does not test for a tree, so the caller must have one.
int32_t AWatchView::LastChild(int32_t parent)
{
    ATreeView* tree = ListObject();
    int32_t r = parent == -1 ? tree->GetRelatedItem(-1, kTreeFirstRoot) : tree->GetRelatedItem(parent, kTreeFirstChild);
    int32_t last = -1;
    for (; r != -1; r = tree->GetRelatedItem(r, kTreeNextSibling))
        last = r;
    return last;
}

// Returns a copy of the row ids, so callers can delete or insert rows inside their loop without
// following the sibling link of a row that is gone.
std::vector<int32_t> AWatchView::RootRows()
{
    std::vector<int32_t> rows;
    if (ATreeView* tree = ListObject())
        for (int32_t r = tree->GetRelatedItem(-1, kTreeFirstRoot); r != -1; r = tree->GetRelatedItem(r, kTreeNextSibling))
            rows.push_back(r);
    return rows;
}

// `after` of -1 puts the row behind the last child of `parent`. The row gets a reference of its
// own, so `watch` stays the caller's and may live on the stack, as in BuildRootCategories. Returns
// -1 when there is no tree, no reference or no row.
int32_t AWatchView::InsertWatchItem(int32_t parent, int32_t after, AWatch& watch)
{
    ATreeView* tree = ListObject();
    if (!tree)
        return -1;
    const uint32_t reference = watch.MakeItemReference();
    // A value below 32 counts as no reference, so there is nothing to release on this path.
    if (reference < 32)
        return -1;
    TreeItemDesc desc;
    watch.DescribeItem(desc, fFrame);
    // The texts are not stored with the row. Callback supplies them on kTreeNeedText, using the
    // options and the frame of that moment.
    desc.label = nullptr;
    desc.second = nullptr;
    desc.flags &= kTreeItemHasChildren;
    desc.userValue = int32_t(reference);
    if (!(fOptions & kWatchShowIcons))
        desc.icon = desc.openIcon = 0;
    const int32_t row = tree->InsertItem(parent, after == -1 ? LastChild(parent) : after, &desc);
    if (row < 0) {
        // No row took the reference, so no kTreeDeleting notice will come to release it.
        ReleaseItemReference(reference);
        return -1;
    }
    fItemIds.push_back(row);
    return row;
}

void AWatchView::DeleteRowChildren(int32_t row)
{
    if (ATreeView* tree = ListObject())
        tree->DeleteChildren(row);
}

void AWatchView::CollapseRow(int32_t row)
{
    if (ATreeView* tree = ListObject())
        tree->Expand(row, 0);
}

// Closes the direct children; `row` itself stays as it is.
void AWatchView::CollapseChildren(int32_t row)
{
    ATreeView* tree = ListObject();
    if (!tree)
        return;
    for (int32_t c = tree->GetRelatedItem(row, kTreeFirstChild); c != -1; c = tree->GetRelatedItem(c, kTreeNextSibling))
        tree->Expand(c, 0);
}

bool AWatchView::WatchOfRow(int32_t row, AWatchRef& out)
{
    ATreeView* tree = ListObject();
    TreeItemDesc d;
    if (!tree || row < 0 || !tree->GetItem(row, &d))
        return false;
    return DecodeItemReference(uint32_t(d.userValue), out);
}

bool AWatchView::WatchTreeCallback(ATreeView* view, int16_t message, TreeItemNotice* notice)
{
    // The tree calls a plain function, so the pane has to be found again from the list object. A
    // tree that belongs to another kind of view gets false.
    auto* pane = dynamic_cast<AWatchView*>(ATreeListView::OfListObject(view));
    return pane ? pane->Callback(message, notice) : false;
}

bool AWatchView::Callback(int16_t message, TreeItemNotice* notice)
{
    // A deleted row gives its count back whatever runs.
    if (message == kTreeDeleting) {
        fItemIds.erase(std::remove(fItemIds.begin(), fItemIds.end(), notice->item), fItemIds.end());
        ReleaseItemReference(uint32_t(notice->desc.userValue));
        // Cleared so that the reference just released cannot be decoded or released again through
        // this notice.
        notice->desc.userValue = 0;
        return true;
    }
    if (ProcessEnded(CurrentProcessNumber()))
        return false;
    ATaskSwitcher switcher(fProcess ? fProcess : CurrentProcessNumber());
    // With no process set the pane counts as live even if the switcher finds no valid entry for
    // the current one.
    const bool live = switcher.Valid() || fProcess == 0;
    AWatchRef ref;
    const bool has = DecodeItemReference(uint32_t(notice->desc.userValue), ref);
    AWatch* w = ref.Get();
    // The messages from kTreeWillExpand to kTreeEditEnded are taken as one numeric range, so
    // renumbering them changes what is refused here. The cases below that use w without testing it
    // rely on this check.
    if (message >= kTreeWillExpand && message <= kTreeEditEnded && (!live || !has)) {
        // Refused: an edit may not start, no text is given.
        return message == kTreeWillEditLabel || message == kTreeWillEditSecond || message == kTreeEditEnded;
    }
    switch (message) {
    case kTreeCollapsed:
        if (w)
            w->Collapse(*this, notice->item);
        return true;
    case kTreeWillExpand:
        w->Expand(*this, notice->item);
        return true;
    case kTreeWillEditLabel: {
        // True refuses the edit. A label can be typed over only in watch-list mode, on a row
        // without children whose watch is no category and allows it.
        const bool hasChildren = ListObject()->GetRelatedItem(notice->item, kTreeFirstChild) != -1;
        return !((fOptions & kWatchListMode) && !hasChildren && !w->IsCategory() && w->CanEditLabel());
    }
    case kTreeWillEditSecond:
        return !w->CanEditValue(fFrame);
    case kTreeNeedText: {
        // Types go to the label only and hexadecimal to the value only, while the numbers option
        // goes to both.
        const int16_t labelFlags = int16_t(fOptions & (kWatchShowNumbers | kWatchShowTypes));
        const int16_t valueFlags = int16_t((fOptions & (kWatchShowNumbers | kWatchHexadecimal)) | kWatchRawText);
        uint8_t text[256] = {};
        if (notice->desc.label) {
            w->GetLabel(text, 256, fFrame, labelFlags);
            // The watch gives a length-prefixed string, but the tree wants bare characters and a
            // separate length.
            std::memcpy(notice->desc.label, text + 1, text[0]);
            notice->desc.labelLength = text[0];
        }
        if (notice->desc.second) {
            w->GetValueText(text, 256, fFrame, valueFlags);
            std::memcpy(notice->desc.second, text + 1, text[0]);
            notice->desc.secondLength = text[0];
        }
        // This only declares children, so the row can be opened before any child row exists. The
        // watch gets its Expand call when kTreeWillExpand arrives.
        if (w->IsExpandable(fFrame) || w->IsCategory())
            notice->desc.flags |= kTreeItemChildrenDeclared;
        return true;
    }
    case kTreeEditEnded:
        // A typed label replaces the whole watch of the row; a typed value is written through the
        // watch that is there. With neither text present the edit is refused.
        if (notice->desc.label)
            return ApplyTypedText(notice);
        if (notice->desc.second) {
            uint8_t text[256];
            SetWatchText(text, 256, notice->desc.second, notice->desc.secondLength);
            if (w->SetValueFromText(text, fFrame)) {
                // The row shows the value as it now reads.
                notice->desc.second = nullptr;
                return false;
            }
            // The window learns of the refusal with a null watch, so its handler must not expect
            // one for this command.
            if (sendToWindow)
                sendToWindow(this, kWatchValueRefused, nullptr);
            return true;
        }
        return true;
    case kTreeDividerMoved:
        return true;
    default:
        return false;
    }
}

// Swaps the watch behind a row for the one the typed text names. The new reference is made before
// the old one is released, so a text that names no watch leaves the row as it was. Returns true to
// refuse the edit and false to accept it.
bool AWatchView::ApplyTypedText(TreeItemNotice* notice)
{
    uint8_t text[256];
    SetWatchText(text, 256, notice->desc.label, notice->desc.labelLength);
    AWatch* made = WatchFromText(text, fFrame);
    if (!made)
        return true;
    const uint32_t reference = made->MakeItemReference();
    // The reference outlives the object it was made from, so `made` can go before the reference is
    // used.
    delete made;
    if (reference < 32)
        return true;
    ReleaseItemReference(uint32_t(notice->desc.userValue));
    notice->desc.userValue = int32_t(reference);
    // Drops the typed text, so that the label comes from the new watch and not from what was
    // typed.
    notice->desc.label = nullptr;
    return false;
}

// May run again on a filled pane: a category already at the root is skipped and keeps its rows,
// and a new one goes behind the last root row. After the advanced flag is turned on, for example,
// a second run adds just the scheduler time and comm time categories. It removes nothing.
void AWatchView::BuildRootCategories()
{
    SuspendDrawing(true);
    std::vector<int32_t> types;
    if (fFrameContext)
        types.push_back(kCatLineObjects);
    if (!RunningCompiledCode())
        types.push_back(kCatVariables);
    for (int32_t t : { kCatConstants, kCatFields, kCatSemaphores, kCatSets, kCatProcesses, kCatNamedSelections,
                       kCatInformation, kCatWeb, kCatCache })
        types.push_back(t);
    if (gAdvanced) {
        types.push_back(kCatSchedulerTime);
        types.push_back(kCatTimeInComm);
    }
    for (int32_t t : types) {
        AWatchCategory c(t);
        if (RootRowOf(c) != -1)
            continue;
        const int32_t row = InsertWatchItem(-1, -1, c);
        // `c` served only as a pattern. Populate has to be called on the watch that the row's own
        // reference names.
        AWatchRef ref;
        if (row >= 0 && WatchOfRow(row, ref))
            if (auto* cat = dynamic_cast<AWatchCategory*>(ref.Get()))
                cat->Populate(*this, row);
    }
    SuspendDrawing(false);
}

// Compares with IsSameWatch and not by reference, because a watch from a text or a stream is a
// different object from the one in the row. Only root rows count; the same watch deeper in the
// tree is not found.
int32_t AWatchView::RootRowOf(const AWatch& watch)
{
    for (int32_t row : RootRows()) {
        AWatchRef ref;
        if (WatchOfRow(row, ref) && ref.Get()->IsSameWatch(watch))
            return row;
    }
    return -1;
}

int32_t AWatchView::AddRootWatch(AWatch& watch)
{
    int32_t row = RootRowOf(watch);
    // A category is populated only when its row is new. Populating an existing one again could
    // insert its children twice.
    if (row == -1) {
        row = InsertWatchItem(-1, -1, watch);
        AWatchRef ref;
        if (row >= 0 && WatchOfRow(row, ref))
            if (auto* cat = dynamic_cast<AWatchCategory*>(ref.Get()))
                cat->Populate(*this, row);
    }
    if (row >= 0)
        if (auto* mac = dynamic_cast<ATreeView_Mac*>(ListObject()))
            mac->SelectItem(row);
    return row;
}

void AWatchView::SetShownProcess(int16_t process)
{
    // The order matters. Rows are closed while fProcess still names the old process, so collapse
    // notices run in the context their children came from. The frame is cleared because it belongs
    // to the old process's call chain; a caller that wants a frame must call SetShownFrame after
    // this, not before.
    ExpandAll(false);
    fProcess = process ? process : CurrentProcessNumber();
    fFrame = nullptr;
}

// Handles `row` and its following siblings, and goes deeper only where Refresh returns true. -1
// ends it at once, so an empty tree is no special case. Refresh must leave its own row in place,
// because the loop takes the next sibling from that row afterwards.
void AWatchView::RefreshRow(int32_t row, bool rebuild)
{
    ATreeView* tree = ListObject();
    for (; row != -1; row = tree->GetRelatedItem(row, kTreeNextSibling)) {
        TreeItemDesc d;
        if (!tree->GetItem(row, &d))
            continue;
        AWatchRef ref;
        if (!DecodeItemReference(uint32_t(d.userValue), ref))
            continue;
        if (ref.Get()->Refresh(*this, row, rebuild, d)) {
            // Looked up after Refresh, which gets the pane and may have replaced the children.
            const int32_t child = tree->GetRelatedItem(row, kTreeFirstChild);
            if (child != -1)
                RefreshRow(child, rebuild);
        }
    }
}

void AWatchView::RefreshAllWatchItems(bool rebuild)
{
    ATreeView* tree = ListObject();
    if (!tree)
        return;
    ATaskSwitcher switcher(fProcess ? fProcess : CurrentProcessNumber());
    SuspendDrawing(true);
    RefreshRow(tree->GetRelatedItem(-1, kTreeFirstRoot), rebuild);
    SuspendDrawing(false);
}

// Each row is written as a byte 1, the watch and a long with its expanded flag, and a byte 0 ends
// the list. Two rows give 1, watch, long, 1, watch, long, 0. LoadWatchItems reads exactly this
// order, so the two must change together.
Handle AWatchView::SerializeWatchItems(bool selectedOnly)
{
    ATreeView* tree = ListObject();
    VHandleStreamVIT stream;
    if (tree) {
        std::vector<int32_t> rows;
        if (selectedOnly) {
            // Selected rows may lie at any depth and are written in walk order. Their depth is not
            // recorded, so loading puts them all at the root.
            for (int32_t r = tree->GetRelatedItem(-1, kTreeFirstRoot); r != -1; r = tree->GetRelatedItem(r, kTreeNextInWalk)) {
                TreeItemDesc d;
                if (tree->GetItem(r, &d) && (d.flags & kTreeItemSelected))
                    rows.push_back(r);
            }
        } else {
            rows = RootRows();
        }
        for (int32_t r : rows) {
            TreeItemDesc d;
            AWatchRef ref;
            if (!tree->GetItem(r, &d) || !DecodeItemReference(uint32_t(d.userValue), ref))
                continue;
            const uint8_t one = 1;
            if (stream.PutBytes(&one, 1) || WriteWatchToStream(*ref.Get(), stream) ||
                PutWatchLong(stream, int32_t(d.flags & kTreeItemExpanded)))
                break;
        }
    }
    const uint8_t end = 0;
    stream.PutBytes(&end, 1);
    Handle h = nullptr;
    stream.DetachHandle(&h);
    return h;
}

void AWatchView::LoadWatchItems(Handle h)
{
    if (!h || !ListObject())
        return;
    // The stream is given a duplicate, so `h` stays the caller's to dispose of, as the paste
    // command does.
    Handle copy = h;
    if (TbHandleDuplicate(&copy) != noErr)
        return;
    VHandleStreamVIT stream;
    stream.SetHandle(copy);
    SuspendDrawing(true);
    for (;;) {
        uint8_t more = 0;
        // A read error or any byte but 1 ends the list, and the rows added up to then stay.
        if (stream.GetBytes(&more, 1) || more != 1)
            break;
        AWatch* w = ReadWatchFromStream(stream);
        int32_t state = 0;
        if (!w)
            break;
        // A missing state is acted on only after the watch has been added, so the last watch of a
        // cut-off stream still gets a row, just not an expanded one.
        const bool stateRead = GetWatchLong(stream, &state) == 0;
        const int32_t row = AddRootWatch(*w);
        delete w;
        if (!stateRead)
            break;
        // AddRootWatch also returns the row of a watch that was already present, so a saved
        // expanded state opens that row too.
        if (row >= 0 && (state & kTreeItemExpanded))
            ListObject()->Expand(row, 1);
    }
    SuspendDrawing(false);
}

bool AWatchView::AddWatchesFromText(ConstStringPtr text)
{
    AWatch* w = WatchFromText(text, fFrame);
    if (!w)
        return false;
    const int32_t row = AddRootWatch(*w);
    delete w;
    // Also true when the watch was already at the root, since its existing row is returned.
    return row >= 0;
}

// Goes straight to InsertWatchItem and not through AddRootWatch, so the same expression may appear
// in several rows. That lets the user ask for a second new expression before the first has been
// edited. `tokens` stays the caller's.
void AWatchView::AddExpressionWatch(Handle tokens, bool edit)
{
    SuspendDrawing(true);
    AWatchExpression e(tokens, fFrame ? fFrame->table : 0);
    const int32_t row = InsertWatchItem(-1, -1, e);
    SuspendDrawing(false);
    if (auto* mac = dynamic_cast<ATreeView_Mac*>(ListObject()); mac && row >= 0) {
        mac->SelectItem(row);
        if (edit)
            mac->StartEditing(row, false);
    }
}

void AWatchView::DeleteSelectedRows()
{
    ATreeView* tree = ListObject();
    if (!tree)
        return;
    // The ids are collected first, because deleting during the walk would break the links it
    // follows.
    std::vector<int32_t> rows;
    for (int32_t r = tree->GetRelatedItem(-1, kTreeFirstRoot); r != -1; r = tree->GetRelatedItem(r, kTreeNextInWalk)) {
        TreeItemDesc d;
        if (tree->GetItem(r, &d) && (d.flags & kTreeItemSelected))
            rows.push_back(r);
    }
    for (int32_t r : rows) {
        TreeItemDesc d;
        // Deleting a parent takes its children along. A selected child then no longer answers
        // GetItem and is passed over.
        if (tree->GetItem(r, &d))
            tree->DeleteItem(r);
    }
}

void AWatchView::ExpandAll(bool expand)
{
    if (ATreeView* tree = ListObject())
        tree->Expand(-1, expand ? 1 : 0);
}

bool AWatchView::DoEditMessage(int32_t code, int32_t a, int32_t b)
{
    if (code == kWatchCut || code == kWatchCopy || code == kWatchPaste || code == kWatchClear) {
        // The base class has first claim on the clipboard commands, and the pane acts on whole
        // watches only when it declines. The edit codes equal the pane's command numbers, so the
        // code can be passed on unchanged.
        if (ATreeListView::DoEditMessage(code, a, b))
            return true;
        return WatchPaneCommand(int16_t(code));
    }
    return ATreeListView::DoEditMessage(code, a, b);
}

// Returns true for a command it knows even when there was nothing to do, such as delete all
// outside watch-list mode. Only an unknown number gives false.
bool AWatchView::WatchPaneCommand(int16_t command)
{
    const bool listMode = (fOptions & kWatchListMode) != 0;
    ATreeView* tree = ListObject();
    switch (command) {
    case kWatchDeleteAll:
        if (listMode && tree)
            for (int32_t row : RootRows())
                tree->DeleteItem(row);
        return true;
    case kWatchBuildCategories:
        BuildRootCategories();
        InvalidateRect(ListRect());
        return true;
    case kWatchNewExpression:
        if (listMode) {
            uint8_t text[256];
            GetIndexedString(text, kListWatchNames, 1);
            Handle line = TokeniseTextForTable(fFrame ? fFrame->table : 0, text + 1, text[0]);
            AddExpressionWatch(line, true);
            if (line)
                TbHandleDispose(line);
        }
        return true;
    case kWatchCollapseAll:
        ExpandAll(false);
        return true;
    case kWatchExpandAll:
        ExpandAll(true);
        return true;
    // Types, numbers and hexadecimal are read each time a text is asked for, so a redraw is enough
    // to show the change.
    case kWatchToggleTypes: fOptions ^= kWatchShowTypes; InvalidateRect(ListRect()); return true;
    case kWatchToggleNumbers: fOptions ^= kWatchShowNumbers; InvalidateRect(ListRect()); return true;
    case kWatchToggleIcons: fOptions ^= kWatchShowIcons; InvalidateRect(ListRect()); return true;
    case kWatchToggleHex: fOptions ^= kWatchHexadecimal; InvalidateRect(ListRect()); return true;
    case kWatchToggleSorted:
        fOptions ^= kWatchSorted;
        // A row's place is fixed when it is inserted, so a new order needs the rows closed and not
        // just redrawn.
        ExpandAll(false);
        return true;
    case kWatchToggleAdvanced:
        gAdvanced = !gAdvanced;
        SetRuntimeMeasures(gAdvanced);
        BuildRootCategories();
        InvalidateRect(ListRect());
        return true;
    case kWatchCopy:
    case kWatchCut: {
        const int32_t line = GetSelectedLine();
        if (line < 0)
            return true;
        AWatchRef ref;
        if (!WatchOfRow(line, ref))
            return true;
        // The scrap gets two forms: the label of the one selected line as plain text, and all the
        // selected rows in the stream form that paste reads back.
        TbScrapClear();
        uint8_t label[256] = {};
        {
            // The label may depend on the shown process, so it is made under a switcher. The inner
            // block ends the switch before the scrap is used.
            ATaskSwitcher switcher(fProcess ? fProcess : CurrentProcessNumber());
            ref.Get()->GetLabel(label, 256, fFrame, 0);
        }
        TbScrapPut(label[0], kTextScrapType, label + 1);
        Handle h = SerializeWatchItems(true);
        if (h) {
            TbScrapPut(TbHandleGetSize(h), kWatchScrapType, *h);
            TbHandleDispose(h);
        }
        // Rows are deleted last, because the serialization above reads them from the tree.
        if (command == kWatchCut)
            DeleteSelectedRows();
        return true;
    }
    case kWatchPaste: {
        Handle h = TbHandleNew(0);
        if (!h)
            return true;
        // The stream form is tried first. Copy puts both on the scrap, and the text alone would
        // bring back one watch without its expanded state.
        if (TbScrapGet(h, kWatchScrapType, nullptr) > 0) {
            LoadWatchItems(h);
        } else if (TbScrapGet(h, kTextScrapType, nullptr) > 0) {
            uint8_t text[256];
            SetWatchText(text, 256, reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h));
            AddWatchesFromText(text);
        }
        TbHandleDispose(h);
        return true;
    }
    case kWatchClear:
        DeleteSelectedRows();
        return true;
    default:
        return false;
    }
}

bool AWatchView::DoubleClick(TbPoint point, int16_t modifiers)
{
    const int32_t line = GetSelectedLine();
    if (line < 0) {
        // Without a selected line this starts a new expression, which does nothing outside
        // watch-list mode.
        WatchPaneCommand(kWatchNewExpression);
        return true;
    }
    if (fOptions & kWatchListMode)
        return ATreeListView::DoubleClick(point, modifiers);
    AWatchRef ref;
    if (WatchOfRow(line, ref) && sendToWindow) {
        // The clone is handed over and not deleted here, so the function behind sendToWindow has
        // to take care of it.
        AWatch* clone = ref.Get()->Clone();
        sendToWindow(this, kWatchShowInDebugger, clone);
    }
    return true;
}

bool AWatchView::Idle()
{
    // An interval of 0 turns the timed redraw off. The comparison below is strict: with an
    // interval of 60, the redraw comes at 61 ticks and not at 60.
    if (RefreshInterval > 0) {
        const uint32_t now = gWatchTicks();
        // The absolute distance is taken, since the unsigned difference would be huge if the ticks
        // went back. At tick 100 after a refresh at 130 it gives 30, not 4294967266.
        const uint32_t since = now >= fLastRefresh ? now - fLastRefresh : fLastRefresh - now;
        if (since > uint32_t(RefreshInterval)) {
            fLastRefresh = now;
            InvalidateRect(ListRect());
        }
    }
    // An ended process keeps its root rows but no open ones. A pane with process 0 is not
    // affected.
    if (ProcessEnded(fProcess))
        ExpandAll(false);
    return ATreeListView::Idle();
}

// On success the block carries the token's count, so it must go to ReleaseWatchTokenData exactly
// once.
bool GiveWatchToken(uint32_t token, void** buffer, int32_t* length)
{
    Ptr block = TbPtrNew(4);
    if (!block) {
        ReleaseItemReference(token);
        return false;
    }
    std::memcpy(block, &token, 4);
    *buffer = block;
    *length = 4;
    return true;
}

bool ReleaseWatchTokenData(OSType type, void* data)
{
    // The type is tested before the data is touched, so a block of another kind is left whole for
    // the base class to release.
    if (type != kWatchDragType || !data)
        return false;
    uint32_t token = 0;
    std::memcpy(&token, data, 4);
    ReleaseItemReference(token);
    TbPtrDispose(static_cast<Ptr>(data));
    return true;
}

bool AWatchView::GetDragData(OSType type, void** buffer, int32_t* length)
{
    if (type != kWatchDragType)
        return ATreeListView::GetDragData(type == kWatchTextType ? "text"_os : type, buffer, length);
    if (!buffer || !length)
        return false;
    *buffer = nullptr;
    *length = 0;
    // With no watch selected the answer is true with a null buffer and length 0: the type is
    // known, but there is nothing to give.
    AWatchRef probe;
    if (!WatchOfRow(GetSelectedLine(), probe))
        return true;
    // A fresh counted clone, named by its id: the token stays valid inside this run only.
    const uint32_t token = probe.Get()->MakeCountedReference();
    return GiveWatchToken(token, buffer, length);
}

void AWatchView::ReleaseDragData(OSType type, void* data)
{
    if (ReleaseWatchTokenData(type, data))
        return;
    ATreeListView::ReleaseDragData(type, data);
}

bool AWatchView::AcceptDrop(const AView* source, OSType type, const void* data, int32_t length)
{
    if (!(fOptions & kWatchListMode) || source == this || !data)
        return false;
    if (type == kWatchDragType && length == 4) {
        uint32_t token = 0;
        std::memcpy(&token, data, 4);
        // Some tokens are refused without a lookup: 200 because it is below 256, and 257 because
        // 257 & 3 is 1. A token of 260 passes both tests, and DecodeItemReference decides.
        AWatchRef ref;
        // Only a token this run gave names a watch.
        if (token < 256 || (token & 3) == 1 || !DecodeItemReference(token, ref))
            return false;
        // The new row makes its own reference, so the token's count stays with the drag data and
        // is released there. A watch already at the root counts as accepted.
        return AddRootWatch(*ref.Get()) >= 0;
    }
    if (type == kWatchTextType) {
        uint8_t text[256];
        SetWatchText(text, 256, static_cast<const uint8_t*>(data), length);
        return AddWatchesFromText(text);
    }
    return false;
}

// The tables are indexed by the 1-based menu item, with entry 0 as filler and 0 for items without
// a command. Their order has to match the two menus and the item numbers in WatchPaneUpdateMenus,
// and the upper bounds must grow with the tables.
int16_t AWatchView::CommandOfMenuItem(int16_t item) const
{
    if (fOptions & kWatchListMode) {
        static const int16_t list[] = { 0, kWatchNewExpression, kWatchNewExpression, 0, kWatchDeleteAll,
                                        kWatchBuildCategories, kWatchCollapseAll, kWatchExpandAll, 0,
                                        kWatchToggleTypes, kWatchToggleNumbers, kWatchToggleIcons,
                                        kWatchToggleSorted, kWatchToggleHex, kWatchToggleAdvanced };
        return item >= 1 && item <= 14 ? list[item] : 0;
    }
    static const int16_t categories[] = { 0, kWatchCollapseAll, kWatchExpandAll, 0, kWatchToggleTypes,
                                          kWatchToggleNumbers, kWatchToggleIcons, kWatchToggleSorted,
                                          kWatchToggleHex, kWatchToggleAdvanced };
    return item >= 1 && item <= 9 ? categories[item] : 0;
}

void AWatchView::WatchPaneUpdateMenus(TbMenu* menu)
{
    if (!menu)
        return;
    const bool list = (fOptions & kWatchListMode) != 0;
    // Both menus hold the same six option items in the same order, so one start number serves for
    // all. The hexadecimal check falls on item 13 in the list menu (9 + 4) and on item 8 in the
    // other (4 + 4).
    const int16_t base = list ? 9 : 4;  // the types item
    TbMenuItemCheck(menu, base, (fOptions & kWatchShowTypes) != 0);
    TbMenuItemCheck(menu, int16_t(base + 1), (fOptions & kWatchShowNumbers) != 0);
    TbMenuItemCheck(menu, int16_t(base + 2), (fOptions & kWatchShowIcons) != 0);
    TbMenuItemCheck(menu, int16_t(base + 3), (fOptions & kWatchSorted) != 0);
    TbMenuItemCheck(menu, int16_t(base + 4), (fOptions & kWatchHexadecimal) != 0);
    TbMenuItemCheck(menu, int16_t(base + 5), gAdvanced);
    if (list) {
        uint8_t text[256];
        GetIndexedString(text, kListWatchNames, 17);
        // An empty string leaves item 2 with the text it has in the menu resource.
        if (text[0])
            TbMenuItemSetText(menu, 2, text);
    }
}

void AWatchView::ContextClick(TbPoint point)
{
    const int16_t id = (fOptions & kWatchListMode) ? kMenuWatchList : kMenuWatchCategories;
    TbMenu* menu = TbMenuGetResource(id);
    if (!menu)
        return;
    WatchPaneUpdateMenus(menu);
    // The conversion works in place, so it is given a copy of the point.
    TbPoint global = point;
    TbPortLocalToGlobal(&global);
    const int32_t chosen = TbMenuPopUpTrack(menu, global.v, global.h, 1);
    TbMenuDispose(menu);
    // The high 16 bits hold the menu id and the low 16 the item. Item 4 of menu 854 comes as
    // 55967748, which splits into 854 and 4 and gives kWatchDeleteAll. A result of 0, with nothing
    // chosen, fails this test.
    if (chosen >> 16 != id)
        return;
    if (const int16_t command = CommandOfMenuItem(int16_t(chosen & 0xFFFF)))
        WatchPaneCommand(command);
}
