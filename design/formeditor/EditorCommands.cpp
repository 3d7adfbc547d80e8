/*
 * Carries out the form editor's larger commands on the current page's chain of objects, and for
 * scaling on every page. An editing command typically refuses with a beep on a locked form,
 * collects the objects it will touch, opens a group in fUndo, records the old state and then
 * changes the objects. It ends by marking the form modified, raising changeCount and redrawing.
 * Recording has to come before the change, and collecting before relinking, because the chains are
 * edited in place. Printing stands apart: it draws the same chains through the process's shared
 * print job, with the editor's zoom set aside for the time.
 */
#include "design/formeditor/EditorCommands.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/DesignProcess.h"

#include "design/formeditor/EditorDisplay.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormMarkers.h"
#include "design/formeditor/ObjectCreation.h"
#include "design/formeditor/PagesAndLayers.h"
#include "design/formeditor/SelectionEditing.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"

#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"
#include "app/ProcessTable.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "storage/ModuleMgr.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/PrintRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr ResType kMethodCodeType = MakeOSType('C', 'C', '7', 'Q');

std::string ListItemText(int16_t list, int16_t item)
{
    // The text arrives with its length in the first byte. The buffer starts zeroed, so a lookup
    // that writes nothing yields an empty string.
    uint8_t text[256] = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Compares addresses and never looks inside `object`, so it can be asked about a remembered
// pointer whose object may be gone. It searches the page's top level, not the insides of groups.
bool OnPage(LayoutEditor& e, const LayoutObject* object)
{
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
        if (o == object)
            return true;
    return false;
}

// Visits an object before its children, then goes on to its next sibling; a null start visits
// nothing. The next link is read after the visit, so `visit` must not unlink or delete the object
// it is given.
void ForAllObjects(LayoutObject* first, const std::function<void(LayoutObject*)>& visit)
{
    for (LayoutObject* o = first; o; o = o->GetNext()) {
        visit(o);
        ForAllObjects(o->GetFirstChild(), visit);
    }
}

// A method number of 0 stands for no method.
bool HasMethod(const LayoutObject* o) { return dynamic_cast<const EditableObject*>(o) && o->GetMethodNumber() != 0; }

} // namespace

bool MethodHeldElsewhere(const LayoutObject* o)
{
    // An object without a method counts as not held, and so does any object when there is no
    // module manager to ask.
    ModuleMgr* modules = TheModuleMgr();
    return o->GetMethodNumber() != 0 && modules && !modules->IsObjectEditable(kMethodCodeType, o->GetMethodNumber());
}

PrintSheets LayOutPrintSheets(const TbRect& extent, int16_t pageWidth, int16_t pageHeight)
{
    PrintSheets s;
    s.width = std::max<int16_t>(pageWidth, 1);
    s.height = std::max<int16_t>(pageHeight, 1);
    const int32_t right = std::max<int32_t>(extent.right, 1), bottom = std::max<int32_t>(extent.bottom, 1);
    // Rounds up to whole sheets: an extent reaching 1200 on pages 500 wide gives (1200 + 499) /
    // 500 = 3 across. An empty extent still gives one sheet, and 100 is the limit each way. Sheets
    // are counted from the form's origin, so an extent's left and top play no part.
    s.across = int16_t(std::clamp<int32_t>((right + s.width - 1) / s.width, 1, 100));
    s.down = int16_t(std::clamp<int32_t>((bottom + s.height - 1) / s.height, 1, 100));
    return s;
}

// ---- Duplicating

