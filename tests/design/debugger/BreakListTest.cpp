// The break list, the catch list and the "BreakPoint" dialog over the running debugger:
// lists filled from the break manager and kept in step with it, edited through their
// trees, their keys, icons and context menus; the dialog's rounds, clamping, cancel
// and persistence, the break points saved by one run and read back.
#include "design/debugger/BreakLists.h"
#include "design/debugger/Catches.h"
#include "tests/design/debugger/DebuggerWindowFixture.h"

#include "app/OwnWindows.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/windows/TreeViews.h"
#include "forms/windows/WindowDescriptions.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "toolbox/Menus.h"
#include "language/code/CodeWords.h"
#include "storage/PseudoResources.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using debugtest::DebuggerFixture;
using debugtest::DebuggerWindowFixture;
using debugtest::ProjectSource;

// The submenu test finds this command's menu item by comparing texts with CommandName, so its
// position in the menu does not matter.
constexpr int16_t kCommandTrue = 214;
constexpr TbRect kWindowBounds { 60, 60, 360, 560 };
// Bounds in the window's own coordinates; the pixel checks add the left and top of kWindowBounds
// to get from here to the screen.
constexpr TbRect kListBounds { 10, 10, 250, 480 };

// A hand-driven clock for the tree views, which read it through gTreeViewTicks. Tests move it by
// 100 ticks to keep clicks apart and by 2 to turn a second click into a double click, so no result
// depends on how fast the test runs.
uint32_t gNow = 1000;
uint32_t FakeTicks() { return gNow; }

// The tokens of a one-line assignment of `value` to the process variable `name`; four of these
// give a method with lines to break on.
Handle SetLine(const char* name, int32_t value)
{
    return TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(value).Take();
}

// Converts a length-prefixed string: p[0] is the count and the text starts at p + 1. The bytes 4,
// 'v', '1', '=', '1' give "v1=1"; no terminating zero is needed.
std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// One list row as the user sees it, so that a whole list can be compared with its expected content
// in a single check.
struct Row {
    std::string name;
    std::string condition;
    int32_t icon;
    bool operator==(const Row& o) const { return name == o.name && condition == o.condition && icon == o.icon; }
};

// Found by gtest through the argument's namespace, so a failed comparison prints readable rows
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.name << " | " << r.condition << " | " << r.icon << "}";
}

// A bare window description, reporting resource id 0, which lets the list views be installed in
// the fixture's plain window.
struct ListDesc : AStdWindowDesc {
    int16_t GetResourceId() override { return 0; }
};

// Puts a list view in a real window over the running debugger, with a method of four lines to
// break on and a clock the test controls. Helpers read the rows back and act on them through
// clicks and keys, so the checks go through the same paths as a user's input.
class BreakListTest : public DebuggerWindowFixture {
protected:
    // The order matters: the window has to exist before the description is attached to it, and the
    // clock is replaced before a test installs its first list.
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        StartWindow(kWindowBounds, 'B');
        fDesc = std::make_unique<ListDesc>();
        fDesc->AttachWindow(fWindow);
        gNow = 1000;
        gTreeViewTicks = FakeTicks;

