// The graph commands as typed method lines in the program's run on a real structure,
// against a recording chart: each chart command is written down with its arguments as
// the chart would read them from their cells, so the tests see the sequence and the
// arguments the commands send, and the errors they raise.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "language/code/Tokeniser.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/GraphServices.h"
#include "support/data/RealConversions.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Types a method, runs it and answers the error it stopped with, 0 when there was none. Each text
// becomes one token line handed to the builder, and the finished code is disposed before the
// return. Records and selections outlast a call: the graph of fields further down draws on the
// selection an earlier RunTyped made.
int16_t RunTyped(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    // The code sits in the process state and not in the call, so it is reset here; an error from
    // an earlier method must not be read as this one's.
    CurrentLanguageProcess().stopCode = 0;
    CurrentLanguageProcess().handlerInstalled = true;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

// The cells of each chart command after the reference, in the chart's codes:
// 1 a 16-bit integer, 9 a long, 3 a real, 4 a string, 15 an array.
const std::map<int32_t, std::string> kCells = {
    { 4, "" }, { 24, "11" }, { 25, "11" }, { 26, "11111f" }, { 27, "11fff" }, { 75, "91" }, { 87, "9f" },
    { 105, "1111" }, { 109, "91114" }, { 500, "19" }, { 64, "99" }, { 92, "9" }, { 93, "91" },
    { 41, "91111rrrr" }, { 113, "91111rrrr" }, { 32, "911" "1" }, { 95, "91x9" },
};

// With %g a real of 10.0 is written 10, just as a long would be, so the expected texts compare
// values and do not tell a real cell from a long one.
std::string Number(double d)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", d);
    return b;
}

// Writes an array as the expected texts spell it: elements 1 to ArrayCount between braces, so
// reals 10 and 20 give {10,20} and an array without elements gives {}. An element type not handled
// here comes out as ? and its number, which makes a comparison fail visibly instead of dropping
// the element. Each element is cleared once written, before the next is fetched.
std::string ArrayText(const LanguageValueRecord& array)
{
    std::string out = "{";
    for (int32_t i = 1; i <= array.ArrayCount(); ++i) {
        LanguageValueRecord e;
        GetArrayElement(array, i, 0, true, e);
        out += i > 1 ? "," : "";
        // The handle is tested before it is read: a text element without one is written as a pair
        // of quotes, like a text of length 0.
        if (e.type == kLvText)
            out += "\"" + (e.TextHandle() ? std::string(*e.TextHandle(), size_t(e.TextCount())) : "") + "\"";
        else if (e.type == kLvDate)
            out += std::to_string(e.Get<int16_t>(2)) + "/" + std::to_string(e.Get<int16_t>(4)) + "/" +
                   std::to_string(e.Get<int16_t>(6));
        else if (e.type == kLvReal)
            out += Number(e.Real());
        else if (e.type == kLvLong)
            out += std::to_string(e.Long());
        else
            out += "?" + std::to_string(e.type);
        ClearValue(e);
    }
    return out + "}";
}

// What the recorder collects lives in globals because Record and the window lambdas capture
// nothing. It is filled inside the child process, so a test passes it on with ChildReport before
// checking it.
std::vector<std::string> gCalls;
// The long a chart command writes into its result, by command number. A command not listed here
// leaves its result as the caller set it.
std::map<int32_t, int32_t> gAnswers;
TbRect gWindowRect {};
// A running total that is not reset between the steps of a test: the table graph test expects 0
// after a choice and 1 after the cancel that follows.
int gWindowsClosed = 0;
int16_t gMovedTo = 0;
// Only its address is used, as a window pointer that is not null.
uint8_t gWindowDummy = 0;

