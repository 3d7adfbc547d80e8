// The structure and field-value services as framework code reaches them: through the
// process's engine gateway, over a structure and data file made by the program's own
// creation, with the plug-in gateway the program installs.
#include "tests/language/commands/StructureFixture.h"

#include "framework/core/VScalars.h"
#include "framework/core/VText.h"
#include "language/runtime/DisplayTitles.h"
#include "language/services/MethodCodeServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/PluginStructure.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

namespace {

using namespace dbrun;
using namespace structtest;

// Goes through a Pascal string: p[0] is the length byte and the characters start at p[1]. At most
// 255 characters fit, so longer texts are checked by their length instead, as with the
// 100-character text further down.
std::string Plain(const VString& s)
{
    uint8_t p[256];
    s.ToPString(p, 255, kCharSetMac);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

// The bytes are taken in the same Mac character set that Plain writes, so a text made here and
// read back there compares equal. The length is passed explicitly, so no terminating zero is
// needed.
VText Text(const std::string& s)
{
    VText t;
    t.FromBytes(s.data(), 0, int32_t(s.size()), kCharSetMac);
    return t;
}

// The block is both question and answer. The caller fills its slots, the gateway writes the
// results and the error into the same block, and only the error is returned here. Callers read the
// other results from the block they passed.
int16_t Dispatch(int16_t selector, PluginParamBlock& block)
{
    GatewayDispatch(selector, block);
    return block.GetError();
}

class StructureServicesTest : public StructureFixture {
protected:
    void TearDown() override
    {
        // The method-code services are a global table of routines. It goes back to its default
        // state before the base class takes the rest down, so nothing set during one test is still
        // there for the next.
        gMethodCodeServices = MethodCodeServices {};
        StructureFixture::TearDown();
    }
};

// T: F long, A alpha 20, X text, H long invisible. Hidden: one invisible long field.
// Shown: a visible long.
const std::vector<TableDesc> kTables = {
    { "T", true, { { "F", kFieldLongValue }, { "A", kFieldAlpha, 20 }, { "X", kFieldTextValue },
                   { "H", kFieldLongValue, 0, kFieldFlagInvisible } } },
    { "Hidden", true, { { "Secret", kFieldLongValue, 0, kFieldFlagInvisible } } },
    { "Shown", true, { { "N", kFieldLongValue } } },
};

// Tables can be numbered in two ways: as stored, or through the display titles, where the position
// in the title list is the number. The test asks the same questions both ways, first through raw
// parameter blocks and then through the engine's own methods.
TEST_F(StructureServicesTest, TablesAndFieldsAreCountedAndNamed)
{
    MakeTables(kTables);
    Run(
        [&] {
            // A failed ASSERT returns from this lambda only, not from the test function, so the
            // code after Run is still reached.
            ASSERT_NE(gEngine, nullptr);
            VEngine& e = *gEngine;
            struct Count {
                const char* what;
                int32_t numbering;
                bool titles;
                int32_t count;
            };
            // Of the three stored tables, 912 without titles drops "Hidden", whose one field is
            // invisible, and so counts 2. With a title list the list decides: its single entry is
            // table 2, which gives 1, although that is the very table left out before.
            for (Count c : { Count { "as stored", 0, false, 3 }, Count { "911 without titles", 911, false, 3 },
                             Count { "912 leaves out a table with only invisible fields", 912, false, 2 },
                             Count { "912 with titles numbers through them: one table titled", 912, true, 1 } }) {
                SCOPED_TRACE(c.what);
                // Slot 0 of the titles holds the tables' own titles. The list is set anew for
                // every row, and the last row leaves "Versteckt" in place, which the block after
                // the loop relies on. Putting another row at the end would change what that block
                // sees.
                SetDisplayTitles(0, c.titles ? DisplayTitleList { { 2, "Versteckt" } } : DisplayTitleList {});
                PluginParamBlock b;
                b.SetInt32(kPbArg4, c.numbering);
                EXPECT_EQ(Dispatch(kApiCountTables, b), 0);
                EXPECT_EQ(b.GetInt32(kPbArg1), c.count);
            }
            // Through the titles, table 1 is the first titled one.
            {
                PluginParamBlock titled;
                titled.SetInt16(kPbTable, 1);
                titled.SetInt32(kPbArg4, 911);
                EXPECT_EQ(Dispatch(kApiGetTableProperties, titled), 0);
                // The name comes back as a Pascal string inside the block, with its length in byte
                // 10 and its characters from byte 11.
                EXPECT_EQ(std::string(reinterpret_cast<char*>(titled.bytes + 11), titled.bytes[10]), "Versteckt");
            }
            // Titles are global and would renumber the tables for the next question, so they are
            // cleared first.
            SetDisplayTitles(0, {});
            // 912 without titles: the second table counted is "Shown".
            PluginParamBlock visible;
            // Number 2 here is not stored table 2: "Hidden" is skipped, so T is 1 and "Shown",
            // stored as table 3, becomes 2.
            visible.SetInt16(kPbTable, 2);
            visible.SetInt32(kPbArg4, 912);
            EXPECT_EQ(Dispatch(kApiGetTableProperties, visible), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(visible.bytes + 11), visible.bytes[10]), "Shown");
            EXPECT_EQ(visible.GetInt32(kPbArg3), 1);

            // The trailing bool of the engine's methods chooses the numbering: false means the
            // stored numbers, true the numbers through the titles. Stored numbering counts
            // invisible tables and fields too, hence 3 tables and 4 fields.
            EXPECT_EQ(e.CountTables(false), 3);
            EXPECT_EQ(e.CountFields(1, false), 4);
            EXPECT_FALSE(e.IsTableVisible(2, false));
            EXPECT_TRUE(e.IsTableVisible(3, false));
            VText name;
            e.GetTableName(name, 2, false);
            EXPECT_EQ(Plain(name), "Hidden");
            // Through the titles the tables are numbered in the titles' order: table 2
            // first, then table 1, whose field 2 alone has a title.
            SetDisplayTitles(0, { { 2, "Versteckt" }, { 1, "Titled" } });
            // The fields' titles are kept under the stored table number, here 1, even though that
            // table is number 2 when counted through the titles.
            SetDisplayTitles(1, { { 2, "Alpha" } });
            e.GetTableName(name, 1, true);
            EXPECT_EQ(Plain(name), "Versteckt");
            // Table 2 of the titles is stored table 1. The field is asked for as 2, its stored
            // number, although it is the only entry in its title list, so a field is not
            // renumbered by its place there as a table is.
            e.GetFieldName(name, 2, 2, true);
            EXPECT_EQ(Plain(name), "Alpha");
            e.GetFieldName(name, 1, 2, false);
            EXPECT_EQ(Plain(name), "A");
            EXPECT_EQ(Plain(e.GetFieldReferenceText(name, 1, 3, false)), "[T]X");
            // T has four fields. For a field that does not exist the text comes back empty, even
            // though the same variable held "[T]X" from the call before.
            EXPECT_EQ(Plain(e.GetFieldReferenceText(name, 1, 9, false)), "");
            EXPECT_EQ(e.GetFieldType(1, 2, false), kFieldAlpha);
            EXPECT_EQ(e.GetFieldType(1, 3, false), kFieldTextValue);
            // Fields count from 1, so field 0 has no type and the answer is -1 rather than one of
            // the type constants.
            EXPECT_EQ(e.GetFieldType(1, 0, false), -1);
            EXPECT_FALSE(e.FieldAttributeClear8(1, 4, false)) << "H is invisible";
            EXPECT_TRUE(e.FieldAttributeClear8(1, 1, false));
            int16_t table = 0, field = 0;
            EXPECT_EQ(e.FindField(Text("[T]A"), &table, &field, false), 1);
            EXPECT_EQ(field, 2);
            // The search before left 2 in field. The 0 expected now shows that a failed search
            // overwrites its output and does not leave the old number standing.
            EXPECT_EQ(e.FindField(Text("[T]Nope"), &table, &field, false), 0);
            EXPECT_EQ(field, 0);
            // With titles on, the table is found by its title while the field is still found by
            // its stored name, since no titles were set for the fields of table 2. That the field
            // is invisible does not keep it from being found.
            EXPECT_EQ(e.FindField(Text("[Versteckt]Secret"), &table, &field, true), 1);
            EXPECT_EQ(field, 1);
            SetDisplayTitles(0, {});
        },
        kGatewayLayers);
    EXPECT_TRUE(gOpenSeen);
}

// Every refusal is checked by its exact error code, as a plug-in would tell a wrong table from a
// wrong field or a missing record.
TEST_F(StructureServicesTest, BadTablesFieldsAndMissingRecordsAreRefused)
{
    MakeTables(kTables);
    Run(
        [&] {
            struct Row {
                const char* what;
                int16_t selector;
                int16_t table;
                int16_t field;
                int16_t error;
            };
            // T has 4 fields and the structure 3 tables, so field 5 and table 4 are the first
            // numbers out of range. The last row asks for field 0 while no record is current and
            // expects the field error, which fixes the order of the checks: the field number comes
            // before the record.
            for (Row r : { Row { "field 0", kApiGetFieldProperties, 1, 0, kApiErrBadField },
                           Row { "field past the last", kApiGetFieldProperties, 1, 5, kApiErrBadField },
                           Row { "table past the last", kApiGetFieldProperties, 4, 1, kApiErrBadTable },
                           Row { "table 0 without a structure handle", kApiCountFields, 0, 0, kApiErrBadTable },
                           Row { "negative table", kApiGetTableProperties, -1, 0, kApiErrBadTable },
                           Row { "relation of field 0", kApiGetFieldRelation, 1, 0, kApiErrBadField },
                           Row { "value without a current record", kApiGetFieldValue, 1, 1, kApiErrNoCurrentRecord },
                           Row { "store without a current record", kApiSetFieldValue, 1, 1, kApiErrNoCurrentRecord },
                           Row { "value of field 0", kApiGetFieldValue, 1, 0, kApiErrBadField } }) {
                SCOPED_TRACE(r.what);
                // Done for every row, so the rows about a missing record do not depend on what an
                // earlier row may have loaded.
                UnloadRecord(1);
                PluginParamBlock b;
                b.SetInt16(kPbTable, r.table);
                b.SetInt16(kPbField, r.field);
                EXPECT_EQ(Dispatch(r.selector, b), r.error);
            }
            // Table 0 is the field array whose handle is at 266.
            PluginParamBlock byHandle;
            // The handle is the structure's own field array, lent to the block and not copied, so
            // the test must not dispose of it. The answer is 1 because table 3, "Shown", has one
            // field.
            byHandle.SetHandle(kPbHandle, TableEntryOf(3)->fieldArray);
            EXPECT_EQ(Dispatch(kApiCountFields, byHandle), 0);
            EXPECT_EQ(byHandle.GetInt32(kPbArg1), 1);
        },
        kGatewayLayers);
}

// Values are stored and read back through the engine's methods for a long, an alpha and a text
// field. The stores go into the current record in memory, and the record is unloaded without being
// saved.
TEST_F(StructureServicesTest, FieldValuesGoBothWaysByType)
{
    MakeTables(kTables);
    Run(
        [&] {
            ASSERT_NE(gEngine, nullptr);
            VEngine& e = *gEngine;
            // Storing and reading both need a current record, so a new one is made first. The end
            // of the test unloads it and expects both to fail.
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            EXPECT_TRUE(e.SetFieldValue(VLong(41), 1, 1, false));
            EXPECT_TRUE(e.SetFieldValue(Text("abc"), 1, 2, false));
            EXPECT_TRUE(e.SetFieldValue(Text(std::string(100, 'x')), 1, 3, false));
            EXPECT_FALSE(e.SetFieldValue(VLong(1), 1, 9, false)) << "no such field";
            // The stores themselves mark the record as modified; nothing else in the test sets
            // this.
            EXPECT_EQ(TableState(1).modified, 1);
            // The value returned is a new object that belongs to the caller, which is why each one
            // is deleted after its checks. A null pointer means that there was no value to give.
            VValue* f = e.GetFieldValue(1, 1, false);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->GetKind(), kValueLong);
            EXPECT_EQ(f->GetLong(), 41);
            delete f;
            VValue* a = e.GetFieldValue(1, 2, false);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(Plain(static_cast<VString&>(*a)), "abc");
            delete a;
            // An alpha value is cut to the field's length.
            EXPECT_TRUE(e.SetFieldValue(Text(std::string(30, 'y')), 1, 2, false));
            // Thirty characters were stored without an error, yet only the first 20 come back: the
            // cut is silent, and SetFieldValue still returns true.
            a = e.GetFieldValue(1, 2, false);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(Plain(static_cast<VString&>(*a)), std::string(20, 'y'));
            delete a;
            // Taken just before the read and compared only after the value is deleted. A handle
            // that either the call or the value object failed to free would make the two counts
            // differ.
            const uint32_t live = TbHandleCountLive();
            VValue* x = e.GetFieldValue(1, 3, false);
            ASSERT_NE(x, nullptr);
            // A text field has no length limit of the alpha kind, so all 100 characters come back.
            EXPECT_EQ(static_cast<VString&>(*x).GetLength(), 100);
            delete x;
            EXPECT_EQ(TbHandleCountLive(), live) << "the text's handle from the block is freed";
            // Asked as a string, the long comes converted.
            VValue* s = e.GetFieldValue(1, 1, false, kValueString);
            ASSERT_NE(s, nullptr);
            // The field itself is a long, and the read above without a requested kind gave a long.
            // Only the extra argument makes the difference.
            EXPECT_EQ(s->GetKind(), kValueString);
            delete s;
            UnloadRecord(1);
            EXPECT_EQ(e.GetFieldValue(1, 1, false), nullptr) << "no current record";
            EXPECT_FALSE(e.SetFieldValue(VLong(1), 1, 1, false));
        },
        kGatewayLayers);
}

