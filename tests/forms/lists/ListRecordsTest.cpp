// Lists written into blob records and read back over the list engine's own lists.
#include "language/commands/ListRecords.h"

#include "forms/lists/ListsStart.h"
#include "language/commands/BlobCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/ListServices.h"
#include "tests/language/commands/CommandHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds hierarchical lists through gHierListServices, turns them into bytes with WriteListRecord
// or by hand, and checks what ReadListRecord makes of those bytes. Append fills the lists and
// Shape flattens a tree to text, so that two trees compare as strings. The second fixture takes
// the same path through commands 556 and 557, with a blob variable and an offset variable between
// them. Both fixtures need StartLists before the first list call and keep the lists to be disposed
// of in lists_.
class ListRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { StartLists(); }
    void TearDown() override
    {
        // The lists go before StopLists, because the stop puts other answers into
        // gHierListServices and DisposeList would no longer reach the engine.
        for (void* list : lists_)
            gHierListServices.DisposeList(list);
        StopLists();
    }
    // Takes the result of a call, null included, and hands it straight back, so a read that ought
    // to fail can be wrapped too: a list made against expectation is still disposed of in
    // TearDown.
    void* Keep(void* list)
    {
        if (list != nullptr)
            lists_.push_back(list);
        return list;
    }
    std::vector<void*> lists_;
};

// A length-prefixed string: s[0] holds the count and the bytes follow from s[1]. One byte counts
// to 255, which is also all the room behind it, so the text must not be longer.
struct PStr {
    uint8_t s[256] = {};
    explicit PStr(const std::string& text)
    {
        s[0] = uint8_t(text.size());
        std::memcpy(s + 1, text.data(), text.size());
    }
};

void* Append(void* list, void* parent, const std::string& text, int32_t ref, int16_t number = 0, uint8_t style = 0)
{
    HierItemFields f;
    f.ref = ref;
    f.number = number;
    f.style = style;
    // Derived from ref, so ref 2 gives icon 20 and ref -4 gives -40; a mix-up of the two fields
    // then shows in Shape.
    f.iconId = ref * 10;
    return gHierListServices.AppendItem(list, parent, PStr(text).s, f);
}

// The tree as text: "text/ref/number/style/icon" per item, sub-items in brackets.
std::string Shape(void* first)
{
    const HierListServices& s = gHierListServices;
    std::string out;
    for (void* item = first; item != nullptr; item = s.NextItem(item)) {
        uint8_t text[256];
        s.ItemText(item, text);
        const HierItemFields f = s.ItemFields(item);
        out += std::string(reinterpret_cast<char*>(text + 1), text[0]) + "/" + std::to_string(f.ref) + "/" +
            std::to_string(f.number) + "/" + std::to_string(f.style) + "/" + std::to_string(f.iconId);
        // A leaf answers null and gets no brackets; a parent recurses, so "one" with the child
        // "two" reads one/1/0/0/10[two/2/0/0/20;];
        if (void* sub = s.SubItems(item))
            out += "[" + Shape(sub) + "]";
        out += ";";
    }
    return out;
}

