// The structure and code helpers: owning tables through nested subtables, bit buffers
// and the lock guard, lines read for their commands and packed as stored code, numbers
// and sizes as text with the shipped texts.
#include "language/code/StructureHelpers.h"

#include "engine/database/NamedSets.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/files/VHandleStream.h"
#include "language/commands/CommandOperand.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "framework/core/VMemoryMgr.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "storage/ResourceByteOrder.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Keeps the two shipped resource files open during a test, since the texts compared below come
// from them. A missing file stops SetUp, and TearDown closes those that were opened.
class StructureHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "Framework.RSR", "Res7Q.RSR" }) {
            int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_GE(ref, 0) << name << " is shipped";
            files.push_back(ref);
        }
    }
    void TearDown() override
    {
        // The table list is global, so entries left by one test would be seen by the next.
        TableEntries().clear();
        for (int16_t ref : files)
            TbResFileClose(ref);
    }
    std::vector<int16_t> files;
};

TEST_F(StructureHelpersTest, TheOwningTableIsFoundThroughNestedSubtables)
{
    // The nesting is table 2, then middle, then inner. The first argument is the table number,
    // with 0 for arrays that are not tables themselves, and a subtable field carries its field
    // array as the last value of its descriptor.
    Handle inner = NewFieldArray(0, { { kFieldLongValue } });
    Handle middle = NewFieldArray(0, { { kFieldAlpha, 20 }, FieldDesc{ kFieldSubtable, 20, -1, 0, inner } });
    Handle table1 = NewFieldArray(1, { { kFieldLongValue } });
    Handle table2 = NewFieldArray(2, { FieldDesc{ kFieldSubtable, 20, -1, 0, middle } });
    Handle stray = NewFieldArray(0, { { kFieldLongValue } });
    ASSERT_TRUE(inner && middle && table1 && table2 && stray);

    EXPECT_EQ(nullptr, FindOwningTable(inner)) << "no structure loaded";
    // Entry 0 stands for table 1 and entry 1 for table 2, which is why the owner of inner is
    // reported as number 2 and a number of 0 is free to mean no owner.
    TableEntries().resize(2);
    TableEntries()[0].fieldArray = table1;
    TableEntries()[1].fieldArray = table2;
    EXPECT_EQ(table1, FindOwningTable(table1));
    EXPECT_EQ(table2, FindOwningTable(middle));
    EXPECT_EQ(table2, FindOwningTable(inner));
    EXPECT_EQ(2, OwningTableNumber(inner));
    EXPECT_EQ(nullptr, FindOwningTable(stray));
    EXPECT_EQ(0, OwningTableNumber(stray));
    EXPECT_EQ(nullptr, FindOwningTable(nullptr));
    // The search goes down through several levels but never up: table 2 contains inner by way of
    // middle, while middle does not contain table 2.
    EXPECT_TRUE(ContainsSubtable(table2, inner));
    EXPECT_FALSE(ContainsSubtable(middle, table2));
    EXPECT_FALSE(ContainsSubtable(table1, inner));

    // Relations and names.
    uint8_t* d = FieldDescriptorAt(table1, 1);
    // Field 1 of table 1 is related to field 1 of table 2 by writing into the raw descriptor. The
    // values are copied bytewise at their offsets, and the name is a length byte of 4 followed by
    // its characters.
    const int16_t two = 2, one = 1;
    std::memcpy(d + kFdRelatedTable, &two, 2);
    std::memcpy(d + kFdRelatedField, &one, 2);
    d[kFdName] = 4;
    std::memcpy(d + kFdName + 1, "Code", 4);
    EXPECT_EQ(1, CountRelatedFields(table1));
    EXPECT_EQ(0, CountRelatedFields(table2)) << "a subtable field counts for nothing";
    // A field marked this way no longer counts as related, so the count for table 1 drops from 1
    // to 0 although the relation itself is still there.
    const int16_t noSave = 1;
    std::memcpy(d + kFdNoRelatedSave, &noSave, 2);
    EXPECT_EQ(0, CountRelatedFields(table1));
    EXPECT_EQ("Code", FieldName(1, 1));
    // Numbers that name no field give an empty name: field 2 of a table with one field, 0x8001,
    // which is negative as a 16-bit number, and table 9 of two.
    EXPECT_EQ("", FieldName(1, 2));
    EXPECT_EQ("", FieldName(1, int16_t(0x8001)));
    EXPECT_EQ("", FieldName(9, 1));

    // The entries go before the field arrays they point to, so the list never holds disposed
    // handles.
    TableEntries().clear();
    DisposeFieldArray(table1);
    DisposeFieldArray(table2);
    DisposeFieldArray(stray);
}

