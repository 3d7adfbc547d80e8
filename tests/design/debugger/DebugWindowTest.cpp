// The debugger window's parts: the commands that end a stop against the method loop, the
// layout stream, the code view's indentation and margin clicks, the call-chain rows and
// the window kept hidden between stops.
#include "tests/design/debugger/DebuggerWindowFixture.h"

#include "design/debugger/DebugWindow.h"
#include "design/debugger/WatchView.h"
#include "forms/services/FormRuntimeServices.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Controls.h"
#include "toolbox/Menus.h"
#include "toolbox/Events.h"
#include "toolbox/TextEdit.h"
#include "framework/core/VFramework.h"
#include "framework/windows/VScrap.h"
#include "language/services/DebuggerHookServices.h"
#include "toolbox/Memory.h"
#include "host/InputState.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using debugtest::DebuggerFixture;
using debugtest::DebuggerWindowFixture;
using debugtest::ProjectSource;

// Builds the tokens of one assignment of a long to a process variable. The tests use such lines as
// tracers: after a run, the variable tells whether the line was executed, and with which value.
Handle SetLine(const char* name, int32_t value)
{
    return TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(value).Take();
}

// ---- Stepping -----------------------------------------------------------------------

struct StepCase {
    // Doubles as the name of the parameterised test once its blanks are taken out, so two rows
    // must not differ in blanks alone.
    const char* what;
    int16_t answer;        // the answer at the break on line 2
    std::vector<int32_t> lines; // the lines stopped at
    int16_t stopCode;      // the process's after the run
    int32_t v2, v4;        // -1: not set
    // Compared only when a second stop took place; for rows with a single stop the empty string is
    // a filler.
    std::string secondReason;
};

// No window takes part here: a test answers a stop by setting the fixture's answer from onStop,
// and reads afterwards from stops what the method loop reported.
class StepTableTest : public DebuggerFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTableTest, TheAnswerAtTheBreakDecidesWhatRunsAndStops)
{
    const StepCase& c = GetParam();
    AddMethod("Four", {SetLine("v1", 1), SetLine("v2", 2), SetLine("v3", 3), SetLine("v4", 4)});
    const int16_t code = fMethods[0].resource;
    ProjectSource source(code);
    Manager().RegisterCode(code, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 2, true), 0);
    // The current stop is already counted in stops when onStop runs, which is why the first one is
    // recognised by a size of 1 and not 0.
    onStop = [&] { answer = stops.size() == 1 ? c.answer : int16_t(kDebugRun); };

    // The stop code belongs to the process, not to the run. The abort rows leave a non-zero one
    // behind, so it is cleared before the run and again at the end of the test.
    CurrentLanguageProcess().stopCode = 0;
    PushMethodCallFrame(code, true);
    Run("Four");
    PopCallFrame();

    std::vector<int32_t> lines;
    for (const auto& s : stops)
        lines.push_back(s.line);
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(CurrentLanguageProcess().stopCode, c.stopCode) << c.what;
    // Maps an undefined variable to the table's -1, so that a line that did not run can be
    // compared like any other result.
    auto value = [&](const char* name) {
        LanguageValueRecord v = Var(kScopeProcess, name);
        return v.type == kLvUndefined ? -1 : v.Long();
    };
    EXPECT_EQ(value("v2"), c.v2) << c.what;
    EXPECT_EQ(value("v4"), c.v4) << c.what;
    if (stops.size() > 1) {
        EXPECT_EQ(stops[1].reason, c.secondReason) << c.what;
    }
    // A step works by leaving a stop requested. Once the run is over none may be left, or the next
    // method run in this process would stop on its own.
    EXPECT_FALSE(CurrentDebugProcess().StopRequested()) << c.what;
    CurrentLanguageProcess().stopCode = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StepTableTest,
    ::testing::Values(StepCase {"abort", kDebugAbort, {2}, kStopTold, -1, -1, ""},
                      StepCase {"abort and edit", kDebugAbortAndEdit, {2}, kStopAbortAndEdit, -1, -1, ""},
                      StepCase {"run", kDebugRun, {2}, 0, 2, 4, ""},
                      StepCase {"step into", kDebugStepInto, {2, 3}, 0, 2, 4, ""},
                      StepCase {"step over", kDebugStepOver, {2, 3}, 0, 2, 4, ""},
                      // Return: the next line stops with the reason still told.
                      StepCase {"return", kDebugRepeat, {2, 3}, 0, 2, 4, "Break point"},
                      // One frame: nothing to step out to, the method runs on.
                      StepCase {"step out", kDebugStepOut, {2}, 0, 2, 4, ""}),
    [](const ::testing::TestParamInfo<StepCase>& info) {
        // The test framework does not accept blanks in a parameterised test's name, so "abort and
        // edit" becomes "abortandedit".
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (*p != ' ')
                name += *p;
        return name;
    });

using StepEdgeTest = DebuggerFixture;

TEST_F(StepEdgeTest, StepOverOnTheEndPositionStepsIntoTheCallersNextLine)
{
    AddMethod("Callee", {SetLine("vA", 1)});
    AddMethod("Caller", {TokenLineBuilder().Named(kTokMethodCall, "Callee").Take(), SetLine("vD", 4)});
    const int16_t callee = fMethods[0].resource, caller = fMethods[1].resource;
    ProjectSource source(callee);
    for (const auto& m : fMethods)
        Manager().RegisterCode(m.resource, m.code.lines);
    // The break on the callee's end position (its line count + 1).
    ASSERT_GT(Manager().AddBreak(source, 2, true), 0);
    onStop = [&] { answer = stops.size() == 1 ? int16_t(kDebugStepOver) : int16_t(kDebugRun); };
    PushMethodCallFrame(caller, true);
    Run("Caller");
    PopCallFrame();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].line, 2);
    EXPECT_EQ(stops[0].frameCodes, (std::vector<int16_t>{caller, callee}));
    EXPECT_EQ(stops[1].line, 2) << "the request stayed: the caller's next line stops";
    EXPECT_EQ(stops[1].frameCodes, (std::vector<int16_t>{caller}));
    EXPECT_EQ(Var(kScopeProcess, "vD").Long(), 4);
}

