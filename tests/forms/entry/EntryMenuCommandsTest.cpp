// Menu commands in record entry: an item of the form's own menu bar runs its method
// with form event 18, an item of another bar only the event, the item's validation
// flag, its access group and its standard action; the Edit items; 'QUIT'.
#include "tests/forms/entry/EntryFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryKeys.h"
#include "forms/services/EntryServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using namespace entrytest;

constexpr int16_t kFormMethod = 60;
// ShowMenuForm gives its form bar 3, so an item built with kOwnBar belongs to the form shown and
// one built with kOtherBar does not.
constexpr int16_t kOwnBar = 3, kOtherBar = 4;
// The menu number sits in the high 16 bits and the item number in the low 16, so this is 2600 *
// 65536 + 1001 = 170394601.
constexpr int32_t kCommand = int32_t(2600) << 16 | 1001;

// The table behind the FindMenuItem hook. It is a function's static so that the hook's lambda,
// which captures nothing, can reach it. It outlives a test, which is why SetUp empties it.
std::map<int32_t, EntryMenuItem>& Items()
{
    static std::map<int32_t, EntryMenuItem> items;
    return items;
}

EntryMenuItem Item(int16_t bar, const char* method, int16_t access = 0, int16_t action = 0, uint16_t flags = 0)
{
    EntryMenuItem item;
    item.bar = bar;
    item.access = access;
    item.action = action;
    item.flags = flags;
    // The name is stored as a length byte followed by its characters: "M_Run" becomes 5 and five
    // letters. An empty name stores 0 and copies nothing.
    item.method[0] = uint8_t(std::strlen(method));
    std::memcpy(item.method + 1, method, item.method[0]);
    return item;
}

class EntryMenuCommandsTest : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        AddLogMethod(kFormMethod, "F");
        // Project methods by name, whose code resources log M and L.
        AddProjectMethod("M_Run", 80, "M");
        AddProjectMethod("M_Locked", 81, "L", 5);
        Items().clear();
        // The hook copies the item out and answers false for a command not in the table, so a test
        // that puts nothing into Items() has a command without an item.
        TheEntryServices().FindMenuItem = [](int32_t command, EntryMenuItem* item) {
            auto it = Items().find(command);
            if (it == Items().end())
                return false;
            *item = it->second;
            return true;
        };
        // Notes the request without running anything, so a method left to a new process appears in
        // Calls() and not in the log.
        TheEntryServices().RunMenuItemInNewProcess = [](int32_t) { Calls().push_back("NewProcess"); };
    }

    // Gives a method both a name and logging code. The resource number is put into the entry just
    // added, and the records are rebuilt after that so that they are made from the finished entry.
    void AddProjectMethod(const std::string& name, int16_t resource, const std::string& tag, int16_t group = 0)
    {
        InterpreterFixture::AddMethod(name, {}, group);
        fMethods.back().resource = resource;
        RebuildRecords();
        AddLogMethod(resource, tag);
    }

    // A field "o" and a button; the form method logs F for event 18. The form's menu
    // bar is bar 3.
    saisierec& ShowMenuForm()
    {
        AddForm(1, [] {
            return MakeForm({ {}, { { .kind = 1, .name = "o" }, { .kind = 9, .name = "ok" } } }, Events({ 18 }));
        });
        saisierec& context = Show(1, kFormMethod);
        context.menuBar_ = kOwnBar;
        return context;
    }
};

TEST_F(EntryMenuCommandsTest, AnItemRunsByItsBarItsGroupsAndItsAction)
{
    // The log holds one letter per method run, in order: "MF" means that the item's method ran
    // before the form's event 18.
    struct Case {
        const char* name;
        EntryMenuItem item;
        std::string log;
        bool alerted;
        bool leaves;
    };
    const Case cases[] = {
        { "own bar: the method, then the form's event 18", Item(kOwnBar, "M_Run"), "MF", false, false },
        { "another bar: only event 18", Item(kOtherBar, "M_Run"), "F", false, false },
        { "the user is not in the item's group", Item(kOwnBar, "M_Run", 5), "", true, false },
        { "no such method: nothing", Item(kOwnBar, "M_Nobody"), "", false, false },
        { "own bar, standard action cancel", Item(kOwnBar, "", 0, 1), "F", false, true },
        { "another bar's cancel is only event 18", Item(kOtherBar, "", 0, 1), "F", false, false },
        // Last: the refusal is reported as an error, which stops the methods after it.
        { "the method's own group refuses the user: error -9991", Item(kOwnBar, "M_Locked"), "", true, false },
    };
    for (const Case& c : cases) {
        interptest::RecordingDialogsScope dialogs;
        saisierec& context = ShowMenuForm();
        Items()[kCommand] = c.item;
        // Cleared after the form is shown, so nothing logged while it opened counts for the
        // command.
        ClearLog();
        MenuCommandInEntry(context, kCommand);
        EXPECT_EQ(Log(), c.log) << c.name;
        EXPECT_EQ(!dialogs.dialogs.shown.empty(), c.alerted) << c.name;
        // The text is compared just for the item whose own group 5 refuses the user. The M_Locked
        // item has access 0, so there the test asks for an alert of any wording.
        if (c.alerted && !dialogs.dialogs.shown.empty() && c.item.access != 0) {
            EXPECT_EQ(dialogs.dialogs.shown.back().variables["mess0"],
                      "Access refused. Ask the Designer or the Administrator of the database for access.");
        }
        EXPECT_EQ(context.leaveRequested_ != 0, c.leaves) << c.name;
    }
}

