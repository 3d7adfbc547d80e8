/*
 * Moves selected chart objects between the document, the scrap and a private copy held in the
 * plug-in's globals. Copying turns the selection into a document block, appends that block to a
 * picture for the scrap and keeps the block itself; pasting prefers the kept block and falls back
 * to the scrap's text, then its picture. Pasted objects are appended to the document's object
 * list, centred on a target and made the selection, while duplicates go through a block too but
 * leave the scrap alone. Cut and clear share one deletion that hands the old list to undo when a
 * hook takes it. Commands end a pending text edit before they read the selection, and the
 * selection list is rebuilt from object flags after each change to them.
 */
#include "plugins/chart/ChartClipboard.h"

#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartTextEdit.h"
#include "plugins/chart/ChartTextObjects.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/TextEdit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr ResType kPict = 0x50494354;  // 'PICT'
constexpr ResType kStyl = 0x7374796C;  // 'styl'

// Declared ahead because cut and clear call it before its body, which sits in the second unnamed
// namespace below.
int16_t DeleteSelection(ChartDocument& doc, int16_t undoKind);

void EndEdit(ChartDocument& doc)
{
    // The hook is optional; without one there is no edit to end and the commands go on.
    if (TheChartDocumentHooks().EndPendingEdit != nullptr)
        TheChartDocumentHooks().EndPendingEdit(doc);
}

void Redraw(ChartDocument& doc)
{
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
    ChartDrawArea(doc);
}

Handle SelectionList(const ChartDocument& doc)
{
    // The selection is itself a group object, and its member list is what the commands work on. An
    // empty list is turned into null, so callers need one test for "nothing selected". The list
    // belongs to the document and must not be disposed of by them.
    Handle selection = ChartHandleOf(doc.selection);
    if (!ChartIsValidHandle(selection) || ChartObjectOf(selection) == nullptr)
        return nullptr;
    Handle members = ChartHandleOf(ChartObjectAs<ChartGroupObject>(selection)->members);
    return ChartHandleListCount(members) > 0 ? members : nullptr;
}

bool BoundsOf(const std::vector<Handle>& objects, ChartDocRect* bounds)
{
    // The first object found seeds the result. Starting from a zero rectangle instead would pull
    // the document's origin into every union. With no usable object the result is false and
    // *bounds is left as it was.
    bool any = false;
    for (Handle h : objects)
        if (const ChartObject* o = ChartObjectOf(h)) {
            if (any)
                ChartUnionDocRect(*bounds, o->bounds, bounds);
            else
                *bounds = o->bounds;
            any = true;
        }
    return any;
}

// The objects of the block at `offset` added to the document: the ones added, in order.
std::vector<Handle> AddFromBlock(ChartDocument& doc, Handle block, int32_t offset, int16_t* error)
{
    Handle list = ChartHandleOf(doc.objects);
    // New objects are recognised by position only: the block reader appends, so whatever lies past
    // the old count was added. With 3 objects before and 5 after, entries 4 and 5 are returned.
    const int16_t before = ChartHandleListCount(list);
    *error = ChartReadDocumentBlock(block, offset, doc, false, false);
    std::vector<Handle> added;
    // Fetched again after the read, so the loop does not depend on the document still using the
    // handle taken before it.
    list = ChartHandleOf(doc.objects);
    for (int16_t i = int16_t(before + 1); *error == 0 && i <= ChartHandleListCount(list); ++i)
        added.push_back(ChartHandleListEntry(list, i));
    return added;
}

