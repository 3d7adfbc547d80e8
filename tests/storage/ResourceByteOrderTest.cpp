/*
 * Converts resource bytes between file order and host order, type by type, and compares them with
 * bytes worked out by hand. In the round trips, FromFileOrder must make big-endian samples
 * readable with TbReadLE16 and TbReadLE32, and ToFileOrder must bring the stored bytes back. Two
 * results are watched apart: the return value says whether a rule took the resource, the error
 * flag whether a walk ran out of data or could not go on. Templates and flag outlive a single
 * test, so the fixture resets both first.
 */
#include "storage/ResourceByteOrder.h"

#include "storage/ByteSwapTemplates.h"
#include "support/resources/ElementLists.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class ResourceByteOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnloadByteSwapTemplates();
        SetByteSwapErrorFlag(false);
        // Stand-ins for the layouts other parts of the system own.
        const std::string text = "Prefs 11\nshort [5]\nend\n"
                                 "ShortF 33\nlong [12]\nend\n"
                                 "ListHeader 17\nlong\nshort [7]\nend\n"
                                 "MethodLine 31\nshort [8]\nend\n";
        // In a template, short [5] is five 16-bit values, so these layouts cover 10, 48, 18 and 16
        // bytes. The expectations for PR7Q, fxyz, LiHe and CC7Q below rest on them.
        ASSERT_EQ(ParseByteSwapTemplates(text.data(), text.size()), noErr);
    }
    void TearDown() override { UnloadByteSwapTemplates(); }
};

// Neighbouring bytes always differ, so each reversed unit shows; past 255 the values wrap to 0.
std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i + 1);
    return b;
}

// Reverses the 16-bit (2) or 32-bit (4) unit at each offset of a copy.
using Units = std::vector<std::pair<size_t, int>>;

// Makes the expected bytes without the code under test, on its own copy: 1 2 3 4 with the unit {0,
// 2} gives 2 1 3 4.
std::vector<uint8_t> Swapped(std::vector<uint8_t> b, const Units& units)
{
    for (auto [at, width] : units)
        std::reverse(b.begin() + long(at), b.begin() + long(at) + width);
    return b;
}

// With false as the first argument even the unknown type zzzz counts as handled, while RulesByType
// expects false for it in a foreign file.
TEST_F(ResourceByteOrderTest, NothingHappensForANativeFile)
{
    for (ResType type : {"KEYS"_os, "zzzz"_os, "PR7Q"_os, "clut"_os, "NAM#"_os}) {
        std::vector<uint8_t> b = Counting(20), before = b;
        EXPECT_TRUE(ConvertResourceFromFileOrder(false, type, 20, b.data()));
        EXPECT_TRUE(ConvertResourceToFileOrder(false, type, 20, b.data()));
        EXPECT_EQ(b, before);
    }
}

TEST_F(ResourceByteOrderTest, RulesByType)
{
    struct Case {
        ResType type;
        size_t length;
        bool known;
        Units units;
    };
    // Several rows test lengths that do not fit the layout. PR7Q needs 10 bytes: 9 stay untouched,
    // 12 convert five words and leave two bytes. LiHe takes whole 18-byte records, so 40 bytes
    // hold two and leave four alone. fxyz is accepted at 48 bytes but not at 47.
    const std::vector<Case> cases = {
        {"KEYS"_os, 6, true, {{0, 2}, {2, 2}, {4, 2}}},
        {"mem!"_os, 10, true, {{0, 4}, {4, 4}}},
        {"RWDB"_os, 8, true, {{0, 4}}},
        {"PICT"_os, 12, true, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}}},
        {"MASK"_os, 12, true, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}}},
        {"STR "_os, 8, true, {}},
        {"Fish"_os, 8, true, {}},
        {"PR7Q"_os, 9, true, {}},
        {"PR7Q"_os, 12, true, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}}},
        {"fxyz"_os, 48, true, {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}, {40, 4}, {44, 4}}},
        {"fxyz"_os, 47, false, {}},
        {"lxyz"_os, 14, true, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}}},
        {"xmd@"_os, 8, true, {}},
        {"zzzz"_os, 8, false, {}},
        // Types whose templates do not exist yet stay unknown and untouched.
        {"EN7Q"_os, 16, false, {}},
        {"FGdl"_os, 16, false, {}},
        {"LiHe"_os, 40, true, {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {16, 2},
                               {18, 4}, {22, 2}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 2}, {34, 2}}},
        {"plpr"_os, 16, true, {{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 4}}},
        {"cd7Q"_os, 14, true, {{0, 4}, {4, 4}, {8, 2}, {10, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.type), 4) + " " + std::to_string(c.length));
        std::vector<uint8_t> b = Counting(c.length);
        EXPECT_EQ(ConvertResourceFromFileOrder(true, c.type, int32_t(c.length), b.data()), c.known);
        // A refused type has no units in its row, so it must come back byte for byte as it was,
        // and without the error flag.
        EXPECT_EQ(b, Swapped(Counting(c.length), c.units));
        EXPECT_FALSE(ByteSwapErrorFlag());
    }
}

