// The standard actions of entry buttons: the empty test of the mandatory check and its
// alert text, the enabled states after an event, the actions that leave the entry, and
// a quit or a click on the desktop ending it as cancelled.
#include "app/ApplicationWindowLoop.h"
#include "tests/forms/entry/EntryFixture.h"

#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/StandardActions.h"
#include "forms/services/EntryServices.h"
#include "language/runtime/LanguageValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace entrytest;

TEST(FieldValueIsEmpty, ByTheFieldsType)
{
    // These are length-prefixed strings: the empty one is a single 0 byte, the other a 1 followed
    // by its character.
    const uint8_t none[] = { 0 };
    const uint8_t some[] = { 1, 'x' };
    struct Case {
        const char* name;
        uint8_t fieldType;
        LanguageValueRecord value;
        bool empty;
    };
    // The less obvious cases guard the way of testing: -0.0 equals 0.0 but has other bits, a date
    // with only a year is not empty, and 1 << 40 has a low half of zero, so looking at 32 bits
    // would call it empty. A boolean false is a value, not an empty field.
    const Case cases[] = {
        { "alpha without characters", 0, MakeAlpha(none), true },
        { "alpha with one", 0, MakeAlpha(some), false },
        { "real 0.0", 1, MakeReal(0.0), true },
        { "real -0.0", 1, MakeReal(-0.0), true },
        { "real 0.5", 1, MakeReal(0.5), false },
        { "empty text", 2, MakeText("", 0), true },
        { "date 0/0/0", 4, MakeDate(0, 0, 0), true },
        { "date with a year only", 4, MakeDate(0, 0, 2026), false },
        { "integer 0", 8, MakeInteger(0), true },
        { "long 7", 9, MakeLong(7), false },
        { "time 0", 11, MakeTime(0), true },
        { "eight bytes with the high half set", 25, MakeLong8(int64_t(1) << 40), false },
        { "eight bytes 0", 25, MakeLong8(0), true },
        { "a boolean never", 6, MakeBoolean(false), false },
        { "a type above 25 never", 30, MakeLong(0), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldValueIsEmpty(c.fieldType, c.value), c.empty) << c.name;
}

// Only casts the pointer, so the literal must carry its own length byte, as in "\004Name". An
// octal escape ends after three digits, so the letters that follow cannot be drawn into it.
ConstStringPtr P(const char* s) { return reinterpret_cast<ConstStringPtr>(s); }

class StandardActionsTest : public EntryFixture {
protected:
    // The first list of objects is left empty and belongs to page 0; the numbered pages come after
    // it. With 2 pages, f0 is on page 1 and f1 on page 2.
    saisierec& ShowForm(int pages)
    {
        AddForm(1, [pages] {
            std::vector<std::vector<formtest::ObjectDesc>> p = { {} };
            for (int i = 0; i < pages; ++i)
                p.push_back({ { .kind = 1, .name = "f" + std::to_string(i) } });
            return MakeForm(p, Events({ 1 }));
        });
        return Show(1);
    }
};

TEST_F(StandardActionsTest, TheMandatoryAlertNamesTheFieldAndItsTable)
{
    // Room for the longest length-prefixed string: one length byte and 255 characters. The text is
    // read from out + 1 for out[0] characters, as no terminating zero is relied on.
    uint8_t out[256];
    MandatoryAlertText(P("\004Name"), P("\001T"), true, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]),
              "The field \"Name\" of the table [T] must be filled in.");
    MandatoryAlertText(P("\004Line"), P("\005Lines"), false, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]),
              "The field \"Line\" of the subtable Lines must be filled in.");
}

