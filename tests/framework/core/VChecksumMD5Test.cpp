/*
 * Compares MD5 digests with known values and with each other, for data hashed in one call or fed
 * in pieces. A digest comes either from the single-call form or from any number of updates closed
 * by a final step, with a reset before the object is used for updates again. The chosen lengths
 * lie around the 64-byte block and its padding, where buffering is most delicate. Lengths are
 * 16-bit per call, so longer data has to be fed in pieces.
 */
#include "framework/core/VChecksumMD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t* digest)
{
    std::string s;
    // Two hex digits and the terminator that snprintf writes.
    char two[3];
    for (int i = 0; i < VChecksumMD5::kDigestSize; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        s += two;
    }
    return s;
}

std::string DigestOf(const std::string& text)
{
    VChecksumMD5 md5;
    uint8_t digest[VChecksumMD5::kDigestSize];
    md5.Digest(text.data(), uint32_t(text.size()), digest);
    return Hex(digest);
}

// The term with i >> 8 keeps the pattern from repeating every 256 bytes: byte 0 is 1, byte 256 is
// 8. A block hashed twice or out of place therefore changes the digest.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 131 + (i >> 8) * 7 + 1);
    return bytes;
}

struct DigestCase {
    std::string text;
    const char* digest;
};

TEST(VChecksumMD5Test, PublishedSuiteAndPaddingBoundaries)
{
    // Padding adds one byte and an 8-byte length. 55 + 9 fills a block exactly, while 56 needs a
    // second one; 119 and 120 are the same limit one block later.
    const std::vector<DigestCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the 56-byte padding limit and the 64-byte block.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
    };
    for (const DigestCase& c : cases)
        EXPECT_EQ(DigestOf(c.text), c.digest) << "length " << c.text.size();
}

TEST(VChecksumMD5Test, PiecesGiveTheDigestOfTheWhole)
{
    const std::vector<uint8_t> data = Pattern(300);
    uint8_t whole[16];
    VChecksumMD5 md5;
    md5.Digest(data.data(), uint32_t(data.size()), whole);

    // The pairs cover empty updates, pieces that just fill a block and pieces that run over it.
    // After 55 bytes, 65 more complete one block and leave 56 waiting. The two largest add up to
    // 130, so the remainder of the 300 bytes never goes negative.
    const uint32_t splits[] = {0, 1, 55, 56, 63, 64, 65};
    for (uint32_t first : splits) {
        for (uint32_t second : splits) {
            md5.Reset();
            md5.Update(data.data(), first);
            md5.Update(data.data() + first, second);
            md5.Update(data.data() + first + second, uint32_t(data.size()) - first - second);
            uint8_t digest[16];
            md5.Final(digest);
            EXPECT_TRUE(VChecksumMD5::EqualDigests(digest, whole)) << first << " + " << second;
        }
    }

    // One byte at a time takes the partial-block path for every byte.
    md5.Reset();
    for (uint8_t byte : data)
        md5.Update(&byte, 1);
    uint8_t digest[16];
    md5.Final(digest);
    EXPECT_EQ(Hex(digest), Hex(whole));
}

TEST(VChecksumMD5Test, MillionBytesFedInPieces)
{
    const std::string piece(1000, 'a');
    VChecksumMD5 md5;
    // 1000 is 15 * 64 + 40, so pieces keep ending inside a block. The total is far above 65536,
    // which shows that the limit applies to each call and not to the sum.
    for (int i = 0; i < 1000; ++i)
        md5.Update(piece.data(), uint32_t(piece.size()));
    uint8_t digest[16];
    md5.Final(digest);
    EXPECT_EQ(Hex(digest), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(VChecksumMD5Test, LengthIsTakenModulo65536)
{
    const std::vector<uint8_t> data = Pattern(65537);
    uint8_t digest[16];

    VChecksumMD5 md5;
    // 65536 modulo 65536 is 0, so nothing is hashed and the digest is that of the empty text.
    md5.Update(data.data(), 65536);
    md5.Final(digest);
    EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");

    uint8_t oneByte[16];
    md5.Digest(data.data(), 1, oneByte);
    // 65537 counts as 1, so only the first byte is hashed. The single-call form starts afresh,
    // with no reset needed after the final step above.
    md5.Digest(data.data(), 65537, digest);
    EXPECT_TRUE(VChecksumMD5::EqualDigests(digest, oneByte));

    // Null data hashes nothing whatever the length.
    md5.Reset();
    md5.Update(nullptr, 10);
    md5.Final(digest);
    EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(VChecksumMD5Test, FinalWithoutOutputAndResetForReuse)
{
    VChecksumMD5 md5;
    md5.Update("abc", 3);
    // The final step accepts a null output, and after a reset the object gives the same digest as
    // a new one.
    md5.Final(nullptr);
    md5.Reset();
    md5.Update("abc", 3);
    uint8_t digest[16];
    md5.Final(digest);
    EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");

    uint8_t other[16];
    md5.Digest("abd", 3, other);
    EXPECT_FALSE(VChecksumMD5::EqualDigests(digest, other));
}

} // namespace
