// The offscreen brackets: nesting copies once at the outermost end, the world's
// corner, the modes, the kept world of temporary requests, the brackets of a second
// process while the first owns the drawing, and tiled pictures.
#include "forms/windows/OffscreenDrawing.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "toolbox/Memory.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Brackets are opened and closed around simple painting, and the real port's pixels then tell
// whether the drawing went straight to it or waited in an offscreen world until a copy. The mode,
// nesting depth, owner, kept world and counters live in one state shared by the whole program, so
// the fixtures reset it before and after each test. A begin needs its matching end, except where a
// cancel closes the bracket. The last test runs two scheduled processes that hand control to each
// other through flags while one of them holds a bracket open.
const RGBColor kRed { 0xFFFF, 0, 0 };

class OffscreenDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetOffscreenDrawing();
        ASSERT_EQ(TbPortOpenSized(&port_, 200, 150), noErr);
        TbPortSetCurrent(&port_);
    }
    void TearDown() override
    {
        // A failed assertion can leave a test in the middle of a bracket, so the state is cleared
        // here while the port it was drawing for is still open.
        ResetOffscreenDrawing();
        TbPortClose(&port_);
        for (Handle h : handles_)
            TbHandleDispose(h);
    }
    // Points are given horizontal first, while TbRect lists top, left, bottom, right. The mask
    // keeps only the colour.
    uint32_t At(int h, int v) { return porttest::PortPixel(port_, h, v) & 0xFFFFFF; }
    void PaintRed(const TbRect& r)
    {
        TbForeColorSet(kRed);
        TbRectPaint(r);
    }
    // Pixels are listed row by row from the top left. The fixture owns the returned handle and
    // disposes of it in TearDown, so a test must not dispose of it itself.
    Handle Picture(int16_t w, int16_t h, const std::vector<uint32_t>& pixels)
    {
        picttest::Pict p(w, h);
        p.DirectBits(w, h, pixels.data());
        const std::vector<uint8_t> bytes = picttest::HostForm(p.End());
        Handle handle = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*handle, bytes.data(), bytes.size());
        handles_.push_back(handle);
        return handle;
    }
    const OffscreenDrawingState& S() { return TheOffscreenDrawingState(); }
    TbPort port_;
    std::vector<Handle> handles_;
};

TEST_F(OffscreenDrawing, NestedBracketsCopyOnceAtTheOutermostEnd)
{
    const TbRect area { 10, 10, 60, 80 };
    EXPECT_EQ(BeginOffscreenDrawing(area), &port_);
    TbPort* world = CurrentOffscreenWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(TbPortCurrent(), world);
    BeginOffscreenDrawing(area);
    BeginOffscreenDrawing(area);
    EXPECT_EQ(S().depth, 3);
    EXPECT_EQ(OffscreenActiveCount(), 3);
    // This is painted at depth 3 in the port's own coordinates, which stay valid in the world.
    // After the copy (25, 25) is therefore red, while (35, 35), inside the copied area but never
    // painted, is white.
    PaintRed(TbRect { 20, 20, 30, 30 });
    EndOffscreenDrawing();
    EndOffscreenDrawing();
    EXPECT_EQ(S().copies, 0u);
    EXPECT_EQ(At(25, 25), 0xFFFFFFu) << "nothing reaches the port before the last end";
    EndOffscreenDrawing();
    EXPECT_EQ(S().copies, 1u);
    EXPECT_EQ(S().worldsMade, 1u);
    EXPECT_EQ(At(25, 25), 0xFF0000u);
    EXPECT_EQ(At(35, 35), 0xFFFFFFu);
    EXPECT_EQ(TbPortCurrent(), &port_);
    EXPECT_EQ(S().owner, -1);
    EXPECT_EQ(S().depth, 0);
    EXPECT_EQ(CurrentOffscreenWorld(), nullptr);
    EndOffscreenDrawing(); // without a begin: nothing
    EXPECT_EQ(S().copies, 1u);
}

TEST_F(OffscreenDrawing, TheWorldSpansFromThePortsOriginInModeZero)
{
    // The world's top and left are the smaller of zero and the rectangle's own, while bottom and
    // right are taken over as they are. In the last case top stays -5, but left 20 becomes 0.
    struct Case {
        TbRect rect, world;
    } const cases[] = {
        { { 60, 50, 100, 120 }, { 0, 0, 100, 120 } },
        { { -5, -10, 40, 30 }, { -5, -10, 40, 30 } },
        { { -5, 20, 40, 30 }, { -5, 0, 40, 30 } },
    };
    for (const Case& c : cases) {
        BeginOffscreenDrawing(c.rect);
        TbPort* world = CurrentOffscreenWorld();
        ASSERT_NE(world, nullptr);
        EXPECT_TRUE(TbRectEqual(world->portRect, c.world))
            << world->portRect.top << "," << world->portRect.left << "," << world->portRect.bottom << ","
            << world->portRect.right;
        EndOffscreenDrawing();
    }
}

