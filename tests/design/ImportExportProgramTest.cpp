// Import and export in the program's real start: the file types come from the
// program's resources, records imported into the database are there in the next run,
// and a settings file written by one run is read by the next.
#include "tests/data/io/RecordingEngines.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Settings.h"
#include "engine/database/CurrentSelections.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStream.h"
#include "forms/windows/ProgressWindows.h"
#include "host/DialogProvider.h"

#include <fstream>
#include <iterator>

namespace {

using namespace dbrun;

using ImportExportProgramTest = DatabaseRunFixture;

// Widens each byte to one UTF-16 unit without decoding it, so it serves paths of plain ASCII text.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Only the database and the files in the home folder pass from the first process to the second;
// nothing in memory does. The parent checks the first run's reports before it starts the second,
// because the second opens the settings file that the first leaves behind.
TEST_F(ImportExportProgramTest, ImportedRecordsAndSavedSettingsReachTheNextRun)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Count", kFieldLongValue, 0, 0 } });
    const std::string folder = home.path().string();
    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            testsupport::ChildReport("sylk", ExtensionCodeChars(GetExtensionForType(ExportFileType(kIEFormatSYLK))));
            testsupport::ChildReport("settings", ExtensionCodeChars(GetExtensionForType(kIESettingsType)));
            testsupport::ChildReport("7qsi", int64_t(GetTypeForExtension(ExtensionCodeOfText("7QSI"))));
            // Import three records into table 1.
            IE_Settings s;
            s.table = 1;
            // The stream is an empty memory handle: the rows come from the vectors given to the
            // reader below.
            s.SetInputStream(std::make_unique<VHandleStream>(TbHandleNew(0)));
            auto reader = std::make_unique<iotest::RecordingReader>(
                &s, std::vector<std::vector<std::string>> { { "Ann", "1" }, { "Bob", "2" }, { "Cy", "3" } });
            // Taken before the move, which leaves reader null. The settings own the engine from
            // then on, so r is good only while s keeps it.
            iotest::RecordingReader* r = reader.get();
            s.SetEngine(std::move(reader));
            // Column one is bound to field 1 and column two to field 2, so the row { "Ann", "1" }
            // puts Ann in Name and 1 in Count. Both columns are added as alpha, as the rows hold
            // text even for the long field.
            for (int16_t f : { 1, 2 }) {
                IE_Item item { 1, f, {} };
                s.AddImportColumn(kIEAlpha, "c", 0, reinterpret_cast<IE_Field*>(-1))->BindItem(&item, true);
            }
            testsupport::ChildReport("imported", r->Import());
            // The export settings of the next run, in a settings file.
            IE_Settings e;
            e.CreateEngine();
            e.table = 1;
            e.platform = 2;
            e.DefaultDelimiters();
            // The path and the table travel to the next run only inside the settings file; that
            // run sets neither itself.
            e.filePath = Wide(folder + "/Clients.txt");
            e.ExportColumnsFromTable();
            VFile file((folder + "/Clients.7qsi").c_str(), kIESettingsType, kIECreator);
            // Create gives an error number, 0 for success, so it is reported as a number and
            // compared with 0 by the parent.
            testsupport::ChildReport("created", int64_t(file.Create(true)));
            VFileStream out(&file);
            out.OpenWriting();
            testsupport::ChildReport("written", e.WriteSettings(out));
            // The writing is closed inside this process, before the next one opens the file by its
            // name.
            out.CloseWriting(true);
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("open"));
    EXPECT_EQ("SLK", first.Text("sylk"));
    EXPECT_EQ("7QSI", first.Text("settings"));
    EXPECT_EQ(int64_t(kIESettingsType), first.Int("7qsi"));
    EXPECT_TRUE(first.Bool("imported"));
    EXPECT_EQ(0, first.Int("created"));
    EXPECT_TRUE(first.Bool("written"));
    // An ASSERT, not an EXPECT: without the file the second run has nothing to read, so the test
    // stops here.
    ASSERT_TRUE(fs::exists(home.path() / "Clients.7qsi"));

    testsupport::ChildOutcome second = RunInNewProcess(
        [&] {
            IE_Settings s;
            auto writer = std::make_unique<iotest::RecordingWriter>(&s);
            iotest::RecordingWriter* w = writer.get();
            // The recording writer is put in before the settings are read, and it is the same
            // writer that exports afterwards through w.
            s.SetEngine(std::move(writer));
            VFile file((folder + "/Clients.7qsi").c_str());
            VFileStream in(&file);
            in.OpenReading();
            testsupport::ChildReport("read", s.ReadSettings(in));
            in.CloseReading();
            testsupport::ChildReport("columns", int64_t(s.ExportColumns().size()));
            // The table number comes from the settings just read, so this has to follow
            // ReadSettings.
            SelectAllRecords(s.table);
            testsupport::ChildReport("exported", w->Export());
        },
        ProgramLayers());
    ASSERT_TRUE(second.Bool("open"));
    EXPECT_TRUE(second.Bool("read"));
    EXPECT_EQ(2, second.Int("columns"));
    EXPECT_TRUE(second.Bool("exported"));
    std::ifstream in(home.path() / "Clients.txt", std::ios::binary);
    // Three records of two columns: a tab between the values and \r\n after each record. The H and
    // F lines hold no record values; they come from the recording writer.
    EXPECT_EQ("H\rAnn\t1\r\nBob\t2\r\nCy\t3\r\nF\r", std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(ImportExportProgramTest, TheUserPicksTheFilesTheRunsShowProgressAndFailuresAreTold)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Count", kFieldLongValue, 0, 0 } });
    const std::string folder = home.path().string();
    {
        // Binary mode keeps the lone \r that ends each line as it is.
        std::ofstream out(home.path() / "clients.txt", std::ios::binary);
        out << "Ann\t1\rBob\t2\rCy\t3\r";
    }
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            // The progress window of the run: its deepest nesting, seen from its updates.
            static int16_t deepest = 0;
            // Copied before Update is replaced, so that the new function calls the real one and
            // not itself. Both this and deepest are static because a lambda used as a plain
            // function pointer cannot capture locals.
            static const IEProgressHooks real = gIEProgress;
            gIEProgress.Update = [](int32_t value, int32_t maximum) {
                // The largest depth is kept, since the depth is back at 0 by the time the run can
                // be asked about it.
                deepest = std::max(deepest, CurrentProgressDepth());
                real.Update(value, maximum);
            };
            IE_Settings s;
            s.table = 1;
            s.DefaultDelimiters();
            // The answer is queued first: AskImportFile takes it from the script while it runs.
            DialogScript().Push(DialogScriptStep::Open({ folder + "/clients.txt" }));
            testsupport::ChildReport("asked", s.AskImportFile());
            testsupport::ChildReport("title", DialogScript().LastFileRequest().title);
            // Counted before ImportColumnsFromTable, so the 2 is what AskImportFile set up by
            // itself.
            testsupport::ChildReport("columns", int64_t(s.ImportColumns().size()));
            s.ImportColumnsFromTable();
            // The selection is emptied so that the 3 records counted after the import are the ones
            // it added.
            SetSelectionSize(1, 0);
            // The engine is tested first, so a file that found no reader is reported as false
            // instead of ending the process on a null pointer.
            testsupport::ChildReport("imported", s.Engine() && s.Engine()->Import());
            testsupport::ChildReport("records", int64_t(SelectionRecords(1).size()));
            testsupport::ChildReport("importDepth", int64_t(deepest));
            s.CloseImportFile();
            testsupport::ChildReport("afterDepth", int64_t(CurrentProgressDepth()));

            // Reset, or the 1 left by the import would pass for the export's depth.
            deepest = 0;
            IE_Settings e;
            e.table = 1;
            // The format is set before CreateEngine, which makes the engine for it.
            e.format = kIEFormatSYLK;
            e.DefaultDelimiters();
            e.CreateEngine();
            e.ExportColumnsFromTable();
            DialogScript().Push(DialogScriptStep::Save(folder + "/clients.slk"));
            testsupport::ChildReport("askedExport", e.AskExportFile());
            testsupport::ChildReport("exported", e.Engine()->Export());
            testsupport::ChildReport("exportDepth", int64_t(deepest));

            // An export file that cannot be made is told in the alert.
            e.SetExportFile(Wide(folder + "/missing/out.slk"));
            // The folder "missing" does not exist, so no file can be made in it. The report is
            // negated: true means that Export failed as expected.
            testsupport::ChildReport("failed", !e.Engine()->Export());
            const DialogVariables& v = DialogScript().LastFormVariables();
            // The count is checked first because at() throws on a missing key; an alert without
            // mess0 then shows up as a plain mismatch in the parent.
            testsupport::ChildReport("alert", DialogScript().LastFormName() + ": " + (v.count("mess0") ? v.at("mess0") : ""));
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_TRUE(run.Bool("asked"));
    EXPECT_EQ("Import data", run.Text("title"));
    EXPECT_EQ(2, run.Int("columns"));
    EXPECT_TRUE(run.Bool("imported"));
    EXPECT_EQ(3, run.Int("records"));
    EXPECT_EQ(1, run.Int("importDepth")) << "the import's progress is open while it runs";
    EXPECT_EQ(0, run.Int("afterDepth"));
    EXPECT_TRUE(run.Bool("askedExport"));
    EXPECT_TRUE(run.Bool("exported"));
    EXPECT_EQ(1, run.Int("exportDepth"));
    EXPECT_TRUE(run.Bool("failed"));
    // rfind with position 0 matches only at the very start, so this asks whether the text begins
    // so; more text may follow the sentence.
    EXPECT_EQ(0u, run.Text("alert").rfind("attention: The export file cannot be created.", 0)) << run.Text("alert");
    // The name typed with the format's extension is kept as typed; the parent reads it.
    std::ifstream in(home.path() / "clients.slk", std::ios::binary);
    std::string sylk(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(std::string::npos, sylk.find("Bob")) << sylk;
}

} // namespace
