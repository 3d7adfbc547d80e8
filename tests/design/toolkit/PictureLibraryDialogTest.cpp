// The picture library's own window, opened from the pictures page as the designer does:
// its lines by name, renaming in the list, deleting, pictures another writer adds or
// removes, the editor pane switched off and on, and what the next opening keeps.
#include "tests/design/toolkit/PictureLibraryPageFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "design/explorer/PictureLibrary.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/PictureLibraryDialog.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "design/toolkit/PictureLibraryNotices.h"
#include "design/toolkit/ToolKitPictLib.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "app/ProcessWindows.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormContext.h"
#include "host/DialogArrays.h"
#include "host/Display.h"
#include "tests/support/ScreenSupport.h"
#include "host/InputState.h"
#include "toolbox/Ports.h"
#include "toolbox/TextEdit.h"
#include "toolbox/Windows.h"
#include "host/DialogProvider.h"
#include "toolbox/Memory.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The library of these names, numbered from 701 in this order.
void MakeLibrary(const std::vector<std::string>& names)
{
    // The child processes share one database, so whatever the library already holds is cleared
    // first. Without this, the lists compared later would also show pictures left by an earlier
    // call, such as the previous case of a loop.
    VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
    // Index 0 is deleted until the count reaches zero, so no index has to be adjusted as the items
    // behind it move up.
    while (library.GetCount() > 0)
        library.DeleteItem(0);
    // Numbers follow the order of the argument and not the alphabet. For { "Zeta", "Alpha", "Mid"
    // }, Zeta is 701, Alpha 702 and Mid 703, while the window's list shows Alpha, Mid, Zeta. This
    // keeps a line, an index and a number from being mistaken for one another.
    int16_t id = 701;
    for (const std::string& name : names) {
        // A length byte followed by the characters, with no terminator. The buffer has room for 63
        // characters, so a name passed in must not be longer than that.
        uint8_t pascal[64];
        pascal[0] = uint8_t(name.size());
        std::copy(name.begin(), name.end(), pascal + 1);
        // A failed assertion here returns from this helper alone. The calling test body goes on
        // with whatever part of the library was made.
        ASSERT_TRUE(library.AddItem(pascal, id, CreateBlankPicture(8, 6)));
        // The grid record goes with the picture's number. Its third argument says whether the
        // picture is an array; the last two are rows and then columns. With 0, 1, 1 the picture
        // has no grid.
        ASSERT_TRUE(WritePictureArrayRecord(id, 1, 0, 1, 1));
        ++id;
    }
}

// The semicolon after every entry, the last included, gives the same form as ListNames, so
// expected strings are written alike for the page and for the window.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + ";";
    return out;
}

// The names "tList1" shows, in its order.
std::string ListNames(VPictureLibDial& dial)
{
    // The result comes from the list object itself and not from the library, so a test sees what
    // the user would see, even where the two could differ.
    std::string out;
    // An item is a handle, dereferenced twice to reach its fields. The chain ends at a null next,
    // and an empty list gives an empty string.
    for (ListItemHandle item = dial.List()->firstItem; item != nullptr; item = (**item).next) {
        Str255 text = {};
        GetListItemText(item, text);
        // The first byte of the text is its length and the characters start after it, so the
        // string is built from pointer and length rather than up to a zero.
        out += std::string(reinterpret_cast<const char*>(text + 1), text[0]) + ";";
    }
    return out;
}

int64_t SelectedLine(VPictureLibDial& dial)
{
    // The list puts off its recalculation after a change. It is brought up to date before
    // selectedLine is read, otherwise the value could belong to the lines as they were before.
    // Lines count from 1.
    UpdateListIfNeeded(dial.List());
    return dial.List()->selectedLine;
}

std::string NameOf(VPictureLibDial& dial)
{
    // The index is a position in the library and not a line of the list. It is negative when
    // nothing is selected, and the dash then stands for the missing name.
    const int16_t index = dial.SelectedIndex();
    return index >= 0 ? dial.Editor().Library().GetItemName(index) : std::string("-");
}

// A press on the menu tool bar's button of the command, the mouse over it; false when
// the bar has no such button.
bool PressMenuBarButton(VPictureLibDial& dial, int32_t command)
{
    // The point is relative to the tool bar. A negative x is how the bar reports that it has no
    // button for the command, and nothing is pressed in that case.
    const VPoint at = dial.MenuBar().ControlCentre(command);
    if (at.x < 0)
        return false;
    // Two offsets take the point from the bar to the screen: the place of "xmenu" in the window,
    // then the place of the window on the screen. If the window has no toolbox window, the second
    // is left out.
    const TbRect strip = dial.GetObjectRect("xmenu");
    int32_t sx = strip.left + at.x, sy = strip.top + at.y;
    if (TbWindow* window = TbWindowFromId(dial.GetWindow())) {
        sx += window->bounds.left;
        sy += window->bounds.top;
    }
    // The pointer is placed before the press, in screen coordinates, so that code looking at the
    // mouse during the press finds it over the button. Press itself takes the point relative to
    // the bar.
    HostInputSetPointer(sx, sy);
    dial.MenuBar().Press(at.x, at.y, 0);
    return true;
}

