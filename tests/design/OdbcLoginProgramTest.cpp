// A login that names no data source asks the user in the program's own form: with
// every layer of the program started, the shipped "OdbcLogin" form opens on the
// headless screen with the machine's data sources, and what the user enters there
// connects; Cancel connects nothing.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/net/odbc/OdbcFixture.h"

#include "app/ProgramMain.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "net/odbc/OdbcCommands.h"
#include "app/ProcessWindows.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormContext.h"
#include "host/Display.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

// The window maker below is a lambda without captures, so the mouse, the button to click and the
// text it reads go through these globals. gMouse points at a local of the child's body and is
// valid only while that body runs.
formtest::ScriptedMouse* gMouse = nullptr;
const char* gButton = "bOK";
std::string gShownSources;

class OdbcLoginProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base class prepares the run first; the data sources then exist before a test starts
        // its child process.
        DatabaseRunFixture::SetUp();
        odbctest::MakeDataSources();
    }
};

TEST_F(OdbcLoginProgramTest, TheFormAsksForTheDataSourceAndItsAnswerConnects)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("shipped", TbResourceGetByName("FO7Q"_os, PString("OdbcLogin").s) != nullptr);
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            // The user types the data source, the user and the password, then clicks.
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                // The standard window is made first. The maker then fills in the answers and
                // queues the click before it hands the window back, so the input is already
                // waiting when the dialog begins to run.
                VFormWindow* window = MakeStandardDialogWindow(request);
                uint8_t shown[256];
                GetDialogText(request.dialog, "tSources", shown);
                // GetDialogText gives a Pascal string: shown[0] is the length, and the text starts
                // one byte later.
                gShownSources.assign(reinterpret_cast<const char*>(shown + 1), shown[0]);
                SetDialogText(request.dialog, "vSource", "SevenQ");
                SetDialogText(request.dialog, "vUser", "ann");
                SetDialogText(request.dialog, "vPassword", "s3cret");
                TbRect r {};
                GetDialogObjectRect(request.dialog, gButton, &r);
                // The button's rectangle is relative to the window, while the mouse works in
                // screen coordinates, so the window's origin is added to the button's centre. With
                // a window at left 100 and a button from 20 to 80, the click lands at x = 100 +
                // (20 + 80) / 2 = 150.
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                                  int16_t(w->bounds.top + (r.top + r.bottom) / 2));
                return window;
            });
            ODBCCommands* session = CurrentOdbcSession(true);
            // Cancel is tried before OK because both logins use the same session: after a
            // successful login, IsConnected could no longer show that Cancel connected nothing.
            gButton = "bCancel";
            // With all three arguments null the login names no data source, and this is what
            // brings up the form.
            session->Login(nullptr, nullptr, nullptr);
            // The connection object has to exist and be unconnected. A null one reports false, so
            // a login that never got as far as making it does not pass for a cancelled one.
            testsupport::ChildReport("cancelled", session->GetConnection() != nullptr
                                                      && !session->GetConnection()->IsConnected());
            gButton = "bOK";
            session->Login(nullptr, nullptr, nullptr);
            CODBCDatabase* db = session->GetConnection();
            testsupport::ChildReport("connected", db != nullptr && db->IsConnected());
            testsupport::ChildReport("sources", gShownSources);
            testsupport::ChildReport("name", db != nullptr ? db->GetDisplayName() : std::string());
            // The maker is taken out before the body ends, since it clicks through gMouse, which
            // points at the local mouse.
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("shipped")) << "the form is compiled into the program's resource file";
    EXPECT_TRUE(run.Bool("cancelled")) << "Cancel connects nothing";
    EXPECT_TRUE(run.Bool("connected"));
    EXPECT_NE(run.Text("sources").find("SevenQ"), std::string::npos) << run.Text("sources");
    EXPECT_EQ(run.Text("name").find("s3cret"), std::string::npos) << "the password is never shown";
}

// The password field shows no character of the password: two passwords of one length
// draw the same pixels, while two user names of one length do not.
TEST_F(OdbcLoginProgramTest, ThePasswordIsNeverDrawn)
{
    MakeStructure();
    const std::filesystem::path folder = home.path();
    testsupport::ChildOutcome run = RunInNewProcess(
        [folder] {
            RunFormDialogsOnHeadlessScreen(true);
            // Opens the login form with the given user and password, draws it to the screen and
            // returns the colours inside one field, row by row. An empty result means that the
            // form did not open or the picture could not be saved or loaded.
            auto shot = [&](const char* user, const char* password, const char* field) -> std::vector<uint32_t> {
                DialogHandle dialog = NewDialogContext(true);
                SetDialogText(dialog, "vUser", user);
                SetDialogText(dialog, "vPassword", password);
                std::vector<uint32_t> pixels;
                if (!OpenDialog("OdbcLogin", nullptr, 2, 0, false, dialog, false))
                    return pixels;
                TbWindow* w = dialog->context->GetToolboxWindow();
                TbRect r {};
                GetDialogVariableRect(dialog, field, &r);
                // The order matters: the window is redrawn into its own port, the screen is marked
                // as changed, and only then are the windows composited onto the screen surface
                // that the picture is saved from.
                InvalidateWindowRect(w, w->port.portRect);
                dialog->context->DrawNow();
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                const std::filesystem::path png = folder / "login.png";
                if (testsupport::SaveScreenPng(png)) {
                    if (cairo_surface_t* saved = testsupport::LoadPngArgb(png)) {
                        // Two pixels are left off on each side, so the field's edge stays out of
                        // the comparison: a field from 10 to 26 is read from row 12 to row 23. The
                        // rectangle is relative to the window, hence the added bounds, and the
                        // mask drops the alpha byte.
                        for (int y = r.top + 2; y < r.bottom - 2; ++y)
                            for (int x = r.left + 2; x < r.right - 2; ++x)
                                pixels.push_back(testsupport::PixelAt(saved, w->bounds.left + x, w->bounds.top + y) & 0xFFFFFF);
                        cairo_surface_destroy(saved);
                    }
                }
                CloseDialog(dialog, false);
                return pixels;
            };
            // Counts dark pixels, those whose lowest colour byte is under 0x80: black (0x000000)
            // counts, white (0xFFFFFF) does not.
            auto inked = [](const std::vector<uint32_t>& p) {
                return std::count_if(p.begin(), p.end(), [](uint32_t c) { return (c & 0xFF) < 0x80; });
            };
            // The passwords have six characters each. The user names differ too, but only the
            // password field's pixels are returned, so they do not affect the result.
            const std::vector<uint32_t> a = shot("anne", "s3cret", "vPassword"), b = shot("bert", "qwerty", "vPassword");
            testsupport::ChildReport("drawn", int64_t(inked(a)));
            // Two failed shots would both be empty and compare equal, so an empty one is ruled out
            // first.
            testsupport::ChildReport("same", !a.empty() && a == b);
            // The counter-check: the password stays the same and two names of four characters are
            // compared in their own field, where the pixels must differ.
            const std::vector<uint32_t> c = shot("anne", "s3cret", "vUser"), d = shot("bert", "s3cret", "vUser");
            testsupport::ChildReport("usersDiffer", !c.empty() && c != d);
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    // Without this check, a password field that drew nothing at all would also make the two
    // passwords look alike.
    EXPECT_GT(run.Int("drawn"), 0) << "the field shows a mark for each character";
    EXPECT_TRUE(run.Bool("same")) << "two passwords draw alike";
    EXPECT_TRUE(run.Bool("usersDiffer")) << "the comparison sees the text of an ordinary field";
}

}  // namespace
