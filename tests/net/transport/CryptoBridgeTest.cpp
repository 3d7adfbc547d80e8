// The crypto library's four commands through the command dispatcher, with BLOB
// variables: without the library each raises its error; with it keys are made,
// exported and imported, data is encrypted and decrypted with its header, and a
// certificate request is signed. What the commands write is read back by OpenSSL's
// own command-line tool.
#include "net/transport/CryptoBridge.h"

#include "host/Process.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/DispatcherServices.h"
#include "net/transport/SocketLayer.h"
#include "toolbox/Resources.h"

#include "tests/language/commands/CommandHarness.h"
#include "tests/net/transport/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <sys/socket.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using cmdtest::CallBuilder;
using cmdtest::CommandFixture;
namespace fs = std::filesystem;

enum : int16_t { kKeyPair = 688, kEncrypt = 689, kDecrypt = 690, kRequest = 691 };

// The text a process runs: the library's own command-line tool with arguments.
struct Tool {
    int code = -1;
    std::string output;
};
Tool RunTool(const std::vector<std::string>& arguments)
{
    HostProcess p;
    HostProcessOptions o;
    o.arguments = arguments;
    o.captureOutput = true;
    std::string reason;
    Tool t;
    if (p.Start(o, reason) != 0) {
        t.output = reason;
        return t;
    }
    char buffer[4096];
    while (p.Pump(-1) || p.OutputAvailable() || p.ErrorOutputAvailable()) {
        size_t n;
        while ((n = p.TakeOutput(buffer, sizeof buffer)) > 0)
            t.output.append(buffer, n);
        while ((n = p.TakeErrorOutput(buffer, sizeof buffer)) > 0)
            t.output.append(buffer, n);
    }
    t.code = p.ExitCode();
    return t;
}

class CryptoBridgeTest : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        fFramework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
        ASSERT_GE(fFramework, 0);
        gDispatcherYields.afterCommand = [] {};
        gDispatcherYields.beforeCommand = [] {};
        SetCryptoLibraryPresent(true);
        folder = fs::path(testing::TempDir()) / ("crypto-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        UnloadCryptoLibrary();
        SetCryptoLibraryPresent(true);
        gDispatcherYields = DispatcherYields {};
        gDispatcherServices = DispatcherServices {};
        Registers() = CommandRegisters {};
        if (fFramework >= 0)
            TbResFileClose(fFramework);
        fs::remove_all(folder);
        CommandFixture::TearDown();
    }

    void Dispatch(CallBuilder& b)
    {
        CommandCall& c = b.Call();
        Registers().pendingLanguageError = 0;
        errors.raised.clear();
        Registers().currentCommandNumber = c.number;
        Registers().commandResult = c.result;
        Registers().currentMethodFrame = c.callerFrame;
        CommandDispatcher(c.params, c.count);
    }
    int Ok() const { return CurrentLanguageProcess().okCode; }

    static void SetBlob(const char* name, const std::string& bytes)
    {
        LanguageValueRecord blob = MakeUndefined();
        blob.type = kLvBlob;
        if (!bytes.empty()) {
            Handle h = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
            blob.Set<int32_t>(kLvDataSize, int32_t(bytes.size()));
            blob.SetHandle(kLvDataHandle, h);
        }
        SetVar(name, blob);
    }
    static std::string Blob(const char* name)
    {
        LanguageValueRecord v = Var(name);
        EXPECT_EQ(v.type, kLvBlob) << name;
        Handle h = v.type == kLvBlob ? v.DataHandle() : nullptr;
        return h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    }
    // A key pair of that length (0: none given) into vPriv and vPub.
    void MakeKeys(int32_t bits, const char* priv = "vPriv", const char* pub = "vPub")
    {
        SetBlob(priv, "");
        SetBlob(pub, "");
        CallBuilder b(kKeyPair);
        b.Variable(priv).Variable(pub);
        if (bits)
            b.Long(bits);
        Dispatch(b);
        ASSERT_EQ(Ok(), 1) << bits;
    }
    void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    int16_t fFramework = -1;
    fs::path folder;
};