// Each listed object taken out of the document's list, kept alive; false when the list
// could not be made shorter.
bool TakeOutObjects(ChartDocument& doc, const std::vector<Handle>& gone)
{
    Handle list = ChartHandleOf(doc.objects);
    // The survivors are gathered before the list is cut, since shortening drops the tail. For A B
    // C D without B, keep is A C D, the list shrinks to 3 entries, and those are then rewritten in
    // the old order.
    std::vector<Handle> keep;
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle h = ChartHandleListEntry(list, i);
        if (std::find(gone.begin(), gone.end(), h) == gone.end())
            keep.push_back(h);
    }
    // Nothing has been changed yet at this point, so a failure leaves the document whole.
    if (ChartResizeHandleList(list, int32_t(keep.size())) != 0)
        return false;
    for (size_t i = 0; i < keep.size(); ++i)
        ChartSetHandleListEntry(list, int16_t(i + 1), keep[i]);
    // The document must not go on naming an object as the edited text once that object has left
    // its list.
    if (doc.editedText != 0 && std::find(gone.begin(), gone.end(), ChartHandleOf(doc.editedText)) != gone.end())
        doc.editedText = 0;
    // Removed objects can live on in the undo data, so their selected flag is cleared here;
    // DeleteSelection has stored it in a second flag by then.
    for (Handle h : gone)
        if (ChartObject* o = ChartObjectOf(h))
            o->flags &= uint16_t(~kChartFlagSelected);
    ChartRebuildSelection(doc);
    return true;
}

// Each listed object taken out of the document's list and disposed of.
void RemoveObjects(ChartDocument& doc, const std::vector<Handle>& gone)
{
    // When the list could not be shortened it still holds these handles, so disposing of them
    // would leave dead entries in it.
    if (!TakeOutObjects(doc, gone))
        return;
    for (Handle h : gone) {
        // The dispose call takes the address of a handle, hence a local copy of the const entry.
        Handle o = h;
        ChartDisposeObject(doc, &o);
    }
}

std::vector<Handle> Entries(Handle list)
{
    // A snapshot that stays valid while the list behind it is shortened or rebuilt. List entries
    // count from 1.
    std::vector<Handle> out;
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i)
        out.push_back(ChartHandleListEntry(list, i));
    return out;
}

void MoveAll(ChartDocument& doc, const std::vector<Handle>& objects, int32_t dh, int32_t dv)
{
    Handle list = nullptr;
    // The mover wants a handle list, so a temporary one is built and disposed of here. If it can't
    // be allocated the objects stay where they are, still in the document.
    if (ChartNewHandleList(int32_t(objects.size()), &list) != 0)
        return;
    for (size_t i = 0; i < objects.size(); ++i)
        ChartSetHandleListEntry(list, int16_t(i + 1), objects[i]);
    ChartMoveObjects(doc, dh, dv, list);
    ChartDisposeHandle(list);
}

void SelectOnly(ChartDocument& doc, const std::vector<Handle>& objects)
{
    // Flags are the source and the selection group is derived from them: clear all, set the wanted
    // ones, then rebuild. Skipping the rebuild would leave SelectionList with the former members.
    Handle list = ChartHandleOf(doc.objects);
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i)
        if (ChartObject* o = ChartObjectOf(ChartHandleListEntry(list, i)))
            o->flags &= uint16_t(~kChartFlagSelected);
    for (Handle h : objects)
        if (ChartObject* o = ChartObjectOf(h))
            o->flags |= kChartFlagSelected;
    ChartRebuildSelection(doc);
}

// Where pasted objects go: over the selection there was before them, else at the last
// click in the view, else in the middle of what is shown.
ChartDocRect PasteTarget(const ChartDocument& doc, const std::vector<Handle>& pasted)
{
    std::vector<Handle> selected;
    // The old selection is found from the flags, and the pasted objects are left out because they
    // are already in the document's list and may carry the flag themselves. This has to run before
    // SelectOnly, which wipes the old flags.
    Handle list = ChartHandleOf(doc.objects);
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle h = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(h);
        if (o != nullptr && (o->flags & kChartFlagSelected) != 0 &&
            std::find(pasted.begin(), pasted.end(), h) == pasted.end())
            selected.push_back(h);
    }
    ChartDocRect selection {};
    const bool hasSelection = BoundsOf(selected, &selection);
    const ChartGlobals* g = TheChartGlobals();
    const TbPoint click { g != nullptr ? g->lastClickV : int16_t(0), g != nullptr ? g->lastClickH : int16_t(0) };
    // A click time of 0 means no click was recorded; the point built above is then not passed on.
    const bool clicked = g != nullptr && g->lastClickTime != 0;
    return ChartPlacementTarget(doc, hasSelection ? &selection : nullptr, clicked ? &click : nullptr);
}

