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
#include "toolbox/Memory.h"
#include "host/InputState.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using debugtest::DebuggerFixture;
using debugtest::DebuggerWindowFixture;
using debugtest::ProjectSource;

Handle SetLine(const char* name, int32_t value)
{
    return TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(value).Take();
}

// ---- Stepping -----------------------------------------------------------------------

struct StepCase {
    const char* what;
    int16_t answer;        // the answer at the break on line 2
    std::vector<int32_t> lines; // the lines stopped at
    int16_t stopCode;      // the process's after the run
    int32_t v2, v4;        // -1: not set
    std::string secondReason;
};

class StepTableTest : public DebuggerFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTableTest, TheAnswerAtTheBreakDecidesWhatRunsAndStops)
{
    const StepCase& c = GetParam();
    AddMethod("Four", {SetLine("v1", 1), SetLine("v2", 2), SetLine("v3", 3), SetLine("v4", 4)});
    const int16_t code = fMethods[0].resource;
    ProjectSource source(code);
    Manager().RegisterCode(code, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 2, true), 0);
    onStop = [&] { answer = stops.size() == 1 ? c.answer : int16_t(kDebugRun); };

    CurrentLanguageProcess().stopCode = 0;
    PushMethodCallFrame(code, true);
    Run("Four");
    PopCallFrame();

    std::vector<int32_t> lines;
    for (const auto& s : stops)
        lines.push_back(s.line);
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(CurrentLanguageProcess().stopCode, c.stopCode) << c.what;
    auto value = [&](const char* name) {
        LanguageValueRecord v = Var(kScopeProcess, name);
        return v.type == kLvUndefined ? -1 : v.Long();
    };
    EXPECT_EQ(value("v2"), c.v2) << c.what;
    EXPECT_EQ(value("v4"), c.v4) << c.what;
    if (stops.size() > 1) {
        EXPECT_EQ(stops[1].reason, c.secondReason) << c.what;
    }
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
    bool traceStopped = true;
    onStop = [&] {
        // A TRACE asked while the process runs on after this stop.
        answer = kDebugRunIgnoringTrace;
    };
    PushMethodCallFrame(code, true);
    Run("Two");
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
    for (const auto& r : rows) {
        ADebugWindow w(DebugLayout {}, CurrentDebugProcess().number);
        w.DoCommand(r.command, 0, r.modifiers);
        EXPECT_EQ(w.Done(), r.done) << r.command;
        if (r.done) {
            EXPECT_EQ(w.Command(), r.answer) << r.command;
        }
    }
}

// ---- The layout stream --------------------------------------------------------------

TEST(DebugLayoutTest, TheStreamIsLittleEndianAndAShortOneLeavesTheDefaults)
{
    CreateMemoryMgr();
    DebugLayout layout;
    layout.rect = TbRect {60, 70, 560, 880};
    layout.percents[0] = 40;
    layout.percents[1] = 30;
    layout.percents[2] = 20;
    layout.columns[0] = 0x12345;
    layout.columns[1] = 90;
    Handle h = WriteDebugLayout(layout);
    ASSERT_NE(h, nullptr);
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
    badSplit[10] = 101;
    const std::vector<std::vector<uint8_t>> refused = {
        std::vector<uint8_t>(expected.begin(), expected.end() - 1), otherVersion, badSplit, {}};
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
    const int16_t expected[] = {0, 1, 2, 3, 1, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0};
    for (int32_t line = 1; line <= int32_t(kinds.size()); ++line)
        EXPECT_EQ(CodeLineIndent(kinds, line), expected[line - 1]) << "line " << line;
    // The end position after every line.
    EXPECT_EQ(CodeLineIndent(kinds, int32_t(kinds.size()) + 1), 0);
}

// ---- The window on the headless screen ---------------------------------------------

