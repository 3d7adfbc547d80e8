// The in-cell controls of a list box: a check box (two states over a boolean array,
// three over a numeric one) or a drop-down arrow that opens a list of the column's
// choices. A column owns one control view; the grid places it on the cell being drawn
// or clicked (its rectangle is the cell's), draws it there and passes it clicks; the
// view's command carries the control's value, and a change goes up to the grid view as
// a notification: 20001 from a check box, 20000 from a drop-down's choice.
//
// Geometry: the control rectangle is the view's rectangle inset by 2 pixels, with the
// control's own size placed by its alignment (left, centre, right; top, centre,
// bottom). A check box is 13 x 13 at the left and bottom, a drop-down's arrow 7 x 7 at
// the right and bottom: in a cell of 40 x 20 at (0, 0) the box lies at (2, 5), the
// arrow at (31, 11).
//
// The drop-down's list is the list window "Combo 7Q" under the cell, its rows
// 4 + trunc(10 x dpi / 72) pixels high (17 at 96 dpi), at most seven of them shown.
#pragma once

#include "forms/listbox/VGridColumn.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VFrame.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VClic;
class VGridColumn;
class VGridControlView;
class VGridDropDownList;
class VPainter;
struct TbEventRecord;

namespace appearance {
enum class ListKeyAction;
}

constexpr int32_t kGridDropDownCommand = 20000;
constexpr int32_t kGridCheckBoxCommand = 20001;
constexpr OSType kGridDropDownListCode = MakeOSType('L', 'B', 'D', 'D');

class VGridControl : public VObject {
public:
    enum : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
    enum : int32_t { kAlignTop = 0, kAlignMiddle = 1, kAlignBottom = 2 };

    // The command is fetched from the view by its id (0: none).
    VGridControl(VGridControlView* view, int32_t commandId, int32_t horizontal, int32_t vertical, int16_t width,
        int16_t height);
    ~VGridControl() override;

    // True when the point (the view's coordinates) lies in the control: a click there,
    // from the mouse's state now, goes to Click.
    virtual bool ClickAtPoint(const VPoint& point);
    virtual void Draw(VPainter& painter);
    virtual bool Click(const VClic& click);
    virtual void TakeFocus() { }
    virtual void LoseFocus() { }

    void GetControlRect(VRect& rect) const;
    bool ContainsPoint(const VPoint& point) const;
    void SetAlignment(int32_t horizontal, int32_t vertical)
    {
        fHorizontal = horizontal;
        fVertical = vertical;
    }
    void GetAlignment(int32_t* horizontal, int32_t* vertical) const
    {
        *horizontal = fHorizontal;
        *vertical = fVertical;
    }
    void SetSize(int16_t width, int16_t height)
    {
        fWidth = width;
        fHeight = height;
    }
    void GetSize(int16_t* width, int16_t* height) const
    {
        *width = fWidth;
        *height = fHeight;
    }
    void SetFocused(bool on) { fFocused = on ? 1 : 0; }
    bool IsFocused() const { return fFocused != 0; }
    void SetFont(const VGridFont& font) { fFont.CopyParts(font, kGridAllParts); }
    const VGridFont& GetFont() const { return fFont; }
    void SetTitle(const std::u16string& title) { fTitle = title; }
    const std::u16string& GetTitle() const { return fTitle; }
    void SetColumn(VGridColumn* column) { fColumn = column; }
    VGridControlView* GetView() const { return fView; }
    VCommand* GetCommand() const { return fCommand; }

protected:
    VGridControlView* fView;
    VCommand* fCommand;
    std::u16string fTitle;
    VGridFont fFont;
    VGridColumn* fColumn = nullptr;
    uint8_t fFocused = 0;
    int32_t fHorizontal, fVertical;
    int16_t fWidth, fHeight;
};

class VGridCheckBox : public VGridControl {
public:
    // 13 x 13 whatever the system.
    static constexpr int16_t kSize = 13;
    VGridCheckBox(VGridControlView* view, bool threeState);
    void Draw(VPainter& painter) override;
    // Off and on, or 0, 1, 2 and back to 0 (any other value goes to 0).
    bool Click(const VClic& click) override;
    bool IsThreeState() const { return fThreeState; }
    // The state the look draws: 0 off, 1 on, 2 mixed; 96 less while disabled.
    int32_t DrawingState() const;

private:
    bool fThreeState;
};