TEST_F(StructureHelpersTest, BitBuffersAndTheLockGuard)
{
    // Bit n lies in byte n / 8 and is counted from the low end. Bit 9 is therefore bit 1 of byte
    // 1, value 0x02, and bit 31 is the top bit of byte 3, value 0x80.
    uint8_t bits[4] = {};
    SetBitLsb(bits, 0);
    SetBitLsb(bits, 9);
    SetBitLsb(bits, 31);
    EXPECT_EQ(0x01, bits[0]);
    EXPECT_EQ(0x02, bits[1]);
    EXPECT_EQ(0x80, bits[3]);
    EXPECT_TRUE(TestBitLsb(bits, 9));
    ClearBitLsb(bits, 9);
    EXPECT_FALSE(TestBitLsb(bits, 9));

    Handle h = TbHandleNew(8);
    // The state is compared as a whole byte, because the guard has to bring back what was there
    // before and not merely unlock the handle.
    const uint8_t before = TbHandleGetState(h);
    HandleLockGuard guard;
    LockHandleSaveState(&guard, h);
    EXPECT_NE(before, TbHandleGetState(h));
    RestoreHandleState(&guard);
    EXPECT_EQ(before, TbHandleGetState(h));
    // A null handle has to pass through both calls, so callers can use the pair without checking
    // first.
    HandleLockGuard none;
    LockHandleSaveState(&none, nullptr);
    RestoreHandleState(&none);
    TbHandleDispose(h);
}

TEST_F(StructureHelpersTest, LinesAreReadForTheirCommands)
{
    struct Case {
        const char* label;
        std::function<void(TokenLineBuilder&)> build;
        bool onlyListed;
    };
    // A line passes if nothing in it falls outside the list, so one made of values alone passes
    // too. An assignment, a method call or a keyword fails the line even though it contains no
    // command.
    const Case cases[] = {
        { "a listed command", [](TokenLineBuilder& b) { b.Command(7).Kind(kTokOpenParen).Long(1).Kind(kTokCloseParen); },
          true },
        { "a command outside the list", [](TokenLineBuilder& b) { b.Command(26); }, false },
        { "an assignment", [](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "v").Kind(kTokAssign).Long(1); },
          false },
        { "a method call", [](TokenLineBuilder& b) { b.Named(kTokMethodCall, "M"); }, false },
        { "a keyword", [](TokenLineBuilder& b) { b.Kind(kTokIf).Kind(kTokOpenParen).Long(1).Kind(kTokCloseParen); },
          false },
        { "values only", [](TokenLineBuilder& b) { b.Long(3).Operator(1).Long(4); }, true },
    };
    for (const Case& c : cases) {
        TokenLineBuilder b;
        c.build(b);
        EXPECT_EQ(c.onlyListed, LineUsesOnlyListedCommands(b.Line())) << c.label;
    }
    TokenLineBuilder b;
    // Command 12 stands inside the parentheses of command 300, so finding it shows that the search
    // does not stop at the first command.
    b.Command(300).Kind(kTokOpenParen).Command(12).Kind(kTokCloseParen);
    // The flag starts at the opposite of what is expected, so the call has to write it. It becomes
    // true for a line without any command, which lets a caller tell that from a line holding other
    // commands.
    bool none = true;
    EXPECT_TRUE(LineContainsCommand(b.Line(), 12, &none));
    EXPECT_FALSE(none);
    EXPECT_FALSE(LineContainsCommand(b.Line(), 13, &none));
    TokenLineBuilder values;
    values.Long(1);
    EXPECT_FALSE(LineContainsCommand(values.Line(), 12, &none));
    EXPECT_TRUE(none);
}

