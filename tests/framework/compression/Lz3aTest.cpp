#include "framework/compression/Lz3a.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& data)
{
    Bytes out(Lz3aCompressBound(uint32_t(data.size())));
    const int32_t n = CompressLZ3a(data.data(), uint32_t(data.size()), out.data(), uint32_t(out.size()));
    EXPECT_GE(n, 0);
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

// Expands into a buffer of exactly `capacity` bytes; a negative result is returned as is.
int32_t Expand(const Bytes& stream, uint32_t capacity, Bytes& out)
{
    out.assign(capacity, 0xEE);
    return ExpandLZ3a(stream.data(), uint32_t(stream.size()), out.data(), capacity);
}

Bytes FromText(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b)
        x = uint8_t(rng());
    return b;
}

// Text with repeats at varying distances, the kind of data blocks usually hold.
Bytes TextLike(size_t n, uint32_t seed)
{
    static const char* words[] = {"record ", "field ", "table ", "index ", "value ", "the ", "of ", "42 ", "\r"};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % (sizeof words / sizeof *words)];
        for (; *w != 0 && b.size() < n; ++w)
            b.push_back(uint8_t(*w));
    }
    return b;
}

// Text, runs, near repeats and noise in turn.
Bytes Mixed(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        switch (rng() % 4) {
        case 0: {
            const Bytes t = TextLike(50 + rng() % 400, rng());
            b.insert(b.end(), t.begin(), t.end());
            break;
        }
        case 1:
            b.insert(b.end(), 3 + rng() % 60, uint8_t(rng()));
            break;
        case 2:
            if (b.size() > 40) {
                const size_t back = 1 + rng() % 40, length = 3 + rng() % 30;
                for (size_t i = 0; i < length; ++i)
                    b.push_back(b[b.size() - back]);
            }
            break;
        default: {
            const Bytes r = RandomBytes(1 + rng() % 50, rng());
            b.insert(b.end(), r.begin(), r.end());
        }
        }
    }
    b.resize(n);
    return b;
}

uint64_t Fnv1a(const Bytes& b)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t x : b) {
        h ^= x;
        h *= 1099511628211ull;
    }
    return h;
}

void ExpectRoundTrip(const Bytes& data)
{
    const Bytes stream = Compress(data);
    ASSERT_LE(stream.size(), data.size() + kLz3aFlagBytes);
    ASSERT_GE(stream.size(), kLz3aFlagBytes);
    // Either the copied form, or a compressed one no longer than the input.
    if (stream[0] == kLz3aFlagCopied)
        EXPECT_EQ(stream.size(), data.size() + kLz3aFlagBytes);
    else
        EXPECT_LE(stream.size(), data.size());

    Bytes out;
    const int32_t n = Expand(stream, uint32_t(data.size()), out);
    ASSERT_EQ(n, int32_t(data.size()));
    EXPECT_EQ(testsupport::ByteDiff(data, out), "");
}

TEST(Lz3aTest, RunsOfOneByteGiveTheExpectedStreams)
{
    // Three literals (the third inserts position 0 into set 0x70), then 18-byte copies
    // from entry 0x70, then a literal within the last 18 bytes. Unused control bits set.
    const Bytes copy18 = {0x0F, 0x70};
    Bytes forty = {0x00, 0x00, 0x00, 0x00, 0xD8, 0xFF, 'a', 'a', 'a'}; // L L L C C L
    for (int i = 0; i < 2; ++i)
        forty.insert(forty.end(), copy18.begin(), copy18.end());
    forty.push_back('a');

    Bytes fourHundred = {0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 'a', 'a', 'a'}; // L L L, 13 C
    for (int i = 0; i < 13; ++i)
        fourHundred.insert(fourHundred.end(), copy18.begin(), copy18.end());
    fourHundred.insert(fourHundred.end(), {0xFF, 0xFD}); // 9 C, L
    for (int i = 0; i < 9; ++i)
        fourHundred.insert(fourHundred.end(), copy18.begin(), copy18.end());
    fourHundred.push_back('a');

    EXPECT_EQ(testsupport::ByteDiff(forty, Compress(Bytes(40, 'a'))), "");
    EXPECT_EQ(testsupport::ByteDiff(fourHundred, Compress(Bytes(400, 'a'))), "");
    ExpectRoundTrip(Bytes(40, 'a'));
    ExpectRoundTrip(Bytes(400, 'a'));
}

