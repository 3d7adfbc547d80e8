#include "engine/database/FlushUndo.h"

#include "engine/database/DataFile.h"
#include "host/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = { '7', 'Q', 'U', 'N' };
constexpr uint16_t kOldVersion = 1;
constexpr size_t kOldHead = 6;
constexpr uint16_t kVersion = 2;
constexpr size_t kFileHead = size_t(kFlushUndoHeadBytes);
constexpr int64_t kSlotAt[2] = { 8, 32 };
constexpr size_t kSlotBytes = 24;

// Byte ranges [start, end) of one segment, kept merged.
using Ranges = std::map<int64_t, int64_t>;

// A head slot: which state of which data file the entries put back, and how far the
// file was synced.
struct Slot {
    uint32_t sequence = 0;
    uint64_t stamp = 0;
    uint32_t flushNumber = 0;
    uint32_t synced = 0; // 0: the flush ended
};

struct UndoState {
    std::string path;          // the undo file of the data file being flushed
    std::string dataPath;      // that data file
    int fd = -1;
    int64_t end = 0;           // where the next entry goes
    uint32_t sequence = 0;     // of the slot written last
    int64_t syncedInHead = 0;  // the synced length the head says
    bool headCurrent = false;  // the head names the state this flush saves
    uint64_t stamp = 0;        // the data file's, and its flush number on the disk
    uint32_t flushNumber = 0;
    bool numberWritten = false; // this flush wrote its header with the next number
    bool wroteData = false;     // a write went to the data file since the last complete flush
    std::map<int32_t, Ranges> allocated; // by segment: units given since the last complete flush
    std::map<int32_t, Ranges> saved;     // by segment: bytes saved in the undo file
    std::set<int32_t> named;   // segments whose path the file holds
};
UndoState gUndo;

void AddRange(Ranges& ranges, int64_t start, int64_t end)
{
    // Space given at or after the last range's start that it reaches: that range grows,
    // with no search.
    if (!ranges.empty()) {
        auto last = std::prev(ranges.end());
        if (last->first <= start && last->second >= start) {
            last->second = std::max(end, last->second);
            return;
        }
    }
    auto it = ranges.upper_bound(start);
    if (it != ranges.begin()) {
        auto before = std::prev(it);
        if (before->second >= start) {
            // The range before grows in place (the usual case: space given right after
            // the last), taking in those it reaches.
            int64_t reach = std::max(end, before->second);
            while (it != ranges.end() && it->first <= reach) {
                reach = std::max(reach, it->second);
                it = ranges.erase(it);
            }
            before->second = reach;
            return;
        }
    }
    while (it != ranges.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = ranges.erase(it);
    }
    ranges.emplace_hint(it, start, end);
}

bool Covered(const Ranges& ranges, int64_t start, int64_t end)
{
    auto it = ranges.upper_bound(start);
    if (it == ranges.begin())
        return false;
    --it;
    return it->first <= start && it->second >= end;
}

// Whether [start, end) lies in the union of two sets of ranges.
bool CoveredByEither(const Ranges& a, const Ranges& b, int64_t start, int64_t end)
{
    int64_t at = start;
    while (at < end) {
        int64_t reach = at;
        for (const Ranges* r : { &a, &b }) {
            auto it = r->upper_bound(at);
            if (it != r->begin() && std::prev(it)->second > at)
                reach = std::max(reach, std::prev(it)->second);
        }
        if (reach == at)
            return false;
        at = reach;
    }
    return true;
}