// Pasted objects centred on the paste target, snapped to the grid when it is on.
void PlaceObjects(ChartDocument& doc, const std::vector<Handle>& objects)
{
    // Values are refreshed one object at a time, before the bounds are measured, so the centring
    // uses the sizes after the refresh. Running out of memory ends the refresh, not the placing.
    for (Handle h : objects) {
        Handle one = nullptr;
        if (ChartNewHandleList(1, &one) != 0)
            break;
        ChartSetHandleListEntry(one, 1, h);
        ChartRefreshObjectValues(doc, one);
        ChartDisposeHandle(one);
    }
    ChartDocRect bounds {};
    if (!BoundsOf(objects, &bounds))
        return;
    const ChartDocRect target = PasteTarget(doc, objects);
    // The sums are made in 64 bits because two large 32-bit coordinates could overflow before the
    // halving.
    ChartDocPoint centre { int32_t((int64_t(target.top) + target.bottom) / 2), int32_t((int64_t(target.left) + target.right) / 2) };
    const ChartDocPoint own { int32_t((int64_t(bounds.top) + bounds.bottom) / 2), int32_t((int64_t(bounds.left) + bounds.right) / 2) };
    int32_t dh = centre.h - own.h, dv = centre.v - own.v;
    if (doc.settings.gridOn) {
        // The top left corner is snapped, not the centre, and the shift is worked out again from
        // it. With left 0, right 2048 and a target centre of 10000, dh is 10000 - 1024 = 8976; if
        // the grid moves 8976 to 9216, dh becomes 9216.
        const ChartDocPoint corner = ChartSnapToGrid(doc, ChartDocPoint { bounds.top + dv, bounds.left + dh });
        dh = corner.h - bounds.left;
        dv = corner.v - bounds.top;
    }
    MoveAll(doc, objects, dh, dv);
    SelectOnly(doc, objects);
}

