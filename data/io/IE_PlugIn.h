// The area of the import and export editor dialogs: one column view per import or
// export column in a header strip, above a preview grid of the first records. The
// views are laid out left to right; a fixed-width column is as wide as its characters
// in the area's font, any other column is dragged to the width the user wants.
#pragma once

#include "data/io/IE_Settings.h"
#include "framework/views/VScroller.h"
#include "framework/views/VViewSplitter.h"
#include "framework/windows/VDragger.h"
#include "framework/windows/VPlugIn.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IE_Field;
class IE_PlugIn;
class VIcon;
class VPainter;

// The zones of a column view, from its left edge.
enum : int16_t {
    kIEZoneLeftBorder = 0,
    kIEZoneRightBorder = 1,
    kIEZoneName = 2,
    kIEZoneIcon = 3,
    kIEZoneRest = 4,
};
// The preview offers at most this many records.
inline constexpr int32_t kIEPreviewRows = 50;
// A column dragged narrower stops here.
inline constexpr int32_t kIEMinimumColumnWidth = 25;
// The column menu's mark, and the field kinds' icons from this id + the kind.
inline constexpr int16_t kIEAreaIcon = 806;
inline constexpr int16_t kIEKindIconBase = 1150;
// A press held this long on a column's name opens its menu.
inline constexpr uint32_t kIEHoldForMenuTicks = 20;
// String list 440 item 10: the label of a column without a field.
inline constexpr int16_t kIEAreaStrings = 440;
inline constexpr int16_t kIENoFieldItem = 10;

class IE_ItemView : public VView {
public:
    IE_ItemView(IE_PlugIn* area, IE_Field* column, const IE_Item* target);
    ~IE_ItemView() override;

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    int32_t GetCursorAt(const VPoint& point) const override;

    // Draws the column's cell of preview row `row`; false when the column lies right of
    // the visible part (left..right, in the grid's content coordinates).
    virtual bool DrawCell(int32_t row, VPainter& painter, int32_t rowHeight, int32_t top, int32_t left,
                          int32_t right);
    virtual bool IsImport() const = 0;
    virtual int16_t HitZone(const VPoint& point) const;

    IE_Field* Column() const { return column_; }
    void SetColumn(IE_Field* column) { column_ = column; }
    // Forgets the column, which stays with the settings.
    void ForgetColumn() { column_ = nullptr; }
    const IE_Item& Target() const { return target_; }
    void SetTarget(const IE_Item& item) { target_ = item; }
    // The name drawn in the view: the target's, with its table when that is not the
    // settings' table; the label of list 440 item 10 without one.
    std::string Title() const;
    bool IsSelected() const { return selected_; }
    void SetSelected(bool on) { selected_ = on; }
    // Fixed-width text: the column's length in characters (the length box).
    bool HasLengthBox() const;
    int16_t Length() const;
    // The length typed into the box; false (a beep) when refused.
    virtual bool SetLength(int16_t length) = 0;
    // The width of its characters.
    void FitToLength();
    int32_t TitleHeight() const;
    IE_PlugIn* Area() const { return area_; }
    // The kind the column's values have (its field's, else its own), and its icon's id
    // (1150 + the kind); the icon is loaded when the kind changes.
    uint8_t Kind() const;
    int16_t KindIconId() const { return int16_t(kIEKindIconBase + Kind()); }
    VIcon* KindIcon();
    // An import column takes the kind chosen for it.
    virtual void SetKind(uint8_t kind);
    // The tip of a zone (the target's full name over the name and the rest); empty
    // for none.
    virtual std::string TipText(int16_t zone) const;
    // The mouse moved over the view (view coordinates): the tip of its zone, once.
    void MouseMovedAt(const VPoint& point);
    void HideTip();
    bool TipShown() const { return tipShown_; }

protected:
    IE_PlugIn* area_;
    IE_Field* column_;
    IE_Item target_;
    bool selected_ = false;
    bool tipShown_ = false;
    bool tipAllowed_ = true;
    std::unique_ptr<VIcon> kindIcon_;
};

