// The database's data file: one main file (".7QD") and up to 63 further segment files
// (".7QS"), their header, segment table, bitmaps of used allocation units, the table
// directory with each table's record-address pages, and the page-address tables of the
// indexes. What opening a database calls is at the top: create, open, close.
//
// Addresses: a 32-bit value, the segment index (0 = the main file) in the low 6 bits,
// the byte offset in that segment in the others (a multiple of 64).
//
// Main file layout (allocation unit B = 128):
//   0       header, 64 bytes                     B + 512  segment page table (4,096 x 4)
//   17,024  bitmap page 0                        17,536   segment table (326 per segment)
//   then    table directory: 42 bytes + 32 per table, then the index records (44 each)
// Further segment: its 16-bit number at 0, page table at 512, bitmap page 0 at 16,896.
// Every structure is in the order of the machine that made the file; the marker at 0
// tells which.
#pragma once

#include "engine/records/IndexAccess.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline constexpr int32_t kDataFileMarker = int32_t(0xFEFFFFFF);
inline constexpr int32_t kDataFileVersion = 3;
inline constexpr int32_t kMaxSegments = 64;
inline constexpr int32_t kSegmentEntryBytes = 326;
inline constexpr int32_t kBitmapPageBytes = 512;
inline constexpr int32_t kUnitsPerBitmapPage = 4096;
inline constexpr int32_t kPageTableBytes = 16384;
inline constexpr int32_t kDirectoryHeaderBytes = 42;
inline constexpr int32_t kDirectoryEntryBytes = 32;
inline constexpr int32_t kIndexRecordBytes = 44;
inline constexpr int32_t kIndexListAt = 14;   // page list address in an index record
inline constexpr uint8_t kIndexKindDeleted = 5; // kind byte at 12 of a deleted index
inline constexpr int32_t kRecordsPerAddressPage = 4096;
inline constexpr int32_t kPagesPerIndexAddressPage = 512;
inline constexpr int32_t kMaxIndexPageNumber = 262143;
inline constexpr int32_t kFreeListEnd = 17000000;
inline constexpr int32_t kFirstTransactionRecord = 18000000;
inline constexpr int32_t kTransactionAddress = 0x7FFFFFC0;
inline constexpr int32_t kSegmentLimit = 0x7FFFF000;

// Errors beyond the file system's.
inline constexpr int16_t kNotADataFile = 3;
inline constexpr int16_t kOpenRefused = 1;
inline constexpr int16_t kLinkRefused = 125;
inline constexpr int16_t kRecordOutOfRange = -10503;
inline constexpr int16_t kDamagedIndexAddress = -10504;
inline constexpr int16_t kIndexPageOutOfRange = -9997;
inline constexpr int16_t kNoRoomInSegments = -9999;
inline constexpr int16_t kSegmentFull = -34;
inline constexpr int16_t kBeyondBitmaps = -39;
inline constexpr int16_t kBadSegmentTable = -9952;
inline constexpr int16_t kWrongSegmentFile = -9950;
inline constexpr int16_t kSameNameAsStructure = -48;
inline constexpr int16_t kPathTooLong = -37;

struct DataFileHeader {
    int32_t marker = kDataFileMarker;
    uint8_t openState = 0;
    uint8_t reserved = 0;
    int16_t stateValue = -1;
    int32_t tableDirectory = 0;
    int32_t segmentCount = 1;
    int32_t segmentTable = -1;
    int16_t mark = 1;
    int16_t version = kDataFileVersion;
    int32_t preferencesLength = 0;
    int32_t preferencesAddress = -1;
    // Made with the file (0 in files of earlier builds until their first open), and
    // raised by every flush that writes anything: what names the undo file's state.
    uint64_t stamp = 0;
    uint32_t flushNumber = 0;
    uint8_t spare[20] = {};
};

// A bitmap page of 4,096 units, 1 = in use.
struct BitmapPage {
    uint8_t bits[kBitmapPageBytes] = {};
    bool changed = false;
    bool failed = false; // could not be read: zero-filled, never used or written
};

