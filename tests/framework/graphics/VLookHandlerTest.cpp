// The look handlers: the table, colours, fonts, metrics, the theme service's absence,
// and the standard controls of the Windows and Platinum looks drawn on the headless
// screen, saved as a PNG file and read back.
#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/graphics/CXPTheme.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/services/AppearanceServices.h"
#include "host/Display.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Fixture that makes the memory manager and the look handlers when the process has none and
// afterwards takes down just what it made itself. The tests therefore run alike alone or after
// code that had set these globals up, and each of them may call GetLookHandler straight away.
class Looks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before CreateMemoryMgr, since the global tells nothing about who made the manager
        // once one exists. The flag for the look handlers is taken before their creation for the
        // same reason.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the handlers were made while the memory manager
        // existed and go before it.
        if (madeLooks_)
            ReleaseLookHandlers();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    bool madeLooks_ = false, madeMemory_ = false;
};

// Copies one component into the three low bytes, so byte order does not matter: Grey(221) is
// 0xDDDDDD. The argument has to lie in 0 to 255, or its bits spill into the neighbouring
// component.
int32_t Grey(int v) { return v | v << 8 | v << 16; }

TEST_F(Looks, TheTableAndThePaintersNarrowedLooks)
{
    // Numbers outside the table are answered with the handler of look 6 instead of a null pointer.
    for (int32_t look : { 0, -1, 8 })
        EXPECT_EQ(GetLookHandler(look), GetLookHandler(6)) << look;
    EXPECT_EQ(GetLookHandler(6)->GetKind(), VLookHandler::kXP);
    EXPECT_NE(dynamic_cast<VWinLookHandler*>(GetLookHandler(6)), nullptr) << "the XP look is a Windows look";
    EXPECT_NE(GetLookHandler(2), GetLookHandler(3));
    VPainter p;
    // The painter narrows further than the table does. Looks 2 and 3 have handlers of their own in
    // the table, as checked above, yet a painter set to either of them draws with the handler of
    // look 6.
    for (int16_t look : { 2, 3, 7 }) {
        p.SetLook(look);
        EXPECT_EQ(p.GetLookHandler(), GetLookHandler(6)) << look;
    }
    for (int16_t look : { 1, 5 }) {
        p.SetLook(look);
        EXPECT_EQ(p.GetLookHandler(), GetLookHandler(4)) << look;
    }
    // The standard-colour service answers through the current look.
    int32_t rgb = 0;
    ASSERT_TRUE(LookStandardColor(17, &rgb));
    EXPECT_EQ(rgb, GetCurrentLookHandler()->GetColor(17));
    // Code 70 lies beyond the colour table, so the service reports failure through its result.
    EXPECT_FALSE(LookStandardColor(70, &rgb));
}

