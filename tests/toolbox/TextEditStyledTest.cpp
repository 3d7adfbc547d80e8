// The styled text-edit record over the styled-text engine: the 32,700-byte limit, the
// swapping undo, style tables of 20-byte runs in and out, toggled faces, the styled
// scrap, and the text drawn into a port.
#include "toolbox/TextEditStyled.h"

#include "host/Clock.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the handle's size as the text length, so it also checks that the handle is kept exactly as
// long as the text, with no terminator or slack.
std::string TextOf(const TbTextEdit* edit) { return std::string(*edit->text, size_t(TbHandleGetSize(edit->text))); }

// One style run as the tests write it. The 20-byte entry also has a line height and an ascent at
// offsets 4 and 6, which have no member here: Table leaves them zero, and RunsOf only checks that
// they were filled in.
struct StyleRun {
    int32_t start;
    int16_t font;
    uint8_t face;
    int16_t size;
    uint16_t red, green, blue;
};

// Packs the runs into a table: a 2-byte count, then 20 bytes a run, with numbers in the machine's
// byte order. Three runs make 2 + 3 * 20 = 62 bytes.
std::vector<uint8_t> Table(const std::vector<StyleRun>& runs)
{
    std::vector<uint8_t> t(2 + runs.size() * 20, 0);
    const uint16_t n = uint16_t(runs.size());
    std::memcpy(t.data(), &n, 2);
    for (size_t k = 0; k < runs.size(); ++k) {
        uint8_t* q = t.data() + 2 + k * 20;
        // Entries start at 2 + 20 * k, which is never a multiple of 4, so the 4-byte start is
        // copied with memcpy and not stored through a pointer.
        std::memcpy(q, &runs[k].start, 4);
        std::memcpy(q + 8, &runs[k].font, 2);
        q[10] = runs[k].face;
        std::memcpy(q + 12, &runs[k].size, 2);
        std::memcpy(q + 14, &runs[k].red, 2);
        std::memcpy(q + 16, &runs[k].green, 2);
        std::memcpy(q + 18, &runs[k].blue, 2);
    }
    return t;
}

// Unpacks a table in the layout that Table writes and checks its exact size on the way. The handle
// must not be null and stays the caller's to dispose of.
std::vector<StyleRun> RunsOf(Handle h)
{
    std::vector<StyleRun> out;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    uint16_t n;
    std::memcpy(&n, p, 2);
    // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(TbHandleGetSize(h), 2 + 20 * n);
    for (uint16_t k = 0; k < n; ++k) {
        const uint8_t* q = p + 2 + k * 20;
        StyleRun r {};
        std::memcpy(&r.start, q, 4);
        std::memcpy(&r.font, q + 8, 2);
        r.face = q[10];
        std::memcpy(&r.size, q + 12, 2);
        std::memcpy(&r.red, q + 14, 2);
        std::memcpy(&r.green, q + 16, 2);
        std::memcpy(&r.blue, q + 18, 2);
        int16_t height, ascent;
        std::memcpy(&height, q + 4, 2);
        std::memcpy(&ascent, q + 6, 2);
        EXPECT_GT(height, 0);
        EXPECT_GT(ascent, 0);
        EXPECT_LE(ascent, height);
        out.push_back(r);
    }
    return out;
}

// Gives each test a fresh styled record. The port is a member, so it exists before SetUp makes the
// record and is destroyed only after TearDown has freed it.
class StyledRecord : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the record is made, since its text starts out in this style: the toggle test
        // expects font 3 and size 12 without ever applying them.
        TbTextSetFont(3);
        TbTextSetSize(12);
        TbTextSetStyle(0);
        edit = TbTextEditCreateStyled(TbRect { 10, 10, 32767, 190 }, TbRect { 10, 10, 110, 190 });
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(TbTextEditIsStyled(edit));
    }
    void TearDown() override { TbTextEditFree(edit); }
    // A failed ASSERT in here leaves only this helper; the test that called it carries on with the
    // record as it is.
    void Set(const char* s)
    {
        ASSERT_EQ(TbTextEditReplaceText(edit, s, int32_t(std::strlen(s))), noErr);
    }
    porttest::ScopedPort port { 200, 120 };
    TbTextEdit* edit = nullptr;
};

} // namespace

