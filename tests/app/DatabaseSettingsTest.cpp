/*
 * Checks how settings travel between the structure's resources, the dialog's string variables and
 * the services around them. Many tests write raw bytes or variables, save, close and reopen the
 * structure and then read back, so a value kept only in memory would be caught. Others place
 * recording lambdas in gSettingsServices and look at what reaches them. Conversions such as slider
 * positions, server names and address popups run from tables of cases. State outside the fixture,
 * such as the services and the form editor's options, is put back by the test that changed it.
 */
#include "app/DatabaseSettings.h"

#include "app/DialogArrays.h"
#include "app/services/NetworkServices.h"
#include "app/services/SettingsServices.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Fonts.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"

#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using dbtest::DatabaseFixture;

// "KEYS" becomes 0x4B455953, first character on top. The casts to uint8_t keep a character above
// 127 from spreading its sign into the higher bytes.
constexpr ResType Type(const char (&s)[5])
{
    return ResType(uint8_t(s[0])) << 24 | ResType(uint8_t(s[1])) << 16 | ResType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

TEST(DatabaseSettingsSliders, PositionsAndMinutesMapByPieces)
{
    // The scale gets coarser as it goes up: positions 10 to 19 cover 5 to 14 minutes, 20 to 30
    // cover 15 to 30, and 40 stands for 60. The upper values fit 144 minutes a step: 49 is 60 + 9
    // * 144 = 1356 and 50 is 1500. From 50 on the answer is "never", and 60 still gives 1500.
    struct Case {
        int32_t position;
        int32_t minutes;
        bool never;
    } cases[] = {
        { 0, 1, false },  { 9, 4, false },      { 10, 5, false },   { 19, 14, false }, { 20, 15, false },
        { 30, 30, false }, { 40, 60, false },   { 49, 1356, false }, { 50, 1500, true }, { 60, 1500, true },
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves the flag untouched
        // fails.
        bool never = !c.never;
        EXPECT_EQ(SliderToMinutes(c.position, never), c.minutes) << c.position;
        EXPECT_EQ(never, c.never) << c.position;
    }
    // The way back takes the flag as well: 0 minutes with "never" set goes to position 50, while 1
    // minute without it goes to 0.
    struct Back {
        int32_t minutes;
        bool never;
        int32_t position;
    } backs[] = { { 2, false, 2 }, { 60, false, 40 }, { 1, false, 0 }, { 14, false, 19 }, { 15, false, 20 },
                  { 30, false, 30 }, { 0, true, 50 } };
    for (const Back& b : backs)
        EXPECT_EQ(MinutesToSlider(b.minutes, b.never), b.position) << b.minutes;
}

TEST(DatabaseSettingsNames, TheServerNameComesFromTheStructureFile)
{
    // The extension is dropped in upper or lower case, a name without one is kept whole, and the
    // result is cut to 29 characters, which ends the long name at "na".
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        { "/d/Sales.7QB", "Sales" },
        { "/d/sales.7qb", "sales" },
        { "/d/Orders", "Orders" },
        { "/d/An extremely long database name.7QB", "An extremely long database na" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerNameFromStructure(c.path), c.name) << c.path;
}

class DatabaseSettingsTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // The file name matters: the publication test expects the server name "Sales" to be
        // derived from it.
        m_path = MakeStructure("Sales.7QB");
    }

    void Write(const char (&type)[5], int16_t id, const void* bytes, int32_t length)
    {
        CallWithStructureResFile([&] { WriteResourceData(Type(type), id, bytes, length, true); });
    }

    // Closes the structure and opens it again, as the next session would.
    void Reopen()
    {
        LeastCloseStructure();
        // A failed ASSERT in a helper returns from the helper alone, so the calling test carries
        // on and reports its own failures after this one.
        ASSERT_TRUE(LeastOpenStructure(m_path));
    }

    std::string m_path;
};

TEST_F(DatabaseSettingsTest, ShortcutKeysKeepOnlyCommandShiftAndOption)
{
    // No 'KEYS' resource has been written yet, so this is the default.
    EXPECT_EQ(ReadShortcutKeys().acceptKey, 0x4C03) << "the built-in Enter";
    // Three pairs of key and modifiers, in the order add subrecord, accept, cancel. The bit 4096
    // is filtered out on reading: 4096 | 256 comes back as 256 and 2048 | 4096 as 2048, while
    // 0x0300 (256 and 512) passes unchanged.
    const uint16_t record[6] = { 0x2C2F, 0x0300, 0x4C03, 4096 | 256, 0x3500 | 27, 2048 | 4096 };
    Write("KEYS", -1, record, sizeof record);
    ShortcutKeys keys = ReadShortcutKeys();
    EXPECT_EQ(keys.addSubrecordModifiers, 0x0300);
    EXPECT_EQ(keys.acceptModifiers, 256);
    EXPECT_EQ(keys.cancelModifiers, 2048);
    keys.acceptKey = 0x2400 | 13;
    ASSERT_EQ(SaveShortcutKeys(keys), noErr);
    Reopen();
    EXPECT_EQ(ReadShortcutKeys().acceptKey, 0x240D);
    EXPECT_EQ(ReadShortcutKeys().cancelModifiers, 2048);
}

