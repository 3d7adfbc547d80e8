/*
 * Checks how numbers, times, dates and booleans become text and how text is read back, first
 * through free functions and then through the string class and the scalar values. The results
 * depend on global state: the display settings, the text form settings and an engine that may be
 * present. The fixtures set that state up before a test and restore or destroy it after. Tables
 * pair an input with its expected result, and two small engine callbacks show what is asked of an
 * engine and how its answers are used.
 */
#include "framework/core/VEngine.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/core/VTextFormSettings.h"
#include "framework/core/VTextForms.h"
#include "framework/formats/DisplayFormats.h"
#include "framework/formats/NumberTexts.h"

#include "tests/framework/core/DisplaySettingsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(TextForms, RealsShowTheirCanonicalNumberText)
{
    // Holds the display settings for this scope, so that the expected separators and date order
    // are known.
    testsupport::ScopedDisplaySettings display;
    EXPECT_EQ(DecimalText(-5), "-5");
    // The smallest 64-bit value has no positive counterpart, so code that negated it before
    // writing the digits would overflow.
    EXPECT_EQ(DecimalText(INT64_MIN), "-9223372036854775808");
    // A value of 1e15 still shows plainly, with all its 16 digits, and a NaN shows as an empty
    // text.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 0.1, "0.1" },  // the noise digits of the 19-digit text go
        { 0.3, "0.3" },
        { -0.5, "-0.5" },
        { 70000.9, "70000.9" },
        { 1e15, "1000000000000000" },
        { 0, "0" },
        { std::numeric_limits<double>::quiet_NaN(), "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealText(c.value), c.text) << c.value;
    // Beyond 15 places: six significant digits in scientific notation.
    const std::string large = RealText(1e20);
    // Only the start and the "e+" are compared, which leaves the number of exponent digits open.
    EXPECT_EQ(large.substr(0, 7), "1.00000") << large;
    EXPECT_NE(large.find("e+"), std::string::npos) << large;
    EXPECT_EQ(RealText(-std::numeric_limits<double>::infinity()).substr(0, 1), "-");
    {
        // A nested object changes the settings for this block alone: date order 1, "/" between
        // date fields and a decimal comma.
        testsupport::ScopedDisplaySettings comma(1, '/', ',');
        EXPECT_EQ(RealText(-0.5), "-0,5");
    }
}

TEST(TextForms, TimesShowInTheirNumberedKinds)
{
    testsupport::ScopedDisplaySettings display;
    // INT32_MIN seconds are 596523 hours, 14 minutes and 8 seconds; negating it in 32 bits would
    // overflow. Kind 65538 has the low 16 bits of kind 2 but must show like kind 7, and the
    // negative kind -65534 like kind 0. In kind 5 hour 13 becomes 1 PM and midnight becomes 12 AM.
    struct Case {
        int32_t seconds;
        int32_t kind;
        const char* text;
    } cases[] = {
        { 3661, 0, "01:01:01" },
        { -3661, 0, "-01:01:01" },
        { 360000, 1, "100:00:00" },  // hours are not cut to a day
        { INT32_MIN, 0, "-596523:14:08" },
        { 3661, 2, "01:01" },
        { 3661, 3, "1 hour 1 minute 1 second" },
        { 7200, 4, "2 hours 0 minutes" },
        { 13 * 3600 + 5 * 60, 5, "1:05 PM" },
        { 0, 5, "12:00 AM" },
        { 3661, 6, "0000-00-00T01:01:01" },
        { 3661, 7, "1:1:1" },
        // Kinds beyond 16 bits keep their meaning: never another kind's low bits.
        { 3661, 65536 + 2, "1:1:1" },
        { 3661, -65536 + 2, "01:01:01" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeText(c.seconds, c.kind), c.text) << c.seconds << " kind " << c.kind;
}

TEST(TextForms, DatesShowInTheirNumberedKindsAndTheDateOrder)
{
    const DateRecord date{ 5, 7, 2003 };
    {
        testsupport::ScopedDisplaySettings display;  // day/month/year
        EXPECT_EQ(DateText(date, 0), "05/07/03");     // within the two-digit window
        // Kind 0 writes the year in full when two digits would be misread: with a pivot of 30,
        // "29" would read back as 2029.
        EXPECT_EQ(DateText(DateRecord{ 5, 7, 1929 }, 0), "05/07/1929");
        EXPECT_EQ(DateText(date, 7), "05/07/2003");
        EXPECT_EQ(DateText(date, 8), "2003-07-05T00:00:00");
        EXPECT_EQ(DateText(DateRecord{}, 0), "00/00/00");
        // 65544 has the low 16 bits of kind 8 and must not be taken for it, yet it still has to
        // give some text.
        EXPECT_NE(DateText(date, 65536 + 8), "2003-07-05T00:00:00");
        EXPECT_FALSE(DateText(date, 65536 + 8).empty());
    }
    {
        // The arguments are the date order and the date separator: order 0 puts the month first,
        // and order 2 below puts the year first.
        testsupport::ScopedDisplaySettings display(0, '-');
        EXPECT_EQ(DateText(date, 0), "07-05-03");
    }
    {
        testsupport::ScopedDisplaySettings display(2, '.');
        EXPECT_EQ(DateText(date, 15), "2003.07.05");
    }
}

TEST(TextForms, ParseLongText)
{
    // Characters that do not belong to a number are skipped, so "12a3" is 123. A minus counts even
    // after a digit, provided a digit follows it: "0-5" is -5 but "5-" is 5. The fraction goes
    // before the exponent is applied, so "1.5e2" is 1 times 100. A value past 32 bits keeps its
    // low bits: 4294967297 is 2 to the 32nd plus 1 and gives 1. An exponent too large for a double
    // gives 0.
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
    EXPECT_EQ(ParseLongText("12,9", ','), 12);
    // With a comma as the decimal separator the point is just another skipped character, so the
    // digits run together to 129.
    EXPECT_EQ(ParseLongText("12.9", ','), 129);
}

// The pivot CenturyEngine answers; a global because the callback takes no context.
int32_t gCenturyPivot = 0;

// An engine that records request 61 and 531 and answers them.
struct EngineRecord {
    int16_t selector = 0;
    std::string text;
    int32_t type = 0;
};
EngineRecord gRecord;

int32_t RecordingEngine(int16_t selector, PluginParamBlock* block)
{
    gRecord.selector = selector;
    // Request 61 carries its text in the second text slot, the other requests in the first. The
    // text is length-prefixed: byte 0 holds the count and the characters follow.
    const unsigned char* pascal = block->bytes + (selector == 61 ? kPbText2 : kPbText);
    gRecord.text.assign(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
    // Must be read before the answers below, which overwrite the same argument slot.
    gRecord.type = block->GetInt32(kPbArg1);
    // Every request gets the same set of answers. The time reading takes the long value, the
    // century request the two arguments: pivot 50 and century 20.
    block->SetInt32(kPbLong, 4242);
    block->SetInt32(kPbArg1, 50);
    block->SetInt32(kPbArg2, 20);
    return 0;
}

class EngineTextForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The local answers can only be tested when no engine is left over. A fatal failure here
        // also keeps GoogleTest from running the test body.
        ASSERT_EQ(gEngine, nullptr);
        gRecord = {};
    }
    void TearDown() override { DestroyEngine(); }
};

TEST_F(EngineTextForms, LocalAnswersWithoutAnEngine)
{
    EXPECT_EQ(TimeTextToSecondsOfEngine("1:02:03"), 3723);
    EXPECT_EQ(TimeTextToSecondsOfEngine("-1:00"), -3600);
    // A lone number counts as hours here, 10 times 3600, and a text that is no time gives 0. The
    // string class's own reading refuses both with kInvalidTimeText.
    EXPECT_EQ(TimeTextToSecondsOfEngine("10"), 36000);
    EXPECT_EQ(TimeTextToSecondsOfEngine("noon"), 0);
    EXPECT_EQ(TimeTextToSecondsOfEngine(""), 0);
    // Without an engine the window starts at 1930: pivot 30 in century 19.
    CenturySettings century = CenturySettingsOfEngine();
    EXPECT_EQ(century.pivot, 30);
    EXPECT_EQ(century.century, 19);
}

TEST_F(EngineTextForms, TheEngineReadsTimeTextsOfAtMost81Characters)
{
    CreateEngine(RecordingEngine);
    // Longer than the 81 characters that are passed on, so the recorded text shows the cut.
    std::string longText(100, '7');
    // 4242 is the engine's answer. The text itself could not give it, so this shows that the local
    // reading was not used.
    EXPECT_EQ(TimeTextToSecondsOfEngine(longText), 4242);
    EXPECT_EQ(gRecord.selector, 61);
    EXPECT_EQ(gRecord.text, std::string(81, '7'));
    EXPECT_EQ(gRecord.type, 11) << "read as a time";

    CenturySettings century = CenturySettingsOfEngine();
    EXPECT_EQ(gRecord.selector, 531);
    EXPECT_EQ(century.pivot, 50);
    EXPECT_EQ(century.century, 20);
}

// The settings the tests of the string text forms rely on, put back afterwards.
class StringTextForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(gEngine, nullptr);
        // Created here and reset in TearDown, so the display settings last for one test and do not
        // wait for the fixture's own destruction.
        fDisplay = std::make_unique<testsupport::ScopedDisplaySettings>();
        TextFormSettings settings;
        settings.decimalSeparator = u'.';
        settings.timeSeparator = u':';
        settings.dateSeparator = u'/';
        settings.dateOrder = 1;
        settings.amWord = u"AM";
        settings.pmWord = u"PM";
        settings.trueWord = u"True";
        settings.falseWord = u"False";
        // Setting returns the settings that were in force, which TearDown puts back.
        fSaved = SetTextFormSettings(settings);
    }
    void TearDown() override
    {
        SetTextFormSettings(fSaved);
        fDisplay.reset();
        DestroyEngine();
    }
    // Changes some of the current settings and keeps the rest. It takes a plain function pointer,
    // so a lambda passed here cannot capture; a test that needs a local value has to write out the
    // same three steps.
    void Set(void (*change)(TextFormSettings&))
    {
        TextFormSettings settings = CurrentTextFormSettings();
        change(settings);
        SetTextFormSettings(settings);
    }
    static std::u16string Text(const VString& s)
    {
        // One unit more than the length, so even an empty string gives the conversion a buffer
        // that is not empty. The text is then cut to the count the conversion returns.
        std::u16string out(size_t(s.GetLength()) + 1, u'\0');
        int32_t n = s.ToUniChars(out.data(), 0, int32_t(out.size()));
        out.resize(size_t(n));
        return out;
    }
    static VStr<255> Str(const char16_t* text)
    {
        VStr<255> s;
        s.FromUniCString(text);
        return s;
    }

    // The display words and the same separators and date order for the displays.
    std::unique_ptr<testsupport::ScopedDisplaySettings> fDisplay;
    TextFormSettings fSaved;
};

