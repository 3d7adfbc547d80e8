/*
 * Runs the settings store against real files in a temporary folder. The fixture supplies a path
 * and one store; the first change made through a store creates the folder and the file. Several
 * tests write through one store and read through a second on the same path, so what they compare
 * has been through the file. Others lay down XML by hand before the first read and check the
 * status and the bytes left afterwards. Changes by a second store and by a forked process are
 * covered too.
 */
#include "host/Settings.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

constexpr const char* kSetup = "SOFTWARE\\7Q\\Setup";

// Copies by length, so zero bytes and bytes that are not UTF-8 reach the file unchanged.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// Gives the raw bytes of the whole file, with nothing decoded, so a search sees exactly what was
// written.
std::string Text(const fs::path& p)
{
    const auto bytes = ReadFileBytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// The order of the members matters: the path is built from the folder and the store from the path,
// and destruction runs the other way, so the store is gone before the folder. GoogleTest builds a
// new fixture for each test, so none sees the file of another.
class SettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    // The 7Q folder is not made here. Tests that write the file by hand create it first; the
    // others leave that to the store.
    fs::path file = dir / "7Q/settings.xml";
    SettingsStore store{file.string()};
};

TEST_F(SettingsTest, ValuesOfEveryKindSurviveAReopen)
{
    // Holds the 256 possible byte values once each, so a value that the text form of the file
    // cannot carry would show up.
    std::vector<uint8_t> blob;
    for (int i = 0; i < 256; ++i)
        blob.push_back(uint8_t(i));
    ASSERT_EQ(SettingsStatus::Ok, store.SetString(kSetup, "RegistredOwner", "Ada Lovelace"));
    // The largest uint32, 4294967295; a detour through a signed 32-bit number would spoil it.
    ASSERT_EQ(SettingsStatus::Ok, store.SetUint32(kSetup, "Count", 0xFFFFFFFFu));
    ASSERT_EQ(SettingsStatus::Ok, store.SetUint32("SOFTWARE\\7Q\\SharedMemory 6.7", "block", 0));
    ASSERT_EQ(SettingsStatus::Ok, store.SetBinary(kSetup, "Mask", blob.data(), blob.size()));
    // A null pointer is accepted together with size 0 and stores an empty value, which is not the
    // same as a missing one.
    ASSERT_EQ(SettingsStatus::Ok, store.SetBinary(kSetup, "Empty", nullptr, 0));
    ASSERT_EQ(SettingsStatus::Ok, store.SetString(kSetup, "", "default value"));

    // This store has parsed nothing yet, so its answers must come from the file.
    SettingsStore again(file.string());
    std::string text;
    // The outputs start with contents that the first reads do not expect. Later reads reuse them:
    // number still holds 0xFFFFFFFF when 0 is read, and bytes holds 256 entries when the empty
    // value is read, so a getter that leaves its output alone fails.
    uint32_t number = 1;
    std::vector<uint8_t> bytes{9};
    ASSERT_EQ(SettingsStatus::Ok, again.GetString(kSetup, "RegistredOwner", text));
    EXPECT_EQ("Ada Lovelace", text);
    ASSERT_EQ(SettingsStatus::Ok, again.GetUint32(kSetup, "Count", number));
    EXPECT_EQ(0xFFFFFFFFu, number);
    ASSERT_EQ(SettingsStatus::Ok, again.GetUint32("SOFTWARE\\7Q\\SharedMemory 6.7", "block", number));
    EXPECT_EQ(0u, number);
    ASSERT_EQ(SettingsStatus::Ok, again.GetBinary(kSetup, "Mask", bytes));
    EXPECT_EQ(blob, bytes);
    ASSERT_EQ(SettingsStatus::Ok, again.GetBinary(kSetup, "Empty", bytes));
    EXPECT_TRUE(bytes.empty());
    ASSERT_EQ(SettingsStatus::Ok, again.GetString(kSetup, "", text));
    EXPECT_EQ("default value", text);

    struct stat st{};
    ASSERT_EQ(0, stat(file.c_str(), &st));
    // The mask 07777 drops the file type and keeps the permissions with the set-id and sticky
    // bits, so an extra bit fails the test as well.
    EXPECT_EQ(mode_t(0600), st.st_mode & 07777);
    ASSERT_EQ(0, stat(file.parent_path().c_str(), &st));
    EXPECT_EQ(mode_t(0700), st.st_mode & 07777);

    // Readable as the documented XML.
    const std::string xml = Text(file);
    // Pins the written form down to the order of the attributes, kind before name.
    EXPECT_NE(std::string::npos, xml.find("<value kind=\"string\" name=\"RegistredOwner\">Ada Lovelace</value>")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<key name=\"Setup\">")) << xml;
}

