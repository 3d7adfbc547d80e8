/*
 * Checks a data log and hands out its entries by operation number. xBackupLogReader gives the file
 * to an xBackupLogParser, which opens the stream, scans the log once while building the index, and
 * is then set back to the start. Later requests pass through Reach, which moves the parser to the
 * wanted number. The parser holds one stream position, one count of entries passed and one current
 * entry with its data, so a request may replace what an earlier one returned.
 */
#include "data/backup/LogReader.h"

#include "data/backup/BackupSettings.h"
#include "engine/services/EntryServices.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VPath.h"
#include "host/DialogProvider.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// Only counted entries take an operation number; the others lie between them and are passed over
// when numbers are matched to positions.
bool IsCounted(uint8_t operation) { return operation >= 1 && operation <= 6; }
bool CarriesData(uint8_t operation) { return operation == 1 || (operation >= 3 && operation <= 6); }
bool CarriesMap(uint8_t operation) { return operation == 7 || operation == 12; }

// The progress window of a long read, only for a program with somebody to see it.
class ReaderProgress {
public:
    explicit ReaderProgress(const char* title)
    {
        if (!DialogProviderInUse().Unattended() && gEngineEntry.OpenProgress && gEngineEntry.UpdateProgress)
            fProgress = std::make_unique<ScopedProgress>(title);
    }
    void Update(uint64_t done, uint64_t total)
    {
        if (fProgress == nullptr || total == 0)
            return;
        // Keeps both values within 32 bits: a total of 5,000,000 gives scale 5 and 1,000,000
        // steps. The count is capped because a log can hold more entries than its header tells.
        const uint64_t scale = std::max<uint64_t>(1, total / 1000000);
        (void)fProgress->Update(int32_t(std::min(done, total) / scale), int32_t(total / scale));
    }

private:
    std::unique_ptr<ScopedProgress> fProgress;
};

} // namespace

xBackupError::xBackupError(const xBackupError& other)
    : VObject(), code(other.code), fileName(other.fileName), path(other.path), time(other.time), date(other.date)
{
}

xBackupError& xBackupError::operator=(const xBackupError& other)
{
    code = other.code;
    fileName = other.fileName;
    path = other.path;
    time = other.time;
    date = other.date;
    return *this;
}

// Code and stamp alone change, so the file name and path set on opening survive the clearing at
// the start of a scan.
void xBackupError::SetCode(int32_t value)
{
    code = value;
    BackupNow(date, time);
}

VFile* NewLogFileObject(const std::string& path)
{
    VText text;
    VPath::SetUtf8(text, path);
    return new VFile(text);
}

xBackupLogParser::xBackupLogParser(VFile* file) : fFile(file) {}

xBackupLogParser::~xBackupLogParser()
{
    // The stream was built on the file object, so it is closed and destroyed before the file goes.
    if (fStream != nullptr)
        fStream->CloseReading();
    fStream.reset();
    delete fFile;
}

void xBackupLogParser::Open(xBackupError& error)
{
    if (fFile == nullptr || !fFile->Exists()) {
        fError.SetCode(kLogReaderNoFile);
        error = fError;
        return;
    }
    VText full;
    fFile->GetFullPath(full);
    fError.path = VPath::Utf8Of(full);
    fError.fileName = std::filesystem::path(fError.path).filename().string();
    fStream = std::make_unique<VFileStream>(fFile);
    fStream->SetBufferSize(kLogReadBuffer);
    fStream->SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    if (int16_t e = fStream->OpenReading(); e != 0) {
        fStream.reset();
        fError.SetCode(kLogReaderNoStream);
        error = fError;
        return;
    }
    fSize = fStream->GetSize();
    // Nine words of 4 bytes fill the 36 header bytes, which leaves the stream at the first entry.
    // Words 2 and 3 form the last number, 4 and 5 the first, high word first.
    for (uint32_t& word : fHeader)
        word = uint32_t(fStream->GetLong());
    if (int16_t e = fStream->GetError(); e != 0) {
        fHeader.fill(0);
        fError.SetCode(e);
    } else {
        fError.SetCode(0);
    }
    error = fError;
}

