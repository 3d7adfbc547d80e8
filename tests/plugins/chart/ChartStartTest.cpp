// The chart's entry as the plug-in registry calls it: the initialise and release
// answers go into the registry's result, the registry's own notices do not reach the
// chart, and a chart command whose body is not built yet tells the method so.
#include "plugins/chart/ChartStart.h"

#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/LanguageProcess.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/plugins/chart/FakeChartHost.h"

#include <gtest/gtest.h>

namespace {

TEST(ChartStartTest, TheRegistrysCallsReachTheChartsEntry)
{
    charttest::FakeChartHost host;
    host.script = [](int16_t selector, ChartParamBlock& b) {
        if (selector == -56)
            charttest::AnswerVersion(b, 0xF0010801u);
    };
    CurrentLanguageProcess() = LanguageProcessState {};
    int32_t data = 0, result = -1;
    SqInitBlock init {};
    ChartPackEntry(kSqInitialise, &init, &data, &result);
    EXPECT_EQ(0, result);
    ASSERT_TRUE(ChartIsValidHandle(ChartHandleOf(data)));

    // Process and memory notices are the registry's: the chart's -4 is an edition
    // picture, which must not run for them.
    static int editions = 0;
    TheChartEntryHooks().EditionPicture = [](int32_t, void*, void*) { ++editions; };
    reinterpret_cast<ChartGlobals*>(*ChartHandleOf(data))->currentDocument = 1;
    for (int32_t notice : { int32_t(kSqProcessStarts), int32_t(kSqProcessEnds), int32_t(kSqMemoryShort), int32_t(-100) })
        ChartPackEntry(notice, nullptr, &data, &result);
    EXPECT_EQ(0, editions);
    reinterpret_cast<ChartGlobals*>(*ChartHandleOf(data))->currentDocument = 0;

    // A command: its parameters and result come in the routine's record.
    int32_t cell = 55;
    SqRoutineCall call { 0, nullptr, &cell };
    // As under an error-handling method, which receives the error's code.
    CurrentLanguageProcess().handlerInstalled = true;
    ChartPackEntry(10, &call, &data, &result);
    EXPECT_EQ(kCodeCommandNotAvailable, CurrentLanguageProcess().handlerCode) << "no body yet: told, never success";
    CurrentLanguageProcess() = LanguageProcessState {};
    EXPECT_EQ(55, cell);

    result = -1;
    ChartPackEntry(kSqRelease, nullptr, &data, &result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, data);
    TheChartEntryHooks() = ChartEntryHooks {};
}

} // namespace