// Stands in for the chart: appends the command and its decoded arguments to gCalls as one text
// such as 75(0;0), fills in the prepared answer and reports success. A command that kCells does
// not know is written with empty parentheses, so a new command shows up in the sequence even
// before its cells are described.
bool Record(int32_t command, int16_t count, void** params, void* result)
{
    std::string text = std::to_string(command) + "(";
    const auto it = kCells.find(command);
    const std::string codes = it != kCells.end() ? it->second : "";
    // params[0] is the reference, which is not written, so code i describes params[i + 1]. The
    // second condition stops at the cells really passed: with a count of 3, at most two arguments
    // are read however long the code string is.
    for (size_t i = 0; i < codes.size() && int16_t(i + 1) < count; ++i) {
        const uint8_t* cell = static_cast<const uint8_t*>(params[i + 1]);
        text += i > 0 ? ";" : "";
        // Besides the digits, f marks an array, r an extended real that is converted to a double
        // first, and x a cell whose content is left out and shown as an underscore.
        switch (codes[i]) {
        case '1': {
            int16_t v = 0;
            std::memcpy(&v, cell, 2);
            text += std::to_string(v);
            break;
        }
        case '9': {
            int32_t v = 0;
            std::memcpy(&v, cell, 4);
            text += std::to_string(v);
            break;
        }
        case 'r': {
            double v = 0;
            ExtendedToDouble(cell, &v);
            text += Number(v);
            break;
        }
        case 'x': text += "_"; break;
        // The first byte of the cell is the length of the string and the characters follow it.
        case '4': text += "\"" + std::string(reinterpret_cast<const char*>(cell + 1), cell[0]) + "\""; break;
        case 'f': {
            LanguageValueRecord v;
            // A plain byte copy that borrows whatever the cell's record refers to. It is not
            // cleared afterwards, since the data still belongs to the caller.
            std::memcpy(static_cast<void*>(&v), cell, sizeof v);
            text += ArrayText(v);
            break;
        }
        default: break;
        }
    }
    gCalls.push_back(text + ")");
    if (const auto a = gAnswers.find(command); a != gAnswers.end())
        std::memcpy(result, &a->second, 4);
    return true;
}

// Puts the recorder in place of the chart and its window. It has to run in the child before the
// first graph command, and it replaces all earlier answers, so a test adds its own answers after
// this call.
void InstallRecorder()
{
    gCalls.clear();
    // These two answers come back as the first argument of the commands that follow: 7 in
    // 87(7;...) after command 27, and 8 in 87(8;...) after command 26.
    gAnswers = { { 27, 7 }, { 26, 8 } };
    GraphServices& s = TheGraphServices();
    s.ChartCommand = Record;
    // Keeps the rectangle asked for, so a test can tell a window on screen from one placed off it.
    // A later window overwrites it, so it has to be reported before the next graph is made.
    s.OpenChartWindow = [](const TbRect& rect, int16_t, int32_t* area) {
        gWindowRect = rect;
        *area = 900;
        return reinterpret_cast<TbWindow*>(&gWindowDummy);
    };
    s.CloseChartWindow = [](TbWindow*) { ++gWindowsClosed; };
    s.MoveChartWindow = [](TbWindow*, int16_t h, int16_t) { gMovedTo = h; };
}

// The recorded calls in order with one space between them, the form in which the expected
// sequences are written.
std::string Joined(size_t from = 0)
{
    std::string out;
    for (size_t i = from; i < gCalls.size(); ++i)
        out += (out.empty() ? "" : " ") + gCalls[i];
    return out;
}

const std::vector<UpperLayer> kLayers = { { StartEngineCore, StopEngineCore },
                                          { StartLanguageRuntime, ReleaseLanguageGlobals } };

// The calls a GRAPH sends before its own data. The cases that end with error 4, 30 or 18 still
// show them, so they go out before the arguments are refused; the case without an area sends none.
const char* kPreparation = "4() 25(0;1) 24(1;0) 24(2;0) 24(3;0) 24(6;0) 24(9;0) 105(-1;-1;-1;0)";

class GraphCommandsTest : public DatabaseRunFixture {};