class IE_ExportItemView : public IE_ItemView {
public:
    using IE_ItemView::IE_ItemView;
    bool IsImport() const override { return false; }
    bool SetLength(int16_t length) override;
};

class IE_ImportItemView : public IE_ItemView {
public:
    using IE_ItemView::IE_ItemView;
    bool IsImport() const override { return true; }
    bool SetLength(int16_t length) override;
};

// The border drag of a column that is not fixed-width: the width follows the mouse,
// never below the minimum (what the mouse went past is kept and given back).
class IE_SplitFrameDragger : public VDragger {
public:
    IE_SplitFrameDragger(IE_ItemView* view, const VClic& click);
    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy,
                   int32_t& state) override;
    void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) override;
    // One step of the mouse, for callers that follow it themselves.
    virtual void MoveBy(int32_t dx);
    virtual void Finish();

protected:
    IE_ItemView* view_;
    IE_PlugIn* area_;
    int32_t width_ = 0;   // the width the mouse asks for
};

// Fixed-width export: whole characters; the length follows the width.
class IE_ExportFxFrameDragger : public IE_SplitFrameDragger {
public:
    using IE_SplitFrameDragger::IE_SplitFrameDragger;
    void MoveBy(int32_t dx) override;
    void Finish() override;
};

// Fixed-width import: the border between the column and its right neighbour moves in
// whole characters; the two lengths change by opposite amounts.
class IE_ImportFxFrameDragger : public IE_SplitFrameDragger {
public:
    IE_ImportFxFrameDragger(IE_ItemView* view, const VClic& click);
    void MoveBy(int32_t dx) override;
    void Finish() override;

private:
    int32_t total_ = 0;   // the two lengths together
    int32_t start_ = 0;   // the column's length at the start
    int32_t moved_ = 0;   // pixels moved
};

class IE_ViewSplitter : public VViewSplitter {
public:
    explicit IE_ViewSplitter(VFrame* parent) : VViewSplitter(parent, true, true, false, false) { }
};

// The header strip holding the column views.
class IE_TopView : public VScrolledView {
public:
    IE_TopView(VFrame* parent, IE_PlugIn* area) : VScrolledView(parent), area_(area) { }
    void Draw(VPainter& painter) override;

private:
    IE_PlugIn* area_;
};

// The preview grid: each column view draws its cells.
class IE_FileView : public VScrolledView {
public:
    IE_FileView(VFrame* parent, IE_PlugIn* area) : VScrolledView(parent), area_(area) { }
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    // The content height: at most 50 rows of the area's line height, plus 1.
    void FitHeight();

private:
    IE_PlugIn* area_;
};

// The export dialog's format pop-ups, in this order, and what they show for the
// selected columns: enabled when a selected column is of the pop-up's kind; the
// format of the first such column (a text, or for dates and times a format number),
// none when two of them differ.
enum IE_FormatPopup : int16_t {
    kIEFormAlpha = 0,
    kIEFormNum,
    kIEFormDate,
    kIEFormTime,
    kIEFormBool,
    kIEFormPopupCount
};
inline constexpr const char* kIEFormatPopupNames[kIEFormPopupCount] = { "a_FormAlpha", "a_FormNum", "a_FormDate",
                                                                        "a_FormTime", "a_FormBool" };
struct IE_FormatPopups {
    bool enabled[kIEFormPopupCount] = {};
    bool mixed[kIEFormPopupCount] = {};
    std::string text[kIEFormPopupCount];   // alpha, number, boolean
    int16_t number[kIEFormPopupCount] = {}; // date, time
};
// The pop-up that sets the format of columns of this kind; -1 for none.
int16_t FormatPopupOfKind(uint8_t kind);

