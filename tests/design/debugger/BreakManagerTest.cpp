/*
 * Exercises the debugger's breaks from two sides: directly, by adding them to a manager and
 * calling LineHook with a marker, and end to end, by running small token methods whose lines carry
 * markers. A break names a code resource and a line; its id is written as the marker into token
 * lines that are registered as loaded code, and a marker reached at run time can raise the stop
 * request of the current debug process. That request is shared state that outlives a line or a
 * run, so tests clear it by hand. In the runs, `onStop` and `answer` are set before `Run`, and
 * `stops` is read after it. The stream tests pass breaks from a forked child to its parent through
 * a resource file.
 */
#include "tests/design/debugger/DebuggerFixture.h"

#include "framework/core/VHandleStreamVIT.h"
#include "language/commands/EngineReports.h"
#include "storage/PseudoResources.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using debugtest::DebuggerFixture;
using debugtest::ProjectSource;
using BreakManagerTest = DebuggerFixture;

// Builds an assignment of a number to a process variable. The variable stays after the run, so a
// test can read it with Var to learn whether, and how far, a method got.
Handle SetLine(const char* name, int32_t value)
{
    return TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(value).Take();
}

// Writes the listener's own name before the message into a log that several listeners share, so a
// test sees the order in which they were called as well as what they were told.
class Recorder : public ABreakListener {
public:
    Recorder(std::vector<std::string>& log, std::string name) : fLog(log), fName(std::move(name)) {}
    void Message(int32_t message) override { fLog.push_back(fName + ":" + std::to_string(message)); }

private:
    // Held by reference: the log has to be declared before the recorders and outlive them.
    std::vector<std::string>& fLog;
    std::string fName;
};

TEST_F(BreakManagerTest, BreaksArePlantedInLoadedCodeAndMarkersDecideTheLine)
{
    AddMethod("Four", {SetLine("v1", 1), SetLine("v2", 2), SetLine("v3", 3), SetLine("v4", 4)});
    const int16_t code = fMethods[0].resource;
    ProjectSource source(code);
    // No method was added with this resource number, so adding a break to it has to fail.
    ProjectSource missing(77);

    const int32_t id = Manager().AddBreak(source, 3, true);
    ASSERT_GT(id, 0);
    // A second break on the same line gets 0, not the id of the break already there.
    EXPECT_EQ(Manager().AddBreak(source, 3, true), 0) << "one break a line";
    EXPECT_EQ(Manager().AddBreak(missing, 1, true), 0) << "code that does not resolve";
    const int32_t beyond = Manager().AddBreak(source, 9, true);
    EXPECT_GT(beyond, 0) << "kept though the code is shorter";
    EXPECT_EQ(Manager().BreakCount(), 2);

    Manager().RegisterCode(code, fMethods[0].code.lines);
    for (int32_t line = 1; line <= 4; ++line)
        EXPECT_EQ(Marker(fMethods[0].code, line), line == 3 ? id : 0) << "line " << line;
    EXPECT_EQ(Manager().BreakIcon(id), kIconBreakPersistent);
    Manager().ToggleBreakDisabled(id);
    // The disabled icon wins over the persistent one, though the break is still persistent.
    EXPECT_EQ(Manager().BreakIcon(id), kIconBreakDisabled);
    // The step-out marker shares the number space of the break ids but belongs to no break, so it
    // has no icon.
    EXPECT_EQ(Manager().BreakIcon(kMarkerStepOut), 0);
    // Enabled again, because the last of the cases below expects this break to stop.
    Manager().ToggleBreakDisabled(id);
    std::vector<int32_t> lines;
    Manager().FillBreakLines(code, lines);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], id);
    EXPECT_EQ(lines[8], beyond);

    RunContext run;
    DebugProcess& me = CurrentDebugProcess();
    // `result` is what LineHook returns and `stops` is whether it raised the stop request. The two
    // are independent: 0 returns true without a stop, while the step-out marker returns false and
    // stops.
    struct Case {
        int16_t marker;
        bool result;
        bool stops;
    };
    // 999 is the marker of no existing break. It returns false like the step-out marker, but asks
    // for no stop.
    const Case cases[] = {
        {0, true, false}, {-4, true, false}, {kMarkerStepOut, false, true}, {999, false, false}, {int16_t(id), true, true},
    };
    for (const Case& c : cases) {
        // A request raised by one case would still be set in the next: the step-out case stops,
        // and 999 right after it must not.
        me.SetStopRequested(false);
        EXPECT_EQ(Manager().LineHook(run, c.marker), c.result) << c.marker;
        EXPECT_EQ(me.StopRequested(), c.stops) << c.marker;
    }
    me.SetStopRequested(false);

    Manager().RemoveBreakAt(source, 3);
    EXPECT_EQ(Marker(fMethods[0].code, 3), 0);
    EXPECT_EQ(Manager().FindTrace(id), nullptr);
    Manager().RemoveAllBreaks();
    EXPECT_EQ(Manager().BreakCount(), 0);
}