class DebugWindowPanesTest : public DebuggerWindowFixture {
protected:
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        StartWindow(TbRect {0, 0, 10, 10}, 'W');
        AddMethod("Callee", {SetLine("vA", 1), SetLine("vB", 2), SetLine("vC", 3)});
        AddMethod("Caller", {TokenLineBuilder().Named(kTokMethodCall, "Callee").Take(), SetLine("vD", 4)});
        fCallee = fMethods[0].resource;
        fCaller = fMethods[1].resource;
        for (const auto& m : fMethods)
            Manager().RegisterCode(m.resource, m.code.lines);
    }
    void TearDown() override
    {
        ForgetDebugProcesses();
        StopWindow();
        DebuggerFixture::TearDown();
        ReleaseMemory();
    }
    struct RecordedStopAndRun {
        int32_t line;
        RunContext* run;
    };
    // Runs the caller; at each stop `atStop` sees the window shown on the stop.
    void RunCaller(std::function<void(ADebugWindow*, const RecordedStopAndRun&)> atStop);
    int16_t fCallee = 0, fCaller = 0;
};

void DebugWindowPanesTest::RunCaller(std::function<void(ADebugWindow*, const RecordedStopAndRun&)> atStop)
{
    TheDebuggerWindowLink().RunStop = [&](const DebuggerStop& stop) -> int16_t {
        ADebugWindow* w = ShowDebugWindow(stop.run, stop);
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
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(w->ReasonText() + 1), w->ReasonText()[0]), "Break point");
        auto margin = [&](int16_t line) {
            const TbRect r = view->RowRect(line);
            return TbPoint {int16_t((r.top + r.bottom) / 2), int16_t(r.left + 4)};
        };
        // A click on the line with the break clears it; one on line 3 sets a kept one;
        // Shift-Alt on the end position a temporary one there.
        view->MarginClick(margin(2), 0);
        EXPECT_EQ(Marker(fMethods[0].code, 2), 0);
        EXPECT_EQ(Manager().FindTrace(first), nullptr);
        view->MarginClick(margin(3), 0);
        const int16_t third = Marker(fMethods[0].code, 3);
        ASSERT_GT(third, 0);
        auto* kept = dynamic_cast<ABreakDesc*>(Manager().FindTrace(third));
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->Persistent());
        EXPECT_EQ(kept->Line(), 3);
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
        TbRect r = first->GetBounds();
        TbRectOffset(&r, 0, 50);
        first->SetBounds(r, false);
        w->Layout();
        dragged = w->LayoutState();
        ASSERT_NE(w->CodeView()->HorizontalScroller(), nullptr);
        EXPECT_EQ(w->CodeView()->HorizontalScroller()->GetBounds().bottom, r.top);
        EXPECT_EQ(w->CodeView()->GetBounds().bottom, w->CodeView()->HorizontalScroller()->GetBounds().top);
        EXPECT_EQ(w->WatchList()->GetBounds().top, r.bottom);
        w->SaveState(false);
    });
    EXPECT_EQ(opened.rect.top, 120);
    EXPECT_EQ(opened.percents[1], 70);
    EXPECT_EQ(opened.percents[2], 30);
    EXPECT_EQ(dragged.percents[1], 70);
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
    TheDebuggerWindowLink().RunStop = [&](const DebuggerStop& stop) -> int16_t {
        ADebugWindow* w = ShowDebugWindow(stop.run, stop);
        ACodeView* view = w ? w->CodeView() : nullptr;
        if (!view)
            return kDebugRun;
        const int16_t visible = int16_t((view->GetBounds().bottom - view->GetBounds().top) / view->LineHeight());
        EXPECT_GT(visible, 2);
        EXPECT_LT(visible, 60);
        if (visible <= 2 || visible >= 60)
            return kDebugRun;
        EXPECT_EQ(view->FirstVisible(), 39 - visible / 2) << "line 40 in the middle";
        const int16_t lastPage = int16_t(81 - visible);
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
        checked = true;
        return kDebugRun;
    };
    PushMethodCallFrame(code, true);
    Run("Long");
    PopCallFrame();
    EXPECT_TRUE(checked);
}

}  // namespace
