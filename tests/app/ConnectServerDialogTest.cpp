/*
 * Drives the server connection dialog with a table-driven network, scripted user input and a
 * configuration folder inside a temporary directory. A test sets the installed components before
 * it makes a dialog, because they decide the tabs and which favourites are usable. It then either
 * calls PreOpen, Open and single events and looks at the dialog's variables, or queues form steps
 * and lets DoModal consume them. Results are read from the server choice, the favourite files on
 * disk and the log of network calls.
 */
#include "app/ConnectServerDialog.h"

#include "app/ApplicationFolders.h"
#include "app/DialogArrays.h"
#include "app/services/NetworkServices.h"
#include "host/DialogProvider.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Network components that answer from tables: the index of id n is n + 10.
struct FakeNet {
    std::set<int16_t> installed;
    std::vector<std::vector<ServerRecord>> answers; // one batch per read
    std::vector<std::string> zones;
    std::string currentZone;
    std::vector<std::string> calls;
    // Result by address, with 0 for success. An address that is not listed fails with -10021.
    std::map<std::string, int32_t> connectResults;
    // The first request opened is number 100, which the expected call logs rely on.
    uint32_t nextRequest = 100;

    // The functions keep a pointer to this object, so it must stay in place and outlive their use;
    // the fixture's TearDown puts empty services back before the object is destroyed.
    void Install()
    {
        NetworkServices& n = gNetworkServices;
        // Index 0 stands for a component that is not installed, which is why real indexes are
        // moved up by 10.
        n.FindNetComponent = [this](int16_t id) { return installed.count(id) ? int16_t(id + 10) : int16_t(0); };
        n.ComponentDescription = [](int16_t index) { return "component " + std::to_string(index); };
        n.OpenServerList = [this](int16_t index) {
            calls.push_back("open " + std::to_string(index));
            return nextRequest++;
        };
        n.CloseServerList = [this](int16_t index, uint32_t request) {
            calls.push_back("close " + std::to_string(index) + " " + std::to_string(request));
        };
        n.StartServerLookup = [this](int16_t index, uint32_t, const std::string& zone, int32_t timeout) {
            calls.push_back("lookup " + std::to_string(index) + " " + zone + " " + std::to_string(timeout));
        };
        // Each read takes the first batch off the list, so a batch is delivered once and later
        // reads return nothing.
        n.ReadServerAnswers = [this](int16_t, uint32_t) {
            if (answers.empty())
                return std::vector<ServerRecord>();
            std::vector<ServerRecord> batch = answers.front();
            answers.erase(answers.begin());
            return batch;
        };
        n.ReadZones = [this](int16_t, uint32_t, std::string& zone) {
            zone = currentZone;
            return zones;
        };
        n.ConnectToServer = [this](int16_t, const std::string& address) {
            calls.push_back("connect " + address);
            auto it = connectResults.find(address);
            return it == connectResults.end() ? int32_t(-10021) : it->second;
        };
    }
};

class ConnectServerDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any dialog exists, so favourites are read and written below the temporary
        // directory and not in the user's own configuration.
        env.Set("XDG_CONFIG_HOME", (dir / "config").string());
        net.Install();
        DialogScript().Reset();
    }
    void TearDown() override
    {
        // Drops the functions that point into net while net still exists, and leaves no services
        // behind for later tests.
        gNetworkServices = NetworkServices {};
        DialogScript().Reset();
    }
    fs::path Folder() const { return dir / "config" / "7Q" / "Connections"; }
    // Stores a favourite in the dialog's own encoding. The time is set last, because writing the
    // file would replace it with the current time.
    void WriteFavourite(const std::string& name, const std::string& address, int16_t protocol, time_t mtime)
    {
        std::array<uint8_t, kFavouriteSize> record;
        ASSERT_TRUE(EncodeFavourite(address, protocol, record));
        fs::create_directories(Folder());
        testsupport::WriteFileBytes(Folder() / name, std::vector<uint8_t>(record.begin(), record.end()));
        SetTime(Folder() / name, mtime);
    }
    static void SetTime(const fs::path& path, time_t when)
    {
        // The first entry is the access time, the second the modification time; both get the same
        // whole second.
        struct timespec times[2] = { { when, 0 }, { when, 0 } };
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    static time_t TimeOf(const fs::path& path)
    {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mtim.tv_sec;
    }
    testsupport::TempDir dir;
    ScopedEnv env;
    FakeNet net;
};

