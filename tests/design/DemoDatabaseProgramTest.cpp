// The demo database of `7q --demo`, the one scripts/run opens: made once from the
// program's share folder (its forms and records) and opened as it stands by the next
// run; a demo file that cannot be used makes nothing; and on an X server its records
// are listed and a new one is added by the keys, which the next run reads back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/XWindowShots.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/app/XProgram.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/XvfbDisplay.h"

#include "app/ApplicationWindowLoop.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/saisierec.h"
#include "forms/listbox/VFormGrid.h"
#include "framework/core/VText.h"
#include "host/InputState.h"
#include "app/ProcessTable.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"

#include "app/ProgramMain.h"
#include "forms/windows/ToolBar.h"
#include "app/ToolboxStart.h"
#include "engine/database/CurrentSelections.h"
#include "host/SystemColors.h"
#include "support/resources/FormResources.h"
#include "toolbox/Menus.h"
#include "engine/records/CurrentRecord.h"
#include "language/runtime/FieldConversion.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using listroad::StoredName;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every record of the table as "Name|City|Phone" lines, in record order.
std::string AllContacts()
{
    SelectAllRecords(1);
    std::string out;
    for (int32_t i = 0; i < SelectionOf(1)->count; ++i) {
        const int32_t r = SelectedRecordNumber(i, 1);
        out += StoredName(r, 1) + "|" + StoredName(r, 2) + "|" + StoredName(r, 3) + "\n";
    }
    return out;
}

// The records the share folder's file holds, in the same form.
std::string ContactsOfShareFile()
{
    std::istringstream in(ReadFile(fs::path(SEVENQ_SHARE_DIR) / "demo" / "Contacts.txt"));
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        for (char& c : line)
            c = c == '\t' ? '|' : c;
        out += line + "\n";
    }
    return out;
}

void ReportDemo()
{
    testsupport::ChildReport("contacts", AllContacts());
    const uint8_t input[] = { 5, 'I', 'n', 'p', 'u', 't' };
    const uint8_t output[] = { 6, 'O', 'u', 't', 'p', 'u', 't' };
    testsupport::ChildReport("forms", std::to_string(FindTableFormByName(1, input)) + " " +
                                          std::to_string(FindTableFormByName(1, output)));
}

class DemoDatabaseTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }

    std::vector<std::string> FilesMade() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home.path() / "examples"))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(DemoDatabaseTest, IsMadeOnceWithItsFormsAndRecordsAndOpenedAsItStandsByTheNextRun)
{
    const std::string expected = ContactsOfShareFile();
    ASSERT_FALSE(expected.empty());
    testsupport::ChildOutcome first = RunInNewProcess(ReportDemo, ProgramLayers());
    EXPECT_EQ(first.Int("code"), 0);
    EXPECT_EQ(first.Text("contacts"), expected);
    EXPECT_EQ(first.Text("forms"), "1 2") << "the input form first, then the output form";

    // The demo exists now: the next run opens it and makes no second set of records.
    testsupport::ChildOutcome second = RunInNewProcess(ReportDemo, ProgramLayers());
    EXPECT_EQ(second.Int("code"), 0);
    EXPECT_EQ(second.Text("contacts"), expected);
}

// A share folder whose demo files are the case's own (the others are the program's).
TEST_F(DemoDatabaseTest, ADemoFileThatCannotBeUsedIsToldAndMakesNothing)
{
    const fs::path real = SEVENQ_SHARE_DIR;
    const std::string forms = ReadFile(real / "demo" / "Contacts.forms.txt");
    const std::string records = ReadFile(real / "demo" / "Contacts.txt");
    const std::string methods = ReadFile(real / "demo" / "Contacts.methods.txt");
    const std::string lists = ReadFile(real / "demo" / "Contacts.lists.txt");
    struct Case {
        const char* what;
        const char* forms; // null: the real one; "": no file
        const char* records;
        const char* told;
        const char* methods = nullptr;
        const char* lists = nullptr;
    };
    const Case cases[] = {
        { "no records file", nullptr, "", "Contacts.txt cannot be read" },
        { "a line of two values", nullptr, "# two\nAda\tLondon\n", "line 2 of the demo's records has 2 values instead of 3" },
        { "a value longer than its field", nullptr, "Ada\tLondon\t0123456789012345678901234567890\n",
          "longer than its field Phone holds" },
        { "a form text error", "form 1 \"Input\" {\n    size wide 10\n}\n", nullptr, "demo/Contacts.forms.txt:2" },
        { "one form only", "form 1 \"Input\" {\n    size 100 100\n}\n", nullptr,
          "must hold the input form and the output form" },
        { "no methods file", nullptr, nullptr, "Contacts.methods.txt cannot be read", "" },
        { "a line before any method", nullptr, nullptr, "line 2 of the demo's methods is outside a method",
          "# none yet\nvX:=1\nmethod 3\n" },
        { "a method number out of range", nullptr, nullptr, "line 1 of the demo's methods does not give a method number",
          "method 40000\nvX:=1\n" },
        { "a method number given twice", nullptr, nullptr, "line 3 of the demo's methods gives method 7 a second time",
          "method 7\nvX:=1\nmethod 7\n" },
        { "no lists file", nullptr, nullptr, "Contacts.lists.txt cannot be read", nullptr, "" },
        { "an item before any list", nullptr, nullptr, "line 1 of the demo's lists is outside a list", nullptr,
          "Mornings\n" },
        { "a list without its name", nullptr, nullptr, "line 1 of the demo's lists does not give a list number", nullptr,
          "list 2\nMornings\n" },
        { "a list number given twice", nullptr, nullptr, "line 3 of the demo's lists gives list 2 a second time", nullptr,
          "list 2 \"A\"\nx\nlist 2 \"B\"\n" },
        { "a sublist item before any item", nullptr, nullptr, "line 2 of the demo's lists is a sublist item before any item",
          nullptr, "list 2 \"A\"\n\tx\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir share;
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "demo")
                fs::create_symlink(entry.path(), share.path() / entry.path().filename());
        fs::create_directories(share.path() / "demo");
        if (!c.forms || *c.forms)
            std::ofstream(share.path() / "demo" / "Contacts.forms.txt") << (c.forms ? c.forms : forms);
        if (!c.records || *c.records)
            std::ofstream(share.path() / "demo" / "Contacts.txt") << (c.records ? c.records : records);
        if (!c.methods || *c.methods)
            std::ofstream(share.path() / "demo" / "Contacts.methods.txt") << (c.methods ? c.methods : methods);
        if (!c.lists || *c.lists)
            std::ofstream(share.path() / "demo" / "Contacts.lists.txt") << (c.lists ? c.lists : lists);
        const fs::path errors = home.path() / "errors.txt";
        testsupport::ChildOutcome out = testsupport::RunInChild([&] {
            SetProgramShareFolder(share.path().string());
            const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(file, 2);
            const int code = Run([] { testsupport::ChildReport("ran", true); }, ProgramLayers());
            testsupport::ChildReport("code", int64_t(code));
        });
        EXPECT_EQ(out.Int("code"), 1);
        EXPECT_FALSE(out.Bool("ran")) << "no database was open";
        const std::string told = ReadFile(errors);
        EXPECT_NE(told.find("7q: cannot create " + structure + ": "), std::string::npos) << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_TRUE(FilesMade().empty()) << FilesMade().front();
    }
}

