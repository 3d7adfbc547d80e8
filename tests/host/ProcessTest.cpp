/*
 * Runs real programs as child processes and checks their bytes, exit codes, surroundings and end,
 * along with the rules for splitting a command line and for environment entries. A test builds
 * options, starts the child, queues its input and asks for the input to be closed once written.
 * Pump then moves data between the pipes and the buffers, and the Take calls empty those buffers.
 * Output must be taken while pumping, because a full buffer holds the child back. The checks lean
 * on /bin/sh and on /proc.
 */
#include "host/Process.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Collects one stream and throws the other away. Both have to be emptied, since a stream nobody
// takes would fill up to the cap and stop the child.
std::string Drain(HostProcess& process, bool error = false)
{
    std::string text;
    char buffer[1023];
    // Pump can report the end while bytes still wait in the buffers, so the loop also goes on
    // until both are empty.
    while (process.Pump(-1) || process.OutputAvailable() > 0 || process.ErrorOutputAvailable() > 0) {
        size_t got;
        while ((got = process.TakeOutput(buffer, sizeof buffer)) > 0) {
            if (!error)
                text.append(buffer, got);
        }
        while ((got = process.TakeErrorOutput(buffer, sizeof buffer)) > 0) {
            if (error)
                text.append(buffer, got);
        }
    }
    return text;
}

HostProcessOptions Options(std::vector<std::string> arguments, bool feed = false, bool capture = true)
{
    HostProcessOptions options;
    options.arguments = std::move(arguments);
    options.feedInput = feed;
    options.captureOutput = capture;
    return options;
}

} // namespace

