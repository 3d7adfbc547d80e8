// The web server the way a user meets it: a database made by the program, its
// properties set through the database settings' save (as the Database Properties
// dialog saves them), then the built 7q started on it in a new process, headless,
// and driven only through sockets over 127.0.0.1, in real time.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DatabaseSettings.h"
#include "app/DialogArrays.h"
#include "engine/records/CacheManager.h"
#include "engine/records/EngineProcess.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "host/Imaging.h"
#include "toolbox/Memory.h"
#include "net/transport/NetTransportStart.h"
#include "net/web/WebStart.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/net/web/WebClient.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace dbrun;
using Clock = std::chrono::steady_clock;
using webtest::FreePort;
using webtest::WholeAnswer;

using webtest::Connect;
using webtest::Loopback;
using webtest::Read;
using webtest::ReadAnswer;
using webtest::ReadToClose;
using webtest::ReadUntil;
using webtest::Send;

class WebProgramTest : public DatabaseRunFixture {
protected:
    void TearDown() override
    {
        for (int fd : clients)
            close(fd);
        DatabaseRunFixture::TearDown();
    }

    // Makes the database with the program ("7q --new", in a process of its own) and
    // saves these properties and web settings into it.
    void MakeDatabase(const DialogVariables& properties, const DialogVariables& web)
    {
        programrun::MakeSandbox(home.path());
        const pid_t pid = fork();
        if (pid == 0) {
            newDatabase = true;
            const int code = Run(
                [&] {
                    DialogVariables pages;
                    LoadWebPages(pages);
                    for (const auto& [name, value] : web)
                        pages[name] = value;
                    SaveWebPages(pages);
                    SaveSettingsVariables(properties);
                },
                { { StartEngineCore, StopEngineCore }, { InstallNetTransport, ReleaseNetTransport },
                  { InstallWebServer, ReleaseWebServer } });
            _exit(code == 0 && gOpenSeen ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the database was not made";
    }

    int Client(uint16_t port)
    {
        const int fd = Connect(port);
        EXPECT_GE(fd, 0) << "nothing listens on " << port;
        if (fd >= 0)
            clients.push_back(fd);
        return fd;
    }

    std::vector<int> clients;
};

TEST_F(WebProgramTest, TheSwitchStartsAServerThatAnswersKeepsAliveTurnsAwayAtItsCapAndStopsWithTheProgram)
{
    // Kept connections wait an hour for their next request: an end that waited for
    // them would never come within the guard below.
    MakeDatabase({}, { { "WebMaxTasks", "10" }, { "WebKATimeout", "3600" } });
    const uint16_t port = FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });

    // A GET, answered and closed.
    int fd = Client(port);
    ASSERT_GE(fd, 0) << program.Errors();
    Send(fd, "GET /page HTTP/1.0\r\n\r\n");
    Read r = ReadToClose(fd);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.bytes.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << r.bytes;
    EXPECT_NE(r.bytes.find("\r\nServer: 7Q_Netlumen_D/2004\r\n"), std::string::npos) << r.bytes;
    EXPECT_NE(r.bytes.find("\r\nConnection: close\r\n"), std::string::npos) << r.bytes;