TEST_F(OffscreenDrawing, ModeOffNeverMakesAWorld)
{
    // The call returns the mode it replaces, so this also shows which mode a reset leaves behind.
    EXPECT_EQ(SetOffscreenMode(kOffscreenOff), kOffscreenPerBracket);
    BeginOffscreenDrawing(TbRect { 0, 0, 50, 50 });
    EXPECT_EQ(GetOffscreenMode(), kOffscreenOff);
    EXPECT_EQ(TbPortCurrent(), &port_);
    PaintRed(TbRect { 5, 5, 10, 10 });
    EXPECT_EQ(At(6, 6), 0xFF0000u) << "drawn directly";
    EndOffscreenDrawing();
    EXPECT_EQ(S().worldsMade, 0u);
    EXPECT_EQ(S().depth, 0);
    EXPECT_EQ(S().owner, -1);
}

TEST_F(OffscreenDrawing, ModesAreStoredAndTakeEffectAtTheNextOutermostBegin)
{
    struct Case {
        int16_t set, stored;
    } const cases[] = { { kOffscreenFast, kOffscreenPerBracket }, { kOffscreenOff, kOffscreenOff },
        { kOffscreenPerBracket, kOffscreenPerBracket }, { kOffscreenTemporary, kOffscreenTemporary } };
    // What comes back from the next call is the stored mode, not the one asked for: after
    // kOffscreenFast is set, the following call returns kOffscreenPerBracket. Hence previous
    // follows c.stored.
    int16_t previous = GetRequestedOffscreenMode();
    for (const Case& c : cases) {
        EXPECT_EQ(SetOffscreenMode(c.set), previous);
        EXPECT_EQ(GetRequestedOffscreenMode(), c.stored) << c.set;
        previous = c.stored;
    }
    SetOffscreenMode(kOffscreenPerBracket);
    BeginOffscreenDrawing(TbRect { 0, 0, 20, 20 });
    // GetRequestedOffscreenMode would change at once, but GetOffscreenMode reports the mode in
    // effect, which is picked up only at an outermost begin. Switching at this point would
    // otherwise strand the open bracket's world before its end could copy it.
    SetOffscreenMode(kOffscreenOff);
    EXPECT_EQ(GetOffscreenMode(), kOffscreenPerBracket) << "the open bracket keeps its mode";
    EXPECT_NE(CurrentOffscreenWorld(), nullptr);
    EndOffscreenDrawing();
    BeginOffscreenDrawing(TbRect { 0, 0, 20, 20 });
    EXPECT_EQ(GetOffscreenMode(), kOffscreenOff);
    EXPECT_EQ(CurrentOffscreenWorld(), nullptr);
    EndOffscreenDrawing();
}

TEST_F(OffscreenDrawing, TheTemporaryModeKeepsOneWorldWhileARequestIsOpen)
{
    // Choosing the temporary mode directly opens no request, and the mode alone does not produce a
    // world.
    SetOffscreenMode(kOffscreenTemporary);
    BeginOffscreenDrawing(TbRect { 0, 0, 20, 20 });
    EXPECT_EQ(CurrentOffscreenWorld(), nullptr) << "no request open: drawn directly";
    EndOffscreenDrawing();
    SetOffscreenMode(kOffscreenPerBracket);

    // The returned mode must be kept and handed to EndTemporaryOffscreen, which puts it back.
    const int16_t before = BeginTemporaryOffscreen();
    EXPECT_EQ(before, kOffscreenPerBracket);
    EXPECT_EQ(GetRequestedOffscreenMode(), kOffscreenTemporary);
    TbPort* first = nullptr;
    for (int i = 0; i < 2; ++i) {
        BeginOffscreenDrawing(TbRect { 10, 10, 40, 40 });
        TbPort* world = CurrentOffscreenWorld();
        ASSERT_NE(world, nullptr);
        // The bracket asks for only 30 by 30 pixels, but the kept world covers the whole port, so
        // it does not depend on the rectangle of the bracket that happened to create it.
        EXPECT_TRUE(TbRectEqual(world->portRect, port_.portRect)) << "the port's size";
        if (i == 0)
            first = world;
        EXPECT_EQ(world, first);
        PaintRed(TbRect { 12, 12, 14, 14 });
        EndOffscreenDrawing();
    }
    EXPECT_EQ(S().worldsMade, 1u);
    EXPECT_EQ(S().world, first) << "kept between brackets";
    EXPECT_EQ(At(13, 13), 0xFF0000u);
    EndTemporaryOffscreen(before);
    EXPECT_EQ(GetRequestedOffscreenMode(), kOffscreenPerBracket);
    EXPECT_EQ(S().world, nullptr) << "freed once the temporary mode is left";
}

