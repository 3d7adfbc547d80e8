/*
 * Carries out the editing commands that act on the selected objects of a form page: drawing and
 * entry order, alignment, grid copies, deletion, nudging, renaming and change of kind. The objects
 * of a page form a doubly linked chain whose two ends are kept in fPages, and chain order serves
 * as both drawing and entry order. Commands usually gather the selection into a vector first, so
 * that relinking the chain cannot disturb their loops. The undoable ones open a group and record
 * the old state before touching anything, then mark the form modified and redraw.
 * MakeDefaultButton and ChangeObjectKind open no group and add their undo commands to whatever the
 * caller began. The grid parameters and the hooks are single shared instances that outlive a call.
 */
#include "design/formeditor/SelectionEditing.h"
#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/EditorDialogs.h"
#include "design/formeditor/UndoCommands.h"

#include "design/formeditor/Selection.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formeditor/ObjectCreation.h"
#include "design/explorer/PictureLibrary.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formeditor/FormEditorWindow.h"
#include "forms/windows/ProgressWindows.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VTracking.h"
#include "host/InputState.h"
#include "support/dialogs/AlertDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

// Objects of this class kind are left out of DuplicateMany when it runs without its dialog.
constexpr int16_t kMatrixClassKind = 9;

// Returns the selected objects of the current page in chain order, back to front. The result is a
// snapshot: callers may unlink, insert or select objects while walking it.
std::vector<LayoutObject*> Selected(LayoutEditor& e)
{
    std::vector<LayoutObject*> out;
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            out.push_back(o);
    return out;
}

// Reads an item of an indexed string list. The buffer holds a length byte followed by the
// characters; as it starts zeroed, a lookup that writes nothing gives an empty string, for which
// several callers have a fallback wording.
std::string ListText(int16_t list, int16_t item)
{
    uint8_t text[256] = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}


// The drawing-order group: the order before, the change, one redraw.
template <typename Change>
void ChangeOrder(LayoutEditor& e, Change change)
{
    // Text editing ends before the selection is counted, so the count and the order are taken from
    // the state the editing leaves behind.
    e.EndTextEditing(false);
    if (e.CountSelectedObjects() == 0)
        return;
    std::vector<LayoutObject*> order = PageChain(e, e.currentPage);
    std::vector<LayoutObject*> changed = order;
    change(changed);
    // A change that moves nothing, such as sending the rearmost object backward, leaves no undo
    // step and does not mark the form modified.
    if (changed == order)
        return;
    e.Undo().BeginGroup(kDrawingOrderAction);
    // The undo command is built while the old chain still stands; after RelinkPage there would be
    // no earlier order left to record.
    e.Undo().AddCommand(new (std::nothrow) UndoObjOrder(e, e.currentPage));
    RelinkPage(e, e.currentPage, changed);
    e.InvalidateArea();
    e.SetModified(true);
    ++e.changeCount;
}

} // namespace

void TellRefusal(int16_t item)
{
    const std::string text = ListText(kUserFormRefusals, item);
    AlertDialogText(text.empty() ? "This object of the user form may not be changed." : text);
}

// ---- The order of a page

std::vector<LayoutObject*> PageChain(LayoutEditor& e, int16_t page)
{
    // A page number out of range gives an empty list, the same result as a page without objects.
    std::vector<LayoutObject*> out;
    if (page < 0 || size_t(page) >= e.fPages.pages.size())
        return out;
    for (LayoutObject* o = e.fPages.pages[size_t(page)].first; o; o = o->GetNext())
        out.push_back(o);
    return out;
}

// Rebuilds the chain of a page from the list. Both links of each listed object and both ends of
// the page are written, so the list must hold every object of the page exactly once: one left out
// would no longer be reached from the page, and one listed twice would break the chain.
void RelinkPage(LayoutEditor& e, int16_t page, const std::vector<LayoutObject*>& order)
{
    if (page < 0 || size_t(page) >= e.fPages.pages.size())
        return;
    LayoutObject* previous = nullptr;
    for (LayoutObject* o : order) {
        o->SetPrevious(previous);
        // Cleared here and filled in by the next turn of the loop, so the last object ends the
        // chain whatever it pointed to before.
        o->SetNext(nullptr);
        if (previous)
            previous->SetNext(o);
        previous = o;
    }
    // For an empty order both ends become null.
    e.fPages.pages[size_t(page)] = { order.empty() ? nullptr : order.front(), previous };
}

void LayoutEditor::SetModified(bool on)
{
    // The menu items are refreshed only when the flag really changes, so commands can call this
    // freely.
    if (modified == on)
        return;
    modified = on;
    UpdateEditMenuItems();
}

// Outside user form mode everything may be changed, and a null object counts as changeable. In
// that mode the object's own fUserChange decides.
bool LayoutEditor::UserMayChange(const LayoutObject* object) const
{
    return !userFormMode || !object || object->fUserChange != 0;
}

