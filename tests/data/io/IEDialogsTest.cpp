// The import and export dialogs and the editor's entry points, answered as a user
// answers them (scripted rounds of the shipped forms "Import" and "Export"): the file,
// the format, the delimiter codes, the columns, OK after a run and after a cancel, and
// the project a run writes and the next one reads.
#include "tests/data/io/XmlFormatFixture.h"

#include "app/DialogArrays.h"
#include "app/services/MenuBarServices.h"
#include "data/io/DirectImportExport.h"
#include "data/io/IE_Dialogs.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VResourceFile.h"
#include "host/DialogProvider.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "toolbox/Resources.h"
#include "language/services/InterpreterServices.h"
#include "net/services/ImportExportServices.h"
#include "toolbox/Memory.h"

#include <filesystem>

namespace {

using namespace iotest;
namespace fs = std::filesystem;

// Builds one scripted form answer: the variables are put into the dialog, then the named button or
// control is pressed. The form name is left empty, so tests that care which form appeared check
// LastFormName() themselves. Steps are used up in the order pushed, so a file dialog's Open or
// Save step has to sit exactly where that dialog comes up.
DialogScriptStep Round(DialogVariables variables, const std::string& button)
{
    return DialogScriptStep::Form("", std::move(variables), button);
}

// Replaces several process-wide objects for the length of a test: the application resource file,
// the interpreter services and the import/export entry points. SetUp saves what it replaces and
// TearDown puts it back, so a new global touched here needs both halves.
class IEDialogsTest : public XmlFormatFixture {
protected:
    void SetUp() override
    {
        // Has to come first: the lines below read the current resource file and the inherited
        // table.
        XmlFormatFixture::SetUp();
        // The last program file opened (Res7Q.RSR) holds the file dialogs' filters.
        application = std::make_unique<VMacResFile>(TbResFileGetCurrent());
        application->SetSearchChain(true);
        // The global takes a plain pointer while the unique_ptr keeps ownership. The old value is
        // therefore saved here and put back before the object is destroyed.
        savedApplication = gApplicationResFile;
        gApplicationResFile = application.get();
        // The settings files' type, as the program's file-type table gives it.
        RegisterFileType(MakeOSType('7', 'Q', 'S', 'I'), ExtensionCodeOfText("7QSI"));
        // Saves the whole service record by value, so a test may replace further entries, as the
        // design access test does with HasDesignAccess, and TearDown still restores them together.
        interpreter = gInterpreterServices;
        // The lambda below captures nothing and so cannot reach the fixture's member; a static
        // carries the table number to it. The assignment stands apart from the declaration because
        // a static initializer would run once and keep the first test's table.
        static int16_t sTable;
        sTable = table;
        gInterpreterServices.DefaultTable = [] { return sTable; };
        InstallDirectImportExport();
        // Drops steps a previous test left unused, which would otherwise answer this test's
        // dialogs.
        DialogScript().Reset();
        // The call returns the previous setting, which TearDown hands back.
        echo = DialogSetEcho(false);
    }
    void TearDown() override
    {
        DialogSetEcho(echo);
        DialogScript().Reset();
        // Undoes the installation while this test's interpreter services are still in place; the
        // saved ones return on the next line.
        UninstallDirectImportExport();
        gInterpreterServices = interpreter;
        // The global must let go of the test's file before reset() destroys it, or it would point
        // at freed memory.
        gApplicationResFile = savedApplication;
        application.reset();
        XmlFormatFixture::TearDown();
    }
    // Reads the language's OK variable. The editors' return value is no substitute: they return
    // true for a cancelled dialog as well, and OK is what tells a finished run from a cancelled
    // one.
    static bool OK() { return CurrentLanguageProcess().okCode != 0; }
    // The file the last run wrote or read (the save dialog gives it its type's
    // extension).
    static std::string Document()
    {
        // Reads the process variable DOCUMENT. Tests use it instead of the path they asked for
        // because the two can differ: an export to out.csv ends up in out.TXT.
        LanguageValueRecord v;
        GetVariable(kScopeProcess, PString("DOCUMENT"), v, 0);
        // A text value is copied by its handle and its count, since it may be longer than 255
        // characters and nothing here relies on a closing zero.
        if (v.type == kLvText && v.TextHandle())
            return std::string(*v.TextHandle(), size_t(v.TextCount()));
        // Other values come back as a length-prefixed string: one length byte and up to 255
        // characters fill the 256 bytes. Zero-filling makes an untouched buffer read as an empty
        // name.
        uint8_t s[256] = {};
        GetValueText(v, s);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }

