// The axis commands as a method calls them: the XY chart's horizontal scale (numbers
// and dates) only on an XY chart, the value axis's scale with its step check, the
// grid lines of either axis, the data labels, and an XY chart's scale and options
// kept through the document stream in both byte orders.
#include "tests/plugins/chart/ChartCommandFixture.h"

#include "language/runtime/Arrays.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ColumnChart.h"
#include "plugins/chart/PieChart.h"
#include "plugins/chart/XYChart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace charttest;

// Calls the chart commands by number, as a method of the language would, and checks the error
// code, the output arguments and the bytes left in the chart's record. Charts are made with
// command 27 from language arrays; then a setting command is paired with its reading one, often
// with values that must be refused or must keep the old setting. LastError and the result belong
// to the command run last, so they are read before the next one. The chart types are registered
// outside the fixture, so SetUp installs them and TearDown takes them out again.
Arg DateArg(int16_t day, int16_t month, int16_t year)
{
    Arg a { std::vector<uint8_t>(6) };
    const int16_t d[3] = { day, month, year };
    std::memcpy(a.bytes.data(), d, 6);
    return a;
}

class ChartAxisCommandsTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        ChartInstallTypeHandlers();
    }
    void TearDown() override
    {
        for (LanguageValueRecord& a : arrays)
            ClearValue(a);
        ChartCommandTest::TearDown();
        // The command tests that follow run without the types, as they were written.
        for (int16_t code : { 1, 2, 3, 4, 6, 7, 8, 100, 101, 102, 103, 104, 105 })
            ChartRegisterTypeHandler(code, nullptr);
    }
    // Pass either numbers or texts. As soon as there are texts, every element is taken from them
    // and the numbers merely count towards the length. Elements are numbered from 1.
    Arg Array(uint8_t elementType, const std::vector<double>& numbers, const std::vector<std::string>& texts = {})
    {
        LanguageValueRecord a = MakeUndefined();
        const int32_t count = int32_t(std::max(numbers.size(), texts.size()));
        EXPECT_TRUE(DeclareArray(a, elementType, count, true, 0, true));
        for (int32_t i = 1; i <= count; ++i) {
            LanguageValueRecord v = texts.empty() ? MakeReal(numbers[size_t(i - 1)])
                                                  : MakeText(texts[size_t(i - 1)].data(), int32_t(texts[size_t(i - 1)].size()));
            EXPECT_TRUE(SetArrayElementAt(a, i, 0, v));
            ClearValue(v);
        }
        arrays.push_back(a);
        Arg arg { std::vector<uint8_t>(kLanguageRecordSize) };
        // The argument holds the bytes of the array's record, not the elements behind it, so the
        // array has to outlive the command.
        std::memcpy(arg.bytes.data(), static_cast<const void*>(&a), kLanguageRecordSize);
        return arg;
    }
    // A chart of the type from two series of the values (the first half the first series).
    int32_t Chart(int32_t d, int16_t type, const std::vector<double>& values)
    {
        std::vector<std::string> cats;
        for (size_t i = 0; i < values.size() / 2; ++i)
            cats.push_back("c" + std::to_string(i));
        // The two series are always X and Y, so the values must be even in number. 1 4 9 2 3 4
        // gives the categories c0 to c2 with X = 1 4 9 and Y = 2 3 4.
        std::vector<Arg> args { I32(d), I16(type), I16(3), Array(kLvText, {}, cats), Array(kLvText, {}, { "X", "Y" }),
                                Array(kLvReal, values) };
        EXPECT_EQ(0, Run(27, args));
        EXPECT_EQ(0, LastError());
        return Result32();
    }
    // Goes from the chart's number to its object and from there to the record. What comes back is
    // the chart's own record, so a test can look at stored bytes, or set them, without a command.
    Handle Record(int32_t d, int32_t chart)
    {
        Handle object = nullptr;
        EXPECT_EQ(0, ChartResolveObjectRef(Doc(d), kChartObjChart, chart, &object));
        return ChartRecordOfObject(object);
    }
    // Gives the arguments away, so their outputs cannot be read afterwards. A test that needs them
    // keeps its own vector and calls Run.
    int32_t Code(int32_t command, std::vector<Arg>&& args)
    {
        Run(command, std::move(args));
        return LastError();
    }
    // Keeps the arrays behind the arguments until TearDown clears them.
    std::vector<LanguageValueRecord> arrays;
};

