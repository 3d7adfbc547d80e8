// A form of fields and controls drawn headless in look 6, composited onto the screen
// and saved as PNG: read back from the file, each object shows at its rectangle, the
// default button has its ring and the disabled button its disabled look.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/entry/EntryFilters.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/runtime/VFormObject_Control.h"
#include "app/ProcessWindows.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/windows/VFrame.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "framework/views/VFrameTextEdit.h"
#include "host/TextEngine.h"
#include "host/Clock.h"
#include "toolbox/TextEditStyled.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace formtest;
using namespace formrec;

namespace {

// Builds the description of one form object for MakeForm. An object without a subtype or variable,
// like the field and the rounded rectangle below, leaves them at 0 and the empty string.
ObjectDesc Described(uint8_t kind, const std::string& name, TbRect rect, int16_t subtype = 0, const std::string& var = {})
{
    ObjectDesc s;
    s.kind = kind;
    s.name = name;
    s.rect = rect;
    s.subtype = subtype;
    s.variable = var;
    return s;
}

// Writes the title as a Pascal string straight into the control's record: a length byte, then the
// characters without a closing zero. "Check" becomes 5 followed by five letters. The record is not
// resized here, so it must already have room, and a title must stay within the 255 characters that
// one byte can count. The same call puts the control in look 6, so a control given no title here
// keeps the look MakeForm gave it.
void SetTitle(Handle h, const char* title)
{
    const uint8_t n = uint8_t(std::strlen(title));
    (*h)[kActiveControl.text] = char(n);
    std::memcpy(*h + kActiveControl.text + 1, title, n);
    SetWord(h, kActiveLookOffset, 6);
}

// Puts a view world on top of the control fixture. The update list is emptied once the world is
// made and again before it ends, so no update left by one test reaches the next, and TearDown
// undoes the steps of SetUp in reverse order.
class FormRender : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        world_.Make();
        EmptyUpdateList();
    }
    void TearDown() override
    {
        EmptyUpdateList();
        world_.End();
        ControlFixture::TearDown();
    }
    ViewWorld world_;
};

// The rectangles are in window coordinates in the order top, left, bottom, right, so kField is 24
// pixels high and 160 wide. The lowest objects end at row 184, and the test relies on that when it
// expects everything from row 200 down to be white.
const TbRect kField { 20, 20, 44, 180 }, kCheck { 60, 20, 80, 180 }, kRadio1 { 90, 20, 110, 180 },
    kRadio2 { 115, 20, 135, 180 }, kDefault { 160, 30, 184, 130 }, kRound { 20, 220, 80, 340 },
    kDisabled { 160, 170, 184, 270 };

