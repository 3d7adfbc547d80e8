// The program's own road to a break point: a process of its own starts the program as
// main does with a structure whose "On Startup" method has a break on its line 2 kept
// in the structure's 'brkp'. The open reloads the break points, loading the method's
// code plants the break, and the process stops there (with no debugger window built,
// the stop is told on the error stream and the method runs on).
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "app/ProgramMain.h"

#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbrun;

constexpr uint32_t kBreakType = 0x62726B70;  // 'brkp'

// One persistent break point at `line` of project code `codeId`, as the stream holds it:
// version word and count, then reserved, disabled, skip count, a 32-bit token length
// of 0, the line, the descriptor's kind and its own stream (number, kind).
Handle BreakStream(int16_t codeId, int16_t line)
{
    const int16_t words[] = {0, 0, 0, 0, 0, line, 1, codeId, 1};
    Handle h = TbHandleNew(8 + int32_t(sizeof words));
    const int32_t head[] = {-2, 1};
    std::memcpy(*h, head, 8);
    std::memcpy(*h + 8, words, sizeof words);
    return h;
}

using ProgramBreakTest = DatabaseRunFixture;

TEST_F(ProgramBreakTest, TheStartupMethodStopsAtTheBreakKeptInTheStructure)
{
    MakeStructure();
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    MethodCodeBuilder startup;
    for (const char* name : {"vA", "vB", "vC"})
        startup.AddLine(TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(1).Take());
    MethodCode code = startup.Take(true);
    int16_t startupId = 0;
    ASSERT_EQ(noErr, SaveMethodCode(&startupId, code));
    DisposeMethodCode(&code);
    ASSERT_EQ(noErr, PseudoAddResource(OneProjectMethodRecord("On Startup", startupId), kProjectMethodTableType, 0));
    // Whichever user the program runs as.
    for (int16_t user = -1; user <= 2; ++user)
        ASSERT_EQ(noErr, PseudoAddResource(BreakStream(startupId, 2), kBreakType, user));
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();

    const std::string errors = (home.path() / "stderr.txt").string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        const int status = Run(nullptr, ProgramLayers());
        _exit(gOpenSeen ? status : 99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("stopped at line 2 (Break point)"), std::string::npos) << text.str();
}

}  // namespace
