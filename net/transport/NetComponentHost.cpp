/*
 * Stands between the program and the network components. Each operation fills a NetCallBlock,
 * passes it to a component by its 1-based table index and copies the answers out. Operations that
 * may stay in progress go through CallAndWait, which keeps the block in the host's state and lets
 * other processes run until the component sets a result of 0 or less. NetSchedulerPoll gives the
 * components the time to finish such calls. The table, held blocks, exchange counts and activity
 * ring live in one HostState, and components must be registered before an operation can reach
 * them.
 */
#include "net/transport/NetComponentHost.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "host/Library.h"
#include "net/services/TransportServices.h"
#include "net/transport/TcpComponent.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int16_t kComponentSuffixList = 10135;
constexpr int16_t kComponentSuffixItem = 5;
constexpr int16_t kReconnectionList = 305;
constexpr int16_t kReconnectionItem = 5;
constexpr int32_t kReconnectionNoticeTime = 14400000;
// RegisterNetComponent's answer when a component with the same id is already in the table.
constexpr int16_t kErrDuplicateComponent = -2;

struct HostState {
    // A relocatable array of NetComponentEntry. Entry 0 stays blank and components take 1 to
    // count, so index 0 can mean "none".
    Handle table = nullptr;
    int16_t count = 0;
    // Raised around the component entry in CallNetComponent and UnloadNetComponents.
    int32_t callsInProgress = 0;
    // A ring of counters indexed by the tick modulo its size; NetActivityResult adds and
    // NetRecentActivity sums and clears.
    uint32_t activity[kNetActivitySlots] = {};
    std::vector<int32_t> exchanges; // by table index
    int32_t encryptedListenerResult = 0;
    // Blocks of calls in progress. They live here, not on the caller's stack, so that
    // a component never writes into the stack of a process that was killed while it
    // waited: before the next poll, the connection such a process waited on is closed
    // (which ends the component's hold on its buffer) and the block goes.
    struct HeldCall {
        std::unique_ptr<NetCallBlock> block;
        // 0 when no process made the call; such a call is never taken for one whose process has
        // ended.
        int16_t process = 0;
        int16_t index = 0;
    };
    std::vector<HeldCall> blocks;
    void* security = nullptr; // the crypto library's object, while it is loaded
};

// Built on first use, so it is ready whichever function is called first.
HostState& H()
{
    static HostState state;
    return state;
}

// The pointer goes into a relocatable handle: fetch it again after anything that may move or
// resize the table.
NetComponentEntry* Entries() { return H().table ? reinterpret_cast<NetComponentEntry*>(*H().table) : nullptr; }

NetComponentEntry* EntryAt(int16_t index)
{
    if (index < 1 || index > H().count)
        return nullptr;
    // No minus one here, because entry 0 is the blank one.
    return Entries() + index;
}

int64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void CountCall(int32_t selector, int64_t start)
{
    NetCallStatistics& s = TheNetCallStatistics();
    // The arrays have one slot for each selector number, so a number outside them is not counted.
    if (selector < 0 || selector >= kNetSelectorCount)
        return;
    const int64_t end = MonotonicNanoseconds();
    const uint32_t now = TbTicksGet();
    if (!s.started) {
        s = NetCallStatistics { true, true };
        // Gives 1000 counts for a microsecond: a call of 2500000 nanoseconds adds 2500, and a
        // remainder below one microsecond is cut off.
        s.countsPerMicrosecond = 1000000000 / 1000000; // the monotonic clock counts nanoseconds
        s.intervalStart = now;
    }
    s.microseconds[selector] += uint32_t((end - start) / s.countsPerMicrosecond);
    ++s.calls[selector];
    // The current call has already been added, so it belongs to the interval that ends here. The
    // totals move to the snapshot, which holds still while the next interval is counted.
    if (now - s.intervalStart > kNetStatisticsIntervalTicks) {
        std::copy(std::begin(s.calls), std::end(s.calls), s.snapshotCalls);
        std::copy(std::begin(s.microseconds), std::end(s.microseconds), s.snapshotMicroseconds);
        std::fill(std::begin(s.calls), std::end(s.calls), 0u);
        std::fill(std::begin(s.microseconds), std::end(s.microseconds), 0u);
        s.intervalStart = now;
    }
}

// The display name of a loaded component: " name (suffix)" read as a Pascal string.
void RebuildLoadedName(NetComponentEntry& e)
{
    Str255 suffix;
    GetIndexedString(suffix, kComponentSuffixList, kComponentSuffixItem);
    const std::string name(reinterpret_cast<const char*>(e.name + 1), e.name[0]);
    const std::string tail(reinterpret_cast<const char*>(suffix + 1), suffix[0]);
    std::string text = name + " (" + tail + ")";
    // The length byte takes one place of the field, so a long text is cut to the size less one.
    if (text.size() > sizeof e.name - 1)
        text.resize(sizeof e.name - 1);
    e.name[0] = uint8_t(text.size());
    std::memcpy(e.name + 1, text.data(), text.size());
}

// Turns a Pascal string in Mac Roman into UTF-16. Bytes from 0x80 up are looked up in the table,
// whose entry 0 stands for 0x80.
std::u16string UnicodeOf(const uint8_t* p)
{
    std::u16string out;
    for (int i = 1; i <= p[0]; ++i)
        out += p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80];
    return out;
}