// Takes the answer from a real window's Shift-Run and feeds it into a run, then asks for a trace
// while the pushed frame is still on the chain. The second half checks which answer each window
// command gives without Shift.
TEST_F(StepEdgeTest, RunWithShiftIgnoresTraceUntilTheOutermostCallEnds)
{
    AddMethod("Two", {SetLine("v1", 1), SetLine("v2", 2)});
    const int16_t code = fMethods[0].resource;
    ProjectSource source(code);
    Manager().RegisterCode(code, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    // The window's Run with Shift held answers the ignoring run.
    ADebugWindow window(DebugLayout {}, CurrentDebugProcess().number);
    window.DoCommand(kDebugRun, 0, kModifierShift);
    ASSERT_TRUE(window.Done());
    answer = window.Command();
    EXPECT_EQ(answer, kDebugRunIgnoringTrace);
    // Starts as true so that the expectation below can hold only through the value read after
    // TraceProcess.
    bool traceStopped = true;
    onStop = [&] {
        // A TRACE asked while the process runs on after this stop.
        answer = kDebugRunIgnoringTrace;
    };
    PushMethodCallFrame(code, true);
    Run("Two");
    // Run has returned, but the frame pushed by hand still stands, and with it the chain's choice
    // to ignore traces. The trace request and the reading of its effect therefore come before
    // PopCallFrame.
    EXPECT_TRUE(CurrentCallChain()->IgnoreTrace());
    TraceProcess(kStopReasonTrace, 0);
    traceStopped = CurrentDebugProcess().StopRequested();
    PopCallFrame();
    EXPECT_FALSE(traceStopped) << "TRACE is ignored";
    ASSERT_EQ(stops.size(), 1u);

    // Without Shift: run, and the window's other answers.
    struct { int16_t command; int16_t modifiers; int16_t answer; bool done; } rows[] = {
        {kDebugRun, 0, kDebugRun, true},
        {kDebugStepIntoProcess, 0, kDebugStepInto, true},
        {kDebugStepOver, 0, kDebugStepOver, true},
        {kDebugAbortAndEdit, 0, kDebugAbortAndEdit, true},
        {kDebugEdit, 0, kDebugRun, false},
    };
    // Every row gets a window of its own, because a finished window stays done and would hide a
    // command that does not end the stop.
    for (const auto& r : rows) {
        ADebugWindow w(DebugLayout {}, CurrentDebugProcess().number);
        w.DoCommand(r.command, 0, r.modifiers);
        EXPECT_EQ(w.Done(), r.done) << r.command;
        // Edit leaves the window open, so there is no answer to compare and the answer in its row
        // is not looked at.
        if (r.done) {
            EXPECT_EQ(w.Command(), r.answer) << r.command;
        }
    }
}

// ---- The layout stream --------------------------------------------------------------

TEST(DebugLayoutTest, TheStreamIsLittleEndianAndAShortOneLeavesTheDefaults)
{
    // This is a plain test without a fixture, so it has to set up the memory manager that the
    // layout's handle comes from, and take it down again at the end.
    CreateMemoryMgr();
    DebugLayout layout;
    layout.rect = TbRect {60, 70, 560, 880};
    layout.percents[0] = 40;
    layout.percents[1] = 30;
    layout.percents[2] = 20;
    // Larger than 16 bits on purpose: the value is written as 45 23 01 00, which shows that a
    // column takes four bytes while the version, the rectangle and the percentages take two each.
    layout.columns[0] = 0x12345;
    layout.columns[1] = 90;
    Handle h = WriteDebugLayout(layout);
    ASSERT_NE(h, nullptr);
    // In order: version 1, the rectangle as top, left, bottom, right, three percentages, two
    // columns. That is 2 + 8 + 6 + 8 = 24 bytes. The bottom 560 is 0x230 and so appears as 30 02;
    // the right edge 880 is 0x370 and appears as 70 03.
    const std::vector<uint8_t> expected = {1, 0, 60, 0, 70, 0, 0x30, 2, 0x70, 3, 40, 0, 30, 0, 20, 0,
                                           0x45, 0x23, 1, 0, 90, 0, 0, 0};
    ASSERT_EQ(TbHandleGetSize(h), int32_t(expected.size()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + expected.size()), expected);

    DebugLayout read;
    ASSERT_TRUE(ReadDebugLayout(bytes, TbHandleGetSize(h), read));
    EXPECT_EQ(read.rect.bottom, 560);
    EXPECT_EQ(read.rect.right, 880);
    EXPECT_EQ(read.percents[2], 20);
    EXPECT_EQ(read.columns[0], 0x12345);
    EXPECT_TRUE(read.columnsRead);

    // Cut short, of another version, or with a split outside 0..100: the defaults stay.
    std::vector<uint8_t> otherVersion = expected, badSplit = expected;
    otherVersion[0] = 2;
    // Byte 10 is the low byte of the first percentage, after two bytes of version and eight of
    // rectangle. It turns 40 into 101, one above the allowed range.
    badSplit[10] = 101;
    const std::vector<std::vector<uint8_t>> refused = {
        std::vector<uint8_t>(expected.begin(), expected.end() - 1), otherVersion, badSplit, {}};
    // The cases are 23 bytes, a wrong version, a wrong split and no bytes at all. For the empty
    // vector the pointer may be null, so the length has to be checked before anything is read. A
    // refused stream must leave the whole layout at its defaults, not a half-filled one.
    for (const auto& bad : refused) {
        DebugLayout d;
        EXPECT_FALSE(ReadDebugLayout(bad.data(), int32_t(bad.size()), d)) << bad.size();
        EXPECT_EQ(d.rect.top, 50);
        EXPECT_EQ(d.rect.left, 50);
        EXPECT_EQ(d.rect.bottom, 600);
        EXPECT_EQ(d.rect.right, 600);
        EXPECT_EQ(d.percents[0], 50);
        EXPECT_EQ(d.percents[1], 50);
        EXPECT_EQ(d.percents[2], 50);
        EXPECT_FALSE(d.columnsRead);
    }
    TbHandleDispose(h);

    // The resource id: minus the user's number, -1 for a number that is not positive.
    const std::pair<int16_t, int16_t> ids[] = {{3, -3}, {1, -1}, {0, -1}, {-2, -1}};
    for (const auto& [user, id] : ids)
        EXPECT_EQ(DebugLayoutResourceId(user), id) << user;
    DestroyMemoryMgr();
}

// ---- Indentation --------------------------------------------------------------------

TEST(CodeIndentTest, StructuresOpenAndCloseLevelsAndTheirOwnLinesStandOut)
{
    // If / While / Case / For / Repeat with their branches and ends.
    const std::vector<uint8_t> kinds = {
        kTokIf,          // 1: 0
        kTokCase,        // 2: 1
        kTokCaseBranch,  // 3: 3 - 1 = 2
        kTokAssign,      // 4: 3
        kTokEndCase,     // 5: 3 - 2 = 1
        kTokElse,        // 6: 1 - 1 = 0
        kTokWhile,       // 7: 1
        kTokFor,         // 8: 2
        kTokRepeat,      // 9: 3
        kTokUntil,       // 10: 4 - 1 = 3
        kTokEndFor,      // 11: 3 - 1 = 2
        kTokEndWhile,    // 12: 2 - 1 = 1
        kTokEndIf,       // 13: 1 - 1 = 0
        kTokAssign,      // 14: 0
        kTokEndIf,       // 15: a close too many draws at 0
        kTokAssign,      // 16: still 0
    };
    // Case opens two levels, one for its branches and one for the statements below them. Drawn at
    // 1, it leaves the level at 3: the branch stands out at 2, the assignment is at 3, and the end
    // of the case takes both levels back to draw at 1. Other structures open one level.
    const int16_t expected[] = {0, 1, 2, 3, 1, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0};
    // Lines count from 1 and the array from 0. Each call works out its line's indent from the
    // kinds alone, so the lines could be asked in any order.
    for (int32_t line = 1; line <= int32_t(kinds.size()); ++line)
        EXPECT_EQ(CodeLineIndent(kinds, line), expected[line - 1]) << "line " << line;
    // The end position after every line.
    EXPECT_EQ(CodeLineIndent(kinds, int32_t(kinds.size()) + 1), 0);
}

// ---- The window on the headless screen ---------------------------------------------

class DebugWindowPanesTest : public DebuggerWindowFixture {
protected:
    // Sets up the window system on top of the debugger's base and then a caller with two lines
    // whose first one calls a callee with three. The end positions are therefore 3 and 4, numbers
    // the tests below rely on. Changing the number of lines here changes their expectations.
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        StartWindow(TbRect {0, 0, 10, 10}, 'W');
        AddMethod("Callee", {SetLine("vA", 1), SetLine("vB", 2), SetLine("vC", 3)});
        AddMethod("Caller", {TokenLineBuilder().Named(kTokMethodCall, "Callee").Take(), SetLine("vD", 4)});
        // The callee is fMethods[0] and the caller fMethods[1]; a method that a test adds itself
        // starts at index 2.
        fCallee = fMethods[0].resource;
        fCaller = fMethods[1].resource;
        for (const auto& m : fMethods)
            Manager().RegisterCode(m.resource, m.code.lines);
    }
    // Goes from the top down: the debug processes are forgotten first, because they can hold a
    // hidden window and a layout handle, and those need the window system and the memory that are
    // taken down after them.
    void TearDown() override
    {
        ForgetDebugProcesses();
        StopWindow();
        DebuggerFixture::TearDown();
        ReleaseMemory();
    }
    // What the callbacks need from a stop. The run is the stop's own pointer and not a copy, so a
    // change made to it through the window, such as a new resume line, can be read back from it.
    struct RecordedStopAndRun {
        int32_t line;
        RunContext* run;
    };
    // Runs the caller; at each stop `atStop` sees the window shown on the stop.
    void RunCaller(std::function<void(ADebugWindow*, const RecordedStopAndRun&)> atStop);
    int16_t fCallee = 0, fCaller = 0;
};

