// The document dialog with a list of allowed types: the patterns offered, the folder it
// starts in, and the check of what was chosen, on real files.
#include "forms/runtime/DocumentSelection.h"

#include "framework/core/VSystem.h"
#include "framework/files/FileTypeTable.h"
#include "host/DialogProvider.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Each test starts with a fresh folder of four one-byte files, an empty dialog script and TEXT as
// the one type registered here, with the extension "TXT ".
class DocumentSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFileTypes();
        VSystem::RegisterFileType("TEXT"_os, "TXT "_os, "TEXT"_os);
        DialogScript().Reset();
        // The process id keeps test programs running side by side out of each other's folder, and
        // removing the folder first clears what an earlier process with the same id left.
        dir_ = fs::temp_directory_path() / ("7q-docsel-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The extensions differ in case on purpose: a.TXT and d.txt must both pass as TEXT.
        for (const char* name : { "a.TXT", "b.doc", "c.csv", "d.txt" })
            testsupport::WriteFileBytes(dir_ / name, { 1 });
    }
    void TearDown() override
    {
        ResetFileTypes();
        DialogScript().Reset();
        fs::remove_all(dir_);
    }
    std::string P(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(DocumentSelection, WildcardItems)
{
    for (const char* yes : { "*", "**", "***", "****", ".*", ".**", ".***", "??^" })
        EXPECT_TRUE(IsAllTypesPattern(yes)) << yes;
    for (const char* no : { "", "*****", "..*", "TEXT", "?", "??" })
        EXPECT_FALSE(IsAllTypesPattern(no)) << no;
}

TEST_F(DocumentSelection, AnExtensionIsMatchedAgainstEachTypesExtensionInAnyCase)
{
    std::vector<std::string> items;
    // Splitting at the semicolons gives "TEXT", "", ".csv" and "", of which two items remain.
    const std::vector<uint32_t> types = ParseTypeList("TEXT;;.csv;", &items);
    ASSERT_EQ(types.size(), 2u) << "empty items are skipped";
    EXPECT_EQ(types[0], "TEXT"_os);
    EXPECT_EQ(types[1], MakeOSType('c', 's', 'v', 0)) << "a leading dot goes, missing characters are 0";
    struct Case {
        const char* extension;
        bool in;
    };
    // TEXT is compared through its registered extension, so ".txt" passes while ".text" fails
    // although it spells the type's own code. The type csv is not registered and is compared by
    // its own characters.
    const Case cases[] = { { ".txt", true }, { ".TxT", true }, { ".csv", true }, { ".CSV", true }, { ".doc", false },
        { "", false }, { ".text", false } };
    for (const Case& c : cases)
        EXPECT_EQ(IsExtensionInTypes(types, c.extension), c.in) << c.extension;
    EXPECT_TRUE(IsExtensionInTypes({ MakeOSType('.', 'd', '*', 0) }, ".DOCX")) << "a star matches any run";
    EXPECT_FALSE(IsExtensionInTypes({}, ".txt"));
}

TEST_F(DocumentSelection, TheChosenFilesAreCheckedAgainstTheTypes)
{
    struct Case {
        const char* types;
        std::vector<const char*> chosen;
        bool accepted;
    };
    // One file of the wrong type refuses the whole choice: a.TXT and d.txt would pass, but b.doc
    // between them makes the result false.
    const Case cases[] = {
        { "TEXT;.csv", { "a.TXT" }, true },
        { "TEXT;.csv", { "c.csv" }, true },
        { "TEXT;.csv", { "b.doc" }, false },
        { "TEXT;.csv", { "a.TXT", "b.doc", "d.txt" }, false },
        { "TEXT;.csv", { "a.TXT", "c.csv", "d.txt" }, true },
        { "TEXT;*", { "b.doc" }, true },   // a wildcard item switches the check off
        { ".doc", { "b.doc" }, true },
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const char* n : c.chosen)
            paths.push_back(P(n));
        DialogScript().Push(DialogScriptStep::Open(paths, 1));
        std::vector<std::string> out;
        EXPECT_EQ(SelectDocumentsWithTypes(dir_.string(), false, c.types, "", kSelectSeveralDocuments, &out),
            c.accepted)
            << c.types << " " << c.chosen.front();
        // The list is filled on a refusal too, so a caller has to go by the returned value and not
        // by whether the list is empty.
        EXPECT_EQ(out, paths);
    }
}

TEST_F(DocumentSelection, UnknownTypesAreOfferedOnlyForTheDialogsDuration)
{
    DialogScript().Push(DialogScriptStep::Open({ P("c.csv") }, 1));
    std::vector<std::string> out;
    EXPECT_TRUE(SelectDocumentsWithTypes(dir_.string(), false, "TEXT;.csv", "Letter", 0, &out));
    const FileDialogRequest& request = DialogScript().LastFileRequest();
    EXPECT_NE(request.filterText.find("*.TXT"), std::string::npos);
    EXPECT_NE(request.filterText.find("*.CSV"), std::string::npos) << "the unknown type as its own extension";
    EXPECT_EQ(request.proposedName, "Letter");
    EXPECT_FALSE(request.multipleSelection);
    EXPECT_EQ(request.initialFolder, dir_.string());
    // The type csv was made known just for the dialog and must be gone afterwards, while TEXT,
    // registered before the call, must stay.
    EXPECT_FALSE(IsKnownFileType(MakeOSType('c', 's', 'v', 0))) << "taken out again";
    EXPECT_TRUE(IsKnownFileType("TEXT"_os));
}

TEST_F(DocumentSelection, AFolderThatIsNotThereStartsInTheDocumentsFolderUnlessKept)
{
    const std::string missing = (dir_ / "nowhere").string();
    std::vector<std::string> out;
    DialogScript().Push(DialogScriptStep::Open({ P("a.TXT") }, 1));
    // With false as the second argument a missing folder is replaced by another one, which the
    // test checks only for being different and not empty.
    EXPECT_TRUE(SelectDocumentsWithTypes(missing, false, "TEXT", "", 0, &out));
    EXPECT_NE(DialogScript().LastFileRequest().initialFolder, missing);
    EXPECT_FALSE(DialogScript().LastFileRequest().initialFolder.empty());
    DialogScript().Push(DialogScriptStep::Open({ P("a.TXT") }, 1));
    EXPECT_TRUE(SelectDocumentsWithTypes(missing, true, "TEXT", "", 0, &out));
    EXPECT_EQ(DialogScript().LastFileRequest().initialFolder, missing);
}

TEST_F(DocumentSelection, CancelOrNoListGivesFalseAndAShortcutIsCheckedByItsTarget)
{
    std::vector<std::string> out;
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::OpenFile));
    EXPECT_FALSE(SelectDocumentsWithTypes(dir_.string(), false, "TEXT", "", 0, &out));
    EXPECT_TRUE(out.empty());
    // No dialog step is pushed for this call: a null list has to give false without any answer
    // from the script.
    EXPECT_FALSE(SelectDocumentsWithTypes(dir_.string(), false, "TEXT", "", 0, nullptr));
    // The link's own name ends in .txt and would pass as TEXT, so the refusal shows that the
    // extension of b.doc decides, even with the flag for shortcuts set.
    fs::create_symlink(dir_ / "b.doc", dir_ / "link.txt");
    DialogScript().Push(DialogScriptStep::Open({ P("link.txt") }, 1));
    EXPECT_FALSE(SelectDocumentsWithTypes(dir_.string(), false, "TEXT", "", kSelectShortcutsThemselves, &out))
        << "the link's target is no text file";
}

} // namespace