TEST_F(BreakManagerTest, SkipCountsAndConditions)
{
    // Has to be in place before a condition fails, so that an error dialog would be recorded and
    // the check at the end could find it.
    interptest::RecordingDialogsScope dialogs;
    AddMethod("One", {SetLine("v1", 1)});
    ProjectSource source(fMethods[0].resource);
    RunContext run;
    DebugProcess& me = CurrentDebugProcess();
    // Reaches the break n times and returns one character a hit, 'S' for a stop and '.' for none.
    // The request is cleared before every hit, so each character speaks for its own hit.
    auto hits = [&](int32_t id, int n) {
        std::string seen;
        for (int i = 0; i < n; ++i) {
            me.SetStopRequested(false);
            Manager().LineHook(run, int16_t(id));
            seen += me.StopRequested() ? 'S' : '.';
        }
        me.SetStopRequested(false);
        return seen;
    };
    const int32_t skipping = Manager().AddBreak(source, 1, true);
    // The first two hits are passed over and every later one stops. The count does not start again
    // after a stop, or five hits would not give "..SSS".
    Manager().FindTrace(skipping)->SetSkipCount(2);
    // The number 1 as a condition counts as true, so here the skip count alone decides.
    Manager().FindTrace(skipping)->SetConditionTokens(TokenLineBuilder().Long(1).Take());
    EXPECT_EQ(hits(skipping, 5), "..SSS");

    AddMethod("Two", {SetLine("v1", 1)});
    ProjectSource other(fMethods[1].resource);
    const int32_t failing = Manager().AddBreak(other, 1, true);
    // No method has this name, so evaluating the condition fails. A failed condition counts as not
    // met: no stop, no dialog and no error left in the process.
    Manager().FindTrace(failing)->SetConditionTokens(TokenLineBuilder().Named(kTokMethodCall, "Missing").Take());
    EXPECT_EQ(hits(failing, 3), "...");
    EXPECT_EQ(Stop(), 0) << "the failed condition leaves the process running";
    EXPECT_TRUE(dialogs.dialogs.shown.empty()) << "and shows no error";
}

