// File > Print... of the demo's list, in the program as it starts on the headless screen
// with its own Print dialog and SDL input handed to its event loop: the contacts (the
// demo's and sixty more, two pages of the output form) printed with Copies 3 and pages
// from 1 to 1 typed into the dialog make a PDF of three pages, each the list's first
// page; the program tells in an alert where the built-in printer put it. Printed again
// as the dialog comes (one copy, every page), the second document goes to a file of its
// own with both pages once, and the first file is still there as it was.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/host/PrintingFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/saisierec.h"
#include "toolbox/Menus.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using steprun::gNext;
using steprun::gSteps;
using testsupport::ChildReport;

constexpr int16_t kDesignModeMenu = 1502, kRecordsMenu = 1800, kRuntimeFileMenu = 1700;
constexpr int kPrintItem = 14;

void Key(SDL_Keycode key, const char* text = nullptr)
{
    testsupport::InjectKey(SDL_KEYDOWN, key, text);
    testsupport::InjectKey(SDL_KEYUP, key);
}

void ControlKey(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    Key(key);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

void Type(const std::string& text)
{
    for (char c : text) {
        const char s[2] = { c, 0 };
        Key(SDL_Keycode(c), s);
    }
}

bool Busy() { return settled::EventsWaiting(); }

std::string FrontTitle()
{
    TbWindow* front = TbWindowGetFront();
    if (!front)
        return {};
    Str255 title {};
    TbWindowGetTitle(front, title);
    return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

// A text variable of the dialog in front (empty when the front window is no dialog).
std::string FrontDialogText(const char* name)
{
    saisierec* context = EntryContextOfWindow(TbWindowGetFront());
    auto* dialog = context ? static_cast<DialogHandle>(context->GetDialog()) : nullptr;
    if (!dialog)
        return {};
    Str255 text {};
    GetDialogText(dialog, name, text);
    return TbMacRomanToUtf8(text + 1, text[0]);
}

// The dialog in front has begun its entry: its first field has the focus.
bool DialogEntered(const char* title)
{
    saisierec* context = EntryContextOfWindow(TbWindowGetFront());
    return FrontTitle() == title && context && context->GetDialog() && context->CurrentEntryObject() != nullptr;
}

bool ListShown() { return TbMenuFindById(kRecordsMenu) != nullptr && FrontDialogText("mess0").empty() && FrontTitle() != "Print"; }

// The file an alert names after "printed to the file ".
std::string NamedFile(const std::string& told)
{
    const std::string lead = "printed to the file ";
    const size_t at = told.find(lead);
    if (at == std::string::npos || told.empty() || told.back() != '.')
        return {};
    return told.substr(at + lead.size(), told.size() - 1 - at - lead.size());
}

class PrintDialogProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

TEST_F(PrintDialogProgramTest, CopiesAndPagesTypedIntoTheDialogArePrintedAndTheFileIsNamed)
{
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome run = testsupport::RunInChild([&] {
        RunFormDialogsOnHeadlessScreen(true);
        auto print = [] { ChildReport("print menu", menuclicks::ChooseMenuItem(kRuntimeFileMenu, kPrintItem)); };
        gSteps = {
            { [] { return TbMenuFindById(kDesignModeMenu) != nullptr; },
                [] { ChildReport("mode menu", menuclicks::ChooseMenuItem(kDesignModeMenu, 2)); } },
            { [] { return ListShown() && !Busy(); }, print },
            // The dialog opens on Copies, its text selected.
            { [] { return DialogEntered("Print") && !Busy(); },
                [] {
                    Type("3");
                    Key(SDLK_TAB);
                    Type("1");
                    Key(SDLK_TAB);
                    Type("1");
                    Key(SDLK_RETURN);
                } },
            { [] { return !FrontDialogText("mess0").empty() && !Busy(); },
                [] {
                    ChildReport("first told", FrontDialogText("mess0"));
                    Key(SDLK_RETURN);
                } },
            { [] { return ListShown() && !Busy(); }, print },
            { [] { return DialogEntered("Print") && !Busy(); }, [] { Key(SDLK_RETURN); } },
            { [] { return !FrontDialogText("mess0").empty() && !Busy(); },
                [] {
                    ChildReport("second told", FrontDialogText("mess0"));
                    Key(SDLK_RETURN);
                } },
            { [] { return ListShown() && !Busy(); }, [] { ControlKey(SDLK_q); } },
        };
        gNext = 0;
        const int code = Run(
            [] {
                std::vector<std::string> names;
                for (int i = 1; i <= 60; ++i) {
                    char name[16];
                    std::snprintf(name, sizeof name, "Contact %02d", i % 100);
                    names.push_back(name);
                }
                ChildReport("saved", listroad::SaveNames(names));
            },
            ProgramLayers());
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    quitAfterMain = true;
    eventWait = nullptr;
    EXPECT_TRUE(run.Bool("saved"));
    EXPECT_TRUE(run.Bool("mode menu"));
    EXPECT_TRUE(run.Bool("print menu"));
    ASSERT_EQ(run.Int("steps"), 8) << "every step was given";
    EXPECT_EQ(run.Int("code"), 0);

    const fs::path first = NamedFile(run.Text("first told")), second = NamedFile(run.Text("second told"));
    ASSERT_FALSE(first.empty()) << run.Text("first told");
    ASSERT_FALSE(second.empty()) << run.Text("second told");
    EXPECT_NE(first, second) << "the second document does not replace the first";
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));
    EXPECT_EQ(printtest::PdfInfo(first)["Pages"], "3") << "three copies of page 1";
    for (int page = 1; page <= 3; ++page) {
        const std::string text = printtest::PdfPageText(first, page);
        EXPECT_NE(text.find("Ada Byron"), std::string::npos) << "copy " << page << ":\n" << text;
        EXPECT_EQ(text.find("Contact 60"), std::string::npos) << "copy " << page << " is page 1 only";
    }
    EXPECT_EQ(printtest::PdfInfo(second)["Pages"], "2") << "every page once";
    EXPECT_NE(printtest::PdfPageText(second, 1).find("Ada Byron"), std::string::npos);
    EXPECT_NE(printtest::PdfPageText(second, 2).find("Contact 60"), std::string::npos);
}

} // namespace