// 0 while the component is not registered; callers that need it test for that first.
int16_t TcpIndex() { return FindNetComponent(kNetTcpComponentId); }

// A positive index whose entry is not the TCP/IP component.
bool NotTcp(int16_t index) { return index > 0 && NetComponentId(index) != kNetTcpComponentId; }

// These calls work on one connection. CallAndWait counts them as exchanges while they wait, and
// DropCallsOfEndedProcesses can end them by closing that connection.
bool IsConnectionSelector(int32_t selector)
{
    return selector == kNetConnect || selector == kNetReceive || selector == kNetSend ||
           selector == kNetSendFromFile || selector == kNetCloseConnection;
}

// A fresh block for each call, so no field carries a value over from an earlier one.
NetCallBlock Block(int32_t selector)
{
    NetCallBlock b;
    b.selector = selector;
    return b;
}

void WaitOrGiveUp(NetCallBlock* block, int16_t index, const NetGiveUp* giveUp);

// The call, then the wait while it is in progress.
int32_t CallAndWait(NetCallBlock& b, int16_t index, const NetGiveUp* giveUp = nullptr)
{
    HostState& h = H();
    HostState::HeldCall call;
    // The component gets the address of this heap copy. The vector may grow while the call waits,
    // but that moves only the owning pointers, not the block.
    call.block = std::make_unique<NetCallBlock>(b);
    call.process = Sched().current;
    call.index = index;
    NetCallBlock* held = call.block.get();
    h.blocks.push_back(std::move(call));
    CallNetComponent(held, index);
    // A component may finish within the call itself, with a result of 0 or less; then there is
    // nothing to wait for.
    if (held->result > 0) {
        // The exchange is counted before the wait starts, because NetSchedulerPoll polls
        // connections only for components with a count above 0.
        const bool connection = IsConnectionSelector(held->selector);
        if (connection)
            BeginNetExchange(index);
        WaitOrGiveUp(held, index, giveUp);
        if (connection)
            EndNetExchange(index);
    }
    // Brings the component's answers back into the caller's block before the held one is erased.
    b = *held;
    // Other calls may have come and gone during the wait, so the entry is found by the address of
    // its block, not by a remembered position.
    auto it = std::find_if(h.blocks.begin(), h.blocks.end(), [&](const auto& c) { return c.block.get() == held; });
    if (it != h.blocks.end())
        h.blocks.erase(it);
    return b.result;
}

// Calls whose process is gone: their connections are closed before anything moves.
void DropCallsOfEndedProcesses()
{
    HostState& h = H();
    for (size_t i = 0; i < h.blocks.size();) {
        HostState::HeldCall& c = h.blocks[i];
        const ProcessEntry* e = c.process ? ProcessEntryOf(c.process) : nullptr;
        // A live waiter is the running process (not yet marked alive in its first
        // slice), or a live one that waits on this very block.
        const bool gone = c.process != 0 && c.process != Sched().current &&
                          (!e || !e->alive || e->ioCountPtr != &c.block->result);
        // A call that is still wanted stays. So does a pending one that is not tied to a
        // connection, since there is nothing to close that would end it.
        if (!gone || (c.block->result > 0 && !IsConnectionSelector(c.block->selector))) {
            ++i;
            continue;
        }
        if (c.block->result > 0) {
            NetCallBlock close = Block(kNetCloseConnection);
            close.connection = c.block->connection;
            // The close selector is not among those that make CallNetComponent start this
            // clean-up, so the call does not come back here.
            CallNetComponent(&close, c.index);
        }
        if (c.block->result > 0 && c.block->selector != kNetCloseConnection) {
            ++i; // still held by the component: it stays until the components go
            continue;
        }
        // The next entry moves into this position, so i is not raised.
        h.blocks.erase(h.blocks.begin() + ptrdiff_t(i));
    }
}

// The preset is placed in result before the call. A component that leaves the option unanswered
// leaves it there, so kNetOptionNotAnswered tells "unknown" from "done", while a preset of 0 makes
// the two look alike.
int32_t SetOption(int16_t index, uint32_t code, int32_t value, int32_t preset)
{
    NetCallBlock b = Block(kNetSetOption);
    b.optionCode = code;
    b.value = value;
    b.result = preset;
    CallNetComponent(&b, index);
    return b.result;
}

int32_t SetNameOption(uint32_t code, const uint8_t* name)
{
    const int16_t index = TcpIndex();
    if (index == 0)
        return -1;
    // A null name goes out as an empty string. The copy exists only while this function runs.
    Str255 local = {};
    if (name)
        std::memcpy(local, name, size_t(name[0]) + 1);
    NetCallBlock b = Block(kNetSetOption);
    b.optionCode = code;
    b.data = local;
    CallNetComponent(&b, index);
    return b.result;
}

void CopyPascal(uint8_t* out, const uint8_t* in, size_t limit)
{
    if (!out)
        return;
    if (!in) {
        out[0] = 0;
        return;
    }
    // The limit counts the length byte and must be at least 1. A string of 6 characters with limit
    // 4 copies 4 bytes, and the length is then corrected to 3.
    const size_t n = std::min<size_t>(size_t(in[0]) + 1, limit);
    std::memcpy(out, in, n);
    out[0] = uint8_t(n - 1);
}

} // namespace

