// An XY chart with its regression line and a polar chart, the way a user's method
// makes them in the program as it starts: the input form shown for entry holds two
// chart areas, and a method typed with the chart's command names builds one chart in
// each from arrays and sets the XY chart's options. The screen is saved as a PNG, read
// back, and the XY markers, a point of the regression line and the polar points at
// angles 0, 90, 180 and 270 and radius 0 are found at the pixels their charts predict.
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
#include "language/services/DispatcherServices.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/PolarChart.h"
#include "plugins/chart/XYChart.h"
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
const TbRect kFitRect { 40, 20, 360, 400 };
const TbRect kRoundRect { 40, 420, 360, 740 };

VarObject* Area(LayoutEditor& e, const char* name, const TbRect& r)
{
    auto* area = new VarObject(&e);
    area->SetDataType(kCtlPluginArea, true);
    area->SetVariableName(PString(name).s);
    area->SetName(PString(name).s);
    area->fBounds = r;
    return area;
}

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
    VarObject* fit = Area(e, "Scatter", kFitRect);
    VarObject* round = Area(e, "Compass", kRoundRect);
    field->SetNext(fit);
    fit->SetPrevious(field);
    fit->SetNext(round);
    round->SetPrevious(fit);
    e.fPages.pages[1] = { field, round };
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
        if (!TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true))
            testsupport::ChildReport("untyped", text);
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

// The methods the areas' charts are made by: arrays, the chart, its options and its
// place in the area.
std::vector<std::string> FitMethod()
{
    return {
        "ARRAY TEXT(aC;4)", "ARRAY TEXT(aN;2)", "aN{1}:=\"Dose\"", "aN{2}:=\"Effect\"",
        "ARRAY REAL(aV;8)",
        "aV{1}:=1", "aV{2}:=2", "aV{3}:=3", "aV{4}:=4",
        "aV{5}:=2", "aV{6}:=3", "aV{7}:=7", "aV{8}:=8",
        "vFit:=CT Chart arrays(Scatter;8;1;aC;aN;aV)",
        "ARRAY REAL(aO;3)", "aO{1}:=2", "aO{2}:=0", "aO{3}:=1",
        "CT SET CHART OPTIONS(Scatter;vFit;aO)",
        "CT SET CHART RECT(Scatter;vFit;10;10;370;310)",
        "vFitError:=CT Last error(vMessage)",
    };
}
std::vector<std::string> RoundMethod()
{
    return {
        "ARRAY TEXT(aC;5)", "ARRAY TEXT(aN;2)", "aN{1}:=\"Radius\"", "aN{2}:=\"Angle\"",
        "ARRAY REAL(aV;10)",
        "aV{1}:=40", "aV{2}:=40", "aV{3}:=40", "aV{4}:=40", "aV{5}:=0",
        "aV{6}:=0", "aV{7}:=90", "aV{8}:=180", "aV{9}:=270", "aV{10}:=45",
        "vRound:=CT Chart arrays(Compass;7;1;aC;aN;aV)",
        "CT SET CHART RECT(Compass;vRound;10;10;310;310)",
        "vRoundError:=CT Last error(vMessage)",
    };
}

std::string gScreenFile;
int gDrawn = 0;

Handle ChartRecordIn(ChartDocument& doc, TbPoint* at)
{
    Handle list = ChartHandleOf(doc.objects);
    if (ChartHandleListCount(list) < 1)
        return nullptr;
    Handle object = ChartHandleListEntry(list, 1);
    const ChartObject* o = ChartObjectOf(object);
    *at = ChartDocToWindowPoint(doc, { o->bounds.top, o->bounds.left });
    return ChartRecordOfObject(object);
}

// A point of a chart (frame coordinates) on the screen.
void Report(const std::string& name, Handle record, TbPoint at, TbPoint inChart)
{
    TbRect frame {};
    std::memcpy(&frame, ChartRecordBytes(record) + kCrFrame, 8);
    TbPoint p { int16_t(at.v + frame.top + inChart.v), int16_t(at.h + frame.left + inChart.h) };
    TbPortLocalToGlobal(&p);
    testsupport::ChildReport(name + "H", int64_t(p.h));
    testsupport::ChildReport(name + "V", int64_t(p.v));
}

uint32_t Colour(Handle record, int16_t series)
{
    ChartFillStyle f {};
    ChartSeriesFill(record, series, &f);
    return uint32_t(f.colour) >> 8;
}

