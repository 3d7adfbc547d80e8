// The server list "MerjonServer.xml" of the extensions folder, read through the XML layer.
#include "app/ApplicationFolders.h"

#include "app/ToolboxStart.h"
#include "net/xml/VXmlPrefsFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Loads the server list again and again from a temporary share folder and checks both the result
// code and the address left behind. Loads follow one another without a release, so each must
// replace the address of the one before, also when it fails. At the end the list is released, and
// the share folder and XML services, both global, are put back for later tests.
TEST(ServerListTest, TheAddressComesFromTheExtensionsFolder)
{
    testsupport::TempDir share;
    SetProgramShareFolder(share.path().string());
    InstallXmlPrefs();
    const fs::path file = share / "7Q Extensions" / kServerListFileName;
    struct Case {
        const char* what;
        const char* text; // null: no file
        int16_t result;
        std::string address;
    };
    const std::string longAddress(300, 'a');
    // The order matters: the first case needs the folder to be absent, and the later ones create
    // it.
    const Case cases[] = {
        { "no folder", nullptr, 208, "" },
        { "an address", "<?xml version=\"1.0\"?><Connection><IPAdress>10.2.3.4</IPAdress></Connection>", 0, "10.2.3.4" },
        { "no address", "<Connection/>", 0, "" },
        { "not XML", "<Connection><IPAdress>", 208, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text != nullptr) {
            fs::create_directories(file.parent_path());
            const std::string t = c.text;
            testsupport::WriteFileBytes(file, std::vector<uint8_t>(t.begin(), t.end()));
        }
        EXPECT_EQ(c.result, LoadServerList());
        EXPECT_EQ(c.address, ServerListAddress());
    }
    const std::string cut = "<Connection><IPAdress>" + longAddress + "</IPAdress></Connection>";
    testsupport::WriteFileBytes(file, std::vector<uint8_t>(cut.begin(), cut.end()));
    EXPECT_EQ(0, LoadServerList());
    // The 300 characters of the address are cut to 255, and the load still succeeds.
    EXPECT_EQ(255u, ServerListAddress().size());
    ReleaseServerList();
    EXPECT_EQ("", ServerListAddress());
    SetProgramShareFolder("");
    TheXmlServices() = XmlServices {};
}

} // namespace