TEST_F(ChartAxisCommandsTest, TheXYScaleCommandsActOnXYChartsOnly)
{
    const int32_t d = NewDocument();
    const int32_t xy = Chart(d, 8, { 1, 4, 9, 2, 3, 4 });
    const int32_t column = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    ASSERT_GT(xy, 0);
    ASSERT_GT(column, 0);
    // The four flags stand for minimum, maximum, major and minor step, in that order; 0 makes each
    // one fixed at the number that follows.
    ASSERT_EQ(0, Code(113, { I32(d), I32(xy), I16(0), I16(0), I16(0), I16(0), Real(-10), Real(20), Real(5), Real(2.5) }));
    const ChartScale s = ChartXYScale(Record(d, xy));
    EXPECT_DOUBLE_EQ(-10, s.minimum);
    EXPECT_DOUBLE_EQ(20, s.maximum);
    EXPECT_DOUBLE_EQ(5, s.majorStep);
    EXPECT_DOUBLE_EQ(2.5, s.minorStep);
    EXPECT_NE(-10, ChartReadScale(Record(d, xy)).minimum) << "the value axis keeps its own scale";
    // The flags go in as 9, so a 0 read back shows that the command wrote them.
    std::vector<Arg> out { I32(d), I32(xy), I16(9), I16(9), I16(9), I16(9), Real(0), Real(0), Real(0), Real(0) };
    ASSERT_EQ(0, Run(112, out));
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(0, Out16(out[size_t(i)])) << i;
    EXPECT_DOUBLE_EQ(-10, OutReal(out[6]));
    EXPECT_DOUBLE_EQ(20, OutReal(out[7]));
    EXPECT_DOUBLE_EQ(5, OutReal(out[8]));
    EXPECT_DOUBLE_EQ(2.5, OutReal(out[9]));

    // Another type is refused with 31 and its outputs are the keep value; so is a
    // numeric XY axis asked as dates.
    struct Case {
        const char* what;
        int32_t command, chart;
    } cases[] = { { "real get of a column chart", 112, column }, { "real set of a column chart", 113, column },
                  { "date get of a column chart", 114, column }, { "date set of a column chart", 115, column },
                  { "date get of a numeric X axis", 114, xy } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Arg> args { I32(d), I32(c.chart), I16(0), I16(0), I16(0), I16(0) };
        if (c.command == 112 || c.command == 113) {
            // 0 to 10 in steps of 1 is a usable scale, which leaves the chart's type as the reason
            // for the refusal.
            for (double v : { 0.0, 10.0, 1.0, 1.0 })
                args.push_back(Real(v));
        } else {
            args.push_back(DateArg(1, 1, 2000));
            args.push_back(DateArg(1, 1, 2001));
            for (int16_t v : { 3, 1, 3, 1 })
                args.push_back(I16(v));
        }
        Run(c.command, args);
        EXPECT_EQ(31, LastError());
        if (c.command == 112) {
            EXPECT_EQ(-32000, OutReal(args[6]));
        }
    }
    EXPECT_DOUBLE_EQ(20, ChartXYScale(Record(d, xy)).maximum) << "nothing changed";
}

TEST_F(ChartAxisCommandsTest, DatesAsSharedXValuesGiveADateAxis)
{
    const int32_t d = NewDocument();
    // Array makes real and text elements, so the date array is built here by hand: 10, 20 and 30
    // March 2024.
    LanguageValueRecord dates = MakeUndefined();
    ASSERT_TRUE(DeclareArray(dates, kLvDate, 3, true, 0, true));
    for (int16_t i = 1; i <= 3; ++i) {
        LanguageValueRecord v = MakeDate(int16_t(10 * i), 3, 2024);
        EXPECT_TRUE(SetArrayElementAt(dates, i, 0, v));
    }
    // Put into the list after it is filled, so that TearDown clears this array with the others.
    arrays.push_back(dates);
    Arg cats { std::vector<uint8_t>(kLanguageRecordSize) };
    std::memcpy(cats.bytes.data(), static_cast<const void*>(&dates), kLanguageRecordSize);
    std::vector<Arg> args { I32(d), I16(4), I16(3), cats, Array(kLvText, {}, { "Sales" }), Array(kLvReal, { 5, 9, 7 }) };
    ASSERT_EQ(0, Run(27, args));
    const int32_t chart = Result32();
    ASSERT_EQ(0, Code(93, { I32(d), I32(chart), I16(80) }));
    Handle r = Record(d, chart);
    // The command's code 80 is stored as type 8. The line chart's categories become X values that
    // all its series share.
    EXPECT_EQ(8, ChartRecordBytes(r)[kCrType]);
    EXPECT_TRUE(ChartXYSharedX(r));
    EXPECT_EQ(kChartAxisDate, ChartXYBlock(r)[kXYKind]);
    // The horizontal axis answers as dates, and as numbers not at all.
    std::vector<Arg> out { I32(d), I32(chart), I16(9), I16(9), I16(9), I16(9), DateArg(0, 0, 0), DateArg(0, 0, 0),
                           I16(0), I16(0), I16(0), I16(0) };
    ASSERT_EQ(0, Run(114, out));
    EXPECT_EQ(0, LastError());
    int16_t first[3] = {};
    std::memcpy(first, out[6].bytes.data(), 6);
    // The minimum may lie before the first date of the data but not after it.
    EXPECT_LE(ChartDaysFromDate(first[0], first[1], first[2]), ChartDaysFromDate(10, 3, 2024));
    EXPECT_GE(Out16(out[8]), 1) << "a unit of days to years";
    EXPECT_LE(Out16(out[8]), 4);
    // The refusal works both ways: a date axis asked for numbers gives the same 31 as a numeric
    // axis asked for dates.
    EXPECT_EQ(31, Code(112, { I32(d), I32(chart), I16(0), I16(0), I16(0), I16(0), Real(0), Real(0), Real(0), Real(0) }));
    // Fixed dates and a step of two weeks.
    ASSERT_EQ(0, Code(115, { I32(d), I32(chart), I16(0), I16(0), I16(0), I16(1), DateArg(1, 3, 2024), DateArg(1, 4, 2024),
                             I16(2), I16(2), I16(0), I16(0) }));
    // The fourth flag was 1, which leaves the minor step automatic, so its unit and step could be
    // passed as 0. Of the two 2s before them, the first is the unit, weeks, and the second the
    // step.
    const ChartScale s = ChartXYScale(r);
    EXPECT_DOUBLE_EQ(ChartDaysFromDate(1, 3, 2024), s.minimum);
    EXPECT_DOUBLE_EQ(ChartDaysFromDate(1, 4, 2024), s.maximum);
    EXPECT_EQ(kChartUnitWeeks, s.majorUnit);
    EXPECT_DOUBLE_EQ(2, s.majorStep);
    // A text category cannot be an X value: the line chart stays a line chart.
    const int32_t text = Chart(d, 4, { 1, 2, 3, 4 });
    EXPECT_EQ(66, Code(93, { I32(d), I32(text), I16(80) }));
    EXPECT_EQ(4, ChartRecordBytes(Record(d, text))[kCrType]);
}