// A selected object changes place with an unselected neighbour behind it; a run of
// selected objects already at the back stays as it is.
void LayoutEditor::SendBackward()
{
    ChangeOrder(*this, [](std::vector<LayoutObject*>& v) {
        // Going upward lets a whole run move one place. With B and C selected in A B C D, the
        // first swap gives B A C D and the second B C A D. Going downward, C would find the
        // selected B behind it and stay, and only B would move.
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i]->fSelected && !v[i - 1]->fSelected)
                std::swap(v[i - 1], v[i]);
    });
}

void LayoutEditor::BringForward()
{
    ChangeOrder(*this, [](std::vector<LayoutObject*>& v) {
        // The mirror of SendBackward, so it goes downward: with A and B selected in A B C, B
        // passes C first and then A does, giving C A B. The index stops at 1, because each step
        // looks at a pair i - 1 and i.
        for (size_t i = v.size(); i-- > 1;)
            if (v[i - 1]->fSelected && !v[i]->fSelected)
                std::swap(v[i - 1], v[i]);
    });
}

void LayoutEditor::SendToBack()
{
    ChangeOrder(*this, [](std::vector<LayoutObject*>& v) {
        // The front of the chain is the back of the drawing. The partition must be the stable one,
        // so that selected and unselected objects each keep their order among themselves.
        std::stable_partition(v.begin(), v.end(), [](LayoutObject* o) { return o->fSelected != 0; });
    });
}

void LayoutEditor::BringToFront()
{
    ChangeOrder(*this, [](std::vector<LayoutObject*>& v) {
        std::stable_partition(v.begin(), v.end(), [](LayoutObject* o) { return o->fSelected == 0; });
    });
}

// ---- Alignment and distribution

void LayoutEditor::AlignSelection(int16_t hKind, bool hDistribute, LayoutObject* hReference, int16_t vKind,
                                  bool vDistribute, LayoutObject* vReference)
{
    // Kinds: 0 leaves the direction alone, 1 uses the left or top edge, 2 the centre, 3 the right
    // or bottom edge, and 4 makes equal gaps, which exists only as a distribution. A reference
    // object excludes distribution in its direction.
    std::vector<LayoutObject*> objects = Selected(*this);
    if (objects.empty() || (hKind == 0 && vKind == 0))
        return;
    if (hReference)
        hDistribute = false;
    if (vReference)
        vDistribute = false;
    // Everything is checked before anything moves: one object the user may not change refuses the
    // whole command, so no selection is left half aligned.
    for (LayoutObject* o : objects)
        if (!UserMayChange(o)) {
            TellRefusal(4);
            return;
        }
    fUndo.BeginGroup(kMoveOrAlignAction);
    // The bounds are captured before the first move, since the undo command restores from this
    // snapshot.
    if (Handle snapshot = SnapshotSelectionBounds(*this))
        fUndo.AddCommand(new (std::nothrow) UndoChangeBounds(snapshot));
    SetModified(true);
    auto move = [](LayoutObject* o, int32_t dh, int32_t dv) {
        if (dh == 0 && dv == 0)
            return;
        TbRect r = o->fBounds;
        r.left = int16_t(r.left + dh);
        r.right = int16_t(r.right + dh);
        r.top = int16_t(r.top + dv);
        r.bottom = int16_t(r.bottom + dv);
        o->SetBounds(r);
    };
    // One direction at a time: (low, high) are the object's left and right, or top
    // and bottom.
    auto direction = [&](int16_t kind, bool distribute, LayoutObject* reference, bool horizontal) {
        if (kind == 0)
            return;
        auto low = [&](const LayoutObject* o) { return int32_t(horizontal ? o->fBounds.left : o->fBounds.top); };
        auto high = [&](const LayoutObject* o) { return int32_t(horizontal ? o->fBounds.right : o->fBounds.bottom); };
        auto shift = [&](LayoutObject* o, int32_t d) { horizontal ? move(o, d, 0) : move(o, 0, d); };
        if (distribute) {
            // The two outermost objects fix the span, so with fewer than three there is nothing in
            // between to spread.
            if (objects.size() < 3)
                return;
            // The position that is spread evenly. Kind 4 sorts by the low edge, as does kind 1,
            // but then works with the gaps between objects instead of these keys.
            auto key = [&](const LayoutObject* o) {
                return kind == 2 ? (low(o) + high(o)) / 2 : kind == 3 ? high(o) : low(o);
            };
            std::vector<std::pair<int32_t, LayoutObject*>> pairs;
            int32_t widths = 0, smallest = 32767, greatest = -32768;
            for (LayoutObject* o : objects) {
                pairs.emplace_back(key(o), o);
                widths += high(o) - low(o);
                smallest = std::min(smallest, low(o));
                greatest = std::max(greatest, high(o));
            }
            // A stable sort keeps objects with equal keys in chain order, so ties come out the
            // same way each time.
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // For kind 4 this is the free space: the whole extent less the sizes of all objects.
            // It is negative when they overlap too much, and the steps then spread the overlap
            // evenly. For the other kinds it is the distance between the first and the last key.
            int32_t remaining = kind == 4 ? greatest - widths - smallest : pairs.back().first - pairs.front().first;
            int32_t gaps = int32_t(pairs.size()) - 1;
            int32_t sum = 0;
            for (size_t i = 1; i < pairs.size(); ++i) {
                // Dividing what is left by the gaps left spreads the rounding. A distance of 41
                // over two gaps gives 20, then 21, so the steps add up to exactly 41; one fixed
                // step of 20 would fall a unit short.
                const int32_t step = remaining / gaps;
                remaining -= step;
                --gaps;
                sum += step;
                LayoutObject* o = pairs[i].second;
                if (kind == 4)
                    shift(o, high(pairs[i - 1].second) + step - low(o));
                else
                    shift(o, pairs.front().first + sum - key(o));
            }
            return;
        }
        int32_t smallest = 32767, greatest = -32768;
        // With a reference its own edges are the target; without one, the extent of the whole
        // selection is.
        if (reference) {
            smallest = low(reference);
            greatest = high(reference);
        } else {
            for (LayoutObject* o : objects) {
                smallest = std::min(smallest, low(o));
                greatest = std::max(greatest, high(o));
            }
        }
        for (LayoutObject* o : objects) {
            // The reference may itself be selected; it is the fixed point and does not move.
            if (o == reference)
                continue;
            if (kind == 1)
                shift(o, smallest - low(o));
            else if (kind == 2)
                shift(o, (smallest + greatest) / 2 - (low(o) + high(o)) / 2);
            else if (kind == 3)
                shift(o, greatest - high(o));
        }
    };
    direction(hKind, hDistribute, hReference, true);
    direction(vKind, vDistribute, vReference, false);
    ++changeCount;
    InvalidateArea();
    RefreshPropertyList(0);
}

