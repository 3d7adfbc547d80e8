// The list box of a running form over real language arrays, in a form window: the
// events its clicks, double clicks, modified clicks, header clicks, row drags and keys
// raise (recorded by a form object that logs them), the selection and current row they
// leave, the focus rule of an edit, and the list-box commands with their limits.
#include "tests/forms/listbox/FormGridFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "forms/entry/EntryCommands.h"
#include "forms/entry/ValueChecks.h"
#include "forms/services/FormRuntimeServices.h"
#include "tests/language/commands/CommandHarness.h"
#include "language/commands/PointerValues.h"
#include "language/dispatch/CommandNumbers.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/appearance/ArrayPopups.h"
#include "forms/listbox/VGridControls.h"
#include "forms/listbox/VGridInput.h"
#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/VFormWindow.h"
#include "framework/windows/VKeyCodes.h"
#include "toolbox/Events.h"
#include "framework/core/VFramework.h"
#include "framework/core/VScalars.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VScrap.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gridtest;

// The cases share one grid, so each sets the selection bits, the mode, the row count and the
// current row before its click. Take then throws away whatever this raised, and the log compared
// afterwards holds the click's own events only.
TEST_F(FormGrid, CellClicksSelectRowsAndRaiseTheirEvents)
{
    struct Case {
        const char* what;
        // 3 lets several rows be selected, 1 keeps it to one: shift from row 3 to row 5 gives only
        // row 5 in mode 1.
        int16_t selectionMode;
        const char* before;
        int32_t current;
        int32_t row;
        uint16_t modifiers;
        bool isDouble;
        const char* after;
        // 4 is raised for a click and 13 in its place for a double click, both with the clicked
        // column. 31 follows only when the selection bits have changed, so a click on the only
        // selected row logs 4:1 alone.
        const char* events;
        // The current row is not simply the row clicked. Shift keeps it as the fixed end of the
        // range, so from row 2 to row 4 it stays 2. Removing a row with command leaves it as well,
        // while adding one moves it there. Below the last row, row 6 here, it becomes 0.
        int32_t currentAfter;
    } cases[] = {
        { "a plain click", 3, "00000", 0, 2, 0, false, "01000", "4:1 31", 2 },
        { "a plain click on the only selected row", 3, "01000", 2, 2, 0, false, "01000", "4:1", 2 },
        { "a control-click leaves the selection", 3, "01000", 2, 4, kModifierControl, false, "01000", "4:1", 2 },
        { "a double click adds the row", 3, "01000", 2, 4, 0, true, "01010", "13:1 31", 2 },
        { "a double click below the last row deselects", 3, "01010", 2, 6, 0, true, "00000", "13:1 31", 0 },
        { "a click below the last row deselects", 3, "01100", 3, 6, 0, false, "00000", "4:1 31", 0 },
        { "shift selects from the current row", 3, "01000", 2, 4, kModifierShift, false, "01110", "4:1 31", 2 },
        { "shift backwards", 3, "00001", 5, 3, kModifierShift, false, "00111", "4:1 31", 5 },
        { "command removes a selected row", 3, "01010", 2, 4, kModifierCommand, false, "01000", "4:1 31", 2 },
        { "command adds a row", 3, "01000", 2, 5, kModifierCommand, false, "01001", "4:1 31", 5 },
        { "option makes the row the only one", 3, "11000", 1, 4, kModifierOption, false, "00010", "4:1 31", 4 },
        { "single mode: command on the selected row removes it", 1, "00100", 3, 3, kModifierCommand, false,
          "00000", "4:1 31", 3 },
        { "single mode: shift takes only the row", 1, "00100", 3, 5, kModifierShift, false, "00001", "4:1 31", 5 },
    };
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits("sel", c.before);
        v->SetSelectionMode(c.selectionMode);
        // Bits has just replaced the selection array without the view knowing, so the view counts
        // its rows again before one of them is made current.
        v->SynchronizeRowCount();
        v->SetCurrentRow(c.current);
        g->Take();
        GridClick click;
        click.modifiers = c.modifiers;
        click.isDouble = c.isDouble;
        v->CellMouseDown(1, c.row, click);
        EXPECT_EQ(BitsOf("sel"), c.after);
        EXPECT_EQ(g->Take(), c.events);
        EXPECT_EQ(v->GetCurrentRow(), c.currentAfter);
        // The arrays follow the click even where the view's current row does not: a control-click
        // on row 4 leaves the current row at 2 but moves the current element to 4. A click on row
        // 6, below the five rows, gives element 0.
        const int32_t element = c.row <= 5 ? c.row : 0;
        EXPECT_EQ(CurrentOf("aNumber"), element) << "the bound arrays' current element follows the click";
        EXPECT_EQ(CurrentOf("aText"), element);
    }
    // A column outside the list box is ignored.
    v->CellMouseDown(3, 1, GridClick {});
    // The columns run from 1 to 2, so 3 and 0 are the first numbers outside on either side;
    // neither may raise an event.
    v->CellMouseDown(0, 1, GridClick {});
    EXPECT_EQ(g->Take(), "");
}

// CLICKED OBJECT and Last click value read what the form kept of the last click in a
// list box: its variable, the cell (a header: row 0) and the click count; a form whose
// lists were never clicked answers a nil pointer, -1, 0 and -1.
TEST_F(FormGrid, TheLastListClickIsWhatTheClickedObjectCommandsRead)
{
    RegisterEntryCommands();
    // The service is replaced by a lambda that captures nothing, so the form has to reach it
    // through a static pointer.
    static VFormContext* sForm = nullptr;
    sForm = context.get();
    // Kept to be put back at the end; otherwise the service would go on answering with this test's
    // form after the form is gone.
    auto savedForm = TheFormRuntimeServices().CurrentEntryForm;
    TheFormRuntimeServices().CurrentEntryForm = [] { return sForm; };
    struct Read {
        std::string pointee;
        int32_t column, row, value;
    };
    // Calls the registered bodies of both commands and gathers their answers. The first writes its
    // pointer, column and row into three variables, the second returns its number as the call's
    // result.
    auto read = [] {
        cmdtest::CallBuilder clicked(kCmdClickedObject);
        clicked.Variable("vPtr").Variable("vColumn").Variable("vRow");
        RegisteredCommandBody(kCmdClickedObject)(clicked.Call());
        cmdtest::CallBuilder value(kCmdLastClickValue);
        value.Result(MakeLong(0));
        RegisteredCommandBody(kCmdLastClickValue)(value.Call());
        auto var = [](const char* name) {
            LanguageValueRecord v;
            GetVariable(kScopeProcess, PString(name), v, 0);
            return v;
        };
        auto number = [&](const char* name) {
            const LanguageValueRecord v = var(name);
            // A number may arrive in the variable as a real or as a long; both are brought to the
            // same type before they are compared.
            return v.type == kLvReal ? int32_t(v.Real()) : v.Long();
        };
        return Read { ReadPointer(var("vPtr")).name, number("vColumn"), number("vRow"), value.ResultValue().Long() };
    };
    Read none = read();
    EXPECT_EQ(none.pointee, "");
    EXPECT_EQ(none.column, -1);
    EXPECT_EQ(none.row, 0);
    EXPECT_EQ(none.value, -1);

    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    struct Case {
        const char* what;
        int32_t column, row;
        bool isDouble, header;
        int32_t value;
    } cases[] = {
        { "a cell", 2, 3, false, false, 1 },
        { "a double click", 1, 5, true, false, 2 },
        { "a header", 2, 0, false, true, 1 },
    };
    for (const Case& c : cases) {
        GridClick click;
        click.isDouble = c.isDouble;
        // Headers and cells have separate entry points in the view, yet both leave their click
        // where the two commands look, so the loop can read either kind in the same way.
        if (c.header)
            v->HeaderMouseDown(c.column, click);
        else
            v->CellMouseDown(c.column, c.row, click);
        const Read r = read();
        EXPECT_EQ(r.pointee, "sel") << c.what;
        EXPECT_EQ(r.column, c.column) << c.what;
        EXPECT_EQ(r.row, c.row) << c.what;
        EXPECT_EQ(r.value, c.value) << c.what;
    }
    TheFormRuntimeServices().CurrentEntryForm = savedForm;
    UnregisterEntryCommands();
}

TEST_F(FormGrid, TheArrowKeysMoveAndExtendTheSelection)
{
    // The toolbox key codes of the two arrows.
    auto codeOf = [](int32_t key) {
        for (uint32_t code = 0; code < 256; ++code) {
            TbEventRecord e {};
            e.message = code << 8;
            if (EventKeyCode(e) == key)
                return uint8_t(code);
        }
        return uint8_t(0);
    };
    const uint8_t kUp = codeOf(kKeyUp), kDown = codeOf(kKeyDown);
    ASSERT_NE(kUp, 0);
    ASSERT_NE(kDown, 0);
    struct Case {
        const char* what;
        const char* before;
        int32_t current;
        // The loop uses one index for keys and after, so both lists must have the same length.
        std::vector<std::pair<uint8_t, bool>> keys; // key, shift
        std::vector<std::string> after;             // the selection after each key
        // In the shift case the anchor is row 2. Two downs select rows 2 to 4 and move the current
        // row to 4; the up moves it back to 3 and drops row 4 from the selection. With no current
        // row, up starts at the last row and down at the first.
        int32_t currentAfter;
        const char* events;
    } cases[] = {
        { "down from row 2", "01000", 2, { { kDown, false } }, { "00100" }, 3, "31" },
        { "down on the last row does nothing", "00001", 5, { { kDown, false } }, { "00001" }, 5, "" },
        { "up with no current row takes the last row", "00000", 0, { { kUp, false } }, { "00001" }, 5, "31" },
        { "down with no current row takes row 1", "00000", 0, { { kDown, false } }, { "10000" }, 1, "31" },
        { "shift extends, then back toward the anchor shrinks", "01000", 2,
          { { kDown, true }, { kDown, true }, { kUp, true } }, { "01100", "01110", "01100" }, 3, "31 31 31" },
        { "up on row 1 does nothing", "10000", 1, { { kUp, false } }, { "10000" }, 1, "" },
    };
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits("sel", c.before);
        v->SynchronizeRowCount();
        v->SetCurrentRow(c.current);
        v->SetCurrentRow(c.current);
        g->Take();
        for (size_t i = 0; i < c.keys.size(); ++i) {
            TbEventRecord e {};
            e.what = kEventKeyDown;
            // An arrow is known by its key code in the second byte; the character byte stays 0.
            e.message = uint32_t(c.keys[i].first) << 8;
            e.modifiers = c.keys[i].second ? kModifierShift : 0;
            // The answer is 1 even where nothing moves: down on row 5 is taken by the list box
            // although neither the selection nor the log changes.
            EXPECT_EQ(g->KeyPress(e), 1) << "the arrows are the list box's";
            EXPECT_EQ(BitsOf("sel"), c.after[i]) << "after key " << i;
        }
        EXPECT_EQ(v->GetCurrentRow(), c.currentAfter);
        // Where the key moved nothing the arrays still have the element of an earlier case, so
        // they are compared only after an event.
        if (*c.events) {
            EXPECT_EQ(CurrentOf("aNumber"), c.currentAfter) << "the bound arrays follow the current row";
        }
        EXPECT_EQ(g->Take(), c.events);
    }
    TbEventRecord other {};
    other.what = kEventKeyDown;
    other.message = 'x';
    EXPECT_EQ(g->KeyPress(other), 0) << "other keys are not the list box's while browsing";
}

