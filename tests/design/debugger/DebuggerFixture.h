// The interpreter's fixture with the debugger started as the program starts it, a code
// source naming a project method by its code number, and a scripted stand-in for the
// debugger window that records every stop and answers a command.
#pragma once

#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/DebuggerStart.h"
#include "design/debugger/DebuggerWindowLink.h"
#include "language/code/CodeDescriptors.h"
#include "language/runtime/CompiledMode.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <vector>

namespace debugtest {

class ProjectSource : public ACodeSource {
public:
    explicit ProjectSource(int16_t number) : fNumber(number) {}
    ACodeDesc* CopyCodeDesc() override { return new AProcDesc(fNumber, true); }

private:
    int16_t fNumber;
};

struct RecordedStop {
    int16_t process;
    int32_t line;
    int32_t frames;
    std::vector<int16_t> frameCodes;
    std::string reason;
};

// The debugger started as the program starts it, and its window's stand-in: every stop
// recorded with the chain's frames, answered by `answer`.
class DebuggerInPlace {
public:
    void StartDebugging()
    {
        StartDebugger();
        TheDebuggerWindowLink().RunStop = [this](const DebuggerStop& stop) -> int16_t {
            RecordedStop r;
            r.process = stop.process;
            r.line = stop.line;
            r.frames = stop.chain->Count();
            for (int32_t i = 0; i < stop.chain->Count(); ++i) {
                CallFrame f;
                stop.chain->GetFrame(i, f);
                r.frameCodes.push_back(f.descriptor ? f.descriptor->Number() : int16_t(-1));
            }
            r.reason.assign(reinterpret_cast<const char*>(stop.reason + 1), stop.reason[0]);
            stops.push_back(r);
            if (onStop)
                onStop();
            return answer;
        };
    }
    void StopDebugging()
    {
        TheDebuggerWindowLink().RunStop = nullptr;
        StopDebugger();
        EXPECT_EQ(gDebuggerAttention, 0) << "every stop request was counted off";
        gDebuggerCompiledMode = RunningCompiledCode;
    }
    ABreakManager& Manager() { return *TheBreakManager(); }
    static int16_t Marker(const MethodCode& code, int32_t line)
    {
        int16_t v = 0;
        std::memcpy(&v, *MethodLine(code, line - 1), 2);
        return v;
    }

    std::vector<RecordedStop> stops;
    std::function<void()> onStop;
    int16_t answer = kDebugRun;
};

class DebuggerFixture : public interptest::InterpreterFixture, public DebuggerInPlace {
public:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        StartDebugging();
    }
    void TearDown() override
    {
        StopDebugging();
        InterpreterFixture::TearDown();
    }
};

}  // namespace debugtest
