// Refreshing the tables after a structure edit and finding where a subtable hangs,
// over the fixture's structure: table 1 "Customers" (Name, Age, Orders: a subtable
// of Item and Lines, itself a subtable of Qty) and table 2 "Invoices"; and the name
// field of code descriptors.
#include "tests/language/code/MethodTextFixture.h"

#include "app/DesignWindowRegistry.h"
#include "app/Scheduler.h"
#include "app/Semaphores.h"
#include "app/services/ExplorerServices.h"
#include "engine/records/Relations.h"
#include "engine/records/TableDesign.h"
#include "language/code/CodeDescriptors.h"
#include "language/services/MethodCodeServices.h"

#include <utility>
#include <vector>

namespace codetest {
namespace {

// Puts the structure's field arrays out of order by writing straight into their headers and field
// descriptors, calls the refresh or search functions, and reads the same bytes back. The explorer
// services are replaced by hooks that record relation checks and count notices, so a test sees
// both what was rebuilt and who was told. Those hooks and the quit flag are global and are
// restored after each test. The last test stands apart and needs only code descriptors.
std::string P(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Goes through the handle anew on each call, as the block may have moved since the last one, and
// copies the two bytes because the field need not be aligned.
int16_t HeaderTable(Handle fa)
{
    int16_t v;
    std::memcpy(&v, *fa + kFaTable, 2);
    return v;
}

void SetHeaderTable(Handle fa, int16_t v) { std::memcpy(*fa + kFaTable, &v, 2); }

// Fields are numbered from 1, as in FieldDescriptorAt.
int16_t Offset(Handle fa, int16_t field)
{
    int16_t v;
    std::memcpy(&v, FieldDescriptorAt(fa, field) + kFdOffset, 2);
    return v;
}

void SetOffset(Handle fa, int16_t field, int16_t v) { std::memcpy(FieldDescriptorAt(fa, field) + kFdOffset, &v, 2); }

class TableDesignTest : public MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        // The whole set of services is copied, so TearDown can put back even the hooks that are
        // not replaced here.
        saved = TheExplorerServices();
        savedQuit = Sched().quitAll;
        ExplorerServices& e = TheExplorerServices();
        // Records the pair as (table, field) and accepts each relation.
        e.CheckFieldRelation = [this](int16_t table, int16_t field) {
            checks.emplace_back(table, field);
            return true;
        };
        e.TablesRefreshed = [this] { ++told; };
        e.ExplorerWindowOpen = [this] { return explorerOpen; };
        e.RefreshExplorer = [this] { ++explorerRefreshed; };
    }
    // The hooks capture this, so they must be gone before the test object is.
    void TearDown() override
    {
        TheExplorerServices() = saved;
        Sched().quitAll = savedQuit;
        MethodTextFixture::TearDown();
    }
    // Looked up through the descriptors on each call: Orders is field 3 of Customers, and Lines is
    // field 2 of Orders.
    Handle Orders() const { return FieldArraySubtable(Customers(), 3); }
    Handle Lines() const { return FieldArraySubtable(Orders(), 2); }
    Handle Invoices() const { return TableEntryOf(2)->fieldArray; }

    // What a structure edit leaves behind: numbers, offsets and flags out of date.
    void Scramble()
    {
        // 77 is no table of this structure, so a header that a refresh passes over is easy to tell
        // from one it has rewritten.
        for (Handle fa : { Customers(), Orders(), Lines(), Invoices() }) {
            SetHeaderTable(fa, 77);
            for (int16_t f = 1; f <= FieldArrayCount(fa); ++f)
                SetOffset(fa, f, 999);
        }
        (*Customers())[kFaHasSubtables] = 0;
        (*Orders())[kFaHasSubtables] = 0;
    }
    // Lists (field, offset) for each array in the order given; taken before Scramble and again
    // after a refresh, the two lists must be equal.
    std::vector<std::pair<int16_t, int16_t>> Expected(const std::vector<Handle>& arrays)
    {
        std::vector<std::pair<int16_t, int16_t>> out;
        for (Handle fa : arrays)
            for (int16_t f = 1; f <= FieldArrayCount(fa); ++f)
                out.emplace_back(f, Offset(fa, f));
        return out;
    }