TEST_F(FormGrid, AHeaderClickSortsUnlessTheMethodAnswersAndControlOnlyRaises42)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->ShowHeaders(true, false);
    // Out of order on purpose, so a sort can be seen. The recording grid answers 0 to event 42,
    // and so the click goes on: the column is sorted upwards and 30 is raised after the sort
    // event's predecessor 42.
    Longs("aNumber", { 30, 10, 50, 20, 40 });
    v->HeaderMouseDown(1, GridClick {});
    EXPECT_EQ(g->Take(), "42:1 30:1");
    EXPECT_EQ(LongsOf("aNumber"), (std::vector<int32_t> { 10, 20, 30, 40, 50 }));

    Longs("aNumber", { 30, 10, 50, 20, 40 });
    // From here the grid answers 1 to event 42, as a method does that deals with the click itself.
    g->resultEvent = 42;
    g->result = 1;
    v->HeaderMouseDown(1, GridClick {});
    EXPECT_EQ(g->Take(), "42:1") << "a method answering non-zero keeps the order and raises no 30";
    EXPECT_EQ(LongsOf("aNumber"), (std::vector<int32_t> { 30, 10, 50, 20, 40 }));

    // The answer to 42 is 0 again, so the control key alone is what keeps the order and holds back
    // the 30.
    g->resultEvent = -1;
    GridClick control;
    control.modifiers = kModifierControl;
    v->HeaderMouseDown(2, control);
    EXPECT_EQ(g->Take(), "42:2");
    EXPECT_EQ(LongsOf("aNumber"), (std::vector<int32_t> { 30, 10, 50, 20, 40 }));
    for (uint8_t flag : v->ColumnFlags1())
        EXPECT_EQ(flag, 0) << "no header stays pressed";
}

TEST_F(FormGrid, AHeaderPressOnABorderSizesTheColumnAndADragMovesIt)
{
    struct Case {
        const char* what;
        // The columns are 100 pixels wide, with borders at 100 and 200. A press at most 3 pixels
        // from a border takes hold of it, and the column before the border grows by the distance
        // dragged: 103 to 133 makes 100 into 130, 97 to 117 makes it 120. A press at 104 is
        // already an ordinary click on column 2.
        int32_t press;   // content x in the header strip
        int32_t release;
        // With one locked column, column 1 cannot be dragged and no other column can be dropped
        // before it. Both attempts end as clicks, which raise 42 and 30.
        int32_t locked;
        const char* events;
        // Sizing stops at the limits of 40 and 150. Released at -150 the column would be 100 -
        // 250, below zero, and is kept at 40; released at 290 it would be 290 and is kept at 150.
        int32_t width1;  // column 1's own width after
        // The half of the column under the drop decides the place. 260 is past 250, the middle of
        // column 3, so column 1 goes behind it; 20 is before 50, the middle of column 1, so column
        // 3 goes in front. 140 lies in the left half of column 2, just where column 1 already
        // ends, so nothing moves.
        std::vector<std::string> order; // the arrays of the columns after
        // Where the column came from and where it went; 0 marks a case in which no move is
        // expected.
        int32_t from, to;
    } cases[] = {
        { "3 pixels right of the border sizes the column before it", 103, 133, 0, "33:1", 130,
          { "aNumber", "aText", "aThird" }, 0, 0 },
        { "3 pixels left of it sizes the column", 97, 117, 0, "33:1", 120, { "aNumber", "aText", "aThird" }, 0, 0 },
        { "not below the minimum", 100, -150, 0, "33:1", 40, { "aNumber", "aText", "aThird" }, 0, 0 },
        { "not above the maximum", 100, 290, 0, "33:1", 150, { "aNumber", "aText", "aThird" }, 0, 0 },
        { "4 pixels right of the border is a click that sorts", 104, 104, 0, "42:2 30:2", 100,
          { "aNumber", "aText", "aThird" }, 0, 0 },
        { "column 1 dropped right of column 3's middle goes last", 50, 260, 0, "32:3", 100,
          { "aText", "aThird", "aNumber" }, 1, 3 },
        { "column 3 dropped on column 1's left part goes first", 250, 20, 0, "32:1", 100,
          { "aThird", "aNumber", "aText" }, 3, 1 },
        { "a drag of 4 pixels is a click", 50, 54, 0, "42:1 30:1", 100, { "aNumber", "aText", "aThird" }, 0, 0 },
        { "a drop on the next border is no move", 50, 140, 0, "42:1 30:1", 100, { "aNumber", "aText", "aThird" }, 0,
          0 },
        { "a locked column stays", 50, 260, 1, "42:1 30:1", 100, { "aNumber", "aText", "aThird" }, 0, 0 },
        { "nothing goes before the locked columns", 250, 20, 1, "42:3 30:3", 100, { "aNumber", "aText", "aThird" }, 0,
          0 },
    };
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    Longs("aThird", { 5, 4, 3, 2, 1 });
    // A third column lets a move pass over another one, so the order after it tells a move from a
    // mere swap of neighbours.
    v->InsertColumns(3, 1);
    Bind(v, 3, "aThird");
    v->ShowHeaders(true, false);
    VCellScrolledView* strip = v->GetHeaderStrip();
    ASSERT_NE(strip, nullptr);
    // Column numbers change with a move, so the columns are told apart by the arrays bound to
    // them.
    auto arrays = [&] {
        std::vector<std::string> out;
        for (int32_t c = 1; c <= v->GetColumnCount(); ++c) {
            VText name;
            v->GetColumn(c)->GetVarData()->GetVariableName(name);
            std::u16string u = UnitsOf(name);
            out.emplace_back(u.begin(), u.end());
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Columns back in their order, 100 pixels each.
        const char* names[] = { "aNumber", "aText", "aThird" };
        // Restores the order left by the case before, one position at a time: it looks up where
        // the array for position k stands now and moves that column to k. After the order aText,
        // aThird, aNumber, for example, column 3 moves to 1 and the other two are then right
        // without a move.
        for (int32_t k = 1; k <= 3; ++k) {
            const std::vector<std::string> now = arrays();
            const int32_t at = int32_t(std::find(now.begin(), now.end(), names[k - 1]) - now.begin()) + 1;
            if (at != k)
                v->MoveColumn(at, k);
        }
        for (int32_t k = 1; k <= 3; ++k)
            v->SetColumnOwnWidth(k, 100);
        v->SetColumnWidthLimits(40, 150, 1);
        v->SetLockedColumns(c.locked);
        Longs("aNumber", { 10, 20, 30, 40, 50 });
        v->SynchronizeRowCount();
        g->Take();
        int32_t hx = 0, hy = 0;
        // The mouse is scripted in screen coordinates while the table and the click use the
        // strip's content, so the strip's origin is added to both ends of the drag.
        strip->GetScreenOrigin(&hx, &hy);
        const int16_t y = int16_t(hy + 5), x0 = int16_t(hx + c.press), x1 = int16_t(hx + c.release);
        formtest::ScriptedMouse::MoveTo(x0, y);
        // The whole path has to be scripted beforehand, because HeaderMouseDown follows the drag
        // within the one call. The button stays down through the middle point to the end, and the
        // last point, with false, lets it go there.
        formtest::ScriptedMouse mouse({ { x0, y }, { int16_t((x0 + x1) / 2), y }, { x1, y }, { x1, y, false } });
        int32_t column = 0, row = 0;
        // The handler is given the column under the press, not the one to be sized: at 103 that is
        // column 2, and the handler itself finds that the border belongs to column 1.
        v->CellAt(c.press, 0, &column, &row, true);
        GridClick click;
        click.x = c.press;
        v->HeaderMouseDown(column, click);
        EXPECT_EQ(g->Take(), c.events);
        EXPECT_EQ(v->GetColumnOwnWidth(1), c.width1);
        EXPECT_EQ(arrays(), c.order);
        int32_t from = -1, to = -1;
        v->GetLastColumnMove(&from, &to);
        if (c.from != 0) {
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(to, c.to);
            // Asked with 1, the command's version answers 0 and the same pair as the view. The
            // test of the row drags shows the other outcome, an answer of 1 with two zeros.
            EXPECT_EQ(g->GetMovedPositions(1, &from, &to), 0);
            EXPECT_EQ(from, c.from) << "the command's pair";
        }
        for (uint8_t flag : v->ColumnFlags1())
            EXPECT_EQ(flag, 0) << "no header stays pressed";
    }
}

TEST_F(FormGrid, SelectedRowsOfAListBoxThatIsNotTheCurrentObjectShowTheInactiveHighlight)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    VPainter* painter = window->GetPainter();
    // MapColorCode and the grid order the colour bytes differently. This exchanges the lowest byte
    // with the third and leaves the middle one, so 0x0000FF becomes 0xFF0000.
    auto rgb = [&](int32_t code) {
        const uint32_t ref = uint32_t(painter->MapColorCode(code));
        return int32_t(((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF));
    };
    EXPECT_FALSE(v->ShowsActiveSelection()) << "no entry makes it the current object";
    // The last argument is the row's own colour, -1 for none. On a selected row the highlight
    // takes the background, while a text colour of the row's own is kept and 0 is used without
    // one. On a row that is not selected its own background is shown.
    EXPECT_EQ(v->GetCellBackColor(*painter, true, -1), rgb(60));
    EXPECT_EQ(v->GetCellTextColor(*painter, true, 0x123456), 0x123456) << "the row's own text colour";
    EXPECT_EQ(v->GetCellTextColor(*painter, true, -1), 0);
    EXPECT_EQ(v->GetCellBackColor(*painter, false, 0x00FF00), 0x00FF00);
    // Gives back the painter taken from the window with GetPainter above.
    window->ReleasePainter();
}

TEST_F(FormGrid, TheHeaderUnderTheMouseIsHotUntilTheMouseLeavesTheHeaders)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->ShowHeaders(true, false);
    v->SetColumnOwnWidth(1, 100);
    VCellScrolledView* strip = v->GetHeaderStrip();
    int32_t hx = 0, hy = 0, wx = 0, wy = 0;
    strip->GetScreenOrigin(&hx, &hy);
    // MouseMoved takes points of the window. The strip's screen origin less that of the view's
    // parent is the strip's place in it, and the point is built with its vertical part first.
    v->GetParent()->GetScreenOrigin(&wx, &wy);
    // Points in the form window.
    auto at = [&](int32_t x, int32_t y) { return TbPoint { int16_t(hy - wy + y), int16_t(hx - wx + x) }; };
    struct Step {
        TbPoint where;
        int32_t hot;
        // A header shows 2 while it is hot and 0 otherwise. Column 1 is 100 pixels wide, so going
        // from x 20 to x 150 takes the 2 from header 1 and gives it to header 2; below the header
        // height both go back to 0.
        uint8_t states[2];
    } steps[] = {
        { at(20, 5), 1, { 2, 0 } },
        { at(150, 5), 2, { 0, 2 } },
        { at(150, v->GetColumnHeaderHeight(false) + 10), -1, { 0, 0 } },
        { at(30, 2), 1, { 2, 0 } },
    };
    for (const Step& s : steps) {
        g->MouseMoved(s.where);
        EXPECT_EQ(v->GetHotHeaderColumn(), s.hot);
        EXPECT_EQ(v->GetHeader(1)->GetDisplayState(), s.states[0]);
        EXPECT_EQ(v->GetHeader(2)->GetDisplayState(), s.states[1]);
    }
    // The last step left header 1 hot, so there is something for the leave to clear.
    g->MouseLeave();
    EXPECT_EQ(v->GetHotHeaderColumn(), -1);
    EXPECT_EQ(v->GetHeader(1)->GetDisplayState(), 0);
    v->ShowHeaders(false, false);
    // The same point as in the first step, so the switched-off headers are the only difference.
    g->MouseMoved(at(20, 5));
    EXPECT_EQ(v->GetHotHeaderColumn(), -1) << "no hot header without headers";
}

