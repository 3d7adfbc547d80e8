// The watch pane in a window of its own: the root categories, the watch list's
// commands, its clipboard and its drags, the texts and icons of its rows drawn on the
// screen and read back.
#include "design/debugger/LanguageWatches.h"
#include "design/debugger/WatchView.h"
#include "tests/design/debugger/DebuggerWindowFixture.h"

#include "app/OwnWindows.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/windows/TreeViews.h"
#include "forms/windows/WindowDescriptions.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "language/runtime/Interpreter.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using debugtest::DebuggerFixture;
using debugtest::DebuggerWindowFixture;

constexpr TbRect kWindowBounds { 60, 60, 400, 560 };
// In the window's own coordinates. The window spans 340 by 500, so a pane that ends at 330 and 480
// lies wholly inside it.
constexpr TbRect kPaneBounds { 10, 10, 330, 480 };
constexpr uint32_t kText = 0x54455854;  // 'TEXT'

// The clock given to the tree views. It stands still at 1000, so nothing a tree view measures in
// ticks depends on how fast the tests run.
uint32_t gNow = 1000;
uint32_t FakeTicks() { return gNow; }

// The least description a pane can be installed in: it is attached to the fixture's window and
// names no resource.
struct PaneDesc : AStdWindowDesc {
    int16_t GetResourceId() override { return 0; }
};

std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class WatchPaneTest : public DebuggerWindowFixture {
protected:
    // Starts from DebuggerFixture and opens the window itself, to give it the bounds that the
    // drawing test later uses to find its pixels. The window must exist before the description is
    // attached to it.
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        StartWindow(kWindowBounds, 'W');
        fDesc = std::make_unique<PaneDesc>();
        fDesc->AttachWindow(fWindow);
        gTreeViewTicks = FakeTicks;
        TbScrapClear();
        // The option outlives a pane. Left on by an earlier test, it would add two timing
        // categories to every list of root rows expected here.
        WatchAdvancedStatistics() = false;
    }
    // Takes things down in the reverse order: the description goes while its window still exists,
    // and memory is released last. The watch references are counted only after the window has
    // closed, because until then the panes may rightly hold some.
    void TearDown() override
    {
        fDesc.reset();
        StopWindow();
        TbScrapClear();
        EXPECT_EQ(LiveWatchReferences(), 0u) << "the panes gave back every row's watch";
        DebuggerFixture::TearDown();
        ReleaseMemory();
    }

    // After a successful install the pane belongs to the window's side and the tests never delete
    // it; only a pane whose install failed is deleted here. The caller gets null in that case.
    AWatchView* Install(bool listMode, bool frameContext = false)
    {
        auto* v = new AWatchView(listMode, frameContext);
        if (v->Install(fDesc.get(), kPaneBounds, true, nullptr, nullptr, -1) < 0) {
            delete v;
            return nullptr;
        }
        return v;
    }

    static ATreeView_Mac* Tree(AWatchView* v) { return dynamic_cast<ATreeView_Mac*>(v->ListObject()); }

    struct Row {
        std::string label, value;
        bool operator==(const Row& o) const { return label == o.label && value == o.value; }
    };
    friend std::ostream& operator<<(std::ostream& out, const Row& r) { return out << "{" << r.label << " | " << r.value << "}"; }

    // The texts come from the watch behind the row, asked with the pane's shown frame, so they are
    // its present label and value and not what was last drawn. A row without a watch gives two
    // empty strings.
    static Row RowOf(AWatchView* v, int32_t r)
    {
        uint8_t label[256] = {}, second[256] = {};
        TreeItemDesc d;
        d.label = label;
        d.second = second;
        v->ListObject()->GetItem(r, &d);
        uint8_t l[256], s[256];
        AWatchRef ref;
        if (v->WatchOfRow(r, ref)) {
            ref.Get()->GetLabel(l, 256, v->ShownFrame(), 0);
            ref.Get()->GetValueText(s, 256, v->ShownFrame(), 0);
            return { Str(l), Str(s) };
        }
        return {};
    }
    static std::vector<std::string> RootLabels(AWatchView* v)
    {
        std::vector<std::string> out;
        for (int32_t r : v->RootRows())
            out.push_back(RowOf(v, r).label);
        return out;
    }
    // Walks from the first child along the siblings until -1. Collapsing a row normally removes
    // its child rows, so an empty result is how the tests recognise a collapsed row.
    static std::vector<Row> Children(AWatchView* v, int32_t row)
    {
        std::vector<Row> out;
        ATreeView* t = v->ListObject();
        for (int32_t c = t->GetRelatedItem(row, kTreeFirstChild); c != -1; c = t->GetRelatedItem(c, kTreeNextSibling))
            out.push_back(RowOf(v, c));
        return out;
    }
    // Returns void because ASSERT_TRUE needs that. A failure leaves only this helper, and the test
    // that called it goes on.
    static void SetProcessVariable(const char* name, int32_t value)
    {
        LanguageValueRecord v = MakeLong(value);
        ASSERT_TRUE(ProcessVariables()->SetValue(PString(name), &v));
    }

    std::unique_ptr<PaneDesc> fDesc;
    testsupport::TempDir fDir;
};

