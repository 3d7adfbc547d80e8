// Charts in a form's chart area, the way a user meets them in the program as it
// starts: records are stored through the language, the input form shown for entry
// holds a plug-in area, and the area's document gets a column chart of the table's
// values read through the chart's host calls, a pie of 1, 1 and 2, and a line chart of
// three series with a legend. The screen is saved as a PNG, read back, and the bars,
// the slice edges at 90 and 180 degrees and the line points are found at the pixels
// their charts predict; a picture chart shows the shipped series pictures in its bars.
// The same pie and line chart made by a method through the chart's commands, and a
// pie whose labels a method styles, are found on the saved screen too.
#include "tests/design/FormListFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/records/CurrentRecord.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "host/Display.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "net/services/WebHandlerServices.h"
#include "language/services/DispatcherServices.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ColumnChart.h"
#include "plugins/chart/LineChart.h"
#include "plugins/chart/PieChart.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

constexpr int16_t kFormId = 3;
const TbRect kNameRect { 10, 10, 30, 200 };
const TbRect kAreaRect { 40, 20, 460, 560 };

// The charts' places in the area, in pixels from its corner.
const TbRect kColumnPlace { 0, 0, 200, 300 };
const TbRect kPiePlace { 0, 320, 200, 520 };
const TbRect kLinePlace { 220, 0, 420, 420 };
const TbRect kPicturePlace { 220, 425, 420, 540 };

