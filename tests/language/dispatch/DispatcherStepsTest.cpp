// The commands the dispatcher does itself or steps into: the field step before the
// value-runtime bodies, transactions, the session end, process numbers, the crypto
// commands without their library and the words of the current form context.
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/services/DispatcherServices.h"

#include "engine/records/EngineProcess.h"
#include "engine/records/Transactions.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/RuntimeErrors.h"
#include "tests/app/SchedulerFixture.h"
#include "tests/language/commands/CommandHarness.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using cmdtest::CallBuilder;
using cmdtest::CommandFixture;

std::vector<CommandCall> gBodyCalls;

// Keeps a copy of the call, whose number, fieldNumber and scratch can be checked after the
// dispatcher has returned.
void RecordingBody(CommandCall& call) { gBodyCalls.push_back(call); }

class DispatcherStepsTest : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        fFramework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
        // A fatal failure here skips the test but not TearDown, which is why fFramework starts at
        // -1 and is checked before it is closed.
        ASSERT_GE(fFramework, 0) << "the program's messages are shipped";
        gBodyCalls.clear();
        // Empty hooks let a dispatch return without giving way to other work.
        gDispatcherYields.afterCommand = [] {};
        gDispatcherYields.beforeCommand = [] {};
        // The field cases rest on this small structure: table 1 has a long and a subtable, table 4
        // a text. Field 9 of table 1 and table 7 are left out on purpose, to fail.
        tables.fields[{1, 1}].type = kLvLong;
        tables.fields[{1, 2}].type = kLvSubtable;
        tables.fields[{4, 1}].type = kLvText;
    }
    void TearDown() override
    {
        ClearCommandBodies();
        gDispatcherYields = DispatcherYields{};
        gDispatcherServices = DispatcherServices{};
        Registers() = CommandRegisters{};
        if (fFramework >= 0)
            TbResFileClose(fFramework);
        // The base goes down last, in the reverse order of SetUp.
        CommandFixture::TearDown();
    }
    int16_t fFramework = -1;
    // Runs the built call's number with its parameters through the dispatcher.
    void Dispatch(CallBuilder& b)
    {
        CommandCall& c = b.Call();
        Registers().currentCommandNumber = c.number;
        Registers().commandResult = c.result;
        // The frame matters to the field step: a field given with table 0 takes its table from the
        // method's frame, as the case with table 4 shows.
        Registers().currentMethodFrame = c.callerFrame;
        CommandDispatcher(c.params, c.count);
    }
};

CallBuilder& SubfieldOf(CallBuilder& b, int16_t table, int16_t field)
{
    b.Field(table, field);
    // Field has just added the parameter, so it is the last one. The word at offset 6 set to 1
    // makes it a reference to a subfield.
    b.Call().params[b.Call().count - 1]->Set<int16_t>(6, 1);
    return b;
}

