/*
 * Checks the reading, writing and conversion of token lines, and the parsing of whole code
 * resources, against bytes and sizes worked out by hand. Lines come from raw bytes or from the
 * builders and are then walked with a position that the readers move: ReadLineToken copies a token
 * into a buffer, PeekLineToken hands back a pointer. A test disposes of the lines it makes,
 * because the first fixture compares the count of live handles before and after. The last two
 * tests send methods through a resource file in big-endian order, while the raw bytes elsewhere
 * are in little-endian memory order.
 */
#include "language/runtime/TokenisedCode.h"

#include "host/Extended80.h"
#include "language/runtime/LanguageValue.h"
#include "framework/memory/LastError.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A handle left over by a test shows up in TearDown as a changed count. A test that leaves early
// through a failed ASSERT may therefore report a second failure here.
class TokenisedCodeTest : public ::testing::Test {
protected:
    void SetUp() override { fLive = TbHandleCountLive(); }
    void TearDown() override { EXPECT_EQ(TbHandleCountLive(), fLive); }
    uint32_t fLive = 0;
};

// A line built byte by byte: the header, then the given token bytes.
Handle RawLine(const std::vector<uint8_t>& tokens, int16_t lengthField)
{
    // The handle is zeroed and includes the spare bytes, so what follows the tokens reads as 0.
    // The length field is a separate argument because some tests need it to disagree with the real
    // number of token bytes.
    Handle line = TbHandleNewZeroed(int32_t(kLineHeaderSize + tokens.size() + kLineSpare));
    std::memcpy(*line + kLineLengthOffset, &lengthField, 2);
    if (!tokens.empty())
        std::memcpy(*line + kLineHeaderSize, tokens.data(), tokens.size());
    return line;
}
Handle RawLine(const std::vector<uint8_t>& tokens) { return RawLine(tokens, int16_t(tokens.size())); }

// Lays out the kind, a zero byte, the name length, then the characters from byte 3. The size is
// the caller's choice, which allows both the tight current form and the wider old one, but it must
// be at least 3 plus the name length or the copy overruns the vector.
std::vector<uint8_t> Named(uint8_t kind, const std::string& name, int32_t size)
{
    std::vector<uint8_t> t(size_t(size), 0);
    t[0] = kind;
    t[2] = uint8_t(name.size());
    std::memcpy(t.data() + 3, name.data(), name.size());
    return t;
}