bool LayoutEditor::DuplicateSelection()
{
    EndTextEditing(false);
    if (!editable) {
        Beep();
        return false;
    }
    std::vector<LayoutObject*> sources;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            sources.push_back(o);
    if (sources.empty())
        return false;
    int16_t dh = int16_t(std::clamp(FormEditorSetting(kDuplicateOffsetSetting, kDuplicateOffsetDefault), -1000, 1000));
    int16_t dv = dh;
    // Copying the copy again repeats the step the designer gave the last one.
    if (sources.front() == duplicateCopy && duplicateSource && OnPage(*this, duplicateSource)) {
        // With the source at left 10 and its copy dragged to 50, the step becomes 40 and the next
        // copy lands at 90. The remembered source is looked up on the page before it is read,
        // since it may have been deleted in the meantime.
        dh = int16_t(duplicateCopy->fBounds.left - duplicateSource->fBounds.left);
        dv = int16_t(duplicateCopy->fBounds.top - duplicateSource->fBounds.top);
    }
    std::vector<LayoutObject*> copies;
    for (LayoutObject* source : sources) {
        LayoutObject* copy = source->Clone();
        if (!copy)
            continue;
        // The undo group is opened at the first clone that succeeds, so a run in which every clone
        // fails leaves no empty action behind. The object order is recorded while no copy is in
        // the chain yet.
        if (copies.empty()) {
            fUndo.BeginGroup(kDuplicateAction);
            fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
        }
        copy->fEditor = this;
        CopyObjectMethods(*source, *copy);
        TbRect r = source->fBounds;
        r.left = int16_t(r.left + dh);
        r.right = int16_t(r.right + dh);
        r.top = int16_t(r.top + dv);
        r.bottom = int16_t(r.bottom + dv);
        // A copy never lands wholly off the form's top or left edge.
        if (r.right < 0) {
            // The width is kept: left -50 and right -10 become left -40 and right 0. The same is
            // done for the height below.
            r.left = int16_t(r.left - r.right);
            r.right = 0;
        }
        if (r.bottom < 0) {
            r.top = int16_t(r.top - r.bottom);
            r.bottom = 0;
        }
        copy->SetBounds(r);
        copy->fSelected = 1;
        source->fSelected = 0;
        MakeUniqueObjectName(source->fName, copy);
        copies.push_back(copy);
    }
    if (copies.empty())
        return false;
    // The copies go in after all the clones are made, each behind the last object, so they keep
    // the order their sources had among themselves.
    for (LayoutObject* copy : copies) {
        InsertObjectAfter(copy, kAfterLastObject);
        fUndo.AddCommand(new (std::nothrow) UndoCreateObjectCmd(copy, this));
    }
    // Only the first pair is remembered; the next duplication measures its step from these two.
    duplicateSource = sources.front();
    duplicateCopy = copies.front();
    SetModified(true);
    ++changeCount;
    InvalidateArea();
    UpdateEditMenuItems();
    return true;
}

// ---- Groups

bool LayoutEditor::CanGroupSelection()
{
    if (!editable)
        return false;
    // Counting stops at the second selected object, as two are enough to make a group.
    int32_t n = 0;
    for (LayoutObject* o = PageFirst(); o && n < 2; o = o->GetNext())
        n += o->fSelected ? 1 : 0;
    return n >= 2;
}

bool LayoutEditor::CanUngroupSelection()
{
    if (!editable)
        return false;
    // One group in the selection is enough; UngroupSelection leaves the other selected objects as
    // they are.
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected && o->IsGroup())
            return true;
    return false;
}

