/*
 * Runs real child processes through VProcessLauncher and checks what goes in, what comes out and
 * how they end. The usual order is to set the command line, arguments and environment, launch,
 * write the input once, read output and error output until -1, then wait for the exit code.
 * Several tests move far more data than a pipe holds, so they hang if the launcher stops serving
 * one stream while it works on another. The fixture puts in an engine that counts yields, and the
 * tests need a Unix system with the usual command line tools.
 */
#include "framework/core/VProcessLauncher.h"
#include "framework/core/VText.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VTask.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

int gYields = 0;

// Counts the yields and answers every request with no error, so the launcher can call the engine
// freely while it waits.
int32_t YieldCounter(int16_t selector, PluginParamBlock* block)
{
    if (selector == kEngineYield)
        ++gYields;
    block->SetInt16(kPbError, 0);
    return 0;
}

class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        fMadeMemory = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        // Setting the global to null before CreateEngine keeps the earlier engine out of reach;
        // TearDown destroys the test's own engine first and only then puts the saved one back.
        fSavedEngine = std::exchange(gEngine, nullptr);
        CreateEngine(YieldCounter);
        gYields = 0;
    }
    void TearDown() override
    {
        DestroyEngine();
        gEngine = fSavedEngine;
        if (fMadeMemory)
            DestroyMemoryMgr();
    }

    // The launch command's loop: blocks of 1,023 bytes until -1.
    static std::string ReadAll(VProcessLauncher& launcher, bool error)
    {
        std::string text;
        char buffer[1023];
        for (;;) {
            int32_t got = error ? launcher.ReadErrorOutput(buffer, sizeof buffer)
                                : launcher.ReadOutput(buffer, sizeof buffer);
            // Only a negative count ends the loop. A short or zero count just means another round.
            if (got < 0)
                break;
            text.append(buffer, size_t(got));
        }
        return text;
    }

    static void Fill(VArrayString& array, std::vector<const char*> texts)
    {
        for (const char* text : texts)
            array.AppendString(VStr<255>(text));
    }

    bool fMadeMemory = false;
    VEngine* fSavedEngine = nullptr;
};

int OpenDescriptors()
{
    // The total includes the "." and ".." entries and the descriptor opendir itself uses. That
    // excess is the same each time, so the number is good only for comparing with another call.
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

} // namespace

TEST_F(Launcher, CatGivesBackAMegabyteOfInputAndExitsWithZero)
{
    std::string input(1 << 20, '\0');
    // The pattern repeats every 251 bytes, which divides neither the 1,023-byte reads nor a power
    // of two, so a lost or swapped block would show. It also contains NUL bytes, which must pass
    // like any other.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = char(i % 251);
    VProcessLauncher launcher;
    launcher.SetCommandLine("/bin/cat");
    ASSERT_EQ(launcher.Launch(), 0) << launcher.GetFailure();
    // Here -1 goes with success: cat gives back all 1,048,576 bytes. As cat ends only at the end
    // of its input, the launcher must also close the input once it is written.
    EXPECT_EQ(launcher.WriteInput(input.data(), int32_t(input.size())), -1);
    std::string output = ReadAll(launcher, false);
    EXPECT_EQ(ReadAll(launcher, true), "");
    EXPECT_EQ(output.size(), input.size());
    EXPECT_TRUE(output == input);
    EXPECT_EQ(launcher.WaitForExit(), 0);
    EXPECT_EQ(launcher.GetExitCode(), 0);
    // The launcher has to yield to the engine while it waits on the child, or the host would stand
    // still.
    EXPECT_GT(gYields, 0);
}

TEST_F(Launcher, ArgumentsAreSeparateWordsAndNothingIsExpanded)
{
    VProcessLauncher launcher;
    // The quotes make one word with both spaces kept, and no shell sees the line, so $HOME stays
    // as typed. Each added argument is one word too, whatever spaces, semicolons or backquotes it
    // holds; echo then joins the words with single spaces.
    launcher.SetCommandLine("/bin/echo \"a  b\" $HOME");
    launcher.AddArgument(VStr<255>("c d;rm -rf x"));
    launcher.AddArgument(VStr<255>("`id`"));
    launcher.SetFeedInput(false);
    ASSERT_EQ(launcher.Launch(), 0) << launcher.GetFailure();
    EXPECT_EQ(ReadAll(launcher, false), "a  b $HOME c d;rm -rf x `id`\n");
    EXPECT_EQ(launcher.WaitForExit(), 0);
}