// Sizes are rounded up to even: a string of 4 takes 5 + 4 = 9, so 10 bytes, the same as a string
// of 5. A field takes 8 bytes and 2 for each step, so six steps need 20 and do not fit in 12.
// Results below 1 are refusals: 0 for an invalid kind, -1 for a token that does not fit its area,
// -2 for a constant type that code does not use.
TEST_F(TokenisedCodeTest, TokenSizesByKind)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> token;
        int32_t size;
    } cases[] = {
        {"string constant of 4", {2, 0, 0, 0, 4, 'a', 'b', 'c', 'd', 0}, 10},
        {"string constant of 5", {2, 0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e'}, 10},
        {"real constant", std::vector<uint8_t>{2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 14},
        {"long constant", {2, 0, 9, 0, 1, 0, 0, 0}, 8},
        {"eight-byte constant", std::vector<uint8_t>(12, 0), -1},
        {"field with two steps", {3, 0, 1, 0, 1, 0, 2, 0, 4, 0, 5, 0}, 12},
        {"field with six steps is damaged", {3, 0, 1, 0, 1, 0, 6, 0, 4, 0, 5, 0}, -1},
        {"variable of 4", Named(9, "abcd", 8), 8},
        {"variable of 5", Named(26, "abcde", 8), 8},
        {"operator", {0, 0, 3, 0}, 4},
        {"If", {16, 0}, 2},
        {"kind 10 is not valid", {10, 0}, 0},
        {"kind 37 is not valid", {37, 0}, 0},
        {"a constant of type 2 does not occur", {2, 0, 2, 0, 0, 0}, -2},
        {"a name running past the token area", {9, 0, 200, 'a'}, -1},
    };
    // The eight-byte constant starts as 12 zeros with a dummy size and is completed here: kind 2,
    // type 25, and 4 + 8 = 12 bytes expected.
    cases[4].token[0] = 2;
    cases[4].token[2] = 25;
    cases[4].size = 12;
    for (const Case& c : cases)
        EXPECT_EQ(TokenSize(c.token.data(), int32_t(c.token.size())), c.size) << c.what;
}

TEST_F(TokenisedCodeTest, EmptyLineReadsTheEndTokenAndStays)
{
    Handle line = NewTokenLine();
    int16_t position = 0;
    uint8_t buffer[kTokenBufferSize];
    // Two passes show that reading the end is repeatable: neither reader moves the position, and
    // peeking still gives a pointer to a readable end token.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ReadLineToken(line, buffer, &position), kTokEnd);
        EXPECT_EQ(position, 0);
        const uint8_t* token;
        EXPECT_EQ(PeekLineToken(line, &token, &position), kTokEnd);
        EXPECT_EQ(token[0], kTokEnd);
    }
    EXPECT_EQ(FirstTokenKind(line), kTokEnd);
    TbHandleDispose(line);
}

// The token is 5 bytes of head and 255 of text, 260 in all. The copy stops at 88 bytes, and the
// 0xEE bytes behind the buffer reveal one too many. The position must still move by the full 260,
// or the next read would start inside the text instead of at the If.
TEST_F(TokenisedCodeTest, LongCommentCopiesEightyEightBytesAndAdvancesWhole)
{
    std::vector<uint8_t> comment(260, 'c');
    comment[0] = kTokComment;
    comment[1] = 0;
    comment[2] = comment[3] = 0;
    comment[4] = 255;
    comment.push_back(kTokIf);
    comment.push_back(0);
    Handle line = RawLine(comment);
    uint8_t buffer[kTokenBufferSize + 8];
    std::memset(buffer, 0xEE, sizeof buffer);
    int16_t position = 0;
    EXPECT_EQ(ReadLineToken(line, buffer, &position), kTokComment);
    EXPECT_EQ(position, 260);
    EXPECT_EQ(buffer[kTokenBufferSize - 1], 'c');
    EXPECT_EQ(buffer[kTokenBufferSize], 0xEE) << "the buffer holds 88 bytes";
    EXPECT_EQ(ReadLineToken(line, buffer, &position), kTokIf);
    TbHandleDispose(line);
}

TEST_F(TokenisedCodeTest, RealConstantsAreStoredAsBigEndianExtended)
{
    const double value = -1234.0625;
    TokenLineBuilder builder;
    builder.Real(value).Operator(1).Real(0.1);
    ASSERT_TRUE(builder.ok());
    Handle line = builder.Take();
    EXPECT_EQ(LineTokenLength(line), 14 + 4 + 14);
    uint8_t expected[10];
    HostDoubleToExtended80(value, expected, Extended80Order::BigEndian);
    EXPECT_EQ(std::memcmp(*line + kLineHeaderSize + 4, expected, 10), 0);
    // 1234.0625 lies between 2 to the 10th and 2 to the 11th, so the biased exponent is 16383 + 10
    // = 0x4009. With the sign bit that is 0xC009, whose high byte comes first.
    EXPECT_EQ(uint8_t((*line)[kLineHeaderSize + 4]), 0xC0) << "sign and exponent first";

    int16_t position = 0;
    uint8_t buffer[kTokenBufferSize];
    ASSERT_EQ(ReadLineToken(line, buffer, &position), kTokConstant);
    double read;
    std::memcpy(&read, buffer + 4, 8);
    EXPECT_EQ(read, value);
    position = 0;
    const uint8_t* token;
    // Peeking also yields an 8-byte double at offset 4, though the line holds ten extended bytes
    // there. For a real, the pointer therefore cannot lead to the line's own bytes.
    ASSERT_EQ(PeekLineToken(line, &token, &position), kTokConstant);
    std::memcpy(&read, token + 4, 8);
    EXPECT_EQ(read, value);
    EXPECT_EQ(PeekLineToken(line, &token, &position), kTokOperator);
    ASSERT_EQ(PeekLineToken(line, &token, &position), kTokConstant);
    std::memcpy(&read, token + 4, 8);
    // Exact equality holds for 0.1 too, because the 64-bit significand of the extended form has
    // room for all 53 bits of a double.
    EXPECT_EQ(read, 0.1);
    EXPECT_EQ(PeekLineToken(line, &token, &position), kTokEnd);
    TbHandleDispose(line);
}

// Kind 10 reports the end yet moves the position by 2, so a further read finds the If behind it. A
// caller has to stop on the kind, not on an unchanged position.
TEST_F(TokenisedCodeTest, InvalidKindsEndTheStatementTwoBytesOn)
{
    Handle line = RawLine({10, 0, 16, 0});
    int16_t position = 0;
    uint8_t buffer[kTokenBufferSize];
    EXPECT_EQ(ReadLineToken(line, buffer, &position), kTokEnd);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(ReadLineToken(line, buffer, &position), kTokIf);
    TbHandleDispose(line);
}

TEST_F(TokenisedCodeTest, DamagedTokensNeverReadPastTheLine)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> tokens;
        int16_t lengthField;
    } cases[] = {
        {"name longer than the area", {9, 0, 40, 'a', 'b', 'c'}, 6},
        {"field count past the area", {3, 0, 1, 0, 1, 0, 5, 0}, 8},
        {"length field past the handle", {16, 0, 9, 0, 3}, 400},
        {"constant type not in code", {2, 0, 3, 0, 0, 0, 16, 0}, 8},
    };
    for (const Case& c : cases) {
        Handle line = RawLine(c.tokens, c.lengthField);
        int16_t position = 0;
        uint8_t buffer[kTokenBufferSize];
        int guard = 0;
        uint8_t kind;
        // The guard ends the loop after ten tokens if a reader never reports the end.
        while ((kind = ReadLineToken(line, buffer, &position)) != kTokEnd && ++guard < 10) {
        }
        EXPECT_EQ(kind, kTokEnd) << c.what;
        EXPECT_LE(position, TbHandleGetSize(line) - kLineHeaderSize) << c.what;
        // Unlike after an invalid kind, reading does not resume behind a damaged token: in the
        // last case an If follows the bad constant and must not be returned.
        EXPECT_EQ(ReadLineToken(line, buffer, &position), kTokEnd) << c.what << ": the statement stays ended";
        TbHandleDispose(line);
    }
}