TEST_F(FormGrid, ARowDraggedToAnotherGapMovesInEveryArray)
{
    struct Case {
        const char* what;
        int32_t row;
        int32_t gap; // the gap the drag ends on: before row n
        std::vector<int32_t> numbers;
        // A move raises 34 in place of the 4 of a click, and 31 because the moved row becomes the
        // selection. A drag that ends on the row's own edge is treated as a click and raises 4:1
        // 31.
        const char* events;
        // Gaps are counted with the row still in its place. Row 3 to gap 6 ends as row 5, since
        // the rows below it close up by one; row 4 to gap 1 becomes row 1, as nothing above that
        // gap shifts. Two zeros mean no move.
        int32_t from, to;
    } cases[] = {
        { "row 3 onto its own lower gap is no move", 3, 4, { 10, 20, 30, 40, 50 }, "4:1 31", 0, 0 },
        { "row 3 to gap 6 goes to row 5", 3, 6, { 10, 20, 40, 50, 30 }, "34 31", 3, 5 },
        { "row 4 to gap 1 goes to row 1", 4, 1, { 40, 10, 20, 30, 50 }, "34 31", 4, 1 },
    };
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    VCellScrolledView* pane = v->GetActivePaneView();
    ASSERT_NE(pane, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Longs("aNumber", { 10, 20, 30, 40, 50 });
        Bits("sel", "00000");
        v->SynchronizeRowCount();
        // Longs and Bits put the arrays back without clearing the log, so events of the
        // preparation are dropped here.
        g->Take();
        int32_t px = 0, py = 0;
        pane->GetScreenOrigin(&px, &py);
        const int32_t h = v->GetDefaultRowHeight();
        const int16_t x = int16_t(px + 10);
        // The middle of the row, so that the press falls into the intended row whatever the row
        // height is.
        const int16_t start = int16_t(py + (c.row - 1) * h + h / 2);
        // A gap's drop point: the top of the row after it, or the lower half of the last
        // row for the gap after it (below the rows nothing is dropped).
        const int16_t end = int16_t(c.gap <= 5 ? py + (c.gap - 1) * h + 1 : py + 4 * h + 3 * h / 4);
        formtest::ScriptedMouse::MoveTo(x, start);
        // The drag is followed inside CellMouseDown, which therefore needs the way down, the end
        // point and the release laid out in advance.
        formtest::ScriptedMouse mouse({ { x, start }, { x, int16_t((start + end) / 2) }, { x, end }, { x, end, false } });
        v->CellMouseDown(1, c.row, GridClick {});
        EXPECT_EQ(LongsOf("aNumber"), c.numbers);
        EXPECT_EQ(g->Take(), c.events);
        int32_t from = -1, to = -1;
        v->GetLastRowMove(&from, &to);
        if (c.from != 0) {
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(to, c.to);
            EXPECT_TRUE(v->IsRowSelected(c.to)) << "the moved row is selected";
            EXPECT_EQ(v->GetCurrentRow(), c.to);
        }
    }
    // Starting from -1 shows that the zeros are written by the call and are not left over.
    int32_t from = -1, to = -1;
    EXPECT_EQ(g->GetMovedPositions(3, &from, &to), 1);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
}

TEST_F(FormGrid, ADelayedClickStartsTheEditAndLeavingEndsItWithoutStoring)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->GetColumn(2)->SetEnterable(true);
    // Row 2 is selected beforehand, so the click changes no selection bit. It logs 4 without 31
    // and leaves a delayed edit waiting.
    Bits("sel", "01000");
    v->SynchronizeRowCount();
    VCellScrolledView* pane = v->GetActivePaneView();
    int32_t px = 0, py = 0;
    pane->GetScreenOrigin(&px, &py);
    VRect cell;
    v->GetColumnRect(2, cell);
    const int32_t h = v->GetDefaultRowHeight();
    // A point in column 2 and halfway down row 2. The mouse must still be over this cell when the
    // time is up, because Idle looks at where it is before it starts the edit.
    const int16_t x = int16_t(px + cell.GetX() + 5), y = int16_t(py + h + h / 2);

    formtest::ScriptedMouse mouse({});
    formtest::ScriptedMouse::MoveTo(x, y);
    GridClick click;
    // The wait is counted from this time, which the event recorder keeps together with the cell.
    click.when = TbTicksGet();
    v->CellMouseDown(2, 2, click);
    EXPECT_EQ(g->Take(), "4:2") << "a click on the selected row";
    EXPECT_TRUE(v->TestFlag(VFormGridView::kDelayedEdit));
    ASSERT_NE(v->GetEventRecorder(), nullptr);
    EXPECT_EQ(v->GetEventRecorder()->Column(), 2) << "the recorder keeps the click for the delayed edit";
    EXPECT_EQ(v->GetEventRecorder()->Row(), 2);
    EXPECT_EQ(v->GetEventRecorder()->When(), click.when);
    v->Idle(0);
    EXPECT_FALSE(v->IsEditing()) << "not before the double-click time";
    // One tick beyond the double-click time, when a second press could no longer make the click a
    // double click; the Idle before this found the time not yet passed.
    mouse.AdvanceTicks(int32_t(TbDoubleClickTime()) + 1);
    v->Idle(0);
    EXPECT_EQ(g->Take(), "41:2 15:2");
    int32_t column = 0, row = 0;
    ASSERT_TRUE(v->GetEditCell(&column, &row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 2);

    uint8_t keys[32];
    g->GetFormKeys(keys);
    // The set is a map of 256 bits, key k in byte k / 8 at bit k % 8. Only key 3 is in it, so byte
    // 0 is 8 and the other bytes are 0.
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ((keys[k / 8] >> (k % 8)) & 1, k == 3 ? 1 : 0) << "key " << k << " while a cell is edited";

    v->LoseFocus(nullptr);
    EXPECT_EQ(g->Take(), "14:2") << "the edit ends without storing: no 20";
    EXPECT_FALSE(v->IsEditing());
    EXPECT_EQ(BitsOf("sel"), "01000");

    // A click elsewhere before the time is up drops the pending edit.
    v->CellMouseDown(2, 2, click);
    // Three rows further down. The click is used again with its old time, so the wait is already
    // over, and Idle finds the mouse off the cell and gives the edit up.
    formtest::ScriptedMouse::MoveTo(x, int16_t(y + 3 * h));
    v->Idle(0);
    EXPECT_FALSE(v->IsEditing());
    EXPECT_FALSE(v->TestFlag(VFormGridView::kDelayedEdit)) << "the time passed with the mouse elsewhere";
    // Select-all in single mode does nothing.
    g->Take();
    v->SetSelectionMode(1);
    // The answer equals the selection mode, 1 and then 3. Only the second call changes anything,
    // so the two calls together log a single 31 for all five rows.
    EXPECT_EQ(v->SelectAll(), 1);
    EXPECT_EQ(BitsOf("sel"), "01000");
    v->SetSelectionMode(3);
    EXPECT_EQ(v->SelectAll(), 3);
    EXPECT_EQ(BitsOf("sel"), "11111");
    EXPECT_EQ(g->Take(), "31");
}

TEST_F(FormGrid, AnEditedCellStoresWhatWasTypedOnReturnTabOrAClickAndKeepsItsValueOnEscape)
{
    struct Case {
        const char* what;
        int32_t column;
        const char* typed;
        int ending;               // a character, or -1 a click on row 4
        const char* endEvents;    // 17 and 28 of the typing left out
        std::vector<int32_t> numbers;
        std::vector<std::string> texts;
        bool refused = false;
    } cases[] = {
        { "Return stores the text", 2, "Zed", 13, "20:2 14:2", { 10, 20, 30, 40, 50 }, { "a", "Zed", "c", "d", "e" } },
        { "Enter stores too", 2, "Q", 3, "20:2 14:2", { 10, 20, 30, 40, 50 }, { "a", "Q", "c", "d", "e" } },
        { "Escape keeps the old value", 2, "Zed", 27, "14:2", { 10, 20, 30, 40, 50 }, { "a", "b", "c", "d", "e" } },
        { "Tab stores and edits the next cell", 2, "Zed", 9, "20:2 14:2 15:1", { 10, 20, 30, 40, 50 },
          { "a", "Zed", "c", "d", "e" } },
        { "the same text again is no change", 2, "b", 13, "14:2", { 10, 20, 30, 40, 50 }, { "a", "b", "c", "d", "e" } },
        { "a click on another row stores", 2, "Zed", -1, "20:2 14:2 4:2 31", { 10, 20, 30, 40, 50 },
          { "a", "Zed", "c", "d", "e" } },
        { "a number", 1, "77", 13, "20:1 14:1", { 10, 77, 30, 40, 50 }, { "a", "b", "c", "d", "e" } },
        { "a text that is no number is refused and told", 1, "xyz", 13, "14:1", { 10, 20, 30, 40, 50 },
          { "a", "b", "c", "d", "e" }, true },
    };
    std::vector<std::string> alerts;
    // The alert captures locals of this test, which is why the services are reset before the test
    // returns.
    TheValueCheckServices().Alert = [&](ConstStringPtr message) {
        alerts.emplace_back(reinterpret_cast<const char*>(message + 1), message[0]);
    };
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    // Characters go into the low byte of the message, without a key code.
    auto key = [&](uint8_t ch) {
        TbEventRecord e {};
        e.what = kEventKeyDown;
        e.message = ch;
        return g->KeyPress(e);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ending that stores changes the arrays, so both are filled again and no case sees the
        // value of the one before.
        Longs("aNumber", { 10, 20, 30, 40, 50 });
        Texts("aText", { "a", "b", "c", "d", "e" });
        Bits("sel", "01000");
        v->SynchronizeRowCount();
        alerts.clear();
        g->Take();
        ASSERT_TRUE(v->StartCellEditWithEvent(c.column, 2));
        EXPECT_EQ(g->Take(), "15:" + std::to_string(c.column));
        VGridInputTextBox* box = v->GetCellEditor();
        ASSERT_NE(box, nullptr) << "an editor is placed over the cell";
        EXPECT_TRUE(box->GetEditor()->IsFocused()) << "the editor has the focus, the edit goes on";
        ASSERT_TRUE(v->IsEditing());
        VText shown;
        box->GetEditor()->GetWholeText(shown);
        EXPECT_EQ(UnitsOf(shown), c.column == 1 ? u"20" : u"b") << "the cell's value, all selected";
        std::string typing;
        // Builds the log expected from the typing: Zed in column 2 gives 17:2 28:2 three times.
        // The cell's text starts out selected, so the first key replaces it and the stored text is
        // Zed, not Zed joined to the old b.
        for (const char* p = c.typed; *p; ++p) {
            EXPECT_EQ(key(uint8_t(*p)), 1);
            typing += std::string(typing.empty() ? "" : " ") + "17:" + std::to_string(c.column) + " 28:"
                + std::to_string(c.column);
        }
        EXPECT_EQ(g->Take(), typing) << "each key typed raises 17 before and 28 after the editor";
        if (c.ending >= 0) {
            uint8_t keys[32];
            g->GetFormKeys(keys);
            TbEventRecord e {};
            e.what = kEventKeyDown;
            e.message = uint8_t(c.ending);
            EXPECT_TRUE(g->KeepsKey(e)) << "the ending key is the list box's, not the window's";
            EXPECT_EQ(key(uint8_t(c.ending)), 1);
            std::string events = g->Take();
            // The ending key has its 17 like any other, but no 28 after it. With a one-digit
            // column that entry and its space take five characters, which are split off so that
            // the rest can be compared with the table.
            EXPECT_EQ(events.substr(0, 5), "17:" + std::to_string(c.column) + " ");
            EXPECT_EQ(events.substr(5), c.endEvents);
        } else {
            // The edit is brought to its end before the click is handled, so 20:2 and 14:2 stand
            // before the click's 4:2 and 31.
            v->CellMouseDown(2, 4, GridClick {});
            EXPECT_EQ(g->Take(), c.endEvents);
        }
        EXPECT_EQ(LongsOf("aNumber"), c.numbers);
        std::unique_ptr<VGridVarData> texts(Binding("aText"));
        for (int32_t i = 1; i <= 5; ++i) {
            std::unique_ptr<VValue> t(texts->GetValue(i));
            VText u;
            u.FromString(static_cast<const VString&>(*t));
            const std::string& want = c.texts[size_t(i - 1)];
            EXPECT_EQ(UnitsOf(u), std::u16string(want.begin(), want.end())) << "row " << i;
        }
        // The refused text xyz leaves 20 in the array, raises no event 20 and causes exactly one
        // alert; the cases that store or cancel cause none.
        EXPECT_EQ(alerts.size(), c.refused ? 1u : 0u);
        // Tab was pressed in column 2, the last one, so the edit goes on in column 1 of the next
        // row, where the value is 30. This second edit is closed with Escape, so the checks that
        // no edit is left hold for this case too.
        if (c.ending == 9) {
            int32_t column = 0, row = 0;
            ASSERT_TRUE(v->GetEditCell(&column, &row));
            EXPECT_EQ(column, 1);
            EXPECT_EQ(row, 3);
            ASSERT_NE(v->GetCellEditor(), nullptr);
            VText next;
            v->GetCellEditor()->GetEditor()->GetWholeText(next);
            EXPECT_EQ(UnitsOf(next), u"30");
            EXPECT_EQ(key(27), 1);
        }
        EXPECT_FALSE(v->IsEditing());
        EXPECT_EQ(v->GetCellEditor(), nullptr) << "the editor is gone with the edit";
        g->Take();
    }
    ResetValueCheckServices();
}

