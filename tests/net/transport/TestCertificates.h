// A certificate authority of the test's own and a server certificate it signs for
// 127.0.0.1 and "localhost", made with OpenSSL and written as PEM files: "ca.pem",
// and the server's "cert.pem" and "key.pem" in the folder given.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tlstest {

// Builds a two-certificate chain in memory and writes it out as PEM. MakeServerCertificate
// generates two RSA keys, has MakeCertificate make a self-signed authority and then a server
// certificate signed with the authority's key, and passes the results to WritePem. The authority
// has to come first, because its subject becomes the server's issuer name and its key makes the
// server's signature. MakeServerCertificate owns the keys and certificates and frees them after
// the writes; the authority's private key is not written.
inline bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The values "hash" and "keyid" are worked out from these two certificates, so the subject's
    // public key must be set before an extension is added.
    X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (e == nullptr)
        return false;
    // The certificate stores its own copy, so the extension is freed here whether or not adding it
    // worked; -1 appends it.
    const bool ok = X509_add_ext(certificate, e, -1) == 1;
    X509_EXTENSION_free(e);
    return ok;
}

inline X509* MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                             const char* names = "IP:127.0.0.1,DNS:localhost")
{
    X509* c = X509_new();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    // Starting an hour back keeps the certificate valid for a clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 3600L * 24 * 30);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : c;
    if (issuer == nullptr) {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(c, signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(c, signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(c, signer, NID_subject_alt_name, names);
        AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
        // "keyid" copies the issuer's subject key identifier, which the authority got from the
        // "hash" line above.
        AddExtension(c, signer, NID_authority_key_identifier, "keyid");
    }
    X509_sign(c, issuer ? issuerKey : key, EVP_sha256());
    return c;
}

inline bool WritePem(const std::filesystem::path& path, X509* certificate, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = certificate ? PEM_write_X509(f, certificate) == 1
                                : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    return ok;
}

// ca.pem in `caFolder`, cert.pem and key.pem in `serverFolder`; the certificate is for
// `names` (subject alternative names).
inline bool MakeServerCertificate(const std::filesystem::path& caFolder, const std::filesystem::path& serverFolder,
                                  const char* names = "IP:127.0.0.1,DNS:localhost")
{
    EVP_PKEY* caKey = EVP_RSA_gen(2048);
    EVP_PKEY* serverKey = EVP_RSA_gen(2048);
    X509* ca = MakeCertificate(caKey, "7Q test authority", nullptr, nullptr, 1);
    X509* server = MakeCertificate(serverKey, "localhost", ca, caKey, 2, names);
    const bool ok = WritePem(caFolder / "ca.pem", ca, nullptr) && WritePem(serverFolder / "cert.pem", server, nullptr) &&
                    WritePem(serverFolder / "key.pem", nullptr, serverKey);
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
    return ok;
}

} // namespace tlstest
