// The design process inside the program's run on a small structure: its command and
// application-event tables, the windows reopened from 'WL7Q', the ".cmd" file and the
// search order of the code numbers. The later editors' entries are recording fakes.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"
#include "app/ProcessEvents.h"
#include "app/ProgramMain.h"
#include "app/VSecurityManager.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignServices.h"
#include "forms/runtime/FormRecords.h"
#include "forms/windows/WindowKinds.h"
#include "language/services/MethodCodeServices.h"
#include "app/StandardMenuBars.h"
#include "toolbox/Menus.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "app/services/MenuBarServices.h"
#include "host/InputState.h"
#include "support/process/DesignRequests.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/FormResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace dbrun;

// Widens the menu number before multiplying, so the product is a 32-bit value with the menu in the
// high word and the item in the low word. Item(1501, 1) gives 1501 * 65536 + 1 = 98369537. A bare
// command such as 3030 has zero in its high word.
constexpr int32_t Item(int16_t menu, int16_t item) { return int32_t(menu) * 65536 + item; }

// What the fakes were asked, in order.
std::string gLog;

// Must run before EnterDesignProcess, because entering already reopens windows through these
// entries. It also empties the log, so a test that needs its own version of an entry has to
// install it after this call or it is overwritten.
void RecordingServices()
{
    gLog.clear();
    DesignServices& d = TheDesignServices();
    d.OpenExplorer = [](int16_t page) { gLog += "explorer " + std::to_string(page) + ";"; };
    d.OpenToolbox = [](int16_t page) { gLog += "toolbox " + std::to_string(page) + ";"; };
    d.OpenMenuBarEditor = [] { gLog += "menu bars;"; };
    d.NewProjectMethod = [] { gLog += "new method;"; };
    // Answers true so the caller sees a form that opened. The title is ignored here; the test that
    // checks titles puts its own function in this entry.
    d.OpenForm = [](int16_t table, int16_t form, const std::string&) {
        gLog += "form " + std::to_string(table) + "/" + std::to_string(form) + ";";
        return true;
    };
    // The kind is logged as its plain number, so the expected texts depend on the order of
    // DesignCodeKind: 1 is a database method, 2 a project method, 3 a trigger, 4 a form method and
    // 5 an object's method. Renumbering the enumeration changes those texts.
    d.OpenCodeEditor = [](DesignCodeKind kind, int16_t number, const std::string& name, const std::string&) {
        gLog += "code " + std::to_string(int(kind)) + " " + std::to_string(number) + " " + name + ";";
        return true;
    };
}

// Emptying the log with each read makes every check see just the calls made since the previous
// one. Calling it and dropping the result is how a test discards what its set-up logged.
std::string Take()
{
    std::string s = gLog;
    gLog.clear();
    return s;
}

