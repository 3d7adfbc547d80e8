// The break manager: the one owner of the break points, the loaded code they are
// planted in and the listeners told of every change (message 4242). A break point's
// marker is the first 16-bit word of its line's handle in loaded code: its id, 0 for
// none, -3 for the one-shot stop of a step out.
//
// The 'brkp' stream (per user, in the structure's resource file) is little-endian on
// every host: 32-bit -2 (minus the version), 32-bit count, then for each persistent
// break point 16-bit reserved, disabled, skip count, 32-bit token length + tokens,
// 16-bit line, kind, and the code descriptor's own stream.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class ACodeDesc;
class AStack;
class VStreamVIT;
struct RunContext;

enum : int16_t {
    kListStopReasons = 870,
    kListDebuggerNames = 852,
    kStopReasonNone = 0,
    kStopReasonTrace = 1,   // the TRACE command
    kStopReasonUser = 2,    // the error dialog's trace button, the process list
    kStopReasonBreak = 3,
    kStopReasonCatch = 4,
};

enum : int16_t {
    kMarkerStepOut = -3,
    kIconBreakPersistent = 851,
    kIconBreakTemporary = 879,
    kIconBreakDisabled = 878,
};

// Lines the loop does not stop at unless their own marker asked: empty lines and
// comments.
enum : uint8_t { kStatementKindNoStopA = 8, kStatementKindNoStopB = 23 };

constexpr int32_t kBreakChangedMessage = 4242;
constexpr int32_t kBreakStreamVersion = 2;

// The base of break points and catches: an id, a disabled flag, a condition (tokens of
// one expression line) and a skip count.
class ATraceDesc {
public:
    ATraceDesc();
    virtual ~ATraceDesc();
    ATraceDesc(const ATraceDesc&) = delete;
    ATraceDesc& operator=(const ATraceDesc&) = delete;

    int32_t Id() const { return fId; }
    void SetId(int32_t id) { fId = id; }
    bool Disabled() const { return fDisabled; }
    void SetDisabled(bool on) { fDisabled = on; }
    int16_t SkipCount() const { return fSkipCount; }
    void SetSkipCount(int16_t count);
    // The condition's tokenised line, taken over (null: none).
    void SetConditionTokens(Handle tokens);
    Handle ConditionTokens() const { return fCondition; }
    // The condition from text: tokenised, then the normalised text (cut to `capacity`)
    // is written back over `text` with its length. No text clears the condition. False
    // (no condition, the text as it was) when its tokens do not fit in a line.
    bool SetCondition(uint8_t* text, int32_t* length, int32_t capacity);
    // Whether a hit in `run` stops: the condition (an error or false does not stop; a
    // result that is not boolean does), then the skips.
    bool Evaluate(RunContext* run);
    // The condition as text, at most `capacity` characters (empty without one).
    void GetConditionText(StringPtr out, int16_t capacity);
    // The icon of the descriptor's row in the break and catch lists.
    int16_t IconId() const { return fDisabled ? kIconBreakDisabled : kIconBreakPersistent; }

    virtual int32_t ReadFrom(VStreamVIT* stream);
    virtual int32_t WriteTo(VStreamVIT* stream);
    virtual void GetStopReasonText(StringPtr out, int16_t capacity);
    virtual void GetName(StringPtr out, int16_t capacity);

protected:
    int32_t fId;
    bool fDisabled = false;
    int16_t fSkipCount = 0;
    int16_t fRemainingSkips = 0;
    Handle fCondition = nullptr;
};

class ABreakDesc : public ATraceDesc {
public:
    ABreakDesc() = default;
    ABreakDesc(ACodeDesc* descriptor, int16_t line, bool persistent);
    ~ABreakDesc() override;

    int32_t ReadFrom(VStreamVIT* stream) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    void GetStopReasonText(StringPtr out, int16_t capacity) override;
    // The descriptor's name, item 15 of list 852 and the line.
    void GetName(StringPtr out, int16_t capacity) override;