TEST(HostSplitCommandLine, FollowsTheShellArgumentRule)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // The program name follows its own rule: unquoted it runs to the first blank with quotes and
    // backslashes kept, quoted it ends at the closing quote, so "prog"x gives two words. In
    // arguments a doubled quote inside quotes is a literal quote and also ends the quoted part. In
    // "a""b c" d the blank after b therefore splits, and the quote after c opens a new part that
    // runs to the end: a"b, then c d.
    const Case cases[] = {
        { "", {} },
        { "   ", {} },
        { "prog", { "prog" } },
        { "  prog  a   b ", { "prog", "a", "b" } },
        { "prog\ta\tb", { "prog", "a", "b" } },
        { "prog \"a b\" c", { "prog", "a b", "c" } },
        { "prog \"\"", { "prog", "" } },
        { "prog a\"b c\"d", { "prog", "ab cd" } },
        { "prog a\\\\b", { "prog", "a\\\\b" } },          // backslashes alone stay
        { "prog a\\\"b", { "prog", "a\"b" } },            // \" is a literal quote
        { "prog a\\\\\"b c\"", { "prog", "a\\b c" } },    // \\" is \ and a quote
        { "prog a\\\\\\\"b", { "prog", "a\\\"b" } },      // \\\" is \ and a literal quote
        { "prog \"a\"\"b\"", { "prog", "a\"b" } },        // doubled quote inside quotes
        { "prog \"unterminated x", { "prog", "unterminated x" } },
        { "\"C:\\Program Files\\x.exe\" y", { "C:\\Program Files\\x.exe", "y" } },
        { "C:\\dir\\\"q\" y", { "C:\\dir\\\"q\"", "y" } }, // an unquoted program name is taken as it stands
        // Where this rule differs from the C runtime's.
        { "a\"b c\" d", { "a\"b", "c d" } },
        { "\"prog\"x y", { "prog", "x", "y" } },
        { "prog \"a\"\"b c\" d", { "prog", "a\"b", "c d" } },
        { "prog \"\"\"a\"", { "prog", "\"a" } },
        { "prog \"a\"\"\"b\" c", { "prog", "a\"b", "c" } },
        { "\"unterminated prog", { "unterminated prog" } },
        { "prog $HOME `ls` *.txt ; rm", { "prog", "$HOME", "`ls`", "*.txt", ";", "rm" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostSplitCommandLine(c.line), c.words) << c.line;
}

TEST(HostProcess, CatReturnsAMegabyteOfInputWithExitCodeZero)
{
    std::vector<uint8_t> input(1 << 20);
    // The second term shifts the pattern every 512 bytes, so a block that is lost, repeated or out
    // of place shows up in the comparison.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = uint8_t(i * 7 + (i >> 9));
    HostProcess process;
    std::string reason;
    ASSERT_EQ(process.Start(Options({ "/bin/cat" }, true), reason), 0) << reason;
    process.QueueInput(input.data(), input.size());
    // cat ends only at the end of its input. The close waits for the queued megabyte, so nothing
    // is cut off.
    process.CloseInputWhenWritten();
    std::string output = Drain(process);
    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(testsupport::ByteDiff(input.data(), input.size(), output.data(), output.size()), "");
    EXPECT_TRUE(process.HasExited());
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(HostProcess, LargeOutputWhileLargeInputIsWrittenDoesNotDeadlock)
{
    // The child writes 4 MB to each output before it reads any of its 2 MB of input.
    std::vector<uint8_t> input(2 << 20, 'x');
    HostProcess process;
    std::string reason;
    ASSERT_EQ(process.Start(Options({ "/bin/sh", "-c",
                                      "head -c 4194304 /dev/zero; head -c 4194304 /dev/zero >&2; "
                                      "wc -c | tr -d ' ' >&2" },
                                    true),
                            reason),
              0)
        << reason;
    process.QueueInput(input.data(), input.size());
    process.CloseInputWhenWritten();
    size_t outputBytes = 0, errorBytes = 0;
    std::string errorTail;
    std::vector<char> buffer(65536);
    // Both outputs are taken in each round. Waiting on one stream alone would leave the child
    // stuck on the other while its input waits unread.
    while (process.Pump(-1) || process.OutputAvailable() > 0 || process.ErrorOutputAvailable() > 0) {
        outputBytes += process.TakeOutput(buffer.data(), buffer.size());
        size_t got = process.TakeErrorOutput(buffer.data(), buffer.size());
        errorBytes += got;
        // Only the last 64 bytes are kept, because the count the child prints comes after 4 MB of
        // zeros on the same stream.
        errorTail.append(buffer.data(), got);
        if (errorTail.size() > 64)
            errorTail.erase(0, errorTail.size() - 64);
    }
    EXPECT_EQ(outputBytes, 4194304u);
    EXPECT_EQ(errorBytes, 4194304u + 8u); // "2097152\n"
    EXPECT_EQ(errorTail.substr(errorTail.size() - 8), "2097152\n");
    EXPECT_EQ(process.ExitCode(), 0);
}

// A child that writes far more than the caller takes is held at the cap instead of
// filling memory, and loses nothing once the caller reads again.
TEST(HostProcess, OutputNobodyTakesIsCappedAndHoldsTheChild)
{
    // 48 << 20 is 50331648, the number given to head in the script.
    constexpr size_t kTotal = 48u << 20;
    HostProcess process;
    std::string reason;
    ASSERT_EQ(process.Start(Options({ "/bin/sh", "-c", "head -c 50331648 /dev/zero; echo done >&2" }, false), reason),
              0)
        << reason;
    // The ASSERT turns a child that ends without ever being held into a failure instead of an
    // endless loop.
    while (!process.HeldByOutput())
        ASSERT_TRUE(process.Pump(-1));
    EXPECT_GE(process.OutputAvailable(), kHostOutputCap);
    // The cap may be overshot, but by less than 65536 bytes.
    EXPECT_LT(process.OutputAvailable(), kHostOutputCap + 65536);
    EXPECT_EQ(process.Wait(), -1) << "a held child has not ended";
    EXPECT_FALSE(process.HasExited());

    size_t total = 0;
    std::vector<char> buffer(1 << 20);
    // Each take makes room, and the next Pump lets the child go on. The error output is left for
    // the Drain below, where "done" shows that head ran to its end.
    while (process.Pump(-1) || process.OutputAvailable() > 0) {
        ASSERT_LT(process.OutputAvailable(), kHostOutputCap + 65536);
        total += process.TakeOutput(buffer.data(), buffer.size());
    }
    EXPECT_EQ(total, kTotal);
    EXPECT_EQ(Drain(process, true), "done\n");
    EXPECT_EQ(process.Wait(), 0);
}

TEST(HostProcess, ReportsTheRealExitCode)
{
    struct Case {
        const char* script;
        int code;
    };
    // A child ended by a signal is reported the way a shell does it, as 128 plus the signal: kill
    // -9 gives 137.
    const Case cases[] = { { "exit 0", 0 }, { "exit 3", 3 }, { "exit 255", 255 }, { "kill -9 $$", 128 + 9 } };
    for (const Case& c : cases) {
        HostProcess process;
        std::string reason;
        ASSERT_EQ(process.Start(Options({ "/bin/sh", "-c", c.script }), reason), 0) << reason;
        EXPECT_EQ(process.Wait(), c.code) << c.script;
        EXPECT_TRUE(process.HasExited());
    }
}

TEST(HostProcess, AMissingProgramStartsNothingAndLeavesNoDescriptor)
{
    // The count includes the two dot entries and the descriptor of the listing itself. They are
    // there both times, so the comparison still holds.
    auto openDescriptors = [] {
        int count = 0;
        if (DIR* dir = opendir("/proc/self/fd")) {
            while (readdir(dir) != nullptr)
                ++count;
            closedir(dir);
        }
        return count;
    };
    int before = openDescriptors();
    // An absolute path, a name searched along the path and an empty name fail in different ways,
    // and each has to give a reason and close the pipes made for the child.
    for (const char* name : { "/nonexistent/program", "no-such-program-7q", "" }) {
        HostProcess process;
        std::string reason;
        EXPECT_NE(process.Start(Options({ name }, true), reason), 0) << name;
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(process.IsStarted());
        EXPECT_EQ(process.Wait(), -1);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(HostProcess, TheChildSeesOnlyItsThreeStandardDescriptors)
{
    // A descriptor of ours without close-on-exec must not reach the child either.
    int leaky = open("/dev/null", O_RDONLY);
    // A number of 3 or more shows that the standard three were taken already, so this descriptor
    // would be an extra one in the child.
    ASSERT_GE(leaky, 3);
    HostProcess process;
    std::string reason;
    // ls is started without a shell between, so /proc/self is ls itself and the listing shows just
    // what it was given.
    ASSERT_EQ(process.Start(Options({ "/bin/ls", "/proc/self/fd" }, true), reason), 0) << reason;
    process.CloseInputWhenWritten();
    std::string listing = Drain(process);
    close(leaky);
    // ls itself opens the folder it lists as one more descriptor.
    std::vector<std::string> names;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        names.push_back(listing.substr(start, end - start));
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    ASSERT_EQ(names.size(), 4u) << listing;
    EXPECT_EQ(names[0], "0");
    EXPECT_EQ(names[1], "1");
    EXPECT_EQ(names[2], "2");
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(HostProcess, NamesWithoutASlashAreFoundInPathButNeverInTheCurrentFolder)
{
    testsupport::TempDir dir;
    std::string script = (dir / "7q-local-tool").string();
    testsupport::WriteFileBytes(script, { '#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n' });
    // The script could be run, so the only thing that can refuse it is the rule about the current
    // folder.
    chmod(script.c_str(), 0700);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    HostProcess local;
    std::string reason;
    EXPECT_NE(local.Start(Options({ "7q-local-tool" }), reason), 0);
    HostProcess found;
    EXPECT_EQ(found.Start(Options({ "true" }), reason), 0) << reason;
    EXPECT_EQ(found.Wait(), 0);
    // The current folder belongs to the whole process, so it is put back for the later tests.
    ASSERT_EQ(chdir(previous), 0);
}

TEST(HostProcess, WorkingFolderAndEnvironment)
{
    testsupport::TempDir dir;
    HostProcessOptions options = Options({ "/bin/sh", "-c", "pwd; echo \"$ALPHA\"" });
    options.workingFolder = dir.path().string();
    options.replaceEnvironment = true;
    options.environment = { "ALPHA=one two" };
    HostProcess process;
    std::string reason;
    ASSERT_EQ(process.Start(options, reason), 0) << reason;
    std::string output = Drain(process);
    char resolved[4096];
    // pwd prints the folder with its links resolved, and the temporary folder may lie behind one,
    // so the expected path is resolved too.
    ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
    EXPECT_EQ(output, std::string(resolved) + "\none two\n");

    options.environment = { "=bad" };
    HostProcess refused;
    EXPECT_EQ(refused.Start(options, reason), EINVAL);
    // The bad entry goes away first, so that the next failure comes from the missing folder alone.
    // The same object may be tried again after a refused start.
    options.environment.clear();
    options.workingFolder = (dir / "missing").string();
    EXPECT_NE(refused.Start(options, reason), 0);
    EXPECT_FALSE(refused.IsStarted());
}

TEST(HostProcess, AChildThatStopsReadingEndsTheInputWithoutASignal)
{
    std::vector<uint8_t> input(1 << 20, 'y');
    HostProcess process;
    std::string reason;
    ASSERT_EQ(process.Start(Options({ "/bin/sh", "-c", "exit 7" }, true), reason), 0) << reason;
    process.QueueInput(input.data(), input.size());
    process.CloseInputWhenWritten();
    // The child exits without reading, and a megabyte is more than a pipe holds by default, so
    // writing meets a broken pipe. Left at its default, SIGPIPE would end the test program itself.
    EXPECT_EQ(process.Wait(), 7);
    EXPECT_TRUE(process.InputClosed());
}

TEST(HostIsValidEnvironmentEntry, NeedsANameBeforeTheEqualsSign)
{
    EXPECT_TRUE(HostIsValidEnvironmentEntry("A=1"));
    EXPECT_TRUE(HostIsValidEnvironmentEntry("A="));
    // The first equals sign ends the name; later ones belong to the value, which may also be
    // empty.
    EXPECT_TRUE(HostIsValidEnvironmentEntry("A=b=c"));
    EXPECT_FALSE(HostIsValidEnvironmentEntry("=1"));
    EXPECT_FALSE(HostIsValidEnvironmentEntry("A"));
    EXPECT_FALSE(HostIsValidEnvironmentEntry(""));
}

namespace {

// Waits for the first line of the child's output (the child says it is ready).
std::string FirstLine(HostProcess& process)
{
    std::string text;
    char buffer[256];
    while (text.find('\n') == std::string::npos && process.Pump(1000)) {
        const size_t got = process.TakeOutput(buffer, sizeof buffer);
        text.append(buffer, got);
    }
    return text.substr(0, text.find('\n'));
}

// Gone, or a zombie nobody of ours reaps.
bool Ended(pid_t pid)
{
    for (int i = 0; i < 12000; ++i) { // a backstop of a minute only
        FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
        if (f == nullptr)
            return true;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        // The program's name stands in parentheses and may itself hold blanks or parentheses, so
        // the search runs from the end. In "12 (sleep) Z" the state letter is two places after the
        // last one.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        if (close && (close[2] == 'Z' || close[2] == 'X'))
            return true;
        usleep(5000);
    }
    return false;
}

} // namespace

TEST(HostProcess, TerminateEndsTheChildAndWhatItStartedAndReapsIt)
{
    struct Case {
        const char* script;
        int graceMs;
        int code;
    };
    // Each script prints the number of its background sleep. In the first, exec makes the shell
    // itself the second sleep, which the signal ends with 143. An ignored signal stays ignored in
    // programs started afterwards, so in the second the background sleep ignores it too and both
    // need the kill, 137.
    const Case cases[] = {
        // Ends at the first signal.
        { "sleep 300 & echo $!; exec sleep 300", 10000, 128 + 15 },
        // Ignores it: killed after the grace.
        { "trap '' TERM; sleep 300 & echo $!; while :; do sleep 1; done", 20, 128 + 9 },
    };
    for (const Case& c : cases) {
        HostProcess process;
        std::string reason;
        HostProcessOptions options = Options({ "/bin/sh", "-c", c.script });
        // Its own group lets the signals reach the background sleep as well, and not just the
        // shell.
        options.ownProcessGroup = true;
        ASSERT_EQ(process.Start(options, reason), 0) << reason;
        // The line is printed after the trap is set, so waiting for it keeps Terminate from
        // striking before the script ignores the signal.
        const std::string started = FirstLine(process);
        ASSERT_FALSE(started.empty()) << c.script;
        process.Terminate(c.graceMs);
        EXPECT_TRUE(process.HasExited()) << c.script;
        EXPECT_EQ(process.ExitCode(), c.code) << c.script;
        // The background sleep is the child's child, so this process cannot wait for it and has to
        // look it up in /proc.
        EXPECT_TRUE(Ended(pid_t(std::stol(started)))) << c.script;
        EXPECT_FALSE(process.Pump(0));
    }
}