TEST_F(StructureServicesTest, ATextFieldsBytesGoWholeThroughAHandle)
{
    MakeTables(kTables);
    Run(
        [&] {
            VEngine& e = *gEngine;
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            ASSERT_TRUE(e.SetFieldValue(Text("hello"), 1, 3, false));
            // The starting point for the balance checked below: opening the field may add handles,
            // but after the store and the one dispose the count has to be back at this number.
            const int32_t live = TbHandleCountLive();
            VEngine::FieldHandle stream;
            // Opening fills the stream with the place it came from (table, field, numbering), a
            // handle with the bytes and their length. From here on the handle belongs to the
            // caller, who may resize it and must dispose of it.
            ASSERT_TRUE(e.OpenFieldHandle(stream, 1, 3, false));
            ASSERT_NE(stream.handle, nullptr);
            EXPECT_EQ(stream.length, 5);
            EXPECT_EQ(std::string(*stream.handle, size_t(TbHandleGetSize(stream.handle))), "hello");
            // Other bytes stored back; the handle stays the stream's.
            TbHandleSetSize(stream.handle, 6);
            // The size is checked before the copy because growing a handle can fail, and writing 6
            // bytes into a block of 5 would run past its end.
            ASSERT_EQ(TbHandleGetSize(stream.handle), 6);
            std::memcpy(*stream.handle, "world!", 6);
            // The stream's length still says 5, yet all 6 bytes of "world!" arrive. The store goes
            // by the size of the handle, so a caller need not update the length after resizing.
            EXPECT_TRUE(e.StoreFieldHandle(stream));
            TbHandleDispose(stream.handle);
            EXPECT_EQ(TbHandleCountLive(), live) << "no handle of the block is left";
            VValue* x = e.GetFieldValue(1, 3, false);
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(Plain(static_cast<VString&>(*x)), "world!");
            delete x;
            // An empty handle empties the field.
            stream.handle = nullptr;
            // The stream still names table 1, field 3 from when it was opened, so only the handle
            // had to be replaced. A null handle counts as empty content, not as an error.
            EXPECT_TRUE(e.StoreFieldHandle(stream));
            ASSERT_TRUE(e.OpenFieldHandle(stream, 1, 3, false));
            EXPECT_EQ(stream.length, 0);
            // An empty field may come with no handle at all or with one of size zero. Both are
            // accepted, and only the second needs disposing.
            if (stream.handle != nullptr)
                TbHandleDispose(stream.handle);
            // Only text, picture and blob fields; a record is needed.
            EXPECT_FALSE(e.OpenFieldHandle(stream, 1, 1, false)) << "a long field";
            // A refused opening sets the handle to null, so what the stream held from the opening
            // before cannot be mistaken for a new one.
            EXPECT_EQ(stream.handle, nullptr);
            // Filled by hand for field 2, the alpha field, so that StoreFieldHandle has to refuse
            // the type by itself, without an opening that was refused first.
            stream = VEngine::FieldHandle { 1, 2, false, nullptr, 0 };
            EXPECT_FALSE(e.StoreFieldHandle(stream)) << "an alpha field";
            UnloadRecord(1);
            EXPECT_FALSE(e.OpenFieldHandle(stream, 1, 3, false)) << "no current record";
            EXPECT_EQ(stream.handle, nullptr);
        },
        kGatewayLayers);
}

