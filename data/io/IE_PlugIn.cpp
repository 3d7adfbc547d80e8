/*
 * Shows the columns of an import or export run as a strip of heads above a grid of previewed
 * records, and turns clicks, drags and menu choices into changes of the settings. The area keeps
 * its heads in order from left to right; each holds its own copy of a target and may point to a
 * column that belongs to the settings. Changed widths or orders are followed by LayoutViews, which
 * places the heads and refits the grid, and the engine is reset when the preview must be read
 * again. The last selected head also decides where a new column goes.
 */
#include "data/io/IE_PlugIn.h"

#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "framework/core/VString.h"
#include "framework/core/VFramework.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VCursor.h"
#include "framework/graphics/VScreenPainter.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VKeyCodes.h"
#include "engine/EngineLowerServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/Relations.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The width a view starts with. FitToLength replaces it at once for fixed-width text, where the
// number of characters decides; in the other formats it stays until the border is dragged.
constexpr int32_t kNewViewWidth = 100;
constexpr int32_t kBorderZone = 4;
// Colours of the framework's palette.
constexpr int32_t kColorLine = 3;
constexpr int32_t kColorLastLine = 5;
constexpr int32_t kColorView = 19;
constexpr int32_t kColorSelectedView = 21;
constexpr int32_t kColorBackground = 0;

// The string comes back with its length in the first byte. The buffer starts zeroed, so an item
// that stores nothing gives an empty string.
std::string ListItem(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void UseTitleFont(VPainter& painter)
{
    painter.UseSystemFont(5);
    painter.SetFontSize(9, false);
}

double TextWidth(VPainter& painter, const std::string& text)
{
    return text.empty() ? 0 : painter.GetCharsWidth(text.data(), int32_t(text.size()), kCharSetMac);
}

// Characters are taken from the end until the text and "..." fit, keeping two.
std::string CutToWidth(VPainter& painter, const std::string& text, int32_t width)
{
    // With letters and points 7 wide, "Customer" (56) cut for a width of 40 becomes "Cu...", which
    // takes 35. For a width of 30 the result is the same, since two characters are kept: the
    // answer can be wider than asked.
    if (TextWidth(painter, text) <= width)
        return text;
    std::string cut = text;
    while (cut.size() > 2 && TextWidth(painter, cut + "...") > width)
        cut.pop_back();
    return cut + "...";
}

// The vertical position is the baseline and not the top, which is why callers add the font's
// ascent to the top of their line.
void DrawTextAt(VPainter& painter, const std::string& text, int32_t x, int32_t baseline)
{
    if (text.empty())
        return;
    painter.SetTextMode(1); // over what is drawn there
    painter.SetTextPosition(x, baseline, true);
    painter.DrawChars(text.data(), int32_t(text.size()), kCharSetMac);
}

} // namespace

// ---- column views

IE_ItemView::IE_ItemView(IE_PlugIn* area, IE_Field* column, const IE_Item* target)
    : VView(area->TopView()), area_(area), column_(column)
{
    // The target is a copy, so a view keeps saying what it stands for while it has no column or is
    // moved to another one. RemoveView and Rebind rely on this when they bind the targets again.
    if (target)
        target_ = *target;
    else if (column && column->item)
        target_ = *column->item;
    SetSize(kNewViewWidth, std::max<int32_t>(area->StripHeight() - 2, 1), 0);
}

IE_ItemView::~IE_ItemView()
{
    // The tip window is shared by the views, so a view that put it up has to take it down before
    // it goes.
    if (tipShown_)
        HideTip();
}

// The type of a bound field comes before the column's own kind: an alpha column of a file bound to
// a date field reports a date. Without a column the target's field answers, and a target that is
// no field gives the undefined kind.
uint8_t IE_ItemView::Kind() const
{
    if (column_ && column_->item && column_->item->IsField())
        return column_->item->FieldType();
    if (column_)
        return column_->kind;
    return target_.IsField() ? target_.FieldType() : kIEUndefined;
}

VIcon* IE_ItemView::KindIcon()
{
    const int16_t id = KindIconId();
    // The icon is kept until the kind asks for another resource. Without a resource file, or when
    // the resource has no data, null comes back and the head is drawn without it.
    if (!kindIcon_ || kindIcon_->GetResourceId() != id) {
        kindIcon_.reset();
        if (gApplicationResFile) {
            auto icon = std::make_unique<VIcon>(gApplicationResFile, id);
            if (icon->HasData())
                kindIcon_ = std::move(icon);
        }
    }
    return kindIcon_.get();
}

void IE_ItemView::SetKind(uint8_t kind)
{
    // An export column takes its kind from what it is bound to, so the call does nothing there.
    // While an import column is bound to a field, Kind still answers with the field's type.
    if (column_ && IsImport())
        column_->kind = kind;
}

// An empty text means no tip: over the borders and the icon, and for a view that stands for
// nothing.
std::string IE_ItemView::TipText(int16_t zone) const
{
    if (zone != kIEZoneName && zone != kIEZoneRest)
        return {};
    if (!target_.IsField() && target_.name.empty())
        return {};
    std::string text;
    target_.GetTitle(text, target_.IsField(), false);
    return text;
}

void IE_ItemView::MouseMovedAt(const VPoint& point)
{
    const int16_t zone = HitZone(point);
    const std::string tip = tipAllowed_ ? TipText(zone) : std::string();
    if (tip.empty()) {
        if (tipShown_)
            HideTip();
        return;
    }
    // A tip already up is left as it is, so moving between the name and the rest of the head
    // neither moves nor redraws it.
    if (tipShown_ || !gTip)
        return;
    VStr<255> text;
    text.FromCString(tip.c_str(), kCharSetMac);
    gTip->Show(text, this, &point);
    tipShown_ = true;
}

void IE_ItemView::HideTip()
{
    if (tipShown_ && gTip)
        gTip->Hide();
    tipShown_ = false;
}

int32_t IE_ItemView::TitleHeight() const { return std::max<int32_t>(area_->LineHeight(), 12); }

std::string IE_ItemView::Title() const
{
    if (!target_.IsField() && target_.name.empty())
        return area_->NoFieldLabel();
    std::string text;
    const IE_Settings* s = area_->Settings();
    // The table's name is asked for only when the field belongs to another table than the run's,
    // as the fields of related tables do in an export.
    target_.GetTitle(text, target_.IsField() && s && target_.table != s->table, false);
    return text.empty() ? area_->NoFieldLabel() : text;
}

bool IE_ItemView::HasLengthBox() const { return area_->IsFixedWidth(); }

// A view without a column counts as 10 characters; FitToLength and SplitColumn use the same
// number.
int16_t IE_ItemView::Length() const { return column_ ? column_->width : int16_t(10); }

// For fixed-width text the width on screen follows from the characters and must be set again after
// each change of the column's width. In the other formats nothing happens, so a dragged width is
// kept.
void IE_ItemView::FitToLength()
{
    if (!HasLengthBox())
        return;
    SetSize(area_->WidthOfLength(column_ ? Length() : int16_t(10)), GetHeight(), 0);
}

// The borders are tested first and win over the icon and the name in a narrow view. With a width
// of 100, x 0 to 3 is the left border, 97 and up the right one, 80 to 95 the icon and 20 to 79 the
// name, the last two only at their heights.
int16_t IE_ItemView::HitZone(const VPoint& p) const
{
    const int32_t w = GetWidth();
    if (p.x < kBorderZone)
        return kIEZoneLeftBorder;
    if (p.x > w - kBorderZone)
        return kIEZoneRightBorder;
    if (p.y >= 4 && p.y < 4 + 16 && p.x >= w - 20 && p.x < w - 4)
        return kIEZoneIcon;
    if (p.y >= 4 && p.y < 4 + TitleHeight() && p.x >= 20 && p.x < w - 20)
        return kIEZoneName;
    return kIEZoneRest;
}

int32_t IE_ItemView::GetCursorAt(const VPoint& point) const
{
    const int16_t zone = HitZone(point);
    // A left border resizes the view before it, as ClickAt does, so the first view's left border
    // shows no resize cursor.
    if ((zone == kIEZoneLeftBorder && area_->PreviousView(this)) || zone == kIEZoneRightBorder)
        return 9008; // the resize cursor
    return 0;
}

