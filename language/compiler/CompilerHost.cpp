/*
 * Loads the optional compiler library into a single host object, starts compile jobs on its task
 * and judges from structure resources whether compiled code may be used. Menu commands and the
 * open-database step reach this code through the entries that InstallCompilerHost fills. Jobs pass
 * through StartJob to the task, and RunJobWithStampHandshake compares the structure stamp before
 * and after a run. The state functions read that same stamp, which IncrementStructureStamp raises.
 * Resource access works on the current file, so functions that need a particular file switch to it
 * through CurrentFile first.
 */
#include "language/compiler/CompilerHost.h"

#include "app/services/DatabaseServices.h"
#include "app/services/MenuBarServices.h"
#include "app/ProcessTable.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/FolderKinds.h"
#include "host/Library.h"
#include "language/compiler/CompilerCallbacks.h"
#include "language/compiler/CompilerTask.h"
#include "language/runtime/CompiledMode.h"
#include "language/services/CompilerServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Clock.h"
#include "toolbox/Resources.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace {

constexpr ResType kStampType = 0x37513751; // '7Q7Q'
constexpr ResType kVariablesType = 0x56415254; // 'VART'
constexpr ResType kCodeType = 0x43433751;  // 'CC7Q'
constexpr ResType kNativeType = 0x4D583836; // 'MX86'
constexpr ResType kOtherNativeType = 0x4D505043; // 'MPPC'
constexpr ResType kNamesType = 0x434D4E23; // 'CMN#'
constexpr int16_t kStampId = 2;
constexpr int16_t kCompiledTimeId = 3;
constexpr int16_t kStartModeId = 4;

// Starts null and is set only by StartCompilerHost. gGlobals is separate and keeps its values when
// the host ends.
std::unique_ptr<ACompiler> gHost;
CompiledCodeGlobals gGlobals;
bool gInstalled = false;

// Makes `file` current for the scope and puts the previous one back.
class CurrentFile {
public:
    explicit CurrentFile(int16_t file) : fSaved(PseudoCurResFile())
    {
        // A negative reference means no file: the current one stays in use, and the destructor
        // merely selects it again.
        if (file >= 0)
            PseudoUseResFile(file);
    }
    ~CurrentFile() { PseudoUseResFile(fSaved); }

private:
    int16_t fSaved;
};

bool Has(ResType type, int16_t id) { return PseudoGet1Resource(type, id) != nullptr; }

// Reads a big-endian 32-bit value from the current file only: bytes 00 00 01 2C give 300. A
// missing or shorter resource answers false and leaves the value untouched, so callers set their
// default beforehand or on failure.
bool ReadLong(ResType type, int16_t id, int32_t* value)
{
    Handle h = PseudoGet1Resource(type, id);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 4)
        return false;
    // The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not
    // overflow a signed int.
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    *value = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
    return true;
}

OSErr WriteLong(ResType type, int16_t id, int32_t value)
{
    const uint8_t bytes[4] = { uint8_t(uint32_t(value) >> 24), uint8_t(uint32_t(value) >> 16),
                               uint8_t(uint32_t(value) >> 8), uint8_t(value) };
    return PseudoWriteResource(bytes, 4, type, id, 0);
}

void Remove(ResType type, int16_t id)
{
    if (Handle h = PseudoGet1Resource(type, id))
        PseudoRemoveResource(h);
}

void RemoveAll(ResType type)
{
    // Bounded by the count: a resource that will not go does not hold the loop.
    for (int16_t n = PseudoCount1Resources(type, true); n > 0; --n) {
        // Index 1 is asked for each time, because the remaining resources move down when the first
        // is removed.
        Handle h = PseudoGet1IndResource(type, 1);
        if (h == nullptr || PseudoRemoveResource(h) != noErr)
            break;
    }
}

bool IsFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes; a folder or a missing path
    // does not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void TellCompilerMissing()
{
    TheDatabaseOpenServices().ShowMessage(kCompilerMessages, 1);
}

} // namespace

CompiledCodeGlobals& TheCompiledCodeGlobals() { return gGlobals; }

// Without an open structure the answer is whatever file is current, so the result can change
// between calls and can still be negative.
int16_t CompilerStructureFile()
{
    const int16_t ref = TheDatabaseContext().structureRef;
    return ref >= 0 ? ref : PseudoCurResFile();
}

// --- The host -------------------------------------------------------------------------

