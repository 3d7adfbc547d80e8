// The Help menu's items for the help files of a database, the file URL, and the
// opening through a stub "xdg-open" first in PATH.
#include "app/HelpMenu.h"

#include "app/GlobalInit.h"
#include "app/ToolboxStart.h"
#include "app/services/DatabaseServices.h"
#include "host/Process.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the live menu back, so the tests compare what the user would see. Item numbers start at 1,
// and a null menu gives an empty list.
std::vector<std::string> MenuItems()
{
    std::vector<std::string> items;
    TbMenu* menu = HelpMenu();
    for (int16_t i = 1; menu && i <= TbMenuItemCount(menu); ++i) {
        Str255 text = {};
        TbMenuItemGetText(menu, i, text);
        // Byte 0 of a Str255 holds the length and the characters start at byte 1, so the string is
        // built from pointer and length, not up to a zero byte.
        items.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    return items;
}

// The parent folders are made first because an ofstream does not create them; the write would fail
// without a word.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path.string()) << "<html></html>";
}

// The arguments the stub recorded, each ended by a zero byte; empty until it ran.
std::vector<std::string> Recorded(const fs::path& record)
{
    std::vector<std::string> args;
    // A started shell script takes what a loaded machine gives it: a minute at most.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The wait is for the ".done" marker and not for the record itself: the stub appends one
    // argument at a time, so the record can exist half written. After the time limit whatever is
    // there gets read, and a missing file gives an empty list.
    while (!fs::exists(record.string() + ".done") && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record.string(), std::ios::binary);
    std::string arg;
    // A zero byte closes an argument, so an empty argument is kept, while trailing bytes without a
    // zero byte are dropped.
    for (char c; in.get(c);)
        if (c == '\0') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(c);
        }
    return args;
}

class HelpMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the program's resource files are opened, so that TearDown can make the same
        // file current again.
        m_saved = TbResFileGetCurrent();
        OpenProgramResourceFiles(); // the texts of list 13
        LoadPluginFolderNames();
        m_structure = m_dir / "db/Base.7QB";
        Touch(m_structure);
        gDatabaseServices.OpenStructurePath = [this] { return m_structure.string(); };
        // The system's own folder, after the resource files came from the shipped one.
        SetProgramShareFolder(m_system.path().string());
        // The stub opener records its arguments.
        fs::create_directories(m_bin);
        const fs::path stub = m_bin / "xdg-open";
        // The stream is a temporary, closed at the end of the statement, so the script is complete
        // before it is made executable. The script touches the marker last, after all its
        // arguments are in the record.
        std::ofstream(stub.string()) << "#!/bin/sh\n"
                                        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$HELP_RECORD\"; done\n"
                                        "touch \"$HELP_RECORD.done\"\n";
        fs::permissions(stub, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // The stub's folder goes in front so that its "xdg-open" wins; the old PATH stays behind
        // it because the script still needs touch.
        m_env.Set("PATH", m_bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
        m_env.Set("HELP_RECORD", m_record.string());
        InitHelpMenu();
    }
    void TearDown() override
    {
        // The OpenStructurePath lambda holds this fixture's address, so the services are reset
        // before the fixture goes away.
        gDatabaseServices = DatabaseServices {};
        CloseProgramResourceFiles();
        SetProgramShareFolder("");
        InitHelpMenu();
        if (m_saved != kTbResNoFile)
            TbResFileSetCurrent(m_saved);
    }
    // Must stay declared before m_bin and m_record, whose initializers use it: members are
    // initialized in the order of their declaration.
    testsupport::TempDir m_dir;
    testsupport::TempDir m_system;
    fs::path m_structure;
    fs::path m_bin = m_dir / "bin";
    fs::path m_record = m_dir / "record";
    ScopedEnv m_env;
    // kTbResNoFile means that no file was current, and TearDown then restores nothing.
    int16_t m_saved = kTbResNoFile;
};

TEST_F(HelpMenuTest, ItemsForTheDatabasesHelpFilesAndARebuildKeepsOneCopy)
{
    const std::vector<std::string> own = MenuItems();
    ASSERT_EQ(own, (std::vector<std::string> { "Contents", "About 7Q..." })) << "the shipped Help menu";
    EXPECT_EQ(HelpMenuFirstItem(), 1);

    BuildHelpMenu();
    EXPECT_EQ(MenuItems(), own) << "no help file: nothing added";

    Touch(m_dir / "db/Base.htm");
    BuildHelpMenu();
    EXPECT_EQ(MenuItems(), (std::vector<std::string> { "Contents", "Help: Base", "About 7Q..." }));

    // The plug-ins folder's files (the database's own not twice), a help folder's, the
    // system's help.
    Touch(m_dir / "db/Win7QX/Base.htm");
    Touch(m_dir / "db/Win7QX/Other.HTM");
    Touch(m_dir / "db/Win7QX/Manual.hlp");
    Touch(m_dir / "db/Win7QX/notes.txt");
    Touch(m_dir / "plugin/contents/windows/Guide.htm");
    Touch(m_system / "7Q.htm");
    AddHelpFolder((m_dir / "plugin/contents/windows").string());
    // The second round starts from a menu that already holds the added items, so a rebuild that
    // failed to remove them would show them twice.
    for (int round = 0; round < 2; ++round) {
        BuildHelpMenu();
        // notes.txt is left out, Other.HTM is matched in spite of its capitals, and the Base.htm
        // of the plug-ins folder gives no second "Help: Base".
        EXPECT_EQ(MenuItems(), (std::vector<std::string> { "Contents", "7Q Help", "-", "Help: Manual", "Help: Other",
                                                            "Help: Guide", "-", "Help: Base", "About 7Q..." }))
            << "round " << round;
    }
    const std::vector<HelpMenuEntry>& table = HelpMenuTable();
    // Nine menu items less "Contents" and "About 7Q..." leave seven entries. The separators take
    // entries too, so the indexes run 0 "7Q Help", 1 "-", 2 Manual, 3 Other, 4 Guide, 5 "-", 6
    // Base.
    ASSERT_EQ(table.size(), 7u);
    EXPECT_EQ(table[0].entryKind, kHelpSystem);
    EXPECT_EQ(table[3].entryKind, kHelpPluginsFolder);
    EXPECT_EQ(table[3].fileKind, kHelpHtml);
    EXPECT_EQ(table[4].entryKind, kHelpFolderFile);
    EXPECT_EQ(table[4].path, (m_dir / "plugin/contents/windows/Guide.htm").string());
    EXPECT_EQ(table[6].entryKind, kHelpDatabase);
    EXPECT_EQ(table[6].folderNumber, 2);
}