bool Overlaps(const ChartDocRect& a, const ChartDocRect& b)
{
    // v grows upward, so bottom is the smaller value. The comparisons are strict: rectangles that
    // only share an edge do not overlap.
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

bool Fits(const ChartDocument& doc, const std::vector<Handle>& objects, int32_t dh, int32_t dv)
{
    // Each object must keep some part inside the document's rectangle after the move; it need not
    // lie wholly within. One object entirely outside refuses the shift for the group.
    const ChartDocRect area = ChartDocumentRect(doc);
    for (Handle h : objects)
        if (const ChartObject* o = ChartObjectOf(h)) {
            const ChartDocRect moved { o->bounds.top + dv, o->bounds.left + dh, o->bounds.bottom + dv, o->bounds.right + dh };
            if (!Overlaps(moved, area))
                return false;
        }
    return true;
}

Handle CopyBlock(ChartDocument& doc, Handle list, int16_t* error)
{
    // The caller owns the returned block. On failure it gets null with *error set, and the
    // half-filled handle is already disposed of.
    Handle block = ChartNewHandle(0);
    if (block == nullptr) {
        *error = -108;
        return nullptr;
    }
    *error = ChartAppendDocumentBlock(doc, false, list, block);
    if (*error != 0) {
        ChartDisposeHandle(block);
        return nullptr;
    }
    return block;
}

// A new text object of the text, in the style runs given with it (null: none).
int16_t PasteText(ChartDocument& doc, Handle text, Handle styles)
{
    // This is a first place only; PlaceObjects moves the text to its final one after the bounds
    // are known.
    const ChartDocRect target = ChartPlacementTarget(doc, nullptr, nullptr);
    TbTextEdit* edit = ChartTENew(TbRect { 0, 0, 100, 100 }, TbRect { 0, 0, 100, 100 });
    if (edit == nullptr)
        return -108;
    // If the styled insertion is refused, the characters are still put in as plain text.
    if (styles == nullptr || ChartTEInsertStyled(doc, false, edit, *text, TbHandleGetSize(text), styles) != 0)
        TbTextEditReplaceText(edit, *text, TbHandleGetSize(text));
    Handle object = nullptr;
    const OSErr error = ChartNewTextObject(doc, target, edit, &object);
    if (error != 0) {
        // Taken only when the object was made.
        ChartTEDispose(&edit);
        return error;
    }
    // The bounds have to be fitted to the text first, as PlaceObjects centres by them.
    ChartSetTextBounds(doc, object);
    if (const OSErr added = ChartAddObject(doc, object); added != 0) {
        ChartDisposeObject(doc, &object);
        return added;
    }
    PlaceObjects(doc, { object });
    return 0;
}

int16_t PastePicture(ChartDocument& doc, Handle picture, bool foreign)
{
    // A picture that carries a document block is pasted as real chart objects; a negative offset
    // means a plain picture, which becomes one picture object.
    const int32_t at = ChartFindDocumentBlock(picture);
    if (at >= 0) {
        int16_t error = 0;
        const std::vector<Handle> added = AddFromBlock(doc, picture, at, &error);
        if (error != 0)
            return error;
        // Another program's charts keep their stored values until the user confirms them.
        if (foreign)
            doc.formulasHeld = 1;
        PlaceObjects(doc, added);
        return 0;
    }
    int16_t frame[4];
    // A picture starts with a 2-byte size and then its frame as top, left, bottom, right. The
    // caller has checked for more than 10 bytes, so these 8 are there. A frame of 0, 0, 50, 100
    // gives width 102400 and height 51200 in document units.
    std::memcpy(frame, *picture + 2, 8);
    int32_t width = (int32_t(frame[3]) - frame[1]) * 1024, height = (int32_t(frame[2]) - frame[0]) * 1024;
    if (width < 0 || height < 0)
        return kChartErrEmptyHandle;
    // A picture without a frame still gets a place to be seen and picked: 72 points.
    if (width == 0 || height == 0)
        width = height = 72 * 1024;
    // The object needs a picture of its own, because the caller disposes of the handle it passed
    // in.
    Handle copy = ChartNewHandle(TbHandleGetSize(picture));
    if (copy == nullptr)
        return -108;
    std::memcpy(*copy, *picture, size_t(TbHandleGetSize(picture)));
    Handle object = nullptr;
    if (const OSErr error = ChartNewObject(doc, kChartObjPicture, &object); error != 0) {
        ChartDisposeHandle(copy);
        return error;
    }
    // The bottom is negative since v grows upward: the picture hangs down from the origin until it
    // is placed.
    ChartObjectOf(object)->bounds = ChartDocRect { 0, 0, -height, width };
    ChartObjectAs<ChartPictureObject>(object)->picture = ChartHandleValue(copy);
    if (const OSErr added = ChartAddObject(doc, object); added != 0) {
        ChartDisposeObject(doc, &object);
        return added;
    }
    PlaceObjects(doc, { object });
    return 0;
}

} // namespace

void ChartPrepareScrap()
{
    // The count is read after the clearing, and the private copy goes with the old scrap, so a
    // matching count with no data still yields no private scrap.
    TbScrapClear();
    if (ChartGlobals* g = TheChartGlobals()) {
        for (int32_t& d : g->scrapData) {
            ChartDisposeHandle(ChartHandleOf(d));
            d = 0;
        }
        g->scrapCount = TbScrapInfo();
    }
}

Handle ChartPrivateScrap()
{
    const ChartGlobals* g = TheChartGlobals();
    // A different count means something else has been put on the scrap since, and the kept block
    // no longer matches it.
    if (g == nullptr || g->scrapCount != TbScrapInfo())
        return nullptr;
    Handle h = ChartHandleOf(g->scrapData[0]);
    return ChartIsValidHandle(h) ? h : nullptr;
}

Handle ChartObjectsPicture(ChartDocument& doc, Handle list)
{
    ChartSettings& s = doc.settings;
    // The zoom is set to 1 for the recording and put back afterwards; the two 64-fold fields must
    // agree with it, so all three are saved and restored together.
    const Fixed zoom = s.zoom, zoomH = s.zoomH64, zoomV = s.zoomV64;
    s.zoom = 0x10000;
    s.zoomH64 = s.zoomV64 = Fixed(uint32_t(0x10000) << 6);
    TbPort* world = nullptr;
    TbPort* keep = TbPortCurrent();
    if (keep == nullptr && TbOffscreenNew(&world, 32, TbRect { 0, 0, 1, 1 }, 0) == 0)
        TbPortSetCurrent(world);
    Handle picture = ChartMakePicture(doc, list);
    if (world != nullptr) {
        TbPortSetCurrent(keep);
        TbOffscreenDispose(world);
    }
    s.zoom = zoom;
    s.zoomH64 = zoomH;
    s.zoomV64 = zoomV;
    // Size and frame alone take 10 bytes, so a picture no longer than that has no drawing in it.
    if (picture != nullptr && TbHandleGetSize(picture) <= 10) {
        TbHandleDispose(picture);
        picture = nullptr;
    }
    return picture;
}