ACompiler::ACompiler() = default;

ACompiler::~ACompiler()
{
    // The order matters: the compiler's code lives in the library, so it is released before the
    // unload, and the callback object it was given stays alive until both are gone.
    if (fCompiler != nullptr)
        fCompiler->Release();
    fCompiler = nullptr;
    UnloadLibrary(fLibrary);
    fLibrary = nullptr;
    fCallbacks.reset();
    delete fTask;
    fTask = nullptr;
    fErrors.Clear();
}

void ACompiler::MakeTask()
{
    if (fTask != nullptr)
        return;
    fTask = new ACompilerTask(this);
    // Its process is made from a process (the open); a host made outside the
    // scheduler has a task that runs no loop.
    if (CurrentProcessNumber() > 0)
        fTask->StartWithStack(kCompilerTaskStack);
}

// A task the host does not own is ignored. The field is cleared before the delete, so code reached
// from the task's destructor finds no task through the host.
void ACompiler::ForgetTask(ACompilerTask* task)
{
    if (task != fTask)
        return;
    fTask = nullptr;
    delete task;
}

// Refuses a null job, a missing task or a task that is busy. No reference is taken here: the
// callers drop their own after the return, whether or not the job started.
bool ACompiler::StartJob(ICompilerJob7Q* job, bool interactive)
{
    if (fTask == nullptr || fTask->HasJob() || job == nullptr)
        return false;
    // The save counter is read before the editors are saved, so the remembered value predates the
    // saves made on the next line.
    fTask->RememberSaves(EditorSaveCounter());
    gCompilerServices.SaveOpenEditors();
    // Old messages go before the task receives the job, so they cannot mix with those of the new
    // run.
    fErrors.Clear();
    ACompilerWindow* window = TheCompilerWindow();
    if (window != nullptr) {
        window->ShowObject("vThermo", true);
        window->ShowObject("vCompilResult", false);
    }
    fTask->TakeJob(job, interactive);
    if (window != nullptr) {
        window->SetText("vCompilResult", "");
        window->Redraw("CompilationResultText");
        window->SetTimer(kCompilerWindowTimer);
    }
    return true;
}

bool ACompiler::Compile(bool interactive)
{
    if (fTask == nullptr || fTask->HasJob() || fCompiler == nullptr)
        return false;
    // DecideStartCompiled stands first in the condition because it also removes stale code and
    // refreshes the globals, which must happen for a non-interactive call too. Only an interactive
    // call asks for confirmation.
    if (DecideStartCompiled() && interactive) {
        Str255 text = { 0 };
        GetIndexedString(text, kCompilerMessages, 4);
        if (!ConfirmDialog(nullptr, text)) {
            LeaveCompiledMode();
            return false;
        }
    }
    bool hasMethods = false;
    {
        // The inner scope puts the previous file back before a dialog or a job can run.
        CurrentFile current(CompilerStructureFile());
        hasMethods = PseudoCount1Resources(kCodeType, true) > 0;
    }
    if (!hasMethods) {
        if (interactive) {
            Str255 text = { 0 };
            GetIndexedString(text, kCompilerMessages, 56);
            AlertDialog(text);
        }
        return false;
    }
    fMode = kCompileCode;
    ICompilerJob7Q* job = NewCompilerJob(kCompileCode);
    const bool started = StartJob(job, interactive);
    // Drops the reference held since the job was made. StartJob accepts null, so only this release
    // needs the check.
    if (job != nullptr)
        job->ReleaseRef();
    return started;
}

void ACompiler::CheckSyntax()
{
    if (fTask == nullptr || fTask->HasJob() || fCompiler == nullptr)
        return;
    fMode = kCompileSyntaxCheck;
    ICompilerJob7Q* job = NewCompilerJob(kCompileSyntaxCheck);
    StartJob(job, true);
    if (job != nullptr)
        job->ReleaseRef();
}

void ACompiler::GenerateTypingMethods()
{
    if (fTask == nullptr || fTask->HasJob() || fCompiler == nullptr)
        return;
    fMode = kCompileTypingMethods;
    ICompilerJob7Q* job = NewCompilerJob(kCompileTypingMethods);
    StartJob(job, true);
    if (job != nullptr)
        job->ReleaseRef();
}

