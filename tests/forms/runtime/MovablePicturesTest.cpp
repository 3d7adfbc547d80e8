// Pictures shown "on background" in a picture variable, moved and given a transfer mode
// with real presses in a window on the headless screen: a drag of 3 pixels or more
// stores the offset in the picture's trailer and the picture is drawn there (read back
// from the screen); a smaller press changes nothing; a double-click opens the
// transfer-mode window, whose cell click commits the mode; the close box, escape and the
// current cell choose nothing; a picture in another format is only redrawn.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/runtime/MovablePictures.h"
#include "framework/graphics/GraphicsStart.h"
#include "forms/runtime/VFormWindow.h"
#include "app/ProcessWindows.h"
#include "host/Display.h"
#include "language/code/StructureHelpers.h"
#include "toolbox/Windows.h"

#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/framework/views/ViewWorld.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace formtest;
using namespace formrec;

namespace {

// A black picture of w x h pixels (one bits rectangle, 32 bits a pixel).
Handle BlackPicture(int16_t width, int16_t height)
{
    std::vector<uint8_t> b(10, 0);
    const int16_t header[5] = { 0, 0, 0, height, width };
    std::memcpy(b.data(), header, 10);
    auto w16 = [&](uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    auto w32 = [&](uint32_t v) {
        w16(v >> 16);
        w16(v & 0xFFFF);
    };
    auto rect = [&](int16_t t, int16_t l, int16_t bo, int16_t r) {
        w16(uint16_t(t));
        w16(uint16_t(l));
        w16(uint16_t(bo));
        w16(uint16_t(r));
    };
    w16(0x0011);
    w16(0x02FF);
    w16(0x0C00);
    for (int i = 0; i < 12; ++i)
        w16(i < 2 ? 0xFFFF : 0);
    w16(0x009A);
    w32(0xFF);
    w16(0x8000 | uint16_t(width * 4));
    rect(0, 0, height, width);
    w16(0);
    w16(1);
    w32(0);
    w32(0x00480000);
    w32(0x00480000);
    w16(16);
    w16(32);
    w16(3);
    w16(8);
    w32(0);
    w32(0);
    w32(0);
    rect(0, 0, height, width);
    rect(0, 0, height, width);
    w16(0);
    for (int i = 0; i < width * height; ++i)
        w32(0);
    w16(0x00FF);
    Handle h = TbHandleNew(int32_t(b.size()));
    std::memcpy(*h, b.data(), b.size());
    return h;
}

constexpr int16_t kWinH = 40, kWinV = 30;
const TbRect kObject { 20, 20, 120, 220 };

class MovablePictures : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        world_.Make();
        StartGraphics();
        EmptyUpdateList();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 600, 400 }, "7Q", false), 0);
    }
    void TearDown() override
    {
        // The releases of the scripted clicks, which no window asked for.
        TbEventRecord e {};
        while (TbEventGetNext(0xFFFF, &e)) {
        }
        context_.reset();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        EmptyUpdateList();
        StopGraphics();
        world_.End();
        ControlFixture::TearDown();
    }
    // A picture variable in `format` holding a 10 x 10 black picture at `at`.
    void Open(int16_t format, TbPoint at, uint16_t mode = 1)
    {
        AddForm(9, [format] {
            ObjectDesc d = Active(kCtlEnterable, "pic", "vPic", kObject);
            Handle form = MakeForm({ {}, { d } }, ~uint64_t(0));
            SetByte(FindObjectByName(form, PString("pic")), kActiveControl.justification, uint8_t(format));
            return form;
        });
        // A picture value carries its trailer (mode 1) from the start.
        Handle picture = BlackPicture(10, 10);
        LanguageValueRecord v;
        ASSERT_TRUE(MakePictureValue(picture, v));
        ASSERT_EQ(ReadPictureMode(picture), 1);
        ASSERT_TRUE(WritePictureTrailer(picture, PictureTrailer { at.v, at.h, mode }));
        ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vPic"), 0));
        window_ = new VFormWindow(nullptr, 5, false, false, false);
        window_->SetPosition(kWinH, kWinV, 0);
        window_->SetSize(400, 200, 0);
        window_->SetShown(true);
        context_ = std::make_unique<VFormContext>(fTable, false, window_);
        ASSERT_TRUE(context_->LoadForm(RefTo(9), false));
        context_->SetCurrentPage(1);
        context_->SetWindowContentOrigin(0, 0);
        context_->SetWindowContentWidth(400);
        context_->SetWindowContentHeight(200);
        context_->UpdateExtent(true);
    }
    // The variable's picture's trailer.
    PictureTrailer Stored()
    {
        LanguageValueRecord v;
        PictureTrailer t;
        if (Control("pic")->GetValue(v, nullptr, false) && v.type == kLvPicture)
            ReadPictureTrailer(v.DataHandle(), &t);
        ClearValue(v);
        return t;
    }
    // Whether the screen is black at a point of the window's content.
    bool BlackAt(int x, int y)
    {
        InvalidateWindowRect(context_->GetToolboxWindow(), TbRect { 0, 0, 200, 400 });
        EXPECT_TRUE(context_->DrawNow());
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        cairo_surface_flush(HostDisplayScreenSurface());
        return (testsupport::PixelAt(HostDisplayScreenSurface(), kWinH + x, kWinV + y) & 0xFFFFFF) == 0;
    }
    ViewWorld world_;
    VFormWindow* window_ = nullptr;
};

