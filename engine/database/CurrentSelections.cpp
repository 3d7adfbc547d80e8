/*
 * Keeps the selected records of each table for each process, in one of three forms: a plain array
 * of 32-bit numbers in a cache block, a bitmap with one bit per record, or a paged list whose
 * pages live in a file and are loaded on demand. SetSize changes the count and, where needed, the
 * form; a plain list the heap cannot hold goes through Spill into a file. Callers set the size
 * first and store the numbers after. Allocating may run PurgeSelections, which writes pages out
 * and shares the single open file gOpen, so OpenFileFor comes before file transfers.
 */
#include "engine/database/CurrentSelections.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/database/DataFile.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "host/Files.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Selections = std::vector<TableSelection>;

// Each vector is made at its full length and not resized afterwards, so a TableSelection pointer
// stays good until its process is released or all selections are dropped.
std::map<int16_t, std::unique_ptr<Selections>>& AllSelections()
{
    static std::map<int16_t, std::unique_ptr<Selections>> all;
    return all;
}

// The one open selection file.
struct OpenFile {
    // -1 means that no file is open; table and process tell whose file it is otherwise.
    int fd = -1;
    int16_t table = 0;
    int16_t process = 0;
} gOpen;

// A storage block in use outside this code; PurgeSelections does not spill the list that owns it.
Handle gHandedOut = nullptr;
constexpr OSErr kIoErr = -36;
int32_t gStashCounter = 0;

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }
// A null or emptied handle counts as 0 bytes, so the bounds checks built on it find no numbers
// there.
int32_t SizeOf(Handle h) { return h == nullptr || *h == nullptr ? 0 : GetCacheHandleSize(h); }
int32_t* Numbers(Handle h) { return reinterpret_cast<int32_t*>(*h); }

// A fresh cache block, zero-filled.
Handle NewBlock(int32_t size)
{
    Handle h = NewCacheHandle(size, kCacheKindSelection);
    if (h != nullptr && size > 0)
        std::memset(*h, 0, size_t(size));
    return h;
}

void Dispose(Handle& h)
{
    if (h != nullptr)
        DisposeCacheHandle(h);
    h = nullptr;
}

bool Resize(Handle h, int32_t size)
{
    // The resize counts as done only when the block really has the new size and no error is
    // recorded.
    SetCacheHandleSize(h, size);
    return SizeOf(h) == size && LastError() == noErr;
}

// The storage of a paged selection is a table of 4-byte slots, each holding a page's handle in its
// 32-bit form. A slot of 0 is a page that is not in memory.
Handle PageAt(const TableSelection& s, int32_t page)
{
    uint32_t v;
    std::memcpy(&v, Bytes(s.storage) + 4 * page, 4);
    return TbHandleFrom32(v);
}

void SetPageAt(TableSelection& s, int32_t page, Handle h)
{
    uint32_t v = h ? TbHandleTo32(h) : 0;
    std::memcpy(Bytes(s.storage) + 4 * page, &v, 4);
}

// This can exceed the pages in use: Spill and AttachSelectionFile make n / kPagePositions + 1
// slots, so a list of exactly kPagePositions numbers has two slots and one page.
int32_t PageSlots(const TableSelection& s) { return SizeOf(s.storage) / 4; }

OSErr ErrnoToOSErr(int e)
{
    switch (e) {
    case EEXIST:
        return dupFNErr;
    case ENOENT:
        return fnfErr;
    case ENOSPC:
        return -34; // disk full
    case EACCES:
    case EPERM:
        return -54;
    default:
        return kIoErr;
    }
}

bool WriteAll(int fd, int64_t offset, const void* bytes, int32_t count)
{
    return count <= 0 || HostWriteAt(fd, offset, bytes, size_t(count));
}

// Reads up to count bytes; the bytes read (-1 on an error).
int32_t ReadSome(int fd, int64_t offset, void* bytes, int32_t count)
{
    return count <= 0 ? 0 : int32_t(HostReadAt(fd, offset, bytes, size_t(count)));
}

const uint8_t kZeros[kPageBytes] = {};

std::string FileName(int16_t table, int16_t process)
{
    // Table 3 of process 5 gives "3$5.sel". The name depends on nothing else, so a table has at
    // most one such file per process in a folder.
    return std::to_string(table) + "$" + std::to_string(process) + ".sel";
}

std::string PathOf(const TableSelection& s, int16_t table, int16_t process)
{
    // An empty folder means that the selection has never had a file.
    return s.folder.empty() ? std::string() : s.folder + "/" + FileName(table, process);
}

OSErr OpenFileFor(int16_t table, int16_t process)
{
    // One descriptor serves all selections. Asking for the file that is already open costs
    // nothing; another one closes it first.
    if (gOpen.fd >= 0 && gOpen.table == table && gOpen.process == process)
        return noErr;
    CloseSelectionFile();
    TableSelection* s = SelectionOfProcess(process, table);
    std::string path = s ? PathOf(*s, table, process) : std::string();
    if (path.empty()) {
        SetLastError(fnfErr);
        return fnfErr;
    }
    // There is no O_CREAT here: the file must exist already, made by Spill or named through
    // AttachSelectionFile. O_NOFOLLOW refuses a symbolic link in its place.
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        OSErr e = ErrnoToOSErr(errno);
        SetLastError(e);
        return e;
    }
    gOpen = {fd, table, process};
    return noErr;
}

