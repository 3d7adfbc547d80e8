// Plug-in area windows and the notifiers of areas, over a recording area: the table
// keeps its entries numbered from 1 as windows close; an area that refuses a window
// (no private data) or a close (122) is obeyed; a notifier tells a change once, never
// for a variable that does not exist, and only in its own process.
#include "tests/language/runtime/InterpreterFixture.h"

#include "framework/core/VEngine.h"
#include "plugins/gateway/ExternalWindowSelectors.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/PluginNotifiers.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Replaces the callbacks through which area windows reach their areas with recording ones. An
// event sent to an area is stored in events_ as "name:event/message", for example "area-m:30/0",
// and the area's name selects how the fake behaves. Tests open windows with Open, clear events_ to
// drop what the opening sent, act, and compare the list. The callbacks are shared by the whole
// program and capture this fixture, so they have to be put back before it goes.
class ExternalWindowsTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        saved_ = TheExternalAreaCalls();
        ExternalAreaCalls& calls = TheExternalAreaCalls();
        // A name that begins with "area" gives routine 1 and other names give 0, which stands for
        // no routine. rfind with position 0 is a test of the prefix: "area-1" passes, "no routine"
        // does not.
        calls.FindRoutine = [](const std::string& name) { return int16_t(name.rfind("area", 0) == 0 ? 1 : 0); };
        calls.NewArea = [](TbWindow*, int16_t, const std::string&) { return TbHandleNewZeroed(8); };
        calls.DisposeArea = [](Handle area) { TbHandleDispose(area); };
        calls.Call = [this](ExternalWindowEntry& entry, const ExternalAreaEvent& event, int32_t*) -> int32_t {
            events_.push_back(entry.areaName + ":" + std::to_string(event.what) + "/" + std::to_string(event.message));
            // Setting private data during the initialisation is how an area accepts its window.
            // The fake gives the same 77 to each area it accepts, so a test that must tell two
            // areas apart changes one of them itself.
            if (event.what == kExtEventInit && entry.areaName != "area-refuses")
                entry.privateData = 77;
            // Refuses only when it is asked. The same event 17 with another message, as sent by an
            // unasked close, falls through to the 0 below.
            if (event.what == 17 && event.message == kExtAskClose && entry.areaName == "area-stays")
                return kExtRefuseClose;
            // The answer is made from the first argument word, so a test can see both that the
            // argument arrived and that the result came back.
            if (event.what == kExtEventAreaMessage)
                return 1000 + event.words[0];
            // Written as horizontal, then vertical: words[2] holds the horizontal place and
            // words[1] the vertical one, both counted from the window's corner.
            if (event.what == kExtEventMouseDown)
                events_.back() += " at " + std::to_string(event.words[2]) + "," + std::to_string(event.words[1]);
            return 0;
        };
        // Reads the member at each call, so a test changes the running process by setting
        // process_.
        calls.CurrentProcess = [this] { return process_; };
        // The size is read from the window's port when the call is made, which shows that the area
        // is told after the window has its new size.
        calls.WindowResized = [this](ExternalWindowEntry& entry) {
            events_.push_back(entry.areaName + ":resized to " + std::to_string(entry.window->port.portRect.right) + "x"
                + std::to_string(entry.window->port.portRect.bottom));
        };
    }
    void TearDown() override
    {
        // Closes from the front of the table, since the remaining entries move down as each one
        // goes. This runs while the recording callbacks are still in place, because closing sends
        // events and disposes of the area.
        while (!ExternalWindowTable().empty())
            if (!CloseExternalWindow(ExternalWindowTable().front().window, false))
                break;
        TheExternalAreaCalls() = saved_;
        InterpreterFixture::TearDown();
    }
    static TbWindow* Open(const char* name)
    {
        // The rectangle is top, left, bottom, right: 100 high and 200 wide, with its corner at
        // 50,50. The click test below counts on that corner.
        return OpenExternalWindow(name, TbRect { 50, 50, 150, 250 }, reinterpret_cast<const uint8_t*>("\x01t"), 8, true);
    }
    ExternalAreaCalls saved_;
    std::vector<std::string> events_;
    // Starts as process 1, the process that the windows opened by the tests belong to.
    int16_t process_ = 1;
};

