/*
 * Pins down how the scalar value kinds behave through the VValue interface: creation by kind
 * number, getters, setters, assignment, comparison, byte form, null flags and texts. Most tests
 * walk a table whose rows hold a factory lambda, so that a row gets fresh heap values, owned by a
 * ValuePtr for one pass of the loop. RecordingValue stands in as an assignment target to show
 * which setter a source calls, while the string tests use real VStr targets read back through
 * TextOf. Tests share no values, but the array kinds need the memory manager to exist before they
 * are made.
 */
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"

#include "tests/framework/core/DisplaySettingsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using ValuePtr = std::unique_ptr<VValue>;

// A target that records which setter a value pushed itself through.
class RecordingValue : public VValueSingle {
public:
    // Holds the last setter only, since a later call overwrites it. It stays empty if no setter
    // ran, so comparing it with a setter name also catches a source that did nothing.
    std::string call;
    double argument = 0;

    VValue* Clone() const override { return nullptr; }
    int32_t GetKind() const override { return 99999; }
    int32_t CompareTo(const VValue&, int32_t, int32_t) const override { return 0; }
    void FromBoolean(bool v, int32_t) override { Record("FromBoolean", v); }
    void FromWord(int16_t v, int32_t) override { Record("FromWord", v); }
    void FromLong(int32_t v, int32_t) override { Record("FromLong", v); }
    // The other integer types and bool widen to double exactly, but a 64-bit value needs the cast
    // and is exact only up to 2^53 in magnitude. Keep test values for this setter small.
    void FromLong8(int64_t v, int32_t) override { Record("FromLong8", double(v)); }
    void FromHour(int32_t v, int32_t) override { Record("FromHour", v); }
    void FromReal(double v, int32_t) override { Record("FromReal", v); }
    // Only the day is kept, so a date used with this target needs a day that tells it apart;
    // 5/7/2003 gives 5.
    void FromDate(const DateRecord& d, int32_t) override { Record("FromDate", d.day); }
    // The source hands over itself here, not a number, so its kind is recorded as the argument.
    void CopyValueFrom(const VValue& source, int32_t) override { Record("CopyValueFrom", source.GetKind()); }

private:
    void Record(const char* name, double v)
    {
        call = name;
        argument = v;
    }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NewValueOfKind, MakesEachScalarKindNotNullAndUnknownKindsANullEmpty)
{
    // Arrays keep their elements in handles of the framework's memory manager.
    bool madeMgr = gMemoryMgr == nullptr;
    // Create the manager only when none exists, and remember that, so that one set up elsewhere is
    // neither replaced nor destroyed by this test.
    if (madeMgr)
        CreateMemoryMgr();
    struct Case {
        int32_t kind;
        int32_t madeKind;
        bool null;
        // What GetLong answers on a freshly made value. The hour is the one row that does not read
        // as 0: it starts at -1.
        int32_t longValue;
    };
    // The requested kinds are written as plain numbers, so renumbering a kind constant makes a row
    // fail. An unsupported number still yields an object, an empty value that is null, and not a
    // null pointer.
    const Case cases[] = {
        { 0, kValueEmpty, true, 0 },
        { 1, kValueBoolean, false, 0 },
        { 2, kValueWord, false, 0 },
        { 3, kValueLong, false, 0 },
        { 4, kValueBigLong, false, 0 },
        { 5, kValueReal, false, 0 },
        { 6, kValueHour, false, -1 },
        { 7, kValueDate, false, 0 },
        { 8, kValueString, false, 0 },
        { 100, kValueArrayBoolean, false, 0 },
        { 101, kValueArrayWord, false, 0 },
        { 102, kValueArrayLong, false, 0 },
        { 104, kValueArrayReal, false, 0 },
        { 105, kValueArrayHour, false, 0 },
        { 106, kValueArrayDate, false, 0 },
        { 107, kValueArrayString, false, 0 },
        { 109, kValueEmpty, true, 0 },
        // long8 and the long8 array are made on purpose as empty values
        { 12, kValueEmpty, true, 0 },
        { 103, kValueEmpty, true, 0 },
        { 14, kValueEmpty, true, 0 },
        { 99, kValueEmpty, true, 0 },
        { 110, kValueEmpty, true, 0 },
        { -1, kValueEmpty, true, 0 },
    };
    for (const Case& c : cases) {
        ValuePtr v(NewValueOfKind(c.kind));
        // An ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(v, nullptr) << c.kind;
        EXPECT_EQ(v->GetKind(), c.madeKind) << c.kind;
        EXPECT_EQ(v->IsNull(), c.null) << c.kind;
        EXPECT_EQ(v->GetLong(), c.longValue) << c.kind;
    }
    // By now each array value has been released, because its ValuePtr ended with its pass of the
    // loop. The manager has to outlive the handles it gave out.
    if (madeMgr)
        DestroyMemoryMgr();
}

