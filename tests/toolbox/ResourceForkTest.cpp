/*
 * Builds resource forks in memory, compares their bytes with the expected layout, and parses them
 * back into a map of entries. The small big-endian helpers read and patch fields at fixed offsets,
 * so the layout is checked apart from the parser. A good file with two types then serves as the
 * base for damage, first one chosen field at a time and then at random. A refused file must leave
 * the entry list empty, and an accepted one must describe data that lies inside the file. The last
 * test covers items the builder itself has to turn down.
 */
#include "toolbox/ResourceFork.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace {

// There is no bounds check: the caller must make sure that four bytes exist from the offset on.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    // The casts come before the shifts because a byte promotes to a signed int, which a top byte
    // of 0x80 or more would overflow when shifted by 24.
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }
void PutBe16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
// Writes the high half first: 256 becomes 0, 0, 1, 0.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    PutBe16(b, at, uint16_t(v >> 16));
    PutBe16(b, at + 2, uint16_t(v));
}

std::vector<uint8_t> Build(const std::vector<ResForkItem>& items)
{
    std::vector<uint8_t> out;
    // EXPECT is used because ASSERT returns without a value and would not compile here. After a
    // failure the caller still gets whatever the buffer holds.
    EXPECT_EQ(ResForkBuild(items, 0, nullptr, out), kResForkOk);
    return out;
}

const uint8_t kAbc[] = {'a', 'b', 'c'};
const uint8_t kWord[] = {0x12, 0x34};

// Two types, a name, an attribute: small but touching every part of the layout.
std::vector<uint8_t> SmallFile()
{
    // The second TEST item comes after WORD, so the builder has to regroup by type. Each item's
    // data takes a four-byte length plus its bytes: 7 + 6 + 4 = 17, which puts the map at 273.
    return Build({
        {"TEST"_os, 128, 0x20, true, "first", kAbc, 3},
        {"WORD"_os, -2, 0, false, {}, kWord, 2},
        {"TEST"_os, 129, 0, false, {}, nullptr, 0},
    });
}

} // namespace

TEST(ResourceFork, EmptyFileHasTheMinimalMap)
{
    std::vector<uint8_t> f = Build({});
    // 256 bytes before the data area, no data, and a map of 30.
    ASSERT_EQ(f.size(), 286u);
    EXPECT_EQ(Be32(f, 0), 256u); // data offset
    EXPECT_EQ(Be32(f, 4), 256u); // map offset
    EXPECT_EQ(Be32(f, 8), 0u);   // data length
    EXPECT_EQ(Be32(f, 12), 30u); // map length
    EXPECT_EQ(Be32(f, 256), 256u); // the header's copy in the map
    EXPECT_EQ(Be16(f, 256 + 24), 28u);
    EXPECT_EQ(Be16(f, 256 + 26), 30u);
    // The type count is stored less one, so no types at all reads as 0xFFFF.
    EXPECT_EQ(Be16(f, 256 + 28), 0xFFFFu);
    ResForkMap map;
    ASSERT_EQ(ResForkParse(f.data(), f.size(), map), kResForkOk);
    EXPECT_TRUE(map.entries.empty());
}

TEST(ResourceFork, WritesTheLayoutByteByByte)
{
    std::vector<uint8_t> f = Build({{"TEST"_os, 128, 0x20, true, "ab", kAbc, 3}});
    std::vector<uint8_t> expected(256, 0);
    // The map starts at 256 + 7 = 263, written 1, 7. Its length is 28 for the head, 2 for the
    // count, 8 for the type, 12 for the reference and 3 for the name: 53.
    const uint8_t header[] = {0, 0, 1, 0, 0, 0, 1, 7, 0, 0, 0, 7, 0, 0, 0, 53};
    std::memcpy(expected.data(), header, 16);
    const uint8_t rest[] = {
        0, 0, 0, 3, 'a', 'b', 'c',                         // data: length, bytes
        0, 0, 1, 0, 0, 0, 1, 7, 0, 0, 0, 7, 0, 0, 0, 53,   // map: header copy
        0, 0, 0, 0, 0, 0, 0, 0,                            // next map, ref number, attributes
        0, 28, 0, 50,                                      // type list and name list offsets
        0, 0,                                              // one type
        'T', 'E', 'S', 'T', 0, 0, 0, 10,                   // type, count - 1, ref list at 10
        0, 128, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0,           // id, name at 0, attributes, data at 0
        2, 'a', 'b',                                       // names
    };
    expected.insert(expected.end(), std::begin(rest), std::end(rest));
    // An empty difference means equal; otherwise the text appears in the failure message.
    EXPECT_EQ(testsupport::ByteDiff(expected, f), "");
}

