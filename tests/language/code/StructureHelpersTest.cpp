// The structure and code helpers: owning tables through nested subtables, bit buffers
// and the lock guard, lines read for their commands and packed as stored code, numbers
// and sizes as text with the shipped texts.
#include "language/code/StructureHelpers.h"

#include "engine/database/NamedSets.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

class StructureHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "Framework.RSR", "Res7Q.RSR" }) {
            int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_GE(ref, 0) << name << " is shipped";
            files.push_back(ref);
        }
    }
    void TearDown() override
    {
        TableEntries().clear();
        for (int16_t ref : files)
            TbResFileClose(ref);
    }
    std::vector<int16_t> files;
};

TEST_F(StructureHelpersTest, TheOwningTableIsFoundThroughNestedSubtables)
{
    Handle inner = NewFieldArray(0, { { kFieldLongValue } });
    Handle middle = NewFieldArray(0, { { kFieldAlpha, 20 }, FieldSpec{ kFieldSubtable, 20, -1, 0, inner } });
    Handle table1 = NewFieldArray(1, { { kFieldLongValue } });
    Handle table2 = NewFieldArray(2, { FieldSpec{ kFieldSubtable, 20, -1, 0, middle } });
    Handle stray = NewFieldArray(0, { { kFieldLongValue } });
    ASSERT_TRUE(inner && middle && table1 && table2 && stray);

    EXPECT_EQ(nullptr, FindOwningTable(inner)) << "no structure loaded";
    TableEntries().resize(2);
    TableEntries()[0].fieldArray = table1;
    TableEntries()[1].fieldArray = table2;
    EXPECT_EQ(table1, FindOwningTable(table1));
    EXPECT_EQ(table2, FindOwningTable(middle));
    EXPECT_EQ(table2, FindOwningTable(inner));
    EXPECT_EQ(2, OwningTableNumber(inner));
    EXPECT_EQ(nullptr, FindOwningTable(stray));
    EXPECT_EQ(0, OwningTableNumber(stray));
    EXPECT_EQ(nullptr, FindOwningTable(nullptr));
    EXPECT_TRUE(ContainsSubtable(table2, inner));
    EXPECT_FALSE(ContainsSubtable(middle, table2));
    EXPECT_FALSE(ContainsSubtable(table1, inner));

    // Relations and names.
    uint8_t* d = FieldDescriptorAt(table1, 1);
    const int16_t two = 2, one = 1;
    std::memcpy(d + kFdRelatedTable, &two, 2);
    std::memcpy(d + kFdRelatedField, &one, 2);
    d[kFdName] = 4;
    std::memcpy(d + kFdName + 1, "Code", 4);
    EXPECT_EQ(1, CountRelatedFields(table1));
    EXPECT_EQ(0, CountRelatedFields(table2)) << "a subtable field counts for nothing";
    const int16_t noSave = 1;
    std::memcpy(d + kFdNoRelatedSave, &noSave, 2);
    EXPECT_EQ(0, CountRelatedFields(table1));
    EXPECT_EQ("Code", FieldName(1, 1));
    EXPECT_EQ("", FieldName(1, 2));
    EXPECT_EQ("", FieldName(1, int16_t(0x8001)));
    EXPECT_EQ("", FieldName(9, 1));

    TableEntries().clear();
    DisposeFieldArray(table1);
    DisposeFieldArray(table2);
    DisposeFieldArray(stray);
}

TEST_F(StructureHelpersTest, BitBuffersAndTheLockGuard)
{
    uint8_t bits[4] = {};
    SetBitLsb(bits, 0);
    SetBitLsb(bits, 9);
    SetBitLsb(bits, 31);
    EXPECT_EQ(0x01, bits[0]);
    EXPECT_EQ(0x02, bits[1]);
    EXPECT_EQ(0x80, bits[3]);
    EXPECT_TRUE(TestBitLsb(bits, 9));
    ClearBitLsb(bits, 9);
    EXPECT_FALSE(TestBitLsb(bits, 9));

    Handle h = TbHandleNew(8);
    const uint8_t before = TbHandleGetState(h);
    HandleLockGuard guard;
    LockHandleSaveState(&guard, h);
    EXPECT_NE(before, TbHandleGetState(h));
    RestoreHandleState(&guard);
    EXPECT_EQ(before, TbHandleGetState(h));
    HandleLockGuard none;
    LockHandleSaveState(&none, nullptr);
    RestoreHandleState(&none);
    TbHandleDispose(h);
}