// Copies the two bytes in the machine's own order, with no alignment needed at the target. Nothing
// checks the range: the buffer must already reach at least two bytes past the given offset.
void PutWord(std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Stores a length byte followed by the characters, with no terminator. The caller leaves room for
// size + 1 bytes; in a name field of 32 bytes that means at most 31 characters, or the name would
// run into the number that follows it.
void PutName(std::vector<uint8_t>& b, size_t at, const std::string& name)
{
    b[at] = uint8_t(name.size());
    std::memcpy(b.data() + at + 1, name.data(), name.size());
}

// Project method "Proj" with code 600; database method 2 ("On Exit") with code 601;
// table 1's trigger 602; its forms "Input" (id 5, method 600) and "Second" (id 6,
// method 603).
void MakeCode()
{
    // One entry of 44 bytes: the name from byte 0 and the code number at byte 32. The bytes that
    // are not set stay zero.
    std::vector<uint8_t> methods(44, 0);
    PutName(methods, 0, "Proj");
    PutWord(methods, 32, 600);
    // The ASSERT macros return from the function they stand in, which is why this one returns
    // void. A failure ends MakeCode alone; the test body that called it goes on with whatever was
    // written so far.
    ASSERT_EQ(noErr, WriteResourceData("TP7Q"_os, 0, methods.data(), int32_t(methods.size()), true));
    // An array of code numbers, two bytes for each database method, so method 2 lies at (2 - 1) *
    // 2 = byte 2. The other slots keep 0, which stands for a method without code.
    std::vector<uint8_t> database(20, 0);
    PutWord(database, 2, 601);
    ASSERT_EQ(noErr, WriteResourceData("DBPR"_os, 0, database.data(), int32_t(database.size()), true));
    Handle fields = TableEntryOf(1)->fieldArray;
    ASSERT_NE(fields, nullptr);
    // The trigger's number is put straight into the loaded field array of table 1 and not into a
    // resource, so the table must be loaded first, and the number holds for this run's memory.
    const int16_t trigger = 602;
    std::memcpy(*fields + kFaTrigger, &trigger, 2);
    // Takes the place of the service that finds a table's forms. The list is built on the first
    // call and the same handle is given back each time after that, so a caller that disposed of it
    // would break the next search. Tables other than 1 have no list.
    TheFormResourceServices().TableFormList = [](int16_t table) -> Handle {
        static Handle list = nullptr;
        if (table != 1)
            return nullptr;
        if (list == nullptr) {
            // Sized for the head and exactly two entries, and the byte buffer below takes the same
            // size. A third form in the loop needs the 2 raised both here and in the count word,
            // or PutName writes past the buffer.
            list = TbHandleNew(kTableFormListHead + 2 * kTableFormListEntrySize);
            std::vector<uint8_t> b(size_t(TbHandleGetSize(list)), 0);
            PutWord(b, 0, 2);
            size_t at = kTableFormListHead;
            // Each entry has its name at byte 0, the form's id at 32 and its method's code number
            // at 40. The offset moves on by a whole entry, so the second form begins at
            // kTableFormListHead + kTableFormListEntrySize.
            for (auto [name, id, method] : { std::tuple { "Input", 5, 600 }, std::tuple { "Second", 6, 603 } }) {
                PutName(b, at, name);
                PutWord(b, at + 32, int16_t(id));
                PutWord(b, at + 40, int16_t(method));
                at += kTableFormListEntrySize;
            }
            std::memcpy(*list, b.data(), b.size());
        }
        return list;
    };
}

// Writes a count word and then four bytes for each entry: the kind, a zero byte and the number as
// a word. The six entries of the reopening test make 2 + 4 * 6 = 26 bytes. The order given is the
// order stored.
void WriteLayout(const std::vector<std::pair<uint8_t, int16_t>>& entries)
{
    std::vector<uint8_t> b(2 + 4 * entries.size(), 0);
    PutWord(b, 0, int16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        b[2 + 4 * i] = entries[i].first;
        PutWord(b, 2 + 4 * i + 2, entries[i].second);
    }
    // The layout belongs to a user, so it is stored under the current user's number, with 1 when
    // there is no security manager. That is why this is called inside the run, where the current
    // user is known.
    const int16_t user = TheSecurityManager() ? TheSecurityManager()->CurrentUserNumber() : int16_t(1);
    ASSERT_EQ(noErr, WriteResourceData(kWindowLayoutType, user, b.data(), int32_t(b.size()), true));
}

// Taking an array of five characters admits a four-letter literal with its terminator and turns
// down other lengths when compiling.
TbEventRecord AppEvent(const char (&code)[5], int32_t value = 0)
{
    TbEventRecord e {};
    e.what = kEventApplication;
    // The first letter goes into the highest byte. Each character is made unsigned first, as a
    // negative char would otherwise spread its sign bits over the letters before it.
    e.message = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                uint32_t(uint8_t(code[2])) << 8 | uint8_t(code[3]);
    // The value travels in the event's point: its high word in v and its low word in h. The value
    // 4 becomes v = 0 and h = 4, and the receiver has to join the halves in the same way.
    e.where.v = int16_t(uint32_t(value) >> 16);
    e.where.h = int16_t(value & 0xFFFF);
    return e;
}

// The objects of forms 5 and 6 of table 1: a field "fName" (method 604), a static
// text whose bytes at the field's method place read 607, an active object "bOK"
// (605) and a list box "lbRows" (606).
void MakeObjects()
{
    // The offset is part of each row because the kinds of object keep their method number at
    // different places in the record.
    struct Object {
        int16_t form;
        uint8_t kind;
        const char* name;
        int32_t at;
        int16_t method;
    };
    // Rows of one form are numbered from 0 in the order they stand here, which is the index the
    // fakes answer to. "Label" carries 607 where a field would have its method, so a search that
    // forgets to look at the kind first finds a method that does not exist.
    static const Object objects[] = {
        { 5, formrec::kKindField, "fName", formrec::kFieldMethodOffset, 604 },
        { 5, 5, "Label", formrec::kFieldMethodOffset, 607 },
        { 6, formrec::kKindActive, "bOK", formrec::kActiveMethodOffset, 605 },
        { 6, formrec::kKindListBox, "lbRows", formrec::kListBoxMethodOffset, 606 },
    };
    // Runs parallel to the table above: records[i] is the image of objects[i]. Both are static
    // because the fakes read them after this function has returned, and the clearing keeps a
    // second call from doubling the list.
    static std::vector<std::vector<uint8_t>> records;
    records.clear();
    for (const Object& o : objects) {
        std::vector<uint8_t> r(160, 0);
        r[formrec::kKindOffset] = o.kind;
        PutName(r, formrec::kNameOffset, o.name);
        PutWord(r, size_t(o.at), o.method);
        records.push_back(r);
    }
    MethodCodeServices& m = gMethodCodeServices;
    // The form's handle holds its number; the loaded forms are counted back down.
    static int loaded;
    loaded = 0;
    // Each call makes a new handle of two bytes with the form's id as its whole content. The code
    // under test owns it until it passes it to ReleaseForm, which disposes of it.
    m.LoadFormResource = [](int16_t, int16_t formId) -> Handle {
        Handle h = TbHandleNew(2);
        std::memcpy(*h, &formId, 2);
        ++loaded;
        return h;
    };
    // Walks the table and counts the rows of the form asked for; the counter moves just when the
    // form matches. For form 6 and index 1 it passes both rows of form 5, counts "bOK" as 0 and
    // returns the record of "lbRows". The pointer leads into the static vector, so it holds until
    // MakeObjects runs again.
    auto mine = [](Handle form, int32_t index) -> const uint8_t* {
        int16_t id = 0;
        std::memcpy(&id, *form, 2);
        int32_t n = 0;
        for (size_t i = 0; i < records.size(); ++i)
            if (objects[i].form == id && n++ == index)
                return records[i].data();
        return nullptr;
    };
    m.FormObjectAt = mine;
    // Counts by asking for index after index until nothing comes back. Form 5 answers for 0 and 1
    // and gives null for 2, so its count is 2; a form without rows gives 0.
    m.FormObjectCount = [mine](Handle form) {
        int32_t n = 0;
        while (mine(form, n))
            ++n;
        return n;
    };
    m.ReleaseForm = [](Handle form) {
        --loaded;
        TbHandleDispose(form);
    };
}

class DesignProcessTest : public DatabaseRunFixture {};

// The methods of the forms' objects come after every trigger and form method; a
// table's code opens by action, a form or a trigger that is not there opens nothing.
TEST_F(DesignProcessTest, ObjectMethodsAreFoundAndATablesCodeOpensByAction)
{
    MakeStructure();
    // The body reports its values under keys, and the checks after the run look them up in the
    // outcome by the same keys. A key has to be spelled alike on both sides.
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [] {
                MakeCode();
                MakeObjects();
                RecordingServices();
                std::string titles;
                // Set after RecordingServices, which would put its own entry back. It refers to
                // the local titles, so every form has to be opened while this body is still
                // running.
                TheDesignServices().OpenForm = [&titles](int16_t table, int16_t form, const std::string& title) {
                    gLog += "form " + std::to_string(table) + "/" + std::to_string(form) + ";";
                    titles += title + ";";
                    return true;
                };
                EnterDesignProcess();
                // Drops what entering logged, so that the first number searched below starts from
                // an empty log.
                Take();
                std::string found;
                // 604, 605 and 606 are object methods on two forms, and 607 is the number in the
                // static text. 603 comes last and is a form's own method: it still has to be
                // reported as kind 4 after the objects were searched. A number that is not found
                // leaves an empty log, hence the two spaces after "607 none:".
                for (int16_t n : { 604, 605, 606, 607, 603 }) {
                    const bool opened = OpenCodeByNumber(n);
                    found += std::to_string(n) + (opened ? " found: " : " none: ") + Take() + " ";
                }
                testsupport::ChildReport("found", found);
                struct Row {
                    const char* what;
                    int16_t table, action, form;
                    bool opened;
                    const char* log;
                };
                // The action selects what opens: 1 the form in its editor, 3 the code. With action
                // 3 a form number of 0 means the table's trigger and any other number that form's
                // method. Actions 2 and 4 answer false and open nothing.
                const Row rows[] = {
                    { "form in the form editor", 1, 1, 6, true, "form 1/6;" },
                    { "a form the table does not have", 1, 1, 9, false, "" },
                    { "the form's method", 1, 3, 6, true, "code 4 603 Second;" },
                    { "form 0: the trigger", 1, 3, 0, true, "code 3 602 T;" },
                    { "the wizard has no body", 1, 2, 6, false, "" },
                    { "the properties have no body", 1, 4, 6, false, "" },
                    { "no table 0", 0, 1, 5, false, "" },
                    { "no table 40", 40, 3, 0, false, "" },
                };
                std::string got;
                // Collects the rows that differ and nothing else. An empty text therefore means
                // that all rows agreed, and a failing run names the row with the log it really
                // got.
                for (const Row& r : rows) {
                    const bool opened = OpenTableCode(r.table, r.action, r.form);
                    const std::string log = Take();
                    if (opened != r.opened || log != r.log)
                        got += std::string(r.what) + ": " + log + " | ";
                }
                testsupport::ChildReport("actions", got);
                testsupport::ChildReport("titles", titles);
                testsupport::ChildReport("trigger", OpenTableTrigger(1));
                testsupport::ChildReport("trigger log", Take());
                // A table without a trigger opens nothing (it is told).
                const int16_t none = 0;
                // Overwrites the 602 that MakeCode put in the same place. From here on table 1 has
                // no trigger, so the checks that need one have to stay above.
                std::memcpy(*TableEntryOf(1)->fieldArray + kFaTrigger, &none, 2);
                testsupport::ChildReport("no trigger", OpenTableTrigger(1));
                testsupport::ChildReport("no trigger log", Take());
                LeaveDesignProcess();
            },
            ProgramLayers());
    });
    EXPECT_EQ(out.Text("found"), "604 found: code 5 604 fName; 605 found: code 5 605 bOK; "
                                 "606 found: code 5 606 lbRows; 607 none:  603 found: code 4 603 Second; ");
    EXPECT_EQ(out.Text("actions"), "");
    // A single title shows that one row got as far as the form editor: the request for form 9 was
    // turned down before the entry was called.
    EXPECT_EQ(out.Text("titles"), "Form: [T]Second;");
    EXPECT_TRUE(out.Bool("trigger"));
    EXPECT_EQ(out.Text("trigger log"), "code 3 602 T;");
    EXPECT_FALSE(out.Bool("no trigger"));
    EXPECT_EQ(out.Text("no trigger log"), "");
}