// The page's block, read from the file when its slot is empty. A page that cannot be
// read in full keeps zeros where nothing was read, and the error is reported.
Handle LoadPage(TableSelection& s, int16_t table, int16_t process, int32_t page)
{
    if (page < 0 || page >= PageSlots(s))
        return nullptr;
    if (Handle h = PageAt(s, page))
        return h;
    // The block is made before the file is opened, because the allocation may purge and leave
    // gOpen on another selection's file.
    Handle h = NewBlock(kPageBlockBytes);
    if (h == nullptr)
        return nullptr;
    OSErr error = OpenFileFor(table, process);
    if (error == noErr) {
        struct stat st;
        int64_t length = fstat(gOpen.fd, &st) == 0 ? int64_t(st.st_size) : 0;
        // Only the part of the page that lies inside the file is read. Past the end of the file,
        // want is zero or less and the page keeps its zeros.
        int64_t want = std::min<int64_t>(kPageBytes, length - int64_t(page) * kPageBytes);
        if (want > 0 && ReadSome(gOpen.fd, int64_t(page) * kPageBytes, *h, int32_t(want)) < 0)
            SetLastError(kIoErr);
    }
    // The page takes its slot even after an error, so later calls get this block without reading
    // again.
    SetPageAt(s, page, h);
    return h;
}

int32_t DirtyWord(Handle page)
{
    int32_t v;
    // The dirty word follows the kPageBytes of numbers in the block. Transfers move kPageBytes
    // only, so it never reaches the file.
    std::memcpy(&v, Bytes(page) + kPageBytes, 4);
    return v;
}
void SetDirtyWord(Handle page, int32_t v) { std::memcpy(Bytes(page) + kPageBytes, &v, 4); }

// Drops the pages from this index on without writing them. Callers have either stored the dirty
// ones already or no longer want their numbers.
void ReleasePages(TableSelection& s, int32_t from)
{
    for (int32_t p = std::max(0, from); p < PageSlots(s); ++p) {
        Handle h = PageAt(s, p);
        if (h != nullptr) {
            SetPageAt(s, p, nullptr);
            DisposeCacheHandle(h);
        }
    }
}

std::string TemporaryFolder()
{
    std::string folder = GetTemporaryFolder();
    if (folder.empty())
        SetLastError(-120); // no such folder
    return folder;
}

void DeleteFileOf(TableSelection& s, int16_t table, int16_t process)
{
    // Closed first, because gOpen would otherwise still match this table and process after the
    // file is gone.
    if (gOpen.fd >= 0 && gOpen.table == table && gOpen.process == process)
        CloseSelectionFile();
    std::string path = PathOf(s, table, process);
    if (!path.empty())
        unlink(path.c_str());
}

// Empties a selection of any form back to an empty list.
void MakeEmpty(TableSelection& s, int16_t table, int16_t process)
{
    // A plain list passes through unchanged and keeps its block. The count is not touched here;
    // SetSize sets it afterwards.
    if (s.paged) {
        DeleteFileOf(s, table, process);
        ReleasePages(s, 0);
        Dispose(s.storage);
        s.storage = NewBlock(0);
        s.paged = 0;
    } else if (s.bitmap) {
        Dispose(s.storage);
        s.storage = NewBlock(4);
        s.bitmap = 0;
        s.leadingRun = -1;
    }
}

// Turns a plain list into a paged one with room for n numbers; a negative n means the present
// count. The count itself stays as it is, and until the file and the page table both exist the
// plain block is left alone, so a failure loses nothing.
OSErr Spill(TableSelection& s, int16_t table, int16_t process, int32_t n)
{
    if (s.paged || s.bitmap)
        return OSErr(paramErr);
    if (n < 0)
        n = s.count;
    CloseSelectionFile();
    std::string folder = TemporaryFolder();
    if (folder.empty())
        return LastError();
    std::string path = folder + "/" + FileName(table, process);
    // O_EXCL makes an existing file of this name an error, dupFNErr, so its contents are never
    // overwritten. Only the owner can read or write the new file.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        OSErr e = ErrnoToOSErr(errno);
        SetLastError(e);
        return e;
    }
    int64_t held = std::max(s.count, n);
    // The numbers are rounded up to 512 bytes, then one page and the tail are added. For 200
    // numbers, 800 bytes become 1024 before the additions.
    int64_t length = (4 * held + 511) / 512 * 512 + kPageBytes + kSelectionFileTail;
    // Growth spills before the new numbers exist, so only those that the old block really holds
    // are copied.
    int32_t count = std::min(s.count, SizeOf(s.storage) / 4);
    bool ok = ftruncate(fd, off_t(length)) == 0 && (count == 0 || WriteAll(fd, 0, *s.storage, 4 * count));
    // The zeros after the numbers are already there: the file was set to its length.
    if (!ok) {
        // The error is taken before close and unlink, which may change errno.
        OSErr e = ErrnoToOSErr(errno);
        close(fd);
        unlink(path.c_str());
        SetLastError(e);
        return e;
    }
    HostWriteAfpInfo(path, kSelectionFileType, kApplicationCreator);
    // The slots start at zero, so each page is read from the file when it is first needed.
    Handle table32 = NewBlock(4 * (n / kPagePositions + 1));
    if (table32 == nullptr) {
        close(fd);
        unlink(path.c_str());
        SetLastError(memFullErr);
        return memFullErr;
    }
    s.folder = folder;
    CloseSelectionFile(); // a purge for the page table may have opened another
    gOpen = {fd, table, process};
    Dispose(s.storage);
    s.storage = table32;
    s.paged = 1;
    // The failed resize that leads here may have recorded an error; the list now stands, so it is
    // cleared.
    SetLastError(noErr);
    return noErr;
}

