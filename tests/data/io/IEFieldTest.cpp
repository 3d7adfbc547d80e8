/*
 * Checks the text an export column writes for a value and the value an import column makes of a
 * text. The export tests put an IE_Value into element 0 of an IE_Field, call FormatValue or
 * FormatPadded, and compare the result with a fixed string or with what printf writes. The import
 * tests go the other way: a text is stored in an IE_StreamField bound to a table field, and the
 * element is read back. Date order and separator are set outside the columns, so the fixture for
 * dates and times puts the defaults back after each test.
 */
#include "data/io/IE_Field.h"
#include "data/io/IE_Settings.h"
#include "framework/core/VTextFormSettings.h"

#include "tests/data/io/FormatsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Booleans and times are carried in the integer member too, so the type argument alone tells a 1
// meaning true from a 1 meaning one second.
IE_Value Long(int64_t v, uint8_t type = kIELong)
{
    IE_Value e;
    e.type = type;
    e.integer = v;
    return e;
}

IE_Value Real(double v)
{
    IE_Value e;
    e.type = kIEReal;
    e.real = v;
    return e;
}

// The type is separate from the bytes, so the same helper makes an alpha, a text or a picture
// value.
IE_Value Text(const std::string& s, uint8_t type = kIEAlpha)
{
    IE_Value e;
    e.type = type;
    e.bytes = s;
    return e;
}

// The column's kind and the value's own type are set apart, so a case can give a column a value of
// another type, as the subtable case does with an alpha.
struct FormatCase {
    const char* what;
    uint8_t kind;
    std::string formatText;
    IE_Value value;
    std::string text;
};

TEST(IEFieldTest, ExportFormattingByKind)
{
    // Written month first: day 9 and month 3 come out as "03/09/2026".
    IE_Value date;
    date.type = kIEDate;
    date.day = 9, date.month = 3, date.year = 2026;
    // The 8-byte case is -(2^53 + 1), which a double cannot hold, so a detour through a real would
    // change its last digit. The time case is 1 * 3600 + 2 * 60 + 5 = 3725 seconds.
    const FormatCase cases[] = {
        { "alpha", kIEAlpha, "", Text("Dupont"), "Dupont" },
        { "boolean true with words", kIEBoolean, "Yes;No", Long(1, kIEBoolean), "Yes" },
        { "boolean false with words", kIEBoolean, "Yes;No", Long(0, kIEBoolean), "No" },
        { "8-byte integer signed decimal", kIELong8, "", Long(-9007199254740993LL, kIELong8), "-9007199254740993" },
        { "long", kIELong, "", Long(-42), "-42" },
        { "real plain", kIEReal, "", Real(3.5), "3.5" },
        { "real with two decimals", kIEReal, "###0.00", Real(3.5), "3.50" },
        { "time", kIETime, "", Long(3725, kIETime), "01:02:05" },
        { "date", kIEDate, "", date, "03/09/2026" },
        { "unsupported kind writes nothing", kIESubtable, "", Text("leftover"), "" },
        { "picture without pictures", kIEPicture, "", Text("PICT", kIEPicture), "" },
    };
    for (const FormatCase& c : cases) {
        IE_Field f(c.kind, "c", nullptr);
        f.formatText = c.formatText;
        f.ElementAt(0) = c.value;
        // A filled string shows that FormatValue replaces the text and does not append. It matters
        // most for the subtable and picture columns, which must leave the string empty and not
        // untouched.
        std::string text = "previous column";
        f.FormatValue(text, 0, nullptr, false, false);
        EXPECT_EQ(c.text, text) << c.what;
    }
}