TEST_F(FormGrid, TheKeystrokeMethodsSeeTheKeyAndMayChangeOrDropIt)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    Bits("sel", "01000");
    v->SynchronizeRowCount();
    struct Case {
        const char* what;
        // What event 17 puts into the process's current key: -1 leaves the key as typed, X makes
        // both keys an X, and 0 drops both. In the last case the b shown is the cell's old text
        // and not the typed one.
        int16_t putBack;
        std::u16string text;
    } cases[] = {
        { "as typed", -1, u"ab" },
        { "changed by the method", 'X', u"XX" },
        { "dropped by the method", 0, u"b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
        g->keyFor17 = c.putBack;
        for (char ch : std::string("ab")) {
            TbEventRecord e {};
            e.what = kEventKeyDown;
            e.message = uint8_t(ch);
            g->KeyPress(e);
        }
        VText t;
        g->GetActiveTextEditor()->GetWholeText(t);
        EXPECT_EQ(UnitsOf(t), c.text);
        EXPECT_EQ(CurrentFormProcess().currentKey, 0) << "the slot is given back";
        g->keyFor17 = -1;
        // Ends the edit without storing, so the next case finds the cell with its b again.
        v->EndCellEditAndNotify(false);
        g->Take();
    }
}

TEST_F(FormGrid, TheArrowsStepThroughTheChoicesOfAnEditedCell)
{
    auto codeOf = [](int32_t key) {
        for (uint32_t code = 0; code < 256; ++code) {
            TbEventRecord e {};
            e.message = code << 8;
            if (EventKeyCode(e) == key)
                return uint8_t(code);
        }
        return uint8_t(0);
    };
    const uint8_t kUp = codeOf(kKeyUp), kDown = codeOf(kKeyDown);
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    struct Case {
        const char* what;
        std::u16string loaded;
        std::vector<uint8_t> keys;
        std::u16string shown;
        // Choices count from 1: Red, Green, Blue. Green is 2, so one down gives 3 and further
        // downs stay there. Other matches no item, so up begins at the last choice and down at the
        // first.
        int32_t choice;
    } cases[] = {
        { "down from the loaded item", u"Green", { kDown }, u"Blue", 3 },
        { "not past the last", u"Green", { kDown, kDown, kDown }, u"Blue", 3 },
        { "up stays on the first", u"Green", { kUp, kUp, kUp }, u"Red", 1 },
        { "up from no item is the last", u"Other", { kUp }, u"Blue", 3 },
        { "down from no item is the first", u"Other", { kDown }, u"Red", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VGridFormat format;
        // The box is used by itself here, with the view as its first argument but without an edit
        // started in a cell.
        VGridInputTextBoxWithDropDown box(v, true, true, { u"Red", u"Green", u"Blue" }, format);
        box.LoadValue(Text(c.loaded), format);
        // Loading a value does not count as a change; after the arrow keys the box reports itself
        // modified.
        EXPECT_FALSE(box.IsModified());
        for (uint8_t k : c.keys) {
            TbEventRecord e {};
            e.what = kEventKeyDown;
            e.message = uint32_t(k) << 8;
            // The box answers 0 for a key it takes, whereas KeyPress of the list box answers 1 for
            // one of its own.
            EXPECT_EQ(box.KeyDown(e), 0);
        }
        VText t;
        box.GetEditor()->GetWholeText(t);
        EXPECT_EQ(UnitsOf(t), c.shown);
        EXPECT_EQ(box.GetChoice(), c.choice);
        EXPECT_TRUE(box.IsModified());
    }
}

TEST_F(FormGrid, TheColumnsEntryFilterTakesOnlyTheCharactersItAllows)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    Bits("sel", "01000");
    v->SynchronizeRowCount();
    struct Case {
        const char* what;
        std::u16string filter;
        const char* typed;
        // The filter &9 lets only digits through, so a1b2 is stored as 12. The mask puts its own
        // dash between the pairs, so 1234 is stored as 12-34.
        std::u16string stored;
    } cases[] = {
        { "no filter", u"", "a1b2", u"a1b2" },
        { "digits only", u"&9", "a1b2", u"12" },
        { "a mask keeps its fixed characters", u"##-##", "1234", u"12-34" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v->GetColumn(2)->SetEntryFilter(c.filter);
        ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
        VGridInputTextBox* box = v->GetCellEditor();
        ASSERT_NE(box, nullptr);
        // With a mask the caret goes to the start, so that the digits fill the places from the
        // left; without one the old text is selected and the first accepted key replaces it.
        if (!c.filter.empty() && c.filter[0] == u'#') {
            box->GetEditor()->SetSelection(0, 0);
        } else {
            box->GetEditor()->SelectAll();
        }
        for (const char* p = c.typed; *p; ++p) {
            TbEventRecord e {};
            e.what = kEventKeyDown;
            e.message = uint8_t(*p);
            g->KeyPress(e);
        }
        TbEventRecord e {};
        e.what = kEventKeyDown;
        e.message = 13;
        g->KeyPress(e);
        std::unique_ptr<VGridVarData> texts(Binding("aText"));
        std::unique_ptr<VValue> t(texts->GetValue(2));
        VText u;
        u.FromString(static_cast<const VString&>(*t));
        EXPECT_EQ(UnitsOf(u), c.stored);
        g->Take();
        // The Return above stored into row 2, so the array is put back before the next filter is
        // tried.
        Texts("aText", { "a", "b", "c", "d", "e" });
    }
}

TEST_F(FormGrid, AnEditedCellLosingTheFocusToAnotherObjectKeepsItsValue)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    Bits("sel", "01000");
    v->SynchronizeRowCount();
    ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
    TbEventRecord e {};
    e.what = kEventKeyDown;
    // A typed Q makes the open text differ from the stored b, so a store on leaving would show
    // both as a 20 in the log and in the array.
    e.message = 'Q';
    g->KeyPress(e);
    g->Take();
    // The grid's own editor taking the focus is no loss.
    v->LoseFocus(v->GetCellEditor()->GetEditor());
    EXPECT_TRUE(v->IsEditing());
    EXPECT_EQ(g->Take(), "");
    // EndEntry reports success although the Q is given up; the array still has its b afterwards.
    EXPECT_TRUE(g->EndEntry(false));
    EXPECT_EQ(g->Take(), "14:2") << "leaving the list box ends the edit without storing it";
    std::unique_ptr<VGridVarData> texts(Binding("aText"));
    std::unique_ptr<VValue> t(texts->GetValue(2));
    VText u;
    u.FromString(static_cast<const VString&>(*t));
    EXPECT_EQ(UnitsOf(u), u"b");
    EXPECT_EQ(v->GetCellEditor(), nullptr);
    // A boolean column opens no text editor.
    Bits("flags", "10101");
    v->InsertColumns(3, 1);
    Bind(v, 3, "flags");
    v->SynchronizeRowCount();
    EXPECT_EQ(v->GetColumn(3)->CreateCellEditor(*v, 1), nullptr);

    // The list box going with an edit open leaves the window's focus on nothing of it.
    ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
    // The editor goes away with the grid, so its address is kept as a number: that can still be
    // compared afterwards, without using a pointer to an object that is gone.
    const auto editor = reinterpret_cast<uintptr_t>(v->GetCellEditor()->GetEditor());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(formWindow->GetFocus()), editor);
    grid.reset();
    EXPECT_NE(reinterpret_cast<uintptr_t>(formWindow->GetFocus()), editor);
    EXPECT_EQ(formWindow->GetFocus(), nullptr);
}

TEST_F(FormGrid, TheEditCommandsWorkInTheEditedCellAndAValidationStoresWhileTheEditGoesOn)
{
    // Whether paste is offered depends on the clipboard, so it is emptied before the first state
    // is read, and again at the end for the tests that follow.
    TbScrapClear();
    std::unique_ptr<VClipScrap> scrap;
    // A scrap object is made only when the program has none. A filled local pointer thus means
    // that the global one belongs to this test and has to be set to null before the object is
    // destroyed.
    if (gClipScrap == nullptr) {
        scrap = std::make_unique<VClipScrap>();
        gClipScrap = scrap.get();
    }
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    Bits("sel", "01000");
    v->SynchronizeRowCount();
    auto text = [&] {
        VText t;
        g->GetActiveTextEditor()->GetWholeText(t);
        return UnitsOf(t);
    };
    auto element = [&](int32_t row) {
        std::unique_ptr<VGridVarData> texts(Binding("aText"));
        std::unique_ptr<VValue> t(texts->GetValue(row));
        VText u;
        u.FromString(static_cast<const VString&>(*t));
        return UnitsOf(u);
    };
    // (cut, copy, paste, clear, select all) as the Edit menu would show them.
    auto states = [&] {
        // Each letter has a fixed place and a dash stands for a command that is off: xc-ka means
        // that cut, copy, clear and select-all are on and paste is off.
        VFormGridView::EditState s;
        g->GetEditCommandState(s);
        return std::string() + (s.cut ? 'x' : '-') + (s.copy ? 'c' : '-') + (s.paste ? 'v' : '-') +
               (s.clear ? 'k' : '-') + (s.selectAll ? 'a' : '-');
    };
    EXPECT_EQ(states(), "----a") << "browsing: only select-all";
    EXPECT_EQ(g->GetActiveTextEditor(), nullptr);
    // The commands go by number: 18 cuts, 20 pastes, 21 clears and 22 selects all. Without an
    // edited cell a cut is answered with false.
    EXPECT_FALSE(g->EditCommand(18)) << "no cut without an edited cell";
    ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
    ASSERT_NE(g->GetActiveTextEditor(), nullptr);
    EXPECT_EQ(text(), u"b");
    EXPECT_EQ(states(), "xc-ka") << "the cell's text selected, nothing on the clipboard";
    EXPECT_TRUE(g->EditCommand(18));
    EXPECT_EQ(text(), u"") << "cut takes the selected text";
    EXPECT_EQ(states(), "--vka") << "no selection left, the text on the clipboard";
    EXPECT_TRUE(g->EditCommand(20));
    EXPECT_TRUE(g->EditCommand(20));
    EXPECT_EQ(text(), u"bb") << "pasted twice";
    g->Take();
    // Validation stores the text and leaves the editor open. It compares with what was last
    // stored, so the second call also succeeds but raises no 20.
    EXPECT_TRUE(g->Validate(0));
    EXPECT_EQ(g->Take(), "20:2") << "the value typed so far is stored";
    EXPECT_EQ(element(2), u"bb");
    EXPECT_TRUE(v->IsEditing()) << "the edit goes on";
    EXPECT_TRUE(g->Validate(0));
    EXPECT_EQ(g->Take(), "") << "nothing new to store";
    EXPECT_TRUE(g->EditCommand(22));
    EXPECT_TRUE(g->EditCommand(21));
    EXPECT_EQ(text(), u"");
    TbEventRecord e {};
    e.what = kEventKeyDown;
    e.message = 13;
    g->KeyPress(e);
    // The log since the last Take: the 17 of Return, the store and the end of the edit. The two
    // commands before, 22 and 21, raised nothing of their own.
    EXPECT_EQ(g->Take(), "17:2 20:2 14:2");
    EXPECT_EQ(element(2), u"") << "the cleared text is stored at Return";
    if (scrap) {
        gClipScrap = nullptr;
        scrap.reset();
    }
    TbScrapClear();
}