        AddMethod("Four", { SetLine("v1", 1), SetLine("v2", 2), SetLine("v3", 3), SetLine("v4", 4) });
        fCode = fMethods[0].resource;
    }
    // The description is released while the window it is attached to still exists; the window and
    // then the debugger follow.
    void TearDown() override
    {
        fDesc.reset();
        StopWindow();
        DebuggerFixture::TearDown();
        ReleaseMemory();
    }

    // Installs a new view over kListBounds. A negative result means failure: the view is deleted
    // here and the caller gets nullptr, which each test checks before going on. After success the
    // tests leave the view alone and never delete it.
    template <class View>
    View* Install()
    {
        auto* v = new View();
        if (v->Install(fDesc.get(), kListBounds, true, nullptr, nullptr, -1) < 0) {
            delete v;
            return nullptr;
        }
        return v;
    }

    // Row rectangles, the divider and the cell editor are reached through the concrete tree class.
    // The result is null if the list holds another kind of tree.
    static ATreeView_Mac* Tree(ATraceListView* v) { return dynamic_cast<ATreeView_Mac*>(v->ListObject()); }

    // Reads the top-level rows in display order, from the first root along its siblings until -1;
    // children are not visited. GetItem writes into the two buffers and reports the lengths, which
    // cut the texts, and the buffers are cleared anew for each row.
    static std::vector<Row> Rows(ATraceListView* v)
    {
        std::vector<Row> rows;
        ATreeView* tree = v->ListObject();
        for (int32_t r = tree->GetRelatedItem(-1, kTreeFirstRoot); r != -1; r = tree->GetRelatedItem(r, kTreeNextSibling)) {
            uint8_t label[256] = {}, second[256] = {};
            TreeItemDesc d;
            d.label = label;
            d.second = second;
            tree->GetItem(r, &d);
            rows.push_back({ std::string(reinterpret_cast<char*>(label), size_t(d.labelLength)),
                             std::string(reinterpret_cast<char*>(second), size_t(d.secondLength)), d.icon });
        }
        return rows;
    }

    // Turns a position counted from 0 into the tree's own item number. Index 1 takes one step from
    // the first root; an index past the end stops at -1, the tree's value for no item.
    static int32_t RowAt(ATraceListView* v, int index)
    {
        ATreeView* tree = v->ListObject();
        int32_t r = tree->GetRelatedItem(-1, kTreeFirstRoot);
        while (index-- > 0 && r != -1)
            r = tree->GetRelatedItem(r, kTreeNextSibling);
        return r;
    }

    // A click on the row's label (its first column), as the user gives it.
    void ClickRow(ATraceListView* v, int index)
    {
        TbRect label {};
        ASSERT_TRUE(Tree(v)->LabelRect(RowAt(v, index), &label));
        // Long enough after the previous click that two calls in a row count as two single clicks.
        // A test that wants a double click adds 2 ticks and clicks the same point itself.
        gNow += 100;
        v->Click(TbPoint { int16_t(label.top + 3), int16_t(label.left + 3) }, 0, false);
    }

    // Types `text` into the cell being edited and ends the edit with Return.
    static void TypeAndReturn(ATraceListView* v, const std::string& text)
    {
        // A failed ASSERT here leaves this helper alone, not the test that called it; the failure
        // is still recorded.
        ATreeView_Mac* tree = Tree(v);
        ASSERT_NE(tree->Editor(), nullptr) << "a cell is being edited";
        tree->EditCommand(4);  // select all: the typed text replaces it
        for (char c : text)
            tree->HandleKey(int16_t(uint8_t(c)), 0);
        // 13 is the Return key. It has to close the editor, or the next StartEditing would begin
        // with a cell still open.
        tree->HandleKey(13, 0);
        EXPECT_EQ(tree->Editor(), nullptr);
    }

    // The name comes from the manager, so tests need not repeat its format. The line must have
    // been given to AddBreak first: at() throws for an unknown one. The buffer holds 255
    // characters and the length byte.
    std::string BreakName(int16_t line)
    {
        uint8_t name[256];
        Manager().FindTrace(fBreakIds.at(line))->GetName(name, 255);
        return Str(name);
    }

    // Adds a break point to the fixture's method and remembers its id under the line. A second
    // call for the same line replaces the remembered id.
    int32_t AddBreak(int16_t line, bool persistent)
    {
        ProjectSource source(fCode);
        const int32_t id = Manager().AddBreak(source, line, persistent);
        fBreakIds[line] = id;
        return id;
    }

    std::unique_ptr<ListDesc> fDesc;
    int16_t fCode = 0;
    // Ids by line number. An entry stays after its break point is removed, which lets a test ask
    // the manager for that id and expect nothing.
    std::map<int16_t, int32_t> fBreakIds;
    testsupport::TempDir fDir;
};

// Records the manager's messages in order. The manager is given a pointer to it, so a listener on
// the stack has to be removed before its test returns.
class Listener : public ABreakListener {
public:
    void Message(int32_t message) override { messages.push_back(message); }
    std::vector<int32_t> messages;
};

