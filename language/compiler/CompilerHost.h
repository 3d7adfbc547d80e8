// The compiler host: the one object that loads the outside compiler library, hands it
// the program's callback object and keeps the compiled-code state of the structure.
//
// The library is optional: "7Q Compiler.so" in the program's "7Q Extensions" folder
// with its resource file "7Q Compiler.rsr" beside it and the entry "Q7C_Init"
// (CompilerInterfaces.h). Without it the host has no compiler and the compile
// commands do nothing; nothing is said. A library present without its resource file
// or without the entry is told once (list 190 item 1) and not used.
//
// The compiled-code state is kept in resources of the structure, 32-bit values stored
// big-endian: '7Q7Q' 2 the structure stamp (changes since the last compilation), 3
// the time of the last compilation, 4 the stored start mode (1: compiled).
#pragma once

#include "language/compiler/CompilerErrors.h"
#include "language/compiler/CompilerInterfaces.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr const char* kCompilerLibraryName = "7Q Compiler.so";
inline constexpr const char* kCompilerResourceName = "7Q Compiler.rsr";
inline constexpr const char* kCompilerEntryName = "Q7C_Init";
inline constexpr int16_t kCompilerMessages = 190;

class Q7Cto7Q;
class ACompilerTask;

class ACompiler {
public:
    ACompiler();
    ~ACompiler();
    ACompiler(const ACompiler&) = delete;
    ACompiler& operator=(const ACompiler&) = delete;

    // Loads the library from `folder` (empty: the program's "7Q Extensions"); true when
    // a compiler is there afterwards.
    bool LoadCompilerLibrary(const std::string& folder = std::string());
    bool HasCompiler() const { return fCompiler != nullptr; }
    ICompiler7Q* Compiler() const { return fCompiler; }
    I7QCto7Q* Callbacks() const;

    // The file the compiler's resources are written to (-1: none).
    int16_t OutputFile() const { return fOutputFile; }
    // The current structure file becomes the output file; whether there is one.
    bool SelectOutputFile();
    void SetOutputFile(int16_t ref) { fOutputFile = ref; }
    // The output file becomes current (when one is chosen).
    bool UseOutputFile();
    void ClearCompiledCode();
    void FinishCompiledOutput(bool succeeded);

    bool ShowWarnings() const { return fErrors.ShowWarnings(); }
    bool WriteErrorFile() const { return fWriteErrorFile; }
    void SetWriteErrorFile(bool on) { fWriteErrorFile = on; }

    ACompilerErrorList& Errors() { return fErrors; }
    // The compiler task (made with the compiler), null when there is none.
    ACompilerTask* Task() const { return fTask; }
    // The task's end: it is deleted and the host has none afterwards.
    void ForgetTask(ACompilerTask* task);
    // Gives the host a task of its own (made by LoadCompilerLibrary).
    void MakeTask();
    // The mode of the last job built (1 syntax check, 2 typing methods, 3 compilation).
    int16_t Mode() const { return fMode; }
    void SetMode(int16_t mode) { fMode = mode; }

    // Hands the job to the task; nothing when there is no task or a job runs already.
    bool StartJob(ICompilerJob7Q* job, bool interactive);
    // A compilation (mode 3); whether a job was started.
    bool Compile(bool interactive);
    void CheckSyntax();
    void GenerateTypingMethods();
    // The compiler's run of a job that produces code, bracketed by the structure
    // stamp: a structure changed meanwhile makes it fail; a success resets the stamp
    // and stamps the time, through the callbacks into the output file.
    bool RunJobWithStampHandshake(ICompilerJob7Q* job);

private:
    void* fLibrary = nullptr;
    ICompiler7Q* fCompiler = nullptr;
    std::unique_ptr<Q7Cto7Q> fCallbacks;
    int16_t fOutputFile = -1;
    bool fWriteErrorFile = false;
    int16_t fMode = 0;
    ACompilerTask* fTask = nullptr;
    ACompilerErrorList fErrors;
};

// The restart commands (menu 1703 item 1, and menu 1502 item 1 unless the database
// runs compiled code) follow whether compiled code is available.
void SetRestartMenuState(bool on);
// '7Q7Q' 0 of the structure's toolbox resource file plus 1 (when it has one).
void BumpResourceFileStamp();

// The one host (null before the first open of a structure).
ACompiler* TheCompilerHost();
// Makes it and loads the library when there is none yet (the open-database step).
ACompiler* StartCompilerHost(const std::string& folder = std::string());
void EndCompilerHost();

// Beside the host, one copy for the program.
struct CompiledCodeGlobals {
    std::string methodNames[5] = { "Compiler_Variables", "Compiler_Variables_Inter", "Compiler_Arrays",
                                   "Compiler_Arrays_Inter", "Compiler_Methods" };
    bool compiledCodeAvailable = false;
    bool runsCompiledCode = false;
    int16_t startChoice = 0;     // 0 none, 1 interpreted, 2 compiled
    int16_t inUseFile = -1;
    // The two restart commands (no menu holds them yet).
    bool restartCommandsEnabled = false;
};
CompiledCodeGlobals& TheCompiledCodeGlobals();

// The structure's resource file (the open database's, else the current file).
int16_t CompilerStructureFile();

// '7Q7Q' 2 plus 1 (a missing one is made with 0).
void IncrementStructureStamp();
// IncrementStructureStamp when the host exists.
void TouchStructureStamp();
bool IsStructureModifiedSinceCompile();
// 0 no compiled code, 1 compiled only (no method source), 2 compiled code up to date;
// stale code is removed when `removeWhenStale` is set (the answer is then 0).
int16_t GetCompiledCodeState(int16_t file, bool removeWhenStale);
bool HasCleanableCompiledCode();
bool DecideStartCompiled();
int32_t GetStoredStartMode();
void StoreStartMode(int32_t mode);
void LeaveCompiledMode();
// Removes the compiled-code resources from the current file and writes it.
void CleanCompiledCode();
// The five names from 'CMN#' 0 of the structure when it has one.
void LoadCompilerMethodNames();

// Fills the open-database entry StartCompilerHost.
void InstallCompilerHost();
void ReleaseCompilerHost();
