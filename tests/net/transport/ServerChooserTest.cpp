// The server chooser's model and its server list file, driven without a window.
#include "net/transport/ServerChooser.h"

#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "host/Folders.h"
#include "net/transport/NetCallBlock.h"
#include "net/transport/TcpLinks.h"
#include "tests/net/transport/LoopbackHarness.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <chrono>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads in binary so that line ends and TABs compare byte for byte. A file that can't be opened
// gives an empty string.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a folder named after the process and the test, emptied first so that a list left
// by an earlier run can't be read. The list file itself is not made here.
class ServerListFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("chooser-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = (m_dir / "7QNCTCP.INI").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
    std::string m_path;
};

TEST_F(ServerListFileTest, AMissingFileIsMadeWithTwoEmptyLines)
{
    // Opening is what creates the file. The two empty lines are places for the last choice on the
    // network page and on the saved page; saved addresses follow from the third line.
    ServerListFile file(m_path);
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(Slurp(m_path), "\n\n");
    EXPECT_TRUE(file.SavedAddresses().empty());

    // Where nothing can be made the file stays closed and nothing is saved.
    ServerListFile nowhere((m_dir / "7QNCTCP.INI" / "under-a-file").string());
    // The path runs through the list file made above as if it were a folder, so nothing can be
    // created there.
    EXPECT_FALSE(nowhere.Open());
    // The callback would agree to a replacement, so the 0 comes from the closed file and not from
    // a refusal.
    EXPECT_EQ(nowhere.Add("10.0.0.1", "x", [] { return true; }), 0);
}

TEST_F(ServerListFileTest, SavedAddressesAreReplacedOnlyWhenTheUserSaysSo)
{
    {
        ServerListFile file(m_path);
        ASSERT_TRUE(file.Open());
        int asked = 0;
        // Each callback counts that it was asked and then gives its fixed answer, so the test can
        // tell a silent add from a confirmed one.
        auto no = [&] { return ++asked, false; };
        auto yes = [&] { return ++asked, true; };
        // Add returns 1 for a new entry, 2 for a replaced one and 0 when nothing was saved. The
        // question is asked only if the name is already in the list.
        EXPECT_EQ(file.Add("127.0.0.1:19813", "Books@pc", no), 1);
        EXPECT_EQ(file.Add("10.0.0.2", "Stock", no), 1);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(file.Add("127.0.0.2", "Books@pc", no), 0);
        EXPECT_EQ(asked, 1);
        // An entry is the address, a space and the name, with the @ of "Books@pc" stored as a TAB.
        EXPECT_EQ(Slurp(m_path), "\n\n127.0.0.1:19813 Books\tpc\n10.0.0.2 Stock\n") << "answering no changes nothing";
        EXPECT_EQ(file.Add("127.0.0.2,81", "Books@pc", yes), 2);
        EXPECT_EQ(asked, 2);
        // Writes the first line; the second is still empty when the file is compared at the end.
        ASSERT_TRUE(file.SetLines12("Books\tpc", nullptr));
    }
    // Read back by a new reader, as the next run reads it.
    ServerListFile again(m_path);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.Line(0), "Books\tpc");
    EXPECT_EQ(again.AddressOf("Books@pc"), "127.0.0.2,81");
    // A name is found in either spelling, with the @ the user sees or the TAB the file holds. An
    // unknown name gives an empty address.
    EXPECT_EQ(again.AddressOf("Books\tpc"), "127.0.0.2,81");
    EXPECT_EQ(again.AddressOf("Nobody"), "");
    EXPECT_TRUE(again.Delete("Books@pc"));
    // Deleting takes out the entry alone: the first line still names Books as the last choice,
    // though its address is gone.
    EXPECT_EQ(Slurp(m_path), "Books\tpc\n\n10.0.0.2 Stock\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(ServerListFileTest, LongLinesAreReadToTheirFirst79Characters)
{
    std::ofstream(m_path) << "db\tpc\n" << "\n" << "10.0.0.1 " << std::string(100, 'n') << "\n";
    ServerListFile file(m_path);
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.SavedAddresses().size(), 1u);
    // The address and its space take 9 of the 79 characters, which leaves 70 of the 100 letters
    // for the name.
    EXPECT_EQ(file.SavedAddresses()[0].name, std::string(79 - 9, 'n'));
}