TEST_F(FormGrid, AReferenceNamesTheListBoxItsColumnsOrItsHeadersAndTheirFontsFollow)
{
    // Written before Make, which builds the grid over this record; lb is then the name by which
    // references reach the list box itself.
    formrec::SetName(record, formrec::kNameOffset, Pascal("lb").data());
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->GetColumn(1)->SetName(u"cNumber");
    v->GetColumn(2)->SetName(u"cText");
    v->GetHeader(1)->SetName(u"hNumber");
    v->GetHeader(2)->SetName(u"hText");
    // The header's variable is given the name of column 2's array, so one reference by variable
    // reaches both the column and its header.
    v->GetHeader(2)->SetHeaderVariableName(Text(u"aText"), kGridScopeNotGiven);
    auto byName = [](const char* name) { return std::make_unique<VFormObjectRef>(nullptr, Pascal(name).data()); };
    auto byVariable = [](const char* name) { return std::make_unique<VFormObjectRef>(Pascal(name).data(), false); };
    struct Case {
        const char* what;
        std::unique_ptr<VFormObjectRef> ref;
        // The size of column 1, column 2, header 1, header 2 after 14 was asked for.
        int16_t sizes[4];
    };
    Case cases[] = {
        { "a column by its name", byName("cNumber"), { 14, 9, 9, 9 } },
        { "a header by its name", byName("hText"), { 9, 9, 9, 14 } },
        { "names with a wildcard", byName("c@"), { 14, 14, 9, 9 } },
        { "the list box names them all", byName("lb"), { 14, 14, 14, 14 } },
        { "a variable names the last column and its header", byVariable("aText"), { 9, 14, 9, 14 } },
        { "an interprocess variable of the same name is another", std::make_unique<VFormObjectRef>(
                                                                     Pascal("aText").data(), true),
          { 9, 9, 9, 9 } },
        { "a name of nothing", byName("other"), { 9, 9, 9, 9 } },
    };
    // Parts 0 and 1 are the two columns, parts 2 and 3 the two headers, so part 3 reads header 2.
    auto sizeOf = [&](int32_t part) {
        VGridFont f;
        if (part < 2)
            v->GetColumn(part + 1)->GetEffectiveFont(f);
        else
            v->GetHeader(part - 1)->GetEffectiveFont(f);
        return f.size;
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing an unset font under the size mask alone takes back the 14 of the case before; a
        // part that the next reference misses then shows 9.
        VGridFont reset;
        for (int32_t k = 1; k <= 2; ++k) {
            v->GetColumn(k)->SetFont(reset, kGridFontSize);
            v->GetHeader(k)->SetFont(reset, kGridFontSize);
        }
        g->SetFontSizeByRef(14, c.ref.get());
        for (int32_t part = 0; part < 4; ++part)
            EXPECT_EQ(sizeOf(part), c.sizes[part]) << "part " << part;
    }

    // Style, alignment, colours on one column.
    auto column2 = byName("cText");
    // The bits are kept as given, 1 | 4 is read back as 5. The alignment is translated: 9 is asked
    // for, the font holds 2, and reading by reference gives 9 again.
    g->SetFontStyleByRef(1 | 4, column2.get());
    g->SetAlignmentByRef(9, column2.get());
    g->SetColorIndicesByRef(-1, 0, -1, column2.get());
    VGridFont f;
    v->GetColumn(2)->GetEffectiveFont(f);
    EXPECT_EQ(f.style, 5);
    EXPECT_EQ(f.alignment, 2);
    EXPECT_EQ(g->GetAlignmentByRef(column2.get()), 9);
    EXPECT_EQ(g->GetAlignmentByRef(byName("cNumber").get()), 0);
    EXPECT_EQ(v->GetColumn(2)->RowColors().evenColor, 0xFFFFFF) << "palette colour 0 is white";
    EXPECT_EQ(v->GetColumn(2)->RowColors().oddColor, -1) << "a negative colour stays";

    // Titles go to headers only.
    g->SetTitleByRef(Text(u"Number"), byName("cNumber").get());
    EXPECT_EQ(v->GetHeader(1)->GetTitle(), u"");
    g->SetTitleByRef(Text(u"Number"), byName("hNumber").get());
    EXPECT_EQ(v->GetHeader(1)->GetTitle(), u"Number");

    // Enterability: switching the edited column off ends its edit unstored.
    Bits("sel", "01000");
    v->SynchronizeRowCount();
    ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
    g->Take();
    g->SetEnterableByRef(false, column2.get());
    EXPECT_EQ(g->Take(), "14:2");
    EXPECT_FALSE(v->GetColumn(2)->GetEnterable());
    EXPECT_TRUE(v->GetColumn(1)->GetEnterable());

    // Filters for one column or all; choice lists for columns only.
    g->SetFilterByRef(Text(u"&9"), column2.get());
    EXPECT_EQ(v->GetColumn(2)->GetEntryFilter(), u"&9");
    EXPECT_EQ(v->GetColumn(1)->GetEntryFilter(), u"");
    // Unlike the column reference before, the list box's own name sets the filter on column 1 too,
    // which had none until now.
    g->SetFilterByRef(Text(u"&a"), byName("lb").get());
    EXPECT_EQ(v->GetColumn(1)->GetEntryFilter(), u"&a");
    g->SetChoiceListByRef(7, byName("lb").get());
    EXPECT_EQ(v->GetColumn(1)->GetChoiceList(), -1) << "the list box itself names no column for a choice list";
    g->SetChoiceListByRef(7, column2.get());
    EXPECT_EQ(v->GetColumn(2)->GetChoiceList(), 7);
    // A negative list number takes the list away: -5 is kept as -1, the same answer a column
    // without a list gives.
    g->SetChoiceListByRef(-5, column2.get());
    EXPECT_EQ(v->GetColumn(2)->GetChoiceList(), -1);
}

TEST_F(FormGrid, AnEditNamesItsColumnsVariableAndOtherwiseTheListBoxsOwn)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    auto pointed = [&] {
        // Byte 2 of the record is the length of the variable's name and the characters begin at
        // byte 3. A refused call is turned into the word none, so it can be compared like a name.
        uint8_t record[kGridVariableRefSize] = {};
        if (!g->GetVariablePointer(record))
            return std::string("none");
        return std::string(reinterpret_cast<const char*>(record + 3), record[2]);
    };
    EXPECT_EQ(pointed(), "sel");
    Bits("sel", "01000");
    v->SynchronizeRowCount();
    ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
    EXPECT_EQ(pointed(), "aText") << "the edited column's variable";
    // With the edit over, the pointer goes back from the column's array to the selection variable.
    v->EndCellEditAndNotify(false);
    EXPECT_EQ(pointed(), "sel");
}

// The list box's events run through its frame: while one runs, the variable it concerns
// is the list box's variable pointer (the clicked column's for 4, none for 31).
class ProbeGrid : public VFormGrid {
public:
    using VFormGrid::VFormGrid;
    std::string seen;

protected:
    // This replaces only the running of the method. The grid's own way of raising events stays in
    // use, and it is what sets the variable pointer around this call; asking for the pointer here
    // catches it while the event lasts.
    int32_t RunObjectEvent(int16_t event) override
    {
        uint8_t record[kGridVariableRefSize] = {};
        const std::string name =
            GetVariablePointer(record) ? std::string(reinterpret_cast<const char*>(record + 3), record[2]) : "none";
        seen += (seen.empty() ? "" : " ") + std::to_string(event) + ":" + name;
        return 0;
    }
};

TEST_F(FormGrid, WhileAnEventRunsTheListBoxPointsAtTheVariableItConcerns)
{
    // Built here and not with Make, whose recording grid replaces FireEvent without going on to
    // the base class, so that RunObjectEvent would not be reached from there.
    auto probe = std::make_unique<ProbeGrid>(context.get(), record, 1);
    VFormGridView* v = probe->GetView();
    v->InsertColumns(1, 2);
    Longs("aNumber", { 10, 20, 30 });
    Texts("aText", { "a", "b", "c" });
    Bind(v, 1, "aNumber");
    Bind(v, 2, "aText");
    Bits("sel", "000");
    probe->AttachToWindow();
    GridClick click;
    v->CellMouseDown(2, 1, click);
    EXPECT_EQ(probe->seen, "4:aText 31:sel");
    uint8_t after[kGridVariableRefSize] = {};
    ASSERT_TRUE(probe->GetVariablePointer(after));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after + 3), after[2]), "sel") << "after the events, its own";
    probe.reset();
}

