// The file dialogs of the import and export editor, on the forms "Import" and "Export"
// of the program's resource file. Each edits one IE_Settings that its caller owns: the
// format, the file, the field and record delimiters, the columns, and for an import the
// mode, for an export the records (selection or all).
//
// The columns are the column views of the form's area "ImportView" or "ExportView"
// (data/io/IE_PlugIn.h), which the dialog makes when it opens; "v_Columns" also holds
// them as text (one title per column, an import column with its field after "->").
// The fields of the table are the elements of the pop-up "l_Fields" (element 1 the
// table, the fields after it).
#pragma once

#include "engine/database/VDial7Q.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IE_Field;
class VView;
class IE_PlugIn;
class IE_Settings;
class VStream;

// The display forms of delimiter codes: 1 characters, 2 decimal, 3 hexadecimal.
std::string FormatDelimiterCodes(const uint8_t value[4], int16_t display);
// At most three codes are kept, so the value stays zero-terminated.
void ParseDelimiterCodes(const std::string& text, int16_t display, uint8_t value[4]);
// The entry of a labelled-values list ('dLST') whose bytes equal the value, else the
// last ("other") one; 0 when the list is missing or empty.
int16_t DelimiterListEntry(int16_t listId, const uint8_t value[4]);

// The name of an encoding offered as a name and a description: the text before the
// first "(", without the spaces that end it.
std::string StripEncodingLabel(const std::string& text);

// One tab of the advanced pages: its label (an item of 'STR#' 432), its icon less 430
// and the page of the form it shows.
struct IE_TabEntry {
    uint8_t label = 0;
    uint8_t icon = 0;
    uint8_t page = 0;
};
// The tabs of a format's advanced pages ('xMAP' 431 to 439); the own format has the
// first of the delimited import's tabs only.
std::vector<IE_TabEntry> IE_TabMap(bool importing, uint8_t format);

// A structure of more tables offers no new table for an import.
inline constexpr int16_t kIEMostTablesForNew = 254;

class IE_Dialog : public VDial7Q {
public:
    IE_Dialog(IE_Settings* settings, const char* form);
    ~IE_Dialog() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccept() override;
    bool IsAcceptingObject(const std::string& object) const override;
    // A line of "l_Fields" dropped on the area: its field taken as Add takes it, at the
    // place the area was given the drop.
    void OnDrop(const std::string& target, const std::string& source) override;

    IE_Settings* Settings() const { return settings_; }
    virtual bool Importing() const = 0;
    // The form's area and the area made for it when the dialog opens (null for a name
    // the dialog has no area for).
    const char* AreaName() const { return Importing() ? "ImportView" : "ExportView"; }
    virtual IE_PlugIn* CreatePlugIn(const std::string& areaName);
    IE_PlugIn* Area() const { return area_; }