void Reports(ChartDocument& doc)
{
    TbPoint at {};
    Handle record = ChartRecordIn(doc, &at);
    if (record == nullptr)
        return;
    if (ChartRecordBytes(record)[kCrType] == 8) {
        testsupport::ChildReport("fitColour", int64_t(Colour(record, 1)));
        for (int32_t k = 1; k <= 4; ++k)
            Report("m" + std::to_string(k), record, at, ChartXYPoint(&doc, record, 1, k));
        ChartRegression g;
        testsupport::ChildReport("regression", ChartXYStoredRegression(record, 1, &g));
        // y = 2.2 x - 0.5 through the points; a point of the line between the markers.
        Report("line", record, at, ChartXYScreenPoint(record, 2.5, g.slope * 2.5 + g.intercept));
        testsupport::ChildReport("slope", int64_t(std::lround(g.slope * 1000)));
    } else {
        testsupport::ChildReport("roundColour", int64_t(Colour(record, 1)));
        Report("centre", record, at, ChartPolarCentre(record));
        for (int32_t k = 1; k <= 5; ++k)
            Report("p" + std::to_string(k), record, at, ChartPolarPoint(&doc, record, 1, k));
    }
}

class PolarXYChartProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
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

TEST_F(PolarXYChartProgramTest, AMethodDrawsAnXYChartWithItsRegressionLineAndAPolarChart)
{
    gScreenFile = (home.path() / "charts.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            // A record to show in the form.
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Trial\"",
                                                                  "SAVE RECORD([T])", "ALL RECORDS([T])" })));
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            hooks.DrawArea = [](ChartDocument& doc) {
                // Placed by the method from the area's top, where the menu bar would lie.
                doc.settings.showMenuBar = 0;
                // The charts are looked at, not kept: closing asks nothing.
                doc.settings.askSaveOnClose = 0;
                // Each area's chart is made by the method once the area is there.
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0) {
                    const std::string name(reinterpret_cast<const char*>(doc.areaName + 1), doc.areaName[0]);
                    testsupport::ChildReport("made" + name,
                                             int64_t(RunTyped(name == "Scatter" ? FitMethod() : RoundMethod())));
                }
                // The area drawn as it is without the hook.
                const auto self = TheChartDocumentHooks().DrawArea;
                TheChartDocumentHooks().DrawArea = nullptr;
                ChartDrawArea(doc);
                TheChartDocumentHooks().DrawArea = self;
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0)
                    return;
                Reports(doc);
                if (++gDrawn < 2)
                    return;
                TheChartDocumentHooks().DrawArea = nullptr;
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
    EXPECT_EQ("", run.Text("untyped")) << "every line typed with the chart's names";
    EXPECT_EQ(0, run.Int("madeScatter"));
    EXPECT_EQ(0, run.Int("madeCompass"));
    ASSERT_TRUE(run.Bool("png"));
    ASSERT_TRUE(run.Bool("regression")) << "the options turned the regression line on";
    EXPECT_EQ(2200, run.Int("slope"));

    cairo_surface_t* screen = testsupport::LoadPngArgb(gScreenFile);
    ASSERT_NE(screen, nullptr);
    auto at = [&](const std::string& p, int dh = 0, int dv = 0) {
        return testsupport::PixelAt(screen, int(run.Int(p + "H") + dh), int(run.Int(p + "V") + dv)) & 0xFFFFFF;
    };
    // The XY markers: squares filled with the curve's colour (the first stands on the
    // axes' corner and is left out).
    const uint32_t fit = uint32_t(run.Int("fitColour"));
    for (int k = 2; k <= 4; ++k)
        EXPECT_EQ(fit, at("m" + std::to_string(k), -1, 1)) << "marker " << k << " at " << run.Int("m" + std::to_string(k) + "H") << "," << run.Int("m" + std::to_string(k) + "V");
    EXPECT_EQ(fit, at("line")) << "the regression line between the markers";
    EXPECT_NE(fit, at("line", 0, -8)) << "and not above it";
    EXPECT_LT(run.Int("m4V"), run.Int("m2V")) << "larger values stand higher";

    // The polar points: 0 up, 90 right, 180 down, 270 left of the centre, all at the
    // same radius, in the pair's colour.
    const uint32_t round = uint32_t(run.Int("roundColour"));
    const int64_t ch = run.Int("centreH"), cv = run.Int("centreV");
    EXPECT_NEAR(double(ch), double(run.Int("p1H")), 1.0);
    EXPECT_LT(run.Int("p1V"), cv - 20);
    EXPECT_GT(run.Int("p2H"), ch + 20);
    EXPECT_NEAR(double(cv), double(run.Int("p2V")), 1.0);
    EXPECT_GT(run.Int("p3V"), cv + 20);
    EXPECT_LT(run.Int("p4H"), ch - 20);
    EXPECT_NEAR(double(cv - run.Int("p1V")), double(run.Int("p2H") - ch), 1.0);
    // Radius 0 stands at the centre.
    EXPECT_EQ(ch, run.Int("p5H"));
    EXPECT_EQ(cv, run.Int("p5V"));
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(round, at("p" + std::to_string(k))) << "point " << k;
    cairo_surface_destroy(screen);
}

} // namespace
