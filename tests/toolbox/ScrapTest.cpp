/*
 * Puts typed items on the shared scrap and reads them back, checking lengths, data offsets, error
 * codes and the change counter. The scrap outlives a test, so the fixture clears it before and
 * after each one. Reads go two ways: with a null handle, which asks for length and offset alone,
 * or through a handle that the scrap resizes and fills.
 */
#include "toolbox/Scrap.h"

#include "toolbox/Arena.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr ResType kText = MakeOSType('T', 'E', 'X', 'T');
constexpr ResType kPict = MakeOSType('P', 'I', 'C', 'T');
constexpr ResType kStyl = MakeOSType('s', 't', 'y', 'l');

class Scrap : public ::testing::Test {
protected:
    void SetUp() override { TbScrapClear(); }
    void TearDown() override
    {
        TbScrapClear();
        // TearDown runs even when an assertion ends a test early, so a budget set halfway cannot
        // starve the tests that follow.
        TbArenaSetBudget(0);
    }

    static std::string Read(ResType type)
    {
        Handle h = TbHandleNew(0);
        int32_t length = TbScrapGet(h, type, nullptr);
        // A negative result is an error code and becomes "<missing>", which keeps an absent type
        // apart from an empty item, read as "".
        std::string s = length >= 0 ? std::string(*h != nullptr ? *h : "", size_t(length)) : "<missing>";
        TbHandleDispose(h);
        return s;
    }
};

TEST_F(Scrap, PutThenGet)
{
    struct Case {
        const char* name;
        std::vector<std::pair<ResType, std::string>> puts;
        ResType type;
        int32_t length;
        int32_t offset;
        std::string bytes;
    };
    // Each item takes 8 bytes ahead of its data, and the data is padded to an even length. After
    // "abc" the second item's data starts at 8 + 4 + 8 = 20, after "ab" at 8 + 2 + 8 = 18.
    const Case cases[] = {
        { "one item", { { kText, "hello" } }, kText, 5, 8, "hello" },
        { "empty item is present", { { kText, "" } }, kText, 0, 8, "" },
        { "second item after an odd first one", { { kText, "abc" }, { kPict, "xy" } }, kPict, 2, 8 + 4 + 8, "xy" },
        { "second item after an even first one", { { kText, "ab" }, { kPict, "xyz" } }, kPict, 3, 8 + 2 + 8, "xyz" },
        { "a put of the same type replaces", { { kText, "old" }, { kText, "new!" } }, kText, 4, 8, "new!" },
        { "missing type", { { kText, "hello" } }, kStyl, noTypeErr, 0, "<missing>" },
        { "empty scrap", {}, kText, noTypeErr, 0, "<missing>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TbScrapClear();
        for (const auto& [type, bytes] : c.puts)
            ASSERT_EQ(TbScrapPut(int32_t(bytes.size()), type, bytes.data()), noErr);
        // Starting at -1 shows that a failed lookup writes 0 here too.
        int32_t offset = -1;
        EXPECT_EQ(TbScrapGet(nullptr, c.type, &offset), c.length);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(Read(c.type), c.bytes);
    }
}

TEST_F(Scrap, GetIntoHandleResizesIt)
{
    ASSERT_EQ(TbScrapPut(6, kText, "abcdef"), noErr);
    Handle big = TbHandleNew(100);
    std::memset(*big, 'z', 100);
    EXPECT_EQ(TbScrapGet(big, kText, nullptr), 6);
    ASSERT_EQ(TbHandleGetSize(big), 6);
    EXPECT_EQ(std::memcmp(*big, "abcdef", 6), 0);
    // A missing type leaves the handle as it was.
    EXPECT_EQ(TbScrapGet(big, kPict, nullptr), noTypeErr);
    EXPECT_EQ(TbHandleGetSize(big), 6);
    TbHandleDispose(big);
}

TEST_F(Scrap, HandleThatCannotGrowIsMemFull)
{
    std::vector<char> bytes(64 * 1024, 'q');
    ASSERT_EQ(TbScrapPut(int32_t(bytes.size()), kPict, bytes.data()), noErr);
    Handle h = TbHandleNew(0);
    // Set after the handle exists, so that only its growth can fail: 1024 spare bytes against the
    // 65536 the item needs.
    TbArenaSetBudget(TbArenaBytesInUse() + 1024);
    EXPECT_EQ(TbScrapGet(h, kPict, nullptr), memFullErr);
    TbArenaSetBudget(0);
    // The length alone is still there to ask for.
    EXPECT_EQ(TbScrapGet(nullptr, kPict, nullptr), int32_t(bytes.size()));
    TbHandleDispose(h);
}

TEST_F(Scrap, BadPutsChangeNothing)
{
    ASSERT_EQ(TbScrapPut(3, kText, "abc"), noErr);
    EXPECT_EQ(TbScrapPut(-1, kText, "xyz"), paramErr);
    EXPECT_EQ(TbScrapPut(3, kText, nullptr), paramErr);
    // Null data is refused only with a positive length; with length 0 it stores an empty item,
    // found below with length 0.
    EXPECT_EQ(TbScrapPut(0, kPict, nullptr), noErr);
    EXPECT_EQ(Read(kText), "abc");
    EXPECT_EQ(TbScrapGet(nullptr, kPict, nullptr), 0);
}

TEST_F(Scrap, ClearEmptiesAndCountsEachTime)
{
    ASSERT_EQ(TbScrapPut(3, kText, "abc"), noErr);
    const int16_t before = TbScrapInfo();
    // Puts alone do not count as a change.
    ASSERT_EQ(TbScrapPut(2, kPict, "xy"), noErr);
    EXPECT_EQ(TbScrapInfo(), before);
    TbScrapClear();
    // The sum is an int, so it is narrowed to wrap as the counter does: 32767 + 1 becomes -32768.
    EXPECT_EQ(TbScrapInfo(), int16_t(before + 1));
    EXPECT_EQ(TbScrapGet(nullptr, kText, nullptr), noTypeErr);
    EXPECT_EQ(TbScrapGet(nullptr, kPict, nullptr), noTypeErr);
    TbScrapClear();
    EXPECT_EQ(TbScrapInfo(), int16_t(before + 2));
}

TEST_F(Scrap, CounterWrapsAtSixteenBits)
{
    const int16_t start = TbScrapInfo();
    // 65536 is 2^16, so one step per clear brings a 16-bit counter back to any starting value.
    for (int i = 0; i < 65536; ++i)
        TbScrapClear();
    EXPECT_EQ(TbScrapInfo(), start);
}

} // namespace