// Mixed text (words, numbers, punctuation, near and far repeats, a run that copies
// from itself) and the stream the coder has always written for it.
TEST(Lz3aTest, MixedTextGivesItsKnownStream)
{
    const Bytes text = FromText(
        "Invoice 2026-12-31: 3 tables, 12 fields; the table \"Clients\" holds 1,024 records, "
        "the table \"Orders\" holds 4,096 records. Clients: Dupont, Durand, Dupont & Fils.\r"
        "Total 1,024 + 4,096 = 5,120 records; aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa; the end of the table.\r");
    const Bytes golden = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x6E, 0x76, 0x6F, 0x69, 0x63, 0x65, 0x20, 0x32, 0x30,
        0x32, 0x36, 0x2D, 0x31, 0x32, 0x2D, 0x00, 0x00, 0x33, 0x31, 0x3A, 0x20, 0x33, 0x20, 0x74, 0x61,
        0x62, 0x6C, 0x65, 0x73, 0x2C, 0x20, 0x31, 0x32, 0x00, 0x10, 0x20, 0x66, 0x69, 0x65, 0x6C, 0x64,
        0x73, 0x3B, 0x20, 0x74, 0x68, 0x65, 0x13, 0x9D, 0x20, 0x22, 0x43, 0x00, 0x04, 0x6C, 0x69, 0x65,
        0x6E, 0x74, 0x73, 0x22, 0x20, 0x68, 0x6F, 0x10, 0x74, 0x20, 0x31, 0x2C, 0x30, 0x32, 0x00, 0x83,
        0x34, 0x20, 0x72, 0x65, 0x63, 0x6F, 0x72, 0x64, 0x10, 0x13, 0xC8, 0x79, 0x4F, 0x72, 0x64, 0x65,
        0x72, 0x76, 0x85, 0x20, 0x01, 0x34, 0x2C, 0x30, 0x39, 0x36, 0x45, 0x49, 0x2E, 0x20, 0x34, 0xDF,
        0x3A, 0x20, 0x44, 0x75, 0x70, 0x6F, 0x6E, 0x84, 0x01, 0x74, 0x2C, 0x20, 0xD2, 0x72, 0x61, 0x6E,
        0x64, 0x11, 0x99, 0x41, 0x55, 0x20, 0x26, 0x20, 0x46, 0x69, 0x6C, 0x73, 0x80, 0x04, 0x2E, 0x0D,
        0x54, 0x6F, 0x74, 0x61, 0x6C, 0xD4, 0xA3, 0x2B, 0x20, 0x13, 0x88, 0x3D, 0x20, 0x35, 0x2C, 0x31,
        0x04, 0x07, 0x32, 0x30, 0x45, 0x49, 0x3B, 0x20, 0x61, 0x61, 0x61, 0x0F, 0x75, 0x08, 0x70, 0x53,
        0x07, 0x65, 0x6E, 0x64, 0x20, 0x6F, 0x00, 0xE0, 0x66, 0x20, 0x74, 0x68, 0x65, 0x20, 0x74, 0x61,
        0x62, 0x6C, 0x65, 0x2E, 0x0D,
    };
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(testsupport::ByteDiff(golden, Compress(text)), "");
    Bytes out;
    ASSERT_EQ(Expand(golden, uint32_t(text.size()), out), int32_t(text.size()));
    EXPECT_EQ(testsupport::ByteDiff(text, out), "");
}