TEST_F(BreakListTest, TheBreakListShowsThePersistentBreakPointsAndFollowsTheManager)
{
    AddBreak(1, true);
    AddBreak(2, false);  // temporary: never listed
    const int32_t third = AddBreak(3, true);
    uint8_t condition[] = "v1 = 1";
    // Plain characters with a separate count, not a length-prefixed string: "v1 = 1" is six
    // characters. The list later shows "v1=1", because the text is kept as tokens and written out
    // again from them.
    int32_t length = 6;
    ASSERT_TRUE(Manager().SetBreakCondition(third, condition, &length, 255));

    ABreakListView* list = Install<ABreakListView>();
    ASSERT_NE(list, nullptr);
    uint8_t first[64], second[64];
    list->GetHeaderTitles(first, second);
    EXPECT_EQ(Str(first), "Break Point") << "'STR#' 852 as shipped";
    EXPECT_EQ(Str(second), "Condition");
    EXPECT_EQ(Tree(list)->Divider() - Tree(list)->ContentRect().left, kBreakListFirstColumn);

    list->Activate(true);
    const std::string one = BreakName(1), three = BreakName(3);
    EXPECT_NE(one.find(", line 1"), std::string::npos) << one;
    EXPECT_EQ(Rows(list), (std::vector<Row> { { one, "", kIconBreakPersistent }, { three, "v1=1", kIconBreakPersistent } }));

    // A change made elsewhere reaches the list at its next idle time, not before.
    AddBreak(4, true);
    EXPECT_TRUE(list->RefillNeeded());
    EXPECT_EQ(Rows(list).size(), 2u);
    list->Idle();
    EXPECT_EQ(Rows(list).size(), 3u);

    // A click on a row's icon toggles it; only the icon changes, no refill.
    TbRect label {};
    ASSERT_TRUE(Tree(list)->LabelRect(RowAt(list, 1), &label));
    TbRect row {};
    ASSERT_TRUE(Tree(list)->RowRect(RowAt(list, 1), &row));
    list->Click(TbPoint { int16_t(row.top + 8), int16_t(label.left - 12) }, 0, false);
    EXPECT_TRUE(Manager().FindTrace(third)->Disabled());
    EXPECT_EQ(Rows(list)[1].icon, kIconBreakDisabled);
    EXPECT_FALSE(list->RefillNeeded()) << "the list's own toggle is not a change to refill for";

    // The condition column is typed into: the manager takes the text.
    ClickRow(list, 0);
    // The second argument picks the column: true for the condition, false for the name.
    ASSERT_TRUE(Tree(list)->StartEditing(RowAt(list, 0), true));
    TypeAndReturn(list, "v2 >  1");
    ASSERT_NE(Manager().FindTrace(fBreakIds[1])->ConditionTokens(), nullptr);
    // The typed condition is read from the row after an idle call, since that is when the list
    // catches up with the manager.
    list->Idle();
    EXPECT_EQ(Rows(list)[0].condition, "v2>1") << "shown as the tokeniser writes it";
    EXPECT_FALSE(Tree(list)->StartEditing(RowAt(list, 0), false)) << "the name is not typed";

    // Delete removes the selected break point; the context menu's first item removes all.
    ClickRow(list, 0);
    // 127 is the Delete key; it acts on the row the click has just selected.
    EXPECT_TRUE(list->KeyDown(127, 0));
    EXPECT_EQ(Manager().FindTrace(fBreakIds[1]), nullptr);
    // Checked without an idle call: a removal made through the list takes its row away at once,
    // three rows becoming two.
    EXPECT_EQ(Rows(list).size(), 2u);
    // The scripted choice has to be set before the click, as the menu is shown and answered inside
    // ContextClick.
    TbMenuPopUpScriptItem(1);
    list->ContextClick(TbPoint { 20, 20 });
    EXPECT_EQ(Manager().BreakCount(), 0);
    EXPECT_TRUE(Rows(list).empty());
}

// The first click selects the row, and a second one 2 ticks later at the same point makes the
// double click. The editor itself is replaced by a callback that records which method and line it
// was asked to open.
TEST_F(BreakListTest, ADoubleClickOpensTheMethodEditorAtTheBreakPoint)
{
    AddBreak(3, true);
    ABreakListView* list = Install<ABreakListView>();
    ASSERT_NE(list, nullptr);
    list->Activate(true);
    std::vector<std::pair<int16_t, int16_t>> opened;
    TheBreakListLinks().openMethodEditorAt = [&](ACodeDesc* code, int16_t line) {
        opened.emplace_back(code->Number(), line);
        return true;
    };
    ClickRow(list, 0);
    gNow += 2;
    TbRect label {};
    ASSERT_TRUE(Tree(list)->LabelRect(RowAt(list, 0), &label));
    list->Click(TbPoint { int16_t(label.top + 3), int16_t(label.left + 3) }, 0, false);
    // The callback refers to the local `opened`, so it is taken out before that vector goes away.
    TheBreakListLinks().openMethodEditorAt = nullptr;
    EXPECT_EQ(opened, (std::vector<std::pair<int16_t, int16_t>> { { fCode, 3 } }));
}

