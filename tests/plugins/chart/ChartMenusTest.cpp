// The chart's menus from the shipped resources: what a choice becomes (the menu
// method's code and its parameter cells, or the command), the gallery, the type
// change asked first, and the in-area bar's titles tracked through the pop-up.
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartTextObjects.h"

#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartAreas.h"
#include "support/windows/SystemText.h"
#include "toolbox/Menus.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartShapes.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartView.h"
#include "plugins/chart/ChartMemory.h"
#include "toolbox/Events.h"
#include "toolbox/Scrap.h"
#include "host/InputState.h"
#include "toolbox/Traps.h"
#include "host/DialogProvider.h"
#include "plugins/chart/ChartDrawing.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Fonts.h"
#include "tests/plugins/chart/ChartCommandFixture.h"
#include "tests/support/RecordingPort.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace charttest;

std::string ItemText(const TbMenu* m, int16_t item)
{
    return m != nullptr && item >= 1 && size_t(item) <= m->items.size() ? m->items[size_t(item - 1)].text : "";
}

class ChartMenusTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartInstallMenus();
        ChartCommandTest::SetUp();
        ChartInstallTypeHandlers();
        // The bar's style as the program's resource manager hands it over.
        Globals().menuBarStyle[0] = 20;
        Globals().menuBarStyle[3] = 8;
        Globals().menuBarStyle[4] = 4;
        document = NewDocument();
    }
    void TearDown() override
    {
        ChartCommandTest::TearDown();
        TheChartDocumentHooks() = ChartDocumentHooks {};
    }
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartCommandTest::Answer(selector, b);
        if (selector == -117) {
            const uint8_t* name = b.bytes + kCbText;
            asked.assign(reinterpret_cast<const char*>(name + 1), name[0]);
            b.Set16(kCbError, methodNumber > 0 ? 0 : -1);
            b.Set32(kCbValue1, methodNumber);
        }
        if (selector == -118) {
            Handle params = ChartHandleOf(b.Get32(kCbHandle));
            cells.assign(reinterpret_cast<uint8_t*>(*params), reinterpret_cast<uint8_t*>(*params) + TbHandleGetSize(params));
            calledCount = b.Get32(kCbValue2);
        }
        if (selector == -250) {
            ++questions;
            b.bytes[kCbFlagA] = agree ? 1 : 0;
        }
    }
    // A selected 2D (type 2, columns) or 3D (type 100) chart of one series.
    Handle AddSelectedChart(int16_t type)
    {
        ChartDocument& doc = Doc(document);
        ChartNewChartArgs args;
        args.type = type;
        args.frame = TbRect { 0, 0, 100, 150 };
        ChartNewValueArray(1, &args.series);
        Handle values = nullptr;
        ChartNewValueCell(nullptr, kChartValueInteger, 0, 3, &values);
        ChartSetSeries(args.series, 1, { 0, 0, ChartHandleValue(values) });
        Handle record = nullptr;
        EXPECT_EQ(0, ChartNewChartRecord(&doc, args, &record));
        Handle chart = nullptr;
        EXPECT_EQ(0, ChartNewObject(doc, kChartObjChart, &chart));
        ChartObjectAs<ChartChartObject>(chart)->record = ChartHandleValue(record);
        ChartAddObject(doc, chart);
        ChartSelectObject(doc, chart, true);
        ChartRebuildSelection(doc);
        return chart;
    }
    int16_t TypeOf(Handle chart) { return ChartRecordBytes(ChartRecordOfObject(chart))[kCrType]; }

    int32_t document = 0;
    int32_t methodNumber = 0;
    std::string asked;
    std::vector<uint8_t> cells;
    int32_t calledCount = -1;
    int questions = 0;
    bool agree = true;
};

// The 25 menus come from the program's resources with the items at the places the
// actions number; undo starts off and so does the corners menu.
TEST_F(ChartMenusTest, TheShippedMenusHoldTheItemsWhereTheActionsLookForThem)
{
    for (int16_t n = 1; n <= kChartMenuCount; ++n)
        ASSERT_NE(nullptr, ChartMenuOf(n)) << "'MENU' " << (14500 + n) << " is shipped";
    const struct {
        int16_t menu, item;
        const char* text;
    } items[] = {
        { 3, 1, "Undo" }, { 3, 3, "Cut" }, { 3, 4, "Copy" }, { 3, 5, "Paste" }, { 3, 6, "Clear" },
        { 3, 9, "Select All" }, { 5, 1, "Chart Type..." }, { 5, 5, "Legend..." }, { 5, 6, "Depth..." },
        { 5, 7, "Data Values..." }, { 5, 11, "Update Values" }, { 7, 8, "Group" }, { 7, 9, "Ungroup" },
        { 14, 4, "Pie" }, { 23, 3, "2 pt" }, { 23, 6, "Other..." }, { 24, 4, "Both Ends" }, { 25, 10, "Other..." },
    };
    for (const auto& i : items)
        EXPECT_EQ(i.text, ItemText(ChartMenuOf(i.menu), i.item)) << i.menu << "/" << i.item;
    EXPECT_EQ("Chart", ChartMenuOf(5)->title);
    const ChartGlobals& g = Globals();
    EXPECT_EQ(0, g.menuEnableFlags[2] & 2) << "undo";
    EXPECT_NE(0, g.menuEnableFlags[2] & (1 << 3)) << "cut";
    EXPECT_EQ(0, g.menuEnableFlags[24] & 1) << "corners";
    EXPECT_EQ(0, g.menuEnableFlags[4] & (1 << 10)) << "a separator";

    uint8_t text[256] = {};
    TbStringListGetItem(text, 14508, 1);
    EXPECT_EQ("Undo", std::string(reinterpret_cast<char*>(text + 1), text[0]));
    TbStringListGetItem(text, 14509, 1);
    EXPECT_EQ("Redo", std::string(reinterpret_cast<char*>(text + 1), text[0]));
    TbStringListGetItem(text, 14531, 8);
    EXPECT_NE(0, text[0]) << "the type change question";
}

// A choice made by the user goes to the menu method, looked up by its name as it
// stands, with three integers in cells of 260 bytes: the current document, the code
// and the modifiers. The choice itself is not carried out.
// The bar's style follows the system's menu font, plain; the gap and baseline offset
// the resource gives are kept, negative ones measured; the bar is as tall as the
// baseline offset, the font's ascent and one.
TEST_F(ChartMenusTest, TheBarStyleFollowsTheSystemsMenuFont)
{
    uint8_t face[256] = {};
    int16_t height = 0;
    ASSERT_TRUE(ChartMenuFont(face, &height));
    int16_t number = -1;
    TbFontGetNumberByName(face, &number);
    TbPort port;
    TbPortOpen(&port);
    TbFontInfo info {};
    int16_t space = 0;
    {
        PortSetter on(&port);
        TbTextSetFont(number);
        TbTextSetSize(height);
        TbFontGetMetrics(&info);
        const uint8_t blank[] = { 1, ' ' };
        space = TbTextMeasurePascal(blank);
    }
    TbPortClose(&port);
    EXPECT_EQ(number, Globals().menuBarStyle[1]) << "set when the menus load at the start";
    EXPECT_EQ(height, Globals().menuBarStyle[2]);
    struct Case {
        int16_t gap, baseline;         // as the resource gives them
        int16_t wantGap, wantBaseline;
    };
    const std::vector<Case> cases {
        { 8, 4, 8, 4 },
        { -1, -1, int16_t(2 * space), int16_t(info.descent + 1) },
        { 0, -3, 0, int16_t(info.descent + 1) },
    };
    for (const Case& c : cases) {
        int16_t* style = Globals().menuBarStyle;
        style[1] = 22;
        style[2] = 30;
        style[3] = c.gap;
        style[4] = c.baseline;
        reinterpret_cast<uint8_t*>(&style[6])[0] = 1;
        ChartSetMenuBarStyle();
        EXPECT_EQ(number, style[1]) << c.gap;
        EXPECT_EQ(height, style[2]);
        EXPECT_EQ(0, reinterpret_cast<uint8_t*>(&style[6])[0]) << "plain";
        EXPECT_EQ(c.wantGap, style[3]);
        EXPECT_EQ(c.wantBaseline, style[4]);
        EXPECT_EQ(c.wantBaseline + info.ascent + 1, style[0]);
    }
}