TEST_F(Launcher, ErrorOutputCanBeReadAfterTheOutputHasEnded)
{
    VProcessLauncher launcher;
    launcher.SetCommandLine("/bin/sh -c \"echo out; echo err >&2; exit 4\"");
    ASSERT_EQ(launcher.Launch(), 0) << launcher.GetFailure();
    // No bytes to send, but the call still stands for the write step of the usual order.
    launcher.WriteInput(nullptr, 0);
    EXPECT_EQ(ReadAll(launcher, false), "out\n");
    EXPECT_EQ(ReadAll(launcher, true), "err\n");
    EXPECT_EQ(launcher.WaitForExit(), 4);
    EXPECT_EQ(launcher.GetExitCode(), 4);
}

TEST_F(Launcher, ABigOutputBeforeTheInputIsReadDoesNotDeadlock)
{
    // The launch command writes all the input before it reads anything.
    std::string input(1 << 20, 'i');
    VProcessLauncher launcher;
    // The child writes 3,000,000 bytes of output and 300,000 of error output before wc reads any
    // input. WriteInput must therefore collect both streams while it writes; otherwise each side
    // would wait for the other for good.
    launcher.SetCommandLine("/bin/sh -c \"head -c 3000000 /dev/zero; head -c 300000 /dev/zero >&2; wc -c\"");
    ASSERT_EQ(launcher.Launch(), 0) << launcher.GetFailure();
    launcher.WriteInput(input.data(), int32_t(input.size()));
    std::string output = ReadAll(launcher, false);
    EXPECT_EQ(ReadAll(launcher, true).size(), 300000u);
    // The 8 extra bytes are wc's count of the input, seven digits and a line break.
    ASSERT_EQ(output.size(), 3000000u + 8u);
    EXPECT_EQ(output.substr(3000000), "1048576\n");
    EXPECT_EQ(launcher.WaitForExit(), 0);
}

