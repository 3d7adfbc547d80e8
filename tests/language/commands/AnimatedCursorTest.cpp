/*
 * Loads the animated cursor list from the open resource files and checks its frames, its release
 * and its handling of bad data. LoadAnimatedCursor searches the resource chain, so a test keeps
 * its file open during the load and may close it afterwards. The list and the flag that forbids
 * loading are shared by the whole program, so the fixture resets both around each test and
 * compares the number of live handles to find leaks.
 */
#include "language/commands/CommandArguments.h"

#include "tests/support/TestSupport.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr ResType kAcur = MakeOSType('a', 'c', 'u', 'r');

class AnimatedCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Released before the count is taken; otherwise a list left by earlier code would be part
        // of the baseline and its later release would upset the comparison.
        ReleaseAnimatedCursor();
        AnimatedCursorForbidden() = false;
        fLive = TbHandleCountLive();
    }
    void TearDown() override
    {
        ReleaseAnimatedCursor();
        AnimatedCursorForbidden() = false;
        EXPECT_EQ(TbHandleCountLive(), fLive) << "the list and its cursors are freed";
    }
    static int16_t OpenShipped()
    {
        return TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
    }
    uint32_t fLive = 0;
};

TEST_F(AnimatedCursorTest, TheShippedBusyCursorHasItsFourFrames)
{
    const int16_t ref = OpenShipped();
    ASSERT_GE(ref, 0) << "Framework.RSR is shipped";
    ASSERT_NE(LoadAnimatedCursor(), nullptr) << "'acur' 0 is shipped";
    TbResFileClose(ref);
    // The list and its frames outlive the file.
    ASSERT_EQ(AnimatedCursorFrameCount(), 4);
    EXPECT_TRUE(TbHandleGetState(AnimatedCursorList()) & kTbHandleLocked);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Handle frame = AnimatedCursorFrame(i);
        ASSERT_TRUE(TbHandleIsValid(frame));
        // A cursor has 32 bytes of image, 32 of mask and two 16-bit hot spot coordinates, 68 in
        // all, which gives the offsets read below.
        ASSERT_EQ(TbHandleGetSize(frame), 68);
        const auto* bytes = reinterpret_cast<const uint8_t*>(*frame);
        EXPECT_EQ(TbReadBE16(bytes + 64), 7) << "the hot spot";
        EXPECT_EQ(TbReadBE16(bytes + 66), 7);
        EXPECT_EQ(TbReadBE16(bytes + 32), 0x0180) << "the mask's first row";
    }
    EXPECT_EQ(AnimatedCursorFrame(4), nullptr);
    EXPECT_EQ(AnimatedCursorFrame(-1), nullptr);
}

TEST_F(AnimatedCursorTest, TheFlagForbidsLoadingAndReloadingReleasesTheOldList)
{
    const int16_t ref = OpenShipped();
    ASSERT_GE(ref, 0);
    Handle first = LoadAnimatedCursor();
    ASSERT_NE(first, nullptr);
    AnimatedCursorForbidden() = true;
    EXPECT_EQ(LoadAnimatedCursor(), first) << "nothing is loaded or released";
    AnimatedCursorForbidden() = false;
    // Counted while one list is loaded. An equal count after the reload means the new handles
    // replaced the old ones.
    const uint32_t live = TbHandleCountLive();
    ASSERT_NE(LoadAnimatedCursor(), nullptr);
    EXPECT_EQ(TbHandleCountLive(), live) << "the old list and frames were freed";
    TbResFileClose(ref);
}

TEST_F(AnimatedCursorTest, ADamagedListKeepsToItsOwnBytes)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Cursors.RSR").string();
    TbResFileCreateByName(path);
    const int16_t ref = TbResFileOpenByName(path);
    ASSERT_GE(ref, 0);
    // Id 2 only: a count of 50 over two entries, the second naming no cursor.
    const uint8_t body[] = {0, 50, 0, 0, 0, 0, 0x17, 0x70, 0, 0, 0x7F, 0x00};
    Handle h = TbHandleNew(sizeof body);
    std::memcpy(*h, body, sizeof body);
    TbResourceAdd(h, kAcur, 2, nullptr);
    TbResourceAdd(TbHandleNewZeroed(68), MakeOSType('C', 'U', 'R', 'S'), 6000, nullptr);
    ASSERT_NE(LoadAnimatedCursor(), nullptr) << "id 2 when there is no id 0 in the chain";
    TbResFileClose(ref);
    // The number of frames follows the entries the resource has room for, not the count it states,
    // so a reader cannot run past the end of the list.
    ASSERT_EQ(AnimatedCursorFrameCount(), 2);
    EXPECT_NE(AnimatedCursorFrame(0), nullptr) << "'CURS' 6000";
    EXPECT_EQ(AnimatedCursorFrame(1), nullptr) << "a missing cursor leaves 0";
}

TEST_F(AnimatedCursorTest, NoResourceNoList)
{
    // With no resource file opened by the test, a failed load leaves an empty list with a count of
    // 0.
    EXPECT_EQ(LoadAnimatedCursor(), nullptr);
    EXPECT_EQ(AnimatedCursorFrameCount(), 0);
}

}  // namespace
