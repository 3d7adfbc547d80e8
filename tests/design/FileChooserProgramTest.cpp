// The program's own file chooser: its file-type lists, what a folder shows, typed
// names made paths, and the chooser run the way a person at the screen runs it (the
// shipped forms on the headless screen with every layer, clicks and keys on them).
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/DialogRounds.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/FileChooser.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/entry/saisierec.h"
#include "host/DialogProvider.h"
#include "language/code/FormulaEditor.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using namespace dialogrounds;

// The parser gets one string of name and pattern-list pairs divided by NUL characters, the
// patterns of one pair by semicolons. The second half checks the matching of a single name against
// a single pattern, which needs no folder on disk.
TEST(FileChooserFilters, TheTypeListGivesNamesAndPatterns)
{
    // The length is passed because a string made from the bare literal would end at the first NUL,
    // after "Structures". 34 counts 10 + 1, 11 + 1, 4 + 1 and 5 + 1 characters, up to the NUL
    // behind "*.txt". A change to the text needs a new count.
    const std::string text = std::string("Structures\0*.7QB;*.7QC\0Text\0*.txt\0\0", 34);
    const std::vector<FileChooserFilter> filters = ParseFileChooserFilters(text);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "Structures");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string> { "*.7QB", "*.7QC" }));
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string> { "*.txt" }));
    // No list, or one cut short, still lets the user choose.
    EXPECT_EQ(ParseFileChooserFilters({}).front().patterns, (std::vector<std::string> { "*" }));
    // Seven characters are "Cut", a NUL and "*.a", so the pattern ends with the string itself and
    // no NUL follows it. It has to be kept all the same.
    EXPECT_EQ(ParseFileChooserFilters(std::string("Cut\0*.a", 7)).front().patterns,
              (std::vector<std::string> { "*.a" }));

    // The rows hold the matching rules: case is ignored, the pattern has to cover the whole name
    // ("Base.7QB.bak" is no "*.7QB"), and "*.*" takes a name without a dot, such as "README".
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        { "Base.7QB", "*.7QB", true },   { "base.7qb", "*.7QB", true }, { "Base.7QD", "*.7QB", false },
        { "Base.7QB.bak", "*.7QB", false }, { "README", "*", true },  { "README", "*.*", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileChooserNameMatches(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

// One folder is listed by type, then with folders only, then a folder that is not there is asked
// for. The last table turns typed names into paths by their text: the test makes no /data/in.
TEST(FileChooserFolders, AFolderShowsItsFoldersThenTheFilesOfTheType)
{
    testsupport::TempDir t;
    for (const char* folder : { "sub", "Zed", ".hidden" })
        fs::create_directories(t.path() / folder);
    // Each stream is a temporary, closed at the end of its statement, so the files are on disk
    // before the folder is listed. "c.7qb" is there for the case of the extension, ".secret.7QB"
    // for a hidden name that would otherwise match.
    for (const char* file : { "c.7qb", "B.7QB", "notes.txt", ".secret.7QB" })
        std::ofstream(t.path() / file) << "x";
    const FileChooserFilter structures { "Structures", { "*.7QB" } };
    std::vector<FileChooserEntry> entries;
    ASSERT_TRUE(ListFileChooserFolder(t.path().string(), &structures, false, entries));
    std::vector<std::string> shown;
    for (const FileChooserEntry& e : entries)
        shown.push_back(e.name + (e.folder ? "/" : ""));
    // The order ignores case: by plain byte values "Zed" would come before "sub". Names that begin
    // with a dot are left out, files and folders alike.
    EXPECT_EQ(shown, (std::vector<std::string> { "sub/", "Zed/", "B.7QB", "c.7qb" }));

    // The same vector goes in again with four entries in it, and two come out ("sub" and "Zed"): a
    // listing replaces what the vector held and does not add to it.
    ASSERT_TRUE(ListFileChooserFolder(t.path().string(), nullptr, true, entries));
    EXPECT_EQ(entries.size(), 2u) << "folders only";
    // A folder that cannot be listed gives false and also empties the vector, so a caller that
    // goes on has no entries of the folder before.
    EXPECT_FALSE(ListFileChooserFolder((t.path() / "gone").string(), nullptr, false, entries));
    EXPECT_TRUE(entries.empty());

    // The expected paths are built from the same HOME the test runs under, with "/" where it is
    // not set, so the rows for "~" do not depend on one user's machine.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
    struct Case {
        const char* typed;
        std::string path;
    } cases[] = {
        { "Base.7QB", "/data/in/Base.7QB" }, { "/etc/x", "/etc/x" },     { "../up.7QB", "/data/up.7QB" },
        { "~", fs::path(home).lexically_normal().string() },            { "./a/", "/data/in/a" },
        { "~/b", (fs::path(home) / "b").lexically_normal().string() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileChooserPathFor("/data/in", c.typed), c.path) << c.typed;
}

// What a round of the chooser does when its window comes: clicks and keys.
using RoundAction = std::function<void(DialogHandle, TbWindow*)>;
// Each entry plays one window, in the order the windows come. A test fills the list before it
// calls Play, and the windows made while the dialog runs use it up.
std::vector<RoundAction> gRounds;
// The index of the next round to play, and so also the number played so far, which Play reports as
// "rounds".
size_t gRound = 0;
std::vector<std::string> gMessages;

bool FormObjectNamed(VFormObject* o, const char* name)
{
    // The name is a Pascal string: own[0] holds the length and the letters start at own + 1, so
    // "lFiles" is a 6 and six letters. The buffer takes 31 letters at most, and its zeros read as
    // an empty name.
    uint8_t own[32] = {};
    formrec::Name(o->Record(), formrec::kNameOffset, own);
    return std::string(reinterpret_cast<const char*>(own + 1), own[0]) == name;
}

// A row of a list, below its header row when it shows one.
void ClickRow(DialogHandle dialog, TbWindow* w, int row, const char* list = "lFiles")
{
    // Rows count from 1 at the top of what the list shows, not from its first entry, so after
    // scrolling row 1 is a later one. The click lands in the middle of the row: with a header of
    // 20 and rows of 20, row 3 is 20 + 10 + 40 = 70 below the list's top.
    const TbRect r = ObjectOnScreen(dialog, w, list);
    int16_t header = 0, height = 20;
    // The list's own view is asked for its measures, as the header and row height belong to the
    // form. When no grid of that name has a view, the values above stand: no header, rows of 20.
    for (VFormObject* o : dialog->context->Objects())
        if (auto* grid = dynamic_cast<VFormGrid*>(o); grid && grid->GetView() && FormObjectNamed(o, list)) {
            if (grid->GetView()->ColumnHeadersVisible())
                header = int16_t(grid->GetView()->GetColumnHeaderHeight(false));
            height = int16_t(grid->GetView()->GetDefaultRowHeight());
        }
    gMouse->Click(int16_t(r.left + 40), int16_t(r.top + header + height / 2 + height * (row - 1)), 0, 30);
}

void TypeText(const std::string& text)
{
    // No object is clicked first: the keys go to whichever one has the keyboard when the window
    // comes. The cast keeps a byte above 127 from becoming a negative key code.
    for (char c : text)
        gMouse->Key(uint8_t(c));
}

// The tests set gRounds, and gFolder where they need one, then call Play with the code that opens
// the dialog. What happens in the new process is known to the test only through ChildReport, so a
// value to be checked has to be reported there.
class FileChooserRunTest : public DatabaseRunFixture {
protected:
    // Runs `ask` in a program with every layer, the rounds played on its windows; the
    // answer's path (or "cancelled") and the messages shown come back.
    testsupport::ChildOutcome Play(std::function<void()> ask)
    {
        MakeStructure();
        return RunInNewProcess(
            [&] {
                RunFormDialogsOnHeadlessScreen(true);
                RunFileChoosersOnHeadlessScreen(true);
                formtest::ScriptedMouse mouse({});
                // The mouse lives in this function only, so gMouse is good for the rounds played
                // while `ask` runs and not after it.
                gMouse = &mouse;
                gRound = 0;
                // The maker stands between the dialog code and its windows, so each window asked
                // for, a confirming question included, takes one round. A chooser that comes back
                // after a click has a new window and takes the next.
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                    if (w && gRound < gRounds.size()) {
                        // The message is read as the window comes, so it is the one caused by the
                        // round before. A test that expects a message therefore needs one more
                        // round after the click that causes it, if only to cancel.
                        std::string message = DialogText(request.dialog, "fc_message");
                        if (message.empty())
                            message = DialogText(request.dialog, "cc_message");
                        if (!message.empty())
                            testsupport::ChildReport("message", message);
                        // The action runs before the window is handed back, so its clicks and keys
                        // wait for the dialog to take them. What it reads with DialogText is the
                        // state the round before left.
                        gRounds[gRound++](request.dialog, w);
                    } else if (w) {
                        // A window beyond the last round is not counted in gRound, so "rounds"
                        // cannot go above the number of actions given.
                        ClickObject(request.dialog, w, "bCancel"); // never left waiting
                    }
                    return window;
                });
                ask();
                testsupport::ChildReport("rounds", int64_t(gRound));
                SetDialogWindowMaker(nullptr);
                RunFileChoosersOnHeadlessScreen(false);
                RunFormDialogsOnHeadlessScreen(false);
            },
            ProgramLayers());
    }
};

// The functions given to Play and the rounds capture nothing, so the folder reaches them through
// this variable. It has to be set before Play is called.
std::string gFolder;

TEST_F(FileChooserRunTest, ClicksGoIntoAFolderAndTakeAFile)
{
    gFolder = (home.path() / "pick").string();
    fs::create_directories(fs::path(gFolder) / "sub");
    std::ofstream(fs::path(gFolder) / "sub" / "b.7QB") << "x";
    // "z.7QB" would be chosen if the list did not put folders first or did not go into "sub";
    // "a.txt" has to be kept out by the request's type.
    std::ofstream(fs::path(gFolder) / "z.7QB") << "x";
    std::ofstream(fs::path(gFolder) / "a.txt") << "x";
    gRounds = {
        [](DialogHandle d, TbWindow* w) { ClickRow(d, w, 1); },          // sub/
        [](DialogHandle d, TbWindow* w) { ClickRow(d, w, 1); },          // b.7QB
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bOK"); },
    };
    testsupport::ChildOutcome run = Play([] {
        FileDialogRequest request;
        request.kind = DialogKind::OpenFile;
        request.filterText = std::string("Structures\0*.7QB\0\0", 19);
        request.initialFolder = gFolder;
        const FileDialogAnswer answer = HostRunFileDialog(request);
        // The first path is read only when there is one. "cancelled" cannot equal the full path
        // expected below, so a dialog that was left shows as a failure.
        testsupport::ChildReport("path", answer.confirmed && !answer.paths.empty() ? answer.paths[0] : "cancelled");
    });
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Text("path"), (fs::path(gFolder) / "sub" / "b.7QB").string());
    // Three windows: a click on a row ends a round by itself, first to go into "sub", then to take
    // the file's name, and OK ends the last.
    EXPECT_EQ(run.Int("rounds"), 3);
}