    // Keep-alive: two requests over one connection, the first for the home page of the
    // web folder the server made.
    fd = Client(port);
    Send(fd, "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    r = ReadAnswer(fd);
    EXPECT_FALSE(r.closed) << r.bytes;
    EXPECT_NE(r.bytes.find("\r\nConnection: Keep-Alive\r\n"), std::string::npos) << r.bytes;
    Send(fd, "GET /two HTTP/1.1\r\nHost: h\r\n\r\n");
    r = ReadToClose(fd);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.bytes.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << r.bytes;

    // Ten clients kept alive after an answer hold the ten processes the database
    // allows (a head still coming holds none); the next gets the busy page and the
    // close.
    std::vector<int> held;
    for (int i = 0; i < 10; ++i) {
        held.push_back(Client(port));
        Send(held.back(), "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
        EXPECT_TRUE(WholeAnswer(ReadAnswer(held.back()).bytes)) << i;
    }
    // Each held one has its process once a request behind it is refused.
    Read busy;
    ASSERT_TRUE(programrun::WaitFor([&] {
        const int next = Client(port);
        Send(next, "GET /more HTTP/1.0\r\n\r\n");
        busy = ReadToClose(next);
        return busy.bytes.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0) == 0;
    })) << busy.bytes;
    EXPECT_TRUE(busy.closed);
    EXPECT_NE(busy.bytes.find("\r\nConnection: close\r\n"), std::string::npos) << busy.bytes;

    // The program ends (and stops its server) with those clients still connected.
    kill(program.Pid(), SIGTERM);
    // The guard only stops an end that never comes.
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();
    for (int h : held) {
        const Read rest = ReadToClose(h, 10);
        EXPECT_TRUE(rest.closed);
        EXPECT_EQ(rest.bytes, "");
    }
    const int after = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    EXPECT_NE(connect(after, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << "still listening";
    close(after);
}

TEST_F(WebProgramTest, TheDatabaseThatSaysSoStartsItsServerOnItsPortWhichEndsSlowHeadsAndIdleConnections)
{
    const uint16_t port = FreePort();
    MakeDatabase({ { "TCPport", std::to_string(port) }, { "bweb", "1" } }, { { "WebKATimeout", "2" } });
    programrun::Program program(home.path(), { structure });
    const int slow = Client(port);
    ASSERT_GE(slow, 0) << program.Errors();

    // A head that comes a byte now and then: ended 2 s after its first byte, unanswered.
    // It goes on trickling until it is ended; the guard only stops a head kept forever.
    const auto first = Clock::now();
    Send(slow, "GET /slow HTTP/1.1\r\n");
    Read r;
    while (!r.closed && Clock::now() - first < std::chrono::seconds(60)) {
        if (send(slow, "X", 1, MSG_NOSIGNAL) != 1)
            break;
        const Read some = ReadUntil(slow, [](const std::string& s) { return !s.empty(); }, 0.3);
        r.bytes += some.bytes;
        r.closed = some.closed;
    }
    EXPECT_TRUE(r.closed) << "the slow head was kept while it trickled";
    EXPECT_EQ(r.bytes, "");

    // A kept connection with no next request ends after its 2 idle seconds.
    const int idle = Client(port);
    Send(idle, "GET /index.html HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    r = ReadAnswer(idle);
    ASSERT_TRUE(WholeAnswer(r.bytes)) << r.bytes;
    EXPECT_NE(r.bytes.find("\r\nConnection: Keep-Alive\r\n"), std::string::npos) << r.bytes;
    r = ReadToClose(idle, 60);
    EXPECT_TRUE(r.closed) << "the idle connection was kept";
    EXPECT_EQ(r.bytes, "");

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

TEST_F(WebProgramTest, APortThatCannotBeOpenedIsToldAndTheProgramGoesOnWithoutTheServer)
{
    MakeDatabase({}, {});
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    clients.push_back(holder);
    socklen_t n = sizeof a;
    getsockname(holder, reinterpret_cast<sockaddr*>(&a), &n);
    const std::string port = std::to_string(ntohs(a.sin_port));

    programrun::Program program(home.path(), { "--web-port", port, structure });
    EXPECT_TRUE(programrun::WaitFor([&] { return program.Errors().find(port) != std::string::npos; }))
        << program.Errors();
    EXPECT_NE(program.Errors().find("could not open its port " + port), std::string::npos) << program.Errors();
    // Still running, and it ends as usual.
    int status = 0;
    EXPECT_EQ(waitpid(program.Pid(), &status, WNOHANG), 0);
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();

    // A switch without a port is a wrong option.
    for (const char* value : { "0", "65536", "http" }) {
        const programrun::Result wrong = programrun::RunProgram(home.path(), { "--web-port", value, structure });
        EXPECT_EQ(wrong.code, 2) << value;
        EXPECT_NE(wrong.errors.find("--web-port needs a port number"), std::string::npos) << wrong.errors;
    }
}

// The picture a record holds: four quarters in colours of the GIF system table, so
// that a GIF answer reads back exactly; 0xRRGGBB.
constexpr int32_t kPictureWidth = 32, kPictureHeight = 16;
uint32_t QuarterColour(int32_t x, int32_t y)
{
    static const uint32_t colours[4] = { 0xFF0000, 0x0000FF, 0x00CC33, 0xFFFF00 };
    return colours[(x >= kPictureWidth / 2 ? 1 : 0) + (y >= kPictureHeight / 2 ? 2 : 0)];
}

Handle QuarterPicture()
{
    VOffscreenPainter p(kPictureWidth, kPictureHeight, 32);
    for (int q = 0; q < 4; ++q) {
        const int32_t x = (q % 2) * kPictureWidth / 2, y = (q / 2) * kPictureHeight / 2;
        const uint32_t c = QuarterColour(x, y);
        p.SetFillRGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        p.PaintRect(x, y, kPictureWidth / 2, kPictureHeight / 2);
    }
    VPictData* pict = p.MakePict();
    Handle h = pict ? pict->DetachHandle() : nullptr;
    delete pict;
    return h;
}

int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return d;
}

struct Curl {
    int code = -1;
    std::string head;
    std::string body;
};

// curl over 127.0.0.1, its head and body read back from the files it wrote.
Curl RunCurl(const fs::path& folder, uint16_t port, const std::string& path, std::vector<std::string> extra = {})
{
    const fs::path head = folder / "curl.head", body = folder / "curl.body";
    fs::remove(head);
    fs::remove(body);
    std::vector<std::string> args = { "curl", "-sS", "--noproxy", "*", "--max-time", "30", "-D", head.string(),
                                      "-o", body.string() };
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("http://127.0.0.1:" + std::to_string(port) + path);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Curl c;
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "curl is needed";
        return c;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    c.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.head = programrun::FileBytes(head);
    c.body = programrun::FileBytes(body);
    return c;
}

std::string Field(const std::string& head, const std::string& name)
{
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

class WebFolderProgramTest : public WebProgramTest {
protected:
    // A database with table "T" and its picture field "P", one record holding the
    // quarter picture, saved by a run of the program in a process of its own.
    void MakePictureDatabase()
    {
        programrun::MakeSandbox(home.path());
        const pid_t pid = fork();
        if (pid == 0) {
            MakeStructure({ { "P", kFieldPicture, 0, 0 } });
            bool saved = false;
            const int code = Run([&] {
                Handle picture = QuarterPicture();
                if (picture == nullptr || !LoadRecordImage(kRecordNew, 1, false, false, nullptr))
                    return;
                saved = SetRecordFieldBytes(TableState(1).image, 1, *picture, TbHandleGetSize(picture));
                TableState(1).modified = 1;
                saved = saved && SaveRecord(1, nullptr, false) == 0;
                UnloadRecord(1);
                RequestCacheFlush(false);
                TbHandleDispose(picture);
            });
            _exit(code == 0 && gOpenSeen && saved ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the database was not made";
    }

    // The record's picture over HTTP, decoded; its content type into `type`.
    host::PixelImage FieldPicture(uint16_t port, std::string& type)
    {
        const Curl c = RunCurl(home.path(), port, "/7QImgField/1.1.0-77");
        EXPECT_EQ(c.code, 0);
        EXPECT_EQ(c.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c.head;
        type = Field(c.head, "Content-Type");
        EXPECT_EQ(Field(c.head, "Content-Length"), std::to_string(c.body.size())) << c.head;
        host::PixelImage image;
        std::string reason;
        EXPECT_TRUE(host::DecodeImage(reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size(), image, &reason))
            << reason;
        return image;
    }
};

TEST_F(WebFolderProgramTest, TheWebFolderServesPagesFilesAndPicturesAndNothingOutsideIt)
{
    MakePictureDatabase();
    const fs::path folder = home.path() / "WebFolder";
    ASSERT_FALSE(fs::exists(folder));
    const uint16_t port = FreePort();
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
        ASSERT_GE(Client(port), 0) << program.Errors();

        // The server made its folder, with a first page.
        ASSERT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0755));
        EXPECT_EQ(fs::status(folder / "index.html").permissions() & fs::perms::all, fs::perms(0644));
        Curl first = RunCurl(home.path(), port, "/");
        EXPECT_EQ(first.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first.head;
        EXPECT_EQ(first.body, programrun::FileBytes(folder / "index.html"));
        EXPECT_NE(first.body.find("<HTML>"), std::string::npos);

        // Pages and files put there.
        std::ofstream(folder / "page.html", std::ios::binary) << "<HTML><BODY>Hello</BODY></HTML>";
        fs::create_directories(folder / "docs");
        std::string pdf(40000, '\0');
        for (size_t i = 0; i < pdf.size(); ++i)
            pdf[i] = char((i * 31 + i / 509) & 0xFF);
        std::ofstream(folder / "docs" / "manual.pdf", std::ios::binary) << pdf;
        std::ofstream(home.path() / "secret.txt") << "not for the web";

        Curl page = RunCurl(home.path(), port, "/page.html");
        EXPECT_EQ(page.body, "<HTML><BODY>Hello</BODY></HTML>");
        EXPECT_EQ(Field(page.head, "Content-Type"), "text/html") << page.head;

        Curl file = RunCurl(home.path(), port, "/docs/manual.pdf");
        EXPECT_EQ(file.code, 0);
        EXPECT_EQ(Field(file.head, "Content-Type"), "application/pdf") << file.head;
        EXPECT_EQ(Field(file.head, "Content-Length"), "40000") << file.head;
        EXPECT_TRUE(file.body == pdf) << "the file did not arrive byte for byte";
        const std::string date = Field(file.head, "Last-Modified");
        EXPECT_EQ(date.size(), 29u) << file.head;
        // The browser's copy is current: 304 and no body.
        Curl again = RunCurl(home.path(), port, "/docs/manual.pdf", { "-z", date });
        EXPECT_EQ(again.code, 0);
        EXPECT_EQ(again.head.rfind("HTTP/1.1 304 ", 0), 0u) << again.head;
        EXPECT_EQ(again.body, "");

        Curl missing = RunCurl(home.path(), port, "/missing.html");
        EXPECT_EQ(missing.head.rfind("HTTP/1.1 404 ", 0), 0u) << missing.head;
        EXPECT_NE(missing.body.find("Not Found"), std::string::npos) << missing.body;
        EXPECT_EQ(Field(missing.head, "Connection"), "close") << missing.head;

        // Paths that try to leave the folder, sent as they are.
        for (const std::string& path : { std::string("/../secret.txt"), std::string("/%2e%2e/secret.txt"),
                                         std::string("//secret.txt"), std::string("/docs/../../secret.txt"),
                                         (home.path() / "secret.txt").string() }) {
            const int fd = Client(port);
            Send(fd, "GET " + path + " HTTP/1.0\r\n\r\n");
            const Read r = ReadToClose(fd);
            EXPECT_EQ(r.bytes.rfind("HTTP/1.0 404 ", 0), 0u) << path << "\n" << r.bytes;
            EXPECT_EQ(r.bytes.find("not for the web"), std::string::npos) << path;
        }

        // The picture of the record's field, as JPEG.
        std::string type;
        const host::PixelImage jpeg = FieldPicture(port, type);
        EXPECT_EQ(type, "image/jpeg");
        ASSERT_EQ(jpeg.width, kPictureWidth);
        ASSERT_EQ(jpeg.height, kPictureHeight);
        for (int32_t y = 2; y < kPictureHeight; y += kPictureHeight / 2)
            for (int32_t x = 4; x < kPictureWidth; x += kPictureWidth / 2) {
                const uint32_t got = jpeg.pixels[size_t(y + 2) * size_t(kPictureWidth) + size_t(x + 4)] & 0xFFFFFF;
                EXPECT_LE(Distance(got, QuarterColour(x + 4, y + 2)), 40) << x << "," << y << " " << std::hex << got;
            }
        // A picture URL of a record that is not there: 404.
        Curl none = RunCurl(home.path(), port, "/7QImgField/1.1.5-1");
        EXPECT_EQ(none.head.rfind("HTTP/1.1 404 ", 0), 0u) << none.head;

        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    }

    // Without the picture library the picture goes out as GIF, exactly.
    programrun::Options noLibrary;
    noLibrary.env["SEVENQ_NO_PICTURES"] = "1";
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure }, noLibrary);
    ASSERT_GE(Client(port), 0) << program.Errors();
    std::string type;
    const host::PixelImage gif = FieldPicture(port, type);
    EXPECT_EQ(type, "image/gif");
    ASSERT_EQ(gif.width, kPictureWidth);
    ASSERT_EQ(gif.height, kPictureHeight);
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x)
            ASSERT_EQ(gif.pixels[size_t(y) * size_t(kPictureWidth) + size_t(x)] & 0xFFFFFF, QuarterColour(x, y))
                << x << "," << y;
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace
