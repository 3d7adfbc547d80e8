/*
 * Hooks the report code into the program's menu, commands, selectors, plug-in packages and
 * structure closing, and takes those hooks out again. It also builds and runs a report of a
 * table's selection. Installing chains onto the structure closing callback already present, and
 * releasing puts that callback back if the chain is still on top. The three file-level functions
 * around the callback share the saved one.
 */
#include "data/report/QuickReportStart.h"

#include "app/services/DatabaseServices.h"
#include "app/services/MenuBarServices.h"
#include "data/report/QRAreaCommands.h"
#include "data/report/QRDialog.h"
#include "data/report/QRPackage.h"
#include "plugins/gateway/PluginLoader.h"
#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"

#include <functional>
#include <vector>

namespace {

bool gInstalled = false;
std::function<void()> gClosingBefore;

// The remembered reports belong to the structure's tables: they go with it.
void ClosingWithReports()
{
    // Reports are forgotten before the earlier callback runs, so they go while that callback's own
    // closing work is still to come.
    ForgetRememberedReportDocuments();
    if (gClosingBefore)
        gClosingBefore();
}

bool ClosingIsOurs()
{
    // A std::function cannot be compared with a function, so the stored pointer is taken out and
    // compared. An empty callback or another kind of callable gives null here and counts as not
    // ours.
    auto* closing = gDatabaseServices.StructureClosing.target<void (*)()>();
    return closing != nullptr && *closing == ClosingWithReports;
}

std::string ToStd(const VString& s)
{
    // Room for two bytes per character and a terminator: a name of 10 characters gets 22 bytes.
    std::vector<char> buffer(size_t(s.GetLength()) * 2 + 2);
    s.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
    return buffer.data();
}

// The menu's document tells nobody: it lives for one run.
class SelectionReportOwner : public CQR_DocumentOwner {
public:
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

} // namespace

bool FillSelectionReport(CQR_Document& document, int16_t table)
{
    // Table numbers start at 1, so with 5 tables 0 and 6 are refused before the engine is asked
    // for a name.
    if (!gEngine || table < 1 || table > gEngine->CountTables(false))
        return false;
    VStr<255> tableName;
    gEngine->GetTableName(tableName, table, false);
    const int16_t fields = gEngine->CountFields(table, false);
    for (int16_t f = 1; f <= fields; ++f) {
        VStr<255> fieldName;
        gEngine->GetFieldName(fieldName, table, f, false);
        const int16_t type = gEngine->GetFieldType(table, f, false);
        // Pictures, blobs and subtables do not make a column of this list.
        if (type == kQRTypePicture || type == kQRTypeSubtable || type == 30)
            continue;
        // Adding at the current count keeps structure order without gaps when a field was skipped.
        document.AddFieldColumn(document.ColumnCount(), "[" + ToStd(tableName) + "]" + ToStd(fieldName));
    }
    if (document.ColumnCount() == 0)
        return false;
    document.SetLineSubtotals(0, -3, kQRCount);
    document.SetHeaderText(false, 0, ToStd(tableName));
    document.SetHeaderText(false, 2, "#p/#d");
    return true;
}

void RunSelectionReport(int16_t table)
{
    // Declared before the document, so it outlives the document that points to it.
    SelectionReportOwner owner;
    CQR_Document document(&owner, table);
    if (FillSelectionReport(document, table))
        document.Run();
}

void InstallQuickReport()
{
    gInstalled = true;
    // The report item opens the editor on the current table.
    TheMenuBarServices().runQuickReport = RunReportEditorOnTable;
    RegisterReportCommands();
    RegisterReportSelectors();
    RegisterBuiltInPackage("7Q Quick Report", kReportPackageResource, CQuickReportPackage::Entry, -1);
    // A second install must not save our own callback as the earlier one, or closing would call
    // itself without end.
    if (!ClosingIsOurs()) {
        gClosingBefore = gDatabaseServices.StructureClosing;
        gDatabaseServices.StructureClosing = ClosingWithReports;
    }
}

void ReleaseQuickReport()
{
    gInstalled = false;
    // If someone chained on after us, their callback stays in place.
    if (ClosingIsOurs()) {
        gDatabaseServices.StructureClosing = gClosingBefore;
        gClosingBefore = nullptr;
    }
    if (TheMenuBarServices().runQuickReport == RunReportEditorOnTable)
        TheMenuBarServices().runQuickReport = nullptr;
    UnregisterBuiltInPackage(kReportPackageResource);
    UnregisterReportSelectors();
    UnregisterReportCommands();
    delete CQuickReportPackage::Current();
    ForgetRememberedReportDocuments();
}

bool QuickReportInstalled() { return gInstalled; }
