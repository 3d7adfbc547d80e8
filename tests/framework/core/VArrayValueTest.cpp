/*
 * Exercises the typed array values of booleans, words, longs, reals, hours, dates, strings and
 * pictures. Indexes count from 1; appending answers the new index or 0 on failure, and a search
 * without a match answers -1. Each array has a current element, which a sort carries along, and
 * arrays can be linked so that sorting one moves the others in step. Several tests fill a linked
 * array with the original positions and afterwards use it as a record of where each element went.
 * Stream forms are written to and read from a byte vector, and string lists also pass through a
 * resource file.
 */
#include "framework/core/VArrayValue.h"
#include "framework/core/VIntlMgr.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VPictureValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VStream.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A stream over a byte vector, enough for the stream forms.
class MemoryStream : public VStream {
public:
    int16_t OpenReading() override { return Open(); }
    int16_t OpenWriting() override { return Open(); }
    int16_t CloseReading() override { return 0; }
    int16_t CloseWriting(bool) override { return 0; }
    // Writes over what is at the position and lengthens the vector only when the end passes it:
    // with 6 bytes and the position at 4, writing 4 makes 8 bytes and moves the position to 8.
    int16_t PutData(const void* source, int32_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(source);
        if (size_t(fPos) + size_t(count) > bytes.size())
            bytes.resize(size_t(fPos) + size_t(count));
        std::memcpy(bytes.data() + fPos, p, size_t(count));
        fPos += count;
        return 0;
    }
    // The count goes in as the number wanted and comes out as the number copied. With 4 bytes
    // left, a request for 8 copies 4, sets the count to 4 and answers kFileEndOfData.
    int16_t GetData(void* destination, int32_t* count) override
    {
        int32_t available = int32_t(bytes.size()) - fPos;
        int32_t n = std::min(*count, available);
        if (n > 0)
            std::memcpy(destination, bytes.data() + fPos, size_t(n));
        fPos += n;
        // Has to be worked out before the count is overwritten with the number copied.
        bool shortRead = n < *count;
        *count = n;
        return shortRead ? int16_t(kFileEndOfData) : int16_t(0);
    }
    int32_t GetSize() override { return int32_t(bytes.size()); }
    int32_t GetPos() override { return fPos; }
    int16_t SetSize(int32_t size) override
    {
        bytes.resize(size_t(size));
        return 0;
    }
    int16_t SetPos(int32_t position) override
    {
        fPos = position;
        return 0;
    }
    int16_t SetPosBy(int32_t delta) override { return SetPos(fPos + delta); }
    int32_t FindByte(uint8_t) override { return 0; }
    int32_t FindWord(uint16_t) override { return 0; }
    int32_t FindLong(uint32_t) override { return 0; }

    std::vector<uint8_t> bytes;

private:
    // Reading and writing share the one position, so opening for either goes back to byte 0 and
    // keeps the bytes. That is how a test reads what it has just written.
    int16_t Open()
    {
        fPos = 0;
        SetError(0);
        return 0;
    }
    int32_t fPos = 0;
};

// Formats the value the way an array formats an element, so the text of an element can be held
// against that of a single value.
std::string TextOf(const VValue& value)
{
    VStr<255> text;
    value.FormatInto(text, nullptr);
    char buffer[512];
    text.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

std::string StringText(const VString* s)
{
    // A missing string gets a text of its own, so that it can be told from an empty string.
    if (s == nullptr)
        return "<null>";
    char buffer[512];
    s->ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

// Reads through GetLong, so word and hour arrays can be compared as longs too. The loop includes
// the count itself, since the first element is 1.
std::vector<int32_t> Longs(const VArrayValue& a)
{
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= a.GetCount(); ++i)
        v.push_back(a.GetLong(i));
    return v;
}

std::vector<std::string> Strings(const VArrayString& a)
{
    std::vector<std::string> v;
    for (int32_t i = 1; i <= a.GetCount(); ++i)
        v.push_back(StringText(a.StringAt(i)));
    return v;
}

void FillLongs(VArrayValue& a, std::vector<int32_t> values)
{
    for (int32_t v : values)
        a.AppendLong(v);
}

// A null entry appends a slot without a string object, which is not the same as an entry of "".
void FillStrings(VArrayString& a, std::vector<const char*> values)
{
    for (const char* v : values) {
        if (v == nullptr)
            a.AppendValuePtr(nullptr);
        else
            a.AppendString(VStr<255>(v));
    }
}

class LanguageArrays : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be noted before CreateMemoryMgr is called, or TearDown could not tell a manager
        // that was there already from one made for this test, and only the latter may be
        // destroyed.
        fMadeGlobal = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        // A test that limits the arena may leave early through an ASSERT, so the limit is lifted
        // here for the tests that follow.
        TbArenaSetBudget(0);
        if (fMadeGlobal)
            DestroyMemoryMgr();
    }

    bool fMadeGlobal = false;
};

TEST_F(LanguageArrays, KindsAndKindFlags)
{
    // In every row the element kind is the array kind less 99, as 102 - 99 = 3.
    struct Case {
        int32_t kind;
        int32_t elementKind;
        bool numeric;
        bool single;
    } cases[] = {
        { 100, 1, false, true }, { 101, 2, true, true }, { 102, 3, true, true }, { 104, 5, true, true },
        { 105, 6, true, true }, { 106, 7, false, true }, { 107, 8, false, true }, { 109, 10, false, false },
    };
    for (const Case& c : cases) {
        VArrayValue* a = NewArrayOfKind(c.kind);
        ASSERT_NE(a, nullptr) << c.kind;
        EXPECT_EQ(a->GetKind(), c.kind);
        EXPECT_EQ(a->GetElementKind(), c.elementKind);
        EXPECT_EQ(a->IsNumeric(), c.numeric) << c.kind;
        EXPECT_EQ(a->IsSingle(), c.single) << c.kind;
        EXPECT_TRUE(a->IsArray());
        EXPECT_EQ(a->NewItemRef(), nullptr);
        // NewArrayOfKind hands the array to the caller, who has to delete it.
        delete a;
    }
    // Element objects sit in pointer-sized slots.
    EXPECT_EQ(VArrayString().GetElementSize(), int32_t(sizeof(void*)));
    EXPECT_EQ(VArrayImage().GetElementSize(), int32_t(sizeof(void*)));
    // Day, month and year are 16 bits each, which makes 6 bytes.
    EXPECT_EQ(VArrayDate().GetElementSize(), 6);
    // There is no array of kind 103, and 3 is the kind of an element and not of an array; both
    // answer null.
    EXPECT_EQ(NewArrayOfKind(103), nullptr);
    EXPECT_EQ(NewArrayOfKind(3), nullptr);
}