TEST_F(ChartMenusTest, AChoiceGoesToTheMenuMethodByNumberWithItsCode)
{
    ChartDocument& doc = Doc(document);
    const std::string name = "M)x;y";
    doc.menuMethod[0] = uint8_t(name.size());
    std::memcpy(doc.menuMethod + 1, name.data(), name.size());
    Globals().currentDocument = document;
    methodNumber = 42;
    const struct {
        int16_t menu, item;
        int32_t code;
    } cases[] = {
        { 1, 3, 50003 }, { 2, 1, 1001 }, { 2, 3, 1013 }, { 2, 6, 1015 }, { 2, 14, 1012 }, { 2, 9, 0 },
        { 5, 1, 4001 }, { 5, 5, 4006 }, { 5, 6, 0 }, { 5, 8, 4017 }, { 5, 9, 4010 }, { 5, 11, 4014 }, { 5, 2, 0 },
        { 7, 8, 6008 }, { 18, 2, 17002 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.menu) + "/" + std::to_string(c.item));
        Globals().commandOrigin = 3;
        cells.clear();
        asked.clear();
        const uint32_t viewBefore = uint32_t(doc.menuState[18].spare);
        EXPECT_EQ(0, ChartRunMenuCommand(doc, c.menu, c.item));
        EXPECT_EQ(name, asked) << "only looked up by name";
        ASSERT_EQ(size_t(4 * 260), cells.size());
        EXPECT_EQ(3, calledCount);
        int16_t head;
        std::memcpy(&head, cells.data(), 2);
        EXPECT_EQ(5, head);
        const int32_t expected[3] = { document, c.code, 0 };
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(9, cells[size_t(i * 260)]) << "a long integer";
            // The gateway's record keeps its long at 2.
            int32_t v;
            std::memcpy(&v, cells.data() + i * 260 + 2, 4);
            EXPECT_EQ(expected[i - 1], v) << "parameter " << i;
        }
        EXPECT_EQ(viewBefore, uint32_t(doc.menuState[18].spare)) << "not carried out";
    }
    // With a chart selected item 6 says whether its data are linked.
    Handle chart = AddSelectedChart(2);
    EXPECT_EQ(4012, ChartMenuCommandCode(doc, 5, 6));
    ChartRecordSet16(ChartRecordOfObject(chart), kCrSourceFields, 1);
    EXPECT_EQ(4008, ChartMenuCommandCode(doc, 5, 6));
}

