// The chart plug-in the way the program starts it: its own layers register "Plotwise"
// at 14500, the database's open loads and initialises it with the other plug-ins,
// and its entry (not the registry's "command not available" stand-in) answers 0 to
// the initialise selector, with its command names from the shipped 'STR#' 14500 and
// its preferences from the shipped chart resources.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/gateway/PluginLoader.h"
#include "toolbox/Ports.h"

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
    EXPECT_EQ('[', run.Int("openBracket"));
    EXPECT_EQ(']', run.Int("closeBracket"));
}

} // namespace
