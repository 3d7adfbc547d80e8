// The chart plug-in the way the program starts it: its own layers register "Plotwise"
// at 14500, the database's open loads and initialises it with the other plug-ins,
// and its entry (not the registry's "command not available" stand-in) answers 0 to
// the initialise selector, with its command names from the shipped 'STR#' 14500 and
// its preferences from the shipped chart resources.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "plugins/chart/ChartEntry.h"
#include "language/runtime/LanguageValue.h"
#include "support/data/RealConversions.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartDocument.h"
#include "plugins/chart/ChartBinding.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "toolbox/Ports.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

using ChartStartProgramTest = DatabaseRunFixture;

void ReportChart()
{
    int16_t index = 0;
    for (const LoadedPlugin& p : LoadedPlugins())
        if (p.id == kChartPluginNumber)
            index = p.number;
    testsupport::ChildReport("index", int64_t(index));
    if (index == 0)
        return;
    const LoadedPlugin& p = LoadedPlugins()[size_t(index - 1)];
    testsupport::ChildReport("name", p.name);
    testsupport::ChildReport("chartEntry", p.entry == &ChartPackEntry);
    testsupport::ChildReport("library", p.library != nullptr);
    testsupport::ChildReport("commands", int64_t(p.commands.size()));
    testsupport::ChildReport("command1", p.commands.size() > 0 ? p.commands[0] : std::string("-"));
    testsupport::ChildReport("command10", p.commands.size() > 9 ? p.commands[9] : std::string("-"));
    testsupport::ChildReport("command500", p.commands.size() > 499 ? p.commands[499] : std::string("-"));
    testsupport::ChildReport("command122", p.commands.size() > 121 ? p.commands[121] : std::string("-"));
    testsupport::ChildReport("initialisedAtOpen", p.initialised);
    const int32_t data = p.data;
    testsupport::ChildReport("again", int64_t(CallPlugins(kSqInitialise, index)));
    testsupport::ChildReport("sameCell", LoadedPlugins()[size_t(index - 1)].data == data);
    Handle globals = ChartHandleOf(data);
    testsupport::ChildReport("globals", ChartIsValidHandle(globals));
    if (!ChartIsValidHandle(globals))
        return;
    const auto& g = *reinterpret_cast<const ChartGlobals*>(*globals);
    testsupport::ChildReport("hostVersion", int64_t(g.hostVersion));
    testsupport::ChildReport("commandsEnabled", int64_t(g.commandsEnabled));
    testsupport::ChildReport("prefs0", int64_t(g.prefs[0]));
    testsupport::ChildReport("prefs18", int64_t(g.prefs[18]));
    testsupport::ChildReport("menuBarHeight", int64_t(g.menuBarStyle[0]));
    testsupport::ChildReport("menuBarGap", int64_t(g.menuBarStyle[3]));
    testsupport::ChildReport("menuBarBaseline", int64_t(g.menuBarStyle[4]));
    // The ascent of the bar's font as the style gives it.
    TbPort port;
    TbPortOpen(&port);
    {
        PortSetter on(&port);
        TbTextSetFont(g.menuBarStyle[1]);
        TbTextSetSize(g.menuBarStyle[2]);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        testsupport::ChildReport("menuFontAscent", int64_t(info.ascent));
    }
    TbPortClose(&port);
    testsupport::ChildReport("hostFlag", int64_t(g.hostFlag));
    testsupport::ChildReport("openBracket", int64_t(g.formatChars[0]));
    testsupport::ChildReport("closeBracket", int64_t(g.formatChars[1]));
}