// A choice through a command (origin 2) is carried out even with a menu method; a
// method the host does not know is not called, and the choice is not carried out.
TEST_F(ChartMenusTest, ACommandsChoiceIsCarriedOutAndAnUnknownMethodIsNotCalled)
{
    ChartDocument& doc = Doc(document);
    doc.menuMethod[0] = 2;
    std::memcpy(doc.menuMethod + 1, "Mm", 2);
    const struct {
        int16_t origin;
        int32_t number;
        bool lookedUp, called, carriedOut;
    } cases[] = {
        { 2, 42, false, false, true },
        { 3, 0, true, false, false },
        { 1, 42, true, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        Globals().commandOrigin = c.origin;
        methodNumber = c.number;
        asked.clear();
        cells.clear();
        const uint8_t before = doc.settings.showToolBox;
        ChartRunMenuCommand(doc, 18, 3);
        EXPECT_EQ(c.lookedUp, !asked.empty());
        EXPECT_EQ(c.called, !cells.empty());
        EXPECT_EQ(c.carriedOut, doc.settings.showToolBox != before);
    }
    EXPECT_EQ(3, ChartRunMenuCommand(doc, 26, 1)) << "not a chart menu";
    EXPECT_EQ(3, ChartRunMenuCommand(doc, 0, 1));
}

// Command 19 runs a menu item; one whose action is not built raises the error a
// command without body gives, never success.
TEST_F(ChartMenusTest, AMenuItemWithoutBodyRunByACommandIsAnError)
{
    EXPECT_EQ(0, Run(19, { I32(document), I32(17003) })) << "view: the tool box";
    EXPECT_EQ(kChartNoCommandBody, Run(19, { I32(document), I32(1012) })) << "file: the close request";
}

// An item's state as a method reads it: the menu's own text, a single-choice menu's
// check by the item's number, the field reference switch by its state and its text,
// and no text for the pattern palettes.
TEST_F(ChartMenusTest, AnItemsStateAndTextAreReadByCode)
{
    const auto state = [&](int32_t code) {
        std::vector<Arg> out { I32(document), I32(code), I16(-1), I16(-1), Str("x") };
        Run(20, out);
        EXPECT_EQ(0, LastError()) << code;
        return std::make_tuple(Out16(out[2]), Out16(out[3]),
                               std::string(reinterpret_cast<const char*>(out[4].bytes.data() + 1), out[4].bytes[0]));
    };
    EXPECT_EQ("Save", std::get<2>(state(1003))) << "file: item 4 of the document's menu";
    EXPECT_EQ("", std::get<2>(state(18003))) << "a pattern palette has no texts";
    Doc(document).menuState[18].spare = 2;
    EXPECT_EQ(1, std::get<0>(state(17002))) << "the view menu checks the item whose number it keeps";
    EXPECT_EQ(0, std::get<0>(state(17001)));
    ChartSetShowValues(Doc(document), false);
    EXPECT_EQ(std::make_tuple(int16_t(0), std::string("Show Values")),
              std::make_tuple(std::get<0>(state(6006)), std::get<2>(state(6006))));
    ChartSetShowValues(Doc(document), true);
    EXPECT_EQ(std::make_tuple(int16_t(1), std::string("Show References")),
              std::make_tuple(std::get<0>(state(6006)), std::get<2>(state(6006))));
}

// The event method's step: an event outside the mask is nobody's; inside it the
// answer is 301, and a named method, looked up by its name as it stands, is called
// with the document, the event's bit, the table and the field.
TEST_F(ChartMenusTest, TheEventMethodIsCalledByNumberForTheEventsOfTheMask)
{
    ChartDocument& doc = Doc(document);
    doc.tableNumber = 2;
    doc.fieldNumber = 3;
    doc.kind = kChartDocFull;
    const struct {
        const char* what;
        int16_t code;
        int32_t mask;
        const char* method;
        int32_t number;
        uint8_t inWindow;
        bool answer, lookedUp, called;
        int32_t table, field;
    } cases[] = {
        { "no event", 0, -1, "E", 42, 0, false, false, false, 0, 0 },
        { "mask 0", 3, 0, "E", 42, 0, false, false, false, 0, 0 },
        { "not in the mask", 3, 0x3, "E", 42, 0, false, false, false, 0, 0 },
        { "no method", 3, 0x4, "", 42, 0, true, false, false, 0, 0 },
        { "called", 3, 0x4, "On(1);x", 42, 0, true, true, true, 2, 3 },
        { "in a window", 12, 0x800, "E", 42, 1, true, true, true, -1, 0 },
        { "unknown", 3, 0x4, "E", 0, 0, true, true, false, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc.eventCode = c.code;
        doc.eventMask = c.mask;
        doc.inWindow = c.inWindow;
        Globals().eventMethod[0] = uint8_t(std::strlen(c.method));
        std::memcpy(Globals().eventMethod + 1, c.method, std::strlen(c.method));
        Globals().currentDocument = document;
        methodNumber = c.number;
        asked.clear();
        cells.clear();
        EXPECT_EQ(c.answer, ChartRunEventMethod(doc));
        EXPECT_EQ(c.lookedUp, !asked.empty());
        if (c.lookedUp) {
            EXPECT_EQ(c.method, asked);
        }
        ASSERT_EQ(c.called, !cells.empty());
        if (!c.called)
            continue;
        ASSERT_EQ(size_t(5 * 260), cells.size());
        const int32_t expected[4] = { document, int32_t(1) << (c.code - 1), c.table, c.field };
        for (int i = 1; i <= 4; ++i) {
            int32_t v;
            std::memcpy(&v, cells.data() + i * 260 + 2, 4);
            EXPECT_EQ(expected[i - 1], v) << "parameter " << i;
        }
    }
}

// The menu state follows the document: no object, a chart selected, the operation
// waiting and its undo or redo text in the active document's Edit menu.
TEST_F(ChartMenusTest, TheMenuStateFollowsTheObjectsTheSelectionAndTheOperationWaiting)
{
    ChartDocument& doc = Doc(document);
    auto on = [&](int16_t menu, int16_t item) { return (doc.menuState[menu].enableFlags & (1 << item)) != 0; };
    doc.active = 1;
    ChartUpdateMenus(doc);
    EXPECT_FALSE(on(3, 9)) << "select all with no object";
    EXPECT_FALSE(on(3, 3)) << "cut with nothing selected";
    EXPECT_FALSE(on(5, 5)) << "the legend with no chart";
    EXPECT_FALSE(on(3, 1)) << "nothing to undo";
    EXPECT_FALSE(ChartMenuOf(3)->items[0].enabled) << "the active document's real item";

    AddSelectedChart(2);
    ChartUpdateMenus(doc);
    for (const auto& [menu, item, text] : { std::tuple<int16_t, int16_t, const char*> { 5, 1, "Chart Type..." },
             { 15, 4, "Update Chart" }, { 16, 1, "Chart Name..." }, { 17, 2, "Chart Edition Options..." } })
        EXPECT_EQ(text, ItemText(ChartMenuOf(menu), item)) << "a chart selected";
    for (const auto& mi : { std::pair<int16_t, int16_t> { 3, 9 }, { 3, 3 }, { 3, 4 }, { 3, 6 }, { 3, 7 }, { 5, 5 },
             { 5, 7 }, { 5, 11 }, { 7, 1 } })
        EXPECT_TRUE(on(mi.first, mi.second)) << mi.first << "/" << mi.second;
    EXPECT_TRUE(on(5, 4)) << "titles";
    EXPECT_FALSE(on(5, 10)) << "an item the menu has off (a separator) stays off";
    EXPECT_FALSE(on(7, 8)) << "grouping one object";

    const struct {
        uint8_t kind, applied;
        const char* text;
    } undo[] = { { 2, 1, "Undo Cut" }, { 4, 1, "Undo Move" }, { 6, 1, "Undo Size" }, { 7, 1, "Undo Line End" },
        { 3, 1, "Undo" }, { 4, 0, "Redo Move" } };
    for (const auto& u : undo) {
        doc.pendingKind = u.kind;
        doc.pendingApplied = u.applied;
        ChartUpdateMenus(doc);
        EXPECT_TRUE(on(3, 1));
        EXPECT_EQ(u.text, ChartMenuOf(3)->items[0].text);
    }
    doc.pendingKind = 0;
    doc.active = 0;
}

// What the selection takes, object by object (groups entered), and the text menu's
// items that follow it.
TEST_F(ChartMenusTest, TheSelectionsPropertiesFollowTheKindsOfTheSelectedObjects)
{
    ChartDocument& doc = Doc(document);
    auto bits = [](std::initializer_list<int> list) {
        uint32_t m = 0;
        for (int b : list)
            m |= uint32_t(1) << b;
        return m;
    };
    auto make = [&](uint8_t kind, int16_t arc = 0) {
        Handle o = nullptr;
        EXPECT_EQ(0, ChartNewObject(doc, kind, &o));
        ChartObjectOf(o)->bounds = ChartDocRect { -10240, 10240, -51200, 102400 };
        if (kind == kChartObjArc)
            ChartObjectAs<ChartArcObject>(o)->arc = arc;
        ChartAddObject(doc, o);
        return o;
    };
    const uint32_t shape = bits({ 15, 16, 17, 18, 19 });
    const struct {
        const char* what;
        uint8_t kind;
        int16_t arc;
        uint32_t mask;
    } cases[] = {
        { "text", kChartObjText, 0, bits({ 0, 1, 2, 3, 4, 5, 17, 18, 19 }) },
        { "rectangle", kChartObjRect, 0, shape | bits({ 22 }) },
        { "polygon", kChartObjPolygon, 0, shape | bits({ 21 }) },
        { "open arc", kChartObjArc, 90, shape | bits({ 21 }) },
        { "oval", kChartObjArc, 360, shape },
        { "line", kChartObjLine, 0, bits({ 17, 18, 19, 20, 21 }) },
        { "empty picture", kChartObjPicture, 0, 0 },
    };
    for (const auto& c : cases) {
        Handle o = make(c.kind, c.arc);
        ChartSelectObject(doc, o, true);
        ChartRebuildSelection(doc);
        EXPECT_EQ(ChartSelectionPropertyMask(doc), c.mask) << c.what;
        ChartSelectObject(doc, o, false);
        ChartRebuildSelection(doc);
    }
    EXPECT_EQ(ChartSelectionPropertyMask(doc), 0u) << "nothing selected";
    // A line and a rectangle together: the union.
    Handle line = make(kChartObjLine), rect = make(kChartObjRect);
    ChartSelectObject(doc, line, true);
    ChartSelectObject(doc, rect, true);
    ChartRebuildSelection(doc);
    EXPECT_EQ(ChartSelectionPropertyMask(doc), shape | bits({ 20, 21, 22 }));
    // The text menu: nothing of a line or a rectangle sets text.
    auto on = [&](int16_t menu, int16_t item) { return (doc.menuState[menu].enableFlags & (1 << item)) != 0; };
    ChartUpdateMenus(doc);
    for (int16_t item = 1; item <= 5; ++item)
        EXPECT_FALSE(on(4, item)) << item;
    ChartSelectObject(doc, line, false);
    ChartSelectObject(doc, rect, false);
    ChartRebuildSelection(doc);
    ChartUpdateMenus(doc);
    for (int16_t item = 1; item <= 5; ++item)
        EXPECT_TRUE(on(4, item)) << item << ": with nothing selected the defaults are set";
    // A 2D chart: a chart, a 2D one, never a 3D or an XY one.
    AddSelectedChart(2);
    const uint32_t chart = ChartSelectionPropertyMask(doc);
    EXPECT_EQ(chart & bits({ 14, 26, 27, 28 }), bits({ 14, 26 }));
}

// In an area command-shift and a letter runs the chart menus' item with that key;
// without shift the key stays the host's, and a letter no item has is not taken.
TEST_F(ChartMenusTest, ACommandShiftKeyRunsTheChartItemWithThatKey)
{
    const struct {
        const char* what;
        uint8_t key;
        int16_t modifiers;
        bool taken;
        int16_t objects;
    } cases[] = {
        { "command-shift-G groups", 'g', int16_t(kModifierCommand | kModifierShift), true, 1 },
        { "command-G is the host's", 'g', int16_t(kModifierCommand), false, 2 },
        { "no item has the key", 'j', int16_t(kModifierCommand | kModifierShift), false, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChartCloseAllDocuments();
        document = NewDocument();
        ChartDocument& doc = Doc(document);
        doc.kind = kChartDocFull;
        AddSelectedChart(2);
        AddSelectedChart(2);
        ASSERT_EQ(2, ChartSelectionCount(doc));
        EXPECT_EQ(c.taken, ChartDocumentKey(doc, c.key, c.modifiers));
        EXPECT_EQ(c.objects, ChartHandleListCount(ChartHandleOf(doc.objects)));
    }
}

// The pattern palette's cells: six across and six down from 6 pixels inside, points
// left of or above the first cell count as the first column or row, outside nothing.
TEST_F(ChartMenusTest, ThePatternPaletteFindsTheCellUnderThePoint)
{
    const TbRect menu { 100, 200, 222, 412 };
    const struct {
        int16_t h, v, cell;
    } cases[] = {
        { 206, 106, 1 }, { 201, 101, 1 }, { 240, 106, 2 }, { 206, 125, 7 }, { 411, 221, 36 }, { 376, 200, 30 },
        { 199, 106, 0 }, { 206, 222, 0 }, { 412, 150, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cell, ChartPatternCellAt(menu, TbPoint { c.v, c.h })) << c.h << "," << c.v;
    const TbRect eight = ChartPatternCellRect(menu, 8);
    EXPECT_EQ(125, eight.top);
    EXPECT_EQ(240, eight.left);
    EXPECT_EQ(140, eight.bottom);
    EXPECT_EQ(270, eight.right);
    // Installed as the menus' definition, measured at the palette's size.
    for (const int16_t m : { 19, 21 }) {
        ASSERT_NE(nullptr, ChartMenuOf(m));
        EXPECT_NE(nullptr, ChartMenuOf(m)->definition);
        EXPECT_EQ(212, ChartMenuOf(m)->width);
        EXPECT_EQ(122, ChartMenuOf(m)->height);
        // A choice outside the palette finds nothing.
        TbRect r = menu;
        int16_t item = 5;
        ChartMenuOf(m)->definition(kTbMenuChooseMsg, ChartMenuOf(m), &r, TbPoint { 90, 150 }, &item);
        EXPECT_EQ(0, item);
    }
}

// The text menus set the font, size, style and justification of the selected texts (a
// style toggles: off only when every text has it), or with nothing selected the
// defaults, and their marks show what the selection shares.
TEST_F(ChartMenusTest, TheTextMenusSetTheSelectedTextsStyleAndMarkIt)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 3;
    auto text = [&](const char* characters) {
        Handle h = TbHandleNew(int32_t(std::strlen(characters)));
        std::memcpy(*h, characters, std::strlen(characters));
        Run(58, { I32(document), Real(10), Real(10), Real(200), Real(40), I32(ChartHandleValue(h)) });
        TbHandleDispose(h);
        return ChartHandleListEntry(ChartHandleOf(doc.objects), ChartHandleListCount(ChartHandleOf(doc.objects)));
    };
    // Font, size, face and justification of an object set (command 69).
    auto style = [&](int32_t set) {
        std::vector<Arg> a { I32(document), I32(set), I16(0), I16(0), I16(0), I32(0), I16(0) };
        Run(69, a);
        return std::vector<int16_t> { Out16(a[2]), Out16(a[3]), Out16(a[4]), Out16(a[6]) };
    };
    Handle first = text("North"), second = text("South");
    for (Handle h : { first, second })
        ChartSelectObject(doc, h, true);
    ChartRebuildSelection(doc);
    auto choose = [&](int16_t menu, int16_t item) {
        EXPECT_EQ(0, ChartRunMenuCommand(doc, menu, item));
        EXPECT_EQ(0, ChartLastMenuError()) << menu << "/" << item;
        ChartUpdateMenus(doc);
    };

    choose(10, 2);
    EXPECT_EQ(1, style(0)[2]) << "both bold";
    EXPECT_EQ(1 << 2, doc.menuState[10].spare) << "Bold checked";
    choose(10, 3);
    EXPECT_EQ(3, style(0)[2]) << "bold and italic";
    choose(10, 2);
    EXPECT_EQ(2, style(0)[2]) << "bold toggled off again";
    // One text italic, the other plain: italic goes on for both.
    ChartSelectObject(doc, first, false);
    ChartRebuildSelection(doc);
    choose(10, 3);
    EXPECT_EQ(2, style(int32_t(ChartObjectOf(first)->id))[2]) << "not selected: kept";
    EXPECT_EQ(0, style(int32_t(ChartObjectOf(second)->id))[2]);
    ChartSelectObject(doc, first, true);
    ChartRebuildSelection(doc);
    EXPECT_EQ(int16_t(0x8000), style(0)[2]) << "mixed";
    ChartUpdateMenus(doc);
    EXPECT_EQ(0, doc.menuState[10].spare) << "a mixed style checks nothing";
    choose(10, 3);
    EXPECT_EQ(2, style(0)[2]) << "italic on for both, not off for the one that had it";
    choose(10, 1);
    EXPECT_EQ(0, style(0)[2]) << "plain";
    EXPECT_EQ(1 << 1, doc.menuState[10].spare);

    // Sizes by the items' numbers; one the menu does not list checks the last item.
    TbMenu* sizes = ChartMenuOf(9);
    ASSERT_NE(nullptr, sizes);
    int16_t fourteen = 0;
    for (int16_t i = 1; i <= TbMenuItemCount(sizes); ++i)
        if (ItemText(sizes, i) == "14")
            fourteen = i;
    ASSERT_NE(0, fourteen);
    choose(9, fourteen);
    EXPECT_EQ(14, style(0)[1]);
    EXPECT_EQ(fourteen, doc.menuState[9].spare);
    Run(70, { I32(document), I32(0), I16(-1), I16(13), I16(-1), I32(-1), I16(-1) });
    ChartUpdateMenus(doc);
    EXPECT_EQ(TbMenuItemCount(sizes), doc.menuState[9].spare) << "13 points: the other-size item";

    // The font menu lists the fonts; choosing one sets it by its name.
    TbMenu* fonts = ChartMenuOf(8);
    ASSERT_NE(nullptr, fonts);
    ASSERT_GT(TbMenuItemCount(fonts), 1) << "the fonts there are";
    const int16_t last = TbMenuItemCount(fonts);
    Str255 name = {};
    TbMenuItemGetText(fonts, last, name);
    int16_t number = 0;
    TbFontGetNumberByName(name, &number);
    choose(8, last);
    EXPECT_EQ(number, style(0)[0]);
    EXPECT_EQ(last, doc.menuState[8].spare);

    // Justification: right is stored as 2 by the command.
    choose(12, 3);
    EXPECT_EQ(2, style(0)[3]);
    EXPECT_EQ(3, doc.menuState[12].spare);

    // Nothing selected: the defaults for new texts, no object touched.
    Run(75, { I32(document), I32(-1), I16(0) });
    choose(10, 4);
    EXPECT_EQ(4, style(-2)[2] & 4) << "underlined defaults";
    EXPECT_EQ(0, style(int32_t(ChartObjectOf(second)->id))[2] & 4);
}

// The object menu's display switch shows the field references' values or their
// reference texts, and checks its item while the values show.
TEST_F(ChartMenusTest, TheObjectMenuSwitchesBetweenValuesAndReferences)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 3;
    const uint8_t before = doc.showValues;
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 15, 6));
    EXPECT_EQ(0, ChartLastMenuError());
    EXPECT_NE(before, doc.showValues);
    EXPECT_EQ(doc.showValues != 0 ? kTbMenuCheckMark : 0, TbMenuItemGetMark(ChartMenuOf(15), 6));
    EXPECT_EQ(doc.showValues != 0 ? "Show References" : "Show Values", ItemText(ChartMenuOf(15), 6))
        << "what choosing it again does";
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 15, 6));
    EXPECT_EQ(before, doc.showValues);
    EXPECT_EQ(before != 0 ? kTbMenuCheckMark : 0, TbMenuItemGetMark(ChartMenuOf(15), 6));
}

// Object > Paste Data makes a chart of the scrap's table of values, a picture object
// of its picture, and tells that other data cannot be pasted.
TEST_F(ChartMenusTest, PasteDataMakesAChartOfTheScrapsTable)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 2;
    auto count = [&] { return ChartHandleListCount(ChartHandleOf(doc.objects)); };
    auto last = [&] { return ChartObjectOf(ChartHandleListEntry(ChartHandleOf(doc.objects), count())); };
    TbScrapClear();
    const std::string table = "\tJan\tFeb\rNorth\t1\t2\rSouth\t3\t4";
    ASSERT_EQ(0, TbScrapPut(int32_t(table.size()), 0x54455854, table.data()));
    ChartRunMenuCommand(doc, 15, 8);
    EXPECT_EQ(0, ChartLastMenuError());
    ASSERT_EQ(1, count());
    EXPECT_EQ(kChartObjChart, last()->kind);

    TbScrapClear();
    const int16_t frame[5] = { 12, 0, 0, 20, 40 };
    std::vector<uint8_t> picture(12, 0);
    std::memcpy(picture.data(), frame, 10);
    picture[11] = 0xFF;
    ASSERT_EQ(0, TbScrapPut(int32_t(picture.size()), 0x50494354, picture.data()));
    ChartRunMenuCommand(doc, 15, 8);
    EXPECT_EQ(0, ChartLastMenuError());
    ASSERT_EQ(2, count());
    EXPECT_EQ(kChartObjPicture, last()->kind);
    EXPECT_EQ(40 * 1024, last()->bounds.right - last()->bounds.left) << "the picture's frame";

    // A picture with an empty frame: a 72-point square.
    TbScrapClear();
    const int16_t empty[5] = { 12, 5, 5, 5, 5 };
    std::memcpy(picture.data(), empty, 10);
    ASSERT_EQ(0, TbScrapPut(int32_t(picture.size()), 0x50494354, picture.data()));
    ChartRunMenuCommand(doc, 15, 8);
    ASSERT_EQ(3, count());
    EXPECT_EQ(72 * 1024, last()->bounds.right - last()->bounds.left);
    EXPECT_EQ(72 * 1024, last()->bounds.top - last()->bounds.bottom);

    TbScrapClear();
    ChartRunMenuCommand(doc, 15, 8);
    EXPECT_EQ(21, ChartLastMenuError()) << "nothing a chart can take";
    EXPECT_EQ(3, count());
}

// The pattern palettes frame the pattern the selection shares: the one just chosen,
// none when two objects differ.
TEST_F(ChartMenusTest, ThePatternPalettesFrameTheSelectionsPattern)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 3;
    auto rect = [&](int32_t left) {
        Handle r = nullptr;
        EXPECT_EQ(0, ChartNewObject(doc, kChartObjRect, &r));
        ChartObjectAs<ChartRectObject>(r)->head.bounds = ChartDocRect { -10240, left, -51200, left + 40960 };
        ChartAddObject(doc, r);
        return r;
    };
    Handle a = rect(10240), b = rect(81920);
    ChartSelectObject(doc, a, true);
    ChartRebuildSelection(doc);
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 19, 2));
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 21, 5));
    ChartUpdateMenus(doc);
    EXPECT_EQ(2, doc.menuState[19].spare) << "white lines";
    EXPECT_EQ(5, doc.menuState[21].spare) << "the document's second fill pattern, told from its first";
    ChartSelectObject(doc, b, true);
    ChartRebuildSelection(doc);
    ChartUpdateMenus(doc);
    EXPECT_EQ(0, doc.menuState[21].spare) << "two fills that differ frame nothing";
}