TEST(ValueKinds, ArrayKindsAreNinetyNinePlusTheElementKind)
{
    // The offset holds for element kinds 1 to 10 in these rows: 1 gives 100 and 10 gives 109.
    // Outside that the answer is 0 and not a sum, so 11 gives 0 although 11 + 99 is 110.
    const int32_t arrayOf[][2] = { { 0, 0 }, { 1, 100 }, { 7, 106 }, { 8, 107 }, { 10, 109 }, { 11, 0 }, { -1, 0 } };
    for (auto& c : arrayOf)
        EXPECT_EQ(ArrayKindOf(c[0]), c[1]) << c[0];
    // The inverse has the same limits: 109 gives 10, while 110 and a plain scalar kind such as 5
    // give 0.
    const int32_t elementOf[][2] = { { 99, 0 }, { 100, 1 }, { 107, 8 }, { 109, 10 }, { 110, 0 }, { 5, 0 } };
    for (auto& c : elementOf)
        EXPECT_EQ(ElementKindOf(c[0]), c[1]) << c[0];
}

// What every kind's getters answer.
TEST(ValueConversions, GetterMatrix)
{
    struct Case {
        const char* name;
        // A factory and not an object, because the rows mix kinds and the caller takes ownership
        // of what it returns.
        std::function<VValue*()> make;
        bool asBoolean;
        int16_t asWord;
        int32_t asLong;
        int64_t asLong8;
        int32_t asHour;
        double asReal;
    };
    // Narrowing keeps the low bits: 70000 - 65536 = 4464 as a word, and 0x100000000 + 70000 reads
    // as 70000 in 32 bits. Reals are cut toward zero first, so 70000.9 gives 70000 and -1.9 gives
    // -1. The hour answers false as a boolean even when it is not zero, and a date answers zero to
    // each numeric getter.
    const Case cases[] = {
        { "empty", [] { return new VEmpty; }, false, 0, 0, 0, 0, 0.0 },
        { "true", [] { return new VBoolean(true); }, true, 1, 1, 1, 1, 1.0 },
        { "false", [] { return new VBoolean(false); }, false, 0, 0, 0, 0, 0.0 },
        { "word", [] { return new VWord(-2); }, true, -2, -2, -2, -2, -2.0 },
        { "long", [] { return new VLong(70000); }, true, 4464, 70000, 70000, 70000, 70000.0 },
        { "long8", [] { return new VLong8(0x100000000LL + 70000); }, true, 4464, 70000, 0x100000000LL + 70000, 70000,
            4295037296.0 },
        { "real", [] { return new VReal(70000.9); }, true, 4464, 70000, 70000, 70000, 70000.9 },
        { "negative real", [] { return new VReal(-1.9); }, true, -1, -1, -1, -1, -1.9 },
        // beyond 64 bits, like a NaN, the truncation gives INT64_MIN: low bits 0
        { "huge real", [] { return new VReal(1e30); }, true, 0, 0, INT64_MIN, 0, 1e30 },
        { "hour", [] { return new VHour(70000); }, false, 4464, 70000, 70000, 70000, 70000.0 },
        { "date", [] { return new VDate(DateRecord{ 5, 7, 2003 }); }, false, 0, 0, 0, 0, 0.0 },
    };
    for (const Case& c : cases) {
        ValuePtr v(c.make());
        EXPECT_EQ(v->GetBoolean(), c.asBoolean) << c.name;
        EXPECT_EQ(v->GetWord(), c.asWord) << c.name;
        EXPECT_EQ(v->GetLong(), c.asLong) << c.name;
        EXPECT_EQ(v->GetLong8(), c.asLong8) << c.name;
        EXPECT_EQ(v->GetHour(), c.asHour) << c.name;
        EXPECT_DOUBLE_EQ(v->GetReal(), c.asReal) << c.name;
        // The record passed in starts as 9/9/9, so an answer that merely echoes it cannot pass for
        // the blank date expected of kinds without one.
        DateRecord d{ 9, 9, 9 };
        DateRecord expected = v->GetKind() == kValueDate ? DateRecord{ 5, 7, 2003 } : DateRecord{};
        EXPECT_EQ(v->GetDate(d), expected) << c.name;
    }
}

