// The static object kinds drawn on a recording port: every shape, line, comment and
// text that reaches the port's drawing routines is written down in order.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/InterfaceObjects.h"
#include "support/services/DrawingHelperServices.h"

#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace formrec;

namespace {

// Shared by the drawing callbacks and the tests. The callbacks are lambdas without captures, so
// they have no fixture to write to and append here instead.
std::vector<std::string> gLog;

// Writes a rectangle as top,left,bottom,right, whereas the line entries give points as h,v. A
// rectangle logged as 10,20,70,120 therefore has its left edge at h = 20.
std::string RectText(const TbRect& r)
{
    std::ostringstream s;
    s << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    return s.str();
}

// Keeps the high byte of each 16-bit colour component and prints it in hex without padding. A zero
// component gives a single digit, so black reads "000", while white reads "ffffff" and mid grey
// "808080".
std::string ForeText()
{
    RGBColor c;
    TbForeColorGet(&c);
    std::ostringstream s;
    s << std::hex << (c.red >> 8) << (c.green >> 8) << (c.blue >> 8);
    return s.str();
}

class StaticObjects : public ::testing::Test {
protected:
    StaticObjects() : port_(300, 200)
    {
        // The defaults go in first so that routines not replaced below still have an entry;
        // filling them in later would overwrite the recorders.
        TbDrawingRoutinesDefault(&table_);
        // The verb is logged as its number: in the expectations below 0 is the frame and 4 the
        // fill.
        table_.rect = [](TbDrawVerb verb, const TbRect& r) {
            gLog.push_back("rect " + std::to_string(verb) + " " + RectText(r));
        };
        table_.roundRect = [](TbDrawVerb verb, const TbRect& r, int16_t w, int16_t h) {
            gLog.push_back("round " + std::to_string(verb) + " " + RectText(r) + " " + std::to_string(w) + "x" +
                           std::to_string(h));
        };
        table_.oval = [](TbDrawVerb verb, const TbRect& r) {
            gLog.push_back("oval " + std::to_string(verb) + " " + RectText(r));
        };
        table_.line = [](TbPoint to) {
            // The routine receives just the end point, so the start has to be read from the port's
            // pen location.
            const TbPoint from = TbPortCurrent()->penLocation;
            const TbPoint pen = TbPortCurrent()->penSize;
            // A line drawn with a pen of no size still reaches this routine; it gets its own
            // entry, without coordinates or colour.
            if (pen.h == 0 && pen.v == 0)
                return gLog.push_back("line none");
            gLog.push_back("line " + std::to_string(from.h) + "," + std::to_string(from.v) + "-" + std::to_string(to.h) +
                           "," + std::to_string(to.v) + " " + ForeText());
        };
        // The data handle may be null, and then the kind stands alone. Otherwise its first four
        // bytes are read as two 16-bit numbers, high byte first: 00 04 00 01 is logged as "4,1".
        // Data must therefore be at least four bytes long.
        table_.comment = [](int16_t kind, int16_t, Handle data) {
            const uint8_t* p = data ? reinterpret_cast<const uint8_t*>(*data) : nullptr;
            gLog.push_back("comment " + std::to_string(kind) + (p ? " " + std::to_string((p[0] << 8) | p[1]) + "," +
                                                                      std::to_string((p[2] << 8) | p[3])
                                                                : std::string()));
        };
        // The port holds the address of the table and not a copy, so a test can replace a routine
        // later, as the static text test does with the text routine.
        port_.port().routines = &table_;
        gLog.clear();
    }

    // A record of a kind at a rectangle; the test fills the rest.
    Handle Record(uint8_t kind, TbRect rect)
    {
        // Zeroed memory means that each field a test leaves alone reads as zero: no fill, no
        // hairline, no picture or text handle.
        Handle h = TbHandleNewZeroed(200);
        SetByte(h, kKindOffset, kind);
        std::memcpy(*h + kRectOffset, &rect, 8);
        // The fixture owns the record from here on and disposes of it in the destructor, so tests
        // must not free it themselves.
        records_.push_back(h);
        return h;
    }
    void SetPattern(Handle h, int32_t offset, std::initializer_list<uint8_t> rows)
    {
        int i = 0;
        for (uint8_t r : rows)
            (*h)[offset + i++] = char(r);
    }
    // Draws the record once and returns a copy of what was logged. Clearing first lets a test draw
    // the same record several times and compare each result on its own.
    std::vector<std::string> Draw(Handle h)
    {
        gLog.clear();
        VFormObject object(nullptr, h, 1);
        EXPECT_TRUE(DrawStaticObject(object));
        return gLog;
    }
    ~StaticObjects() override
    {
        for (Handle h : records_)
            TbHandleDispose(h);
    }