TEST(ResourceFork, ReadsBackWhatItWrote)
{
    std::vector<uint8_t> f = SmallFile();
    ResForkMap map;
    ASSERT_EQ(ResForkParse(f.data(), f.size(), map), kResForkOk);
    ASSERT_EQ(map.entries.size(), 3u);
    // Grouped by type in the order of first appearance.
    const ResForkEntry& a = map.entries[0];
    const ResForkEntry& b = map.entries[1];
    const ResForkEntry& c = map.entries[2];
    EXPECT_EQ(a.type, "TEST"_os);
    EXPECT_EQ(a.id, 128);
    EXPECT_EQ(a.attributes, 0x20);
    EXPECT_TRUE(a.hasName);
    EXPECT_EQ(a.name, "first");
    ASSERT_EQ(a.dataSize, 3u);
    // The offset counts from the start of the file and points past the four-byte length, straight
    // at the bytes.
    EXPECT_EQ(std::memcmp(f.data() + a.dataOffset, "abc", 3), 0);
    EXPECT_EQ(b.type, "TEST"_os);
    EXPECT_EQ(b.id, 129);
    EXPECT_FALSE(b.hasName);
    EXPECT_EQ(b.dataSize, 0u);
    EXPECT_EQ(c.type, "WORD"_os);
    // Ids are signed: the stored 0xFFFE has to come back as -2.
    EXPECT_EQ(c.id, -2);
    ASSERT_EQ(c.dataSize, 2u);
    EXPECT_EQ(f[c.dataOffset], 0x12);
}

TEST(ResourceFork, KeepsTheReservedHeaderBytes)
{
    std::vector<uint8_t> reserved(kResForkReservedSize);
    // Neighbouring bytes differ, so a block copied from a shifted position would not pass.
    for (size_t i = 0; i < reserved.size(); ++i)
        reserved[i] = uint8_t(i);
    std::vector<uint8_t> f;
    ASSERT_EQ(ResForkBuild({}, 0x1234, reserved.data(), f), kResForkOk);
    ResForkMap map;
    ASSERT_EQ(ResForkParse(f.data(), f.size(), map), kResForkOk);
    EXPECT_EQ(map.fileAttributes, 0x1234);
    EXPECT_TRUE(std::equal(reserved.begin(), reserved.end(), map.reserved.begin()));
}

TEST(ResourceFork, AcceptsAnEmptyFileWithBytesAfterTheMap)
{
    // An empty resource file as another writer makes it: map length 30 and two more
    // zero bytes after the map.
    std::vector<uint8_t> f(288, 0);
    PutBe32(f, 0, 256);
    PutBe32(f, 4, 256);
    PutBe32(f, 12, 30);
    // The copy has to follow the three writes above, since the map begins with the finished
    // header.
    std::copy(f.begin(), f.begin() + 16, f.begin() + 256);
    PutBe16(f, 256 + 24, 28);
    PutBe16(f, 256 + 26, 30);
    PutBe16(f, 256 + 28, 0xFFFF);
    ResForkMap map;
    EXPECT_EQ(ResForkParse(f.data(), f.size(), map), kResForkOk);
    EXPECT_TRUE(map.entries.empty());
}

