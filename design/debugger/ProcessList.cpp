/*
 * Shows the processes as a list in which each row opens to a trace of processor use and a meter.
 * SampleAt turns the growth of each process's tick counter into a rate per second, stores it with
 * the state in a ring, and sets the meter; drawing and the read-out work from those stored values.
 * Processes count from 1, and process n owns scope n - 1, meter n - 1 and the rows 2n - 1 and 2n,
 * so AddProcessRows must extend the three vectors together. Clicks and drawing rely on the same
 * row heights, and commands pass ProcessCommandAllowed before they are carried out.
 */
#include "design/debugger/ProcessList.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VControl.h"
#include "language/runtime/LanguageProcess.h"
#include "net/web/WebServer.h"
#include "support/services/RemainingHelperServices.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cstring>

namespace {

// A Pascal string holds its length in byte 0 and its characters from byte 1. The zeroed buffer
// gives an empty result if the call leaves it untouched.
std::string IndexedText(int16_t list, int16_t item)
{
    Str255 text = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void DrawText(const std::string& text, int16_t h, int16_t v)
{
    Str255 p = {};
    // The length must fit in one byte, so longer text is cut at 255 characters. TextWidth cuts at
    // the same point, which keeps measured and drawn text equal.
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    TbPenSetLocation(h, v);
    TbTextDrawPascal(p);
}

int16_t TextWidth(const std::string& text)
{
    return TbTextMeasureBytes(text.data(), 0, int16_t(std::min<size_t>(text.size(), 255)));
}

// A colour code of the look handler (0x00BBGGRR) as a colour of the port.
RGBColor LookColor(int32_t code)
{
    const int32_t c = GetCurrentLookColor(code);
    // A negative result is taken as black, so its sign bits are not read as colour parts.
    const uint32_t v = c < 0 ? 0 : uint32_t(c);
    // Multiplying by 0x101 spreads 8 bits over 16: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF, so
    // full brightness stays full. Red is the lowest byte.
    return RGBColor { uint16_t((v & 0xFF) * 0x101), uint16_t(((v >> 8) & 0xFF) * 0x101),
                      uint16_t(((v >> 16) & 0xFF) * 0x101) };
}

// The colour of a state on the oscilloscope: running 11 to waiting for a flag 15,
// paused 16, hidden 18.
int32_t StateColorCode(int16_t state)
{
    if (state >= kProcessExecuting && state <= kProcessPaused)
        return 11 + state;
    return state == kProcessHidden ? 18 : 0;
}

bool ProcessAlive(int16_t n)
{
    const int16_t state = ProcessState(n);
    return state != kProcessEnded && state != kProcessNoSuch;
}

std::string ProcessName(int16_t n)
{
    const TaskUserBasic* record = TaskUserAt(n);
    if (!record)
        return std::string();
    // The length byte is held to 31 so that a bad length cannot read far past the name.
    return std::string(reinterpret_cast<const char*>(record->name + 1), std::min<uint8_t>(record->name[0], 31));
}

// The hook may be unset; that counts as not compiled.
bool Compiled() { return gDebuggerCompiledMode && gDebuggerCompiledMode(); }

// 0 for an entry without a live process.
uint32_t ProcessSerial(int16_t n)
{
    const taskuser* record = LiveTaskUser(n);
    return record ? record->serialNumber : 0;
}

// Zero stands for no listener, the value ProcessCommandAllowed tests before it compares process
// numbers.
int16_t WebListener()
{
    const int16_t n = TheWebServer().listenerProcess;
    return n > 0 ? n : 0;
}

// Told to stop: the language state and the record both carry the request, and a
// waiting or paused process is woken to read it.
void AbortProcess(int16_t n)
{
    // Both requests are set before the wake-up calls below, so a process that runs again finds
    // them already there.
    if (LanguageProcessState* language = LanguageProcessOf(n, false))
        language->abortRequested = true;
    if (taskuser* record = LiveTaskUser(n))
        record->abortRequested = 1;
    // The three calls undo the three ways a process can be held: a delay, a wait for a flag and a
    // pause. Leaving one out could keep the process from reaching the point where it reads the
    // request.
    DelayProcess(n, 0);
    ClearFlagWait(n);
    ResumeProcess(n);
}

} // namespace

// Reads the sample taken back steps before the newest one, with 0 as the newest. Returns false and
// leaves the outputs alone when the history does not reach that far.
bool TROscilloscope::Sample(int32_t back, int16_t* state, int32_t* rate) const
{
    const int32_t count = int32_t(states.size());
    if (back < 0 || back >= count || position < 1)
        return false;
    // position counts from 1 and names the newest sample, so stepping back may pass the start of
    // the ring and wrap to its end. With 5 samples, position 2 and back 3, at is -2, then 3.
    int32_t at = position - 1 - back;
    while (at < 0)
        at += count;
    *state = int16_t(states[size_t(at)]);
    *rate = size_t(at) < rates.size() ? rates[size_t(at)] : 0;
    return true;
}

// Adds the newest sample. The vectors grow until they hold kProcessHistorySize entries, after
// which each push overwrites the oldest. States and rates must be written together, as Sample
// reads both at one index.
void TROscilloscope::Push(uint16_t state, int32_t rate)
{
    // Position 0 means nothing has been pushed; after the last slot it returns to 1, not 0.
    position = int16_t(position >= kProcessHistorySize ? 1 : position + 1);
    const size_t at = size_t(position - 1);
    if (states.size() <= at) {
        states.push_back(state);
        rates.push_back(rate);
    } else {
        states[at] = state;
        rates[at] = rate;
    }
}

// The meter keeps room at the bottom for the percentage, and each pair takes 4 pixels. A height of
// 22 gives no pair, 23 gives one and 27 gives two, matching the positions used in DrawDetailRow.
int16_t TRLed::PairCount(int16_t height) { return height > 22 ? int16_t((height - 23) / 4 + 1) : int16_t(0); }

// Scales a rate to a number of lit pairs. The result stops at count - 1 because it also serves as
// the index of the peak pair, which must be one that is drawn.
int16_t TRLed::LitPairs(int32_t rate, int32_t total, int16_t count)
{
    if (count <= 0)
        return 0;
    // A total below 60 ticks a second is raised to 60, so a lone process using 6 ticks shows as a
    // tenth of the meter rather than a full one. It also rules out a division by zero.
    total = std::max<int32_t>(total, 60);
    // The product is made in 64 bits to avoid overflow. With 10 pairs, a rate of 30 and a total of
    // 60, 5 are lit; a rate of 60 gives 10, which is cut to 9.
    const int32_t lit = int32_t(int64_t(count) * std::max<int32_t>(rate, 0) / total);
    return int16_t(std::min<int32_t>(lit, count - 1));
}

std::string TRLed::PercentText(int32_t rate, int32_t total)
{
    // The same floor as in LitPairs, so that the number and the lit pairs agree. A rate of 30 in a
    // total of 120 reads 25 %.
    total = std::max<int32_t>(total, 60);
    const int64_t percent = std::clamp<int64_t>(int64_t(rate) * 100 / total, 0, 100);
    return std::to_string(percent) + " %";
}

// Holds the highest level for a while after the rate drops. The hold is measured in calls, one for
// each drawing of the meter: the eleventh call after the peak was set takes the current level,
// even if it is lower.
int16_t TRLed::NotePeak(int16_t lit)
{
    ++redrawsSincePeak;
    if (lit > peak || redrawsSincePeak > 10) {
        peak = lit;
        redrawsSincePeak = 0;
    }
    return peak;
}

// Steps the tip through its states: 0 pointer away, 1 waiting, 2 shown, 3 timed out. State 3 lasts
// until the pointer leaves, so the tip does not come back under a resting pointer. Returns true
// when the tip appears or disappears, which is when a redraw is needed.
bool TRLed::TrackTip(bool over, uint32_t now, uint32_t delay)
{
    const bool wasShown = tipState == 2;
    if (!over) {
        tipState = 0;
    } else if (tipState == 0) {
        tipState = 1;
        // tipStart is set again on each change to 1 or 2, so the wait and the showing time are
        // measured separately. The unsigned differences stay right when the tick counter wraps.
        tipStart = now;
    } else if (tipState == 1 && now - tipStart >= delay) {
        tipState = 2;
        // From here the tip stays for ten times the delay that came before it.
        tipStart = now;
    } else if (tipState == 2 && now - tipStart >= 10 * delay) {
        tipState = 3;
    }
    return wasShown != (tipState == 2);
}

// Decides from the given facts alone, without asking the scheduler. An ended process, the current
// one, a number below 1 and a command outside the known range are refused first, whatever the
// command.
bool ProcessCommandAllowed(const ProcessCommandFacts& f, int16_t command)
{
    const int16_t n = f.process;
    if (n <= 0 || n == f.current || f.ended || command < kProcessPauseCommand || command > kProcessAbortCommand)
        return false;
    // A special process number of 0 means there is none, so each comparison first checks for that.
    const bool design = f.designProcess != 0 && n == f.designProcess;
    const bool cache = f.cacheManagerProcess != 0 && n == f.cacheManagerProcess;
    const bool keyProcess = f.keyInterruptProcess != 0 && n == f.keyInterruptProcess;
    switch (command) {
    // Hide, show and front return here and so skip the last test: process 2 and the web listener
    // accept them, while process 1 refuses hiding.
    case kProcessHideCommand: return n != 1 && !design;
    case kProcessShowCommand: return !design;
    case kProcessFrontCommand: return true;
    // Tracing is refused in compiled mode, but process 1 may be traced, unlike the commands in the
    // default case.
    case kProcessTraceCommand:
        if (design || keyProcess || cache || f.compiled)
            return false;
        break;
    default:
        // Covers pause, resume and abort. They need an interruptible process; the key interrupt
        // process refuses pause and resume but accepts abort.
        if (n == 1 || design || cache || !f.interruptible || (command != kProcessAbortCommand && keyProcess))
            return false;
        break;
    }
    return n != 2 && !(f.webListenerProcess != 0 && n == f.webListenerProcess);
}

TRPlugIn::TRPlugIn() : AView("TRPlugIn", "TRpl"_os) {}

TRPlugIn::~TRPlugIn() = default;

bool TRPlugIn::Create(ConstStringPtr, const AItemRecord*)
{
    // The trace takes the width left between the first column and the meter. A view too narrow for
    // both gets a width of 0, not a negative one. SetBounds must use the same formula.
    fScopeWidth = int16_t(std::max(0, fBounds.right - fBounds.left - fWidthMargin - kProcessFirstColumn -
                                          kProcessMeterColumn));
    // Starts the clock now, so the first sample covers the time since the view was made.
    fLastSample = TbTicksGet();
    AddProcessRows();
    return true;
}

void TRPlugIn::SetBounds(const TbRect& rect, bool redraw)
{
    AView::SetBounds(rect, redraw);
    fScopeWidth = int16_t(std::max(0, rect.right - rect.left - fWidthMargin - kProcessFirstColumn -
                                          kProcessMeterColumn));
}

// Brings the rows, scopes and meters up to the current process count. It can be called repeatedly,
// as it starts after the last process already added.
void TRPlugIn::AddProcessRows()
{
    // Rows are only added: an ended process keeps its rows.
    const int16_t count = ProcessCount();
    for (int16_t n = int16_t(fProcessCount + 1); n <= count; ++n) {
        TRElemRowSuiveur row;
        // The process field counts from 0, although the functions here take numbers from 1.
        row.process = int16_t(n - 1);
        row.processRow = 1;
        row.lastState = ProcessState(n);
        fRows.push_back(row);
        // The same row is added again as the detail row, so process n has its own row at index 2n
        // - 2 and its detail at 2n - 1.
        row.processRow = 0;
        fRows.push_back(row);
        TROscilloscope scope;
        scope.process = int16_t(n - 1);
        scope.processesWhenMade = count;
        // The counter is taken as the baseline, so ticks used before the row existed do not appear
        // as a burst in the first sample.
        scope.previousCounter = ProcessTicks(n, nullptr);
        scope.serial = ProcessSerial(n);
        fScopes.push_back(std::move(scope));
        TRLed meter;
        meter.process = int16_t(n - 1);
        fMeters.push_back(meter);
    }
    // The count does not shrink, in step with rows that are never removed, so indexes up to it
    // stay valid in all three vectors.
    fProcessCount = std::max(fProcessCount, count);
}

// Rows count from 1 here and the selected one is a process row: row 5 gives (5 + 1) / 2 = 3. Zero
// means no selection.
int16_t TRPlugIn::GetSelectedProcess() const { return fSelectedRow > 0 ? int16_t((fSelectedRow + 1) / 2) : 0; }

// A number out of range leaves the present selection as it is.
void TRPlugIn::SelectProcess(int16_t n)
{
    if (n < 1 || n > fProcessCount)
        return;
    for (auto& row : fRows)
        row.selected = 0;
    fSelectedRow = int16_t(2 * n - 1);
    fRows[size_t(fSelectedRow - 1)].selected = 1;
    Invalidate();
}

// A higher value means shorter intervals: 0 samples about every 3 seconds and 1 every 2, while 2
// and above stay at 1 second.
void TRPlugIn::SetSpeed(int32_t value) { fInterval = std::max<int32_t>(1, 3 - value); }

// Collects the facts afresh on each call, since processes may have ended or changed roles since
// the last one.
bool TRPlugIn::CanDoCommand(int16_t n, int16_t command) const
{
    ProcessCommandFacts f;
    f.process = n;
    f.current = CurrentProcessNumber();
    f.ended = n < 1 || n > ProcessCount() || !ProcessAlive(n);
    f.designProcess = TheRemainingHelperServices().DesignProcess();
    f.keyInterruptProcess = GetKeyInterruptProcess();
    f.cacheManagerProcess = gCacheManagerProcessNumber;
    f.webListenerProcess = WebListener();
    f.compiled = Compiled();
    return ProcessCommandAllowed(f, command);
}

bool TRPlugIn::DoCommand(int16_t command)
{
    const int16_t n = GetSelectedProcess();
    // The test is repeated here even if the caller made it earlier. With no selection n is 0,
    // which is refused.
    if (!CanDoCommand(n, command))
        return false;
    switch (command) {
    case kProcessPauseCommand: PauseProcess(n); break;
    case kProcessResumeCommand: ResumeProcess(n); break;
    case kProcessTraceCommand: TraceProcess(2, n); break;
    case kProcessHideCommand: HideProcess(n); break;
    case kProcessShowCommand: ShowProcess(n); break;
    case kProcessFrontCommand: BringProcessToFront(n); break;
    case kProcessAbortCommand: AbortProcess(n); break;
    default: return false;
    }
    Invalidate();
    return true;
}

void TRPlugIn::Sample() { SampleAt(TbTicksGet()); }

void TRPlugIn::SampleAt(uint32_t now)
{
    // Unsigned subtraction keeps the interval right across a wrap of the tick counter.
    const uint32_t ticks = now - fLastSample;
    if (ticks <= uint32_t(fInterval) * 60)
        return;
    // Whole seconds at 60 ticks each: 200 ticks give 3. The minimum of 1 keeps the division below
    // from failing.
    fElapsed = std::max<int32_t>(1, int32_t(ticks / 60));
    fLastSample = now;
    fTotal = 0;
    // Must come before the loop, which takes references into the vectors; growing them later would
    // leave those references dangling.
    AddProcessRows();
    for (int16_t n = 1; n <= fProcessCount; ++n) {
        TROscilloscope& scope = fScopes[size_t(n - 1)];
        TRLed& meter = fMeters[size_t(n - 1)];
        const uint32_t counter = ProcessTicks(n, nullptr);
        const int16_t state = ProcessState(n);
        TRElemRowSuiveur& row = fRows[size_t(2 * n - 2)];
        // A different serial number means the entry was reused. An ended process gives 0 and keeps
        // its old history on view.
        if (const uint32_t serial = ProcessSerial(n); serial != 0 && serial != scope.serial) {
            // The entry holds a process started since: its history starts now.
            scope.states.clear();
            scope.rates.clear();
            scope.position = 0;
            scope.serial = serial;
            // Makes the use in this first sample 0 instead of the difference between two unrelated
            // counters.
            scope.previousCounter = counter;
        }
        if (ProcessAlive(n)) {
            // A counter that went back (an entry taken by a new process) counts from 0.
            const int64_t used = counter >= scope.previousCounter ? int64_t(counter - scope.previousCounter) : 0;
            // The rate is ticks per second, so 90 ticks used over 3 seconds give 30. The cap also
            // keeps the multiplication by 30 in DrawDetailRow within 32 bits.
            const int32_t rate = int32_t(std::min<int64_t>(used / fElapsed, 1000000));
            // More seconds than the ring holds would only go round it again.
            for (int32_t second = 0; second < std::min<int32_t>(fElapsed, kProcessHistorySize); ++second)
                scope.Push(uint16_t(state), rate);
            // The grid moves one pixel for each second, as the trace does, and repeats every 6
            // pixels, so the remainder is enough.
            scope.gridPhase = int16_t((scope.gridPhase + fElapsed) % 6);
            // The total is complete once the loop ends; the meters divide by it when they are
            // drawn.
            fTotal += rate;
            meter.rate = rate;
        } else {
            // An ended process gets no new samples, so its trace stands still while its meter
            // falls to 0.
            meter.rate = 0;
        }
        row.lastState = state;
        scope.previousCounter = counter;
    }
    Invalidate();
}

// Opens or closes one process, or every one when all is set, in which case n is ignored. Both rows
// of a process carry the flag, and IsExpanded reads the first.
void TRPlugIn::Expand(int16_t n, bool open, bool all)
{
    for (int16_t k = 1; k <= fProcessCount; ++k)
        if (all || k == n) {
            fRows[size_t(2 * k - 2)].expanded = open ? 1 : 0;
            fRows[size_t(2 * k - 1)].expanded = open ? 1 : 0;
        }
    Invalidate();
}

bool TRPlugIn::IsExpanded(int16_t n) const
{
    return n >= 1 && n <= fProcessCount && fRows[size_t(2 * n - 2)].expanded != 0;
}

// Adds up the heights of the rows above, since each open process pushes the later ones down. An
// unknown number gives an empty rectangle.
TbRect TRPlugIn::ProcessRowRect(int16_t n) const
{
    int16_t top = fBounds.top;
    for (int16_t k = 1; k <= fProcessCount; ++k) {
        if (k == n)
            return TbRect { top, fBounds.left, int16_t(top + kProcessRowHeight), fBounds.right };
        top = int16_t(top + kProcessRowHeight + (IsExpanded(k) ? kProcessDetailHeight : 0));
    }
    return TbRect { 0, 0, 0, 0 };
}

// Finds the row under a point: 2k - 1 for the row of process k, 2k for its open detail, 0 for
// neither. So 5 is process 3 and 6 its detail. rowRect is left unchanged when the result is 0.
int16_t TRPlugIn::RowAt(TbPoint point, TbRect* rowRect) const
{
    int16_t top = fBounds.top;
    for (int16_t k = 1; k <= fProcessCount; ++k) {
        const int16_t detail = IsExpanded(k) ? kProcessDetailHeight : 0;
        const TbRect process { top, fBounds.left, int16_t(top + kProcessRowHeight), fBounds.right };
        const TbRect below { process.bottom, fBounds.left, int16_t(process.bottom + detail), fBounds.right };
        if (TbPointInRect(point, process)) {
            *rowRect = process;
            return int16_t(2 * k - 1);
        }
        if (detail && TbPointInRect(point, below)) {
            *rowRect = below;
            return int16_t(2 * k);
        }
        // For a closed process below has no height, so the next row follows directly. The steps
        // must match those in ProcessRowRect.
        top = below.bottom;
    }
    return 0;
}

// Empty for a closed process, which TrackMouse takes as no meter to point at. The position must
// match the box drawn in DrawDetailRow.
TbRect TRPlugIn::MeterRect(int16_t n) const
{
    if (!IsExpanded(n))
        return TbRect { 0, 0, 0, 0 };
    const TbRect row = ProcessRowRect(n);
    const int16_t left = int16_t(row.left + kProcessFirstColumn + fScopeWidth);
    return TbRect { row.bottom, left, int16_t(row.bottom + kProcessDetailHeight), int16_t(left + kProcessMeterColumn) };
}

// Empty for a closed process; TrackMouse uses that to end a read-out whose row was closed.
TbRect TRPlugIn::TraceRect(int16_t n) const
{
    if (!IsExpanded(n))
        return TbRect { 0, 0, 0, 0 };
    const TbRect row = ProcessRowRect(n);
    const int16_t left = int16_t(row.left + kProcessFirstColumn);
    return TbRect { row.bottom, left, int16_t(row.bottom + kProcessDetailHeight), int16_t(left + fScopeWidth) };
}

std::string TRPlugIn::ReadOutText() const
{
    if (fReadOutProcess < 1 || fReadOutProcess > fProcessCount)
        return std::string();
    // The newest sample lies 10 pixels left of the trace's right edge, one pixel a sample.
    const TbRect trace = TraceRect(fReadOutProcess);
    int16_t state = 0;
    int32_t rate = 0;
    // The distance from the newest sample is the number of samples to go back: with a right edge
    // at 300 and the line at 285, it is 5.
    if (!fScopes[size_t(fReadOutProcess - 1)].Sample(trace.right - 10 - fReadOutX, &state, &rate))
        return std::string();
    // List items count from 1 and states from 0, hence the added 1.
    return IndexedText(kProcessStateList, int16_t(state + 1));
}

// Needs to be called regularly, not just on movement, because the tips appear and vanish with
// time. It also follows a read-out begun in Click for as long as the button is down.
void TRPlugIn::TrackMouse(TbPoint point, uint32_t now)
{
    bool changed = false;
    if (fReadOutProcess) {
        const TbRect trace = TraceRect(fReadOutProcess);
        if (!TbButtonIsDown() || TbRectIsEmpty(trace)) {
            fReadOutProcess = 0;
            changed = true;
        } else {
            const int16_t x = std::clamp<int16_t>(point.h, trace.left, int16_t(trace.right - 10));
            changed = x != fReadOutX;
            fReadOutX = x;
        }
    }
    for (int16_t n = 1; n <= fProcessCount; ++n) {
        const TbRect meter = MeterRect(n);
        const bool over = IsVisible() && !TbRectIsEmpty(meter) && TbPointInRect(point, meter);
        // TrackTip stands before the || so that it runs for each meter; the other way round, one
        // change would stop the later meters from being updated.
        changed = fMeters[size_t(n - 1)].TrackTip(over, now, kTipDelayTicks) || changed;
    }
    if (changed)
        Invalidate();
}

std::string TRPlugIn::RowLabel(int16_t n) const { return " (" + std::to_string(n) + ") " + ProcessName(n); }

std::string TRPlugIn::RowStateText(int16_t n) const
{
    const int16_t state = ProcessState(n);
    const std::string text = ProcessAlive(n) && state >= 0 ? IndexedText(kProcessStateList, int16_t(state + 1))
                                                          : IndexedText(kProcessEndedList, kProcessEndedItem);
    // The counter holds ticks, so dividing by 60 gives the seconds used in all.
    return text + "  " + std::to_string(ProcessTicks(n, nullptr) / 60) + " s  ";
}

// A press in a detail row can start a read-out, one at the left edge of a process row opens or
// closes it, and one elsewhere on that row selects it. With the option key the change applies to
// all processes.
void TRPlugIn::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    if (mouseUp)
        return;
    TbRect row {};
    const int16_t at = RowAt(point, &row);
    if (at == 0)
        return;
    const int16_t n = int16_t((at + 1) / 2);
    if (at % 2 == 0) {
        // A press on the oscilloscope starts its read-out there.
        const TbRect trace = TraceRect(n);
        if (TbPointInRect(point, trace)) {
            fReadOutProcess = n;
            fReadOutX = std::clamp<int16_t>(point.h, trace.left, int16_t(trace.right - 10));
            Invalidate();
        }
        return;
    }
    if (point.h < row.left + 24) {
        Expand(n, !IsExpanded(n), (modifiers & kModifierOption) != 0);
        return;
    }
    SelectProcess(n);
}