bool LayoutEditor::GroupSelection()
{
    EndTextEditing(false);
    if (!CanGroupSelection()) {
        Beep();
        return false;
    }
    // Allocated before the undo group is opened or a link is touched, so running out of memory
    // leaves the form as it was.
    auto* group = new (std::nothrow) GroupObject(this);
    if (!group) {
        Beep();
        return false;
    }
    // Gathered in page order before the loop below rewires the links this walk depends on. The
    // children keep this order inside the group.
    std::vector<LayoutObject*> members;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            members.push_back(o);
    fUndo.BeginGroup(kGroupUndoAction);
    fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    AssignDefaultObjectName(kLayoutKindGroup, group, &fCounters, &fPages);
    // The group goes in while the first member is still linked, and so takes that member's place:
    // with B and D selected in A B C D, the page becomes A, group, C.
    InsertObjectAfter(group, members.front());
    LayoutObject* previous = nullptr;
    for (LayoutObject* o : members) {
        UnlinkObject(o);
        o->fSelected = 0;
        // Once off the page, each member is tied to the one before it, which builds the group's
        // own child chain. The last member's next link stays null and ends it.
        o->SetPrevious(previous);
        o->SetNext(nullptr);
        if (previous)
            previous->SetNext(o);
        o->SetParent(group);
        previous = o;
    }
    group->SetFirstChild(members.front());
    // A current layer outside the range of real layers leaves the group's own layer untouched.
    if (fCurrentLayer < kLayerCount)
        group->SetLayer(fCurrentLayer);
    fUndo.AddCommand(new (std::nothrow) UndoGroupObjectCmd(group));
    // These calls come after the child and parent links are complete, since the scroll bar and the
    // bounds concern the group's members.
    group->ShareArrayScrollBar();
    group->RecomputeGroupBounds();
    group->fSelected = 1;
    SetModified(true);
    ++changeCount;
    InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
    return true;
}

bool LayoutEditor::UngroupSelection()
{
    EndTextEditing(false);
    if (!CanUngroupSelection()) {
        Beep();
        return false;
    }
    // The groups are collected first because the loop below takes each one out of the chain being
    // walked here.
    std::vector<LayoutObject*> groups;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected && o->IsGroup())
            groups.push_back(o);
    fUndo.BeginGroup(kUngroupUndoAction);
    fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    for (LayoutObject* group : groups) {
        LayoutObject* first = group->GetFirstChild();
        LayoutObject* last = group->GetLastChild();
        // The command owns the group once it is out of the page; without it the group
        // stays as it is.
        auto* command = new (std::nothrow) UndoUngroupObjectCmd(group);
        if (!command)
            continue;
        fUndo.AddCommand(command);
        if (auto* g = dynamic_cast<GroupObject*>(group))
            g->UnshareArrayScrollBar();
        // Has to be read before the group is unlinked: it marks where the children go. It is null
        // when the group was the first object on the page.
        LayoutObject* before = group->GetPrevious();
        UnlinkObject(group);
        group->fSelected = 0;
        // Runs before the children join the page, while their chain still ends at the last child;
        // afterwards it would run on into the page's other objects. A null parent puts them at the
        // page's top level.
        for (LayoutObject* c = first; c; c = c->GetNext()) {
            c->SetParent(nullptr);
            c->fSelected = 1;
        }
        if (first)
            InsertChainAfter(first, last, before);
    }
    SetModified(true);
    ++changeCount;
    InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
    return true;
}

// ---- Plug-in areas

bool LayoutEditor::InsertOleArea()
{
    EndTextEditing(false);
    if (!editable) {
        Beep();
        return false;
    }
    constexpr int16_t kPluginAreaTool = 130;
    // CreateObject can give null or an object of another class; the cast turns both into the same
    // refusal.
    auto* area = dynamic_cast<VarObject*>(CreateObject(kPluginAreaTool, TbPoint { 20, 20 }, true, true));
    if (!area) {
        Beep();
        return false;
    }
    // Rectangles are written top, left, bottom, right, so this area is 200 high and 300 wide.
    area->SetBounds(TbRect { 20, 20, 220, 320 });
    area->SetDataType(kPluginAreaSubKind, true);
    // The OLE tools plug-in's area, by the name the plug-in gives it.
    area->SetDisplayFormat(kOleAreaName);
    // The leading octal 007 is the length byte for the seven characters that follow; a different
    // name needs a different count.
    const uint8_t variable[] = "\007vOLEObj";
    area->SetVariableName(variable);
    area->fSelected = 1;
    InvalidateArea();
    UpdateEditMenuItems();
    return true;
}

// ---- Matrices