// As scripts/run shows it: the built 7q on an X server, Mode > User by the menu and its
// arrow keys lists the contacts (the window's title, the header and eight lines);
// Control-N, typed fields and Return add one, Control-Q quits, and the next run of the
// program reads the new record after the others.
TEST_F(DemoDatabaseTest, OnAnXServerItsContactsAreListedAndANewOneIsAddedByTheKeys)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    const fs::path png = x.Png();
    programrun::Program& program = x.Process();
    auto titles = [&] { return xshots::MenuTitles(window, png); };
    auto bands = [&] {
        xshots::Shot shot(window, png);
        // Below the menu bar and the tool bar's strip.
        return xshots::TextBands(shot, kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4);
    };
    auto run = [&](const std::string& command) {
        return std::system(("xdotool " + command).c_str()) == 0;
    };
    std::vector<std::pair<int, int>> design;
    ASSERT_TRUE(programrun::WaitFor([&] { return (design = titles()).size() == 8; })) << program.Errors();
    const int modeX = (design[4].first + design[4].second) / 2;
    // The menu opens over the tool bar's strip: the pixels below its title change.
    auto underMode = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, modeX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40);
    };
    const std::vector<uint32_t> closed = underMode();
    ASSERT_TRUE(run("mousemove --window " + window + " " + std::to_string(modeX) + " 10 click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underMode() != closed; }, 60)) << "the Mode menu did not open";
    ASSERT_TRUE(run("key --window " + window + " Down Down Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return bands() == 10; }, 60))
        << "the list (title, header, eight contacts) did not show: " << bands() << " bands; " << program.Errors();
    ASSERT_TRUE(run("key --window " + window + " ctrl+n"));
    EXPECT_TRUE(programrun::WaitFor([&] { return bands() != 10; }, 60)) << "the input form did not open";
    ASSERT_TRUE(run("type --window " + window + " 'Grace Hopper'"));
    ASSERT_TRUE(run("key --window " + window + " Tab"));
    ASSERT_TRUE(run("type --window " + window + " Arlington"));
    ASSERT_TRUE(run("key --window " + window + " Tab"));
    ASSERT_TRUE(run("type --window " + window + " '555 0009'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return bands() == 11; }, 60)) << "the new contact is not listed: " << bands();
    // Control-Q quits at once, so xdotool can find the window gone on its way out.
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(ReportDemo, ProgramLayers());
    EXPECT_EQ(next.Text("contacts"), ContactsOfShareFile() + "Grace Hopper|Arlington|555 0009\n");
}

// The Boolean Favourite of every record as "0"/"1" by name, in record order.
std::string Favourites()
{
    SelectAllRecords(1);
    std::string out;
    for (int32_t i = 0; i < SelectionOf(1)->count; ++i) {
        const int32_t r = SelectedRecordNumber(i, 1);
        const std::string name = StoredName(r, 1);
        std::string mark = "?";
        if (GotoRecord(r, 1)) {
            LanguageValueRecord v;
            if (ReadFieldOperand(FieldOperand { 1, 4 }, v) == 0 && v.type == kLvBoolean)
                mark = v.Boolean() ? "1" : "0";
            ClearValue(v);
            UnloadRecord(1);
        }
        out += name + "=" + mark + "\n";
    }
    return out;
}

// The check box of the input form on the screen: the window's content starts at (40, 60)
// below the tool bar's strip, and the box at the field's left, in the middle of its height.
const int kContentTop = 60 + ToolBar7Q::GetHeight(0);
const int kFavouriteX = 40 + 104 + 6, kFavouriteY = kContentTop + 113;
const int kOkX = 40 + 355, kOkY = kContentTop + 139;
// The first pixel row inside the OK button's black default frame.
const int kOkEdgeX = 40 + 312, kOkEdgeY = kContentTop + 129;

// The rating thermometer's rectangle in the window.
const int kRatingLeft = 40 + 310, kRatingTop = kContentTop + 104, kRatingRight = 40 + 400,
          kRatingBottom = kContentTop + 120;

// Dark pixels in the 13-pixel box of the check box.
int InkInBox(const xshots::Shot& shot)
{
    int ink = 0;
    for (int y = kFavouriteY - 4; y <= kFavouriteY + 4; ++y)
        for (int x = kFavouriteX - 4; x <= kFavouriteX + 4; ++x) {
            const uint32_t c = shot.At(x, y);
            ink += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96 ? 1 : 0;
        }
    return ink;
}

// The built 7q on an X server: in a new contact's input form a click on the Favourite
// check box checks it, OK held down shows pressed and released over it (a button whose
// action accepts) saves the record, and the next run of the program reads the Boolean
// back set for it alone.
TEST_F(DemoDatabaseTest, OnAnXServerTheFavouriteCheckBoxIsClickedAndSavedWithTheRecord)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    const fs::path png = x.Png();
    programrun::Program& program = x.Process();
    auto bands = [&] {
        xshots::Shot shot(window, png);
        return xshots::TextBands(shot, kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4);
    };
    auto ink = [&] {
        xshots::Shot shot(window, png);
        return InkInBox(shot);
    };
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto click = [&](int cx, int cy) {
        return run("mousemove --window " + window + " " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
    };
    std::vector<std::pair<int, int>> design;
    ASSERT_TRUE(programrun::WaitFor([&] { return (design = xshots::MenuTitles(window, png)).size() == 8; }))
        << program.Errors();
    // The menu opens over the tool bar's strip: the pixels below its title change.
    const int modeX = (design[4].first + design[4].second) / 2;
    auto underMode = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, modeX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40);
    };
    const std::vector<uint32_t> closed = underMode();
    ASSERT_TRUE(click(modeX, 10));
    ASSERT_TRUE(programrun::WaitFor([&] { return underMode() != closed; }, 60)) << "the Mode menu did not open";
    ASSERT_TRUE(run("key --window " + window + " Down Down Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() == 10; }, 60)) << "the list did not show: " << bands();
    ASSERT_TRUE(run("key --window " + window + " ctrl+n"));
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() != 10; }, 60)) << "the input form did not open";
    ASSERT_TRUE(run("type --window " + window + " 'Grace Hopper'"));
    const int before = ink();
    ASSERT_TRUE(click(kFavouriteX, kFavouriteY));
    EXPECT_TRUE(programrun::WaitFor([&] { return ink() > before + 5; }, 60))
        << "the check box did not show its check: " << before << " dark pixels before, " << ink() << " after";
    // A click on the rating thermometer fills it to the point clicked (4 of 0 to 5 by
    // steps of 1), a click at its left end empties it again.
    auto rating = [&] {
        xshots::Shot shot(window, png);
        std::vector<uint32_t> pixels;
        for (int y = kRatingTop; y < kRatingBottom; ++y)
            for (int x = kRatingLeft; x < kRatingRight; ++x)
                pixels.push_back(shot.At(x, y) & 0xFFFFFF);
        return pixels;
    };
    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    };
    const std::vector<uint32_t> empty = rating();
    ASSERT_TRUE(click(kRatingLeft + 70, (kRatingTop + kRatingBottom) / 2));
    std::vector<uint32_t> filled;
    EXPECT_TRUE(programrun::WaitFor([&] { return differing(filled = rating(), empty) > 200; }, 60))
        << "the thermometer did not fill: " << differing(rating(), empty) << " pixels changed";
    ASSERT_TRUE(click(kRatingLeft + 1, (kRatingTop + kRatingBottom) / 2));
    EXPECT_TRUE(programrun::WaitFor([&] { return differing(rating(), filled) > 200; }, 60))
        << "the thermometer did not empty again";
    EXPECT_LT(differing(rating(), empty), 40) << "emptied, it looks as it did before";
    // Held down, OK shows pressed (its inner top edge turns from the highlight to the
    // shadow), released again while the mouse is away, pressed when it comes back; let
    // go over it, it accepts.
    auto edge = [&] {
        xshots::Shot shot(window, png);
        return shot.At(kOkEdgeX, kOkEdgeY) & 0xFFFFFF;
    };
    auto move = [&](int cx, int cy, const std::string& then) {
        return run("mousemove --window " + window + " " + std::to_string(cx) + " " + std::to_string(cy) + then);
    };
    const uint32_t highlight = edge();
    ASSERT_TRUE(move(kOkX, kOkY, " mousedown 1"));
    EXPECT_TRUE(programrun::WaitFor([&] { return edge() != highlight; }, 60)) << "OK was not drawn pressed";
    ASSERT_TRUE(move(kOkX + 150, kOkY + 150, ""));
    EXPECT_TRUE(programrun::WaitFor([&] { return edge() == highlight; }, 60)) << "OK stayed pressed with the mouse away";
    ASSERT_TRUE(move(kOkX, kOkY, ""));
    EXPECT_TRUE(programrun::WaitFor([&] { return edge() != highlight; }, 60)) << "OK was not pressed again";
    ASSERT_TRUE(run("mouseup 1"));
    EXPECT_TRUE(programrun::WaitFor([&] { return bands() == 11; }, 60)) << "OK did not save the contact: " << bands();
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("favourites", Favourites()); },
        ProgramLayers());
    std::string expected;
    std::istringstream names(ContactsOfShareFile());
    for (std::string line; std::getline(names, line);)
        expected += line.substr(0, line.find('|')) + "=0\n";
    EXPECT_EQ(next.Text("favourites"), expected + "Grace Hopper=1\n");
}

} // namespace

