/*
 * Edits the page table of an open form and carries layer settings between the editor and its
 * palette. Page edits shift the later pages by one, so currentPage moves with them, and a recorded
 * edit puts its commands into one undo group. Palette traffic runs in a circle: editor state
 * becomes LayerPaletteValues, then text variables for the dialog, and an accepted answer travels
 * back before the palette is filled again. The answer is applied before a button acts, since both
 * buttons work on the current layer.
 */
#include "design/formeditor/PagesAndLayers.h"

#include "design/formeditor/SelectionEditing.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/UndoRecords.h"

#include <cstdlib>
#include <cstring>
#include <new>

// ---- Pages

int32_t LayoutEditor::InsertPage(int16_t page, bool recordUndo)
{
    if (recordUndo)
        EndTextEditing(false);
    // One past the last page is allowed and appends: with lastPage 3, page 4 is accepted and page
    // 5 refused.
    if (page < 0 || page > fPages.lastPage + 1)
        return paramErr;
    // The step that can run out of memory comes before the undo group and the counters, so a
    // failure leaves lastPage, currentPage and the undo list as they were.
    try {
        fPages.pages.insert(fPages.pages.begin() + page, { nullptr, nullptr });
    } catch (const std::bad_alloc&) {
        Beep();
        return kFormOutOfMemory;
    }
    if (recordUndo) {
        fUndo.BeginGroup(kInsertPageAction);
        fUndo.AddCommand(new (std::nothrow) UndoChangePageCmd(currentPage));
        fUndo.AddCommand(new (std::nothrow) UndoInsertPageCmd(page));
    }
    SetModified(true);
    ++fPages.lastPage;
    currentPage = page;
    return 0;
}

void LayoutEditor::DeletePage(int16_t page, bool recordUndo)
{
    if (recordUndo)
        EndTextEditing(false);
    if (page < 1 || page > fPages.lastPage || size_t(page) >= fPages.pages.size())
        return;
    const int16_t current = currentPage;
    // The page being deleted is made current while its objects are recorded and unlinked. The
    // former number is put back before the shift is worked out.
    currentPage = page;
    std::vector<LayoutObject*> objects = PageChain(*this, page);
    if (recordUndo) {
        fUndo.BeginGroup(kDeletePageAction);
        fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    }
    for (LayoutObject* o : objects) {
        // Its method stays while the deletion can be undone (see UndoDeleteCmd).
        LayoutObject* previous = o->GetPrevious();
        UnlinkObject(o);
        o->fSelected = 0;
        UndoCmd* command = recordUndo ? new (std::nothrow) UndoDeleteCmd(o, this, previous) : nullptr;
        // With a command the object lives on for undo. Without one, because nothing is recorded or
        // memory ran out, it is deleted for good and its method queued for deletion; the method
        // number is read while the object still exists.
        if (command) {
            fUndo.AddCommand(command);
        } else {
            QueueMethodDeletion(o->GetMethodNumber());
            delete o;
        }
    }
    if (recordUndo)
        fUndo.AddCommand(new (std::nothrow) UndoDeletePageCmd(page));
    currentPage = current;
    fPages.pages.erase(fPages.pages.begin() + page);
    --fPages.lastPage;
    // Later pages have moved down by one. Deleting page 2 while page 3 shows gives currentPage 2,
    // the same page under its new number; deleting page 2 while it shows goes to page 1.
    if (currentPage >= page)
        currentPage = int16_t(currentPage - 1);
    if (currentPage < 0)
        currentPage = 0;
    SetModified(true);
    ++changeCount;
    InvalidateArea();
    UpdateEditMenuItems();
}

// Drops the entry alone: it neither records undo nor deletes the objects of the page. Unlike
// DeletePage it accepts page 0, as long as another page remains.
void LayoutEditor::RemovePageEntry(int16_t page)
{
    if (page < 0 || page > fPages.lastPage || size_t(page) >= fPages.pages.size() || fPages.lastPage < 1)
        return;
    fPages.pages.erase(fPages.pages.begin() + page);
    --fPages.lastPage;
    if (currentPage > fPages.lastPage || currentPage >= page)
        currentPage = int16_t(std::max(0, currentPage - 1));
    InvalidateArea();
}