// Maps a command code to an alignment. Codes 11 and 12 make equal gaps across and down. Codes 21
// to 23 align right, left and centre across, and 24 to 26 centre, bottom and top down. Shift turns
// 21 and 24 into distributions; other codes do nothing.
void LayoutEditor::AlignByCode(const TbEventRecord* event, int16_t code)
{
    const bool shift = event && (event->modifiers & kModifierShift) != 0;
    switch (code) {
    case 11: AlignSelection(4, true, nullptr, 0, false, nullptr); break;
    case 12: AlignSelection(0, false, nullptr, 4, true, nullptr); break;
    case 21: AlignSelection(3, shift, nullptr, 0, false, nullptr); break;
    case 22: AlignSelection(1, false, nullptr, 0, false, nullptr); break;
    case 23: AlignSelection(2, false, nullptr, 0, false, nullptr); break;
    case 24: AlignSelection(0, false, nullptr, 2, shift, nullptr); break;
    case 25: AlignSelection(0, false, nullptr, 3, false, nullptr); break;
    case 26: AlignSelection(0, false, nullptr, 1, false, nullptr); break;
    default: break;
    }
}

// ---- Copies in a grid

DuplicateManyParams& TheDuplicateManyParams()
{
    static DuplicateManyParams params;
    return params;
}

SelectionEditingHooks& TheSelectionEditingHooks()
{
    static SelectionEditingHooks hooks;
    return hooks;
}

LayoutObject* MakeCopyForGrid(LayoutEditor& e, LayoutObject* source, int16_t dh, int16_t dv)
{
    // A hook replaces MakeGridClone entirely. It therefore has to insert the copy and add its undo
    // command itself, because DuplicateMany takes back a failed run by undoing the group.
    if (TheSelectionEditingHooks().makeCopy)
        return TheSelectionEditingHooks().makeCopy(e, source, dh, dv);
    return MakeGridClone(e, source, dh, dv);
}