    InterpreterServices interpreter;
    bool echo = true;
    std::unique_ptr<VMacResFile> application;
    VResourceFile* savedApplication = nullptr;
};

// The display number decides how the text is read: 3 is hexadecimal, 2 is decimal and 1 is the
// character itself. The same pair of bytes, 13 and 10, is thus "0D 0A" in display 3 and "13 10" in
// display 2.
TEST_F(IEDialogsTest, DelimiterCodesShowAndParseInEachDisplay)
{
    struct Case {
        const char* text;
        int16_t display;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "09", 3, { 9 } },
        { "0D 0A", 3, { 13, 10 } },
        { "2C", 3, { ',' } },
        { "13 10", 2, { 13, 10 } },
        { ";", 1, { ';' } },
        // At most three codes: the value stays zero-terminated.
        { "41 42 43 44", 3, { 'A', 'B', 'C' } },
    };
    for (const Case& c : cases) {
        // Starts from 0xFF rather than zero, so the parser has to write the unused places and the
        // closing zero itself for the checks to pass.
        uint8_t value[4] = { 0xFF, 0xFF, 0xFF, 0xFF };
        ParseDelimiterCodes(c.text, c.display, value);
        std::vector<uint8_t> got;
        // Skips zeros instead of stopping at the first one. For "09" the value has to be 9, 0, 0,
        // 0; a leftover 0xFF behind the terminator would land in got and fail the comparison.
        for (uint8_t b : value)
            if (b)
                got.push_back(b);
        EXPECT_EQ(c.bytes, got) << c.text;
        EXPECT_EQ(0, value[3]) << c.text;
        // Formatting must give back the exact text, including two digits and capitals in
        // hexadecimal. The four-code case is left out because its last code was dropped and cannot
        // come back.
        if (c.bytes.size() < 4 && std::string(c.text) != "41 42 43 44") {
            EXPECT_EQ(c.text, FormatDelimiterCodes(value, c.display));
        }
    }
    // Tokens that are no codes, or a zero code, store nothing.
    uint8_t value[4] = {};
    // Here the array starts as zeros, so the check means that neither token put a code in the
    // first place.
    ParseDelimiterCodes("zz 00", 3, value);
    EXPECT_EQ(0, value[0]);
}

// DelimiterListEntry turns delimiter bytes into a pop-up entry counted from 1. Bytes that match no
// named entry give the last one, so "#" in list 431 is entry 5, while a list that does not exist
// gives 0.
TEST_F(IEDialogsTest, TheShippedListsNameTheDelimitersAndOtherIsTheirLast)
{
    // The places not listed are zero-filled by the language, which supplies the terminator the
    // values need.
    const uint8_t tab[4] = { 9 }, comma[4] = { ',' }, crlf[4] = { 13, 10 }, odd[4] = { '#' };
    EXPECT_EQ(1, DelimiterListEntry(431, tab));
    EXPECT_EQ(2, DelimiterListEntry(431, comma));
    EXPECT_EQ(5, DelimiterListEntry(431, odd)) << "other";
    EXPECT_EQ(3, DelimiterListEntry(432, crlf));
    // zero holds the character "0", code 48, and is a real pad; none holds no code at all and
    // matches the entry for an absent delimiter.
    const uint8_t space[4] = { ' ' }, zero[4] = { '0' }, none[4] = {};
    for (int16_t pads : { 434, 435, 436 }) {
        EXPECT_EQ(1, DelimiterListEntry(pads, space)) << pads;
        EXPECT_EQ(2, DelimiterListEntry(pads, zero)) << pads;
    }
    EXPECT_EQ(1, DelimiterListEntry(433, none)) << "no end-of-file text";
    EXPECT_EQ(0, DelimiterListEntry(439, tab)) << "no such list";
}

// Each pop-up choice is a round of its own, with the pop-up as the pressed control, so that its
// effect is in place before the next answer. The order matters for the pads: 2A is a valid code
// for "*" because the codes were switched to hexadecimal two rounds earlier.
TEST_F(IEDialogsTest, AFixedWidthExportPadsWithThePadsChosen)
{
    Add({ Alpha("Ann"), Real(2.5) });
    // Fixed width, the alpha pad chosen as "Zero" in its pop-up, the numeric pad typed
    // as the code of "*".
    // The codes are shown in hexadecimal, chosen on the pads' pop-up.
    DialogScript().Push(Round({ { "a_Format", "2" } }, "a_Format"));
    DialogScript().Push(Round({ { "a_FormPad", "3" } }, "a_FormPad"));
    DialogScript().Push(Round({ { "a_PadAlpha", "2" } }, "a_PadAlpha"));
    DialogScript().Push(Round({ { "v_PadNum", "2A" } }, "b_AddAll"));
    DialogScript().Push(Round({}, "b_OK"));
    // The arguments are the file, the handle that holds the project, here none, and whether to
    // show the dialog. With a path given, no file dialog step is needed.
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("fixed.txt"), nullptr, true));
    EXPECT_TRUE(OK());
    const DialogVariables& shown = DialogScript().LastFormVariables();
    // The "Zero" entry stands for the character "0", code 48, which the hexadecimal display shows
    // as 30.
    EXPECT_EQ("30", shown.at("v_PadAlpha"));
    EXPECT_EQ("2A", shown.at("v_PadNum"));
    // "*" is not among the named pads, so the pop-up falls to its last entry, as
    // DelimiterListEntry does for unknown bytes.
    EXPECT_EQ("3", shown.at("a_PadNum")) << "other";
    EXPECT_EQ("3", shown.at("a_FormDel")) << "both code pop-ups show the choice";
    EXPECT_EQ("", shown.at("v_EndField")) << "fixed width has no field delimiter";
    const std::vector<std::string> lines = Lines(ReadFile(Document()));
    ASSERT_FALSE(lines.empty());
    // find() returning 0 means the line begins with this text: the name comes first and its pad
    // characters follow on the right.
    EXPECT_EQ(0u, lines[0].find("Ann000")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("*")) << lines[0];
}