// Opens or closes a process from anywhere on its row. False for a detail row or empty space tells
// the caller that nothing was done.
bool TRPlugIn::DoubleClick(TbPoint point, int16_t modifiers)
{
    TbRect row {};
    const int16_t at = RowAt(point, &row);
    if (at == 0 || at % 2 == 0)
        return false;
    const int16_t n = int16_t((at + 1) / 2);
    Expand(n, !IsExpanded(n), (modifiers & kModifierOption) != 0);
    return true;
}

void TRPlugIn::DrawContent()
{
    TbPenReset();
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(fBounds);
    TbTextSetFont(kItemDefaultFont);
    TbTextSetSize(10);
    for (int16_t n = 1; n <= fProcessCount; ++n) {
        const TbRect row = ProcessRowRect(n);
        // Rows run downwards, so once one starts below the view the rest do too.
        if (row.top >= fBounds.bottom)
            break;
        DrawProcessRow(n, row);
        if (IsExpanded(n)) {
            const TbRect detail { row.bottom, row.left, int16_t(row.bottom + kProcessDetailHeight), row.right };
            DrawDetailRow(n, detail);
        }
    }
    // The frame comes last so that the rows do not paint over it.
    TbForeColorSet(RGBColor { 0x8000, 0x8000, 0x8000 });
    TbRectFrame(fBounds);
    TbForeColorSet(RGBColor { 0, 0, 0 });
}