// Reals and dates are written without printf; the text must stay what "%.15g" and
// "%02d/%02d/%04d" write, for a real column, a date column and both read as alpha.
TEST(IEFieldTest, RealsAndDatesWriteAsPrintfWould)
{
    // The edges of "%.15g": 0.1 + 0.2 must lose its 17th digit and read "0.3", -0.0 keeps its sign
    // as "-0", 1e15 needs 16 digits and so turns to "1e+15", and 999999999999999.9 rounds up to
    // that same text.
    const double reals[] = { 0.0, -0.0, 0.25, -3.5, 0.1 + 0.2, 1.0 / 3.0, 1e-7, 123456789012345.0,
                             1234567890123456789.0, 1e300, -1.5e-300, 5e-324, 1e15, 1e16, 999999999999999.9,
                             HUGE_VAL, -HUGE_VAL, std::nan("") };
    for (double r : reals) {
        char expected[64];
        // The expected text is made at run time, so infinities and NaN are compared in the
        // spelling of the platform's own printf.
        std::snprintf(expected, sizeof expected, "%.15g", r);
        for (uint8_t kind : { uint8_t(kIEReal), uint8_t(kIEAlpha) }) {
            IE_Field f(kind, "c", nullptr);
            f.ElementAt(0) = Real(r);
            std::string text = "previous column";
            f.FormatValue(text, 0, nullptr, false, false);
            EXPECT_EQ(expected, text) << r << " as kind " << int(kind);
        }
    }
    // Reals of every magnitude and length of digits, on both sides of where "%g" turns
    // to an exponent and where the shortest digits pass 15.
    std::mt19937_64 bits(0x5eed);
    std::vector<double> spread = { 1e-5, 9.99999999999999e-5, 1e-4, 0.0001234, 1e14, 99999999999999.9,
                                   999999999999999.0, 1e15 - 0.5, 0.1, 0.3, 2.2250738585072014e-308,
                                   1.7976931348623157e308, 100, 1234500000, 4.35, 0.000999999999999999 };
    // Each round adds three reals: one with arbitrary bits, one a multiple of 0.25 between -250000
    // and 250000, and one with up to three decimals below 100, scaled by a power of ten from -20
    // to 20.
    for (int i = 0; i < 4000; ++i) {
        double r;
        const uint64_t word = bits();
        // Copying the bits reaches every class of double, subnormals, infinities and NaN included.
        // A NaN does no harm here because texts are compared, not numbers.
        std::memcpy(&r, &word, sizeof r);
        spread.push_back(r);
        spread.push_back(double(int64_t(word % 2000001) - 1000000) * 0.25);
        spread.push_back(double(int64_t(word % 100000)) / 1000.0 * std::pow(10.0, int(word % 41) - 20));
    }
    for (double r : spread) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", r);
        IE_Field f(kIEReal, "c", nullptr);
        f.ElementAt(0) = Real(r);
        std::string text = "previous column";
        f.FormatValue(text, 0, nullptr, false, false);
        // Stops at the first mismatch, since one mistake could otherwise report thousands of
        // values. The hexadecimal form shows the exact double.
        ASSERT_EQ(expected, text) << std::hexfloat << r;
    }
    // Each row is day, month, year. Impossible dates are included because the writer must not
    // correct or refuse them: { -5, 7, 12345 } gives "07/-5/12345", year 99 gives "0099", and a
    // zero day and month with year 2000 still give "00/00/2000".
    const int16_t dates[][3] = { { 9, 3, 2026 }, { 31, 12, 99 }, { 1, 1, 1 }, { 0, 0, 2000 }, { -5, 7, 12345 },
                                 { 15, -12, -44 }, { 32767, 1, -32768 } };
    for (const auto& d : dates) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%02d/%02d/%04d", d[1], d[0], d[2]);
        IE_Value date;
        date.type = kIEDate;
        date.day = d[0], date.month = d[1], date.year = d[2];
        for (uint8_t kind : { uint8_t(kIEDate), uint8_t(kIEAlpha) }) {
            IE_Field f(kind, "c", nullptr);
            f.ElementAt(0) = date;
            std::string text = "previous column";
            f.FormatValue(text, 0, nullptr, false, false);
            EXPECT_EQ(expected, text) << d[0] << "/" << d[1] << "/" << d[2] << " as kind " << int(kind);
        }
    }
}

