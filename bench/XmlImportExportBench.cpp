// XML export and import beside a Python script a user would write instead, in one run.
// A table of an alpha (20), a real, a date and a text field in a real data file holds
// the records (saved through the engine's saving code, not timed); our engine exports
// the selection as XML, then imports that file into an empty second table of the same
// fields, record by record through the engine's import run, and the cache is flushed
// to the data file. The tables have no structure here, so their elements are named
// "_", as a table without a name gives. python3 loads the same file with xml.etree.ElementTree.iterparse
// into an sqlite3 table with an index on the real column, committing once. Each
// side's rate and `ratio import <x>` (python's time over ours) are printed.
//
//   bench_xml [records]     (default 200,000)
#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Formats.h"
#include "data/io/IE_Settings.h"
#include "data/io/XML_IE.h"
#include "app/GlobalInit.h"
#include "app/Scheduler.h"
#include "engine/EngineLowerServices.h"
#include "engine/EngineStart.h"
#include "engine/services/EngineServices.h"
#include "support/services/DataFileServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStream.h"
#include "host/Extended80.h"
#include "language/runtime/SelectionOperations.h"
#include "net/xml/XmlClosedParser.h"
#include "toolbox/Arena.h"
#include "toolbox/Memory.h"

#include "bench/BenchEngine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// 1024 shifted left by 20 is 1,073,741,824 bytes, one GiB, which still fits the 32-bit count.
constexpr uint32_t kHeapBytes = 1024u << 20;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Gives exactly the 20 characters the alpha field takes: "name" and 16 digits padded with zeros.
// The factor 7919 scatters the names, so record 1 ends in 7919 but record 12628 in 1132. It shares
// no factor with 100000000, so names stay distinct up to that many records. The product needs 64
// bits, because past i = 271181 it exceeds an int32_t.
std::string NameOf(int32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "name%016d", int32_t((int64_t(i) * 7919) % 100000000));
    return std::string(text, 20);
}

// The "&", "<" and ">" are there on purpose: XML can't hold "&" or "<" raw in text, so the export
// must escape them and both importers must turn them back.
std::string NoteOf(int32_t i) { return "note " + std::to_string(i) + " & more <text> for the record"; }

bool OpenTables(const std::string& path)
{
    StartDataFile();
    DataFileCreation creation;
    creation.mainPath = path;
    if (CreateDataFile(creation) != noErr || SetDataFileTableCount(2) != noErr)
        return false;
    gEngineDataFile.ReadAt = ReadDataAt;
    gEngineDataFile.WriteAt = WriteDataAt;
    // Table numbers start at 1 and entries at 0, so table 1 is TableEntries()[0]. Old entries have
    // to go first or the two tables pushed below would get other numbers.
    TableEntries().clear();
    const char* names[] = { "Name", "Price", "Born", "Note" };
    for (int16_t t = 1; t <= 2; ++t) {
        Handle fa = NewFieldArray(t, { { kFieldAlpha, 20 }, { kFieldRealValue }, { kFieldDateValue }, { kFieldTextValue } });
        for (int16_t f = 1; f <= 4; ++f) {
            // A field name is stored as a length byte followed by its characters: "Price" becomes
            // 5 and then five letters.
            uint8_t* d = FieldDescriptorAt(fa, f) + kFdName;
            d[0] = uint8_t(std::strlen(names[f - 1]));
            std::memcpy(d + 1, names[f - 1], d[0]);
        }
        TableEntries().push_back(TableEntry { fa, nullptr, 0 });
    }
    return true;
}

