/*
 * Gives the language its RSA and certificate-request commands, and the program its TLS sockets, on
 * top of OpenSSL. Small classes each own one OpenSSL object, and Security creates and deletes them
 * through a table of entry points addressed by position. LoadCryptoLibrary must run first: it
 * fills the table, makes the Security object and registers the four command bodies, and
 * UnloadCryptoLibrary undoes this. The table, the certificate paths and the SSL switches live in
 * one shared Bridge. A command works on its own copies of the parameters and sets OK to true only
 * at its end.
 */
#include "net/transport/CryptoBridge.h"

#include "app/Scheduler.h"
#include "host/Settings.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/DispatcherServices.h"
#include "net/transport/HttpClient.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// OpenSSL writes to the socket itself, without the no-signal flag our own sends use:
// a peer that closed while a record goes out would end the whole program.
void IgnoreBrokenPipes()
{
    // The initialiser of a static runs once, even when two threads arrive together. The setting
    // holds for the whole process, not just for these sockets.
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// The second word tells which half of the key is used. What kEncryptPrivate makes is undone by
// kDecryptPublic, and what kEncryptPublic makes by kDecryptPrivate.
enum TransformMode { kEncryptPrivate, kEncryptPublic, kDecryptPrivate, kDecryptPublic };

constexpr ResType kCertType = 0x43455254; // 'CERT'
constexpr ResType kPrivateKeyType = 0x504B4559; // 'PKEY'

// ---- the library's thirteen entry points ----

using InitializeEntry = bool (*)();
using ReleaseEntry = void (*)();

// The number tested is OpenSSL 1.1.0, the first release that needs no start-up call.
bool SLInitialize()
{
    // The library starts itself at its first call. Its error texts are never shown
    // (failures are told by our own messages), so they are not loaded: loading them,
    // and starting the library at the program's start, kept some 3 MB resident in every
    // run, most of which never encrypts anything.
    return OpenSSL_version_num() >= 0x10100000L;
}
// Clears the calling thread's error queue and nothing more. OpenSSL frees its own global state at
// the program's exit.
void SLRelease() { ERR_clear_error(); }
// With bits of 0 or less the result is an empty key, meant to be filled by an import or a file.
// With a positive count the key is generated, and a failure gives null rather than an empty key.
void* SLCTRSAKey(int32_t bits)
{
    auto* key = new (std::nothrow) SLRSAKey;
    if (key && bits > 0 && !key->Generate(bits)) {
        delete key;
        return nullptr;
    }
    return key;
}
void SLDTRSAKey(void* key) { delete static_cast<SLRSAKey*>(key); }
void* SLCTx509CSR() { return new (std::nothrow) SLX509CSR; }
void SLDTx509CSR(void* request) { delete static_cast<SLX509CSR*>(request); }
void* SLCTDigest() { return new (std::nothrow) SLDigest; }
void SLDTDigest(void* digest) { delete static_cast<SLDigest*>(digest); }
void* SLCTSSLSocket() { return new (std::nothrow) SLSSLSocket; }
void SLDTSSLSocket(void* socket)
{
    auto* s = static_cast<SLSSLSocket*>(socket);
    // The destructor just frees, so the close notice has to go out here, before the delete. The
    // descriptor is not closed: SSL_set_fd leaves it to its owner.
    if (s)
        s->Shutdown();
    delete s;
}
// The argument is not used. It is there because the entry is called with one, and the caller's
// cast must match this signature.
void* SLCTx509(int32_t) { return new (std::nothrow) SLX509; }
void SLDTx509(void* certificate) { delete static_cast<SLX509*>(certificate); }
// A null name counts as an empty one. When the connection can't be set up the object is deleted
// and null returned, with the descriptor still open and still the caller's.
void* SLCTSSLSocketFromSock(int fd, const std::string* peerName)
{
    auto* s = new (std::nothrow) SLSSLSocket;
    if (s && !s->Connect(fd, peerName ? *peerName : std::string())) {
        delete s;
        return nullptr;
    }
    return s;
}

struct EntryName {
    const char* name;
    void* entry;
};
// The order is part of the contract: Security calls entries by index, 2 for a new key and 12 for a
// socket made from a descriptor. A moved row would be called through another function's signature,
// so a new entry belongs at the end.
const EntryName kEntries[] = {
    { "SLInitialize", reinterpret_cast<void*>(SLInitialize) },
    { "SLRelease", reinterpret_cast<void*>(SLRelease) },
    { "SLCTRSAKey", reinterpret_cast<void*>(SLCTRSAKey) },
    { "SLDTRSAKey", reinterpret_cast<void*>(SLDTRSAKey) },
    { "SLCTx509CSR", reinterpret_cast<void*>(SLCTx509CSR) },
    { "SLDTx509CSR", reinterpret_cast<void*>(SLDTx509CSR) },
    { "SLCTDigest", reinterpret_cast<void*>(SLCTDigest) },
    { "SLDTDigest", reinterpret_cast<void*>(SLDTDigest) },
    { "SLCTSSLSocket", reinterpret_cast<void*>(SLCTSSLSocket) },
    { "SLDTSSLSocket", reinterpret_cast<void*>(SLDTSSLSocket) },
    { "SLCTx509", reinterpret_cast<void*>(SLCTx509) },
    { "SLDTx509", reinterpret_cast<void*>(SLDTx509) },
    { "SLCTSSLSocketFromSock", reinterpret_cast<void*>(SLCTSSLSocketFromSock) },
};
constexpr int kEntryCount = int(sizeof kEntries / sizeof kEntries[0]);

// The state of the whole bridge. The entries, the security object and the loaded flag change
// together in loading and unloading. The paths and switches are set apart from that and outlive an
// unload.
struct Bridge {
    // Tells LookUpEntry whether to find anything. When false, the next load fails, but a library
    // already loaded stays in use.
    bool present = true;
    bool loaded = false;
    void* entries[kEntryCount] = {};
    std::unique_ptr<Security> security;
    std::string certificatePath;
    std::string keyPath;
    bool clientServerSSL = false;
    bool linkEncryption = false;
    bool webSSL = false;
    bool keyWarned = false;
};

Bridge& B()
{
    // Made at the first call, so code that runs during start-up can use it whatever order the
    // files are initialised in.
    static Bridge bridge;
    return bridge;
}

// F must be the exact type of the function at that index, since nothing checks the cast. Before a
// load the slot is null, so callers may come here only while the library is loaded.
template <typename F> F Entry(int index) { return reinterpret_cast<F>(B().entries[index]); }

void* LookUpEntry(const char* name)
{
    if (!B().present)
        return nullptr;
    for (const EntryName& e : kEntries)
        if (std::strcmp(e.name, name) == 0)
            return e.entry;
    return nullptr;
}

// Gives up the time slice only when a task is current and yielding is allowed. It serves both key
// generation and the block loop of Transform, which pass 1.
void YieldCallback(int32_t flag)
{
    if (flag && Sched().current != 0 && !Sched().noYield)
        YieldIfSliceOver();
}

// ---- helpers over OpenSSL ----

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Works in two steps. If the buffer is null or too small, the size needed goes into *length and
// the result is false: for 1700 bytes and a buffer of 1024, *length becomes 1700. ExportInto
// relies on this to try again. No closing zero is added.
bool CopyOut(BIO* bio, void* buffer, int32_t* length)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    if (n < 0 || length == nullptr)
        return false;
    if (buffer == nullptr || *length < n) {
        *length = int32_t(n);
        return false;
    }
    std::memcpy(buffer, data, size_t(n));
    *length = int32_t(n);
    return true;
}