// Runs each typed GRAPH in the child, reports its error and its calls under the case's name, and
// compares them here with a second table. The two tables are tied together by that name alone, so
// a case renamed in one has to be renamed in the other.
TEST_F(GraphCommandsTest, TheAreaGraphSendsItsSequenceAndRaisesItsErrors)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "N", kFieldLongValue, 0, 0 }, { "D", kFieldDateValue, 0, 0 } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            InstallRecorder();
            // Leaves both records selected, north with 4 and south with 9, for the case that
            // graphs fields; its expected arrays list them in this order.
            RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"north\"", "[T]N:=4", "[T]D:=Current date",
                       "SAVE RECORD([T])", "CREATE RECORD([T])", "[T]Name:=\"south\"", "[T]N:=9",
                       "[T]D:=Current date", "SAVE RECORD([T])", "ALL RECORDS([T])" });
            struct Case {
                const char* what;
                std::vector<std::string> lines;
            } cases[] = {
                { "columns of a variant",
                  { "vArea:=5", "ARRAY REAL(aX;2)", "aX{1}:=10", "aX{2}:=20", "ARRAY LONG(aY;2)", "aY{1}:=3",
                    "aY{2}:=5", "GRAPH(vArea;2;aX;aY)" } },
                { "a pie",
                  { "vArea:=5", "ARRAY TEXT(aL;2)", "aL{1}:=\"a\"", "aL{2}:=\"b\"", "ARRAY REAL(aY;1)", "aY{1}:=3",
                    "GRAPH(vArea;6;aL;aY)" } },
                { "single values", { "vArea:=5", "vA:=3", "vB:=5", "GRAPH(vArea;5;vA;vB)" } },
                { "fields of the selection", { "vArea:=5", "GRAPH(vArea;1;[T]Name;[T]N)" } },
                { "dates then reals",
                  { "vArea:=5", "ARRAY REAL(aX;1)", "ARRAY DATE(aD;1)", "ARRAY REAL(aY;1)",
                    "GRAPH(vArea;1;aX;aD;aY)" } },
                { "a value among arrays", { "vArea:=5", "ARRAY REAL(aX;1)", "vA:=1", "GRAPH(vArea;1;aX;vA)" } },
                { "a date field then a number field", { "vArea:=5", "GRAPH(vArea;1;[T]Name;[T]D;[T]N)" } },
                { "no area", { "vArea:=0", "ARRAY REAL(aX;1)", "GRAPH(vArea;1;aX;aX)" } },
            };
            for (const Case& c : cases) {
                // Emptied for each case, so that Joined below gives the calls of this one alone.
                // RunTyped has to come first, as it is what fills the list.
                gCalls.clear();
                testsupport::ChildReport(std::string(c.what) + " error", int64_t(RunTyped(c.lines)));
                testsupport::ChildReport(c.what, Joined());
            }
        },
        kLayers);
    ASSERT_TRUE(run.Bool("open"));
    const std::string prep = kPreparation;
    // The typed graph type is not the number sent in command 27: type 1 arrives as 2, type 5 as 1
    // and type 6 as 5, while type 2 arrives as 2 and is followed by command 87. In the pie, aY has
    // one element against two labels, so its values are filled up to {3,0}.
    struct Expect {
        const char* what;
        int error;
        std::string calls;
    } expects[] = {
        { "columns of a variant", 0, prep + " 27(2;2;{10,20};{\"aY\"};{3,5}) 87(7;{0,2,100,50}) 75(0;0)" },
        { "a pie", 0, prep + " 27(5;2;{\"a\",\"b\"};{\"aY\"};{3,0}) 109(7;1;2;0;\"\") 75(0;0)" },
        { "single values", 0, prep + " 27(1;2;{\"\"};{\"vA\",\"vB\"};{3,5}) 75(0;0)" },
        { "fields of the selection", 0, prep + " 27(2;2;{\"north\",\"south\"};{\"N\"};{4,9}) 75(0;0)" },
        { "dates then reals", 4, prep },
        { "a value among arrays", 30, prep },
        { "a date field then a number field", 18, prep },
        { "no area", 59, "" },
    };
    for (const Expect& e : expects) {
        EXPECT_EQ(run.Int(std::string(e.what) + " error"), e.error) << e.what;
        EXPECT_EQ(run.Text(e.what), e.calls) << e.what;
    }
}

