// The compiler's error list: messages counted once, shown by method, hidden and shown
// again, stepped through; and its XML file beside the structure, read back by an
// independent XML parser.
#include "language/compiler/CompilerErrors.h"
#include "language/compiler/CompilerHost.h"

#include "engine/database/DatabaseOpen.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the \r\n pairs that the XML comparison counts on; a text-mode read could fold
// them on some platforms. A file that can't be opened gives an empty string.
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The object comes from new, and each caller hands it straight to Add without keeping the pointer.
ACompilerError* Message(int32_t method, int32_t line, const std::string& text, const std::string& name, bool error)
{
    return new ACompilerError(method, line, text, name, error);
}

TEST(CompilerErrorFile, IsNamedAfterTheStructure)
{
    // Only the endings .7QB and .7QC are replaced. Another ending stays and .xml is added after
    // it, which also holds for .7Q, one letter short of the known ones.
    const std::pair<const char*, const char*> cases[] = {
        { "/d/Base.7QB", "/d/Base.xml" },
        { "/d/Base.7QC", "/d/Base.xml" },
        { "/d/Base.txt", "/d/Base.txt.xml" },
        { "/d/Base", "/d/Base.xml" },
        { "/d/B.7Q", "/d/B.7Q.xml" },
    };
    for (const auto& [structure, file] : cases)
        EXPECT_EQ(file, CompilerErrorFilePath(structure)) << structure;
}

TEST(CompilerErrorList, CountsEachMessageOnceAndFiltersByKind)
{
    ACompilerErrorList list;
    list.Add(Message(4, 10, "Bad type", "M", true));
    list.Add(Message(4, 10, "Bad type", "M", true));
    list.Add(Message(4, 12, "Unused", "M", false));
    list.Add(Message(7, 3, "Bad call", "N", true));
    // Four messages were added but the second repeats the first, leaving two errors and one
    // warning. The counts are right before Flush; the groups are read after it.
    EXPECT_EQ(2, list.ErrorCount());
    EXPECT_EQ(1, list.WarningCount());
    list.Flush();
    ASSERT_EQ(2u, list.Groups().size());
    EXPECT_EQ(2u, list.Groups()[0].items.size());
    EXPECT_EQ("10: Bad type", list.Groups()[0].items[0].text);
    EXPECT_EQ(2, list.Groups()[0].items[1].style) << "a warning";

    // The same message after it was displayed is still known.
    list.Add(Message(4, 10, "Bad type", "M", true));
    EXPECT_EQ(2, list.ErrorCount());

    // Only growth is checked, not the size of the step, so hiding warnings may count as more than
    // one change.
    const int32_t changes = list.ChangeCount();
    list.SetShowWarnings(false);
    EXPECT_GT(list.ChangeCount(), changes);
    EXPECT_EQ(1, list.WarningCount()) << "hidden, still counted";
    EXPECT_EQ(1u, list.Groups()[0].items.size());
    list.SetShowWarnings(true);
    ASSERT_EQ(2u, list.Groups()[0].items.size());
    EXPECT_EQ("12: Unused", list.Groups()[0].items[1].text) << "back under its method, in its place";

    // Next and previous go through the groups in display order.
    EXPECT_EQ(10, list.Current()->Line());
    const ACompilerError* next = list.Next();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(12, next->Line());
    list.Select(next, false);
    next = list.Next();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(7, next->Method()) << "the next method's first message";
    list.Select(next, false);
    EXPECT_EQ(nullptr, list.Next()) << "the last group";
    EXPECT_EQ(12, list.Previous()->Line());

    list.Clear();
    EXPECT_EQ(0, list.ErrorCount());
    EXPECT_EQ(nullptr, list.Current());
}

class CompilerErrorFileTest : public ::testing::Test {
protected:
    // The error file takes its place and name from the structure path, so Base.7QB leads to
    // Base.xml in the temporary directory. The path is set before the host starts.
    void SetUp() override
    {
        TheDatabaseContext().structurePath = (dir / "Base.7QB").string();
        StartCompilerHost(dir.path().string());
    }
    // The database context is shared by the whole process. It is reset after the host has ended,
    // so that this structure path doesn't reach later tests.
    void TearDown() override
    {
        EndCompilerHost();
        TheDatabaseContext() = DatabaseContext {};
    }
    // Each test gets its own directory, made before SetUp and destroyed after TearDown, so it
    // exists for as long as the host runs.
    testsupport::TempDir dir;
};

TEST_F(CompilerErrorFileTest, HoldsTheDisplayedMessagesAndReadsAsXml)
{
    ACompilerErrorList& list = TheCompilerHost()->Errors();
    list.Add(Message(4, 10, "a < b & c > d", "Met\"h&od<", true));
    list.Add(Message(4, 10, "a < b & c > d", "Met\"h&od<", true));
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // the c of "char" would become part of it. XML 1.0 forbids both control characters, so each is
    // written as a question mark, while the tab is allowed and stays.
    list.Add(Message(4, 11, std::string("ctrl\x01" "char\x1F" "s\ttab"), "Met\"h&od<", false));
    // The byte 0x8E is an accented e in Mac Roman; the file must hold it as the UTF-8 pair C3 A9.
    list.Add(Message(9, 2, "caf\x8E", "Other", true));
    WriteCompilerErrorFile();
    const fs::path file = dir / "Base.xml";
    const std::string text = FileText(file);
    // The text inside the comment isn't fixed, so the file is compared in two parts, up to where
    // the comment starts and from behind its end. The 5 added to commentEnd skips "-->" and the
    // line break.
    const size_t comment = text.find("<!--Created by Sevquor on: ");
    ASSERT_NE(std::string::npos, comment) << text;
    const size_t commentEnd = text.find("-->\r\n", comment);
    ASSERT_NE(std::string::npos, commentEnd);
    EXPECT_NE(' ', text[commentEnd - 1]) << "no blank before the comment's end";
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", text.substr(0, comment));
    EXPECT_EQ("<ErrorList>\r\n"
              "\t<Method name=\"Met&quot;h&amp;od&lt;\">\r\n"
              "\t\t<Error line=\"10\">a &lt; b &amp; c &gt; d</Error>\r\n"
              "\t\t<Warning line=\"11\">ctrl?char?s\ttab</Warning>\r\n"
              "\t</Method>\r\n"
              "\t<Method name=\"Other\">\r\n"
              "\t\t<Error line=\"2\">caf\xC3\xA9</Error>\r\n"
              "\t</Method>\r\n"
              "</ErrorList>\r\n",
              text.substr(commentEnd + 5));
    // An independent parser reads it.
    const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
    // xmllint returns 0 only for well-formed input and has to be installed where the tests run.
    // The single quotes keep a path with blanks in one piece.
    EXPECT_EQ(0, std::system(command.c_str())) << text;

    // With warnings hidden, they are not in the file; with only hidden warnings left,
    // the file goes.
    list.SetShowWarnings(false);
    WriteCompilerErrorFile();
    EXPECT_EQ(std::string::npos, FileText(file).find("Warning"));
    // Clear leaves the warnings hidden, so the one added next gives nothing to write, and the file
    // from the previous write must be deleted instead of staying behind with old messages.
    list.Clear();
    list.Add(Message(4, 11, "Unused", "M", false));
    WriteCompilerErrorFile();
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
