/*
 * Checks how text order and the sorted name lists follow the chosen order setting. Most tests
 * write small order tables and string lists into a resource file on top of the chain, then load or
 * rebuild the tables and look at ranks, comparisons and indexes. The tables are process-wide and
 * don't follow the resources by themselves, so each change needs a load, select or build call
 * before it shows. A second fixture goes through the global initialisation with the shipped
 * resource files and a preferences file in a temporary folder.
 */
#include "app/CharacterOrder.h"

#include "app/GlobalInit.h"
#include "app/ToolboxStart.h"
#include "app/services/SettingsServices.h"
#include "framework/formats/FormatSettings.h"
#include "framework/text/TextCompare.h"
#include "support/resources/ResourceData.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Packs the values in host order, unlike StringList below, which writes its count high byte first.
Bytes Shorts(std::initializer_list<int16_t> values)
{
    Bytes out(values.size() * 2);
    size_t at = 0;
    for (int16_t v : values) {
        std::memcpy(out.data() + at, &v, 2);
        at += 2;
    }
    return out;
}

Bytes StringList(const std::vector<std::string>& items)
{
    Bytes out { uint8_t(items.size() >> 8), uint8_t(items.size()) };
    for (const std::string& s : items) {
        // The length is a single byte, so an item can have at most 255 characters.
        out.push_back(uint8_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// 'FON#': a count, then per entry an item number and a Pascal name padded to even.
Bytes Classification(const std::vector<int16_t>& items)
{
    Bytes out = Shorts({ int16_t(items.size()) });
    for (int16_t item : items) {
        const Bytes n = Shorts({ item });
        out.insert(out.end(), n.begin(), n.end());
        out.push_back(1);
        out.push_back('x');
        if (out.size() % 2)
            out.push_back(0);
    }
    return out;
}

// Gives 0 for equal texts, 1 when a comes after b and 2 when it comes before.
int16_t Order(const std::string& a, const std::string& b)
{
    return CompareTextIntl(reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()),
                           reinterpret_cast<const uint8_t*>(b.data()), int32_t(b.size()), kCompareOrder);
}

// Kept apart from the text after it: in a literal such as "\x8Echo" the c would be read as another
// hex digit.
const std::string kEAcute(1, char(0x8E));

// A resource file of its own on top of the chain.
class CharacterOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedStartup = SetStartupSettings(StartupSettings {});
        const std::string path = (dir / "Tables.RSR").string();
        TbResFileCreateByName(path);
        file = TbResFileOpenByName(path);
        ASSERT_NE(kTbResNoFile, file);
    }
    void TearDown() override
    {
        // The order of these steps matters. The name tables are built last, when the test's file
        // is off the chain and the saved settings are back, so nothing of the test stays in them.
        ClearOrderTables();
        ChooseNameTables(false);
        if (file != kTbResNoFile)
            TbResFileClose(file);
        SetStartupSettings(savedStartup);
        BuildNameTables();
    }
    void Add(ResType type, int16_t id, const Bytes& data)
    {
        Handle h = TbHandleNew(int32_t(data.size()));
        std::memcpy(*h, data.data(), data.size());
        TbResourceAdd(h, type, id, nullptr);
    }
    // The order table listing the characters from 255 down to 0.
    void AddReversedOrder(int16_t code, int16_t recordId, int16_t tableId)
    {
        Bytes table(256);
        // Position i names the character that ranks there. Loading inverts this into a rank per
        // character: 'a' is 97, stands at position 158 and so gets rank 158.
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = uint8_t(255 - i);
        Add("TRIC"_os, tableId, table);
        // The record ties an order code to the id of its table. A table id of 0 stands for the
        // system's order.
        Add("7QTR"_os, recordId, Shorts({ code, tableId, 0, 0 }));
    }
    testsupport::TempDir dir;
    int16_t file = kTbResNoFile;
    StartupSettings savedStartup;
};

TEST_F(CharacterOrderTest, LoadingASetInvertsItsOrderTable)
{
    AddReversedOrder(100, 1, 500);
    Add("7QTR"_os, 2, Shorts({ 200, 501, 0, 0 }));
    Add("TRIC"_os, 501, Bytes(100, 0)); // short
    Add("7QTR"_os, 3, Shorts({ 300, 0, 0, 0 }));

    struct Case {
        int16_t code;
        bool roman;
        bool loaded;
        int16_t record;
        bool systemOrder;
    };
    const Case cases[] = {
        { 100, true, true, 1, false },
        { 999, true, true, 1, false },     // no record has it: record 1
        { 0, true, false, 0, true },       // code 0: the set stays empty
        { 200, true, false, 0, true },     // its order table is short
        { 300, true, true, 3, true },      // no order table: the system's order
        { 100, false, false, 0, true },    // not the Roman script
    };
    // The cases load into the same set one after the other, so a refused load must also clear what
    // the one before left. Code 0 follows the successful 999 and still has to show record 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        StartupSettings s;
        s.systemScript = c.roman ? 0 : 1;
        s.doubleByte = !c.roman;
        SetStartupSettings(s);
        EXPECT_EQ(c.loaded, LoadOrderTables(c.code, false));
        const OrderTableSet& set = OrderTables(false);
        // The set keeps the code that was asked for: 999 stays 999 although the table comes from
        // record 1.
        EXPECT_EQ(c.loaded ? c.code : 0, set.code);
        EXPECT_EQ(c.record, set.recordId);
        EXPECT_EQ(c.systemOrder, set.systemOrder);
        if (c.loaded && !c.systemOrder) {
            EXPECT_EQ(255, set.rank[0]);
            EXPECT_EQ(0, set.rank[255]);
            EXPECT_EQ(255 - 'a', set.rank[uint8_t('a')]);
        }
    }
}

