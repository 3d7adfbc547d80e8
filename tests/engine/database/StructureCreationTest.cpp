/*
 * Builds new structure files through the creation calls and compares the stored bytes with fixed
 * offsets and values. The fixture makes a resource file with the basic resources; tests then add
 * tables, fields and relations, in that order, since each refers to the numbers of the ones
 * before. Where the stored form matters, the file is closed and reopened first. The other tests
 * check the limits and the refusal of names. Callbacks are shared by the whole process, so the
 * fixture resets them after each test.
 */
#include "engine/database/StructureCreation.h"

#include "engine/records/RecordImage.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include "tests/storage/PseudoResTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a name as a length byte followed by its letters, without a terminator. The length has one
// byte, so a name must stay within 255 letters.
std::vector<uint8_t> P(const std::string& s)
{
    std::vector<uint8_t> p(s.size() + 1);
    p[0] = uint8_t(s.size());
    std::memcpy(p.data() + 1, s.data(), s.size());
    return p;
}

// Copies the value with memcpy because an offset need not be aligned for T. The handle must be
// non-null and hold offset plus sizeof(T) bytes; nothing is checked here.
template <typename T>
T At(Handle h, int32_t offset)
{
    T v;
    std::memcpy(&v, *h + offset, sizeof v);
    return v;
}

// A new structure file, made and reopened through the resource manager.
class StructureCreationTest : public pseudotest::StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        m_ref = PseudoCreateResFileByPath(PathOf("New.7QR").c_str(), 0x42415335, 0x37513036);
        ASSERT_NE(m_ref, 0);
        ASSERT_TRUE(CreateStructureResources(m_ref));
    }
    void TearDown() override
    {
        if (m_ref)
            PseudoCloseResFile(m_ref, false);
        // The alert callback in TableNames captures a local vector by reference. Without this
        // reset it would outlive that vector and reach the next test.
        TheStructureCreationServices() = StructureCreationServices {};
        StorageFixture::TearDown();
    }
    // Handles fetched before this call belong to the closed file, so fetch them again afterwards.
    void Reopen()
    {
        ASSERT_EQ(PseudoCloseResFile(m_ref, true), noErr);
        m_ref = PseudoOpenResFileByPath(PathOf("New.7QR").c_str());
        ASSERT_NE(m_ref, 0);
    }
    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value.
    int16_t Table(const std::string& name)
    {
        int16_t n = 0;
        EXPECT_EQ(CreateTable(m_ref, P(name).data(), false, true, 10, 20, &n), noErr);
        return n;
    }
    // Returns the error instead of checking it, so that the same helper serves refused fields too.
    // The 0 after the table number means a field of the table itself, not of a subtable.
    int16_t Field(int16_t table, const std::string& name, uint8_t type, int16_t* number)
    {
        return CreateField(m_ref, table, 0, P(name).data(), type, 20, 0, number);
    }
    int16_t m_ref = 0;
};

TEST_F(StructureCreationTest, ANewStructureHasItsPreferencesAsWrittenAfterReopening)
{
    Reopen();
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    ASSERT_NE(prefs, nullptr);
    // With no tables yet, the resource is the bare header with no table entries behind it.
    ASSERT_EQ(TbHandleGetSize(prefs), kPrefsHeaderSize);
    EXPECT_EQ(At<int16_t>(prefs, 0), 0);
    EXPECT_EQ(At<int16_t>(prefs, 2), 6414);
    EXPECT_EQ(At<uint8_t>(prefs, 4), 15);
    EXPECT_EQ(At<uint8_t>(prefs, 5), 15);
    EXPECT_EQ(At<int16_t>(prefs, 10), 4444);
    EXPECT_EQ(At<int32_t>(prefs, 44), 54000);
    EXPECT_EQ(At<int16_t>(prefs, 68), 80);
    for (int32_t one : { 70, 72, 73, 74 })
        EXPECT_EQ(At<uint8_t>(prefs, one), 1) << one;
    EXPECT_EQ(At<uint8_t>(prefs, 71), 0);
    for (auto [type, id, size] : { std::tuple { 0x4C6F6F6Bu, 128, 1 }, std::tuple { 0x44425052u, 0, 20 },
                                   std::tuple { 0x4C453751u, 0, 50 }, std::tuple { 0x50413751u, 1, 4 } })
        EXPECT_EQ(PseudoGetResourceSize(type, int16_t(id)), size) << std::hex << type;
}