TEST_F(ExternalWindowsTest, ClosingTheFirstOfThreeRenumbersTheOthers)
{
    TbWindow* first = Open("area-1");
    TbWindow* second = Open("area-2");
    TbWindow* third = Open("area-3");
    ASSERT_TRUE(first && second && third);
    // Numbers are the position in the table plus one, and 0 means not found. After the first
    // window closes, the third goes from 3 to 2 and the second from 2 to 1.
    EXPECT_EQ(FindExternalWindowIndex(third), 3);
    EXPECT_TRUE(CloseExternalWindow(first, true));
    EXPECT_EQ(FindExternalWindowIndex(first), 0) << "a window not in the table";
    EXPECT_EQ(FindExternalWindowIndex(second), 1);
    EXPECT_EQ(FindExternalWindowIndex(third), 2);
    EXPECT_EQ(ExternalWindowTable().size(), 2u);
    EXPECT_EQ(ExternalWindowTable()[0].privateData, 77);
}

TEST_F(ExternalWindowsTest, TheAreaDecidesWhetherItsWindowOpensAndCloses)
{
    EXPECT_EQ(Open("no routine"), nullptr) << "a name that names no routine";
    // The routine is found and the initialisation event is sent, but the private data stays 0 and
    // the entry is taken out again.
    EXPECT_EQ(Open("area-refuses"), nullptr) << "no private data after the initialisation";
    EXPECT_TRUE(ExternalWindowTable().empty());

    TbWindow* stays = Open("area-stays");
    ASSERT_NE(stays, nullptr);
    // Drops the events of the opening, so the comparison below holds only those of the refused
    // close.
    events_.clear();
    EXPECT_FALSE(CloseExternalWindow(stays, true)) << "122 keeps the window";
    EXPECT_EQ(FindExternalWindowIndex(stays), 1);
    EXPECT_EQ(ExternalWindowTable()[0].state, kExtOpen);
    // The window is first deactivated (41), then asked with event 17 and message 130, and after
    // the refusal activated again (40). Without the last event, the area would believe itself
    // inactive in a window that stays open.
    const std::vector<std::string> asked = { "area-stays:41/0", "area-stays:17/130", "area-stays:40/0" };
    EXPECT_EQ(events_, asked);
    // The same area still refuses when asked; with false the question is not put, so its refusal
    // has no part in it.
    EXPECT_TRUE(CloseExternalWindow(stays, false)) << "unasked, it closes";
    EXPECT_TRUE(ExternalWindowTable().empty());
}

TEST_F(ExternalWindowsTest, EditMenuItemsAndPluginCommandsBecomeAreaEvents)
{
    TbWindow* window = Open("area-m");
    ASSERT_NE(window, nullptr);
    events_.clear();
    // A row gives either a menu and an item or a command number. Item 1 of menu 1500 becomes event
    // 30, while item 2 of the same menu is not taken; 1400 is a menu that areas have no part in.
    // The command 0x20000005 travels as the message of event 42, in decimal 536870917.
    struct Case {
        int16_t menu, item;
        int32_t command;
        bool taken;
        const char* event;
    } cases[] = {
        { 1500, 1, 0, true, "area-m:30/0" }, { 1701, 7, 0, true, "area-m:35/0" }, { 1500, 2, 0, false, nullptr },
        { 1400, 1, 0, false, nullptr },      { 0, 0, 0x20000005, true, "area-m:42/536870917" },
    };
    for (const Case& c : cases) {
        events_.clear();
        // The result says whether the choice was taken. A choice that was not taken must also send
        // nothing, which the else branch below checks.
        EXPECT_EQ(ExternalWindowMenuCommand(window, c.menu, c.item, c.command), c.taken) << c.menu << "/" << c.item;
        if (c.event)
            EXPECT_EQ(events_, std::vector<std::string> { c.event });
        else
            EXPECT_TRUE(events_.empty());
    }
}

