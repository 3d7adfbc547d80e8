#include "engine/database/FlushUndo.h"

#include "host/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
constexpr uint16_t kVersion = 1;
constexpr size_t kFileHead = 6;

// Byte ranges [start, end) of one segment, kept merged.
using Ranges = std::map<int64_t, int64_t>;

struct UndoState {
    std::string path;          // the undo file of the data file being flushed
    int fd = -1;
    int64_t end = 0;           // where the next entry goes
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
        return errno == ENOSPC ? int16_t(-34) : int16_t(-36);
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
    if (sync && Sync(gUndo.fd) != 0) {
        (void)!ftruncate(gUndo.fd, off_t(gUndo.end));
        return -36;
    }
    gUndo.end += int64_t(entry.size());
    return 0;
}

int16_t OpenUndoFile()
{
    if (gUndo.fd >= 0) {
        // Kept from the last flush: still the file beside the data file, unless
        // something removed it meanwhile (then a new one, its name synced).
        struct stat st {};
        if (gUndo.end > int64_t(kFileHead) || (fstat(gUndo.fd, &st) == 0 && st.st_nlink > 0))
            return 0;
        ::close(gUndo.fd);
        gUndo.fd = -1;
    }
    int fd = ::open(gUndo.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ENOSPC ? int16_t(-34) : int16_t(-36);
    uint8_t head[kFileHead];
    std::memcpy(head, kMagic, 4);
    std::memcpy(head + 4, &kVersion, 2);
    gUndo.fd = fd;
    gUndo.end = 0;
    if (int16_t err = Write(fd, head, int32_t(kFileHead), 0); err != 0) {
        ::close(fd);
        gUndo.fd = -1;
        ::unlink(gUndo.path.c_str());
        return err;
    }
    gUndo.end = kFileHead;
    gUndo.named.clear();
    gUndo.saved.clear();
    // The file's name must last as long as what it saves.
    SyncFolder(gUndo.path);
    return 0;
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

int16_t SyncFlushUndo()
{
    if (gUndo.fd >= 0 && Sync(gUndo.fd) != 0)
        return -36;
    return 0;
}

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
    if (gUndo.fd < 0 || gUndo.end <= int64_t(kFileHead))
        return 0;
    // Emptied rather than removed: the file and its name stay for the next flush,
    // which then needs no sync of the folder. An open removes an empty one.
    gUndo.end = kFileHead;
    if (ftruncate(gUndo.fd, off_t(kFileHead)) != 0 || Sync(gUndo.fd) != 0) {
        // What is left there may still put back this flush: the next one starts anew.
        ::close(gUndo.fd);
        gUndo.fd = -1;
        return -36;
    }
    return 0;
}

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
}

int16_t RollBackUnfinishedFlush(const std::string& mainPath, int mainFd, bool* rolledBack)
{
    *rolledBack = false;
    UseFlushUndoFile(mainPath);
    const std::string path = gUndo.path;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? int16_t(0) : int16_t(-36);
    std::vector<uint8_t> bytes;
    {
        // On the heap: an open can run on a process's fiber stack.
        std::vector<uint8_t> buffer(65536);
        int64_t at = 0;
        for (;;) {
            ssize_t n = HostReadAt(fd, at, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
            at += n;
        }
    }
    ::close(fd);
    struct Saved {
        int32_t segment;
        int64_t position;
        size_t at;
        int32_t count;
    };
    std::map<int32_t, std::string> segments;
    std::vector<Saved> saved;
    size_t p = kFileHead;
    bool ours = bytes.size() >= kFileHead && std::memcmp(bytes.data(), kMagic, 4) == 0;
    while (ours && p < bytes.size()) {
        const size_t start = p;
        const uint8_t kind = bytes[p++];
        if (kind == 'S' && p + 4 <= bytes.size()) {
            uint16_t s = 0, n = 0;
            std::memcpy(&s, &bytes[p], 2);
            std::memcpy(&n, &bytes[p + 2], 2);
            p += 4;
            if (p + n + 4 > bytes.size())
                break;
            std::string name(reinterpret_cast<const char*>(&bytes[p]), n);
            p += n;
            uint32_t check = 0;
            std::memcpy(&check, &bytes[p], 4);
            if (check != Fnv(&bytes[start], p - start))
                break;
            p += 4;
            segments[s] = name;
        } else if (kind == 'B' && p + 16 <= bytes.size()) {
            int32_t address = 0, count = 0;
            int64_t position = 0;
            std::memcpy(&address, &bytes[p], 4);
            std::memcpy(&position, &bytes[p + 4], 8);
            std::memcpy(&count, &bytes[p + 12], 4);
            p += 16;
            if (count < 0 || position < 0 || p + size_t(count) + 4 > bytes.size())
                break;
            size_t data = p;
            p += size_t(count);
            uint32_t check = 0;
            std::memcpy(&check, &bytes[p], 4);
            if (check != Fnv(&bytes[start], p - start))
                break;
            p += 4;
            saved.push_back({ address & 0x3F, position, data, count });
        } else {
            break;
        }
    }
    if (saved.empty()) {
        // Nothing was overwritten yet.
        if (mainFd >= 0) {
            ::unlink(path.c_str());
            SyncFolder(path);
        }
        return 0;
    }
    if (mainFd < 0)
        return -61; // the file needs its bytes put back and cannot be written
    std::map<int32_t, int> fds { { 0, mainFd } };
    std::vector<int> opened;
    int16_t result = 0;
    for (size_t i = saved.size(); i-- > 0 && result == 0;) {
        const Saved& s = saved[i];
        auto it = fds.find(s.segment);
        if (it == fds.end()) {
            auto name = segments.find(s.segment);
            int sfd = name == segments.end() ? -1 : ::open(name->second.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (sfd < 0) {
                result = -43;
                break;
            }
            opened.push_back(sfd);
            it = fds.emplace(s.segment, sfd).first;
        }
        if (!HostWriteAt(it->second, s.position, &bytes[s.at], size_t(s.count)))
            result = -36;
    }
    for (const auto& [segment, sfd] : fds)
        if (result == 0 && fsync(sfd) != 0)
            result = -36;
    for (int sfd : opened)
        ::close(sfd);
    if (result != 0)
        return result;
    ::unlink(path.c_str());
    SyncFolder(path);
    *rolledBack = true;
    return 0;
}