// The colour palettes: 16 colours in two columns, 256 in sixteen; a point in a margin
// counts for the nearest cell, outside the menu for none; another count has no cells.
TEST_F(ChartMenusTest, TheColourPalettesFindTheCellUnderThePoint)
{
    const TbRect sixteen { 100, 200, 260, 276 };
    const TbRect many { 100, 200, 266, 366 };
    const struct {
        const TbRect* menu;
        int16_t colours, v, h, cell;
    } cases[] = {
        { &sixteen, 16, 108, 210, 1 }, { &sixteen, 16, 108, 245, 2 }, { &sixteen, 16, 127, 210, 3 },
        { &sixteen, 16, 101, 201, 1 }, { &sixteen, 16, 259, 275, 16 }, { &sixteen, 16, 99, 210, 0 },
        { &many, 256, 105, 205, 1 }, { &many, 256, 105, 215, 2 }, { &many, 256, 115, 205, 17 },
        { &many, 256, 265, 365, 256 }, { &many, 2, 105, 205, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cell, ChartColourCellAt(*c.menu, c.colours, TbPoint { c.v, c.h })) << c.colours << ": " << c.h << "," << c.v;
    const TbRect third = ChartColourCellRect(sixteen, 16, 3);
    EXPECT_EQ(125, third.top) << "the first cell of the second row";
    EXPECT_EQ(206, third.left);
    EXPECT_EQ(140, third.bottom);
    EXPECT_EQ(236, third.right);
    // On a 256-colour screen the colour menus are palettes of that size.
    Globals().hasColour = 1;
    Globals().depthClass = 256;
    TheChartDocumentHooks().SetColourMenus(Doc(document));
    for (const int16_t m : { 11, 20, 22 }) {
        ASSERT_NE(nullptr, ChartMenuOf(m)->definition);
        EXPECT_EQ(166, ChartMenuOf(m)->width);
        EXPECT_EQ(166, ChartMenuOf(m)->height);
    }
    // Drawn, each cell shows its entry of the program's palette, which comes with the
    // program's framework resources.
    const int16_t framework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
    ASSERT_GE(framework, 0);
    ForgetAppPalette();
    int32_t entry = 0;
    ASSERT_TRUE(ChartPaletteEntry(20, &entry)) << "the program's colour palette";
    formtest::RecordingPort port(300, 300);
    const TbRect at { 10, 10, 176, 176 };
    TbMenuDraw(ChartMenuOf(20), at, 0);
    const TbRect twenty = ChartColourCellRect(at, 256, 20);
    const RGBColor expected = ChartPackedToRGB(entry);
    const uint32_t pixel = port.Pixel(int16_t(twenty.left + 4), int16_t(twenty.top + 4));
    EXPECT_EQ(uint32_t(expected.red >> 8), (pixel >> 16) & 0xFF);
    EXPECT_EQ(uint32_t(expected.green >> 8), (pixel >> 8) & 0xFF);
    EXPECT_EQ(uint32_t(expected.blue >> 8), pixel & 0xFF);
    // Chosen, a cell gives its colour.
    int32_t packed = 0;
    ASSERT_TRUE(ChartColourForIndex(20, &Doc(document), &packed));
    EXPECT_EQ(entry, packed);
    ForgetAppPalette();
    TbResFileClose(framework);
    Globals().depthClass = 2;
    TheChartDocumentHooks().SetColourMenus(Doc(document));
    EXPECT_EQ(nullptr, ChartMenuOf(20)->definition) << "two colours: the menu's own items";
}

// The colour menus colour the selection's lines, fills and texts, mark the colour it
// shares, and the last item asks the colour chooser.
TEST_F(ChartMenusTest, TheColourMenusColourTheSelectionAndTheLastItemAsksForAColour)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 3;
    Globals().hasColour = 1;
    Globals().depthClass = 2;
    TheChartDocumentHooks().SetColourMenus(doc);
    Handle rect = nullptr;
    ASSERT_EQ(0, ChartNewObject(doc, kChartObjRect, &rect));
    ChartObjectAs<ChartRectObject>(rect)->head.bounds = ChartDocRect { -10240, 10240, -51200, 102400 };
    ChartAddObject(doc, rect);
    ChartSelectObject(doc, rect, true);
    ChartRebuildSelection(doc);
    DialogProvider* keep = DialogProviderInstall(&DialogScript());
    DialogScript().Reset();

    EXPECT_EQ(0, ChartRunMenuCommand(doc, 20, 2));
    EXPECT_EQ(0, ChartLastMenuError());
    const RGBColor red = ChartPackedToRGB(ChartObjectAs<ChartRectObject>(rect)->line.colour);
    EXPECT_GT(red.red, 0xC000);
    EXPECT_LT(red.green, 0x4000);
    ChartUpdateMenus(doc);
    EXPECT_EQ(2, doc.menuState[20].spare) << "red checked";
    EXPECT_EQ(1, doc.menuState[22].spare) << "the fill is still black";

    // The last item: the chooser's colour, or nothing when it is cancelled.
    DialogScript().Push(DialogScriptStep::Color(0x00FF8000u));
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 22, 8));
    const RGBColor chosen = ChartPackedToRGB(ChartObjectAs<ChartRectObject>(rect)->fill.colour);
    EXPECT_EQ(0x00, chosen.red >> 8);
    EXPECT_EQ(0x80, chosen.green >> 8);
    EXPECT_EQ(0xFF, chosen.blue >> 8);
    ChartUpdateMenus(doc);
    EXPECT_EQ(8, doc.menuState[22].spare) << "a colour not among the eight: the last item";
    const int32_t before = ChartObjectAs<ChartRectObject>(rect)->fill.colour;
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Color));
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 22, 8));
    EXPECT_EQ(before, ChartObjectAs<ChartRectObject>(rect)->fill.colour) << "cancelled: unchanged";
    DialogProviderInstall(keep);
}

// The line width menu draws its own items: six bands of a text line each, items 2 to
// 5 with a sample line of 1, 2, 4 and 6 pixels; only an enabled item is found.
TEST_F(ChartMenusTest, TheLineWidthMenuDrawsItsSampleLinesAndFindsEnabledItems)
{
    TbMenu* widths = ChartMenuOf(23);
    ASSERT_NE(nullptr, widths);
    ASSERT_NE(nullptr, widths->definition) << "its own drawing";
    formtest::RecordingPort port(400, 300);
    TbMenuMeasure(widths);
    ASSERT_GT(widths->height, 0);
    EXPECT_EQ(0, widths->height % 6) << "six bands of one height";
    const int16_t band = int16_t(widths->height / 6);
    const std::string widest = ItemText(widths, 2);
    EXPECT_GE(widths->width, TbTextMeasureBytes(widest.data(), 0, int16_t(widest.size())) + 44 + 14)
        << "room for a sample";
    const TbRect r { 10, 10, int16_t(10 + widths->height), int16_t(10 + widths->width) };
    // A right-to-left system puts the samples at the left, before the text.
    const struct {
        bool rightToLeft;
        int16_t sampleColumn, emptyColumn;
    } directions[] = { { false, int16_t(r.right - 6), int16_t(r.left + 6) },
        { true, int16_t(r.left + 6), int16_t(r.right - 6) } };
    const int expected[6] = { 0, 1, 2, 4, 6, 0 };
    for (const auto& d : directions) {
        SetSystemRightToLeft(d.rightToLeft);
        TbRectErase(TbRect { 0, 0, 300, 400 });
        TbMenuDraw(widths, r, 0);
        SetSystemRightToLeft(false);
        for (int16_t item = 1; item <= 6; ++item) {
            int dark = 0, beside = 0;
            for (int16_t v = int16_t(r.top + (item - 1) * band); v < r.top + item * band; ++v) {
                dark += (port.Pixel(d.sampleColumn, v) & 0xFF) < 0x80 ? 1 : 0;
                beside += (port.Pixel(d.emptyColumn, v) & 0xFF) < 0x80 ? 1 : 0;
            }
            EXPECT_EQ(expected[item - 1], dark) << "item " << item << (d.rightToLeft ? " right to left" : "");
            EXPECT_EQ(0, beside) << "item " << item << (d.rightToLeft ? " right to left" : "");
        }
    }
    // There an item's trailing ellipsis (the format characters' second, or "...") leads.
    const struct {
        std::string text, shown;
    } texts[] = { { "Other...", "...Other" }, { "Other\xC9", "\xC9Other" }, { "2 pt", "2 pt" }, { "...", "..." },
        { "", "" } };
    for (const auto& t : texts)
        EXPECT_EQ(t.shown, ChartEllipsisToFront(t.text)) << t.text;
    TbMenuItemDisable(widths, 4);
    const struct {
        int16_t v, h, item;
    } cases[] = {
        { int16_t(r.top + 2 * band + band / 2), int16_t(r.left + 20), 3 },
        { int16_t(r.top + 3 * band + band / 2), int16_t(r.left + 20), 0 },
        { int16_t(r.bottom + 5), int16_t(r.left + 20), 0 },
    };
    for (const auto& c : cases) {
        int16_t chosen = 0;
        TbRect where = r;
        widths->definition(kTbMenuChooseMsg, widths, &where, TbPoint { c.v, c.h }, &chosen);
        EXPECT_EQ(c.item, chosen) << c.v;
    }
    TbMenuItemEnable(widths, 4);
}

