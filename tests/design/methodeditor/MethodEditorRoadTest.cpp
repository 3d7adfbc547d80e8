// The method editor as the user meets it in the built 7q on an X server: Design >
// Methods opens the chooser, a name and Return open the editor window on a new method,
// the typed lines are drawn with their keyword in the colour the structure's 'MeP#'
// 1000 gives; two more lines typed, Control-Z twice, Edit > Redo and Undo from the
// context menu of a right press; Control-S saves, the close box closes the window,
// Control-Q quits; the next run (a new process) runs the saved method as "On Startup"
// and loads the same text back. A field double-clicked in the lists below the pane
// goes in at the caret; the tool bar's Run saves and runs the method, which runs again
// at the next start. A line typed with "é" and "中" is refused at Control-S and stays
// as typed, drawn as kept text, with "vError" telling why where the shipped form
// "method_editor" puts it beside the search field; with the character taken out the
// save goes through and the next run loads what the window showed. A line naming a
// field that does not exist, run from the tool bar, brings the runtime error dialog.
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodLists.h"
#include "design/methodeditor/MethodStyles.h"

#include "tests/app/XDialogs.h"
#include "tests/app/XProgram.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "forms/windows/ToolBar.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/runtime/ProgramForms.h"
#include "language/code/MethodScanner.h"
#include "toolbox/Text.h"
#include "language/code/MethodParser.h"
#include "engine/database/CurrentSelections.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// The keywords' colour the test gives the structure, as the shots read it (0x00BBGGRR).
constexpr uint32_t kKeywordColour = 0xC80000;
using methodeditorx::FindBand;
using methodeditorx::kTitleBand;
using methodeditorx::OpenEditor;

std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

// The number of the structure's project method of that name, 0 for none.
int16_t MethodIdNamed(const std::string& name)
{
    int32_t methods = 0;
    int16_t id = 0;
    if (Handle records = gInterpreterServices.MethodRecords(&methods))
        for (int32_t i = 0; i < methods; ++i) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + 44 * i;
            if (std::string(reinterpret_cast<const char*>(r + 1), r[0]) == name)
                std::memcpy(&id, r + 32, 2);
        }
    return id;
}

class MethodEditorRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
    // The editor's tool bar below its title band: its top left corner, the window's
    // client origin (-1 when there is none).
    static void FindToolBar(xprogram::XProgram& x, int editorTop, int editorLeft, int& barTop, int& barLeft)
    {
        // The tool bar's fill, as the shots read it.
        constexpr uint32_t kBarFill = 0xECECEC;
        barTop = barLeft = -1;
        xshots::Shot shot = x.Shot();
        for (int y = editorTop; y < editorTop + 60 && barTop < 0; ++y)
            if ((shot.At(editorLeft + 2, y) & 0xFFFFFF) == kBarFill)
                barTop = y;
        for (int x0 = editorLeft; barTop >= 0 && x0 < editorLeft + 20 && barLeft < 0; ++x0)
            if ((shot.At(x0, barTop + 1) & 0xFFFFFF) == kBarFill)
                barLeft = x0;
    }
};