TEST_F(IEDialogsTest, AnExportDialogChoosesFieldsFormatAndFileAndTheRunWritesThem)
{
    Add({ Alpha("Ann"), Real(2.5) });
    Add({ Alpha("Bo"), Real(-1) });
    const std::string path = Path("out.csv");
    // An empty handle stands for a project without settings. The run resizes it and fills it when
    // the dialog is accepted, and the test disposes of it at the end.
    Handle project = TbHandleNew(0);
    // Name, then Price, the field delimiter typed as a comma's decimal code (the codes'
    // first display), then Browse and OK.
    DialogScript().Push(Round({ { "l_Fields", "2" } }, "b_AddField"));
    DialogScript().Push(Round({}, "b_AddField"));
    DialogScript().Push(Round({ { "v_EndField", "44" } }, "b_Browse"));
    // Answers the save dialog that the Browse button of the round before opens, so it must stay
    // between that round and the OK.
    DialogScript().Push(DialogScriptStep::Save(path));
    DialogScript().Push(Round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunExportEditor("", project, true));
    EXPECT_TRUE(OK());
    EXPECT_EQ("Export", DialogScript().LastFormName());
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_EQ("Name\rPrice", shown.at("v_Columns"));
    EXPECT_EQ("44", shown.at("v_EndField"));
    EXPECT_EQ("2", shown.at("a_EndField")) << "the comma's entry";
    EXPECT_EQ("2", shown.at("v_SelRec"));
    // The comma comes from code 44, and the numbers are written in their shortest form: -1 and not
    // -1.0.
    EXPECT_EQ((std::vector<std::string> { "Ann,2.5", "Bo,-1" }), Lines(ReadFile(Document())));
    EXPECT_EQ(Path("out.TXT"), Document());
    EXPECT_GT(TbHandleGetSize(project), 0) << "an accepted dialog writes its settings";

    // The next export from the same project opens on the columns and the delimiter
    // accepted, and is cancelled: OK 0, no file, the project as it was.
    fs::remove(Document());
    // Copies the bytes out, since the handle's contents may move or change during the next run.
    // The later comparison reads *project afresh for the same reason.
    const std::string before(*project, size_t(TbHandleGetSize(project)));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_TRUE(gImportExportServices.RunExportEditor("", project, true));
    EXPECT_FALSE(OK());
    EXPECT_EQ("Name\rPrice", DialogScript().LastFormVariables().at("v_Columns"));
    EXPECT_EQ("44", DialogScript().LastFormVariables().at("v_EndField"));
    EXPECT_FALSE(fs::exists(Path("out.TXT")));
    EXPECT_EQ(before, std::string(*project, size_t(TbHandleGetSize(project))));
    TbHandleDispose(project);
}

TEST_F(IEDialogsTest, TheBooleanFormatChosenForTheSelectedColumnIsWhatTheFileHolds)
{
    // Values follow the table's field order, so the boolean is the fifth. Fields start at entry 2
    // of the list, which puts Active at entry 6.
    Add({ Alpha("Ann"), Real(2.5), Integer(kIELong, 1), Date(1, 2, 2000), Integer(kIEBoolean, 1) });
    Add({ Alpha("Bo"), Real(1), Integer(kIELong, 1), Date(1, 2, 2000), Integer(kIEBoolean, 0) });
    // Name, then Active, which stays selected; its pop-up chooses "Yes;No".
    DialogScript().Push(Round({ { "l_Fields", "2" } }, "b_AddField"));
    DialogScript().Push(Round({ { "l_Fields", "6" } }, "b_AddField"));
    // Applies to the column selected at that moment, which is the one just added. The format's
    // first word stands for true and its second for false, so the values 1 and 0 come out as "Yes"
    // and "No".
    DialogScript().Push(Round({ { "a_FormBool", "2" } }, "a_FormBool"));
    DialogScript().Push(Round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("bool.txt"), nullptr, true));
    EXPECT_TRUE(OK());
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_EQ("2", shown.at("a_FormBool")) << "the selected column's format shown";
    EXPECT_EQ((std::vector<std::string> { "True;False", "Yes;No", "1;0" }), SplitDialogArray(shown.at("a_FormBool.items")));
    // No delimiter was chosen, so the fields are parted by the default tab.
    EXPECT_EQ((std::vector<std::string> { "Ann\tYes", "Bo\tNo" }), Lines(ReadFile(Document())));
}

TEST_F(IEDialogsTest, ExportsOKButtonNeedsColumnsAndRecords)
{
    // Without records, OK stays disabled whatever the columns; pressing it keeps the
    // dialog open, and the cancel that follows runs nothing.
    DialogScript().Push(Round({}, "b_AddAll"));
    DialogScript().Push(Round({}, "b_OK"));
    // The refused OK leaves the dialog waiting, so the script needs this step to leave it.
    // Pending() being 0 below confirms that both the OK and the cancel were used up.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("none.txt"), nullptr, true));
    EXPECT_FALSE(OK());
    EXPECT_EQ("0", DialogScript().LastFormVariables().at("b_OK.enabled"));
    EXPECT_EQ(0u, DialogScript().Pending());
    EXPECT_FALSE(fs::exists(Path("none.txt")));

    // With a record present, the columns are the one thing missing in the second half, which
    // separates the two conditions for OK.
    Add({ Alpha("Ann") });
    DialogScript().Push(Round({}, "b_AddAll"));
    DialogScript().Push(Round({}, "b_DelAll"));
    DialogScript().Push(Round({}, "b_OK"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("empty.txt"), nullptr, true));
    EXPECT_EQ("0", DialogScript().LastFormVariables().at("b_OK.enabled")) << "every column removed";
    EXPECT_FALSE(fs::exists(Path("empty.txt")));
}

