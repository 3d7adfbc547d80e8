#include "data/report/QRDialog.h"

#include "data/report/QRArea.h"
#include "data/report/QREditorBars.h"
#include "data/report/QRPackage.h"
#include "data/report/QuickReportStart.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "framework/core/VEngine.h"
#include "framework/core/VSystem.h"
#include "framework/files/VResourceFile.h"
#include "storage/ModuleMgr.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <cstring>
#include <map>

namespace {

constexpr const char* kEditorForm = "NQR_Dialog";
constexpr const char* kFormattingForm = "NQR_Formatting";
constexpr const char* kAreaVariable = "nqr_area";
// The area's rectangle on the form (the object "nqr_area").
constexpr QRAreaRect kAreaRect { 10, 40, 620, 330 };

std::map<int16_t, Handle>& Remembered()
{
    static std::map<int16_t, Handle> documents;
    return documents;
}

Handle CopyHandle(Handle h)
{
    if (!h)
        return nullptr;
    const int32_t size = TbHandleGetSize(h);
    Handle copy = TbHandleNew(size);
    if (copy && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

// A table of the structure that its modules do not keep back.
bool UsableTable(int16_t table)
{
    if (!gEngine || table < 1 || table > gEngine->CountTables(false))
        return false;
    ModuleMgr* modules = TheModuleMgr();
    return modules == nullptr || modules->IsObjectAvailable(MakeOSType('F', 'I', '7', 'Q'), table);
}

} // namespace

// ---- the editor

CQuickReportDialog::CQuickReportDialog(int16_t table, Handle document, uint8_t hierarchy, uint8_t wizard,
    uint8_t search, uint8_t fourth)
    : VDial7Q(nullptr, kEditorForm), fTable(table), fHierarchy(hierarchy), fWizard(wizard), fSearch(search),
      fFourth(fourth)
{
    QRPendingEditor& pending = PendingReportEditor();
    pending.dialog = this;
    pending.table = table;
    pending.document = document;
}

CQuickReportDialog::~CQuickReportDialog()
{
    QRPendingEditor& pending = PendingReportEditor();
    if (pending.dialog == this) {
        pending = QRPendingEditor();
    }
    if (fAreaRoutine)
        SetFormAreaProc(kEditorForm, kAreaVariable, nullptr);
    fBars.reset();
    fArea.reset();
    if (fResult)
        TbHandleDispose(fResult);
}

void CQuickReportDialog::OnPreOpen()
{
    SetLong("nqr_hier", fHierarchy);
    SetLong("nqr_wizard", fWizard);
    SetLong("nqr_recherche", fSearch);
    SetLong("nqr_ud", fFourth);
}

void CQuickReportDialog::OnOpen()
{
    if (!CreatePlugIn(kAreaVariable))
        return;
    fBars = std::make_unique<CQR_EditorBars>(fArea.get(), gApplicationResFile);
    // Each round of the form draws the builder where the form puts "nqr_area", with
    // the editor's bars round it, and gives it and the bars the clicks made there.
    fAreaRoutine = true;
    SetFormAreaProc(kEditorForm, kAreaVariable, [this](DialogHandle dialog, int32_t message, intptr_t data) -> int32_t {
        CQR_BuilderPlugin* area = fArea.get();
        if (!area)
            return 0;
        TbRect r {};
        GetDialogObjectRect(dialog, kAreaVariable, &r);
        if (r.right <= r.left || r.bottom <= r.top)
            return 0;
        TbPoint screen { r.top, r.left };
        TbPortLocalToGlobal(&screen);
        fBars->Place(r, screen);
        const TbRect builder = fBars->BuilderRect();
        if (message == kDialogAreaDrawMessage) {
            // The builder's drawing sets its command states; the bars show them.
            fBars->DrawBackground();
            area->DrawAt(builder);
            fBars->FollowCommandStates();
            fBars->DrawBars();
            return 1;
        }
        if (message == kDialogAreaClickMessage && data) {
            const auto* click = reinterpret_cast<const DialogAreaClick*>(data);
            // The press's own modifiers (a right press comes as a control-click).
            const uint16_t modifiers = DialogAreaEvent().modifiers;
            const bool control = (modifiers & kModifierControl) != 0 || VSystem::IsControlKeyDown();
            const bool shift = (modifiers & kModifierShift) != 0 || VSystem::IsShiftKeyDown();
            if (fBars->PressAt(click->where, control, shift)) {
                // A command may have changed what the area and the bars show.
                fBars->DrawBackground();
                area->DrawAt(builder);
                fBars->FollowCommandStates();
                fBars->DrawBars();
                return 1;
            }
            const TbPoint inBuilder { int16_t(click->where.v - (builder.top - r.top)),
                                      int16_t(click->where.h - (builder.left - r.left)) };
            area->ClickAt(builder, inBuilder, click->doubleClick, control, shift);
            return 1;
        }
        return 0;
    });
}

CQR_BuilderPlugin* CQuickReportDialog::CreatePlugIn(const std::string& name)
{
    if (name != kAreaVariable)
        return nullptr;
    if (!fArea) {
        fArea = std::make_unique<CQR_BuilderPlugin>(false, fTable, kAreaRect);
        SetLong(kAreaVariable, int32_t(fArea->Reference()));
    }
    return fArea.get();
}

void CQuickReportDialog::OnObjectEvent(const std::string& object, int16_t)
{
    CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(uint32_t(GetLong(kAreaVariable)));
    if (object == "bFormat" && area) {
        CQR_AutoFormatDialog formatting(area);
        formatting.DoModal();
    } else if (object == "bMenu" && area) {
        // The builder's menu for the selection, under the mouse that chose "Report".
        TbPoint at {};
        TbMouseGetLocal(&at);
        TbPortLocalToGlobal(&at);
        area->ShowSelectionMenu(at);
    } else if (object == "bKind" && area) {
        area->SetReportKind(area->GetReportKind() == 0 ? 1 : 0);
    }
}

void CQuickReportDialog::Close()
{
    CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(uint32_t(GetLong(kAreaVariable)));
    if (!area)
        return;
    Handle h = TbHandleNew(0);
    if (h && !area->SaveDocument(h)) {
        TbHandleDispose(h);
        h = nullptr;
    }
    if (fResult)
        TbHandleDispose(fResult);
    fResult = h;
}

Handle CQuickReportDialog::TakeResult()
{
    Handle h = fResult;
    fResult = nullptr;
    return h;
}

// ---- the auto-format dialog

CQR_AutoFormatDialog::CQR_AutoFormatDialog(CQR_BuilderPlugin* area) : VDial7Q(nullptr, kFormattingForm), fArea(area) {}

void CQR_AutoFormatDialog::OnPreOpen()
{
    SetLong(kAreaVariable, fArea ? int32_t(fArea->Reference()) : 0);
}

void CQR_AutoFormatDialog::OnAccept()
{
    // The area the form names, if it still lives: bold titles and a grid of lines.
    CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(uint32_t(GetLong(kAreaVariable)));
    if (area) {
        const bool bold = GetLong("fmtBold") != 0, grid = GetLong("fmtGrid") != 0;
        for (int32_t c = 0; c < area->GetColumnCount(); ++c) {
            if (const CQR_FontInfo* title = area->GetLineStyle(c, -1)) {
                CQR_FontInfo style = *title;
                style.style = bold ? uint8_t(style.style | 1) : uint8_t(style.style & ~1);
                area->SetLineStyle(c, -1, style);
            }
            if (grid)
                area->SetCellBorders(c, -2, 63, 1, -2);
        }
    }
    End(1);
}

// ---- the road

void RunQuickReportDialog(int16_t table, bool newReport, uint8_t* accepted, uint8_t hierarchy, uint8_t wizard,
    uint8_t search, uint8_t fourth, Handle* result)
{
    if (result)
        *result = nullptr;
    bool ok = true;
    if (UsableTable(table)) {
        Handle start = newReport ? nullptr : RememberedReportDocument(table);
        CQuickReportDialog dialog(table, start, hierarchy, wizard, search, fourth);
        const int32_t ended = dialog.DoModal();
        // Whatever the user chose, the document as it was left.
        dialog.Close();
        ok = ended == 1;
        if (result)
            *result = CopyHandle(dialog.ResultDocument());
        if (!newReport) {
            Handle& kept = Remembered()[table];
            if (kept)
                TbHandleDispose(kept);
            kept = dialog.TakeResult();
        }
    }
    if (accepted)
        *accepted = ok ? 1 : 0;
}

Handle RememberedReportDocument(int16_t table)
{
    auto it = Remembered().find(table);
    return it == Remembered().end() ? nullptr : it->second;
}

void ForgetRememberedReportDocuments()
{
    for (auto& [table, h] : Remembered())
        if (h)
            TbHandleDispose(h);
    Remembered().clear();
}

void RunReportEditorOnTable(int16_t table)
{
    if (!UsableTable(table))
        return;
    // A table without a report of its own starts from the list of its fields; the
    // editor is where the user chose, so the run asks no print settings again.
    if (!RememberedReportDocument(table)) {
        CQR_BuilderPlugin start(true, table);
        if (FillSelectionReport(start.Document(), table)) {
            start.Document().askPrintSettings = 0;
            Handle h = TbHandleNew(0);
            if (h && start.SaveDocument(h))
                Remembered()[table] = h;
            else if (h)
                TbHandleDispose(h);
        }
    }
    uint8_t accepted = 0;
    RunQuickReportDialog(table, false, &accepted, 1, 1, 1, 1);
    // Print (the accepting button) runs the report as the editor left it.
    Handle document = RememberedReportDocument(table);
    if (!accepted || !document)
        return;
    CQR_BuilderPlugin run(true, table);
    if (run.LoadDocument(document))
        run.RunReport();
}