// What the area tells the dialog that holds it.
struct IE_AreaOwner {
    virtual ~IE_AreaOwner() = default;
    // The selection or the columns changed.
    virtual void AreaChanged() { }
};

class IE_PlugIn : public VPlugIn {
public:
    IE_PlugIn(VObject* dialog, IE_Settings* settings, bool importing, int32_t width, int32_t height);
    ~IE_PlugIn() override;

    void Draw(VPainter& painter) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    int32_t KeyDown(const TbEventRecord& event) override;

    // Import only: splits the selected column (else the first) of a fixed-width import;
    // null when it cannot be split.
    virtual IE_Field* SplitColumn(int16_t table, int16_t field, const std::string& label);
    virtual IE_Field* AppendEmptyColumn(int16_t table, int16_t field, const std::string& label);
    // A view for a column the settings hold, after the selected view; selected.
    IE_ItemView* AddEntryView(IE_Field* column, bool notify);
    // A view for a field (or a variable by its label) after the selected view; the export
    // adds a column for it, refusing a subtable field.
    virtual IE_Field* AddField(int16_t table, int16_t field, const std::string& label, bool notify);
    // A field dropped at x of the area (over its header strip or its preview): an
    // export adds its column in the gap nearest x, an import binds it to the column
    // under x (as the column's menu does). Null when nothing took it.
    virtual IE_Field* DropField(int16_t table, int16_t field, int32_t x);
    void RemoveUnexportable();
    // The formats of the selected columns for the dialog's format pop-ups.
    IE_FormatPopups SelectedFormats() const;
    // A format pop-up changed: its text (alpha, number, boolean) or its item number (the
    // display format of dates and times) goes to every selected column of its kind. An
    // import takes only the boolean one. False when no column took it.
    bool ApplyFormat(const std::string& popup, const std::string& text, int16_t item);
    void RemoveSelected();
    void RemoveAll();
    void RemoveView(IE_ItemView* view);
    // Export: the engine counts again; import: the file's columns are read again and
    // given to the views in order, each bound to its target.
    void Rebind();

    void SelectView(IE_ItemView* view, bool on, bool notify);
    void ExtendSelection(IE_ItemView* view);
    // A click on a view: with control toggled (the view becomes the anchor), with shift
    // extended from the anchor, else the view alone.
    void ClickSelect(IE_ItemView* view, bool control, bool shift);

    // Views move so that each starts where the one before ends; the strip and the grid
    // take the width of the last one's right edge.
    void LayoutViews();
    // The strip as high as its views need.
    void FitStrip();
    int32_t ContentWidth() const;
    int32_t WidthOfLength(int16_t length) const;
    // Whole characters of a width.
    int16_t LengthOfWidth(int32_t width) const;
    void RestartReader();

    const std::vector<IE_ItemView*>& Views() const { return views_; }
    IE_ItemView* SelectedView() const { return selected_; }
    int32_t IndexOf(const IE_ItemView* view) const;
    IE_ItemView* NextView(const IE_ItemView* view) const;
    IE_ItemView* PreviousView(const IE_ItemView* view) const;
    IE_Settings* Settings() const { return settings_; }
    bool Importing() const { return importing_; }
    bool IsFixedWidth() const { return settings_ && settings_->format == kIEFormatFixed; }
    // The strip holds a second line below the names (the length boxes of fixed-width
    // text, an outside table's column names).
    virtual bool HasSecondLine() const { return IsFixedWidth(); }
    float CharWidth() const { return charWidth_; }
    // The width of "m" in another font (the area measures its own when it is made).
    void SetCharWidth(float width)
    {
        charWidth_ = width;
        measured_ = true;
    }
    int32_t LineHeight() const { return lineHeight_; }
    IE_TopView* TopView() const { return top_; }
    IE_FileView* FileView() const { return file_; }
    IE_ViewSplitter* Splitter() const { return splitter_; }
    int32_t StripHeight() const { return stripHeight_; }
    void SetOwner(IE_AreaOwner* owner) { owner_ = owner; }
    void Changed();
    // The area's font in the painter.
    void UseAreaFont(VPainter& painter) const;
    std::string NoFieldLabel() const;

