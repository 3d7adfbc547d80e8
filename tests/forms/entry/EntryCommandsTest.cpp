// The page, selection, entry and resizing commands on the running form's entry
// context, called as a method calls them: pages and selections are clamped, the
// resizing values are checked (48), rejecting outside an entry event raises -4 and
// closing a window that is not the process's raises 69.
#include "tests/forms/runtime/FormFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "app/SystrayNotify.h"
#include "forms/entry/EntryCommands.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/saisierec.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;

class EntryCommandsTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        RegisterEntryCommands();
        // Three pages with one object each.
        ObjectDesc a;
        a.name = "a";
        form_ = MakeForm({ {}, { a }, { a }, { a } }, 0);
        formrec::EditorFields fields {};
        formrec::GrowRecord(form_, formrec::EditorFieldsOffset(3) + formrec::kEditorFieldsSize);
        formrec::SetEditorFields(form_, fields);
        context_ = std::make_unique<saisierec>(form_, true, fTable);
        saved_ = CurrentEntryProcess().currentEntryContext;
        CurrentEntryProcess().currentEntryContext = context_.get();
    }
    void TearDown() override
    {
        CurrentEntryProcess().currentEntryContext = saved_;
        context_.reset();
        UnregisterEntryCommands();
        Registers().pendingLanguageError = 0;
        FormFixture::TearDown();
    }
    // The runtime error the call left (0 none), cleared for the next.
    static int16_t Run(cmdtest::CallBuilder& b)
    {
        Registers().pendingLanguageError = 0;
        CommandBody body = RegisteredCommandBody(b.Call().number);
        EXPECT_NE(body, nullptr) << b.Call().number;
        if (body)
            body(b.Call());
        const int16_t error = Registers().pendingLanguageError;
        Registers().pendingLanguageError = 0;
        return error;
    }
    Handle form_ = nullptr;
    std::unique_ptr<saisierec> context_;
    saisierec* saved_ = nullptr;
};

TEST_F(EntryCommandsTest, PagesAreClampedToTheFormsPages)
{
    ASSERT_EQ(formrec::PageCount(context_->Form()), 3);
    struct Case {
        int32_t page;
        int16_t pending;
    } cases[] = { { 0, 1 }, { -5, 1 }, { 2, 2 }, { 3, 3 }, { 9, 3 } };
    for (const Case& c : cases) {
        cmdtest::CallBuilder b(kCmdGotoPage);
        b.Long(c.page);
        EXPECT_EQ(Run(b), 0);
        EXPECT_EQ(context_->pendingPage_, c.pending) << c.page;
    }
    // From the pending last page there is no next; from the first no previous.
    cmdtest::CallBuilder next(kCmdNextPage);
    Run(next);
    EXPECT_EQ(context_->pendingPage_, 3);
    context_->pendingPage_ = 1;
    cmdtest::CallBuilder previous(kCmdPreviousPage);
    Run(previous);
    EXPECT_EQ(context_->pendingPage_, 1);
    Run(next);
    EXPECT_EQ(context_->pendingPage_, 2);
}

TEST_F(EntryCommandsTest, TheSelectionIsClampedAndNothingSelectedReadsMinusOneAndMinusTwo)
{
    struct Case {
        int32_t start, end;
        int16_t wantStart, wantEnd;
    } cases[] = { { 1, 5, 0, 4 }, { 0, 3, 0, 2 }, { 3, 40000, 2, 32000 }, { -7, 32001, 0, 32000 } };
    for (const Case& c : cases) {
        cmdtest::CallBuilder b(kCmdHighlightText);
        b.Long(c.start).Long(c.end);
        EXPECT_EQ(Run(b), 0);
        EXPECT_EQ(context_->selectionStart_, c.wantStart) << c.start;
        EXPECT_EQ(context_->selectionEnd_, c.wantEnd) << c.end;
    }
    for (const char* name : { "vStart", "vEnd" }) {
        LanguageValueRecord v = MakeLong(99);
        ASSERT_TRUE(SetVariable(kScopeProcess, v, PString(name), 0));
    }
    cmdtest::CallBuilder get(kCmdGetHighlight);
    get.Variable("vStart").Variable("vEnd");
    Run(get);
    EXPECT_EQ(Var(kScopeProcess, "vStart").Long(), -1);
    EXPECT_EQ(Var(kScopeProcess, "vEnd").Long(), -2);
}

