// Editing in a running list box: which cells get a text editor and which kind, what the
// editor shows and where, a refused entry, the drop-down of a choice-list column; the
// column and header operations by number; sizing and moving columns and rows with the
// mouse (the zones, the limits, the drop positions and the insertion bars read from the
// window's pixels); the in-cell check boxes and drop-downs.
#include "tests/forms/listbox/FormGridFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/forms/lists/ChoiceListTemplates.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"

#include "forms/runtime/ControlDrawing.h"
#include "forms/appearance/ArrayPopups.h"
#include "forms/entry/ValueChecks.h"
#include "forms/listbox/VGridControls.h"
#include "forms/listbox/VGridDraggers.h"
#include "forms/listbox/VGridInput.h"
#include "forms/lists/ChoiceLists.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VScalars.h"
#include "framework/formats/DateFormats.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/VKeyCodes.h"
#include "host/InputState.h"
#include "storage/PseudoResources.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace gridtest;

// The running list box of FormGrid with a choice list "Colours" (Red, Green, Blue) in the
// structure's resource file.
class GridEditing : public FormGrid {
protected:
    void SetUp() override
    {
        FormGrid::SetUp();
        LoadChoiceListTemplates();
        fPath = (fDir.path() / "Base.7QR").string();
        CreateMemoryMgr();
        InitPseudoResManager();
        fRef = PseudoCreateResFileByPath(fPath.c_str(), MakeOSType('B', 'A', 'S', '5'), MakeOSType('7', 'Q', '0', '6'));
        ASSERT_GT(fRef, 0);
        PseudoUseResFile(fRef);
        ChoiceList list;
        for (const char* text : { "Red", "Green", "Blue" }) {
            ChoiceItem item;
            item.text = text;
            list.items.push_back(item);
        }
        OSErr e = 1;
        ASSERT_EQ(AddChoiceListRecord(list, Pascal("Colours").data(), &fList, kChoiceListType, &e), 1);
        ASSERT_EQ(e, noErr);
        TheValueCheckServices().Alert = [this](ConstStringPtr message) {
            alerts.emplace_back(reinterpret_cast<const char*>(message + 1), message[0]);
        };
    }
    void TearDown() override
    {
        ResetValueCheckServices();
        grid.reset();
        if (fRef > 0)
            PseudoCloseResFile(fRef, false);
        DisposePseudoResManager();
        FormGrid::TearDown();
    }
    // A pixel of the form window's port (0x00RRGGBB), at a point of a pane view.
    uint32_t PanePixel(VCellScrolledView* pane, int32_t x, int32_t y)
    {
        int32_t ox = 0, oy = 0;
        pane->GetWindowOrigin(&ox, &oy);
        cairo_surface_t* s = formWindow->GetToolboxWindow()->port.surface;
        cairo_surface_flush(s);
        return testsupport::PixelAt(s, ox + x, oy + y) & 0xFFFFFF;
    }
    void Key(uint8_t ch, uint8_t code = 0)
    {
        TbEventRecord e {};
        e.what = kEventKeyDown;
        e.message = uint32_t(ch) | uint32_t(code) << 8;
        grid->KeyPress(e);
    }
    static uint8_t CodeOf(int32_t key)
    {
        for (uint32_t code = 0; code < 256; ++code) {
            TbEventRecord e {};
            e.message = code << 8;
            if (EventKeyCode(e) == key)
                return uint8_t(code);
        }
        return 0;
    }

    testsupport::TempDir fDir;
    std::string fPath;
    int16_t fRef = 0;
    int16_t fList = 0;
    std::vector<std::string> alerts;
};

// The insertion bar, RGB (0, 0, 128), also where the dragged image lies half
// see-through over it: blue well above red and green.
bool IsBar(uint32_t rgb)
{
    const int32_t r = int32_t(rgb >> 16) & 0xFF, g = int32_t(rgb >> 8) & 0xFF, b = int32_t(rgb) & 0xFF;
    return b >= 0x80 && r + 0x30 <= b && g + 0x30 <= b;
}

// ---- In-cell text editing