TEST_F(BreakListTest, TheCatchListMakesCatchesFromWhatIsTyped)
{
    ACatchListView* list = Install<ACatchListView>();
    ASSERT_NE(list, nullptr);
    uint8_t first[64], second[64];
    list->GetHeaderTitles(first, second);
    EXPECT_EQ(Str(first), "Catch");
    list->Activate(true);
    EXPECT_TRUE(Rows(list).empty());

    // A double click outside the rows makes a catch on command 41, its name in an editor.
    uint8_t name41[256];
    CommandName(kNewCatchCommand, name41);
    ASSERT_GT(name41[0], 0);
    // Near the bottom of the list, where an empty list has no row to hit.
    const TbPoint below { int16_t(kListBounds.bottom - 30), int16_t(kListBounds.left + 40) };
    list->Click(below, 0, false);
    gNow += 2;
    list->Click(below, 0, false);
    ASSERT_EQ(Manager().CatchCount(), 1);
    EXPECT_EQ(Rows(list), (std::vector<Row> { { Str(name41), "", kIconBreakPersistent } }));
    EXPECT_EQ(Tree(list)->EditedItem(), RowAt(list, 0));
    // Kept to show that typing a different kind of catch does not change its identity.
    const int32_t id = Manager().CatchAt(0)->Id();

    // What is typed becomes the catch, keeping its place and id; the row shows its name.
    struct Case {
        // The cases run on one catch and build on each other: "12" is refused, so the row still
        // shows the "vA=1" left by the case before it. Reordering them changes what is expected.
        const char* typed;
        uint32_t tag;
        const char* shown;
    } const cases[] = {
        { "True", kCatchTagCommand, "True" },
        { "vA = 1", kCatchTagExpression, "vA=1" },
        { "12", kCatchTagExpression, "vA=1" },  // no catch: the one in place stays
        { "vZ", kCatchTagVariable, "vZ" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // In the first round the editor is still open from the double click; later rounds have to
        // open it, since Return closed it.
        if (!Tree(list)->Editor()) {
            ASSERT_TRUE(Tree(list)->StartEditing(RowAt(list, 0), false));
        }
        TypeAndReturn(list, c.typed);
        ASSERT_EQ(Manager().CatchCount(), 1);
        // The catch is fetched from the manager again in every round rather than held by pointer,
        // as its kind changes with what is typed.
        EXPECT_EQ(Manager().CatchAt(0)->Id(), id);
        EXPECT_EQ(Manager().CatchAt(0)->KindTag(), c.tag);
        EXPECT_EQ(Rows(list)[0].name, c.shown);
    }

    // Its condition column sets the catch's condition.
    ASSERT_TRUE(Tree(list)->StartEditing(RowAt(list, 0), true));
    TypeAndReturn(list, "vB # 0");
    uint8_t condition[256];
    Manager().CatchAt(0)->GetConditionText(condition, 255);
    EXPECT_EQ(Str(condition), "vB#0");

    // The command submenu adds a catch on the command chosen; the icon toggles.
    uint8_t trueName[256];
    CommandName(kCommandTrue, trueName);
    // Item 0 chooses nothing. This first click is there to have the menu built, so that the
    // command's item can be looked up in it before the second click chooses it.
    TbMenuPopUpScriptItem(0);
    list->ContextClick(TbPoint { 20, 20 });
    ASSERT_NE(list->CommandMenu(), nullptr);
    EXPECT_EQ(TbMenuFindSubmenu(kMenuCatchCommands), nullptr) << "the submenu is only there while it shows";
    // Menu items count from 1, so 0 stands for not found.
    int16_t trueItem = 0;
    for (int16_t i = 1; i <= TbMenuItemCount(list->CommandMenu()); ++i) {
        uint8_t item[256];
        TbMenuItemGetText(list->CommandMenu(), i, item);
        if (Str(item) == Str(trueName))
            trueItem = i;
    }
    ASSERT_GT(trueItem, 0);
    TbMenuPopUpScriptSubmenuItem(kMenuCatchCommands, trueItem);
    list->ContextClick(TbPoint { 20, 20 });
    ASSERT_EQ(Manager().CatchCount(), 2);
    EXPECT_EQ(Manager().CatchAt(1)->KindTag(), kCatchTagCommand);
    EXPECT_EQ(static_cast<ACatchCommand*>(Manager().CatchAt(1))->Command(), kCommandTrue);
    // Leaves no cell in editing, so that the clicks that follow act on the rows.
    Tree(list)->EndEditing(false);

    TbRect label {};
    ASSERT_TRUE(Tree(list)->LabelRect(RowAt(list, 1), &label));
    TbRect row {};
    ASSERT_TRUE(Tree(list)->RowRect(RowAt(list, 1), &row));
    list->Click(TbPoint { int16_t(row.top + 8), int16_t(label.left - 12) }, 0, false);
    EXPECT_TRUE(Manager().CatchAt(1)->Disabled());
    EXPECT_EQ(Rows(list)[1].icon, kIconBreakDisabled);

    // Backspace removes the selected catch and its row; the menu's second item removes all.
    ClickRow(list, 0);
    Tree(list)->EndEditing(false);
    // 8 is the Backspace key. The edit was ended just above so that the key goes to the list and
    // removes the catch, rather than a character in a cell.
    EXPECT_TRUE(list->KeyDown(8, 0));
    ASSERT_EQ(Manager().CatchCount(), 1);
    EXPECT_EQ(Rows(list).size(), 1u);
    TbMenuPopUpScriptItem(2);
    list->ContextClick(TbPoint { 20, 20 });
    EXPECT_EQ(Manager().CatchCount(), 0);
    EXPECT_TRUE(Rows(list).empty());
}

// Draws a list with one disabled and one enabled break point, composites the window onto the
// screen surface, saves that as a PNG and checks single pixels of it. Positions come from the
// tree's own rectangles, so the checks follow the layout.
TEST_F(BreakListTest, TheListsAreDrawnWithTheirIconsAndHeaders)
{
    const int32_t disabled = AddBreak(2, true);
    AddBreak(4, true);
    Manager().ToggleBreakDisabled(disabled);
    ABreakListView* list = Install<ABreakListView>();
    ASSERT_NE(list, nullptr);
    list->Activate(true);
    // Erasing to white first gives a known background: without it, whatever was in the port could
    // pass for header ink or spoil the white centre of the disabled icon.
    TbPortSetCurrent(&fWindow->port);
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(fWindow->port.portRect);
    list->Draw();
    TbWindowsComposite(HostDisplayScreenSurface());
    const std::filesystem::path png = fDir.path() / "breaks.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* shown = testsupport::LoadPngArgb(png);
    ASSERT_NE(shown, nullptr);
    // Takes window coordinates, horizontal first, and drops the alpha byte so that colours compare
    // as plain RGB.
    auto at = [&](int h, int v) { return testsupport::PixelAt(shown, kWindowBounds.left + h, kWindowBounds.top + v) & 0xFFFFFF; };
    // Wide limits, so that edge smoothing or a slightly different shade still passes: 0xC83232
    // counts as red, while white fails on green and blue.
    auto red = [](uint32_t c) { return (c >> 16) > 150 && ((c >> 8) & 0xFF) < 120 && (c & 0xFF) < 120; };
    // Equal channels strictly between 60 and 230: 0x808080 passes, white (255) and black (0) do
    // not.
    auto grey = [](uint32_t c) {
        const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r == g && g == b && r > 60 && r < 230;
    };
    // The icon's box lies 20 to 4 pixels left of the label: the disabled break point
    // first (a grey ring around white), then the enabled one (a red dot).
    TbRect rows[2], labels[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Tree(list)->RowRect(RowAt(list, i), &rows[i]));
        ASSERT_TRUE(Tree(list)->LabelRect(RowAt(list, i), &labels[i]));
    }
    // 12 left of the label is the middle of the 20 to 4 box. 6 further left is 18 from the label,
    // 2 pixels inside the box's edge, where the ring runs.
    const int h0 = labels[0].left - 12, v0 = rows[0].top + 8;
    EXPECT_EQ(at(h0, v0), 0xFFFFFFu) << std::hex << at(h0, v0);
    EXPECT_TRUE(grey(at(h0 - 6, v0))) << std::hex << at(h0 - 6, v0);
    const int h1 = labels[1].left - 12, v1 = rows[1].top + 8;
    EXPECT_TRUE(red(at(h1, v1))) << std::hex << at(h1, v1);
    // The header's titles are drawn: ink in the header band over each column.
    const TbRect head = list->HeaderRect();
    // Looks for one dark pixel, judged by the blue channel. The band's first and last pixel rows
    // are left out so that a border line is not taken for text.
    auto inkIn = [&](int left, int right) {
        for (int v = head.top + 1; v < head.bottom - 1; ++v)
            for (int h = left; h < right; ++h)
                if ((at(h, v) & 0xFF) < 80)
                    return true;
        return false;
    };
    // Each range stops short of the divider or starts past it, so that the divider's own line does
    // not count as a title.
    EXPECT_TRUE(inkIn(head.left + 2, Tree(list)->Divider() - 2));
    EXPECT_TRUE(inkIn(Tree(list)->Divider() + 4, head.right - 2));
    cairo_surface_destroy(shown);
}

