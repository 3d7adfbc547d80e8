// The engine of one import or export run over one table. The base class carries the
// run (the progress window and the stop flag, the window of buffered records, the
// loop over records, the per-record save, the error reports); each format supplies
// the file side (probe and header, analysis, reading, skipping, writing, footer).
//
// The window: 50 records while idle; during a run 20 with a picture or BLOB column,
// else 50 with a text column, else 200.
//
// Record count: exact when zero or positive; negative while only estimated, the
// magnitude being the estimate. Results: 0 success, -39 end of data, -1 a file not
// of the reader's format.
#pragma once

#include "data/io/IE_Settings.h"
#include "engine/database/StructureGrowth.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class VStream;
class VFile;
class IE_Field;
class VFormContext;

inline constexpr int16_t kIEEndOfData = -39;
inline constexpr int16_t kIENotThisFormat = -1;
inline constexpr int32_t kIEWindowEmpty = std::numeric_limits<int32_t>::max();

class IE {
public:
    explicit IE(IE_Settings* settings, int32_t fileSize = 0);
    virtual ~IE();
    IE(const IE&) = delete;
    IE& operator=(const IE&) = delete;

    virtual bool Export();
    // The export's array path: the selected records first .. first + count - 1 copied
    // column by column in one engine operation. A column bound to a subtable field
    // copies nothing: the windows stay empty and arraysRefused is set.
    virtual int16_t FetchWindowAsArrays(int32_t first, int32_t count);
    virtual bool Import();
    virtual int16_t FetchRecord();
    virtual int16_t ReadNext();
    virtual int16_t ReadHeader();
    // The test that chooses this reader for a file: its header operation, unless the
    // format recognises its files otherwise.
    virtual int16_t Probe() { return ReadHeader(); }
    virtual int16_t SkipRecord() { return 0; }
    virtual int16_t ReadRecord() { return 0; }
    virtual int16_t ReadNextRecord() { return ReadNext(); }
    virtual int16_t Analyse();
    virtual int16_t Reanalyse() { return 0; }
    virtual void ChooseBatchMode();
    virtual int16_t Reset();
    virtual int16_t StepBack();
    virtual int16_t SeekRecord(int32_t n);
    virtual bool IsImport() const { return input != nullptr; }
    virtual bool WriteHeader() { return false; }
    virtual bool WriteRecord(int32_t index) { (void)index; return false; }
    virtual bool WriteFooter() { return false; }
    virtual bool WriteRecordEnd();
    virtual bool WriteFieldEnd();
    virtual bool WriteText(const void* bytes, int32_t count);
    virtual bool WriteBytes(const void* bytes, int32_t count);
    // Called before the export file is closed, whether the run ended well or not.
    virtual void FinishFile() { }

    // The readers the formats share. Every byte read goes through the import map; a LF
    // byte is never stored or counted (unless a delimiter is made of LF alone); after a
    // CR, SkipLineFeed passes over a LF that follows. Delimiters are texts of up to 3
    // bytes (0 ends them). False at the end of the file.
    //   end: 0 delimiter A complete, 1 delimiter B complete, 2 the maximum reached
    bool ReadToken(std::string& buffer, int16_t& end, int32_t maximum, const uint8_t* a, const uint8_t* b);
    // As ReadToken, and once three pad bytes in a row followed the value it takes the
    // run of pads that follows and ends (end 0); the token keeps its pads.
    bool ReadPaddedToken(std::string& buffer, int16_t& end, int32_t maximum, const uint8_t* a, const uint8_t* b);
    // As ReadToken, storing nothing; where it started and how many bytes it passed.
    bool ReadUntil(int32_t& start, int32_t& count, int16_t& end, int32_t maximum, const uint8_t* a,
                   const uint8_t* b);
    // The bytes up to a CR (not stored) or the maximum; from ANSI on platform 2 except
    // for DIF.
    bool ReadLine(std::string& buffer, int32_t maximum);
    // Passes over the bytes up to the first byte of the record delimiter or a CR.
    bool SkipLine(int32_t& start, int32_t& count, int32_t maximum);
    // The first CR within 65,536 bytes is followed by LF; the position is kept.
    bool DetectLineEnd();
    void SkipLineFeed();
    // The next byte of the file through the process's input map (0, else the stream's
    // error).
    int16_t ReadMappedByte(uint8_t& c);
    static uint8_t GuessKind(const std::string& text, uint8_t numericPad = ' ');
    // At the end of the data with an estimated count the count becomes the position;
    // else the position grows by one and the estimate follows.
    void CountRecordEnd(bool atEnd);
    // A damaged file: reported, the data ends here and the import fails.
    int16_t FailRead(const std::string& what);
    // A value of the record at the position was cut to what a value holds: the first
    // one of a run is told when the run ends (the record itself is saved).
    void NoteValueCut(const IE_Field& column, int32_t record);
    int32_t BytesLeft();

