// A 3D column chart the way a user makes one: the built 7q runs an "On Startup"
// method that makes a chart of 2 series x 3 categories (type 100) from arrays with
// the chart commands and saves the document; a new process reads the file, draws
// the chart into a window on the headless screen, saves the screen as a PNG and finds
// each column's front face, in its series' colour, at the pixel the projection
// predicts. The type's options set by the method come back from the file.
#include "tests/net/xml/StartupMethodProgram.h"

#include "host/Display.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/InterpreterServices.h"
#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <cerrno>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class Chart3DProgramTest : public StartupMethodProgramTest {
protected:
    // The lines as typed, against the program's words and the chart's command names.
    std::vector<Handle> Typed(const std::vector<std::string>& texts)
    {
        std::vector<int16_t> files;
        for (const char* name : { "Framework.RSR", "Res7Q.RSR", "Intl.RSR", "Syntax.RSR" })
            files.push_back(TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead));
        LoadedPlugin p;
        p.name = "Plotwise";
        p.id = 14500;
        p.commandList = 14500;
        const int16_t count = TbStringListCount(14500);
        EXPECT_GT(count, 120) << "the shipped command list";
        for (int16_t i = 1; i <= count; ++i) {
            uint8_t item[256] = {};
            TbStringListGetItem(item, 14500, i);
            p.commands.emplace_back(reinterpret_cast<const char*>(item + 1), item[0]);
        }
        RegisterPlugin(p);
        const InterpreterServices defaults;
        gInterpreterServices.ExternalRoutines = PluginRoutines;
        std::vector<Handle> lines;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()),
                                      int32_t(text.size()), true))
                << text;
            lines.push_back(line);
        }
        gInterpreterServices.ExternalRoutines = defaults.ExternalRoutines;
        UnloadAllPlugins();
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            if (*it >= 0)
                TbResFileClose(*it);
        return lines;
    }
    std::string RunStartup(const std::vector<std::string>& texts)
    {
        std::vector<Handle> lines = Typed(texts);
        lines.push_back(Line("", kCmdQuit, {}));
        AddStartupMethod(lines);
        programrun::Program program(home.path(), { structure });
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }
};

// 0x00BBGGRR, as the saved screen reads, of a packed colour (red in the top byte).
uint32_t ScreenColour(int32_t packed)
{
    const uint32_t p = uint32_t(packed);
    return (p >> 24 & 0xFF) | (p >> 8 & 0xFF00) | (p << 8 & 0xFF0000);
}

