/*
 * Runs compiler jobs from a cooperative task, shows their progress and errors in a window, and
 * keeps the job options in the structure file. A job passed to TakeJob is picked up by Run,
 * carried out by RunCurrentJob and then released. While it runs, the window's timer reads the
 * task's phase and counters, and the window's buttons send requests back through the host or the
 * task. Options travel as one block of bytes, which StoredOptions reads and StoreJobOptions
 * writes. FillCompilerOptionsPage must come before StoreCompilerOptionsPage, because the two share
 * a job and a snapshot of its values held at file level.
 */
#include "language/compiler/CompilerTask.h"

#include "app/DatabasePropertiesDialog.h"
#include "app/DialogArrays.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/MethodParser.h"
#include "language/commands/StructureMethods.h"
#include "language/compiler/CompilerErrors.h"
#include "language/compiler/CompilerHost.h"
#include "language/services/CompilerServices.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/services/RemainingHelperServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr ResType kCodeType = 0x43433751;   // 'CC7Q'
constexpr ResType kMethodTable = 0x54503751; // 'TP7Q'
// Size in bytes of one method table record. Its first 32 bytes hold the name: a length byte, then
// up to 31 characters.
constexpr int32_t kMethodEntry = 44;
constexpr int16_t kMessages = kCompilerMessages;
constexpr const char* kCompilerPrefix = "Compiler_";

// (option, value) pairs used when the structure has no stored options.
const std::pair<int32_t, int32_t> kDefaults[] = {
    { 5, 0 }, { 3, 0 }, { 2, 0 }, { 1, 0 }, { 6, 0 }, { 7, 1 }, { 4, 2 }, { 13, 0 },
    { 8, 1 }, { 9, 1 }, { 14, 1 }, { 11, 0 }, { 10, 0 }, { 12, 0 }, { 15, 0 },
};
// Laid over the stored or default options, so only what the mode forces is listed. Option 4, for
// instance, is 2 by default and becomes 0 here, while option 3 keeps whatever value it had.
const std::pair<int32_t, int32_t> kTypingPresets[] = {
    { 5, 1 }, { 2, 0 }, { 1, 0 }, { 6, 0 }, { 7, 1 }, { 4, 0 }, { 13, 0 }, { 8, 0 }, { 9, 0 }, { 14, 0 }, { 15, 0 },
};
// Options 1 and 2 are both 0 here, as in the typing presets. JobProducesCode is therefore false
// and the job runs without an output file being selected.
const std::pair<int32_t, int32_t> kSyntaxPresets[] = {
    { 5, 0 }, { 2, 0 }, { 1, 0 }, { 8, 0 }, { 9, 0 }, { 15, 0 },
};

