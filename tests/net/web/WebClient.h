// A client of the web server in a test: sockets to the loopback port (from another
// loopback address when asked), what it sends and what it reads back, in real time.
#pragma once

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace webtest {

using Clock = std::chrono::steady_clock;

inline sockaddr_in Loopback(uint16_t port, uint32_t address = INADDR_LOOPBACK)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

// A client socket once the port takes connections (-1 when it never did); `from`, when
// given, is the loopback address it sends from (127.0.0.2: another client's address).
inline int Connect(uint16_t port, double seconds = 60, uint32_t from = 0)
{
    int fd = -1;
    programrun::WaitFor(
        [&] {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            if (from != 0) {
                const sockaddr_in source = Loopback(0, from);
                if (bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
                    close(fd);
                    fd = -1;
                    return false;
                }
            }
            const sockaddr_in a = Loopback(port);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
                return true;
            close(fd);
            fd = -1;
            return false;
        },
        seconds);
    return fd;
}

inline void Send(int fd, const std::string& bytes)
{
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

struct Read {
    std::string bytes;
    bool closed = false; // the server closed (or reset) the connection
};

// Reads until `enough` holds of what arrived or the connection closes, at most `seconds`.
inline Read ReadUntil(int fd, const std::function<bool(const std::string&)>& enough, double seconds = 60)
{
    Read r;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!enough(r.bytes) && Clock::now() < deadline) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            r.closed = true;
            break;
        }
        r.bytes.append(buffer, size_t(n));
    }
    return r;
}

inline Read ReadAnswer(int fd, double seconds = 60) { return ReadUntil(fd, WholeAnswer, seconds); }
inline Read ReadToClose(int fd, double seconds = 60)
{
    return ReadUntil(fd, [](const std::string&) { return false; }, seconds);
}

} // namespace webtest