TEST_F(DatabaseSettingsTest, AddressRulesNeedWholeEntries)
{
    EXPECT_TRUE(ReadAddressRules().empty());
    // The default is a single rule whose sign is '+' and whose pattern is "*", shown together as
    // "+*".
    ASSERT_EQ(WriteDefaultAddressRules(), noErr);
    std::vector<AddressRule> rules = ReadAddressRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(AddressRuleTexts(rules), std::vector<std::string> { "+*" });

    // The second pattern is 40 characters long and comes back with 31, so an overlong pattern is
    // shortened and does not make the save fail.
    ASSERT_EQ(SaveAddressRules({ { '-', "10.0.0.*" }, { '+', std::string(40, '1') } }), noErr);
    Reopen();
    rules = ReadAddressRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].rule, '-');
    EXPECT_EQ(rules[1].pattern.size(), 31u);

    // The record replaces the two rules just saved. Although it starts with a valid sign, its
    // length does not divide into whole entries, and the whole record is refused instead of
    // keeping the part that fits.
    std::vector<uint8_t> odd(35, 0);
    odd[0] = '+';
    Write("ALDN", -1, odd.data(), int32_t(odd.size()));
    EXPECT_TRUE(ReadAddressRules().empty()) << "35 bytes are no rules";
}

TEST_F(DatabaseSettingsTest, FontsOfAnOlderFormatAreScaled)
{
    // The words are a font with its regular and large size, a second font with its size, and the
    // format level, here 0. Sizes grow by a third: 9 becomes 12, 12 becomes 16, and 10 becomes 13
    // with the fraction dropped. Both font numbers come back as 1.
    const int16_t old[6] = { 3, 9, 12, 4, 10, 0 };
    Write("xfon", 0, old, sizeof old);
    FontSettings fonts = LoadFontSettings();
    EXPECT_EQ(fonts.defaultFont, 1);
    EXPECT_EQ(fonts.secondFont, 1);
    EXPECT_EQ(fonts.regularSize, 12);
    EXPECT_EQ(fonts.largeSize, 16);
    EXPECT_EQ(fonts.secondSize, 13);
    // Saving also stores the new level. If it did not, the reload would scale 16 once more and the
    // last check would fail.
    ASSERT_EQ(SaveFontSettings(fonts), noErr);
    Reopen();
    // Saved at the current level, they are not scaled again.
    EXPECT_EQ(LoadFontSettings().largeSize, 16);
}

TEST_F(DatabaseSettingsTest, PublicationNamesAndStylesAreCreatedWhenMissing)
{
    // These reads have a side effect: what is missing is created with its default. After the
    // reopen the resources are found in the file although nothing here saved them explicitly.
    EXPECT_EQ(ReadServerName(m_path), "Sales");
    EXPECT_EQ(ReadPublicationName(), "7Q Server");
    EXPECT_EQ(ReadPublicationOption(), 1);
    EXPECT_TRUE(ReadStyleEntries().empty());
    Reopen();
    Str255 stored = { 0 };
    EXPECT_EQ(ReadResourcePString(Type("SENM"), -1, stored), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stored + 1), stored[0]), "Sales");
    EXPECT_EQ(ReadResourcePString(Type("PBNM"), -1, stored), noErr);
    // An empty style list is still a stored record, two bytes long.
    EXPECT_EQ(PseudoGetResourceSize(Type("ST7Q"), 0), 2);

    // Names are cut to 29 characters and texts to 79. An entry with an empty text is kept.
    ASSERT_EQ(SaveStyleEntries({ { std::string(40, 'n'), std::string(90, 't') }, { "Plain", "" } }), noErr);
    Reopen();
    const std::vector<StyleEntry> styles = ReadStyleEntries();
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(styles[0].name.size(), 29u);
    EXPECT_EQ(styles[0].text.size(), 79u);
    EXPECT_EQ(styles[1].name, "Plain");
}

