// The look drawing state of an interface object: the world a look draws the object
// into first (its background, text settings and colours), the counted viewport shift
// of the native device, the reset, and the look attributes copied with an object.
#include "forms/appearance/VIObj.h"

#include "toolbox/System.h"

#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using namespace appearance;

// Gives each test a 120 by 100 window port filled with blue, and a context the test begins itself.
// The blue is a marker: 0x0000FF found in a world must have come from the window's pixels.
class LookDrawingState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TbPortOpenSized(&window_, 120, 100), noErr);
        TbPortSetCurrent(&window_);
        TbBackColorSet(RGBColor { 0, 0, 0xFFFF });
        TbRectErase(window_.portRect);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    }
    void TearDown() override
    {
        // Runs after every test, also where context_ was never begun. The context ends before the
        // port it was begun on is closed.
        context_.End(false);
        TbPortClose(&window_);
    }
    gdi::POINT Origin(gdi::HDC dc)
    {
        gdi::POINT p { 0, 0 };
        gdi::GetViewportOrgEx(dc, &p);
        return p;
    }
    TbPort window_;
    VIObj_DrawingContext context_;
};

TEST_F(LookDrawingState, OnlyTheOutermostViewportPairMovesTheOrigin)
{
    context_.Begin(nullptr);
    // TbRect lists top, left, bottom, right, so this world has its corner at x 30, y 40. The first
    // push must move the origin to the negative of that, (-30, -40), which puts window coordinates
    // on the world's own pixels.
    ASSERT_EQ(context_.BeginLookOffscreen(TbRect { 40, 30, 70, 90 }, nullptr), 1);
    gdi::HDC dc = context_.NativeDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_NE(dc, window_.dc) << "the world's own device";
    // Each step holds the count and origin expected after the call. The second push raises the
    // count to 2 without shifting again to (-60, -80), and the origin returns when the count drops
    // from 1 to 0. The extra pop must stay at 0: from -1, the next push would end at 0 instead of
    // 1.
    struct Step {
        bool push;
        int32_t nesting, x, y;
    } const steps[] = {
        { true, 1, -30, -40 }, { true, 2, -30, -40 }, { false, 1, -30, -40 }, { false, 0, 0, 0 },
        { false, 0, 0, 0 }, // a pop without a push
        { true, 1, -30, -40 }, { false, 0, 0, 0 },
    };
    for (const Step& s : steps) {
        if (s.push)
            context_.PushLookViewport();
        else
            context_.PopLookViewport();
        EXPECT_EQ(context_.NativeNesting(), s.nesting);
        EXPECT_EQ(Origin(dc).x, s.x);
        EXPECT_EQ(Origin(dc).y, s.y);
    }
    context_.EndOffscreen();
}

TEST_F(LookDrawingState, APopWithoutAPushLeavesAMovedOriginAlone)
{
    context_.Begin(nullptr);
    gdi::HDC dc = context_.NativeDC();
    ASSERT_NE(dc, nullptr);
    // The origin is moved by hand, so a pop that reset it without looking at the count would turn
    // (5, 7) into (0, 0).
    gdi::SetViewportOrgEx(dc, 5, 7, nullptr);
    context_.PopLookViewport();
    EXPECT_EQ(context_.NativeNesting(), 0);
    EXPECT_EQ(Origin(dc).x, 5);
    EXPECT_EQ(Origin(dc).y, 7);
    gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
}

TEST_F(LookDrawingState, WithoutADeviceTheViewportCountStays)
{
    VIObj_DrawingContext idle; // never begun: no device
    // With no device to shift, the push mustn't count either, or a later pop would undo a shift
    // that never happened.
    idle.PushLookViewport();
    EXPECT_EQ(idle.NativeNesting(), 0);
    idle.PopLookViewport();
    EXPECT_EQ(idle.NativeNesting(), 0);
}

TEST_F(LookDrawingState, ADisabledStateBeginsNothing)
{
    context_.Begin(nullptr);
    context_.SetLookOffscreenEnabled(false);
    EXPECT_EQ(context_.BeginLookOffscreen(TbRect { 0, 0, 10, 10 }, nullptr), 0);
    EXPECT_EQ(context_.OffscreenWorld(), nullptr);
    EXPECT_EQ(TbPortCurrent(), &window_);
    // A fresh context, because context_ was disabled by hand: here the reset alone must leave the
    // look's world switched off. The fixture doesn't hold this context, so the test ends it.
    VIObj_DrawingContext reset;
    reset.Begin(nullptr);
    reset.ResetLookDrawingState();
    EXPECT_FALSE(reset.LookOffscreenEnabled());
    EXPECT_EQ(reset.BeginLookOffscreen(TbRect { 0, 0, 10, 10 }, nullptr), 0);
    reset.End(false);
}