bool xBackupLogParser::ReadEntryHeader()
{
    if (fStream == nullptr)
        return false;
    VStream& s = *fStream;
    LogEntryHeader h;
    h.marker = uint32_t(s.GetLong());
    h.time = uint32_t(s.GetLong());
    h.operation = s.GetByte();
    h.padding = s.GetByte();
    h.process = s.GetWord();
    h.user = s.GetWord();
    h.record = s.GetLong();
    h.table = s.GetWord();
    h.length = uint32_t(s.GetLong());
    if (s.GetError() != 0) {
        fEntry = LogEntryHeader();
        return false;
    }
    fEntry = h;
    return true;
}

bool xBackupLogParser::Move(int64_t bytes)
{
    // The unsigned 32-bit length of an entry arrives here as 64 bits: 3,000,000,000 stays positive
    // and is refused as past the end, where 32 signed bits would turn it negative.
    const int64_t to = int64_t(fStream->GetPos()) + bytes;
    if (bytes < 0 || to > fSize)
        return false;
    return fStream->SetPos(int32_t(to)) == 0;
}

// A field block: count, head, fields, then each subtable's block in field order (the
// writer nests them the same way).
bool xBackupLogParser::ReadFieldBlock(LogTableEntry& table, bool skip, bool withName, int depth)
{
    // Subtables nest a few levels at most: a deeper chain is damage.
    if (depth > kLogMaxSubtableDepth)
        return false;
    VStream& s = *fStream;
    if (withName) {
        int32_t n = 32;
        if (s.GetBytes(table.name.data(), &n) != 0 || n != 32)
            return false;
    }
    table.fieldCount = uint16_t(s.GetWord());
    int32_t n = 30;
    if (s.GetError() != 0 || s.GetBytes(table.head.data(), &n) != 0 || n != 30)
        return false;
    // A count the rest of the file cannot hold is damage, not a request for memory.
    if (int64_t(table.fieldCount) * 66 > int64_t(fSize) - fStream->GetPos())
        return false;
    table.fields.resize(table.fieldCount);
    for (LogFieldEntry& f : table.fields) {
        // Skipping differs only in fetching the 66 bytes (32 name, 1 type, 33 rest) in one read;
        // the fields are filled either way, because their types tell which subtable blocks follow.
        if (skip) {
            uint8_t descriptor[66];
            int32_t m = 66;
            if (s.GetBytes(descriptor, &m) != 0 || m != 66)
                return false;
            std::copy(descriptor, descriptor + 32, f.name.begin());
            f.type = descriptor[32];
            std::copy(descriptor + 33, descriptor + 66, f.rest.begin());
            continue;
        }
        int32_t m = 32;
        if (s.GetBytes(f.name.data(), &m) != 0 || m != 32)
            return false;
        f.type = s.GetByte();
        m = 33;
        if (s.GetError() != 0 || s.GetBytes(f.rest.data(), &m) != 0 || m != 33)
            return false;
    }
    for (LogFieldEntry& f : table.fields) {
        if (f.type != 7)
            continue;
        f.subtable = std::make_unique<LogTableEntry>();
        f.subtable->name = f.name;
        if (!ReadFieldBlock(*f.subtable, skip, false, depth + 1))
            return false;
    }
    return true;
}

bool xBackupLogParser::ReadTableMap(bool skip)
{
    fTables.clear();
    const uint16_t count = uint16_t(fStream->GetWord());
    if (fStream->GetError() != 0 || int64_t(count) * 64 > int64_t(fSize) - fStream->GetPos())
        return false;
    fTables.resize(count);
    for (LogTableEntry& t : fTables)
        if (!ReadFieldBlock(t, skip, true, 0))
            return false;
    return true;
}

