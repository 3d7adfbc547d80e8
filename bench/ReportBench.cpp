// A list report beside SQLite, in one run. A table of a long key (1,000 values) and a
// real, saved through the engine's saving code; SQLite holds the same rows. Ours runs
// a list report over the whole selection sorted on the key, with a break line of the
// sum, average and count of the real at each change of the key, into the program's
// text file output; SQLite runs the ordered query of the rows and the GROUP BY query
// of the same totals and writes both to a file. It prints each time and
// `ratio report <x>`, x being SQLite's time over ours, and checks that both made the
// same number of break rows.
//
//   bench_report [records]     (default 1,000,000)
#include "bench/BenchEngine.h"
#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/records/SelectionSort.h"
#include "engine/services/EngineServices.h"
#include "framework/core/VScalars.h"
#include "host/Extended80.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
// 1 GiB for the engine's heap; the size actually obtained is also given to SQLite as its cache.
constexpr uint32_t kHeapBytes = 1024u << 20;
constexpr int32_t kKeys = 1000;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
// 7919 and 1,000 have no common factor, so every 1,000 consecutive records hold each key once, in
// scattered order: 0, 919, 838 and so on. Neighbouring records differ in key, which leaves the
// sort real work to do.
int32_t KeyOf(int32_t i) { return int32_t((int64_t(i) * 7919) % kKeys); }
// Quarters from 0 to 244, which a double holds exactly, so the sums carry no rounding error and
// can be checked against the report. Record 978 gives 1 / 4 = 0.25.
double RealOf(int32_t i) { return double(i % 977) / 4.0; }

// A field of the current record read from its image, as the report's field
// references read it through the engine.
class ImageFieldRef : public CQR_Data_Ref {
public:
    ImageFieldRef(int16_t field, bool real) : fField(field), fReal(real) {}
    void GetName(std::string& out, int16_t, bool) const override { out = fReal ? "R" : "K"; }
    // Makes a new value that the caller owns, or returns null when the field's bytes cannot be
    // reached in the image.
    VValue* GetValue() override
    {
        const uint8_t* bytes = nullptr;
        int32_t size = 0;
        if (!RecordFieldBytesInPlace(TableState(1).image, fField, &bytes, &size))
            return nullptr;
        if (fReal) {
            // A field shorter than an extended real is read as 0 rather than past its end.
            const double v = size >= int32_t(kExtended80Size) ? HostExtended80ToDouble(bytes, Extended80Order::LittleEndian) : 0;
            auto* r = new VReal();
            r->FromReal(v);
            return r;
        }
        int32_t v = 0;
        // Copies at most four bytes into a zeroed long, so a shorter field cannot lead to reading
        // beyond it.
        std::memcpy(&v, bytes, std::min<size_t>(sizeof v, size_t(size)));
        auto* l = new VLong();
        l->FromLong(v);
        return l;
    }
    // As the field reference does: a number of the same kind is read into the value
    // that held the record before.
    void LoadValue(std::unique_ptr<VValue>& slot) override
    {
        // Avoids an allocation for each row: a held value of the right kind is overwritten in
        // place. An empty slot, a null value, another kind or an unreadable field goes through
        // GetValue instead, which in the last case leaves the slot empty.
        const uint8_t* bytes = nullptr;
        int32_t size = 0;
        VValue* held = slot.get();
        if (held == nullptr || held->IsNull() || held->GetKind() != (fReal ? kValueReal : kValueLong)
            || !RecordFieldBytesInPlace(TableState(1).image, fField, &bytes, &size)) {
            // The bytes are fetched by the last test of the condition, so they are valid below
            // this branch and must not be used within it.
            slot.reset(GetValue());
            return;
        }
        if (fReal) {
            held->FromReal(size >= int32_t(kExtended80Size) ? HostExtended80ToDouble(bytes, Extended80Order::LittleEndian) : 0);
        } else {
            int32_t v = 0;
            std::memcpy(&v, bytes, std::min<size_t>(sizeof v, size_t(size)));
            held->FromLong(v);
        }
    }
    // Adds to the end of the table's criteria and does not clear earlier ones, so calls build up
    // the sort in the order they are made.
    void AddSortCriterion(int16_t table, bool ascending) override
    {
        SortCriterion c;
        c.ascending = ascending ? 1 : 0;
        c.field = fField;
        TableSortCriteria(table).push_back(c);
    }
    uint8_t GetKind() override { return fReal ? kQRTypeReal : kQRTypeLongInteger; }
    // Nothing is written or read, and both report 0: this reference lives in memory for one run.
    int32_t WriteTo(CIFF_File&) const override { return 0; }
    int32_t ReadFrom(CIFF_File&) override { return 0; }
    // The field number and the kind are the whole state, so a copy built from them reads the same
    // field.
    std::unique_ptr<CQR_Data_Ref> Copy() const override { return std::make_unique<ImageFieldRef>(fField, fReal); }

private:
    int16_t fField;
    bool fReal;
};

