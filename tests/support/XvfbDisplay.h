// A real X display for a test: Xvfb on a display number of its choosing, started for the test's
// lifetime and stopped with it. Tests that talk to other X programs (xclip) use it;
// scripts/setup installs Xvfb, so a machine without it fails the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class XvfbDisplay {
public:
    // Starts the server; Display() is empty when it could not start. Xvfb chooses the
    // free display itself and names it once it accepts connections. Servers that search
    // for a free display at the same moment collide on the same numbers, so the tests'
    // servers start one at a time, under a lock all test processes share, and each is
    // asked for a connection before the lock is let go.
    // `screen` is Xvfb's "WIDTHxHEIGHTxDEPTH".
    explicit XvfbDisplay(std::string screen = "640x480x24") : m_screen(std::move(screen))
    {
        const int lock = open("/tmp/7q-tests-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock >= 0)
            while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
            }
        for (int attempt = 0; attempt < 3 && m_display.empty(); ++attempt)
            Start();
        if (lock >= 0)
            close(lock);
    }
    ~XvfbDisplay() { Stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& Display() const { return m_display; }

private:
    std::string m_screen;

private:
    void Start()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            const int out = dup(fds[1]); // without close-on-exec
            const std::string fd = std::to_string(out);
            // -noreset: a server resets when its last client leaves, and a client that
            // comes during the reset is turned away (the program's window with it).
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                   m_screen.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p { fds[0], POLLIN, 0 };
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && Answers(number))
            m_display = ":" + number;
        else
            Stop();
    }

    // The server still runs and takes a connection on its socket file, the one every
    // X client can reach.
    bool Answers(const std::string& number) const
    {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != 0)
            return false;
        const std::string path = "/tmp/.X11-unix/X" + number;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }

    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace testsupport
