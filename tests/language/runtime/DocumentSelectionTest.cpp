// Choosing documents: the extension a name gets without a dialog, the entries the
// dialogs offer by type and selector, what "DOCUMENT" receives when the user chooses or
// cancels, and a chosen path too long for the language's text refused, never cut.
#include "language/runtime/DocumentSelection.h"

#include "framework/files/FileTypeTable.h"
#include "host/Files.h"
#include "language/runtime/VariableRefs.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using interptest::InterpreterFixture;
using interptest::RecordingDialogsScope;

// A length-prefixed text: bytes[0] holds the count and the characters follow it. The buffer has
// its full 256 bytes whatever the text, so a call can write a longer path back into it, and str()
// then reads what the call left there.
struct P {
    explicit P(const std::string& s)
    {
        // The count has to fit in one byte, so a longer text is cut at 255 characters. Without the
        // limit a text of 256 would store a count of 0 and copy nothing.
        bytes[0] = uint8_t(std::min<size_t>(s.size(), 255));
        std::memcpy(bytes + 1, s.data(), bytes[0]);
    }
    std::string str() const { return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]); }
    uint8_t bytes[256] {};
};

class DocumentSelectionTest : public InterpreterFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the type descriptions are loaded. The tests below look
        // up "TEXT" and "TFRM" and rely on those descriptions.
        InterpreterFixture::SetUp();
        LoadFileTypeDescriptions();
    }
    std::string Document() { return interptest::TextOf(Var(kScopeProcess, "DOCUMENT")); }
    // Gives "DOCUMENT" a known text before a call, so that an empty value afterwards shows that
    // the call cleared it.
    void SetDocument(const std::string& text)
    {
        P p(text);
        SetDocumentVariable(p.bytes);
    }
    std::string Folder() const { return dir.path().string(); }
    testsupport::TempDir dir;
};

TEST_F(DocumentSelectionTest, TheFileTypeDescriptionsJoinTheOneTable)
{
    uint8_t ext[256], description[256];
    ASSERT_TRUE(FileTypeExtension("TEXT"_os, ext, description));
    EXPECT_EQ("txt", P(std::string(reinterpret_cast<char*>(ext + 1), ext[0])).str());
    EXPECT_EQ("Text document", std::string(reinterpret_cast<char*>(description + 1), description[0]));
    // The type keeps the extension code its map gave it: one table answers both ways.
    EXPECT_EQ("TEXT"_os, GetTypeForExtension(ExtensionCodeOfText("txt")));
    // An unknown type gives false, and the description pointer may be null in such a lookup.
    EXPECT_FALSE(FileTypeExtension("zzzz"_os, ext, nullptr));
    AddFileType("zzzz"_os, P("zq").bytes, P("A test type").bytes);
    ASSERT_TRUE(FileTypeExtension("zzzz"_os, ext, description));
    EXPECT_EQ("zq", std::string(reinterpret_cast<char*>(ext + 1), ext[0]));
    // Adding a type a second time changes nothing: the lookup after it still gives the first
    // description.
    AddFileType("zzzz"_os, P("yy").bytes, P("Another").bytes);
    FileTypeExtension("zzzz"_os, ext, description);
    EXPECT_EQ("A test type", std::string(reinterpret_cast<char*>(description + 1), description[0])) << "kept";
    // Takes the test's own type out again, so the table is not left with an entry that the loaded
    // descriptions did not bring.
    RemoveFileType("zzzz"_os);
}

TEST_F(DocumentSelectionTest, ANameWithoutADialogGetsItsTypesExtension)
{
    struct Case {
        std::string name;
        OSType type;
        std::string resolved;
    };
    const std::string f = Folder();
    const Case cases[] = {
        {f + "/report", "TEXT"_os, f + "/report.txt"},
        {f + "/report.old", "TEXT"_os, f + "/report.old"},     // an extension after the last "/" stays
        {f + "/a.b/report", "TEXT"_os, f + "/a.b/report.txt"}, // a dot in a folder does not count
        {f + "/notes", "abcd"_os, f + "/notes.ABC"},           // a type the table lacks
        {f + "/plain", 0, f + "/plain"},                       // no type given: none
    };
    // The buffer is both input and output: the call resolves the name in place. The resolved path
    // has to appear there and in "DOCUMENT" alike.
    for (const Case& c : cases) {
        P path(c.name);
        OSErr error = 0;
        // The call returns 0 although the file does not exist. Whether the file is there is told
        // through the separate error argument.
        EXPECT_EQ(0, SelectDocumentToCreate(path.bytes, nullptr, false, c.type, true, nullptr, false, &error));
        EXPECT_EQ(c.resolved, path.str()) << c.name;
        EXPECT_EQ(c.resolved, Document());
        // The folder a.b is not created by this test, so the name inside it expects -120. The
        // other names lie directly in the temporary folder, which exists, and expect -43.
        EXPECT_EQ(c.name.find("/a.b/") != std::string::npos ? -120 : -43, error) << "the file is not there yet";
    }
    testsupport::WriteFileBytes(f + "/report.txt", {'x'});
    P again(f + "/report");
    // Starts at 1 so that the 0 expected below must have been written by the call.
    OSErr error = 1;
    SelectDocumentToCreate(again.bytes, nullptr, false, "TEXT"_os, false, nullptr, false, &error);
    EXPECT_EQ(0, error);
    // Opening: a name not found as given gets the extension; one found is kept.
    P open(f + "/report");
    // At this point "report" does not exist but "report.txt" does, so the name as given is not
    // found and the extension of "TEXT" is added.
    EXPECT_EQ(0, SelectDocumentToOpen(open.bytes, "TEXT"_os, false, nullptr, nullptr, false));
    EXPECT_EQ(f + "/report.txt", open.str());
    P kept(f + "/report.txt");
    SelectDocumentToOpen(kept.bytes, "@@@@"_os, false, nullptr, nullptr, false);
    EXPECT_EQ(f + "/report.txt", kept.str());
}