// Fills one cell of the grid, counted from 1. Returns false only when a copy could not be made,
// which makes DuplicateMany stop and undo the group.
bool MakeCopyForGrid(LayoutEditor& e, int16_t row, int16_t column, int16_t columnCount, int16_t rowCount,
                     int16_t dh, int16_t dv, bool numberByRows, bool renumber, LayoutObject* source)
{
    // The first cell is the source itself: nothing is copied, and it only receives the number 1.
    // Both loops of DuplicateMany start with this cell, so later cells read the source's name as
    // this step leaves it.
    if (row == 1 && column == 1) {
        if (renumber) {
            uint8_t name[32];
            source->GetName(name);
            AppendNumberToName(name, 1);
            // Compares the length byte together with the characters, so a name that already fits
            // adds no undo command.
            if (std::memcmp(name, source->fName, size_t(name[0]) + 1) != 0) {
                // Undoing the copies gives the source its name back.
                e.Undo().AddCommand(new (std::nothrow) UndoObjectNameCmd(source));
                source->SetName(name);
            }
        }
        return true;
    }
    LayoutObject* copy = MakeCopyForGrid(e, source, dh, dv);
    if (!copy)
        return false;
    if (renumber) {
        // By rows in a grid of 4 columns, row 2 and column 3 give 3 + 4 * 1 = 7. By columns in a
        // grid of 3 rows, the same cell gives 2 + 3 * 2 = 8.
        const int32_t n = numberByRows ? column + int32_t(columnCount) * (row - 1) : row + int32_t(rowCount) * (column - 1);
        // A variable carries two names: the variable's is numbered from the copy's own, the
        // object's from the source's. Only the object name goes through MakeUniqueObjectName.
        if (auto* v = dynamic_cast<VarObject*>(copy)) {
            uint8_t variable[32];
            v->GetVariableName(variable);
            AppendNumberToName(variable, n);
            v->SetVariableName(variable);
        }
        uint8_t name[32];
        source->GetName(name);
        AppendNumberToName(name, n);
        e.MakeUniqueObjectName(name, copy);
    }
    // MakeGridClone leaves its copy unselected; selecting it here lets the copies end up selected
    // as a group.
    copy->fSelected = 1;
    return true;
}

// Takes the default role from the competing variables and leaves the kind of the given object
// alone; that object is just redrawn and, if wanted, recorded for undo.
void LayoutEditor::MakeDefaultButton(LayoutObject* object, bool recordUndo)
{
    if (recordUndo)
        fUndo.AddCommand(new (std::nothrow) UndoDefaultButtonCmd(object, false));
    // The loop below starts from the chain ends stored in fPages, so the current page is stored
    // there first.
    StoreCurrentPage();
    std::vector<int16_t> pages;
    // From page 0 every page is searched; from any other page just page 0 and that page, so the
    // remaining pages keep their own default button.
    if (currentPage == 0) {
        for (size_t p = 0; p < fPages.pages.size(); ++p)
            pages.push_back(int16_t(p));
    } else {
        pages = { 0, currentPage };
    }
    for (int16_t page : pages) {
        if (page < 0 || size_t(page) >= fPages.pages.size())
            continue;
        for (LayoutObjectIterator it(fPages.pages[size_t(page)].first, false, true, false); LayoutObject* o = it.Current();
             it.Advance()) {
            auto* v = dynamic_cast<VarObject*>(o);
            // Variables of sub-kind 28 other than the given object are the ones that lose the
            // role, by being set to data type 2.
            if (o == object || !v || v->fSubKind != 28)
                continue;
            v->SetDataType(2, false);
            if (recordUndo)
                fUndo.AddCommand(new (std::nothrow) UndoDefaultButtonCmd(o, true));
            InvalidateObject(o, 10);
        }
    }
    InvalidateObject(object, 10);
}

// Clones the source, places the clone directly after it in the chain and records its creation for
// undo. As each copy goes next to the source, later copies stand before earlier ones: S with
// copies 2 and 3 becomes S 3 2. Returns null, with the chain untouched, if cloning fails.
LayoutObject* MakeGridClone(LayoutEditor& e, LayoutObject* source, int16_t dh, int16_t dv)
{
    LayoutObject* copy = source->Clone();
    if (!copy)
        return nullptr;
    copy->fEditor = &e;
    copy->fSelected = 0;
    // A copy's methods are copies of its source's.
    CopyObjectMethods(*source, *copy);
    copy->Offset(dh, dv);
    e.MakeUniqueObjectName(source->fName, copy);
    e.InsertObjectAfter(copy, source);
    e.Undo().AddCommand(new (std::nothrow) UndoCreateObjectCmd(copy, &e));
    return copy;
}