// On failure the old count stays and nothing is returned: callers compare the count with the size
// they asked for. Numbers past the old count of a plain list are not set here; the caller stores
// them.
void SetSize(TableSelection& s, int16_t table, int16_t process, int32_t n)
{
    if (n < 0)
        return;
    if (s.storage == nullptr && (s.storage = NewBlock(0)) == nullptr)
        return;
    // Keeps PurgeSelections away from this selection while the allocations below may call it.
    s.busy = 1;
    ++s.changeCounter;
    int32_t newCount = n;
    if (s.bitmap) {
        // A bitmap only has to be long enough for the table's present records. The caller sets the
        // bits and the count is taken as given.
        if (n > 0) {
            if (!ResizeRecordBitmap(s.storage, RecordBitmapBound(table)))
                newCount = s.count;
        } else {
            MakeEmpty(s, table, process);
        }
    } else if (s.paged) {
        // These are the page indexes of the last number before and after. Growing inside the same
        // page, or shrinking to a size above 0, changes the count alone; going from kPagePositions
        // numbers to one more moves the last page from 0 to 1 and makes one page.
        int32_t oldLast = (s.count - 1) / kPagePositions;
        int32_t newLast = (n - 1) / kPagePositions;
        if (n == 0) {
            MakeEmpty(s, table, process);
        } else if (newLast > oldLast) {
            int32_t slots = PageSlots(s);
            bool ok = OpenFileFor(table, process) == noErr;
            if (ok && newLast + 1 > slots) {
                ok = Resize(s.storage, 4 * (newLast + 1));
                // New slots must be zero, since PageAt would take leftover bytes for a page
                // handle.
                if (ok)
                    std::memset(Bytes(s.storage) + 4 * slots, 0, size_t(4 * (newLast + 1 - slots)));
            }
            int32_t made = oldLast + 1;
            for (; ok && made <= newLast; ++made) {
                // A page past the old end can still be in memory from when the list was longer. It
                // is zeroed whole, which also clears its dirty word.
                Handle page = PageAt(s, made);
                if (page == nullptr) {
                    page = NewBlock(kPageBlockBytes);
                    if (page == nullptr) {
                        ok = false;
                        break;
                    }
                    SetPageAt(s, made, page);
                } else {
                    std::memset(*page, 0, kPageBlockBytes);
                }
                // The file is opened anew for each page, because the allocation above may have
                // purged and switched files. Writing zeros makes the file agree with the clean
                // page in memory.
                ok = OpenFileFor(table, process) == noErr &&
                     WriteAll(gOpen.fd, int64_t(made) * kPageBytes, kZeros, kPageBytes);
                if (!ok)
                    SetLastError(kIoErr);
            }
            // The file ends with the tail, which moves behind the new last page.
            if (ok)
                ok = WriteAll(gOpen.fd, int64_t(newLast + 1) * kPageBytes, kZeros, kSelectionFileTail);
            if (!ok) {
                if (LastError() == noErr)
                    SetLastError(kIoErr);
                // The pages made so far go, and the selection keeps its old count.
                ReleasePages(s, oldLast + 1);
                newCount = s.count;
            }
        }
    } else if (n == 1) {
        // A single record gets a small block of its own in place of one that may be far larger,
        // and the first number is carried over. If there is no room for the new block, the old one
        // is resized instead.
        int32_t first = SizeOf(s.storage) >= 4 ? Numbers(s.storage)[0] : 0;
        Handle h = NewBlock(8);
        if (h != nullptr) {
            Numbers(h)[0] = first;
            Dispose(s.storage);
            s.storage = h;
        } else if (!Resize(s.storage, 8)) {
            newCount = s.count;
        }
    } else if (n > 1) {
        // Rounds up to 512 bytes with at least one spare number: 127 numbers take 512 bytes, 128
        // take 1024. The sum is done in 64 bits because 4 * n can pass the 32-bit range; a size
        // beyond that range goes to the file.
        int64_t bytes = (4 * int64_t(n) + 512) / 512 * 512;
        bool grown = bytes <= INT32_MAX && Resize(s.storage, int32_t(bytes));
        if (!grown && Spill(s, table, process, n) != noErr)
            newCount = s.count;
    }
    s.count = newCount;
    s.busy = 0;
}

Selections& MakeSelections(int16_t process)
{
    // Made on first use, with an empty block for each table. A block the heap could not give stays
    // null, and AllocateProcessSelections or SetSize tries again.
    std::unique_ptr<Selections>& slot = AllSelections()[process];
    if (!slot) {
        slot = std::make_unique<Selections>(size_t(kSelectionTables));
        for (TableSelection& s : *slot)
            s.storage = NewBlock(0);
    }
    return *slot;
}

