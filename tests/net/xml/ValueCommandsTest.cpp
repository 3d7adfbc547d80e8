// The Base64, array and import and export commands as a method types them, run by the
// interpreter through the shipped syntax; the import and export routines are recording
// fakes of the services the import and export subsystem fills.
#include "net/xml/ValueCommands.h"

#include "language/dispatch/CommandNumbers.h"
#include "language/services/InterpreterServices.h"
#include "net/services/ImportExportServices.h"
#include "net/transport/HttpFormats.h"

#include "tests/net/xml/XmlMethodFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs each command with fakes in the service slots, then compares the interpreter's variables,
// the raised error, OK and what the fakes were handed. Most tests go through RunText, while the
// runs by format call the registered command body with arguments from a CallBuilder. The fakes
// capture nothing and report through the two global lists, which SetUp empties before a test and
// the loops over cases empty again before each case. TearDown puts the service slots back, so a
// later test meets no fake.
struct EditorCall {
    std::string file;
    bool settings = false;
    std::string settingsBytes;
    bool show = false;
};

std::vector<EditorCall> gEditorCalls;
std::vector<std::string> gFormatCalls;

class ValueCommandsTest : public xmlmethod::XmlMethodFixture {
protected:
    void SetUp() override
    {
        XmlMethodFixture::SetUp();
        RegisterValueCommands();
        gEditorCalls.clear();
        gFormatCalls.clear();
        // Import and export share this fake, so a record doesn't tell which editor ran; a test
        // that uses both has to go by the order of the calls.
        auto editor = [](const std::string& file, Handle settings, bool show) {
            // Whether a handle came at all is kept apart from its bytes, since absent settings and
            // empty settings would both read as "".
            EditorCall c { file, settings != nullptr, "", show };
            if (settings) {
                c.settingsBytes.assign(*settings ? *settings : "", size_t(TbHandleGetSize(settings)));
                // The settings the run used go back to the BLOB.
                TbHandleSetSize(settings, 4);
                // The pointer is read again after the resize, because changing a handle's size may
                // move its block. The "given" of the tests shrinks from 5 bytes to 4, so no old
                // byte is left behind "used".
                std::memcpy(*settings, "used", 4);
            }
            gEditorCalls.push_back(c);
            SetOK(true);
            return true;
        };
        gImportExportServices.RunImportEditor = editor;
        gImportExportServices.RunExportEditor = editor;
        // The line reads direction, file, table, format, so table 3 with format 2 gives "export
        // out.txt 3 2".
        gImportExportServices.RunExportByFormat = [](const std::string& file, int16_t table, int16_t format) {
            gFormatCalls.push_back("export " + file + " " + std::to_string(table) + " " + std::to_string(format));
            return true;
        };
        gImportExportServices.RunImportByFormat = [](const std::string& file, int16_t table, int16_t format) {
            gFormatCalls.push_back("import " + file + " " + std::to_string(table) + " " + std::to_string(format));
            return true;
        };
    }
    void TearDown() override
    {
        gImportExportServices = ImportExportServices {};
        // Only this slot is taken from a fresh set, because the tests here replace no other
        // interpreter service.
        gInterpreterServices.DefaultTable = InterpreterServices {}.DefaultTable;
        UnregisterValueCommands();
        XmlMethodFixture::TearDown();
    }
};