// A value read into one kept element row after row holds each row's value alone: no
// bytes, number or date of the value before it stays behind.
TEST(IEFieldTest, ALanguageValueReadIntoAKeptElementIsItsOwnFreshReading)
{
    // The longest value comes first, so bytes left behind in the kept element would show up in the
    // shorter or non-text values that follow.
    const std::string longText(300, 't');
    std::vector<LanguageValueRecord> values;
    values.push_back(MakeText(longText.data(), int32_t(longText.size())));
    values.push_back(MakeReal(-2.5));
    values.push_back(MakeAlpha(PString("an alpha of some length")));
    values.push_back(MakeDate(29, 2, 2004));
    values.push_back(MakeLong(-7));
    values.push_back(MakeAlpha(PString("")));
    values.push_back(MakeLong8(int64_t(1) << 40));
    values.push_back(MakeFixedString(8, PString("fixed")));
    values.push_back(MakeBoolean(true));
    values.push_back(MakeTime(3661));
    values.push_back(MakeInteger(-3));
    values.push_back(MakeUndefined());
    values.push_back(MakeText(nullptr, 0));
    IE_Value kept;
    // The second pass starts with an element that has already held every type, and puts the long
    // text straight after the empty one.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(i);
            // The two forms are set against each other: one overwrites the kept element, the other
            // builds a new one. All members are compared, even those the type doesn't use, because
            // a stale one is what the test looks for.
            IEValueOfLanguage(values[i], kept);
            const IE_Value fresh = IEValueOfLanguage(values[i]);
            EXPECT_EQ(fresh.type, kept.type);
            EXPECT_EQ(fresh.bytes, kept.bytes);
            EXPECT_EQ(fresh.real, kept.real);
            EXPECT_EQ(fresh.integer, kept.integer);
            EXPECT_EQ(fresh.day, kept.day);
            EXPECT_EQ(fresh.month, kept.month);
            EXPECT_EQ(fresh.year, kept.year);
        }
    // Equal readings could both be wrong, so the long text is also compared with its source. This
    // has to come before the records are cleared.
    EXPECT_EQ(longText, IEValueOfLanguage(values[0]).bytes);
    for (LanguageValueRecord& v : values)
        ClearValue(v);
}

// Element 1 was filled but lies past the valid count of 1, and element 7 was never set. Both must
// give an empty text and not the old 2.
TEST(IEFieldTest, PastTheValidElementsFormatsEmpty)
{
    IE_Field f(kIELong, "c", nullptr);
    f.ElementAt(0) = Long(1);
    f.ElementAt(1) = Long(2);
    f.SetValidCount(1);
    std::string text = "x";
    f.FormatValue(text, 1, nullptr, false, false);
    EXPECT_EQ("", text);
    f.FormatValue(text, 7, nullptr, false, false);
    EXPECT_EQ("", text);
}

// Alphas are padded on the right, numbers and times on the left, and times use the date pad.
// "00:00:00" has 8 characters, so a width of 10 adds two '#'. A text longer than the width loses
// its end: "abcdefgh" at 3 is "abc".
TEST(IEFieldTest, PaddingAlignsByKind)
{
    IE_Settings s;
    s.alphaPad[0] = '.';
    s.numericPad[0] = '0';
    s.datePad[0] = '#';
    struct Case {
        uint8_t kind;
        IE_Value value;
        int16_t width;
        std::string padded;
    } cases[] = {
        { kIEAlpha, Text("ab"), 5, "ab..." },
        { kIELong, Long(42), 5, "00042" },
        { kIETime, Long(0, kIETime), 10, "##00:00:00" },
        { kIEAlpha, Text("abcdefgh"), 3, "abc" },
        { kIEText, Text("long text", kIEText), 4, "long" },
    };
    for (const Case& c : cases) {
        IE_Field f(c.kind, "c", nullptr);
        f.settings = &s;
        f.width = c.width;
        f.ElementAt(0) = c.value;
        std::string text;
        f.FormatPadded(text, 0, false, false);
        EXPECT_EQ(c.padded, text) << int(c.kind);
    }
}