// The text is a Pascal string, with its length in byte 0 and its characters from byte 1. The
// buffer starts zeroed, so an item that leaves it untouched comes back as an empty string.
std::string Item(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Makes the structure file current for the scope.
class StructureScope {
public:
    // The current file is noted before the switch, so nested scopes unwind in the right order and
    // an early return still restores the caller's file.
    StructureScope() : fSaved(PseudoCurResFile()) { PseudoUseResFile(CompilerStructureFile()); }
    ~StructureScope() { PseudoUseResFile(fSaved); }

private:
    int16_t fSaved;
};

// Returns a copy, so the bytes stay usable after the scope has put the previous file back. An
// absent resource and a zero-length one both give an empty vector, which callers take as the
// signal to use defaults.
std::vector<uint8_t> StoredOptions()
{
    StructureScope scope;
    Handle h = PseudoGet1Resource(kCompilerOptionsType, kCompilerOptionsId);
    if (h == nullptr || *h == nullptr)
        return {};
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
}

// The options of a structure when no compiler is loaded: a block of its own ("7QOP",
// then (option, value) pairs, big-endian), which no compiler's block is mistaken for.
class BuiltInOptionsJob final : public ICompilerJob7Q {
public:
    void AddRef() override { ++fRefs; }
    void ReleaseRef() override
    {
        if (--fRefs == 0)
            delete this;
    }
    // The block counts as foreign until its tag and length have passed, so null, short or ragged
    // input leaves the options untouched. Fifteen pairs make 4 + 15 * 8 = 124 bytes and pass; 126
    // bytes would leave a remainder of 2 and fail. Loaded pairs are merged over those already
    // present, and the last of any duplicates wins.
    void LoadOptions(const void* bytes, int32_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        fForeign = true;
        if (p == nullptr || size < 4 || std::memcmp(p, "7QOP", 4) != 0 || (size - 4) % 8 != 0)
            return;
        fForeign = false;
        for (int32_t at = 4; at + 8 <= size; at += 8)
            fOptions[Get(p + at)] = Get(p + at + 4);
    }
    // Meant to be called twice: first with a null destination to learn the size, then with a
    // buffer. A buffer that is too small receives nothing, but the size needed is still reported.
    // The map is walked in ascending option order, so equal options give equal bytes.
    void StoreOptions(void* destination, int32_t* size) override
    {
        const int32_t needed = 4 + 8 * int32_t(fOptions.size());
        if (destination != nullptr && size != nullptr && *size >= needed) {
            auto* p = static_cast<uint8_t*>(destination);
            std::memcpy(p, "7QOP", 4);
            int32_t at = 4;
            for (const auto& [option, value] : fOptions) {
                Put(p + at, option);
                Put(p + at + 4, value);
                at += 8;
            }
        }
        if (size != nullptr)
            *size = needed;
    }
    // An option that was never set reads as 0, the same as one explicitly set to 0.
    int32_t GetOption(int32_t number) override
    {
        auto it = fOptions.find(number);
        return it == fOptions.end() ? 0 : it->second;
    }
    void SetOption(int32_t number, int32_t value) override { fOptions[number] = value; }
    // A block another compiler wrote: it is not replaced by this one's.
    bool Foreign() const { return fForeign; }

private:
    // Bytes are widened to unsigned before shifting, because a top byte of 0x80 or more would not
    // fit a signed int. Negative values survive the round trip: -1 is stored as four 0xFF bytes
    // and read back as -1.
    static int32_t Get(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }
    static void Put(uint8_t* p, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
    }
    std::map<int32_t, int32_t> fOptions;
    // Starts at 1, the reference held by whoever created the job, so one ReleaseRef without an
    // AddRef deletes it.
    int fRefs = 1;
    bool fForeign = false;
};

// The job's options as 'comp' 1 of the structure (their size asked first).
void StoreJobOptions(ICompilerJob7Q* job)
{
    int32_t size = 0;
    job->StoreOptions(nullptr, &size);
    std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
    job->StoreOptions(bytes.data(), &size);
    // Opened only once the job has delivered its bytes, so the job's own code runs with the
    // caller's resource file current.
    StructureScope scope;
    PseudoWriteResource(bytes.data(), int32_t(bytes.size()), kCompilerOptionsType, kCompilerOptionsId, 0);
}

// The caller receives a reference and has to release it. If the compiler is absent or its
// CreateJob returns null, the built-in job stands in, so callers need no null check.
ICompilerJob7Q* NewOptionsJob()
{
    ACompiler* host = TheCompilerHost();
    if (host != nullptr && host->HasCompiler())
        if (ICompilerJob7Q* job = host->Compiler()->CreateJob())
            return job;
    return new BuiltInOptionsJob;
}

std::unique_ptr<ACompilerWindow> gWindow;
std::unique_ptr<ACompilerMsgWindow> gMessageWindow;
// A window answered on the screen is in its loop: closing it ends the loop, and the
// loop's end frees it.
bool gWindowInLoop = false;
bool gMessageWindowInLoop = false;

// The compiler page's state between its fill and its store.
ICompilerJob7Q* gOptionsJob = nullptr;
bool gOptionsEdited = false;
std::vector<int32_t> gSnapshot;
// gSnapshot holds the values of these options in this same order, and the two are compared by
// index. Options 4, 5, 9 and 14 are left out because the store sets them to fixed values, which
// are not choices made on the page.
const int32_t kSnapshotOptions[] = { 1, 2, 6, 7, 8, 10, 11, 12, 13, 15 };

// A missing field and text that does not start with a number both read as 0, so an absent checkbox
// counts as off.
int32_t PageLong(const DialogVariables& page, const char* name)
{
    auto it = page.find(name);
    return it == page.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}

std::string PageText(const DialogVariables& page, const std::string& name)
{
    auto it = page.find(name);
    return it == page.end() ? std::string() : it->second;
}

// Items are numbered from 1 and the first empty one ends the list, so an empty string in the
// middle would hide everything after it.
std::vector<std::string> ListItems(int16_t list)
{
    std::vector<std::string> items;
    for (int16_t i = 1;; ++i) {
        const std::string text = Item(list, i);
        if (text.empty())
            break;
        items.push_back(text);
    }
    return items;
}

// The size check comes first because std::equal is given no end for b and would read past a
// shorter one. The cast to uint8_t is needed because tolower is undefined for negative char values
// other than EOF.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

// Renames the project method of that name; whether one was renamed.
bool RenameProjectMethod(const std::string& from, const std::string& to)
{
    StructureScope scope;
    Handle table = PseudoGet1Resource(kMethodTable, 0);
    if (table == nullptr || *table == nullptr)
        return false;
    // Edits are made on a copy of the table, which is written back whole once the name has been
    // replaced.
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*table), reinterpret_cast<uint8_t*>(*table) + TbHandleGetSize(table));
    // Only complete records are visited, so a trailing fragment shorter than 44 bytes is never
    // read as a name.
    for (size_t at = 0; at + kMethodEntry <= bytes.size(); at += kMethodEntry) {
        const std::string name(reinterpret_cast<const char*>(&bytes[at + 1]), std::min<size_t>(bytes[at], 31));
        if (!SameName(name, from))
            continue;
        // The whole name field is cleared first, so a shorter name leaves no tail of the old one
        // behind. The other 12 bytes of the record keep their values. Only the first match is
        // renamed.
        std::memset(&bytes[at], 0, 32);
        bytes[at] = uint8_t(std::min<size_t>(to.size(), 31));
        std::memcpy(&bytes[at + 1], to.data(), bytes[at]);
        PseudoWriteResource(bytes.data(), int32_t(bytes.size()), kMethodTable, 0, 0);
        ForgetStructureMethods();
        return true;
    }
    return false;
}

} // namespace

