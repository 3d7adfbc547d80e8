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
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

// The window maker captures nothing, so the test hands it the mouse and the button to click
// through these globals and gets the listed sources back the same way. They are used inside the
// child process; what the parent checks travels by ChildReport.
formtest::ScriptedMouse* gMouse = nullptr;
const char* gButton = "bOK";
std::string gShownSources;

class OdbcLoginDialogTest : public DatabaseRunFixture {
protected:
    // The ini files and their environment variables are set before the test starts its child
    // process, so the child inherits them.
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        odbctest::MakeDataSources();
    }
};

TEST_F(OdbcLoginDialogTest, TheFormAsksForTheDataSourceAndItsAnswerConnects)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("shipped", TbResourceGetByName("FO7Q"_os, PString("OdbcLogin").s) != nullptr);
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            // The mouse is a local of this lambda, so the maker that uses this pointer is taken
            // out before the lambda ends.
            gMouse = &mouse;
            // The user types the data source, the user and the password, then clicks.
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                // A length byte and up to 255 characters: the text "SevenQ" is a 6 followed by its
                // six letters.
                uint8_t shown[256];
                GetDialogText(request.dialog, "tSources", shown);
                gShownSources.assign(reinterpret_cast<const char*>(shown + 1), shown[0]);
                SetDialogText(request.dialog, "vSource", "SevenQ");
                SetDialogText(request.dialog, "vUser", "ann");
                SetDialogText(request.dialog, "vPassword", "s3cret");
                TbRect r {};
                GetDialogObjectRect(request.dialog, gButton, &r);
                // The button's rectangle counts from the window's corner, so its middle is shifted
                // by the window's origin: a button from 20 to 80 in a window whose left is 100 is
                // clicked at 150.
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                                  int16_t(w->bounds.top + (r.top + r.bottom) / 2));
                return window;
            });
            ODBCCommands* session = CurrentOdbcSession(true);
            // Cancel goes first, while the session has not connected yet; after a successful login
            // the check below could not tell what Cancel did.
            gButton = "bCancel";
            session->Login(nullptr, nullptr, nullptr);
            testsupport::ChildReport("cancelled", session->GetConnection() != nullptr
                                                      && !session->GetConnection()->IsConnected());
            gButton = "bOK";
            session->Login(nullptr, nullptr, nullptr);
            CODBCDatabase* db = session->GetConnection();
            testsupport::ChildReport("connected", db != nullptr && db->IsConnected());
            // Each dialog overwrites the list, so this is the one shown before OK was clicked.
            testsupport::ChildReport("sources", gShownSources);
            testsupport::ChildReport("name", db != nullptr ? db->GetDisplayName() : std::string());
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

}  // namespace
