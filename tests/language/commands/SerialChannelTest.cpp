// A method's serial channel over a real line: a pseudo-terminal pair is the cable, its
// slave named as port 7 (SEVENQ_COM7), the test the device on the master side. SET
// CHANNEL opens and closes the port, RECEIVE SERIAL BUFFER takes what waits, and SET
// SERIAL HANDLER runs a method in its own process whenever bytes arrive on the port
// of the process that installed it.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/app/ProgramRun.h"
#include "tests/language/commands/TypedMethods.h"

#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "host/Fiber.h"
#include "host/SerialPorts.h"
#include "language/code/Tokeniser.h"
#include "language/commands/ContextCommands.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace dbrun;
using namespace typedmethods;

const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

// Waits until n bytes wait on the port's side of the line (the fd of the same line);
// the time is only a backstop.
bool WaitForBytes(int fd, int n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int waiting = 0;
    while ((ioctl(fd, FIONREAD, &waiting) != 0 || waiting < n) && std::chrono::steady_clock::now() < deadline) {
        pollfd p { fd, POLLIN, 0 };
        poll(&p, 1, 10);
    }
    return waiting >= n;
}

class SerialChannelTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        termios raw {};
        cfmakeraw(&raw);
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
        env.Set("SEVENQ_COM7", name);
    }
    void TearDown() override
    {
        close(slave);
        close(master);
        DatabaseRunFixture::TearDown();
    }
    bool Arrived(int n) const { return WaitForBytes(slave, n); }
    int master = -1, slave = -1;
};

TEST_F(SerialChannelTest, AMethodOpensThePortTakesWhatWaitsAndAHandlerRunsWhenBytesArrive)
{
    MakeStructure();
    std::vector<std::vector<uint8_t>> reader;
    Run([&] { reader = TokenisedLines({ "RECEIVE SERIAL BUFFER(vPart)", "\xD7vGot:=\xD7vGot+vPart" }); }, kLanguageLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Reader", reader);

    const int device = master;
    const int line = slave;
    testsupport::ChildOutcome run = RunInNewProcess(
        [device, line] {
            // A code that names no channel: error 29, and OK 0.
            testsupport::ChildReport("badStop", RunTypedLines({ "OK:=1", "SET CHANNEL(5)" }));
            testsupport::ChildReport("badOk", int64_t(VariableNumber("OK")));
            // A serial code without its line word: OK 0 and no error.
            testsupport::ChildReport("shortStop", RunTypedLines({ "OK:=1", "SET CHANNEL(107)", "vOk:=OK" }));
            testsupport::ChildReport("shortOk", int64_t(VariableNumber("vOk")));
            testsupport::ChildReport("stop", RunTypedLines({ "SET CHANNEL(107;19466)", "vOk:=OK" }));
            testsupport::ChildReport("ok", int64_t(VariableNumber("vOk")));
            testsupport::ChildReport("open", SerialPortIsOpen(CurrentProcessNumber()));

            // Nothing waiting: an empty text, at once.
            RunTypedLines({ "vIn:=\"x\"", "RECEIVE SERIAL BUFFER(vIn)" });
            testsupport::ChildReport("empty", VariableText("vIn"));
            (void)!write(device, "hi\r\x01!", 5);
            WaitForBytes(line, 5);
            RunTypedLines({ "RECEIVE SERIAL BUFFER(vIn)" });
            testsupport::ChildReport("in", VariableText("vIn"));

            // A handler whose process cannot be made: language error 94.
            Fiber::FailNextCreatesForTesting(1);
            testsupport::ChildReport("failedStop", RunTypedLines({ "SET SERIAL HANDLER(\"Reader\")" }));
            testsupport::ChildReport("failedHandler", int64_t(SerialHandlerProcess()));

            RunTypedLines({ "\xD7vGot:=\"\"", "SET SERIAL HANDLER(\"Reader\")" });
            const int16_t handler = SerialHandlerProcess();
            testsupport::ChildReport("started", handler != 0 && LiveTaskUser(handler) != nullptr);
            testsupport::ChildReport("type", int64_t(GetProcessType(handler)));
            testsupport::ChildReport("named", int64_t(FindProcessByName(reinterpret_cast<ConstStringPtr>("\016Serial Handler")) == handler));
            (void)!write(device, "abc", 3);
            testsupport::ChildReport("handled", YieldUntil([] {
                RunTypedLines({ "vGot:=\xD7vGot" });
                return VariableText("vGot") == "abc";
            }));
            testsupport::ChildReport("got", VariableText("vGot"));

            // Closing the channel, then installing again: the handler has no port.
            RunTypedLines({ "SET CHANNEL(11)", "vOk:=OK" });
            testsupport::ChildReport("closedOk", int64_t(VariableNumber("vOk")));
            testsupport::ChildReport("closed", SerialPortIsOpen(CurrentProcessNumber()));
            RunTypedLines({ "SET SERIAL HANDLER(\"Reader\")" });
            testsupport::ChildReport("same", SerialHandlerProcess() == handler);
            const taskuser* h = LiveTaskUser(handler);
            testsupport::ChildReport("noPort", int64_t(h ? h->serialIn : 0));

            RunTypedLines({ "SET SERIAL HANDLER(\"\")" });
            testsupport::ChildReport("ended", YieldUntil([handler] { return LiveTaskUser(handler) == nullptr; }));
            testsupport::ChildReport("after", int64_t(SerialHandlerProcess()));
        },
        kLanguageLayers);
    EXPECT_NE(run.Int("badStop"), 0);
    EXPECT_EQ(run.Int("badOk"), 0);
    EXPECT_EQ(run.Int("shortStop"), 0);
    EXPECT_EQ(run.Int("shortOk"), 0);
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("ok"), 1);
    EXPECT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Text("empty"), "");
    EXPECT_EQ(run.Text("in"), std::string("hi\r\x01!", 5)) << "every byte, as it came";
    EXPECT_NE(run.Int("failedStop"), 0);
    EXPECT_EQ(run.Int("failedHandler"), 0);
    EXPECT_TRUE(run.Bool("started"));
    EXPECT_EQ(run.Int("type"), -10);
    EXPECT_EQ(run.Int("named"), 1) << "the process takes the program's name for it";
    EXPECT_TRUE(run.Bool("handled")) << "the bytes reached the handler's method";
    EXPECT_EQ(run.Text("got"), "abc");
    EXPECT_EQ(run.Int("closedOk"), 1);
    EXPECT_FALSE(run.Bool("closed"));
    EXPECT_TRUE(run.Bool("same")) << "a second installation keeps the one process";
    EXPECT_EQ(run.Int("noPort"), -6);
    EXPECT_TRUE(run.Bool("ended"));
    EXPECT_EQ(run.Int("after"), 0);
}

