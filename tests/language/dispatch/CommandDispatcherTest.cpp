/*
 * Runs the command dispatcher on bodies registered by the tests and checks which numbers reach a
 * body, what the result holds and what state is left behind. Run places the number and a preset
 * result in the shared registers and calls the dispatcher; the body Recording notes the number it
 * was given and answers 2.5. Bodies, hooks, registers and the default folder are global, so the
 * fixture resets them around each test.
 */
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/LanguageProcess.h"
#include "host/DialogProvider.h"
#include "language/runtime/Variables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int16_t> gRan;
int gYields = 0;
int gYieldsBefore = 0;
std::string gFolderSeen;

void Recording(CommandCall& call)
{
    gRan.push_back(call.number);
    // Read while the body runs, because the folder guard has put the user's folder back by the
    // time the dispatcher returns.
    gFolderSeen = DefaultFolder();
    SetNumericResult(*call.result, 2.5);
}

class CommandDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRan.clear();
        gYields = gYieldsBefore = 0;
        // The two hooks count separately, so a test can tell a yield before the command from one
        // after it.
        gDispatcherYields.afterCommand = [] { ++gYields; };
        gDispatcherYields.beforeCommand = [] { ++gYieldsBefore; };
        Registers() = CommandRegisters{};
        CurrentLanguageProcess() = LanguageProcessState{};
    }
    void TearDown() override
    {
        ClearCommandBodies();
        gDispatcherYields = DispatcherYields{};
        gDefaultFolderServices = DefaultFolderServices{};
        SetDefaultFolder("");
        Registers() = CommandRegisters{};
    }
    // Runs a number with a result preset to `preset`; the result.
    LanguageValueRecord Run(int16_t number, uint8_t preset, std::vector<LanguageValue*> params = {})
    {
        LanguageValueRecord result;
        result.type = preset;
        // 77 is a marker: a result that still holds it was not written by the command.
        result.Set<int32_t>(kLvPayload, 77);
        // The register points at a local, so it is good just for the dispatch below; each Run sets
        // it anew.
        Registers().commandResult = &result;
        Registers().currentCommandNumber = number;
        CommandDispatcher(params.empty() ? nullptr : params.data(), int16_t(params.size()));
        return result;
    }
};

TEST_F(CommandDispatcherTest, NumbersThatRunNothingLeaveThePresetResult)
{
    // With a body behind each number, an empty gRan shows that the dispatcher itself holds the
    // listed numbers back, not that nothing was registered.
    for (int16_t n = 1; n <= kLastCommand; ++n)
        RegisterCommandBody(n, Recording);
    for (int16_t n = kFirstService; n <= kLastService; ++n)
        RegisterCommandBody(n, Recording);
    std::vector<int16_t> nothing = {69, 92, 115, 123, 139, 141, 272, 568, 599, 886, 923, 1500, 2048, 2063, 2066, 4000};
    for (int16_t n : nothing) {
        LanguageValueRecord r = Run(n, kLvLong);
        EXPECT_EQ(r.type, kLvLong) << n;
        EXPECT_EQ(r.Long(), 77) << n;
    }
    EXPECT_TRUE(gRan.empty());
    Run(2060, kLvUndefined);
    EXPECT_EQ(gRan, std::vector<int16_t>{2060}) << "services run through their own table";
}

TEST_F(CommandDispatcherTest, ACommandWithoutItsBodyRaisesAnErrorAndNeverSucceeds)
{
    // 5 has a body in the command table but none is registered.
    CurrentLanguageProcess().okCode = 1;
    DialogScript().Reset();
    LanguageValueRecord r = Run(5, kLvLong);
    EXPECT_EQ(r.Long(), 77) << "nothing ran";
    EXPECT_EQ(CurrentLanguageProcess().okCode, 0);
    EXPECT_NE(CurrentLanguageProcess().stopCode, 0) << "the error stops the method";
    EXPECT_EQ(DialogScript().LastFormName(), "ErrorAction") << "the user is told";
    // Registered, it runs and the error is gone.
    Registers() = CommandRegisters{};
    // The state holds the pointer to the table, so the table is released before the state is
    // overwritten; afterwards it could not be reached.
    if (V7QVariables* table = CurrentLanguageProcess().processTable)
        table->Release(); // where OK was published
    CurrentLanguageProcess() = LanguageProcessState{};
    RegisterCommandBody(5, Recording);
    Run(5, kLvLong);
    EXPECT_EQ(gRan, std::vector<int16_t>{5});
    EXPECT_EQ(CurrentLanguageProcess().stopCode, 0);
    DialogScript().Reset();
}

// Over the whole registry: a number has a body, is the dispatcher's own, runs nothing
// by design or is the guard alone; any other, bracketed by the default-folder guard or
// not, tells the method it is not available and never answers success.
TEST_F(CommandDispatcherTest, NoNumberAnswersSuccessWithoutABody)
{
    DialogScript().Reset();
    std::vector<int16_t> numbers;
    for (int16_t n = kFirstCommand; n <= kLastCommand; ++n)
        numbers.push_back(n);
    for (int16_t n = kFirstService; n <= kLastService; ++n)
        numbers.push_back(n);
    int bracketed = 0;
    for (int16_t n : numbers) {
        if (SelectCommandBody(n) || CommandComputedByDispatcher(n) || CommandIsDispatcherStep(n) ||
            CommandRunsNothing(n) || n == kDefaultFolderAlone)
            continue;
        // Cleared for each number, since an error left by the one before would satisfy the checks
        // below.
        Registers() = CommandRegisters{};
        CurrentLanguageProcess().okCode = 1;
        CurrentLanguageProcess().stopCode = 0;
        Run(n, kLvLong);
        EXPECT_EQ(Registers().pendingLanguageError, kCodeCommandNotAvailable) << n;
        EXPECT_EQ(CurrentLanguageProcess().okCode, 0) << n;
        bracketed += CommandInFolderGuard(n) ? 1 : 0;
    }
    EXPECT_GT(bracketed, 0) << "the bracketed numbers without a body are among them";
    // The loop resets single words of the process state and not the table pointer, so one release
    // after the loop is enough.
    if (V7QVariables* table = CurrentLanguageProcess().processTable)
        table->Release();
    CurrentLanguageProcess() = LanguageProcessState{};
    DialogScript().Reset();
}