// Changes the caller's bitmap itself. For a deleted record 10, byte 1 is masked with 0xFB, which
// clears bit 2.
void ClearBitsOfTransactionDeletes(Handle bitmap, int16_t table)
{
    int32_t bound = std::min<int64_t>(RecordBitmapBound(table), 8 * int64_t(SizeOf(bitmap)));
    for (int32_t r = FindNextRecordInSet(bitmap, 0, table); r >= 0 && r < bound;
         r = FindNextRecordInSet(bitmap, r + 1, table)) {
        if (ReadTransactionImage(-r, table) == kSlotDeleted)
            Bytes(bitmap)[r / 8] &= uint8_t(~(1u << (r % 8)));
    }
}

// The numbers of the set bits of bytes [from, to) of a bitmap bounded by `bound`,
// into out (at most `room` of them); the numbers written.
int32_t Extract(const uint8_t* bits, int32_t bound, int32_t* cursor, int32_t* out, int32_t room)
{
    // The cursor is the next bit to look at and outlives the call, so SelectionFromSet can fill
    // one page per call and go on where the last one stopped.
    int32_t n = 0;
    int32_t bytes = (bound + 7) / 8;
    while (n < room && *cursor < bound) {
        int32_t r = *cursor;
        // A word at a time where 64 bits lie whole below the bound: a query's scattered
        // records leave few bytes empty or full.
        if (r % 64 == 0 && r + 64 <= bound && r / 8 + 8 <= bytes) {
            uint64_t w = LoadBitmapWord(bits + r / 8);
            // Each round takes the lowest set bit and clears it: bits 3 and 40 of the word at 128
            // give records 131 and 168. When the room runs out inside the word, the cursor stands
            // just after the last record taken.
            for (; w != 0 && n < room; w &= w - 1) {
                const int32_t at = r + __builtin_ctzll(w);
                out[n++] = at;
                *cursor = at + 1;
            }
            if (w == 0)
                *cursor = r + 64;
            continue;
        }
        // Single bits are handled where the cursor is not on a word boundary, as after a full
        // page, and in the last bits before the bound.
        uint8_t b = bits[r / 8];
        if (b & (1u << (r % 8)))
            out[n++] = r;
        ++*cursor;
    }
    return n;
}

} // namespace

TableSelection* SelectionOfProcess(int16_t process, int16_t table)
{
    // Tables count from 1, the vector from 0. An unknown process gets its selections made here.
    if (table < 1 || table > kSelectionTables)
        return nullptr;
    return &MakeSelections(process)[size_t(table - 1)];
}

TableSelection* SelectionOf(int16_t table) { return SelectionOfProcess(CurrentProcessNumber(), table); }

bool AllocateProcessSelections(int16_t process)
{
    bool made = true;
    for (TableSelection& s : MakeSelections(process)) {
        if (s.storage == nullptr)
            s.storage = NewBlock(0);
        made = made && s.storage != nullptr;
    }
    return made;
}

// Positions count from 0. The result is -1 for a position outside the selection, a page that
// cannot be had, or a number the block is too short to hold.
int32_t SelectedRecordNumber(int32_t position, int16_t table)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || position < 0 || position >= s->count)
        return -1;
    if (s->paged) {
        Handle page = LoadPage(*s, table, CurrentProcessNumber(), position / kPagePositions);
        return page ? Numbers(page)[position % kPagePositions] : -1;
    }
    if (s->bitmap) {
        // The first leadingRun records are all selected, so position and record number agree
        // there. With a run of 100, position 40 is record 40, and position 105 is the sixth set
        // bit from bit 100 on.
        if (s->leadingRun > 0 && position < s->leadingRun)
            return position;
        int32_t from = std::max(0, s->leadingRun);
        return NthSetBit(Bytes(s->storage), 8 * SizeOf(s->storage), from, position - from + 1);
    }
    return position < SizeOf(s->storage) / 4 ? Numbers(s->storage)[position] : -1;
}

bool SetSelectedRecordNumber(int32_t position, int16_t table, int32_t record)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return false;
    // A bitmap has no positions: the record is added to the set, whatever the position, and
    // nothing is taken out. The count stays as SetSelectionSize left it, and leadingRun still
    // holds because setting a bit cannot break a run.
    if (s->bitmap) {
        if (record < 0 || int64_t(record) >= 8 * int64_t(SizeOf(s->storage)))
            return false;
        Bytes(s->storage)[record / 8] |= uint8_t(1u << (record % 8));
        return true;
    }
    if (position < 0 || position >= s->count)
        return false;
    if (s->paged) {
        Handle page = LoadPage(*s, table, CurrentProcessNumber(), position / kPagePositions);
        if (page == nullptr)
            return false;
        Numbers(page)[position % kPagePositions] = record;
        // Marks the page so that PurgeSelections and DetachSelectionFile write it before it is
        // dropped.
        SetDirtyWord(page, 1);
        return true;
    }
    if (position >= SizeOf(s->storage) / 4)
        return false;
    Numbers(s->storage)[position] = record;
    return true;
}