TEST(ValueConversions, NaNRealIsTrueButReadsAsTheTopBitOnlyInteger)
{
    VReal nan(kNaN);
    EXPECT_TRUE(nan.GetBoolean());
    // INT64_MIN has just its top bit set, so its low 32 and low 16 bits are zero. That is why
    // these narrower reads give 0 while GetLong8 below shows the full pattern.
    EXPECT_EQ(nan.GetLong(), 0);
    EXPECT_EQ(nan.GetWord(), 0);
    EXPECT_EQ(nan.GetHour(), 0);
    EXPECT_EQ(nan.GetLong8(), INT64_MIN);

    // The setter side makes the same conversion. Starting at 5 shows that the NaN was stored and
    // not ignored.
    VLong8 target(5);
    target.FromReal(kNaN);
    EXPECT_EQ(target.GetLong8(), INT64_MIN);
}

// What every kind's setters store; "nothing" cells leave value and null flag alone.
TEST(ValueConversions, SetterMatrix)
{
    using Setter = std::function<void(VValue&)>;
    // The order matters twice: entry i fills column i of each row's expected array, and FromDate
    // must stay last because the date loop finds it as size() - 1.
    const std::vector<std::pair<const char*, Setter>> setters = {
        { "FromBoolean", [](VValue& v) { v.FromBoolean(true); } },
        { "FromWord", [](VValue& v) { v.FromWord(-3); } },
        { "FromLong", [](VValue& v) { v.FromLong(70000); } },
        { "FromLong8", [](VValue& v) { v.FromLong8(0x100000000LL + 70000); } },
        { "FromHour", [](VValue& v) { v.FromHour(-70000); } },
        { "FromReal", [](VValue& v) { v.FromReal(-70000.9); } },
        { "FromDate", [](VValue& v) { v.FromDate(DateRecord{ 31, 2, 2001 }); } },
    };
    // Each row: the target kind, then what it holds after each setter, read through
    // the kind's own getter; nullopt-like "no effect" is marked by the sentinel 12345.
    constexpr double kNothing = 12345;
    struct Row {
        const char* name;
        std::function<VValue*()> make;
        // Results come back as double so that one column type serves all kinds. Each expected
        // integer here, up to 4295037296, is exact in a double.
        std::function<double(const VValue&)> read;
        double expected[7];
    };
    // Wrapping works for negative values too: -70000 + 65536 = -4464 in the word row. The real
    // -70000.9 is first cut to -70000 and then wraps the same way. The hour row ignores
    // FromBoolean, and no row here accepts FromDate.
    const Row rows[] = {
        { "boolean", [] { return new VBoolean(false); }, [](const VValue& v) { return double(v.GetBoolean()); },
            { 1, 1, 1, 1, 1, 1, kNothing } },
        { "word", [] { return new VWord(12345); }, [](const VValue& v) { return double(v.GetWord()); },
            { 1, -3, 4464, 4464, -4464, -4464, kNothing } },
        { "long", [] { return new VLong(12345); }, [](const VValue& v) { return double(v.GetLong()); },
            { 1, -3, 70000, 70000, -70000, -70000, kNothing } },
        { "long8", [] { return new VLong8(12345); }, [](const VValue& v) { return double(v.GetLong8()); },
            { 1, -3, 70000, 4295037296.0, -70000, -70000, kNothing } },
        { "real", [] { return new VReal(12345); }, [](const VValue& v) { return v.GetReal(); },
            { 1, -3, 70000, 4295037296.0, -70000, -70000.9, kNothing } },
        { "hour", [] { return new VHour(12345); }, [](const VValue& v) { return double(v.GetHour()); },
            { kNothing, -3, 70000, 70000, -70000, -70000, kNothing } },
    };
    for (const Row& row : rows) {
        for (size_t i = 0; i < setters.size(); ++i) {
            ValuePtr v(row.make());
            // Starting null makes a stored value visible in the flag as well: a setter that takes
            // effect clears it, one that does nothing leaves it set.
            v->SetNull(true);
            setters[i].second(*v);
            // Exact equality is fine here, as the sentinel is copied from the constant and never
            // computed.
            bool nothing = row.expected[i] == kNothing;
            EXPECT_EQ(v->IsNull(), nothing) << row.name << " " << setters[i].first;
            // The untouched value is the starting one, 12345, except for the boolean, which cannot
            // hold that and started as false.
            if (nothing)
                EXPECT_EQ(row.read(*v), row.name == std::string("boolean") ? 0 : 12345) << row.name << " "
                                                                                         << setters[i].first;
            else
                EXPECT_DOUBLE_EQ(row.read(*v), row.expected[i]) << row.name << " " << setters[i].first;
        }
    }
    // A date takes only FromDate, and normalises it.
    for (size_t i = 0; i < setters.size(); ++i) {
        VDate date(DateRecord{ 1, 1, 1999 });
        date.SetNull(true);
        setters[i].second(date);
        DateRecord d;
        bool isFromDate = i == setters.size() - 1;
        EXPECT_EQ(date.IsNull(), !isFromDate) << setters[i].first;
        // February 2001 has 28 days, so day 31 runs three days over and is stored as 3 March 2001.
        // The other setters leave both the date and the null flag as they were.
        EXPECT_EQ(date.GetDate(d), (isFromDate ? DateRecord{ 3, 3, 2001 } : DateRecord{ 1, 1, 1999 })) << setters[i].first;
    }
}

