// A PostgreSQL server of the test's own: made with initdb in a temporary folder and
// started with pg_ctl on a free port of 127.0.0.1 (its socket in that folder), run as
// the postgres account when the tests run as root (both tools refuse root), stopped and
// removed when the test process ends. The data source "SevenQPG" reaches it through
// the PostgreSQL ODBC driver, beside "SevenQ" over the SQLite file.
#pragma once

#include "tests/net/odbc/OdbcFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pgtest {

namespace fs = std::filesystem;

// A port nobody listens on now (bound from port 0 and released).
inline uint16_t FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

class Server {
public:
    Server()
    {
#if defined(SEVENQ_POSTGRES_BIN) && defined(SEVENQ_POSTGRES_ODBC_DRIVER)
        char pattern[] = "/tmp/sevenq-pg-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            fError = "no temporary folder";
            return;
        }
        fFolder = pattern;
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (pw == nullptr || chown(fFolder.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                fError = "the postgres account cannot own " + fFolder.string();
                return;
            }
        }
        const std::string bin = SEVENQ_POSTGRES_BIN;
        if (Tool({ bin + "/initdb", "-D", Data(), "-A", "trust", "-U", "sevenq", "-E", "UTF8", "--locale=C",
                   "--no-sync" })
            != 0) {
            fError = "initdb failed: " + Log();
            return;
        }
        for (int attempt = 0; attempt < 5 && fPort == 0; ++attempt) {
            const uint16_t port = FreeLoopbackPort();
            const std::string options = "-p " + std::to_string(port) + " -k " + fFolder.string()
                                        + " -c listen_addresses=127.0.0.1 -c fsync=off";
            if (Tool({ bin + "/pg_ctl", "-D", Data(), "-l", (fFolder / "server.log").string(), "-w", "-t", "120",
                       "-o", options, "start" })
                == 0)
                fPort = port;
        }
        if (fPort == 0)
            fError = "pg_ctl could not start the server: " + Log();
#else
        fError = "initdb, pg_ctl or the PostgreSQL ODBC driver was not found at build time";
#endif
    }
    ~Server()
    {
#ifdef SEVENQ_POSTGRES_BIN
        if (getpid() != fOwner || fFolder.empty())
            return;
        if (fPort != 0)
            Tool({ std::string(SEVENQ_POSTGRES_BIN) + "/pg_ctl", "-D", Data(), "-m", "fast", "-w", "stop" });
        std::error_code ec;
        fs::remove_all(fFolder, ec);
#endif
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Running() const { return fPort != 0; }
    uint16_t Port() const { return fPort; }
    const std::string& Error() const { return fError; }

private:
    std::string Data() const { return (fFolder / "data").string(); }
    std::string Log() const
    {
        std::ifstream in(fFolder / "tool.log");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ifstream server(fFolder / "server.log");
        all += std::string((std::istreambuf_iterator<char>(server)), std::istreambuf_iterator<char>());
        return all;
    }
    // Runs a tool (as postgres under root), its output into tool.log; its exit status.
    int Tool(std::vector<std::string> args) const
    {
        if (geteuid() == 0)
            args.insert(args.begin(), { "/usr/sbin/runuser", "-u", "postgres", "--" });
        const std::string log = (fFolder / "tool.log").string();
        const std::string folder = fFolder.string();
        // Everything the child needs is made before the fork: it only calls what is
        // safe between fork and exec.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child < 0)
            return -1;
        if (child == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path fFolder;
    uint16_t fPort = 0;
    std::string fError;
    pid_t fOwner = getpid();
};

// The test process's server, started on first use.
inline Server& TheServer()
{
    static Server server;
    return server;
}

// The two data sources, the PostgreSQL one on the running server.
inline void MakeDataSources(uint16_t port)
{
#if defined(SEVENQ_SQLITE_ODBC_DRIVER) && defined(SEVENQ_POSTGRES_ODBC_DRIVER)
    const fs::path dir = odbctest::Folder();
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=" SEVENQ_SQLITE_ODBC_DRIVER "\n"
                                        << "[PostgreSQL]\nDriver=" SEVENQ_POSTGRES_ODBC_DRIVER "\n";
    std::ofstream(dir / "odbc.ini") << "[SevenQ]\nDriver=SQLite3\nDatabase=" << odbctest::DatabaseFile().string()
                                    << "\n[SevenQPG]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" << port
                                    << "\nDatabase=postgres\nUsername=sevenq\n";
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
#else
    (void)port;
#endif
}

// Tests against the server: a test that cannot reach it fails.
class PostgresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server& server = TheServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        MakeDataSources(server.Port());
    }
};

} // namespace pgtest
