// A macro whose text holds a "METHOD" statement calling a project method, run in the
// program as it starts: the macro file is a user's file of the settings folder, the statement runs
// in the process "Macro_Call" (seen by a process variable it sets from the name it
// reads), gets the selection and the whole method in its process variables, and its
// answer code decides what the editor does: replace the selection (text or BLOB
// answer), replace the whole method, or insert nothing at all, not even the text
// around the element. One undo takes a replacement back.
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodMacros.h"

#include "app/ProgramMain.h"
#include "host/Folders.h"
#include "language/code/MethodParser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/ResourceData.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class MethodMacroCallRunTest : public DatabaseRunFixture {};

// The project methods the macros call, stored as the method editor saves them.
struct AnswerMethod {
    const char* name;
    const char* text;
};
constexpr AnswerMethod kAnswers[] = {
    { "MacroUpper", "_action:=1\r_textReplace:=Uppercase(_textSel)+String(_selLen)+\"/\"+String(_methodLen)" },
    { "MacroBlob", "_action:=2\r_blobReplace:=_blobSel" },
    { "MacroWhole", "_action:=3\r_textReplace:=\"vAll:=\"+String(_methodLen)" },
    { "MacroNothing", "_action:=0\r_textReplace:=\"x\"" },
    { "MacroWho", "PROCESS PROPERTIES(Current process;vName;vState;vTime)\r_action:=1\r_textReplace:=vName" },
};

TEST_F(MethodMacroCallRunTest, TheStatementRunsInItsOwnProcessAndItsAnswerDecidesTheInsertion)
{
    MakeStructure();
    testsupport::ChildOutcome stored = RunInNewProcess(
        [] {
            Handle table = TbHandleNew(int32_t(44 * std::size(kAnswers)));
            std::memset(*table, 0, 44 * std::size(kAnswers));
            bool saved = true;
            for (size_t i = 0; i < std::size(kAnswers); ++i) {
                ME_Document doc;
                doc.SetName(Wide(kAnswers[i].name));
                doc.SetText(Wide(kAnswers[i].text));
                saved = saved && doc.SaveMethod();
                Handle record = OneProjectMethodRecord(kAnswers[i].name, doc.MethodId());
                std::memcpy(*table + 44 * i, *record, 44);
                TbHandleDispose(record);
            }
            const OSErr written = WriteResourceHandle(kProjectMethodTableType, 0, table, true);
            TbHandleDispose(table);
            testsupport::ChildReport("saved", saved && written == noErr);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    ASSERT_TRUE(stored.Bool("saved"));

    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            const fs::path folder = fs::path(HostSettingsFolder()) / "Macros";
            fs::create_directories(folder);
            {
                std::ofstream file(folder / "Calls.xml", std::ios::binary);
                // Not well-formed XML on purpose: the scanner takes the elements only.
                file << "<macro name=\"Upper\"><text>[<METHOD>MacroUpper</METHOD>]</text></macro>\n"
                        "<macro name=\"Blob\"><text><METHOD>MacroBlob</METHOD>!</text></macro>\n"
                        "<macro name=\"Whole\"><text><METHOD>MacroWhole</METHOD></text></macro>\n"
                        "<macro name=\"Nothing\"><text>before <METHOD>MacroNothing</METHOD> after</text></macro>\n"
                        "<macro name=\"Who\"><text><METHOD>MacroWho</METHOD></text></macro>\n";
            }
            ForgetMacros();
            auto find = [](const char* name) {
                const std::vector<ME_Macro>& all = TheMacros();
                for (size_t i = 0; i < all.size(); ++i)
                    if (all[i].name == Wide(name))
                        return int32_t(i);
                return -1;
            };
            testsupport::ChildReport("found", find("Upper") >= 0 && find("Nothing") >= 0 && find("Who") >= 0);

            ME_Document doc;
            doc.SetText(Wide("vA:=vabc\r"));
            auto selectWord = [&doc] {
                const int32_t at = int32_t(doc.Text().find(u"vabc"));
                doc.SetSelection(at, at + 4);
            };
            selectWord();
            testsupport::ChildReport("upperRan", RunMethodMacro(doc, find("Upper")));
            testsupport::ChildReport("upper", Plain(doc.Text()));
            doc.Undo();
            testsupport::ChildReport("undone", Plain(doc.Text()));

            selectWord();
            RunMethodMacro(doc, find("Blob"));
            testsupport::ChildReport("blob", Plain(doc.Text()));

            doc.SetSelection(0, 0);
            testsupport::ChildReport("nothingRan", RunMethodMacro(doc, find("Nothing")));
            testsupport::ChildReport("nothing", Plain(doc.Text()));

            doc.SetSelection(0, 0);
            RunMethodMacro(doc, find("Who"));
            testsupport::ChildReport("who", Plain(doc.Text()));

            const int32_t before = int32_t(WithoutMarkers(doc.Text()).size());
            RunMethodMacro(doc, find("Whole"));
            testsupport::ChildReport("whole", Plain(doc.Text()));
            testsupport::ChildReport("before", int64_t(before));
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran")) << out.Text("code");
    EXPECT_TRUE(out.Bool("found"));
    EXPECT_TRUE(out.Bool("upperRan"));
    EXPECT_EQ(out.Text("upper"), "vA:=[VABC4/9]|") << "the selection and the method's length were handed over";
    EXPECT_EQ(out.Text("undone"), "vA:=vabc|");
    EXPECT_EQ(out.Text("blob"), "vA:=vabc!|") << "a BLOB answer replaces the selection";
    EXPECT_FALSE(out.Bool("nothingRan"));
    EXPECT_EQ(out.Text("nothing"), "vA:=vabc!|") << "answer 0: not even the text around the element";
    EXPECT_EQ(out.Text("who"), "Macro_CallvA:=vabc!|") << "the statement ran in its own process";
    EXPECT_EQ(out.Text("whole"), "vAll:=" + std::to_string(out.Int("before")))
        << "answer 3: the whole method replaced";
}

} // namespace