// --- Presets ------------------------------------------------------------------------------

void ApplyDefaultCompilerOptions(ICompilerJob7Q* job)
{
    for (const auto& [option, value] : kDefaults)
        job->SetOption(option, value);
}

// Layers are applied from general to specific: stored options or defaults, then option 1 forced to
// 2, then the mode's presets. The presets must come last, because the syntax and typing modes set
// option 1 back to 0. With plain defaults, a code compile ends with option 1 at 2 and option 2 at
// 0.
void ApplyCompileModePresets(ICompilerJob7Q* job, int16_t mode)
{
    if (job == nullptr)
        return;
    const std::vector<uint8_t> stored = StoredOptions();
    if (stored.empty())
        ApplyDefaultCompilerOptions(job);
    else
        job->LoadOptions(stored.data(), int32_t(stored.size()));
    job->SetOption(1, 2);
    // A non-zero option 3 requires option 2 as well. The typing and syntax presets that follow
    // still switch option 2 off.
    if (job->GetOption(3) != 0 && job->GetOption(2) == 0)
        job->SetOption(2, 1);
    if (mode == kCompileTypingMethods)
        for (const auto& [option, value] : kTypingPresets)
            job->SetOption(option, value);
    else if (mode == kCompileSyntaxCheck)
        for (const auto& [option, value] : kSyntaxPresets)
            job->SetOption(option, value);
}

// The decision rests on the option values, not on the mode. Either option alone is enough.
bool JobProducesCode(ICompilerJob7Q* job) { return job != nullptr && (job->GetOption(1) != 0 || job->GetOption(2) != 0); }

// Returns null when there is no compiler or when it creates no job; the presets accept a null job,
// so that result simply passes through.
ICompilerJob7Q* NewCompilerJob(int16_t mode)
{
    ACompiler* host = TheCompilerHost();
    if (host == nullptr || !host->HasCompiler())
        return nullptr;
    ICompilerJob7Q* job = host->Compiler()->CreateJob();
    ApplyCompileModePresets(job, mode);
    return job;
}

// --- The task -----------------------------------------------------------------------------

ACompilerTask::ACompilerTask(ACompiler* host) : fHost(host) {}

ACompilerTask::~ACompilerTask()
{
    if (fJob != nullptr)
        fJob->ReleaseRef();
    fJob = nullptr;
}

// Takes a reference of its own, so the caller's remains the caller's to release. The job must not
// be null, and the task should hold no other, since the pointer is simply replaced. Run starts a
// job only when it finds both fJob set and fWaitFlag at 0.
void ACompilerTask::TakeJob(ICompilerJob7Q* job, bool interactive)
{
    job->AddRef();
    fJob = job;
    fWaitFlag = 0;
    fInteractive = interactive;
}

// A process number of 0 or less does not count as gone by itself, but the lack of a design process
// does, whatever process is current.
bool ACompilerTask::ProcessGone() const
{
    const int16_t process = int16_t(GetProcess());
    const taskuser* record = process > 0 ? LiveTaskUser(process) : nullptr;
    return (process > 0 && (record == nullptr || record->ending || record->abortRequested)) ||
           CompilerDesignProcess() == 0;
}

void ACompilerTask::Run()
{
    if (GetState() >= kTaskStateStopping)
        return;
    while (GetState() < kTaskStateStopping) {
        // Raised before each wait. TakeJob sets it back to 0, which is how the task learns that
        // there is work.
        fWaitFlag = 1;
        WaitOnFlag(&fWaitFlag);
        YieldProcess();
        YieldProcess();
        if (ProcessGone()) {
            SetState(kTaskStateStopping);
            break;
        }
        // Holds the job back until the editor's save counter has moved on from the remembered
        // value. Losing the job or the process also ends the wait.
        while (EditorSaveCounter() == fRememberedSaves && fJob != nullptr && !ProcessGone())
            YieldProcess();
        // State, flag and job are tested again because other processes ran during the yields above
        // and may have changed them.
        if (GetState() < kTaskStateStopping && fWaitFlag == 0 && fJob != nullptr)
            RunCurrentJob();
    }
    // The end: the host has no task afterwards.
    if (fJob != nullptr) {
        fJob->ReleaseRef();
        fJob = nullptr;
    }
    // Done last, so that the task touches none of its members once the host has let go of it.
    if (fHost != nullptr)
        fHost->ForgetTask(this);
}