Handle StoredForm()
{
    LayoutEditor e;
    e.fProperties.fixedWidth = e.fProperties.fixedHeight = false;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* field = new FieldObject(&e);
    field->fTableNumber = 1;
    field->fFieldNumber = 1;
    field->fBounds = kNameRect;
    field->SetName(PString("fName").s);
    auto* area = new VarObject(&e);
    area->SetDataType(kCtlPluginArea, true);
    area->SetVariableName(PString("Sales").s);
    area->SetName(PString("Sales").s);
    area->fBounds = kAreaRect;
    field->SetNext(area);
    area->SetPrevious(field);
    e.fPages.pages[1] = { field, area };
    Handle h = TbHandleNew(0);
    if (!e.Save(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}


int16_t RunTyped(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

Handle IntegerColumn(const std::vector<int16_t>& values)
{
    Handle c = nullptr;
    ChartNewValueCell(nullptr, kChartValueInteger, 0, int32_t(values.size()), &c);
    for (size_t i = 0; i < values.size(); ++i) {
        ChartTypedValue v;
        v.kind = kChartValueInteger;
        std::memcpy(v.value, &values[i], 2);
        ChartCopyTypedValue(nullptr, int32_t(i + 1), v, c);
    }
    return c;
}

ChartDocRect DocRect(const ChartDocument& doc, const TbRect& r)
{
    return { -ChartPixelsToDoc(doc, r.top), ChartPixelsToDoc(doc, r.left), -ChartPixelsToDoc(doc, r.bottom),
             ChartPixelsToDoc(doc, r.right) };
}

Handle gColumn = nullptr, gPie = nullptr, gLine = nullptr, gPicture = nullptr;
std::string gScreenFile;

// A chart object of the record at its place in the area.
void Place(ChartDocument& doc, Handle record, const TbRect& place)
{
    Handle object = nullptr;
    const ChartDocRect bounds = DocRect(doc, place);
    if (ChartNewChartObject(doc, bounds, record, &object) != 0)
        return;
    ChartSetChartBounds(doc, bounds, object);
    ChartAddObject(doc, object);
}

void PlaceCharts(ChartDocument& doc)
{
    // The column chart of the table's values, through the chart's host calls.
    Handle series = nullptr;
    ChartNewValueArray(1, &series);
    ChartSetSeries(series, 1, { 2, 0, 0 });
    ChartNewChartArgs column;
    column.type = 2;
    column.frame = { 0, 0, 200, 300 };
    testsupport::ChildReport("fetched", int64_t(ChartFetchSelection(&doc, 1, 1, series, true, &column.categories,
                                                                     &column.series)));
    ChartDisposeValueArray(&series);
    testsupport::ChildReport("column", int64_t(ChartNewChartRecord(&doc, column, &gColumn)));
    Place(doc, gColumn, kColumnPlace);

    ChartNewChartArgs pie;
    pie.type = 6;
    pie.frame = { 0, 0, 200, 200 };
    ChartNewValueArray(1, &pie.series);
    ChartSetSeries(pie.series, 1, { 0, 0, ChartHandleValue(IntegerColumn({ 1, 1, 2 })) });
    testsupport::ChildReport("pie", int64_t(ChartNewChartRecord(&doc, pie, &gPie)));
    Place(doc, gPie, kPiePlace);

    ChartNewChartArgs line;
    line.type = 4;
    line.frame = { 0, 0, 200, 420 };
    ChartNewValueArray(3, &line.series);
    ChartSetSeries(line.series, 1, { 0, 0, ChartHandleValue(IntegerColumn({ 10, 40, 30, 50 })) });
    ChartSetSeries(line.series, 2, { 0, 0, ChartHandleValue(IntegerColumn({ 20, 10, 60, 40 })) });
    ChartSetSeries(line.series, 3, { 0, 0, ChartHandleValue(IntegerColumn({ 0, 30, 20, 70 })) });
    testsupport::ChildReport("line", int64_t(ChartNewChartRecord(&doc, line, &gLine)));
    uint8_t* r = ChartRecordBytes(gLine);
    r[kCrLegendShown] = 1;
    r[kCrLegendHPlace] = 3;
    r[kCrLegendVPlace] = 3;
    ChartRecordSet16(gLine, kCrLegendMargins, 4);
    ChartRecordSet16(gLine, kCrLegendMargins + 2, 4);
    Place(doc, gLine, kLinePlace);

    // A picture chart of two series: each series takes its default picture.
    ChartNewChartArgs picture;
    picture.type = 3;
    picture.frame = { 0, 0, 200, 115 };
    ChartNewValueArray(2, &picture.series);
    ChartSetSeries(picture.series, 1, { 0, 0, ChartHandleValue(IntegerColumn({ 30, 60 })) });
    ChartSetSeries(picture.series, 2, { 0, 0, ChartHandleValue(IntegerColumn({ 50, 40 })) });
    testsupport::ChildReport("picture", int64_t(ChartNewChartRecord(&doc, picture, &gPicture)));
    // The value axis from 0, so that every bar has a height.
    if (uint8_t* p = ChartRecordBytes(gPicture)) {
        p[kCrAutoMin] = 0;
        const double zero = 0;
        std::memcpy(p + kCrAxisMin, &zero, sizeof zero);
        ChartTypeMessage(&doc, kChartMsgRecompute, nullptr, nullptr, gPicture);
    }
    Place(doc, gPicture, kPicturePlace);
}

// Reports the screen point of a point of a chart placed at `place` in the area.
void ReportPoint(const std::string& name, TbPoint areaOnScreen, const TbRect& place, TbPoint inChart)
{
    testsupport::ChildReport(name + "H", int64_t(areaOnScreen.h + place.left + inChart.h));
    testsupport::ChildReport(name + "V", int64_t(areaOnScreen.v + place.top + inChart.v));
}

uint32_t Colour(Handle record, int16_t series)
{
    ChartFillStyle f {};
    ChartSeriesFill(record, series, &f);
    return uint32_t(f.colour) >> 8;
}

class ChartTypesProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "V", kFieldLongValue, 0, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle form = StoredForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        formlist::StoreSingleForm(kFormId);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(ChartTypesProgramTest, ColumnPieAndLineChartsInAFormsChartArea)
{
    gScreenFile = (home.path() / "charts.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            std::vector<std::string> lines;
            const char* names[4] = { "North", "South", "East", "West" };
            const int values[4] = { 0, 30, 90, 60 };
            for (int i = 0; i < 4; ++i) {
                lines.push_back("CREATE RECORD([T])");
                lines.push_back(std::string("[T]Name:=\"") + names[i] + "\"");
                lines.push_back("[T]V:=" + std::to_string(values[i]));
                lines.push_back("SAVE RECORD([T])");
            }
            lines.push_back("ALL RECORDS([T])");
            testsupport::ChildReport("saved", int64_t(RunTyped(lines)));
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            hooks.LayOut = [](ChartDocument& doc) {
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0)
                    PlaceCharts(doc);
            };
            hooks.DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                // Laid out by hand from the area's top, where the menu bar would lie.
                doc.settings.showMenuBar = 0;
                ChartDrawArea(doc);
                TbPoint corner { doc.areaRect.top, doc.areaRect.left };
                TbPortLocalToGlobal(&corner);
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                testsupport::ChildReport("png", testsupport::SaveScreenPng(gScreenFile));
                if (gColumn == nullptr || gPie == nullptr || gLine == nullptr)
                    return;
                // The column chart: each bar's middle and its expected height from the
                // values and the scale the chart chose.
                const std::vector<TbRect> bars = ChartColumnBars(gColumn);
                const ChartFrameLayout f = ChartFrameOf(gColumn, false);
                const ChartScale s = ChartReadScale(gColumn);
                std::vector<int32_t> heights;
                for (size_t i = 0; i < bars.size(); ++i) {
                    ReportPoint("bar" + std::to_string(i), corner, kColumnPlace,
                                { int16_t((bars[i].top + bars[i].bottom) / 2), int16_t((bars[i].left + bars[i].right) / 2) });
                    heights.push_back(f.categoryLine -
                                      ChartValuePosition(f, s, ChartAxisValue(nullptr, gColumn, 1, int32_t(i + 1))));
                }
                testsupport::ChildReport("bars", int64_t(bars.size()));
                testsupport::ChildReport("columnTop", int64_t(corner.v + kColumnPlace.top));
                testsupport::ChildReport("heights", heights);
                testsupport::ChildReport("barColour", int64_t(Colour(gColumn, 1)));
                // The pie's centre and radius.
                const TbPoint centre { ChartRecordGet16(gPie, kCrTypeData2D + kPieCentreV),
                                       ChartRecordGet16(gPie, kCrTypeData2D + kPieCentreH) };
                ReportPoint("pie", corner, kPiePlace, centre);
                for (int16_t k = 1; k <= 3; ++k)
                    testsupport::ChildReport("slice" + std::to_string(k), int64_t(Colour(gPie, k)));
                // The line chart's points.
                for (int16_t s = 1; s <= 3; ++s) {
                    testsupport::ChildReport("series" + std::to_string(s), int64_t(Colour(gLine, s)));
                    for (int32_t c = 1; c <= 4; ++c)
                        ReportPoint("p" + std::to_string(s) + std::to_string(c), corner, kLinePlace,
                                    ChartLinePoint(gLine, s, c));
                }
                const TbRect legend = ChartLegendRect(gLine);
                ReportPoint("legend", corner, kLinePlace, { legend.top, legend.left });
                testsupport::ChildReport("swatch", int64_t(ChartRecordGet16(gLine, kCrLegendSwatch)));
                // The picture chart's bars, in category then series order.
                if (gPicture != nullptr) {
                    const std::vector<TbRect> pictureBars = ChartColumnBars(gPicture);
                    testsupport::ChildReport("pictureBars", int64_t(pictureBars.size()));
                    for (size_t i = 0; i < pictureBars.size(); ++i) {
                        const TbRect& b = pictureBars[i];
                        ReportPoint("pb" + std::to_string(i), corner, kPicturePlace,
                                    { int16_t((b.top + b.bottom) / 2), int16_t((b.left + b.right) / 2) });
                        testsupport::ChildReport("pbHeight" + std::to_string(i), int64_t(b.bottom - b.top));
                    }
                }
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, false));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(0, run.Int("saved"));
    ASSERT_TRUE(run.Bool("png"));
    EXPECT_EQ(0, run.Int("fetched"));
    EXPECT_EQ(0, run.Int("column"));
    EXPECT_EQ(0, run.Int("pie"));
    EXPECT_EQ(0, run.Int("line"));
    EXPECT_EQ(0, run.Int("picture"));

    cairo_surface_t* screen = testsupport::LoadPngArgb(gScreenFile);
    ASSERT_NE(screen, nullptr);
    auto at = [&](int64_t h, int64_t v) { return testsupport::PixelAt(screen, int(h), int(v)) & 0xFFFFFF; };

    // Bars: the records' values 0, 30, 90, 60, as high as the scale makes them.
    ASSERT_EQ(4, run.Int("bars"));
    const std::vector<int32_t> heights = run.Ints("heights");
    ASSERT_EQ(4u, heights.size());
    EXPECT_NEAR(3.0 * heights[1], heights[2], 2.0);
    EXPECT_NEAR(2.0 * heights[1], heights[3], 2.0);
    const uint32_t barColour = uint32_t(run.Int("barColour"));
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string b = "bar" + std::to_string(i);
        const int64_t h = run.Int(b + "H");
        int64_t inked = 0;
        for (int64_t v = run.Int("columnTop"); v < run.Int("columnTop") + kColumnPlace.bottom; ++v)
            inked += at(h, v) == barColour ? 1 : 0;
        // The bar's inside: its height less the frame's two lines.
        EXPECT_NEAR(double(heights[size_t(i)] - 2), double(inked), 3.0);
    }

    // The pie of 1, 1, 2: the edges at 90 degrees (three o'clock) and 180 (six).
    const int64_t ph = run.Int("pieH"), pv = run.Int("pieV");
    const uint32_t one = uint32_t(run.Int("slice1")), two = uint32_t(run.Int("slice2")),
                   three = uint32_t(run.Int("slice3"));
    EXPECT_EQ(one, at(ph + 50, pv - 4));
    EXPECT_EQ(two, at(ph + 50, pv + 4));
    EXPECT_EQ(two, at(ph + 4, pv + 50));
    EXPECT_EQ(three, at(ph - 4, pv + 50));
    EXPECT_EQ(three, at(ph - 50, pv - 30));
    EXPECT_EQ(one, at(ph + 4, pv - 50));

    // The line chart: each point's symbol in its series' colour, and the legend's
    // swatches in the same colours, one below the other.
    for (int s = 1; s <= 3; ++s) {
        const uint32_t colour = uint32_t(run.Int("series" + std::to_string(s)));
        for (int c = 1; c <= 4; ++c) {
            const std::string p = "p" + std::to_string(s) + std::to_string(c);
            EXPECT_EQ(colour, at(run.Int(p + "H"), run.Int(p + "V"))) << p;
        }
        const int64_t swatch = run.Int("swatch");
        EXPECT_EQ(colour, at(run.Int("legendH") + 4 + swatch / 2, run.Int("legendV") + 4 + (s - 1) * (swatch + 6) + swatch / 2))
            << "swatch " << s;
    }
    // Four points on the 4 categories stand a slot apart.
    EXPECT_NEAR(double(run.Int("p12H") - run.Int("p11H")), double(run.Int("p13H") - run.Int("p12H")), 1.0);

    // The picture chart: series 1 shows the shipped blue disc, series 2 the red square,
    // each at its own width and stretched to its bar's height.
    ASSERT_EQ(4, run.Int("pictureBars"));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("picture bar " + std::to_string(i));
        const std::string b = "pb" + std::to_string(i);
        const int64_t h = run.Int(b + "H"), v = run.Int(b + "V");
        const uint32_t colour = i % 2 == 0 ? 0x3366CCu : 0xDC3912u;
        EXPECT_EQ(colour, at(h, v));
        if (i % 2 == 1) {
            int64_t across = 0, down = 0;
            for (int64_t x = h - 20; x <= h + 20; ++x)
                across += at(x, v) == colour ? 1 : 0;
            for (int64_t y = v - 110; y <= v + 110; ++y)
                down += at(h, y) == colour ? 1 : 0;
            // The square is painted over 14 of its 16 pixels each way, its outline a
            // pixel wide at any scale.
            EXPECT_NEAR(12.0, double(across), 1.0);
            EXPECT_NEAR(double(run.Int("pbHeight" + std::to_string(i))) * 14.0 / 16.0 - 2.0, double(down), 3.0);
        }
    }
    cairo_surface_destroy(screen);
}

