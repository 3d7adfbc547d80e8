// The framework's report and array-sort requests in the started program, answered by
// the program's own report builder and array sort: records of table "T" go into a
// report made column by column and into one loaded from a stored document, run into a
// spreadsheet text; interprocess arrays are sorted in step, and the new order comes
// back in a result array.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "data/report/QRArea.h"
#include "engine/database/CurrentSelections.h"
#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "framework/core/VEngineRequests.h"
#include "framework/core/VScalars.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Makes one record of table 1 per value, in the given order, and saves each before the next is
// created. It works through gEngine, so it is called inside the started program, not in the test's
// own process.
void AddRecords(const std::vector<int32_t>& values)
{
    for (int32_t v : values) {
        gEngine->CreateRecord(1);
        gEngine->SetFieldValue(VLong(v), 1, 1, false);
        gEngine->SaveRecord(1);
    }
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Where each value's cell stands in the text, in the order given (npos when missing).
std::vector<size_t> Positions(const std::string& text, const std::vector<std::string>& cells)
{
    // Each cell is searched for from the start of the text, independently of the others, so the
    // positions can be compared to prove an order.
    std::vector<size_t> at;
    for (const std::string& c : cells)
        at.push_back(text.find(c));
    return at;
}

// A length byte followed by the name in a zero-filled buffer of 32 bytes, which leaves room for at
// most 31 characters: "rMoved" gives 6, its six letters, then 25 zeros.
std::vector<uint8_t> PString(const char* name)
{
    std::vector<uint8_t> p(32, 0);
    p[0] = uint8_t(std::strlen(name));
    std::memcpy(p.data() + 1, name, p[0]);
    return p;
}

// Builds the long array in a local record, then stores it as an interprocess variable; a second
// call with the same name gives the array fresh contents.
void MakeArray(const char* name, const std::vector<int32_t>& values)
{
    LanguageValueRecord a {};
    DeclareArray(a, kLvLong, int32_t(values.size()), false, 0, false);
    for (size_t i = 0; i < values.size(); ++i) {
        LanguageValueRecord v {};
        v.type = kLvLong;
        v.Set<int32_t>(2, values[i]);
        // Array elements count from 1, so values[0] goes into element 1.
        SetArrayElementAt(a, int32_t(i + 1), -1, v);
    }
    SetVariable(kScopeInterprocess, a, PString(name).data(), 0);
}

// Elements in order, each followed by a semicolon: { 3, 1, 2 } reads "3;1;2;". An empty array
// gives an empty string, while "none" means the variable is missing or is not an array.
std::string ArrayText(const char* name)
{
    LanguageValueRecord a {};
    if (!GetVariable(kScopeInterprocess, PString(name).data(), a, 0) || !IsArrayType(a.type))
        return "none";
    std::string out;
    for (int32_t i = 1; i <= a.ArrayCount(); ++i) {
        LanguageValueRecord v;
        GetArrayElement(a, i, -1, false, v);
        out += std::to_string(v.Long()) + ";";
    }
    return out;
}

using EngineRequestsProgramTest = DatabaseRunFixture;

TEST_F(EngineRequestsProgramTest, AReportMadeOrLoadedByTheFrameworkRunsOverTheRecords)
{
    MakeStructure({ { "Amount", kFieldLongValue, 0, 0 } });
    // The body runs in the child process; only what it hands to ChildReport gets back, so the
    // expectations follow in the parent.
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Stored out of order, so the sorted output cannot be mistaken for the order of
            // creation.
            AddRecords({ 30, 10, 20 });
            SelectAllRecords(1);
            std::vector<uint8_t> text;
            {
                VEngineReport report(1);
                testsupport::ChildReport("no report", report.GetDocument(text));
                // A column on the field, sorted on it, titled.
                report.Execute(1, 1, 1, 0);
                testsupport::ChildReport("made", report.Reference() != 0);
                VStr<255> title;
                title.FromAnsiCString("Sums");
                report.SetTitle(1, -1, title);
                testsupport::ChildReport("run", report.GetDocument(text));
                testsupport::ChildReport("text", Text(text));
            }
            // A stored document of one column, loaded whole; cut short it makes no
            // report and the one held is gone.
            Handle stored = TbHandleNew(0);
            {
                CQR_BuilderPlugin area(true, 1);
                area.InsertColumn(0, "[T]Amount");
                area.SetColumnString(0, "Stored");
                area.SaveDocument(stored);
            }
            // Copied out before the handle is disposed, because the same bytes are loaded twice
            // below, once whole and once cut to half.
            const std::vector<uint8_t> bytes(*stored, *stored + TbHandleGetSize(stored));
            TbHandleDispose(stored);
            VEngineReport loaded(1);
            testsupport::ChildReport("loaded", loaded.LoadDocument(bytes.data(), int32_t(bytes.size())));
            testsupport::ChildReport("loaded run", loaded.GetDocument(text));
            testsupport::ChildReport("loaded text", Text(text));
            // Loaded into the object that already holds a working report, so the failure also
            // shows what becomes of that one.
            testsupport::ChildReport("cut", loaded.LoadDocument(bytes.data(), int32_t(bytes.size() / 2)));
            testsupport::ChildReport("cut reference", int64_t(loaded.Reference()));
            testsupport::ChildReport("cut run", loaded.GetDocument(text));
        },
        ProgramLayers());
    EXPECT_FALSE(out.Bool("no report")) << "nothing to run before a report exists";
    EXPECT_TRUE(out.Bool("made"));
    ASSERT_TRUE(out.Bool("run"));
    const std::string text = out.Text("text");
    // The K is part of the search, so digits standing elsewhere in the text do not count as a
    // value.
    const std::vector<size_t> at = Positions(text, { "Sums", "K10", "K20", "K30" });
    // Checked before the order: npos is the largest size_t, so a missing K30 would otherwise pass
    // as standing last.
    for (size_t i = 0; i < at.size(); ++i)
        ASSERT_NE(at[i], std::string::npos) << i << " in " << text;
    EXPECT_TRUE(at[0] < at[1] && at[1] < at[2] && at[2] < at[3]) << "the title, then the sorted values: " << text;

    EXPECT_TRUE(out.Bool("loaded"));
    ASSERT_TRUE(out.Bool("loaded run"));
    const std::string loaded = out.Text("loaded text");
    // Only presence is checked here, since the stored column was given a title but no sort.
    EXPECT_NE(loaded.find("Stored"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("K30"), std::string::npos) << loaded;
    EXPECT_FALSE(out.Bool("cut"));
    EXPECT_EQ(out.Int("cut reference"), 0);
    EXPECT_FALSE(out.Bool("cut run"));
}