struct DataSegment7 {
    int32_t end = 0;         // first byte after the used area
    std::string name;        // as stored in the segment table
    std::string path;        // the file it was found at
    int16_t refNum = -1;
    int fd = -1;
    bool main = false;
    int32_t unit = 128;
    int16_t shift = 7;
    bool readOnlyOrMissing = false;
    uint8_t flag = 0;        // the segment's flag, kept in memory while the file is open
    int32_t maximum = 0;     // bytes; 0 = no limit
    int64_t knownLength = -1; // the file's length when last asked (it only grows while open)
    // Bitmaps, read on first use.
    bool bitmapsRead = false;
    std::vector<int32_t> bitmapAddresses;
    std::vector<std::unique_ptr<BitmapPage>> pages;
    std::vector<int16_t> largestRun; // -1 unknown
    int32_t smallHint = 0;    // page where small runs are searched first
    int32_t smallHintBit = 0; // and the unit in it: no unit before it is free
    bool pageTableChanged = false;
};

// A table's entry of the table directory, and its record-address pages in memory.
struct AddressPage {
    std::vector<int32_t> words; // address, second word, ... (host order)
    bool changed = false;
    bool failed = false;
};

struct DataTable {
    int32_t slots = 0;
    int32_t pageListAddress = -1;
    int32_t addressPages = 0;
    int32_t freeHead = kFreeListEnd;
    int32_t sequence = 0;
    int16_t preferredSegment = 0;
    // In memory.
    bool pageListRead = false;
    std::vector<int32_t> pageList;
    int32_t pageListRoom = 0; // bytes of the list's place in the file
    bool pageListChanged = false;
    std::vector<std::unique_ptr<AddressPage>> pageCache;
    int32_t liveCount = -1;
};

// An index's page-address table in memory. What its 44-byte record holds (page count
// at 0, key type at 12, the table's address at 14, root, free list, half capacity, the
// field) is the index's descriptor in the engine's one table of them
// (`IndexDescriptors()`), decoded from the records at open and encoded at the flush.
struct DataIndexTable {
    bool pageListRead = false;
    std::vector<int32_t> pageList;
    bool pageListChanged = false;
    std::vector<std::unique_ptr<AddressPage>> pageCache;
};

struct OpenDataFile7 {
    bool open = false;
    bool swapped = false; // the file is in the other byte order
    std::string mainPath;
    DataFileHeader header;
    std::vector<DataSegment7> segments;
    std::vector<uint8_t> directoryHead; // the 42-byte fixed part
    std::vector<DataTable> tables;
    std::vector<DataIndexTable> indexes; // index n at n - 1, grown to the descriptors' count
    int32_t directoryRoom = 0;
    bool directoryChanged = false;
    bool headerChanged = false;
    bool segmentsChanged = false;
    bool bitmapsChanged = false;
    bool writingFlushHeaders = false; // the flush's last phase writes the header
    // The preferences block's text once this session wrote it, and whether the next
    // flush writes it.
    std::string preferencesText;
    bool preferencesHeld = false;
    bool preferencesChanged = false;
    bool oldLinkMoved = false; // the resource file's link went into the preferences
    int32_t segmentTableRoom = 0;
    int32_t indexRecordsAddress = -1; // where the index records were read from
};

OpenDataFile7& TheDataFile();

// The data log's words in the table directory's fixed part (host order in memory):
// log number at 20, log-stopped byte at 24, backup-state byte at 25 (set in a new file:
// nothing changed since a backup), operation counter high and low at 28 and 32, data
// stamp at 36. A change marks the directory, so only the flush writes them.
uint32_t DataFileStamp();
void SetDataFileStamp(uint32_t stamp);
uint64_t DataFileOperationCounter();
void SetDataFileOperationCounter(uint64_t counter);
uint32_t DataFileLogNumber();
void SetDataFileLogNumber(uint32_t number);
bool DataFileLogStopped();
void SetDataFileLogStopped(bool stopped);
bool DataFileBackupState();
void SetDataFileBackupState(bool clean);

// ---- What opening a database calls -------------------------------------------------

struct DataFileCreation {
    std::string mainPath;      // the new ".7QD"
    std::string structurePath; // the structure, which the data file may not replace
    // Further segments: names in the main file's folder, each with its maximum in MB.
    struct Segment {
        std::string name;
        int32_t maximumMB = 0;
    };
    std::vector<Segment> segments;
    int16_t indexStamp = 0;
};