// The line width menu: a width goes to the selected rectangle, or with nothing
// selected only to the next objects' defaults; a pattern menu item to the pen.
TEST_F(ChartMenusTest, TheLineWidthMenuSetsTheSelectionOrTheDefaults)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 3;
    Handle rect = nullptr;
    ASSERT_EQ(0, ChartNewObject(doc, kChartObjRect, &rect));
    ChartObjectAs<ChartRectObject>(rect)->head.bounds = ChartDocRect { -10240, 10240, -51200, 102400 };
    ChartObjectAs<ChartRectObject>(rect)->line.width = 1024;
    ChartAddObject(doc, rect);
    auto defaultWidth = [&] {
        ChartLineStyle line {};
        ChartFillStyle fill {};
        int32_t radius = 0;
        uint8_t ends = 0;
        ChartNewObjectDefaults(doc, &line, &fill, &radius, &ends);
        return int(line.width);
    };
    const int before = defaultWidth();
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 23, 3));
    EXPECT_EQ(1024, ChartObjectAs<ChartRectObject>(rect)->line.width) << "nothing selected: no object changes";
    EXPECT_EQ(2048, defaultWidth());
    ChartSelectObject(doc, rect, true);
    ChartRebuildSelection(doc);
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 23, 5));
    EXPECT_EQ(6144, ChartObjectAs<ChartRectObject>(rect)->line.width);
    EXPECT_EQ(2048, defaultWidth()) << "the defaults stay";
    doc.active = 1;
    ChartUpdateMenus(doc);
    EXPECT_EQ(doc.menuState[23].spare, 5) << "6 points checked";
    EXPECT_EQ(doc.menuState[23].marker, -1) << "the check leaves the restricted mode's permissions";
    EXPECT_EQ(TbMenuItemGetMark(ChartMenuOf(23), 5), kTbMenuCheckMark);
    EXPECT_EQ(TbMenuItemGetMark(ChartMenuOf(23), 1), 0);
    // Another shape of another width: the widths differ, nothing is checked.
    Handle other = nullptr;
    ASSERT_EQ(0, ChartNewObject(doc, kChartObjLine, &other));
    ChartObjectAs<ChartLineObject>(other)->line.width = 1500;
    ChartAddObject(doc, other);
    ChartSelectObject(doc, other, true);
    ChartRebuildSelection(doc);
    ChartUpdateMenus(doc);
    EXPECT_EQ(doc.menuState[23].spare, 0);
    ChartSelectObject(doc, rect, false);
    ChartRebuildSelection(doc);
    ChartUpdateMenus(doc);
    EXPECT_EQ(doc.menuState[23].spare, 6) << "a width the menu has not: the other-width item";
    EXPECT_EQ(doc.menuState[24].spare, 1) << "a line without arrows: None";
    ChartObjectAs<ChartLineObject>(other)->arrowEnds = 2;
    ChartUpdateMenus(doc);
    EXPECT_EQ(doc.menuState[24].spare, 3) << "At End";
    EXPECT_EQ(TbMenuItemGetMark(ChartMenuOf(24), 3), kTbMenuCheckMark);
    ChartSelectObject(doc, other, false);
    ChartSelectObject(doc, rect, true);
    ChartRebuildSelection(doc);
    doc.active = 0;
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 23, 1));
    EXPECT_EQ(256, ChartObjectAs<ChartRectObject>(rect)->line.width);
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 19, 1));
    EXPECT_EQ(0, ChartObjectAs<ChartRectObject>(rect)->line.kind) << "no line";
    EXPECT_NE(before, 2048);
}

// The arrow and corner menus set the selected lines' ends and rectangles' corners,
// or with nothing selected those of new objects, and check what the selection shares.
TEST_F(ChartMenusTest, TheArrowAndCornerMenusSetTheSelectionOrTheDefaults)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 3;
    auto defaults = [&] {
        ChartLineStyle line {};
        ChartFillStyle fill {};
        int32_t radius = 0;
        uint8_t ends = 0;
        ChartNewObjectDefaults(doc, &line, &fill, &radius, &ends);
        return std::pair<int32_t, int> { radius, ends };
    };
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 24, 4));
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 25, 4));
    EXPECT_EQ(defaults(), (std::pair<int32_t, int> { 6 * 1024, 3 })) << "nothing selected: the defaults";
    Handle rect = nullptr, line = nullptr;
    ASSERT_EQ(0, ChartNewObject(doc, kChartObjRect, &rect));
    ASSERT_EQ(0, ChartNewObject(doc, kChartObjLine, &line));
    ChartAddObject(doc, rect);
    ChartAddObject(doc, line);
    ChartSelectObject(doc, rect, true);
    ChartSelectObject(doc, line, true);
    ChartRebuildSelection(doc);
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 25, 8));
    EXPECT_EQ(0, ChartRunMenuCommand(doc, 24, 3));
    EXPECT_EQ(ChartObjectAs<ChartRectObject>(rect)->cornerRadius, 16 * 1024);
    EXPECT_EQ(ChartObjectAs<ChartLineObject>(line)->arrowEnds, 2);
    EXPECT_EQ(defaults(), (std::pair<int32_t, int> { 6 * 1024, 3 })) << "the defaults stay";
    ChartUpdateMenus(doc);
    EXPECT_EQ(doc.menuState[25].spare, 8) << "16 pt";
    EXPECT_EQ(doc.menuState[24].spare, 3) << "At End";
    ChartObjectAs<ChartRectObject>(rect)->cornerRadius = 3000;
    ChartUpdateMenus(doc);
    EXPECT_EQ(doc.menuState[25].spare, 10) << "a radius the menu has not: Other...";
}

// The menus follow the kind of the front window, only when it changed.
TEST_F(ChartMenusTest, TheMenusFollowTheKindOfTheFrontWindow)
{
    ChartDocument& doc = Doc(document);
    auto on = [&](int16_t menu, int16_t item) { return (doc.menuState[menu].enableFlags & (1 << item)) != 0; };
    ChartEnableMenusForWindow(doc, kChartWindowKind);
    EXPECT_TRUE(on(2, 4));
    EXPECT_TRUE(on(2, 11));
    EXPECT_TRUE(on(5, 0));
    EXPECT_TRUE(on(3, 9));
    doc.pendingKind = 0;
    ChartEnableMenusForWindow(doc, 2);
    EXPECT_FALSE(on(2, 5)) << "save with a dialog in front";
    EXPECT_FALSE(on(4, 0));
    EXPECT_FALSE(on(7, 0));
    EXPECT_FALSE(on(3, 9));
    EXPECT_TRUE(on(3, 3)) << "the dialog's cut";
    EXPECT_FALSE(on(3, 1)) << "no edit pending";
    // The same kind again changes nothing.
    doc.menuState[4].enableFlags |= 1;
    ChartEnableMenusForWindow(doc, 2);
    EXPECT_TRUE(on(4, 0));
}

TEST_F(ChartMenusTest, GalleryPositionsAndTypesMapBothWays)
{
    const int16_t twoD[][2] = { { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 6 }, { 5, 3 }, { 6, 7 }, { 7, 8 } };
    for (const auto& p : twoD) {
        EXPECT_EQ(p[1], ChartGalleryType(true, p[0]));
        EXPECT_EQ(p[0], ChartGalleryPosition(true, p[1]));
    }
    EXPECT_EQ(3, ChartGalleryPosition(true, 5)) << "symbols show as lines";
    for (int16_t p = 1; p <= 6; ++p) {
        EXPECT_EQ(99 + p, ChartGalleryType(false, p));
        EXPECT_EQ(p, ChartGalleryPosition(false, int16_t(99 + p)));
    }
    for (const int16_t outside : { 0, 8, -1 })
        EXPECT_EQ(0, ChartGalleryType(true, outside));
    EXPECT_EQ(0, ChartGalleryType(false, 7));
    EXPECT_EQ(0, ChartGalleryPosition(true, 9));
    EXPECT_EQ(0, ChartGalleryPosition(false, 106));
}