// ---- Layers

void LayerPaletteOnPreOpen(LayerPaletteValues& values)
{
    for (int i = 0; i < kLayerCount; ++i) {
        values.visible[i] = values.selectable[i] = true;
        values.current[i] = values.holdsSelection[i] = false;
        values.names[i].clear();
    }
}

void LayerPaletteOnOpen(const LayoutEditor& editor, LayerPaletteValues& values)
{
    const FormProperties& p = editor.fProperties;
    bool holds[kLayerCount] {};
    for (LayoutObject* o = editor.PageFirst(); o; o = o->GetNext())
        if (o->fSelected && o->fLayer < kLayerCount)
            holds[o->fLayer] = true;
    for (int i = 0; i < kLayerCount; ++i) {
        values.visible[i] = p.layerVisible[i];
        values.selectable[i] = p.layerSelectable[i];
        values.current[i] = editor.fCurrentLayer == i;
        values.holdsSelection[i] = holds[i];
        values.names[i].assign(reinterpret_cast<const char*>(p.layerNames[i] + 1), std::min<uint8_t>(p.layerNames[i][0], 31));
    }
    values.notModifiable = !editor.modifiable;
}

// Each layer is handled in the order visible, selectable, current, because each step relies on the
// one before. If several layers were marked current the highest would win; if none is, the current
// layer stays.
bool ApplyLayerPalette(LayoutEditor& editor, const LayerPaletteValues& values)
{
    FormProperties& p = editor.fProperties;
    bool changed = false;
    for (int i = 0; i < kLayerCount; ++i) {
        const bool visible = values.visible[i];
        if (visible != p.layerVisible[i]) {
            p.layerVisible[i] = visible;
            changed = true;
            if (!visible)
                editor.DeselectLayer(int16_t(i));
        }
        // A layer that does not show cannot be selected from.
        const bool selectable = values.selectable[i] && p.layerVisible[i];
        if (selectable != p.layerSelectable[i]) {
            p.layerSelectable[i] = selectable;
            changed = true;
            if (!selectable)
                editor.DeselectLayer(int16_t(i));
        }
        if (values.current[i]) {
            // The current layer ends up visible and selectable whatever its boxes said: choosing
            // layer 4 with both boxes off turns them on again here.
            if (editor.fCurrentLayer != i || !p.layerVisible[i] || !p.layerSelectable[i])
                changed = true;
            editor.fCurrentLayer = uint8_t(i);
            p.currentLayer = uint8_t(i);
            p.layerVisible[i] = p.layerSelectable[i] = true;
        }
    }
    if (changed) {
        editor.InvalidateArea();
        editor.RefreshPropertyList(0);
        editor.UpdateEditMenuItems();
    }
    return changed;
}

void LayoutEditor::MoveSelectionToLayer(int16_t layer)
{
    if (layer < 0 || layer >= kLayerCount)
        return;
    bool moved = false;
    // Objects already on the target layer are passed over, so moving a selection that lies wholly
    // on layer 3 to layer 3 leaves the form unmodified.
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected && o->fLayer != layer) {
            o->SetLayer(uint8_t(layer));
            moved = true;
        }
    if (!moved)
        return;
    SetModified(true);
    InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
}

void LayoutEditor::SelectLayer(int16_t layer)
{
    if (layer < 0 || layer >= kLayerCount || !fProperties.layerVisible[layer])
        return;
    bool changed = false;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext()) {
        const bool on = o->fLayer == layer;
        // This replaces the selection instead of adding to it: objects on other layers are
        // switched off. Just those whose state differs count as a change.
        if ((o->fSelected != 0) != on) {
            o->fSelected = on ? 1 : 0;
            changed = true;
        }
    }
    if (!changed)
        return;
    InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
}

// ---- The palette's variables

DialogVariables LayerPaletteVariables(const LayerPaletteValues& values)
{
    DialogVariables v;
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    for (int i = 0; i < kLayerCount; ++i) {
        const std::string n = std::to_string(i + 1);
        v["fe_calquev" + n] = flag(values.visible[i]);
        v["fe_calquea" + n] = flag(values.selectable[i]);
        v["fe_calquen" + n] = flag(values.current[i]);
        v["fe_calques" + n] = flag(values.holdsSelection[i]);
        v["fe_calque" + n] = values.names[i];
    }
    v["p50"] = flag(values.notModifiable);
    return v;
}

