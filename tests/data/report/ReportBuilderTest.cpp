// The report builder in a window on the headless screen: the list grid's model, hit
// zones and insertion points, font changes, clicks and in-place editing, the command
// table, the cross-table view, the interception of commands, the drawn grid read back
// as pixels and a column edge dragged with the mouse.
#include "data/report/QRBuilderView.h"

#include "data/report/QRDataRef.h"
#include "data/report/QROutput.h"
#include "data/report/QRResources.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/ViewServices.h"
#include "framework/windows/VWindow.h"
#include "framework/windows/VNativeEvent.h"
#include "host/Display.h"
#include "tests/data/report/ReportFixture.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/support/InjectedInput.h"
#include "tests/framework/views/ViewWorld.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Fonts.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <gtest/gtest.h>

namespace {

// An area that records what it was asked.
struct Area : CQR_BuilderArea {
    using CQR_BuilderArea::CQR_BuilderArea;
    // The recorded text is the one the builder passed in, before any answer replaces it. With an
    // empty answer the function returns false and leaves the text alone, which the builder sees as
    // a cancelled editor.
    bool EditFormula(int16_t, std::string& text, bool flag) override
    {
        formulas.push_back(text);
        flags.push_back(flag);
        if (answer.empty())
            return false;
        text = answer;
        return true;
    }
    void SetOK(bool ok) override { okValues.push_back(ok); }
    std::vector<std::string> formulas;
    std::vector<bool> flags;
    std::vector<bool> okValues;
    // Stays in force until it is changed, so one answer serves several formula commands; a test
    // clears it to go back to cancelling.
    std::string answer;
};

// Each test builds a document with Make, puts a view on it with Show or List, and then drives the
// view through Click and Perform. The view, the document and the command states all meet in the
// one area member, so a test checks a command's effect either in the document or in the states
// that the area holds.
class ReportBuilder : public reporttest::ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // An ASSERT that fails in the base SetUp leaves that function but not this one, so the
        // failure has to be asked for before going on.
        if (HasFatalFailure())
            return;
        world_.Make();
        ASSERT_EQ(HostDisplayStart({.headless = true}), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect{0, 0, 1024, 768}, "7Q", false), 0);
        // The height comes before the width here, while the display frame above gives its 1024 by
        // 768 the other way round.
        TbDesktopSetRect(TbRect{0, 0, 768, 1024});
        window_ = new VWindow(static_cast<VObject*>(nullptr), 5, false, false, false);
        window_->SetSize(700, 500, 0);
        window_->SetPosition(20, 40, 0);
    }
    void TearDown() override
    {
        // The window goes first, while the document and the area that the views were given still
        // exist. If SetUp stopped early the pointer is still null, and deleting null does nothing.
        delete window_;
        window_ = nullptr;
        document_.reset();
        ReleaseBuilderResources();
        ReleaseViewsOffscreen();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        world_.End();
        ReportFixture::TearDown();
    }
    // A list report over Customers with the columns given as field texts.
    CQR_Document& Make(const std::vector<std::string>& fields, int16_t table = 1)
    {
        // A second call destroys the previous document, so a reference from an earlier Make is
        // dead from here on. The grid test below finishes with its first document before it makes
        // the next.
        document_ = std::make_unique<CQR_Document>(&owner, table);
        for (const std::string& f : fields)
            EXPECT_EQ(document_->AddFieldColumn(document_->ColumnCount(), f), 1) << f;
        // The area is pointed at the new document only when its columns are in place, so a view
        // made afterwards finds the whole report.
        area.SetDocument(document_.get());
        return *document_;
    }
    template <class View>
    View* Show()
    {
        const VRect r(0, 0, 680, 480);
        // Each call makes another scroller in the same window and scroller_ keeps the latest. View
        // is either builder view; both are constructed from the scroller and the area.
        scroller_ = new VViewScroller(window_, true, true, false, &r);
        auto* view = new View(scroller_, &area);
        scroller_->SetScrolledView(view, true);
        view->SetSize(680, 480, 0);
        return view;
    }
    CQR_BuilderListView* List()
    {
        CQR_BuilderListView* v = Show<CQR_BuilderListView>();
        // The grid is read straight after this call, so its columns, rows and sizes have to be
        // brought up to the document here. A test that later changes a column width through the
        // document must refresh again before it reads the grid.
        v->Refresh();
        return v;
    }
    // A click at a content point (a second click as a double click).
    static void Click(CQR_BuilderView& view, int32_t x, int32_t y, int16_t count = 1)
    {
        // The click goes straight to the view's MouseDown, past the display and the window, so the
        // coordinates are the view's own and no screen origin is added. The right clicks further
        // down differ in the fifth argument, which is true there.
        VClic click(x, y, 0, false, false, false, false, false, count, 0);
        view.MouseDown(click);
    }
    // The middle of a list cell in content coordinates.
    static VPoint Centre(CQR_BuilderListView& v, int32_t c, int32_t r)
    {
        int32_t x, y, w, h;
        // The cell's rectangle is measured from the top of the grid, which starts below the ruler,
        // so the ruler's height is added to y. A cell at y 20 with height 16 under a ruler of 10
        // gives 20 + 8 + 10 = 38.
        v.Grid().CellRect(c, r, &x, &y, &w, &h);
        return VPoint(x + w / 2, y + h / 2 + v.RulerHeight());
    }
    bool Perform(CQR_BuilderView& view, int32_t command, int32_t value)
    {
        // A command takes its argument from the area's state, not from the call, so the value must
        // be stored before the command is handled. The result tells that the view handled the
        // command, not that anything changed: a cancelled editor still gives true.
        area.SetCommandLong(command, value);
        return view.HandleCommand(&view, command, 0);
    }
    bool Perform(CQR_BuilderView& view, int32_t command, const std::string& value)
    {
        area.SetCommandString(command, value);
        return view.HandleCommand(&view, command, 0);
    }
    void DrawToScreen()
    {
        window_->SetShown(true);
        // The painter may be null, and one that was obtained has to be released before the windows
        // are put together on the screen surface, from which the pixels are then read.
        if (VPainter* p = window_->GetPainter()) {
            window_->DrawAll(*p);
            window_->ReleasePainter();
        }
        TbWindowsComposite(HostDisplayScreenSurface());
    }

    // Members are destroyed in reverse order, so the owner, whose address every document here
    // receives, is declared first and outlives the documents.
    reporttest::RecordingOwner owner;
    Area area;
    std::unique_ptr<CQR_Document> document_;
    // Plain pointer: TearDown deletes the window by hand, before it resets the document.
    VWindow* window_ = nullptr;
    VViewScroller* scroller_ = nullptr;

private:
    ViewWorld world_;
};