TEST_F(ValueCommandsTest, Base64RoundTripsAnyBytes)
{
    std::string bytes;
    // 7 shares no factor with 256, so the first 256 steps already give every byte value once; the
    // last 44 repeat from the start.
    for (int i = 0; i < 300; ++i)
        bytes.push_back(char(i * 7));
    // The explicit length 3 keeps the leading zero byte, at which a plain literal would end as an
    // empty string.
    for (const std::string& source : { std::string(), std::string("Man"), std::string("\0\xff\x10", 3), bytes }) {
        SetBlobVar("vB", source);
        EXPECT_EQ(0, RunText({ "BlobToBase64(vB)" }));
        Handle in = TbHandleNew(int32_t(source.size()));
        if (!source.empty())
            std::memcpy(*in, source.data(), source.size());
        // The expected text comes from the encoder itself, so this loop shows that the command
        // agrees with it and that decoding gives the source back; the literal check after the loop
        // ties the result to a known value.
        Handle expected = EncodeBase64Handle(in);
        TbHandleDispose(in);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(BlobVar("vB"), std::string(*expected ? *expected : "", size_t(TbHandleGetSize(expected))));
        TbHandleDispose(expected);
        EXPECT_EQ(0, RunText({ "Base64ToBlob(vB)" }));
        EXPECT_EQ(BlobVar("vB"), source);
    }
    // The bytes 77, 97, 110 split into the six-bit values 19, 22, 5, 46, which are T, W, F, u.
    SetBlobVar("vB", "Man");
    EXPECT_EQ(0, RunText({ "BlobToBase64(vB)" }));
    EXPECT_EQ(BlobVar("vB"), "TWFu");
}

TEST_F(ValueCommandsTest, ATextVariableIsReadButCannotTakeTheBlob)
{
    // The return value is left unchecked because this run is meant to raise an error, which is
    // read through Raised().
    RunText({ "vT:=\"Man\"", "BlobToBase64(vT)" });
    EXPECT_EQ(Raised(), kErrWrongObjectKind);
    EXPECT_EQ(TextVar("vT"), "Man");
}

TEST_F(ValueCommandsTest, TextThatDoesNotDecodeLeavesTheBlobAsItWas)
{
    SetBlobVar("vB", "not*base64!");
    // The run still ends with 0: text that fails to decode raises no error, and the unchanged
    // bytes are what shows it.
    EXPECT_EQ(0, RunText({ "Base64ToBlob(vB)" }));
    EXPECT_EQ(BlobVar("vB"), "not*base64!");
}

TEST_F(ValueCommandsTest, ArrayElementsAreInsertedAndDeleted)
{
    struct Case {
        std::string line;
        std::vector<std::string> after;
    };
    // Positions count from 1 and a missing count means one element. Position 4 in an array of
    // three appends, and a count of -3 inserts nothing.
    const Case cases[] = {
        { "InsertArrayElements(aT;2)", { "a", "", "b", "c" } },
        { "InsertArrayElements(aT;1;2)", { "", "", "a", "b", "c" } },
        { "InsertArrayElements(aT;4;1)", { "a", "b", "c", "" } },
        { "InsertArrayElements(aT;1;-3)", { "a", "b", "c" } },
        { "DeleteArrayElements(aT;1;2)", { "c" } },
        { "DeleteArrayElements(aT;2)", { "a", "c" } },
    };
    for (const Case& c : cases) {
        // The array is filled afresh for each case, since the case before has changed its size.
        SetTextArrayVar("aT", { "a", "b", "c" });
        EXPECT_EQ(0, RunText({ c.line })) << c.line;
        EXPECT_EQ(TextArrayVar("aT"), c.after) << c.line;
    }
}

TEST_F(ValueCommandsTest, AVariableThatIsNoArrayRaisesError52)
{
    RunText({ "vX:=5", "InsertArrayElements(vX;1)" });
    EXPECT_EQ(Raised(), 52);
    EXPECT_EQ(NumberVar("vX"), 5);
}

