// Reading a data log (the layout of DataLog.h): its consistency check, an index of the
// position after every 128th counted entry, and its entries handed out by operation
// number. It only reads; applying an entry is the replay's business.
#pragma once

#include "data/backup/DataLog.h"
#include "framework/core/VObject.h"
#include "framework/core/VValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VFile;
class VFileStream;

inline constexpr int32_t kLogReaderNoStream = 100;
inline constexpr int32_t kLogReaderNoFile = 208;
inline constexpr int32_t kLogDamaged = 220;
inline constexpr int32_t kLogIndexStep = 128;
inline constexpr int32_t kLogReadBuffer = 1048576;
inline constexpr int kLogMaxSubtableDepth = 32;

// The result of every operation of the reader: setting a code stamps it with the
// date and time.
class xBackupError : public VObject {
public:
    xBackupError() = default;
    xBackupError(const xBackupError& other);
    xBackupError& operator=(const xBackupError& other);

    void SetCode(int32_t code);
    void Clear() { SetCode(0); }
    int32_t code = 0;
    std::string fileName;
    std::string path;
    int32_t time = 0; // seconds since midnight
    DateRecord date;
};

struct LogEntryHeader {
    uint32_t marker = 0;
    uint32_t time = 0;
    uint8_t operation = 0;
    uint8_t padding = 0;
    int16_t process = 0;
    int16_t user = 0;
    int32_t record = 0;
    int16_t table = 0;
    uint32_t length = 0;
};

// The table map an entry 7 or 12 carries: per table its name record and field block,
// a subtable field pointing at the block of its subtable.
struct LogTableEntry;
struct LogFieldEntry {
    std::array<uint8_t, 32> name {};
    uint8_t type = 0;
    std::array<uint8_t, 33> rest {};
    std::unique_ptr<LogTableEntry> subtable;
};
struct LogTableEntry {
    std::array<uint8_t, 32> name {};
    std::array<uint8_t, 30> head {};
    uint16_t fieldCount = 0;
    std::vector<LogFieldEntry> fields;
};

class xBackupLogParser : public VObject {
public:
    // Owns the file.
    explicit xBackupLogParser(VFile* file);
    ~xBackupLogParser() override;
    xBackupLogParser(const xBackupLogParser&) = delete;
    xBackupLogParser& operator=(const xBackupLogParser&) = delete;

    void Open(xBackupError& error);
    const LogEntryHeader* ReadNextEntry();
    const LogEntryHeader* SkipNextEntry();
    void Scan(bool buildIndex, xBackupError& error);
    // The relative number reached (0 for a number outside the log or its first).
    uint64_t SeekToEntry(uint64_t number);
    // The position just after that entry, -1 when the seek did not reach it.
    int32_t GetEntryPosition(uint64_t number);

    const std::array<uint32_t, 9>& Header() const { return fHeader; }
    uint64_t FirstNumber() const { return uint64_t(fHeader[4]) << 32 | fHeader[5]; }
    uint64_t LastNumber() const { return uint64_t(fHeader[2]) << 32 | fHeader[3]; }
    const LogEntryHeader& CurrentEntry() const { return fEntry; }
    const std::vector<uint8_t>& EntryData() const { return fData; }
    uint32_t EntryDataLength() const { return uint32_t(fData.size()); }
    const std::vector<LogTableEntry>& TableMap() const { return fTables; }
    uint64_t CountedEntries() const { return fCounted; }
    // 1-based as the positions are numbered; element 1 is 36.
    const std::vector<int32_t>& Index() const { return fIndex; }
    // How many entries were read whole (with their data) since the parser was made.
    uint64_t EntriesRead() const { return fReads; }
    const xBackupError& Error() const { return fError; }
    int32_t Position() const;

private:
    bool ReadEntryHeader();
    bool ReadTableMap(bool skip);
    bool ReadFieldBlock(LogTableEntry& table, bool skip, bool withName, int depth);
    bool Move(int64_t bytes);

    VFile* fFile;
    std::unique_ptr<VFileStream> fStream;
    xBackupError fError;
    std::array<uint32_t, 9> fHeader {};
    LogEntryHeader fEntry;
    std::vector<uint8_t> fData;
    std::vector<LogTableEntry> fTables;
    uint64_t fCounted = 0;
    uint64_t fReads = 0;
    std::vector<int32_t> fIndex;
    int32_t fSize = 0;
};

class xBackupLogReader : public VObject {
public:
    xBackupLogReader() = default;
    ~xBackupLogReader() override;
    xBackupLogReader(const xBackupLogReader&) = delete;
    xBackupLogReader& operator=(const xBackupLogReader&) = delete;

    // Takes the file; the first error met.
    xBackupError Open(VFile* file);
    uint64_t GetFirstNumber() const { return fFirst; }
    uint64_t GetLastNumber() const { return fLast; }
    uint64_t GetEntryCount() const { return fLast - fFirst; }
    // The last number the check could read up to (the last one of a sound log).
    uint64_t GetReachableLast() const { return fReachable; }
    // Null or 0 when no parser exists or the log does not hold that entry.
    const LogEntryHeader* GetEntryHeader(uint64_t number);
    uint32_t GetEntryDataLength(uint64_t number);
    const uint8_t* GetEntryData(uint64_t number);
    xBackupLogParser* Parser() const { return fParser.get(); }

private:
    bool Reach(uint64_t number);

    std::unique_ptr<xBackupLogParser> fParser;
    uint64_t fFirst = 0;
    uint64_t fLast = 0;
    uint64_t fReachable = 0;
};

// A file object on a path.
VFile* NewLogFileObject(const std::string& path);
