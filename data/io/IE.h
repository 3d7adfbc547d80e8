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

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

class VStream;
class VFile;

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
    virtual int16_t FetchWindowAsArrays(int32_t first, int32_t count);
    virtual bool Import();
    virtual int16_t FetchRecord();
    virtual int16_t ReadNext();
    virtual int16_t ReadHeader();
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

    // The format code of the engine (the file type of an export, the reader's code).
    virtual uint8_t FormatCode() const { return settings ? settings->format : kIEFormatText; }

    int16_t FillWindow(int32_t first, int32_t count);
    int32_t WindowSize() const;
    void CountDelimiters();
    int32_t RecordCountMagnitude() const { return recordCount < 0 ? -recordCount : recordCount; }
    // The reader's record-count convention after a record was read at the position.
    void NoteRecordRead();
    void NoteEndOfData() { recordCount = position; }

    bool ImportRecord(int32_t n);
    // Stores one element into a field of the table's current record; false when the
    // pair of field type and element type stores nothing.
    static bool StoreFieldValue(int16_t table, int16_t field, const struct IE_Value& element);
    bool StoreVariable(const std::string& name, const struct IE_Value& element);
    bool SaveImportedRecord();
    bool CreateImportTable();
    void PrepareImportTable();
    void FinishImportTable();
    void OpenFormContext();
    void CloseFormContext();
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

protected:
    std::unique_ptr<VFile> outputFile;
    std::unique_ptr<VStream> output;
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