TEST_F(WatchPaneTest, TheCategoriesPaneBuildsItsRootCategoriesOnceInTheirOrder)
{
    AWatchView* pane = Install(false);
    ASSERT_NE(pane, nullptr);
    const std::vector<std::string> expected { "Variables", "Constants", "Tables", "Semaphores", "Sets", "Processes",
                                              "Named Selections", "Information", "Web Server", "Cache" };
    pane->WatchPaneCommand(kWatchBuildCategories);
    EXPECT_EQ(RootLabels(pane), expected);
    pane->WatchPaneCommand(kWatchBuildCategories);
    EXPECT_EQ(RootLabels(pane), expected) << "a category already there is not added again";
    // Advanced statistics add the timing categories at the end.
    pane->WatchPaneCommand(kWatchToggleAdvanced);
    std::vector<std::string> more = expected;
    more.push_back("Scheduler");
    more.push_back("Time in Network Calls");
    EXPECT_EQ(RootLabels(pane), more);
    // Set directly and not through the command, so the pane keeps its two timing rows: the check
    // after the list-only commands still expects them. The framed pane built later finds the
    // option off.
    WatchAdvancedStatistics() = false;

    // The variables category holds its sub-categories from the start; without a call
    // frame there are no locals, parameters or Self.
    const int32_t variables = pane->RootRows()[0];
    const std::vector<Row> subs = Children(pane, variables);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].label, "Interprocess");
    EXPECT_EQ(subs[1].label, "Process");
    // Collapsing the variables collapses its sub-categories, which keep their rows.
    SetProcessVariable("vSub", 1);
    ATreeView* tree = pane->ListObject();
    // The second child of the variables row, which is "Process", as "Interprocess" comes first.
    const int32_t processRow = tree->GetRelatedItem(tree->GetRelatedItem(variables, kTreeFirstChild), kTreeNextSibling);
    tree->Expand(variables, 1);
    tree->Expand(processRow, 1);
    EXPECT_EQ(Children(pane, processRow).size(), 1u);
    // Only the parent is collapsed. Its two sub-categories stay as rows, while the row for vSub
    // below "Process" must be gone.
    tree->Expand(variables, 0);
    EXPECT_EQ(Children(pane, variables).size(), 2u);
    EXPECT_TRUE(Children(pane, processRow).empty());

    // The list-only commands do nothing here.
    pane->WatchPaneCommand(kWatchNewExpression);
    pane->WatchPaneCommand(kWatchDeleteAll);
    EXPECT_EQ(RootLabels(pane), more);

    // A pane of the debugger window starts with the line objects.
    AWatchView* framed = Install(false, true);
    framed->BuildRootCategories();
    ASSERT_FALSE(framed->RootRows().empty());
    EXPECT_EQ(RootLabels(framed)[0], "Line Objects");
    // "Line Objects" takes place 0 in a framed pane and moves the variables to place 1. The five
    // are the two of the plain pane plus locals, parameters and Self.
    EXPECT_EQ(Children(framed, framed->RootRows()[1]).size(), 5u) << "with locals, parameters and Self";
}