TEST_F(MovablePictures, ADragStoresTheOffsetAndThePictureIsDrawnThere)
{
    Open(kMovablePictureFormat, TbPoint { 5, 5 });
    EXPECT_TRUE(BlackAt(kObject.left + 5 + 4, kObject.top + 5 + 4)) << "at its stored offset";
    const int16_t h = int16_t(kWinH + 60), v = int16_t(kWinV + 50);
    {
        ScriptedMouse mouse({ { int16_t(h + 1), v }, { int16_t(h + 10), int16_t(v + 5) },
            { int16_t(h + 30), int16_t(v + 20) }, { int16_t(h + 30), int16_t(v + 20), false } });
        ScriptedMouse::MoveTo(h, v);
        Control("pic")->Click(TbPoint { 50, 60 }, false);
    }
    const PictureTrailer t = Stored();
    EXPECT_EQ(t.h, 5 + 30);
    EXPECT_EQ(t.v, 5 + 20);
    EXPECT_EQ(t.mode, 1) << "the mode it had, not the moving mode 512";
    EXPECT_TRUE(BlackAt(kObject.left + 35 + 4, kObject.top + 25 + 4)) << "drawn where it was moved";
    EXPECT_FALSE(BlackAt(kObject.left + 5 + 4, kObject.top + 5 + 4)) << "and no longer where it was";
}

TEST_F(MovablePictures, APressThatMovesLessThanThreePixelsChangesNothing)
{
    Open(kMovablePictureFormat, TbPoint { 5, 5 });
    const int16_t h = int16_t(kWinH + 60), v = int16_t(kWinV + 50);
    {
        ScriptedMouse mouse({ { int16_t(h + 2), int16_t(v + 2) }, { int16_t(h + 2), int16_t(v + 2), false } });
        ScriptedMouse::MoveTo(h, v);
        Control("pic")->Click(TbPoint { 50, 60 }, false);
    }
    const PictureTrailer t = Stored();
    EXPECT_EQ(t.h, 5);
    EXPECT_EQ(t.v, 5);
}

TEST_F(MovablePictures, APictureInAnotherFormatIsNotMoved)
{
    Open(1, TbPoint { 5, 5 });
    const int16_t h = int16_t(kWinH + 60), v = int16_t(kWinV + 50);
    {
        ScriptedMouse mouse({ { int16_t(h + 30), int16_t(v + 20) }, { int16_t(h + 30), int16_t(v + 20), false } });
        ScriptedMouse::MoveTo(h, v);
        Control("pic")->Click(TbPoint { 50, 60 }, false);
    }
    const PictureTrailer t = Stored();
    EXPECT_EQ(t.h, 5);
    EXPECT_EQ(t.v, 5);
}

// The stored mode draws the picture: pattern mode 8 + i puts its pixels in source mode
// i, so the black picture in the inverting mode 12 shows white on the white form.
TEST_F(MovablePictures, ThePictureIsDrawnInItsMode)
{
    const struct {
        uint16_t mode;
        bool black;
    } cases[] = { { 1, true }, { 8, true }, { 12, false } };
    for (const auto& c : cases) {
        Open(kMovablePictureFormat, TbPoint { 5, 5 }, c.mode);
        EXPECT_EQ(BlackAt(kObject.left + 5 + 4, kObject.top + 5 + 4), c.black) << "mode " << c.mode;
        context_.reset();
    }
}

// The window's cell i sits at (100 + 75 * (i mod 4), 60 + 60 * (i div 4)) on the screen.
TEST_F(MovablePictures, ADoubleClickChoosesTheTransferModeInItsWindow)
{
    Open(kMovablePictureFormat, TbPoint { 5, 5 });
    {
        ScriptedMouse mouse({});
        mouse.Click(int16_t(100 + 75 * 1 + 20), int16_t(60 + 60 + 20)); // cell 5: mode 13
        Control("pic")->Click(TbPoint { 50, 60 }, true);
    }
    EXPECT_EQ(Stored().mode, 13);
    EXPECT_EQ(Stored().h, 5) << "the offset stays";
    EXPECT_EQ(TbWindowGetFront(), context_->GetToolboxWindow()) << "the chooser is closed";
    uint16_t mode = 0;
    {
        ScriptedMouse mouse({});
        mouse.Click(int16_t(100 + 75 * 1 + 20), int16_t(60 + 60 + 20));
        EXPECT_FALSE(ChooseTransferMode(13, &mode)) << "the current cell";
    }
    {
        ScriptedMouse mouse({});
        mouse.Key(0x1B);
        EXPECT_FALSE(ChooseTransferMode(13, &mode)) << "escape closes it";
    }
    {
        ScriptedMouse mouse({});
        mouse.Click(int16_t(100 + 5), int16_t(60 - 5)); // the close box, left in the title bar
        // A cell click behind it, which the closed window must leave unread.
        mouse.Click(int16_t(100 + 10), int16_t(60 + 10));
        EXPECT_FALSE(ChooseTransferMode(13, &mode)) << "the close box";
        TbEventRecord e {};
        bool cellClickLeft = false;
        while (TbEventGetNext(uint16_t(1 << kEventMouseDown | 1 << kEventMouseUp), &e))
            cellClickLeft = cellClickLeft || (e.what == kEventMouseDown && e.where.v == 60 + 10);
        EXPECT_TRUE(cellClickLeft) << "the window closed at the close box";
    }
    {
        ScriptedMouse mouse({});
        mouse.Click(int16_t(100 + 10), int16_t(60 + 10));
        ASSERT_TRUE(ChooseTransferMode(13, &mode));
        EXPECT_EQ(mode, 8);
    }
}

} // namespace
