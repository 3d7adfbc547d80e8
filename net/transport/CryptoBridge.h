// The crypto library and the one object through which the program reaches it.
//
// The library is built into the program over OpenSSL 3: thirteen entry points looked
// up by name when the program starts (LoadCryptoLibrary), making RSA keys (PKCS#1
// v1.5 padding), certificates, certificate requests, digests and TLS sockets. The
// `Security` object wraps them, loads the certificate and key that encrypted sockets
// use, holds the three switches of where encryption is used, and runs the language's
// four commands (key pair 688, encrypt 689, decrypt 690, certificate request 691).
//
// Choices of ours:
// - A key pair made without a length has 2,048 bits; a length given is used as it is.
// - A private key kept in the structure ('PKEY' 485) is used, with a warning on the
//   error stream.
// - Keys and requests are exported as PEM text (PKCS#8 private keys, SubjectPublicKeyInfo
//   public keys), in handles of the size they need.
// - Certificate-request entries are coded by the library's own object numbers
//   (13 common name, 14 country, 15 locality, 16 state, 17 organisation, 18 unit,
//   48 e-mail address).
// - TLS is 1.2 or later. A server uses the structure's "cert.pem" and "key.pem" (or
//   'CERT'/'PKEY' 485 for client/server links); a client verifies the peer's
//   certificate against the system's trust store, and the CA file of the settings
//   store's "SOFTWARE\7Q\HTTP Client" "CAFile" when one is named, with the server name
//   sent and checked against the certificate.
// - SEVENQ_CRYPTO_LIBRARY=missing in the environment (or SetCryptoLibraryPresent)
//   makes the library missing, as when it is not installed.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

struct CommandCall;
struct ssl_st;
struct ssl_ctx_st;
struct evp_pkey_st;
struct x509_st;
struct X509_req_st;

// The library's objects.
using CryptoYield = void (*)(int32_t flag);

class SLRSAKey {
public:
    SLRSAKey() = default;
    ~SLRSAKey();
    SLRSAKey(const SLRSAKey&) = delete;
    SLRSAKey& operator=(const SLRSAKey&) = delete;

    bool Generate(int32_t bits);
    bool IsValid() const { return fKey != nullptr; }
    int32_t Size() const; // bytes
    bool LoadPem(const char* path);
    // PEM text; `length` in: room, out: the bytes written (or needed when false).
    bool ExportPublic(void* buffer, int32_t* length) const;
    bool ExportPrivate(void* buffer, int32_t* length) const;
    bool ImportPrivate(const void* data, int32_t length);
    bool ImportPublic(const void* data, int32_t length);
    // Block by block, PKCS#1 v1.5; `outLength` in: room, out: bytes written.
    bool EncryptPrivate(CryptoYield yield, const void* in, int32_t length, void* out, int32_t* outLength) const;
    bool EncryptPublic(CryptoYield yield, const void* in, int32_t length, void* out, int32_t* outLength) const;
    bool DecryptPrivate(CryptoYield yield, const void* in, int32_t length, void* out, int32_t* outLength) const;
    bool DecryptPublic(CryptoYield yield, const void* in, int32_t length, void* out, int32_t* outLength) const;
    evp_pkey_st* Key() const { return fKey; }

private:
    bool Transform(int mode, CryptoYield yield, const void* in, int32_t length, void* out, int32_t* outLength) const;
    evp_pkey_st* fKey = nullptr;
    bool fHasPrivate = false;
};

class SLX509 {
public:
    SLX509() = default;
    ~SLX509();
    SLX509(const SLX509&) = delete;
    SLX509& operator=(const SLX509&) = delete;
    bool LoadPem(const char* path);
    bool LoadMemory(const void* data, int32_t length);
    x509_st* Certificate() const { return fCertificate; }

private:
    x509_st* fCertificate = nullptr;
};

class SLX509CSR {
public:
    SLX509CSR();
    ~SLX509CSR();
    SLX509CSR(const SLX509CSR&) = delete;
    SLX509CSR& operator=(const SLX509CSR&) = delete;
    bool AddEntry(int32_t code, const char* text, int32_t length);
    bool Sign(const SLRSAKey& key);
    bool Export(void* buffer, int32_t* length) const;

private:
    X509_req_st* fRequest = nullptr;
};

// SHA-256 over what it is given.
class SLDigest {
public:
    SLDigest();
    ~SLDigest();
    SLDigest(const SLDigest&) = delete;
    SLDigest& operator=(const SLDigest&) = delete;
    bool Update(const void* data, int32_t length);
    bool Final(uint8_t out[32]);

private:
    void* fContext = nullptr;
};

