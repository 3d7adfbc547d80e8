// The checks of typed values: conversion by type with the range and limit messages
// of the program's own string lists, choice lists of the structure (ranges, sub-lists,
// required and excluded lists), the array types and the star patterns.
#include "forms/entry/ValueChecks.h"

#include "forms/entry/EntryFilters.h"
#include "forms/lists/ListsStart.h"
#include "framework/formats/DateFormats.h"
#include "forms/lists/ChoiceLists.h"
#include "tests/app/DatabaseFixture.h"
#include "tests/forms/lists/ChoiceListTemplates.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Byte 0 of such a string is its length and the characters begin at byte 1, so no terminator is
// read and a length of 0 gives an empty text.
std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class ValueChecks : public dbtest::DatabaseFixture {
protected:
    void SetUp() override
    {
        // The base fixture, the structure and the list templates come before StartLists, and the
        // recording alert is set after the reset so that it is the one left in place.
        DatabaseFixture::SetUp();
        path_ = MakeStructure("Checks.7QB");
        LoadChoiceListTemplates();
        StartLists();
        ResetValueCheckServices();
        TheValueCheckServices().Alert = [this](ConstStringPtr message) { alerts_.push_back(Text(message)); };
    }
    void TearDown() override
    {
        // The alert captures this fixture, so the services are reset before the object can go
        // away.
        ResetValueCheckServices();
        StopLists();
        DatabaseFixture::TearDown();
    }

    // Stores the items as a choice-list record and returns the number it was given; 0 stays when
    // none was assigned. A name may have at most 255 characters, the room the buffer has after its
    // length byte.
    int16_t AddList(const std::string& name, const std::vector<ChoiceItem>& items)
    {
        ChoiceList list;
        list.items = items;
        uint8_t n[256] = { uint8_t(name.size()) };
        std::memcpy(n + 1, name.data(), name.size());
        int16_t number = 0;
        OSErr error = noErr;
        EXPECT_GT(AddChoiceListRecord(list, n, &number, kChoiceListType, &error), 0) << error;
        return number;
    }

    std::string path_;
    std::vector<std::string> alerts_;
};

// An empty fixed string that holds up to capacity characters; the literal's first byte, 0, is its
// length.
LanguageValueRecord Fixed(uint16_t capacity)
{
    LanguageValueRecord v = MakeFixedString(capacity, reinterpret_cast<ConstStringPtr>("\0"));
    return v;
}

