// Choice lists: the list record byte by byte and back, damaged records stopped where the
// damage begins, and the directory of a structure file: names of 30 and 31 characters,
// free resource numbers, deletion, a damaged directory refused, all read back after
// the file is reopened.
#include "language/runtime/ChoiceLists.h"

#include "framework/core/VMemoryMgr.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a Pascal string for the calls under test: the length in byte 0, the characters after it,
// cut at 255 because one byte holds the length. When P(...) is a temporary, its bytes last until
// the end of the full expression, so a call may use them but nothing may keep the pointer.
struct P {
    explicit P(const std::string& s)
    {
        bytes[0] = uint8_t(std::min<size_t>(s.size(), 255));
        std::memcpy(bytes + 1, s.data(), bytes[0]);
    }
    uint8_t bytes[256] {};
};

// The sub-level flag follows from whether children were given, so an item with an empty sub-level
// needs hasChildren set by hand afterwards.
ChoiceItem Item(const std::string& text, int32_t ref = 0, std::vector<ChoiceItem> children = {})
{
    ChoiceItem i;
    i.text = text;
    i.ref = ref;
    // This must be read before the next line moves the children away.
    i.hasChildren = !children.empty();
    i.children = std::move(children);
    return i;
}

// The texts of a list, "(" and ")" around sub-levels.
std::string Shape(const std::vector<ChoiceItem>& items)
{
    std::string out;
    for (const ChoiceItem& i : items) {
        out += i.text + ";";
        // Asks the flag, not the vector, so an empty sub-level still shows as "()" and differs
        // from an item without one.
        if (i.hasChildren)
            out += "(" + Shape(i.children) + ")";
    }
    return out;
}

