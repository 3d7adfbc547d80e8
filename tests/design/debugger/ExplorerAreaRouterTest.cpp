/*
 * Drives RouteExplorerAreaMessage with a pane that logs each operation it runs, then compares the
 * log and the returned answer with what is expected. The table-driven test feeds one message per
 * row to a fresh pane, with or without an event record. Two further tests cover what a row cannot
 * express: a request that goes to the engine's callback, and a reply written through the last
 * argument. The log shows the order of calls as well as their presence, so an extra or swapped
 * call fails a row.
 */
#include "design/debugger/RuntimeExplorer.h"

#include "forms/windows/ItemViews.h"
#include "forms/windows/WindowDescriptions.h"
#include "toolbox/Events.h"

#include "framework/core/VEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A pane that writes down which of its operations ran.
class RecordingPane : public AView {
public:
    RecordingPane() : AView("RecordingPane", "rcrd"_os) {}
    void Draw() override { log += "draw;"; }
    void Click(TbPoint, int16_t modifiers, bool mouseUp) override
    {
        // Shift is the one modifier logged, so a "+shift" entry proves that the event's modifiers
        // reached the pane.
        log += std::string(mouseUp ? "up" : "click") + (modifiers & kModifierShift ? "+shift;" : ";");
    }
    bool DoubleClickFrom(TbPoint, int16_t) override
    {
        log += "double;";
        return true;
    }
    bool KeyDown(int16_t character, int16_t) override
    {
        log += "key " + std::string(1, char(character)) + ";";
        // Refusing 'n' gives the table both outcomes of a key: 'a' is taken and answers 301, while
        // 'n' is logged as well but answers 0.
        return character != 'n';
    }
    bool DoEditMessage(int32_t code, int32_t, int32_t) override
    {
        log += "edit " + std::to_string(code) + ";";
        // Clear is the refused edit code, so its row expects "edit -6;" with answer 0 where cut,
        // copy and paste expect 301.
        return code != kEditClear;
    }
    void Activate(bool on) override { log += on ? "active;" : "inactive;"; }
    bool Idle() override
    {
        log += "idle;";
        return false;
    }
    void MouseMoved(TbPoint) override { log += "moved;"; }
    void AdjustCursor(TbPoint, int16_t) override { log += "cursor;"; }
    std::string log;
};

// One row: the message and event fields to send, then the exact log and answer expected.
struct RouteCase {
    int32_t message;
    uint16_t what;       // 0: no event
    char key;
    uint16_t modifiers;
    const char* log;
    int32_t answer;
};

class ExplorerAreaRouterTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ExplorerAreaRouterTest, EachAreaMessageReachesThePanesOwnOperation)
{
    const RouteCase& c = GetParam();
    RecordingPane pane;
    TbEventRecord event {};
    event.what = c.what;
    // The cast through uint8_t keeps a negative char from sign-extending into the upper bits of
    // the message.
    event.message = uint8_t(c.key);
    event.modifiers = c.modifiers;
    // A row whose `what` is 0 passes a null event, as in the key-down row that expects an empty
    // log and answer 0.
    EXPECT_EQ(RouteExplorerAreaMessage(&pane, c.message, c.what ? &event : nullptr, nullptr), c.answer);
    EXPECT_EQ(pane.log, c.log);
}