TEST_F(Looks, ColourTables)
{
    VLookHandler* win = GetLookHandler(2);
    VLookHandler* mac = GetLookHandler(1);
    VLookHandler* cop = GetLookHandler(4);
    // One expected colour per look and code. Values hold red in the lowest byte, so 0xC8D0D4 is
    // red 212, green 208, blue 200, and code 11 with 0xFF is pure red. The value -1 means that the
    // look has no colour for the code: code 37 is grey 238 in look 4 and absent in looks 1 and 2.
    struct Case {
        VLookHandler* look;
        int32_t code, rgb;
    } cases[] = {
        { cop, 38, Grey(221) }, { mac, 21, Grey(102) }, { cop, 21, Grey(136) }, { cop, 20, Grey(255) },
        { mac, 20, Grey(238) }, { cop, 53, 0x993333 }, { cop, 58, 0x880000 }, { mac, 36, 0xAAFFFF },
        { cop, 37, Grey(238) }, { mac, 37, -1 }, { win, 37, -1 }, { win, 11, 0xFF }, { cop, 15, 0xFF0FFF },
        { win, 17, 0xC8D0D4 }, { win, 21, Grey(128) }, { win, 20, Grey(255) }, { win, 33, 0xC8D0D4 },
        { win, 63, -1 }, { cop, 60, Grey(187) }, { cop, 46, Grey(85) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.look->GetColor(c.code), c.rgb) << "kind " << c.look->GetKind() << " code " << c.code;
    // Codes past the end and a negative one must give -1 from these three handlers, not a read
    // outside a table.
    for (VLookHandler* h : { win, mac, cop })
        for (int32_t code : { 66, 100, -1 })
            EXPECT_EQ(h->GetColor(code), -1) << code;
}

TEST_F(Looks, FontsMetricsAndPictureNames)
{
    VStr<31> name;
    int16_t size = 0;
    // Bold starts as true, so the EXPECT_FALSE after the first call also shows that GetFont writes
    // its output.
    bool bold = true, italic = true;
    ASSERT_TRUE(GetLookHandler(2)->GetFont(nullptr, 2, &name, &size, &bold, &italic));
    EXPECT_TRUE(name.EqualsCString("Tahoma"));
    EXPECT_EQ(size, 8);
    EXPECT_FALSE(bold);
    ASSERT_TRUE(GetLookHandler(2)->GetFont(nullptr, 6, &name, &size, &bold, &italic));
    EXPECT_TRUE(name.EqualsCString("Times New Roman"));
    EXPECT_EQ(size, 10);
    EXPECT_FALSE(GetLookHandler(2)->GetFont(nullptr, 8, &name, &size, &bold, &italic));
    // Another language than neutral, German, English or French: the message font.
    {
        VIntlMgr japanese;
        japanese.Load(1041);
        // Checked before the global is swapped, so that a language that failed to load cannot make
        // the fallback look right for the wrong reason.
        ASSERT_EQ(japanese.GetLanguage(), 1041);
        VIntlMgr* previous = gIntlMgr;
        gIntlMgr = &japanese;
        ASSERT_TRUE(GetLookHandler(2)->GetFont(nullptr, 6, &name, &size, &bold, &italic));
        gIntlMgr = previous;
        EXPECT_TRUE(name.EqualsCString("Tahoma"));
        EXPECT_EQ(size, 8);
    }
    // Which font kinds exist depends on the look: look 4 refuses kind 3, while look 2 answers
    // kinds 2 and 6 and refuses 8.
    EXPECT_FALSE(GetLookHandler(4)->GetFont(nullptr, 3, &name, &size, &bold, &italic));
    ASSERT_TRUE(GetLookHandler(4)->GetFont(nullptr, 0, &name, &size, &bold, &italic));
    EXPECT_TRUE(name.EqualsCString("Arial"));
    EXPECT_TRUE(bold);

    // Each row is look, metric kind and expected value. Kind 7 shows that the values belong to the
    // look: 16 in look 1 but 24 in look 4.
    struct Metric {
        int32_t look, kind, value;
    } metrics[] = { { 2, 0, 1 }, { 2, 2, 16 }, { 2, 11, 12 }, { 2, 12, 17 }, { 6, 6, 0 }, { 6, 12, 17 },
        { 1, 7, 16 }, { 4, 7, 24 }, { 4, 8, 22 }, { 4, 11, 0 }, { 2, 13, 0 } };
    for (const Metric& m : metrics)
        EXPECT_EQ(GetLookHandler(m.look)->GetMetric(m.kind), m.value) << m.look << " " << m.kind;

    VLookHandler* win = GetLookHandler(2);
    // The name joins a prefix of the look, the element (13 check box, 12 radio button) and the
    // state. State 3 shares the picture of state 0, and -99 stands for pushed and checked
    // together. Element 9, the push button, has no picture, so its name is null.
    EXPECT_STREQ(win->GetPictureName(13, 3), "WinCheckNormal");
    EXPECT_STREQ(win->GetPictureName(13, 0), "WinCheckNormal");
    EXPECT_STREQ(win->GetPictureName(12, -99), "WinRadioPushedChecked");
    EXPECT_STREQ(GetLookHandler(4)->GetPictureName(13, -94), "CopCheckDisabledMixed");
    EXPECT_EQ(win->GetPictureName(9, 0), nullptr);
}

TEST_F(Looks, TheThemeServiceIsAbsent)
{
    CXPTheme theme;
    EXPECT_FALSE(CXPTheme::IsAppThemed());
    // Without the service the two drawing calls fail with different values: the plain one gives
    // kThemeEFail, the extended one gives 1. A caller cannot test both results in the same way.
    EXPECT_EQ(theme.DrawThemeBackground(nullptr, 1, 1, nullptr, nullptr), kThemeEFail);
    EXPECT_EQ(theme.DrawThemeBackgroundEx(nullptr, 1, 1, nullptr, nullptr), 1);
    EXPECT_FALSE(theme.HasDrawThemeBackgroundEx());
    EXPECT_FALSE(CXPTheme::IsAppThemed());
    EXPECT_EQ(CXPTheme::GetLoadAttempts(), 1) << "loading is tried once only";
    // After a refused OpenClass the object must stay in its empty state, with a null handle and
    // class index 0, whichever index was asked for.
    for (int32_t index : { 13, -1, 1 }) {
        EXPECT_FALSE(theme.OpenClass(0, index)) << index;
        EXPECT_EQ(theme.GetHandle(), nullptr);
        EXPECT_EQ(theme.GetClassIndex(), 0);
    }
    // Themed or not, the XP look draws and measures as the Windows look.
    EXPECT_EQ(GetLookHandler(6)->GetMetric(11), GetLookHandler(2)->GetMetric(11));
}

TEST_F(Looks, EveryElementInEveryStateDrawsInsideItsBox)
{
    // The plain states 0 to 5 and the block from -100 to -93. With 4 looks and 46 elements this
    // makes 2576 drawings, which is why SCOPED_TRACE names the combination in a failure.
    const int32_t states[] = { 0, 1, 2, 3, 4, 5, -100, -99, -98, -97, -96, -95, -94, -93 };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
    gdi::HDC dc = gdi::CreateSurfaceDC(surface);
    VStr<31> title("Title");
    // The sort direction travels by pointer, 1 for up and 2 for down. Only the header elements 39
    // to 41 receive it below; the others get null.
    int16_t sortUp = 1;
    for (int16_t look : { 1, 2, 4, 6 }) {
        // Look 2 is mapped to handler 6 because a painter set to look 2 narrows to that handler as
        // well.
        VLookHandler* handler = GetLookHandler(look == 2 ? 6 : look);
        for (int32_t element = 0; element <= 45; ++element)
            for (int32_t state : states) {
                SCOPED_TRACE(::testing::Message() << "look " << look << " element " << element << " state " << state);
                gdi::RECT all { 0, 0, 60, 40 };
                // The surface is filled anew with magenta for each drawing, so any pixel of
                // another colour afterwards was drawn by this element in this state.
                gdi::HBRUSH magenta = gdi::CreateSolidBrush(gdi::RGB(255, 0, 255));
                gdi::FillRect(dc, &all, magenta);
                gdi::DeleteObject(magenta);
                {
                    // The painter lives in its own block and is gone before the pixels are read.
                    VPainter p(dc, true);
                    p.SetLook(look);
                    EXPECT_TRUE(handler->DrawElement(&p, element, state, 10, 8, 40, 24, &title,
                        element >= 39 && element <= 41 ? &sortUp : nullptr));
                }
                int inside = 0, outside = 0;
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 60; ++x) {
                        // The box given to DrawElement covers x 10 to 49 and y 8 to 31. The test
                        // below allows x up to 50 and y from 7 to 32, which leaves one spare
                        // column on the right and one spare row above and below.
                        bool changed = gdi::GetPixel(dc, x, y) != gdi::RGB(255, 0, 255);
                        // The Platinum drop arrow (30) reaches one pixel past its box.
                        bool in = x >= 10 && x <= 50 && y >= 7 && y <= 32;
                        (in ? inside : outside) += changed;
                    }
                EXPECT_EQ(outside, 0);
                // Some combinations may leave the box untouched: element 23 outside the Platinum
                // kind, and the Platinum arrows 26 to 29 in state -93. They are excused only from
                // having ink; drawing outside the box still fails.
                bool blank = element == 23 && handler->GetKind() != VLookHandler::kPlatinum;
                blank = blank || (handler->GetKind() == VLookHandler::kPlatinum && state == -93 && element >= 26 && element <= 29);
                if (!blank) {
                    EXPECT_GT(inside, 0);
                }
            }
    }
    gdi::DeleteDC(dc);
    cairo_surface_destroy(surface);
}

