// OPEN PREFERENCES as a method types it in the started program: the page path chooses
// the Database Properties page the dialog opens on ("/section/page", "/section" for its
// first page, or a page's name alone); a path that names no page opens nothing, and a
// user who is neither the Designer nor the Administrator is told so and sees no dialog.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/TypedMethods.h"

#include "app/ProgramMain.h"
#include "app/VSecurityManager.h"
#include "host/DialogProvider.h"

#include <gtest/gtest.h>

namespace {

using namespace dbrun;

class PreferencesCommandProgramTest : public DatabaseRunFixture {};

TEST_F(PreferencesCommandProgramTest, ThePagePathChoosesThePageAndOnlyTheDesignerOrAdministratorSeesIt)
{
    MakeStructure();
    struct Case {
        const char* path;
        const char* page; // empty: no dialog
    };
    static const Case kCases[] = {
        { "/Database/Memory", "10" },
        { "Web services", "13" },
        { "/backup", "15" },
        { "/Web/Nothing", "" },
        { "Nothing", "" },
    };
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            for (const Case& c : kCases) {
                DialogScript().Reset();
                DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                typedmethods::RunTypedLines({ std::string("OPEN PREFERENCES(\"") + c.path + "\")", "vOK:=OK" });
                const bool shown = DialogScript().LastFormName() == "Database Properties";
                testsupport::ChildReport(std::string("page ") + c.path,
                    shown ? DialogScript().LastFormVariables().at("_page") : std::string());
                testsupport::ChildReport(std::string("ok ") + c.path, int64_t(typedmethods::VariableNumber("vOK")));
            }
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Form("attention", {}, "OK"));
            // User 5 is neither the Designer (1) nor the Administrator (2).
            VSecurityToken* user = new VSecurityToken_7Q(5, nullptr);
            TheSecurityManager()->SetCurrentToken(user, false);
            user->Release();
            typedmethods::RunTypedLines({ "OPEN PREFERENCES(\"Memory\")", "vOK:=OK" });
            testsupport::ChildReport("refused form", DialogScript().LastFormName());
            std::string told;
            for (const auto& [name, value] : DialogScript().LastFormVariables())
                if (value.find("Designer") != std::string::npos)
                    told = value;
            testsupport::ChildReport("refused alert", told);
            testsupport::ChildReport("refused ok", int64_t(typedmethods::VariableNumber("vOK")));
        },
        ProgramLayers());
    for (const Case& c : kCases) {
        EXPECT_EQ(run.Text(std::string("page ") + c.path), c.page) << c.path;
        EXPECT_EQ(run.Int(std::string("ok ") + c.path), *c.page ? 1 : 0) << c.path;
    }
    EXPECT_EQ(run.Text("refused form"), "attention") << "the alert, and no properties";
    EXPECT_EQ(run.Text("refused alert"), "Only the Designer and the Administrator can open the Database Properties.");
    EXPECT_EQ(run.Int("refused ok"), 0);
}

} // namespace