    ACodeDesc* Descriptor() const { return fDescriptor; }
    int16_t Line() const { return fLine; }
    int32_t Kind() const { return fKind; }
    bool Persistent() const { return fPersistent; }
    void SetPersistent(bool on) { fPersistent = on; }
    int16_t CodeNumber() const;

private:
    int32_t fKind = 1;
    ACodeDesc* fDescriptor = nullptr;
    int16_t fLine = 0;
    bool fPersistent = false;
};

// Something that can hand out a copy of the descriptor of its code.
class ACodeSource {
public:
    virtual ~ACodeSource() = default;
    virtual ACodeDesc* CopyCodeDesc() = 0;
};

class ACatchDesc;

// Evaluates an expression's tokens in the frame of `run`: false when the evaluation
// failed (the process's stop code and language error are left as they were).
bool EvaluateInRun(Handle tokens, RunContext* run, struct LanguageValueRecord& out);

class ABreakListener {
public:
    virtual ~ABreakListener() = default;
    virtual void Message(int32_t message) = 0;
};

class ABreakManager {
public:
    ABreakManager();
    ~ABreakManager();
    ABreakManager(const ABreakManager&) = delete;
    ABreakManager& operator=(const ABreakManager&) = delete;

    // The id, or 0: no descriptor, one that does not resolve, or a break at that line.
    int32_t AddBreak(ACodeSource& source, int16_t line, bool persistent);
    void RemoveBreakAt(ACodeSource& source, int16_t line);
    void RemoveBreakById(int32_t id);
    void ToggleBreakDisabled(int32_t id);
    // The condition of break point `id` from text (as ATraceDesc::SetCondition); false
    // when there is no such break point.
    bool SetBreakCondition(int32_t id, uint8_t* text, int32_t* length, int32_t capacity);
    void RemoveAllBreaks();
    ABreakDesc* FindTrace(int32_t id);
    int16_t BreakIcon(int32_t marker);
    void FillBreakLines(int16_t codeNumber, std::vector<int32_t>& lines);
    int32_t BreakCount() const { return int32_t(fBreaks.size()); }
    ABreakDesc* BreakAt(int32_t index) { return fBreaks[size_t(index)]; }

    // Loaded method code (a handle of 32-bit line handles) and its code number.
    void RegisterCode(int16_t codeNumber, Handle code);
    void ForgetLoadedCode(Handle code);
    bool HasLoadedCode(Handle code) const;
    // The loaded lines of that code number that hold `line` (a run's line), else the
    // first loaded; null when none is.
    Handle LoadedCodeOf(int16_t codeNumber, Handle line = nullptr) const;
    // A line the debugger replaced in loaded code: kept until that code goes, since a
    // run further down a call chain may still be on it.
    void RetireLine(Handle code, Handle line);
    // Step out: the one-shot marker on a line of every loaded copy of that code.
    void PlaceStepOutMarker(int16_t codeNumber, int16_t line) { SetMarker(codeNumber, line, kMarkerStepOut); }

    void AddListener(ABreakListener* listener);
    void RemoveListener(ABreakListener* listener);
    void Notify();
    void ClearAll();

    // The stream of the break points, and its resource 'brkp' of the current user.
    int32_t WriteBreaks(VStreamVIT* stream);
    // Refuses (empty array, error) a stream whose version word is not negative or
    // whose version is below 2.
    int32_t ReadBreaks(VStreamVIT* stream);
    int32_t SaveBreaks();
    // Saves only when a break changed since the last load or save.
    int32_t SaveChangedBreaks();
    bool BreaksChanged() const { return fChanged || fCatchesChanged; }
    int32_t LoadBreaks();

