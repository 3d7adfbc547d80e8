// The load of an entry form refused or failing: the form's access group, the table's
// load group, a table without a form. Each is told and leaves the context ended.
#include "tests/forms/entry/EntryFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include "engine/records/RecordNumbers.h"
#include "engine/services/EngineServices.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryProcess.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/FormResources.h"

#include "toolbox/Ports.h"

#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace entrytest;

// The replaced UserInGroup refuses this group alone and accepts any other, including 0.
constexpr int16_t kRefusedGroup = 5;

// The replaced services read these two variables each time they are called, so a test can change
// the form list or the properties after SetUp and the next call sees it.
Handle gList = nullptr;
std::vector<uint8_t> gProperties;

// The table's properties resource: one table whose load group is given.
std::vector<uint8_t> Properties(int16_t loadGroup, uint8_t options = 0)
{
    // A head of 78 bytes is followed by 14 bytes for the single table. The table count is at
    // offset 0, the option byte at 2 and the load group at 80: Properties(5) puts 5 in bytes 80
    // and 81 and leaves the rest zero apart from the count.
    std::vector<uint8_t> bytes(78 + 14, 0);
    const int16_t count = 1;
    std::memcpy(bytes.data(), &count, 2);
    bytes[2] = options;
    std::memcpy(bytes.data() + 78 + 2, &loadGroup, 2);
    return bytes;
}

class EntryLoadTest : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        // The services are program-wide, so the ones in place are kept before they are replaced
        // and put back in TearDown.
        savedGroups_ = gInterpreterServices.UserInGroup;
        savedForms_ = TheFormResourceServices().TableFormList;
        savedProperties_ = gEngineSave.TablePropertiesResource;
        gInterpreterServices.UserInGroup = [](int16_t group, ConstStringPtr) { return group != kRefusedGroup; };
        // Every table number gets the same list, and a null list stands for a table without forms.
        TheFormResourceServices().TableFormList = [](int16_t) { return gList; };
        gEngineSave.TablePropertiesResource = [] { return gProperties; };
        AddForm(1, [] { return MakeForm({ {}, { { .kind = 1, .name = "f" } } }, 0); });
    }
    void TearDown() override
    {
        gInterpreterServices.UserInGroup = savedGroups_;
        TheFormResourceServices().TableFormList = savedForms_;
        gEngineSave.TablePropertiesResource = savedProperties_;
        gList = nullptr;
        gProperties.clear();
        EntryFixture::TearDown();
    }

    decltype(gInterpreterServices.UserInGroup) savedGroups_;
    std::function<Handle(int16_t)> savedForms_;
    std::function<std::vector<uint8_t>()> savedProperties_;
};

