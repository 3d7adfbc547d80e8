/*
 * Checks the LZSS coder three ways: by round trips, by damaged or undersized inputs, and against
 * an outside decoder. Seeded generators make text-like and noisy data, Compress turns it into a
 * stream, and ExpectRoundTrip expands that stream and compares it with the input. The last test
 * wraps streams in a small archive and has the lha program unpack them, so an error that coder and
 * expander share would still show.
 */
#include "framework/compression/Lzss.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& data)
{
    // Room for input that does not shrink: 5000 bytes of noise get 5000 + 1250 + 1024 = 7274.
    Bytes out(data.size() + data.size() / 4 + 1024);
    const int32_t n = CompressLZSS(data.data(), uint32_t(data.size()), out.data(), uint32_t(out.size()));
    EXPECT_GE(n, 0);
    // EXPECT_GE does not stop the test, so an error code must not become a huge size here; the
    // caller gets an empty stream instead.
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

Bytes RandomBytes(size_t n, uint32_t seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform
    // and a failure can be repeated.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b)
        x = uint8_t(rng());
    return b;
}

// Words repeated at varying distances, with runs and rare bytes: every code kind.
Bytes TextLike(size_t n, uint32_t seed)
{
    static const char* words[] = { "record ", "field ", "table ", "index ", "value ", "the ", "of ", "42 ", "\r",
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" };
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        if (rng() % 50 == 0) {
            b.push_back(uint8_t(rng()));
            continue;
        }
        const char* w = words[rng() % (sizeof words / sizeof *words)];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    }
    // The last word may run past n, so the surplus is cut off.
    b.resize(n);
    return b;
}

void ExpectRoundTrip(const Bytes& data, const char* what)
{
    const Bytes stream = Compress(data);
    // Streams are expected to end on a whole 4-byte boundary, whatever the input size.
    EXPECT_EQ(stream.size() % 4, 0u) << what << " " << data.size();
    // The buffer has no spare byte, and the 0xEE filling makes most positions left unwritten show
    // up in the comparison.
    Bytes out(data.size(), 0xEE);
    ASSERT_EQ(ExpandLZSS(stream.data(), uint32_t(stream.size()), out.data(), uint32_t(out.size())),
              int32_t(data.size()))
        << what << " " << data.size();
    ASSERT_EQ(out, data) << what << " " << data.size();
}

TEST(LzssCoder, RoundTripsEveryKindOfDataAtManyBlockSizes)
{
    std::vector<size_t> sizes;
    for (size_t n = 1; n <= 300; ++n)
        sizes.push_back(n);
    for (size_t n = 301; n < 32000; n += 997)
        sizes.push_back(n);
    sizes.insert(sizes.end(), { 8191, 8192, 8193, 16384, 31999, 32000, 100000 });
    // The smaller inputs are prefixes of these two buffers, so no entry in sizes may exceed
    // 100000.
    const Bytes text = TextLike(100000, 7);
    const Bytes noise = RandomBytes(100000, 9);
    for (size_t n : sizes) {
        ExpectRoundTrip(Bytes(text.begin(), text.begin() + long(n)), "text");
        ExpectRoundTrip(Bytes(noise.begin(), noise.begin() + long(n)), "noise");
        ExpectRoundTrip(Bytes(n, 0), "zeros");
    }
    // More codes than one block holds, copies at the dictionary's far end.
    Bytes far = RandomBytes(8192, 3);
    // The repeats come from a separate copy because a vector must not insert a range of itself.
    // Each byte of a repeat equals the one 8192 places before it.
    const Bytes again = far;
    far.insert(far.end(), again.begin(), again.end());
    far.insert(far.end(), again.begin(), again.end());
    ExpectRoundTrip(far, "far copies");
    ExpectRoundTrip(TextLike(400000, 11), "many blocks");
}

TEST(LzssCoder, ShrinksTextAndRefusesAnOutputThatDoesNotFit)
{
    const Bytes text = TextLike(32000, 5);
    const Bytes stream = Compress(text);
    EXPECT_LT(stream.size(), text.size() / 3);
    Bytes small(100);
    EXPECT_EQ(CompressLZSS(text.data(), uint32_t(text.size()), small.data(), uint32_t(small.size())), kLzssNoRoom);
    EXPECT_EQ(CompressLZSS(text.data(), 0, small.data(), uint32_t(small.size())), 0);
}

TEST(LzssCoder, DamagedStreamsAreRefusedWithoutTouchingOtherMemory)
{
    const Bytes text = TextLike(20000, 13);
    const Bytes stream = Compress(text);
    Bytes out(text.size());
    // Cut short at many lengths: refused, never a read past the stream (the
    // sanitizer build watches that).
    for (size_t cut = 0; cut + 8 < stream.size(); cut += 7)
        EXPECT_EQ(ExpandLZSS(stream.data(), uint32_t(cut), out.data(), uint32_t(out.size())), kLzssDamagedStream)
            << cut;
    // A byte flipped anywhere: refused, or expanded to exactly the size asked.
    std::mt19937 rng(1);
    for (int k = 0; k < 400; ++k) {
        Bytes bad = stream;
        // The mask lies between 1 and 255, never 0, so the chosen byte really changes.
        bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
        const int32_t r = ExpandLZSS(bad.data(), uint32_t(bad.size()), out.data(), uint32_t(out.size()));
        // Some changes still decode, to other text of the same length, so only the result code is
        // checked and not the content.
        EXPECT_TRUE(r == kLzssDamagedStream || r == int32_t(text.size()));
    }
    // Asked for more than the stream holds.
    Bytes longer(text.size() + 5000);
    EXPECT_EQ(ExpandLZSS(stream.data(), uint32_t(stream.size()), longer.data(), uint32_t(longer.size())),
              kLzssDamagedStream);
    // A copy before the start: one block, a copy symbol as the only code.
    const uint8_t before[] = { 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00 };
    Bytes four(4);
    EXPECT_EQ(ExpandLZSS(before, sizeof before, four.data(), 4), kLzssDamagedStream);
}

// --- An independent decoder ------------------------------------------------------------

uint16_t Crc16(const Bytes& data)
{
    // Bitwise CRC-16 with the reflected polynomial 0xA001 and a start value of 0; the single byte
    // 0x01 gives 0xC0C1.
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// Low byte first: the value 0x1234 with n = 2 appends 0x34, 0x12. n may be at most 4, since a
// shift by 32 is undefined.
void PutLittle(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A one-member archive of level 0 around the compressed stream.
Bytes Archive(const std::string& name, const Bytes& original, const Bytes& stream)
{
    Bytes h;
    const std::string method = "-lh5-";
    h.insert(h.end(), method.begin(), method.end());
    PutLittle(h, uint32_t(stream.size()), 4);
    PutLittle(h, uint32_t(original.size()), 4);
    PutLittle(h, 0x5A210000, 4); // a DOS time stamp
    h.push_back(0x20);
    h.push_back(0);
    h.push_back(uint8_t(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    // The checksum covers the expanded data, not the stream, so the tool can verify its own
    // output.
    PutLittle(h, Crc16(original), 2);
    uint8_t sum = 0;
    for (uint8_t b : h)
        sum = uint8_t(sum + b);
    // The size and sum bytes count neither themselves nor each other. The size must fit one byte:
    // the fixed fields take 22, so "text.txt" gives 30 and a name may have at most 233 characters.
    Bytes a { uint8_t(h.size()), sum };
    a.insert(a.end(), h.begin(), h.end());
    a.insert(a.end(), stream.begin(), stream.end());
    // A zero where the next header size would stand ends the archive.
    a.push_back(0);
    return a;
}

TEST(LzssCoder, AnArchiveToolExpandsItsStreams)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("lzss_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes joined = TextLike(70000, 17);
    const Bytes noise = RandomBytes(3000, 19);
    joined.insert(joined.end(), noise.begin(), noise.end());
    const std::vector<Case> cases = { { "text.txt", TextLike(32000, 21) },
                                      { "one.txt", Bytes { 'x' } },
                                      { "noise.bin", RandomBytes(5000, 23) },
                                      { "mixed.bin", joined } };
    for (const Case& c : cases) {
        const Bytes stream = Compress(c.data);
        const std::filesystem::path archive = folder / (std::string(c.name) + ".lzh");
        const Bytes a = Archive(c.name, c.data, stream);
        // The temporary stream closes at the end of this statement, so the archive is complete on
        // disk before the child starts.
        std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(a.data()), long(a.size()));
        const std::filesystem::path into = folder / (std::string("x_") + c.name);
        std::filesystem::create_directories(into);
        const pid_t pid = fork();
        if (pid == 0) {
            // The tool unpacks into its current directory, so the child moves there first. It
            // leaves through _exit, which skips the exit handlers and buffered output inherited
            // from the test process.
            if (chdir(into.c_str()) != 0)
                _exit(126);
            std::freopen("/dev/null", "w", stdout);
            execlp("lha", "lha", "xq", archive.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        // 127 comes from the child when execlp fails, so a missing tool is told apart from a
        // rejected stream.
        ASSERT_NE(WEXITSTATUS(status), 127) << "lha (the lhasa package) is not installed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        std::ifstream in(into / c.name, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. A file that
        // was not unpacked reads as empty and fails the comparison, as no case has empty data.
        const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, c.data) << c.name;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
