// Text boxes with a font of fixed metrics: every byte 7 pixels wide (the port's
// measuring routine), the drawn runs recorded with their pen positions.
#include "forms/runtime/TextBox.h"
#include "forms/runtime/FormObjectCommands.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "support/services/FormServices.h"
#include "toolbox/Memory.h"
#include "support/windows/SystemText.h"

#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One call of the port's text routine: where the pen stood when the call came, and a copy of the
// bytes drawn. The tests read the number of entries as the number of lines a box produced.
struct Run {
    int16_t h, v;
    std::string text;
};
// Global because the drawing routines are lambdas without captures and cannot reach the fixture.
// The constructor and Draw empty it; code that draws by another way clears it itself.
std::vector<Run> gRuns;
// Largest byte count handed to the measuring routine since the fixture was built. Draw does not
// reset it, so it covers all draws of a test so far.
int32_t gLongestMeasure = 0;

class TextBoxes : public ::testing::Test {
protected:
    TextBoxes() : port_(400, 300)
    {
        // The defaults fill the whole table first and the two entries below replace their own
        // slots; in the other order the defaults would overwrite them.
        TbDrawingRoutinesDefault(&table_);
        table_.textMeasure = [](const char*, int16_t count) -> int16_t {
            gLongestMeasure = std::max<int32_t>(gLongestMeasure, count);
            return int16_t(count * 7);
        };
        table_.text = [](const char* text, int16_t count) {
            TbPort* p = TbPortCurrent();
            gRuns.push_back({ p->penLocation.h, p->penLocation.v, std::string(text, size_t(count)) });
        };
        port_.port().routines = &table_;
        gRuns.clear();
        gLongestMeasure = 0;
        TbFontGetMetrics(&info_);
        // The expected distance between two baselines, one pixel more than the sum of the font's
        // metrics. Expected heights are multiples of it, so the tests do not depend on the actual
        // font size.
        line_ = int16_t(info_.ascent + info_.descent + info_.leading + 1);
    }
    // The writing direction is a system-wide setting that one test switches on. Resetting it here
    // also covers a test that leaves early through a failed ASSERT.
    ~TextBoxes() override { SetSystemRightToLeft(false); }

    // Clears the runs first, so that the counts checked afterwards belong to this one draw. The
    // box is given as top, left, bottom, right.
    void Draw(const std::string& text, TbRect box, int16_t just)
    {
        gRuns.clear();
        DrawTextBox(text.data(), int32_t(text.size()), box, just);
    }

    porttest::ScopedPort port_;
    TbDrawingRoutines table_;
    TbFontInfo info_;
    int16_t line_ = 0;
};

TEST_F(TextBoxes, ABoxOfOneAndAHalfLinesDrawsOneLineAndAHigherOneWraps)
{
    // 16 bytes are 112 pixels and the box is 70 wide, from 20 to 90. "alpha beta" takes 10 * 7 =
    // 70 and just fits, so both box heights give the same first run.
    const std::string text = "alpha beta gamma";
    // Exactly 1.5 line heights (rounded toward zero): one line, cut at the edge.
    Draw(text, TbRect { 10, 20, int16_t(10 + line_ * 3 / 2), 90 }, -2);
    ASSERT_EQ(gRuns.size(), 1u);
    EXPECT_EQ(gRuns[0].text, "alpha beta");
    EXPECT_EQ(gRuns[0].h, 21) << "flush left starts one pixel in";
    EXPECT_EQ(gRuns[0].v, 10 + info_.ascent);
    // One pixel higher: wrapped at the spaces, a line height apart.
    Draw(text, TbRect { 10, 20, int16_t(10 + line_ * 3 / 2 + 1), 90 }, -2);
    ASSERT_EQ(gRuns.size(), 2u);
    EXPECT_EQ(gRuns[0].text, "alpha beta");
    EXPECT_EQ(gRuns[1].text, "gamma");
    EXPECT_EQ(gRuns[1].v - gRuns[0].v, line_);
    EXPECT_EQ(gRuns[0].v, 10 + info_.ascent);
}

TEST_F(TextBoxes, AWordWiderThanTheBoxIsCutAtTheLastByteThatFits)
{
    // 50 pixels hold 7 bytes of 7.
    Draw("abcdefghij kl", TbRect { 0, 0, 200, 50 }, -2);
    ASSERT_EQ(gRuns.size(), 2u);
    EXPECT_EQ(gRuns[0].text, "abcdefg");
    EXPECT_EQ(gRuns[1].text, "hij kl");
    // The result is the number of bytes that belong on the line: 7 * 7 = 49 fits into 50, an
    // eighth byte would need 56.
    EXPECT_EQ(FindLineBreak("abcdefghij", 10, 50), 7);
    EXPECT_EQ(FindLineBreak("ab cdefghij", 11, 50), 3) << "back to the break after the space";
    // Even one byte is wider than 2 pixels. A result of 0 here would leave a loop that advances by
    // it standing still.
    EXPECT_EQ(FindLineBreak("abc", 3, 2), 1) << "at least one byte";
    EXPECT_EQ(FindLineBreak("abc", 0, 50), 0);
}