void ACompilerTask::RunCurrentJob()
{
    // A local copy, so the release at the end applies to the job that ran even if fJob has changed
    // meanwhile.
    ICompilerJob7Q* job = fJob;
    if (job == nullptr || fHost == nullptr)
        return;
    fPhase = 0;
    fPhaseText.clear();
    fProgressText.clear();
    fDone = fTotal = fThird = fFourth = 0;
    fPaused = fStop = false;
    CloseCompilerMessageWindow();

    const int16_t mode = fHost->Mode();
    bool succeeded = false;
    if (JobProducesCode(job)) {
        // When no output file is selected, the job does not run and succeeded stays false, so an
        // interactive run reports it with the failure message. Once the job has run,
        // FinishCompiledOutput is called for success and failure alike.
        if (fHost->SelectOutputFile()) {
            succeeded = fHost->RunJobWithStampHandshake(job);
            fHost->FinishCompiledOutput(succeeded);
        }
    } else {
        succeeded = fHost->Compiler() != nullptr && fHost->Compiler()->RunJob(job) != 0;
    }
    if (fInteractive) {
        const int16_t n = CompilerResultMessage(mode, succeeded);
        // The posted event and the window text below are separate tests. In the background with
        // the window open, both happen.
        if (CompilerResultIsPosted() && CompilerDesignProcess() != 0)
            PostApplicationEvent(CompilerDesignProcess(), kCompilerEvent, uint32_t(n));
        if (ACompilerWindow* w = TheCompilerWindow()) {
            w->SetText("vCompilResult", Item(kMessages, n));
            w->ShowObject("vThermo", false);
            w->ShowObject("vCompilResult", true);
            w->Redraw("CompilationResultText");
        }
    }
    // Only a code compile changes these; a syntax check or a typing run leaves the compiled code's
    // status alone.
    if (mode == kCompileCode) {
        TheCompiledCodeGlobals().compiledCodeAvailable = succeeded;
        SetRestartMenuState(succeeded);
    }
    if (fHost->WriteErrorFile())
        WriteCompilerErrorFile();
    fPhase = 0;
    fPhaseText.clear();
    fPaused = fStop = false;
    // Gives back the reference added by TakeJob. fJob is cleared only if it still points to this
    // job, so a different one handed over meanwhile is not dropped.
    job->ReleaseRef();
    if (fJob == job)
        fJob = nullptr;
}

void ACompilerTask::SetPhase(int32_t phase, const char* text)
{
    fPhase = phase;
    // A null pointer must not reach std::string's assignment, where it is undefined, so it becomes
    // an empty text.
    fPhaseText = text != nullptr ? text : "";
}

void ACompilerTask::SetProgress(int32_t done, int32_t total, int32_t third, int32_t fourth, const char* text)
{
    fDone = done;
    fTotal = total;
    fThird = third;
    fFourth = fourth;
    fProgressText = text != nullptr ? text : "";
}

void ACompilerTask::Pause()
{
    if (fJob != nullptr)
        fPaused = true;
}

void ACompilerTask::Resume()
{
    if (PhaseActive())
        fPaused = false;
}

void ACompilerTask::RequestStop()
{
    if (PhaseActive())
        fStop = true;
}

// Polled to learn whether to go on; false means stop. During a pause it does not return but sleeps
// and yields in turns, so other processes can run and one of them can call Resume or RequestStop.
// A stop request outranks a pause: it ends the loop and gives false even if nobody resumed.
bool ACompilerTask::ShouldContinue()
{
    if (!fPaused)
        return !fStop;
    while (fPaused && !fStop) {
        const int16_t process = CurrentProcessNumber();
        DelayProcess(process, 15);
        YieldProcess();
        if (ProcessGone() || GetState() >= kTaskStateStopping)
            return false;
        // Nobody can resume a pause outside a process.
        if (process == 0)
            return false;
    }
    return !fStop;
}

// --- Results -----------------------------------------------------------------------------

int16_t CompilerResultMessage(int16_t mode, bool succeeded)
{
    // These are item numbers in the message list. Success is the higher number of the pair for
    // syntax checks and compiles (43 and 39) but the lower one for typing methods (58), so the
    // pairs cannot be computed from one another.
    switch (mode) {
    case kCompileSyntaxCheck: return succeeded ? 43 : 42;
    case kCompileTypingMethods: return succeeded ? 58 : 59;
    default: return succeeded ? 39 : 38;
    }
}

bool CompilerResultIsPosted() { return ApplicationInBackground() || !CompilerWindowOpen(); }

int16_t CompilerDesignProcess() { return TheRemainingHelperServices().DesignProcess(); }

void HandleCompilerEvent(int32_t n)
{
    // 1 asks for the window itself, while the other accepted values are item numbers whose text is
    // shown. Any other number is ignored.
    if (n == 1)
        ShowCompilerWindow();
    else if (n == 38 || n == 39 || n == 42 || n == 43)
        ShowCompilerMessage(Item(kMessages, int16_t(n)));
}