TEST_F(SettingsTest, TextsXmlCannotCarryComeBackExactly)
{
    // XML 1.0 cannot express a zero byte or the controls 0x01 and 0x1F, and a parser turns a
    // carriage return with line feed into a line feed alone, so such texts need another form in
    // the file. The third text passes its length, 4 + 1 + 4 = 9, because a plain literal would end
    // at the zero after four characters.
    const std::string texts[] = {
        "  spaced\tand\nbroken  ",
        "carriage\r\nreturn",
        std::string("zero\0byte", 9),
        "\x01\x1f control",
        "not utf-8 \xFF\xFE",
        "<&> \"quoted\" 'apostrophe' ]]>",
        "\xE2\x82\xAC \xF0\x9F\x98\x80",
        "",
    };
    for (size_t i = 0; i < std::size(texts); ++i)
        ASSERT_EQ(SettingsStatus::Ok, store.SetString(kSetup, "t" + std::to_string(i), texts[i]));
    SettingsStore again(file.string());
    for (size_t i = 0; i < std::size(texts); ++i) {
        // Differs from all the texts, the empty one included, so a read that reports Ok without
        // filling the output is noticed.
        std::string out = "unset";
        ASSERT_EQ(SettingsStatus::Ok, again.GetString(kSetup, "t" + std::to_string(i), out));
        EXPECT_EQ(texts[i], out) << "text " << i;
    }
}

TEST_F(SettingsTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    ASSERT_EQ(SettingsStatus::Ok, store.SetString(kSetup, "RegistredOwner", "a"));
    // Other case and a trailing backslash still lead to the same key and value, so this replaces
    // "a" instead of adding a second value. The read below uses a leading backslash to the same
    // effect.
    ASSERT_EQ(SettingsStatus::Ok, store.SetString("software\\7q\\SETUP\\", "registredowner", "b"));
    std::string text;
    ASSERT_EQ(SettingsStatus::Ok, store.GetString("\\Software\\7Q\\Setup", "REGISTREDOWNER", text));
    EXPECT_EQ("b", text);
    std::vector<std::string> names;
    ASSERT_EQ(SettingsStatus::Ok, store.ListValues(kSetup, names));
    // The later write spelled the name in lower case, yet the list shows the spelling that created
    // the value.
    EXPECT_EQ(std::vector<std::string>{"RegistredOwner"}, names);
    // The empty path stands for the top of the tree. The result also shows that a listing replaces
    // what the vector held, as the value name from before is gone.
    ASSERT_EQ(SettingsStatus::Ok, store.ListSubkeys("", names));
    EXPECT_EQ(std::vector<std::string>{"SOFTWARE"}, names);
}