TEST_F(StringTextForms, IntegerFormats)
{
    // Format 18 shows the low byte, so 4096, which is 0x1000, gives "00"; format 19 shows the low
    // 16 bits. Format 17 leaves out leading zeros, and for 0 that leaves nothing. Format 21 writes
    // 16 digits but widens a 32-bit value with zeros, so -1 has only eight F. Format 16 reads the
    // bytes as characters: 1094861636 is 0x41424344, "ABCD".
    struct Case {
        int32_t value;
        int32_t format;
        const char16_t* text;
    };
    const Case cases[] = {
        { 255, 18, u"FF" },
        { 4096, 18, u"00" },
        { 4096, 19, u"1000" },
        { 10, 21, u"000000000000000A" },
        { 0, 17, u"" },
        { 1094861636, 16, u"ABCD" },
        { -5, 0, u"-5" },
        { INT32_MIN, 0, u"-2147483648" },
        { -1, 17, u"FFFFFFFF" },
        { -1, 21, u"00000000FFFFFFFF" },
        { 0x12345678, 20, u"12345678" },
        { 7, 3, u"7" },
        { 7, 1, u"7.00000000000000" },
        { 42, 9, u"42" }, // a code no form defines gives the decimal form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " format " << c.format);
        VStr<40> s;
        // Starts out null to show that writing a formatted number ends the null state.
        s.SetNull(true);
        s.FromLongWithFormat(c.value, c.format);
        EXPECT_EQ(Text(s), c.text);
        EXPECT_FALSE(s.IsNull());
    }

    VStr<40> s;
    // The same -1 as a 64-bit value fills all sixteen digits in format 17.
    s.FromLong8WithFormat(-1, 17);
    EXPECT_EQ(Text(s), u"FFFFFFFFFFFFFFFF");
    // The format forms append, so the string has to be emptied between the cases.
    s.Clear();
    s.FromLong8WithFormat(INT64_MIN, 0);
    EXPECT_EQ(Text(s), u"-9223372036854775808");
    s.Clear();
    s.FromULongWithFormat(UINT32_MAX, 0);
    EXPECT_EQ(Text(s), u"4294967295");
    s.Clear();
    s.FromULong8WithFormat(UINT64_MAX, 0);
    EXPECT_EQ(Text(s), u"18446744073709551615");
    s.Clear();
    // The low 32 bits are 0x3456789A: 0x34 is "4", 0x56 "V", 0x78 "x", and 0x9A is the s with
    // caron in the Windows Latin set.
    s.FromLong8WithFormat(0x123456789A, 16); // the low 32 bits, as ANSI characters
    EXPECT_EQ(Text(s), u"4Vx\u0161");
}

