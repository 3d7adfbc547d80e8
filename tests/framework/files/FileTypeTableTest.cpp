/*
 * Checks the table that ties a file type to an extension code, an alternate type and a flag. The
 * fixture resets that shared table on both sides of each test, so added rows don't leak into the
 * next one. The tests go from the normal form of extension codes, on which the lookups rest, to
 * registering, which refuses a second row for a type, and on to appending, which allows one.
 */
#include "framework/files/FileTypeTable.h"

#include <gtest/gtest.h>

namespace {

class FileTypeTableTest : public testing::Test {
protected:
    // A reset table is not empty: it holds the wildcard row, which is why the tests below count
    // from one row and not from none.
    void SetUp() override { ResetFileTypes(); }
    void TearDown() override { ResetFileTypes(); }
};

TEST_F(FileTypeTableTest, ExtensionsHaveOneNormalForm)
{
    // The normal form drops a leading dot, raises letters to upper case and turns trailing spaces
    // into zero bytes, so ".txt", "TXT " and "txt " meet in one code. Four spaces leave nothing,
    // which is 0.
    struct Case {
        uint32_t code;
        uint32_t normal;
    } cases[] = {
        {".txt"_os, MakeOSType('T', 'X', 'T', 0)},
        {"TXT "_os, MakeOSType('T', 'X', 'T', 0)},
        {"txt "_os, MakeOSType('T', 'X', 'T', 0)},
        {"HTML"_os, "HTML"_os},
        {"    "_os, 0},
        {"Mp3 "_os, MakeOSType('M', 'P', '3', 0)},
        {"7Q1 "_os, MakeOSType('7', 'Q', '1', 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeExtension(c.code), c.normal) << std::hex << c.code;
    EXPECT_EQ(ExtensionCodeOfText("txt"), NormalizeExtension(".txt"_os));
    EXPECT_EQ(GetExtensionOfName("report.txt"), MakeOSType('T', 'X', 'T', 0));
    EXPECT_EQ(GetExtensionOfName("report.html"), "HTML"_os);
    // "gzip2" has five characters and a code holds four, so the answer is 0 and not a shortened
    // "GZIP".
    EXPECT_EQ(GetExtensionOfName("archive.tar.gzip2"), 0u); // the dot is too far back
    EXPECT_EQ(GetExtensionOfName("noext"), 0u);
    EXPECT_EQ(ExtensionCodeChars(MakeOSType('D', 'O', 'C', 0)), "DOC");
    EXPECT_EQ(ExtensionCodeChars(0), "");
}

TEST_F(FileTypeTableTest, LookupsGoBothWaysAndTheFirstRowWins)
{
    EXPECT_EQ(GetExtensionForType(kWildcardType), kWildcardType);
    EXPECT_EQ(GetTypeForExtension(kWildcardType), kWildcardType);
    EXPECT_EQ(GetExtensionForType("TEXT"_os), 0u);

    RegisterFileType("TEXT"_os, "txt "_os, "TEXT"_os, true);
    RegisterFileType("TEXT"_os, "asc "_os, "ASCI"_os); // a second row for a type is ignored
    RegisterFileType("WDBN"_os, "DOC "_os);
    EXPECT_EQ(GetExtensionForType("TEXT"_os), MakeOSType('T', 'X', 'T', 0));
    EXPECT_EQ(GetTypeForExtension(MakeOSType('T', 'X', 'T', 0)), "TEXT"_os);
    // The ignored row leaves no trace: its extension leads to no type either.
    EXPECT_EQ(GetTypeForExtension(MakeOSType('A', 'S', 'C', 0)), 0u);
    EXPECT_EQ(GetAlternateForType("TEXT"_os), "TEXT"_os);
    EXPECT_TRUE(GetFlagForType("TEXT"_os));
    EXPECT_EQ(GetAlternateForType("WDBN"_os), 0u);
    EXPECT_TRUE(IsKnownFileType("WDBN"_os));

    RemoveFileType("TEXT"_os);
    EXPECT_FALSE(IsKnownFileType("TEXT"_os));
    EXPECT_EQ(GetTypeForExtension(MakeOSType('T', 'X', 'T', 0)), 0u);
    ResetFileTypes();
    EXPECT_FALSE(IsKnownFileType("WDBN"_os));
    EXPECT_TRUE(IsKnownFileType(kWildcardType));
}

TEST_F(FileTypeTableTest, AppendedRowsStayInOrderAndTheFirstOfATypeAnswers)
{
    auto rowAt = [](int32_t i) {
        FileTypeRow row{};
        EXPECT_TRUE(GetFileTypeRow(i, row)) << i;
        return row;
    };
    ASSERT_EQ(CountFileTypeRows(), 1);
    EXPECT_EQ(rowAt(0).type, kWildcardType);

    // Clearing, unlike resetting, takes the wildcard row away too.
    ClearFileTypes();
    EXPECT_EQ(CountFileTypeRows(), 0);
    // A failed call must leave the caller's row alone, so it starts with a value that can be
    // recognised afterwards.
    FileTypeRow untouched{"KEEP"_os, 0, 0, false};
    EXPECT_FALSE(GetFileTypeRow(0, untouched));
    EXPECT_FALSE(GetFileTypeRow(-1, untouched));
    EXPECT_EQ(untouched.type, "KEEP"_os);

    AppendFileTypeRow("TEXT"_os, "txt "_os, "TEXT"_os, false);
    AppendFileTypeRow("TEXT"_os, ".asc"_os, "ASCI"_os, true); // a second row of the type
    AppendFileTypeRow(kWildcardType, 0, kWildcardType, false);
    RegisterFileType("TEXT"_os, "doc "_os);                   // registering still keeps the first
    RegisterFileType("HTML"_os, "htm "_os, "TEXT"_os);
    // Three appended rows and 'HTML' make four; the refused "doc " registration adds none.
    ASSERT_EQ(CountFileTypeRows(), 4);
    EXPECT_EQ(rowAt(1).extension, MakeOSType('A', 'S', 'C', 0));
    EXPECT_TRUE(rowAt(1).flag);
    EXPECT_EQ(rowAt(2).type, kWildcardType);
    EXPECT_EQ(rowAt(3).type, "HTML"_os);  // registered after the wildcard row

    // Lookups by type see the first row; each extension still leads to its type.
    EXPECT_EQ(GetExtensionForType("TEXT"_os), MakeOSType('T', 'X', 'T', 0));
    EXPECT_EQ(GetAlternateForType("TEXT"_os), "TEXT"_os);
    EXPECT_FALSE(GetFlagForType("TEXT"_os));
    EXPECT_EQ(GetTypeForExtension(MakeOSType('A', 'S', 'C', 0)), "TEXT"_os);
    EXPECT_EQ(GetTypeForExtension(MakeOSType('D', 'O', 'C', 0)), 0u);

    // Removing takes the first row; the second then answers.
    RemoveFileType("TEXT"_os);
    EXPECT_EQ(CountFileTypeRows(), 3);
    EXPECT_EQ(GetExtensionForType("TEXT"_os), MakeOSType('A', 'S', 'C', 0));
    EXPECT_TRUE(GetFlagForType("TEXT"_os));
}

} // namespace
