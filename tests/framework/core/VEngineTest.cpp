/*
 * Checks how CallEngine hands requests to the engine's callback and how PluginParamBlock lays out
 * its fields. The fixture sets the global gEngine aside, so its tests start without an engine, and
 * puts it back afterwards. RecordingCallback logs calls in gCalls and also writes into the block,
 * which shows that caller and callback work on the same one.
 */
#include "framework/core/VEngine.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The table is read during the call, because the block behind the pointer may change or be gone
// later; the pointer serves to compare identity.
struct Call {
    int16_t selector;
    PluginParamBlock* block;
    int16_t table;
};

std::vector<Call> gCalls;

int32_t RecordingCallback(int16_t selector, PluginParamBlock* block)
{
    gCalls.push_back({selector, block, block->GetInt16(kPbTable)});
    block->SetInt32(kPbArg1, 1);
    // A value unlike the -1 of an unserved request, so the tests can see it passed through.
    return 77;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        fSaved = std::exchange(gEngine, nullptr);
    }
    void TearDown() override
    {
        // Must come before gEngine is restored, or the saved engine would be the one destroyed.
        DestroyEngine();
        gEngine = fSaved;
    }

    VEngine* fSaved = nullptr;
};

TEST_F(Engine, WithoutAGatewayRequestsAreNotServed)
{
    PluginParamBlock block;
    EXPECT_EQ(CallEngine(-513, block), -1);
    EXPECT_EQ(block.GetError(), kEngineNotServed);

    // An engine without a callback behaves like no engine: -1 is returned and the error is set in
    // the block.
    CreateEngine(nullptr);
    PluginParamBlock second;
    EXPECT_EQ(CallEngine(566, second), -1);
    EXPECT_EQ(second.GetError(), kEngineNotServed);
}

TEST_F(Engine, CallbackReceivesTheSelectorAsGivenAndTheBlock)
{
    CreateEngine(RecordingCallback);
    ASSERT_NE(gEngine, nullptr);
    EXPECT_EQ(gEngine->GetCallback(), RecordingCallback);

    PluginParamBlock block;
    block.SetInt16(kPbTable, 3);
    EXPECT_EQ(CallEngine(-513, block), 77);
    EXPECT_EQ(CallEngine(441, block), 77);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].selector, -513);
    EXPECT_EQ(gCalls[0].block, &block);
    EXPECT_EQ(gCalls[0].table, 3);
    EXPECT_EQ(gCalls[1].selector, 441);
    EXPECT_EQ(block.GetInt32(kPbArg1), 1);
    EXPECT_EQ(block.GetError(), 0);

    VEngine* first = gEngine;
    // With an engine in place a second create keeps the existing object.
    CreateEngine(nullptr);
    EXPECT_EQ(gEngine, first);
    DestroyEngine();
    EXPECT_EQ(gEngine, nullptr);
}

TEST(PluginParamBlock, FieldsSitAtTheirOffsetsLittleEndian)
{
    PluginParamBlock block;
    EXPECT_EQ(sizeof block, 1404u);
    for (unsigned char b : block.bytes)
        ASSERT_EQ(b, 0);

    block.SetInt32(kPbArg1, 0x01020304);
    EXPECT_EQ(block.bytes[272], 0x04);
    EXPECT_EQ(block.bytes[275], 0x01);
    block.SetInt16(kPbError, -2);
    // -2 is 0xFFFE as 16 bits, so the low byte FE comes first.
    EXPECT_EQ(block.bytes[270], 0xFE);
    EXPECT_EQ(block.bytes[271], 0xFF);
    block.SetReal(kPbReal, 2.5);
    EXPECT_EQ(block.GetReal(kPbReal), 2.5);
    block.SetByte(kPbFlag2, 1);
    EXPECT_EQ(block.bytes[9], 1);

    // A handle travels in the 32-bit field at 266.
    Handle h = TbHandleNew(4);
    block.SetHandle(kPbHandle, h);
    EXPECT_EQ(block.GetHandle(kPbHandle), h);
    // The handle field covers bytes 266 to 269; writing a full 64-bit pointer there would run over
    // the error field.
    EXPECT_EQ(block.GetInt16(kPbError), -2) << "the neighbour at 270 is untouched";
    TbHandleDispose(h);
}

TEST(PluginParamBlock, PascalStringsAreCutToTheirArea)
{
    unsigned char text[101];
    text[0] = 100;
    for (int i = 1; i <= 100; ++i)
        text[i] = 'a';
    PluginParamBlock block;
    // The limit of 80 leaves out the length byte: the length at 310 is cut from 100 to 80, the
    // characters fill 311 to 390, and 391 stays zero.
    block.SetPString(kPbText2, text, 80);
    EXPECT_EQ(block.bytes[310], 80);
    EXPECT_EQ(block.bytes[310 + 80], 'a');
    EXPECT_EQ(block.bytes[310 + 81], 0);

    const unsigned char name[] = "\x03" "abc";
    block.SetPString(kPbText, name, 247);
    EXPECT_EQ(block.bytes[10], 3);
    EXPECT_EQ(block.bytes[13], 'c');
}

}  // namespace