TEST_F(FormRender, AFormOfControlsInLookSixShowsEachObjectTheRingAndTheDisabledLook)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 500, 400 }, "7Q", false), 0);
    {
        // The number 1 ties this form to RefTo(1) in LoadForm below. The first object list is
        // empty and the seven objects stand in the second, which goes with the SetCurrentPage(1)
        // made after loading.
        AddForm(1, [] {
            Handle form = MakeForm({ {},
                                       { Described(kKindField, "field", kField), Described(kKindActive, "check", kCheck, 4, "vCheck"),
                                           Described(kKindActive, "one", kRadio1, 3, "vOne"),
                                           Described(kKindActive, "two", kRadio2, 3, "vTwo"),
                                           Described(kKindActive, "ok", kDefault, 28, "vOK"),
                                           Described(kKindRoundRect, "round", kRound),
                                           Described(kKindActive, "cancel", kDisabled, 2, "vCancel") } },
                0);
            // Turns on the field's frame. The later check of the pixel on the field's left edge
            // depends on it, as an empty field has nothing else to show there.
            SetByte(FindObjectByName(form, PString("field")), kFieldFrameFlagOffset, 1);
            SetTitle(FindObjectByName(form, PString("check")), "Check");
            SetTitle(FindObjectByName(form, PString("one")), "One");
            SetTitle(FindObjectByName(form, PString("two")), "Two");
            SetTitle(FindObjectByName(form, PString("ok")), "OK");
            SetTitle(FindObjectByName(form, PString("cancel")), "Cancel");
            // The rounded rectangle needs its filled flag, a pen of one by one pixel and solid
            // patterns, with all eight bytes 0xFF. With a sparser pattern the pixel probed in its
            // middle could be white instead of magenta.
            Handle round = FindObjectByName(form, PString("round"));
            SetByte(round, kShapeFilledOffset, 1);
            SetWord(round, kShapePenWidthOffset, 1);
            SetWord(round, kShapePenHeightOffset, 1);
            for (int i = 0; i < 8; ++i) {
                (*round)[kShapeFillPatternOffset + i] = char(0xFF);
                (*round)[kShapeFramePatternOffset + i] = char(0xFF);
            }
            // Classic magenta on white.
            SetLong(round, kShapeColorsOffset, (6u << 16) | 0u);
            return form;
        });
        // The variables get their values before the form is loaded and drawn, so the check box and
        // the first radio button are on and the second radio button is off in the picture.
        SetVar("vCheck", 1);
        SetVar("vOne", 1);
        SetVar("vTwo", 0);
        SetVar("vOK", 0);
        SetVar("vCancel", 0);
        // The window covers 60 to 460 across and 80 to 340 down, which lies wholly inside the 500
        // by 400 frame, so each pixel of the form can be read from the screen. The pixel helper
        // below adds the same 60 and 80; move the window and both must change.
        auto* window = new VFormWindow(nullptr, 5, false, false, false);
        window->SetPosition(60, 80, 0);
        window->SetSize(400, 260, 0);
        window->SetShown(true);
        auto context = std::make_unique<VFormContext>(nullptr, false, window);
        ASSERT_TRUE(context->LoadForm(RefTo(1), false));
        context->SetCurrentPage(1);
        context->SetWindowContentOrigin(0, 0);
        context->SetWindowContentWidth(400);
        context->SetWindowContentHeight(260);
        context->UpdateExtent(true);
        auto* cancel = dynamic_cast<VFormObject_Control*>(
            RuntimeObjectOf(FindObjectByName(context->Form(), PString("cancel"))));
        ASSERT_NE(cancel, nullptr);
        // The button is disabled on its runtime object and not in the form's record, so this has
        // to come after LoadForm and before the drawing below.
        cancel->SetDisabled(true);
        // The rectangle has the height before the width: bottom 260, right 400. It covers the
        // whole content, so DrawNow paints all objects and not just a part that happened to be
        // invalid.
        InvalidateWindowRect(context->GetToolboxWindow(), TbRect { 0, 0, 260, 400 });
        ASSERT_TRUE(context->DrawNow());

        // DrawNow has painted the window only. Marking the screen as changed and compositing bring
        // that picture onto the screen surface, which is what gets saved.
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        const std::filesystem::path png = std::filesystem::temp_directory_path() / "7q-form-controls.png";
        ASSERT_TRUE(testsupport::SaveScreenPng(png));
        // The checks read the saved file back instead of the surface in memory, so they cover the
        // writing of the PNG as well as the drawing.
        cairo_surface_t* saved = testsupport::LoadPngArgb(png);
        ASSERT_NE(saved, nullptr);
        // Turns window coordinates into screen coordinates and drops the alpha byte, so colours
        // compare as 0xRRGGBB. For instance at(20, 30) reads the screen pixel (80, 110).
        auto at = [&](int x, int y) { return testsupport::PixelAt(saved, 60 + x, 80 + y) & 0xFFFFFF; };
        // Counts the pixels of a rectangle that pass a test. Bottom and right are exclusive, as in
        // the rectangles themselves, so kField gives 24 x 160 = 3840 pixels to look at.
        auto count = [&](const TbRect& r, auto&& test) {
            int n = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    n += test(at(x, y)) ? 1 : 0;
            return n;
        };
        auto notWhite = [](uint32_t p) { return p != 0xFFFFFF; };
        // Dark means that red, green and blue are all below 0x50: 0x4F4F4F counts and 0x505050
        // does not. This takes in softened edges of black letters but leaves out lighter greys.
        auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50; };
        // Moves each side outward by d, or inward when d is negative. kDefault { 160, 30, 184, 130
        // } becomes { 158, 28, 186, 132 } for 2 and { 163, 33, 181, 127 } for -3.
        auto grow = [](TbRect r, int16_t d) { return TbRect { int16_t(r.top - d), int16_t(r.left - d), int16_t(r.bottom + d), int16_t(r.right + d) }; };

        // Every object shows at its rectangle and nothing spills far beyond it.
        for (const TbRect& r : { kField, kCheck, kRadio1, kRadio2, kDefault, kRound, kDisabled })
            EXPECT_GT(count(r, notWhite), 0) << r.top << "," << r.left;
        EXPECT_EQ(count(TbRect { 200, 0, 260, 400 }, notWhite), 0) << "below the objects the form is white";
        // The 6 is the number stored in the upper word of the shape's colours above. The colour's
        // channels have 16 bits, so the shifts by 8 keep the high byte of each before they are
        // packed as 0xRRGGBB.
        const RGBColor magenta = TbClassicColor(ClassicDrawingConstant(6, false), false);
        EXPECT_EQ(at(kRound.left + 60, kRound.top + 30),
            (uint32_t(magenta.red >> 8) << 16) | (uint32_t(magenta.green >> 8) << 8) | uint32_t(magenta.blue >> 8))
            << "the rounded rectangle is filled in its colour";
        EXPECT_EQ(at(kRound.left, kRound.top), 0xFFFFFFu) << "its corners are rounded";
        // The field's sunken frame, and the look's marks of the check box and radio buttons.
        EXPECT_NE(at(kField.left, kField.top + 10), 0xFFFFFFu);
        // The check box is split at 20 pixels from its left edge: columns 20 to 39 must hold the
        // mark and columns 40 to 179 the title. One count over the whole rectangle would pass with
        // either of them missing.
        EXPECT_GT(count(TbRect { kCheck.top, kCheck.left, kCheck.bottom, int16_t(kCheck.left + 20) }, dark), 0);
        EXPECT_GT(count(TbRect { kCheck.top, int16_t(kCheck.left + 20), kCheck.bottom, kCheck.right }, dark), 0)
            << "the title";

        // The ring: a black frame two pixels outside the default button, none around the
        // disabled one.
        const TbRect ring = grow(kDefault, 2), noRing = grow(kDisabled, 2);
        // The grown rectangle is { 158, 28, 186, 132 }. Its sides are probed at half height, row
        // 172, in columns 28 and 131; the right edge is exclusive, hence the minus 1. The top is
        // probed at row 158, column 80, away from the corners.
        EXPECT_EQ(at(ring.left, kDefault.top + 12), 0x000000u);
        EXPECT_EQ(at(ring.right - 1, kDefault.top + 12), 0x000000u);
        EXPECT_EQ(at(kDefault.left + 50, ring.top), 0x000000u);
        EXPECT_EQ(at(noRing.left, kDisabled.top + 12), 0xFFFFFFu);
        EXPECT_EQ(at(kDisabled.left + 50, noRing.top), 0xFFFFFFu);

        // The disabled look: the enabled button's title is black, the disabled one's is
        // embossed in grey and white, no black in its face.
        const TbRect inner = grow(kDefault, -3), innerDisabled = grow(kDisabled, -3);
        // Both faces are shrunk by 3 pixels first, so that dark lines of a button's border are not
        // counted as part of its title.
        EXPECT_GT(count(inner, dark), 0);
        EXPECT_EQ(count(innerDisabled, dark), 0);
        const gdi::COLORREF shadow = gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
        // A COLORREF keeps red in its lowest byte while the pixels here have it in the highest, so
        // red and blue change places: 0x112233 becomes 0x332211.
        const uint32_t grey = ((shadow & 0xFF) << 16) | (shadow & 0xFF00) | ((shadow >> 16) & 0xFF);
        EXPECT_GT(count(innerDisabled, [&](uint32_t p) { return p == grey; }), 0);
        cairo_surface_destroy(saved);
        // The picture is deleted only when all checks have passed. After a failure it stays on
        // disk, and the added message tells where to find it.
        if (!HasFailure())
            std::filesystem::remove(png);
        else
            ADD_FAILURE() << "the screen is kept in " << png;
    }
    // The block has ended, so the context is already destroyed when the frame it was drawn on goes
    // away. Keep the context inside the block for this order to hold.
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

} // namespace

