// The comment record's bytes: its fields in order, little-endian as written; a record
// written big-endian read by its tag; damaged bytes refused; the length limit.
#include "support/resources/CommentRecord.h"

#include "framework/core/VMemoryMgr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the expected bytes by shifts, so the result does not depend on the byte order of the
// machine running the test.
std::string Le(uint32_t v)
{
    return std::string { char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF) };
}
std::string Be(uint32_t v)
{
    return std::string { char(v >> 24 & 0xFF), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF) };
}

// The record is written through a handle stream of the memory manager.
class CommentRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The memory manager is global and is created only if none exists yet, so later tests
        // share it.
        if (!gMemoryMgr)
            CreateMemoryMgr();
    }
};

TEST_F(CommentRecordTest, TheFieldsInOrderLittleEndianAndReadBack)
{
    CommentRecord r;
    r.text = "Adds #N";
    r.styles = std::string("\x01\x02\x03", 3);
    r.selectionStart = 2;
    r.selectionEnd = 5;
    std::string bytes;
    ASSERT_TRUE(EncodeCommentRecord(r, bytes));
    // Eight 4-byte values surround the two variable parts, which are stored without padding. Here
    // that makes 32 + 7 + 3 = 42 bytes.
    const std::string expected = Le(kCommentRecordTag) + Le(128) + Le(7) + "Adds #N" + Le(3) + r.styles + Le(0) +
                                 Le(0) + Le(2) + Le(5);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.substr(0, 4), "OCEH") << "the tag 'HECO' as a little-endian value";
    CommentRecord back;
    ASSERT_TRUE(DecodeCommentRecord(bytes.data(), int32_t(bytes.size()), back));
    EXPECT_EQ(back.text, r.text);
    EXPECT_EQ(back.styles, r.styles);
    EXPECT_EQ(back.selectionStart, 2);
    EXPECT_EQ(back.selectionEnd, 5);
}

TEST_F(CommentRecordTest, ABigEndianRecordIsReadByItsTagAndDamagedOnesAreRefused)
{
    // The same layout with each value's bytes reversed. The tag then reads the other way round,
    // which tells the decoder to swap the rest.
    const std::string big = Be(kCommentRecordTag) + Be(128) + Be(2) + "Hi" + Be(0) + Be(0) + Be(0) + Be(1) + Be(2);
    CommentRecord r;
    ASSERT_TRUE(DecodeCommentRecord(big.data(), int32_t(big.size()), r));
    EXPECT_EQ(r.text, "Hi");
    EXPECT_EQ(r.selectionEnd, 2);

    struct Case {
        const char* why;
        std::string bytes;
    };
    // Each case breaks one rule. The second claims 50 bytes of text but has 5. The third has a
    // length of -16 when read as signed, with enough bytes after it that the record is not refused
    // merely for being short. The last ends after seven values, 28 bytes, so the selection's end
    // is absent.
    const Case cases[] = {
        { "no tag", "plain comment text, not a record at all" },
        { "cut in its text", Le(kCommentRecordTag) + Le(128) + Le(50) + "short" },
        { "a negative length", Le(kCommentRecordTag) + Le(128) + Le(0xFFFFFFF0u) + std::string(40, '\0') },
        { "no selection", Le(kCommentRecordTag) + Le(128) + Le(0) + Le(0) + Le(0) + Le(0) + Le(0) },
    };
    for (const Case& c : cases) {
        CommentRecord out;
        // Filled beforehand to show that a refused record leaves the caller's text as it was.
        out.text = "kept";
        EXPECT_FALSE(DecodeCommentRecord(c.bytes.data(), int32_t(c.bytes.size()), out)) << c.why;
        EXPECT_EQ(out.text, "kept") << c.why;
    }
}

TEST_F(CommentRecordTest, ARecordOf32767BytesOrMoreIsNotMade)
{
    CommentRecord r;
    // The fixed values take 32 bytes, so this text brings the record to one byte under the limit:
    // 32766 is still accepted, and one more character makes it 32767.
    r.text.assign(size_t(kCommentRecordLimit - 32 - 1), 'x');
    std::string bytes;
    ASSERT_TRUE(EncodeCommentRecord(r, bytes));
    EXPECT_EQ(bytes.size(), size_t(kCommentRecordLimit - 1));
    r.text += 'x';
    // Emptied first, so the last check proves that a refused record writes nothing to the output.
    bytes.clear();
    EXPECT_FALSE(EncodeCommentRecord(r, bytes)) << "32767 bytes";
    EXPECT_TRUE(bytes.empty());
}

} // namespace