TEST_F(SettingsTest, MissingWrongKindAndBadNamesAreTold)
{
    std::string text;
    uint32_t number = 0;
    EXPECT_EQ(SettingsStatus::NotFound, store.GetString(kSetup, "RegistredOwner", text)); // no file yet
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(SettingsStatus::Ok, store.SetUint32(kSetup, "Count", 3));
    // The key exists by now, so this is a missing value, while the next line asks for a missing
    // key; both answer NotFound.
    EXPECT_EQ(SettingsStatus::NotFound, store.GetString(kSetup, "Other", text));
    EXPECT_EQ(SettingsStatus::NotFound, store.GetString("SOFTWARE\\Elsewhere", "Count", text));
    EXPECT_EQ(SettingsStatus::WrongKind, store.GetString(kSetup, "Count", text));
    EXPECT_FALSE(store.ErrorText().empty());
    SettingKind kind{};
    ASSERT_EQ(SettingsStatus::Ok, store.GetKind(kSetup, "Count", kind));
    EXPECT_EQ(SettingKind::Uint32, kind);
    // Writing replaces the kind along with the value, so the number getter that would have fitted
    // before is refused afterwards.
    ASSERT_EQ(SettingsStatus::Ok, store.SetString(kSetup, "Count", "now a text"));
    EXPECT_EQ(SettingsStatus::WrongKind, store.GetUint32(kSetup, "Count", number));

    // In turn: two backslashes in a row leave an empty key name between them, the top of the tree
    // takes no values, a value name may not hold a line feed, and a key name of 256 characters is
    // one too long. The last line shows that 255 still fits.
    EXPECT_EQ(SettingsStatus::BadName, store.SetString("SOFTWARE\\\\7Q", "x", "y"));
    EXPECT_EQ(SettingsStatus::BadName, store.SetString("", "x", "y"));
    EXPECT_EQ(SettingsStatus::BadName, store.SetString(kSetup, "line\nbreak", "y"));
    EXPECT_EQ(SettingsStatus::BadName, store.SetString(std::string(256, 'k'), "x", "y"));
    EXPECT_EQ(SettingsStatus::Ok, store.SetString(std::string(255, 'k'), "x", "y"));
}

TEST_F(SettingsTest, DeletingValuesAndWholeKeys)
{
    ASSERT_EQ(SettingsStatus::Ok, store.SetString(kSetup, "A", "1"));
    ASSERT_EQ(SettingsStatus::Ok, store.SetString(kSetup, "B", "2"));
    ASSERT_EQ(SettingsStatus::Ok, store.SetString("SOFTWARE\\7Q\\Setup\\Deeper", "C", "3"));
    ASSERT_EQ(SettingsStatus::Ok, store.CreateKey("SOFTWARE\\7Q\\Empty"));
    // Removes "A", since deletion ignores case like the other calls; the repeat then has nothing
    // to remove and says so.
    ASSERT_EQ(SettingsStatus::Ok, store.DeleteValue(kSetup, "a"));
    EXPECT_EQ(SettingsStatus::NotFound, store.DeleteValue(kSetup, "a"));

    std::vector<std::string> names;
    ASSERT_EQ(SettingsStatus::Ok, store.ListValues(kSetup, names));
    EXPECT_EQ(std::vector<std::string>{"B"}, names);
    ASSERT_EQ(SettingsStatus::Ok, store.ListSubkeys("SOFTWARE\\7Q", names));
    // Keys come in the order they were created; sorted by name, Empty would stand first. The extra
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<std::string>{"Setup", "Empty"}), names);

    // Takes the subtree along: the value C in Deeper, one level below, must be gone too, while the
    // sibling Empty stays.
    ASSERT_EQ(SettingsStatus::Ok, store.DeleteKey("software\\7q\\setup"));
    EXPECT_EQ(SettingsStatus::NotFound, store.DeleteKey(kSetup));
    std::string text;
    EXPECT_EQ(SettingsStatus::NotFound, store.GetString("SOFTWARE\\7Q\\Setup\\Deeper", "C", text));
    ASSERT_EQ(SettingsStatus::Ok, store.ListSubkeys("SOFTWARE\\7Q", names));
    EXPECT_EQ(std::vector<std::string>{"Empty"}, names);
}

TEST_F(SettingsTest, ADamagedFileIsRefusedAndKeptAsItIs)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Two entries depend on exact rules. 4294967296 is 2 to the power 32, one more than a uint32
    // holds, and "a" and "A" count as the same value because names match without case.
    const struct {
        const char* what;
        std::string content;
    } damaged[] = {
        {"empty", ""},
        {"not XML", "this is not xml"},
        {"cut short", head + "<settings version=\"1\"><key name=\"SOFTWARE\"><value name=\"a\" kind=\"string\">x"},
        {"another root", head + "<config version=\"1\"/>"},
        {"unknown version", head + "<settings version=\"2\"/>"},
        {"value at the top", head + "<settings version=\"1\"><value name=\"a\" kind=\"string\">x</value></settings>"},
        {"unknown kind",
         head + "<settings version=\"1\"><key name=\"K\"><value name=\"a\" kind=\"float\">1</value></key></settings>"},
        {"number too large",
         head + "<settings version=\"1\"><key name=\"K\"><value name=\"a\" kind=\"uint32\">4294967296</value></key></settings>"},
        {"bad Base64",
         head + "<settings version=\"1\"><key name=\"K\"><value name=\"a\" kind=\"binary\">@@@</value></key></settings>"},
        {"a value twice",
         head + "<settings version=\"1\"><key name=\"K\"><value name=\"a\" kind=\"uint32\">1</value>"
                "<value name=\"A\" kind=\"uint32\">2</value></key></settings>"},
        {"a document type",
         head + "<!DOCTYPE settings [<!ENTITY e \"x\">]><settings version=\"1\"><key name=\"K\">"
                "<value name=\"a\" kind=\"string\">&e;</value></key></settings>"},
        {"text between keys", head + "<settings version=\"1\">stray<key name=\"K\"/></settings>"},
        {"keys nested too deep", head + "<settings version=\"1\">" + Repeat("<key name=\"K\">", 600) + Repeat("</key>", 600) +
                                      "</settings>"},
        // Stopped at the bound, not parsed whole (which takes the square of the depth).
        {"elements nested 200,000 deep", head + Repeat("<a>", 200000) + Repeat("</a>", 200000)},
    };
    // The store has written nothing yet, so the folder for the handmade file must be created
    // first.
    fs::create_directories(file.parent_path());
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(file, Bytes(c.content));
        std::string text;
        EXPECT_EQ(SettingsStatus::Damaged, store.GetString("K", "a", text));
        // The message must contain the path, so that the user can find the file in question.
        EXPECT_NE(std::string::npos, store.ErrorText().find(file.string())) << store.ErrorText();
        // A change has to start from the existing tree. Were a damaged file taken for an empty
        // one, this write would replace whatever could still be rescued from it.
        EXPECT_EQ(SettingsStatus::Damaged, store.SetString("K", "a", "overwrite"));
        EXPECT_EQ(SettingsStatus::Damaged, store.DeleteKey("K"));
        // Compared after one read and two attempted changes, so none of the three may have touched
        // the file.
        EXPECT_EQ(Bytes(c.content), ReadFileBytes(file));
    }
}

// Empty elements side by side are no depth: a key of many empty keys reads.
TEST_F(SettingsTest, ManyEmptyKeysSideBySideRead)
{
    // These 2000 keys all sit at the same level, below K, whereas 600 keys inside each other are
    // refused: the bound is on depth and not on the number of elements. The value follows after
    // them, so reading it means the whole row was passed.
    std::string keys;
    for (int i = 0; i < 2000; ++i)
        keys += "<key name=\"E" + std::to_string(i) + "\"/>";
    const std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings version=\"1\"><key name=\"K\">" + keys +
                                "<value name=\"a\" kind=\"string\">kept</value></key></settings>";
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, Bytes(content));
    std::string text;
    EXPECT_EQ(SettingsStatus::Ok, store.GetString("K", "a", text)) << store.ErrorText();
    EXPECT_EQ("kept", text);
}

TEST_F(SettingsTest, TwoProcessesChangingTheStoreLoseNoChange)
{
    // Made before the fork, so both processes start with the file in place and with their own copy
    // of the same store. Saving from a tree that lacks the other's latest change would drop that
    // change.
    ASSERT_EQ(SettingsStatus::Ok, store.CreateKey(kSetup));
    const int perProcess = 40;
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    // Both processes run the loop below; the prefix keeps child0 to child39 apart from parent0 to
    // parent39, so no write overwrites another.
    const std::string prefix = child == 0 ? "child" : "parent";
    bool allOk = true;
    // The call stands before the &&, so the remaining writes are still made after one has failed.
    for (int i = 0; i < perProcess; ++i)
        allOk = store.SetUint32(kSetup, prefix + std::to_string(i), uint32_t(i)) == SettingsStatus::Ok && allOk;
    // The child has to end here with _exit. Returning would run the fixture's destructors and the
    // remaining tests in a second process, with the folder removed under the parent.
    if (child == 0)
        _exit(allOk ? 0 : 1);
    int status = 0;
    // The count below is valid only once the child has finished writing. Its exit code carries its
    // result, as a failed check in the child would not reach the parent's report.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(allOk);
    std::vector<std::string> names;
    ASSERT_EQ(SettingsStatus::Ok, store.ListValues(kSetup, names));
    // 40 from each side make 80; one lost change leaves 79.
    EXPECT_EQ(size_t(2 * perProcess), names.size());
}