    void NoteProcessStarted() { ++fLiveProcesses; }
    void NoteProcessEnded() { --fLiveProcesses; }
    int32_t LiveProcesses() const { return fLiveProcesses; }
    int32_t NextId() { return ++fNextId; }
    int32_t IdleRate() const { return fIdleRate; }
    // The idle rounds counted since the sample began.
    int32_t IdleCount() const { return fIdleCount; }
    void CountIdleRound();

    // Catches. None of these notify: the catch list refreshes itself.
    // A catch from its text: a command, a method, a variable, or an expression of
    // several tokens; null for no text or another single token.
    ACatchDesc* CatchFromText(const uint8_t* text, int32_t length);
    // The catch is taken over (appended).
    void AddCatch(ACatchDesc* c);
    ACatchDesc* AddCatchCommand(int16_t command);
    // The new catch takes the id and place of catch `id`; none: it is deleted.
    void ReplaceCatch(int32_t id, ACatchDesc* c);
    void RemoveCatchById(int32_t id);
    void ToggleCatchDisabled(int32_t id);
    bool SetCatchCondition(int32_t id, uint8_t* text, int32_t* length, int32_t capacity);
    ACatchDesc* FindCatch(int32_t id);
    void RemoveAllCatches();
    int32_t CatchCount() const { return int32_t(fCatches.size()); }
    ACatchDesc* CatchAt(int32_t index) { return fCatches[size_t(index)]; }
    // Before a line (`line` its tokens; null at the method's end, never tested).
    void TestCatches(RunContext& run, Handle line);
    int32_t WriteCatches(VStreamVIT* stream);
    // Refuses (empty list, error) a version below 3 or a tag that names no class.
    int32_t ReadCatches(VStreamVIT* stream);
    int32_t SaveCatches();
    int32_t LoadCatches();

    // Hooks: the end break of a method, and a line's marker (`line` null at the end).
    int32_t MethodEndBreak(RunContext& run, int16_t endLine);
    void MethodExit(int32_t endBreak);
    bool LineHook(RunContext& run, int16_t marker, Handle line = nullptr);

private:
    struct LoadedCode {
        Handle code;
        int16_t number;
    };
    bool AddDesc(ABreakDesc* d);
    void RemoveAt(size_t index);
    bool HasBreaksOf(int16_t codeNumber) const;
    void SetMarker(int16_t codeNumber, int16_t line, int16_t value);
    // Loaded code whose line `line` has marker `from` gets `to` (every line for line 0).
    void Plant(const ABreakDesc& d);
    void CatchesChanged();
    void UpdateCatchAttention();

    std::vector<LoadedCode> fLoadedForms;
    std::vector<LoadedCode> fLoadedCode;  // sorted by handle
    std::vector<std::pair<Handle, Handle>> fRetiredLines; // code, line
    void DisposeRetiredLines(Handle code);  // null: all
    std::vector<ABreakDesc*> fBreaks;
    std::vector<int16_t> fCodeNumbers;    // sorted; one entry per break point
    std::vector<ABreakListener*> fListeners;
    std::vector<ACatchDesc*> fCatches;
    bool fChanged = false;
    bool fCatchesChanged = false;
    // Whether this manager counts in gDebuggerAttention for its catches.
    bool fCatchAttention = false;
    int32_t fNextId = 0;
    int32_t fLiveProcesses = 0;
    int32_t fIdleRate = 0;
    int32_t fIdleCount = 0;
    uint32_t fSampleStart = 0;
};

ABreakManager* TheBreakManager();

// The interpreter's hooks and the structure's break points (on the one manager).
void TraceProcess(int16_t reason, int16_t process);
void ReloadBreakpoints();
void ClearBreakManager();
void EndProcessDebugging(int16_t process);
// The loop's stop point (after LineHook).
void DebuggerStopPoint(RunContext& run, int32_t line, uint8_t kind);
void StopInDebugger(int32_t line, bool noStop, RunContext* run);
void CreateBreakManager();
void DeleteBreakManager();
