// Encrypted connections of the HTTP client: a TLS server of OpenSSL's in a thread on
// 127.0.0.1 with a certificate of the test's own authority. The client checks the
// certificate against the trusted authorities (the settings' CA file added) and the
// name it asked for, and sends nothing until the check has passed.
#include "net/transport/CryptoBridge.h"
#include "net/transport/HttpClient.h"
#include "net/transport/NetBufferPool.h"
#include "net/transport/NetComponentHost.h"
#include "net/transport/SoapClient.h"
#include "language/runtime/LanguageProcess.h"

#include "host/Settings.h"

#include "tests/net/transport/LoopbackHarness.h"
#include "tests/net/transport/TestCertificates.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Serves one connection over TLS: reads the head, answers "hello", ends.
class TlsPeer {
public:
    // Port 0 lets the system pick a free port, and getsockname reads back which one, so parallel
    // runs do not collide. The thread starts last because Run uses the context and the listening
    // socket prepared above it.
    explicit TlsPeer(const fs::path& folder)
    {
        fContext = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(fContext, (folder / "cert.pem").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(fContext, (folder / "key.pem").c_str(), SSL_FILETYPE_PEM);
        fListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fListen, 2);
        socklen_t n = sizeof a;
        getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &n);
        fPort = ntohs(a.sin_port);
        fThread = std::thread([this] { Run(); });
    }
    // Shutting the listener down wakes an accept that is still waiting, so the join can return
    // when no client ever came. The socket and the context are released after the join, because
    // Run uses both until it ends.
    ~TlsPeer()
    {
        shutdown(fListen, SHUT_RDWR);
        if (fThread.joinable())
            fThread.join();
        close(fListen);
        SSL_CTX_free(fContext);
    }
    uint16_t Port() const { return fPort; }
    // What arrived in the clear after the handshake; waits for the connection's end.
    std::string Received()
    {
        // The join also makes the thread's writes to fReceived visible here. A second call finds
        // nothing to join and returns the same text.
        if (fThread.joinable())
            fThread.join();
        return fReceived;
    }
    bool HandshakeDone()
    {
        if (fThread.joinable())
            fThread.join();
        return fHandshake;
    }