void IE_ItemView::Draw(VPainter& painter)
{
    const int32_t w = GetWidth(), h = GetHeight();
    // A fixed-width column without characters has no width, which happens while a border is
    // dragged all the way.
    if (w <= 0)
        return;
    painter.SetFillColor(selected_ ? kColorSelectedView : kColorView);
    painter.PaintRect(0, 0, w, h);
    painter.SetLineColor(kColorLine);
    painter.FrameRect(0, 0, w, h);
    UseTitleFont(painter);
    if (selected_)
        painter.SetTextRGB(255, 255, 255);
    else
        painter.SetTextRGB(0, 0, 0);
    if (VIcon* kind = w > 20 ? KindIcon() : nullptr) {
        kind->SetPosition(4, 4);
        painter.DrawIcon(*kind, 0);
    }
    // In form mode IconAction returns without a menu, so the mark that offers one is not drawn.
    if ((!area_->Settings() || !area_->Settings()->formMode) && w > 24) {
        if (VIcon* mark = area_->AreaIcon()) {
            mark->SetPosition(w - 20, 4);
            painter.DrawIcon(*mark, 0);
        } else {
            // Without the icon a small triangle pointing down stands in its place.
            painter.SetLineRGB(0, 0, 0);
            // Each row is one shorter at both ends: the first runs from w - 16 to w - 9, the
            // fourth from w - 13 to w - 12.
            for (int32_t i = 0; i < 4; ++i)
                painter.DrawLine(w - 16 + i, 9 + i, w - 9 - i, 9 + i);
        }
    }
    // Twenty on the left are left to the kind's icon and twenty on the right to the mark.
    const int32_t nameWidth = std::max<int32_t>(w - 40, 0);
    if (nameWidth > 0)
        DrawTextAt(painter, CutToWidth(painter, Title(), nameWidth), 20, 4 + painter.GetFontAscent());
    if (HasLengthBox() && column_) {
        // The length box: its characters, in a box 15 wide below 10, else 30.
        const int32_t boxWidth = Length() < 10 ? 15 : 30;
        const int32_t top = TitleHeight() + 10;
        painter.SetFillColor(kColorBackground);
        painter.PaintRect(2, top, std::min(boxWidth, w - 2), TitleHeight() + 4);
        painter.FrameRect(2, top, std::min(boxWidth, w - 2), TitleHeight() + 4);
        painter.SetTextRGB(0, 0, 0);
        if (Length() > 0)
            DrawTextAt(painter, std::to_string(Length()), 4, top + 2 + painter.GetFontAscent());
    }
}

// False tells the caller that this view starts right of the visible part. The views lie in order,
// so the rest of the row can be skipped. A view that ends left of the visible part is passed over
// with true, since later ones may still show.
bool IE_ItemView::DrawCell(int32_t row, VPainter& painter, int32_t rowHeight, int32_t top, int32_t left,
                           int32_t right)
{
    const int32_t x = GetX(), w = GetWidth();
    if (x > right)
        return false;
    if (x + w < left || w <= 0)
        return true;
    std::string text;
    IE* engine = area_->Settings() ? area_->Settings()->Engine() : nullptr;
    // The column's values are counted from the start of the engine's window: with a window
    // starting at 40, row 43 is element 3. FileView's Draw fills the window before it calls here;
    // without a window the cell is drawn with its lines but no text.
    if (column_ && engine && engine->windowStart != kIEWindowEmpty) {
        const int32_t index = row - engine->windowStart;
        if (HasLengthBox())
            column_->FormatPadded(text, index, IsImport(), true);
        else
            column_->FormatValue(text, index, nullptr, IsImport(), true);
    }
    // The clip keeps a long value out of the next column. It is restored before the lines are
    // drawn, and saving and restoring must stay paired.
    painter.SaveClip(false);
    painter.SetClipRect(VRect(x, top, w, rowHeight), true);
    area_->UseAreaFont(painter);
    painter.SetTextRGB(0, 0, 0);
    DrawTextAt(painter, text, x + 4, top + painter.GetFontAscent());
    painter.RestoreClip();
    painter.SetLineColor(kColorLine);
    painter.DrawLine(x, top + rowHeight - 1, x + w, top + rowHeight - 1);
    painter.SetLineColor(area_->NextView(this) ? kColorLine : kColorLastLine);
    painter.DrawLine(x + w - 1, top, x + w - 1, top + rowHeight);
    return true;
}

bool IE_ItemView::MouseDown(VClic& click)
{
    // The click is turned into area coordinates, from which ClickAt finds the view again by adding
    // the scroll back. A click at 10 in a view at 300, scrolled by 250, is passed on as 60.
    area_->ClickAt(GetX() + click.x - area_->TopView()->GetScrollX(), GetY() + click.y, click.IsControl(),
                   click.IsShift());
    return true;
}

// Export columns have independent widths: a new length changes this column and only moves those
// after it. Lengths below 1 are refused with a beep and change nothing.
bool IE_ExportItemView::SetLength(int16_t length)
{
    if (!column_ || length < 1) {
        TbBeep(1);
        return false;
    }
    column_->width = length;
    FitToLength();
    area_->LayoutViews();
    if (IE* engine = area_->Settings()->Engine())
        engine->Reset();
    area_->Changed();
    return true;
}

// The columns of a fixed-width import share the characters of a line, so what one gains or loses
// its neighbour loses or gains. A length of zero removes the column, unless it is the last one
// left.
bool IE_ImportItemView::SetLength(int16_t length)
{
    if (!column_)
        return false;
    if (length == 0) {
        if (area_->Views().size() <= 1) {
            TbBeep(1);
            return false;
        }
        // RemoveSelected takes out the other selected views too, and can delete this one. Nothing
        // of the view may be used after it, hence the immediate return.
        area_->SelectView(this, true, false);
        area_->RemoveSelected();
        return true;
    }
    IE_ItemView* next = area_->NextView(this);
    if (next && next->Column()) {
        // The sum of both columns stays the same: with 10 and 6, a length of 12 leaves 4 for the
        // neighbour. A length of 16 is refused, since it would leave none.
        const int32_t sum = Length() + next->Length();
        if (length < 0 || length >= sum) {
            TbBeep(1);
            return false;
        }
        next->Column()->width = int16_t(sum - length);
        column_->width = length;
        FitToLength();
        next->FitToLength();
    } else {
        // The last column only shrinks: the rest goes to a new column after it.
        if (length < 0 || length >= Length()) {
            TbBeep(1);
            return false;
        }
        // The rest is taken before the column changes: 10 characters cut to 7 give the new column
        // 3. AppendEmptyColumn makes it with width 0, so its view has to be fitted again below.
        const int16_t rest = int16_t(Length() - length);
        area_->SelectView(this, true, false);
        IE_Field* made = area_->AppendEmptyColumn(0, 0, {});
        if (!made)
            return false;
        made->width = rest;
        column_->width = length;
        FitToLength();
        if (IE_ItemView* last = area_->Views().back())
            last->FitToLength();
    }
    // Positions come first, then the reader starts again, because the changed widths cut each line
    // at other places.
    area_->LayoutViews();
    area_->RestartReader();
    area_->Changed();
    return true;
}

// ---- border draggers

IE_SplitFrameDragger::IE_SplitFrameDragger(IE_ItemView* view, const VClic& click)
    : VDragger(view, click), view_(view), area_(view->Area())
{
    width_ = view->GetWidth();
}

void IE_SplitFrameDragger::BeginDrag(VPainter&, int32_t&) { }

void IE_SplitFrameDragger::DragMoved(VPainter&, VFrame*, VFrame*, int32_t dx, int32_t, int32_t&) { MoveBy(dx); }

void IE_SplitFrameDragger::EndDrag(VPainter&, VFrame*, int32_t&) { Finish(); }

void IE_SplitFrameDragger::MoveBy(int32_t dx)
{
    if (dx == 0)
        return;
    width_ += dx;
    // The minimum limits the view but not the running width. After a drag of 30 past the minimum,
    // the border stays until the mouse has come 30 back, and so remains under the pointer.
    const int32_t width = std::max(width_, kIEMinimumColumnWidth);
    if (width == view_->GetWidth())
        return;
    view_->SetSize(width, view_->GetHeight(), 0);
    area_->LayoutViews(); // the views after it follow
}

