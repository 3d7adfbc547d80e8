// Text with a pinned font (DejaVu Sans Mono, hinted: whole-pixel advances): font
// state, the font buffer, the text position and the recorded text calls.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/graphics/VFontBuffer.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lets a test write a string as a char16_t literal. The this-> is required: the base depends on N,
// so an unqualified FromUniCString would not be looked up there.
template <int32_t N>
struct UStr : VStr<N> {
    explicit UStr(const char16_t* text) { this->FromUniCString(text); }
};

struct Call {
    std::u16string text;
    int32_t x, y;
};

// Copies count characters at once, so a recorded call does not depend on the text staying alive or
// being terminated. data is the fixture's calls_, as given to SetTextCallRecorder.
void Record(const char16_t* text, int32_t count, int32_t x, int32_t y, void* data)
{
    static_cast<std::vector<Call>*>(data)->push_back(Call { std::u16string(text, size_t(count)), x, y });
}

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 60);
        dc_ = gdi::CreateSurfaceDC(surface_);
        gdi::RECT all { 0, 0, 200, 60 };
        gdi::FillRect(dc_, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
        gdi::SetTextCallRecorder(Record, &calls_);
    }
    void TearDown() override
    {
        // The recorder holds a pointer to calls_ and is not tied to a device, so it is removed
        // before the fixture goes; otherwise a later text call would write into a dead vector.
        gdi::SetTextCallRecorder(nullptr, nullptr);
        gdi::DeleteDC(dc_);
        cairo_surface_destroy(surface_);
        if (madeLooks_)
            ReleaseLookHandlers();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    // The flag true makes the size one in pixels; with false it is in points, which the device
    // resolution would turn into another height.
    static void Pin(VPainter& p, double pixels)
    {
        p.SetFontNameAnsi("DejaVu Sans Mono");
        p.SetFontSize(pixels, true);
        p.SetTextRGB(0, 0, 0);
    }
    int Inked() const
    {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                n += gdi::GetPixel(dc_, x, y) != 0xFFFFFF;
        return n;
    }
    cairo_surface_t* surface_ = nullptr;
    gdi::HDC dc_ = nullptr;
    std::vector<Call> calls_;
    bool madeLooks_ = false, madeMemory_ = false;
};

TEST_F(Text, FontStateAndTheDeviceFont)
{
    VPainter p(dc_, true);
    p.SetFontNameAnsi("DejaVu Sans Mono");
    p.SetFontSize(12, false);
    p.PrepareFont(VPainter::kFontDirtyAll);
    EXPECT_EQ(p.GetFontDirty(), 0);
    // 12 points at 96 pixels per inch.
    gdi::LOGFONT lf;
    ASSERT_TRUE(gdi::GetFontInfo(p.GetFont(), &lf));
    // 12 * 96 / 72 = 16. The minus sign is GDI's way of saying that the height is that of the
    // characters without internal leading, not of the whole cell.
    EXPECT_EQ(lf.lfHeight, -16);
    ASSERT_NE(p.GetFontBuffer(), nullptr);
    EXPECT_EQ(p.GetFontBuffer()->GetSize(), 16);

    // The same size and flag, the same name, a style bit already set: nothing dirty.
    p.SetFontSize(12, false);
    p.SetFontNameAnsi("DejaVu Sans Mono");
    EXPECT_EQ(p.GetFontDirty(), 0);
    p.SetBold(true);
    EXPECT_EQ(p.GetFontDirty(), VPainter::kFontDirtyAll);
    p.PrepareFont(VPainter::kFontDirtyAll);
    p.SetBold(true);
    EXPECT_EQ(p.GetFontDirty(), 0);
    ASSERT_TRUE(gdi::GetFontInfo(p.GetFont(), &lf));
    EXPECT_EQ(lf.lfWeight, 700);
    // The number is the same but its unit is not, so the font has to be prepared again.
    p.SetFontSize(12, true);
    EXPECT_EQ(p.GetFontDirty(), VPainter::kFontDirtyAll);

    EXPECT_GT(p.GetFontAscent(), 0);
    EXPECT_GT(p.GetFontDescent(), 0);
    EXPECT_EQ(p.GetLineHeight(), p.GetFontAscent() + p.GetFontDescent() + p.GetFontLeading());
    EXPECT_TRUE(p.IsTrueType());
}

TEST_F(Text, ZoomedTextKeepsFrameMetrics)
{
    VPainter p(dc_, true);
    p.SetFontNameAnsi("DejaVu Sans Mono");
    p.SetFontSize(12, false);
    int32_t ascent = p.GetFontAscent();
    double width = p.GetCachedCharWidth(u'A');
    p.SetZoom(2, 2);
    EXPECT_EQ(p.GetFontDirty(), VPainter::kFontDirtyAll);
    p.PrepareFont(VPainter::kFontDirtyAll);
    gdi::LOGFONT lf;
    ASSERT_TRUE(gdi::GetFontInfo(p.GetFont(), &lf));
    EXPECT_EQ(lf.lfHeight, -32) << "the device font is twice the size";
    // The metrics are given in unzoomed units although the device font is 32 pixels high. Scaling
    // back from the larger font can round differently, hence the tolerance of 1.
    EXPECT_NEAR(p.GetFontAscent(), ascent, 1);
    EXPECT_NEAR(p.GetCachedCharWidth(u'A'), width, 1);
}

