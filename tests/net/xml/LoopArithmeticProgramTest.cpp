// Loops of long arithmetic the way a user meets them: the built 7q runs an "On
// Startup" method typed as text whose For loop of long arithmetic, an If, an Else and
// its End if (a body that runs as one program) passes many slice checks, and tells the
// results with ALERT on the error stream; they must be what 32-bit wrapping arithmetic
// gives, the loop variable one past its last value.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class LoopArithmeticProgramTest : public StartupMethodProgramTest {};

TEST_F(LoopArithmeticProgramTest, ALoopOfLongArithmeticGivesWhatWrappingArithmeticGives)
{
    constexpr int32_t kPasses = 100000;
    uint32_t s = 0;
    int32_t c = 0;
    int32_t down = 0;
    for (int32_t i = 1; i <= kPasses; ++i) {
        s = (s * 31u + uint32_t(i)) ^ uint32_t(i >> 3);
        if ((s & 255u) == 7u)
            ++c;
        else
            down -= 2;
    }
    MakeStructure();
    // Typed numbers are reals; an integer operator gives a long, so each number the
    // loop reads is one: the loop's lines are long arithmetic.
    std::vector<Handle> lines = Typed({
        "vS:=0|0",
        "vC:=0|0",
        "vD:=0|0",
        "vK31:=31|0",
        "vK3:=3|0",
        "vK255:=255|0",
        "vK7:=7|0",
        "vOne:=1|0",
        "vTwo:=2|0",
        "vLast:=100000|0",
        "For(vI;vOne;vLast)",
        "vS:=(vS*vK31+vI)^|(vI>>vK3)",
        "If((vS&vK255)=vK7)",
        "vC:=vC+vOne",
        "Else",
        "vD:=vD-vTwo",
        "End if",
        "End for",
        "ALERT(\"arith \"+String(vS)+\" \"+String(vC)+\" \"+String(vD)+\" \"+String(vI))",
    });
    lines.push_back(Line("", kCmdQuit, {}));
    AddStartupMethod(lines);
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    const std::string errors = program.Errors();
    const std::string expected = "arith " + std::to_string(int32_t(s)) + " " + std::to_string(c) + " " +
                                 std::to_string(down) + " " + std::to_string(kPasses + 1);
    EXPECT_NE(errors.find(expected), std::string::npos) << expected << "\n" << errors;
}

} // namespace