TEST_F(BreakManagerTest, ConditionFromTextIsNormalisedAndDecidesTheStop)
{
    AddMethod("One", {SetLine("v1", 1)});
    ProjectSource source(fMethods[0].resource);
    ATraceDesc* d = Manager().FindTrace(Manager().AddBreak(source, 1, true));
    ASSERT_NE(d, nullptr);
    RunContext run;
    DebugProcess& me = CurrentDebugProcess();
    // Sets `text` as the condition, reaches the break once and tells whether it stopped.
    // SetCondition rewrites the buffer with the normalised text and updates `length`, which is why
    // the text is copied to a writable buffer first and read back through the new length.
    auto stops = [&](const char* text, int32_t capacity, std::string* shown) {
        uint8_t buffer[256] = {};
        int32_t length = int32_t(std::strlen(text));
        std::memcpy(buffer, text, size_t(length));
        d->SetCondition(buffer, &length, capacity);
        *shown = std::string(reinterpret_cast<char*>(buffer), size_t(length));
        me.SetStopRequested(false);
        // The marker is handed over directly, so this test needs neither registered code nor a
        // run.
        Manager().LineHook(run, int16_t(d->Id()));
        const bool stopped = me.StopRequested();
        me.SetStopRequested(false);
        return stopped;
    };
    std::string shown;
    EXPECT_TRUE(stops("  2 >   1 ", 255, &shown));
    EXPECT_EQ(shown, "2>1");
    EXPECT_NE(d->ConditionTokens(), nullptr);
    EXPECT_FALSE(stops("1 >2", 255, &shown));
    EXPECT_EQ(shown, "1>2");
    EXPECT_FALSE(stops("1>2", 2, &shown));
    EXPECT_EQ(shown, "1>") << "the shown text is cut to the capacity";
    // Escapes read as they are written: the shown text sets the same condition again.
    EXPECT_TRUE(stops("\"a\\b\tc\"=\"a\\\\b\\tc\"", 255, &shown));
    // The left string was typed with a single backslash and a real tab, the right one with both
    // escaped. They read as the same characters, so the comparison is true and stops, and both
    // sides are shown in the escaped form.
    EXPECT_EQ(shown, "\"a\\\\b\\tc\"=\"a\\\\b\\tc\"");
    const std::string again = shown;
    // Feeding the shown text back has to change nothing. If the backslash were shown unescaped, a
    // text such as \t would turn from two characters into a tab on the second pass.
    EXPECT_TRUE(stops(again.c_str(), 255, &shown));
    EXPECT_EQ(shown, again);
    // The empty text removes the condition set just before. The break then stops unconditionally
    // and has no tokens.
    EXPECT_TRUE(stops("", 255, &shown)) << "no text, no condition";
    EXPECT_EQ(d->ConditionTokens(), nullptr);
    // A condition whose tokens do not fit in a line is refused, not cut short.
    std::string sum;
    // Gives 20,000 characters, far more tokens than one line takes.
    for (int i = 0; i < 10000; ++i)
        sum += "1+";
    int32_t length = int32_t(sum.size());
    // The capacity is the whole length of the text, so the refusal cannot come from a lack of room
    // for the shown text.
    EXPECT_FALSE(d->SetCondition(reinterpret_cast<uint8_t*>(sum.data()), &length, int32_t(sum.size())));
    EXPECT_EQ(d->ConditionTokens(), nullptr);
    // A refusal leaves the caller's length as it was, and the break remains without a condition.
    EXPECT_EQ(length, int32_t(sum.size()));
}

TEST_F(BreakManagerTest, ClearAllNotifyAndForgottenCode)
{
    std::vector<std::string> log;
    Recorder first(log, "first"), second(log, "second");
    Manager().AddListener(&first);
    Manager().AddListener(&second);
    AddMethod("One", {SetLine("v1", 1), SetLine("v2", 2)});
    AddMethod("Two", {SetLine("v1", 1), SetLine("v2", 2)});
    ProjectSource one(fMethods[0].resource), two(fMethods[1].resource);
    Manager().AddBreak(one, 1, true);
    // The listener added last is told first, and one added break sends one message to each of the
    // two.
    EXPECT_EQ(log, (std::vector<std::string>{"second:4242", "first:4242"}));

    // False as the last argument makes a break temporary. There are now three breaks: a persistent
    // one and a temporary one in the first method, and a temporary one in the second.
    const int32_t temporaryOne = Manager().AddBreak(one, 2, false);
    const int32_t temporaryTwo = Manager().AddBreak(two, 2, false);
    EXPECT_EQ(Manager().BreakIcon(temporaryOne), kIconBreakTemporary);
    Manager().RegisterCode(fMethods[0].resource, fMethods[0].code.lines);
    Manager().RegisterCode(fMethods[1].resource, fMethods[1].code.lines);
    EXPECT_EQ(Marker(fMethods[0].code, 2), 0) << "temporary breaks are not planted";
    Manager().ForgetLoadedCode(fMethods[0].code.lines);
    EXPECT_FALSE(Manager().HasLoadedCode(fMethods[0].code.lines));
    EXPECT_EQ(Manager().FindTrace(temporaryOne), nullptr);
    EXPECT_NE(Manager().FindTrace(temporaryTwo), nullptr);
    EXPECT_EQ(Manager().BreakCount(), 2);

    // Takes away the breaks, the registered code and the listeners, and starts the ids over. The
    // log is emptied afterwards, so that it can show only what the next AddBreak sends.
    Manager().ClearAll();
    EXPECT_EQ(Manager().BreakCount(), 0);
    EXPECT_FALSE(Manager().HasLoadedCode(fMethods[1].code.lines));
    log.clear();
    EXPECT_EQ(Manager().AddBreak(two, 1, true), 1) << "ids restart";
    EXPECT_TRUE(log.empty()) << "no listener is left";
}