// Installs the hook that a stop calls and runs the caller under a frame pushed by hand. The hook
// answers run whatever command the window was given, so a command tried out in atStop changes the
// window's state but does not steer the method; further stops come from breaks.
void DebugWindowPanesTest::RunCaller(std::function<void(ADebugWindow*, const RecordedStopAndRun&)> atStop)
{
    TheDebuggerWindowLink().RunStop = [&](const DebuggerStop& stop) -> int16_t {
        ADebugWindow* w = ShowDebugWindow(stop.run, stop);
        // Not an ASSERT: those return without a value, which a lambda that returns the answer does
        // not allow. The null check that follows keeps atStop from being called without a window.
        EXPECT_NE(w, nullptr);
        if (w)
            atStop(w, RecordedStopAndRun {stop.line, stop.run});
        return kDebugRun;
    };
    PushMethodCallFrame(fCaller, true);
    Run("Caller");
    PopCallFrame();
}

TEST_F(DebugWindowPanesTest, TheCodeViewShowsTheStoppedLineAndMarginClicksSetAndClearBreaks)
{
    ProjectSource source(fCallee);
    const int32_t first = Manager().AddBreak(source, 2, true);
    ASSERT_GT(first, 0);
    // A failed ASSERT inside the callback leaves only the callback, not the test. The flag is set
    // as its last step, so the check after the run also catches a stop that never came or a
    // callback that ended early.
    bool checked = false;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun& stop) {
        if (checked)
            return; // the breaks set below stop too
        ACodeView* view = w->CodeView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(stop.line, 2);
        EXPECT_EQ(view->ShownLine(), 2);
        EXPECT_EQ(view->LineCount(), 4) << "three lines and the end position";
        EXPECT_TRUE(view->TopFrame());
        // The reason is a length-prefixed string: byte 0 holds the length and the text starts at
        // byte 1. It has no terminator to rely on.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(w->ReasonText() + 1), w->ReasonText()[0]), "Break point");
        // A point four pixels into the row, halfway down it. Points take the vertical coordinate
        // first.
        auto margin = [&](int16_t line) {
            const TbRect r = view->RowRect(line);
            return TbPoint {int16_t((r.top + r.bottom) / 2), int16_t(r.left + 4)};
        };
        // A click on the line with the break clears it; one on line 3 sets a kept one;
        // Shift-Alt on the end position a temporary one there.
        view->MarginClick(margin(2), 0);
        EXPECT_EQ(Marker(fMethods[0].code, 2), 0);
        // Clearing must take the break out of the manager as well as its marker off the line, so
        // its old number no longer finds anything.
        EXPECT_EQ(Manager().FindTrace(first), nullptr);
        view->MarginClick(margin(3), 0);
        const int16_t third = Marker(fMethods[0].code, 3);
        ASSERT_GT(third, 0);
        auto* kept = dynamic_cast<ABreakDesc*>(Manager().FindTrace(third));
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->Persistent());
        EXPECT_EQ(kept->Line(), 3);
        // The callee has three lines, so row 4 is the end position. There is no token line there
        // to carry a marker; the break's number is found in the run's endMarker instead.
        view->MarginClick(margin(4), kModifierShift | kModifierOption);
        ASSERT_GT(stop.run->endMarker, 0) << "the end marker of the shown run";
        auto* temporary = dynamic_cast<ABreakDesc*>(Manager().FindTrace(stop.run->endMarker));
        ASSERT_NE(temporary, nullptr);
        EXPECT_FALSE(temporary->Persistent());
        EXPECT_EQ(temporary->Line(), 4);
        // Alt on a line without a break opens the break point's dialog on a new one;
        // with nobody to answer it is cancelled and the new break goes again.
        const int breaks = Manager().BreakCount();
        view->MarginClick(margin(1), kModifierOption);
        EXPECT_EQ(Manager().BreakCount(), breaks);
        EXPECT_EQ(Marker(fMethods[0].code, 1), 0);
        // A click below the rows changes nothing.
        const int before = Manager().BreakCount();
        // Five pixels under the view's bottom edge no row is hit. The count of breaks is compared,
        // since there is no line whose marker could be looked at.
        view->MarginClick(TbPoint {int16_t(view->GetBounds().bottom + 5), 4}, 0);
        EXPECT_EQ(Manager().BreakCount(), before);
        checked = true;
    });
    EXPECT_TRUE(checked);
}

