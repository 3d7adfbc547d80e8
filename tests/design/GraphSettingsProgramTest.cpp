// GRAPH SETTINGS against the real chart, the way a method of the program meets it: a
// line graph of numeric x values made in an offscreen chart area becomes an XY chart
// with shared x values, takes the y and x ranges, the grid lines and the legend texts,
// and each setting is read back from the chart's record and through its commands.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/TypedMethods.h"

#include "app/ProgramMain.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/XYChart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

int16_t RunTyped(const std::vector<std::string>& texts) { return typedmethods::RunTypedLines(texts); }

std::string SeriesName(Handle record, int16_t series)
{
    ChartTypedValue v;
    if (!ChartGetColumnValue(nullptr, series, &v, ChartHandleOf(ChartRecordGet32(record, kCrNames))))
        return "?";
    uint8_t text[256] = {};
    if (!ChartValueAsText(v, text))
        return "?";
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// A number variable's value as text ("t" and its type for any other kind).
std::string Number(const char* name)
{
    const LanguageValueRecord v = typedmethods::ReadVariable(kScopeProcess, name);
    switch (v.type) {
    case kLvReal: return std::to_string(int64_t(v.Real()));
    case kLvLong: return std::to_string(v.Long());
    case kLvInteger: return std::to_string(v.Integer());
    default: return "t" + std::to_string(int(v.type));
    }
}

class GraphSettingsProgramTest : public DatabaseRunFixture {};

TEST_F(GraphSettingsProgramTest, TheSettingsReachTheChart)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("made", int64_t(RunTyped({
                "vArea:=CT New offscreen area",
                "ARRAY REAL(aX;3)", "aX{1}:=1", "aX{2}:=2", "aX{3}:=4",
                "ARRAY TEXT(aN;2)", "aN{1}:=\"a\"", "aN{2}:=\"b\"",
                "ARRAY REAL(aV;6)", "aV{1}:=5", "aV{2}:=9", "aV{3}:=12", "aV{4}:=3", "aV{5}:=4", "aV{6}:=8",
                "vChart:=CT Chart arrays(vArea;4;3;aX;aN;aV)",
                "vMade:=CT Last error(vMessage)",
            })));
            testsupport::ChildReport("settings", int64_t(RunTyped({
                "GRAPH SETTINGS(vArea;0;10;0;50;True;True;True;\"north\";\"south\")",
                "vType:=CT Chart type(vArea;vChart)",
            })));
            testsupport::ChildReport("typed", int64_t(RunTyped({
                // The outputs start from what the chart will not answer.
                "vXMin:=-9", "vYMin:=-9",
                "CT GET XY REAL SCALE(vArea;vChart;v1;v2;v3;v4;vXMin;vXMax;vXMajor;vXMinor)",
                "vXError:=CT Last error(vMessage)",
                "CT GET REAL SCALE(vArea;vChart;w1;w2;w3;w4;vYMin;vYMax;vYMajor;vYMinor)",
            })));
            std::string read;
            for (const char* name : { "vMade", "vType", "vXError", "vXMin", "vXMax", "vYMin", "vYMax" })
                read += Number(name) + " ";
            testsupport::ChildReport("read", read);
            // What the chart's record holds now.
            ChartDocument* doc = ChartDocumentOf(int32_t(typedmethods::VariableNumber("vArea")));
            if (doc == nullptr)
                return;
            Handle object = ChartHandleListEntry(ChartHandleOf(doc->objects), 1);
            Handle record = ChartRecordOfObject(object);
            if (ChartRecordBytes(record) == nullptr)
                return;
            testsupport::ChildReport("type", int64_t(ChartRecordBytes(record)[kCrType]));
            testsupport::ChildReport("shared", ChartXYSharedX(record));
            testsupport::ChildReport("grid", int64_t(ChartRecordBytes(record)[kCrGridShown]));
            testsupport::ChildReport("names", SeriesName(record, 1) + "," + SeriesName(record, 2));
            const std::vector<int16_t> options = [&] {
                std::vector<int16_t> o;
                const uint8_t* b = ChartXYBlock(record);
                if (b != nullptr)
                    o = { b[kXYShape], b[kXYLineKind], b[kXYShowRegression] };
                return o;
            }();
            testsupport::ChildReport("options", std::to_string(options.size() == 3 ? options[0] * 100 + options[1] * 10 + options[2] : -1));
            const ChartScale xs = ChartXYScale(record);
            if (const uint8_t* b = ChartXYBlock(record))
                testsupport::ChildReport("xAutomatic", std::to_string(b[kXYAutoMin]) + std::to_string(b[kXYAutoMax]));
            testsupport::ChildReport("x", std::to_string(xs.minimum) + " " + std::to_string(xs.maximum));
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(0, run.Int("made"));
    EXPECT_EQ(0, run.Int("settings"));
    EXPECT_EQ(0, run.Int("typed"));
    // Made, the type, the x scale read without error: x from 0 to 10, y from 0 to 50.
    EXPECT_EQ("0 8 0 0 10 0 50 ", run.Text("read"));
    EXPECT_EQ("00", run.Text("xAutomatic")) << "both x limits fixed";
    EXPECT_EQ(8, run.Int("type")) << "the line graph became an XY chart";
    EXPECT_TRUE(run.Bool("shared")) << "its x values are the categories";
    EXPECT_EQ("110", run.Text("options")) << "circles joined by lines, no regression";
    EXPECT_EQ(8 | 2, run.Int("grid")) << "the x axis's and the y axis's major grid lines";
    EXPECT_EQ("north,south", run.Text("names"));
    EXPECT_EQ("0.000000 10.000000", run.Text("x"));
}

} // namespace