TEST_F(EngineRequestsProgramTest, ArraysSortInStepAndTheNewOrderComesBack)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeArray("rKeys", { 3, 1, 2 });
            MakeArray("rMoved", { 30, 10, 20 });
            struct Case {
                const char* what;
                // As the expected values show, -1 sorts ascending and 1 descending.
                int32_t keyDirection;
                bool order;
            } cases[] = {
                { "ascending", -1, true },
                { "descending", 1, true },
                { "plain", -1, false },
            };
            // The sort changes the arrays in place, so both are made anew for each case; otherwise
            // "descending" would start from the ascending result.
            for (const Case& c : cases) {
                MakeArray("rKeys", { 3, 1, 2 });
                MakeArray("rMoved", { 30, 10, 20 });
                VArraySortRequest sort;
                VStr<255> keys, moved;
                // The request names an interprocess array with the "<>" prefix, while MakeArray
                // stores it under the bare name with the scope given apart.
                keys.FromAnsiCString("<>rKeys");
                moved.FromAnsiCString("<>rMoved");
                sort.AddArray(keys, 10, c.keyDirection);
                // Direction 0 makes this array follow the keys instead of being sorted by its own
                // values.
                sort.AddArray(moved, 10, 0);
                VArrayLong result;
                const bool ok = sort.Sort(c.order ? &result : nullptr);
                std::string order;
                // When no result array was passed, this one stays empty and the reported order is
                // an empty string.
                for (int32_t i = 1; i <= result.GetCount(); ++i)
                    order += std::to_string(result.GetLong(i)) + ";";
                testsupport::ChildReport(std::string(c.what) + " ok", ok);
                testsupport::ChildReport(std::string(c.what) + " keys", ArrayText("rKeys"));
                testsupport::ChildReport(std::string(c.what) + " moved", ArrayText("rMoved"));
                testsupport::ChildReport(std::string(c.what) + " order", order);
            }
            VArraySortRequest none;
            VStr<255> missing;
            missing.FromAnsiCString("<>rMissing");
            none.AddArray(missing, 10, 1);
            VArrayLong result;
            testsupport::ChildReport("missing ok", none.Sort(&result));
        },
        ProgramLayers());
    struct Expected {
        const char* what;
        const char* keys;
        const char* moved;
        // Old positions listed in the new order, not new ranks. For keys { 3, 1, 2 } ascending, 1
        // came from position 2, 2 from 3 and 3 from 1, hence "2;3;1;"; descending takes positions
        // 1, 3, 2.
        const char* order;
    } expected[] = {
        { "ascending", "1;2;3;", "10;20;30;", "2;3;1;" },
        { "descending", "3;2;1;", "30;20;10;", "1;3;2;" },
        { "plain", "1;2;3;", "10;20;30;", "" },
    };
    for (const Expected& e : expected) {
        const std::string w = e.what;
        EXPECT_TRUE(out.Bool(w + " ok")) << w;
        EXPECT_EQ(out.Text(w + " keys"), e.keys) << w;
        EXPECT_EQ(out.Text(w + " moved"), e.moved) << w;
        EXPECT_EQ(out.Text(w + " order"), e.order) << w;
    }
    EXPECT_FALSE(out.Bool("missing ok")) << "a name that is no array sorts nothing";
}

} // namespace