bool LayoutEditor::FillMatrix(bool byColumns)
{
    EndTextEditing(false);
    LayoutObject* variable = nullptr;
    MatrixObject* matrix = nullptr;
    // Later matches overwrite earlier ones, so the last variable and the last matrix the iterator
    // yields are used.
    for (LayoutObjectIterator it(PageFirst(), true, true, false); LayoutObject* o = it.Current(); it.Advance()) {
        if (o->IsVariable())
            variable = o;
        if (auto* m = dynamic_cast<MatrixObject*>(o))
            matrix = m;
    }
    if (!editable || !variable || !matrix || matrix->fColumns < 1 || matrix->fRows < 1) {
        Beep();
        return false;
    }
    // The limit bounds the work at 100 by 100 copies. The edges are worked out from the limited
    // counts, so the copies still spread over the whole matrix.
    const int16_t columns = std::min<int16_t>(matrix->fColumns, 100), rows = std::min<int16_t>(matrix->fRows, 100);
    // The cells' left and top edges: what is left of the width shared by the cells left.
    auto edges = [](int16_t start, int32_t length, int16_t count) {
        std::vector<int16_t> out;
        int32_t at = start, left = std::max(length, 0);
        for (int16_t n = count; n > 0; --n) {
            out.push_back(int16_t(at));
            const int32_t step = left / n;
            at += step;
            left -= step;
        }
        return out;
    };
    const std::vector<int16_t> xs = edges(matrix->fBounds.left, matrix->fBounds.right - matrix->fBounds.left, columns);
    const std::vector<int16_t> ys = edges(matrix->fBounds.top, matrix->fBounds.bottom - matrix->fBounds.top, rows);
    // The name's trailing digits become 1; the copies count on from it.
    uint8_t base[32] = { 0 };
    variable->GetName(base);
    // "Cell12" is cut to "Cell". A name made of digits alone is cut to nothing, and the numbers
    // then stand by themselves.
    while (base[0] > 0 && base[base[0]] >= '0' && base[base[0]] <= '9')
        --base[0];
    base[0] = std::min<uint8_t>(base[0], 30);
    auto named = [&](int32_t n) {
        const std::string digits = std::to_string(n);
        uint8_t name[32] = { 0 };
        // A name holds 31 characters at most, so a long base gives way to the digits: a five-digit
        // number keeps 26 characters of it. The number itself is never cut.
        const size_t keep = std::min<size_t>(base[0], 31 - digits.size());
        std::memcpy(name + 1, base + 1, keep);
        std::memcpy(name + 1 + keep, digits.data(), digits.size());
        name[0] = uint8_t(keep + digits.size());
        return std::vector<uint8_t>(name, name + 32);
    };
    fUndo.BeginGroup(kFillMatrixAction);
    fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    // Recorded before the rename, while the variable still has its old name.
    fUndo.AddCommand(new (std::nothrow) UndoObjectNameCmd(variable));
    variable->SetName(named(1).data());
    const int16_t width = int16_t(variable->fBounds.right - variable->fBounds.left);
    const int16_t height = int16_t(variable->fBounds.bottom - variable->fBounds.top);
    int32_t number = 1;
    for (int16_t outer = 0; outer < (byColumns ? columns : rows); ++outer)
        for (int16_t inner = 0; inner < (byColumns ? rows : columns); ++inner) {
            // The inner loop runs along the direction of numbering. In a matrix of 3 columns and 2
            // rows, the second copy goes to row 0, column 1, or to row 1, column 0 when filling by
            // columns.
            const int16_t row = byColumns ? inner : outer, column = byColumns ? outer : inner;
            LayoutObject* copy = variable->Clone();
            if (!copy)
                continue;
            copy->fEditor = this;
            CopyObjectMethods(*variable, *copy);
            copy->fSelected = 0;
            // The copy goes to the page's top level whatever parent the model had.
            copy->SetParent(nullptr);
            const int16_t left = xs[size_t(column)], top = ys[size_t(row)];
            // Copies keep the model's width and height; the cell decides just their top left
            // corner.
            copy->SetBounds(TbRect { top, left, int16_t(top + height), int16_t(left + width) });
            // The number goes up only for a clone that succeeded, so a failed one leaves no gap in
            // the names. Number 1 belongs to the model.
            MakeUniqueObjectName(named(++number).data(), copy);
            InsertObjectAfter(copy, kAfterLastObject);
            fUndo.AddCommand(new (std::nothrow) UndoCreateObjectCmd(copy, this));
        }
    SetModified(true);
    ++changeCount;
    InvalidateArea();
    UpdateEditMenuItems();
    return true;
}