// Builds a new, empty data file and leaves it open; 0 or the error (the last error too).
int16_t CreateDataFile(const DataFileCreation& request);

struct DataFileOpenOutcome {
    bool markReset = false;       // the header's mark was set back to 1
    bool segmentChosen = false;   // a missing segment was found through the dialog
    std::vector<int16_t> tablesToReindex;
    bool rebuildAllIndexes = false; // the re-index question was answered "re-index"
    int16_t convertedFrom = -1;     // the older format version converted, -1 none
    int32_t slotsFreed = 0;         // record addresses the conversion could not reach
    std::string damagedPath;        // the file the check found damaged, "" none
};

// Opens one data file: header, segments, table directory, index records, the checks of
// format, link and open state. 0, or 1 (refused after its report), 3, 125, -9950, -9952,
// a file error; on failure nothing stays open.
int16_t OpenDataFile(const std::string& path, bool justCreated, DataFileOpenOutcome* outcome);

struct FindDataFileRequest {
    std::string structurePath;
    std::string storedPath;   // the structure's last data-file path ('DTPT' -1), may be empty
    std::string pendingPath;  // a file to open instead of the stored one
    std::string newPath;      // a data file to make there, before any other
    std::vector<std::string> rollback; // set aside before the pending file opens
    bool optionKey = false;
    bool createPending = false;
    int16_t indexStamp = 0;
};

// The whole decision: the pending file, the stored path, the same name in the
// structure's folder, then the chooser (open another or create). 0, 1 (cancelled or
// refused), 3, or the file error.
int16_t FindAndOpenDataFile(const FindDataFileRequest& request, DataFileOpenOutcome* outcome);

// Closes every segment file and drops every table in memory. Nothing is written.
void CloseDataFile();
bool DataFileIsOpen();

// The structure's table count: new tables get empty directory entries.
int16_t SetDataFileTableCount(int16_t tables);
// Index descriptors for indexes 1 .. count (new ones empty, without pages).
int16_t SetDataFileIndexCount(int16_t indexes);
// The number of index records, and an index's descriptor (null outside 1 .. count).
int16_t DataFileIndexCount();
IndexDescriptor* IndexDescriptorOf(int16_t index);
// The index's page-address table in memory (null outside 1 .. count).
DataIndexTable* IndexTableOf(int16_t index);
// Frees the index's second-level address pages and forgets its table in memory (the
// first level, the descriptor's own block, is the caller's).
void DropIndexPageTable(int16_t index);

// Writes the header's open state (offsets 4 to 7 only).
int16_t WriteOpenState(uint8_t state, int16_t value);
int16_t ReadDataFileHeader();
int16_t WriteDataFileHeader();
int16_t WriteDataSegmentTable();
int16_t WriteTableDirectory();
// Selects the address's segment; -39 when its index is not below the count.
int16_t SeekDataAddress7(int32_t address, int32_t delta, int* fd, int64_t* position);

// Resolves a stored segment name inside a folder: no absolute path, no "..", ':' and
// '\' read as separators. Empty when it would leave the folder or is too long.
std::string ResolveSegmentName(const std::string& folder, const std::string& name);
// The dated name a rollback gives a file: "Base 2026-12-31 15h04m05.7QD".
std::string DatedName(const std::string& path, int year, int month, int day, int hour, int minute, int second);

// Converts the open file's tables from the older formats (versions 0 to 2: record
// address pages of 4,096 32-bit addresses, index address pages of 512) to pages of
// (address, second word) pairs. The new tables are written and the header switched to
// version 3 in one write before any old table is freed; on failure the file keeps its
// old version and its old tables (space the new ones took stays marked used).
struct DataFileConversion {
    int32_t slotsFreed = 0; // records whose address could not be reached: now free
    std::vector<std::pair<int16_t, int32_t>> freedByTable;
    struct Slot {
        int16_t table;
        int32_t record;
        int32_t address; // the address that led to no record
    };
    std::vector<Slot> freedSlots;
};
int16_t ConvertDataFile(DataFileConversion* result);

// Whether the indexes must be rebuilt: 0 no, 1 refused (the open fails), 2 rebuild.
// `comparisonChanged`: the structure's comparison setting differs from the stored one;
// `structureStamp`: the structure's index stamp; `indexCheckFails`: the engine cannot
// vouch for its indexes.
int16_t AskReindex(bool comparisonChanged, int16_t structureStamp, bool indexCheckFails, bool convertingOldest);
int16_t DataFileIndexStamp();
void StoreDataFileIndexStamp(int16_t stamp);