TEST_F(CryptoBridgeTest, WithoutTheLibraryNothingLoadsAndEveryCommandRaisesItsError)
{
    SetCryptoLibraryPresent(false);
    EXPECT_FALSE(LoadCryptoLibrary());
    EXPECT_FALSE(IsCryptoLibraryLoaded());
    EXPECT_EQ(CurrentSecurity(), nullptr);
    for (int16_t number : { kKeyPair, kEncrypt, kDecrypt, kRequest }) {
        SetBlob("vA", "data");
        SetBlob("vB", "");
        CurrentLanguageProcess().okCode = 1;
        CallBuilder b(number);
        b.Variable("vA").Variable("vB");
        Dispatch(b);
        EXPECT_EQ(Registers().pendingLanguageError, 1) << number;
        EXPECT_EQ(Ok(), 0) << number;
        EXPECT_EQ(Blob("vA"), "data") << number;
    }
}

TEST_F(CryptoBridgeTest, LoadsOnceAndReservesTheOutputByTheKeysBlocks)
{
    ASSERT_TRUE(LoadCryptoLibrary());
    EXPECT_FALSE(LoadCryptoLibrary()) << "a second load does nothing";
    ASSERT_NE(CurrentSecurity(), nullptr);
    struct Case {
        int32_t key, length, reserved;
    } cases[] = { { 64, 50, 75 }, { 64, 100, 150 }, { 64, 200, 300 }, { 64, 53, 150 }, { 64, 52, 75 },
                  { 256, 245, 534 }, { 256, 1, 267 } };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentSecurity()->OutputSize(c.key, c.length), c.reserved) << c.key << " " << c.length;
}

TEST_F(CryptoBridgeTest, KeyPairsHaveTheLengthAskedOr2048Bits)
{
    ASSERT_TRUE(LoadCryptoLibrary());
    struct Case {
        int32_t bits;
        int32_t bytes;
    } cases[] = { { 512, 64 }, { 0, 256 }, { 1024, 128 } };
    for (const Case& c : cases) {
        MakeKeys(c.bits);
        const std::string priv = Blob("vPriv"), pub = Blob("vPub");
        EXPECT_EQ(priv.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u) << priv;
        EXPECT_EQ(pub.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u) << pub;
        SLRSAKey a, b;
        ASSERT_TRUE(a.ImportPrivate(priv.data(), int32_t(priv.size())));
        ASSERT_TRUE(b.ImportPublic(pub.data(), int32_t(pub.size())));
        EXPECT_EQ(a.Size(), c.bytes);
        EXPECT_EQ(b.Size(), c.bytes);
        // Neither imports as the other kind.
        SLRSAKey wrong;
        EXPECT_FALSE(wrong.ImportPublic(priv.data(), int32_t(priv.size())));
        EXPECT_FALSE(wrong.ImportPrivate(pub.data(), int32_t(pub.size())));
    }
}

TEST_F(CryptoBridgeTest, EncryptedDataCarriesItsHeaderAndDecryptsWithTheRightKeys)
{
    ASSERT_TRUE(LoadCryptoLibrary());
    MakeKeys(512, "vSenderPriv", "vSenderPub");
    MakeKeys(1024, "vRecipientPriv", "vRecipientPub");
    struct Case {
        size_t length;
        bool forRecipient;
        size_t encrypted; // without the header
    } cases[] = { { 50, false, 64 }, { 100, false, 128 }, { 200, false, 256 }, { 1, true, 128 }, { 300, true, 512 } };
    for (const Case& c : cases) {
        std::string plain(c.length, '\0');
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = char(i * 31 + 7);
        SetBlob("vData", plain);
        CallBuilder e(kEncrypt);
        e.Variable("vData").Variable("vSenderPriv");
        if (c.forRecipient)
            e.Variable("vRecipientPub");
        Dispatch(e);
        ASSERT_EQ(Ok(), 1) << c.length;
        const std::string sealed = Blob("vData");
        ASSERT_EQ(sealed.size(), c.encrypted + 3) << c.length;
        EXPECT_EQ(sealed.substr(0, 3), std::string("\x01\x02\x00", 3));

        CallBuilder d(kDecrypt);
        d.Variable("vData").Variable("vSenderPub");
        if (c.forRecipient)
            d.Variable("vRecipientPriv");
        Dispatch(d);
        ASSERT_EQ(Ok(), 1) << c.length;
        EXPECT_EQ(Blob("vData"), plain) << c.length;
    }

    // A second byte of 01 means a header of four bytes.
    SetBlob("vData", "secret");
    CallBuilder e(kEncrypt);
    e.Variable("vData").Variable("vSenderPriv");
    Dispatch(e);
    std::string sealed = Blob("vData");
    sealed.replace(0, 3, std::string("\x01\x01\x00\x00", 4));
    SetBlob("vData", sealed);
    CallBuilder d(kDecrypt);
    d.Variable("vData").Variable("vSenderPub");
    Dispatch(d);
    EXPECT_EQ(Ok(), 1);
    EXPECT_EQ(Blob("vData"), "secret");
}

