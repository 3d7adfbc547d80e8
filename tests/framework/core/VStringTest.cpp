/*
 * Exercises six string kinds, inline and handle-based storage in UTF-16, Mac and ANSI, through
 * their common base VString. Units decodes a string of any kind to UTF-16, while Bytes shows the
 * stored bytes of an 8-bit string, so a test can check the character or its encoding. Positions
 * count from 1, and a search gives 0 for no match. Stream tests write values to a BytesStream or
 * fill it directly, rewind it with OpenReading and read in the same order.
 */
#include "framework/core/VString.h"

#include "framework/core/VText.h"
#include "framework/files/VStream.h"

#include <vector>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::u16string Units(const VString& s)
{
    char16_t buffer[600];
    int32_t n = s.ToUniChars(buffer, 0, 600);
    return std::u16string(buffer, size_t(n));
}

// GetLength counts characters, so this covers the whole text only for 8-bit strings; a UTF-16
// string has two bytes to each. The copy is taken before UnlockChars, while the pointer is still
// held.
std::string Bytes(const VString& s)
{
    const auto* chars = static_cast<const char*>(s.LockChars());
    std::string bytes(chars, size_t(s.GetLength()));
    s.UnlockChars();
    return bytes;
}

TEST(VStringKinds, IdentifyTheirSetAndStorage)
{
    struct Case {
        std::unique_ptr<VString> s;
        bool unicode, ansi, mac, handle;
        int32_t set, size, storage;
    };
    Case cases[6];
    // Storage kinds run from 1 to 6, the odd ones inline and the even ones handle-based. The
    // character set is 2 for UTF-16, 0 for Mac and 1 for ANSI, and only UTF-16 has two-byte
    // characters.
    cases[0] = { std::make_unique<VStr<8>>(), true, false, false, false, 2, 2, 1 };
    cases[1] = { std::make_unique<VText>(), true, false, false, true, 2, 2, 2 };
    cases[2] = { std::make_unique<VMacStr<8>>(), false, false, true, false, 0, 1, 3 };
    cases[3] = { std::make_unique<VMacText>(), false, false, true, true, 0, 1, 4 };
    cases[4] = { std::make_unique<VAnsiStr<8>>(), false, true, false, false, 1, 1, 5 };
    cases[5] = { std::make_unique<VAnsiText>(), false, true, false, true, 1, 1, 6 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storage);
        EXPECT_EQ(c.s->IsUnicode(), c.unicode);
        EXPECT_EQ(c.s->IsAnsi(), c.ansi);
        EXPECT_EQ(c.s->IsMac(), c.mac);
        EXPECT_EQ(c.s->IsHandleBased(), c.handle);
        EXPECT_EQ(c.s->GetCharSet(), c.set);
        EXPECT_EQ(c.s->GetCharSize(), c.size);
        EXPECT_EQ(c.s->GetStorageKind(), c.storage);
        EXPECT_EQ(c.s->GetKind(), kValueString);
        EXPECT_TRUE(c.s->IsString());
        EXPECT_TRUE(c.s->IsSingle());
        EXPECT_FALSE(c.s->IsNull());
        EXPECT_EQ(c.s->GetLength(), 0);

        std::unique_ptr<VString> made(NewStringOfStorageKind(c.storage));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetStorageKind(), c.storage);
        EXPECT_EQ(made->GetLength(), 0);
    }
    EXPECT_EQ(NewStringOfStorageKind(0), nullptr);
    EXPECT_EQ(NewStringOfStorageKind(7), nullptr);
    EXPECT_EQ(VStr<255>().GetCapacity(), 255);
}

TEST(VStringCapacity, AppendsAreCutToTheCapacity)
{
    VStr<4> uni;
    VMacStr<4> mac;
    VAnsiStr<4> ansi;
    for (VString* s : { static_cast<VString*>(&uni), static_cast<VString*>(&mac), static_cast<VString*>(&ansi) }) {
        s->AppendCString("abcdef", kCharSetAnsi);
        EXPECT_EQ(Units(*s), u"abcd");
        s->AppendUniChar(u'x');
        EXPECT_EQ(Units(*s), u"abcd");
    }
    // The inline buffer keeps its length first and a zero after the characters.
    const auto* chars = static_cast<const char16_t*>(uni.LockChars());
    EXPECT_EQ(chars[-1], 4);
    EXPECT_EQ(chars[4], 0);
}