TEST_F(ResourceByteOrderTest, CountedLayoutsRoundTripAndStayInsideTheLength)
{
    // 'clut': 32-bit seed, 16-bit flags, count 1 (two entries), 2 x 8 bytes, as big-endian.
    std::vector<uint8_t> clut = {0, 0, 0, 7, 0, 1, 0, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
    std::vector<uint8_t> b = clut;
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "clut"_os, int32_t(b.size()), b.data()));
    // Offset 6 is the count and 22 the last word of the second entry: 8 header bytes plus 2 x 8
    // end at 24.
    EXPECT_EQ(TbReadLE16(&b[6]), 1u);
    EXPECT_EQ(TbReadLE16(&b[22]), 8u);
    // Going back, the count is in host order when the walk begins, so it has to be read before it
    // is reversed.
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "clut"_os, int32_t(b.size()), b.data()));
    EXPECT_EQ(b, clut);

    // A count that claims more entries than there are stops at the end.
    std::vector<uint8_t> lying = {0, 0, 0, 7, 0, 1, 0x7F, 0xFF, 0, 1};
    // The count word 7F FF promises 32,768 entries, but only two bytes follow the 8-byte header.
    // The return stays true because the type has a rule; the flag alone reports the overrun.
    EXPECT_TRUE(ConvertResourceFromFileOrder(true, "clut"_os, int32_t(lying.size()), lying.data()));
    EXPECT_TRUE(ByteSwapErrorFlag());

    // 'NAM#' 128: one type, one item.
    std::vector<uint8_t> names(4 + 8 + 34, 0);
    // 46 bytes: the type count at 0, the type at 4, its item count at 8, and one 34-byte item
    // whose id comes first, at 12.
    TbWriteBE32(&names[0], 1);
    TbWriteBE32(&names[4], "TEST"_os);
    TbWriteBE32(&names[8], 1);
    TbWriteBE16(&names[12], 300);
    const std::vector<uint8_t> stored = names;
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "NAM#"_os, int32_t(names.size()), names.data()));
    EXPECT_EQ(TbReadLE32(&names[8]), 1u);
    EXPECT_EQ(TbReadLE16(&names[12]), 300u);
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "NAM#"_os, int32_t(names.size()), names.data()));
    EXPECT_EQ(names, stored);

    // 'PIC#' 128: a picture "Ab" numbered 300; the name's bytes stay as they are.
    std::vector<uint8_t> library(2 + 34, 0);
    TbWriteBE16(&library[0], 1);
    library[2] = 2;
    library[3] = 'A';
    library[4] = 'b';
    TbWriteBE16(&library[2 + 32], 300);
    const std::vector<uint8_t> filed = library;
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "PIC#"_os, int32_t(library.size()), library.data()));
    EXPECT_EQ(TbReadLE16(&library[0]), 1u);
    EXPECT_EQ(library[2], 2);
    EXPECT_EQ(library[3], 'A');
    EXPECT_EQ(TbReadLE16(&library[2 + 32]), 300u);
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "PIC#"_os, int32_t(library.size()), library.data()));
    EXPECT_EQ(library, filed);
}

// Plain longs carry no count to read, so the same reversal serves both directions and either call
// may come first.
TEST_F(ResourceByteOrderTest, OffsetsConvertTheSameWayBothDirections)
{
    std::vector<uint8_t> b = Counting(8);
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "offs"_os, 8, b.data()));
    EXPECT_EQ(b, Swapped(Counting(8), {{0, 4}, {4, 4}}));
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "offs"_os, 8, b.data()));
    EXPECT_EQ(b, Counting(8));
}

