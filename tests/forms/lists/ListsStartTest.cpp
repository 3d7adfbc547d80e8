// The list layer's start fills what the lower layers ask of it: the window an event
// aims at (also behind the framework's menu-bar click test) and the hierarchical-list
// services over the engine's own lists; its stop puts the least answers back.
#include "forms/lists/ListsStart.h"

#include "app/ProcessEvents.h"
#include "forms/lists/ListContext.h"
#include "framework/windows/KeyState.h"
#include "language/services/ListServices.h"
#include "support/services/ListServices.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

namespace {

// Checks which window EventTargetWindow finds for an event, and that StartLists connects that
// answer and the engine's own lists to the service tables of the lower layers. Event builds the
// records that the cases feed in, and the fixture provides two windows side by side under the menu
// bar. The services are process-wide, so the layer is started for each test and stopped after it.
TbEventRecord Event(uint16_t what, uint32_t message, TbPoint where = { 0, 0 })
{
    TbEventRecord event {};
    event.what = what;
    event.message = message;
    event.where = where;
    return event;
}

class ListsStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before StartLists changes the services and put back after StopLists, so that other
        // tests in the process find them as they were.
        savedPointer_ = ThePointerServices();
        savedDesktop_ = TbDesktopRect();
        TbDesktopSetRect({ 0, 0, 480, 640 });
        // The octal escape ends before the A, so this is a length byte of 1 and one letter.
        unsigned char title[] = "\1A";
        a_ = TbWindowNew({ 40, 0, 200, 100 }, title, true, false, false, 0);
        b_ = TbWindowNew({ 40, 100, 200, 400 }, title, true, false, false, 0);
        StartLists();
    }
    void TearDown() override
    {
        StopLists();
        TbWindowDispose(a_);
        TbWindowDispose(b_);
        TbDesktopSetRect(savedDesktop_);
        ThePointerServices() = savedPointer_;
    }
    PointerServices savedPointer_;
    TbRect savedDesktop_ {};
    TbWindow* a_ = nullptr;
    TbWindow* b_ = nullptr;
};

TEST_F(ListsStart, TheWindowAnEventAimsAt)
{
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
    ASSERT_NE(FrontModalWindow(), nullptr) << "the front window takes keys";
    struct Case {
        const char* what;
        TbEventRecord event;
        TbWindow* window;
    };
    // Points are given vertical first: { 100, 200 } lies 200 across, inside b, while { 400, 50 }
    // lies below both windows, which end at 200. Update and activate events name their window by
    // the id in the message.
    const Case cases[] = {
        { "no event", Event(kEventNull, 0), nullptr },
        { "a click in a", Event(kEventMouseDown, 0, { 100, 50 }), a_ },
        { "a click in b", Event(kEventMouseDown, 0, { 100, 200 }), b_ },
        { "a click on the desk", Event(kEventMouseDown, 0, { 400, 50 }), nullptr },
        { "a click in the menu bar", Event(kEventMouseDown, 0, { 5, 300 }), FrontModalWindow() },
        { "an update of a", Event(kEventUpdate, a_->id), a_ },
        { "an activation of b", Event(kEventActivate, b_->id), b_ },
        { "a key", Event(kEventKeyDown, 'x'), FrontModalWindow() },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EventTargetWindow(c.event), c.window) << c.what;
        EXPECT_EQ(TheListServices().EventTargetWindow(&c.event), c.window) << c.what;
    }
    // Starts as a window that is not the answer, so the check below proves that the call sets it.
    TbWindow* window = a_;
    EXPECT_TRUE(IsMenuBarClick(Event(kEventMouseDown, 0, { 5, 300 }), &window));
    EXPECT_EQ(window, FrontModalWindow()) << "the menu-bar click test asks the list layer";
}

TEST_F(ListsStart, TheLanguagesListServicesReadTheEnginesLists)
{
    ListContext list;
    InitListContext(&list, 0, 255);
    const uint8_t text[] = { 1, 'a' };
    ListItemHandle a = AppendListItem(&list, text, 0, 0, 0, nullptr, 0, 0, 0, &list.firstItem, &list.lastItem);
    HierListServices& s = gHierListServices;
    EXPECT_EQ(s.FirstItem(&list), a);
    EXPECT_EQ(s.LineCount(&list), 1) << "the lines are built before they are read";
    EXPECT_EQ(s.ItemAtLine(&list, 1), a);
    s.SetItemMark(a, 3);
    EXPECT_EQ((**a).annotation, 3);
    // Never goes through InitListContext, so it does not count as live.
    ListContext dead;
    EXPECT_EQ(s.FirstItem(&dead), nullptr) << "a list that is not live has no items";
    EXPECT_EQ(s.LineCount(&dead), 0);
    DisposeList(&list);
    StopLists();
    EXPECT_EQ(gHierListServices.FirstItem(&list), nullptr);
    // While the layer runs, this same event gives a_, which is still open; null therefore shows
    // that the service was taken out. TearDown then calls StopLists a second time.
    TbEventRecord update = Event(kEventUpdate, a_->id);
    EXPECT_EQ(TheListServices().EventTargetWindow(&update), nullptr);
}

} // namespace