// Both counts are zeroed first, so false with no errors means that the compile could not be
// started. Warnings do not affect the result.
bool CompileAndWait(int32_t* errors, int32_t* warnings)
{
    *errors = *warnings = 0;
    ACompiler* host = TheCompilerHost();
    if (host == nullptr || host->Task() == nullptr || !host->HasCompiler())
        return false;
    if (!host->Compile(false))
        return false;
    // The task is fetched again on every pass, because it can end and be forgotten by the host
    // during a yield.
    while (host->Task() != nullptr && host->Task()->HasJob())
        YieldProcess();
    *errors = host->Errors().ErrorCount();
    *warnings = host->Errors().WarningCount();
    return *errors == 0;
}

// --- The compiler window ---------------------------------------------------------------------

ACompilerWindow::ACompilerWindow() : VDial7Q(nullptr, "Compilation") {}

ACompilerWindow::~ACompilerWindow() = default;

// One row for each group that has items, followed by its items indented with a tab.
// ErrorLineOpened counts rows in the same way, so a change to the layout or to the skipping of
// empty groups must be made in both.
void ACompilerWindow::BindErrors()
{
    std::vector<std::string> lines;
    if (ACompiler* host = TheCompilerHost())
        for (const ACompilerErrorList::Group& g : host->Errors().Groups()) {
            if (g.items.empty())
                continue;
            lines.push_back(g.text);
            for (const ACompilerErrorList::Item& i : g.items)
                lines.push_back("\t" + i.text);
        }
    SetTextArray("vErrors", lines);
    // The form's list ("xErrors") shows the rows under the column's own name.
    Variables()["vErrors"] = JoinDialogArray(lines);
}

void ACompilerWindow::OnPreOpen()
{
    SetLong("xErrors", 0);
    BindErrors();
    SetLong("vCountWarnings", 0);
    SetLong("vCountErrors", 0);
    SetText("vCompilResult", "");
}

void ACompilerWindow::OnOpen()
{
    ACompiler* host = TheCompilerHost();
    BindErrors();
    SetLong("bWarnings", host != nullptr && host->Errors().ShowWarnings() ? 1 : 0);
    SetText("vCompilResult", "");
    EnableObject("bAbort", false);
    // Without a compiler library there is nothing for the mode buttons to start.
    const bool canCompile = host != nullptr && host->HasCompiler();
    for (const char* button : { "bCheckSyntax", "bGenerateCompilerMethods", "bCompile" })
        EnableObject(button, canCompile);
    EnableObject("bCleanObjects", HasCleanableCompiledCode());
    if (host != nullptr && host->Task() != nullptr)
        host->Task()->ResetProgress();
    SetTimer(kCompilerWindowTimer);
    ShowObject("vThermo", false);
}

void ACompilerWindow::OnTimer()
{
    ACompiler* host = TheCompilerHost();
    ACompilerTask* task = host != nullptr ? host->Task() : nullptr;
    if (task == nullptr || task->GetState() > 4)
        return;
    ACompilerErrorList& errors = host->Errors();
    // The rows are rebuilt only when the list's change count differs from the last one seen, which
    // spares a rebuild and redraw on every tick.
    if (errors.Flush() != fSeenChanges) {
        fSeenChanges = errors.ChangeCount();
        BindErrors();
        Redraw("vErrors");
    }
    SetText("vPathName", task->PhaseActive() ? task->PhaseText() : std::string());
    static const char* const kButtons[] = { "bCheckSyntax", "bGenerateCompilerMethods", "bCompile" };
    static const int16_t kCaptions[] = { 20, 36, 17 };
    if (task->HasJob()) {
        const int16_t mode = host->Mode();
        fLastMode = mode;
        // Modes 1 to 3 match the button order, so mode 3 leaves only bCompile enabled. That button
        // stays active because it now serves to stop the job, and it takes caption 22 to match.
        for (int i = 0; i < 3; ++i)
            EnableObject(kButtons[i], i + 1 == mode);
        if (mode >= 1 && mode <= 3)
            SetText(kButtons[mode - 1], Item(kMessages, 22));
        fState = 1;
        EnableObject("bCleanObjects", false);
        if (mode == kCompileCode)
            fAfterCompilation = true;
    } else {
        EnableObject("bCompile", true);
        EnableObject("bCheckSyntax", true);
        // Uses the mode remembered while the job ran, so the caption is restored on the button
        // that was changed.
        if (fLastMode >= 1 && fLastMode <= 3)
            SetText(kButtons[fLastMode - 1], Item(kMessages, kCaptions[fLastMode - 1]));
        fState = 0;
        if (!task->PhaseActive()) {
            EnableObject("bGenerateCompilerMethods", true);
            if (fAfterCompilation)
                EnableObject("bCleanObjects", HasCleanableCompiledCode());
        }
        // Without a job there is nothing left to poll. The rest of this pass still runs, so the
        // final counts and pictures are shown.
        SetTimer(0);
    }
    EnableObject("bAbort", task->PhaseActive() && !task->Paused() && !task->StopRequested());
    SetLong("vCountWarnings", errors.WarningCount());
    SetLong("vCountErrors", errors.ErrorCount());
    Redraw("mTextWarning");
    Redraw("mTextError");
    ShowObject("mPictErrorsTrue", errors.ErrorCount() > 0);
    ShowObject("mPictWarningTrue", errors.WarningCount() > 0);
    // Scaled to 0..200: 30 done of 120 gives 50. The product is formed in 64 bits because
    // 15,000,000 * 200 already exceeds an int32_t. A total below 1 gives 0 and avoids dividing by
    // zero.
    SetLong("vThermo", task->Total() < 1 ? 0 : int32_t(int64_t(task->Done()) * 200 / task->Total()));
}

