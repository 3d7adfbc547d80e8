// The execution phase a method sees: the program opens a database with the language
// and the form runtime started, and a method typed as text runs as a form's method
// does, for one event after another; its result tells which phase functions held.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "forms/runtime/VFormContext.h"
#include "forms/runtime/MethodRuns.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dbrun;

class ExecutionPhaseTest : public DatabaseRunFixture {};

TEST_F(ExecutionPhaseTest, EachPhaseFunctionHoldsForItsEvents)
{
    MakeStructure();
    const std::string text =
        "$0:=Num(Before)+(Num(During)*2)+(Num(After)*4)+(Num(In header)*8)+(Num(In break)*16)+(Num(In footer)*32)"
        "+(Num(Outside call)*64)+(Num(Activated)*128)+(Num(Deactivated)*256)";
    // The event a form's method runs for, and the sum of the phases that hold then.
    const std::vector<std::pair<uint8_t, int32_t>> cases = {
        { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 2 }, { 5, 8 }, { 6, 16 }, { 7, 32 }, { 8, 3 }, { 9, 3 },
        { 10, 64 }, { 11, 128 }, { 12, 256 }, { 13, 2 }, { 16, 0 }, { 18, 2 }, { 21, 0 }, { 22, 2 },
        { 24, 0 }, { 26, 2 }, { 27, 0 },
    };
    std::vector<int32_t> seen;
    int32_t outside = -1;
    Run(
        [&] {
            Handle line = NewTokenLine();
            TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
            MethodCodeBuilder builder;
            builder.AddLine(line);
            MethodCode code = builder.Take(true);
            for (const auto& [event, expected] : cases) {
                int32_t result = -1;
                CurrentLanguageProcess().stopCode = 0;
                RunFormCode(code, 1, 0, event, nullptr, true, &result);
                seen.push_back(result);
            }
            // Outside a form's methods no phase holds.
            Handle params = NewParameterValues(0);
            RunMethodWithParams(&code, code.count, 0, params, 0);
            outside = ValueToLong(*ParameterRecord(params, 0));
            DisposeParameterValues(params);
            DisposeMethodCode(&code);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { StartFormRuntime, StopFormRuntime } });
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].second) << "event " << int(cases[i].first);
    EXPECT_EQ(outside, 0);
}

} // namespace