// A chart of the area and where its frame's corner stands on the screen.
struct PlacedChart {
    Handle record = nullptr;
    TbPoint corner {};
};
PlacedChart ChartOfArea(ChartDocument& doc, int16_t index)
{
    PlacedChart c;
    Handle list = ChartHandleOf(doc.objects);
    if (ChartHandleListCount(list) < index)
        return c;
    Handle object = ChartHandleListEntry(list, index);
    const ChartObject* o = ChartObjectOf(object);
    c.record = ChartRecordOfObject(object);
    if (ChartRecordBytes(c.record) == nullptr)
        return c;
    c.corner = ChartDocToWindowPoint(doc, { o->bounds.top, o->bounds.left });
    TbRect frame {};
    std::memcpy(&frame, ChartRecordBytes(c.record) + kCrFrame, 8);
    c.corner.h = int16_t(c.corner.h + frame.left);
    c.corner.v = int16_t(c.corner.v + frame.top);
    TbPortLocalToGlobal(&c.corner);
    return c;
}

// The pie of 1, 1 and 2 and the line chart of three series with a legend, made the
// way a person's method makes them: by the chart's commands called by their names in
// the started program's method, on the form's chart area. The saved screen shows the
// slice edges at 90 and 180 degrees, every line point in its series' colour where
// the chart puts it, and the legend's swatches one below the other.
TEST_F(ChartTypesProgramTest, AMethodsPieAndLineChartWithALegendAreDrawnInTheArea)
{
    gScreenFile = (home.path() / "method.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Charts\"",
                                                                 "SAVE RECORD([T])", "ALL RECORDS([T])" })));
            TheChartDocumentHooks().DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                doc.settings.showMenuBar = 0;
                // What this chart shows is looked at, not kept: closing asks nothing.
                doc.settings.askSaveOnClose = 0;
                testsupport::ChildReport("made", int64_t(RunTyped({
                    "ARRAY TEXT(aC;3)", "aC{1}:=\"A\"", "aC{2}:=\"B\"", "aC{3}:=\"C\"",
                    "ARRAY TEXT(aN;1)", "aN{1}:=\"Share\"",
                    "ARRAY REAL(aV;3)", "aV{1}:=1", "aV{2}:=1", "aV{3}:=2",
                    "vPie:=CT Chart arrays(Sales;6;1;aC;aN;aV)",
                    "CT SET CHART RECT(Sales;vPie;0;0;200;200)",
                    "CT MOVE(Sales;vPie;0;0)",
                    "ARRAY TEXT(aQ;4)", "aQ{1}:=\"Q1\"", "aQ{2}:=\"Q2\"", "aQ{3}:=\"Q3\"", "aQ{4}:=\"Q4\"",
                    "ARRAY TEXT(aS;3)", "aS{1}:=\"North\"", "aS{2}:=\"South\"", "aS{3}:=\"East\"",
                    "ARRAY REAL(aW;12)",
                    "aW{1}:=10", "aW{2}:=40", "aW{3}:=30", "aW{4}:=50",
                    "aW{5}:=20", "aW{6}:=10", "aW{7}:=60", "aW{8}:=40",
                    "aW{9}:=0", "aW{10}:=30", "aW{11}:=20", "aW{12}:=70",
                    "vLine:=CT Chart arrays(Sales;4;1;aQ;aS;aW)",
                    "CT SET CHART RECT(Sales;vLine;0;0;420;190)",
                    "CT SET LEGEND(Sales;vLine;1;0;0;0;6;0;0)",
                    "CT MOVE(Sales;vLine;0;215)",
                    "vError:=CT Last error(vMessage)",
                })));
                LanguageValueRecord error = MakeUndefined();
                GetVariable(kScopeProcess, PString("vError").s, error, 0);
                testsupport::ChildReport("error", int64_t(error.type == kLvReal   ? error.Real()
                                                          : error.type == kLvLong ? error.Long()
                                                                                  : -1));
                ChartDrawArea(doc);
                const PlacedChart pie = ChartOfArea(doc, 1), line = ChartOfArea(doc, 2);
                if (ChartRecordBytes(pie.record) == nullptr || ChartRecordBytes(line.record) == nullptr)
                    return;
                testsupport::ChildReport("pieType", int64_t(ChartRecordBytes(pie.record)[kCrType]));
                testsupport::ChildReport("lineType", int64_t(ChartRecordBytes(line.record)[kCrType]));
                testsupport::ChildReport("pieH", int64_t(pie.corner.h + ChartRecordGet16(pie.record, kCrTypeData2D + kPieCentreH)));
                testsupport::ChildReport("pieV", int64_t(pie.corner.v + ChartRecordGet16(pie.record, kCrTypeData2D + kPieCentreV)));
                testsupport::ChildReport("radius", int64_t(ChartRecordGet32(pie.record, kCrTypeData2D + kPieRadius) >> 16));
                for (int16_t k = 1; k <= 3; ++k)
                    testsupport::ChildReport("slice" + std::to_string(k), int64_t(Colour(pie.record, k)));
                for (int16_t s = 1; s <= 3; ++s) {
                    testsupport::ChildReport("series" + std::to_string(s), int64_t(Colour(line.record, s)));
                    for (int32_t c = 1; c <= 4; ++c) {
                        const TbPoint p = ChartLinePoint(line.record, s, c);
                        const std::string name = "p" + std::to_string(s) + std::to_string(c);
                        testsupport::ChildReport(name + "H", int64_t(line.corner.h + p.h));
                        testsupport::ChildReport(name + "V", int64_t(line.corner.v + p.v));
                    }
                }
                const TbRect legend = ChartLegendRect(line.record);
                testsupport::ChildReport("legendH", int64_t(line.corner.h + legend.left));
                testsupport::ChildReport("legendV", int64_t(line.corner.v + legend.top));
                testsupport::ChildReport("swatch", int64_t(ChartRecordGet16(line.record, kCrLegendSwatch)));
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                testsupport::ChildReport("png", testsupport::SaveScreenPng(gScreenFile));
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, false));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(0, run.Int("saved"));
    EXPECT_EQ(0, run.Int("made"));
    EXPECT_EQ(0, run.Int("error")) << "every command of the method succeeded";
    ASSERT_TRUE(run.Bool("png"));
    EXPECT_EQ(6, run.Int("pieType"));
    EXPECT_EQ(4, run.Int("lineType"));

    cairo_surface_t* screen = testsupport::LoadPngArgb(gScreenFile);
    ASSERT_NE(screen, nullptr);
    auto at = [&](int64_t h, int64_t v) { return testsupport::PixelAt(screen, int(h), int(v)) & 0xFFFFFF; };

    // The pie of 1, 1, 2: a quarter from twelve to three o'clock, a quarter from three
    // to six, the half from six round to twelve.
    const int64_t ph = run.Int("pieH"), pv = run.Int("pieV"), half = run.Int("radius") / 2;
    ASSERT_GT(half, 10);
    const uint32_t one = uint32_t(run.Int("slice1")), two = uint32_t(run.Int("slice2")),
                   three = uint32_t(run.Int("slice3"));
    EXPECT_NE(one, two);
    EXPECT_NE(two, three);
    EXPECT_EQ(one, at(ph + half, pv - 4)) << "above the edge at 90 degrees";
    EXPECT_EQ(two, at(ph + half, pv + 4)) << "below it";
    EXPECT_EQ(two, at(ph + 4, pv + half)) << "right of the edge at 180 degrees";
    EXPECT_EQ(three, at(ph - 4, pv + half)) << "left of it";
    EXPECT_EQ(three, at(ph - half, pv - half / 2));
    EXPECT_EQ(one, at(ph + 4, pv - half));

    // The line chart's points in their series' colours, four categories a slot apart,
    // and the legend's swatches in the same colours one below the other.
    for (int s = 1; s <= 3; ++s) {
        const uint32_t colour = uint32_t(run.Int("series" + std::to_string(s)));
        for (int c = 1; c <= 4; ++c) {
            const std::string p = "p" + std::to_string(s) + std::to_string(c);
            EXPECT_EQ(colour, at(run.Int(p + "H"), run.Int(p + "V"))) << p;
        }
        const int64_t swatch = run.Int("swatch");
        EXPECT_EQ(colour, at(run.Int("legendH") + 4 + swatch / 2, run.Int("legendV") + 4 + (s - 1) * (swatch + 6) + swatch / 2))
            << "swatch " << s;
    }
    EXPECT_NEAR(double(run.Int("p12H") - run.Int("p11H")), double(run.Int("p13H") - run.Int("p12H")), 1.0);
    EXPECT_LT(run.Int("p34V"), run.Int("p31V")) << "70 stands above 0";
    EXPECT_GT(run.Int("p11V"), run.Int("pieV") + half) << "the line chart below the pie";
    cairo_surface_destroy(screen);
}

