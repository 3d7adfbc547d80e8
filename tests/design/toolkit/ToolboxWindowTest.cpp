// The toolbox window inside the program's run, its pages answered by the scripted
// dialog host: which page opens, when the window is refused, how a page switches in
// the design process and from a language process; the copy names; the users, groups
// and choice-list pages against the structure (the security provider refusing a user
// without the right itself), and what they stored read back by a new process.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProcessTable.h"
#include "app/ProgramMain.h"
#include "app/VSecurityManager.h"
#include "app/DesignWindowRegistry.h"
#include "app/ProcessWindows.h"
#include "app/StandardMenuBars.h"
#include "forms/entry/DialogRun.h"
#include "forms/lists/MenuCommands.h"
#include "toolbox/Windows.h"
#include "app/services/DatabaseServices.h"
#include "app/services/ExplorerServices.h"
#include "design/toolkit/ToolKitPages.h"
#include "design/toolkit/ToolKitWindow.h"
#include "design/toolkit/UsersExchange.h"
#include "language/runtime/DocumentSelection.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/windows/WindowKinds.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogArrays.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "storage/ModuleMgr.h"
#include "support/process/DesignRequests.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
#include "host/DialogProvider.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// What the host was asked, in order.
std::string gAsked;
// The process the fake host reports as the current one. The hook reads it at each call, so a test
// changes sides by setting it: 1 is the design process, any other number a language process.
int16_t gProcess = 1;

// Puts logging hooks on the toolbox host, so a test can compare everything the window asked of it
// as one string. It also empties the log and sets the process back to 1, so a test that acts as a
// language process sets gProcess after this call. The argument says whether modeless windows are
// served.
void FakeHost(bool modeless)
{
    gAsked.clear();
    gProcess = 1;
    ToolboxHost& h = TheToolboxHost();
    h.currentProcess = [] { return gProcess; };
    h.designProcess = [] { return int16_t(1); };
    h.frontModalKind = [] { return int32_t(0); };
    h.alert = [](int16_t list, int16_t item) {
        gAsked += "alert " + std::to_string(list) + "/" + std::to_string(item) + ";";
    };
    h.postEvent = [](int16_t process, uint32_t code, uint32_t value) {
        // The event code is written as its four characters, highest byte first, so a page switch
        // reads as "post 1 TOOL 6;".
        gAsked += "post " + std::to_string(process) + " " + std::string { char(code >> 24), char(code >> 16), char(code >> 8), char(code) } +
                  " " + std::to_string(value) + ";";
    };
    h.refreshWindowsMenu = [] { gAsked += "windows menu;"; };
    // Yields are written down here, because the toolbox loop yields once between two pages and the
    // tests count them.
    h.yield = [] { gAsked += "yield;"; };
    h.beep = [] { gAsked += "beep;"; };
    h.modelessServed = modeless;
    // The scripted host's rounds stand for the window's events.
    h.formsStayOpen = nullptr;
}

// Gives an item of an indexed string list. The buffer starts as zeros, so an item that is not
// found gives an empty string.
std::string Item(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The forms the scripted host showed since the last reset, blank between them.
std::string FormsShown()
{
    // The prefix "form dialog " is 12 characters long and the form's name runs from there to the
    // first colon. Other lines of the log, such as file dialogs, are passed over.
    std::string out;
    for (const std::string& line : DialogScript().Log())
        if (line.rfind("form dialog ", 0) == 0)
            out += line.substr(12, line.find(':') - 12) + " ";
    return out;
}

// Starts from an empty script and an empty log, so FormsShown and the count of pending steps speak
// of this script alone.
void Script(const std::vector<DialogScriptStep>& steps)
{
    DialogScript().Reset();
    for (const DialogScriptStep& s : steps)
        DialogScript().Push(s);
}

// One answer to a form: the variables typed or chosen, then the button clicked. The button comes
// before the variables here, so that a plain click needs no empty list.
DialogScriptStep Round(const std::string& form, const std::string& button, DialogVariables v = {})
{
    return DialogScriptStep::Form(form, std::move(v), button);
}

// Makes the current process act as a user, so the provider's own checks apply to that user from
// here on. The reference taken by GetToken is given back at the end. A missing token fails the
// test but only leaves this function, not the caller.
void ActAs(int16_t user)
{
    VSecurityToken* token = TheSecurityManager()->GetToken(user, nullptr);
    ASSERT_NE(token, nullptr);
    SetProcessToken(CurrentProcessNumber(), token);
    token->Release();
}

// The program's own security provider. The pointer is not the caller's to release.
VSecurityProvider_7Q* Users() { return TheSecurityManager()->OwnProvider(); }

// Looks a user up by name in the provider itself and not on a page. The name must have at most 63
// characters to fit the buffer; the number found is not needed.
bool HasUser(const std::string& name)
{
    uint8_t p[64] = {};
    p[0] = uint8_t(name.size());
    std::memcpy(p + 1, name.data(), name.size());
    int16_t number = 0;
    return Users()->FindUser(p, number);
}

class ToolboxWindowTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // The first process of a test makes a new structure; a test that reads it back sets this
        // to false before its next process.
        newDatabase = true;
    }
    void TearDown() override
    {
        // Takes the hooks off the shared host, so the next test does not write to this one's log.
        ResetToolboxHost();
        DatabaseRunFixture::TearDown();
    }
};