// Tests here start on a new database. A test with a second child process clears newDatabase after
// the first one, and the second then reads what the first stored.
class PictureLibraryDialogTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so that the flag set after it is the value the test
        // starts with.
        DatabaseRunFixture::SetUp();
        newDatabase = true;
    }
};

TEST_F(PictureLibraryDialogTest, ThePicturesPageOpensTheWindowOnItsPictureWithTheLinesByName)
{
    // The body runs in a child process with the program's layers up. Nothing it computes is
    // visible out here except what it hands over by key through ChildReport, so every check below
    // reads a reported value.
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeLibrary({ "Zeta", "Alpha", "Mid" });
            ToolKitPictLibWindow page(1);
            DialogScript().Reset();
            ASSERT_TRUE(page.OpenModeless());
            // 703 is Mid, the second line by name. The window is therefore expected to open on a
            // picture that is neither the first line nor the first number.
            page.SelectPictureById(703);
            // The window runs in its own loop: a line chosen, a picture deleted, closed.
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", {}, "bat_bWindow"));
            DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, { { "tList1", "3" } }, "tList1"));
            // The delete button asks for confirmation, so the answer to "areyousur" must come next
            // in the script, before the step that closes the window.
            DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, {}, "bDelete"));
            DialogScript().Push(DialogScriptStep::Form("areyousur", {}));
            DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, {}, "bok"));
            // All steps are pushed before this call because the window runs its own loop inside
            // it. Control comes back once the scripted "bok" has closed the window.
            page.RunRound();
            // Zero pending steps shows that each form in the script was really opened and
            // answered. A step left over would mean the window took another path.
            testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
            testsupport::ChildReport("closed", CurrentPictureLibDial() == nullptr);
            // Each round of the window showed "tList1" as a list of lines.
            std::string shown;
            // The recorded rounds of all forms are in one sequence. Those carrying a "bDelete"
            // variable are taken as the library window's, and a round without "tList1.list" leaves
            // a dash in the result.
            for (const DialogVariables& r : DialogScript().FormRounds())
                if (r.count("bDelete"))
                    shown += (r.count("tList1.list") ? r.at("tList1.list") : std::string("-")) + "|";
            testsupport::ChildReport("shown", shown);
            // The page follows what the window did.
            testsupport::ChildReport("page lines", Joined(page.GetTextArray("_bat_pl_names")));
            testsupport::ChildReport("page selected", int64_t(page.GetSelectedPictureId()));
            page.CloseModeless();
            DialogScript().Reset();
        },
        ProgramLayers());
    // Checked with a fatal assertion ahead of the others, since the remaining keys say nothing if
    // the child did not get through.
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_EQ(out.Int("pending"), 0);
    EXPECT_TRUE(out.Bool("closed"));
    // rfind at position 0 is a test for a prefix. The three rounds expected are the choice of the
    // line, the delete and the close; further rounds would not fail the check.
    EXPECT_EQ(out.Text("shown").rfind("1|1|1|", 0), 0u) << out.Text("shown");
    // Zeta (the third line) chosen and deleted: Mid, the line above, again.
    EXPECT_EQ(out.Text("page lines"), "Alpha;Mid;");
    EXPECT_EQ(out.Int("page selected"), 703);
}

TEST_F(PictureLibraryDialogTest, AnOpenWindowComesForwardOnTheNumberAskedAndLoadsTheLineChosen)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeLibrary({ "Zeta", "Alpha", "Mid" });
            DialogScript().Reset();
            // The third argument is the picture number to start on. This call returns while the
            // window is still open, so the test can look into it and run rounds itself.
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, 703);
            VPictureLibDial* dial = CurrentPictureLibDial();
            ASSERT_NE(dial, nullptr);
            testsupport::ChildReport("first", int64_t(dial->SelectedId()));
            testsupport::ChildReport("first line", SelectedLine(*dial));
            testsupport::ChildReport("mode", int64_t(dial->DisplayMode()));
            testsupport::ChildReport("canvas", dial->Canvas().PictData() != nullptr);
            // The window is already open, so this call must not make a second one. The pointer
            // comparison below shows it is the same object, now on 702, which is Alpha.
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, 702);
            testsupport::ChildReport("same", CurrentPictureLibDial() == dial);
            testsupport::ChildReport("again", int64_t(dial->SelectedId()));
            DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, { { "tList1", "3" } }, "tList1"));
            dial->RunRound();
            testsupport::ChildReport("chosen", NameOf(*dial));
            // The selection in the list and the picture in the editor are separate pieces of
            // state. Comparing their library indexes shows that choosing a line also loaded its
            // picture.
            testsupport::ChildReport("loaded", dial->Editor().Loaded() == dial->SelectedIndex());
            ClosePictureLibDial();
            // The current window is null once closed, so the pointer taken earlier must not be
            // used from here on.
            testsupport::ChildReport("closed", CurrentPictureLibDial() == nullptr);
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_EQ(out.Int("first"), 703);
    EXPECT_EQ(out.Int("first line"), 2) << "Alpha, Mid, Zeta: Mid's line chosen";
    EXPECT_EQ(out.Int("mode"), 1) << "a new user sees the list";
    EXPECT_TRUE(out.Bool("canvas")) << "its picture is on the canvas";
    EXPECT_TRUE(out.Bool("same"));
    EXPECT_EQ(out.Int("again"), 702);
    EXPECT_EQ(out.Text("chosen"), "Zeta");
    EXPECT_TRUE(out.Bool("loaded"));
    EXPECT_TRUE(out.Bool("closed"));
}