NetCallStatistics& TheNetCallStatistics()
{
    static NetCallStatistics statistics;
    return statistics;
}

// Returned by reference so that it can be set. RegisterNetComponent reads it once for each
// component, so a change has to come before registration.
int32_t& HostVersionCode()
{
    static int32_t code = kDefaultHostVersionCode;
    return code;
}

// ---- the table ----

bool NetComponentLoader()
{
    HostState& h = H();
    // A later call registers nothing and only reports whether there is a component.
    if (h.table || h.count != 0)
        return h.count > 0;
    // Room for the blank entry 0 alone; RegisterNetComponent enlarges the table.
    h.table = TbHandleNewZeroed(int32_t(sizeof(NetComponentEntry)));
    if (!h.table)
        return false;
    // Component libraries would come from the extensions folder; they are Windows
    // libraries and none can load here, so the built-in component is the one.
    if (TcpIndex() == 0)
        RegisterNetComponent(TcpComponentMain, kNetComponentKind, nullptr, nullptr);
    return h.count > 0;
}

// Initialises the component first and adds it to the table last. Once initialisation has
// succeeded, each refusal below sends the release selector with the same block, so the component
// gets its own data back and can let go of it.
int16_t RegisterNetComponent(NetComponentProc entry, int16_t kind, void* module, Handle owned)
{
    HostState& h = H();
    if (!entry)
        return kNetErrBadHandle;
    NetCallBlock b = Block(kNetInitialise);
    b.count = kNetMagic;
    b.moduleInstance = nullptr; // the program itself
    b.security = h.security;
    b.value = HostVersionCode();
    entry(&b);
    // Only the low 16 bits of the result are looked at, and they are what the caller receives.
    if (int16_t(b.result) != 0)
        return int16_t(b.result);
    // The field carried the host's version code in and carries the component's id out.
    const int16_t id = int16_t(b.value);
    if (FindNetComponent(id) != 0) {
        b.selector = kNetRelease;
        entry(&b);
        if (owned)
            TbHandleDispose(owned);
        // The handle was passed over with the call, so it has been disposed of before this
        // refusal.
        return kErrDuplicateComponent;
    }
    if (!h.table)
        h.table = TbHandleNewZeroed(int32_t(sizeof(NetComponentEntry)));
    // The new size is the blank entry, the present ones and the new one. With count 0 that is 2
    // entries, and the component goes into entry 1.
    if (h.table)
        TbHandleSetSize(h.table, int32_t(sizeof(NetComponentEntry)) * (h.count + 2));
    if (!h.table || TbMemErrorGet() != 0) {
        b.selector = kNetRelease;
        entry(&b);
        return -108;
    }
    NetComponentEntry& e = Entries()[h.count + 1];
    // Memory gained by resizing is not assumed to be cleared, so the entry is reset before it is
    // filled.
    e = NetComponentEntry {};
    e.owned = owned;
    e.componentData = b.componentData;
    e.kind = kind;
    e.module = module;
    e.entry = entry;
    CopyPascal(e.name, b.text, sizeof e.name);
    e.id = id;
    // The built-in component keeps the name it gave; any other gets the suffix.
    if (entry != TcpComponentMain)
        RebuildLoadedName(e);
    // Raised only when the entry is complete, because EntryAt and FindNetComponent go by the
    // count.
    ++h.count;
    return 0;
}

// The common way into a component. It returns as soon as the component does, and a result above 0
// then means the call is still in progress and the block must stay alive.
void CallNetComponent(NetCallBlock* block, int16_t index)
{
    if (!block)
        return;
    NetCallStatistics& s = TheNetCallStatistics();
    // Remembered with the start time: if measuring is switched on during the call there is no
    // start to count from, and if it is switched off the second test drops the call.
    const bool measure = s.enabled;
    const int64_t start = measure ? MonotonicNanoseconds() : 0;
    // Kept apart, because the component may write to the block.
    const int32_t selector = block->selector;
    if ((selector == kNetIdlePoll || selector == kNetAccept || selector == kNetPollConnections) &&
        !H().blocks.empty())
        DropCallsOfEndedProcesses();
    if (NetComponentEntry* e = EntryAt(index)) {
        block->componentData = e->componentData;
        // Copied out first, since the table may move while the component runs.
        NetComponentProc entry = e->entry;
        ++H().callsInProgress;
        entry(block);
        --H().callsInProgress;
    } else {
        // Without an entry the result is 0, which nobody waits on, and the other fields keep what
        // the caller put there.
        block->result = 0;
    }
    if (measure && s.enabled)
        CountCall(selector, start);
}

void UnloadNetComponents()
{
    HostState& h = H();
    for (int16_t i = 1; i <= h.count; ++i) {
        // A copy, so that the fields stay readable whatever happens to the table during the
        // release call.
        NetComponentEntry e = Entries()[i];
        NetCallBlock b = Block(kNetRelease);
        b.componentData = e.componentData;
        ++h.callsInProgress;
        e.entry(&b);
        --h.callsInProgress;
        // Only after the release call, because the entry function may lie in that library.
        if (e.module)
            UnloadLibrary(e.module);
        if (e.owned)
            TbHandleDispose(e.owned);
    }
    if (h.table)
        TbHandleDispose(h.table);
    // With the table null and the count 0, NetComponentLoader can start again from nothing.
    h.table = nullptr;
    h.count = 0;
    h.exchanges.clear();
    h.blocks.clear(); // the components that could complete them are gone
}