TEST_F(StringTextForms, TheFormatFormsAppendAndTheSettersReplace)
{
    VStr<40> s("x=");
    // Appends "00FF" to what is there, while the setters that follow drop the earlier text.
    s.FromLongWithFormat(255, 19);
    EXPECT_EQ(Text(s), u"x=00FF");
    s.FromLong(-12);
    EXPECT_EQ(Text(s), u"-12");
    s.FromWord(-7);
    EXPECT_EQ(Text(s), u"-7");
    s.FromLong8(INT64_MAX);
    EXPECT_EQ(Text(s), u"9223372036854775807");
    s.FromReal(0.25);
    EXPECT_EQ(Text(s), u"0.25");

    // A text too long for the capacity is cut, not overrun.
    VStr<4> small;
    // The full text has sixteen digits with the A at the very end. The first four are kept, so
    // only zeros remain.
    small.FromLongWithFormat(10, 21);
    EXPECT_EQ(Text(small), u"0000");
}

TEST_F(StringTextForms, RealFormats)
{
    VStr<80> s;
    s.FromReal(1.0 / 3);
    EXPECT_EQ(Text(s), u"0.33333333333333");
    // The comma stays in force to the end of this test, so it also applies to the later strings.
    Set([](TextFormSettings& t) { t.decimalSeparator = u','; });
    s.FromReal(0.5);
    EXPECT_EQ(Text(s), u"0,5");
    s.Clear();
    s.FromRealWithFormat(2.5, 1, 2);
    EXPECT_EQ(Text(s), u"2,50");

    // A precision of -1 stands for the default: six decimals in format 2, as many digits as
    // FromReal gives in format 1. Format 0 cuts toward zero, -2.7 to -2, and holds a value beyond
    // 64 bits at the nearest limit, but an infinity keeps its sign and symbol. The hexadecimal
    // formats cut as well, 255.9 to FF. For 1e300 with two decimals the text has 301 digits, a
    // separator and 2 decimals, 304 in all.
    struct Case {
        double value;
        int32_t format;
        int32_t precision;
        const char16_t* text;
    };
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), 3, 14, u"NaN" },
        { std::numeric_limits<double>::infinity(), 3, 14, u"+\u221E" },
        { -std::numeric_limits<double>::infinity(), 0, 14, u"-\u221E" },
        { 2.5, 2, -1, u"2,500000E+00" },
        { 1234.5, 3, 3, u"1,23E+03" },
        { 1.0 / 3, 1, -1, u"0,33333333333333" },
        { -2.7, 0, 0, u"-2" },
        { 3e9, 0, 0, u"3000000000" },
        { 1e30, 0, 0, u"9223372036854775807" },
        { -1e30, 0, 0, u"-9223372036854775808" },
        { 255.9, 18, 0, u"FF" },
        { 1e300, 1, 2, nullptr }, // long, and all of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " format " << c.format);
        std::u16string text = RealFormatText(c.value, c.format, c.precision, u',');
        if (c.text != nullptr)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_EQ(text.size(), 304u);
    }

    // An 8-bit string holds the infinity sign when its set has one.
    VMacStr<8> mac;
    mac.FromReal(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(Text(mac), u"-\u221E");
}

