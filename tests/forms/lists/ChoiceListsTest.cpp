// Choice lists: the list record against bytes written out by hand (big-endian header,
// markers, 50-byte item records, texts of 31 and 32 characters, an empty sub-level),
// loading into and saving from a list context, damaged and missing records, and the
// directory of a structure file: names cut to 31 and 30 characters, free resource
// numbers, deletion, the change stamp, a damaged directory refused, all read back
// after the file is reopened.
#include "forms/lists/ChoiceLists.h"

#include "forms/lists/ListContext.h"
#include "forms/lists/ListLines.h"
#include "framework/core/VMemoryMgr.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "tests/forms/lists/ChoiceListTemplates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A length-prefixed string for the calls that take one: byte 0 holds the length, the text follows
// and the rest stays zero. The tests pass P("x").bytes of a temporary, which lives only to the end
// of the full expression, so the pointer must not be kept after the call.
struct P {
    explicit P(const std::string& s)
    {
        // The length has to fit one byte. Uncut, 256 characters would store the length 0, and a
        // longer copy would run past the 256-byte array.
        bytes[0] = uint8_t(std::min<size_t>(s.size(), 255));
        std::memcpy(bytes + 1, s.data(), bytes[0]);
    }
    uint8_t bytes[256] {};
};

std::string Text(ListItemHandle item)
{
    uint8_t text[256];
    GetListItemText(item, text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

// A braced list picks this overload and appends raw bytes; a std::string picks the next one and
// appends its characters without length or terminator, so callers write the length byte
// themselves.
void Append(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
void Append(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
// High byte first whatever the machine's own order: 70000 is 0x00011170 and goes out as 00 01 11
// 70. The expected bytes thus do not depend on the byte-swap templates under test.
void Big32(Bytes& out, uint32_t v) { Append(out, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

// One 50-byte item record, big-endian.
Bytes Record(uint32_t icon, uint32_t ref, uint8_t style, uint8_t editable, const std::string& shortText,
             uint8_t children, uint8_t longText)
{
    Bytes r;
    Big32(r, icon);
    Big32(r, ref);
    // Two 32-bit values and these three bytes put the text at offset 11. The length byte is at
    // offset 10, which the damage test below overwrites.
    Append(r, {style, editable, uint8_t(shortText.size())});
    Append(r, shortText);
    // Pads the text field with zeros up to offset 46. The longest short text used here, 31
    // characters, ends at 42; a text of more than 35 would be cut by this resize.
    r.resize(46, 0);
    Append(r, {children, longText, 0, 0});
    return r;
}

// The two sides of the limit: 31 characters still fit in the item record, while 32 leave its text
// empty, set the long-text flag and follow the record behind a length byte of their own.
const std::string kShort31(31, 's');
const std::string kLong32 = "A text of thirty-two characters!";

// The two-level list every test below stores:
//   "Red" (bold, a 'PICT' icon) with "Dark red" and a 32-character text (italic, editable)
//   "Green" with an empty sub-level
//   a 31-character text with the reference 70000 and a library picture
// under a header with expander icon 0x1234, list editable, minimum line height 18.
Bytes Fixture()
{
    Bytes b(32, 0);
    // After 32 zero bytes come the icon as 32 bits, a 255 that even an empty list has, the
    // editable flag, and the height 18 (0x12) as 16 bits. With four closing zeros the header is 44
    // bytes long.
    Append(b, {0x00, 0x00, 0x12, 0x34, 0xFF, 0x01, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00});
    // A level is a run of items, each led by the marker 0x0001, and ends with the marker 0x0000.
    // Leaving out one marker would shift everything that follows.
    Append(b, {0x00, 0x01});
    // "Red", written out byte by byte.
    Append(b, {0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x03, 'R', 'e', 'd'});
    // The 14 bytes above and 32 zeros reach offset 46, where the next four bytes begin with the
    // sub-level flag 1. That flag is why the next marker belongs to Red's children and not to the
    // top level.
    b.resize(b.size() + 32, 0);
    Append(b, {0x01, 0x00, 0x00, 0x00});
    Append(b, {0x00, 0x01});
    const Bytes dark = Record(0, 11, 0, 0, "Dark red", 0, 0);
    b.insert(b.end(), dark.begin(), dark.end());
    Append(b, {0x00, 0x01});
    const Bytes longItem = Record(0, 12, 2, 1, "", 0, 1);
    b.insert(b.end(), longItem.begin(), longItem.end());
    // The long text stands between its own record and the next marker: one length byte and 32
    // characters, the 33 counted in kGreenRecord.
    Append(b, {32});
    Append(b, kLong32);
    Append(b, {0x00, 0x00});
    Append(b, {0x00, 0x01});
    const Bytes green = Record(0, 2, 0, 0, "Green", 1, 0);
    b.insert(b.end(), green.begin(), green.end());
    // Green's flag announces a sub-level, so its end marker must be present even with no item in
    // it. The second 0x0000, after the last record, closes the top level.
    Append(b, {0x00, 0x00});
    Append(b, {0x00, 0x01});
    const Bytes last = Record(0x20005, 70000, 0, 0, kShort31, 0, 0);
    b.insert(b.end(), last.begin(), last.end());
    Append(b, {0x00, 0x00});
    return b;
}

// Where "Green"'s record starts in the fixture.
constexpr size_t kGreenRecord = 44 + 2 + 50 + 2 + 50 + 2 + 50 + 33 + 2 + 2;

ChoiceItem Item(const std::string& text, int32_t ref = 0, std::vector<ChoiceItem> children = {})
{
    ChoiceItem i;
    i.text = text;
    i.ref = ref;
    // Taken before the move below, which leaves the parameter empty. An empty sub-level cannot be
    // asked for through this helper; the caller sets hasChildren afterwards, as FixtureList does
    // for Green.
    i.hasChildren = !children.empty();
    i.children = std::move(children);
    return i;
}

ChoiceList FixtureList()
{
    ChoiceList list;
    list.expanderIcon = 0x1234;
    list.editable = 1;
    list.minLineHeight = 18;
    ChoiceItem red = Item("Red", 1, {Item("Dark red", 11), Item(kLong32, 12)});
    red.style = 1;
    red.icon = 0x10080;
    red.children[1].style = 2;
    red.children[1].editable = 1;
    ChoiceItem green = Item("Green", 2);
    // No children but the flag set: the writer must put out the flag and a lone end marker, not
    // drop the level.
    green.hasChildren = true;
    ChoiceItem last = Item(kShort31, 70000);
    last.icon = 0x20005;
    list.items = {red, green, last};
    return list;
}

// The texts of a list, "(" and ")" around sub-levels.
std::string Shape(const std::vector<ChoiceItem>& items)
{
    std::string out;
    for (const ChoiceItem& i : items) {
        out += i.text + ";";
        // Asks the flag and not the vector, so an empty sub-level shows as "Green;()" and can be
        // told from an item without one, "Green;".
        if (i.hasChildren)
            out += "(" + Shape(i.children) + ")";
    }
    return out;
}

class ChoiceRecordTest : public ::testing::Test {
protected:
    void SetUp() override { LoadChoiceListTemplates(); }
};

// Checks writing against the hand-made bytes first, then reading, then writing what was read. A
// mistake made alike in writer and reader would pass a mere round trip but fails against
// Fixture().
TEST_F(ChoiceRecordTest, TheRecordIsWrittenAsItsBytesSayAndReadBack)
{
    Bytes bytes;
    ASSERT_EQ(noErr, WriteChoiceListRecord(FixtureList(), bytes));
    EXPECT_EQ(Fixture(), bytes);

    ChoiceList back;
    ASSERT_EQ(noErr, ReadChoiceListRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ("Red;(Dark red;" + kLong32 + ";)Green;()" + kShort31 + ";", Shape(back.items));
    EXPECT_EQ(0x1234, back.expanderIcon);
    EXPECT_EQ(18, back.minLineHeight);
    EXPECT_EQ(1, back.editable);
    EXPECT_EQ(0x10080, back.items[0].icon);
    EXPECT_EQ(1, back.items[0].style);
    EXPECT_EQ(2, back.items[0].children[1].style);
    EXPECT_EQ(1, back.items[0].children[1].editable);
    EXPECT_EQ(70000, back.items[2].ref);
    EXPECT_EQ(0x20005, back.items[2].icon);
    Bytes again;
    ASSERT_EQ(noErr, WriteChoiceListRecord(back, again));
    EXPECT_EQ(bytes, again);

    // An empty list is its header and one end marker.
    ASSERT_EQ(noErr, WriteChoiceListRecord(ChoiceList {}, bytes));
    // 44 header bytes and the two-byte end marker, all zero except offset 36.
    Bytes empty(46, 0);
    empty[36] = 255;
    EXPECT_EQ(empty, bytes);
}

TEST_F(ChoiceRecordTest, ADamagedRecordStopsWhereTheDamageBegins)
{
    ChoiceList list;
    // The first two items take 52 bytes each, marker and record. The third has 40 characters, so
    // its text follows its record as 1 + 40 bytes, which gives the cases below a long text to cut.
    list.items = {Item("One"), Item("Two"), Item(std::string(40, 't'))};
    Bytes good;
    ASSERT_EQ(noErr, WriteChoiceListRecord(list, good));
    const size_t third = 44 + 2 * 52; // the third item's marker
    struct Case {
        const char* what;
        Bytes bytes;
        size_t itemsKept;
    };
    // Works on a copy, so each case has exactly one fault against the good record. For example, 44
    // + 2 + 52 + 10 = 108 is the length byte of the second item, where 40 exceeds the 31 that fit,
    // and one item is kept.
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    std::vector<Case> cases = {
        {"shorter than its header", cut(40), 0},
        {"a marker other than 0 and 1", with(third + 1, 2), 2},
        {"a record cut in the middle", cut(third + 20), 2},
        {"a long text past the end", cut(third + 2 + 50 + 10), 2},
        {"a long text without its length", cut(third + 2 + 50), 2},
        {"no end marker", Bytes(good.begin(), good.end() - 2), 3},
        {"half an end marker", Bytes(good.begin(), good.end() - 1), 3},
        {"a short text longer than its field", with(44 + 2 + 52 + 10, 40), 1},
    };
    // Levels nested past the limit: read up to the limit, never beyond.
    Bytes deep(44, 0);
    // Builds kChoiceListMaxDepth + 2 levels of one item each, every record flagged at offset 46 as
    // having a sub-level. The top level still keeps its single item, hence the 1 expected below.
    for (int i = 0; i <= kChoiceListMaxDepth + 1; ++i) {
        deep.insert(deep.end(), {0, 1});
        Bytes record(50, 0);
        record[46] = 1;
        deep.insert(deep.end(), record.begin(), record.end());
    }
    cases.push_back({"levels too deep", deep, 1});
    for (const Case& c : cases) {
        // A fresh list for each case, so the count of items comes from this record alone. The
        // reader reports the damage and still hands over the items it completed before it.
        ChoiceList read;
        EXPECT_EQ(kChoiceListDamaged, ReadChoiceListRecord(c.bytes.data(), c.bytes.size(), read)) << c.what;
        EXPECT_EQ(c.itemsKept, read.items.size()) << c.what;
    }
}

// A structure file of its own, reopened on demand.
class ChoiceStructureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadChoiceListTemplates();
        path = (dir.path() / "Base.7QR").string();
        CreateMemoryMgr();
        InitPseudoResManager();
        ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        // The resource calls in these tests name no file, so the new file has to be made the
        // current one before the first of them.
        PseudoUseResFile(ref);
        InitListContext(&list, 0, 255);
    }
    void TearDown() override
    {
        DisposeList(&list);
        ReleaseOpenChoiceLists();
        // TearDown also runs when an assertion has stopped SetUp, and then there may be no open
        // file to close.
        if (ref > 0)
            PseudoCloseResFile(ref, false);
        DisposePseudoResManager();
    }
    // Makes later checks read the file and not what memory still holds. The file number may change
    // on opening, so ref is replaced and the file made current again.
    void Reopen()
    {
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
        ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    // Puts raw bytes in place without going through the writer, so a test can store a damaged
    // record. A record already under that number is removed first; there is often none, so the
    // result of the removal is not checked. The handle is handed over and not disposed here.
    void Store(int16_t number, const Bytes& bytes)
    {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        ASSERT_NE(nullptr, h);
        std::memcpy(*h, bytes.data(), bytes.size());
        PseudoRemoveResourceByID(kChoiceListType, number, true);
        ASSERT_EQ(noErr, PseudoAddResource(h, kChoiceListType, number));
    }
    // Returns a copy, so a test can compare the content before and after a change. A missing
    // resource and an empty one both come back as no bytes.
    Bytes Resource(ResType type, int16_t number)
    {
        Handle h = PseudoGetResource(type, number, true);
        return h ? Bytes(*h, *h + TbHandleGetSize(h)) : Bytes();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        // Positions in the directory count from 1 and follow its order, so the result also shows
        // whether a deletion kept the order of the others.
        for (int16_t i = 1; i <= ChoiceListCount(); ++i) {
            uint8_t name[256];
            ChoiceListName(i, name, true);
            out.emplace_back(reinterpret_cast<char*>(name + 1), name[0]);
        }
        return out;
    }
    int32_t Stamp()
    {
        // The directory begins with a 16-bit count, and the stamp is the 32-bit value after it.
        // With fewer than 6 bytes there is no stamp, and -1 tells that apart from a real one.
        const Bytes d = Resource(kChoiceDirectoryType, 0);
        int32_t stamp = -1;
        if (d.size() >= 6)
            std::memcpy(&stamp, d.data() + 2, 4);
        return stamp;
    }

    // Destroyed with the fixture object, after TearDown has closed the file inside it.
    testsupport::TempDir dir;
    std::string path;
    int16_t ref = 0;
    ListContext list;
};

TEST_F(ChoiceStructureTest, ALoadedListHoldsTheRecordAndSavesBackTheSameBytes)
{
    Store(300, Fixture());
    // This and the next value differ from what the load must leave, so the checks below cannot
    // pass on values that were there before.
    list.editAllowed = 0;
    list.disclosureStyle = kListDisclosureTriangles;
    ASSERT_EQ(noErr, LoadChoiceList(300, &list, true));
    EXPECT_EQ(0x1234, list.triangleIconId);
    EXPECT_EQ(18, list.minLineHeight);
    EXPECT_EQ(1, list.editAllowed);
    EXPECT_EQ(kListTreeLines, list.disclosureStyle);
    EXPECT_EQ(1, list.selectedLine);
    ListItemHandle red = list.firstItem;
    ASSERT_NE(nullptr, red);
    EXPECT_EQ("Red", Text(red));
    EXPECT_EQ(1, (**red).ref);
    EXPECT_EQ(1, (**red).number);
    EXPECT_EQ(0x10080, (**red).iconId);
    EXPECT_EQ(1, (**red).style);
    ListItemHandle dark = (**red).sublist;
    ASSERT_NE(nullptr, dark);
    EXPECT_EQ("Dark red", Text(dark));
    ListItemHandle longItem = (**dark).next;
    ASSERT_NE(nullptr, longItem);
    EXPECT_EQ(kLong32, Text(longItem));
    EXPECT_EQ(2, (**longItem).style);
    EXPECT_EQ(1, (**longItem).editable);
    ListItemHandle last = list.lastItem;
    EXPECT_EQ(kShort31, Text(last));
    EXPECT_EQ(70000, (**last).ref);
    EXPECT_EQ(int16_t(70000), (**last).number) << "the number is the reference cut to 16 bits";
    EXPECT_EQ(0x20005, (**last).iconId);

    // Saved back, the record is the same but for "Green", whose empty sub-level a list
    // context cannot hold: it is written without one.
    ASSERT_EQ(noErr, SaveChoiceList(300, &list));
    Reopen();
    Bytes expected = Fixture();
    // Drops exactly what the empty sub-level took: the flag at offset 46 of Green's record and the
    // two-byte end marker right behind its 50 bytes. The saved record is thus two bytes shorter
    // than the fixture.
    expected[kGreenRecord + 46] = 0;
    expected.erase(expected.begin() + std::ptrdiff_t(kGreenRecord + 50), expected.begin() + std::ptrdiff_t(kGreenRecord + 52));
    EXPECT_EQ(expected, Resource(kChoiceListType, 300));
}

TEST_F(ChoiceStructureTest, LoadingTakesTheEditableFlagOnlyWhenAsked)
{
    Store(301, Fixture());
    // The stored record says 1. Starting from 0 shows that the flag is not taken over when the
    // last argument is false; starting from 1 shows that it is not cleared either.
    for (uint8_t before : {0, 1}) {
        list.editAllowed = before;
        ASSERT_EQ(noErr, LoadChoiceList(301, &list, false));
        EXPECT_EQ(before, list.editAllowed);
    }
}

TEST_F(ChoiceStructureTest, ACutOrMissingRecordKeepsWhatWasRead)
{
    const Bytes fixture = Fixture();
    struct Case {
        const char* what;
        int16_t number;
        size_t size; // 0: no record
        OSErr error;
        std::string top;
        int16_t selected;
    };
    const Case cases[] = {
        {"the whole record", 310, fixture.size(), noErr, "Red;Green;" + kShort31 + ";", 1},
        {"cut in Green's record", 311, kGreenRecord + 20, kChoiceListDamaged, "Red;", 1},
        {"cut after the header", 312, 44, kChoiceListDamaged, "", 0},
        {"no record", 313, 0, kPseudoResNotFoundErr, "", 0},
    };
    // The first row must stay first: it stores record 310, which every pass loads to fill the list
    // before the load under test. An empty result then means that the old items were removed and
    // not that there never were any.
    for (const Case& c : cases) {
        if (c.size > 0)
            Store(c.number, Bytes(fixture.begin(), fixture.begin() + std::ptrdiff_t(c.size)));
        // The list held items before: they go in every case.
        ASSERT_EQ(noErr, LoadChoiceList(310, &list, true)) << c.what;
        EXPECT_EQ(c.error, LoadChoiceList(c.number, &list, true)) << c.what;
        std::string top;
        for (ListItemHandle i = list.firstItem; i; i = (**i).next)
            top += Text(i) + ";";
        EXPECT_EQ(c.top, top) << c.what;
        EXPECT_EQ(c.selected, list.selectedLine) << c.what;
    }
}

TEST_F(ChoiceStructureTest, ListsAreCreatedRenamedAndDeletedInTheDirectory)
{
    ChoiceList colors;
    colors.items = {Item("Red"), Item("Green")};
    // Start values of 0 and -1 name no usable number; the calls must replace them with numbers
    // that differ from each other.
    int16_t numbers[3] = {0, -1, 0};
    const char* names[3] = {"Colors", "Sizes", "A name of thirty-two characters!"};
    for (int i = 0; i < 3; ++i) {
        // Starts as an error, so noErr below proves that the call wrote it.
        OSErr e = 1;
        EXPECT_EQ(i + 1, AddChoiceListRecord(colors, P(names[i]).bytes, &numbers[i], kChoiceListType, &e));
        EXPECT_EQ(noErr, e);
    }
    EXPECT_EQ(3, Stamp());
    EXPECT_NE(0, numbers[0]);
    EXPECT_NE(numbers[0], numbers[1]);
    EXPECT_NE(numbers[1], numbers[2]);
    EXPECT_EQ((std::vector<std::string>{"Colors", "Sizes", "A name of thirty-two characters"}), Names())
        << "a name given when creating keeps 31 characters";

    // From a handle, as the List Editor creates a list: a number a list already has is
    // not taken twice.
    Handle data = TbHandleNew(0);
    // Asks for a number that is in use. The call must store the list under another one and report
    // it through the same variable, together with the new position.
    int16_t taken = numbers[0], position = 0;
    ASSERT_EQ(noErr, CreateChoiceList(data, P("").bytes, &taken, &position));
    EXPECT_NE(numbers[0], taken);
    EXPECT_EQ(4, position);
    EXPECT_EQ(data, PseudoGetResource(kChoiceListType, taken, true));
    EXPECT_EQ(4, Stamp());

    // Found by name, or by number with the name filled in; never locked.
    EXPECT_EQ(2, FindChoiceListByName(P("Sizes").bytes));
    uint8_t name[256] = {};
    int16_t found = 0;
    bool locked = true;
    // Six bytes: the length and the five letters of "Sizes".
    std::memcpy(name, P("Sizes").bytes, 6);
    EXPECT_EQ(PseudoGetResource(kChoiceListType, numbers[1], true), FindChoiceList(name, &found, &locked));
    EXPECT_EQ(numbers[1], found);
    EXPECT_FALSE(locked);
    // An empty name makes the number decide, and the name is then filled in from the directory.
    name[0] = 0;
    found = numbers[0];
    EXPECT_NE(nullptr, FindChoiceList(name, &found, &locked));
    EXPECT_EQ("Colors", std::string(reinterpret_cast<char*>(name + 1), name[0]));
    EXPECT_EQ(-1, ChoiceListIdByName(P("Shapes").bytes));

    ASSERT_EQ(noErr, RenameChoiceList(P(std::string(40, 'n')).bytes, numbers[1]));
    // Renaming keeps 30 characters, one fewer than creating does.
    EXPECT_EQ(std::string(30, 'n'), Names()[1]);
    EXPECT_EQ(5, Stamp());
    ASSERT_EQ(noErr, DeleteChoiceList(taken));
    EXPECT_EQ(6, Stamp());
    EXPECT_EQ(noErr, DeleteChoiceList(taken)) << "a number the directory lacks changes nothing";
    EXPECT_EQ(6, Stamp());

    // The first of three goes: the other two keep their order, the directory shrinks by
    // one entry and the stamp rises by one.
    Reopen();
    const size_t before = Resource(kChoiceDirectoryType, 0).size();
    // With three lists that is 6 + 102 + 4 = 112 bytes; after the deletion below 78 remain.
    EXPECT_EQ(size_t(6 + 34 * 3 + 4), before);
    ASSERT_EQ(noErr, DeleteChoiceList(numbers[0]));
    EXPECT_EQ(nullptr, PseudoGetResource(kChoiceListType, numbers[0], true));
    Reopen();
    EXPECT_EQ((std::vector<std::string>{std::string(30, 'n'), "A name of thirty-two characters"}), Names());
    EXPECT_EQ(before - 34, Resource(kChoiceDirectoryType, 0).size());
    EXPECT_EQ(7, Stamp());
    // Positions close up after a deletion while resource numbers stay: "Sizes", since renamed,
    // moves from position 2 to 1 and is still found under its old number.
    EXPECT_EQ(1, FindChoiceListById(numbers[1]));
    EXPECT_EQ(2, FindChoiceListById(numbers[2]));
    ChoiceList read;
    ASSERT_EQ(noErr, ReadChoiceList(numbers[2], read));
    EXPECT_EQ("Red;Green;", Shape(read.items));
}

TEST_F(ChoiceStructureTest, ADamagedDirectoryIsRefusedAndLeftAsItWas)
{
    // A count of 5 in 20 bytes.
    Handle h = TbHandleNewZeroed(20);
    // By the layout checked in the test above, five entries would need 6 + 34 * 5 + 4 = 180 bytes,
    // so the count cannot be true. Lookups then answer 0, and calls that would change the
    // directory return the error and leave its bytes alone.
    const int16_t count = 5;
    std::memcpy(*h, &count, 2);
    ASSERT_EQ(noErr, PseudoAddResource(h, kChoiceDirectoryType, 0));
    const Bytes before = Resource(kChoiceDirectoryType, 0);
    EXPECT_EQ(0, FindChoiceListByName(P("x").bytes));
    EXPECT_EQ(0, ChoiceListCount());
    int16_t number = 0;
    OSErr e = 0;
    EXPECT_EQ(0, AddChoiceListRecord(ChoiceList {}, P("x").bytes, &number, kChoiceListType, &e));
    EXPECT_EQ(kChoiceDirectoryDamaged, e);
    EXPECT_EQ(kChoiceDirectoryDamaged, RenameChoiceList(P("y").bytes, 1));
    EXPECT_EQ(kChoiceDirectoryDamaged, DeleteChoiceList(1));
    EXPECT_EQ(before, Resource(kChoiceDirectoryType, 0));
}

} // namespace
