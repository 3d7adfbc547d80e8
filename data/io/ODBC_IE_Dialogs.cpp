/*
 * Lets the user choose an outside table and line its columns up with fields. Both dialogs fill the
 * table pop-up before they open and then go to page 7. Browsing connects through the settings and
 * refills the pop-up; a chosen table goes to the engine first, and the column display follows from
 * it. In the export dialog the settings own the columns and the area's views point at them, so a
 * rebuild detaches the views first, and bindings worth keeping are carried across it in a memory
 * stream.
 */
#include "data/io/ODBC_IE_Dialogs.h"

#include "app/DialogArrays.h"
#include "data/io/IE_Field.h"
#include "data/io/ODBC_IE.h"
#include "data/io/ODBC_IE_PlugIn.h"
#include "framework/files/VHandleStream.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/text/IndexedStrings.h"
#include "net/odbc/OdbcDatabase.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kOdbcTexts = 1095;  // 'STR#': item 59, the none element of the table pop-up
constexpr int16_t kNoTableItem = 59;
constexpr int16_t kOdbcPage = 7;
constexpr char kTableGone[] = "This table does not exist on the data source anymore";

std::string NoTableText()
{
    Str255 s = {};
    GetIndexedString(s, kOdbcTexts, kNoTableItem);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The report keeps the whole text, while the alert takes a string whose length byte stops at 255:
// of a 300-byte text the first 255 bytes are shown.
void Alert(const std::string& text)
{
    IEReports().push_back({ 0, 0, 0, text, 0 });
    Str255 p = {};
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    AlertDialog(p);
}

std::string EngineTable(ODBC_IE_Settings& settings)
{
    std::string name;
    if (CODBC_IE* e = settings.OdbcEngine())
        e->GetTableName(name);
    return name;
}

// The chosen element's table; empty for element 1 or none.
std::string ChosenTable(const VDial7Q& dialog)
{
    const std::vector<std::string> items = SplitDialogArray(dialog.GetText("a_TableName.items"));
    const int32_t chosen = dialog.GetLong("a_TableName");
    // Pop-up elements count from 1 and the vector from 0, so element 2, the first real table, is
    // items[1]. A choice past the end gives the empty name, as the none element does.
    return chosen >= 2 && size_t(chosen) <= items.size() ? items[size_t(chosen - 1)] : std::string();
}

void ShowDataSource(VDial7Q& dialog, ODBC_IE_Settings& settings)
{
    CODBCDatabase* db = settings.Connection();
    dialog.SetText("v_DataSourceName", db ? db->DataSourceName() : std::string());
}

} // namespace

void FillOdbcTablePopup(VDial7Q& dialog, ODBC_IE_Settings& settings)
{
    std::vector<std::string> items { NoTableText() };
    if (CODBC_IE* e = settings.OdbcEngine())
        for (const std::string& name : e->GetTableList())
            items.push_back(name.substr(0, 255));
    dialog.SetLongText("a_TableName.items", JoinDialogArray(items));
    const std::string stored = EngineTable(settings).empty() ? settings.givenTableName : EngineTable(settings);
    // Element 1 stays selected unless a listed name matches the stored one exactly; a match at
    // items[3] selects element 4. A stored name with 1 still selected therefore means that the
    // table is not listed.
    int32_t selected = 1;
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i] == stored)
            selected = int32_t(i + 1);
    dialog.SetLong("a_TableName", selected);
    if (!stored.empty() && selected == 1)
        Alert(kTableGone);
}

// ---- import

ODBC_IE_ImportDialog::ODBC_IE_ImportDialog(ODBC_IE_Settings* settings) : IE_ImportDialog(settings), odbc_(settings) { }

void ODBC_IE_ImportDialog::OnPreOpen()
{
    FillOdbcTablePopup(*this, *odbc_);
    // The base of the file dialogs without their format pop-up.
    IE_Dialog::OnPreOpen();
}