TEST(VStringCapacity, InsertDropsTheOldTailFirst)
{
    struct Case {
        const char* text;
        const char* insert;
        int32_t position;
        const char16_t* result;
    };
    // Capacity is 4. With "abcd" and "XYZ" at 2, one old character stays in front, the insert
    // fills the other three places and "bcd" is lost; "abc" with "XY" leaves room for just "b"
    // behind it. An insert too long by itself is cut, as "0123456789" is to "0123". Positions
    // below 1 act as 1 and those past the end append, which does nothing when the string is full.
    const Case cases[] = {
        { "abcd", "XYZ", 2, u"aXYZ" },
        { "", "0123456789", 1, u"0123" },
        { "abc", "XY", 2, u"aXYb" },
        { "ab", "X", 0, u"Xab" },
        { "ab", "X", -5, u"Xab" },
        { "ab", "X", 99, u"abX" },
        { "ab", "X", 3, u"abX" },
        { "abcd", "X", 5, u"abcd" },
        { "ab", "", 1, u"ab" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " + " << c.insert << " at " << c.position);
        VStr<4> uni(c.text);
        uni.InsertString(VStr<15>(c.insert), c.position);
        EXPECT_EQ(Units(uni), c.result);
        // The same rule for 8-bit strings, with a UTF-16 insert converted first.
        VMacStr<4> mac(c.text);
        mac.InsertString(VStr<15>(c.insert), c.position);
        EXPECT_EQ(Units(mac), c.result);
    }
}

TEST(VStringEdit, KeepRemoveReplace)
{
    VStr<15> s("abc");
    s.KeepSubString(5, 2);
    EXPECT_EQ(Units(s), u"");
    EXPECT_FALSE(s.IsNull());

    s.FromAnsiCString("abcdef");
    s.KeepSubString(2, 99);
    EXPECT_EQ(Units(s), u"bcdef");

    s.FromAnsiCString("abcdef");
    // Counts are clipped to what is left after the start: from position 3 only four of the 100
    // characters exist. The next call starts just past the end and removes nothing.
    s.RemoveRange(3, 100);
    EXPECT_EQ(Units(s), u"ab");
    s.RemoveRange(3, 1);
    EXPECT_EQ(Units(s), u"ab");

    s.FromAnsiCString("abcdef");
    s.ReplaceRange(VStr<8>("XYZ"), 2, 2);
    EXPECT_EQ(Units(s), u"aXYZdef");
    s.ReplaceRange(VStr<8>("-"), 2, 99);
    EXPECT_EQ(Units(s), u"a-");
    // Position 3 is just past "a-". InsertString would append there, but ReplaceRange leaves the
    // text alone.
    s.ReplaceRange(VStr<8>("?"), 3, 1);
    EXPECT_EQ(Units(s), u"a-");

    // A replacement that would pass the capacity changes nothing.
    VStr<6> full("abcdef");
    // The result would need 6 - 1 + 3 = 8 places. Inserting cuts to fit, replacing refuses as a
    // whole.
    full.ReplaceRange(VStr<8>("XYZ"), 2, 1);
    EXPECT_EQ(Units(full), u"abcdef");

    // Texts grow and shrink their handle around the move.
    VText text;
    text.FromAnsiCString("abcdef");
    text.ReplaceRange(VStr<8>("0123456"), 3, 2);
    EXPECT_EQ(Units(text), u"ab0123456ef");
    text.ReplaceRange(VStr<8>("."), 1, 9);
    EXPECT_EQ(Units(text), u".ef");
    // Replacing with itself reads a copy.
    text.ReplaceRange(text, 2, 1);
    EXPECT_EQ(Units(text), u"..eff");
}

TEST(VStringEdit, InsertsAndReplacementsConvertBetweenSets)
{
    VMacStr<8> macE;
    macE.FromBytes("\x8E", 0, 1, kCharSetMac);
    VAnsiStr<8> ansi("ab");
    ansi.InsertString(macE, 2);
    // U+00E9 is 0x8E in Mac Roman and 0xE9 in ANSI. The literal is split because "b" is a hex
    // digit and would otherwise join the escape.
    EXPECT_EQ(Bytes(ansi), "a\xE9" "b");
    VMacText mac;
    mac.FromBytes("xyz", 0, 3, kCharSetMac);
    mac.ReplaceRange(ansi, 2, 1);
    EXPECT_EQ(Bytes(mac), "xa\x8E" "bz");
    VStr<8> uni("[]");
    uni.InsertString(mac, 2);
    EXPECT_EQ(Units(uni), u"[xa\u00E9bz]");
    // Inserting a string into itself reads a copy first.
    uni.InsertString(uni, 1);
    EXPECT_EQ(Units(uni), u"[xa\u00E9bz][");
}