bool SaveRecords(int32_t count)
{
    Handle fa = TableEntries()[0].fieldArray;
    for (int32_t i = 0; i < count; ++i) {
        ProcessTableState& s = TableState(1);
        // The image is made only when the table has none, so the loop works whether or not
        // unloading the record before kept it.
        if (s.image == nullptr)
            s.image = NewRecordImage(fa);
        s.currentRecord = kRecordNew;
        s.loaded = 1;
        s.modified = 1;
        uint8_t alpha[21];
        // The alpha value carries its length in front, hence 21 bytes for 20 characters.
        alpha[0] = 20;
        std::memcpy(alpha + 1, NameOf(i).data(), 20);
        SetRecordFieldBytes(s.image, 1, alpha, 21);
        uint8_t ext[kExtended80Size];
        // Steps of 0.25 have an exact binary form, so no rounding enters the prices: record 3 gets
        // 0.75.
        HostDoubleToExtended80(i * 0.25, ext, Extended80Order::LittleEndian);
        SetRecordFieldBytes(s.image, 2, ext, kExtended80Size);
        // Day, month, year. Record 100 gives 17, 5, 1980. Days stop at 28 so that any month can
        // take them, and the years run from 1950 to 2019.
        int16_t date[3] = { int16_t(1 + i % 28), int16_t(1 + i % 12), int16_t(1950 + i % 70) };
        SetRecordFieldBytes(s.image, 3, date, 6);
        const std::string note = NoteOf(i);
        SetRecordFieldBytes(s.image, 4, note.data(), int32_t(note.size()));
        for (int16_t f = 1; f <= 4; ++f)
            MarkFieldChanged(s.image, f);
        SaveNewRecord(1, -1);
        // A save can fail in two ways: with an error pending in the process, or with the record
        // still holding a negative number.
        if (CurrentEngineProcess().pendingError != 0 || TableState(1).currentRecord < 0)
            return false;
        UnloadRecord(1);
    }
    // Flushing here keeps the writing of these records out of the export's time, which starts
    // after this method has returned.
    VCacheManager manager;
    FlushCache(&manager);
    return CacheFlush().flushError == 0;
}

bool OurExport(const std::string& path)
{
    IE_Settings s;
    s.table = 1;
    s.format = kIEFormatXML;
    s.platform = 2;
    s.encoding = "UTF-8";
    s.DefaultDelimiters();
    s.CreateEngine();
    // Each byte of the path becomes one UTF-16 unit, which is right for ASCII paths only. The
    // folder made in main is one.
    s.SetExportFile(std::u16string(path.begin(), path.end()));
    s.ExportColumnsFromTable();
    // The export works on the current selection, so all records of table 1 must be selected before
    // it runs.
    SelectAllRecords(1);
    return s.Engine()->Export();
}

int32_t OurImport(const std::string& path)
{
    // The stream in the settings refers to this file, so the file is declared first and thereby
    // destroyed last.
    VFile file(path.c_str());
    IE_Settings s;
    s.table = 2;
    auto stream = std::make_unique<VFileStream>(&file);
    if (stream->OpenReading() != 0)
        return -1;
    // The size must be read now, since the stream is moved into the settings on the next line and
    // the local pointer is then null.
    int32_t size = stream->GetSize();
    s.SetInputStream(std::move(stream));
    // Any format other than XML ends the import with -1, so that a different reader is not timed
    // by mistake.
    if (!s.ChooseReader(size, ExportFileType(kIEFormatXML), false) || s.format != kIEFormatXML)
        return -1;
    s.Engine()->Analyse();
    int16_t field = 1;
    // Columns are bound by position, not by name: the first goes to field 1 of table 2, the second
    // to field 2 and so on.
    for (IE_Field* c : s.ImportColumns()) {
        IE_Item item { 2, field++, {} };
        c->BindItem(&item, true);
    }
    // The result is the size of this selection after the import, so it has to start empty.
    SetSelectionSize(2, 0);
    if (!s.Engine()->Import())
        return -1;
    int32_t n = int32_t(SelectionRecords(2).size());
    VCacheManager manager;
    // The flush is inside the timed part, to match the commit at the end of the Python script.
    FlushCache(&manager);
    return CacheFlush().flushError == 0 ? n : -1;
}

