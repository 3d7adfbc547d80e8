// A method document saved into a structure resource file and read back after the file
// was closed and opened again: the code and the window rectangle beside it, what is
// not written (an unchanged or read-only document, a method too long, a failing
// write), load errors, the exports read back from their files, and a long method
// printed to a PDF file read back with pdftotext.
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodEditorView.h"
#include "design/methodeditor/MethodLists.h"
#include "support/resources/ResourceData.h"

#include "framework/core/VIntlMgr.h"
#include "framework/graphics/VPrintSession.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "host/Printing.h"
#include "language/code/MethodParser.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoFileIO.h"
#include "storage/PseudoResources.h"
#include "tests/host/PrintingFixture.h"
#include "tests/host/ScopedEnv.h"
#include "tests/language/code/MethodTextFixture.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Clock.h"
#include "toolbox/Text.h"

#include "framework/files/FileTypeTable.h"

#include "language/runtime/DocumentSelection.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using codetest::Wide;

// The resource type under which the tests look to see whether a method's code was written.
constexpr ResType kCode = 0x43433751; // 'CC7Q'

// Strips the markers and gives each character as its Mac Roman byte, with '|' for a CR, so that
// texts can be compared and printed in one line.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(MacCharacterOf(c));
    return out;
}

// Fetches a shipped message as UTF-8, the form in which the dialog variables are compared. The
// buffer holds the length byte and up to 255 characters, and starts as zeros so that it reads as
// an empty string until it is filled.
std::string ListText(int16_t list, int16_t item)
{
    uint8_t p[256] = {};
    GetIndexedString(p, list, item);
    return TbMacRomanToUtf8(p + 1, p[0]);
}

// Binary mode keeps CR LF pairs and bytes above 127 exactly as they were written.
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test works on a resource file of its own in a temporary folder, installed as the open
// structure's file. The usual course is to save through a document, call Reopen so that what is
// read next comes from the file, and then load into a second document or look at the raw resource
// bytes. ref changes with each Reopen, so it must be read from the member and not kept in a copy.
class MethodStorageTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so the failure has to
        // be asked for here before going on.
        if (HasFatalFailure())
            return;
        DialogSetEcho(false);
        for (const char* d : { "config", "cache", "run" })
            fs::create_directories(dir.path() / d);
        // The XDG rules want the runtime directory to be accessible to its owner alone.
        fs::permissions(dir.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
        env.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
        env.Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
        env.Set("XDG_RUNTIME_DIR", (dir.path() / "run").string());
        // The manager has to be there before the resource file is created below, and the byte swap
        // templates are loaded before any resource is written.
        InitPseudoResManager();
        // Templates left from earlier in the process are dropped first, so that those of the
        // shipped file are the ones in use.
        UnloadByteSwapTemplates();
        ASSERT_EQ(LoadByteSwapTemplatesFrom(std::string(SEVENQ_SHARE_DIR) + "/7Q Extensions/ByteSwap.txt"), noErr);
        path = (dir.path() / "Base.7QR").string();
        ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
        ASSERT_GT(ref, 0);
        UseAsStructure();
    }
    // The file is the open structure's resource file.
    void UseAsStructure()
    {
        // Two settings are needed: the file becomes the current resource file, and its object,
        // found in the open list by its reference number, becomes the structure's file.
        PseudoUseResFile(ref);
        for (CPseudoResFile* file : PseudoResFileList())
            if (file->RefNum() == ref)
                PseudoSetStructureResFile(file);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave its write fault set. It is cleared before
        // the manager is disposed, so that neither this nor the next test meets it.
        SetPseudoWriteFault({});
        DisposePseudoResManager();
        UnloadByteSwapTemplates();
        DialogSetEcho(true);
        MethodTextFixture::TearDown();
    }
    // The file written out, closed and opened again.
    void Reopen()
    {
        ASSERT_EQ(PseudoCloseResFile(ref, true), noErr);
        // Opening gives a new reference number, so the structure's file has to be set again as
        // well.
        ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        UseAsStructure();
    }
    // Copies the bytes out of the manager's handle, so the result stays valid after a Reopen. A
    // resource that is not there gives an empty vector.
    std::vector<uint8_t> Resource(ResType type, int16_t id)
    {
        Handle h = PseudoGetResource(type, id, true);
        if (!h)
            return {};
        return std::vector<uint8_t>(*h, *h + TbHandleGetSize(h));
    }

    testsupport::TempDir dir;
    ScopedEnv env;
    std::string path;
    int16_t ref = 0;
};