TEST(VStringEdit, InsertAndAccessSingleCharacters)
{
    VStr<4> s("abc");
    s.InsertUniChar(u'X', 2);
    EXPECT_EQ(Units(s), u"aXbc");
    // Unlike InsertString, a single character does not push out the tail of a full string.
    s.InsertUniChar(u'Y', 1); // full: nothing
    EXPECT_EQ(Units(s), u"aXbc");
    EXPECT_EQ(s.GetUniCharAt(0), 0);
    EXPECT_EQ(s.GetUniCharAt(5), 0);
    EXPECT_EQ(s.GetUniCharAt(4), u'c');
    s.SetUniCharAt(5, u'!');
    s.SetUniCharAt(1, u'\u20AC');
    EXPECT_EQ(Units(s), u"\u20ACXbc");

    VMacStr<8> mac("ab");
    mac.SetUniCharAt(1, u'\u00E9');
    EXPECT_EQ(Bytes(mac), "\x8E" "b");
    EXPECT_EQ(mac.GetUniCharAt(1), u'\u00E9');
    mac.SetUniCharAt(2, u'\u4E00'); // no Mac Roman form: unchanged
    EXPECT_EQ(Bytes(mac), "\x8E" "b");
    mac.InsertUniChar(u'\u2122', 3);
    EXPECT_EQ(Bytes(mac), "\x8E" "b\xAA");
}

TEST(VStringSearch, FindUniChar)
{
    VStr<15> s("banana");
    // In "banana" the letter a stands at 2, 4 and 6. The last argument picks the direction: back
    // from 3 gives 2, forward gives 4. A backward start of 99 is brought back to the end of the
    // text.
    EXPECT_EQ(s.FindUniChar(u'a', 3, true), 2);
    EXPECT_EQ(s.FindUniChar(u'a', 3, false), 4);
    EXPECT_EQ(s.FindUniChar(u'b', 99, true), 1);
    EXPECT_EQ(s.FindUniChar(u'x', 1, false), 0);
    VAnsiStr<15> a("banana");
    EXPECT_EQ(a.FindUniChar(u'a', 3, true), 4); // 8-bit strings search forward only
    EXPECT_EQ(a.FindUniChar(u'n', 1, false), 3);
}

TEST(VStringSearch, FindComparesThroughTheManager)
{
    VStr<15> s("banana");
    EXPECT_EQ(s.Find(VStr<15>("banana"), 1, 0), 1);
    EXPECT_EQ(s.Find(VStr<15>("bananas"), 1, 0), 0);
    // The last argument chooses the comparison: 0 ignores case, 1 is exact.
    EXPECT_EQ(s.Find(VStr<15>("NAN"), 1, 0), 3);
    EXPECT_EQ(s.Find(VStr<15>("NAN"), 1, 1), 0);
    // The start position is the first place tried, so "na" at 3 is passed over and the one at 5
    // found.
    EXPECT_EQ(s.Find(VStr<15>("na"), 4, 0), 5);
    EXPECT_EQ(s.Find(VMacStr<15>("ana"), 3, 0), 4);
    VMacStr<15> mac;
    mac.FromBytes("caf\x8E", 0, 4, kCharSetMac);
    VStr<15> pattern;
    // The pattern is a capital U+00C9 and the text has the small letter as Mac byte 0x8E, so the
    // match needs both the conversion and the comparison without case.
    pattern.FromUniCString(u"\u00C9");
    EXPECT_EQ(mac.Find(pattern, 1, 0), 4);
    // A pattern longer than 255 characters never matches.
    VText longText, longPattern;
    for (int i = 0; i < 300; ++i) {
        longText.AppendUniChar(u'a');
        longPattern.AppendUniChar(u'a');
    }
    EXPECT_EQ(longText.Find(longPattern, 1, 0), 0);
}