TEST_F(Looks, WindowsFieldsGrippersArrowsAndHeaders)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    gdi::HDC dc = gdi::CreateSurfaceDC(surface);
    VLookHandler* win = GetLookHandler(2);
    int16_t down = 2;
    {
        // The four elements take separate parts of one surface, so each can be probed by fixed
        // coordinates without another one covering it.
        VPainter p(dc, true);
        p.SetLook(2);
        win->DrawElement(&p, 4, 0, 0, 0, 20, 20, nullptr, nullptr);   // sunken field
        win->DrawElement(&p, 14, 0, 30, 0, 6, 20, nullptr, nullptr);  // vertical gripper
        win->DrawElement(&p, 26, 0, 0, 30, 16, 16, nullptr, nullptr); // left arrow
        win->DrawElement(&p, 39, 0, 20, 30, 40, 16, nullptr, &down);  // header, sorted down
    }
    auto at = [&](int x, int y) { return int32_t(gdi::GetPixel(dc, x, y)); };
    // The sunken field has two nested edges, each one pixel wide: colour 21 outside 10 at the top
    // left, 20 outside 19 at the bottom right. Colour 27 fills the middle.
    EXPECT_EQ(at(0, 0), win->GetColor(21));
    EXPECT_EQ(at(1, 1), win->GetColor(10));
    EXPECT_EQ(at(19, 19), win->GetColor(20));
    EXPECT_EQ(at(18, 18), win->GetColor(19));
    EXPECT_EQ(at(8, 8), win->GetColor(27));
    // The ridge: white on its left, shadow on its right.
    EXPECT_EQ(at(32, 5), win->GetColor(0));
    EXPECT_EQ(at(34, 5), win->GetColor(21));
    // The arrow's point and its widest column in colour 10; the face around it.
    EXPECT_EQ(at(6, 38), win->GetColor(10));
    // In the box at (0, 30) the point lies at (6, 38). Three columns further right, at x 9, the
    // arrow reaches three rows up to y 35, so a wrong slope or a shifted centre misses one of the
    // two probes.
    EXPECT_EQ(at(9, 35), win->GetColor(10));
    EXPECT_EQ(at(4, 38), win->GetColor(17));
    // The downward triangle: seven pixels wide on top, one at the bottom.
    int tx = 20 + 40 - 12 - 7, ty = 30 + (16 - 4) / 2;
    // With these numbers tx is 41 and ty is 36. The top row covers x 41 to 47, and the tip three
    // rows lower is the single pixel (44, 39), with plain face at (43, 39).
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(at(tx + i, ty), win->GetColor(21)) << i;
    EXPECT_EQ(at(tx + 3, ty + 3), win->GetColor(21));
    EXPECT_EQ(at(tx + 2, ty + 3), win->GetColor(17));
    gdi::DeleteDC(dc);
    cairo_surface_destroy(surface);
}