TEST_F(MethodEditorRoadTest, AMethodTypedInTheEditorWindowIsDrawnInItsColoursAndRunsAtTheNextStart)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");

    // The demo made, its structure given keyword colours as the properties dialog
    // stores them.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ME_SyntaxStyles styles = DefaultSyntaxStyles();
            styles.entries[5] = { 0, 0, 0xC8, 1 }; // commands
            styles.entries[6] = { 0, 0, 0xC8, 1 }; // keywords
            const auto bytes = EncodeSyntaxStyles(styles);
            testsupport::ChildReport("written",
                                     WriteResourceData(kSyntaxStylesType, kSyntaxStylesId, bytes.data(), kSyntaxStylesSize, true) == noErr);
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("written"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    const fs::path png = x.Png();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x, int y) { return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y); };
    OpenEditor(x, "On Startup");
    if (HasFatalFailure())
        return;

    const char* lines[] = { "create record", "[Contacts]Name:=\"Road\"", "If (True)", "save record", "End if" };
    for (size_t i = 0; i < std::size(lines); ++i) {
        if (i > 0) {
            ASSERT_TRUE(run("key --window " + window + " Return"));
        }
        ASSERT_TRUE(run("type --window " + window + " --delay 30 '" + std::string(lines[i]) + "'"));
    }
    // Two more typing steps (a caret move ends a step), both undone, the first redone
    // from the Edit menu.
    for (const char* more : { "vKept:=1", "vGone:=2" }) {
        ASSERT_TRUE(run("key --window " + window + " Left Right Return"));
        ASSERT_TRUE(run("type --window " + window + " --delay 30 '" + std::string(more) + "'"));
    }
    ASSERT_TRUE(run("key --window " + window + " --delay 60 ctrl+z ctrl+z"));
    std::vector<std::pair<int, int>> barTitles;
    ASSERT_TRUE(programrun::WaitFor([&] { return (barTitles = xshots::MenuTitles(window, png)).size() == 9; }, 60));
    const int editX = (barTitles[2].first + barTitles[2].second) / 2;
    auto underEdit = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, editX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40);
    };
    const std::vector<uint32_t> editClosed = underEdit();
    ASSERT_TRUE(run(at(editX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underEdit() != editClosed; }, 60)) << "the Edit menu did not open";
    // "Redo" is the second item.
    ASSERT_TRUE(run(at(barTitles[2].first + 20, kTbMenuBarHeight + 8 + 19) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underEdit() == editClosed; }, 60)) << "the Edit menu did not close";

    // The editor's title band; a right press in its text pops the context menu up
    // there, whose second item (Undo) is taken by the keys.
    int editorTop = -1, editorLeft = -1;
    ASSERT_TRUE(FindBand(x, editorTop, editorLeft)) << "no title band of the editor";
    const int menuX = editorLeft + 300, menuY = editorTop + 160;
    auto underMenu = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, menuX + 30, menuY + 4, menuY + 120);
    };
    const std::vector<uint32_t> noMenu = underMenu();
    ASSERT_TRUE(run(at(menuX, menuY) + " click 3"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underMenu() != noMenu; }, 60)) << "no context menu";
    ASSERT_TRUE(run("key --window " + window + " --delay 60 Down Down Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underMenu() == noMenu; }, 60)) << "the context menu stayed";

    // The rendered lines' commands and keywords are drawn in their colour, right of the
    // gutter and the fold margin.
    int keywordPixels = 0, leftMost = 1 << 30;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, png);
        keywordPixels = 0;
        for (int y = kTbMenuBarHeight + 20; y < shot.Height(); ++y)
            for (int x0 = 0; x0 < shot.Width(); ++x0)
                if ((shot.At(x0, y) & 0xFFFFFF) == kKeywordColour) {
                    ++keywordPixels;
                    leftMost = std::min(leftMost, x0);
                }
        return keywordPixels > 40;
    }, 60)) << "no keyword drawn in its colour: " << keywordPixels;
    EXPECT_GE(leftMost, MethodTextLeft(false, 0, true, 0, 20)) << "keywords start right of the margins";

    ASSERT_TRUE(run("key --window " + window + " ctrl+s"));
    // The close box at the left of the editor's title band closes it: the design bar
    // comes back.
    ASSERT_TRUE(run(at(editorLeft + 6, editorTop + 6) + " click 1"));
    EXPECT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, png).size() == 8; }, 60))
        << "the close box did not close the editor";
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    // The next run: "On Startup" made its record; the method loads back as typed.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            SelectAllRecords(1);
            const int32_t count = SelectionOf(1)->count;
            testsupport::ChildReport("count", int64_t(count));
            std::string last;
            for (int32_t i = 0; i < count; ++i)
                last = listroad::StoredName(SelectedRecordNumber(i, 1), 1);
            testsupport::ChildReport("last", last);
            const int16_t id = MethodIdNamed("On Startup");
            ME_Document doc;
            testsupport::ChildReport("loaded", id != 0 && doc.LoadMethod(id));
            testsupport::ChildReport("text", Plain(doc.Text()));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("count"), 9) << "the start-up method added its record to the eight contacts";
    EXPECT_EQ(next.Text("last"), "Road");
    EXPECT_TRUE(next.Bool("loaded"));
    EXPECT_EQ(next.Text("text"), "CREATE RECORD|[Contacts]Name:=\"Road\"|If (True)|SAVE RECORD|End if ")
        << "both steps undone, the first redone, then undone from the context menu";
}

} // namespace