TEST_F(ChartAxisCommandsTest, TheValueScaleIsCheckedWholeBeforeItIsStored)
{
    const int32_t d = NewDocument();
    const int32_t chart = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    Handle r = Record(d, chart);
    const ChartScale before = ChartReadScale(r);
    // The limits 0 and 50 passed along are good ones. Were they stored before the step is checked,
    // the automatic flag and the maximum below would show it.
    for (double major : { 0.0, -1.0 }) {
        EXPECT_EQ(34, Code(41, { I32(d), I32(chart), I16(0), I16(0), I16(0), I16(0), Real(0), Real(50), Real(major), Real(1) }));
        EXPECT_EQ(1, ChartRecordBytes(r)[kCrAutoMin]) << "nothing stored";
        EXPECT_DOUBLE_EQ(before.maximum, ChartReadScale(r).maximum);
    }
    // Fixed limits with automatic steps; -32000 keeps a limit.
    ASSERT_EQ(0, Code(41, { I32(d), I32(chart), I16(0), I16(0), I16(1), I16(1), Real(-32000), Real(50), Real(1), Real(1) }));
    EXPECT_DOUBLE_EQ(50, ChartReadScale(r).maximum);
    EXPECT_EQ(0, ChartRecordBytes(r)[kCrAutoMax]);
    EXPECT_EQ(1, ChartRecordBytes(r)[kCrAutoMajor]);
    std::vector<Arg> out { I32(d), I32(chart), I16(9), I16(9), I16(9), I16(9), Real(0), Real(0), Real(0), Real(0) };
    ASSERT_EQ(0, Run(40, out));
    // Outputs 2 to 5 are the automatic flags in the order minimum, maximum, major, minor; the
    // maximum is now fixed and the major step automatic.
    EXPECT_EQ(0, Out16(out[3]));
    EXPECT_EQ(1, Out16(out[4]));
    EXPECT_DOUBLE_EQ(50, OutReal(out[7]));
    // A pie has no value axis.
    const int32_t pie = Chart(d, 6, { 1, 2, 3, 4 });
    EXPECT_EQ(31, Code(40, { I32(d), I32(pie), I16(0), I16(0), I16(0), I16(0), Real(0), Real(0), Real(0), Real(0) }));
}

TEST_F(ChartAxisCommandsTest, GridLinesOfEitherAxis)
{
    const int32_t d = NewDocument();
    const int32_t chart = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    Handle r = Record(d, chart);
    // Each grid has its own bit: 1 and 2 for the value axis, 4 and 8 for the category axis. A 2D
    // chart has no series axis, which is 47, and a grid code other than 0 or 1 is 48.
    struct Case {
        int16_t axis, grid, shown;
        int32_t code;
        uint8_t bits;
    } cases[] = {
        { 0, 1, 1, 0, 8 }, { 0, 0, 1, 0, 4 }, { 2, 0, 1, 0, 1 }, { 2, 1, 1, 0, 2 },
        { 2, 1, 0, 0, 0 }, { 1, 1, 1, 47, 0 }, { 0, 2, 1, 48, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis << " " << c.grid << " " << c.shown);
        // Showing starts with all bits clear and hiding with all four set, so a change to a
        // neighbouring bit would be seen as well.
        ChartRecordBytes(r)[kCrGridShown] = c.shown != 0 ? 0 : 0x0F;
        EXPECT_EQ(c.code, Code(32, { I32(d), I32(chart), I16(c.axis), I16(c.grid), I16(c.shown) }));
        if (c.code == 0) {
            // Hiding leaves 0x0F & ~2 = 0x0D. The 2 belongs to the one hiding case in the table; a
            // case for another grid would need that grid's bit.
            EXPECT_EQ(c.shown != 0 ? c.bits : uint8_t(0x0F & ~2), ChartRecordBytes(r)[kCrGridShown]);
        }
    }
}

TEST_F(ChartAxisCommandsTest, DataLabelsSetAndReadBack)
{
    const int32_t d = NewDocument();
    const int32_t pie = Chart(d, 6, { 1, 2, 3, 4 });
    Handle r = Record(d, pie);
    // Inside the slices, percentages.
    ASSERT_EQ(0, Code(109, { I32(d), I32(pie), I16(1), I16(2), I16(0), Str("") }));
    // The stored place depends on the chart's type: the command's code 1 becomes 4 on a pie and 1
    // on a column chart. The content is stored one lower than its code, so 2 becomes 1 and 3
    // becomes 2.
    EXPECT_EQ(4, ChartRecordBytes(r)[kCrDataLabelPlace]);
    EXPECT_EQ(1, ChartRecordBytes(r)[kCrDataLabelContent]);
    // A column chart: above the bars, the category's name.
    const int32_t column = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    ASSERT_EQ(0, Code(109, { I32(d), I32(column), I16(1), I16(3), I16(0), Str("") }));
    EXPECT_EQ(1, ChartRecordBytes(Record(d, column))[kCrDataLabelPlace]);
    EXPECT_EQ(2, ChartRecordBytes(Record(d, column))[kCrDataLabelContent]);
    // Out of range keeps.
    ASSERT_EQ(0, Code(109, { I32(d), I32(pie), I16(11), I16(0), I16(9), Str("") }));
    // 11, 0 and 9 were all out of range for their arguments, so the 1, 2 and 0 of the first call
    // must come back.
    std::vector<Arg> out { I32(d), I32(pie), I16(0), I16(0), I16(0), Str("x") };
    ASSERT_EQ(0, Run(108, out));
    EXPECT_EQ(1, Out16(out[2]));
    EXPECT_EQ(2, Out16(out[3]));
    EXPECT_EQ(0, Out16(out[4]));
}