TEST_F(TextBoxes, ARightJustifiedWrappedLineEndingInSpacesEndsItsLastCharacterAtTheEdge)
{
    // 45 pixels: "aaaa  " fits (42), the next byte does not.
    const TbRect box { 0, 100, 200, 145 };
    Draw("aaaa  bbbbbb", box, -1);
    ASSERT_GE(gRuns.size(), 2u);
    EXPECT_EQ(gRuns[0].text, "aaaa  ");
    // Four visible letters are 28 pixels, so the run starts at 145 - 28 = 117. With the two spaces
    // counted it would start at 103.
    EXPECT_EQ(gRuns[0].h + 4 * 7, box.right) << "the trailing spaces are not counted";
    EXPECT_EQ(gRuns[1].text, "bbbbbb");
    EXPECT_EQ(gRuns[1].h + 6 * 7, box.right);
    // Centred: the visible width halves the rest.
    Draw("aaaa  bbbbbb", box, 1);
    // 45 - 28 leaves 17 pixels, halved to 8, so the run starts at 108.
    EXPECT_EQ(gRuns[0].h, box.left + (45 - 28) / 2);
    // Default on a right-to-left system is flush right.
    SetSystemRightToLeft(true);
    Draw("ab", TbRect { 0, 100, 12, 145 }, 0);
    ASSERT_EQ(gRuns.size(), 1u);
    // Two bytes are 14 pixels, so the run starts at 131 and ends exactly at the right edge; the
    // one-pixel inset of flush left has no counterpart here.
    EXPECT_EQ(gRuns[0].h, 100 + 45 - 14);
}

TEST_F(TextBoxes, AOneLineBoxConsidersOnlyTheFirstThousandBytesAndStopsAtAReturn)
{
    const std::string text(1200, 'x');
    // The width of 30000 holds all 1200 bytes (8400 pixels), so the cut at 1000 can come only from
    // the byte limit and not from the edge.
    Draw(text, TbRect { 0, 0, 12, 30000 }, -2);
    ASSERT_EQ(gRuns.size(), 1u);
    EXPECT_EQ(gRuns[0].text.size(), 1000u);
    // The limit is applied before measuring, so a long text is not measured as a whole either.
    EXPECT_LE(gLongestMeasure, 1000);
    Draw("one\rtwo", TbRect { 0, 0, 12, 300 }, -2);
    ASSERT_EQ(gRuns.size(), 1u);
    EXPECT_EQ(gRuns[0].text, "one");
    // Lines of a wrapped box: a return ends a paragraph, leading spaces of a wrapped
    // line are skipped.
    Draw("one\rtwo   three", TbRect { 0, 0, 200, 40 }, -2);
    ASSERT_EQ(gRuns.size(), 3u);
    EXPECT_EQ(gRuns[0].text, "one");
    // 40 pixels hold 5 bytes (35), which are "two" and two of its three spaces. The third space
    // would begin the next line and is dropped, so "three" starts clean.
    EXPECT_EQ(gRuns[1].text, "two  ");
    EXPECT_EQ(gRuns[2].text, "three");
    Draw("", TbRect { 0, 0, 200, 40 }, -2);
    EXPECT_TRUE(gRuns.empty());
    // A null text draws nothing even when the length says 5.
    DrawTextBox(nullptr, 5, TbRect { 0, 0, 200, 40 }, -2);
    EXPECT_TRUE(gRuns.empty());
}

