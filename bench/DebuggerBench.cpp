// What the started debugger costs the interpreter: the same two methods run with the
// debugger's hooks empty (as before the start) and with the debugger started and the
// outer call on the call chain (as the program runs them).
//   arith  5,000,000 passes of long arithmetic on locals and a comparison
//   calls  2,000,000 calls of a project method with two parameters
// The runs without and with the debugger alternate, round by round, so that a change
// of the machine's load falls on both; each keeps its best round.
// Prints each time and "ratio <measure>-debugger <x>", x the time without the debugger
// over the time with it (1.00: no cost).
#include "app/Scheduler.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/DebuggerStart.h"
#include "host/Clock.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int32_t kPasses = 5000000;
constexpr int32_t kCalls = 2000000;
constexpr int kRounds = 9;

TokenLineBuilder& Local(TokenLineBuilder& b, const char* name) { return b.Named(kTokLocalVariable, name); }

MethodCode Build(std::vector<Handle> lines)
{
    MethodCodeBuilder m;
    for (Handle h : lines)
        m.AddLine(h);
    return m.Take(true);
}

Handle ForLine(const char* var, int32_t to)
{
    TokenLineBuilder b;
    b.Kind(kTokFor).Kind(kTokOpenParen);
    Local(b, var).Kind(kTokSeparator).Long(1).Kind(kTokSeparator).Long(to).Kind(kTokCloseParen);
    return b.Take();
}

Handle Keyword(uint8_t kind) { return TokenLineBuilder().Kind(kind).Take(); }

Handle gRecords = nullptr;
MethodCode gAdd2;

double ProcessSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double RunOnce(const MethodCode& code, bool chained)
{
    Handle params = NewParameterValues(0);
    if (chained)
        PushMethodCallFrame(1, true);
    const double start = ProcessSeconds();
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, params, 0);
    const double seconds = ProcessSeconds() - start;
    if (chained)
        PopCallFrame();
    DisposeParameterValues(params);
    return seconds;
}

}  // namespace

int main()
{
    StartLanguageRuntime();
    Sched().current = 1;
    Sched().sliceEnd = uint32_t(uint64_t(HostClockNow()) / 1000000u) + 3600u * 1000u;

    TokenLineBuilder add;
    add.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Parameter(2);
    gAdd2 = Build({add.Take()});
    gRecords = TbHandleNewZeroed(44);
    std::memcpy(*gRecords, "\x04" "Add2", 5);
    int16_t resource = 1;
    std::memcpy(*gRecords + 32, &resource, 2);
    gInterpreterServices.MethodRecords = [](int32_t* count) {
        *count = 1;
        return gRecords;
    };
    gInterpreterServices.MethodHasCode = [](int16_t r) { return r == 1; };
    gInterpreterServices.MethodCodeOf = [](int16_t r, MethodCode* out) {
        if (r != 1)
            return false;
        *out = gAdd2;
        return true;
    };
    BuildMethodIndexes();

    // $s := 0; $c := 0; For ($i; 1; n): $s := ($s * 31 + $i) & 65535; If ($s = 7): $c := $c + 1
    TokenLineBuilder s0, z0, body, cond, inc;
    Local(s0, "$s").Kind(kTokAssign).Long(0);
    Local(z0, "$c").Kind(kTokAssign).Long(0);
    Local(body, "$s").Kind(kTokAssign).Kind(kTokOpenParen);
    Local(body, "$s").Operator(3).Long(31).Operator(0);
    Local(body, "$i").Kind(kTokCloseParen).Operator(8).Long(65535);
    cond.Kind(kTokIf).Kind(kTokOpenParen);
    Local(cond, "$s").Kind(kTokCloseParen).Operator(6).Long(7);
    Local(inc, "$c").Kind(kTokAssign);
    Local(inc, "$c").Operator(0).Long(1);
    MethodCode arith = Build({s0.Take(), z0.Take(), ForLine("$i", kPasses), body.Take(), cond.Take(), inc.Take(),
                              Keyword(kTokEndIf), Keyword(kTokEndFor)});
    // $s := 0; For ($i; 1; n): $s := Add2($s; $i) & 16777215
    TokenLineBuilder c0, call;
    Local(c0, "$s").Kind(kTokAssign).Long(0);
    Local(call, "$s").Kind(kTokAssign).Named(kTokMethodCall, "Add2").Kind(kTokOpenParen);
    Local(call, "$s").Kind(kTokSeparator);
    Local(call, "$i").Kind(kTokCloseParen).Operator(8).Long(16777215);
    MethodCode calls = Build({c0.Take(), ForLine("$i", kCalls), call.Take(), Keyword(kTokEndFor)});

    struct Measure {
        const char* name;
        const MethodCode* code;
    } measures[] = {{"arith", &arith}, {"calls", &calls}};
    double plain[2] = { 1e30, 1e30 }, debugged[2] = { 1e30, 1e30 };
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 2; ++i)
            plain[i] = std::min(plain[i], RunOnce(*measures[i].code, false));
        StartDebugger();
        for (int i = 0; i < 2; ++i)
            debugged[i] = std::min(debugged[i], RunOnce(*measures[i].code, true));
        StopDebugger();
    }
    for (int i = 0; i < 2; ++i) {
        std::printf("%-6s without debugger %8.3f s  with %8.3f s\n", measures[i].name, plain[i], debugged[i]);
        std::printf("ratio %s-debugger %.2f\n", measures[i].name, plain[i] / debugged[i]);
    }
    Sched().current = 0;
    return 0;
}