TEST_F(LanguageArrays, BooleanArraysKeepBitsAndRoundTheirCapacity)
{
    // Bits are stored in whole bytes, so 9 elements need 2 bytes and leave room for 16.
    VArrayBoolean nine(9);
    EXPECT_EQ(nine.GetCapacity(), 16);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(nine.GetElementHandle()), 2u);

    VArrayBoolean flags(20);
    // Only element 17 stays true, because the last call on element 3 clears it. A search forward
    // from 1 therefore stops at 17, and one backward from 16 finds nothing.
    flags.FromBoolean(true, 17);
    flags.FromReal(0.5, 3);
    flags.FromLong(0, 3);
    EXPECT_EQ(flags.FindBoolean(true, 1, true), 17);
    EXPECT_EQ(flags.FindBoolean(true, 16, false), -1);
    EXPECT_EQ(flags.FindValue(VLong(1), 20, false, 0), 17);
    EXPECT_EQ(flags.GetLong(17), 1);
    EXPECT_DOUBLE_EQ(flags.GetReal(17), 1.0);
    // Bit 17 is bit 0 of byte 2.
    EXPECT_EQ(uint8_t((*flags.GetElementHandle())[2]), 1);
}

TEST_F(LanguageArrays, SetCountClampsAndNeverBringsBackOldElements)
{
    VArrayLong a;
    FillLongs(a, { 4, 5, 6 });
    a.SetCurrentIndex(3);
    uint32_t bytes = gMemoryMgr->GetHandleSize(a.GetElementHandle());
    // Asking for the count that is already there must not resize the block, even with the second
    // argument set.
    EXPECT_TRUE(a.SetCount(3, true));
    EXPECT_EQ(gMemoryMgr->GetHandleSize(a.GetElementHandle()), bytes);

    // The current index was 3 and has to come down with the count, or it would name an element
    // that is gone. The block keeps its size.
    EXPECT_TRUE(a.SetCount(1));
    EXPECT_EQ(a.GetCurrentIndex(), 1);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(a.GetElementHandle()), bytes);
    // The block never shrank, so the places that held 5 and 6 are in use again and have to be
    // zeroed first.
    EXPECT_TRUE(a.SetCount(3));
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 4, 0, 0 }));

    // A negative count is taken as 0, and with no element left the current index becomes 0.
    EXPECT_TRUE(a.SetCount(-5));
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCurrentIndex(), 0);
}

TEST_F(LanguageArrays, InvalidIndexesReadAsZeroAndSetNothing)
{
    VArrayLong a;
    FillLongs(a, { 8, 9 });
    for (int32_t index : { 0, 3, -2, -1 }) {
        EXPECT_EQ(a.GetLong(index), 0) << index;
        a.FromLong(77, index);
    }
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 8, 9 }));
    // Calls without an index work on the current element, so the next two read and set element 2.
    a.SetCurrentIndex(2);
    EXPECT_EQ(a.GetLong(), 9);
    a.FromLong(10);
    EXPECT_EQ(a.GetLong(2), 10);

    VArrayString s(1);
    s.SetValuePtrAt(new VStr<31>("lost"), 5);  // deleted, never stored
    EXPECT_EQ(s.StringAt(1), nullptr);
    EXPECT_EQ(s.GetValuePtrAt(2), nullptr);
}

TEST_F(LanguageArrays, ElementConversionsPerKind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VArrayWord words(1);
    VArrayLong longs(1);
    VArrayReal reals(1);
    VArrayHour hours(1);
    // Each row stores through one conversion and reads through another, always in element 1, so
    // the rows overwrite one another in turn. A word keeps the low 16 bits, 70000 - 65536 = 4464,
    // and 0x12345 read as a word is 0x2345. A real loses its fraction toward zero, and one that
    // fits no long, such as 1e300 or NaN, gives 0.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<int64_t()> get;
        int64_t expected;
    } cases[] = {
        { "word low 16 bits of a long", [&] { words.FromLong(70000, 1); }, [&] { return words.GetWord(1); }, 4464 },
        { "word of a truncated real", [&] { words.FromReal(-2.9, 1); }, [&] { return words.GetLong(1); }, -2 },
        { "word from a boolean", [&] { words.FromBoolean(true, 1); }, [&] { return words.GetLong(1); }, 1 },
        { "long truncates toward zero", [&] { longs.FromReal(70000.9, 1); }, [&] { return longs.GetLong(1); }, 70000 },
        { "long of NaN", [&] { longs.FromReal(nan, 1); }, [&] { return longs.GetLong(1); }, 0 },
        { "long of a huge real", [&] { longs.FromReal(1e300, 1); }, [&] { return longs.GetLong(1); }, 0 },
        { "long word is the low half", [&] { longs.FromLong(0x12345, 1); }, [&] { return longs.GetWord(1); }, 0x2345 },
        { "long from a word sign-extends", [&] { longs.FromWord(-3, 1); }, [&] { return longs.GetLong(1); }, -3 },
        { "real read as a long", [&] { reals.FromReal(-7.99, 1); }, [&] { return reals.GetLong(1); }, -7 },
        { "real of NaN as a word", [&] { reals.FromReal(nan, 1); }, [&] { return reals.GetWord(1); }, 0 },
        { "hour from a real", [&] { hours.FromReal(3661.7, 1); }, [&] { return hours.GetHour(1); }, 3661 },
        { "hour from a value", [&] { hours.FromValue(VHour(45), 1); }, [&] { return hours.GetLong(1); }, 45 },
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(c.get(), c.expected) << c.what;
    }
    reals.FromLong(3, 1);
    EXPECT_DOUBLE_EQ(reals.GetReal(1), 3.0);
    VLong target;
    longs.FromLong(42, 1);
    longs.ConvertInto(target, 1);
    EXPECT_EQ(target.GetLong(), 42);
    // The element stands on the left of the comparison: 42 against 41 gives 1.
    EXPECT_EQ(longs.CompareTo(VLong(41), 0, 1), 1);
    EXPECT_EQ(longs.CompareTo(VLong(42), 0, 1), 0);
    EXPECT_EQ(TextOf(VLong(42)), [&] {
        VStr<255> text;
        longs.FormatInto(text, nullptr, 1);
        return StringText(&text);
    }());
}

TEST_F(LanguageArrays, SortDescendingCarriesTheCurrentElement)
{
    VArrayLong a;
    FillLongs(a, { 3, 1, 2 });
    // Element 2 holds the 1. The descending order puts that at the end, and the current index has
    // to go from 2 to 3 with it.
    a.SetCurrentIndex(2);
    a.Sort(true);
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 3, 2, 1 }));
    EXPECT_EQ(a.GetCurrentIndex(), 3);
    EXPECT_EQ(a.GetLong(), 1);
}