// Goes through the window's whole life in one run, and the steps build on each other: the page
// shown last is remembered, and hooks changed on the way stay until FakeHost is called again.
// Moving a block can change what page 0 opens.
TEST_F(ToolboxWindowTest, OpensOnePageAtATimeAndSwitchesAsItsProcessAllows)
{
    Run(
        [] {
            // From a language process the pages run modally; a page button ends the run
            // with its page.
            FakeHost(false);
            gProcess = 3;
            // One call of OpenToolboxWindow: the page asked for, the script that answers it, the
            // value it returns, and the forms and host calls it must cause.
            struct Case {
                const char* what;
                int16_t page;
                std::vector<DialogScriptStep> steps;
                int16_t answer;
                const char* shown;
                const char* asked;
            };
            // The order of the rows matters. Page 0 stands for the last page shown, so the first
            // row gets the users page because none was shown before, and the fourth gets page 6
            // because the row above it showed that one.
            const Case cases[] = {
                { "page 0 before any page: the users page", 0, { Round("BAT_Dialog_1", "bCancel") }, -1, "BAT_Dialog_1 ", "" },
                { "a page button ends the run with its page", 1, { Round("BAT_Dialog_1", "bat_bEditor6") }, 6, "BAT_Dialog_1 ", "" },
                { "the button of the page shown does nothing", 6,
                  { Round("BAT_Dialog_6", "bat_bEditor6"), Round("BAT_Dialog_6", "bCancel") }, -1, "BAT_Dialog_6 BAT_Dialog_6 ", "" },
                { "page 0 afterwards: the last page", 0, { Round("BAT_Dialog_6", "bCancel") }, -1, "BAT_Dialog_6 ", "" },
                { "a page past 8 makes nothing", 9, {}, -1, "", "" },
                { "a negative page makes nothing", -1, {}, -1, "", "" },
                { "the pictures page", 4, { Round("BAT_Dialog_4", "bCancel") }, -1, "BAT_Dialog_4 ", "" },
                { "a page another subsystem draws is told", 3, {}, -1, "", "alert 351/37;" },
            };
            for (const Case& c : cases) {
                Script(c.steps);
                gAsked.clear();
                // The answer is the page a button chose, or -1 when there is nothing to switch to:
                // the page was closed, refused or never made.
                EXPECT_EQ(OpenToolboxWindow(c.page), c.answer) << c.what;
                EXPECT_EQ(FormsShown(), c.shown) << c.what;
                EXPECT_EQ(gAsked, c.asked) << c.what;
                EXPECT_EQ(CurrentToolboxWindow(), nullptr) << c.what << ": a modal page leaves no window";
            }
            // What the base sets on a newly opened window, run from a language process.
            Script({ Round("BAT_Dialog_6", "bCancel") });
            OpenToolboxWindow(6);
            const DialogVariables& shown = DialogScript().LastFormVariables();
            EXPECT_EQ(shown.at("bat_init_toolkit"), "1");
            EXPECT_EQ(shown.at("bat_Call_From_Language"), "1");
            // The mode is 2 when the page is run from a language process and 1, further down, when
            // it is open in the design process.
            EXPECT_EQ(shown.at("bat_mode_context"), "2");
            // The users page sets the language flag back when its form opens.
            Script({ Round("BAT_Dialog_1", "bCancel") });
            OpenToolboxWindow(1);
            EXPECT_EQ(DialogScript().LastFormVariables().at("bat_Call_From_Language"), "0");

            // Command 281's loop: the users page, then the page its button chose, until
            // the window is closed.
            Script({ Round("BAT_Dialog_1", "bat_bEditor5"), Round("BAT_Dialog_5", "bat_bEditor6"),
                     Round("BAT_Dialog_6", "bCancel") });
            gAsked.clear();
            // The loop opens the page that the last one answered and yields before each, so three
            // pages give two yields. The -1 from the cancelled page ends it.
            RunToolboxLoop(1);
            EXPECT_EQ(FormsShown(), "BAT_Dialog_1 BAT_Dialog_5 BAT_Dialog_6 ");
            EXPECT_EQ(gAsked, "yield;yield;");
            // No step is left over, so every round of the script was really asked for.
            EXPECT_EQ(DialogScript().Pending(), 0u);
            // The same through the language's command 281.
            CommandBody body = SelectCommandBody(281);
            // The assertion comes before the call through the pointer below, which would crash on
            // a command without a body.
            ASSERT_NE(body, nullptr) << "command 281 has a body";
            Script({ Round("BAT_Dialog_1", "bat_bEditor5"), Round("BAT_Dialog_5", "bCancel") });
            CommandCall call;
            call.number = 281;
            body(call);
            EXPECT_EQ(FormsShown(), "BAT_Dialog_1 BAT_Dialog_5 ");

            // A modal form window of a kind above 2 in front: nothing opens, silently.
            TheToolboxHost().frontModalKind = [] { return int32_t(3); };
            // The script is empty on purpose: if a form did open, it would show up in FormsShown
            // below.
            Script({});
            gAsked.clear();
            EXPECT_EQ(OpenToolboxWindow(1), -1);
            // Both strings have to be empty, so no form was shown and no alert was given either.
            EXPECT_EQ(FormsShown() + gAsked, "");

            // In the design process, where modeless windows are served, the window stays
            // open; a page button posts 'TOOL' and the next page takes the same window.
            FakeHost(true);
            Script({});
            // A window that stays open also answers -1, as no page has been chosen yet. Whether it
            // opened is seen from CurrentToolboxWindow.
            EXPECT_EQ(OpenToolboxWindow(2), -1);
            ToolKitWindow* w = CurrentToolboxWindow();
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->GetPageNumber(), 2);
            EXPECT_EQ(w->GetLong("bat_init_toolkit"), 1);
            EXPECT_EQ(w->GetLong("bat_mode_context"), 1);
            EXPECT_EQ(w->GetLong("bat_Call_From_Language"), 0);
            EXPECT_EQ(gAsked, "windows menu;");
            EXPECT_EQ(GetWindowIconId(), 215) << "the icon of the window the dialog makes";
            gAsked.clear();
            EXPECT_EQ(OpenToolboxWindow(2), -1) << "the page shown only comes to the front";
            // Page 0 means the last page, which is the one already open, so the window stays the
            // same object.
            EXPECT_EQ(OpenToolboxWindow(0), -1);
            EXPECT_EQ(CurrentToolboxWindow(), w);
            // Another process meets the window of the design process: told, refused.
            gProcess = 4;
            // The window belongs to the design process, so a request from process 4 is told and
            // refused, and the open window is left as it is.
            EXPECT_EQ(OpenToolboxWindow(1), -1);
            EXPECT_EQ(gAsked, "alert 351/34;");
            EXPECT_EQ(CurrentToolboxWindow(), w);
            gProcess = 1;
            gAsked.clear();
            Script({ Round("BAT_Dialog_2", "bat_bEditor6") });
            // One round of the open window, played by hand. The page button only posts an event
            // with the page number, and the window still shows page 2 until that page is opened.
            EXPECT_TRUE(w->RunRound());
            EXPECT_EQ(gAsked, "post 1 TOOL 6;");
            // The fake host writes the post down and does nothing more, so the test opens the
            // chosen page itself. The old page's object is not used after this; the window is
            // asked for again.
            EXPECT_EQ(OpenToolboxWindow(6), -1);
            ToolKitWindow* next = CurrentToolboxWindow();
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->GetPageNumber(), 6);
            // The flag was 1 when the window was first opened. It is 0 now because the page took
            // over a window that was already there.
            EXPECT_EQ(next->GetLong("bat_init_toolkit"), 0) << "a page switch keeps the window";
            EXPECT_EQ(LastToolboxPage(), 6);

            // A design change posted to the design process reaches the open page: the
            // choice-list page takes any.
            uint8_t fresh[] = "\x05" "Fresh";
            int16_t number = 0;
            // The list is added behind the page's back, straight to the structure, so the page can
            // show it only after it has been told of the change.
            ASSERT_NE(AddChoiceListRecord(ChoiceList {}, fresh, &number), 0);
            // The body is filled by offset: the kind is a word at the start, written in host
            // order, and the byte after it is set on its own. The rest stays zero.
            uint8_t request[kDesignRequestBody] = {};
            const int16_t kind = 7;
            std::memcpy(request, &kind, 2);
            request[2] = 4;
            PostDesignRequest(request, 0);
            // Posting only queues the request; the design process handles it in this call, and
            // only then has the open page read its lists again.
            RunDesignRequests();
            EXPECT_NE(next->GetText("_bat_enums_name.items").find("Fresh"), std::string::npos);

            // Menu 1500: items 1 to 8 but 3 are swallowed; item 3 and other menus pass.
            int16_t menu = -1, item = -1;
            // Both numbers start at -1, so the 0 below shows that the call wrote them and found no
            // choice pending, and not that it left them alone.
            next->OnMenuItem(1500, 2);
            ToolboxPendingMenuChoice(&menu, &item);
            EXPECT_EQ(menu * 100 + item, 0);
            next->OnMenuItem(1500, 3);
            ToolboxPendingMenuChoice(&menu, &item);
            // The two numbers are checked as one: 1500 * 100 + 3 is 150003, and menu 3 with item 9
            // gives 309.
            EXPECT_EQ(menu * 100 + item, 150003);
            next->OnMenuItem(3, 9);
            ToolboxPendingMenuChoice(&menu, &item);
            EXPECT_EQ(menu * 100 + item, 309);
            CloseToolboxWindow();
            EXPECT_EQ(CurrentToolboxWindow(), nullptr);

            // Where no form stays open in its window (the scripted host answers, nobody
            // on a screen), the program's host runs a page of the design process modally:
            // a page button answers its page and no window stays.
            ResetToolboxHost();
            // The reset also took the process hooks away, so both are set again, to the same
            // process, which makes this a call from the design process.
            TheToolboxHost().currentProcess = [] { return int16_t(1); };
            TheToolboxHost().designProcess = [] { return int16_t(1); };
            Script({ Round("BAT_Dialog_1", "bat_bEditor6") });
            EXPECT_EQ(OpenToolboxWindow(1), 6);
            EXPECT_EQ(FormsShown(), "BAT_Dialog_1 ");
            EXPECT_EQ(CurrentToolboxWindow(), nullptr);
            // Brings back the logging host that serves modeless windows, which the loop below
            // needs for its pages to stay open.
            FakeHost(true);

            // Users and groups pages redraw for their own data kind only.
            for (int16_t page : { 1, 2 }) {
                EXPECT_EQ(OpenToolboxWindow(page), -1);
                ToolKitWindow* shown = CurrentToolboxWindow();
                ASSERT_NE(shown, nullptr);
                // The count is compared with its value just before, since opening the page may
                // have redrawn it already.
                const int32_t before = shown->RedrawCount("*");
                // The other page's data comes first and must leave the count alone; the page's own
                // data then adds exactly one.
                NotifyToolboxDesignChange(page == 1 ? kToolboxGroupsData : kToolboxUsersData);
                EXPECT_EQ(shown->RedrawCount("*"), before) << "page " << page << ": not its data";
                NotifyToolboxDesignChange(page == 1 ? kToolboxUsersData : kToolboxGroupsData);
                EXPECT_EQ(shown->RedrawCount("*"), before + 1) << "page " << page;
                // The window is closed so that the second page is opened afresh and not as a
                // switch.
                CloseToolboxWindow();
            }
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

// Where somebody answers on a screen, a page opened in the design process keeps its
// form open in a document window of the 'TlKt' kind with a design-window record of
// its own, which the Windows menu lists; the page asked for again comes to the front,
// the next page takes the window's place, and closing the toolbox takes the record and
// the row away.
TEST_F(ToolboxWindowTest, TheOpenPageIsADesignWindowThatTheWindowsMenuLists)
{
    Run(
        [] {
            // From here on a form can stay open in its window with no real screen. It is switched
            // off again at the end of the run.
            RunFormDialogsOnHeadlessScreen(true);
            FakeHost(true);
            // Replaces the hook that only writes to the log, so the program's own Windows menu is
            // refreshed. It has to come after FakeHost, which sets that hook.
            TheToolboxHost().refreshWindowsMenu = [] { RefreshWindowsMenu(); };
            auto rows = [] {
                // The menu is built again before each reading, so the rows are those of the
                // windows open now. Items count from 1, and a menu that is not there gives no
                // rows.
                RebuildWindowsMenu();
                std::string out;
                TbMenu* menu = KeptMenu(kWindowsMenuId);
                for (int16_t i = 1; menu && i <= TbMenuItemCount(menu); ++i) {
                    Str255 text = {};
                    TbMenuItemGetText(menu, i, text);
                    out += std::string(reinterpret_cast<const char*>(text + 1), text[0]) + ";";
                }
                return out;
            };
            // The rows without the toolbox. At the end they must come back exactly, so a row left
            // behind or lost is noticed.
            const std::string before = rows();
            EXPECT_EQ(OpenToolboxWindow(1), -1);
            ToolKitWindow* w = CurrentToolboxWindow();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->FormIsOpen()) << "the page's form is open in its window";
            TbWindow* window = TbWindowFromId(w->GetWindow());
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(WindowKindOf(window), OSType(0x546C4B74));
            EXPECT_EQ(GetProcessWindowKind(window), kWindowKindDocument) << "not a modal window that keeps the front";
            Handle record = w->WindowRecord();
            ASSERT_NE(record, nullptr);
            // The record found from the window has to be the very handle the page holds, not a
            // second record for the same window.
            EXPECT_EQ(FindDesignWindowRecord(window), record);
            EXPECT_EQ(DesignWindowType(record), kToolboxRecordType);
            Str255 title = {};
            TbWindowGetTitle(window, title);
            const std::string titled(reinterpret_cast<const char*>(title + 1), title[0]);
            ASSERT_FALSE(titled.empty());
            const std::string listed = rows();
            // The title is looked for between two separators, so it has to be a whole row and not
            // part of a longer one. This needs at least one row before it.
            EXPECT_NE(listed.find(";" + titled + ";"), std::string::npos) << listed;

            // Another window in front: the page asked for again comes forward.
            const uint8_t other[] = "\5Other";
            TbWindow* front = TbWindowNew({ 100, 100, 300, 400 }, other, true, false, false, 0);
            ASSERT_NE(front, nullptr);
            SelectProcessWindow(front);
            // Makes sure the other window really is in front; otherwise the check after the next
            // call would hold without the page moving at all.
            ASSERT_EQ(TbWindowGetFront(), front);
            EXPECT_EQ(OpenToolboxWindow(1), -1);
            EXPECT_EQ(TbWindowGetFront(), window);
            EXPECT_EQ(CurrentToolboxWindow(), w);
            SelectProcessWindow(front);
            // Page 0 is the last page shown, the one that is open, so it is brought to the front
            // in the same way.
            EXPECT_EQ(OpenToolboxWindow(0), -1);
            EXPECT_EQ(TbWindowGetFront(), window);
            HideAndDisposeWindow(front);

            // Moved by the user, the window keeps its place when the groups page takes it.
            TbWindowMove(window, int16_t(window->bounds.left + 37), int16_t(window->bounds.top + 23), false);
            // The bounds are copied by value, because the next page gets a new window and the old
            // one must not be read after the switch.
            const TbRect place = window->bounds;
            EXPECT_EQ(OpenToolboxWindow(2), -1);
            ToolKitWindow* next = CurrentToolboxWindow();
            ASSERT_NE(next, nullptr);
            ASSERT_TRUE(next->FormIsOpen());
            TbWindow* nextWindow = TbWindowFromId(next->GetWindow());
            ASSERT_NE(nextWindow, nullptr);
            // The four edges are compared as vectors, so a difference is printed with its numbers.
            EXPECT_EQ(std::vector<int16_t>({ nextWindow->bounds.top, nextWindow->bounds.left, nextWindow->bounds.bottom,
                                             nextWindow->bounds.right }),
                      std::vector<int16_t>({ place.top, place.left, place.bottom, place.right }));
            // The new page has exactly one record, and the check below finds no other, so
            // switching pages does not pile up records.
            EXPECT_EQ(std::count(DesignWindowRecords().begin(), DesignWindowRecords().end(), next->WindowRecord()), 1);
            EXPECT_EQ(DesignWindowRecords().size(), size_t(1)) << "the first page's record went with it";

            // The window's close (its kind's message 2) closes the toolbox.
            EXPECT_TRUE(SendWindowMessage(kWindowMessageClose, nextWindow, nullptr, nullptr));
            EXPECT_EQ(CurrentToolboxWindow(), nullptr);
            EXPECT_TRUE(DesignWindowRecords().empty());
            EXPECT_EQ(rows(), before) << "the row goes with the window";
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

// The 'MENU' kind of dialog windows with a menu bar, as the program's start installs
// it: a key typed with the command key is the pending menu choice when an item has it
// (its control character too); other keys and a key no item has pass on; a close
// without a dialog is not taken; coming to the front shows the design bar.
TEST_F(ToolboxWindowTest, TheMenuKindTakesCommandKeysClosesAndShowsTheDesignBar)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // The handler is taken from the table of window kinds, so the test uses the one the
            // program installed at its start and not just the function of that name.
            const WindowKindHandlerProc handler = WindowKindTableRow(WindowKindRowOf(0x4D454E55)).handler;
            testsupport::ChildReport("installed", handler == MenuDialogCallback);
            // The bar is emptied first, so the only item that can answer a key is the one added
            // below.
            TbMenuBarClear();
            static const uint8_t title[] = { 4, 'T', 'e', 's', 't' }, keep[] = { 4, 'K', 'e', 'e', 'p' };
            TbMenu* menu = TbMenuNew(300, title);
            TbMenuAppend(menu, keep);
            // The key is stored as a capital K, while the first case types a small k, so the match
            // has to ignore case.
            TbMenuItemSetKey(menu, 1, 'K');
            TbMenuInsert(menu, 0);
            struct Case {
                uint8_t key;
                uint16_t modifiers;
            };
            // 'K' - 64 is 75 - 64 = 11, the control character that the key gives with control held
            // down. The third case has no command key and the fourth a key that no item has.
            const Case cases[] = { { 'k', kModifierCommand }, { 'K' - 64, kModifierCommand }, { 'k', 0 }, { 'z', kModifierCommand } };
            std::string outcomes;
            for (const Case& c : cases) {
                // 7/7 is a choice no menu gives, put there to show whether the handler touched it.
                // Without the command key it stays 7/7; with the command key and an unknown key it
                // becomes 0/0.
                VDial7Q::SetPendingMenuChoice(7, 7);
                TbEventRecord event {};
                event.what = kEventKeyDown;
                event.message = c.key;
                event.modifiers = c.modifiers;
                // A missing handler counts as a key passed on, so the test reports it and does not
                // crash.
                const bool taken = handler && handler(nullptr, 0, kWindowMessageEvent, nullptr, &event);
                int16_t m = 0, i = 0;
                ToolboxPendingMenuChoice(&m, &i);
                outcomes += std::string(taken ? "taken " : "passed ") + std::to_string(m) + "/" + std::to_string(i) + ";";
            }
            testsupport::ChildReport("keys", outcomes);
            // The window is null here, so there is no dialog to close, and the handler must answer
            // that it did not take the message.
            testsupport::ChildReport("close", handler && handler(nullptr, 0, kWindowMessageClose, nullptr, nullptr));
            TbEventRecord activate {};
            if (handler)
                handler(nullptr, 0, kWindowMessageActivate, nullptr, &activate);
            // The design bar is known by its menu 1501. The test's own menu 300 must be gone, so
            // the bar was replaced and not added to.
            testsupport::ChildReport("bar", std::string(TbMenuFindById(1501) ? "design" : "") + (TbMenuFindById(300) ? "+test" : ""));
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("installed"));
    EXPECT_EQ(run.Text("keys"), "taken 300/1;taken 300/1;passed 7/7;passed 0/0;");
    EXPECT_FALSE(run.Bool("close")) << "no dialog on the window";
    EXPECT_EQ(run.Text("bar"), "design");
}

TEST_F(ToolboxWindowTest, CopyNamesAndNameLookUpsAvoidTheNamesTaken)
{
    Run(
        [] {
            const std::string mark = Item(357, 7);
            ASSERT_FALSE(mark.empty()) << "the copy mark is item 7 of list 357 of the program's resources";
            // The page object is made directly and no form is opened; the name functions need only
            // the arrays set on it.
            ToolKitUsersWindow page(1);
            struct Case {
                std::vector<std::string> taken;
                std::string name;
                std::string copy;
            };
            // The first copy gets the mark alone, and numbers start at 2. The third row has a
            // small "a", so names are compared without case. A name that already ends in the mark,
            // with or without a number, loses it first: "A", mark and 7 gives "A" and mark again,
            // not a second mark.
            const Case cases[] = {
                { {}, "A", "A " + mark },
                { { "A " + mark }, "A", "A " + mark + "2" },
                { { "A " + mark, "a " + mark + "2" }, "A", "A " + mark + "3" },
                { {}, "A " + mark + "7", "A " + mark },
                { { "A " + mark }, "A " + mark, "A " + mark + "2" },
            };
            for (const Case& c : cases) {
                // The array is set anew for each row, so names taken in one row do not count in
                // the next.
                page.SetTextArray("_names", c.taken);
                EXPECT_EQ(page.MakeCopyName(c.name, "_names"), c.copy) << c.name;
            }
            page.SetTextArray("_names", { "Alpha", "beta" });
            // The answer is the reverse of what the name suggests: false means the name is taken,
            // true that it is free.
            EXPECT_FALSE(page.FindNameInArray("_names", "BETA")) << "case is ignored";
            EXPECT_FALSE(page.FindNameInArray("_names", "Alpha"));
            EXPECT_TRUE(page.FindNameInArray("_names", "Gamma"));
            // The alert texts the pages show are shipped.
            for (const auto& [list, item] : { std::pair<int16_t, int16_t> { 351, 34 }, { 351, 35 }, { 370, 5 },
                                              { 370, 6 }, { 1043, 34 } })
                EXPECT_FALSE(Item(list, item).empty()) << list << "/" << item;
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

// What a user may do is tested at two levels: through the buttons of the pages, and by calling the
// provider directly, since a check made by the page alone would not stop other callers. A second
// process then shows what was really stored.
TEST_F(ToolboxWindowTest, TheUsersAndGroupsPagesChangeWhatTheRightAllows)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            FakeHost(false);
            gProcess = 3;
            // The token goes to the process that really runs this code, not to gProcess, which
            // only decides how the window opens.
            ActAs(kDesignerUser);
            // The Designer adds a user and a group on the pages.
            Script({ Round("BAT_Dialog_1", "bat_bAddUser", { { "bat_user_name", "Ann" }, { "bat_user_password", "pw" } }),
                     Round("BAT_Dialog_1", "bat_bAddUser", { { "bat_user_name", "Ann" } }),
                     Round("BAT_Dialog_1", "bat_bEditor2"),
                     Round("BAT_Dialog_2", "bat_bAddGroup", { { "bat_group_name", "Sales" } }),
                     Round("BAT_Dialog_2", "bCancel") });
            // The loop follows the page button from the users page to the groups page, so one
            // script covers both pages.
            RunToolboxLoop(1);
            testsupport::ChildReport("ann", int64_t(HasUser("Ann")));
            testsupport::ChildReport("built in", int64_t(HasUser("Designer") && HasUser("Administrator")));
            testsupport::ChildReport("designer asked", gAsked);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            // Round n shows the form before step n answers it. Round 2 is therefore the users page
            // after both tries to add Ann, and round 3 the groups page as it first appears.
            testsupport::ChildReport("listed", rounds.size() >= 3 ? rounds[2].at("_bat_users_name.items") : std::string());
            testsupport::ChildReport("export", rounds.size() >= 4 ? rounds[3].at("bat_bExport.enabled") : std::string());
            testsupport::ChildReport("type shown", rounds.size() >= 4 ? rounds[3].at("_bat_type_group.visible") : std::string());

            // The Administrator may export and import.
            ActAs(kAdministratorUser);
            Script({ Round("BAT_Dialog_2", "bCancel") });
            OpenToolboxWindow(2);
            const DialogVariables& admin = DialogScript().LastFormVariables();
            // A form gives an enabled state only for some objects, so a button without one is
            // counted as enabled and reported as 1.
            testsupport::ChildReport("admin export",
                                     admin.count("bat_bExport.enabled") ? admin.at("bat_bExport.enabled") : std::string("1"));

            // A user without the right: the page asks, the provider itself refuses.
            int16_t ann = 0;
            // The text is in two pieces because A is a hexadecimal digit: written as one literal,
            // the escape would run on into the name.
            uint8_t name[] = "\x03" "Ann";
            Users()->FindUser(name, ann);
            ActAs(ann);
            gAsked.clear();
            Script({ Round("BAT_Dialog_1", "bat_bAddUser", { { "bat_user_name", "Eve" } }), Round("BAT_Dialog_1", "bCancel") });
            RunToolboxLoop(1);
            testsupport::ChildReport("eve", int64_t(HasUser("Eve")));
            testsupport::ChildReport("refused asked", gAsked);
            // From here on the provider is called without a page. A refused user or group is
            // answered with the number 0, and a refused password with false.
            testsupport::ChildReport("add user", int64_t(Users()->AddUser(0, "Eve", "")));
            testsupport::ChildReport("add group", int64_t(Users()->AddGroup(0, "Eve's", {})));
            testsupport::ChildReport("other password", int64_t(Users()->StorePassword(kDesignerUser, "x")));
            // The same call as above for the user's own number: a user without the right may still
            // change the password that belongs to them.
            testsupport::ChildReport("own password", int64_t(Users()->StorePassword(ann, "pw2")));
            testsupport::ChildReport("save", int64_t(Users()->Save()));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    EXPECT_EQ(made.Int("ann"), 1);
    EXPECT_EQ(made.Int("built in"), 1) << "the first user added is not user 1, the Designer";
    EXPECT_EQ(made.Text("designer asked"), "alert 1043/34;yield;") << "a name taken, then the page switch";
    EXPECT_NE(made.Text("listed").find("Ann"), std::string::npos);
    EXPECT_EQ(made.Text("export"), "0") << "the Designer may not export";
    EXPECT_EQ(made.Text("type shown"), "0");
    EXPECT_EQ(made.Text("admin export"), "1");
    EXPECT_EQ(made.Int("eve"), 0);
    // One alert and no yield: the page refuses the new user and stays where it is, so there is no
    // page switch.
    EXPECT_EQ(made.Text("refused asked"), "alert 351/35;");
    // The direct calls give the same result without any alert, so the refusal does not depend on
    // the page.
    EXPECT_EQ(made.Int("add user"), 0);
    EXPECT_EQ(made.Int("add group"), 0);
    EXPECT_EQ(made.Int("other password"), 0);
    EXPECT_EQ(made.Int("own password"), 1);
    EXPECT_EQ(made.Int("save"), int64_t(kNoPrivilegeErr));

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("ann", int64_t(HasUser("Ann")));
            testsupport::ChildReport("eve", int64_t(HasUser("Eve")));
            int16_t groups = 0;
            // The provider keeps its users and groups in two sets, and the group may be in either,
            // so both are searched and the matches counted. The length byte is cast to unsigned so
            // that a long name does not give a negative length.
            for (const UserSet* s : { &Users()->First(), &Users()->Second() })
                for (Handle g : s->groups)
                    groups += std::string(*g + 1, size_t(uint8_t(**g))) == "Sales";
            testsupport::ChildReport("sales", int64_t(groups));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("ann"), 1);
    EXPECT_EQ(next.Int("eve"), 0);
    // Exactly one, so the group was stored once and not in both sets.
    EXPECT_EQ(next.Int("sales"), 1);
}

// The names of the groups in the second set, in their stored order, each with a blank after it.
// Comparing this one string checks the names, the order and the number of groups together.
std::string SecondSetGroups()
{
    std::string names;
    for (Handle g : Users()->Second().groups)
        names += std::string(*g + 1, size_t(uint8_t(**g))) + " ";
    return names;
}

// The Administrator's export and import buttons of the groups page: a '7QUG' file that
// the import reads back whole, a damaged one refused with nothing changed, and what the
// import stored read by the next run.
TEST_F(ToolboxWindowTest, TheGroupsPageExportsAndImportsTheUsersAndGroupsFile)
{
    // The paths are static so that the functions run in the other processes can use them without
    // capturing them.
    static std::string sFile, sDamaged;
    sFile = (home.path() / "staff.7qug").string();
    sDamaged = (home.path() / "damaged.7qug").string();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            FakeHost(false);
            gProcess = 3;
            Users()->AddUser(0, "Designer", "");
            Users()->AddUser(0, "Administrator", "");
            // The number is kept because the last part of this process acts as Ann, who does not
            // have the right to export.
            const int16_t ann = Users()->AddUser(0, "Ann", "");
            ActAs(kAdministratorUser);
            Users()->AddGroup(1, "Sales", {});
            Users()->AddGroup(1, "Support", {});
            // Bob is the only user here with a password, so he shows what an import does with one:
            // it stays when he is known already, and is missing in a structure that never had him.
            const int16_t bob = Users()->AddUser(1, "Bob", "pw");
            testsupport::ChildReport("saved", int64_t(Users()->Save()));
            // A cancelled save dialog writes nothing.
            Script({ Round("BAT_Dialog_2", "bat_bExport"), DialogScriptStep::Cancel(DialogKind::SaveFile),
                     Round("BAT_Dialog_2", "bat_bExport"), DialogScriptStep::Save(sFile),
                     Round("BAT_Dialog_2", "bCancel") });
            // The window runs both export rounds, and each one asks for a file: the first dialog
            // is cancelled, the second gives the path.
            OpenToolboxWindow(2);
            // Nothing pending means that the save dialog was asked for twice, once per click.
            testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
            testsupport::ChildReport("type", int64_t(FileTypeOfPath(sFile)));

            // A group added after the export, then the file imported: the set is the file's.
            Users()->AddGroup(1, "Temp", {});
            // The extra group is saved as well, so the import has to remove it from a stored set
            // and not just from memory.
            Users()->Save();
            Script({ Round("BAT_Dialog_2", "bat_bImport"), DialogScriptStep::Open({ sFile }),
                     Round("BAT_Dialog_2", "bCancel") });
            OpenToolboxWindow(2);
            // "Temp" is gone from the list, so an import replaces the groups and does not merge
            // them with those in the structure.
            testsupport::ChildReport("imported", SecondSetGroups());
            // Bob is known here: he keeps his password.
            VSecurityToken* token = TheSecurityManager()->GetToken(bob, nullptr);
            const std::string right = "pw", wrong = "px";
            // A wrong password is tried too; otherwise a check that accepts anything would pass as
            // a password that was kept.
            testsupport::ChildReport("bob keeps", int64_t(token && token->CheckPassword(&right) && !token->CheckPassword(&wrong)));
            if (token)
                token->Release();
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            // Round 0 shows the page before the import and round 1 after it, so this is the list
            // drawn again from the imported set.
            testsupport::ChildReport("listed", rounds.size() >= 2 ? rounds[1].at("_bat_groups_name.items") : std::string());

            // A cut file does not read as a set: told, and nothing changes.
            std::ifstream in(sFile, std::ios::binary);
            // The extra parentheses around the first iterator make this a variable; without them
            // the line would declare a function.
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The stream is a temporary and closes at the end of this statement, so the half file
            // is complete on disk before the import opens it.
            std::ofstream(sDamaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            Script({ Round("BAT_Dialog_2", "bat_bImport"), DialogScriptStep::Open({ sDamaged }),
                     Round("BAT_Dialog_2", "bCancel") });
            // In this run the failure is written to the error output and not to the fake host's
            // log, so that output is caught around the import.
            testing::internal::CaptureStderr();
            OpenToolboxWindow(2);
            const std::string told = testing::internal::GetCapturedStderr();
            testsupport::ChildReport("after damaged", SecondSetGroups());
            // The text is reported only if it names the file, so an unrelated message on the error
            // output does not count as telling the user.
            testsupport::ChildReport("told", told.find("damaged.7qug") != std::string::npos ? told : std::string());

            // Without the right, the file is not written even when asked directly.
            ActAs(ann);
            // Calls the export without the page or its button. It has to answer an error and leave
            // no file behind, which is checked in the parent process.
            testsupport::ChildReport("user export", int64_t(ExportUsersAndGroupsTo(sDamaged + ".x")));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    EXPECT_EQ(made.Int("saved"), 0);
    EXPECT_EQ(made.Int("pending"), 0) << "every dialog of the script was asked for";
    // Both sides are brought to 32 unsigned bits, as the code travels through a signed 64-bit
    // report.
    EXPECT_EQ(uint32_t(made.Int("type")), uint32_t(kUsersExchangeFileType));
    EXPECT_EQ(made.Text("imported"), "Sales Support ");
    EXPECT_EQ(made.Int("bob keeps"), 1);
    // The mask keeps the permission bits alone, and the comparison is exact: read and write for
    // the owner, nothing for the group or others.
    EXPECT_EQ(std::filesystem::status(sFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "the file is its owner's alone";
    EXPECT_NE(made.Text("listed").find("Support"), std::string::npos) << "the page shows the imported groups";
    EXPECT_EQ(made.Text("listed").find("Temp"), std::string::npos);
    EXPECT_EQ(made.Text("after damaged"), "Sales Support ");
    EXPECT_FALSE(made.Text("told").empty()) << "the failed import is told, naming the file";
    EXPECT_NE(made.Int("user export"), 0);
    EXPECT_FALSE(std::filesystem::exists(sDamaged + ".x"));

    newDatabase = false;
    // The import was never followed by a save of the test's own, so finding the groups here shows
    // that the import stores them itself.
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("groups", SecondSetGroups()); },
                                                     ProgramLayers());
    EXPECT_EQ(next.Text("groups"), "Sales Support ");

    // Into another structure: the same groups and users, Bob without a usable password.
    structure = (home.path() / "other" / "Base.7QB").string();
    // The folder has to be there before the run, which makes the new structure inside it.
    std::filesystem::create_directories(home.path() / "other");
    newDatabase = true;
    testsupport::ChildOutcome other = RunInNewProcess(
        [] {
            // Collects the users who came in without a password, so that the caller can name them.
            std::vector<std::string> without;
            testsupport::ChildReport("import", int64_t(ImportUsersAndGroupsFrom(sFile, &without)));
            testsupport::ChildReport("groups", SecondSetGroups());
            testsupport::ChildReport("without", without.empty() ? std::string() : without[0]);
            const std::string right = "pw";
            int16_t bob = 0;
            uint8_t name[] = "\x03" "Bob";
            testsupport::ChildReport("found", int64_t(Users()->FindUser(name, bob)));
            // The number is 0 if Bob was not found. The token is tested for null before it is
            // used, so that case is reported as a failed login.
            VSecurityToken* token = TheSecurityManager()->GetToken(bob, nullptr);
            testsupport::ChildReport("bob logs in", int64_t(token && token->CheckPassword(&right)));
            if (token)
                token->Release();
        },
        ProgramLayers());
    EXPECT_EQ(other.Int("import"), 0);
    EXPECT_EQ(other.Text("groups"), "Sales Support ");
    EXPECT_EQ(other.Int("found"), 1);
    EXPECT_EQ(other.Text("without"), "Bob");
    EXPECT_EQ(other.Int("bob logs in"), 0) << "a password that was not carried matches nothing";
}

TEST_F(ToolboxWindowTest, TheChoiceListPageMakesRenamesAndFillsLists)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            FakeHost(false);
            gProcess = 3;
            // Each new list or item becomes the current one, so Red and Green go to List1, and the
            // renames that follow the second new list go to List2.
            Script({ Round("BAT_Dialog_6", "bat_bNew"),
                     Round("BAT_Dialog_6", "bat_enum_bnew", { { "bat_enum_item", "Red" } }),
                     Round("BAT_Dialog_6", "bat_enum_bnew", { { "bat_enum_item", "Green" } }),
                     Round("BAT_Dialog_6", "bat_bNew"),
                     // List2 renamed to List1's name, three times: told the first and the third.
                     Round("BAT_Dialog_6", "bat_enum_name", { { "bat_enum_name", "List1" } }),
                     Round("BAT_Dialog_6", "bat_enum_name", { { "bat_enum_name", "List1" } }),
                     Round("BAT_Dialog_6", "bat_enum_name", { { "bat_enum_name", "List1" } }),
                     Round("BAT_Dialog_6", "bat_enum_name", { { "bat_enum_name", "Colours" } }),
                     // List1 chosen: its items shown; its first item removed.
                     Round("BAT_Dialog_6", "bat_lh_enums", { { "bat_lh_enums", "1" } }),
                     Round("BAT_Dialog_6", "bat_enum_bDel", { { "bat_lh_enum", "1" } }),
                     Round("BAT_Dialog_6", "bCancel") });
            // Static, so the hook can count without capturing anything; the hook may be called
            // after this function's own variables are out of reach.
            static int refreshed = 0;
            TheExplorerServices().RefreshExplorer = [] { ++refreshed; };
            RunToolboxLoop(6);
            testsupport::ChildReport("refreshed", int64_t(refreshed));
            testsupport::ChildReport("asked", gAsked);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            // Step 4 is the first refused rename, and round 5 shows what the page put back.
            testsupport::ChildReport("after rename", rounds.size() > 5 ? rounds[5].at("bat_enum_name") : std::string());
            // Round 8 follows the rename to "Colours", which is accepted. The list keeps its
            // place, second in the array.
            testsupport::ChildReport("lists", rounds.size() > 8 ? rounds[8].at("_bat_enums_name.items") : std::string());
            // Round 9 comes after List1 was chosen and before its first item is removed, so both
            // items are still there.
            testsupport::ChildReport("items", rounds.size() > 9 ? rounds[9].at("_bat_enum_items.items") : std::string());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    // Three tries at the same taken name give two alerts: the second try in a row is put back
    // without a word, and the third is told again.
    EXPECT_EQ(made.Text("asked"), "alert 1043/34;alert 1043/34;");
    // Two lists made, two items added, a rename and an item removed.
    EXPECT_GE(made.Int("refreshed"), 6) << "the Explorer is told of every change of the lists";
    EXPECT_EQ(made.Text("after rename"), "List2") << "the old name is put back";
    EXPECT_EQ(made.Text("lists"), JoinDialogArray({ "List1", "Colours" }));
    EXPECT_EQ(made.Text("items"), JoinDialogArray({ "Red", "Green" }));

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            uint8_t name[] = "\x05" "List1";
            const int16_t number = ChoiceListIdByName(name);
            ChoiceList list;
            std::string items;
            // A list that is not found or cannot be read leaves the string empty, and the check on
            // the items then fails.
            if (number > 0 && ReadChoiceList(number, list) == noErr)
                for (const ChoiceItem& i : list.items)
                    items += i.text + ";";
            testsupport::ChildReport("items", items);
            uint8_t colours[] = "\x07" "Colours";
            testsupport::ChildReport("colours", int64_t(ChoiceListIdByName(colours) > 0));
        },
        ProgramLayers());
    // Item 1 was chosen when the delete button was clicked, so Red is gone and Green, the second,
    // is left.
    EXPECT_EQ(next.Text("items"), "Green;");
    EXPECT_EQ(next.Int("colours"), 1);
}

