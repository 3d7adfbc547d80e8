// The program's notification-area icon against a recording shell: shown once, hidden
// by its timer or by the end of a balloon when auto-hide is on, the texts cut as the
// shell's record holds them.
#include "app/SystrayNotify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Replaces the three shell calls with recorders, so no real icon appears. The lambdas hold this,
// so TearDown must put the saved shell back before the fixture goes away.
class SystrayNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = TheSystrayShell();
        TheSystrayShell().notify = [this](int32_t action, const SystrayRecord& r) {
            actions_.push_back(action);
            last_ = r;
        };
        TheSystrayShell().startTimer = [this](int32_t id, uint32_t ms) {
            timers_.push_back("start " + std::to_string(id) + " " + std::to_string(ms));
        };
        TheSystrayShell().killTimer = [this](int32_t id) { timers_.push_back("kill " + std::to_string(id)); };
    }
    void TearDown() override { TheSystrayShell() = saved_; }
    SystrayShell saved_;
    std::vector<int32_t> actions_;
    std::vector<std::string> timers_;
    SystrayRecord last_;
};

TEST_F(SystrayNotifyTest, ShownOnceAndHiddenByTheTimerOrTheEndOfABalloon)
{
    // Auto-hide is on for each case: the timer and the three balloon endings hide the icon, while
    // code 1026 and a mouse move leave it.
    struct Case {
        uint32_t message;
        int32_t code;
        bool hides;
    } cases[] = {
        { VSystrayNotify::kTimerMessage, 0, true },
        { kSystrayCallbackMessage, kSystrayBalloonHidden, true },
        { kSystrayCallbackMessage, kSystrayBalloonTimedOut, true },
        { kSystrayCallbackMessage, kSystrayBalloonClicked, true },
        { kSystrayCallbackMessage, 1026, false },
        { kSystrayCallbackMessage, int32_t(VSystrayNotify::kMouseMove), false },
    };
    for (const Case& c : cases) {
        VSystrayNotify icon;
        icon.SetAutoHide(true);
        icon.SetBalloonTimeout(3000);
        // Cleared after the settings are made, so that the lists hold just what the two Show calls
        // cause: one add and one timer start with the 3000 ms set above.
        actions_.clear();
        timers_.clear();
        icon.Show();
        icon.Show();
        EXPECT_EQ(actions_, std::vector<int32_t> { kSystrayAdd }) << "a shown icon is not added again";
        EXPECT_EQ(timers_, std::vector<std::string> { "start 666 3000" });
        icon.HandleMessage(c.message, c.code);
        EXPECT_EQ(icon.IsShown(), !c.hides) << c.message << "/" << c.code;
        if (c.hides) {
            EXPECT_EQ(actions_.back(), kSystrayDelete);
            EXPECT_FALSE(icon.TimerRunning());
        }
    }
    // Without auto-hide the timer leaves the icon.
    VSystrayNotify icon;
    icon.Show();
    icon.HandleMessage(VSystrayNotify::kTimerMessage, 0);
    EXPECT_TRUE(icon.IsShown());
    // Under Windows the answer 1 to this question lets the session end.
    EXPECT_EQ(icon.HandleMessage(VSystrayNotify::kQueryEndSession, 0), 1);
}

TEST_F(SystrayNotifyTest, TextsAreCutAndAnEmptyTitleShowsNoInformationIcon)
{
    // The shell's version decides the record size and the tip length: 300 letters become 63 for
    // version 5 and 127 for versions 6 and 7. Title and text are cut to 63 and 255 in all three.
    // Each limit leaves one place for a closing zero.
    struct Case {
        int32_t shell;
        size_t tip;
        uint32_t size;
    } cases[] = { { 5, 63, 88 }, { 6, 127, 488 }, { 7, 127, 504 } };
    for (const Case& c : cases) {
        TheSystrayShell().majorVersion = c.shell;
        VSystrayNotify icon;
        icon.SetTip(std::string(300, 't'));
        icon.SetBalloon(std::string(100, 'a'), std::string(400, 'b'));
        icon.Show();
        EXPECT_EQ(last_.size, c.size);
        EXPECT_EQ(last_.tip.size(), c.tip) << c.shell;
        EXPECT_EQ(last_.title.size(), 63u);
        EXPECT_EQ(last_.text.size(), 255u);
        EXPECT_EQ(last_.infoFlags, 1u);
    }
    TheSystrayShell().majorVersion = 6;
    VSystrayNotify icon;
    icon.SetBalloon("", "text only");
    icon.Show();
    EXPECT_EQ(last_.infoFlags, 0u) << "no title, no information icon";
    // Bit 16 marks the balloon part of the record as valid. With an empty title it stays clear,
    // although a text was set.
    EXPECT_EQ(last_.flags & 16u, 0u);
    // The icon is on screen now, so the change is sent at once as a modify instead of waiting for
    // the next Show.
    icon.SetBalloon("Title", "with one");
    EXPECT_EQ(actions_.back(), kSystrayModify);
    EXPECT_EQ(last_.infoFlags, 1u);
}

TEST_F(SystrayNotifyTest, AnIconSetWhileHiddenIsUsedAtTheNextShow)
{
    VSystrayNotify icon;
    icon.SetIcon(4242);
    EXPECT_TRUE(actions_.empty()) << "nothing on screen changes";
    icon.Show();
    EXPECT_EQ(last_.icon, 4242);
    icon.Hide();
    // Set while the icon is hidden, the tip is only stored and then travels with the add of the
    // next Show.
    icon.SetTip("kept");
    icon.Show();
    EXPECT_EQ(last_.tip, "kept") << "texts survive hiding";
}

} // namespace