TEST_F(TextBoxes, MeasuringGivesTheWidestLineAndTheHeightOfAllLines)
{
    int16_t widest = -1, height = -1;
    MeasureTextBox("alpha beta gamma", 16, &widest, &height, 70);
    EXPECT_EQ(height, 2 * line_);
    EXPECT_EQ(widest, 10 * 7 + 1);
    // A Pascal string of 5 bytes: "a", return, "bc", return. The return at the end adds no third
    // line, so the height is two lines, and "bc" is the widest.
    const uint8_t pascal[] = { 5, 'a', 13, 'b', 'c', 13 };
    MeasurePStringBox(pascal, &widest, &height, 100);
    EXPECT_EQ(height, 2 * line_);
    EXPECT_EQ(widest, 2 * 7 + 1);
    // A width of 0 writes zeros to both results; they still hold the values of the call before, so
    // results left alone would fail.
    MeasureTextBox("abc", 3, &widest, &height, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(widest, 0);
    // One entry more than the five bytes: entry n is the pixel position after n bytes, with entry
    // 0 for the start. Four bytes end at 28, and a fifth would pass 30.
    int32_t offsets[6] = {};
    EXPECT_EQ(CountBytesThatFit(5, "abcde", offsets, 30), 4);
    EXPECT_EQ(offsets[4], 28);
    EXPECT_EQ(CountBytesThatFit(5, "abcde", nullptr, 1000), 5) << "never more than the length";
}

TEST_F(TextBoxes, TheLayersBelowDrawThroughTheFormRuntimesTextBox)
{
    // The services are shared by the whole process, so the complete set is copied and put back at
    // the end.
    const FormServices saved = TheFormServices();
    TheFormServices().DrawTextBox = DrawTextBox;
    gRuns.clear();
    // The box is 80 pixels wide and holds 11 bytes (77), so the break falls behind "beta " and
    // "gamma" goes to a second line.
    TheFormServices().DrawTextBox("alpha beta gamma", 16, TbRect { 0, 0, 100, 80 }, -2);
    EXPECT_EQ(gRuns.size(), 2u) << "wrapped, where the default draws one line";
    TheFormServices() = saved;
}

// 534 and 538 as a plug-in calls them: the text in a handle with its length, the
// rectangle or the width in the block; a length past the handle is cut to it.
TEST_F(TextBoxes, APluginDrawsAndMeasuresATextBoxThroughTheBlock)
{
    RegisterFormObjectCommands();
    const std::string text = "alpha beta gamma";
    Handle h = TbHandleNew(int32_t(text.size()));
    std::memcpy(*h, text.data(), text.size());
    // Builds a fresh block for each call, so that results left by an earlier call cannot pass for
    // those of the next.
    const auto block = [&](int16_t length) {
        PluginParamBlock b;
        b.Set<uint32_t>(kPbValueHandle, TbHandleTo32(h));
        b.SetInt16(kPbValueLength, length);
        return b;
    };
    struct Case {
        int32_t width;
        int16_t length;
        int16_t widest, lines;
    };
    // The widest line counts the pixel the box leaves before it.
    for (const Case& c : { Case { 400, 16, 16 * 7 + 1, 1 }, Case { 70, 16, 10 * 7 + 1, 2 },
                           Case { 400, 500, 16 * 7 + 1, 1 }, Case { 400, 5, 5 * 7 + 1, 1 }, Case { 400, 0, 0, 0 } }) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.length));
        PluginParamBlock b = block(c.length);
        b.SetInt32(kPbArg1, c.width);
        EXPECT_EQ(0, GatewayDispatch(kApiMeasureTextBox, b));
        // The results come back in the block: the widest line in kPbTable, the total height in
        // kPbField and the number of lines, as a 32-bit value, in kPbRecord.
        EXPECT_EQ(c.widest, b.GetInt16(kPbTable));
        EXPECT_EQ(int16_t(c.lines * line_), b.GetInt16(kPbField));
        EXPECT_EQ(c.lines, b.GetInt32(kPbRecord));
    }
    PluginParamBlock draw = block(16);
    draw.SetInt32(kPbArg1, 10);
    draw.SetInt32(kPbArg2, 20);
    // Three line heights are more than the one and a half up to which a box draws a single line,
    // so this one wraps.
    draw.SetInt32(kPbArg3, 10 + 3 * line_);
    draw.SetInt32(kPbArg4, 90);
    draw.SetInt16(kPbWord, -2);
    gRuns.clear();
    EXPECT_EQ(0, GatewayDispatch(kApiDrawTextBox, draw));
    ASSERT_EQ(2u, gRuns.size());
    EXPECT_EQ("alpha beta", gRuns[0].text);
    EXPECT_EQ(21, gRuns[0].h) << "flush left, one pixel in";
    EXPECT_EQ(10 + info_.ascent, gRuns[0].v);
    EXPECT_EQ("gamma", gRuns[1].text);
    // The handle is still the test's after the calls: the commands read the text from it and do
    // not take it over.
    TbHandleDispose(h);
    // A block whose text handle was not set is refused with an error, although its length says 4.
    PluginParamBlock none;
    none.SetInt16(kPbValueLength, 4);
    EXPECT_EQ(kApiErrBadHandle, GatewayDispatch(kApiMeasureTextBox, none));
    UnregisterFormObjectCommands();
}

} // namespace