int16_t CountNetComponents() { return H().count; }

// Gives the table index, or 0 when no component has the id; callers use 0 as "not there".
int16_t FindNetComponent(int16_t id)
{
    for (int16_t i = 1; i <= H().count; ++i)
        if (Entries()[i].id == id)
            return i;
    return 0;
}

// An index outside the table gives 0, so comparing the answer with a component's id also rejects a
// bad index.
int16_t NetComponentId(int16_t index)
{
    const NetComponentEntry* e = EntryAt(index);
    return e ? e->id : 0;
}

void NetComponentName(int16_t index, uint8_t* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    const NetComponentEntry* e = EntryAt(index);
    if (!e) {
        buffer[0] = 0;
        return;
    }
    // The size includes the length byte, so a buffer of 32 bytes receives at most 31 characters.
    CopyPascal(buffer, e->name, size_t(size));
}

int16_t FirstNetComponentId() { return NetComponentId(1); }

// An id that is not registered falls back to that of the first component, or to 0 while the table
// is empty.
int16_t ResolveNetComponentId(int16_t id) { return FindNetComponent(id) ? id : FirstNetComponentId(); }

// Reads the activity field after a poll, which the caller must have set to kNetActivityAsked. A 1
// from the component is counted in the current tick's slot and gives 2; the mark still in place
// gives 0; any other value gives 1.
int16_t NetActivityResult(const NetCallBlock& block)
{
    if (block.activity == 1) {
        ++H().activity[TbTicksGet() % kNetActivitySlots];
        return 2;
    }
    return block.activity == kNetActivityAsked ? 0 : 1;
}

int16_t PollNetComponents()
{
    int16_t combined = 1;
    for (int16_t i = 1; i <= H().count; ++i) {
        NetCallBlock b = Block(kNetIdlePoll);
        b.activity = kNetActivityAsked;
        CallNetComponent(&b, i);
        const int16_t code = NetActivityResult(b);
        // The first code other than 1 stands: the codes 1, 2, 0 combine to 2, and 1, 0, 2 combine
        // to 0. All components are polled either way.
        if (combined == 1)
            combined = code;
    }
    return combined;
}

int16_t PollNetComponent(int16_t index)
{
    NetCallBlock b = Block(kNetIdlePoll);
    b.activity = kNetActivityAsked;
    CallNetComponent(&b, index);
    // The component reports a re-established link in the length field, which Block left at 0, so
    // the user is told only when it was set.
    if (b.length == kNetLinkReestablished) {
        Str255 text;
        GetIndexedString(text, kReconnectionList, kReconnectionItem);
        gTransportServices.SystrayNotify(u"Reconnection", UnicodeOf(text), kReconnectionNoticeTime);
    }
    return NetActivityResult(b);
}

namespace {

void WaitOrGiveUp(NetCallBlock* block, int16_t index, const NetGiveUp* giveUp)
{
    if (!block)
        return;
    // One poll before going to sleep: a call that can finish at once returns without a change of
    // process.
    PollNetComponent(1);
    if (block->result <= 0)
        return;
    const bool asks = giveUp && giveUp->asked;
    // Used only when a give-up function and a wake time are both given.
    const uint32_t wakeAt = TbTicksGet() + (asks ? giveUp->wakeTicks : 0);
    const int16_t self = Sched().current;
    // Names the result as the word this process waits for. DropCallsOfEndedProcesses compares the
    // same address to see that the waiter is still there.
    WaitOnIOCount(&block->result);
    while (block->result > 0) {
        // Asked before each yield, so a caller that has already given up does not sleep first.
        if (asks && giveUp->asked()) {
            // Closing ends the call in the component, so nothing keeps the block.
            NetCallBlock close = Block(kNetCloseConnection);
            close.connection = block->connection;
            CallNetComponent(&close, index);
            // Written after the close, so the caller sees this code whatever the component left in
            // the result.
            block->result = kNetErrGivenUp;
            break;
        }
        // Outside a process, or while yielding is barred, no one else would move the network, so
        // the loop polls by itself.
        if (self != 0 && !Sched().noYield) {
            if (asks && giveUp->wakeTicks != 0) {
                // The signed difference copes with a tick counter that has wrapped. With wakeAt
                // 1000 the process sleeps 10 ticks at tick 990; at 1010 the difference is -10 and
                // it sleeps 1, so it keeps waking to ask again.
                const int32_t left = int32_t(wakeAt - TbTicksGet());
                DelayProcess(self, uint32_t(std::max(left, 1)));
            }
            YieldProcess();
        } else {
            NetSchedulerPoll();
        }
    }
    // Takes back a delay that may still be running, since the call can finish before the wake
    // time.
    if (asks && giveUp->wakeTicks != 0 && self != 0)
        DelayProcess(self, 0);
    // The block goes away soon after this, so the scheduler must not keep a pointer into it.
    WaitOnIOCount(nullptr);
}

} // namespace