TEST_F(Text, TheTextPositionCarriesItsFraction)
{
    VPainter p(dc_, true);
    p.SetTextPosition(0, 0, true);
    // The position moves in whole pixels, rounded to the nearest, and keeps the rest: 0.4 stays at
    // 0; 0.8 goes to 1 and carries -0.2; 0.2 stays at 1 and is carried on. Plain cutting would
    // give 0, 0, 1.
    const double expected[] = { 0, 1, 1 };
    for (double x : expected) {
        p.MoveTextBy(0.4f);
        double tx, ty;
        p.GetTextPosition(&tx, &ty);
        EXPECT_EQ(tx, x);
    }
    EXPECT_NEAR(p.GetTextCarry(), 0.2, 1e-6);
    p.PushTextPosition();
    p.SetTextPosition(50, 7, true);
    p.PopTextPosition();
    double tx, ty;
    p.GetTextPosition(&tx, &ty);
    EXPECT_EQ(tx, 1);
    EXPECT_EQ(ty, 0);
    EXPECT_NEAR(p.GetTextCarry(), 0.2, 1e-6);
}

TEST_F(Text, WidthsAreMeasuredOncePerBuffer)
{
    VPainter p(dc_, true);
    Pin(p, 12);
    uint64_t before = gdi::GetTextExtentCallCount();
    double first = p.GetCachedCharWidth(u'A');
    double second = p.GetCachedCharWidth(u'A');
    // The counter is read as a difference: one measurement for two queries, the second being
    // answered from the font buffer.
    EXPECT_EQ(gdi::GetTextExtentCallCount() - before, 1u);
    EXPECT_EQ(first, second);
    EXPECT_GT(first, 0);
    // A mono face: every character has the same advance, and a run is their sum.
    EXPECT_EQ(p.GetCachedCharWidth(u'i'), first);
    UStr<31> run(u"AAA");
    EXPECT_EQ(p.GetTextWidth(run), 3 * first);
    // A new size is a new buffer, measured afresh.
    p.SetFontSize(20, true);
    before = gdi::GetTextExtentCallCount();
    EXPECT_GT(p.GetCachedCharWidth(u'A'), first);
    EXPECT_EQ(gdi::GetTextExtentCallCount() - before, 1u);
}

TEST_F(Text, DrawTextAdvancesThePosition)
{
    VPainter p(dc_, true);
    Pin(p, 12);
    p.SetTextPosition(10, 20, true);
    UStr<31> text(u"Hi");
    p.DrawText(text);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].text, u"Hi");
    EXPECT_EQ(calls_[0].x, 10);
    EXPECT_EQ(calls_[0].y, 20);
    double x, y;
    p.GetTextPosition(&x, &y);
    EXPECT_EQ(x, 10 + p.GetTextWidth(text));
    EXPECT_GT(Inked(), 0);
}

TEST_F(Text, ATurnedRunGoesUpTheSurface)
{
    VPainter p(dc_, true);
    Pin(p, 12);
    // Measured before the angle is set, so it is the length of the level run. Turned by 90
    // degrees, the same length comes off y and x does not move.
    double width = p.GetTextWidth(UStr<31>(u"HHHH"));
    p.SetTextAngle(90);
    p.SetTextPosition(100, 55, true);
    p.DrawText(UStr<31>(u"HHHH"));
    double x, y;
    p.GetTextPosition(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 55 - width);
    // The glyphs stand in a column left of the start, above it; none right of it.
    int above = 0, elsewhere = 0;
    // Sorts each inked pixel into one of two counters; the conditional expression yields the
    // variable itself, which ++ then raises. The allowed column is 15 pixels wide, 86 to 100, and
    // reaches one pixel beyond the run's length.
    for (int yy = 0; yy < 60; ++yy)
        for (int xx = 0; xx < 200; ++xx)
            if (gdi::GetPixel(dc_, xx, yy) != 0xFFFFFF)
                (xx >= 100 - 14 && xx <= 100 && yy <= 55 && yy >= 55 - width - 1 ? above : elsewhere)++;
    EXPECT_GT(above, 20);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(Text, BoxesWithEllipsis)
{
    VPainter p(dc_, true);
    Pin(p, 12);
    double cw = p.GetCachedCharWidth(u'x');
    UStr<63> text(u"abcdefghijklmnop");

    // No room: nothing drawn.
    p.DrawTextInBox(text, 0, 0, 0, 0, 0, 20, true);
    p.DrawTextInBox(text, 0, 0, 0, 0, 50, 0, false);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(Inked(), 0);

    // Five characters' room: what fits beside the ellipsis character.
    int32_t room = int32_t(5 * cw);
    p.DrawTextInBox(text, 0, 0, 0, 0, room, 20, true);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].text, u"abcd\u2026");
    EXPECT_EQ(calls_[0].x, 1);

    // At 6 pixels the ellipsis is at most 4 pixels wide: three full stops instead.
    calls_.clear();
    Pin(p, 6);
    double small = p.GetCachedCharWidth(u'x');
    // The premise of this step: with a wider face the single ellipsis character would be used and
    // the text check would fail for the wrong reason. Eight cells then hold five letters and three
    // stops.
    ASSERT_LE(small, 4);
    p.DrawTextInBoxEllipsis(text, 0, 0, 0, 0, int32_t(8 * small), 20);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].text, u"abcde...");

    // A text that fits is drawn whole, right-aligned against the box's right edge.
    calls_.clear();
    UStr<31> shortText(u"ab");
    p.DrawTextInBox(shortText, 2, 0, 0, 0, 100, 20, true);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].text, u"ab");
    EXPECT_EQ(calls_[0].x, 100 - int32_t(2 * small));
}

