// The structure's picture library in the started program: pictures added by name and
// by number, found by name and number, and read back by the next process.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/DialogRounds.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "design/explorer/PictureLibrary.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/windows/WindowKinds.h"
#include "framework/windows/VDial7Q.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"
#include "support/resources/ResourceData.h"
#include "host/DialogProvider.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

Handle Bytes(std::vector<uint8_t> b)
{
    Handle h = TbHandleNew(int32_t(b.size()));
    std::memcpy(*h, b.data(), b.size());
    return h;
}

std::vector<uint8_t> Of(Handle h)
{
    std::vector<uint8_t> b;
    if (h) {
        b.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        TbHandleDispose(h);
    }
    return b;
}

class PictureLibraryProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure();
    }
};

TEST_F(PictureLibraryProgramTest, PicturesAddedByNameOrNumberAreFoundAgainInTheNextRun)
{
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            std::vector<LibraryPicture> entries;
            testsupport::ChildReport("empty", LoadPictureLibrary(&entries) && entries.empty());
            const uint8_t logo[] = { 4, 'L', 'o', 'g', 'o' }, second[] = { 6, 'S', 'e', 'c', 'o', 'n', 'd' };
            Handle a = Bytes({ 1, 2, 3, 4, 5, 6, 7, 8 });
            testsupport::ChildReport("added", int64_t(AddPictureToLibrary(a, 3, logo, true, false)));
            // The same name again: its number, nothing added.
            testsupport::ChildReport("again", int64_t(AddPictureToLibrary(a, 9, logo, true, false)));
            // A second one asked at number 3: raised to the first free number.
            Handle b = Bytes({ 0, 0, 0, 0, 0, 0, 42, 43 });
            testsupport::ChildReport("second", int64_t(AddPictureToLibrary(b, 3, second, true, true)));
            std::string name;
            testsupport::ChildReport("name of 4", GetLibraryPictureName(4, &name) ? name : std::string("-"));
            // By number: the listed picture's data replaced.
            Handle c = Bytes({ 9, 9 });
            testsupport::ChildReport("replaced", int64_t(AddPictureToLibrary(c, 3, logo, false, false)));
            TbHandleDispose(a);
            TbHandleDispose(b);
            TbHandleDispose(c);
            LoadPictureLibrary(&entries);
            testsupport::ChildReport("count", int64_t(entries.size()));
        },
        ProgramLayers());
    EXPECT_TRUE(first.Bool("empty"));
    EXPECT_EQ(first.Int("added"), 0);
    EXPECT_EQ(first.Int("again"), 3) << "a picture of that name answers its number";
    EXPECT_EQ(first.Int("second"), 1);
    EXPECT_EQ(first.Text("name of 4"), "Second");
    EXPECT_EQ(first.Int("replaced"), 0);
    EXPECT_EQ(first.Int("count"), 2);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const uint8_t logo[] = { 4, 'l', 'o', 'g', 'o' }, none[] = { 4, 'N', 'o', 'n', 'e' };
            testsupport::ChildReport("found", int64_t(FindLibraryPicture(logo)));
            testsupport::ChildReport("not found", int64_t(FindLibraryPicture(none)));
            const std::vector<uint8_t> byName = Of(GetLibraryPicture(0, logo));
            const std::vector<uint8_t> byNumber = Of(GetLibraryPicture(4, nullptr));
            testsupport::ChildReport("by name", std::string(byName.begin(), byName.end()));
            testsupport::ChildReport("by number", std::string(byNumber.begin(), byNumber.end()));
            testsupport::ChildReport("missing", GetLibraryPicture(77, nullptr) == nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("found"), 0) << "names compare as object names";
    EXPECT_EQ(next.Int("not found"), -1);
    EXPECT_EQ(next.Text("by name"), std::string("\x09\x09"));
    EXPECT_EQ(next.Text("by number"), std::string("\x2A\x2B")) << "stored without its 6-byte header";
    EXPECT_TRUE(next.Bool("missing"));
}