TEST_F(CharacterOrderTest, TheSetInForceOrdersTexts)
{
    AddReversedOrder(100, 5, 500);
    ASSERT_EQ(2, Order("a", "b"));
    // Set before the setting is written, so that it goes to a preferences file in the test's own
    // folder.
    SetSharedResourceFilePath((dir / "Prefs.RSR").string());
    ASSERT_EQ(noErr, WriteResourceShort("TRI2"_os, kInstallationOrderSetting, 100));
    // Writing the setting doesn't switch anything; this call reads it and loads the set.
    SelectOrderTables(false);
    EXPECT_EQ(100, CurrentOrderCode());
    EXPECT_TRUE(HasCustomCompareTables());
    EXPECT_EQ(1, Order("a", "b"));      // reversed
    // By their own ranks 'a' (158) would come before 'B' (189), giving 2. The upper-case forms
    // decide instead: 'A' has 190 and 'B' 189, so "a" comes after.
    EXPECT_EQ(1, Order("a", "B"));      // by the upper-case form first
    EXPECT_EQ(0, Order("abc", "abc"));

    ASSERT_EQ(noErr, WriteResourceShort("TRI2"_os, kInstallationOrderSetting, 0));
    SelectOrderTables(false);
    EXPECT_EQ(0, CurrentOrderCode());
    EXPECT_FALSE(HasCustomCompareTables());
    EXPECT_EQ(2, Order("a", "b"));
    CloseSharedResourceFile();
    SetSharedResourceFilePath({});
}

TEST_F(CharacterOrderTest, NameListsSortAndLeaveOut)
{
    Add("STR#"_os, 8, StringList({ "Zeta", "", "@hidden", "alpha", "Beta", kEAcute + "cho", "delta" }));
    Add("STR#"_os, 4, StringList({ "sin", "cos", "abs", "tan" }));
    Add("FON#"_os, 4, Classification({ 4, 2, 2, 9 }));  // 9 is no item
    Add("STR#"_os, 1008, StringList({ "two", "one" }));
    BuildNameTables();
    // Item numbers count from 1 and stand in name order: alpha, Beta, delta, écho, Zeta. The empty
    // name (2) and the one starting with @ (3) are left out, and é sorts with e.
    EXPECT_EQ((std::vector<int16_t> { 4, 5, 7, 6, 1 }), CommandNameIndex());
    // Only classified items are listed: cos (2) and tan (4). The repeated 2 counts once, and sin
    // and abs are missing because no entry names them.
    EXPECT_EQ((std::vector<int16_t> { 2, 4 }), FunctionNameIndex());
    EXPECT_TRUE(PunctuationByName().empty()); // the Roman script has none

    struct Lookup {
        std::string name;
        int16_t item;
    };
    const Lookup lookups[] = { { "BETA", 5 }, { "alpha", 4 }, { "Zeta", 1 }, { "zeta", 1 }, { kEAcute + "CHO", 6 },
                               { "hidden", 0 }, { "@hidden", 0 }, { "gamma", 0 }, { "", 0 }, { "Zetas", 0 } };
    // The lookup ignores case, also for é, and gives 0 when nothing matches. "Zetas" shows that a
    // name must match in full, and "@hidden" that an item left out can't be found either.
    for (const Lookup& l : lookups)
        EXPECT_EQ(l.item, FindCommandByName(reinterpret_cast<const uint8_t*>(l.name.data()), int32_t(l.name.size())))
            << l.name;

    // The second set of names, through the settings service.
    InstallCharacterOrder();
    gSettingsServices.ChooseCommandNameTables(true);
    EXPECT_EQ(1008, CommandNameList());
    // The index is rebuilt for the other list: "one" is item 2 and sorts before "two", item 1.
    EXPECT_EQ((std::vector<int16_t> { 2, 1 }), CommandNameIndex());
    EXPECT_EQ(2, FindCommandByName(reinterpret_cast<const uint8_t*>("one"), 3));
    gSettingsServices = SettingsServices {};
    GlobalInitHooksInUse() = GlobalInitHooks {};
}

