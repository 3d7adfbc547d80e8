// The users' password hashes: resources 'PH7Q' 0 and 1 of the structure, beside the
// users of 'PA7Q' 0 and 1, one record per user record in the same order. No password
// is ever stored in a form that gives it back: each record holds a random salt and a
// PBKDF2-HMAC-SHA256 key derived from the password.
//
// Stored form (every number big-endian, in files of either byte order):
//   +0  u16  format (1)
//   +2  u16  record count
//   +4  records of 56 bytes:
//        +0  u8   kind: 0 no password, 1 PBKDF2-HMAC-SHA256, 0xFF unusable
//        +1  u8   reserved (0)
//        +2  u16  reserved (0)
//        +4  u32  iterations
//        +8  16 bytes salt
//        +24 32 bytes derived key
#pragma once

#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr ResType kPasswordHashType = 0x50483751; // 'PH7Q'
inline constexpr uint16_t kPasswordHashFormat = 1;
inline constexpr int32_t kPasswordHashRecordSize = 56;
inline constexpr uint32_t kPasswordIterations = 100000;
// More than this is a damaged record, not a stronger hash: a log-in must not run for hours.
inline constexpr uint32_t kPasswordIterationsMax = 10000000;
// A user whose password marker has no readable hash: no password matches.
inline constexpr uint8_t kUnusablePassword = 0xFF;

struct PasswordHash {
    uint8_t kind = 0; // 0 no password, 1 PBKDF2-HMAC-SHA256
    uint32_t iterations = 0;
    std::array<uint8_t, 16> salt {};
    std::array<uint8_t, 32> key {};

    bool HasPassword() const { return kind != 0; }
};

// A new hash of `password` (the empty text gives "no password") with a fresh salt.
// False when the random source or the derivation failed.
bool HashPassword(const std::string& password, PasswordHash& out);
// Whether `password` is the one hashed; an empty text matches "no password" only.
// The comparison takes the same time wherever the keys differ.
bool PasswordMatches(const PasswordHash& hash, const std::string& password);

// Random bytes from the crypto library's generator; false when it failed.
bool RandomBytes(void* out, size_t count);
// Overwrites a secret so that the compiler keeps the write.
void WipeSecret(std::string& secret);
void WipeSecret(void* bytes, size_t count);

// The stored form of a set, and its reading: false (nothing changed) when the bytes
// are damaged: a wrong format, a count past the length, an unknown kind, or
// iterations below kPasswordIterations or above kPasswordIterationsMax.
std::vector<uint8_t> EncodePasswordHashes(const std::vector<PasswordHash>& hashes);
bool DecodePasswordHashes(const uint8_t* data, size_t length, std::vector<PasswordHash>& out);