TEST_F(ExternalWindowsTest, ThePluginSelectorsNameAnAreaByItsDataAndAWindowByItsId)
{
    InstallExternalWindowSelectors();
    TbWindow* first = Open("area-a");
    TbWindow* second = Open("area-b");
    ASSERT_TRUE(first && second);
    // Both areas were given 77 when they opened. The second gets 88, so that the close request
    // below can name it without also matching the first.
    ExternalWindowTable()[1].privateData = 88;
    PluginParamBlock title;
    // With 0 at 266, no area is named by its data, and the window id at 304 decides which window
    // is meant.
    title.SetInt32(266, 0);
    title.SetInt32(304, int32_t(second->id));
    title.SetPString(10, reinterpret_cast<const uint8_t*>("\x07Renamed"), 80);
    GatewayDispatch(kApiSetExternalWindowTitle, title);
    EXPECT_EQ(title.GetInt32(308), 2) << "found by its window";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->title + 1), second->title[0]), "Renamed");
    PluginParamBlock close;
    // Names the area by its data this time. The answer at 304 is the number the window had before
    // it closed, 2.
    close.SetInt32(266, 88);
    GatewayDispatch(kApiCloseExternalWindow, close);
    EXPECT_EQ(close.GetInt32(304), 2);
    EXPECT_EQ(FindExternalWindowIndex(first), 1);
    EXPECT_EQ(ExternalWindowTable().size(), 1u) << "closed without asking";
    PluginParamBlock unknown;
    // No entry has this data: the answer is 0 and the table keeps its size.
    unknown.SetInt32(266, 12345);
    GatewayDispatch(kApiCloseExternalWindow, unknown);
    EXPECT_EQ(unknown.GetInt32(304), 0) << "an unknown area does nothing";
    EXPECT_EQ(ExternalWindowTable().size(), 1u);
    // The fixture's TearDown does not take these selectors out, so a test that installs them also
    // removes them.
    RemoveExternalWindowSelectors();
}

TEST_F(ExternalWindowsTest, NotifiersTellEachChangeOnceInTheirOwnProcess)
{
    std::vector<std::vector<int32_t>> calls;
    // Stands in for the call to a plug-in's routine and checks that it receives the data given to
    // Notify, 5, together with the numbers of all notifiers that fired in one pass.
    VPlugInNotifierList list([&calls](bool, intptr_t data, const std::vector<int32_t>& ids) {
        EXPECT_EQ(data, 5);
        EXPECT_TRUE(CallingPlugin()) << "the routine runs as a call into its plug-in";
        calls.push_back(ids);
    },
        1);
    LanguageValueRecord v = MakeLong(1);
    // The variable exists before it is watched, so the first pass already has a change to tell.
    // "vNeverMade" is never set, and its number 20 is never reported.
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vWatched"), 0));
    list.Add(std::make_unique<PlugInVarChangeNotifier>(10, 1, "vWatched", false));
    list.Add(std::make_unique<PlugInVarChangeNotifier>(10, 1, "vWatched", false));
    list.Add(std::make_unique<PlugInVarChangeNotifier>(20, 1, "vNeverMade", false));
    // A value that the check of a selection would replace. It is still there at the end of the
    // pass because that notifier belongs to process 2.
    uint32_t seen = 12345;
    list.Add(std::make_unique<PlugInSelChangeNotifier>(30, 2, 1, &seen));

    list.Notify(5);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(CallingPlugin()) << "and the call is over after it";
    EXPECT_EQ(calls[0], (std::vector<int32_t> { 10, 10 })) << "two notifiers of one number both fire";
    // Nothing was set since the last pass, so the number of calls stays at 1.
    list.Notify(5);
    EXPECT_EQ(calls.size(), 1u) << "a change is told once";
    EXPECT_EQ(seen, 12345u) << "the selection notifier of process 2 is not checked in process 1";

    LanguageValueRecord w = MakeLong(2);
    ASSERT_TRUE(SetVariable(kScopeProcess, w, PString("vWatched"), 0));
    // The value went from 1 to 2, so the two notifiers with number 10 fire again, in a single
    // call.
    list.Notify(5);
    ASSERT_EQ(calls.size(), 2u);
    // Removes both notifiers that share the number. The variable then goes back to 1, a real
    // change, but nobody is left to be told.
    list.RemoveId(10);
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vWatched"), 0));
    list.Notify(5);
    EXPECT_EQ(calls.size(), 2u) << "removed by number";
}

// A plain function is registered by its address and cannot capture anything, so what it is told is
// kept in a global that the test clears first.
std::vector<std::pair<uint32_t, std::vector<int32_t>>> gWindowTold;
void WindowNotifyRoutine(int32_t, uint32_t privateData, const int32_t* numbers, int32_t count, int32_t)
{
    // Copies the numbers out of the pointer and count it was given, so the test can compare them
    // after the call has returned.
    gWindowTold.emplace_back(privateData, std::vector<int32_t>(numbers, numbers + count));
}