    // The format code of the engine (the file type of an export, the reader's code).
    virtual uint8_t FormatCode() const { return settings ? settings->format : kIEFormatText; }

    int16_t FillWindow(int32_t first, int32_t count);
    // An import's count is estimated from its first line until its records are read:
    // reading the first window makes it exact for a file no longer than a window.
    void ReadFirstWindow()
    {
        if (IsImport() && recordCount < 0)
            FillWindow(0, WindowSize());
    }
    int32_t WindowSize() const;
    void CountDelimiters();
    int32_t RecordCountMagnitude() const { return recordCount < 0 ? -recordCount : recordCount; }
    // The reader's record-count convention after a record was read at the position.
    void NoteRecordRead();
    void NoteEndOfData() { recordCount = position; }

    bool ImportRecord(int32_t n);
    // The import's array path: the records of the current window written as new
    // records by the engine's arrays-to-records operation (a refusal for lack of
    // access sets the abort flag). Columns bound to variables are left out.
    bool ImportWindowAsArrays();
    // Stores one element into a field of the table's current record; false when the
    // pair of field type and element type stores nothing.
    static bool StoreFieldValue(int16_t table, int16_t field, const struct IE_Value& element);
    bool StoreVariable(const std::string& name, const struct IE_Value& element);
    bool SaveImportedRecord();
    // A new table for the import: CreateImportTable starts it (false when the
    // structure holds 255 tables or no database is open), AddTableField adds a field
    // of the column's kind and width and answers its number (0 when the table can
    // take no more), SaveNewTable adds the table, named as the settings say, with its
    // fields to the open database (false, nothing changed, when it cannot).
    bool CreateImportTable();
    int16_t AddTableField(const std::string& name, uint8_t kind, int16_t width);
    bool SaveNewTable();
    // Every import column becomes a field of the new table and is bound to it; the
    // settings' table becomes the new one. False (reported, nothing changed) when the
    // table cannot be made.
    bool MakeImportTable();
    void PrepareImportTable();
    void FinishImportTable();
    void OpenFormContext();
    void CloseFormContext();
    // The run's progress: the window's Stop becomes the stop flag.
    void OpenRunProgress(const std::string& title, uint8_t kind);
    void UpdateRunProgress(int32_t value, int32_t maximum);
    void CloseRunProgress();
    // An XML export's stylesheet (the settings' apply path) applied to the written
    // file, which the result replaces; false keeps the file as it was written.
    bool ApplyStylesheet();
    bool SaveSelectionToTempSet();
    void RestoreSelectionFromTempSet();

    // The stream the writers write to during an export.
    VStream* Output() const { return output.get(); }

    IE_Settings* settings = nullptr;
    VStream* input = nullptr;
    uint32_t dataStart = 0;
    int32_t position = 0;
    int32_t windowStart = kIEWindowEmpty;
    int32_t recordCount = 0;
    uint32_t selectionCount = 0;
    uint32_t fileSize = 0;
    int16_t savedInputForm = 0;
    uint8_t fieldDelimiterLength = 0;
    uint8_t recordDelimiterLength = 0;
    uint8_t endOfFileLength = 0;
    uint8_t swapValues = 0;
    uint8_t idle = 1;
    uint8_t hasPictures = 0;
    uint8_t hasTexts = 0;
    uint8_t flushSeen = 0;
    // The export loop ended on a last-error code.
    bool endedOnError = false;
    // The last window the array path was asked for could not go through arrays (it
    // was then read record by record), or the engine's copy failed.
    bool arraysRefused = false;
    bool arraysFailed = false;
    // The file did not hold what its own lengths and numbers said.
    bool readFailed = false;
    // The first value of the run cut to 32,767 bytes: its column's name and record
    // (-1 none).
    std::string cutColumn;
    int32_t cutRecord = -1;
    // The records an import saved, for the selection at its end.
    std::vector<int32_t> savedRecords;
    // An update's records: the table's selection when the run began.
    std::vector<int32_t> updateRecords;
    // The table CreateImportTable started (its number to be) and its fields so far.
    int16_t newTable = 0;
    std::vector<NewTableField> newTableFields;

