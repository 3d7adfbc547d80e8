// The internal-dialog base run through the scripted dialog provider: the object that
// closed the form reaches the hook and decides the answer, Cancel answers 0, a process
// told to quit leaves the loop with 0, a dialog that did not open is never shown, and a
// floating dialog gets its window kind and deletes itself once it has ended.
#include "language/code/InternalDialog.h"

#include "language/runtime/LanguageProcess.h"
#include "language/services/WindowServices.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records the hooks that the dialog base calls, so the tests can check their order and the answer
// a run gives. A modal run opens the form, loops over scripted steps and passes each closing
// object to OnObjectEvent, whose result becomes the answer unless the form was cancelled. A
// floating dialog receives its steps one at a time through DeliverModelessDialogEvent and deletes
// itself when the hook reports the end. Destruction is therefore counted in a static, which each
// test resets, as the object cannot be asked afterwards.
class Probe : public ADial7Q {
public:
    using ADial7Q::ADial7Q;
    ~Probe() override { ++destroyed; }
    void OnBeforeOpen() override { calls.push_back("before"); }
    void OnOpened() override
    {
        calls.push_back("opened");
        Variables()["vName"] = "start";
    }
    void OnEnded(bool flag) override { calls.push_back(flag ? "ended cancelled" : "ended"); }
    int32_t OnObjectEvent(int16_t, const std::string& object, bool, bool* ended) override
    {
        calls.push_back("object " + object);
        seenEnding = IsEndingObject(object);
        if (keepOpen)
            *ended = false;
        if (object == "bDone")
            *ended = true;
        return object == "bOK" ? 7 : 3;
    }
    void OnIdle(int32_t, int32_t, int32_t) override { calls.push_back("idle"); }
    void Drop() { DropContext(); }

    std::vector<std::string> calls;
    bool seenEnding = false;
    bool keepOpen = false;
    static int destroyed;
};
int Probe::destroyed = 0;

class InternalDialogTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        // The count is static and would otherwise include the probes destroyed in earlier tests.
        Probe::destroyed = 0;
    }
    void TearDown() override
    {
        // The lambda installed by the floating test refers to a local vector of that test, so it
        // must not stay behind for later callers.
        gWindowServices = WindowServices{};
        InterpreterFixture::TearDown();
    }
};

TEST_F(InternalDialogTest, TheClosingObjectDecidesTheAnswer)
{
    interptest::RecordingDialogsScope scope;
    scope.dialogs.Push(DialogScriptStep::Form("FormulaEditor", {{"vName", "typed"}}, "bOK"));
    Probe dialog("FormulaEditor");
    // The 7 is what OnObjectEvent returns for bOK; another object would give 3. The hook leaves
    // `ended` alone here, and the modal loop ends on its own account.
    EXPECT_EQ(7, dialog.Run());
    EXPECT_EQ((std::vector<std::string>{"before", "opened", "object bOK", "ended"}), dialog.calls);
    EXPECT_TRUE(dialog.seenEnding) << "the ending object is known while the hook runs";
    EXPECT_FALSE(dialog.IsEndingObject("bOK")) << "and forgotten after the loop";
    ASSERT_EQ(1u, scope.dialogs.shown.size());
    EXPECT_EQ("start", scope.dialogs.shown[0].variables["vName"]) << "the form shows the dialog's variables";
    EXPECT_EQ("typed", dialog.Variables()["vName"]) << "and hands back what was entered";

    // Cancel: the flag is set and the answer is 0 whatever the hook said.
    Probe cancelled("FormulaEditor");
    // The one scripted step was used by the first dialog, so this form is cancelled. The variable
    // keeps the value set in OnOpened.
    EXPECT_EQ(0, cancelled.Run());
    EXPECT_EQ("ended cancelled", cancelled.calls.back());
    EXPECT_EQ("start", cancelled.Variables()["vName"]);
}