// Copies the selected objects into a grid of rows and columns in which each source takes the first
// cell. Returns false when cancelled, when there is nothing to copy or when a copy fails; a failed
// run leaves no copies behind.
bool LayoutEditor::DuplicateMany(bool withoutDialog)
{
    EndTextEditing(false);
    DuplicateManyParams& p = TheDuplicateManyParams();
    SelectionEditingHooks& hooks = TheSelectionEditingHooks();
    if (!withoutDialog) {
        if (hooks.duplicateManyDialog) {
            if (!hooks.duplicateManyDialog(p))
                return false;
        } else {
            // Numbering orders the copies of fields and variables.
            bool numbered = false;
            for (LayoutObject* o : Selected(*this))
                numbered = numbered || o->IsField() || o->IsVariable();
            if (!DuplicateManyDialog(numbered).Run(p))
                return false;
        }
    }
    // Rows and columns are at least 1, so a sum below 3 means a single cell, which the source
    // already fills.
    if (p.rows < 1 || p.columns < 1 || p.rows + p.columns < 3)
        return false;
    // Gathered before the first copy, because copies are selected as they are made and would
    // otherwise be taken for sources themselves.
    std::vector<LayoutObject*> sources;
    for (LayoutObject* o : Selected(*this))
        if (!(withoutDialog && o->GetClassKind() == kMatrixClassKind))
            sources.push_back(o);
    if (sources.empty())
        return false;
    const int32_t cells = int32_t(p.rows) * p.columns;
    bool progress = false;
    // The cells of the sources count too: 3 objects in a grid of 4 by 5 count as 60. The product
    // is taken in 64 bits so that a large grid cannot overflow it.
    if (int64_t(sources.size()) * cells > kCopiesAskedAbove) {
        std::string question = ListText(kFormEditorTexts, 4);
        if (question.empty())
            question = "Make $ copies of each selected object?";
        if (const size_t at = question.find('$'); at != std::string::npos)
            question.replace(at, 1, std::to_string(cells));
        // The dialog takes a string with a length byte, so the question is cut at 255 characters.
        uint8_t text[256] = { uint8_t(std::min<size_t>(question.size(), 255)) };
        std::memcpy(text + 1, question.data(), text[0]);
        if (!ConfirmDialog(nullptr, text))
            return false;
        std::string title = ListText(kFormEditorTexts, 5);
        if (title.empty())
            title = "Making copies...";
        Str255 pascal = { uint8_t(std::min<size_t>(title.size(), 255)) };
        std::memcpy(pascal + 1, title.data(), pascal[0]);
        OpenProgress(pascal, 0, 0, 1);
        progress = true;
    }
    fUndo.BeginGroup(withoutDialog ? kDuplicateQuietAction : kDuplicateDialogAction);
    fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    bool failed = false;
    int32_t done = 0;
    for (auto it = sources.rbegin(); it != sources.rend() && !failed; ++it) {
        LayoutObject* source = *it;
        if (progress)
            UpdateProgress(done++, int32_t(sources.size()), false);
        auto copyAt = [&](int16_t r, int16_t c) {
            // Steps are multiplied by the distance from the first cell: column 3 with a step of 20
            // is offset by 40, and row 1 by 0.
            return MakeCopyForGrid(*this, r, c, p.columns, p.rows, int16_t((c - 1) * p.hStep),
                                   int16_t((r - 1) * p.vStep), p.numbering != 2, p.numbering != 0, source);
        };
        // Cells are visited in the order they are numbered: down each column for numbering 2,
        // along each row otherwise. Numbering 0 also goes by rows but leaves the names unnumbered.
        if (p.numbering == 2) {
            for (int16_t c = 1; c <= p.columns && !failed; ++c)
                for (int16_t r = 1; r <= p.rows && !failed; ++r)
                    failed = !copyAt(r, c);
        } else {
            for (int16_t r = 1; r <= p.rows && !failed; ++r)
                for (int16_t c = 1; c <= p.columns && !failed; ++c)
                    failed = !copyAt(r, c);
        }
    }
    if (progress)
        CloseProgress();
    if (failed) {
        // Every copy made goes again with the group.
        fUndo.Undo(*this, false);
        InvalidateArea();
        std::fprintf(stderr, "7q: the copies could not all be made; none was kept\n");
        return false;
    }
    InvalidateArea();
    SetModified(true);
    ++changeCount;
    RefreshPropertyList(0);
    return true;
}

// ---- Deletion

bool LayoutEditor::ClearSelection(int16_t action)
{
    EndTextEditing(false);
    std::vector<LayoutObject*> selected = Selected(*this);
    if (selected.empty())
        return false;
    if (!editable) {
        Beep();
        return false;
    }
    for (LayoutObject* o : selected)
        if (!UserMayChange(o)) {
            TellRefusal(1);
            return false;
        }
    pendingRect = kEmptyDirtyRect;
    fUndo.BeginGroup(action);
    fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    bool told = false;
    int32_t deleted = 0;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        LayoutObject* o = *it;
        // An object whose method another user holds stays, told once.
        if (o->IsEditable() && MethodHeldElsewhere(o)) {
            if (!told)
                AlertDialogText(ListText(kModuleTexts, kMethodLockedItem));
            told = true;
            continue;
        }
        // Read before unlinking, since the undo command needs the neighbour after which the object
        // stood.
        LayoutObject* previous = o->GetPrevious();
        // The object's method stays while the deletion can be undone: the undo
        // command gives it up when the form is saved without the object.
        UnlinkObject(o);
        o->fSelected = 0;
        // Once unlinked, the object is reachable only through the undo command. If that cannot be
        // allocated, the object is freed here and its deletion cannot be undone.
        auto* command = new (std::nothrow) UndoDeleteCmd(o, this, previous);
        if (command)
            fUndo.AddCommand(command);
        else
            delete o;
        ++deleted;
    }
    if (deleted == 0) {
        // Nothing went: the step goes again.
        fUndo.Undo(*this, false);
        return false;
    }
    SetModified(true);
    ++changeCount;
    InvalidateArea();
    RefreshPropertyList(0);
    return true;
}