// The program's text file output, counting the rows it writes.
class CountingFileOutput : public CQR_FileOutput {
public:
    using CQR_FileOutput::CQR_FileOutput;
    void StartRow(int16_t line) override
    {
        if (line == 1)
            ++details;
        else
            ++breaks;
        CQR_FileOutput::StartRow(line);
    }
    int64_t details = 0, breaks = 0;
};

// The document needs an owner to notify; nothing is shown on screen here, so the notifications are
// ignored.
struct Owner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

// Creates the data file with one table, saves the rows and leaves them all selected for the report
// to run over. False comes from a failed creation, a record that was not stored or a failed flush.
bool SaveOurs(const std::string& path, int32_t records)
{
    StartDataFile();
    DataFileCreation creation;
    creation.mainPath = path;
    if (CreateDataFile(creation) != noErr || SetDataFileTableCount(1) != noErr)
        return false;
    gEngineDataFile.ReadAt = ReadDataAt;
    gEngineDataFile.WriteAt = WriteDataAt;
    Handle fa = NewFieldArray(1, { { kFieldLongValue }, { kFieldRealValue } });
    TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
    for (int32_t i = 0; i < records; ++i) {
        ProcessTableState& s = TableState(1);
        if (s.image == nullptr)
            s.image = NewRecordImage(fa);
        s.currentRecord = kRecordNew;
        s.loaded = 1;
        s.modified = 1;
        const int32_t key = KeyOf(i);
        uint8_t real[kExtended80Size];
        // The engine's real fields hold 80-bit extended numbers, so the double is converted before
        // it goes into the image; ImageFieldRef converts it back.
        HostDoubleToExtended80(RealOf(i), real, Extended80Order::LittleEndian);
        SetRecordFieldBytes(s.image, 1, &key, 4);
        SetRecordFieldBytes(s.image, 2, real, kExtended80Size);
        MarkFieldChanged(s.image, 1);
        MarkFieldChanged(s.image, 2);
        SaveNewRecord(1, -1);
        // The save reports through the engine's state, so both the pending error and the record
        // number are looked at before the record is unloaded.
        if (CurrentEngineProcess().pendingError != 0 || TableState(1).currentRecord < 0)
            return false;
        UnloadRecord(1);
    }
    VCacheManager manager;
    FlushCache(&manager);
    // The report works on the table's selection, so it must hold all records before main starts
    // the report.
    SelectAllRecords(1);
    return CacheFlush().flushError == 0;
}