TEST_F(DatabaseSettingsTest, TheDialogsValuesGoToTheirResourcesAndBack)
{
    std::vector<uint8_t> prefs(78, 0);
    // 15 minutes * 60 seconds * 60 ticks. The value is copied in as raw bytes at offset 44, in
    // host order.
    const int32_t fifteenMinutes = 54000;
    std::memcpy(prefs.data() + 44, &fifteenMinutes, 4);
    // A value other than 0, so that the 0 found after saving shows that this byte was really
    // rewritten.
    prefs[6] = 9;
    Write("PR7Q", 0, prefs.data(), int32_t(prefs.size()));

    DialogVariables v;
    LoadSettingsVariables(v);
    EXPECT_EQ(v["autosave"], "15") << "ticks shown as minutes";
    // This and the next four values have no resource behind them in the new structure and are the
    // defaults.
    EXPECT_EQ(v["cachemem"], "100");
    EXPECT_EQ(v["timeout"], "2");
    EXPECT_EQ(v["xtimeout"], "2");
    EXPECT_EQ(v["afgenmode"], "2");
    EXPECT_EQ(v["xcompmode"], "1");

    v["autosave"] = "30";
    v["cachemem"] = "64";
    // This is a slider position, not a duration: position 40 means 60 minutes, and 60 is what the
    // 'tim!' resource holds below. The autosave field, by contrast, is typed in minutes and stored
    // in ticks.
    v["xtimeout"] = "40";
    v["xcompmode"] = "3";
    v["temploc"] = "";
    v["u_tempuser"] = "1";
    SaveSettingsVariables(v);
    Reopen();
    uint8_t back[78] = {};
    ASSERT_EQ(ReadResourceData(Type("PR7Q"), 0, back, 78, true), noErr);
    int32_t ticks;
    std::memcpy(&ticks, back + 44, 4);
    EXPECT_EQ(ticks, 30 * 3600);
    EXPECT_EQ(back[6], 0);
    // The dialog counts in megabytes and the resource in bytes, so 64 is stored as 67108864.
    EXPECT_EQ(ReadResourceLong(Type("mem!"), -2, 0), 64 * 1024 * 1024);
    EXPECT_EQ(ReadResourceLong(Type("tim!"), 0, 0), 60);
    EXPECT_EQ(ReadResourceShort(Type("DICS"), -1, 0), 130);
    // The fallback is 9, so reading 0 means that a 0 was actually stored and the resource is not
    // just absent.
    EXPECT_EQ(ReadResourceLong(Type("tmpm"), -1, 9), 0) << "an empty folder is not the user's choice";
}

TEST_F(DatabaseSettingsTest, TheUserPopupListsLiveUsersOfBothSets)
{
    Users().AddUser(0, "Designer", "d");
    Users().AddUser(0, "Administrator", "a");
    Users().AddUser(0, "Ann", "x");
    // Eve goes into the other set of users. Her number is -11, as the first case shows, while the
    // first three users are 1, 2 and 3.
    Users().AddUser(1, "Eve", "x");
    ASSERT_EQ(Users().Save(), noErr);
    // The deletion is made with the Designer's token. Ann, user 3, must then be missing from every
    // list below.
    BecomeUser(1);
    ASSERT_EQ(TheSecurityManager()->DeleteUser(3), noErr);
    // The selected item counts from 1, with "None" taking the first place when it is present. The
    // third case asks for the deleted user 3: she has no item, so the popup falls back to the
    // first one, Designer.
    struct Case {
        int16_t current;
        bool withoutNone;
        std::vector<std::string> items;
        int32_t selected;
    } cases[] = {
        { -11, false, { "None", "Designer", "Administrator", "Eve" }, 4 },
        { 0, false, { "None", "Designer", "Administrator", "Eve" }, 1 },
        { 3, true, { "Designer", "Administrator", "Eve" }, 1 },
        { 2, true, { "Designer", "Administrator", "Eve" }, 2 },
    };
    for (const Case& c : cases) {
        const UserPopup popup = FillUserPopup(c.current, c.withoutNone);
        EXPECT_EQ(popup.items, c.items) << c.current;
        EXPECT_EQ(popup.selected, c.selected) << c.current;
        // Turning the selection back into a user returns the number that went in, including -11
        // and 0. Only the deleted user 3 comes back as 1, because the fallback item was selected.
        EXPECT_EQ(UserFromPopup(popup, popup.selected), c.current == 3 ? 1 : c.current);
    }
}