// Needs a loaded compiler and a job. The stamp is read on both sides of the run: 3 before and 4
// after means the structure changed meanwhile, so the result counts as failed even if the compiler
// reported success.
bool ACompiler::RunJobWithStampHandshake(ICompilerJob7Q* job)
{
    if (fCompiler == nullptr || job == nullptr)
        return false;
    int32_t before = 0;
    {
        CurrentFile current(CompilerStructureFile());
        // A missing stamp counts as 0, the same as after the run, so a structure that never had
        // one can still succeed.
        if (!ReadLong(kStampType, kStampId, &before))
            before = 0;
    }
    bool succeeded = fCompiler->RunJob(job) != 0;
    if (succeeded) {
        int32_t after = 0;
        CurrentFile current(CompilerStructureFile());
        if (!ReadLong(kStampType, kStampId, &after))
            after = 0;
        succeeded = after == before;
    }
    if (succeeded && fCallbacks != nullptr) {
        BumpResourceFileStamp();
        const uint8_t zero[4] = { 0, 0, 0, 0 };
        const uint32_t now = TbClockGet();
        const uint8_t when[4] = { uint8_t(now >> 24), uint8_t(now >> 16), uint8_t(now >> 8), uint8_t(now) };
        // Stamp 0 marks the code as up to date: GetCompiledCodeState accepts native code only with
        // a stamp below 1. The time must not be 0 either, since DecideStartCompiled takes that as
        // no time.
        fCallbacks->PutResource(kStampType, kStampId, zero, 4);
        fCallbacks->PutResource(kStampType, kCompiledTimeId, when, 4);
    }
    return succeeded;
}

void SetRestartMenuState(bool on) { gGlobals.restartCommandsEnabled = on; }

void BumpResourceFileStamp()
{
    const int16_t file = TheDatabaseContext().resourcesRef;
    if (file < 0)
        return;
    // This uses the toolbox's own current file, which is separate from the one CurrentFile
    // switches, so it is saved and restored by hand.
    const int16_t saved = TbResFileGetCurrent();
    TbResFileSetCurrent(file);
    if (Handle h = TbResourceGetFromCurrentFile(kStampType, 0); h != nullptr && TbHandleGetSize(h) >= 4) {
        auto* p = reinterpret_cast<uint8_t*>(*h);
        // The value is unsigned, so FFFFFFFF plus 1 wraps to 0 instead of overflowing.
        const uint32_t v = (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) + 1;
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (24 - 8 * i));
        TbResourceMarkChanged(h);
        TbResourceWrite(h);
        TbResFileUpdate(file);
        TbResourceRelease(h);
    }
    if (saved != -1)
        TbResFileSetCurrent(saved);
}

I7QCto7Q* ACompiler::Callbacks() const { return fCallbacks.get(); }

// Does nothing more once a library is loaded. After a failure the library field is null again, so
// another call would start from the beginning.
bool ACompiler::LoadCompilerLibrary(const std::string& givenFolder)
{
    if (fLibrary == nullptr) {
        const std::string folder = givenFolder.empty() ? GetSpecialFolder(kFolderExtensions, false) : givenFolder;
        const std::string library = folder.empty() ? std::string() : folder + "/" + kCompilerLibraryName;
        // No library is the usual case: the host then has no compiler, silently.
        if (!library.empty() && IsFile(library)) {
            std::string reason;
            fLibrary = LoadLibrarySafely(library, reason);
            Q7CInitEntry entry = nullptr;
            // The entry is looked up only when the resource file is there, so either one missing
            // leaves it null and leads to the same message.
            if (fLibrary != nullptr && IsFile(folder + "/" + kCompilerResourceName))
                entry = reinterpret_cast<Q7CInitEntry>(LibrarySymbol(fLibrary, kCompilerEntryName));
            if (fLibrary != nullptr && entry == nullptr)
                TellCompilerMissing();
            if (entry != nullptr) {
                // The callback object must exist before the entry is called, because the library
                // receives its address there.
                fCallbacks = std::make_unique<Q7Cto7Q>(this);
                fCompiler = entry(fCallbacks.get());
            }
            // Also reached when the entry itself answers null. Everything made so far is undone,
            // so a loaded library and a compiler exist together or not at all.
            if (fCompiler == nullptr) {
                fCallbacks.reset();
                UnloadLibrary(fLibrary);
                fLibrary = nullptr;
            } else {
                LoadCompilerMethodNames();
                MakeTask();
            }
        }
    }
    return fCompiler != nullptr;
}