void ACompilerWindow::ModeButton(const std::string& object)
{
    ACompiler* host = TheCompilerHost();
    if (host == nullptr || !host->HasCompiler())
        return;
    if (fState > 1)
        return;
    // The mode buttons start a job when idle and stop it when one is running. fState is kept by
    // OnTimer, so after a stop the button starts a new job only once a tick has seen the old one
    // gone.
    if (fState == 1) {
        if (host->Task() != nullptr)
            host->Task()->RequestStop();
        SetLong("vCountWarnings", 0);
        SetLong("vCountErrors", 0);
        SetLong("vThermo", 0);
        SetText("vCompilResult", "");
        for (const char* text : { "mTextWarning", "mTextError", "CompilationResultText" })
            Redraw(text);
        return;
    }
    if (object == "bCompile")
        host->Compile(true);
    else if (object == "bCheckSyntax")
        host->CheckSyntax();
    else
        host->GenerateTypingMethods();
}

void ACompilerWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    ACompiler* host = TheCompilerHost();
    if (object == "bCompile" || object == "bCheckSyntax" || object == "bGenerateCompilerMethods") {
        ModeButton(object);
    } else if (object == "bErrors" || object == "bWarnings") {
        if (host != nullptr) {
            if (object == "bErrors")
                host->Errors().SetShowErrors(GetLong("bErrors") != 0);
            else
                host->Errors().SetShowWarnings(GetLong("bWarnings") != 0);
        }
        // The filters were changed above, so the rows are built again from what the list now
        // yields.
        BindErrors();
    } else if (object == "bCleanObjects") {
        if (fState == 0 && host != nullptr && IsEnabled("bCleanObjects")) {
            host->ClearCompiledCode();
            // Cleared before BindErrors, which would otherwise fill the list with the old rows
            // again.
            host->Errors().Clear();
            BindErrors();
            SetText("vCompilResult", "");
            Redraw("CompilationResultText");
            EnableObject("bCleanObjects", false);
        }
    } else if (object == "bExpandCompilo") {
        fExpanded = !fExpanded;
        fHeight += fExpanded ? kCompilerWindowGrowth : -kCompilerWindowGrowth;
    } else if (object == "hPrefs") {
        RunDatabasePropertiesDialog(9, true);
    } else if (object == "vErrors" && event > 16) {
        ErrorLineOpened(GetLong("vErrors"));
    }
}

// Translates a 1-based row back into its error by counting as BindErrors does. With two items in
// the first group and one in the second, rows 1 and 4 are headings and row 5 is the second group's
// item. Headings are counted but never matched, so opening one does nothing.
void ACompilerWindow::ErrorLineOpened(int32_t line)
{
    ACompiler* host = TheCompilerHost();
    if (host == nullptr || line < 1)
        return;
    int32_t at = 0;
    for (const ACompilerErrorList::Group& g : host->Errors().Groups()) {
        if (g.items.empty())
            continue;
        ++at; // the method's own line
        for (const ACompilerErrorList::Item& i : g.items) {
            if (++at != line)
                continue;
            // An error whose method is -1 is not opened; an alert with item 60 is shown instead.
            if (i.error->Method() == -1) {
                Str255 text = { 0 };
                GetIndexedString(text, kMessages, 60);
                AlertDialog(text);
            } else {
                i.error->Open();
                host->Errors().Select(i.error.get(), true);
            }
            return;
        }
    }
}

ACompilerMsgWindow::ACompilerMsgWindow(const std::string& message)
    : VDial7Q(nullptr, "CompilationMsg"), fMessage(message)
{
}

void ACompilerMsgWindow::OnOpen() { SetText("vMsg", fMessage); }

void ACompilerMsgWindow::SetMessage(const std::string& message)
{
    // Kept as well as displayed, because OnOpen fills the field from fMessage.
    fMessage = message;
    SetText("vMsg", message);
}

void ACompilerMsgWindow::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "bShowCompilerWindow") {
        // When dialogs are attended, this returns only after the compiler window has been closed,
        // so the message's own loop ends after that.
        ShowCompilerWindow();
        End(0);
    }
}