TEST_F(GridEditing, TheColumnDecidesWhichEditorACellGets)
{
    enum { kNone, kBox, kDropDown };
    struct Case {
        const char* what;
        uint8_t elementType;
        std::function<void(VGridColumn&, int16_t list)> setUp;
        int editor;
    } cases[] = {
        { "a text", kLvText, [](VGridColumn&, int16_t) { }, kBox },
        { "a number", kLvLong, [](VGridColumn&, int16_t) { }, kBox },
        { "a text with a choice list", kLvText, [](VGridColumn& c, int16_t list) { c.SetChoiceList(list); }, kDropDown },
        { "a boolean", kLvBoolean, [](VGridColumn&, int16_t) { }, kNone },
        { "a picture", kLvPicture, [](VGridColumn&, int16_t) { }, kNone },
        { "a required list", kLvText, [](VGridColumn& c, int16_t list) { c.SetRequiredList(list); }, kNone },
        { "a choice array", kLvText,
          [](VGridColumn& c, int16_t) {
              std::vector<std::u16string> items { u"x", u"y" };
              c.SetChoiceArray(&items, false);
          },
          kNone },
        { "numbers shown as check boxes", kLvLong, [](VGridColumn& c, int16_t) { c.SetNumericDisplay(2); }, kNone },
    };
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->InsertColumns(3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageValueRecord a;
        ASSERT_TRUE(DeclareArray(a, c.elementType, 5, true, 0, true));
        ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal("aCase").data(), a));
        v->DeleteColumns(3, 1, true, true);
        v->InsertColumns(3, 1);
        Bind(v, 3, "aCase");
        c.setUp(*v->GetColumn(3), fList);
        v->SynchronizeRowCount();
        std::unique_ptr<VGridInputTextBox> box(v->GetColumn(3)->CreateCellEditor(*v, 2));
        auto* withList = dynamic_cast<VGridInputTextBoxWithDropDown*>(box.get());
        EXPECT_EQ(box == nullptr ? kNone : withList != nullptr ? kDropDown : kBox, c.editor);
        if (withList != nullptr) {
            EXPECT_EQ(withList->GetChoices(), (std::vector<std::u16string> { u"Red", u"Green", u"Blue" }));
        }
        if (box != nullptr) {
            EXPECT_EQ(box->GetEditor()->GetKind(), MakeOSType('L', 'B', 'T', 'E'));
            EXPECT_EQ(box->GetEditor()->GetChoiceList(), v->GetColumn(3)->GetChoiceList());
            EXPECT_EQ(box->GetBackColor(), 0xFFFFFF);
        }
        for (int32_t row : { 0, 6 })
            EXPECT_EQ(std::unique_ptr<VGridInputTextBox>(v->GetColumn(3)->CreateCellEditor(*v, row)), nullptr)
                << "row " << row << " is none of the column's";
    }
    v->InsertColumns(4, 1);
    EXPECT_EQ(v->GetColumn(4)->CreateCellEditor(*v, 1), nullptr) << "an unbound column";
}

// A loaded value is selected whole (an empty one selects nothing); the editor's text sits
// at the bottom of the cell inset by 2 pixels and ends at a drop-down; a date column whose
// date format is 0 loads the date in the default form; a row's style array element 1
// makes the editor bold in a plain column.
TEST_F(GridEditing, TheEditorShowsTheCellsValueInTheRowsFontAtTheCellsBottom)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    Texts("aText", { "a", "", "c", "d", "e" });
    Longs("aStyle", { -255, 1, -255, -255, -255 });
    v->SetRowStyleVariable(VGridView::kRowStyle, Text(u"aStyle"));
    v->SynchronizeRowCount();
    struct Case {
        const char* what;
        int32_t row;
        int32_t selectionEnd;
        bool bold;
    } cases[] = {
        { "a text, all selected, plain", 1, 1, false },
        { "an empty text selects nothing, a bold row", 2, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(v->StartCellEdit(2, c.row));
        VGridInputTextBox* box = v->GetCellEditor();
        ASSERT_NE(box, nullptr);
        int32_t start = -1, end = -1;
        box->GetSelection(&start, &end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, c.selectionEnd);
        EXPECT_EQ((box->GetEditor()->GetFont().style & 1) != 0, c.bold);
        const VGridTextEditor* e = box->GetEditor();
        EXPECT_EQ(e->GetX(), 2);
        EXPECT_EQ(e->GetWidth(), box->GetWidth() - 4);
        EXPECT_EQ(e->GetY() + e->GetHeight(), box->GetHeight() - 2) << "at the bottom, inset by 2";
        v->EndCellEdit(2, false);
    }
    // A choice-list column: the text ends where the drop-down begins.
    v->GetColumn(2)->SetChoiceList(fList);
    ASSERT_TRUE(v->StartCellEdit(2, 3));
    auto* box = dynamic_cast<VGridInputTextBoxWithDropDown*>(v->GetCellEditor());
    ASSERT_NE(box, nullptr);
    const VRect arrow = box->GetDropDownRect();
    EXPECT_EQ(arrow.x + arrow.width, box->GetWidth() - 2);
    EXPECT_EQ(box->GetEditor()->GetX() + box->GetEditor()->GetWidth(), arrow.x);
    v->EndCellEdit(2, false);
    v->GetColumn(2)->SetChoiceList(-1);

    // Dates: a format byte of 0 is the default form.
    LanguageValueRecord dates;
    ASSERT_TRUE(DeclareArray(dates, kLvDate, 5, true, 0, true));
    ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal("aDate").data(), dates));
    v->InsertColumns(3, 1);
    Bind(v, 3, "aDate");
    std::unique_ptr<VGridVarData> d(Binding("aDate"));
    VDate day;
    day.FromDate(DateRecord { 24, 12, 2026 });
    d->SetValue(1, &day);
    VGridFormat none;
    none.dateFormat = 0;
    v->GetColumn(3)->SetFormat(none, kGridFormatDate);
    v->SynchronizeRowCount();
    ASSERT_TRUE(v->StartCellEdit(3, 1));
    VText shown;
    v->GetCellEditor()->GetEditor()->GetWholeText(shown);
    uint8_t text[256] = {};
    DateToString(DateRecord { 24, 12, 2026 }, text, 1);
    VText expected;
    expected.FromMacPString(text);
    EXPECT_EQ(UnitsOf(shown), UnitsOf(expected));
    v->EndCellEdit(3, false);
}