TEST_F(DatabaseSettingsTest, TheMethodEditorPageMovesStylesAndIndentation)
{
    // The method editor's settings as a recording fake.
    struct Recorded {
        std::array<SyntaxStyle, kSyntaxKinds> styles {};
        int16_t indentation = 20;
        int32_t refreshes = 0;
    };
    // Static storage lets the lambdas reach the record without a capture. It also outlives the
    // test, hence the reset on the next line for runs that repeat the test in one process.
    static Recorded recorded;
    recorded = Recorded {};
    // The fixture does not reset gSettingsServices, so the copy is put back at the end. The checks
    // in between are all EXPECT, since a fatal one would return before that.
    const SettingsServices saved = gSettingsServices;
    gSettingsServices.GetSyntaxStyle = [](int kind) { return recorded.styles[size_t(kind)]; };
    gSettingsServices.SetSyntaxStyle = [](int kind, const SyntaxStyle& s) { recorded.styles[size_t(kind)] = s; };
    gSettingsServices.GetIndentation = [] { return recorded.indentation; };
    gSettingsServices.SetIndentation = [](int16_t v) { recorded.indentation = v; };
    gSettingsServices.RefreshMethodEditors = [] { ++recorded.refreshes; };
    DialogVariables v;
    // The page's kind counts from 1 and the service's from 0: kind 3 here is styles[2] below.
    LoadMethodEditorPage(v, 3);
    EXPECT_EQ(v["cbME_Face404"], "1") << "plain";
    EXPECT_EQ(v["vME_Indentation"], "20");
    // The box is changed first and the click reported afterwards, because the handler works on the
    // state after the click. Ticking a style clears "plain", and ticking "plain" further down
    // clears the five styles.
    v["cbME_Face405"] = "1";
    MethodEditorStyleClicked(v, "cbME_Face405");
    EXPECT_EQ(v["cbME_Face404"], "0");
    v["cbME_Face407"] = "1";
    v["vME_Color"] = "6";
    // The leading number is used and the rest of the text ignored, giving 25.
    v["vME_Indentation"] = "25 points";
    SaveMethodEditorPage(v, 3);
    // Box 405 supplies bit 0 and box 407 bit 2. The colour popup counts from 1, so item 6 is
    // stored as 5.
    EXPECT_EQ(recorded.styles[2].style, 0b101);
    EXPECT_EQ(recorded.styles[2].colour, 5);
    EXPECT_EQ(recorded.indentation, 25);
    EXPECT_EQ(recorded.refreshes, 1);
    v["cbME_Face404"] = "1";
    MethodEditorStyleClicked(v, "cbME_Face404");
    for (const char* box : { "cbME_Face405", "cbME_Face406", "cbME_Face407", "cbME_Face408", "cbME_Face409" })
        EXPECT_EQ(v[box], "0") << box;
    gSettingsServices = saved;
}

TEST_F(DatabaseSettingsTest, ChangedOrderTablesAreReloadedAndModuleStylesKept)
{
    static std::vector<std::pair<int16_t, int16_t>> reloads;
    reloads.clear();
    const SettingsServices saved = gSettingsServices;
    gSettingsServices.ReloadCharacterOrder = [](int16_t a, int16_t b) { reloads.emplace_back(a, b); };
    DialogVariables v;
    LoadSettingsVariables(v);
    // Saving exactly what was loaded must not reload anything, as a reload is triggered by a
    // changed value and not by the save itself.
    SaveSettingsVariables(v);
    EXPECT_TRUE(reloads.empty()) << "nothing changed";
    v["xtricresbase"] = "1234";
    SaveSettingsVariables(v);
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0].second, 1234);

    // With every object reported in state 1 the save is refused with an error, and the list read
    // afterwards is still empty.
    gSettingsServices.ObjectState = [](uint32_t, int16_t) -> int16_t { return 1; };
    EXPECT_NE(SaveStyleEntries({ { "Bold", "" } }), noErr);
    gSettingsServices = saved;
    EXPECT_TRUE(ReadStyleEntries().empty());
}