TEST_F(LanguageArrays, SortOrdersEveryNumericKindLikeAReferenceSort)
{
    std::mt19937 random(7);
    // Sizes 0 and 1 need no sorting and must come through unchanged.
    for (int32_t size : { 0, 1, 2, 5, 6, 7, 31, 200 }) {
        for (bool descending : { false, true }) {
            std::vector<int32_t> values(static_cast<size_t>(size));
            // Only the 50 values from -25 to 24 can occur, so the 200 elements are bound to hold
            // duplicates.
            for (int32_t& v : values)
                v = int32_t(random() % 50) - 25;
            VArrayLong longs;
            VArrayReal reals;
            VArrayWord words;
            for (int32_t v : values) {
                longs.AppendLong(v);
                // With the half added, -1 and 0 become -0.5 and 0.5, which both truncate to 0. A
                // comparison of the whole parts alone could leave them in the wrong order.
                reals.AppendReal(v + 0.5);
                words.AppendWord(int16_t(v));
            }
            longs.Sort(descending);
            reals.Sort(descending);
            words.Sort(descending);
            std::vector<int32_t> expected = values;
            if (descending)
                std::sort(expected.begin(), expected.end(), std::greater<int32_t>());
            else
                std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Longs(longs), expected) << size << descending;
            EXPECT_EQ(Longs(words), expected) << size << descending;
            for (int32_t i = 1; i <= size; ++i)
                EXPECT_DOUBLE_EQ(reals.GetReal(i), expected[size_t(i - 1)] + 0.5);
        }
    }
}

// Long, hour and word arrays over their whole range, extremes included, at the sizes
// that are sorted digit by digit: the order of a reference sort, a linked array moved in
// step and the current element carried with its number.
TEST_F(LanguageArrays, WholeNumbersSortOverTheirWholeRangeInStep)
{
    std::mt19937 random(21);
    for (int32_t size : { 255, 256, 257, 1000, 4099 }) {
        for (bool descending : { false, true }) {
            SCOPED_TRACE(std::to_string(size) + (descending ? " descending" : " ascending"));
            std::vector<int32_t> values(static_cast<size_t>(size));
            for (int32_t& v : values)
                v = int32_t(random());
            // The two ends of the range show whether the sign is treated rightly; a comparison
            // that subtracts one from the other would overflow.
            values[0] = INT32_MIN;
            values[1] = INT32_MAX;
            values[2] = 0;
            values[3] = -1;
            values[4] = values[5] = values[6] = 12345; // equal ones
            VArrayLong longs, partner;
            VArrayHour hours;
            VArrayWord words;
            partner.LinkWith(&longs);
            for (int32_t i = 0; i < size; ++i) {
                longs.AppendLong(values[size_t(i)]);
                // Without a second argument AppendLong adds to its own array alone, so each linked
                // array is filled for itself. Both end with the same count, which a sort in step
                // requires. The partner stores each number's position before the sort.
                partner.AppendLong(i);
                hours.AppendLong(values[size_t(i)]);
                // The cast keeps the low 16 bits, so INT32_MIN becomes 0 and INT32_MAX becomes -1.
                words.AppendWord(int16_t(values[size_t(i)]));
            }
            // Element 6 is values[5], the middle one of three equal numbers. The index has to
            // follow this very element and not merely its value, which only the partner can show.
            longs.SetCurrentIndex(6);
            // Element 2 is INT32_MAX cut to a word, so the current element must still read -1
            // after the sort.
            words.SetCurrentIndex(2);
            longs.Sort(descending);
            hours.Sort(descending);
            words.Sort(descending);
            auto order = [descending](std::vector<int32_t> v) {
                if (descending)
                    std::sort(v.begin(), v.end(), std::greater<int32_t>());
                else
                    std::sort(v.begin(), v.end());
                return v;
            };
            EXPECT_EQ(Longs(longs), order(values));
            EXPECT_EQ(Longs(hours), order(values));
            std::vector<int32_t> shorts;
            for (int32_t v : values)
                shorts.push_back(int16_t(v));
            EXPECT_EQ(Longs(words), order(shorts));
            const std::vector<int32_t> from = Longs(partner);
            std::vector<bool> seen(size_t(size), false);
            for (int32_t i = 0; i < size; ++i) {
                const int32_t o = from[size_t(i)];
                // Each original position has to lie in range and turn up once, which proves that
                // the partner was permuted without loss.
                ASSERT_TRUE(o >= 0 && o < size && !seen[size_t(o)]);
                seen[size_t(o)] = true;
                // Ties the two arrays together: the number now at this place is the one that stood
                // at the recorded position.
                EXPECT_EQ(longs.GetLong(i + 1), values[size_t(o)]);
            }
            EXPECT_EQ(from[size_t(longs.GetCurrentIndex() - 1)], 5) << "the current element moves with its number";
            EXPECT_EQ(words.GetWord(words.GetCurrentIndex()), int16_t(INT32_MAX));
        }
    }
}

// Shapes that make a simple quicksort quadratic: equal values, presorted, reversed,
// organ pipes, few distinct values. A linked array follows each move, and so does the
// current element.
TEST_F(LanguageArrays, SortStaysFastAndInStepOnHardShapes)
{
    const int32_t n = 60000;
    // Gives the number for each position counted from 0. The organ pipes rise from 0 to 29999 and
    // then fall from 30000 to 1.
    struct Shape {
        const char* name;
        std::function<int32_t(int32_t)> value;
    };
    std::mt19937 random(11);
    const Shape shapes[] = {
        { "equal", [](int32_t) { return 7; } },
        { "presorted", [](int32_t i) { return i; } },
        { "reversed", [n](int32_t i) { return n - i; } },
        { "organ pipes", [n](int32_t i) { return i < n / 2 ? i : n - i; } },
        { "few distinct", [&random](int32_t) { return int32_t(random() % 3); } },
        { "random", [&random](int32_t) { return int32_t(random()); } },
    };
    for (const Shape& shape : shapes) {
        for (bool descending : { false, true }) {
            SCOPED_TRACE(std::string(shape.name) + (descending ? " descending" : " ascending"));
            VArrayLong keys;
            VArrayLong origin; // the original position of each key
            origin.LinkWith(&keys);
            std::vector<int32_t> values;
            for (int32_t i = 0; i < n; ++i) {
                // The value is kept because the random shapes draw a new number at each call and
                // could not be asked again.
                values.push_back(shape.value(i));
                keys.AppendLong(values.back());
                origin.AppendLong(i);
            }
            keys.SetCurrentIndex(n / 3);
            // Indexes count from 1 and the recorded positions from 0, so the current element 20000
            // has the position 19999.
            const int32_t currentOrigin = n / 3 - 1;
            keys.Sort(descending);
            std::vector<int32_t> sorted = Longs(keys);
            std::vector<int32_t> expected = values;
            if (descending)
                std::sort(expected.begin(), expected.end(), std::greater<int32_t>());
            else
                std::sort(expected.begin(), expected.end());
            ASSERT_EQ(sorted, expected);
            // The partner is a permutation that carries each key's own position.
            std::vector<int32_t> from = Longs(origin);
            std::vector<bool> seen(size_t(n), false);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t o = from[size_t(i)];
                ASSERT_TRUE(o >= 0 && o < n && !seen[size_t(o)]);
                seen[size_t(o)] = true;
                ASSERT_EQ(sorted[size_t(i)], values[size_t(o)]);
            }
            EXPECT_EQ(from[size_t(keys.GetCurrentIndex() - 1)], currentOrigin);
        }
    }
}

