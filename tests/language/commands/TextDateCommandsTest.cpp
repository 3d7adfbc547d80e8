// Text edits and date arithmetic as tables of cases; the currency rates as the
// running program reads them from its own resource file, and the conversions and the
// comparison tolerance through their bodies.
#include "language/commands/TextDateCommands.h"

#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageValue.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include <string>

namespace {

// Positions count from 1 here, and each function has its own answer for a position outside the
// text, which the rows below pin down.
TEST(TextEditTest, InsertDeleteReplaceAndOverwrite)
{
    struct Row {
        const char* what;
        std::string got, expected;
    };
    // Each call runs while the table is built; the loop only compares. Inserting at 2 in "acd"
    // lands before the "c", and position 0 means the front. An insert that would bring 31990
    // characters to 32000 returns the text unchanged, not cut. For ReplaceText -1 means no limit
    // and 0 means no replacement. Turning "a" into "ab" must carry on after the inserted text, or
    // it would find its own output again. OverwriteText, unlike InsertText, does nothing at
    // position 0.
    const Row rows[] = {
        {"insert at 0", InsertText("bcd", "a", 0), "abcd"},
        {"insert inside", InsertText("acd", "b", 2), "abcd"},
        {"insert past the end", InsertText("ab", "c", 9), "abc"},
        {"insert past the limit", InsertText(std::string(31990, 'x'), std::string(10, 'y'), 1), std::string(31990, 'x')},
        {"delete inside", DeleteText("abcdef", 2, 3), "aef"},
        {"delete past the end", DeleteText("abcdef", 5, 100), "abcd"},
        {"delete from beyond", DeleteText("abc", 4, 1), "abc"},
        {"delete nothing", DeleteText("abc", 1, 0), "abc"},
        {"replace all", ReplaceText("a-b-c", "-", "+", -1), "a+b+c"},
        {"replace one", ReplaceText("a-b-c", "-", "+", 1), "a+b-c"},
        {"replace none", ReplaceText("a-b-c", "-", "+", 0), "a-b-c"},
        {"replace by itself and more", ReplaceText("aaa", "a", "ab", -1), "ababab"},
        {"replace an empty text", ReplaceText("abc", "", "x", -1), "abc"},
        {"replace a longer text", ReplaceText("ab", "abc", "x", -1), "ab"},
        {"overwrite inside", OverwriteText("abcdef", "XY", 3), "abXYef"},
        {"overwrite never past the end", OverwriteText("abc", "XYZ", 2), "aXY"},
        {"overwrite from 0", OverwriteText("abc", "X", 0), "abc"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.got, row.expected) << row.what;
    // Doubling 20000 letters would give 40000, and here the result is cut exactly at the limit,
    // where an insert that is too long is refused instead.
    EXPECT_EQ(ReplaceText(std::string(20000, 'a'), "a", "bb", -1).size(), size_t(kTextResultLimit));
}

TEST(DateArithmeticTest, MonthsYearsAndDays)
{
    // Dates are written day, month, year. The three amounts are signed and go to AddToDate in the
    // order years, months, days.
    struct Row {
        CalendarDate from;
        int32_t years, months, days;
        CalendarDate expected;
    };
    // A day the target month lacks becomes that month's last: 31 January plus one month is 28
    // February in 2021 and 29 in 2024. Going back 13 months from January 2021 crosses two year
    // ends to December 2019. The zero date stays zero, and a result before year 1 becomes the zero
    // date.
    const Row rows[] = {
        {{31, 1, 2021}, 0, 1, 0, {28, 2, 2021}},  {{31, 1, 2024}, 0, 1, 0, {29, 2, 2024}},
        {{15, 11, 2020}, 0, 3, 0, {15, 2, 2021}}, {{15, 2, 2021}, 0, -3, 0, {15, 11, 2020}},
        {{15, 1, 2021}, 0, -13, 0, {15, 12, 2019}}, {{29, 2, 2024}, 1, 0, 0, {28, 2, 2025}},
        {{28, 2, 2021}, 0, 0, 1, {1, 3, 2021}},   {{1, 1, 2021}, 0, 0, -1, {31, 12, 2020}},
        {{31, 12, 2020}, 0, 0, 366, {1, 1, 2022}}, {{0, 0, 0}, 0, 1, 0, {0, 0, 0}},
        {{10, 5, 1}, -1, 0, 0, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        const CalendarDate got = AddToDate(row.from, row.years, row.months, row.days);
        EXPECT_TRUE(got == row.expected) << row.from.day << "/" << row.from.month << "/" << row.from.year << " + "
                                         << row.years << "y " << row.months << "m " << row.days << "d gives "
                                         << got.day << "/" << got.month << "/" << got.year;
    }
}

using namespace dbrun;

class CurrencyTest : public DatabaseRunFixture {};

TEST_F(CurrencyTest, TheProgramsRatesConvertAmounts)
{
    MakeStructure();
    struct Row {
        double amount;
        const char* from;
        const char* to;
        double expected;
    };
    // 100 EUR at 1.95583 is 195.583 and is expected as 195.58, so results are rounded, to whole
    // units for ITL and ESP. "DEMark" counts as "DEM", and an unknown code on either side gives 0.
    const Row rows[] = {
        {100, "EUR", "DEM", 195.58},   {195.583, "DEM", "EUR", 100},    {1000, "ITL", "ESP", 86},
        {1, "EUR", "ESP", 166},        {10, "FRF", "FRF", 10},          {100, "DEMark", "EUR", 51.13},
        {100, "EUR", "XXX", 0},        {100, "XXX", "EUR", 0},
    };
    // Results are carried out of the lambda and checked after the run. The starting values differ
    // from the expected ones, so a step that never ran shows up as a failure.
    std::vector<double> got, viaBody;
    double rate = 0, tolerance = -1, refused = -1;
    Run(
        [&] {
            rate = EuroRate("DEM");
            for (const Row& row : rows) {
                got.push_back(ConvertCurrency(row.amount, row.from, row.to));
                // The same conversion goes through the command's body, with the arguments in the
                // order amount, from, to, and must give the same figure as the direct call.
                cmdtest::CallBuilder b(676);
                b.Real(row.amount).Text(row.from).Text(row.to);
                CommandCall& call = b.Call();
                SelectCommandBody(676)(call);
                viaBody.push_back(b.ResultValue().Real());
            }
            // The tolerance stays set after the command returns, so the old value is kept here and
            // put back at the end.
            const double before = RealTolerance();
            cmdtest::CallBuilder set(623);
            set.Real(0.0005);
            SelectCommandBody(623)(set.Call());
            tolerance = RealTolerance();
            // 0.5 must leave the 0.0005 set just before in place; reading 0.0005 again tells a
            // refusal from a reset.
            cmdtest::CallBuilder tooLarge(623);
            tooLarge.Real(0.5);
            SelectCommandBody(623)(tooLarge.Call());
            refused = RealTolerance();
            SetRealTolerance(before);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_DOUBLE_EQ(rate, 1.95583) << "a shipped resource";
    // Both vectors grow by one in each pass, so this one check also keeps the indexing of viaBody
    // and rows below in range.
    ASSERT_EQ(got.size(), std::size(rows));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], rows[i].expected, 1e-9) << rows[i].amount << " " << rows[i].from << " to " << rows[i].to;
        EXPECT_NEAR(viaBody[i], rows[i].expected, 1e-9) << rows[i].from << " to " << rows[i].to;
    }
    EXPECT_DOUBLE_EQ(tolerance, 0.0005);
    EXPECT_DOUBLE_EQ(refused, 0.0005) << "a tolerance above 0.001 is ignored";
}

} // namespace