TEST_F(StructureServicesTest, RealArraysBecomeExtendedAndBack)
{
    MakeTables(kTables);
    Run(
        [&] {
            // Two doubles of 8 bytes each make 16 bytes. As extended numbers of 10 bytes each they
            // make the 20 expected below.
            Handle h = TbHandleNew(16);
            const double in[2] = { 1.5, -1e10 };
            std::memcpy(*h, in, 16);
            PluginParamBlock b;
            b.SetHandle(kPbHandle, h);
            ASSERT_EQ(Dispatch(kApiRealArrayToExtended, b), 0);
            // The result is fetched from the block again, and h is not used after the call. The
            // same holds for the way back, so only the last handle is disposed of.
            Handle ext = b.GetHandle(kPbHandle);
            ASSERT_TRUE(TbHandleIsValid(ext));
            EXPECT_EQ(TbHandleGetSize(ext), 20);
            // An extended number starts with the sign bit and a 15-bit exponent with bias 16383.
            // 1.5 is 1.1 in binary times 2 to the power 0, so the exponent is 0x3FFF and the first
            // byte 0x3F. In little-endian order a zero byte of the mantissa would come first.
            EXPECT_EQ(reinterpret_cast<uint8_t*>(*ext)[0], 0x3F) << "big-endian sign and exponent of 1.5";
            ASSERT_EQ(Dispatch(kApiExtendedArrayToReal, b), 0);
            Handle back = b.GetHandle(kPbHandle);
            ASSERT_EQ(TbHandleGetSize(back), 16);
            double out[2];
            std::memcpy(out, *back, 16);
            // Exact comparison is right here: an extended number has a wider mantissa and exponent
            // than a double, so nothing is rounded on the way there and back.
            EXPECT_EQ(out[0], 1.5);
            EXPECT_EQ(out[1], -1e10);
            TbHandleDispose(back);
            PluginParamBlock bad;
            // A plain number in the handle's slot that names no handle must be answered with an
            // error and not followed as an address.
            bad.SetInt32(kPbHandle, 12345);
            EXPECT_EQ(Dispatch(kApiRealArrayToExtended, bad), kApiErrBadHandle);
        },
        kGatewayLayers);
}

