/*
 * Runs the database properties dialog against a real structure on disk and checks the page it
 * opens on, what OK writes and what Cancel leaves alone. A test queues its scripted steps first,
 * then runs the dialog, which consumes them in order, and last reads the resources back from the
 * structure. Calls that would reach the web server, the cache sizing or the structure editor land
 * in lambdas placed in gSettingsServices, a global that has to be reset after each test. The item
 * parser and the folder shortening work on plain strings and need no structure.
 */
#include "app/DatabasePropertiesDialog.h"

#include "app/DatabaseSettings.h"

#include "app/DialogArrays.h"
#include "app/services/SettingsServices.h"
#include "host/Folders.h"
#include "support/resources/StructureFile.h"
#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace dbtest;

// Packs the first character into the top byte, so "PR7Q" becomes 0x50523751. The parameter is an
// array of five, so a literal that is not exactly four characters long does not compile.
constexpr ResType Type(const char (&t)[5])
{
    return ResType(uint8_t(t[0])) << 24 | ResType(uint8_t(t[1])) << 16 | ResType(uint8_t(t[2])) << 8 | ResType(uint8_t(t[3]));
}

TEST(PropertiesPageItems, MarkersAreReadFromTheEnd)
{
    struct Case {
        const char* item;
        bool design;
        bool listed;
        const char* text;
        bool hasNumber;
        int32_t number;
    };
    // Markers come off the end in either order: "Options:12:d" and "Options:d:12" both leave
    // "Options" and 12. Reading stops at the first piece that is neither marker nor number, so
    // "Ratio:a:4" gives up its 4 and keeps ":a". In "Time: 12:30" only 30 is taken, and a lone "-"
    // is not a number.
    const Case cases[] = {
        { "Web:-2", false, true, "Web", true, -2 },
        { "Options:12:d", true, true, "Options", true, 12 },
        { "Options:12:d", false, false, "Options", true, 12 },
        { "Options:d:12", true, true, "Options", true, 12 },
        { "Old:3:m", true, false, "Old", true, 3 },
        { "Plain", false, true, "Plain", false, 0 },
        { "Time: 12:30", false, true, "Time: 12", true, 30 },
        { "Ratio:a:4", false, true, "Ratio:a", true, 4 },
        { "Minus:-", false, true, "Minus:-", false, 0 },
    };
    for (const Case& c : cases) {
        std::string text;
        bool hasNumber = false;
        int32_t number = 0;
        // Text and number are filled in even when the item is not listed: "Options:12:d" outside
        // design mode returns false, yet still yields "Options" and 12.
        EXPECT_EQ(c.listed, ParsePropertiesItem(c.item, c.design, text, hasNumber, number)) << c.item;
        EXPECT_EQ(c.text, text) << c.item;
        EXPECT_EQ(c.hasNumber, hasNumber) << c.item;
        EXPECT_EQ(c.number, number) << c.item;
    }
}

TEST(PropertiesPageItems, DocumentationFolders)
{
    const std::string program = "/opt/7q/bin";
    EXPECT_EQ(".\\docs/help", StoredDocumentationFolder("/opt/7q/bin/docs/help", program));
    // The program's folder has to match up to a separator. "/opt/7q/binary" merely begins with the
    // same letters as "/opt/7q/bin", so the path stays absolute.
    EXPECT_EQ("/opt/7q/binary/docs", StoredDocumentationFolder("/opt/7q/binary/docs", program));
    EXPECT_EQ("/srv/docs", StoredDocumentationFolder("/srv/docs", program));
    // The slash and 255 letters make 256 characters, one more than the length byte of a Pascal
    // string can count, and the result is empty rather than cut. With 254 letters the path is 255
    // long and is kept whole.
    EXPECT_EQ("", StoredDocumentationFolder("/" + std::string(255, 'x'), program));
    EXPECT_EQ("/" + std::string(254, 'x'), StoredDocumentationFolder("/" + std::string(254, 'x'), program));
}

class DatabasePropertiesTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        ForgetPropertiesPageList();
        m_path = MakeStructure("Props.7QB");
        std::vector<uint8_t> prefs(78, 0);
        Write("PR7Q", 0, prefs.data(), int32_t(prefs.size()));
        gSettingsServices.SetWebNumber = [this](uint32_t type, int16_t id, int32_t value) {
            webNumbers[{ type, id }] = value;
        };
        gSettingsServices.GetWebCharacterTables = [this](uint8_t from[256], uint8_t to[256]) {
            std::memcpy(from, fromWeb, 256);
            std::memcpy(to, toWeb, 256);
        };
        gSettingsServices.SetWebCharacterTables = [this](const uint8_t from[256], const uint8_t to[256]) {
            std::memcpy(fromWeb, from, 256);
            std::memcpy(toWeb, to, 256);
        };
        // Both tables start as the identity, so an entry that no longer equals its own index shows
        // that the dialog has installed other tables.
        for (int c = 0; c < 256; ++c)
            fromWeb[c] = toWeb[c] = uint8_t(c);
    }
    void TearDown() override
    {
        // The lambdas hold this fixture's address and the base class does not reset
        // gSettingsServices, so they must be dropped here, before the object is destroyed.
        gSettingsServices = SettingsServices {};
        ForgetPropertiesPageList();
        DatabaseFixture::TearDown();
    }
    void Write(const char (&type)[5], int16_t id, const void* bytes, int32_t length)
    {
        // The fixture also has the program's own resource files open, so the write is wrapped to
        // make it land in the structure.
        CallWithStructureResFile([&] { WriteResourceData(Type(type), id, bytes, length, true); });
    }
    std::string m_path;
    std::map<std::pair<uint32_t, int16_t>, int32_t> webNumbers;
    uint8_t fromWeb[256], toWeb[256];
};

TEST_F(DatabasePropertiesTest, TheShippedPageListHasSectionsAndDesignPages)
{
    // This list comes from the program's shipped resource files, not from test data, so editing
    // those files can change the result. The reference is last used before the user list is
    // fetched, and the test does not depend on the two calls having separate storage.
    const PropertiesPageList& design = GetPropertiesPageList(true);
    ASSERT_GE(design.sections.size(), 3u);
    const auto section = std::find_if(design.sections.begin(), design.sections.end(),
                                      [](const PropertiesSection& s) { return s.reference == -2; });
    // A fatal check, because the next line would otherwise dereference the end iterator.
    ASSERT_NE(section, design.sections.end());
    EXPECT_EQ(1302, section->icon);
    auto hasPage = [](const PropertiesPageList& list, int32_t page) {
        for (const PropertiesSection& s : list.sections)
            for (const PropertiesPage& p : s.pages)
                if (p.page == page)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasPage(design, 12));
    EXPECT_FALSE(hasPage(design, 14)); // "m": never
    const PropertiesPageList& user = GetPropertiesPageList(false);
    EXPECT_FALSE(hasPage(user, 12));   // "d": design mode only
    EXPECT_TRUE(hasPage(user, 6));
}

TEST_F(DatabasePropertiesTest, TheFrontDesignWindowChoosesThePage)
{
    struct Case {
        int32_t page;
        int32_t frontKind;
        int32_t shown;
    };
    // Page 0 asks for no particular page, and the kind of the front window then decides: 2 leads
    // to page 7, 1 to page 8. The order counts, since page 12 from the last case is what the
    // dialog after the loop is expected to remember.
    for (const Case& c : { Case { 0, 2, 7 }, Case { 0, 1, 8 }, Case { 12, 0, 12 } }) {
        VPropertiesDialog dialog(c.page, true, c.frontKind);
        dialog.Open();
        EXPECT_EQ(c.shown, dialog.ShownPage());
        int expanded = 0;
        for (const PropertiesSection& s : dialog.List().sections) {
            if (!s.expanded)
                continue;
            ++expanded;
            EXPECT_EQ(c.shown, s.pages[s.current].page);
            EXPECT_EQ(1320, s.pages[s.current].icon);
        }
        EXPECT_EQ(1, expanded);
        // The selected entry is the page's.
        DialogVariables& v = dialog.Variables();
        const std::vector<std::string> refs = SplitDialogArray(v["ftab.refs"]);
        // The entry number counts from 1 while the vector counts from 0. An empty or non-numeric
        // variable makes atoi return 0, which the next check stops before it turns into an index.
        const int32_t at = std::atoi(v["ftab"].c_str());
        ASSERT_GE(at, 1);
        EXPECT_EQ(std::to_string(c.shown), refs[size_t(at - 1)]);
    }
    // Without a page or a design window: the entry chosen last time.
    VPropertiesDialog again(0, true, 0);
    again.Open();
    EXPECT_EQ(12, again.ShownPage());
}