TEST_F(LookDrawingState, TheWorldStartsWithTheBackgroundAndThePortsSettings)
{
    TbTextSetFont(3);
    TbTextSetSize(14);
    TbTextSetStyle(1);
    TbPenSetMode(kTbPatXor);
    TbForeColorSet(RGBColor { 0xFFFF, 0, 0 });
    // No window pixel is green, since SetUp filled the window earlier. The world must take green
    // as its back colour and still show blue, which proves a copied background and not an erased
    // one.
    TbBackColorSet(RGBColor { 0, 0xFFFF, 0 });
    context_.Begin(nullptr);
    // The world keeps these window coordinates in its portRect, so drawing needs no offset: what
    // is painted at (17, 27) in the world arrives at (17, 27) in the window.
    const TbRect rect { 20, 10, 50, 60 };
    ASSERT_EQ(context_.BeginLookOffscreen(rect, nullptr), 1);
    TbPort* world = context_.OffscreenWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(TbPortCurrent(), world);
    EXPECT_TRUE(TbRectEqual(world->portRect, rect));
    EXPECT_TRUE(TbRectEqual(context_.OffscreenRect(), rect));
    EXPECT_EQ(world->textFont, 3);
    EXPECT_EQ(world->textSize, 14);
    EXPECT_EQ(world->textFace, 1);
    EXPECT_EQ(world->penMode, kTbPatXor);
    EXPECT_EQ(world->foreColor.red, 0xFFFF);
    EXPECT_EQ(world->backColor.green, 0xFFFF);
    EXPECT_EQ(porttest::PortPixel(*world, 30, 30), 0x0000FFu) << "the window's pixels under the object";
    EXPECT_EQ(context_.BeginLookOffscreen(rect, nullptr), 0) << "one world at a time";
    TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0 });
    TbRectPaint(TbRect { 25, 15, 30, 20 });
    EXPECT_EQ(porttest::PortPixel(window_, 17, 27), 0x0000FFu) << "nothing in the window yet";
    context_.EndOffscreen();
    EXPECT_EQ(context_.OffscreenWorld(), nullptr);
    EXPECT_EQ(TbPortCurrent(), &window_);
    EXPECT_EQ(porttest::PortPixel(window_, 17, 27), 0xFFFF00u);
    EXPECT_EQ(porttest::PortPixel(window_, 5, 5), 0x0000FFu);
}

TEST_F(LookDrawingState, GivenSourcePixelsMakeTheBackground)
{
    TbPort source;
    ASSERT_EQ(TbPortOpenSized(&source, 120, 100), noErr);
    TbPortSetCurrent(&source);
    TbBackColorSet(RGBColor { 0xFFFF, 0, 0xFFFF });
    TbRectErase(source.portRect);
    TbPortSetCurrent(&window_);
    context_.Begin(nullptr);
    TbBitMap bits = TbPortSurfaceBits(source);
    // The new bounds relabel the surface's top left pixel as x 10, y 20, lining the bits up with
    // the world's rectangle. Magenta at (30, 30) then tells the given pixels from the window's
    // blue.
    bits.bounds = TbRect { 20, 10, 50, 60 };
    ASSERT_EQ(context_.BeginLookOffscreen(TbRect { 20, 10, 50, 60 }, &bits), 1);
    EXPECT_EQ(porttest::PortPixel(*context_.OffscreenWorld(), 30, 30), 0xFF00FFu);
    context_.EndOffscreen();
    TbPortClose(&source);
}

TEST_F(LookDrawingState, APrintingWorldIsMadeUnderTheLayerOptionAndPutsItBack)
{
    // Starting from 7 lets the later check tell a restored option from one left at 0. The option
    // outlives the context, so the test clears it at the end.
    TbLayerOption(1006, true, 7);
    context_.Begin(nullptr);
    context_.SetOffscreenOption(1, true);
    ASSERT_EQ(context_.BeginLookOffscreen(TbRect { 0, 0, 10, 10 }, nullptr), 1);
    EXPECT_EQ(TbLayerOption(1006, false), 7);
    context_.EndOffscreen();
    TbLayerOption(1006, true, 0);
}

TEST_F(LookDrawingState, TheResetFreesTheWorldAndClearsTheState)
{
    context_.Begin(nullptr);
    context_.SetLookStateFlag(3);
    ASSERT_EQ(context_.BeginLookOffscreen(TbRect { 0, 0, 10, 10 }, nullptr), 1);
    // The world is still open and one push outstanding when the reset comes, so it must undo both
    // without EndOffscreen or a pop.
    context_.PushLookViewport();
    context_.ResetLookDrawingState();
    EXPECT_EQ(context_.OffscreenWorld(), nullptr);
    EXPECT_EQ(context_.NativeNesting(), 0);
    EXPECT_EQ(context_.LookStateFlag(), 0);
    EXPECT_FALSE(context_.OffscreenOption(0));
    EXPECT_EQ(TbPortCurrent(), &window_);
}

TEST(LookAttributes, CopiedFieldByFieldWithTheObject)
{
    VIObj a;
    a.lookAttributes.kind = 4;
    a.lookAttributes.word = -2;
    // Doesn't fit in 16 bits: a copy through a narrower field would give 70000 - 65536 = 4464.
    a.lookAttributes.value = 70000;
    a.lookAttributes.flags[3] = 9;
    a.lookAttributes.values[9] = 11;
    a.lookAttributes.last[1] = 12;
    VIObj b(a);
    const VILookAttributes c = CopyLookAttributes(a.lookAttributes);
    // The list holds pointers so that the loop checks the two results themselves, one from the
    // copy constructor and one from CopyLookAttributes, and not a further copy.
    for (const VILookAttributes* x : std::initializer_list<const VILookAttributes*> { &b.lookAttributes, &c }) {
        EXPECT_EQ(x->kind, 4);
        EXPECT_EQ(x->word, -2);
        EXPECT_EQ(x->value, 70000);
        EXPECT_EQ(x->flags[3], 9);
        EXPECT_EQ(x->values[9], 11);
        EXPECT_EQ(x->last[1], 12);
    }
}

} // namespace
