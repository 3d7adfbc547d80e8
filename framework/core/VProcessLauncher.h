// VProcessLauncher starts an outside program with an optional input text, its
// standard output and error output captured, an optional working folder and extra
// environment variables, for the language command that launches outside processes.
//
// The program is never run through a shell. The command line is split into words by
// the Windows rule (host/Process.h HostSplitCommandLine), with no expansion; each
// AddArgument element is one more word, never split again. Command lines and
// environment texts given in the ANSI set are converted to UTF-8.
//
// While it writes the input the launcher also drains the child's output and error
// output into memory, and each read keeps draining the other stream, so a child that
// writes much before it has read all its input never blocks either side. At most
// kHostOutputCap bytes of each stream (host/Process.h) are held untaken; beyond that
// the child waits in its write until the caller reads, and WriteInput and
// WaitForExit return rather than wait for a reader that is the caller itself. Every
// wait yields to the scheduler, so other language processes run meanwhile.
#pragma once

#include "framework/core/VObject.h"
#include "host/Process.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VArrayString;
class VString;
class VText;

class VProcessLauncher : public VObject {
public:
    VProcessLauncher() = default;
    ~VProcessLauncher() override = default;
    VProcessLauncher(const VProcessLauncher&) = delete;
    VProcessLauncher& operator=(const VProcessLauncher&) = delete;

    // An ANSI command line (null clears it).
    void SetCommandLine(const char* ansiText);
    // A UTF-8 command line (null clears it).
    void SetCommandLineFromText(const char* utf8Text);
    const std::string& GetCommandLine() const { return fCommandLine; }
    void SetWorkingFolder(const VString& folder);
    void AddArgument(const VString& argument);

    // Pairs of names and values for the child, added after the caller's own
    // environment in the ascending order of the names; an inherited entry of a name
    // given here is replaced, not kept before the new one. Arrays of different or zero
    // counts leave the child the caller's environment. A pair with an empty name is
    // left out; so is one whose name holds "=" or NUL (it could not name one variable).
    void SetEnvironment(const VArrayString& names, const VArrayString& values);
    // The whole environment the child will get; empty when it inherits ours.
    const std::vector<std::string>& GetEnvironmentBlock() const { return fEnvironment; }

    void SetFeedInput(bool feed) { fFeedInput = feed; }
    void SetCaptureOutput(bool capture) { fCaptureOutput = capture; }
    // Windows of a console have no meaning here; the flag is kept for callers.
    void SetHideWindow(bool hide) { fHideWindow = hide; }
    bool GetHideWindow() const { return fHideWindow; }

    // 0 when the child runs, 1 on any failure (nothing is then started).
    int32_t Launch();
    // Why the last launch failed.
    const std::string& GetFailure() const { return fFailure; }

    // Yields once, hands the bytes to the child and ends its input; meanwhile the
    // outputs are drained. Answers -1 once the input is closed, or once the child
    // waits for its held output to be read (the rest of the input goes on being
    // written while the output is read).
    int32_t WriteInput(const void* bytes, int32_t length);
    // Yield once, then the next bytes (at most size) once some have arrived; -1 at the
    // end of the stream or when nothing was captured.
    int32_t ReadOutput(void* buffer, int32_t size);
    int32_t ReadErrorOutput(void* buffer, int32_t size);

    // One non-blocking step (waits at most timeoutMs for the child): true while the
    // child runs or has output left to read.
    bool Pump(int timeoutMs);
    // Yields until the child has ended and answers its exit code; -1 when none ran or
    // when the child waits for its held output to be read.
    int32_t WaitForExit();
    // The child's exit code once it has ended, else 0.
    int32_t GetExitCode() const;

private:
    int32_t ReadStream(bool error, void* buffer, int32_t size);
    // Pumps with yields until `done` holds or nothing is left to wait for.
    template <typename Done>
    void PumpUntil(Done done);

    bool fFeedInput = true;
    bool fCaptureOutput = true;
    bool fHideWindow = false;
    bool fHasCommandLine = false;
    std::string fCommandLine; // UTF-8
    std::string fWorkingFolder;
    std::vector<std::string> fArguments;
    std::vector<std::string> fEnvironment;
    std::string fFailure;
    std::unique_ptr<HostProcess> fProcess;
};