TEST(ChoiceListRecord, ItemsAndSubLevelsAreWrittenAndReadBack)
{
    ChoiceList list;
    list.expanderIcon = 0x1234;
    list.editable = 1;
    list.minLineHeight = 18;
    const std::string shortText(31, 's'), longText(32, 'l');
    ChoiceItem empty = Item("Empty");
    empty.hasChildren = true; // a sub-level without items
    list.items = {Item(shortText, 7), Item(longText, 70000, {Item("Child", 3), empty}), Item("Last")};
    list.items[0].style = 2;
    list.items[0].icon = 0x20005;
    list.items[0].editable = 1;
    const Bytes bytes = WriteChoiceListRecord(list);

    ASSERT_GE(bytes.size(), 46u);
    // The header is 44 bytes and numbers are stored high byte first: the icon 0x1234 fills bytes
    // 32 to 35, editable is byte 37 and the line height 18 is the word at 38.
    EXPECT_EQ((Bytes{0, 0, 0x12, 0x34, 255, 1, 0, 18, 0, 0, 0, 0}), Bytes(bytes.begin() + 32, bytes.begin() + 44));
    // The first item: marker 1, its record with the text inline.
    const uint8_t* first = bytes.data() + 46;
    EXPECT_EQ((Bytes{0, 1}), Bytes(bytes.begin() + 44, bytes.begin() + 46));
    // The start of the 50-byte item record: icon 0x20005 as 0 2 0 5, reference 7 as four bytes,
    // then style 2, editable 1 and the length of the inline text, 31.
    EXPECT_EQ((Bytes{0, 2, 0, 5, 0, 0, 0, 7, 2, 1, 31}), Bytes(first, first + 11));
    EXPECT_EQ(0, first[46]);
    EXPECT_EQ(0, first[47]) << "31 characters stay inline";
    // The second: no inline text, the long-text and children flags, then its text.
    const uint8_t* second = first + 50 + 2;
    EXPECT_EQ(0, second[10]);
    EXPECT_EQ(1, second[46]);
    EXPECT_EQ(1, second[47]);
    // The long text starts with its own length byte, directly after the record.
    EXPECT_EQ(32, second[50]);

    ChoiceList back;
    ASSERT_EQ(noErr, ReadChoiceListRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(Shape(list.items), Shape(back.items));
    // Spelled out, because the comparison above would also pass if Shape lost the same thing from
    // both lists. The longText item owns "(Child;Empty;())", and no semicolon follows a closing
    // bracket.
    EXPECT_EQ("sssssssssssssssssssssssssssssss;" + longText + ";(Child;Empty;())Last;", Shape(back.items));
    EXPECT_EQ(70000, back.items[1].ref);
    EXPECT_EQ(0x20005, back.items[0].icon);
    EXPECT_EQ(2, back.items[0].style);
    EXPECT_EQ(1, back.items[0].editable);
    EXPECT_EQ(0x1234, back.expanderIcon);
    EXPECT_EQ(18, back.minLineHeight);
    EXPECT_EQ(1, back.editable);
    // Writing what was read must give the same bytes again, so nothing the writer stores may be
    // dropped by the reader.
    EXPECT_EQ(bytes, WriteChoiceListRecord(back));

    // An empty list is its header and one end marker.
    EXPECT_EQ(46u, WriteChoiceListRecord(ChoiceList {}).size());
}

TEST(ChoiceListRecord, ADamagedRecordStopsWhereTheDamageBegins)
{
    ChoiceList list;
    list.items = {Item("One"), Item("Two"), Item(std::string(40, 't'))};
    const Bytes good = WriteChoiceListRecord(list);
    // An item with a short text takes 52 bytes, a 2-byte marker and a 50-byte record, so this is
    // 44 + 104 = 148.
    const size_t third = 44 + 2 * 52; // the third item's marker
    struct Case {
        const char* what;
        Bytes bytes;
        size_t itemsKept;
    };
    // Works on a copy, so a case differs from the good record in one byte.
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // itemsKept counts top-level items read before the damage. The long-text case leaves 10 bytes
    // where a length byte and 40 characters belong. The last case sets the second item's length
    // byte, at 44 + 2 + 52 + 10 = 108, to 40 where 31 is the most, so the first item alone is
    // kept.
    std::vector<Case> cases = {
        {"shorter than its header", Bytes(good.begin(), good.begin() + 40), 0},
        {"a marker other than 0 and 1", with(third + 1, 2), 2},
        {"a record cut short", Bytes(good.begin(), good.begin() + std::ptrdiff_t(third + 20)), 2},
        {"a long text past the end", Bytes(good.begin(), good.begin() + std::ptrdiff_t(third + 2 + 50 + 10)), 2},
        {"no end marker", Bytes(good.begin(), good.end() - 2), 3},
        {"a short text longer than its field", with(44 + 2 + 52 + 10, 40), 1},
    };
    // Levels nested past the limit.
    Bytes deep(44, 0);
    // Runs kChoiceListMaxDepth + 2 times. Each turn adds a marker of 1 and a record whose children
    // flag, byte 46, opens the next level.
    for (int i = 0; i <= kChoiceListMaxDepth + 1; ++i) {
        deep.insert(deep.end(), {0, 1});
        Bytes record(50, 0);
        record[46] = 1;
        deep.insert(deep.end(), record.begin(), record.end());
    }
    // The outermost item is kept although the damage lies in the levels below it.
    cases.push_back({"levels too deep", deep, 1});
    for (const Case& c : cases) {
        ChoiceList read;
        EXPECT_EQ(kChoiceListDamaged, ReadChoiceListRecord(c.bytes.data(), c.bytes.size(), read)) << c.what;
        EXPECT_EQ(c.itemsKept, read.items.size()) << c.what;
    }
}

// Gives a test its own temporary structure file, made current for the resource calls. The memory
// manager is set up first, then the resource manager, then the file.
class ChoiceListDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (dir.path() / "Base.7QR").string();
        CreateMemoryMgr();
        InitPseudoResManager();
        ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    void TearDown() override
    {
        // Lists still open are released while the file and the resource manager exist. The check
        // on ref covers a set-up that failed to create the file.
        ReleaseOpenChoiceLists();
        if (ref > 0)
            PseudoCloseResFile(ref, false);
        DisposePseudoResManager();
    }
    // Closes with true, unlike TearDown, and opens the file again, so what a test checks next
    // comes from the file and not from memory. The new reference replaces the old one, which
    // TearDown would otherwise close.
    void Reopen()
    {
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
        ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        // Positions count from 1 up to and including the count.
        for (int16_t i = 1; i <= ChoiceListCount(); ++i) {
            uint8_t name[256];
            ChoiceListName(i, name, true);
            out.emplace_back(reinterpret_cast<char*>(name + 1), name[0]);
        }
        return out;
    }
    Bytes Directory()
    {
        Handle h = PseudoGetResource(kChoiceDirectoryType, 0, true);
        // Copies the bytes out, so a directory taken before a change can be compared with one
        // taken after it. No directory gives an empty vector.
        return h ? Bytes(*h, *h + TbHandleGetSize(h)) : Bytes();
    }

    testsupport::TempDir dir;
    std::string path;
    int16_t ref = 0;
};