TEST_F(Chart3DProgramTest, AColumnChartMadeByAMethodShowsItsFrontFacesWhereTheProjectionPutsThem)
{
    MakeStructure();
    programrun::MakeSandbox(home.path());
    const std::string path = (home / "Columns.ctdc").string();
    const std::string saved = RunStartup({
        "$d:=CT New offscreen area",
        "CT SET DOCUMENT SIZE($d;700;500)",
        "ARRAY TEXT(aCat;3)", "aCat{1}:=\"Jan\"", "aCat{2}:=\"Feb\"", "aCat{3}:=\"Mar\"",
        "ARRAY TEXT(aSeries;2)", "aSeries{1}:=\"North\"", "aSeries{2}:=\"South\"",
        // Series by series: the one behind stands taller than the one in front, and
        // whatever step the axis takes its minimum lies below 11.5.
        "ARRAY REAL(aValues;6)", "aValues{1}:=11.5", "aValues{2}:=22", "aValues{3}:=32", "aValues{4}:=42",
        "aValues{5}:=52", "aValues{6}:=62",
        "$c:=CT Chart arrays($d;100;3;aCat;aSeries;aValues)",
        "ALERT(\"made \"+String(CT Last error(vMessage)))",
        "CT SELECT($d;-1;0)",
        "CT SAVE DOCUMENT($d;\"" + path + "\";\"\";0)",
        "ALERT(\"saved \"+String(CT Last error(vMessage)))",
    });
    ASSERT_NE(saved.find("made 0"), std::string::npos) << saved;
    ASSERT_NE(saved.find("saved 0"), std::string::npos) << saved;

    const std::string png = (home / "screen.png").string();
    testsupport::ChildOutcome drawn = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            // The layers may have started the program's screen already.
            if (!HostDisplayIsStarted()) {
                ASSERT_EQ(0, HostDisplayStart({ .headless = true }));
            }
            const int frame = HostDisplayCreateFrame(HostRect { 0, 0, 800, 600 }, "7Q", false);
            ASSERT_TRUE(frame == 0 || frame == EEXIST) << frame;
            TbDesktopSetRect(TbRect { 0, 0, 600, 800 });
            int32_t cell = 0;
            ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
            int16_t error = 0;
            const int32_t d = ChartNewOffscreenDocument(&error);
            ASSERT_NE(0, d);
            ChartDocument& doc = *ChartDocumentOf(d);
            testsupport::ChildReport("read", int64_t(ChartReadDocumentFile(doc, path)));
            Handle objects = ChartHandleOf(doc.objects);
            ASSERT_EQ(1, ChartHandleListCount(objects));
            Handle object = ChartHandleListEntry(objects, 1);
            Handle record = ChartRecordOfObject(object);
            ASSERT_NE(nullptr, record);
            testsupport::ChildReport("type", int64_t(ChartRecordBytes(record)[kCrType]));
            testsupport::ChildReport("size", int64_t(TbHandleGetSize(record)));
            TbWindow* window = TbWindowNew(TbRect { 20, 20, 580, 780 }, reinterpret_cast<ConstStringPtr>("\x05" "Chart"),
                                           true, false, false, 0, true);
            ASSERT_NE(nullptr, window);
            TbPortSetCurrent(&window->port);
            ChartResetView(doc);
            TbRect all = window->port.portRect;
            TbRectErase(all);
            ChartDrawObject(doc, object);
            TbWindowsComposite(HostDisplayScreenSurface());
            ASSERT_TRUE(testsupport::SaveScreenPng(png));

            // Where the projection puts the middle of each front face (from the floor to
            // the value), near its top for the series behind, whose lower part the front
            // series may hide.
            const ChartObject* o = ChartObjectOf(object);
            const TbPoint topLeft = ChartDocToWindowPoint(doc, { o->bounds.top, o->bounds.left });
            TbRect stored {};
            std::memcpy(&stored, ChartRecordBytes(record) + kCrFrame, 8);
            const Chart3DContext c =
                Chart3DContextAt(&doc, record, { int16_t(stored.top + topLeft.v), int16_t(stored.left + topLeft.h) });
            const Chart3DGeometry g = Chart3DGeometryOf(c);
            const Fixed w = (g.x1 - g.x0) / 3, d2 = (g.z1 - g.z0) / 2;
            const Fixed width = Chart3DBlockExtent(w, true, 75), depth = Chart3DBlockExtent(d2, true, 75);
            cairo_surface_t* screen = testsupport::LoadPngArgb(png);
            ASSERT_NE(nullptr, screen);
            std::vector<int32_t> found, expected;
            for (int16_t s = 1; s <= 2; ++s) {
                const Fixed front = (s - 1) * d2 + (d2 - depth) / 2;
                ChartFillStyle fill {};
                std::memcpy(&fill, reinterpret_cast<uint8_t*>(*Chart3DFills(record)) + 2 + (s - 1) * 14, 14);
                for (int32_t i = 1; i <= 3; ++i) {
                    const double value = Chart3DValue(c, s, i);
                    const Fixed h = g.x0 + (i - 1) * w + w / 2;
                    const Fixed top = g.Height(value);
                    const Fixed y = s == 1 ? (g.y0 + top) / 2 : top - (top - g.y0) / 10;
                    const TbPoint p = Chart3DScreen(c, { h, y, front });
                    const uint32_t at = testsupport::ColorAt(screen, p.h + window->bounds.left, p.v + window->bounds.top);
                    found.push_back(int32_t(at));
                    expected.push_back(int32_t(ScreenColour(fill.colour)));
                    // Just outside the block's left edge is not the face.
                    const TbPoint out = Chart3DScreen(c, { g.x0 + (i - 1) * w + (w - width) / 2 - 0x30000, y, front });
                    found.push_back(testsupport::ColorAt(screen, out.h + window->bounds.left, out.v + window->bounds.top) ==
                                    at);
                    expected.push_back(0);
                }
            }
            cairo_surface_destroy(screen);
            testsupport::ChildReport("minimum", int64_t(g.minimum < 11.5 ? 1 : 0));
            testsupport::ChildReport("found", found);
            testsupport::ChildReport("expected", expected);
            // The chart's own hit test agrees: the first series' first front face.
            const Fixed front1 = (d2 - depth) / 2;
            TbPoint p = Chart3DScreen(c, { g.x0 + w / 2, (g.y0 + g.Height(Chart3DValue(c, 1, 1))) / 2, front1 });
            int32_t part = 0;
            ChartTypeMessageAt(&doc, kChartMsgHitTest, &p, &part, record, topLeft.h, topLeft.v);
            testsupport::ChildReport("part", int64_t(part));
            TbWindowDispose(window);
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
            HostDisplayDestroyFrame();
            HostDisplayStop();
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { InstallPluginGateway, ReleasePluginGateway },
          { InstallChart, ReleaseChart } });
    EXPECT_EQ(0, drawn.Int("read"));
    EXPECT_EQ(100, drawn.Int("type"));
    EXPECT_EQ(kChartRecord3DSize + 8, drawn.Int("size")) << "the shared record and the column type's block";
    EXPECT_GT(drawn.Int("minimum"), 0) << "the axis starts below every value";
    EXPECT_EQ(drawn.Ints("expected"), drawn.Ints("found"));
    EXPECT_EQ(int64_t(8) << 16 | 1, drawn.Int("part"));
}

} // namespace