TEST_F(PictureLibraryDialogTest, ANewPictureIsListedChosenAndOnTheCanvas)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeLibrary({ "Zeta" });
            DialogScript().Reset();
            // The number -1 asks for no particular picture.
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, -1);
            VPictureLibDial* dial = CurrentPictureLibDial();
            ASSERT_NE(dial, nullptr);
            // Both steps belong to one round: "bNew" opens the form that asks for the name, and
            // that form takes the second step before the round returns.
            DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, {}, "bNew"));
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", { { "vPictName", "Alpha" } }, "bOK"));
            dial->RunRound();
            testsupport::ChildReport("lines", ListNames(*dial));
            testsupport::ChildReport("chosen", NameOf(*dial));
            // Zeta was made 8 pixels wide. A width of 100 on the canvas therefore tells the new
            // picture from the one that was there before.
            testsupport::ChildReport("canvas", dial->Canvas().PictData() != nullptr &&
                                                   dial->Canvas().PictData()->FullWidth() == 100);
            ClosePictureLibDial();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    // The new picture sorts in front of Zeta although it was added later, so the list is ordered
    // by name and not by time of adding.
    EXPECT_EQ(out.Text("lines"), "Alpha;Zeta;");
    EXPECT_EQ(out.Text("chosen"), "Alpha");
    EXPECT_TRUE(out.Bool("canvas"));
}

TEST_F(PictureLibraryDialogTest, DeletingSelectsTheLineAboveOrTheNewFirstLine)
{
    struct Case {
        int16_t deleted;  // its number
        const char* lines;
        const char* selected;
    };
    // Alpha 702, Mid 703, Zeta 701 by name.
    const Case cases[] = {
        { 702, "Mid;Zeta;", "Mid" },
        { 703, "Alpha;Zeta;", "Alpha" },
        { 701, "Alpha;Mid;", "Mid" },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            // All cases run in one child process. Each rebuilds the library and closes its window
            // at the end, otherwise the next open call would bring the old window forward instead
            // of making a new one.
            for (const Case& c : cases) {
                MakeLibrary({ "Zeta", "Alpha", "Mid" });
                DialogScript().Reset();
                // A result other than zero means the window opened, and the current window is used
                // below on the strength of this check.
                ASSERT_NE(OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, c.deleted), 0u);
                VPictureLibDial* dial = CurrentPictureLibDial();
                DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, {}, "bDelete"));
                DialogScript().Push(DialogScriptStep::Form("areyousur", {}));
                dial->RunRound();
                // The picture number starts every key, so that the reports of the three cases do
                // not overwrite one another. The parent rebuilds the same keys when it checks
                // them.
                const std::string key = std::to_string(c.deleted);
                testsupport::ChildReport(key + " lines", ListNames(*dial));
                testsupport::ChildReport(key + " selected", NameOf(*dial));
                testsupport::ChildReport(key + " line", SelectedLine(*dial));
                // A library object of the test's own is opened after the delete, so the answer
                // comes from the stored directory and not from the window's list.
                VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
                // The lookup gives -1 for a number the library does not hold, which is the value
                // expected for the deleted picture.
                testsupport::ChildReport(key + " stored", int64_t(library.FindIndexOfId(c.deleted)));
                ClosePictureLibDial();
            }
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    for (const Case& c : cases) {
        const std::string key = std::to_string(c.deleted);
        EXPECT_EQ(out.Text(key + " lines"), c.lines) << key;
        EXPECT_EQ(out.Text(key + " selected"), c.selected) << key;
        // A line number of 0 would mean that no line is chosen, even if the window still reported
        // a selected picture.
        EXPECT_GE(out.Int(key + " line"), 1) << key << ": a line stays chosen";
        EXPECT_EQ(out.Int(key + " stored"), -1) << key << ": gone from the library";
    }
}