void SetSelectionSize(int16_t table, int32_t n)
{
    int16_t process = CurrentProcessNumber();
    // Table 0 stands for all tables of the current process, which are emptied whatever n is.
    if (table == 0) {
        for (int16_t t = 1; t <= kSelectionTables; ++t)
            SetSize(*SelectionOfProcess(process, t), t, process, 0);
        return;
    }
    if (TableSelection* s = SelectionOfProcess(process, table))
        SetSize(*s, table, process, n);
}

void TruncateSelection(int16_t table, int32_t n)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return;
    // The position goes back to the start even when there is nothing to cut.
    s->position = 0;
    if (n >= s->count)
        return;
    if (n <= 0) {
        SetSelectionSize(table, 0);
        return;
    }
    if (s->bitmap) {
        int32_t bits = 8 * SizeOf(s->storage);
        // Finds the n-th selected record and clears the bits after it. With records 2, 5 and 9 and
        // n = 2, last is 5 and bit 9 is cleared.
        int32_t last = NthSetBit(Bytes(s->storage), bits, 0, n);
        for (int32_t r = last + 1; last >= 0 && r < bits; ++r)
            Bytes(s->storage)[r / 8] &= uint8_t(~(1u << (r % 8)));
    } else if (s->paged) {
        // The page holding position n - 1 stays; later ones are dropped unwritten, and the file
        // keeps its length.
        ReleasePages(*s, (n - 1) / kPagePositions + 1);
    } else {
        // Gives the same sizes as the growth in SetSize, such as 1024 bytes for 128 numbers. The
        // result is not checked, since a block that stays larger still holds the first n.
        Resize(s->storage, int32_t((4 * int64_t(n) + 515) / 512 * 512));
    }
    s->count = n;
    ++s->changeCounter;
}

void SelectSingleRecord(int16_t table, int32_t record)
{
    // Emptying first turns a bitmap or paged selection back into a plain list. Without it, a
    // bitmap would only gain one more bit.
    SetSelectionSize(table, 0);
    SetSelectionSize(table, 1);
    SetSelectedRecordNumber(0, table, record);
}

// Gives one number per position, with -1 where one cannot be read, so indexes match positions. A
// bitmap yields its records in ascending order.
std::vector<int32_t> SelectionRecords(int16_t table)
{
    std::vector<int32_t> records;
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || s->count <= 0)
        return records;
    records.reserve(size_t(s->count));
    if (s->bitmap) {
        // One pass over the bits rather than a search per position.
        int32_t bound = 8 * SizeOf(s->storage);
        const uint8_t* bits = Bytes(s->storage);
        for (int32_t r = 0; r < bound && int32_t(records.size()) < s->count; ++r)
            if (bits[r / 8] & (1u << (r % 8)))
                records.push_back(r);
        return records;
    }
    if (s->paged) {
        // A page at a time, as SelectedRecordNumber gives each position.
        int16_t process = CurrentProcessNumber();
        for (int32_t i = 0; i < s->count;) {
            int32_t end = std::min(s->count, (i / kPagePositions + 1) * kPagePositions);
            Handle page = LoadPage(*s, table, process, i / kPagePositions);
            for (; i < end; ++i)
                records.push_back(page ? Numbers(page)[i % kPagePositions] : -1);
        }
        return records;
    }
    int32_t stored = SizeOf(s->storage) / 4;
    for (int32_t i = 0; i < s->count; ++i)
        records.push_back(i < stored ? Numbers(s->storage)[i] : -1);
    return records;
}

std::vector<int32_t> SelectionRecordsRange(int16_t table, int32_t first, int32_t count)
{
    std::vector<int32_t> records;
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || first < 0 || count <= 0 || first >= s->count)
        return records;
    // Added in 64 bits, so a large count cannot overflow; the range is cut at the end of the
    // selection.
    const int32_t end = int32_t(std::min<int64_t>(s->count, int64_t(first) + count));
    records.reserve(size_t(end - first));
    if (s->bitmap) {
        // Whole bytes are skipped by their count of bits up to the first position.
        const int32_t bytes = SizeOf(s->storage);
        const uint8_t* bits = Bytes(s->storage);
        // Here seen is the number of selected records before the current byte. With 3, 8 and 2
        // bits in the first bytes and first = 9, the loop stops at byte 1 with seen = 3, and the
        // next loop counts on from there.
        int32_t seen = 0, byte = 0;
        for (; byte < bytes; ++byte) {
            const int32_t n = std::popcount(unsigned(bits[byte]));
            if (seen + n > first)
                break;
            seen += n;
        }
        for (int32_t r = byte * 8; r < 8 * bytes && seen < end; ++r)
            if (bits[r / 8] & (1u << (r % 8))) {
                if (seen >= first)
                    records.push_back(r);
                ++seen;
            }
        return records;
    }
    if (s->paged) {
        int16_t process = CurrentProcessNumber();
        for (int32_t i = first; i < end;) {
            const int32_t pageEnd = std::min(end, (i / kPagePositions + 1) * kPagePositions);
            Handle page = LoadPage(*s, table, process, i / kPagePositions);
            for (; i < pageEnd; ++i)
                records.push_back(page ? Numbers(page)[i % kPagePositions] : -1);
        }
        return records;
    }
    const int32_t stored = SizeOf(s->storage) / 4;
    for (int32_t i = first; i < end; ++i)
        records.push_back(i < stored ? Numbers(s->storage)[i] : -1);
    return records;
}