TEST_F(StyledRecord, TypingAndPastingStayWithinTheLimit)
{
    std::string full(size_t(kTbTextEditMaxBytes), 'x');
    Set(full.c_str());
    TbTextEditSelectRange(edit, 100, 100);
    const uint32_t beeps = TbBeepCount();
    // A refused key answers -1, beeps once and leaves the full text alone, even with the caret in
    // the middle.
    EXPECT_EQ(TbTextEditKey(edit, 'a'), -1);
    EXPECT_EQ(TbBeepCount(), beeps + 1);
    EXPECT_EQ(TbTextEditLength(edit), kTbTextEditMaxBytes);
    // A paste that would pass the limit does nothing; one that replaces as much fits.
    TbScrapClear();
    ASSERT_EQ(TbScrapPut(3, "TEXT"_os, "abc"), noErr);
    EXPECT_EQ(TbTextEditPaste(edit), -1);
    EXPECT_EQ(TextOf(edit), full);
    // With three bytes selected the result is 32,700 - 3 + 3, exactly the limit, which is allowed.
    TbTextEditSelectRange(edit, 0, 3);
    EXPECT_EQ(TbTextEditPaste(edit), noErr);
    EXPECT_EQ(TextOf(edit).substr(0, 4), "abcx");
    EXPECT_EQ(TbTextEditLength(edit), kTbTextEditMaxBytes);
}

TEST_F(StyledRecord, TwoUndosGiveTheChangeBack)
{
    Set("Hello");
    TbTextEditSelectRange(edit, 5, 5);
    ASSERT_EQ(TbTextEditKey(edit, '!'), noErr);
    EXPECT_EQ(TextOf(edit), "Hello!");
    // Undo swaps the text with the state before the last change, so the first call takes the '!'
    // away and the second brings it back, with the caret after it at 6.
    ASSERT_TRUE(TbTextEditUndo(edit));
    EXPECT_EQ(TextOf(edit), "Hello");
    ASSERT_TRUE(TbTextEditUndo(edit));
    EXPECT_EQ(TextOf(edit), "Hello!");
    EXPECT_EQ(edit->selStart, 6);
    // Backspace and the arrows: the caret moves, the handle follows the engine.
    ASSERT_EQ(TbTextEditTypeChar(edit, 28), noErr);
    EXPECT_EQ(edit->selStart, 5);
    // Character 8 deletes backwards from the caret at 5, so the 'o' goes and not the '!'. The
    // caret is then at 4, where the next key goes in.
    ASSERT_EQ(TbTextEditTypeChar(edit, 8), noErr);
    EXPECT_EQ(TextOf(edit), "Hell!");
    // Mac Roman above 0x7F survives the engine's UTF-16.
    ASSERT_EQ(TbTextEditKey(edit, 0x8A), noErr); // a-umlaut
    EXPECT_EQ(TextOf(edit), "Hell\x8A!");
}

TEST_F(StyledRecord, StyleTablesGoInAndOutAsTwentyByteRuns)
{
    Set("plain bold red");
    // The starts follow the words: "plain " fills 0 to 5, "bold " 6 to 10 and "red" 11 to 13.
    const std::vector<uint8_t> t = Table({
        { 0, 3, 0, 12, 0, 0, 0 },
        { 6, 21, 1, 18, 0, 0, 0 },
        { 11, 22, 2 | 8, 10, 0xFFFF, 0, 0 },
    });
    ASSERT_EQ(TbTextEditApplyStyleTable(edit, 0, 14, t.data(), int32_t(t.size())), noErr);
    Handle h = TbTextEditGetStyleTable(edit, 0, 14);
    ASSERT_NE(h, nullptr);
    const std::vector<StyleRun> back = RunsOf(h);
    TbHandleDispose(h);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].start, 6);
    EXPECT_EQ(back[1].font, 21);
    EXPECT_EQ(back[1].face, 1);
    EXPECT_EQ(back[1].size, 18);
    EXPECT_EQ(back[2].start, 11);
    EXPECT_EQ(back[2].face, 2 | 8); // outline is kept though not drawn
    EXPECT_EQ(back[2].red, 0xFFFF);
    // A part of the text: starts are relative to it.
    h = TbTextEditGetStyleTable(edit, 8, 13);
    const std::vector<StyleRun> part = RunsOf(h);
    TbHandleDispose(h);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0].start, 0);
    EXPECT_EQ(part[1].start, 3);
    // A table shorter than its count is refused and changes nothing.
    std::vector<uint8_t> cut = t;
    // The count still says 3, which needs 62 bytes, but only 30 are passed.
    cut.resize(30);
    EXPECT_EQ(TbTextEditApplyStyleTable(edit, 0, 14, cut.data(), int32_t(cut.size())), paramErr);
    h = TbTextEditGetStyleTable(edit, 0, 14);
    EXPECT_EQ(RunsOf(h).size(), 3u);
    TbHandleDispose(h);
}