TEST_F(ResourceByteOrderTest, MethodCodeWalksItsTokensAndRoundTrips)
{
    // Five header words (4 lines? no: 1 line), then one line: length d, a 16-byte
    // header whose third word is the token byte count, then the tokens.
    std::vector<uint8_t> tokens = {
        1, 0, 0x12, 0x34,             // op 1: a 16-bit value at 2
        2, 0, 9, 0, 0, 0, 0, 42,      // op 2 type 9: a 32-bit value at 4
        3, 0, 0, 1, 0, 2, 0, 1, 0, 7, // op 3: count 1, then one word
        9, 0, 1, 'a',                 // op 9: a string
        4, 0,                         // a 2-byte token
        10, 0,                        // op 10: as long as the token before
    };
    std::vector<uint8_t> code = {0, 1, 0, 2, 0, 3, 0, 4, 0, 1};
    // d leaves out its own two bytes: 16 for the header and 30 for the tokens make 46. The token
    // bytes alone are counted in the header's bytes 2 and 3.
    const uint16_t d = uint16_t(16 + tokens.size());
    code.push_back(uint8_t(d >> 8));
    code.push_back(uint8_t(d));
    std::vector<uint8_t> header(16, 0);
    header[2] = uint8_t(tokens.size() >> 8);
    header[3] = uint8_t(tokens.size());
    code.insert(code.end(), header.begin(), header.end());
    code.insert(code.end(), tokens.begin(), tokens.end());
    std::vector<uint8_t> b = code;
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "CC7Q"_os, int32_t(b.size()), b.data()));
    EXPECT_FALSE(ByteSwapErrorFlag());
    // The tokens start at 28: 10 bytes of words, 2 for d, 16 for the line's header. Op 2 begins 4
    // further on with its value at 4 + 4; op 3 begins at 12 with its counted word at 12 + 8.
    EXPECT_EQ(TbReadLE16(&b[8]), 1u);
    EXPECT_EQ(TbReadLE16(&b[28 + 2]), 0x1234u);
    EXPECT_EQ(TbReadLE32(&b[28 + 8]), 42u);
    EXPECT_EQ(TbReadLE16(&b[28 + 12 + 8]), 7u);
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "CC7Q"_os, int32_t(b.size()), b.data()));
    EXPECT_EQ(b, code);
}

TEST_F(ResourceByteOrderTest, MethodCodeThatCannotAdvanceStopsWithTheFlag)
{
    std::vector<uint8_t> code = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 18};
    std::vector<uint8_t> header(16, 0);
    header[3] = 2; // two bytes of tokens
    code.insert(code.end(), header.begin(), header.end());
    // A walk moves on by the length of each token; with none to borrow it would stay in place for
    // good, so it has to give up. The return is still true, as the type has a rule.
    code.push_back(10); // op 10 first: no length to take
    code.push_back(0);
    EXPECT_TRUE(ConvertResourceFromFileOrder(true, "CC7Q"_os, int32_t(code.size()), code.data()));
    EXPECT_TRUE(ByteSwapErrorFlag());
}

// IFF data is big-endian on every machine, so a resource that begins with FORM counts as handled
// and keeps its bytes, the size field included.
TEST_F(ResourceByteOrderTest, FormsHeldAsIffAreLeftAlone)
{
    std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 1, 2, 3, 4};
    const std::vector<uint8_t> before = b;
    EXPECT_TRUE(ConvertResourceFromFileOrder(true, "FO7Q"_os, int32_t(b.size()), b.data()));
    EXPECT_EQ(b, before);
}

TEST_F(ResourceByteOrderTest, HelpRecordsOfTheListKind)
{
    // First value reads "H..." in the machine's order: after reading it is 'H' first.
    std::vector<uint8_t> b(14 + 20 + 4, 0);
    // Stored as 00 00 00 48, this long becomes 48 00 00 00 on a little-endian host, which is how
    // 'H' comes to stand first.
    TbWriteBE32(&b[0], 0x00000048); // 'H' as the low byte
    TbWriteBE16(&b[12], 1);
    TbWriteBE32(&b[14], 0x01020304);
    // The header is 14 bytes and the record 20, so the value after the record lies at 34.
    TbWriteBE32(&b[34], 0x0A0B0C0D);
    const std::vector<uint8_t> stored = b;
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "FOHE"_os, int32_t(b.size()), b.data()));
    EXPECT_EQ(b[0], 'H');
    EXPECT_EQ(TbReadLE32(&b[14]), 0x01020304u);
    EXPECT_EQ(TbReadLE32(&b[34]), 0x0A0B0C0Du);
    EXPECT_FALSE(ByteSwapErrorFlag());
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "FOHE"_os, int32_t(b.size()), b.data()));
    EXPECT_EQ(b, stored);
}