// ---- Selecting

bool LayoutEditor::SelectSameKind(LayoutObject* object)
{
    if (!object)
        return false;
    const int16_t kind = object->GetClassKind();
    const auto* var = object->IsVariable() ? static_cast<const VarObject*>(object) : nullptr;
    SelectAllSelectable(false);
    bool any = false;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext()) {
        // The layer number is checked against kLayerCount before it indexes the two layer tables.
        // Objects on hidden or unselectable layers are passed over.
        if (o->fSelected || o->GetClassKind() != kind || o->fLayer >= kLayerCount
            || !fProperties.layerSelectable[o->fLayer] || !fProperties.layerVisible[o->fLayer])
            continue;
        // The static cast depends on the test above: at this point the object has the class kind
        // of a known variable.
        if (var && static_cast<const VarObject*>(o)->fSubKind != var->fSubKind)
            continue;
        o->fSelected = 1;
        any = true;
    }
    InvalidateArea();
    return any;
}

// Does not select the object if it was not selected already. With null, the whole page is
// deselected.
void LayoutEditor::DeselectAllExcept(LayoutObject* object)
{
    bool changed = false;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o != object && o->fSelected) {
            o->fSelected = 0;
            changed = true;
        }
    if (changed) {
        InvalidateArea();
        RefreshPropertyList(0);
    }
}

// ---- Arrow keys

void LayoutEditor::NudgeSelection(int16_t dh, int16_t dv, const TbEventRecord* event)
{
    EndTextEditing(false);
    std::vector<LayoutObject*> objects = Selected(*this);
    if (objects.empty())
        return;
    for (LayoutObject* o : objects)
        if (!UserMayChange(o)) {
            TellRefusal(4);
            return;
        }
    const bool resize = event && (event->modifiers & kModifierCommand) != 0;
    fUndo.BeginGroup(resize ? kResizeOrFitAction : kMoveOrAlignAction);
    if (Handle snapshot = SnapshotSelectionBounds(*this))
        fUndo.AddCommand(new (std::nothrow) UndoChangeBounds(snapshot));
    SetModified(true);
    for (LayoutObject* o : objects) {
        const TbRect old = o->fBounds;
        TbRect r = old;
        if (resize) {
            int16_t width = int16_t(r.right - r.left + dh), height = int16_t(r.bottom - r.top + dv);
            // The object may correct both measures, so the new edges are derived from the result;
            // the top left corner stays fixed.
            o->ConstrainSize(&width, &height);
            r.right = int16_t(r.left + width);
            r.bottom = int16_t(r.top + height);
        } else {
            r.left = int16_t(r.left + dh);
            r.right = int16_t(r.right + dh);
            r.top = int16_t(r.top + dv);
            r.bottom = int16_t(r.bottom + dv);
            // Wholly above or left of the form: the object stays.
            if (std::max(r.top, r.bottom) <= 0 || std::max(r.left, r.right) <= 0)
                r = old;
        }
        if (std::memcmp(&r, &old, sizeof r) != 0)
            o->SetBounds(r);
    }
    ++changeCount;
    InvalidateArea();
}

// ---- Names

void CutObjectName(const uint8_t* text, int32_t length, int32_t limit, uint8_t out[32])
{
    length = std::clamp<int32_t>(length, 0, 255);
    int32_t n = std::min(length, std::min<int32_t>(limit, 31));
    // The names are single-byte characters here: no character spans the cut.
    out[0] = uint8_t(n);
    if (n > 0)
        std::memcpy(out + 1, text, size_t(n));
}

void LayoutEditor::RenameSelectedObject(const uint8_t* text, int32_t length)
{
    std::vector<LayoutObject*> objects = Selected(*this);
    if (objects.empty())
        return;
    uint8_t name[32] = { 0 };
    CutObjectName(text, length, 30, name);
    // Just the first selected object in chain order is renamed, even if several are selected; one
    // shared name could not be unique.
    MakeUniqueObjectName(name, objects.front());
    SetModified(true);
    RefreshPropertyList(0);
}

// As RenameSelectedObject, but for a name with a length byte and with one more character allowed.
// A null name changes nothing.
void LayoutEditor::RenameSelectedObjectTo(ConstStringPtr name)
{
    std::vector<LayoutObject*> objects = Selected(*this);
    if (objects.empty() || !name)
        return;
    uint8_t cut[32] = { 0 };
    CutObjectName(name + 1, name[0], 31, cut);
    MakeUniqueObjectName(cut, objects.front());
    SetModified(true);
    RefreshPropertyList(0);
}