// The "Pict_List" dialog: its lines in name order, a picture emptied, an entry added,
// one renamed in the list and one deleted after asking; the library and its pictures
// as the dialog left them.
TEST_F(PictureLibraryProgramTest, ThePictureListDialogEditsTheLibrary)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            const uint8_t zeta[] = { 4, 'Z', 'e', 't', 'a' }, alpha[] = { 5, 'A', 'l', 'p', 'h', 'a' };
            Handle p = Bytes({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
            AddPictureToLibrary(p, 1, zeta, true, false);
            AddPictureToLibrary(p, 1, alpha, true, false);
            TbHandleDispose(p);
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Form("Pict_List", { { "vLine", "2" } }, "tList1"));
            DialogScript().Push(DialogScriptStep::Form("Pict_List", { { "vLine", "2" }, { "vPict2", "" } }, "vPict2"));
            DialogScript().Push(DialogScriptStep::Form("Pict_List", {}, "bAdd4"));
            DialogScript().Push(
                DialogScriptStep::Form("Pict_List", { { "tList1", "Alpha\rNew picture\rOmega" }, { "vLine", "1" } }, "bDelete3"));
            DialogScript().Push(DialogScriptStep::Form("areyousur", {}));
            DialogScript().Push(DialogScriptStep::Form("Pict_List", {}, "bOK"));
            RunPictureListDialog();
            testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            testsupport::ChildReport("first lines", rounds.empty() ? std::string() : rounds[0].at("tList1"));
            testsupport::ChildReport("first number", rounds.empty() ? std::string() : rounds[0].at("vIndex"));
            std::string zetaShown;
            for (const DialogVariables& r : rounds)
                if (r.count("vLine") && r.at("vLine") == "2" && r.count("vIndex") && zetaShown.empty())
                    zetaShown = r.at("vIndex") + " " + r.at("vPict2");
            testsupport::ChildReport("zeta shown", zetaShown);
            std::vector<LibraryPicture> entries;
            LoadPictureLibrary(&entries);
            std::string listed;
            for (const LibraryPicture& e : entries)
                listed += e.name + "=" + std::to_string(e.number) + ";";
            testsupport::ChildReport("listed", listed);
            testsupport::ChildReport("pictures left", GetLibraryPicture(1, nullptr) != nullptr || GetLibraryPicture(2, nullptr) != nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("pending"), 0);
    EXPECT_EQ(out.Text("first lines"), "Alpha\rZeta") << "sorted by name";
    EXPECT_EQ(out.Text("first number"), "2") << "Alpha, added second, is picture 2";
    EXPECT_EQ(out.Text("zeta shown"), "1 PICT 1");
    EXPECT_EQ(out.Text("listed"), "Omega=0;New picture=0;") << "Zeta renamed and emptied, Alpha deleted";
    EXPECT_FALSE(out.Bool("pictures left")) << "the emptied and the deleted entry's pictures are gone";
}

// The "Pict_List" dialog on the headless screen, played as a user plays it: in each
// round's window the picture clicked, then the next of the Edit menu's keys. Cut puts the
// picture on the clipboard and takes it from the entry, Paste stores the clipboard's
// picture back, Copy leaves it; Select All is no command of the dialog and becomes the
// program's pending menu choice. The library as each round starts, and as the next run
// reads it, is what the dialog stored.
TEST_F(PictureLibraryProgramTest, TheEditMenuKeysActOnThePictureShownInThePictureList)
{
    // Typed with the command key, one a round; Select All leaves the round open, and
    // Done ends it.
    const uint8_t keys[] = { 'x', 'v', 'c', 'a' };
    const std::vector<uint8_t> picture = { 0, 12, 0, 0, 0, 0, 0, 2, 0, 4, 0x11, 0x01 };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            const uint8_t alpha[] = { 5, 'A', 'l', 'p', 'h', 'a' };
            Handle p = Bytes(picture);
            AddPictureToLibrary(p, 1, alpha, true, false);
            TbHandleDispose(p);
            InstallMenuBar(2);
            TbScrapClear();
            VDial7Q::SetPendingMenuChoice(0, 0);
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            dialogrounds::gMouse = &mouse;
            size_t round = 0;
            std::string stored;
            SetDialogWindowMaker([&](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                if (!w)
                    return window;
                std::vector<LibraryPicture> entries;
                LoadPictureLibrary(&entries);
                stored += (entries.empty() ? std::string("-") : std::to_string(entries[0].number)) + ";";
                if (round < std::size(keys)) {
                    dialogrounds::ClickObject(request.dialog, w, "vPict2");
                    mouse.Key(keys[round], kModifierCommand);
                }
                if (round + 1 >= std::size(keys))
                    dialogrounds::ClickObject(request.dialog, w, "bOK");
                ++round;
                return window;
            });
            RunPictureListDialog();
            Handle scrap = TbHandleNew(0);
            const int32_t size = TbScrapGet(scrap, "PICT"_os, nullptr);
            testsupport::ChildReport("clipboard", size == int32_t(picture.size())
                                                      && std::memcmp(*scrap, picture.data(), picture.size()) == 0);
            TbHandleDispose(scrap);
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("stored", stored);
            int16_t menu = 0, item = 0;
            VDial7Q::PendingMenuChoice(&menu, &item);
            testsupport::ChildReport("pending", std::to_string(menu) + "/" + std::to_string(item));
        },
        ProgramLayers());
    // Rounds: the start, after cut, paste and copy.
    EXPECT_EQ(out.Text("stored"), "1;0;1;1;") << "cut empties the entry, paste stores the picture again";
    EXPECT_EQ(out.Text("pending"), "1500/8") << "Select All is left to the program";
    EXPECT_TRUE(out.Bool("clipboard")) << "the cut and copied picture is on the clipboard";

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            std::vector<LibraryPicture> entries;
            LoadPictureLibrary(&entries);
            std::string listed;
            for (const LibraryPicture& e : entries)
                listed += e.name + "=" + std::to_string(e.number) + ";";
            testsupport::ChildReport("listed", listed);
            const std::vector<uint8_t> stored = Of(GetLibraryPicture(1, nullptr));
            testsupport::ChildReport("stored", stored == picture);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("listed"), "Alpha=1;");
    EXPECT_TRUE(next.Bool("stored")) << "the pasted picture is stored back";
}

