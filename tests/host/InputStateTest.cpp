/*
 * Drives the host's key, lock and pointer state through its setters and reads it back three ways:
 * by key, by lock, and as a 256-byte table. The state outlives a single call and is shared by all
 * tests here.
 */
#include "host/InputState.h"

#include <gtest/gtest.h>

namespace {

// Resets the state before and after each test, so a key left down cannot leak into the next one.
class InputState : public ::testing::Test {
protected:
    void SetUp() override { HostInputReset(); }
    void TearDown() override { HostInputReset(); }
};

TEST_F(InputState, WithoutAWindowEverythingIsUp)
{
    uint8_t state[256];
    HostInputGetKeyboardState(state);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(0, state[k]) << k;
    int32_t x = -1, y = -1;
    HostInputGetPointer(x, y);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
}

TEST_F(InputState, ASidedModifierMovesItsCommonKey)
{
    HostInputSetKey(kHostKeyLeftShift, true);
    HostInputSetKey(kHostKeyRightShift, true);
    EXPECT_TRUE(HostInputIsKeyDown(kHostKeyShift));
    // The common key stays down until both sided keys are up.
    HostInputSetKey(kHostKeyLeftShift, false);
    EXPECT_TRUE(HostInputIsKeyDown(kHostKeyShift));
    HostInputSetKey(kHostKeyRightShift, false);
    EXPECT_FALSE(HostInputIsKeyDown(kHostKeyShift));
    HostInputSetKey(kHostKeyRightAlt, true);
    EXPECT_TRUE(HostInputIsKeyDown(kHostKeyAlt));
    EXPECT_FALSE(HostInputIsKeyDown(kHostKeyControl));
}

TEST_F(InputState, PressingALockKeyTogglesItsLockOnce)
{
    HostInputSetKey(kHostKeyCapsLock, true);
    HostInputSetKey(kHostKeyCapsLock, true); // auto-repeat
    EXPECT_TRUE(HostInputIsLockOn(kHostKeyCapsLock));
    HostInputSetKey(kHostKeyCapsLock, false);
    EXPECT_TRUE(HostInputIsLockOn(kHostKeyCapsLock));
    HostInputSetKey(kHostKeyCapsLock, true);
    EXPECT_FALSE(HostInputIsLockOn(kHostKeyCapsLock));
    HostInputSetLock(kHostKeyNumLock, true);
    EXPECT_TRUE(HostInputIsLockOn(kHostKeyNumLock));
    // An ordinary key goes down without gaining a lock state.
    HostInputSetKey('A', true);
    EXPECT_FALSE(HostInputIsLockOn('A'));
    uint8_t state[256];
    HostInputGetKeyboardState(state);
    // In the table, 0x80 means down and 0x01 means toggled on. Num Lock was set without being
    // pressed, so it shows 0x01 alone.
    EXPECT_EQ(0x80, state['A']);
    EXPECT_EQ(0x80, state[kHostKeyCapsLock]); // down, and toggled off again
    EXPECT_EQ(0x01, state[kHostKeyNumLock]);
}

} // namespace