TEST_F(Launcher, AMissingProgramAnswersOneAndLeavesNoDescriptorOpen)
{
    int before = OpenDescriptors();
    {
        VProcessLauncher launcher;
        launcher.SetCommandLine("/no/such/program arg");
        EXPECT_EQ(launcher.Launch(), 1);
        EXPECT_FALSE(launcher.GetFailure().empty());
        char buffer[16];
        // With no child there is nothing to read, and the first call already answers the end, so a
        // read loop stops at once.
        EXPECT_EQ(launcher.ReadOutput(buffer, sizeof buffer), -1);
        EXPECT_EQ(launcher.WaitForExit(), -1);
        // The exit code stays 0 after a failed launch. Only the answers of Launch and WaitForExit
        // tell this from a child that ended well.
        EXPECT_EQ(launcher.GetExitCode(), 0);
    }
    {
        VProcessLauncher empty;
        EXPECT_EQ(empty.Launch(), 1);
        // A line of blanks holds no program name and fails like no line at all.
        empty.SetCommandLine("   ");
        EXPECT_EQ(empty.Launch(), 1);
    }
    // Counted after both blocks have closed, so the launchers' destructors have run as well.
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(Launcher, EnvironmentPairsFollowTheCallersEnvironmentSortedAndReplaceIt)
{
    setenv("SEVENQ_LAUNCH_KEPT", "outer", 1);
    VProcessLauncher launcher;
    VArrayString names, values;
    Fill(names, { "ZETA", "alpha", "", "BAD=NAME", "ZETA", "SEVENQ_LAUNCH_KEPT" });
    Fill(values, { "z1", "a", "ignored", "x", "z2", "inner" });
    launcher.SetEnvironment(names, values);
    const std::vector<std::string>& block = launcher.GetEnvironmentBlock();
    // Answers the entry's index, or the size of the block when it is absent, which is how the
    // checks below express "not there".
    auto position = [&](const std::string& entry) {
        return std::find(block.begin(), block.end(), entry) - block.begin();
    };
    EXPECT_EQ(position("SEVENQ_LAUNCH_KEPT=outer"), ptrdiff_t(block.size()));
    ASSERT_GE(block.size(), 4u);
    std::vector<std::string> added(block.end() - 4, block.end());
    // Of six pairs four remain: the empty name and the one holding "=" are dropped. The order
    // ignores case, since by byte value "alpha" would come last, and the two ZETA entries keep the
    // order they had in the arrays.
    EXPECT_EQ(added, (std::vector<std::string> { "alpha=a", "SEVENQ_LAUNCH_KEPT=inner", "ZETA=z1", "ZETA=z2" }));
    EXPECT_EQ(position("=ignored"), ptrdiff_t(block.size()));
    EXPECT_EQ(position("BAD=NAME=x"), ptrdiff_t(block.size()));
    // The caller's arrays are not reordered.
    EXPECT_EQ(names.StringAt(1)->GetLength(), 4);

    // The launcher passes $alpha on untouched, and the child's shell expands it, so "a" proves
    // that the variable arrived.
    launcher.SetCommandLine("/bin/sh -c \"echo $alpha\"");
    launcher.SetFeedInput(false);
    ASSERT_EQ(launcher.Launch(), 0) << launcher.GetFailure();
    EXPECT_EQ(ReadAll(launcher, false), "a\n");

    // Children that look their variables up by name see the replacing value.
    const char* readers[] = {
        "printenv SEVENQ_LAUNCH_KEPT",
        "python3 -c \"import os; print(os.environ['SEVENQ_LAUNCH_KEPT'])\"",
    };
    // These commands name no folder, so the launch must find the program by the search path. Both
    // look a variable up by name, where a leftover "outer" entry could win over the new value.
    for (const char* reader : readers) {
        VProcessLauncher child;
        child.SetEnvironment(names, values);
        child.SetCommandLine(reader);
        child.SetFeedInput(false);
        ASSERT_EQ(child.Launch(), 0) << child.GetFailure();
        EXPECT_EQ(ReadAll(child, false), "inner\n") << reader;
    }
    unsetenv("SEVENQ_LAUNCH_KEPT");
}

// A name holding NUL would set another variable than the one named (the child reads
// up to the NUL): the pair is left out.
TEST_F(Launcher, ANameHoldingNulIsLeftOut)
{
    VProcessLauncher launcher;
    VArrayString names, values;
    VText withNul;
    // The length of 6 covers P, A, T, H, the NUL and X, so the NUL ends up inside the name instead
    // of ending it.
    withNul.FromBytes("PATH\0X", 0, 6, kCharSetMac);
    names.AppendString(withNul);
    values.AppendString(VStr<255>("/nowhere"));
    names.AppendString(VStr<255>("SEVENQ_LAUNCH_AFTER"));
    values.AppendString(VStr<255>("kept"));
    launcher.SetEnvironment(names, values);
    const std::vector<std::string>& block = launcher.GetEnvironmentBlock();
    ASSERT_FALSE(block.empty());
    // Only the bad pair is skipped; the one after it still gets in, with its own value and not the
    // skipped one's.
    EXPECT_EQ(block.back(), "SEVENQ_LAUNCH_AFTER=kept");
    for (const std::string& entry : block)
        EXPECT_EQ(entry.find('\0'), std::string::npos) << "no entry holds a NUL";
}

TEST_F(Launcher, ArraysOfDifferentOrNoCountsInheritTheEnvironment)
{
    VProcessLauncher launcher;
    VArrayString names, values, none;
    Fill(names, { "A", "B" });
    Fill(values, { "1" });
    launcher.SetEnvironment(names, values);
    // Two names against one value can't be paired, so none are used. An empty block means that the
    // child inherits the caller's environment, as the launch below shows.
    EXPECT_TRUE(launcher.GetEnvironmentBlock().empty());
    launcher.SetEnvironment(none, none);
    EXPECT_TRUE(launcher.GetEnvironmentBlock().empty());

    setenv("SEVENQ_LAUNCH_INHERITED", "yes", 1);
    launcher.SetCommandLine("/bin/sh -c \"echo $SEVENQ_LAUNCH_INHERITED\"");
    ASSERT_EQ(launcher.Launch(), 0) << launcher.GetFailure();
    launcher.WriteInput(nullptr, 0);
    EXPECT_EQ(ReadAll(launcher, false), "yes\n");
    unsetenv("SEVENQ_LAUNCH_INHERITED");
}

TEST_F(Launcher, CommandLinesInAnsiAndUtf8ReachTheChildAsUtf8)
{
    testsupport::TempDir dir;
    VProcessLauncher ansi;
    // 0xE9 is the single-byte form of an accented e, which becomes the two bytes C3 A9 in UTF-8.
    // The same bytes coming back from echo show that the child got the converted form.
    ansi.SetCommandLine("/bin/echo caf\xE9");
    ansi.SetWorkingFolder(VStr<255>(dir.path().c_str()));
    EXPECT_EQ(ansi.GetCommandLine(), "/bin/echo caf\xC3\xA9");
    ASSERT_EQ(ansi.Launch(), 0) << ansi.GetFailure();
    EXPECT_EQ(ReadAll(ansi, false), "caf\xC3\xA9\n");

    VProcessLauncher utf8;
    // This setter takes text that is already UTF-8 and leaves it alone; converting it again would
    // turn each of the three bytes into a character.
    utf8.SetCommandLineFromText("/bin/echo \xE2\x82\xAC");
    EXPECT_EQ(utf8.GetCommandLine(), "/bin/echo \xE2\x82\xAC");
    // A null line replaces the one set before, so the launch fails instead of running echo.
    utf8.SetCommandLine(nullptr);
    EXPECT_EQ(utf8.Launch(), 1);
}

TEST_F(Launcher, PumpStepsWithoutBlockingAndWaitDrainsALargeOutput)
{
    VProcessLauncher launcher;
    launcher.SetCommandLine("/bin/sh -c \"read line; head -c 1000000 /dev/zero; echo; echo $line\"");
    ASSERT_EQ(launcher.Launch(), 0) << launcher.GetFailure();
    EXPECT_TRUE(launcher.Pump(0)); // waiting for its input: still running
    // A child still running also shows 0, so the exit code means something only after the wait has
    // succeeded.
    EXPECT_EQ(launcher.GetExitCode(), 0);
    launcher.WriteInput("hello\n", 6);
    // The child fills its pipe long before it ends; waiting must keep reading.
    EXPECT_EQ(launcher.WaitForExit(), 0);
    std::string output = ReadAll(launcher, false);
    // The 7 extra bytes are the line break from the bare echo and "hello" with its own. Output
    // collected during the wait stays readable after the child has ended.
    ASSERT_EQ(output.size(), 1000000u + 7u);
    EXPECT_EQ(output.substr(1000000), "\nhello\n");
    EXPECT_FALSE(launcher.Pump(0));
}

namespace {

// Output beyond the cap that nobody reads holds the child instead of the memory:
// waiting returns rather than wait for the caller itself, and reading gets it all.
TEST_F(Launcher, OutputBeyondTheCapWaitsForTheReader)
{
    // Three times the cap, so the launcher can't take it all in before somebody reads.
    const size_t total = kHostOutputCap * 3;
    VProcessLauncher launcher;
    const std::string command = "/bin/sh -c \"head -c " + std::to_string(total) + " /dev/zero; exit 3\"";
    launcher.SetCommandLine(command.c_str());
    launcher.SetFeedInput(false);
    ASSERT_EQ(launcher.Launch(), 0) << launcher.GetFailure();
    // The answer -1 comes while the child is still alive. It is not final: the same call gives the
    // real code once the output has been read.
    EXPECT_EQ(launcher.WaitForExit(), -1) << "held by its output";
    std::vector<char> buffer(1 << 20);
    size_t read = 0;
    // Each read makes room under the cap, which lets the child write on until the stream ends and
    // a negative count stops the loop.
    for (int32_t got; (got = launcher.ReadOutput(buffer.data(), int32_t(buffer.size()))) >= 0;)
        read += size_t(got);
    EXPECT_EQ(read, total);
    // The child's own code is 3, which can't be mistaken for the -1 of a held child or the 0 shown
    // before an exit.
    EXPECT_EQ(launcher.WaitForExit(), 3);
}

} // namespace