namespace {

// A text shown without an entry editor is laid out whole by the measuring editor: the
// words after the first 255 characters are drawn too.
TEST_F(FormRender, ATextShownWithoutAnEditorIsDrawnWhole)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 500, 400 }, "7Q", false), 0);
    {
        // Wide enough that the words and the line after them fit its height in any sans font.
        const TbRect area { 20, 20, 220, 380 };
        // The control is bound to vLong, so a new value in that variable is all that is needed to
        // change what it draws.
        AddForm(2, [&] { return MakeForm({ {}, { Described(kKindActive, "shown", area, 1, "vLong") } }, 0); });
        auto* window = new VFormWindow(nullptr, 5, false, false, false);
        window->SetPosition(60, 80, 0);
        window->SetSize(400, 260, 0);
        window->SetShown(true);
        auto context = std::make_unique<VFormContext>(nullptr, false, window);
        ASSERT_TRUE(context->LoadForm(RefTo(2), false));
        context->SetCurrentPage(1);
        context->SetWindowContentOrigin(0, 0);
        context->SetWindowContentWidth(400);
        context->SetWindowContentHeight(260);
        auto* shown = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(FindObjectByName(context->Form(), PString("shown"))));
        ASSERT_NE(shown, nullptr);
        // Each word takes five characters, so the loop stops at 52 words and exactly 260
        // characters, just past the 255 that a length byte can count.
        std::string words;
        while (words.size() < 260)
            words += "word ";
        // Sets the text, draws the form and counts the pixels in the area that are not white.
        // KeptEditor must be null, since the test is about the drawing without an entry editor.
        // The checks are EXPECT and not ASSERT because the lambda returns a value, and a fatal
        // assertion can only stand in a function that returns void.
        auto ink = [&](const std::string& text) {
            LanguageValueRecord v = MakeText(text.data(), int32_t(text.size()));
            EXPECT_TRUE(SetVariable(kScopeProcess, v, PString("vLong"), 0));
            EXPECT_EQ(shown->KeptEditor(), nullptr);
            InvalidateWindowRect(context->GetToolboxWindow(), TbRect { 0, 0, 260, 400 });
            EXPECT_TRUE(context->DrawNow());
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            cairo_surface_t* screen = HostDisplayScreenSurface();
            // Flushing makes cairo finish any pending drawing before the pixels are read directly.
            cairo_surface_flush(screen);
            int n = 0;
            for (int y = area.top; y < area.bottom; ++y)
                for (int x = area.left; x < area.right; ++x)
                    n += (testsupport::PixelAt(screen, 60 + x, 80 + y) & 0xFFFFFF) != 0xFFFFFF;
            return n;
        };
        const int wordsOnly = ink(words);
        // Both texts share their first 260 characters, so if the drawing stopped at 255 the two
        // counts would be equal. The carriage return puts the added words on a line of their own,
        // where their ink comes on top of the first count.
        const int withMore = ink(words + "\rWWWW WWWW");
        EXPECT_GT(wordsOnly, 0);
        EXPECT_GT(withMore, wordsOnly + 50) << "the words after the 255th character are shown";
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

} // namespace