// The widths were applied during the drag, so nothing is left to settle here. The fixed-width
// draggers override this.
void IE_SplitFrameDragger::Finish() { }

// The running width stays in pixels while the column changes by whole characters. At 7 a character
// a column of 10 is 78 wide; a move of 6 still gives 10, one more gives 11. The length does not go
// below 1.
void IE_ExportFxFrameDragger::MoveBy(int32_t dx)
{
    if (dx == 0)
        return;
    width_ += dx;
    IE_PlugIn* area = area_;
    if (!area || !view_->Column())
        return;
    const int16_t length = std::max<int16_t>(area->LengthOfWidth(width_), 1);
    if (length == view_->Length())
        return;
    view_->Column()->width = length;
    view_->FitToLength();
    area->LayoutViews();
    if (IE* engine = area->Settings()->Engine())
        engine->Reset();
}

void IE_ExportFxFrameDragger::Finish() { view_->FitToLength(); }

IE_ImportFxFrameDragger::IE_ImportFxFrameDragger(IE_ItemView* view, const VClic& click)
    : IE_SplitFrameDragger(view, click)
{
    // The added neighbour has no characters, so the total equals the view's own length and the
    // border can only move left. If it gets none during the drag, Finish removes it.
    IE_PlugIn* area = area_;
    // The last column's right border first gets a neighbour to give characters to.
    if (area && !area->NextView(view)) {
        area->SelectView(view, true, false);
        area->AppendEmptyColumn(0, 0, {});
        area->SelectView(view, true, false);
    }
    IE_ItemView* next = area ? area->NextView(view) : nullptr;
    start_ = view->Length();
    // The total is fixed for the whole drag; MoveBy divides it between the two columns, so no
    // character of the line is lost and the columns after them keep their places.
    total_ = start_ + (next ? next->Length() : 0);
}

void IE_ImportFxFrameDragger::MoveBy(int32_t dx)
{
    IE_PlugIn* area = area_;
    IE_ItemView* next = area ? area->NextView(view_) : nullptr;
    if (!area || !next || !view_->Column() || !next->Column())
        return;
    // Moves are added up and the length is counted from the start, so rounding does not build up.
    // At 7 a character, with 10 of 16 characters, 10 to the right gives 11 and 5, and 10 to the
    // left gives 8 and 8, since floor rounds -1.43 to -2.
    moved_ += dx;
    const int32_t chars = int32_t(std::floor(double(moved_) / double(area->CharWidth())));
    // Either column may reach zero here, so that the border can be dragged back again; the empty
    // one is dealt with on release.
    const int32_t length = std::clamp(start_ + chars, 0, total_);
    if (length == view_->Length())
        return;
    view_->Column()->width = int16_t(length);
    next->Column()->width = int16_t(total_ - length);
    view_->FitToLength();
    next->FitToLength();
    area->LayoutViews();
    area->RestartReader();
}

void IE_ImportFxFrameDragger::Finish()
{
    IE_PlugIn* area = area_;
    if (!area)
        return;
    view_->FitToLength();
    // A column left without characters goes.
    IE_ItemView* next = area->NextView(view_);
    // At most one of the two is removed, so a line whose characters are all gone still has a
    // column. RemoveView deletes the view, which may be the dragged one, so the code after the
    // loop uses only the area.
    for (IE_ItemView* v : { view_, next }) {
        if (v && v->Length() == 0 && area->Views().size() > 1) {
            area->SelectView(v, false, false);
            area->RemoveView(v);
            area->RestartReader();
            break;
        }
    }
    area->LayoutViews();
}

// ---- strip and grid

void IE_TopView::Draw(VPainter& painter)
{
    painter.SetFillColor(kColorBackground);
    // Drawing uses the coordinates of the scrolled content, so the visible part starts at the
    // scroll position and not at zero.
    painter.PaintRect(GetScrollX(), 0, GetWidth(), GetHeight());
    painter.SetLineColor(kColorLine);
    painter.DrawLine(GetScrollX(), GetHeight() - 1, GetScrollX() + GetWidth(), GetHeight() - 1);
}

void IE_FileView::FitHeight()
{
    IE* engine = area_->Settings() ? area_->Settings()->Engine() : nullptr;
    // The first window is read before the count is asked for, so that the count reflects the file
    // or the selection as it now stands.
    if (engine)
        engine->ReadFirstWindow();
    // The preview is cut at kIEPreviewRows however many records there are. Without an engine there
    // are no rows and the height is 1.
    const int32_t rows = std::min(engine ? engine->RecordCountMagnitude() : 0, kIEPreviewRows);
    SetExtentHeight(rows * area_->LineHeight() + 1, false, 0);
}

void IE_FileView::Draw(VPainter& painter)
{
    const int32_t sx = GetScrollX(), sy = GetScrollY(), w = GetWidth(), h = GetHeight();
    painter.SetFillColor(kColorBackground);
    painter.PaintRect(sx, sy, w, h);
    IE_Settings* settings = area_->Settings();
    IE* engine = settings ? settings->Engine() : nullptr;
    if (!engine || area_->Views().empty())
        return;
    const int32_t rowHeight = std::max<int32_t>(area_->LineHeight(), 1);
    const int32_t rows = std::min(engine->RecordCountMagnitude(), kIEPreviewRows);
    const int32_t first = sy / rowHeight;
    if (first >= rows)
        return;
    // Two rows more than fit cover the partly visible ones at the top and the bottom. With rows of
    // 16, a height of 100 and a scroll of 40, rows 2 to 9 are filled, which span 32 to 160. The
    // cells read from this window, so it has to be filled first.
    engine->FillWindow(first, std::min(h / rowHeight + 2, rows - first));
    for (int32_t row = first; row < rows && row * rowHeight < sy + h; ++row)
        for (IE_ItemView* v : area_->Views())
            if (!v->DrawCell(row, painter, rowHeight, row * rowHeight, sx, sx + w))
                break;
}

// A click on the grid clears the selection, and with it the place where the next column would go.
bool IE_FileView::MouseDown(VClic&)
{
    for (IE_ItemView* v : area_->Views())
        area_->SelectView(v, false, false);
    area_->Changed();
    return true;
}

// ---- the area

IE_PlugIn::IE_PlugIn(VObject* dialog, IE_Settings* settings, bool importing, int32_t width, int32_t height)
    : VPlugIn(dialog, VStr<40>()), settings_(settings), importing_(importing)
{
    // The base's method is named directly because there is no splitter to resize yet; it is made
    // just below and given the same size.
    VPlugIn::SetSize(width, height, 0);
    SetLook(6); // the look of the dialogs' forms
    splitter_ = new IE_ViewSplitter(this);
    splitter_->SetSize(width, height, 0);
    file_ = new IE_FileView(splitter_, this);
    splitter_->SetScrolledView(file_, false);
    // These extents are starting values; LayoutViews sets them from the views and the rows.
    file_->SetExtent(1500, 1000, false, 0);
    top_ = new IE_TopView(nullptr, this);
    top_->SetExtent(1500, 48, false, 0);
    top_->SetSize(width, stripHeight_, 0);
    splitter_->SetAccessory(VViewSplitter::kTopStrip, top_, true);
    FitStrip();
    if (gApplicationResFile) {
        areaIcon_ = std::make_unique<VIcon>(gApplicationResFile, kIEAreaIcon);
        if (!areaIcon_->HasData())
            areaIcon_.reset();
    }
}

IE_PlugIn::~IE_PlugIn()
{
    // The views go with the strip; the columns stay with the settings.
    views_.clear();
    selected_ = anchor_ = nullptr;
}

void IE_PlugIn::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VPlugIn::SetSize(width, height, redraw);
    if (splitter_)
        splitter_->SetSize(width, height, 0);
}

// A fixed-pitch font is required: widths in characters are turned into pixels by the width of one
// letter, which holds only when the letters are equally wide.
void IE_PlugIn::UseAreaFont(VPainter& painter) const
{
    painter.SetFontNameAnsi("courier");
    painter.SetFontSize(12, false);
    painter.ClearStyle();
}

std::string IE_PlugIn::NoFieldLabel() const
{
    const std::string label = ListItem(kIEAreaStrings, kIENoFieldItem);
    return label;
}