// Old tokens give names a wider, padded field, and conversion shrinks them to 3 bytes plus the
// name, rounded up to even. Here vCustomer goes from 14 to 12, abc from 8 to 6 and Method from 18
// to 10, while the assignment and the operator keep 2 and 4 bytes.
TEST_F(TokenisedCodeTest, OldFormatLinesConvertToTheCurrentSizes)
{
    std::vector<uint8_t> tokens;
    auto add = [&](const std::vector<uint8_t>& t) { tokens.insert(tokens.end(), t.begin(), t.end()); };
    add(Named(kTokProcessVariable, "vCustomer", 14));
    add({kTokAssign, 0});
    add(Named(kTokLocalVariable, "abc", 8));
    add({0, 0, 1, 0});
    add(Named(kTokMethodCall, "Method", 18));
    Handle old = RawLine(tokens);
    // Marks two places in the header, to show below that conversion carries it over. The old line
    // is not consumed, so both handles are disposed of at the end.
    int16_t mark = -3;
    std::memcpy(*old, &mark, 2);
    (*old)[8] = 0x5A;

    int16_t position = 0;
    uint8_t buffer[kTokenBufferSize];
    ASSERT_EQ(ReadOldLineToken(old, buffer, &position), kTokProcessVariable);
    EXPECT_EQ(position, 14);

    Handle line = ConvertOldLine(old);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(LineTokenLength(line), 12 + 2 + 6 + 4 + 10);
    int16_t copied;
    std::memcpy(&copied, *line, 2);
    EXPECT_EQ(copied, -3);
    EXPECT_EQ((*line)[8], 0x5A);
    position = 0;
    std::vector<uint8_t> kinds;
    for (uint8_t k; (k = ReadLineToken(line, buffer, &position)) != kTokEnd;) {
        kinds.push_back(k);
        if (k == kTokLocalVariable) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 3), buffer[2]), "abc");
        }
    }
    EXPECT_EQ(kinds, (std::vector<uint8_t>{kTokProcessVariable, kTokAssign, kTokLocalVariable, kTokOperator,
                                           kTokMethodCall}));
    TbHandleDispose(old);
    TbHandleDispose(line);
}