// What a child process saved as 'brkp' in a structure's resource file.
class BreakStreamTest : public DebuggerFixture {
protected:
    // The base fixture comes first because AddMethod works on its state. Both methods exist before
    // a test forks, so child and parent begin with the same structure.
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        InitPseudoResManager();
        AddMethod("Kept", {SetLine("v1", 1), SetLine("v2", 2), SetLine("v3", 3)});
        AddMethod("Deleted", {SetLine("v1", 1)});
        path = (dir / "Base.7QR").string();
    }
    // Undoes SetUp in reverse order: the resource manager goes before the base fixture.
    void TearDown() override
    {
        DisposePseudoResManager();
        DebuggerFixture::TearDown();
    }
    // Opens the file and makes it the current one. Both are needed before a resource is fetched or
    // LoadBreaks is called, since neither call names a file.
    int16_t Open()
    {
        int16_t ref = PseudoOpenResFileByPath(path.c_str());
        EXPECT_GE(ref, 0);
        PseudoUseResFile(ref);
        return ref;
    }
    testsupport::TempDir dir;
    std::string path;
};

TEST_F(BreakStreamTest, BreaksSavedByOneRunAreReadByTheNext)
{
    // The child changes its own copy of the manager, so the parent still has no breaks and
    // whatever it finds later was read from the file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int16_t ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
        PseudoUseResFile(ref);
        ProjectSource kept(fMethods[0].resource), deleted(fMethods[1].resource);
        int32_t a = Manager().AddBreak(kept, 2, true);
        Manager().AddBreak(kept, 3, false);  // temporary: not saved
        Manager().AddBreak(deleted, 1, true);
        ABreakDesc* d = Manager().FindTrace(a);
        d->SetSkipCount(4);
        d->SetDisabled(true);
        d->SetConditionTokens(TokenLineBuilder().Long(12345).Take());
        // The breaks must be written before the file is closed, and the close is skipped when
        // saving fails. Either failure reaches the parent as exit code 1.
        bool ok = Manager().SaveBreaks() == 0 && PseudoCloseResFile(ref, true) == noErr;
        // Ends the child at once. Returning would let it go on through the rest of the tests as a
        // second runner and run the fixture's teardown as well.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // The file is complete only once the child has ended, so the wait comes before any reading.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The next run: the method "Deleted" is gone from the structure.
    fMethods.back().name = "Other";
    // The name and the number both change, so the saved break can find its method by neither.
    // RebuildRecords has to follow for the change to take effect.
    fMethods.back().resource = 40;
    RebuildRecords();
    int16_t ref = Open();
    Handle raw = PseudoGetResource(0x62726B70, 0, true);
    ASSERT_NE(raw, nullptr);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*raw);
    // The child added three breaks and two were written: the temporary one is left out. The
    // deleted method's break is still in the file, so it is the loading that drops it.
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}));
    EXPECT_EQ(b[10], 1) << "disabled, little-endian";
    EXPECT_EQ(b[12], 4) << "skip count";

    // Here the code is registered before the breaks exist, the reverse of the first test, so
    // LoadBreaks has to plant the marker itself.
    Manager().RegisterCode(fMethods[0].resource, fMethods[0].code.lines);
    ASSERT_EQ(Manager().LoadBreaks(), 0);
    ASSERT_EQ(Manager().BreakCount(), 1) << "the deleted method's break is dropped";
    ABreakDesc* d = Manager().BreakAt(0);
    EXPECT_EQ(d->Line(), 2);
    EXPECT_TRUE(d->Disabled());
    EXPECT_TRUE(d->Persistent());
    EXPECT_EQ(d->SkipCount(), 4);
    EXPECT_EQ(d->CodeNumber(), fMethods[0].resource);
    ASSERT_NE(d->ConditionTokens(), nullptr);
    Handle expected = TokenLineBuilder().Long(12345).Take();
    EXPECT_EQ(TbHandleGetSize(d->ConditionTokens()), TbHandleGetSize(expected));
    // The tokens after the line's header (which holds the break marker).
    EXPECT_EQ(std::memcmp(*d->ConditionTokens() + 20, *expected + 20, size_t(TbHandleGetSize(expected) - 20)), 0);
    TbHandleDispose(expected);
    EXPECT_EQ(Marker(fMethods[0].code, 2), d->Id()) << "planted in the loaded code";
    // GetName gives a Pascal string, with the length in the first byte, so 255 characters need a
    // buffer of 256.
    uint8_t name[256];
    d->GetName(name, 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Kept, line 2");
    PseudoCloseResFile(ref, false);
}