TEST_F(ChartAxisCommandsTest, ASeriesPictureIsReplacedOnPictureChartsOnly)
{
    const int32_t d = NewDocument();
    const int32_t pictures = Chart(d, 3, { 1, 4, 9, 2, 3, 4 });
    const int32_t columns = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    // A picture value (the value's trailer follows the bytes; the chart keeps none).
    const std::vector<uint8_t> bytes { 0, 14, 0, 0, 0, 0, 0, 20, 0, 30, 0, 0x11, 0x01, 0xFF };
    ASSERT_EQ(0, Code(95, { I32(d), I32(pictures), I16(2), Pict(bytes) }));
    Handle kept = ChartSeriesPicture(Record(d, pictures), 2);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(bytes, std::vector<uint8_t>(*kept, *kept + TbHandleGetSize(kept)));
    ASSERT_EQ(0, Code(95, { I32(d), I32(pictures), I16(2), Pict({}) }));
    // The message names a series by its element number, 100 for each series, so 200 is the second
    // one.
    ChartSeriesPictureMessage now { 200, nullptr };
    ChartTypeMessage(&Doc(d), kChartMsgPictureGet, &now, nullptr, Record(d, pictures));
    ASSERT_NE(now.picture, nullptr);
    EXPECT_EQ(0, TbHandleGetSize(now.picture)) << "an empty picture, an empty handle";
    // A chart of the wrong type and a series that does not exist give the same code.
    EXPECT_EQ(55, Code(95, { I32(d), I32(columns), I16(1), Pict(bytes) }));
    EXPECT_EQ(55, Code(95, { I32(d), I32(pictures), I16(3), Pict(bytes) })) << "no third series";
}

TEST_F(ChartAxisCommandsTest, AnXYChartKeepsItsScaleAndOptionsThroughTheStream)
{
    const int32_t d = NewDocument();
    const int32_t xy = Chart(d, 8, { 1, 2, 2, 1, 3, 4 });
    // These numbers are exact in binary, so swapping the bytes and swapping them back must return
    // them unchanged.
    ASSERT_EQ(0, Code(113, { I32(d), I32(xy), I16(0), I16(0), I16(0), I16(0), Real(0.5), Real(2.75), Real(0.25), Real(0.125) }));
    Handle r = Record(d, xy);
    // The options are set in the record itself, because this test is about what the stream keeps
    // and not about the commands.
    ChartXYBlock(r)[kXYShape] = 3;
    ChartXYBlock(r)[kXYShowRegression] = 1;
    for (bool other : { false, true }) {
        SCOPED_TRACE(other);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(0, ChartWriteDocumentBytes(Doc(d), bytes, other));
        // Reading into a new document shows that all comes from the bytes. The chart keeps its
        // number there, which is why xy still finds it.
        const int32_t e = NewDocument();
        ASSERT_EQ(0, ChartReadDocumentBytes(Doc(e), bytes.data(), int32_t(bytes.size())));
        Handle object = nullptr;
        ASSERT_EQ(0, ChartResolveObjectRef(Doc(e), kChartObjChart, xy, &object));
        Handle back = ChartRecordOfObject(object);
        ASSERT_NE(ChartXYBlock(back), nullptr);
        const ChartScale s = ChartXYScale(back);
        EXPECT_DOUBLE_EQ(0.5, s.minimum);
        EXPECT_DOUBLE_EQ(2.75, s.maximum);
        EXPECT_DOUBLE_EQ(0.25, s.majorStep);
        EXPECT_DOUBLE_EQ(0.125, s.minorStep);
        EXPECT_EQ(3, ChartXYBlock(back)[kXYShape]);
        ChartRegression g;
        EXPECT_TRUE(ChartXYStoredRegression(back, 1, &g));
        // The means are 5/3 and 8/3; the products of the deviations add up to 15/9 and the squares
        // in x to 6/9, which gives 15/6 = 2.5.
        EXPECT_NEAR(2.5, g.slope, 1e-9) << "x 1 2 2, y 1 3 4";
    }
}

// The language's axes are 0 category, 1 series, 2 value; each place code belongs to
// the axis's side, and what the chart cannot hold keeps the old value.
TEST_F(ChartAxisCommandsTest, AxisLabelsAreSetAndReadBackInTheLanguagesCodes)
{
    const int32_t d = NewDocument();
    const int32_t column = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    const int32_t cube = Chart(d, 100, { 1, 4, 9, 2, 3, 4 });
    // The cases run in order on the same two charts, and a value that keeps is checked against
    // what an earlier case stored. Orientation 9 and -1 keep the 3; frequency 0 keeps the 3, while
    // -1 is a value of its own and comes back. The value axis has no frequency and answers -32000.
    struct Case {
        const char* what;
        int32_t chart;
        int16_t axis, place, orientation;
        std::string format;
        int16_t frequency;
        int32_t code;
        int16_t placeBack, orientationBack, frequencyBack;
    } cases[] = {
        { "category below", column, 0, 1, 3, "0.00", 3, 0, 1, 3, 3 },
        { "category above", column, 0, 3, 9, "", 0, 0, 3, 3, 3 },
        { "a side code keeps the category's place", column, 0, 2, -1, "", -1, 0, 3, 3, -1 },
        { "value on the right", column, 2, 4, 5, "#,##0", 7, 0, 4, 5, -32000 },
        { "none", column, 2, 0, 0, "", -2, 0, 0, 0, -32000 },
        { "no series axis in 2D", column, 1, 0, 0, "", 0, 47, -32000, -32000, -32000 },
        { "an axis that is none", column, 5, 0, 0, "", 0, 47, -32000, -32000, -32000 },
        { "3D category", cube, 0, 3, 2, "", 4, 0, 3, 2, 4 },
        { "3D value", cube, 2, 4, 1, "", 4, 0, 4, 1, -32000 },
        { "3D series without labels", cube, 1, 0, 1, "", -1, 0, 0, 1, -1 },
        { "3D series, another axis's code keeps", cube, 1, 4, 1, "", -1, 0, 0, 1, -1 },
        { "3D series", cube, 1, 2, 1, "", 2, 0, 2, 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.code, Code(31, { I32(d), I32(c.chart), I16(c.axis), I16(c.place), I16(c.orientation), Str(c.format),
                                     I16(c.frequency) }));
        // The outputs start with values no case expects in all places, and the reading command
        // must fail with the same code as the setting one.
        std::vector<Arg> out { I32(d), I32(c.chart), I16(c.axis), I16(0), I16(0), Str("x"), I16(0) };
        Run(30, out);
        EXPECT_EQ(c.code, LastError());
        EXPECT_EQ(c.placeBack, Out16(out[3]));
        EXPECT_EQ(c.orientationBack, Out16(out[4]));
        EXPECT_EQ(c.frequencyBack, Out16(out[6]));
    }
    // The format typed is the one the labels keep.
    std::vector<Arg> out { I32(d), I32(column), I16(0), I16(0), I16(0), Str(""), I16(0) };
    // Two later cases passed an empty format for this axis, which leaves the first one standing.
    Run(30, out);
    EXPECT_EQ("0.00", std::string(reinterpret_cast<const char*>(out[5].bytes.data() + 1), out[5].bytes[0]));
    EXPECT_EQ(1, ChartRecordBytes(Record(d, column))[kCrCategoryLabelPlace]) << "above is the record's 1";
}