// An entry that the checker refuses (a text of the column's excluded list, a number that
// is none) gives no value: the cell keeps the value it had and the user is told.
TEST_F(GridEditing, ARefusedEntryKeepsTheCellsValueAndIsTold)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->GetColumn(2)->SetExcludedList(fList);
    v->SynchronizeRowCount();
    struct Case {
        const char* what;
        int32_t column;
        const char* typed;
        bool refused;
    } cases[] = {
        { "a text of the excluded list", 2, "Green", true },
        { "a text that is not", 2, "Pink", false },
        { "letters in a number column", 1, "xyz", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texts("aText", { "a", "b", "c", "d", "e" });
        Longs("aNumber", { 10, 20, 30, 40, 50 });
        alerts.clear();
        ASSERT_TRUE(v->StartCellEditWithEvent(c.column, 2));
        v->GetCellEditor()->SelectAll();
        for (const char* p = c.typed; *p; ++p)
            Key(uint8_t(*p));
        Key(13);
        EXPECT_FALSE(v->IsEditing());
        const std::u16string typed(c.typed, c.typed + std::strlen(c.typed));
        if (c.column == 2)
            EXPECT_EQ(TextOf("aText", 2), c.refused ? u"b" : typed);
        else
            EXPECT_EQ(LongsOf("aNumber")[1], 20);
        EXPECT_EQ(alerts.size(), c.refused ? 1u : 0u);
        const std::string events = g->Take();
        EXPECT_EQ(events.find("20:") != std::string::npos, !c.refused) << events;
    }
}

// The box of a choice-list column: the arrow keys step through the choices, a click on
// its drop-down opens the list window of the choices (the keys typed there choose), and
// the choice shown is stored at Return; Escape in the list leaves the text.
TEST_F(GridEditing, AChoiceListColumnsBoxStepsAndDropsDownItsChoices)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->GetColumn(2)->SetChoiceList(fList);
    Texts("aText", { "a", "Green", "c", "d", "e" });
    v->SynchronizeRowCount();
    ASSERT_TRUE(v->StartCellEditWithEvent(2, 2));
    auto* box = dynamic_cast<VGridInputTextBoxWithDropDown*>(v->GetCellEditor());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetChoice(), 2) << "the loaded value's choice";
    const VRect arrow = box->GetDropDownRect();
    const VPoint onArrow(arrow.x + 3, arrow.y + 3);
    auto text = [&] {
        VText t;
        box->GetEditor()->GetWholeText(t);
        return UnitsOf(t);
    };
    {
        // The list opens on the shown choice: down once is Blue.
        formtest::ScriptedMouse keys({});
        keys.Key(31, 0, 0, 2);
        keys.Key(13, 0, 0, 2);
        EXPECT_TRUE(box->Click(onArrow));
    }
    EXPECT_EQ(text(), u"Blue");
    EXPECT_TRUE(box->IsModified());
    {
        formtest::ScriptedMouse keys({});
        keys.Key(30, 0, 0, 2);
        keys.Key(27, 0, 0, 2);
        box->Click(onArrow);
    }
    EXPECT_EQ(text(), u"Blue") << "Escape in the list leaves the text";
    Key(30, CodeOf(kKeyUp));
    EXPECT_EQ(text(), u"Green");
    Key(30, CodeOf(kKeyUp));
    EXPECT_EQ(text(), u"Red");
    g->Take();
    Key(13);
    EXPECT_EQ(TextOf("aText", 2), u"Red");
    EXPECT_EQ(g->Take(), "17:2 20:2 14:2 31");
    EXPECT_EQ(TbEventCount(), 0) << "every key typed was the list's";
}

// ---- Column and header operations

