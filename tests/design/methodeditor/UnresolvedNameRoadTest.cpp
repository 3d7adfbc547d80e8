// A line naming a field that the structure does not have, the way a user meets it: typed
// into the method editor of the running program, the syntax check names it with its
// line; saved and run headless from "On Startup", the run stops there with the
// language's runtime error on the error stream (number, method, line) and the method's
// error handler is called.
#include "design/methodeditor/MethodDocument.h"

#include "tests/app/ProgramRun.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "app/ProgramMain.h"
#include "language/code/MethodParser.h"
#include "support/resources/ResourceData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace dbrun;

std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

class UnresolvedNameRoadTest : public DatabaseRunFixture {};

TEST_F(UnresolvedNameRoadTest, TheSyntaxCheckNamesItAndTheRunRaisesTheRuntimeError)
{
    MakeStructure();
    testsupport::ChildOutcome saved = RunInNewProcess(
        [] {
            ME_Document startup;
            startup.SetName(u"On Startup");
            startup.SetText(u"ON ERROR CALL(\"Handler\")\rvX:=[T]Nope+1\rALERT(\"after\")\rON ERROR CALL(\"\")\r"
                            u"vY:=[T]Nope+2\rALERT(\"never\")\rQUIT 7Q");
            startup.CheckSyntax();
            testsupport::ChildReport("error", Plain(startup.ErrorText()));
            testsupport::ChildReport("line", int64_t(startup.LineOfOffset(startup.Selection().start) + 1));
            ME_Document handler;
            handler.SetName(u"Handler");
            handler.SetText(u"ALERT(\"handler \"+String(Error))");
            const bool written = startup.SaveMethod() && handler.SaveMethod();
            Handle records = TbHandleNew(88);
            Handle first = OneProjectMethodRecord("On Startup", startup.MethodId());
            Handle second = OneProjectMethodRecord("Handler", handler.MethodId());
            std::memcpy(*records, *first, 44);
            std::memcpy(*records + 44, *second, 44);
            TbHandleDispose(first);
            TbHandleDispose(second);
            const OSErr table = WriteResourceHandle(kProjectMethodTableType, 0, records, true);
            TbHandleDispose(records);
            testsupport::ChildReport("saved", written && table == noErr);
        },
        ProgramLayers());
    ASSERT_TRUE(saved.Bool("saved"));
    EXPECT_NE(saved.Text("error").find("Nope"), std::string::npos) << saved.Text("error");
    EXPECT_EQ(saved.Int("line"), 2) << "the check goes to the line";

    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    // With the handler the error reaches it and the next line runs; without, the method
    // stops at the line with the error told, and the program runs on until it is ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (program.Errors().find("line 5") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(program.Pid(), SIGTERM);
    program.Finish(60);
    const std::string errors = program.Errors();
    EXPECT_NE(errors.find("handler 48"), std::string::npos) << errors;
    EXPECT_NE(errors.find("after"), std::string::npos) << errors;
    EXPECT_NE(errors.find("error 48, method \"On Startup\", line 5"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("never"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("line 2"), std::string::npos) << "the handler took the first one\n" << errors;
}

} // namespace