void IE_PlugIn::Draw(VPainter& painter)
{
    painter.SetFillColor(kColorBackground);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
}

// The 8 extra pixels leave room beside the text, which DrawCell starts 4 in. Ten characters of 7
// take 78; a length of zero takes no room at all.
int32_t IE_PlugIn::WidthOfLength(int16_t length) const
{
    return length <= 0 ? 0 : int32_t(charWidth_ * float(length)) + 8;
}

// The inverse of WidthOfLength, rounded down: 84 pixels at 7 a character give 10. The cap at 32000
// keeps the result within 16 bits.
int16_t IE_PlugIn::LengthOfWidth(int32_t width) const
{
    if (charWidth_ <= 0 || width <= 8)
        return 0;
    return int16_t(std::min<int32_t>(int32_t(float(width - 8) / charWidth_), 32000));
}

// Gives -1 for a view that is not in the strip, null included, which the neighbour lookups turn
// into null.
int32_t IE_PlugIn::IndexOf(const IE_ItemView* view) const
{
    auto it = std::find(views_.begin(), views_.end(), view);
    return it == views_.end() ? -1 : int32_t(it - views_.begin());
}

IE_ItemView* IE_PlugIn::NextView(const IE_ItemView* view) const
{
    const int32_t i = IndexOf(view);
    return i >= 0 && size_t(i + 1) < views_.size() ? views_[size_t(i + 1)] : nullptr;
}

IE_ItemView* IE_PlugIn::PreviousView(const IE_ItemView* view) const
{
    const int32_t i = IndexOf(view);
    return i > 0 ? views_[size_t(i - 1)] : nullptr;
}

int32_t IE_PlugIn::ContentWidth() const { return views_.empty() ? 0 : views_.back()->GetX() + views_.back()->GetWidth(); }

void IE_PlugIn::FitStrip()
{
    // Room for the names, and for fixed-width text the length boxes below them.
    const int32_t title = std::max<int32_t>(lineHeight_, 12);
    // With a line height of 15, the strip is 46 high with length boxes and 23 without.
    const int32_t height = HasSecondLine() ? 2 * title + 16 : lineHeight_ + 8;
    if (height == stripHeight_)
        return;
    stripHeight_ = height;
    top_->SetSize(top_->GetWidth(), height, 0);
    splitter_->Layout(0);
    for (IE_ItemView* v : views_)
        v->SetSize(v->GetWidth(), std::max<int32_t>(height - 2, 1), 0);
}

// Puts the views side by side without gaps, in the order of the list. It must be called after a
// change of width, order or number, since hit tests and cell drawing use these positions.
void IE_PlugIn::LayoutViews()
{
    FitStrip();
    int32_t x = 0;
    for (IE_ItemView* v : views_) {
        v->SetPosition(x, 1, 0);
        x += v->GetWidth();
    }
    // The strip and the grid get the same width, so that the heads can stay above their columns.
    // The minimum of 1 covers an empty strip.
    top_->SetExtentWidth(std::max(x, 1), false, 0);
    file_->SetExtentWidth(std::max(x, 1), false, 0);
    file_->FitHeight();
}

// The reset comes first: FitHeight reads the first window, which would otherwise still hold values
// cut by the old columns.
void IE_PlugIn::RestartReader()
{
    if (IE* engine = settings_ ? settings_->Engine() : nullptr)
        engine->Reset();
    file_->FitHeight();
}

void IE_PlugIn::Changed()
{
    if (owner_)
        owner_->AreaChanged();
}

// The view is not in the list yet; callers insert it, and until then it has no place in the strip.
IE_ItemView* IE_PlugIn::MakeView(IE_Field* column, const IE_Item* target)
{
    IE_ItemView* v = importing_ ? static_cast<IE_ItemView*>(new IE_ImportItemView(this, column, target))
                                : static_cast<IE_ItemView*>(new IE_ExportItemView(this, column, target));
    ++counter_;
    v->FitToLength();
    return v;
}

// With a known view before it, the new one goes right behind it. Without one, an export puts it
// first and an import last; a view that is not in the list also leads to the end.
void IE_PlugIn::Insert(IE_ItemView* view, IE_ItemView* after)
{
    const int32_t i = after ? IndexOf(after) : -1;
    // An export's settings put a column after no column first: so does its view.
    if (i < 0 && !importing_ && !after)
        views_.insert(views_.begin(), view);
    else if (i < 0)
        views_.push_back(view);
    else
        views_.insert(views_.begin() + i + 1, view);
    LayoutViews();
}

// Makes a head for a column the settings already have, with the target taken from the column's
// item. The new view becomes the selected one, so repeated calls line up one behind the other.
IE_ItemView* IE_PlugIn::AddEntryView(IE_Field* column, bool notify)
{
    IE_ItemView* v = MakeView(column, nullptr);
    Insert(v, selected_);
    SelectView(v, true, notify);
    return v;
}

// An export makes a new column here, while an import only binds one the file already has. Null
// means for an export that nothing was added; an import still gets its view when no column is
// found.
IE_Field* IE_PlugIn::AddField(int16_t table, int16_t field, const std::string& label, bool notify)
{
    IE_Item item { table, field, label };
    IE_Field* column = nullptr;
    if (!importing_) {
        if (field > 0 && item.FieldType() == kIESubtable)
            return nullptr;
        // Without a field number the label names a variable, so a call with neither has nothing to
        // export.
        if (field <= 0 && label.empty())
            return nullptr;
        auto made = field > 0 ? std::unique_ptr<IE_Field>(std::make_unique<IE_CritField>(
                                    std::make_unique<IE_Item>(item), settings_->Engine()))
                              : std::unique_ptr<IE_Field>(std::make_unique<IE_VarField>(
                                    std::make_unique<IE_Item>(item), settings_->Engine()));
        made->width = made->DefaultWidth();
        column = made.get();
        // The column goes after the selected view's column and Insert later puts the view after
        // the selected view, so the settings and the strip keep the same order.
        settings_->InsertExportColumn(std::move(made), selected_ ? selected_->Column() : nullptr);
        // The preview's records are read again, so that the new column has its values.
        RestartReader();
    } else {
        // The view takes the file's column at its place.
        const std::vector<IE_Field*> columns = settings_->ImportColumns();
        // The index is the place the new view will take: with the second view selected it is 2,
        // the third column. With nothing selected it is the end of the strip, and past the file's
        // columns the view stays without one.
        const int32_t at = selected_ ? IndexOf(selected_) + 1 : int32_t(views_.size());
        column = size_t(at) < columns.size() ? columns[size_t(at)] : nullptr;
        if (column) {
            if (item.IsField() || !label.empty())
                column->BindItem(&item, false);
            else
                column->item.reset();
        }
    }
    IE_ItemView* v = MakeView(column, &item);
    Insert(v, selected_);
    SelectView(v, true, notify);
    return column;
}

// Divides the selected column of a fixed-width import, or the first when none is selected, and
// gives the right part to a new column. The sum of the characters is unchanged, so the columns
// after it still start at the same places.
IE_Field* IE_PlugIn::SplitColumn(int16_t table, int16_t field, const std::string& label)
{
    if (!importing_ || !IsFixedWidth())
        return nullptr;
    IE_ItemView* old = selected_ ? selected_ : (views_.empty() ? nullptr : views_.front());
    if (!old)
        return nullptr;
    const int32_t n = old->Column() ? old->Length() : 10;
    int32_t kept = 0, given = 0;
    // Above 10 the left part keeps 10: 25 becomes 10 and 15. From 3 to 10 it is halved with the
    // odd one kept on the left: 7 becomes 4 and 3. Shorter columns are not split.
    if (n > 10) {
        kept = 10;
        given = n - 10;
    } else if (n >= 3) {
        given = n / 2;
        kept = n - given;
    } else {
        return nullptr;
    }
    IE_Field* made = settings_->AddImportColumn(kIEAlpha, {}, int16_t(given), old->Column());
    if (!made)
        return nullptr;
    if (old->Column())
        old->Column()->width = int16_t(kept);
    IE_Item item { table, field, label };
    if (item.IsField() || !label.empty())
        made->BindItem(&item, false);
    made->width = int16_t(given);
    IE_ItemView* v = MakeView(made, &item);
    old->FitToLength();
    Insert(v, old);
    SelectView(v, true, false);
    RestartReader();
    // The views follow the columns' order.
    const std::vector<IE_Field*> columns = settings_->ImportColumns();
    // Views without a column are not found in the list, get its end as their position and so go
    // last. The sort is stable, so these keep their order among themselves.
    std::stable_sort(views_.begin(), views_.end(), [&columns](IE_ItemView* a, IE_ItemView* b) {
        auto pos = [&columns](IE_ItemView* v) {
            auto it = std::find(columns.begin(), columns.end(), v->Column());
            return it - columns.begin();
        };
        return pos(a) < pos(b);
    });
    LayoutViews();
    return made;
}