namespace {

// The list box "lbReach" beside the fields: its left in the window, the top of its rows
// below the header strip (20 pixels, as each row), and the left of its "Use" column.
const int kReachLeft = 40 + 416, kReachRows = kContentTop + 16 + 20, kReachRow = 20;
const int kReachUseLeft = kReachLeft + 66;

int ReachRowMiddle(int row) { return kReachRows + (row - 1) * kReachRow + kReachRow / 2; }
const int kUseBoxX = kReachUseLeft + 2 + 6, kUseCellSample = kReachUseLeft + 25;

// Dark pixels inside a row's box of the "Use" column: 13 pixels at the bottom left of
// the cell (its grid line left out) inset by 2.
int InkInUseBox(const xshots::Shot& shot, int row)
{
    int ink = 0;
    const int x0 = kReachUseLeft + 2, y0 = kReachRows + (row - 1) * kReachRow + (kReachRow - 1) - 2 - 13;
    for (int y = y0 + 2; y < y0 + 11; ++y)
        for (int x = x0 + 2; x < x0 + 11; ++x) {
            const uint32_t c = shot.At(x, y);
            ink += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96 ? 1 : 0;
        }
    return ink;
}

} // namespace

// The built 7q on an X server: the demo's input form shows the list box of the ways to
// reach a contact, its rows filled by its own method when the form loads (the first way
// checked, its best time set); a click on the second row's box checks it; a second click
// on the row's way opens its editor after the double-click time, Tab goes on to the row's
// box and the space bar unchecks it again; the third row's time, edited, takes the first
// item of the structure's choice list with the down arrow.
TEST_F(DemoDatabaseTest, OnAnXServerTheInputFormsListBoxIsFilledByItsMethodAndItsBoxesAreClicked)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    const fs::path png = x.Png();
    programrun::Program& program = x.Process();
    auto bands = [&] {
        xshots::Shot shot(window, png);
        return xshots::TextBands(shot, kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4);
    };
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto click = [&](int cx, int cy) {
        return run("mousemove --window " + window + " " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
    };
    auto useInk = [&](int row) {
        xshots::Shot shot(window, png);
        return InkInUseBox(shot, row);
    };
    // Dark pixels of the text in a row of the "Reach by" column.
    auto wayInk = [&](int row) {
        xshots::Shot shot(window, png);
        int ink = 0;
        for (int y = ReachRowMiddle(row) - 6; y <= ReachRowMiddle(row) + 6; ++y)
            for (int cx = kReachLeft + 2; cx < kReachUseLeft - 2; ++cx) {
                const uint32_t c = shot.At(cx, y);
                ink += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96 ? 1 : 0;
            }
        return ink;
    };
    auto cellColor = [&](int row) {
        xshots::Shot shot(window, png);
        return shot.At(kUseCellSample, ReachRowMiddle(row)) & 0xFFFFFF;
    };
    std::vector<std::pair<int, int>> design;
    ASSERT_TRUE(programrun::WaitFor([&] { return (design = xshots::MenuTitles(window, png)).size() == 8; }))
        << program.Errors();
    const int modeX = (design[4].first + design[4].second) / 2;
    auto underMode = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, modeX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40);
    };
    const std::vector<uint32_t> closed = underMode();
    ASSERT_TRUE(click(modeX, 10));
    ASSERT_TRUE(programrun::WaitFor([&] { return underMode() != closed; }, 60)) << "the Mode menu did not open";
    ASSERT_TRUE(run("key --window " + window + " Down Down Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() == 10; }, 60)) << "the list did not show: " << bands();
    ASSERT_TRUE(run("key --window " + window + " ctrl+n"));
    // The method filled four ways, the first one checked; no fifth row.
    ASSERT_TRUE(programrun::WaitFor([&] { return wayInk(4) > 10; }, 60)) << "the list box shows no fourth way";
    EXPECT_EQ(wayInk(5), 0) << "a fifth row";
    // The rows' texts may show before their boxes on a loaded machine.
    EXPECT_TRUE(programrun::WaitFor([&] { return useInk(1) > 10; }, 60)) << "the first way is not checked";
    const int unchecked = useInk(2);
    EXPECT_LT(unchecked, useInk(1));
    // A click in the second row's box checks it.
    ASSERT_TRUE(click(kUseBoxX, ReachRowMiddle(2)));
    EXPECT_TRUE(programrun::WaitFor([&] { return useInk(2) > unchecked + 5; }, 60)) << "the box was not checked";
    // The way of row 2, clicked once to select it and once more to edit it: its editor
    // opens (white over the selection) once the double-click time has passed.
    ASSERT_TRUE(click(kReachLeft + 30, ReachRowMiddle(2)));
    ASSERT_TRUE(programrun::WaitFor([&] { return cellColor(2) != 0xFFFFFF; }, 60)) << "row 2 was not selected";
    // Apart by more than the double-click time (30 ticks), so that it is no double click;
    // a slower machine only makes the pause longer.
    ASSERT_TRUE(run("sleep 0.8 mousemove --window " + window + " " + std::to_string(kReachLeft + 30) + " " +
                    std::to_string(ReachRowMiddle(2)) + " click 1"));
    auto editorOpen = [&] {
        xshots::Shot shot(window, png);
        return (shot.At(kReachLeft + 55, ReachRowMiddle(2)) & 0xFFFFFF) == 0xFFFFFF;
    };
    ASSERT_TRUE(programrun::WaitFor(editorOpen, 60)) << "the way's editor did not open";
    const int checked = useInk(2);
    ASSERT_TRUE(run("key --window " + window + " Tab space"));
    EXPECT_TRUE(programrun::WaitFor([&] { return useInk(2) < checked - 5; }, 60))
        << "the space bar did not uncheck the box: " << useInk(2) << " dark pixels, " << checked << " before";
    ASSERT_TRUE(run("key --window " + window + " Escape"));
    // The best time of row 3 comes from the structure's choice list: its cell, clicked
    // twice, is edited; the down arrow shows the list's first item and Return keeps it.
    const int whenX = kReachUseLeft + 34 + 30;
    auto whenInk = [&](int row) {
        xshots::Shot shot(window, png);
        int ink = 0;
        for (int y = ReachRowMiddle(row) - 6; y <= ReachRowMiddle(row) + 6; ++y)
            for (int cx = kReachUseLeft + 36; cx < kReachLeft + 172 - 10; ++cx) {
                const uint32_t c = shot.At(cx, y);
                ink += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96 ? 1 : 0;
            }
        return ink;
    };
    EXPECT_GT(whenInk(1), 10) << "the first way's time, set by the method, is not shown";
    EXPECT_EQ(whenInk(3), 0);
    ASSERT_TRUE(click(whenX, ReachRowMiddle(3)));
    ASSERT_TRUE(run("sleep 0.8 mousemove --window " + window + " " + std::to_string(whenX) + " " +
                    std::to_string(ReachRowMiddle(3)) + " click 1"));
    auto whenEditor = [&] {
        xshots::Shot shot(window, png);
        return (shot.At(whenX + 20, ReachRowMiddle(3)) & 0xFFFFFF) == 0xFFFFFF;
    };
    ASSERT_TRUE(programrun::WaitFor(whenEditor, 60)) << "the time's editor did not open";
    ASSERT_TRUE(run("key --window " + window + " Down Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return whenInk(3) > 10; }, 60)) << "no time was chosen from the list";
    [[maybe_unused]] const bool sent = run("key --window " + window + " Escape Escape ctrl+q");
    program.Finish(120);
}

namespace {

// The drop-down list "aCity" below the City field, and the City field itself.
const int kCityLeft = 40 + 104, kCityTop = kContentTop + 128, kCityRight = 40 + 204, kCityBottom = kContentTop + 148;
const int kCityFieldTop = kContentTop + 48, kCityFieldBottom = kContentTop + 68;

bool IsDark(uint32_t c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96; }

int InkIn(const xshots::Shot& shot, int left, int top, int right, int bottom)
{
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ink += IsDark(shot.At(x, y)) ? 1 : 0;
    return ink;
}

// The rows of dark pixels, as [top, bottom) bands at least 4 rows high, of the columns
// from `left` to `right` between `top` and `bottom`: the text rows of a list.
std::vector<std::pair<int, int>> InkBands(const xshots::Shot& shot, int left, int top, int right, int bottom)
{
    std::vector<std::pair<int, int>> bands;
    int start = -1;
    for (int y = top; y <= bottom; ++y) {
        bool ink = false;
        for (int x = left; y < bottom && x < right && !ink; ++x)
            ink = IsDark(shot.At(x, y));
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            if (y - start >= 4)
                bands.push_back({ start, y });
            start = -1;
        }
    }
    return bands;
}

} // namespace

// The built 7q on an X server: the demo's input form shows the drop-down list of cities
// its method filled when the form loaded, nothing chosen; a click opens its list window
// below it with a row per city, a click on the third row chooses "Cairo", which the
// drop-down then shows and its method puts into the City field; OK saves the contact, and
// the next run of the program reads the city back with it.
TEST_F(DemoDatabaseTest, OnAnXServerTheDropDownsCityIsChosenInItsListAndSavedWithTheRecord)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    auto bands = [&] { return xshots::TextBands(x.Shot(), kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4); };
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Return")) << "the Mode menu did not open";
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() == 10; }, 60)) << "the list did not show: " << bands();
    ASSERT_TRUE(x.Keys("ctrl+n"));
    ASSERT_TRUE(programrun::WaitFor([&] { return bands() != 10; }, 60)) << "the input form did not open";
    ASSERT_TRUE(x.Type("Grace Hopper"));
    ASSERT_TRUE(x.Keys("Tab Tab"));
    ASSERT_TRUE(x.Type("555 0009"));
    auto dropDownInk = [&] { return InkIn(x.Shot(), kCityLeft + 3, kCityTop + 3, kCityRight - 20, kCityBottom - 3); };
    auto cityInk = [&] { return InkIn(x.Shot(), kCityLeft + 3, kCityFieldTop + 3, 40 + 400 - 3, kCityFieldBottom - 3); };
    // The form is drawn: the phone typed shows, nothing is chosen and no city shown.
    ASSERT_TRUE(programrun::WaitFor(
        [&] { return InkIn(x.Shot(), kCityLeft + 3, kContentTop + 81, 40 + 397, kContentTop + 95) > 20; }, 60))
        << "the phone typed does not show";
    EXPECT_EQ(dropDownInk(), 0) << "the drop-down shows a city before one is chosen";
    EXPECT_EQ(cityInk(), 0);

    // Below the drop-down, where its list window opens.
    const int listTop = kCityBottom, listBottom = listTop + 160;
    auto below = [&] {
        const xshots::Shot shot = x.Shot();
        std::vector<uint32_t> pixels;
        for (int y = listTop; y < listBottom; y += 2)
            for (int h = kCityLeft; h < kCityRight; h += 2)
                pixels.push_back(shot.At(h, y) & 0xFFFFFF);
        return pixels;
    };
    const std::vector<uint32_t> closed = below();
    ASSERT_TRUE(x.Click((kCityLeft + kCityRight) / 2, (kCityTop + kCityBottom) / 2));
    // The list window's four rows of text show; none highlighted, as none is current.
    std::vector<std::pair<int, int>> rows;
    ASSERT_TRUE(programrun::WaitFor([&] {
        if (below() == closed)
            return false;
        rows = InkBands(x.Shot(), kCityLeft + 4, listTop + 1, kCityLeft + 60, listBottom);
        return rows.size() >= 4 && rows[0].second - rows[0].first < 16;
    }, 60)) << "the list window did not show four rows: " << rows.size() << "; " << x.Errors();
    ASSERT_TRUE(x.Click(kCityLeft + 20, (rows[2].first + rows[2].second) / 2));
    auto listShown = [&] { return !InkBands(x.Shot(), kCityLeft + 4, listTop + 1, kCityLeft + 60, listBottom).empty(); };
    ASSERT_TRUE(programrun::WaitFor([&] { return !listShown() && dropDownInk() > 0 && cityInk() > 0; }, 60))
        << "the list window did not close on a city shown in the drop-down and the field: " << listShown() << " "
        << dropDownInk() << " " << cityInk() << "; " << x.Errors();
    // OK saves the contact.
    ASSERT_TRUE(x.Click(kOkX, kOkY));
    EXPECT_TRUE(programrun::WaitFor([&] { return bands() == 11; }, 60)) << "OK did not save the contact: " << bands();
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(ReportDemo, ProgramLayers());
    EXPECT_EQ(next.Text("contacts"), ContactsOfShareFile() + "Grace Hopper|Cairo|555 0009\n");
}