TEST(ValueConversions, HourAndBooleanDoNotMeetSymmetrically)
{
    // A boolean accepts an hour, but an hour neither reads as true nor takes a boolean. Code that
    // moves values between the two must not expect a round trip.
    VHour hour(3600);
    EXPECT_FALSE(hour.GetBoolean());
    hour.FromBoolean(true);
    EXPECT_EQ(hour.GetHour(), 3600);

    VBoolean flag(false);
    flag.FromHour(3600);
    EXPECT_TRUE(flag.GetBoolean());
}

TEST(ValueAssignment, ConvertIntoUsesTheSettersOfTheSourceKind)
{
    struct Case {
        const char* name;
        std::function<VValue*()> make;
        const char* convertCall;
        const char* assignCall;
        double argument;
    };
    // ConvertInto calls the setter named after the source's own kind. AssignTo differs for two of
    // these rows: boolean and hour arrive as FromLong, so the target cannot tell them from a plain
    // number.
    const Case cases[] = {
        { "boolean", [] { return new VBoolean(true); }, "FromBoolean", "FromLong", 1 },
        { "word", [] { return new VWord(-7); }, "FromWord", "FromWord", -7 },
        { "long", [] { return new VLong(70000); }, "FromLong", "FromLong", 70000 },
        { "long8", [] { return new VLong8(9); }, "FromLong8", "FromLong8", 9 },
        { "real", [] { return new VReal(2.5); }, "FromReal", "FromReal", 2.5 },
        { "hour", [] { return new VHour(3600); }, "FromHour", "FromLong", 3600 },
    };
    for (const Case& c : cases) {
        ValuePtr v(c.make());
        // Fresh recorders for each row, so a name left by the previous source cannot satisfy the
        // check.
        RecordingValue convert, assign;
        v->ConvertInto(convert);
        v->AssignTo(assign);
        EXPECT_EQ(convert.call, c.convertCall) << c.name;
        EXPECT_EQ(assign.call, c.assignCall) << c.name;
        EXPECT_DOUBLE_EQ(convert.argument, c.argument) << c.name;
        EXPECT_DOUBLE_EQ(assign.argument, c.argument) << c.name;
    }

    // A date converts through FromDate but assigns in the base form.
    VDate date(DateRecord{ 5, 7, 2003 });
    // In the base form the source passes itself to CopyValueFrom, so the recorded argument is its
    // kind and not the day.
    RecordingValue convert, assign;
    date.ConvertInto(convert);
    date.AssignTo(assign);
    EXPECT_EQ(convert.call, "FromDate");
    EXPECT_EQ(convert.argument, 5);
    EXPECT_EQ(assign.call, "CopyValueFrom");
    EXPECT_EQ(assign.argument, kValueDate);
}