// The idle time brings the design bar up to date: Close and Save name the front
// window (the structure window by its list item, another window by "Window"), Print
// is off for the compiler and search windows and left as it was for the others; the
// web items follow the server.
TEST_F(DesignProcessTest, MenusFollowTheFrontWindowAndTheWebServer)
{
    MakeStructure();
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [] {
                RecordingServices();
                EnterDesignProcess();
                // In this menu item 3 is Close, item 5 is Save and item 9 is Print.
                TbMenu* file = StandardMenu(1400);
                // The zeroed string makes a missing menu read as an empty text, so the comparison
                // fails with a readable difference instead of reading through a null pointer.
                auto text = [](TbMenu* menu, int16_t item) {
                    Str255 t = {};
                    if (menu)
                        TbMenuItemGetText(menu, item, t);
                    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
                };
                std::string got;
                ShowStructureWindow();
                // Print is switched on by hand first. Still finding it on after the update shows
                // that the structure window leaves the item as it was.
                TbMenuItemEnable(file, 9);
                // Goes through the idle entry to prove that the update is hooked in there; the
                // windows below call UpdateDesignMenus directly.
                TheMenuBarServices().toolBarIdle();
                got += text(file, 3) + "|" + text(file, 5) + "|" + std::to_string(TbMenuItemIsEnabled(file, 9)) + ";";
                // The structure window out of the way: each window below is the front one.
                TbWindowHide(StructureWindow());
                // Two kinds that switch Print off and one that the menus do not know, which stands
                // for all other windows.
                for (const char* kind : { "SRCH", "CmpW", "ABCD" }) {
                    const uint8_t title[] = { 3, 'W', 'i', 'n' };
                    const OSType code = OSType(uint8_t(kind[0])) << 24 | OSType(uint8_t(kind[1])) << 16 |
                           OSType(uint8_t(kind[2])) << 8 | uint8_t(kind[3]);
                    TbWindow* w = NewAppWindow(TbRect { 80, 80, 200, 300 }, true, title, true, 0, 0, nullptr, -1,
                                               true, 0);
                    // The update looks at the window's kind, so it is attached before the menus
                    // are refreshed. Selecting the window makes it the front one that Close is
                    // named after.
                    AttachWindowKind(w, code);
                    TbWindowSelect(w);
                    // Switched on again for each window. Otherwise the 0 left by "SRCH" would let
                    // "CmpW" pass without being tested, and "ABCD" would show 0 where 1 is
                    // expected.
                    TbMenuItemEnable(file, 9);
                    UpdateDesignMenus();
                    got += std::string(kind) + " " + text(file, 3) + "|" + std::to_string(TbMenuItemIsEnabled(file, 9)) + ";";
                    TbWindowDispose(w);
                }
                testsupport::ChildReport("file", got);
                // The kept copy of the menu is preferred when there is one, and the standard menu
                // is read otherwise. Item 6 is the one whose text changes between start and stop;
                // item 7 is enabled just while the server runs.
                TbMenu* tools = KeptMenu(1703) ? KeptMenu(1703) : StandardMenu(1703);
                got.clear();
                for (bool running : { true, false }) {
                    UpdateWebServerMenu(running);
                    got += text(tools, 6) + "|" + std::to_string(TbMenuItemIsEnabled(tools, 7)) + ";";
                }
                testsupport::ChildReport("web", got);
                LeaveDesignProcess();
            },
            ProgramLayers());
    });
    EXPECT_EQ(out.Text("file"), "Close Structure|Save Structure|1;SRCH Close Window|0;CmpW Close Window|0;"
                                "ABCD Close Window|1;");
    EXPECT_EQ(out.Text("web"), "Stop Web Server|1;Start Web Server|0;");
}