TEST_F(ToolboxWindowTest, AChoiceListOfAComponentIsHiddenOrKeptFromChangesByItsState)
{
    Run(
        [] {
            FakeHost(false);
            gProcess = 3;
            int16_t numbers[3] = { 0, 0, 0 };
            const char* names[3] = { "\x05" "Plain", "\x06" "Hidden", "\x06" "Locked" };
            // The lists are made before the module, which refers to them by the numbers given out
            // here.
            for (int i = 0; i < 3; ++i)
                ASSERT_NE(AddChoiceListRecord(ChoiceList {}, reinterpret_cast<ConstStringPtr>(names[i]), &numbers[i]), 0);
            // A module of the structure hides the second list and makes the third read only.
            std::unique_ptr<ModuleMgr> modules;
            CallWithStructureResFile([&] {
                Module module;
                module.name = "Lists";
                // Each entry pairs a list's number with its state. "Plain" is not mentioned, so it
                // stays an ordinary list that can be changed.
                module.lists[6] = { { numbers[1], kObjectHidden, 0 }, { numbers[2], kObjectReadOnly, 0 } };
                auto add = [](const std::vector<uint8_t>& bytes, ResType type, int16_t id) {
                    Handle h = TbHandleNew(int32_t(bytes.size()));
                    std::memcpy(*h, bytes.data(), bytes.size());
                    return PseudoAddResource(h, type, id);
                };
                // The module, the module map and the mark all go in under id 1 before the manager
                // is made, because LoadModules reads them from the structure's file.
                add(EncodeModule(module, false), kModuleResType, 1);
                add(EncodeModuleMap({}, false), kModuleMapResType, 1);
                add({ 0 }, kModuleMarkResType, 1);
                modules = std::make_unique<ModuleMgr>();
                modules->LoadModules(false);
            });
            ModuleMgr* before = TheModuleMgr();
            // The page asks the current manager for the state of each list, so the test's own has
            // to be in place before the page opens. The old one is put back after the loop, before
            // the local one is destroyed.
            SetModuleMgr(modules.get());
            ASSERT_EQ(ToolboxObjectState(0x4C697374, numbers[1]), kObjectHidden);
            // Place 2 is "Locked" and not "Hidden": the hidden list takes no row, so the rows are
            // "Plain" and "Locked". The script clicks delete although the button is disabled, to
            // show that the page refuses the action as well.
            Script({ Round("BAT_Dialog_6", "bat_lh_enums", { { "bat_lh_enums", "2" } }),
                     Round("BAT_Dialog_6", "bat_bDel", { { "bat_enums_del", "1" } }),
                     Round("BAT_Dialog_6", "bat_enum_name", { { "bat_enum_name", "Unlocked" } }),
                     Round("BAT_Dialog_6", "bCancel") });
            RunToolboxLoop(6);
            SetModuleMgr(before);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            ASSERT_GE(rounds.size(), 3u);
            EXPECT_EQ(rounds[0].at("_bat_enums_name.items"), JoinDialogArray({ "Plain", "Locked" })) << "state 3 is not listed";
            EXPECT_EQ(rounds[1].at("bat_bDel.enabled"), "0") << "a read-only list cannot be deleted";
            // The delete is told with item 6 and the rename with item 5, in the order of the
            // script's steps.
            EXPECT_EQ(gAsked, "alert 370/6;alert 370/5;");
            uint8_t locked[] = "\x06" "Locked";
            // The name still leads to the same number, so the list was neither removed nor given
            // the new name.
            EXPECT_EQ(ChoiceListIdByName(locked), numbers[2]) << "neither deleted nor renamed";
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

TEST_F(ToolboxWindowTest, TheUsersStartUpMethodComesFromItsRecord)
{
    Run(
        [] {
            VSecurityProvider_7Q* p = Users();
            const int16_t ann = p->AddUser(0, "Ann", "");
            ASSERT_NE(ann, 0);
            // The pointer goes straight into the record's memory, so it is used at once, before
            // anything could move the handle.
            uint8_t* record = reinterpret_cast<uint8_t*>(*p->UserRecord(ann));
            // The method's name is a length byte at 52 with its text from 53 on. "Hello" has five
            // letters, so 5 is written before them.
            record[52] = 5;
            std::memcpy(record + 53, "Hello", 5);
            EXPECT_EQ(gDatabaseServices.UserStartupMethod(ann), "Hello");
            // A number that no user has gives an empty name and not an error, so a caller can
            // treat it as having no start-up method.
            EXPECT_EQ(gDatabaseServices.UserStartupMethod(999), "");
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

} // namespace