TEST_F(StructureHelpersTest, LinesPackAsStoredCodeWithTheirSizes)
{
    // Lines end with a carriage return, so two returns make three lines, the last one empty.
    const char text[] = "vA:=1\rvB:=2\r";
    std::vector<Handle> lines = TokeniseLines(0, reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text)));
    ASSERT_EQ(3u, lines.size()) << "a final return leaves an empty last line";
    std::vector<int16_t> lengths;
    // The lengths are taken now because PackMethodLines empties the vector, and the handles can't
    // be asked afterwards.
    for (Handle line : lines)
        lengths.push_back(LineTokenLength(line));
    Handle packed = PackMethodLines(lines, true);
    ASSERT_NE(nullptr, packed);
    EXPECT_TRUE(lines.empty());
    const uint8_t* p = reinterpret_cast<uint8_t*>(*packed);
    // The packed code opens with five 16-bit words, and the last is the line count made negative:
    // three lines give -3. ParseMethodCode returns the count with the same sign.
    int16_t words[5];
    std::memcpy(words, p, 10);
    EXPECT_EQ(80, words[0]);
    EXPECT_EQ(40, words[1]);
    EXPECT_EQ(400, words[2]);
    EXPECT_EQ(400, words[3]);
    EXPECT_EQ(-3, words[4]);
    int32_t at = 10;
    // Each stored line is a 16-bit size followed by that many bytes, and the size is the token
    // length plus 18. A line with 10 bytes of tokens would have size 28 and take 30 bytes in all.
    for (int16_t length : lengths) {
        int16_t size;
        std::memcpy(&size, p + at, 2);
        EXPECT_EQ(length + 18, size);
        at += 2 + size;
    }
    // The walk must end exactly at the end of the handle, so there is neither a gap between lines
    // nor anything after the last.
    EXPECT_EQ(TbHandleGetSize(packed), at);
    MethodCode code;
    ASSERT_EQ(noErr, ParseMethodCode(*packed, TbHandleGetSize(packed), &code));
    EXPECT_EQ(-3, code.count);
    DisposeMethodCode(&code);
    TbHandleDispose(packed);
}

TEST_F(StructureHelpersTest, NumbersAndSizesAsText)
{
    // Builds the length-prefixed string that ParseNumber takes. The length is a single byte, so
    // the text may have at most 255 characters.
    auto parse = [](const char* s) {
        Str255 p = { uint8_t(strlen(s)) };
        std::memcpy(p + 1, s, strlen(s));
        return ParseNumber(p);
    };
    // The hexadecimal prefix and digits are accepted in either case: 1F is 16 + 15 = 31.
    EXPECT_EQ(31, parse("0x1F"));
    EXPECT_EQ(31, parse("0X1f"));
    EXPECT_EQ(12, parse("12"));
    EXPECT_EQ(-12, parse("-12"));
    EXPECT_EQ(0, parse(""));
    // A number too large for 32 bits stops at the largest value, 2147483647, instead of wrapping
    // round.
    EXPECT_EQ(INT32_MAX, parse("99999999999"));

    // The unit changes at 10240, which is 10 times 1024. One byte less is still written out in
    // bytes.
    EXPECT_EQ("10239 bytes", SizeToText(10239));
    EXPECT_EQ("10 K", SizeToText(10240));
    EXPECT_EQ(25, Percentage(1, 4));
    // A whole of zero gives 0 instead of a division by zero.
    EXPECT_EQ(0, Percentage(5, 0));
    // The result is cut, not rounded: 300 / 7 is 42.86 and gives 42.
    EXPECT_EQ(42, Percentage(3, 7));
    // Multiplying by 100 first gives 3000000000, more than a signed 32-bit number can hold, so the
    // calculation needs a wider type.
    EXPECT_EQ(300, Percentage(30000000, 10000000)) << "no overflow on the way";

    // The interprocess mark of set and selection names is the shipped one.
    EXPECT_EQ(std::string(1, char(0xD7)), InterprocessSetPrefix());
}

} // namespace