TEST_F(CommandDispatcherTest, ResultsFollowThePresetType)
{
    RegisterCommandBody(5, Recording);
    LanguageValueRecord asLong = Run(5, kLvLong);
    EXPECT_EQ(asLong.type, kLvLong);
    // The preset type picks the conversion: a long gets 2, where rounding halves up would give 3,
    // and an undefined result takes the real as it is.
    EXPECT_EQ(asLong.Long(), 2) << "2.5 rounds to even";
    LanguageValueRecord asReal = Run(5, kLvUndefined);
    EXPECT_EQ(asReal.type, kLvReal);
    EXPECT_EQ(asReal.Real(), 2.5);
}

TEST_F(CommandDispatcherTest, CountMinusOneRunsNothingAndNegativeNumbersDoNotYield)
{
    RegisterCommandBody(89, Recording);
    // 5 is a marker, unlike the 0 that a command which runs leaves in the status.
    Registers().commandStatus = 5;
    LanguageValueRecord result;
    Registers().commandResult = &result;
    Registers().currentCommandNumber = 89;
    // Called directly, because Run takes the count from a vector's size and cannot pass -1.
    CommandDispatcher(nullptr, -1);
    EXPECT_EQ(Registers().commandStatus, 5) << "not even the status is reset";
    EXPECT_TRUE(gRan.empty());

    // The sign is dropped before the body sees the number, which records 89, and its effect is
    // that the yield after the command is left out.
    Run(-89, kLvUndefined);
    EXPECT_EQ(gRan, std::vector<int16_t>{89});
    EXPECT_EQ(Registers().commandStatus, 0);
    EXPECT_EQ(gYields, 0);
    Run(89, kLvUndefined);
    EXPECT_EQ(gYields, 1);
}

TEST_F(CommandDispatcherTest, SharedBodiesTellTheirNumbersApart)
{
    // Registered under 17 alone: 20 and 22 reach the same body through the sharing table, and
    // call.number still tells it which one was asked for.
    RegisterCommandBody(17, Recording);
    for (int16_t n : {17, 20, 22})
        Run(n, kLvUndefined);
    EXPECT_EQ(gRan, (std::vector<int16_t>{17, 20, 22}));
    EXPECT_EQ(SharedBodyOf(346), 29);
    EXPECT_EQ(DeclaredElementType(218), kLvStringArray);
    EXPECT_EQ(CommandFamilyOf(811), CommandFamily::Xml);
}

TEST_F(CommandDispatcherTest, TheDefaultFolderGuardAndTheYieldFirst)
{
    // The guard moves to the structure's folder for the time of the body and then returns, so 39
    // sees /data/base while the caller still finds /home/user.
    gDefaultFolderServices.StructureFolder = [] { return "/data/base"; };
    SetDefaultFolder("/home/user");
    RegisterCommandBody(39, Recording);
    Run(39, kLvUndefined);
    EXPECT_EQ(gFolderSeen, "/data/base");
    EXPECT_EQ(DefaultFolder(), "/home/user");
    Run(531, kLvUndefined);
    EXPECT_EQ(DefaultFolder(), "/home/user") << "531 is the guard alone";

    RegisterCommandBody(40, Recording);
    Run(40, kLvUndefined);
    // The count runs from the start of the test, so 1 also means that 39 and 531 did not both stay
    // silent with 40 yielding twice: one yield came from the three runs together.
    EXPECT_EQ(gYieldsBefore, 1);
}

TEST_F(CommandDispatcherTest, NumbersTheDispatcherComputes)
{
    // No body is registered in this test, so these answers come from the dispatcher. 34 negates
    // its parameter, and 82 is true for an undefined value and false for the long 1.
    LanguageValueRecord t = MakeBoolean(true), undefined, one = MakeLong(1);
    LanguageValueRecord r = Run(34, kLvUndefined, {&t});
    EXPECT_EQ(r.type, kLvBoolean);
    EXPECT_FALSE(r.Boolean());
    EXPECT_TRUE(Run(82, kLvUndefined, {&undefined}).Boolean());
    EXPECT_FALSE(Run(82, kLvUndefined, {&one}).Boolean());
    // The constant 1 follows the preset type as a body's number does: long when a long is preset,
    // real when nothing is.
    EXPECT_EQ(Run(342, kLvLong).Long(), 1);
    EXPECT_EQ(Run(342, kLvUndefined).Real(), 1.0);
    LanguageValueRecord random = Run(100, kLvLong);
    EXPECT_GE(random.Long(), 0);
    EXPECT_LE(random.Long(), 32767);
    Run(156, kLvUndefined);
    EXPECT_EQ(Registers().pendingLanguageError, 2000);
}

}  // namespace