TEST_F(ListRecordsTest, AListReadsBackWithItsTreeAndFields)
{
    void* list = Keep(gHierListServices.NewList(255));
    ASSERT_NE(list, nullptr);
    HierListFields fields;
    fields.expanderIconId = 700;
    fields.minLineHeight = 18;
    fields.editAllowed = 1;
    gHierListServices.SetListFields(list, fields);
    void* a = Append(list, nullptr, "first", 1, 11, 1);
    // These 53 characters exceed the 35 bytes an item record has for its text, so the item also
    // tests the text stored outside the fixed record.
    Append(list, a, "a text of more than thirty-one characters, kept whole", 2, 12);
    void* b = Append(list, a, "child", 3);
    Append(list, b, "grandchild", -4, 0, 2);
    Append(list, nullptr, "", 5);
    const std::string shape = Shape(gHierListServices.FirstItem(list));

    // The byte in front shows that the writer appends and makes the reader start at 1; the byte
    // pushed behind the record shows that the reader takes nothing beyond its end.
    std::vector<uint8_t> record = { 0xAA };
    ASSERT_TRUE(WriteListRecord(list, record));
    record.push_back(0xEE);
    size_t pos = 1;
    void* back = Keep(ReadListRecord(record.data(), record.size(), &pos, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pos, record.size() - 1) << "the reader stops at the record's end";
    EXPECT_EQ(Shape(gHierListServices.FirstItem(back)), shape);
    const HierListFields got = gHierListServices.ListFields(back);
    EXPECT_EQ(got.expanderIconId, 700);
    EXPECT_EQ(got.minLineHeight, 18);
    EXPECT_EQ(got.editAllowed, 1);

    // Every cut fails and leaves the position.
    for (size_t cut = 1; cut < record.size() - 1; ++cut) {
        // The position is set anew for each cut. A cut of 1 leaves no byte of the record at all,
        // and the last one, two below the full size, lacks just the record's final byte.
        size_t at = 1;
        void* none = Keep(ReadListRecord(record.data(), cut, &at, false));
        EXPECT_EQ(none, nullptr) << "cut at " << cut;
        EXPECT_EQ(at, 1u);
    }
}

// A record written in the other byte order (made by hand, big-endian) reads the same
// once swapped; damaged markers, texts and nesting are refused.
TEST_F(ListRecordsTest, TheOtherByteOrderReadsAndDamageIsRefused)
{
    // Lays out one item by hand: a two-byte marker 1, then the fixed record with the reference
    // ending at byte 7, the text length at 10, the text from 11, the children flag at 46 and the
    // number ending at 49. Small values need only the last byte of their field, since the high
    // bytes come first.
    auto item = [](std::vector<uint8_t>& r, const std::string& text, uint8_t ref, bool children) {
        r.insert(r.end(), { 0, 1 });
        std::vector<uint8_t> rec(kListItemRecordSize, 0);
        rec[7] = ref;
        rec[10] = uint8_t(text.size());
        std::memcpy(rec.data() + 11, text.data(), text.size());
        rec[46] = children ? 1 : 0;
        rec[49] = ref; // the item's number
        r.insert(r.end(), rec.begin(), rec.end());
    };
    std::vector<uint8_t> bigEndian(kListRecordHeaderSize, 0);
    bigEndian[34] = 1; // expander icon 256
    bigEndian[39] = 20;
    item(bigEndian, "top", 7, true);
    item(bigEndian, "sub", 8, false);
    // Two markers of 0: the first ends the sub-items of "top", the second ends the top level.
    bigEndian.insert(bigEndian.end(), { 0, 0, 0, 0 });
    size_t pos = 0;
    void* list = Keep(ReadListRecord(bigEndian.data(), bigEndian.size(), &pos, true));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Shape(gHierListServices.FirstItem(list)), "top/7/7/0/0[sub/8/8/0/0;];");
    EXPECT_EQ(gHierListServices.ListFields(list).expanderIconId, 256);
    EXPECT_EQ(gHierListServices.ListFields(list).minLineHeight, 20);

    std::vector<uint8_t> badMarker(kListRecordHeaderSize, 0);
    badMarker.insert(badMarker.end(), { 2, 0 });
    std::vector<uint8_t> longShortText(kListRecordHeaderSize, 0);
    longShortText.insert(longShortText.end(), { 1, 0 });
    longShortText.resize(longShortText.size() + kListItemRecordSize, 0);
    // The text runs from byte 11 up to the flag at 46, which is 35 bytes; a length of 36 would
    // reach into the flag.
    longShortText[kListRecordHeaderSize + 2 + 10] = 36;
    longShortText.insert(longShortText.end(), { 0, 0 });
    std::vector<uint8_t> deep(kListRecordHeaderSize, 0);
    // Makes kListRecordMaxDepth + 1 items, each one the child of the item before. The last also
    // claims children, so kListRecordMaxDepth + 2 levels are open, and the zeros added below close
    // every one of them: the depth alone is left to be refused.
    for (int i = 0; i <= kListRecordMaxDepth; ++i) {
        deep.insert(deep.end(), { 1, 0 });
        std::vector<uint8_t> rec(kListItemRecordSize, 0);
        rec[46] = 1;
        deep.insert(deep.end(), rec.begin(), rec.end());
    }
    deep.resize(deep.size() + 2 * size_t(kListRecordMaxDepth + 2), 0);
    std::vector<uint8_t> longTextPastEnd(kListRecordHeaderSize, 0);
    longTextPastEnd.insert(longTextPastEnd.end(), { 1, 0 });
    longTextPastEnd.resize(longTextPastEnd.size() + kListItemRecordSize, 0);
    // Announces a long text behind the record; its length byte says 200 and a single character
    // follows.
    longTextPastEnd[kListRecordHeaderSize + 2 + 47] = 1;
    longTextPastEnd.insert(longTextPastEnd.end(), { 200, 'x' });
    for (const auto* bytes : { &badMarker, &longShortText, &deep, &longTextPastEnd }) {
        size_t at = 0;
        EXPECT_EQ(Keep(ReadListRecord(bytes->data(), bytes->size(), &at, false)), nullptr);
        EXPECT_EQ(at, 0u);
    }
}