bool SetSelectionRecords(int16_t table, const std::vector<int32_t>& records)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return false;
    // Emptying first leaves a plain list, so after the second call the selection is either plain
    // or, if the heap was short, paged. That is why testing paged alone is enough before the copy.
    SetSelectionSize(table, 0);
    int32_t n = int32_t(records.size());
    SetSelectionSize(table, n);
    if (s->count != n) {
        SetSelectionSize(table, 0);
        return false;
    }
    if (!s->paged && n > 0) {
        std::memcpy(*s->storage, records.data(), 4 * size_t(n));
        return true;
    }
    // A paged list is filled number by number, which loads and marks its pages. If one cannot be
    // stored, the selection is left empty, not half filled.
    for (int32_t i = 0; i < n; ++i)
        if (!SetSelectedRecordNumber(i, table, records[size_t(i)])) {
            SetSelectionSize(table, 0);
            return false;
        }
    return true;
}

std::vector<int32_t> AllRecordNumbers(int16_t table)
{
    std::vector<int32_t> records;
    if (gEngineDataFile.StoredRecords) {
        gEngineDataFile.StoredRecords(table, records);
    } else {
        // Without the StoredRecords hook each slot is asked for its address; only a positive
        // address without an error counts as a stored record.
        int32_t slots = gEngineDataFile.RecordSlotCount(table);
        for (int32_t r = 0; r < slots; ++r) {
            int32_t size = 0;
            int16_t error = 0;
            if (gEngineDataFile.ReadRecordAddress(r, table, &size, &error) > 0 && error == 0)
                records.push_back(r);
        }
    }
    // Inside a transaction the records it deleted go and those it created follow the
    // stored ones (a slot is only looked at, never read back from the file).
    if (InTransaction()) {
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [table](int32_t r) {
                                         return ReadTransactionImage(-r, table) == kSlotDeleted;
                                     }),
                      records.end());
        // Records created in the transaction are numbered upward from kFirstTransactionRecord.
        // Slots that are empty or marked deleted are left out.
        const int32_t created = TransactionRecordCount(table);
        for (int32_t i = 0; i < created; ++i) {
            const int32_t n = kFirstTransactionRecord + i;
            const uint64_t slot = ReadTransactionImage(-n, table);
            if (slot != 0 && slot != kSlotDeleted)
                records.push_back(n);
        }
    }
    return records;
}

void SelectAllRecords(int16_t table)
{
    SetSelectionRecords(table, AllRecordNumbers(table));
}

void SelectionFromSet(Handle bitmap, int16_t table)
{
    // A table number raised by 1024 asks for the records the transaction deleted to be taken out
    // of the set first: 1027 means table 3 with that step. The caller's bitmap is changed by it.
    if (table > 1024) {
        table = int16_t(table - 1024);
        if (bitmap != nullptr && InTransaction())
            ClearBitsOfTransactionDeletes(bitmap, table);
    }
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return;
    SetSelectionSize(table, 0);
    int32_t count = CountRecordsInSet(bitmap, table);
    if (count == 0)
        return;
    SetSelectionSize(table, count);
    if (s->count != count)
        return;
    // Bits are read only where both the table's bound and the block reach.
    int32_t bound = std::min<int64_t>(RecordBitmapBound(table), 8 * int64_t(SizeOf(bitmap)));
    int32_t cursor = 0;
    if (!s->paged) {
        Extract(Bytes(bitmap), bound, &cursor, Numbers(s->storage), count);
        return;
    }
    // Pages go through one scratch block straight into the file. The slots are still empty after
    // the spill, so LoadPage later reads what is written here.
    Handle scratch = NewBlock(kPageBlockBytes);
    if (scratch == nullptr)
        return;
    int16_t process = CurrentProcessNumber();
    for (int32_t page = 0; page * kPagePositions < count; ++page) {
        int32_t room = std::min(kPagePositions, count - page * kPagePositions);
        std::memset(*scratch, 0, kPageBlockBytes);
        Extract(Bytes(bitmap), bound, &cursor, Numbers(scratch), room);
        // Other processes may run during the yield and open files of their own, so the file is
        // opened again after it.
        gEngineLater.YieldIfSliceOver();
        if (OpenFileFor(table, process) != noErr ||
            !WriteAll(gOpen.fd, int64_t(page) * kPageBytes, *scratch, kPageBytes)) {
            if (LastError() == noErr)
                SetLastError(kIoErr);
            break;
        }
    }
    DisposeCacheHandle(scratch);
}

void AddTransactionRecordsFromSet(Handle bitmap, int16_t table)
{
    if (!InTransaction() || bitmap == nullptr)
        return;
    // The negative table number searches the transaction's own records; index i in that part of
    // the set is record kTemporaryRecordBase + i.
    for (int32_t i = FindNextRecordInSet(bitmap, 0, int16_t(-table)); i >= 0;
         i = FindNextRecordInSet(bitmap, i + 1, int16_t(-table))) {
        int32_t number = kTemporaryRecordBase + i;
        uint64_t slot = ReadTransactionImage(-number, table);
        if (slot == 0 || slot == kSlotDeleted)
            continue;
        TableSelection* s = SelectionOf(table);
        int32_t before = s->count;
        SetSelectionSize(table, before + 1);
        // When the selection cannot grow, the work stops and the records already added stay.
        if (s->count != before + 1)
            return;
        SetSelectedRecordNumber(before, table, number);
    }
}