TEST_F(ServerListFileTest, TheNetworkListFollowsEachRoundsAnswers)
{
    ServerListFile file(m_path);
    ASSERT_TRUE(file.Open());
    // Stored before the model opens, so that it has a last choice to look for among the answers.
    ASSERT_TRUE(file.SetLines12("Books\tpc2", nullptr));
    // Seven pixels a character: narrower than 60 takes three TABs, under 128 two.
    ServerChooserModel model(file, [](const std::string& s) { return int32_t(s.size()) * 7; });
    // At seven pixels each, 8 characters make 56 and take three TABs, 9 make 63 and take two, and
    // 19 make 133 and take one.
    EXPECT_EQ(model.ListText("12345678", "pc"), "12345678\t\t\tpc");
    EXPECT_EQ(model.ListText("123456789", "pc"), "123456789\t\tpc");
    EXPECT_EQ(model.ListText(std::string(19, 'x'), "pc"), std::string(19, 'x') + "\tpc");

    model.Open(true);
    EXPECT_EQ(model.Page(), kChooserNetworkPage);
    model.AddAnswer({ "Sales", "pc1", "127.0.0.5" });
    model.AddAnswer({ "Books", "pc2", "127.0.0.6" });
    // Answers show in the list once they are collected. They keep the order of arrival, which puts
    // Books at index 1.
    model.Collect();
    ASSERT_EQ(model.NetworkList().size(), 2u);
    EXPECT_EQ(model.NetworkSelection(), 1) << "the server chosen last time";
    EXPECT_TRUE(model.OkEnabled());

    // Sales stops answering: gone by the second collection after the next query.
    model.BeginRound();
    model.AddAnswer({ "Books", "pc2", "127.0.0.6" });
    model.Collect();
    model.Collect();
    ASSERT_EQ(model.NetworkList().size(), 1u);
    EXPECT_EQ(model.NetworkList()[0], "Books\t\t\tpc2");
    // The selection follows the server and not the row: Books moved from index 1 to 0 when Sales
    // went.
    EXPECT_EQ(model.NetworkSelection(), 0);

    // A round keeps at most 127 answers.
    model.BeginRound();
    // The names differ while computer and address are the same, so the answers count as separate
    // servers. Of the 200, the last 73 are dropped.
    for (int i = 0; i < 200; ++i)
        model.AddAnswer({ "db" + std::to_string(i), "pc", "127.0.1.1" });
    model.Collect();
    EXPECT_EQ(model.NetworkList().size(), kChooserMostAnswers);

    // Selecting a row fills both fields, with name and computer joined by @. Index 3 is db3, as
    // the names count from db0.
    model.SelectNetwork(3);
    EXPECT_EQ(model.nameField, "db3@pc");
    EXPECT_EQ(model.addressField, "127.0.1.1");
    // Ok returns the page the choice was made on and writes the choice to the file, which a fresh
    // reader then confirms.
    EXPECT_EQ(model.Ok(), kChooserNetworkPage);
    EXPECT_EQ(model.ChosenAddress(), "127.0.1.1");
    ServerListFile again(m_path);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.Line(0), "db3\tpc");

    // The saved page starts from the network choice; adding saves it.
    model.SwitchPage(kChooserSavedPage);
    // Nothing has been saved yet, so there is no entry to connect to and the button is off.
    EXPECT_EQ(model.OkEnabled(), false);
    // Add takes the name and address from the two fields, still filled by the network choice.
    EXPECT_EQ(model.Add([] { return true; }), 1);
    ASSERT_EQ(model.SavedList().size(), 1u);
    EXPECT_EQ(model.SavedList()[0], "db3@pc");
    model.SelectSaved(0);
    EXPECT_EQ(model.addressField, "127.0.1.1");
    EXPECT_EQ(model.Ok(), kChooserSavedPage);
    ServerListFile third(m_path);
    ASSERT_TRUE(third.Open());
    // A choice on the saved page goes to the second line, so each page remembers its own.
    EXPECT_EQ(third.Line(1), "db3\tpc");
    // A refused question leaves the entry in place, which is why the second call still has
    // something to delete.
    EXPECT_FALSE(model.Delete([] { return false; }));
    EXPECT_TRUE(model.Delete([] { return true; }));
    EXPECT_TRUE(model.SavedList().empty());
}