namespace {

// Takes the length from the first byte, so the characters need no terminating zero.
std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

TEST_F(StructureHelpersTest, ValueTypesAreNamedFromTheShippedLists)
{
    struct Case {
        uint8_t type;
        int32_t element;
        int16_t maximum;
        const char* name;
    };
    // The element matters for the string type, where 20 becomes part of the name. A maximum of 3
    // cuts "Real" to "Rea", and an undefined value has an empty name.
    const Case cases[] = {
        { kLvReal, 0, 255, "Real" },         { kLvAlpha, 20, 255, "String(20)" }, { kLvLong, 0, 255, "Long integer" },
        { kLvBoolean, 0, 255, "Boolean" },   { kLvPointer, 0, 255, "Pointer" },  { kLvBlob, 0, 255, "BLOB" },
        { kLvUndefined, 0, 255, "" },        { kLvReal, 0, 3, "Rea" },
    };
    for (const Case& c : cases) {
        // The length byte starts at 99, so a type that yields no name passes only if the function
        // really writes a length of 0.
        uint8_t out[256] = { 99 };
        ValueTypeName(c.type, c.element, out, c.maximum);
        EXPECT_EQ(c.name, Text(out)) << int(c.type);
    }
    // The element reported is the declared length of 12, not the 3 characters stored.
    LanguageValueRecord fixed = MakeFixedString(12, PString("abc"));
    int32_t element = -1;
    EXPECT_EQ(kLvFixedString, ValueKindAndElement(fixed, &element));
    EXPECT_EQ(12, element);
}

TEST_F(StructureHelpersTest, TokensAndReferencesAsDisplayText)
{
    TableEntries().push_back(TableEntry { NewFieldArray(1, { { kFieldLongValue } }), nullptr, 0 });
    uint8_t out[256];
    int16_t routine = -1, style = -1;
    // A field of a table the structure does not have: the table class, no name.
    TokenLineBuilder field;
    field.Field(1, 9);
    Handle line = field.Take();
    uint8_t token[kTokenBufferSize];
    // ReadLineToken moves position on past the token it read, so it has to start at 0 again for
    // every new line.
    int16_t position = 0;
    ReadLineToken(line, token, &position);
    TokenToText(1, token, out, 255, &routine, &style);
    EXPECT_EQ("", Text(out));
    EXPECT_EQ(2, style);
    EXPECT_EQ(0, routine);
    TbHandleDispose(line);

    TokenLineBuilder calls;
    // Both tokens are on one line and are read one after the other through the same position.
    calls.Command(53).Named(kTokMethodCall, "Tally");
    line = calls.Take();
    position = 0;
    ReadLineToken(line, token, &position);
    TokenToText(1, token, out, 255, &routine, &style);
    EXPECT_EQ("SAVE RECORD", Text(out));
    // The routine value tells the kinds apart: 1 for a command, 2 for a method call, and 0 for the
    // field above.
    EXPECT_EQ(1, routine);
    EXPECT_EQ(5, style);
    ReadLineToken(line, token, &position);
    TokenToText(1, token, out, 4, &routine, &style);
    EXPECT_EQ("Tall", Text(out)) << "cut to the maximum";
    EXPECT_EQ(2, routine);
    TbHandleDispose(line);

    VariableOperand local;
    // The index is written in braces, so 3 gives "{3}", and -1 leaves them out. The scope decides
    // the prefix: a dollar sign for a local variable, the one-character mark for an interprocess
    // one.
    local.ref = MakeVariableRef(PString("vCount"), 3, kScopeLocal, 0);
    FieldReferenceToText(reinterpret_cast<const LanguageValue&>(local), out, 255);
    EXPECT_EQ("$vCount{3}", Text(out));
    VariableOperand shared;
    shared.ref = MakeVariableRef(PString("vAll"), -1, kScopeInterprocess, 0);
    FieldReferenceToText(reinterpret_cast<const LanguageValue&>(shared), out, 255);
    // The hexadecimal escape ends here because v is not a hexadecimal digit. A name starting with
    // a letter from a to f would be drawn into it, and the literal would have to be split.
    EXPECT_EQ("\xD7vAll", Text(out));
}

TEST_F(StructureHelpersTest, PictureValuesAndHandleWords)
{
    // The handle itself becomes the value: it grows from 3 to 9 bytes, the last of them 1, and the
    // record refers to the same handle. It is therefore disposed once, through picture, and the
    // record is not cleared as well.
    Handle picture = TbHandleNew(3);
    LanguageValueRecord v;
    ASSERT_TRUE(MakePictureValue(picture, v));
    EXPECT_EQ(kLvPicture, v.type);
    EXPECT_EQ(9, TbHandleGetSize(picture));
    EXPECT_EQ(9, v.Get<int32_t>(kLvDataSize));
    EXPECT_EQ(1, (*picture)[8]);
    EXPECT_EQ(picture, v.DataHandle());
    TbHandleDispose(picture);

    Handle element = TbHandleNewZeroed(4);
    Handle handles = TbHandleNewZeroed(4);
    // The array stores handles as 32-bit slots, so the element is converted before it is copied
    // in. The word is then written to the block that the slot refers to, not to the array.
    const uint32_t slot = TbHandleTo32(element);
    std::memcpy(*handles, &slot, 4);
    SetWordOfHandleElement(handles, 77, 0);
    // Indexes start at 0 and four bytes hold one slot, so index 1 is already outside. The 77 read
    // back shows that nothing was overwritten.
    SetWordOfHandleElement(handles, 88, 1); // beyond the array: nothing
    int16_t word = 0;
    std::memcpy(&word, *element, 2);
    EXPECT_EQ(77, word);
    TbHandleDispose(handles);
    TbHandleDispose(element);
}

TEST_F(StructureHelpersTest, MethodBlocksTravelOnStreamsOfEitherByteOrder)
{
    CreateMemoryMgr(); // the handle streams work on its handles
    // The conversion of the code resource below relies on these templates, so they are loaded
    // before the loop and unloaded at the end.
    ASSERT_EQ(noErr, LoadByteSwapTemplatesFrom((testsupport::ShareDir() / "7Q Extensions" / "ByteSwap.txt").string()));
    std::vector<Handle> lines { TokenLineBuilder().Command(53).Take() };
    Handle packed = PackMethodLines(lines, true);
    ASSERT_NE(nullptr, packed);
    // A copy in this machine's byte order serves as the reference. Every pass builds its block
    // from it, because the conversion works in place and would spoil a shared one.
    const std::vector<uint8_t> host(reinterpret_cast<uint8_t*>(*packed),
                                    reinterpret_cast<uint8_t*>(*packed) + TbHandleGetSize(packed));
    for (bool swapped : { false, true }) {
        SCOPED_TRACE(swapped);
        Handle block = TbHandleNew(int32_t(host.size()));
        std::memcpy(*block, host.data(), host.size());
        // What a machine of the other order wrote.
        if (swapped) {
            ASSERT_TRUE(ConvertResourceToFileOrder(true, "CC7Q"_os, int32_t(host.size()), *block));
        }
        Handle bytes = nullptr;
        {
            // The stream creates the handle for bytes, and the test disposes of it later. The
            // block scope ends the writing stream before the same handle is opened for reading.
            VHandleStream out(&bytes);
            if (swapped)
                out.SetByteOrders(kStreamBigEndian, kStreamOrderNative);
            ASSERT_EQ(noErr, out.OpenWriting());
            ASSERT_EQ(noErr, WriteHandle(out, block));
            out.CloseWriting(true);
        }
        VHandleStream in(bytes);
        if (swapped)
            in.SetByteOrders(kStreamBigEndian, kStreamOrderNative);
        ASSERT_EQ(noErr, in.OpenReading());
        Handle read = nullptr;
        ASSERT_EQ(noErr, ReadMethodHandle(in, &read));
        in.CloseReading();
        ASSERT_NE(nullptr, read);
        // The result is compared with host and not with block, which in the swapped pass is still
        // in the other byte order. Equality means that reading brought the code back to the native
        // order.
        EXPECT_EQ(host, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*read),
                                             reinterpret_cast<uint8_t*>(*read) + TbHandleGetSize(read)));
        TbHandleDispose(read);
        TbHandleDispose(block);
        TbHandleDispose(bytes);
    }
    // A size beyond the stream's end reads nothing.
    Handle shortBytes = nullptr;
    {
        VHandleStream out(&shortBytes);
        ASSERT_EQ(noErr, out.OpenWriting());
        // The stream announces 1000 bytes, but just the four of the second number follow. The read
        // has to fail and leave the result null, so the caller has nothing to dispose of.
        out.PutLong(1000);
        out.PutLong(1);
        out.CloseWriting(true);
    }
    VHandleStream in(shortBytes);
    ASSERT_EQ(noErr, in.OpenReading());
    Handle read = nullptr;
    EXPECT_NE(noErr, ReadMethodHandle(in, &read));
    EXPECT_EQ(nullptr, read);
    in.CloseReading();
    TbHandleDispose(shortBytes);
    TbHandleDispose(packed);
    UnloadByteSwapTemplates();
}