// The data file's own toolbox resource file: its companion ".7QR" (no resource forks
// here). The file's reference, or -1; with `create`, a missing one is made first.
int16_t OpenDataResourceFile(const std::string& dataFilePath, int8_t permission, bool create);

// ---- Segments (the segments dialog's operations) -------------------------------------

// Adds a further segment file named in the main file's folder (no other folder);
// the new segment's number, or the error as a negative number.
int32_t AddDataSegment(const std::string& name, int32_t maximumMB);
// Removes a further segment that has nothing written yet (never the main file).
int16_t DeleteDataSegment(int32_t segment, bool deleteFile);
// The maximum in megabytes (0 none), raised to the segment's end plus 1,024.
void SetSegmentMaximum(int32_t segment, int32_t megabytes);
// Writes every segment from `first` on: page table entry, bitmap page 0, its end.
int16_t CommitNewSegments(int32_t first);
// Drops the segments from `first` on, deleting their files when asked.
void CancelNewSegments(int32_t first, bool deleteFiles);

// ---- Blocks and addresses ------------------------------------------------------------

// Bytes in a segment choice (0 any, n or -n only segment n); -1 on failure (last error).
// Inside a transaction (choice other than -1) nothing is allocated: 0x7FFFFFC0.
int32_t AllocateDataBlocks(int32_t bytes, int32_t choice);
// Makes room for allocations of `bytes` in all before a change that must not fail
// half-way for want of it (the keys of a save): the file of a segment they can go to
// is lengthened now. 0, or the error when no segment can take them.
int16_t SecureDataRoom(int64_t bytes);
// The same, without the transaction rule (the engine's own writes).
int32_t AllocateDataSpace(int32_t bytes, int32_t choice, int16_t* error);
// A fault at the allocator, for tests that make an allocation fail (as a bitmap page
// that cannot be read fails it): asked before each allocation with its byte count, an
// error fails it with that error and 0 lets it go. An empty fault removes it.
using DataAllocationFault = std::function<int16_t(int32_t bytes)>;
void SetDataAllocationFault(DataAllocationFault fault);
void FreeDataBlocks(int32_t address, int32_t bytes);
bool AreBlocksFree(int32_t address, int32_t bytes);
int16_t SelectSegment(int32_t segment);

int32_t ReadRecordAddress(int32_t record, int16_t table, int32_t* secondWord);
// The numbers of the table's slots holding a record (an address above 0), in order.
void StoredRecordNumbers(int16_t table, std::vector<int32_t>& records);
int16_t WriteRecordAddress(int32_t record, int16_t table, int32_t address, int32_t secondWord);
int32_t CountTableRecords(int16_t table);
DataTable* DataTableOf(int16_t table);

int32_t ReadIndexPageAddress(int32_t page, int16_t index, int32_t* secondWord);
int16_t WriteIndexPageAddress(int32_t page, int16_t index, int32_t address, int32_t secondWord);

// The flush's phases: 4 record-address pages and lists, 5 index address pages and
// lists, 6 the table directory and index records, 7 bitmap pages, 8 the segments' page
// tables, the segment table and the header. A mark is cleared only after its write.
using DataFileWrite = int16_t (*)(void* context, int32_t address, const void* bytes, int32_t count);
int16_t WriteDataFileTables(int32_t phase, DataFileWrite write, void* context);
// The writers of the header, the segment table and the directory, through `write`.
int16_t WriteDataFileHeaderThrough(DataFileWrite write, void* context);
int16_t WriteDataSegmentTableThrough(DataFileWrite write, void* context);
int16_t WriteTableDirectoryThrough(DataFileWrite write, void* context);
// Gives a grown segment table its place (before the bitmaps are written).
int16_t PlaceSegmentTable();

// Marks every table in memory changed (pages, lists, directory, bitmaps, page tables,
// segment table, header), so that the next flush writes each again.
void MarkDataFileTablesChanged();
// Drops clean cached address and bitmap pages; the bytes freed.
int32_t PurgeDataFileTables(int32_t wanted);