// True for an IPv4 or IPv6 address in text form. Connect must know, because a certificate lists
// addresses and host names as different kinds of entry.
bool IsAddressText(const std::string& name)
{
    in_addr a4 {};
    in6_addr a6 {};
    return inet_pton(AF_INET, name.c_str(), &a4) == 1 || inet_pton(AF_INET6, name.c_str(), &a6) == 1;
}

std::string TrustFileSetting()
{
    SettingsStore store(SettingsStore::UserFilePath());
    std::string file;
    // A setting that can't be read counts as not set, and Connect then uses the system's trusted
    // certificates alone.
    if (store.GetString(kHttpSettingsKey, "CAFile", file) != SettingsStatus::Ok)
        file.clear();
    return file;
}

void Raise()
{
    ThrowCommandError(1);
    RaiseLanguageError(kMessageCryptoNotLoaded, 1);
}

// The caller owns the result and must test it for null. With n of 0 it is an empty handle, and
// bytes isn't read.
Handle NewHandleOf(const void* bytes, int32_t n)
{
    Handle h = TbHandleNew(n);
    if (h && n > 0)
        std::memcpy(*h, bytes, size_t(n));
    return h;
}

} // namespace

// ---- SLRSAKey ----

SLRSAKey::~SLRSAKey() { EVP_PKEY_free(fKey); }

namespace {

// Key generation reports its progress: the time slice may be given up meanwhile.
int GenerationProgress(EVP_PKEY_CTX*)
{
    YieldCallback(1);
    // A 0 here would tell OpenSSL to abandon the generation.
    return 1;
}

} // namespace

bool SLRSAKey::Generate(int32_t bits)
{
    // The old key goes first, so a failed generation leaves the object empty. The imports and
    // LoadPem differ: they keep the old key until the new one has been read.
    EVP_PKEY_free(fKey);
    fKey = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) == 1) {
        // The callback must be set before the generation starts. Finding the primes of a long key
        // takes a while, and other tasks get their turn through it.
        EVP_PKEY_CTX_set_cb(ctx.get(), GenerationProgress);
        if (EVP_PKEY_keygen(ctx.get(), &fKey) != 1)
            fKey = nullptr;
    }
    // The error queue belongs to the thread, not to the object, and SSL_get_error looks at it. An
    // entry left here could make a later socket result read as a failure, which is why the methods
    // of these classes clear it after their OpenSSL work.
    ERR_clear_error();
    fHasPrivate = fKey != nullptr;
    return fKey != nullptr;
}

// In bytes: 256 for a key of 2048 bits, 0 without a key. The block sizes of Transform follow from
// it.
int32_t SLRSAKey::Size() const { return fKey ? EVP_PKEY_get_size(fKey) : 0; }

bool SLRSAKey::LoadPem(const char* path)
{
    FILE* f = path && *path ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr)
        return false;
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    // Keys of other kinds are refused here, since the rest of the class assumes RSA. The check
    // comes before fKey is touched, so a bad file leaves the current key in place.
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        ERR_clear_error();
        return false;
    }
    EVP_PKEY_free(fKey);
    fKey = key;
    fHasPrivate = true;
    return true;
}

bool SLRSAKey::ExportPublic(void* buffer, int32_t* length) const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    return fKey && bio && PEM_write_bio_PUBKEY(bio.get(), fKey) == 1 && CopyOut(bio.get(), buffer, length);
}

// A key that came through ImportPublic has fHasPrivate false and is refused here. Otherwise the
// result is PEM text, with the size handling of CopyOut.
bool SLRSAKey::ExportPrivate(void* buffer, int32_t* length) const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    return fKey && fHasPrivate && bio &&
           PEM_write_bio_PrivateKey(bio.get(), fKey, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
           CopyOut(bio.get(), buffer, length);
}

