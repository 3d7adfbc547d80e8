// Import and export of tab-delimited text beside the sqlite3 command-line tool, in one
// run. A table of an alpha (20), a real, an indexed long and a date field in a real
// data file holds the records (saved through the engine's saving code, not timed);
// our engine exports the selection as tab-delimited text (CR LF, the Windows form),
// then imports that file into a second table of the same fields (the long indexed),
// record by record through the engine's import run, and the cache is flushed to the
// data file. sqlite3 (the tool, as its users run it: `.mode tabs`, `.import`, then
// `.once` and a SELECT) imports the same file into a table with an index on the long
// column and exports it again. Each side's rate and `ratio import <x>`,
// `ratio export <x>` (sqlite3's time over ours) are printed.
//
//   bench_import [records]     (default 1,000,000)
#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Formats.h"
#include "data/io/IE_Settings.h"
#include "app/Scheduler.h"
#include "engine/EngineLowerServices.h"
#include "engine/EngineStart.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStream.h"
#include "framework/services/CacheServices.h"
#include "host/Extended80.h"
#include "language/runtime/SelectionOperations.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Arena.h"

#include "bench/BenchEngine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kHeapBytes = 1024u << 20;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string NameOf(int32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "name%016d", int32_t((int64_t(i) * 7919) % 100000000));
    return std::string(text, 20);
}

bool OpenTables(const std::string& path)
{
    StartDataFile();
    DataFileCreation creation;
    creation.mainPath = path;
    if (CreateDataFile(creation) != noErr || SetDataFileTableCount(2) != noErr)
        return false;
    gEngineDataFile.ReadAt = ReadDataAt;
    gEngineDataFile.WriteAt = WriteDataAt;
    TableEntries().clear();
    for (int16_t t = 1; t <= 2; ++t) {
        FieldReference longField;
        longField.table = t;
        longField.field = 3;
        int16_t index = CreateIndexDescriptor(kFieldLongValue, longField, 0);
        if (index < 1)
            return false;
        Handle fa = NewFieldArray(t, { { kFieldAlpha, 20 }, { kFieldRealValue }, { kFieldLongValue, 0, index,
                                       kFieldFlagIndexed }, { kFieldDateValue } });
        TableEntries().push_back(TableEntry { fa, nullptr, 0 });
    }
    return true;
}

bool SaveRecords(int32_t count)
{
    Handle fa = TableEntries()[0].fieldArray;
    for (int32_t i = 0; i < count; ++i) {
        ProcessTableState& s = TableState(1);
        if (s.image == nullptr)
            s.image = NewRecordImage(fa);
        s.currentRecord = kRecordNew;
        s.loaded = 1;
        s.modified = 1;
        uint8_t alpha[21];
        alpha[0] = 20;
        std::memcpy(alpha + 1, NameOf(i).data(), 20);
        SetRecordFieldBytes(s.image, 1, alpha, 21);
        uint8_t ext[kExtended80Size];
        HostDoubleToExtended80(i * 0.25, ext, Extended80Order::LittleEndian);
        SetRecordFieldBytes(s.image, 2, ext, kExtended80Size);
        int32_t value = int32_t((int64_t(i) * 7919) % count);
        SetRecordFieldBytes(s.image, 3, &value, 4);
        int16_t date[3] = { int16_t(1 + i % 28), int16_t(1 + i % 12), int16_t(1950 + i % 70) };
        SetRecordFieldBytes(s.image, 4, date, 6);
        for (int16_t f = 1; f <= 4; ++f)
            MarkFieldChanged(s.image, f);
        SaveNewRecord(1, -1);
        if (CurrentEngineProcess().pendingError != 0 || TableState(1).currentRecord < 0)
            return false;
        UnloadRecord(1);
    }
    VCacheManager manager;
    FlushCache(&manager);
    return CacheFlush().flushError == 0;
}