TEST_F(StructureServicesTest, ValuesAreFormattedAsText)
{
    MakeTables(kTables);
    Run(
        [&] {
            // Each value type has its own slot in the block, so the caller passes a routine that
            // fills the right one. A refusal is turned into text such as "error -2", which lets
            // one string comparison check either a result or an error.
            auto format = [](int32_t type, int32_t kind, auto fill) {
                PluginParamBlock b;
                b.SetInt32(kPbArg1, type);
                b.SetInt32(kPbArg2, kind);
                fill(b);
                if (Dispatch(kApiFormatValue, b) != 0)
                    return std::string("error ") + std::to_string(b.GetError());
                return std::string(reinterpret_cast<char*>(b.bytes + kPbText2 + 1), b.bytes[kPbText2]);
            };
            EXPECT_EQ(format(kFieldLongValue, 0, [](PluginParamBlock& b) { b.SetInt32(kPbLong, 1234); }), "1234");
            EXPECT_EQ(format(kFieldIntegerValue, 0, [](PluginParamBlock& b) { b.SetInt16(kPbWord, -7); }), "-7");
            // 3661 seconds are 1 hour (3600), 1 minute (60) and 1 second.
            EXPECT_EQ(format(kFieldTimeValue, 1, [](PluginParamBlock& b) { b.SetInt32(kPbLong, 3661); }), "01:01:01");
            EXPECT_EQ(format(kFieldAlpha, 0, [](PluginParamBlock& b) { b.SetPString(kPbText2, PString("abc"), 80); }),
                      "abc");
            auto date = [](PluginParamBlock& b) {
                // A date takes three 16-bit words in a row: the day at the slot's start, the month
                // 2 bytes on and the year 4 bytes on.
                b.SetInt16(kPbDate, 5);
                b.SetInt16(kPbDate + 2, 6);
                b.SetInt16(kPbDate + 4, 2024);
            };
            // The two results are compared with each other rather than with a fixed string, so the
            // test does not depend on how the date is written.
            EXPECT_EQ(format(kFieldDateValue, 4, date), format(kFieldDateValue, 7, date)) << "kind 4 is shown as 7";
            EXPECT_EQ(format(kFieldTextValue, 0, [](PluginParamBlock&) {}), "error -2");
            // The structure's setting word: a new structure's, then changed.
            PluginParamBlock word;
            ASSERT_EQ(Dispatch(kApiGetStructureWord, word), 0);
            EXPECT_EQ(word.GetInt32(kPbArg1), 80);
            PluginParamBlock set;
            // Only 16 bits are kept: 0x12345 loses its leading 1 and reads back as 0x2345. It
            // comes back in a 32-bit slot with the upper half zero.
            set.SetInt32(kPbArg1, 0x12345);
            ASSERT_EQ(Dispatch(kApiSetStructureWord, set), 0);
            ASSERT_EQ(Dispatch(kApiGetStructureWord, word), 0);
            EXPECT_EQ(word.GetInt32(kPbArg1), 0x2345) << "the low 16 bits";
        },
        kGatewayLayers);
}