// ---- The dialog ---------------------------------------------------------------------------

class BreakPointDialogTest : public DebuggerFixture {
protected:
    // This fixture opens no window: the dialogs are answered by a script. Whether a memory manager
    // already existed is noted before CreateMemoryMgr, since afterwards it could no longer be
    // told.
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        fMadeMemory = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        AddMethod("Four", { SetLine("v1", 1), SetLine("v2", 2), SetLine("v3", 3), SetLine("v4", 4) });
        fCode = fMethods[0].resource;
    }
    void TearDown() override
    {
        DebuggerFixture::TearDown();
        // Destroys the memory manager only if there was none before SetUp, so one made elsewhere
        // in the process stays in use.
        if (fMadeMemory)
            DestroyMemoryMgr();
    }
    int32_t AddBreak(int16_t line, bool persistent)
    {
        ProjectSource source(fCode);
        return Manager().AddBreak(source, line, persistent);
    }
    int16_t fCode = 0;
    bool fMadeMemory = false;
};

// Each case takes two rounds. "bCheck" sends the typed count without ending the dialog; the second
// round enters nothing and accepts, so the count that is kept comes from the first. 5000 is cut to
// 1000, -3 is raised to 0, a number too large for 32 bits also ends at 1000, and text that is no
// number gives 0.
TEST_F(BreakPointDialogTest, TheSkipCountIsKeptWithinItsLimits)
{
    struct Case {
        const char* typed;
        int16_t kept;
    } const cases[] = { { "5000", 1000 }, { "-3", 0 }, { "12", 12 }, { "99999999999", 1000 }, { "x", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const int32_t id = AddBreak(1, true);
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form("BreakPoint", { { "vSkipCount", c.typed } }, "bCheck"));
        DialogScript().Push(DialogScriptStep::Form("BreakPoint", {}, "bOK"));
        EXPECT_TRUE(EditBreakpoint(id, false));
        EXPECT_EQ(DialogScript().LastFormVariables().at("vSkipCount"), std::to_string(c.kept))
            << "the round that did not end wrote the limited count back";
        EXPECT_EQ(Manager().FindTrace(id)->SkipCount(), c.kept);
        Manager().RemoveBreakById(id);
    }
}