    // The area drawn in the current port with its top left corner at (x, y).
    void DrawAt(int32_t x, int32_t y);
    void DrawInto(VPainter& painter, int32_t x, int32_t y);
    // The character width and line height of the area's font in the painter.
    void Measure(VPainter& painter);
    // A click at a point of the area; the mouse may still be down (a border drag then
    // follows it until it is released).
    void ClickAt(int32_t x, int32_t y, bool control, bool shift);
    // The mouse moved to a point of the area (the tip of the view under it, the
    // resize cursor over a border), or left it (no tip).
    void MouseMovedAt(int32_t x, int32_t y);
    void MouseLeft();
    // The view under a point of the area's header strip; null for none.
    IE_ItemView* ViewAt(int32_t x, int32_t y) const;
    // A press on a view's name held while the mouse stays: its menu after 20 ticks;
    // true when the menu was shown.
    bool HoldForMenu(IE_ItemView* view, int32_t x, int32_t y);
    // The column menu's mark (icon 806); null when the resource is missing.
    VIcon* AreaIcon() const { return areaIcon_.get(); }
    // The view's menu at a point of the area (the view's icon): the fields of the
    // settings' table, the current one marked; an import offers "none" first (an import
    // into a new table offers the kinds instead). The field
    // chosen binds the column (an import column holding it elsewhere loses it); nothing in
    // form mode.
    void IconAction(IE_ItemView* view, int32_t x, int32_t y);
    // Fixed-width import: the view alone selected and split (IE_PlugIn::SplitColumn);
    // the drag of the border between its two parts, null when it cannot be split.
    std::unique_ptr<IE_SplitFrameDragger> StartSplitDrag(IE_ItemView* view);
    // A press on a column's name that moves before it is released splits the column
    // there and drags the new border.
    void FollowSplitDrag(IE_ItemView* view, int32_t x);
    // The column of a table the import makes takes the kind chosen in a menu of the
    // field kinds (list 1101).
    void ChooseNewTableKind(IE_ItemView* view, int32_t x, int32_t y);
    // An export view's column bound to a field (of its table or a related one).
    virtual void BindExportView(IE_ItemView* view, const IE_Item& item);
    // The first line of a view's field menu, "none" (an import's, an outside table's
    // column), and what choosing it does; empty when the menu has none.
    virtual std::string NoneLabel() const { return importing_ ? NoFieldLabel() : std::string(); }
    virtual void UnbindView(IE_ItemView* view);
    // An import view's column bound to a field, which leaves any other column.
    void BindImportView(IE_ItemView* view, const IE_Item& item);
    // The view whose span holds x of the area; null for none.
    IE_ItemView* ViewAtX(int32_t x) const;
    // The kind of an item of that menu (from 1): alpha past the list.
    static uint8_t NewTableKindOfItem(int16_t item);

protected:
    virtual IE_ItemView* MakeView(IE_Field* column, const IE_Item* target);
    void Insert(IE_ItemView* view, IE_ItemView* after);

private:

    IE_ViewSplitter* splitter_ = nullptr;
    IE_FileView* file_ = nullptr;
    IE_TopView* top_ = nullptr;
    std::vector<IE_ItemView*> views_;
    IE_ItemView* selected_ = nullptr;
    IE_ItemView* anchor_ = nullptr;
    IE_Settings* settings_;
    float charWidth_ = 7;
    int32_t lineHeight_ = 12;
    int32_t stripHeight_ = 20;
    bool importing_;
    IE_AreaOwner* owner_ = nullptr;
    int32_t counter_ = 1000;
    bool measured_ = false;
    std::unique_ptr<VIcon> areaIcon_;
};
