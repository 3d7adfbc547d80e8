// Runs a piece of a test in a forked child process, so that what the child leaves
// behind (files) is all the parent and the next child can see: nothing the program
// keeps in memory survives into the next run.
//
// The child reports values as it goes (`ChildReport`), each written to a pipe at once,
// so a parent that kills the child mid-way still has everything reported before the
// kill. Test failures inside the child (EXPECT_*, ASSERT_*) are sent back and reported
// again in the parent at their file and line. The child ends with _exit: no static
// destructor, no test teardown and no temporary-folder removal runs in it (nor the
// leak check of the sanitizers, which would count the libraries' caches).
//
//   testsupport::ChildProcess child = testsupport::StartChild([] { ... ChildReport("n", 3); });
//   child.Kill(SIGKILL);               // optional
//   testsupport::ChildOutcome out = child.Wait();
//   out.Int("n");
//
// `RunInChild(body)` starts, waits, and fails the test when the child did not end
// normally with status 0.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace childrun {

enum : uint8_t { kValue = 'V', kFailure = 'F' };

// The write end of the pipe in the child (-1 in the parent).
inline int& ReportFd()
{
    static int fd = -1;
    return fd;
}

inline void WriteAll(int fd, const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        ssize_t n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        count -= size_t(n);
    }
}

// One frame: kind, 4-byte length, then the payload's parts separated by NUL bytes.
inline void SendFrame(uint8_t kind, const std::vector<std::string>& parts)
{
    if (ReportFd() < 0)
        return;
    std::string payload;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            payload.push_back('\0');
        payload += parts[i];
    }
    std::string frame(5, '\0');
    frame[0] = char(kind);
    uint32_t length = uint32_t(payload.size());
    std::memcpy(&frame[1], &length, 4);
    frame += payload;
    WriteAll(ReportFd(), frame.data(), frame.size());
}

inline std::vector<std::string> SplitParts(const std::string& payload)
{
    std::vector<std::string> parts(1);
    for (char c : payload) {
        if (c == '\0')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

// Sends every failure of the child's test parts to the parent as it happens.
class Reporter : public ::testing::ScopedFakeTestPartResultReporter {
public:
    explicit Reporter(::testing::TestPartResultArray* collected)
        : ScopedFakeTestPartResultReporter(INTERCEPT_ALL_THREADS, collected)
    {
    }
    void ReportTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed())
            return;
        failed = true;
        SendFrame(kFailure, { result.file_name() ? result.file_name() : "", std::to_string(result.line_number()),
                              result.message() });
    }
    bool failed = false;
};

} // namespace childrun

// In the child: one value under a name (a name may be reported many times; the parent
// keeps them in order). Outside a child nothing is sent.
inline void ChildReport(const std::string& name, const std::string& value)
{
    childrun::SendFrame(childrun::kValue, { name, value });
}
inline void ChildReport(const std::string& name, const char* value) { ChildReport(name, std::string(value)); }
inline void ChildReport(const std::string& name, int64_t value) { ChildReport(name, std::to_string(value)); }
inline void ChildReport(const std::string& name, int32_t value) { ChildReport(name, int64_t(value)); }
inline void ChildReport(const std::string& name, bool value) { ChildReport(name, int64_t(value ? 1 : 0)); }
inline void ChildReport(const std::string& name, const std::vector<int32_t>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    ChildReport(name, text);
}
// Whether this code runs in a child started here.
inline bool InChild() { return childrun::ReportFd() >= 0; }

struct ChildOutcome {
    bool exited = false;  // ended through exit (else a signal, or still running at the timeout)
    int status = -1;      // its exit status
    int signal = 0;       // the signal that ended it
    bool timedOut = false;
    std::multimap<std::string, std::string> values;
    struct Failure {
        std::string file;
        int line = 0;
        std::string message;
    };
    std::vector<Failure> failures;

