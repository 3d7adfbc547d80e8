// A line run aside for a display: its value, its error given back without stopping the
// method that runs, and the error-handler method left alone.
#include "language/code/StructureHelpers.h"

#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

namespace {

using interptest::InterpreterFixture;

class ExecuteInOwnStackTest : public InterpreterFixture {};

TEST_F(ExecuteInOwnStackTest, ALineRunsAsideAndItsErrorStaysThere)
{
    interptest::RecordingDialogsScope dialogs;
    TokenLineBuilder sum;
    sum.Long(1).Operator(0).Long(2);
    Handle line = sum.Take();
    LanguageValueRecord out;
    EXPECT_EQ(0, ExecuteTokensInOwnStack(nullptr, 0, line, out));
    EXPECT_EQ(3.0, out.type == kLvReal ? out.Real() : double(out.Long()));
    TbHandleDispose(line);

    // The handler would set vHandled; it must not run for a display's error.
    AddMethod("Handler", { TokenLineBuilder().Named(kTokProcessVariable, "vHandled").Kind(kTokAssign).Long(1).Take() });
    LanguageProcessState& p = CurrentLanguageProcess();
    p.handlerInstalled = true;
    std::memcpy(p.handlerName, "\x07Handler", 8);
    TokenLineBuilder missing;
    missing.Named(kTokMethodCall, "Missing");
    line = missing.Take();
    EXPECT_EQ(44, ExecuteTokensInOwnStack(nullptr, 0, line, out));
    EXPECT_EQ(0, p.stopCode) << "the running method goes on";
    EXPECT_TRUE(p.handlerInstalled);
    EXPECT_EQ(kLvUndefined, Var(kScopeProcess, "vHandled").type);
    p.handlerInstalled = false;
    TbHandleDispose(line);
}

} // namespace