namespace {

TEST_F(FormRender, TheMouseRestingOverAnObjectAsksForItsTipInsideTheWindowOnly)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 500, 400 }, "7Q", false), 0);
    {
        AddForm(3, [&] {
            Handle form = MakeForm({ {}, { Described(kKindActive, "tipped", kCheck, 4, "vCheck"),
                                           Described(kKindActive, "plain", kRadio1, 3, "vOne") } },
                0);
            // Three 16-bit numbers are copied into the record of "tipped" only. The object "plain"
            // is left as made, which gives the case of an object without a tip.
            const int16_t tips[3] = { 7, 8, 9 };
            std::memcpy(*FindObjectByName(form, PString("tipped")) + kActiveControl.tips, tips, sizeof tips);
            return form;
        });
        auto* window = new VFormWindow(nullptr, 5, false, false, false);
        window->SetPosition(60, 80, 0);
        window->SetSize(400, 260, 0);
        window->SetShown(true);
        auto context = std::make_unique<VFormContext>(nullptr, false, window);
        ASSERT_TRUE(context->LoadForm(RefTo(3), false));
        context->SetCurrentPage(1);
        std::vector<std::string> shown;
        // The hook stands in for the display of tips and writes each request down as one string,
        // so that a single comparison checks the object, the numbers, the place and how many
        // requests came.
        TheControlServices().ShowTip = [&](VFormObject_Control& o, const int16_t tips[3], int16_t table,
                                           int16_t field, const TbRect& bounds) {
            // The name comes back as a Pascal string: name[0] is the length and the characters
            // start at name[1]. The 32 bytes hold up to 31 characters.
            uint8_t name[32];
            Name(o.Record(), kNameOffset, name);
            shown.push_back(std::string(reinterpret_cast<char*>(name + 1), name[0]) + " " + std::to_string(tips[0]) +
                            "," + std::to_string(tips[1]) + "," + std::to_string(tips[2]) + " " +
                            std::to_string(table) + "," + std::to_string(field) + " at " + std::to_string(bounds.top) +
                            "," + std::to_string(bounds.left));
        };
        auto object = [&](const char* name) {
            return RuntimeObjectOf(FindObjectByName(context->Form(), PString(name)));
        };
        const TbRect r = object("tipped")->GetBounds();
        // A point has its vertical part first, so this one is row 65, column 25, inside the check
        // box. The third call uses the same object with a point far outside the 400 by 260 window,
        // so only the position can keep its tip from being asked for.
        object("tipped")->TrackPointer(TbPoint { int16_t(kCheck.top + 5), int16_t(kCheck.left + 5) }, 0);
        object("plain")->TrackPointer(TbPoint { int16_t(kRadio1.top + 5), int16_t(kRadio1.left + 5) }, 0);
        object("tipped")->TrackPointer(TbPoint { 1000, 1000 }, 0);
        EXPECT_EQ(shown, std::vector<std::string> { "tipped 7,8,9 0,0 at " + std::to_string(r.top) + "," +
                                                    std::to_string(r.left) })
            << "an object without tip numbers and a point outside the window show nothing";
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

} // namespace

namespace {

// The window of these tests lies at (60, 80) on the screen.
constexpr int kWinH = 60, kWinV = 80;

// Shows a form with a single area in a window and keeps it open for the test. A test calls Open
// first, sets the text through the variable, and calls Shot to draw; the scroll bar and its range
// are looked at only after such a drawing.
class EntryAreaScreen : public FormRender {
protected:
    // Opens the display and loads form 4 with one object bound to vArea. With verticalBar the flag
    // is set in the area's entry properties, but no bar is expected until the area is drawn.
    void Open(int16_t subtype, const TbRect& area, bool verticalBar)
    {
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 500, 400 }, "7Q", false), 0);
        // Set only once both the display and its frame exist, so TearDown does not stop a display
        // that failed to start.
        display_ = true;
        AddForm(4, [&] { return MakeForm({ {}, { Described(kKindActive, "area", area, subtype, "vArea") } }, 0); });
        window_ = new VFormWindow(nullptr, 5, false, false, false);
        window_->SetPosition(kWinH, kWinV, 0);
        window_->SetSize(400, 260, 0);
        window_->SetShown(true);
        context_ = std::make_unique<VFormContext>(nullptr, false, window_);
        ASSERT_TRUE(context_->LoadForm(RefTo(4), false));
        context_->SetCurrentPage(1);
        context_->SetWindowContentOrigin(0, 0);
        context_->SetWindowContentWidth(400);
        context_->SetWindowContentHeight(260);
        area_ = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(FindObjectByName(context_->Form(), PString("area"))));
        ASSERT_NE(area_, nullptr);
        if (verticalBar) {
            Handle props = area_->EntryProperties(true);
            ASSERT_NE(props, nullptr);
            (*props)[kEntryVerticalBarOffset] = 1;
        }
    }
    void TearDown() override
    {
        // The context goes first, while the display it draws on still exists, and the view world
        // of the base class ends last.
        context_.reset();
        if (display_) {
            HostDisplayDestroyFrame();
            HostDisplayStop();
        }
        FormRender::TearDown();
    }
    // Changes the variable only and draws nothing. A test that wants the picture or the bar's
    // range to follow the new text must call Shot afterwards.
    void SetText(const std::string& text)
    {
        LanguageValueRecord v = MakeText(text.data(), int32_t(text.size()));
        EXPECT_TRUE(SetVariable(kScopeProcess, v, PString("vArea"), 0));
    }
    // Draws the form and answers the screen's pixels of a window rectangle, row by row.
    std::vector<uint32_t> Shot(const TbRect& r)
    {
        // The whole window is drawn again whatever rectangle is asked for. The result has no
        // header, so callers find a pixel with the rectangle's width: in a shot 200 pixels wide,
        // column 5 of row 2 is at index 405.
        InvalidateWindowRect(context_->GetToolboxWindow(), TbRect { 0, 0, 260, 400 });
        EXPECT_TRUE(context_->DrawNow());
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        cairo_surface_t* screen = HostDisplayScreenSurface();
        cairo_surface_flush(screen);
        std::vector<uint32_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.push_back(testsupport::PixelAt(screen, kWinH + x, kWinV + y) & 0xFFFFFF);
        return out;
    }
    static int Ink(const std::vector<uint32_t>& pixels)
    {
        return int(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0xFFFFFF; }));
    }
    bool display_ = false;
    VFormWindow* window_ = nullptr;
    std::unique_ptr<VFormContext> context_;
    // Points to an object of the form loaded in context_, so it must not be used once the context
    // is reset.
    VFormObject_Control* area_ = nullptr;
};