const LogEntryHeader* xBackupLogParser::ReadNextEntry()
{
    if (!ReadEntryHeader())
        return nullptr;
    // An entry with a wrong marker is returned, not turned into null as in SkipNextEntry, so
    // callers must look at the marker before they use it.
    if (fEntry.marker != kLogEntryMarker)
        return &fEntry;
    // Counted once whole: an entry cut short is not reached.
    const uint8_t op = fEntry.operation;
    if (CarriesData(op)) {
        // Checked before the buffer is made, so a damaged length cannot ask for gigabytes, and the
        // length then fits the signed count below.
        if (int64_t(fEntry.length) > int64_t(fSize) - fStream->GetPos())
            return nullptr;
        fData.assign(fEntry.length, 0);
        int32_t n = int32_t(fEntry.length);
        if (n > 0 && (fStream->GetBytes(fData.data(), &n) != 0 || n != int32_t(fEntry.length)))
            return nullptr;
        fReads += 1;
    } else if (op == 2) {
        fData.clear();
        fReads += 1;
    } else if (CarriesMap(op)) {
        if (!ReadTableMap(false))
            return nullptr;
    }
    if (IsCounted(op))
        fCounted += 1;
    return &fEntry;
}

const LogEntryHeader* xBackupLogParser::SkipNextEntry()
{
    if (!ReadEntryHeader() || fEntry.marker != kLogEntryMarker)
        return nullptr;
    const uint8_t op = fEntry.operation;
    if (CarriesData(op)) {
        if (!Move(fEntry.length))
            return nullptr;
    } else if (CarriesMap(op)) {
        // A map has to be walked to find its end, as its size depends on the nested subtables.
        // This replaces the table map held so far.
        if (!ReadTableMap(true))
            return nullptr;
    }
    if (IsCounted(op))
        fCounted += 1;
    return &fEntry;
}

void xBackupLogParser::Scan(bool buildIndex, xBackupError& error)
{
    fError.Clear();
    if (fStream == nullptr) {
        fError.SetCode(kLogReaderNoStream);
        error = fError;
        return;
    }
    ReaderProgress progress("Parsing log file ...");
    if (buildIndex) {
        fIndex.clear();
        fIndex.push_back(kLogHeaderBytes);
    }
    fStream->SetPos(kLogHeaderBytes);
    fCounted = 0;
    std::array<uint64_t, 16> perOperation {};
    std::set<int32_t> open;
    bool damaged = false;
    const uint64_t length = LastNumber() - FirstNumber();
    int32_t good = fStream->GetPos();
    while (const LogEntryHeader* h = SkipNextEntry()) {
        // Stays at the end of the last whole entry; if the loop stops early, the difference from
        // the file size marks the log as damaged.
        good = fStream->GetPos();
        progress.Update(fCounted, length);
        if (h->operation < perOperation.size())
            perOperation[h->operation] += 1;
        const int32_t process = h->process;
        // A process may have one transaction open: operation 4 opens it, 5 or 6 closes it. A
        // second 4 for the same process, or a close without an opening, is damage.
        if (h->operation == 4) {
            if (!open.insert(process).second)
                damaged = true;
        } else if (h->operation == 5 || h->operation == 6) {
            if (open.erase(process) == 0)
                damaged = true;
        }
        // Adds the position after 128, 256 and so on counted entries. The test for a counted entry
        // keeps an uncounted one right after the 128th from adding a second element for the same
        // count.
        if (buildIndex && IsCounted(h->operation) && fCounted % kLogIndexStep == 0)
            fIndex.push_back(good);
    }
    if (perOperation[7] < perOperation[8] || perOperation[9] != perOperation[10] ||
        perOperation[5] + perOperation[6] != perOperation[4] || good != fSize || !open.empty())
        damaged = true;
    fError.SetCode(damaged ? kLogDamaged : 0);
    error = fError;
}