    ExplorerServices saved;
    int16_t savedQuit = 0;
    std::vector<std::pair<int16_t, int16_t>> checks;
    int told = 0;
    int explorerRefreshed = 0;
    bool explorerOpen = false;
};

TEST_F(TableDesignTest, SubtablesAreFoundWithTheirOwnerTableAndDepth)
{
    struct Case {
        const char* name;
        Handle subtable;
        Handle parent;
        int16_t table;
        int16_t depth;
    };
    // Belongs to no table, so the searches must come back empty-handed; the test owns it and
    // disposes of it at the end.
    Handle stray = NewFieldArray(0, { FieldDesc { kFieldLongValue } });
    const Case cases[] = {
        { "a subtable of a table", Orders(), Customers(), 1, 1 },
        { "a subtable of a subtable", Lines(), Orders(), 1, 2 },
        { "a table itself", Invoices(), nullptr, 2, 0 },
        { "an array of no table", stray, nullptr, 0, 0 },
        { "nothing", nullptr, nullptr, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -1, which is no valid depth, to show that the function writes 0 itself when it
        // finds nothing.
        int16_t depth = -1;
        EXPECT_EQ(FindParentOfSubtable(c.subtable, &depth), c.parent);
        EXPECT_EQ(depth, c.parent ? c.depth : 0);
        depth = -1;
        EXPECT_EQ(FindTableOfSubtable(c.subtable, &depth), c.table);
        EXPECT_EQ(depth, c.depth);
    }
    DisposeFieldArray(stray);
}

TEST_F(TableDesignTest, RefreshingAllTablesRebuildsEveryLevelAndTellsTheWindows)
{
    // Must be taken before Scramble, while the offsets are still right.
    const auto layout = Expected({ Customers(), Orders(), Lines(), Invoices() });
    // Qty in Lines is related to Invoices; Item in Orders is automatic one-to-many;
    // Age is related to its own table and is not checked.
    const int16_t invoices = 2, own = 1;
    std::memcpy(FieldDescriptorAt(Lines(), 1) + kFdRelatedTable, &invoices, 2);
    std::memcpy(FieldDescriptorAt(Customers(), 2) + kFdRelatedTable, &own, 2);
    const uint16_t many = kFieldFlagAutoMany;
    std::memcpy(FieldDescriptorAt(Orders(), 1) + kFdFlags, &many, 2);
    Scramble();

    // Builds the Pascal string that SemaphoreOwner is given: a length byte, then the characters.
    uint8_t semaphore[32] = { uint8_t(std::strlen(kDesignFormSemaphore)) };
    std::memcpy(semaphore + 1, kDesignFormSemaphore, semaphore[0]);
    RefreshAllTables(true);

    EXPECT_EQ(HeaderTable(Customers()), 1);
    EXPECT_EQ(HeaderTable(Invoices()), 2);
    EXPECT_EQ(HeaderTable(Orders()), 0) << "a subtable carries no table number";
    EXPECT_EQ(HeaderTable(Lines()), 0);
    EXPECT_EQ(Expected({ Customers(), Orders(), Lines(), Invoices() }), layout);
    EXPECT_EQ((*Customers())[kFaHasSubtables], 1);
    EXPECT_EQ((*Orders())[kFaHasSubtables], 1);
    // The table is the outermost one and the field is the number within its own subtable, so Qty
    // and Item both give (1, 1). A check of Age would have added (1, 2).
    const std::vector<std::pair<int16_t, int16_t>> wanted { { 1, 1 }, { 1, 1 } };
    EXPECT_EQ(checks, wanted) << "Qty two deep and Item one deep, both under table 1";
    // Told once for the whole refresh, not once for each of the two tables.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(explorerRefreshed, 0) << "no explorer is open";
    EXPECT_EQ(SemaphoreOwner(semaphore), 0) << "the semaphore is free again";

    explorerOpen = true;
    RefreshAllTables(true);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(explorerRefreshed, 1);
}

TEST_F(TableDesignTest, ARefreshWithoutRelationsOrWhileQuittingDoesLess)
{
    const uint16_t many = kFieldFlagAutoMany;
    std::memcpy(FieldDescriptorAt(Orders(), 1) + kFdFlags, &many, 2);
    Scramble();
    // False reports that no subtable flag changed: Scramble cleared them, and with the third
    // argument false they stay cleared. The relation of Item is still checked, which is the one
    // entry in checks.
    EXPECT_FALSE(RefreshTableDesign(Customers(), 1, false)) << "the flags are kept as they are";
    EXPECT_EQ(HeaderTable(Customers()), 1);
    EXPECT_EQ(Offset(Lines(), 1), 999) << "the layout is only rebuilt with relations";
    EXPECT_EQ(checks.size(), 1u);

    checks.clear();
    Sched().quitAll = 1;
    // True because the flag went from 0 to 1. Qty is the first field of Lines, so its rebuilt
    // offset is 0.
    EXPECT_TRUE(RefreshTableDesign(Customers(), 1, true)) << "the subtable flag came back";
    EXPECT_EQ(Offset(Lines(), 1), 0);
    EXPECT_TRUE(checks.empty()) << "no relation is checked while the program quits";

    // A subtable alone finds its table for the checks.
    Sched().quitAll = 0;
    // The flags were already put right by the call before, hence false. The table is passed as 0,
    // yet the check is recorded under table 1, found from where Orders hangs.
    EXPECT_FALSE(RefreshTableDesign(Orders(), 0, true));
    const std::vector<std::pair<int16_t, int16_t>> wanted { { 1, 1 } };
    EXPECT_EQ(checks, wanted);
}

TEST_F(TableDesignTest, ASubtableLeadingBackToItselfEndsTheWalk)
{
    // A damaged structure: Lines' field holds Orders again.
    uint8_t* d = FieldDescriptorAt(Lines(), 1);
    // The descriptor is kept whole and put back before the fixture takes the structure down, so
    // that nothing there meets the loop.
    uint8_t saved[kFieldDescriptorSize];
    std::memcpy(saved, d, sizeof saved);
    d[kFdType] = kFieldSubtable;
    const uint32_t orders = TbHandleTo32(Orders());
    std::memcpy(d + kFdSubtable, &orders, 4);
    int16_t depth = 0;
    Handle stray = NewFieldArray(0, { FieldDesc { kFieldLongValue } });
    // The stray array is nowhere in the structure, so the search can't stop early: it has to go
    // through the loop and still end.
    EXPECT_EQ(FindTableOfSubtable(stray, &depth), 0);
    EXPECT_EQ(FindParentOfSubtable(stray, &depth), nullptr);
    RefreshAllTables(true);
    EXPECT_EQ(HeaderTable(Customers()), 1);
    // The descriptor's address is asked for again, since blocks allocated since then may have
    // moved the array.
    std::memcpy(FieldDescriptorAt(Lines(), 1), saved, sizeof saved);
    DisposeFieldArray(stray);
}

TEST_F(TableDesignTest, ACodeDescriptorsNameKeepsAtMost31Characters)
{
    // 39 characters, of which the first 31 are kept: "AVeryLongMethodNameOfFortyChara".
    const std::string longName = "AVeryLongMethodNameOfFortyCharactersXYZ";
    uint8_t name[64] = { uint8_t(longName.size()) };
    std::memcpy(name + 1, longName.data(), longName.size());

    // A project method named by its number takes the given name, not the stored one.
    AProcDesc method(1, true);
    method.SetName(name);
    EXPECT_EQ(P(method.Name()), longName.substr(0, 31));
    EXPECT_TRUE(method.NameKnown());
    uint8_t shown[256];
    // The limit of 255 is far above 31, so the cut seen here comes from the stored name and not
    // from this call.
    method.GetName(shown, 255, true);
    EXPECT_EQ(P(shown), longName.substr(0, 31));
    // The clone belongs to the caller, who deletes it; it must carry the given name along.
    ACodeDesc* clone = method.Clone();
    ASSERT_NE(clone, nullptr);
    clone->GetName(shown, 255, true);
    EXPECT_EQ(P(shown), longName.substr(0, 31));
    delete clone;

    // Every kind has the field; an empty name empties it.
    ADBProcDesc database(2);
    database.SetName(reinterpret_cast<const uint8_t*>("\x04" "Init"));
    EXPECT_EQ(P(database.Name()), "Init");
    database.SetName(reinterpret_cast<const uint8_t*>(""));
    EXPECT_EQ(P(database.Name()), "");
    // A null name is accepted too and leaves a length of zero.
    database.SetName(nullptr);
    EXPECT_EQ(database.Name()[0], 0);
}

} // namespace
} // namespace codetest