TEST_F(PictureLibraryDialogTest, RenamesInTheListAreStoredAndAnEmptiedNameComesBack)
{
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            MakeLibrary({ "Zeta", "Alpha", "Mid" });
            DialogScript().Reset();
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, -1);
            VPictureLibDial* dial = CurrentPictureLibDial();
            ASSERT_NE(dial, nullptr);
            // Alpha typed over with Apple, Mid emptied, each line's edit ending as the
            // list object tells it (event 20).
            const struct {
                int16_t line;
                // The texts carry a length byte in front. The literal is split after the escape
                // because the A of Apple is itself a hexadecimal digit and would otherwise be read
                // as part of it. The second text has length 0, an emptied name.
                const char* text;
            } typed[] = { { 1, "\x05" "Apple" }, { 2, "\x00" } };
            // The lines must be up to date before ItemAtLine is asked for one by its number.
            UpdateListIfNeeded(dial->List());
            for (const auto& t : typed) {
                // This changes the text in the list alone. The name reaches the library, or is put
                // back, when the event that follows is handled.
                SetListItemText(dial->List(), ItemAtLine(dial->List(), t.line),
                                reinterpret_cast<const uint8_t*>(t.text));
                // Sent after each line rather than once at the end, since the event stands for the
                // end of that one edit.
                dial->DispatchFormEvent(20, "tList1", 0);
            }
            testsupport::ChildReport("lines", ListNames(*dial));
            testsupport::ChildReport("editable", std::to_string((**dial->List()->firstItem).editable));
            ClosePictureLibDial();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("ran"));
    EXPECT_EQ(first.Text("lines"), "Apple;Mid;Zeta;") << "the list keeps its order, the emptied name is back";
    EXPECT_EQ(first.Text("editable"), "1");
    // The second process must open the database the first one left. With a new one there would be
    // no names to read back.
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            // No window is opened in this run, so the names can only come from what was stored.
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            std::string names;
            for (int16_t id : { 701, 702, 703 })
                names += library.GetItemName(library.FindIndexOfId(id)) + ";";
            testsupport::ChildReport("names", names);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("names"), "Zeta;Apple;Mid;") << "Alpha renamed, Mid kept";
}

TEST_F(PictureLibraryDialogTest, PicturesAnotherWriterAddsOrRemovesAreFollowedWithoutReopening)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeLibrary({ "Zeta", "Alpha" });
            DialogScript().Reset();
            // The window starts on Zeta, the last line. Pictures added or removed above it then
            // move its line while its number stays 701.
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, 701);
            VPictureLibDial* dial = CurrentPictureLibDial();
            ASSERT_NE(dial, nullptr);
            // The form editor's paste adds a picture by name: the window is told.
            Handle added = CreateBlankPicture(4, 4);
            // The name is split for the same reason as the typed names above: B is a hexadecimal
            // digit too.
            const uint8_t name[] = "\x04" "Beta";
            // No call to the window follows here. The list read below has to change through this
            // call alone.
            AddPictureToLibrary(added, 900, name, true, false);
            // The handle still belongs to the test after the picture was added, so it is released
            // here.
            TbHandleDispose(added);
            testsupport::ChildReport("added", ListNames(*dial));
            // Beta went in above Zeta, whose line moved from 2 to 3. A selection held by line
            // would now be on Beta.
            testsupport::ChildReport("still", int64_t(dial->SelectedId()));
            // Another writer removes Alpha and says so.
            {
                // The inner block ends the other writer's library object before the window is
                // told, so the removal is complete by the time the window reads the library again.
                VResLib other(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
                other.DeleteItem(other.FindIndexOfId(702));
            }
            // The window is told after the deletion. The notice carries the number, since an index
            // would no longer point at the removed picture.
            NotifyPictureLibDeleted(702);
            testsupport::ChildReport("removed", ListNames(*dial));
            testsupport::ChildReport("kept", int64_t(dial->SelectedId()));
            // The selected one removed: the line above it is chosen.
            {
                VResLib other(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
                other.DeleteItem(other.FindIndexOfId(701));
            }
            NotifyPictureLibDeleted(701);
            testsupport::ChildReport("selected gone", ListNames(*dial) + NameOf(*dial));
            NotifyPictureLibDeleted(-4);
            testsupport::ChildReport("negative", ListNames(*dial));
            ClosePictureLibDial();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_EQ(out.Text("added"), "Alpha;Beta;Zeta;");
    EXPECT_EQ(out.Int("still"), 701) << "the selection follows its number";
    EXPECT_EQ(out.Text("removed"), "Beta;Zeta;");
    EXPECT_EQ(out.Int("kept"), 701);
    EXPECT_EQ(out.Text("selected gone"), "Beta;Beta");
    EXPECT_EQ(out.Text("negative"), "Beta;") << "a negative number changes nothing";
}

TEST_F(PictureLibraryDialogTest, TheEditorPaneAndTheDisplayModeAreKeptForTheNextOpening)
{
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            MakeLibrary({ "Zeta", "Alpha" });
            DialogScript().Reset();
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, -1);
            VPictureLibDial* dial = CurrentPictureLibDial();
            ASSERT_NE(dial, nullptr);
            // Taken before the pane is switched off, to show later that the collapsed window still
            // remembers the width it had.
            const int32_t expanded = dial->WindowWidth();
            // "plus" is the switch for the editor pane. The step gives it the value 0 and also
            // names it as the control that caused the round, since the value alone would not be
            // acted on as a click.
            DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, { { "plus", "0" } }, "plus"));
            dial->RunRound();
            // Three values in one text: whether the pane is shown, the window's width, and whether
            // the remembered width equals the earlier one. "0 239 1" means hidden, 239 wide,
            // remembered.
            testsupport::ChildReport("collapsed", std::to_string(dial->EditorShown()) + " " +
                                                      std::to_string(dial->WindowWidth()) + " " +
                                                      std::to_string(dial->ExpandedWidth() == expanded));
            testsupport::ChildReport("hidden", dial->IsShown("r_edit"));
            // The menu tool bar's Thumbnails button, pressed where it stands.
            PressMenuBarButton(*dial, kBarAsThumbnails);
            // Display mode and form page change together: mode 2 is shown on page 2. Both are
            // read, since a mode changed without its page would leave the old list in view.
            testsupport::ChildReport("thumbnails", std::to_string(dial->DisplayMode()) + " " +
                                                       std::to_string(dial->GetPage()));
            ClosePictureLibDial();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("ran"));
    EXPECT_EQ(first.Text("collapsed"), "0 239 1") << "to the right edge of the separator plus one";
    EXPECT_FALSE(first.Bool("hidden"));
    EXPECT_EQ(first.Text("thumbnails"), "2 2");
    // The settings live in the database, so the next process has to open the same one.
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            // The settings are read before any window is opened in this process, so they are what
            // the earlier run stored and not something this window wrote.
            PictureLibPrefs prefs;
            testsupport::ChildReport("read", ReadPictureLibPrefs(&prefs));
            // Expected "1 2 0": the version is the known one, the mode is thumbnails and the pane
            // is hidden.
            testsupport::ChildReport("prefs", std::to_string(prefs.version == kPictureLibPrefsVersion1) + " " +
                                                  std::to_string(prefs.displayMode) + " " +
                                                  std::to_string(prefs.editorShown));
            DialogScript().Reset();
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, -1);
            VPictureLibDial* dial = CurrentPictureLibDial();
            ASSERT_NE(dial, nullptr);
            // The same state seen through the new window: mode 2, pane hidden, page 2. Stored
            // settings that were read but not applied would fail here.
            testsupport::ChildReport("reopened", std::to_string(dial->DisplayMode()) + " " +
                                                     std::to_string(dial->EditorShown()) + " " +
                                                     std::to_string(dial->GetPage()));
            // Shown again: the width it had.
            DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, { { "plus", "1" } }, "plus"));
            dial->RunRound();
            // The width is compared with the remembered one and not with a number, so the check
            // holds whatever the full width is.
            testsupport::ChildReport("expanded", std::to_string(dial->EditorShown()) + " " +
                                                     std::to_string(dial->WindowWidth() == dial->ExpandedWidth()));
            ClosePictureLibDial();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(next.Bool("read"));
    EXPECT_EQ(next.Text("prefs"), "1 2 0");
    EXPECT_EQ(next.Text("reopened"), "2 0 2");
    EXPECT_EQ(next.Text("expanded"), "1 1");
}

