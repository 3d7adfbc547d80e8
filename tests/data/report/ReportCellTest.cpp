// The pieces of a report's cells: line breaking, measuring and placing a text with
// metrics of fixed widths (7 pixels a byte, lines of 13), the picture placement of
// each format, the column dragger's limits, the ruler's marks, the subtotals and the
// codes of break texts, and the printed page's codes and rectangle.
#include "tests/data/report/ReportFixture.h"

#include "data/report/QRCellDrawing.h"
#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The width depends on the byte count alone, never on the letters, so the expected places can be
// worked out by hand: "abc" is 3 * 7 = 21 wide, and a baseline lies 10 below the top of its 13
// pixel line.
QRTextMetrics Fixed()
{
    QRTextMetrics m;
    m.width = [](const char*, int32_t count) { return count * 7; };
    m.lineHeight = 13;
    m.ascent = 10;
    return m;
}

// Each bound is a half-open byte range [a, b) into the text. The brackets make an empty line and a
// trailing space visible, as in "[one two ][three]".
std::string Lines(const std::string& text, const QRLineBounds& lines)
{
    std::string out;
    for (const auto& [a, b] : lines)
        out += "[" + text.substr(size_t(a), size_t(b - a)) + "]";
    return out;
}

TEST(ReportText, WrapsAtTheLastWordBreakThatFitsAndAtReturns)
{
    struct Case {
        const char* text;
        int32_t width;
        const char* lines;
    };
    // The width is in pixels and only whole bytes count: 90 / 7 gives 12 bytes, one short of the
    // 13 in "one two three". A width of 3 holds no byte at all, yet a line still takes one,
    // without which the wrapping could not advance.
    const Case cases[] = {
        { "one two three", 70, "[one two ][three]" },        // 10 bytes fit: cut after the last space
        { "one two three", 91, "[one two three]" },          // exactly as wide
        { "one two three", 90, "[one two ][three]" },        // a pixel less
        { "abcdefghij", 35, "[abcde][fghij]" },              // no break: as many bytes as fit
        { "abc", 3, "[a][b][c]" },                           // one byte at least
        { "a\r\rb", 70, "[a][][b]" },                        // an empty paragraph is a line
        { "", 70, "[]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Lines(c.text, WrapText(Fixed(), c.text, c.width)), c.lines);
    }
}

TEST(ReportText, MeasuresTheWidestLineOrTheWrappedHeight)
{
    // The width goes in as well as out. Zero asks for the widest line, here "abcd" at 4 * 7 = 28,
    // while the return at the end adds an empty third line to the height.
    int32_t w = 0, h = 0;
    MeasureText(Fixed(), "ab\rabcd\r", &w, &h);
    EXPECT_EQ(w, 28);
    EXPECT_EQ(h, 39) << "three lines: the text ends with a return";
    // A width above zero is a limit to wrap at: 35 pixels hold 5 bytes, so ten letters take two
    // lines of 13.
    w = 35;
    MeasureText(Fixed(), "abcdefghij", &w, &h);
    EXPECT_EQ(w, 35) << "a given width stays";
    EXPECT_EQ(h, 26);
}

TEST(ReportText, PlacesLinesByTheAlignments)
{
    // One line that fits: not wrapped, placed by the alignments.
    std::vector<QRPlacedLine> one = PlaceTextInCell(Fixed(), "abc", 2, 1, 10, 100, 50, 33);
    // The two numbers after the text are the horizontal and the vertical alignment, then come
    // left, top, width and height. Right and middle give x = 10 + 50 - 21 = 39 and a baseline of
    // 100 + 10 + 10 = 120.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, 10 + 50 - 21);
    EXPECT_EQ(one[0].baseline, 100 + (33 - 13) / 2 + 10);
    // Two returns in 20 pixels at a line height of 13, middle: the first line starts
    // above the cell (the clip cuts it).
    std::vector<QRPlacedLine> three = PlaceTextInCell(Fixed(), "a\rbb\rc", 1, 1, 0, 100, 70, 20);
    ASSERT_EQ(three.size(), 3u);
    // The division cuts toward zero: (20 - 39) / 2 is -9, so the first baseline is 101 and the top
    // of that line is 91, above the cell's 100.
    EXPECT_EQ(three[0].baseline, 100 + (20 - 39) / 2 + 10);
    EXPECT_EQ(three[1].baseline, three[0].baseline + 13);
    EXPECT_EQ(three[1].x, (70 - 14) / 2);
    // Right alignment of a wrapped line narrower than the cell; bottom alignment.
    std::vector<QRPlacedLine> wrapped = PlaceTextInCell(Fixed(), "abcdef", 2, 2, 0, 0, 28, 40);
    // 28 pixels hold four bytes, which leaves "ef" for the second line. The bottom alignment moves
    // the block of both lines, 26 high, down by 14.
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[1].text, "ef");
    EXPECT_EQ(wrapped[1].x, 28 - 14);
    EXPECT_EQ(wrapped[0].baseline, 40 - 26 + 10);
    EXPECT_TRUE(PlaceTextInCell(Fixed(), "abc", 0, 0, 0, 0, 1, 20).empty()) << "narrower than 2";
}