TEST(VStringConvert, FromBytesBySet)
{
    VStr<15> s("keep");
    const uint8_t utf16[] = { 'x', 0 };
    // A UTF-16 string takes no raw UTF-16 here, neither by name nor as its own set further down;
    // both calls leave the text as it was.
    s.FromBytes(utf16, 0, 2, kCharSetUni);
    EXPECT_EQ(Units(s), u"keep");

    const uint8_t utf8[] = { 'c', 'a', 'f', 0xC3, 0xA9 };
    s.FromBytes(utf8, 0, 5, kCharSetUtf8);
    EXPECT_EQ(Units(s), u"caf\u00E9");
    const uint8_t mac[] = { '-', 0x8E, 0xDB };
    s.FromBytes(mac, 1, 2, kCharSetMac);
    EXPECT_EQ(Units(s), u"\u00E9\u20AC");
    const uint8_t ansi[] = { 0xE9, 0x80 };
    s.FromBytes(ansi, 0, 2, kCharSetOwn); // UTF-16's own set: unchanged
    EXPECT_EQ(Units(s), u"\u00E9\u20AC");
    s.FromBytes(ansi, 0, 2, kCharSetAnsi);
    EXPECT_EQ(Units(s), u"\u00E9\u20AC");

    VMacStr<15> m;
    m.SetNull(true);
    m.FromBytes(mac, 0, 3, kCharSetMac); // its own set: bytes as they are, null left
    EXPECT_EQ(Bytes(m), "-\x8E\xDB");
    EXPECT_TRUE(m.IsNull());
    m.FromBytes(mac, 1, 1, kCharSetOwn);
    EXPECT_EQ(Bytes(m), "\x8E");
    // The other 8-bit set goes through the byte table (ANSI 0x80 is Mac 0xAD there).
    m.FromBytes(ansi, 0, 2, kCharSetAnsi);
    EXPECT_FALSE(m.IsNull());
    EXPECT_EQ(Bytes(m), "\x8E\xAD");
    m.FromBytes(utf8, 0, 5, kCharSetUtf8);
    EXPECT_EQ(Bytes(m), "caf\x8E");
}

// A whole buffer has nothing after it: what the streaming decoder would wait for, or
// stop at, is one U+FFFD, and the rest of the text is kept.
TEST(VStringConvert, WholeUtf8BuffersReplaceWhatTheyCannotDecode)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::u16string units;
    };
    // A broken sequence counts as one replacement, not one for each byte: 0xE2 0x82 has two of
    // three bytes and gives a single U+FFFD. 0xF4 0x90 0x80 0x80 would be U+110000, one past the
    // highest code point, while 0xF4 0x8F 0xBF 0xBF is U+10FFFF itself and takes two UTF-16 units.
    const Case cases[] = {
        { "cut tail", { 'a', 'b', 0xE2, 0x82 }, u"ab\uFFFD" },
        { "cut four bytes", { 'a', 0xF0, 0x9F, 0x98 }, u"a\uFFFD" },
        { "lone lead at the end", { 'a', 0xC3 }, u"a\uFFFD" },
        { "above U+10FFFF", { 'a', 0xF4, 0x90, 0x80, 0x80, 'z' }, u"a\uFFFDz" },
        { "above U+10FFFF alone", { 0xF4, 0x90, 0x80, 0x80 }, u"\uFFFD" },
        { "lead F5", { 0xF5, 0x80, 0x80, 0x80, 'y' }, u"\uFFFDy" },
        { "highest code point", { 0xF4, 0x8F, 0xBF, 0xBF }, u"\U0010FFFF" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VText text;
        text.AppendCString("old", kCharSetAnsi);
        text.FromBytes(c.bytes.data(), 0, int32_t(c.bytes.size()), kCharSetUtf8);
        EXPECT_EQ(Units(text), c.units);
    }
}

TEST(VStringConvert, AppendsChooseTheirConverter)
{
    VStr<15> uni;
    uni.AppendChar(0x8E, kCharSetMac);
    // FromBytes with the same set leaves a UTF-16 string unchanged, so the two calls are not
    // interchangeable.
    uni.AppendChar(0xE9, kCharSetOwn); // -1 means ANSI for a UTF-16 string
    uni.AppendCString("\xE9", kCharSetAnsi);
    EXPECT_EQ(Units(uni), u"\u00E9\u00E9\u00E9");

    VAnsiStr<15> ansi;
    ansi.AppendCString("\x8E", kCharSetMac);
    ansi.AppendCString("\xE9", kCharSetOwn);
    ansi.AppendUniChar(u'\u20AC');
    EXPECT_EQ(Bytes(ansi), "\xE9\xE9\x80");

    VMacStr<15> mac;
    const uint8_t pascal[] = { 2, 0xE9, 'x' };
    mac.AppendPString(pascal, kCharSetAnsi);
    // Same source, two results: as ANSI, 0xE9 becomes Mac 0x8E; as the string's own set it stays
    // 0xE9.
    mac.AppendPString(pascal, kCharSetOwn);
    EXPECT_EQ(Bytes(mac), "\x8Ex\xE9x");

    VStr<15> p;
    const char16_t uniPascal[] = { 2, u'h', u'i' };
    p.AppendUniPString(uniPascal);
    p.AppendUniCString(u"!");
    EXPECT_EQ(Units(p), u"hi!");
}