TEST_F(MethodStorageTest, ASavedMethodLoadsBackWithItsTextKindsAndIndentation)
{
    // An empty method, a single line, nested blocks with a comment, and an "End if" without its
    // "If" followed by empty lines: the unbalanced text must come back the same as well.
    const char* methods[] = {
        "",
        "vA:=1",
        "If(vA=1)\rWhile(vA<3)\rvA:=vA+1\rEnd while\rElse\r` nothing\rEnd if",
        "End if\rvA:=\"text\"\r\r",
    };
    for (const char* text : methods) {
        ME_Document doc;
        doc.SetText(Wide(text));
        doc.SetWindowRect(TbRect { 40, 50, 440, 650 });
        ASSERT_TRUE(doc.SaveMethod()) << text;
        EXPECT_FALSE(doc.IsDirty()) << text;
        ASSERT_NE(doc.MethodId(), 0) << text << ": a new id for a new method";
        // Text and lines are taken after the save, so the comparison is with the document as it
        // was stored.
        const std::u16string saved = doc.Text();
        const VME_LineArray lines = doc.Lines();
        Reopen();

        ME_Document again;
        ASSERT_TRUE(again.LoadMethod(doc.MethodId())) << text;
        EXPECT_EQ(Plain(again.Text()), Plain(saved)) << text;
        EXPECT_EQ(again.Text(), saved) << text << ": the rendering, markers and all";
        // The loop below indexes both line arrays, so their sizes must agree first.
        ASSERT_EQ(again.LineCount(), int32_t(lines.size())) << text;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(again.Lines()[i].start, lines[i].start) << text << " line " << i;
            EXPECT_EQ(again.Lines()[i].kind, lines[i].kind) << text << " line " << i;
            EXPECT_EQ(again.Lines()[i].indent, lines[i].indent) << text << " line " << i;
        }
        // TbRect is filled as top, left, bottom, right, so 40, 50, 440, 650 is a window 600 wide
        // and 400 high.
        const TbRect r = again.WindowRect();
        EXPECT_TRUE(r.top == 40 && r.left == 50 && r.bottom == 440 && r.right == 650) << "the rectangle kept with the code";
        EXPECT_FALSE(again.IsDirty());
    }
}