TEST_F(IEDialogsTest, AnImportDialogBindsTheFileToTheFieldsAndImportsIt)
{
    const std::string path = Path("in.txt");
    WriteFile(path, "Ann\t2.5\rBo\t-1\r");
    // An import started with an empty path asks for its file before the form appears, so the Open
    // step goes first.
    DialogScript().Push(DialogScriptStep::Open({ path }));
    DialogScript().Push(Round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunImportEditor("", nullptr, true));
    EXPECT_TRUE(OK());
    EXPECT_EQ("Import", DialogScript().LastFormName());
    const DialogVariables& shown = DialogScript().LastFormVariables();
    // No round added a column: the dialog itself bound the file's columns to the table's fields in
    // order, and the arrow marks such a binding.
    EXPECT_NE(std::string::npos, shown.at("v_Columns").find("-> Name")) << shown.at("v_Columns");
    EXPECT_EQ("9", shown.at("v_EndField"));
    EXPECT_EQ("1", shown.at("a_Format"));
    EXPECT_EQ(path, shown.at("v_FileName"));
    std::vector<int32_t> made = SelectionRecords(table);
    // After an import the table's selection holds the records just made, in file order. The
    // assertion is fatal because the lines below index into the list.
    ASSERT_EQ(2u, made.size());
    EXPECT_EQ("Ann", Field(made[0], fName).bytes);
    EXPECT_DOUBLE_EQ(-1, Field(made[1], fPrice).real);
}

TEST_F(IEDialogsTest, TheImportOffersTheBooleanPopupOnlyForABooleanColumn)
{
    // The first column (Name) is selected when the dialog opens: the boolean pop-up is
    // there with its words, disabled; an import has no other format pop-up.
    const std::string path = Path("active.txt");
    // Four tabs leave the columns between empty and put "Yes" in the fifth, which lines up with
    // Active.
    WriteFile(path, "Ann\t\t\t\tYes\r");
    DialogScript().Push(DialogScriptStep::Open({ path }));
    // Tries to choose a format while the pop-up is disabled for the selected Name column; the
    // choice must have no effect.
    DialogScript().Push(Round({ { "a_FormBool", "2" } }, "a_FormBool"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_TRUE(gImportExportServices.RunImportEditor("", nullptr, true));
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_EQ((std::vector<std::string> { "True;False", "Yes;No", "1;0" }), SplitDialogArray(shown.at("a_FormBool.items")));
    EXPECT_EQ("0", shown.at("a_FormBool.enabled"));
    EXPECT_EQ("0", shown.at("a_FormBool")) << "nothing taken for a name column";
    // Uses count() because the variable should not exist at all, and at() would throw for a
    // missing key.
    EXPECT_EQ(0u, shown.count("a_FormNum.items"));
}

TEST_F(IEDialogsTest, AFileOfAnotherFormatShowsItsNameInsteadOfThePopup)
{
    const std::string path = Path("in.dif");
    WriteFile(path, "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n"
                    "-1,0\r\nBOT\r\n1,0\r\n\"Ann\"\r\n-1,0\r\nEOD\r\n");
    // The path is passed in, so the form is the first dialog to come up and the cancel is the
    // single step.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_TRUE(gImportExportServices.RunImportEditor(path, nullptr, true));
    EXPECT_FALSE(OK()) << "cancelled";
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_EQ(ListItem(431, 3), shown.at("v_Format"));
    EXPECT_EQ("0", shown.at("a_Format.visible"));
    EXPECT_EQ(0u, SelectionRecords(table).size());
}

TEST_F(IEDialogsTest, AnUnreadableProjectStopsAnImportAndOnlyAnImport)
{
    const std::string path = Path("in.txt");
    WriteFile(path, "Ann\r");
    // Five bytes that do not form a project. The size is exact, with no closing zero, and both
    // runs are given the same handle.
    Handle project = TbHandleNew(5);
    std::memcpy(*project, "junk!", 5);
    // Returns false, unlike a cancelled dialog, because the import is given up before it runs. The
    // last argument suppresses the dialog, so no steps are scripted in this test.
    EXPECT_FALSE(gImportExportServices.RunImportEditor(path, project, false));
    EXPECT_FALSE(OK());
    EXPECT_EQ(0u, SelectionRecords(table).size());
    Add({ Alpha("Ann") });
    // The same bytes do not stop an export, which carries on without the project's settings.
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("out.txt"), project, false));
    TbHandleDispose(project);
}

