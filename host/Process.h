// Child processes: a program started with an argument vector (never through a
// shell), its standard input, output and error output on pipes, and a non-blocking
// pump that moves bytes both ways so that a large input and a large output never
// wait on each other.
//
// Rules the launcher keeps:
// - A program name without "/" is looked up in the absolute folders of PATH (an
//   empty or relative PATH entry is skipped, so the current folder is never
//   searched); a name with "/" is taken as it is.
// - Every pipe is made close-on-exec; the child receives its three ends as 0, 1 and 2
//   and every other descriptor is closed in it.
// - Nothing is started when any step before the spawn fails.
// - The child is reaped and its exit code kept (a child ended by a signal reports
//   128 + the signal number).
// - At most kHostOutputCap bytes of each output stream are held for the caller. Once
//   that much waits untaken, the pipe is no longer read: the child blocks in its
//   write (back-pressure) until the caller takes some, so a child that writes
//   without end never fills this program's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits a command line as the Windows shell's argument splitting does (the rule of
// CommandLineToArgvW, not the C runtime's), with no expansion of any kind:
// - The program name (the first word): when it starts with a double quote it runs to
//   the next quote and whatever follows that quote starts the next argument
//   ("prog"x y gives prog, x, y); otherwise it is the first word as it stands,
//   quotes included (a"b c" d gives a"b, c d). Backslashes are plain characters.
// - Later arguments are separated by blanks (space, tab) outside quotes. 2n
//   backslashes before a quote give n backslashes and the quote opens or closes
//   quoting; 2n + 1 give n backslashes and a literal quote; backslashes before
//   anything else stay as they are.
// - Inside quotes, a doubled quote gives one literal quote and ends the quoting
//   (prog "a""b c" d gives prog, a"b, c d); outside, "" is an empty piece and """ a
//   literal quote.
std::vector<std::string> HostSplitCommandLine(const std::string& commandLine);

// True when `entry` is a usable "NAME=value" environment entry: a non-empty name
// without "=".
bool HostIsValidEnvironmentEntry(const std::string& entry);

// Bytes of one output stream held while the caller does not take them.
constexpr size_t kHostOutputCap = size_t(4) << 20;

struct HostProcessOptions {
    std::vector<std::string> arguments; // arguments[0] is the program
    std::string workingFolder;          // empty: the caller's current folder
    bool replaceEnvironment = false;    // false: the child inherits ours
    std::vector<std::string> environment; // the whole environment when replacing
    bool feedInput = false;             // a pipe to the child's standard input
    bool captureOutput = false;         // pipes from its standard output and error
    bool ownProcessGroup = false;       // the child leads a group of its own, so that
                                        // Terminate also ends what it started
};

class HostProcess {
public:
    HostProcess() = default;
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Starts the child. 0 on success, else an errno value with the reason in
    // `reason`; on failure no child exists and no descriptor stays open. A stream
    // neither fed nor captured is /dev/null when the other is, else inherited.
    int Start(const HostProcessOptions& options, std::string& reason);
    bool IsStarted() const { return fPid > 0 || fReaped; }

    // Bytes for the child's input; they are written as the pipe takes them.
    void QueueInput(const void* bytes, size_t count);
    // The input ends once the queued bytes are written.
    void CloseInputWhenWritten();
    bool InputClosed() const { return fInput < 0; }
    size_t PendingInput() const { return fPendingInput.size() - fInputOffset; }

    // One step: writes what the input pipe takes, reads what the output pipes hold
    // (up to the cap of each), reaps the child once it has ended. Waits at most
    // `timeoutMs` (0: never, -1: until something happens) for a pipe to be ready; it
    // never waits while a stream is held at its cap, since only the caller can free
    // it. Answers true while the child still runs or a pipe is still open.
    bool Pump(int timeoutMs);

    // Bytes read so far and not yet taken; `taken` bytes are removed from the front.
    size_t TakeOutput(void* buffer, size_t size) { return fOutputBytes.Take(buffer, size); }
    size_t TakeErrorOutput(void* buffer, size_t size) { return fErrorBytes.Take(buffer, size); }
    size_t OutputAvailable() const { return fOutputBytes.Available(); }
    size_t ErrorOutputAvailable() const { return fErrorBytes.Available(); }
    // The child closed the pipe (or there is none).
    bool OutputEnded() const { return fOutput < 0; }
    bool ErrorOutputEnded() const { return fError < 0; }

    // An output stream holds kHostOutputCap untaken bytes and its pipe is still open:
    // nothing moves until the caller takes output.
    bool HeldByOutput() const;

    // Blocks, pumping, until every pipe has ended and the child is reaped, or until
    // the child is held by output nobody takes; answers its exit code (-1 when
    // nothing was started or the child has not ended).
    int Wait();
    bool HasExited() const { return fReaped; }
    int ExitCode() const { return fExitCode; }

    // Closes our ends of every pipe (the child sees the end of its input).
    void ClosePipes();

    // Ends a child that still runs: SIGTERM (to its group when it leads one), up to
    // `graceMs` for it to end, then SIGKILL; the child is reaped before this returns.
    // Our pipe ends are closed. Nothing happens to a child already reaped.
    void Terminate(int graceMs);

private:
    // Bytes read and not yet taken, taken from the front.
    struct Received {
        std::vector<uint8_t> bytes;
        size_t taken = 0;
        size_t Available() const { return bytes.size() - taken; }
        size_t Take(void* buffer, size_t size);
    };

    void TryReap(bool block);
    void WriteSome();
    static void ReadSome(int& fd, Received& into);

    int fPid = -1;
    bool fGroup = false;
    bool fReaped = false;
    int fExitCode = -1;
    int fInput = -1;  // our write end
    int fOutput = -1; // our read ends
    int fError = -1;
    bool fCloseInput = false;
    std::vector<uint8_t> fPendingInput;
    size_t fInputOffset = 0;
    Received fOutputBytes;
    Received fErrorBytes;
};
