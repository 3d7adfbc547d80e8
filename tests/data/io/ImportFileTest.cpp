// The import file asked for, opened, read again and closed; the export file asked
// for; both through the program's own file-dialog filters over the scripted dialogs.
#include "tests/data/io/FormatsFixture.h"

#include "framework/files/VMacResFile.h"
#include "framework/files/VResourceFile.h"
#include "host/DialogProvider.h"
#include "toolbox/Resources.h"

#include <cctype>
#include <cstring>

namespace {

using iotest::ReadFile;
using iotest::WriteFile;

// Drives IE_Settings through its file dialogs and opens, with answers queued in DialogScript(),
// then checks the path, format, columns and engine that result. A test takes new settings from
// Fresh(), pushes the dialog step, makes the call and reads LastFileRequest(). Import tests write
// their input file beforehand; the export test writes a record through an engine and reads the
// file back. SetUp puts application into the global gApplicationResFile, and TearDown must put the
// former pointer back.
class ImportFileTest : public iotest::FormatsFixture {
protected:
    void SetUp() override
    {
        FormatsFixture::SetUp();
        // The last program file opened (Res7Q.RSR) holds the filters.
        application = std::make_unique<VMacResFile>(TbResFileGetCurrent());
        application->SetSearchChain(true);
        savedApplication = gApplicationResFile;
        gApplicationResFile = application.get();
        DialogScript().Reset();
    }
    void TearDown() override
    {
        DialogScript().Reset();
        // The global is restored before application is destroyed, so it never points at a dead
        // object.
        gApplicationResFile = savedApplication;
        application.reset();
        FormatsFixture::TearDown();
    }
    // Assigning the new settings destroys the previous object, so a reference from an earlier call
    // must not be used again. The loops below therefore take a new reference for each case.
    IE_Settings& Fresh()
    {
        settings = std::make_unique<IE_Settings>();
        settings->table = table;
        settings->platform = 1;
        settings->DefaultDelimiters();
        return *settings;
    }
    std::unique_ptr<VMacResFile> application;
    VResourceFile* savedApplication = nullptr;
    std::unique_ptr<IE_Settings> settings;
};

// Widens each byte to one char16_t with no UTF-8 decoding, so the result is right for ASCII text
// only.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(ImportFileTest, TheAskedImportFileIsOpenedAnalysedImportedAndClosed)
{
    std::string path = Path("clients.txt");
    WriteFile(path, "Ann\t1\rBob\t2\r");
    IE_Settings& s = Fresh();
    DialogScript().Push(DialogScriptStep::Open({ path }));
    ASSERT_TRUE(s.AskImportFile());
    EXPECT_EQ("Import data", DialogScript().LastFileRequest().title);
    EXPECT_NE(std::string::npos, DialogScript().LastFileRequest().filterText.find("*.txt"));
    EXPECT_EQ(U16(path), s.filePath);
    EXPECT_EQ(kIEFormatText, s.format);
    // The columns are there as soon as the file is opened, before any import: each line holds two
    // values split by one tab.
    ASSERT_EQ(2u, s.ImportColumns().size());

    // The same file again reuses the open stream: the columns are made once more.
    ASSERT_TRUE(s.OpenImportFile(std::make_unique<VFile>(path.c_str()), true));
    ASSERT_EQ(2u, s.ImportColumns().size());
    // The second column goes to field 3, so a column's position and its field number need not
    // agree.
    IE_Item name { table, 1, {} }, count { table, 3, {} };
    s.ImportColumns()[0]->BindItem(&name, true);
    s.ImportColumns()[1]->BindItem(&count, true);
    // The selection is emptied first, so the two records found below come from this import.
    SetSelectionSize(table, 0);
    EXPECT_TRUE(s.Engine()->Import());
    ASSERT_EQ(2u, SelectionRecords(table).size());
    EXPECT_EQ("Bob", Field(SelectionRecords(table)[1], 1).bytes);

    s.CloseImportFile();
    EXPECT_EQ(nullptr, s.InputStream());
    EXPECT_EQ(nullptr, s.File());
    EXPECT_EQ(nullptr, s.Engine()) << "the reader goes with its stream";
}

// The format comes from the content, not from the name or the request: the third case asks with
// the xml flag, yet its tabbed text is opened as kIEFormatText.
TEST_F(ImportFileTest, TheOpenDialogOffersAllFilesAndAnyNameIsRead)
{
    struct Case {
        bool xml;
        const char* name;
        const char* content;
        uint8_t format;
    } const cases[] = {
        { false, "clients.dat", "Ann\t1\rBob\t2\r", kIEFormatText },
        { false, "clients", "Ann\t1\rBob\t2\r", kIEFormatText },
        { true, "people.data", "Ann\t1\r", kIEFormatText },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript().Reset();
        const std::string path = Path(c.name);
        WriteFile(path, c.content);
        IE_Settings& s = Fresh();
        DialogScript().Push(DialogScriptStep::Open({ path }));
        ASSERT_TRUE(s.AskImportFile(c.xml));
        const std::string filter = DialogScript().LastFileRequest().filterText;
        // The known kinds first (the default entry), then every file.
        EXPECT_EQ(1, DialogScript().LastFileRequest().defaultEntry);
        // The filter text holds null characters inside it, so it is searched with an explicit
        // length. The array has 21 bytes; taking one off drops the terminator the compiler adds
        // and keeps the 20 written here, the last null included. A string built from the bare
        // pointer would stop after "(*.*)".
        static const char kAll[] = "All files (*.*)\0*.*\0";
        const size_t all = filter.find(std::string(kAll, sizeof kAll - 1));
        EXPECT_NE(std::string::npos, all) << filter;
        EXPECT_EQ(0u, filter.find(c.xml ? "XML files" : "Import files (*.txt")) << filter;
        EXPECT_EQ(c.format, s.format);
        EXPECT_FALSE(s.ImportColumns().empty());
        s.CloseImportFile();
    }
}

TEST_F(ImportFileTest, AFilesSettingsHaveNoOutsideSourceByName)
{
    std::string path = Path("clients.txt");
    WriteFile(path, "Ann\t1\r");
    IE_Settings& s = Fresh();
    ASSERT_TRUE(s.OpenImportFile(std::make_unique<VFile>(path.c_str()), false));
    // Cleared after the open, so the single report counted below belongs to OpenSourceByName.
    IEReports().clear();
    EXPECT_FALSE(s.OpenSourceByName("clients"));
    ASSERT_EQ(1u, IEReports().size());
    EXPECT_EQ(kIEErrorOpen, IEReports()[0].kind);
    EXPECT_EQ(3, IEReports()[0].fileError);
    EXPECT_EQ(nullptr, s.InputStream()) << "the import file is closed";
    EXPECT_EQ(nullptr, s.Engine());
}

TEST_F(ImportFileTest, ACancelledOrMissingFileOpensNothing)
{
    struct Case {
        const char* what;
        bool ask; // through the dialog (cancelled); else the missing file opened directly
        // Passed to OpenImportFile, where it decides whether a failure is reported; the dialog
        // case does not use it.
        bool interactive;
        bool reported;
    } const cases[] = {
        { "cancelled dialog", true, false, false },
        { "missing file, interactive", false, true, true },
        { "missing file, by a command", false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IEReports().clear();
        DialogScript().Reset();
        IE_Settings& s = Fresh();
        // Starts as true, so the check below passes only when the call itself returned false.
        bool opened = true;
        if (c.ask) {
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::OpenFile));
            opened = s.AskImportFile();
        } else {
            opened = s.OpenImportFile(std::make_unique<VFile>(Path("none.txt").c_str()), c.interactive);
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(nullptr, s.InputStream());
        EXPECT_TRUE(s.filePath.empty());
        EXPECT_EQ(c.reported ? 1u : 0u, IEReports().size());
        if (c.reported) {
            EXPECT_EQ(kIEErrorOpen, IEReports()[0].kind);
            // A file that cannot be opened (211) is told in the error dialog of kind 43.
            EXPECT_EQ(211, IEReports()[0].fileError);
            EXPECT_EQ(43, IEReports()[0].dialogKind);
            EXPECT_EQ("ErrorAction", DialogScript().LastFormName());
        }
    }
}

TEST_F(ImportFileTest, TheOpenFileSwitchesBetweenDelimitedAndFixedWidth)
{
    // Every line is 8 characters and a carriage return, with the number at offset 6, so the same
    // text can be cut by width as well as read as delimited.
    std::string lines;
    for (int i = 0; i < 102; ++i)
        lines += "Ann   12\r";
    std::string path = Path("fixed.prn");
    WriteFile(path, lines);
    IE_Settings& s = Fresh();
    ASSERT_TRUE(s.OpenImportFile(std::make_unique<VFile>(path.c_str()), false));
    // The steps run in order on one settings object, each starting from the format the last one
    // left. The refused third step therefore still finds kIEFormatText from the second.
    struct Step {
        uint8_t format;
        bool switched;
        uint8_t formatAfter;
    } const steps[] = {
        { kIEFormatFixed, true, kIEFormatFixed },
        { kIEFormatText, true, kIEFormatText },
        { kIEFormatSYLK, false, kIEFormatText }, // only the two text formats switch
    };
    for (const Step& st : steps) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(st.format));
        EXPECT_EQ(st.switched, s.SetImportFormat(st.format));
        EXPECT_EQ(st.formatAfter, s.format);
        if (st.switched) {
            // A switch must reach the engine too, not just the format field of the settings.
            EXPECT_EQ(st.format, s.Engine()->FormatCode());
        }
    }
}

