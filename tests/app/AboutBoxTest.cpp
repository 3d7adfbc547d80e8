#include "app/AboutBox.h"

#include "app/HelpMenu.h"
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
    bool againWhileShown = true;
};

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override { DialogProviderInstall(&provider); }
    void TearDown() override { DialogProviderInstall(nullptr); }
    AboutAnswerer provider;
};

TEST_F(AboutBoxTest, TheAboutBoxShowsTheVersionAndOnlyOnceAtATime)
{
    EXPECT_TRUE(ShowAboutDialog());
    EXPECT_EQ(provider.shown, std::vector<std::string> { "About" });
    EXPECT_EQ(provider.version, std::string("Version ") + (SevenQVersionText() + 3));
    EXPECT_FALSE(provider.againWhileShown) << "a second About while the box shows opens nothing";
    EXPECT_TRUE(ShowAboutDialog()) << "closed, it opens again";
    EXPECT_EQ(provider.shown.size(), 2u);
}

TEST_F(AboutBoxTest, TheProgramMenusAboutItemAndTheHelpMenusLastItemAreTheAboutCommand)
{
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
        provider.shown.clear();
        EXPECT_EQ(HandleAboutCommand(c.command), c.about) << c.command;
        EXPECT_EQ(provider.shown.size(), c.about ? 1u : 0u) << c.command;
    }
}

} // namespace