namespace {

// The demo's list box "lbReach" in the entry window that shows it (null when none does).
VFormGrid* ReachListBox()
{
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (saisierec* entry = EntryContextOfWindow(w))
            for (VFormObject* o : entry->Objects())
                if (auto* g = dynamic_cast<VFormGrid*>(o))
                    return g;
    return nullptr;
}

// The language state of the process whose variables hold the list box's arrays (the
// user environment's), current while `read` runs.
template <typename Read>
auto InReachProcess(Read read)
{
    LanguageProcessState* saved = gRunningLanguageState;
    for (int16_t n = 1; n <= ProcessCount(); ++n) {
        LanguageProcessState* state = LanguageProcessOf(n, false);
        if (state == nullptr)
            continue;
        gRunningLanguageState = state;
        LanguageValueRecord v;
        static const uint8_t kName[] = "\011aReachWay";
        if (GetVariableByName(nullptr, kScopeProcess, kName, v))
            break;
        gRunningLanguageState = saved;
    }
    auto answer = read();
    gRunningLanguageState = saved;
    return answer;
}

// Element `row` of the array bound to a column of the list box, as text.
std::string ReachElement(VFormGrid* grid, int32_t column, int32_t row)
{
    return InReachProcess([&]() -> std::string {
    VGridColumn* g = grid->GetView()->GetColumn(column);
    std::unique_ptr<VValue> v(g != nullptr && g->GetData() != nullptr ? g->GetData()->GetValue(row) : nullptr);
    const auto* text = dynamic_cast<const VString*>(v.get());
    if (text == nullptr)
        return v ? (v->GetBoolean() ? "true" : "false") : "";
    VText t;
    t.FromString(*text);
    uint8_t mac[256] = {};
    t.ToPString(mac, 255, kCharSetMac);
    return std::string(reinterpret_cast<char*>(mac + 1), mac[0]);
    });
}

// The arrays of the list box's columns in their order.
std::string ReachArrays(VFormGrid* grid)
{
    std::string out;
    for (int32_t c = 1; c <= grid->GetView()->GetColumnCount(); ++c) {
        VText name;
        grid->GetView()->GetColumnVariable(c, name);
        uint8_t mac[256] = {};
        name.ToPString(mac, 255, kCharSetMac);
        out += (out.empty() ? "" : " ") + std::string(reinterpret_cast<char*>(mac + 1), mac[0]);
    }
    return out;
}

// A point of the list box's cells or header strip on the screen.
TbPoint ReachCellPoint(VFormGrid* grid, int32_t x, int32_t y, bool header)
{
    VFormGridView* v = grid->GetView();
    VCellScrolledView* pane = header ? v->GetHeaderStrip() : v->GetActivePaneView();
    int32_t px = 0, py = 0;
    pane->GetScreenOrigin(&px, &py);
    return TbPoint { int16_t(py + y - pane->GetScrollY()), int16_t(px + x - pane->GetScrollX()) };
}

void DemoKey(SDL_Keycode key, const char* text = nullptr)
{
    testsupport::InjectKey(SDL_KEYDOWN, key, text);
    testsupport::InjectKey(SDL_KEYUP, key);
}

void DemoControlKey(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    DemoKey(key);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

// The user environment of the running program entered from the design bar, the steps
// given as it settles.
void RunDemoSteps(std::vector<void (*)()> steps)
{
    static testsupport::PresentedScreens* screens = nullptr;
    screens = new testsupport::PresentedScreens();
    settled::sPhases = std::move(steps);
    settled::Begin(*screens);
    RunMenuCommand(kDesignUserModeCommand);
    settled::End();
    testsupport::ChildReport("steps", int64_t(settled::sNext));
}

} // namespace

// The program as it starts on the demo, headless: in the input form's list box a cell of
// the first column, clicked once to select its row and once more to edit it, takes
// "Mail" typed as the display's own key and text events (handed to InjectEvent) through
// the program's event loop; Return stores it in the column's array.
TEST_F(DemoDatabaseTest, TextTypedIntoTheListBoxThroughTheDisplaysKeysGoesIntoItsArray)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // The second way's cell.
            static TbPoint cell {};
            // Clicks further apart than the double-click time (30 ticks): the second one
            // starts the edit once that time has passed. A slower machine only makes
            // the pause longer.
            static auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); };
            RunDemoSteps({
                [] { DemoControlKey(SDLK_n); },
                [] {
                    VFormGrid* g = ReachListBox();
                    testsupport::ChildReport("found", g != nullptr);
                    if (g == nullptr)
                        return;
                    testsupport::ChildReport("before", ReachElement(g, 1, 2));
                    cell = ReachCellPoint(g, 20, 30, false);
                    testsupport::InjectClick(cell.h, cell.v);
                },
                [] {
                    pause();
                    testsupport::InjectClick(cell.h, cell.v);
                },
                [] { pause(); },
                [] {
                    VFormGrid* g = ReachListBox();
                    testsupport::ChildReport("edited", g != nullptr && g->GetView()->IsEditCell(1, 2));
                    for (char c : std::string("Mail")) {
                        const char s[2] = { c, 0 };
                        DemoKey(SDL_Keycode(std::tolower(static_cast<unsigned char>(c))), s);
                    }
                    DemoKey(SDLK_RETURN);
                },
                [] {
                    if (VFormGrid* g = ReachListBox()) {
                        testsupport::ChildReport("after", ReachElement(g, 1, 2));
                        testsupport::ChildReport("editing", g->GetView()->IsEditing());
                    }
                    DemoKey(SDLK_ESCAPE);
                },
                [] { DemoControlKey(SDLK_q); },
            });
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("found")) << "the input form shows no list box";
    EXPECT_EQ(run.Text("before"), "Letter");
    EXPECT_TRUE(run.Bool("edited")) << "the second click did not open the cell's editor";
    EXPECT_EQ(run.Text("after"), "Mail") << "the typed text is not in the array";
    EXPECT_FALSE(run.Bool("editing")) << "Return ends the edit";
}

