// A macro whose text holds a "METHOD" statement calling a project method, run in the
// program as it starts: the macro file is a user's file of the settings folder, the statement runs
// in the process "Macro_Call" (seen by a process variable it sets from the name it
// reads), gets the selection and the whole method in its process variables, and its
// answer code decides what the editor does: replace the selection (text or BLOB
// answer), replace the whole method, or insert nothing at all, not even the text
// around the element. One undo takes a replacement back.
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodMacros.h"

#include "app/ProcessLaunch.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "host/Folders.h"
#include "language/code/MethodParser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/ResourceData.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// Drops the markers and shows a carriage return as '|', so that a text fits on one line of a
// report.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

// Widens byte by byte, which is right for ASCII, and the names and texts here are plain ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class MethodMacroCallRunTest : public DatabaseRunFixture {};

// The project methods the macros call, stored as the method editor saves them.
struct AnswerMethod {
    const char* name;
    // Lines are separated by a carriage return alone, as in the document's own text.
    const char* text;
};
// The value in _action selects the outcome: 1 puts _textReplace in place of the selection, 2 does
// so with _blobReplace, 3 replaces the whole method, and 0 inserts nothing even when a text is
// given. MacroUpper also returns both lengths it was handed, to show that they arrived.
constexpr AnswerMethod kAnswers[] = {
    { "MacroUpper", "_action:=1\r_textReplace:=Uppercase(_textSel)+String(_selLen)+\"/\"+String(_methodLen)" },
    { "MacroBlob", "_action:=2\r_blobReplace:=_blobSel" },
    { "MacroWhole", "_action:=3\r_textReplace:=\"vAll:=\"+String(_methodLen)" },
    { "MacroNothing", "_action:=0\r_textReplace:=\"x\"" },
    { "MacroWho", "PROCESS PROPERTIES(Current process;vName;vState;vTime)\r_action:=1\r_textReplace:=vName" },
};