// A method of the started program makes a pie of 1, 1 and 2 in the form's chart area
// by the chart's commands, shows its values inside the slices and styles the labels by
// their entries of the label list: the second slice's label on a red box, the third's
// in a larger font. The saved screen shows the red box round the second label's text
// in the lower right quarter and none round the first's.
TEST_F(ChartTypesProgramTest, AMethodStylesAPiesLabelsAndTheAreaShowsThem)
{
    gScreenFile = (home.path() / "labels.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Pie\"",
                                                                 "SAVE RECORD([T])", "ALL RECORDS([T])" })));
            TheChartDocumentHooks().DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                doc.settings.showMenuBar = 0;
                // What this chart shows is looked at, not kept: closing asks nothing.
                doc.settings.askSaveOnClose = 0;
                testsupport::ChildReport("made", int64_t(RunTyped({
                    "ARRAY TEXT(aC;3)", "aC{1}:=\"A\"", "aC{2}:=\"B\"", "aC{3}:=\"C\"",
                    "ARRAY TEXT(aN;1)", "aN{1}:=\"Share\"",
                    "ARRAY REAL(aV;3)", "aV{1}:=1", "aV{2}:=1", "aV{3}:=2",
                    "vPie:=CT Chart arrays(Sales;6;1;aC;aN;aV)",
                    "CT SET CHART RECT(Sales;vPie;10;10;250;250)",
                    "CT SET DATA LABELS(Sales;vPie;1;1;0;\"\")",
                    "CT SET CHART FILL(Sales;vPie;9;200;3;255)",
                    "CT SET CHART TEXT(Sales;vPie;9;300;0;24;-1;-1)",
                    "vError:=CT Last error(vMessage)",
                })));
                ChartDrawArea(doc);
                Handle list = ChartHandleOf(doc.objects);
                if (ChartHandleListCount(list) != 1)
                    return;
                Handle object = ChartHandleListEntry(list, 1);
                Handle pie = ChartRecordOfObject(object);
                const ChartObject* o = ChartObjectOf(object);
                TbPoint at = ChartDocToWindowPoint(doc, { o->bounds.top, o->bounds.left });
                TbRect frame {};
                std::memcpy(&frame, ChartRecordBytes(pie) + kCrFrame, 8);
                at.h = int16_t(at.h + frame.left);
                at.v = int16_t(at.v + frame.top);
                TbPortLocalToGlobal(&at);
                ChartFillStyle f {};
                ChartSeriesFill(pie, 2, &f);
                testsupport::ChildReport("slice2", int64_t(uint32_t(f.colour) >> 8));
                const TbPoint centre { ChartRecordGet16(pie, kCrTypeData2D + kPieCentreV),
                                       ChartRecordGet16(pie, kCrTypeData2D + kPieCentreH) };
                testsupport::ChildReport("centreH", int64_t(at.h + centre.h));
                testsupport::ChildReport("centreV", int64_t(at.v + centre.v));
                const std::vector<TbRect> labels =
                    ChartDataLabelRects(&doc, pie, false, ChartPieType().anchors(&doc, pie), true);
                testsupport::ChildReport("labels", int64_t(labels.size()));
                for (size_t i = 0; i < labels.size(); ++i)
                    testsupport::ChildReport("label" + std::to_string(i + 1),
                                             std::vector<int32_t> { at.v + labels[i].top, at.h + labels[i].left,
                                                                    at.v + labels[i].bottom, at.h + labels[i].right });
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                testsupport::ChildReport("png", testsupport::SaveScreenPng(gScreenFile));
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, false));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(0, run.Int("saved"));
    EXPECT_EQ(0, run.Int("made")) << "every command of the method ran";
    ASSERT_TRUE(run.Bool("png"));
    ASSERT_EQ(3, run.Int("labels"));

    cairo_surface_t* screen = testsupport::LoadPngArgb(gScreenFile);
    ASSERT_NE(screen, nullptr);
    auto at = [&](int h, int v) { return testsupport::PixelAt(screen, h, v) & 0xFFFFFF; };
    auto dark = [](uint32_t p) { return (p >> 16 & 0xFF) < 0x80 && (p >> 8 & 0xFF) < 0x80 && (p & 0xFF) < 0x80; };
    struct Count {
        int red = 0, dark = 0;
    };
    auto count = [&](const std::vector<int32_t>& r) {
        Count c;
        for (int v = r[0]; v < r[2]; ++v)
            for (int h = r[1]; h < r[3]; ++h) {
                c.red += at(h, v) == 0xFF0000u ? 1 : 0;
                c.dark += dark(at(h, v)) ? 1 : 0;
            }
        return c;
    };
    const std::vector<int32_t> first = run.Ints("label1"), second = run.Ints("label2"), third = run.Ints("label3");
    ASSERT_EQ(4u, second.size());
    const int64_t ch = run.Int("centreH"), cv = run.Int("centreV");
    // The second slice runs from three to six o'clock: its label lies below right.
    EXPECT_GT((second[1] + second[3]) / 2, ch);
    EXPECT_GT((second[0] + second[2]) / 2, cv);
    const Count boxed = count(second);
    const int area = (second[2] - second[0]) * (second[3] - second[1]);
    EXPECT_GT(boxed.red, area / 2) << "the label's box is red";
    EXPECT_GT(boxed.dark, 3) << "its text over the box";
    EXPECT_EQ(uint32_t(run.Int("slice2")), at(int(second[3] + 6), int((second[0] + second[2]) / 2)))
        << "the slice round the box keeps its colour";
    const Count plain = count(first);
    EXPECT_EQ(0, plain.red) << "the first label has no box";
    EXPECT_GT(plain.dark, 3);
    EXPECT_GT(third[2] - third[0], 2 * (first[2] - first[0]) - 2) << "the third label in the larger font";
    EXPECT_GT(count(third).dark, plain.dark);
    cairo_surface_destroy(screen);
}