TEST_F(ReportBuilder, TheGridHasALineHeaderColumnAndARowPerLine)
{
    CQR_Document& d = Make({});
    CQR_BuilderListView* v = List();
    EXPECT_EQ(v->Grid().ColumnCount(), 1) << "only the line headers";
    // The three extra rows are the reference, title and detail rows, 0 to 2. The document's lines
    // follow from row 3, with the grand total last. A report with one sorted column therefore has
    // five rows: the break in row 3 and the grand total in row 4.
    EXPECT_EQ(v->Grid().RowCount(), d.LineCount() + 3);

    // From here on d refers to a destroyed document; everything below uses e.
    CQR_Document& e = Make({"[Customers]Name", "[Customers]Age"});
    e.SetColumnWidth(0, 50);
    CQR_BuilderListView* w = List();
    EXPECT_EQ(w->Grid().ColumnCount(), 3);
    EXPECT_EQ(w->GetColumnWidth(1), 64) << "a column of width 50 is 64 pixels wide";
    EXPECT_EQ(w->Grid().ColumnLeft(0), 0);
    // Index 3 is one past the last of the three grid columns. The answer is 0, the same as for the
    // real column 0, so it cannot be used by itself to tell a column from a wrong index.
    EXPECT_EQ(w->Grid().ColumnLeft(3), 0) << "outside the grid";
    EXPECT_EQ(w->Grid().ColumnLeft(2), w->GetColumnWidth(0) + 64);
}

TEST_F(ReportBuilder, HitZonesAndInsertionPoints)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age", "[Invoices]Total"});
    // Equal widths make the positions below easy to follow: each column is 64 pixels wide in the
    // grid, so left2 is left1 + 64, left3 is left1 + 128 and the grid ends at left3 + 64.
    for (int32_t n = 0; n < 3; ++n)
        d.SetColumnWidth(n, 50);
    CQR_BuilderListView* v = List();
    CQR_BLVColumnArray& g = v->Grid();
    const int32_t left1 = g.ColumnLeft(1), left2 = g.ColumnLeft(2), left3 = g.ColumnLeft(3);
    int32_t x, rowTop, w, titleHeight;
    g.CellRect(1, 1, &x, &rowTop, &w, &titleHeight);
    const int32_t y = rowTop + titleHeight / 2;  // inside the title row
    // A point two pixels to either side of left2 belongs to a different column: to the right it is
    // column 2's left edge, to the left column 1's right edge. Beyond the last column both indices
    // are -1, but below the last row the column is still reported and only the row is -1.
    struct Case {
        int32_t x, y, zone, column, row;
    } cases[] = {
        {left1 + 2, y, kQRZoneCell, 1, 1},         // the line headers' edge is no edge
        {left2 + 2, y, kQRZoneLeftEdge, 2, 1},
        {left2 - 2, y, kQRZoneRightEdge, 1, 1},
        {left1 + 30, rowTop + 1, kQRZoneCell, 1, 1}, // the title row has no top edge
        {left1 + 30, rowTop + titleHeight - 1, kQRZoneBottomEdge, 1, 1},
        {left3 + 200, y, kQRZoneNone, -1, -1},
        {left1 + 30, g.totalHeight + 5, kQRZoneNone, 1, -1},
    };
    for (const Case& c : cases) {
        // Starting from 9, which no case expects, shows that HitTest writes both indices even when
        // it finds nothing.
        int32_t column = 9, row = 9;
        EXPECT_EQ(g.HitTest(c.x, c.y, &column, &row), c.zone) << c.x << "," << c.y;
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.x;
    }
    // A positive answer n means a gap, before grid column n; a negative one means the column
    // itself. In the 64 pixels of column 3, offset 3 is the gap before it, offset 32 is the column
    // (-3), and offset 60 is the gap after it (4). Points over the line headers give 1, since
    // nothing goes before those, and points past the grid give the end.
    struct Insertion {
        int32_t x, answer;
    } insertions[] = {
        {left3 + 3, 3}, {left3 + 32, -3}, {left3 + 60, 4}, {left2 - 4, 2}, {5, 1}, {left3 + 500, 4},
    };
    for (const Insertion& i : insertions)
        EXPECT_EQ(g.InsertionIndex(i.x, 0), i.answer) << i.x;

    // Dragging over the view marks the same places and the drop column follows.
    const int32_t ruler = v->RulerHeight();
    // Drag points are in content coordinates, so the ruler's height is added to reach the grid.
    v->DragOver(VPoint(left3 + 3, ruler + 5));
    EXPECT_EQ(v->GetDropColumn(), 3);
    v->DragFeedback(VPoint(left3 + 32, ruler + 5), 0);
    EXPECT_EQ(v->HighlightedDrop(), -3);
    EXPECT_EQ(v->GetDropColumn(), -3);
    // With 1 as the second argument the highlight is taken away whatever the point, but the drop
    // column is kept, so the place is still known once the feedback has been removed.
    v->DragFeedback(VPoint(0, 0), 1);
    EXPECT_EQ(v->HighlightedDrop(), 0);
    EXPECT_EQ(v->GetDropColumn(), -3) << "the last position stays";
}

TEST_F(ReportBuilder, FontChangesThatChangeNothingAndCentring)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    CQR_BuilderListView* v = List();
    v->SelectRange(1, 1, 2, 3);
    const int32_t changes = d.ChangeCount();
    // The result tells whether anything was stored. Both calls carry only values that leave a font
    // as it is, so they must not count as a change of the document.
    EXPECT_FALSE(v->Grid().ApplyFontChange(d, "", 0, 0, 0, -1000, 0x1000000, -2, -2));
    EXPECT_FALSE(v->Grid().ApplyFontChange(d, "", -3, 0, 0, -1000, -1, -2, -2));
    EXPECT_EQ(d.ChangeCount(), changes) << "nothing stored";
    // The one argument that matters here is 11 in place of -1000: it sets the justification and
    // leaves every other attribute, and the cells then report centred alignment.
    EXPECT_TRUE(v->Grid().ApplyFontChange(d, "", 0, 0, 0, 11, -1, -2, -2));
    for (int32_t n = 0; n < 2; ++n)
        for (int32_t line : {0, 1, 2})
            EXPECT_EQ(d.CellAlignment(n, line), kQRAlignCentre) << n << " " << line;
    EXPECT_EQ(d.GetFont(0, 0)->justification, 11);

    // Bold through command 500, then plain; a third colour below -1 is stored as -1.
    ASSERT_TRUE(Perform(*v, 500, 1));
    // The style is a set of bits, so bold is looked for in its own bit, while plain is checked as
    // a style of 0 with every bit gone.
    EXPECT_EQ(d.GetFont(1, 1)->style & 1, 1);
    ASSERT_TRUE(Perform(*v, 511, 1));
    EXPECT_EQ(d.GetFont(1, 1)->style, 0);
    ASSERT_TRUE(Perform(*v, 1005, -7));
    EXPECT_EQ(d.GetFont(1, 1)->thirdColor, -1);
    ASSERT_TRUE(Perform(*v, 1003, 0x00FF00));
    EXPECT_EQ(d.GetFont(0, 2)->backColor, 0x00FF00);
    // A font by name: its number and its name.
    ASSERT_FALSE(TbFontTable().empty());
    // The table must not be empty, as asserted before, because back() on an empty vector is
    // undefined.
    const TbFontEntry& font = TbFontTable().back();
    ASSERT_TRUE(Perform(*v, 1000, font.name));
    EXPECT_EQ(d.GetFont(1, 0)->name, font.name);
    EXPECT_EQ(d.GetFont(1, 0)->font, font.number);
    v->UpdateCommands();
    EXPECT_EQ(area.GetCommandString(1000), font.name) << "the state shows the shared font";
    EXPECT_EQ(area.GetCommandLong(511), 1) << "plain";
}