// Reals of a few decimals take a path of their own: every one must read as printf's
// "%.*G" reads it, at every precision, on both sides of each bound of that path.
TEST(RealFormatTextTest, GeneralFormIsPrintfsAtEveryPrecision)
{
    // "%G" turns to scientific form below 1e-4 and from ten to the power of the precision upwards,
    // judged after rounding. Hence neighbours such as 1e-4 and 9.99e-5, 99 and 100, and the values
    // around 1e14 and 1e15.
    std::vector<double> values = { 0, -0.0, 1e-4, 9.99e-5, 0.00012, 0.1, 0.25, -0.75, 1, 10, 99, 100, 123.456,
        1e14, 99999999999999.0, 99999999999999.5, 1e15, 999999999999999.0, 1234567890.12345678, 0.3, 2.675,
        1.0 / 3, 5e-324, 1e300, -1e-300, 4503599627370497.0, 12345678.123456789, 0.000123456789 };
    // A fixed seed gives the same values in every run, so a failure can be repeated. The seed must
    // not be zero: the shifts and exclusive-ors would then give zero forever.
    uint64_t seed = 88172645463325252ull;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 40000; ++i) {
        const uint64_t r = next();
        // Up to sixteen digits divided by a power of ten from 0 to 18, which spreads the values
        // over many magnitudes.
        const double m = double(r % 10000000000000000ull) / std::pow(10.0, double(r % 19));
        const int digits = int(next() % 10);
        // Odd draws become negative and are cut to 0 to 9 decimals, even ones stay as they are.
        // With m at 12.3456 and two digits, 1234.56 is cut to 1234 and gives -12.34. A value cut
        // to nothing becomes negative zero, whose sign must show too.
        values.push_back((r & 1) ? -std::trunc(m * std::pow(10.0, digits)) / std::pow(10.0, digits) : m);
    }
    for (double v : values) {
        for (int32_t precision = 1; precision <= 17; ++precision) {
            char text[400];
            std::snprintf(text, sizeof text, "%.*G", int(precision), v);
            // The function is asked for a decimal comma, so the point in printf's text is replaced
            // before comparing.
            std::u16string expected;
            for (const char* c = text; *c != 0; ++c)
                expected.push_back(*c == '.' ? u',' : char16_t(*c));
            // An assertion rather than an expectation: with over 40000 values at 17 precisions,
            // one systematic error would otherwise flood the output.
            ASSERT_EQ(RealFormatText(v, 3, precision, u','), expected) << text << " at precision " << precision;
        }
    }
}

TEST_F(StringTextForms, IntegerAndRealReadings)
{
    struct LongCase {
        const char16_t* text;
        int32_t value;
    };
    const LongCase longs[] = {
        { u"12a3", 123 }, { u"0-5", -5 }, { u"5-", 5 }, { u"1e3", 1000 }, { u"", 0 }, { u"12.9", 12 },
        { u"1.5e2", 100 }, { u"-2147483648", INT32_MIN }, { u"65537", 65537 },
    };
    for (const LongCase& c : longs) {
        SCOPED_TRACE(testing::Message() << "long " << (&c - longs));
        EXPECT_EQ(Str(c.text).GetLong(), c.value);
    }
    // 65537 is 0x10001, and the 16-bit reading keeps the low half, 1.
    EXPECT_EQ(Str(u"65537").GetWord(), 1);
    // Only the first 79 characters are read.
    std::u16string padded(78, u' ');
    EXPECT_EQ(Str((padded + u"12").c_str()).GetLong(), 1);

    EXPECT_EQ(Str(u"9223372036854775807").GetLong8(), INT64_MAX);
    EXPECT_EQ(Str(u"-12.7").GetLong8(), -12);
    // The 64-bit reading knows no exponent: the "e" is skipped like another letter and the digits
    // join to 13, where GetLong gives 1000.
    EXPECT_EQ(Str(u"1e3").GetLong8(), 13);

    // A minus between digits makes the whole number negative, so "1-2" is -12, and a second
    // decimal separator ends the reading. Too small an exponent gives 0 and too large a one
    // infinity, but a zero mantissa stays 0 whatever the exponent.
    struct RealCase {
        const char16_t* text;
        double value;
    };
    const RealCase reals[] = {
        { u"1e100", 1e100 }, { u"1-2", -12 }, { u"1.5.7", 1.5 }, { u"", 0 }, { u"+2.25", 2.25 },
        { u"1e-400", 0 }, { u"0e999", 0 }, { u"2.5E+003", 2500 }, { u"1e400", HUGE_VAL },
    };
    for (const RealCase& c : reals) {
        SCOPED_TRACE(testing::Message() << "real " << (&c - reals));
        EXPECT_EQ(Str(c.text).GetReal(), c.value);
    }

    Set([](TextFormSettings& t) { t.decimalSeparator = u','; });
    EXPECT_EQ(Str(u"12,9").GetLong(), 12);
    EXPECT_EQ(Str(u"2,5").GetReal(), 2.5);
    // The separator passed in wins over the setting: with a point asked for, the comma is skipped
    // and 25 remains.
    EXPECT_EQ(Str(u"2,5").ParseReal(u'.'), 25);
}