// Command with 'c', 'x' or 'V' becomes an edit code, whereas Command-'q' still arrives as a plain
// key. Test names come from the row's index, so inserting a row renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExplorerAreaRouterTest,
    ::testing::Values(RouteCase { kExplorerAreaDraw, 0, 0, 0, "draw;", 0 },
                      RouteCase { kExplorerAreaMouseDown, kEventMouseDown, 0, kModifierShift, "click+shift;", 301 },
                      RouteCase { kExplorerAreaDoubleClick, kEventMouseDown, 0, 0, "double;", 301 },
                      RouteCase { kExplorerAreaKeyDown, kEventKeyDown, 'a', 0, "key a;", 301 },
                      RouteCase { kExplorerAreaKeyDown, kEventKeyDown, 'n', 0, "key n;", 0 },
                      RouteCase { kExplorerAreaKeyDown, kEventKeyDown, 'c', kModifierCommand, "edit -3;", 301 },
                      RouteCase { kExplorerAreaAutoKey, kEventAutoKey, 'V', kModifierCommand, "edit -4;", 301 },
                      RouteCase { kExplorerAreaKeyDown, kEventKeyDown, 'x', kModifierCommand, "edit -2;", 301 },
                      RouteCase { kExplorerAreaKeyDown, kEventKeyDown, 'q', kModifierCommand, "key q;", 301 },
                      RouteCase { kExplorerAreaKeyDown, 0, 0, 0, "", 0 },
                      RouteCase { kExplorerAreaActivateIdle, 0, 0, 0, "active;idle;", 0 },
                      RouteCase { kExplorerAreaMouseMoved, kEventNull, 0, 0, "moved;", 0 },
                      RouteCase { kExplorerAreaFocusable, 0, 0, 0, "", 101 },
                      RouteCase { kExplorerAreaBecomeActive, 0, 0, 0, "active;", 0 },
                      RouteCase { kExplorerAreaBecomeInactive, 0, 0, 0, "inactive;", 0 },
                      RouteCase { kExplorerAreaUndo, 0, 0, 0, "", 0 },
                      RouteCase { kExplorerAreaCut, 0, 0, 0, "edit -2;", 301 },
                      RouteCase { kExplorerAreaCopy, 0, 0, 0, "edit -3;", 301 },
                      RouteCase { kExplorerAreaPaste, 0, 0, 0, "edit -4;", 301 },
                      RouteCase { kExplorerAreaSelectAll, 0, 0, 0, "edit -5;", 301 },
                      RouteCase { kExplorerAreaClear, 0, 0, 0, "edit -6;", 0 },
                      RouteCase { kExplorerAreaSetCursor, kEventNull, 0, 0, "cursor;", 0 },
                      RouteCase { kExplorerAreaEngineRequest, 0, 0, 0, "", 0 },
                      RouteCase { 99, 0, 0, 0, "", 0 }),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return "Case" + std::to_string(info.index); });

// At namespace scope because the engine callback captures nothing and needs somewhere to record.
std::vector<int16_t> gEngineSelectors;

TEST(ExplorerAreaRouter, MessageFortyThreeIsTheEnginesRequestAndNotThePanes)
{
    // An engine that already exists keeps its own callback, so the selector is checked, and the
    // engine destroyed, only when this test created it.
    const bool made = gEngine == nullptr;
    if (made)
        CreateEngine([](int16_t selector, PluginParamBlock*) {
            gEngineSelectors.push_back(selector);
            return int32_t(0);
        });
    RecordingPane pane;
    // Cleared after creation, so selectors sent while the engine was being made do not count.
    gEngineSelectors.clear();
    EXPECT_EQ(RouteExplorerAreaMessage(&pane, kExplorerAreaEngineRequest, nullptr, nullptr), 0);
    EXPECT_EQ(pane.log, "");
    if (made) {
        EXPECT_EQ(gEngineSelectors, std::vector<int16_t> { kExplorerEngineRequest });
        DestroyEngine();
    }
}

TEST(ExplorerAreaRouter, MessageSixteenAnswersThePaneItselfAndNoPaneTakesNothing)
{
    RecordingPane pane;
    AView* answer = nullptr;
    EXPECT_EQ(RouteExplorerAreaMessage(&pane, kExplorerAreaWhichPane, nullptr, &answer), 0);
    EXPECT_EQ(answer, &pane);
    EXPECT_EQ(pane.log, "");
    // With a null pane, even a mouse-down sent without an event must answer 0, not 301.
    EXPECT_EQ(RouteExplorerAreaMessage(nullptr, kExplorerAreaMouseDown, nullptr, &answer), 0);
}

} // namespace