TEST_F(OffscreenDrawing, CancelAndFlush)
{
    BeginOffscreenDrawing(TbRect { 0, 0, 50, 50 });
    PaintRed(TbRect { 0, 0, 10, 10 });
    // Only the 5 by 5 corner is copied. The point (7, 7) is already red in the world but stays
    // white on the port, which is what later shows that the cancel dropped it.
    FlushOffscreenRect(TbRect { 0, 0, 5, 5 });
    EXPECT_EQ(At(2, 2), 0xFF0000u) << "flushed at once";
    EXPECT_EQ(At(7, 7), 0xFFFFFFu);
    EXPECT_NE(CurrentOffscreenWorld(), nullptr) << "still drawing offscreen";
    EXPECT_EQ(RealDrawingPort(CurrentOffscreenWorld()), &port_);
    EXPECT_EQ(RealDrawingPort(&port_), &port_);
    // The cancel closes the bracket by itself and makes the real port current again, so no end
    // follows.
    CancelOffscreenDrawing();
    EXPECT_EQ(At(7, 7), 0xFFFFFFu) << "a cancel copies nothing";
    EXPECT_EQ(TbPortCurrent(), &port_);
    EXPECT_EQ(S().depth, 0);
}

TEST_F(OffscreenDrawing, ANestedBeginForAnotherPortDrawsDirectly)
{
    TbPort other;
    ASSERT_EQ(TbPortOpenSized(&other, 30, 30), noErr);
    TbPortSetCurrent(&port_);
    BeginOffscreenDrawing(TbRect { 0, 0, 50, 50 });
    TbPort* world = TbPortCurrent();
    // The open bracket belongs to port_, so a begin for another port raises the depth to 2 but
    // leaves the active count at 1 and the current port alone. It still needs its own end, or the
    // outer bracket would never get back to depth 0.
    BeginOffscreenDrawingIn(TbRect { 0, 0, 30, 30 }, &other);
    EXPECT_EQ(S().depth, 2);
    EXPECT_EQ(OffscreenActiveCount(), 1);
    EXPECT_EQ(TbPortCurrent(), world);
    EndOffscreenDrawing();
    EndOffscreenDrawing();
    EXPECT_EQ(S().worldsMade, 1u);
    TbPortClose(&other);
}

TEST_F(OffscreenDrawing, APictureIsTiledOverTheVisiblePart)
{
    // Red, green / blue, white.
    Handle picture = Picture(2, 2, { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF });
    // In the transparent case the picture's white pixel is left undrawn, so the black erased
    // beneath it shows through.
    struct Case {
        bool transparent;
        uint32_t whiteCorner;
    } const cases[] = { { false, 0xFFFFFF }, { true, 0x000000 } };
    for (const Case& c : cases) {
        TbBackColorSet(RGBColor { 0, 0, 0 });
        TbRectErase(TbRect { 0, 0, 150, 200 });
        // The back colour returns to white before tiling, so the black found afterwards can only
        // come from the erase.
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        // The area is 5 pixels each way and the tile 2, so tiles start at 10, 12 and 14 and the
        // last shows only its first row and column. That makes (14, 14) red, while (13, 13) is the
        // second tile's neighbour corner, the white pixel of the tile at 12.
        TilePicture(picture, TbRect { 10, 10, 15, 15 }, c.transparent);
        EXPECT_EQ(At(10, 10), 0xFF0000u);
        EXPECT_EQ(At(12, 12), 0xFF0000u);
        EXPECT_EQ(At(13, 12), 0x00FF00u);
        EXPECT_EQ(At(12, 13), 0x0000FFu);
        EXPECT_EQ(At(13, 13), c.whiteCorner) << c.transparent;
        EXPECT_EQ(At(14, 14), 0xFF0000u) << "the last tile is cut at the rectangle";
        EXPECT_EQ(At(15, 15), 0x000000u) << "nothing beyond the rectangle";
        EXPECT_EQ(At(15, 10), 0x000000u);
    }
}