TEST(ValueAssignment, TheThreeAssignmentSlotsTreatANullSourceDifferently)
{
    // 70000 becomes 4464 in a word, so a target that took the value can be told from one that kept
    // its initial 1, even while both are null.
    VLong source(70000);
    source.SetNull(true);

    // CopyValueFrom takes the value, then the flag.
    VWord copied(1);
    // The value moves although the source is null, so the target ends up null with 4464 stored
    // beneath the flag.
    copied.CopyValueFrom(source);
    EXPECT_TRUE(copied.IsNull());
    EXPECT_EQ(copied.GetWord(), 4464);

    // FromSameKind and FromValue take the flag and keep their value.
    VWord same(1), numeric(1);
    same.FromSameKind(source);
    numeric.FromValue(source);
    EXPECT_TRUE(same.IsNull());
    EXPECT_TRUE(numeric.IsNull());
    EXPECT_EQ(same.GetWord(), 1);
    EXPECT_EQ(numeric.GetWord(), 1);

    // With the flag cleared, the same source now passes its value, and the target's own null flag
    // is cleared with it.
    source.SetNull(false);
    same.FromSameKind(source);
    EXPECT_FALSE(same.IsNull());
    EXPECT_EQ(same.GetWord(), 4464);
}

TEST(ValueAssignment, FromValueReadsNumbers)
{
    VReal real(-2.75);
    VBoolean flag(false);
    flag.FromValue(real);
    EXPECT_TRUE(flag.GetBoolean());
    VHour hour(0);
    hour.FromValue(real);
    EXPECT_EQ(hour.GetHour(), -2);
    VLong8 long8(0);
    // INT64_MAX has no exact double, so this passes only if the number travels as a 64-bit
    // integer.
    long8.FromValue(VLong8(INT64_MAX));
    EXPECT_EQ(long8.GetLong8(), INT64_MAX);

    // A date ignores FromValue entirely, null flag included.
    VDate date(DateRecord{ 1, 2, 2003 });
    // An empty value is null, so a date that took the source's flag would turn null here.
    VEmpty empty;
    date.FromValue(empty);
    DateRecord d;
    EXPECT_FALSE(date.IsNull());
    EXPECT_EQ(date.GetDate(d), (DateRecord{ 1, 2, 2003 }));

    // The owning hour reads non-string sources as the view does: a truncated real.
    VHour fromReal(0);
    fromReal.FromSameKind(VReal(-3661.9));
    EXPECT_EQ(fromReal.GetHour(), -3661);
}

TEST(ValueComparison, EachKindComparesThroughItsOwnGetter)
{
    struct Case {
        const char* name;
        std::function<VValue*()> left;
        std::function<VValue*()> right;
        // The sign gives the order, 0 means equal, and -1000 is the answer whenever the left side
        // is empty, even against another empty.
        int32_t expected;
    };
    // The left kind decides how the right side is read. Word -1 is below long 65535 because the
    // word is widened; narrowing 65535 to a word would give -1 and a tie. Real 2.5 beats long 2,
    // which an integer comparison would call equal. A NaN on either side gives -1, so swapping the
    // operands does not flip the sign, and such values have no consistent sort order. A long has
    // no date, so a real date ranks above it.
    const Case cases[] = {
        { "word vs long", [] { return new VWord(5); }, [] { return new VLong(70000); }, -1 },
        { "long vs word", [] { return new VLong(5); }, [] { return new VWord(5); }, 0 },
        { "word widened", [] { return new VWord(-1); }, [] { return new VLong(65535); }, -1 },
        { "long8", [] { return new VLong8(INT64_MAX); }, [] { return new VLong8(INT64_MIN); }, 1 },
        { "real vs NaN", [] { return new VReal(1); }, [] { return new VReal(kNaN); }, -1 },
        { "NaN vs real", [] { return new VReal(kNaN); }, [] { return new VReal(1); }, -1 },
        { "real vs long", [] { return new VReal(2.5); }, [] { return new VLong(2); }, 1 },
        { "booleans", [] { return new VBoolean(true); }, [] { return new VBoolean(false); }, 1 },
        { "hours", [] { return new VHour(-1); }, [] { return new VHour(0); }, -1 },
        { "date year first", [] { return new VDate(DateRecord{ 1, 1, 2001 }); },
            [] { return new VDate(DateRecord{ 31, 12, 2000 }); }, 1 },
        { "date vs no date", [] { return new VDate(DateRecord{ 1, 1, 2001 }); }, [] { return new VLong(3); }, 1 },
        { "empty", [] { return new VEmpty; }, [] { return new VEmpty; }, -1000 },
        { "empty vs long", [] { return new VEmpty; }, [] { return new VLong(0); }, -1000 },
    };
    for (const Case& c : cases) {
        ValuePtr l(c.left()), r(c.right());
        EXPECT_EQ(l->CompareTo(*r), c.expected) << c.name;
    }
    // The null flags take no part.
    VLong a(3), b(3);
    // A null 3 still equals a plain 3, so callers that care about null must test the flag
    // themselves.
    a.SetNull(true);
    EXPECT_EQ(a.CompareTo(b), 0);
}