// ---- Scaling

bool LayoutEditor::ScaleObjects(int16_t percent, bool flag)
{
    if (!editable || percent <= 0 || fPages.pages.empty()) {
        Beep();
        return false;
    }
    // Takes down the bounds, and the text size where there is one, of every object on every page,
    // nested ones included. This must be finished before the first ScaleBy, or undo would bring
    // back scaled values. Objects without a text size are entered with 0.
    std::vector<TextSizeEntry> entries;
    for (const auto& page : fPages.pages)
        ForAllObjects(page.first, [&](LayoutObject* o) {
            TextSizeEntry e { o, 0, o->fBounds };
            if (const auto* t = dynamic_cast<const TextObject*>(o))
                e.size = t->fSize;
            else if (const auto* v = dynamic_cast<const EditableObject*>(o))
                e.size = v->fSize;
            entries.push_back(e);
        });
    fUndo.BeginGroup(kScaleAction);
    fUndo.AddCommand(new (std::nothrow) UndoChangeTextSize(std::move(entries)));
    fUndo.AddCommand(new (std::nothrow) UndoChangeTaquet(*this));
    // ScaleBy is called on top-level objects, while the record above goes down into their
    // children. The size test keeps a last page number beyond the stored pages from being used as
    // an index.
    for (int32_t page = fPages.lastPage; page >= 0; --page)
        if (size_t(page) < fPages.pages.size())
            for (LayoutObject* o = fPages.pages[size_t(page)].first; o; o = o->GetNext())
                o->ScaleBy(percent, flag);
    // The list form's bands scale with what they hold.
    MarkerSet markers = MarkerSet::Of(*this);
    // The product is formed in 32 bits, so a large marker does not overflow: 300 at 134 percent
    // gives 40200 / 100 = 402. Results are cut to whole units and held between 0 and the marker
    // maximum, and take effect when the set is stored back.
    for (int index : markers.Order())
        markers.markers[index] =
            int16_t(std::clamp<int32_t>(int32_t(markers.markers[index]) * percent / 100, 0, kMarkerMaximum));
    markers.StoreInto(*this);
    SetModified(true);
    ++changeCount;
    InvalidateArea();
    UpdateEditMenuItems();
    return true;
}

bool LayoutEditor::ScaleDialog()
{
    if (!editable) {
        Beep();
        return false;
    }
    DialogVariables v;
    v["r1"] = "0";
    v["r2"] = "1";
    v["r3"] = "0";
    v["cb4"] = "0";
    v["vRatio"] = "100";
    auto on = [&](const char* name) { return std::atoi(v[name].c_str()) != 0; };
    // The typed ratio is offered only while "r3" is chosen; the radio buttons and the
    // box only switch, OK or Cancel ends the dialog.
    EnableFormObject(v, "vRatio", false);
    FocusFormObject(v, "r1");
    FormDialogAnswer answer;
    // A button other than OK also ends RunFormDialog, so the form is run again with the same
    // variables, which keeps the choices made. Each round first brings the ratio field in line
    // with "r3".
    for (int32_t round = 0; round < 1000; ++round) {
        answer = RunFormDialog(kScaleForm, v);
        if (!answer.accepted || answer.button.empty() || answer.button == "bOK" || answer.button == "OK")
            break;
        EnableFormObject(v, "vRatio", on("r3"));
        if (on("r3"))
            FocusFormObject(v, "vRatio");
    }
    if (!answer.accepted)
        return false;
    // 75 stands for the second radio button, which is why it is not tested. A typed ratio of 1500
    // becomes 1000, while text without a number or a negative value becomes 0 and is refused with
    // a beep.
    int16_t percent = 75;
    if (on("r1"))
        percent = 134;
    else if (on("r3"))
        percent = int16_t(std::clamp(std::atol(v["vRatio"].c_str()), 0L, 1000L));
    if (percent <= 0) {
        Beep();
        return false;
    }
    return ScaleObjects(percent, on("cb4"));
}