TEST_F(DatabaseSettingsTest, ThePreferencesRecordsFieldsAreTheDialogsBoxes)
{
    std::vector<uint8_t> prefs(78, 0);
    // The flag word sits at offset 2 of the record. Of its four bits, 0x0002 and 0x0004 belong to
    // boxes that stay as they are, and the changes made further down clear the other two.
    const uint16_t flags = 0x0002 | 0x0004 | 0x0400 | 0x8000;
    std::memcpy(prefs.data() + 2, &flags, 2);
    prefs[7] = 1;
    prefs[73] = 2;
    const int16_t port = 8080;
    std::memcpy(prefs.data() + 68, &port, 2);
    Write("PR7Q", 0, prefs.data(), int32_t(prefs.size()));
    DialogVariables v;
    LoadSettingsVariables(v);
    struct Case {
        const char* variable;
        const char* value;
    } cases[] = {
        { "cbCanChangePassword", "1" }, { "cbUseGroupsForRadioButtons", "0" }, { "cbReloadFormWhilePrinting", "1" },
        { "p_flow", "1" },              { "p_nodefault", "0" },               { "vStartup", "3" },
        { "blistuser", "0" },           { "cbCompatibleDialog", "1" },        { "hd_pat", "1" },
        { "hd_frame", "0" },            { "TCPport", "8080" },                { "i_number", "1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(v[c.variable], c.value) << c.variable;

    // The boxes do not all follow their stored bits: "blistuser" shows 0 for this record and some
    // others show 1. Setting it to 1, "p_flow" to 0 and "vStartup" to 1 together clears 0x0400,
    // 0x8000 and byte 7.
    v["xstructpriv"] = "-1";
    v["blistuser"] = "1";
    v["p_flow"] = "0";
    v["vStartup"] = "1";
    SaveSettingsVariables(v);
    Reopen();
    uint8_t back[78] = {};
    ASSERT_EQ(ReadResourceData(Type("PR7Q"), 0, back, 78, true), noErr);
    int32_t group;
    std::memcpy(&group, back + 48, 4);
    EXPECT_EQ(group, -1) << "four bytes, sign-extended";
    EXPECT_EQ(back[7], 0);
    uint16_t saved;
    std::memcpy(&saved, back + 2, 2);
    EXPECT_EQ(saved, 0x0002 | 0x0004);
}

} // namespace

// --- Fonts ---

TEST_F(DatabaseSettingsTest, FontPopupItemsMapToFontsBothWays)
{
    const std::vector<std::string> items = FontPopupItems();
    ASSERT_GT(items.size(), 3u);
    EXPECT_EQ(items[0], "System font");
    EXPECT_EQ(items[1], "Application font");
    Str255 monaco = { 0 };
    // The name is asked from the font manager rather than spelled out, so the test follows
    // whatever name the font carries there.
    TbFontGetName(kTbFontMonaco, monaco);
    const std::string monacoName(reinterpret_cast<char*>(monaco + 1), monaco[0]);
    const auto at = std::find(items.begin(), items.end(), monacoName);
    ASSERT_NE(at, items.end());
    const int32_t monacoItem = int32_t(at - items.begin()) + 1;

    // Items count from 1. A font number that has no entry in the list, such as 31000, shows the
    // system font, item 1.
    struct ToItem {
        int16_t font;
        int32_t item;
    } toItems[] = { { 0, 1 }, { 1, 2 }, { kTbFontMonaco, monacoItem }, { 31000, 1 } };
    for (const ToItem& c : toItems)
        EXPECT_EQ(FontToPopupItem(c.font, items), c.item) << c.font;

    // The last argument, 22, is the font to keep. Items 0, -3 and one past the end all return it,
    // so an invalid selection changes nothing.
    struct ToFont {
        int32_t item;
        int16_t font;
    } toFonts[] = { { 1, 0 }, { 2, 1 }, { monacoItem, kTbFontMonaco }, { 0, 22 }, { -3, 22 },
                    { int32_t(items.size()) + 1, 22 } };
    for (const ToFont& c : toFonts)
        EXPECT_EQ(PopupItemToFont(items, c.item, 22), c.font) << c.item;
    // A name that no font has keeps the current font.
    EXPECT_EQ(PopupItemToFont({ "a", "b", "No such face" }, 3, 22), 22);
    // The name is found whatever its case.
    std::string upper = monacoName;
    // toupper is undefined for negative values other than EOF, which a plain char above 127 could
    // be; hence the cast.
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(FontToPopupItem(kTbFontMonaco, { "x", "y", upper }), 3);
}

TEST_F(DatabaseSettingsTest, TheFontPageIsSavedReadBackAndApplied)
{
    DialogVariables v;
    LoadFontPage(v);
    EXPECT_EQ(v["xdeffont"], "1");
    EXPECT_EQ(v["regulsize"], "9");
    const std::vector<std::string> items = SplitDialogArray(v["xdeffont.items"]);
    Str255 monaco = { 0 };
    TbFontGetName(kTbFontMonaco, monaco);
    const auto at = std::find(items.begin(), items.end(), std::string(reinterpret_cast<char*>(monaco + 1), monaco[0]));
    ASSERT_NE(at, items.end());
    // The iterator distance counts from 0 and the popup from 1.
    v["xdeffont"] = std::to_string(at - items.begin() + 1);
    v["regulsize"] = "24";
    v["largesize"] = "0"; // not a size: the stored one stays
    SaveFontPage(v);
    // Saving the page also applies it, so this is the line height at size 24. It is taken before
    // the structure is closed and compared below with the height at size 9.
    const int16_t large = CurrentFontLineHeights().regular;
    Reopen();
    const FontSettings fonts = LoadFontSettings();
    EXPECT_EQ(fonts.defaultFont, kTbFontMonaco);
    EXPECT_EQ(fonts.regularSize, 24);
    EXPECT_EQ(fonts.largeSize, 12);
    // The line height follows the size it is drawn at.
    FontSettings small = fonts;
    small.regularSize = 9;
    // Applied without being saved: the heights change at once, and the stored size stays 24.
    ApplyFontSettings(small);
    EXPECT_GT(CurrentFontLineHeights().regular, 0);
    EXPECT_GT(large, CurrentFontLineHeights().regular);
    EXPECT_GT(CurrentFontLineHeights().second, 0);
}

// --- The user-environment record ---

TEST_F(DatabaseSettingsTest, TheUserEnvironmentRecordTakesTheDatabasesSettings)
{
    // Without settings of the database: the program's 'CUST' 0 and its own keys.
    ASSERT_TRUE(FillUserEnvironmentRecord());
    ASSERT_NE(PreferencesBlock(), nullptr);
    EXPECT_EQ(TbHandleGetSize(PreferencesBlock()), kPreferencesSize);
    EXPECT_EQ(UserEnvironmentWord(kEnvironmentShowCustomWord), 1);
    // The six words from kEnvironmentKeysWord on follow the order of the 'KEYS' record, so +2 is
    // the accept key and +4 the cancel key.
    EXPECT_EQ(uint16_t(UserEnvironmentWord(kEnvironmentKeysWord + 2)), 0x4C03) << "Enter accepts";
    EXPECT_EQ(uint16_t(UserEnvironmentWord(kEnvironmentKeysWord + 4)), 0x351B) << "Escape cancels";

    // The two bytes work in opposite directions. A 0 in 'SHCW' turns the custom display off, while
    // a 1 in 'PRPG' turns print progress off, which is why ticking "bPrintProgress" later makes
    // its word 0.
    const uint8_t off = 0, progressOff = 1;
    const int16_t compare = 128;
    Write("SHCW", -1, &off, 1);
    Write("PRPG", -1, &progressOff, 1);
    Write("DICS", -1, &compare, 2);
    const uint16_t keys[6] = { 0x2C2F, 256, 0x2400 | 13, 512, 0x3500 | 27, 2048 };
    Write("KEYS", -1, keys, sizeof keys);
    Reopen();
    // Resources written directly do not go through the save functions, so the record is filled
    // again after the reopen.
    ASSERT_TRUE(FillUserEnvironmentRecord());
    EXPECT_EQ(UserEnvironmentWord(kEnvironmentShowCustomWord), 0);
    EXPECT_EQ(UserEnvironmentWord(kEnvironmentPrintProgressWord), 1);
    EXPECT_EQ(UserEnvironmentWord(kEnvironmentCompareWord), 128);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uint16_t(UserEnvironmentWord(kEnvironmentKeysWord + i)), keys[i]) << i;

    // Saved settings reach the record at once.
    ShortcutKeys changed = ReadShortcutKeys();
    changed.cancelKey = 0x3300 | 8;
    ASSERT_EQ(SaveShortcutKeys(changed), noErr);
    // No refill comes before this check: 0x3300 | 8 has to be in the record as soon as
    // SaveShortcutKeys returns.
    EXPECT_EQ(uint16_t(UserEnvironmentWord(kEnvironmentKeysWord + 4)), 0x3308);
    SaveSettingsVariables({ { "xcompmode", "3" }, { "bPrintProgress", "1" }, { "bShowCust", "1" } });
    EXPECT_EQ(UserEnvironmentWord(kEnvironmentCompareWord), 130);
    EXPECT_EQ(UserEnvironmentWord(kEnvironmentPrintProgressWord), 0);
    EXPECT_EQ(UserEnvironmentWord(kEnvironmentShowCustomWord), 1);
    DisposePreferencesBlock();
}