TEST_F(WatchPaneTest, AnExpandedProcessCategoryListsTheVariablesAndTheSortedOptionCollapsesIt)
{
    SetProcessVariable("vOne", 1);
    SetProcessVariable("vTwo", 2);
    AWatchView* pane = Install(true);
    ASSERT_NE(pane, nullptr);
    AWatchCategory process(kCatProcess);
    const int32_t row = pane->AddRootWatch(process);
    ASSERT_GE(row, 0);
    // The variables are fetched when the row is expanded, not when the category is added.
    pane->ListObject()->Expand(row, 1);
    EXPECT_EQ(Children(pane, row), (std::vector<Row> { { "vOne", "1" }, { "vTwo", "2" } }));

    // A new variable is seen by the next refresh.
    SetProcessVariable("vThree", 3);
    // The refresh fills in the third row without collapsing the category, unlike the sorted option
    // below.
    pane->RefreshAllWatchItems(false);
    EXPECT_EQ(Children(pane, row).size(), 3u);

    pane->WatchPaneCommand(kWatchToggleSorted);
    EXPECT_TRUE(Children(pane, row).empty()) << "every row collapsed";
    // No text buffers are set, as only the flags are wanted.
    TreeItemDesc d;
    pane->ListObject()->GetItem(row, &d);
    EXPECT_FALSE(d.flags & kTreeItemExpanded);
}

TEST_F(WatchPaneTest, TheProcessesCategoryListsEveryProcessWithItsTimeAndState)
{
    // A record for the calling process, named.
    ASSERT_GT(LaunchProcess(nullptr, 1, 32000, PString("Watcher").Data(), true, 0), 0);
    AWatchView* pane = Install(true);
    ASSERT_NE(pane, nullptr);
    AWatchCategory processes(kCatProcesses);
    const int32_t row = pane->AddRootWatch(processes);
    ASSERT_GE(row, 0);
    pane->ListObject()->Expand(row, 1);
    const std::vector<Row> rows = Children(pane, row);
    ASSERT_EQ(int32_t(rows.size()), TaskUserCount());
    ASSERT_FALSE(rows.empty());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Process numbers start at 1 and the rows follow them without gaps, so row i belongs to
        // process i + 1, ended processes included.
        const int16_t n = int16_t(i + 1);
        SCOPED_TRACE(n);
        const TaskUserBasic* record = TaskUserAt(n);
        ASSERT_NE(record, nullptr);
        const int16_t state = ProcessState(n);
        const std::string name(reinterpret_cast<const char*>(record->name + 1), record->name[0]);
        if (state == kProcessEnded || state == kProcessNoSuch) {
            EXPECT_EQ(rows[i].label, "(" + std::to_string(n) + ") Ended");
        } else {
            EXPECT_EQ(rows[i].label, "(" + std::to_string(n) + ") " + name);
        }
        const char* states[] = { "Running", "Delayed", "Waiting for an event", "Waiting for input or output",
                                 "Waiting for a flag", "Paused", "Hidden" };
        // States 0 to 6 index the array above, and 60 ticks make a second: 130 ticks in state 1
        // would read "2s Delayed". A negative state has no value text. For states of 7 and more
        // only the label is checked.
        if (state >= 0 && state < 7)
            EXPECT_EQ(rows[i].value, std::to_string(ProcessTicks(n, nullptr) / 60) + "s " + states[state]);
        else if (state < 0) {
            EXPECT_EQ(rows[i].value, "");
        }
    }
    // The record of the caller has no fiber of its own: it counts as ended.
    auto labelOf = [](int16_t n, const char* name) {
        const int16_t state = ProcessState(n);
        return "(" + std::to_string(n) + ") " + (state == kProcessEnded || state == kProcessNoSuch ? "Ended" : name);
    };
    EXPECT_EQ(rows.back().label, labelOf(TaskUserCount(), "Watcher"));
    // A process made while the category is open gets its row at the next refresh.
    ASSERT_GT(LaunchProcess(nullptr, 1, 32000, PString("Second").Data(), true, 0), 0);
    pane->RefreshAllWatchItems(false);
    const std::vector<Row> again = Children(pane, row);
    ASSERT_EQ(int32_t(again.size()), TaskUserCount());
    EXPECT_EQ(again.back().label, labelOf(TaskUserCount(), "Second"));
    // A stream names a process beyond the count: no value.
    AWatchInfoItem beyond(kWatchProcess, AWatchInfoItem::kWord);
    // Five past the last process, a number the category itself would never give a row.
    beyond.SetNumber(TaskUserCount() + 5);
    uint8_t value[256] = {};
    beyond.GetValueText(value, 256, nullptr, 0);
    EXPECT_EQ(value[0], 0);
}