// Longer inputs of every kind of item, and the length and hash of the stream the coder
// has always written for each: the whole-group paths of both directions run here.
TEST(Lz3aTest, LongerInputsGiveTheirKnownStreams)
{
    struct Case {
        const char* name;
        Bytes data;
        int32_t size;
        uint64_t hash;
    };
    Bytes noiseThenText = RandomBytes(20000, 14);
    const Bytes text = TextLike(30000, 15);
    noiseThenText.insert(noiseThenText.end(), text.begin(), text.end());
    const Case cases[] = {
        {"text", TextLike(100000, 11), 25253, 0xb027ff9620f59293ull},
        {"mixed", Mixed(200000, 12), 63298, 0xbf2932038d574f8bull},
        {"a mixed block", Mixed(32000, 13), 10878, 0xf5d0cd7f8ae05dc5ull},
        {"noise, then text", noiseThenText, 30193, 0x9c14caeb1b9327d6ull},
        {"short mixed", Mixed(1000, 16), 378, 0xd7a2ba3bee334636ull},
        {"one byte", Bytes(5000, 'q'), 610, 0xd41a9c5e64acf4abull},
    };
    for (const Case& c : cases) {
        const Bytes stream = Compress(c.data);
        EXPECT_EQ(int32_t(stream.size()), c.size) << c.name;
        EXPECT_EQ(Fnv1a(stream), c.hash) << c.name;
        // Exactly the room the output takes (the last groups take the careful path), and
        // room to spare.
        Bytes out;
        ASSERT_EQ(Expand(stream, uint32_t(c.data.size()), out), int32_t(c.data.size())) << c.name;
        EXPECT_EQ(testsupport::ByteDiff(c.data, out), "") << c.name;
        ASSERT_EQ(Expand(stream, uint32_t(c.data.size()) + 300, out), int32_t(c.data.size())) << c.name;
        EXPECT_EQ(testsupport::ByteDiff(c.data, Bytes(out.begin(), out.begin() + std::ptrdiff_t(c.data.size()))), "")
            << c.name;
    }
}

TEST(Lz3aTest, HandBuiltStreamsExpand)
{
    struct Case {
        const char* name;
        Bytes stream;
        std::string expanded;
    };
    const std::vector<Case> cases = {
        {"literals only", {0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 'a', 'b', 'c'}, "abc"},
        {"copied", {0x01, 0x00, 0x00, 0x00, 'x', 'y'}, "xy"},
        {"copied empty", {0x01, 0x00, 0x00, 0x00}, ""},
        {"compressed empty", {0x00, 0x00, 0x00, 0x00}, ""},
        // x y z w; the third and fourth literals insert positions 0 (set 0x1E8, slot 0)
        // and 1 (set 0x1E0, slot 1). The first copy (0x1E1) gives "yzw" and inserts the
        // pending 2 and 3 into slots 2 and 3 of their sets, then itself (4) into slot 4 of
        // 0x1E0. Then 0x1E8 slot 0 gives "xyz", untouched entry 0 gives "12345", and
        // 0x1E4 the four bytes from position 4.
        {"copies follow the insertion cycle",
         {0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF, 'x', 'y', 'z', 'w', 0x10, 0xE1, 0x10, 0xE8, 0x02, 0x00, 0x11, 0xE4},
         "xyzwyzwxyz12345yzwx"},
    };
    for (const Case& c : cases) {
        Bytes out;
        const int32_t n = Expand(c.stream, 64, out);
        ASSERT_EQ(n, int32_t(c.expanded.size())) << c.name;
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.expanded) << c.name;
    }
}

TEST(Lz3aTest, CopyMayOverlapItsOwnOutput)
{
    // The literals a b a b insert positions 0 and 1; the copy at 4 then reads from 0,
    // running over the bytes it writes itself.
    const Bytes data = FromText("abababababababababababababababababababab");
    const Bytes stream = Compress(data);
    ASSERT_EQ(stream[0], kLz3aFlagCompressed);
    EXPECT_LT(stream.size(), 20u);
    ExpectRoundTrip(data);
}

TEST(Lz3aTest, RoundTripsAcrossSizes)
{
    ExpectRoundTrip({});
    for (size_t n = 1; n <= 1000; ++n) {
        ExpectRoundTrip(TextLike(n, uint32_t(n)));
        ExpectRoundTrip(Bytes(n, uint8_t(n)));
    }
    for (size_t n = 1001; n <= 32000; n += 331)
        ExpectRoundTrip(TextLike(n, uint32_t(n)));
    for (size_t n : {32000u, 32767u, 32768u, 32769u, 65536u}) {
        ExpectRoundTrip(TextLike(n, 7));
        ExpectRoundTrip(Bytes(n, 0));
        ExpectRoundTrip(RandomBytes(n, uint32_t(n)));
    }
}