TEST_F(MethodStorageTest, TheListLayoutReadsBackAndDamagedOrOldLayoutsGiveTheDefaults)
{
    constexpr ResType kLayout = 0x4C504D45; // 'LPME'
    const ME_ListLayout defaults = DefaultListLayout();
    // Checks all the default values at once. shown is a parameter because a stored shown flag can
    // apply while the rest of the layout stays at its defaults.
    auto expectDefaults = [&](const ME_ListLayout& l, bool shown, const char* what) {
        EXPECT_EQ(l.count, 4) << what;
        EXPECT_EQ(l.kinds, defaults.kinds) << what;
        EXPECT_EQ(l.widths, defaults.widths) << what;
        EXPECT_EQ(l.height, 0) << what;
        EXPECT_EQ(l.shown, shown) << what;
    };
    expectDefaults(ReadListLayout(false), true, "nothing stored");
    // Writes the flag without a layout: the next reading takes shown from it and everything else
    // from the defaults.
    StoreListsShown(false);
    Reopen();
    expectDefaults(ReadListLayout(false), false, "a closing's shown flag alone");

    ME_ListLayout stored;
    // Three of the eight slots are in use, and their widths add up to 100. The slots after count
    // stay 0.
    stored.count = 3;
    stored.kinds = { 14, 5, 2, 0, 0, 0, 0, 0 };
    stored.params = { 0, 0, 2, 0, 0, 0, 0, 0 };
    stored.widths = { 50, 30, 20, 0, 0, 0, 0, 0 };
    stored.height = 150;
    stored.shown = true;
    SaveListLayout(stored);
    Reopen();
    const ME_ListLayout back = ReadListLayout(false);
    EXPECT_EQ(back.count, 3);
    // Kind 2 was stored with table 2 as its parameter. It is read back as kind 1, while the
    // parameter itself comes back unchanged.
    const std::array<uint8_t, 8> readKinds = { 14, 5, 1, 0, 0, 0, 0, 0 }; // a table's list: all tables
    EXPECT_EQ(back.kinds, readKinds);
    EXPECT_EQ(back.params, stored.params);
    EXPECT_EQ(back.widths, stored.widths);
    EXPECT_EQ(back.height, 150);
    EXPECT_TRUE(back.shown);
    // Resource 2 holds one version byte. The cases below leave it at 5, so their damaged parts are
    // still read as a current layout.
    ASSERT_EQ(Resource(kLayout, 2), std::vector<uint8_t> { 5 }) << "the layout's version";

    // Each case gives the kinds and widths as stored, then as they must be read. In the second, 80
    // + 80 is not 100, so the two lists get 50 each. In the third, the 0 after kind 5 ends the
    // lists, and the one that is left takes the whole 100.
    struct Case {
        std::vector<uint8_t> kinds;
        std::vector<float> widths;
        std::vector<uint8_t> read;
        std::vector<float> readWidths;
    };
    const Case cases[] = {
        { { 2, 3, 19 }, { 40, 40, 20 }, { 1, 1, 18 }, { 40, 40, 20 } }, // a table, no table name, no plug-ins
        { { 5, 4 }, { 80, 80 }, { 5, 4 }, { 50, 50 } },                  // damaged widths: equal ones
        { { 5, 0, 4 }, { 50, 25, 25 }, { 5 }, { 100 } },                 // the leading kinds only
    };
    for (const Case& c : cases) {
        // The arrays are written whole, with zeros after the case's own values: 8 kind bytes, then
        // 8 parameters and 8 widths of 4 bytes each, which gives the 32 below.
        uint8_t kinds[8] = {};
        int32_t params[8] = {};
        float widths[8] = {};
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            kinds[i] = c.kinds[i];
            widths[i] = c.widths[i];
            // Only kind 2 gets a table number, to show that it is read as kind 1 whatever table it
            // names.
            params[i] = c.kinds[i] == 2 ? 9 : 0;
        }
        ASSERT_EQ(WriteResourceData(kLayout, 4, kinds, 8, true), noErr);
        ASSERT_EQ(WriteResourceData(kLayout, 5, params, 32, true), noErr);
        ASSERT_EQ(WriteResourceData(kLayout, 6, widths, 32, true), noErr);
        Reopen();
        const ME_ListLayout l = ReadListLayout(false);
        ASSERT_EQ(l.count, int32_t(c.read.size())) << int(c.kinds[0]);
        for (size_t i = 0; i < c.read.size(); ++i) {
            EXPECT_EQ(l.kinds[i], c.read[i]) << int(c.kinds[0]) << " " << i;
            EXPECT_FLOAT_EQ(l.widths[i], c.readWidths[i]) << int(c.kinds[0]) << " " << i;
        }
    }
    // Another version: the defaults, the lists shown.
    const uint8_t four = 4;
    // Only the version byte changes. The shown flag is stored as false right after it, yet the
    // lists are expected to be shown, so with another version the flag does not count either.
    ASSERT_EQ(WriteResourceData(kLayout, 2, &four, 1, true), noErr);
    StoreListsShown(false);
    Reopen();
    expectDefaults(ReadListLayout(false), true, "version 4");
}