ACompilerWindow* TheCompilerWindow() { return gWindow.get(); }

bool RunCompilerMenuCommand(int32_t command)
{
    if (command != kDesignCompilerCommand && command != kRuntimeCompilerCommand)
        return false;
    ShowCompilerWindow();
    return true;
}
ACompilerMsgWindow* TheCompilerMessageWindow() { return gMessageWindow.get(); }
bool CompilerWindowOpen() { return gWindow != nullptr; }

void ShowCompilerWindow()
{
    if (gWindow != nullptr)
        return;
    gWindow = std::make_unique<ACompilerWindow>();
    // Nobody to answer it: it stays open for the code that drives it.
    if (DialogsUnattended()) {
        // No loop runs in this case and gWindowInLoop stays false, so CloseCompilerWindow frees
        // the window directly.
        gWindow->KeepFormOpen(false);
        gWindow->OpenModeless();
        return;
    }
    // Shown and answered until the user closes it; the compiler's task runs meanwhile
    // (the window's loop yields to it).
    gWindowInLoop = true;
    gWindow->DoModal(0, 1);
    gWindowInLoop = false;
    gWindow.reset();
}

void CloseCompilerWindow()
{
    // End only asks the loop to finish; ShowCompilerWindow frees the object once DoModal has
    // returned.
    if (gWindowInLoop && gWindow != nullptr)
        gWindow->End(0);
    else
        gWindow.reset();
}

void CloseCompilerMessageWindow()
{
    if (gMessageWindowInLoop && gMessageWindow != nullptr)
        gMessageWindow->End(0);
    else
        gMessageWindow.reset();
}

// At most one of the two windows is opened from here: an open compiler window suppresses the
// message, and an open message window has its text replaced. When attended, a newly opened message
// holds the caller until it is dismissed.
void ShowCompilerMessage(const std::string& message)
{
    if (gWindow != nullptr)
        return; // brought to the front
    if (gMessageWindow != nullptr) {
        gMessageWindow->SetMessage(message);
        return;
    }
    gMessageWindow = std::make_unique<ACompilerMsgWindow>(message);
    if (DialogsUnattended()) {
        gMessageWindow->KeepFormOpen(false);
        gMessageWindow->OpenModeless();
        return;
    }
    gMessageWindowInLoop = true;
    gMessageWindow->DoModal(0, 1);
    gMessageWindowInLoop = false;
    gMessageWindow.reset();
}

void RedrawCompilerErrors()
{
    if (gWindow != nullptr) {
        gWindow->BindErrors();
        gWindow->Redraw("vErrors");
    }
}

// --- The compiler page -----------------------------------------------------------------------

bool FillCompilerOptionsPage(DialogVariables& page)
{
    // A job left over from an earlier fill that was never stored is released here, before the
    // pointer is overwritten.
    if (gOptionsJob != nullptr)
        gOptionsJob->ReleaseRef();
    gOptionsJob = NewOptionsJob();
    const std::vector<std::string> numeric = ListItems(192);
    page["tLocalVars.items"] = JoinDialogArray(ListItems(191));
    page["tDefaultNumeric.items"] = JoinDialogArray(numeric);
    page["tDefaultButton.items"] = JoinDialogArray(numeric);
    page["tDefaultAlpha.items"] = JoinDialogArray(ListItems(193));
    page["tCompilePath.items"] = JoinDialogArray(ListItems(194));
    gOptionsEdited = false;

    ICompilerJob7Q* job = gOptionsJob;
    const std::vector<uint8_t> stored = StoredOptions();
    if (!stored.empty()) {
        job->LoadOptions(stored.data(), int32_t(stored.size()));
    } else {
        ApplyDefaultCompilerOptions(job);
        // A structure without stored options receives the defaults as soon as the page is filled,
        // even if the dialog is then cancelled.
        StoreJobOptions(job);
    }
    auto flag = [](int32_t v) { return std::string(v != 0 ? "1" : "0"); };
    page["bCompileBoth"] = flag(job->GetOption(2) != 0 && job->GetOption(1) != 0);
    page["bRangeChecking"] = std::to_string(job->GetOption(8));
    page["bDoSymTable"] = std::to_string(job->GetOption(15));
    // List choices count from 1 and options from 0, so option value 0 shows as item 1. The store
    // subtracts the 1 again.
    page["tLocalVars"] = std::to_string(job->GetOption(13) + 1);
    page["tDefaultNumeric"] = std::to_string(job->GetOption(11) + 1);
    page["tDefaultButton"] = std::to_string(job->GetOption(10) + 1);
    // Option 12 feeds two fields: 0 selects item 1, and any other value selects item 2 with the
    // number itself in vFixedString. A value of 80 therefore gives "2" and "80".
    page["tDefaultAlpha"] = job->GetOption(12) != 0 ? "2" : "1";
    page["vFixedString"] = std::to_string(job->GetOption(12));
    // Options 6 and 7 fold into one choice: 6 at 0 gives item 1, 6 set with 7 positive gives item
    // 2, and 6 set with 7 at 0 gives item 3. The store writes back (0, 1), (1, 1) and (1, 0),
    // which map to the same items.
    page["tCompilePath"] = job->GetOption(6) == 0 ? "1" : job->GetOption(7) <= 0 ? "3" : "2";
    ACompiler* host = TheCompilerHost();
    page["bDoErrorFile"] = flag(host != nullptr && host->WriteErrorFile());
    gSnapshot.clear();
    for (int32_t option : kSnapshotOptions)
        gSnapshot.push_back(job->GetOption(option));
    const CompiledCodeGlobals& names = TheCompiledCodeGlobals();
    for (int i = 0; i < 5; ++i) {
        std::string name = names.methodNames[i];
        if (name.compare(0, std::strlen(kCompilerPrefix), kCompilerPrefix) == 0)
            name.erase(0, std::strlen(kCompilerPrefix));
        page["vCompilerMethodNameS_" + std::to_string(i + 1)] = name;
    }
    return gOptionsEdited;
}