// The "PIC#" window kind's handler: it does nothing while no picture list runs; while
// one runs, a command key of a menu that is not the dialog's becomes the pending menu
// choice, the dialog's own Undo is kept from the program, and a message it has no use
// for is not handled. A picture added to the library while the list is open survives
// the list's writing back.
TEST_F(PictureLibraryProgramTest, ThePictureListKindHandlerFiltersWhileTheListRuns)
{
    struct Case {
        int32_t message;
        uint8_t key; // typed with the command key; 0 for no event
        const char* outcome; // "taken menu/item" or "passed menu/item"
    };
    const Case cases[] = {
        { 1, 'a', "taken 1500/8" },
        { 1, 'z', "taken 0/0" },
        { 5, 'a', "passed 0/0" },
        { 2, 0, "passed 0/0" }, // no window of a dialog given
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            const uint8_t alpha[] = { 5, 'A', 'l', 'p', 'h', 'a' }, beta[] = { 4, 'B', 'e', 't', 'a' };
            const std::vector<uint8_t> picture = { 0, 12, 0, 0, 0, 0, 0, 2, 0, 4, 0x11, 0x01 };
            Handle p = Bytes(picture);
            AddPictureToLibrary(p, 1, alpha, true, false);
            InstallMenuBar(2);
            const WindowKindHandlerProc handler = WindowKindTableRow(WindowKindRowOf("PIC#"_os)).handler;
            testsupport::ChildReport("installed", handler == PictureListCallback);
            auto play = [&](const Case& c) {
                VDial7Q::SetPendingMenuChoice(0, 0);
                TbEventRecord event {};
                event.what = kEventKeyDown;
                event.message = c.key;
                event.modifiers = kModifierCommand;
                const bool taken = handler && handler(nullptr, 0, c.message, nullptr, c.key ? &event : nullptr);
                int16_t m = 0, i = 0;
                VDial7Q::PendingMenuChoice(&m, &i);
                return std::string(taken ? "taken " : "passed ") + std::to_string(m) + "/" + std::to_string(i);
            };
            std::string idle;
            for (const Case& c : cases)
                idle += play(c) + ";";
            testsupport::ChildReport("idle", idle);
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            dialogrounds::gMouse = &mouse;
            std::vector<std::string> running;
            SetDialogWindowMaker([&](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                if (!w)
                    return window;
                for (const Case& c : cases)
                    running.push_back(play(c));
                // Another editor adds a picture while the list is open.
                AddPictureToLibrary(p, 2, beta, true, false);
                dialogrounds::ClickObject(request.dialog, w, "bOK");
                return window;
            });
            RunPictureListDialog();
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
            TbHandleDispose(p);
            for (size_t n = 0; n < std::size(cases); ++n)
                testsupport::ChildReport(("running " + std::to_string(n)).c_str(),
                                         n < running.size() ? running[n] : std::string());
            std::vector<LibraryPicture> entries;
            LoadPictureLibrary(&entries);
            std::string listed;
            for (const LibraryPicture& e : entries)
                listed += e.name + "=" + std::to_string(e.number) + ";";
            testsupport::ChildReport("listed", listed);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("installed")) << "the design process fills the kind's row";
    EXPECT_EQ(out.Text("idle"), "passed 0/0;passed 0/0;passed 0/0;passed 0/0;") << "no list runs";
    for (size_t n = 0; n < std::size(cases); ++n)
        EXPECT_EQ(out.Text(("running " + std::to_string(n)).c_str()), cases[n].outcome) << n;
    EXPECT_EQ(out.Text("listed"), "Alpha=1;Beta=2;") << "the picture added meanwhile is kept";
}