// The commands and the events other processes post, as the loop serves them.
TEST_F(DesignProcessTest, CommandsAndApplicationEventsReachTheirWindows)
{
    MakeStructure();
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [] {
                RecordingServices();
                EnterDesignProcess();
                testsupport::ChildReport("running", DesignProcessNumber());
                // Serves for both tables. In the events table the label is also the four-letter
                // code that gets sent, and the command field holds the event's value.
                struct Row {
                    const char* what;
                    int32_t command;
                    const char* log;
                };
                // The positions in the Explorer's page menu are not its page numbers: item 1 opens
                // page 8, item 6 page 4 and item 8 page 9. The Tool Box items do match, item 3
                // opening page 3. In both menus item 10 leads to page 0, and the separator at 9
                // must open nothing.
                const Row commands[] = {
                    { "Design > Explorer", Item(1501, 1), "explorer 0;" },
                    { "page menu 1", Item(kExplorerPageMenu, 1), "explorer 8;" },
                    { "page menu 2", Item(kExplorerPageMenu, 2), "explorer 1;" },
                    { "page menu 3", Item(kExplorerPageMenu, 3), "explorer 2;" },
                    { "page menu 4", Item(kExplorerPageMenu, 4), "explorer 3;" },
                    { "page menu 5", Item(kExplorerPageMenu, 5), "explorer 5;" },
                    { "page menu 6", Item(kExplorerPageMenu, 6), "explorer 4;" },
                    { "page menu 7", Item(kExplorerPageMenu, 7), "explorer 7;" },
                    { "page menu 8", Item(kExplorerPageMenu, 8), "explorer 9;" },
                    { "page menu 10: the default page", Item(kExplorerPageMenu, 10), "explorer 0;" },
                    { "page menu 9 is its separator", Item(kExplorerPageMenu, 9), "" },
                    { "Design > Tool Box", Item(1501, 6), "toolbox 0;" },
                    { "toolbox page 3", Item(kToolboxPageMenu, 3), "toolbox 3;" },
                    { "toolbox page 10: the default page", Item(kToolboxPageMenu, 10), "toolbox 0;" },
                    { "New > Method...", Item(141, 3), "new method;" },
                    { "the internal new method", 3030, "new method;" },
                };
                std::string got;
                for (const Row& r : commands) {
                    RunMenuCommand(r.command);
                    const std::string log = Take();
                    if (log != r.log)
                        got += std::string(r.what) + ": " + log + " | ";
                }
                testsupport::ChildReport("commands", got);
                // "ZZZZ" is a code nobody serves: it has to pass without a call to any entry.
                const Row events[] = {
                    { "EXPL", 0, "explorer 0;" },
                    { "TOOL", 4, "toolbox 4;" },
                    { "NWMT", 0, "new method;" },
                    { "ZZZZ", 0, "" },
                };
                got.clear();
                for (const Row& r : events) {
                    // Five zeroed bytes with four letters copied in give AppEvent an array of the
                    // length it insists on. Labels in this table therefore need at least four
                    // characters.
                    char code[5] = {};
                    std::memcpy(code, r.what, 4);
                    TbEventRecord e {};
                    e = AppEvent(reinterpret_cast<const char(&)[5]>(code), r.command);
                    ServeApplicationEvent(e);
                    const std::string log = Take();
                    if (log != r.log)
                        got += std::string(r.what) + ": " + log + " | ";
                }
                testsupport::ChildReport("events", got);
                // A request another process posted (kind 6, the Explorer on page 2) is
                // served in the loop's idle time; kinds outside 2 to 7 are dropped.
                uint8_t request[kDesignRequestBody] = {};
                // The kind is the first word of the request's body, and the page is given as the
                // second argument. The unknown kind is posted first, so the test also shows that a
                // dropped request does not hold up the one behind it.
                const int16_t explorer = 6, unknown = 9;
                std::memcpy(request, &unknown, 2);
                PostDesignRequest(request, 1);
                std::memcpy(request, &explorer, 2);
                PostDesignRequest(request, 2);
                TheMenuBarServices().toolBarIdle();
                testsupport::ChildReport("requests", Take());
                // 'STRC': the structure window, its record registered; a second time
                // brings the same window forward.
                ServeApplicationEvent(AppEvent("STRC"));
                // Kept so that later checks can compare window identity: reopening has to bring
                // back this very window, not a new one that looks the same.
                TbWindow* structure = StructureWindow();
                Handle record = structure ? FindDesignWindowRecord(structure) : nullptr;
                // A missing window or record is reported as -1, which fails the comparison with
                // the record type without ending the run.
                testsupport::ChildReport("structure type", int64_t(record ? DesignWindowType(record) : -1));
                ServeApplicationEvent(AppEvent("STRC"));
                testsupport::ChildReport("same window", StructureWindow() == structure);
                // File > Close hides it; opening the design environment shows it again.
                RunMenuCommand(Item(1400, 3));
                // Closing must leave the window in existence: it is invisible, yet StructureWindow
                // still returns it. That is what lets the next step show it again.
                testsupport::ChildReport("closed hidden", structure && !structure->visible &&
                                                               StructureWindow() == structure);
                gInterpreterServices.OpenDesignProcess();
                testsupport::ChildReport("shown again", structure && structure->visible);
                // The event merely records the request to quit. The design process is still
                // running afterwards and is left by the explicit call below.
                ServeApplicationEvent(AppEvent("QUIT"));
                testsupport::ChildReport("quit asked", ApplicationQuitAsked());
                // Leaving takes the structure window and all window records with it and sets the
                // process number back to 0. The pointer kept above is not to be used after this
                // call.
                LeaveDesignProcess();
                testsupport::ChildReport("after", int64_t(DesignProcessNumber()));
                testsupport::ChildReport("structure left", StructureWindow() != nullptr);
                testsupport::ChildReport("records left", int64_t(DesignWindowRecords().size()));
                // Outside the design environment its commands are not taken.
                testsupport::ChildReport("taken outside", DesignCommand(Item(1501, 1)));
            },
            ProgramLayers());
    });
    EXPECT_EQ(out.Int("running"), 1);
    EXPECT_EQ(out.Text("commands"), "");
    EXPECT_EQ(out.Text("events"), "");
    EXPECT_EQ(out.Text("requests"), "explorer 2;");
    EXPECT_EQ(out.Int("structure type"), kStructureWindowRecordType);
    EXPECT_TRUE(out.Bool("same window"));
    EXPECT_TRUE(out.Bool("closed hidden"));
    EXPECT_TRUE(out.Bool("shown again"));
    EXPECT_TRUE(out.Bool("quit asked"));
    EXPECT_EQ(out.Int("after"), 0);
    EXPECT_FALSE(out.Bool("structure left"));
    EXPECT_EQ(out.Int("records left"), 0);
    EXPECT_FALSE(out.Bool("taken outside"));
}