// Dates sort through the kind's own comparison rather than inline.
TEST_F(LanguageArrays, DatesSortInStepThroughTheirComparison)
{
    std::mt19937 random(3);
    // One distinct day makes all dates equal, 5 give long runs of equal ones, and 4000 leave few
    // duplicates among the 3000.
    for (int32_t distinct : { 1, 5, 4000 }) {
        VArrayDate dates;
        VArrayLong origin;
        origin.LinkWith(&dates);
        std::vector<int32_t> days;
        for (int32_t i = 0; i < 3000; ++i) {
            days.push_back(int32_t(random() % uint32_t(distinct)));
            // Spreads a number over months of 28 days and years of 336, so that every date is
            // valid and a larger number is a later date. For example 400 gives day 9, month 3,
            // year 1991.
            const DateRecord d{ int16_t(1 + days.back() % 28), int16_t(1 + days.back() / 28 % 12),
                                int16_t(1990 + days.back() / 336) };
            dates.AppendDate(d);
            origin.AppendLong(i);
        }
        dates.SetCurrentIndex(17);
        dates.Sort(false);
        // Packs a date into one number that grows with year, then month, then day. The days go up
        // to 28 at most, so a factor of 31 keeps the months apart.
        auto key = [](const DateRecord& d) { return (d.year * 12 + d.month) * 31 + d.day; };
        DateRecord d;
        int32_t previous = INT32_MIN;
        std::vector<int32_t> from = Longs(origin);
        for (int32_t i = 1; i <= 3000; ++i) {
            // GetDate fills d and answers it as well, so d.day further down belongs to this same
            // element.
            const int32_t k = key(dates.GetDate(d, i));
            ASSERT_LE(previous, k) << distinct << " at " << i;
            previous = k;
            const int32_t o = from[size_t(i - 1)];
            ASSERT_EQ(1 + days[size_t(o)] % 28, d.day) << "the partner left its date at " << i;
        }
        // Element 17 was made current before the sort, and its recorded position is 16.
        EXPECT_EQ(from[size_t(dates.GetCurrentIndex() - 1)], 16);
        // Put in order, the positions must be 0 to 2999, so that none was lost or doubled.
        std::sort(from.begin(), from.end());
        for (int32_t i = 0; i < 3000; ++i)
            ASSERT_EQ(from[size_t(i)], i);
    }
}

TEST_F(LanguageArrays, SortOrdersDatesAndStringsWithNullsFirst)
{
    // The record lists day, month and year. The last day of 2019 has to come first although its
    // day and month are the largest.
    VArrayDate dates;
    dates.AppendDate(DateRecord{ 1, 2, 2020 });
    dates.AppendDate(DateRecord{ 31, 12, 2019 });
    dates.AppendDate(DateRecord{ 15, 1, 2020 });
    dates.Sort(false);
    DateRecord d;
    EXPECT_EQ(dates.GetDate(d, 1), (DateRecord{ 31, 12, 2019 }));
    EXPECT_EQ(dates.GetDate(d, 3), (DateRecord{ 1, 2, 2020 }));

    VArrayString strings;
    FillStrings(strings, { "pear", nullptr, "Apple", "fig" });
    strings.Sort(false);
    EXPECT_EQ(Strings(strings), (std::vector<std::string>{ "<null>", "Apple", "fig", "pear" }));
    // Reverse exchanges places without comparing, so the null element goes from the first place to
    // the last.
    strings.Reverse();
    EXPECT_EQ(Strings(strings), (std::vector<std::string>{ "pear", "fig", "Apple", "<null>" }));
}

// String arrays long enough to be sorted by their texts' keys: the order the
// international comparison gives (case ignored, accents told, null elements and empty
// texts first, long texts that differ late), a linked array moved in step and the
// current element carried with its text. A text that ends with the wildcard, whose
// comparison is no order of keys, is sorted by comparisons.
TEST_F(LanguageArrays, StringArraysSortAsTheInternationalComparisonOrders)
{
    // The bytes are ANSI, so 0xE9 is an e with an acute accent. The literal with 0xDF has to be
    // split, since a hex escape takes in all hex digits that follow and the e would be one of
    // them.
    const char* const words[] = { "apple", "Apple", "APPLE", "\xE9t\xE9", "ete", "\xC9t\xE9", "\xE9" "te", "",
                                  "zebra", "Zebra", "a", "b", "10", "9", "-x", "x-",
                                  "internationalization of long texts 1", "internationalization of long texts 2",
                                  "Internationalization of long texts 1", "internationalisation", "stra\xDF" "e",
                                  "strasse", "\xE6" "on", "aeon", "co-op", "coop", "Co op", "zz", "ZZ top" };
    std::mt19937 random(5);
    for (bool wildcard : { false, true }) {
        for (bool descending : { false, true }) {
            SCOPED_TRACE(std::string(wildcard ? "with a wildcard, " : "") + (descending ? "descending" : "ascending"));
            VArrayString texts;
            VArrayLong origin;
            origin.LinkWith(&texts);
            const int32_t n = 300;
            for (int32_t i = 0; i < n; ++i) {
                // The two picks past the end of the table stand for null elements.
                const uint32_t pick = uint32_t(random() % (std::size(words) + 2));
                if (pick >= std::size(words)) {
                    texts.AppendValuePtr(nullptr);
                } else {
                    VText t;
                    t.AppendCString(words[pick], kCharSetAnsi);
                    // Some words get a number added, so that the array holds more texts than the
                    // table has. The empty text has index 7 and stays empty.
                    if (pick % 5 == 0)
                        t.AppendCString(std::to_string(random() % 100).c_str(), kCharSetAnsi);
                    // The mark is added after any number, so the text ends with it.
                    if (wildcard && i == 17)
                        t.AppendCString("@", kCharSetAnsi);
                    texts.AppendString(t);
                }
                origin.AppendLong(i);
            }
            // The texts are copied out before the sort, since the array will hold its strings in
            // other places afterwards.
            std::vector<std::string> before = Strings(texts);
            texts.SetCurrentIndex(40);
            texts.Sort(descending);
            const std::vector<std::string> after = Strings(texts);
            const std::vector<int32_t> from = Longs(origin);
            std::vector<bool> seen(size_t(n), false);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t o = from[size_t(i)];
                ASSERT_TRUE(o >= 0 && o < n && !seen[size_t(o)]);
                seen[size_t(o)] = true;
                EXPECT_EQ(after[size_t(i)], before[size_t(o)]);
            }
            // Element 40 was current, and its recorded position is 39.
            EXPECT_EQ(from[size_t(texts.GetCurrentIndex() - 1)], 39);
            // With the wildcard the comparison gives no order that neighbours must obey, so only
            // the permutation and the current element are checked.
            if (wildcard)
                continue;
            for (int32_t i = 1; i < n; ++i) {
                const VString* a = texts.StringAt(i);
                const VString* b = texts.StringAt(i + 1);
                // Null ranks below every string and equal to another null. Two strings go through
                // the international comparison that the sort has to agree with.
                const int32_t c = a == nullptr || b == nullptr ? (a == b ? 0 : (a == nullptr ? -1 : 1))
                                                               : IntlMgr()->CompareStrings(a, b, false);
                // Turning the sign round for the descending order lets one check serve both
                // directions.
                EXPECT_LE(descending ? -c : c, 0) << after[size_t(i - 1)] << " / " << after[size_t(i)];
            }
        }
    }
}

