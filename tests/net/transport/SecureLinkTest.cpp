// Client/server links encrypted through the crypto bridge: the server's listener takes
// the structure's certificate and key, the client encrypts from its first byte and
// trusts the server through the authority of the settings' CA file.
#include "net/transport/CryptoBridge.h"
#include "net/transport/HttpClient.h"
#include "net/transport/NetComponentHost.h"

#include "host/Settings.h"

#include "tests/net/transport/LoopbackHarness.h"
#include "tests/net/transport/TestCertificates.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using nettest::PName;

// Prepares both ends of an encrypted link in one process: the certificate and key for the
// listener, and the authority in the settings for the client.
class SecureLinkTest : public nettest::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        SetCryptoLibraryPresent(true);
        ASSERT_TRUE(LoadCryptoLibrary());
        NetSetSecurity(CurrentSecurity());
        folder = fs::path(testing::TempDir()) / ("tls-link-" + std::to_string(getpid()));
        fs::create_directories(folder);
        ASSERT_TRUE(tlstest::MakeServerCertificate(folder, folder));
        ASSERT_EQ(SettingsStore(SettingsStore::UserFilePath())
                      .SetString(kHttpSettingsKey, "CAFile", (folder / "ca.pem").string()),
                  SettingsStatus::Ok);
        // The path places the structure in the folder where the certificate was made; no file of
        // that name is created here.
        LoadCertificatePaths((folder / "Vault.4DB").string());
        SetClientServerSSL(true);
        SetLinkEncryptionSwitch(true);
    }
    // Both switches, the CA file setting and the security object outlast the fixture, so each is
    // put back, with the library unloaded after the network code has dropped the object.
    void TearDown() override
    {
        SetClientServerSSL(false);
        SetLinkEncryptionSwitch(false);
        SettingsStore(SettingsStore::UserFilePath()).DeleteValue(kHttpSettingsKey, "CAFile");
        NetSetSecurity(nullptr);
        UnloadCryptoLibrary();
        fs::remove_all(folder);
        ComponentFixture::TearDown();
    }
    fs::path folder;
};

TEST_F(SecureLinkTest, AnEncryptedLinkCarriesChannelsAndRefusesAPlainPeer)
{
    NetSetBroadcast(false);
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptLinkAddress, int32_t(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(NetSetServerPort(0), 0);
    ASSERT_EQ(NetStartServer(PName("Vault").p(), m_index), 0);
    int32_t port = 0;
    // The server was started on port 0, so the port it really got has to be asked for before the
    // client can name it.
    nettest::GetComponentOption(m_index, kNetOptServerPort, &port);
    NetAddress* address = nullptr;
    ASSERT_EQ(NetResolveAddress(PName("127.0.0.1:" + std::to_string(uint16_t(port))).p(), &address, m_index), 0);

    // The 1 stands for "still opening": the wait below ends once NetOpenLink has stored 0 or a
    // negative error.
    int32_t opened = 1;
    uint32_t channel = 0, link = 0, served = 0;
    // Opening needs the server to take part in the handshake, so it runs as a task of its own
    // while this one polls the server.
    Spawn([&] { opened = NetOpenLink(address, &channel, &link, m_index, false); });
    ASSERT_TRUE(AwaitOutside([&] {
        uint32_t c = 0;
        if (NetPollServer(&c, nullptr, m_index) == 0 && c != 0)
            served = c;
        // Both ends must be ready: the client's call has returned and the server has reported its
        // channel.
        return opened <= 0 && served != 0;
    }));
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(NetSendOnChannel(channel, "secret", 6, m_index), 0);
    char buffer[8] = {};
    ASSERT_EQ(NetReceiveOnChannel(served, buffer, 6, m_index), 0);
    EXPECT_EQ(std::string(buffer, 6), "secret");
    ASSERT_EQ(NetSendOnChannel(served, "answer", 6, m_index), 0);
    ASSERT_EQ(NetReceiveOnChannel(channel, buffer, 6, m_index), 0);
    EXPECT_EQ(std::string(buffer, 6), "answer");

    // A peer that speaks the protocol in the clear gets no handshake and is closed.
    const int plain = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(plain, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const uint8_t open[12] = { 1, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4 };
    // The plain socket sends at once, without waiting for any handshake.
    ASSERT_EQ(send(plain, open, sizeof open, 0), 12);
    std::string got;
    EXPECT_TRUE(AwaitOutside([&] {
        // The server makes its progress inside this poll, so it has to be called on each pass, or
        // the connection would not be dealt with.
        NetPollServer(nullptr, nullptr, m_index);
        char c[128];
        const ssize_t r = recv(plain, c, sizeof c, MSG_DONTWAIT);
        if (r > 0)
            got.append(c, size_t(r));
        // End of stream or an error such as a reset counts as closed; EAGAIN means nothing has
        // arrived yet and the wait goes on. Bytes that came before the close are kept for the
        // check below.
        return r == 0 || (r < 0 && errno != EAGAIN);
    }));
    // The length 8 is given because the pattern starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(got.find(std::string("\0\0\0\x48\0\0\0\x02", 8)), std::string::npos) << "no handshake in the clear";
    close(plain);
    EXPECT_EQ(NetCloseChannel(channel, m_index), 0);
    NetReleaseAddress(address, m_index);
}

} // namespace