void StoreCompilerOptionsPage(DialogVariables& page, bool accepted)
{
    ICompilerJob7Q* job = gOptionsJob;
    // The pointer is cleared at once, so a second store without a new fill does nothing. The local
    // copy now carries the reference, released at the end whether or not the page was accepted.
    gOptionsJob = nullptr;
    if (job == nullptr)
        return;
    if (accepted && !gOptionsEdited) {
        job->SetOption(5, 0);
        job->SetOption(2, PageLong(page, "bCompileBoth") > 0 ? 1 : 0);
        job->SetOption(1, 2);
        job->SetOption(8, PageLong(page, "bRangeChecking"));
        job->SetOption(15, PageLong(page, "bDoSymTable"));
        job->SetOption(13, PageLong(page, "tLocalVars") - 1);
        job->SetOption(11, PageLong(page, "tDefaultNumeric") - 1);
        job->SetOption(10, PageLong(page, "tDefaultButton") - 1);
        job->SetOption(12, PageLong(page, "tDefaultAlpha") == 1 ? 0 : PageLong(page, "vFixedString"));
        const int32_t path = PageLong(page, "tCompilePath");
        job->SetOption(6, path >= 2 ? 1 : 0);
        job->SetOption(7, path <= 2 ? 1 : 0);
        if (ACompiler* host = TheCompilerHost())
            host->SetWriteErrorFile(PageLong(page, "bDoErrorFile") > 0);
        job->SetOption(4, 2);
        job->SetOption(9, 1);
        job->SetOption(14, 1);
        // A block another compiler wrote stays as it was.
        const auto* builtIn = dynamic_cast<BuiltInOptionsJob*>(job);
        // Writing is skipped only when the built-in job met a block it could not read and that
        // block is still stored.
        if (builtIn == nullptr || !builtIn->Foreign() || StoredOptions().empty())
            StoreJobOptions(job);

        CompiledCodeGlobals& globals = TheCompiledCodeGlobals();
        uint8_t block[160] = {};
        bool changed = false, invalid = false;
        for (int i = 0; i < 5; ++i) {
            const std::string given = PageText(page, "vCompilerMethodNameS_" + std::to_string(i + 1)).substr(0, 31);
            const std::string name = kCompilerPrefix + given;
            Str255 pname = { uint8_t(std::min<size_t>(name.size(), 255)) };
            std::memcpy(pname + 1, name.data(), pname[0]);
            // The 9-character prefix counts towards the limit of 31, so at most 22 typed
            // characters are accepted. With 23 the full name has 32 and is refused.
            const bool valid = name.size() <= 31 && IsValidName(pname);
            if (!valid)
                invalid = true;
            // SameName ignores case, so a name that differs only in capitals is not treated as
            // changed.
            if (valid && !invalid && !SameName(name, globals.methodNames[i])) {
                RenameProjectMethod(globals.methodNames[i], name);
                changed = true;
            }
            const std::string kept = valid ? name : globals.methodNames[i];
            // The block is five fields of 32 bytes, 160 in all, each a length byte and up to 31
            // characters. The third name starts at byte 64.
            block[32 * i] = uint8_t(std::min<size_t>(kept.size(), 31));
            std::memcpy(block + 32 * i + 1, kept.data(), block[32 * i]);
        }
        if (changed && !invalid) {
            StructureScope scope;
            PseudoWriteResource(block, sizeof block, kCompilerNamesType, 0, 0);
        }
        LoadCompilerMethodNames();
        bool differs = false;
        for (size_t k = 0; k < gSnapshot.size(); ++k)
            differs = differs || job->GetOption(kSnapshotOptions[k]) != gSnapshot[k];
        // The stamp moves only for a changed method name or an option that differs from the
        // snapshot, so accepting an untouched page need not count as a change to the structure.
        if (changed || differs)
            IncrementStructureStamp();
    }
    job->ReleaseRef();
}