// 401: the plug-in's six slots take the host's routines, which answer as 47 and 61
// do; an id the plug-in did not register fills nothing.
TEST_F(StructureServicesTest, ThePluginIsGivenTheFormattingRoutines)
{
    MakeTables(kTables);
    Run(
        [&] {
            // The slots start as null, which gives the check after the refused call its meaning: a
            // slot that is still null was not touched.
            SqFormatRoutines slots {};
            // The plug-in's structure is named in the block by a 32-bit id, not by its address.
            // The registry keeps the address of this local variable, so the id has to be retired
            // before the lambda ends.
            const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), &slots);
            PluginParamBlock unknown;
            unknown.Set<uint32_t>(kPbArg1, id + 1000);
            EXPECT_EQ(Dispatch(kApiFormatRoutines, unknown), kApiErrBadHandle);
            EXPECT_EQ(slots.formatNumber, nullptr);
            PluginParamBlock b;
            b.Set<uint32_t>(kPbArg1, id);
            ASSERT_EQ(Dispatch(kApiFormatRoutines, b), 0);
            ASSERT_TRUE(slots.textToDate && slots.dateToText && slots.timeToText && slots.textToTime &&
                        slots.formatNumber && slots.formatText);
            auto text = [](const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
            // The same as 47 for the same values.
            auto format47 = [](int32_t type, int32_t kind, const char* format, auto fill) {
                PluginParamBlock f;
                f.SetInt32(kPbArg1, type);
                f.SetInt32(kPbArg2, kind);
                f.SetPString(kPbText, PString(format), 247);
                fill(f);
                Dispatch(kApiFormatValue, f);
                return std::string(reinterpret_cast<char*>(f.bytes + kPbText2 + 1), f.bytes[kPbText2]);
            };
            uint8_t out[256] = {};
            slots.formatNumber(1234.5, PString("###,##0.00"), out);
            EXPECT_EQ(text(out), format47(kFieldRealValue, 0, "###,##0.00", [](PluginParamBlock& f) { f.SetReal(kPbReal, 1234.5); }));
            // Needed beside the comparison above, which two empty strings would also pass.
            EXPECT_NE(text(out), "");
            slots.timeToText(3661, 1, out);
            EXPECT_EQ(text(out), "01:01:01");
            int32_t seconds = 0;
            // The input is the text "01:01:01" just written to out, so this is the reverse of the
            // call above. Each step here overwrites out, so the order of the calls matters.
            slots.textToTime(out, &seconds);
            EXPECT_EQ(seconds, 3661) << "back again";
            slots.dateToText(5, 6, 2024, 7, out);
            EXPECT_EQ(text(out), format47(kFieldDateValue, 7, "", [](PluginParamBlock& f) {
                f.SetInt16(kPbDate, 5);
                f.SetInt16(kPbDate + 2, 6);
                f.SetInt16(kPbDate + 4, 2024);
            }));
            int16_t day = 0, month = 0, year = 0;
            slots.textToDate(out, &day, &month, &year);
            // Day, month and year are folded into one number, 50624 for 5 June 2024. Only the last
            // two digits of the year are compared, since a date written in a short form does not
            // carry the century.
            EXPECT_EQ(day * 10000 + month * 100 + (year % 100), 5 * 10000 + 6 * 100 + 24) << text(out);
            slots.formatText(PString("abc"), PString(""), out);
            EXPECT_EQ(text(out), "abc");
            // After this the id no longer leads to slots, whose storage ends with the lambda.
            GatewayIds().Retire(id);
        },
        kGatewayLayers);
}