TEST_F(FileChooserRunTest, AMissingFileIsToldAndAnExistingOneIsReplacedOnlyWhenConfirmed)
{
    gFolder = (home.path() / "save").string();
    fs::create_directories(gFolder);
    std::ofstream(fs::path(gFolder) / "kept.txt") << "x";
    // Opening: a name that is not there is told, and the user stays until Cancel.
    gRounds = {
        [](DialogHandle d, TbWindow* w) {
            TypeText("missing.txt");
            ClickObject(d, w, "bOK");
        },
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bCancel"); },
    };
    testsupport::ChildOutcome open = Play([] {
        // The kind is left at its default here, which asks for a file to open; the second half
        // sets SaveFile.
        FileDialogRequest request;
        request.initialFolder = gFolder;
        const FileDialogAnswer answer = HostRunFileDialog(request);
        testsupport::ChildReport("path", answer.confirmed ? answer.paths[0] : "cancelled");
    });
    EXPECT_EQ(open.Text("path"), "cancelled");
    EXPECT_EQ(open.Text("message"), "\"missing.txt\" does not exist.");

    // Saving over a file asks first: No keeps the user in the chooser, Yes takes it.
    gRounds = {
        [](DialogHandle d, TbWindow* w) {
            // The name is typed once. In the third round OK alone is enough to bring the question
            // again, so the chooser has to keep the name after the user answers No.
            TypeText("kept.txt");
            ClickObject(d, w, "bOK");
        },
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bCancel"); }, // the question
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bOK"); },
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bOK"); },     // the question again
    };
    testsupport::ChildOutcome save = Play([] {
        FileDialogRequest request;
        request.kind = DialogKind::SaveFile;
        request.initialFolder = gFolder;
        const FileDialogAnswer answer = HostRunFileDialog(request);
        testsupport::ChildReport("path", answer.confirmed ? answer.paths[0] : "cancelled");
    });
    EXPECT_EQ(save.Text("path"), (fs::path(gFolder) / "kept.txt").string());
    // Two windows of the chooser and two of the question, in turn. The question's Yes and No are
    // its bOK and bCancel.
    EXPECT_EQ(save.Int("rounds"), 4);
}