// Acceptance depends on the pair of types: an integer column takes a long but not a real, and a
// real column takes an 8-byte integer. The decimal count is the number of places after the point
// in the format, 3 for "#,##0.000".
TEST(IEFieldTest, DefaultWidthsAndAcceptedTypes)
{
    const std::pair<uint8_t, int16_t> widths[] = {
        { kIEAlpha, 80 }, { kIEReal, 16 }, { kIEText, 80 }, { kIEDate, 8 }, { kIETime, 8 },
        { kIEBoolean, 10 }, { kIELong8, 10 }, { kIEPicture, 0 },
    };
    for (auto [kind, width] : widths)
        EXPECT_EQ(width, IE_Field(kind, "", nullptr).DefaultWidth()) << int(kind);
    EXPECT_TRUE(IE_Field(kIEAlpha, "", nullptr).AcceptsType(kIEText));
    EXPECT_TRUE(IE_Field(kIEReal, "", nullptr).AcceptsType(kIELong8));
    EXPECT_TRUE(IE_Field(kIEInteger, "", nullptr).AcceptsType(kIELong));
    EXPECT_FALSE(IE_Field(kIEInteger, "", nullptr).AcceptsType(kIEReal));
    EXPECT_FALSE(IE_Field(kIELong, "", nullptr).AcceptsType(kIEAlpha));
    IE_Field real(kIEReal, "", nullptr);
    real.formatText = "#,##0.000";
    EXPECT_EQ(3, real.DecimalCount());
}

// Without BindItem the column has no destination, so StoreText must leave the element empty and
// not keep "abc".
TEST(IEFieldTest, UnboundImportColumnStoresNothing)
{
    IE_StreamField f(kIEAlpha, "c", nullptr);
    f.StoreText("abc", 0, false);
    EXPECT_TRUE(f.GetElement(0).Empty());
}

// Import columns bound to the date and time fields of a real table, with the
// program's resources (time words, the date order's texts).
class IEFieldDatesTest : public iotest::FormatsFixture {
protected:
    // The day-first test replaces the shared date settings. Left in place, they would make later
    // tests read "05/03/2004" differently.
    void TearDown() override
    {
        SetTextFormSettings(TextFormSettings {});
        FormatsFixture::TearDown();
    }
    // The column starts as an alpha, yet the tests expect a date or a time back: it is the bound
    // table field that decides how the text is read.
    IE_Value Stored(int16_t field, const std::string& text)
    {
        IE_StreamField c(kIEAlpha, "c", nullptr);
        const IE_Item item { table, field, {} };
        c.BindItem(&item, true);
        c.StoreText(text, 0, false);
        return c.GetElement(0);
    }
    // Always day first and without leading zeros, whatever order the text was read in, so the
    // expected strings don't depend on the settings under test.
    static std::string Shown(const IE_Value& v)
    {
        return std::to_string(v.day) + "/" + std::to_string(v.month) + "/" + std::to_string(v.year);
    }
};