TEST_F(ChartStartProgramTest, TheProgramsStartRegistersTheChartAndItsEntryInitialises)
{
    newDatabase = true;
    testsupport::ChildOutcome run = RunInNewProcess(ReportChart, ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    ASSERT_GT(run.Int("index"), 0) << "the chart is in the registry";
    EXPECT_EQ("Plotwise", run.Text("name"));
    EXPECT_TRUE(run.Bool("chartEntry")) << "the chart's own entry, not the stand-in";
    EXPECT_FALSE(run.Bool("library")) << "linked into the program";
    EXPECT_EQ(500, run.Int("commands"));
    EXPECT_EQ("CT Area", run.Text("command1"));
    EXPECT_EQ("CT New offscreen area:9", run.Text("command10"));
    EXPECT_EQ("CT Chart dialog(9;1):9", run.Text("command500"));
    EXPECT_EQ("", run.Text("command122")) << "a number without a command";
    EXPECT_TRUE(run.Bool("initialisedAtOpen"));
    EXPECT_EQ(0, run.Int("again"));
    EXPECT_TRUE(run.Bool("sameCell"));
    ASSERT_TRUE(run.Bool("globals"));
    EXPECT_EQ(0x0801, run.Int("hostVersion")) << "the low word of the host's version code";
    EXPECT_EQ(1, run.Int("commandsEnabled"));
    // From the shipped 'DPRF', 'MSTL' and 'CHR#' of the chart.
    EXPECT_EQ(24, run.Int("prefs0"));
    EXPECT_EQ(0, run.Int("prefs18")) << "a bound chart stores its document with its picture";
    // The gap and baseline offset from the shipped 'MSTL'; the bar's height from them and
    // the system's menu font.
    EXPECT_EQ(8, run.Int("menuBarGap"));
    EXPECT_EQ(4, run.Int("menuBarBaseline"));
    EXPECT_EQ(4 + run.Int("menuFontAscent") + 1, run.Int("menuBarHeight"));
    EXPECT_EQ(0, run.Int("hostFlag")) << "the database is not in the program's folder";
    EXPECT_EQ('[', run.Int("openBracket"));
    EXPECT_EQ(']', run.Int("closeBracket"));
}

// The chart's data cell as the program's open left it; 0 when the chart is not there.
int32_t ChartCell()
{
    for (const LoadedPlugin& p : LoadedPlugins())
        if (p.id == kChartPluginNumber)
            return p.data;
    return 0;
}

// A chart command with 32-bit and real arguments (reals as 10-byte extendeds); the
// command's 32-bit result.
int32_t ChartCommand(int32_t command, std::vector<std::vector<uint8_t>> args)
{
    std::vector<void*> pointers;
    for (auto& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    uint8_t result[kLanguageRecordSize] = {};
    SqRoutineCall call { int16_t(args.size()), pointers.data(), result };
    int32_t cell = ChartCell();
    if (cell == 0 || ChartPluginMain(command, call.params, &cell, call.result) != 0)
        return -1;
    int32_t v = 0;
    std::memcpy(&v, result, 4);
    return v;
}

std::vector<uint8_t> Long(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

std::vector<uint8_t> Extended(double v)
{
    std::vector<uint8_t> b(10);
    DoubleToExtended(v, b.data());
    return b;
}

void NameDocument(int32_t reference, const std::string& name)
{
    ChartDocument& doc = *ChartDocumentOf(reference);
    doc.areaName[0] = uint8_t(name.size());
    std::memcpy(doc.areaName + 1, name.data(), name.size());
}

std::string gProgramFolder;

// A database that lives in the program's folder (a program built with its database):
// the chart's Save of a chart file goes through the host, which keeps the file beside
// the data file; the next run's area named after it finds it through the host's search.
TEST_F(ChartStartProgramTest, AChartFileTheHostKeepsIsFoundByTheNextRunsArea)
{
    gProgramFolder = std::filesystem::path(structure).parent_path().string();
    TheGatewayServices().ProgramFolder = [] { return gProgramFolder; };
    struct Restore {
        ~Restore() { TheGatewayServices().ProgramFolder = GatewayServices {}.ProgramFolder; }
    } restore;
    newDatabase = true;
    testsupport::ChildOutcome saved = RunInNewProcess(
        [] {
            const int32_t d = ChartCommand(10, {});
            testsupport::ChildReport("document", d > 0);
            if (d <= 0)
                return;
            ChartCommand(60, { Long(d), Extended(10), Extended(10), Extended(90), Extended(50), Extended(0) });
            ChartCommand(60, { Long(d), Extended(100), Extended(10), Extended(190), Extended(50), Extended(0) });
            NameDocument(d, "Kept_");
            testsupport::ChildReport("hostFlag", int64_t(TheChartGlobals()->hostFlag));
            testsupport::ChildReport("save", int64_t(ChartFileMenu(*ChartDocumentOf(d), 8)));
        },
        ProgramLayers());
    ASSERT_TRUE(saved.Bool("open"));
    ASSERT_TRUE(saved.Bool("document"));
    EXPECT_EQ(1, saved.Int("hostFlag")) << "the host keeps the chart's files";
    EXPECT_EQ(0, saved.Int("save"));
    const std::filesystem::path file = std::filesystem::path(structure).parent_path() / "Kept_.9CT";
    ASSERT_TRUE(std::filesystem::exists(file)) << "written beside the data file";

    newDatabase = false;
    testsupport::ChildOutcome loaded = RunInNewProcess(
        [] {
            const int32_t d = ChartCommand(10, {});
            if (d <= 0)
                return;
            NameDocument(d, "Kept");
            // The host's search before the current folder.
            ChartCommand(120, { Long(d), Long(1), Long(0) });
            ChartDocument& doc = *ChartDocumentOf(d);
            testsupport::ChildReport("optionB", int64_t(doc.optionB));
            ChartLoadAreaChart(doc, true);
            testsupport::ChildReport("objects", int64_t(ChartHandleListCount(ChartHandleOf(doc.objects))));
        },
        ProgramLayers());
    ASSERT_TRUE(loaded.Bool("open"));
    EXPECT_EQ(0, loaded.Int("optionB"));
    EXPECT_EQ(2, loaded.Int("objects"));
}

} // namespace