TEST_F(StandardActionsTest, ActionStatesFollowThePageTheRecordAndTheDialog)
{
    struct Case {
        const char* name;
        int pages;
        int page;
        int32_t record;
        bool dialog;
        std::string expected; // actions 3..11 as digits, 'x' for 255
    };
    // Each digit belongs to an action, starting with 3. In "000001001" the ones are at actions 8
    // and 11, the moves forward; in "000000110" they are at 9 and 10, the moves back. In a dialog,
    // actions 3 to 7 give kActionLeave instead of on or off.
    const Case cases[] = {
        { "one page, new record: no moves, no delete, no pages", 1, 1, kEntryNewRecord, false, "000000000" },
        { "page 1 of 2: forward only", 2, 1, kEntryNewRecord, false, "000001001" },
        { "page 2 of 2: back only", 2, 2, kEntryNewRecord, false, "000000110" },
        { "a dialog leaves the record actions", 1, 1, kEntryNewRecord, true, "xxxxx0000" },
    };
    for (const Case& c : cases) {
        saisierec& context = ShowForm(c.pages);
        context.SetCurrentPage(c.page);
        context.recordNumber_ = c.record;
        // The address of a plain int serves as the dialog pointer, since the case needs only a
        // value that is not null. It is taken out again at the end of each round.
        static int sDialog;
        if (c.dialog)
            context.dialog_ = &sDialog;
        uint8_t states[34];
        ComputeActionStates(context, states);
        std::string got;
        for (int a = 3; a <= 11; ++a)
            got += states[a] == kActionLeave ? 'x' : char('0' + states[a]);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(states[32], 1) << c.name;
        EXPECT_EQ(states[1], kActionLeave) << c.name;
        context.dialog_ = nullptr;
    }
}

TEST_F(StandardActionsTest, TheFirstSevenActionsLeaveTheEntry)
{
    struct Case {
        int16_t action;
        bool leaves;
        bool cancelled;
    };
    const Case cases[] = {
        { 1, true, true }, { 2, true, false }, { 3, true, false }, { 6, true, false },
        { 8, false, false }, { 23, false, false }, { 26, false, false }, { 40, false, false },
    };
    // The counter is static so that the lambda can reach it without a capture. The service is
    // global, so the old one is saved and put back for later tests.
    static int sClipboardShown;
    const auto saved = TheEntryServices().ShowClipboard;
    TheEntryServices().ShowClipboard = [] { ++sClipboardShown; };
    for (const Case& c : cases) {
        saisierec& context = ShowForm(1);
        context.cancelled_ = 0;
        sClipboardShown = 0;
        // The result is true for every action tried, also for those that do not leave the entry,
        // so it cannot be used to tell whether the entry ends. That is read from leaveRequested_,
        // and only action 1 also sets cancelled_.
        EXPECT_TRUE(PerformStandardAction(c.action, nullptr, context)) << c.action;
        EXPECT_EQ(context.leaveRequested_ != 0, c.leaves) << c.action;
        EXPECT_EQ(context.cancelled_ != 0, c.cancelled) << c.action;
        EXPECT_EQ(sClipboardShown, c.action == 23 ? 1 : 0) << c.action << ": the clipboard window only for 23";
        if (c.leaves) {
            EXPECT_EQ(context.result_, c.action);
        }
    }
    TheEntryServices().ShowClipboard = saved;
}

TEST_F(StandardActionsTest, AQuitOrAClickOnTheDesktopEndsTheEntryAsCancelled)
{
    saisierec& quit = ShowForm(1);
    TbEventRecord event {};
    event.what = kEntryApplicationEvent;
    event.message = "QUIT"_os;
    event.modifiers = 1;
    DispatchEntryEvent(quit, event);
    EXPECT_TRUE(quit.leaveRequested_);
    EXPECT_TRUE(quit.cancelled_);
    EXPECT_EQ(quit.result_, kEntryCancelled);

    // The event is used again with only its message changed, so the different outcome comes from
    // the message alone.
    saisierec& other = ShowForm(1);
    event.message = "oapp"_os;
    DispatchEntryEvent(other, event);
    EXPECT_FALSE(other.leaveRequested_) << "other application events do not end the entry";

    saisierec& desk = ShowForm(1);
    TbEventRecord down {};
    down.what = kEventMouseDown;
    down.where = TbPoint { 5000, 5000 };
    MouseDownInEntry(desk, down);
    EXPECT_TRUE(desk.leaveRequested_);
    EXPECT_TRUE(desk.cancelled_);
}