TEST_F(StructureCreationTest, TablesFieldsAndRelationsAreWrittenAndReadBack)
{
    int16_t customers = Table("Customers"), invoices = Table("Invoices");
    EXPECT_EQ(customers, 1);
    EXPECT_EQ(invoices, 2);
    int16_t id = 0, text = 0, lines = 0, inner = 0;
    EXPECT_EQ(Field(customers, "ID", kFieldLongValue, &id), noErr);
    EXPECT_EQ(Field(customers, "Notes", kFieldTextValue, &text), noErr);
    EXPECT_EQ(Field(invoices, "Lines", kFieldSubtable, &lines), noErr);
    // Passing the number of the "Lines" field puts the new field inside that subtable, where
    // numbering starts again at 1.
    EXPECT_EQ(CreateField(m_ref, invoices, lines, P("Qty").data(), kFieldIntegerValue, 0, 0, &inner), noErr);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(CreateField(m_ref, invoices, 5, P("X").data(), kFieldIntegerValue, 0, 0, &inner), kErrBadSubtableField);
    // This becomes field 2 of Invoices, behind "Lines". The relations below point at it, and the
    // next call is refused for naming it as a parent.
    EXPECT_EQ(CreateField(m_ref, invoices, 0, P("X").data(), kFieldIntegerValue, 0, 0, &inner), noErr);
    EXPECT_EQ(CreateField(m_ref, invoices, inner, P("Y").data(), kFieldIntegerValue, 0, 0, &inner),
              kErrBadSubtableField); // not a subtable field

    struct Case {
        int16_t table, field, relatedTable, relatedField, expected;
    };
    // The first case succeeds. The others fail on a text field, a subtable field, a missing table,
    // a missing source field and a missing target field.
    for (Case c : { Case { customers, id, invoices, 2, noErr }, Case { customers, text, invoices, 2, kErrBadField },
                    Case { invoices, lines, customers, 1, kErrBadField }, Case { 9, 1, customers, 1, kErrBadTable },
                    Case { customers, 7, invoices, 2, kErrBadField }, Case { customers, id, invoices, 9, kErrBadField } })
        EXPECT_EQ(CreateRelation(m_ref, c.table, c.field, c.relatedTable, c.relatedField), c.expected)
            << c.table << "." << c.field;

    Reopen();
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    EXPECT_EQ(At<int16_t>(prefs, 0), 2);
    // The first table's entry follows the header directly and begins with the id of its field
    // array resource.
    int16_t faId = At<int16_t>(prefs, kPrefsHeaderSize);
    Handle fa = PseudoGetResource(kFieldArrayResType, faId, true);
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(At<int16_t>(fa, 0), 2);
    EXPECT_EQ(At<int16_t>(fa, 6), customers);
    // Set for Customers, whose "Notes" is a text field.
    EXPECT_EQ(At<uint8_t>(fa, kFaHasBlobs), 1);
    int32_t d = kFieldArrayHeader;
    EXPECT_EQ(At<uint8_t>(fa, d + kFdType), kFieldLongValue);
    EXPECT_EQ(At<uint16_t>(fa, d + kFdFlags), 0x8200);
    EXPECT_EQ(At<int16_t>(fa, d + kFdRelatedTable), invoices);
    EXPECT_EQ(At<int16_t>(fa, d + kFdRelatedField), 2);
    EXPECT_EQ(At<uint16_t>(fa, d + 60), 0x4000);
    Handle names = PseudoGetResource(kTableNamesResType, 0, true);
    // Names lie in slots of fixed size, so the second starts at one slot size; the extra 1 skips
    // its length byte.
    ASSERT_EQ(TbHandleGetSize(names), 2 * kTableNameSize);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(*names) + kTableNameSize + 1, 8), "Invoices");
}

TEST_F(StructureCreationTest, LimitsOfTablesAndFields)
{
    for (int i = 1; i <= kMaxStructureTables; ++i)
        ASSERT_EQ(Table("T" + std::to_string(i)), i);
    int16_t n = 0;
    EXPECT_EQ(CreateTable(m_ref, P("One too many").data(), false, true, 0, 0, &n), kErrBadTable);
    int16_t field = 0;
    // Table 1 is filled to its limit of 101 fields; the 102nd is refused with the field error,
    // while a table number past the last one gives the table error.
    for (int i = 1; i <= kMaxTableFields; ++i)
        ASSERT_EQ(Field(1, "F" + std::to_string(i), kFieldIntegerValue, &field), noErr);
    EXPECT_EQ(field, 101);
    EXPECT_EQ(Field(1, "F102", kFieldIntegerValue, &field), kErrBadField);
    EXPECT_EQ(Field(256, "F", kFieldIntegerValue, &field), kErrBadTable);
}

TEST_F(StructureCreationTest, TableNames)
{
    Table("Customers");
    std::vector<int16_t> alerts;
    TheStructureCreationServices().alert = [&](int16_t item) { alerts.push_back(item); };
    struct Case {
        const char* name;
        bool multiByte;
        bool ok;
    };
    // Six of the eight names are refused. The five with bad characters raise alert 4, and
    // "CUSTOMERS" raises 3 because it matches table 1 regardless of case. The two accepted names
    // raise none, which gives the list 4, 4, 4, 4, 4, 3.
    for (Case c : { Case { "Orders", false, true }, Case { "a=b", false, false }, Case { "a:=b", false, false },
                    Case { "a:=b", true, false }, Case { "a:b", false, true }, Case { "a`b", true, false },
                    Case { "a\xA5", false, false }, Case { "CUSTOMERS", false, false } }) {
        TheStructureCreationServices().multiByte = c.multiByte;
        EXPECT_EQ(ValidateTableName(P(c.name).data(), 0), c.ok) << c.name;
    }
    EXPECT_EQ(alerts, (std::vector<int16_t> { 4, 4, 4, 4, 4, 3 }));
    // A table keeps its own name.
    EXPECT_TRUE(ValidateTableName(P("Customers").data(), 1));
}

} // namespace
