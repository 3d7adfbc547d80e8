/*
 * Checks how the About command is recognised, what it shows and that it cannot run inside itself.
 * A scripted dialog provider stands in for the real form; it records the forms asked for and
 * issues the command again from within the About form, which exercises the guard. The menu tests
 * feed packed commands, menu id in the high 16 bits and item in the low 16, to the two handlers.
 * Tests that replace the global services, hooks or About item put them back at the end, since
 * later tests share them.
 */
#include "app/AboutBox.h"

#include "app/HelpMenu.h"
#include "app/ProcessTable.h"
#include "app/services/DatabaseServices.h"
#include "host/DialogProvider.h"
#include "toolbox/Layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers the About form, trying the About command again while it shows.
class AboutAnswerer : public ScriptedDialogProvider {
public:
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override
    {
        shown.push_back(name);
        if (name == "About") {
            version = variables["vVersion"];
            // Called while the outer ShowAboutDialog is still waiting for this answer. Were the
            // guard missing, the call would come back into RunForm and recurse.
            againWhileShown = ShowAboutDialog();
            FormDialogAnswer answer;
            answer.accepted = true;
            answer.button = "bOK";
            return answer;
        }
        return ScriptedDialogProvider::RunForm(name, variables);
    }
    std::vector<std::string> shown;
    std::string version;
    // Starts as true so that a false seen by a test can only come from the nested call having been
    // made and refused.
    bool againWhileShown = true;
};

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override { DialogProviderInstall(&provider); }
    // The provider is a member of the fixture, so the installed pointer must be dropped before the
    // fixture is destroyed.
    void TearDown() override { DialogProviderInstall(nullptr); }
    AboutAnswerer provider;
};

TEST_F(AboutBoxTest, TheAboutBoxShowsTheVersionAndOnlyOnceAtATime)
{
    EXPECT_TRUE(ShowAboutDialog());
    EXPECT_EQ(provider.shown, std::vector<std::string> { "About" });
    // The box is expected to show the version text from its fourth character on, after the word
    // "Version".
    EXPECT_EQ(provider.version, std::string("Version ") + (SevenQVersionText() + 3));
    EXPECT_FALSE(provider.againWhileShown) << "a second About while the box shows opens nothing";
    EXPECT_TRUE(ShowAboutDialog()) << "closed, it opens again";
    EXPECT_EQ(provider.shown.size(), 2u);
}

TEST_F(AboutBoxTest, TheProgramMenusAboutItemAndTheHelpMenusLastItemAreTheAboutCommand)
{
    // The item after the Help table's entries and one more: a first item of 3 and a table of 4
    // would give 3 + 4 + 1 = 8.
    const int32_t helpAbout = HelpMenuFirstItem() + int32_t(HelpMenuTable().size()) + 1;
    struct Case {
        int32_t command;
        bool about;
    } cases[] = {
        { (1 << 16) | 1, true },
        { (int32_t(kHelpMenuId) << 16) | helpAbout, true },
        { (1 << 16) | 2, false },
        { (int32_t(kHelpMenuId) << 16) | (helpAbout + 1), false },
        { (1700 << 16) | 1, false },
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the size below counts only the forms this command opened.
        provider.shown.clear();
        EXPECT_EQ(HandleAboutCommand(c.command), c.about) << c.command;
        EXPECT_EQ(provider.shown.size(), c.about ? 1u : 0u) << c.command;
    }
}

// The shared handler: the About command answers whether it showed; every Help menu
// command is handled whatever the Help menu does with it; others are the caller's.
TEST_F(AboutBoxTest, TheSharedHandlerAnswersTheAboutResultAndTakesEveryHelpCommand)
{
    EXPECT_TRUE(HandleAboutOrHelpMenu((1 << 16) | 1));
    EXPECT_FALSE(provider.againWhileShown);
    const int32_t helpAbout = HelpMenuFirstItem() + int32_t(HelpMenuTable().size()) + 1;
    struct Case {
        int32_t command;
        bool handled;
    } cases[] = {
        { (int32_t(kHelpMenuId) << 16) | (helpAbout + 1), true },
        { (int32_t(uint16_t(-kHelpMenuId)) << 16) | 40, true },
        { (1 << 16) | 2, false },
        { (1703 << 16) | 3, false },
    };
    for (const Case& c : cases) {
        provider.shown.clear();
        EXPECT_EQ(HandleAboutOrHelpMenu(c.command), c.handled) << c.command;
        EXPECT_TRUE(provider.shown.empty()) << c.command;
    }
}

// While an About method runs, a second About command opens nothing and answers false.
TEST_F(AboutBoxTest, AnAboutMethodRunsUnderTheSameGuard)
{
    // Static because the lambda stored below captures nothing and can reach only static or global
    // data. A static outlives the test, hence the clear.
    static std::vector<bool> again;
    again.clear();
    DatabaseServices saved = gDatabaseServices;
    gDatabaseServices.MethodExists = [](const std::string& name) { return name == "M_About"; };
    gDatabaseServices.RunProjectMethod = [](const std::string&) { again.push_back(HandleAboutOrHelpMenu((1 << 16) | 1)); };
    // Pascal strings: the first byte is the length, 5 for "About" and 7 for "M_About".
    const uint8_t text[] = { 5, 'A', 'b', 'o', 'u', 't' }, method[] = { 7, 'M', '_', 'A', 'b', 'o', 'u', 't' };
    SetAboutItem(text, method);
    EXPECT_TRUE(HandleAboutOrHelpMenu((1 << 16) | 1));
    // One entry shows that the method ran once, and its false that the command issued inside it
    // was refused.
    EXPECT_EQ(again, std::vector<bool> { false });
    EXPECT_TRUE(provider.shown.empty()) << "the method stands in for the box";
    ResetAboutItem();
    gDatabaseServices = saved;
}

TEST_F(AboutBoxTest, HelpAndToolBarApplicationEvents)
{
    static std::vector<int32_t> requests;
    requests.clear();
    TheAboutHooks().toolBarRequest = [](int32_t value) { requests.push_back(value); };
    EXPECT_TRUE(HandleAboutApplicationEvent(0x48454C50 /* HELP */, 1));
    // The next expectations hold only outside the main process, so the test stops here if that is
    // not the case.
    ASSERT_EQ(CurrentProcessNumber(), 0) << "no scheduler here: not the main process";
    // The event still counts as handled although its request goes nowhere.
    EXPECT_TRUE(HandleAboutApplicationEvent(0x43485442 /* CHTB */, 7));
    EXPECT_TRUE(requests.empty()) << "a request outside the main process is dropped";
    EXPECT_FALSE(HandleAboutApplicationEvent(0x41424344, 1));
    TheAboutHooks() = AboutHooks {};
}

} // namespace