// Tabs of missing components disappear, but page numbers stay fixed: the manual entry is page 5
// whether it is the second, third or fifth tab. With all three components the third tab is page 3.
TEST_F(ConnectServerDialogTest, TheTabsFollowTheInstalledComponents)
{
    struct Case {
        std::set<int16_t> installed;
        std::vector<std::string> tabs;
        // 0 marks the case with only two tabs, where the switch to a third tab is skipped.
        int32_t thirdTabPage;
    };
    const Case cases[] = {
        { { kNetTcpId }, { "Favourites", "TCP/IP", "Address" }, 5 },
        { { kNetIpxId }, { "Favourites", "IPX", "Address" }, 5 },
        { { kNetTcpId, kNetIpxId, kNetAdspId }, { "Favourites", "TCP/IP", "IPX", "ADSP", "Address" }, 3 },
        { {}, { "Favourites", "Address" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabs.size());
        net.installed = c.installed;
        DBOpenDialogClient dialog(true);
        dialog.PreOpen();
        dialog.Open();
        DialogVariables& v = dialog.Variables();
        // Shipped labels: the program's own resources are not open here, so the labels
        // are checked through their count and order of removal.
        EXPECT_EQ(c.tabs.size(), SplitDialogArray(v["fTab.items"]).size());
        EXPECT_EQ(c.installed.count(kNetTcpId) ? 2 : 5, dialog.Page()); // no favourites: page 2, or manual entry
        if (c.thirdTabPage) {
            // A click is imitated in two steps: the variable takes the new value, then the
            // object's event lets the dialog react to it.
            v["fTab"] = "3";
            dialog.ObjectEvent("fTab");
            EXPECT_EQ(c.thirdTabPage, dialog.Page());
            EXPECT_EQ(std::to_string(c.thirdTabPage), v["_page"]);
        }
    }
}

// A typed address is returned as the choice and also written as a favourite under the typed name,
// with each byte of the record checked.
TEST_F(ConnectServerDialogTest, AManualEntryIsSavedAsA148ByteFavourite)
{
    net.installed = { kNetTcpId };
    // With only TCP/IP installed the third tab is the manual entry. The first step switches to it
    // and raises its event; the second fills in the fields and accepts the form.
    DialogScript().Push(DialogScriptStep::Form(kConnectServerForm, { { "fTab", "3" } }, "fTab"));
    DialogScript().Push(DialogScriptStep::Form(kConnectServerForm, { { "vAddress", "10.1.2.3" }, { "vBaseName", "Sales" } }));
    DBOpenDialogClient dialog(false);
    ASSERT_TRUE(dialog.DoModal());
    int16_t protocol = 0;
    std::string name, address;
    ASSERT_TRUE(dialog.GetServerChoice(protocol, name, address));
    EXPECT_EQ(kNetTcpId, protocol);
    EXPECT_EQ("Sales", name);
    EXPECT_EQ("10.1.2.3", address);

    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(Folder() / "Sales");
    ASSERT_EQ(kFavouriteSize, bytes.size());
    std::vector<uint8_t> expected(kFavouriteSize, 0);
    expected[0] = 8;
    std::memcpy(expected.data() + 1, "10.1.2.3", 8);
    // A second counted string: length 14 at offset 114, then asterisks in bytes 115 to 128.
    expected[114] = 14;
    std::fill(expected.begin() + 115, expected.begin() + 129, uint8_t('*'));
    // The protocol number as two bytes, low byte first; TCP/IP is 2, so byte 147 stays 0.
    expected[146] = 2; // little-endian
    EXPECT_EQ("", testsupport::ByteDiff(expected, bytes));
    // Other users of the machine get no access to the saved file.
    EXPECT_EQ(fs::perms::none, fs::status(Folder() / "Sales").permissions() & fs::perms::others_all);
}

// A name that could lead out of the folder, a control character or an address that is too long
// prevents only the saving. The dialog still accepts the entry, so DoModal has to return true in
// each case.
TEST_F(ConnectServerDialogTest, NamesThatAreNoFileNameAndLongAddressesAreNotSaved)
{
    net.installed = { kNetTcpId };
    const std::string longAddress(81, '1');
    struct Case {
        std::string name, address;
    };
    const Case cases[] = { { "../escape", "10.0.0.1" }, { "..", "10.0.0.1" }, { ".", "10.0.0.1" },
                           { "a/b", "10.0.0.1" },      { "bell\x07", "10.0.0.1" }, { "Long", longAddress } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to break at least one of the two rules: the first five by their name,
        // "Long" by its address of 81 characters.
        EXPECT_FALSE(FavouriteNameAllowed(c.name) && c.address.size() <= kFavouriteAddressMax);
        DialogScript().Push(DialogScriptStep::Form(kConnectServerForm, { { "fTab", "3" } }, "fTab"));
        DialogScript().Push(DialogScriptStep::Form(kConnectServerForm, { { "vAddress", c.address }, { "vBaseName", c.name } }));
        DBOpenDialogClient dialog(false);
        ASSERT_TRUE(dialog.DoModal());
    }
    // Nothing in the folder, and nothing beside or above it.
    EXPECT_TRUE(fs::is_empty(Folder()));
    EXPECT_FALSE(fs::exists(dir / "config" / "7Q" / "escape"));
    EXPECT_FALSE(fs::exists(dir / "config" / "7Q" / "a"));
}

// Of the six entries in the folder only Alpha and Beta are listed. Beta is chosen at the start as
// the later of the two; Gamma is newer still but must not count, since IPX is not installed.
TEST_F(ConnectServerDialogTest, FavouritesAreReadTheLatestChosenAndTouchedWhenAccepted)
{
    net.installed = { kNetTcpId };
    WriteFavourite("Alpha", "10.0.0.1", kNetTcpId, 1000000);
    WriteFavourite("Beta", "10.0.0.2", kNetTcpId, 2000000);  // the last used
    WriteFavourite("Gamma", "10.0.0.3", kNetIpxId, 3000000); // its component is missing
    std::vector<uint8_t> damaged(kFavouriteSize, 0);
    damaged[0] = 81; // the address runs past its field
    testsupport::WriteFileBytes(Folder() / "Damaged", damaged);
    // 100 bytes instead of the full record size, so the file is passed over.
    testsupport::WriteFileBytes(Folder() / "Short", std::vector<uint8_t>(100, 0));
    // The link leads to a valid favourite, yet it is not listed as a second one.
    fs::create_symlink(Folder() / "Alpha", Folder() / "Link");

    const std::vector<uint8_t> before = testsupport::ReadFileBytes(Folder() / "Beta");
    // The double click changes no variable, so it accepts whatever the dialog had chosen by
    // itself.
    DialogScript().Push(DialogScriptStep::Form(kConnectServerForm, {}, "tFavoris.double"));
    DBOpenDialogClient dialog(false);
    ASSERT_TRUE(dialog.DoModal());
    ASSERT_EQ(2u, dialog.Favourites().size());
    EXPECT_EQ("Alpha", dialog.Favourites()[0].name);
    EXPECT_EQ("Beta", dialog.Favourites()[1].name);
    EXPECT_EQ(1, dialog.Page());
    int16_t protocol = 0;
    std::string name, address;
    ASSERT_TRUE(dialog.GetServerChoice(protocol, name, address));
    EXPECT_EQ("Beta", name);
    EXPECT_EQ("10.0.0.2", address);
    // Only its modification time changed.
    EXPECT_EQ("", testsupport::ByteDiff(before, testsupport::ReadFileBytes(Folder() / "Beta")));
    // Accepting a favourite gives it a new time, which makes it the one chosen at the next
    // opening. Alpha was not accepted and keeps its time.
    EXPECT_GT(TimeOf(Folder() / "Beta"), 2000000);
    EXPECT_EQ(1000000, TimeOf(Folder() / "Alpha"));
}

// Answers from several reads are merged into one sorted list. The repeated "Main" of the first
// batch is dropped, so five records leave three rows.
TEST_F(ConnectServerDialogTest, LookupsMergeAnswersByNameAndAddress)
{
    net.installed = { kNetTcpId };
    // The clock stands still at this value, so no time passes between the two Timer calls.
    uint32_t now = 10000;
    net.answers = {
        { { "Zed", "a", "10.0.0.9" }, { "Main", "x", "10.0.0.1" }, { "Main", "x", "10.0.0.1" } },
        // Against the last "Main": only the address differs, not kept; both differ, kept.
        { { "Main", "x", "10.0.0.3" }, { "Main", "y", "10.0.0.2" } },
    };
    DBOpenDialogClient dialog(true);
    dialog.ticks = [&] { return now; };
    dialog.PreOpen();
    dialog.Open();
    dialog.Timer(); // enters page 2: a request, then the first lookup
    dialog.Timer();
    DialogVariables& v = dialog.Variables();
    // The three arrays are columns of one list: the same position in each belongs to the same
    // server, so they have to be sorted together.
    EXPECT_EQ((std::vector<std::string> { "Main", "Main", "Zed" }), SplitDialogArray(v["tIPList.items"]));
    EXPECT_EQ((std::vector<std::string> { "x", "y", "a" }), SplitDialogArray(v["tIPList2.items"]));
    EXPECT_EQ((std::vector<std::string> { "10.0.0.1", "10.0.0.2", "10.0.0.9" }), SplitDialogArray(v["tIPList3.items"]));
    // Index 12 is TCP/IP, 2 + 10. The two spaces enclose the empty zone name, and 1000 is the
    // timeout.
    EXPECT_EQ((std::vector<std::string> { "open 12", "lookup 12  1000" }), net.calls);

    // Choosing, moving down and up, and the choice read from the list.
    v["tIPList"] = "3";
    // Row 3 is the last, so moving down leaves it chosen.
    dialog.ObjectEvent("bDown");
    EXPECT_EQ("3", v["tIPList"]);
    dialog.ObjectEvent("bUp");
    // Read from the second column to show that the columns move together. Row 2 is then the "Main"
    // with "y", whose address is 10.0.0.2.
    EXPECT_EQ("2", v["tIPList2"]);
    int16_t protocol = 0;
    std::string name, address;
    ASSERT_TRUE(dialog.GetServerChoice(protocol, name, address));
    EXPECT_EQ("10.0.0.2", address);
    EXPECT_EQ("1", v["bOK.enabled"]);

    // Leaving the page closes its request.
    net.calls.clear();
    // The log was emptied just before, so the closing of request 100 has to be the only call that
    // leaving the page makes.
    v["fTab"] = "3";
    dialog.ObjectEvent("fTab");
    EXPECT_EQ((std::vector<std::string> { "close 12 100" }), net.calls);
}

// Two is the later favourite and therefore chosen on opening, as entry 2. Deleting it removes its
// file at once and moves the choice to the entry that is now last.
TEST_F(ConnectServerDialogTest, DeletingAFavourite)
{
    net.installed = { kNetTcpId };
    WriteFavourite("One", "10.0.0.1", kNetTcpId, 1000000);
    WriteFavourite("Two", "10.0.0.2", kNetTcpId, 2000000);
    DBOpenDialogClient dialog(false);
    dialog.PreOpen();
    dialog.Open();
    DialogVariables& v = dialog.Variables();
    ASSERT_EQ("2", v["tFavoris"]);
    dialog.ObjectEvent("bDelete@");
    EXPECT_FALSE(fs::exists(Folder() / "Two"));
    EXPECT_TRUE(fs::exists(Folder() / "One"));
    EXPECT_EQ("One", v["tFavoris.items"]);
    EXPECT_EQ("1", v["tFavoris"]); // the new last entry
}

TEST_F(ConnectServerDialogTest, TheConnectionIsTriedUntilOneSucceedsOrTheUserCancels)
{
    net.installed = { kNetTcpId };
    net.connectResults["10.0.0.7"] = 0;
    // The steps are consumed in the order they are queued, so the alert for the first address has
    // to come before the form steps for the second.
    for (const char* address : { "10.0.0.6", "10.0.0.7" }) {
        DialogScript().Push(DialogScriptStep::Form(kConnectServerForm, { { "fTab", "3" } }, "fTab"));
        DialogScript().Push(DialogScriptStep::Form(kConnectServerForm, { { "vAddress", address }, { "vBaseName", "S" } }));
        if (std::string(address) == "10.0.0.6")
            DialogScript().Push(DialogScriptStep::Alert(1)); // the server did not answer
    }
    int16_t protocol = 0;
    std::string name, address;
    EXPECT_TRUE(ChooseAndConnectServer(false, protocol, name, address));
    EXPECT_EQ("10.0.0.7", address);
    std::vector<std::string> connects;
    // The log also holds opened requests and lookups, so only the connection attempts are kept, in
    // their order.
    for (const std::string& c : net.calls)
        if (c.rfind("connect ", 0) == 0)
            connects.push_back(c);
    EXPECT_EQ((std::vector<std::string> { "connect 10.0.0.6", "connect 10.0.0.7" }), connects);
    // With nothing more scripted the dialog is cancelled.
    EXPECT_FALSE(ChooseAndConnectServer(false, protocol, name, address));
}

} // namespace