TEST_F(MethodStorageTest, TheWindowRectangleIsStoredPerUserEvenWhenNoCodeIsWritten)
{
    // Code is written only when the document is both changed and editable; the rectangle is
    // expected in all three cases.
    struct Case {
        const char* what;
        bool dirty, editable;
        bool codeWritten;
    };
    const Case cases[] = {
        { "changed", true, true, true },
        { "unchanged", false, true, false },
        { "read-only", true, false, false },
    };
    int16_t id = 300;
    for (const Case& c : cases) {
        ME_Document doc;
        doc.SetText(u"vA:=1");
        // Each case takes a fresh id, so a resource found later cannot come from the case before.
        doc.SetMethodId(++id);
        doc.SetDirty(c.dirty);
        doc.SetEditable(c.editable);
        doc.SetWindowRect(TbRect { 10, 20, 310, 420 });
        doc.SaveMethod();
        // A method whose code is not there yet gets a new id when it is written.
        if (c.codeWritten)
            id = doc.MethodId();
        // Says something for the two cases without written code: there the id set above must be
        // left alone.
        EXPECT_EQ(doc.MethodId(), id) << c.what;
        Reopen();
        EXPECT_EQ(Resource(kCode, id).empty(), !c.codeWritten) << c.what;
        const std::vector<uint8_t> rect = Resource(MethodWindowRectType(0), id);
        // The size is checked before the reads below: four 16-bit sides in 8 bytes, then a 32-bit
        // zero at offset 8.
        ASSERT_EQ(rect.size(), 14u) << c.what << ": type 'l' << 24 | 1 for user 0";
        EXPECT_EQ(MethodWindowRectType(0), ResType(0x6C000001));
        // The sides lie in the file as big-endian numbers, in the order top, left, bottom, right.
        EXPECT_EQ(TbReadBE16(rect.data()), 10) << c.what;
        EXPECT_EQ(TbReadBE16(rect.data() + 2), 20) << c.what;
        EXPECT_EQ(TbReadBE16(rect.data() + 4), 310) << c.what;
        EXPECT_EQ(TbReadBE16(rect.data() + 6), 420) << c.what;
        EXPECT_EQ(TbReadBE32(rect.data() + 8), 0u) << c.what;
        // Writing the code clears the changed mark. The read-only document was changed but not
        // written, so it stays dirty; the unchanged one was never dirty.
        EXPECT_EQ(doc.IsDirty(), c.dirty && !c.codeWritten) << c.what;
    }
}

TEST_F(MethodStorageTest, AFailedWriteKeepsTheDocumentDirtyAndTheNextSaveTriesAgain)
{
    ME_Document doc;
    doc.SetText(u"vA:=1\rvB:=2");
    doc.SetMethodId(77);
    // Every write fails from here on, whatever its arguments. SaveMethod already reports it, so
    // the data goes to the file during the save and not only when the file is closed.
    SetPseudoWriteFault([](int64_t, int32_t) -> OSErr { return -34; });
    EXPECT_FALSE(doc.SaveMethod());
    EXPECT_TRUE(doc.IsDirty());
    SetPseudoWriteFault({});
    EXPECT_TRUE(doc.SaveMethod());
    EXPECT_FALSE(doc.IsDirty());
    Reopen();
    ME_Document again;
    // Loads by the document's own id and not by 77, because a method whose code is not stored yet
    // gets a new id when it is written.
    ASSERT_TRUE(again.LoadMethod(doc.MethodId()));
    EXPECT_EQ(Plain(again.Text()), "vA:=1|vB:=2");
}

TEST_F(MethodStorageTest, AMethodOfMoreThan32000LinesIsRefusedAndNothingIsWritten)
{
    ME_Document doc;
    doc.SetMethodId(88);
    // As many CRs as the limit allows lines make one line more than the limit, since the text
    // after the last CR is a line too.
    doc.SetText(std::u16string(kMaxMethodLines, u'\r'));
    ASSERT_EQ(doc.LineCount(), kMaxMethodLines + 1);
    EXPECT_EQ(DialogScript().LastFormName(), "attention") << "the paste that went past the limit warned";
    // Forgets the warning that SetText caused, so that the "attention" checked below can only come
    // from the save.
    DialogScript().Reset();
    EXPECT_FALSE(doc.SaveMethod());
    EXPECT_TRUE(doc.IsDirty());
    EXPECT_EQ(DialogScript().LastFormName(), "attention");
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), ListText(kListMethodLimits, 1));
    // Without this check a missing list would give two empty strings, and the comparison above
    // would hold for no reason.
    EXPECT_FALSE(ListText(kListMethodLimits, 1).empty()) << "list 188 is shipped";
    Reopen();
    EXPECT_TRUE(Resource(kCode, 88).empty()) << "no cut method is written";
    // The refusal concerns the code alone; the rectangle is still stored under the id set by the
    // test.
    EXPECT_EQ(Resource(MethodWindowRectType(0), 88).size(), 14u) << "the rectangle is";
}