// FindHelpFile reads folder and kind as well as writing them, which is why they are set again
// before each call. With both at 0 the search takes X.htm although X.hlp lies beside it, and the
// ".7QB" of the name is ignored.
TEST_F(HelpMenuTest, HtmlIsFoundBeforeWinHelpAndWinHelpCannotOpen)
{
    Touch(m_dir / "db/X.hlp");
    Touch(m_dir / "db/X.htm");
    int16_t folder = 0, kind = 0;
    ASSERT_TRUE(FindHelpFile("X.7QB", folder, kind, 0, true));
    EXPECT_EQ(folder, 2);
    EXPECT_EQ(kind, kHelpHtml);
    folder = 0;
    kind = kHelpWinHelp;
    ASSERT_TRUE(FindHelpFile("X", folder, kind, 0, true));
    folder = 0;
    kind = 0;
    EXPECT_FALSE(FindHelpFile("Y", folder, kind, 0, true));
    EXPECT_EQ(folder, 0);

    // A chosen WinHelp entry answers that it cannot be opened and starts nothing.
    Touch(m_dir / "db/Win7QX/Manual.hlp");
    BuildHelpMenu();
    // A menu command carries the menu's number in the high 16 bits and the item in the low 16. The
    // first item is 1, so adding 1 gives item 2, the Manual entry after "Contents".
    EXPECT_TRUE(HandleHelpMenuCommand(kHelpMenuId << 16 | (HelpMenuFirstItem() + 1)));
    // An opener started by mistake would run in its own process, so it gets a moment to leave its
    // record before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(m_record));
    EXPECT_FALSE(HandleHelpMenuCommand(1400 << 16 | 2)) << "another menu";
}

// Backslashes become slashes and a drive's colon stays, while a colon elsewhere becomes %3A. A "#"
// in the name becomes %23, since a bare one would start the fragment; context 12 gives "#12" and
// context 0 gives no fragment.
TEST(HelpFileUrl, PathsBecomeFileUrls)
{
    struct Case {
        const char* path;
        int32_t context;
        const char* url;
    } cases[] = {
        { "C:\\Help\\X.htm", 12, "file:///C:/Help/X.htm#12" },
        { "/help/X.htm", 12, "file:///help/X.htm#12" },
        { "/help/X.htm", 0, "file:///help/X.htm" },
        { "/a b/\xC3\xBC;$(x)#.htm", 3, "file:///a%20b/%C3%BC%3B%24%28x%29%23.htm#3" },
        { "/odd:colon", 0, "file:///odd%3Acolon" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeHelpFileUrl(c.path, c.context), c.url) << c.path;
}

TEST_F(HelpMenuTest, AHelpFileNameArrivesAsOneArgument)
{
    // If the name passed through a shell, the semicolon would split the command and both touch
    // commands would run, leaving files behind. The name must arrive as one argument, unchanged.
    const std::string name = "My Help; $(touch pwned) `touch pwned2`.htm";
    const fs::path file = m_dir / "db/Win7QX" / name;
    Touch(file);
    BuildHelpMenu();
    ASSERT_EQ(HelpMenuTable().size(), 1u);
    ASSERT_TRUE(HandleHelpMenuCommand(kHelpMenuId << 16 | (HelpMenuFirstItem() + 1)));
    EXPECT_EQ(Recorded(m_record), (std::vector<std::string> { file.string() }));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(m_dir / "db/Win7QX/pwned"));

    // With a context, the URL goes: F1 in the design process finds the design help.
    fs::remove(m_record);
    fs::remove(m_record.string() + ".done");
    Touch(m_system / "7QDesign.htm");
    // The 42 comes back as the fragment "#42" of the URL.
    const HelpRecord object { 13877, 42 };
    ASSERT_TRUE(ContextHelp(16, 1, &object));
    EXPECT_EQ(Recorded(m_record), (std::vector<std::string> { MakeHelpFileUrl((m_system / "7QDesign.htm").string(), 42) }));
    EXPECT_FALSE(ContextHelp(65, 1, &object)) << "not the help key";
}

} // namespace