// A key read as PEM, else as DER; null unless it is an RSA key.
static EVP_PKEY* ReadRsaKey(const void* data, int32_t length, bool privateKey)
{
    if (data == nullptr || length <= 0)
        return nullptr;
    BioPtr bio(BIO_new_mem_buf(data, length));
    EVP_PKEY* key = nullptr;
    if (bio)
        key = privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                         : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    if (key == nullptr) {
        // The d2i functions move the pointer they are given, so they get this copy. PEM is tried
        // first, and its failure is normal for DER input.
        const auto* p = static_cast<const unsigned char*>(data);
        key = privateKey ? d2i_AutoPrivateKey(nullptr, &p, length) : d2i_PUBKEY(nullptr, &p, length);
    }
    // Also drops the errors left by a PEM attempt that failed before the DER one succeeded.
    ERR_clear_error();
    if (key != nullptr && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

bool SLRSAKey::ImportPrivate(const void* data, int32_t length)
{
    EVP_PKEY* key = ReadRsaKey(data, length, true);
    if (key == nullptr)
        return false;
    EVP_PKEY_free(fKey);
    fKey = key;
    fHasPrivate = true;
    return true;
}

bool SLRSAKey::ImportPublic(const void* data, int32_t length)
{
    EVP_PKEY* key = ReadRsaKey(data, length, false);
    if (key == nullptr)
        return false;
    EVP_PKEY_free(fKey);
    fKey = key;
    // Keeps Transform and ExportPrivate from asking OpenSSL for a private half that isn't there.
    fHasPrivate = false;
    return true;
}

// Runs the input through RSA block by block, sharing one loop between the four directions.
// *outLength is the room in out on entry and the bytes written on success. On failure it keeps its
// value, though out may already hold earlier blocks.
bool SLRSAKey::Transform(int mode, CryptoYield yield, const void* in, int32_t length, void* out,
                         int32_t* outLength) const
{
    if (fKey == nullptr || in == nullptr || out == nullptr || outLength == nullptr || length <= 0)
        return false;
    if ((mode == kEncryptPrivate || mode == kDecryptPrivate) && !fHasPrivate)
        return false;
    const int32_t k = Size();
    const bool encrypting = mode == kEncryptPrivate || mode == kEncryptPublic;
    // PKCS #1 padding takes at least 11 bytes of a block. With a 2048-bit key k is 256 and a piece
    // 245, so 500 bytes are cut into 245, 245 and 10 and come out as three blocks, 768 bytes.
    const int32_t piece = encrypting ? k - 11 : k;
    // Encrypted data comes in whole blocks, so 768 bytes pass for a 256-byte key and 700 don't. A
    // key of 11 bytes or less leaves no room for data when encrypting.
    if (piece <= 0 || (!encrypting && length % k != 0))
        return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(fKey, nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (!ctx)
        return false;
    int ready = 0;
    switch (mode) {
    // No digest is set on the context, so signing pads and transforms the bytes themselves. That
    // is what lets verify-recover return them later instead of a hash.
    case kEncryptPrivate: ready = EVP_PKEY_sign_init(ctx.get()); break;
    case kEncryptPublic: ready = EVP_PKEY_encrypt_init(ctx.get()); break;
    case kDecryptPrivate: ready = EVP_PKEY_decrypt_init(ctx.get()); break;
    default: ready = EVP_PKEY_verify_recover_init(ctx.get()); break;
    }
    if (ready != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        ERR_clear_error();
        return false;
    }
    const auto* source = static_cast<const unsigned char*>(in);
    auto* target = static_cast<unsigned char*>(out);
    // Results go through this block because OpenSSL wants room for a full k bytes, even when a
    // decrypted piece is shorter. The caller's buffer then needs space just for the real bytes.
    std::vector<unsigned char> block(static_cast<size_t>(k));
    int32_t written = 0;
    for (int32_t at = 0; at < length; at += piece) {
        const size_t n = size_t(std::min(piece, length - at));
        // Reset for each piece: the call reads it as the room available and overwrites it with the
        // size produced. A short result would otherwise shrink the room for the next piece.
        size_t got = block.size();
        int r = 0;
        switch (mode) {
        case kEncryptPrivate: r = EVP_PKEY_sign(ctx.get(), block.data(), &got, source + at, n); break;
        case kEncryptPublic: r = EVP_PKEY_encrypt(ctx.get(), block.data(), &got, source + at, n); break;
        case kDecryptPrivate: r = EVP_PKEY_decrypt(ctx.get(), block.data(), &got, source + at, n); break;
        default: r = EVP_PKEY_verify_recover(ctx.get(), block.data(), &got, source + at, n); break;
        }
        // The room is checked before the copy, so nothing is written past the size the caller
        // gave.
        if (r != 1 || written + int32_t(got) > *outLength) {
            ERR_clear_error();
            return false;
        }
        std::memcpy(target + written, block.data(), got);
        written += int32_t(got);
        // Other tasks may run here, so both buffers must stay valid and unchanged until the loop
        // ends.
        if (yield)
            yield(1);
    }
    *outLength = written;
    return true;
}

// The four methods below fix the mode and leave the checks, the cutting and the size rules to
// Transform.
bool SLRSAKey::EncryptPrivate(CryptoYield y, const void* in, int32_t n, void* out, int32_t* outLength) const
{
    return Transform(kEncryptPrivate, y, in, n, out, outLength);
}
bool SLRSAKey::EncryptPublic(CryptoYield y, const void* in, int32_t n, void* out, int32_t* outLength) const
{
    return Transform(kEncryptPublic, y, in, n, out, outLength);
}
bool SLRSAKey::DecryptPrivate(CryptoYield y, const void* in, int32_t n, void* out, int32_t* outLength) const
{
    return Transform(kDecryptPrivate, y, in, n, out, outLength);
}
bool SLRSAKey::DecryptPublic(CryptoYield y, const void* in, int32_t n, void* out, int32_t* outLength) const
{
    return Transform(kDecryptPublic, y, in, n, out, outLength);
}

// ---- SLX509 ----

SLX509::~SLX509() { X509_free(fCertificate); }

bool SLX509::LoadPem(const char* path)
{
    FILE* f = path && *path ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr)
        return false;
    X509* c = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ERR_clear_error();
    // The old certificate is freed only after the new one was read, so a bad file changes nothing.
    if (c == nullptr)
        return false;
    X509_free(fCertificate);
    fCertificate = c;
    return true;
}

bool SLX509::LoadMemory(const void* data, int32_t length)
{
    if (data == nullptr || length <= 0)
        return false;
    BioPtr bio(BIO_new_mem_buf(data, length));
    X509* c = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    // PEM comes first and DER second, as for keys. The pointer is a copy because d2i_X509 advances
    // it.
    if (c == nullptr) {
        const auto* p = static_cast<const unsigned char*>(data);
        c = d2i_X509(nullptr, &p, length);
    }
    ERR_clear_error();
    if (c == nullptr)
        return false;
    X509_free(fCertificate);
    fCertificate = c;
    return true;
}

// ---- SLX509CSR ----

SLX509CSR::SLX509CSR() : fRequest(X509_REQ_new()) {}
SLX509CSR::~SLX509CSR() { X509_REQ_free(fRequest); }

// The code is OpenSSL's number for a name field, such as 13 for the common name. A code OpenSSL
// doesn't know is refused.
bool SLX509CSR::AddEntry(int32_t code, const char* text, int32_t length)
{
    if (fRequest == nullptr || text == nullptr || length < 0 || OBJ_nid2obj(code) == nullptr)
        return false;
    X509_NAME* name = X509_REQ_get_subject_name(fRequest);
    // The -1 and the 0 append the field as a new part of the name, so the subject keeps the order
    // of the calls.
    const bool ok = X509_NAME_add_entry_by_NID(name, code, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(text),
                                               length, -1, 0) == 1;
    ERR_clear_error();
    return ok;
}

// Must come after the last AddEntry: the signature covers the subject, and a field added later
// would make it wrong. The version value 0 stands for version 1 of the request format.
bool SLX509CSR::Sign(const SLRSAKey& key)
{
    if (fRequest == nullptr || key.Key() == nullptr)
        return false;
    const bool ok = X509_REQ_set_version(fRequest, 0) == 1 && X509_REQ_set_pubkey(fRequest, key.Key()) == 1 &&
                    X509_REQ_sign(fRequest, key.Key(), EVP_sha256()) > 0;
    ERR_clear_error();
    return ok;
}

bool SLX509CSR::Export(void* buffer, int32_t* length) const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    return fRequest && bio && PEM_write_bio_X509_REQ(bio.get(), fRequest) == 1 && CopyOut(bio.get(), buffer, length);
}

// ---- SLDigest ----

SLDigest::SLDigest()
{
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    // If SHA-256 can't be started the context is dropped, and Update and Final then return false
    // instead of using it.
    if (c && EVP_DigestInit_ex(c, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(c);
        c = nullptr;
    }
    fContext = c;
}
SLDigest::~SLDigest() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(fContext)); }
bool SLDigest::Update(const void* data, int32_t length)
{
    return fContext && length >= 0 && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(fContext), data, size_t(length)) == 1;
}
// Ends the digest. Nothing in the class starts it again, so each digest needs its own object.
bool SLDigest::Final(uint8_t out[32])
{
    unsigned n = 0;
    return fContext && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(fContext), out, &n) == 1 && n == 32;
}

