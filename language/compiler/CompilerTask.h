// Compilations as a process of their own: the compiler task (one per host, made when
// a compiler library loads), the three kinds of job with their option presets, the
// compiler window "Compilation", the message window "CompilationMsg", the results the
// Design process receives as the application event 'COMP', and the compiler page of
// the Database Properties dialog with its storage ('comp' 1, 'CMN#' 0).
//
// Option presets, as (option, value) pairs set on a job in this order:
//   defaults  5 0, 3 0, 2 0, 1 0, 6 0, 7 1, 4 2, 13 0, 8 1, 9 1, 14 1, 11 0, 10 0, 12 0, 15 0
//   mode 3    the stored options or the defaults; 1 2; 2 1 when option 3 is set and 2 not
//   mode 2    mode 3's, then 5 1, 2 0, 1 0, 6 0, 7 1, 4 0, 13 0, 8 0, 9 0, 14 0, 15 0
//   mode 1    mode 3's, then 5 0, 2 0, 1 0, 8 0, 9 0, 15 0
// A job produces code when option 1 or 2 is set.
#pragma once

#include "engine/database/VDial7Q.h"
#include "framework/core/VTask.h"
#include "host/DialogProvider.h"
#include "language/compiler/CompilerInterfaces.h"

#include <cstdint>
#include <string>

class ACompiler;

enum CompileMode : int16_t {
    kCompileSyntaxCheck = 1,
    kCompileTypingMethods = 2,
    kCompileCode = 3,
};

inline constexpr uint32_t kCompilerEvent = 0x434F4D50;  // 'COMP'
// Tools > Compiler... of the design bar and of the runtime bar.
inline constexpr int32_t kDesignCompilerCommand = 1600 * 65536 + 7;
inline constexpr int32_t kRuntimeCompilerCommand = 1703 * 65536 + 1;
inline constexpr uint32_t kSaveAllEvent = 0x73414C4C;   // 'sALL'
inline constexpr ResType kCompilerOptionsType = 0x636F6D70; // 'comp'
inline constexpr int16_t kCompilerOptionsId = 1;
inline constexpr ResType kCompilerNamesType = 0x434D4E23;   // 'CMN#'
inline constexpr int32_t kCompilerTaskStack = 64000;
inline constexpr int32_t kCompilerWindowTimer = 10;
inline constexpr int32_t kCompilerWindowGrowth = 76;

void ApplyDefaultCompilerOptions(ICompilerJob7Q* job);
// The presets of the mode on a job (stored options from 'comp' 1 when the structure
// has them).
void ApplyCompileModePresets(ICompilerJob7Q* job, int16_t mode);
bool JobProducesCode(ICompilerJob7Q* job);
// A new job of the mode with its presets; null without a compiler.
ICompilerJob7Q* NewCompilerJob(int16_t mode);

class ACompilerTask : public VTask {
public:
    explicit ACompilerTask(ACompiler* host);
    ~ACompilerTask() override;

    // The task's loop (its process's body).
    void Run() override;
    // Runs the current job now (the loop's step 4, and what a test may drive).
    void RunCurrentJob();

    ICompilerJob7Q* Job() const { return fJob; }
    bool HasJob() const { return fJob != nullptr; }
    // Takes a reference on the job and wakes the task (StartJob's part).
    void TakeJob(ICompilerJob7Q* job, bool interactive);
    int16_t* WaitFlag() { return &fWaitFlag; }
    uint32_t RememberedSaves() const { return fRememberedSaves; }
    void RememberSaves(uint32_t count) { fRememberedSaves = count; }

    void SetPhase(int32_t phase, const char* text);
    void SetProgress(int32_t done, int32_t total, int32_t third, int32_t fourth, const char* text);
    int32_t Phase() const { return fPhase; }
    const std::string& PhaseText() const { return fPhaseText; }
    bool PhaseActive() const { return fPhase != 0; }
    int32_t Done() const { return fDone; }
    int32_t Total() const { return fTotal; }
    void ResetProgress() { fDone = fTotal = 0; }
    bool Paused() const { return fPaused; }
    bool StopRequested() const { return fStop; }
    bool Interactive() const { return fInteractive; }
    void Pause();
    void Resume();
    void RequestStop();
    // The compiler asks between its steps: whether to go on (waits while paused).
    bool ShouldContinue();

private:
    bool ProcessGone() const;
    ACompiler* fHost;
    ICompilerJob7Q* fJob = nullptr;
    int16_t fWaitFlag = 0;
    uint32_t fRememberedSaves = 0;
    int32_t fPhase = 0;
    std::string fPhaseText;
    int32_t fDone = 0, fTotal = 0, fThird = 0, fFourth = 0;
    std::string fProgressText;
    bool fPaused = false;
    bool fStop = false;
    bool fInteractive = false;
};

// The result message of a job: item of list 190 by mode and outcome.
int16_t CompilerResultMessage(int16_t mode, bool succeeded);
// Whether the result goes to the Design process as 'COMP' (not when the program is in
// the foreground with the compiler window in front).
bool CompilerResultIsPosted();
// The Design process's handling of 'COMP' n.
void HandleCompilerEvent(int32_t n);
// The Design process: its number, 0 when there is none.
int16_t CompilerDesignProcess();

// Compiles without interaction and waits for the end; false when nothing could be
// compiled (no compiler) or errors were found.
bool CompileAndWait(int32_t* errors, int32_t* warnings);

// The compiler window: one at a time.
class ACompilerWindow : public VDial7Q {
public:
    ACompilerWindow();
    ~ACompilerWindow() override;
    void OnPreOpen() override;
    void OnOpen() override;
    void OnTimer() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    // The window's state word: 0 idle, 1 compiling, more for its own uses.
    int16_t State() const { return fState; }
    void SetState(int16_t state) { fState = state; }
    bool Expanded() const { return fExpanded; }
    int32_t Height() const { return fHeight; }
    // A double click on a line of the error list (from 1).
    void ErrorLineOpened(int32_t line);
    // The lines of the error list as the window shows them.
    void BindErrors();

private:
    void ModeButton(const std::string& object);
    int16_t fState = 0;
    int16_t fLastMode = 0;
    int32_t fSeenChanges = -1;
    bool fExpanded = false;
    int32_t fHeight = 0;
    bool fAfterCompilation = false;
};

class ACompilerMsgWindow : public VDial7Q {
public:
    explicit ACompilerMsgWindow(const std::string& message);
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void SetMessage(const std::string& message);

private:
    std::string fMessage;
};

ACompilerWindow* TheCompilerWindow();
// Tools > Compiler...: true when the command is one of the two (the window shown).
bool RunCompilerMenuCommand(int32_t command);
ACompilerMsgWindow* TheCompilerMessageWindow();
bool CompilerWindowOpen();
// The compiler window: where somebody answers dialogs, shown and answered until the
// user closes it; else opened for the code that drives it.
void ShowCompilerWindow();
void CloseCompilerWindow();
void CloseCompilerMessageWindow();
void ShowCompilerMessage(const std::string& message);
void RedrawCompilerErrors();

// The compiler page (9) of the Database Properties dialog: filled when it opens,
// stored when it closes. The fill answers whether options were edited.
bool FillCompilerOptionsPage(DialogVariables& page);
void StoreCompilerOptionsPage(DialogVariables& page, bool accepted);