TEST_F(Text, WrappingKeepsEveryCharacter)
{
    VPainter p(dc_, true);
    Pin(p, 12);
    double cw = p.GetCachedCharWidth(u'x');
    // Greek and a euro sign: none of it survives a single-byte code page.
    UStr<63> text(u"\u03A9\u03BC\u03AD\u03B3\u03B1 \u20AC\u03B2\u03B3 \u03B4\u03B5");
    // Seven cells hold the first word and its space, six characters, but not the next word as
    // well, which would make nine. The space stays on the first line, so the two runs of six add
    // up to all twelve.
    p.DrawTextInBox(text, 0, 0, 0, 0, int32_t(7 * cw), 60, false);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].text, u"\u03A9\u03BC\u03AD\u03B3\u03B1 ");
    EXPECT_EQ(calls_[1].text, u"\u20AC\u03B2\u03B3 \u03B4\u03B5");
    EXPECT_EQ(calls_[1].y - calls_[0].y, p.GetLineHeight());

    // The box measure: empty text is 0 by 0; wrapped at the same width, two lines.
    int32_t w = 123, h = 9;
    VStr<3> empty;
    p.MeasureTextBox(empty, &w, &h, false);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    w = int32_t(7 * cw);
    // w goes in as the wrapping width when the last argument is true. With false it is only a
    // result, the width of the unbroken line of 12 characters. The height counts ascent and
    // descent per line, without the leading that is part of the distance between drawn lines.
    p.MeasureTextBox(text, &w, &h, true);
    EXPECT_EQ(h, 2 * (p.GetFontAscent() + p.GetFontDescent()));
    p.MeasureTextBox(text, &w, &h, false);
    EXPECT_EQ(w, int32_t(12 * cw));

    // The rectangle form draws the same lines in the rectangle inset by one pixel.
    calls_.clear();
    // The extra 2 makes up for the inset on both sides, leaving the same seven cells and so the
    // same break.
    p.DrawTextRect(text, 0, 0, VRect(0, 0, int32_t(7 * cw) + 2, 60), true);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].text, u"\u20AC\u03B2\u03B3 \u03B4\u03B5");
    EXPECT_EQ(calls_[0].x, 1);
}

TEST_F(Text, AttachingWithTheManageFlagSetsTheDefaultTextState)
{
    VPainter p(dc_, true);
    EXPECT_EQ(p.GetTextMode(), 1);
    EXPECT_EQ(p.GetPenMode(), 0);
    EXPECT_EQ(p.GetLineSize(), 1.0);
    EXPECT_EQ(p.GetBackRGBColor(), 0xFFFFFFu);
    EXPECT_EQ(p.GetFillRGBColor(), 0u);
    EXPECT_EQ(p.GetTextRGBColor(), 0u);
    uint8_t rows[8];
    p.GetFillPattern(rows);
    EXPECT_EQ(rows[0], 0xFF);
    // Look font 5 of the XP look: the message font.
    EXPECT_STREQ(p.GetFontName(), "Tahoma");
    EXPECT_EQ(p.GetFontSize(), 8);
    VPainter unmanaged(dc_, false);
    // Without the flag the painter is given no default font, and its size reads as -1.
    EXPECT_EQ(unmanaged.GetFontSize(), -1.0);
}

TEST_F(Text, SystemFontsComeFromTheLook)
{
    VPainter p(dc_, true);
    p.SetLook(4);
    p.UseSystemFont(0);
    EXPECT_STREQ(p.GetFontName(), "Arial");
    EXPECT_EQ(p.GetFontSize(), 10);
    EXPECT_TRUE(p.IsBold());
    // Platinum has no font of kind 3: the fallback.
    p.UseSystemFont(3);
    EXPECT_STREQ(p.GetFontName(), "MS Sans Serif");
    EXPECT_EQ(p.GetFontSize(), 8);
    // The fallback replaces the style too, or the bold of font 0 would still be on.
    EXPECT_FALSE(p.IsBold());
    p.SetLook(2);
    p.UseSystemFont(6);
    EXPECT_STREQ(p.GetFontName(), "Times New Roman");
    p.UseSystemFont(5);
    EXPECT_STREQ(p.GetFontName(), "Tahoma");
    EXPECT_EQ(p.GetFontSize(), 8);
}

} // namespace