TEST_F(EntryAreaScreen, AScrollBarIsDrawnBesideTheTextAndItsArrowsAndPagesMoveTheText)
{
    const TbRect area { 20, 20, 120, 220 };
    Open(1, area, true);
    std::string text;
    // The last line has no carriage return after it, so the text has 30 lines and not an empty
    // 31st that would change the scroll range.
    for (int i = 1; i <= 30; ++i)
        text += "Line " + std::to_string(i) + (i < 30 ? "\r" : "");
    SetText(text);
    const int width = 220 - 20;
    const std::vector<uint32_t> before = Shot(area);
    TbControl* bar = area_->ScrollBar();
    ASSERT_NE(bar, nullptr) << "a shown area asking for a vertical bar has one";
    // The bar begins where the area ends, so shots of the area contain text alone and can be
    // compared without the moving thumb.
    EXPECT_EQ(bar->rect.left, area.right);
    EXPECT_EQ(bar->rect.top, area.top);
    EXPECT_EQ(bar->rect.bottom, area.bottom);
    const int barWidth = bar->rect.right - bar->rect.left;
    EXPECT_GT(barWidth, 8);
    EXPECT_GT(bar->maximum, 20) << "the range is the text's lines less those the box shows";
    EXPECT_GT(Ink(Shot(bar->rect)), barWidth * 20) << "the bar is drawn on the screen";
    EXPECT_GT(Ink(before), 200);
    // The line pitch of the layout the text was drawn with.
    const std::vector<host::TextLine>& lines = SharedMeasuringEditor().GetNative()->engine.Lines();
    ASSERT_GT(lines.size(), 2u);
    // The pitch is measured from two neighbouring lines because it depends on the font at hand;
    // tops of 0 and 13 give 13. It is copied as a number at once, since lines refers to the layout
    // inside a shared editor.
    const int pitch = lines[1].top - lines[0].top;
    ASSERT_GT(pitch, 5);

    // The down arrow held for two more rounds of the tracker: three lines.
    const TbPoint down { int16_t(area.bottom - barWidth / 2), int16_t(area.right + barWidth / 2) };
    {
        // The script takes screen positions with the horizontal part first, while Click takes a
        // window point with the vertical part first. The press itself moves one line and the two
        // scripted rounds move one each, which makes three.
        ScriptedMouse mouse({ { int16_t(kWinH + down.h), int16_t(kWinV + down.v) },
            { int16_t(kWinH + down.h), int16_t(kWinV + down.v) } });
        ScriptedMouse::MoveTo(int16_t(kWinH + down.h), int16_t(kWinV + down.v));
        area_->Click(down, false);
    }
    EXPECT_EQ(area_->FirstVisibleLine(), 3);
    EXPECT_EQ(Word(area_->Record(), kActiveControl.firstLine), 3) << "kept in the object record";
    const std::vector<uint32_t> after = Shot(area);
    // What was three lines down is now at the top of the box.
    const int shift = 3 * pitch, rows = (area.bottom - area.top) - shift - 4;
    // With a pitch of 13 the shift is 39 and rows is 100 - 39 - 4 = 57. Row 56 is then compared
    // with row 95 of the first shot, still inside its 100 rows, and the 4 rows left out keep the
    // box's lower edge out of the comparison.
    ASSERT_GT(rows, 10);
    int same = 0, differs = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            // The first count compares with the old picture three lines lower, the second with the
            // same place in the old picture. The second is needed because mostly white pictures
            // match almost anywhere.
            same += after[size_t(y * width + x)] == before[size_t((y + shift) * width + x)];
            differs += after[size_t(y * width + x)] != before[size_t(y * width + x)];
        }
    // The product comes before the division, so integer arithmetic keeps the 98 percent: 57 x 200
    // pixels give a limit of 11172.
    EXPECT_GT(same, rows * width * 98 / 100) << "the text moved up by three lines";
    EXPECT_GT(differs, 50);

    // A click in the page part below the thumb moves a box of lines; the wheel goes back.
    const TbPoint page { int16_t(area.bottom - barWidth - 4), down.h };
    {
        // An empty script reports the button as up at each poll, so the click makes one page step
        // and no repeats.
        ScriptedMouse mouse({});
        area_->Click(page, false);
    }
    // The bar's refCon holds the number of lines the box shows, which is the size of a page step.
    EXPECT_EQ(area_->FirstVisibleLine(), 3 + bar->refCon);
    area_->MouseWheel(int16_t(100));
    EXPECT_EQ(area_->FirstVisibleLine(), 0) << "never above the first line";
    EXPECT_EQ(Shot(area), before);

    // A new record starts at the top; hiding frees the bar.
    area_->MouseWheel(int16_t(-2));
    EXPECT_EQ(area_->FirstVisibleLine(), 2);
    area_->PrepareForRecord(true);
    EXPECT_EQ(area_->FirstVisibleLine(), 0);
    area_->Hide(0);
    EXPECT_EQ(area_->ScrollBar(), nullptr);
}