// The window open on the headless screen, drawn and read back: each line of "tList1"
// shows its picture's number right-aligned in a column and the name after it, the
// chosen line in the selection's colours.
TEST_F(PictureLibraryDialogTest, TheListsLinesShowTheNumberRightAlignedAndTheNameAfterIt)
{
    // Copied into the child's lambda by value; the screen picture is written into this folder and
    // read back from it.
    const std::filesystem::path folder = home.path();
    testsupport::ChildOutcome out = RunInNewProcess(
        [folder] {
            // MakeLibrary is not used because it numbers from 701. This test needs numbers of one,
            // two and three digits to tell right alignment from left.
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            while (library.GetCount() > 0)
                library.DeleteItem(0);
            // By name: Alpha 5, Beta 600, Gamma 42.
            const std::pair<const char*, int16_t> pictures[] = { { "\x05" "Gamma", 42 }, { "\x04" "Beta", 600 },
                                                                 { "\x05" "Alpha", 5 } };
            for (const auto& [name, id] : pictures) {
                ASSERT_TRUE(library.AddItem(reinterpret_cast<const uint8_t*>(name), id, CreateBlankPicture(8, 6)));
                ASSERT_TRUE(WritePictureArrayRecord(id, 1, 0, 1, 1));
            }
            // From here the forms are really opened and drawn on the headless screen. The setting
            // is switched back at the end, after the window is closed.
            RunFormDialogsOnHeadlessScreen(true);
            DialogScript().Reset();
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, 600);
            VPictureLibDial* dial = CurrentPictureLibDial();
            // Each step from the window object to its form and toolbox window is guarded. If one
            // is missing, the child returns early, since nothing below can be measured without a
            // window.
            DialogHandle dialog = dial != nullptr ? DialogOfContextId(dial->Context()) : nullptr;
            TbWindow* w = dialog != nullptr && dialog->context != nullptr ? dialog->context->GetToolboxWindow() : nullptr;
            if (w == nullptr)
                return;
            testsupport::ChildReport("open", dial->FormIsOpen());
            // The form's variable must hold the reference of the very list object the window
            // fills. Otherwise the list drawn would not be the one examined below.
            testsupport::ChildReport("bound", GetDialogLong(dialog, "tList1") == ListReference(dial->List()));
            // The whole window to draw, as the program's loop hands its update over.
            InvalidateWindowRect(w, w->port.portRect);
            TbEventRecord update {};
            // The update event is made by hand, with the window's number in its message. The whole
            // window was marked for drawing before it, so that the update covers all of it.
            update.what = kEventUpdate;
            update.message = dial->GetWindow();
            testsupport::ChildReport("updated", VDial7Q::ServeModelessEvent(update));
            // The screen is marked as changed before composing, so that the newly drawn window is
            // put on the surface that is saved next.
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            const std::filesystem::path png = folder / "list.png";
            // Saved and loaded again to get pixels that can be read. If saving fails, the pointer
            // stays null and the pixel loop does not run.
            cairo_surface_t* shot = testsupport::SaveScreenPng(png) ? testsupport::LoadPngArgb(png) : nullptr;
            ListContext* list = dial->List();
            UpdateListIfNeeded(list);
            const int16_t height = ListLineHeight(list);
            testsupport::ChildReport("lines", int64_t(list->lineCount));
            testsupport::ChildReport("editable", int64_t(list->editAllowed));
            for (int16_t line = 1; shot != nullptr && line <= 3; ++line) {
                const int top = w->bounds.top + list->linesRect.top + (line - 1) * height;
                const int left = w->bounds.left + list->linesRect.left + 1;
                const int right = w->bounds.left + list->linesRect.right - 17;
                // The line's background: its most common colour.
                std::map<uint32_t, int> seen;
                // The mask drops the alpha byte. Counting the colours, rather than expecting a
                // fixed one, lets the same code serve the chosen line, whose background differs.
                for (int y = top; y < top + height; ++y)
                    for (int x = left; x < right; ++x)
                        ++seen[testsupport::PixelAt(shot, x, y) & 0xFFFFFF];
                uint32_t background = 0;
                int most = 0;
                for (const auto& [colour, n] : seen)
                    if (n > most)
                        most = n, background = colour;
                // The runs of columns with ink, runs closer than 4 pixels joined.
                std::vector<std::pair<int, int>> runs;
                // A column has ink when any pixel in it differs from the background. The first and
                // last pixel rows of the line are left out, so that something drawn on its edge
                // does not count.
                for (int x = left; x < right; ++x) {
                    bool ink = false;
                    for (int y = top + 1; y < top + height - 1 && !ink; ++y)
                        ink = (testsupport::PixelAt(shot, x, y) & 0xFFFFFF) != background;
                    if (!ink)
                        continue;
                    // This joins the digits of one number into one run. With a run ending at
                    // column 20, ink at 23 extends it (distance 3), while ink at 24 starts a new
                    // one.
                    if (!runs.empty() && x - runs.back().second < 4)
                        runs.back().second = x;
                    else
                        runs.push_back({ x, x });
                }
                const std::string key = "line " + std::to_string(line);
                testsupport::ChildReport(key + " background", int64_t(background));
                testsupport::ChildReport(key + " runs", int64_t(runs.size()));
                // The first run is the number and the second the start of the name. Letters of the
                // name may form further runs, so the count may be above two. With fewer, no
                // positions are reported.
                if (runs.size() >= 2) {
                    // Positions are relative to the left edge of the scan, so they can be compared
                    // between lines and with the editor's position below.
                    testsupport::ChildReport(key + " number", std::to_string(runs[0].first - left) + " " +
                                                                  std::to_string(runs[0].second - left));
                    testsupport::ChildReport(key + " name", int64_t(runs[1].first - left));
                }
            }
            if (shot != nullptr)
                cairo_surface_destroy(shot);
            // A click on Gamma's line chooses it and puts it on the canvas.
            const TbPoint at { int16_t(w->bounds.top + list->linesRect.top + 2 * height + height / 2),
                               int16_t(w->bounds.left + list->linesRect.left + 60) };
            formtest::ScriptedMouse::MoveTo(at.h, at.v);
            // A click is a press followed by a release at the same point; both are served the way
            // the program's loop hands events to a window.
            for (int16_t what : { kEventMouseDown, kEventMouseUp }) {
                TbEventRecord event {};
                event.what = what;
                event.where = at;
                event.when = 1000;
                VDial7Q::ServeModelessEvent(event);
            }
            testsupport::ChildReport("clicked", std::to_string(dial->SelectedId()) + "," +
                                                    std::to_string(dial->Editor().Loaded() == dial->SelectedIndex()) +
                                                    "," + std::to_string(list->selectedLine));
            // Its name typed over: the editor starts after the number column.
            {
                // The window's port is made current for the editing calls, and the block limits
                // that to them.
                PortSetter port(&w->port);
                // The edit opens on the chosen line, which is Gamma's after the click. When no
                // editor opens, "editor left" is not reported, and the parent checks for the key
                // before using it.
                if (TbTextEdit* editor = BeginListItemEdit(list))
                    testsupport::ChildReport("editor left", int64_t(editor->viewRect.left - (list->linesRect.left + 1)));
                // The edit is given up rather than ended, so the name stays as it was.
                CancelListItemEdit(list);
            }
            ClosePictureLibDial();
            RunFormDialogsOnHeadlessScreen(false);
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_TRUE(out.Bool("open")) << "the window's form is open on the screen";
    EXPECT_TRUE(out.Bool("bound")) << "the list object shows the window's lines";
    EXPECT_EQ(out.Int("lines"), 3);
    EXPECT_EQ(out.Int("editable"), 1) << "names are edited in place";
    // Takes apart the report of one line, first and last column of the number separated by a
    // space.
    auto edges = [&](int line, int* first, int* last) {
        std::istringstream in(out.Text("line " + std::to_string(line) + " number"));
        in >> *first >> *last;
    };
    // Four entries so that a line number can be the index directly; entry 0 is not used.
    int first[4] = {}, last[4] = {};
    for (int line = 1; line <= 3; ++line) {
        // Two runs must be there before the columns are read, because without them the child
        // reported no positions for the line.
        ASSERT_EQ(out.Int("line " + std::to_string(line) + " runs") >= 2, true) << "line " << line << ": number and name";
        edges(line, &first[line], &last[line]);
    }
    // 5, 600 and 42 end at one column and start where their widths take them.
    EXPECT_LE(std::abs(last[1] - last[2]), 1) << last[1] << " " << last[2];
    // One pixel of difference is allowed, since the ink of different last digits need not end at
    // exactly the same column.
    EXPECT_LE(std::abs(last[3] - last[2]), 1) << last[3] << " " << last[2];
    // With a common right edge, more digits mean an earlier start: 600 before 42, and 42 before 5.
    // Left-aligned numbers would start together and fail here.
    EXPECT_LT(first[2], first[3]) << "600 starts left of 42";
    EXPECT_LT(first[3], first[1]) << "42 starts left of 5";
    // The names start at one column after the numbers.
    EXPECT_EQ(out.Int("line 1 name"), out.Int("line 2 name"));
    EXPECT_EQ(out.Int("line 3 name"), out.Int("line 2 name"));
    EXPECT_GT(out.Int("line 2 name"), last[2] + 3);
    // Beta, the picture asked for, is the chosen line.
    EXPECT_NE(out.Int("line 2 background"), out.Int("line 1 background"));
    EXPECT_EQ(out.Int("line 3 background"), out.Int("line 1 background"));
    EXPECT_EQ(out.Text("clicked"), "42,1,3") << "the line clicked is the picture loaded";
    ASSERT_TRUE(out.Has("editor left")) << "the chosen line did not open for typing";
    EXPECT_GT(out.Int("editor left"), last[3]) << "the editor covers the number column";
    // Together with the check before it, this places the editor between the end of 42 and the
    // start of Gamma: the number stays visible and the whole name is covered.
    EXPECT_LE(out.Int("editor left"), out.Int("line 3 name")) << "the editor starts after the name";
}

} // namespace