int16_t ChartCopyObjects(ChartDocument& doc)
{
    EndEdit(doc);
    Handle list = SelectionList(doc);
    if (list == nullptr)
        return kChartErrNothingSelected;
    int16_t error = 0;
    // Block and picture are both made before the scrap is touched, so a failure in either leaves
    // the former scrap in place.
    Handle block = CopyBlock(doc, list, &error);
    if (block == nullptr)
        return error;
    Handle picture = ChartObjectsPicture(doc, list);
    if (picture == nullptr) {
        ChartDisposeHandle(block);
        return kChartErrEmptyHandle;
    }
    const int32_t pictureSize = TbHandleGetSize(picture);
    // The block is appended behind the picture data, where PastePicture looks for it when the
    // private copy is no longer valid.
    TbHandleSetSize(picture, pictureSize + TbHandleGetSize(block));
    error = TbMemErrorGet();
    if (error == 0)
        std::memcpy(*picture + pictureSize, *block, size_t(TbHandleGetSize(block)));
    ChartPrepareScrap();
    if (error == 0)
        error = TbScrapPut(TbHandleGetSize(picture), kPict, *picture);
    TbHandleDispose(picture);
    // A single text object gives its text too.
    if (error == 0 && ChartHandleListCount(list) == 1) {
        Handle only = ChartHandleListEntry(list, 1);
        if (const ChartObject* o = ChartObjectOf(only); o != nullptr && o->kind == kChartObjText) {
            const std::string text = ChartTextOf(doc, only);
            if (!text.empty())
                error = TbScrapPut(int32_t(text.size()), kChartScrapText, text.data());
        }
    }
    ChartGlobals* g = TheChartGlobals();
    if (error != 0 || g == nullptr) {
        ChartDisposeHandle(block);
        return error;
    }
    g->scrapData[0] = ChartHandleValue(block);
    // The count is taken again after the last put, so that it belongs to the finished scrap. The
    // globals own the block from here until the next ChartPrepareScrap.
    g->scrapCount = TbScrapInfo();
    return 0;
}

int16_t ChartCutObjects(ChartDocument& doc)
{
    // The copy comes first and its failure ends the command, so nothing is deleted that did not
    // reach the scrap.
    if (const int16_t error = ChartCopyObjects(doc); error != 0)
        return error;
    return DeleteSelection(doc, kChartUndoCut) == 0 ? (doc.lastEditCommand = kChartLastEditCut, int16_t(0))
                                                    : int16_t(0);
}

int16_t ChartClearObjects(ChartDocument& doc) { return DeleteSelection(doc, kChartUndoClear); }

namespace {

// The selection taken out of the document. With undo the list before the deletion is
// the undo data (the objects live on in it); without, the objects are disposed of.
int16_t DeleteSelection(ChartDocument& doc, int16_t undoKind)
{
    EndEdit(doc);
    Handle list = SelectionList(doc);
    if (list == nullptr)
        return kChartErrNothingSelected;
    // Copied out now, because taking the objects out rebuilds the selection this list belongs to.
    const std::vector<Handle> gone = Entries(list);
    Handle before = ChartHandleOf(doc.objects);
    // The undo data must be a list of its own. If the duplicate failed or is the live list itself,
    // shortening the document's list would shorten the undo data as well, so the objects are
    // disposed of instead.
    if (TheChartDocumentHooks().RecordUndo != nullptr && ChartDuplicateHandle(&before) == 0 &&
        before != ChartHandleOf(doc.objects)) {
        // The selected state is copied to the saved flag on every object, and cleared there on the
        // unselected. It has to happen before TakeOutObjects clears the flag on those removed.
        for (Handle h : Entries(ChartHandleOf(doc.objects)))
            if (ChartObject* o = ChartObjectOf(h))
                o->flags = uint16_t((o->flags & ~kChartFlagSavedSelected) |
                                    ((o->flags & kChartFlagSelected) != 0 ? kChartFlagSavedSelected : 0));
        TakeOutObjects(doc, gone);
        TheChartDocumentHooks().RecordUndo(doc, undoKind, before);
    } else {
        RemoveObjects(doc, gone);
    }
    ChartMarkModified(doc);
    ChartInvalidateDocRect(doc, ChartDocumentRect(doc));
    Redraw(doc);
    return 0;
}

} // namespace

