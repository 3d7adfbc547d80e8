// The label editor: a modal dialog on the internal form "Labels_Editor" that edits a
// label layout for one table: the page grid on its layout pages and the label's
// elements in the drawing area "ext_EtikArea". Every change first keeps an undo copy
// (the whole layout as a label file in memory); undo swaps it with the present state,
// so a second undo comes back.
//
// The area's events (presses, keys, paste, drops) are methods of the dialog, which the
// area routine calls on a screen and tests call directly.
#pragma once

#include "data/print/LabelLayout.h"
#include "engine/database/VDial7Q.h"

#include <cstdint>
#include <string>
#include <vector>

struct LabelEditorResult {
    bool accepted = false;
    bool print = false;   // the user chose Print
};

class CLabelEditor : public VDial7Q {
public:
    // Edits a copy of `layout`; Accept copies it back.
    CLabelEditor(int16_t table, LabelLayout& layout);
    ~CLabelEditor() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnDrop(const std::string& target, const std::string& source) override;
    bool IsAcceptingObject(const std::string& object) const override;
    void OnAccept() override;

    LabelLayout& Layout() { return layout_; }
    const LabelLayout& Layout() const { return layout_; }
    int16_t Table() const { return table_; }

    // The drawing area: its size (the element rectangles stay inside it).
    TbRect AreaBounds() const;
    void SetAreaSize(int16_t width, int16_t height);

    // Area events. A press at a point of the area with the modifiers, dragged to `to`
    // (the same point for a click): knobs of the selection resize, elements select
    // and move, a drawing tool draws a new element. True when something changed.
    bool Press(TbPoint at, TbPoint to, uint16_t modifiers);
    // A key (its character code) with the modifiers; true when the area took it.
    bool Key(uint8_t key, uint16_t modifiers);
    // 30 undo, 33 paste, 34 clear, 35 select all.
    bool Command(int16_t event);
    // A drop of "DragText" or of a field ("DragFields" with the field) at a point.
    bool DropText(TbPoint at);
    bool DropField(TbPoint at, int16_t table, int16_t field);
    // A press in a page preview whose page is drawn in `page`: the label position under
    // the point (numbered in the fill order) becomes the start position. False when
    // the point is on no label.
    bool PreviewPress(TbPoint at, const TbRect& page);
    // The palette's commands 2 to 16 with the modifiers.
    void Tool(int16_t tool, uint16_t modifiers);

    void SaveUndo();
    void Undo();
    bool HasUndo() const { return undo_ != nullptr; }

    // Load and save through the file dialogs (the messages of list 91 on failure).
    void Load();
    void Save();

    int16_t SelectedCount() const;
    // Adds a field line for the field at the point; false when the layout is full.
    bool AddFieldElement(TbPoint at, int16_t table, int16_t field);
    // Selects the element (only it, or added with `extend`).
    void Select(int16_t element, bool extend = false);

    // Every object filled from the layout, and the grid's values read back.
    void FillObjects();
    void TakeGridValues();

private:
    void SetPopupItems(const std::string& name, const std::vector<std::string>& items);
    bool AddElement(LabelElement element, bool select);
    void DeleteSelected(bool backspace);
    bool MoveSelection(int16_t dh, int16_t dv);
    void Duplicate();
    void AlignSelection(int16_t tool);
    void DistributeSelection(bool vertical, uint16_t modifiers);
    void Reorder(bool front, bool oneStep);
    void ApplyAttributes();
    void ApplyStandardFormat(int16_t number);
    void Recompute();
    void Redraw();
    int16_t ElementAt(TbPoint at) const;
    LabelElement NewElement(int16_t kind, const TbRect& rect) const;

    int16_t table_;
    LabelLayout& callerLayout_;
    LabelLayout layout_;
    Handle undo_ = nullptr;
    bool autoResize_ = false;
    bool areaRoutine_ = false;
    int16_t areaWidth_ = 300, areaHeight_ = 268;
};

// Runs the editor on the table and the layout.
LabelEditorResult RunLabelEditor(int16_t table, LabelLayout& layout);
// The editor last run (null outside one): tests reach its area through it.
CLabelEditor* CurrentLabelEditor();
