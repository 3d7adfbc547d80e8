// The compact list of key values: every kind of key reads back as it went in, field
// by field, among neighbours of other kinds.
#include "engine/records/KeyValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Builds a text key the way the list stores it: type 0, the length in alpha[0] and the characters
// from alpha[1] on. The length is one byte and the copy is not bounded here, so s must fit in
// alpha; the calls below pass at most 80 characters.
KeyValue Text(const std::string& s)
{
    KeyValue k;
    k.type = 0;
    k.alpha[0] = uint8_t(s.size());
    std::memcpy(k.alpha + 1, s.data(), s.size());
    return k;
}

// Every field as the list gives it back; a text's bytes compared up to its length.
void ExpectSame(const KeyValue& want, const KeyValue& got, const std::string& what)
{
    EXPECT_EQ(want.type, got.type) << what;
    EXPECT_EQ(want.alpha[0], got.alpha[0]) << what;
    // Compares the length byte and the text together, so "Grace" compares 6 bytes; the minimum
    // keeps the read inside alpha when the length byte is larger than the array.
    EXPECT_EQ(0, std::memcmp(want.alpha, got.alpha, std::min<size_t>(size_t(want.alpha[0]) + 1, sizeof want.alpha)))
        << what;
    // Compared as bits because == would take -0.0 for 0.0, and would find a not-a-number different
    // from itself.
    EXPECT_EQ(0, std::memcmp(&want.real, &got.real, 8)) << what << " (the double's bits)";
    EXPECT_EQ(0, std::memcmp(want.date, got.date, 6)) << what;
    EXPECT_EQ(want.i16, got.i16) << what;
    EXPECT_EQ(want.i32, got.i32) << what;
    EXPECT_EQ(want.i64, got.i64) << what;
    EXPECT_EQ(want.trailing, got.trailing) << what;
}

TEST(KeyValuesTest, EveryKindOfKeyReadsBackAsItWentIn)
{
    KeyValue negativeZero = RealKey(-0.0);
    KeyValue trailing = NumberKey(9, 7);
    trailing.trailing = 0xBEEF;
    // Just type and i32 are set; the other fields keep their defaults and must come back that way,
    // not filled in from i32.
    KeyValue onlyLong;
    onlyLong.type = 9;
    onlyLong.i32 = -123456;
    KeyValue longest = Text(std::string(80, 'z'));
    // Text gave length 80; index 0 holds the length, so the 81st character goes to alpha[81].
    longest.alpha[0] = 81; // the most an entry's key carries
    longest.alpha[81] = 'y';
    const struct {
        const char* what;
        KeyValue key;
    } cases[] = {
        { "an empty text", Text("") },
        { "a text", Text("Grace") },
        { "a text of 80 characters", Text(std::string(80, 'x')) },
        { "a text of 81 bytes", longest },
        { "a real", RealKey(3.25) },
        { "a negative zero", negativeZero },
        { "a not-a-number", RealKey(std::nan("")) },
        { "a date", DateKey(31, 12, 2026) },
        { "an empty date", DateKey(0, 0, 0) },
        { "an integer", NumberKey(8, -2) },
        { "a long as NumberKey makes it", NumberKey(9, 70000) },
        { "a long as an index entry reads it", onlyLong },
        { "an 8-byte integer", NumberKey(25, int64_t(1) << 40) },
        { "the smallest 8-byte integer", NumberKey(25, INT64_MIN) },
        { "a zero", NumberKey(9, 0) },
        { "a trailing word", trailing },
    };
    KeyValues list;
    for (const auto& c : cases)
        list.push_back(c.key);
    ASSERT_EQ(std::size(cases), list.size());
    for (size_t i = 0; i < list.size(); ++i)
        ExpectSame(cases[i].key, list[i], cases[i].what);
    ExpectSame(cases[std::size(cases) - 1].key, list.back(), "the last");
    size_t i = 0;
    // The iterator must give the same keys in the same order as indexing, and the count after the
    // loop shows that it stopped at the end.
    for (const KeyValue& v : list) {
        ExpectSame(cases[i].key, v, std::string("iterated: ") + cases[i].what);
        ++i;
    }
    EXPECT_EQ(list.size(), i);
    std::vector<KeyValue> all = list.ToVector();
    KeyValues again(all);
    ASSERT_EQ(list.size(), again.size());
    for (size_t k = 0; k < again.size(); ++k)
        ExpectSame(cases[k].key, again[k], std::string("copied: ") + cases[k].what);
    list.clear();
    EXPECT_TRUE(list.empty());
    // After clearing, index 0 must be the new key, with nothing left of the earlier entries.
    list.push_back(Text("after"));
    ExpectSame(Text("after"), list[0], "after clearing");
}

} // namespace
