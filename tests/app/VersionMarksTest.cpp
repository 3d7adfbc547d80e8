// Version marks compared between two real resource files.
#include "app/VersionMarks.h"

#include "tests/support/TestSupport.h"
#include "toolbox/ResourceFork.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Holds the raw resource contents, so that a test can make them damaged. A signature without a
// value means that no resource is written, which is a different case from one that is too short.
struct Marks {
    std::optional<std::vector<uint8_t>> signature; // '7QSG' 0 as stored
    std::vector<std::pair<int16_t, std::vector<uint8_t>>> ids;
};

std::vector<uint8_t> Be16(uint16_t v) { return { uint8_t(v >> 8), uint8_t(v) }; }
// A mark is a length byte, the name, then the version as two big-endian bytes: "self" with version
// 6 gives 04, the four letters, 00 06.
std::vector<uint8_t> Entry(const std::string& name, uint16_t version)
{
    std::vector<uint8_t> b = { uint8_t(name.size()) };
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(uint8_t(version >> 8));
    b.push_back(uint8_t(version));
    return b;
}

// A file with its own signature and version, and what it accepts of others.
Marks Product(uint16_t signature, uint16_t version, std::vector<std::pair<uint16_t, uint16_t>> accepts = {})
{
    // A product's own version is stored under its own signature as resource id, and the lowest
    // version it accepts of another under that one's signature. Ids are signed, so 0x8123 becomes
    // -32477. The own version goes in first, and the table below relies on finding it at ids[0].
    Marks m;
    m.signature = Be16(signature);
    m.ids.push_back({ int16_t(signature), Entry("self", version) });
    for (auto [other, lowest] : accepts)
        m.ids.push_back({ int16_t(other), Entry("other", lowest) });
    return m;
}

class VersionMarksTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The files are closed here, while the directory member still exists.
        for (int16_t ref : m_refs)
            TbResFileClose(ref);
    }
    int16_t Open(const std::string& name, const Marks& marks)
    {
        std::vector<ResForkItem> items;
        // Without a signature and ids the list stays empty, and the result is still a file that
        // can be opened.
        if (marks.signature) {
            ResForkItem item;
            item.type = kSignatureMarkType;
            item.id = 0;
            item.data = marks.signature->data();
            item.size = uint32_t(marks.signature->size());
            items.push_back(item);
        }
        // The binding must be a reference: each item keeps a pointer to the bytes, and a copy
        // would be gone before ResForkBuild reads them.
        for (const auto& [id, bytes] : marks.ids) {
            ResForkItem item;
            item.type = kVersionMarkType;
            item.id = id;
            item.data = bytes.data();
            item.size = uint32_t(bytes.size());
            items.push_back(item);
        }
        std::vector<uint8_t> image;
        EXPECT_EQ(ResForkBuild(items, 0, nullptr, image), kResForkOk);
        const auto path = m_dir / name;
        testsupport::WriteFileBytes(path, image);
        const int16_t ref = TbResFileOpenByName(path.string(), kTbResPermRead);
        EXPECT_GE(ref, 0);
        // Each file stays open until TearDown, so files opened earlier in a test remain in the
        // chain.
        m_refs.push_back(ref);
        return ref;
    }
    testsupport::TempDir m_dir;
    std::vector<int16_t> m_refs;
};