// Runs the dialog four times on one id: cancelled after a round, accepted with every field
// changed, accepted as from the method editor, and with an id that does not exist. The listener
// shows which of the first two the rest of the program is told about.
TEST_F(BreakPointDialogTest, AcceptingSetsTheBreakPointAndCancellingPutsTheConditionBack)
{
    const int32_t id = AddBreak(2, true);
    uint8_t condition[] = "v1=1";
    int32_t length = 4;
    ASSERT_TRUE(Manager().SetBreakCondition(id, condition, &length, 255));
    Listener listener;
    Manager().AddListener(&listener);

    // Shown as it stands; a round that does not end shows the condition normalised.
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("BreakPoint", { { "vCondition", "v2 >  2" } }, "bCheck"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(EditBreakpoint(id, false));
    // The variables are those the last form was opened with, before its scripted answers. Here
    // that is the second round, so the text is the normalised "v2>2" and not the typed "v2 >  2".
    EXPECT_EQ(DialogScript().LastFormVariables().at("vCondition"), "v2>2");
    uint8_t text[256];
    Manager().FindTrace(id)->GetConditionText(text, 255);
    EXPECT_EQ(Str(text), "v1=1") << "cancelled: the condition before the dialog";
    // The round before the cancel had already handled a new condition, yet no listener may hear of
    // a change that was taken back.
    EXPECT_TRUE(listener.messages.empty());

    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("BreakPoint",
        { { "vCondition", "v3 = 3" }, { "bDisabled", "1" }, { "vSkipCount", "4" }, { "cBreakv5", "1" }, { "cBreakv6", "0" } },
        "bOK"));
    EXPECT_TRUE(EditBreakpoint(id, false));
    // A reference into the script, read before the next Reset.
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_EQ(shown.at("vCondition"), "v1=1");
    EXPECT_EQ(shown.at("cBreakv6"), "1");
    EXPECT_EQ(shown.at("bDisabled"), "0");
    ABreakDesc* d = Manager().FindTrace(id);
    d->GetConditionText(text, 255);
    EXPECT_EQ(Str(text), "v3=3");
    EXPECT_TRUE(d->Disabled());
    EXPECT_EQ(d->SkipCount(), 4);
    EXPECT_FALSE(d->Persistent()) << "made temporary";
    // Condition, disabled state, skip count and persistence all changed, but listeners get a
    // single message for the accepted dialog.
    EXPECT_EQ(listener.messages, (std::vector<int32_t> { kBreakChangedMessage }));

    // From the method editor a break point stays kept with the structure.
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("BreakPoint", { { "cBreakv5", "1" }, { "cBreakv6", "0" } }, "bOK"));
    EXPECT_TRUE(EditBreakpoint(id, true));
    EXPECT_EQ(DialogScript().LastFormVariables().at("cBreakv5"), "1") << "a temporary one shows as such";
    // The second argument, true, overrides the form: the answers asked for a temporary break point
    // and it still ends up persistent.
    EXPECT_TRUE(Manager().FindTrace(id)->Persistent());

    DialogScript().Reset();
    EXPECT_FALSE(EditBreakpoint(id + 1000, false)) << "no such break point";
    // An unknown id is turned down before any dialog is run.
    EXPECT_EQ(DialogScript().DialogsRun(), 0);
    Manager().RemoveListener(&listener);
}

