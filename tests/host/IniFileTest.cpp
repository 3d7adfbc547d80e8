/*
 * Checks the INI reader and writer on two levels: an IniFile object that parses, edits and gives
 * back text in memory, and free functions that take a path for each single read or write. Most
 * tests compare the whole resulting text, so a change to a line nobody asked to change fails as
 * well. Errors come back as errno values, with 0 for success, and reads fall back to the caller's
 * default. The tests on disk each work in a temporary folder of their own.
 */
#include "host/IniFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Gives the file's exact bytes as text, so that line endings and a missing last newline show up in
// comparisons.
std::string TextOf(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(IniFileTest, AMissingFileGivesTheDefaults)
{
    testsupport::TempDir dir;
    std::string path = dir / "7Q.INI";
    IniFile file;
    EXPECT_EQ(file.Load(path), ENOENT);
    EXPECT_TRUE(file.Sections().empty());
    EXPECT_EQ(IniReadInt(path, "7Q", "MAXTIME", 2048), 2048);
    EXPECT_EQ(IniReadString(path, "7Q", "Name", "none"), "none");
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IniFileTest, ValuesWrittenOneByOneReadBackAndMakeAPlainFile)
{
    testsupport::TempDir dir;
    std::string path = dir / "settings.ini";
    EXPECT_EQ(IniWriteInt(path, "7Q", "MAXTIME", 4096), 0);
    EXPECT_EQ(IniWriteString(path, "7Q", "MDI", "10 20 810 620"), 0);
    EXPECT_EQ(IniWriteString(path, "TESTING", "Trace", "on"), 0);
    EXPECT_EQ(IniWriteInt(path, "7q", "maxtime", -5), 0); // the same key, other case
    EXPECT_EQ(IniWriteString(path, "7Q", "Padded", "  kept  "), 0);

    // The later write to "7q"/"maxtime" replaced the value in place and kept the first spelling of
    // both names. Padded joined the first section although TESTING had been started by then. Its
    // value is quoted because blanks at the ends of a bare value are dropped on reading.
    EXPECT_EQ(TextOf(path), "[7Q]\n"
                            "MAXTIME=-5\n"
                            "MDI=10 20 810 620\n"
                            "Padded=\"  kept  \"\n"
                            "\n"
                            "[TESTING]\n"
                            "Trace=on\n");
    EXPECT_EQ(IniReadInt(path, "7Q", "MAXTIME", 0), -5);
    EXPECT_EQ(IniReadString(path, "7q", "mdi", ""), "10 20 810 620");
    EXPECT_EQ(IniReadString(path, "7Q", "Padded", ""), "  kept  ");
    EXPECT_EQ(IniReadString(path, "testing", "TRACE", ""), "on");
    EXPECT_EQ(IniReadString(path, "TESTING", "Other", "dflt"), "dflt");

    IniFile file;
    ASSERT_EQ(file.Load(path), 0);
    EXPECT_EQ(file.Sections(), (std::vector<std::string> {"7Q", "TESTING"}));
    EXPECT_EQ(file.Keys("7q"), (std::vector<std::string> {"MAXTIME", "MDI", "Padded"}));
}

TEST(IniFileTest, ReadingFollowsTheLineRules)
{
    IniFile file;
    file.Parse("; leading comment\n"
               "Top = before any header\n"
               "[ 7Q ]   ; trailing words ignored\n"
               "  MAXTIME\t=\t2048  \n"
               "Quoted = \"  a b  \"\n"
               "Single='x'\n"
               "HalfQuote=\"open\n"
               "Empty=\n"
               "Equals=a=b\n"
               "# another comment\n"
               "this line is damaged\n"
               "=no key\n"
               "[unclosed\n"
               "AfterDamage=still 7Q\n"
               "MAXTIME=second copy\n"
               "[All]\n"
               "Key=all\n"
               "[7q]\n"
               "Later=second part\n");
    // When found is false the value is not compared, so those rows only say that the lookup must
    // fail.
    struct Case {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    };
    // A line splits at its first '=', so Equals holds "a=b". Quotes are removed only as a matching
    // pair, which is why HalfQuote keeps its opening one. "[unclosed" starts no section, and the
    // key after it still belongs to 7Q.
    const Case cases[] = {
        {"", "top", true, "before any header"},
        {"7Q", "MAXTIME", true, "2048"}, // the first copy wins
        {"7Q", "Quoted", true, "  a b  "},
        {"7Q", "Single", true, "x"},
        {"7Q", "HalfQuote", true, "\"open"},
        {"7Q", "Empty", true, ""},
        {"7Q", "Equals", true, "a=b"},
        {"7Q", "AfterDamage", true, "still 7Q"},
        {"7Q", "Later", true, "second part"},
        {"7Q", "this line is damaged", false, ""},
        {"7Q", "", false, ""},
        {"All", "Key", true, "all"},
        {"All", "MAXTIME", false, ""},
        {"unclosed", "AfterDamage", false, ""},
        {"", "MAXTIME", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        std::string value = "unset";
        EXPECT_EQ(file.Find(c.section, c.key, value), c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
    // The second header, "[7q]", adds to the existing section and is not listed again. Keys above
    // the first header put the empty name at the front.
    EXPECT_EQ(file.Sections(), (std::vector<std::string> {"", "7Q", "All"}));
}

// The default of 99 is not the value of any row's text, so seeing it means that the number was
// refused. Reading stops at the first character that is no digit: "200 ticks" gives 200 and "0x10"
// gives 0. Numbers outside 32 bits give the default and are neither clamped nor wrapped.
TEST(IniFileTest, IntegersAreTheLeadingDecimalNumber)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"2048", 2048},
        {"  -12  ", -12},
        {"+7", 7},
        {"200 ticks", 200},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 99},    // does not fit
        {"99999999999999999999", 99},
        {"abc", 99},
        {"", 99},
        {"-", 99},
        {"0x10", 0},
    };
    for (const Case& c : cases) {
        IniFile file;
        file.Parse(std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(file.GetInt("S", "K", 99), c.expected) << '"' << c.text << '"';
    }
    // An object that never parsed anything behaves like an empty file.
    IniFile empty;
    EXPECT_EQ(empty.GetInt("S", "K", -1), -1);
}

TEST(IniFileTest, ChangesKeepEveryOtherLineAsItWas)
{
    // The text starts with a UTF-8 byte order mark and uses CRLF, and both must survive the edits.
    // New lines have to take the CRLF ending too.
    const std::string original = "\xEF\xBB\xBF; settings\r\n"
                                 "[7Q]\r\n"
                                 "  MAXTIME = 2048   ; old\r\n"
                                 "garbage without equals\r\n"
                                 "MINTIME=0\r\n"
                                 "\r\n"
                                 "; about the next section\r\n"
                                 "[All]\r\n"
                                 "[unclosed\r\n";
    IniFile file;
    file.Parse(original);
    // Before any change the text comes back byte for byte, damaged lines included.
    EXPECT_EQ(file.Text(), original);

    // A changed line is written afresh as key=value: its indentation, the blanks around '=' and
    // the trailing "; old" go, while the file's spelling MAXTIME stays.
    EXPECT_EQ(file.SetInt("7q", "maxtime", 512), 0);
    // A new key goes after the section's last filled line, ahead of the blank line and the comment
    // that leads into the next section.
    EXPECT_EQ(file.SetString("7Q", "STEPTIME", "128"), 0);
    EXPECT_EQ(file.SetString("All", "Key", "v"), 0);
    // A new section goes to the end of the file, with a blank line before its header.
    EXPECT_EQ(file.SetString("New", "K", "1"), 0);
    EXPECT_EQ(file.Text(), "\xEF\xBB\xBF; settings\r\n"
                           "[7Q]\r\n"
                           "MAXTIME=512\r\n"
                           "garbage without equals\r\n"
                           "MINTIME=0\r\n"
                           "STEPTIME=128\r\n"
                           "\r\n"
                           "; about the next section\r\n"
                           "[All]\r\n"
                           "Key=v\r\n"
                           "[unclosed\r\n"
                           "\r\n"
                           "[New]\r\n"
                           "K=1\r\n");
}

TEST(IniFileTest, KeysBeforeAnyHeaderFormTheEmptySection)
{
    IniFile file;
    file.Parse("; top\n[A]\nk=1\n");
    // The empty section has no header to write, so its key must stand above every other header.
    // Here it lands on the very first line, before the comment.
    EXPECT_EQ(file.SetString("", "Loose", "yes"), 0);
    EXPECT_EQ(file.Text(), "Loose=yes\n; top\n[A]\nk=1\n");
    EXPECT_EQ(file.GetString("", "loose", ""), "yes");
    EXPECT_EQ(file.GetString("A", "Loose", "no"), "no");
    // Only the key goes. The comment above the first header stays in the file.
    EXPECT_TRUE(file.RemoveSection(""));
    EXPECT_EQ(file.Text(), "; top\n[A]\nk=1\n");
}

TEST(IniFileTest, NamesAndValuesTheFileCannotHoldAreRefused)
{
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    };
    // Each row would read back as something else if it were written: ']' ends a header early, '='
    // moves the split, a leading '[', ';' or '#' turns the key into a header or comment, and a
    // line break starts a new line. The length of 8 in the last row keeps the zero byte inside the
    // string, which would otherwise end at "nul".
    const Case cases[] = {
        {"a]b", "K", "v"},
        {"a\nb", "K", "v"},
        {"S", "", "v"},
        {"S", "   ", "v"},
        {"S", "a=b", "v"},
        {"S", "[K", "v"},
        {"S", ";K", "v"},
        {"S", "#K", "v"},
        {"S", "K\r", "v"},
        {"S", "K", "line\nbreak"},
        {"S", "K", "line\rbreak"},
        {"S", "K", std::string("nul\0byte", 8)},
    };
    IniFile file;
    file.Parse("[S]\nK=old\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(file.SetString(c.section, c.key, c.value), EINVAL);
    }
    // The refusals left no trace, not even a new section header.
    EXPECT_EQ(file.Text(), "[S]\nK=old\n");
}