TEST_F(ChartAxisCommandsTest, TicksCrossingAndDirectionOfA2DChart)
{
    const int32_t d = NewDocument();
    const int32_t chart = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    const int32_t cube = Chart(d, 100, { 1, 4, 9, 2, 3, 4 });
    Handle r = Record(d, chart);
    // The -1 keeps the second tick setting, so the 2 expected for it further down is the one the
    // chart was made with.
    ASSERT_EQ(0, Code(34, { I32(d), I32(chart), I16(0), I16(2), I16(-1), Real(1.5), I16(1) }));
    ASSERT_EQ(0, Code(34, { I32(d), I32(chart), I16(2), I16(1), I16(3), Real(2.6), I16(0) }));
    // Keep values change nothing.
    ASSERT_EQ(0, Code(34, { I32(d), I32(chart), I16(0), I16(4), I16(9), Real(-32000), I16(-1) }));
    ASSERT_EQ(0, Code(34, { I32(d), I32(chart), I16(2), I16(-1), I16(4), Real(-32000), I16(-1) }));
    // The crossing given for axis 0 stays exactly 1.5, while the one for axis 2 is rounded to a
    // whole number, 2.6 to 3.
    struct Case {
        int16_t axis, first, second;
        double crossing;
        int16_t reversed;
    } cases[] = { { 0, 2, 2, 1.5, 1 }, { 2, 1, 3, 3, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        std::vector<Arg> out { I32(d), I32(chart), I16(c.axis), I16(0), I16(0), Real(0), I16(0) };
        ASSERT_EQ(0, Run(33, out));
        EXPECT_EQ(0, LastError());
        EXPECT_EQ(c.first, Out16(out[3]));
        EXPECT_EQ(c.second, Out16(out[4]));
        EXPECT_DOUBLE_EQ(c.crossing, OutReal(out[5]));
        EXPECT_EQ(c.reversed, Out16(out[6]));
    }
    EXPECT_EQ(1, ChartRecordBytes(r)[kCrCrossingFixed]) << "a crossing given is not moved by the scale";
    // The chart is laid out with the crossing kept through the recompute.
    double crossing = 0;
    std::memcpy(&crossing, ChartRecordBytes(r) + kCrCrossingValue, 8);
    EXPECT_DOUBLE_EQ(1.5, crossing);
    // The two refusals differ: a 3D chart has none of these settings and gives 55, while an axis
    // that a 2D chart lacks gives 47.
    EXPECT_EQ(55, Code(33, { I32(d), I32(cube), I16(0), I16(0), I16(0), Real(0), I16(0) }));
    EXPECT_EQ(55, Code(34, { I32(d), I32(cube), I16(0), I16(1), I16(1), Real(0), I16(0) }));
    EXPECT_EQ(47, Code(34, { I32(d), I32(chart), I16(1), I16(1), I16(1), Real(0), I16(0) }));
    std::vector<Arg> failed { I32(d), I32(chart), I16(1), I16(0), I16(0), Real(0), I16(0) };
    Run(33, failed);
    EXPECT_EQ(-32000, Out16(failed[3]));
    EXPECT_EQ(-32000, OutReal(failed[5]));
}

TEST_F(ChartAxisCommandsTest, AxisTitlesTakeTheirTextPlaceAndOrientation)
{
    const int32_t d = NewDocument();
    const int32_t chart = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    const int32_t cube = Chart(d, 101, { 1, 4, 9, 2, 3, 4 });
    // The third case continues from the second: place 2 is not one for the category axis and 7 is
    // no orientation, so both keep, but the text is still replaced.
    struct Case {
        int32_t chart;
        int16_t axis, place, orientation;
        std::string text;
        int16_t placeBack, orientationBack;
    } cases[] = {
        { chart, 2, 4, 2, "Sales", 4, 2 },
        { chart, 0, 3, 1, "Months", 3, 1 },
        { chart, 0, 2, 7, "Months again", 3, 1 },
        { cube, 1, 2, 3, "Regions", 2, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(0, Code(45, { I32(d), I32(c.chart), I16(c.axis), I16(c.place), I16(c.orientation), Str(c.text) }));
        std::vector<Arg> out { I32(d), I32(c.chart), I16(c.axis), I16(0), I16(0), Str("") };
        ASSERT_EQ(0, Run(44, out));
        EXPECT_EQ(c.placeBack, Out16(out[3]));
        EXPECT_EQ(c.orientationBack, Out16(out[4]));
        // The first byte of a string argument is its length and the text follows it.
        EXPECT_EQ(c.text, std::string(reinterpret_cast<const char*>(out[5].bytes.data() + 1), out[5].bytes[0]));
    }
    // An empty text takes the title away; a wrong axis answers the keep values.
    ASSERT_EQ(0, Code(45, { I32(d), I32(chart), I16(2), I16(-1), I16(-1), Str("") }));
    // Titles are stored by slot, not by the language's axis code: on a 2D chart axis 2, the value
    // axis, has slot 1.
    EXPECT_EQ(0, ChartRecordGet32(Record(d, chart), ChartAxisTitleSlot(Record(d, chart), 1)));
    std::vector<Arg> out { I32(d), I32(chart), I16(1), I16(0), I16(0), Str("x") };
    Run(44, out);
    EXPECT_EQ(47, LastError());
    EXPECT_EQ(-32000, Out16(out[3]));
    EXPECT_EQ(0, out[5].bytes[0]) << "the failure text ('STR ' 14501 is not shipped)";
}

TEST_F(ChartAxisCommandsTest, ALegendPlacedByCodeOrMovedFreely)
{
    const int32_t d = NewDocument();
    const int32_t chart = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    Handle r = Record(d, chart);
    ASSERT_EQ(0, Code(39, { I32(d), I32(chart), I16(1), I16(1), I16(0), I16(1), I16(5), I16(0), I16(0) }));
    // One place code sets two fields: 5 becomes 1 across and 3 down.
    EXPECT_EQ(1, ChartRecordBytes(r)[kCrLegendHPlace]);
    EXPECT_EQ(3, ChartRecordBytes(r)[kCrLegendVPlace]);
    const TbRect placed = ChartLegendRect(r);
    // Free: the offsets from the chart's top left, the size kept.
    ASSERT_EQ(0, Code(39, { I32(d), I32(chart), I16(-1), I16(-1), I16(-1), I16(-1), I16(0), I16(10), I16(20) }));
    const TbRect moved = ChartLegendRect(r);
    EXPECT_EQ(10, moved.left);
    EXPECT_EQ(20, moved.top);
    EXPECT_EQ(placed.right - placed.left, moved.right - moved.left);
    EXPECT_EQ(placed.bottom - placed.top, moved.bottom - moved.top);
    // A code that is none keeps the place and does not move the legend.
    ASSERT_EQ(0, Code(39, { I32(d), I32(chart), I16(-1), I16(-1), I16(-1), I16(-1), I16(9), I16(50), I16(50) }));
    std::vector<Arg> out { I32(d), I32(chart), I16(9), I16(9), I16(9), I16(9), I16(9), I16(0), I16(0) };
    ASSERT_EQ(0, Run(38, out));
    // The place reads 0 for a legend moved freely, and the offsets are still 10 and 20, not the 50
    // and 50 that came with the unknown code.
    const int16_t expected[] = { 1, 1, 0, 1, 0, 10, 20 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], Out16(out[size_t(2 + i)])) << "output " << i + 2;
}

TEST_F(ChartAxisCommandsTest, ViewAnglesOfA3DChartOnly)
{
    const int32_t d = NewDocument();
    const int32_t cube = Chart(d, 100, { 1, 4, 9, 2, 3, 4 });
    const int32_t flat = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    ASSERT_EQ(0, Code(49, { I32(d), I32(cube), Real(30), Real(20) }));
    // Each angle is judged by itself: 95 is passed over without an error and the 45 of the same
    // call is stored.
    ASSERT_EQ(0, Code(49, { I32(d), I32(cube), Real(95), Real(45) }));
    std::vector<Arg> out { I32(d), I32(cube), Real(0), Real(0) };
    ASSERT_EQ(0, Run(48, out));
    EXPECT_DOUBLE_EQ(30, OutReal(out[2])) << "95 keeps the horizontal angle";
    EXPECT_DOUBLE_EQ(45, OutReal(out[3]));
    std::vector<Arg> flatOut { I32(d), I32(flat), Real(0), Real(0) };
    Run(48, flatOut);
    EXPECT_EQ(55, LastError());
    EXPECT_EQ(-32000, OutReal(flatOut[2]));
    EXPECT_EQ(55, Code(49, { I32(d), I32(flat), Real(10), Real(10) }));
}

TEST_F(ChartAxisCommandsTest, TipSettingsAreCheckedAsTheChartKeepsThem)
{
    const int32_t d = NewDocument();
    const int32_t chart = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    const int32_t xy = Chart(d, 8, { 1, 4, 9, 2, 3, 4 });
    // A negative code keeps the setting, but one that is too large does not: 7, 9 and 12 replace
    // 2, 1 and 5 with 0, 0 and 4. On the XY chart the second code is 0 whatever is given. The
    // second and third cases build on the first.
    struct Case {
        const char* what;
        int32_t chart;
        int16_t in[4];
        int16_t back[4];
    } cases[] = {
        { "all given", chart, { 1, 2, 1, 5 }, { 1, 2, 1, 5 } },
        { "negatives keep", chart, { -1, -1, -1, -1 }, { 1, 2, 1, 5 } },
        { "out of range codes", chart, { 3, 7, 9, 12 }, { 1, 0, 0, 4 } },
        { "an XY chart shows no display code", xy, { 0, 1, 2, 3 }, { 0, 0, 2, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, Code(117, { I32(d), I32(c.chart), I16(c.in[0]), I16(c.in[1]), I16(c.in[2]), I16(c.in[3]),
                                 Str("0.0"), Str(""), Str("") }));
        std::vector<Arg> out { I32(d), I32(c.chart), I16(9), I16(9), I16(9), I16(9), Str(""), Str(""), Str("") };
        ASSERT_EQ(0, Run(116, out));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.back[i], Out16(out[size_t(2 + i)])) << "code " << i;
        EXPECT_EQ("0.0", std::string(reinterpret_cast<const char*>(out[6].bytes.data() + 1), out[6].bytes[0]));
    }
    // No chart has this number. Unlike the other reading commands tested here, this one then
    // answers 0 and not -32000.
    std::vector<Arg> out { I32(d), I32(chart + 1000), I16(9), I16(9), I16(9), I16(9), Str(""), Str(""), Str("") };
    Run(116, out);
    EXPECT_EQ(12, LastError());
    EXPECT_EQ(0, Out16(out[2])) << "a failed tip read answers 0";
}

TEST_F(ChartAxisCommandsTest, SeriesAndElementPicturesAreCopiedOut)
{
    const int32_t d = NewDocument();
    const int32_t pictures = Chart(d, 3, { 1, 4, 9, 2, 3, 4 });
    const int32_t columns = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    const std::vector<uint8_t> bytes { 0, 14, 0, 0, 0, 0, 0, 20, 0, 30, 0, 0x11, 0x01, 0xFF };
    // Copies the picture's bytes out of the command's result and disposes of the handle, so it can
    // be called once for each result. A result without a handle gives an empty vector.
    const auto resultBytes = [&] {
        LanguageValueRecord v;
        std::memcpy(static_cast<void*>(&v), result, sizeof v);
        std::vector<uint8_t> out;
        if (Handle h = v.DataHandle()) {
            out.assign(*h, *h + TbHandleGetSize(h));
            TbHandleDispose(h);
        }
        return out;
    };
    std::vector<uint8_t> withTrailer = bytes;
    // Six bytes that end every picture value a command returns. An empty picture is therefore
    // these bytes alone, not a value without length.
    const std::vector<uint8_t> trailer { 0, 0, 0, 0, 0, 1 };
    withTrailer.insert(withTrailer.end(), trailer.begin(), trailer.end());
    // Set as an element (series 2 is kind 8, number 200), read back as a series.
    ASSERT_EQ(0, Code(97, { I32(d), I32(pictures), I16(8), I32(200), Pict(bytes) }));
    for (Arg& a : last)
        Release(a);
    ASSERT_EQ(0, Run(94, { I32(d), I32(pictures), I16(2) }));
    EXPECT_EQ(withTrailer, resultBytes()) << "the picture value carries the trailer";
    ASSERT_EQ(0, Run(96, { I32(d), I32(pictures), I16(8), I32(200) }));
    EXPECT_EQ(withTrailer, resultBytes());
    // The codes depend on how the series is named: as an element (8 and 300) a missing one is 52,
    // as a series number it is 55.
    struct Case {
        const char* what;
        int32_t command, chart;
        std::vector<Arg> rest;
        int32_t code;
    } cases[] = {
        { "an axis has no picture", 96, pictures, { I16(3), I32(0) }, 52 },
        { "no third series", 96, pictures, { I16(8), I32(300) }, 52 },
        { "no third series by number", 94, pictures, { I16(3) }, 55 },
        { "a column chart takes no picture", 97, columns, { I16(8), I32(100), Pict(bytes) }, 55 },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Arg> args { I32(d), I32(c.chart) };
        for (Arg& a : c.rest)
            args.push_back(a);
        Run(c.command, args);
        EXPECT_EQ(c.code, LastError());
        // Command 97 sets a picture and returns none, so there is a result to look at for the
        // reading commands alone.
        if (c.command != 97) {
            EXPECT_EQ(trailer, resultBytes()) << "an empty picture";
        }
        for (Arg& a : args)
            Release(a);
    }
    // A column chart's series has no picture: an empty one, and no error.
    ASSERT_EQ(0, Code(94, { I32(d), I32(columns), I16(1) }));
    EXPECT_EQ(trailer, resultBytes());
}

TEST_F(ChartAxisCommandsTest, SlicesArePulledOutOfAPieByCommand)
{
    const int32_t d = NewDocument();
    const int32_t pie = Chart(d, 6, { 1, 2, 3, 4 });
    Handle r = Record(d, pie);
    // The explosion is a fixed-point number with 65536 for 100 percent, so 25 percent is 16384.
    // The cases build on each other: slices -1 and 3 do not exist and -5 is no percentage, so all
    // three leave the first result in place without an error. Slice 0 stands for all slices.
    struct Case {
        int32_t slice;
        int16_t percent;
        Fixed first, second;
    } cases[] = {
        { 2, 100, 0, 65536 },
        { -1, 50, 0, 65536 },
        { 3, 50, 0, 65536 },
        { 1, -5, 0, 65536 },
        { 0, 25, 16384, 16384 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slice << " " << c.percent);
        EXPECT_EQ(0, Code(98, { I32(d), I32(pie), I32(c.slice), I16(c.percent) }));
        const std::vector<ChartSlice> slices = ChartPieSlices(r);
        ASSERT_EQ(2u, slices.size());
        EXPECT_EQ(c.first, slices[0].explosion);
        EXPECT_EQ(c.second, slices[1].explosion);
    }
}

// A 3D chart's parts are named by its own element numbers and reached through its
// type, as the 2D chart's are through the record.
TEST_F(ChartAxisCommandsTest, PensFillsAndTextsOfA3DChartsParts)
{
    const int32_t d = NewDocument();
    const int32_t cube = Chart(d, 100, { 1, 4, 9, 2, 3, 4 });
    // The series axis's (number 1) major grid lines.
    ASSERT_EQ(0, Code(35, { I32(d), I32(cube), I16(6), I32(1), I16(-1), I32(0xFF0000), Real(3) }));
    std::vector<Arg> pen { I32(d), I32(cube), I16(6), I32(1), I16(0), I32(0), Real(0) };
    ASSERT_EQ(0, Run(89, pen));
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(0xFF0000, Out32(pen[5]));
    EXPECT_DOUBLE_EQ(3, OutReal(pen[6]));
    // The value axis (number 2) keeps its own pen.
    std::vector<Arg> other { I32(d), I32(cube), I16(6), I32(2), I16(0), I32(0), Real(0) };
    Run(89, other);
    // Both axes use element kind 6 and differ in the number alone, so a part looked up without its
    // number would show here.
    EXPECT_NE(0xFF0000, Out32(other[5]));
    ASSERT_EQ(0, Code(37, { I32(d), I32(cube), I16(4), I32(2), I16(3), I16(14), I16(2), I32(0x102030) }));
    std::vector<Arg> text { I32(d), I32(cube), I16(4), I32(2), I16(0), I16(0), I16(0), I32(0) };
    ASSERT_EQ(0, Run(91, text));
    EXPECT_EQ(3, Out16(text[4]));
    EXPECT_EQ(14, Out16(text[5]));
    EXPECT_EQ(2, Out16(text[6]));
    EXPECT_EQ(0x102030, Out32(text[7]));
    ASSERT_EQ(0, Code(36, { I32(d), I32(cube), I16(8), I32(200), I16(-1), I32(0x00FF00) }));
    std::vector<Arg> fill { I32(d), I32(cube), I16(8), I32(200), I16(0), I32(0) };
    ASSERT_EQ(0, Run(90, fill));
    EXPECT_EQ(0x00FF00, Out32(fill[5]));
    // Parts the chart has not: a 3D chart draws no axis lines of their own.
    EXPECT_EQ(52, Code(35, { I32(d), I32(cube), I16(3), I32(1), I16(-1), I32(0xFF), Real(1) }));
    // The kind exists but axis 7 does not, and the next check does the same with a ninth series:
    // kind and number must both match a part.
    EXPECT_EQ(52, Code(35, { I32(d), I32(cube), I16(6), I32(7), I16(-1), I32(0xFF), Real(1) }));
    EXPECT_EQ(52, Code(90, { I32(d), I32(cube), I16(8), I32(900), I16(0), I32(0) }));
}

// The object commands' pen and fill reach a chart through the part selected in it.
TEST_F(ChartAxisCommandsTest, AnObjectStyleChangeGoesToTheChartsSelectedPart)
{
    const int32_t d = NewDocument();
    const int32_t chart = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    Handle r = Record(d, chart);
    // With no part selected the fill has nowhere to go, and the command says so with 52.
    EXPECT_EQ(52, Code(74, { I32(d), I32(chart), I16(-1), I32(0x00FF00) })) << "nothing selected in the chart";
    // The selected part is one 32-bit value with the element kind in the upper half and its number
    // in the lower; the legend is kind 2 with number 0.
    ChartRecordSet32(r, kCrSelectedPart, 2 << 16);  // the legend
    ASSERT_EQ(0, Code(74, { I32(d), I32(chart), I16(-1), I32(0x00FF00) }));
    ChartFillStyle fill {};
    ASSERT_TRUE(ChartGetElementFill(&Doc(d), 2, 0, &fill, r));
    // The top byte of the language's colour is masked off, so just red, green and blue are
    // compared.
    EXPECT_EQ(0x00FF00, ChartColourToLanguage(fill.colour) & 0xFFFFFF);
    // The selection counts series as 1, 2 and so on, where the commands' element numbers are 100
    // and 200.
    ChartRecordSet32(r, kCrSelectedPart, 8 << 16 | 2);  // the second series
    // A colour of -1 keeps the colour, and the width of 2 points is stored as 2 * 1024 = 2048.
    ASSERT_EQ(0, Code(72, { I32(d), I32(chart), I16(-1), I32(-1), Real(2) }));
    ChartLineStyle pen {};
    ASSERT_TRUE(ChartGetElementPen(&Doc(d), 8, 2, &pen, r));
    EXPECT_EQ(2048, pen.width);
    ASSERT_TRUE(ChartGetElementPen(&Doc(d), 8, 1, &pen, r));
    EXPECT_NE(2048, pen.width) << "the first series keeps its pen";
    // A 3D chart's selected part is found by its type.
    const int32_t cube = Chart(d, 100, { 1, 4, 9, 2, 3, 4 });
    ChartRecordSet32(Record(d, cube), kCrSelectedPart, 6 << 16 | 2);  // the series axis's major grid
    ASSERT_EQ(0, Code(72, { I32(d), I32(cube), I16(-1), I32(0xFF0000), Real(-1) }));
    // The same grid lines have number 2 in the selection and number 1 in the commands, so reading
    // them back by command also checks the conversion.
    std::vector<Arg> out { I32(d), I32(cube), I16(6), I32(1), I16(0), I32(0), Real(0) };
    ASSERT_EQ(0, Run(89, out));
    EXPECT_EQ(0xFF0000, Out32(out[5]));
}

// Re-reading a chart's data with the ask flag puts the question first; an answer
// other than its first button is 20 and changes nothing.
class ChartUpdateQuestionTest : public ChartAxisCommandsTest {
protected:
    // The fixture's own answer comes first, and for selector -250, the question, the flag is then
    // set from agree. The text arrives as an id that is looked up for its address; it starts with
    // its length, and an id that is not found is recorded as a question mark.
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartAxisCommandsTest::Answer(selector, b);
        if (selector == -250) {
            const auto* text = static_cast<const uint8_t*>(
                GatewayIds().Lookup(GatewayIdKind(kSqAddressData), uint32_t(b.Get32(kCbHandle))));
            asked.push_back(text != nullptr ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : "?");
            b.bytes[kCbFlagA] = agree ? 1 : 0;
        }
    }
    std::vector<std::string> asked;
    // The user declines unless a test sets this.
    bool agree = false;
};

TEST_F(ChartUpdateQuestionTest, TheUserIsAskedBeforeTheDataAreReadAgain)
{
    const int32_t d = NewDocument();
    const int32_t chart = Chart(d, 2, { 1, 4, 9, 2, 3, 4 });
    // Making the chart may have marked the document as changed. Cleared here, the mark can show
    // what the declined command does.
    Doc(d).changed = 0;
    // The last argument is the ask flag.
    EXPECT_EQ(20, Code(29, { I32(d), I32(chart), I16(1) }));
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Fetch the chart's values again from its source?", asked[0]);
    EXPECT_EQ(0, Doc(d).changed) << "declined: nothing changed";
    agree = true;
    EXPECT_EQ(0, Code(29, { I32(d), I32(chart), I16(1) })) << "a chart of arrays has no table to read";
    EXPECT_EQ(2u, asked.size());
    EXPECT_EQ(0, Code(29, { I32(d), I32(chart), I16(0) }));
    EXPECT_EQ(2u, asked.size()) << "without the flag nobody is asked";
}

} // namespace