    porttest::ScopedPort port_;
    TbDrawingRoutines table_;
    std::vector<Handle> records_;
};

TEST_F(StaticObjects, AMatrixDividesTheWidthThatRemainsAtEachStep)
{
    Handle h = Record(kKindMatrix, TbRect { 10, 20, 70, 120 });
    SetWord(h, kShapePenWidthOffset, 1);
    SetWord(h, kShapePenHeightOffset, 1);
    SetPattern(h, kShapeFramePatternOffset, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    SetWord(h, kMatrixColumnsOffset, 3);
    SetWord(h, kMatrixRowsOffset, 2);
    // The width is 100 for three columns: 100 / 3 = 33 puts the first line at 53, then the
    // remaining 67 / 2 = 33 puts the second at 86. The height of 60 halves to 30, hence the row
    // line at 40. Lines end one pen width inside the far edge, at 69 and 119.
    const auto log = Draw(h);
    const std::vector<std::string> expected = {
        "rect 0 10,20,70,120",
        "line 53,10-53,69 000", // left + 33
        "line 86,10-86,69 000", // left + 66
        "line 20,40-119,40 000",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(StaticObjects, MoreCellsThanPixelsDrawNoLinesAlongThatSide)
{
    // Each call builds a fresh record, so no count carries over from one case to the next.
    auto draw = [&](int16_t columns, int16_t rows) {
        Handle h = Record(kKindMatrix, TbRect { 10, 20, 70, 120 });
        SetWord(h, kShapePenWidthOffset, 1);
        SetWord(h, kShapePenHeightOffset, 1);
        SetPattern(h, kShapeFramePatternOffset, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
        SetWord(h, kMatrixColumnsOffset, columns);
        SetWord(h, kMatrixRowsOffset, rows);
        return Draw(h);
    };
    // With 32767 columns on 100 pixels a column would be 0 pixels wide, so that direction gets no
    // lines while the other is still divided. Negative and zero counts leave just the frame.
    struct Case {
        int16_t columns, rows;
        std::vector<std::string> log;
    } const cases[] = {
        { 32767, 2, { "rect 0 10,20,70,120", "line 20,40-119,40 000" } },
        { 2, 32767, { "rect 0 10,20,70,120", "line 70,10-70,69 000" } },
        { -5, 0, { "rect 0 10,20,70,120" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(c.columns, c.rows), c.log) << c.columns << " x " << c.rows;
    // As many columns as pixels still draws every line, the first one pixel in.
    const auto full = draw(100, 1);
    // One frame plus 99 dividing lines. This is an ASSERT because the next check indexes the log.
    ASSERT_EQ(full.size(), 100u);
    EXPECT_EQ(full[1], "line 21,10-21,69 000");
}

// A handle a damaged record holds that is no live handle, is too short for what is read
// through it, or is the record itself, is never read: the object draws as without it.
TEST_F(StaticObjects, AHandleOfADamagedRecordIsNeverReadThrough)
{
    // The picture drawer is a global setting, so the previous one is kept and put back at the end.
    // The replacement logs the size of the handle it receives, which shows that the right handle
    // arrived.
    const TbPictureDrawer saved = TbPictureDrawerSet([](Handle p, const TbRect&) {
        gLog.push_back("picture " + std::to_string(TbHandleGetSize(p)));
    });
    Handle shortHandle = TbHandleNewZeroed(4);
    Handle emptyHandle = TbHandleNew(0);
    Handle picture = TbHandleNewZeroed(12);
    // The same entries as for a record with no picture at all: the cross and the outline.
    const std::vector<std::string> none = {
        "line 10,14-18,14 808080", "line 14,10-14,18 808080", "rect 0 10,10,50,60",
    };
    Handle h = Record(kKindPicture, TbRect { 10, 10, 50, 60 });
    SetByte(h, kPictureTransparentOffset, 1);
    struct Case {
        const char* what;
        uint32_t slot;
        std::vector<std::string> log;
    } const cases[] = {
        { "no live handle", 0x40, none },
        { "an address past every handle", 0x7FFFFFF0u, none },
        { "shorter than a picture's header", TbHandleTo32(shortHandle), none },
        { "the record itself", TbHandleTo32(h), none },
        { "a picture", TbHandleTo32(picture), { "picture 12" } },
    };
    for (const Case& c : cases) {
        // One record serves all cases and only the slot changes. The slot is a 32-bit number,
        // which is why real handles pass through TbHandleTo32.
        SetLong(h, kPictureHandleOffset, c.slot);
        EXPECT_EQ(Draw(h), c.log) << c.what;
    }
    // A text's handle likewise: a static text and a group box draw without their text.
    for (uint8_t kind : { kKindStaticText, kKindGroupBox })
        for (uint32_t slot : { 0x40u, 0x7FFFFFF0u, TbHandleTo32(emptyHandle) }) {
            Handle t = Record(kind, TbRect { 0, 0, 20, 80 });
            SetLong(t, kTextHandleOffset, slot);
            gLog.clear();
            // Drawn directly, since only the return value matters here; what gets logged for these
            // kinds is not compared.
            VFormObject object(nullptr, t, 1);
            EXPECT_TRUE(DrawStaticObject(object)) << int(kind);
        }
    TbPictureDrawerSet(saved);
    // These handles were made outside Record, so the fixture does not know them and the test frees
    // them, after the last draw that refers to them.
    TbHandleDispose(shortHandle);
    TbHandleDispose(emptyHandle);
    TbHandleDispose(picture);
}

TEST_F(StaticObjects, RectanglesFillThenFrameAndTheNoFramePatternDrawsNothing)
{
    Handle h = Record(kKindRect, TbRect { 5, 5, 25, 45 });
    SetWord(h, kShapePenWidthOffset, 2);
    SetWord(h, kShapePenHeightOffset, 2);
    // These eight bytes are the pattern that means no frame. It is not all zero, and it suppresses
    // the frame even though the pen is 2 by 2.
    SetPattern(h, kShapeFramePatternOffset, { 1, 2, 3, 4, 0, 0, 0, 0 });
    EXPECT_TRUE(Draw(h).empty()) << "neither filled nor framed";
    SetByte(h, kShapeFilledOffset, 1);
    EXPECT_EQ(Draw(h), std::vector<std::string> { "rect 4 5,5,25,45" }) << "filled only";
    SetPattern(h, kShapeFramePatternOffset, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    SetByte(h, kShapeHairlineOffset, 1);
    // The opening comment comes before the fill as well as the frame. The closing one is followed
    // by a line with a pen of no size, which the recorder logs as "line none".
    const std::vector<std::string> hairline = {
        "comment 182 4,1", "rect 4 5,5,25,45", "rect 0 5,5,25,45", "comment 182 1,1", "line none",
    };
    EXPECT_EQ(Draw(h), hairline) << "the hairline bracket goes around the frame";
    // The record asks for a pen of 2, so finding 1 here shows that drawing does not leave its pen
    // size in the port.
    EXPECT_EQ(TbPortCurrent()->penSize.h, 1) << "the pen is reset after";
}

TEST_F(StaticObjects, RoundRectanglesFillWithFifteenAndFrameWithTenPixelCorners)
{
    Handle h = Record(kKindRoundRect, TbRect { 0, 0, 40, 60 });
    SetWord(h, kShapePenWidthOffset, 1);
    SetWord(h, kShapePenHeightOffset, 1);
    SetByte(h, kShapeFilledOffset, 1);
    SetPattern(h, kShapeFramePatternOffset, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    // Both calls get the same rectangle and differ in corner size alone; the fill comes first so
    // that the frame lies on top of it.
    const std::vector<std::string> expected = { "round 4 0,0,40,60 15x15", "round 0 0,0,40,60 10x10" };
    EXPECT_EQ(Draw(h), expected);
}

TEST_F(StaticObjects, APictureWithoutPictureShowsAGreyCrossAndOutline)
{
    Handle h = Record(kKindPicture, TbRect { 10, 10, 50, 60 });
    SetByte(h, kPictureTransparentOffset, 1);
    // The cross has arms nine pixels long that meet at 14,14, four pixels in from the top left
    // corner. Line entries carry the colour, while the rectangle entry does not record one.
    const std::vector<std::string> expected = {
        "line 10,14-18,14 808080", "line 14,10-14,18 808080", "rect 0 10,10,50,60",
    };
    EXPECT_EQ(Draw(h), expected);
}

TEST_F(StaticObjects, ANegativePenWidthLineIsEtchedBlackOverWhite)
{
    Handle h = Record(kKindLine, TbRect { 30, 10, 30, 90 });
    // A width of -1 selects the etched look: a black line and a white copy one pixel further down,
    // or one to the right for a vertical line. No frame pattern is needed for it.
    SetWord(h, kShapePenWidthOffset, -1);
    const std::vector<std::string> horizontal = { "line 10,30-89,30 000", "line 10,31-89,31 ffffff" };
    EXPECT_EQ(Draw(h), horizontal);
    // Top is 60 and bottom is 10, so the line can only run from 10 to 59 if the two are swapped
    // before drawing.
    Handle v = Record(kKindLine, TbRect { 60, 40, 10, 40 });
    SetWord(v, kShapePenWidthOffset, -1);
    const std::vector<std::string> vertical = { "line 40,10-40,59 000", "line 41,10-41,59 ffffff" };
    EXPECT_EQ(Draw(v), vertical) << "the rectangle is normalised from its corners";
    // A plain line runs between opposite corners, its far end pulled in by the pen.
    Handle d = Record(kKindLine, TbRect { 0, 0, 20, 40 });
    // With a 2 by 2 pen the far corner 40,20 is pulled in to 38,18, so the pen's own extent stays
    // within the rectangle.
    SetWord(d, kShapePenWidthOffset, 2);
    SetWord(d, kShapePenHeightOffset, 2);
    SetPattern(d, kShapeFramePatternOffset, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    EXPECT_EQ(Draw(d), std::vector<std::string> { "line 0,0-38,18 000" });
    // Direction 1 takes the other diagonal, from bottom left to top right. The bottom end is now
    // the start, and it is still pulled in from 20 to 18.
    SetByte(d, kLineDirectionOffset, 1);
    EXPECT_EQ(Draw(d), std::vector<std::string> { "line 0,18-38,0 000" });
}

TEST_F(StaticObjects, AnObjectWithAnAppearanceGoesThroughItsInterfaceObjectFirst)
{
    std::vector<int16_t> kinds;
    const InterfaceObjectHandler saved = TheInterfaceObjectHandler();
    // The handler refers to the local kinds vector, so the saved one must be restored before this
    // test returns.
    TheInterfaceObjectHandler() = [&](IObjDrawRequest& o, VLookHandler*) {
        kinds.push_back(o.kind);
        // Both kinds return true, but only the rounded rectangle is reported as wholly drawn.
        o.drewWhole = o.kind == kIObjRoundRect;
        return true;
    };
    Handle round = Record(kKindRoundRect, TbRect { 0, 0, 40, 60 });
    SetLong(round, kShapeAppearanceOffset, 7);
    SetPattern(round, kShapeFramePatternOffset, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    EXPECT_TRUE(Draw(round).empty()) << "a rounded rectangle stops when the look drew it";
    Handle rect = Record(kKindRect, TbRect { 0, 0, 40, 60 });
    SetLong(rect, kShapeAppearanceOffset, 7);
    SetPattern(rect, kShapeFramePatternOffset, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    EXPECT_EQ(Draw(rect), std::vector<std::string> { "rect 0 0,0,40,60" }) << "a rectangle goes on";
    // The handler was asked once per object, in drawing order, including for the rectangle that
    // then drew itself.
    EXPECT_EQ(kinds, (std::vector<int16_t> { kIObjRoundRect, kIObjRect }));
    TheInterfaceObjectHandler() = saved;
}

TEST_F(StaticObjects, StaticTextDrawsItsTextInItsBox)
{
    std::vector<std::string> texts;
    // The text routine takes no captures, so it finds this test's vector through a static pointer
    // that is set again on each run.
    static std::vector<std::string>* sink;
    sink = &texts;
    table_.text = [](const char* text, int16_t count) { sink->push_back(std::string(text, size_t(count))); };
    Handle h = Record(kKindStaticText, TbRect { 0, 0, 16, 200 });
    // Five bytes and no terminating zero: the length has to come from the handle's size, and the
    // recorder likewise builds its string from the count.
    Handle text = TbHandleNew(5);
    std::memcpy(*text, "Hello", 5);
    SetLong(h, kTextHandleOffset, TbHandleTo32(text));
    SetWord(h, kTextJustOffset, 11);
    Draw(h);
    EXPECT_EQ(texts, std::vector<std::string> { "Hello" });
    TbHandleDispose(text);
}

} // namespace

namespace {

TEST(PrintedForms, ATextLowerThanOneLineMovesUpOnlyWhilePrinting)
{
    porttest::ScopedPort port(100, 100);
    TbFontInfo info;
    TbFontGetMetrics(&info);
    const int16_t line = int16_t(info.ascent + info.descent + info.leading);
    // Four pixels lower than one line of the current font, whatever that font measures.
    TbRect r { 50, 10, int16_t(50 + line - 4), 90 };
    FitRectToFontHeight(&r, 0, 0, 0);
    EXPECT_EQ(r.top, 50) << "on screen the rectangle stays";
    // A copy of the whole service table, since the next step changes the shared one in place.
    const DrawingHelperServices saved = TheDrawingHelperServices();
    TbPort* printing = &port.port();
    static TbPort* sPrinting;
    sPrinting = printing;
    // Reporting the test's own port as the printing port is all that differs between the two
    // calls. With a line of 16, for example, the rectangle 50 to 62 becomes 46 to 62: the bottom
    // stays and the top moves up.
    TheDrawingHelperServices().PrintingPort = [] { return sPrinting; };
    FitRectToFontHeight(&r, 0, 0, 0);
    EXPECT_EQ(r.top, r.bottom - line) << "printed: one line above its bottom";
    // Already taller than a line, so it must stay as it is even while printing.
    TbRect tall { 0, 0, 40, 90 };
    FitRectToFontHeight(&tall, 0, 0, 0);
    EXPECT_EQ(tall.top, 0);
    // Without this, later tests would be told they are printing, to a port that no longer exists.
    TheDrawingHelperServices() = saved;
}

} // namespace

namespace {

// Filled by the replacement picture drawer, which captures nothing and so needs a global.
std::vector<TbRect> gPictureRects;

TEST_F(StaticObjects, APictureIsScaledCentredOrTiledByItsPlacement)
{
    const TbPictureDrawer saved = TbPictureDrawerSet([](Handle, const TbRect& r) { gPictureRects.push_back(r); });
    // A picture whose header frame is 10 high and 20 wide (host order).
    Handle picture = TbHandleNewZeroed(12);
    const int16_t header[5] = { 12, 0, 0, 10, 20 };
    std::memcpy(*picture, header, 10);
    Handle h = Record(kKindPicture, TbRect { 0, 0, 30, 50 });
    SetLong(h, kPictureHandleOffset, TbHandleTo32(picture));
    // The object is 30 high and 50 wide, the picture 10 by 20. Placement 0 stretches it to the
    // object. Placement 1 centres it: (30 - 10) / 2 = 10 and (50 - 20) / 2 = 15. Placement 2 tiles
    // row by row in whole tiles, so the third column reaches 60, past the right edge at 50. The
    // value 7 behaves like 0.
    struct Case {
        int16_t placement;
        std::vector<std::string> rects;
    } const cases[] = {
        { 0, { "0,0,30,50" } },
        { 1, { "10,15,20,35" } },
        { 2, { "0,0,10,20", "0,20,10,40", "0,40,10,60", "10,0,20,20", "10,20,20,40", "10,40,20,60", "20,0,30,20",
                 "20,20,30,40", "20,40,30,60" } },
        { 7, { "0,0,30,50" } },
    };
    for (const Case& c : cases) {
        SetWord(h, kPicturePlacementOffset, c.placement);
        // Draw clears gLog but not this list, so it is emptied here for each placement.
        gPictureRects.clear();
        Draw(h);
        std::vector<std::string> got;
        for (const TbRect& r : gPictureRects)
            got.push_back(RectText(r));
        EXPECT_EQ(got, c.rects) << c.placement;
    }
    TbPictureDrawerSet(saved);
    TbHandleDispose(picture);
}

} // namespace
