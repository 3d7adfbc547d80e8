// Child processes over posix_spawn and pipes, pumped with poll.
#include "host/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void CloseFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Children whose owner went before they ended; reaped whenever we pass by, so that
// none is left a zombie for long.
std::vector<pid_t>& Orphans()
{
    static std::vector<pid_t> orphans;
    return orphans;
}

void ReapOrphans()
{
    auto& orphans = Orphans();
    orphans.erase(std::remove_if(orphans.begin(), orphans.end(),
                                 [](pid_t pid) {
                                     int status = 0;
                                     pid_t got = waitpid(pid, &status, WNOHANG);
                                     return got == pid || (got < 0 && errno == ECHILD);
                                 }),
                  orphans.end());
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path: as given when it holds a "/", else the first executable file
// of that name in an absolute folder of PATH.
bool ResolveProgram(const std::string& name, std::string& path)
{
    if (name.empty())
        return false;
    if (name.find('/') != std::string::npos) {
        path = name;
        return IsExecutableFile(path);
    }
    const char* variable = getenv("PATH");
    std::string folders = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
        if (IsExecutableFile(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

std::vector<std::string> HostSplitCommandLine(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && IsBlank(line[i]))
        ++i;
    if (i >= n)
        return words;

    // The program name: a leading quote runs to the next quote, whatever follows it;
    // otherwise the first word as it stands. Backslashes are plain characters.
    std::string program;
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"')
            program += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !IsBlank(line[i]))
            program += line[i++];
    }
    words.push_back(program);

    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string word;
        // Quotes seen in the current run: 1 is inside quotes; a third quote in a row
        // gives a literal quote and leaves the quotes.
        int quotes = 0;
        while (i < n && (quotes != 0 || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    word.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                    // An even count leaves the quote to the branch below.
                } else {
                    word.append(slashes, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                ++quotes;
                ++i;
                while (i < n && line[i] == '"') {
                    if (++quotes == 3) {
                        word += '"';
                        quotes = 0;
                    }
                    ++i;
                }
                if (quotes == 2)
                    quotes = 0;
                continue;
            }
            word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

bool HostIsValidEnvironmentEntry(const std::string& entry)
{
    size_t equals = entry.find('=');
    return equals != std::string::npos && equals > 0;
}

HostProcess::~HostProcess()
{
    ClosePipes();
    if (fPid > 0 && !fReaped) {
        TryReap(false);
        if (!fReaped)
            Orphans().push_back(fPid);
    }
    ReapOrphans();
}

int HostProcess::Start(const HostProcessOptions& options, std::string& reason)
{
    ReapOrphans();
    if (fPid > 0 || fReaped) {
        reason = "a process was already started";
        return EBUSY;
    }
    if (options.arguments.empty() || options.arguments[0].empty()) {
        reason = "no program";
        return ENOENT;
    }
    std::string program;
    if (!ResolveProgram(options.arguments[0], program)) {
        reason = "program not found or not executable: " + options.arguments[0];
        return ENOENT;
    }
    if (!options.workingFolder.empty()) {
        struct stat info {};
        if (stat(options.workingFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            reason = "working folder not found: " + options.workingFolder;
            return ENOTDIR;
        }
    }
    std::vector<std::string> environment;
    if (options.replaceEnvironment) {
        for (const std::string& entry : options.environment) {
            if (!HostIsValidEnvironmentEntry(entry)) {
                reason = "invalid environment entry: " + entry;
                return EINVAL;
            }
            environment.push_back(entry);
        }
    }

    // Pipes: [0] read end, [1] write end, both close-on-exec.
    int input[2] = { -1, -1 }, output[2] = { -1, -1 }, error[2] = { -1, -1 };
    int nullFd = -1;
    auto closeAll = [&] {
        for (int* pair : { input, output, error }) {
            CloseFd(pair[0]);
            CloseFd(pair[1]);
        }
        CloseFd(nullFd);
    };
    auto fail = [&](int code, const char* what) {
        reason = std::string(what) + ": " + std::strerror(code);
        closeAll();
        return code;
    };
    if (options.feedInput && pipe2(input, O_CLOEXEC) != 0)
        return fail(errno, "input pipe");
    if (options.captureOutput && (pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0))
        return fail(errno, "output pipe");
    if (options.feedInput != options.captureOutput) {
        nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nullFd < 0)
            return fail(errno, "/dev/null");
    }

    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0)
        return fail(code, "spawn actions");
    int code = 0;
    auto add = [&](int result) {
        if (code == 0)
            code = result;
    };
    if (options.feedInput)
        add(posix_spawn_file_actions_adddup2(&actions, input[0], 0));
    else if (nullFd >= 0)
        add(posix_spawn_file_actions_adddup2(&actions, nullFd, 0));
    if (options.captureOutput) {
        add(posix_spawn_file_actions_adddup2(&actions, output[1], 1));
        add(posix_spawn_file_actions_adddup2(&actions, error[1], 2));
    } else if (nullFd >= 0) {
        add(posix_spawn_file_actions_adddup2(&actions, nullFd, 1));
        add(posix_spawn_file_actions_adddup2(&actions, nullFd, 2));
    }
    // Whatever else this program has open, even without close-on-exec, stays here.
    add(posix_spawn_file_actions_addclosefrom_np(&actions, 3));
    if (!options.workingFolder.empty())
        add(posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str()));

    posix_spawnattr_t attributes;
    add(posix_spawnattr_init(&attributes));
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    add(posix_spawnattr_setsigdefault(&attributes, &defaults));
    add(posix_spawnattr_setsigmask(&attributes, &none));
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.ownProcessGroup) {
        add(posix_spawnattr_setpgroup(&attributes, 0));
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    add(posix_spawnattr_setflags(&attributes, flags));

    std::vector<char*> argv;
    for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (code == 0)
        code = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                           options.replaceEnvironment ? envp.data() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0)
        return fail(code, "spawn");

    fPid = pid;
    fGroup = options.ownProcessGroup;
    CloseFd(input[0]);
    CloseFd(output[1]);
    CloseFd(error[1]);
    CloseFd(nullFd);
    fInput = input[1];
    fOutput = output[0];
    fError = error[0];
    for (int fd : { fInput, fOutput, fError }) {
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return 0;
}

void HostProcess::QueueInput(const void* bytes, size_t count)
{
    if (fInput < 0 || count == 0)
        return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    fPendingInput.insert(fPendingInput.end(), p, p + count);
}

void HostProcess::CloseInputWhenWritten()
{
    fCloseInput = true;
    if (PendingInput() == 0)
        CloseFd(fInput);
}

void HostProcess::WriteSome()
{
    if (fInput < 0)
        return;
    // A child that stopped reading must not end this program with SIGPIPE: the
    // signal is blocked around the write and a pending one taken back.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool broken = false;
    while (PendingInput() > 0) {
        ssize_t wrote = write(fInput, fPendingInput.data() + fInputOffset, PendingInput());
        if (wrote > 0) {
            fInputOffset += size_t(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        broken = !(wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    if (broken) {
        timespec zero {};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) == SIGPIPE) { }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (PendingInput() == 0) {
        fPendingInput.clear();
        fInputOffset = 0;
    }
    if (broken) {
        // The child is gone or closed its input: what is left cannot be delivered.
        fPendingInput.clear();
        fInputOffset = 0;
        CloseFd(fInput);
    } else if (fCloseInput && PendingInput() == 0) {
        CloseFd(fInput);
    }
}

void HostProcess::ReadSome(int& fd, Received& into)
{
    if (fd < 0)
        return;
    // Straight into the received bytes: processes may run on fiber stacks whose guard
    // is no larger than 64 KB, so no large buffer sits on the stack. Past the cap the
    // pipe is left unread, so the child waits in its write until the caller takes some.
    constexpr size_t kChunk = 65536;
    while (into.Available() < kHostOutputCap) {
        size_t had = into.bytes.size();
        into.bytes.resize(had + kChunk);
        ssize_t got = read(fd, into.bytes.data() + had, kChunk);
        into.bytes.resize(had + size_t(got > 0 ? got : 0));
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        CloseFd(fd); // end of data, or an error that ends it
        break;
    }
}

void HostProcess::TryReap(bool block)
{
    if (fPid <= 0 || fReaped)
        return;
    int status = 0;
    pid_t got;
    do {
        got = waitpid(fPid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == fPid) {
        fReaped = true;
        fExitCode = ExitCodeOf(status);
    } else if (got < 0) {
        fReaped = true; // not our child any more; nothing to wait for
    }
}

bool HostProcess::Pump(int timeoutMs)
{
    if (fPid <= 0 && !fReaped)
        return false;
    pollfd fds[3];
    nfds_t count = 0;
    if (fInput >= 0 && PendingInput() > 0)
        fds[count++] = { fInput, POLLOUT, 0 };
    if (fOutput >= 0 && fOutputBytes.Available() < kHostOutputCap)
        fds[count++] = { fOutput, POLLIN, 0 };
    if (fError >= 0 && fErrorBytes.Available() < kHostOutputCap)
        fds[count++] = { fError, POLLIN, 0 };
    // A held stream moves only when the caller takes from it: no waiting then.
    if (HeldByOutput())
        timeoutMs = 0;
    if (count > 0) {
        int ready;
        do {
            ready = poll(fds, count, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready > 0) {
            WriteSome();
            ReadSome(fOutput, fOutputBytes);
            ReadSome(fError, fErrorBytes);
        }
    } else if (!fReaped && timeoutMs != 0) {
        // Only the child's end is left to wait for.
        if (timeoutMs < 0) {
            TryReap(true);
        } else {
            for (int waited = 0; waited < timeoutMs && !fReaped; waited += 5) {
                TryReap(false);
                if (!fReaped)
                    usleep(5000);
            }
        }
    }
    TryReap(false);
    bool pipesOpen = (fInput >= 0 && PendingInput() > 0) || fOutput >= 0 || fError >= 0;
    return pipesOpen || !fReaped;
}

void HostProcess::Terminate(int graceMs)
{
    ClosePipes();
    if (fPid <= 0 || fReaped)
        return;
    // The group is signalled while its leader is unreaped, so its id cannot have
    // passed to anyone else.
    const pid_t target = fGroup ? -fPid : fPid;
    kill(target, SIGTERM);
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        siginfo_t info {};
        info.si_pid = 0;
        int r;
        do {
            r = waitid(P_PID, id_t(fPid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        if (r < 0 || info.si_pid == fPid)
            break; // ended (still a zombie), or not ours to wait for
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs >= graceMs)
            break;
        usleep(5000);
    }
    // Whatever is left (the leader, or what it started) goes now.
    kill(target, SIGKILL);
    TryReap(true);
}

bool HostProcess::HeldByOutput() const
{
    return (fOutput >= 0 && fOutputBytes.Available() >= kHostOutputCap)
        || (fError >= 0 && fErrorBytes.Available() >= kHostOutputCap);
}

int HostProcess::Wait()
{
    if (fPid <= 0 && !fReaped)
        return -1;
    // Input nobody will add to any more ends once written.
    CloseInputWhenWritten();
    while (Pump(-1) && !HeldByOutput()) { }
    return fReaped ? fExitCode : -1;
}

void HostProcess::ClosePipes()
{
    CloseFd(fInput);
    CloseFd(fOutput);
    CloseFd(fError);
    fPendingInput.clear();
    fInputOffset = 0;
}

size_t HostProcess::Received::Take(void* buffer, size_t size)
{
    size_t count = std::min(size, Available());
    if (count > 0) {
        std::memcpy(buffer, bytes.data() + taken, count);
        taken += count;
    }
    // Compact now and then, so that taking in small pieces stays linear.
    if (taken == bytes.size()) {
        bytes.clear();
        taken = 0;
    } else if (taken > 65536 && taken > bytes.size() / 2) {
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(taken));
        taken = 0;
    }
    return count;
}