TEST_F(GridEditing, ColumnOperationsActOnOneColumnOrEveryOneAndAnswerNeutralValuesOutOfRange)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->InsertColumns(3, 1);
    Longs("aThird", { 1, 2, 3, 4, 5 });
    Bind(v, 3, "aThird");
    v->SynchronizeRowCount();
    for (int32_t c = 1; c <= 3; ++c)
        v->SetColumnOwnWidth(c, 60);
    ASSERT_EQ(v->GetStretchedColumn(), 3) << "the last column fills the view";
    // Every column, and the stretched one's own width, to 80; it stretches again.
    v->SetColumnWidth(0, 80);
    EXPECT_EQ(v->GetColumnOwnWidth(1), 80);
    EXPECT_EQ(v->GetColumnOwnWidth(2), 80);
    EXPECT_EQ(v->GetColumnOwnWidth(3), 80) << "the saved width";
    EXPECT_EQ(v->GetStretchedColumn(), 3);
    EXPECT_GT(v->GetColumnWidth(3), 80) << "wider on the screen";
    v->SetColumnVisible(2, false);
    EXPECT_EQ(v->GetColumnWidth(2), 0) << "a hidden column";
    v->SetColumnVisible(2, true);
    // Column 0 on the setters that take it; out of range, the neutral answers.
    v->SetColumnEntryFilter(0, u"&9");
    v->SetColumnMaxWidth(0, 200);
    v->SetColumnName(0, u"nobody");
    for (int32_t c = 1; c <= 3; ++c) {
        EXPECT_EQ(v->GetColumnEntryFilter(c), u"&9");
        EXPECT_EQ(v->GetColumnMaxWidth(c), 200);
        EXPECT_EQ(v->GetColumnName(c), u"") << "the name is one column's";
    }
    VGridColor colors(0x112233, 0x445566);
    v->SetColumnRowColors(2, colors, 2);
    EXPECT_EQ(v->GetColumnRowColors(2).oddColor, 0x445566);
    EXPECT_EQ(v->GetColumnRowColors(2).evenColor, 0xFFFFFF) << "bit 1 was not given";
    for (int32_t c : { 0, 4, -1 }) {
        SCOPED_TRACE(c);
        EXPECT_EQ(v->GetColumnRowColors(c).evenColor, 0xFFFFFF);
        EXPECT_EQ(v->GetColumnRowColors(c).oddColor, 0xFFFFFF);
        EXPECT_EQ(v->GetColumnWidth(c), 0);
        EXPECT_FALSE(v->IsColumnEnterable(c));
        EXPECT_EQ(v->GetColumnVariableKind(c), kGridScopeNotGiven);
        EXPECT_EQ(v->GetHeaderVariableScope(c), kGridScopeNotGiven);
        EXPECT_EQ(v->GetHeaderPicturePosition(c), 0);
        EXPECT_EQ(v->GetColumnName(c), u"");
    }
    // Header tips: the tips store answers no tip yet.
    v->SetHeaderTip(1, 5);
    EXPECT_EQ(v->GetHeaderTip(1), 5);
    VText tip;
    v->GetHeaderTipText(1, tip);
    EXPECT_EQ(tip.GetLength(), 0);
    EXPECT_FALSE(v->ShowHeaderTip(10, 5));
    VGridFont font;
    v->GetHeaderFont(9, font);
    EXPECT_TRUE(font == GridDefaultHeaderFont()) << "the default header font for no column";
    // The defaults of a column.
    v->ResetColumnDefaults(1);
    EXPECT_EQ(v->GetColumnOwnWidth(1), 120);
    EXPECT_EQ(v->GetColumnMinWidth(1), 10);
    EXPECT_EQ(v->GetColumnMaxWidth(1), 360);
    EXPECT_EQ(v->GetColumnDataOption(1), 1);
}

TEST_F(GridEditing, SwitchingOffTheEditedColumnClosesTheEditWithoutStoring)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    ASSERT_TRUE(v->StartCellEditWithEvent(2, 3));
    Key('Q');
    g->Take();
    v->SetColumnEnterable(2, false);
    EXPECT_FALSE(v->IsEditing());
    EXPECT_EQ(g->Take(), "14:2") << "ended without storing: no 20";
    EXPECT_EQ(TextOf("aText", 3), u"c");
    EXPECT_FALSE(v->IsColumnEnterable(2));
    EXPECT_FALSE(v->StartCellEdit(2, 3));
    v->SetColumnEnterable(0, true);
    EXPECT_TRUE(v->IsColumnEnterable(2));
}