TEST(IniFileTest, RemovingKeysAndSections)
{
    IniFile file;
    file.Parse("[A]\nk=1\nK=2\nj=3\n[B]\nx=1\n[a]\nk=4\n");
    // One call removes every copy of the key in every part of the section: k=1, K=2 and the k=4
    // under "[a]". The next call therefore finds nothing and answers false.
    EXPECT_TRUE(file.RemoveKey("a", "K"));
    EXPECT_FALSE(file.RemoveKey("a", "K"));
    EXPECT_EQ(file.Text(), "[A]\nj=3\n[B]\nx=1\n[a]\n");
    // Both the "[A]" and the "[a]" parts go, headers included.
    EXPECT_TRUE(file.RemoveSection("A"));
    EXPECT_FALSE(file.RemoveSection("A"));
    EXPECT_EQ(file.Text(), "[B]\nx=1\n");
}

TEST(IniFileTest, AFileThatCannotBeReadIsNeverReplaced)
{
    testsupport::TempDir dir;
    // Too large to be a profile file.
    std::string big = dir / "big.ini";
    // The text is 9 bytes over the limit and has a valid K=1 at the top. Reading 7 below shows
    // that an oversized file is not used even in part.
    std::string content = "[S]\nK=1\n" + std::string(IniFile::kMaxFileSize, ';') + "\n";
    testsupport::WriteFileBytes(big, Bytes(content));
    EXPECT_EQ(IniReadInt(big, "S", "K", 7), 7);
    EXPECT_EQ(IniWriteInt(big, "S", "K", 2), EFBIG);
    EXPECT_EQ(TextOf(big), content);

    // A folder in the file's place.
    std::string folder = dir / "folder.ini";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_EQ(IniWriteString(folder, "S", "K", "v"), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A bad value changes nothing on disk either.
    std::string good = dir / "good.ini";
    testsupport::WriteFileBytes(good, Bytes("[S]\nK=1\n"));
    // The refusal has to come before the file is replaced, so the old content is still there
    // afterwards.
    EXPECT_EQ(IniWriteString(good, "S", "K", "a\nb"), EINVAL);
    EXPECT_EQ(TextOf(good), "[S]\nK=1\n");
}

TEST(IniFileTest, AnExistingFileKeepsItsModeAndANewOneIsPrivate)
{
    testsupport::TempDir dir;
    std::string existing = dir / "shared.ini";
    testsupport::WriteFileBytes(existing, Bytes("[S]\n"));
    // The mode is set outright, because the one the file was created with depends on the umask.
    ASSERT_EQ(chmod(existing.c_str(), 0644), 0);
    ASSERT_EQ(IniWriteString(existing, "S", "K", "v"), 0);
    std::string created = dir / "new.ini";
    ASSERT_EQ(IniWriteString(created, "S", "K", "v"), 0);

    struct stat st {};
    ASSERT_EQ(stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(created.c_str(), &st), 0);
    // Only the group and other bits are tested, and none may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