TEST_F(ImportFileTest, TheAskedExportFileTakesTheFormatsFilterAndIsWritten)
{
    struct Case {
        uint8_t format;
        const char* title;
        const char* extension;
    } const cases[] = {
        { kIEFormatText, "Export TEXT", "txt" },
        { kIEFormatSYLK, "Export SYLK", "slk" },
        { kIEFormatDBF, "Export DBF", "dbf" },
    };
    records = {};
    Add({ iotest::Alpha("Ann") });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DialogScript().Reset();
        IE_Settings& s = Fresh();
        // Set before the dialog is asked for, since the title and the filter follow the format.
        s.format = c.format;
        std::string path = Path(std::string("asked.") + c.extension);
        DialogScript().Push(DialogScriptStep::Save(path));
        ASSERT_TRUE(s.AskExportFile());
        EXPECT_EQ(c.title, DialogScript().LastFileRequest().title);
        EXPECT_NE(std::string::npos, DialogScript().LastFileRequest().filterText.find(std::string("*.") + c.extension))
            << DialogScript().LastFileRequest().filterText;
        // A name typed with the format's extension keeps it as typed (the file system
        // tells case apart).
        const std::string chosen = path;
        EXPECT_EQ(U16(chosen), s.filePath);
        // The engine has to exist before the column is appended, because the column is constructed
        // with it.
        ASSERT_TRUE(s.CreateEngine());
        s.AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, 1, {} }),
                                                            s.Engine()));
        EXPECT_TRUE(s.Engine()->Export());
        // Looks only for the field's text, so one check serves all three formats whatever each
        // puts around it.
        EXPECT_NE(std::string::npos, ReadFile(chosen).find("Ann"));
    }
    // Another extension, or none, gives way to the format's own as the type table has it.
    for (const char* typed : { "other.dat", "other" }) {
        SCOPED_TRACE(typed);
        DialogScript().Reset();
        IE_Settings& s = Fresh();
        s.format = kIEFormatText;
        DialogScript().Push(DialogScriptStep::Save(Path(typed)));
        ASSERT_TRUE(s.AskExportFile());
        // Both names end up as "other.TXT": ".dat" is replaced and the bare name is extended.
        // "asked.txt" above differed from the table's TXT only in case and was left alone.
        EXPECT_EQ(U16(Path("other.TXT")), s.filePath);
    }
    DialogScript().Reset();
    IE_Settings& s = Fresh();
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    EXPECT_FALSE(s.AskExportFile());
    // These settings are new, so an empty path shows that the cancelled dialog stored nothing.
    EXPECT_TRUE(s.filePath.empty());
}

} // namespace