    // The form's objects shown again from the settings.
    void LoadFromSettings();
    void ShowPath();
    void ShowDelimiters();
    virtual void ShowColumns() = 0;
    virtual void UpdateOKButton() = 0;
    virtual void ChangeFormat(uint8_t oldFormat, uint8_t newFormat) = 0;
    virtual void BrowseFile() = 0;
    virtual void AddSelectedField() = 0;
    virtual void AddAllFields() = 0;
    virtual void RemoveAllColumns() = 0;
    virtual void ShowFormat();
    // With the advanced option the tabs of the format's pages ("t_Page"), else page 1
    // alone; the page a tab (from 1) shows.
    virtual void ShowAdvancedTabs();
    virtual int16_t PageForTab(int32_t tab) const;
    // The XML options' DTD choices and the title, from the settings.
    void ShowDtdChoices();
    void ShowTitle();
    void ShowOptions();
    // b_Save: the settings into a settings file ('7QSI'), which replaces an old one
    // only once it is whole. b_Load: a settings file read back; a file of another
    // type, or one that does not open, is ignored.
    void SaveSettings();
    void LoadSettings();
    // What a settings file read gives the dialog.
    virtual void TakeLoadedSettings(VStream& stream) = 0;

protected:
    // "a_Table": the structure's tables; choosing another one starts its columns anew.
    void FillTablePopup();
    void ChangeTable(int16_t table);
    void FillFieldList();
    // Line 2 and after of l_Fields: the field it stands for, 0 for none.
    int16_t SelectedField() const;
    // The delimiter text typed into the variable, taken when it differs.
    bool OnDelimiterText(const std::string& text, uint8_t value[4], int16_t listId);
    void OnDelimiterPopup(const std::string& popup, uint8_t value[4], int16_t listId);
    void ShowRecordCount();
    // The user has design access and the structure room for another table.
    bool CanCreateTable() const;
    bool HoldsVariable(const char* name) const;
    // The area's views made again when they are not those of the columns.
    void SyncArea(const std::vector<IE_Field*>& columns);
    // The format pop-ups of the form (an import has the boolean one only): filled and
    // disabled; then showing the formats of the columns selected in the area; a choice
    // in one of them given to those columns (false for another object).
    void FillFormatPopups();
    void ShowFormatPopups();
    bool OnFormatPopup(const std::string& object);
    // The objects of the advanced pages: the title, the column titles, the first line,
    // how codes are shown, the XML options; false for another object.
    bool OnOptionObject(const std::string& object);
    // The file chooser of that filter: the file's full path and its name with its
    // extension; false when cancelled.
    bool ChooseFile(const char* filter, std::string& fullPath, std::string& name);
    // An import reads its file again with what changed, and binds the fields in order.
    void ReadFileAgain();
    int16_t CodeDisplay() const;
    // Form mode ("t_Mode" tab 2): the columns come from a form of the table
    // ("l_Form"); the field mode's columns are kept meanwhile and come back when field
    // mode does for the same table. Another table or format discards them.
    void ShowMode();
    // The forms of the table whose resource the structure has and whose access group
    // lets the current user in, in the table's order.
    void FillFormList();
    void ColumnsForFormMode();
    void ChangeMode(bool formMode);
    void SaveColumns();
    bool RestoreColumns();
    void DiscardSavedColumns();

    IE_Settings* settings_;
    // The area lives in a frame of the window's size, so that its frames have their
    // places in the window.
    std::unique_ptr<VView> areaHost_;
    IE_PlugIn* area_ = nullptr;
    std::string areaName_; // the area given its routine
    // Each format pop-up's lines (alpha, number, date, time, boolean); none for a
    // pop-up the dialog does not have.
    std::vector<std::string> formatLines_[5];
    // The field mode's columns while form mode is on: the table, then the columns.
    Handle savedColumns_ = nullptr;
    // The table's form index (from 1) of each line of "l_Form".
    std::vector<int16_t> formLines_;
    // Where the area was last given a drop (its x), until the dialog takes it.
    bool dropPlaced_ = false;
    int32_t dropX_ = 0;
};

class IE_ImportDialog : public IE_Dialog {
public:
    explicit IE_ImportDialog(IE_Settings* settings);
    bool Importing() const override { return true; }
    void OnPreOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void ShowColumns() override;
    void UpdateOKButton() override;
    void ChangeFormat(uint8_t oldFormat, uint8_t newFormat) override;
    void BrowseFile() override;
    void AddSelectedField() override;
    void AddAllFields() override;
    void RemoveAllColumns() override;
    void ShowFormat() override;
    void TakeLoadedSettings(VStream& stream) override;
};

class IE_ExportDialog : public IE_Dialog {
public:
    explicit IE_ExportDialog(IE_Settings* settings);
    bool Importing() const override { return false; }
    void OnPreOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void ShowColumns() override;
    void UpdateOKButton() override;
    void ChangeFormat(uint8_t oldFormat, uint8_t newFormat) override;
    void BrowseFile() override;
    void AddSelectedField() override;
    void AddAllFields() override;
    void RemoveAllColumns() override;
    void TakeLoadedSettings(VStream& stream) override;
};
