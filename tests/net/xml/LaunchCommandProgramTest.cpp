// Launching outside programs the way a method does: the built 7q runs an "On Startup"
// method that starts real children (no shell between), feeds one an input, gives one
// a folder and a variable for one launch only, and tells what came back with ALERT on
// the error stream.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class LaunchCommandProgramTest : public StartupMethodProgramTest {};

TEST_F(LaunchCommandProgramTest, ChildrenRunWithoutAShellAndAnswerInVariables)
{
    MakeStructure();
    const std::string folder = home.path().string();
    AddTypedStartupMethod({
        "ON ERROR CALL(\"Quiet\")",
        // The child's output with its line ends shown as "/".
        "LAUNCH EXTERNAL PROCESS(\"/bin/echo hi\";\"\";vOut;vErr)",
        "ALERT(\"echo[\"+Replace string(vOut;Char(10);\"/\")+\"] ok \"+String(OK))",
        "LAUNCH EXTERNAL PROCESS(\"/bin/echo \"+Char(34)+\"a; echo b\"+Char(34);\"\";vOut)",
        "ALERT(\"quoted[\"+Replace string(vOut;Char(10);\"/\")+\"]\")",
        "vOut:=\"stale\"",
        "LAUNCH EXTERNAL PROCESS(\"/no/such/program\";\"\";vOut;vErr)",
        "ALERT(\"missing[\"+vOut+\"][\"+vErr+\"] ok \"+String(OK))",
        "LAUNCH EXTERNAL PROCESS(\"/bin/cat\";\"fed in\";vOut)",
        "ALERT(\"cat[\"+vOut+\"]\")",
        "SET ENVIRONMENT VARIABLE(\"_7Q_OPTION_CURRENT_DIRECTORY\";\"" + folder + "\")",
        "SET ENVIRONMENT VARIABLE(\"SEVENQ_ONE_LAUNCH\";\"here\")",
        "LAUNCH EXTERNAL PROCESS(\"/bin/sh -c \"+Char(34)+\"pwd; echo $SEVENQ_ONE_LAUNCH\"+Char(34);\"\";vOut)",
        "ALERT(\"env[\"+Replace string(vOut;Char(10);\"/\")+\"]\")",
        "LAUNCH EXTERNAL PROCESS(\"/bin/sh -c \"+Char(34)+\"echo x$SEVENQ_ONE_LAUNCH\"+Char(34);\"\";vOut)",
        "ALERT(\"next[\"+Replace string(vOut;Char(10);\"/\")+\"]\")",
        // A megabyte on the error stream before the output ends never hangs the launch.
        "DECLARE BLOB(vBig)",
        "LAUNCH EXTERNAL PROCESS(\"/bin/sh -c \"+Char(34)+\"head -c 1048576 /dev/zero >&2; echo done\"+Char(34);\"\";vOut;vBig)",
        "ALERT(\"big[\"+Replace string(vOut;Char(10);\"/\")+\"] \"+String(BLOB size(vBig)))",
        "vError:=0",
        "SET ENVIRONMENT VARIABLE(\"BAD=NAME\";\"x\")",
        "ALERT(\"refused \"+String(vError))",
        "LAUNCH EXTERNAL PROCESS(\"/usr/bin/env\";\"\";vOut)",
        "ALERT(\"badKept \"+String(Position(\"BAD\";vOut)))",
        "QUIT 7Q",
    });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    const std::string& errors = program.Errors();
    for (const std::string& expected : std::vector<std::string> {
             "echo[hi/] ok 1",
             "quoted[a; echo b/]",
             "missing[][] ok 0",
             "cat[fed in]",
             "env[" + folder + "/here/]",
             "next[x/]",
             "big[done/] 1048576",
             "refused 1050", // the parameter error -50 as the runtime numbers system codes
             "badKept 0",
         })
        EXPECT_NE(errors.find(expected), std::string::npos) << expected << "\n" << errors;
}

} // namespace