// Needs two child processes: the first stores the methods in the structure, the second starts the
// program on it and runs the macros. The children only report values, and the assertions are made
// here.
TEST_F(MethodMacroCallRunTest, TheStatementRunsInItsOwnProcessAndItsAnswerDecidesTheInsertion)
{
    MakeStructure();
    testsupport::ChildOutcome stored = RunInNewProcess(
        [] {
            // One record of 44 bytes for each method, in a row, so the table's size gives the
            // number of methods.
            Handle table = TbHandleNew(int32_t(44 * std::size(kAnswers)));
            std::memset(*table, 0, 44 * std::size(kAnswers));
            bool saved = true;
            for (size_t i = 0; i < std::size(kAnswers); ++i) {
                ME_Document doc;
                doc.SetName(Wide(kAnswers[i].name));
                doc.SetText(Wide(kAnswers[i].text));
                saved = saved && doc.SaveMethod();
                // The record carries the id of the saved method, so it can be built only after
                // SaveMethod has run.
                Handle record = OneProjectMethodRecord(kAnswers[i].name, doc.MethodId());
                std::memcpy(*table + 44 * i, *record, 44);
                TbHandleDispose(record);
            }
            // Written once after the loop, when all the records are in place.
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
                // The inner block closes the file, so everything is on disk before the macros are
                // read again below.
                std::ofstream file(folder / "Calls.xml", std::ios::binary);
                // Not well-formed XML on purpose: the scanner takes the elements only.
                file << "<macro name=\"Upper\"><text>[<METHOD>MacroUpper</METHOD>]</text></macro>\n"
                        "<macro name=\"Blob\"><text><METHOD>MacroBlob</METHOD>!</text></macro>\n"
                        "<macro name=\"Whole\"><text><METHOD>MacroWhole</METHOD></text></macro>\n"
                        "<macro name=\"Nothing\"><text>before <METHOD>MacroNothing</METHOD> after</text></macro>\n"
                        "<macro name=\"Who\"><text><METHOD>MacroWho</METHOD></text></macro>\n";
            }
            // Macros are kept in memory once read, so they have to be dropped for the new file to
            // be noticed.
            ForgetMacros();
            // Looks a macro up by name, since its index depends on what else the settings folder
            // holds. It gives -1 when there is none.
            auto find = [](const char* name) {
                const std::vector<ME_Macro>& all = TheMacros();
                for (size_t i = 0; i < all.size(); ++i)
                    if (all[i].name == Wide(name))
                        return int32_t(i);
                return -1;
            };
            testsupport::ChildReport("found", find("Upper") >= 0 && find("Nothing") >= 0 && find("Who") >= 0);

            ME_Document doc;
            // Nine characters with the return at the end, and four in the word: this is the "4/9"
            // in the expected answer.
            doc.SetText(Wide("vA:=vabc\r"));
            // Searches for the word on each call, so the selection is right whatever the macro
            // before or its undo did to the text.
            auto selectWord = [&doc] {
                const int32_t at = int32_t(doc.Text().find(u"vabc"));
                doc.SetSelection(at, at + 4);
            };
            selectWord();
            // The brackets come from the macro's own text, and the answer takes the place of the
            // element between them: "vabc" becomes "[VABC4/9]".
            testsupport::ChildReport("upperRan", RunMethodMacro(doc, find("Upper")));
            testsupport::ChildReport("upper", Plain(doc.Text()));
            doc.Undo();
            testsupport::ChildReport("undone", Plain(doc.Text()));

            selectWord();
            // The method hands the selected bytes back unchanged, so the word stays as it was and
            // the "!" after the element is the visible sign that the macro ran.
            RunMethodMacro(doc, find("Blob"));
            testsupport::ChildReport("blob", Plain(doc.Text()));

            doc.SetSelection(0, 0);
            testsupport::ChildReport("nothingRan", RunMethodMacro(doc, find("Nothing")));
            testsupport::ChildReport("nothing", Plain(doc.Text()));

            doc.SetSelection(0, 0);
            // The caret is at the start with nothing selected, so the process name lands in front
            // of the text.
            RunMethodMacro(doc, find("Who"));
            testsupport::ChildReport("who", Plain(doc.Text()));

            // Measured right before the run, without markers, because the method reports the
            // length it was given. With "Macro_CallvA:=vabc!" and its return that is 20, so the
            // answer is "vAll:=20".
            const int32_t before = int32_t(WithoutMarkers(doc.Text()).size());
            RunMethodMacro(doc, find("Whole"));
            testsupport::ChildReport("whole", Plain(doc.Text()));
            testsupport::ChildReport("before", int64_t(before));
        },
        ProgramLayers());
    // Asserted first, since the values reported by the child mean little if it did not run to its
    // end.
    ASSERT_TRUE(out.Bool("ran")) << out.Text("code");
    EXPECT_TRUE(out.Bool("found"));
    EXPECT_TRUE(out.Bool("upperRan"));
    EXPECT_EQ(out.Text("upper"), "vA:=[VABC4/9]|") << "the selection and the method's length were handed over";
    EXPECT_EQ(out.Text("undone"), "vA:=vabc|");
    EXPECT_EQ(out.Text("blob"), "vA:=vabc!|") << "a BLOB answer replaces the selection";
    // RunMethodMacro returns false when the method answers 0, and the text must be the same as
    // before the call.
    EXPECT_FALSE(out.Bool("nothingRan"));
    EXPECT_EQ(out.Text("nothing"), "vA:=vabc!|") << "answer 0: not even the text around the element";
    EXPECT_EQ(out.Text("who"), "Macro_CallvA:=vabc!|") << "the statement ran in its own process";
    EXPECT_EQ(out.Text("whole"), "vAll:=" + std::to_string(out.Int("before")))
        << "answer 3: the whole method replaced";
}

// Beside another process of the user's, the call's process shows a window of its own,
// at least 350 x 200, inside the screen; alone with the main process it shows none.
int16_t gWaitFlag = 1;
// Stays alive until it is asked to stop, so that the call finds a second process beside it. The
// request can arrive in either of two places, so both are looked at on each turn.
void WaitingProcess()
{
    for (;;) {
        const taskuser* me = CurrentTaskUser();
        if ((me && me->abortRequested) || CurrentLanguageProcess().abortRequested)
            return;
        // Set again before each wait, because clearing the flag to 0 is what ends one.
        gWaitFlag = 1;
        WaitOnFlag(&gWaitFlag);
        YieldProcess();
    }
}