namespace {

// The element lists' title strips and a highlighted entry, as the shots read them.
constexpr uint32_t kListTitleFill = 0xE2DCDC;
constexpr uint32_t kListHighlight = 0xF0CDB4;

TEST_F(MethodEditorRoadTest, AFieldDoubleClickedInTheListsIsInsertedAtTheCaretAndTheToolBarsRunRunsIt)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    // Where "[Contacts]Name" stands in the first list (tables with their fields).
    testsupport::ChildOutcome found = RunInNewProcess(
        [] {
            const std::vector<ME_ListEntry> entries = MethodListEntries(1, 0, u"");
            int64_t line = -1;
            for (size_t i = 0; i < entries.size() && line < 0; ++i)
                if (entries[i].insert == u"[Contacts]Name")
                    line = int64_t(i);
            testsupport::ChildReport("line", line);
        },
        ProgramLayers());
    const int64_t line = found.Int("line");
    ASSERT_GE(line, 0) << "no entry of the field in the list";
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    OpenEditor(x, "On Startup");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'create record'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));

    // The first list's title strip below the pane, and its left edge.
    int editorTop = -1, editorLeft = -1;
    ASSERT_TRUE(FindBand(x, editorTop, editorLeft));
    int stripTop = -1, stripLeft = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        for (int y = editorTop + 30; y < shot.Height() && stripTop < 0; ++y)
            if ((shot.At(editorLeft + 40, y) & 0xFFFFFF) == kListTitleFill)
                stripTop = y;
        if (stripTop < 0)
            return false;
        for (int x0 = editorLeft; x0 < editorLeft + 40 && stripLeft < 0; ++x0)
            if ((shot.At(x0, stripTop + 5) & 0xFFFFFF) == kListTitleFill)
                stripLeft = x0;
        return stripLeft >= 0;
    }, 60)) << "no lists below the pane: " << program.Errors();
    while (stripTop > 0 && (x.Shot().At(editorLeft + 40, stripTop - 1) & 0xFFFFFF) == kListTitleFill)
        --stripTop;
    --stripTop; // the strip's frame
    // A click on the first entry highlights it: the band's height is the line height.
    const int firstLine = stripTop + kListTitleHeight + 2;
    ASSERT_TRUE(run(at(stripLeft + 40, firstLine + 3) + " click 1"));
    int lineHeight = 0;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        lineHeight = 0;
        for (int y = firstLine - 2; y < firstLine + 40; ++y)
            if ((shot.At(stripLeft + 1, y) & 0xFFFFFF) == kListHighlight)
                ++lineHeight;
        return lineHeight > 8;
    }, 60)) << "the click highlighted nothing";
    const int entryY = firstLine + int(line) * lineHeight + lineHeight / 2;
    ASSERT_LT(entryY, editorTop + 420) << "the field's entry is below the list's end";
    // A double click on the field's entry, a second after the first click (apart from it).
    ASSERT_TRUE(run(at(stripLeft + 60, entryY) + " sleep 1 click --repeat 2 --delay 60 1"));
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        int band = 0;
        for (int y = entryY - lineHeight; y < entryY + lineHeight; ++y)
            band += (shot.At(stripLeft + 1, y) & 0xFFFFFF) == kListHighlight;
        return band > 8;
    }, 60)) << "the field's entry was not reached";
    // The caret stands after the inserted field: the line goes on as typed.
    ASSERT_TRUE(run("type --window " + window + " --delay 30 ':=\"Listed\"'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'save record'"));
    // The tool bar's Run (its first button) saves the method and runs it: a record now.
    int barTop = -1, barLeft = -1;
    FindToolBar(x, editorTop, editorLeft, barTop, barLeft);
    ASSERT_GE(barLeft, 0) << "no tool bar at the editor's top";
    ASSERT_TRUE(run(at(barLeft + 4 + 20, barTop + 12) + " click 1"));
    ASSERT_TRUE(run(at(editorLeft + 6, editorTop + 6) + " click 1"));
    EXPECT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, x.Png()).size() == 8; }, 60))
        << "the close box did not close the editor";
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    // The next run: the saved method made its record with the inserted field's value.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            SelectAllRecords(1);
            const int32_t count = SelectionOf(1)->count;
            testsupport::ChildReport("count", int64_t(count));
            std::string last;
            for (int32_t i = 0; i < count; ++i)
                last = listroad::StoredName(SelectedRecordNumber(i, 1), 1);
            testsupport::ChildReport("last", last);
            const int16_t id = MethodIdNamed("On Startup");
            ME_Document doc;
            testsupport::ChildReport("loaded", id != 0 && doc.LoadMethod(id));
            testsupport::ChildReport("text", Plain(doc.Text()));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("text"), "CREATE RECORD|[Contacts]Name:=\"Listed\"|SAVE RECORD");
    EXPECT_EQ(next.Int("count"), 10) << "one record from the tool bar's Run, one from this start";
    EXPECT_EQ(next.Text("last"), "Listed");
}

} // namespace