TEST_F(FormGrid, GoingToARowOfAColumnEditsItsCellOrSelectsTheRow)
{
    formrec::SetName(record, formrec::kNameOffset, Pascal("lb").data());
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    // A third, boolean column is needed because going to one of its rows cannot open a text editor
    // and has to do something else.
    Bits("flags", "10101");
    v->InsertColumns(3, 1);
    Bind(v, 3, "flags");
    v->SynchronizeRowCount();
    VFormObjectRef texts(Pascal("aText").data(), false);
    VFormObjectRef flags(Pascal("flags").data(), false);
    VFormObjectRef lb(nullptr, Pascal("lb").data());
    g->GoToRow(3, &lb);
    EXPECT_FALSE(v->IsEditing()) << "only a column reference acts";
    g->GoToRow(3, &texts);
    EXPECT_EQ(g->Take(), "") << "no event";
    int32_t column = 0, row = 0;
    ASSERT_TRUE(v->GetEditCell(&column, &row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 3);
    EXPECT_NE(v->GetCellEditor(), nullptr);
    EXPECT_EQ(CurrentOf("aText"), 3);
    // Row 0 is taken as row 1. The edit open in row 3 is left on the way, which logs its 14 and no
    // 20, as nothing was typed.
    g->GoToRow(0, &texts);
    ASSERT_TRUE(v->GetEditCell(&column, &row));
    EXPECT_EQ(row, 1) << "row 0 is row 1, the edit of row 3 ended";
    EXPECT_EQ(g->Take(), "14:2");
    // Since the cell has no editor, row 4 is selected and made current instead.
    g->GoToRow(4, &flags);
    EXPECT_FALSE(v->IsEditing()) << "a boolean column is not edited as text";
    EXPECT_EQ(BitsOf("sel"), "00010");
    EXPECT_EQ(v->GetCurrentRow(), 4);
    // The current row is 4 from the step before, so -1 opens the edit there.
    g->GoToRow(-1, &texts);
    ASSERT_TRUE(v->GetEditCell(&column, &row));
    EXPECT_EQ(row, 4) << "a negative row is the list box's current row";
}

TEST_F(FormGrid, AColumnsFormatIsSetAndReadAsTextByItsData)
{
    formrec::SetName(record, formrec::kNameOffset, Pascal("lb").data());
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    Bits("flags", "10101");
    LanguageValueRecord dates;
    // Declared with five elements, so that it has as many rows as the arrays of the other columns.
    ASSERT_TRUE(DeclareArray(dates, kLvDate, 5, true, 0, false));
    ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal("aDate").data(), dates));
    v->InsertColumns(3, 2);
    Bind(v, 3, "flags");
    Bind(v, 4, "aDate");
    struct Case {
        const char* what;
        const char* variable;
        std::u16string text;
        // In these cases the text read back is the text set, whatever the column keeps in between.
        // For a date the text is one character whose code is the number of the format, here 4.
        std::u16string readBack;
    } cases[] = {
        { "a number format", "aNumber", u"###.00", u"###.00" },
        { "a text format", "aText", u">", u">" },
        { "two labels of a boolean", "flags", u"Yes;No", u"Yes;No" },
        { "a check box's title", "flags", u"Done", u"Done" },
        { "a date's format number", "aDate", std::u16string(1, char16_t(4)), std::u16string(1, char16_t(4)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VFormObjectRef ref(Pascal(c.variable).data(), false);
        g->SetFormatByRef(Text(c.text), &ref);
        VText out;
        g->GetFormatByRef(out, &ref);
        EXPECT_EQ(UnitsOf(out), c.readBack);
    }
    // The flags column still has the last text it was given, Done, when its format is read here.
    VGridFormat f;
    v->GetColumn(3)->GetEffectiveFormat(f);
    EXPECT_EQ(f.booleanDisplay, 2) << "a text without a semicolon is a check box's title";
    VFormObjectRef labels(Pascal("flags").data(), false);
    g->SetFormatByRef(Text(u"On;Off"), &labels);
    // The text is split at the semicolon: On before it becomes the true label, Off after it the
    // false one, and the display changes from 2 to 1.
    v->GetColumn(3)->GetEffectiveFormat(f);
    EXPECT_EQ(f.booleanDisplay, 1);
    EXPECT_EQ(f.trueText, u"On");
    EXPECT_EQ(f.falseText, u"Off");
}

TEST_F(FormGrid, ColumnsAreInsertedDeletedAndSortedByTheListBoxsReference)
{
    formrec::SetName(record, formrec::kNameOffset, Pascal("lb").data());
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->ShowHeaders(true, false);
    VFormObjectRef lb(nullptr, Pascal("lb").data());
    // Names no part of this list box. The commands are tried with it as well, and each must then
    // change nothing and answer 0 where it answers at all.
    VFormObjectRef other(nullptr, Pascal("other").data());
    Longs("aNew", { 3, 1, 2, 5, 4 });
    g->InsertColumn(1, Text(u"cNew"), Text(u"hNew"), Text(u"aNew"), kGridScopeNotGiven, Text(u"vNew"),
        kGridScopeNotGiven, &other);
    EXPECT_EQ(g->GetColumnCount(&lb), 2) << "another name inserts nothing";
    EXPECT_EQ(g->GetColumnCount(&other), 0);
    g->InsertColumn(0, Text(u"cNew"), Text(u"hNew"), Text(u"aNew"), kGridScopeNotGiven, Text(u"vNew"),
        kGridScopeNotGiven, &lb);
    ASSERT_EQ(g->GetColumnCount(&lb), 3);
    EXPECT_EQ(v->GetColumn(1)->GetName(), u"cNew") << "position 0 is the first";
    EXPECT_EQ(v->GetHeader(1)->GetName(), u"hNew");
    EXPECT_EQ(v->GetColumnOwnWidth(1), 120);
    // A column inserted by the command gets a width of 120 and limits of 10 and 360 without being
    // asked for them.
    int16_t lo = 0, hi = 0;
    v->GetColumnWidthLimits(&lo, &hi, 1, false);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 360);
    EXPECT_NE(TypeOf("vNew"), kLvUndefined) << "the header's variable is made";
    g->InsertColumn(99, Text(u"cEnd"), Text(u"hEnd"), Text(u"aNumber"), kGridScopeNotGiven, Text(u""),
        kGridScopeNotGiven, &lb);
    EXPECT_EQ(g->GetColumnCount(&lb), 4);
    EXPECT_EQ(v->GetColumn(4)->GetName(), u"cEnd") << "past the end appends";

    // Column 1 is sorted with order 2, downwards. Its values 3, 1, 2, 5, 4 stood beside 10 to 50,
    // so 5 brings 40 with it, 4 brings 50, 3 brings 10, 2 brings 30 and 1 brings 20.
    g->SortByColumns({ 1 }, { 2 }, &lb);
    EXPECT_EQ(LongsOf("aNew"), (std::vector<int32_t> { 5, 4, 3, 2, 1 }));
    EXPECT_EQ(LongsOf("aNumber"), (std::vector<int32_t> { 40, 50, 10, 30, 20 })) << "the other columns follow";
    EXPECT_EQ(v->GetSortedColumn(), 1);
    g->SortByColumns({ 2 }, { 1 }, &other);
    EXPECT_EQ(LongsOf("aNumber"), (std::vector<int32_t> { 40, 50, 10, 30, 20 }));

    g->DeleteColumn(2, 2, &other);
    EXPECT_EQ(g->GetColumnCount(&lb), 4);
    // The arguments are a position and a count. Of the four columns the second and third go, and
    // cEnd moves up from 4 to 2.
    g->DeleteColumn(2, 2, &lb);
    EXPECT_EQ(g->GetColumnCount(&lb), 2);
    EXPECT_EQ(v->GetColumn(2)->GetName(), u"cEnd");
    g->DeleteColumn(5, 1, &lb);
    EXPECT_EQ(g->GetColumnCount(&lb), 2) << "a position past the last deletes nothing";

    // The first argument picks the fact asked for: 0 whether headers are shown, 1 their height, 2
    // and 4 whether the horizontal and the vertical bar are shown, 3 and 5 their sizes, 7 the
    // vertical scroll position. 99 is answered with 0, and so is a reference that names something
    // else.
    EXPECT_EQ(g->GetScrollInfo(0, &lb), 1) << "headers shown";
    EXPECT_EQ(g->GetScrollInfo(1, &lb), v->GetColumnHeaderHeight(false));
    EXPECT_EQ(g->GetScrollInfo(0, &other), 0);
    EXPECT_EQ(g->GetScrollInfo(99, &lb), 0);
    // Sixty rows are more than the list box can show at once, so scrolling to the last one gives a
    // position above 0 to read later.
    Longs("aNew", std::vector<int32_t>(60, 1));
    Longs("aNumber", std::vector<int32_t>(60, 2));
    g->ScrollToRow(60, false);
    g->Synchronize();
    EXPECT_EQ(g->GetScrollInfo(4, &lb), 0) << "no vertical bar";
    // The first value is for the horizontal bar and the second for the vertical one. 3 and 1 show
    // only the vertical bar; after 1 and 9 both are shown.
    g->SetScrollbarsByRef(3, 1, &other);
    EXPECT_EQ(g->GetScrollInfo(4, &lb), 0) << "another name shows nothing";
    g->SetScrollbarsByRef(3, 1, &lb);
    EXPECT_EQ(g->GetScrollInfo(4, &lb), 1) << "the vertical bar shown";
    EXPECT_EQ(g->GetScrollInfo(2, &lb), 0) << "3 leaves the horizontal bar as it was";
    g->SetScrollbarsByRef(1, 9, &lb);
    EXPECT_EQ(g->GetScrollInfo(2, &lb), 1);
    EXPECT_GT(g->GetScrollInfo(3, &lb), 0) << "the bar's height";
    EXPECT_EQ(g->GetScrollInfo(4, &lb), 1);
    EXPECT_GT(g->GetScrollInfo(5, &lb), 0);
    EXPECT_EQ(g->GetScrollInfo(7, &lb), v->GetActivePaneView()->GetScrollY());
    EXPECT_GT(g->GetScrollInfo(7, &lb), 0);
}

TEST_F(FormGrid, RowCommandsKeepTheirLimitsAndTheScrollWaitsForTheNextUpdate)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    // The style array belongs to no column but has one element per row, so inserts and deletes
    // must keep it in step. A new row gets -255 there and 0 in the numbers.
    Longs("style", { 1, 2, 3, 4, 5 });
    v->SetRowStyleVariable(VGridView::kRowStyle, Text(u"style"));
    v->SynchronizeRowCount();
    struct Case {
        const char* what;
        bool insert;
        int32_t row;
        // The arrays are not refilled between the cases, so each starts from the result of the one
        // before: five rows become six and then seven, three refused calls leave seven, and the
        // last delete leaves six. That is why 8 is the first row past the end when it is tried.
        std::vector<int32_t> numbers;
        std::vector<int32_t> style;
    } cases[] = {
        { "insert at 0 is at row 1", true, 0, { 0, 10, 20, 30, 40, 50 }, { -255, 1, 2, 3, 4, 5 } },
        { "insert past the end appends", true, 99, { 0, 10, 20, 30, 40, 50, 0 }, { -255, 1, 2, 3, 4, 5, -255 } },
        { "a negative insert does nothing", true, -1, { 0, 10, 20, 30, 40, 50, 0 }, { -255, 1, 2, 3, 4, 5, -255 } },
        { "delete 0 does nothing", false, 0, { 0, 10, 20, 30, 40, 50, 0 }, { -255, 1, 2, 3, 4, 5, -255 } },
        { "delete past the end does nothing", false, 8, { 0, 10, 20, 30, 40, 50, 0 }, { -255, 1, 2, 3, 4, 5, -255 } },
        { "delete row 1", false, 1, { 10, 20, 30, 40, 50, 0 }, { 1, 2, 3, 4, 5, -255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.insert)
            g->InsertRow(c.row);
        else
            g->DeleteRow(c.row);
        EXPECT_EQ(LongsOf("aNumber"), c.numbers);
        EXPECT_EQ(LongsOf("style"), c.style);
        EXPECT_EQ(int32_t(BitsOf("sel").size()), int32_t(c.numbers.size()));
        EXPECT_EQ(g->GetRowCount(), int32_t(c.numbers.size()));
    }

    // The arrays grow by a method; the scroll asked for right after counts the new rows.
    std::vector<int32_t> many(40, 7);
    Longs("aNumber", many);
    Texts("aText", std::vector<std::string>(40, "x"));
    // The view still counts six rows when row 40 is asked for. The request is kept, and
    // Synchronize first counts the new rows and then scrolls; done at once, row 40 would not
    // exist.
    g->ScrollToRow(40, false);
    VCellScrolledView* pane = v->GetActivePaneView();
    EXPECT_EQ(pane->GetScrollY(), 0) << "nothing scrolls before the update";
    EXPECT_TRUE(g->Synchronize());
    EXPECT_EQ(v->GetRowCount(), 40);
    EXPECT_GT(pane->GetScrollY(), 0) << "the last of the 40 rows is brought into view";
    // True was the answer for an update that had a scroll to carry out; the second one finds
    // nothing waiting.
    EXPECT_FALSE(g->Synchronize()) << "the deferred scroll ran once";
}