TEST_F(StyledRecord, ToggledFacesAndTheContinuousStyle)
{
    Set("abcdef");
    TbTextStyle bold;
    bold.face = 1;
    TbTextEditSelectRange(edit, 0, 3);
    TbTextEditApplyStyle(edit, kTbStyleFace | kTbStyleToggle, bold);
    // Over a mixed range the toggle turns bold on; over an all-bold range off.
    TbTextEditSelectRange(edit, 2, 6);
    // The mode goes both ways: it names the attributes to ask about and comes back with those that
    // are the same over the whole selection. Here 'c' is bold and "def" is not, so the face bit is
    // dropped and the answer is false.
    int16_t mode = kTbStyleAll;
    TbTextStyle s;
    EXPECT_FALSE(TbTextEditContinuousStyle(edit, &mode, &s));
    EXPECT_EQ(mode & kTbStyleFace, 0);
    EXPECT_EQ(mode & (kTbStyleFont | kTbStyleSize), kTbStyleFont | kTbStyleSize);
    TbTextEditApplyStyle(edit, kTbStyleFace | kTbStyleToggle, bold);
    TbTextEditSelectRange(edit, 0, 6);
    mode = kTbStyleAll;
    EXPECT_TRUE(TbTextEditContinuousStyle(edit, &mode, &s));
    EXPECT_EQ(s.face, 1);
    EXPECT_EQ(s.font, 3);
    EXPECT_EQ(s.size, 12);
    TbTextEditApplyStyle(edit, kTbStyleFace | kTbStyleToggle, bold);
    // Set again before each call, because the call before may have cleared bits in it.
    mode = kTbStyleFace;
    TbTextEditContinuousStyle(edit, &mode, &s);
    EXPECT_EQ(s.face, 0);
    // Add-size adds to each run's own size.
    TbTextStyle two;
    // Only the size counts with this mode, as an amount to add: 12 + 2 = 14.
    two.size = 2;
    TbTextEditApplyStyle(edit, kTbStyleAddSize, two);
    mode = kTbStyleSize;
    TbTextEditContinuousStyle(edit, &mode, &s);
    EXPECT_EQ(s.size, 14);
}

TEST_F(StyledRecord, CopyCarriesTheRunsToAStyledPaste)
{
    Set("xxRED");
    TbTextStyle red;
    red.red = 0xFFFF;
    TbTextEditSelectRange(edit, 2, 5);
    TbTextEditApplyStyle(edit, kTbStyleColor, red);
    ASSERT_EQ(TbTextEditCopyToClipboard(edit), noErr);
    // Errors are negative, so a length above 2 shows that the item exists and holds more than a
    // bare run count.
    EXPECT_GT(TbScrapGet(nullptr, "styl"_os, nullptr), 2);
    TbTextEdit* other = TbTextEditCreateStyled(TbRect { 0, 0, 100, 100 }, TbRect { 0, 0, 100, 100 });
    ASSERT_EQ(TbTextEditReplaceText(other, "ab", 2), noErr);
    TbTextEditSelectRange(other, 1, 1);
    ASSERT_EQ(TbTextEditPaste(other), noErr);
    EXPECT_EQ(TextOf(other), "aREDb");
    // Pasting three characters at 1 leaves the caret behind them, at 1 + 3 = 4.
    EXPECT_EQ(other->selStart, 4);
    TbTextEditSelectRange(other, 1, 4);
    int16_t mode = kTbStyleColor;
    TbTextStyle s;
    EXPECT_TRUE(TbTextEditContinuousStyle(other, &mode, &s));
    EXPECT_EQ(s.red, 0xFFFF);
    // The 'a' before the paste must keep its own colour; the pasted red does not spread to its
    // neighbour.
    TbTextEditSelectRange(other, 0, 1);
    mode = kTbStyleColor;
    TbTextEditContinuousStyle(other, &mode, &s);
    EXPECT_EQ(s.red, 0);
    TbTextEditFree(other);
    // Cut takes the text out and leaves the runs of the rest.
    TbTextEditSelectRange(edit, 0, 2);
    ASSERT_EQ(TbTextEditCutToClipboard(edit), noErr);
    EXPECT_EQ(TextOf(edit), "RED");
}

