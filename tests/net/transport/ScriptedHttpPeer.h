// A peer for the HTTP client's tests: a thread with a blocking socket listening on a
// loopback address, which takes one connection, reads the request head (and a body
// of the Content-Length it names), writes its scripted answer in pieces and then
// reads whatever else comes until the client closes. It runs beside the program's
// cooperative scheduler, as an outside server does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class ScriptedHttpPeer {
public:
    explicit ScriptedHttpPeer(const char* address = "127.0.0.1")
    {
        fListen = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(fListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        a.sin_port = 0;
        if (bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fListen, 4) != 0)
            return;
        socklen_t n = sizeof a;
        getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &n);
        fPort = ntohs(a.sin_port);
    }
    ~ScriptedHttpPeer()
    {
        if (fThread.joinable()) {
            shutdown(fListen, SHUT_RDWR);
            fThread.join();
        }
        close(fListen);
    }
    ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
    ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;

    uint16_t Port() const { return fPort; }

    // Answers the next connection with the pieces, in order; with `hold` the
    // connection then stays open until the client closes it.
    void Serve(std::vector<std::string> pieces, bool hold = false)
    {
        fHold = hold;
        fThread = std::thread([this, pieces = std::move(pieces)] { Run(pieces); });
    }
    // Everything the client sent; waits for the connection to end.
    std::string Received()
    {
        if (fThread.joinable())
            fThread.join();
        return fReceived;
    }
    // The request head alone (up to its empty line).
    std::string Head()
    {
        const std::string all = Received();
        const size_t end = all.find("\r\n\r\n");
        return end == std::string::npos ? all : all.substr(0, end + 4);
    }

private:
    void Run(const std::vector<std::string>& pieces)
    {
        const int c = accept(fListen, nullptr, nullptr);
        if (c < 0)
            return;
        // A backstop only: a client that stalls fails the test instead of hanging it.
        timeval tv { 60, 0 };
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::vector<char> storage(65536);
        char* buffer = storage.data();
        size_t wanted = std::string::npos;
        while (wanted == std::string::npos || fReceived.size() < wanted) {
            const ssize_t n = recv(c, buffer, storage.size(), 0);
            if (n <= 0)
                break;
            fReceived.append(buffer, size_t(n));
            const size_t end = fReceived.find("\r\n\r\n");
            if (end != std::string::npos && wanted == std::string::npos) {
                size_t length = 0;
                const size_t at = fReceived.find("Content-Length: ");
                if (at != std::string::npos && at < end)
                    length = size_t(std::strtoul(fReceived.c_str() + at + 16, nullptr, 10));
                wanted = end + 4 + length;
            }
        }
        for (const std::string& p : pieces)
            if (send(c, p.data(), p.size(), MSG_NOSIGNAL) < 0)
                break;
        if (!fHold)
            shutdown(c, SHUT_WR);
        for (;;) {
            const ssize_t n = recv(c, buffer, storage.size(), 0);
            if (n <= 0)
                break;
            fReceived.append(buffer, size_t(n));
        }
        close(c);
    }

    int fListen = -1;
    uint16_t fPort = 0;
    bool fHold = false;
    std::thread fThread;
    std::string fReceived;
};

} // namespace nettest