TEST_F(ChoiceListDirectoryTest, ListsAreAddedRenamedAndDeletedInTheStructure)
{
    ChoiceList colors;
    colors.items = {Item("Red"), Item("Green")};
    // The number goes in as a request and comes back as the one used; 0 asks for a free one.
    int16_t numbers[3] = {0, -1, 0};
    const char* names[3] = {"Colors", "Sizes", "A name of thirty-two characters!"};
    for (int i = 0; i < 3; ++i) {
        // Starts as an error, so noErr below shows that the call wrote it.
        OSErr e = 1;
        EXPECT_EQ(i + 1, AddChoiceListRecord(colors, P(names[i]).bytes, &numbers[i], kChoiceListType, &e));
        EXPECT_EQ(noErr, e);
    }
    EXPECT_NE(0, numbers[0]);
    EXPECT_NE(numbers[0], numbers[1]);
    EXPECT_NE(numbers[1], numbers[2]);
    // A number a list already has is not taken twice.
    int16_t taken = numbers[0];
    AddChoiceListRecord(colors, P("Again").bytes, &taken);
    EXPECT_NE(numbers[0], taken);
    // The third name has 32 characters and loses its "!".
    EXPECT_EQ((std::vector<std::string>{"Colors", "Sizes", "A name of thirty-two characters", "Again"}), Names())
        << "a name given when adding keeps 31 characters";
    EXPECT_EQ(2, FindChoiceListByName(P("Sizes").bytes));
    EXPECT_EQ(numbers[1], ChoiceListIdByName(P("Sizes").bytes));
    EXPECT_EQ(-1, ChoiceListIdByName(P("sizes").bytes)) << "names compare exactly";
    EXPECT_EQ(3, FindChoiceListById(numbers[2]));

    // Renaming cuts at 30 characters, one fewer than adding does.
    ASSERT_EQ(noErr, RenameChoiceList(P(std::string(40, 'n')).bytes, numbers[1]));
    EXPECT_EQ(std::string(30, 'n'), Names()[1]);
    ASSERT_EQ(noErr, DeleteChoiceList(taken));
    ASSERT_EQ(noErr, DeleteChoiceList(numbers[1]));
    EXPECT_EQ(nullptr, PseudoGetResource(kChoiceListType, numbers[1], true));
    EXPECT_EQ(noErr, DeleteChoiceList(numbers[1])) << "a number the directory lacks changes nothing";

    Reopen();
    EXPECT_EQ((std::vector<std::string>{"Colors", "A name of thirty-two characters"}), Names());
    const Bytes d = Directory();
    // Two lists are left: 6 + 68 + 4 = 78 bytes.
    EXPECT_EQ(size_t(6 + 34 * 2 + 4), d.size());
    int32_t counter = 0;
    // The change counter follows the 2-byte list count. It is in the machine's own byte order,
    // unlike the numbers in a list record, and memcpy avoids an unaligned read. The deletion that
    // found nothing is not counted.
    std::memcpy(&counter, d.data() + 2, 4);
    EXPECT_EQ(7, counter) << "four additions, a rename and two deletions";
    ChoiceList read;
    ASSERT_EQ(noErr, ReadChoiceList(numbers[2], read));
    EXPECT_EQ("Red;Green;", Shape(read.items));
    // The same variable still holds Red and Green from the read above, so the empty check that
    // follows proves that a failed read clears it.
    EXPECT_EQ(kChoiceDirectoryDamaged, ReadChoiceList(numbers[1], read)) << "its record went";
    EXPECT_TRUE(read.items.empty());
}

TEST_F(ChoiceListDirectoryTest, ADamagedDirectoryIsRefusedAndLeftAsItWas)
{
    // A count of 5 in 20 bytes.
    Handle h = TbHandleNewZeroed(20);
    const int16_t count = 5;
    // Five entries of 34 bytes after the 6-byte head would need at least 176 bytes, so the count
    // cannot be true.
    std::memcpy(*h, &count, 2);
    ASSERT_EQ(noErr, PseudoAddResource(h, kChoiceDirectoryType, 0));
    const Bytes before = Directory();
    // The lookups have no error result, so damage reads as "not found" and "no lists"; the calls
    // that change the directory report it.
    EXPECT_EQ(0, FindChoiceListByName(P("x").bytes));
    EXPECT_EQ(0, ChoiceListCount());
    int16_t number = 0;
    OSErr e = 0;
    EXPECT_EQ(0, AddChoiceListRecord(ChoiceList {}, P("x").bytes, &number, kChoiceListType, &e));
    EXPECT_EQ(kChoiceDirectoryDamaged, e);
    EXPECT_EQ(kChoiceDirectoryDamaged, RenameChoiceList(P("y").bytes, 1));
    EXPECT_EQ(kChoiceDirectoryDamaged, DeleteChoiceList(1));
    EXPECT_EQ(before, Directory());
}

} // namespace