TEST(ResourceFork, RefusesDamagedFiles)
{
    // Offsets in the small file: map at 256 + data length; type list at map + 28.
    const std::vector<uint8_t> good = SmallFile();
    const size_t map = Be32(good, 4);
    const size_t types = map + 28;
    // The type list is a two-byte count and eight bytes per type: the type, its count less one at
    // 4, and its list offset at 6. With the map at 273, the types start at 301 and the references
    // at 319.
    const size_t refs = types + 2 + 2 * 8; // first reference list
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The header cases patch fixed offsets; the others capture the positions worked out above.
    // Within a reference the name offset is at 2 and the three-byte data offset at 5, so 0x7F
    // there sets its top byte. Offset 256 is the first item's length, where 0x100 exceeds the 17
    // bytes of data.
    const Case cases[] = {
        {"shorter than a header", [](auto& f) { f.resize(15); }},
        {"data offset past the end", [](auto& f) { PutBe32(f, 0, 0xFFFFFFF0); }},
        {"data length past the end", [](auto& f) { PutBe32(f, 8, uint32_t(f.size())); }},
        {"map offset past the end", [](auto& f) { PutBe32(f, 4, uint32_t(f.size())); }},
        {"map length past the end", [](auto& f) { PutBe32(f, 12, Be32(f, 12) + 1); }},
        {"map too short for its head", [](auto& f) { PutBe32(f, 12, 20); }},
        {"type list past the map", [=](auto& f) { PutBe16(f, map + 24, 0xFFF0); }},
        {"name list past the map", [=](auto& f) { PutBe16(f, map + 26, 0xFFF0); }},
        {"type count runs past the map", [=](auto& f) { PutBe16(f, types, 200); }},
        {"reference count runs past the map", [=](auto& f) { PutBe16(f, types + 2 + 4, 300); }},
        {"reference list past the map", [=](auto& f) { PutBe16(f, types + 2 + 6, 0x7000); }},
        {"name offset past the map", [=](auto& f) { PutBe16(f, refs + 2, 0x7000); }},
        {"name length past the map", [=](auto& f) { f[Be16(f, map + 26) + map] = 250; }},
        {"data offset past the data area", [=](auto& f) { f[refs + 5] = 0x7F; }},
        {"data length past the data area", [](auto& f) { PutBe32(f, 256, 0x100); }},
        {"overlapping lists claim more than the map holds", [=](auto& f) {
             // A stored 1 means two types, and 0xFFFF means 65536 references for each. At 12 bytes
             // apiece they cannot fit into a map of 88 bytes, even if both lists start inside it.
             PutBe16(f, types, 1);
             PutBe16(f, types + 2 + 4, 0xFFFF);
             PutBe16(f, types + 10 + 4, 0xFFFF);
         }},
        {"truncated inside the map", [](auto& f) { f.resize(f.size() - 1); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.damage(f);
        ResForkMap out;
        // A leftover entry is planted first, so the check below shows that a refusal clears the
        // output and does not merely leave it alone.
        out.entries.resize(1);
        EXPECT_EQ(ResForkParse(f.data(), f.size(), out), kResForkBadFile) << c.what;
        EXPECT_TRUE(out.entries.empty()) << c.what;
    }
}

TEST(ResourceFork, SurvivesRandomDamage)
{
    const std::vector<uint8_t> good = SmallFile();
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(20261231);
    int refused = 0, accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        std::vector<uint8_t> f = good;
        int edits = 1 + int(random() % 8);
        for (int i = 0; i < edits; ++i)
            f[random() % f.size()] = uint8_t(random());
        // About one round in eight also cuts the file, to any length from 0 to one byte less than
        // before.
        if (random() % 8 == 0)
            f.resize(random() % f.size());
        // A copy of exactly the file's size, so that ASan sees any read past it.
        std::vector<uint8_t> exact(f);
        exact.shrink_to_fit();
        ResForkMap map;
        ResForkResult r = ResForkParse(exact.data(), exact.size(), map);
        if (r == kResForkOk) {
            ++accepted;
            for (const ResForkEntry& e : map.entries) {
                // Widened to 64 bits before adding, because a 32-bit sum could wrap and pass the
                // check.
                ASSERT_LE(uint64_t(e.dataOffset) + e.dataSize, exact.size());
                ASSERT_LE(e.name.size(), 255u);
            }
        } else {
            ASSERT_EQ(r, kResForkBadFile);
            // Refusals must come with this one result code and no half-filled list.
            EXPECT_TRUE(map.entries.empty());
            ++refused;
        }
    }
    // Both outcomes happen: damage to data bytes is harmless, to offsets it is not.
    EXPECT_GT(refused, 100);
    EXPECT_GT(accepted, 100);
}

TEST(ResourceFork, RefusesWhatTheOffsetsCannotHold)
{
    // The items hold plain pointers into this buffer, so it must stay alive and unchanged until
    // the build returns. Its size fills the data area by itself, leaving no valid offset for a
    // second item.
    std::vector<uint8_t> big(kResForkMaxDataArea, 0);
    std::vector<ResForkItem> items = {
        {"BIG "_os, 1, 0, false, {}, big.data(), uint32_t(big.size())},
        {"BIG "_os, 2, 0, false, {}, kAbc, 3}, // its data would start past 24 bits
    };
    std::vector<uint8_t> out;
    EXPECT_EQ(ResForkBuild(items, 0, nullptr, out), kResForkTooLarge);
    // A name's length is stored in one byte, so 255 is the longest that fits and 256 has to be
    // refused.
    std::string longName(256, 'x');
    std::vector<ResForkItem> named = {{"NAME"_os, 1, 0, true, longName, nullptr, 0}};
    EXPECT_EQ(ResForkBuild(named, 0, nullptr, out), kResForkTooLarge);
}
