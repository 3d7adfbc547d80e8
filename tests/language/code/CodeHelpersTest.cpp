// Screen sizes named from the program's shipped 'SCD#' 852, and the print abort.
#include "language/code/CodeHelpers.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/services/InterpreterServices.h"
#include "language/services/PrintServices.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises helpers that write names into Pascal string buffers, and one that cancels a print job,
// against hand-built input. Results come back as a length byte followed by the characters, which
// the converter here turns into a standard string for comparison. Two of the tests replace
// program-wide state, the service hooks and the table list, so they save it first and put it back
// at the end; otherwise later tests would run with their fakes.
std::string S(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

using CodeHelpersTest = interptest::InterpreterFixture;

TEST_F(CodeHelpersTest, ScreenSizesMatchWithinFive)
{
    // Each side may be off by up to 5: 1029 x 763 differs by 5 both ways and is still XGA, while a
    // width of 1030 or a height of 774 differs by 6 and is not.
    struct Case {
        int16_t width, height;
        const char* name;
    } cases[] = {{1024, 768, "XGA"}, {1029, 763, "XGA"}, {1019, 773, "XGA"}, {1030, 768, "Other size"},
                 {1024, 774, "Other size"}, {1920, 1080, "Full HD"}, {0, 0, "Other size"}};
    uint8_t out[256];
    for (const Case& c : cases) {
        FindScreenName(c.width, c.height, out, 255);
        EXPECT_EQ(c.name, S(out)) << c.width << " x " << c.height;
    }
    FindScreenName(1920, 1080, out, 4);
    EXPECT_EQ("Full", S(out)) << "cut to the maximum";
}

TEST_F(CodeHelpersTest, PrintingIsAbortedUnlessBusy)
{
    const PrintServices saved = ThePrintServices();
    int aborted = 0;
    bool busy = true;
    // Both hooks refer to locals of this test, so the saved services must be back before it
    // returns.
    ThePrintServices().AbortPrintJob = [&] { ++aborted; };
    ThePrintServices().PrintingBusy = [&] { return busy; };
    AbortPrintingUnlessBusy();
    EXPECT_EQ(0, aborted);
    busy = false;
    AbortPrintingUnlessBusy();
    EXPECT_EQ(1, aborted);
    ThePrintServices() = saved;
}

TEST_F(CodeHelpersTest, FormObjectsAreNamedByKind)
{
    Handle orders = NewFieldArray(1, { { kFieldLongValue } });
    Handle lines = NewFieldArray(0, { { kFieldLongValue }, { kFieldAlpha } });
    Handle customers = NewFieldArray(2, { { kFieldLongValue }, FieldDesc { kFieldSubtable, 20, -1, 0, lines } });
    uint8_t* d = FieldDescriptorAt(orders, 1);
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \x06 escape. Seven bytes are the length and six letters.
    std::memcpy(d + kFdName, "\x06" "Amount", 7);
    const std::vector<TableEntry> savedTables = TableEntries();
    TableEntries().clear();
    TableEntries().push_back(TableEntry { orders, nullptr, 0 });
    TableEntries().push_back(TableEntry { customers, nullptr, 0 });
    d = FieldDescriptorAt(customers, 1);
    std::memcpy(d + kFdName, "\x04" "Code", 5);
    const auto savedName = gInterpreterServices.TableName;
    gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
        std::memcpy(out, table == 1 ? "\x06" "Orders" : "\x09" "Customers", table == 1 ? 7 : 10);
    };
    struct Case {
        uint8_t kind, tableByte;
        int16_t field, methodAt;
        Handle formTable;
        const char* name;
    } cases[] = {
        { 1, 1, 1, 80, nullptr, "[Orders]Amount" },
        { 1, 0, 1, 80, customers, "[Customers]Code" }, // the form's own table
        { 1, 0, 1, 80, lines, "[Customers]Code" },     // a subform's: the table that owns it
        { 9, 0, 0, 86, nullptr, "bOK" },
        { 22, 0, 0, 92, nullptr, "lbLines" },
        { 3, 0, 0, 0, nullptr, "" },
    };
    for (const Case& c : cases) {
        uint8_t record[200] = {};
        record[8] = c.kind;
        record[67] = c.tableByte;
        // Stored for every kind, so the cases also show who ignores it: kind 1 takes its field's
        // name, kind 22 the text at 58, and kind 3 stays empty.
        std::memcpy(record + 144, "\x03" "bOK", 4);
        // The name fills bytes 58 to 65 and the field number bytes 64 and 65, so writing both
        // would spoil the last two letters.
        if (c.kind == 22)
            std::memcpy(record + 58, "\x07" "lbLines", 8); // over where a field object's number is
        else
            std::memcpy(record + 64, &c.field, 2);
        const int16_t method = 500;
        // An offset of 0 in the case means no method is stored, and the number read back must then
        // be 0.
        if (c.methodAt)
            std::memcpy(record + c.methodAt, &method, 2);
        uint8_t out[256];
        GetObjectName(c.formTable, record, out, 63);
        EXPECT_EQ(c.name, S(out)) << int(c.kind);
        EXPECT_EQ(c.methodAt ? 500 : 0, GetObjectMethodNumber(record)) << int(c.kind);
    }
    uint8_t record[200] = {};
    record[8] = 9;
    std::memcpy(record + 144, "\x07" "bCancel", 8);
    uint8_t out[256];
    GetObjectName(nullptr, record, out, 4);
    EXPECT_EQ("bCan", S(out)) << "cut to the maximum";
    gInterpreterServices.TableName = savedName;
    TableEntries() = savedTables;
    DisposeFieldArray(orders);
    DisposeFieldArray(customers);
}

} // namespace