namespace {

// A drag made of the display's own mouse events (handed to InjectEvent) in the running
// program: the press, then one move each time the program's drag loop takes new input
// (the layer's event source is asked), then the release. The moves wait for the press
// to have been taken from the queue, so that they come while the loop runs.
struct InjectedDrag {
    std::vector<std::pair<int, int>> points;
    size_t next = 0;
    TbEventSource source = nullptr;
};
InjectedDrag* sDrag = nullptr;

void DragSource(uint32_t waitMs)
{
    InjectedDrag* d = sDrag;
    if (d != nullptr && TbEventCount() == 0 && d->next <= d->points.size()) {
        if (d->next < d->points.size()) {
            testsupport::InjectMotion(d->points[d->next].first, d->points[d->next].second, SDL_BUTTON_LMASK);
        } else {
            testsupport::InjectButton(SDL_MOUSEBUTTONUP, d->points.back().first, d->points.back().second);
        }
        ++d->next;
    }
    TbEventSource source = d != nullptr ? d->source : nullptr;
    if (source != nullptr)
        source(waitMs);
}

void StartDrag(TbPoint from, int32_t dx, int32_t steps)
{
    delete sDrag;
    sDrag = new InjectedDrag();
    for (int32_t i = 1; i <= steps; ++i)
        sDrag->points.push_back({ from.h + dx * i / steps, from.v });
    // Held still once more at the end before the release.
    sDrag->points.push_back({ from.h + dx, from.v });
    sDrag->source = TbEventsGetSource();
    TbEventsSetSource(DragSource);
    testsupport::InjectMotion(from.h, from.v);
    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, from.h, from.v);
}