TEST_F(TokenisedCodeTest, AppendingThatCannotGrowLeavesTheLineAsItWas)
{
    Handle line = NewTokenLine();
    uint8_t invalid[2] = {10, 0};
    EXPECT_FALSE(AppendLineToken(line, invalid));
    uint8_t keyword[2] = {kTokWhile, 0};
    ASSERT_TRUE(AppendLineToken(line, keyword));
    EXPECT_EQ(TbHandleGetSize(line), kLineHeaderSize + 2 + kLineSpare);
    std::vector<uint8_t> before(*line, *line + TbHandleGetSize(line));
    uint64_t budget = TbArenaGetBudget();
    // With the budget set to what is already in use, the line cannot grow for the 260-byte
    // comment. The snapshot covers header, tokens and spare, so a length field updated before the
    // failed resize would show. Budget and move switch are put back before the checks, so that a
    // failure cannot carry them into later tests.
    TbArenaSetBudget(TbArenaBytesInUse());
    std::vector<uint8_t> comment(260, 'x');
    comment[0] = kTokComment;
    comment[4] = 255;
    TbHandleSetMoveOnResize(true);
    EXPECT_FALSE(AppendLineToken(line, comment.data()));
    TbHandleSetMoveOnResize(false);
    TbArenaSetBudget(budget);
    EXPECT_EQ(LastError(), -108);
    EXPECT_EQ(std::vector<uint8_t>(*line, *line + TbHandleGetSize(line)), before);
    TbHandleDispose(line);
}

TEST_F(TokenisedCodeTest, OldFormatHasNoNamedConstants)
{
    Handle line = RawLine(Named(kTokNamedConstant, "kOne", 8));
    int16_t position = 0;
    uint8_t buffer[kTokenBufferSize];
    EXPECT_EQ(ReadOldLineToken(line, buffer, &position), kTokEnd);
    // The old reader may have moved the position, so the second reader needs it back at the start
    // of the same bytes.
    position = 0;
    EXPECT_EQ(ReadLineToken(line, buffer, &position), kTokNamedConstant);
    TbHandleDispose(line);
}

// Each token is 3 + 31 = 34 bytes, so 40 of them make 1360. While the line is being written its
// size stays a multiple of the step, with room for the header, the tokens and the margin.
TEST_F(TokenisedCodeTest, BufferedWriterGrowsInStepsAndShrinksWhenDone)
{
    Handle line = NewBufferedLine();
    std::string name(31, 'n');
    uint8_t token[kTokenBufferSize] = {kTokProcessVariable, 0, 31};
    std::memcpy(token + 3, name.data(), 31);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(AppendLineTokenBuffered(line, token));
    EXPECT_EQ(TbHandleGetSize(line) % kBufferedLineStep, 0);
    EXPECT_GE(TbHandleGetSize(line), kLineHeaderSize + 40 * 34 + kBufferedLineMargin);
    FinishBufferedLine(line);
    // The header has no term of its own here: after the shrink, the margin has to cover it.
    EXPECT_EQ(TbHandleGetSize(line), 40 * 34 + kBufferedLineMargin);
    EXPECT_EQ(FirstTokenKind(line), kTokProcessVariable);
    int16_t first;
    std::memcpy(&first, *line, 2);
    EXPECT_EQ(first, 0);
    TbHandleDispose(line);
}

// A line is stored whole, spare bytes and all: nothing of it may be left unwritten.
TEST_F(TokenisedCodeTest, TheBytesPastTheTokensOfABuiltLineAreZero)
{
    uint8_t token[kTokenBufferSize] = {kTokConstant, 0, kLvLong, 0, 7, 0, 0, 0};
    for (bool buffered : {false, true}) {
        Handle line = buffered ? NewBufferedLine() : NewTokenLine();
        // 200 tokens of 8 bytes make 1600, enough to force growth, so bytes gained by resizing are
        // checked as well as the first ones.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(buffered ? AppendLineTokenBuffered(line, token) : AppendLineToken(line, token));
        if (buffered)
            FinishBufferedLine(line);
        int16_t length;
        std::memcpy(&length, *line + kLineLengthOffset, 2);
        ASSERT_EQ(length, 200 * 8);
        const int32_t size = TbHandleGetSize(line);
        // Without any spare bytes the loop below would check nothing and pass.
        ASSERT_GT(size, kLineHeaderSize + length);
        for (int32_t at = kLineHeaderSize + length; at < size; ++at)
            ASSERT_EQ(uint8_t((*line)[at]), 0) << (buffered ? "buffered" : "plain") << " line, byte " << at;
        TbHandleDispose(line);
    }
}