TEST(ValueMemoryForm, StorageBytesInHostOrderWithoutPadding)
{
    struct Case {
        const char* name;
        std::function<VValue*()> make;
        std::vector<uint8_t> bytes;
    };
    // The expected bytes are low byte first, so the table holds on a little-endian host. A date is
    // three 16-bit fields, day, month, year: 2003 is 0x07D3 and appears as D3 07, for six bytes in
    // all.
    const Case cases[] = {
        { "empty", [] { return new VEmpty; }, {} },
        { "boolean", [] { return new VBoolean(true); }, { 1 } },
        { "word", [] { return new VWord(0x0102); }, { 2, 1 } },
        { "long", [] { return new VLong(0x01020304); }, { 4, 3, 2, 1 } },
        { "hour", [] { return new VHour(-2); }, { 0xFE, 0xFF, 0xFF, 0xFF } },
        { "long8", [] { return new VLong8(0x0102030405060708LL); }, { 8, 7, 6, 5, 4, 3, 2, 1 } },
        { "real", [] { return new VReal(1.0); }, { 0, 0, 0, 0, 0, 0, 0xF0, 0x3F } },
        { "date", [] { return new VDate(DateRecord{ 5, 7, 2003 }); }, { 5, 0, 7, 0, 0xD3, 0x07 } },
    };
    for (const Case& c : cases) {
        ValuePtr v(c.make());
        EXPECT_EQ(v->GetDataSize(), int32_t(c.bytes.size())) << c.name;
        uint8_t buffer[16] = {};
        // The return value points just past the bytes written, which lets several values be
        // written one after another. It must agree with GetDataSize; an empty value writes nothing
        // and returns the pointer unchanged.
        EXPECT_EQ(v->WriteToPtr(buffer), buffer + c.bytes.size()) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.bytes.size()), c.bytes) << c.name;

        // Reading back into a cleared, null value restores the value and clears the flag.
        ValuePtr back(c.make());
        // The copy starts with the right value, so it is cleared and set null first; otherwise a
        // read that did nothing would pass.
        back->Clear();
        back->SetNull(true);
        EXPECT_EQ(back->ReadFromPtr(buffer), buffer + c.bytes.size()) << c.name;
        // An empty value never compares equal, even after a round trip, and reading does not lift
        // its null state. Hence the separate expectations for that kind.
        EXPECT_EQ(back->CompareTo(*v), v->GetKind() == kValueEmpty ? -1000 : 0) << c.name;
        EXPECT_EQ(back->IsNull(), v->GetKind() == kValueEmpty) << c.name;
    }
}