// ---- Printing

bool LayoutEditor::PageSetup()
{
    // ClosePrinting is called even when opening failed, so each way out of this method pairs the
    // two calls.
    if (OpenPrinting() != 0) {
        ClosePrinting();
        return false;
    }
    Handle record = CurrentPrintRecord();
    const bool accepted = record && RunPageSetupDialog(record);
    if (accepted) {
        SetCurrentPrintRecord(*record);
        fProperties.printRect = TbRect { 0, -1, 0, -1 };
        // The accepted print record becomes current for a locked form too, but that form is not
        // marked modified.
        if (editable) {
            SetModified(true);
            InvalidateArea();
        }
    }
    ClosePrinting();
    return accepted;
}

bool LayoutEditor::PrintForm()
{
    if (fPages.pages.empty())
        return false;
    EndTextEditing(false);
    // A job of this process left open is ended first.
    if (!ThePrintJob().noPageOpen && PrinterOwner() == CurrentProcessNumber()) {
        TbPort* left = ThePrintJob().port;
        EndPrintJob(&left);
        ClosePrintPort(&left);
        ClosePrinting();
    }
    if (OpenPrinting() != 0) {
        ClosePrinting();
        return false;
    }
    Handle record = CurrentPrintRecord();
    ResetPrintJobPages(record);
    if (!record || !RunPrintJobDialog(record, false)) {
        ClosePrinting();
        return false;
    }
    const TbRect page = PrintRecordGetRect(*record, kPrintPageRect);
    // A page rectangle without width or height is replaced by the fallback paper size, so the
    // sheet count rests on a usable page.
    const int16_t pageWidth = int16_t(page.right - page.left > 0 ? page.right - page.left : kPaperWidthFallback);
    const int16_t pageHeight = int16_t(page.bottom - page.top > 0 ? page.bottom - page.top : kPaperHeightFallback);
    // The two chains drawn: the background page's under the current one's.
    std::vector<LayoutObject*> chains;
    // On page 0 the background is itself the current page, so it is listed once and not drawn
    // twice.
    if (currentPage > 0)
        chains.push_back(fPages.pages[0].first);
    chains.push_back(PageFirst());
    TbRect extent { 0, 0, 0, 0 };
    for (LayoutObject* chain : chains) {
        const TbRect r = ObjectsExtent(chain);
        extent.right = std::max(extent.right, r.right);
        extent.bottom = std::max(extent.bottom, r.bottom);
    }
    const PrintSheets sheets = LayOutPrintSheets(extent, pageWidth, pageHeight);
    // Objects draw themselves through the editor, so its zoom is set to 1 for paper and put back
    // afterwards. A return added between the two would leave the window at the wrong zoom.
    const double keptZoom = zoom;
    zoom = 1.0;
    TbPort* port = nullptr;
    bool printed = false;
    for (int16_t row = 0; row < sheets.down && !ThePrintJob().abort; ++row)
        for (int16_t column = 0; column < sheets.across && !ThePrintJob().abort; ++column) {
            BeginPrintJob(&port);
            if (!port || CurrentPrintProcess().stopRequest)
                break;
            // The painter lives just for this block and is destroyed before EndPrintJob closes the
            // sheet it draws on.
            if (std::unique_ptr<VPrinterPainter> painter { NewPrintPagePainter() }) {
                // Shifts the form so this sheet's part falls on the paper: with sheets 500 wide,
                // column 2 draws at -1000, which brings 1000 to the paper's left edge. Objects on
                // a hidden layer are left out, and a layer number outside the real layers counts
                // as visible.
                const int16_t dh = int16_t(-column * sheets.width), dv = int16_t(-row * sheets.height);
                for (LayoutObject* chain : chains)
                    for (LayoutObject* o = chain; o; o = o->GetNext())
                        if (o->fLayer >= kLayerCount || fProperties.layerVisible[o->fLayer])
                            o->Draw(*painter, dh, dv);
            }
            EndPrintJob(&port);
            printed = true;
            UpdatePrintProgress();
        }
    ClosePrintPort(&port);
    FinishPrinting();
    zoom = keptZoom;
    ClosePrinting();
    InvalidateArea();
    return printed;
}