TEST_F(IEDialogsTest, TheMenusExportKeepsTheAcceptedColumnsForTheNextOne)
{
    // Fatal, since the test goes on to call through this pointer.
    ASSERT_NE(nullptr, TheMenuBarServices().runImportExport);
    Add({ Alpha("Ann"), Real(3) });
    // Entry 3 is Price. The "3" expected in the file is the value of the record's price and has
    // nothing to do with the entry number.
    DialogScript().Push(Round({ { "l_Fields", "3" } }, "b_AddField"));
    DialogScript().Push(Round({}, "b_Browse"));
    DialogScript().Push(DialogScriptStep::Save(Path("menu.txt")));
    DialogScript().Push(Round({}, "b_OK"));
    TheMenuBarServices().runImportExport(174, 1);
    EXPECT_TRUE(OK());
    EXPECT_EQ((std::vector<std::string> { "3" }), Lines(ReadFile(Document())));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    // The menu call takes no project handle, so the columns must have been remembered between the
    // two calls. The file name is not kept, which is why the first run had to go through Browse.
    TheMenuBarServices().runImportExport(174, 1);
    EXPECT_EQ("Price", DialogScript().LastFormVariables().at("v_Columns"));
    EXPECT_EQ("", DialogScript().LastFormVariables().at("v_FileName")) << "the file is asked for again";
}

} // namespace

namespace {

TEST_F(IEDialogsTest, AnImportProjectKeepsTheColumnsTheDialogBound)
{
    const std::string path = Path("prices.txt");
    WriteFile(path, "2.5\r7\r");
    Handle project = TbHandleNew(0);
    // The file's one column goes to Price instead of Name.
    DialogScript().Push(Round({}, "b_DelAll"));
    DialogScript().Push(Round({ { "l_Fields", "3" } }, "b_AddField"));
    DialogScript().Push(Round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunImportEditor(path, project, true));
    EXPECT_TRUE(OK());
    ASSERT_GT(TbHandleGetSize(project), 0);
    EXPECT_NE(std::string::npos, DialogScript().LastFormVariables().at("v_Columns").find("-> Price"));
    ASSERT_EQ(2u, SelectionRecords(table).size());

    // The next import of the file with the project alone: the same binding.
    WriteFile(path, "4\r");
    // Runs without the dialog, so the binding to Price can come from nowhere but the project. The
    // empty name checked below rules out the default binding to the first field.
    EXPECT_TRUE(gImportExportServices.RunImportEditor(path, project, false));
    EXPECT_TRUE(OK());
    const std::vector<int32_t> made = SelectionRecords(table);
    ASSERT_EQ(1u, made.size());
    EXPECT_DOUBLE_EQ(4, Field(made[0], fPrice).real);
    EXPECT_EQ("", Field(made[0], fName).bytes);
    TbHandleDispose(project);
}

} // namespace

namespace {

TEST_F(IEDialogsTest, ASettingsFileSavedFromOneDialogLoadsIntoAnother)
{
    Add({ Alpha("Ann"), Real(2.5) });
    // Price, a semicolon between fields, saved; the dialog is then cancelled.
    DialogScript().Push(Round({ { "l_Fields", "3" }, { "v_EndField", "59" } }, "b_AddField"));
    DialogScript().Push(Round({}, "b_Save"));
    // The name is given without an extension. The file type registered in SetUp supplies it, so
    // the file becomes kept.7QSI.
    DialogScript().Push(DialogScriptStep::Save(Path("kept")));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("a.txt"), nullptr, true));
    EXPECT_FALSE(OK());
    const std::string saved = Path("kept.7QSI");
    ASSERT_TRUE(fs::exists(saved)) << "the settings file takes its type's extension";

    // A file of another type is ignored; the settings file gives the columns and the
    // delimiter, and the export runs on them.
    WriteFile(Path("other.txt"), "not settings");
    // The wrong file leaves the dialog open and unchanged, so Load can be pressed again for the
    // right one.
    DialogScript().Push(Round({}, "b_Load"));
    DialogScript().Push(DialogScriptStep::Open({ Path("other.txt") }));
    DialogScript().Push(Round({}, "b_Load"));
    DialogScript().Push(DialogScriptStep::Open({ saved }));
    DialogScript().Push(Round({}, "b_OK"));
    // Added after the steps are queued but before the dialog runs, so this export covers two
    // records. With Price as the sole column, the semicolon from the settings never appears in the
    // file.
    Add({ Alpha("Bo"), Real(4) });
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("b.txt"), nullptr, true));
    EXPECT_TRUE(OK());
    EXPECT_EQ("Price", DialogScript().LastFormVariables().at("v_Columns"));
    EXPECT_EQ("59", DialogScript().LastFormVariables().at("v_EndField"));
    EXPECT_EQ((std::vector<std::string> { "2.5", "4" }), Lines(ReadFile(Document())));

    // A settings file that cannot be written is told, and the old one stays whole.
    const std::string before = ReadFile(saved);
    DialogScript().Push(Round({}, "b_Save"));
    DialogScript().Push(DialogScriptStep::Save(Path("no/such/folder/kept")));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    // Clears earlier reports, so the count of one below belongs to the failed save alone.
    IEReports().clear();
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("c.txt"), nullptr, true));
    ASSERT_EQ(1u, IEReports().size());
    EXPECT_EQ(kIEErrorDamaged, IEReports()[0].kind);
    EXPECT_EQ(before, ReadFile(saved));
}