// ---- Entry order by dragging

bool LayoutEditor::LinkObjects(LayoutObject* source, LayoutObject* target)
{
    if (!source || !target || source == target || source->GetNext() == target || !editable)
        return false;
    fUndo.BeginGroup(kLinkOrderAction);
    fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    UnlinkObject(target);
    InsertObjectAfter(target, source);
    // Saving would sort a set order away.
    customOrder = true;
    InvalidateArea();
    SetModified(true);
    ++changeCount;
    return true;
}

void LayoutEditor::LinkObjectsByDrag(LayoutObject* source, TbPoint start)
{
    TbPoint last = start;
    if (layoutWindow) {
        // Follows the pointer until the button is released; the last position read is the one that
        // counts. Without a window the start point is used.
        while (MouseStillDown()) {
            int32_t x = 0, y = 0, ox = 0, oy = 0;
            HostInputGetPointer(x, y);
            layoutWindow->GetScreenOrigin(&ox, &oy);
            // The pointer comes in screen coordinates and is made relative to the window. TbPoint
            // takes the vertical value first.
            last = TbPoint { int16_t(y - oy), int16_t(x - ox) };
        }
    }
    LayoutObject* target = HitObject(WindowToForm(last), false);
    if (target && target != source)
        LinkObjects(source, target);
}

// ---- Changing an object's kind

namespace {

// A picture of what the object draws over its bounds grown by `margin` on each side;
// null without memory.
Handle RecordedPicture(const LayoutObject& object, int16_t margin)
{
    const TbRect& b = object.fBounds;
    const int32_t w = b.right - b.left + 2 * margin, h = b.bottom - b.top + 2 * margin;
    // Bounds that are empty even with the margin also give null.
    if (w <= 0 || h <= 0)
        return nullptr;
    VOffscreenPainter painter(w, h, 32);
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, 0, w, h);
    // Drawn as it is, without its selection.
    const_cast<LayoutObject&>(object).Draw(painter, int16_t(margin - b.left), int16_t(margin - b.top));
    VPictData* data = painter.MakePict();
    // The handle is detached before its wrapper is deleted, and from then on belongs to the
    // caller.
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

Handle Duplicate(Handle h)
{
    // A null handle, or one without a block behind it, gives null, so callers can pass on an image
    // that has no picture.
    if (!h || !*h)
        return nullptr;
    Handle copy = TbHandleNew(TbHandleGetSize(h));
    if (copy)
        std::memcpy(*copy, *h, size_t(TbHandleGetSize(h)));
    return copy;
}

// A picture made from another object: a picture's own is copied, any other object's
// drawing recorded over its bounds. A library picture takes the picture into the
// structure's library under a new number and the object's name.
void TakePictureOf(const LayoutObject& from, ImageObject* to)
{
    const auto* image = dynamic_cast<const ImageObject*>(&from);
    auto* library = dynamic_cast<LibraryImageObject*>(to);
    if (!library) {
        // The picture is duplicated so that the old and the new object do not share one handle. An
        // image without a picture gives the new one none either; nothing is recorded in its place.
        Handle picture = image ? Duplicate(image->Picture()) : RecordedPicture(from, 0);
        to->SetPicture(picture);
        if (image) {
            to->fTransparent = image->fTransparent;
            to->fDisplayMode = image->fDisplayMode;
        }
        return;
    }
    Handle picture = image && image->Picture() ? Duplicate(image->Picture()) : RecordedPicture(from, 5);
    if (!picture)
        return;
    uint8_t name[32];
    to->GetName(name);
    // Under the first number no entry and no picture holds (an entry of that name
    // already there is the one referred to).
    const int32_t added = AddPictureToLibrary(picture, 1, name, true, false);
    TbHandleDispose(picture);
    std::vector<LibraryPicture> entries;
    // The library is searched again by name and reloaded, since the object must store the entry's
    // number, not its index. If any of this fails, the object's library reference stays as it was.
    const int32_t index = added < 0 ? -1 : FindLibraryPicture(name);
    if (index < 0 || !LoadPictureLibrary(&entries) || size_t(index) >= entries.size())
        return;
    library->SetLibraryId(entries[size_t(index)].number);
    library->SetLibraryName(name);
}

// What the new kind keeps of the old object: the common settings, the drawing of a
// shape, the text of a text, the editable attributes, the method and the variable.
void TakeSettingsOf(const LayoutObject& from, LayoutObject* to)
{
    to->fBounds = from.fBounds;
    to->fForeColor = from.fForeColor;
    to->fBackColor = from.fBackColor;
    to->fLookNumber = from.fLookNumber;
    to->fAppearance = from.fAppearance;
    to->fResizeFlags = from.fResizeFlags;
    to->fLayer = from.fLayer;
    to->fSetting466 = from.fSetting466;
    to->fFlag180 = from.fFlag180;
    to->fUserChange = from.fUserChange;
    to->Themes().CopyFrom(from.Themes());
    const auto* shapeFrom = dynamic_cast<const DrawingObject*>(&from);
    if (auto* shape = dynamic_cast<DrawingObject*>(to); shape && shapeFrom)
        shape->fDrawing = shapeFrom->fDrawing;
    const auto* textFrom = dynamic_cast<const TextObject*>(&from);
    if (auto* text = dynamic_cast<TextObject*>(to); text && textFrom) {
        std::memcpy(text->fFillPattern, textFrom->fFillPattern, sizeof text->fFillPattern);
        text->fFont = textFrom->fFont;
        text->fSize = textFrom->fSize;
        text->fJustification = textFrom->fJustification;
        text->fStyle = textFrom->fStyle;
        text->fStyleSheet = textFrom->fStyleSheet;
        text->fLineHeight = textFrom->fLineHeight;
        text->fFilled = textFrom->fFilled;
        const std::string t = textFrom->Text();
        text->SetText(t.data(), int32_t(t.size()));
    }
    const auto* editableFrom = dynamic_cast<const EditableObject*>(&from);
    if (auto* editable = dynamic_cast<EditableObject*>(to); editable && editableFrom) {
        editable->TakeTemplateAttributes(*editableFrom);
        editable->SetMethodNumber(editableFrom->GetMethodNumber());
    }
    if (auto* image = dynamic_cast<ImageObject*>(to))
        TakePictureOf(from, image);
    const auto* varFrom = dynamic_cast<const VarObject*>(&from);
    if (auto* var = dynamic_cast<VarObject*>(to); var && varFrom) {
        uint8_t name[32];
        varFrom->GetVariableName(name);
        var->SetVariableName(name);
    }
}

} // namespace