TEST_F(WatchPaneTest, PastingAWatchListTwiceAddsEachWatchOnce)
{
    SetProcessVariable("vA", 4);
    AWatchView* from = Install(true);
    AWatchView* to = Install(true);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    AWatchVariable a(kWatchProcessVariable, PString("vA"));
    from->AddRootWatch(a);
    // Text that names no variable becomes an expression, and its row shows the result, 5, further
    // down.
    ASSERT_TRUE(from->AddWatchesFromText(PString("2+3")));
    EXPECT_EQ(from->RootRows().size(), 2u);

    // Copy puts the label as text and the selected watch as a list.
    Tree(from)->SelectItem(from->RootRows()[0]);
    EXPECT_TRUE(from->DoEditMessage(kWatchCopy, 0, 0));
    Handle text = TbHandleNew(0);
    ASSERT_GT(TbScrapGet(text, kText, nullptr), 0);
    // The clipboard text has neither a length byte nor an end byte; the handle's size is its
    // length.
    EXPECT_EQ(std::string(*text, size_t(TbHandleGetSize(text))), "vA");
    TbHandleDispose(text);

    // The whole list, pasted twice.
    Handle all = from->SerializeWatchItems(false);
    ASSERT_NE(all, nullptr);
    TbScrapClear();
    ASSERT_EQ(TbScrapPut(TbHandleGetSize(all), kWatchScrapType, *all), noErr);
    TbHandleDispose(all);
    to->DoEditMessage(kWatchPaste, 0, 0);
    to->DoEditMessage(kWatchPaste, 0, 0);
    EXPECT_EQ(RootLabels(to), (std::vector<std::string> { "vA", "2+3" }));
    EXPECT_EQ(RowOf(to, to->RootRows()[1]).value, "5");

    // Without a watch list on the clipboard its text is taken as a watch.
    TbScrapClear();
    const uint8_t typed[] = "vA";
    // The size 2 leaves out the zero byte that ends the C string, which would otherwise become
    // part of the watch's name.
    ASSERT_EQ(TbScrapPut(2, kText, typed), noErr);
    AWatchView* byText = Install(true);
    byText->DoEditMessage(kWatchPaste, 0, 0);
    byText->DoEditMessage(kWatchPaste, 0, 0);
    EXPECT_EQ(RootLabels(byText), (std::vector<std::string> { "vA" }));
    EXPECT_EQ(RowOf(byText, byText->RootRows()[0]).value, "4");

    // A list of only its end byte adds nothing.
    Handle empty = TbHandleNewZeroed(1);
    AWatchView* third = Install(true);
    third->LoadWatchItems(empty);
    TbHandleDispose(empty);
    EXPECT_TRUE(third->RootRows().empty());

    // Clear removes the selected row.
    Tree(to)->SelectItem(to->RootRows()[0]);
    to->DoEditMessage(kWatchClear, 0, 0);
    EXPECT_EQ(RootLabels(to), (std::vector<std::string> { "2+3" }));
}