bool OurExport(const std::string& path)
{
    IE_Settings s;
    s.table = 1;
    s.format = kIEFormatText;
    s.platform = 2;
    s.DefaultDelimiters();
    s.CreateEngine();
    s.SetExportFile(std::u16string(path.begin(), path.end()));
    s.ExportColumnsFromTable();
    SelectAllRecords(1);
    return s.Engine()->Export();
}

int32_t OurImport(const std::string& path)
{
    VFile file(path.c_str());
    IE_Settings s;
    s.table = 2;
    auto stream = std::make_unique<VFileStream>(&file);
    if (stream->OpenReading() != 0)
        return -1;
    int32_t size = stream->GetSize();
    s.SetInputStream(std::move(stream));
    if (!s.ChooseReader(size, MakeOSType('T', 'E', 'X', 'T'), true))
        return -1;
    s.Engine()->Analyse();
    int16_t field = 1;
    for (IE_Field* c : s.ImportColumns()) {
        IE_Item item { 2, field++, {} };
        c->BindItem(&item, true);
    }
    if (!s.Engine()->Import())
        return -1;
    int32_t n = int32_t(SelectionRecords(2).size());
    VCacheManager manager;
    FlushCache(&manager);
    return CacheFlush().flushError == 0 ? n : -1;
}

// One run of the sqlite3 tool on a script; false when it fails.
bool Sqlite(const std::string& database, const std::string& script, const std::string& folder)
{
    std::string scriptPath = folder + "/script.sql";
    { std::ofstream(scriptPath) << script; }
    std::string command = "sqlite3 -batch '" + database + "' < '" + scriptPath + "' > '" + folder + "/sqlite.log' 2>&1";
    return std::system(command.c_str()) == 0;
}

void Report(const char* measure, double ours, double peer) { std::printf("ratio %s %.3f\n", measure, peer / ours); }

} // namespace

int main(int argc, char** argv)
{
    TbArenaReserve();
    int32_t records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (records < 1000)
        records = 1000;
    char folder[] = "/tmp/bench_import-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    if (!StartBenchEngine("bench_import", kHeapBytes))
        return 1;
    Sched().noYield = true;
    InstallImportExportFormats();
    RegisterFileType(ExportFileType(kIEFormatText), ExtensionCodeOfText("TXT"));
    const std::string dir = folder;
    if (!OpenTables(dir + "/bench.7QD") || !SaveRecords(records)) {
        std::fprintf(stderr, "bench_import: cannot make the records in %s\n", folder);
        return 1;
    }

    const std::string ours = dir + "/ours.txt";
    auto t0 = Clock::now();
    bool exported = OurExport(ours);
    double ourExport = Since(t0);
    t0 = Clock::now();
    int32_t imported = OurImport(ours);
    double ourImport = Since(t0);

    // sqlite3 imports our file into an indexed table, then exports it.
    const std::string database = dir + "/peer.sqlite";
    bool peerMade = Sqlite(database,
                           "CREATE TABLE t(name TEXT, price REAL, count INTEGER, born TEXT);\n"
                           "CREATE INDEX tc ON t(count);\n",
                           dir);
    t0 = Clock::now();
    bool peerImported = peerMade && Sqlite(database, ".mode tabs\n.import '" + ours + "' t\n", dir);
    double peerImport = Since(t0);
    t0 = Clock::now();
    bool peerExported = Sqlite(database, ".mode tabs\n.once '" + dir + "/peer.txt'\nSELECT * FROM t;\n", dir);
    double peerExport = Since(t0);

    std::printf("export: %d records, ours %.0f/s%s, sqlite3 %.0f/s%s\n", records, records / ourExport,
                exported ? "" : " (failed)", records / peerExport, peerExported ? "" : " (failed)");
    std::printf("import: %d records, ours %.0f/s%s, sqlite3 %.0f/s%s\n", records, records / ourImport,
                imported == records ? "" : " (failed)", records / peerImport, peerImported ? "" : " (failed)");
    Report("export", ourExport, peerExport);
    Report("import", ourImport, peerImport);

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    // A side that failed gives no figure: the run did not happen.
    return exported && imported == records && peerImported && peerExported ? 0 : 1;
}