// A tool bar button's choice comes as a mouse-down at no point: the entry runs its
// command as a menu choice, and it is never a click on the desktop.
TEST_F(StandardActionsTest, AToolBarChoiceIsTheEntrysMenuCommand)
{
    // A static vector lets the handler work without a capture. It keeps its contents when the test
    // is repeated in one process, so it is cleared first.
    static std::vector<int32_t> commands;
    commands.clear();
    auto saved = TheEntryHandlers().MenuCommand;
    TheEntryHandlers().MenuCommand = [](saisierec&, int32_t command) { commands.push_back(command); };
    saisierec& entry = ShowForm(1);
    TbEventRecord tool {};
    tool.what = kEventMouseDown;
    tool.message = kToolBarChoiceMessage;
    // For this message the time field carries the command instead of a time: the menu 1800 in the
    // high 16 bits and the item 1 in the low ones, which gives 1800 * 65536 + 1 = 117964801.
    tool.when = uint32_t(1800) << 16 | 1;
    tool.where = TbPoint { -1, -1 };
    MouseDownInEntry(entry, tool);
    EXPECT_EQ(commands, (std::vector<int32_t> { 1800 * 65536 + 1 }));
    EXPECT_FALSE(entry.leaveRequested_) << "not a click on the desktop";
    EXPECT_FALSE(entry.cancelled_);
    // With 0 in that field there is no command to run. The size stays 1 from the call before, and
    // the entry is still not ended.
    tool.when = 0;
    MouseDownInEntry(entry, tool);
    EXPECT_EQ(commands.size(), 1u) << "no command, nothing runs";
    EXPECT_FALSE(entry.leaveRequested_);
    TheEntryHandlers().MenuCommand = saved;
}

} // namespace

namespace {

// Copies the bytes out, so the result stays valid after the handle is resized or disposed of.
std::vector<uint8_t> Bytes(Handle h)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + TbHandleGetSize(h));
}

TEST(StoreWindowPosition, OneEntryAUserOverwrittenOrAppended)
{
    const TbRect place { 100, 40, 400, 560 };
    const std::vector<uint8_t> mine = { 5, 0, 0, 100, 0, 40, 1, 144, 2, 48 };
    const std::vector<uint8_t> other = { 2, 0, 0, 1, 0, 2, 0, 3, 0, 4 };
    struct Case {
        const char* name;
        std::vector<uint8_t> before;
        int16_t user;
        std::vector<uint8_t> after;
    };
    // The same user's entry with one byte changed stands for an older position. Storing must
    // replace it in place, so the result has one entry and not two.
    std::vector<uint8_t> stale = mine;
    stale[3] = 7;
    std::vector<uint8_t> otherThenMine = other;
    otherThenMine.insert(otherThenMine.end(), mine.begin(), mine.end());
    // The three extra bytes begin like the user's own entry but do not complete it. They must
    // neither count as that entry nor stay in front of the new one: the result is the 10 bytes of
    // the other user and the 10 of this one.
    std::vector<uint8_t> partial = other;
    partial.insert(partial.end(), { 5, 0, 0 });
    std::vector<uint8_t> noUser = mine;
    noUser[0] = 1;
    const Case cases[] = {
        { "an empty resource gets the user's entry", {}, 5, mine },
        { "the user's entry is overwritten", stale, 5, mine },
        { "another user's entry stays, the user's is appended", other, 5, otherThenMine },
        { "a partial entry at the end is not read: the whole ones and the user's", partial, 5, otherThenMine },
        { "no user logged in counts as user 1", {}, 0, noUser },
    };
    for (const Case& c : cases) {
        Handle h = TbHandleNew(int32_t(c.before.size()));
        // An empty vector may give a null data pointer, so the copy is skipped for it.
        if (!c.before.empty())
            std::memcpy(*h, c.before.data(), c.before.size());
        EXPECT_TRUE(StoreWindowPosition(h, c.user, place)) << c.name;
        EXPECT_EQ(Bytes(h), c.after) << c.name;
        EXPECT_TRUE(StoreWindowPosition(h, c.user, place)) << c.name;
        EXPECT_EQ(Bytes(h), c.after) << c.name << ": a second close keeps one entry";
        TbHandleDispose(h);
    }
    EXPECT_FALSE(StoreWindowPosition(nullptr, 5, place));
}

} // namespace

