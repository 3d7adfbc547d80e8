// Every templated layout, built twice from a field list: once in the machine's order
// and once big-endian. Converting one must give exactly the other, both ways, so a
// template that misses a field, swaps a byte it should not, or walks the wrong count
// shows up as a byte difference.
#include "storage/ByteSwapTemplates.h"
#include "storage/ResourceByteOrder.h"

#include "tests/storage/PseudoResTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The same fields written in both orders. Values are made distinct and never
// symmetric, and unconverted bytes run through a pattern, so any wrong reversal shows.
class Twin {
public:
    // Each call appends the same number of bytes to both, so an offset in one names the same field
    // in the other.
    std::vector<uint8_t> little, big;

    // Equal bytes would hide a missed swap, hence the changed low bit: 0x2222 would become 0x2223.
    Twin& i16(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            uint16_t v = uint16_t(Next() << 8 | Next());
            Value16(uint8_t(v) == uint8_t(v >> 8) ? uint16_t(v ^ 1) : v); // never the same both ways
        }
        return *this;
    }
    // A 16-bit value given by the sample (a count the walk reads).
    Twin& n16(uint16_t v)
    {
        Value16(v);
        return *this;
    }
    Twin& i32(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k)
                v = v << 8 | Next();
            little.insert(little.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
            big.insert(big.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        }
        return *this;
    }
    Twin& n32(uint32_t v)
    {
        little.insert(little.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        big.insert(big.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        return *this;
    }
    Twin& byte(uint8_t v)
    {
        Both(v);
        return *this;
    }
    // Bytes no conversion touches.
    Twin& raw(size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Both(Next());
        return *this;
    }
    // A Pascal string of exactly its own length.
    Twin& pstr(const std::string& s)
    {
        Both(uint8_t(s.size()));
        for (char c : s)
            Both(uint8_t(c));
        return *this;
    }
    // Pads by the size of the whole sample, not of the last string, so alignment counts from the
    // start of the resource.
    Twin& even()
    {
        if (little.size() % 2)
            raw(1);
        return *this;
    }
    Twin& print() // the 120-byte print record
    {
        return raw(4).i16(2).i16(4).i16(4).i16(3).raw(32).i16(3).raw(2).i32().raw(46);
    }
    // Each round runs on this same Twin, so the pattern goes on and repeated entries get different
    // bytes.
    Twin& repeat(int times, const std::function<void(Twin&)>& part)
    {
        for (int i = 0; i < times; ++i)
            part(*this);
        return *this;
    }

private:
    // Started at 3, the step gives 32, 177, 134, 175 and passes through all 256 byte values before
    // it repeats, so two neighbouring bytes never match.
    uint8_t Next()
    {
        fSeed = uint8_t(fSeed * 5 + 17);
        return fSeed;
    }
    void Both(uint8_t b)
    {
        little.push_back(b);
        big.push_back(b);
    }
    void Value16(uint16_t v)
    {
        little.insert(little.end(), {uint8_t(v), uint8_t(v >> 8)});
        big.insert(big.end(), {uint8_t(v >> 8), uint8_t(v)});
    }
    uint8_t fSeed = 3;
};

class ResourceByteOrderTwinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnloadByteSwapTemplates();
        SetByteSwapErrorFlag(false);
        ASSERT_EQ(LoadByteSwapTemplatesFrom(pseudotest::ShippedTemplates()), noErr);
    }
    void TearDown() override { UnloadByteSwapTemplates(); }
};