// For a block the caller has already passed to a component and keeps alive until this returns.
// Index 0 is enough here, as the index serves only to close a connection on giving up.
void WaitForNetCompletion(NetCallBlock* block) { WaitOrGiveUp(block, 0, nullptr); }

// Above 0 while execution is inside a component's entry, including a nested call; calls that
// merely wait are not counted.
int32_t NetCallsInProgress() { return H().callsInProgress; }

// Sums the activity of the last ticks, capped at the size of the ring. With ticks 3 at tick 100,
// the slots of 100, 99 and 98 are added up and the others set to 0. A window of 0 gives 0 and
// clears the whole ring.
uint32_t NetRecentActivity(int32_t ticks)
{
    HostState& h = H();
    const uint32_t now = TbTicksGet();
    const int32_t window = std::clamp(ticks, 0, kNetActivitySlots);
    // The slots ahead of the window hold older ticks: they are cleared for the ticks to come.
    for (int32_t i = window; i < kNetActivitySlots; ++i)
        h.activity[(now - uint32_t(i)) % kNetActivitySlots] = 0;
    uint32_t sum = 0;
    for (int32_t i = 0; i < window; ++i)
        sum += h.activity[(now - uint32_t(i)) % kNetActivitySlots];
    return sum;
}

// ---- the scheduler's network poll ----

int16_t NetSchedulerPoll()
{
    int16_t combined = PollNetComponents();
    HostState& h = H();
    // Starts at 1, as index 0 is no component. Components without an exchange in progress are not
    // asked about connections.
    for (size_t i = 1; i < h.exchanges.size(); ++i) {
        if (h.exchanges[i] <= 0)
            continue;
        const int16_t code = NetPollConnections(int16_t(i));
        // Activity, code 2, outranks what was found before; any other code replaces only a 1. So 0
        // followed by 2 gives 2, and 2 followed by 0 stays 2.
        if (combined == 1 || code == 2)
            combined = code;
    }
    return combined;
}

// Each call needs its EndNetExchange, or the component's connections go on being polled. The list
// grows when a higher index first appears.
void BeginNetExchange(int16_t index)
{
    if (index < 1)
        return;
    HostState& h = H();
    if (h.exchanges.size() <= size_t(index))
        h.exchanges.resize(size_t(index) + 1, 0);
    ++h.exchanges[size_t(index)];
}

// Does nothing at 0 or beyond the list, so an end that arrives after UnloadNetComponents cleared
// the counts cannot make one negative.
void EndNetExchange(int16_t index)
{
    HostState& h = H();
    if (index >= 1 && size_t(index) < h.exchanges.size() && h.exchanges[size_t(index)] > 0)
        --h.exchanges[size_t(index)];
}

int32_t NetExchangesInProgress(int16_t index)
{
    const HostState& h = H();
    return index >= 1 && size_t(index) < h.exchanges.size() ? h.exchanges[size_t(index)] : 0;
}

// ---- operations ----

int32_t NetStartServer(const uint8_t* name, int16_t index)
{
    // A component other than TCP/IP is not called and counts as started.
    if (NotTcp(index))
        return 0;
    NetCallBlock b = Block(kNetStartServing);
    b.text = name;
    b.security = H().security;
    CallNetComponent(&b, index);
    return b.result;
}

int32_t NetStopServer(const uint8_t* name, int16_t index)
{
    if (NotTcp(index))
        return 0;
    NetCallBlock b = Block(kNetStopServing);
    b.text = name;
    CallNetComponent(&b, index);
    return b.result;
}

// Asks once and does not wait. The ids are passed on whatever the result, so the caller must look
// at the result before using them.
int32_t NetPollServer(uint32_t* connection, uint32_t* link, int16_t index)
{
    NetCallBlock b = Block(kNetPollServer);
    CallNetComponent(&b, index);
    if (connection)
        *connection = b.connection;
    if (link)
        *link = b.second;
    return b.result;
}

// Uses the selector of NetPollServer, but with ids going in and 667 in the length field to mark
// the request. Success is a result of 1 here, not 0.
bool NetMergeReconnectedLink(uint32_t connection, uint32_t link, int16_t index)
{
    NetCallBlock b = Block(kNetPollServer);
    b.connection = connection;
    b.second = link;
    b.length = 667;
    CallNetComponent(&b, index);
    return b.result == 1;
}

int32_t NetChooseServer(uint8_t* displayName, uint8_t* sourceText, NetAddress** address, int16_t index)
{
    NetCallBlock b = Block(kNetChooseServer);
    // Tells the component how many others are registered.
    b.value = H().count - 1;
    CallNetComponent(&b, index);
    // On any other result the caller's buffers and address pointer are left as they were.
    if (b.result == 0) {
        CopyPascal(displayName, b.text, 256);
        CopyPascal(sourceText, b.name, 256);
        if (address)
            *address = b.address;
    }
    return b.result;
}

void NetReleaseAddress(NetAddress* address, int16_t index)
{
    NetCallBlock b = Block(kNetResolve);
    b.address = address;
    // The resolve selector serves for releasing too; this code in the option field tells the two
    // apart.
    b.optionCode = kNetCodeDelete;
    CallNetComponent(&b, index);
}