// On true the selection owns the bitmap; on false it remains the caller's.
bool InstallBitmapSelection(int16_t table, Handle bitmap)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || bitmap == nullptr)
        return false;
    // Must come before the storage is replaced: it frees the pages and deletes the file of a paged
    // selection, which disposing of the slot table alone would leave behind.
    SetSelectionSize(table, 0);
    int32_t count = CountRecordsInSet(bitmap, table);
    Dispose(s->storage);
    s->storage = bitmap;
    s->bitmap = 1;
    s->leadingRun = LeadingRun(Bytes(bitmap), SizeOf(bitmap));
    s->count = count;
    s->position = 0;
    ++s->changeCounter;
    return true;
}

int32_t StashSelection(int16_t table)
{
    int32_t n = ++gStashCounter;
    std::string name = std::to_string(n) + "zzsel";
    // The name is passed as a Pascal string: for n = 12 it is "12zzsel" behind a length byte of 7.
    // The number returned is all that RestoreStashedSelection needs to build the same name.
    uint8_t p[32] = {uint8_t(name.size())};
    std::memcpy(p + 1, name.data(), name.size());
    gSelectionNamed.CutNamedSelection(table, p);
    return n;
}

void RestoreStashedSelection(int32_t n)
{
    std::string name = std::to_string(n) + "zzsel";
    uint8_t p[32] = {uint8_t(name.size())};
    std::memcpy(p + 1, name.data(), name.size());
    gSelectionNamed.UseNamedSelection(p);
}

// Gives the selection's file to the caller and leaves an empty list. The selection is changed only
// after the writes and the allocation have succeeded, so an error leaves it paged with its
// numbers.
OSErr DetachSelectionFile(int16_t table, std::string* folder, std::string* fileName)
{
    int16_t process = CurrentProcessNumber();
    TableSelection* s = SelectionOfProcess(process, table);
    if (s == nullptr || !s->paged)
        return paramErr;
    for (int32_t p = 0; p < PageSlots(*s); ++p) {
        Handle page = PageAt(*s, p);
        // A page that is not in memory, or not changed since, already stands in the file.
        if (page == nullptr || DirtyWord(page) == 0)
            continue;
        if (OpenFileFor(table, process) != noErr ||
            !WriteAll(gOpen.fd, int64_t(p) * kPageBytes, *page, kPageBytes)) {
            if (LastError() == noErr)
                SetLastError(kIoErr);
            return LastError();
        }
        SetDirtyWord(page, 0);
    }
    if (gOpen.fd >= 0 && gOpen.table == table && gOpen.process == process) {
        if (fsync(gOpen.fd) != 0) {
            SetLastError(kIoErr);
            return kIoErr;
        }
        CloseSelectionFile();
    }
    // Made before anything is given up, because this allocation can still fail.
    Handle empty = NewBlock(4);
    if (empty == nullptr) {
        SetLastError(memFullErr);
        return memFullErr;
    }
    *folder = s->folder;
    *fileName = FileName(table, process);
    // The pages can go since the file now holds their numbers. MakeEmpty would not do here: it
    // deletes the file the caller is about to take.
    ReleasePages(*s, 0);
    Dispose(s->storage);
    s->storage = empty;
    s->paged = 0;
    s->bitmap = 0;
    s->count = 0;
    s->position = 0;
    s->leadingRun = -1;
    return noErr;
}

// The block passes to the caller, who must dispose of it. The count and the bitmap flag are reset
// here, so a caller that needs them reads them first. A paged selection gives null, its numbers
// being in a file.
Handle DetachSelectionStorage(int16_t table)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || s->paged)
        return nullptr;
    Handle empty = NewBlock(4);
    if (empty == nullptr) {
        SetLastError(memFullErr);
        return nullptr;
    }
    Handle taken = s->storage;
    s->storage = empty;
    s->paged = 0;
    s->bitmap = 0;
    s->count = 0;
    s->position = 0;
    s->leadingRun = -1;
    return taken;
}

std::string SelectionFileName(int16_t table, int16_t process) { return FileName(table, process); }

// The numbers are not read here, and the count is taken as given. The file must bear the name
// FileName gives for this table and the current process, since later page loads build the path
// from it.
bool AttachSelectionFile(int16_t table, const std::string& folder, int32_t count)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || count < 0)
        return false;
    // If the selection is still paged, this deletes its present file, which carries the same file
    // name.
    SetSelectionSize(table, 0);
    Handle pages = NewBlock(4 * (count / kPagePositions + 1));
    if (pages == nullptr) {
        SetLastError(memFullErr);
        return false;
    }
    Dispose(s->storage);
    s->storage = pages;
    s->folder = folder;
    s->paged = 1;
    s->bitmap = 0;
    s->count = count;
    s->position = 0;
    s->leadingRun = -1;
    return true;
}