TEST_F(LanguageArrays, ReverseExchangesFromBothEnds)
{
    VArrayLong a;
    FillLongs(a, { 1, 2, 3, 4, 5, 6 });
    a.SetCurrentIndex(2);
    a.Reverse();
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 6, 5, 4, 3, 2, 1 }));
    // The index stays at 2 and so names another element than before, whereas Sort follows the
    // element it named.
    EXPECT_EQ(a.GetCurrentIndex(), 2);
}

TEST_F(LanguageArrays, FindLongModesAndDirections)
{
    VArrayLong a;
    FillLongs(a, { 5, 7, 9 });
    // The mode describes the element as seen from the wanted value. Searching for less than 8
    // backward from 3 passes over 9 and stops at the 7 in element 2. A start of 0 or past the
    // count finds nothing, and neither does an unknown mode.
    struct Case {
        int32_t value, start;
        bool forward;
        int32_t mode, expected;
    } cases[] = {
        { 8, 3, false, kFindLess, 2 },
        { 4, 3, false, kFindLess, -1 },
        { 7, 1, true, kFindEqual, 2 },
        { 7, 3, true, kFindEqual, -1 },
        { 7, 1, true, kFindLessOrEqual, 1 },
        { 7, 1, true, kFindGreater, 3 },
        { 7, 3, false, kFindGreaterOrEqual, 3 },
        { 7, 0, true, kFindEqual, -1 },
        { 7, 4, false, kFindEqual, -1 },
        { 7, 1, true, 99, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.FindLong(c.value, c.start, c.forward, c.mode), c.expected)
            << c.value << " from " << c.start << " mode " << c.mode;
    EXPECT_EQ(a.FindValue(VReal(9.0), 1, true, kFindEqual), 3);
}

TEST_F(LanguageArrays, KeptSortedArraysSortOnChangeAndSearchByHalves)
{
    VArrayLong a;
    FillLongs(a, { 40, 10, 30 });
    a.SetKeepSorted(true);
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 10, 30, 40 }));
    // The answer 4 is the place where 20 was appended. The sort that follows moves it to 2, so in
    // an array kept sorted the answer does not tell where the element ends up.
    EXPECT_EQ(a.AppendLong(20), 4);
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 10, 20, 30, 40 }));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(a.FindLong((i + 1) * 10, 1, true, kFindEqual), i + 1);
    EXPECT_EQ(a.FindLong(25, 1, true, kFindEqual), -1);
    // Changing the 10 in element 1 to 50 sorts the array at once, so element 1 is 20 afterwards.
    a.FromLong(50, 1);
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 20, 30, 40, 50 }));

    VArrayString s;
    FillStrings(s, { "b", "d", "a" });
    s.SetKeepSorted(true);
    EXPECT_EQ(s.FindString(VStr<255>("d"), 1, true, kFindEqual), 3);
    EXPECT_EQ(s.FindString(VStr<255>("c"), 1, true, kFindEqual), -1);
}

TEST_F(LanguageArrays, KeptSortedStringsResortWhenAnElementChanges)
{
    VArrayString s(2);
    s.SetKeepSorted(true);
    s.FromLong(5, 1);  // made, not changed: no re-sort
    EXPECT_EQ(Strings(s), (std::vector<std::string>{ "5", "<null>" }));
    // The element exists now, so this call changes it and triggers the sort: the null element
    // moves to the front and the 7 to index 2.
    s.FromLong(7, 1);
    EXPECT_EQ(Strings(s), (std::vector<std::string>{ "<null>", "7" }));
    s.FromDate(DateRecord{ 1, 1, 2000 }, 1);  // dates never re-sort
    EXPECT_NE(s.StringAt(1), nullptr);
    EXPECT_EQ(StringText(s.StringAt(2)), "7");
}

TEST_F(LanguageArrays, FindStringModesAndNullElements)
{
    VArrayString a;
    FillStrings(a, { nullptr, "b" });
    // For strings the mode describes the wanted text as seen from the element, the other way round
    // from FindLong: c is greater than the null in element 1, and further down a is less than the
    // b in element 2.
    EXPECT_EQ(a.FindString(VStr<255>("c"), 1, true, kFindGreater), 1);
    EXPECT_EQ(a.FindString(VStr<255>("c"), 1, true, kFindGreaterOrEqual), 1);
    EXPECT_EQ(a.FindString(VStr<255>("b"), 1, true, kFindEqual), 2);
    EXPECT_EQ(a.FindString(VStr<255>("a"), 1, true, kFindLess), 2);
    EXPECT_EQ(a.FindString(VStr<255>("b"), 1, true, kFindLessOrEqual), 2);
    // Case is ignored, so B finds b. The start and the match are the same element.
    EXPECT_EQ(a.FindString(VStr<255>("B"), 2, false, kFindEqual), 2);
    EXPECT_EQ(a.FindValue(VLong(5), 1, true, kFindEqual), -1);
}

TEST_F(LanguageArrays, DeleteElementsCutsTheRangeAtTheEnd)
{
    // A range that runs past the end is cut, so 4 and 10 remove elements 4 and 5. A position of 0
    // or past the count, or a number of 0, removes nothing.
    struct Case {
        int32_t position, n;
        std::vector<int32_t> expected;
    } cases[] = {
        { 4, 10, { 1, 2, 3 } },
        { 2, 2, { 1, 4, 5 } },
        { 1, 5, {} },
        { 5, 1, { 1, 2, 3, 4 } },
        { 0, 2, { 1, 2, 3, 4, 5 } },
        { 6, 1, { 1, 2, 3, 4, 5 } },
        { 2, 0, { 1, 2, 3, 4, 5 } },
    };
    for (const Case& c : cases) {
        VArrayLong a;
        FillLongs(a, { 1, 2, 3, 4, 5 });
        a.DeleteElements(c.position, c.n);
        EXPECT_EQ(Longs(a), c.expected) << c.position << "," << c.n;
    }
    VArrayString s;
    FillStrings(s, { "a", "b", "c", "d" });
    s.DeleteElements(2, 9);
    EXPECT_EQ(Strings(s), (std::vector<std::string>{ "a" }));
}