// A save proposes "*.TXT" when nothing is named: taken as it stands, the wildcards
// list the files they match and the chooser stays (it took them for a file's name
// and the caller wrote nothing, without a word).
TEST_F(FileChooserRunTest, ANameWithWildcardsListsTheFilesItMatchesAndTakesNone)
{
    gFolder = (home.path() / "wild").string();
    fs::create_directories(gFolder);
    // "b.dat" sorts before "c.txt", so the click on row 1 would take it if the wildcards had not
    // narrowed the list. "*.TXT" finds "c.txt" because case is ignored.
    std::ofstream(fs::path(gFolder) / "b.dat") << "x";
    std::ofstream(fs::path(gFolder) / "c.txt") << "x";
    gRounds = {
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bOK"); },  // "*.TXT" as proposed
        [](DialogHandle d, TbWindow* w) { ClickRow(d, w, 1); },         // the first file listed
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bOK"); },
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bOK"); },  // replace it: yes
    };
    testsupport::ChildOutcome save = Play([] {
        FileDialogRequest request;
        request.kind = DialogKind::SaveFile;
        request.initialFolder = gFolder;
        request.proposedName = "*.TXT";
        const FileDialogAnswer answer = HostRunFileDialog(request);
        testsupport::ChildReport("path", answer.confirmed ? answer.paths[0] : "cancelled");
    });
    // This was read at the second window, after OK on the bare pattern. The rounds that follow
    // show that the chooser stayed usable.
    EXPECT_EQ(save.Text("message"), "Type the file's name.");
    EXPECT_EQ(save.Text("path"), (fs::path(gFolder) / "c.txt").string()) << "b.dat is not listed";
    EXPECT_EQ(save.Int("rounds"), 4);
}