// The states drawn, left to right.
const int32_t kStates[] = { 0, 1, 2, 3, -100, -99, -97, -96, -95, -94 };
constexpr int kCell = 40, kRowHeight = 24;

TEST_F(Looks, ControlsOfTheWindowsAndPlatinumLooksOnTheScreen)
{
    // The display has to run before a frame can be made, and the frame gives the screen surface
    // its size, here 400 x 144 pixels.
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    const int width = kCell * 10, height = kRowHeight * 6;
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, width, height }, "looks", false), 0);
    cairo_surface_t* screen = HostDisplayScreenSurface();
    ASSERT_NE(screen, nullptr);
    gdi::HDC dc = gdi::CreateSurfaceDC(screen);
    {
        VPainter p(dc, true);
        VStr<31> title("OK");
        // Rows: Windows check box, radio, push button; then the same in Platinum.
        for (int look = 0; look < 2; ++look) {
            // Looks 6 and 4 are the ones the painter does not narrow to something else, so the
            // handlers read back below are the same ones that draw here.
            p.SetLook(look == 0 ? 6 : 4);
            for (int i = 0; i < 10; ++i) {
                // The second look starts three rows lower, at y 72. Ten states of 40 pixels each
                // fill the width exactly.
                int x = i * kCell, y = look * 3 * kRowHeight;
                p.DrawThemeElement(13, kStates[i], x, y, kCell, kRowHeight, nullptr, nullptr);
                p.DrawThemeElement(12, kStates[i], x, y + kRowHeight, kCell, kRowHeight, nullptr, nullptr);
                // The push button is inset by two pixels on each side and measures 36 x 20, so
                // that its edges do not touch those of the neighbouring cell. The probes below add
                // the same offset.
                p.DrawThemeElement(9, kStates[i], x + 2, y + 2 * kRowHeight + 2, kCell - 4, kRowHeight - 4, &title,
                    nullptr);
            }
        }
    }
    gdi::DeleteDC(dc);
    testsupport::TempDir dir;
    std::filesystem::path png = dir / "looks.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    // Setting this variable to a path keeps a copy of the picture for viewing, as the temporary
    // directory is not meant to last. The test does not depend on the result of this second save.
    if (const char* keep = std::getenv("SEVENQ_KEEP_LOOKS_PNG"))
        testsupport::SaveScreenPng(keep);
    // The display is shut down before the file is opened, so the checks below can rest only on
    // what was saved.
    HostDisplayDestroyFrame();
    HostDisplayStop();

    // What the file holds.
    cairo_surface_t* file = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(file), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(file), width);
    // An opaque PNG reads as RGB24; PixelAt reads ARGB32.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, file, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(file);
    // Swaps red and blue and drops alpha, because PixelAt has red in bits 16 to 23 while GetColor
    // has it in the lowest byte. A pixel 0xFFD4D0C8 becomes 0xC8D0D4.
    auto rgb = [&](int x, int y) {
        uint32_t p = testsupport::PixelAt(image, x, y);
        return int32_t((p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16);
    };
    VLookHandler* win = GetLookHandler(6);
    VLookHandler* cop = GetLookHandler(4);
    for (int i = 0; i < 10; ++i) {
        int32_t s = kStates[i];
        SCOPED_TRACE(::testing::Message() << "state " << s);
        // Splits the state code into independent properties. State -95 is on and disabled, -97 is
        // mixed and pushed, -96 is disabled only, and 0 and 3 have none of the four.
        bool on = s == 1 || s == -99 || s == -95;
        bool mixed = s == 2 || s == -97 || s == -94;
        bool disabled = s <= -94 && s >= -96;
        bool pushed = s == -100 || s == -99 || s == -97;
        int x = i * kCell;
        // Windows check box: a 13 x 13 box at x + 4, centred; the tick's centre column
        // (box column 6) has ink at row 5; the mixed bar fills row 6.
        int bx = x + 4, by = (kRowHeight - 13) / 2;
        // The box top is (24 - 13) / 2 = 5, so in the first cell the box runs from (4, 5) to (16,
        // 17), and these two probes are its opposite corners.
        EXPECT_EQ(rgb(bx, by), win->GetColor(21)) << "outer shadow edge";
        EXPECT_EQ(rgb(bx + 12, by + 12), win->GetColor(20)) << "outer light edge";
        int32_t inside = pushed || disabled ? win->GetColor(17) : win->GetColor(27);
        EXPECT_EQ(rgb(bx + 2, by + 2), inside);
        int32_t mark = disabled ? win->GetColor(21) : mixed ? win->GetColor(21) : win->GetColor(10);
        EXPECT_EQ(rgb(bx + 3, by + 6), on ? mark : mixed ? mark : inside) << "tick or bar";
        // Row 7 tells the two marks apart: the tick has ink here, but the mixed bar fills row 6
        // only, so a mixed box shows its inside colour.
        EXPECT_EQ(rgb(bx + 6, by + 7), on ? mark : inside);
        // Windows radio: the dot at the centre.
        int ry = kRowHeight + (kRowHeight - 13) / 2;
        // The radio button has no separate mixed shape. On and mixed both put the dot at the
        // centre and differ only in its colour.
        EXPECT_EQ(rgb(bx + 6, ry + 6), on || mixed ? mark : inside) << "radio dot";
        // Windows push button: the face, the title's pixels somewhere in its middle,
        // and the bevel's bottom-right edge: colour 10 raised, 20 pushed in.
        int py = 2 * kRowHeight + 2, pw = kCell - 4, ph = kRowHeight - 4;
        // The face, checkered over white while on or mixed.
        if (s == 1 || s == 2 || s == -97)
            EXPECT_TRUE(rgb(x + 5, py + 3) == win->GetColor(17) || rgb(x + 5, py + 3) == 0xFFFFFF);
        else
            EXPECT_EQ(rgb(x + 5, py + 3), win->GetColor(17));
        // The bevel does not follow the pushed flag. State 1 looks pressed in although it is only
        // on, while -97 is pushed and mixed and still has the raised edges.
        bool in = s == 1 || s == -100 || s == -99;
        EXPECT_EQ(rgb(x + 2 + pw - 1, py + ph - 1), in ? win->GetColor(20) : win->GetColor(10));
        EXPECT_EQ(rgb(x + 2, py), in ? win->GetColor(10) : win->GetColor(20));
        // Glyph positions depend on the font, so a single pixel in exactly the text colour is
        // enough. Only states -96 and 2 use colour 29; the disabled states -95 and -94 keep 25.
        bool ink = false;
        for (int yy = py + 4; yy < py + ph - 4; ++yy)
            for (int xx = x + 8; xx < x + pw - 4; ++xx)
                ink = ink || rgb(xx, yy) == (s == -96 || s == 2 ? win->GetColor(29) : win->GetColor(25));
        EXPECT_TRUE(ink) << "the title";

        // Platinum check box: 12 x 12, framed in colour 10 (43 disabled), inside 38
        // (43 pushed, 39 disabled).
        int cy = 3 * kRowHeight + (kRowHeight - 12) / 2;
        EXPECT_EQ(rgb(bx, cy), disabled ? cop->GetColor(43) : cop->GetColor(10));
        // Pushed is tested before disabled. No state in the list has both, so the order decides
        // nothing here.
        int32_t cinside = pushed ? cop->GetColor(43) : disabled ? cop->GetColor(39) : cop->GetColor(38);
        EXPECT_EQ(rgb(bx + 5, cy + 3), cinside);
        int32_t cmark = disabled ? cop->GetColor(43) : mixed ? cop->GetColor(45) : cop->GetColor(10);
        // Here the mark covers the same point for on and mixed, so only its colour separates them:
        // 10 against 45, or 43 for either when disabled.
        EXPECT_EQ(rgb(bx + 5, cy + 6), on || mixed ? cmark : cinside);
        // Platinum push button: face 38 (43 in states 1 and -97).
        int qy = 5 * kRowHeight + 2;
        // States -100 and -99 are pushed but keep the light face 38; the edge checked next is what
        // shows them as pressed.
        EXPECT_EQ(rgb(x + 2 + 3, qy + 3), s == 1 || s == -97 ? cop->GetColor(43) : cop->GetColor(38));
        EXPECT_EQ(rgb(x + 2 + pw - 1, qy + ph - 1),
            s == -96 ? cop->GetColor(42) : s == 1 || s == 4 || s == -100 || s == -99 ? cop->GetColor(47) : cop->GetColor(10));
    }
    cairo_surface_destroy(image);
}

} // namespace