// The built program quits with its serial handler waiting for bytes.
TEST_F(SerialChannelTest, TheProgramQuitsWithItsSerialHandlerInstalled)
{
    MakeStructure();
    std::vector<std::vector<uint8_t>> startup;
    Run([&] { startup = TokenisedLines({ "SET CHANNEL(107;19466)", "SET SERIAL HANDLER(\"Reader\")", "QUIT 7Q" }); },
        kLanguageLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", startup);
    const fs::path sandbox = home.path() / "sandbox";
    programrun::MakeSandbox(sandbox);
    programrun::Options options;
    options.env["SEVENQ_COM7"] = std::getenv("SEVENQ_COM7");
    const programrun::Result ran = programrun::RunProgram(sandbox, { structure }, options);
    EXPECT_EQ(ran.code, 0) << ran.errors;
    EXPECT_EQ(ran.errors.find("7q: The"), std::string::npos) << ran.errors;
}

// The built program: the structure's "On Startup" method opens the port and installs
// the handler; bytes the device sent before the program started wait on the line, the
// handler's method takes them, tells them and quits.
TEST_F(SerialChannelTest, TheProgramsSerialHandlerTakesTheBytesThatWait)
{
    MakeStructure();
    ASSERT_EQ(write(master, "ping", 4), 4);
    ASSERT_TRUE(Arrived(4));
    std::vector<std::vector<uint8_t>> lines[2];
    Run(
        [&] {
            lines[0] = TokenisedLines({ "SET CHANNEL(107;19466)", "SET SERIAL HANDLER(\"Reader\";\"Line\")" });
            lines[1] = TokenisedLines({ "RECEIVE SERIAL BUFFER(vIn)", "ALERT(\"got \"+vIn)", "QUIT 7Q" });
        },
        kLanguageLayers);
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder methods[2];
        for (int m = 0; m < 2; ++m)
            for (const std::vector<uint8_t>& bytes : lines[m]) {
                Handle line = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*line, bytes.data(), bytes.size());
                methods[m].AddLine(line);
            }
        StoreProjectMethods({ { "On Startup", &methods[0] }, { "Reader", &methods[1] } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const fs::path sandbox = home.path() / "sandbox";
    programrun::MakeSandbox(sandbox);
    programrun::Options options;
    options.env["SEVENQ_COM7"] = std::getenv("SEVENQ_COM7");
    const programrun::Result ran = programrun::RunProgram(sandbox, { structure }, options);
    EXPECT_EQ(ran.code, 0) << ran.errors;
    EXPECT_NE(ran.errors.find("got ping"), std::string::npos) << ran.errors;
}

} // namespace