// A gallery choice changes the selected chart's type; a 2D chart's change is asked
// first when the document asks before a type changes, and a "no" keeps the type.
TEST_F(ChartMenusTest, AGalleryChoiceChangesTheTypeAfterTheQuestion)
{
    const struct {
        const char* what;
        int16_t type, menu, item;
        uint8_t ask;
        bool agree;
        int16_t expected;
        int questions;
    } cases[] = {
        { "asked, yes", 2, 14, 4, 1, true, 6, 1 },
        { "asked, no", 2, 14, 4, 1, false, 2, 1 },
        { "not asked", 2, 13, 3, 0, false, 4, 0 },
        { "the same type", 2, 14, 2, 1, true, 2, 0 },
        { "3D: never asked", 100, 14, 2, 1, false, 101, 0 },
        { "outside the gallery", 2, 14, 8, 1, true, 2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChartCloseAllDocuments();
        document = NewDocument();
        ChartDocument& d = Doc(document);
        Handle chart = AddSelectedChart(c.type);
        d.alertOnTypeChange = c.ask;
        agree = c.agree;
        questions = 0;
        Globals().commandOrigin = 3;
        EXPECT_EQ(0, ChartRunMenuCommand(d, c.menu, c.item));
        EXPECT_EQ(c.expected, TypeOf(chart));
        EXPECT_EQ(c.questions, questions);
    }
}

// The Chart menu's items without a chart selected: nothing changes and the user is
// told (a note through the host).
TEST_F(ChartMenusTest, TheChartMenuWithoutAChartTellsTheUser)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 3;
    host.calls.clear();
    EXPECT_EQ(kChartErrNothingSelected, ChartChartMenu(doc, 5));
    ChartRunMenuCommand(doc, 5, 5);
    const std::vector<int16_t> selectors = host.Selectors();
    EXPECT_NE(selectors.end(), std::find(selectors.begin(), selectors.end(), -249)) << "an alert";

    // The item says so while the document's menus are shown.
    doc.active = 1;
    ChartUpdateMenus(doc);
    for (const auto& [menu, item, text] : { std::tuple<int16_t, int16_t, const char*> { 5, 1, "New Chart..." },
             { 15, 4, "Update" }, { 16, 1, "Object Name..." }, { 17, 2, "Edition Options..." } })
        EXPECT_EQ(text, ItemText(ChartMenuOf(menu), item)) << "no chart";
    doc.active = 0;
    // Chart Type... with no chart asks for a new one through the creation form (which
    // this host cannot give: cancelled, and nothing is told).
    host.calls.clear();
    ChartRunMenuCommand(doc, 5, 1);
    EXPECT_EQ(0, ChartLastMenuError());
    const std::vector<int16_t> asked = host.Selectors();
    EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), -200)) << "the creation form's context";
    EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), -249)) << "no alert";
}

// Chart > Titles... asks which axis from a pop-up of the chart's axes and opens that
// axis's titles form; dismissing the pop-up opens nothing.
TEST_F(ChartMenusTest, TitlesAskForTheAxisFirst)
{
    ChartDocument& doc = Doc(document);
    Globals().commandOrigin = 3;
    AddSelectedChart(2);
    const struct {
        int16_t item;
        bool asked;
    } cases[] = { { 2, true }, { 0, false }, { 3, false } };
    for (const auto& c : cases) {
        host.calls.clear();
        const uint32_t popUps = TbMenuPopUpCount();
        TbMenuPopUpScriptItem(c.item);
        EXPECT_EQ(0, ChartRunMenuCommand(doc, 5, 4));
        EXPECT_EQ(popUps + 1, TbMenuPopUpCount()) << "the axes offered";
        const std::vector<int16_t> asked = host.Selectors();
        EXPECT_EQ(c.asked, std::find(asked.begin(), asked.end(), -200) != asked.end()) << "item " << c.item;
    }
    TbMenuPopUpScriptClear();
}

// The palette box pops up the selected chart's gallery, or the lines menu for other
// objects, and a control-click on the one selected chart its gallery where it clicked;
// the choice runs as a pop-up's (command origin 3).
TEST_F(ChartMenusTest, ThePaletteBoxAndAControlClickPopUpTheMenusOfTheSelection)
{
    ChartDocument& doc = Doc(document);
    doc.active = 1;
    Handle chart = AddSelectedChart(2);
    const ChartDocPoint corner = ChartWindowToDocPoint(doc, { 60, 60 });
    ChartSetObjectBounds(doc, ChartDocRect { corner.v, corner.h, corner.v - 100 * 1024, corner.h + 150 * 1024 }, chart);
    Handle rect = nullptr;
    const ChartDocPoint at = ChartWindowToDocPoint(doc, { 300, 300 });
    ASSERT_EQ(0, ChartNewRectShape(doc, ChartDocRect { at.v, at.h, at.v - 20 * 1024, at.h + 40 * 1024 }, 0, &rect));
    ASSERT_EQ(0, ChartAddObject(doc, rect));
    auto width = [&] { return int(ChartObjectAs<ChartRectObject>(rect)->line.width); };
    const int before = width();
    struct Case {
        const char* what;
        Handle selected;
        bool box;               // else a control-click on the chart
        int16_t submenu, item;  // what is chosen (submenu 0: the menu's own item)
        int wantType, wantWidth;
        int16_t wantOrigin;
    };
    // The lines menu's third item opens the width menu, the third submenu shown from 80.
    const std::vector<Case> cases {
        { "the box with the chart: lines", chart, true, 0, 3, 4, before, 3 },
        { "the box with a rectangle: a width of 2 pt", rect, true, 82, 3, 4, 2048, 3 },
        { "a control-click on the chart: pie", chart, false, 0, 4, 6, 2048, 3 },
        { "dismissed", chart, true, 0, 0, 6, 2048, 0 },
    };
    for (const Case& c : cases) {
        for (Handle h : { chart, rect })
            ChartSelectObject(doc, h, h == c.selected);
        ChartUpdateMenus(doc);
        Globals().commandOrigin = 0;
        const uint32_t popUps = TbMenuPopUpCount();
        if (c.submenu == 0)
            TbMenuPopUpScriptItem(c.item);
        else
            TbMenuPopUpScriptSubmenuItem(c.submenu, c.item);
        if (c.box)
            ChartClickPaletteBox(doc, { 5, 5 });
        else
            ChartClickView(doc, { 100, 100 }, kModifierControl, 1000);
        EXPECT_EQ(popUps + 1, TbMenuPopUpCount()) << c.what;
        EXPECT_EQ(c.wantType, TypeOf(chart)) << c.what;
        EXPECT_EQ(c.wantWidth, width()) << c.what;
        EXPECT_EQ(c.wantOrigin, Globals().commandOrigin) << c.what;
    }
    TbMenuPopUpScriptClear();
}

// A choice of the line and fill menus is one undo step: undo gives each selected object
// (also inside a group) its own old value back, redo the chosen one, and so on.
TEST_F(ChartMenusTest, UndoingALineOrFillChoiceGivesEachObjectItsOwnValueBack)
{
    ChartDocument& doc = Doc(document);
    doc.active = 1;
    ChartInstallEditing();
    auto rect = [&](int16_t width, int32_t corner) {
        Handle r = nullptr;
        EXPECT_EQ(0, ChartNewRectShape(doc, ChartDocRect { -10240, 10240, -51200, 102400 }, corner, &r));
        ChartObjectAs<ChartRectObject>(r)->line.kind = 1;
        ChartObjectAs<ChartRectObject>(r)->line.width = width;
        return r;
    };
    Handle a = rect(1024, 0), b = rect(4096, 8192), inner = rect(512, 0), other = rect(512, 0);
    for (Handle h : { a, b, inner, other })
        ASSERT_EQ(0, ChartAddObject(doc, h));
    for (Handle h : { a, b, inner, other })
        ChartSelectObject(doc, h, h == inner || h == other);
    ASSERT_TRUE(ChartGroupSelection(doc));
    for (int16_t i = 1; i <= ChartHandleListCount(ChartHandleOf(doc.objects)); ++i)
        ChartSelectObject(doc, ChartHandleListEntry(ChartHandleOf(doc.objects), i), true);
    auto widths = [&] {
        return std::vector<int> { ChartObjectAs<ChartRectObject>(a)->line.width, ChartObjectAs<ChartRectObject>(b)->line.width,
            ChartObjectAs<ChartRectObject>(inner)->line.width };
    };
    auto corners = [&] {
        return std::vector<int> { ChartObjectAs<ChartRectObject>(a)->cornerRadius, ChartObjectAs<ChartRectObject>(b)->cornerRadius,
            ChartObjectAs<ChartRectObject>(inner)->cornerRadius };
    };
    struct Case {
        const char* what;
        int16_t menu, item;
        std::function<std::vector<int>()> read;
    };
    const std::vector<Case> cases {
        { "the line width menu: 2 pt", 23, 3, widths },
        { "the corners menu: square", 25, 1, corners },
    };
    for (const Case& c : cases) {
        const std::vector<int> old = c.read();
        ChartUpdateMenus(doc);
        EXPECT_EQ(0, ChartRunMenuCommand(doc, c.menu, c.item));
        ASSERT_EQ(0, ChartLastMenuError()) << c.what;
        const std::vector<int> chosen = c.read();
        EXPECT_NE(old, chosen) << c.what;
        EXPECT_EQ(kChartPendingAttributes, doc.pendingKind) << c.what;
        for (const std::vector<int>& want : { old, chosen, old }) {
            EXPECT_EQ(0, ChartRunMenuCommand(doc, 3, 1));
            EXPECT_EQ(want, c.read()) << c.what;
        }
        EXPECT_EQ(0, ChartRunMenuCommand(doc, 3, 1));
    }
}