TEST_F(MethodStorageTest, ALoadErrorIsToldAndLeavesTheTextAsItWas)
{
    ME_Document doc;
    doc.SetText(u"vA:=1");
    const std::u16string text = doc.Text();
    // A selection away from the start, so that a load that reset it would be noticed.
    doc.SetSelection(2, 3);
    EXPECT_FALSE(doc.LoadMethod(4321));
    EXPECT_EQ(doc.Text(), text);
    EXPECT_EQ(doc.LineCount(), 1);
    EXPECT_EQ(doc.Selection().start, 2);
    // The document takes the id it was asked to load even though the load failed, while the text,
    // the lines and the selection stay.
    EXPECT_EQ(doc.MethodId(), 4321);
    bool told = false;
    // Looks through all the variables of the dialog, so the test does not depend on which of them
    // carries the id.
    for (const auto& [name, value] : DialogScript().LastFormVariables())
        told = told || value.find("4321") != std::string::npos;
    EXPECT_TRUE(told) << "the error dialog names the method id (" << DialogScript().LastFormName() << ")";
}

TEST_F(MethodStorageTest, AStoredLineWhoseRenderingHoldsCRsLoadsAsOneLine)
{
    // The tokens are built by hand because SetText would split the comment at its CR into two
    // lines.
    MethodCodeBuilder builder;
    builder.AddLine(TokenLineBuilder().Text(kTokComment, "one\rtwo").Take());
    builder.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vA").Kind(kTokAssign).Long(1).Take());
    MethodCode code = builder.Take(true);
    // An id of 0 asks for a new one, which SaveMethodCode writes back through the pointer.
    int16_t id = 0;
    ASSERT_EQ(SaveMethodCode(&id, code), noErr);
    // The test still owns the code after the save and has to dispose it. What is loaded below
    // comes from the reopened file.
    DisposeMethodCode(&code);
    Reopen();
    ME_Document doc;
    ASSERT_TRUE(doc.LoadMethod(id));
    ASSERT_EQ(doc.LineCount(), 2);
    // Plain shows a CR as '|', so none may appear. The CR is dropped without a space in its place:
    // "one\rtwo" reads "onetwo".
    EXPECT_EQ(Plain(doc.LineText(0)).find('|'), std::string::npos);
    EXPECT_NE(Plain(doc.LineText(0)).find("onetwo"), std::string::npos) << Plain(doc.LineText(0));
}