TEST_F(StyledRecord, DrawsItsRunsIntoThePortWithinTheView)
{
    Set("black RED");
    TbTextStyle red;
    red.red = 0xFFFF;
    red.size = 24;
    TbTextEditSelectRange(edit, 6, 9);
    TbTextEditApplyStyle(edit, kTbStyleColor | kTbStyleSize, red);
    // An empty selection without focus, so that neither a highlight nor a caret adds to the pixels
    // counted.
    TbTextEditSelectRange(edit, 0, 0);
    TbTextEditFocusOff(edit);
    TbTextEditDraw(edit);
    // Red is counted by thresholds, so that softened glyph edges still count, while black must be
    // exactly 0.
    int redPixels = 0, blackPixels = 0, outside = 0;
    for (int v = 0; v < 120; ++v)
        for (int h = 0; h < 200; ++h) {
            const uint32_t p = port.at(h, v);
            const bool inView = h >= 10 && h < 110 && v >= 10;
            if (!inView)
                outside += p != 0xFFFFFF;
            else if ((p >> 16 & 0xFF) > 0xC0 && (p & 0xFFFF) < 0x4040)
                ++redPixels;
            else if (p == 0)
                ++blackPixels;
        }
    EXPECT_GT(redPixels, 20);
    EXPECT_GT(blackPixels, 10);
    EXPECT_EQ(outside, 0); // nothing past the view
    // The large run makes the first line taller than a 12-point one.
    EXPECT_GE(TbTextEditTextHeight(edit), 24);
    // The text starts at 10, so 12 falls in its first line. A point 5 below the end of the text is
    // in no line and gives 0.
    EXPECT_GE(TbTextEditLineHeightAt(edit, 12), 24);
    EXPECT_EQ(TbTextEditLineHeightAt(edit, 10 + TbTextEditTextHeight(edit) + 5), 0);
}

TEST_F(StyledRecord, TheCaretBlinksAtItsPeriodAndTypingShowsIt)
{
    // Time moves only when the test advances this clock, so the blink does not depend on how fast
    // the test runs.
    HostManualClock clock(1000000000);
    Set("ab");
    TbTextEditSelectRange(edit, 1, 1);
    TbTextEditFocusOn(edit);
    EXPECT_TRUE(TbTextEditCaretShown(edit));
    // Idle calls within the period change nothing.
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceTicks(5);
        TbTextEditBlinkCaret(edit);
    }
    EXPECT_TRUE(TbTextEditCaretShown(edit));
    // A whole period passes the limit whatever the idle calls above have left of it.
    clock.AdvanceTicks(int64_t(kTbCaretTicks));
    TbTextEditBlinkCaret(edit);
    EXPECT_FALSE(TbTextEditCaretShown(edit));
    TbTextEditBlinkCaret(edit); // at once again: still off
    EXPECT_FALSE(TbTextEditCaretShown(edit));
    ASSERT_EQ(TbTextEditKey(edit, 'x'), noErr);
    EXPECT_TRUE(TbTextEditCaretShown(edit));
    clock.AdvanceTicks(int64_t(kTbCaretTicks));
    TbTextEditBlinkCaret(edit);
    EXPECT_FALSE(TbTextEditCaretShown(edit));
    // The caret is already off here; losing the focus must not bring it back.
    TbTextEditFocusOff(edit);
    EXPECT_FALSE(TbTextEditCaretShown(edit));
}
