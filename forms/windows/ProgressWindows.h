// Progress windows: long operations bracket their work with OpenProgress and
// CloseProgress and report with UpdateProgress. Each process has at most one progress
// window; nested opens reuse it and only the outermost close removes it. The Stop
// button sets the interrupt flag of the process's engine state, which the long
// operations poll, and discards the process's pending mouse and key events.
//
// Per-process state lives in the process record (taskuser's progress fields); the
// open-progress count spans every process (OpenProgressCount, app/ProcessLaunch.h).
// A process that ends inside an open gives its depth back (CleanUpEndingProcess).
//
// An outside progress procedure may take the whole display: a plug-in installs it
// through selector 168 (refused with -3 while any progress is open). Each call gets an
// OutsideProgressCall whose event's `what` is the selector (16 open, 17 close, 18
// update) or, for events, the event record itself; a procedure that sets an event's
// `what` to 0 stops the operation. No progress library is looked for on disk.
#pragma once

#include "framework/core/VObject.h"
#include "forms/appearance/VIObj.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>

struct TbWindow;
struct PluginParamBlock;

// Open flags.
enum : uint8_t {
    kProgressAtBottomRight = 0x01,
    kProgressBehind = 0x02,
    kProgressDialFlag = 0x04,
    kProgressNoStop = 0x08,
    kProgressTitleReplaced = 0x10,
    kProgressEveryUpdate = 0x20,
    kProgressDeferred = 0x40,
    kProgressModal = 0x80,
};

inline constexpr uint32_t kProgressInterval = 30;     // ticks between two redraws
inline constexpr uint32_t kProgressDeferTicks = 60;   // a deferred window waits this long
inline constexpr int16_t kProgressWidth = 320;
inline constexpr int16_t kProgressHeight = 110;
inline constexpr int16_t kStopTitleList = 12;
inline constexpr int16_t kStopTitleItem = 5;
inline constexpr int16_t kProgressReferenceBase = -1700;
inline constexpr int16_t kProgressSelector = 168;

// The dial: title, value, maximum, throttle.
class ACadran : public VObject {
public:
    ACadran(ConstStringPtr title, uint8_t kind, uint8_t flags);
    ~ACadran() override;
    ACadran(const ACadran&) = delete;
    ACadran& operator=(const ACadran&) = delete;

    virtual void Refresh(bool /*rangeChanged*/) {}
    virtual void Reset(ConstStringPtr title, uint8_t kind, uint8_t flags);
    virtual void RestoreTitle();
    virtual void ReplaceTitle(ConstStringPtr title);

    uint32_t flags = kProgressDialFlag;
    uint8_t kind = 0;
    uint32_t lastDrawn = 0;
    uint32_t interval = kProgressInterval;
    int32_t value = 0;
    int32_t maximum = 0;
    Str255 title {};
    Handle savedTitle = nullptr;

protected:
    void SetTitleOrDefault(ConstStringPtr title);
};

// The dial on the screen: its window (or an outside procedure's), Stop and the bar.
class ACadran_Ecran : public ACadran {
public:
    ACadran_Ecran(ConstStringPtr title, uint8_t kind, uint8_t flags, uint8_t style);
    ~ACadran_Ecran() override;

    void Refresh(bool rangeChanged) override;
    void Reset(ConstStringPtr title, uint8_t kind, uint8_t flags) override;
    void RestoreTitle() override;
    void ReplaceTitle(ConstStringPtr title) override;

    void CreateDisplay();
    void Draw();
    void HandleEvent(TbEventRecord& event);
    TbRect StopRect() const;
    TbRect BarRect() const;

    TbWindow* window = nullptr;
    appearance::VIObj stopButton;
    appearance::VIObj bar;
    appearance::VI_RangeRecord range;
    Str255 stopTitle {};
    uint8_t style = 1;
    uint32_t openedAt = 0;
    bool outside = false; // the display is an outside procedure's

private:
    void Layout();
};

// The default title of a kind (empty for kinds without one).
void ProgressDefaultTitle(uint8_t kind, StringPtr out);

void OpenProgress(ConstStringPtr title, uint8_t kind, uint8_t flags, uint8_t style);
void OpenProgressOfKind(ConstStringPtr title, uint8_t kind);
void UpdateProgress(int32_t value, int32_t maximum, bool refreshOnly);
void UpdateProgress64(uint64_t value, uint64_t maximum, bool refreshOnly);
void CloseProgress();
void SetProgressTitle(ConstStringPtr title);
void RestoreProgressTitle();

// The current process's progress window object (null when none) and its depth.
ACadran_Ecran* CurrentProgressWindow();
int16_t CurrentProgressDepth();
// Commands 175 and 181: no window is made while suppressed.
void SetProgressSuppressed(bool on);
// Edit > Show Progress: the progress of every process is shown now. A deferred window
// waits no longer (its process makes it at its next update); a hidden one is shown; the
// shown ones come to the front. A suppressed progress stays back.
void ShowEveryProgress();
// Whether Stop was pressed in the current process since the last ask (cleared).
bool TakeProgressStop();

// The outside progress procedure.
struct OutsideProgressCall {
    TbEventRecord event {}; // event.what: 16 open, 17 close, 18 update; else an event
    ConstStringPtr title = nullptr;
    uint8_t kind = 0;
    TbWindow* window = nullptr; // a window the procedure made (open)
    int32_t value = 0;
    int32_t maximum = 0;
};
using OutsideProgressProc = void (*)(OutsideProgressCall* call);
// Kind 1 the procedure, kind 2 the second one; -3 while any progress is open, -50 for
// another kind; null removes it.
int16_t InstallOutsideProgress(int32_t kind, OutsideProgressProc procedure, int16_t resourceFile);
// Both procedures removed (the database that installed them closes).
void RemoveOutsideProgress();
bool OutsideProgressInstalled(int32_t kind);
// Selector 168: kind at kPbArg1, the routine's address id at kPbArg2 (0 removes),
// the resource file at kPbArg3; the answer in the error word: -2 for a kind other
// than 1 and 2, -3 when a routine of that kind is installed already.
void ServeProgressSelector(PluginParamBlock& block);

void StartProgressWindows();
void StopProgressWindows();