void ODBC_IE_ImportDialog::OnOpen()
{
    IE_Dialog::OnOpen();
    GotoPage(kOdbcPage);
    ShowDataSource(*this, *odbc_);
}

IE_PlugIn* ODBC_IE_ImportDialog::CreatePlugIn(const std::string& areaName)
{
    return areaName == "ImportView" ? new IE_ODBCImportPlugIn(this, odbc_, 380, 72) : nullptr;
}

void ODBC_IE_ImportDialog::ShowAdvancedTabs()
{
    ShowObject("t_Page", false);
    ShowObject("ck_Advanced", false);
    GotoPage(kOdbcPage);
    ShowDataSource(*this, *odbc_);
}

void ODBC_IE_ImportDialog::OnObjectEvent(const std::string& object, int16_t event)
{
    if (object == "b_BrowseDataSource") {
        BrowseFile();
        ShowColumns();
        UpdateOKButton();
        return;
    }
    if (object == "a_TableName") {
        const std::string name = ChosenTable(*this);
        if (name.empty())
            return; // the none element changes nothing
        // The name is kept and the columns are made again only once the engine has taken the
        // table. When it refuses, the engine has no table and UpdateOKButton turns OK off.
        if (CODBC_IE* e = odbc_->OdbcEngine(); e && e->SetTable(name)) {
            odbc_->givenTableName = name;
            odbc_->ReanalyseImportFile();
            odbc_->ImportColumnsFromTable();
        }
        ShowColumns();
        UpdateOKButton();
        return;
    }
    IE_ImportDialog::OnObjectEvent(object, event);
}

// OK needs an outside table in both cases. With createTable set that is enough; otherwise a target
// table and at least one column bound to a field are needed too, so table 3 with two unbound
// columns leaves OK off.
void ODBC_IE_ImportDialog::UpdateOKButton()
{
    // The rows of an outside table are not counted before the run.
    bool bound = false;
    for (IE_Field* c : odbc_->ImportColumns())
        bound = bound || (c->item && c->item->IsField());
    CODBC_IE* e = odbc_->OdbcEngine();
    EnableObject("b_OK", e && e->HasTable() && (odbc_->table > 0 || odbc_->createTable)
                             && (bound || odbc_->createTable));
}

// The false keeps the process's login from being borrowed. A result of 1 (failed) or 2 (cancelled)
// leaves the pop-up and the data source's name as they were.
void ODBC_IE_ImportDialog::BrowseFile()
{
    if (odbc_->PrepareImport(false) != 0)
        return;
    FillOdbcTablePopup(*this, *odbc_);
    ShowDataSource(*this, *odbc_);
}

// ---- export

ODBC_ExportDialog::ODBC_ExportDialog(ODBC_IE_Settings* settings) : IE_ExportDialog(settings), odbc_(settings) { }

void ODBC_ExportDialog::OnPreOpen()
{
    FillOdbcTablePopup(*this, *odbc_);
    IE_Dialog::OnPreOpen();
}

void ODBC_ExportDialog::OnOpen()
{
    IE_Dialog::OnOpen();
    GotoPage(kOdbcPage);
    ShowDataSource(*this, *odbc_);
}

IE_PlugIn* ODBC_ExportDialog::CreatePlugIn(const std::string& areaName)
{
    if (areaName != "ExportView")
        return nullptr;
    auto* area = new IE_ODBCExportPlugIn(this, odbc_, 380, 72);
    // A project's columns go onto the outside columns of their places.
    MapColumnsOntoViews(*area);
    return area;
}