// Adds nothing of its own; it gives these tests their suite name and the fixture's component index
// and clock.
class ChooserSelectorTest : public nettest::ComponentFixture {};

// The chooser's form and texts as the build ships them in the program's resource file.
TEST_F(ChooserSelectorTest, TheChoosersFormAndTextsAreShipped)
{
    const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
    const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile) << path;
    // A Pascal string: the first byte is the length, 0x0D for the 13 letters of "ServerChooser"
    // and 0x12 for the 18 of the next name.
    const uint8_t name[] = "\x0D" "ServerChooser";
    EXPECT_NE(TbResourceGetByName("FO7Q"_os, name), nullptr);
    const uint8_t about[] = "\x12" "ServerChooserAbout";
    EXPECT_NE(TbResourceGetByName("FO7Q"_os, about), nullptr);
    for (const int16_t item : { 2, 5, 81, 82, 83, 84, 85, 86, 87 }) {
        // Cleared for each item, so that a length left by the item before can't pass the check.
        Str255 text = {};
        GetIndexedString(text, kChooserStrings, item);
        EXPECT_GT(text[0], 0) << item;
    }
    Str255 title = {};
    GetIndexedString(title, kChooserStrings, 84);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Connect to Server");
    TbResFileClose(file);
}

TEST_F(ChooserSelectorTest, AChoiceComesBackAsAnAddressAndTwoNames)
{
    struct Case {
        int32_t pageChosen;
        int32_t result;
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        { kChooserNetworkPage, 0, "Books\tpc", "Books" },
        { kChooserSavedPage, 0, "127.0.0.9:81", "Shelf@x" },
        { kChooserCancelled, kChooserCancelled, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageChosen);
        // Takes the window's place and works the model directly, in the order a user would. It
        // refers to the loop's case, so the hook is cleared when the loop is done.
        TheServerChooserRunner().run = [&](ServerChooserModel& model, TcpLinkSide&, const std::string&, bool) {
            model.AddAnswer({ "Books", "pc", "127.0.0.8" });
            model.Collect();
            if (c.pageChosen == kChooserNetworkPage) {
                model.SelectNetwork(0);
            } else if (c.pageChosen == kChooserSavedPage) {
                model.SwitchPage(kChooserSavedPage);
                model.nameField = "Shelf@x";
                model.addressField = "127.0.0.9:81";
                model.Add([] { return true; });
                // Add puts a new entry at the end, so the last index is the one just saved.
                model.SelectSaved(int32_t(model.SavedList().size()) - 1);
            } else {
                return c.pageChosen;
            }
            return model.Ok();
        };
        uint8_t display[256] = {}, source[256] = {};
        NetAddress* address = nullptr;
        EXPECT_EQ(NetChooseServer(display, source, &address, m_index), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(source + 1), source[0]), c.text);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(display + 1), display[0]), c.name);
            ASSERT_NE(address, nullptr);
            // inet_addr gives network byte order, the order ipv4 is kept in. The ":81" of the
            // saved address is no part of this field.
            EXPECT_EQ(address->ipv4, inet_addr(c.pageChosen == kChooserNetworkPage ? "127.0.0.8" : "127.0.0.9"));
            // A cancelled choice hands out no address, so there is one to release only after a
            // success.
            NetReleaseAddress(address, m_index);
        }
    }
    TheServerChooserRunner().run = nullptr;
}