TEST_F(LanguageArrays, InsertElementsOpensZeroedElements)
{
    VArrayLong a;
    FillLongs(a, { 1, 2, 3 });
    // Opens two elements before element 2, so the former 2 and 3 move to places 4 and 5.
    ASSERT_TRUE(a.InsertElements(2, 2));
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 1, 0, 0, 2, 3 }));
    // Position 9 lies past the count of 5, and the new element goes to the end.
    ASSERT_TRUE(a.InsertElements(9, 1));
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 1, 0, 0, 2, 3, 0 }));

    VArrayString s;
    FillStrings(s, { "x", "y" });
    // A new string element is a slot without an object and not an empty string.
    ASSERT_TRUE(s.InsertElements(1, 1));
    EXPECT_EQ(Strings(s), (std::vector<std::string>{ "<null>", "x", "y" }));

    VArrayBoolean b;
    b.AppendBoolean(true);
    b.AppendBoolean(false);
    b.AppendBoolean(true);
    // The elements are bits, so making room means moving bits inside a byte: 1, 0, 1 becomes 0, 1,
    // 0, 1.
    ASSERT_TRUE(b.InsertElements(1, 1));
    std::vector<bool> bits;
    for (int32_t i = 1; i <= b.GetCount(); ++i)
        bits.push_back(b.GetBoolean(i));
    EXPECT_EQ(bits, (std::vector<bool>{ false, true, false, true }));
}

TEST_F(LanguageArrays, LinkedArraysAppendAndSortInStep)
{
    VArrayLong a, b;
    VArrayString c;
    b.LinkWith(&a);
    c.LinkWith(&a);
    ASSERT_TRUE(a.IsLinked());
    EXPECT_EQ(a.GetGroup(), c.GetGroup());
    // With the second argument true, an append to one array adds an element to every array of the
    // group, so b and c also reach a count of 3 and can be set by index afterwards.
    a.AppendLong(3, true);
    a.AppendLong(1, true);
    a.AppendLong(2, true);
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_EQ(c.GetCount(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        b.FromLong(a.GetLong(i) * 10, i);
        c.FromLong(a.GetLong(i) * 100, i);
    }
    a.Sort(false);
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 1, 2, 3 }));
    EXPECT_EQ(Longs(b), (std::vector<int32_t>{ 10, 20, 30 }));
    EXPECT_EQ(Strings(c), (std::vector<std::string>{ "100", "200", "300" }));

    // Deleting acts on one array; afterwards the counts differ and no sort runs.
    b.DeleteElements(1, 1);
    EXPECT_EQ(a.GetCount(), 3);
    a.Sort(true);
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 1, 2, 3 }));
    // The other side is refused too: a descending sort would have given 30, 20.
    b.Sort(true);
    EXPECT_EQ(Longs(b), (std::vector<int32_t>{ 20, 30 }));
}

TEST_F(LanguageArrays, UnlinkingTheSecondOfTwoDeletesTheGroup)
{
    VArrayLong a, b, c;
    b.LinkWith(&a);
    // Linking with null takes b out of the group. A group with a single member is not kept, so a
    // is unlinked as well.
    b.LinkWith(nullptr);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_FALSE(b.IsLinked());
    b.LinkWith(&a);
    // Linking with any member joins that member's group, so a, b and c now share one.
    c.LinkWith(&b);
    {
        VArrayLong d;
        d.LinkWith(&c);
        EXPECT_EQ(a.GetGroup()->GetCount(), 4);
    }
    // The destructor of d has taken it out of the group, which would otherwise still count an
    // array that is gone.
    EXPECT_EQ(a.GetGroup()->GetCount(), 3);
    // Linking an array with itself takes it out of its group, and b and c remain as two.
    a.LinkWith(&a);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_EQ(b.GetGroup()->GetCount(), 2);
}

TEST_F(LanguageArrays, FailedGrowthIsReportedAndLosesNothing)
{
    VArrayLong a;
    FillLongs(a, { 1, 2, 3, 4 });  // 16 bytes: no slack
    VArrayString s;
    FillStrings(s, { "a", "b" });  // 16 bytes of slots
    a.SetCurrentIndex(2);
    // With the budget at what is already in use, no block can grow until the budget is set back to
    // 0.
    TbArenaSetBudget(TbArenaBytesInUse());
    // Elements count from 1, so 0 can stand for a failed append.
    EXPECT_EQ(a.AppendLong(5), 0);
    EXPECT_FALSE(a.SetCount(1000));
    EXPECT_FALSE(a.InsertElements(1, 1));
    EXPECT_EQ(s.AppendValuePtr(new VStr<31>("dropped")), 0);  // deleted, not leaked
    TbArenaSetBudget(0);
    EXPECT_EQ(Longs(a), (std::vector<int32_t>{ 1, 2, 3, 4 }));
    // Neither the current index nor the capacity may move when a growth fails, since the old block
    // stays in use.
    EXPECT_EQ(a.GetCurrentIndex(), 2);
    EXPECT_EQ(a.GetCapacity(), 4);
    EXPECT_EQ(Strings(s), (std::vector<std::string>{ "a", "b" }));
}

