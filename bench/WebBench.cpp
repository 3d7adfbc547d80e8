// The web server's requests per second beside nginx, in the same run: both serve the
// same web folder on loopback ports, a 1 KB page and a 100 KB file, each loaded by wrk
// with the same connections and time, over kept-alive connections and with a new
// connection for every request. Prints "ratio web-<case> <x>" for page-1k-keepalive,
// page-1k-close, file-100k-keepalive and file-100k-close, x being nginx's time per
// request over ours (our requests per second over nginx's).
//
//   bench_web [SECONDS] [CONNECTIONS]     (10 s and 8 connections by default)
//
// 7q runs headless as `7q --web-port PORT --new Base.7QB` in a folder of its own, its
// web folder "WebFolder" beside the structure; nginx runs one worker (the web server
// is one thread) in the foreground with that folder as its root, with its keep-alive
// defaults as its users leave them. The keep-alive runs send "Connection: Keep-Alive"
// to both: our server keeps a connection only when asked.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

uint16_t FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

bool Listens(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

bool WaitListening(uint16_t port)
{
    for (int i = 0; i < 600; ++i) {
        if (Listens(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv, const fs::path& log)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

struct Load {
    double requestsPerSecond = 0;
    std::string report;
};

// wrk against the port; "Connection: close" makes every request a new connection.
Load Measure(uint16_t port, const std::string& path, bool keepAlive, int seconds, int connections)
{
    std::ostringstream command;
    command << "wrk -t1 -c" << connections << " -d" << seconds << "s --latency -H 'Connection: "
            << (keepAlive ? "Keep-Alive" : "close") << "' http://127.0.0.1:" << port << path << " 2>&1";
    Load l;
    l.report = Run(command.str());
    std::smatch m;
    if (std::regex_search(l.report, m, std::regex("Requests/sec:\\s+([0-9.]+)")))
        l.requestsPerSecond = std::stod(m[1]);
    return l;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int connections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    if (Run("command -v wrk").empty() || Run("command -v nginx").empty()) {
        std::fprintf(stderr, "bench_web: needs wrk and nginx (scripts/setup bench installs them)\n");
        return 1;
    }
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "7q";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "bench_web: no program at %s\n", program.c_str());
        return 1;
    }
    char pattern[] = "/tmp/bench_web.XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    for (const char* f : { "config", "cache", "data", "run", "nginx" })
        fs::create_directories(dir / f);
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);

    // The web folder both serve: found by our server at its start, nginx's root.
    const fs::path site = dir / "WebFolder";
    fs::create_directories(site);
    {
        std::string page = "<HTML><HEAD><TITLE>Bench</TITLE></HEAD><BODY>\n";
        while (page.size() < 1024 - 15)
            page += "<P>text</P>\n";
        page.resize(1024 - 15, ' ');
        page += "</BODY></HTML>\n";
        std::ofstream(site / "page.html", std::ios::binary) << page;
        std::string file(100 * 1024, '\0');
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = char((i * 7 + i / 253) & 0xFF);
        std::ofstream(site / "data.bin", std::ios::binary) << file;
    }

    const uint16_t ours = FreePort();
    const pid_t sevenq = Spawn({ program.string(), "--web-port", std::to_string(ours), "--new", (dir / "Base.7QB").string() },
                               { "SEVENQ_HEADLESS=1", "HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                 "XDG_CACHE_HOME=" + (dir / "cache").string(), "XDG_DATA_HOME=" + (dir / "data").string(),
                                 "XDG_RUNTIME_DIR=" + (dir / "run").string() },
                               dir / "7q.log");

    const uint16_t peer = FreePort();
    const fs::path conf = dir / "nginx" / "nginx.conf";
    {
        std::ofstream c(conf);
        c << "worker_processes 1;\ndaemon off;\nmaster_process off;\npid " << (dir / "nginx" / "nginx.pid").string()
          << ";\nerror_log " << (dir / "nginx" / "error.log").string() << ";\n"
          << "events { worker_connections 1024; }\n"
          << "http {\n  access_log off;\n  client_body_temp_path " << (dir / "nginx").string() << ";\n"
          << "  proxy_temp_path " << (dir / "nginx").string() << ";\n"
          << "  server {\n    listen 127.0.0.1:" << peer << ";\n"
          << "    root " << site.string() << ";\n  }\n}\n";
    }
    const pid_t nginx = Spawn({ "nginx", "-p", (dir / "nginx").string(), "-e", (dir / "nginx" / "error.log").string(),
                                "-c", conf.string() },
                              {}, dir / "nginx.log");

    int status = 0;
    if (!WaitListening(ours) || !WaitListening(peer)) {
        std::fprintf(stderr, "bench_web: a server did not start (see %s)\n", dir.c_str());
        status = 1;
    } else {
        std::printf("bench_web: %d s, %d connections, one wrk thread; 7q on %u, nginx on %u\n", seconds, connections,
                    ours, peer);
        struct Case {
            const char* name;
            const char* path;
            bool keepAlive;
        } cases[] = {
            { "web-page-1k-keepalive", "/page.html", true },
            { "web-page-1k-close", "/page.html", false },
            { "web-file-100k-keepalive", "/data.bin", true },
            { "web-file-100k-close", "/data.bin", false },
        };
        for (const Case& m : cases) {
            const Load a = Measure(ours, m.path, m.keepAlive, seconds, connections);
            const Load b = Measure(peer, m.path, m.keepAlive, seconds, connections);
            std::printf("%s: 7q %.0f requests/s, nginx %.0f requests/s\n", m.name, a.requestsPerSecond,
                        b.requestsPerSecond);
            // A figure of error answers measures nothing.
            if (a.report.find("Non-2xx") != std::string::npos || b.report.find("Non-2xx") != std::string::npos) {
                std::fprintf(stderr, "bench_web: %s: error answers\n--- 7q\n%s\n--- nginx\n%s\n", m.name,
                             a.report.c_str(), b.report.c_str());
                status = 1;
                continue;
            }
            if (a.requestsPerSecond <= 0 || b.requestsPerSecond <= 0) {
                std::fprintf(stderr, "bench_web: no figure\n--- 7q\n%s\n--- nginx\n%s\n", a.report.c_str(),
                             b.report.c_str());
                status = 1;
                continue;
            }
            // The peer's time per request over ours.
            std::printf("ratio %s %.3f\n", m.name, a.requestsPerSecond / b.requestsPerSecond);
        }
    }
    Stop(nginx);
    Stop(sevenq);
    std::error_code ignored;
    if (status == 0)
        fs::remove_all(dir, ignored);
    return status;
}
