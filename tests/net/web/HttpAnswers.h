// What the web server's tests need as its clients: a free loopback port, whether a
// server listens there, curl as a browser, and whether the bytes received hold a whole
// answer.
#pragma once

#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace webtest {

// A port of 127.0.0.1 that nothing listens on now. Taken below the system's range of
// ephemeral ports: the outgoing connections of the tests running beside draw from that
// range, and one of them could take the port before the program under test binds it.
inline uint16_t FreePort()
{
    static std::mt19937 pick(std::random_device {}() ^ uint32_t(getpid()));
    auto bindable = [](uint16_t port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (fd >= 0)
            close(fd);
        return ok;
    };
    for (int attempt = 0; attempt < 500; ++attempt) {
        const uint16_t port = uint16_t(20000 + pick() % 12000);
        if (bindable(port))
            return port;
    }
    return 0;
}

// Something accepts connections on the loopback port.
inline bool Listening(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// curl with its arguments as given (shell words): the answer's body goes to `body`, the
// result is its status code (or curl's complaint).
inline std::string Curl(const std::string& arguments, const std::filesystem::path& body)
{
    const std::string command = "curl -sS --noproxy '*' --max-time 60 -o '" + body.string() +
                                "' -w '%{http_code}' " + arguments + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The same for one URL.
inline std::string CurlUrl(const std::string& url, const std::filesystem::path& body)
{
    return Curl("'" + url + "'", body);
}

// The context marker ("/%23%23...") the page's first link carries; empty when none.
inline std::string FirstLinkContext(const std::string& page)
{
    const size_t href = page.find("HREF=\"");
    if (href == std::string::npos)
        return {};
    const std::string link = page.substr(href + 6, page.find('"', href + 6) - href - 6);
    const size_t at = link.find("/%23%23");
    return at == std::string::npos ? std::string() : link.substr(at);
}

// A whole answer arrived: its head, then the bytes its Content-Length counts.
inline bool WholeAnswer(const std::string& got)
{
    const size_t end = got.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    const size_t at = got.find("Content-Length: ");
    const size_t length = at < end ? size_t(std::stoul(got.substr(at + 16))) : 0;
    return got.size() >= end + 4 + length;
}

} // namespace webtest