TEST_F(ReportBuilder, ClicksSelectEditAndGrowTheTitleRow)
{
    // The two columns are chosen for their types: a date, which cannot be totalled, and a number,
    // which can.
    CQR_Document& d = Make({"[Events]When", "[Customers]Age"});
    d.SetColumnTitle(0, "Name");
    CQR_BuilderListView* v = List();
    CQR_CellEditor* editor = v->Editor();
    ASSERT_NE(editor, nullptr);

    const VPoint title = Centre(*v, 1, 1);
    Click(*v, title.x, title.y);
    EXPECT_FALSE(editor->IsShown()) << "the first click only selects";
    EXPECT_EQ(v->Selection().firstColumn, 1);
    EXPECT_EQ(v->Selection().firstRow, 1);
    Click(*v, title.x, title.y);
    ASSERT_TRUE(editor->IsShown()) << "a second click edits";
    EXPECT_EQ(editor->CellText(), "Name");

    // Typing a second line grows the row while typing, and the editor with it.
    const int32_t before = v->Grid().Cell(1, 1)->height;
    // A carriage return separates the lines of a cell's text. The checks wait for the Idle call,
    // which is when the edited text is carried to the document and the row takes its new height.
    ASSERT_TRUE(editor->SetCellText("Customer\rName"));
    v->Idle(0);
    EXPECT_EQ(d.Column(0)->title, "Customer\rName");
    EXPECT_GT(v->Grid().Cell(1, 1)->height, before);
    EXPECT_EQ(editor->GetHeight(), v->Grid().Cell(1, 1)->height);

    // The detail cell of a column that cannot be totalled (a date) is not edited; that
    // of a number column is.
    const VPoint textDetail = Centre(*v, 1, 2);
    Click(*v, textDetail.x, textDetail.y);
    EXPECT_FALSE(editor->IsShown());
    Click(*v, textDetail.x, textDetail.y);
    EXPECT_FALSE(editor->IsShown()) << "a date column's detail is not typed";
    // Cell centres are asked for after the title row has grown, since every row below it has moved
    // down; points taken earlier would be off.
    const VPoint numberDetail = Centre(*v, 2, 2);
    Click(*v, numberDetail.x, numberDetail.y);
    Click(*v, numberDetail.x, numberDetail.y);
    EXPECT_TRUE(editor->IsShown());

    // A double click on a reference cell opens the formula editor on its reference.
    const VPoint reference = Centre(*v, 2, 0);
    Click(*v, reference.x, reference.y);
    EXPECT_FALSE(editor->IsShown());
    // The area's answer is empty, so the editor counts as cancelled and the column keeps its
    // reference; only the recorded call matters here.
    Click(*v, reference.x, reference.y, 2);
    ASSERT_EQ(area.formulas.size(), 1u);
    EXPECT_EQ(area.formulas[0], "[Customers]Age");
    EXPECT_TRUE(area.flags[0]) << "the list builder's formula editor flag";

    // The line header of a row selects the row; a reference cell the whole column;
    // below the rows the selection goes.
    const VPoint header = Centre(*v, 0, 3);
    Click(*v, header.x, header.y);
    EXPECT_TRUE(v->Grid().Column(0)->IsSelected(3));
    EXPECT_TRUE(v->Grid().Column(2)->IsSelected(3));
    EXPECT_FALSE(v->Grid().Column(2)->IsSelected(2));
    Click(*v, reference.x, reference.y);
    for (int32_t r = 0; r < v->Grid().RowCount(); ++r)
        EXPECT_TRUE(v->Grid().Column(2)->IsSelected(r)) << r;
    // The rows end at the ruler's height plus the grid's total height, so 20 pixels further down
    // is below the last row.
    Click(*v, reference.x, v->RulerHeight() + v->Grid().totalHeight + 20);
    EXPECT_FALSE(v->Selection().Exists());
    EXPECT_FALSE(v->Grid().Column(2)->IsSelected(0));
}

// Keys typed on the keyboard reach the cell editor through the display and the window's
// focus; the cell's text follows every key, and Backspace takes the last one back.
TEST_F(ReportBuilder, KeysTypedIntoTheCellEditorBecomeTheTitle)
{
    CQR_Document& d = Make({"[Customers]Age"});
    d.SetColumnTitle(0, "Age");
    CQR_BuilderListView* v = List();
    window_->SetShown(true);
    CQR_CellEditor* editor = v->Editor();
    ASSERT_NE(editor, nullptr);
    const VPoint title = Centre(*v, 1, 1);
    Click(*v, title.x, title.y);
    Click(*v, title.x, title.y);
    ASSERT_TRUE(editor->IsShown());
    // Messages left over from showing the window are dropped, so that the count of key events
    // returned for each typed key covers that key alone.
    HostDisplayFlushMessages();
    // The whole text is selected: the first key replaces it.
    // The display's messages made into key events as the program's frame makes them:
    // a key down and the character after it are one event.
    auto type = [&](SDL_Keycode sym, const char* text) {
        testsupport::InjectKey(SDL_KEYDOWN, sym, text);
        testsupport::InjectKey(SDL_KEYUP, sym);
        // The injected events have to be pumped before the loop below can fetch them as the
        // display's messages.
        HostDisplayPump(0);
        int keys = 0;
        HostMessage m;
        while (HostDisplayGetMessage(m)) {
            if (m.message != kHostMsgKeyDown)
                continue;
            HostMessage next;
            // The next message is only looked at first and is taken out of the queue just when it
            // is a character. Anything else, such as another key down, stays for the next round of
            // the loop.
            const bool withChar = HostDisplayPeekMessage(next) && next.message == kHostMsgChar;
            if (withChar)
                HostDisplayGetMessage(next);
            TbEventRecord e {};
            // Only a message that really becomes a key-down event is passed on and counted, so
            // each letter typed below must count exactly 1.
            if (TranslateHostMessage(m, withChar ? &next : nullptr, e) && e.what == kEventKeyDown) {
                window_->KeyDown(e);
                ++keys;
            }
        }
        return keys;
    };
    // SDL's key codes for letters are those of the small letters, hence the bit: 'Y' is 0x59, and
    // 0x59 | 0x20 is 0x79, 'y'. The capital itself arrives through the text.
    for (const char* c : { "Y", "e", "a", "r", "s" })
        EXPECT_EQ(type(SDL_Keycode(c[0] | 0x20), c), 1) << c;
    EXPECT_EQ(editor->CellText(), "Years");
    // This key comes without a text, so it has to work from the key event alone.
    type(SDLK_BACKSPACE, nullptr);
    EXPECT_EQ(editor->CellText(), "Year");
    v->Idle(0);
    EXPECT_EQ(d.Column(0)->title, "Year") << "the document has the typed text";
}