// 500 and 503 on an area window, named by its private data at 266: selector 65 calls
// the routine with that data; removing the last notifier deletes the window's list;
// data no window has finds nothing.
TEST_F(ExternalWindowsTest, AnAreaWindowsNotifiersComeAndGoThroughTheSelectors)
{
    InstallExternalWindowSelectors();
    ASSERT_NE(Open("area-n"), nullptr);
    gWindowTold.clear();
    // The block carries a 32-bit id for the routine instead of its address. The id has to live as
    // long as the notifier that uses it and is retired at the end of the test.
    const uint32_t routine = SevenQRegisterAddress(reinterpret_cast<void*>(&WindowNotifyRoutine), kSqAddressRoutine);
    // Builds a new block for each request, because a service writes its answers into the block it
    // is given.
    auto request = [&](intptr_t data, int32_t number) {
        PluginParamBlock b;
        b.SetInt32(kPbHandle, int32_t(data));
        b.SetInt32(kPbArg1, number);
        b.Set<uint32_t>(kPbArg2, routine);
        // The length byte 9 covers the nine characters of "vWindowed"; 31 is the most the field
        // may take.
        b.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x09vWindowed"), 31);
        return b;
    };
    // The only open window has 77 as its data, so 4321 finds none and the request is reported as
    // not served.
    PluginParamBlock none = request(4321, 5);
    EXPECT_FALSE(ServeWindowNotifier(kSqNotifyVariableChange, none)) << "no window has that data";
    PluginParamBlock watch = request(77, 5);
    ASSERT_TRUE(ServeWindowNotifier(kSqNotifyVariableChange, watch));
    EXPECT_EQ(watch.GetInt16(kPbError), 0);
    ASSERT_NE(ExternalWindowTable()[0].notifiers, nullptr);
    LanguageValueRecord v = MakeLong(1);
    // Set after the watch is in place, so the variable is new to the notifier and the next pass
    // has one change to tell.
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vWindowed"), 0));
    PluginParamBlock notify;
    GatewayDispatch(kApiNotifyArea, notify);
    ASSERT_EQ(gWindowTold.size(), 1u);
    EXPECT_EQ(gWindowTold[0].first, 77u) << "the window's private data";
    EXPECT_EQ(gWindowTold[0].second, std::vector<int32_t> { 5 });
    PluginParamBlock remove = request(77, 5);
    // The notifier is found by its number 5. It was the only one on the window, so the list goes
    // with it and the entry's pointer becomes null.
    ASSERT_TRUE(ServeWindowNotifier(kSqRemoveNotifier, remove));
    EXPECT_EQ(ExternalWindowTable()[0].notifiers, nullptr) << "an emptied list goes";
    SevenQRetireAddress(routine);
    RemoveExternalWindowSelectors();
}