TEST_F(CryptoBridgeTest, BadKeysAndEmptyDataAreRefusedAndLeaveTheDataAlone)
{
    ASSERT_TRUE(LoadCryptoLibrary());
    MakeKeys(512);
    MakeKeys(512, "vOtherPriv", "vOtherPub");
    SetBlob("vData", "keep me");
    CallBuilder e(kEncrypt);
    e.Variable("vData").Variable("vPriv");
    Dispatch(e);
    ASSERT_EQ(Ok(), 1);
    const std::string sealed = Blob("vData");
    struct Case {
        const char* what;
        int16_t number;
        std::string data;
        const char* key;
        int16_t error;
    } cases[] = {
        { "encrypt nothing", kEncrypt, "", "vPriv", 1 },
        { "encrypt with a public key", kEncrypt, "abc", "vPub", 1 },
        { "decrypt with another key", kDecrypt, sealed, "vOtherPub", 1 },
        { "decrypt a cut block", kDecrypt, sealed.substr(0, sealed.size() - 1), "vPub", 1 },
        { "decrypt nothing", kDecrypt, "", "vPub", 0 }, // the alert, not the error
    };
    for (const Case& c : cases) {
        SetBlob("vData", c.data);
        CallBuilder b(c.number);
        b.Variable("vData").Variable(c.key);
        Dispatch(b);
        EXPECT_EQ(Ok(), 0) << c.what;
        EXPECT_EQ(Registers().pendingLanguageError, c.error) << c.what;
        EXPECT_EQ(Blob("vData"), c.data) << c.what;
    }
}

TEST_F(CryptoBridgeTest, ACertificateRequestIsSignedByTheKeyAndNamesItsEntries)
{
    ASSERT_TRUE(LoadCryptoLibrary());
    MakeKeys(1024);
    LanguageValueRecord codes = MakeUndefined();
    ASSERT_TRUE(DeclareArray(codes, kLvLong, 2, true, 0, true));
    SetArrayElementAt(codes, 1, -1, MakeLong(13));
    SetArrayElementAt(codes, 2, -1, MakeLong(17));
    SetVar("aCodes", codes);
    LanguageValueRecord texts = MakeUndefined();
    ASSERT_TRUE(DeclareArray(texts, kLvText, 2, true, 0, true));
    LanguageValueRecord t1 = MakeText("example.org", 11), t2 = MakeText("Shop", 4);
    SetArrayElementAt(texts, 1, -1, t1);
    SetArrayElementAt(texts, 2, -1, t2);
    ClearValue(t1);
    ClearValue(t2);
    SetVar("aTexts", texts);
    SetBlob("vRequest", "");
    CallBuilder b(kRequest);
    b.Variable("vPriv").Variable("vRequest").Variable("aCodes").Variable("aTexts");
    Dispatch(b);
    ASSERT_EQ(Ok(), 1) << Registers().pendingLanguageError;
    const std::string pem = Blob("vRequest");
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    X509_REQ* request = PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(request, nullptr) << pem;
    EXPECT_EQ(X509_REQ_verify(request, X509_REQ_get0_pubkey(request)), 1);
    char subject[256];
    X509_NAME_oneline(X509_REQ_get_subject_name(request), subject, sizeof subject);
    EXPECT_STREQ(subject, "/CN=example.org/O=Shop");
    X509_REQ_free(request);

    // An invalid key: nothing happens, OK stays 0.
    SetBlob("vBad", "not a key");
    CallBuilder bad(kRequest);
    bad.Variable("vBad").Variable("vRequest").Variable("aCodes").Variable("aTexts");
    Dispatch(bad);
    EXPECT_EQ(Ok(), 0);
    EXPECT_EQ(Blob("vRequest"), pem);
}

