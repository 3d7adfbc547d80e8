#include "data/report/QREnvironmentRestorer.h"

#include "data/report/QRDocument.h"
#include "forms/entry/EntryProcess.h"
#include "language/runtime/LanguageProcess.h"

CEnvironmentRestorer::CEnvironmentRestorer(const CQR_Document* document)
    : CEnvironmentRestorer(document && document->Owner() ? document->Owner()->EditorDialog() : nullptr)
{
}

CEnvironmentRestorer::CEnvironmentRestorer(saisierec* dialog) : fDialog(dialog)
{
    if (fDialog)
        Suspend();
}

void CEnvironmentRestorer::Suspend()
{
    // In the dialog's scope the process runs with the dialog's variables and modes:
    // the operation gets the process's own back, and its modes cleared.
    const LanguageProcessState& language = CurrentLanguageProcess();
    const bool inDialogMode = language.dialogSetCurrent && !language.dialogForceSwitch;
    SuspendDialogScope(nullptr, fScope);
    EntryProcessGlobals& p = CurrentEntryProcess();
    fEntryModes[0] = p.dialogMode[0];
    fEntryModes[1] = p.dialogMode[1];
    fEntryModes[2] = p.remoteMode;
    fContext = p.currentEntryContext;
    fFrontDialog = p.frontDialogContext;
    fCallback = p.dialogCallback;
    if (inDialogMode || (p.dialogMode[0] && !p.dialogMode[1])) {
        // The outer context: the one in front of the process's windows, without the
        // editor dialog's own, and the default dialog callback.
        p.currentEntryContext = p.frontEntryContext;
        p.frontDialogContext = nullptr;
        p.dialogCallback = nullptr;
        p.dialogMode[0] = p.dialogMode[1] = 0;
        p.remoteMode = 0;
    }
}

CEnvironmentRestorer::~CEnvironmentRestorer()
{
    if (!fDialog)
        return;
    EntryProcessGlobals& p = CurrentEntryProcess();
    p.dialogMode[0] = fEntryModes[0];
    p.dialogMode[1] = fEntryModes[1];
    p.remoteMode = fEntryModes[2];
    p.currentEntryContext = fContext;
    p.frontDialogContext = fFrontDialog;
    p.dialogCallback = fCallback;
    ResumeDialogScope(nullptr, fScope);
}

CQR_FormulaEnvironment::CQR_FormulaEnvironment(CQR_Document* document)
    : fRestorer(document), fDocument(document),
      fOwner(document && document->formulaEnvironments++ == 0 ? document->Owner() : nullptr)
{
    if (fOwner)
        fOwner->EnterFormulaEnvironment(*fDocument);
}

CQR_FormulaEnvironment::~CQR_FormulaEnvironment()
{
    if (fOwner)
        fOwner->LeaveFormulaEnvironment(*fDocument);
    if (fDocument)
        --fDocument->formulaEnvironments;
}