TEST_F(DebugWindowPanesTest, TheCallChainListsFramesInnermostFirstAndRebuildsOnlyWhenItChanged)
{
    ProjectSource source(fCallee);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    ASSERT_GT(Manager().AddBreak(source, 2, true), 0);
    std::vector<std::vector<int32_t>> references;
    std::vector<bool> rebuilt;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) {
        AStackView* view = w->StackView();
        ASSERT_NE(view, nullptr);
        auto* tree = dynamic_cast<ATreeView_Mac*>(view->ListObject());
        ASSERT_NE(tree, nullptr);
        std::vector<int32_t> refs;
        // Walks the root rows only, one per frame; -1 means there is no further row. The user
        // value of a row is its reference: the frame's index in the upper 16 bits and the
        // parameter's number in the lower, 0 for the frame's own row.
        for (int32_t row = tree->GetRelatedItem(-1, kTreeFirstRoot); row != -1;
             row = tree->GetRelatedItem(row, kTreeNextSibling)) {
            TreeItemDesc d;
            tree->GetItem(row, &d);
            refs.push_back(d.userValue);
        }
        references.push_back(refs);
        // Asked again at the same stop: the chain did not change.
        rebuilt.push_back(view->RefreshIfStale());
        // A call made meanwhile (pushed and popped) changes the stamp: filled again.
        PushMethodCallFrame(fCaller, true);
        PopCallFrame();
        rebuilt.push_back(view->RefreshIfStale());
        EXPECT_EQ(view->KeptStamp(), CurrentCallChain()->Stamp());
        // The top frame's parameter rows are not edited; the caller's rows are.
        EXPECT_FALSE(view->MayEditRow(AStackView::RowReference(1, 1)));
        // Parameter number 0 is the frame's own row, so the refusal for the top frame covers its
        // parameters but not this row.
        EXPECT_TRUE(view->MayEditRow(AStackView::RowReference(1, 0)));
        EXPECT_TRUE(view->MayEditRow(AStackView::RowReference(0, 1)));
    });
    ASSERT_EQ(references.size(), 2u);
    // The callee (index 1) first, then the caller (index 0); no parameters.
    const std::vector<int32_t> expected = {1 << 16, 0};
    EXPECT_EQ(references[0], expected);
    EXPECT_EQ(references[1], expected);
    EXPECT_EQ(rebuilt, (std::vector<bool>{false, true, false, true}));
}

TEST_F(DebugWindowPanesTest, AfterTheStopTheWindowIsHiddenKeptForTheNextStopAndGoesAtTheProcessEnd)
{
    ProjectSource source(fCallee);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    std::vector<ADebugWindow*> shown;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) {
        shown.push_back(w);
        ASSERT_NE(w->Window(), nullptr);
        EXPECT_TRUE(w->Window()->visible);
        // While stopped, a dialog of another part changes nothing.
        TheFormRuntimeServices().CloseProcessDebugWindow();
        EXPECT_EQ(CurrentDebugWindow(), w);
    });
    ASSERT_EQ(shown.size(), 1u);
    // Kept beyond the run because the checks that follow need the window after the callback has
    // returned.
    TbWindow* window = shown[0]->Window();
    EXPECT_TRUE(window->visible) << "the window stays while the process runs on";

    // The process shows a dialog: the window is hidden and kept.
    TheFormRuntimeServices().CloseProcessDebugWindow();
    EXPECT_EQ(CurrentDebugWindow(), nullptr);
    EXPECT_EQ(CurrentDebugProcess().hiddenDebugWindow, shown[0]);
    EXPECT_FALSE(window->visible);
    // Nothing more to close.
    TheFormRuntimeServices().CloseProcessDebugWindow();

    // The next stop shows the same window again.
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) { shown.push_back(w); });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(CurrentDebugProcess().hiddenDebugWindow, nullptr);

    // At the process's end the state is taken and the window goes.
    const int16_t process = CurrentDebugProcess().number;
    // The windows are counted, because after the drop the saved pointer may no longer be looked
    // into. One less in the list shows that the window was really disposed of.
    int windowsBefore = 0, windowsAfter = 0;
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        ++windowsBefore;
    DropDebugProcess(process);
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        ++windowsAfter;
    EXPECT_EQ(windowsAfter, windowsBefore - 1);
}

TEST_F(DebugWindowPanesTest, TheLayoutFollowsTheProcessesStateTheSplittersAndShiftGivesTheDefaults)
{
    ProjectSource source(fCallee);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    DebugLayout kept;
    // Differs from the defaults in the top edge and in all three percentages, so the values the
    // window opens with can only come from the state set here.
    kept.rect = TbRect {120, 80, 620, 780};
    kept.percents[0] = 40;
    kept.percents[1] = 70;
    kept.percents[2] = 30;
    CurrentDebugProcess().layoutState = WriteDebugLayout(kept);
    DebugLayout opened, dragged;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) {
        opened = w->LayoutState();
        // The first splitter dragged 50 pixels down: its percentage follows, the code
        // pane grows down to it.
        ASliderView* first = w->Splitter(0);
        ASSERT_NE(first, nullptr);
        // Plays a drag by moving the splitter's bounds and laying the window out anew. The state
        // read afterwards must have a larger first percentage, while the second split stays at 70.
        TbRect r = first->GetBounds();
        TbRectOffset(&r, 0, 50);
        first->SetBounds(r, false);
        w->Layout();
        dragged = w->LayoutState();
        ASSERT_NE(w->CodeView()->HorizontalScroller(), nullptr);
        // The parts must touch without a gap: code, its horizontal scroll bar, the splitter, the
        // watch list. Each edge is compared with its neighbour's, so the check does not depend on
        // the size of the window.
        EXPECT_EQ(w->CodeView()->HorizontalScroller()->GetBounds().bottom, r.top);
        EXPECT_EQ(w->CodeView()->GetBounds().bottom, w->CodeView()->HorizontalScroller()->GetBounds().top);
        EXPECT_EQ(w->WatchList()->GetBounds().top, r.bottom);
        w->SaveState(false);
    });
    EXPECT_EQ(opened.rect.top, 120);
    EXPECT_EQ(opened.percents[1], 70);
    EXPECT_EQ(opened.percents[2], 30);
    EXPECT_EQ(dragged.percents[1], 70);
    // Only the direction is checked here; how many percent 50 pixels are depends on the height of
    // the window.
    EXPECT_GT(dragged.percents[0], 40);
    // The process keeps what the window saved.
    Handle state = CurrentDebugProcess().layoutState;
    ASSERT_NE(state, nullptr);
    DebugLayout read;
    ASSERT_TRUE(ReadDebugLayout(reinterpret_cast<const uint8_t*>(*state), TbHandleGetSize(state), read));
    EXPECT_EQ(read.percents[0], dragged.percents[0]);

    // A new window with Shift held: the defaults.
    DropProcessDebugWindow(CurrentDebugProcess());
    CurrentDebugProcess().layoutState = WriteDebugLayout(kept);
    HostInputSetKey(kHostKeyLeftShift, true);
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) { opened = w->LayoutState(); });
    // The key state is global to the host layer; left pressed, it would change what later windows
    // open with.
    HostInputSetKey(kHostKeyLeftShift, false);
    EXPECT_EQ(opened.rect.bottom, 600);
    EXPECT_EQ(opened.percents[0], 50);
    EXPECT_EQ(opened.percents[1], 50);
}