uint32_t Fnv(const uint8_t* p, size_t n, uint32_t h = 2166136261u)
{
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

int16_t PlainWrite(int fd, const void* bytes, int32_t count, int64_t position)
{
    if (count > 0 && !HostWriteAt(fd, position, bytes, size_t(count)))
        return errno == ENOSPC || errno == EFBIG ? int16_t(-34) : int16_t(-36);
    return 0;
}

int16_t Write(int fd, const void* bytes, int32_t count, int64_t position)
{
    auto write = TheFlushUndoCalls().write ? TheFlushUndoCalls().write : PlainWrite;
    return write(fd, bytes, count, position);
}

int Sync(int fd)
{
    auto sync = TheFlushUndoCalls().sync ? TheFlushUndoCalls().sync : fdatasync;
    return sync(fd);
}

void SyncFolder(const std::string& file)
{
    std::string folder = fs::path(file).parent_path().string();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
}

void Put(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

void EncodeSlot(const Slot& slot, uint8_t* out)
{
    std::memcpy(out, &slot.sequence, 4);
    std::memcpy(out + 4, &slot.stamp, 8);
    std::memcpy(out + 12, &slot.flushNumber, 4);
    std::memcpy(out + 16, &slot.synced, 4);
    const uint32_t check = Fnv(out, 20);
    std::memcpy(out + 20, &check, 4);
}

bool DecodeSlot(const uint8_t* in, Slot* slot)
{
    uint32_t check = 0;
    std::memcpy(&check, in + 20, 4);
    if (check != Fnv(in, 20))
        return false;
    std::memcpy(&slot->sequence, in, 4);
    std::memcpy(&slot->stamp, in + 4, 8);
    std::memcpy(&slot->flushNumber, in + 12, 4);
    std::memcpy(&slot->synced, in + 16, 4);
    return slot->sequence != 0;
}

// Rewrites the older of the two head slots: a write torn half-way leaves the other.
int16_t WriteSlot(uint32_t synced)
{
    Slot slot { gUndo.sequence + 1, gUndo.stamp, gUndo.flushNumber, synced };
    uint8_t bytes[kSlotBytes];
    EncodeSlot(slot, bytes);
    if (int16_t err = Write(gUndo.fd, bytes, int32_t(kSlotBytes), kSlotAt[slot.sequence % 2]); err != 0)
        return err;
    gUndo.sequence = slot.sequence;
    gUndo.syncedInHead = synced;
    return 0;
}

// Syncs the file, then notes in the head how far it is synced (that note reaches the
// disk with the next sync; until then the previous one stands).
int16_t SyncUndo()
{
    if (Sync(gUndo.fd) != 0)
        return -36;
    if (gUndo.headCurrent && gUndo.syncedInHead != gUndo.end)
        return WriteSlot(uint32_t(gUndo.end));
    return 0;
}

// Appends one entry (its checksum added) and syncs the file (unless told not to).
int16_t Append(std::vector<uint8_t>& entry, bool sync = true)
{
    uint32_t check = Fnv(entry.data(), entry.size());
    Put(entry, &check, 4);
    if (int16_t err = Write(gUndo.fd, entry.data(), int32_t(entry.size()), gUndo.end); err != 0) {
        // A half-written entry does not check and ends the file; nothing after it.
        (void)!ftruncate(gUndo.fd, off_t(gUndo.end));
        return err;
    }
    gUndo.end += int64_t(entry.size());
    if (int16_t err = sync ? SyncUndo() : int16_t(0); err != 0) {
        gUndo.end -= int64_t(entry.size());
        (void)!ftruncate(gUndo.fd, off_t(gUndo.end));
        return err;
    }
    return 0;
}

int16_t OpenUndoFile()
{
    if (gUndo.fd >= 0) {
        // Kept from the last flush: still the file beside the data file, unless
        // something removed it meanwhile (then a new one, its name synced).
        struct stat st {};
        if (gUndo.end > int64_t(kFileHead) || (fstat(gUndo.fd, &st) == 0 && st.st_nlink > 0)) {
            // The first save of a flush names the state it saves.
            if (!gUndo.headCurrent) {
                gUndo.headCurrent = true;
                if (int16_t err = WriteSlot(uint32_t(gUndo.end)); err != 0) {
                    gUndo.headCurrent = false;
                    return err;
                }
            }
            return 0;
        }
        ::close(gUndo.fd);
        gUndo.fd = -1;
    }
    // The data file's pages go in here: the file is no more open than the data file.
    struct stat data {};
    const mode_t mode = ::stat(gUndo.dataPath.c_str(), &data) == 0 ? mode_t(data.st_mode & 0777) : mode_t(0600);
    int fd = ::open(gUndo.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errno == ENOSPC || errno == EFBIG ? int16_t(-34) : int16_t(-36);
    (void)fchmod(fd, mode);
    uint8_t head[kFileHead] = {};
    std::memcpy(head, kMagic, 4);
    std::memcpy(head + 4, &kVersion, 2);
    const Slot first { 1, gUndo.stamp, gUndo.flushNumber, uint32_t(kFileHead) };
    EncodeSlot(first, head + kSlotAt[1]);
    gUndo.fd = fd;
    gUndo.end = 0;
    if (int16_t err = Write(fd, head, int32_t(kFileHead), 0); err != 0) {
        ::close(fd);
        gUndo.fd = -1;
        ::unlink(gUndo.path.c_str());
        return err;
    }
    gUndo.end = kFileHead;
    gUndo.sequence = first.sequence;
    gUndo.syncedInHead = first.synced;
    gUndo.headCurrent = true;
    gUndo.named.clear();
    gUndo.saved.clear();
    // The file's name must last as long as what it saves.
    SyncFolder(gUndo.path);
    return 0;
}

// ---- the open ----------------------------------------------------------------------

struct Saved {
    int32_t segment;
    int64_t position;
    size_t at;
    int32_t count;
};

// What an undo file holds: its version (0: no undo file of this program's), the head
// slot that counts, the segments' paths and the saved ranges in their order.
struct UndoContents {
    uint16_t version = 0;
    Slot slot;
    bool damaged = false;
    std::map<int32_t, std::string> segments;
    std::vector<Saved> saved;
};

// Reads the entries from `p`. Every entry before `synced` must check; after it only a
// last one that runs past the end, or zeros to the end, is an append that never
// finished. Anything else is damage.
void ReadEntries(const std::vector<uint8_t>& bytes, size_t p, size_t synced, UndoContents& out)
{
    const size_t size = bytes.size();
    // Only past what was synced can an append have been cut short.
    auto unfinished = [synced](size_t start) { return start >= synced; };
    while (p < size) {
        const size_t start = p;
        const uint8_t kind = bytes[p];
        size_t end = 0;
        if (kind == 'S' && p + 5 <= size) {
            uint16_t n = 0;
            std::memcpy(&n, &bytes[p + 3], 2);
            end = p + 5 + n + 4;
        } else if (kind == 'B' && p + 17 <= size) {
            int32_t count = 0;
            int64_t position = 0;
            std::memcpy(&position, &bytes[p + 5], 8);
            std::memcpy(&count, &bytes[p + 13], 4);
            if (count < 0 || position < 0) {
                out.damaged = true;
                return;
            }
            end = p + 17 + size_t(count) + 4;
        } else if (kind == 'S' || kind == 'B') {
            out.damaged = !unfinished(start); // its head runs past the end
            return;
        } else {
            const bool zeros = std::all_of(bytes.begin() + long(start), bytes.end(), [](uint8_t b) { return b == 0; });
            out.damaged = !(zeros && unfinished(start));
            return;
        }
        if (end > size) {
            out.damaged = !unfinished(start);
            return;
        }
        uint32_t check = 0;
        std::memcpy(&check, &bytes[end - 4], 4);
        if (check != Fnv(&bytes[start], end - 4 - start)) {
            // Whole, yet it does not check: not an append cut short.
            out.damaged = true;
            return;
        }
        if (kind == 'S') {
            uint16_t segment = 0, n = 0;
            std::memcpy(&segment, &bytes[start + 1], 2);
            std::memcpy(&n, &bytes[start + 3], 2);
            out.segments[segment] = std::string(reinterpret_cast<const char*>(&bytes[start + 5]), n);
        } else {
            int32_t address = 0, count = 0;
            int64_t position = 0;
            std::memcpy(&address, &bytes[start + 1], 4);
            std::memcpy(&position, &bytes[start + 5], 8);
            std::memcpy(&count, &bytes[start + 13], 4);
            out.saved.push_back({ address & 0x3F, position, start + 17, count });
        }
        p = end;
    }
}

UndoContents ReadUndoFile(const std::vector<uint8_t>& bytes)
{
    UndoContents out;
    if (bytes.size() < kOldHead || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        out.damaged = true;
        return out;
    }
    std::memcpy(&out.version, &bytes[4], 2);
    if (out.version == kOldVersion) {
        ReadEntries(bytes, kOldHead, kOldHead, out);
        return out;
    }
    if (out.version != kVersion || bytes.size() < kFileHead) {
        out.damaged = true;
        return out;
    }
    bool found = false;
    for (int64_t at : kSlotAt) {
        Slot slot;
        if (DecodeSlot(&bytes[size_t(at)], &slot) && (!found || slot.sequence > out.slot.sequence)) {
            out.slot = slot;
            found = true;
        }
    }
    // A file synced further than it now reaches was cut.
    if (!found || out.slot.synced > bytes.size() || (out.slot.synced != 0 && out.slot.synced < kFileHead)) {
        out.damaged = true;
        return out;
    }
    if (out.slot.synced != 0)
        ReadEntries(bytes, kFileHead, out.slot.synced, out);
    return out;
}

// The data file's first 64 bytes as the saved ranges would leave them.
bool HeaderAfterPuttingBack(const std::string& mainPath, int mainFd, const std::vector<uint8_t>& bytes,
                            const UndoContents& undo, uint8_t header[64])
{
    const int fd = mainFd >= 0 ? mainFd : ::open(mainPath.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && HostReadAt(fd, 0, header, 64) == 64;
    if (fd >= 0 && fd != mainFd)
        ::close(fd);
    if (!read)
        return false;
    for (size_t i = undo.saved.size(); i-- > 0;) {
        const Saved& s = undo.saved[i];
        if (s.segment != 0 || s.position >= 64)
            continue;
        const size_t n = size_t(std::min<int64_t>(s.count, 64 - s.position));
        std::memcpy(header + s.position, &bytes[s.at], n);
    }
    return true;
}

// A word of the data file's header in the order its marker tells.
bool HeaderSwapped(const uint8_t* header)
{
    int32_t marker = 0;
    std::memcpy(&marker, header, 4);
    return marker != kDataFileMarker;
}

uint32_t HeaderWord(const uint8_t* header, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, header + at, 4);
    return HeaderSwapped(header) ? __builtin_bswap32(v) : v;
}

int16_t HeaderShort(const uint8_t* header, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, header + at, 2);
    return int16_t(HeaderSwapped(header) ? __builtin_bswap16(v) : v);
}

// Whether the undo file puts back a state of this data file as it is.
bool BelongsToDataFile(const std::string& mainPath, int mainFd, const std::vector<uint8_t>& bytes,
                       const UndoContents& undo)
{
    uint8_t header[64];
    if (undo.version == kOldVersion) {
        // Written before files had stamps: only a file that has none yet, and whose
        // state word says such a flush was under way.
        if (!HeaderAfterPuttingBack(mainPath, mainFd, bytes, UndoContents {}, header))
            return false;
        return header[4] == 5 && HeaderShort(header, 6) == kUndoFlushState &&
               std::all_of(header + 32, header + 44, [](uint8_t b) { return b == 0; });
    }
    auto names = [&undo](const uint8_t* h, bool rewritten) {
        const uint64_t stamp = uint64_t(HeaderWord(h, 32)) | uint64_t(HeaderWord(h, 36)) << 32;
        const uint32_t number = HeaderWord(h, 40);
        return stamp != 0 && stamp == undo.slot.stamp &&
               (number == undo.slot.flushNumber || (rewritten && number == undo.slot.flushNumber + 1));
    };
    // First the header as it lies on the disk, before anything of the undo file goes
    // in: once the flush has written its header (its last write), the undo file holds
    // the very header it would be judged by, and a backup of the same file has the same
    // stamp. The number is the undo file's (the header not rewritten yet) or the next
    // (rewritten, the undo file not yet emptied); any other is another state.
    if (!HeaderAfterPuttingBack(mainPath, mainFd, bytes, UndoContents {}, header) || !names(header, true))
        return false;
    // Then the header the undo file would leave, which must be the state it names.
    return HeaderAfterPuttingBack(mainPath, mainFd, bytes, undo, header) && names(header, false);
}

// A dated name beside the undo file that nothing has yet.
std::string SetAsideName(const std::string& path)
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    const std::string dated =
        DatedName(path, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::error_code ec;
    std::string name = dated;
    for (int n = 2; fs::exists(fs::symlink_status(name, ec)) && n < 1000; ++n) {
        fs::path p(dated);
        name = (p.parent_path() / (p.stem().string() + " " + std::to_string(n) + p.extension().string())).string();
    }
    return name;
}

} // namespace

FlushUndoCalls& TheFlushUndoCalls()
{
    static FlushUndoCalls calls;
    return calls;
}

std::string FlushUndoPath(const std::string& dataFilePath) { return dataFilePath + ".undo"; }

void NoteAllocatedSpace(int32_t address, int32_t bytes)
{
    if (bytes <= 0)
        return;
    int64_t start = int64_t(uint32_t(address) & ~0x3Fu);
    AddRange(gUndo.allocated[address & 0x3F], start, start + bytes);
}

bool AllocatedSinceLastFlush(int32_t address, int32_t bytes)
{
    auto it = gUndo.allocated.find(address & 0x3F);
    int64_t start = int64_t(uint32_t(address) & ~0x3Fu);
    return bytes > 0 && it != gUndo.allocated.end() && Covered(it->second, start, start + bytes);
}

int16_t SyncFlushUndo() { return gUndo.fd >= 0 ? SyncUndo() : int16_t(0); }

bool FlushUndoNeedsSaving(int32_t address, int64_t position, int32_t count)
{
    if (count <= 0 || gUndo.path.empty())
        return false;
    const int32_t segment = address & 0x3F;
    return !CoveredByEither(gUndo.allocated[segment], gUndo.saved[segment], position, position + count);
}

int16_t SaveBeforeWrite(int32_t address, int64_t position, int32_t count, int fd, const std::string& segmentPath,
                        bool sync)
{
    if (count <= 0)
        return 0;
    gUndo.wroteData = true;
    const int32_t segment = address & 0x3F;
    const int64_t end = position + count;
    if (CoveredByEither(gUndo.allocated[segment], gUndo.saved[segment], position, end))
        return 0;
    if (gUndo.path.empty())
        return 0; // no data file of this program's open: nothing to keep beside
    if (int16_t err = OpenUndoFile(); err != 0)
        return err;
    if (gUndo.named.count(segment) == 0) {
        std::vector<uint8_t> entry { 'S' };
        uint16_t s = uint16_t(segment), n = uint16_t(std::min<size_t>(segmentPath.size(), 4095));
        Put(entry, &s, 2);
        Put(entry, &n, 2);
        Put(entry, segmentPath.data(), n);
        if (int16_t err = Append(entry, sync); err != 0)
            return err;
        gUndo.named.insert(segment);
    }
    std::vector<uint8_t> entry { 'B' };
    Put(entry, &address, 4);
    Put(entry, &position, 8);
    Put(entry, &count, 4);
    size_t at = entry.size();
    entry.resize(at + size_t(count), 0);
    // Past the file's end there is nothing to keep: zeros put back there do no harm.
    ssize_t got = HostReadAt(fd, position, entry.data() + at, size_t(count));
    if (got < 0)
        return -36;
    if (int16_t err = Append(entry, sync); err != 0)
        return err;
    AddRange(gUndo.saved[segment], position, end);
    return 0;
}

int16_t EndFlushUndo(bool complete)
{
    if (!complete)
        return 0;
    gUndo.allocated.clear();
    gUndo.saved.clear();
    gUndo.named.clear();
    gUndo.wroteData = false;
    // The next flush saves the state this one left, under the number it wrote.
    const bool numbered = gUndo.numberWritten;
    gUndo.numberWritten = false;
    const bool active = gUndo.headCurrent;
    gUndo.headCurrent = false;
    int16_t result = 0;
    if (gUndo.fd >= 0 && gUndo.end > int64_t(kFileHead)) {
        // Emptied rather than removed: the file and its name stay for the next flush,
        // which then needs no sync of the folder. An open removes an empty one. The
        // head says first that the flush ended, so that a crash while the entries go
        // puts nothing back.
        gUndo.end = kFileHead;
        if ((active && WriteSlot(0) != 0) || ftruncate(gUndo.fd, off_t(kFileHead)) != 0 || Sync(gUndo.fd) != 0) {
            // What is left there may still put back this flush: the next one starts anew.
            ::close(gUndo.fd);
            gUndo.fd = -1;
            result = -36;
        }
    }
    if (numbered)
        gUndo.flushNumber += 1;
    return result;
}

void SetFlushUndoIdentity(uint64_t stamp, uint32_t flushNumber)
{
    gUndo.stamp = stamp;
    gUndo.flushNumber = flushNumber;
    gUndo.numberWritten = false;
    gUndo.headCurrent = false;
}

uint32_t FlushNumberToWrite() { return gUndo.flushNumber + 1; }
void NoteFlushNumberWritten() { gUndo.numberWritten = true; }
bool FlushWroteDataFile() { return gUndo.wroteData; }

void ResetFlushUndo()
{
    if (gUndo.fd >= 0) {
        // An emptied file goes with the data file; one that still holds bytes stays.
        if (gUndo.end <= int64_t(kFileHead))
            ::unlink(gUndo.path.c_str());
        ::close(gUndo.fd);
    }
    gUndo = UndoState {};
}

void UseFlushUndoFile(const std::string& mainPath)
{
    ResetFlushUndo();
    gUndo.path = FlushUndoPath(mainPath);
    gUndo.dataPath = mainPath;
}

int16_t RollBackUnfinishedFlush(const std::string& mainPath, int mainFd, FlushUndoOpen* result)
{
    *result = FlushUndoOpen {};
    UseFlushUndoFile(mainPath);
    const std::string path = gUndo.path;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? int16_t(0) : int16_t(-36);
    std::vector<uint8_t> bytes;
    bool readFailed = false;
    {
        // On the heap: an open can run on a process's fiber stack.
        std::vector<uint8_t> buffer(65536);
        int64_t at = 0;
        for (;;) {
            ssize_t n = HostReadAt(fd, at, buffer.data(), buffer.size());
            if (n < 0)
                readFailed = true;
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
            at += n;
        }
    }
    ::close(fd);
    if (readFailed)
        return -36;
    auto removeIt = [&] {
        if (mainFd >= 0) {
            ::unlink(path.c_str());
            SyncFolder(path);
        }
    };
    // No entry can have been synced before the head: nothing was overwritten.
    uint16_t version = 0;
    if (bytes.size() >= kOldHead && std::memcmp(bytes.data(), kMagic, 4) == 0)
        std::memcpy(&version, &bytes[4], 2);
    if (bytes.size() <= (version == kOldVersion ? kOldHead : kFileHead)) {
        removeIt();
        return 0;
    }
    const UndoContents undo = ReadUndoFile(bytes);
    if (undo.damaged)
        return kDamagedUndoFile;
    if (undo.saved.empty()) {
        // Nothing was overwritten yet, or the flush ended.
        removeIt();
        return 0;
    }
    if (!BelongsToDataFile(mainPath, mainFd, bytes, undo)) {
        // Another file's, or another state's of this one: kept for the user, unused.
        const std::string aside = SetAsideName(path);
        std::error_code ec;
        fs::rename(path, aside, ec);
        if (ec)
            return -36;
        SyncFolder(path);
        result->setAside = aside;
        return 0;
    }
    if (mainFd < 0)
        return -61; // the file needs its bytes put back and cannot be written
    std::map<int32_t, int> fds { { 0, mainFd } };
    std::vector<int> opened;
    int16_t outcome = 0;
    for (size_t i = undo.saved.size(); i-- > 0 && outcome == 0;) {
        const Saved& s = undo.saved[i];
        auto it = fds.find(s.segment);
        if (it == fds.end()) {
            auto name = undo.segments.find(s.segment);
            int sfd = name == undo.segments.end() ? -1 : ::open(name->second.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (sfd < 0) {
                outcome = -43;
                break;
            }
            opened.push_back(sfd);
            it = fds.emplace(s.segment, sfd).first;
        }
        if (!HostWriteAt(it->second, s.position, &bytes[s.at], size_t(s.count)))
            outcome = -36;
    }
    for (const auto& [segment, sfd] : fds)
        if (outcome == 0 && fsync(sfd) != 0)
            outcome = -36;
    for (int sfd : opened)
        ::close(sfd);
    if (outcome != 0)
        return outcome;
    ::unlink(path.c_str());
    SyncFolder(path);
    result->rolledBack = true;
    return 0;
}