TEST_F(EntryLoadTest, ARefusedOrMissingFormIsToldAndEndsTheContext)
{
    // Each row changes one cause of refusal. The expected text also tells whether the load should
    // fail: an empty one means the context stays alive.
    struct Case {
        const char* name;
        bool list;
        int16_t formGroup, tableGroup;
        std::string told; // the alert's text; "error" for an error report
        int16_t lastEvent;
    };
    const Case cases[] = {
        { "the form's group refuses the user", true, kRefusedGroup, 0,
          "Access refused. Your password does not give you access to this part of the database.", kFormRefusedEvent },
        { "the table's load group refuses the user", true, 0, kRefusedGroup, "error", 0 },
        { "the table has no form", false, 0, 0, "This table has no form to enter its records.", 0 },
        { "allowed", true, 0, 0, "", 0 },
    };
    for (const Case& c : cases) {
        gList = c.list ? List({ { "Input", 1, 0 } }) : nullptr;
        // The group is written into the first entry of the list, 44 bytes past the list's head.
        // There is nothing to write to in the row without a list.
        if (gList)
            std::memcpy(*gList + kFormListHead + 44, &c.formGroup, 2);
        gProperties = Properties(c.tableGroup);
        // Made anew in each pass, so a case looks only at the dialogs it caused itself.
        interptest::RecordingDialogsScope dialogs;
        // The globals outlive a pass. Without the reset, the refused event of the first row could
        // still be there when the second expects 0.
        CurrentEntryProcess().lastEvent = 0;
        // This context only lends its window. The one under test, `fresh`, starts without a form
        // and has to find it through the table's list when the load event comes.
        saisierec& context = Show(1);
        saisierec fresh(Handle(nullptr), true, fTable);
        fresh.SetEntryWindow(context.EntryWindow());
        TbEventRecord load = KindEvent(kEntryLoad);
        DispatchEntryEvent(fresh, load);
        // One flag drives the checks below: a refused load leaves the context dead, asked to
        // leave, cancelled and without a form, with a dialog shown. The allowed row must give the
        // opposite of each.
        const bool ended = c.told != "";
        EXPECT_EQ(fresh.alive_ == 0, ended) << c.name;
        EXPECT_EQ(fresh.leaveRequested_ != 0, ended) << c.name;
        EXPECT_EQ(fresh.cancelled_ != 0, ended) << c.name;
        EXPECT_EQ(fresh.Form() != nullptr, !ended) << c.name;
        // Fatal on purpose, since the check below takes the last dialog and back() on an empty
        // vector is undefined.
        ASSERT_EQ(dialogs.dialogs.shown.empty(), !ended) << c.name;
        // "error" is a mark in the table, not a text: for that row it is enough that some dialog
        // was shown.
        if (ended && c.told != "error") {
            EXPECT_EQ(dialogs.dialogs.shown.back().variables["mess0"], c.told) << c.name;
        }
        EXPECT_EQ(CurrentEntryProcess().lastEvent, c.lastEvent) << c.name;
        // Sent after a refused load as well, because `fresh` is destroyed at the end of the pass
        // and should be closed by then.
        TbEventRecord close = KindEvent(kEntryClose);
        DispatchEntryEvent(fresh, close);
    }
}

// A table stays marked as in entry until the context that first took it closes.
TEST_F(EntryLoadTest, TheTableIsInEntryWhileItsFirstFormIsOpen)
{
    gList = List({ { "Input", 1, 0 } });
    saisierec& shown = Show(1);
    const int16_t table = int16_t(shown.entryTable_);
    // Both contexts enter the same table in the same window, so the mark can only be told apart by
    // which of them set it.
    saisierec first(Handle(nullptr), true, fTable), second(Handle(nullptr), true, fTable);
    first.SetEntryWindow(shown.EntryWindow());
    second.SetEntryWindow(shown.EntryWindow());
    EXPECT_FALSE(TableInEntry(table));
    TbEventRecord load = KindEvent(kEntryLoad), close = KindEvent(kEntryClose);
    DispatchEntryEvent(first, load);
    EXPECT_TRUE(TableInEntry(table));
    load = KindEvent(kEntryLoad);
    DispatchEntryEvent(second, load);
    // The second context did not set the mark, so its close must not remove it. Only the close of
    // the first one does.
    DispatchEntryEvent(second, close);
    EXPECT_TRUE(TableInEntry(table)) << "the second form found the table in entry already";
    close = KindEvent(kEntryClose);
    DispatchEntryEvent(first, close);
    EXPECT_FALSE(TableInEntry(table));
    // Numbers no entry was opened for, one negative and one large, are answered with false.
    EXPECT_FALSE(TableInEntry(-1));
    EXPECT_FALSE(TableInEntry(300));
}