TEST_F(LanguageArrays, StringElementsAreMadeOnDemandAndOwned)
{
    // The three slots start without string objects, and such a slot compares below any text.
    VArrayString a(3);
    EXPECT_EQ(a.StringAt(1), nullptr);
    EXPECT_EQ(a.CompareTo(VStr<255>("x"), 0, 1), -1);
    // The setter makes the missing string itself, with a capacity that depends on the source: 31
    // characters for a long and 80 for a real.
    a.FromLong(42, 1);
    ASSERT_NE(a.StringAt(1), nullptr);
    EXPECT_EQ(a.StringAt(1)->GetCapacity(), 31);
    a.FromReal(2.5, 2);
    EXPECT_EQ(a.StringAt(2)->GetCapacity(), 80);
    EXPECT_DOUBLE_EQ(a.GetReal(2), 2.5);
    a.CopyValueFrom(VStr<255>("long text"), 3);
    EXPECT_TRUE(a.StringAt(3)->IsHandleBased());

    // A text longer than the element's capacity replaces the element by a clone.
    std::string longText(60, 'q');
    // The 60 characters do not fit into the capacity of 31. The clone brings along the capacity of
    // its source, 255.
    a.FromSameKind(VStr<255>(longText.c_str()), 1);
    EXPECT_EQ(StringText(a.StringAt(1)), longText);
    EXPECT_EQ(a.StringAt(1)->GetCapacity(), 255);

    // Copying the array clones its strings, so a change in one array does not reach the other.
    VArrayString copy(a);
    copy.FromSameKind(VStr<255>("changed"), 3);
    EXPECT_EQ(StringText(a.StringAt(3)), "long text");
    EXPECT_NE(copy.StringAt(1), a.StringAt(1));

    // The string passes to the caller, who has to delete it, and its slot becomes null so that the
    // array does not delete it as well.
    VValue* taken = a.TakeValuePtrAt(2);
    EXPECT_EQ(a.StringAt(2), nullptr);
    delete taken;

    a.Clear();
    EXPECT_EQ(a.GetCount(), 0);
    copy = a;
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST_F(LanguageArrays, DateElementsFormatAsDates)
{
    VArrayDate a(2);
    DateRecord date{ 24, 12, 2026 };
    a.FromDate(date, 2);
    VStr<255> text;
    a.FormatInto(text, nullptr, 2);
    // Compared with the text of a single date value, so the test does not depend on how dates are
    // written.
    EXPECT_EQ(StringText(&text), TextOf(VDate(date)));
    EXPECT_EQ(a.CompareTo(VDate(date), 0, 2), 0);
    EXPECT_EQ(a.FindDate(date, 1, true, kFindEqual), 2);
    // Element 1 was never set and counts as earlier than any real date here. Going back from
    // element 2, whose year is 2026, the search stops at it.
    EXPECT_EQ(a.FindDate(DateRecord{ 1, 1, 2000 }, 2, false, kFindLess), 1);
}

TEST_F(LanguageArrays, PictureArraysHoldClonesOfPictures)
{
    VArrayImage a(2);
    const uint8_t bytes[] = { 1, 2, 3 };
    VPictureValue picture(bytes, 3);
    // The array stores a clone, so the picture on the stack stays with the test.
    a.CopyValueFrom(picture, 1);
    // A long cannot become a picture, and its slot stays null.
    a.CopyValueFrom(VLong(5), 2);
    ASSERT_NE(a.GetValuePtrAt(1), nullptr);
    EXPECT_NE(a.GetValuePtrAt(1), &picture);
    EXPECT_EQ(a.GetValuePtrAt(2), nullptr);
    // Pictures have no order. The comparison says so even for the picture that was copied in, and
    // therefore a search never matches.
    EXPECT_EQ(a.CompareTo(picture, 0, 1), kCompareUnordered);
    EXPECT_EQ(a.FindValue(picture, 1, true, 0), -1);

    VValue* copy = a.Clone();
    auto* images = static_cast<VArrayImage*>(copy);
    ASSERT_NE(images->GetValuePtrAt(1), nullptr);
    EXPECT_NE(images->GetValuePtrAt(1), a.GetValuePtrAt(1));
    EXPECT_EQ(static_cast<VPictureValue*>(images->GetValuePtrAt(1))->GetDataLength(), 3);
    delete copy;

    MemoryStream stream;
    stream.OpenWriting();
    // The refusal has to come before the first byte is written, or the stream would be left with
    // the start of a value that cannot be read.
    EXPECT_EQ(a.WriteToStream(&stream, kValueStreamTag), kObjectNotStreamable);
    EXPECT_TRUE(stream.bytes.empty());
}

TEST_F(LanguageArrays, TaggedLongArrayStreamIsSixteenBytes)
{
    VArrayLong a;
    FillLongs(a, { 1, 2 });
    MemoryStream stream;
    stream.OpenWriting();
    EXPECT_EQ(a.WriteToStream(&stream, kValueStreamTag), 0);
    // The tag is the kind 102, followed by the count 2 and the two elements, each as four bytes
    // with the lowest first.
    std::vector<uint8_t> expected = { 102, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0 };
    EXPECT_EQ(stream.bytes, expected);
}

TEST_F(LanguageArrays, StreamFormsReadBackForEveryStreamableKind)
{
    VArrayBoolean booleans;
    // Eleven bits end inside their second byte, so a last byte that is only partly used is
    // covered.
    for (int32_t i = 0; i < 11; ++i)
        booleans.AppendBoolean(i % 3 == 0);
    VArrayWord words;
    words.AppendWord(-2);
    words.AppendWord(300);
    VArrayReal reals;
    reals.AppendReal(-0.25);
    VArrayHour hours;
    hours.AppendHour(86399);
    VArrayDate dates;
    dates.AppendDate(DateRecord{ 3, 4, 1999 });
    VArrayString strings;
    FillStrings(strings, { "one", nullptr, "three" });
    // The array takes the new string over and replaces the first element, which gives it a string
    // stored in Mac Roman.
    strings.SetValuePtrAt(new VMacStr<40>("mac"), 1);

    VArrayValue* sources[] = { &booleans, &words, &reals, &hours, &dates, &strings };
    for (VArrayValue* source : sources) {
        MemoryStream stream;
        stream.OpenWriting();
        ASSERT_EQ(source->WriteToStream(&stream, 0), 0) << source->GetKind();
        // Goes back to byte 0, since writing has left the position at the end.
        stream.OpenReading();
        // With 0 in place of the tag the stream does not say which kind it holds, so the reading
        // array has to be made from the kind of the source.
        VArrayValue* read = NewArrayOfKind(source->GetKind());
        read->AppendLong(9);  // replaced by what is read
        ASSERT_EQ(read->ReadFromStream(&stream, 0), 0) << source->GetKind();
        ASSERT_EQ(read->GetCount(), source->GetCount()) << source->GetKind();
        for (int32_t i = 1; i <= source->GetCount(); ++i) {
            VStr<255> a, b;
            source->FormatInto(a, nullptr, i);
            read->FormatInto(b, nullptr, i);
            EXPECT_EQ(StringText(&a), StringText(&b)) << source->GetKind() << " element " << i;
            EXPECT_EQ(source->GetLong(i), read->GetLong(i)) << source->GetKind() << " element " << i;
        }
        delete read;
    }
    VArrayString again;
    MemoryStream stream;
    stream.OpenWriting();
    strings.WriteToStream(&stream, 0);
    stream.OpenReading();
    again.ReadFromStream(&stream, 0);
    // In the stream form a null element comes back as null and a string keeps its kind of storage,
    // whereas the string list below turns null into an empty text.
    EXPECT_EQ(Strings(again), (std::vector<std::string>{ "mac", "<null>", "three" }));
    EXPECT_EQ(again.StringAt(1)->GetStorageKind(), kStorageMacInline);
}

TEST_F(LanguageArrays, StreamCountsAreCheckedAgainstTheData)
{
    struct Case {
        int32_t kind;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { kValueArrayLong, { 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0 } },   // 2^31 - 1 longs in 4 bytes
        { kValueArrayString, { 0, 0, 0, 0x10, 0, 0, 0, 0 } },          // 2^28 strings
        { kValueArrayLong, { 0xFE, 0xFF, 0xFF, 0xFF } },               // negative count
        { kValueArrayReal, { 2, 0, 0, 0, 0, 0, 0, 0 } },               // 2 reals in 4 bytes
    };
    for (const Case& c : cases) {
        MemoryStream stream;
        // The first four bytes are the count, lowest byte first. A count that is negative or that
        // the rest of the bytes cannot fill has to end in an error with the array empty.
        stream.bytes = c.bytes;
        stream.OpenReading();
        VArrayValue* a = NewArrayOfKind(c.kind);
        EXPECT_NE(a->ReadFromStream(&stream, 0), 0) << c.kind;
        EXPECT_EQ(a->GetCount(), 0);
        delete a;
    }
}

TEST_F(LanguageArrays, StringListBlocksCarryEmptyItemsForNulls)
{
    VArrayString a;
    FillStrings(a, { "a", nullptr, "c" });
    Handle block = a.NewStringListBlock();
    ASSERT_NE(block, nullptr);
    // The count takes two bytes, high byte first, and each text has its length in front. A null
    // element is written as length 0, so loading gives an empty string and the difference is lost.
    std::vector<uint8_t> expected = { 0, 3, 1, 'a', 0, 1, 'c' };
    std::vector<uint8_t> got(reinterpret_cast<uint8_t*>(*block),
                             reinterpret_cast<uint8_t*>(*block) + gMemoryMgr->GetHandleSize(block));
    EXPECT_EQ(got, expected);

    VArrayString loaded;
    EXPECT_EQ(loaded.AppendStringListBlock(got.data(), int32_t(got.size())), 3);
    EXPECT_EQ(Strings(loaded), (std::vector<std::string>{ "a", "", "c" }));

    // A block that ends early gives the items that lie wholly inside it.
    VArrayString cut;
    // Six bytes end right after the length of the third item, so only the first two items are
    // whole.
    EXPECT_EQ(cut.AppendStringListBlock(got.data(), 6), 2);
    // Announces 9 items, the first of them with 200 characters, but a single character follows.
    // Nothing is added, and the two items from before stay.
    const uint8_t lying[] = { 0, 9, 200, 'x' };
    EXPECT_EQ(cut.AppendStringListBlock(lying, sizeof lying), 0);
    EXPECT_EQ(cut.GetCount(), 2);
    // The block belongs to the caller once NewStringListBlock has answered it.
    gMemoryMgr->DisposeHandle(block);
}

TEST_F(LanguageArrays, StringListsRoundTripThroughAResourceFile)
{
    testsupport::TempDir dir;
    std::string path = (dir / "lists.dat").string();
    VArrayString saved;
    FillStrings(saved, { "a", nullptr, "c" });
    {
        VMacResFile file(VStr<255>(path.c_str()), true);
        ASSERT_TRUE(file.IsOpen());
        VArrayString first;
        FillStrings(first, { "old" });
        // The answer is the id under which the list was stored.
        EXPECT_EQ(first.SaveAsStringList(&file, 200, nullptr), 200);
        // Saving again under the same id replaces the list.
        EXPECT_EQ(saved.SaveAsStringList(&file, 200, nullptr), 200);
    }
    // The file object used for saving has ended with its block, so the list is read through a new
    // one.
    VMacResFile file(VStr<255>(path.c_str()), false);
    ASSERT_TRUE(file.IsOpen());
    VArrayString loaded;
    FillStrings(loaded, { "gone" });
    // Loading replaces what the array held, so "gone" disappears; AppendStringList then adds the
    // same three items again.
    loaded.LoadStringList(&file, 200);
    EXPECT_EQ(Strings(loaded), (std::vector<std::string>{ "a", "", "c" }));
    loaded.AppendStringList(&file, 200);
    EXPECT_EQ(loaded.GetCount(), 6);
    // There is no list with this id. The array ends up empty and does not keep its six elements.
    loaded.LoadStringList(&file, 201);
    EXPECT_EQ(loaded.GetCount(), 0);
}

TEST_F(LanguageArrays, BulkCopiesAndStatistics)
{
    VArrayReal r;
    const double values[] = { 2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0 };
    r.SetRealsFrom(values, 8);
    // The mean is 40 / 8 = 5, and the squared deviations are 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 = 32.
    // The variance divides by the full count, 32 / 8 = 4, and not by one less.
    EXPECT_DOUBLE_EQ(r.SumReals(), 40.0);
    EXPECT_DOUBLE_EQ(r.AverageReals(), 5.0);
    EXPECT_DOUBLE_EQ(r.SumOfSquaredDeviations(), 32.0);
    EXPECT_DOUBLE_EQ(r.VarianceReals(), 4.0);
    r.AppendRealsFrom(values, 2);
    EXPECT_EQ(r.GetCount(), 10);
    EXPECT_DOUBLE_EQ(r.GetReal(10), 4.0);
    VArrayReal empty;
    // An empty array must answer 0 instead of dividing by its count.
    EXPECT_DOUBLE_EQ(empty.VarianceReals(), 0.0);

    VArrayWord w;
    // Without elements the answer is the smallest word, which no element could be below.
    EXPECT_EQ(w.MaxWord(), -32768);
    const int16_t shorts[] = { 3, -9, 12 };
    w.SetWordsFrom(shorts, 3);
    EXPECT_EQ(w.MaxWord(), 12);
    VArrayLong l;
    const int32_t longs[] = { 5, 6 };
    l.SetKeepSorted(true);
    l.SetLongsFrom(longs, 2);
    EXPECT_EQ(Longs(l), (std::vector<int32_t>{ 5, 6 }));
}

TEST_F(LanguageArrays, CopiesAndAssignmentsAreIndependentAndUnlinked)
{
    VArrayLong a, partner;
    FillLongs(a, { 1, 2, 3 });
    a.SetCurrentIndex(1);
    a.LinkWith(&partner);
    VArrayLong b(a);
    EXPECT_FALSE(b.IsLinked());
    // A copy starts with its last element current, while CopyElementsFrom further down takes over
    // the index of the source, which is 1.
    EXPECT_EQ(b.GetCurrentIndex(), 3);
    b.FromLong(9, 1);
    EXPECT_EQ(a.GetLong(1), 1);

    VArrayLong c;
    c.CopyElementsFrom(a);
    EXPECT_EQ(c.GetCurrentIndex(), 1);
    EXPECT_EQ(Longs(c), (std::vector<int32_t>{ 1, 2, 3 }));

    // Another kind is not copied.
    VArrayString s;
    s.CopyElementsFrom(a);
    s.AssignFrom(a);
    EXPECT_EQ(s.GetCount(), 0);
}

TEST_F(LanguageArrays, BooleanMovesKeepTheOtherBits)
{
    VArrayBoolean b;
    const bool bits[] = { true, false, true, true, false, false, true, false, true };
    for (bool bit : bits)
        b.AppendBoolean(bit);
    // Source and target overlap in elements 3 and 4. Copying upward bit by bit would overwrite
    // those two before they are read and put a false into element 6, where true is expected.
    b.MoveElements(1, 3, 4);  // 1..4 to 3..6
    std::vector<bool> got;
    for (int32_t i = 1; i <= b.GetCount(); ++i)
        got.push_back(b.GetBoolean(i));
    EXPECT_EQ(got, (std::vector<bool>{ true, false, true, false, true, true, true, false, true }));
    // The permutation counts from 0, unlike the element indexes. It turns the nine elements round,
    // so element 1 gets the true of element 9 and element 2 the false of element 8.
    const int32_t permutation[] = { 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    b.Reorder(permutation);
    EXPECT_TRUE(b.GetBoolean(1));
    EXPECT_FALSE(b.GetBoolean(2));
    EXPECT_TRUE(b.GetBoolean(9));
}

}  // namespace