TEST_F(OffscreenDrawing, ACachedBitmapIsTiledEveryStep)
{
    Handle picture = Picture(2, 2, { 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF });
    // With a 2 by 2 picture every 3 pixels, tiles start at 0, 3 and 6 across and at 0 and 3 down,
    // leaving one untouched pixel between them. The point (4, 4) is the lower right pixel of the
    // tile at (3, 3).
    TileCachedBitmap(TbRect { 0, 0, 6, 9 }, 3, picture, 3, kTbSrcCopy);
    EXPECT_EQ(At(0, 0), 0xFF0000u);
    EXPECT_EQ(At(3, 0), 0xFF0000u) << "a tile every 3 pixels";
    EXPECT_EQ(At(4, 4), 0x00FFFFu);
    EXPECT_EQ(At(2, 0), 0xFFFFFFu) << "the gap between tiles stays";
    EXPECT_EQ(At(6, 3), 0xFF0000u);
    EXPECT_EQ(At(9, 0), 0xFFFFFFu) << "nothing beyond the rectangle";
    EXPECT_EQ(At(0, 6), 0xFFFFFFu);
}

// Two processes under the scheduler: the second's bracket while the first owns the
// drawing draws directly and moves no counter.
class OffscreenProcesses : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        ResetOffscreenDrawing();
        ASSERT_EQ(TbPortOpenSized(&gPort, 100, 100), noErr);
        gLog.clear();
        gFirstBegun = gSecondDone = false;
    }
    void TearDown() override
    {
        // The processes yield forever and never return, so the scheduler is taken down before the
        // port they draw in is closed.
        SchedulerFixture::TearDown();
        ResetOffscreenDrawing();
        TbPortClose(&gPort);
    }
    // These are static because the process bodies are lambdas without captures and cannot reach
    // the fixture object. They outlive a single test, so SetUp has to clear them.
    static inline TbPort gPort;
    static inline std::vector<std::string> gLog;
    static inline bool gFirstBegun = false, gSecondDone = false;
};

std::string StateText()
{
    const OffscreenDrawingState& s = TheOffscreenDrawingState();
    return "owner " + std::to_string(s.owner) + " depth " + std::to_string(s.depth) + " active " +
           std::to_string(s.active);
}

TEST_F(OffscreenProcesses, ASecondProcessDrawsDirectly)
{
    ASSERT_NE(NewProcess(
                  [] {
                      YieldProcess();
                      TbPortSetCurrent(&gPort);
                      BeginOffscreenDrawing(TbRect { 0, 0, 50, 50 });
                      gLog.push_back("first: " + StateText());
                      // From here the first process keeps its bracket open and only yields until
                      // the second is done, so everything the second does falls inside that
                      // bracket.
                      gFirstBegun = true;
                      while (!gSecondDone)
                          YieldProcess();
                      EndOffscreenDrawing();
                      gLog.push_back("first ended: " + StateText());
                      schedtest::YieldForever();
                  },
                  1, 0, true),
              0);
    ASSERT_NE(NewProcess(
                  [] {
                      while (!gFirstBegun)
                          YieldProcess();
                      TbPortSetCurrent(&gPort);
                      // Comparing the current port before and after the begin is what tells
                      // "direct" from "offscreen" in the log.
                      TbPort* before = TbPortCurrent();
                      BeginOffscreenDrawing(TbRect { 0, 0, 50, 50 });
                      gLog.push_back(std::string("second: ") + StateText() +
                                     (TbPortCurrent() == before ? " direct" : " offscreen") +
                                     (CurrentOffscreenWorld() ? " world" : " no world") + " count " +
                                     std::to_string(OffscreenActiveCount()));
                      // This end belongs to a bracket that was never counted, so it must leave the
                      // first process's depth at 1. Lowering it would close a bracket the other
                      // process is still using.
                      EndOffscreenDrawing();
                      gLog.push_back("second ended: " + StateText());
                      gSecondDone = true;
                      schedtest::YieldForever();
                  },
                  1, 0, true),
              0);
    Rounds(20);
    const std::string first = "owner 1 depth 1 active 1";
    // In the second process OffscreenActiveCount gives 0 although the state's active field is 1,
    // so the function answers for the calling process and not for the owner.
    EXPECT_EQ(gLog, (std::vector<std::string> { "first: " + first, "second: " + first + " direct no world count 0",
                        "second ended: " + first, "first ended: owner -1 depth 0 active 0" }));
    // The single copy comes from the first process's end; the second had no world to copy from.
    EXPECT_EQ(TheOffscreenDrawingState().copies, 1u);
}

} // namespace