void TRPlugIn::DrawProcessRow(int16_t n, const TbRect& row)
{
    const bool selected = fSelectedRow == 2 * n - 1;
    if (selected) {
        TbForeColorSet(RGBColor { 0x3000, 0x6000, 0xC000 });
        TbRectPaint(row);
    }
    // The disclosure triangle: right for a closed row, down for an open one.
    TbForeColorSet(selected ? RGBColor { 0xFFFF, 0xFFFF, 0xFFFF } : RGBColor { 0x4000, 0x4000, 0x4000 });
    const int16_t x = int16_t(row.left + 6), y = int16_t(row.top + 5);
    // Five lines, each 2 pixels shorter than the one before, fill the triangle: horizontal ones
    // for an open row, vertical ones for a closed row.
    for (int16_t i = 0; i < 5; ++i) {
        if (IsExpanded(n)) {
            TbPenSetLocation(int16_t(x + i), int16_t(y + 2 + i));
            TbLineDrawToPoint(int16_t(x + 9 - i), int16_t(y + 2 + i));
        } else {
            TbPenSetLocation(int16_t(x + 2 + i), int16_t(y + i));
            TbLineDrawToPoint(int16_t(x + 2 + i), int16_t(y + 9 - i));
        }
    }
    // The state mark in the state's colour (grey once ended).
    const int16_t state = ProcessState(n);
    TbForeColorSet(ProcessAlive(n) ? LookColor(StateColorCode(state)) : RGBColor { 0x8000, 0x8000, 0x8000 });
    TbOvalPaint(TbRect { int16_t(row.top + 5), int16_t(row.left + 22), int16_t(row.top + 15), int16_t(row.left + 32) });
    // White text keeps the label readable on the blue of a selected row.
    TbForeColorSet(selected ? RGBColor { 0xFFFF, 0xFFFF, 0xFFFF } : RGBColor { 0, 0, 0 });
    DrawText(RowLabel(n), int16_t(row.left + kProcessFirstColumn), int16_t(row.bottom - 6));
    const std::string right = RowStateText(n);
    // The text is measured first so that it can end 4 pixels from the right edge.
    DrawText(right, int16_t(row.right - 4 - TextWidth(right)), int16_t(row.bottom - 6));
    TbForeColorSet(RGBColor { 0, 0, 0 });
}