TEST_F(ValueChecks, TypedTextsBecomeValuesOrAreRefusedWithTheirMessage)
{
    EntryTextSettings limits;
    limits.maximumKind = kLimitNumber;
    limits.maximum = 10;
    limits.minimumKind = kLimitNumber;
    limits.minimum = 1;
    EntryTextSettings timeLimit;
    // Times are counted in seconds, so 3600 is 01:00:00: that time itself is still accepted and
    // 02:00:00, 7200, is refused.
    timeLimit.maximumKind = kLimitTime;
    timeLimit.maximum = 3600;
    EntryTextSettings dateLimit;
    dateLimit.minimumKind = kLimitDate;
    dateLimit.minimumDate = DateRecord { 1, 1, 2020 };
    uint8_t dateText[256], earlyDate[256], limitDate[256], timeText[256];
    // The expected texts come from the program's own formatter, so the table does not fix an order
    // of day and month or a separator.
    DateToString(DateRecord { 24, 12, 2026 }, dateText, 4);
    DateToString(DateRecord { 24, 12, 2019 }, earlyDate, 4);
    DateToString(DateRecord { 1, 1, 2020 }, limitDate, 4);
    TimeToString(3600, timeText, 1);
    uint8_t nullDate[256];
    DateToString(DateRecord { 0, 0, 0 }, nullDate, 4);
    const std::string hundred(100, 'x');
    struct Case {
        const char* name;
        LanguageValueRecord value;
        std::string text;
        const EntryTextSettings* settings;
        // Silences the message, not the check: 40000 is refused for an integer either way.
        bool quiet;
        bool ok;
        std::string shown;   // the value's entry text when accepted
        std::string message; // the alert, empty for none
    };
    // Limits include their ends: with 1 to 10 the text 10 passes while 11 and 0 are refused.
    // Numbers outside a type's range are refused, but texts are shortened: 100 characters become
    // 80 in an alpha and abcdefg becomes abcde in a fixed string of 5. The eight-byte integer is
    // held to the long range when typed, so 1099511627776 is refused although eight bytes could
    // hold it.
    const Case cases[] = {
        { "integer out of range without text settings", MakeInteger(0), "40000", nullptr, false, false, "",
            "The value must be an integer from -32768 to 32767." },
        { "integer at its lower end", MakeInteger(0), "-32768", nullptr, false, true, "-32768", "" },
        { "integer without digits", MakeInteger(0), "abc", nullptr, false, false, "",
            "The value must be an integer from -32768 to 32767." },
        { "a refused number is told only when not quiet", MakeInteger(0), "40000", nullptr, true, false, "", "" },
        { "long beyond its range", MakeLong(0), "2147483648", nullptr, false, false, "",
            "The value must be a long integer from -2147483648 to 2147483647." },
        { "long at its lower end", MakeLong(0), "-2147483648", nullptr, false, true, "-2147483648", "" },
        { "a long run of digits never wraps into range", MakeLong(0), "99999999999999999999999", nullptr, false, false,
            "", "The value must be a long integer from -2147483648 to 2147483647." },
        { "long above its maximum", MakeLong(0), "11", &limits, false, false, "", "The value must not be greater than 10." },
        { "long below its minimum", MakeLong(0), "0", &limits, false, false, "", "The value must not be less than 1." },
        { "long within its limits", MakeLong(0), "10", &limits, false, true, "10", "" },
        { "eight-byte integer within the long range", MakeLong8(0), "-123456", nullptr, false, true, "-123456", "" },
        { "eight-byte integer typed outside the long range", MakeLong8(0), "1099511627776", nullptr, false, false, "",
            "The value is not a valid number." },
        { "real", MakeReal(0), "3.5", nullptr, false, true, "3.5", "" },
        { "real above its maximum, also when quiet", MakeReal(0), "12.5", &limits, true, false, "", "" },
        { "alpha cut to 80 characters", MakeAlpha(reinterpret_cast<ConstStringPtr>("\0")), hundred, nullptr, false, true,
            std::string(80, 'x'), "" },
        { "fixed string cut to its length", Fixed(5), "abcdefg", nullptr, false, true, "abcde", "" },
        { "date", MakeDate(0, 0, 0), Text(dateText), nullptr, false, true, Text(dateText), "" },
        { "no date", MakeDate(0, 0, 0), "abc", nullptr, false, false, "", "The date is not valid." },
        { "a date before its minimum", MakeDate(0, 0, 0), Text(earlyDate), &dateLimit, false, false, "",
            "The date must not be before " + Text(limitDate) + "." },
        { "an empty date is the null date", MakeDate(0, 0, 0), "", nullptr, false, true, Text(nullDate), "" },
        { "time", MakeTime(0), "01:00:00", &timeLimit, false, true, Text(timeText), "" },
        { "a time beyond its maximum", MakeTime(0), "02:00:00", &timeLimit, false, false, "",
            "The value must not be greater than " + Text(timeText) + "." },
        { "no time", MakeTime(0), "10:75:00", nullptr, false, false, "", "The time is not valid." },
        { "boolean true word", MakeBoolean(false), "True", nullptr, false, true, "True", "" },
        { "boolean other text", MakeBoolean(true), "yes", nullptr, false, true, "False", "" },
    };
    for (const Case& c : cases) {
        alerts_.clear();
        LanguageValueRecord v = c.value;
        EXPECT_EQ(ConvertEnteredText(c.text, v, c.quiet, c.settings), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(EntryAreaText(v, nullptr), c.shown) << c.name;
        else
            EXPECT_EQ(v.type, c.value.type) << c.name << ": a refused value keeps its type";
        const std::vector<std::string> expected = c.message.empty() ? std::vector<std::string> {}
                                                                    : std::vector<std::string> { c.message };
        EXPECT_EQ(alerts_, expected) << c.name;
        ClearValue(v);
    }

    LanguageValueRecord text = MakeText(nullptr, 0);
    EXPECT_TRUE(ConvertEnteredText(std::string(40000, 'y'), text, false, nullptr));
    EXPECT_EQ(text.type, kLvText);
    EXPECT_EQ(text.TextCount(), 32000) << "a text is cut to 32,000 characters";
    ClearValue(text);
    LanguageValueRecord undefined = MakeUndefined();
    EXPECT_TRUE(ConvertEnteredText("typed", undefined, false, nullptr));
    EXPECT_EQ(undefined.type, kLvText) << "an undefined variable becomes a text";
    ClearValue(undefined);
}

TEST_F(ValueChecks, ChoiceListsWithRangesSubListsAndExclusions)
{
    ChoiceItem fruit { "fruit" };
    // pear exists only as a child of fruit, so the case that accepts it shows that the check goes
    // down into sub-lists.
    fruit.hasChildren = true;
    fruit.children = { ChoiceItem { "pear" } };
    // 1..5 is a range that includes its ends, as the long 5 shows. The single item 10 is compared
    // with a tolerance, so 10.0000000001 counts as 10, while 6 falls into neither.
    const int16_t allowed = AddList("Allowed", { ChoiceItem { "1..5" }, ChoiceItem { "10" }, ChoiceItem { "apple" }, fruit });
    const int16_t banned = AddList("Banned", { ChoiceItem { "apple" }, ChoiceItem { "7..8" } });
    ASSERT_GT(allowed, 0);
    ASSERT_GT(banned, 0);
    // Required and excluded lists sit in separate settings, so a refusal can only come from the
    // list under test. In the banned one 8 falls into 7..8 and 9 is free.
    EntryTextSettings required;
    required.requiredList = allowed;
    EntryTextSettings excluded;
    excluded.excludedList = banned;
    struct Case {
        const char* name;
        LanguageValueRecord value;
        std::string text;
        const EntryTextSettings* settings;
        bool ok;
    };
    const Case cases[] = {
        { "a real inside a range item", MakeReal(0), "3.5", &required, true },
        { "a real outside every item", MakeReal(0), "6", &required, false },
        { "a number within the tolerance of an item", MakeReal(0), "10.0000000001", &required, true },
        { "a long inside a range", MakeLong(0), "5", &required, true },
        { "a text of the list", MakeAlpha(reinterpret_cast<ConstStringPtr>("\0")), "apple", &required, true },
        { "a text of a sub-list", MakeAlpha(reinterpret_cast<ConstStringPtr>("\0")), "pear", &required, true },
        { "a text of no item", MakeAlpha(reinterpret_cast<ConstStringPtr>("\0")), "plum", &required, false },
        { "an excluded text", MakeAlpha(reinterpret_cast<ConstStringPtr>("\0")), "apple", &excluded, false },
        { "an excluded range", MakeInteger(0), "8", &excluded, false },
        { "not excluded", MakeInteger(0), "9", &excluded, true },
    };
    for (const Case& c : cases) {
        alerts_.clear();
        LanguageValueRecord v = c.value;
        EXPECT_EQ(ConvertEnteredText(c.text, v, false, c.settings), c.ok) << c.name;
        const std::vector<std::string> expected = c.ok
            ? std::vector<std::string> {}
            : std::vector<std::string> { "The value is not allowed by the choice lists of this area." };
        EXPECT_EQ(alerts_, expected) << c.name;
        ClearValue(v);
    }

    LanguageValueRecord date = MakeDate(15, 6, 2024);
    uint8_t lo[256], hi[256];
    // A list item is text, so the ends of a date range are written with the program's own date
    // format before the two are joined by the dots.
    DateToString(DateRecord { 1, 1, 2024 }, lo, 4);
    DateToString(DateRecord { 31, 12, 2024 }, hi, 4);
    const int16_t dates = AddList("Dates", { ChoiceItem { Text(lo) + ".." + Text(hi) } });
    EXPECT_TRUE(IsInChoiceList(dates, date));
    EXPECT_FALSE(IsInChoiceList(dates, MakeDate(1, 1, 2025)));
    const int16_t times = AddList("Times", { ChoiceItem { "08:00:00..12:00:00" }, ChoiceItem { "18:30:00" } });
    // In seconds 9 * 3600 is 09:00:00, inside the range, and 18 * 3600 + 1800 is exactly the
    // single item 18:30:00; 13:00:00 lies between the two items.
    EXPECT_TRUE(IsInChoiceList(times, MakeTime(9 * 3600)));
    EXPECT_TRUE(IsInChoiceList(times, MakeTime(18 * 3600 + 1800)));
    EXPECT_FALSE(IsInChoiceList(times, MakeTime(13 * 3600)));

    // A list that cannot be read refuses nothing.
    bool unreadable = false;
    // The answer is false here as for a value that is not in a list, and the flag alone tells the
    // two apart. The conversion goes by it: with 999 as required list the text 1 is still
    // accepted, without an alert.
    EXPECT_FALSE(IsInChoiceList(999, MakeReal(1), &unreadable));
    EXPECT_TRUE(unreadable);
    EntryTextSettings missing;
    missing.requiredList = 999;
    LanguageValueRecord v = MakeReal(0);
    alerts_.clear();
    EXPECT_TRUE(ConvertEnteredText("1", v, false, &missing));
    EXPECT_TRUE(alerts_.empty());
}

TEST(ValueCheckHelpers, ArrayTypesAndPatterns)
{
    // Pairs of an array type and its element type. The answer 2 does not prove an array of that
    // kind: 18 and 13 both give it, yet the loop below takes 18 for a checked array type and 13
    // for none.
    const std::pair<uint8_t, uint8_t> types[] = { { 14, 1 }, { 15, 9 }, { 16, 9 }, { 17, 4 }, { 21, 0 }, { 22, 6 },
        { 18, 2 }, { 13, 2 }, { 26, 2 }, { 0, 2 } };
    for (const auto& [array, element] : types)
        EXPECT_EQ(CheckedArrayElementType(array), element) << int(array);
    for (uint8_t t = 0; t <= kLvLastType; ++t)
        EXPECT_EQ(IsCheckedArrayType(t), (t >= 14 && t <= 18) || t == 21 || t == 22) << int(t);

    struct Pattern {
        const char* text;
        const char* pattern;
        // What the star matcher and the star-and-question matcher answer for the same pair; in
        // this table they differ only for abc against a?c.
        bool star, question;
    };
    const Pattern patterns[] = {
        { "abc", "a*", true, true },
        { "abc", "a?c", false, true },
        { "abc", "A*", false, false },
        { "abc", "*", true, true },
        { "", "**", true, true },
        { "abc", "*c", true, true },
        { "abc", "*b", false, false },
        { "abcabd", "*abd", true, true },
        { "abc", "abc*", true, true },
        { "abc", "abcd", false, false },
        { "a?c", "a?c", true, true },
        { "ab", "a??", false, false },
    };
    for (const Pattern& p : patterns) {
        EXPECT_EQ(MatchStarPattern(p.text, p.pattern), p.star) << p.text << " / " << p.pattern;
        EXPECT_EQ(MatchStarQuestionPattern(p.text, p.pattern), p.question) << p.text << " / " << p.pattern;
    }
    // A null text gives false even against a lone star.
    EXPECT_FALSE(MatchStarPattern(nullptr, "*"));
}

} // namespace