// Columns and headers are found by name and by variable: an interprocess name matches
// only a binding of scope 2; a header's interprocess variable reads "<>name"; the object
// arrays hold one name and one pointer per column.
TEST_F(GridEditing, ColumnsAndHeadersAreFoundByNameAndVariable)
{
    RecordingGrid* g = Make();
    VFormGridView* v = g->GetView();
    v->InsertColumns(3, 1);
    v->GetColumn(3)->SetData(new VGridVarData(Text(u"<>aText"), kGridScopeNotGiven), true);
    v->SetColumnName(2, u"cText");
    v->SetHeaderName(3, u"hShared");
    v->BindHeader(3, Text(u"<>vSort"), kGridScopeNotGiven);
    int32_t column = -1;
    EXPECT_TRUE(v->FindColumnByVariable(Text(u"aText"), kGridScopeNotGiven, &column));
    EXPECT_EQ(column, 2);
    EXPECT_TRUE(v->FindColumnByVariable(Text(u"<>aText"), kGridScopeNotGiven, &column));
    EXPECT_EQ(column, 3) << "only the scope-2 binding";
    EXPECT_TRUE(v->FindColumnByVariable(Text(u"aText"), kGridScopeInterprocess, &column));
    EXPECT_EQ(column, 3);
    EXPECT_FALSE(v->FindColumnByVariable(Text(u"<>aNumber"), kGridScopeNotGiven, &column));
    EXPECT_EQ(column, 0);
    EXPECT_TRUE(v->FindColumnByName(u"CTEXT", &column)) << "object names";
    EXPECT_EQ(column, 2);
    EXPECT_TRUE(v->FindColumnByHeaderName(u"hShared", &column));
    EXPECT_EQ(column, 3);
    EXPECT_TRUE(v->FindColumnByHeaderVariable(Text(u"<>vSort"), kGridScopeNotGiven, &column));
    EXPECT_EQ(column, 3);
    EXPECT_FALSE(v->FindColumnByHeaderVariable(Text(u"vSort"), kGridScopeNotGiven, &column));
    VText name;
    v->GetHeaderVariable(3, name);
    EXPECT_EQ(UnitsOf(name), u"<>vSort");
    v->GetHeaderVariableName(3, name);
    EXPECT_EQ(UnitsOf(name), u"vSort");
    EXPECT_EQ(v->GetHeaderVariableScope(3), kGridScopeInterprocess);

    // A column without a variable has its name and an empty pointer.
    v->InsertColumns(4, 1);
    LanguageValueRecord names, pointers;
    ASSERT_TRUE(v->GetColumnObjects(names, pointers));
    EXPECT_EQ(names.type, kLvStringArray);
    EXPECT_EQ(pointers.type, kLvPointerArray);
    ASSERT_EQ(names.ArrayCount(), 4);
    ASSERT_EQ(pointers.ArrayCount(), 4);
    EXPECT_EQ(Registers().pendingLanguageError, 0);
    LanguageValueRecord second;
    GetArrayElement(names, 2, 0, true, second);
    uint8_t text[256] = {};
    ValueDisplayText(second, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "cText");
    ClearValue(second);
    ClearValue(names);
    ClearValue(pointers);
}

// ---- Sizing and moving with the mouse

class GridDragging : public GridEditing {
protected:
    // Three columns of 100 pixels (aNumber, aText, aThird) under headers.
    VFormGridView* Three()
    {
        const TbRect wide { 20, 30, 220, 385 };
        std::memcpy(*record + formrec::kRectOffset, &wide, 8);
        RecordingGrid* g = Make();
        VFormGridView* v = g->GetView();
        Longs("aThird", { 5, 4, 3, 2, 1 });
        v->InsertColumns(3, 1);
        Bind(v, 3, "aThird");
        v->ShowHeaders(true, false);
        for (int32_t c = 1; c <= 3; ++c)
            v->SetColumnOwnWidth(c, 100);
        v->SynchronizeRowCount();
        strip = v->GetHeaderStrip();
        strip->GetScreenOrigin(&hx, &hy);
        return v;
    }
    // A drag in the header strip from x to x + dx (strip coordinates) in steps of `step`;
    // `during` sees every round once the mouse has reached the end.
    void DragHeader(int32_t x, int32_t dx, int32_t step, const std::function<void()>& during = nullptr)
    {
        ScriptedMouse mouse;
        mouse.Press(hx + x, hy + 5);
        const int32_t n = std::max<int32_t>(1, std::abs(dx) / std::max(1, step));
        for (int32_t i = 1; i <= n; ++i)
            mouse.Add(MouseStep { hx + x + dx * i / n, hy + 5, true, 1 });
        mouse.Hold(hx + x + dx, hy + 5, 2);
        if (during)
            mouse.onRound = [&, n](int round) {
                if (round == n + 2)
                    during();
            };
        GridClick click;
        click.x = x + strip->GetScrollX();
        int32_t column = 0, row = 0;
        grid->GetView()->CellAt(click.x, 0, &column, &row, true);
        grid->GetView()->HeaderMouseDown(column, click);
    }
    VCellScrolledView* strip = nullptr;
    int32_t hx = 0, hy = 0;
};