// The form list stands at namespace scope so that the service lambdas can reach it without a
// capture. Adding a form resizes this same handle, so the variable stays valid.
Handle gForms = nullptr;
int gFormListChanges = 0;

TEST_F(StructureHelpersTest, FormsOfATableByIdAndAdded)
{
    const FormResourceServices saved = TheFormResourceServices();
    // The list is a 6-byte header with the count in its first two bytes, followed by records of
    // 270 bytes. A record starts with the length-prefixed name and has its id at offset 32. Two
    // forms therefore take 6 + 540 = 546 bytes.
    gForms = TbHandleNewZeroed(6 + 270);
    int16_t count = 1, id = 40;
    std::memcpy(*gForms, &count, 2);
    (*gForms)[6] = 4;
    std::memcpy(*gForms + 7, "List", 4);
    std::memcpy(*gForms + 6 + 32, &id, 2);
    TheFormResourceServices().TableFormList = [](int16_t table) { return table == 2 ? gForms : nullptr; };
    TheFormResourceServices().FormListChanged = [](int16_t) { ++gFormListChanges; };
    uint8_t record[270] = {};
    // The result is the position counted from 1, or -1 if the form is not found. The record is
    // copied out when a buffer is given, and null is accepted when only the position matters.
    EXPECT_EQ(1, FindFormById(2, 40, record));
    EXPECT_EQ("List", std::string(reinterpret_cast<const char*>(record + 1), record[0]));
    EXPECT_EQ(-1, FindFormById(2, 41, nullptr));
    EXPECT_EQ(-1, FindFormById(3, 40, nullptr)) << "a table without forms";
    record[0] = 5;
    std::memcpy(record + 1, "Entry", 5);
    // The id is passed separately from the record; finding 41 afterwards shows that it was put
    // into the new entry.
    EXPECT_EQ(2, AddFormRecord(2, record, 41));
    EXPECT_EQ(1, gFormListChanges);
    EXPECT_EQ(2, FindFormById(2, 41, record));
    EXPECT_EQ("Entry", std::string(reinterpret_cast<const char*>(record + 1), record[0]));
    EXPECT_EQ(6 + 2 * 270, TbHandleGetSize(gForms));
    // The services go back first, so none of them can still hand out the list once it is disposed.
    TheFormResourceServices() = saved;
    TbHandleDispose(gForms);
    gForms = nullptr;
}

} // namespace