TEST_F(CryptoBridgeTest, TheCommandLineToolReadsTheKeysTheDataAndTheRequest)
{
    ASSERT_TRUE(LoadCryptoLibrary());
    MakeKeys(0);
    Write(folder / "key.pem", Blob("vPriv"));
    Write(folder / "pub.pem", Blob("vPub"));
    Tool t = RunTool({ "openssl", "rsa", "-in", (folder / "key.pem").string(), "-check", "-noout" });
    EXPECT_EQ(t.code, 0) << t.output;
    EXPECT_NE(t.output.find("RSA key ok"), std::string::npos) << t.output;
    t = RunTool({ "openssl", "rsa", "-pubin", "-in", (folder / "pub.pem").string(), "-text", "-noout" });
    EXPECT_EQ(t.code, 0) << t.output;
    EXPECT_NE(t.output.find("2048 bit"), std::string::npos) << t.output;

    // Data for a recipient, after its three header bytes, opens with the recipient's
    // private key and then the sender's public one.
    MakeKeys(1024, "vRecipientPriv", "vRecipientPub");
    Write(folder / "rkey.pem", Blob("vRecipientPriv"));
    const std::string plain = "a message that the tool reads back";
    SetBlob("vData", plain);
    CallBuilder e(kEncrypt);
    e.Variable("vData").Variable("vPriv").Variable("vRecipientPub");
    Dispatch(e);
    ASSERT_EQ(Ok(), 1);
    const std::string sealed = Blob("vData");
    ASSERT_EQ(sealed.substr(0, 3), std::string("\x01\x02\x00", 3));
    // The sender's block (256 bytes) went into three blocks of the recipient's key.
    ASSERT_EQ(sealed.size(), 3u + 3 * 128);
    std::string inner;
    for (int i = 0; i < 3; ++i) {
        const fs::path block = folder / ("block" + std::to_string(i));
        Write(block, sealed.substr(3 + size_t(i) * 128, 128));
        t = RunTool({ "openssl", "pkeyutl", "-decrypt", "-inkey", (folder / "rkey.pem").string(), "-pkeyopt",
                      "rsa_padding_mode:pkcs1", "-in", block.string() });
        ASSERT_EQ(t.code, 0) << t.output;
        inner += t.output;
    }
    ASSERT_EQ(inner.size(), 256u);
    Write(folder / "inner", inner);
    t = RunTool({ "openssl", "pkeyutl", "-verifyrecover", "-pubin", "-inkey", (folder / "pub.pem").string(),
                  "-pkeyopt", "rsa_padding_mode:pkcs1", "-in", (folder / "inner").string() });
    EXPECT_EQ(t.code, 0) << t.output;
    EXPECT_EQ(t.output, plain);
}

} // namespace

namespace {

std::string FileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(CryptoBridgeTest, SocketsTakeTheStructuresFilesOrForLinksItsResources)
{
    ASSERT_TRUE(LoadCryptoLibrary());
    Security& s = *CurrentSecurity();
    ASSERT_TRUE(tlstest::MakeServerCertificate(folder, folder));
    LoadCertificatePaths((folder / "Base.7QB").string());
    EXPECT_EQ(CertificatePath(), (folder / "cert.pem").string());
    EXPECT_EQ(PrivateKeyPath(), (folder / "key.pem").string());

    struct Case {
        const char* what;
        bool files;     // cert.pem and key.pem beside the structure
        bool resources; // 'CERT' and 'PKEY' 485 in an open resource file
        bool web;       // the web listener's key can serve
        bool links;     // the links' key can serve
    } cases[] = {
        { "the files", true, false, true, true },
        { "nothing", false, false, false, false },
        { "the resources", false, true, false, true },
    };
    const std::string cert = FileText(folder / "cert.pem"), key = FileText(folder / "key.pem");
    for (const Case& c : cases) {
        if (!c.files) {
            fs::remove(folder / "cert.pem");
            fs::remove(folder / "key.pem");
        }
        int16_t file = -1;
        if (c.resources) {
            const std::string path = (folder / "Base.7QR").string();
            TbResFileCreateByName(path);
            file = TbResFileOpenByName(path);
            ASSERT_GE(file, 0);
            for (auto [type, bytes] : { std::pair<ResType, std::string> { 0x43455254, cert }, { 0x504B4559, key } }) {
                Handle h = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*h, bytes.data(), bytes.size());
                TbResourceAdd(h, type, kCryptoResourceId, reinterpret_cast<ConstStringPtr>("\0"));
            }
        }
        for (bool links : { false, true }) {
            SockGen listener;
            ASSERT_EQ(listener.Open(AF_INET, kSockListener, links ? 26 : 25), 0);
            EXPECT_EQ(listener.MakeEncryptedListener(s, links), links ? c.links : c.web) << c.what << links;
        }
        if (file >= 0)
            TbResFileClose(file);
    }
}