void TRPlugIn::DrawDetailRow(int16_t n, const TbRect& row)
{
    // The connecting line under the disclosure triangle.
    TbForeColorSet(RGBColor { 0x8000, 0x8000, 0x8000 });
    TbPenSetLocation(int16_t(row.left + 10), row.top);
    TbLineDrawToPoint(int16_t(row.left + 10), int16_t(row.bottom - 4));
    const TROscilloscope& scope = fScopes[size_t(n - 1)];
    // This rectangle must equal TraceRect for the same process, or the read-out would name a
    // different sample from the one under its line.
    const TbRect trace { row.top, int16_t(row.left + kProcessFirstColumn), row.bottom,
                         int16_t(row.left + kProcessFirstColumn + fScopeWidth) };
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbRectPaint(trace);
    // The grid of 6-pixel squares, moving left with the samples.
    TbForeColorSet(RGBColor { 0, 0x5000, 0 });
    // gridPhase runs from 0 to 5, so the first line lies within 6 pixels of the right edge.
    for (int16_t gx = int16_t(trace.right - 1 - scope.gridPhase); gx > trace.left; gx = int16_t(gx - 6)) {
        TbPenSetLocation(gx, trace.top);
        TbLineDrawToPoint(gx, int16_t(trace.bottom - 1));
    }
    for (int16_t gy = int16_t(trace.bottom - 1); gy > trace.top; gy = int16_t(gy - 6)) {
        TbPenSetLocation(trace.left, gy);
        TbLineDrawToPoint(int16_t(trace.right - 1), gy);
    }
    const int16_t baseline = int16_t(trace.bottom - 13);
    const int16_t newest = int16_t(trace.right - 10);
    if (!ProcessAlive(n) && scope.states.empty()) {
        TbForeColorSet(LookColor(10));
        DrawText("Not created yet", int16_t(trace.left + 6), int16_t(trace.top + 14));
    }
    int16_t previousY = baseline;
    // Draws from the newest sample leftwards, one pixel for each, until the trace is full or the
    // history ends.
    for (int32_t back = 0; newest - back > trace.left; ++back) {
        int16_t state = 0;
        int32_t rate = 0;
        if (!scope.Sample(back, &state, &rate))
            break;
        const int16_t x = int16_t(newest - back);
        // A rate of 60, a full second of use, stands 30 pixels above the baseline. Higher peaks
        // are cut one pixel below the top.
        const int16_t y = int16_t(std::max<int32_t>(trace.top + 1, baseline - rate * 30 / 60));
        TbForeColorSet(RGBColor { 0x4000, 0xFFFF, 0x4000 });
        // Each vertical stroke starts at the height of its newer neighbour, which joins the
        // samples into one line.
        TbPenSetLocation(x, previousY);
        TbLineDrawToPoint(x, y);
        previousY = y;
        // The state trace along the bottom.
        TbForeColorSet(LookColor(StateColorCode(state)));
        TbPenSetLocation(x, int16_t(trace.bottom - 5));
        TbLineDrawToPoint(x, int16_t(trace.bottom - 2));
        if (back == 0) {
            TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0 });
            TbOvalPaint(TbRect { int16_t(y - 2), int16_t(x - 2), int16_t(y + 2), int16_t(x + 2) });
        }
    }
    if (!ProcessAlive(n)) {
        TbForeColorSet(LookColor(0));
        DrawText(IndexedText(kProcessEndedList, kProcessEndedItem), int16_t(trace.left + 6), int16_t(trace.top + 14));
    }
    if (fReadOutProcess == n) {
        // The read-out: a grey line over the trace and the state at that moment.
        TbForeColorSet(RGBColor { 0xA000, 0xA000, 0xA000 });
        TbPenSetLocation(fReadOutX, trace.top);
        TbLineDrawToPoint(fReadOutX, int16_t(trace.bottom - 1));
        const std::string text = ReadOutText();
        if (!text.empty()) {
            const int16_t width = int16_t(TextWidth(text) + 8);
            // The label goes right of the line, or left of it when it would pass the edge of the
            // trace.
            const int16_t left = fReadOutX + 4 + width <= trace.right ? int16_t(fReadOutX + 4) : int16_t(fReadOutX - 4 - width);
            const TbRect r { int16_t(trace.top + 2), left, int16_t(trace.top + 18), int16_t(left + width) };
            TbForeColorSet(RGBColor { 0xE000, 0xE000, 0xE000 });
            TbRectPaint(r);
            TbForeColorSet(RGBColor { 0, 0, 0 });
            DrawText(text, int16_t(r.left + 4), int16_t(r.bottom - 4));
        }
    }
    // The meter: pairs of segments from 20 pixels above the bottom, lit to the rate.
    TRLed& meter = fMeters[size_t(n - 1)];
    const TbRect box { row.top, trace.right, row.bottom, int16_t(trace.right + kProcessMeterColumn) };
    const int16_t centre = int16_t((box.left + box.right) / 2);
    const int16_t pairs = TRLed::PairCount(int16_t(box.bottom - box.top));
    const int16_t lit = TRLed::LitPairs(meter.rate, fTotal, pairs);
    // Drawing changes the meter here: each call counts towards the end of the peak hold, so it
    // must be made once per redraw.
    const int16_t peak = meter.NotePeak(lit);
    for (int16_t k = 0; k < pairs; ++k) {
        const int16_t y = int16_t(box.bottom - 20 - 4 * k);
        // A held peak shows as a single pair above the lit ones: with 3 lit and a peak of 5, the
        // pairs 0, 1, 2 and 5 are bright.
        const bool on = k < lit || k == peak;
        TbForeColorSet(on ? RGBColor { 0, 0xFFFF, 0 } : RGBColor { 0, 0x4000, 0 });
        TbRectPaint(TbRect { int16_t(y - 2), int16_t(centre - 12), y, int16_t(centre - 2) });
        TbRectPaint(TbRect { int16_t(y - 2), int16_t(centre + 2), y, int16_t(centre + 12) });
    }
    TbForeColorSet(RGBColor { 0, 0, 0 });
    const std::string percent = TRLed::PercentText(meter.rate, fTotal);
    DrawText(percent, int16_t(centre - TextWidth(percent) / 2), int16_t(box.bottom - 5));
    // Drawn last, since the tip lies over the trace painted earlier.
    if (meter.tipState == 2) {
        // The tip left of the meter, over the oscilloscope's end.
        const std::string tip = "CPU Usage";
        const int16_t width = int16_t(TextWidth(tip) + 8);
        const TbRect r { int16_t(box.top + 4), int16_t(box.left - width - 2), int16_t(box.top + 20), int16_t(box.left - 2) };
        TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xE000 });
        TbRectPaint(r);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbRectFrame(r);
        DrawText(tip, int16_t(r.left + 4), int16_t(r.bottom - 4));
    }
}