TEST(VStringValue, NullClearAndDataSize)
{
    VStr<15> s("abc");
    // The size counts the length and the terminator besides the text: (3 + 2) * 2 bytes here and 3
    // + 2 for the Mac string below.
    EXPECT_EQ(s.GetDataSize(), 10);
    s.SetNull(true);
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(s.GetLength(), 0);
    s.AppendCString("x", kCharSetAnsi);
    s.Clear();
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(s.GetLength(), 0);
    VMacStr<15> m("abc");
    EXPECT_EQ(m.GetDataSize(), 5);
}

TEST(VStringValue, TextFormsOfNumbers)
{
    VStr<31> s;
    s.FromLong(-5);
    EXPECT_EQ(Units(s), u"-5");
    // The letter is passed over rather than ending the number.
    s.FromAnsiCString("12a3");
    EXPECT_EQ(s.GetLong(), 123);
    EXPECT_EQ(s.GetWord(), 123);
    s.FromAnsiCString("-1234567890123");
    EXPECT_EQ(s.GetLong8(), -1234567890123LL);
    s.FromAnsiCString("2.5e2");
    EXPECT_DOUBLE_EQ(s.GetReal(), 250.0);
    s.FromAnsiCString("TRUE");
    EXPECT_TRUE(s.GetBoolean());
    s.FromAnsiCString("yes");
    EXPECT_FALSE(s.GetBoolean());
}

TEST(VStringValue, MemoryFormRoundTripsAndSkipsCutText)
{
    VStr<15> s("hello");
    uint8_t buffer[64] = { };
    uint8_t* end = s.WriteToPtr(buffer);
    // Length, five characters and a terminator, each two bytes: 14 in all. The returned pointer is
    // where a following value would go.
    EXPECT_EQ(end - buffer, (5 + 2) * 2);
    VStr<15> back;
    EXPECT_EQ(back.ReadFromPtr(buffer), end);
    EXPECT_EQ(Units(back), u"hello");

    // A text cut by the capacity still advances past all stored characters.
    VStr<4> small;
    // Values are packed with no index, so returning the end of the four kept characters would make
    // the next read start inside this text.
    EXPECT_EQ(small.ReadFromPtr(buffer), end);
    EXPECT_EQ(Units(small), u"hell");

    // 8-bit strings write a Pascal string in ANSI.
    VMacStr<15> mac;
    mac.FromBytes("caf\x8E", 0, 4, kCharSetMac);
    uint8_t* macEnd = mac.WriteToPtr(buffer);
    EXPECT_EQ(macEnd - buffer, 6);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[4], 0xE9);
    VMacStr<15> macBack;
    EXPECT_EQ(macBack.ReadFromPtr(buffer), macEnd);
    EXPECT_EQ(Bytes(macBack), "caf\x8E");
}

TEST(VStringValue, ClonesAndInMemoryForms)
{
    VStr<8> s("abc");
    // Clone hands a new object over to the caller. A VStr carries its own characters, so the clone
    // can grow without touching the original.
    std::unique_ptr<VValue> copy(s.Clone());
    auto* c = static_cast<VString*>(copy.get());
    c->AppendUniChar(u'd');
    EXPECT_EQ(Units(s), u"abc");
    EXPECT_EQ(Units(*c), u"abcd");

    // A bare in-memory string shares the caller's buffer with its clone.
    char16_t buffer[8 + 2];
    // The buffer needs the capacity plus 2 units, for the length and the terminator, and must
    // outlive both strings. It starts uninitialised, so the constructor has to set the length
    // before the append.
    VStrInMem bare(buffer, 8, true);
    bare.AppendCString("xy", kCharSetAnsi);
    std::unique_ptr<VValue> shared(bare.Clone());
    static_cast<VString*>(shared.get())->AppendUniChar(u'z');
    EXPECT_EQ(Units(bare), u"xyz");
    EXPECT_EQ(buffer[0], 3);

    uint8_t bytes[4 + 2];
    VAnsiStrInMem ansi(bytes, 4, true);
    ansi.AppendCString("abcdef", kCharSetAnsi);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[5], 0);
}