// ---- Pages

bool LayoutEditor::DeleteCurrentPageChecked()
{
    // Page 0, the background, cannot be deleted, and neither can the one ordinary page left when
    // lastPage is 1.
    if (!editable || currentPage < 1 || fPages.lastPage <= 1) {
        Beep();
        return false;
    }
    if (!AreYouSureDialog(nullptr))
        return false;
    bool held = false;
    // Looks through the whole page, groups included, before anything is closed or deleted: a
    // single method held elsewhere cancels the command.
    ForAllObjects(PageFirst(), [&](LayoutObject* o) { held = held || (HasMethod(o) && MethodHeldElsewhere(o)); });
    if (held) {
        AlertDialogText(ListItemText(kModuleTexts, kMethodLockedItem));
        return false;
    }
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (HasMethod(o))
            CloseMethodWindow(o->GetMethodNumber());
    DeletePage(currentPage, true);
    return true;
}

bool LayoutEditor::InsertPageHere()
{
    if (!editable || currentPage < 1) {
        Beep();
        return false;
    }
    if (!AreYouSureDialog(nullptr))
        return false;
    EndTextEditing(false);
    // Anything but 0 from InsertPage is a failure, and nothing is refreshed then.
    if (InsertPage(currentPage, true) != 0)
        return false;
    InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
    return true;
}

// ---- Texts and methods

bool LayoutEditor::EditSelectedText()
{
    LayoutObject* only = nullptr;
    int32_t count = 0;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected) {
            only = o;
            ++count;
        }
    // Needs exactly one selected object, and that one must be a text.
    if (!editable || count != 1 || !dynamic_cast<TextObject*>(only)) {
        Beep();
        return false;
    }
    toolLockButton = 0;
    SelectTool(20);
    BeginTextEditing(only, true);
    return true;
}

void LayoutEditor::EditSelectionMethods()
{
    std::vector<LayoutObject*> selected;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected && dynamic_cast<EditableObject*>(o))
            selected.push_back(o);
    // If any selected object has a method, those methods are opened and the rest of the selection
    // is ignored: of three objects with one method, one window opens. This also works on a locked
    // form. Only when none has a method does the first object get one, which needs an editable
    // form and marks it modified.
    bool opened = false;
    for (LayoutObject* o : selected)
        if (o->GetMethodNumber() != 0) {
            EditObjectMethod(o);
            opened = true;
        }
    if (opened)
        return;
    if (selected.empty() || !editable) {
        Beep();
        return;
    }
    EditObjectMethod(selected.front());
    SetModified(true);
}

void LayoutEditor::RunPendingAction()
{
    // Cleared before the action runs, so an action requested while a dialog is open is kept for
    // the next call and this one is not run twice.
    const int32_t action = pendingAction;
    pendingAction = 0;
    switch (action) {
    case kPendingEditMethods: EditSelectionMethods(); break;
    case kPendingFormProperties:
        // The Explorer's own call, which runs the dialog of the editor open on the form;
        // a form not in the structure yet has only this editor's.
        if (userFormMode)
            Beep();
        else if (!(fTable > 0 && formNumber != 0 && OpenTableCode(fTable, 4, int16_t(formNumber))))
            FormPropertiesDialog();
        break;
    case kPendingVariableSetUp:
        // The set-up of a variable is its default values.
        EditDefaultStrings();
        break;
    default:
        // The page is coded as an offset from kPendingToolboxPage: 1 to 8 above it opens that
        // toolbox page, and other values are ignored.
        if (action > kPendingToolboxPage && action <= kPendingToolboxPage + 8)
            TheDesignServices().OpenToolbox(int16_t(action - kPendingToolboxPage));
        break;
    }
}