// Stores the same keys and reals, computed by the same two functions, in a table without an index;
// the ordered query therefore has to sort, as our report does.
bool SavePeer(sqlite3* db, int32_t records, uint32_t cacheBytes)
{
    // The minus sign makes this a size in KiB instead of a number of pages.
    const std::string settings = "PRAGMA cache_size = -" + std::to_string(cacheBytes / 1024) + ";";
    if (sqlite3_exec(db, settings.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "CREATE TABLE t(k INTEGER, v REAL)", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* insert = nullptr;
    // All inserts share one transaction, which spares a commit per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    for (int32_t i = 0; i < records; ++i) {
        sqlite3_bind_int(insert, 1, KeyOf(i));
        sqlite3_bind_double(insert, 2, RealOf(i));
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The ordered rows, then the totals of each key and of all, written to the file.
int64_t RunPeer(sqlite3* db, const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return -1;
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &rows, nullptr);
    while (sqlite3_step(rows) == SQLITE_ROW)
        std::fprintf(out, "%d\t%.15g\n", sqlite3_column_int(rows, 0), sqlite3_column_double(rows, 1));
    sqlite3_finalize(rows);
    int64_t groups = 0;
    sqlite3_stmt* totals = nullptr;
    sqlite3_prepare_v2(db, "SELECT k, SUM(v), AVG(v), COUNT(*) FROM t GROUP BY k ORDER BY k", -1, &totals, nullptr);
    while (sqlite3_step(totals) == SQLITE_ROW) {
        std::fprintf(out, "%d\t%.15g\t%.15g\t%d\n", sqlite3_column_int(totals, 0), sqlite3_column_double(totals, 1),
            sqlite3_column_double(totals, 2), sqlite3_column_int(totals, 3));
        ++groups;
    }
    sqlite3_finalize(totals);
    // The grand total is computed with no callback to receive it; the + 1 in the result stands for
    // it.
    sqlite3_exec(db, "SELECT SUM(v), AVG(v), COUNT(*) FROM t", nullptr, nullptr, nullptr);
    std::fclose(out);
    return groups + 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    TbArenaReserve();
    const uint32_t heapBytes = StartBenchEngine("bench_report", kHeapBytes);
    if (heapBytes == 0)
        return 1;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_report";
    // The folder has a fixed name, so what an earlier run left is removed first. Otherwise SQLite
    // would open the old database and fail to create a table that already exists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!SaveOurs((folder / "Report.7QD").string(), records)) {
        std::fprintf(stderr, "bench_report: the records could not be saved\n");
        return 1;
    }
    sqlite3* db = nullptr;
    // SQLite's cache is set to the size of the heap the engine obtained.
    if (sqlite3_open((folder / "report.sqlite").string().c_str(), &db) != SQLITE_OK || !SavePeer(db, records, heapBytes)) {
        std::fprintf(stderr, "bench_report: SQLite could not hold the rows\n");
        return 1;
    }

    Owner owner;
    CQR_Document d(&owner, 1);
    d.AddColumn(0, std::make_unique<ImageFieldRef>(1, false));
    d.AddColumn(1, std::make_unique<ImageFieldRef>(2, true));
    d.SetSortList({ 1 });
    d.SetLineText(0, 1, "#");
    d.SetLineSubtotals(1, 1, kQRSum | kQRAverage | kQRCount);
    d.SetLineSubtotals(1, 2, kQRSum | kQRAverage | kQRCount);
    auto output = std::make_unique<CountingFileOutput>(&d, (folder / "ours.txt").string());
    // The document takes ownership of the output, so this plain pointer stays usable for the
    // counts and the path while the document keeps that output.
    CountingFileOutput* counted = output.get();
    d.SetOutput(std::move(output));
    // Building the document is left out of the time; what is measured is the run itself.
    const Clock::time_point oursStart = Clock::now();
    d.Run();
    const double ours = Since(oursStart);

    // SQLite's time covers opening, writing and closing its file as well as the queries.
    const Clock::time_point peerStart = Clock::now();
    const int64_t groups = RunPeer(db, (folder / "report.txt").string());
    const double peer = Since(peerStart);
    sqlite3_close(db);

    std::printf("report: %d records, %lld detail rows, %lld break rows: ours %.3f s\n", records,
        static_cast<long long>(counted->details), static_cast<long long>(counted->breaks), ours);
    std::printf("report: sqlite3 ordered rows and GROUP BY totals into a file, %lld totals: %.3f s\n",
        static_cast<long long>(groups), peer);
    std::error_code sizeError;
    // An empty path counts as nothing written. file_size is called with an error code so that a
    // missing file does not throw; its result is then not zero, which is why the error is tested
    // too.
    const auto written = counted->WrittenPath().empty() ? 0 : std::filesystem::file_size(counted->WrittenPath(), sizeError);
    if (written == 0 || sizeError) {
        std::fprintf(stderr, "bench_report: our report wrote no file\n");
        return 1;
    }
    std::printf("report: ours wrote %lld bytes, sqlite3 %lld\n", static_cast<long long>(written),
        static_cast<long long>(std::filesystem::file_size(folder / "report.txt")));
    // Each detail row's real, each key's sum and the grand total: three times the total.
    double expected = 0, written3 = 0;
    for (int32_t i = 0; i < records; ++i)
        expected += RealOf(i);
    if (std::FILE* in = std::fopen(counted->WrittenPath().c_str(), "rb")) {
        std::string text;
        char chunk[16384];
        // Reads the whole file in chunks; fread returning 0 ends the loop.
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            text.append(chunk, n);
        std::fclose(in);
        for (size_t at = 0; at < text.size();) {
            // Rows end with a carriage return, and a last row without one ends with the text.
            size_t end = text.find('\r', at);
            if (end == std::string::npos)
                end = text.size();
            const size_t tab = text.find('\t', at);
            // Takes the number at the start of the second column. strtod stops at the first
            // character that cannot belong to it and gives 0 when there is no number. A tab beyond
            // the row's end belongs to a later row and is not used.
            if (tab != std::string::npos && tab < end)
                written3 += std::strtod(text.c_str() + tab + 1, nullptr);
            at = end + 1;
            // A line feed after the carriage return is part of the same row end and is skipped.
            if (at < text.size() && text[at] == '\n')
                ++at;
        }
    }
    // The tolerance is a millionth of the total but not below 0.000001, so a total of 0, as with
    // one record, still leaves room. For 1,000,000 records the total is near 122,000,000 and the
    // tolerance near 122.
    if (std::fabs(written3 - 3 * expected) > 1e-6 * std::max(1.0, expected)) {
        std::fprintf(stderr, "bench_report: our report's reals add up to %.17g, not %.17g\n", written3, 3 * expected);
        return 1;
    }
    // The sums alone would not show rows split or merged differently, so the number of rows must
    // agree too: one detail row per record and one break row per total.
    if (counted->breaks != groups || counted->details != records) {
        std::fprintf(stderr, "bench_report: the two sides made different reports\n");
        return 1;
    }
    // The same comparison both ways round: ours at 2 s against 3 s gives 0.667 here and 1.500 as
    // the ratio, where above 1 means ours was faster.
    std::printf("report: ours / sqlite3 %.3f\n", ours / peer);
    std::printf("ratio report %.3f\n", peer / ours);
    // Reached when all checks have passed; the earlier returns leave both files in the folder to
    // be looked at.
    std::filesystem::remove_all(folder);
    return 0;
}