TEST(Lz3aTest, RepetitiveDataShrinksRandomDataIsCopied)
{
    const Bytes text = TextLike(32768, 1);
    EXPECT_LT(Compress(text).size(), text.size() / 2);
    EXPECT_LT(Compress(Bytes(32768, 0)).size(), 32768u / 8);

    const Bytes noise = RandomBytes(32768, 2);
    const Bytes stream = Compress(noise);
    ASSERT_EQ(stream.size(), noise.size() + 4);
    EXPECT_EQ(testsupport::ByteDiff(Bytes{1, 0, 0, 0}, Bytes(stream.begin(), stream.begin() + 4)), "");
    EXPECT_EQ(testsupport::ByteDiff(noise, Bytes(stream.begin() + 4, stream.end())), "");

    // Inputs too short to hold a flag word and a control word are always copied.
    EXPECT_EQ(testsupport::ByteDiff(Bytes{1, 0, 0, 0, 'q', 'q', 'q'}, Compress(FromText("qqq"))), "");
    EXPECT_EQ(testsupport::ByteDiff(Bytes{1, 0, 0, 0}, Compress({})), "");
}

TEST(Lz3aTest, DestinationTooSmall)
{
    const Bytes data = TextLike(1000, 3);
    Bytes out(1003);
    EXPECT_EQ(CompressLZ3a(data.data(), 1000, out.data(), 1003), kLz3aNoRoom);

    const Bytes stream = Compress(data);
    EXPECT_EQ(Expand(stream, 999, out), kLz3aNoRoom);
    EXPECT_EQ(Expand(stream, 0, out), kLz3aNoRoom);
    EXPECT_EQ(Expand(Bytes{1, 0, 0, 0, 'a', 'b'}, 1, out), kLz3aNoRoom);
}

TEST(Lz3aTest, DamagedStreamsAreReported)
{
    struct Case {
        const char* name;
        Bytes stream;
    };
    const std::vector<Case> cases = {
        {"shorter than the flag word", {0x00, 0x00, 0x00}},
        {"unknown flag", {0x02, 0x00, 0x00, 0x00, 'a'}},
        {"flag word with high bytes", {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'a'}},
        {"half a control word", {0x00, 0x00, 0x00, 0x00, 0x00}},
        {"control word without items", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"copy item cut short", {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10}},
        {"second control word without items",
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
          'o', 'p', 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(Expand(c.stream, 100, out), kLz3aDamagedStream) << c.name;
    }
}

TEST(Lz3aTest, RandomlyDamagedStreamsStayInBounds)
{
    std::mt19937 rng(20261231);
    std::vector<Bytes> streams;
    for (uint32_t seed = 0; seed < 8; ++seed)
        streams.push_back(Compress(TextLike(200 + seed * 700, seed)));
    streams.push_back(Compress(Bytes(3000, 'z')));

    int reported = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes stream = streams[rng() % streams.size()];
        switch (rng() % 4) {
        case 0: // flip a few bits, sparing the flag word so the items are decoded
            for (int k = 1 + int(rng() % 3); k > 0; --k)
                stream[4 + rng() % (stream.size() - 4)] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1: // cut short
            stream.resize(rng() % stream.size());
            break;
        case 2: // overwrite a run with noise
        {
            const size_t at = 4 + rng() % (stream.size() - 4);
            for (size_t i = at; i < stream.size() && i < at + 16; ++i)
                stream[i] = uint8_t(rng());
            break;
        }
        default: // noise behind a compressed flag word
            stream = RandomBytes(4 + rng() % 400, rng());
            stream[0] = stream[1] = stream[2] = stream[3] = 0;
            break;
        }
        // Exactly sized so that an overrun of one byte is caught.
        const uint32_t capacity = 1 + rng() % 6000;
        Bytes out(capacity);
        const int32_t n = ExpandLZ3a(stream.data(), uint32_t(stream.size()), out.data(), capacity);
        if (n < 0) {
            EXPECT_TRUE(n == kLz3aDamagedStream || n == kLz3aNoRoom) << n;
            ++reported;
        } else {
            EXPECT_LE(uint32_t(n), capacity);
        }
    }
    EXPECT_GT(reported, 0);
}

} // namespace