// 113: the stored names, 32 bytes a table, with the count twice (the block's and the
// word's); a second request gives a fresh copy, the first freed.
TEST_F(StructureServicesTest, TheStructuresTablesComeAsOneBlockOfNames)
{
    MakeTables(kTables);
    Run(
        [&] {
            // Two rounds, because the second request has to work after the first one's handles are
            // replaced. The test disposes of neither handle itself.
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                PluginParamBlock b;
                ASSERT_EQ(Dispatch(kApiGetStructureTables, b), 0);
                Handle names = b.GetHandle(kPbHandle);
                Handle word = b.GetHandle(kPbArg2);
                ASSERT_TRUE(names != nullptr && TbHandleIsValid(names));
                ASSERT_TRUE(word != nullptr && TbHandleIsValid(word));
                EXPECT_EQ(b.GetInt32(kPbArg1), 3);
                ASSERT_EQ(TbHandleGetSize(names), 3 * kStructureTableEntry);
                std::string shown;
                for (int t = 0; t < 3; ++t) {
                    const uint8_t* entry = reinterpret_cast<const uint8_t*>(*names) + t * kStructureTableEntry;
                    shown += std::string(reinterpret_cast<const char*>(entry + 1), entry[0]) + ",";
                    // Starts just behind the name: for "T", with length 1, bytes 2 to 31 must be
                    // zero, and for "Hidden" bytes 7 to 31. Leftover memory in the padding would
                    // show here.
                    for (int k = 1 + entry[0]; k < kStructureTableEntry; ++k)
                        ASSERT_EQ(entry[k], 0) << "padded with zeros";
                }
                // The order is that of the stored tables, and "Hidden" is included although its
                // only field is invisible.
                EXPECT_EQ(shown, "T,Hidden,Shown,");
                int16_t count = 0;
                std::memcpy(&count, *word, 2);
                EXPECT_EQ(count, 3);
            }
        },
        kGatewayLayers);
}

