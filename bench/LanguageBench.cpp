// The interpreter against CPython 3 and Lua 5.4 on the same three programs:
//   arith  10,000,000 passes of long arithmetic (wrapping at 32 bits) and a comparison
//   calls  1,000,000 calls of a project method with two parameters
//   text   a text of 32,000 characters built one character at a time, 20 times; the
//          method adds up the length of every round's text
// Each program prints one checksum; the three must agree. The peers are written as
// their users write them: CPython's code inside functions (module-level names are
// dictionary lookups), Lua's text built in a table and joined by table.concat. Every
// side is timed by the same clock, the processor time of its process. Prints each
// time and "ratio <measure> <x>", x the peer's time over ours.
#include "app/Scheduler.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "host/Clock.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kArithPasses = 10000000;
// Profiling: SEVENQ_BENCH_ONLY_OURS skips the peers, SEVENQ_BENCH_ONLY=<measure> runs one.
const bool kOnlyOurs = std::getenv("SEVENQ_BENCH_ONLY_OURS") != nullptr;
constexpr int32_t kCalls = 1000000;
constexpr int kRounds = 5;
constexpr int32_t kTextLength = 32000;
constexpr int32_t kTextRounds = 20;

// --- The methods, in tokenised code ---------------------------------------------------

// Length, the text function the text program calls. Its body belongs to the text
// commands; until they register theirs, the benchmark registers the plain count.
constexpr int16_t kCmdLengthNumber = 16;

void LengthBody(CommandCall& call)
{
    const LanguageValue& text = call.Param(1);
    SetNumericResult(*call.result, text.type == kLvText ? double(text.TextCount()) : 0.0);
}

TokenLineBuilder& Local(TokenLineBuilder& b, const char* name) { return b.Named(kTokLocalVariable, name); }

struct Methods {
    MethodCode arith, calls, add2, text;
};

MethodCode Build(std::vector<Handle> lines)
{
    MethodCodeBuilder m;
    for (Handle h : lines)
        m.AddLine(h);
    return m.Take(true);
}

Handle ForLine(const char* var, int32_t from, int32_t to)
{
    TokenLineBuilder b;
    b.Kind(kTokFor).Kind(kTokOpenParen);
    Local(b, var).Kind(kTokSeparator).Long(from).Kind(kTokSeparator).Long(to).Kind(kTokCloseParen);
    return b.Take();
}

Handle Keyword(uint8_t kind) { return TokenLineBuilder().Kind(kind).Take(); }

Methods BuildMethods()
{
    Methods m;
    {
        // $s := 0; $c := 0
        // For ($i; 1; 10000000)
        //   $s := ($s * 31 + $i) ^| ($i >> 3)
        //   If (($s & 255) = 7)
        //     $c := $c + 1
        //   End if
        // End for
        // $0 := $s ^| $c
        TokenLineBuilder s0, c0, body, cond, inc, result;
        Local(s0, "$s").Kind(kTokAssign).Long(0);
        Local(c0, "$c").Kind(kTokAssign).Long(0);
        Local(body, "$s").Kind(kTokAssign).Kind(kTokOpenParen);
        Local(body, "$s").Operator(3).Long(31).Operator(0);
        Local(body, "$i").Kind(kTokCloseParen).Operator(18).Kind(kTokOpenParen);
        Local(body, "$i").Operator(20).Long(3).Kind(kTokCloseParen);
        cond.Kind(kTokIf).Kind(kTokOpenParen);
        Local(cond, "$s").Operator(8).Long(255).Kind(kTokCloseParen).Operator(6).Long(7);
        Local(inc, "$c").Kind(kTokAssign);
        Local(inc, "$c").Operator(0).Long(1);
        result.Parameter(0).Kind(kTokAssign);
        Local(result, "$s").Operator(18);
        Local(result, "$c");
        m.arith = Build({s0.Take(), c0.Take(), ForLine("$i", 1, kArithPasses), body.Take(), cond.Take(), inc.Take(),
                         Keyword(kTokEndIf), Keyword(kTokEndFor), result.Take()});
    }
    {
        // Add2: $0 := $1 + $2
        TokenLineBuilder add;
        add.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Parameter(2);
        m.add2 = Build({add.Take()});
        // $s := 0; For ($i; 1; 1000000): $s := Add2($s; $i) & 16777215; $0 := $s
        TokenLineBuilder s0, call, result;
        Local(s0, "$s").Kind(kTokAssign).Long(0);
        Local(call, "$s").Kind(kTokAssign).Named(kTokMethodCall, "Add2").Kind(kTokOpenParen);
        Local(call, "$s").Kind(kTokSeparator);
        Local(call, "$i").Kind(kTokCloseParen).Operator(8).Long(16777215);
        result.Parameter(0).Kind(kTokAssign);
        Local(result, "$s");
        m.calls = Build({s0.Take(), ForLine("$i", 1, kCalls), call.Take(), Keyword(kTokEndFor), result.Take()});
    }
    {
        // $n := 0
        // For ($r; 1; 20)
        //   $t := ""
        //   For ($k; 1; 32000): $t := $t + "x"
        //   $n := $n + Length($t)
        // $0 := $n
        TokenLineBuilder n0, empty, append, sum, result;
        Local(n0, "$n").Kind(kTokAssign).Long(0);
        Local(empty, "$t").Kind(kTokAssign).Alpha("");
        Local(append, "$t").Kind(kTokAssign);
        Local(append, "$t").Operator(0).Alpha("x");
        Local(sum, "$n").Kind(kTokAssign);
        Local(sum, "$n").Operator(0).Command(kCmdLengthNumber).Kind(kTokOpenParen);
        Local(sum, "$t").Kind(kTokCloseParen);
        result.Parameter(0).Kind(kTokAssign);
        Local(result, "$n");
        m.text = Build({n0.Take(), ForLine("$r", 1, kTextRounds), empty.Take(), ForLine("$k", 1, kTextLength),
                        append.Take(), Keyword(kTokEndFor), sum.Take(), Keyword(kTokEndFor), result.Take()});
    }
    return m;
}