// ---- SLSSLSocket ----

SLSSLSocket::~SLSSLSocket()
{
    // A listener holds fContext and a connection holds fSsl. Freeing null does nothing, so one
    // destructor serves both.
    SSL_free(fSsl);
    SSL_CTX_free(fContext);
}

// Turns an unused object into a server context, which Accept then uses for its connections. A
// second call is refused. OpenSSL takes its own references to the key and the certificate, so the
// caller may delete both afterwards.
bool SLSSLSocket::Listen(const SLRSAKey* key, const SLX509* certificate)
{
    if (fContext || !key || !key->IsValid() || !certificate || !certificate->Certificate())
        return false;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // Protocols below TLS 1.2 are refused. The last check of this chain makes sure that the key
    // belongs to the certificate, so a mismatch shows at set-up and not at the first client.
    const bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
                    SSL_CTX_use_certificate(ctx, certificate->Certificate()) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx, key->Key()) == 1 && SSL_CTX_check_private_key(ctx) == 1;
    ERR_clear_error();
    if (!ok) {
        SSL_CTX_free(ctx);
        return false;
    }
    // With partial writes Send may take less than it was given. The other mode lets a caller
    // repeat a waiting write from a buffer at another address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    fContext = ctx;
    return true;
}

// Makes a separate object for one client, owned by the caller, while this one goes on listening.
// The descriptor stays the caller's. No bytes are exchanged here.
SLSSLSocket* SLSSLSocket::Accept(int fd)
{
    if (!IsServerContext() || fd < 0)
        return nullptr;
    auto* s = new (std::nothrow) SLSSLSocket;
    if (s == nullptr)
        return nullptr;
    IgnoreBrokenPipes();
    s->fSsl = SSL_new(fContext);
    if (s->fSsl == nullptr || SSL_set_fd(s->fSsl, fd) != 1) {
        ERR_clear_error();
        delete s;
        return nullptr;
    }
    // Just sets the role: the handshake runs inside the first Receive or Send, so its failures
    // show up there.
    SSL_set_accept_state(s->fSsl);
    return s;
}