// Runs the same macro twice, first with no other process of the user's and then beside one, and
// compares the window rectangles reported.
TEST_F(MethodMacroCallRunTest, BesideAnotherProcessTheCallOpensAWindowOfItsOwn)
{
    MakeStructure();
    testsupport::ChildOutcome stored = RunInNewProcess(
        [] {
            ME_Document doc;
            doc.SetName(u"MacroWindow");
            // The four variables are set to 0 first, so that without a window the answer is four
            // zeros and not undefined values.
            doc.SetText(u"vL:=0\rvT:=0\rvR:=0\rvB:=0\rGET WINDOW RECT(vL;vT;vR;vB;Frontmost window)\r_action:=1\r"
                        u"_textReplace:=String(Window process(Frontmost window))+\"/\"+String(Current process)+\" \"+"
                        u"String(vL)+\" \"+String(vT)+\" \"+String(vR)+\" \"+String(vB)");
            const bool saved = doc.SaveMethod();
            Handle record = OneProjectMethodRecord("MacroWindow", doc.MethodId());
            // A single record is the whole table here, so it is written as it stands.
            const OSErr written = WriteResourceHandle(kProjectMethodTableType, 0, record, true);
            TbHandleDispose(record);
            testsupport::ChildReport("saved", saved && written == noErr);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    ASSERT_TRUE(stored.Bool("saved"));

    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            const fs::path folder = fs::path(HostSettingsFolder()) / "Macros";
            fs::create_directories(folder);
            {
                std::ofstream file(folder / "Window.xml", std::ios::binary);
                file << "<macro name=\"Window\"><text><METHOD>MacroWindow</METHOD></text></macro>\n";
            }
            ForgetMacros();
            int32_t index = -1;
            for (size_t i = 0; i < TheMacros().size(); ++i)
                if (TheMacros()[i].name == u"Window")
                    index = int32_t(i);
            ME_Document doc;
            // The document starts empty, so its text afterwards is exactly the macro's answer and
            // can be taken apart.
            doc.SetText(u"");
            doc.SetSelection(0, 0);
            RunMethodMacro(doc, index);
            testsupport::ChildReport("alone", Plain(doc.Text()));
            // The name is a Pascal string: the byte 5 is the length of "Other".
            const int16_t other = LaunchProcess(WaitingProcess, 1, 65536, reinterpret_cast<const uint8_t*>("\x05" "Other"),
                                                false, kProcessTypeDefault);
            testsupport::ChildReport("other", int64_t(other));
            // Emptied again, or the second answer would be mixed with the first.
            doc.SetText(u"");
            doc.SetSelection(0, 0);
            RunMethodMacro(doc, index);
            testsupport::ChildReport("beside", Plain(doc.Text()));
            // Read in the child, where the program's screen exists, and reported in the order
            // left, top, right, bottom that the macro uses.
            const TbRect screen = TbDesktopRect();
            testsupport::ChildReport("screen", std::to_string(screen.left) + " " + std::to_string(screen.top) + " " +
                                                   std::to_string(screen.right) + " " + std::to_string(screen.bottom));
            // The request to stop comes before the flag is cleared. The other way round the
            // process could wake, see no request and wait again.
            if (LiveTaskUser(other))
                LiveTaskUser(other)->abortRequested = 1;
            gWaitFlag = 0;
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran")) << out.Text("code");
    ASSERT_GT(out.Int("other"), 0);
    // "front window's process/own process left top right bottom" (the front window's)
    auto fields = [](const std::string& text) {
        // Splits at '/' and at blanks: "3/3 10 20 360 220" gives six parts, with the rectangle in
        // parts 2 to 5. A minus sign stays with its number.
        std::vector<std::string> parts;
        std::string part;
        for (char c : text) {
            if (c == '/' || c == ' ') {
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        // The last part has no separator after it, so it is added once the loop is done.
        parts.push_back(part);
        return parts;
    };
    const std::vector<std::string> alone = fields(out.Text("alone")), beside = fields(out.Text("beside"));
    const std::vector<std::string> screen = fields(out.Text("screen"));
    // The counts are checked before any part is read by its index.
    ASSERT_EQ(beside.size(), 6u) << out.Text("beside");
    ASSERT_EQ(alone.size(), 6u) << out.Text("alone");
    ASSERT_EQ(screen.size(), 4u);
    // Turned into numbers because the sizes and the screen's edges have to be compared as values
    // and not as text.
    const int left = std::stoi(beside[2]), top = std::stoi(beside[3]), right = std::stoi(beside[4]),
              bottom = std::stoi(beside[5]);
    EXPECT_GE(right - left, 350) << out.Text("beside");
    EXPECT_GE(bottom - top, 200);
    EXPECT_GE(left, std::stoi(screen[0]));
    EXPECT_GE(top, std::stoi(screen[1]));
    EXPECT_LE(right, std::stoi(screen[2]));
    EXPECT_LE(bottom, std::stoi(screen[3]));
    // Joined together, four zeros can read "0000" only if each of the four edges is 0.
    EXPECT_EQ(alone[2] + alone[3] + alone[4] + alone[5], "0000") << "alone it opens none: " << out.Text("alone");
}

} // namespace