TEST_F(ReportBuilder, TheCommandTable)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age", "[Invoices]Total"});
    // One sorted column gives the report one break line, so the grid's rows are 0 to 4 with the
    // break in row 3.
    d.SetSortList({1});
    CQR_BuilderListView* v = List();
    v->SelectRange(1, 1, 3, 2);
    // In the commands that begin with 23 the size is part of the command number, so 2305 sets 5.
    // Command 1001 takes the size as text and holds it to at most 99, so "150" becomes 99.
    struct SizeCase {
        int32_t command;
        std::string text;
        int16_t size;
    } sizes[] = {{2305, "", 5}, {1001, "12", 12}, {1001, "150", 99}};
    for (const SizeCase& c : sizes) {
        if (c.command == 1001)
            Perform(*v, 1001, c.text);
        else
            Perform(*v, c.command, 0);
        // Two opposite corners of the selection are checked, document column 2 in the title line
        // and column 0 in the detail line, to show that the size reached the whole range.
        EXPECT_EQ(d.GetFont(2, 0)->size, c.size) << c.command << " " << c.text;
        EXPECT_EQ(d.GetFont(0, 1)->size, c.size);
    }

    // Moving the single selected column.
    v->SelectRange(2, 0, 2, 0);
    // The selection moves along with its column: grid column 2 becomes 3. That is why the second
    // call, with the same command, already finds the last column and leaves the order as it is,
    // though it is still handled.
    ASSERT_TRUE(Perform(*v, 3003, 0));
    std::string name;
    d.Column(2)->Reference()->GetName(name, 1, false);
    EXPECT_EQ(name, "[Customers]Age") << "document columns 1 and 2 swapped";
    EXPECT_EQ(v->Selection().firstColumn, 3);
    EXPECT_EQ(v->Selection().firstRow, 0) << "the whole moved column";
    ASSERT_TRUE(Perform(*v, 3003, 0));
    d.Column(2)->Reference()->GetName(name, 1, false);
    EXPECT_EQ(name, "[Customers]Age") << "the last column does not move right";

    // Whole lines and command 2602 hide lines, not columns, and leave the document clean.
    d.ClearDirty();
    const int32_t changes = d.ChangeCount();
    // Grid column 0 holds the line headers, so a range there stands for the whole line, across all
    // columns.
    v->SelectRange(0, 2, 0, 2);
    ASSERT_TRUE(Perform(*v, 2602, 1));
    for (int32_t n = 0; n < 3; ++n) {
        EXPECT_TRUE(d.Column(n)->detailHidden) << n;
        EXPECT_FALSE(d.Column(n)->hidden) << n;
    }
    EXPECT_FALSE(d.IsDirty());
    EXPECT_EQ(d.ChangeCount(), changes);
    // The grand-total line through 2607 hides line -3 in every column.
    const int32_t grandTotal = v->Grid().RowCount() - 1;
    v->SelectRange(0, grandTotal, 0, grandTotal);
    ASSERT_TRUE(Perform(*v, 2607, 1));
    for (int32_t n = 0; n < 3; ++n)
        EXPECT_TRUE(d.Column(n)->Line(-3)->hidden) << n;
    EXPECT_FALSE(d.Column(0)->Line(1)->hidden);

    // Widths: fixed at the current width, then automatic again.
    v->SelectRange(1, 0, 1, 0);
    // The effective width is the one the column has at present while its width is automatic. The
    // command copies it into the fixed width, so the column does not jump when it stops being
    // automatic.
    const int16_t width = d.Column(0)->effectiveWidth;
    ASSERT_TRUE(Perform(*v, 2605, 0));
    EXPECT_EQ(d.Column(0)->automaticWidth, 0);
    EXPECT_EQ(d.Column(0)->width, width);
    ASSERT_TRUE(Perform(*v, 3006, 0));
    EXPECT_EQ(d.Column(0)->automaticWidth, 1);

    // A subtotal bit on the selected break cells, then a display format.
    v->SelectRange(3, 3, 3, 3);
    // The commands switch one bit each and leave the others: sum alone, then sum with count, and
    // count alone once the sum is switched off again.
    ASSERT_TRUE(Perform(*v, 506, 1));
    EXPECT_EQ(d.Column(2)->Line(1)->subtotals, kQRSum);
    EXPECT_EQ(area.GetCommandLong(506), 1) << "the state shows the bit";
    ASSERT_TRUE(Perform(*v, 510, 1));
    EXPECT_EQ(d.Column(2)->Line(1)->subtotals, kQRSum | kQRCount);
    ASSERT_TRUE(Perform(*v, 506, 0));
    EXPECT_EQ(d.Column(2)->Line(1)->subtotals, kQRCount);
    ASSERT_TRUE(Perform(*v, 2606, std::string("##0.00")));
    EXPECT_EQ(d.Column(2)->Format(), "##0.00");

    // New formula columns: before the selection, and appended.
    area.answer = "[Customers]Age * 2";
    // Grid column 2 is document column 1. The new column takes that place and pushes the old one
    // to the right, so the selection keeps its number but now means the formula column.
    v->SelectRange(2, 0, 2, 0);
    ASSERT_TRUE(Perform(*v, 2600, 0));
    ASSERT_EQ(d.ColumnCount(), 4);
    EXPECT_NE(dynamic_cast<CQR_Data_Formula_Ref*>(d.Column(1)->Reference()), nullptr);
    EXPECT_EQ(v->Selection().firstColumn, 2) << "the new column is selected";
    ASSERT_TRUE(Perform(*v, 2608, 0));
    ASSERT_EQ(d.ColumnCount(), 5);
    EXPECT_NE(dynamic_cast<CQR_Data_Formula_Ref*>(d.Column(4)->Reference()), nullptr);
    area.answer.clear();
    // The empty answer makes the formula editor return false; no column is added and the area is
    // told false through SetOK.
    ASSERT_TRUE(Perform(*v, 2608, 0));
    EXPECT_EQ(d.ColumnCount(), 5) << "a cancelled editor adds nothing";
    EXPECT_EQ(area.okValues.back(), false);
    // Deleting the selected columns.
    v->SelectRange(4, 0, 5, 0);
    ASSERT_TRUE(Perform(*v, 2601, 0));
    EXPECT_EQ(d.ColumnCount(), 3);
    EXPECT_FALSE(v->Selection().Exists());
}