int32_t NetResolveAddress(const uint8_t* name, NetAddress** address, int16_t index)
{
    // Cleared first, so an early return cannot leave an old pointer with the caller.
    if (address)
        *address = nullptr;
    if (!name || name[0] == 0)
        return kNetErrNotResolved;
    NetCallBlock b = Block(kNetResolve);
    b.name = name;
    int32_t result = CallAndWait(b, index);
    // A call that ends well but brings no address is turned into an error, so 0 from here means
    // there is an address.
    if (!b.address && result == 0)
        result = kNetErrNotResolved;
    if (address)
        *address = b.address;
    return result;
}

int32_t NetOpenLink(NetAddress* address, uint32_t* channel, uint32_t* link, int16_t index, bool reestablish)
{
    NetCallBlock b = Block(kNetOpenChannel);
    b.address = address;
    // The value 666 in the length field marks a link being re-established; a new one carries 0.
    b.length = reestablish ? 666 : 0;
    b.security = H().security;
    const int32_t result = CallAndWait(b, index);
    if (channel)
        *channel = b.connection;
    if (link)
        *link = b.second;
    return result;
}

int32_t NetCloseChannel(uint32_t channel, int16_t index)
{
    NetCallBlock b = Block(kNetCloseChannel);
    b.connection = channel;
    return CallAndWait(b, index);
}

int32_t NetReceiveOnChannel(uint32_t channel, void* buffer, int32_t length, int16_t index)
{
    NetCallBlock b = Block(kNetReceiveChannel);
    b.connection = channel;
    b.data = buffer;
    b.length = length;
    // This selector takes its time-out in the activity field, here the one of the current context.
    b.activity = gTransportServices.CurrentNetworkTimeout();
    return CallAndWait(b, index);
}

int32_t NetSendOnChannel(uint32_t channel, const void* data, int32_t length, int16_t index)
{
    NetCallBlock b = Block(kNetSendChannel);
    b.connection = channel;
    // The field is shared by sending and receiving, so it has no const. The caller's bytes must
    // stay in place until the wait inside CallAndWait is over.
    b.data = const_cast<void*>(data);
    b.length = length;
    return CallAndWait(b, index);
}

int32_t NetQueueShortMessage(uint32_t channel, const void* data, int32_t length, int16_t index)
{
    NetComponentEntry* e = index > 0 ? EntryAt(index) : nullptr;
    if (!e)
        return 0;
    NetCallBlock b = Block(kNetQueueShort);
    b.componentData = e->componentData;
    b.connection = channel;
    b.data = const_cast<void*>(data);
    b.length = length;
    // Calls the entry directly, past CallNetComponent: the call is not measured, does not count as
    // in progress and starts no clean-up. It is tried once, without waiting.
    e->entry(&b);
    return b.result;
}

int32_t NetAcceptConnection(uint32_t* connection, uint32_t* node, int16_t index, uint32_t* peer, uint32_t* local)
{
    if (NetComponentId(index) != kNetTcpComponentId)
        return -1;
    NetCallBlock b = Block(kNetAccept);
    CallNetComponent(&b, index);
    if (connection)
        *connection = b.connection;
    if (node)
        *node = b.second;
    // The component gives both addresses in network byte order; callers get them in host order.
    if (peer)
        *peer = ntohl(b.addressValue);
    if (local)
        *local = ntohl(b.nameValue);
    return b.result;
}

int32_t NetConnect(NetAddress* address, uint32_t* connection, uint32_t* node, int16_t index, bool encrypted,
                   const std::string& peerName)
{
    if (NetComponentId(index) != kNetTcpComponentId)
        return -1;
    NetCallBlock b = Block(kNetConnect);
    b.address = address;
    uint8_t name[256] = { 0 };
    // The Security object and the peer's name go along only for an encrypted connection. A name
    // longer than 255 bytes is cut to fit the Pascal string.
    if (encrypted) {
        b.security = H().security;
        // The name the peer's certificate must carry.
        name[0] = uint8_t(std::min<size_t>(peerName.size(), 255));
        std::memcpy(name + 1, peerName.data(), name[0]);
        b.name = name;
    }
    const int32_t result = CallAndWait(b, index);
    // After a failure both ids are 0, so the caller holds nothing it would have to close.
    if (connection)
        *connection = result == 0 ? b.connection : 0;
    if (node)
        *node = result == 0 ? b.second : 0;
    return result;
}

int32_t NetStartSSL(uint32_t connection, int16_t index, const std::string& peerName)
{
    if (NetComponentId(index) != kNetTcpComponentId)
        return -1;
    NetCallBlock b = Block(kNetStartEncryption);
    b.connection = connection;
    b.security = H().security;
    uint8_t name[256] = { 0 };
    name[0] = uint8_t(std::min<size_t>(peerName.size(), 255));
    std::memcpy(name + 1, peerName.data(), name[0]);
    b.name = name;
    // One call without a wait, so the component's result is handed back as it stands, even when it
    // is above 0.
    CallNetComponent(&b, index);
    return b.result;
}

int16_t NetPollConnections(int16_t index)
{
    NetCallBlock b = Block(kNetPollConnections);
    b.activity = kNetActivityAsked;
    CallNetComponent(&b, index);
    return NetActivityResult(b);
}

int32_t NetCloseConnection(uint32_t connection, int16_t index)
{
    NetCallBlock b = Block(kNetCloseConnection);
    b.connection = connection;
    // Waits until the component has finished closing, so the calling process may yield here.
    return CallAndWait(b, index);
}