TEST(ValueLifecycle, EmptyStaysNullAndClonesGiveNotNullOwners)
{
    VEmpty empty;
    // Clearing the flag has no effect on an empty value, so it cannot be used as a not-null
    // placeholder.
    empty.SetNull(false);
    EXPECT_TRUE(empty.IsNull());
    EXPECT_FALSE(empty.IsSingle());
    ValuePtr emptyClone(empty.Clone());
    EXPECT_EQ(emptyClone->GetKind(), kValueEmpty);
    EXPECT_TRUE(emptyClone->IsNull());

    int32_t field = 42;
    // The view works on the caller's variable, which must therefore outlive it.
    VLongInMem view(&field);
    // The flag is set on the view to show that Clone does not carry it over: the clone has the
    // value 42 but is not null.
    view.SetNull(true);
    ValuePtr clone(view.Clone());
    EXPECT_EQ(clone->GetKind(), kValueLong);
    EXPECT_FALSE(clone->IsNull());
    EXPECT_EQ(clone->GetLong(), 42);
    // The clone owns its storage.
    clone->FromLong(7);
    EXPECT_EQ(field, 42);
    EXPECT_TRUE(clone->IsSingle());
    EXPECT_TRUE(clone->IsNumeric());
    EXPECT_FALSE(clone->IsArray());
}

TEST(ValueViews, ReadAndWriteTheStorageTheyAreGiven)
{
    double cell = 2.5;
    // With the pointer alone, the view keeps what the cell already holds. Passing true as the
    // second argument, as below, clears the cell on construction.
    VRealInMem kept(&cell);
    EXPECT_FALSE(kept.IsNull());
    EXPECT_EQ(kept.GetReal(), 2.5);
    // The setter writes through to the cell, converting to the view's kind: long -4 becomes -4.0.
    kept.FromLong(-4);
    EXPECT_EQ(cell, -4.0);

    VRealInMem cleared(&cell, true);
    EXPECT_EQ(cell, 0.0);
    EXPECT_FALSE(cleared.IsNull());

    DateRecord record{ 5, 7, 2003 };
    VDateInMem date(&record, true);
    EXPECT_EQ(record, DateRecord{});

    // A view over no storage reads zero and stores nothing.
    VLongInMem none(nullptr);
    none.FromLong(5);
    EXPECT_EQ(none.GetLong(), 0);
    // Filled with 9s so that the write is noticed: a view without storage still emits its four
    // bytes, as zeros. The OR below is 0 only if all four are.
    uint8_t bytes[4] = { 9, 9, 9, 9 };
    none.WriteToPtr(bytes);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
}

TEST(ValueKindsFlags, NumericKindsAndDataSizes)
{
    // Being numeric is narrower than converting to a number: booleans and hours answer GetLong
    // with their value, yet do not count as numeric.
    EXPECT_FALSE(VBoolean().IsNumeric());
    EXPECT_TRUE(VWord().IsNumeric());
    EXPECT_TRUE(VLong().IsNumeric());
    EXPECT_TRUE(VLong8().IsNumeric());
    EXPECT_TRUE(VReal().IsNumeric());
    EXPECT_FALSE(VHour().IsNumeric());
    EXPECT_FALSE(VDate().IsNumeric());
    EXPECT_FALSE(VEmpty().IsNumeric());
    EXPECT_FALSE(VLong().IsModified());
}