TEST_F(DebugWindowPanesTest, ShowingTheCallersFrameShowsItsCodeWithoutTheTopFramesRights)
{
    ProjectSource source(fCallee);
    ASSERT_GT(Manager().AddBreak(source, 3, true), 0);
    bool checked = false;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun& stop) {
        CallFrame caller;
        // Frame 0 is the outermost one, here the caller. The command takes the frame's run as a
        // pointer packed into its integer argument, so the run must still be on the chain when the
        // command is given.
        ASSERT_TRUE(CurrentCallChain()->GetFrame(0, caller));
        ASSERT_NE(caller.run, nullptr);
        w->DoCommand(kDebugShowFrame, reinterpret_cast<intptr_t>(caller.run), 0);
        EXPECT_EQ(w->ShownRun(), caller.run);
        EXPECT_FALSE(w->CodeView()->TopFrame());
        EXPECT_EQ(w->CodeView()->LineCount(), 3) << "the caller's two lines and its end";
        EXPECT_EQ(w->CodeView()->ShownLine(), 1) << "the caller is on its call";
        EXPECT_FALSE(w->Done()) << "showing a frame does not end the stop";
        w->DoCommand(kDebugShowFrame, reinterpret_cast<intptr_t>(stop.run), 0);
        EXPECT_TRUE(w->CodeView()->TopFrame());
        EXPECT_EQ(w->CodeView()->ShownLine(), 3);
        checked = true;
    });
    EXPECT_TRUE(checked);
}

TEST_F(DebugWindowPanesTest, TheCodeCentresTheStoppedLineAndScrollsWithinItsRows)
{
    std::vector<Handle> lines;
    for (int i = 1; i <= 80; ++i)
        lines.push_back(SetLine("vL", i));
    AddMethod("Long", lines);
    const int16_t code = fMethods.back().resource;
    Manager().RegisterCode(code, fMethods.back().code.lines);
    ProjectSource source(code);
    ASSERT_GT(Manager().AddBreak(source, 40, true), 0);
    bool checked = false;
    // RunCaller is of no use here because another method runs, so the test installs its own hook.
    // As the hook returns an answer, it uses EXPECT together with an early return in place of
    // ASSERT.
    TheDebuggerWindowLink().RunStop = [&](const DebuggerStop& stop) -> int16_t {
        ADebugWindow* w = ShowDebugWindow(stop.run, stop);
        ACodeView* view = w ? w->CodeView() : nullptr;
        if (!view)
            return kDebugRun;
        const int16_t visible = int16_t((view->GetBounds().bottom - view->GetBounds().top) / view->LineHeight());
        // The view must show more than two rows but far fewer than 81, or there would be nothing
        // to scroll and the numbers below would not apply.
        EXPECT_GT(visible, 2);
        EXPECT_LT(visible, 60);
        if (visible <= 2 || visible >= 60)
            return kDebugRun;
        EXPECT_EQ(view->FirstVisible(), 39 - visible / 2) << "line 40 in the middle";
        const int16_t lastPage = int16_t(81 - visible);
        // The steps build on one another, so their order matters. With 20 visible rows the first
        // row goes 0, 0, 1, 21, 61, 61, 41.
        struct { int16_t part; int32_t value; int16_t first; } steps[] = {
            {kTbPartThumb, 0, 0},
            {kTbPartUpArrow, 0, 0},        // never above line 1
            {kTbPartDownArrow, 0, 1},
            {kTbPartPageDown, 0, int16_t(1 + visible)},
            {kTbPartThumb, 5000, lastPage}, // never past the last full page
            {kTbPartPageDown, 0, lastPage},
            {kTbPartPageUp, 0, int16_t(lastPage - visible)},
        };
        for (const auto& st : steps) {
            int32_t value = st.value;
            // The value goes in as the wanted position and comes back as the one reached: 5000
            // returns as the last page. The scroll bar can so be set to what the view really
            // shows.
            view->ScrollRequest(st.part, view->FirstVisible(), &value, false);
            EXPECT_EQ(view->FirstVisible(), st.first) << st.part;
            EXPECT_EQ(value, st.first) << st.part;
        }
        // Sideways within 0 and the widest offset.
        int32_t value = -50;
        view->ScrollRequest(kTbPartThumb, 0, &value, true);
        EXPECT_EQ(view->HorizontalOffset(), 0);
        value = 0;
        view->ScrollRequest(kTbPartDownArrow, 0, &value, true);
        EXPECT_EQ(view->HorizontalOffset(), 10);
        value = 99999;
        view->ScrollRequest(kTbPartThumb, 0, &value, true);
        EXPECT_EQ(view->HorizontalOffset(), 15000);
        // The bar follows the rows.
        EXPECT_NE(view->VerticalScroller(), nullptr);
        if (!view->VerticalScroller())
            return kDebugRun;
        view->KeyDown(0x1E, 0);
        EXPECT_EQ(view->VerticalScroller()->GetValue(), view->FirstVisible());
        EXPECT_EQ(view->VerticalScroller()->Maximum(), lastPage);
        // The wheel: a notch towards the user three rows down, with Shift sideways; never
        // past the rows.
        const int16_t at = view->FirstVisible();
        // The notches travel as a signed number in the low 16 bits of the message. The cast to
        // uint16_t turns -1 into 0xFFFF; without it the sign would spread into the upper bits and
        // destroy the message's kind.
        view->ExtraMouseEvent(int32_t(kOsWheelMessage | uint16_t(int16_t(-1))), 0);
        EXPECT_EQ(view->FirstVisible(), at + 3);
        EXPECT_EQ(view->VerticalScroller()->GetValue(), at + 3);
        view->ExtraMouseEvent(int32_t(kOsWheelMessage | uint16_t(int16_t(-2))), kModifierShift);
        EXPECT_EQ(view->FirstVisible(), at + 3);
        EXPECT_EQ(view->HorizontalOffset(), 15000) << "already at the widest offset";
        // Five notches back at 10 pixels each take the offset from 15000 to 14950.
        view->Wheel(5, true);
        EXPECT_EQ(view->HorizontalOffset(), 15000 - 50);
        // A hundred notches would be 300 rows up, far more than there are; the view stops at row
        // 0.
        view->Wheel(100, false);
        EXPECT_EQ(view->FirstVisible(), 0);
        checked = true;
        return kDebugRun;
    };
    PushMethodCallFrame(code, true);
    Run("Long");
    PopCallFrame();
    EXPECT_TRUE(checked);
}