// Adds a column without characters behind the others and leaves the selection alone. Its callers
// then give it characters: SetLength the cut-off rest, the import dragger those the border passes
// over.
IE_Field* IE_PlugIn::AppendEmptyColumn(int16_t table, int16_t field, const std::string& label)
{
    if (!importing_)
        return nullptr;
    // The pointer -1 is a marker and no column, and must not be followed. The view is put last in
    // the strip to match.
    IE_Field* made = settings_->AddImportColumn(kIEAlpha, {}, 0, reinterpret_cast<IE_Field*>(-1));
    if (!made)
        return nullptr;
    IE_Item item { table, field, label };
    if (item.IsField() || !label.empty())
        made->BindItem(&item, false);
    made->width = 0;
    IE_ItemView* v = MakeView(made, &item);
    v->FitToLength();
    views_.push_back(v);
    LayoutViews();
    return made;
}

// What happens to the column depends on the run: an export drops it, a fixed-width import drops it
// and hands on its characters, and the other imports keep it and move the targets. The view itself
// is deleted in each case.
void IE_PlugIn::RemoveView(IE_ItemView* view)
{
    const int32_t i = IndexOf(view);
    if (i < 0)
        return;
    // Both pointers are cleared before the view is deleted, since inserting and range selection
    // would otherwise follow them.
    if (selected_ == view)
        selected_ = nullptr;
    if (anchor_ == view)
        anchor_ = nullptr;
    IE_Field* column = view->Column();
    if (!importing_) {
        if (column)
            settings_->RemoveColumn(column);
    } else if (IsFixedWidth()) {
        // Its characters go to the right neighbour, or for the last to the left one.
        IE_ItemView* heir = NextView(view) ? NextView(view) : PreviousView(view);
        // The view's length is read from its column, so this has to come before the column is
        // removed. With 10 and 6 characters the heir ends up with 16.
        if (heir && heir->Column() && column)
            heir->Column()->width = int16_t(heir->Length() + view->Length());
        if (column)
            settings_->RemoveColumn(column);
        if (heir)
            heir->FitToLength();
    } else {
        // The file's columns stay: the targets after the view move one column left.
        IE_Field* carried = column;
        // Each later view takes the column of the one before it and binds its target there. With
        // targets p, q, r on columns 1, 2, 3, removing p leaves q on column 1 and r on column 2,
        // and column 3 is carried out of the loop.
        for (size_t k = size_t(i) + 1; k < views_.size(); ++k) {
            IE_ItemView* v = views_[k];
            IE_Field* own = v->Column();
            v->SetColumn(carried);
            if (carried) {
                if (v->Target().IsField() || !v->Target().name.empty())
                    carried->BindItem(&v->Target(), false);
                else
                    carried->item.reset();
            }
            carried = own;
        }
        // The column left without a view is read into nothing.
        if (carried)
            carried->item.reset();
    }
    // The index is still right because nothing above changed the list. The view leaves the list
    // and lets go of its column before it is deleted.
    views_.erase(views_.begin() + i);
    view->ForgetColumn();
    VFrame::CloseAndDelete(view);
    LayoutViews();
}

void IE_PlugIn::RemoveSelected()
{
    if (importing_ && IsFixedWidth()) {
        // A fixed-width file keeps at least one column.
        for (;;) {
            // The search starts over each round because RemoveView changes the list and makes
            // iterators into it invalid. If all views were selected, the last one is left and
            // stays selected.
            auto it = std::find_if(views_.begin(), views_.end(), [](IE_ItemView* v) { return v->IsSelected(); });
            if (it == views_.end() || views_.size() <= 1)
                break;
            (*it)->SetSelected(false);
            RemoveView(*it);
        }
        RestartReader();
    } else {
        // The views are collected first, since RemoveView erases from the list this loop walks
        // through.
        std::vector<IE_ItemView*> chosen;
        for (IE_ItemView* v : views_)
            if (v->IsSelected())
                chosen.push_back(v);
        for (IE_ItemView* v : chosen) {
            v->SetSelected(false);
            RemoveView(v);
        }
    }
    if (!importing_)
        Rebind();
    Changed();
}

void IE_PlugIn::RemoveAll()
{
    // The views are deleted directly and not through RemoveView, which would move targets and lay
    // out the strip for each one. The list is emptied afterwards; an import's columns stay in the
    // settings.
    for (IE_ItemView* v : views_) {
        if (!importing_ && v->Column())
            settings_->RemoveColumn(v->Column());
        v->ForgetColumn();
        VFrame::CloseAndDelete(v);
    }
    views_.clear();
    selected_ = anchor_ = nullptr;
    counter_ = 1000;
    LayoutViews();
    if (!importing_)
        Rebind();
}

void IE_PlugIn::RemoveUnexportable()
{
    if (importing_)
        return;
    std::vector<IE_ItemView*> gone;
    for (IE_ItemView* v : views_) {
        // A target that is no field counts as alpha, so variables stay; only fields holding
        // pictures or BLOBs are taken out.
        const uint8_t type = v->Target().IsField() ? v->Target().FieldType() : uint8_t(kIEAlpha);
        if (type == kIEPicture || type == kIEBlob)
            gone.push_back(v);
    }
    for (IE_ItemView* v : gone)
        RemoveView(v);
    Rebind();
}

// Brings the views and the engine together again. For an export it is enough to read the records
// afresh; for an import the file is analysed again and the views are bound by position to the
// columns found.
void IE_PlugIn::Rebind()
{
    IE* engine = settings_ ? settings_->Engine() : nullptr;
    if (!importing_) {
        if (engine)
            engine->Reset();
        file_->FitHeight();
        return;
    }
    settings_->ReanalyseImportFile();
    const std::vector<IE_Field*> columns = settings_->ImportColumns();
    for (size_t k = 0; k < views_.size(); ++k) {
        IE_ItemView* v = views_[k];
        IE_Field* c = k < columns.size() ? columns[k] : nullptr;
        // The column is replaced before anything asks for its length, so that the pointer from
        // before the analysis is not used. A view beyond the file's columns gets none but keeps
        // its target for a later analysis.
        v->SetColumn(c);
        if (c) {
            if (v->Target().IsField() || !v->Target().name.empty())
                c->BindItem(&v->Target(), false);
            else
                c->item.reset();
        }
        v->FitToLength();
    }
    LayoutViews();
}

// Adds to or takes from the selection without touching the other views, so callers that want a
// single selection must clear the rest themselves. The view selected last is where new columns are
// inserted.
void IE_PlugIn::SelectView(IE_ItemView* view, bool on, bool notify)
{
    if (!view)
        return;
    view->SetSelected(on);
    if (on)
        selected_ = view;
    else if (selected_ == view)
        selected_ = nullptr;
    if (notify)
        Changed();
}

void IE_PlugIn::ExtendSelection(IE_ItemView* view)
{
    // The range replaces the earlier selection, and the anchor stays, so the next shift-click
    // starts from the same view. With the anchor at 3, a click on 1 selects 1 to 3; without an
    // anchor the range starts at the first view.
    const int32_t a = anchor_ ? IndexOf(anchor_) : 0, b = IndexOf(view);
    if (b < 0)
        return;
    for (int32_t k = 0; k < int32_t(views_.size()); ++k)
        views_[size_t(k)]->SetSelected(k >= std::min(a, b) && k <= std::max(a, b));
    selected_ = view;
}

