// Automatic relations inside subtables, through the real saving code and record
// loader: a field of a subrecord loads its related record (the noted subrecord, else
// the first), a relation to a subtable of another table finds the record by the
// subtable's index and notes the matching subrecord (8-byte integers by value), whose
// own relations load in turn; and the related-record chooser of record entry.
#include "engine/records/Relations.h"

#include "engine/records/EntryDialogs.h"
#include "host/DialogProvider.h"
#include "tests/engine/records/TablesFixture.h"

namespace {

using enginetest::TablesFixture;

constexpr uint16_t kIndexed = kFieldFlagIndexed;

class SubrecordRelationsTest : public TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        DialogScript().Reset();
    }
    void TearDown() override
    {
        DialogScript().Reset();
        TablesFixture::TearDown();
    }
    static void Put(Handle image, int16_t field, int32_t v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, 4)); }
    static void Put64(Handle image, int16_t field, int64_t v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, 8)); }
    static void PutAlpha(Handle image, int16_t field, const std::string& s)
    {
        std::vector<uint8_t> a { uint8_t(s.size()) };
        a.insert(a.end(), s.begin(), s.end());
        ASSERT_TRUE(SetRecordFieldBytes(image, field, a.data(), int32_t(a.size())));
    }
    static std::string Alpha(Handle image, int16_t field)
    {
        std::vector<uint8_t> a;
        EXPECT_TRUE(GetRecordFieldBytes(image, field, a));
        return a.empty() ? std::string() : std::string(a.begin() + 1, a.begin() + 1 + a[0]);
    }
    // A new record of the table filled by `fill`, saved; its number.
    template <typename Fill> int32_t Save(int16_t table, Fill fill)
    {
        EXPECT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
        fill(TableState(table).image);
        TableState(table).modified = 1;
        EXPECT_EQ(0, SaveRecord(table, nullptr, false));
        int32_t n = TableState(table).currentRecord;
        UnloadRecord(table);
        return n;
    }
    // A subrecord of the subtable field, filled and appended.
    template <typename Fill> static Handle AddSubrecord(Handle fa, Handle image, int16_t field, Fill fill)
    {
        Handle sub = NewRecordImage(FieldArraySubtable(fa, field));
        fill(sub);
        EXPECT_TRUE(AppendSubrecord(image, field, sub));
        return sub;
    }
    static void SetRelation(Handle fa, int16_t field, int16_t table, int16_t toField)
    {
        uint8_t* d = FieldDescriptorAt(fa, field);
        std::memcpy(d + kFdRelatedTable, &table, 2);
        std::memcpy(d + kFdRelatedField, &toField, 2);
    }
};

TEST_F(SubrecordRelationsTest, ASubrecordFieldLoadsItsRelatedRecord)
{
    int16_t products = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    Handle lines = NewFieldArray(0, { { kFieldLongValue, 0, -1, kFieldFlagAutoOne } });
    int16_t invoices = AddTable({ { kFieldLongValue }, { kFieldSubtable, 0, -1, 0, lines } });
    SetRelation(lines, 1, products, 1);
    int32_t p7 = Save(products, [](Handle h) { Put(h, 1, 7); });
    int32_t p9 = Save(products, [](Handle h) { Put(h, 1, 9); });
    Handle fa = TableEntryOf(invoices)->fieldArray;
    int32_t inv = Save(invoices, [&](Handle h) {
        Put(h, 1, 1);
        AddSubrecord(fa, h, 2, [](Handle s) { Put(s, 1, 7); });
        AddSubrecord(fa, h, 2, [](Handle s) { Put(s, 1, 9); });
    });
    ASSERT_TRUE(GotoRecord(inv, invoices, true, false));
    EXPECT_EQ(p7, TableState(products).currentRecord) << "the first line when none is noted";

    // With the second line noted as current, a new cycle follows it.
    Handle second = NextSubrecord(FirstSubrecord(TableState(invoices).image, 2));
    ASSERT_NE(nullptr, second);
    FindTableDataHandle(fa)->fields[1].currentSubrecord = second;
    RelationContext context;
    LoadRelatedOneRecords(invoices, context);
    EXPECT_EQ(p9, TableState(products).currentRecord);
    EXPECT_EQ(std::vector<int32_t> { p9 }, SelectionRecords(products));
}