namespace {

// The rows of the commands' colour below the editor's title band, as bands of
// consecutive rows: each rendered command line is one.
struct Band {
    int top = 0, bottom = 0, right = 0;
};
std::vector<Band> CommandBands(const xshots::Shot& shot, int fromY, int* leftMost)
{
    std::vector<Band> bands;
    *leftMost = 1 << 30;
    for (int y = fromY; y < shot.Height(); ++y) {
        int right = -1;
        for (int x0 = 0; x0 < shot.Width(); ++x0)
            if ((shot.At(x0, y) & 0xFFFFFF) == kKeywordColour) {
                right = x0;
                *leftMost = std::min(*leftMost, x0);
            }
        if (right < 0)
            continue;
        if (!bands.empty() && bands.back().bottom == y - 1) {
            bands.back().bottom = y;
            bands.back().right = std::max(bands.back().right, right);
        } else {
            bands.push_back(Band { y, y, right });
        }
    }
    return bands;
}

TEST_F(MethodEditorRoadTest, ALineDraggedWithTheMouseMovesAndTheMovedMethodRunsAtTheNextStart)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ME_SyntaxStyles styles = DefaultSyntaxStyles();
            styles.entries[5] = { 0, 0, 0xC8, 1 }; // commands
            const auto bytes = EncodeSyntaxStyles(styles);
            testsupport::ChildReport("written",
                                     WriteResourceData(kSyntaxStylesType, kSyntaxStylesId, bytes.data(), kSyntaxStylesSize, true) == noErr);
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("written"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    OpenEditor(x, "On Startup");
    if (HasFatalFailure())
        return;
    // Saved in this order the record would be saved before it is made.
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'save record'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'create record'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'vDone:=1'"));

    int editorTop = -1, editorLeft = -1;
    ASSERT_TRUE(FindBand(x, editorTop, editorLeft)) << "no title band of the editor";
    std::vector<Band> bands;
    int leftMost = 0;
    ASSERT_TRUE(programrun::WaitFor([&] {
        bands = CommandBands(x.Shot(), editorTop + 30, &leftMost);
        return bands.size() == 2;
    }, 60)) << "the two command lines are not drawn in their colour: " << bands.size();
    const int lineHeight = bands[1].top - bands[0].top;
    ASSERT_GT(lineHeight, 8);
    const int firstY = (bands[0].top + bands[0].bottom) / 2;
    // A triple click selects the first line; a press inside it (apart from the clicks)
    // drags it to the start of the third line, where it is let go.
    ASSERT_TRUE(run(at(leftMost + 8, firstY) + " click --repeat 3 --delay 60 1"));
    ASSERT_TRUE(run(at(leftMost + 40, firstY) + " mousedown 1 " + at(leftMost + 30, firstY + lineHeight) + " " +
                    at(leftMost + 1, firstY + 2 * lineHeight) + " mouseup 1"));
    // The lines changed places: the longer command is drawn first now.
    ASSERT_LT(bands[0].right, bands[1].right);
    ASSERT_TRUE(programrun::WaitFor([&] {
        int left = 0;
        const std::vector<Band> now = CommandBands(x.Shot(), editorTop + 30, &left);
        return now.size() == 2 && now[0].right == bands[1].right && now[1].right == bands[0].right;
    }, 60)) << "the dragged line was not drawn in its new place";
    ASSERT_TRUE(run("key --window " + window + " ctrl+s"));
    ASSERT_TRUE(run(at(editorLeft + 6, editorTop + 6) + " click 1"));
    EXPECT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, x.Png()).size() == 8; }, 60))
        << "the close box did not close the editor";
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            SelectAllRecords(1);
            testsupport::ChildReport("count", int64_t(SelectionOf(1)->count));
            const int16_t id = MethodIdNamed("On Startup");
            ME_Document doc;
            testsupport::ChildReport("loaded", id != 0 && doc.LoadMethod(id));
            testsupport::ChildReport("text", Plain(doc.Text()));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("loaded"));
    EXPECT_EQ(next.Text("text"), "CREATE RECORD|SAVE RECORD|vDone:=1") << "the dragged line moved below the other";
    EXPECT_EQ(next.Int("count"), 9) << "the moved method made and saved its record at the start";
}

} // namespace