void IE_PlugIn::ClickSelect(IE_ItemView* view, bool control, bool shift)
{
    if (control) {
        view->SetSelected(!view->IsSelected());
        anchor_ = view;
        // Turning a view off leaves no insertion place, even when other views are still selected;
        // the anchor moves to the clicked view either way.
        selected_ = view->IsSelected() ? view : nullptr;
    } else if (shift) {
        ExtendSelection(view);
    } else {
        for (IE_ItemView* v : views_)
            v->SetSelected(v == view);
        selected_ = anchor_ = view;
    }
    Changed();
}

int32_t IE_PlugIn::KeyDown(const TbEventRecord& event)
{
    const uint8_t c = uint8_t(event.message & 0xFF);
    // Backspace and delete come as the characters 8 and 127, or as the key code in the low 16
    // bits. The key is used up here and not passed on to the base.
    if (c == 8 || c == 127 || (event.message & 0xFFFF) == kKeyDelete) {
        RemoveSelected();
        return 0;
    }
    return VPlugIn::KeyDown(event);
}

void IE_PlugIn::DrawAt(int32_t x, int32_t y)
{
    TbPort* port = TbPortCurrent();
    gdi::HDC dc = port ? TbPortGetDC() : nullptr;
    if (!dc)
        return;
    VScreenPainter painter(dc);
    painter.Begin(dc);
    DrawInto(painter, x, y);
    painter.End();
}

void IE_PlugIn::Measure(VPainter& painter)
{
    UseAreaFont(painter);
    const double m = painter.GetCharsWidth("m", 1, kCharSetMac);
    // The earlier value is kept when nothing could be measured, because the border draggers divide
    // by it.
    if (m > 0)
        charWidth_ = float(m);
    lineHeight_ = std::max<int32_t>(painter.GetLineHeight(), 1);
}

void IE_PlugIn::DrawInto(VPainter& painter, int32_t x, int32_t y)
{
    // The position is remembered because menus and mouse tracking add it to turn area coordinates
    // into those of the port.
    SetPosition(x, y, 0);
    // Views made before the first drawing were fitted with the starting character width, so they
    // are fitted again once the real one is known. This happens once.
    if (!measured_) {
        // The area's font is known once there is a painter; the fixed-width views
        // take its characters.
        Measure(painter);
        measured_ = true;
        for (IE_ItemView* v : views_)
            v->FitToLength();
        LayoutViews();
    }
    painter.PushOrigin(x, y);
    DrawAll(painter);
    painter.PopOrigin();
}

void IE_PlugIn::ClickAt(int32_t x, int32_t y, bool control, bool shift)
{
    if (y >= stripHeight_) {
        file_->MouseDown(*std::make_unique<VClic>(x, y - stripHeight_, 0, false, false, control, false, shift, 1, 0));
        return;
    }
    const int32_t cx = x + top_->GetScrollX();
    IE_ItemView* hit = nullptr;
    // A view without width still answers to one pixel. The last match wins, so where two views
    // start at the same x the later one gets the click.
    for (IE_ItemView* v : views_)
        if (cx >= v->GetX() && cx < v->GetX() + std::max<int32_t>(v->GetWidth(), 1))
            hit = v;
    if (!hit)
        return;
    const VPoint local(cx - hit->GetX(), y - hit->GetY());
    const int16_t zone = hit->HitZone(local);
    if (zone == kIEZoneIcon) {
        IconAction(hit, x, y);
        return;
    }
    // A left border moves the view before it. The first view has none before it, so a press there
    // falls through to plain selection.
    IE_ItemView* dragged = zone == kIEZoneLeftBorder ? PreviousView(hit) : zone == kIEZoneRightBorder ? hit : nullptr;
    if (!dragged) {
        hit->HideTip();
        ClickSelect(hit, control, shift);
        // In a fixed-width import a press may still become a split, so it is followed there; in
        // the other runs a held press opens the menu. With control or shift the click only
        // selects.
        if (IsFixedWidth() && importing_ && !control && !shift)
            FollowSplitDrag(hit, x);
        else if (!control && !shift)
            HoldForMenu(hit, x, y);
        return;
    }
    // The border follows the mouse until the button is released.
    const VClic click(local.x, local.y, 0, false, false, control, false, shift, 1, 0);
    std::unique_ptr<IE_SplitFrameDragger> drag;
    if (IsFixedWidth() && importing_)
        drag = std::make_unique<IE_ImportFxFrameDragger>(dragged, click);
    else if (IsFixedWidth())
        drag = std::make_unique<IE_ExportFxFrameDragger>(dragged, click);
    else
        drag = std::make_unique<IE_SplitFrameDragger>(dragged, click);
    // From where the button went down to where it is released.
    int32_t last = x + GetX();
    while (TbMouseStillDown()) {
        TbPoint now {};
        TbMouseGetLocal(&now);
        drag->MoveBy(now.h - last);
        last = now.h;
    }
    TbPoint up {};
    TbMouseGetLocal(&up);
    // The mouse may have moved between the last poll and the release, so that rest is applied
    // before the drag is finished.
    drag->MoveBy(up.h - last);
    drag->Finish();
    Changed();
}

// Waits until the button is released or the holding time has passed, and says whether the menu was
// opened.
bool IE_PlugIn::HoldForMenu(IE_ItemView* view, int32_t x, int32_t y)
{
    const uint32_t pressed = TbTicksGet();
    while (TbMouseStillDown())
        if (TbTicksGet() - pressed >= kIEHoldForMenuTicks) {
            IconAction(view, x, y);
            return true;
        }
    return false;
}

IE_ItemView* IE_PlugIn::ViewAt(int32_t x, int32_t y) const
{
    return y < 0 || y >= stripHeight_ ? nullptr : ViewAtX(x);
}

void IE_PlugIn::MouseMovedAt(int32_t x, int32_t y)
{
    IE_ItemView* over = ViewAt(x, y);
    // Tips of other views are hidden first: there is a single tip window, and hiding an old one
    // after the new one is up would close the new one.
    for (IE_ItemView* v : views_)
        if (v != over && v->TipShown())
            v->HideTip();
    if (!over)
        return;
    const VPoint local(x + top_->GetScrollX() - over->GetX(), y - over->GetY());
    over->MouseMovedAt(local);
    if (gCursor) {
        const int32_t cursor = over->GetCursorAt(local);
        gCursor->SetCursor(cursor != 0 ? cursor : kCursorArrow);
    }
}

void IE_PlugIn::MouseLeft()
{
    for (IE_ItemView* v : views_)
        if (v->TipShown())
            v->HideTip();
}

namespace {

// The kinds a new table's column may take, by item of the kinds menu (list 1101 without
// its tenth item, which has no kind of column).
constexpr uint8_t kNewTableKinds[] = { kIEAlpha, kIEText, kIEReal, kIEInteger, kIELong,
                                       kIEDate, kIETime, kIEBoolean, kIEPicture, kIEBlob };
constexpr int16_t kFieldKindStrings = 1101;
constexpr int16_t kFieldMenuId = 9002;
// The related tables' submenus of a view's field menu (a submenu's id is a byte).
constexpr int16_t kRelatedSubmenuBase = 240;
// Counted from 240, fifteen submenus use the ids 240 to 254, which fit in the byte that holds a
// submenu's id.
constexpr size_t kMostRelatedSubmenus = 15;
constexpr int16_t kSkippedKindItem = 10;

// Pops up a menu of these lines at a point of the area; the line chosen (from 1), or 0.
int32_t PopUpLines(const std::vector<std::string>& lines, const std::vector<bool>& enabled, int16_t current,
                   TbPoint at)
{
    TbMenu* menu = TbMenuNew(9002, nullptr);
    if (!menu)
        return 0;
    static const uint8_t kPlaceholder[2] = { 1, 'x' };
    for (size_t i = 0; i < lines.size(); ++i) {
        // Classic Mac menus give characters such as a slash or a parenthesis a meaning when an
        // item is appended, but not when its text is set. So a placeholder is appended and then
        // renamed.
        TbMenuAppend(menu, kPlaceholder);
        uint8_t text[256];
        // The length goes into one byte, so longer lines are cut at 255 characters.
        const size_t n = std::min<size_t>(lines[i].size(), 255);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, lines[i].data(), n);
        TbMenuItemSetText(menu, int16_t(i + 1), text);
        // An enabled list shorter than the lines leaves the rest enabled; an empty one disables
        // nothing.
        if (i < enabled.size() && !enabled[i])
            TbMenuItemDisable(menu, int16_t(i + 1));
        if (int16_t(i + 1) == current)
            TbMenuItemSetMark(menu, int16_t(i + 1), 0x12); // the check mark
    }
    TbPortLocalToGlobal(&at);
    // The result has the menu's id in its high half and the item in its low half. With a single
    // menu the low half is enough.
    const int32_t chosen = TbMenuPopUpTrack(menu, at.v, at.h, current) & 0xFFFF;
    TbMenuDispose(menu);
    return chosen;
}

} // namespace

