// A report operation that opens a dialog of its own (a file dialog of an output, of
// the document's open and save, a print dialog) runs outside the report editor
// dialog's modal state: the restorer suspends that state for one operation and puts
// it back on every path. Restorers nest, each putting back what it found.
#pragma once

#include "forms/entry/DialogContext.h"
#include "forms/entry/EntryProcess.h"

#include <cstdint>

class CQR_Document;
class CQR_DocumentOwner;
class saisierec;

class CEnvironmentRestorer {
public:
    // The dialog of the document's owner (none outside an editor dialog).
    explicit CEnvironmentRestorer(const CQR_Document* document);
    explicit CEnvironmentRestorer(saisierec* dialog);
    ~CEnvironmentRestorer();
    CEnvironmentRestorer(const CEnvironmentRestorer&) = delete;
    CEnvironmentRestorer& operator=(const CEnvironmentRestorer&) = delete;

    bool Saved() const { return fDialog != nullptr; }

private:
    void Suspend();

    saisierec* fDialog = nullptr;
    // The process's dialog modes and its variables (the dialog's while in its scope).
    DialogScopeRecord fScope;
    uint8_t fEntryModes[3] = {};
    saisierec* fContext = nullptr;
    saisierec* fFrontDialog = nullptr;
    EntryDialogCallback fCallback = nullptr;
};

// The environment a formula of a report runs in: the editor dialog suspended as for
// any report operation, and the owner's own set up around it.
class CQR_FormulaEnvironment {
public:
    explicit CQR_FormulaEnvironment(CQR_Document* document);
    ~CQR_FormulaEnvironment();
    CQR_FormulaEnvironment(const CQR_FormulaEnvironment&) = delete;
    CQR_FormulaEnvironment& operator=(const CQR_FormulaEnvironment&) = delete;

private:
    CEnvironmentRestorer fRestorer;
    CQR_Document* fDocument;
    CQR_DocumentOwner* fOwner;
};