// Sets up the client side over a connected descriptor. True means that the set-up worked; the
// peer's certificate is judged later, when the first Send or Receive runs the handshake. The
// object must be unused.
bool SLSSLSocket::Connect(int fd, const std::string& name)
{
    if (fSsl || fContext || fd < 0)
        return false;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_default_verify_paths(ctx) == 1;
    const std::string trust = ok ? TrustFileSetting() : std::string();
    // The configured file adds to the system's certificates. One that can't be read refuses the
    // connection instead of being passed over.
    if (ok && !trust.empty() && SSL_CTX_load_verify_locations(ctx, trust.c_str(), nullptr) != 1) {
        std::fprintf(stderr, "the CA file %s could not be read\n", trust.c_str());
        ok = false;
    }
    if (ok) {
        // Makes the handshake fail when the peer's certificate doesn't lead to a trusted one.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    IgnoreBrokenPipes();
    SSL* ssl = ok ? SSL_new(ctx) : nullptr;
    ok = ssl && SSL_set_fd(ssl, fd) == 1;
    if (ok && !name.empty()) {
        // An address is compared with the address entries of the certificate and isn't sent to the
        // server, as the server-name extension carries host names only. A host name is both sent
        // and compared.
        if (IsAddressText(name))
            ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1;
        else
            ok = SSL_set_tlsext_host_name(ssl, name.c_str()) == 1 && SSL_set1_host(ssl, name.c_str()) == 1;
    }
    ERR_clear_error();
    // One clean-up for all the steps above: ssl and ctx may be null here, and the free functions
    // accept that.
    if (!ok) {
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        return false;
    }
    SSL_set_connect_state(ssl);
    // The context stays with the connection (SSL_new took a reference of its own).
    SSL_CTX_free(ctx);
    fSsl = ssl;
    return true;
}

// Turns an OpenSSL result into the sockets' own convention. A -1 with fLastError -3179 means that
// the call must be repeated later, 0 means that the peer ended the connection, and another -1
// means that it failed.
int32_t SLSSLSocket::Failed(int result)
{
    const int error = SSL_get_error(fSsl, result);
    // Saved at once, because the calls that follow may change errno.
    const int saved = errno;
    ERR_clear_error();
    switch (error) {
    case SSL_ERROR_WANT_READ:
    // A wait for writing can come out of a read and the reverse, since the handshake sends and
    // receives within either call. Both count as "not yet".
    case SSL_ERROR_WANT_WRITE: fLastError = -3179; return -1;
    case SSL_ERROR_ZERO_RETURN: fLastError = 0; return 0;
    case SSL_ERROR_SYSCALL:
        if (saved == EAGAIN || saved == EWOULDBLOCK) {
            fLastError = -3179;
            return -1;
        }
        fLastError = 10054;
        return saved == 0 ? 0 : -1; // an end without a close notice is an end
    default: fLastError = 10054; return -1;
    }
}

int32_t SLSSLSocket::Receive(void* buffer, int32_t length)
{
    if (fSsl == nullptr || length < 0) {
        fLastError = 10038;
        return -1;
    }
    size_t got = 0;
    // Failed reads errno after an error, and a 0 there means an end without a notice. A value left
    // by an earlier call would hide that.
    errno = 0;
    const int r = SSL_read_ex(fSsl, buffer, size_t(length), &got);
    if (r == 1) {
        fLastError = 0;
        return int32_t(got);
    }
    return Failed(r);
}

int32_t SLSSLSocket::Send(const void* data, int32_t length)
{
    if (fSsl == nullptr || length < 0) {
        fLastError = 10038;
        return -1;
    }
    // Returns before OpenSSL is called, and leaves fLastError as it was.
    if (length == 0)
        return 0;
    size_t sent = 0;
    errno = 0;
    const int r = SSL_write_ex(fSsl, data, size_t(length), &sent);
    if (r == 1) {
        fLastError = 0;
        // May be less than length, so the caller has to send the rest itself.
        return int32_t(sent);
    }
    const int32_t failed = Failed(r);
    // An ended connection gives 0 from Failed, but for a Send that would read as "nothing sent
    // yet", so it becomes -1.
    return failed == 0 ? -1 : failed;
}

void SLSSLSocket::Shutdown()
{
    // A close notice can't be sent before the handshake is done. The single call sends ours and
    // doesn't wait for the peer's.
    if (fSsl && SSL_is_init_finished(fSsl))
        SSL_shutdown(fSsl);
    ERR_clear_error();
}

// ---- Security ----

Security::~Security() = default;

// This and the methods below call the entries by their position in kEntries. An object made here
// should go back through the matching Delete method.
SLRSAKey* Security::NewKey(int32_t bits) { return static_cast<SLRSAKey*>(Entry<void* (*)(int32_t)>(2)(bits)); }
void Security::DeleteKey(SLRSAKey* key) { Entry<void (*)(void*)>(3)(key); }
SLSSLSocket* Security::NewSocket() { return static_cast<SLSSLSocket*>(Entry<void* (*)()>(8)()); }
SLSSLSocket* Security::NewSocketFromSock(int fd, const std::string& peerName)
{
    return static_cast<SLSSLSocket*>(Entry<void* (*)(int, const std::string*)>(12)(fd, &peerName));
}
void Security::DeleteSocket(SLSSLSocket* socket) { Entry<void (*)(void*)>(9)(socket); }
SLX509CSR* Security::NewRequest() { return static_cast<SLX509CSR*>(Entry<void* (*)()>(4)()); }
void Security::DeleteRequest(SLX509CSR* request) { Entry<void (*)(void*)>(5)(request); }
SLDigest* Security::NewDigest() { return static_cast<SLDigest*>(Entry<void* (*)()>(6)()); }
void Security::DeleteDigest(SLDigest* digest) { Entry<void (*)(void*)>(7)(digest); }
SLX509* Security::NewCertificate() { return static_cast<SLX509*>(Entry<void* (*)(int32_t)>(10)(0)); }
void Security::DeleteCertificate(SLX509* certificate) { Entry<void (*)(void*)>(11)(certificate); }

// Looks for the certificate in the structure's resource first and takes the file only when there
// is none. The load results aren't passed on, so the returned object may be empty: test
// Certificate() before use. The caller deletes it.
SLX509* Security::LinkCertificate()
{
    SLX509* c = NewCertificate();
    if (c == nullptr)
        return nullptr;
    if (Handle h = TbResourceGet(kCertType, kCryptoResourceId)) {
        c->LoadMemory(*h, TbHandleGetSize(h));
        TbResourceRelease(h);
    } else {
        c->LoadPem(B().certificatePath.c_str());
    }
    return c;
}

SLX509* Security::FileCertificate()
{
    SLX509* c = NewCertificate();
    if (c && FileExists(B().certificatePath.c_str()))
        c->LoadPem(B().certificatePath.c_str());
    return c;
}

// Like LinkCertificate, the resource wins over the file. The returned key may be empty, so test
// IsValid().
SLRSAKey* Security::LinkKey()
{
    SLRSAKey* key = NewKey(0);
    if (key == nullptr)
        return nullptr;
    if (Handle h = TbResourceGet(kPrivateKeyType, kCryptoResourceId)) {
        // Warns once for a structure: LoadCertificatePaths resets the flag when the paths change.
        if (!B().keyWarned) {
            B().keyWarned = true;
            std::fputs("warning: the structure holds a private key ('PKEY' 485); keep it in key.pem instead\n", stderr);
        }
        key->ImportPrivate(*h, TbHandleGetSize(h));
        TbResourceRelease(h);
    } else {
        key->LoadPem(B().keyPath.c_str());
    }
    return key;
}

SLRSAKey* Security::FileKey()
{
    SLRSAKey* key = NewKey(0);
    if (key && FileExists(B().keyPath.c_str()))
        key->LoadPem(B().keyPath.c_str());
    return key;
}

// Opens the file for reading, so one that is there but may not be read counts as missing.
bool Security::FileExists(const char* path)
{
    if (path == nullptr || *path == 0)
        return false;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

bool Security::ClientServerSSL() { return B().clientServerSSL; }
bool Security::LinkEncryption() { return B().linkEncryption; }
bool Security::WebSSL() { return B().webSSL; }

// Gives the command its own copy of a blob, or null when the parameter is missing. A task that
// runs during a yield can then change the variable without touching the bytes in work. The caller
// disposes of the copy.
Handle Security::BlobParam(CommandCall& call, int16_t n)
{
    if (n > call.count)
        return nullptr;
    LanguageValueRecord value = MakeUndefined();
    Handle h = GetBlobParamHandle(call, n, value);
    Handle copy = h ? NewHandleOf(*h, TbHandleGetSize(h)) : nullptr;
    ClearValue(value);
    return copy;
}

// Null means that no key object could be made. A missing or unreadable blob still gives a key, but
// an empty one, so callers test IsValid() as well. The public variant below does the same.
SLRSAKey* Security::ImportPrivateKeyParam(CommandCall& call, int16_t n)
{
    SLRSAKey* key = NewKey(0);
    Handle h = BlobParam(call, n);
    if (key && h)
        key->ImportPrivate(*h, TbHandleGetSize(h));
    if (h)
        TbHandleDispose(h);
    return key;
}

SLRSAKey* Security::ImportPublicKeyParam(CommandCall& call, int16_t n)
{
    SLRSAKey* key = NewKey(0);
    Handle h = BlobParam(call, n);
    if (key && h)
        key->ImportPublic(*h, TbHandleGetSize(h));
    if (h)
        TbHandleDispose(h);
    return key;
}

namespace {

// Exports through `write` into a handle of the size needed, stored into parameter n.
template <typename Write> bool ExportInto(Security& s, CommandCall& call, int16_t n, int32_t start, Write write)
{
    // Serves as the room on entry to write and as the size needed when write refuses, following
    // CopyOut.
    int32_t length = start;
    Handle h = TbHandleNew(length);
    if (h == nullptr)
        return false;
    if (!write(*h, &length)) {
        // Too small for a long key: once more with the size it asked for.
        if (length > start)
            TbHandleSetSize(h, length);
        // A length that didn't grow means that write failed for a reason other than room, so there
        // is no second try. The size is read back because growing the handle can fail. With a
        // start of 1024 and 1700 bytes needed, the handle grows to 1700 and the second write fits.
        if (length <= start || TbHandleGetSize(h) != length || !write(*h, &length)) {
            TbHandleDispose(h);
            return false;
        }
    }
    // Cuts the handle to the bytes written, since the blob's size is taken from the handle.
    TbHandleSetSize(h, length);
    s.StoreBlobParam(call, n, h);
    return true;
}

} // namespace

bool Security::ExportPrivateKeyParam(CommandCall& call, int16_t n, const SLRSAKey& key)
{
    // A 2048-bit private key takes about 1700 bytes as PEM, so it goes through the second try,
    // while its public half fits at once.
    return ExportInto(*this, call, n, 1024, [&](void* b, int32_t* l) { return key.ExportPrivate(b, l); });
}
bool Security::ExportPublicKeyParam(CommandCall& call, int16_t n, const SLRSAKey& key)
{
    return ExportInto(*this, call, n, 1024, [&](void* b, int32_t* l) { return key.ExportPublic(b, l); });
}
bool Security::ExportRequestParam(CommandCall& call, int16_t n, const SLX509CSR& request)
{
    return ExportInto(*this, call, n, 2048, [&](void* b, int32_t* l) { return request.Export(b, l); });
}

// A missing parameter reads as 0, which the key-pair command takes as a request for the default
// size.
int32_t Security::LongParam(CommandCall& call, int16_t n)
{
    int32_t value = 0;
    if (n > call.count || !GetOptionalLongParam(call, n, &value))
        return 0;
    return value;
}

void Security::StoreBlobParam(CommandCall& call, int16_t n, Handle h) { SetBlobParamHandle(call, n, h); }
int32_t Security::ParamCount(CommandCall& call) { return call.count; }
int32_t Security::OutputSize(int32_t keyBytes, int32_t length) { return CryptoOutputSize(keyBytes, length); }
int32_t Security::HandleSize(Handle h) { return h ? TbHandleGetSize(h) : 0; }

void Security::GenerateKeyPairCommand(CommandCall& call)
{
    // Set first, so that an early return leaves OK false. The other commands start the same way.
    SetOK(false);
    const int32_t asked = LongParam(call, 3);
    SLRSAKey* key = NewKey(asked > 0 ? asked : kDefaultKeyBits);
    if (key == nullptr) {
        Raise();
        return;
    }
    const bool ok = ExportPrivateKeyParam(call, 1, *key) && ExportPublicKeyParam(call, 2, *key);
    DeleteKey(key);
    if (!ok) {
        Raise();
        return;
    }
    SetOK(true);
}

// Encrypts parameter 1 in place with the sender's private key (parameter 2) and, when a third
// parameter is given, again with the recipient's public key. The variable is written only after
// both passes succeeded.
void Security::EncryptBlobCommand(CommandCall& call)
{
    SetOK(false);
    SLRSAKey* own = ImportPrivateKeyParam(call, 2);
    Handle data = BlobParam(call, 1);
    SLRSAKey* recipient = nullptr;
    Handle result = nullptr;
    bool ok = false;
    if (own && own->IsValid() && data && HandleSize(data) > 0) {
        const int32_t n = HandleSize(data);
        // An upper bound, not the real size. The transform puts the real one into length.
        const int32_t reserved = OutputSize(own->Size(), n);
        std::vector<uint8_t> first(static_cast<size_t>(reserved));
        int32_t length = reserved;
        ok = own->EncryptPrivate(YieldCallback, *data, n, first.data(), &length);
        if (ok && ParamCount(call) >= 3) {
            recipient = ImportPublicKeyParam(call, 3);
            ok = recipient && recipient->IsValid();
            if (ok) {
                // The second pass takes the output of the first: with 2048-bit keys 500 bytes
                // become 768, and those are cut into 245, 245, 245 and 33 and become 1024.
                const int32_t again = OutputSize(recipient->Size(), length);
                std::vector<uint8_t> second(static_cast<size_t>(again));
                int32_t secondLength = again;
                ok = recipient->EncryptPublic(YieldCallback, first.data(), length, second.data(), &secondLength);
                // After the swap first and length describe the final bytes, whether one pass ran
                // or two.
                first.swap(second);
                length = secondLength;
            }
        }
        if (ok && length > 0) {
            // The three extra bytes hold the header that DecryptBlobCommand skips.
            result = TbHandleNew(length + 3);
            if (result) {
                std::memcpy(*result, kCryptoHeader, 3);
                std::memcpy(*result + 3, first.data(), size_t(length));
            }
        }
        ok = ok && length > 0 && result != nullptr;
    }
    // The clean-up comes before the result is judged, so that failures release the copies and keys
    // too.
    if (data)
        TbHandleDispose(data);
    if (own)
        DeleteKey(own);
    if (recipient)
        DeleteKey(recipient);
    if (!ok) {
        Raise();
        return;
    }
    StoreBlobParam(call, 1, result);
    SetOK(true);
}

// Undoes EncryptBlobCommand: parameter 2 is the sender's public key and parameter 3 the
// recipient's private key, needed if the data was encrypted twice. Parameter 1 is replaced only on
// success.
void Security::DecryptBlobCommand(CommandCall& call)
{
    SetOK(false);
    Handle data = BlobParam(call, 1);
    const int32_t size = HandleSize(data);
    if (size == 0) {
        if (data)
            TbHandleDispose(data);
        ShowErrorAlert(kMessageCryptoNotLoaded, 1);
        return;
    }
    // A second byte of 1 marks a header of four bytes; otherwise it has three. The size is tested
    // first so that a blob of one byte isn't read past its end.
    const int32_t header = size > 1 && uint8_t((*data)[1]) == 0x01 ? 4 : 3;
    SLRSAKey* sender = ImportPublicKeyParam(call, 2);
    SLRSAKey* own = ParamCount(call) >= 3 ? ImportPrivateKeyParam(call, 3) : nullptr;
    Handle result = nullptr;
    // Something must follow the header, and a third parameter that is given must hold a usable
    // key; it isn't skipped when it can't be read.
    bool ok = size > header && sender && sender->IsValid() && (ParamCount(call) < 3 || (own && own->IsValid()));
    if (ok) {
        std::vector<uint8_t> input(reinterpret_cast<uint8_t*>(*data) + header, reinterpret_cast<uint8_t*>(*data) + size);
        // The layers come off in reverse order: the recipient's key first, then the sender's.
        if (own) {
            // Decrypted data is shorter than its blocks, so the input's size is room enough.
            std::vector<uint8_t> inner(input.size());
            int32_t length = int32_t(inner.size());
            ok = own->DecryptPrivate(YieldCallback, input.data(), int32_t(input.size()), inner.data(), &length);
            // Cut to the real length, because the next pass refuses input that isn't a whole
            // number of blocks. With 2048-bit keys 1024 bytes become 768 here, and then the plain
            // 500.
            inner.resize(size_t(ok ? length : 0));
            input.swap(inner);
        }
        if (ok) {
            std::vector<uint8_t> plain(input.size());
            int32_t length = int32_t(plain.size());
            ok = sender->DecryptPublic(YieldCallback, input.data(), int32_t(input.size()), plain.data(), &length);
            if (ok) {
                result = NewHandleOf(plain.data(), length);
                ok = result != nullptr;
            }
        }
    }
    TbHandleDispose(data);
    if (sender)
        DeleteKey(sender);
    if (own)
        DeleteKey(own);
    if (!ok) {
        Raise();
        return;
    }
    StoreBlobParam(call, 1, result);
    SetOK(true);
}

void Security::CertificateRequestCommand(CommandCall& call)
{
    SetOK(false);
    SLRSAKey* key = ImportPrivateKeyParam(call, 1);
    // Ends with OK false and raises no error, unlike the failures further down.
    if (key == nullptr || !key->IsValid()) {
        if (key)
            DeleteKey(key);
        return;
    }
    SLX509CSR* request = NewRequest();
    bool ok = request != nullptr;
    std::vector<int32_t> codes;
    std::vector<std::string> texts;
    if (ok && call.count >= 3) {
        // The returned reference only tells whether there is a variable. The array itself is read
        // from VariableCopy(), which is cleared after the loop.
        if (const CommandOperand* ref = GetVarParamRef(call, 3)) {
            (void)ref;
            LanguageValue& array = VariableCopy();
            const int32_t count = array.ArrayCount();
            for (int32_t i = 1; i <= count; ++i) {
                LanguageValueRecord element = MakeUndefined();
                GetArrayElement(array, i, -1, false, element);
                // Real, long and integer elements are accepted. Another type adds a 0 rather than
                // being skipped, so that codes and texts still pair up by index.
                if (element.type == kLvReal)
                    codes.push_back(int32_t(element.Real()));
                else if (element.type == kLvLong)
                    codes.push_back(element.Long());
                else if (element.type == kLvInteger)
                    codes.push_back(element.Get<int16_t>(kLvPayload));
                else
                    codes.push_back(0);
                ClearValue(element);
            }
            ClearValue(VariableCopy());
        }
    }
    if (ok && call.count >= 4) {
        // Must come before the elements are read: GetTextArrayElement gets neither the call nor
        // the parameter's number.
        const int32_t count = GetTextArrayParamSize(call, 4);
        for (int32_t i = 1; i <= count; ++i) {
            uint8_t text[256] = {};
            GetTextArrayElement(i, text);
            // Byte 0 is the length, and a text is cut to 80 characters.
            texts.emplace_back(reinterpret_cast<const char*>(text + 1), std::min<size_t>(text[0], 80));
        }
        ClearValue(ProcessWorkValue());
    }
    // At least one code is required, and an error raised while the arrays were read stops the
    // request here.
    ok = ok && !codes.empty() && !CommandErrorPending();
    for (size_t i = 0; ok && i < codes.size(); ++i) {
        // A code without a text gets an empty one, and texts beyond the last code are ignored.
        const std::string text = i < texts.size() ? texts[i] : std::string();
        ok = request->AddEntry(codes[i], text.c_str(), int32_t(text.size()));
    }
    // The order matters: the fields are in, then the request is signed, and only a signed one is
    // exported.
    ok = ok && request->Sign(*key) && ExportRequestParam(call, 2, *request);
    if (request)
        DeleteRequest(request);
    DeleteKey(key);
    if (!ok) {
        Raise();
        return;
    }
    SetOK(true);
}

// ---- loading ----

namespace {

// The bodies ask for the Security object at each call and don't test it. That holds because their
// slots are filled only while it exists.
void KeyPairBody(CommandCall& call) { CurrentSecurity()->GenerateKeyPairCommand(call); }
void EncryptBody(CommandCall& call) { CurrentSecurity()->EncryptBlobCommand(call); }
void DecryptBody(CommandCall& call) { CurrentSecurity()->DecryptBlobCommand(call); }
void RequestBody(CommandCall& call) { CurrentSecurity()->CertificateRequestCommand(call); }

} // namespace

// True only when this call did the loading. A library that is already loaded also gives false, so
// IsCryptoLibraryLoaded is the way to ask about the state.
bool LoadCryptoLibrary()
{
    Bridge& b = B();
    if (b.loaded)
        return false;
    // Setting the variable to "missing" makes the program run as if the library weren't there.
    if (const char* env = std::getenv("SEVENQ_CRYPTO_LIBRARY"); env && std::strcmp(env, "missing") == 0)
        return false;
    for (int i = 0; i < kEntryCount; ++i) {
        b.entries[i] = LookUpEntry(kEntries[i].name);
        // All or nothing: one missing entry clears the table again, so no half-filled table is
        // left for Entry to use.
        if (b.entries[i] == nullptr) {
            std::fill(std::begin(b.entries), std::end(b.entries), nullptr);
            return false;
        }
    }
    if (!Entry<InitializeEntry>(0)()) {
        std::fill(std::begin(b.entries), std::end(b.entries), nullptr);
        return false;
    }
    // Made before the command slots are filled, since the bodies use it without a test.
    b.security = std::make_unique<Security>();
    b.loaded = true;
    gDispatcherServices.cryptoCommands[0] = KeyPairBody;
    gDispatcherServices.cryptoCommands[1] = EncryptBody;
    gDispatcherServices.cryptoCommands[2] = DecryptBody;
    gDispatcherServices.cryptoCommands[3] = RequestBody;
    return true;
}

void UnloadCryptoLibrary()
{
    Bridge& b = B();
    if (!b.loaded)
        return;
    // Called while the table is still full. Keys, sockets and the other objects must be deleted
    // before the unload, because their Delete methods go through the same table.
    Entry<ReleaseEntry>(1)();
    // The slots are emptied before the Security object goes, so that no body is left to call it.
    for (CommandBody& body : gDispatcherServices.cryptoCommands)
        body = nullptr;
    b.security.reset();
    std::fill(std::begin(b.entries), std::end(b.entries), nullptr);
    b.loaded = false;
}

bool IsCryptoLibraryLoaded() { return B().loaded; }
Security* CurrentSecurity() { return B().security.get(); }
void SetCryptoLibraryPresent(bool present) { B().present = present; }

void LoadCertificatePaths(const std::string& structurePath)
{
    Bridge& b = B();
    const size_t slash = structurePath.rfind('/');
    // For "/apps/shop/main" the folder is "/apps/shop". A path without a slash means the current
    // folder, and "/main" gives an empty folder and so "/cert.pem".
    const std::string folder = slash == std::string::npos ? std::string(".") : structurePath.substr(0, slash);
    b.certificatePath = folder + "/cert.pem";
    b.keyPath = folder + "/key.pem";
    b.keyWarned = false;
    bool on = false;
    if (Handle h = TbResourceGet(0x6553534C /* 'eSSL' */, -2)) {
        if (TbHandleGetSize(h) >= 4) {
            const auto* p = reinterpret_cast<const uint8_t*>(*h);
            // The switch is on if one of the first four bytes isn't 0, whatever their byte order.
            // A missing or shorter resource leaves it off.
            on = (p[0] | p[1] | p[2] | p[3]) != 0;
        }
        TbResourceRelease(h);
    }
    b.clientServerSSL = on;
}

const std::string& CertificatePath() { return B().certificatePath; }
const std::string& PrivateKeyPath() { return B().keyPath; }
void SetClientServerSSL(bool flag) { B().clientServerSSL = flag; }
void SetLinkEncryptionSwitch(bool flag) { B().linkEncryption = flag; }
void SetWebSSLEnabled(bool flag) { B().webSSL = flag; }
bool IsWebSSLEnabled() { return B().webSSL; }

// Room for the encrypted form of length bytes, rounded up generously. For a 256-byte key the block
// is 245: 100 bytes reserve 267, and 500 reserve (2 + 1) * 267 = 801 where 768 are used. An empty
// key gives 0.
int32_t CryptoOutputSize(int32_t keyBytes, int32_t length)
{
    const int32_t block = keyBytes - 11;
    if (block <= 0 || length < 0)
        return 0;
    if (length < block)
        return keyBytes + 11;
    return (length / block + 1) * (keyBytes + 11);
}