// The drag's source gives way to the program's own; whether the drag went to its end.
bool EndDrag()
{
    if (sDrag == nullptr)
        return false;
    const bool done = sDrag->next > sDrag->points.size();
    TbEventsSetSource(sDrag->source);
    delete sDrag;
    sDrag = nullptr;
    return done;
}

// Dark pixels in a rectangle of the program's own window on the X server.
int XInk(int left, int top, int right, int bottom)
{
    const std::string window = xshots::WindowOfProcess(getpid());
    if (window.empty())
        return -1;
    testsupport::TempDir dir;
    xshots::Shot shot(window, dir.path() / "shot.png");
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ink += listroad::Dark(shot.At(x, y)) ? 1 : 0;
    return ink;
}

// The checked box of the first row of a column, as the X server shows it: its dark pixels.
int XBoxInk(VFormGrid* g, int32_t column)
{
    VRect cell;
    g->GetView()->GetControlCellRect(column, 1, cell);
    const VRect box = VGridColumn::CheckBoxRect(cell);
    const TbPoint at = ReachCellPoint(g, box.x, box.y, false);
    return XInk(at.h + 2, at.v + 2, at.h + box.width - 2, at.v + box.height - 2);
}

} // namespace

// The program as it starts on the demo, on an X server: in the input form's list box a
// drag of the border after the first column widens it by 20 pixels, and one far to the
// left leaves its minimum; a drag of the third header onto the first one's left part
// puts that column first. The widths and the columns' arrays are read back, and the X
// server's pixels show the checked box of the "Use" column where its column went.
TEST_F(DemoDatabaseTest, OnAnXServerTheListBoxsColumnsAreSizedAndMovedByDragging)
{
    testsupport::XvfbDisplay x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    ASSERT_FALSE(xshots::Output("command -v import").empty()) << "ImageMagick is missing (scripts/setup installs it)";
    env.Set("DISPLAY", x.Display());
    env.Set("SDL_VIDEODRIVER", "x11");
    env.Unset("SEVENQ_HEADLESS");
    env.Unset("WAYLAND_DISPLAY");
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunDemoSteps({
                [] { DemoControlKey(SDLK_n); },
                // The border between "Reach by" (66 pixels) and "Use", 20 pixels right.
                [] {
                    VFormGrid* g = ReachListBox();
                    testsupport::ChildReport("found", g != nullptr);
                    if (g == nullptr)
                        return;
                    VFormGridView* v = g->GetView();
                    int16_t minimum = 0, maximum = 0;
                    v->GetColumnWidthLimits(&minimum, &maximum, 1, false);
                    testsupport::ChildReport("limits", std::to_string(minimum) + " " + std::to_string(maximum));
                    testsupport::ChildReport("width before", int64_t(v->GetColumnOwnWidth(1)));
                    testsupport::ChildReport("box before", int64_t(XBoxInk(g, 2)));
                    StartDrag(ReachCellPoint(g, v->GetColumnOwnWidth(1) - 1, 8, true), 20, 5);
                },
                [] {
                    testsupport::ChildReport("sized", EndDrag());
                    VFormGrid* g = ReachListBox();
                    if (g == nullptr)
                        return;
                    VFormGridView* v = g->GetView();
                    testsupport::ChildReport("width after", int64_t(v->GetColumnOwnWidth(1)));
                    // The "Use" column's box, now 20 pixels right: where it was, the first
                    // column's white.
                    VRect cell;
                    v->GetControlCellRect(2, 1, cell);
                    testsupport::ChildReport("use left", int64_t(cell.x));
                    testsupport::ChildReport("box moved", int64_t(XBoxInk(g, 2)));
                    const TbPoint old = ReachCellPoint(g, 66 + 4, 5, false);
                    testsupport::ChildReport("old place", int64_t(XInk(old.h, old.v, old.h + 9, old.v + 9)));
                    // Far to the left: the minimum.
                    StartDrag(ReachCellPoint(g, v->GetColumnOwnWidth(1) - 1, 8, true), -200, 8);
                },
                [] {
                    testsupport::ChildReport("shrunk", EndDrag());
                    VFormGrid* g = ReachListBox();
                    if (g == nullptr)
                        return;
                    VFormGridView* v = g->GetView();
                    testsupport::ChildReport("width shrunk", int64_t(v->GetColumnOwnWidth(1)));
                    // Back to its width, drawn so before the next drag.
                    v->SetColumnWidth(1, 66);
                    v->UpdateLayout(true);
                    g->InvalidateBounds(false);
                },
                [] {
                    VFormGrid* g = ReachListBox();
                    if (g == nullptr)
                        return;
                    VFormGridView* v = g->GetView();
                    // The third header ("When") onto the first one's left part.
                    VRect third;
                    v->GetHeaderCellRect(3, third);
                    const TbPoint from = ReachCellPoint(g, v->GetColumnLeft(3, false) + third.width / 2, 8, true);
                    StartDrag(from, 10 - (v->GetColumnLeft(3, false) + third.width / 2), 10);
                },
                [] {
                    testsupport::ChildReport("dragged", EndDrag());
                    VFormGrid* g = ReachListBox();
                    if (g == nullptr)
                        return;
                    VFormGridView* v = g->GetView();
                    testsupport::ChildReport("arrays", ReachArrays(g));
                    int32_t from = 0, to = 0;
                    v->GetLastColumnMove(&from, &to);
                    testsupport::ChildReport("moved", std::to_string(from) + " " + std::to_string(to));
                    testsupport::ChildReport("first way", ReachElement(g, 2, 1));
                    testsupport::ChildReport("box third", int64_t(XBoxInk(g, 3)));
                    DemoKey(SDLK_ESCAPE);
                },
                [] { DemoControlKey(SDLK_q); },
            });
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("found")) << "the input form shows no list box";
    ASSERT_EQ(run.Int("steps"), 7) << "every step was given";
    EXPECT_TRUE(run.Bool("sized") && run.Bool("shrunk") && run.Bool("dragged")) << "a drag did not go to its end";
    const std::string limits = run.Text("limits");
    const int minimum = std::stoi(limits.substr(0, limits.find(' ')));
    EXPECT_EQ(run.Int("width before"), 66);
    EXPECT_EQ(run.Int("width after"), 86) << "the border followed the mouse";
    EXPECT_EQ(run.Int("use left"), 86);
    EXPECT_GT(run.Int("box before"), 10) << "the first way's box is checked";
    EXPECT_GT(run.Int("box moved"), 10) << "the checked box did not move with its column";
    EXPECT_EQ(run.Int("old place"), 0) << "the box still shows where it was";
    EXPECT_EQ(run.Int("width shrunk"), std::max(minimum, 0)) << "the limits " << limits;
    EXPECT_EQ(run.Text("arrays"), "aReachWhen aReachWay aReachUse");
    EXPECT_EQ(run.Text("moved"), "3 1");
    EXPECT_EQ(run.Text("first way"), "Phone") << "the arrays keep their elements";
    EXPECT_GT(run.Int("box third"), 10) << "the checked box is not shown in the third column";
}