TEST_F(DispatcherStepsTest, TheValueRuntimeBodiesRunOnlyOnAFieldThatResolves)
{
    for (int16_t number : {96, 111, 201})
        RegisterCommandBody(number, RecordingBody);
    struct Case {
        const char* what;
        int16_t number;
        void (*build)(CallBuilder&);
        int16_t error;       // 0: the body runs
        int16_t fieldNumber; // what the body sees
        int16_t table;
    };
    // Two failures are told apart: 2 when the parameter leads to no field, and 6 when the field
    // exists but is not a subtable and so has no subfields.
    const Case cases[] = {
        {"a field of a table", 96, [](CallBuilder& b) { b.Field(1, 1); }, 0, 1, 1},
        {"the method's table", 111, [](CallBuilder& b) { b.Frame({}, 4).Field(0, 1); }, 0, 1, 4},
        {"a subfield of a subtable", 201, [](CallBuilder& b) { SubfieldOf(b, 1, 2); }, 0, 2, 1},
        {"a field the table lacks", 96, [](CallBuilder& b) { b.Field(1, 9); }, 2, 0, 0},
        {"a table the structure lacks", 111, [](CallBuilder& b) { b.Field(7, 1); }, 2, 0, 0},
        {"a value, not a field", 201, [](CallBuilder& b) { b.Long(3); }, 2, 0, 0},
        {"no parameter", 96, [](CallBuilder&) {}, 2, 0, 0},
        {"a subfield below a long field", 96, [](CallBuilder& b) { SubfieldOf(b, 1, 1); }, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What one case raised must be gone before the next, since errors.First() would go on
        // answering with the oldest code.
        gBodyCalls.clear();
        errors.raised.clear();
        Registers().pendingLanguageError = 0;
        CallBuilder b(c.number);
        c.build(b);
        Dispatch(b);
        if (c.error == 0) {
            // Fatal, because the lines below read the first recorded call.
            ASSERT_EQ(gBodyCalls.size(), 1u);
            EXPECT_EQ(gBodyCalls[0].fieldNumber, c.fieldNumber);
            // The step hands the resolved table over in scratch. For the method's table this is 4,
            // not the 0 the parameter carried.
            EXPECT_EQ(gBodyCalls[0].scratch, c.table);
            EXPECT_TRUE(errors.raised.empty());
        } else {
            EXPECT_TRUE(gBodyCalls.empty());
            // The error shows in two places, the pending register and the list of raised errors,
            // and both must carry the same code.
            EXPECT_EQ(Registers().pendingLanguageError, c.error);
            EXPECT_EQ(errors.First(), c.error);
        }
    }
}

TEST_F(DispatcherStepsTest, TransactionsAreValidatedAndCancelledByTheDispatcher)
{
    int refreshed = 0;
    static int* sRefreshed;
    // The hook's lambda captures nothing, so it reaches the local counter through a static
    // pointer. TearDown removes the hook before anything could call it with the counter gone.
    sRefreshed = &refreshed;
    gDispatcherServices.RefreshEntryContext = [] { ++*sRefreshed; };
    // These bodies are there to stay unused: if the dispatcher went on to one after its own step,
    // gBodyCalls would show it.
    RegisterCommandBody(240, RecordingBody);
    RegisterCommandBody(241, RecordingBody);

    // Nothing to validate: OK.
    CurrentLanguageProcess().okCode = 0;
    CallBuilder validate(240);
    Dispatch(validate);
    EXPECT_EQ(CurrentLanguageProcess().okCode, 1);
    // OK lives both in the process state and in the variable a method reads, and the command must
    // set the two alike.
    EXPECT_EQ(Var("OK").Long(), 1);
    EXPECT_TRUE(errors.raised.empty());

    // 239 starts the process's transaction; a second start inside it changes nothing.
    RegisterCommandBody(239, RecordingBody);
    for (int i = 0; i < 2; ++i) {
        CallBuilder start(239);
        Dispatch(start);
        ASSERT_TRUE(InTransaction());
        EXPECT_EQ(TransactionOwner(), 0) << "a method's transaction is not exclusive";
    }
    CallBuilder cancel(241);
    Dispatch(cancel);
    // One cancel is enough after two starts, so starts do not nest.
    EXPECT_FALSE(InTransaction());
    // Counted from the start of the test, so neither the validation nor the two starts refreshed
    // the entry context.
    EXPECT_EQ(refreshed, 1) << "the entry context shows the records as they are again";
    EXPECT_TRUE(gBodyCalls.empty()) << "the dispatcher's step is the whole command";

    // A transaction that cannot be validated: OK 0 and the language error of its code.
    StartTransaction(false);
    // Marks the open transaction as failed, which makes the validation below refuse it.
    TransactionOutOfMemory();
    // Cleared after the failure is set up, so that the code found at the end was put there by the
    // dispatch.
    SetProcessLastError(0);
    CurrentLanguageProcess().okCode = 1;
    CallBuilder failing(240);
    Dispatch(failing);
    EXPECT_EQ(CurrentLanguageProcess().okCode, 0);
    EXPECT_EQ(Registers().pendingLanguageError, kTransactionOutOfMemory);
    EXPECT_EQ(ProcessLastError(), kTransactionOutOfMemory);
    // A refused validation still closes the transaction; the process is not left inside it.
    EXPECT_FALSE(InTransaction());
    // The engine's error outlives the command and would otherwise reach whatever runs next.
    ClearEngineError();
}

TEST_F(DispatcherStepsTest, TheCryptoCommandsRaiseTheirErrorWhileTheLibraryIsMissing)
{
    uint8_t text[256];
    GetIndexedString(text, kListLanguageErrors, kMessageCryptoNotLoaded);
    // The first byte is the length of a Pascal string, so a value above 0 means the list holds a
    // text for this message.
    EXPECT_GT(text[0], 0) << "the message is shipped";
    for (int16_t number : {688, 689, 690, 691}) {
        errors.raised.clear();
        Registers().pendingLanguageError = 0;
        // Starts at success, so the 0 below is the dispatcher's doing.
        CurrentLanguageProcess().okCode = 1;
        SetProcessLastError(0);
        CallBuilder b(number);
        Dispatch(b);
        EXPECT_EQ(ProcessLastError(), 1) << number;
        EXPECT_EQ(Registers().pendingLanguageError, 1) << number;
        EXPECT_EQ(CurrentLanguageProcess().okCode, 0) << number;
    }
    // Once loaded, the library's command runs instead.
    gDispatcherServices.cryptoCommands[1] = RecordingBody;
    SetProcessLastError(0);
    CallBuilder encrypt(689);
    Dispatch(encrypt);
    ASSERT_EQ(gBodyCalls.size(), 1u);
    EXPECT_EQ(gBodyCalls[0].number, 689);
    EXPECT_EQ(ProcessLastError(), 0);
}

TEST_F(DispatcherStepsTest, TheSessionEndRunsThroughTheShell)
{
    static int sEnded;
    // Set apart from the declaration, because a static's initializer runs once and a repeated test
    // would go on from the old count.
    sEnded = 0;
    gDispatcherServices.EndSessionAndQuit = [] { ++sEnded; };
    CallBuilder b(291);
    Dispatch(b);
    EXPECT_EQ(sEnded, 1);
}

TEST_F(DispatcherStepsTest, TheFormContextWords)
{
    // Without a form nothing happens (and nothing fails).
    CallBuilder none(250);
    Dispatch(none);
    EXPECT_TRUE(errors.raised.empty());

    static FormContextWords sContext;
    sContext = FormContextWords{};
    // Differs from the 1 that command 250 writes, so 251 can be seen to copy the current page.
    sContext.currentPage = 3;
    gDispatcherServices.CurrentFormContext = [] { return &sContext; };
    CallBuilder first(250);
    Dispatch(first);
    EXPECT_EQ(sContext.pageWord, 1);
    CallBuilder page(251);
    Dispatch(page);
    EXPECT_EQ(sContext.pageWord, 3);
    // Choosing a page sets no mark; 269 is the command that sets all three flags.
    EXPECT_FALSE(sContext.contextMarked);
    CallBuilder mark(269);
    Dispatch(mark);
    EXPECT_TRUE(sContext.contextMarked && sContext.frameMarked && sContext.frameRerun);
}

// Process numbers against the real process table.
class DispatcherProcessTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        gDispatcherYields.afterCommand = [] {};
    }
    void TearDown() override
    {
        gDispatcherYields = DispatcherYields{};
        Registers() = CommandRegisters{};
        SchedulerFixture::TearDown();
    }
    LanguageValueRecord Run(int16_t number, std::vector<LanguageValueRecord> params, uint8_t preset = kLvLong)
    {
        LanguageValueRecord result;
        result.type = preset;
        std::vector<LanguageValue*> pointers;
        // By reference, since the dispatcher needs the addresses of the vector's own elements and
        // not of a loop copy. The vector must not grow after this.
        for (LanguageValueRecord& p : params)
            pointers.push_back(&p);
        Registers().currentCommandNumber = number;
        Registers().commandResult = &result;
        CommandDispatcher(pointers.empty() ? nullptr : pointers.data(), int16_t(pointers.size()));
        return result;
    }
};

