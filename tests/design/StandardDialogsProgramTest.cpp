// The framework's standard dialogs the way they run for a person at the screen: in
// the started program "xp_Confirm" opens from the program's own resources on the
// headless screen with its message, and a click on "bOK" or "bCancel" answers it;
// the other standard forms and the engine-object dialog's page titles are shipped.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "forms/entry/DialogRun.h"
#include "framework/windows/VStandardDialogs.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

formtest::ScriptedMouse* gMouse = nullptr;

// Clicks the button once the form's timer has run, as a person reads, then clicks.
class ClickedConfirm : public VConfirmDialog {
public:
    explicit ClickedConfirm(const char* button) : VConfirmDialog(nullptr), fButton(button) { }
    void OnOpen() override
    {
        SetText("vMessage", "Delete the record?");
        openInEngine = FormIsOpen();
        SetTimer(2);
        if (gMouse)
            gMouse->AdvanceTicks(5);
    }
    void OnEvent27(int16_t) override
    {
        SetTimer(0);
        message = GetText("vMessage");
        const TbRect r = GetObjectRect(fButton);
        TbWindow* w = TbWindowFromId(GetWindow());
        if (gMouse && w)
            gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2), int16_t(w->bounds.top + (r.top + r.bottom) / 2));
    }
    bool openInEngine = false;
    std::string message;

private:
    const char* fButton;
};

struct PString {
    explicit PString(const char* text)
    {
        s[0] = uint8_t(std::strlen(text));
        std::memcpy(s + 1, text, s[0]);
    }
    uint8_t s[256] = {};
};

using StandardDialogsProgramTest = DatabaseRunFixture;

TEST_F(StandardDialogsProgramTest, TheConfirmationIsAnsweredByTheButtonClicked)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            for (const char* form : { kAskDialogForm, kAlertDialogForm, kConfirmDialogForm, kEngineObjectDialogForm })
                testsupport::ChildReport(std::string("shipped ") + form,
                                         TbResourceGetByName("FO7Q"_os, PString(form).s) != nullptr);
            testsupport::ChildReport("page titles", int64_t(TbStringListCount(kEngineObjectPagesList)));
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            for (const char* button : { "bOK", "bCancel" }) {
                ClickedConfirm dialog(button);
                const int32_t result = dialog.DoModal(0, 1);
                const std::string b = button;
                testsupport::ChildReport(b + " result", result);
                testsupport::ChildReport(b + " open", dialog.openInEngine);
                testsupport::ChildReport(b + " message", dialog.message);
            }
            gMouse = nullptr;
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    for (const char* form : { kAskDialogForm, kAlertDialogForm, kConfirmDialogForm, kEngineObjectDialogForm })
        EXPECT_TRUE(out.Bool(std::string("shipped ") + form)) << form << " is compiled into the program's resources";
    EXPECT_EQ(2, out.Int("page titles"));
    EXPECT_TRUE(out.Bool("bOK open")) << "the form runs open in its dialog context";
    EXPECT_EQ("Delete the record?", out.Text("bOK message"));
    EXPECT_EQ(1, out.Int("bOK result"));
    EXPECT_EQ(0, out.Int("bCancel result"));
}

} // namespace