// Without an executable at the fixed path, the bare name leaves the search to the shell's PATH.
const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// The script a user would write: stream the records in, one row per record element.
bool PeerImport(const std::string& xml, const std::string& folder, int32_t expected)
{
    const std::string script = folder + "/load.py";
    {
        std::ofstream out(script);
        // The script tells a record by its depth. The root raises depth to 1, a record to 2 and a
        // field to 3. An end event lowers it first, so depth 1 then means that a record has just
        // closed, and its children are the four values. Clearing the element keeps its content
        // from piling up in memory.
        out << "import sqlite3, sys, xml.etree.ElementTree as ET\n"
               "db = sqlite3.connect(sys.argv[2])\n"
               "db.execute('CREATE TABLE t(name TEXT, price REAL, born TEXT, note TEXT)')\n"
               "db.execute('CREATE INDEX tp ON t(price)')\n"
               "rows = 0\n"
               "depth = 0\n"
               "for event, e in ET.iterparse(sys.argv[1], events=('start', 'end')):\n"
               "    if event == 'start':\n"
               "        depth += 1\n"
               "        continue\n"
               "    depth -= 1\n"
               "    if depth == 1:\n"
               "        v = [c.text or '' for c in e]\n"
               "        db.execute('INSERT INTO t VALUES (?, ?, ?, ?)', (v[0], float(v[1]), v[2], v[3]))\n"
               "        rows += 1\n"
               "        e.clear()\n"
               "db.commit()\n"
               "print(rows)\n";
    }
    // Errors go to the same log as the row count. The single quotes hold as long as no path
    // contains one itself.
    const std::string command = std::string(Python()) + " '" + script + "' '" + xml + "' '" + folder
        + "/peer.sqlite' > '" + folder + "/peer.log' 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    std::ifstream log(folder + "/peer.log");
    // A log without a number can't pass: expected is at least 1000, and a failed read leaves rows
    // at -1 or 0.
    int32_t rows = -1;
    log >> rows;
    return rows == expected;
}

} // namespace

int main(int argc, char** argv)
{
    TbArenaReserve();
    int32_t records = argc > 1 ? std::atoi(argv[1]) : 200000;
    // atoi gives 0 for text that isn't a number, so such an argument also ends up as 1000 records.
    if (records < 1000)
        records = 1000;
    char folder[] = "/tmp/bench_xml-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    if (StartBenchEngine("bench_xml", kHeapBytes) == 0 || !XmlLibraryReady())
        return 1;
    const_cast<GlobalState&>(Globals()).xmlStarted = true;
    Sched().noYield = true;
    InstallImportExportFormats();
    RegisterFileType(ExportFileType(kIEFormatXML), ExtensionCodeOfText("XML"));
    const std::string dir = folder;
    const char* step = !OpenTables(dir + "/bench.7QD") ? "data file" : !SaveRecords(records) ? "records" : nullptr;
    if (step) {
        std::fprintf(stderr, "bench_xml: cannot make the %s in %s\n", step, folder);
        return 1;
    }

    const std::string ours = dir + "/ours.xml";
    auto t0 = Clock::now();
    bool exported = OurExport(ours);
    double ourExport = Since(t0);
    t0 = Clock::now();
    int32_t imported = OurImport(ours);
    double ourImport = Since(t0);
    // The peer's time covers writing the script and starting the interpreter as well as the load.
    t0 = Clock::now();
    bool peer = PeerImport(ours, dir, records);
    double peerImport = Since(t0);

    std::printf("export: %d records, ours %.0f/s%s\n", records, records / ourExport, exported ? "" : " (failed)");
    std::printf("import: %d records, ours %.0f/s%s, python3 iterparse + sqlite3 %.0f/s%s\n", records,
                records / ourImport, imported == records ? "" : " (failed)", records / peerImport,
                peer ? "" : " (failed)");
    // Above 1 our import is the faster one: 4 s for Python against 2 s for ours prints 2.000.
    std::printf("ratio import %.3f\n", peerImport / ourImport);

    // With an error code passed in, a folder that can't be removed doesn't throw and leaves the
    // exit code alone.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    // A side that failed gives no figure: the run did not happen.
    return exported && imported == records && peer ? 0 : 1;
}