TEST_F(IEDialogsTest, EachFormatHasTheTabsOfItsMapAndATabShowsItsPage)
{
    // Pairs a direction and a format with the pages expected as tabs. Direction matters as well as
    // format: XML has pages 1 and 4 for an import but 1, 2 and 3 for an export, and an ODBC import
    // has no tabs.
    struct Case {
        bool importing;
        uint8_t format;
        std::vector<uint8_t> pages;
    } cases[] = {
        { true, kIEFormatText, { 1, 2 } },  { true, kIEFormatFixed, { 1, 2 } }, { true, kIEFormatDIF, { 1 } },
        { true, kIEFormatDBF, { 1 } },      { true, kIEFormat7Q, { 1 } },       { true, kIEFormatXML, { 1, 4 } },
        { false, kIEFormatText, { 1, 2 } }, { false, kIEFormatSYLK, { 1 } },    { false, kIEFormat7Q, { 1 } },
        { false, kIEFormatXML, { 1, 2, 3 } }, { true, kIEFormatODBC, {} },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pages;
        for (const IE_TabEntry& t : IE_TabMap(c.importing, c.format))
            pages.push_back(t.page);
        // The format is cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(c.pages, pages) << int(c.format) << (c.importing ? " import" : " export");
    }

    // An export: the delimited text's two tabs, the XML's three; a tab shows its page,
    // and without the advanced option the tabs go and page 1 stays.
    Add({ Alpha("Ann") });
    DialogScript().Push(Round({ { "t_Page", "2" } }, "t_Page"));
    DialogScript().Push(Round({ { "a_Format", "7" } }, "a_Format"));
    DialogScript().Push(Round({ { "t_Page", "3" } }, "t_Page"));
    DialogScript().Push(Round({ { "ck_Advanced", "0" } }, "ck_Advanced"));
    // Asks for page 3 while the tabs are hidden; the last round must still show page 1.
    DialogScript().Push(Round({ { "t_Page", "3" } }, "t_Page"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("tabs.xml"), nullptr, true));
    // Each entry holds the form as shown before that round's answer, so the effect of step n
    // appears in entry n + 1. Choosing page 2 in step 0 is seen in rounds[1], and the closing
    // cancel makes the sixth entry.
    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
    ASSERT_EQ(6u, rounds.size());
    EXPECT_EQ((std::vector<std::string> { "File", "Options" }), SplitDialogArray(rounds[0].at("t_Page.items")));
    EXPECT_EQ("1", rounds[0].at("_page"));
    EXPECT_EQ("2", rounds[1].at("_page")) << "the options' tab";
    EXPECT_EQ((std::vector<std::string> { "File", "Options", "XML" }), SplitDialogArray(rounds[2].at("t_Page.items")));
    EXPECT_EQ("1", rounds[2].at("_page")) << "another format starts on its first tab";
    EXPECT_EQ("3", rounds[3].at("_page"));
    EXPECT_EQ("0", rounds[4].at("t_Page.visible"));
    EXPECT_EQ("1", rounds[5].at("_page"));
}