TEST(VStringValue, CompareToAndAssignments)
{
    VStr<15> a("Hello"), b("HELLO");
    EXPECT_EQ(a.CompareTo(b), 0);
    EXPECT_EQ(a.CompareTo(b, 1), -1); // exact: lower case first
    VMacText t;
    a.AssignTo(t);
    EXPECT_EQ(Bytes(t), "Hello");
    a.SetNull(true);
    t.CopyValueFrom(a);
    EXPECT_TRUE(t.IsNull());
    t.FromSameKind(b);
    EXPECT_FALSE(t.IsNull());
    EXPECT_EQ(Bytes(t), "HELLO");
}

// A stream over bytes in memory, enough to carry values in tests.
class BytesStream : public VStream {
public:
    BytesStream() { OpenWriting(); }
    int16_t OpenReading() override { fPos = 0; SetError(0); return 0; }
    int16_t OpenWriting() override { fBytes.clear(); fPos = 0; SetError(0); return 0; }
    int16_t CloseReading() override { return 0; }
    int16_t CloseWriting(bool) override { return 0; }
    int16_t PutData(const void* source, int32_t count) override
    {
        if (size_t(fPos) + size_t(count) > fBytes.size())
            fBytes.resize(size_t(fPos) + size_t(count));
        std::memcpy(fBytes.data() + fPos, source, size_t(count));
        fPos += count;
        return 0;
    }
    int16_t GetData(void* destination, int32_t* count) override
    {
        int32_t wanted = *count;
        // A request past the end is cut: the bytes there are copied, count is set to their number
        // and kFileEndOfData tells the caller that it got fewer.
        int32_t n = std::min<int32_t>(wanted, int32_t(fBytes.size()) - fPos);
        if (n > 0)
            std::memcpy(destination, fBytes.data() + fPos, size_t(n));
        fPos += n;
        *count = n;
        return n < wanted ? kFileEndOfData : 0;
    }
    int32_t GetSize() override { return int32_t(fBytes.size()); }
    int32_t GetPos() override { return fPos; }
    int16_t SetSize(int32_t size) override { fBytes.resize(size_t(size)); return 0; }
    int16_t SetPos(int32_t position) override
    {
        if (position < 0 || position > GetSize())
            return kFileEndOfData;
        fPos = position;
        return 0;
    }
    int16_t SetPosBy(int32_t delta) override { return SetPos(fPos + delta); }
    int32_t FindByte(uint8_t) override { return 0; }
    int32_t FindWord(uint16_t) override { return 0; }
    int32_t FindLong(uint32_t) override { return 0; }

    std::vector<uint8_t> fBytes;
    int32_t fPos = 0;
};

std::vector<uint8_t> Le32(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    // Shifting the unsigned value gives low byte first on a machine of either order; -5 becomes
    // 0xFB 0xFF 0xFF 0xFF.
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return bytes;
}

TEST(VStringStream, EmptyTextsWriteTheirLengthOnly)
{
    BytesStream stream;
    VStr<15> empty;
    EXPECT_EQ(stream.WriteObject(empty, true), 0);
    // A tag of two longs, the second the storage kind, then length 0. The set and the terminator
    // are left out for an empty text.
    EXPECT_EQ(stream.fBytes, Le32({ 8, 1, 0 }));
    stream.OpenReading();
    stream.SetPos(8);
    VStr<15> back("old");
    EXPECT_EQ(back.ReadFromStream(&stream, 0), kStringStoredEmpty);
    EXPECT_EQ(back.GetLength(), 0);
    EXPECT_FALSE(back.IsNull());
}