// Ten presses on the list's lower arrow bring the rows ten lines down into view: the
// row then shown first is the eleventh file.
TEST_F(FileChooserRunTest, TheListsScrollBarBringsLaterFilesIntoView)
{
    gFolder = (home.path() / "many").string();
    fs::create_directories(gFolder);
    // Numbers from 10 to 39 have two digits each, so the order by name is the order by number: the
    // first file is f10 and the eleventh f20.
    for (int i = 0; i < 30; ++i)
        std::ofstream(fs::path(gFolder) / ("f" + std::to_string(10 + i) + ".txt")) << "x";
    gRounds = {
        [](DialogHandle d, TbWindow* w) {
            // The lower arrow is found from the list's bottom right corner, 6 in from both edges.
            // All ten presses and the row's click belong to one round, as scrolling does not bring
            // a new window.
            const TbRect list = ObjectOnScreen(d, w, "lFiles");
            for (int i = 0; i < 10; ++i)
                gMouse->Click(int16_t(list.right - 6), int16_t(list.bottom - 6), 0, 30);
            ClickRow(d, w, 1);
        },
        [](DialogHandle d, TbWindow* w) {
            // The row clicked is known by the name it put into the field, which can be read only
            // when the next window comes.
            testsupport::ChildReport("name", DialogText(d, "fc_name"));
            ClickObject(d, w, "bCancel");
        },
    };
    testsupport::ChildOutcome run = Play([] {
        FileDialogRequest request;
        request.initialFolder = gFolder;
        HostRunFileDialog(request);
    });
    EXPECT_EQ(run.Text("name"), "f20.txt");
    EXPECT_EQ(run.Int("rounds"), 2) << "the arrows scroll without ending the round";
}

// The colour chooser: a named colour clicked fills the values and the swatch shows it
// (read back from the screen), OK answers it; a value that is no 0 to 255 is told.
uint32_t gSwatchCentre[2] = {};