TEST_F(IEDialogsTest, TheTitleTypedComesBackAndGoesAboveTheRecords)
{
    Add({ Alpha("Ann") });
    // The title typed, turned off (the text kept out of sight), on again, OK.
    DialogScript().Push(Round({ { "ck_Title", "1" } }, "ck_Title"));
    // Types the title and turns it off in the same round. The text has to be taken before the
    // field is hidden and emptied, or rounds[3] could not show it again.
    DialogScript().Push(Round({ { "v_Title", "Clients" }, { "ck_Title", "0" } }, "ck_Title"));
    DialogScript().Push(Round({ { "ck_Title", "1" } }, "ck_Title"));
    DialogScript().Push(Round({}, "b_AddAll"));
    DialogScript().Push(Round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("titled.txt"), nullptr, true));
    EXPECT_TRUE(OK());
    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
    ASSERT_EQ(5u, rounds.size());
    EXPECT_EQ("0", rounds[0].at("v_Title.visible"));
    EXPECT_EQ("1", rounds[1].at("v_Title.visible"));
    EXPECT_EQ("0", rounds[2].at("v_Title.visible"));
    EXPECT_EQ("", rounds[2].at("v_Title"));
    EXPECT_EQ("Clients", rounds[3].at("v_Title")) << "the title typed before";
    const std::vector<std::string> lines = Lines(ReadFile(Document()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Clients", lines[0]);
}

TEST_F(IEDialogsTest, AnImportsFirstLineSkipsTheLinesAboveIt)
{
    const std::string path = Path("lines.txt");
    WriteFile(path, "Skipped\t1\rAnn\t2.5\rBo\t-1\r");
    DialogScript().Push(DialogScriptStep::Open({ path }));
    DialogScript().Push(Round({ { "v_FirstLine", "2" } }, "b_AddAll"));
    DialogScript().Push(Round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunImportEditor("", nullptr, true));
    EXPECT_TRUE(OK());
    std::vector<int32_t> made = SelectionRecords(table);
    ASSERT_EQ(2u, made.size());
    EXPECT_EQ("Ann", Field(made[0], fName).bytes);

    // Column titles move the first line down one, and back up when turned off.
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Open({ path }));
    DialogScript().Push(Round({ { "ck_ColumnTitle", "1" } }, "ck_ColumnTitle"));
    DialogScript().Push(Round({ { "ck_ColumnTitle", "0" } }, "ck_ColumnTitle"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_TRUE(gImportExportServices.RunImportEditor("", nullptr, true));
    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
    // Two toggles and the cancel make three form rounds; the Open step answers a file dialog and
    // is not counted. The first line goes from 1 to 2 and back to 1.
    ASSERT_EQ(3u, rounds.size());
    EXPECT_EQ("1", rounds[0].at("v_FirstLine"));
    EXPECT_EQ("2", rounds[1].at("v_FirstLine"));
    EXPECT_EQ("1", rounds[2].at("v_FirstLine"));
}

TEST_F(IEDialogsTest, TheXmlOptionsChosenShapeTheDocument)
{
    // A label is cut at its first parenthesis and the spaces before it go too, while inner spaces
    // stay: "Latin 1  (x) (y)" gives "Latin 1". A label that is all parenthesis gives an empty
    // name.
    struct Label {
        const char* item;
        const char* name;
    } labels[] = { { "UTF-8 (Unicode)", "UTF-8" }, { "US-ASCII", "US-ASCII" }, { "Latin 1  (x) (y)", "Latin 1" },
                   { "(none)", "" } };
    for (const Label& l : labels)
        EXPECT_EQ(l.name, StripEncodingLabel(l.item)) << l.item;

    Add({ Alpha("Ann"), Real(2.5) });
    const std::string sheet = Path("look.xsl");
    WriteFile(sheet, "<xsl/>");
    // XML, UTF-8, a DTD inside the document, a stylesheet referred to by its name.
    DialogScript().Push(Round({ { "a_Format", "7" } }, "a_Format"));
    DialogScript().Push(Round({ { "a_Encode", "2" } }, "a_Encode"));
    // Must come before r_InsideDTD, which stays disabled until a DTD is to be generated.
    DialogScript().Push(Round({ { "r_GenerateDTD", "1" } }, "r_GenerateDTD"));
    DialogScript().Push(Round({ { "r_InsideDTD", "1" } }, "r_InsideDTD"));
    DialogScript().Push(Round({ { "ck_ReferExternalXSL", "1" } }, "ck_ReferExternalXSL"));
    DialogScript().Push(Round({ { "r_Insert_XSLT", "1" } }, "r_Insert_XSLT"));
    DialogScript().Push(Round({}, "b_BrowseExternalXSL"));
    // Answers the file dialog opened by the Browse button of the round before. The form then shows
    // the bare file name, and the same name goes into the document's href.
    DialogScript().Push(DialogScriptStep::Open({ sheet }));
    DialogScript().Push(Round({ { "l_Fields", "2" } }, "b_AddField"));
    DialogScript().Push(Round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("shaped.xml"), nullptr, true));
    EXPECT_TRUE(OK());
    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
    // Guards the indexing below, which reaches rounds[5]; the test does not depend on the exact
    // number.
    ASSERT_GE(rounds.size(), 7u);
    EXPECT_EQ("0", rounds[1].at("r_InsideDTD.enabled")) << "no DTD is generated yet";
    EXPECT_EQ("1", rounds[3].at("r_InsideDTD.enabled"));
    EXPECT_EQ("0", rounds[3].at("r_NoDTD"));
    EXPECT_EQ("0", rounds[4].at("r_Insert_XSLT.enabled")) << "no stylesheet yet";
    EXPECT_EQ("1", rounds[5].at("r_Apply_XSLT")) << "applied when neither was chosen";
    EXPECT_EQ("look.xsl", DialogScript().LastFormVariables().at("v_ReferExternalXSL"));
    const std::string bytes = ReadFile(Document());
    EXPECT_EQ(0u, bytes.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << bytes;
    // The opening bracket is XML's internal subset, which shows that the DTD went inside the
    // document. Client is the exported table's name.
    EXPECT_NE(std::string::npos, bytes.find("<!DOCTYPE Client [")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("<?xml-stylesheet type=\"text/xsl\" href=\"look.xsl\"?>")) << bytes;
}

} // namespace

namespace {

TEST_F(IEDialogsTest, ANewTablesNameIsCheckedBeforeTheImportRuns)
{
    const std::string path = Path("new.txt");
    WriteFile(path, "Ann\r");
    // The name of a table there is, then one with a refused character, keep the dialog
    // open; a good name goes to the run, whose failure to make the table leaves OK 0.
    struct Case {
        const char* name;
        bool runs;
    } cases[] = { { "Client", false }, { "New(1)", false }, { "", false }, { "People", true } };
    for (const Case& c : cases) {
        IEReports().clear();
        DialogScript().Reset();
        DialogScript().Push(Round({ { "ck_Create", "1" }, { "v_TableName", c.name } }, "b_OK"));
        // Needed when the name is refused and the dialog stays open. For the good name it is left
        // unused, and the Reset() at the top of the loop or in TearDown clears it.
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        EXPECT_TRUE(gImportExportServices.RunImportEditor(path, nullptr, true)) << c.name;
        EXPECT_FALSE(OK()) << c.name;
        size_t rounds = 0;
        // rfind with position 0 tests whether the line starts with the text, so this counts how
        // often the import form came up: once for a name that is accepted, twice for a refused
        // one.
        for (const std::string& line : DialogScript().Log())
            rounds += line.rfind("form dialog Import", 0) == 0 ? 1 : 0;
        EXPECT_EQ(c.runs ? 1u : 2u, rounds) << c.name << ": a refused name keeps the dialog open";
        // A refused name is handled within the dialog and leaves no report; the single report
        // comes from the run that could not make the table.
        EXPECT_EQ(c.runs ? 1u : 0u, IEReports().size()) << c.name;
        if (c.runs && !IEReports().empty()) {
            EXPECT_EQ(kIEErrorNewTable, IEReports()[0].kind);
        }
        EXPECT_EQ(0u, SelectionRecords(table).size()) << c.name;
    }
}

TEST_F(IEDialogsTest, ANewTableIsOfferedOnlyWithDesignAccessAndRoomForIt)
{
    const std::string path = Path("new.txt");
    WriteFile(path, "Ann\r");
    auto offered = [&path](bool design) {
        // Static for the same reason as the table number in SetUp: the lambda installed as a
        // service captures nothing. TearDown restores the entry.
        static bool sDesign;
        sDesign = design;
        gInterpreterServices.HasDesignAccess = [] { return sDesign; };
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        gImportExportServices.RunImportEditor(path, nullptr, true);
        const DialogVariables& v = DialogScript().LastFormVariables();
        // A missing variable counts as shown; the box is taken as hidden only when its visibility
        // is explicitly "0". The result is a C string, hence the STREQ comparisons.
        return v.count("ck_Create.visible") && v.at("ck_Create.visible") == "0" ? "hidden" : "shown";
    };
    EXPECT_STREQ("shown", offered(true));
    EXPECT_STREQ("hidden", offered(false));
    // Fills up to one below the limit, counting the tables already there. At 254 there is room for
    // one more, and at 255 there is none.
    while (TableEntries().size() < 254)
        AddTable({ { kFieldAlpha, 10 } });
    EXPECT_STREQ("shown", offered(true)) << "254 tables";
    AddTable({ { kFieldAlpha, 10 } });
    EXPECT_STREQ("hidden", offered(true)) << "255 tables";
    // A round that asks for one anyway makes none: the name is never checked, the run
    // goes to the table chosen.
    DialogScript().Reset();
    // Design access is still granted from the last call, so the full table list is what rules the
    // new table out. No cancel is queued, since this OK is expected to go through.
    DialogScript().Push(Round({ { "ck_Create", "1" }, { "v_TableName", "People" } }, "b_OK"));
    IEReports().clear();
    EXPECT_TRUE(gImportExportServices.RunImportEditor(path, nullptr, true));
    for (const IEReportRecord& r : IEReports())
        EXPECT_NE(kIEErrorNewTable, r.kind);
    EXPECT_EQ(255u, TableEntries().size());
}

} // namespace

namespace {

TEST_F(IEDialogsTest, AnotherTableChosenStartsItsColumnsAnew)
{
    Add({ Alpha("Ann") });
    const int16_t second = AddTable({ { kFieldAlpha, 10 } });
    TableEntry* t = TableEntryOf(second);
    // Writes the field's name in place as a length byte followed by its characters, so that the
    // column list can show "Code".
    uint8_t* d = FieldDescriptorAt(t->fieldArray, 1) + kFdName;
    d[0] = 4;
    std::memcpy(d + 1, "Code", 4);
    // Makes one record by hand: a new image, its value, then the save. The record number is read
    // after saving and before unloading, while the table's state still refers to it.
    ASSERT_TRUE(LoadRecordImage(kRecordNew, second, false, false, nullptr));
    ASSERT_TRUE(IE::StoreFieldValue(second, 1, Alpha("X1")));
    TableState(second).modified = 1;
    ASSERT_EQ(0, SaveRecord(second, nullptr, false));
    const int32_t made = TableState(second).currentRecord;
    UnloadRecord(second);
    // The export takes its records from the table's selection, so the new record has to be put
    // there. The dialog then reports 1 selected record.
    SetSelectionRecords(second, { made });

    // Adds the first table's columns on purpose, so there is something for the change of table to
    // throw away.
    DialogScript().Push(Round({}, "b_AddAll"));
    DialogScript().Push(Round({ { "a_Table", std::to_string(second) } }, "a_Table"));
    DialogScript().Push(Round({}, "b_AddAll"));
    DialogScript().Push(Round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunExportEditor(Path("second.txt"), nullptr, true));
    EXPECT_TRUE(OK());
    EXPECT_EQ("Code", DialogScript().LastFormVariables().at("v_Columns")) << "the first table's columns went";
    EXPECT_EQ("1", DialogScript().LastFormVariables().at("v_SelRec"));
    const std::vector<std::string> items = SplitDialogArray(DialogScript().LastFormVariables().at("a_Table.items"));
    // The pop-up has as many entries as the new table's number, which is why that number could be
    // given directly as the choice for a_Table.
    EXPECT_EQ(size_t(second), items.size());
    EXPECT_EQ((std::vector<std::string> { "X1" }), Lines(ReadFile(Document())));
}

} // namespace