// What the list-box commands reach by a reference: a column or a header names the list
// box for its column widths and scrolls, the row commands want the list box itself, a
// header scrolls nothing; the arrays of the list box read back its names and variables.
TEST_F(FormGrid, WidthsScrollsAndArraysFollowWhatTheReferenceNames)
{
    formrec::SetName(record, formrec::kNameOffset, Pascal("lb").data());
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->GetColumn(1)->SetName(u"cNumber");
    v->GetColumn(2)->SetName(u"cText");
    v->GetHeader(2)->SetName(u"hText");
    // The two signs in front mark an interprocess variable. They are not part of the name read
    // back later, which is vTitle with scope 2.
    v->GetHeader(2)->SetHeaderVariableName(Text(u"<>vTitle"), kGridScopeNotGiven);
    Longs("style", { 1, 2, 3, 4, 5 });
    v->SetRowStyleVariable(VGridView::kRowStyle, Text(u"style"));
    v->SetColumnOwnWidth(1, 50);
    v->SetColumnOwnWidth(2, 60);
    auto byName = [](const char* name) { return std::make_unique<VFormObjectRef>(nullptr, Pascal(name).data()); };
    struct Case {
        const char* what;
        const char* name;
        bool byVariable;
        bool matches;       // the form's walk finds the list box
        // The list box itself answers 0 although both its columns have just taken the 77, because
        // a width is a property of a column; a header answers with the width of its column.
        int32_t widthRead;  // the width answered, after 77 was asked for
        int32_t widths[2];  // the columns' widths then
    } cases[] = {
        { "the list box: every column, no width of its own", "lb", false, true, 0, { 77, 77 } },
        { "the list box by its variable", "sel", true, true, 0, { 77, 77 } },
        { "a column", "cText", false, true, 77, { 50, 77 } },
        { "a column by its array", "aNumber", true, true, 77, { 77, 60 } },
        { "a header: its column", "hText", false, true, 77, { 50, 77 } },
        { "nothing of it", "other", false, false, 0, { 50, 60 } },
        { "an interprocess variable of the list box's name", "<>sel", true, false, 0, { 50, 60 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Widths of 50 and 60 differ from each other and from 77, so the result shows which of the
        // two columns was reached.
        v->SetColumnOwnWidth(1, 50);
        v->SetColumnOwnWidth(2, 60);
        std::unique_ptr<VFormObjectRef> ref;
        // A table name beginning with the two signs becomes an interprocess reference: the signs
        // are skipped and the flag is set. Such a sel is a different variable from the list box's
        // own, so it matches nothing.
        if (!c.byVariable)
            ref = byName(c.name);
        else if (c.name[0] == '<')
            ref = std::make_unique<VFormObjectRef>(Pascal(c.name + 2).data(), true);
        else
            ref = std::make_unique<VFormObjectRef>(Pascal(c.name).data(), false);
        EXPECT_EQ(g->MatchesRef(ref.get()), c.matches);
        g->SetColumnWidthByRef(77, ref.get());
        EXPECT_EQ(g->GetColumnWidthByRef(ref.get()), c.widthRead);
        EXPECT_EQ(v->GetColumnOwnWidth(1), c.widths[0]);
        EXPECT_EQ(v->GetColumnOwnWidth(2), c.widths[1]);
    }

    // The row height wants the list box itself; 0 is refused.
    const int32_t height = g->GetRowHeight(byName("lb").get());
    EXPECT_GT(height, 0);
    g->SetRowHeight(31, byName("cText").get());
    EXPECT_EQ(g->GetRowHeight(byName("lb").get()), height) << "a column is not the list box";
    EXPECT_EQ(g->GetRowHeight(byName("cText").get()), 0);
    g->SetRowHeight(0, byName("lb").get());
    EXPECT_EQ(g->GetRowHeight(byName("lb").get()), height);
    g->SetRowHeight(31, byName("lb").get());
    EXPECT_EQ(g->GetRowHeight(byName("lb").get()), 31);
    EXPECT_EQ(v->GetDefaultRowHeight(), 31);

    // A header scrolls nothing; a column defers the scroll to the next update.
    std::vector<int32_t> many(40, 7);
    Longs("aNumber", many);
    Texts("aText", std::vector<std::string>(40, "x"));
    Longs("style", many);
    VCellScrolledView* pane = v->GetActivePaneView();
    g->ScrollToRowByRef(40, false, byName("hText").get());
    // The update after the refused request shows that the header's scroll was dropped and not
    // merely put off.
    g->Synchronize();
    EXPECT_EQ(pane->GetScrollY(), 0);
    g->ScrollToRowByRef(40, false, byName("cNumber").get());
    EXPECT_EQ(pane->GetScrollY(), 0) << "nothing before the update";
    g->Synchronize();
    EXPECT_GT(pane->GetScrollY(), 0);

    ListBoxArrayLists lists;
    EXPECT_FALSE(g->GetArrays(lists, byName("cText").get())) << "a column is not the list box";
    ASSERT_TRUE(g->GetArrays(lists, byName("lb").get()));
    // The lists run in step with the columns, one entry for each. Header 1 was given no name and
    // still has its place, as an empty string, so hText stays at the second position.
    EXPECT_EQ(lists.columnNames, (std::vector<std::string> { "cNumber", "cText" }));
    EXPECT_EQ(lists.headerNames, (std::vector<std::string> { "", "hText" }));
    ASSERT_EQ(lists.columnVariables.size(), 2u);
    EXPECT_EQ(lists.columnVariables[1].name, "aText");
    EXPECT_EQ(lists.columnVariables[1].scope, 1);
    ASSERT_EQ(lists.headerVariables.size(), 2u);
    EXPECT_EQ(lists.headerVariables[1].name, "vTitle");
    EXPECT_EQ(lists.headerVariables[1].scope, 2) << "an interprocess header variable";
    ASSERT_EQ(lists.rowArrays.size(), 3u);
    EXPECT_EQ(lists.rowArrays[0].name, "style");
    EXPECT_EQ(lists.rowArrays[1].name, "") << "no colour array";
    // A hidden column keeps its place in the lists and is told apart only by the false in
    // columnsShown.
    v->SetColumnVisible(1, false);
    ASSERT_TRUE(g->GetArrays(lists, byName("lb").get()));
    EXPECT_EQ(lists.columnsShown, (std::vector<bool> { false, true }));
}

// A click in the box of an in-cell check box turns its value and raises 20; a click
// beside the box, or in a column that is not enterable, is a plain click.
TEST_F(FormGrid, AClickInAnInCellCheckBoxTurnsItsValue)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->InsertColumns(3, 2);
    Bits("aFlag", "01000");
    Longs("aState", { 0, 1, 2, 5, 0 });
    Bind(v, 3, "aFlag");
    Bind(v, 4, "aState");
    VGridFormat box;
    // There are two ways to get a check box in a cell: a boolean column through the display 2 of
    // its format, and a column of numbers through its numeric display, which makes a box with
    // three states.
    box.booleanDisplay = 2;
    v->GetColumn(3)->SetFormat(box, kGridFormatBoolean);
    v->GetColumn(4)->SetNumericDisplay(2);
    for (int32_t c = 3; c <= 4; ++c)
        v->GetColumn(c)->SetEnterable(true);
    v->SynchronizeRowCount();
    // Clicks at dx pixels from the left edge of the box: 2 is inside it and 40 is beside it. The
    // box is worked out from the cell with the view's own CheckBoxRect, so the test does not
    // depend on where it is placed.
    auto boxClick = [&](int32_t column, int32_t row, int32_t dx) {
        VRect cell;
        v->GetCellRect(column, row, cell, false);
        const VRect r = VFormGridView::CheckBoxRect(cell);
        GridClick click;
        click.cellX = r.x + dx;
        click.cellY = r.y + r.height / 2;
        g->Take();
        v->CellMouseDown(column, row, click);
    };
    struct Case {
        const char* what;
        int32_t column, row, dx;
        const char* flags;
        // Each case goes on from the arrays the one before left. A three-state box goes from 1 to
        // 2 and from 2 to 0, and a value that is none of its states, the 5 here, becomes 0.
        std::vector<int32_t> states;
        const char* events;
    } cases[] = {
        { "a box turns on", 3, 1, 2, "11000", { 0, 1, 2, 5, 0 }, "20:3" },
        { "and off; the old value in element 0", 3, 2, 2, "10000", { 0, 1, 2, 5, 0 }, "20:3" },
        { "a three-state box: 1 to 2", 4, 2, 2, "10000", { 0, 2, 2, 5, 0 }, "20:4" },
        { "2 to 0", 4, 3, 2, "10000", { 0, 2, 0, 5, 0 }, "20:4" },
        { "any other value to 0", 4, 4, 2, "10000", { 0, 2, 0, 0, 0 }, "20:4" },
        { "beside the box: a plain click", 3, 3, 40, "10000", { 0, 2, 0, 0, 0 }, "4:3 31" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxClick(c.column, c.row, c.dx);
        EXPECT_EQ(BitsOf("aFlag"), c.flags);
        EXPECT_EQ(LongsOf("aState"), c.states);
        EXPECT_EQ(g->Take(), c.events);
        EXPECT_EQ(CurrentOf(c.column == 3 ? "aFlag" : "aState"), c.row);
    }
    // The last turn in aFlag was row 2 going off, so its element 0 is true. In aState it was row 4
    // going from 5 to 0, so its element 0 is 5, a value the row itself no longer has.
    std::unique_ptr<VGridVarData> flags(Binding("aFlag")), states(Binding("aState"));
    EXPECT_TRUE(flags->GetBitElement(0)) << "element 0 holds the value before the last turn";
    EXPECT_EQ(states->GetLongElement(0), 5);
    // Not enterable: the box takes no click.
    v->GetColumn(3)->SetEnterable(false);
    // The click falls into the box, as in the first case, but the column takes no entry now and
    // the row is simply selected.
    boxClick(3, 4, 2);
    EXPECT_EQ(BitsOf("aFlag"), "10000");
    EXPECT_EQ(g->Take(), "4:3 31");
}

// A check-box cell made current by Tab has no editor: the space bar turns its box as a
// click does; other keys go on as in browsing.
TEST_F(FormGrid, TheSpaceBarTurnsTheBoxOfACurrentCheckBoxCell)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->InsertColumns(3, 1);
    Bits("aFlag", "00000");
    Bind(v, 3, "aFlag");
    VGridFormat box;
    box.booleanDisplay = 2;
    v->GetColumn(3)->SetFormat(box, kGridFormatBoolean);
    v->GetColumn(3)->SetEnterable(true);
    v->GetColumn(2)->SetEnterable(true);
    v->SynchronizeRowCount();
    // The view's KeyDown is called directly. It answers 0 for a key it has used and 1 for one it
    // leaves alone, the reverse of KeyPress on the form object.
    auto key = [&](uint8_t ch) {
        TbEventRecord e {};
        e.what = kEventKeyDown;
        e.message = ch;
        return v->KeyDown(e);
    };
    ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
    ASSERT_NE(v->GetCellEditor(), nullptr);
    g->Take();
    EXPECT_EQ(key(9), 0);
    int32_t column = 0, row = 0;
    ASSERT_TRUE(v->GetEditCell(&column, &row));
    EXPECT_EQ(column, 3) << "Tab goes on to the check-box cell";
    EXPECT_EQ(v->GetCellEditor(), nullptr) << "a check-box cell opens no editor";
    // Tab raises its own 17, the edit of column 2 ends without a store since nothing was typed,
    // and 15 is raised for the check-box cell although it has no editor.
    EXPECT_EQ(g->Take(), "17:2 14:2 15:3");
    struct Case {
        const char* what;
        uint8_t key;
        int32_t answer;
        const char* flags;
        const char* events;
    } cases[] = {
        { "space turns it on", ' ', 0, "01000", "20:3" },
        { "and off", ' ', 0, "00000", "20:3" },
        { "a letter is not the list box's", 'x', 1, "00000", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(key(c.key), c.answer);
        EXPECT_EQ(BitsOf("aFlag"), c.flags);
        EXPECT_EQ(g->Take(), c.events);
    }
    // The second space turned the box off, so the value before it was on.
    std::unique_ptr<VGridVarData> flags(Binding("aFlag"));
    EXPECT_TRUE(flags->GetBitElement(0)) << "the old value in element 0";
    EXPECT_EQ(flags->GetCurrentRow(), 2);
    // The space bar leaves the same trace as a click in the cell: the last clicked cell is column
    // 3, row 2.
    int32_t clicked = 0, clickedRow = 0;
    v->GetLastClickedCell(&clicked, &clickedRow);
    EXPECT_EQ(clicked, 3);
    EXPECT_EQ(clickedRow, 2);
    // Not enterable any more: the space bar turns nothing.
    v->GetColumn(3)->SetEnterable(false);
    // The cell is still the current one, so the only thing that has changed since the first space
    // is that the column takes no entry.
    key(' ');
    EXPECT_EQ(BitsOf("aFlag"), "00000");
}

// What an in-cell control reports for the last clicked cell: a drop-down's item text, as
// the column's data and value mode take it, or a control's own value.
TEST_F(FormGrid, AnInCellControlsValueGoesIntoTheClickedRowByTheColumnsValueMode)
{
    formrec::SetName(record, formrec::kNameOffset, Pascal("lb").data());
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->InsertColumns(3, 1);
    Bits("aYes", "00000");
    Bind(v, 3, "aYes");
    VGridFormat labels;
    labels.booleanDisplay = 1;
    labels.trueText = u"Yes";
    labels.falseText = u"No";
    v->GetColumn(3)->SetFormat(labels, kGridFormatBoolean | kGridFormatTrue | kGridFormatFalse);
    v->GetColumn(1)->SetName(u"cNumber");
    v->SynchronizeRowCount();
    VFormObjectRef numbers(nullptr, Pascal("cNumber").data());
    VFormObjectRef lb(nullptr, Pascal("lb").data());
    auto chosen = [](const char16_t* text) { return std::make_unique<VText>(Text(text)); };
    struct Case {
        const char* what;
        int32_t column;
        // 0 stores the item by its text, 1 by its position in the list, and 2 stores nothing in
        // this test.
        uint8_t mode; // of the numbers column
        int32_t code;
        std::unique_ptr<VValue> value;
        // 1 says that the code was one of the list box's, even if nothing was stored; a code it
        // does not know is answered with 0.
        int32_t answer;
        std::vector<int32_t> numbers;
        const char* texts; // row 3 of aText
        const char* yes;
        const char* events;
    };
    // A case owns its value through a unique_ptr and cannot be copied, so the table is filled by
    // moving cases in and not from a braced list. The cases build on one another: row 3 of the
    // numbers goes from 30 to 35, to 3 and to 7.
    std::vector<Case> cases;
    cases.push_back({ "a number chosen as text", 1, 0, VFormGridView::kControlChosen, chosen(u"35"), 1,
                      { 10, 20, 35, 40, 50 }, "c", "00000", "20:1" });
    cases.push_back({ "the same number again changes nothing", 1, 0, VFormGridView::kControlChosen, chosen(u"35"), 1,
                      { 10, 20, 35, 40, 50 }, "c", "00000", "" });
    cases.push_back({ "a text that is no number", 1, 0, VFormGridView::kControlChosen, chosen(u"many"), 1,
                      { 10, 20, 35, 40, 50 }, "c", "00000", "" });
    // high is the third of low, mid and high, so 3 takes the place of the 35.
    cases.push_back({ "value mode 1: the item's position", 1, 1, VFormGridView::kControlChosen, chosen(u"high"), 1,
                      { 10, 20, 3, 40, 50 }, "c", "00000", "20:1" });
    // 35 is no item of the list and so has no position; the row keeps its 3 and no 20 is raised.
    cases.push_back({ "value mode 1: an item not in the list", 1, 1, VFormGridView::kControlChosen, chosen(u"35"), 1,
                      { 10, 20, 3, 40, 50 }, "c", "00000", "" });
    cases.push_back({ "another value mode stores nothing", 1, 2, VFormGridView::kControlChosen, chosen(u"low"), 1,
                      { 10, 20, 3, 40, 50 }, "c", "00000", "" });
    cases.push_back({ "a control's own value", 1, 0, VFormGridView::kControlChanged, std::make_unique<VLong>(7), 1,
                      { 10, 20, 7, 40, 50 }, "c", "00000", "20:1" });
    cases.push_back({ "a text column takes the text", 2, 0, VFormGridView::kControlChosen, chosen(u"Zoe"), 1,
                      { 10, 20, 7, 40, 50 }, "Zoe", "00000", "20:2" });
    cases.push_back({ "the true label of a boolean column", 3, 0, VFormGridView::kControlChosen, chosen(u"Yes"), 1,
                      { 10, 20, 7, 40, 50 }, "Zoe", "00100", "20:3" });
    // Only the exact true label gives true. No! is not even the false label, yet it turns the row
    // from true to false.
    cases.push_back({ "any other label is false", 3, 0, VFormGridView::kControlChosen, chosen(u"No!"), 1,
                      { 10, 20, 7, 40, 50 }, "Zoe", "00000", "20:3" });
    cases.push_back({ "another code is not the list box's", 1, 0, 19999, chosen(u"1"), 0,
                      { 10, 20, 7, 40, 50 }, "Zoe", "00000", "" });
    g->SetColumnItemListByRef({ u"low", u"mid", u"high" }, &numbers);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->SetColumnValueModeByRef(c.mode, &numbers);
        GridClick click;
        // A control's value goes into the last clicked cell, so row 3 of the column is clicked
        // first and the events of that click are dropped.
        v->CellMouseDown(c.column, 3, click);
        g->Take();
        EXPECT_EQ(v->CellControlChanged(c.code, *c.value), c.answer);
        EXPECT_EQ(LongsOf("aNumber"), c.numbers);
        std::unique_ptr<VGridVarData> texts(Binding("aText"));
        std::unique_ptr<VValue> third(texts->GetValue(3));
        VText u;
        u.FromString(static_cast<const VString&>(*third));
        EXPECT_EQ(UnitsOf(u), std::u16string(c.texts, c.texts + std::strlen(c.texts)));
        EXPECT_EQ(BitsOf("aYes"), c.yes);
        EXPECT_EQ(g->Take(), c.events);
    }
    std::unique_ptr<VGridVarData> n(Binding("aNumber"));
    // The last change of this array was the control's own value, which put 7 in place of 3.
    EXPECT_EQ(n->GetLongElement(0), 3) << "the value before the last change in element 0";
    // The item list is the named column's own copy; the value mode and the item list
    // are the columns' alone: the list box's own name sets neither.
    ASSERT_NE(v->GetColumn(1)->GetChoiceArray(), nullptr);
    EXPECT_EQ(v->GetColumn(1)->GetChoiceArray()->size(), 3u);
    EXPECT_EQ(v->GetColumn(2)->GetChoiceArray(), nullptr);
    g->SetColumnValueModeByRef(1, &lb);
    g->SetColumnItemListByRef({ u"x" }, &lb);
    // 0 is the mode of the last case; the 1 asked for through the list box's name has not arrived.
    EXPECT_EQ(v->GetColumn(1)->GetValueMode(), 0);
    EXPECT_EQ(v->GetColumn(2)->GetChoiceArray(), nullptr);
    // A click below the last row leaves no cell for the control.
    GridClick below;
    // Row 9 lies below the five rows. Afterwards even a known code is answered with 0, since there
    // is no clicked cell to store into.
    v->CellMouseDown(1, 9, below);
    g->Take();
    EXPECT_EQ(v->CellControlChanged(VFormGridView::kControlChosen, *chosen(u"low")), 0);
}

// A column with choices shows a drop-down in its cells: a click on the arrow opens the
// list window of its items under the cell (the keys typed choose in it), the one chosen
// goes into the row by the column's value mode; the down arrow on a current drop-down
// cell opens it too.
TEST_F(FormGrid, ADropDownCellsItemsPopUpAndTheOneChosenIsStored)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->GetColumn(1)->SetName(u"cNumber");
    VFormObjectRef numbers(nullptr, Pascal("cNumber").data());
    g->SetColumnItemListByRef({ u"low", u"mid", u"high" }, &numbers);
    g->SetColumnValueModeByRef(1, &numbers);
    g->Synchronize();
    ASSERT_NE(v->DropDownItems(1), nullptr) << "the running list box shows its columns' controls";
    EXPECT_EQ(v->DropDownItems(2), nullptr) << "a text column without choices has none";
    // Answers whether the open list used up the keys. The queue is emptied first and the keys are
    // queued before the click, so it is empty again only if a list was open to read them; after a
    // plain click the 13 is still waiting and the answer is false.
    auto arrowClick = [&](int32_t column, int32_t row, int32_t dx, const std::vector<uint8_t>& keys) {
        VRect cell;
        v->GetControlCellRect(column, row, cell);
        const VRect r = VGridColumn::DropDownRect(cell);
        GridClick click;
        click.cellX = r.x + dx;
        click.cellY = r.y + r.height / 2;
        g->Take();
        TbEventsFlush(kEveryEvent, 0);
        formtest::ScriptedMouse mouse({});
        for (uint8_t k : keys)
            mouse.Key(k, 0, 0, 2);
        v->CellMouseDown(column, row, click);
        return TbEventCount() == 0;
    };
    struct Case {
        const char* what;
        int32_t row, dx;
        // 31 steps down one item, 13 takes the highlighted one and 27 closes the list. Row 3 holds
        // 30, which is no position in the list, so the highlight begins at low; one step gives
        // mid, and its position 2 is stored.
        std::vector<uint8_t> keys; // typed while the list is open
        bool popped;
        std::vector<int32_t> numbers;
        const char* events;
    } cases[] = {
        { "the second item's position", 3, 3, { 31, 13 }, true, { 10, 20, 2, 40, 50 }, "20:1" },
        { "Escape: nothing changes", 4, 3, { 31, 27 }, true, { 10, 20, 2, 40, 50 }, "" },
        { "beside the arrow: a plain click", 1, -20, { 13 }, false, { 10, 20, 2, 40, 50 }, "4:1 31" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(arrowClick(1, c.row, c.dx, c.keys), c.popped) << "the keys are the list's when it opens";
        EXPECT_EQ(LongsOf("aNumber"), c.numbers);
        EXPECT_EQ(g->Take(), c.events);
        EXPECT_EQ(appearance::OpenListWindowView(), nullptr);
    }
    // The last case opened no list, so its Return is still queued and would otherwise be read by
    // the next one that opens.
    TbEventsFlush(kEveryEvent, 0);
    // Made current by Tab (no editor: a column with an item list is edited through its
    // drop-down), the down arrow opens the list; the cell's own item is highlighted
    // first (no item at position 50: the first).
    ASSERT_TRUE(v->StartCellEditWithEvent(1, 5));
    EXPECT_EQ(v->GetCellEditor(), nullptr);
    g->Take();
    TbEventRecord down {};
    down.what = kEventKeyDown;
    // Tries key codes until the event reads as the down arrow. The assertion after it fails if
    // none did, so no other key is sent in its place.
    for (uint32_t code = 0; code < 256 && EventKeyCode(down) != kKeyDown; ++code)
        down.message = code << 8;
    ASSERT_EQ(EventKeyCode(down), kKeyDown);
    {
        formtest::ScriptedMouse mouse({});
        // Row 5 holds 50, so the highlight begins at low; two steps reach high, and Return stores
        // its position 3.
        mouse.Key(31, 0, 0, 2);
        mouse.Key(31, 0, 0, 2);
        mouse.Key(13, 0, 0, 2);
        EXPECT_EQ(v->KeyDown(down), 0);
    }
    EXPECT_EQ(LongsOf("aNumber"), (std::vector<int32_t> { 10, 20, 2, 40, 3 }));
    EXPECT_EQ(g->Take(), "20:1");
    // Return on the item already stored sends it again, but the value stays: no 20.
    {
        formtest::ScriptedMouse mouse({});
        mouse.Key(13, 0, 0, 2);
        EXPECT_EQ(v->KeyDown(down), 0);
    }
    EXPECT_EQ(g->Take(), "");
    // Tab closes the list and is not its own: it is queued again for the list box.
    {
        formtest::ScriptedMouse mouse({});
        mouse.Key(9, 0, 0, 2);
        EXPECT_EQ(v->KeyDown(down), 0);
        TbEventRecord passed {};
        ASSERT_TRUE(TbEventGetNext(kEveryEvent, &passed)) << "the Tab is given back";
        EXPECT_EQ(passed.message & 0xFF, 9u);
    }
    EXPECT_EQ(LongsOf("aNumber"), (std::vector<int32_t> { 10, 20, 2, 40, 3 }));
    v->EndCellEditAndNotify(false);
    // A column that takes no entry opens nothing.
    v->GetColumn(1)->SetEnterable(false);
    // No list opens for a column that takes no entry, so the Return is left in the queue, the
    // answer is false, and the queue has to be emptied afterwards.
    EXPECT_FALSE(arrowClick(1, 2, 3, { 13 }));
    TbEventsFlush(kEveryEvent, 0);
    EXPECT_EQ(LongsOf("aNumber"), (std::vector<int32_t> { 10, 20, 2, 40, 3 }));
}

// Hiding by reference: a column, the header row, or the list box itself.
TEST_F(FormGrid, AReferenceHidesAColumnTheHeadersOrTheListBox)
{
    formrec::SetName(record, formrec::kNameOffset, Pascal("lb").data());
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->GetColumn(1)->SetName(u"cNumber");
    v->GetHeader(2)->SetName(u"hText");
    v->ShowHeaders(true, false);
    VFormObjectRef column(nullptr, Pascal("cNumber").data());
    VFormObjectRef header(nullptr, Pascal("hText").data());
    VFormObjectRef lb(nullptr, Pascal("lb").data());
    VFormObjectRef other(nullptr, Pascal("nothing").data());
    struct Case {
        const char* what;
        const VFormObjectRef* ref;
        bool hidden;
        // What is expected after each call, with the state carried on from the calls before.
        // Hiding one header takes away the whole header row and leaves the columns alone; hiding
        // the list box leaves the states of column and headers as they were.
        bool column1, headers, object;
    } cases[] = {
        { "a column", &column, true, false, true, false },
        { "a name of nothing", &other, true, false, true, false },
        { "the header row", &header, true, false, false, false },
        { "shown again", &column, false, true, false, false },
        { "the headers shown again", &header, false, true, true, false },
        { "the list box itself", &lb, true, true, true, true },
        { "and shown", &lb, false, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->SetHiddenByRef(c.hidden, false, c.ref);
        EXPECT_EQ(v->GetColumn(1)->visible != 0, c.column1);
        EXPECT_EQ(g->GetScrollInfo(0, &lb), c.headers ? 1 : 0);
        EXPECT_EQ(g->IsHidden(), c.object);
    }
}

// The grid lines' colour is a palette index for either set of lines, or both.
TEST_F(FormGrid, GridLineColoursArePaletteIndices)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    RGBColor c {};
    TbPaletteGetEntry(5, &c);
    // A palette entry has 16 bits for each part, while the grid keeps 8. The upper byte of each is
    // packed as red, green and blue, so three parts of 0xFFFF would give 0xFFFFFF.
    const int32_t five = ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
    // The first flag is for the horizontal lines and the second for the vertical ones. Lines whose
    // flag is false keep their colour, which is why the vertical ones still answer -1 here and the
    // horizontal ones at the end.
    g->SetGridLineColors(5, true, false);
    EXPECT_EQ(v->GetHorizontalLineColor(), five);
    EXPECT_EQ(v->GetVerticalLineColor(), -1);
    g->SetGridLineColors(-1, true, true);
    EXPECT_EQ(v->GetHorizontalLineColor(), -1) << "-1 is the default colour";
    g->SetGridLineColors(5, false, true);
    EXPECT_EQ(v->GetVerticalLineColor(), five);
    EXPECT_EQ(v->GetHorizontalLineColor(), -1);
}

} // namespace