TEST(TextScrollRange, TheLargestFirstLineKeepsTheOffsetInSixteenBits)
{
    // The wanted value is 0 for a text shorter than the box, and otherwise the smaller of lines -
    // rows + 1 and 32767 / lineHeight. For 5000 lines of 13 pixels that is 2520 and not 4994. Zero
    // rows or zero height count as 1, so the last case is cut from 40000 to 32767.
    struct Case {
        int32_t lines, rows, lineHeight, want;
    } cases[] = {
        { 0, 7, 13, 0 },        // an empty text
        { 3, 7, 13, 0 },        // shorter than the box
        { 7, 7, 13, 1 },        // the one rule: lines - rows + 1
        { 30, 7, 13, 24 },
        { 5000, 7, 13, 2520 },  // 2520 x 13 = 32760, the next line would pass 32767
        { 5000, 7, 1, 4994 },
        { 10, 0, 13, 10 },      // a box lower than a line still shows one
        { 40000, 1, 0, 32767 }, // no line height: one pixel
    };
    for (const Case& c : cases) {
        const int32_t got = VFormObject_Control::MaximumFirstLine(c.lines, c.rows, c.lineHeight);
        EXPECT_EQ(got, c.want) << c.lines << " lines, " << c.rows << " rows, " << c.lineHeight << " px";
        // The product is taken in 64 bits, so a result that is far too large cannot wrap around
        // and slip under the limit.
        EXPECT_LE(int64_t(got) * std::max(1, c.lineHeight), 32767);
    }
}

// The bar at its limits, clicked as a user clicks it: a short text does not scroll,
// the up arrow at the first line does nothing, page down stops at the last page, and a
// text too long for a 16-bit offset scrolls only as far as the offset holds.
TEST_F(EntryAreaScreen, TheBarStopsAtItsLimits)
{
    const TbRect area { 20, 20, 120, 220 };
    Open(1, area, true);
    auto text = [](int lines) {
        std::string t;
        for (int i = 1; i <= lines; ++i)
            t += "L" + std::to_string(i) + (i < lines ? "\r" : "");
        return t;
    };
    // The mouse exists only for the one click, and its empty script ends the press at the first
    // poll. Each call is therefore exactly one step of the arrow or the page part.
    auto click = [&](TbPoint p) {
        ScriptedMouse mouse({});
        ScriptedMouse::MoveTo(int16_t(kWinH + p.h), int16_t(kWinV + p.v));
        area_->Click(p, false);
    };
    SetText(text(3));
    const std::vector<uint32_t> shortShot = Shot(area);
    TbControl* bar = area_->ScrollBar();
    ASSERT_NE(bar, nullptr);
    const int16_t barWidth = int16_t(bar->rect.right - bar->rect.left);
    // The arrows are taken to be as high as the bar is wide. With a width of 16 the up arrow is
    // clicked at row 28, the down arrow at row 112, and the page part at row 100, just above the
    // down arrow.
    const TbPoint up { int16_t(area.top + barWidth / 2), int16_t(area.right + barWidth / 2) };
    const TbPoint down { int16_t(area.bottom - barWidth / 2), up.h };
    const TbPoint pageDown { int16_t(area.bottom - barWidth - 4), up.h };
    EXPECT_EQ(bar->maximum, 0) << "three lines fit the box";
    click(down);
    EXPECT_EQ(area_->FirstVisibleLine(), 0) << "a short text cannot be scrolled";
    EXPECT_EQ(Shot(area), shortShot);

    SetText(text(30));
    // The shot is taken for its drawing and its pixels are dropped: the bar gets its new range
    // when the area is drawn.
    Shot(area);
    const int32_t rows = bar->refCon;
    EXPECT_EQ(bar->maximum, 30 - rows + 1);
    click(up);
    EXPECT_EQ(area_->FirstVisibleLine(), 0) << "the up arrow at line 0";
    click(pageDown);
    EXPECT_EQ(area_->FirstVisibleLine(), rows);
    // Three lines more than the box: page down moves three, not a whole page.
    SetText(text(rows + 3));
    area_->MouseWheel(int16_t(100));
    Shot(area);
    // The range is (rows + 3) - rows + 1 = 4, whatever number of lines the font lets into the box.
    ASSERT_EQ(bar->maximum, 4);
    click(pageDown);
    EXPECT_EQ(area_->FirstVisibleLine(), 4) << "page down stops at the maximum";
    click(down);
    EXPECT_EQ(area_->FirstVisibleLine(), 4) << "the down arrow at the maximum";

    SetText(text(4000));
    Shot(area);
    EXPECT_LT(bar->maximum, 4000 - rows) << "clamped: 4000 lines would pass 32767 pixels";
    // Enough page-sized turns to pass the end of the text: with 7 rows it is 573 turns, or 4011
    // lines. The position must then rest at the maximum.
    for (int i = 0; i < 4000 / rows + 2; ++i)
        area_->MouseWheel(int16_t(-rows));
    ASSERT_EQ(area_->FirstVisibleLine(), bar->maximum);
    const int32_t line = area_->TextScrollOffset() / area_->FirstVisibleLine();
    EXPECT_LE(area_->TextScrollOffset(), 32767);
    EXPECT_GT(area_->TextScrollOffset() + line, 32767) << "the last line whose offset fits";
    EXPECT_GT(Ink(Shot(area)), 50) << "the last lines the offset reaches are shown";
}