// The last entry loaded in the process's current window is its front entry until it
// closes; the one behind does not run its timer meanwhile.
TEST_F(EntryLoadTest, TheLastEntryLoadedIsInFrontUntilItCloses)
{
    gList = List({ { "Input", 1, 0 } });
    saisierec& shown = Show(1);
    saisierec first(Handle(nullptr), true, fTable), second(Handle(nullptr), true, fTable);
    first.SetEntryWindow(shown.EntryWindow());
    second.SetEntryWindow(shown.EntryWindow());
    // The front entry depends on the process's current window, so this window's port is made
    // current before the first load.
    PortSetter port(&shown.EntryWindow()->port);
    // Showing a form is not enough to be in front: the load event is what puts a context there.
    ASSERT_EQ(FrontEntryContext(), nullptr);
    auto dispatch = [](saisierec& context, int16_t kind) {
        TbEventRecord event = KindEvent(kind);
        DispatchEntryEvent(context, event);
    };
    // Whether an idle pass ran the context's timer (period -1: every pass).
    auto timerRan = [&](saisierec& context) {
        context.timerPeriod_ = -1;
        // 7 is only a marker. A pass that runs the timer stores a new tick over it, so any other
        // value afterwards means the timer ran. The period goes back to 0 before the answer is
        // given.
        context.lastTimerTick_ = 7;
        dispatch(context, kEntryIdle);
        context.timerPeriod_ = 0;
        return context.lastTimerTick_ != 7;
    };
    dispatch(first, kEntryLoad);
    EXPECT_EQ(FrontEntryContext(), &first);
    dispatch(second, kEntryLoad);
    EXPECT_EQ(FrontEntryContext(), &second);
    // The link to the context behind is what lets the close of the second one bring the first back
    // to the front.
    EXPECT_EQ(second.previousFrontContext_, &first);
    EXPECT_FALSE(timerRan(first)) << "behind the second entry";
    EXPECT_TRUE(timerRan(second));
    dispatch(second, kEntryClose);
    EXPECT_EQ(FrontEntryContext(), &first) << "the close gives the front back";
    EXPECT_TRUE(timerRan(first));
    dispatch(first, kEntryClose);
    EXPECT_EQ(FrontEntryContext(), nullptr);
    // The stored pointer is checked as well as the function's answer, since the contexts are
    // locals and must not stay referenced once they are gone.
    EXPECT_EQ(CurrentEntryProcess().frontEntryContext, nullptr);
}

// A record entered from a list shares the list's window: the window's updates go to
// the entry loaded last in it, whichever of the two lies lower in memory, and back to
// the one behind once it closes.
TEST_F(EntryLoadTest, AWindowBelongsToTheLastEntryLoadedInIt)
{
    gList = List({ { "Input", 1, 0 } });
    TbWindow* window = Show(1).EntryWindow();
    saisierec a(Handle(nullptr), true, fTable), b(Handle(nullptr), true, fTable);
    a.SetEntryWindow(window);
    b.SetEntryWindow(window);
    // The order of two locals in memory is not fixed by the language, so it is found out at run
    // time.
    saisierec* low = &a < &b ? &a : &b;
    saisierec* high = low == &a ? &b : &a;
    // The shown context has the same window, so the owner at the start is remembered and not
    // assumed to be null.
    saisierec* const before = EntryContextOfWindow(window);
    auto dispatch = [](saisierec& context, int16_t kind) {
        TbEventRecord event = KindEvent(kind);
        DispatchEntryEvent(context, event);
    };
    // Two rounds put first the higher and then the lower context on top. A search that simply took
    // the first match by address would fail in one of them.
    for (auto [behind, nested] : { std::pair { low, high }, std::pair { high, low } }) {
        dispatch(*behind, kEntryLoad);
        EXPECT_EQ(EntryContextOfWindow(window), behind);
        dispatch(*nested, kEntryLoad);
        EXPECT_EQ(EntryContextOfWindow(window), nested) << (nested == low ? "lower" : "higher") << " in memory";
        dispatch(*nested, kEntryClose);
        EXPECT_EQ(EntryContextOfWindow(window), behind);
        dispatch(*behind, kEntryClose);
        // The window is back with its first owner, so the second round starts from the same state
        // as the first.
        EXPECT_EQ(EntryContextOfWindow(window), before);
    }
}