int16_t ChartPasteCommand(ChartDocument& doc)
{
    EndEdit(doc);
    int16_t error = 0;
    bool pasted = false;
    // The kept block starts at offset 0, whereas the one inside a scrap picture has to be searched
    // for.
    if (Handle own = ChartPrivateScrap()) {
        const std::vector<Handle> added = AddFromBlock(doc, own, 0, &error);
        if (error == 0) {
            PlaceObjects(doc, added);
            pasted = !added.empty();
        }
    } else {
        Handle h = TbHandleNew(0);
        if (h == nullptr)
            return -108;
        // Text is tried before a picture, so a scrap with both pastes as a text object.
        if (TbScrapGet(h, kChartScrapText, nullptr) > 0) {
            Handle styles = TbHandleNew(0);
            if (styles != nullptr && TbScrapGet(styles, kStyl, nullptr) <= 0) {
                TbHandleDispose(styles);
                styles = nullptr;
            }
            error = PasteText(doc, h, styles);
            if (styles != nullptr)
                TbHandleDispose(styles);
            pasted = error == 0;
        } else if (TbScrapGet(h, kPict, nullptr) > 10) {
            error = PastePicture(doc, h, true);
            pasted = error == 0;
        }
        TbHandleDispose(h);
    }
    // With no usable content error is still 0, so the command reports success but leaves the
    // modified flag alone.
    if (!pasted)
        return error;
    ChartMarkModified(doc);
    doc.lastEditCommand = kChartLastEditPaste;
    // A paste breaks a run of duplicates; the next duplicate starts again from the default step.
    doc.duplicating = 0;
    Redraw(doc);
    return 0;
}

void ChartEndDuplicateRun(ChartDocument& doc) { doc.duplicating = 0; }

int16_t ChartDuplicateCommand(ChartDocument& doc)
{
    EndEdit(doc);
    Handle list = SelectionList(doc);
    if (list == nullptr)
        return kChartErrNothingSelected;
    int16_t error = 0;
    Handle block = CopyBlock(doc, list, &error);
    if (block == nullptr)
        return error;
    const std::vector<Handle> copies = AddFromBlock(doc, block, 0, &error);
    ChartDisposeHandle(block);
    if (error != 0)
        return error;
    int32_t dh = 0, dv = 0;
    bool found = false, beeped = false;
    // Within a run the last offset is reused. A zero offset is accepted untested, since it was
    // stored when no step fitted.
    if (doc.duplicating) {
        dh = doc.duplicateOffset[0];
        dv = doc.duplicateOffset[1];
        found = (dh == 0 && dv == 0) || Fits(doc, copies, dh, dv);
        if (!found) {
            TbBeep(2);
            beeped = true;
        }
    }
    if (!found) {
        // v grows upward, so down is negative. As the copies become the selection, a second
        // duplicate lands 20480 right and 20480 down from the first original.
        dh = kChartDuplicateStep;
        dv = -kChartDuplicateStep;
        found = Fits(doc, copies, dh, dv);
        if (!found) {
            if (!beeped)
                TbBeep(2);
            // Neither offset fits: the copies stay on top of their originals, after a single beep
            // at most.
            dh = dv = 0;
        }
    }
    MoveAll(doc, copies, dh, dv);
    doc.duplicateOffset[0] = dh;
    doc.duplicateOffset[1] = dv;
    SelectOnly(doc, copies);
    doc.duplicating = 1;
    doc.lastEditCommand = kChartLastEditPaste;
    ChartMarkModified(doc);
    Redraw(doc);
    return 0;
}