// ---- The code view's text, its arrow and its line edits ------------------------------

namespace {

// Takes over the handle and disposes of it, so a caller must not use it afterwards. The length
// comes from the handle's size, as the text has no terminator. A null handle gives an empty
// string.
std::string TextOf(Handle h)
{
    std::string s = h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    if (h)
        TbHandleDispose(h);
    return s;
}

// A point on the arrow: inside the margin, six pixels short of where it ends.
TbPoint ArrowOf(ACodeView* view, int16_t line)
{
    const TbRect r = view->RowRect(line);
    return TbPoint {int16_t((r.top + r.bottom) / 2), int16_t(r.left + ACodeView::kMargin - 6)};
}

// A point just past the margin, where the row's text is. Used for clicks and drags that must not
// count as hits in the margin.
TbPoint RowMiddle(ACodeView* view, int16_t line)
{
    const TbRect r = view->RowRect(line);
    return TbPoint {int16_t((r.top + r.bottom) / 2), int16_t(r.left + ACodeView::kMargin + 2)};
}

}  // namespace

TEST_F(DebugWindowPanesTest, TheArrowDraggedToALineIsWhereTheRunGoesOn)
{
    // Stopped before line 1, where the arrow is let go decides which lines run: line 3
    // skips lines 1 and 2, the end position all three; a caller's frame has no arrow to
    // drag.
    struct DragCase { const char* what; int16_t to; int32_t vA, vB, vC; };
    const DragCase cases[] = {
        {"to line 3", 3, -1, -1, 3},
        {"to the end", 4, -1, -1, -1},
        {"back where it was", 1, 1, 2, 3},
    };
    for (const DragCase& c : cases) {
        // The cases share one process and one callee, so the break of the round before is taken
        // away first.
        Manager().RemoveAllBreaks();
        ProjectSource source(fCallee);
        ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
        for (const char* name : {"vA", "vB", "vC", "vD"}) {
            TokenLineBuilder b;
            b.Named(kTokProcessVariable, name).Kind(kTokAssign).Long(-1);
            Exec(b);
        }
        bool checked = false;
        RunCaller([&](ADebugWindow* w, const RecordedStopAndRun& stop) {
            if (checked)
                return;
            ACodeView* view = w->CodeView();
            ASSERT_EQ(view->ShownLine(), 1);
            // The drag in its three parts: press on the arrow, move, release. The shown line
            // follows during the move, and the release, a Click whose last argument is true, ends
            // the dragging state.
            ASSERT_TRUE(view->PressArrow(ArrowOf(view, 1))) << c.what;
            view->MouseMoved(RowMiddle(view, c.to));
            EXPECT_EQ(view->ShownLine(), c.to) << c.what;
            view->Click(RowMiddle(view, c.to), 0, true);
            EXPECT_FALSE(view->DraggingArrow());
            EXPECT_EQ(stop.run->resumeLine, c.to == 1 ? 0 : c.to) << c.what;
            // In the caller's frame the arrow does not move.
            CallFrame caller;
            ASSERT_TRUE(CurrentCallChain()->GetFrame(0, caller));
            const int32_t resume = stop.run->resumeLine;
            w->DoCommand(kDebugShowFrame, reinterpret_cast<intptr_t>(caller.run), 0);
            EXPECT_FALSE(view->PressArrow(ArrowOf(view, 1)));
            EXPECT_EQ(caller.run->resumeLine, 0);
            w->DoCommand(kDebugShowFrame, reinterpret_cast<intptr_t>(stop.run), 0);
            EXPECT_EQ(stop.run->resumeLine, resume) << "showing frames keeps the choice";
            checked = true;
        });
        ASSERT_TRUE(checked) << c.what;
        auto value = [&](const char* name) { return Var(kScopeProcess, name).Long(); };
        EXPECT_EQ(value("vA"), c.vA) << c.what;
        EXPECT_EQ(value("vB"), c.vB) << c.what;
        EXPECT_EQ(value("vC"), c.vC) << c.what;
        EXPECT_EQ(value("vD"), 4) << c.what << ": the caller goes on after the call";
    }
}