TEST_F(BreakStreamTest, RefusedVersionsAndDamagedStreamsLeaveNoBreaks)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"version 1", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"a count word first", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"cut short", {0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0}},
        {"token length past the end", {0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}},
        {"empty", {}},
    };
    int16_t ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
    PseudoUseResFile(ref);
    ProjectSource kept(fMethods[0].resource);
    for (const Case& c : cases) {
        // Every case starts with a live break. A count of 0 afterwards therefore shows that a
        // refused load also clears what was there before.
        Manager().AddBreak(kept, 1, true);
        // Removes the resource left by the previous case, since all of them use the same type and
        // number.
        PseudoRemoveResourceByID(0x62726B70, 0, true);
        // In the "empty" case there is no resource at all. Only the absence of breaks is checked
        // for it, not the result of LoadBreaks.
        if (!c.bytes.empty()) {
            Handle h = TbHandleNew(int32_t(c.bytes.size()));
            std::memcpy(*h, c.bytes.data(), c.bytes.size());
            ASSERT_EQ(PseudoAddResource(h, 0x62726B70, 0), noErr);
        }
        const int32_t e = Manager().LoadBreaks();
        EXPECT_EQ(Manager().BreakCount(), 0) << c.what;
        if (!c.bytes.empty()) {
            EXPECT_NE(e, 0) << c.what;
        }
    }
    PseudoCloseResFile(ref, false);
}

TEST_F(BreakManagerTest, AThreeLineMethodStopsAtItsBreakWithTheCallerOnTheChain)
{
    AddMethod("Callee", {SetLine("vA", 1), SetLine("vB", 2), SetLine("vC", 3)});
    AddMethod("Caller", {TokenLineBuilder().Named(kTokMethodCall, "Callee").Take(), SetLine("vD", 4)});
    const int16_t callee = fMethods[0].resource, caller = fMethods[1].resource;
    ProjectSource source(callee);
    Manager().RegisterCode(callee, fMethods[0].code.lines);
    const int32_t id = Manager().AddBreak(source, 2, true);
    ASSERT_EQ(Marker(fMethods[0].code, 2), id);
    std::vector<int32_t> seenAtStop;
    onStop = [&] {
        LanguageValueRecord a = Var(kScopeProcess, "vA"), b = Var(kScopeProcess, "vB");
        seenAtStop = {a.type == kLvUndefined ? -1 : a.Long(), b.type == kLvUndefined ? -1 : b.Long()};
    };

    // As the execute-method dialog calls a method.
    PushMethodCallFrame(caller, true);
    // Run does not put the outermost method on the chain; the frame pushed before it does. That is
    // why the stop shows two frames, caller first, and why the pop after the run has to bring the
    // chain back to 0.
    Run("Caller");
    PopCallFrame();

    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].line, 2);
    EXPECT_EQ(stops[0].frames, 2);
    EXPECT_EQ(stops[0].frameCodes, (std::vector<int16_t>{caller, callee}));
    EXPECT_EQ(stops[0].reason, "Break point");
    EXPECT_EQ(seenAtStop, (std::vector<int32_t>{1, -1})) << "stopped before line 2 ran";
    EXPECT_EQ(Var(kScopeProcess, "vC").Long(), 3);
    EXPECT_EQ(Var(kScopeProcess, "vD").Long(), 4);
    EXPECT_EQ(CurrentCallChain()->Count(), 0);
    EXPECT_FALSE(CurrentDebugProcess().StopRequested());

    // Step into keeps the request: every later line stops, the caller's too.
    stops.clear();
    answer = kDebugStepInto;
    PushMethodCallFrame(caller, true);
    Run("Caller");
    PopCallFrame();
    std::vector<int32_t> lines;
    for (const auto& s : stops)
        lines.push_back(s.line);
    // Callee 2, 3, its end (4); the caller's line 2 and its end (3).
    EXPECT_EQ(lines, (std::vector<int32_t>{2, 3, 4, 2, 3}));
    // The last answer was still step into, so the request is pending after the run and would carry
    // over into the next one.
    CurrentDebugProcess().SetStopRequested(false);

    // Without design access nothing stops.
    stops.clear();
    answer = kDebugRun;
    gInterpreterServices.HasDesignAccess = [] { return false; };
    Run("Callee");
    EXPECT_TRUE(stops.empty());
}