// A method of the started program makes a column chart of three values by the chart's
// commands in an offscreen area, its value axis from 0, and takes the area's picture; the picture drawn back
// holds three bars in the series' colour, each as wide as the chart's layout made it
// and a slot apart.
TEST_F(ChartTypesProgramTest, AMethodsColumnChartPictureHoldsItsBarsAtTheirWidths)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("made", int64_t(RunTyped({
                "vArea:=CT New offscreen area",
                "CT SET DOCUMENT SIZE(vArea;300;200)",
                "ARRAY TEXT(aCat;3)", "aCat{1}:=\"Jan\"", "aCat{2}:=\"Feb\"", "aCat{3}:=\"Mar\"",
                "ARRAY TEXT(aSeries;1)", "aSeries{1}:=\"North\"",
                "ARRAY REAL(aValues;3)", "aValues{1}:=30", "aValues{2}:=60", "aValues{3}:=90",
                "vChart:=CT Chart arrays(vArea;2;3;aCat;aSeries;aValues)",
                "CT SET REAL SCALE(vArea;vChart;0;1;1;1;0;100;10;2)",
                "vPict:=CT Area to picture(vArea;-1)",
                "vError:=CT Last error(vMessage)",
            })));
            auto number = [](const char* name) {
                LanguageValueRecord v = MakeUndefined();
                GetVariable(kScopeProcess, PString(name).s, v, 0);
                return int32_t(v.type == kLvReal ? v.Real() : v.type == kLvLong ? v.Long() : -1);
            };
            testsupport::ChildReport("error", int64_t(number("vError")));
            ChartDocument* doc = ChartDocumentOf(number("vArea"));
            Handle object = nullptr;
            if (doc == nullptr || ChartResolveObjectRef(*doc, kChartObjChart, number("vChart"), &object) != 0)
                return;
            Handle record = ChartRecordOfObject(object);
            std::vector<int32_t> widths, lefts;
            for (const TbRect& bar : ChartColumnBars(record)) {
                widths.push_back(bar.right - bar.left);
                lefts.push_back(bar.left);
            }
            testsupport::ChildReport("widths", widths);
            testsupport::ChildReport("lefts", lefts);
            testsupport::ChildReport("colour", int64_t(Colour(record, 1)));
            LanguageValueRecord pict = MakeUndefined();
            GetVariable(kScopeProcess, PString("vPict").s, pict, 0);
            Handle picture = pict.type == kLvPicture ? pict.DataHandle() : nullptr;
            testsupport::ChildReport("picture", picture != nullptr && *picture != nullptr);
            if (picture == nullptr || *picture == nullptr)
                return;
            TbRect frame {};
            std::memcpy(&frame, *picture + 2, 8);
            const TbRect bounds { 0, 0, int16_t(frame.bottom - frame.top), int16_t(frame.right - frame.left) };
            TbPort* saved = TbPortCurrent();
            TbPort* world = nullptr;
            if (TbOffscreenNew(&world, 32, bounds, 0) != 0 || world == nullptr)
                return;
            TbOffscreenSetCurrent(world, nullptr);
            TbRectErase(bounds);
            TbPictureDraw(picture, bounds);
            cairo_surface_flush(world->surface);
            // The bars' runs across the lowest row that crosses all three.
            const uint32_t colour = Colour(record, 1);
            std::vector<int32_t> runs, starts;
            for (int y = bounds.bottom - 1; y >= 0 && runs.size() != 3; --y) {
                runs.clear();
                starts.clear();
                for (int x = 0; x < bounds.right; ++x) {
                    const bool in = (testsupport::PixelAt(world->surface, x, y) & 0xFFFFFF) == colour;
                    const bool before = x > 0 && (testsupport::PixelAt(world->surface, x - 1, y) & 0xFFFFFF) == colour;
                    if (in && !before) {
                        starts.push_back(x);
                        runs.push_back(0);
                    }
                    if (in)
                        ++runs.back();
                }
            }
            testsupport::ChildReport("runs", runs);
            testsupport::ChildReport("starts", starts);
            TbPortSetCurrent(saved);
            TbOffscreenDispose(world);
        },
        ProgramLayers());
    EXPECT_EQ(0, run.Int("made"));
    EXPECT_EQ(0, run.Int("error"));
    ASSERT_TRUE(run.Bool("picture")) << "the area's picture in the method's variable";
    const std::vector<int32_t> widths = run.Ints("widths"), lefts = run.Ints("lefts");
    const std::vector<int32_t> runs = run.Ints("runs"), starts = run.Ints("starts");
    ASSERT_EQ(3u, widths.size());
    ASSERT_EQ(3u, runs.size()) << "three bars in the series' colour";
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Inside its frame's two lines, each bar as wide as the layout made it.
        EXPECT_NEAR(double(widths[i] - 2), double(runs[i]), 1.0);
        EXPECT_GT(widths[i], 40);
        if (i > 0) {
            EXPECT_NEAR(double(lefts[i] - lefts[i - 1]), double(starts[i] - starts[i - 1]), 1.0) << "a slot apart";
        }
    }
}