TEST_F(DebugWindowPanesTest, ALineEditedInPlaceRunsAsEditedAndKeepsItsBreak)
{
    ProjectSource source(fCallee);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    const int32_t second = Manager().AddBreak(source, 2, true);
    ASSERT_GT(second, 0);
    Handle before = MethodLine(fMethods[0].code, 1);
    int stopsSeen = 0;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) {
        ACodeView* view = w->CodeView();
        if (++stopsSeen != 1)
            return;
        // A cancelled edit changes nothing; a caller's frame is not edited.
        ASSERT_TRUE(view->StartLineEdit(3));
        TbTextEditTypeBytes(view->LineEdit(), "vC:=0", 5);
        w->DoCommand(kDebugCancelLineEdit, 0, 0);
        EXPECT_FALSE(view->Editing());
        CallFrame caller, top;
        ASSERT_TRUE(CurrentCallChain()->GetFrame(0, caller));
        ASSERT_TRUE(CurrentCallChain()->GetFrame(1, top));
        w->DoCommand(kDebugShowFrame, reinterpret_cast<intptr_t>(caller.run), 0);
        EXPECT_FALSE(view->StartLineEdit(1));
        w->DoCommand(kDebugShowFrame, reinterpret_cast<intptr_t>(top.run), 0);
        // Line 2 typed anew and committed with Return.
        w->DoCommand(kDebugStartLineEdit, 2, 0);
        ASSERT_TRUE(view->Editing());
        EXPECT_EQ(view->EditedLine(), 2);
        // A range far beyond the text selects the whole line, so what is typed replaces it and is
        // not inserted into it.
        TbTextEditSetSelection(view->LineEdit(), 0, 32767);
        TbTextEditTypeBytes(view->LineEdit(), "vB:=22", 6);
        EXPECT_TRUE(view->KeyDown(0x0D, 0));
        EXPECT_FALSE(view->Editing());
        EXPECT_NE(TextOf(view->LineText(2)).find("22"), std::string::npos);
    });
    EXPECT_EQ(stopsSeen, 2) << "the edited line keeps its break";
    // Reads both kinds of number: vB comes from typed text and is a real, vC from the tokens built
    // above and is a long. An undefined variable gives -1, which matches neither expectation.
    auto value = [&](const char* name) {
        LanguageValueRecord v = Var(kScopeProcess, name);
        return v.type == kLvUndefined ? -1.0 : v.type == kLvReal ? v.Real() : double(v.Long());
    };
    EXPECT_EQ(value("vB"), 22.0) << "typed text holds a real";
    EXPECT_EQ(value("vC"), 3);
    EXPECT_EQ(Marker(fMethods[0].code, 2), second);
    EXPECT_NE(MethodLine(fMethods[0].code, 1), before) << "the line's tokens were replaced";
}

TEST_F(DebugWindowPanesTest, TheSelectionIsCopiedDraggedWatchedAndTippedAsItsText)
{
    // The clipboard is global and another test may have made it already. It is created only when
    // missing, and removed at the end only in that case.
    const bool madeScrap = gClipScrap == nullptr;
    if (madeScrap)
        CreateClipScrap();
    ProjectSource source(fCallee);
    ASSERT_GT(Manager().AddBreak(source, 2, true), 0);
    bool checked = false;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) {
        if (checked)
            return;
        ACodeView* view = w->CodeView();
        const std::string first = TextOf(view->LineText(1));
        const std::string second = TextOf(view->LineText(2));
        ASSERT_EQ(first.rfind("vA", 0), 0u) << first;
        EXPECT_FALSE(view->HasSelection());
        EXPECT_FALSE(view->Copy()) << "nothing selected, nothing copied";
        // Across two lines: the lines joined by a return, on the clipboard as text.
        view->SetSelection(2, int32_t(second.size()), 1, 0);
        EXPECT_EQ(view->SelectedText(), first + "\r" + second);
        ASSERT_TRUE(view->Copy());
        Handle clip = gClipScrap->GetData("TEXT"_os);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(std::string(*clip, size_t(TbHandleGetSize(clip))), first + "\r" + second);
        TbHandleDispose(clip);
        // Dragged out: the same text.
        std::vector<ResType> kinds;
        view->BeginDrag(RowMiddle(view, 1), &kinds);
        EXPECT_EQ(kinds, std::vector<ResType>{"text"_os});
        void* data = nullptr;
        int32_t length = 0;
        // The view hands out a pointer and a length; the data is copied into a string before
        // ReleaseDragData gives it back.
        ASSERT_TRUE(view->GetDragData("text"_os, &data, &length));
        EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(length)), first + "\r" + second);
        view->ReleaseDragData("text"_os, data);
        // "vA" alone becomes a watch of pane 1 (command 26, Ctrl-D), and its tip shows
        // its value; a tip over nothing that names a value shows nothing.
        view->SetSelection(1, 0, 1, 2);
        EXPECT_EQ(view->SelectedText(), "vA");
        const int32_t rows = w->WatchList()->ListObject()->GetCount();
        w->DoCommand(kDebugAddSelectionWatch, 0, 0);
        EXPECT_EQ(w->WatchList()->ListObject()->GetCount(), rows + 1);
        uint8_t tip[256];
        ASSERT_TRUE(view->TipTextAt(RowMiddle(view, 1), tip));
        const std::string tipText(reinterpret_cast<const char*>(tip + 1), tip[0]);
        EXPECT_NE(tipText.find("vA"), std::string::npos) << tipText;
        EXPECT_EQ(tipText.substr(tipText.size() - 1), "1") << tipText;
        EXPECT_FALSE(view->TipTextAt(TbPoint {RowMiddle(view, 1).v, 4}, tip)) << "the margin has no tip";
        EXPECT_TRUE(view->SelectAll());
        EXPECT_EQ(view->SelectedText().substr(0, first.size()), first);
        // Edit > Copy (menu 1701, item 5) copies the code view's selection.
        view->SetSelection(2, 0, 2, 2);
        EXPECT_TRUE(w->DoMenuCommand(1701, 5, 0));
        clip = gClipScrap->GetData("TEXT"_os);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(std::string(*clip, size_t(TbHandleGetSize(clip))), "vB");
        TbHandleDispose(clip);
        checked = true;
    });
    EXPECT_TRUE(checked);
    if (madeScrap)
        DeleteClipScrap();
}

TEST_F(DebugWindowPanesTest, StepIntoNewProcessAsksToTraceTheNextProcessUntilTheNextStop)
{
    ProjectSource source(fCallee);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    ASSERT_GT(Manager().AddBreak(source, 3, true), 0);
    std::vector<bool> flagAtStop;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) {
        flagAtStop.push_back(TraceNextProcessRequested());
        if (flagAtStop.size() == 1) {
            w->DoCommand(kDebugStepIntoProcess, 0, 0);
            EXPECT_TRUE(w->Done());
            EXPECT_EQ(w->Command(), kDebugStepInto);
            EXPECT_TRUE(gTraceNextProcess);
        }
    });
    ASSERT_EQ(flagAtStop.size(), 2u);
    EXPECT_EQ(flagAtStop[1], false) << "the next stop shown clears it";
    // The filled hook traces the process that asks.
    ASSERT_NE(gDebuggerHookServices.TraceCurrentProcess, nullptr);
    // Called directly, as a new process would do it. It must leave a stop requested for the
    // current process, which is taken back so that it does not stop a later run.
    gDebuggerHookServices.TraceCurrentProcess();
    EXPECT_TRUE(CurrentDebugProcess().StopRequested());
    CurrentDebugProcess().SetStopRequested(false);
}

