// A real X display for a test: Xvfb on a free display number, started for the test's
// lifetime and stopped with it. Tests that talk to other X programs (xclip) use it;
// scripts/setup installs Xvfb, so a machine without it fails the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class XvfbDisplay {
public:
    // Starts the server; Display() is empty when it could not start.
    XvfbDisplay()
    {
        namespace fs = std::filesystem;
        for (int n = 70 + int(getpid() % 20); n < 200; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::error_code ec;
            if (fs::exists(socket, ec) || fs::exists(lock, ec))
                continue;
            const std::string display = ":" + std::to_string(n);
            m_pid = fork();
            if (m_pid == 0) {
                execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            if (m_pid < 0)
                return;
            for (int i = 0; i < 100; ++i) {
                if (fs::exists(socket, ec)) {
                    m_display = display;
                    return;
                }
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid) { // it gave up (display taken meanwhile)
                    m_pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (m_pid > 0)
                Stop();
        }
    }
    ~XvfbDisplay() { Stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& Display() const { return m_display; }

private:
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