// A press up to 3 pixels right of a border, or 3 left of it, sizes the column before
// it; 4 pixels right of it starts nothing, nor does a press near the first column's
// left edge. The width follows the mouse between the column's limits; without a
// maximum it grows to 32000.
TEST_F(GridDragging, ThePressZonesOfABorderAndTheWidthLimits)
{
    VFormGridView* v = Three();
    struct Zone {
        int32_t x;
        int32_t sized;
    } zones[] = { { 203, 2 }, { 204, 0 }, { 197, 2 }, { 200, 2 }, { 2, 0 }, { 99, 1 }, { 150, 0 } };
    for (const Zone& z : zones)
        EXPECT_EQ(v->SizingColumnAt(z.x), z.sized) << "a press at " << z.x;

    struct Case {
        const char* what;
        int16_t minimum, maximum;
        int32_t dx;
        int32_t width;
    } cases[] = {
        { "wider by the mouse", 40, 150, 30, 130 },
        { "not past the maximum", 40, 150, 90, 150 },
        { "not below the minimum", 40, 150, -90, 40 },
        { "no maximum: to 32000", 40, -1, 40000, 32000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v->SetColumnOwnWidth(1, 100);
        v->SetColumnMinWidth(1, c.minimum);
        v->SetColumnMaxWidth(1, c.maximum);
        grid->Take();
        DragHeader(99, c.dx, c.dx > 1000 ? 10000 : 3);
        EXPECT_EQ(v->GetColumnOwnWidth(1), c.width);
        EXPECT_EQ(grid->Take(), "33:1");
    }
    // A column the user may not size takes no sizing, and the press goes on as a click.
    v->SetColumnOwnWidth(1, 100);
    v->SetColumnResizable(1, false);
    DragHeader(99, 20, 3);
    EXPECT_EQ(v->GetColumnOwnWidth(1), 100);
}

// Shrinking a column while the pane is scrolled to its end goes on by three steps at a
// time while the mouse is held; the width stops at the minimum, never below it.
TEST_F(GridDragging, ShrinkingWhileScrolledToTheEndStopsAtTheMinimum)
{
    VFormGridView* v = Three();
    for (int32_t c = 1; c <= 3; ++c)
        v->SetColumnOwnWidth(c, 200);
    v->SetColumnMinWidth(3, 50);
    v->SetColumnMaxWidth(3, 400);
    VCellScrolledView* pane = v->GetActivePaneView();
    ASSERT_GT(pane->GetExtentWidth(), pane->GetWidth());
    v->ScrollBy(pane->GetExtentWidth() - pane->GetWidth(), 0, 1, 1, 0);
    ASSERT_NE(pane->GetScrollX(), 0);
    ASSERT_EQ(pane->GetScrollX() + pane->GetWidth(), pane->GetExtentWidth());
    // The last column's right border, in the strip.
    const int32_t border = v->GetColumnLeft(3, false) + 200 - strip->GetScrollX() - 1;
    ASSERT_EQ(v->SizingColumnAt(border + strip->GetScrollX()), 3);
    ScriptedMouse mouse;
    mouse.Press(hx + border, hy + 5);
    mouse.Add(MouseStep { hx + border - 7, hy + 5, true, 1 });
    mouse.Hold(hx + border - 7, hy + 5, 40);
    GridClick click;
    click.x = border + strip->GetScrollX();
    v->HeaderMouseDown(3, click);
    EXPECT_EQ(v->GetColumnOwnWidth(3), 50);
}

// A move dropped right of column 2's middle goes after it, one on the left part of a
// column before it; a release after 4 pixels or less, or over the column's own place
// or the next gap, is no move. While dragging, the insertion bar is painted at the gap
// in the header strip; none before the locked columns, where a drop is refused.
TEST_F(GridDragging, AColumnDropsAtItsGapWithTheInsertionBarAfterTheLockedColumns)
{
    VFormGridView* v = Three();
    auto order = [&] {
        std::string out;
        for (int32_t c = 1; c <= v->GetColumnCount(); ++c) {
            VText name;
            v->GetColumnVariable(c, name);
            out += UnitsOf(name)[1];
        }
        return out;
    };
    auto reset = [&] {
        for (const char* name : { "aNumber", "aText", "aThird" }) {
            int32_t at = 0;
            v->FindColumnByVariable(Text(std::u16string(name, name + std::strlen(name))), kGridScopeNotGiven, &at);
            const int32_t want = name[1] == 'N' ? 1 : name[1] == 'T' && name[2] == 'e' ? 2 : 3;
            if (at != want)
                v->MoveColumn(at, want);
        }
        for (int32_t c = 1; c <= 3; ++c)
            v->SetColumnOwnWidth(c, 100);
    };
    // The last column fills the strip: its right edge, and a point right of its middle.
    const int32_t lastRight = v->GetColumnLeft(3, false) + v->GetColumnWidth(3, false);
    const int32_t pastMiddle = v->GetColumnLeft(3, false) + v->GetColumnWidth(3, false) * 3 / 4;
    struct Case {
        const char* what;
        int32_t locked;
        int32_t press, dx;
        const char* order;
        int32_t barX; // -1: no bar while dragging
    } cases[] = {
        { "column 1 right of column 2's middle", 0, 50, 110, "TNT", 200 },
        { "column 3 onto column 1's left part", 0, 250, -220, "TNT", 0 },
        { "moved 4 pixels: no move", 0, 150, 4, "NTT", -1 },
        { "over its own place: no move", 0, 150, -30, "NTT", 100 },
        { "the next gap: no move", 0, 150, 30, "NTT", 200 },
        { "after the last column", 0, 50, pastMiddle - 50, "TTN", lastRight - 3 },
        { "before 2 locked columns: refused", 2, 250, -220, "NTT", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        v->SetLockedColumns(c.locked);
        grid->Take();
        std::vector<uint32_t> bar;
        DragHeader(c.press, c.dx, 10, [&] {
            for (int32_t x = 0; x < strip->GetWidth(); ++x)
                if (IsBar(PanePixel(strip, x, 3)))
                    bar.push_back(uint32_t(x));
        });
        EXPECT_EQ(order(), std::string(c.order));
        if (c.barX < 0) {
            EXPECT_TRUE(bar.empty()) << "a bar at " << bar.front();
        } else {
            EXPECT_EQ(bar, (std::vector<uint32_t> { uint32_t(c.barX), uint32_t(c.barX + 1) }));
        }
    }
    v->SetLockedColumns(0);
}

// A row dragged past the middle of another goes there; dropped in the lower half of the
// last row it goes last, the bar then 3 pixels above the last row's bottom.
TEST_F(GridDragging, ARowDropsAtItsGapWithTheRowInsertionBar)
{
    VFormGridView* v = Three();
    VCellScrolledView* pane = v->GetActivePaneView();
    int32_t px = 0, py = 0;
    pane->GetScreenOrigin(&px, &py);
    const int32_t h = v->GetDefaultRowHeight();
    struct Case {
        const char* what;
        int32_t row, toY;
        std::vector<int32_t> numbers;
        int32_t barY;
    } cases[] = {
        { "row 1 into the lower half of row 3", 1, 2 * h + h * 3 / 4, { 20, 30, 10, 40, 50 }, 3 * h },
        { "row 2 into the lower half of the last row", 2, 4 * h + h * 3 / 4, { 10, 30, 40, 50, 20 }, 5 * h - 3 },
        { "row 4 onto the first row's top half", 4, 3, { 40, 10, 20, 30, 50 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Longs("aNumber", { 10, 20, 30, 40, 50 });
        Bits("sel", "00000");
        v->SynchronizeRowCount();
        std::vector<int32_t> bar;
        ScriptedMouse mouse;
        const int32_t y0 = (c.row - 1) * h + h / 2;
        mouse.Press(px + 10, py + y0);
        const int32_t steps = 10;
        for (int32_t i = 1; i <= steps; ++i)
            mouse.Add(MouseStep { px + 10, py + y0 + (c.toY - y0) * i / steps, true, 1 });
        mouse.Hold(px + 10, py + c.toY, 2);
        mouse.onRound = [&](int round) {
            if (round == steps + 2)
                for (int32_t y = 0; y < 5 * h; ++y)
                    if (IsBar(PanePixel(pane, 250, y)))
                        bar.push_back(y);
        };
        GridClick click;
        click.cellX = 10 + pane->GetScrollX();
        click.cellY = y0 + pane->GetScrollY();
        v->CellMouseDown(1, c.row, click);
        EXPECT_EQ(LongsOf("aNumber"), c.numbers);
        EXPECT_EQ(bar, (std::vector<int32_t> { c.barY, c.barY + 1 }));
        grid->Take();
    }
}

// ---- In-cell controls

TEST_F(GridEditing, TheControlsLieInsideTheCellByTheirAlignment)
{
    VGridCheckBoxView box(false);
    VGridDropDownView drop;
    const VRect cell(0, 0, 40, 20);
    struct Case {
        const char* what;
        VGridControlView* view;
        VRect expected;
    } cases[] = {
        { "a check box: 13 x 13 at the left and bottom", &box, VRect(2, 5, 13, 13) },
        { "a drop-down: 7 x 7 at the right and bottom", &drop, VRect(31, 11, 7, 7) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.view->PlaceOnCell(cell, 0, 0, nullptr);
        VRect r;
        c.view->GetControl()->GetControlRect(r);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
    const VRect shared = VFormGridView::CheckBoxRect(cell);
    EXPECT_EQ(shared.x, 2);
    EXPECT_EQ(shared.y, 5) << "the drawing and the hit test share the rectangle";
    const VRect arrow = VGridColumn::DropDownRect(cell);
    EXPECT_EQ(arrow.x, 31);
    EXPECT_EQ(arrow.y, 11);
}

// A three-state box goes 0, 1, 2 and back to 0 (a value of 5 draws mixed and becomes 0);
// a disabled box takes no click and draws the look's disabled states (on -95, mixed -94).
TEST_F(GridEditing, AThreeStateBoxCyclesAndADisabledOneDrawsTheDisabledStates)
{
    VGridCheckBoxView box(true);
    box.PlaceOnCell(VRect(0, 0, 40, 20), 0, 0, nullptr);
    box.SetEnabled(true);
    auto state = [&] { return static_cast<VGridCheckBox*>(box.GetControl())->DrawingState(); };
    std::vector<int32_t> values;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(box.Click(VClic()));
        values.push_back(box.GetValue()->GetLong());
    }
    EXPECT_EQ(values, (std::vector<int32_t> { 1, 2, 0 }));
    box.SetValue(VLong(5), false);
    EXPECT_EQ(state(), 2) << "drawn mixed";
    box.Click(VClic());
    EXPECT_EQ(box.GetValue()->GetLong(), 0);
    EXPECT_FALSE(box.ClickAtPoint(VPoint(30, 10))) << "beside the box";

    struct Case {
        int32_t value;
        int32_t state;
    } disabled[] = { { 0, -96 }, { 1, -95 }, { 2, -94 }, { 7, -94 } };
    box.SetEnabled(false);
    EXPECT_FALSE(box.Click(VClic())) << "a disabled box takes no click";
    VLookHandler* look = GetLookHandler(6);
    ASSERT_NE(look, nullptr);
    for (const Case& c : disabled) {
        SCOPED_TRACE(c.value);
        box.SetValue(VLong(c.value), false);
        EXPECT_EQ(state(), c.state);
        // Its pixels are the look's box in that state.
        VOffscreenPainter drawn(40, 20, 32), expected(40, 20, 32);
        for (VPainter* p : { static_cast<VPainter*>(&drawn), static_cast<VPainter*>(&expected) }) {
            p->SetLook(6);
            p->SetFillRGB(255, 255, 255);
            p->PaintRect(0, 0, 40, 20);
        }
        box.Draw(drawn);
        expected.DrawThemeElement(13, c.state, 2 - 4, 5, 13 + 4, 13, nullptr, nullptr);
        std::vector<uint32_t> a, b;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                a.push_back(drawn.GetPixel(x, y));
                b.push_back(expected.GetPixel(x, y));
            }
        EXPECT_EQ(a, b);
    }
}

// The list of a drop-down: rows of 4 + 10 x 96 / 72 = 17 pixels at 96 dots per inch,
// at most seven shown: 51 pixels for 3 items, 119 for 12. The list window opened over
// the items has that height.
TEST_F(GridEditing, ADropDownsListIsSeventeenPixelsARowAndAtMostSevenRowsHigh)
{
    ASSERT_EQ(DropDownRowHeight(96), 17);
    ASSERT_EQ(DropDownRowHeight(120), 20);
    struct Case {
        int32_t items;
        int32_t height;
    } cases[] = { { 3, 51 }, { 7, 119 }, { 12, 119 }, { 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        VGridDropDownView view;
        std::vector<std::u16string> items;
        for (int32_t i = 1; i <= c.items; ++i)
            items.push_back(u"item " + std::u16string(1, char16_t(u'a' + i)));
        view.SetItems(items);
        VGridDropDownList* list = static_cast<VGridDropDown*>(view.GetControl())->GetList();
        EXPECT_EQ(list->GetControlCode(), MakeOSType('L', 'B', 'D', 'D'));
        EXPECT_EQ(list->HasItems(), c.items > 0);
        ASSERT_EQ(list->GetItemHeight(), 17) << "the headless display is 96 dots per inch";
        EXPECT_EQ(list->GetPopupHeight(), c.height);
        if (c.items == 0)
            continue;
        // The window the list opens in.
        int32_t opened = -1;
        appearance::ItemListRequest request;
        request.items = &items;
        request.cell = TbRect { 100, 100, 120, 160 };
        request.itemHeight = int16_t(list->GetItemHeight());
        request.keyRule = [&](const TbEventRecord&) {
            if (TbWindow* w = TbWindowGetFront())
                opened = w->bounds.bottom - w->bounds.top;
            return appearance::ListKeyAction::kCancel;
        };
        formtest::ScriptedMouse keys({});
        keys.Key(27, 0, 0, 2);
        EXPECT_TRUE(appearance::OpenListWindow(request).cancelled);
        EXPECT_EQ(opened, c.height);
    }
}

// A frame that counts the choices a drop-down reports.
class ChoiceCounter : public VView {
public:
    ChoiceCounter() : VView(nullptr) { }
    bool Notify(VFrame*, int32_t code, intptr_t) override
    {
        if (code == kGridDropDownCommand)
            ++choices;
        return true;
    }
    int choices = 0;
};

// Escape in the open list changes nothing and sends no choice; Return sends the
// highlighted one, once for the opening.
TEST_F(GridEditing, EscapeSendsNoChoiceAndReturnSendsTheChoiceOnce)
{
    VGridDropDownView view;
    view.SetItems({ u"low", u"mid", u"high" });
    view.SetEnabled(true);
    ChoiceCounter counter;
    view.PlaceOnCell(VRect(0, 0, 60, 20), 100, 100, &counter);
    view.SetValue(Text(u"low"), false);
    auto value = [&] { return UnitsOf(static_cast<const VString&>(*view.GetValue())); };
    {
        formtest::ScriptedMouse keys({});
        keys.Key(31, 0, 0, 2);
        keys.Key(27, 0, 0, 2);
        EXPECT_TRUE(view.Click(VClic()));
    }
    EXPECT_EQ(counter.choices, 0);
    EXPECT_EQ(value(), u"low");
    VGridDropDownList* list = static_cast<VGridDropDown*>(view.GetControl())->GetList();
    EXPECT_TRUE(list->WasCancelled());
    {
        formtest::ScriptedMouse keys({});
        keys.Key(31, 0, 0, 2);
        keys.Key(13, 0, 0, 2);
        view.Click(VClic());
    }
    EXPECT_EQ(counter.choices, 1);
    EXPECT_EQ(value(), u"mid");
    list->ItemChosen(3);
    EXPECT_EQ(counter.choices, 1) << "one report for one opening";
    EXPECT_EQ(value(), u"mid");
    view.SetEnabled(false);
    EXPECT_FALSE(view.Click(VClic())) << "a drop-down of a column that takes no entry";
}

} // namespace