// Needs a call with parameters, which the fixture's own methods do not have: Gives calls Takes
// with 7 and 8. The stop is in Takes, so its frame has two parameter rows and the frame of Gives
// has none.
TEST_F(DebugWindowPanesTest, AParameterRowIsDraggedOutAsAWatchAndTheMenuShowsFramesAndWatches)
{
    AddMethod("Takes", {SetLine("vE", 5)});
    TokenLineBuilder call;
    call.Named(kTokMethodCall, "Takes").Kind(kTokOpenParen).Long(7).Kind(kTokSeparator).Long(8).Kind(kTokCloseParen);
    AddMethod("Gives", {call.Take()});
    const int16_t takes = fMethods[2].resource, gives = fMethods[3].resource;
    Manager().RegisterCode(takes, fMethods[2].code.lines);
    Manager().RegisterCode(gives, fMethods[3].code.lines);
    ProjectSource source(takes);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    bool checked = false;
    TheDebuggerWindowLink().RunStop = [&](const DebuggerStop& stop) -> int16_t {
        ADebugWindow* w = ShowDebugWindow(stop.run, stop);
        if (!w || checked)
            return kDebugRun;
        AStackView* view = w->StackView();
        auto* tree = dynamic_cast<ATreeView_Mac*>(view->ListObject());
        EXPECT_NE(tree, nullptr);
        if (!tree)
            return kDebugRun;
        // The first root row is the stopped frame, its children are the parameters in order, and
        // its next sibling is the caller's frame.
        const int32_t top = tree->GetRelatedItem(-1, kTreeFirstRoot);
        const int32_t first = tree->GetRelatedItem(top, kTreeFirstChild);
        const int32_t caller = tree->GetRelatedItem(top, kTreeNextSibling);
        TreeItemDesc d;
        EXPECT_TRUE(tree->GetItem(first, &d));
        EXPECT_EQ(d.userValue, AStackView::RowReference(1, 1));
        // A frame row drags nothing; a parameter row a watch and its text.
        tree->SelectItem(top);
        std::vector<ResType> kinds;
        view->BeginDrag(TbPoint {0, 0}, &kinds);
        EXPECT_TRUE(kinds.empty());
        tree->SelectItem(first);
        view->BeginDrag(TbPoint {0, 0}, &kinds);
        view->EndDrag(nullptr, 0);
        EXPECT_EQ(kinds, (std::vector<ResType>{kWatchDragType, kWatchTextType}));
        void* data = nullptr;
        int32_t length = 0;
        EXPECT_TRUE(view->GetDragData(kWatchDragType, &data, &length));
        EXPECT_EQ(length, 4);
        if (length == 4) {
            // The dragged watch is a four-byte token and not a pointer. It is copied out with
            // memcpy, as the buffer need not be aligned for a 32-bit read, and then decoded into a
            // reference to the watch.
            uint32_t token = 0;
            std::memcpy(&token, data, 4);
            AWatchRef ref;
            EXPECT_TRUE(DecodeItemReference(token, ref));
            if (ref.Get()) {
                EXPECT_EQ(ref.Get()->Kind(), kWatchParameter);
                uint8_t value[256];
                // Worked out against the stopped run, in which the first parameter is 7. The limit
                // of 255 leaves room for the length byte in the buffer of 256.
                ref.Get()->GetValueText(value, 255, stop.run, 0);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(value + 1), value[0]), "7");
            }
            // Dropped on watch pane 1, it is one more watch there.
            const int32_t rows = w->WatchList()->ListObject()->GetCount();
            EXPECT_TRUE(w->WatchList()->AcceptDrop(view, kWatchDragType, data, length));
            EXPECT_EQ(w->WatchList()->ListObject()->GetCount(), rows + 1);
        }
        view->ReleaseDragData(kWatchDragType, data);
        EXPECT_TRUE(view->GetDragData(kWatchTextType, &data, &length));
        EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(length)), "$1");
        view->ReleaseDragData(kWatchTextType, data);
        // The menu (Ctrl-click on the row of $2): watch the parameter, show the caller's
        // frame; a frame row has no parameter to watch.
        TbRect row {};
        EXPECT_TRUE(tree->LabelRect(tree->GetRelatedItem(first, kTreeNextSibling), &row));
        const int32_t rows = w->WatchList()->ListObject()->GetCount();
        // Sets the item that the next pop-up menu will return, so it has to come before the click
        // that opens the menu; there is no user to choose one.
        TbMenuPopUpScriptItem(2);
        view->Click(TbPoint {int16_t((row.top + row.bottom) / 2), int16_t((row.left + row.right) / 2)}, kModifierControl, false);
        EXPECT_EQ(w->WatchList()->ListObject()->GetCount(), rows + 1);
        // The same two item numbers, given directly: 2 watches a parameter and is refused on a
        // frame's row, 1 shows the frame and works there.
        EXPECT_FALSE(view->DoRowCommand(AStackView::RowReference(0, 0), 2));
        EXPECT_TRUE(view->DoRowCommand(AStackView::RowReference(0, 0), 1));
        EXPECT_FALSE(w->CodeView()->TopFrame());
        // Tells the two runs apart: Gives was called without parameters, the stopped Takes with
        // two.
        EXPECT_EQ(w->ShownRun()->paramCount, 0);
        (void)caller;
        checked = true;
        return kDebugRun;
    };
    PushMethodCallFrame(gives, true);
    Run("Gives");
    PopCallFrame();
    EXPECT_TRUE(checked);
}

TEST_F(DebugWindowPanesTest, AKeyWhileAnotherWindowIsInFrontOnlyBringsTheWindowForward)
{
    ProjectSource source(fCallee);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    bool checked = false;
    RunCaller([&](ADebugWindow* w, const RecordedStopAndRun&) {
        if (checked)
            return;
        const uint8_t title[] = {1, 'F'};
        TbWindow* front = TbWindowNew(TbRect {100, 100, 200, 200}, title, true, true, false, 0);
        ASSERT_NE(front, nullptr);
        TbWindowSelect(front);
        ASSERT_EQ(TbWindowGetFront(), front);
        // The same event is sent twice. With another window in front it is used up by bringing the
        // debugger window forward, so a key meant for elsewhere cannot abort a run; sent again, it
        // is taken as a command. Key returns true both times.
        TbEventRecord key {};
        key.what = kEventKeyDown;
        key.message = 'k';
        key.modifiers = kModifierControl;
        EXPECT_TRUE(w->Key(key));
        EXPECT_EQ(TbWindowGetFront(), w->Window()) << "brought forward";
        EXPECT_FALSE(w->Done()) << "the key did nothing else";
        EXPECT_TRUE(w->Key(key));
        EXPECT_TRUE(w->Done()) << "now Ctrl-K aborts";
        EXPECT_EQ(w->Command(), kDebugAbort);
        TbWindowDispose(front);
        // Takes back the abort in the window's state, since the hook goes on with a plain run.
        w->SetDone(false);
        checked = true;
    });
    EXPECT_TRUE(checked);
}

}  // namespace