// A line choice made for the part selected in a chart goes to that part; undoing it
// (and redoing it) fetches the chart's data again from its source, when it has one.
TEST_F(ChartMenusTest, ALineChoiceForAChartsPartIsUndoneByFetchingTheChartsDataAgain)
{
    ChartDocument& doc = Doc(document);
    doc.active = 1;
    ChartInstallEditing();
    Handle chart = AddSelectedChart(2);
    Handle record = ChartRecordOfObject(chart);
    // The first series.
    ChartRecordSet32(record, kCrSelectedPart, 8 * 65536 + 1);
    ASSERT_EQ(ChartSelectedChartWithPart(doc), chart);
    const struct {
        const char* what;
        int16_t sourceTable;
        bool fetched;
    } cases[] = {
        { "data linked to table 1", 1, true },
        { "data of its own", 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChartRecordSet16(record, kCrSourceFields, c.sourceTable);
        ChartUpdateMenus(doc);
        EXPECT_EQ(0, ChartRunMenuCommand(doc, 23, 3));
        ASSERT_EQ(0, ChartLastMenuError());
        EXPECT_EQ(kChartPendingChartData, doc.pendingKind);
        EXPECT_EQ(1, doc.pendingApplied);
        const ChartElement series = ChartDecodeTypeVariant(8, 100);
        ChartLineStyle pen {};
        ASSERT_TRUE(ChartGetElementPen(&doc, series.kind, series.index, &pen, record));
        EXPECT_EQ(2048, pen.width) << "the series took the 2 pt line";
        for (const uint8_t applied : { uint8_t(0), uint8_t(1) }) {
            const int32_t series = ChartRecordGet32(record, kCrSeries);
            host.calls.clear();
            EXPECT_EQ(0, ChartRunMenuCommand(doc, 3, 1));
            EXPECT_EQ(applied, doc.pendingApplied);
            // The chart's table is asked for its records (this host has none to give).
            int16_t asked = 0;
            for (const charttest::HostCall& call : host.calls)
                if (call.selector == -6)
                    asked = call.block.Get16(kCbTable);
            EXPECT_EQ(c.fetched ? c.sourceTable : 0, asked) << "the values fetched again from the source";
            EXPECT_EQ(series, ChartRecordGet32(record, kCrSeries)) << "values nobody gave leave the chart's as they were";
        }
        ChartEndPendingEdit(doc);
    }
}

// The in-area bar: menus 2 to 7 side by side from the left, the title under the
// mouse opens its menu below it, and the item chosen comes back with the menu's
// number; a release outside the menu and a disabled menu choose nothing.
TEST_F(ChartMenusTest, TheBarsTitlesOpenTheirMenusBelowThem)
{
    ChartDocument& doc = Doc(document);
    TbPort* world = nullptr;
    ASSERT_EQ(noErr, TbOffscreenNew(&world, 32, TbRect { 0, 0, 300, 500 }, 0));
    {
        PortSetter into(world);
        doc.areaRect = TbRect { 10, 10, 290, 490 };
        ChartDrawMenuBar(doc);
        for (int16_t m = 3; m <= 7; ++m) {
            EXPECT_EQ(doc.menuTitles[m - 1][1] + 4, doc.menuTitles[m][0]) << "half the style's gap of 8 between";
            EXPECT_LT(doc.menuTitles[m][0], doc.menuTitles[m][1]);
        }
        const TbRect bar = ChartMenuBarRect(doc);
        EXPECT_EQ(11, bar.top);
        // Dark title text on the bar.
        const TbBitMap bits = TbPortSurfaceBits(*world);
        int dark = 0;
        for (int v = bar.top; v < bar.bottom; ++v)
            for (int h = bar.left + doc.menuTitles[5][0]; h < bar.left + doc.menuTitles[5][1]; ++h) {
                uint32_t p;
                std::memcpy(&p, bits.baseAddr + v * bits.rowBytes + 4 * h, 4);
                dark += (p & 0xFF) < 0x60 ? 1 : 0;
            }
        EXPECT_GT(dark, 10) << "the title is written";
        auto middle = [&](int16_t m) {
            return TbPoint { int16_t(bar.top + 5), int16_t(bar.left + (doc.menuTitles[m][0] + doc.menuTitles[m][1]) / 2) };
        };
        for (int16_t m = 2; m <= 7; ++m)
            EXPECT_EQ(m, ChartMenuTitleAt(doc, middle(m)));
        EXPECT_EQ(7, ChartMenuTitleAt(doc, TbPoint { int16_t(bar.top + 5), int16_t(bar.right - 2) })) << "the last title's";
        EXPECT_EQ(0, ChartMenuTitleAt(doc, TbPoint { int16_t(bar.top + 5), int16_t(bar.left + 2) })) << "left of the first";
        EXPECT_EQ(0, ChartMenuTitleAt(doc, TbPoint { int16_t(bar.bottom + 3), middle(5).h }));

        TbMenuPopUpScriptItem(1);
        EXPECT_EQ((5 << 16) | 1, ChartTrackMenuBar(doc, middle(5)));
        TbMenuPopUpScriptItem(0);
        EXPECT_EQ(0, ChartTrackMenuBar(doc, middle(5))) << "released outside";
        doc.menuState[6].enableFlags &= ~1;
        const uint32_t popUps = TbMenuPopUpCount();
        EXPECT_EQ(0, ChartTrackMenuBar(doc, middle(6)));
        EXPECT_EQ(popUps, TbMenuPopUpCount()) << "a disabled menu does not open";
        // An item the document has off cannot be chosen.
        doc.menuState[7].enableFlags &= ~(1 << 8);
        TbMenuPopUpScriptItem(8);
        EXPECT_EQ(0, ChartTrackMenuBar(doc, middle(7)));
        TbMenuPopUpScriptClear();

        // The text menu's items open their menus, shown under ids from 80: its third,
        // the style menu, answers as menu 10; the arrange menu's object menu opens its
        // own names menu too. Afterwards every id and link is as it was.
        doc.menuState[4].enableFlags = -1;
        doc.menuState[7].enableFlags = -1;
        TbMenuPopUpScriptSubmenuItem(82, 2);
        EXPECT_EQ((10 << 16) | 2, ChartTrackMenuBar(doc, middle(4))) << "Style > Bold";
        TbMenu* text = ChartMenuOf(4);
        EXPECT_EQ(kTbMenuKeySubmenu, TbMenuItemGetKey(text, 3));
        EXPECT_EQ(10, TbMenuItemGetMark(text, 3)) << "the link back to its menu";
        EXPECT_EQ(kChartFirstMenu + 9, ChartMenuOf(10)->id);
        EXPECT_EQ(nullptr, TbMenuFindSubmenu(82));
        TbMenuPopUpScriptSubmenuItem(80, 1);
        EXPECT_EQ((15 << 16) | 1, ChartTrackMenuBar(doc, middle(7))) << "Arrange > Object > Insert Field";
        EXPECT_EQ(15, TbMenuItemGetMark(ChartMenuOf(7), 11));
        EXPECT_EQ(16, TbMenuItemGetMark(ChartMenuOf(15), 14)) << "a submenu's own submenu restored";
        EXPECT_EQ(kChartFirstMenu + 15, ChartMenuOf(16)->id);
        TbMenuPopUpScriptClear();

        // Sliding: the Chart menu is left with the button still down over the Arrange
        // title, which opens in turn and gives its first item.
        static int slides = 0;
        slides = 0;
        TbPoint over = middle(7);
        TbPortLocalToGlobal(&over);
        HostInputSetPointer(over.h, over.v);
        const TbMouseProc keep = TbEntryPatchAs<TbMouseProc>(kTrapStillDown, [] {
            if (slides++ > 0)
                return false;
            TbMenuPopUpScriptItem(1);
            return true;
        });
        TbMenuPopUpScriptItem(0);
        const uint32_t before = TbMenuPopUpCount();
        EXPECT_EQ((7 << 16) | 1, ChartTrackMenuBar(doc, middle(5)));
        EXPECT_EQ(before + 2, TbMenuPopUpCount()) << "two menus opened in one press";
        TbEntryPatchAs<TbMouseProc>(kTrapStillDown, keep);
        HostInputSetPointer(0, 0);
        TbMenuPopUpScriptClear();
    }
    TbOffscreenDispose(world);
}

} // namespace