TEST_F(CharacterOrderTest, APrecomputedListServesOnlyWhenSound)
{
    Add("STR#"_os, 8, StringList({ "c", "b", "a" }));
    struct Case {
        Bytes list;
        std::vector<int16_t> expected;
    };
    // Sorting the three names gives 3, 2, 1. The first list leaves out item 2, so a result of 3, 1
    // can only come from the list itself; the others must be dropped for a fresh sort.
    const Case cases[] = {
        { Shorts({ 2, 3, 1 }), { 3, 1 } },           // taken as it is
        { Shorts({ 2, 3, 4 }), { 3, 2, 1 } },        // item 4 is not in the list
        { Shorts({ 5, 3, 1 }), { 3, 2, 1 } },        // the count runs past the data
        { Shorts({ -1 }), { 3, 2, 1 } },
    };
    for (const Case& c : cases) {
        Add("TR2#"_os, 8, c.list);
        BuildNameTables();
        EXPECT_EQ(c.expected, CommandNameIndex());
        Handle h = TbResourceGet("TR2#"_os, 8);
        // Each case adds its list under the same id, so the old one has to go first or the next
        // build could find it. It is disposed only once it is detached from the file.
        TbResourceRemove(h);
        TbHandleDispose(h);
    }
}

TEST_F(CharacterOrderTest, OtherScriptsSortTheirPunctuationTwice)
{
    StartupSettings s;
    s.systemScript = 1;
    s.doubleByte = true;
    SetStartupSettings(s);
    Add("STR#"_os, 104, StringList({ "\x82\x60", "\x81\x40", "b", "\x81\x41" }));
    BuildNameTables();
    // By character code, a single byte counting as its own value: "b" is 0x62, then 0x8140, 0x8141
    // and 0x8260.
    EXPECT_EQ((std::vector<int16_t> { 3, 2, 4, 1 }), PunctuationByNumber());
    EXPECT_EQ(size_t(4), PunctuationByName().size());
}

TEST(CharacterTables, LetterTableKeepsLettersAndFoldsTheRest)
{
    BuildCharacterTables();
    const uint8_t* letters = LetterTable();
    EXPECT_EQ('a', letters[uint8_t('a')]);
    EXPECT_EQ('Z', letters[uint8_t('Z')]);
    EXPECT_EQ(0x8E, letters[0x8E]);        // é ranks among the letters
    EXPECT_EQ('1', letters[uint8_t('1')]);
    // Each byte maps either to itself or to its upper-case form, whichever characters count as
    // letters.
    for (int c = 0; c < 256; ++c)
        EXPECT_TRUE(letters[c] == c || letters[c] == UpperCaseTable()[c]) << c;
}

// The program's start: the global initialisation over the shipped resource files
// takes the installation's order from the user's preferences or the shipped default.
class CharacterOrderStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing file is reported
        // once and not as a row of wrong orders.
        if (!std::filesystem::exists(testsupport::ShareDir() / "Res7Q.RSR"))
            FAIL() << "Res7Q.RSR was not built";
        SetProgramShareFolder(testsupport::ShareDir().string());
        // The overlay and the preferences lie in the temporary folder, so a test neither reads nor
        // changes the settings of whoever runs it.
        SetProgramOverlayPath((user / "Res7Q.RSR").string());
        SetSharedResourceFilePath((user / "7QV6Prf.RSR").string());
        InstallCharacterOrder();
    }
    void TearDown() override
    {
        // The counterpart of GlobalInit in the test bodies. It comes first, while the paths and
        // hooks set up for the test are still in place.
        ReleaseGlobals();
        ClearOrderTables();
        CloseSharedResourceFile();
        SetSharedResourceFilePath({});
        SetProgramShareFolder("");
        SetProgramOverlayPath("");
        GlobalInitHooksInUse() = GlobalInitHooks {};
        gSettingsServices = SettingsServices {};
    }
    testsupport::TempDir user;
};

TEST_F(CharacterOrderStartTest, TheShippedDefaultIsTheSystemOrder)
{
    GlobalInit();
    EXPECT_EQ(kDefaultOrderCode, CurrentOrderCode());
    EXPECT_EQ(1, OrderTables(false).recordId);
    EXPECT_TRUE(OrderTables(false).systemOrder);
    EXPECT_FALSE(HasCustomCompareTables());
    EXPECT_EQ(2, Order(kEAcute, "f"));
}

TEST_F(CharacterOrderStartTest, TheUsersChoiceComesFromThePreferencesFile)
{
    // Written before GlobalInit, which picks the order once as it runs.
    ASSERT_EQ(noErr, WriteResourceShort("TRI2"_os, kInstallationOrderSetting, 17479));
    GlobalInit();
    EXPECT_EQ(17479, CurrentOrderCode());
    EXPECT_EQ(2, OrderTables(false).recordId);
    EXPECT_TRUE(HasCustomCompareTables());
    // With é at 142 and 'f' at 102, é comes last here; the system's order puts it before f.
    EXPECT_EQ(1, Order(kEAcute, "f")); // by code, é (0x8E) after f

    // A change of the setting is applied at once.
    ASSERT_EQ(noErr, WriteResourceShort("TRI2"_os, kInstallationOrderSetting, 17476));
    // GlobalInit isn't run again, so this call alone has to bring back the system's order.
    gSettingsServices.ReloadCharacterOrder(17476, 17476);
    EXPECT_EQ(kDefaultOrderCode, CurrentOrderCode());
    EXPECT_EQ(2, Order(kEAcute, "f"));
}

} // namespace