bool LayoutEditor::DeleteSelectionMethods() { return ClearObjectMethods(false); }

bool LayoutEditor::ClearObjectMethods(bool confirm)
{
    if (!editable) {
        Beep();
        return false;
    }
    if (confirm) {
        const std::string question = ListItemText(kFormEditorTexts, kClearMethodsQuestion);
        // The first byte holds the length, hence the limit of 255; a longer question is cut.
        uint8_t text[256] = { uint8_t(std::min<size_t>(question.size(), 255)) };
        std::memcpy(text + 1, question.data(), text[0]);
        if (!ConfirmDialog(nullptr, text))
            return false;
    }
    std::vector<ScriptEntry> entries;
    bool told = false;
    // Variables, fields and list box columns, also inside groups and containers.
    for (LayoutObjectIterator it(PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance()) {
        if (!HasMethod(o))
            continue;
        if (!o->IsVariable() && !o->IsField() && o->GetSubObjectKind() != 1)
            continue;
        // A method held elsewhere is skipped and the others are still cleared, unlike page
        // deletion, which gives up altogether. The flag shows the alert once however many are
        // held.
        if (MethodHeldElsewhere(o)) {
            if (!told)
                AlertDialogText(ListItemText(kModuleTexts, kMethodLockedItem));
            told = true;
            continue;
        }
        entries.push_back({ o, o->GetMethodNumber() });
    }
    ++changeCount;
    if (entries.empty())
        return false;
    // The resources go when the form is saved (or the editor closes): undo and a form
    // not saved keep them.
    fUndo.BeginGroup(kDeleteMethodsAction);
    // The old method numbers are recorded before they are set to 0. The list is passed without a
    // move because the loop below still reads it.
    fUndo.AddCommand(new (std::nothrow) UndoClearScripts(entries, this));
    for (const ScriptEntry& e : entries) {
        CloseMethodWindow(e.method);
        e.object->SetMethodNumber(0);
    }
    SetModified(true);
    InvalidateArea();
    return true;
}

// ---- Copies in a matrix's cells

bool LayoutEditor::DuplicateByMatrix(bool shift)
{
    const MatrixObject* matrix = nullptr;
    // Selected objects that are not matrices are passed over; the first selected matrix ends the
    // search.
    for (LayoutObject* o = PageFirst(); o && !matrix; o = o->GetNext())
        if (o->fSelected)
            matrix = dynamic_cast<const MatrixObject*>(o);
    LayoutPropertyValue columns, rows;
    if (!editable || !matrix || !matrix->GetProperty(360, &columns) || !matrix->GetProperty(361, &rows) ||
        columns.number < 1 || rows.number < 1) {
        Beep();
        return false;
    }
    DuplicateManyParams& p = TheDuplicateManyParams();
    // `p` refers to the shared duplication settings, so they are saved here and put back after the
    // call; otherwise the next ordinary DuplicateMany would start from this matrix's values.
    const DuplicateManyParams kept = p;
    p.rows = int16_t(std::min(rows.number, 100));
    p.columns = int16_t(std::min(columns.number, 100));
    // One step is one cell: a matrix 200 high with 4 rows gives 50. Division drops the remainder,
    // so 100 over 3 gives 33. The check above keeps both divisors at 1 or more.
    p.vStep = int16_t((matrix->fBounds.bottom - matrix->fBounds.top) / p.rows);
    p.hStep = int16_t((matrix->fBounds.right - matrix->fBounds.left) / p.columns);
    p.numbering = shift ? 2 : 1;
    const bool made = DuplicateMany(true);
    p = kept;
    InvalidateArea();
    return made;
}