// Each list holds one record after its first 4 bytes, 238 bytes long in Styl and 376 in Stlx. The
// word checked in each shows that the record was converted.
TEST_F(ResourceByteOrderTest, StyleListsChooseTheirRecordSize)
{
    std::vector<uint8_t> b(4 + 238, 0);
    TbWriteBE16(&b[0], 1);
    TbWriteBE16(&b[4 + 32], 0x1234);
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "Styl"_os, int32_t(b.size()), b.data()));
    EXPECT_EQ(TbReadLE16(&b[4 + 32]), 0x1234u);
    std::vector<uint8_t> big(4 + 376, 0);
    TbWriteBE16(&big[0], 1);
    TbWriteBE16(&big[4 + 34], 2);
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "Stlx"_os, int32_t(big.size()), big.data()));
    EXPECT_EQ(TbReadLE16(&big[4 + 34]), 2u);
    EXPECT_FALSE(ByteSwapErrorFlag());
}

TEST_F(ResourceByteOrderTest, AListOfBothSizesReadsTheRecordKindAtTheOffsetTheElementListsUse)
{
    // 44,744 bytes divide by 238 and by 376: the kind 5 at offset 34 of each record
    // says 376, for the conversion as for the element lists.
    constexpr size_t kRecords = 44744 / 376;
    // The length alone cannot decide here: 188 records of 238 bytes fill the list exactly, and so
    // do 119 of 376.
    std::vector<uint8_t> b(4 + 44744, 0);
    TbWriteBE16(&b[0], int16_t(kRecords));
    for (size_t i = 0; i < kRecords; ++i) {
        TbWriteBE16(&b[4 + i * 376 + 32], uint16_t(i));
        TbWriteBE16(&b[4 + i * 376 + 34], 5);
    }
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "Stlx"_os, int32_t(b.size()), b.data()));
    EXPECT_FALSE(ByteSwapErrorFlag());
    EXPECT_EQ(TbReadLE16(&b[4 + 34]), 5u);
    // Record 118 starts 44,368 bytes into the list; finding its own number there shows that the
    // walk went on to the last record.
    EXPECT_EQ(TbReadLE16(&b[4 + (kRecords - 1) * 376 + 32]), kRecords - 1);

    // The converted list, in host order, is what the element lists read.
    Handle list = TbHandleNew(int32_t(b.size()));
    ASSERT_NE(list, nullptr);
    std::memcpy(*list, b.data(), b.size());
    EXPECT_TRUE(IsUpgradedRecordList(list));
    TbHandleDispose(list);
}

TEST_F(ResourceByteOrderTest, UsersAndGroupsRoundTripThroughTheirTemplates)
{
    // The fixture's four templates have none for users or groups, hence the shipped set.
    UnloadByteSwapTemplates();
    ASSERT_EQ(LoadByteSwapTemplatesFrom(pseudotest::ShippedTemplates()), noErr);
    // Current form: marker, one user, one group of two members, big-endian.
    std::vector<uint8_t> b(6 + 112 + 2 + 36 + 4, 0);
    TbWriteBE16(&b[0], 0xA0A0);
    TbWriteBE16(&b[2], 1);
    TbWriteBE16(&b[4], 1);
    // A user takes 112 bytes and ends in a long at 108; a group takes 36 with its member count at
    // 32, then one word for each member.
    TbWriteBE32(&b[6 + 108], 77);
    const size_t g = 6 + 112;
    TbWriteBE16(&b[g], 2);
    TbWriteBE16(&b[g + 2 + 32], 2);
    TbWriteBE16(&b[g + 2 + 36], 1);
    TbWriteBE16(&b[g + 2 + 38], 15001);
    const std::vector<uint8_t> stored = b;
    int scrambled = 0;
    // The first hook only counts its calls and changes no byte, so the way back can still restore
    // the stored bytes.
    SetResourceByteOrderHooks({[&](void*, int32_t) { ++scrambled; }, {}});
    ASSERT_EQ(ConvertUsersResource(false, int32_t(b.size()), b.data(), true), noErr);
    EXPECT_EQ(scrambled, 1);
    EXPECT_EQ(TbReadLE32(&b[6 + 108]), 77u);
    EXPECT_EQ(TbReadLE16(&b[g + 2 + 38]), 15001u);
    ASSERT_EQ(ConvertUsersResource(true, int32_t(b.size()), b.data(), false), noErr);
    EXPECT_EQ(b, stored);
    // The hook refers to the local counter and must be gone before the test returns.
    SetResourceByteOrderHooks({});
    EXPECT_FALSE(ConvertResourceFromFileOrder(true, "PA7Q"_os, int32_t(b.size()), b.data()));
    EXPECT_EQ(b, stored) << "left for the users layer";
    // A group count beyond the data stops inside it.
    TbWriteBE16(&b[4], 500);
    EXPECT_EQ(ConvertUsersResource(false, int32_t(b.size()), b.data(), false), kByteSwapOverrunErr);
}

} // namespace