int32_t NetIsSecureConnection(uint32_t connection, int16_t index, uint8_t* flag)
{
    NetCallBlock b = Block(kNetIsEncrypted);
    b.connection = connection;
    CallNetComponent(&b, index);
    // The flag is written only on success; otherwise the caller's value remains.
    if (b.result == 0 && flag)
        *flag = uint8_t(b.value);
    return b.result;
}

int32_t NetReceive(uint32_t connection, void* buffer, int32_t* length, int16_t index)
{
    NetCallBlock b = Block(kNetReceive);
    b.connection = connection;
    b.data = buffer;
    // The length is the buffer's size going in and the number of bytes received coming out: 4096
    // in and 100 arrived gives 100. A null length asks for 0 bytes, and an error sets it to 0.
    b.length = length ? *length : 0;
    const int32_t result = CallAndWait(b, index);
    if (length)
        *length = result == 0 ? b.length : 0;
    return result;
}

// Like NetReceive, but the wait ends once the caller's function says so. The connection has then
// been closed, the result is kNetErrGivenUp and the length 0.
int32_t NetReceiveOrGiveUp(uint32_t connection, void* buffer, int32_t* length, int16_t index,
                           const NetGiveUp& giveUp)
{
    NetCallBlock b = Block(kNetReceive);
    b.connection = connection;
    b.data = buffer;
    b.length = length ? *length : 0;
    const int32_t result = CallAndWait(b, index, &giveUp);
    if (length)
        *length = result == 0 ? b.length : 0;
    return result;
}

int32_t NetSend(uint32_t connection, const void* data, int32_t length, int16_t index, bool moreFollows)
{
    NetCallBlock b = Block(kNetSend);
    b.connection = connection;
    b.data = const_cast<void*>(data);
    b.length = length;
    b.value = moreFollows ? kNetSendMoreFollows : 0;
    return CallAndWait(b, index);
}

int32_t NetSendFromFile(uint32_t connection, int file, int64_t offset, int32_t length, int16_t index,
                        bool moreFollows)
{
    // Only the built-in component knows the selector.
    if (index <= 0 || NotTcp(index))
        return kNetErrBadHandle;
    // The block carries only a pointer to this record, which lasts because the call is waited for
    // before the function returns.
    NetFileSpan span { file, offset };
    NetCallBlock b = Block(kNetSendFromFile);
    b.connection = connection;
    b.data = &span;
    b.length = length;
    b.value = moreFollows ? kNetSendMoreFollows : 0;
    return CallAndWait(b, index);
}

int32_t NetListen(const uint8_t* name, int16_t index)
{
    NetCallBlock b = Block(kNetListen);
    b.text = name;
    b.security = H().security;
    CallNetComponent(&b, index);
    // The call has two results. That of the encrypted listener is kept for
    // NetEncryptedListenerResult until the next NetListen, and the other is returned.
    H().encryptedListenerResult = b.secondResult;
    return b.result;
}

int32_t NetStopListening(const uint8_t* name, int16_t index)
{
    if (NotTcp(index))
        return 0;
    NetCallBlock b = Block(kNetStopListening);
    b.text = name;
    CallNetComponent(&b, index);
    return b.result;
}

int32_t NetEncryptedListenerResult() { return H().encryptedListenerResult; }

bool NetSecurityAvailable() { return H().security != nullptr; }

// Stores the pointer without taking ownership. Calls copy it when they are made, so it has to be
// set before components are registered or encrypted work begins.
void NetSetSecurity(void* security) { H().security = security; }

bool NetCanEncrypt(int16_t index)
{
    NetCallBlock b = Block(kNetGetOption);
    b.optionCode = kNetOptCanEncrypt;
    // Replaced only if the component answers, so one that does not know the option counts as
    // unable to encrypt.
    b.result = kNetOptionNotAnswered;
    CallNetComponent(&b, index);
    return b.result == 0;
}

// Port 0 chooses the default. The answer is -1 without the TCP/IP component and
// kNetOptionNotAnswered when the component ignores the option.
int32_t NetSetWebPort(int32_t port)
{
    const int16_t index = TcpIndex();
    return index ? SetOption(index, kNetOptWebPort, port == 0 ? kTcpDefaultWebPort : port, kNetOptionNotAnswered)
                 : -1;
}

int32_t NetWebPort()
{
    const int16_t index = TcpIndex();
    if (index == 0)
        return 0;
    NetCallBlock b = Block(kNetGetOption);
    b.optionCode = kNetOptWebPort;
    b.result = kNetOptionNotAnswered;
    CallNetComponent(&b, index);
    // 0 covers both a missing component and an option that was not answered.
    return b.result == 0 ? b.value : 0;
}

void NetSetReconnection(bool flag)
{
    if (const int16_t index = TcpIndex())
        SetOption(index, kNetOptReconnection, flag ? 1 : 0, 0);
}

int32_t NetSetSSLPort(int32_t port)
{
    const int16_t index = TcpIndex();
    return index ? SetOption(index, kNetOptSslPort, port == 0 ? kTcpDefaultSslPort : port, kNetOptionNotAnswered)
                 : -1;
}