// 67 opens a window on the area named at 310 over the rectangle of the handle at 266,
// which then holds the area's data; 180 sends event 100 to the area whose data is at
// 304 and answers with the area's result.
TEST_F(ExternalWindowsTest, ThePluginSelectorsOpenAWindowAndSendItsAreaAnEvent)
{
    InstallExternalWindowSelectors();
    // The record ends exactly after the rectangle: four 16-bit numbers, 8 bytes, at the given
    // offset.
    Handle record = TbHandleNewZeroed(kExtWindowRectOffset + 8);
    const TbRect rect { 60, 70, 160, 270 };
    std::memcpy(*record + kExtWindowRectOffset, &rect, sizeof rect);
    // The second row names no routine: no window and data 0, but no error. In the third the handle
    // is 4 bytes too short to hold the whole rectangle, which gives -50. That row comes last
    // because shrinking the handle cuts the rectangle off for good.
    struct Case {
        const char* area;
        int32_t handleSize;
        int32_t data;
        int16_t error;
    } cases[] = {
        { "area-open", kExtWindowRectOffset + 8, 77, 0 },
        { "no routine", kExtWindowRectOffset + 8, 0, 0 },
        { "area-open", kExtWindowRectOffset + 4, 0, -50 },
    };
    for (const Case& c : cases) {
        TbHandleSetSize(record, c.handleSize);
        PluginParamBlock open;
        // The handle goes in as a 32-bit number at 266, and the same field comes back with the
        // area's data. An answer of 0 therefore replaces the handle too.
        open.SetInt32(266, int32_t(TbHandleTo32(record)));
        open.SetPString(310, PString(c.area), 31);
        open.SetPString(10, PString("Chart"), 80);
        GatewayDispatch(kApiOpenExternalWindow, open);
        EXPECT_EQ(open.GetInt32(266), c.data) << c.area << " " << c.handleSize;
        EXPECT_EQ(open.GetInt16(kPbError), c.error) << c.area << " " << c.handleSize;
    }
    // Disposed before the bounds are checked: the window must have its own copy of the rectangle
    // by now.
    TbHandleDispose(record);
    ASSERT_EQ(ExternalWindowTable().size(), 1u) << "only the first opened";
    TbWindow* window = ExternalWindowTable()[0].window;
    EXPECT_EQ(window->bounds.top, 60);
    EXPECT_EQ(window->bounds.left, 70);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(window->title + 1), window->title[0]), "Chart");

    // The message comes from 266 and the first argument from 272, where the answer is also
    // written. The fake returns 1000 plus that argument, hence the sum in the first row.
    struct Event {
        int32_t data;
        const char* sent;
        int32_t answer;
        int16_t error;
    } events[] = {
        { 77, "area-open:100/4321", 1000 + 0x4E475248, 0 },  // the area whose data it is
        { 12345, nullptr, 7, -50 },                         // no such area, no form area
    };
    for (const Event& e : events) {
        events_.clear();
        PluginParamBlock send;
        send.SetInt32(266, 4321);
        send.SetInt32(272, 0x4E475248); // the region kind
        send.SetInt32(304, e.data);
        // With no area to answer, the field must keep what was sent. The small value 7 makes that
        // visible next to the error -50.
        if (!e.sent)
            send.SetInt32(272, 7);
        GatewayDispatch(kApiSendAreaEvent, send);
        EXPECT_EQ(send.GetInt32(272), e.answer) << e.data;
        EXPECT_EQ(send.GetInt16(kPbError), e.error) << e.data;
        if (e.sent)
            EXPECT_EQ(events_, std::vector<std::string> { e.sent });
        else
            EXPECT_TRUE(events_.empty());
    }
    RemoveExternalWindowSelectors();
}

// The window events of the running process reach the area of their window: a click in
// the content (at the point inside the window), activation and deactivation, keys to
// the front window; the close box closes the window without asking; a window of
// another process takes nothing.
TEST_F(ExternalWindowsTest, WindowEventsReachTheAreaOfTheirWindow)
{
    TbWindow* window = Open("area-e");
    ASSERT_NE(window, nullptr);
    // Keys go to the front window, so the window is brought to the front before the key case runs.
    TbWindowSelect(window);
    // The place is given vertical first, as TbPoint takes it. Fields not passed stay zero.
    auto record = [](uint16_t what, int16_t v, int16_t h, uint32_t message = 0, uint16_t modifiers = 0) {
        TbEventRecord e {};
        e.what = what;
        e.where = TbPoint { v, h };
        e.message = message;
        e.modifiers = modifiers;
        return e;
    };
    // The window's corner is at 50,50. A click at vertical 80 and horizontal 100 is therefore 50
    // across and 30 down inside it, and the fake writes "at 50,30". The key 'a' arrives as message
    // 97. For activation the message is the window's id, and the low bit of the modifiers
    // separates activated from deactivated.
    struct Case {
        const char* what;
        TbEventRecord event;
        std::vector<std::string> sent;
    } cases[] = {
        { "a click in the content", record(kEventMouseDown, 80, 100), { "area-e:1/0 at 50,30" } },
        { "a key", record(kEventKeyDown, 0, 0, 'a'), { "area-e:3/97" } },
        { "activated", record(kEventActivate, 0, 0, window->id, 1), { "area-e:21/0", "area-e:40/0" } },
        { "deactivated", record(kEventActivate, 0, 0, window->id, 0), { "area-e:22/0", "area-e:41/0" } },
    };
    for (const Case& c : cases) {
        events_.clear();
        EXPECT_TRUE(HandleExternalWindowEvent(c.event)) << c.what;
        EXPECT_EQ(events_, c.sent) << c.what;
    }
    events_.clear();
    EXPECT_FALSE(HandleExternalWindowEvent(record(kEventMouseDown, 5, 5))) << "outside every area window";
    EXPECT_FALSE(HandleExternalWindowEvent(record(kEventKeyDown, 0, 0, 'q', kModifierControl)))
        << "a menu's key equivalent stays the menu bar's";
    // The click below is the same one that was taken above; the running process is the only
    // difference.
    process_ = 2;
    EXPECT_FALSE(HandleExternalWindowEvent(record(kEventMouseDown, 80, 100))) << "another process's window";
    EXPECT_TRUE(events_.empty());
    process_ = 1;

    // The close box: found along the title bar.
    TbPoint box {};
    bool found = false;
    // Searches from 30 above the window's top and 10 to the left of it, and stops at the first
    // point that hits the close box of this window. Looking for the box keeps the test free of the
    // exact measures of a title bar.
    for (int16_t v = int16_t(window->bounds.top - 30); v < window->bounds.top && !found; ++v)
        for (int16_t h = int16_t(window->bounds.left - 10); h < window->bounds.right && !found; ++h) {
            TbWindow* under = nullptr;
            if (TbWindowFindAtPoint(TbPoint { v, h }, &under) == kTbInGoAway && under == window) {
                box = TbPoint { v, h };
                found = true;
            }
        }
    ASSERT_TRUE(found) << "the window has a close box";
    events_.clear();
    EXPECT_TRUE(HandleExternalWindowEvent(record(kEventMouseDown, box.v, box.h)));
    EXPECT_TRUE(ExternalWindowTable().empty()) << "closed";
    // Event 17 carries message 0 here. An asked close would have sent 17 with 130 first, as in the
    // test of the area that stays.
    EXPECT_EQ(events_, (std::vector<std::string> { "area-e:41/0", "area-e:17/0" })) << "without asking";
}

