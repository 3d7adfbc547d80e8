// Damaged token streams fed to every reader of tokenised code. Line handles are sized
// exactly to their bytes, so under the address sanitizer any read past a line fails
// the run; the readers must also always come to the end of the statement.
#include "language/runtime/TokenisedCode.h"

#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A valid line with every kind of token, the seed of the mutations.
std::vector<uint8_t> SeedLine()
{
    TokenLineBuilder b;
    b.Named(kTokLocalVariable, "vLocalName")
        .Kind(kTokOpenBrace)
        .Long(7)
        .Kind(kTokCloseBrace)
        .Kind(kTokAssign)
        .Field(12, 3, {1, 2, 3})
        .Operator(1)
        .Real(3.25)
        .Operator(2)
        .Alpha("some text")
        .Command(41)
        .Kind(kTokOpenParen)
        .Parameter(1)
        .Kind(kTokSeparator)
        .Date(1, 2, 2003)
        .Kind(kTokSeparator)
        .Long8(-9)
        .Kind(kTokCloseParen)
        .Named(kTokNamedConstant, "\x02\x01\x00\x02\x00")
        .Text(kTokComment, "a comment of some length");
    Handle line = b.Take();
    // Only the header and the used token bytes are copied. The spare bytes of a built line stay
    // out, so in an exact handle the first byte past the tokens is already out of bounds.
    std::vector<uint8_t> bytes(*line, *line + kLineHeaderSize + LineTokenLength(line));
    TbHandleDispose(line);
    return bytes;
}