TEST_F(FileChooserRunTest, TheColourChooserTakesANamedColourAndRefusesABadValue)
{
    gRounds = {
        [](DialogHandle d, TbWindow* w) { ClickRow(d, w, 3, "lColors"); }, // Red
        [](DialogHandle d, TbWindow* w) {
            const TbRect swatch = ObjectOnScreen(d, w, "vSwatch");
            gSwatchCentre[0] = uint32_t((swatch.left + swatch.right) / 2);
            gSwatchCentre[1] = uint32_t((swatch.top + swatch.bottom) / 2);
            testsupport::ChildReport("red", DialogText(d, "cc_red"));
            ClickObject(d, w, "bOK");
        },
    };
    testsupport::ChildOutcome chosen = Play([] {
        // This has to exist before the dialog runs, as the screens are looked through only after
        // the dialog has closed.
        testsupport::PresentedScreens shown;
        ColorDialogRequest request;
        // A start colour that is not red, so red at the swatch's centre has to come from the row
        // clicked. In the answer red is the low byte: 0x0000FF.
        request.color = 0x00C86432;
        const ColorDialogAnswer answer = HostRunColorDialog(request);
        // 0xFFFFFFFF stands for a cancelled dialog; it uses the top byte as well and so cannot be
        // mistaken for the red expected.
        testsupport::ChildReport("color", int64_t(answer.confirmed ? answer.color : 0xFFFFFFFF));
        bool seen = false;
        for (size_t i = 0; i < shown.Count() && !seen; ++i)
            seen = testsupport::ColorAt(shown.Shown(i), int(gSwatchCentre[0]), int(gSwatchCentre[1])) == 0x0000FF;
        testsupport::ChildReport("swatch red", seen);
    });
    EXPECT_EQ(chosen.Text("red"), "255") << "the named colour's values fill the fields";
    EXPECT_EQ(chosen.Int("color"), 0x0000FF);
    EXPECT_TRUE(chosen.Bool("swatch red"));

    gRounds = {
        [](DialogHandle d, TbWindow* w) {
            // bShow ends the round without accepting the colour. The second window then carries
            // the message, and Cancel leaves the dialog unconfirmed.
            TypeText("9999");
            ClickObject(d, w, "bShow");
        },
        [](DialogHandle d, TbWindow* w) { ClickObject(d, w, "bCancel"); },
    };
    testsupport::ChildOutcome refused = Play([] {
        const ColorDialogAnswer answer = HostRunColorDialog(ColorDialogRequest {});
        testsupport::ChildReport("confirmed", answer.confirmed);
    });
    EXPECT_FALSE(refused.Bool("confirmed"));
    EXPECT_EQ(refused.Text("message"), "Red, green and blue each go from 0 to 255.");
    EXPECT_EQ(refused.Int("rounds"), 2);
}

// The formula editor on its shipped form: a table chosen in the field list opens to
// its fields, a field chosen goes into the formula.
TEST_F(FileChooserRunTest, TheFormulaEditorInsertsAFieldChosenInItsList)
{
    gRounds = {
        [](DialogHandle d, TbWindow* w) { ClickRow(d, w, 1, "tFields"); }, // the table
        [](DialogHandle d, TbWindow* w) {
            testsupport::ChildReport("rows", DialogText(d, "tFieldNames"));
            // The table keeps row 1 when it opens and its fields follow, so row 2 is the first
            // field.
            ClickRow(d, w, 2, "tFields"); // its first field
        },
        [](DialogHandle d, TbWindow* w) {
            // The formula is read from the form before Cancel, so the test does not depend on what
            // the editor hands back in the handle.
            testsupport::ChildReport("formula", DialogText(d, "vFormula"));
            ClickObject(d, w, "bCancel");
        },
    };
    testsupport::ChildOutcome run = Play([] {
        Handle formula = nullptr;
        RunFormulaEditor(1, &formula, kFormulaPlain, false, kFormulaFileType, false);
        // The handle starts as null and may still be null after Cancel; only one that was really
        // made is disposed of.
        if (formula)
            TbHandleDispose(formula);
    });
    EXPECT_EQ(run.Int("rounds"), 3);
    // The rows come as one text divided by carriage returns, so a single one shows that there is
    // more than the table's own row.
    EXPECT_NE(run.Text("rows").find("\r"), std::string::npos) << "the table's fields under it: " << run.Text("rows");
    EXPECT_NE(run.Text("formula").find("]"), std::string::npos) << run.Text("formula");
    EXPECT_NE(run.Text("formula").find("F"), std::string::npos) << "the field's name: " << run.Text("formula");
}

} // namespace