TEST_F(InternalDialogTest, ADialogThatCannotRunAnswersZero)
{
    interptest::RecordingDialogsScope scope;
    Probe noForm("");
    EXPECT_EQ(0, noForm.Run());
    Probe noHandle("FormulaEditor");
    // Without its context the dialog refuses each way in: the loop, a full run and opening as a
    // floating window.
    noHandle.Drop();
    EXPECT_EQ(0, noHandle.ModalLoop());
    EXPECT_EQ(0, noHandle.Run());
    EXPECT_FALSE(noHandle.OpenModeless("FormulaEditor"));
    EXPECT_TRUE(scope.dialogs.shown.empty()) << "nothing was shown";

    // A process told to quit leaves the loop before the form shows.
    scope.dialogs.Push(DialogScriptStep::Form("FormulaEditor", {}, "bOK"));
    Probe quitting("FormulaEditor");
    // Opening and looping are called separately here, so that the quit flag can be set between
    // them.
    ASSERT_TRUE(quitting.RunModal("FormulaEditor"));
    CurrentLanguageProcess().quitting = true;
    EXPECT_EQ(0, quitting.ModalLoop());
    // The process is shared with the rest of the test, so the flag is cleared again at once.
    CurrentLanguageProcess().quitting = false;
    EXPECT_TRUE(scope.dialogs.shown.empty());
}

TEST_F(InternalDialogTest, EventsSetTheSkipFlagAndReachTheIdleHook)
{
    Probe dialog("FormulaEditor");
    // Event 17 sets the skip flag without calling the idle hook; the exact list below shows that
    // one of the three events reaches it.
    EXPECT_TRUE(dialog.HandleEvent(0, 0, 17, 0));
    EXPECT_TRUE(dialog.SkipFlag());
    EXPECT_TRUE(dialog.HandleEvent(0, 0, 18, 0));
    EXPECT_TRUE(dialog.HandleEvent(0, 0, 3, 0));
    EXPECT_EQ((std::vector<std::string>{"idle"}), dialog.calls);
    EXPECT_EQ(kInternalDialogWindowKindNumber, dialog.WindowKind());
    uint8_t owner[32] = {};
    const uint32_t value = 0xA1B2C3D4;
    // The owner value is four bytes at offset 24 of the window record, copied in native byte
    // order. A null record gives 0.
    std::memcpy(owner + 24, &value, 4);
    EXPECT_EQ(value, ADialWindowDesc(owner).OwnerValue());
    EXPECT_EQ(0u, ADialWindowDesc(nullptr).OwnerValue());
    TbRect r{1, 2, 3, 4};
    dialog.InitialRect(&r);
    // The rectangle starts with a sum of 10, so a sum of 0 shows that the call overwrote it.
    EXPECT_EQ(0, r.top + r.left + r.bottom + r.right);
}

TEST_F(InternalDialogTest, AFloatingDialogLivesUntilItHasEnded)
{
    interptest::RecordingDialogsScope scope;
    std::vector<std::pair<void*, OSType>> attached;
    gWindowServices.AttachWindowKind = [&](void* window, OSType kind) { attached.emplace_back(window, kind); };
    // Made with new and not deleted by the test, because a floating dialog deletes itself when it
    // ends.
    auto* dialog = new Probe("FieldSelect");
    ASSERT_TRUE(dialog->OpenModeless("FieldSelect"));
    ASSERT_EQ(1u, attached.size());
    EXPECT_EQ(dialog, attached[0].first);
    EXPECT_EQ(kInternalDialogWindowKind, attached[0].second);
    EXPECT_EQ(1, OpenModelessDialogCount());

    scope.dialogs.Push(DialogScriptStep::Form("FieldSelect", {}, "bAdd"));
    // The object bAdd does not set `ended`, so the dialog stays alive and its calls may still be
    // read.
    EXPECT_TRUE(DeliverModelessDialogEvent(dialog));
    EXPECT_EQ(0, Probe::destroyed) << "an object that does not end it";
    EXPECT_EQ("object bAdd", dialog->calls.back());
    scope.dialogs.Push(DialogScriptStep::Form("FieldSelect", {}, "bDone"));
    // The hook sets `ended` for bDone, so the dialog is gone after this call and the pointer must
    // no longer be followed.
    EXPECT_TRUE(DeliverModelessDialogEvent(dialog));
    EXPECT_EQ(1, Probe::destroyed);
    EXPECT_EQ(0, OpenModelessDialogCount());
    // The old pointer serves just as a key to look up; with no open dialog under it, the call
    // still answers true.
    EXPECT_TRUE(DeliverModelessDialogEvent(dialog)) << "a dialog that is gone is not touched";
}

} // namespace