// --- The form editor page ---

TEST_F(DatabaseSettingsTest, TheFormEditorPageMovesTheEditorsOptions)
{
    // The editor object is shared by the whole process, so it is reset here and again at the end,
    // whatever earlier tests did to it.
    TheLeastFormEditor() = LeastFormEditor {};
    DialogVariables v;
    LoadFormEditorPage(v);
    EXPECT_EQ(v["fe_autoMagnet"], "1");
    EXPECT_EQ(v["vfe_color"], "1");
    EXPECT_EQ(v["fe_affichage_7"], "1");
    v["fe_autoMagnet"] = "0";
    // Popup items count from 1 and the stored colour from 0, so 5 becomes 4. The display boxes
    // shift the same way: "fe_affichage_3" is display[2], and its neighbour display[3] has to stay
    // on.
    v["vfe_color"] = "5";
    v["fe_pas_deplacement"] = "0"; // a step that moves nothing becomes 1
    v["fe_affichage_3"] = "0";
    v["defaut_shield"] = "2";
    SaveFormEditorPage(v);
    const FormEditorOptions& o = TheLeastFormEditor().options;
    EXPECT_FALSE(o.magneticAnchors);
    EXPECT_EQ(o.gridColour, 4);
    EXPECT_EQ(o.step, 1);
    EXPECT_FALSE(o.display[2]);
    EXPECT_TRUE(o.display[3]);
    EXPECT_EQ(o.defaultShield, 2);
    EXPECT_EQ(TheLeastFormEditor().refreshes, 1);
    // A new set of variables, so the values can come only from the editor's options and not from
    // the first load.
    DialogVariables again;
    LoadFormEditorPage(again);
    EXPECT_EQ(again["fe_affichage_3"], "0");
    EXPECT_EQ(again["vfe_color"], "5");
    TheLeastFormEditor() = LeastFormEditor {};
}