TEST_F(DocumentSelectionTest, TheDialogsOfferTheEntriesOfTheirTypes)
{
    struct Case {
        OSType selector;
        std::string filter; // entries: description, patterns
    };
    // The length is passed because the text holds null characters; built from the literal alone,
    // the string would end at the first one. Here it is 6 for "Custom", a null, the "*" and a
    // null, 9 in all. The lengths in the table are counted the same way.
    const std::string all = std::string("Custom\0*\0", 9);
    const Case cases[] = {
        {"@@@@"_os, all},
        {0, all},
        {"TEXT"_os, std::string("Text document\0*.txt;*.TXT\0", 26)},
        {"abcd"_os, std::string("Document\0*.ABC;*.abc\0", 21)},
        {"TFRM"_os, std::string("Formula\0*.frm;*.FRM\0", 20) + all},
        {"$$$$"_os, std::string("7Q data file\0*.7QD;*.7qd\0", 25) + std::string("7Q data segment\0*.7QS;*.7qs\0", 28)},
    };
    for (const Case& c : cases) {
        // With an empty path and no scripted answer the dialog ends as cancelled, but its request
        // is still recorded. A new scope for each case keeps the requests apart.
        RecordingDialogsScope scope;
        P path("");
        SelectDocumentToOpen(path.bytes, c.selector, false, nullptr, nullptr, false);
        // One more null closes the whole list after the null of its last entry, so the 9
        // characters of "Custom" become 10 in the request.
        EXPECT_EQ(c.filter + std::string(1, '\0'), scope.dialogs.LastFileRequest().filterText);
    }
}

TEST_F(DocumentSelectionTest, DocumentGetsTheChosenPathOrNothing)
{
    const std::string chosen = Folder() + "/Chosen.frm";
    testsupport::WriteFileBytes(chosen, {1});
    // Marks the file with the type that the reply is expected to carry back below.
    HostWriteAfpInfo(chosen, "TFRM"_os, "7Q06"_os);
    {
        RecordingDialogsScope scope;
        scope.dialogs.Push(DialogScriptStep::Open({chosen}));
        P path("");
        DocumentReply reply;
        EXPECT_EQ(0, SelectDocumentToOpen(path.bytes, "TFRM"_os, true, &reply, nullptr, true));
        EXPECT_EQ(chosen, path.str());
        EXPECT_EQ(chosen, Document());
        // The test macros bind their arguments to references, which a field of a packed record
        // cannot give, so the fields are copied to locals first.
        const uint8_t wasChosen = reply.chosen;
        const OSType type = reply.type; // the record is packed
        EXPECT_EQ(1, wasChosen);
        EXPECT_EQ("TFRM"_os, type);
    }
    {
        RecordingDialogsScope scope; // nothing scripted: the user cancels
        SetDocument("before");
        P path("");
        DocumentReply reply;
        // Set to 1 beforehand so that the 0 expected after the cancel must come from the call.
        reply.chosen = 1;
        EXPECT_EQ(kDocumentCancelled, SelectDocumentToOpen(path.bytes, "TEXT"_os, true, &reply, nullptr, false));
        EXPECT_EQ("", Document());
        const uint8_t wasChosen = reply.chosen;
        EXPECT_EQ(0, wasChosen);
        // The first cancel has already emptied "DOCUMENT". Without a new text here the second
        // check would pass even if the call left the variable alone.
        SetDocument("before");
        EXPECT_EQ(kDocumentCancelled, CreateDocumentAsking(path.bytes, "TEXT"_os));
        EXPECT_EQ("", Document());
    }
    {
        // A chosen path longer than the language's text is refused, not cut.
        const std::string longPath = Folder() + "/" + std::string(120, 'a') + "/" + std::string(140, 'b') + ".txt";
        // The part after the temporary folder alone has 1 + 120 + 1 + 140 + 4 = 266 characters, so
        // the path is over the 255 that a one-byte count allows, wherever the folder lies.
        RecordingDialogsScope scope;
        scope.dialogs.Push(DialogScriptStep::Save(longPath));
        SetDocument("before");
        P path("");
        EXPECT_EQ(-37, CreateDocumentAsking(path.bytes, "TEXT"_os));
        // The buffer stays empty rather than holding the first part of the path, which could name
        // another file.
        EXPECT_EQ(0, path.bytes[0]);
        EXPECT_EQ("", Document());
    }
}

TEST_F(DocumentSelectionTest, APathSplitsAtItsLastSeparator)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // Both "/" and "\" count as separators, and the one at the split goes to neither side. Without
    // a separator the folder is empty, and with one at the end the name is empty.
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt"},
        {"c.txt", "", "c.txt"},
        {"C:\\Data\\x", "C:\\Data", "x"},
        {"/a/", "/a", ""},
    };
    for (const Case& c : cases) {
        uint8_t folder[256], name[256];
        SplitPathAtLastBackslash(P(c.path).bytes, folder, name);
        EXPECT_EQ(c.folder, std::string(reinterpret_cast<char*>(folder + 1), folder[0])) << c.path;
        EXPECT_EQ(c.name, std::string(reinterpret_cast<char*>(name + 1), name[0])) << c.path;
    }
}

} // namespace