// The structure's one project method, "Add2".
Handle gRecords = nullptr;
MethodCode* gAdd2 = nullptr;

void InstallMethodTable(Methods& m)
{
    gRecords = TbHandleNewZeroed(44);
    std::memcpy(*gRecords, "\x04" "Add2", 5);
    int16_t resource = 1;
    std::memcpy(*gRecords + 32, &resource, 2);
    gAdd2 = &m.add2;
    gInterpreterServices.MethodRecords = [](int32_t* count) {
        *count = 1;
        return gRecords;
    };
    gInterpreterServices.MethodHasCode = [](int16_t resource) { return resource == 1; };
    gInterpreterServices.MethodCodeOf = [](int16_t resource, MethodCode* out) {
        if (resource != 1)
            return false;
        *out = *gAdd2;
        return true;
    };
    BuildMethodIndexes();
}

// The processor time of this process: the clock every side is timed by (CPython's
// time.process_time, Lua's os.clock).
double ProcessSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs a method; its result and the time taken.
LanguageValueRecord RunMethod(const MethodCode& code, double* seconds)
{
    Handle params = NewParameterValues(0);
    double start = ProcessSeconds();
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, params, 0);
    *seconds = ProcessSeconds() - start;
    LanguageValueRecord result;
    std::memcpy(static_cast<void*>(&result), ParameterRecord(params, 0), sizeof result);
    ParameterRecord(params, 0)->type = kLvUndefined;
    DisposeParameterValues(params);
    return result;
}

// --- The peers ------------------------------------------------------------------------

const char* const kPython = R"(
import sys, time

def arith():
    s = 0; c = 0
    for i in range(1, %ARITH% + 1):
        s = ((s * 31 + i) & 0xFFFFFFFF) ^ (i >> 3)
        if (s & 255) == 7:
            c += 1
    return (s ^ c) & 0xFFFFFFFF

def add2(a, b):
    return a + b

def calls():
    s = 0
    for i in range(1, %CALLS% + 1):
        s = add2(s, i) & 16777215
    return s

def text():
    n = 0
    for rr in range(%ROUNDS%):
        t = ''
        for k in range(%LENGTH%):
            t += 'x'
        n += len(t)
    return n

program = {'arith': arith, 'calls': calls, 'text': text}[sys.argv[1]]
t0 = time.process_time()
r = program()
print(r, time.process_time() - t0)
)";

const char* const kLua = R"(
local which = arg[1]
local t0 = os.clock()
local r
if which == 'arith' then
  local s, c = 0, 0
  for i = 1, %ARITH% do
    s = ((s * 31 + i) & 0xFFFFFFFF) ~ (i >> 3)
    if (s & 255) == 7 then c = c + 1 end
  end
  r = (s ~ c) & 0xFFFFFFFF