// The size has no slack, unlike a line from the builders. An empty vector gives a handle of zero
// bytes and skips the copy, as data() may then be null. The caller disposes of the handle.
Handle ExactHandle(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Applies one to four changes, each to the result of the one before. A cut may already have left
// the line shorter than its header, or empty, so the cases that index into it check the size
// first.
void Mutate(std::vector<uint8_t>& bytes, std::mt19937& rng)
{
    std::uniform_int_distribution<int> what(0, 5);
    int n = 1 + int(rng() % 4);
    for (int i = 0; i < n; ++i) {
        switch (what(rng)) {
        case 0: // a random byte anywhere
            if (!bytes.empty())
                bytes[rng() % bytes.size()] = uint8_t(rng());
            break;
        case 1: // a length byte or count made large
            if (bytes.size() > kLineHeaderSize)
                bytes[kLineHeaderSize + rng() % (bytes.size() - kLineHeaderSize)] = uint8_t(0x80 | rng());
            break;
        case 2: { // the length field past the handle, or negative
            int16_t length = int16_t(rng() % 3 == 0 ? -int(rng() % 5) : int(rng() % 2000));
            if (bytes.size() >= 4)
                std::memcpy(bytes.data() + kLineLengthOffset, &length, 2);
            break;
        }
        case 3: // cut the line short
            // The remainder runs from 0 to the present size, so the line may vanish or stay whole.
            // The added 1 keeps the divisor from being zero.
            bytes.resize(rng() % (bytes.size() + 1));
            break;
        case 4: // an odd-placed kind byte
            if (bytes.size() > kLineHeaderSize + 1)
                bytes[kLineHeaderSize + 1 + rng() % (bytes.size() - kLineHeaderSize - 1)] = uint8_t(rng() % 40);
            break;
        default: // the token area as random bytes of kinds
            // Steps of two hit the even offsets from the header, where the seed's tokens begin.
            // The values 0 to 39 include invalid kinds such as 10 and 37.
            for (size_t k = kLineHeaderSize; k < bytes.size(); k += 2)
                if (rng() % 8 == 0)
                    bytes[k] = uint8_t(rng() % 40);
            break;
        }
    }
}

// Reads from position 0 until an end token leaves the position where it was. An end token that
// moved it came from an invalid kind, and the walk goes on behind it. A failed ASSERT returns from
// this function only, so callers must check HasFatalFailure.
template <typename Reader>
void WalkToTheEnd(Handle line, Reader read)
{
    int16_t position = 0;
    int steps = 0;
    while (true) {
        int16_t before = position;
        uint8_t kind = read(line, &position);
        ASSERT_LE(++steps, 40000) << "the readers always reach the end of the statement";
        if (kind == kTokEnd && position == before)
            break;
        ASSERT_GT(position, before) << "a token that is read advances";
    }
}

TEST(TokenReaderFuzzTest, DamagedLinesEndTheStatementWithoutReadingPastThem)
{
    const std::vector<uint8_t> seed = SeedLine();
    std::mt19937 rng(20261231);
    uint32_t live = TbHandleCountLive();
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bytes = seed;
        Mutate(bytes, rng);
        Handle line = ExactHandle(bytes);
        uint8_t buffer[kTokenBufferSize];
        WalkToTheEnd(line, [&](Handle l, int16_t* p) { return ReadLineToken(l, buffer, p); });
        WalkToTheEnd(line, [&](Handle l, int16_t* p) { return ReadOldLineToken(l, buffer, p); });
        WalkToTheEnd(line, [&](Handle l, int16_t* p) {
            const uint8_t* token;
            uint8_t kind = PeekLineToken(l, &token, p);
            // The volatile copy forces a load through the returned pointer, so a pointer outside
            // the line is caught for the end token as well.
            volatile uint8_t first = token[0];
            (void)first;
            return kind;
        });
        FirstTokenKind(line);
        // A damaged line may convert to null. Otherwise the result is a separate handle that must
        // be readable in the current format.
        if (Handle converted = ConvertOldLine(line)) {
            WalkToTheEnd(converted, [&](Handle l, int16_t* p) { return ReadLineToken(l, buffer, p); });
            TbHandleDispose(converted);
        }
        TbHandleDispose(line);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(TbHandleCountLive(), live);
}

TEST(TokenReaderFuzzTest, DamagedCodeResourcesAreRefusedOrReadWhole)
{
    // Eight zero bytes, then the count, stored negated: -3 for three lines. Each line follows as a
    // 16-bit size and that many bytes.
    std::vector<uint8_t> resource(10, 0);
    int16_t count = -3;
    std::memcpy(resource.data() + 8, &count, 2);
    const std::vector<uint8_t> line = SeedLine();
    for (int i = 0; i < 3; ++i) {
        int16_t size = int16_t(line.size());
        resource.insert(resource.end(), reinterpret_cast<uint8_t*>(&size), reinterpret_cast<uint8_t*>(&size) + 2);
        resource.insert(resource.end(), line.begin(), line.end());
    }
    std::mt19937 rng(7);
    uint32_t live = TbHandleCountLive();
    for (int round = 0; round < 5000; ++round) {
        std::vector<uint8_t> bytes = resource;
        for (int k = 0; k < 3; ++k)
            bytes[rng() % bytes.size()] = uint8_t(rng());
        // The remainder is below the size, so this cut removes at least one byte and may leave
        // none.
        if (rng() % 4 == 0)
            bytes.resize(rng() % bytes.size());
        Handle data = ExactHandle(bytes);
        MethodCode code;
        OSErr err = ParseMethodCode(*data, int32_t(bytes.size()), &code);
        if (err == noErr) {
            uint8_t buffer[kTokenBufferSize];
            // The lines belong to the parsed code and go with DisposeMethodCode, so they are not
            // disposed of one by one.
            for (int32_t i = 0; i < MethodLineCount(code); ++i)
                WalkToTheEnd(MethodLine(code, i), [&](Handle l, int16_t* p) { return ReadLineToken(l, buffer, p); });
            DisposeMethodCode(&code);
        } else {
            EXPECT_EQ(code.lines, nullptr);
        }
        TbHandleDispose(data);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(TbHandleCountLive(), live);
}

} // namespace