// Reads the three switches back by name. An absent variable leaves its value as passed in, and
// text that does not begin with a number counts as off. Names and selection marks are not read
// here.
void ReadLayerPaletteVariables(const DialogVariables& variables, LayerPaletteValues& values)
{
    auto flag = [&](const std::string& name, bool* out) {
        const auto it = variables.find(name);
        if (it != variables.end())
            *out = std::atoi(it->second.c_str()) != 0;
    };
    for (int i = 0; i < kLayerCount; ++i) {
        const std::string n = std::to_string(i + 1);
        flag("fe_calquev" + n, &values.visible[i]);
        flag("fe_calquea" + n, &values.selectable[i]);
        flag("fe_calquen" + n, &values.current[i]);
    }
}

bool RunLayerPalette(LayoutEditor& editor)
{
    LayerPaletteValues values;
    LayerPaletteOnPreOpen(values);
    LayerPaletteOnOpen(editor, values);
    DialogVariables variables = LayerPaletteVariables(values);
    // A click on a box or a radio button only switches it: the buttons answer.
    KeepFormOpenOnSwitches(variables);
    for (int32_t round = 0; round < 1000; ++round) {
        // Cancelling in the first round returns false. In a later round it returns true, since an
        // earlier answer has already gone into the editor.
        const FormDialogAnswer answer = RunFormDialog(kLayerPaletteForm, variables);
        if (!answer.accepted)
            return round > 0;
        TakeLayerPaletteAnswer(editor, values, variables);
        // "fe_move2layer" moves the selection to the current layer, "fe_select_layer"
        // selects that layer's objects; the palette then shows the editor again.
        if (answer.button == kMoveToLayerButton)
            editor.MoveSelectionToLayer(editor.fCurrentLayer);
        else if (answer.button == kSelectLayerButton)
            editor.SelectLayer(editor.fCurrentLayer);
        else
            return true;
        LayerPaletteOnPreOpen(values);
        LayerPaletteOnOpen(editor, values);
        const DialogVariables shown = LayerPaletteVariables(values);
        // Copied name by name into the same map, so entries that are not palette values stay for
        // the next round.
        for (const auto& [name, value] : shown)
            variables[name] = value;
    }
    return true;
}

void TakeLayerPaletteAnswer(LayoutEditor& editor, LayerPaletteValues& values, const DialogVariables& variables)
{
    const LayerPaletteValues opened = values;
    ReadLayerPaletteVariables(variables, values);
    // Only one layer is current: the one newly chosen, else the one kept.
    int chosen = -1;
    // If layer 2 was current and both 2 and 5 are marked now, this pass finds 5; the second pass
    // serves when there is no new mark. With no mark at all, chosen stays -1 and the editor keeps
    // its current layer.
    for (int i = 0; i < kLayerCount && chosen < 0; ++i)
        if (values.current[i] && !opened.current[i])
            chosen = i;
    for (int i = 0; i < kLayerCount && chosen < 0; ++i)
        if (values.current[i])
            chosen = i;
    for (int i = 0; i < kLayerCount; ++i)
        values.current[i] = i == chosen;
    ApplyLayerPalette(editor, values);
    // Only the current layer's own name counts ("fe_calque1" to "fe_calque9": layers 0
    // to 8); a form that may not change keeps its names.
    const int layer = editor.fCurrentLayer;
    const auto typed = variables.find("fe_calque" + std::to_string(layer + 1));
    if (layer < kLayerCount - 1 && typed != variables.end() && typed->second != opened.names[layer]) {
        if (!editor.modifiable) {
            editor.Beep();
        } else {
            uint8_t* name = editor.fProperties.layerNames[layer];
            // The length byte is cut to 31 and the copy uses the cut length, so a 40-byte name
            // keeps its first 31 bytes.
            name[0] = uint8_t(std::min<size_t>(typed->second.size(), 31));
            std::memcpy(name + 1, typed->second.data(), name[0]);
            editor.SetModified(true);
        }
    }
}