TEST_F(WatchPaneTest, CopyingWithNoRowSelectedPutsNothingOnTheClipboard)
{
    AWatchView* pane = Install(true);
    AWatchVariable a(kWatchProcessVariable, PString("vA"));
    // Inserts at the root, as -1 names no parent row.
    pane->InsertWatchItem(-1, -1, a);
    const uint8_t old[] = "old";
    ASSERT_EQ(TbScrapPut(3, kText, old), noErr);
    // Makes sure that inserting a row did not select it; otherwise the copy below would rightly
    // replace the clipboard.
    ASSERT_EQ(pane->GetSelectedLine(), -1);
    pane->DoEditMessage(kWatchCopy, 0, 0);
    Handle text = TbHandleNew(0);
    // The old three letters must still be there and no watch list beside them, so Copy has to look
    // for a selection before it clears the clipboard.
    ASSERT_EQ(TbScrapGet(text, kText, nullptr), 3);
    EXPECT_EQ(std::string(*text, 3), "old");
    EXPECT_LT(TbScrapGet(nullptr, kWatchScrapType, nullptr), 0);
    TbHandleDispose(text);
}

TEST_F(WatchPaneTest, ADropFromThePaneItselfIsRefusedAndOneFromAnotherPaneIsAdded)
{
    SetProcessVariable("vA", 1);
    AWatchView* categories = Install(false);
    AWatchView* list = Install(true);
    ASSERT_NE(categories, nullptr);
    ASSERT_NE(list, nullptr);
    AWatchVariable a(kWatchProcessVariable, PString("vA"));
    const int32_t row = categories->AddRootWatch(a);
    ASSERT_GE(row, 0);

    void* data = nullptr;
    int32_t length = 0;
    // The drag data is a token of four bytes and not the watch itself. It stays in use until
    // ReleaseDragData, after the last drop that should succeed.
    ASSERT_TRUE(categories->GetDragData(kWatchDragType, &data, &length));
    ASSERT_EQ(length, 4);
    EXPECT_FALSE(categories->AcceptDrop(categories, kWatchDragType, data, length)) << "only a watch list takes drops";
    // The list gets the same watch first, so the refusal that follows is for a drop of the pane on
    // itself; the row count then shows that nothing was added.
    list->AddRootWatch(a);
    EXPECT_FALSE(list->AcceptDrop(list, kWatchDragType, data, length)) << "never from itself";
    EXPECT_EQ(list->RootRows().size(), 1u);
    // Emptied so that the first drop has to add a row. The second drop of the same watch is
    // accepted as well but leaves one row, so a true result does not mean that a row was added.
    list->WatchPaneCommand(kWatchDeleteAll);
    EXPECT_TRUE(list->AcceptDrop(categories, kWatchDragType, data, length));
    EXPECT_EQ(RootLabels(list), (std::vector<std::string> { "vA" }));
    EXPECT_TRUE(list->AcceptDrop(categories, kWatchDragType, data, length));
    EXPECT_EQ(list->RootRows().size(), 1u) << "the same watch is not added twice";
    categories->ReleaseDragData(kWatchDragType, data);

    // A token no drag gave names no watch.
    const uint32_t forged = (12345u + 64u) << 2;
    EXPECT_FALSE(list->AcceptDrop(categories, kWatchDragType, &forged, 4));
    const uint32_t packed = (1u << 18) | 1u;
    EXPECT_FALSE(list->AcceptDrop(categories, kWatchDragType, &packed, 4));
    EXPECT_FALSE(list->AcceptDrop(categories, "PICT"_os, &packed, 4));
    EXPECT_EQ(list->RootRows().size(), 1u);
}