uint8_t IE_PlugIn::NewTableKindOfItem(int16_t item)
{
    return item >= 1 && item <= int16_t(std::size(kNewTableKinds)) ? kNewTableKinds[item - 1] : kIEAlpha;
}

void IE_PlugIn::ChooseNewTableKind(IE_ItemView* view, int32_t x, int32_t y)
{
    IE_Field* column = view->Column();
    std::vector<std::string> lines;
    int16_t current = 0;
    for (int16_t i = 1; i <= int16_t(std::size(kNewTableKinds)) + 1; ++i) {
        if (i == kSkippedKindItem)
            continue;
        std::string name = ListItem(kFieldKindStrings, i);
        // An empty name ends the menu early, and the lines made so far still match the table of
        // kinds.
        if (name.empty())
            break;
        lines.push_back(std::move(name));
        if (column && current == 0 && NewTableKindOfItem(int16_t(lines.size())) == column->kind)
            current = int16_t(lines.size());
    }
    if (lines.empty())
        return;
    // A point takes its vertical part first, so y comes before x.
    const int32_t chosen = PopUpLines(lines, {}, current, TbPoint { int16_t(y + GetY()), int16_t(x + GetX()) });
    if (chosen < 1 || size_t(chosen) > lines.size())
        return;
    view->SetKind(NewTableKindOfItem(int16_t(chosen)));
    Changed();
}

// Gives -1 for kinds without a display format, such as pictures and BLOBs; callers must test for
// it before they use the result as an index.
int16_t FormatPopupOfKind(uint8_t kind)
{
    switch (kind) {
    case kIEAlpha: case kIEText: case kIEFixedString: return kIEFormAlpha;
    case kIEReal: case kIEInteger: case kIELong: case kIELong8: return kIEFormNum;
    case kIEDate: return kIEFormDate;
    case kIETime: return kIEFormTime;
    case kIEBoolean: return kIEFormBool;
    default: return -1;
    }
}

namespace {

// A view without a column is undefined here even when its target is a field, since there is
// nowhere to keep a format.
uint8_t ColumnKind(const IE_ItemView* view) { return view->Column() ? view->Kind() : kIEUndefined; }

} // namespace

IE_FormatPopups IE_PlugIn::SelectedFormats() const
{
    IE_FormatPopups out;
    for (const IE_ItemView* v : views_) {
        if (!v->IsSelected() || !v->Column())
            continue;
        const int16_t p = FormatPopupOfKind(ColumnKind(v));
        if (p < 0)
            continue;
        const IE_Field* c = v->Column();
        const bool numbered = p == kIEFormDate || p == kIEFormTime;
        // The first selected column of a popup sets its value and the later ones are only compared
        // with it. Date columns with formats 1, 1 and 3 give the number 1 and mark the popup as
        // mixed.
        if (!out.enabled[p]) {
            out.enabled[p] = true;
            out.text[p] = numbered ? std::string() : c->formatText;
            out.number[p] = numbered ? c->dateFormat : int16_t(0);
        } else if (numbered ? out.number[p] != c->dateFormat : out.text[p] != c->formatText) {
            out.mixed[p] = true;
        }
    }
    return out;
}

bool IE_PlugIn::ApplyFormat(const std::string& popup, const std::string& text, int16_t item)
{
    int16_t p = -1;
    for (int16_t k = 0; k < kIEFormPopupCount; ++k)
        if (popup == kIEFormatPopupNames[k])
            p = k;
    // An import takes a format only for booleans; the other popups are refused, as is an unknown
    // name.
    if (p < 0 || (importing_ && p != kIEFormBool))
        return false;
    bool took = false;
    for (IE_ItemView* v : views_) {
        if (!v->IsSelected() || !v->Column() || FormatPopupOfKind(ColumnKind(v)) != p)
            continue;
        // Dates and times keep the number of a menu item and the others a format text, so one of
        // the two arguments goes unused. SelectedFormats reads them back in the same way.
        if (p == kIEFormDate || p == kIEFormTime)
            v->Column()->dateFormat = item;
        else
            v->Column()->formatText = text;
        took = true;
    }
    if (took)
        Changed();
    return took;
}

std::unique_ptr<IE_SplitFrameDragger> IE_PlugIn::StartSplitDrag(IE_ItemView* view)
{
    if (!view || !IsFixedWidth() || !importing_)
        return nullptr;
    // SplitColumn works on the selected view, so this one is made the sole selection first.
    for (IE_ItemView* v : views_)
        if (v != view && v->IsSelected())
            SelectView(v, false, false);
    SelectView(view, true, false);
    if (!SplitColumn(0, 0, {}))
        return nullptr;
    // The border between the column and the part split off follows the mouse.
    const VClic click(view->GetWidth(), 5, 0, false, false, false, false, false, 1, 0);
    // The dragger holds the left part, and the new column is already its right neighbour. The two
    // together have the characters of the old column, so the border can move over its whole former
    // width.
    return std::make_unique<IE_ImportFxFrameDragger>(view, click);
}

void IE_PlugIn::FollowSplitDrag(IE_ItemView* view, int32_t x)
{
    // Only a press that moves splits: a click stays a selection.
    std::unique_ptr<IE_SplitFrameDragger> drag;
    int32_t last = x + GetX();
    const uint32_t pressed = TbTicksGet();
    for (;;) {
        // The button is read before the position, so the round that sees the release still moves
        // the border to where the mouse ended.
        const bool down = TbMouseStillDown();
        if (!down && !drag)
            return;
        TbPoint now {};
        TbMouseGetLocal(&now);
        // The time counts only while the mouse is where it was pressed. Once a drag has begun,
        // holding still opens no menu.
        if (!drag && down && now.h == last && TbTicksGet() - pressed >= kIEHoldForMenuTicks) {
            // Held without moving: the column's menu instead of a split.
            IconAction(view, x, 8);
            return;
        }
        if (now.h != last) {
            // The column is split at the first movement. If it is too short to be split, the press
            // ends as the selection it already made.
            if (!drag && !(drag = StartSplitDrag(view)))
                return;
            drag->MoveBy(now.h - last);
            last = now.h;
        }
        if (!down)
            break;
    }
    if (drag) {
        drag->Finish();
        Changed();
    }
}

void IE_PlugIn::BindExportView(IE_ItemView* view, const IE_Item& item)
{
    IE_Field* column = view->Column();
    view->SetTarget(item);
    if (column) {
        IE_Item bound = item;
        column->BindItem(&bound, true);
        // The old width suited the old item, so a fixed-width column takes the default of the new
        // one; the view is fitted to it below.
        if (IsFixedWidth())
            column->width = column->DefaultWidth();
    }
    view->FitToLength();
    LayoutViews();
    if (!IsFixedWidth())
        Rebind();
    Changed();
}

// The column itself stays in its place: in an import it is still read from the file, but its
// values go nowhere.
void IE_PlugIn::UnbindView(IE_ItemView* view)
{
    view->SetTarget(IE_Item {});
    if (view->Column())
        view->Column()->item.reset();
    Changed();
}