TEST_F(EntryLoadTest, TheAutomaticTransactionOptionIsBit7OfTheOptionByte)
{
    // The four values are all the combinations of bits 6 and 7. 0x40 must turn on deletion control
    // alone, 0x80 automatic transactions alone and 0xC0 both, so neither test may look at the
    // other's bit.
    for (uint8_t options : { uint8_t(0), uint8_t(0x40), uint8_t(0x80), uint8_t(0xC0) }) {
        gProperties = Properties(0, options);
        EXPECT_EQ(AutomaticTransactionsOn(), (options & 0x80) != 0) << int(options);
        EXPECT_EQ(DeletionControlOn(), (options & 0x40) != 0) << int(options);
    }
    // With no bytes at all there is no option byte at offset 2 to read, and the answer must still
    // be false.
    gProperties.clear();
    EXPECT_FALSE(AutomaticTransactionsOn()) << "no resource: off";
}

// What the entry does to the menus of the bar current at its load is undone at its
// close: each menu is enabled or disabled as it was. A menu taken out of the bar
// meanwhile is left alone.
TEST_F(EntryLoadTest, TheMenusOfTheBarAreGivenBackAsTheyWere)
{
    gList = List({ { "Input", 1, 0 } });
    saisierec& shown = Show(1);
    saisierec entry(Handle(nullptr), true, fTable);
    entry.SetEntryWindow(shown.EntryWindow());
    PortSetter port(&shown.EntryWindow()->port);
    TbMenuList* bar = TbMenuListNew();
    ASSERT_NE(bar, nullptr);
    // The new bar has to be current before the load, because the entry notes the state of the
    // menus in the bar it finds then.
    TbMenuListSwap current(bar);
    // The titles start with their length: the octal escape \002 stands before the two letters of
    // "On".
    TbMenu* on = TbMenuNew(301, reinterpret_cast<ConstStringPtr>("\002On"));
    TbMenu* off = TbMenuNew(302, reinterpret_cast<ConstStringPtr>("\003Off"));
    TbMenu* gone = TbMenuNew(303, reinterpret_cast<ConstStringPtr>("\004Gone"));
    for (TbMenu* m : { on, off, gone })
        TbMenuInsert(m, 0);
    // Item 0 means the menu as a whole. At the load, On is enabled while Off and Gone are
    // disabled.
    TbMenuItemDisable(off, 0);
    TbMenuItemDisable(gone, 0);
    TbEventRecord load = KindEvent(kEntryLoad);
    DispatchEntryEvent(entry, load);
    ASSERT_EQ(FrontEntryContext(), &entry);
    // Each state is turned round by hand, so a close that restored nothing would fail the checks
    // on On and Off.
    TbMenuItemDisable(on, 0);
    TbMenuItemEnable(off, 0);
    TbMenuItemEnable(gone, 0);
    // Gone was disabled at the load and is enabled now. If the close still touched it, it would be
    // disabled again, which the last check would show.
    TbMenuRemove(303);
    TbEventRecord close = KindEvent(kEntryClose);
    DispatchEntryEvent(entry, close);
    EXPECT_TRUE(TbMenuItemIsEnabled(on, 0));
    EXPECT_FALSE(TbMenuItemIsEnabled(off, 0));
    EXPECT_TRUE(TbMenuItemIsEnabled(gone, 0)) << "no longer in the bar";
    // Each menu is taken out of the bar before it is disposed of, so the bar holds no disposed
    // menu. Gone has left the bar already, so its removal here finds nothing.
    for (TbMenu* m : { on, off, gone }) {
        TbMenuRemove(m->id);
        TbMenuDispose(m);
    }
    // The bar must stop being the current one before it is disposed of.
    TbMenuBarSetCurrent(nullptr);
    TbMenuListDispose(bar);
}

} // namespace