namespace {

// The colours of a line kept as typed (the kept-text style's default), of "vError"'s
// band and its text, and of the search field's box, as the shots read them.
constexpr uint32_t kKeptRed = 0x0000FF;
constexpr uint32_t kErrorFill = 0xDEF6FA;
constexpr uint32_t kErrorInk = 0x000096;
constexpr uint32_t kSearchBox = 0xFFFFFF;

// The runs of a row of the shot in a colour, as [first, last] columns.
std::vector<std::pair<int, int>> RowRuns(const xshots::Shot& shot, int y, int fromX, int toX, uint32_t colour)
{
    std::vector<std::pair<int, int>> runs;
    for (int x0 = fromX; x0 < toX && x0 < shot.Width(); ++x0) {
        if ((shot.At(x0, y) & 0xFFFFFF) != colour)
            continue;
        if (!runs.empty() && runs.back().second == x0 - 1)
            runs.back().second = x0;
        else
            runs.emplace_back(x0, x0);
    }
    return runs;
}

TEST_F(MethodEditorRoadTest, ALineWithACharacterCodeCannotHoldIsRefusedAtTheSaveAndStaysAsTypedUntilChanged)
{
    // The screen holds the whole window, down to its search field and "vError".
    xprogram::XProgram x("1024x768x24");
    ASSERT_EQ(x.Missing(), "");
    // The shipped form: where the window puts the search field and "vError".
    testsupport::ChildOutcome form = RunInNewProcess(
        [] {
            ProgramForm f;
            testsupport::ChildReport("read", ReadProgramForm(kMethodEditorForm, &f));
            testsupport::ChildReport("size", std::to_string(f.width) + "x" + std::to_string(f.height));
            for (const char* name : { "me_SearchFieldW", "vError" })
                if (const ProgramFormObject* o = f.Find(name))
                    testsupport::ChildReport(name, std::to_string(o->rect.top) + " " + std::to_string(o->rect.left) + " " +
                                                       std::to_string(o->rect.bottom) + " " + std::to_string(o->rect.right));
        },
        ProgramLayers());
    ASSERT_TRUE(form.Bool("read")) << "the shipped form \"method_editor\" is missing";
    // A new method's window opens at the size the form is drawn at.
    ASSERT_EQ(form.Text("size"), "560x420");
    int search[4] = {}, error[4] = {};
    ASSERT_EQ(std::sscanf(form.Text("me_SearchFieldW").c_str(), "%d %d %d %d", &search[0], &search[1], &search[2], &search[3]), 4);
    ASSERT_EQ(std::sscanf(form.Text("vError").c_str(), "%d %d %d %d", &error[0], &error[1], &error[2], &error[3]), 4);
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    OpenEditor(x, "Road Chars");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'vA:=1'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));
    ASSERT_TRUE(run("type --window " + window + " --delay 60 'vB:=\"é中\"'"));

    // The window's client area: its tool bar's top left corner.
    int editorTop = -1, editorLeft = -1;
    ASSERT_TRUE(FindBand(x, editorTop, editorLeft)) << "no title band of the editor";
    int barTop = -1, barLeft = -1;
    FindToolBar(x, editorTop, editorLeft, barTop, barLeft);
    ASSERT_GE(barLeft, 0) << "no tool bar at the editor's top";
    auto editorActive = [&] { return (x.Shot().At(editorLeft + 200, editorTop + 2) & 0xFFFFFF) == kTitleBand; };
    ASSERT_TRUE(editorActive());

    // Control-S: the save is refused with an alert in front of the editor.
    ASSERT_TRUE(run("key --window " + window + " ctrl+s"));
    ASSERT_TRUE(programrun::WaitFor([&] { return !editorActive(); }, 60)) << "no alert came: " << program.Errors();
    ASSERT_TRUE(run("key --window " + window + " Return"));
    ASSERT_TRUE(programrun::WaitFor(editorActive, 60)) << "the alert did not close";

    // The line stays as typed, drawn as kept text; "vError" tells why, at the form's
    // place beside the search field.
    const int errorRow = barTop + error[0] + 1, searchRow = barTop + (search[0] + search[2]) / 2;
    int keptPixels = 0, inkPixels = 0;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        keptPixels = inkPixels = 0;
        for (int y = barTop + 26; y < barTop + 80; ++y)
            for (int x0 = barLeft; x0 < barLeft + 300; ++x0)
                keptPixels += (shot.At(x0, y) & 0xFFFFFF) == kKeptRed;
        for (int y = barTop + error[0]; y < barTop + error[2]; ++y)
            for (int x0 = barLeft + error[1]; x0 < barLeft + error[3]; ++x0)
                inkPixels += (shot.At(x0, y) & 0xFFFFFF) == kErrorInk;
        return keptPixels > 20 && inkPixels > 20;
    }, 60)) << "kept line " << keptPixels << ", vError's text " << inkPixels;
    {
        xshots::Shot shot = x.Shot();
        const auto band = RowRuns(shot, errorRow, barLeft, barLeft + 600, kErrorFill);
        ASSERT_FALSE(band.empty()) << "no vError drawn";
        EXPECT_EQ(band.front().first - barLeft, error[1]) << "vError's left edge";
        EXPECT_EQ(band.back().second - barLeft, error[3] - 1) << "vError's right edge";
        // Within the field's rectangle: its white box.
        const auto box = RowRuns(shot, searchRow, barLeft + search[1], barLeft + search[3], kSearchBox);
        ASSERT_EQ(box.size(), 1u) << "no search field drawn, or more than one";
        EXPECT_GE(box.front().first - barLeft, search[1]) << "the search field's box inside its rectangle";
        EXPECT_LT(box.front().second - barLeft, search[3]);
        EXPECT_GT(box.front().second - barLeft, search[3] - 12) << "the box spans the field's width";
        // Between the two the window's own background: neither the box nor vError's band.
        for (int x0 = search[3]; x0 < error[1]; ++x0)
            EXPECT_NE(shot.At(barLeft + x0, errorRow) & 0xFFFFFF, kErrorFill) << x0;
    }

    // The caret stands before the character: Delete takes it out, and the save goes
    // through; the line is drawn as code again.
    ASSERT_TRUE(run("key --window " + window + " Delete"));
    ASSERT_TRUE(run("key --window " + window + " ctrl+s"));
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        int red = 0;
        for (int y = barTop + 26; y < barTop + 80; ++y)
            for (int x0 = barLeft; x0 < barLeft + 300; ++x0)
                red += (shot.At(x0, y) & 0xFFFFFF) == kKeptRed;
        return red == 0;
    }, 60)) << "the changed line is still drawn as kept text";
    EXPECT_TRUE(editorActive()) << "the second save raised an alert";
    ASSERT_TRUE(run("mousemove --window " + window + " " + std::to_string(editorLeft + 6) + " " + std::to_string(editorTop + 6) +
                    " click 1"));
    EXPECT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, x.Png()).size() == 8; }, 60))
        << "the close box did not close the editor";
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    // The next run loads the text the window showed when it was saved.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const int16_t id = MethodIdNamed("Road Chars");
            ME_Document doc;
            testsupport::ChildReport("loaded", id != 0 && doc.LoadMethod(id));
            std::string utf8;
            for (char16_t c : WithoutMarkers(doc.Text()))
                utf8 += c == 13 ? std::string("|") : TbMacRomanToUtf8(std::string(1, char(MacCharacterOf(c))).data(), 1);
            testsupport::ChildReport("text", utf8);
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("loaded"));
    EXPECT_EQ(next.Text("text"), "vA:=1|vB:=\"é\"");
}

} // namespace