// The running "Pict_List" on the headless screen: its window is of the "PIC#" kind, and
// the loop hands that window's events to the kind's handler first. Its activation
// reaches the handler, Select All typed with the command key becomes the program's
// pending choice there, Cut typed on the picture ends the round at the picture (the
// entry loses its picture), and the close the handler is sent in the next round ends
// the dialog with the library written back.
namespace {

struct KindSeen {
    std::string messages; // "<message>" per call, in order, runs of the same collapsed
    bool allListWindow = true;
    int32_t round = 0;
    bool closeSent = false;
};
KindSeen* gSeen = nullptr;

bool SpyKindHandler(TbWindow* window, int32_t reference, int32_t message, const uint8_t* text, void* data)
{
    if (gSeen) {
        const std::string m = std::to_string(message) + ";";
        if (gSeen->messages.size() < m.size() || gSeen->messages.compare(gSeen->messages.size() - m.size(), m.size(), m) != 0)
            gSeen->messages += m;
        const DialogHandle dialog = window ? DialogOfWindow(window) : nullptr;
        if (!window || WindowKindOf(window) != "PIC#"_os || !dialog || dialog->runName != "Pict_List")
            gSeen->allListWindow = false;
        // The second round's window: the environment closes it.
        if (gSeen->round == 2 && !gSeen->closeSent && message == kWindowMessageEvent) {
            gSeen->closeSent = true;
            gSeen->messages += "close;";
            return PictureListCallback(window, reference, kWindowMessageClose, nullptr, nullptr);
        }
    }
    return PictureListCallback(window, reference, message, text, data);
}

} // namespace

TEST_F(PictureLibraryProgramTest, ThePictureListWindowIsOfItsKindAndItsHandlerTakesItsEvents)
{
    const std::vector<uint8_t> picture = { 0, 12, 0, 0, 0, 0, 0, 2, 0, 4, 0x11, 0x01 };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            const uint8_t alpha[] = { 5, 'A', 'l', 'p', 'h', 'a' };
            Handle p = Bytes(picture);
            AddPictureToLibrary(p, 1, alpha, true, false);
            TbHandleDispose(p);
            InstallMenuBar(2);
            TbScrapClear();
            VDial7Q::SetPendingMenuChoice(0, 0);
            KindSeen seen;
            gSeen = &seen;
            SetWindowKindHandler("PIC#"_os, SpyKindHandler);
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            dialogrounds::gMouse = &mouse;
            std::string stored;
            SetDialogWindowMaker([&](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                if (!w)
                    return window;
                ++seen.round;
                std::vector<LibraryPicture> entries;
                LoadPictureLibrary(&entries);
                stored += (entries.empty() ? std::string("-") : std::to_string(entries[0].number)) + ";";
                if (seen.round == 1) {
                    dialogrounds::ClickObject(request.dialog, w, "vPict2");
                    mouse.Key('a', kModifierCommand);
                    mouse.Key('x', kModifierCommand);
                } else {
                    // Never reached when the handler's close takes the round's first event;
                    // without it the list ends here instead of waiting.
                    dialogrounds::ClickObject(request.dialog, w, "bOK");
                }
                return window;
            });
            RunPictureListDialog();
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
            SetWindowKindHandler("PIC#"_os, PictureListCallback);
            gSeen = nullptr;
            testsupport::ChildReport("rounds", int64_t(seen.round));
            testsupport::ChildReport("stored", stored);
            testsupport::ChildReport("messages", seen.messages);
            testsupport::ChildReport("list window", seen.allListWindow);
            int16_t menu = 0, item = 0;
            VDial7Q::PendingMenuChoice(&menu, &item);
            testsupport::ChildReport("pending", std::to_string(menu) + "/" + std::to_string(item));
            Handle scrap = TbHandleNew(0);
            testsupport::ChildReport("clipboard", int64_t(TbScrapGet(scrap, "PICT"_os, nullptr)));
            TbHandleDispose(scrap);
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("rounds"), 2) << "the close ends the dialog in its second round";
    EXPECT_EQ(out.Text("stored"), "1;0;") << "the cut ended the first round and emptied the entry";
    const std::string messages = out.Text("messages");
    EXPECT_NE(messages.find("3;"), std::string::npos) << messages << ": the activation reaches the handler";
    EXPECT_NE(messages.find("1;"), std::string::npos) << messages;
    EXPECT_NE(messages.find("close;"), std::string::npos) << messages;
    EXPECT_TRUE(out.Bool("list window")) << "the handler is called only for the list's own window";
    EXPECT_EQ(out.Text("pending"), "1500/8") << "Select All is left to the program";
    EXPECT_EQ(out.Int("clipboard"), int64_t(picture.size())) << "the cut picture is on the clipboard";

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            std::vector<LibraryPicture> entries;
            LoadPictureLibrary(&entries);
            std::string listed;
            for (const LibraryPicture& e : entries)
                listed += e.name + "=" + std::to_string(e.number) + ";";
            testsupport::ChildReport("listed", listed);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("listed"), "Alpha=0;") << "the library the closed list wrote back";
}