TEST_F(DatabasePropertiesTest, AUserDefinedCharacterSetIsStoredAsSetFour)
{
    // The first step sets the character set and presses the user-defined button, and the second
    // accepts without further edits. Set 7 has to arrive as 4, whereas 12 in the second round is
    // handed over unchanged.
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "WebCharSet", "7" } }, "bXuserSet"));
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "bOK"));
    ASSERT_TRUE(RunDatabasePropertiesDialog(0, true));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // If the dialog never set the number, operator[] would create a 0 here and the comparison
    // would fail.
    EXPECT_EQ(4, (webNumbers[{ Type("cset"), -1 }]));

    // Without this the value from the first run could pass for a result of the second.
    webNumbers.clear();
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "WebCharSet", "12" } }, "bXuserSet"));
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "bOK"));
    ASSERT_TRUE(RunDatabasePropertiesDialog(0, true));
    EXPECT_EQ(12, (webNumbers[{ Type("cset"), -1 }]));
}

TEST_F(DatabasePropertiesTest, ADocumentationFolderInsideTheProgramsFolderIsRelative)
{
    const std::string inside = HostProgramFolder() + "/docs";
    // The browse button opens the folder chooser, so the folder step must be queued between the
    // two form steps.
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "bBrowseHTMLDocFolder"));
    DialogScript().Push(DialogScriptStep::Folder(inside));
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "bOK"));
    ASSERT_TRUE(RunDatabasePropertiesDialog(0, true));
    Str255 text = { 0 };
    ASSERT_EQ(noErr, ReadResourcePString(Type("DOCH"), 3, text));
    // The resource is a Pascal string: the first byte holds the length and the text follows it.
    EXPECT_EQ(".\\docs", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
}

TEST_F(DatabasePropertiesTest, CancellingChangesNothing)
{
    // A user-defined set 5 with its tables in the structure.
    std::vector<uint8_t> from(256, 'F'), to(256, 'T');
    // Each table is filled with a single letter, so whichever entry is looked at later tells the
    // two apart and differs from the identity.
    Write("Webf", -16, from.data(), 256);
    Write("Webf", -17, to.data(), 256);
    uint8_t prefsBefore[78] = {};
    ASSERT_EQ(noErr, ReadResourceData(Type("PR7Q"), 0, prefsBefore, 78, true));
    // The last argument is the value to fall back on when the resource is missing. Getting the
    // same answer after the cancel therefore also covers a timeout resource that was absent before
    // and must not have been created.
    const int32_t timeoutBefore = ReadResourceLong(Type("tim!"), 0, -5);

    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "WebCharSet", "5" } }, "WebCharSet"));
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "autosave", "45" }, { "xtimeout", "30" },
                                                                  { "vHTMLDocURL", "http://x" } }, "ftab"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(RunDatabasePropertiesDialog(0, true));
    uint8_t prefsAfter[78] = {};
    ASSERT_EQ(noErr, ReadResourceData(Type("PR7Q"), 0, prefsAfter, 78, true));
    EXPECT_EQ(0, std::memcmp(prefsBefore, prefsAfter, 78));
    EXPECT_EQ(timeoutBefore, ReadResourceLong(Type("tim!"), 0, -5));
    // Cleared first and read without checking the result, because the resource may well not exist.
    // In that case the length byte simply stays 0.
    Str255 url = { 0 };
    ReadResourcePString(Type("DOCH"), 2, url);
    EXPECT_EQ(0, url[0]);
    EXPECT_TRUE(webNumbers.empty());
    for (int c = 0; c < 256; ++c)
        ASSERT_TRUE(fromWeb[c] == c && toWeb[c] == c) << "the web tables in force changed at " << c;

    // Accepted, the set's tables are the ones in force.
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "WebCharSet", "5" } }, "WebCharSet"));
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "bOK"));
    ASSERT_TRUE(RunDatabasePropertiesDialog(0, true));
    // The identity would give 65 here, so 'F' proves that the set's own table was handed over.
    EXPECT_EQ('F', fromWeb[65]);
    EXPECT_EQ('T', toWeb[65]);
}

TEST_F(DatabasePropertiesTest, AFailedWriteIsToldOnceAndTheOthersAreWritten)
{
    // The user's preferences file cannot be made: its folder is a file.
    testsupport::WriteFileBytes(m_dir / "blocked", { 1 });
    // A path below a plain file can never be created, which makes the write to the shared file
    // fail while the structure stays writable.
    SetSharedResourceFilePath((m_dir / "blocked" / "Prefs.RSR").string());
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "autosave", "45" }, { "vHTMLDocURL", "http://x" } }, "bOK"));
    DialogScript().Push(DialogScriptStep::Form("attention", {}));
    // The dialog still counts as accepted although one of its writes failed.
    ASSERT_TRUE(RunDatabasePropertiesDialog(0, true));
    EXPECT_EQ(0u, DialogScript().Pending()); // the alert was shown, once
    uint8_t prefs[78] = {};
    ASSERT_EQ(noErr, ReadResourceData(Type("PR7Q"), 0, prefs, 78, true));
    int32_t ticks = 0;
    // The autosave interval is a four-byte tick count at offset 44. At 60 ticks a second, 45
    // minutes are 45 * 3600 = 162000.
    std::memcpy(&ticks, prefs + 44, 4);
    EXPECT_EQ(45 * 3600, ticks); // the structure's settings were written
}

} // namespace