TEST_F(ReportBuilder, CommandStatesFollowTheSelection)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    d.SetSortList({1});
    CQR_BuilderListView* v = List();
    v->SelectRange(1, 1, 1, 1);
    v->UpdateCommands();
    EXPECT_TRUE(area.IsCommandEnabled(2600));
    // Column 1 is the first report column, and the line headers before it have a fixed place. A
    // move to the right is possible because a second column follows.
    EXPECT_FALSE(area.IsCommandEnabled(3002)) << "grid column 1 does not move left";
    EXPECT_TRUE(area.IsCommandEnabled(3003));
    EXPECT_EQ(area.GetCommandLong(2500), 1) << "the printer output";
    EXPECT_EQ(area.GetCommandLong(2501), 0);
    EXPECT_TRUE(area.IsCommandEnabled(2005));
    // The size commands also serve as states: the one whose last two digits match the selected
    // cell's size reads 1, here 12 for the title.
    EXPECT_EQ(area.GetCommandLong(2312), 1) << "the selected title's size";
    v->SelectRange(0, 3, 0, 3);
    v->UpdateCommands();
    EXPECT_TRUE(area.IsCommandEnabled(2610)) << "a break line between the detail and the grand total";
    EXPECT_TRUE(area.IsCommandEnabled(2602));
    v->SelectRange(0, 4, 0, 4);
    v->UpdateCommands();
    EXPECT_FALSE(area.IsCommandEnabled(2610)) << "not on the grand total";

    // An output of another kind: no headers and footers, and 2005 puts a printer back
    // even when its dialog is cancelled.
    ASSERT_TRUE(Perform(*v, 2501, 0));
    // Perform stored 0 for this command, so a 1 here shows that handling the command renewed the
    // states without a separate UpdateCommands.
    EXPECT_EQ(area.GetCommandLong(2501), 1);
    EXPECT_FALSE(area.IsCommandEnabled(2005));
    // Dialog steps are queued before the command, because the dialog runs and ends inside
    // HandleCommand.
    DialogScript().Push(DialogScriptStep::Form("NQR Headers Footers", {}, "bCancel"));
    // The command is disabled at this point but still carried out when called directly. The
    // printer output is put in place before the dialog opens, so cancelling does not undo it.
    ASSERT_TRUE(Perform(*v, 2005, 0));
    EXPECT_EQ(d.Output()->Kind(), kQROutputPrinter);
}

TEST_F(ReportBuilder, AnUnderscoreMethodOnlyRecordsTheCommand)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    CQR_BuilderListView* v = List();
    v->SelectRange(1, 1, 2, 2);
    area.methodName = "_";
    const int32_t changes = d.ChangeCount();
    for (int32_t command : {2305, 500, 2601, 2500, 3003, 2602}) {
        // Reset each time, so that the action found afterwards was recorded by this command and
        // not by the one before.
        CurrentLanguageProcess().pendingAction = 0;
        ASSERT_TRUE(Perform(*v, command, 1));
        EXPECT_EQ(CurrentLanguageProcess().pendingCommand, command);
        EXPECT_EQ(CurrentLanguageProcess().pendingAction, kPendingBuilderCommand);
    }
    EXPECT_EQ(d.ChangeCount(), changes) << "nothing in the document changed";
    EXPECT_EQ(d.ColumnCount(), 2);
    EXPECT_FALSE(d.Column(0)->hidden);
}

TEST_F(ReportBuilder, OnlyAMethodsOwnNameInterceptsAndNoTextIsEvaluated)
{
    TokenLineBuilder line;
    // The method appends "R" to vLog, so the log also counts the calls: one call gives "R", a
    // second would give "RR".
    line.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Named(kTokProcessVariable, "vLog").Operator(0).Alpha("R");
    AddMethod("Hook", {line.Take()});
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    CQR_BuilderListView* v = List();
    v->SelectRange(1, 1, 2, 2);
    // Only the bare name of an existing method takes the command over. Texts that contain that
    // name in a call, a sum or an assignment find no method, do not run it and leave the command
    // to the builder.
    struct Case {
        const char* name;
        bool intercepted;
    } cases[] = {
        {"Hook", true},
        {"Hook+Hook", false},
        {"Hook(1)", false},
        {"Hook;Hook", false},
        {"Hook:=1", false},
        {"Nobody", false},
        {"", false},
    };
    // Each case uses a size of its own, from 21 for the first to 27 for the last, so a size left
    // by an earlier case can never pass for this one's work.
    int16_t size = 20;
    for (const Case& c : cases) {
        interptest::InterpreterFixture::Exec(
            TokenLineBuilder().Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Alpha(""));
        area.methodName = c.name;
        ++size;
        ASSERT_TRUE(Perform(*v, 2300 + size, 0));
        const std::string log = interptest::TextOf(Var(kScopeProcess, "vLog"));
        EXPECT_EQ(log, c.intercepted ? "R" : "") << c.name;
        // Exactly one side may act: either the method ran and the size is unchanged, or the
        // builder set the size and the log is empty.
        EXPECT_EQ(d.GetFont(0, 0)->size == size, !c.intercepted) << c.name << ": performed by the builder";
        EXPECT_EQ(FindInterceptMethod(c.name) != 0, c.intercepted) << c.name;
    }
}

TEST_F(ReportBuilder, TheCrossTableView)
{
    CQR_Document& d = Make({"[Customers]Name"});
    d.SetKind(CQR_Document::kCrossTable);
    // A cross table has three columns of its own, even though the report was made with one.
    ASSERT_EQ(d.ColumnCount(), 3);
    d.SetColumnReference(0, "[Customers]Name");
    d.SetColumnReference(1, "[Customers]Age");
    d.SetColumnReference(2, "[Invoices]Total");
    CQR_BuilderXView* v = Show<CQR_BuilderXView>();
    v->Relayout();
    EXPECT_FALSE(v->FormulaEditorFlag());

    // The result tells that the selection stayed as it was: false here, where it changes, and true
    // below, when cell 8 is selected a second time.
    EXPECT_FALSE(v->SelectCell(0));
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(v->Cell(n)->selected != 0, n != 0) << "the corner selects the other eight: " << n;
    // Cell 8 is not selected alone: cell 7, the other cell of the total line, goes with it.
    v->SelectCell(8);
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(v->Cell(n)->selected != 0, n == 7 || n == 8) << n;
    EXPECT_TRUE(v->SelectCell(8)) << "nothing changed";

    // The grand total measures 0 x 0 until column 2's data line has a subtotal.
    v->Cell(8)->Measure(d, 2, 2);
    EXPECT_EQ(v->Cell(8)->width, 0);
    EXPECT_EQ(v->Cell(8)->height, 0);
    EXPECT_GE(v->GetColumnWidth(2), 40) << "an automatic column is at least 40 wide";
    v->SelectCell(5);
    ASSERT_TRUE(Perform(*v, 506, 1));
    EXPECT_EQ(d.Column(2)->Line(2)->subtotals, kQRSum);
    v->Cell(8)->Measure(d, 2, 2);
    EXPECT_GT(v->Cell(8)->width, 0);
    EXPECT_GT(v->Cell(8)->height, 0);

    // A format typed into the centre cell is column 2's.
    int32_t x, y, w, h;
    // Unlike the list's cells, these rectangles are used for clicks as they are, with no ruler
    // height added.
    v->CellRect(4, &x, &y, &w, &h);
    Click(*v, x + w / 2, y + h / 2);
    EXPECT_TRUE(v->Cell(4)->selected);
    Click(*v, x + w / 2, y + h / 2);
    ASSERT_TRUE(v->Editor()->IsShown());
    v->Editor()->SetCellText("##0.0");
    v->Idle(0);
    EXPECT_EQ(d.Column(2)->Format(), "##0.0");
    EXPECT_EQ(d.Column(1)->Format(), "");
    // A second click on cell 3 edits only when its column can be totalled: Age can.
    v->CellRect(3, &x, &y, &w, &h);
    Click(*v, x + w / 2, y + h / 2);
    Click(*v, x + w / 2, y + h / 2);
    EXPECT_TRUE(v->Editor()->IsShown());
    // The type is changed while cell 3 is being edited. The click at 1, 1 moves the selection to
    // the corner, so that the two clicks after it are again a first one that selects and a second
    // one that would edit.
    d.SetColumnReference(1, "[Events]When");
    Click(*v, 1, 1);
    Click(*v, x + w / 2, y + h / 2);
    Click(*v, x + w / 2, y + h / 2);
    EXPECT_FALSE(v->Editor()->IsShown()) << "a date column's format is not typed here";
    // Dragging over the centre cell lands on column 2.
    v->CellRect(4, &x, &y, &w, &h);
    v->DragOver(VPoint(x + w / 2, y + h / 2));
    // As in the list, a negative value means dropping onto the column and the number is one more
    // than the document's, so column 2 is -3.
    EXPECT_EQ(v->GetDropColumn(), -3);
}