TEST_F(StructureServicesTest, RelationsIndexesAndSubtablesOfFields)
{
    // Many: R long related to One's K, and a subtable L of one field. One: K indexed.
    MakeTables({ { "Many", true, { { "R", kFieldLongValue, 0, kFieldFlagIndexed } } },
                 { "One", true, { { "K", kFieldLongValue, 0, kFieldFlagIndexed } } } },
               { { 1, 1, 2, 1 } });
    {
        // The fixture's description gives only R, so the subtable is added straight to the
        // structure file. This has to be finished and the file closed before Run opens the same
        // structure.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        // Names go in as Pascal strings: the length 1, then the letter.
        const uint8_t l[] = { 1, 'L' };
        const uint8_t v[] = { 1, 'V' };
        int16_t field = 0;
        // The third argument is the parent field. With 0, L becomes an ordinary field of table 1,
        // number 2 after R; the next call passes that 2 to put V inside L.
        ASSERT_EQ(0, CreateField(ref, 1, 0, l, kFieldSubtable, 0, 0, &field));
        ASSERT_EQ(0, CreateField(ref, 1, 2, v, kFieldAlpha, 10, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    Run(
        [&] {
            VEngine& e = *gEngine;
            // Set to -1, a value that is neither a real number nor the 0 that stands for no
            // relation, so the checks see only what the call wrote.
            int16_t table = -1, field = -1;
            int32_t attributes = 0;
            e.GetFieldRelation(1, 1, false, &table, &field, &attributes);
            EXPECT_EQ(table, 2);
            EXPECT_EQ(field, 1);
            EXPECT_NE(attributes & kFieldFlagIndexed, 0);
            e.GetFieldRelation(1, 2, false, &table, &field, &attributes);
            EXPECT_EQ(table, 0) << "a subtable field has no relation";
            e.GetFieldRelation(2, 1, false, &table, &field, &attributes);
            EXPECT_EQ(table, 0);
            // Many has two fields. Asking for the third is not an error here: the answer is table
            // 0, the same as for a field that has no relation.
            e.GetFieldRelation(1, 3, false, &table, &field, &attributes);
            EXPECT_EQ(table, 0) << "no such field";
            EXPECT_TRUE(e.IsFieldIndexed(2, 1, false));
            EXPECT_EQ(e.GetFieldType(1, 2, false), kFieldSubtable);
            // The subtable's field array comes at 266 and numbers its fields as table 0.
            PluginParamBlock props;
            props.SetInt16(kPbTable, 1);
            props.SetInt16(kPbField, 2);
            ASSERT_EQ(Dispatch(kApiGetFieldProperties, props), 0);
            Handle subtable = props.GetHandle(kPbHandle);
            // The very handle inside the structure's field array is given out, not a copy, so
            // whoever receives it must not dispose of it.
            EXPECT_EQ(subtable, FieldArraySubtable(TableEntryOf(1)->fieldArray, 2));
            PluginParamBlock sub;
            sub.SetHandle(kPbHandle, subtable);
            // The table stays 0 in this block, which makes the gateway number the field within the
            // array given by the handle: field 1 is V, not R.
            sub.SetInt16(kPbField, 1);
            ASSERT_EQ(Dispatch(kApiGetFieldProperties, sub), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(sub.bytes + 11), sub.bytes[10]), "V");
            EXPECT_EQ(sub.GetInt32(kPbArg1), kFieldAlpha);
            PluginParamBlock count;
            count.SetHandle(kPbHandle, subtable);
            ASSERT_EQ(Dispatch(kApiCountFields, count), 0);
            EXPECT_EQ(count.GetInt32(kPbArg1), 1);
        },
        kGatewayLayers);
}

} // namespace

namespace {

// P: F, H invisible, B blob, Pic picture, N alpha. Q: Code.
const std::vector<TableDesc> kMenuTables = {
    { "P", true, { { "F", kFieldLongValue }, { "H", kFieldLongValue, 0, kFieldFlagInvisible }, { "B", kFieldBlob },
                   { "Pic", kFieldPicture }, { "N", kFieldAlpha, 10 } } },
    { "Q", true, { { "Code", kFieldLongValue } } },
};

std::string Text2(const PluginParamBlock& b) { return std::string(reinterpret_cast<const char*>(b.bytes + 311), b.bytes[310]); }

}  // namespace

TEST_F(StructureServicesTest, FieldMenusAnswerTheFieldChosen)
{
    MakeTables(kMenuTables);
    Run(
        [&] {
            // In the menu of one table (48) an invisible field takes no item but keeps its number,
            // so item 4 is N, field 5. In the menu of all tables (49) headings take items as well:
            // item 6 is the heading Q and item 7 its field Code, which gives table 2, field 1.
            struct Row {
                const char* what;
                int16_t selector;
                int16_t table;       // 0 in
                int16_t entryField;  // 2 in (17272: pictures allowed)
                int16_t item;        // scripted choice (0: a click outside)
                int16_t outTable, outField;
                const char* name;
            };
            // 48 items: F, B, Pic, N (H is invisible). 49: P, F, B, Pic, N, Q, Code.
            for (Row row : { Row { "a field after an invisible one", 48, 1, 0, 4, 1, 5, "N" },
                             Row { "a blob is disabled", 48, 1, 0, 2, 1, 0, "" },
                             Row { "a picture is disabled", 48, 1, 0, 3, 1, 0, "" },
                             Row { "a picture when allowed", 48, 1, 17272, 3, 1, 4, "Pic" },
                             Row { "a click outside", 48, 1, 0, 0, 1, 0, "" },
                             Row { "the second table's field", 49, 0, 0, 7, 2, 1, "[Q]Code" },
                             Row { "the first table's first field", 49, 0, 0, 2, 1, 1, "[P]F" },
                             Row { "a table's heading", 49, 0, 0, 6, 0, 0, "" },
                             Row { "nothing chosen", 49, 0, 0, 0, 0, 0, "" } }) {
                SCOPED_TRACE(row.what);
                // The choice has to be set before the call, since the menu takes its answer while
                // the call is running.
                TbMenuPopUpScriptItem(row.item);
                PluginParamBlock b;
                b.SetInt16(kPbTable, row.table);
                b.SetInt16(kPbField, row.entryField);
                // A length left over in the text slot, so that the rows without a name show that
                // the call really empties it.
                b.SetByte(kPbText2, 3);
                b.SetInt32(kPbArg1, 40);
                b.SetInt32(kPbArg2, 60);
                const uint32_t before = TbMenuPopUpCount();
                EXPECT_EQ(Dispatch(row.selector, b), 0);
                // Holds for the rows without a result too: a disabled item, a heading or a click
                // outside still comes after the menu was shown.
                EXPECT_EQ(TbMenuPopUpCount(), before + 1) << "the menu popped up";
                // When nothing is chosen, the menu of one table keeps its table and clears only
                // the field, while the menu of all tables answers 0 for both.
                EXPECT_EQ(b.GetInt16(kPbTable), row.outTable);
                EXPECT_EQ(b.GetInt16(kPbField), row.outField);
                EXPECT_EQ(Text2(b), row.name);
            }
            PluginParamBlock bad;
            bad.SetInt16(kPbTable, 9);
            EXPECT_EQ(Dispatch(kApiPopupFieldMenu, bad), kApiErrBadTable);

            // The framework's operation: a table in range takes 48, else 49.
            int16_t table = 2, field = 0;
            TbMenuPopUpScriptItem(1);
            gEngine->PopupFieldMenu(40, 60, &table, &field, false);
            EXPECT_EQ(table, 2);
            EXPECT_EQ(field, 1);
            table = 0;
            // With table 0 the menu lists all tables: P, F, B, Pic, N. Item 5 is therefore N, and
            // its field number is also 5, because the heading adds one item and the invisible H
            // removes one.
            TbMenuPopUpScriptItem(5);
            gEngine->PopupFieldMenu(40, 60, &table, &field, false);
            EXPECT_EQ(table, 1);
            EXPECT_EQ(field, 5);
            // The script is global; cleared here, it cannot answer a menu in a later test.
            TbMenuPopUpScriptClear();
        },
        kGatewayLayers);
}

TEST_F(StructureServicesTest, TheDatabaseInformationIsLoadedWhenTheStructureOpens)
{
    MakeTables(kMenuTables);
    Run(
        [&] {
            ASSERT_NE(gEngine, nullptr);
            VText name;
            // No request for the information comes before this line, so a name can only be there
            // if opening the structure loaded it.
            gEngine->GetDatabaseName(0, name);
            EXPECT_EQ(Plain(name), "Base.7QB") << "loaded by the opening itself";
            gEngine->GetDatabaseName(1, name);
            EXPECT_NE(Plain(name), "") << "the data file's name";
            EXPECT_TRUE(gEngine->GetDatabaseFlag(2));
            EXPECT_FALSE(gEngine->DatabaseFolderIsProgramFolder());
            PluginParamBlock b;
            EXPECT_EQ(Dispatch(kApiGetDatabaseInfo, b), 0);
            EXPECT_EQ(b.GetInt16(kPbTable), 2);
            // The reference is a 16-bit number carried in a 32-bit slot, so it is narrowed again
            // before the comparison.
            EXPECT_EQ(gEngine->GetStructureResFileRef(), int16_t(b.GetInt32(kPbLong)));
        },
        kGatewayLayers);
}

namespace {

// 248 through the gateway: the handle's text and the answer at 272.
std::pair<std::string, int32_t> Normalised(int16_t table, const std::string& text)
{
    Handle h = TbHandleNew(int32_t(text.size()));
    // An empty text keeps its handle of size zero and skips the copy, as there is nothing to
    // write.
    if (!text.empty())
        std::memcpy(*h, text.data(), text.size());
    PluginParamBlock b;
    b.SetInt16(kPbTable, table);
    // The block holds handles as 32-bit values, hence the conversion.
    b.Set<uint32_t>(kPbHandle, TbHandleTo32(h));
    GatewayDispatch(kApiNormalizeMethodText, b);
    // The same handle is read again after the call, because the service rewrites the text in
    // place. Its size is asked for anew, since normalising can change the length.
    std::string out(*h, size_t(TbHandleGetSize(h)));
    TbHandleDispose(h);
    // Three outcomes stay apart: -1 when the gateway reports an error, 0 when a line did not parse
    // and 1 when the text was rewritten.
    return { out, b.GetError() != 0 ? -1 : b.GetInt32(kPbArg1) };
}

}  // namespace

TEST_F(StructureServicesTest, MethodTextComesBackAsTheEditorWritesItWhenEveryLineParses)
{
    MakeTables(kTables);
    Run(
        [&] {
            // Lines end with a carriage return. "  If ( vA=1 )" loses its indent and inner blanks
            // and becomes "If (vA=1)", while "End if" gains a trailing blank. In the last case the
            // first line would parse by itself, but it keeps its blanks because the second fails.
            struct Case {
                const char* what;
                std::string text;
                int32_t ok;
                std::string out;
            } cases[] = {
                { "spaces go", "vA := 1 + 2", 1, "vA:=1+2" },
                { "each line, indents gone", "[T]F:=3\r  If ( vA=1 )\rEnd if", 1, "[T]F:=3\rIf (vA=1)\rEnd if " },
                { "empty lines stay", "ALERT(\"x\")\r\r", 1, "ALERT(\"x\")\r\r" },
                { "nothing", "", 1, "" },
                { "a line that does not parse leaves the whole text", "vA := 1\rvA:=?", 0, "vA := 1\rvA:=?" },
            };
            for (const Case& c : cases) {
                auto [out, ok] = Normalised(1, c.text);
                EXPECT_EQ(ok, c.ok) << c.what;
                EXPECT_EQ(out, c.out) << c.what;
            }
            // No handle: refused, nothing written.
            PluginParamBlock b;
            // A 7 is put in the answer slot so that the 0 expected afterwards shows the slot was
            // reset and not just left alone.
            b.SetInt32(kPbArg1, 7);
            GatewayDispatch(kApiNormalizeMethodText, b);
            EXPECT_NE(b.GetError(), 0);
            EXPECT_EQ(b.GetInt32(kPbArg1), 0);
        },
        kGatewayLayers);
}