TEST_F(VersionMarksTest, CompareTable)
{
    constexpr uint16_t kProgram = 0x7001, kPlugin = 0x8123; // the second above 32767
    Marks noSignature;
    noSignature.ids.push_back({ int16_t(kProgram), Entry("self", 5) });
    Marks noOwnVersion;
    noOwnVersion.signature = Be16(kPlugin);
    Marks shortSignature = Product(kPlugin, 3);
    // One byte is too little for the two-byte signature, though the resource is there.
    shortSignature.signature = std::vector<uint8_t> { 0x81 };
    Marks shortOwn = Product(kPlugin, 3);
    shortOwn.ids[0].second = { 4, 's', 'e' }; // the name runs past the data
    Marks shortEntry = Product(kProgram, 6);
    // The length byte 0 is valid, but the data ends where the version should begin.
    shortEntry.ids.push_back({ int16_t(kPlugin), { 0 } }); // an empty name, no number

    // A missing entry weighs differently on each side: none in A for B gives -1, none in B for A
    // is accepted. A that takes B from version 4 and meets 3 gives -2; B that wants A from 7 and
    // meets 6 gives -3. Unusable marks of A itself give -4 and those of B -5. The pair 0x8000 and
    // 0x7FFF would pass if compared as signed numbers, since the first would be negative.
    struct Case {
        const char* name;
        Marks a, b;
        int16_t expected;
    } cases[] = {
        { "compatible both ways", Product(kProgram, 6, { { kPlugin, 2 } }), Product(kPlugin, 3, { { kProgram, 6 } }), 0 },
        { "equal versions are compatible", Product(kProgram, 6, { { kPlugin, 3 } }), Product(kPlugin, 3, { { kProgram, 6 } }), 0 },
        { "B has no entry for A", Product(kProgram, 6, { { kPlugin, 2 } }), Product(kPlugin, 3), 0 },
        { "the same signature", Product(kProgram, 6), Product(kProgram, 7), -1 },
        { "A has no entry for B", Product(kProgram, 6), Product(kPlugin, 3, { { kProgram, 1 } }), -1 },
        { "B is older than A accepts", Product(kProgram, 6, { { kPlugin, 4 } }), Product(kPlugin, 3), -2 },
        { "compared unsigned", Product(kProgram, 6, { { kPlugin, 0x8000 } }), Product(kPlugin, 0x7FFF), -2 },
        { "A is older than B accepts", Product(kProgram, 6, { { kPlugin, 2 } }), Product(kPlugin, 3, { { kProgram, 7 } }), -3 },
        { "A has no signature", noSignature, Product(kPlugin, 3), -4 },
        { "B has no own version", Product(kProgram, 6, { { kPlugin, 2 } }), noOwnVersion, -5 },
        { "a damaged signature is not missing", Product(kProgram, 6, { { kPlugin, 2 } }), shortSignature, -5 },
        { "a damaged own version", Product(kProgram, 6, { { kPlugin, 2 } }), shortOwn, -5 },
        { "a damaged entry is its error", shortEntry, Product(kPlugin, 3), kVersionMarkDamaged },
    };
    // The files of all cases are open at the same time in one directory, so the number keeps their
    // names apart.
    int n = 0;
    for (const Case& c : cases) {
        const int16_t a = Open("A" + std::to_string(n) + ".RSR", c.a);
        const int16_t b = Open("B" + std::to_string(n) + ".RSR", c.b);
        ++n;
        // Reading marks needs a particular file, so the comparison must put back whichever was
        // current before.
        const int16_t current = TbResFileGetCurrent();
        EXPECT_EQ(CompareVersionMarks(a, b), c.expected) << c.name;
        EXPECT_EQ(TbResFileGetCurrent(), current) << c.name << ": the current file stays";
    }
}

TEST_F(VersionMarksTest, MarksComeFromTheGivenFileOnly)
{
    const int16_t program = Open("Program.RSR", Product(0x7001, 6, { { 0x7002, 1 } }));
    const int16_t bare = Open("Bare.RSR", Marks {});
    uint16_t signature = 0, version = 0;
    ASSERT_EQ(GetVersionMarks(program, signature, version), noErr);
    EXPECT_EQ(signature, 0x7001);
    EXPECT_EQ(version, 6);
    // The program file is in the chain, yet the bare file has no marks of its own.
    EXPECT_EQ(GetVersionMarks(bare, signature, version), kVersionMarkMissing);
    // Asking for the program's id by number does not help either: the lookup stays within the file
    // it is given.
    EXPECT_EQ(ReadVersionMark(kVersionMarkType, bare, 0x7001, version), kVersionMarkMissing);
    // Here the mark read is the entry for another signature, so the number is the lowest accepted
    // version, 1, and not the program's own 6.
    EXPECT_EQ(ReadVersionMark(kVersionMarkType, program, 0x7002, version), noErr);
    EXPECT_EQ(version, 1);
}

} // namespace