namespace {

TEST_F(DatabasePropertiesTest, OnlyTheDesignerAndTheAdministratorChangeRights)
{
    VSecurityProvider_7Q& u = Users();
    // The numbers returned here are the ones the cases below use, so the users must be added in
    // this order.
    ASSERT_EQ(u.AddUser(0, "Designer", "d"), 1);
    ASSERT_EQ(u.AddUser(0, "Administrator", "a"), 2);
    ASSERT_EQ(u.AddUser(0, "Ann", "pw"), 3);
    struct Case {
        int16_t user;
        const char* enabled;
    };
    for (const Case& c : { Case { 1, "1" }, Case { 2, "1" }, Case { 3, "0" } }) {
        // The token has to be in place before the dialog is built and opened, as the enabled state
        // is looked at straight after Open.
        BecomeUser(c.user);
        VPropertiesDialog dialog(0, true, 0);
        dialog.Open();
        for (const char* o : { "x7qopen", "xstructpriv", "xusermodepriv", "bstrcomp", "DftDBUser" })
            EXPECT_EQ(c.enabled, dialog.Variables()[std::string(o) + ".enabled"]) << c.user << " " << o;
    }
}

} // namespace

namespace {

TEST_F(DatabasePropertiesTest, TheCachePageShowsTheNextSize)
{
    std::vector<std::vector<uint32_t>> asked;
    gSettingsServices.AdaptiveCacheSize = [&](uint32_t largest, uint32_t smallest, uint32_t reserved, uint32_t percent) {
        asked.push_back({ largest, smallest, reserved, percent });
        // 77 MB matches none of the four arguments, so seeing "77" in the dialog proves that the
        // service's answer is shown.
        return uint32_t(77) << 20;
    };
    // Divided by 1048576 this is exactly 2000, the figure expected in megabytes.
    gSettingsServices.PhysicalMemory = [] { return uint32_t(2097152000); };
    VPropertiesDialog dialog(0, true, 0);
    dialog.Open();
    DialogVariables& v = dialog.Variables();
    // The settings' defaults: 100 MB at most, 16 at least, 128 for the system, 50 %.
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ((std::vector<uint32_t> { 100u << 20, 16u << 20, 128u << 20, 50 }), asked[0]);
    EXPECT_EQ("77", v["NouveauCache"]);
    EXPECT_EQ("2000", v["memoirePhysique"]);
    EXPECT_EQ("0", v["manualCache@.enabled"]);
    v["bCalCacheAuto"] = "0";
    v["wantedCache"] = "24";
    // Changing the variables is followed by the event for the check box, and the manual 24 then
    // replaces the calculated 77.
    dialog.Event("bCalCacheAuto");
    EXPECT_EQ("24", v["NouveauCache"]);
    EXPECT_EQ("1", v["manualCache@.enabled"]);
    EXPECT_EQ("0", v["cacheAuto@.enabled"]);
}

} // namespace

namespace {

TEST_F(DatabasePropertiesTest, TheMenuCommandTellsTheStructureEditorOfIntegrity)
{
    std::vector<bool> told;
    gSettingsServices.RelationIntegrityChanged = [&](bool on) { told.push_back(on); };
    DialogVariables v;
    // The stored state is read first, so the test holds whichever way the setting starts out: one
    // run repeats it, the next flips it.
    LoadSettingsVariables(v);
    const std::string before = v["bintegre"];
    const std::string flipped = before == "1" ? "0" : "1";
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "bintegre", before } }, "bOK"));
    EXPECT_TRUE(OpenDatabaseProperties());
    EXPECT_TRUE(told.empty());
    DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "bintegre", flipped } }, "bOK"));
    EXPECT_TRUE(OpenDatabaseProperties());
    EXPECT_EQ((std::vector<bool> { flipped == "1" }), told);
    // Cancelled: nothing changed, nothing told.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(OpenDatabaseProperties());
    EXPECT_EQ(1u, told.size());
}

} // namespace
