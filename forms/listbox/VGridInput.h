// The in-cell editor of a list box: a box placed over the edited cell (a subview of the
// pane) holding one text editor, the list box's own VGridTextEditor kind. The box loads
// the cell's value as its entry text (numbers without their display format, dates and
// times in the column's format), passes keys and clicks to the editor and gives back
// the typed text as a value of the element's type, or none when the text is refused
// (the value checks of record entry tell the user why).
//
// The editor sits in the box inset by 2 pixels, its text at the bottom of the cell; the
// rest of the box is white. A column with a choice list gets the box with a drop-down.
#pragma once

#include "forms/listbox/VGridView.h"
#include "framework/windows/VFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VValue;
class VPainter;
class VInputFilter;
struct VWheelEvent;

// A text as a value of the element type, shaped like `like` and checked against the
// lists (-1 none); null when it cannot be taken.
VValue* GridTextToValue(const VString& text, int32_t elementType, const VValue& like, int16_t choiceList,
    int16_t requiredList, int16_t excludedList);

// What the grid view places over an edited cell: it knows its grid view, whether the
// grid's lines show around it, and the cell's value before the edit.
class VGridInputControl : public VView {
public:
    VGridInputControl(VGridView* view, bool horizontalLines, bool verticalLines)
        : VView(nullptr), fView(view), fHorizontalLines(horizontalLines), fVerticalLines(verticalLines)
    {
    }
    ~VGridInputControl() override;
    VGridView* GetGridView() const { return fView; }
    bool ShowsHorizontalLines() const { return fHorizontalLines; }
    bool ShowsVerticalLines() const { return fVerticalLines; }
    const VValue* GetOldValue() const { return fOldValue.get(); }

protected:
    VGridView* fView;
    bool fHorizontalLines, fVerticalLines;
    std::unique_ptr<VValue> fOldValue;
};

class VGridInputTextBox : public VGridInputControl {
public:
    static constexpr uint32_t kEditorStyle = 0x64010;
    // The style bit that follows the box's active state.
    static constexpr uint32_t kActiveStyle = 0x40000;
    VGridInputTextBox(VGridView* view, bool horizontalLines, bool verticalLines);
    ~VGridInputTextBox() override;
    // The editor, a child, goes with the children: it is let go of its filter first.
    void Close() override;

    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    void SetActive(bool active) override;
    void MouseWheel(const VWheelEvent& event) override;
    // 1 without an editor (not handled).
    int32_t KeyDown(const TbEventRecord& event) override;
    void LoseFocus(VFrame* newFocus) override;
    // A click at a point of the box places the editor's caret there; true.
    virtual bool Click(const VPoint& point);
    // Gives the editor the focus.
    void ActivateEditor();

    // The value shown for entry; a non-empty text is all selected. Clears the modified flag.
    virtual void LoadValue(const VValue& value, const VGridFormat& format);
    // The typed text as a value shaped like `like` (of the edited type), or null when
    // it is refused. The caller owns the value.
    VValue* GetEnteredValue(const VValue& like);
    // The value stored from the box becomes the one it started with.
    void ValueTaken(const VValue& value);
    bool IsModified() const;
    void SetModified(bool on);
    // The editing operations, passed to the editor (false without one).
    bool Undo();
    bool Cut();
    bool Copy();
    bool Paste();
    bool Clear();
    void SelectAll();
    // Through the entry filter.
    void SetText(const VString& text) override;
    void GetDisplayedText(VString& out) const;
    void SetLists(int16_t choice, int16_t required, int16_t excluded);
    // The column's entry filter ("|name" a filter of the structure): typed and pasted
    // characters pass it, a mask shows its fixed characters. Empty: none.
    void SetEntryFilter(const std::u16string& filter);
    const std::u16string& GetEntryFilter() const { return fEntryFilter; }
    void SetVerticalAlignment(int32_t alignment);
    int32_t GetVerticalAlignment() const { return fVerticalAlignment; }
    // 0x00RRGGBB, white at first.
    void SetBackColor(int32_t rgb);
    int32_t GetBackColor() const { return fBackColor; }
    void ApplyFont(const VGridFont& font, int32_t mask);
    int32_t SetStyle(uint32_t code, bool on);
    int32_t HasStyle(uint32_t code) const;
    void GetSelection(int32_t* start, int32_t* end) const;
    virtual void Relayout(bool redraw);

    VGridTextEditor* GetEditor() const { return fEditor; }

    // The text a value is entered as.
    static void EntryText(const VValue& value, const VGridFormat& format, VString& out);

protected:
    VInputFilter* Filter() const { return fFilter.get(); }
    // The editor's rectangle before the text is placed in it.
    virtual VRect TextRect() const;

    VGridTextEditor* fEditor = nullptr; // a child of the box

private:
    int32_t fVerticalAlignment = 2;
    std::u16string fEntryFilter;
    int32_t fBackColor = 0xFFFFFF;
    bool fModified = false;
    std::unique_ptr<VInputFilter> fFilter;
};

class VGridDropDownView;

// The box of a column with a choice list: a drop-down arrow at its right opens the
// list of the choices, and the up and down arrows step through them (up from none goes
// to the last, down to the first; neither goes past an end). Its list command (20000)
// holds the choice shown.
class VGridInputTextBoxWithDropDown : public VGridInputTextBox {
public:
    VGridInputTextBoxWithDropDown(VGridView* view, bool horizontalLines, bool verticalLines,
        std::vector<std::u16string> choices, const VGridFormat& format);
    ~VGridInputTextBoxWithDropDown() override;

    void Draw(VPainter& painter) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    bool Click(const VPoint& point) override;
    VCommand* FindCommand(int32_t id) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void LoadValue(const VValue& value, const VGridFormat& format) override;
    void Relayout(bool redraw) override;

    const std::vector<std::u16string>& GetChoices() const;
    // The choice shown (1-based), 0 for none.
    int32_t GetChoice() const { return fChoice; }
    VGridDropDownView* GetDropDown() const { return fDropDown.get(); }
    // The arrow's rectangle in the box.
    VRect GetDropDownRect() const;

protected:
    VRect TextRect() const override;

private:
    void ShowChoice(int32_t choice);
    void PlaceDropDown();

    VGridFormat fFormat;
    std::unique_ptr<VGridDropDownView> fDropDown;
    int32_t fChoice = 0;
};