// The cell is 100 by 100 at the origin, so the frame shows the placement directly: centring a
// picture 200 wide gives x = (100 - 200) / 2 = -50. Modes outside 0 to 6 draw nothing.
TEST(ReportPictures, AreFramedByTheCellsPictureFormat)
{
    struct Case {
        int32_t mode, pw, ph;
        bool drawn;
        QRFrame frame;
    };
    const Case cases[] = {
        { 5, 200, 100, true, { 0, 0, 100, 50 } },    // shrunk to the width, in proportion
        { 6, 200, 100, true, { 0, 0, 100, 50 } },    // the same: only negative offsets centre
        { 1, 200, 100, true, { -50, 0, 200, 100 } }, // centred, cut by the clip
        { 2, 200, 100, true, { 0, 0, 100, 100 } },   // stretched
        { 4, 200, 100, true, { 0, 0, 200, 100 } },
        { 5, 40, 30, true, { 0, 0, 40, 30 } },       // smaller: its own size
        { 5, 100, 200, true, { 0, 0, 50, 100 } },    // shrunk to the height
        { 0, 40, 30, true, { 0, 0, 40, 30 } },
        { 3, 40, 30, true, { 0, 0, 40, 30 } },
        { 7, 40, 30, false, {} },
        { -1, 40, 30, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.pw) + "x" + std::to_string(c.ph));
        QRFrame f;
        ASSERT_EQ(PictureFrameInCell(c.mode, c.pw, c.ph, 0, 0, 100, 100, &f), c.drawn);
        // The frame is compared only where the picture is drawn; a refused mode promises nothing
        // about its contents.
        if (c.drawn) {
            EXPECT_EQ(f.x, c.frame.x);
            EXPECT_EQ(f.y, c.frame.y);
            EXPECT_EQ(f.width, c.frame.width);
            EXPECT_EQ(f.height, c.frame.height);
        }
    }
    QRFrame f;
    EXPECT_FALSE(PictureFrameInCell(1, 10, 10, 0, 0, 1, 100, &f)) << "a rectangle narrower than 2";
    // The cell's format number is not the display mode that PictureFrameInCell takes but is mapped
    // to one. An unknown number becomes -1, a mode which that function refuses.
    EXPECT_EQ(CellPictureDisplayMode(5), 4);
    EXPECT_EQ(CellPictureDisplayMode(2), 5);
    EXPECT_EQ(CellPictureDisplayMode(9), -1);
}

// Hit testing uses a fixed grid of 100 pixels and ignores the stored widths, so a resize during
// the test does not change which column a point lies in.
struct Columns : CQR_ColumnResizeTarget {
    int32_t ColumnAtPoint(int32_t x, int32_t, bool* leftEdge) override
    {
        *leftEdge = x % 100 < 3;
        return x / 100;
    }
    int32_t GetColumnWidth(int32_t c) override { return widths[size_t(c)]; }
    // Counting the calls tells a width that was stored again unchanged from one that was not
    // stored at all.
    void SetColumnWidth(int32_t c, int32_t w) override
    {
        widths[size_t(c)] = w;
        ++stores;
    }
    VPoint ScrollOffset() override { return scroll; }
    std::vector<int32_t> widths { 100, 100, 100 };
    VPoint scroll { 0, 0 };
    int stores = 0;
};