// A TLS socket over a connected descriptor (it never owns the descriptor), or the
// server side of a listener (its context only). Receive and Send answer the bytes
// moved, 0 when the peer closed, -1 with LastError: 10035 or -3179 would block.
class SLSSLSocket {
public:
    SLSSLSocket() = default;
    ~SLSSLSocket();
    SLSSLSocket(const SLSSLSocket&) = delete;
    SLSSLSocket& operator=(const SLSSLSocket&) = delete;

    // A listener's context: this key and certificate; false when they do not fit.
    bool Listen(const SLRSAKey* key, const SLX509* certificate);
    // The server side of an accepted connection on a listener's context; null on failure.
    SLSSLSocket* Accept(int fd);
    // The client side over a connected descriptor, checking the peer against `name`
    // (a host name or an address text; empty: the certificate's chain only).
    bool Connect(int fd, const std::string& name);
    int32_t Receive(void* buffer, int32_t length);
    int32_t Send(const void* data, int32_t length);
    int32_t LastError() const { return fLastError; }
    // One attempt at a clean end (never waits).
    void Shutdown();
    bool IsServerContext() const { return fContext != nullptr && fSsl == nullptr; }

private:
    int32_t Failed(int result);
    ssl_ctx_st* fContext = nullptr;
    ssl_st* fSsl = nullptr;
    int32_t fLastError = 0;
};

// The object through which the system reaches the library.
class Security {
public:
    Security() = default;
    virtual ~Security();
    Security(const Security&) = delete;
    Security& operator=(const Security&) = delete;

    virtual SLRSAKey* NewKey(int32_t bits);
    virtual void DeleteKey(SLRSAKey* key);
    virtual SLSSLSocket* NewSocket();
    virtual SLSSLSocket* NewSocketFromSock(int fd, const std::string& peerName);
    virtual void DeleteSocket(SLSSLSocket* socket);
    virtual SLX509CSR* NewRequest();
    virtual void DeleteRequest(SLX509CSR* request);
    virtual SLDigest* NewDigest();
    virtual void DeleteDigest(SLDigest* digest);
    virtual SLX509* NewCertificate();
    virtual void DeleteCertificate(SLX509* certificate);

    virtual void GenerateKeyPairCommand(CommandCall& call);
    virtual void EncryptBlobCommand(CommandCall& call);
    virtual void DecryptBlobCommand(CommandCall& call);
    virtual void CertificateRequestCommand(CommandCall& call);

    // Certificates and keys of encrypted sockets (the caller deletes them).
    virtual SLX509* LinkCertificate();
    virtual SLX509* FileCertificate();
    virtual SLRSAKey* LinkKey();
    virtual SLRSAKey* FileKey();
    virtual bool FileExists(const char* path);

    virtual bool ClientServerSSL();
    virtual bool LinkEncryption();
    virtual bool WebSSL();

    // The command call's parameters.
    virtual SLRSAKey* ImportPrivateKeyParam(CommandCall& call, int16_t n);
    virtual SLRSAKey* ImportPublicKeyParam(CommandCall& call, int16_t n);
    virtual bool ExportPrivateKeyParam(CommandCall& call, int16_t n, const SLRSAKey& key);
    virtual bool ExportPublicKeyParam(CommandCall& call, int16_t n, const SLRSAKey& key);
    virtual bool ExportRequestParam(CommandCall& call, int16_t n, const SLX509CSR& request);
    virtual int32_t LongParam(CommandCall& call, int16_t n);
    // A copy of the BLOB's bytes (the caller disposes of it); null when absent.
    virtual Handle BlobParam(CommandCall& call, int16_t n);
    virtual void StoreBlobParam(CommandCall& call, int16_t n, Handle h);
    virtual int32_t ParamCount(CommandCall& call);
    virtual int32_t OutputSize(int32_t keyBytes, int32_t length);
    virtual int32_t HandleSize(Handle h);
};

// Loads the library (once): false when it is missing or a second call.
bool LoadCryptoLibrary();
void UnloadCryptoLibrary();
bool IsCryptoLibraryLoaded();
Security* CurrentSecurity();
// The test switch: false makes the next load find no library.
void SetCryptoLibraryPresent(bool present);

// When a structure opens: the certificate and key files beside it and the structure's
// client/server switch ('eSSL' -2).
void LoadCertificatePaths(const std::string& structurePath);
const std::string& CertificatePath();
const std::string& PrivateKeyPath();
void SetClientServerSSL(bool flag);
void SetLinkEncryptionSwitch(bool flag);
void SetWebSSLEnabled(bool flag);
bool IsWebSSLEnabled();

// Output bytes reserved for encrypting `length` bytes with a key of `keyBytes`.
int32_t CryptoOutputSize(int32_t keyBytes, int32_t length);
// The header of encrypted data.
inline constexpr uint8_t kCryptoHeader[3] = { 0x01, 0x02, 0x00 };
inline constexpr int32_t kDefaultKeyBits = 2048;
inline constexpr int16_t kCryptoResourceId = 485;