class VGridDropDown : public VGridControl {
public:
    static constexpr int16_t kSize = 7;
    explicit VGridDropDown(VGridControlView* view);
    ~VGridDropDown() override;
    void Draw(VPainter& painter) override;
    // Opens the list at the view and follows it.
    bool Click(const VClic& click) override;
    VGridDropDownList* GetList() const { return fList.get(); }

private:
    std::unique_ptr<VGridDropDownList> fList;
};

// The drop-down's list while it opens: its command is the owner view's 20000, whose
// value is the text of the item chosen. The flags: open, cancelled (Escape, a click
// outside) until the next opening, reported (the choice of one opening reaches the
// owner once).
class VGridDropDownList : public VObject {
public:
    explicit VGridDropDownList(VGridControlView* owner);
    ~VGridDropDownList() override;

    OSType GetControlCode() const { return kGridDropDownListCode; }
    bool HasItems() const;
    // n items of height h: n x h below 8 items, else 7 x h.
    int32_t GetPopupHeight() const;
    int32_t GetPopupWidth() const { return fWidth; }
    int32_t GetItemHeight() const { return fItemHeight; }
    // Places the list at the owner's (0, 0), `width` wide, and opens it; false when it
    // has no items or no list could open.
    bool Open(int32_t width);
    // What a key does while the list shows (framework key codes).
    appearance::ListKeyAction HandleKey(const TbEventRecord& key);
    // The end of an opening at item `index` (0: none).
    void ItemChosen(int32_t index);
    bool IsOpen() const { return fOpen; }
    bool WasCancelled() const { return fCancelled; }

private:
    VGridControlView* fOwner;
    VCommand* fCommand;
    int32_t fItemHeight;
    int32_t fLimits[4] = { -1, -1, -1, -1 };
    int32_t fWidth = 0;
    bool fOpen = false, fCancelled = false, fReported = false;
};

class VGridControlView : public VView {
public:
    ~VGridControlView() override;
    VGridControlView(const VGridControlView&) = delete;
    VGridControlView& operator=(const VGridControlView&) = delete;

    bool ContainsPoint(const VPoint& point) const override;
    void Draw(VPainter& painter) override;
    virtual void SetTitle(const std::u16string& title);
    VCommand* FindCommand(int32_t id) override;
    // Only while the control exists and the command is enabled; false otherwise.
    virtual bool ClickAtPoint(const VPoint& point);
    virtual bool Click(const VClic& click);
    virtual void SetValue(const VValue& value, bool notify);
    // Null without a command or a value.
    virtual const VValue* GetValue() const;
    virtual bool IsCheckBox() const { return false; }
    virtual bool IsDropDown() const { return false; }
    // Past the parent, a change goes to the grid view the view was placed for.
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;

    // The command's enabled state.
    void SetEnabled(bool on) override;
    bool IsEnabled() const override;
    using VView::SetFocused;
    void SetFocused(bool on);
    void SetFont(const VGridFont& font);
    void SetColumn(VGridColumn* column);
    void SetItems(const std::vector<std::u16string>& items) { fItems = items; }
    const std::vector<std::u16string>& GetItems() const { return fItems; }
    // The item whose text is the value's (1-based), 0 for none.
    int32_t FindItem(const VValue* value) const;
    VGridControl* GetControl() const { return fControl.get(); }
    VCommand* GetCommand() const { return fCommand.get(); }

    // Put on a cell: its rectangle (the grid's content coordinates), what a content
    // point is added to for the screen, and the frame told of changes.
    void PlaceOnCell(const VRect& cell, int32_t screenDx, int32_t screenDy, VFrame* target);
    // The view's rectangle on the screen (global coordinates).
    VRect GetScreenRect() const;

protected:
    explicit VGridControlView(int32_t commandId);
    std::unique_ptr<VGridControl> fControl;
    std::unique_ptr<VCommand> fCommand;

private:
    std::vector<std::u16string> fItems;
    int32_t fScreenDx = 0, fScreenDy = 0;
    VFrame* fTarget = nullptr;
};

class VGridCheckBoxView : public VGridControlView {
public:
    // The value: a boolean, or a long for three states; 0 at first.
    explicit VGridCheckBoxView(bool threeState);
    bool IsCheckBox() const override { return true; }
    bool IsThreeState() const;
};

class VGridDropDownView : public VGridControlView {
public:
    VGridDropDownView();
    bool IsDropDown() const override { return true; }
};