TEST(ReportDragger, FollowsTheMouseWithinNineteenPixelsAndKeepsTenAtLeast)
{
    Columns view;
    // 198 / 100 is column 1, and 98 is beyond the three pixels of the left edge, so the column
    // under the mouse itself is resized, from its width of 100.
    VClic down(198, 10, 0, false, false, false, false, false, 1, 0);
    CQR_ColResizeDragger drag(&view, nullptr, down);
    drag.Start();
    ASSERT_EQ(drag.Column(), 1);
    drag.Move(40, 25);
    EXPECT_EQ(view.widths[1], 100) << "25 pixels down takes the change back";
    EXPECT_EQ(view.stores, 0) << "nothing changed, nothing stored";
    // The arguments of Move are steps that add up: after (40, 25) and (0, -10) the mouse is 40 to
    // the right and 15 down, within the limit again, and the 40 pixels count once more.
    drag.Move(0, -10);
    EXPECT_EQ(view.widths[1], 140) << "back within 19 pixels";
    // The total is now -160, which would make the width -60; the lower limit holds it at 10.
    drag.Move(-200, 0);
    EXPECT_EQ(view.widths[1], 10);
    // The view scrolls by 30 during the drag: the width follows the mouse.
    view.scroll = VPoint(30, 0);
    drag.Scrolled();
    drag.Move(100, 0);
    // The sum starts from the mouse's whole way, not from the limited width of 10: 100 - 160 + 30
    // + 100 = 70. Starting from the 10 would give 140.
    EXPECT_EQ(view.widths[1], 100 - 160 + 30 + 100);

    // At a column's left edge the column before it is resized.
    VClic edge(201, 10, 0, false, false, false, false, false, 1, 0);
    CQR_ColResizeDragger left(&view, nullptr, edge);
    left.Start();
    // 201 lies in column 2 but only one pixel from its left edge, so the border being dragged
    // belongs to column 1.
    EXPECT_EQ(left.Column(), 1);
}

// A labelled mark goes into the text and is not counted as a tick; the two counts start at zero on
// every call.
std::string Labels(const std::vector<QRRulerMark>& marks, int* shortTicks, int* longTicks)
{
    std::string out;
    *shortTicks = *longTicks = 0;
    for (const QRRulerMark& m : marks) {
        if (m.labelled)
            out += m.label + " ";
        else if (m.longTick)
            ++*longTicks;
        else
            ++*shortTicks;
    }
    return out;
}

TEST(ReportRuler, MarksPixelsAndInches)
{
    int shorts = 0, longs = 0;
    EXPECT_EQ(Labels(RulerMarks(0, 170, 0, 72, 4), &shorts, &longs), "50 100 150 ") << "no 0";
    // The ticks are at 20, 70 and 120. The one of the last step would be at 170, the ruler's end,
    // and is not inside.
    EXPECT_EQ(longs, 3) << "the +20 tick of each step inside the ruler";
    EXPECT_EQ(shorts, 10);
    EXPECT_EQ(Labels(RulerMarks(0, 3 * 72 + 10, 2, 72, 4), &shorts, &longs), "1 2 3 ");
    EXPECT_EQ(longs, 0);
    // The ruler is 226 long: the inch marks are at 72, 144 and 216, and one more eighth of an
    // inch, 9 pixels, fits at 225.
    EXPECT_EQ(shorts, 3 * 7 + 1) << "seven short ticks between the inch marks, all of them";
    std::vector<QRRulerMark> inch = RulerMarks(0, 80, 2, 72, 4);
    std::vector<int32_t> ticks;
    for (const QRRulerMark& m : inch)
        if (m.tick && m.x < 72)
            ticks.push_back(m.x);
    EXPECT_EQ(ticks, (std::vector<int32_t> { 9, 18, 27, 36, 45, 54, 63 }));
    // The place to skip need not meet the mark exactly: 99 drops the label at 100.
    EXPECT_EQ(Labels(RulerMarks(0, 160, 0, 72, 4, 99), &shorts, &longs), "50 150 ") << "the skipped place";
}