// 'WL7Q' is opened from its last entry to its first; a method deleted since is
// skipped; with the Option key down nothing reopens. Code numbers are searched among
// the database methods, the project methods, then the triggers and the form methods.
TEST_F(DesignProcessTest, WindowsReopenFromTheLayoutAndCodeNumbersAreFoundInOrder)
{
    MakeStructure();
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [] {
                MakeCode();
                RecordingServices();
                // Read from the end, this gives Explorer, Tool Box, menu bars, method 777 (which
                // does not exist and is skipped), form 6 and method 600. The Explorer's number -1
                // opens its page 0. The layout has to be stored before entering, since that is
                // when it is read.
                WriteLayout({ { 0, 600 }, { 2, 6 }, { 1, 777 }, { 6, 0 }, { 5, 0 }, { 9, -1 } });
                EnterDesignProcess();
                testsupport::ChildReport("reopened", Take());
                LeaveDesignProcess();
                WriteLayout({ { 9, -1 } });
                // Held just while the process is entered and let go at once, so it cannot affect
                // later steps. The layout written above contains the Explorer, so without the key
                // the log would read "explorer 0;" and not stay empty.
                HostInputSetKey(kHostKeyAlt, true);
                EnterDesignProcess();
                HostInputSetKey(kHostKeyAlt, false);
                testsupport::ChildReport("with option", Take());
                std::string found;
                // One number from each place that is searched, then one that nobody has. The 0
                // matters because unused slots in the database methods hold 0 too: a plain
                // comparison would report a match there.
                for (int16_t n : { 601, 600, 602, 603, 999, 0 }) {
                    const bool opened = OpenCodeByNumber(n);
                    found += std::to_string(n) + (opened ? " found: " : " none: ") + Take() + " ";
                }
                testsupport::ChildReport("found", found);
                testsupport::ChildReport("form 6", OpenFormByNumber(6));
                // The form list holds ids 5 and 6, so 9 is refused, and the log read next shows
                // the editor entry called just once.
                testsupport::ChildReport("form 9", OpenFormByNumber(9));
                testsupport::ChildReport("forms", Take());
                LeaveDesignProcess();
            },
            ProgramLayers());
    });
    EXPECT_EQ(out.Text("reopened"), "explorer 0;toolbox 0;menu bars;form 1/6;code 2 600 Proj;");
    EXPECT_EQ(out.Text("with option"), "");
    EXPECT_EQ(out.Text("found"), "601 found: code 1 601 On Exit; 600 found: code 2 600 Proj; "
                                 "602 found: code 3 602 T; 603 found: code 4 603 Second; 999 none:  0 none:  ");
    EXPECT_TRUE(out.Bool("form 6"));
    EXPECT_FALSE(out.Bool("form 9"));
    EXPECT_EQ(out.Text("forms"), "form 1/6;");
}

