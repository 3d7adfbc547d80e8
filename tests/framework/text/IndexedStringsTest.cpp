// Indexed string lists over real resource files: lookups, the list cache and its
// reloads, the double-byte date order, the boolean words and plug-in command names.
#include "framework/text/IndexedStrings.h"

#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Items = std::vector<std::string>;

// Builds a list body: a big-endian 16-bit count, then a length byte and the characters of each
// item. {"ab", "cd"} gives 0, 2, 2, 'a', 'b', 2, 'c', 'd', and the damaged-list test patches bytes
// by these offsets.
std::vector<uint8_t> ListBody(const Items& items)
{
    std::vector<uint8_t> body{uint8_t(items.size() >> 8), uint8_t(items.size() & 0xFF)};
    for (const std::string& item : items) {
        body.push_back(uint8_t(item.size()));
        body.insert(body.end(), item.begin(), item.end());
    }
    return body;
}

std::string Text(ConstStringPtr p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Holds at most 255 characters, as the constructor checks nothing. The conversion yields a pointer
// into the object, so a temporary serves only within the full expression that creates it.
struct PStr {
    uint8_t bytes[256];
    explicit PStr(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    operator ConstStringPtr() const { return bytes; }
};

std::string Item(int16_t list, int16_t item)
{
    Str255 out;
    // 0xEE as a length byte means 238, so a buffer left untouched cannot read as an empty string.
    std::memset(out, 0xEE, sizeof out); // the getter must empty it first
    GetIndexedString(out, list, item);
    return Text(out);
}

using Resource = std::pair<std::pair<ResType, int16_t>, std::vector<uint8_t>>;

class IndexedStrings : public ::testing::Test {
protected:
    void SetUp() override { TbResLoadSet(true); }
    // The files are closed before dir, a fixture member, is destroyed. The services are reset
    // because their lambdas refer to locals of the finished test.
    void TearDown() override
    {
        TbResFileCloseAll();
        gIndexedStringServices = IndexedStringServices{};
        SetCommandLanguageList(kCommandListDefault);
    }

    // A resource file written to disk and opened again (it becomes current).
    int16_t OpenFile(const std::string& name, const std::vector<Resource>& resources)
    {
        const std::string path = (dir / name).string();
        TbResFileCreateByName(path);
        int16_t ref = TbResFileOpenByName(path);
        EXPECT_NE(ref, kTbResNoFile);
        for (const auto& [key, body] : resources) {
            // The file takes this handle over in TbResourceAdd, so it is not disposed here.
            Handle h = TbHandleNew(int32_t(body.size()));
            std::memcpy(*h, body.data(), body.size());
            TbResourceAdd(h, key.first, key.second, nullptr);
            EXPECT_EQ(TbResErrorGet(), 0);
        }
        TbResFileClose(ref);
        EXPECT_EQ(TbResErrorGet(), 0);
        ref = TbResFileOpenByName(path, kTbResPermRead);
        EXPECT_NE(ref, kTbResNoFile);
        return ref;
    }
    static Resource List(int16_t id, const Items& items) { return {{"STR#"_os, id}, ListBody(items)}; }

    testsupport::TempDir dir;
};

const Items kSeven = {"one", "two", "three", "", "five", "six", "seven"};

TEST_F(IndexedStrings, ItemsInAnyOrderAndMissingOnes)
{
    OpenFile("app.rsrc", {List(500, kSeven)});
    // Planted to show that lookups, failed ones included, leave LastError alone.
    SetLastError(-77);
    for (int16_t i = 1; i <= 7; ++i)
        EXPECT_EQ(Item(500, i), kSeven[size_t(i - 1)]) << i;
    struct Case {
        int16_t list, item;
        const char* expected;
    };
    // The order of the rows matters, since a lookup can start from the position that the row
    // before left in the list cache. Going from item 5 to 3 needs a restart, and 4 to 7 has to
    // step over the empty item, whose only byte is its length.
    const Case cases[] = {
        {500, 8, ""},      // past the count
        {500, 5, "five"},  // backwards: the walk restarts
        {500, 3, "three"},
        {500, 3, "three"}, // the same item again
        {500, 4, ""},      // an empty item
        {500, 7, "seven"},
        {500, 0, ""},
        {500, -3, ""},
        {500, 1, "one"},
        {501, 1, ""},      // no such list
        {500, 6, "six"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Item(c.list, c.item), c.expected) << c.list << "/" << c.item;
    EXPECT_EQ(LastError(), -77);
}

TEST_F(IndexedStrings, DamagedListsGiveNothingPastTheirBytes)
{
    // A count of 5 over two strings, and a length byte that runs past the end.
    std::vector<uint8_t> shortList = ListBody({"ab", "cd"});
    // This is the low byte of the count. Items 3 to 5 are now within the count but beyond the
    // bytes, so checking the item number alone would not stop the walk.
    shortList[1] = 5;
    std::vector<uint8_t> overrun = ListBody({"ab", "cd"});
    overrun.back() = 'd';
    // Offset 5 is the second item's length byte: it claims 40 characters where 2 remain. Item 1
    // lies before it and stays readable.
    overrun[5] = 40;
    OpenFile("bad.rsrc", {{{"STR#"_os, 600}, shortList}, {{"STR#"_os, 601}, overrun}, {{"STR#"_os, 602}, {0}}});
    EXPECT_EQ(Item(600, 2), "cd");
    EXPECT_EQ(Item(600, 3), "");
    EXPECT_EQ(Item(600, 5), "");
    EXPECT_EQ(Item(601, 1), "ab");
    EXPECT_EQ(Item(601, 2), "");
    EXPECT_EQ(Item(602, 1), "");
}

TEST_F(IndexedStrings, APurgedListIsLoadedAgain)
{
    OpenFile("app.rsrc", {List(500, kSeven)});
    EXPECT_EQ(Item(500, 6), "six");
    // This is the handle already loaded for the list, so purging it empties the block that the
    // cached position refers to.
    Handle h = TbResourceGet("STR#"_os, 500);
    ASSERT_NE(h, nullptr);
    TbHandleSetPurgeable(h);
    EXPECT_GT(TbHandlePurgeAll(), 0);
    ASSERT_EQ(*h, nullptr);
    // Ascending from the cached position would walk a purged block; it must reload
    // and start again from item 1.
    EXPECT_EQ(Item(500, 7), "seven");
    // The reload filled the same handle, so h can be read again without another TbResourceGet.
    EXPECT_NE(*h, nullptr);
    EXPECT_EQ(Item(500, 2), "two");
}

TEST_F(IndexedStrings, EachCurrentFileGivesItsOwnList)
{
    const int16_t a = OpenFile("a.rsrc", {List(500, {"from a", "a2"})});
    const int16_t b = OpenFile("b.rsrc", {List(500, {"from b", "b2"})});
    EXPECT_EQ(TbResFileGetCurrent(), b);
    EXPECT_EQ(Item(500, 1), "from b");
    TbResFileSetCurrent(a);
    // Both files use ID 500, and the last lookup was item 1 of b's list. Walking on by ID alone
    // would give "b2", so the current file has to count in deciding whether the cached list still
    // applies.
    EXPECT_EQ(Item(500, 2), "a2");
    TbResFileSetCurrent(b);
    EXPECT_EQ(Item(500, 2), "b2");

    // Closing the file that held the cached list: the next file's list is read,
    // never the freed handle.
    TbResFileClose(b);
    TbResFileClose(a);
    OpenFile("c.rsrc", {List(500, {"from c"})});
    EXPECT_EQ(Item(500, 1), "from c");
}

TEST_F(IndexedStrings, DoubleByteDateOrder)
{
    OpenFile("app.rsrc", {List(kDateOrderList, {"m", "d", "y", "order", "five"}),
                          List(kDoubleByteDateList, {"month", "day", "year"})});
    uint8_t intl[12] = {};
    Handle settings = TbHandleNew(int32_t(sizeof intl));
    // Copies intl afresh at each call, so the test changes the settings just by writing bytes:
    // index 7 is the date order and index 9 the separator.
    gIndexedStringServices.IntlSettings = [&] {
        std::memcpy(*settings, intl, sizeof intl);
        return settings;
    };
    EXPECT_EQ(Item(kDateOrderList, 4), "order"); // single-byte systems read the list

    gIndexedStringServices.DoubleByteScript = [] { return true; };
    // Items 1 to 3 now come from kDoubleByteDateList and item 5 still from the plain list. Item 4
    // comes from neither: it is built from the settings, so order 1 with '/' gives "DD/MM/YY", and
    // an order above 5 gives nothing.
    EXPECT_EQ(Item(kDateOrderList, 1), "month");
    EXPECT_EQ(Item(kDateOrderList, 3), "year");
    EXPECT_EQ(Item(kDateOrderList, 5), "five");
    const std::pair<uint8_t, const char*> orders[] = {
        {0, "MM/DD/YY"}, {1, "DD/MM/YY"}, {2, "YY/MM/DD"}, {3, "MM/YY/DD"},
        {4, "DD/YY/MM"}, {5, "YY/DD/MM"}, {6, ""}, {255, ""},
    };
    intl[9] = '/';
    for (const auto& [order, expected] : orders) {
        intl[7] = order;
        EXPECT_EQ(Item(kDateOrderList, 4), expected) << int(order);
    }
    intl[7] = 1;
    intl[9] = '.';
    EXPECT_EQ(Item(kDateOrderList, 4), "DD.MM.YY");
    // Replaced before settings is disposed, so the lambda that returns that handle can no longer
    // be called.
    gIndexedStringServices.IntlSettings = [] { return Handle(nullptr); };
    EXPECT_EQ(Item(kDateOrderList, 4), "");
    TbHandleDispose(settings);
}

Items CommandWords(const std::string& yes, const std::string& no)
{
    // Item numbers start at 1, hence the - 1 below. Sizing by kFalseWordItem requires it to be no
    // smaller than kTrueWordItem; the items in between and before stay empty.
    Items items(kFalseWordItem);
    items[kTrueWordItem - 1] = yes;
    items[kFalseWordItem - 1] = no;
    return items;
}

TEST_F(IndexedStrings, BooleanWordsFollowTheCommandLanguage)
{
    OpenFile("app.rsrc", {List(kCommandListDefault, CommandWords("True", "False")),
                          List(kCommandListOther, CommandWords("Vrai", "Faux"))});
    Str255 out;
    BooleanToText(true, out);
    EXPECT_EQ(Text(out), "True");
    BooleanToText(false, out);
    EXPECT_EQ(Text(out), "False");

    // -1 is neither answer, so the 1 and the later 0 must have been written by the call.
    int16_t flag = -1;
    EXPECT_TRUE(TextToBoolean(PStr("True"), &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(TextToBoolean(PStr("False"), &flag));
    EXPECT_EQ(flag, 0);
    // Letter case is the comparison's to decide.
    EXPECT_FALSE(TextToBoolean(PStr("TRUE"), nullptr));
    int16_t modeSeen = -1;
    gIndexedStringServices.ComparePStringsIntl = [&](ConstStringPtr a, ConstStringPtr b, int16_t mode) -> int16_t {
        modeSeen = mode;
        // Equal lengths are settled first, so the loop cannot read past the end of the shorter
        // string.
        if (a[0] != b[0])
            return 1;
        for (int i = 1; i <= a[0]; ++i)
            if (std::tolower(a[i]) != std::tolower(b[i]))
                return 1;
        return 0;
    };
    EXPECT_TRUE(TextToBoolean(PStr("TRUE"), &flag));
    EXPECT_EQ(modeSeen, 1);
    // Only 80 characters are compared.
    EXPECT_FALSE(TextToBoolean(PStr("True" + std::string(100, ' ')), nullptr));

    SetCommandLanguageList(kCommandListOther);
    BooleanToText(true, out);
    EXPECT_EQ(Text(out), "Vrai");
    // The case-folding comparison is still installed, so "vrai" matches "Vrai" from the other
    // list.
    EXPECT_TRUE(TextToBoolean(PStr("vrai"), nullptr));
}

TEST_F(IndexedStrings, PluginCommandNamesComeFromThePluginsFileFirst)
{
    const std::string longName(100, 'x');
    const int16_t app = OpenFile("app.rsrc", {{{"THM#"_os, 7000}, ListBody({"chain one", "chain two"})}});
    const int16_t plugin = OpenFile("plugin.rsrc", {{{"THM#"_os, 7001}, ListBody({"Open", "Close", longName})}});
    TbResFileSetCurrent(app);
    // Entry 3 pairs the plug-in's file with list 7000, which only app.rsrc holds. app.rsrc was
    // opened first, so a search that starts at the plug-in's file still reaches it.
    std::map<int16_t, std::pair<int16_t, int16_t>> table = {{1, {plugin, 7001}}, {2, {kTbResNoFile, 7000}},
                                                             {3, {plugin, 7000}}};
    gIndexedStringServices.PluginEntry = [&](int16_t n, int16_t& file, int16_t& list) {
        auto it = table.find(n);
        if (it == table.end())
            return false;
        file = it->second.first;
        list = it->second.second;
        return true;
    };
    struct Case {
        int16_t plugin, command;
        std::string expected;
    };
    const Case cases[] = {
        {1, 2, "Close"},
        {1, 3, std::string(80, 'x')},
        {1, 4, ""},
        {1, 0, ""},
        {2, 1, "chain one"}, // no file of its own: the chain
        {3, 2, "chain two"}, // not in its own file: the chain from there
        {9, 1, ""},          // no such plug-in
    };
    for (const Case& c : cases) {
        Str255 out;
        PluginCommandName(out, c.plugin, c.command);
        EXPECT_EQ(Text(out), c.expected) << c.plugin << "/" << c.command;
        // Reading a name from the plug-in's own file must not leave that file current, so this is
        // checked after every row, the unknown plug-in included.
        EXPECT_EQ(TbResFileGetCurrent(), app);
    }
}

} // namespace