TEST_F(ReportBuilder, TheFormatMenuOfADateColumnAndItsChoice)
{
    CQR_Document& d = Make({"[Events]When"}, 3);
    CQR_BuilderListView* v = List();
    const std::vector<CQR_MenuItem> formats = v->AddFormatMenu(d.Column(0)->ValueType());
    ASSERT_GE(formats.size(), 3u);
    EXPECT_EQ(formats[0].command, 3008);
    // The chosen format travels as a string of a single character with the format's number, and
    // the third entry has the value 3. The same string becomes the column's format below.
    EXPECT_EQ(formats[2].commandValue, std::string(1, '\x03'));
    // The context menu of the detail cell, its third format chosen through the pop-up.
    const std::vector<CQR_MenuItem> items = v->ContextMenuItems(1, 2);
    int index = 0, wanted = 0;
    for (const CQR_MenuItem& item : items) {
        ++index;
        // The scripted choice counts every item in reading order, submenu items directly after the
        // item that holds them. If the second item had a submenu, its third entry would be 1 + 1 +
        // 3 = 5.
        for (const CQR_MenuItem& sub : item.submenu) {
            ++index;
            if (sub.command == 3010)
                wanted = index;
        }
    }
    ASSERT_GT(wanted, 0);
    // Set before the right click, because the pop-up menu is run and answered inside
    // RightMouseDown.
    TbMenuPopUpScriptItem(int16_t(wanted));
    const VPoint detail = Centre(*v, 1, 2);
    VClic right(detail.x, detail.y, 0, false, true, false, false, false, 1, 0);
    v->RightMouseDown(right);
    EXPECT_EQ(d.Column(0)->Format(), std::string(1, '\x03'));
    EXPECT_FALSE(area.HasCommand(3008)) << "the format items go with the menu";
}

TEST_F(ReportBuilder, TheDrawnGridHasItsLinesAtTheColumnEdges)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    d.SetColumnWidth(0, 50);
    d.SetColumnWidth(1, 80);
    CQR_BuilderListView* v = List();
    DrawToScreen();
    testsupport::TempDir dir;
    const std::filesystem::path png = dir.path() / "builder.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* shown = testsupport::LoadPngArgb(png);
    ASSERT_NE(shown, nullptr);
    int32_t ox = 0, oy = 0;
    v->GetScreenOrigin(&ox, &oy);
    // Below the header buttons, in the title and detail rows: a line at each column's
    // right edge, none inside.
    int32_t cx, cy, cw, ch;
    v->Grid().CellRect(1, 2, &cx, &cy, &cw, &ch);
    const int32_t y = oy + v->RulerHeight() + cy + ch / 2;
    // A column's line is its last pixel, so the position is the left of the next column less 1, or
    // the column's own left plus its width less 1.
    const int32_t edges[] = {v->Grid().ColumnLeft(2) - 1, v->Grid().ColumnLeft(2) + v->GetColumnWidth(2) - 1};
    for (int32_t e : edges) {
        // The mask removes the alpha byte so that only colours are compared. The inside sample
        // lies five pixels to the left on the same height, halfway down the row and clear of the
        // horizontal lines.
        const uint32_t line = testsupport::PixelAt(shown, ox + e, y) & 0xFFFFFF;
        const uint32_t inside = testsupport::PixelAt(shown, ox + e - 5, y) & 0xFFFFFF;
        EXPECT_NE(line, inside) << "a grid line at x " << e;
    }
    EXPECT_EQ(v->GetColumnWidth(1), 64);
    EXPECT_EQ(v->GetColumnWidth(2), 94);
    cairo_surface_destroy(shown);
}

TEST_F(ReportBuilder, DraggingAColumnEdgeSetsItsWidthWithinTheDraggersLimits)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    d.SetColumnWidth(0, 50);
    CQR_BuilderListView* v = List();
    DrawToScreen();
    int32_t ox = 0, oy = 0;
    v->GetScreenOrigin(&ox, &oy);
    // Two pixels inside the column, which the grid reports as its right-edge zone.
    const int32_t edge = v->Grid().ColumnLeft(2) - 2;  // the right edge of grid column 1
    int32_t cx, cy, cw, ch;
    v->Grid().CellRect(1, 1, &cx, &cy, &cw, &ch);
    const int32_t y = v->RulerHeight() + cy + ch / 2;
    // Dragging 40 to the right takes the shown width from 64 to 104, and less 14 the document gets
    // 90. Dragging 100 to the left would pass zero; the document ends at 1, shown as 15.
    struct Case {
        int32_t dx, dy, width;
    } cases[] = {
        {40, 0, 50 + 40},
        {40, 25, 50},      // too far below: taken back, the width as it was
        {-100, 0, 1},      // never narrower than 10 in the builder
    };
    for (const Case& c : cases) {
        // Every case starts from the same width and a renewed grid, as the press position was
        // worked out for a column 64 pixels wide.
        d.SetColumnWidth(0, 50);
        v->Refresh();
        ScriptedMouse mouse;
        // The script is in screen coordinates, hence the view's origin, while the click is in
        // content coordinates. The moves are queued first, because the drag is followed inside
        // MouseDown until the button is let go.
        mouse.Press(ox + edge, oy + y);
        mouse.Add(MouseStep{ox + edge + c.dx / 2, oy + y, true, 1});
        mouse.Add(MouseStep{ox + edge + c.dx, oy + y + c.dy, true, 1});
        Click(*v, edge, y);
        // The builder shows the document's width with the 14 pixels of the reference
        // cell, so the document takes the dragged width less those, and the edge stays
        // where it was let go.
        EXPECT_EQ(d.Column(0)->width, c.width) << c.dx << "," << c.dy;
        v->Refresh();
        EXPECT_EQ(v->GetColumnWidth(1), d.Column(0)->width + 14) << c.dx << "," << c.dy;
        // Only a drag to the right on the same height leaves the edge under the mouse; the other
        // two cases are limited or taken back.
        if (c.dx > 0 && c.dy == 0) {
            EXPECT_EQ(v->GetColumnWidth(1), 64 + c.dx) << "where the edge was let go";
        }
    }
}

