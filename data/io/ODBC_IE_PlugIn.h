// The editor's area over a table of an outside data source. An export has one column
// view per column of the outside table, in its order: each starts over a placeholder
// column of no field (labelled with item 58 of 'STR#' 1095) and is bound to a field
// by the dialog or by its menu; the column's name on the data source is drawn below
// the field's, with its type as the tip. An import's columns are the outside table's;
// the kind each is given is the conversion the rows are read with.
#pragma once

#include "data/io/IE_PlugIn.h"

class CODBC_IE;
class VStream;
class ODBC_IE_Settings;
struct ColumnsInfo;

// 'STR#' 1095 item 58: the label of an outside column bound to no field.
inline constexpr int16_t kIEOdbcStrings = 1095;
inline constexpr int16_t kIEOdbcNoFieldItem = 58;
// The zone of an outside column's name, below the field's.
inline constexpr int16_t kIEZoneOutsideName = 5;

class IE_ODBCExportItemView : public IE_ExportItemView {
public:
    using IE_ExportItemView::IE_ExportItemView;
    void Draw(VPainter& painter) override;
    int16_t HitZone(const VPoint& point) const override;
    std::string TipText(int16_t zone) const override;
    // The outside column's position (from 1): the view's among the views.
    int16_t Position() const;
    const ColumnsInfo* OutsideColumn() const;
};

class IE_ODBCImportItemView : public IE_ImportItemView {
public:
    using IE_ImportItemView::IE_ImportItemView;
    // The import column's kind, and the conversion of its outside column.
    void SetKind(uint8_t kind) override;
};

class IE_ODBCExportPlugIn : public IE_PlugIn {
public:
    IE_ODBCExportPlugIn(VObject* dialog, ODBC_IE_Settings* settings, int32_t width, int32_t height);
    // The export's columns made again: one placeholder per outside column, the first
    // view selected.
    void BuildColumnViews();
    // Binds the selected view's outside column (else the first's) to the field; the
    // view after it becomes the selected one, for the next field.
    IE_Field* AddField(int16_t table, int16_t field, const std::string& label, bool notify) override;
    // A field dropped on an outside column binds that column to it.
    IE_Field* DropField(int16_t table, int16_t field, int32_t x) override;
    void BindExportView(IE_ItemView* view, const IE_Item& item) override;
    std::string NoneLabel() const override;
    void UnbindView(IE_ItemView* view) override;
    // Mappings as the settings write them: the view of each place whose mapping names
    // a table and a field the structure has is bound to that field; the others stay
    // unbound, and mappings past the last view are read and dropped. False when the
    // stream ends inside a mapping (the views read so far keep their fields).
    bool ReadMappings(VStream& stream);
    CODBC_IE* Engine() const;

protected:
    IE_ItemView* MakeView(IE_Field* column, const IE_Item* target) override;

private:
    // The view's column replaced by one of that item (a placeholder without a field).
    void RebindView(IE_ItemView* view, const IE_Item* item);
    ODBC_IE_Settings* odbc_;
};

class IE_ODBCImportPlugIn : public IE_PlugIn {
public:
    IE_ODBCImportPlugIn(VObject* dialog, ODBC_IE_Settings* settings, int32_t width, int32_t height);
    // The field bound as the base binds it; the outside column is then read as the
    // field's kind and length (without a field, as the column's kind).
    IE_Field* AddField(int16_t table, int16_t field, const std::string& label, bool notify) override;
    // A field dropped on a column binds it as the base does, with the same conversion.
    IE_Field* DropField(int16_t table, int16_t field, int32_t x) override;
    CODBC_IE* Engine() const;

protected:
    IE_ItemView* MakeView(IE_Field* column, const IE_Item* target) override;

private:
    ODBC_IE_Settings* odbc_;
};