TEST_F(EntryCommandsTest, ResizingValuesOutsideTheirRangeRaise48AndStoreNothing)
{
    struct Case {
        const char* what;
        std::function<void(cmdtest::CallBuilder&)> params;
        int16_t number;
        int16_t error;
    } cases[] = {
        { "anchor offsets", [](cmdtest::CallBuilder& b) { b.Long(10).Long(20); }, kCmdSetFormAnchor, 0 },
        { "a negative offset", [](cmdtest::CallBuilder& b) { b.Long(-1).Long(20); }, kCmdSetFormAnchor, 48 },
        { "an offset past 32,000", [](cmdtest::CallBuilder& b) { b.Long(1).Long(32001); }, kCmdSetFormAnchor, 48 },
        { "an empty name", [](cmdtest::CallBuilder& b) { b.Text("").Long(1).Long(1); }, kCmdSetFormAnchor, 48 },
        { "a name of 32 characters", [](cmdtest::CallBuilder& b) { b.Text(std::string(32, 'n')).Long(1).Long(1); },
            kCmdSetFormAnchor, 48 },
        { "a minimum past 32,000", [](cmdtest::CallBuilder& b) { b.Bool(true).Long(32001); },
            kCmdSetFormHorizontalResizing, 48 },
        { "a negative maximum", [](cmdtest::CallBuilder& b) { b.Bool(true).Long(0).Long(-1); },
            kCmdSetFormVerticalResizing, 48 },
    };
    for (const Case& c : cases) {
        cmdtest::CallBuilder b(c.number);
        c.params(b);
        EXPECT_EQ(Run(b), c.error) << c.what;
    }
    formrec::EditorFields fields {};
    ASSERT_TRUE(formrec::GetEditorFields(context_->Form(), &fields));
    EXPECT_EQ(fields.sizes[4], 10) << "only the accepted anchor was stored";
    EXPECT_EQ(fields.sizes[5], 20);

    cmdtest::CallBuilder named(kCmdSetFormAnchor);
    named.Text("a").Long(5).Long(6);
    EXPECT_EQ(Run(named), 0);
    cmdtest::CallBuilder fixed(kCmdSetFormHorizontalResizing);
    fixed.Bool(false).Long(100).Long(900);
    EXPECT_EQ(Run(fixed), 0);
    ASSERT_TRUE(formrec::GetEditorFields(context_->Form(), &fields));
    EXPECT_EQ(fields.sizeObjectName[0], 1);
    EXPECT_EQ(fields.sizes[4], -5) << "an object's offsets are kept negated";
    EXPECT_EQ(fields.sizes[5], -6);
    EXPECT_EQ(fields.fixedWidth, 1) << "not resizable";
    EXPECT_EQ(fields.sizes[0], 100);
    EXPECT_EQ(fields.sizes[1], 900);
}

TEST_F(EntryCommandsTest, RejectOutsideAnEntryEventAndClosingAnotherWindowAreErrors)
{
    cmdtest::CallBuilder reject(kCmdRejectEntry);
    EXPECT_EQ(Run(reject), -4);
    context_->eventDepth_ = 1;
    EXPECT_EQ(Run(reject), 0);
    EXPECT_EQ(context_->refusal_, 1);
    context_->eventDepth_ = 0;

    TbWindow* other = TbWindowNew(TbRect { 40, 40, 100, 200 }, reinterpret_cast<const uint8_t*>("\x05other"), false,
        false, false, 0);
    ASSERT_NE(other, nullptr);
    cmdtest::CallBuilder close(kCmdCloseWindow);
    close.Long(int32_t(other->id));
    EXPECT_EQ(Run(close), kErrNotAWindowOfTheProcess);
    cmdtest::CallBuilder unknown(kCmdCloseWindow);
    unknown.Long(123456);
    EXPECT_EQ(Run(unknown), kErrNotAWindowOfTheProcess);
    TbWindowDispose(other);
}

TEST_F(EntryCommandsTest, TheEntryCharacterAndThePlatform)
{
    cmdtest::CallBuilder set(kCmdSetEntryCharacter);
    set.Text("#x");
    Run(set);
    cmdtest::CallBuilder get(kCmdGetEntryCharacter);
    get.Result(MakeText("", 0));
    Run(get);
    Str255 text = {};
    ASSERT_TRUE(GetValueText(get.ResultValue(), text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "#");
    LanguageValueRecord v = MakeLong(0);
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vPlatform"), 0));
    cmdtest::CallBuilder platform(kCmdPlatformInfo);
    platform.Variable("vPlatform");
    Run(platform);
    EXPECT_EQ(Var(kScopeProcess, "vPlatform").Long(), 3) << "stored methods test for this value";
}

TEST_F(EntryCommandsTest, ATrayNotificationShowsTheProgramsIconWithItsBalloon)
{
    cmdtest::CallBuilder none(kCmdTrayNotification);
    none.Text("Title").Text("Text");
    Run(none);
    EXPECT_EQ(CurrentLanguageProcess().okCode, 0) << "no icon before start-up made it";
    CreateSystrayIcon();
    ASSERT_NE(TheSystrayIcon(), nullptr);
    EXPECT_TRUE(TheSystrayIcon()->AutoHide()) << "start-up turns auto-hide on";
    cmdtest::CallBuilder b(kCmdTrayNotification);
    b.Text("Backup").Text("The backup is done.").Long(3);
    Run(b);
    EXPECT_EQ(CurrentLanguageProcess().okCode, 1);
    EXPECT_TRUE(TheSystrayIcon()->IsShown());
    EXPECT_EQ(TheSystrayIcon()->BalloonTimeout(), 3000u);
    EXPECT_EQ(TheSystrayIcon()->Record().title, "Backup");
    EXPECT_EQ(TheSystrayIcon()->Record().text, "The backup is done.");
    DeleteSystrayIcon();
}

} // namespace