TEST_F(WatchPaneTest, TheWatchListAddsAnExpressionAndRetypesARowIntoAnotherWatch)
{
    SetProcessVariable("vA", 6);
    AWatchView* list = Install(true);
    ASSERT_NE(list, nullptr);
    list->WatchPaneCommand(kWatchNewExpression);
    ASSERT_EQ(list->RootRows().size(), 1u);
    // A new expression starts as "1", which is valid and has the value 1, so the row can show a
    // value before anything is typed.
    EXPECT_EQ(RowOf(list, list->RootRows()[0]), (Row { "1", "1" }));
    ATreeView_Mac* tree = Tree(list);
    ASSERT_NE(tree->Editor(), nullptr) << "its label is being edited";
    tree->EditCommand(4);
    // Keys go in one at a time, as from the keyboard. The cast through uint8_t keeps a character
    // above 127 from turning into a negative key code.
    for (char c : std::string("vA"))
        tree->HandleKey(int16_t(uint8_t(c)), 0);
    // 13 is the carriage return that ends the edit. Only then is the text turned into a watch,
    // which takes the expression's place in the same row.
    tree->HandleKey(13, 0);
    EXPECT_EQ(RowOf(list, list->RootRows()[0]), (Row { "vA", "6" })) << "the row now watches the variable";

    // Its value typed in the second column goes into the variable.
    ASSERT_TRUE(tree->StartEditing(list->RootRows()[0], true));
    // True edits the value column, so the text now goes into the watched variable and not into the
    // row's label.
    tree->EditCommand(4);
    for (char c : std::string("21"))
        tree->HandleKey(int16_t(uint8_t(c)), 0);
    tree->HandleKey(13, 0);
    LanguageValueRecord v;
    // Read from the variable table and not from the row, to show that the variable itself went
    // from 6 to 21.
    ASSERT_TRUE(ProcessVariables()->GetValue(PString("vA"), v));
    EXPECT_EQ(v.Long(), 21);
}

TEST_F(WatchPaneTest, TheContextMenusOfTheShippedResourcesGiveTheirCommands)
{
    AWatchView* list = Install(true);
    ASSERT_NE(list, nullptr);
    TbMenu* menu = TbMenuGetResource(kMenuWatchList);
    ASSERT_NE(menu, nullptr) << "menu 854 is shipped";
    list->WatchPaneUpdateMenus(menu);
    uint8_t text[256];
    TbMenuItemGetText(menu, 2, text);
    EXPECT_EQ(Str(text), "New Expression...");
    TbMenuItemGetText(menu, 5, text);
    EXPECT_EQ(Str(text), "Add Categories");
    TbMenuDispose(menu);
    TbMenu* categoriesMenu = TbMenuGetResource(kMenuWatchCategories);
    ASSERT_NE(categoriesMenu, nullptr) << "menu 853 is shipped";
    TbMenuDispose(categoriesMenu);

    // Chooses the item for the next pop-up beforehand, so that ContextClick returns without a
    // user. Each click below is given its own item first.
    TbMenuPopUpScriptItem(5);
    list->ContextClick(TbPoint { 20, 20 });
    // The same ten categories a plain categories pane builds while the advanced option is off.
    EXPECT_EQ(list->RootRows().size(), 10u) << "the categories were added";
    TbMenuPopUpScriptItem(4);
    list->ContextClick(TbPoint { 20, 20 });
    EXPECT_TRUE(list->RootRows().empty());

    // In the categories pane the same places are other commands: item 4 shows types.
    SetProcessVariable("vT", 1);
    AWatchView* categories = Install(false);
    AWatchVariable t(kWatchProcessVariable, PString("vT"));
    categories->AddRootWatch(t);
    // The item's place alone does not name a command: place 4 deletes everything in a list and
    // switches the types in a categories pane, so it must be translated by the pane that was
    // clicked.
    EXPECT_EQ(categories->CommandOfMenuItem(4), kWatchToggleTypes);
    EXPECT_EQ(list->CommandOfMenuItem(4), kWatchDeleteAll);
    TbMenuPopUpScriptItem(4);
    categories->ContextClick(TbPoint { 20, 20 });
    EXPECT_TRUE(categories->Options() & kWatchShowTypes);
}