namespace {

// A line naming a field the table does not have, run from the editor's tool bar on the
// screen: the runtime error dialog comes (with its texts: the message, the line, the
// number with the method and line), and its Abort stops the method there, so the lines
// after it never run and the next start finds no record made by them.
TEST_F(MethodEditorRoadTest, ALineNamingAMissingFieldRunFromTheEditorShowsTheRuntimeErrorDialog)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome before = RunInNewProcess(
        [] {
            SelectAllRecords(1);
            testsupport::ChildReport("count", int64_t(SelectionOf(1)->count));
        },
        ProgramLayers());
    newDatabase = false;
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    OpenEditor(x, "Probe");
    if (HasFatalFailure())
        return;
    for (const char* line : { "CREATE RECORD([Contacts])", "vX:=[Contacts]Nope+1", "[Contacts]Name:=\"after\"",
                              "SAVE RECORD([Contacts])" }) {
        ASSERT_TRUE(run("type --window " + window + " --delay 30 '" + line + "'"));
        ASSERT_TRUE(run("key --window " + window + " Return"));
    }
    int editorTop = -1, editorLeft = -1;
    ASSERT_TRUE(FindBand(x, editorTop, editorLeft));
    int barTop = -1, barLeft = -1;
    FindToolBar(x, editorTop, editorLeft, barTop, barLeft);
    ASSERT_GE(barLeft, 0) << "no tool bar at the editor's top";
    ASSERT_TRUE(run(at(barLeft + 4 + 20, barTop + 12) + " click 1"));
    // The dialog's active title strip, in front of the editor's (now inactive) one.
    std::pair<int, int> dialog { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] {
        dialog = xdialogs::DialogOrigin(x.Shot());
        return dialog.second > editorTop + 20;
    }, 60)) << "no runtime error dialog came: " << program.Errors();
    // Its message, the line and the place: three lines of text above its buttons (the
    // frame may show before its texts on a loaded machine).
    auto textLines = [&] {
        xshots::Shot shot = x.Shot();
        int lines = 0, gap = 100;
        for (int y = dialog.second + 22; y < dialog.second + 160; ++y) {
            bool ink = false;
            for (int h = dialog.first + 10; h < dialog.first + 300 && !ink; ++h) {
                const uint32_t c = shot.At(h, y);
                ink = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96;
            }
            lines += ink && gap >= 3;
            gap = ink ? 0 : gap + 1;
        }
        return lines;
    };
    EXPECT_TRUE(programrun::WaitFor([&] { return textLines() >= 3; }, 60))
        << "the dialog tells the error, its line and where: " << textLines();
    // Abort, the third of its four buttons.
    ASSERT_TRUE(run(at(dialog.first + 260, dialog.second + 180) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return xdialogs::DialogOrigin(x.Shot()).second <= editorTop + 20; }, 60))
        << "the dialog stayed";
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    // A new record left unsaved may ask; the program ends either way within the bound.
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            SelectAllRecords(1);
            const int32_t count = SelectionOf(1)->count;
            testsupport::ChildReport("count", int64_t(count));
            bool after = false;
            for (int32_t i = 0; i < count; ++i)
                after = after || listroad::StoredName(SelectedRecordNumber(i, 1), 1) == "after";
            testsupport::ChildReport("after", after);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("count"), before.Int("count")) << "the lines after the error never ran";
    EXPECT_FALSE(next.Bool("after"));
}

} // namespace
