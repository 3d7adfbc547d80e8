// The restorer around a report's own dialogs: inside the report editor dialog the
// process leaves dialog mode for the operation and comes back to it, restorers nest,
// and outside any editor dialog nothing changes.
#include "data/report/QRDocument.h"
#include "data/report/QREnvironmentRestorer.h"
#include "forms/entry/EntryProcess.h"
#include "language/runtime/LanguageProcess.h"

#include <gtest/gtest.h>

namespace {

// The document's owner is where the restorer can learn of an editor dialog. The two owners in the
// test differ in nothing but this pointer, and the restorer saves for the one with a dialog and
// not for the one whose pointer stays null.
struct DialogOwner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
    saisierec* EditorDialog() const override { return dialog; }
    saisierec* dialog = nullptr;
};

// Made-up addresses serve as identities: the test compares them and must not dereference them.
saisierec* Fake(uintptr_t n) { return reinterpret_cast<saisierec*>(n); }

// Two empty callbacks that the test tells apart by address, to see which level's callback is in
// place.
void EditorCallback(void*, EntryCallbackRecord*, ConstStringPtr, int32_t, bool) {}
void InnerCallback(void*, EntryCallbackRecord*, ConstStringPtr, int32_t, bool) {}

V7QVariables* FakeTable(uintptr_t n) { return reinterpret_cast<V7QVariables*>(n); }

TEST(ReportEnvironmentRestorer, NestedRestorersEachPutBackWhatTheyFound)
{
    EntryProcessGlobals& p = CurrentEntryProcess();
    LanguageProcessState& language = CurrentLanguageProcess();
    // The globals belong to the process and are shared with other tests, so they are copied before
    // the test overwrites them.
    const EntryProcessGlobals saved = p;
    V7QVariables* const savedTable = language.processTable;
    V7QVariables* const savedOuter = language.outerTable;
    // In the editor dialog's scope: its variables and the dialog's modes.
    language.internalDialogs = true;
    language.dialogSetCurrent = true;
    language.dialogForceSwitch = false;
    language.processTable = FakeTable(0x100);
    language.outerTable = FakeTable(0x200);
    p.remoteMode = 1;
    // The current context and the front dialog are both the editor dialog, 0x10, and 0x20 is the
    // context outside it. Leaving dialog mode therefore shows as 0x10 changing to 0x20.
    p.currentEntryContext = Fake(0x10);
    p.frontDialogContext = Fake(0x10);
    p.frontEntryContext = Fake(0x20);
    p.dialogCallback = EditorCallback;
    DialogOwner inDialog;
    inDialog.dialog = Fake(0x10);
    CQR_Document d(&inDialog, 1);
    {
        CEnvironmentRestorer outer(&d);
        EXPECT_TRUE(outer.Saved());
        EXPECT_FALSE(language.internalDialogs) << "the file dialog runs as an ordinary modal dialog";
        EXPECT_FALSE(language.dialogSetCurrent);
        EXPECT_EQ(language.processTable, FakeTable(0x200)) << "with the process's own variables";
        EXPECT_EQ(p.remoteMode, 0);
        EXPECT_EQ(p.currentEntryContext, Fake(0x20)) << "in the outer context";
        EXPECT_EQ(p.frontDialogContext, nullptr);
        EXPECT_EQ(p.dialogCallback, nullptr) << "the default dialog callback";
        // What the inner operation's own dialog sets: its callback, a forced switch.
        language.dialogSetCurrent = true;
        language.dialogForceSwitch = true;
        p.dialogCallback = InnerCallback;
        {
            CEnvironmentRestorer inner(&d);
            EXPECT_TRUE(inner.Saved());
            EXPECT_TRUE(language.dialogForceSwitch) << "not in dialog mode by the modes' rule: left as it is";
            EXPECT_EQ(p.dialogCallback, InnerCallback);
            // Changes made while the inner restorer lives. Its destructor has to undo them, or the
            // two checks after the block fail.
            p.dialogCallback = nullptr;
            language.dialogForceSwitch = false;
        }
        EXPECT_TRUE(language.dialogForceSwitch) << "the inner one puts back what it found";
        EXPECT_EQ(p.dialogCallback, InnerCallback);
        // With this false, the true expected after the block can come only from the outer
        // restorer's destructor.
        language.dialogSetCurrent = false;
        language.dialogForceSwitch = false;
    }
    EXPECT_TRUE(language.internalDialogs) << "the editor dialog goes on with its own modes";
    EXPECT_TRUE(language.dialogSetCurrent);
    EXPECT_FALSE(language.dialogForceSwitch);
    EXPECT_EQ(language.processTable, FakeTable(0x100)) << "and its variables";
    EXPECT_EQ(p.remoteMode, 1);
    EXPECT_EQ(p.currentEntryContext, Fake(0x10));
    EXPECT_EQ(p.frontDialogContext, Fake(0x10));
    EXPECT_EQ(p.dialogCallback, EditorCallback) << "the editor dialog's callback is back";

    // A document outside any editor dialog passes through unchanged.
    DialogOwner outside;
    // The globals still hold the editor dialog's state here, so a restorer that wrongly left
    // dialog mode would be noticed.
    CQR_Document e(&outside, 1);
    {
        CEnvironmentRestorer r(&e);
        EXPECT_FALSE(r.Saved());
        EXPECT_TRUE(language.dialogSetCurrent);
        EXPECT_EQ(language.processTable, FakeTable(0x100));
        EXPECT_EQ(p.currentEntryContext, Fake(0x10));
        EXPECT_EQ(p.dialogCallback, EditorCallback);
    }
    // The cast gives the null the type of a document pointer. A null document is treated like one
    // outside a dialog: nothing is saved.
    CEnvironmentRestorer none(static_cast<const CQR_Document*>(nullptr));
    EXPECT_FALSE(none.Saved());
    // The checks above are EXPECTs, so a failure still reaches this cleanup. The last restorer is
    // destroyed after these lines, and having saved nothing it has nothing to put over them.
    p = saved;
    language.internalDialogs = language.dialogSetCurrent = language.dialogForceSwitch = false;
    language.processTable = savedTable;
    language.outerTable = savedOuter;
}

} // namespace