// The commands of a context menu's items in order (0 for a line), without submenus.
std::vector<int32_t> Commands(const std::vector<CQR_MenuItem>& items)
{
    std::vector<int32_t> out;
    for (const CQR_MenuItem& item : items)
        out.push_back(item.command);
    return out;
}

TEST_F(ReportBuilder, ContextMenusByTheCellClicked)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    d.SetSortList({1});
    CQR_BuilderListView* v = List();
    const std::vector<int32_t> font = {0, 1000, 1001, 1007, 1006, 1002, 2609};
    // The first list is taken by value, so the shared font block is never altered and calls can be
    // nested to put three parts together.
    auto with = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* where;
        int32_t column, row;
        std::vector<int32_t> commands;
    } cases[] = {
        {"outside", -1, -1, {2608}},
        {"a title cell", 1, 1, with(with({506, 507, 509, 508, 510, 513}, font), {2606})},
        {"a reference cell", 2, 0, with(with({2600, 2603, 2601, 2602, 0, 2604, 2605}, font), {2606})},
        {"the detail line header", 0, 2, with({2608, 2607}, font)},
        {"a break line header", 0, 3, with({2608, 2607, 2610}, font)},
        {"the grand total's header", 0, 4, with({2608, 2607}, font)},
        {"the corner", 0, 0, with({2608}, font)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Commands(v->ContextMenuItems(c.column, c.row)), c.commands) << c.where;
    // A hidden line shows its hide item checked.
    d.Column(0)->Line(1)->hidden = 1;
    const std::vector<CQR_MenuItem> header = v->ContextMenuItems(0, 3);
    EXPECT_EQ(header[1].value, 1);
    EXPECT_EQ(area.GetCommandLong(2602), 1);

    // Without tool part 7 no menu opens: the scripted item waits for the next one.
    area.SetPartVisible(7, false);
    // Only one item is queued for two right clicks. The first click opens no menu and must leave
    // it in the queue, where the second one finds it.
    TbMenuPopUpScriptItem(1);
    const VPoint cell = Centre(*v, 2, 3);
    VClic right(cell.x, cell.y, 0, false, true, false, false, false, 1, 0);
    v->RightMouseDown(right);
    EXPECT_EQ(d.Column(1)->Line(1)->subtotals, 0);
    area.SetPartVisible(7, true);
    v->RightMouseDown(right);  // item 1: the sum of the clicked break cell
    EXPECT_EQ(d.Column(1)->Line(1)->subtotals, kQRSum);
    EXPECT_EQ(d.Column(0)->Line(1)->subtotals, 0);
    // A closed tool frame hides its part and the part commands follow.
    area.ToolFrameClosed(14901, v);
    EXPECT_FALSE(area.IsPartVisible(4));
    EXPECT_EQ(area.GetCommandLong(2051), 0);
    EXPECT_EQ(area.GetCommandLong(2050), 1);
}

TEST_F(ReportBuilder, BreakSpacingAndBordersThroughTheBuilder)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    d.SetSortList({1});
    CQR_BuilderListView* v = List();
    v->SelectRange(0, 3, 0, 3);
    DialogScript().Push(DialogScriptStep::Form("NQR Break Properties",
        {{"rDoNothing", "0"}, {"rAddSpace", "1"}, {"qExtraPoints", "0"}, {"qPercent", "1"}, {"vPercent", "25"}},
        "bOK"));
    ASSERT_TRUE(Perform(*v, 2610, 0));
    // The sign tells the unit: 25 entered as a percentage is stored as -25.
    EXPECT_EQ(d.Column(0)->Line(1)->spacing, -25);
    EXPECT_EQ(d.Column(1)->Line(1)->spacing, -25) << "every column";
    EXPECT_EQ(area.okValues.back(), true);

    // The borders of the selected title cells: the top line of both set.
    v->SelectRange(1, 1, 2, 1);
    // A copy, taken before the command, so the comparison afterwards is with the old border and
    // not with whatever the document holds by then.
    const CQR_BorderEntry detailTop = (*d.GetBorder(0, 1))[CQR_CellBorder::kTop];
    // The dialog is answered in two steps: the first fills in the fields and presses the check
    // box, which leaves the dialog open, and the second confirms it. No steps left over afterwards
    // means that both were used.
    DialogScript().Push(DialogScriptStep::Form("NQR Borders", {{"vChooser", "4"}, {"chkTop", "1"}}, "chkTop"));
    DialogScript().Push(DialogScriptStep::Form("NQR Borders", {}, "bOK"));
    ASSERT_TRUE(Perform(*v, 2609, 0));
    EXPECT_EQ(DialogScript().Pending(), 0u);
    for (int32_t n = 0; n < 2; ++n) {
        EXPECT_EQ((*d.GetBorder(n, 0))[CQR_CellBorder::kTop].style, CQR_BorderEntry::kOnePoint) << n;
        EXPECT_EQ((*d.GetBorder(n, 1))[CQR_CellBorder::kTop], detailTop) << "the detail line is not selected";
    }
}

TEST_F(ReportBuilder, CursorsAndAClickOutsideWithoutSelection)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    d.SetColumnWidth(0, 50);
    CQR_BuilderListView* v = List();
    const VPoint title = Centre(*v, 1, 1);
    EXPECT_EQ(v->GetCursorAt(title), 0);
    Click(*v, title.x, title.y);
    EXPECT_EQ(v->GetCursorAt(title), 1) << "the text cursor over the single selected cell";
    EXPECT_EQ(v->GetCursorAt(VPoint(v->Grid().ColumnLeft(2) + 1, title.y)), 9008);
    Click(*v, title.x, v->RulerHeight() + v->Grid().totalHeight + 30);
    // Counted after the first click below the rows, which has a selection to clear and may redraw;
    // only the second click has nothing to do.
    const int32_t redraws = v->RedrawCount();
    Click(*v, title.x, v->RulerHeight() + v->Grid().totalHeight + 30);
    EXPECT_EQ(v->RedrawCount(), redraws) << "nothing selected, nothing redrawn";
}