// BuildColumnViews deletes the settings' export columns, so their mappings are written to a memory
// handle first and read back onto the new views. With no columns, or when the writing fails, the
// views stay as built, bound to no field.
void ODBC_ExportDialog::MapColumnsOntoViews(IE_ODBCExportPlugIn& area)
{
    Handle mappings = odbc_->ExportColumns().empty() ? nullptr : TbHandleNew(0);
    if (mappings) {
        VHandleStream out(mappings);
        bool written = out.OpenWriting() == 0 && odbc_->WriteFieldMappings(out);
        out.CloseWriting(true);
        if (!written) {
            TbHandleDispose(mappings);
            mappings = nullptr;
        }
    }
    area.BuildColumnViews();
    if (!mappings)
        return;
    {
        // The block ends the stream's life before the handle it reads is disposed of.
        VHandleStream in(mappings);
        if (in.OpenReading() == 0) {
            area.ReadMappings(in);
            in.CloseReading();
        }
    }
    TbHandleDispose(mappings);
    if (!area.Views().empty())
        area.ClickSelect(area.Views().front(), false, false);
}

void ODBC_ExportDialog::TakeLoadedSettings(VStream& stream)
{
    auto* area = dynamic_cast<IE_ODBCExportPlugIn*>(Area());
    // The columns the views show go with the settings read.
    if (area)
        for (IE_ItemView* v : area->Views())
            v->ForgetColumn();
    IE_ExportDialog::TakeLoadedSettings(stream);
    if (area)
        MapColumnsOntoViews(*area);
}

// Leaves the outside columns bound to no field. Without an export area there are no views to
// detach, and the columns are deleted directly.
void ODBC_ExportDialog::BuildColumnViews()
{
    if (auto* area = dynamic_cast<IE_ODBCExportPlugIn*>(Area()))
        area->BuildColumnViews();
    else
        odbc_->DeleteExportColumns();
}

// The rebuild clears old bindings, so outside columns left over when the fields run out stay
// unbound. With field 1 a text, 2 a subtable, 3 a number and three views, the first view takes
// field 1, the second field 3 and the third none.
void ODBC_ExportDialog::AddAllFields()
{
    auto* area = dynamic_cast<IE_ODBCExportPlugIn*>(Area());
    if (!area) {
        IE_ExportDialog::AddAllFields();
        return;
    }
    area->BuildColumnViews();
    TableEntry* t = TableEntryOf(odbc_->table);
    const int16_t fields = t && t->fieldArray ? FieldArrayCount(t->fieldArray) : int16_t(0);
    const std::vector<IE_ItemView*> views = area->Views();
    int16_t field = 1;
    for (IE_ItemView* v : views) {
        // The fields in order, a subtable skipped.
        while (field <= fields && FieldArrayType(t->fieldArray, field) == kIESubtable)
            ++field;
        if (field > fields)
            break;
        area->BindExportView(v, IE_Item { odbc_->table, field++, {} });
    }
}

// The strip must keep one view per outside column, so removing means building it again with
// placeholders.
void ODBC_ExportDialog::RemoveAllColumns() { BuildColumnViews(); }

void ODBC_ExportDialog::ShowAdvancedTabs()
{
    ShowObject("t_Page", false);
    ShowObject("ck_Advanced", false);
}

void ODBC_ExportDialog::OnObjectEvent(const std::string& object, int16_t event)
{
    if (object == "t_Mode")
        return;
    if (object == "b_BrowseDataSource") {
        BrowseFile();
        ShowColumns();
        UpdateOKButton();
        return;
    }
    if (object == "a_TableName") {
        const std::string name = ChosenTable(*this);
        if (name.empty())
            return;
        // Fields are bound by column position, so the bindings made for the earlier table are
        // dropped by the rebuild below.
        if (CODBC_IE* e = odbc_->OdbcEngine())
            e->SetTable(name);
        BuildColumnViews();
        ShowColumns();
        UpdateOKButton();
        return;
    }
    IE_ExportDialog::OnObjectEvent(object, event);
}

void ODBC_ExportDialog::BrowseFile()
{
    if (odbc_->PrepareExport(false) != 0)
        return;
    FillOdbcTablePopup(*this, *odbc_);
    BuildColumnViews();
    ShowDataSource(*this, *odbc_);
}