TEST_F(IEFieldDatesTest, DateTextsAreReadInTheSystemsOrderAndOnlyRealDaysAreKept)
{
    struct Case {
        const char* text;
        const char* stored; // day/month/year
    };
    // The system's month/day/year with "/", two-digit years completed by the pivot (30).
    const Case monthFirst[] = {
        { "05/03/2004", "3/5/2004" },
        { "05/03/04", "3/5/2004" },
        { "12/31/1999", "31/12/1999" },
        { "02/29/2004", "29/2/2004" },
        { "02/29/2001", "0/0/0" },
        { "13/45/2000", "0/0/0" },
        { "31/02/2001", "0/0/0" },
        { "2004-03-05", "5/3/2004" },
        { "2004-03-05T00:00:00", "5/3/2004" },
        { "", "0/0/0" },
        { "00/00/00", "0/0/0" },
        { "05/03", "0/0/0" },
    };
    // A text that can't be read still gives a value of date type, with 0/0/0 in it. "05/03/04" is
    // month 5, day 3, and 04 lies below the pivot, hence 3/5/2004. "31/02/2001" is refused and not
    // retried with day and month swapped.
    for (const Case& c : monthFirst) {
        const IE_Value v = Stored(iotest::fBorn, c.text);
        EXPECT_EQ(kIEDate, v.type) << c.text;
        EXPECT_EQ(c.stored, Shown(v)) << c.text;
    }
    // With order 1 and '.', "12.31.1999" has month 31 and is refused, as is a text with slashes.
    // The year-first form with dashes is read under both settings.
    TextFormSettings dayFirst;
    dayFirst.dateOrder = 1;
    dayFirst.dateSeparator = u'.';
    SetTextFormSettings(dayFirst);
    const Case dayOrder[] = {
        { "05.03.04", "5/3/2004" },
        { "31.12.1999", "31/12/1999" },
        { "12.31.1999", "0/0/0" },
        { "05/03/2004", "0/0/0" },
        { "2004-03-05", "5/3/2004" },
    };
    for (const Case& c : dayOrder)
        EXPECT_EQ(c.stored, Shown(Stored(iotest::fBorn, c.text))) << "day first: " << c.text;
}

// Times come back as seconds since midnight: "1:05 PM" is 13 * 3600 + 5 * 60 = 47100. An
// unreadable text gives 0, the same value as midnight.
TEST_F(IEFieldDatesTest, TimeTextsGoThroughTheSystemsTimeReading)
{
    const std::pair<const char*, int64_t> cases[] = {
        { "13:05:09", 13 * 3600 + 5 * 60 + 9 }, { "1:05 PM", 13 * 3600 + 5 * 60 }, { "7:30", 7 * 3600 + 30 * 60 },
        { "12:75:00", 0 }, { "noon", 0 }, { "", 0 },
    };
    for (auto [text, seconds] : cases)
        EXPECT_EQ(seconds, Stored(iotest::fAt, text).integer) << text;
}

// The format number is read according to the column's kind, and 0 gives the same texts as a column
// without a format: month/day/year or hours:minutes:seconds.
TEST_F(IEFieldDatesTest, TheColumnsDateFormatShapesTheExportedText)
{
    IE_Value date = iotest::Date(5, 3, 2004);
    IE_Value time;
    time.type = kIETime;
    time.integer = 13 * 3600 + 5 * 60 + 9;
    struct Case {
        uint8_t kind;
        int16_t format;
        const char* text;
    } const cases[] = {
        { kIEDate, 0, "03/05/2004" },        // the text exports always wrote
        { kIEDate, 4, "03/05/04" },
        { kIEDate, 7, "03/05/2004" },
        { kIEDate, 8, "2004-03-05T00:00:00" },
        { kIETime, 0, "13:05:09" },
        { kIETime, 2, "13:05" },
        { kIETime, 5, "1:05 PM" },
    };
    for (const Case& c : cases) {
        IE_Field f(c.kind, "c", nullptr);
        f.dateFormat = c.format;
        f.ElementAt(0) = c.kind == kIEDate ? date : time;
        std::string text;
        f.FormatValue(text, 0, nullptr, false, false);
        EXPECT_EQ(c.text, text) << int(c.kind) << " format " << c.format;
    }
    // The empty date stays an empty value in every format.
    IE_Field empty(kIEDate, "c", nullptr);
    // Format 8 adds a time part to a date, so an empty date that was formatted like any other
    // would leave visible text.
    empty.dateFormat = 8;
    empty.ElementAt(0) = iotest::Date(0, 0, 0);
    std::string text = "x";
    empty.FormatValue(text, 0, nullptr, false, false);
    EXPECT_EQ("", text);
}

} // namespace