TEST_F(BreakManagerTest, ABreakInTheErrorHandlerShowsTheHandlerAboveTheMethodThatFailed)
{
    AddMethod("Handler", {SetLine("vH", 1)});
    AddMethod("Failing", {TokenLineBuilder().Named(kTokLocalVariable, "x").Kind(kTokAssign).Long(5).Take(),
                          TokenLineBuilder().Named(kTokProcessVariable, "vX").Operator(0).Long(1).Take(),  // error 37
                          SetLine("vAfter", 7)});
    const int16_t handler = fMethods[0].resource, failing = fMethods[1].resource;
    ProjectSource source(handler);
    Manager().RegisterCode(handler, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    int32_t callersLocal = -1;
    // Frame 0 is the failing method and the handler lies above it. Passing that frame's id makes
    // the lookup reach the local x of the older frame instead of looking in the handler that is
    // running.
    onStop = [&] {
        // The failed method's locals, reached by its frame's id as a reference would.
        CallFrame failed;
        LanguageValueRecord x;
        if (CurrentCallChain()->GetFrame(0, failed) && GetVariable(kScopeLocal, PString("x"), x, failed.id))
            callersLocal = x.Long();
    };
    LanguageProcessState& p = CurrentLanguageProcess();
    p.handlerInstalled = true;
    // A Pascal string: one length byte and the seven letters make the 8 bytes copied.
    std::memcpy(p.handlerName, PString("Handler"), 8);

    PushMethodCallFrame(failing, true);
    Run("Failing");
    PopCallFrame();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].frameCodes, (std::vector<int16_t>{failing, handler}));
    EXPECT_EQ(callersLocal, 5);
    // Once the handler has ended, the failing method goes on with the line after the error.
    EXPECT_EQ(Var(kScopeProcess, "vAfter").Long(), 7);
    EXPECT_EQ(CurrentCallChain()->Count(), 0);
}

