// The texts of the runtime items: the current process's facts (its stack, transaction,
// relations, query destination and limit, trigger level), semaphores, sets and named
// selections, the web server's counters and the timings of the network calls and of
// the scheduler. Everything is read live at each draw.
#include "design/debugger/Watches.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/Semaphores.h"
#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/LanguageWatches.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/CacheSizing.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/Relations.h"
#include "engine/records/Transactions.h"
#include "forms/windows/TreeViews.h"
#include "framework/formats/DateFormats.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "net/transport/NetComponentHost.h"
#include "net/web/VWebContext.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebProcessPool.h"
#include "net/web/WebServer.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Numbers of string lists, read through Text. An item number in the code below means something
// only together with its list, so changing either one changes the text shown.
constexpr int16_t kListAnswers = 50;
constexpr int16_t kListCycles = 855;
constexpr int16_t kListLoad = 871;
constexpr int16_t kListNetwork = 401;

// GetIndexedString fills a length-prefixed string: text[0] holds the count and the characters
// start at text[1]. The 256 bytes fit the longest such string, and the zero fill makes the answer
// empty if nothing is written.
std::string Text(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string Label(int16_t item) { return Text(kListWatchLabels, item); }
// The yes and no words are items 7 and 8 of the answers list.
std::string Answer(bool yes) { return Text(kListAnswers, yes ? 7 : 8); }

// Bytes, or units of 1,024 from 10,240 bytes on.
std::string ByteSize(uint64_t bytes)
{
    // The division truncates: 10,239 is still shown in bytes, while 10,240 and 11,263 both show as
    // 10 units.
    if (bytes >= 10240)
        return std::to_string(bytes / 1024) + Text(kListWatchNames, 13);
    return std::to_string(bytes) + Text(kListWatchNames, 12);
}

// "^0" and "^1" replaced.
std::string Fill(std::string text, const std::string& first, const std::string& second)
{
    const std::string args[2] = { first, second };
    // Only the first occurrence of each marker is replaced, and a text without the marker stays as
    // it is. The markers may stand in either order: "^1/^0" with "5" and "9" gives "9/5". "^0"
    // goes first and the search for "^1" starts again at the beginning, so a first argument
    // containing "^1" would be altered too; the callers here pass numbers.
    for (int i = 0; i < 2; ++i) {
        const std::string marker = "^" + std::to_string(i);
        const size_t at = text.find(marker);
        if (at != std::string::npos)
            text.replace(at, marker.size(), args[i]);
    }
    return text;
}

// A whole number in groups of three digits, "### ##0".
std::string Grouped(uint64_t n)
{
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes in where the digits still to come are a multiple of three. For 1234567 that
        // is at i = 1 (six left) and i = 4 (three left), giving "1 234 567". Testing i keeps 123
        // from starting with a space.
        if (i && (digits.size() - i) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return out;
}

// The table's name between items 2 and 3 of the punctuation list, put after a record count. A
// number outside 1 to CodeTableCount() gives an empty suffix, so the count then stands alone.
std::string TableSuffix(int16_t table)
{
    if (table < 1 || table > CodeTableCount())
        return {};
    uint8_t name[256] = {};
    CodeTableName(table, name);
    return Text(kListPunctuation, 2) + std::string(reinterpret_cast<const char*>(name + 1), name[0]) +
           Text(kListPunctuation, 3);
}

// A listener process number above 0 counts as running. The web rows test this first and show "-"
// otherwise, without asking for the counters.
bool WebServerRuns() { return TheWebServer().listenerProcess > 0; }

// The last period's time and calls as "t ms/s (c calls)", "-" when both are 0.
std::string TimingText(uint64_t microseconds, uint64_t calls)
{
    if (microseconds == 0 && calls == 0)
        return "-";
    // The divisors take the period as three seconds, so both figures are per second: 4,500,000
    // microseconds and 10 calls give "1 500 ms/s (3 calls)". Both divisions truncate, so a small
    // nonzero measure can read 0 where "-" means nothing was measured.
    return Grouped(microseconds / 3000) + " ms/s (" + std::to_string(calls / 3) + " calls)";
}

// Indexed by the watch item's number, the same index RuntimeWatchValue uses for the network call
// statistics. The order must therefore follow those counters, and the bound 34 is repeated in
// RuntimeWatchLabel.
const char* const kNetCallNames[34] = {
    "c_Init", "c_Idle", "c_DeInit", "c_Publish", "c_unPublish", "c_Listen", "c_SelectAddr", "c_FindAddr",
    "c_Open", "c_Close", "c_Read", "c_Write", "c_SetOption", "c_GetOption", "c_AltListen", "c_AltIdle",
    "c_AltClose", "c_AltRead", "c_AltWrite", "c_somethingToRead", "c_endWrite", "c_AltPublish",
    "c_AltUnpublish", "c_WriteBegin", "c_AltOpen", "c_InetInterfaceInfo", "c_LoadTCPIPNetworkShortcuts",
    "c_OpenBroadcast", "c_CloseBroadcast", "c_DoBroadcast", "c_ReadBroadcast", "c_ReadBroadcastZones",
    "c_ToggleReject", "c_AltOpen",
};
// Indexed like the scheduler meter's categories; the bound 7 is repeated in RuntimeWatchLabel.
const char* const kSchedulerPhaseNames[7] = {
    "sch_Sheduler", "sch_Process", "sch_System", "sch_Network", "sch_DirectUpdate", "sch_ToolBar", "sch_KillTask",
};

// Local and interprocess variables get their prefix from the punctuation list; any other scope
// shows the bare name. The length byte is capped at 31 characters.
std::string VariableName(const VariableRef& ref)
{
    std::string prefix;
    if (ref.scope == kScopeLocal)
        prefix = Text(kListPunctuation, 12);
    else if (ref.scope == kScopeInterprocess)
        prefix = Text(kListPunctuation, 39);
    const uint8_t n = std::min<uint8_t>(ref.name[0], 31);
    return prefix + std::string(reinterpret_cast<const char*>(ref.name + 1), n);
}

// Kind 1 names a set, 2 a named selection and 3 a variable, the same kinds InsertDestinationChild
// turns into a child row. A destination of kind 3 without a variable shows just its leading text.
std::string DestinationText()
{
    const QueryDestination& d = ProcessQueryDestination();
    switch (d.kind) {
    case 1: return Text(kListWatchNames, 26) + d.name;
    case 2: return Text(kListWatchNames, 27) + d.name;
    case 3:
        return Text(kListWatchNames, 28) +
               (d.variable ? VariableName(*static_cast<const VariableRef*>(d.variable)) : std::string());
    default: return Text(kListWatchNames, 25);
    }
}

std::string WebFileToSend()
{
    const WebProcess* web = CurrentWebProcess();
    // Both the handle and the pointer it holds are tested, since the bytes are reached through the
    // two.
    if (!web || !web->pendingPage || !*web->pendingPage)
        return {};
    const int32_t size = TbHandleGetSize(web->pendingPage);
    const char* bytes = reinterpret_cast<const char*>(*web->pendingPage);
    // The text ends at the first zero byte or at the handle's size, whichever comes first, so it
    // need not be terminated. Clamping at 0 keeps a negative size from becoming a huge size_t.
    return std::string(bytes, strnlen(bytes, size_t(std::max(size, 0))));
}

}  // namespace

// Answers false for a kind it has no label for, leaving out untouched. Semaphores, sets and named
// selections have no case here, though RuntimeWatchValue gives their values. The flags matter only
// to the cache kinds, which are handed on before the switch.
bool RuntimeWatchLabel(const AWatchInfoItem& item, std::string& out, int16_t flags)
{
    if (item.Kind() >= 30 && item.Kind() <= kWatchLastCacheKind)
        return CacheWatchLabel(item, out, flags);
    switch (item.Kind()) {
    case 13: out = Label(1); return true;
    case 14: out = Label(2); return true;
    case 15: out = Label(13); return true;
    case 16: out = Label(3); return true;
    case 17: out = Label(4); return true;
    case 22: out = Label(7); return true;
    case 23: out = Label(8); return true;
    case 24: out = Label(10); return true;
    case 25: out = Label(11); return true;
    case 26: out = Label(9); return true;
    case 27: out = Label(12); return true;
    case 28: out = Label(14); return true;
    case kWatchDebug: out = Label(item.Number() == 1 ? 20 : 19); return true;
    case kWatchTimeInComm: {
        const int32_t i = item.Number();
        // A number outside the table leaves the bare "Time in: " instead of reading past the
        // names.
        out = std::string("Time in: ") + (i >= 0 && i < 34 ? kNetCallNames[i] : "");
        return true;
    }
    case kWatchSchedulerTime: {
        const int32_t i = item.Number();
        out = std::string("Time in: ") + (i >= 0 && i < 7 ? kSchedulerPhaseNames[i] : "");
        return true;
    }
    case 48: out = Label(15); return true;
    case 49: out = Label(16); return true;
    case kWatchWebNumHits: out = Label(17); return true;
    case 51: out = Label(18); return true;
    default: return false;
    }
}

// True means the kind is handled here, even when the value stays empty, as for a set that no
// longer exists; false means the kind is unknown. The web hits have a label but no case here,
// because their text needs the previous sample, which WebHitsText takes from its caller.
bool RuntimeWatchValue(const AWatchInfoItem& item, const RunContext* frame, std::string& out, int16_t flags)
{
    (void)frame;
    out.clear();
    if (item.Kind() >= 30 && item.Kind() <= kWatchLastCacheKind)
        return CacheWatchValue(item, out, flags);
    switch (item.Kind()) {
    case kWatchSemaphore: {
        const std::string name = item.Name();
        const int32_t at = TheSemaphoreList().FindByName(name);
        const int16_t owner = at >= 0 ? TheSemaphoreList().At(at)->Owner() : int16_t(0);
        // Owner 0 stands for a semaphore that was not found, and the value then stays empty.
        // Otherwise the leading text is followed by the owning process's name, if that process has
        // a record.
        if (owner > 0) {
            out = Text(kListWatchNames, 7);
            if (const TaskUserBasic* record = TaskUserAt(owner))
                out.append(reinterpret_cast<const char*>(record->name + 1), std::min<uint8_t>(record->name[0], 31));
        }
        return true;
    }
    case kWatchSet: {
        const std::string name = item.Name();
        if (!FindSet(name))
            return true;
        out = std::to_string(CountRecordsInNamedSet(name)) + Text(kListWatchNames, 8) + TableSuffix(SetTable(name));
        return true;
    }
    case kWatchNamedSelection: {
        Handle record = FindNamedSelection(item.Name());
        if (!record)
            return true;
        const NamedSelectionInfo info = NamedSelectionOf(record);
        out = std::to_string(info.count) + Text(kListWatchNames, 8) + TableSuffix(info.table);
        return true;
    }
    case 13:
        // No frame keeps an execution cycle code here: the value stays empty.
        return true;
    // Clamped before the cast, as a negative remainder would turn into an enormous unsigned size.
    case 14: out = ByteSize(uint64_t(std::max<intptr_t>(RemainingStackSpace(), 0))); return true;
    case 15: {
        AStack* chain = CurrentCallChain();
        // Without a call chain, or with a negative lowest mark, the value stays empty rather than
        // showing 0.
        if (chain && chain->LowestStack() >= 0)
            out = ByteSize(uint64_t(chain->LowestStack()));
        return true;
    }
    case 16: out = ByteSize(TbMemoryFree()); return true;
    case 17: out = Answer(InTransaction()); return true;
    case 22: out = Answer(ProcessRelationSwitches().allOneAutomatic); return true;
    case 23: out = Answer(ProcessRelationSwitches().allManyAutomatic); return true;
    case 24: out = std::to_string(CurrentEngineProcess().triggerStack.size()); return true;
    case 25: out = WebFileToSend(); return true;
    case 26: out = DestinationText(); return true;
    case 27: out = std::to_string(QueryLimit()); return true;
    case 28: {
        const ABreakManager* manager = TheBreakManager();
        const int32_t idle = manager ? manager->IdleRate() : 0;
        // The idle rate falls into four bands: up to 1, 2 to 5, 6 to 20, and above 20, for items 1
        // to 4. A rate of 7 picks item 3; with no break manager the rate counts as 0 and picks
        // item 1.
        out = Text(kListLoad, idle <= 1 ? 1 : idle <= 5 ? 2 : idle <= 20 ? 3 : 4);
        return true;
    }
    case kWatchDebug:
        out = item.Number() == 1 ? std::string("N/A") : ByteSize(std::min(PhysicalMemorySize(), kPhysicalMemoryLimit));
        return true;
    case kWatchTimeInComm: {
        const int32_t i = item.Number();
        const NetCallStatistics& s = TheNetCallStatistics();
        // Reads the snapshot arrays, so the row shows a completed sample; a number out of range
        // shows "-".
        out = i >= 0 && i < kNetSelectorCount ? TimingText(s.snapshotMicroseconds[i], s.snapshotCalls[i]) : "-";
        return true;
    }
    case kWatchSchedulerTime: {
        const int32_t i = item.Number();
        const ActivityMeter& m = SchedulerMeter();
        out = i >= 0 && i < ActivityMeter::kCategories ? TimingText(m.snapshotTimes[i], m.snapshotCounts[i]) : "-";
        return true;
    }
    case 48: {
        if (!WebServerRuns()) {
            out = "-";
            return true;
        }
        int32_t count = 0, percentage = 0;
        GetWebCacheUsage(&count, &percentage);
        // The percentage fills "^0" and the count "^1", the reverse of the order in which
        // GetWebCacheUsage delivers them.
        out = Fill(Text(kListNetwork, 27), std::to_string(percentage), std::to_string(count));
        return true;
    }
    case 49: {
        if (!WebServerRuns()) {
            out = "-";
            return true;
        }
        int32_t hits = 0, elapsed = 0;
        GetWebServerStatistics(&hits, &elapsed);
        uint8_t text[256] = {};
        // Only the elapsed time is used here; the hits have a row of their own.
        TimeToString(elapsed, text, 0);
        out.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        return true;
    }
    case 51: {
        if (!WebServerRuns()) {
            out = "-";
            return true;
        }
        int32_t current = 0, highest = 0;
        GetWebProcessCounts(&current, &highest);
        out = Fill(Text(kListNetwork, 33), std::to_string(current), std::to_string(highest));
        return true;
    }
    default:
        return false;
    }
}

// The three references are the caller's memory of the last sample and belong together, one set for
// each place showing the hits. The first call has nothing to compare with: it answers "-" and
// records a baseline. A stopped server clears shown, so the first call after a restart begins
// afresh.
std::string WebHitsText(bool& shown, uint32_t& shownTicks, int32_t& shownHits)
{
    if (!WebServerRuns()) {
        shown = false;
        return "-";
    }
    int32_t hits = 0, elapsed = 0;
    GetWebServerStatistics(&hits, &elapsed);
    const uint32_t now = TbTicksGet();
    std::string text = "-";
    if (shown) {
        // Unsigned subtraction gives the right interval even when the tick counter wraps between
        // two calls.
        const uint32_t ticks = now - shownTicks;
        // A tick is a sixtieth of a second: 30 new hits over 120 ticks are 30 / 2 s, shown as
        // "15.0". Two calls within the same tick give 0.0 instead of dividing by zero.
        const double perSecond = ticks ? double(hits - shownHits) / (double(ticks) * 0.016666668) : 0.0;
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", perSecond);
        text = Fill(Text(kListNetwork, 28), std::to_string(hits), rate);
    }
    // Stored at every call with the server running, so the rate covers the time since the previous
    // draw, not since the server started.
    shown = true;
    shownTicks = now;
    shownHits = hits;
    return text;
}

// Switches both meters behind the "Time in" rows together. They are shared objects, so the setting
// holds for every reader of them, not for one pane.
void SetRuntimeMeasures(bool on)
{
    TheNetCallStatistics().enabled = on;
    SchedulerMeter().measuring = on;
}

// --- The query destination's child ---------------------------------------------------

bool AWatchInfoItem::IsExpandable(const RunContext* frame)
{
    (void)frame;
    // Asks the live destination, so the same row can gain or lose its expandability as the process
    // changes where its queries go. Kind 0 has nothing to show below it.
    return Kind() == 26 && ProcessQueryDestination().kind != 0;
}

namespace {

// Adds the destination as an ordinary watch item under the row, so the set, selection or variable
// shows its own value there. Kind 3 without a variable adds nothing.
void InsertDestinationChild(AWatchPane& pane, int32_t row)
{
    const QueryDestination& d = ProcessQueryDestination();
    if (d.kind == 1 || d.kind == 2) {
        AWatchInfoItem child(d.kind == 1 ? kWatchSet : kWatchNamedSelection, AWatchInfoItem::kName80);
        child.SetName(d.name);
        pane.InsertWatchItem(row, -1, child);
    } else if (d.kind == 3 && d.variable) {
        const VariableRef& ref = *static_cast<const VariableRef*>(d.variable);
        // One length byte and up to 31 characters; the cap keeps the copy within the 32 bytes.
        uint8_t name[32] = {};
        name[0] = std::min<uint8_t>(ref.name[0], 31);
        std::memcpy(name + 1, ref.name + 1, name[0]);
        if (ref.scope == kScopeLocal) {
            // A local variable is identified by its call frame as well as its name, since several
            // frames may hold a local of the same name.
            AWatchLocalVariable child(name, ref.callFrame);
            pane.InsertWatchItem(row, -1, child);
        } else {
            AWatchVariable child(ref.scope == kScopeInterprocess ? kWatchInterprocessVariable : kWatchProcessVariable,
                                 name);
            pane.InsertWatchItem(row, -1, child);
        }
    }
}

}  // namespace

void AWatchInfoItem::Expand(AWatchPane& pane, int32_t row)
{
    if (Kind() != 26)
        return;
    // Old children go first, so expanding again, as Refresh does, replaces the child instead of
    // adding a second one.
    pane.DeleteRowChildren(row);
    InsertDestinationChild(pane, row);
}

void AWatchInfoItem::Collapse(AWatchPane& pane, int32_t row)
{
    if (Kind() == 26)
        pane.DeleteRowChildren(row);
}

// The destination may have changed since the last refresh, so an expanded row has its child made
// anew, whatever rebuild says. A collapsed row is left without children. The answer is false for
// kind 26, expanded or not, and true for the other kinds, which have no children to renew.
bool AWatchInfoItem::Refresh(AWatchPane& pane, int32_t row, bool rebuild, const TreeItemDesc& desc)
{
    (void)rebuild;
    if (Kind() != 26)
        return true;
    if (desc.flags & kTreeItemExpanded)
        Expand(pane, row);
    return false;
}