// Replaces an object by a new one of the named kind in the same place of the chain or group.
// Returns null if the name is unknown, the kind is unchanged or not offered for this object, or
// the new object cannot be made; in all these cases the old object is still in place.
LayoutObject* LayoutEditor::ChangeObjectKind(LayoutObject* old, const std::string& kindName)
{
    // Groups keep their kind.
    if (!old || old->IsGroup())
        return nullptr;
    const std::vector<std::string>& names = ClassKindNames();
    const auto found = std::find(names.begin(), names.end(), kindName);
    if (found == names.end())
        return nullptr;
    // Kinds count from 1 in the order of the names, with a jump after 39: the 39th name is kind
    // 39, the 40th is kind 100.
    int32_t kind = int32_t(found - names.begin()) + 1;
    if (kind >= 40)
        kind += 60;
    const int16_t from = old->GetClassKind();
    if (kind == from)
        return nullptr;
    bool accepted = false;
    for (const auto& choice : ConversionChoices(from))
        accepted = accepted || choice.first == kind;
    if (!accepted)
        return nullptr;
    LayoutObject* made = nullptr;
    // Kinds 37 and 11 are constructed from the old object itself, the first from variables only.
    // Every other kind is created plain and filled by TakeSettingsOf.
    if (kind == 37) {
        if (old->IsVariable())
            made = new (std::nothrow) ListBoxObject(*old, 0);
    } else if (kind == 11) {
        made = new (std::nothrow) SubFormObject(*old, 0);
    } else if ((made = NewObjectOfKind(this, int16_t(kind)))) {
        uint8_t name[32];
        old->GetName(name);
        // The name must be set before the settings are taken, because a library picture is filed
        // under the new object's name.
        made->SetName(name);
        made->InitDefaults();
        TakeSettingsOf(*old, made);
    }
    if (!made)
        return nullptr;
    // Repeated for the two kinds that do not pass through TakeSettingsOf.
    made->fLayer = old->fLayer;
    // The old object's method goes with the save that no longer holds it, unless the
    // new object took it over.
    LayoutObject* previous = old->GetPrevious();
    // The parent, like the previous neighbour, is read before unlinking; together they say where
    // the new object goes and where undo puts the old one back.
    LayoutObject* group = old->GetParent();
    UnlinkObject(old);
    old->fSelected = 0;
    if (group) {
        made->SetParent(group);
        InsertChildAfter(group, made, previous);
    } else {
        InsertObjectAfter(made, previous);
    }
    made->fSelected = 1;
    if (auto* gone = new (std::nothrow) UndoDeleteCmd(old, this, previous, group)) {
        fUndo.AddCommand(gone);
    } else {
        // Without an undo command nothing could bring the old object back, so its method is queued
        // for deletion and the object freed at once.
        QueueMethodDeletion(old->GetMethodNumber());
        delete old;
    }
    if (auto* created = new (std::nothrow) UndoCreateObjectCmd(made, this))
        fUndo.AddCommand(created);
    modified = true;
    ++changeCount;
    InvalidateArea();
    return made;
}