// Takes the high byte first and keeps zero bytes, so the result has four characters even for a
// type that is not printable text.
std::string TypeName(ResType type)
{
    return {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

struct TypeCase {
    ResType type;
    std::function<void(Twin&)> build;
};

TEST_F(ResourceByteOrderTwinTest, EveryTemplatedTypeConvertsToItsBigEndianTwinAndBack)
{
    const std::vector<TypeCase> cases = {
        {"PR7Q"_os,
         [](Twin& t) {
             // The leading 2 counts the entries: a 78-byte head and 2 x 14 bytes make 106.
             t.n16(2).i16().raw(6).i16().i16(16).i32(2).raw(6).i16(4).raw(2).i16().raw(8);
             t.repeat(2, [](Twin& e) { e.i16(6).raw(2); });
         }},
        {"FI7Q"_os,
         [](Twin& t) {
             t.n16(2).i16(3).raw(6).i16(4).i16().raw(6);
             t.repeat(2, [](Twin& f) { f.raw(32).raw(2).i16(2).raw(2).i16(3).raw(2).i16(2).raw(14); });
         }},
        {"TF7Q"_os,
         [](Twin& t) {
             t.n16(2).i16(2);
             t.repeat(2, [](Twin& f) {
                 // Each record is 270 bytes, with the print record inside it from offset 50 to
                 // 169.
                 f.raw(32).i16(9).print().raw(2).i16(4).raw(2).i16(8).raw(20).i16().i16(24).raw(2);
             });
         }},
        {"LE7Q"_os, [](Twin& t) { t.n16(2).i32().repeat(2, [](Twin& e) { e.raw(32).i16(); }).raw(4); }},
        {"WL7Q"_os, [](Twin& t) { t.n16(3).repeat(3, [](Twin& e) { e.raw(2).i16(); }); }},
        {"f\0\0\1"_os, [](Twin& t) { t.i16(20).raw(8); }},
        {"MEN4"_os,
         [](Twin& t) {
             t.n16(2).raw(16).i16().i32();
             t.repeat(2, [](Twin& i) { i.raw(64).i16(2).raw(2).i16(3).raw(6).i32(); });
         }},
        {"BA7Q"_os, [](Twin& t) { t.n16(3).i16(2).raw(6).repeat(3, [](Twin& m) { m.i16().i32(); }); }},
        {"ST7Q"_os, [](Twin& t) { t.n16(2).raw(228); }},
        {"StyS"_os,
         [](Twin& t) {
             t.i16(2).n16(3);
             // The first string, 7 bytes with its length, ends at 33 and is padded to 34; the
             // second ends at 60 and needs nothing; the empty one is a single byte plus its
             // filler.
             t.i16(10).pstr("Geneva").even();
             t.i16(10).pstr("Times").even();
             t.i16(10).pstr("").even();
         }},
        {"SCD#"_os, [](Twin& t) { t.n16(2).repeat(2, [](Twin& e) { e.raw(64).i16(2); }); }},
        {"TAB#"_os, [](Twin& t) { t.n16(2).repeat(2, [](Twin& e) { e.raw(64).i16(); }); }},
        {"FGps"_os, [](Twin& t) { t.i16(8).i16().i16(2).n16(2).repeat(2, [](Twin& b) { b.i16(2).raw(64); }); }},
        {"FGls"_os, [](Twin& t) { t.i16(8).i16(2).n16(1).repeat(1, [](Twin& b) { b.i16(2).raw(64); }); }},
        {"FGpp"_os, [](Twin& t) { t.i16(6).print(); }},
        {"FGlp"_os, [](Twin& t) { t.i16(6).print(); }},
        {"FGS#"_os, [](Twin& t) { t.n16(2).repeat(2, [](Twin& e) { e.i16(2).raw(32); }); }},
        {"FGb#"_os,
         [](Twin& t) { t.i16(6).raw(10).raw(66).n16(2).repeat(2, [](Twin& b) { b.raw(64).i16().raw(36); }); }},
        {"FGa#"_os,
         [](Twin& t) {
             t.raw(4).n16(2);
             // The 5 counts the raw bytes behind it, and the three strings follow without padding,
             // the first at the odd offset 25. The next entry covers a count of 0 and empty
             // strings of one byte each.
             t.i16(4).raw(4).n16(5).raw(5).pstr("Ok").pstr("Accept").pstr("Saves the record");
             t.i16(4).raw(4).n16(0).pstr("").pstr("").pstr("");
         }},
        // Method code: one line of four tokens (a command, an operator, a field with two
        // subfield steps and a variable name), then the two bytes after the tokens.
        {"CC7Q"_os,
         [](Twin& t) {
             // The last of the five words is 0xFFFF, -1 as a signed number, and one line follows.
             t.i16(4).n16(0xFFFF);
             // The line length 44 is 16 header bytes, 26 token bytes and the 2 after them; the 26
             // in the header tells where the tokens end. The tokens take 4 + 4 + 12 + 6 bytes.
             t.n16(26 + 18).i16().n16(26).i16().raw(2).i32(2);
             t.byte(1).raw(1).i16();
             t.byte(0).raw(3);
             // Two words come before the count at offset 6, and the count of 2 brings two more: 12
             // bytes.
             t.byte(3).raw(1).i16(2).n16(2).i16(2);
             t.byte(9).raw(1).pstr("ab").even();
             t.raw(2);
         }},
        // By record: the trailing part shorter than a record is left alone.
        {"TP7Q"_os, [](Twin& t) { t.repeat(2, [](Twin& m) { m.raw(32).i16().raw(4).i16(2).raw(2); }).raw(3); }},
        {"LiHe"_os, [](Twin& t) { t.repeat(3, [](Twin& e) { e.raw(16).i16(); }); }},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(TypeName(c.type));
        // Cleared for each case, so that a flag raised by one type is not reported again under the
        // next.
        SetByteSwapErrorFlag(false);
        Twin t;
        c.build(t);
        const int32_t size = int32_t(t.little.size());
        std::vector<uint8_t> b = t.little;
        // Works in place on a copy. Towards the file the counts are in host order when the walk
        // meets them, on the way back they are big-endian, so the two calls check both readings.
        ASSERT_TRUE(ConvertResourceToFileOrder(true, c.type, size, b.data()));
        EXPECT_EQ(b, t.big) << testsupport::ByteDiff(t.big, b);
        ASSERT_TRUE(ConvertResourceFromFileOrder(true, c.type, size, b.data()));
        EXPECT_EQ(b, t.little) << testsupport::ByteDiff(t.little, b);
        EXPECT_FALSE(ByteSwapErrorFlag());
    }
}

struct TemplateCase {
    int16_t number;
    std::function<void(Twin&)> build;
};

TEST_F(ResourceByteOrderTwinTest, RecordTemplatesConvertToTheirBigEndianTwinAndBack)
{
    // In template 4 the leading 2 counts 20-byte entries with the fields of template 2, so the
    // sample has 2 + 4 + 2 x 20 = 46 bytes. In template 40 the 3 at offset 32 counts the words at
    // the end.
    const std::vector<TemplateCase> cases = {
        {1, [](Twin& t) { t.i32(9); }},
        {2, [](Twin& t) { t.i32(3).i16(2).i32(); }},
        {4, [](Twin& t) { t.n16(2).i32().repeat(2, [](Twin& e) { e.i32(3).i16(2).i32(); }); }},
        {27, [](Twin& t) { t.i16().raw(2).i16().raw(2).i16().raw(60); }},
        {31, [](Twin& t) { t.i16(3).raw(2).i32(2); }},
        {38, [](Twin& t) { t.i32().raw(80).i16(8).i16(4).i32(); }},
        {40, [](Twin& t) { t.raw(32).n16(3).i16().i16(3); }},
        {44, [](Twin& t) { t.i32().raw(2).i16().i32(3).i16(2).i32(2).raw(32); }},
        {45, [](Twin& t) { t.i32().raw(36).raw(256).raw(4).i32().i16().raw(16).i32(); }},
        {46, [](Twin& t) { t.i16().i32().i16().i16(2).i32(3).raw(2).i16().raw(14); }},
        {48, [](Twin& t) { t.i16().i32().n16(2).i16(2).i32(3).raw(2).i16().raw(14).raw(64); }},
        {49, [](Twin& t) { t.i32(3).raw(2).i32(3).raw(2).i16(8); }},
        {50, [](Twin& t) { t.i16(3).i32(2); }},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.number);
        Twin t;
        c.build(t);
        const int32_t size = int32_t(t.little.size());
        std::vector<uint8_t> b = t.little;
        int32_t walked = 0;
        // SwapBackByTemplate goes from host to file order and SwapByTemplate the other way. They
        // cannot be exchanged where a template holds a count, which has to be read in host order.
        ASSERT_EQ(SwapBackByTemplate(c.number, b.data(), kSwapOther, &walked, size), noErr);
        // A template that ends early would go unnoticed where the tail is raw bytes; the walked
        // length shows it.
        EXPECT_EQ(walked, size) << "the template covers the whole record";
        EXPECT_EQ(b, t.big) << testsupport::ByteDiff(t.big, b);
        ASSERT_EQ(SwapByTemplate(c.number, b.data(), kSwapOther, &walked, size), noErr);
        EXPECT_EQ(b, t.little) << testsupport::ByteDiff(t.little, b);
    }
}

TEST_F(ResourceByteOrderTwinTest, UsersAndGroupsConvertToTheirBigEndianTwinAndBack)
{
    Twin t;
    // The marker is followed by the numbers of users and groups, two and one: 6 + 2 x 112 + 42 =
    // 272 bytes, with two member words at the end.
    t.n16(0xA0A0).n16(2).n16(1);
    t.repeat(2, [](Twin& u) { u.i32().raw(80).i16(8).i16(4).i32(); });
    t.n16(2).raw(32).n16(2).i16().i16(2);
    const int32_t size = int32_t(t.little.size());
    std::vector<uint8_t> b = t.little;
    ASSERT_EQ(ConvertUsersResource(true, size, b.data(), false), noErr);
    EXPECT_EQ(b, t.big) << testsupport::ByteDiff(t.big, b);
    ASSERT_EQ(ConvertUsersResource(false, size, b.data(), false), noErr);
    EXPECT_EQ(b, t.little) << testsupport::ByteDiff(t.little, b);
}

TEST_F(ResourceByteOrderTwinTest, FrameworkTypesConvertToTheirBigEndianTwinAndBack)
{
    // XDVE stands here twice: 4 bytes convert as a long, 3 bytes are left alone. In umac each
    // range gives its first and last code, then a 4-byte sequence for each code: 0x8000 to 0x8001
    // takes 8 bytes, 0x41 to 0x41 takes 4.
    const std::vector<TypeCase> cases = {
        {"DOCK"_os, [](Twin& t) { t.raw(12); }},
        {"xVER"_os, [](Twin& t) { t.i32().raw(6); }},
        {"XDVE"_os, [](Twin& t) { t.i32(); }},
        {"XDVE"_os, [](Twin& t) { t.raw(3); }},
        {"TIPS"_os, [](Twin& t) { t.n16(2).i16(4); }},
        {"XKEY"_os, [](Twin& t) { t.n16(2).repeat(2, [](Twin& e) { e.i32().raw(2); }); }},
        {"XCOM"_os, [](Twin& t) { t.n16(2).repeat(2, [](Twin& e) { e.i32().raw(32); }); }},
        {"BLFI"_os, [](Twin& t) { t.n16(3).repeat(3, [](Twin& e) { e.raw(2).i32(); }); }},
        {"XICO"_os, [](Twin& t) { t.i32(5).i16().i16(7); }},
        {"lowr"_os, [](Twin& t) { t.i16(9); }},
        {"uset"_os, [](Twin& t) { t.n16(2).i16(4); }},
        // One-byte decoding: 256 codes.
        {"macu"_os, [](Twin& t) { t.n16(1).i16(256); }},
        // Two-byte decoding: the code is converted, its byte sequence is not.
        {"winu"_os, [](Twin& t) { t.n16(2).n16(3).repeat(3, [](Twin& e) { e.i16().raw(2); }); }},
        // Three-byte encoding: two ranges of codes, sequences of 4 bytes each.
        {"umac"_os, [](Twin& t) { t.n16(3).n16(2).n16(0x8000).n16(0x8001).raw(8).n16(0x41).n16(0x41).raw(4); }},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(TypeName(c.type));
        SetByteSwapErrorFlag(false);
        Twin t;
        c.build(t);
        const int32_t size = int32_t(t.little.size());
        std::vector<uint8_t> b = t.little;
        // The second argument picks the direction: true towards the file, false back to host
        // order.
        ASSERT_TRUE(FlipFrameworkResource(true, true, c.type, size, b.data()));
        EXPECT_EQ(b, t.big) << testsupport::ByteDiff(t.big, b);
        ASSERT_TRUE(FlipFrameworkResource(true, false, c.type, size, b.data()));
        EXPECT_EQ(b, t.little) << testsupport::ByteDiff(t.little, b);
        EXPECT_FALSE(ByteSwapErrorFlag());
    }
}

TEST_F(ResourceByteOrderTwinTest, FrameworkTypesStayInsideTheirLength)
{
    // Counts that promise more than the data hold convert what is inside and flag the rest.
    for (ResType type : {"TIPS"_os, "XKEY"_os, "XCOM"_os, "BLFI"_os, "winu"_os, "umac"_os}) {
        SCOPED_TRACE(TypeName(type));
        SetByteSwapErrorFlag(false);
        // Read big-endian, the first word is 2 and the second 0x7FFF. The counted types look for
        // two entries in the 5 bytes left, where even TIPS needs 8; winu and umac take 0x7FFF as
        // their count with 3 bytes left.
        std::vector<uint8_t> b = {0x00, 0x02, 0x7F, 0xFF, 1, 2, 3};
        EXPECT_TRUE(FlipFrameworkResource(true, false, type, int32_t(b.size()), b.data()));
        EXPECT_TRUE(ByteSwapErrorFlag());
    }
    std::vector<uint8_t> b = {1, 2, 3, 4}, before = b;
    // A foreign XMNU is refused and a native one accepted, and neither call may touch the data.
    EXPECT_FALSE(FlipFrameworkResource(true, false, "XMNU"_os, 4, b.data())) << "a layout left to its reader";
    EXPECT_TRUE(FlipFrameworkResource(false, false, "XMNU"_os, 4, b.data()));
    EXPECT_EQ(b, before);
}

TEST_F(ResourceByteOrderTwinTest, OlderFormItemListsWalkEveryKind)
{
    std::vector<uint8_t> shipped = {0x41, 0x42, 0, 1, 2, 0};
    EXPECT_FALSE(ConvertResourceFromFileOrder(true, "FO7Q"_os, int32_t(shipped.size()), shipped.data()))
        << "without the item templates the list is not converted";
    // A refused list keeps even its count as stored, so it is not left half converted.
    EXPECT_EQ(shipped, (std::vector<uint8_t>{0x41, 0x42, 0, 1, 2, 0}));

    // Stand-ins for the item bodies; the one of kind 9 leaves its bytes 10 and 11 and
    // the value the walk converts itself.
    const std::string items = "Button 24\nshort [19]\nend\n"
                              "Field 25\nshort [4]\nskip [6]\nshort [14]\nend\n"
                              "Entry 27\nshort [35]\nend\n"
                              "Text 28\nshort [14]\nend\n"
                              "Variable 29\nlong [7]\nend\n"
                              "Group 30\nlong [12]\nend\n"
                              "Shape 32\nshort [17]\nend\n";
    ASSERT_EQ(ParseByteSwapTemplates(items.data(), items.size()), noErr);
    Twin t;
    // 41 41 reads the same in either order. The 8 counts the top-level items below, not the one
    // nested in kind 18. Each item starts with its kind and a filler byte.
    t.byte(0x41).byte(0x41).n16(8);
    t.byte(2).raw(1).i16(17);
    t.byte(11).raw(1).i32(12);
    t.byte(19).raw(1).i16(19);
    t.byte(5).raw(1).i16(14).n16(3).raw(4);
    // 0xFFFE is -2 as a signed number, with two words behind it. The 1 after them goes with one
    // entry of 35 words and a string of its own, padded like the first.
    t.byte(1).raw(1).i32(7).pstr("ab").even().n16(0xFFFE).i16(2).n16(1).i16(35).pstr("xyz").even();
    // From the item's start the four words fill 2 to 9, and skip [6] in the template spans 10 to
    // 15: the bytes 5 and 1, then the 32-bit value at 12.
    t.byte(9).raw(1).i16(4).byte(5).byte(1).i32().i16(14).pstr("").even().n16(0).n16(0);
    // The 14 is the length of what follows: five words and four raw bytes.
    t.byte(10).raw(1).i16(4).n32(14).i16(5).raw(4);
    // Kind 18 holds items itself: one of kind 6, then a kind 0 that closes the nested list.
    t.byte(18).raw(1).i16(4).byte(6).raw(1).i16(17).byte(0).raw(1);
    const int32_t size = int32_t(t.little.size());
    std::vector<uint8_t> b = t.little;
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "FO7Q"_os, size, b.data()));
    EXPECT_EQ(b, t.big) << testsupport::ByteDiff(t.big, b);
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "FO7Q"_os, size, b.data()));
    EXPECT_EQ(b, t.little) << testsupport::ByteDiff(t.little, b);
    EXPECT_FALSE(ByteSwapErrorFlag());

    // Cut short inside the last item: the walk stops there and says so.
    b = t.big;
    // Only the length passed is shorter, by the closing two bytes and three of the nested item.
    // The buffer still holds them, so the walk has to go by the length.
    ConvertResourceFromFileOrder(true, "FO7Q"_os, size - 5, b.data());
    EXPECT_TRUE(ByteSwapErrorFlag());
    // Nesting deeper than any form has is refused, not followed.
    SetByteSwapErrorFlag(false);
    std::vector<uint8_t> deep = {0, 0, 0, 1};
    // Each 10-byte item is kind 18, a filler byte and four zero words. None is closed by a kind 0,
    // so each lies inside the one before, 200 levels deep.
    for (int i = 0; i < 200; ++i)
        deep.insert(deep.end(), {18, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ConvertResourceFromFileOrder(true, "FO7Q"_os, int32_t(deep.size()), deep.data());
    EXPECT_TRUE(ByteSwapErrorFlag());
}

} // namespace
