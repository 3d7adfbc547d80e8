#include "data/report/QREnvironmentRestorer.h"

#include "data/report/QRDocument.h"
#include "forms/entry/EntryProcess.h"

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
    EntryProcessGlobals& p = CurrentEntryProcess();
    fModes[0] = p.dialogMode[0];
    fModes[1] = p.dialogMode[1];
    fModes[2] = p.remoteMode;
    fContext = p.currentEntryContext;
    fFrontDialog = p.frontDialogContext;
    fCallback = p.dialogCallback;
    if (p.dialogMode[0] && !p.dialogMode[1]) {
        // The outer context: the one in front of the process's windows, without the
        // editor dialog's own.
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
    p.dialogMode[0] = fModes[0];
    p.dialogMode[1] = fModes[1];
    p.remoteMode = fModes[2];
    p.currentEntryContext = fContext;
    p.frontDialogContext = fFrontDialog;
    p.dialogCallback = fCallback;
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