TEST_F(EntryAreaScreen, AnAreaWithoutABarOrWithoutAVariableHasNone)
{
    const TbRect area { 20, 20, 120, 220 };
    Open(1, area, false);
    SetText("one\rtwo");
    Shot(area);
    EXPECT_EQ(area_->ScrollBar(), nullptr);
    // The flag is set here on an area already drawn without a bar, so the next drawing has to
    // notice the change and add one.
    Handle props = area_->EntryProperties(true);
    (*props)[kEntryVerticalBarOffset] = 1;
    Shot(area);
    EXPECT_NE(area_->ScrollBar(), nullptr);
    EXPECT_EQ(area_->ScrollBar()->maximum, 0) << "two lines fit: nothing to scroll";
}

TEST_F(EntryAreaScreen, AClickPlacesTheClassicEditorsCaretWhichIsDrawnAndBlinks)
{
    const TbRect area { 20, 20, 44, 260 };
    // The button is up at every poll; the test's clock drives the caret's blinking.
    ScriptedMouse mouse({});
    // A fixed start time before the window opens keeps the blinking independent of the real clock;
    // from here on time passes only when the test advances it.
    mouse.Clock().Set(1000000000);
    Open(0, area, false);
    SetText("alpha beta gamma");
    TbWindowSelect(context_->GetToolboxWindow());
    area_->BeginEntry(1);
    TbTextEdit* te = area_->ClassicEditor();
    ASSERT_NE(te, nullptr);
    ASSERT_EQ(area_->NativeEditor(), nullptr);
    ASSERT_TRUE(TbTextEditIsStyled(te)) << "in a window the classic editor lays out and draws";
    // A click just right of the left edge of "beta"'s "e" puts the caret before it.
    const TbPoint at = TbTextEditPointAt(te, 7);
    // In "alpha beta gamma" the b has offset 6 and the e offset 7. Clicking 4 pixels down and 1 to
    // the right of that position is inside the line and nearest to offset 7.
    const TbPoint click { int16_t(at.v + 4), int16_t(at.h + 1) };
    area_->Click(click, false);
    EXPECT_EQ(te->selStart, 7);
    EXPECT_EQ(te->selEnd, 7);
    // The caret is drawn where it stands: the pictures with and without it differ in a
    // thin column at the caret only.
    area_->Activate(true, false);
    ASSERT_TRUE(TbTextEditCaretShown(te));
    const std::vector<uint32_t> with = Shot(area);
    // One tick more than the blink interval makes the change due, but it happens only when DoIdle
    // runs.
    mouse.Clock().AdvanceTicks(kTbCaretTicks + 1);
    area_->DoIdle();
    ASSERT_FALSE(TbTextEditCaretShown(te)) << "the idle handler blinks it";
    const std::vector<uint32_t> without = Shot(area);
    const int width = area.right - area.left;
    // The start values are chosen so that two equal pictures leave maxX at -1 and fail the check
    // below. The remainder of the index by the width gives the column: at 240 pixels a row, index
    // 485 is column 5.
    int minX = width, maxX = -1;
    for (size_t i = 0; i < with.size(); ++i)
        if (with[i] != without[i]) {
            minX = std::min(minX, int(i % size_t(width)));
            maxX = std::max(maxX, int(i % size_t(width)));
        }
    ASSERT_GE(maxX, 0) << "the caret is drawn";
    EXPECT_LE(maxX - minX, 2);
    EXPECT_NEAR(area.left + minX, at.h, 2);
    EXPECT_GT(Ink(without), 50) << "the text is drawn";
    // A double click takes the word.
    area_->Click(click, true);
    // The selection runs from 6 up to but not including 10, the four letters of "beta" without the
    // space after it.
    EXPECT_EQ(te->selStart, 6);
    EXPECT_EQ(te->selEnd, 10);
    // Outside the editor nothing moves.
    EXPECT_FALSE(area_->ClickInEditor(TbPoint { 200, 10 }, false));
    area_->EndEntry(false);
    EXPECT_EQ(area_->ClassicEditor(), nullptr);
}

} // namespace

