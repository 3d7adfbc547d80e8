/*
 * Drives VEngineCallback against a stub plug-in server that the fixture installs as the engine.
 * Finding a method by name and calling it both reach the server as negative selectors, which it
 * counts in globals that SetUp resets. The tests read those counts to show that a reference is
 * looked up once and then kept.
 */
#include "framework/core/VTask.h"

#include "framework/core/VEngine.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

int gLookups = 0;
int gCalls = 0;
int32_t gCount = -1;

// 117 knows one method, "Doubler", as reference 9; 118 answers the long twice its
// first parameter.
int32_t MethodServer(int16_t selector, PluginParamBlock* b)
{
    switch (-selector) {
    case 117:
        ++gLookups;
        // The name arrives as a Pascal string, so the 8 bytes compared are the length 7 and the
        // letters. A reference of 0 means not found.
        b->SetInt32(kPbArg1, std::memcmp(b->bytes + kPbText, "\x07" "Doubler", 8) == 0 ? 9 : 0);
        break;
    case 118: {
        ++gCalls;
        gCount = b->GetInt32(kPbArg2);
        // Parameter records lie 260 bytes apart: the first takes the result, the second holds the
        // first argument, each with its value 2 bytes in. An argument of 21 is answered with type
        // 9 and 42.
        uint8_t* r = reinterpret_cast<uint8_t*>(*b->GetHandle(kPbHandle));
        int32_t in = 0;
        std::memcpy(&in, r + 260 + 2, 4);
        r[0] = 9;
        const int32_t out = in * 2;
        std::memcpy(r + 2, &out, 4);
        break;
    }
    default:
        b->SetInt16(kPbError, -1);
    }
    return 0;
}

class EngineCallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLookups = gCalls = 0;
        gCount = -1;
        // TearDown destroys only an engine made here.
        fMade = gEngine == nullptr;
        if (fMade)
            CreateEngine(MethodServer);
    }
    void TearDown() override
    {
        if (fMade)
            DestroyEngine();
    }
    static VStr<40> Name(const char* text)
    {
        VStr<40> s;
        s.FromAnsiCString(text);
        return s;
    }
    bool fMade = false;
};

TEST_F(EngineCallbackTest, AMethodIsFoundOnceAndCalledWithItsParameters)
{
    VEngineCallback callback(Name("Doubler"));
    VLong a(21);
    std::unique_ptr<VValue> result(callback.CallForValueWith(&a, nullptr));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(42, result->GetLong());
    EXPECT_EQ(1, gCount);
    callback.CallWith(&a, nullptr);
    EXPECT_EQ(2, gCalls);
    EXPECT_EQ(1, gLookups) << "the reference is kept";

    VEngineCallback copy;
    copy = callback;
    EXPECT_EQ(9, copy.Reference()) << "a copy keeps the reference";
    copy.SetMethodName(Name("Other"));
    EXPECT_EQ(0, copy.Reference()) << "a new name forgets it";
}

TEST_F(EngineCallbackTest, AnUnknownMethodIsNotCalled)
{
    // The stub answers 0 for this name, which must stop both call forms before selector -118.
    VEngineCallback callback(Name("Missing"));
    VLong a(1);
    EXPECT_EQ(nullptr, callback.CallForValueWith(&a, nullptr));
    callback.CallWith(nullptr);
    EXPECT_EQ(0, gCalls);
}

} // namespace