TEST_F(StringTextForms, TimeReadings)
{
    // A lone hour needs AM or PM, so "10" is refused and "10 PM" is 22 times 3600, 79200. The word
    // may be in either case and follow without a blank. Minutes and seconds stop at 59, while
    // hours may pass a day, as in "100:00:00". An empty field, a fourth field or a stray word
    // makes the whole text invalid.
    struct Case {
        const char16_t* text;
        int32_t seconds;
    };
    const Case cases[] = {
        { u"1:02:03", 3723 },
        { u"-1:00", -3600 },
        { u"10", kInvalidTimeText },
        { u"10 PM", 79200 },
        { u"10 pm", 79200 },
        { u"10PM", 79200 },
        { u"10 AM", 36000 },
        { u"1:30 PM", 48600 },
        { u"1:2", 3720 },
        { u"100:00:00", 360000 },
        { u"1:60", kInvalidTimeText },
        { u"1:2:60", kInvalidTimeText },
        { u"1:2:3:4", kInvalidTimeText },
        { u"1:", kInvalidTimeText },
        { u"1::2", kInvalidTimeText },
        { u":30", kInvalidTimeText },
        { u"PM", kInvalidTimeText },
        { u"1:00 x", kInvalidTimeText },
        { u"", kInvalidTimeText },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(Str(c.text).GetHour(), c.seconds);
    }
    Set([](TextFormSettings& t) { t.timeSeparator = u'.'; t.amWord.clear(); });
    EXPECT_EQ(Str(u"1.30").GetHour(), 5400);
    // The colon is no fallback once another separator is set.
    EXPECT_EQ(Str(u"1:30").GetHour(), kInvalidTimeText);
}

// Returns the reading's result, so that a test can compare it in one expression. A text that is no
// date gives a record of zeros.
DateRecord DateOf(const VString& s)
{
    DateRecord d;
    return s.GetDate(d);
}

