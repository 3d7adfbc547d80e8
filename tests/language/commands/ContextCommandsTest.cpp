// What a method asks of where it runs and of its tables, through the bodies on a
// database the program opened.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "engine/database/CurrentSelections.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"

#include <string>

namespace {

using namespace dbrun;
using cmdtest::CallBuilder;

class ContextCommandsTest : public DatabaseRunFixture {};

// Runs the body chosen for the call's number and turns its result into a double: a Boolean gives 1
// or 0, a long its value, and other types are read as a real. For a text result the number means
// nothing, and the caller reads ResultValue() instead. The pending error is cleared first, so that
// one call's error does not carry over to the next.
double Ask(CallBuilder& b)
{
    Registers().pendingLanguageError = 0;
    CommandCall& call = b.Call();
    SelectCommandBody(call.number)(call);
    const LanguageValue& r = b.ResultValue();
    return r.type == kLvBoolean ? (r.Boolean() ? 1 : 0) : r.type == kLvLong ? r.Long() : r.Real();
}

TEST_F(ContextCommandsTest, SelectionPositionsCountsAndNames)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "G", kFieldLongValue, 0, 0 } });
    struct Row {
        int16_t number;
        int32_t position; // -1: left as it is
        double expected;
    };
    // Positions count from 0 and the selection has ten records. For number 246, position 4
    // therefore gives 5, and 12, past the end, gives 11. Number 36 gives 0 at position 9, the last
    // record, and 1 at position 10.
    const Row rows[] = {
        { 246, 4, 5 },  { 246, 12, 11 }, { 246, 17000000, 0 }, { 36, 10, 1 }, { 36, 9, 0 },
        { 36, 17000000, 0 }, { 198, 17000000, 1 }, { 198, 0, 0 }, { 76, -1, 10 }, { 83, -1, 10 },
    };
    std::vector<double> got;
    double tables = 0, fields = 0, params = 0;
    std::string name, method;
    Run(
        [&] {
            for (int32_t i = 0; i < 10; ++i) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &i, 4));
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            SelectAllRecords(1);
            for (const Row& row : rows) {
                // The position is written straight into the selection, so a row does not depend on
                // the commands that move it.
                if (row.position >= 0)
                    SelectionOf(1)->position = row.position;
                CallBuilder b(row.number);
                b.Field(1, 0).Result(MakeLong(0));
                got.push_back(Ask(b));
            }
            CallBuilder count(254);
            tables = Ask(count.Result(MakeLong(0)));
            CallBuilder fieldCount(255);
            fields = Ask(fieldCount.Long(1).Result(MakeLong(0)));
            CallBuilder tableName(256);
            Ask(tableName.Long(1));
            // The name arrives as a length byte and up to 255 characters, hence 256 bytes.
            uint8_t s[256] = {};
            GetValueText(tableName.ResultValue(), s);
            name.assign(reinterpret_cast<const char*>(s + 1), s[0]);
            CallBuilder parameters(259);
            parameters.Frame({ MakeLong(1), MakeLong(2) }).Result(MakeLong(0));
            params = Ask(parameters);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    // A failed ASSERT inside the lambda leaves only the lambda, so the number of answers is
    // checked before they are compared with the rows.
    ASSERT_EQ(got.size(), std::size(rows));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], rows[i].expected) << rows[i].number << " at " << rows[i].position;
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(name, "T");
    EXPECT_EQ(params, 2);
}

TEST_F(ContextCommandsTest, ATableNumberOutOfRangeIsAnError)
{
    MakeStructure();
    std::vector<int16_t> raised;
    Run(
        [&] {
            static std::vector<int16_t>* sRaised = &raised;
            // The hook's function captures nothing and finds the list through a static pointer.
            // The initialiser above runs once per process, so the pointer is set again here in
            // case the test is repeated.
            sRaised = &raised;
            TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { sRaised->push_back(code); };
            // The structure has one table, number 1, so 0 and 2 are the nearest numbers on either
            // side; each must raise error 53.
            for (int32_t table : { 0, 2 }) {
                CallBuilder b(256);
                b.Long(table);
                Ask(b);
            }
            // Taken out before `raised` goes out of scope, as the hook would write through a
            // dangling pointer.
            TheLanguageErrorHook() = LanguageErrorHook {};
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_EQ(raised, (std::vector<int16_t> { 53, 53 }));
}

} // namespace