// Answers the chooser's window: each round the server's side answers what came and
// half a second passes; once the server is listed it is chosen.
class ChooserAnswerer : public ScriptedDialogProvider {
public:
    // Called once for each round of the window, so what must last between rounds is kept in the
    // members. The first round presses the About button, later ones wait for a server in the list,
    // and the about form is answered before rounds are counted.
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override
    {
        FormDialogAnswer answer;
        if (name == "ServerChooserAbout") {
            about = variables["v_1046"];
            answer.accepted = true;
            answer.button = "bOK";
            return answer;
        }
        // A minute without the server listed only stops a window that never lists it.
        if (rounds == 0)
            backstop = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The round is counted only for the chooser's own form. The time limit applies from the
        // second round on, and past it the answer goes back untouched.
        if (name != "ServerChooser" || (++rounds > 1 && std::chrono::steady_clock::now() > backstop))
            return answer;
        if (rounds == 1) {
            answer.accepted = true;
            answer.button = "b_About";
            return answer;
        }
        // The server runs in this same thread, so it can answer the chooser's query only when
        // polled from here.
        NetPollServer(nullptr, nullptr, index);
        clock->AdvanceTicks(30);
        // The manual clock moves the chooser's rounds along, but packets on the loopback need a
        // little real time.
        usleep(200);
        answer.accepted = true;
        pageButton = variables["b_Page.enabled"];
        lines = variables["l_ServersLines"];
        // An empty list presses no button, which leads to another round; the first listed server
        // is picked and confirmed at once.
        if (!lines.empty()) {
            variables["l_Servers"] = "1";
            answer.button = "b_OK";
        }
        return answer;
    }
    HostManualClock* clock = nullptr;
    int16_t index = 0;
    int rounds = 0;
    std::chrono::steady_clock::time_point backstop;
    std::string lines;
    std::string pageButton;
    std::string about;
};

TEST_F(ChooserSelectorTest, TheWindowListsTheServerThatAnswersAndChoosesIt)
{
    // Queries go to the loopback address, so servers elsewhere on the network can't show up in the
    // list.
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptBroadcastAddress, int32_t(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptLinkAddress, int32_t(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(NetSetServerPort(0), 0);
    ASSERT_EQ(NetStartServer(nettest::PName("Books").p(), m_index), 0);
    ChooserAnswerer answerer;
    answerer.clock = &m_clock;
    answerer.index = m_index;
    DialogProviderInstall(&answerer);
    uint8_t display[256] = {}, source[256] = {};
    NetAddress* address = nullptr;
    const int32_t result = NetChooseServer(display, source, &address, m_index);
    // Removed before the first assertion, because a failing ASSERT leaves the test and would leave
    // the program with a pointer to a local object.
    DialogProviderInstall(nullptr);
    ASSERT_EQ(result, 0) << answerer.rounds;
    // The computer's name travels with at most 31 characters, so the expected text is cut the same
    // way.
    const std::string computer = GetComputerNameText().substr(0, 31);
    // Only the start is compared: the TABs and the computer's name follow it.
    EXPECT_EQ(answerer.lines.substr(0, 5), "Books");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(source + 1), source[0]), "Books\t" + computer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(display + 1), display[0]), "Books");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->ipv4, htonl(INADDR_LOOPBACK));
    NetReleaseAddress(address, m_index);
    // The choice is the first line of the list file for the next time.
    ServerListFile file;
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.Line(0), "Books\t" + computer);

    EXPECT_NE(answerer.pageButton, "0") << "both pages while broadcasting";
    EXPECT_EQ(answerer.about, "TCP/IP v2004 6730") << "the about box, from the chooser's corner";

    // Broadcast flag 2: the network page alone.
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptBroadcast, 2), 0);
    // A new answerer starts again at round 0, with its own time limit and no lines from the first
    // window.
    ChooserAnswerer again;
    again.clock = &m_clock;
    again.index = m_index;
    DialogProviderInstall(&again);
    EXPECT_EQ(NetChooseServer(display, source, &address, m_index), 0);
    DialogProviderInstall(nullptr);
    EXPECT_EQ(again.pageButton, "0");
    NetReleaseAddress(address, m_index);

    // Nobody to answer the window: cancelled.
    EXPECT_EQ(NetChooseServer(display, source, nullptr, m_index), kChooserCancelled);
}

} // namespace