private:
    void Run()
    {
        const int fd = accept(fListen, nullptr, nullptr);
        if (fd < 0)
            return;
        timeval backstop { 60, 0 };
        // With this limit a client that falls silent makes SSL_accept or SSL_read fail after a
        // minute instead of blocking the join for good.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &backstop, sizeof backstop);
        SSL* ssl = SSL_new(fContext);
        SSL_set_fd(ssl, fd);
        // SSL_accept returns 1 only once the client has finished its side of the handshake. A
        // client that refuses the certificate breaks off before that, so fHandshake stays false
        // and nothing is read.
        if (SSL_accept(ssl) == 1) {
            fHandshake = true;
            char buffer[4096];
            int got;
            // The search comes before the read: once the empty line is in, another SSL_read would
            // wait for a client that is itself waiting for the answer.
            while (fReceived.find("\r\n\r\n") == std::string::npos && (got = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                fReceived.append(buffer, size_t(got));
            const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
            SSL_write(ssl, answer.data(), int(answer.size()));
            SSL_shutdown(ssl);
        }
        // A failed handshake leaves entries in OpenSSL's error queue, which is kept per thread.
        ERR_clear_error();
        SSL_free(ssl);
        // SSL_set_fd does not hand the socket over to the SSL object, so SSL_free leaves it open
        // and it is closed separately.
        close(fd);
    }
    SSL_CTX* fContext = nullptr;
    int fListen = -1;
    uint16_t fPort = 0;
    std::thread fThread;
    std::string fReceived;
    bool fHandshake = false;
};

class SecureConnectionTest : public nettest::ComponentFixture {
protected:
    // The library is loaded before its security object is handed to the network code. Two
    // certificates are made, each with its own authority in its own folder; the one in "other" is
    // issued for elsewhere.example, a name that no case asks for.
    void SetUp() override
    {
        ComponentFixture::SetUp();
        SetCryptoLibraryPresent(true);
        ASSERT_TRUE(LoadCryptoLibrary());
        NetSetSecurity(CurrentSecurity());
        folder = fs::path(testing::TempDir()) / ("tls-" + std::to_string(getpid()));
        fs::create_directories(folder / "other");
        ASSERT_TRUE(tlstest::MakeServerCertificate(folder, folder));
        ASSERT_TRUE(tlstest::MakeServerCertificate(folder / "other", folder / "other", "DNS:elsewhere.example"));
    }
    // The CA file's path lives in the user's settings, which outlast the fixture, so it is deleted
    // before the folder it points into. The network code lets go of the security object before the
    // library is unloaded.
    void TearDown() override
    {
        SettingsStore(SettingsStore::UserFilePath()).DeleteValue(kHttpSettingsKey, "CAFile");
        NetSetSecurity(nullptr);
        UnloadCryptoLibrary();
        fs::remove_all(folder);
        ComponentFixture::TearDown();
    }
    struct Outcome {
        int16_t result = 0;
        int16_t status = 0;
        std::string body;
    };
    // Makes one GET and copies the results out, since the client and its buffer chain end with
    // this function. When no body pointer comes back, body stays empty.
    Outcome Get(const std::string& url)
    {
        HTTP http(url.c_str(), false, nullptr, false, false, true);
        Net_BufferPool chain;
        chain.AddTextSegment(false);
        http.bodyChain = &chain;
        Outcome o;
        o.result = http.SendRequest(kHttpGet);
        o.status = http.GetStatusCode();
        const void* data = nullptr;
        const int32_t n = http.GetResponseBody(&data);
        if (data)
            o.body.assign(static_cast<const char*>(data), size_t(n));
        return o;
    }
    fs::path folder;
};

TEST_F(SecureConnectionTest, TheServerIsTrustedOnlyThroughItsAuthorityAndTheNameAsked)
{
    struct Case {
        const char* what;
        const char* host;
        bool trustFile;  // the settings name the test's authority
        // The peer shows the certificate for elsewhere.example.
        bool otherCertificate;
        bool answered;
    } cases[] = {
        { "a name of the certificate", "localhost", true, false, true },
        { "an address of the certificate", "127.0.0.1", true, false, true },
        { "an authority nobody trusts", "localhost", false, false, false },
        { "a certificate for another name", "localhost", true, true, false },
    };
    for (const Case& c : cases) {
        SettingsStore store(SettingsStore::UserFilePath());
        if (c.trustFile)
            ASSERT_EQ(store.SetString(kHttpSettingsKey, "CAFile", (folder / "ca.pem").string()), SettingsStatus::Ok);
        else
            store.DeleteValue(kHttpSettingsKey, "CAFile");
        // The other certificate is signed by its own authority, trusted here too.
        if (c.otherCertificate) {
            // Replaces the path stored just above. With the issuing authority trusted, the name is
            // the one thing left to refuse: the client asks for localhost, the certificate says
            // elsewhere.example.
            ASSERT_EQ(store.SetString(kHttpSettingsKey, "CAFile", (folder / "other" / "ca.pem").string()),
                      SettingsStatus::Ok);
        }
        // A peer serves a single connection, so each case gets a new one, with a new port that
        // goes into the URL.
        TlsPeer peer(c.otherCertificate ? folder / "other" : folder);
        const Outcome o = Get(std::string("https://") + c.host + ":" + std::to_string(peer.Port()) + "/secret");
        if (c.answered) {
            EXPECT_EQ(o.result, 0) << c.what;
            EXPECT_EQ(o.status, 200) << c.what;
            EXPECT_EQ(o.body, "hello") << c.what;
            // rfind with position 0 tests for a prefix: it gives 0 if the text starts with the
            // request line and npos otherwise.
            EXPECT_EQ(peer.Received().rfind("GET /secret HTTP/1.1\r\n", 0), 0u) << c.what << peer.Received();
        } else {
            EXPECT_NE(o.result, 0) << c.what;
            // Both calls wait for the peer's thread, so the values are final. The empty text shows
            // that not even the path "/secret" left the client.
            EXPECT_FALSE(peer.HandshakeDone()) << c.what;
            EXPECT_EQ(peer.Received(), "") << c.what;
        }
    }
}

// The SOAP client's credentials over TLS: sent with the one call they were given for,
// never with the next.
TEST_F(SecureConnectionTest, SoapCredentialsGoOverTlsWithOneCallOnly)
{
    SettingsStore store(SettingsStore::UserFilePath());
    ASSERT_EQ(store.SetString(kHttpSettingsKey, "CAFile", (folder / "ca.pem").string()), SettingsStatus::Ok);
    // This state is shared by the whole program, so it is set up afresh here and reset after the
    // calls, keeping the handler flag out of other tests.
    CurrentLanguageProcess() = LanguageProcessState {};
    CurrentLanguageProcess().handlerInstalled = true;
    // One client makes both calls; with a new one for each, the second head would lack the
    // credentials without proving anything.
    SoapClient client;
    std::string heads[2];
    for (std::string& head : heads) {
        if (&head == &heads[0])
            client.SetAuthentication(PString("user"), PString("pw"));
        TlsPeer peer(folder);
        const std::string url = "https://localhost:" + std::to_string(peer.Port()) + "/soap";
        // The result is not looked at: the peer answers a plain "hello", and the test is about the
        // heads the client sends.
        client.Call(url, "urn:calc#Add", "Add", "urn:calc", 0);
        head = peer.Received();
    }
    CurrentLanguageProcess() = LanguageProcessState {};
    EXPECT_EQ(heads[0].rfind("POST /soap HTTP/1.1\r\n", 0), 0u) << heads[0];
    // Basic authentication sends the name and password joined by a colon, in Base64.
    EXPECT_NE(heads[0].find("Authorization: Basic dXNlcjpwdw==\r\n"), std::string::npos) << heads[0];
    EXPECT_EQ(heads[1].rfind("POST /soap HTTP/1.1\r\n", 0), 0u) << heads[1];
    EXPECT_EQ(heads[1].find("Authorization"), std::string::npos) << heads[1];
}

} // namespace