TEST_F(MethodStorageTest, ATextExportIsWindowsLatinLinesJoinedByCrLf)
{
    ME_Document doc;
    // The é is given as the two UTF-8 bytes C3 A9 and must leave as the single byte E9.
    doc.SetText(Wide("vA:=\"caf\xC3\xA9\"\rIf(vA=\"x\")\rEnd if"));
    const fs::path file = dir.path() / "method.txt";
    ASSERT_EQ(doc.ExportMethodTo(file.string(), kTextFileType), noErr);
    const std::string bytes = FileBytes(file);
    std::string expected;
    // The separator goes in front of each line but the first, so the expected bytes end with the
    // last line's text.
    for (int32_t i = 0; i < doc.LineCount(); ++i) {
        if (i)
            expected += "\r\n";
        // é is the only character here outside ASCII; the others keep their value when cut to one
        // byte.
        for (char16_t c : WithoutMarkers(doc.LineText(i)))
            expected += c == 0xE9 ? '\xE9' : char(c);
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_NE(bytes.find("caf\xE9"), std::string::npos) << "é in Windows-1252";
    EXPECT_EQ(bytes.substr(bytes.size() - 2) == "\r\n", false) << "nothing after the last line";
    // The bound of 4 lets the line ends through, since LF is 10 and CR is 13.
    for (char b : bytes)
        EXPECT_GT(uint8_t(b), 4) << "no marker left";

    // Imported again, the text is pasted and rendered as before.
    ME_Document back;
    ASSERT_TRUE(back.ImportFile(file.string()));
    EXPECT_EQ(back.Text(), doc.Text());
}

TEST_F(MethodStorageTest, ATokenisedExportImportsToTheSameText)
{
    ME_Document doc;
    doc.SetText(u"Case of\r:(vA=1)\rvB:=\"one\"\rElse\rvB:=Num(\"2\")*2.5\rEnd case");
    const fs::path file = dir.path() / "method.c7q";
    ASSERT_EQ(doc.ExportMethodTo(file.string(), kMethodFileType), noErr);
    const std::string bytes = FileBytes(file);
    // The line count is read from bytes 8 and 9, so at least 10 bytes must be there.
    ASSERT_GE(bytes.size(), 10u);
    // The text has five CRs and so six lines, which the file holds as -6.
    EXPECT_EQ(int16_t(TbReadBE16(bytes.data() + 8)), -6) << "the negated line count, big-endian";

    std::u16string text;
    ASSERT_TRUE(ME_Document::LoadTokens(text, bytes.data(), int32_t(bytes.size()), nullptr));
    EXPECT_EQ(text, doc.Text());
    ME_Document back;
    ASSERT_TRUE(back.ImportFile(file.string()));
    EXPECT_EQ(back.Text(), doc.Text());
    EXPECT_EQ(back.Lines()[2].indent, 2);

    // Damaged data renders nothing.
    EXPECT_FALSE(ME_Document::LoadTokens(text, bytes.data(), int32_t(bytes.size()) - 7, nullptr));
    // A file that cannot be read is told.
    DialogScript().Reset();
    EXPECT_FALSE(back.ImportFile((dir.path() / "missing.c7q").string()));
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), ListText(kListFileErrorTexts, kItemFileUnreadable));
}

TEST_F(MethodStorageTest, TheExportDialogWritesTheChosenFileAndACancelWritesNone)
{
    ME_Document doc;
    doc.SetName(u"Compute");
    doc.SetText(u"vA:=1\rvB:=2");
    const fs::path file = dir.path() / "chosen.txt";
    // The answer is scripted before the call, because the dialog is asked for while ExportMethod
    // runs.
    DialogScript().Push(DialogScriptStep::Save(file.string()));
    EXPECT_EQ(doc.ExportMethod(kTextFileType), file.string());
    EXPECT_EQ(FileBytes(file), Plain(doc.LineText(0)) + "\r\n" + Plain(doc.LineText(1)));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    // An empty path is how the caller learns that nothing was written.
    EXPECT_EQ(doc.ExportMethod(kTextFileType), "");
    // A tokenised method file: its type is known to the file dialogs by ".c7q", and
    // the written file is taken as one when it is inserted.
    const fs::path tokens = dir.path() / "chosen.c7q";
    DialogScript().Push(DialogScriptStep::Save(tokens.string()));
    EXPECT_EQ(doc.ExportMethod(kMethodFileType), tokens.string());
    EXPECT_TRUE(IsKnownFileType(kMethodFileType));
    EXPECT_EQ(GetExtensionForType(kMethodFileType), ExtensionCodeOfText("C7Q"));
    // The type is found from the path, which is how ImportFile below can tell a tokenised file
    // from a text.
    EXPECT_EQ(FileTypeOfPath(tokens.string()), kMethodFileType);
    ME_Document into;
    ASSERT_TRUE(into.ImportFile(tokens.string()));
    EXPECT_EQ(Plain(into.Text()), Plain(doc.Text()));
}