namespace {

// Record entry gives the control its classic record: laid out from the area's first
// visible line (moved up by the lines above it), shown in the area, inactive until the
// control activates it in the front window.
TEST_F(EntryAreaScreen, TheEntryLayersClassicRecordStartsAtTheFirstVisibleLine)
{
    const TbRect area { 20, 20, 44, 260 };
    // The factory is shared by all controls, so its old value is kept and put back at the end. The
    // new one must be in place before BeginEntry, which makes the editor.
    const auto saved = TheControlServices().NewClassicEditor;
    TheControlServices().NewClassicEditor = NewClassicEntryEditor;
    Open(0, area, false);
    SetText("one\rtwo\rthree");
    for (int16_t first : { 0, 2 }) {
        SetWord(area_->Record(), area_->Offsets().firstLine, first);
        area_->BeginEntry(1);
        TbTextEdit* te = area_->ClassicEditor();
        ASSERT_NE(te, nullptr);
        EXPECT_TRUE(TbTextEditIsStyled(te));
        EXPECT_EQ(te->viewRect.bottom - te->viewRect.top, area.bottom - area.top) << first;
        // The distance by which the text starts above the visible box. With the first line at 2
        // and lines of 13 pixels it is 26; the check asks for at least 10 a line so that it holds
        // for different fonts.
        const int16_t above = int16_t(te->viewRect.top - te->destRect.top);
        if (first == 0)
            EXPECT_EQ(above, 0);
        else
            EXPECT_GE(above, 2 * 10) << "two lines above the area";
        // The text rectangle is the view rectangle moved up with its height unchanged. A view from
        // 20 to 44 with 26 pixels above has the text from -6 to 18, and both ends differ by 26.
        EXPECT_EQ(te->viewRect.bottom - te->destRect.bottom, above);
        // The text has no closing zero to rely on, so the string is built with the length the
        // editor reports.
        EXPECT_EQ(std::string(*te->text, size_t(TbTextEditLength(te))), "one\rtwo\rthree");
        // Entry ends within each round, so the next BeginEntry makes a record from the new first
        // line instead of meeting one still in use.
        area_->EndEntry(false);
    }
    TheControlServices().NewClassicEditor = saved;
}

} // namespace

namespace {

// The width of the ink in a shot of `width` pixels a row.
int InkWidth(const std::vector<uint32_t>& pixels, int width)
{
    int minX = width, maxX = -1;
    for (size_t i = 0; i < pixels.size(); ++i)
        if ((pixels[i] & 0xFF) < 0x80) {
            minX = std::min(minX, int(i % size_t(width)));
            maxX = std::max(maxX, int(i % size_t(width)));
        }
    return maxX < 0 ? 0 : maxX - minX + 1;
}

// A text keeps its size when its entry begins: the record that takes the keys draws it
// as the object drew it before (a smaller text in entry was what users saw).
TEST_F(EntryAreaScreen, TheTextInEntryIsAsWideAsTheTextShownBefore)
{
    const TbRect area { 20, 20, 44, 300 };
    const auto saved = TheControlServices().NewClassicEditor;
    TheControlServices().NewClassicEditor = NewClassicEntryEditor;
    Open(0, area, false);
    SetWord(area_->Record(), area_->Offsets().fontSize, 9);
    SetText("Brunswick Hamburg");
    // Two pixels are taken off each side so that a frame around the area is not measured as text.
    // This leaves { 22, 22, 42, 298 }, 276 pixels wide.
    const TbRect inside { int16_t(area.top + 2), int16_t(area.left + 2), int16_t(area.bottom - 2), int16_t(area.right - 2) };
    const int width = inside.right - inside.left;
    const int shown = InkWidth(Shot(inside), width);
    ASSERT_GT(shown, 60) << "the text is drawn";
    area_->BeginEntry(1);
    TbTextEdit* te = area_->ClassicEditor();
    ASSERT_NE(te, nullptr);
    // An empty selection at the start keeps a highlight over the text from being measured as ink.
    TbTextEditSelectRange(te, 0, 0);
    const int entered = InkWidth(Shot(inside), width);
    // Both widths are measured on the screen with the same font, so the check needs no known
    // width. The 4 pixels allow for small differences, such as a caret at the start of the text.
    EXPECT_NEAR(entered, shown, 4) << "shown " << shown << " px wide, " << entered << " px in entry";
    area_->EndEntry(false);
    TheControlServices().NewClassicEditor = saved;
}

} // namespace