TEST(VStringStream, TaggedTextsRoundTripThroughReadValue)
{
    BytesStream stream;
    VStr<15> abc("abc");
    VMacText mac;
    mac.FromBytes("caf\x8E", 0, 4, kCharSetMac);
    stream.WriteObject(abc, true);
    // Tag, length 3 without the terminator, set 2 for UTF-16; then the characters and a zero unit.
    std::vector<uint8_t> expected = Le32({ 8, 1, 3, 2 });
    expected.insert(expected.end(), { 'a', 0, 'b', 0, 'c', 0, 0, 0 });
    EXPECT_EQ(stream.fBytes, expected);
    stream.WriteObject(mac, true);

    stream.OpenReading();
    // ReadValue takes the tag and makes an object of the stored kind, which the caller owns.
    std::unique_ptr<VValue> first(stream.ReadValue());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<VString*>(first.get())->GetStorageKind(), kStorageUniInline);
    EXPECT_EQ(Units(*static_cast<VString*>(first.get())), u"abc");
    std::unique_ptr<VValue> second(stream.ReadValue());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<VString*>(second.get())->GetStorageKind(), kStorageMacText);
    EXPECT_EQ(Bytes(*static_cast<VString*>(second.get())), "caf\x8E");
    EXPECT_EQ(stream.GetError(), 0);
}

TEST(VStringStream, ForeignSetsConvertAndBigEndianWordsSwap)
{
    BytesStream stream;
    // The order must be set before anything is written, and the reads below rely on the same
    // setting.
    stream.SetByteOrders(kStreamBigEndian, kStreamOrderNative);
    VMacStr<15> mac;
    mac.FromBytes("\x8E!", 0, 2, kCharSetMac);
    VStr<15> uni;
    uni.FromUniCString(u"\u20AC");
    stream.WriteObject(mac, false);
    stream.WriteObject(uni, false);
    EXPECT_EQ(stream.fBytes[stream.fBytes.size() - 4], 0x20); // high byte first
    stream.OpenReading();
    VStr<15> fromMac;
    EXPECT_EQ(fromMac.ReadFromStream(&stream, 0), 0);
    EXPECT_EQ(Units(fromMac), u"\u00E9!");
    VAnsiStr<15> fromUni;
    EXPECT_EQ(fromUni.ReadFromStream(&stream, 0), 0);
    EXPECT_EQ(Bytes(fromUni), "\x80");
}

TEST(VStringStream, TooLongTextsAreSkippedAndTheNextValueReads)
{
    BytesStream stream;
    VAnsiText longText;
    for (int i = 0; i < 300; ++i)
        longText.AppendAnsiChar('x');
    stream.WriteObject(longText, false);
    VStr<15> next("next");
    stream.WriteObject(next, false);
    // Without a tag, each record is 8 bytes of length and set, then the text with its terminator:
    // 300 + 1 bytes, and (4 + 1) * 2.
    EXPECT_EQ(stream.fBytes.size(), size_t(8 + 301 + 8 + 10));

    stream.OpenReading();
    VStr<255> s;
    // Unlike ReadFromPtr, which cuts silently, the stream read reports a text over the capacity of
    // 255, but it also moves past the whole record.
    EXPECT_EQ(s.ReadFromStream(&stream, 0), kStringTooLong);
    EXPECT_EQ(stream.GetPos(), 8 + 301);
    EXPECT_EQ(s.ReadFromStream(&stream, 0), 0);
    EXPECT_EQ(Units(s), u"next");
}

TEST(VStringStream, DamagedRecordsLeaveNoPartialText)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
        int32_t lengthAfter;
    };
    std::vector<uint8_t> shortText = Le32({ 1000, 1 });
    shortText.insert(shortText.end(), { 'a', 'b', 'c' });
    // With the terminator this is (0x7FFFFFFF + 1) * 2 = 2^32 bytes, which would wrap to 0 in 32
    // bits; the record must be seen as too long all the same.
    std::vector<uint8_t> hugeText = Le32({ 0x7FFFFFFF, 2 });
    // Once a length has been read the old text is gone, whatever fails afterwards. With only two
    // bytes no length can be read, and "old" keeps its 3 characters.
    const Case cases[] = {
        { "length past the end", shortText, kFileEndOfData, 0 },
        { "length near 2^31", hugeText, kFileEndOfData, 0 },
        { "unknown set", Le32({ 2, 9, 0 }), kFileDamaged, 0 },
        { "negative length", Le32({ -5 }), kStringStoredEmpty, 0 },
        { "no length: nothing read, nothing changed", { 1, 0 }, kFileEndOfData, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BytesStream stream;
        stream.fBytes = c.bytes;
        stream.OpenReading();
        VText text;
        text.AppendAnsiCString("old");
        EXPECT_EQ(text.ReadFromStream(&stream, 0), c.result);
        EXPECT_EQ(text.GetLength(), c.lengthAfter);
    }
}

} // namespace