TEST_F(MethodStorageTest, TwoHundredPrintedLinesReadBackInOrder)
{
    std::string text;
    // Numbers from 1001 to 1200 all have four digits, so no line's text is the beginning of
    // another's. With 1 to 200, a search for "vLine:=1" would also stop at "vLine:=10".
    for (int i = 1; i <= 200; ++i)
        text += (i > 1 ? "\r" : "") + std::string("vLine:=") + std::to_string(1000 + i);
    ME_Document doc;
    doc.SetText(Wide(text));
    doc.SetName(u"Printed method");
    const fs::path pdf = dir.path() / "method.pdf";
    VStr<255> destination;
    destination.FromCString(pdf.string().c_str(), kCharSetUtf8);
    // The destination has to be set before Print, which then writes the PDF file there. The print
    // form scripted next is accepted with no value changed.
    doc.PrintSession()->SetDestination(kPrintToFile, destination);
    DialogScript().Push(DialogScriptStep::Form(gdi::kPrintForm, {}));
    ASSERT_TRUE(doc.Print()) << doc.PrintSession()->GetJobError();

    const int32_t perPage = doc.LinesPerPage();
    // Rounds up, so a last page that is only partly filled counts: with 60 lines a page, (200 +
    // 59) / 60 gives 4.
    const int32_t pages = (200 + perPage - 1) / perPage;
    ASSERT_GT(pages, 1) << "a long method takes several pages";
    EXPECT_EQ(printtest::PdfInfo(pdf).at("Pages"), std::to_string(pages));
    std::string all;
    for (int p = 1; p <= pages; ++p)
        all += printtest::PdfPageText(pdf, p);
    // Each search starts behind the line found before it, so a line that is missing or out of
    // order fails the test even if its text stands earlier in the output.
    size_t at = 0;
    for (int i = 1; i <= 200; ++i) {
        const std::string line = "vLine:=" + std::to_string(1000 + i);
        const size_t found = all.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " is printed, after the line before it";
        at = found + line.size();
    }
    const std::string firstPage = printtest::PdfPageText(pdf, 1);
    EXPECT_NE(firstPage.find("Printed method"), std::string::npos) << "the header names the method";
    TbLongDateRecord now {};
    // Only the year is compared, so the check does not depend on how the header writes the date.
    TbLongSecondsToDate(int64_t(TbClockGet()), &now);
    EXPECT_NE(firstPage.find(std::to_string(now.year)), std::string::npos) << "and shows today: " << firstPage;
    EXPECT_NE(printtest::PdfPageText(pdf, pages).find(std::to_string(pages)), std::string::npos) << "the page number";
}

TEST_F(MethodStorageTest, AnotherWindowShowsAStoredMethodReadOnlyInATextArea)
{
    ME_Document doc;
    doc.SetText(u"vA:=1\rvB:=2");
    ASSERT_TRUE(doc.SaveMethod());
    const int16_t id = doc.MethodId();
    ASSERT_NE(id, 0);
    // The test owns both objects. Deleting the window does not delete the area, as the end of the
    // test shows, so each needs its own delete.
    auto* window = new VView(nullptr);
    ME_MethodTextArea* area = InstallMethodTextArea(window, VRect(0, 0, 300, 120));
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(ShowMethodInArea(area, id));
    EXPECT_EQ(Plain(area->Document().Text()), Plain(doc.Text()));
    EXPECT_FALSE(area->Document().IsEditable());
    // Types straight into the document, so it is the document itself that must refuse the change
    // and record nothing to undo.
    area->Document().TypeText(u"x");
    EXPECT_EQ(Plain(area->Document().Text()), Plain(doc.Text())) << "nothing typed into a shown method";
    EXPECT_FALSE(area->Document().CanUndo());
    ClearMethodArea(area);
    EXPECT_EQ(Plain(area->Document().Text()), "");
    // The area was cleared just before, so the empty text afterwards shows that a failed load puts
    // nothing into it.
    EXPECT_FALSE(ShowMethodInArea(area, int16_t(id + 500))) << "a method that is not stored";
    EXPECT_EQ(Plain(area->Document().Text()), "");
    EXPECT_TRUE(ShowMethodInArea(area, id)) << "one area shows one method after another";
    // Here the area goes before its window; the block below takes the other order.
    delete area;
    delete window;
    // The window may go first: the area then only lets its document go.
    window = new VView(nullptr);
    area = InstallMethodTextArea(window, VRect(0, 0, 300, 120));
    delete window;
    delete area;
}

} // namespace