// Follows one window through three outcomes. A given type opens it on screen at once; type 0 opens
// it off screen and asks the chart, then either moves it into view or closes it. Arguments that
// are refused send the chart nothing.
TEST_F(GraphCommandsTest, TheTableGraphOpensItsWindowOrLetsTheChartChoose)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "N", kFieldLongValue, 0, 0 }, { "P", kFieldPicture, 0, 0 } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            InstallRecorder();
            RunTyped({ "ALL RECORDS([T])" });
            RunTyped({ "GRAPH TABLE([T];3;[T]Name;[T]N)" });
            testsupport::ChildReport("window", Joined());
            // Kept as the measure for the dialog case, where the window has to be moved to this
            // same left edge.
            testsupport::ChildReport("window left", int64_t(gWindowRect.left));

            // No type: the chart's creation dialog, in a window off screen meanwhile.
            gCalls.clear();
            gAnswers[500] = 0;
            RunTyped({ "GRAPH TABLE([T];0;[T]Name)" });
            testsupport::ChildReport("chosen", Joined());
            testsupport::ChildReport("chosen left", int64_t(gWindowRect.left));
            testsupport::ChildReport("moved to", int64_t(gMovedTo));
            testsupport::ChildReport("closed after choosing", int64_t(gWindowsClosed));
            gCalls.clear();
            // The answer 1 to command 500 counts as a cancel: command 105 does not follow and the
            // window is closed.
            gAnswers[500] = 1;
            RunTyped({ "GRAPH TABLE([T];0;[T]Name)" });
            testsupport::ChildReport("cancelled", Joined());
            testsupport::ChildReport("closed after cancel", int64_t(gWindowsClosed));

            gCalls.clear();
            // The three refused calls share one list, so a single empty text at the end shows that
            // none of them reached the chart. The last one passes with type 0 above, where no y
            // field is needed; with type 1 it is error 45.
            testsupport::ChildReport("y not numeric", int64_t(RunTyped({ "GRAPH TABLE([T];1;[T]Name;[T]Name)" })));
            testsupport::ChildReport("x a picture", int64_t(RunTyped({ "GRAPH TABLE([T];1;[T]P;[T]N)" })));
            testsupport::ChildReport("no y field", int64_t(RunTyped({ "GRAPH TABLE([T];1;[T]Name)" })));
            testsupport::ChildReport("refused", Joined());
        },
        kLayers);
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Text("window"), "26(2;1;0;1;1;{2}) 87(8;{0,1,100,50})");
    EXPECT_GE(run.Int("window left"), 0);
    EXPECT_EQ(run.Text("chosen"), "500(11;0) 105(-1;-1;-1;0)");
    EXPECT_LT(run.Int("chosen left"), -2000) << "off screen while the chart asks";
    EXPECT_EQ(run.Int("moved to"), run.Int("window left")) << "back on screen";
    EXPECT_EQ(run.Int("closed after choosing"), 0);
    EXPECT_EQ(run.Text("cancelled"), "500(11;0)");
    EXPECT_EQ(run.Int("closed after cancel"), 1);
    EXPECT_EQ(run.Int("y not numeric"), 28);
    EXPECT_EQ(run.Int("x a picture"), 47);
    EXPECT_EQ(run.Int("no y field"), 45);
    EXPECT_EQ(run.Text("refused"), "") << "nothing reaches the chart";
}

// The settings of an area's graph: its type kept proportional, both scales, the grid
// lines and the legends, each a chart command in turn; nothing without a graph.
TEST_F(GraphCommandsTest, TheSettingsSendTheirSequenceToTheAreasGraph)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            InstallRecorder();
            // Command 64 answers which graph the area holds. The 7 returns as the first argument
            // of the commands after it, and an answer of 0 ends the sequence right there.
            gAnswers[64] = 7;
            gAnswers[92] = 4;
            testsupport::ChildReport("error", int64_t(RunTyped({ "vArea:=5",
                "GRAPH SETTINGS(vArea;0;10;0;0;True;True;False;\"north\";\"south\";\"east\")" })));
            testsupport::ChildReport("settings", Joined());
            gCalls.clear();
            gAnswers[64] = 0;
            RunTyped({ "vArea:=5", "GRAPH SETTINGS(vArea;0;10;0;0;True;True;False)" });
            testsupport::ChildReport("no graph", Joined());
        },
        kLayers);
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Int("error"), 0);
    // The typed 0;10 arrive as the first two reals of command 113 and the 0;0 after them as those
    // of command 41. Each legend gives one command 95 with its index and, last, the length of its
    // text: 5, 5 and 4 for north, south and east.
    EXPECT_EQ(run.Text("settings"), "64(-1;1) 92(7) 93(7;80) 92(7) 41(7;1;1;1;1;0;0;1;1) 113(7;0;0;1;1;0;10;1;1) "
                                    "32(7;0;1;1) 32(7;2;1;0) 95(7;1;_;5) 95(7;2;_;5) 95(7;3;_;4)")
        << "every legend, the ninth parameter too while more follow";
    EXPECT_EQ(run.Text("no graph"), "64(-1;1)");
}

} // namespace