uint64_t xBackupLogParser::SeekToEntry(uint64_t number)
{
    const uint64_t first = FirstNumber();
    if (fStream == nullptr || number > LastNumber() || number < first)
        return 0;
    // Relative to the first number: with a first number of 1000, entry 1001 is 1.
    const uint64_t r = number - first;
    if (r == 0) {
        // Before the first entry: nothing is current.
        fStream->SetPos(kLogHeaderBytes);
        fCounted = 0;
        return 0;
    }
    if (r == fCounted)
        return r;
    // Up to 256 entries ahead are simply read through; otherwise the index gives the start. For
    // 300 that is element 3, after 256 entries, and 44 more are read. For 256 it is element 2,
    // after 128, so that the entry itself is still read and its data loaded.
    if (r < fCounted || r > fCounted + 2 * kLogIndexStep) {
        // The element at or before the wanted entry; a damaged log may have fewer.
        uint64_t element = r % kLogIndexStep == 0 ? r / kLogIndexStep : r / kLogIndexStep + 1;
        element = std::min<uint64_t>(element, fIndex.size());
        if (element == 0) {
            fStream->SetPos(kLogHeaderBytes);
            fCounted = 0;
        } else {
            fStream->SetPos(fIndex[size_t(element - 1)]);
            fCounted = (element - 1) * kLogIndexStep;
        }
    }
    while (fCounted < r)
        if (ReadNextEntry() == nullptr || fEntry.marker != kLogEntryMarker)
            break;
    return fCounted;
}

int32_t xBackupLogParser::GetEntryPosition(uint64_t number)
{
    if (number == FirstNumber() && fStream != nullptr) {
        SeekToEntry(number);
        return kLogHeaderBytes;
    }
    // A number below the first wraps to a huge difference that the 0 from the seek cannot match,
    // so it ends as -1 too.
    if (SeekToEntry(number) != number - FirstNumber() || fStream == nullptr)
        return -1;
    return fStream->GetPos();
}

int32_t xBackupLogParser::Position() const { return fStream != nullptr ? fStream->GetPos() : -1; }

xBackupLogReader::~xBackupLogReader() = default;

xBackupError xBackupLogReader::Open(VFile* file)
{
    fParser.reset();
    fFirst = fLast = fReachable = 0;
    xBackupError result;
    if (file == nullptr) {
        result.SetCode(kLogReaderNoFile);
        return result;
    }
    fParser = std::make_unique<xBackupLogParser>(file);
    fParser->Open(result);
    if (result.code != 0)
        return result;
    fFirst = fParser->FirstNumber();
    fLast = fParser->LastNumber();
    if (fLast < fFirst) {
        result.SetCode(kLogDamaged);
        fLast = fFirst;
        return result;
    }
    fParser->Scan(true, result);
    // Taken from what the scan counted, not from the header: a first number of 1000 with 40
    // counted entries gives 1040, even if the header says 1050.
    fReachable = fFirst + fParser->CountedEntries();
    // The scan leaves its count at the end with no data loaded; without this rewind, a request for
    // the last entry of a sound log would match that count and read nothing.
    fParser->SeekToEntry(fFirst);
    return result;
}

bool xBackupLogReader::Reach(uint64_t number)
{
    if (fParser == nullptr || number <= fFirst || number > fLast)
        return false;
    // Only the entry itself: a seek that stopped short leaves an earlier one current.
    return fParser->SeekToEntry(number) == number - fFirst && fParser->CurrentEntry().marker == kLogEntryMarker;
}

const LogEntryHeader* xBackupLogReader::GetEntryHeader(uint64_t number)
{
    return Reach(number) ? &fParser->CurrentEntry() : nullptr;
}

uint32_t xBackupLogReader::GetEntryDataLength(uint64_t number)
{
    return Reach(number) ? fParser->EntryDataLength() : 0;
}

const uint8_t* xBackupLogReader::GetEntryData(uint64_t number)
{
    if (!Reach(number))
        return nullptr;
    // An entry without data gets a pointer to one zero byte, so null means only that the entry was
    // not reached. A pointer into the entry's data holds only until the parser reads another
    // entry.
    static const uint8_t none = 0;
    return fParser->EntryData().empty() ? &none : fParser->EntryData().data();
}