elseif which == 'calls' then
  local function add2(a, b) return a + b end
  local s = 0
  for i = 1, %CALLS% do s = add2(s, i) & 16777215 end
  r = s
else
  local n = 0
  for rr = 1, %ROUNDS% do
    local parts = {}
    for k = 1, %LENGTH% do parts[k] = 'x' end
    local t = table.concat(parts)
    n = n + #t
  end
  r = n
end
print(string.format('%d %.6f', r, os.clock() - t0))
)";

std::string Filled(std::string text)
{
    auto replace = [&](const std::string& key, int32_t value) {
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), std::to_string(value));
    };
    replace("%ARITH%", kArithPasses);
    replace("%CALLS%", kCalls);
    replace("%ROUNDS%", kTextRounds);
    replace("%LENGTH%", kTextLength);
    return text;
}

struct PeerRun {
    bool ok = false;
    long long checksum = 0;
    double seconds = 0;
};

// Runs a peer's program from a script file with an argument vector (no shell).
PeerRun RunPeer(const char* interpreter, const std::string& script, const char* which)
{
    PeerRun run;
    char path[] = "/tmp/7q-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return run;
    if (write(fd, script.data(), script.size()) != ssize_t(script.size())) {
        close(fd);
        unlink(path);
        return run;
    }
    close(fd);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        unlink(path);
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execlp(interpreter, interpreter, path, which, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    unlink(path);
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.ok = std::sscanf(out.c_str(), "%lld %lf", &run.checksum, &run.seconds) == 2;
    return run;
}

PeerRun BestPeer(const char* interpreter, const std::string& script, const char* which)
{
    PeerRun best;
    for (int round = 0; round < kRounds; ++round) {
        PeerRun run = RunPeer(interpreter, script, which);
        if (!run.ok)
            return run;
        if (round == 0 || run.seconds < best.seconds)
            best = run;
    }
    return best;
}

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace

int main()
{
    StartLanguageRuntime();
    // The benchmark runs as a process whose time slice never ends: each line still
    // makes the slice check a process makes.
    Sched().current = 1;
    Sched().sliceEnd = uint32_t(uint64_t(HostClockNow()) / 1000000u) + 3600u * 1000u;

    if (RegisteredCommandBody(kCmdLengthNumber) == nullptr)
        RegisterCommandBody(kCmdLengthNumber, LengthBody);
    Methods methods = BuildMethods();
    InstallMethodTable(methods);

    struct Measure {
        const char* name;
        const MethodCode* code;
    } measures[] = {{"arith", &methods.arith}, {"calls", &methods.calls}, {"text", &methods.text}};
    bool allAgree = true;
    const char* only = std::getenv("SEVENQ_BENCH_ONLY");
    for (const Measure& m : measures) {
        if (only && std::strcmp(only, m.name) != 0)
            continue;
        // The machine is shared: each side's best of a few rounds.
        double ours = 0;
        long long checksum = 0;
        for (int round = 0; round < kRounds; ++round) {
            double seconds = 0;
            LanguageValueRecord r = RunMethod(*m.code, &seconds);
            ours = round == 0 ? seconds : std::min(ours, seconds);
            if (r.type == kLvLong)
                checksum = (long long)uint32_t(r.Long());
            else if (r.type == kLvReal)
                checksum = (long long)r.Real();
            ClearValue(r);
        }
        std::printf("%-6s 7Q      %8.3f s  checksum %lld\n", m.name, ours, checksum);
        if (kOnlyOurs)
            continue;
        PeerRun py = BestPeer(Python(), Filled(kPython), m.name);
        PeerRun lua = BestPeer("lua5.4", Filled(kLua), m.name);
        if (py.ok) {
            std::printf("%-6s CPython %8.3f s  checksum %lld\n", m.name, py.seconds, py.checksum);
            std::printf("ratio %s-cpython %.2f\n", m.name, py.seconds / ours);
            allAgree = allAgree && py.checksum == checksum;
        } else {
            std::printf("%-6s CPython did not run\n", m.name);
        }
        if (lua.ok) {
            std::printf("%-6s Lua     %8.3f s  checksum %lld\n", m.name, lua.seconds, lua.checksum);
            std::printf("ratio %s-lua %.2f\n", m.name, lua.seconds / ours);
            allAgree = allAgree && lua.checksum == checksum;
        } else {
            std::printf("%-6s Lua did not run\n", m.name);
        }
    }
    if (!allAgree)
        std::printf("checksums differ\n");
    Sched().current = 0;
    return allAgree ? 0 : 1;
}