TEST_F(DispatcherProcessTest, ResumeShowAndTheCurrentNumber)
{
    // Fatal, as the rest of the test works on the entry of process 1.
    ASSERT_EQ(NewProcess(schedtest::YieldForever, 1, 0, true), 1);
    ProcessEntry* entry = ProcessEntryOf(1);
    entry->paused = 1;
    entry->delayTicks = 40;
    Run(320, {MakeLong(1)});
    EXPECT_EQ(entry->paused, 0);
    EXPECT_EQ(entry->delayTicks, 0u);

    entry->paused = 1;
    entry->delayTicks = 40;
    // The number may come as a real, and its sign is split off: -1 still means process 1 but
    // leaves the 40 ticks of delay, which the positive number above cleared.
    Run(320, {MakeReal(-1)});
    EXPECT_EQ(entry->paused, 0) << "a negative number clears only the pause";
    EXPECT_EQ(entry->delayTicks, 40u);

    entry->hidden = 1;
    Run(326, {MakeLong(1)});
    EXPECT_EQ(entry->hidden, 1) << "a hidden process does not come to the front";
    Run(325, {MakeLong(1)});
    EXPECT_EQ(entry->hidden, 0);

    // Numbers of no process, and no number at all, change nothing.
    Run(320, {MakeLong(9)});
    Run(325, {});
    Run(326, {MakeBoolean(true)});

    // The answer takes the preset type, long here and real when the result is undefined.
    LanguageValueRecord number = Run(322, {});
    EXPECT_EQ(number.type, kLvLong);
    EXPECT_EQ(number.Long(), 0) << "the main fiber is no process";
    LanguageValueRecord asReal = Run(322, {}, kLvUndefined);
    EXPECT_EQ(asReal.type, kLvReal);
}

}  // namespace

namespace {

// Adds nothing to the interpreter fixture. It gives the test below a suite name of its own and
// runs the command from a token line rather than by calling the dispatcher.
class DispatcherStepsInCode : public interptest::InterpreterFixture {};

TEST_F(DispatcherStepsInCode, AMethodLineOfACryptoCommandStopsWithTheMessage)
{
    interptest::RecordingDialogsScope dialogs;
    // The answer is scripted before Exec, because the error dialog opens while the line is running
    // and needs its button then.
    dialogs.dialogs.Push(DialogScriptStep::Form("ErrorAction", {}, "bOK"));
    TokenLineBuilder b;
    b.Command(688);
    Exec(b);
    // The same code 1 that the dispatcher raises for the crypto commands has become the stop code
    // of the method.
    EXPECT_EQ(Stop(), 1);
    ASSERT_EQ(dialogs.dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.dialogs.shown[0].form, "ErrorAction");
    uint8_t text[256];
    // The expected text is read from the shipped list, so the test holds when the wording changes.
    // The comparison skips the length byte.
    GetIndexedString(text, kListLanguageErrors, kMessageCryptoNotLoaded);
    EXPECT_EQ(dialogs.dialogs.shown[0].variables["Mess0"], std::string(reinterpret_cast<char*>(text + 1), text[0]));
}

}  // namespace