TEST_F(ReportBuilder, TheFileCommandsSaveOpenRevertAndStartANewReport)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "sales").string();
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    d.SetColumnTitle(1, "Years");
    CQR_BuilderListView* v = List();
    v->UpdateCommands();
    // Adding columns and setting a title has already made the document dirty. Reverting needs a
    // file to go back to as well, which does not exist yet.
    EXPECT_TRUE(area.IsCommandEnabled(2002)) << "a changed document can be saved";
    EXPECT_FALSE(area.IsCommandEnabled(2004)) << "but not reverted without a file";
    // Save without a file asks for one; ".9qr" is added.
    DialogScript().Push(DialogScriptStep::Save(path));
    ASSERT_TRUE(Perform(*v, 2002, 0));
    EXPECT_EQ(d.FilePath(), path + ".9qr");
    EXPECT_FALSE(d.IsDirty());
    // What was written reads back into another document.
    {
        // Read by a separate document, so the title must come from the file and not from what d
        // still has in memory.
        CQR_Document other(&owner, 1);
        ASSERT_EQ(other.Open(path + ".9qr"), 0);
        ASSERT_EQ(other.ColumnCount(), 2);
        EXPECT_EQ(other.Column(1)->title, "Years");
    }
    // A change reverted.
    d.SetColumnTitle(1, "Age in years");
    v->UpdateCommands();
    EXPECT_TRUE(area.IsCommandEnabled(2004));
    // No dialog step is queued for the revert; it reads the known file again.
    ASSERT_TRUE(Perform(*v, 2004, 0));
    EXPECT_EQ(d.Column(1)->title, "Years");
    // A cancelled save-as writes nothing and keeps the file.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    ASSERT_TRUE(Perform(*v, 2003, 0));
    EXPECT_EQ(d.FilePath(), path + ".9qr");
    // A new report has no columns and no file; the selection goes.
    v->SelectRange(1, 1, 1, 1);
    // The same document object is emptied, not replaced, so d can still be used and the file
    // opened below is read into it.
    ASSERT_TRUE(Perform(*v, 2000, 0));
    EXPECT_EQ(d.ColumnCount(), 0);
    EXPECT_TRUE(d.FilePath().empty());
    EXPECT_FALSE(v->Selection().Exists());
    // Open through the dialog.
    DialogScript().Push(DialogScriptStep::Open({path + ".9qr"}));
    ASSERT_TRUE(Perform(*v, 2001, 0));
    ASSERT_EQ(d.ColumnCount(), 2);
    EXPECT_EQ(d.Column(1)->title, "Years");
    EXPECT_EQ(DialogScript().Pending(), 0u);
}

TEST_F(ReportBuilder, CrossTableCommandsAddressTheirColumns)
{
    CQR_Document& d = Make({"[Customers]Name"});
    d.SetKind(CQR_Document::kCrossTable);
    d.SetColumnReference(0, "[Customers]Name");
    d.SetColumnReference(1, "[Customers]Age");
    d.SetColumnReference(2, "[Invoices]Total");
    CQR_BuilderXView* v = Show<CQR_BuilderXView>();
    struct Case {
        int cell;
        // Cells 1, 3 and 4 stand for the three columns in turn, though 4 lies beside 3: the centre
        // cell belongs to the data column, not to the column of the cell above it.
        int32_t column;  // of the formula edited and the format set
    } cases[] = {{1, 0}, {3, 1}, {4, 2}};
    for (const Case& c : cases) {
        area.formulas.clear();
        v->SelectCell(c.cell);
        v->UpdateCommands();
        EXPECT_TRUE(area.IsCommandEnabled(2603)) << c.cell;
        // With no answer set the edit counts as cancelled, so the references stay the same for the
        // cases that follow.
        ASSERT_TRUE(Perform(*v, 2603, 0));
        ASSERT_EQ(area.formulas.size(), 1u);
        std::string name;
        d.Column(c.column)->Reference()->GetName(name, 1, false);
        EXPECT_EQ(area.formulas[0], name) << c.cell;
        EXPECT_FALSE(area.flags.back()) << "the cross builder's flag";
        ASSERT_TRUE(Perform(*v, 2606, std::string("###")));
        EXPECT_EQ(d.Column(c.column)->Format(), "###") << c.cell;
    }
    // Fixed and automatic widths by the column of each selected cell.
    v->SelectCell(6);
    // Cell 6 lies in the first column of the table, so column 0 alone becomes fixed and column 1
    // stays automatic.
    ASSERT_TRUE(Perform(*v, 2605, 0));
    EXPECT_EQ(d.Column(0)->automaticWidth, 0);
    EXPECT_EQ(d.Column(1)->automaticWidth, 1);
    ASSERT_TRUE(Perform(*v, 3006, 0));
    EXPECT_EQ(d.Column(0)->automaticWidth, 1);
    // The list's column commands do nothing here.
    const int32_t columns = d.ColumnCount(), changes = d.ChangeCount();
    // The commands count as handled, with true as the result, although they change nothing; the
    // column count and the change count are compared after the loop.
    for (int32_t command : {2600, 2601, 2602, 2604, 2607, 2608, 3002, 3003})
        EXPECT_TRUE(Perform(*v, command, 1)) << command;
    EXPECT_EQ(d.ColumnCount(), columns);
    EXPECT_EQ(d.ChangeCount(), changes);
    v->UpdateCommands();
    for (int32_t command : {2610, 2600, 2601, 2602, 2604, 3002, 3003})
        EXPECT_FALSE(area.IsCommandEnabled(command)) << command;
    // The subtotal cells share their bits as the states show them.
    v->SelectCell(7);
    ASSERT_TRUE(Perform(*v, 509, 1));
    EXPECT_EQ(d.Column(1)->Line(3)->subtotals, kQRMaximum);
    v->UpdateCommands();
    EXPECT_EQ(area.GetCommandLong(509), 1);
    EXPECT_TRUE(area.IsCommandEnabled(506));
}

TEST_F(ReportBuilder, TheFormulaEditorMakesAColumnAndEditsAReference)
{
    CQR_Document& d = Make({"[Customers]Name", "[Customers]Age"});
    // The plain area is used in place of the recording one, so the formula commands go through the
    // real editor dialog, answered by the script. It is a local, so this test makes its own
    // scroller and view for it.
    CQR_BuilderArea plain(&d);
    const VRect r(0, 0, 680, 480);
    auto* scroller = new VViewScroller(window_, true, true, false, &r);
    auto* v = new CQR_BuilderListView(scroller, &plain);
    scroller->SetScrolledView(v, true);
    v->Refresh();
    // Appended through the editor's dialog: a formula column, selected.
    DialogScript().Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", "[Customers]Age+1"}}, "bOK"));
    ASSERT_TRUE(v->HandleCommand(v, 2608, 0));
    ASSERT_EQ(d.ColumnCount(), 3);
    auto* formula = dynamic_cast<CQR_Data_Formula_Ref*>(d.Column(2)->Reference());
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->Text(), "[Customers]Age+1");
    // The new column is selected as a whole, grid column 3 from row 0, so the next command edits
    // the reference of this column without another selection.
    EXPECT_EQ(v->Selection().firstColumn, 3);
    EXPECT_EQ(v->Selection().firstRow, 0);
    // Its reference edited again; a cancelled editor leaves it.
    DialogScript().Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", "[Customers]Age*2"}}, "bOK"));
    ASSERT_TRUE(v->HandleCommand(v, 2603, 0));
    // Fetched from the column again, because an edit may put a new reference object in place of
    // the old one.
    formula = dynamic_cast<CQR_Data_Formula_Ref*>(d.Column(2)->Reference());
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->Text(), "[Customers]Age*2");
    DialogScript().Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", "1"}}, "bCancel"));
    ASSERT_TRUE(v->HandleCommand(v, 2603, 0));
    EXPECT_EQ(dynamic_cast<CQR_Data_Formula_Ref*>(d.Column(2)->Reference())->Text(), "[Customers]Age*2");
    EXPECT_EQ(DialogScript().Pending(), 0u);
    // The view was given the address of the local area, which ends with this function, while the
    // window lives on until TearDown. The view is therefore taken out of the scroller first.
    scroller->SetScrolledView(nullptr, false);
}

} // namespace