// The ".cmd" beside the structure is read on the resume event, in machine order, and
// deleted; unknown kinds and numbers are skipped; a symbolic link is never followed.
TEST_F(DesignProcessTest, TheWindowsFileIsReadOnResumeThenDeletedAndALinkIsRefused)
{
    MakeStructure();
    const std::string cmd = structure + ".cmd";
    const std::string elsewhere = (home.path() / "elsewhere.cmd").string();
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [&] {
                MakeCode();
                RecordingServices();
                EnterDesignProcess();
                Take();
                testsupport::ChildReport("path", WindowsFilePath());
                // kind 0 form 5, 1 code 603, 2 the toolbox, kind 7, code 999, a high
                // byte on the kind (only its low byte counts), a torn record.
                const uint8_t records[] = { 0, 0, 5, 0, 1, 0, 0x5B, 2, 2, 0, 0, 0, 7, 0, 5, 0,
                                            1, 0, 0xE7, 3, 1, 9, 0x58, 2, 1, 0 };
                {
                    // The braces end the stream's life before the event is served. Only then are
                    // the bytes sure to be in the file for the reader.
                    std::ofstream f(cmd, std::ios::binary);
                    f.write(reinterpret_cast<const char*>(records), sizeof records);
                }
                TbEventRecord resume {};
                resume.what = kEventOperatingSystem;
                // Both bits are needed: the first marks a suspend or resume event, the second says
                // that it is the resume.
                resume.message = kOsSuspendResumeMessage | kOsResumeBit;
                ServeApplicationEvent(resume);
                testsupport::ChildReport("opened", Take());
                // The file must be gone once it has been read, or each later resume would open the
                // same windows again.
                testsupport::ChildReport("file left", std::filesystem::exists(cmd));
                // A link in its place: nothing is opened, the link and its target stay.
                {
                    std::ofstream f(elsewhere, std::ios::binary);
                    // One whole record, the same one that opened form 5 above. If the link were
                    // followed, the log would show that form, so an empty log is real evidence.
                    f.write(reinterpret_cast<const char*>(records), 4);
                }
                // create_symlink throws when something already has that name, so this step relies
                // on the resume before it having deleted the file.
                std::filesystem::create_symlink(elsewhere, cmd);
                ServeApplicationEvent(resume);
                testsupport::ChildReport("through link", Take());
                testsupport::ChildReport("link left", std::filesystem::is_symlink(cmd));
                testsupport::ChildReport("target left", std::filesystem::exists(elsewhere));
                // Removes the link and not the file it points to. The last resume then finds
                // nothing at the path, which has to pass quietly.
                std::filesystem::remove(cmd);
                ServeApplicationEvent(resume);
                testsupport::ChildReport("missing", Take());
                LeaveDesignProcess();
            },
            ProgramLayers());
    });
    EXPECT_EQ(out.Text("path"), structure + ".cmd");
    // Toolbox kind with the page the process chooses, here 3, stands between the two methods. The
    // unknown kind and the number 999 leave no trace.
    EXPECT_EQ(out.Text("opened"), "form 1/5;code 4 603 Second;toolbox 3;code 2 600 Proj;");
    EXPECT_FALSE(out.Bool("file left"));
    EXPECT_EQ(out.Text("through link"), "");
    EXPECT_TRUE(out.Bool("link left"));
    EXPECT_TRUE(out.Bool("target left"));
    EXPECT_EQ(out.Text("missing"), "");
}

} // namespace