namespace {

TEST_F(StructureHelpersTest, ArrayElementsAsTextAndBack)
{
    LanguageValueRecord longs;
    ASSERT_TRUE(DeclareArray(longs, kLvLong, 2, true, 0, true));
    // Elements are numbered from 1, so an array declared with two accepts 1 and 2 and refuses 3.
    ASSERT_TRUE(SetArrayElementFromText(PString("20480"), longs, 1));
    ASSERT_TRUE(SetArrayElementFromText(PString("-7"), longs, 2));
    EXPECT_FALSE(SetArrayElementFromText(PString("1"), longs, 3)) << "beyond the array";
    uint8_t out[256];
    ArrayElementToText(longs, 1, out, 255, 0);
    EXPECT_EQ("20480", Text(out));
    // The same number is shown as a size: 20480 / 1024 = 20, and it is above the point where sizes
    // are still given in bytes.
    ArrayElementToText(longs, 1, out, 255, kElementAsSize);
    EXPECT_EQ("20 K", Text(out));
    ArrayElementToText(longs, 2, out, 255, 0);
    EXPECT_EQ("-7", Text(out));
    // Reading beyond the end gives an empty text, whereas writing there returns false.
    ArrayElementToText(longs, 9, out, 255, 0);
    EXPECT_EQ("", Text(out));
    ClearValue(longs);

    LanguageValueRecord names;
    ASSERT_TRUE(DeclareArray(names, kLvText, 1, true, 0, true));
    ASSERT_TRUE(SetArrayElementFromText(PString("Smith"), names, 1));
    ArrayElementToText(names, 1, out, 3, 0);
    EXPECT_EQ("Smi", Text(out));
    ClearValue(names);

    // Without a line the result is an empty handle, not null, so the caller disposes of it as
    // usual. The length pointer may be null as well.
    Handle none = TokensToText(1, nullptr, nullptr);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, TbHandleGetSize(none));
    TbHandleDispose(none);
    int32_t length = -1;
    Handle line = TokenLineBuilder().Command(53).Take();
    Handle text = TokensToText(1, line, &length);
    ASSERT_NE(nullptr, text);
    // The string is built with the returned length, since the handle's characters are not taken to
    // end with a zero.
    EXPECT_EQ("SAVE RECORD", std::string(*text, size_t(length)));
    TbHandleDispose(text);
    TbHandleDispose(line);
}

} // namespace

