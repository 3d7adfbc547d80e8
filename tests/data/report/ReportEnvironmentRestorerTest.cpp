// The restorer around a report's own dialogs: inside the report editor dialog the
// process leaves dialog mode for the operation and comes back to it, restorers nest,
// and outside any editor dialog nothing changes.
#include "data/report/QRDocument.h"
#include "data/report/QREnvironmentRestorer.h"
#include "forms/entry/EntryProcess.h"

#include <gtest/gtest.h>

namespace {

struct DialogOwner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
    saisierec* EditorDialog() const override { return dialog; }
    saisierec* dialog = nullptr;
};

saisierec* Fake(uintptr_t n) { return reinterpret_cast<saisierec*>(n); }

void EditorCallback(void*, EntryCallbackRecord*, ConstStringPtr, int32_t, bool) {}
void InnerCallback(void*, EntryCallbackRecord*, ConstStringPtr, int32_t, bool) {}

TEST(ReportEnvironmentRestorer, NestedRestorersEachPutBackWhatTheyFound)
{
    EntryProcessGlobals& p = CurrentEntryProcess();
    const EntryProcessGlobals saved = p;
    p.dialogMode[0] = 1;
    p.dialogMode[1] = 0;
    p.remoteMode = 1;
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
        EXPECT_EQ(p.dialogMode[0], 0) << "the file dialog runs as an ordinary modal dialog";
        EXPECT_EQ(p.remoteMode, 0);
        EXPECT_EQ(p.currentEntryContext, Fake(0x20)) << "in the outer context";
        EXPECT_EQ(p.frontDialogContext, nullptr);
        EXPECT_EQ(p.dialogCallback, nullptr) << "the default dialog callback";
        p.dialogMode[1] = 1; // what the inner operation's own dialog sets
        p.dialogCallback = InnerCallback;
        {
            CEnvironmentRestorer inner(&d);
            EXPECT_TRUE(inner.Saved());
            EXPECT_EQ(p.dialogMode[1], 1) << "not in dialog mode by the pair's rule: left as it is";
            EXPECT_EQ(p.dialogCallback, InnerCallback);
            p.dialogCallback = nullptr;
        }
        EXPECT_EQ(p.dialogMode[1], 1) << "the inner one puts back what it found";
        EXPECT_EQ(p.dialogCallback, InnerCallback);
        p.dialogMode[1] = 0;
    }
    EXPECT_EQ(p.dialogMode[0], 1) << "the editor dialog goes on with its own modes";
    EXPECT_EQ(p.remoteMode, 1);
    EXPECT_EQ(p.currentEntryContext, Fake(0x10));
    EXPECT_EQ(p.frontDialogContext, Fake(0x10));
    EXPECT_EQ(p.dialogCallback, EditorCallback) << "the editor dialog's callback is back";

    // A document outside any editor dialog passes through unchanged.
    DialogOwner outside;
    CQR_Document e(&outside, 1);
    {
        CEnvironmentRestorer r(&e);
        EXPECT_FALSE(r.Saved());
        EXPECT_EQ(p.dialogMode[0], 1);
        EXPECT_EQ(p.currentEntryContext, Fake(0x10));
        EXPECT_EQ(p.dialogCallback, EditorCallback);
    }
    CEnvironmentRestorer none(static_cast<const CQR_Document*>(nullptr));
    EXPECT_FALSE(none.Saved());
    p = saved;
}

} // namespace
