// The report editor: a modal dialog on the internal form "NQR_Dialog" whose report area
// "nqr_area" holds the document being edited. Each table remembers the document last
// edited for it; the editor starts from it (unless asked for a new report) and stores
// the edited document back at every close, accepted or not. "NQR_Formatting" is the
// companion auto-format dialog on an area.
#pragma once

#include "engine/database/VDial7Q.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>

class CQR_BuilderPlugin;
class CQR_EditorBars;

class CQuickReportDialog : public VDial7Q {
public:
    // Becomes the current editor dialog, with the table and the starting document
    // (null: none; not taken) pending for the area the form makes.
    CQuickReportDialog(int16_t table, Handle document, uint8_t hierarchy, uint8_t wizard, uint8_t search,
        uint8_t fourth);
    ~CQuickReportDialog() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    // The form's area: made on the object's rectangle when the form opens.
    CQR_BuilderPlugin* CreatePlugIn(const std::string& name);
    // Saves the document of the live area "nqr_area" names as the result document.
    void Close();

    CQR_BuilderPlugin* Area() const { return fArea.get(); }
    // The editor's own menu bar and tool bars round the builder (null before the form
    // opened, or when their layout is missing).
    CQR_EditorBars* Bars() const { return fBars.get(); }
    Handle ResultDocument() const { return fResult; }
    // The result document passes to the caller.
    Handle TakeResult();

private:
    std::unique_ptr<CQR_BuilderPlugin> fArea;
    std::unique_ptr<CQR_EditorBars> fBars;
    Handle fResult = nullptr;
    bool fAreaRoutine = false;  // the form's area routine is this dialog's
    int16_t fTable;
    uint8_t fHierarchy, fWizard, fSearch, fFourth;
};

class CQR_AutoFormatDialog : public VDial7Q {
public:
    explicit CQR_AutoFormatDialog(CQR_BuilderPlugin* area);
    void OnPreOpen() override;
    void OnAccept() override;

private:
    CQR_BuilderPlugin* fArea;
};

// Runs the editor on a table. An unusable table opens nothing and reports accepted.
// The result document goes to the table's remembered document unless `newReport`;
// `result`, when given, receives a copy of it (null when there was none).
void RunQuickReportDialog(int16_t table, bool newReport, uint8_t* accepted, uint8_t hierarchy, uint8_t wizard,
    uint8_t search, uint8_t fourth, Handle* result = nullptr);

// The table's remembered report document (null: none; the table keeps it).
Handle RememberedReportDocument(int16_t table);
// Frees every remembered document (the structure closes).
void ForgetRememberedReportDocuments();

// The user environment's report item: the editor on the current table (starting from
// the list of its fields when it has no report yet); accepted, the report is run.
void RunReportEditorOnTable(int16_t table);