TEST_F(EntryMenuCommandsTest, AnItemMarkedNotToValidateRunsWhileTheFocusHoldsABadValue)
{
    // With flags 0 the bad value holds the whole command back, event 18 included, so the log is
    // empty. With the no-validation flag both run and give "MF".
    for (uint16_t flags : { uint16_t(0), kEntryMenuItemNoValidation }) {
        saisierec& context = ShowMenuForm();
        auto* field = static_cast<EntryField*>(Named(context, "o"));
        ASSERT_TRUE(SetEntryFocus(context, field, kFocusRequest));
        field->invalid = true;
        Items()[kCommand] = Item(kOwnBar, "M_Run", 0, 0, flags);
        ClearLog();
        MenuCommandInEntry(context, kCommand);
        EXPECT_EQ(Log(), flags ? "MF" : "") << flags;
        field->invalid = false;
    }
}

TEST_F(EntryMenuCommandsTest, TheNewProcessFlagLeavesTheMethodToAProcessOfItsOwn)
{
    saisierec& context = ShowMenuForm();
    Items()[kCommand] = Item(kOwnBar, "M_Run", 0, 0, kEntryMenuItemNewProcess);
    ClearLog();
    Calls().clear();
    MenuCommandInEntry(context, kCommand);
    // The form's event 18 is not run here either: an F in the log would fail this line.
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Calls(), (std::vector<std::string> { "NewProcess" }));
}

TEST_F(EntryMenuCommandsTest, CommandsOfNoItemAndBelowAMenuDoNothing)
{
    saisierec& context = ShowMenuForm();
    context.menuBar_ = 0;
    ClearLog();
    // 0x1234 is below 65536, so its high word, the menu number, is 0.
    MenuCommandInEntry(context, 0x1234);
    EXPECT_EQ(Log(), "");
    // A command of a menu no bar shows: only form event 18, the command kept for the
    // event.
    MenuCommandInEntry(context, int32_t(2700) << 16 | 1);
    EXPECT_EQ(Log(), "F");
    // The list menu's command is kept for the event.
    MenuCommandInEntry(context, int32_t(444) << 16 | 2);
    EXPECT_EQ(context.perEventCommand_, int32_t(444) << 16 | 2);
}

TEST_F(EntryMenuCommandsTest, AMenuCommandEventReachesTheEntry)
{
    saisierec& context = ShowMenuForm();
    Items()[kCommand] = Item(kOwnBar, "M_Run");
    ClearLog();
    Dispatch(context, KindEvent(kEntryMenuCommand, uint32_t(kCommand)));
    EXPECT_EQ(Log(), "MF");
}

TEST_F(EntryMenuCommandsTest, QuitWithArgument1EndsTheProgramAtOnce)
{
    // Static so that the hook below, a lambda without captures, can count in it. Each case sets it
    // back to 0.
    static int sQuits;
    TheEntryServices().QuitApplicationNow = [] { ++sQuits; };
    struct Case {
        const char* name;
        uint32_t code;
        uint16_t modifiers;
        TbPoint where;
        int quits;
        bool leaves;
    };
    // The argument 1 is accepted from the modifiers or from the second part of the point. The
    // "oapp" row carries both and still changes nothing, so the event's code is tested as well.
    const Case cases[] = {
        { "modifiers 1", "QUIT"_os, 1, { 0, 0 }, 1, true },
        { "the argument 1 as a process's application event carries it", "QUIT"_os, 0, { 0, 1 }, 1, true },
        { "quit without the argument only ends the entry", "QUIT"_os, 0, { 0, 0 }, 0, true },
        { "another code", "oapp"_os, 1, { 0, 1 }, 0, false },
    };
    for (const Case& c : cases) {
        sQuits = 0;
        saisierec& context = ShowMenuForm();
        TbEventRecord e = KindEvent(kEntryApplicationEvent, c.code);
        e.modifiers = c.modifiers;
        e.where = c.where;
        Dispatch(context, e);
        EXPECT_EQ(sQuits, c.quits) << c.name;
        EXPECT_EQ(context.leaveRequested_ != 0, c.leaves) << c.name;
        // Quitting ends the entry as a cancel: both marks are set together, whether or not the
        // program itself ends.
        EXPECT_EQ(context.cancelled_ != 0, c.leaves) << c.name;
    }
}

} // namespace
