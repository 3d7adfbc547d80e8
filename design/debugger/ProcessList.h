// The process list of the runtime explorer: every process of the scheduler with its
// number, name, state and processor time, two rows each (the process's row and its
// detail row, open or closed). Each sample reads every process's time counter and
// state once per elapsed second into rings of the last 1,024 samples; an open detail
// row draws them as an oscilloscope and a meter of the process's share of the time.
// The pane also carries out the explorer's process commands on its selected process.
#pragma once

#include "forms/windows/ItemViews.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kProcessStateList = 205;
inline constexpr int16_t kProcessEndedList = 169;
inline constexpr int16_t kProcessEndedItem = 3;
inline constexpr int32_t kProcessHistorySize = 1024;
inline constexpr int16_t kProcessRowHeight = 20;
inline constexpr int16_t kProcessDetailHeight = 50;
inline constexpr int16_t kProcessFirstColumn = 40;
inline constexpr int16_t kProcessMeterColumn = 45;

// The explorer's process commands.
enum : int16_t {
    kProcessPauseCommand = 27,
    kProcessResumeCommand = 28,
    kProcessTraceCommand = 29,
    kProcessHideCommand = 30,
    kProcessShowCommand = 31,
    kProcessFrontCommand = 32,
    kProcessAbortCommand = 33,
};

// One row: the process's row or its detail row.
struct TRElemRowSuiveur {
    uint8_t expanded = 0;
    uint8_t processRow = 0;
    uint8_t selected = 0;
    int16_t process = 0; // index from 0
    int16_t lastState = 0;
};

// The samples of one process: rings of states and rates, ring position 1 to 1,024.
struct TROscilloscope {
    int16_t process = 0;
    int16_t processesWhenMade = 0;
    std::vector<uint16_t> states;
    std::vector<int32_t> rates;
    int16_t position = 0;
    uint32_t previousCounter = 0;
    int16_t gridPhase = 0;
    // The serial number of the process the samples are of: a new process in the same
    // entry starts a history of its own.
    uint32_t serial = 0;
    // The sample k steps before the newest (0 the newest); false beyond the history.
    bool Sample(int32_t back, int16_t* state, int32_t* rate) const;
    // One more second: the ring advances (after 1,024 it overwrites the oldest).
    void Push(uint16_t state, int32_t rate);
};

// The meter of one process's current share of the processor time.
struct TRLed {
    int16_t process = 0;
    int32_t rate = 0;
    int16_t peak = 0;
    int16_t redrawsSincePeak = 0;
    // The tip "CPU Usage": 0 none, 1 waiting, 2 shown, 3 expired, since its start tick.
    uint8_t tipState = 0;
    uint32_t tipStart = 0;
    // The mouse over the meter (or not) at `now`: the tip shows after it has rested the
    // delay, and goes when it leaves or after ten times the delay. True when the tip
    // appeared or went.
    bool TrackTip(bool over, uint32_t now, uint32_t delay);
    // Lit segment pairs of `count` for the sample's total (raised to 60 at least).
    static int16_t LitPairs(int32_t rate, int32_t total, int16_t count);
    // The meter's text: rate x 100 / total, clamped to 0..100, and " %".
    static std::string PercentText(int32_t rate, int32_t total);
    // Segment pairs of a meter of that height (none up to 22 pixels).
    static int16_t PairCount(int16_t height);
    // The highest lit level of the last 10 redraws.
    int16_t NotePeak(int16_t lit);
};

// Bit for 27 to 33 of the process's command, as CanDoCommand answers; the rules
// need only what the scheduler knows of the process.
struct ProcessCommandFacts {
    int16_t process = 0;
    int16_t current = 0;
    bool ended = false;
    int16_t designProcess = 0;
    int16_t keyInterruptProcess = 0;
    int16_t cacheManagerProcess = 0;
    int16_t webListenerProcess = 0;
    bool compiled = false;
    bool interruptible = true;
};
bool ProcessCommandAllowed(const ProcessCommandFacts& facts, int16_t command);

class TRPlugIn : public AView {
public:
    TRPlugIn();
    ~TRPlugIn() override;

    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    bool DoubleClick(TbPoint point, int16_t modifiers) override;
    void SetBounds(const TbRect& rect, bool redraw) override;

    // 1-based; 0 when no row is selected.
    int16_t GetSelectedProcess() const;
    void SelectProcess(int16_t n);
    // 0 to 2: the interval is 3 - value seconds.
    void SetSpeed(int32_t value);
    int32_t IntervalSeconds() const { return fInterval; }
    bool CanDoCommand(int16_t n, int16_t command) const;
    // Carried out on the selected process when it is allowed; false otherwise.
    bool DoCommand(int16_t command);
    // The idle work: a sample once the interval is over (at `now`, in ticks).
    void Sample();
    void SampleAt(uint32_t now);
    uint32_t LastSampleTick() const { return fLastSample; }

    int16_t ProcessRows() const { return fProcessCount; }
    const std::vector<TRElemRowSuiveur>& Rows() const { return fRows; }
    const TROscilloscope& Scope(int16_t process) const { return fScopes[size_t(process - 1)]; }
    const TRLed& Meter(int16_t process) const { return fMeters[size_t(process - 1)]; }
    int32_t TotalRate() const { return fTotal; }
    int16_t ScopeWidth() const { return fScopeWidth; }
    // The mouse at a point of the window at `now`: the meters' tips, and the read-out
    // of a press on an oscilloscope, which follows the mouse while the button is down.
    void TrackMouse(TbPoint point, uint32_t now);
    // The process whose oscilloscope the read-out is over (0: none), where, and the state
    // it reads there (item state + 1 of list 205; empty before the history).
    int16_t ReadOutProcess() const { return fReadOutProcess; }
    std::string ReadOutText() const;
    // The oscilloscope's rectangle of an open detail row (empty when closed).
    TbRect TraceRect(int16_t n) const;
    // The meter's rectangle of an open detail row (empty when closed).
    TbRect MeterRect(int16_t n) const;
    // Opens or closes the process's detail row (every one with all).
    void Expand(int16_t n, bool open, bool all);
    bool IsExpanded(int16_t n) const;
    // The process row's rectangle in the window (empty when there is none).
    TbRect ProcessRowRect(int16_t n) const;
    // The texts of the process row: the label and the state with the seconds.
    std::string RowLabel(int16_t n) const;
    std::string RowStateText(int16_t n) const;

private:
    void AddProcessRows();
    int16_t RowAt(TbPoint point, TbRect* rowRect) const;
    void DrawProcessRow(int16_t n, const TbRect& row);
    void DrawDetailRow(int16_t n, const TbRect& row);

    std::vector<TRElemRowSuiveur> fRows;
    std::vector<TROscilloscope> fScopes;
    std::vector<TRLed> fMeters;
    uint32_t fLastSample = 0;
    int32_t fInterval = 2;
    int32_t fElapsed = 1;
    int32_t fTotal = 0;
    int16_t fWidthMargin = 16;
    int16_t fScopeWidth = 0;
    int16_t fProcessCount = 0;
    int16_t fSelectedRow = 0; // 1-based, 0 none
    int16_t fReadOutProcess = 0;
    int16_t fReadOutX = 0;
};