// The window system drags and grows the windows: the next event or idle pass of the
// window's own process tells its area once, 50, 25 and 24, after the area took a new
// size; a window left where it was tells nothing, another process's waits for its own.
TEST_F(ExternalWindowsTest, AWindowMovedOrResizedTellsItsAreaOnce)
{
    TbWindow* window = Open("area-m");
    ASSERT_NE(window, nullptr);
    // The three events in the order they must arrive. The event or idle pass that noticed the
    // change is sent to the area after them.
    const std::vector<std::string> told = { "area-m:50/0", "area-m:25/0", "area-m:24/0" };
    TbEventRecord key {};
    key.what = kEventKeyDown;
    key.message = 'k';
    TbWindowSelect(window);

    // The changes are plain function pointers, so the lambdas in the table capture nothing. The
    // one that resizes can use ASSERT_TRUE because it returns void.
    struct Case {
        const char* what;
        void (*change)(TbWindow*);
        int16_t process;
        bool idle; // else a key
        std::vector<std::string> sent;
    };
    // Joins two lists. The first is taken by value, so told can be used again in later rows.
    auto with = [&](std::vector<std::string> first, std::vector<std::string> last) {
        first.insert(first.end(), last.begin(), last.end());
        return first;
    };
    // The rows run in order on one window and build on each other. In the fourth the window moves
    // to 20,40 while process 2 runs, and nothing is sent. The fifth changes nothing itself, but
    // process 1 now finds that move and tells it. Key 'k' arrives as 107, and an idle pass as
    // event 0.
    const Case cases[] = {
        { "moved, then a key", [](TbWindow* w) { TbWindowMove(w, 90, 80, false); }, 1, false,
            with(told, { "area-m:3/107" }) },
        { "left alone, then an idle pass", [](TbWindow*) {}, 1, true, { "area-m:0/0" } },
        { "resized, then an idle pass", [](TbWindow* w) { ASSERT_TRUE(TbWindowResize(w, 230, 120, false)); }, 1,
            true, with({ "area-m:resized to 230x120" }, with(told, { "area-m:0/0" })) },
        { "moved while another process runs", [](TbWindow* w) { TbWindowMove(w, 20, 40, false); }, 2, true, {} },
        { "its own process looks", [](TbWindow*) {}, 1, true, with(told, { "area-m:0/0" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The change is made before the process is switched and the list cleared, so events_ holds
        // only what the pass afterwards sends.
        c.change(window);
        process_ = c.process;
        events_.clear();
        if (c.idle)
            IdleExternalWindows();
        else
            EXPECT_TRUE(HandleExternalWindowEvent(key));
        EXPECT_EQ(events_, c.sent);
        process_ = 1;
    }
    // Still the place from the fourth row: noticing a move later does not move the window.
    EXPECT_EQ(window->bounds.left, 20);
    EXPECT_EQ(window->bounds.top, 40);
}

} // namespace