int32_t NetSetHeadTimeout(int32_t seconds)
{
    const int16_t index = TcpIndex();
    if (index == 0)
        return -1;
    NetCallBlock b = Block(kNetSetOption);
    b.optionCode = kNetOptHeadTimeout;
    // Zero and negative values become 5 seconds, so the time-out cannot be switched off this way.
    b.value = seconds <= 0 ? 5 : seconds;
    b.result = kNetOptionNotAnswered;
    CallNetComponent(&b, index);
    return b.result;
}

int32_t NetSetConnectionTimeout(uint32_t connection, int32_t seconds)
{
    const int16_t index = TcpIndex();
    if (index == 0)
        return -1;
    NetCallBlock b = Block(kNetSetOption);
    b.optionCode = kNetOptIdleTimeout;
    b.connection = connection;
    // Only 0 is replaced by 5; a negative value reaches the component unchanged.
    b.value = seconds == 0 ? 5 : seconds;
    b.result = kNetOptionNotAnswered;
    CallNetComponent(&b, index);
    return b.result;
}

int32_t NetSetWebAddress(uint32_t ipv4)
{
    const int16_t index = TcpIndex();
    // The cast carries the 32 bits of the address unchanged through the signed value field.
    return index ? SetOption(index, kNetOptWebAddress, int32_t(ipv4), kNetOptionNotAnswered) : -1;
}

int32_t NetSetServerPort(int16_t port)
{
    const int16_t index = TcpIndex();
    return index ? SetOption(index, kNetOptServerPort, port, 0) : -1;
}

int32_t NetSetAddressTable(const char* const* patterns, int32_t count)
{
    const int16_t index = TcpIndex();
    if (index == 0)
        return -1;
    NetCallBlock b = Block(kNetSetOption);
    b.optionCode = kNetOptAddressTable;
    b.data = const_cast<char**>(patterns);
    b.length = count;
    CallNetComponent(&b, index);
    // The answer is the number the component put in the count field, not its result code.
    return b.count;
}

int32_t NetSetPublicationName(const uint8_t* name) { return SetNameOption(kNetOptPublicationName, name); }

int32_t NetSetSearchName(const uint8_t* name) { return SetNameOption(kNetOptSearchName, name); }

int32_t NetSetBroadcast(bool flag)
{
    const int16_t index = TcpIndex();
    return index ? SetOption(index, kNetOptBroadcast, flag ? 1 : 0, 0) : -1;
}

// Goes to the component the caller names, unlike the setters above, which look up TCP/IP
// themselves.
int32_t NetSetLinkTimeout(int16_t index, int32_t value)
{
    return SetOption(index, kNetOptLinkTimeout, value, kNetOptionNotAnswered);
}

int32_t NetGetLocalAddresses(uint32_t* addresses, int32_t capacity)
{
    const int16_t index = TcpIndex();
    if (index == 0)
        return -1;
    NetCallBlock b = Block(kNetLocalAddresses);
    // The capacity is a number of addresses, not bytes, and the answer is the count the component
    // reports, or -1 without TCP/IP.
    b.data = addresses;
    b.length = capacity;
    CallNetComponent(&b, index);
    return b.count;
}

// Opens the session that the query, read and close calls below expect. The id is 0 when opening
// failed.
int32_t NetOpenServerList(int16_t index, uint32_t* session)
{
    NetCallBlock b = Block(kNetOpenServerList);
    CallNetComponent(&b, index);
    if (session)
        *session = b.result == 0 ? b.addressValue : 0;
    return b.result;
}

int32_t NetCloseServerList(int16_t index, uint32_t session)
{
    NetCallBlock b = Block(kNetCloseServerList);
    b.addressValue = session;
    CallNetComponent(&b, index);
    return b.result;
}

int32_t NetSendServerQuery(int16_t index, uint32_t session, uint32_t value24, int32_t value52)
{
    NetCallBlock b = Block(kNetSendServerQuery);
    b.addressValue = session;
    // Both values pass through unread; their meaning is the component's affair.
    b.nameValue = value24;
    b.value = value52;
    CallNetComponent(&b, index);
    return b.result;
}

int32_t NetReadServerList(int16_t index, uint32_t session, void** list, int32_t* count)
{
    NetCallBlock b = Block(kNetReadServerList);
    b.addressValue = session;
    CallNetComponent(&b, index);
    // The list and its count are handed over whatever the result, so the result must be tested
    // first.
    if (list)
        *list = b.data;
    if (count)
        *count = b.length;
    return b.result;
}

int32_t NetReadServerListEx(int16_t index, uint32_t session, void** list, int32_t* count, uint8_t* name)
{
    NetCallBlock b = Block(kNetReadServerListEx);
    b.addressValue = session;
    CallNetComponent(&b, index);
    if (list)
        *list = b.data;
    if (count)
        *count = b.length;
    // The caller's buffer needs 255 bytes, the length byte included, so at most 254 characters are
    // copied. Without a name from the component it is left untouched.
    if (name && b.name)
        CopyPascal(name, b.name, 255);
    return b.result;
}

int32_t NetSuspendServer(int16_t index, bool flag)
{
    NetCallBlock b = Block(kNetSuspendServer);
    b.value = flag ? 1 : 0;
    CallNetComponent(&b, index);
    return b.result;
}