// --- Network ---

TEST(DatabaseSettingsAddresses, ThePopupListsAnyAddressThenTheMachines)
{
    const std::vector<uint32_t> machine = { 0x7F000001, 0x0A000005 };
    struct Case {
        uint32_t current;
        int32_t selected;
    } cases[] = { { 0, 1 }, { 0x7F000001, 2 }, { 0x0A000005, 3 }, { 0xC0A80001, 1 } };
    for (const Case& c : cases) {
        const AddressPopup popup = FillAddressPopup(c.current, machine);
        ASSERT_EQ(popup.items.size(), 3u);
        EXPECT_EQ(popup.items[1], "127.0.0.1");
        EXPECT_EQ(popup.items[2], "10.0.0.5");
        EXPECT_EQ(popup.selected, c.selected) << c.current;
    }
    const AddressPopup popup = FillAddressPopup(0, machine);
    // Item 1 and each number outside the list give address 0, which means any address. A missing
    // selection therefore never picks one of the machine's addresses.
    for (auto [item, address] : std::vector<std::pair<int32_t, uint32_t>> {
             { 1, 0 }, { 2, 0x7F000001 }, { 3, 0x0A000005 }, { 4, 0 }, { 0, 0 }, { -1, 0 } })
        EXPECT_EQ(SelectedAddress(popup, item), address) << item;

    DialogVariables v { { "ipaddr0", "10" } };
    // Choosing any address empties and disables the four number boxes, and choosing one address
    // enables them again.
    WebAddressChoiceClicked(v, "rweb_anyip");
    EXPECT_EQ(v["ipaddr0"], "");
    EXPECT_EQ(v["ipaddr3.enabled"], "0");
    WebAddressChoiceClicked(v, "rweb_oneip");
    EXPECT_EQ(v["ipaddr1.enabled"], "1");
}

TEST_F(DatabaseSettingsTest, TheFirstItemOfTheAddressPopupIsTheProgramsText)
{
    // This check needs the fixture, as the text comes from the program files that SetUp opens. The
    // addresses are those of the machine running the test.
    const AddressPopup popup = FillAddressPopup(0, gNetworkServices.LocalAddresses());
    EXPECT_EQ(popup.items[0], "Any address");
    // The loopback interface is up on every machine the tests run on.
    EXPECT_NE(std::find(popup.items.begin(), popup.items.end(), "127.0.0.1"), popup.items.end());
}