// Each store keeps the tree it parsed and reads the file again only when the file is
// another one; every write replaces the file, so two stores still see each other.
TEST_F(SettingsTest, StoresKeepTheirTreeAndSeeEachOthersChanges)
{
    // Gives v0 to v299 their own number as value, so v7 starts at 7 and v8 at 8.
    std::string values;
    for (int i = 0; i < 300; ++i)
        values += "<value kind=\"uint32\" name=\"v" + std::to_string(i) + "\">" + std::to_string(i) + "</value>";
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, Bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?><settings version=\"1\"><key name=\"SOFTWARE\">"
                               "<key name=\"7Q\"><key name=\"Setup\">" + values + "</key></key></key></settings>"));
    SettingsStore other(file.string());
    uint32_t number = 0;
    // The numbers change with the round, so a stale tree is caught: in round 2 the first read must
    // give 1002, where an outdated tree would still say 1001.
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(SettingsStatus::Ok, other.SetUint32(kSetup, "v7", uint32_t(1000 + round)));
        ASSERT_EQ(SettingsStatus::Ok, store.GetUint32(kSetup, "v7", number));
        EXPECT_EQ(uint32_t(1000 + round), number);
        ASSERT_EQ(SettingsStatus::Ok, store.SetUint32(kSetup, "v8", uint32_t(2000 + round)));
        ASSERT_EQ(SettingsStatus::Ok, other.GetUint32(kSetup, "v8", number));
        EXPECT_EQ(uint32_t(2000 + round), number);
    }
    std::string text;
    ASSERT_EQ(SettingsStatus::Ok, store.SetString(kSetup, "word", "abc"));
    // Makes the other store load the file as it is now; without a current tree it would have to
    // read the file again below, and the check would prove nothing.
    ASSERT_EQ(SettingsStatus::Ok, other.GetString(kSetup, "word", text));

    // The same file changed in place behind the stores' back, with its size and time
    // kept, is not read again; a new store reads it.
    struct stat before{};
    ASSERT_EQ(0, stat(file.c_str(), &before));
    std::string xml = Text(file);
    // The angle brackets tie the match to the text of an element. The replacement has the same
    // five characters, so the size stays equal.
    const size_t at = xml.find(">abc<");
    ASSERT_NE(std::string::npos, at);
    xml.replace(at, 5, ">xyz<");
    {
        // Mode r+b writes over the existing file without emptying or replacing it. The block
        // closes the file before the times are set back, because flushing the buffer later would
        // move the modification time again.
        FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(xml.size(), std::fwrite(xml.data(), 1, xml.size(), f));
        std::fclose(f);
    }
    // Nanosecond times, as whole seconds would not restore the exact stamp.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
    // Still "abc" although the file says "xyz": the answer comes from the tree in memory. The
    // fresh store below has no tree and so finds the new text.
    ASSERT_EQ(SettingsStatus::Ok, other.GetString(kSetup, "word", text));
    EXPECT_EQ("abc", text);
    SettingsStore fresh(file.string());
    ASSERT_EQ(SettingsStatus::Ok, fresh.GetString(kSetup, "word", text));
    EXPECT_EQ("xyz", text);
}

TEST_F(SettingsTest, TheUsersStoreLivesInTheSettingsFolder)
{
    ScopedEnv env;
    // Must be set before the path is asked for, and keeps the test away from the real settings of
    // whoever runs it. The config folder does not exist yet, so the write below has to create two
    // levels.
    env.Set("XDG_CONFIG_HOME", (dir / "config").string());
    EXPECT_EQ((dir / "config/7Q/settings.xml").string(), SettingsStore::UserFilePath());
    SettingsStore user(SettingsStore::UserFilePath());
    ASSERT_EQ(SettingsStatus::Ok, user.SetString(kSetup, "RegistredOrganisation", "Analytical Engines"));
    EXPECT_TRUE(fs::is_regular_file(dir / "config/7Q/settings.xml"));
}

} // namespace