// The image a web page shows for a chart area is the chart's own picture: in the
// started program a method makes a column chart in an area by the chart's commands,
// and the web's picture service answers the area's reference with a picture that draws
// the bars in their series' colours; a reference to no area has no picture.
TEST_F(ChartTypesProgramTest, AWebPagesChartAreaImageIsTheChartsPicture)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("made", int64_t(RunTyped({
                "vArea:=CT New offscreen area",
                "CT SET DOCUMENT SIZE(vArea;300;200)",
                "ARRAY TEXT(aCat;3)", "aCat{1}:=\"Jan\"", "aCat{2}:=\"Feb\"", "aCat{3}:=\"Mar\"",
                "ARRAY TEXT(aSeries;2)", "aSeries{1}:=\"North\"", "aSeries{2}:=\"South\"",
                "ARRAY REAL(aValues;6)", "aValues{1}:=10", "aValues{2}:=20", "aValues{3}:=30", "aValues{4}:=40",
                "aValues{5}:=50", "aValues{6}:=60",
                "vChart:=CT Chart arrays(vArea;2;3;aCat;aSeries;aValues)",
            })));
            LanguageValueRecord area = MakeUndefined(), chart = MakeUndefined();
            GetVariable(kScopeProcess, PString("vArea").s, area, 0);
            GetVariable(kScopeProcess, PString("vChart").s, chart, 0);
            const int32_t reference = int32_t(area.type == kLvReal ? area.Real() : area.type == kLvLong ? area.Long() : 0);
            testsupport::ChildReport("chart", int64_t(chart.type == kLvReal   ? chart.Real()
                                                      : chart.type == kLvLong ? chart.Long()
                                                                              : 0));
            Handle picture = gWebHandlerServices.ChartPicture(reference);
            testsupport::ChildReport("picture", picture != nullptr);
            testsupport::ChildReport("none", gWebHandlerServices.ChartPicture(reference + 4) == nullptr);
            if (picture == nullptr)
                return;
            TbRect frame {};
            std::memcpy(&frame, *picture + 2, 8);
            testsupport::ChildReport("width", int64_t(frame.right - frame.left));
            testsupport::ChildReport("height", int64_t(frame.bottom - frame.top));
            // Drawn at its own size into a world of its own, its colours counted.
            TbPort* saved = TbPortCurrent();
            TbPort* world = nullptr;
            const TbRect bounds { 0, 0, int16_t(frame.bottom - frame.top), int16_t(frame.right - frame.left) };
            if (TbOffscreenNew(&world, 32, bounds, 0) != 0 || world == nullptr)
                return;
            TbOffscreenSetCurrent(world, nullptr);
            TbRectErase(bounds);
            TbPictureDraw(picture, bounds);
            cairo_surface_flush(world->surface);
            int64_t north = 0, south = 0;
            for (int y = 0; y < bounds.bottom; ++y)
                for (int x = 0; x < bounds.right; ++x) {
                    const uint32_t c = testsupport::PixelAt(world->surface, x, y) & 0xFFFFFF;
                    north += c == 0x3366CC ? 1 : 0;
                    south += c == 0xDC3912 ? 1 : 0;
                }
            testsupport::ChildReport("north", north);
            testsupport::ChildReport("south", south);
            TbPortSetCurrent(saved);
            TbOffscreenDispose(world);
            TbHandleDispose(picture);
        },
        ProgramLayers());
    EXPECT_EQ(0, run.Int("made"));
    EXPECT_NE(0, run.Int("chart"));
    ASSERT_TRUE(run.Bool("picture")) << "the area's picture through the web's service";
    EXPECT_TRUE(run.Bool("none"));
    // The chart fills the document it was placed in, 300 by 200, with the 4 pixels its
    // pens may reach beyond on each side.
    EXPECT_EQ(308, run.Int("width"));
    EXPECT_EQ(208, run.Int("height"));
    // South's values are four times North's on average: its bars cover more.
    EXPECT_GT(run.Int("north"), 100);
    EXPECT_GT(run.Int("south"), 2 * run.Int("north"));
}

} // namespace
