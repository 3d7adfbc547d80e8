// Password hashing over OpenSSL's libcrypto.
#include "app/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

// Derives a 32-byte key from a password and a random 16-byte salt with PBKDF2-HMAC-SHA256, and
// checks a password by deriving again with the stored salt and iteration count. Lists of hashes
// are written to and read from a big-endian block of fixed-size records. Matching and decoding
// both apply the same iteration limits.
bool RandomBytes(void* out, size_t count)
{
    return count == 0 || RAND_bytes(static_cast<unsigned char*>(out), int(count)) == 1;
}

void WipeSecret(void* bytes, size_t count)
{
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not
    // read again.
    if (bytes && count)
        OPENSSL_cleanse(bytes, count);
}

void WipeSecret(std::string& secret)
{
    // The bytes are overwritten before clear(), which just resets the length and need not erase
    // them.
    if (!secret.empty())
        OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

namespace {

bool Derive(const std::string& password, const std::array<uint8_t, 16>& salt, uint32_t iterations,
            std::array<uint8_t, 32>& key)
{
    return PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()), int(iterations),
                             EVP_sha256(), int(key.size()), key.data()) == 1;
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, uint16_t(v >> 16));
    Put16(out, uint16_t(v));
}

// The high byte comes first: bytes 01 02 give 258.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return uint32_t(Get16(p)) << 16 | Get16(p + 2); }

} // namespace

bool HashPassword(const std::string& password, PasswordHash& out)
{
    // On failure `out` stays a default record, so the result must be checked before it is stored.
    // An empty password succeeds with that same record.
    out = PasswordHash {};
    if (password.empty())
        return true;
    PasswordHash made;
    made.kind = 1;
    made.iterations = kPasswordIterations;
    if (!RandomBytes(made.salt.data(), made.salt.size()) || !Derive(password, made.salt, made.iterations, made.key))
        return false;
    out = made;
    WipeSecret(made.key.data(), made.key.size());
    return true;
}

bool PasswordMatches(const PasswordHash& hash, const std::string& password)
{
    if (!hash.HasPassword())
        return password.empty();
    if (hash.kind != 1 || hash.iterations < kPasswordIterations || hash.iterations > kPasswordIterationsMax)
        return false;
    std::array<uint8_t, 32> key {};
    if (!Derive(password, hash.salt, hash.iterations, key))
        return false;
    // CRYPTO_memcmp takes the same time wherever the keys differ, so timing does not tell how many
    // leading bytes matched.
    const bool same = CRYPTO_memcmp(key.data(), hash.key.data(), key.size()) == 0;
    WipeSecret(key.data(), key.size());
    return same;
}

std::vector<uint8_t> EncodePasswordHashes(const std::vector<PasswordHash>& hashes)
{
    std::vector<uint8_t> out;
    out.reserve(4 + hashes.size() * kPasswordHashRecordSize);
    Put16(out, kPasswordHashFormat);
    Put16(out, uint16_t(hashes.size()));
    for (const PasswordHash& h : hashes) {
        // One record is 56 bytes: kind 1, zeros 3, iterations 4, salt 16, key 32. The decoder's
        // offsets 0, 4, 8 and 24 depend on this order.
        out.push_back(h.kind);
        out.push_back(0);
        Put16(out, 0);
        Put32(out, h.kind ? h.iterations : 0);
        out.insert(out.end(), h.salt.begin(), h.salt.end());
        out.insert(out.end(), h.key.begin(), h.key.end());
    }
    return out;
}

bool DecodePasswordHashes(const uint8_t* data, size_t length, std::vector<PasswordHash>& out)
{
    if (!data || length < 4 || Get16(data) != kPasswordHashFormat)
        return false;
    const size_t count = Get16(data + 2);
    if (length < 4 + count * kPasswordHashRecordSize)
        return false;
    // Records are read into a local list, so a bad one leaves `out` unchanged.
    std::vector<PasswordHash> read(count);
    const uint8_t* p = data + 4;
    for (size_t i = 0; i < count; ++i, p += kPasswordHashRecordSize) {
        PasswordHash& h = read[i];
        h.kind = p[0];
        h.iterations = Get32(p + 4);
        std::memcpy(h.salt.data(), p + 8, h.salt.size());
        std::memcpy(h.key.data(), p + 24, h.key.size());
        if ((h.kind > 1 && h.kind != kUnusablePassword) || (h.kind == 1 && (h.iterations < kPasswordIterations || h.iterations > kPasswordIterationsMax)))
            return false;
    }
    out = std::move(read);
    return true;
}
