// The editor dialogs of an import from or an export to a table of an outside data
// source: the forms "Import" and "Export" on their page 7, where "a_TableName" chooses
// the outside table (element 1 stands for none), "v_DataSourceName" shows the data
// source and "b_BrowseDataSource" chooses another one.
#pragma once

#include "data/io/IE_Dialogs.h"

class IE_ODBCExportPlugIn;
class ODBC_IE_Settings;

class ODBC_IE_ImportDialog : public IE_ImportDialog {
public:
    explicit ODBC_IE_ImportDialog(ODBC_IE_Settings* settings);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void UpdateOKButton() override;
    void BrowseFile() override;
    void ShowFormat() override { }
    // The outside table's page in place of the file's tabs.
    void ShowAdvancedTabs() override;
    IE_PlugIn* CreatePlugIn(const std::string& areaName) override;

private:
    ODBC_IE_Settings* odbc_;
};

class ODBC_ExportDialog : public IE_ExportDialog {
public:
    explicit ODBC_ExportDialog(ODBC_IE_Settings* settings);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void BrowseFile() override;
    void ShowFormat() override { }
    void ShowAdvancedTabs() override;
    // One column view per outside column, bound to a field or to none.
    IE_PlugIn* CreatePlugIn(const std::string& areaName) override;
    // Every view bound to the field of its place; every view unbound.
    void AddAllFields() override;
    void RemoveAllColumns() override;

protected:
    void TakeLoadedSettings(VStream& stream) override;

private:
    void BuildColumnViews();
    // The area's views made again, one per outside column, each given the field the
    // settings' column of its place names.
    void MapColumnsOntoViews(IE_ODBCExportPlugIn& area);
    ODBC_IE_Settings* odbc_;
};

// The outside tables into "a_TableName" (element 1 the none item, then the data
// source's list), the settings' table selected; a stored table the data source no
// longer lists is told. Shared by both dialogs.
void FillOdbcTablePopup(VDial7Q& dialog, ODBC_IE_Settings& settings);