// The "PIC#" row is shared with the tool box's picture library window: the handler the
// row held before the list's serves every window that is not the list's, and has the
// row again once the list's handler leaves.
namespace {
std::string gOtherSaw;
bool OtherPictureWindows(TbWindow*, int32_t, int32_t message, const uint8_t*, void*)
{
    gOtherSaw += std::to_string(message) + ";";
    return true;
}
} // namespace

TEST_F(PictureLibraryProgramTest, WindowsOfTheSharedKindThatAreNotTheListKeepTheirOwnHandler)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            StopPictureListDialog();
            SetWindowKindHandler("PIC#"_os, OtherPictureWindows);
            StartPictureListDialog();
            const TbRect bounds { 100, 100, 200, 300 };
            TbWindow* w = NewAppWindow(bounds, false, nullptr, true, 0, 0, nullptr, -1, true, 0);
            AttachWindowKind(w, "PIC#"_os);
            const WindowKindHandlerProc row = WindowKindTableRow(WindowKindRowOf("PIC#"_os)).handler;
            testsupport::ChildReport("list's", row == PictureListCallback);
            testsupport::ChildReport("taken", row && row(w, 0, kWindowMessageClose, nullptr, nullptr));
            testsupport::ChildReport("other saw", gOtherSaw);
            StopPictureListDialog();
            testsupport::ChildReport("given back",
                                     WindowKindTableRow(WindowKindRowOf("PIC#"_os)).handler == OtherPictureWindows);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("list's"));
    EXPECT_TRUE(out.Bool("taken")) << "the other window's handler answers for it";
    EXPECT_EQ(out.Text("other saw"), "2;") << "its close reaches its own handler";
    EXPECT_TRUE(out.Bool("given back"));
}

// A picture added with an array asked gets its picture-array record, read back by the
// next run: the cells kept when the picture has a pixel for each, else no array.
TEST_F(PictureLibraryProgramTest, AnAddedPictureKeepsItsArrayOnlyWhenEveryCellHasAPixel)
{
    struct Case {
        const char* name;
        bool array;
        int16_t columns, rows;
        const char* stored; // "array columns rows"
    };
    // The picture below is 4 pixels wide and 2 high.
    const Case cases[] = {
        { "\5Cells", true, 4, 2, "1 4 2" },
        { "\4Wide", true, 5, 1, "0 1 1" },
        { "\4Tall", true, 1, 3, "0 1 1" },
        { "\5Plain", false, 2, 2, "0 1 1" },
    };
    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            Handle p = Bytes({ 0, 12, 0, 0, 0, 0, 0, 2, 0, 4, 0x11, 0x01, 0xFF });
            for (const Case& c : cases)
                testsupport::ChildReport(c.name + 1,
                    int64_t(AddPictureToLibrary(p, 1, reinterpret_cast<ConstStringPtr>(c.name), true, false, c.array,
                                                c.columns, c.rows)));
            TbHandleDispose(p);
        },
        ProgramLayers());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(first.Int(cases[i].name + 1), int64_t(i)) << cases[i].name + 1;
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            for (size_t i = 0; i < std::size(cases); ++i) {
                Handle record = nullptr;
                std::string shown = "none";
                if (GetResourceCopy("PIWZ"_os, int16_t(i + 1), &record, true) == noErr && record) {
                    const PictureArrayFields f = EnsurePictureArrayRecord(record);
                    shown = std::to_string(f.array) + " " + std::to_string(f.columns) + " " + std::to_string(f.rows);
                    TbHandleDispose(record);
                }
                testsupport::ChildReport(cases[i].name + 1, shown);
            }
        },
        ProgramLayers());
    for (const Case& c : cases)
        EXPECT_EQ(next.Text(c.name + 1), c.stored) << c.name + 1;
}

} // namespace