// The scalar kinds as they meet strings.
std::string TextOf(const VValue& v)
{
    // Room for the 255-character strings used here and the terminator. The cast below is
    // unchecked, so pass nothing but a string value.
    char buffer[300];
    static_cast<const VString&>(v).ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

TEST(ValuesAndStrings, AssignToGivesNumbersWhereConvertIntoGivesDisplayForms)
{
    // Kept as a local so that it lasts for the whole test, since the date and hour texts below are
    // display forms.
    testsupport::ScopedDisplaySettings display;
    struct Case {
        const char* name;
        std::function<VValue*()> make;
        const char* assigned;
        const char* converted;
    };
    // The hour is the row where the two paths part: AssignTo sends it as a long and the string
    // gets the seconds, "3600", while ConvertInto sends it as an hour and yields "01:00:00".
    // INT64_MIN is included because its magnitude does not fit in a signed 64-bit integer, so
    // formatting by negating it would fail.
    const Case cases[] = {
        { "hour", [] { return new VHour(3600); }, "3600", "01:00:00" },
        { "long", [] { return new VLong(-70000); }, "-70000", "-70000" },
        { "word", [] { return new VWord(-5); }, "-5", "-5" },
        { "long8", [] { return new VLong8(INT64_MIN); }, "-9223372036854775808", "-9223372036854775808" },
        { "real", [] { return new VReal(1.0 / 3); }, "0.33333333333333", "0.33333333333333" },
        { "date", [] { return new VDate(DateRecord{ 5, 7, 2003 }); }, "05/07/03", "05/07/03" },
    };
    for (const Case& c : cases) {
        ValuePtr v(c.make());
        VStr<255> assigned, converted;
        // Only this target starts null, to show that assigning a value also clears the flag of a
        // string.
        assigned.SetNull(true);
        v->AssignTo(assigned);
        v->ConvertInto(converted);
        EXPECT_EQ(TextOf(assigned), c.assigned) << c.name;
        EXPECT_EQ(TextOf(converted), c.converted) << c.name;
        EXPECT_FALSE(assigned.IsNull()) << c.name;
    }
}

TEST(ValuesAndStrings, FormatIntoWritesTheDisplayText)
{
    testsupport::ScopedDisplaySettings display;
    VStr<255> text("old");
    // 3661 seconds are 1 hour, 1 minute and 1 second; the sign is written once, in front, and not
    // on each part.
    VHour(-3661).FormatInto(text, nullptr);
    EXPECT_EQ(TextOf(text), "-01:01:01");
    VDate(DateRecord{ 29, 2, 2000 }).FormatInto(text, nullptr);
    EXPECT_EQ(TextOf(text), "29/02/00");
    VDate().FormatInto(text, nullptr);
    EXPECT_EQ(TextOf(text), "00/00/00");
    // A real this large is shown with an exponent and five decimals, not as a row of digits.
    VReal(2.5e20).FormatInto(text, nullptr);
    EXPECT_EQ(TextOf(text), "2.50000e+20");
    VLong(42).FormatInto(text, nullptr);
    EXPECT_EQ(TextOf(text), "42");
}

TEST(ValuesAndStrings, ISOTextsThroughStrings)
{
    testsupport::ScopedDisplaySettings display;
    VStr<255> text;
    // Each kind fills in the half it lacks with zeros: the date gets a midnight time, and the hour
    // gets a zero date. 3723 is 3600 + 2 * 60 + 3.
    VDate(DateRecord{ 5, 7, 2003 }).ToISOText(text);
    EXPECT_EQ(TextOf(text), "2003-07-05T00:00:00");
    VHour(3723).ToISOText(text);
    EXPECT_EQ(TextOf(text), "00-00-0000T01:02:03");

    VDate date(DateRecord{ 1, 1, 2001 });
    DateRecord d;
    date.FromISOText(VStr<255>("2004-02-29T10:00:00"));
    EXPECT_EQ(date.GetDate(d), (DateRecord{ 29, 2, 2004 }));
    // 2004 is a leap year, but 30 February still does not exist. Unlike FromDate, which rolls
    // surplus days into the next month, the text form gives a blank date.
    date.FromISOText(VStr<255>("2004-02-30T00:00:00"));
    EXPECT_EQ(date.GetDate(d), DateRecord{});

    VHour hour(0);
    // Only the time part counts: 10 * 3600 + 20 * 60 + 30 = 37230. The date in front is skipped,
    // just as the date kind above ignores the time.
    hour.FromISOText(VStr<255>("2004-02-29T10:20:30"));
    EXPECT_EQ(hour.GetHour(), 37230);

    // A null text makes the value null and leaves its storage.
    VStr<255> none("2004-02-29T10:20:30");
    none.SetNull(true);
    hour.FromISOText(none);
    EXPECT_TRUE(hour.IsNull());
    EXPECT_EQ(hour.GetHour(), 37230);
}

TEST(ValuesAndStrings, OwningHourReadsAStringAsATimeText)
{
    VHour hour(5);
    hour.SetNull(true);
    // The string is parsed as hours, minutes and seconds, with a one-digit hour accepted: 3600 +
    // 120 + 3 = 3723. The null flag set above is cleared as well.
    hour.FromSameKind(VStr<255>("1:02:03"));
    EXPECT_EQ(hour.GetHour(), 3723);
    EXPECT_FALSE(hour.IsNull());

    // The view reads the string's real instead.
    int32_t cell = 0;
    // The same call on a view takes the text as a number and cuts it toward zero, so "90.7"
    // becomes 90 seconds. Swapping a view for an owning hour therefore changes how strings are
    // read.
    VHourInMem view(&cell);
    view.FromSameKind(VStr<255>("90.7"));
    EXPECT_EQ(cell, 90);
}

} // namespace
