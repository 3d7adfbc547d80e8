#include "framework/core/VEngine.h"
#include "framework/core/VTextForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(TextForms, PlainDisplayForms)
{
    EXPECT_EQ(DecimalText(-5), "-5");
    EXPECT_EQ(DecimalText(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(RealText(1.0 / 3), "0.33333333333333");
    EXPECT_EQ(RealText(70000.9), "70000.9");
    EXPECT_EQ(RealText(-2.5e-20), "-2.5E-20");
    EXPECT_EQ(RealText(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(TimeText(3661, 0), "01:01:01");
    EXPECT_EQ(TimeText(-3661, 0), "-01:01:01");
    EXPECT_EQ(TimeText(360000, 0), "100:00:00");
    EXPECT_EQ(TimeText(INT32_MIN, 0), "-596523:14:08");
    EXPECT_EQ(DateText(DateRecord{ 5, 7, 2003 }, 0), "05/07/2003");
    EXPECT_EQ(DateText(DateRecord{}, 0), "");
}

TEST(TextForms, ParseLongText)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        { "", 0 },         { "12a3", 123 },       { "0-5", -5 },    { "5-", 5 },
        { "1e3", 1000 },   { "12.9", 12 },        { "1.5e2", 100 }, { "2e-1", 0 },
        { "-", 0 },        { "4294967297", 1 },   { "07", 7 },      { "1e400", 0 },
        { "-2147483648", INT32_MIN },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLongText(c.text), c.value) << c.text;
}

// An engine that records request 61 and 531 and answers them.
struct EngineRecord {
    int16_t selector = 0;
    std::string text;
};
EngineRecord gRecord;

int32_t RecordingEngine(int16_t selector, PluginParamBlock* block)
{
    gRecord.selector = selector;
    const unsigned char* pascal = block->bytes + kPbText;
    gRecord.text.assign(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
    block->SetInt32(kPbLong, 4242);
    block->SetInt32(kPbArg1, 50);
    block->SetInt32(kPbArg2, 20);
    return 0;
}

class EngineTextForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(gEngine, nullptr);
        gRecord = {};
    }
    void TearDown() override { DestroyEngine(); }
};

TEST_F(EngineTextForms, LocalAnswersWithoutAnEngine)
{
    EXPECT_EQ(TimeTextToSecondsOfEngine("1:02:03"), 3723);
    EXPECT_EQ(TimeTextToSecondsOfEngine("-1:00"), -3600);
    EXPECT_EQ(TimeTextToSecondsOfEngine("10"), 36000);
    EXPECT_EQ(TimeTextToSecondsOfEngine("noon"), 0);
    EXPECT_EQ(TimeTextToSecondsOfEngine(""), 0);
    CenturySettings century = CenturySettingsOfEngine();
    EXPECT_EQ(century.pivot, 30);
    EXPECT_EQ(century.century, 19);
}

TEST_F(EngineTextForms, TheEngineReadsTimeTextsOfAtMost81Characters)
{
    CreateEngine(RecordingEngine);
    std::string longText(100, '7');
    EXPECT_EQ(TimeTextToSecondsOfEngine(longText), 4242);
    EXPECT_EQ(gRecord.selector, 61);
    EXPECT_EQ(gRecord.text, std::string(81, '7'));

    CenturySettings century = CenturySettingsOfEngine();
    EXPECT_EQ(gRecord.selector, 531);
    EXPECT_EQ(century.pivot, 50);
    EXPECT_EQ(century.century, 20);
}

} // namespace