// The window edits a picture array as the page does, from its own buttons: the cell
// moves follow the grid, a row is inserted, removing every row is refused, the grid
// is set anew; another picture leaves array editing; the next run reads the grown
// picture and its grid.
TEST_F(PictureLibraryDialogTest, ThePictureArrayIsEditedFromTheWindowAndStoredForTheNextRun)
{
    // The library is made in a process of its own, so the window in the next one finds the
    // pictures and their grid stored and not merely in memory.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            while (library.GetCount() > 0)
                library.DeleteItem(0);
            pictlibtest::AddPicture(library, "Strip", 640, pictlibtest::SolidPicture(40, 20, pictlibtest::kRed));
            // One row of two columns over 40 by 20 pixels, so the cells are 20 by 20.
            ASSERT_TRUE(WritePictureArrayRecord(640, 1, 1, 1, 2));
            pictlibtest::AddPicture(library, "Two", 641, CreateBlankPicture(8, 6));
            ASSERT_TRUE(WritePictureArrayRecord(641, 1, 0, 1, 1));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, 640);
            VPictureLibDial* dial = CurrentPictureLibDial();
            ASSERT_NE(dial, nullptr);
            // One user action: the button in the library window, then the forms that button opens,
            // in the order they will ask. The window's step must be pushed first, as it is the one
            // that opens the others.
            auto round = [&](const std::string& button, DialogVariables values = {},
                             std::vector<DialogScriptStep> then = {}) {
                DialogScript().Push(DialogScriptStep::Form(kPictureLibraryDialogForm, std::move(values), button));
                for (DialogScriptStep& step : then)
                    DialogScript().Push(std::move(step));
                dial->RunRound();
            };
            // One digit for each control in the order asked, so "01001" for left, right, up, down
            // and grid means that right and grid are enabled.
            auto enabled = [&](std::initializer_list<const char*> names) {
                std::string out;
                for (const char* name : names)
                    out += dial->IsEnabled(name) ? "1" : "0";
                return out;
            };
            // Column first, then row, both from 0. The -1 start values would show up in the report
            // if the call left them unset.
            auto cell = [&] {
                int16_t column = -1, row = -1;
                dial->Editor().PictData()->GetCurrentCell(&column, &row);
                return std::to_string(column) + "," + std::to_string(row);
            };
            testsupport::ChildReport("at open", enabled({ "bArray", "bInsert", "bRemove", "bGrid", "bRight" }));
            round("bArray", { { "bArray", "1" } });
            // Four parts: array editing on, the current cell, the enabled controls, and the state
            // of the menu bar's switch. The switch must follow although the button in the window
            // was the one pressed.
            testsupport::ChildReport("array", std::to_string(dial->ArrayEditing()) + ":" + cell() + ":" +
                                                  enabled({ "bLeft", "bRight", "bUp", "bDown", "bGrid" }) + ":" +
                                                  std::to_string(dial->MenuBar().CommandValue(kBarArrayEditing)));
            round("bRight");
            // In the second of two columns the move right is no longer possible and the move left
            // is, hence "10".
            testsupport::ChildReport("moved", cell() + ":" + enabled({ "bLeft", "bRight" }));
            round("bLeft");
            // The form is accepted with the values it proposes. One row of 20 pixels is added,
            // which takes the picture from 40x20 to 40x40 and the grid to two rows.
            round("bInsert", {}, { DialogScriptStep::Form("ice_Insert", {}, "bOK") });
            // The pointer is used through the remove and grid rounds, which work on this same
            // picture. It is not used after another picture is chosen.
            VIconEditorPictData* data = dial->Editor().PictData();
            testsupport::ChildReport("inserted", std::to_string(data->FullWidth()) + "x" +
                                                     std::to_string(data->FullHeight()) + ":" +
                                                     std::to_string(data->Rows()));
            // Two rows are asked for and the grid has two, so nothing would be left. Height 40 and
            // two rows afterwards show that the request changed nothing.
            round("bRemove", {}, { DialogScriptStep::Form("ice_Remove", { { "vInsCombien", "2" } }, "bOK") });
            testsupport::ChildReport("removed all", std::to_string(data->FullHeight()) + ":" +
                                                        std::to_string(data->Rows()));
            // Four cells across and two down over 40x40 pixels, so each cell becomes 10 by 20.
            round("bGrid", {},
                { DialogScriptStep::Form("ice_WizardSetting", { { "vSizeH", "4" }, { "vSizeV", "2" } }, "bOK") });
            testsupport::ChildReport("grid", std::to_string(data->Columns()) + "x" + std::to_string(data->Rows()));
            // The menu tool bar's switch turns it off as the button does, and on again.
            testsupport::ChildReport("bar switch", PressMenuBarButton(*dial, kBarArrayEditing));
            // The window's state, the "bArray" button's own value and the grid button must all go
            // off together when the switch in the menu bar is pressed.
            testsupport::ChildReport("off", std::to_string(dial->ArrayEditing()) + ":" +
                                                std::to_string(dial->GetLong("bArray")) + ":" + enabled({ "bGrid" }));
            PressMenuBarButton(*dial, kBarArrayEditing);
            testsupport::ChildReport("on", std::to_string(dial->ArrayEditing()) + ":" + cell() + ":" +
                                               std::to_string(dial->MenuBar().CommandValue(kBarArrayEditing)));
            // Another picture: array editing left.
            round("tList1", { { "tList1", "2" } });
            testsupport::ChildReport("other", std::to_string(dial->ArrayEditing()) + ":" + enabled({ "bArray" }));
            ClosePictureLibDial();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("ran"));
    EXPECT_EQ(run.Text("at open"), "11100") << "array, insert and remove with a grid; grid and moves in array editing";
    EXPECT_EQ(run.Text("array"), "1:0,0:01001:1") << "in the first of two cells only the move right";
    EXPECT_EQ(run.Text("moved"), "1,0:10");
    EXPECT_EQ(run.Text("inserted"), "40x40:2");
    EXPECT_EQ(run.Text("removed all"), "40:2");
    EXPECT_EQ(run.Text("grid"), "4x2");
    EXPECT_TRUE(run.Bool("bar switch"));
    EXPECT_EQ(run.Text("off"), "0:0:0");
    EXPECT_EQ(run.Text("on"), "1:0,0:1") << "the grid and the cell it was left on come back";
    EXPECT_EQ(run.Text("other"), "0:0") << "a picture without grid";

    // A third process reads the library without a window, so size and grid are checked as stored.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            // The position is looked up from the number, and the same index then gives both the
            // picture and its array record.
            const int16_t index = library.FindIndexOfId(640);
            int16_t w = 0, h = 0;
            PictureFrameSize(library.LoadItem(index), &w, &h);
            testsupport::ChildReport("size", std::to_string(w) + "x" + std::to_string(h));
            const PictureArrayFields fields =
                EnsurePictureArrayRecord(library.LoadItemOfType(index, kPictureArrayType));
            // Array flag, then columns by rows. "1,4x2" is the grid set last, not the 1 by 2 grid
            // the picture was made with.
            testsupport::ChildReport("record", std::to_string(fields.array) + "," + std::to_string(fields.columns) +
                                                   "x" + std::to_string(fields.rows));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("size"), "40x40") << "stored when another picture was chosen";
    EXPECT_EQ(next.Text("record"), "1,4x2");
}