TEST_F(SubrecordRelationsTest, ARelationToASubtableNotesTheMatchingSubrecordAndFollowsIt)
{
    constexpr int64_t kCode = -(int64_t(1) << 40); // differs from 0 only above 32 bits
    int16_t colours = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    // Products: an id and variants (an 8-byte code, the relation target, and a colour).
    int16_t products = int16_t(TableEntries().size() + 1);
    int16_t codeIndex = AddIndex(kFieldInteger64, 0, 20, products, 1);
    Handle variants = NewFieldArray(0, { { kFieldInteger64, 0, codeIndex, kIndexed | kFieldFlagRelationTarget },
                                         { kFieldLongValue, 0, -1, kFieldFlagAutoOne } });
    SetRelation(variants, 2, colours, 1);
    ASSERT_EQ(products, AddTable({ { kFieldLongValue }, { kFieldSubtable, 0, -1, 0, variants } }));
    // Orders: lines whose 8-byte variant code relates to the products' variants.
    Handle lines = NewFieldArray(0, { { kFieldInteger64, 0, -1, kFieldFlagAutoOne } });
    int16_t orders = AddTable({ { kFieldLongValue }, { kFieldSubtable, 0, -1, 0, lines } });
    SetRelation(lines, 1, products, 2);

    int32_t red = Save(colours, [](Handle h) { Put(h, 1, 1); });
    int32_t blue = Save(colours, [](Handle h) { Put(h, 1, 2); });
    Handle pa = TableEntryOf(products)->fieldArray;
    Save(products, [&](Handle h) {
        Put(h, 1, 100);
        AddSubrecord(pa, h, 2, [](Handle s) {
            Put64(s, 1, 5);
            Put(s, 2, 1);
        });
    });
    int32_t p2 = Save(products, [&](Handle h) {
        Put(h, 1, 200);
        AddSubrecord(pa, h, 2, [](Handle s) {
            Put64(s, 1, 0);
            Put(s, 2, 1);
        });
        AddSubrecord(pa, h, 2, [&](Handle s) {
            Put64(s, 1, kCode);
            Put(s, 2, 2);
        });
    });
    Handle oa = TableEntryOf(orders)->fieldArray;
    int32_t order = Save(orders, [&](Handle h) {
        Put(h, 1, 1);
        AddSubrecord(oa, h, 2, [&](Handle s) { Put64(s, 1, kCode); });
    });
    (void)red;

    ASSERT_TRUE(GotoRecord(order, orders, true, false));
    EXPECT_EQ(p2, TableState(products).currentRecord) << "found through the variants' index";
    Handle noted = FindTableDataHandle(pa)->fields[1].currentSubrecord;
    ASSERT_NE(nullptr, noted);
    std::vector<uint8_t> code;
    ASSERT_TRUE(GetRecordFieldBytes(noted, 1, code));
    int64_t value = 0;
    std::memcpy(&value, code.data(), 8);
    EXPECT_EQ(kCode, value) << "the 8-byte code matched by value, not the one equal in its low half";
    EXPECT_EQ(1, FindTableDataHandle(pa)->fields[1].counter1);
    EXPECT_EQ(blue, TableState(colours).currentRecord) << "the noted variant's own relation";
}

TEST_F(SubrecordRelationsTest, TheChooserFindsOrAsksForTheRelatedRecord)
{
    int16_t people = AddTable({ { kFieldLongValue }, { kFieldAlpha, 20, -1, kIndexed } });
    int16_t calls = AddTable({ { kFieldLongValue }, { kFieldAlpha, 20, -1, kFieldFlagAutoOne } });
    Relate(calls, 2, people, 2);
    Add(people, 1, "Smith");
    int32_t smythe = Add(people, 2, "Smythe");
    int32_t jones = Add(people, 3, "Jones");
    struct Case {
        const char* what;
        std::string entered;
        std::vector<DialogScriptStep> script;
        int32_t record;
        std::string after;
        bool asked;
    };
    const std::vector<Case> cases = {
        { "one match: taken without asking, its value written back", "jo@", {}, jones, "Jones", false },
        { "several: the user's choice", "Sm@",
          { DialogScriptStep::Form("RelatedChoice", { { "selected", "2" } }) }, smythe, "Smythe", true },
        { "several, cancelled: none", "Sm@", {}, kRecordNone, "Sm@", true },
        { "a choice that was not offered: none", "Sm@",
          { DialogScriptStep::Form("RelatedChoice", { { "selected", "7" } }) }, kRecordNone, "Sm@", true },
        { "no match", "Brown", {}, kRecordNone, "Brown", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogScript().Reset();
        for (const DialogScriptStep& step : c.script)
            DialogScript().Push(step);
        ASSERT_TRUE(LoadRecordImage(kRecordNew, calls, false, false, nullptr));
        PutAlpha(TableState(calls).image, 2, c.entered);
        RelationContext context;
        context.filter = 2;
        LoadRelatedOneRecords(calls, context);
        EXPECT_EQ(c.record, TableState(people).currentRecord);
        EXPECT_EQ(c.after, Alpha(TableState(calls).image, 2));
        EXPECT_EQ(c.asked, DialogScript().LastFormName() == "RelatedChoice");
        if (c.asked) {
            EXPECT_EQ("2", DialogScript().LastFormVariables().at("count"));
            EXPECT_EQ("Smith", DialogScript().LastFormVariables().at("choice1"));
        }
        UnloadRecord(calls);
        UnloadRecord(people);
    }
}

} // namespace