bool ACompiler::SelectOutputFile()
{
    const int16_t file = CompilerStructureFile();
    fOutputFile = file >= 0 ? file : -1;
    return fOutputFile >= 0;
}

// Leaves the output file current on return; unlike CurrentFile it restores nothing, so that is up
// to the caller.
bool ACompiler::UseOutputFile()
{
    if (fOutputFile < 0)
        return false;
    PseudoUseResFile(fOutputFile);
    return true;
}

// With no output file chosen yet, the structure file is selected first and stays selected
// afterwards.
void ACompiler::ClearCompiledCode()
{
    if (fOutputFile < 0)
        SelectOutputFile();
    if (fOutputFile >= 0) {
        CurrentFile current(fOutputFile);
        CleanCompiledCode();
    }
    gGlobals.compiledCodeAvailable = false;
}

void ACompiler::FinishCompiledOutput(bool succeeded)
{
    // What the compiler wrote is flushed first; after a failure it is then removed again, so no
    // partial output remains as compiled code.
    if (fOutputFile >= 0)
        PseudoUpdateResFile(fOutputFile);
    if (!succeeded)
        ClearCompiledCode();
}

ACompiler* TheCompilerHost() { return gHost.get(); }

ACompiler* StartCompilerHost(const std::string& folder)
{
    // One host for the life of the program, never made again.
    if (gHost == nullptr) {
        gHost = std::make_unique<ACompiler>();
        gHost->LoadCompilerLibrary(folder);
    }
    return gHost.get();
}

// The pointer is already null while the destructor runs, so TheCompilerHost answers null to
// anything called from there.
void EndCompilerHost() { gHost.reset(); }

// --- The compiled-code state ------------------------------------------------------------

void IncrementStructureStamp()
{
    CurrentFile current(CompilerStructureFile());
    int32_t stamp = -1;
    if (!ReadLong(kStampType, kStampId, &stamp))
        stamp = -1; // a new stamp starts at 0
    // A missing stamp becomes 0 and a stored 0 becomes 1, the first value that
    // IsStructureModifiedSinceCompile and GetCompiledCodeState treat as a change.
    WriteLong(kStampType, kStampId, stamp + 1);
}

void TouchStructureStamp()
{
    if (gHost != nullptr)
        IncrementStructureStamp();
}

bool IsStructureModifiedSinceCompile()
{
    CurrentFile current(CompilerStructureFile());
    int32_t stamp = 0;
    return ReadLong(kStampType, kStampId, &stamp) && stamp > 0;
}

// The tests run in order: without 'VART' 0 there is no compiled code, and without any method
// source it is compiled only. With both present, native code and stamp 0 give 2, while stamp 3
// makes the code stale.
int16_t GetCompiledCodeState(int16_t file, bool removeWhenStale)
{
    CurrentFile current(file);
    if (!Has(kVariablesType, 0))
        return 0;
    if (PseudoCount1Resources(kCodeType, true) == 0)
        return 1;
    int32_t stamp = 0;
    if (PseudoCount1Resources(kNativeType, true) > 0 && (!ReadLong(kStampType, kStampId, &stamp) || stamp < 1))
        return 2;
    // Cleaning works on the current file, which is the given one for the rest of this scope.
    if (removeWhenStale)
        CleanCompiledCode();
    return 0;
}

bool HasCleanableCompiledCode()
{
    const int16_t file = gGlobals.inUseFile >= 0 ? gGlobals.inUseFile : CompilerStructureFile();
    // Asking has an effect: stale code is removed on the way, and the answer is then false.
    const int16_t state = GetCompiledCodeState(file, true);
    return state == 1 || state == 2;
}

// Besides answering, this sets compiledCodeAvailable and, for state 2, inUseFile. Code without
// method source starts compiled regardless of any choice.
bool DecideStartCompiled()
{
    const int16_t file = CompilerStructureFile();
    const int16_t state = GetCompiledCodeState(file, true);
    int32_t compiledAt = 0;
    bool hasTime = false;
    {
        CurrentFile current(file);
        hasTime = ReadLong(kStampType, kCompiledTimeId, &compiledAt);
    }
    gGlobals.compiledCodeAvailable = false;
    if (state == 1)
        return true;
    if (state != 2)
        return false;
    gGlobals.inUseFile = file;
    gGlobals.compiledCodeAvailable = hasTime && compiledAt != 0;
    // A choice made for this run wins: 2 starts compiled, 1 interpreted. Only with 0 does the mode
    // stored in the structure decide.
    if (gGlobals.startChoice != 0)
        return gGlobals.startChoice == 2;
    return GetStoredStartMode() == 1;
}