// 556 and 557 through their bodies: a live list into a blob variable at its end and
// back from its offset; a cut record makes no list and raises 116 with -111.
class ListBlobCommandsTest : public cmdtest::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        StartLists();
        InstallBlobCommands();
    }
    void TearDown() override
    {
        for (void* list : lists_)
            gHierListServices.DisposeList(list);
        StopLists();
        CommandFixture::TearDown();
    }
    std::vector<void*> lists_;
};

TEST_F(ListBlobCommandsTest, AListGoesIntoABlobAndComesBackAsANewList)
{
    void* list = gHierListServices.NewList(255);
    ASSERT_NE(list, nullptr);
    lists_.push_back(list);
    void* a = Append(list, nullptr, "one", 1);
    Append(list, a, "two", 2);
    const int32_t reference = gHierListServices.ListReference(list);
    ASSERT_NE(reference, 0);

    LanguageValueRecord prefix = MakeUndefined();
    prefix.type = kLvBlob;
    Handle h = TbHandleNew(3);
    std::memcpy(*h, "abc", 3);
    prefix.Set<int32_t>(kLvDataSize, 3);
    prefix.SetHandle(kLvDataHandle, h);
    SetVar("vB", prefix);
    {
        cmdtest::CallBuilder b(556);
        b.Long(reference).Variable("vB").Star();
        RegisteredCommandBody(556)(b.Call());
        EXPECT_EQ(errors.First(), 0);
    }
    // The record starts behind the three bytes of "abc".
    SetVar("vOff", MakeLong(3));
    {
        cmdtest::CallBuilder b(557);
        b.Variable("vB").Variable("vOff");
        RegisteredCommandBody(557)(b.Call());
        EXPECT_EQ(errors.First(), 0);
        void* back = gHierListServices.ListOfReference(int32_t(b.ResultValue().Real()));
        ASSERT_NE(back, nullptr);
        lists_.push_back(back);
        EXPECT_NE(back, list);
        EXPECT_EQ(Shape(gHierListServices.FirstItem(back)), "one/1/0/0/10[two/2/0/0/20;];");
    }
    // The variables' values are shared with them: read, never cleared here.
    const LanguageValueRecord blob = Var("vB");
    // Copies the bytes out, so they outlive the new value that vB gets further down.
    const std::string bytes(*blob.DataHandle(), size_t(TbHandleGetSize(blob.DataHandle())));
    const LanguageValueRecord off = Var("vOff");
    EXPECT_EQ(off.type == kLvReal ? int32_t(off.Real()) : off.Long(), int32_t(bytes.size()))
        << "the offset moves past the record";
    EXPECT_EQ(bytes.substr(0, 3), "abc") << "the star appends";
    uint32_t native = 0;
    // The record starts at byte 3, which is not aligned for a 32-bit read, hence the copy.
    std::memcpy(&native, bytes.data() + 3, 4);
    EXPECT_EQ(native, "BLLS"_os);

    // The same record cut by one byte.
    LanguageValueRecord cut = MakeUndefined();
    cut.type = kLvBlob;
    Handle c = TbHandleNew(int32_t(bytes.size()) - 1);
    std::memcpy(*c, bytes.data(), bytes.size() - 1);
    cut.Set<int32_t>(kLvDataSize, int32_t(bytes.size()) - 1);
    cut.SetHandle(kLvDataHandle, c);
    SetVar("vB", cut);
    SetVar("vOff", MakeLong(3));
    cmdtest::CallBuilder b(557);
    b.Variable("vB").Variable("vOff");
    RegisteredCommandBody(557)(b.Call());
    EXPECT_EQ(ProcessLastError(), -111) << "a read out of range";
    // A result of 0 is the reference of no list.
    EXPECT_EQ(b.ResultValue().Real(), 0);
}

} // namespace