bool InstallSelectionStorage(int16_t table, Handle storage, bool bitmap, int32_t count)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || storage == nullptr)
        return false;
    SetSelectionSize(table, 0);
    Dispose(s->storage);
    s->storage = storage;
    s->paged = 0;
    s->bitmap = bitmap ? 1 : 0;
    // A bitmap's count comes from its bits. A plain list's count is cut to what the block holds:
    // 512 bytes and a count of 200 give 128.
    s->count = bitmap ? CountRecordsInSet(storage, table) : std::min(count, SizeOf(storage) / 4);
    s->leadingRun = bitmap ? LeadingRun(Bytes(storage), SizeOf(storage)) : -1;
    s->position = 0;
    return true;
}

std::string SelectionFilePath(int16_t table, int16_t process)
{
    TableSelection* s = SelectionOfProcess(process, table);
    return s ? PathOf(*s, table, process) : std::string();
}

OSErr OpenSelectionFile(int16_t table, int16_t process) { return OpenFileFor(table, process); }

void CloseSelectionFile()
{
    if (gOpen.fd >= 0)
        close(gOpen.fd);
    // Puts fd back to -1, so closing twice does no harm.
    gOpen = {};
}

OSErr SpillSelectionToFile(int16_t table, int32_t n)
{
    int16_t process = CurrentProcessNumber();
    TableSelection* s = SelectionOfProcess(process, table);
    return s ? Spill(*s, table, process, n) : OSErr(paramErr);
}

// Frees cache memory until at least the wanted bytes are gone, and returns how many went. For each
// process, pages of paged lists go first, since clean ones cost no writing; then long plain lists
// are spilled into files.
int32_t PurgeSelections(int32_t wanted)
{
    int32_t freed = 0;
    auto enough = [&] { return freed >= wanted; };
    for (auto& [process, selections] : AllSelections()) {
        for (int16_t t = 1; t <= kSelectionTables && !enough(); ++t) {
            TableSelection& s = (*selections)[size_t(t - 1)];
            // A busy selection is in the middle of SetSize, whose allocation may be what called
            // this.
            if (!s.paged || s.busy)
                continue;
            for (int32_t p = 0; p < PageSlots(s) && !enough(); ++p) {
                Handle page = PageAt(s, p);
                if (page == nullptr)
                    continue;
                if (DirtyWord(page) != 0 && (OpenFileFor(t, process) != noErr ||
                                             !WriteAll(gOpen.fd, int64_t(p) * kPageBytes, *page, kPageBytes)))
                    continue; // kept: its numbers exist nowhere else
                freed += kPageBlockBytes + kCacheBlockHeaderSize;
                SetPageAt(s, p, nullptr);
                DisposeCacheHandle(page);
            }
        }
        for (int16_t t = 1; t <= kSelectionTables && !enough(); ++t) {
            TableSelection& s = (*selections)[size_t(t - 1)];
            // Bitmaps cannot be spilled, lists of a page or less are not worth a file, and the
            // handed-out block is in use elsewhere.
            if (s.paged || s.bitmap || s.busy || s.count <= kPagePositions || s.storage == gHandedOut)
                continue;
            int32_t bytes = SizeOf(s.storage);
            // Spill sets the last error either way. It is put back so that the purge does not
            // alter what the interrupted code finds.
            OSErr saved = LastError();
            if (Spill(s, t, process, -1) == noErr)
                freed += bytes - SizeOf(s.storage);
            SetLastError(saved);
        }
        if (enough())
            break;
    }
    return freed;
}

void SetHandedOutSelectionStorage(Handle storage) { gHandedOut = storage; }

void ReleaseProcessSelections(int16_t process)
{
    auto it = AllSelections().find(process);
    if (it == AllSelections().end())
        return;
    for (int16_t t = 1; t <= kSelectionTables; ++t) {
        TableSelection& s = (*it->second)[size_t(t - 1)];
        // Deletes the file and pages of a paged selection. The process is passed on because the
        // one ending need not be the current one.
        SetSize(s, t, process, 0);
        Dispose(s.storage);
    }
    AllSelections().erase(it);
}

// Frees the blocks directly, because emptying through SetSize would allocate new ones for the
// paged and bitmap selections.
void DropAllSelections()
{
    CloseSelectionFile();
    for (auto& [process, selections] : AllSelections())
        for (int16_t t = 1; t <= kSelectionTables; ++t) {
            TableSelection& s = (*selections)[size_t(t - 1)];
            if (s.paged) {
                DeleteFileOf(s, t, process);
                ReleasePages(s, 0);
            }
            Dispose(s.storage);
        }
    AllSelections().clear();
    gHandedOut = nullptr;
}

void StartCurrentSelections()
{
    gEngineDurability.PurgeSelections = PurgeSelections;
    gEngineDurability.EmptySelection = [](int16_t table) { SetSelectionSize(table, 0); };
    RegisterProcessEndSlot("selections", ReleaseProcessSelections);
}

void TableSelectionCacheUsage(int16_t table, CacheUsage& out)
{
    if (table < 1 || table > kSelectionTables)
        return;
    // Walks the selections that exist; SelectionOfProcess would create missing ones and so change
    // the usage being measured.
    for (auto& [process, selections] : AllSelections()) {
        if (!selections)
            continue;
        const TableSelection& s = (*selections)[size_t(table - 1)];
        if (s.storage == nullptr)
            continue;
        out.Add(s.storage);
        if (!s.paged)
            continue;
        const int32_t pages = SizeOf(s.storage) / 4;
        for (int32_t p = 0; p < pages; ++p)
            out.Add(PageAt(s, p));
    }
}