    bool Has(const std::string& name) const { return values.count(name) > 0; }
    // The last value reported under a name ("" / `missing` when none).
    std::string Text(const std::string& name) const
    {
        auto range = values.equal_range(name);
        std::string last;
        for (auto it = range.first; it != range.second; ++it)
            last = it->second;
        return last;
    }
    int64_t Int(const std::string& name, int64_t missing = -999999) const
    {
        return Has(name) ? std::stoll(Text(name)) : missing;
    }
    bool Bool(const std::string& name) const { return Int(name, 0) != 0; }
    std::vector<int32_t> Ints(const std::string& name) const
    {
        std::vector<int32_t> out;
        std::string text = Text(name);
        size_t at = 0;
        while (at < text.size()) {
            size_t comma = text.find(',', at);
            if (comma == std::string::npos)
                comma = text.size();
            out.push_back(int32_t(std::stol(text.substr(at, comma - at))));
            at = comma + 1;
        }
        return out;
    }
    // Every value reported under a name, in order.
    std::vector<std::string> All(const std::string& name) const
    {
        std::vector<std::string> out;
        auto range = values.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            out.push_back(it->second);
        return out;
    }
    // Reports the child's own failures at their place in the parent.
    void ReportFailures() const
    {
        for (const Failure& f : failures)
            ADD_FAILURE_AT(f.file.c_str(), f.line) << "(in the child process) " << f.message;
    }
    bool Clean() const { return exited && status == 0 && failures.empty(); }
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
    ChildProcess& operator=(ChildProcess&& other) noexcept
    {
        std::swap(m_pid, other.m_pid);
        std::swap(m_fd, other.m_fd);
        std::swap(m_buffer, other.m_buffer);
        std::swap(m_outcome, other.m_outcome);
        return *this;
    }
    ~ChildProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }

    pid_t Pid() const { return m_pid; }

    // Reads what the child reported so far, waiting at most `milliseconds` for more.
    void Poll(int milliseconds = 0)
    {
        if (m_fd < 0)
            return;
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, milliseconds) <= 0)
            return;
        char chunk[16384];
        ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            m_buffer.append(chunk, size_t(n));
            Decode();
        } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // The values reported so far (`Poll` reads more).
    const ChildOutcome& SoFar() const { return m_outcome; }

    void Kill(int signal = SIGKILL)
    {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }

    // Waits for the child's end (killing it after `timeout`), reads every report.
    ChildOutcome Wait(std::chrono::seconds timeout = std::chrono::seconds(240))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0) {
            Poll(50);
            int status = 0;
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                m_outcome.exited = WIFEXITED(status);
                m_outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                m_outcome.timedOut = true;
                ::kill(m_pid, SIGKILL);
            }
        }
        // The pipe's last bytes (the child is gone: EOF follows them).
        while (m_fd >= 0)
            Poll(1000);
        return m_outcome;
    }

    // Starts `body` in a new process.
    static ChildProcess Start(const std::function<void()>& body)
    {
        ChildProcess c;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return c;
        }
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            ::close(fds[0]);
            ::close(fds[1]);
            return c;
        }
        if (pid == 0) {
            ::close(fds[0]);
            childrun::ReportFd() = fds[1];
            int code = 0;
            {
                ::testing::TestPartResultArray collected;
                childrun::Reporter reporter(&collected);
                body();
                if (reporter.failed)
                    code = 1;
            }
            std::fflush(nullptr);
            ::_exit(code);
        }
        ::close(fds[1]);
        c.m_pid = pid;
        c.m_fd = fds[0];
        return c;
    }

private:
    void Decode()
    {
        size_t at = 0;
        while (m_buffer.size() - at >= 5) {
            uint32_t length = 0;
            std::memcpy(&length, m_buffer.data() + at + 1, 4);
            if (m_buffer.size() - at - 5 < length)
                break;
            uint8_t kind = uint8_t(m_buffer[at]);
            std::vector<std::string> parts = childrun::SplitParts(m_buffer.substr(at + 5, length));
            if (kind == childrun::kValue && parts.size() >= 2)
                m_outcome.values.emplace(parts[0], parts[1]);
            else if (kind == childrun::kFailure && parts.size() >= 3)
                m_outcome.failures.push_back({ parts[0], std::atoi(parts[1].c_str()), parts[2] });
            at += 5 + length;
        }
        m_buffer.erase(0, at);
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
    ChildOutcome m_outcome;
};

inline ChildProcess StartChild(const std::function<void()>& body) { return ChildProcess::Start(body); }

// Runs `body` in a child and waits for it; its failures become the test's, and so does
// an end other than status 0.
inline ChildOutcome RunInChild(const std::function<void()>& body,
                               std::chrono::seconds timeout = std::chrono::seconds(240))
{
    ChildProcess child = ChildProcess::Start(body);
    ChildOutcome out = child.Wait(timeout);
    out.ReportFailures();
    if (out.timedOut)
        ADD_FAILURE() << "the child process did not end within " << timeout.count() << " s";
    else if (!out.exited)
        ADD_FAILURE() << "the child process ended by signal " << out.signal;
    else if (out.status != 0 && out.failures.empty())
        ADD_FAILURE() << "the child process ended with status " << out.status;
    return out;
}

} // namespace testsupport
