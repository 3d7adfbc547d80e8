// Query by form on the screen, the way a user meets it: a method of the started demo
// runs QUERY EDITOR with the star, the demo's input form comes over an empty record, and
// the user's keys (injected on the headless screen) fill its boxes. Two filled boxes find
// the records matching both, a prefix chooses the comparison; nothing typed runs no
// query and Escape cancels, both with OK 0 and the selection as it was. The first record
// found is the current one.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/TypedMethods.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "forms/entry/DialogRun.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

class QueryByFormScreenTest : public DatabaseRunFixture {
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

// Keys as the user types them: Tab, Return and Escape by name, any other character as
// text.
void Type(const std::string& keys)
{
    for (char c : keys) {
        const SDL_Keycode sym = c == '\t' ? SDLK_TAB : c == '\r' ? SDLK_RETURN : c == 27 ? SDLK_ESCAPE
                                                                                    : SDL_Keycode(std::tolower(c));
        const std::string text(1, c);
        testsupport::InjectKey(SDL_KEYDOWN, sym, c >= 32 ? text.c_str() : nullptr);
        testsupport::InjectKey(SDL_KEYUP, sym);
    }
}

TEST_F(QueryByFormScreenTest, FilledBoxesFindTheRecordsMatchingThemAll)
{
    struct Case {
        const char* name;
        const char* keys; // Name's box, Tab, City's box; then Return or Escape
        int ok;
        int found;        // -1: the selection as it was
    };
    const Case cases[] = {
        { "both", "Ada Byron\tLondon\r", 1, 1 },
        { "joined by and", "Ada Byron\tNancy\r", 1, 0 },
        { "not equal", "\t#London\r", 1, 7 },
        { "greater or equal", ">=S\r", 1, 2 },
        { "nothing typed", "\r", 0, -1 },
        { "cancel", "Ada Byron\x1b", 0, -1 },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            RunFormDialogsOnHeadlessScreen(true);
            for (const Case& c : cases) {
                // Three records selected before: "as it was" is not the whole table.
                typedmethods::RunTypedLines({ "QUERY([Contacts];[Contacts]Phone=\"+44@\")" });
                Type(c.keys);
                const int16_t stop = typedmethods::RunTypedLines(
                    { "QUERY EDITOR([Contacts];*)", "vOK:=OK", "vFound:=Records in selection([Contacts])",
                      "vName:=[Contacts]Name" });
                const std::string n = c.name;
                testsupport::ChildReport(n + " stop", int64_t(stop));
                testsupport::ChildReport(n + " ok", int64_t(typedmethods::VariableNumber("vOK")));
                testsupport::ChildReport(n + " found", int64_t(typedmethods::VariableNumber("vFound")));
                testsupport::ChildReport(n + " current", typedmethods::VariableText("vName"));
            }
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        EXPECT_EQ(out.Int(n + " stop"), 0);
        EXPECT_EQ(out.Int(n + " ok"), c.ok);
        EXPECT_EQ(out.Int(n + " found"), c.found < 0 ? 3 : c.found);
        if (c.found == 1) {
            EXPECT_EQ(out.Text(n + " current"), "Ada Byron") << "the record found is the current one";
        }
    }
}

} // namespace