TEST_F(StructureHelpersTest, LinesAreReadForTheirCommands)
{
    struct Case {
        const char* label;
        std::function<void(TokenLineBuilder&)> build;
        bool onlyListed;
    };
    const Case cases[] = {
        { "a listed command", [](TokenLineBuilder& b) { b.Command(7).Kind(kTokOpenParen).Long(1).Kind(kTokCloseParen); },
          true },
        { "a command outside the list", [](TokenLineBuilder& b) { b.Command(26); }, false },
        { "an assignment", [](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "v").Kind(kTokAssign).Long(1); },
          false },
        { "a method call", [](TokenLineBuilder& b) { b.Named(kTokMethodCall, "M"); }, false },
        { "a keyword", [](TokenLineBuilder& b) { b.Kind(kTokIf).Kind(kTokOpenParen).Long(1).Kind(kTokCloseParen); },
          false },
        { "values only", [](TokenLineBuilder& b) { b.Long(3).Operator(1).Long(4); }, true },
    };
    for (const Case& c : cases) {
        TokenLineBuilder b;
        c.build(b);
        EXPECT_EQ(c.onlyListed, LineUsesOnlyListedCommands(b.Line())) << c.label;
    }
    TokenLineBuilder b;
    b.Command(300).Kind(kTokOpenParen).Command(12).Kind(kTokCloseParen);
    bool none = true;
    EXPECT_TRUE(LineContainsCommand(b.Line(), 12, &none));
    EXPECT_FALSE(none);
    EXPECT_FALSE(LineContainsCommand(b.Line(), 13, &none));
    TokenLineBuilder values;
    values.Long(1);
    EXPECT_FALSE(LineContainsCommand(values.Line(), 12, &none));
    EXPECT_TRUE(none);
}

TEST_F(StructureHelpersTest, LinesPackAsStoredCodeWithTheirSizes)
{
    const char text[] = "vA:=1\rvB:=2\r";
    std::vector<Handle> lines = TokeniseLines(0, reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text)));
    ASSERT_EQ(3u, lines.size()) << "a final return leaves an empty last line";
    std::vector<int16_t> lengths;
    for (Handle line : lines)
        lengths.push_back(LineTokenLength(line));
    Handle packed = PackMethodLines(lines, true);
    ASSERT_NE(nullptr, packed);
    EXPECT_TRUE(lines.empty());
    const uint8_t* p = reinterpret_cast<uint8_t*>(*packed);
    int16_t words[5];
    std::memcpy(words, p, 10);
    EXPECT_EQ(80, words[0]);
    EXPECT_EQ(40, words[1]);
    EXPECT_EQ(400, words[2]);
    EXPECT_EQ(400, words[3]);
    EXPECT_EQ(-3, words[4]);
    int32_t at = 10;
    for (int16_t length : lengths) {
        int16_t size;
        std::memcpy(&size, p + at, 2);
        EXPECT_EQ(length + 18, size);
        at += 2 + size;
    }
    EXPECT_EQ(TbHandleGetSize(packed), at);
    MethodCode code;
    ASSERT_EQ(noErr, ParseMethodCode(*packed, TbHandleGetSize(packed), &code));
    EXPECT_EQ(-3, code.count);
    DisposeMethodCode(&code);
    TbHandleDispose(packed);
}

TEST_F(StructureHelpersTest, NumbersAndSizesAsText)
{
    auto parse = [](const char* s) {
        Str255 p = { uint8_t(strlen(s)) };
        std::memcpy(p + 1, s, strlen(s));
        return ParseNumber(p);
    };
    EXPECT_EQ(31, parse("0x1F"));
    EXPECT_EQ(31, parse("0X1f"));
    EXPECT_EQ(12, parse("12"));
    EXPECT_EQ(-12, parse("-12"));
    EXPECT_EQ(0, parse(""));
    EXPECT_EQ(INT32_MAX, parse("99999999999"));

    EXPECT_EQ("10239 bytes", SizeToText(10239));
    EXPECT_EQ("10 K", SizeToText(10240));
    EXPECT_EQ(25, Percentage(1, 4));
    EXPECT_EQ(0, Percentage(5, 0));
    EXPECT_EQ(42, Percentage(3, 7));
    EXPECT_EQ(300, Percentage(30000000, 10000000)) << "no overflow on the way";

    // The interprocess mark of set and selection names is the shipped one.
    EXPECT_EQ(std::string(1, char(0xD7)), InterprocessSetPrefix());
}

} // namespace