TEST_F(BreakManagerTest, StepOverRunsTheCalledMethodThroughAndStopsAtTheCallersNextLine)
{
    AddMethod("Callee", {SetLine("vA", 1), SetLine("vB", 2)});
    AddMethod("Caller", {TokenLineBuilder().Named(kTokMethodCall, "Callee").Take(), SetLine("vD", 4)});
    const int16_t callee = fMethods[0].resource, caller = fMethods[1].resource;
    ProjectSource source(caller);
    Manager().RegisterCode(caller, fMethods[1].code.lines);
    // The callee is registered too but holds no break. That it never stops is due to stepping
    // over, not to its code being unknown.
    Manager().RegisterCode(callee, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    std::vector<int32_t> seenB;
    onStop = [&] {
        LanguageValueRecord b = Var(kScopeProcess, "vB");
        seenB.push_back(b.type == kLvUndefined ? -1 : b.Long());
    };

    answer = kDebugStepOver;
    PushMethodCallFrame(caller, true);
    Run("Caller");
    PopCallFrame();
    std::vector<int32_t> lines;
    for (const auto& s : stops) {
        lines.push_back(s.line);
        EXPECT_EQ(s.frameCodes, (std::vector<int16_t>{caller})) << "line " << s.line << ": no stop in the callee";
    }
    // The break on the call, the caller's next line, its end.
    EXPECT_EQ(lines, (std::vector<int32_t>{1, 2, 3}));
    // At the call the callee has not run, so vB is undefined and read as -1. At the next line and
    // at the end it has run through and vB is 2.
    EXPECT_EQ(seenB, (std::vector<int32_t>{-1, 2, 2}));
    EXPECT_EQ(Var(kScopeProcess, "vD").Long(), 4);
    // Step over on the end position steps into: the next line of any method stops.
    EXPECT_TRUE(CurrentDebugProcess().StopRequested());
    CurrentDebugProcess().SetStopRequested(false);
}

TEST_F(BreakManagerTest, ATriggerRunsInATriggerFrame)
{
    AddMethod("Trigger", {SetLine("vT", 1)});
    const int16_t code = fMethods[0].resource;
    ProjectSource source(code);
    Manager().RegisterCode(code, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    std::vector<int16_t> kinds;
    onStop = [&] {
        for (int32_t i = 0; i < CurrentCallChain()->Count(); ++i) {
            CallFrame f;
            CurrentCallChain()->GetFrame(i, f);
            // -1 marks a frame without a descriptor, so such a frame would show in the comparison
            // instead of crashing the test.
            kinds.push_back(f.descriptor ? f.descriptor->Kind() : int16_t(-1));
        }
    };
    // Unlike the method tests, this one pushes no frame itself. The single frame seen at the stop
    // is made by the trigger call, which also has to remove it.
    CallTableTrigger(1, 3, code);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(kinds, (std::vector<int16_t>{kCodeTrigger}));
    EXPECT_EQ(CurrentCallChain()->Count(), 0) << "popped after the trigger";
}

TEST_F(BreakManagerTest, StepOutStopsOnceAtTheCallersNextLine)
{
    AddMethod("Callee", {SetLine("vA", 1), SetLine("vB", 2)});
    AddMethod("Caller", {TokenLineBuilder().Named(kTokMethodCall, "Callee").Take(), SetLine("vD", 4), SetLine("vE", 5)});
    const int16_t callee = fMethods[0].resource, caller = fMethods[1].resource;
    ProjectSource source(callee);
    Manager().RegisterCode(caller, fMethods[1].code.lines);
    Manager().RegisterCode(callee, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    // The stop is recorded before this is called and the answer is read after it, so size 1 means
    // the first stop: step out there, then run on.
    onStop = [&] { answer = stops.size() == 1 ? kDebugStepOut : kDebugRun; };

    PushMethodCallFrame(caller, true);
    Run("Caller");
    PopCallFrame();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].frameCodes, (std::vector<int16_t>{caller, callee}));
    EXPECT_EQ(stops[1].line, 2);
    EXPECT_EQ(stops[1].frameCodes, (std::vector<int16_t>{caller}));
    EXPECT_EQ(Marker(fMethods[1].code, 2), 0) << "the one-shot marker is gone";
    EXPECT_EQ(Var(kScopeProcess, "vE").Long(), 5);
}

TEST_F(BreakManagerTest, StepOutOfACallOnTheCallersLastLineStopsAtTheCallersEnd)
{
    AddMethod("Callee", {SetLine("vA", 1), SetLine("vB", 2)});
    AddMethod("Caller", {SetLine("vD", 4), TokenLineBuilder().Named(kTokMethodCall, "Callee").Take()});
    AddMethod("Outer", {TokenLineBuilder().Named(kTokMethodCall, "Caller").Take(), SetLine("vE", 5)});
    const int16_t callee = fMethods[0].resource, caller = fMethods[1].resource, outer = fMethods[2].resource;
    ProjectSource source(callee);
    // All three methods are registered, so a one-shot marker could be put in any of them. The loop
    // near the end checks that none is left on a line.
    for (const auto& m : fMethods)
        Manager().RegisterCode(m.resource, m.code.lines);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    onStop = [&] { answer = stops.size() == 1 ? kDebugStepOut : kDebugRun; };

    PushMethodCallFrame(outer, true);
    Run("Outer");
    PopCallFrame();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].frameCodes, (std::vector<int16_t>{outer, caller, callee}));
    // The caller's end position (line count + 1), before the outer method goes on.
    EXPECT_EQ(stops[1].line, 3);
    EXPECT_EQ(stops[1].frameCodes, (std::vector<int16_t>{outer, caller}));
    EXPECT_EQ(Var(kScopeProcess, "vB").Long(), 2);
    EXPECT_EQ(Var(kScopeProcess, "vE").Long(), 5);
    for (const auto& m : fMethods)
        for (int32_t line = 1; line <= 2; ++line)
            EXPECT_NE(Marker(m.code, line), kMarkerStepOut) << "no one-shot marker put on a line";

    // The end marker was a run's own: the next run of the caller passes its end.
    stops.clear();
    // With `stops` emptied, the old callback would take the next stop for the first one and step
    // out again. Without it, `answer` stays at run.
    onStop = nullptr;
    answer = kDebugRun;
    PushMethodCallFrame(outer, true);
    Run("Outer");
    PopCallFrame();
    EXPECT_EQ(stops.size(), 1u) << "only the break";
}

}  // namespace
