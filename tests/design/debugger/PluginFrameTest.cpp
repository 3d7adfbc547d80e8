// Code a plug-in runs through the gateway (the C entry a plug-in calls, as the program
// wires it) runs in a frame of the external-callback kind: a break in a method it calls
// stops with that frame under the method's.
#include "tests/design/debugger/DebuggerFixture.h"

#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

using debugtest::ProjectSource;

class PluginFrameTest : public debugtest::DebuggerFixture {
protected:
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        InstallPluginGateway();
    }
    void TearDown() override
    {
        ReleasePluginGateway();
        DebuggerFixture::TearDown();
    }
    // A plug-in's call: its block, the error word it reads back.
    int16_t Call(int16_t selector, std::vector<uint8_t>& block)
    {
        SevenQHostDispatch(selector, block.data());
        int16_t error;
        std::memcpy(&error, block.data() + kSqError, 2);
        return error;
    }
    static void Put32(std::vector<uint8_t>& block, int32_t offset, uint32_t v) { std::memcpy(block.data() + offset, &v, 4); }
};

TEST_F(PluginFrameTest, CodeRunForAPluginRunsInAnExternalCallbackFrame)
{
    AddMethod("Callee", {TokenLineBuilder().Named(kTokProcessVariable, "vA").Kind(kTokAssign).Long(7).Take()});
    const int16_t callee = fMethods[0].resource;
    ProjectSource source(callee);
    Manager().RegisterCode(callee, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    std::vector<int16_t> kinds;
    onStop = [&] {
        for (int32_t i = 0; i < CurrentCallChain()->Count(); ++i) {
            CallFrame f;
            CurrentCallChain()->GetFrame(i, f);
            kinds.push_back(f.descriptor ? f.descriptor->Kind() : int16_t(-1));
        }
    };

    std::vector<uint8_t> block(kSqBlockSize, 0);
    Handle statement = TokenLineBuilder().Named(kTokMethodCall, "Callee").Take();
    Put32(block, kSqHandle, TbHandleTo32(statement));
    EXPECT_EQ(Call(kApiExecuteTokens, block), 0);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(kinds, (std::vector<int16_t>{6, kCodeProject}));
    EXPECT_EQ(Var(kScopeProcess, "vA").Long(), 7);
    EXPECT_EQ(CurrentCallChain()->Count(), 0) << "popped after the run";

    // An evaluation: the record lands in the plug-in's buffer, in the same frame.
    kinds.clear();
    Handle formula = TokenLineBuilder().Named(kTokMethodCall, "Callee").Take();
    void* record = SevenQNewBuffer(int32_t(sizeof(LanguageValueRecord)));
    const uint32_t id = SevenQRegisterAddress(record, kSqAddressData);
    Put32(block, kSqHandle, TbHandleTo32(formula));
    Put32(block, kSqArg1, id);
    EXPECT_EQ(Call(kApiEvaluateTokens, block), 0);
    EXPECT_EQ(kinds, (std::vector<int16_t>{6, kCodeProject}));
    Handle constant = TokenLineBuilder().Long(42).Take();
    Put32(block, kSqHandle, TbHandleTo32(constant));
    EXPECT_EQ(Call(kApiEvaluateTokens, block), 0);
    EXPECT_EQ(static_cast<LanguageValueRecord*>(record)->type, kLvLong);
    EXPECT_EQ(static_cast<LanguageValueRecord*>(record)->Long(), 42);

    // What the plug-in passes is checked: a record too small, an unknown handle.
    void* small = SevenQNewBuffer(16);
    const uint32_t smallId = SevenQRegisterAddress(small, kSqAddressData);
    Put32(block, kSqArg1, smallId);
    EXPECT_EQ(Call(kApiEvaluateTokens, block), kSqErrBadParameter);
    Put32(block, kSqHandle, 0x7FFFFFF0u);
    EXPECT_EQ(Call(kApiExecuteTokens, block), kSqErrBadHandle);
    EXPECT_EQ(stops.size(), 2u) << "nothing ran";

    SevenQRetireAddress(id);
    SevenQRetireAddress(smallId);
    SevenQDisposeBuffer(record);
    SevenQDisposeBuffer(small);
    for (Handle h : {statement, formula, constant})
        TbHandleDispose(h);
}

}  // namespace
