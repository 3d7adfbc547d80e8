// The in-cell editor of a list box: a box placed over the edited cell (a subview of the
// pane) holding one text editor, the list box's own VGridTextEditor kind. The box loads
// the cell's value as its entry text (numbers without their display format, dates and
// times in the column's format), passes keys and clicks to the editor and gives back
// the typed text as a value of the element's type, or none when the text is refused
// (the value checks of record entry tell the user why).
//
// The editor sits in the box inset by 2 pixels, its text at the bottom of the cell; the
// rest of the box is white. A column with a choice list gives the box its items: the up
// and down arrows step through them (up from none goes to the last, down to the first;
// neither goes past an end).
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
    VGridInputTextBox(VGridView* view, bool horizontalLines, bool verticalLines);
    ~VGridInputTextBox() override;
    // The editor, a child, goes with the children: it is let go of its filter first.
    void Close() override;

    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    // 1 without an editor (not handled).
    int32_t KeyDown(const TbEventRecord& event) override;
    // A click at a point of the box places the editor's caret there.
    void ClickAt(int32_t x, int32_t y);
    // Gives the editor the focus.
    void ActivateEditor();

    // The value shown for entry; a non-empty text is all selected. Clears the modified flag.
    void LoadValue(const VValue& value, const VGridFormat& format);
    // The typed text as a value of the element type (the language's type code), or null
    // when it is refused. The caller owns the value.
    VValue* GetEnteredValue(int32_t elementType, const VValue& like);
    // The value stored from the box becomes the one it started with.
    void ValueTaken(const VValue& value);
    bool IsModified() const;
    void SetModified(bool on);
    void SetLists(int16_t choice, int16_t required, int16_t excluded);
    // The column's entry filter ("|name" a filter of the structure): typed and pasted
    // characters pass it, a mask shows its fixed characters. Empty: none.
    void SetEntryFilter(const std::u16string& filter);
    // The items of the column's choice list: the up and down arrows step through them.
    void SetChoices(std::vector<std::u16string> items) { fChoices = std::move(items); }
    // The item shown (1-based), 0 for none.
    int32_t GetChoice() const { return fChoice; }
    void SetVerticalAlignment(int32_t alignment);
    void Relayout(bool redraw);

    VGridTextEditor* GetEditor() const { return fEditor; }

    // The text a value is entered as.
    static void EntryText(const VValue& value, const VGridFormat& format, VString& out);

private:
    VGridTextEditor* fEditor = nullptr; // a child of the box
    int32_t fVerticalAlignment = 2;
    int16_t fLists[3] = { -1, -1, -1 };
    bool fModified = false;
    std::unique_ptr<VInputFilter> fFilter;
    std::vector<std::u16string> fChoices;
    int32_t fChoice = 0;
};
