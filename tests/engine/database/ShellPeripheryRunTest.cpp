// What the program's real start and open make of the shell's periphery: the standard
// menu bars, the Help menu rebuilt for the database's own help file, the own-window
// registries, the design-window layout written for a user and read in the next run,
// and the clipboard of the program on a real display.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DesignWindowRegistry.h"
#include "app/HelpMenu.h"
#include "app/OwnWindows.h"
#include "app/StandardMenuBars.h"
#include "app/services/ExplorerServices.h"
#include "host/Display.h"
#include "host/Process.h"
#include "support/resources/ResourceData.h"
#include "support/windows/WindowChores.h"
#include "tests/support/XvfbDisplay.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace dbrun;
using testsupport::ChildReport;

using ShellPeripheryRunTest = DatabaseRunFixture;

// Puts a "|" after each item's text, so a whole menu compares as one string. Items count from 1,
// and a Str255 keeps its length in byte 0 with the characters from byte 1. A null menu gives an
// empty string, because the loop condition tests it first.
std::string Items(TbMenu* menu)
{
    std::string items;
    for (int16_t i = 1; menu && i <= TbMenuItemCount(menu); ++i) {
        Str255 text = {};
        TbMenuItemGetText(menu, i, text);
        items += std::string(reinterpret_cast<const char*>(text + 1), text[0]) + "|";
    }
    return items;
}

// Gives the entries in the order they are read, as type:object with a space after each: type 6
// with object 3, then type 1 with object 17, becomes "6:3 1:17 ". The trailing space belongs to
// the expected strings, and an empty layout gives "".
std::string Layout(int16_t user)
{
    std::string text;
    for (const DesignWindowLayoutEntry& e : ReadDesignWindowsLayout(user))
        text += std::to_string(e.type) + ":" + std::to_string(e.object) + " ";
    return text;
}

TEST_F(ShellPeripheryRunTest, TheRealStartBuildsTheBarsAndTheOpenAddsTheDatabasesHelp)
{
    MakeStructure();
    // The help file has to lie beside the structure before the run opens it. The stream is a
    // temporary, so the file is closed by the end of this statement.
    std::ofstream((home.path() / "Base.htm").string()) << "<html></html>";
    testsupport::ChildOutcome out = RunInNewProcess([] {
        ChildReport("help", Items(HelpMenu()));
        ChildReport("entries", int32_t(HelpMenuTable().size()));
        for (int16_t slot = 1; slot <= 6; ++slot)
            ChildReport("bar" + std::to_string(slot), MenuBarOfSlot(slot) != nullptr);
        InstallMenuBar(5);
        // Reports 0 when the installed bar has no second menu, so that case shows up as a wrong
        // number in the parent and not as a crash in the child.
        ChildReport("second", int32_t(TbMenuAtIndex(2) ? TbMenuAtIndex(2)->id : 0));
        ChildReport("views", ItemViewRegistry() != nullptr && ItemViewRegistry()->Find("vScr"_os) != nullptr);
    });
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_EQ(out.Text("help"), "Contents|Help: Base|About 7Q...|");
    // The table counts the database's own help entry alone, although the menu shows three items.
    EXPECT_EQ(out.Int("entries"), 1);
    for (int slot = 1; slot <= 6; ++slot)
        EXPECT_TRUE(out.Bool("bar" + std::to_string(slot))) << slot;
    EXPECT_EQ(out.Int("second"), 331);
    EXPECT_TRUE(out.Bool("views"));
}

