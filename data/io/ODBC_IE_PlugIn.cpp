/*
 * Keeps the strips of column views by which outside columns are bound to fields. On export a
 * view's place, counted from 1, is the number of its outside column: BuildColumnViews makes one
 * placeholder per column, and bindings go through RebindView, which swaps the settings' column
 * without moving its neighbours. On import the base strip does the binding, and the code here then
 * passes the field's kind and length to the engine under the view's place. The settings own the
 * export columns; the views only point at them.
 */
#include "data/io/ODBC_IE_PlugIn.h"

#include "data/io/IE_Field.h"
#include "data/io/ODBC_IE.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/files/VStream.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "net/odbc/OdbcCatalog.h"

#include <sql.h>

#include <algorithm>
#include <memory>

namespace {

std::string OdbcText(int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, kIEOdbcStrings, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// A placeholder column of no field: its item carries the label only.
std::unique_ptr<IE_Field> Placeholder(IE* engine)
{
    return std::make_unique<IE_DummyField>(std::make_unique<IE_Item>(IE_Item { 0, 0, OdbcText(kIEOdbcNoFieldItem) }),
                                           engine);
}

double Width(VPainter& painter, const std::string& text)
{
    return text.empty() ? 0 : painter.GetCharsWidth(text.data(), int32_t(text.size()), kCharSetMac);
}

} // namespace

// ---- views

int16_t IE_ODBCExportItemView::Position() const { return int16_t(area_->IndexOf(this) + 1); }

const ColumnsInfo* IE_ODBCExportItemView::OutsideColumn() const
{
    auto* area = dynamic_cast<IE_ODBCExportPlugIn*>(area_);
    CODBC_IE* engine = area ? area->Engine() : nullptr;
    return engine && Position() > 0 ? engine->GetColumnInfo(Position()) : nullptr;
}

// The name and rest zones are split by height: with a title 20 high, y 23 stays as the base found
// it and y 24 is the outside name. Other zones keep the base's answer.
int16_t IE_ODBCExportItemView::HitZone(const VPoint& point) const
{
    const int16_t zone = IE_ExportItemView::HitZone(point);
    if ((zone == kIEZoneRest || zone == kIEZoneName) && point.y >= TitleHeight() + 4)
        return kIEZoneOutsideName;
    return zone;
}

std::string IE_ODBCExportItemView::TipText(int16_t zone) const
{
    if (zone != kIEZoneOutsideName)
        return IE_ExportItemView::TipText(zone);
    const ColumnsInfo* info = OutsideColumn();
    if (!info)
        return {};
    // The type as the data source names it; a character column with its size.
    std::string text = info->typeName;
    if (info->sqlDataType == SQL_CHAR || info->sqlDataType == SQL_VARCHAR)
        text += " (" + std::to_string(info->columnSize) + ")";
    return text;
}

void IE_ODBCExportItemView::Draw(VPainter& painter)
{
    IE_ExportItemView::Draw(painter);
    const int32_t w = GetWidth(), h = GetHeight();
    const int32_t top = TitleHeight() + 6;
    if (w <= 8 || h <= top)
        return;
    // The lower half is the outside column's: its name on the strip's ground.
    painter.SetFillColor(0);
    painter.PaintRect(1, top, w - 2, h - top - 1);
    const ColumnsInfo* info = OutsideColumn();
    const std::string name = info ? info->name : std::string();
    if (name.empty())
        return;
    painter.UseSystemFont(5);
    painter.SetFontSize(9, false);
    painter.SetTextRGB(0, 0, 0);
    std::string cut = name;
    // The 8 leaves 4 free at each side. The name loses its last byte until it fits together with
    // the dots; the loop stops at 2 bytes, which also ends it in a view too narrow for the dots.
    if (Width(painter, cut) > w - 8) {
        while (cut.size() > 2 && Width(painter, cut + "...") > w - 8)
            cut.pop_back();
        cut += "...";
    }
    painter.SetTextMode(1);
    painter.SetTextPosition(4, top + 2 + painter.GetFontAscent(), true);
    painter.DrawChars(cut.data(), int32_t(cut.size()), kCharSetMac);
}

// The engine counts columns from 1 and the area from 0, hence the + 1. A view whose target is no
// field passes size 0.
void IE_ODBCImportItemView::SetKind(uint8_t kind)
{
    IE_ImportItemView::SetKind(kind);
    auto* area = dynamic_cast<IE_ODBCImportPlugIn*>(area_);
    if (CODBC_IE* engine = area ? area->Engine() : nullptr)
        engine->SetColumnConversion(int16_t(area_->IndexOf(this) + 1), kind,
                                    target_.IsField() ? target_.FieldLength() : int16_t(0));
}

// ---- export

IE_ODBCExportPlugIn::IE_ODBCExportPlugIn(VObject* dialog, ODBC_IE_Settings* settings, int32_t width, int32_t height)
    : IE_PlugIn(dialog, settings, false, width, height), odbc_(settings)
{
    FitStrip();
}

CODBC_IE* IE_ODBCExportPlugIn::Engine() const { return odbc_ ? odbc_->OdbcEngine() : nullptr; }

IE_ItemView* IE_ODBCExportPlugIn::MakeView(IE_Field* column, const IE_Item* target)
{
    IE_ItemView* v = new IE_ODBCExportItemView(this, column, target);
    v->FitToLength();
    return v;
}

std::string IE_ODBCExportPlugIn::NoneLabel() const { return OdbcText(kIEOdbcNoFieldItem); }

// The order matters: the views forget their columns and go before the columns are deleted, so that
// none is left pointing at a deleted one. Three outside columns give three placeholders and three
// views in the same order; without an engine the strip ends empty.
void IE_ODBCExportPlugIn::BuildColumnViews()
{
    for (IE_ItemView* v : Views())
        v->ForgetColumn();
    RemoveAll();
    odbc_->DeleteExportColumns();
    CODBC_IE* engine = Engine();
    const int16_t count = engine ? engine->GetColumnCount() : int16_t(0);
    for (int16_t n = 1; n <= count; ++n)
        odbc_->AppendExportColumn(Placeholder(odbc_->Engine()));
    for (IE_Field* c : odbc_->ExportColumns()) {
        // Each after the last.
        if (!Views().empty())
            SelectView(Views().back(), true, false);
        AddEntryView(c, false);
    }
    if (!Views().empty())
        ClickSelect(Views().front(), false, false);
}

// Puts a new column in the old one's place: one for the item's field, or a placeholder when the
// item is null or no field. The old column marks the place, so it is removed only after the
// insertion: rebinding B in A, B, C gives A, new, B, C and then A, new, C.
void IE_ODBCExportPlugIn::RebindView(IE_ItemView* view, const IE_Item* item)
{
    IE_Field* old = view->Column();
    std::unique_ptr<IE_Field> made;
    if (item && item->IsField())
        made = std::make_unique<IE_CritField>(std::make_unique<IE_Item>(*item), odbc_->Engine());
    else
        made = Placeholder(odbc_->Engine());
    made->width = made->DefaultWidth();
    IE_Field* column = made.get();
    // At the old one's place, which is the outside column's.
    odbc_->InsertExportColumn(std::move(made), old);
    if (old)
        odbc_->RemoveColumn(old);
    view->SetColumn(column);
    view->SetTarget(*column->item);
    IE_PlugIn::Rebind();
    Changed();
}

// Binds the selected view, or the first when none is selected, and moves the selection on, so that
// repeated calls fill the outside columns in order. At the last view the selection has nowhere to
// go, and a further call binds that view again. An empty strip, a field number below 1 or a
// subtable gives null and changes nothing.
IE_Field* IE_ODBCExportPlugIn::AddField(int16_t table, int16_t field, const std::string& label, bool notify)
{
    IE_ItemView* view = SelectedView() ? SelectedView() : (Views().empty() ? nullptr : Views().front());
    if (!view || field <= 0)
        return nullptr;
    const IE_Item item { table, field, label };
    if (item.FieldType() == kIESubtable)
        return nullptr;
    RebindView(view, &item);
    // The next column takes the next field.
    IE_ItemView* next = NextView(view);
    if (next) {
        SelectView(view, false, false);
        SelectView(next, true, notify);
    } else if (notify) {
        SelectView(view, true, true);
    }
    return view->Column();
}

// Binds the view under x and adds no column, since the strip must match the outside table; null
// when x meets no view.
IE_Field* IE_ODBCExportPlugIn::DropField(int16_t table, int16_t field, int32_t x)
{
    IE_ItemView* under = ViewAtX(x);
    const IE_Item item { table, field, {} };
    if (!under || field <= 0 || item.FieldType() == kIESubtable)
        return nullptr;
    RebindView(under, &item);
    return under->Column();
}

void IE_ODBCExportPlugIn::BindExportView(IE_ItemView* view, const IE_Item& item) { RebindView(view, &item); }

// Entry i goes onto view i; its name, kind and width are read only to get past them. A negative
// count or a stream that ends early gives false, and views bound until then stay bound.
bool IE_ODBCExportPlugIn::ReadMappings(VStream& s)
{
    int16_t count = 0;
    if (s.ReadWord(count) != 0 || count < 0)
        return false;
    const std::vector<IE_ItemView*> views = Views();
    for (int16_t i = 0; i < count; ++i) {
        int16_t t = 0, f = 0, width = 0;
        uint8_t kind = 0;
        std::string name;
        if (s.ReadWord(t) != 0 || s.ReadWord(f) != 0 || !GetStreamString(s, name) || s.ReadByte(kind) != 0
            || s.ReadWord(width) != 0)
            return false;
        // Tested after the whole entry is read, so the stream stays in step: with 3 entries and 2
        // views the third is read and dropped.
        if (size_t(i) >= views.size())
            continue;
        TableEntry* entry = t >= 1 && size_t(t) <= TableEntries().size() ? TableEntryOf(t) : nullptr;
        // An entry of table 0, a table or field number out of range, or a subtable leaves the view
        // its placeholder and does not stop the reading.
        if (!entry || !entry->fieldArray || f < 1 || f > FieldArrayCount(entry->fieldArray)
            || FieldArrayType(entry->fieldArray, f) == kIESubtable)
            continue;
        const IE_Item item { t, f, {} };
        RebindView(views[size_t(i)], &item);
    }
    return true;
}

// The null item makes a placeholder, so the outside columns after this one keep their places and
// fields.
void IE_ODBCExportPlugIn::UnbindView(IE_ItemView* view) { RebindView(view, nullptr); }

// ---- import

IE_ODBCImportPlugIn::IE_ODBCImportPlugIn(VObject* dialog, ODBC_IE_Settings* settings, int32_t width, int32_t height)
    : IE_PlugIn(dialog, settings, true, width, height), odbc_(settings)
{
}

CODBC_IE* IE_ODBCImportPlugIn::Engine() const { return odbc_ ? odbc_->OdbcEngine() : nullptr; }

IE_ItemView* IE_ODBCImportPlugIn::MakeView(IE_Field* column, const IE_Item* target)
{
    IE_ItemView* v = new IE_ODBCImportItemView(this, column, target);
    v->FitToLength();
    return v;
}

// The engine is told the conversion only when the base has given a column and a view lies at x.
IE_Field* IE_ODBCImportPlugIn::DropField(int16_t table, int16_t field, int32_t x)
{
    IE_Field* column = IE_PlugIn::DropField(table, field, x);
    IE_ItemView* view = column ? ViewAtX(x) : nullptr;
    if (CODBC_IE* engine = view ? Engine() : nullptr) {
        const IE_Item item { table, field, {} };
        engine->SetColumnConversion(int16_t(IndexOf(view) + 1), item.FieldType(), item.FieldLength());
    }
    return column;
}

IE_Field* IE_ODBCImportPlugIn::AddField(int16_t table, int16_t field, const std::string& label, bool notify)
{
    IE_Field* column = IE_PlugIn::AddField(table, field, label, notify);
    IE_ItemView* view = SelectedView();
    CODBC_IE* engine = Engine();
    if (!view || !engine)
        return column;
    const IE_Item item { table, field, label };
    const int16_t position = int16_t(IndexOf(view) + 1);
    // A field gives its own type and length. Otherwise the column's kind is used with size 0, and
    // without a column the engine is told nothing.
    if (item.IsField())
        engine->SetColumnConversion(position, item.FieldType(), item.FieldLength());
    else if (column)
        engine->SetColumnConversion(position, column->kind, 0);
    return column;
}