TEST_F(StringTextForms, DateReadingsInDayMonthYearOrder)
{
    // Three fields with the set separator are needed, and day and month must be above zero. Years
    // below 100 are completed: 45 is not below the pivot 30 and becomes 1945, 7 is below it and
    // becomes 2007. A year of 100 is taken as written.
    struct Case {
        const char16_t* text;
        DateRecord date;
    };
    const Case cases[] = {
        { u"31/12/1999", { 31, 12, 1999 } },
        { u"5/6/7", { 5, 6, 2007 } },     // before the pivot 30: the next century
        { u"5/6/45", { 5, 6, 1945 } },
        { u"5/6/100", { 5, 6, 100 } },
        { u"31/2/2001", { 31, 2, 2001 } }, // no calendar test here
        { u"5/6", { } },
        { u"1-2-3", { } },
        { u"1/2/3/4", { } },
        { u"0/2/2000", { } },
        { u"-1/2/2000", { } },
        { u"1/2/99999", { } },             // no 16-bit year
        { u"/2/2000", { } },
        { u"12", { } },
        { u"", { } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(DateOf(Str(c.text)), c.date);
    }
}

TEST_F(StringTextForms, DateOrdersAndSeparators)
{
    const DateRecord expected{ 31, 12, 1999 };
    // The entry at each index writes the same day in that order: month first, day first, year
    // first, then the three remaining arrangements. A mix-up of two orders would put 31 or 1999
    // into the wrong field.
    const char16_t* texts[] = { u"12/31/1999", u"31/12/1999", u"1999/12/31",
                                u"12/1999/31", u"31/1999/12", u"1999/31/12" };
    for (int32_t order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        TextFormSettings settings = CurrentTextFormSettings();
        settings.dateOrder = order;
        SetTextFormSettings(settings);
        EXPECT_EQ(DateOf(Str(texts[order])), expected);
    }
    // Orders run from 0 to 5; with another value no text reads as a date.
    Set([](TextFormSettings& t) { t.dateOrder = 6; });
    EXPECT_EQ(DateOf(Str(u"31/12/1999")), DateRecord{});
    // With "-" as the separator a leading "-" still makes a field negative.
    Set([](TextFormSettings& t) { t.dateOrder = 1; t.dateSeparator = u'-'; });
    EXPECT_EQ(DateOf(Str(u"1-2-2003")), (DateRecord{ 1, 2, 2003 }));
    EXPECT_EQ(DateOf(Str(u"-1-2-2003")), DateRecord{});
}

int32_t CenturyEngine(int16_t selector, PluginParamBlock* block)
{
    // Other requests are refused with both an error code and a failing result, so this engine does
    // not seem to answer something it knows nothing of.
    if (selector != 531) {
        block->SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    block->SetInt32(kPbArg1, gCenturyPivot);
    block->SetInt32(kPbArg2, 20);
    block->SetInt16(kPbError, 0);
    return 0;
}

TEST_F(StringTextForms, TwoDigitYearsFollowTheEnginesCentury)
{
    CreateEngine(CenturyEngine);
    // The window now starts at 2050: 60 is not below the pivot and stays in century 20, giving
    // 2060, while 7 is below it and moves on to 2107.
    gCenturyPivot = 50;
    EXPECT_EQ(DateOf(Str(u"5/6/60")).year, 2060);
    EXPECT_EQ(DateOf(Str(u"5/6/7")).year, 2107);
    // Without a pivot the century of today completes the year.
    gCenturyPivot = 0;
    // Integer division drops the last two digits of the year, for example 2031 / 100 * 100 is
    // 2000, and 7 makes it 2007.
    EXPECT_EQ(DateOf(Str(u"5/6/7")).year, CurrentLocalYear() / 100 * 100 + 7);
}

TEST_F(StringTextForms, Booleans)
{
    for (const char16_t* text : { u"TRUE", u"True", u"true", u"1" })
        EXPECT_TRUE(Str(text).GetBoolean()) << std::string(text, text + 4);
    // The whole text has to match: "truer" only begins with the word and is false, as is a word
    // the settings do not hold.
    for (const char16_t* text : { u"yes", u"0", u"", u"truer" })
        EXPECT_FALSE(Str(text).GetBoolean());
    Set([](TextFormSettings& t) { t.trueWord = u"Yes"; t.falseWord = u"No"; });
    EXPECT_TRUE(Str(u"yes").GetBoolean());
    // The English word is still accepted after the settings name another one.
    EXPECT_TRUE(Str(u"true").GetBoolean());
    VStr<10> s;
    s.FromBoolean(false);
    EXPECT_EQ(Text(s), u"No");
    s.FromBoolean(true);
    EXPECT_EQ(Text(s), u"Yes");
}

TEST_F(StringTextForms, FormatArgsTakesOnlyArgumentsOfItsKind)
{
    // The second string's content looks like a placeholder, to show that text once inserted stays
    // as it is.
    VStr<15> x("X"), percent("%d");
    // A known placeholder that finds no argument of its kind stays in the text, and the argument
    // waits for a later one: in "%d%S" the string passes over "%d" and fills "%S". A doubled
    // percent sign stays doubled. The byte 0x8E in a C string is read in the Mac set, where it is
    // an e with an acute accent.
    struct Case {
        const char16_t* text;
        std::vector<VFormatArg> args;
        const char16_t* result;
    };
    const Case cases[] = {
        { u"a%Sb%dc", { x, 7 }, u"aXb7c" },
        { u"100%%", { x }, u"100%%" },
        { u"%d", { }, u"%d" },
        { u"%d%S", { x }, u"%dX" },       // the string does not serve "%d"
        { u"%x%d", { 1, 2 }, u"%x2" },    // an unknown placeholder skips its argument
        { u"%S%d", { percent, 5 }, u"%d5" }, // inserted text is not searched again
        { u"%s!", { "caf\x8E" }, u"caf\u00E9!" },
        { u"%d|%d", { INT32_MIN, -1 }, u"-2147483648|-1" },
        { u"end%", { 3 }, u"end%" },
        { u"%S", { 4 }, u"%S" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VStr<80> s;
        s.FromUniCString(c.text);
        s.FormatArgs(c.args.data(), int32_t(c.args.size()));
        EXPECT_EQ(Text(s), c.result);
    }
    VMacText text;
    text.AppendCString("n=%d", kCharSetMac);
    text.FormatArgs({ 12 });
    EXPECT_EQ(Text(text), u"n=12");
}

TEST_F(StringTextForms, OSTypesAndHexadecimal)
{
    EXPECT_EQ(Str(u"TEXT").ToOSType(), "TEXT"_os);
    // Short texts are filled up with blanks to four characters, so an empty one gives four blanks.
    EXPECT_EQ(Str(u"ab").ToOSType(), "ab  "_os);
    EXPECT_EQ(Str(u"").ToOSType(), "    "_os);
    int32_t value = 0;
    Str(u"ff").HexToLong(value);
    EXPECT_EQ(value, 255);
    // Characters that are no hexadecimal digits are skipped, so the prefix needs no special care:
    // the "0" adds nothing and the "x" drops out, leaving 1A, which is 26.
    Str(u"0x1A").HexToLong(value);
    EXPECT_EQ(value, 26);
    Str(u"G1-z").HexToLong(value);
    EXPECT_EQ(value, 1);
    // Eight digits fill all 32 bits, which read as a signed value give -1.
    Str(u"FFFFFFFF").HexToLong(value);
    EXPECT_EQ(value, -1);
    // The variable still holds -1 here, so the 0 shows that an empty text does write a result.
    Str(u"").HexToLong(value);
    EXPECT_EQ(value, 0);
}

TEST_F(StringTextForms, GuessValueFromTextTriesDateNumberTimeBoolean)
{
    // A whole number that fits 32 bits is a long, blanks around it allowed. "12345678901" is too
    // large and becomes a real, as does a text with a fraction or an exponent. What no reading
    // accepts in full, such as "5/6" or "1.2.3", stays a string.
    struct Case {
        const char16_t* text;
        int32_t kind;
    };
    const Case cases[] = {
        { u"31/12/1999", kValueDate }, { u"42", kValueLong },   { u" -42 ", kValueLong },
        { u"2.5", kValueReal },        { u"1e3", kValueReal },  { u"12345678901", kValueReal },
        { u"1:30", kValueHour },       { u"10 PM", kValueHour }, { u"true", kValueBoolean },
        { u"False", kValueBoolean },   { u"5/6", kValueString }, { u"hello", kValueString },
        { u"1.2.3", kValueString },    { u"", kValueString },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VStr<255> s = Str(c.text);
        VValue* guess = s.GuessValueFromText(false);
        ASSERT_NE(guess, nullptr);
        EXPECT_EQ(guess->GetKind(), c.kind);
        // When nothing fits, the answer is the string itself, a local object here that must not be
        // deleted. Another result is a new value that the caller owns.
        if (guess != &s)
            delete guess;
    }
    VStr<255> s = Str(u"1:30");
    std::unique_ptr<VValue> hour(s.GuessValueFromText(false));
    EXPECT_EQ(hour->GetHour(), 5400);
    s = Str(u"-42");
    std::unique_ptr<VValue> number(s.GuessValueFromText(false));
    EXPECT_EQ(number->GetLong(), -42);
    s = Str(u"2.5");
    std::unique_ptr<VValue> real(s.GuessValueFromText(false));
    EXPECT_EQ(real->GetReal(), 2.5);

    s = Str(u"hello");
    EXPECT_EQ(s.GuessValueFromText(false), &s);
    // With true the caller gets a new value even when no reading fits, so this result can be owned
    // without a check.
    std::unique_ptr<VValue> copy(s.GuessValueFromText(true));
    ASSERT_NE(copy.get(), &s);
    EXPECT_EQ(copy->CompareTo(s, 1), 0);
}

TEST_F(StringTextForms, DateAndTimeDisplayTexts)
{
    VStr<40> s("at ");
    s.AppendTimeWithFormat(3661, 0);
    EXPECT_EQ(Text(s), u"at 01:01:01");
    s.FromTimeWithFormat(60, 0);
    EXPECT_EQ(Text(s), u"00:01:00");
    s.FromDateWithFormat(DateRecord{ 5, 7, 2003 }, 0);
    EXPECT_EQ(Text(s), u"05/07/03");
    // Appending adds no separator, so the two dates run together.
    s.AppendDate(DateRecord{ 1, 1, 2000 }, 0);
    EXPECT_EQ(Text(s), u"05/07/0301/01/00");
    VDate date(DateRecord{ 2, 3, 2004 });
    s.FromDateOf(date);
    EXPECT_EQ(Text(s), u"02/03/04");
    VHour hour(7200);
    s.AppendTime(hour, 0);
    EXPECT_EQ(Text(s), u"02/03/0402:00:00");
    // What the display writes, the readings read back.
    s.FromDate(DateRecord{ 31, 12, 1999 });
    EXPECT_EQ(DateOf(s), (DateRecord{ 31, 12, 1999 }));
    // 45296 seconds are 12 hours (43200), 34 minutes (2040) and 56 seconds.
    s.FromHour(45296);
    EXPECT_EQ(Text(s), u"12:34:56");
    EXPECT_EQ(s.GetHour(), 45296);
}

TEST_F(StringTextForms, TheWithFormatFormsTakeTheDisplayKind)
{
    VStr<80> s;
    // The hour after noon stays 12 in the twelve-hour kind; it does not become 0.
    s.FromTimeWithFormat(45296, 5);
    EXPECT_EQ(Text(s), u"12:34 PM");
    s.FromTimeWithFormat(45296, 2);
    EXPECT_EQ(Text(s), u"12:34");
    s.AppendTimeWithFormat(3661, 3);
    EXPECT_EQ(Text(s), u"12:341 hour 1 minute 1 second");
    s.FromDateWithFormat(DateRecord{ 5, 7, 2003 }, 8);
    EXPECT_EQ(Text(s), u"2003-07-05T00:00:00");
    s.FromDateWithFormat(DateRecord{ 5, 7, 2003 }, 7);
    EXPECT_EQ(Text(s), u"05/07/2003");
    // 1920 lies outside the two-digit window, so kind 0 writes the year in full, unlike the 2003
    // and 2004 dates.
    s.AppendDate(DateRecord{ 6, 8, 1920 }, 0);
    EXPECT_EQ(Text(s), u"05/07/200306/08/1920");
    VDate date(DateRecord{ 2, 3, 2004 });
    s.Clear();
    s.AppendDateOf(date, 8);
    EXPECT_EQ(Text(s), u"2004-03-02T00:00:00");
    // A negative time shorter than an hour keeps its sign although its hours are 0.
    s.AppendTime(VHour(-60), 2);
    EXPECT_EQ(Text(s), u"2004-03-02T00:00:00-00:01");

    // The scalar kinds hand their format value to the same displays.
    VLong kind(5);
    // FormatInto replaces the target's text, unlike the append forms above. The format is a value
    // that gives the kind's number, and a null one gives the default display.
    VHour(13 * 3600).FormatInto(s, &kind);
    EXPECT_EQ(Text(s), u"1:00 PM");
    VHour(13 * 3600).FormatInto(s, nullptr);
    EXPECT_EQ(Text(s), u"13:00:00");
    VLong iso(8);
    VDate(DateRecord{ 29, 2, 2000 }).FormatInto(s, &iso);
    EXPECT_EQ(Text(s), u"2000-02-29T00:00:00");
    // A string can also serve as the format: "7" is read as kind 7, the form with a four-digit
    // year.
    VStr<10> full("7");
    VDate(DateRecord{ 29, 2, 2000 }).FormatInto(s, &full);
    EXPECT_EQ(Text(s), u"29/02/2000");
    // Converting an hour into a string gives the time display.
    VHour(3723).ConvertInto(s);
    EXPECT_EQ(Text(s), u"01:02:03");
    VDate(DateRecord{ 31, 12, 1999 }).ConvertInto(s);
    EXPECT_EQ(Text(s), u"31/12/99");
}

TEST_F(StringTextForms, FormatAsNumberShapesTheNumberText)
{
    // Sections split by ";" serve positive, negative and zero values in turn. A number with more
    // digits than the format has places shows a "<" for each place instead of a cut number. "&"
    // leads to a special form: "&/2" shows 3661 as a time of kind 2, "&X" shows 255 in
    // hexadecimal.
    struct Case {
        const char* text;
        const char* format;
        const char* result;
    };
    const Case cases[] = {
        { "1234.5", "###,##0.00", "1,234.50" },
        { "-12", "###;(###)", "(12)" },        // the second section, without its "-"
        { "0", "###;(###);zero", "zero" },
        { "12345", "###", "<<<" },             // more digits than places
        { "1e+20", "###.##", "1e+20" },        // a scientific text passes
        { "3661", "&/2", "01:01" },            // as a time of kind 2
        { "255", "&X", "0x00FF" },
        { "42", "", "42" },                    // an empty format changes nothing
        { "42", "\x01", "42" },               // nor a one-character control format
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " with " << c.format);
        VStr<80> s(c.text);
        s.FormatAsNumber(VStr<80>(c.format));
        // Widens the expected text character by character, which is enough because the results are
        // plain ASCII.
        EXPECT_EQ(Text(s), std::u16string(c.result, c.result + std::strlen(c.result)));
        EXPECT_FALSE(s.IsNull());
    }
}

TEST_F(StringTextForms, NumbersFormatIntoTheirShapedText)
{
    VStr<80> s;
    VStr<20> money("#,###,##0.00");
    // With a single section the minus is kept in front. Groups without digits leave no comma
    // behind, as the 7 further down shows.
    VLong(-1234567).FormatInto(s, &money);
    EXPECT_EQ(Text(s), u"-1,234,567.00");
    VWord(7).FormatInto(s, &money);
    EXPECT_EQ(Text(s), u"7.00");
    VLong8(1234).FormatInto(s, &money);
    EXPECT_EQ(Text(s), u"1,234.00");
    VReal(2.5).FormatInto(s, &money);
    EXPECT_EQ(Text(s), u"2.50");
    VLong(42).FormatInto(s, nullptr);
    EXPECT_EQ(Text(s), u"42");

    // The scientific formats work from the value behind the number text, as the
    // support library's own canonical text carries it.
    const double value = 1234.5678;
    // The expected text is built with the two library functions instead of being written out. The
    // test thus checks that the value class takes the same path, whatever digits the library
    // gives.
    Str255 expected;
    FormatNumber(&value, expected, false);
    // The format as a length-prefixed string: 2, then its two characters.
    const uint8_t scientific[] = { 2, '&', '5' };
    ApplyNumberFormat(expected, scientific);
    // Without this check two empty texts would count as a match.
    ASSERT_GT(expected[0], 0);
    VStr<10> format("&5");
    VReal(value).FormatInto(s, &format);
    EXPECT_EQ(Text(s), std::u16string(expected + 1, expected + 1 + expected[0]));

    // A format that is no string, or a target that is no string, changes nothing.
    VLong notAFormat(3);
    VLong(9).FormatInto(s, &notAFormat);
    EXPECT_EQ(Text(s), u"9");
    VLong target(12);
    // The target holds a number, not a string, so the call leaves the 12 as it was.
    ApplyNumberFormatTo(target, money);
    EXPECT_EQ(target.GetLong(), 12);
}

TEST_F(StringTextForms, FormatAsTextFillsPlaceholdersFromTheRight)
{
    // The last character of the text goes into the last "#", and so on to the left. "5551234" thus
    // puts 1234 behind the dash and 555 before it. With "##-##" the text "12" is used up by the
    // right pair; the dash has been passed and stays.
    struct Case {
        const char* text;
        const char* format;
        const char* result;
    };
    const Case cases[] = {
        { "5551234", "###-####", "555-1234" },
        { "12", "##-##", "-12" },    // the unfilled leading run goes
        { "abc", "#", "abc" },       // a one-character format changes nothing
        { "", "###", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " with " << c.format);
        VStr<80> s(c.text);
        s.FormatAsText(VStr<80>(c.format));
        EXPECT_EQ(Text(s), std::u16string(c.result, c.result + std::strlen(c.result)));
    }
    // Booleans hand a format to the text form.
    VStr<80> s;
    VStr<20> brackets("[####]");
    // The display word is what gets formatted, here its four letters in the four places between
    // the brackets. Without a format the word stands alone.
    VBoolean(true).FormatInto(s, &brackets);
    EXPECT_EQ(Text(s), u"[True]");
    VBoolean(false).FormatInto(s, nullptr);
    EXPECT_EQ(Text(s), u"False");
}

} // namespace