namespace {

// A form stored as a new resource and then replaced, read back from the reopened file;
// the cached layout of its id is gone.
TEST_F(StructureHelpersTest, AFormIsStoredAsItsResourceAndReplaced)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Base.7QR").string();
    CreateMemoryMgr();
    InitPseudoResManager();
    int16_t ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
    ASSERT_GT(ref, 0);
    // Making the new file current comes before anything is stored, so that the form and its layout
    // go into it.
    PseudoUseResFile(ref);
    const FormResourceServices saved = TheFormResourceServices();
    // Six zero bytes are a list whose count is 0, so the first store has to add an entry as well
    // as the resource.
    gForms = TbHandleNewZeroed(6);
    TheFormResourceServices().TableFormList = [](int16_t table) { return table == 1 ? gForms : nullptr; };
    auto bytes = [](const char* text) {
        Handle h = TbHandleNew(int32_t(std::strlen(text)));
        std::memcpy(*h, text, std::strlen(text));
        return h;
    };
    uint8_t record[270] = { 4, 'M', 'a', 'i', 'n' };
    Handle form = bytes("first form");
    // The id starts at 0 and the first store fills it in. The second store is given that id back,
    // along with the same name.
    int16_t id = 0, index = 0;
    ASSERT_TRUE(StoreFormResource(1, record, form, &id, &index));
    EXPECT_NE(0, id);
    EXPECT_EQ(1, index);
    EXPECT_EQ(1, FindFormById(1, id, nullptr));
    // A layout under the form's id plays the part of the cache that replacing the form has to
    // drop. The handle belongs to the resource file once added, so it is not disposed here.
    Handle layout = bytes("layout");
    ASSERT_EQ(noErr, PseudoAddResource(layout, "LAYc"_os, id));
    // The caller still owns the form handle after storing and disposes of it at once, so the
    // stored resource can't depend on it.
    TbHandleDispose(form);
    form = bytes("second, longer form");
    int16_t again = 0;
    ASSERT_TRUE(StoreFormResource(1, record, form, &id, &again));
    EXPECT_EQ(1, again) << "the same entry";
    EXPECT_EQ(6 + 270, TbHandleGetSize(gForms)) << "no second record";
    TbHandleDispose(form);
    // Closing with true writes the file, and opening it again makes the checks read what was saved
    // and not what was still in memory.
    ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));

    ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    Handle stored = PseudoGet1Resource("FO7Q"_os, id);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ("second, longer form", std::string(*stored, size_t(TbHandleGetSize(stored))));
    EXPECT_EQ(nullptr, PseudoGet1Resource("LAYc"_os, id));
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
    TheFormResourceServices() = saved;
    TbHandleDispose(gForms);
    gForms = nullptr;
}

} // namespace