TEST(DatabaseSettingsNetworkName, TheSelectedNameComesFromTheNetworkDocument)
{
    // The reader takes no path, so the test has to put its document exactly where the program
    // looks for it, and removes it again at the end.
    const std::string path = NetworkSettingsDocumentPath();
    ASSERT_FALSE(path.empty());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    struct Case {
        const char* what;
        const char* content; // null: no file
        int32_t result;
        const char* name;
    } cases[] = {
        { "no document", nullptr, -1, "" },
        { "a name", "<?xml version=\"1.0\"?><Network><SelectName>Office &amp; lab</SelectName></Network>", 0,
          "Office & lab" },
        { "no such element", "<Network><Other>x</Other></Network>", -1, "" },
        { "another root", "<Settings><SelectName>x</SelectName></Settings>", -1, "" },
        { "an empty name", "<Network><SelectName/></Network>", -1, "" },
        { "not XML", "<Network><SelectName>x</Network>", -1, "" },
        { "a document type", "<!DOCTYPE Network [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                             "<Network><SelectName>&e;</SelectName></Network>", -1, "" },
    };
    for (const Case& c : cases) {
        // Removed in each round, so that the case without content really runs without a file and
        // not with the previous one.
        std::filesystem::remove(path);
        // The stream is a temporary that closes at the end of the statement, so the content is on
        // disk before it is read.
        if (c.content)
            std::ofstream(path) << c.content;
        // A failed read must clear the caller's string as well as return -1. The old text would
        // show up in the comparison if it were left in place.
        std::string name = "stale";
        EXPECT_EQ(ReadSelectedNetworkName(name), c.result) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
    }
    std::filesystem::remove(path);
}

// --- The web pages ---

// The pages show what the web server's settings hold and hand changes back to it;
// the web server's own values, defaults and limits are tested with it
// (tests/net/web/WebSettingsTest.cpp). Here a recording web server stands in.
struct RecordingWebServer {
    // Keyed by resource type and id. Reading a pair that was never set goes through operator[] and
    // gives 0, or an empty text in the map below.
    std::map<std::pair<uint32_t, int16_t>, int32_t> numbers;
    std::map<std::pair<uint32_t, int16_t>, std::string> texts;
    bool keep = true;
    uint32_t address = 0;
    int loads = 0, saves = 0;

    void Install()
    {
        // The lambdas hold this object's address, so it must stay where it is and live as long as
        // the services are used.
        SettingsServices& s = gSettingsServices;
        s.LoadWebSettings = [this] { ++loads; };
        s.SaveWebSettings = [this] { ++saves; };
        s.GetWebNumber = [this](uint32_t t, int16_t id) { return numbers[{ t, id }]; };
        s.SetWebNumber = [this](uint32_t t, int16_t id, int32_t v) { numbers[{ t, id }] = v; };
        s.GetWebText = [this](uint32_t t, int16_t id) { return texts[{ t, id }]; };
        s.SetWebText = [this](uint32_t t, int16_t id, const std::string& v) { texts[{ t, id }] = v; };
        s.GetWebContextMode = [this] { return keep; };
        s.SetWebContextMode = [this](bool k) { keep = k; };
        s.GetListeningAddress = [this] { return address; };
        s.SetListeningAddress = [this](uint32_t a) { address = a; };
    }
    // Restoring in the destructor also covers a test that a fatal check ends early.
    ~RecordingWebServer() { gSettingsServices = SettingsServices {}; }
};

TEST_F(DatabaseSettingsTest, TheWebPagesShowAndHandBackTheServersValues)
{
    RecordingWebServer server;
    server.Install();
    // Bytes here, kilobytes on the page: 524288 / 1024 = 512. On the way back, 2048 is multiplied
    // by 1024 again.
    server.numbers[{ Type("wpgc"), -1 }] = 524288;
    server.numbers[{ Type("tim!"), -1 }] = kNeverTicks;
    server.numbers[{ Type("wprs"), -3 }] = 100;
    server.texts[{ Type("hmpg"), -1 }] = "index.html";
    // The page asks the opposite question, so keeping contexts switched off appears as
    // "WebNoContext" = 1.
    server.keep = false;
    server.address = 0x7F000001;
    DialogVariables v;
    LoadWebPages(v);
    EXPECT_EQ(server.loads, 1);
    struct Case {
        const char* variable;
        const char* value;
    } shown[] = {
        { "WebHomePage", "index.html" }, { "WebCache", "512" },    { "WebMaxTasks", "100" },
        { "xtimeoutw", "50" },           { "WebNoContext", "1" }, { "ipaddrlist", "2" }, // 127.0.0.1 selected
    };
    for (const Case& c : shown)
        EXPECT_EQ(v[c.variable], c.value) << c.variable;

    v["WebHomePage"] = "start.htm";
    v["WebCache"] = "2048";
    // A slider position again: 20 stands for 15 minutes, stored as 15 * 3600 = 54000 ticks. The
    // "never" value loaded above appeared as position 50.
    v["xtimeoutw"] = "20";
    v["WebNoContext"] = "0";
    v["WebDvPass"] = "0";
    v["WebSevenQPass"] = "1";        // goes with the web password switch
    v["ipaddrlist.items"] = JoinDialogArray({ "Any address", "127.0.0.1" });
    v["ipaddrlist"] = "2";
    SaveWebPages(v);
    EXPECT_EQ(server.saves, 1);
    EXPECT_EQ((server.texts[{ Type("hmpg"), -1 }]), "start.htm");
    EXPECT_EQ((server.numbers[{ Type("wpgc"), -1 }]), 2048 * 1024);
    EXPECT_EQ((server.numbers[{ Type("tim!"), -1 }]), 15 * 3600) << "minutes are kept in ticks";
    EXPECT_EQ((server.numbers[{ Type("wpas"), -1 }]), 0);
    EXPECT_TRUE(server.keep);
    EXPECT_EQ(server.address, 0x7F000001u);
}
