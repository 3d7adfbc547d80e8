// Field references in code and code descriptors over the fixture's structure: table 1
// "Customers" (Name, Age, Orders: a subtable of Item and Lines, itself a subtable of
// Qty) and table 2 "Invoices".
#include "tests/language/code/MethodTextFixture.h"

#include "framework/core/VHandleStreamVIT.h"
#include "language/code/CodeDescriptors.h"
#include "language/code/FieldReferences.h"
#include "language/services/MethodCodeServices.h"

namespace codetest {
namespace {

// Exercises field references and the code descriptors built on them against one shared structure.
// References are resolved to the field array that holds the field, made again from such an array,
// and turned into names; descriptors write their owner as such a reference, so a round trip
// through a stream finds the same handle again. P turns a length-prefixed string into a
// std::string for these comparisons. Tests steer the code through lambdas placed in the global
// gMethodCodeServices, which must be reset before the next test. The descriptor fixture adds form
// records and a table method number before its tests run.
std::string P(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

class FieldReferencesTest : public MethodTextFixture {
protected:
    // Both handles are looked up afresh on each call, so the tests can compare results by handle
    // identity: Orders is field 3 of Customers, and Lines is field 2 of Orders.
    Handle Orders() const { return FieldArraySubtable(Customers(), 3); }
    Handle Lines() const { return FieldArraySubtable(Orders(), 2); }
};

TEST_F(FieldReferencesTest, ReferencesResolveToTheStructureThatHoldsTheField)
{
    // The braces give table, field, step count and steps, and `which` indexes the `expected` array
    // in the loop. {1, 3, 2, {2, 1}} starts at table 1, field 3 (Orders), steps to its field 2
    // (Lines) and ends at field 1 there, so the result is Lines with field 1.
    struct ResolveCase {
        FieldPath reference;
        int which;  // 0 none, 1 Customers, 2 Orders, 3 Lines
        int16_t field;
    };
    const ResolveCase cases[] = {
        {{1, 2, 0, {}}, 1, 2},
        {{1, 3, 1, {1}}, 2, 1},
        {{1, 3, 2, {2, 1}}, 3, 1},
        {{9, 4, 0, {}}, 0, 4},        // beyond the table count: no structure, its own field
        {{1, 2, 1, {1}}, 0, 2},       // through a field that is no subtable
        {{0, 1, 0, {}}, 0, 1},
    };
    for (const ResolveCase& c : cases) {
        // No case expects -1, so a call that left the field number unwritten would fail the check,
        // also where no structure is found.
        int16_t field = -1;
        Handle found = ResolveFieldReference(c.reference, &field);
        const Handle expected[] = {nullptr, Customers(), Orders(), Lines()};
        EXPECT_EQ(found, expected[c.which]) << c.reference.table << "." << c.reference.field;
        EXPECT_EQ(field, c.field);
    }
}

TEST_F(FieldReferencesTest, MakingAReferenceAndNamingItsPath)
{
    // The reference reads from the table inward: table 1, its field 3 (Orders), then step 2
    // (Lines) and step 1. The last step is the field that was asked for, so a field directly in a
    // table needs no steps.
    FieldPath two = MakeFieldReference(Lines(), 1);
    EXPECT_EQ(two.table, 1);
    EXPECT_EQ(two.field, 3);
    ASSERT_EQ(two.stepCount, 2);
    EXPECT_EQ(two.steps[0], 2);
    EXPECT_EQ(two.steps[1], 1);
    FieldPath one = MakeFieldReference(Customers(), 2);
    EXPECT_EQ(one.table, 1);
    EXPECT_EQ(one.stepCount, 0);
    // A structure no table leads to.
    Handle stray = NewFieldArray(0, {FieldDesc{kFieldLongValue}});
    // Table 0 marks a reference that belongs to no table. The array hangs on no structure, so the
    // test has to dispose of it itself.
    EXPECT_EQ(MakeFieldReference(stray, 1).table, 0);
    EXPECT_EQ(FindSubtableOwner(stray), nullptr);
    DisposeFieldArray(stray);
    EXPECT_EQ(FindSubtableOwner(Lines()), Orders());
    EXPECT_EQ(FindSubtableOwner(Orders()), Customers());

    uint8_t name[256];
    // Field 0 names the table alone. A table stands in brackets before its field, while each step
    // down into a subtable is joined with an apostrophe.
    FieldPathName(Customers(), 0, name);
    EXPECT_EQ(P(name), "[Customers]");
    FieldPathName(Customers(), 2, name);
    EXPECT_EQ(P(name), "[Customers]Age");
    FieldPathName(Orders(), 1, name);
    EXPECT_EQ(P(name), "[Customers]Orders'Item");
    FieldPathName(Lines(), 1, name);
    EXPECT_EQ(P(name), "[Customers]Orders'Lines'Qty");
}

TEST_F(FieldReferencesTest, TitlesUseTheCustomTitlesWhereSet)
{
    // Returning false makes the caller fall back to the real name, as Invoices shows further down.
    gMethodCodeServices.CustomTableTitle = [](int16_t table, StringPtr out) {
        if (table != 1)
            return false;
        // The literal is split because C is a hex digit and would otherwise be read as part of the
        // \x07 escape. The 8 bytes are the length byte and seven letters.
        std::memcpy(out, "\x07" "Clients", 8);
        return true;
    };
    gMethodCodeServices.CustomFieldTitle = [](int16_t table, int16_t field, StringPtr out) {
        if (table != 1 || field != 3)
            return false;
        std::memcpy(out, "\x05" "Buyer", 6);
        return true;
    };
    uint8_t title[256];
    // The field title service answers for table 1, field 3 alone, so Orders becomes Buyer while
    // the fields below it, Lines and Qty, keep their own names.
    FieldReferenceTitle(FieldPath{1, 3, 2, {2, 1}}, nullptr, title);
    EXPECT_EQ(P(title), "[Clients]Buyer'Lines'Qty");
    // With table 0 the field is looked up in the array passed along, and the title carries no
    // table part.
    FieldReferenceTitle(FieldPath{0, 2, 0, {}}, Customers(), title);
    EXPECT_EQ(P(title), "Age");
    // Field 0 gives an empty title here, whereas FieldPathName gives the bracketed table name for
    // it.
    FieldReferenceTitle(FieldPath{1, 0, 0, {}}, nullptr, title);
    EXPECT_EQ(P(title), "");
    // The renderer takes them too when asked.
    Handle line = TokenLineBuilder().Field(3, 1, {1}).Take();
    CTokens2Text render(line, nullptr);
    render.SetUseTitles(true);
    EXPECT_EQ(Mac(WithoutMarkers(render.GetText())), "[Clients]Buyer'Item");
    TbHandleDispose(line);
    // The parser of the formula editor matches the titles; names without one stay.
    CParser parser;
    parser.SetUseTitles(true);
    parser.ParseLine(nullptr, u"[Clients]Buyer'Item+[Invoices]Total+[Customers]Age");
    // Table 1 now goes by its title, so [Customers]Age no longer matches and stays a text token.
    // The first token reads as table 1, field 3, step 1.
    EXPECT_EQ(LineTokens(parser.Line()), (std::vector<std::string>{"field 1.3 1", "op 0", "field 2.1", "op 0",
                                                                    "text [Customers]Age"}));
    std::u16string normal;
    // The unmatched part must survive the way back to text unchanged, next to the titles.
    parser.TokensToText(normal, nullptr, true);
    EXPECT_EQ(Mac(WithoutMarkers(normal)), "[Clients]Buyer'Item+[Invoices]Total+[Customers]Age");
    // This test class adds no teardown, so the test resets the services itself. The checks above
    // are all EXPECT, so a failing one still reaches this line.
    gMethodCodeServices = MethodCodeServices{};
}

// ---- Code descriptors ----------------------------------------------------------------

class CodeDescriptorsTest : public MethodTextFixture {
protected:
    void SetUp() override
    {
        // The block is a two-byte count, a gap up to byte 6, then records of 270 bytes; the second
        // one starts at 6 + 270 = 276.
        MethodTextFixture::SetUp();
        // Two forms of Customers: "Entry" (id 5, method 40) and "List" (id 6, method 41).
        forms = TbHandleNewZeroed(6 + 2 * 270);
        auto* f = reinterpret_cast<uint8_t*>(*forms);
        const int16_t count = 2;
        std::memcpy(f, &count, 2);
        // A record holds a length-prefixed name at 0, the form id at 32 and the method number at
        // 40. A name may have at most 31 characters, or it would run into the id.
        auto form = [&](int i, const char* name, int16_t id, int16_t method) {
            uint8_t* r = f + 6 + i * 270;
            r[0] = uint8_t(std::strlen(name));
            std::memcpy(r + 1, name, r[0]);
            std::memcpy(r + 32, &id, 2);
            std::memcpy(r + 40, &method, 2);
        };
        form(0, "Entry", 5, 40);
        form(1, "List", 6, 41);
        // The lambda below captures nothing and reads the handle through this static, so it must
        // be set anew for each test: TearDown disposes of the block.
        sForms = forms;
        gMethodCodeServices.TableFormList = [](Handle table) { return table == TableEntryOf(1)->fieldArray ? sForms : nullptr; };
        // The table's own method is code 30.
        const int16_t own = 30;
        // The number is written straight into the field array's bytes at kFaTrigger, which is
        // where AFileFormulaDesc finds its 30.
        std::memcpy(*Customers() + kFaTrigger, &own, 2);
    }
    void TearDown() override
    {
        // The services go first, so that nothing can reach the form list through them once its
        // handle is disposed of.
        gMethodCodeServices = MethodCodeServices{};
        TbHandleDispose(forms);
        MethodTextFixture::TearDown();
    }

    // Written with its kind and read back from the bytes.
    static ACodeDesc* RoundTrip(ACodeDesc* d, int32_t* status = nullptr)
    {
        VHandleStreamVIT out;
        EXPECT_EQ(WriteCodeDescWithKind(&out, d), 0);
        Handle bytes = nullptr;
        // The written bytes leave the writer here and become the reader's input, so the read sees
        // exactly what was written.
        out.DetachHandle(&bytes);
        VHandleStreamVIT in;
        in.SetHandle(bytes);
        ACodeDesc* read = nullptr;
        const int32_t s = ReadCodeDescWithKind(&in, &read);
        if (status)
            *status = s;
        // The caller gets ownership and must delete the result; it may be null, so callers assert
        // on it before use.
        return read;
    }

    // Statics, because the service lambdas that use them capture nothing. They outlive a test, so
    // each test that needs them fills them first.
    static inline Handle sForms = nullptr;
    static inline uint8_t sObjects[2][100] = {};
    static inline Handle sNumbers = nullptr;
    Handle forms = nullptr;
};

TEST_F(CodeDescriptorsTest, AStoredProjectMethodResolvesItsNameAgain)
{
    // "Compute" is method record 1, code 1.
    AProcDesc byPosition(1, false);
    // A descriptor made from a position has its name at once. After the stream it does not, and
    // GetName below has to find it again from the number.
    EXPECT_TRUE(byPosition.NameKnown());
    EXPECT_EQ(byPosition.Number(), 1);
    ACodeDesc* read = RoundTrip(&byPosition);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Kind(), kCodeProject);
    EXPECT_FALSE(static_cast<AProcDesc*>(read)->NameKnown());
    uint8_t name[256];
    read->GetName(name, 255, false);
    EXPECT_EQ(P(name), "Compute");
    // Code the modules mark unavailable shows the list's text unless told to skip it.
    gMethodCodeServices.CodeAvailable = [](int16_t) { return false; };
    // The second argument limits the length and the third, when true, skips the availability
    // check. So the first call gives the list's text and the second the first four letters of the
    // real name.
    read->GetName(name, 255, false);
    EXPECT_EQ(P(name), "(code not available)");
    read->GetName(name, 4, true);
    EXPECT_EQ(P(name), "Comp");
    delete read;
    AProcDesc missing(77, true);
    // A number that no method has gives an empty name, while number 0 gives question marks.
    missing.GetName(name, 255, true);
    EXPECT_EQ(P(name), "");
    AProcDesc none(0, false);
    none.GetName(name, 255, true);
    EXPECT_EQ(P(name), "??");
}

TEST_F(CodeDescriptorsTest, DescriptorsStreamTheirOwnersAndFindThemAgain)
{
    ALayoutDesc form(Customers(), 2);
    // The 2 passed above is the form's position counted from 1, not its id, so this is List with
    // method 41.
    EXPECT_EQ(form.Number(), 41);
    ACodeDesc* read = RoundTrip(&form);
    ASSERT_NE(read, nullptr);
    uint8_t name[256];
    read->GetName(name, 255, true);
    EXPECT_EQ(P(name), "Customers : List");
    EXPECT_TRUE(read->Equals(form));
    delete read;

    AScriptDynaDesc object(Customers(), 5, 42, reinterpret_cast<const uint8_t*>("\x05" "Entry"),
                           reinterpret_cast<const uint8_t*>("\x06" "bPrint"));
    read = RoundTrip(&object);
    ASSERT_NE(read, nullptr);
    read->GetName(name, 255, true);
    EXPECT_EQ(P(name), "Customers : Entry : bPrint");
    delete read;

    // A subtable as the owner: its reference has a path.
    ATriggerDesc sub(FieldArraySubtable(Customers(), 3));
    read = RoundTrip(&sub);
    ASSERT_NE(read, nullptr);
    // The subtable is written as a path from its table and resolved on reading, so the very same
    // handle has to come back.
    EXPECT_EQ(static_cast<ATriggerDesc*>(read)->Table(), FieldArraySubtable(Customers(), 3));
    delete read;

    AFileFormulaDesc table(Customers());
    EXPECT_EQ(table.Number(), 30);
    ATriggerDesc trigger(Customers());
    trigger.GetName(name, 255, true);
    EXPECT_EQ(P(name), "Trigger of Customers");

    // Kinds 6 and 8 give no descriptor and read nothing after the kind word.
    for (ACodeDesc* owner : {static_cast<ACodeDesc*>(new AExternalCallBackDesc(this)), static_cast<ACodeDesc*>(new AExpressionDesc(this))}) {
        VHandleStreamVIT out;
        WriteCodeDescWithKind(&out, owner);
        // A marker after the descriptor: if the reader took anything beyond the kind word, the
        // GetWord below would not return 1234.
        out.PutWord(1234);
        Handle bytes = nullptr;
        out.DetachHandle(&bytes);
        VHandleStreamVIT in;
        in.SetHandle(bytes);
        // A non-null start value proves that the reader sets the pointer to null itself. It points
        // at nothing and must not be followed or deleted.
        ACodeDesc* none = reinterpret_cast<ACodeDesc*>(1);
        EXPECT_EQ(ReadCodeDescWithKind(&in, &none), 0);
        EXPECT_EQ(none, nullptr);
        int16_t next = 0;
        in.GetWord(&next);
        EXPECT_EQ(next, 1234);
        owner->GetName(name, 255, false);
        EXPECT_EQ(P(name), "Expression");
        EXPECT_EQ(owner->GetIconId(), 693);
        delete owner;
    }
}

TEST_F(CodeDescriptorsTest, ADamagedTableReferenceFailsTheRead)
{
    // number, kind 7, table 1, field 0, a path of six steps.
    VHandleStreamVIT out;
    // The first 7 is the kind word that selects the descriptor; what follows is its own data,
    // beginning with number 3. The step count of 6 makes the read fail with -1.
    for (int16_t w : {int16_t(7), int16_t(3), int16_t(7), int16_t(1), int16_t(0), int16_t(6)})
        out.PutWord(w);
    Handle bytes = nullptr;
    out.DetachHandle(&bytes);
    VHandleStreamVIT in;
    in.SetHandle(bytes);
    ACodeDesc* read = reinterpret_cast<ACodeDesc*>(1);
    EXPECT_EQ(ReadCodeDescWithKind(&in, &read), -1);
    EXPECT_EQ(read, nullptr);
    // A stream that ends early reports the stream's error.
    VHandleStreamVIT shortStream;
    // The stream holds the kind and the number but ends before the table reference, so the read
    // fails partway through the descriptor.
    shortStream.PutWord(kCodeForm);
    shortStream.PutWord(3);
    Handle cut = nullptr;
    shortStream.DetachHandle(&cut);
    VHandleStreamVIT again;
    again.SetHandle(cut);
    EXPECT_NE(ReadCodeDescWithKind(&again, &read), 0);
    EXPECT_EQ(read, nullptr);
}

TEST_F(CodeDescriptorsTest, EqualityClonesAndNumbers)
{
    // Different classes of the same kind and number are equal.
    AProcDesc byNumber(1, true);
    AProcDesc byName(reinterpret_cast<const uint8_t*>("\x07" "Compute"));
    EXPECT_FALSE(byName.Equals(byNumber)) << "a name alone has number 0";
    AProcDesc byPosition(1, false);
    EXPECT_TRUE(byPosition.Equals(byNumber));
    // Entry's method is 40 and the object below also has number 40, so the kind alone keeps the
    // two from being equal.
    ALayoutDesc form(Customers(), 1);
    AScriptDynaDesc object(Customers(), 5, 40, reinterpret_cast<const uint8_t*>("\x05" "Entry"),
                           reinterpret_cast<const uint8_t*>("\x01" "b"));
    EXPECT_FALSE(form.Equals(object)) << "kinds differ";

    // A clone of an inherited object names it with its own table and form.
    uint8_t record[100] = {};
    // Byte 8 is the object's type, and the place of its method number depends on it: offset 86 for
    // type 9 here, but 80 for the type 1 object in the search test below.
    record[8] = 9;
    const int16_t method = 44, inheritedTable = 2, inheritedForm = 6;
    std::memcpy(record + 86, &method, 2);
    std::memcpy(record + 12, &inheritedTable, 2);
    std::memcpy(record + 14, &inheritedForm, 2);
    gMethodCodeServices.GetObjectName = [](const uint8_t*, StringPtr out) { std::memcpy(out, "\x03" "bOK", 4); };
    AScriptDynaDesc inherited(Customers(), 1, record);
    EXPECT_EQ(inherited.Number(), 44);
    uint8_t name[256];
    inherited.GetName(name, 255, true);
    // The inherited table 2 is named, not the Customers table passed in. The clone is named from
    // the constructor's table and form position 1, hence Customers and Entry.
    EXPECT_EQ(P(name), "[Invoices] : bOK");
    ACodeDesc* clone = inherited.Clone();
    ASSERT_NE(clone, nullptr);
    clone->GetName(name, 255, true);
    EXPECT_EQ(P(name), "Customers : Entry : bOK");
    // The clone carries no code of its own, yet it equals its source, since kind and number are
    // what is compared.
    EXPECT_EQ(clone->CodeHandle(), nullptr);
    EXPECT_TRUE(clone->Equals(inherited));
    delete clone;

    sNumbers = TbHandleNewZeroed(20);
    for (int16_t i = 0; i < 10; ++i) {
        const int16_t n = int16_t(100 + i);
        std::memcpy(*sNumbers + 2 * i, &n, 2);
    }
    gMethodCodeServices.DatabaseMethodNumbers = [] { return sNumbers; };
    // Indexes count from 1 while the block counts from 0: index 1 reads 100 and index 10 reads
    // 109, so the number is 99 + index. 0 and 11 lie just outside and must give 0.
    for (int16_t index : {0, 1, 10, 11}) {
        ADBProcDesc d(index);
        d.ResolveName();
        EXPECT_EQ(d.Number(), index >= 1 && index <= 10 ? 99 + index : 0) << index;
    }
    ADBProcDesc first(1);
    first.GetName(name, 255, false);
    EXPECT_EQ(P(name), "On Startup");
    TbHandleDispose(sNumbers);
}

TEST_F(CodeDescriptorsTest, FindingTheCodeOfANumber)
{
    struct FindCase {
        int16_t number;
        bool withTable;
        int16_t kind;  // 0: none
    };
    // The records are static, so bytes left by an earlier use must be cleared before single fields
    // are set.
    std::memset(sObjects, 0, sizeof sObjects);
    // Just List (id 6) can be loaded. Entry (id 5) gives null, so the search must carry on past a
    // form that does not load.
    gMethodCodeServices.LoadFormResource = [](int16_t table, int16_t formId) -> Handle {
        return table == 1 && formId == 6 ? TbHandleNewZeroed(4) : nullptr;
    };
    gMethodCodeServices.FormObjectCount = [](Handle) { return int32_t(2); };
    gMethodCodeServices.FormObjectAt = [](Handle, int32_t index) -> const uint8_t* { return sObjects[size_t(index)]; };
    // Each load makes a new handle, which is freed when the search gives the form back.
    gMethodCodeServices.ReleaseForm = [](Handle form) { TbHandleDispose(form); };
    sObjects[0][8] = 22;  // a list box is not searched
    const int16_t listBox = 50, field = 51;
    std::memcpy(sObjects[0] + 92, &listBox, 2);
    sObjects[1][8] = 1;
    std::memcpy(sObjects[1] + 80, &field, 2);
    // Without a table just the project methods are searched. With Customers, 30 is the table's own
    // method, 41 belongs to List, 51 sits in List's second object, and 50 is in the list box.
    const FindCase cases[] = {
        {1, false, kCodeProject}, {2, false, 0}, {30, true, kCodeTable}, {41, true, kCodeForm},
        {51, true, kCodeObject}, {50, true, 0},
    };
    for (const FindCase& c : cases) {
        ACodeDesc* d = FindCodeDescByNumber(c.number, c.withTable ? Customers() : nullptr);
        EXPECT_EQ(d ? d->Kind() : int16_t(0), c.kind) << c.number;
        if (d) {
            EXPECT_EQ(d->Number(), c.number);
        }
        delete d;
    }
}

} // namespace
} // namespace codetest