int32_t GetStoredStartMode()
{
    CurrentFile current(CompilerStructureFile());
    int32_t mode = 0;
    return ReadLong(kStampType, kStartModeId, &mode) ? mode : 0;
}

void StoreStartMode(int32_t mode)
{
    CurrentFile current(CompilerStructureFile());
    WriteLong(kStampType, kStartModeId, mode);
}

void LeaveCompiledMode()
{
    if (!gGlobals.compiledCodeAvailable)
        return;
    StoreStartMode(gGlobals.startChoice);
    gGlobals.inUseFile = -1;
    gGlobals.compiledCodeAvailable = false;
}

// The method source and the stored start mode are left alone. With 'VART' 0 gone,
// GetCompiledCodeState answers 0 for this file.
void CleanCompiledCode()
{
    Remove(kStampType, kStampId);
    Remove(kStampType, kCompiledTimeId);
    Remove(kVariablesType, 0);
    Remove(kVariablesType, 1);
    Remove(0x4352434D /* 'CRCM' */, 0);
    Remove(0x58583751 /* 'XX7Q' */, 256);
    Remove(0x4350454C /* 'CPEL' */, 0);
    RemoveAll(kOtherNativeType);
    RemoveAll(kNativeType);
    PseudoUpdateResFile(PseudoCurResFile());
}

void LoadCompilerMethodNames()
{
    CurrentFile current(CompilerStructureFile());
    Handle h = PseudoGetResource(kNamesType, 0, true);
    // Five slots of 32 bytes make 160; a smaller resource is ignored as a whole and the present
    // names stay.
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 160)
        return;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    for (int i = 0; i < 5; ++i) {
        const uint8_t* slot = p + 32 * i;
        // Each slot is a length byte and up to 31 characters. A length byte of 200 is cut to 31,
        // so the copy never reads into the next slot.
        const size_t n = std::min<size_t>(slot[0], 31);
        gGlobals.methodNames[i].assign(reinterpret_cast<const char*>(slot + 1), n);
    }
}

namespace {

bool (*gDesignCommandBefore)(int32_t) = nullptr;

// Tools > Compiler... before the commands of the layers below.
bool RunDesignCommandWithCompiler(int32_t command)
{
    return RunCompilerMenuCommand(command) || (gDesignCommandBefore && gDesignCommandBefore(command));
}

} // namespace

void InstallCompilerHost()
{
    // A second install would save RunDesignCommandWithCompiler as its own predecessor, and an
    // unhandled command would then call itself without end.
    if (gInstalled)
        return;
    gInstalled = true;
    MenuBarServices& menus = TheMenuBarServices();
    gDesignCommandBefore = menus.runDesignCommand;
    menus.runDesignCommand = RunDesignCommandWithCompiler;
    menus.compilerEvent = HandleCompilerEvent;
    TheDatabaseOpenServices().StartCompilerHost = []() -> int16_t {
        StartCompilerHost();
        return 0;
    };
    gDatabaseServices.FillCompilerPage = FillCompilerOptionsPage;
    gDatabaseServices.StoreCompilerPage = StoreCompilerOptionsPage;
}

void ReleaseCompilerHost()
{
    if (!gInstalled)
        return;
    gInstalled = false;
    MenuBarServices& menus = TheMenuBarServices();
    // The earlier handler returns only if this one is still in place, so a handler installed later
    // is not overwritten. Should that one still call RunDesignCommandWithCompiler, the null check
    // there ends the chain.
    if (menus.runDesignCommand == RunDesignCommandWithCompiler)
        menus.runDesignCommand = gDesignCommandBefore;
    gDesignCommandBefore = nullptr;
    menus.compilerEvent = nullptr;
    EndCompilerHost();
    // A freshly built structure supplies the default entry, so the open step no longer reaches
    // StartCompilerHost from here.
    TheDatabaseOpenServices().StartCompilerHost = DatabaseOpenServices {}.StartCompilerHost;
    gDatabaseServices.FillCompilerPage = DatabaseServices {}.FillCompilerPage;
    gDatabaseServices.StoreCompilerPage = DatabaseServices {}.StoreCompilerPage;
}