TEST_F(WatchPaneTest, TheLineObjectsAreTheWatchesOfTheShownLineEachOnce)
{
    SetProcessVariable("vA", 2);
    // A frame made by hand with only a line of code in it. The line names vA twice and the local i
    // once, and the frame has no variables of its own.
    RunContext frame;
    frame.line = TokenLineBuilder()
                     .Named(kTokProcessVariable, "vA")
                     .Kind(kTokAssign)
                     .Named(kTokProcessVariable, "vA")
                     .Operator(0)
                     .Named(kTokLocalVariable, "i")
                     .Take();
    AWatchView* pane = Install(false, true);
    ASSERT_NE(pane, nullptr);
    pane->SetShownFrame(&frame);
    pane->BuildRootCategories();
    const int32_t line = pane->RootRows()[0];
    pane->ListObject()->Expand(line, 1);
    // Two rows for three names: vA appears once, and $i comes first although it stands last in the
    // line. The value of $i is empty because the frame holds no such local.
    EXPECT_EQ(Children(pane, line), (std::vector<Row> { { "$i", "" }, { "vA", "2" } }));
    pane->WatchPaneCommand(kWatchCollapseAll);
    EXPECT_TRUE(Children(pane, line).empty());
    // The frame lives on this test's stack and the pane until TearDown, so the pane must let go of
    // it before the line is disposed of.
    pane->SetShownFrame(nullptr);
    TbHandleDispose(frame.line);
}

TEST_F(WatchPaneTest, TheRowsAreDrawnWithTheirIconsTextsAndHeaders)
{
    SetProcessVariable("vShown", 1234);
    AWatchView* list = Install(true);
    ASSERT_NE(list, nullptr);
    AWatchVariable a(kWatchProcessVariable, PString("vShown"));
    list->AddRootWatch(a);
    list->Activate(true);
    TbPortSetCurrent(&fWindow->port);
    // Erasing to white first lets the checks below take a pixel that is not white as something
    // drawn.
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(fWindow->port.portRect);
    list->Draw();
    TbWindowsComposite(HostDisplayScreenSurface());
    const std::filesystem::path png = fDir.path() / "watches.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* shown = testsupport::LoadPngArgb(png);
    ASSERT_NE(shown, nullptr);
    // Row and label rectangles are in the window's coordinates, while the picture is the whole
    // screen, so the window's corner is added. The mask drops the alpha byte and leaves red, green
    // and blue.
    auto at = [&](int h, int v) { return testsupport::PixelAt(shown, kWindowBounds.left + h, kWindowBounds.top + v) & 0xFFFFFF; };
    TbRect row {}, label {};
    const int32_t r = list->RootRows()[0];
    ASSERT_TRUE(Tree(list)->RowRect(r, &row));
    ASSERT_TRUE(Tree(list)->LabelRect(r, &label));
    // The variable's icon: an orange dot left of the label.
    const uint32_t c = at(label.left - 12, row.top + 8);
    // Red above 180, green between 100 and 200, blue below 80: 0xFF9900, with 255, 153 and 0,
    // would pass, while white fails on its green part.
    EXPECT_TRUE((c >> 16) > 180 && ((c >> 8) & 0xFF) > 100 && ((c >> 8) & 0xFF) < 200 && (c & 0xFF) < 80) << std::hex << c;
    // Ink in the label and in the value column.
    int16_t textLeft = 0, divider = 0, secondLeft = 0, right = 0;
    Tree(list)->GetColumnEdges(&textLeft, &divider, &secondLeft, &right);
    // Leaves out the first and last pixel lines of the row. Pure black does not count either, so
    // an area that reads as all zeros cannot pass for text; the grey edges of the letters are what
    // is found.
    auto inkIn = [&](int left, int rightEdge) {
        for (int v = row.top + 1; v < row.bottom - 1; ++v)
            for (int h = left; h < rightEdge; ++h)
                if (at(h, v) != 0xFFFFFFu && at(h, v) != 0)
                    return true;
        return false;
    };
    // Stops one pixel short of the divider, so that a line drawn there is not taken for label
    // text.
    EXPECT_TRUE(inkIn(label.left, divider - 1));
    EXPECT_TRUE(inkIn(secondLeft, right));
    cairo_surface_destroy(shown);
}

}  // namespace
