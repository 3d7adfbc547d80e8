// Relations into subtables on a database the program opened and reopened: a line of
// an order (a subrecord) holds an 8-byte code that relates to the variants of a
// product (another table's subtable). The first run indexes the variants' code
// through the indexing process, stores the relation in the structure and saves the
// records; the next run loads the order with its relations from the data file and
// finds the product by the subtable's index and, in its chain, the variant whose
// code equals the line's (not the one that only shares its low 32 bits).
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/Relations.h"

namespace {

using namespace dbrun;

constexpr int64_t kCode = -(int64_t(1) << 40);

class SubtableRelationRunTest : public DatabaseRunFixture {
protected:
    // T: F, Lines { V (8 bytes, automatic many-to-one) }; P: Id, Variants { Code
    // (8 bytes, a relation target), Size }.
    void MakeOrdersAndProducts()
    {
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        auto name = [](const char* s) {
            std::vector<uint8_t> p { uint8_t(std::strlen(s)) };
            p.insert(p.end(), s, s + std::strlen(s));
            return p;
        };
        int16_t n = 0;
        ASSERT_EQ(0, CreateField(ref, 1, 0, name("Lines").data(), kFieldSubtable, 0, 0, &n));
        ASSERT_EQ(2, n);
        ASSERT_EQ(0, CreateField(ref, 1, 2, name("V").data(), kFieldInteger64, 0, kFieldFlagAutoOne, &n));
        ASSERT_EQ(0, CreateTable(ref, name("P").data(), false, true, 200, 10, &n));
        ASSERT_EQ(2, n);
        ASSERT_EQ(0, CreateField(ref, 2, 0, name("Id").data(), kFieldLongValue, 0, 0, &n));
        ASSERT_EQ(0, CreateField(ref, 2, 0, name("Variants").data(), kFieldSubtable, 0, 0, &n));
        ASSERT_EQ(2, n);
        ASSERT_EQ(0, CreateField(ref, 2, 2, name("Code").data(), kFieldInteger64, 0, kFieldFlagRelationTarget, &n));
        ASSERT_EQ(0, CreateField(ref, 2, 2, name("Size").data(), kFieldLongValue, 0, 0, &n));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

template <typename T> void Put(Handle image, int16_t field, T v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, sizeof v)); }
template <typename T> T Read(Handle image, int16_t field)
{
    std::vector<uint8_t> bytes;
    T v {};
    if (GetRecordFieldBytes(image, field, bytes) && bytes.size() == sizeof v)
        std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

void AddVariant(Handle image, int64_t code, int32_t size)
{
    Handle sub = NewRecordImage(FieldArraySubtable(TableEntryOf(2)->fieldArray, 2));
    ASSERT_NE(nullptr, sub);
    Put(sub, 1, code);
    Put(sub, 2, size);
    ASSERT_TRUE(AppendSubrecord(image, 2, sub));
}

TEST_F(SubtableRelationRunTest, ALineFindsItsProductsVariantAfterAReopen)
{
    MakeOrdersAndProducts();
    testsupport::ChildOutcome first = RunInNewProcess([&] {
        Handle lines = FieldArraySubtable(TableEntryOf(1)->fieldArray, 2);
        Handle variants = FieldArraySubtable(TableEntryOf(2)->fieldArray, 2);
        ASSERT_NE(nullptr, lines);
        ASSERT_NE(nullptr, variants);
        // The relation V -> P's Variants, kept in the structure.
        int16_t table = 2, field = 2;
        std::memcpy(FieldDescriptorAt(lines, 1) + kFdRelatedTable, &table, 2);
        std::memcpy(FieldDescriptorAt(lines, 1) + kFdRelatedField, &field, 2);
        ASSERT_TRUE(SaveFieldTable(1));
        QueueIndexBuild(variants, 1, 0, true);
        for (int i = 0; i < 20000 && !Indexing().queue.empty(); ++i)
            YieldProcess();
        testsupport::ChildReport("built", FieldIndexNumber(variants, 1) >= 1);

        for (auto [id, first, second] : { std::tuple<int32_t, int64_t, int64_t> { 1, 5, 6 },
                                          std::tuple<int32_t, int64_t, int64_t> { 2, 0, kCode } }) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 2, false, false, nullptr));
            Handle image = TableState(2).image;
            Put(image, 1, id);
            AddVariant(image, first, 10 * id);
            AddVariant(image, second, 10 * id + 1);
            TableState(2).modified = 1;
            ASSERT_EQ(0, SaveRecord(2, nullptr, false));
            UnloadRecord(2);
        }
        ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
        Handle order = TableState(1).image;
        Put(order, 1, int32_t(1));
        Handle line = NewRecordImage(lines);
        Put(line, 1, kCode);
        ASSERT_TRUE(AppendSubrecord(order, 2, line));
        TableState(1).modified = 1;
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
        UnloadRecord(2);
        RequestCacheFlush(false);
    });
    EXPECT_TRUE(first.Bool("open"));
    EXPECT_TRUE(first.Bool("built"));

    RunInNewProcess([&] {
        int32_t product = -1, size = 0;
        int64_t code = 0;
        ASSERT_TRUE(GotoRecord(0, 1, true, false));
        product = TableState(2).currentRecord;
        if (product >= 0)
            size = Read<int32_t>(TableState(2).image, 1);
        TableRelationData* data = FindTableDataHandle(TableEntryOf(2)->fieldArray);
        if (data != nullptr && data->fields.size() >= 2 && data->fields[1].currentSubrecord != nullptr) {
            code = Read<int64_t>(data->fields[1].currentSubrecord, 1);
            size = Read<int32_t>(data->fields[1].currentSubrecord, 2);
        }
        UnloadRecord(1);
        UnloadRecord(2);
        EXPECT_EQ(1, product) << "the second product, through the variants' index";
        EXPECT_EQ(kCode, code) << "the matching variant noted";
        EXPECT_EQ(21, size);
    });
}

} // namespace
