// A host behind ChartCallHost for the chart's tests: it keeps each call's selector
// and a copy of its block, and answers through a scripted routine (by default every
// selector with error 0 and nothing else).
#pragma once

#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"

#include <cstring>
#include <functional>
#include <vector>

namespace charttest {

struct HostCall {
    int16_t selector;
    ChartParamBlock block;
};

class FakeChartHost {
public:
    using Script = std::function<void(int16_t selector, ChartParamBlock& block)>;

    FakeChartHost()
    {
        Current() = this;
        ChartSetHostDispatcher(&FakeChartHost::Dispatch);
    }
    ~FakeChartHost()
    {
        ChartSetHostDispatcher(nullptr);
        Current() = nullptr;
    }
    FakeChartHost(const FakeChartHost&) = delete;
    FakeChartHost& operator=(const FakeChartHost&) = delete;

    Script script;
    std::vector<HostCall> calls;

    // The selectors seen, in order.
    std::vector<int16_t> Selectors() const
    {
        std::vector<int16_t> out;
        for (const HostCall& c : calls)
            out.push_back(c.selector);
        return out;
    }

private:
    static FakeChartHost*& Current()
    {
        static FakeChartHost* current = nullptr;
        return current;
    }
    static void Dispatch(int16_t selector, void* bytes)
    {
        FakeChartHost* host = Current();
        ChartParamBlock block;
        std::memcpy(block.bytes, bytes, kChartBlockSize);
        host->calls.push_back({ selector, block });
        if (host->script)
            host->script(selector, block);
        std::memcpy(bytes, block.bytes, kChartBlockSize);
    }
};

// The answer of call 56 with a version word.
inline void AnswerVersion(ChartParamBlock& block, uint32_t code, uint32_t flags = 0)
{
    block.Set32(kCbValue2, int32_t(code));
    block.Set32(kCbValue1, int32_t(flags));
}

} // namespace charttest
