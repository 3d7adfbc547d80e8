// The built 7q run as a user runs it: a new process, headless, in a sandbox of its
// own (settings, caches and run-time folder under a temporary folder), its standard
// error and exit status kept.
#pragma once

#include "host/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace programrun {

namespace fs = std::filesystem;

inline fs::path ProgramPath()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "7q";
}

struct Options {
    std::string folder;                        // the current folder; empty: the sandbox
    std::map<std::string, std::string> env;    // added to (or replacing) the sandbox's
    int umask = 022;
    uid_t uid = 0;                             // run as this user when not 0 (and root)
    rlim_t fileSizeLimit = 0;                  // the largest file it may write, when not 0
};

// A running copy; Finish waits for its end.
class Program {
public:
    // `programPath`: another program (a built one) in place of 7q.
    Program(const fs::path& sandbox, const std::vector<std::string>& arguments, const Options& options = {},
            const std::string& programPath = {})
    {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0)
            return;
        std::map<std::string, std::string> env = {
            { "SEVENQ_HEADLESS", "1" },
            { "HOME", sandbox.string() },
            { "XDG_CONFIG_HOME", (sandbox / "config").string() },
            { "XDG_CACHE_HOME", (sandbox / "cache").string() },
            { "XDG_DATA_HOME", (sandbox / "data").string() },
            { "XDG_RUNTIME_DIR", (sandbox / "run").string() },
            { "PATH", "/usr/bin:/bin" },
        };
        for (const char* name : { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS" })
            if (const char* value = std::getenv(name))
                env[name] = value;
        for (const auto& [k, v] : options.env)
            env[k] = v;
        std::vector<std::string> envText;
        for (const auto& [k, v] : env)
            envText.push_back(k + "=" + v);
        const std::string program = programPath.empty() ? ProgramPath().string() : programPath;
        const std::string folder = options.folder.empty() ? sandbox.string() : options.folder;
        fPid = fork();
        if (fPid == 0) {
            dup2(err[1], 2);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            umask(mode_t(options.umask));
            if (options.fileSizeLimit != 0) {
                // A write past the limit fails with EFBIG instead of ending the program.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit { options.fileSizeLimit, options.fileSizeLimit };
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (options.uid != 0 && geteuid() == 0 && (setgid(options.uid) != 0 || setuid(options.uid) != 0))
                _exit(121);
            if (chdir(folder.c_str()) != 0)
                _exit(122);
            std::vector<char*> argv { const_cast<char*>(program.c_str()) };
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : envText)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(err[1]);
        fErr = err[0];
        fcntl(fErr, F_SETFL, O_NONBLOCK);
    }
    ~Program()
    {
        if (fPid > 0 && !fDone) {
            kill(fPid, SIGKILL);
            int status = 0;
            waitpid(fPid, &status, 0);
        }
        if (fErr >= 0)
            close(fErr);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return fPid; }

    // Waits at most `seconds` for the end: the exit status (-1 when it had to be
    // killed, 128 + n for signal n). The default is far past what a start and an end
    // under the sanitizers take on a loaded machine.
    int Finish(double seconds = 120)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            Drain();
            int status = 0;
            const pid_t done = waitpid(fPid, &status, WNOHANG);
            if (done == fPid) {
                fDone = true;
                Drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(fPid, SIGKILL);
                waitpid(fPid, &status, 0);
                fDone = true;
                Drain();
                return -1;
            }
            pollfd p { fErr, POLLIN, 0 };
            poll(&p, 1, 20);
        }
    }

    const std::string& Errors()
    {
        Drain();
        return fErrors;
    }

private:
    void Drain()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fErr, buffer, sizeof buffer);
            if (n <= 0)
                break;
            fErrors.append(buffer, size_t(n));
        }
    }

    pid_t fPid = -1;
    int fErr = -1;
    bool fDone = false;
    std::string fErrors;
};

struct Result {
    int code = -1;
    std::string errors;
};

inline Result RunProgram(const fs::path& sandbox, const std::vector<std::string>& arguments, const Options& options = {})
{
    Program p(sandbox, arguments, options);
    Result r;
    r.code = p.Finish();
    r.errors = p.Errors();
    return r;
}

// The sandbox's folders, the run-time one private as the system makes it.
inline void MakeSandbox(const fs::path& sandbox)
{
    for (const char* f : { "config", "cache", "data", "run" })
        fs::create_directories(sandbox / f);
    fs::permissions(sandbox / "run", fs::perms::owner_all, fs::perm_options::replace);
}

// Waits until `condition` holds, at most `seconds` (by default far past what a start
// under the sanitizers takes on a loaded machine).
template <typename F> bool WaitFor(F condition, double seconds = 120)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Makes a database with the program itself: "7q --new", ended by SIGTERM once its
// data file is open (held under its share lock).
inline bool MakeDatabase(const fs::path& sandbox, const fs::path& structure, const Options& options = {})
{
    Program p(sandbox, { "--new", structure.string() }, options);
    fs::path data = structure;
    data.replace_extension(".7QD");
    const bool open = WaitFor([&] { return HostShareIsHeld(data.string()); });
    kill(p.Pid(), SIGTERM);
    const int code = p.Finish();
    EXPECT_TRUE(open) << p.Errors();
    EXPECT_EQ(code, 0) << p.Errors();
    return open && code == 0;
}

inline std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace programrun