// Both resources announce two lines and go wrong at the second, after a first entry of two bytes.
// Nothing is disposed of here, so whatever the parser allocated before failing must be gone again,
// or the fixture's count differs. The error is reset before each call so that -1 can only come
// from that call.
TEST_F(TokenisedCodeTest, DamagedCodeResourcesFreeWhatWasRead)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a line of size 0", {0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 2, 0, 'a', 'b', 0, 0}},
        {"a line running past the end", {0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 2, 0, 'a', 'b', 9, 0, 'c'}},
    };
    for (const Case& c : cases) {
        MethodCode code;
        SetLastError(0);
        EXPECT_EQ(ParseMethodCode(c.bytes.data(), int32_t(c.bytes.size()), &code), -1) << c.what;
        EXPECT_EQ(LastError(), -1) << c.what;
        EXPECT_EQ(code.lines, nullptr) << c.what;
    }
}

// The stored resource as another program writes it: big-endian numbers, reals as
// 80-bit extended, in a real resource file read back through the storage layer.
class StoredMethodCodeTest : public pseudotest::StorageFixture {};

// The cast to unsigned comes before the shift, so a negative value keeps its two's complement
// bytes: -2 gives FF FE.
void Put16BE(std::vector<uint8_t>& b, int16_t v)
{
    b.push_back(uint8_t(uint16_t(v) >> 8));
    b.push_back(uint8_t(v));
}

TEST_F(StoredMethodCodeTest, ResourceInTheFileOrderReadsAsTokens)
{
    // Line 1: vTotal := 2.5 + 70000   Line 2: command 41 (a parameter)
    std::vector<uint8_t> line1 = {kTokProcessVariable, 0, 6, 'v', 'T', 'o', 't', 'a', 'l', 0, kTokAssign, 0,
                                  kTokConstant, 0, kLvReal, 0};
    uint8_t real[10];
    HostDoubleToExtended80(2.5, real, Extended80Order::BigEndian);
    line1.insert(line1.end(), real, real + 10);
    // 70000 is 0x00011170, written high byte first.
    line1.insert(line1.end(), {kTokOperator, 0, 1, 0, kTokConstant, 0, kLvLong, 0, 0x00, 0x01, 0x11, 0x70});
    std::vector<uint8_t> line2 = {kTokCommand, 0, 0x00, 0x29, kTokOpenParen, 0, kTokParameter, 0, 0x00, 0x01,
                                  kTokCloseParen, 0};
    // The four leading numbers, 1 to 4, differ from each other, so the byte comparison at the end
    // shows if one is lost, moved or left in the wrong order.
    std::vector<uint8_t> resource = {0, 1, 0, 2, 0, 3, 0, 4};
    Put16BE(resource, -2);
    for (const auto* tokens : {&line1, &line2}) {
        // The stored size counts 16 header bytes, the tokens and 2 spare bytes: 38 + 18 = 56 for
        // the first line, 12 + 18 = 30 for the second.
        Put16BE(resource, int16_t(tokens->size() + 18));
        std::vector<uint8_t> header(16, 0);
        // Low byte of the big-endian length at header bytes 2 and 3. One byte is enough as both
        // lines are under 256.
        header[3] = uint8_t(tokens->size());
        resource.insert(resource.end(), header.begin(), header.end());
        resource.insert(resource.end(), tokens->begin(), tokens->end());
        resource.insert(resource.end(), {0, 0});
    }
    std::string path = PathOf("Code.7QR");
    testsupport::WriteFileBytes(path, pseudotest::ImageBuilder(true).Build({{"CC7Q"_os, 7, resource}}));
    int16_t ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_NE(ref, 0);
    Handle stored = PseudoGet1Resource("CC7Q"_os, 7);
    ASSERT_NE(stored, nullptr);

    MethodCode code;
    ASSERT_EQ(ParseMethodCode(*stored, TbHandleGetSize(stored), &code), noErr);
    EXPECT_EQ(code.count, -2);
    ASSERT_EQ(MethodLineCount(code), 2);
    int16_t position = 0;
    uint8_t buffer[kTokenBufferSize];
    Handle first = MethodLine(code, 0);
    ASSERT_EQ(ReadLineToken(first, buffer, &position), kTokProcessVariable);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 3), buffer[2]), "vTotal");
    EXPECT_EQ(ReadLineToken(first, buffer, &position), kTokAssign);
    ASSERT_EQ(ReadLineToken(first, buffer, &position), kTokConstant);
    double d;
    std::memcpy(&d, buffer + 4, 8);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(ReadLineToken(first, buffer, &position), kTokOperator);
    ASSERT_EQ(ReadLineToken(first, buffer, &position), kTokConstant);
    int32_t n;
    std::memcpy(&n, buffer + 4, 4);
    EXPECT_EQ(n, 70000);
    const uint8_t* token;
    // The position belongs to one line only and must go back to 0 before another is read.
    position = 0;
    ASSERT_EQ(PeekLineToken(MethodLine(code, 1), &token, &position), kTokCommand);
    int16_t command;
    std::memcpy(&command, token + 2, 2);
    EXPECT_EQ(command, 41);

    // Written back in the file's order, the bytes are those another program wrote.
    Handle written = StoredMethodCode(code, true);
    ASSERT_NE(written, nullptr);
    std::vector<uint8_t> back(*written, *written + TbHandleGetSize(written));
    EXPECT_EQ(testsupport::ByteDiff(resource, back), "");
    TbHandleDispose(written);
    DisposeMethodCode(&code);
    PseudoCloseResFile(ref, false);
}