// The child process makes and saves the break point, and the parent reads it back. The parent's
// manager never held that break point, so what it finds after LoadBreaks can only have come from
// the file.
TEST_F(BreakPointDialogTest, ABreakPointKeptByTheDialogIsInTheStructureForTheNextRun)
{
    // Done before the fork so that both processes have a resource manager.
    InitPseudoResManager();
    testsupport::TempDir dir;
    const std::string path = (dir / "Base.7QR").string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int16_t ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
        PseudoUseResFile(ref);
        // It starts temporary and the changes are saved once before the dialog. The later save
        // therefore depends on the dialog itself having marked the break point as changed and made
        // it persistent.
        const int32_t id = AddBreak(3, false);
        Manager().SaveChangedBreaks();
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form("BreakPoint",
            { { "vCondition", "v1 > 0" }, { "vSkipCount", "7" }, { "cBreakv5", "0" }, { "cBreakv6", "1" } }, "bOK"));
        const bool accepted = EditBreakpoint(id, false);
        const bool saved = Manager().SaveChangedBreaks() == 0;
        // The exit code carries the result, since gtest failures recorded in the child do not
        // reach the parent. The file is closed after the save, because && runs left to right.
        // _exit skips destructors, so the child does not remove the temporary folder the parent is
        // about to read.
        _exit(accepted && saved && PseudoCloseResFile(ref, true) == noErr ? 0 : 1);
    }
    int status = 0;
    // The file is opened only after the child has ended. A child killed by a signal fails
    // WIFEXITED and stops the test here.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const int16_t ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GE(ref, 0);
    PseudoUseResFile(ref);
    ASSERT_EQ(Manager().LoadBreaks(), 0);
    ASSERT_EQ(Manager().BreakCount(), 1);
    ABreakDesc* d = Manager().BreakAt(0);
    EXPECT_EQ(d->Line(), 3);
    EXPECT_EQ(d->SkipCount(), 7);
    uint8_t text[256];
    d->GetConditionText(text, 255);
    EXPECT_EQ(Str(text), "v1>0");
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
}

}  // namespace