TEST(ReportSubtotals, CountEveryValueAndComputeOverNumbersOnly)
{
    SubtotalAccumulator a;
    // NaN stands for a value that is not a number: it raises the count but takes no part in the
    // sum or the average.
    a.Add(std::nan(""));
    a.Add(std::nan(""));
    std::unique_ptr<CGenValueArray> texts(MakeSubtotalValues(a, kQRSum | kQRAverage | kQRCount, kQRTypeAlpha));
    ASSERT_EQ(texts->Count(), 1) << "only the count of a text column";
    EXPECT_EQ(FormatReportValue(texts->At(0), ""), "2");

    SubtotalAccumulator one;
    one.Add(3);
    std::unique_ptr<CGenValueArray> single(MakeSubtotalValues(one, kQRSum | kQRDeviation, kQRTypeReal));
    EXPECT_EQ(single->Count(), 1) << "no deviation of one value";

    SubtotalAccumulator mixed;
    for (double v : { 2.0, std::nan(""), 4.0, 9.0 })
        mixed.Add(v);
    // 63 sets all six subtotal bits. The results come in a fixed order: sum, average, minimum,
    // maximum, count, deviation.
    std::unique_ptr<CGenValueArray> all(MakeSubtotalValues(mixed, 63, kQRTypeReal));
    ASSERT_EQ(all->Count(), 6);
    EXPECT_DOUBLE_EQ(all->At(0)->GetReal(), 15);
    EXPECT_DOUBLE_EQ(all->At(1)->GetReal(), 5) << "the average of the numbers";
    EXPECT_DOUBLE_EQ(all->At(2)->GetReal(), 2);
    EXPECT_DOUBLE_EQ(all->At(3)->GetReal(), 9);
    EXPECT_EQ(FormatReportValue(all->At(4), ""), "4");
    // The deviation divides by one less than the number of numbers: (9 + 1 + 16) / (3 - 1) = 13.
    // With a single value that divisor would be zero, which is why none is made then.
    EXPECT_NEAR(all->At(5)->GetReal(), std::sqrt(13.0), 1e-9);

    SubtotalAccumulator times;
    times.Add(3600.7);
    std::unique_ptr<CGenValueArray> hours(MakeSubtotalValues(times, kQRSum, kQRTypeTime));
    EXPECT_EQ(hours->At(0)->GetKind(), kValueHour);
    // The fraction of a second is cut off, not rounded, since 3600.7 would round to 3601.
    EXPECT_EQ(hours->At(0)->GetHour(), 3600);
}

using ReportBreakText = reporttest::ReportFixture;

TEST_F(ReportBreakText, ReplacesItsCodes)
{
    reporttest::RecordingOwner owner;
    CQR_Document d(&owner, 1);
    ASSERT_EQ(d.AddFieldColumn(0, "[Customers]Name"), 1);
    ASSERT_EQ(d.AddFieldColumn(1, "[Customers]Age"), 1);
    CQR_Column& name = *d.Column(0);
    CQR_Column& age = *d.Column(1);
    auto* previous = new VStr<255>("Smith");
    name.previousValue.reset(previous);
    auto* real = new VReal();
    real->FromReal(41);
    age.previousValue.reset(real);
    // The two values give a sum of 4, an average of 2, a minimum of 1.5, a maximum of 2.5 and a
    // count of 2, the numbers expected below.
    CQR_BreakLine line;
    line.accumulator.Add(1.5);
    line.accumulator.Add(2.5);
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        { "Total ##S", "Total 4" },
        { "##A ##N ##X ##C", "2 1.5 2.5 2" },
        { "##s/##c", "4/2" },
        { "For #:", "For B:" },
        { "##1 is ##2", "Smith is 41" },
        { "##9 and ##0", "##9 and ##0" },   // no such column
        { "##Q#", "##QB" },                  // another letter stays; the scan goes on
        { "end ##", "end BB" },              // among the last two: each one the break text
        { "one #", "one B" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the text changes between the cases; replacing the codes leaves the accumulator as
        // it was, so every case sees the same two values.
        line.text = c.text;
        EXPECT_EQ(d.ReplaceBreakCodes(line, age, "B"), c.shown);
    }
    CQR_BreakLine once;
    once.accumulator.Add(5);
    once.text = "[##D]";
    // A known code without a value becomes empty text, unlike an unknown column number, whose code
    // stays as written.
    EXPECT_EQ(d.ReplaceBreakCodes(once, age, ""), "[]") << "no deviation of one value";
}

TEST(ReportPage, CodesAreReplacedInAnyCase)
{
    // After the page number come the time, for #H, and the date, for #D. A # before any other
    // letter stays, as does a lone one at the end, where a break text would put in its break
    // value.
    EXPECT_EQ(CQR_Printer_Output::ReplacePageCodes("#p/#d, #P of #H", 3, "10:00:00", "Monday"),
        "3/Monday, 3 of 10:00:00");
    EXPECT_EQ(CQR_Printer_Output::ReplacePageCodes("## #x #", 1, "t", "d"), "## #x #");
}

} // namespace