// Writes four lines with builders, stores them in a new file, reopens it and compares. The values
// include a long beyond 32 bits and a real of 1e100, so a narrowing on the way would show.
TEST_F(StoredMethodCodeTest, BuiltCodeSurvivesAFileRoundTrip)
{
    MethodCodeBuilder builder;
    TokenLineBuilder line;
    builder.AddLine(line.Named(kTokLocalVariable, "vI").Kind(kTokAssign).Long8(-5000000000LL));
    builder.AddLine(line.Kind(kTokFor).Kind(kTokOpenParen).Named(kTokLocalVariable, "vI").Kind(kTokSeparator).Long(1)
                        .Kind(kTokSeparator).Real(1e100).Kind(kTokCloseParen));
    builder.AddLine(line.Field(3, 2, {1, 4}).Kind(kTokAssign).Alpha("text").Operator(1).Date(31, 12, 2026));
    builder.AddLine(line.Kind(kTokEndFor));
    MethodCode code = builder.Take();
    ASSERT_EQ(code.count, -4);
    Handle stored = StoredMethodCode(code, true);
    ASSERT_NE(stored, nullptr);

    std::string path = PathOf("Built.7QR");
    int16_t ref = PseudoCreateResFileByPath(path.c_str(), "RSRC"_os, "7Q7Q"_os);
    ASSERT_NE(ref, 0);
    // The storage layer converts to the file's order itself: hand it memory order.
    Handle memoryOrder = StoredMethodCode(code, false);
    // Once added, this handle is left to the resource file; the one in file order is not added and
    // is disposed of below.
    ASSERT_EQ(PseudoAddResource(memoryOrder, "CC7Q"_os, 9), noErr);
    ASSERT_EQ(PseudoCloseResFile(ref, true), noErr);
    ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_NE(ref, 0);
    Handle again = PseudoGet1Resource("CC7Q"_os, 9);
    ASSERT_NE(again, nullptr);
    MethodCode reread;
    ASSERT_EQ(ParseMethodCode(*again, TbHandleGetSize(again), &reread), noErr);
    ASSERT_EQ(MethodLineCount(reread), 4);
    for (int32_t i = 0; i < 4; ++i) {
        Handle a = MethodLine(code, i), b = MethodLine(reread, i);
        // Equal lengths are required first, since the comparison uses the length of one line to
        // read both. Spare bytes are not compared.
        ASSERT_EQ(LineTokenLength(a), LineTokenLength(b)) << i;
        EXPECT_EQ(std::memcmp(*a, *b, size_t(kLineHeaderSize + LineTokenLength(a))), 0) << i;
    }
    TbHandleDispose(stored);
    DisposeMethodCode(&code);
    DisposeMethodCode(&reread);
    PseudoCloseResFile(ref, false);
}

} // namespace