    // In form mode, the settings' form loaded over the table for the run: an import
    // saves each record through it (its validation methods run first), an export runs
    // its load methods for each record.
    std::unique_ptr<VFormContext> formContext;

protected:
    // The array path over these export columns: those bound to fields of the table
    // are copied by the engine, the others capture their variables for each record.
    int16_t FetchArrays(int32_t first, int32_t count, const std::vector<IE_Field*>& columns);
    // WriteText's conversion (delimiters to spaces, the Windows platform's ANSI),
    // appended to `out`.
    void AppendText(std::string& out, const void* bytes, int32_t count);
    // AppendText in two steps, for the values of one line: the map made ready once,
    // then each value mapped.
    void ReadyTextMap();
    void AppendMapped(std::string& out, const void* bytes, int32_t count) const;

    std::unique_ptr<VFile> outputFile;
    std::unique_ptr<VStream> output;
    // Room kept from record to record by the writers: a line, a value, a text's bytes,
    // WriteText's converted copy.
    std::string lineScratch, valueScratch, handleScratch, textScratch;
    // AppendText's byte map, made again when the delimiters, the platform or the
    // process's export map change.
    uint8_t textMap[256] = {};
    uint32_t textMapKey = ~0u;
    uint8_t textMapExport[256] = {};
};

// The Mac type of an export file of the format, with the creator '7Q06'.
OSType ExportFileType(uint8_t format);
inline constexpr OSType kIECreator = 0x37513036; // '7Q06'
inline constexpr OSType kIESettingsType = 0x37515349; // '7QSI'

// The run's flags of the running process (stop: the progress window's stop button).
struct IERunFlags {
    bool stop = false;
    bool saveError = false;
};
IERunFlags& IEFlags();

// The progress window of a run: opened with a title and the kind (16 import, 17
// export), updated with (position, range), closed once; Stopped answers whether its
// Stop button was pressed since the last ask. Empty until the program's start puts
// the common progress window in place (a run then shows none).
struct IEProgressHooks {
    void (*Open)(const std::string& title, uint8_t kind) = nullptr;
    void (*Update)(int32_t value, int32_t maximum) = nullptr;
    void (*Close)() = nullptr;
    bool (*Stopped)() = nullptr;
};
extern IEProgressHooks gIEProgress;
void InstallImportExportProgress();
inline constexpr uint8_t kIEProgressImport = 16;
inline constexpr uint8_t kIEProgressExport = 17;
// The titles: item 5 of list 442 and the format's name (item format + 1 of list 431)
// for an export, at most 80 characters; items 7, the format's name, 8 and the
// table's name for an import, at most 255.
inline constexpr int16_t kIEProgressTitles = 442;
// A new table's name when the settings give none, and a new field's without a name
// of its own: items 15 and 16 of list 22, followed by the number.
inline constexpr int16_t kIENewTableNames = 22;
inline constexpr int16_t kIENewTableItem = 15;
inline constexpr int16_t kIENewFieldItem = 16;
inline constexpr int16_t kIEFormatNames = 431;
std::string ExportProgressTitle(uint8_t format);
std::string ImportProgressTitle(uint8_t format, int16_t table);

// The scheduling an import leaves to the process while the cache is being flushed.
struct IESchedulingHooks {
    void (*Delay)(uint32_t ticks) = nullptr;
    void (*Yield)() = nullptr;
    // The cache manager is flushing the cache.
    bool (*Flushing)() = nullptr;
};
// Empty until the program's start puts the scheduler's in place (a run outside a
// started program never yields).
extern IESchedulingHooks gIEScheduling;
void InstallImportExportScheduling();