namespace {

// "Go to page": the page the button's variable names, as a number or an array's
// current element; nothing for 0 or a value that is no page number.
TEST_F(StandardActionsTest, GoToPageTakesThePageFromTheButtonsValue)
{
    struct Case {
        const char* name;
        double value;
        int16_t pending;
    };
    // The fraction is cut off, so 3.5 gives page 3. The value 1e9 does not fit in 16 bits and has
    // to be refused before it is narrowed, or it could turn into some other page number.
    const Case cases[] = {
        { "page 2", 2, 2 },
        { "page 3 as a real with a fraction", 3.5, 3 },
        { "0 is no page", 0, -1 },
        { "negative is no page", -4, -1 },
        { "far beyond the 16-bit pages", 1e9, -1 },
    };
    for (const Case& c : cases) {
        // The first list is page 0, so the button is on page 1 and the form has three pages, which
        // makes 3 the last valid one in the cases.
        AddForm(1, [] {
            return MakeForm({ {}, { { .kind = 9, .name = "bPage", .variable = "vPage" } }, {}, {} }, 0);
        });
        saisierec& context = Show(1);
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, "vPage").Kind(kTokAssign).Real(c.value);
        Exec(line);
        // The pending page is set to -1 before the action, so a refused value shows as -1 left
        // untouched. Unlike the actions tried earlier with a null object, this one is given the
        // button's record, from which it learns the variable.
        context.pendingPage_ = -1;
        EXPECT_TRUE(PerformStandardAction(15, Named(context, "bPage")->Record(), context)) << c.name;
        EXPECT_EQ(context.pendingPage_, c.pending) << c.name;
        EXPECT_FALSE(context.leaveRequested_) << c.name;
    }
}

TEST(FindWindowPosition, TheUsersWholeEntryOrNone)
{
    const std::vector<uint8_t> two = { 2, 0, 0, 1, 0, 2, 0, 3, 0, 4 };
    const std::vector<uint8_t> five = { 5, 0, 0xFF, 0xF6, 0, 40, 1, 144, 2, 48 }; // top -10
    std::vector<uint8_t> both = two;
    both.insert(both.end(), five.begin(), five.end());
    // The cut entry starts with the same two bytes as the user's whole one but ends after four. It
    // must be treated as absent, since the rest of the rectangle would lie beyond the end of the
    // handle.
    std::vector<uint8_t> cut = two;
    cut.insert(cut.end(), { 5, 0, 0, 100 });
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int16_t user;
        bool found;
        TbRect rect;
    } cases[] = {
        { "the user's entry after another's", both, 5, true, { -10, 40, 400, 560 } },
        { "another user's", both, 2, true, { 1, 2, 3, 4 } },
        { "no user logged in reads user 1's", two, 0, false, {} },
        { "a user without an entry", two, 5, false, {} },
        { "a partial entry is not read", cut, 5, false, {} },
        { "an empty resource", {}, 5, false, {} },
    };
    for (const Case& c : cases) {
        Handle h = TbHandleNew(int32_t(c.bytes.size()));
        if (!c.bytes.empty())
            std::memcpy(*h, c.bytes.data(), c.bytes.size());
        TbRect r { 9, 9, 9, 9 };
        EXPECT_EQ(FindWindowPosition(h, c.user, &r), c.found) << c.name;
        // The rectangle is compared only when an entry was found; for the other cases the test
        // asks nothing of its contents.
        if (c.found) {
            EXPECT_EQ(r.top, c.rect.top) << c.name;
            EXPECT_EQ(r.left, c.rect.left) << c.name;
            EXPECT_EQ(r.bottom, c.rect.bottom) << c.name;
            EXPECT_EQ(r.right, c.rect.right) << c.name;
        }
        TbHandleDispose(h);
    }
    // A null handle is answered with false, the same as a user without an entry, so the caller
    // needs no separate check for it.
    TbRect r {};
    EXPECT_FALSE(FindWindowPosition(nullptr, 5, &r));
}

} // namespace