TEST_F(ShellPeripheryRunTest, TheLayoutOfUserThreeIsWrittenAndTheNextRunReadsIt)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess([] {
        // User 1's layout is there before and must stay.
        const uint8_t user1[] = { 1, 0, 2, 0, 44, 0 }; // one entry: type 2, object 44 (host order)
        // The bytes are three 16-bit numbers, low byte first: count 1, type 2, object 44. The next
        // run must still read them as "2:44 " after user 3's layout has been saved beside them.
        ASSERT_EQ(noErr, WriteResourceData(kWindowLayoutType, 1, user1, sizeof user1, true));
        const uint8_t title[] = { 1, 'D' };
        Handle method = NewDesignWindowRecord(1);
        SetDesignWindowObject(method, 17);
        Handle unsaved = NewDesignWindowRecord(2); // shows no object yet: offered, refused
        Handle palette = NewDesignWindowRecord(6);
        SetDesignWindowObject(palette, 3);
        Handle unknown = NewDesignWindowRecord(10); // not kept
        TbWindow* back = TbWindowNew(TbRect { 50, 50, 200, 300 }, title, true, true, false, 0);
        TbWindow* middle = TbWindowNew(TbRect { 60, 60, 210, 310 }, title, true, true, false, 0);
        TbWindow* mid2 = TbWindowNew(TbRect { 65, 65, 215, 315 }, title, true, true, false, 0);
        TbWindow* front = TbWindowNew(TbRect { 70, 70, 220, 320 }, title, true, true, false, 0);
        // From front to back the windows now hold types 6, 10, 2 and 1. Type 10 is not kept and
        // type 2 is refused, which leaves 6:3 and 1:17 in that order.
        AttachDesignWindow(back, method);
        AttachDesignWindow(middle, unsaved);
        AttachDesignWindow(mid2, unknown);
        AttachDesignWindow(front, palette);
        ExplorerServices saved = TheExplorerServices();
        // An open explorer adds the closing 9:-1 entry to the layout.
        TheExplorerServices().ExplorerWindowOpen = [] { return true; };
        // Answering false refuses the window that shows no object yet, so type 2 leaves no entry.
        TheExplorerServices().OfferUnsavedDesignWindow = [](Handle) { return false; };
        EXPECT_EQ(noErr, SaveDesignWindowsLayoutForUser(3));
        TheExplorerServices() = saved;
        // Read back in the same run as well, so a layout that was written wrongly can be told from
        // one lost between the runs.
        ChildReport("now", Layout(3));
        // The counter gives 1 and 2 here and must give 3 in the next run, which shows that it is
        // kept with the structure and not in memory.
        EXPECT_EQ(BumpStructureCounter(), 1);
        EXPECT_EQ(BumpStructureCounter(), 2);
        for (TbWindow* w : { back, middle, mid2, front })
            TbWindowDispose(w);
    });
    ASSERT_TRUE(first.Bool("open"));
    EXPECT_EQ(first.Text("now"), "6:3 1:17 9:-1 ") << "front to back, the explorer last";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        ChildReport("three", Layout(3));
        ChildReport("one", Layout(1));
        ChildReport("counter", BumpStructureCounter());
    });
    EXPECT_EQ(next.Text("three"), "6:3 1:17 9:-1 ");
    EXPECT_EQ(next.Text("one"), "2:44 ") << "another user's layout is left alone";
    EXPECT_EQ(next.Int("counter"), 3);
}

// The program on a real display: what it puts on the clipboard, xclip reads. The
// bridge is the one the program's start registered when it made its frame (no
// language command puts text yet, so the main process puts it as one would).
TEST_F(ShellPeripheryRunTest, TextTheProgramPutsOnTheClipboardIsReadByXclip)
{
    testsupport::XvfbDisplay x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    MakeStructure();
    // The environment is set before the child starts, because the child takes its display from it.
    // A leftover headless switch, SDL driver or Wayland display could lead the program away from
    // the Xvfb server.
    env.Set("DISPLAY", x.Display());
    env.Unset("SEVENQ_HEADLESS");
    env.Unset("SDL_VIDEODRIVER");
    env.Unset("WAYLAND_DISPLAY");
    // Static, so that the inner lambda, which captures nothing, can use the paths; both are filled
    // before the child starts.
    static std::string sReady, sDone;
    sReady = (home.path() / "ready").string();
    sDone = (home.path() / "done").string();
    // Started without waiting for its end, since the parent must run xclip while the program is
    // still alive. The two marker files keep the sides in step: "ready" says the text is on the
    // clipboard, "done" says it has been read.
    testsupport::ChildProcess child = testsupport::StartChild([this] {
        Run([] {
            ChildReport("display", !HostDisplayIsHeadless());
            TbScrapClear();
            const std::string text = "Name\tCity\rOne\tPraha\r";
            TbScrapPut(int32_t(text.size()), "TEXT"_os, text.data());
            std::ofstream(sReady) << "1";
            // The scheduler's rounds pump the display, which answers xclip.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            // Under X11 the owner of the clipboard hands out the text itself, so the program must
            // stay alive and keep yielding until xclip has finished. The time limit ends the loop
            // if the parent gives up before writing "done".
            while (!std::filesystem::exists(sDone) && std::chrono::steady_clock::now() < end)
                YieldProcess();
        });
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(sReady) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(sReady)) << "the program did not put its text";
    HostProcessOptions options;
    // xclip reads the primary selection unless told otherwise, so the clipboard has to be named.
    options.arguments = { "xclip", "-o", "-selection", "clipboard" };
    options.captureOutput = true;
    HostProcess xclip;
    std::string reason;
    ASSERT_EQ(0, xclip.Start(options, reason)) << reason << " (scripts/setup installs xclip)";
    EXPECT_EQ(0, xclip.Wait());
    // Sized for what is waiting, then cut to the number of bytes really taken.
    std::string output(xclip.OutputAvailable(), '\0');
    output.resize(xclip.TakeOutput(output.data(), output.size()));
    // Written after xclip has ended and before the child is waited for; otherwise the program
    // would keep yielding until its 120 seconds ran out.
    std::ofstream(sDone) << "1";
    testsupport::ChildOutcome out = child.Wait();
    out.ReportFailures();
    EXPECT_TRUE(out.Bool("display"));
    // Each lone carriage return the program put arrives as a carriage return and line feed, so the
    // two line ends add two bytes; the tabs come through unchanged.
    EXPECT_EQ(output, "Name\tCity\r\nOne\tPraha\r\n");
    EXPECT_TRUE(out.exited && out.status == 0);
}

} // namespace