TEST_F(ValueCommandsTest, EditorsTakeTheSettingsAndTheStarAsTheCountSays)
{
    SetBlobVar("vS", "given");
    struct Case {
        std::string line;
        bool settings, show;
    };
    // With the file alone the dialog is shown. A second argument that is a BLOB turns it off
    // unless a star follows as the third; a star in second place stands for no settings and shows
    // it.
    const Case cases[] = {
        { "ImportWithEditor(\"in.txt\")", false, true },
        { "ImportWithEditor(\"in.txt\";*)", false, true },
        { "ImportWithEditor(\"in.txt\";vS)", true, false },
        { "ImportWithEditor(\"in.txt\";vS;*)", true, true },
        { "ImportWithEditor(\"in.txt\";*;*)", false, true },
    };
    for (const Case& c : cases) {
        // The fake has overwritten the BLOB with "used" in an earlier case, so it is set again.
        SetBlobVar("vS", "given");
        gEditorCalls.clear();
        ASSERT_EQ(0, RunText({ c.line }));
        ASSERT_EQ(gEditorCalls.size(), 1u) << c.line;
        EXPECT_EQ(gEditorCalls[0].file, "in.txt");
        EXPECT_EQ(gEditorCalls[0].settings, c.settings) << c.line;
        EXPECT_EQ(gEditorCalls[0].show, c.show) << c.line;
        if (c.settings) {
            EXPECT_EQ(gEditorCalls[0].settingsBytes, "given");
            EXPECT_EQ(BlobVar("vS"), "used") << c.line;
        }
    }
}

TEST_F(ValueCommandsTest, OnlyTheExportEditorGetsTheNameInTheNativeCharacterSet)
{
    // "\x8e" is e-acute in the method's character set, "\xe9" in the native one.
    ASSERT_EQ(0, RunText({ "ImportWithEditor(\"caf\x8e.txt\")", "ExportWithEditor(\"caf\x8e.txt\")" }));
    ASSERT_EQ(gEditorCalls.size(), 2u);
    // The import ran first, so entry 0 is its call and still holds the method's byte 0x8e; entry 1
    // is the export with 0xe9.
    EXPECT_EQ(gEditorCalls[0].file, "caf\x8e.txt");
    EXPECT_EQ(gEditorCalls[1].file, "caf\xe9.txt");
}

TEST_F(ValueCommandsTest, WithoutTheSubsystemTheEditorRunsNothingAndOkIsZero)
{
    gImportExportServices = ImportExportServices {};
    // OK starts at 1, so the 0 below can only come from the command.
    CurrentLanguageProcess().okCode = 1;
    ASSERT_EQ(0, RunText({ "ImportWithEditor(\"in.txt\")" }));
    EXPECT_EQ(Ok(), 0);
}

TEST_F(ValueCommandsTest, RunsByFormatTakeTheTableGivenOrTheDefaultOne)
{
    struct Case {
        int16_t command;
        bool withTable;
        const char* expected;
    };
    const Case cases[] = {
        { kCmdExportByFormat2, true, "export out.txt 3 2" },  { kCmdExportByFormat3, false, "export out.txt 7 3" },
        { kCmdExportByFormat0, true, "export out.txt 3 0" },  { kCmdImportByFormat2, false, "import out.txt 7 2" },
        { kCmdImportByFormat3, true, "import out.txt 3 3" },  { kCmdImportByFormat0, false, "import out.txt 7 0" },
    };
    // 7 differs from the 3 passed explicitly, so the recorded line shows which table was used.
    gInterpreterServices.DefaultTable = [] { return int16_t(7); };
    for (const Case& c : cases) {
        gFormatCalls.clear();
        cmdtest::CallBuilder b(c.command);
        // The table is the first argument when given, so it has to be added before the file name.
        if (c.withTable)
            b.Field(3, 0);
        b.Text("out.txt");
        RegisteredCommandBody(c.command)(b.Call());
        EXPECT_EQ(gFormatCalls, std::vector<std::string> { c.expected }) << c.command;
    }
}

TEST_F(ValueCommandsTest, ARunByFormatWithoutAnyTableRaisesError5)
{
    // A default of 0 means there is no table to fall back on, so the command stops before the
    // service is called.
    gInterpreterServices.DefaultTable = [] { return int16_t(0); };
    cmdtest::CallBuilder b(kCmdExportByFormat2);
    b.Text("out.txt");
    RegisteredCommandBody(kCmdExportByFormat2)(b.Call());
    EXPECT_TRUE(gFormatCalls.empty());
    EXPECT_EQ(Registers().pendingLanguageError, 5);
}

} // namespace