void IE_PlugIn::IconAction(IE_ItemView* view, int32_t x, int32_t y)
{
    if (!view || !settings_ || settings_->formMode)
        return;
    // When the import creates its table there are no fields to choose from yet, so the menu offers
    // the kinds for the new column.
    if (importing_ && settings_->createTable) {
        ChooseNewTableKind(view, x, y);
        return;
    }
    const int16_t table = settings_->table;
    TableEntry* t = TableEntryOf(table);
    const int16_t count = t && t->fieldArray ? FieldArrayCount(t->fieldArray) : 0;
    // The menu's lines: for an import "none" and a separator first.
    std::vector<std::string> lines;
    // Runs parallel to the menu's lines: a field number, 0 for no field, or -1 for the separator.
    // This is how a chosen line is turned back into a field even when subtables were left out.
    std::vector<int16_t> fields;
    if (const std::string none = NoneLabel(); !none.empty()) {
        lines.push_back(none);
        fields.push_back(0);
        lines.push_back("-");
        fields.push_back(-1);
    }
    for (int16_t f = 1; f <= count; ++f) {
        if (!importing_ && FieldArrayType(t->fieldArray, f) == kIESubtable)
            continue;
        IE_Item item { table, f, {} };
        std::string name;
        item.GetTitle(name, false, false);
        lines.push_back(name);
        fields.push_back(f);
    }
    // An export also offers, in a submenu each, the fields of the tables its automatic
    // many-to-one relations load with each record.
    std::vector<int16_t> related;
    if (!importing_)
        for (int16_t f = 1; f <= count; ++f) {
            // Each related table is listed once, however many fields lead to it, and the run's own
            // table is left out.
            const int16_t r = RelatedTable(t->fieldArray, f);
            if (r > 0 && r != table && TableEntryOf(r) && IsAutoOneRelation(t->fieldArray, f)
                && std::find(related.begin(), related.end(), r) == related.end() && related.size() < kMostRelatedSubmenus)
                related.push_back(r);
        }
    if (lines.empty() && related.empty())
        return;
    TbMenu* menu = TbMenuNew(kFieldMenuId, nullptr);
    if (!menu)
        return;
    int16_t current = 0;
    static const uint8_t kPlaceholder[2] = { 1, 'x' };
    auto append = [](TbMenu* m, int16_t item, const std::string& line) {
        TbMenuAppend(m, kPlaceholder);
        uint8_t text[256];
        const size_t n = std::min<size_t>(line.size(), 255);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, line.data(), n);
        TbMenuItemSetText(m, item, text);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        append(menu, int16_t(i + 1), lines[i]);
        if (fields[i] < 0)
            TbMenuItemDisable(menu, int16_t(i + 1));
        if (fields[i] > 0 && view->Target().table == table && view->Target().field == fields[i]) {
            TbMenuItemSetMark(menu, int16_t(i + 1), 0x12); // the check mark
            current = int16_t(i + 1);
        }
    }
    std::vector<TbMenu*> submenus;
    std::vector<std::vector<int16_t>> submenuFields;
    for (size_t k = 0; k < related.size(); ++k) {
        const int16_t r = related[k];
        const int16_t id = int16_t(kRelatedSubmenuBase + int16_t(k));
        Str255 tableName = {};
        EngineTableName(r, tableName);
        // The related tables follow the plain lines: after 12 lines the first one is item 13.
        const int16_t item = int16_t(lines.size() + k + 1);
        append(menu, item, std::string(reinterpret_cast<const char*>(tableName + 1), tableName[0]));
        // In classic Mac menus this special key marks an item as having a submenu, and the item's
        // mark then holds the submenu's id instead of a check mark.
        TbMenuItemSetKey(menu, item, kTbMenuKeySubmenu);
        TbMenuItemSetMark(menu, item, uint8_t(id));
        TbMenu* sub = TbMenuNew(id, nullptr);
        if (!sub)
            continue;
        TableEntry* rt = TableEntryOf(r);
        std::vector<int16_t> subFields;
        for (int16_t f = 1; rt && rt->fieldArray && f <= FieldArrayCount(rt->fieldArray); ++f) {
            if (FieldArrayType(rt->fieldArray, f) == kIESubtable)
                continue;
            IE_Item fieldItem { r, f, {} };
            std::string name;
            fieldItem.GetTitle(name, false, false);
            subFields.push_back(f);
            append(sub, int16_t(subFields.size()), name);
            if (view->Target().table == r && view->Target().field == f)
                TbMenuItemSetMark(sub, int16_t(subFields.size()), 0x12);
        }
        // The submenus must be inserted before the menu is tracked, as they are found by their
        // ids.
        TbMenuInsertSubmenu(sub);
        submenus.push_back(sub);
        submenuFields.push_back(std::move(subFields));
    }
    TbPoint at { int16_t(y + GetY()), int16_t(x + GetX()) };
    TbPortLocalToGlobal(&at);
    const int32_t answer = TbMenuPopUpTrack(menu, at.v, at.h, current);
    for (TbMenu* sub : submenus)
        TbMenuDispose(sub);
    TbMenuDispose(menu);
    // The high half says which menu was used. An answer of 0x00F10003 is menu 241, item 3: the
    // second submenu and the third field listed in it.
    const int16_t from = int16_t(answer >> 16);
    const int32_t chosen = answer & 0xFFFF;
    // The field menu's own id, 9002, is also above 240. The size test tells it apart, since 8762
    // is far past the number of submenus.
    if (from >= kRelatedSubmenuBase && size_t(from - kRelatedSubmenuBase) < submenuFields.size()) {
        const std::vector<int16_t>& subFields = submenuFields[size_t(from - kRelatedSubmenuBase)];
        if (chosen >= 1 && size_t(chosen) <= subFields.size())
            BindExportView(view, IE_Item { related[size_t(from - kRelatedSubmenuBase)], subFields[size_t(chosen - 1)], {} });
        return;
    }
    if (chosen < 1 || size_t(chosen) > fields.size() || fields[size_t(chosen - 1)] < 0)
        return;
    const int16_t field = fields[size_t(chosen - 1)];
    if (field == 0) {
        UnbindView(view);
        return;
    }
    if (!importing_) {
        BindExportView(view, IE_Item { table, field, {} });
        return;
    }
    BindImportView(view, IE_Item { table, field, {} });
}

// The field is first taken from another view that has it, so that two columns of the file do not
// write to the same field. That view stays, bound to nothing.
void IE_PlugIn::BindImportView(IE_ItemView* view, const IE_Item& item)
{
    // A field goes to one column only.
    for (IE_ItemView* other : views_)
        if (other != view && other->Target().table == item.table && other->Target().field == item.field) {
            other->SetTarget(IE_Item {});
            if (other->Column())
                other->Column()->item.reset();
            break;
        }
    view->SetTarget(item);
    if (IE_Field* column = view->Column()) {
        IE_Item bound = item;
        column->BindItem(&bound, false);
    }
    Changed();
}

IE_ItemView* IE_PlugIn::ViewAtX(int32_t x) const
{
    const int32_t cx = x + top_->GetScrollX();
    IE_ItemView* hit = nullptr;
    for (IE_ItemView* v : views_)
        if (cx >= v->GetX() && cx < v->GetX() + std::max<int32_t>(v->GetWidth(), 1))
            hit = v;
    return hit;
}

IE_Field* IE_PlugIn::DropField(int16_t table, int16_t field, int32_t x)
{
    if (!settings_ || settings_->formMode || field <= 0)
        return nullptr;
    // In an import a drop binds the column under the mouse and never adds one, since the columns
    // are given by the file. A drop outside the columns does nothing.
    if (importing_) {
        IE_ItemView* under = ViewAtX(x);
        if (!under || !under->Column())
            return nullptr;
        BindImportView(under, IE_Item { table, field, {} });
        return under->Column();
    }
    // After every view whose middle lies left of the drop; first when none does.
    const int32_t cx = x + top_->GetScrollX();
    IE_ItemView* after = nullptr;
    // With views 100 wide at 0, 100 and 200 the middles are 50, 150 and 250, so a drop at 160 goes
    // after the second view.
    for (IE_ItemView* v : views_)
        if (v->GetX() + v->GetWidth() / 2 <= cx)
            after = v;
    for (IE_ItemView* v : views_)
        v->SetSelected(false);
    // AddField inserts after the selected view, so the place of the drop is passed to it through
    // the selection; null puts the column first.
    selected_ = anchor_ = after;
    if (after)
        after->SetSelected(true);
    IE_Field* made = AddField(table, field, {}, false);
    // The dropped column alone is selected.
    if (made && after) {
        // AddField selects the new view without clearing the one used to mark the place, so that
        // one is cleared here. When nothing was added, it stays selected.
        after->SetSelected(false);
        anchor_ = selected_;
    }
    Changed();
    return made;
}
