// Allocation units, record addresses and index page addresses of the open data file.
#include "engine/database/DataFile.h"

#include "engine/database/DataFileInternal.h"
#include "engine/database/DatabasePreferences.h"
#include "engine/database/FlushUndo.h"
#include "engine/records/CachePurge.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "support/services/DataFileServices.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace datafile;

namespace {

// Units are numbered from the low bit of byte 0 upwards, so unit 10 is bit 2 of byte 1. A set bit
// means used. The caller gives a bit inside the page, as there is no range check here.
bool UnitUsed(const BitmapPage& p, int32_t bit) { return (p.bits[bit / 8] >> (bit % 8)) & 1; }

// The free units of the 64 at unit 64 * word of a page: bit i is unit 64 * word + i.
uint64_t FreeWord(const BitmapPage& p, int32_t word)
{
    uint64_t used = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&used, p.bits + word * 8, 8);
    } else {
        // Going from byte 7 down to byte 0 puts byte 0 in the lowest bits, which is what the plain
        // copy gives on a little-endian machine. Bit i of the word then stands for the same unit
        // on both.
        for (int32_t k = 7; k >= 0; --k)
            used = (used << 8) | p.bits[word * 8 + k];
    }
    return ~used;
}

// The longest run of free bits inside a word that has a used one.
int32_t LongestRunIn(uint64_t free)
{
    // Each round takes the lowest run that is left and clears everything up to its end. For the
    // bits 01110110 it first finds 2 units at bit 1, then 3 at bit 4, and gives 3.
    int32_t best = 0;
    while (free != 0) {
        int32_t at = std::countr_zero(free);
        int32_t length = std::countr_one(free >> at);
        best = std::max(best, length);
        // A run that reaches the top of the word is the last one. Without this exit the mask below
        // would be shifted by 64 places, which the language leaves undefined.
        if (at + length >= 64)
            break;
        free &= ~uint64_t(0) << (at + length);
    }
    return best;
}

// A run may cross words, so the free units at the top of one word are carried in run and joined to
// the low free units of the next. If a word ends with 10 free units, the next is wholly free and
// the one after starts with 5, the result is 10 + 64 + 5 = 79. The result is capped at 4,096.
int16_t LongestFreeRun(const BitmapPage& p)
{
    int32_t best = 0, run = 0;
    for (int32_t w = 0; w < kUnitsPerBitmapPage / 64; ++w) {
        uint64_t free = FreeWord(p, w);
        if (free == ~uint64_t(0)) {
            run += 64;
        } else {
            best = std::max({ best, run + std::countr_one(free), LongestRunIn(free) });
            run = std::countl_one(free);
        }
        best = std::max(best, run);
    }
    return int16_t(std::min(best, 4096));
}

// The first bit at which `need` (1 to 64) free bits start inside the word, or -1.
int32_t RunStartIn(uint64_t free, int32_t need)
{
    // Bit i of starts stays set as long as `have` free units begin at i, and each step lengthens
    // that run by up to its own length. For need = 5 the shifts are 1, 2 and 1, so `have` goes 1,
    // 2, 4, 5. The shift is cut to what is still missing, so no start is lost by asking for more
    // than need.
    uint64_t starts = free;
    for (int32_t have = 1; have < need && starts != 0;) {
        int32_t shift = std::min(have, need - have);
        starts &= starts >> shift;
        have += shift;
    }
    // A start whose run would pass the word's top is not one: the shifts brought in
    // zeros, so those bits are already clear.
    return starts == 0 ? -1 : std::countr_zero(starts);
}

void Raise59(int16_t code)
{
    SetError(code);
    gEngineSave.ReportDataError(59, code, 0, 0);
}

// Loads a bitmap page; a page that cannot be read is zero-filled, marked failed and
// reported, and is never allocated from or written back.
BitmapPage* LoadPageFromFile(DataSegment7& s, int32_t page)
{
    // Null is given for a page number the segment does not have. A page the segment does have
    // yields an object, even when its contents could not be read, so callers must look at failed
    // before they believe its bits.
    if (page < 0 || size_t(page) >= s.pages.size())
        return nullptr;
    auto loaded = std::make_unique<BitmapPage>();
    int32_t address = s.bitmapAddresses[size_t(page)];
    int16_t err = PlausibleAddress(address, kBitmapPageBytes) ? ReadAddress(address, loaded->bits, kBitmapPageBytes)
                                                               : int16_t(-39);
    if (err != noErr) {
        std::fill(std::begin(loaded->bits), std::end(loaded->bits), uint8_t(0));
        loaded->failed = true;
        Raise59(err);
    }
    // The page is kept even when the read failed. Later calls find it in memory with its failed
    // mark, so the same bad page is neither read nor reported a second time. The segment owns it
    // and the pointer returned is borrowed.
    s.pages[size_t(page)] = std::move(loaded);
    return s.pages[size_t(page)].get();
}

// A page in memory is the usual case: no call for it.
inline BitmapPage* LoadPage(DataSegment7& s, int32_t page)
{
    if (page >= 0 && size_t(page) < s.pages.size())
        if (BitmapPage* p = s.pages[size_t(page)].get())
            return p;
    return LoadPageFromFile(s, page);
}

// Lengthens a segment's file; -34 when the volume is full.
int16_t Lengthen(DataSegment7& s, int64_t length)
{
    if (LongEnough(s, length))
        return noErr;
    // A length beyond the signed 32-bit range is answered like a full volume. MarkBlocksUsed turns
    // that into "no room here", and the allocation moves on to the next segment instead of
    // stopping with an error.
    if (length > 0x7FFFFFFF)
        return kSegmentFull;
    if (ftruncate(s.fd, off_t(length)) != 0)
        return errno == ENOSPC || errno == EFBIG ? kSegmentFull : int16_t(-36);
    s.knownLength = length;
    return noErr;
}

// The three vectors run in parallel and must grow together, since every user indexes them with the
// same page number. The address -1 says the page has no place in the file yet; MarkBlocksUsed
// gives it one, and the flush passes over pages without one. A largest run of -1 means not known.
BitmapPage* AddPage(DataSegment7& s)
{
    s.bitmapAddresses.push_back(-1);
    s.pages.push_back(std::make_unique<BitmapPage>());
    s.largestRun.push_back(-1);
    return s.pages.back().get();
}

// Used for the units that a bitmap page itself occupies. The unit may lie beyond the last bitmap
// page, in which case pages are added until one covers it, so the number of pages can grow during
// the call.
void SetUnit(DataSegment7& s, int32_t unit)
{
    int32_t page = unit / kUnitsPerBitmapPage;
    while (size_t(page) >= s.pages.size())
        AddPage(s);
    BitmapPage* p = LoadPage(s, page);
    int32_t bit = unit % kUnitsPerBitmapPage;
    p->bits[bit / 8] |= uint8_t(1 << (bit % 8));
    p->changed = true;
    s.largestRun[size_t(page)] = -1;
}

// Sets or clears bits [from, to) of a page: a run inside one byte, the usual record, is
// one mask; a longer one has its partial bytes at each end masked and whole ones between.
void SetBits(BitmapPage& p, int32_t from, int32_t to, bool used)
{
    // For units 5 to 26 (to = 27) the first round masks the top 3 bits of byte 0, the second fills
    // bytes 1 and 2 whole, and the last masks the low 3 bits of byte 3. An empty range changes
    // nothing.
    for (int32_t b = from; b < to;) {
        int32_t inByte = std::min(8 - b % 8, to - b);
        if (inByte == 8) {
            int32_t whole = (to - b) / 8;
            std::memset(p.bits + b / 8, used ? 0xFF : 0, size_t(whole));
            b += whole * 8;
            continue;
        }
        uint8_t mask = uint8_t(((1u << inByte) - 1) << (b % 8));
        p.bits[b / 8] = used ? uint8_t(p.bits[b / 8] | mask) : uint8_t(p.bits[b / 8] & ~mask);
        b += inByte;
    }
}

// Marks units [first, first + count) used as SetUnit one by one would, a bitmap page
// at a time.
void SetUnits(DataSegment7& s, int32_t first, int32_t count)
{
    // The run may go past the last known bitmap page. Pages added here still have no place in the
    // file, so the caller has to compare the page count before and after and place the new ones.
    while (count > 0) {
        int32_t page = first / kUnitsPerBitmapPage;
        while (size_t(page) >= s.pages.size())
            AddPage(s);
        BitmapPage* p = LoadPage(s, page);
        int32_t bit = first % kUnitsPerBitmapPage;
        int32_t here = std::min(count, kUnitsPerBitmapPage - bit);
        SetBits(*p, bit, bit + here, true);
        p->changed = true;
        s.largestRun[size_t(page)] = -1;
        first += here;
        count -= here;
    }
}

// A run of free units of at least `need`, or -1 (no run, or a page could not be read).
int32_t FindFreeRun(DataSegment7& s, int32_t need, bool* failed)
{
    int32_t pages = int32_t(s.pages.size());
    // Requests under 100 units start at the hint left by earlier searches and frees, while longer
    // ones look from page 0. The hint is held to the last page, and a second pass from page 0
    // follows only when the first one began further on.
    int32_t start = need < 100 ? std::min(s.smallHint, std::max(pages - 1, 0)) : 0;
    for (int pass = 0; pass < 2; ++pass) {
        int32_t runStart = -1, run = 0;
        // The first unit passed over that may be free: the next small search starts
        // there, so that a longer run found further on leaves the holes before it to
        // shorter ones.
        int32_t lowest = -1;
        for (int32_t page = pass == 0 ? start : 0; page < pages; ++page) {
            // A page whose longest run is known to be too short is skipped; an
            // unknown one is scanned and learnt when it gives nothing.
            int16_t largest = s.largestRun[size_t(page)];
            // A page can be skipped only while no run is being carried, because a run begun in the
            // page before may end in this one however small its own longest run is. Requests above
            // 4,090 units may have to be pieced together over several pages, so for them only a
            // page without any free unit is skipped.
            if (run == 0 && largest >= 0 && (need > 4090 ? largest == 0 : largest < need)) {
                // The skipped page has a free unit somewhere but is not scanned for it, so its
                // first unit stands in as the lowest candidate for the next hint.
                if (lowest < 0 && largest > 0)
                    lowest = page * kUnitsPerBitmapPage;
                continue;
            }
            BitmapPage* p = LoadPage(s, page);
            if (p->failed) {
                *failed = true;
                return -1;
            }
            // The hint's bit counts only on the hint's own page in the first pass. With a hint bit
            // of 70 the scan begins at word 1, and the mask below hides that word's low 6 units.
            int32_t from = pass == 0 && need < 100 && page == start && run == 0 ? s.smallHintBit : 0;
            // A word of 64 units at a time, giving the run a unit-by-unit walk would:
            // the first place where `need` free units end, from the start of their run.
            int32_t found = -1;
            for (int32_t w = from / 64; w < kUnitsPerBitmapPage / 64 && found < 0; ++w) {
                uint64_t free = FreeWord(*p, w);
                if (w == from / 64)
                    free &= ~uint64_t(0) << (from % 64);
                int32_t base = page * kUnitsPerBitmapPage + w * 64;
                if (free == 0) {
                    run = 0;
                    continue;
                }
                if (lowest < 0)
                    lowest = base + std::countr_zero(free);
                // A run carried from earlier words must go on from bit 0 of this one. For need =
                // 100, take word 3 with its top 20 units free, word 4 wholly free and word 5 with
                // 30 free at its start: run goes 20, 84, and 84 + 30 passes 100, so the result is
                // runStart, unit 3 x 64 + 44 = 236 of the page.
                if (run > 0) {
                    int32_t lead = std::countr_one(free);
                    if (run + lead >= need) {
                        found = runStart;
                        break;
                    }
                    if (lead == 64) {
                        run += 64;
                        continue;
                    }
                    run = 0;
                }
                // A request of up to 64 units may fit inside one word, so that is tried before the
                // word's free top is carried on. A longer request can be met only through the
                // carried run.
                if (need <= 64) {
                    if (int32_t at = RunStartIn(free, need); at >= 0) {
                        found = base + at;
                        break;
                    }
                }
                // The free units at the top of the word become the new carried run. runStart is a
                // unit number of the whole segment, not of the page, so it stays valid when the
                // run goes on into the next page.
                int32_t tail = std::countl_one(free);
                if (tail > 0) {
                    run = tail;
                    runStart = base + 64 - tail;
                }
            }
            if (found >= 0) {
                if (need < 100) {
                    int32_t next = lowest >= 0 && lowest < found ? lowest : found;
                    s.smallHint = next / kUnitsPerBitmapPage;
                    s.smallHintBit = next % kUnitsPerBitmapPage;
                }
                return found;
            }
            // The longest run is learnt only when no free tail is left over at the end of the
            // page. Where there is one, the value stays unknown, and a later search scans the page
            // again and can join its tail to the start of the next page.
            if (run == 0 && from == 0)
                s.largestRun[size_t(page)] = LongestFreeRun(*p);
        }
        // A free tail carries on into pages not made yet.
        if (run > 0)
            return runStart;
        if (start == 0)
            break;
    }
    return -1;
}

// How far a run may reach in the segment: its addresses' limit or its maximum, less a
// margin the engine's own writes (choice -1 in the main file) may use.
int64_t SegmentCeiling(const DataSegment7& s, int32_t index, int32_t choice)
{
    // An address has 24 bits of unit number above the shift, which gives the limit. With a shift
    // of 7 and units of 128 bytes it is 2,147,483,648 - 128.
    int64_t ceiling = (int64_t(1) << (s.shift + 24)) - s.unit;
    if (s.maximum > 0 && s.maximum < ceiling && choice != -1)
        ceiling = s.maximum;
    // All but the engine's own writes in the first segment leave 65,536 bytes unused below the
    // limit. A maximum of 1,000,000 gives a ceiling of 934,464. The result is not allowed to fall
    // below 65,536.
    if (!(choice == -1 && index == 0))
        ceiling = std::max<int64_t>(ceiling - 65536, 65536);
    return ceiling;
}

// Marks a run used and extends the segment when it passes the end; false when the
// segment has no room (error 0) or failed (*error).
bool MarkBlocksUsed(DataSegment7& s, int32_t index, int32_t& startUnit, int32_t units, int32_t choice,
                    int16_t* error)
{
    OpenDataFile7& f = TheDataFile();
    // SetUnits may add bitmap pages for the run. Those from this index on are the new ones, which
    // are given their place in the file at the end.
    size_t oldPages = s.pages.size();
    int32_t oldEnd = s.end;
    // No free run was found, so the run goes at the segment's end, rounded up to a whole unit.
    // With an end of 1,000 and units of 128 bytes that is unit 8, at byte 1,024. The parameter is
    // a reference, so the caller learns the place chosen.
    if (startUnit < 0)
        startUnit = (s.end + s.unit - 1) >> s.shift;
    int64_t runStart = int64_t(startUnit) << s.shift;
    int64_t runBytes = int64_t(units) << s.shift;
    int64_t runEnd = runStart + runBytes;
    if (runEnd > s.end) {
        if (SegmentCeiling(s, index, choice) - runStart < runBytes)
            return false;
        int64_t newEnd = (runEnd + s.unit - 1) / s.unit * s.unit;
        int64_t margin = choice == -1 ? 0 : 65536;
        if (!LongEnough(s, newEnd + margin)) {
            // The file grows in steps of 131,072 bytes plus the margin, so that most following
            // allocations find it long enough. A new end of 200,000 gives 262,144 + 65,536 =
            // 327,680 bytes, and no further growth is needed until the end passes 262,144.
            int64_t grown = margin + (newEnd + 131071) / 131072 * 131072;
            int16_t err = Lengthen(s, std::min<int64_t>(grown, 0x7FFFFFFF));
            if (err != noErr) {
                struct statvfs info;
                // The generous growth failed. When the volume still has room for the bytes really
                // needed, the file is lengthened to exactly the new end instead.
                if (fstatvfs(s.fd, &info) == 0 &&
                    int64_t(info.f_bavail) * int64_t(info.f_frsize) >= newEnd - FileLength(s.fd))
                    err = Lengthen(s, newEnd);
            }
            // A full volume returns false with the error left at 0, which tells AllocateDataSpace
            // to try the next segment. Other errors are passed back through error and stop the
            // allocation.
            if (err == kSegmentFull) {
                s.end = oldEnd;
                return false;
            }
            if (err != noErr) {
                s.end = oldEnd;
                *error = err;
                return false;
            }
        }
        s.end = int32_t(newEnd);
        f.segmentsChanged = true;
    }
    // The units are marked only after the file is long enough, so a growth that fails leaves the
    // bitmaps as they were.
    SetUnits(s, startUnit, units);
    // New bitmap pages go right after the segment's end, 8-unit aligned.
    for (size_t k = oldPages; k < s.pages.size(); ++k) {
        // An end at unit 1,001 puts the bitmap page at unit 1,008. The page's own units are marked
        // used as well, and that can itself add a bitmap page; the loop reads the page count
        // afresh each time, so such a page gets its place in a later round.
        int32_t position = ((s.end >> s.shift) + 7) / 8 * 8;
        int32_t pageUnits = kBitmapPageBytes / s.unit;
        for (int32_t u = 0; u < pageUnits; ++u)
            SetUnit(s, position + u);
        // The byte offset is a multiple of 8 units, and the segment's index goes into its low
        // bits. Addresses in this file are built this way, and SegmentOf and OffsetOf take them
        // apart.
        s.bitmapAddresses[k] = (position << s.shift) | index;
        position += pageUnits;
        s.end = position << s.shift;
        if (int16_t err = Lengthen(s, int64_t(s.end) + 512); err != noErr) {
            *error = err;
            return false;
        }
    }
    s.pageTableChanged = true;
    f.bitmapsChanged = true;
    return true;
}

// Null for the address -1 and for a segment number the open file does not have. This only looks
// the segment up; the callers here still go through SelectSegment to have its bitmap table read.
DataSegment7* SegmentOfAddress(int32_t address)
{
    OpenDataFile7& f = TheDataFile();
    int32_t segment = SegmentOf(address);
    if (address == -1 || segment >= int32_t(f.segments.size()))
        return nullptr;
    return &f.segments[size_t(segment)];
}

} // namespace

// Makes a segment the current one and, the first time, reads the addresses of its bitmap pages.
// The pages themselves are read later by LoadPage, one at a time as they are needed.
int16_t SelectSegment(int32_t segment)
{
    OpenDataFile7& f = TheDataFile();
    if (segment < 0 || size_t(segment) >= f.segments.size())
        return kBeyondBitmaps;
    DataSegment7& s = f.segments[size_t(segment)];
    if (s.fd < 0)
        return kBeyondBitmaps;
    gDataFile.currentSegment = int16_t(segment + 1);
    gDataFile.currentRefNum = s.refNum;
    if (s.bitmapsRead)
        return noErr;
    int64_t units = (int64_t(s.end) + s.unit - 1) / s.unit;
    // The number of bitmap pages is not read but worked out from the segment's end, rounded up
    // twice: bytes to units, then units to pages. An empty segment still has one page.
    int32_t pages = int32_t(std::max<int64_t>(1, (units + kUnitsPerBitmapPage - 1) / kUnitsPerBitmapPage));
    if (pages > kPageTableBytes / 4)
        return kBeyondBitmaps;
    std::vector<uint8_t> bytes(size_t(pages) * 4);
    if (int16_t err = ReadAt(s.fd, PageTableOffset(s), bytes.data(), int32_t(bytes.size())); err != noErr)
        return err;
    // The segment is changed only after the table was read in full. After a failed read
    // bitmapsRead stays false and the next call tries again.
    s.bitmapAddresses.resize(size_t(pages));
    for (int32_t k = 0; k < pages; ++k)
        s.bitmapAddresses[size_t(k)] = Get32(bytes.data() + size_t(k) * 4, f.swapped);
    s.pages.clear();
    s.pages.resize(size_t(pages));
    s.largestRun.assign(size_t(pages), -1);
    s.bitmapsRead = true;
    return noErr;
}

namespace {
DataAllocationFault gAllocationFault;
} // namespace

void SetDataAllocationFault(DataAllocationFault fault) { gAllocationFault = std::move(fault); }

int32_t AllocateDataSpace(int32_t bytes, int32_t choice, int16_t* error)
{
    OpenDataFile7& f = TheDataFile();
    *error = 0;
    // When a fault function is set, it is asked before anything is touched. A result other than 0
    // becomes the error of this allocation, with no segment selected and no unit marked.
    if (gAllocationFault) [[unlikely]] {
        if (const int16_t fault = gAllocationFault(bytes); fault != 0) {
            *error = fault;
            SetError(fault);
            return -1;
        }
    }
    int32_t count = int32_t(f.segments.size());
    if (bytes < 1)
        bytes = 1;
    // A choice of 0 tries every segment in order, while k and -k both mean segment k alone, index
    // k - 1. A number beyond the segments there are is treated as 0. The value -1 also lifts the
    // limits in SegmentCeiling, so its sign matters further down.
    if (choice < -count || choice > count)
        choice = 0;
    int32_t first = choice == 0 ? 0 : std::abs(choice) - 1;
    int32_t last = choice == 0 ? count - 1 : first;
    for (int32_t i = first; i <= last; ++i) {
        DataSegment7& s = f.segments[size_t(i)];
        if (s.fd < 0 || s.readOnlyOrMissing)
            continue;
        // The segment would pass the size limit if the bytes went at its end, so it is left out
        // without a search for holes. The error is kept in case no other segment has room.
        if (int64_t(s.end) + bytes > kSegmentLimit) {
            *error = kSegmentFull;
            continue;
        }
        // A segment whose bitmaps are in memory is selected without the call.
        if (s.bitmapsRead) {
            gDataFile.currentSegment = int16_t(i + 1);
            gDataFile.currentRefNum = s.refNum;
        } else if (int16_t err = SelectSegment(i); err != noErr) {
            *error = err;
            break;
        }
        // Rounded up to whole units: 300 bytes in units of 128 take 3. A request below 1 byte was
        // raised to 1 above, so at least one unit is taken.
        int32_t units = int32_t((int64_t(bytes) + s.unit - 1) >> s.shift);
        bool failed = false;
        int32_t start = FindFreeRun(s, units, &failed);
        // An unreadable bitmap page ends the whole allocation, and the other segments are not
        // tried. The error of the read is used when there is one, else -36.
        if (failed) {
            *error = LastError() != 0 ? int16_t(LastError()) : int16_t(-36);
            break;
        }
        int16_t err = 0;
        if (!MarkBlocksUsed(s, i, start, units, choice, &err)) {
            if (err != 0) {
                *error = err;
                break;
            }
            // This segment has no room, which is no error: the loop goes on to the next one.
            continue;
        }
        MirrorSegments();
        NoteAllocatedSpace((start << s.shift) | i, units << s.shift);
        *error = 0;
        SetError(noErr);
        return (start << s.shift) | i;
    }
    if (*error == 0 || *error == kSegmentFull)
        *error = *error == 0 ? kNoRoomInSegments : *error;
    SetError(*error);
    return -1;
}

// Only the length of a file is changed here. The segment's end and the bitmaps stay as they are,
// so no units are reserved and other allocations can still use the room.
int16_t SecureDataRoom(int64_t bytes)
{
    OpenDataFile7& f = TheDataFile();
    int16_t error = kNoRoomInSegments;
    if (bytes <= 0)
        return noErr;
    // The segments in the order an allocation tries them: the first whose file can
    // take the bytes after its end (with the bitmap pages they may need, each aligned
    // to 8 units) keeps them, so that no allocation up to that much has to grow it.
    for (size_t i = 0; i < f.segments.size(); ++i) {
        DataSegment7& s = f.segments[i];
        if (s.fd < 0 || s.readOnlyOrMissing)
            continue;
        const int64_t unitsPerPage = int64_t(kUnitsPerBitmapPage) * s.unit;
        // The bitmap pages are counted generously: the whole pages the bytes fill, plus two for
        // partly filled ones. Each is charged its own size and 8 units for alignment.
        const int64_t pages = bytes / unitsPerPage + 2;
        const int64_t start = (int64_t(s.end) + s.unit - 1) / s.unit * s.unit;
        const int64_t end = start + bytes + pages * (kBitmapPageBytes + 8 * s.unit);
        if (end > kSegmentLimit || end > SegmentCeiling(s, int32_t(i), 0))
            continue;
        if (LongEnough(s, end))
            return noErr;
        // Grown as the allocator grows it, so that the next saves need no call; to
        // what is needed when the volume cannot give that.
        int16_t err = Lengthen(s, std::min<int64_t>((end + 65536 + 131071) / 131072 * 131072, kSegmentLimit));
        if (err != noErr)
            err = Lengthen(s, end);
        if (err == noErr)
            return noErr;
        // A full segment only leads to the next one. Another error is remembered and returned if
        // no later segment can take the bytes; without one the result is kNoRoomInSegments.
        if (err != kSegmentFull)
            error = err;
    }
    return error;
}

int32_t AllocateDataBlocks(int32_t bytes, int32_t choice)
{
    if (choice != -1 && gEngineLater.InTransaction())
        return kTransactionAddress;
    int16_t error = 0;
    int32_t address = AllocateDataSpace(bytes, choice, &error);
    // Running out of room in the segments is not reported here; the caller finds it in LastError.
    // Other failures are both stored and reported.
    if (address < 0 && error != kNoRoomInSegments)
        Raise59(error);
    return address;
}

// True only when every unit touched by the bytes is known to be free. A unit beyond the bitmap
// pages, a page that could not be read, a bad address or a length below 1 all give false.
bool AreBlocksFree(int32_t address, int32_t bytes)
{
    DataSegment7* s = SegmentOfAddress(address);
    if (s == nullptr || bytes < 1 || SelectSegment(SegmentOf(address)) != noErr)
        return false;
    int64_t first = OffsetOf(address) >> s->shift;
    // The last unit is included in the range. For 300 bytes at offset 1,024 with a shift of 7 the
    // units are 8 to 10, since 1,323 >> 7 is 10.
    int64_t last = (OffsetOf(address) + bytes - 1) >> s->shift;
    for (int64_t u = first; u <= last; ++u) {
        int32_t page = int32_t(u / kUnitsPerBitmapPage);
        if (size_t(page) >= s->pages.size())
            return false;
        BitmapPage* p = LoadPage(*s, page);
        if (p->failed || UnitUsed(*p, int32_t(u % kUnitsPerBitmapPage)))
            return false;
    }
    return true;
}

void FreeDataBlocks(int32_t address, int32_t bytes)
{
    // Inside a transaction the call does nothing, and the units stay marked as used.
    if (gEngineLater.InTransaction() || bytes < 1 || address == -1)
        return;
    DataSegment7* s = SegmentOfAddress(address);
    if (s == nullptr || SelectSegment(SegmentOf(address)) != noErr) {
        Raise59(kBeyondBitmaps);
        return;
    }
    int64_t first = OffsetOf(address) >> s->shift;
    int64_t last = (OffsetOf(address) + bytes - 1) >> s->shift;
    // A bitmap page at a time; the units before a page that is missing or failed stay
    // freed, as they would one by one.
    for (int64_t u = first; u <= last;) {
        int32_t page = int32_t(u / kUnitsPerBitmapPage);
        if (size_t(page) >= s->pages.size()) {
            Raise59(kBeyondBitmaps);
            return;
        }
        BitmapPage* p = LoadPage(*s, page);
        if (p->failed)
            return;
        int32_t bit = int32_t(u % kUnitsPerBitmapPage);
        // The end is one past the last bit to clear in this page. With bit 10 and 5 units left it
        // is 15; a run that goes further is cut at the page's end and the loop continues in the
        // next page.
        int32_t end = int32_t(std::min<int64_t>(kUnitsPerBitmapPage, bit + (last - u) + 1));
        SetBits(*p, bit, end, false);
        p->changed = true;
        // The cached longest run must be forgotten when units are freed. An old, smaller value
        // would make FindFreeRun skip this page although the new hole is large enough.
        s->largestRun[size_t(page)] = -1;
        // The first unit freed is the lowest.
        if (page < s->smallHint || (page == s->smallHint && bit < s->smallHintBit)) {
            // The hint moves back to the freed place, because the first pass of a small search
            // does not look before the hint. It is not moved forward here.
            s->smallHint = page;
            s->smallHintBit = bit;
        }
        u += end - bit;
    }
    TheDataFile().bitmapsChanged = true;
}

// ---- Address pages ---------------------------------------------------------------------

namespace {

// Lets ReadPageList and LoadAddressPage serve both record tables and indexes. The vectors and the
// read flag are reached by pointer, but the list address and the page counts are copies, so a view
// must be made again after the table has grown.
struct AddressTableView {
    std::vector<int32_t>* pageList;
    bool* pageListRead;
    int32_t pageListAddress;
    int32_t pages;
    std::vector<std::unique_ptr<AddressPage>>* cache;
    int32_t entriesPerPage;
    int32_t usedEntriesLast;
};

int16_t ReadPageList(AddressTableView& v)
{
    if (*v.pageListRead)
        return noErr;
    // The list gets its full length with -1 for each page before the read. The read flag is set
    // only at the end, so a failed read is tried again by the next caller. A table without pages
    // counts as read without touching the file.
    v.pageList->assign(size_t(v.pages), -1);
    if (v.pages > 0) {
        if (!PlausibleAddress(v.pageListAddress, v.pages * 4))
            return kBeyondBitmaps;
        std::vector<uint8_t> bytes(size_t(v.pages) * 4);
        if (int16_t err = ReadAddress(v.pageListAddress, bytes.data(), int32_t(bytes.size())); err != noErr)
            return err;
        for (int32_t k = 0; k < v.pages; ++k)
            (*v.pageList)[size_t(k)] = Get32(bytes.data() + size_t(k) * 4, TheDataFile().swapped);
    }
    *v.pageListRead = true;
    return noErr;
}

// The cached page k, read when needed; a page that cannot be read is zero-filled and
// failed, so that nothing is written over what the file holds there.
AddressPage* LoadAddressPage(AddressTableView& v, int32_t k, int16_t* error)
{
    *error = ReadPageList(v);
    if (*error != noErr)
        return nullptr;
    // A slot counted before its page was made (the page could not be added) has none.
    if (k < 0 || k >= v.pages) {
        *error = kBeyondBitmaps;
        return nullptr;
    }
    if (v.cache->size() < size_t(v.pages))
        v.cache->resize(size_t(v.pages));
    std::unique_ptr<AddressPage>& slot = (*v.cache)[size_t(k)];
    if (slot == nullptr) {
        slot = std::make_unique<AddressPage>();
        // An entry has two words, and the page has full size from the start. In the last page of a
        // table only the entries in use are read, so the rest stay 0.
        slot->words.assign(size_t(v.entriesPerPage) * 2, 0);
        int32_t entries = k == v.pages - 1 ? v.usedEntriesLast : v.entriesPerPage;
        int32_t address = (*v.pageList)[size_t(k)];
        std::vector<uint8_t> bytes(size_t(entries) * 8);
        int16_t err = PlausibleAddress(address, entries * 8) ? ReadAddress(address, bytes.data(), entries * 8)
                                                              : int16_t(kBeyondBitmaps);
        if (err != noErr) {
            slot->failed = true;
            *error = err;
            return slot.get();
        }
        bool swap = TheDataFile().swapped;
        for (int32_t i = 0; i < entries * 2; ++i)
            slot->words[size_t(i)] = Get32(bytes.data() + size_t(i) * 4, swap);
    }
    *error = slot->failed ? int16_t(-36) : int16_t(noErr);
    // A failed page is returned together with an error, both on the first call and when it is
    // found in the cache later. Callers must therefore test the error; a pointer that is not null
    // does not mean the words are good.
    return slot.get();
}

AddressTableView TableView(DataTable& t)
{
    // Subtracting 1 first makes an exactly full last page count as full instead of empty: with n
    // records to a page, n slots give n and n + 1 slots give 1.
    int32_t last = t.slots > 0 ? ((t.slots - 1) % kRecordsPerAddressPage) + 1 : kRecordsPerAddressPage;
    return { &t.pageList, &t.pageListRead, t.pageListAddress, t.addressPages, &t.pageCache, kRecordsPerAddressPage,
             last };
}

int32_t ListAddressOf(const IndexDescriptor& d) { return d.addressTable > 0 ? d.addressTable : -1; }

AddressTableView IndexView(DataIndexTable& x, const IndexDescriptor& d)
{
    int32_t pages = (std::max(d.pageCount, 0) + kPagesPerIndexAddressPage - 1) / kPagesPerIndexAddressPage;
    // Once the list is in memory its own length is the page count, because WriteIndexPageAddress
    // lengthens the list before it raises the descriptor's pageCount. Until then the count is
    // worked out from pageCount, rounded up.
    if (!x.pageList.empty() || x.pageListRead)
        pages = int32_t(x.pageList.size());
    return { &x.pageList, &x.pageListRead, ListAddressOf(d), pages, &x.pageCache, kPagesPerIndexAddressPage,
             kPagesPerIndexAddressPage };
}

// The page of record k's address when it is in memory and sound, the usual case;
// otherwise null, and LoadAddressPage reads it or tells why not.
AddressPage* CachedAddressPage(DataTable& t, int32_t k)
{
    if (!t.pageListRead || k >= t.addressPages || size_t(k) >= t.pageCache.size())
        return nullptr;
    AddressPage* page = t.pageCache[size_t(k)].get();
    return page != nullptr && !page->failed ? page : nullptr;
}

} // namespace

// Tables are numbered from 1. Null is returned for 0, for negative numbers and for numbers above
// the tables of the open file.
DataTable* DataTableOf(int16_t table)
{
    OpenDataFile7& f = TheDataFile();
    if (table < 1 || size_t(table) > f.tables.size())
        return nullptr;
    return &f.tables[size_t(table) - 1];
}

// Returns the first word of the record's entry as stored and the second through secondWord. The
// value -2 signals an error, but it can also be a stored entry of the free list, so a caller that
// meets such entries has to look at LastError too.
int32_t ReadRecordAddress(int32_t record, int16_t table, int32_t* secondWord)
{
    *secondWord = 0;
    DataTable* t = DataTableOf(table);
    if (t == nullptr) {
        SetError(kBeyondBitmaps);
        return -2;
    }
    if (record >= kFirstTransactionRecord && record < kFirstTransactionRecord + 0x1000000 && gEngineLater.InTransaction()) {
        SetError(noErr);
        return 0;
    }
    // Transaction numbers were answered above with address 0 and no error. Outside a transaction
    // the same numbers get no special treatment and must be below the table's slot count like the
    // others.
    if (record < 0 || record >= t->slots) {
        SetError(kRecordOutOfRange);
        gEngineSave.ReportDataError(20, kRecordOutOfRange, table, record);
        return -2;
    }
    AddressPage* page = CachedAddressPage(*t, record / kRecordsPerAddressPage);
    if (page == nullptr) {
        AddressTableView v = TableView(*t);
        int16_t err = 0;
        page = LoadAddressPage(v, record / kRecordsPerAddressPage, &err);
        if (err != noErr) {
            SetError(err);
            gEngineSave.ReportDataError(20, err, table, record);
            return -2;
        }
    }
    int32_t at = (record % kRecordsPerAddressPage) * 2;
    *secondWord = page->words[size_t(at) + 1];
    SetError(noErr);
    return page->words[size_t(at)];
}

void StoredRecordNumbers(int16_t table, std::vector<int32_t>& records)
{
    DataTable* t = DataTableOf(table);
    if (t == nullptr) {
        SetError(kBeyondBitmaps);
        return;
    }
    // Works through whole address pages, which saves the range check and page lookup of
    // ReadRecordAddress for each record. A record counts when its first word is above 0; the
    // numbers are added behind whatever the caller's vector holds, in increasing order.
    AddressTableView v = TableView(*t);
    const int32_t slots = t->slots;
    records.reserve(size_t(std::max(slots, 0)));
    for (int32_t first = 0; first < slots; first += kRecordsPerAddressPage) {
        const int32_t end = std::min(slots, first + kRecordsPerAddressPage);
        int16_t err = 0;
        AddressPage* page = end > kFirstTransactionRecord ? nullptr
                                                          : LoadAddressPage(v, first / kRecordsPerAddressPage, &err);
        if (page == nullptr || err != noErr) {
            // Each record of a page that cannot be read is reported as its own read
            // (and numbers a transaction may give are its own).
            for (int32_t r = first; r < end; ++r) {
                int32_t second = 0;
                if (ReadRecordAddress(r, table, &second) > 0)
                    records.push_back(r);
            }
            continue;
        }
        const int32_t* words = page->words.data();
        for (int32_t r = first; r < end; ++r)
            if (words[size_t(r - first) * 2] > 0)
                records.push_back(r);
    }
    SetError(noErr);
}

namespace {

// Grows an address table by one page: a place of `bytes` allocated in `choice`, the
// page list's own place moved when it is full.
int16_t AddAddressPage(std::vector<int32_t>& list, int32_t* listAddress, int32_t* listRoom, bool* listChanged,
                       std::vector<std::unique_ptr<AddressPage>>& cache, int32_t entries, int32_t choice)
{
    // Both places are secured before the list or the cache is touched, so a failure leaves the
    // address table as it was. If the list cannot be given a larger place, the new page's place is
    // handed back.
    int16_t err = 0;
    int32_t address = AllocateDataSpace(entries * 8, choice, &err);
    if (address < 0)
        return err;
    int32_t needed = int32_t(list.size() + 1) * 4;
    if (needed > *listRoom || *listAddress < 0) {
        // The list's place is sized in steps of 4,096 bytes, enough for 1,024 addresses of 4
        // bytes. The 1,025th page needs 4,100 bytes and moves the list to a place of 8,192.
        int32_t room = std::max(4096, (needed + 4095) / 4096 * 4096);
        int32_t place = AllocateDataSpace(room, 0, &err);
        if (place < 0) {
            gEngineDataFile.FreeDataBlocks(address, entries * 8 / 512);
            return err;
        }
        if (*listAddress >= 0 && *listRoom > 0)
            gEngineDataFile.FreeDataBlocks(*listAddress, *listRoom / 512);
        *listAddress = place;
        *listRoom = room;
    }
    // The list and the cache keep the same length, with the new page last in both. Page and list
    // are marked changed, so the next flush writes them to their new places.
    list.push_back(address);
    *listChanged = true;
    auto page = std::make_unique<AddressPage>();
    page->words.assign(size_t(entries) * 2, 0);
    page->changed = true;
    cache.resize(list.size());
    cache.back() = std::move(page);
    return noErr;
}

} // namespace

int16_t WriteRecordAddress(int32_t record, int16_t table, int32_t address, int32_t secondWord)
{
    CacheReserveAtEnd reserve;
    DataTable* t = DataTableOf(table);
    if (t == nullptr || record < 0 || record > 0xFFFFFF) {
        SetError(kRecordOutOfRange);
        return kRecordOutOfRange;
    }
    // Both ways of finding the page end here. The live count is dropped because an entry may have
    // become used or free; CountTableRecords works it out again when asked.
    const auto store = [&](AddressPage* page) -> int16_t {
        const int32_t at = (record % kRecordsPerAddressPage) * 2;
        page->words[size_t(at)] = address;
        page->words[size_t(at) + 1] = secondWord;
        page->changed = true;
        t->liveCount = -1;
        SetError(noErr);
        return noErr;
    };
    int32_t k = record / kRecordsPerAddressPage;
    if (AddressPage* page = CachedAddressPage(*t, k))
        return store(page);
    AddressTableView v = TableView(*t);
    // The list must be in memory before pages are added to it. Otherwise the new address would be
    // pushed onto an empty list, and the addresses held in the file would be missing from it.
    if (int16_t err = ReadPageList(v); err != noErr)
        return err;
    // Pages are added one by one until page k exists, so a record far beyond the end creates the
    // empty pages between as well. The count is raised after each success, so pages made before a
    // failure stay part of the table.
    while (k >= t->addressPages) {
        if (t->pageCache.size() < size_t(t->addressPages))
            t->pageCache.resize(size_t(t->addressPages));
        int16_t err = AddAddressPage(t->pageList, &t->pageListAddress, &t->pageListRoom, &t->pageListChanged,
                                     t->pageCache, kRecordsPerAddressPage, t->preferredSegment);
        if (err != noErr) {
            SetError(err);
            return err;
        }
        ++t->addressPages;
        TheDataFile().directoryChanged = true;
    }
    // The old view still holds the page count and list address from before the growth; with it the
    // new page would be refused as out of range.
    v = TableView(*t);
    int16_t err = 0;
    AddressPage* page = LoadAddressPage(v, k, &err);
    if (err != noErr) {
        SetError(err);
        return err;
    }
    return store(page);
}

int32_t CountTableRecords(int16_t table)
{
    DataTable* t = DataTableOf(table);
    if (t == nullptr)
        return 0;
    if (t->liveCount >= 0)
        return t->liveCount;
    // The live records are the slots less the entries on the free list. Each free entry names the
    // next one as its absolute value less 1, so -6 leads to slot 5 and 0 ends the list. Stopping
    // at count 0 also ends the walk on a list that runs in a circle.
    int32_t count = t->slots;
    int32_t next = t->freeHead;
    while (next >= 0 && next < kFreeListEnd && count > 0) {
        int32_t second = 0;
        int32_t entry = ReadRecordAddress(next, table, &second);
        // The value -2 alone is no proof of failure, as a free entry of -2 properly leads to slot
        // 1. Only together with an error is it a failed read.
        if (entry == -2 && LastError() != noErr)
            break;
        --count;
        next = std::abs(entry) - 1;
    }
    t->liveCount = count;
    return count;
}

int16_t DataFileIndexCount() { return int16_t(IndexDescriptors().size()); }

IndexDescriptor* IndexDescriptorOf(int16_t index)
{
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    return index < 1 || size_t(index) > all.size() ? nullptr : &all[size_t(index) - 1];
}

DataIndexTable* IndexTableOf(int16_t index)
{
    OpenDataFile7& f = TheDataFile();
    if (IndexDescriptorOf(index) == nullptr)
        return nullptr;
    // The vector is brought up to the number of descriptors when an index is asked for. Resizing
    // may move its elements, so a pointer obtained earlier must not be used after indexes have
    // been added.
    if (f.indexes.size() < IndexDescriptors().size())
        f.indexes.resize(IndexDescriptors().size());
    return &f.indexes[size_t(index) - 1];
}

void DropIndexPageTable(int16_t index)
{
    DataIndexTable* x = IndexTableOf(index);
    IndexDescriptor* d = IndexDescriptorOf(index);
    if (x == nullptr)
        return;
    AddressTableView v = IndexView(*x, *d);
    // The places of the address pages are known only from the list, so it has to be read before
    // they can be freed. Afterwards the index's table in memory starts again as a new one.
    if (ListAddressOf(*d) > 0 && ReadPageList(v) == noErr)
        for (int32_t address : x->pageList)
            if (address > 0)
                gEngineDataFile.FreeDataBlocks(address, kPagesPerIndexAddressPage * 8 / 512);
    *x = DataIndexTable {};
}

int32_t ReadIndexPageAddress(int32_t page, int16_t index, int32_t* secondWord)
{
    *secondWord = 0;
    DataIndexTable* x = IndexTableOf(index);
    if (x == nullptr) {
        SetError(kBeyondBitmaps);
        return -2;
    }
    const IndexDescriptor& d = *IndexDescriptorOf(index);
    if (page < 0 || page >= d.pageCount) {
        SetError(kBeyondBitmaps);
        return -2;
    }
    AddressTableView v = IndexView(*x, d);
    int16_t err = 0;
    AddressPage* p = LoadAddressPage(v, page / kPagesPerIndexAddressPage, &err);
    if (err != noErr) {
        SetError(err);
        gEngineSave.ReportDataError(20, err, index, page);
        return -2;
    }
    int32_t at = (page % kPagesPerIndexAddressPage) * 2;
    *secondWord = p->words[size_t(at) + 1];
    SetError(noErr);
    return p->words[size_t(at)];
}

int16_t WriteIndexPageAddress(int32_t page, int16_t index, int32_t address, int32_t secondWord)
{
    CacheReserveAtEnd reserve;
    if (page < 0 || page > kMaxIndexPageNumber) {
        SetError(kIndexPageOutOfRange);
        return kIndexPageOutOfRange;
    }
    DataIndexTable* found = IndexTableOf(index);
    if (found == nullptr)
        return kBeyondBitmaps;
    DataIndexTable& x = *found;
    IndexDescriptor& d = *IndexDescriptorOf(index);
    AddressTableView v = IndexView(x, d);
    if (int16_t err = ReadPageList(v); err != noErr)
        return err;
    // Page number and entry are split as for records: k is the address page and the remainder its
    // entry, two words each. Address pages are added below until k exists.
    int32_t k = page / kPagesPerIndexAddressPage;
    int32_t room = 2048; // 512 pages of addresses: every page number there can be
    while (size_t(k) >= x.pageList.size()) {
        if (x.pageCache.size() < x.pageList.size())
            x.pageCache.resize(x.pageList.size());
        int32_t listAddress = ListAddressOf(d);
        int16_t err = AddAddressPage(x.pageList, &listAddress, &room, &x.pageListChanged, x.pageCache,
                                     kPagesPerIndexAddressPage, 0);
        if (err != noErr) {
            SetError(err);
            return err == kNoRoomInSegments ? int16_t(1) : err;
        }
        // AddAddressPage may have given the list a place, or a new one. It worked on a local copy
        // of the address, so the descriptor has to be told, or the flush would write the list to
        // the old place.
        if (listAddress != ListAddressOf(d)) {
            d.addressTable = listAddress;
            d.flags |= 0x03;
        }
    }
    // Writing beyond the end raises the page count to page + 1. This comes after the address pages
    // exist, so a failed allocation does not leave the descriptor counting a page it has no entry
    // for.
    if (page >= d.pageCount) {
        d.pageCount = page + 1;
        d.flags |= 0x03;
    }
    v = IndexView(x, d);
    int16_t err = 0;
    AddressPage* p = LoadAddressPage(v, k, &err);
    if (err != noErr) {
        SetError(err);
        return err;
    }
    int32_t at = (page % kPagesPerIndexAddressPage) * 2;
    p->words[size_t(at)] = address;
    p->words[size_t(at) + 1] = secondWord;
    p->changed = true;
    SetError(noErr);
    return noErr;
}

// ---- The flush ---------------------------------------------------------------------------

namespace {

int16_t WritePage(AddressPage& page, int32_t address, DataFileWrite write, void* context)
{
    // A failed page holds zeros instead of the file's contents, so it must not be written. The
    // changed mark is cleared only after a successful write, which lets a later flush try again.
    if (!page.changed || page.failed)
        return noErr;
    bool swap = TheDataFile().swapped;
    std::vector<uint8_t> bytes(page.words.size() * 4);
    for (size_t i = 0; i < page.words.size(); ++i)
        Put32(bytes.data() + i * 4, page.words[i], swap);
    int16_t err = write(context, address, bytes.data(), int32_t(bytes.size()));
    if (err == noErr)
        page.changed = false;
    return err;
}

int16_t WriteList(std::vector<int32_t>& list, int32_t address, bool* changed, DataFileWrite write, void* context)
{
    if (!*changed || list.empty())
        return noErr;
    std::vector<uint8_t> bytes(list.size() * 4);
    for (size_t i = 0; i < list.size(); ++i)
        Put32(bytes.data() + i * 4, list[i], TheDataFile().swapped);
    int16_t err = write(context, address, bytes.data(), int32_t(bytes.size()));
    if (err == noErr)
        *changed = false;
    return err;
}

} // namespace

int16_t WriteDataFileTables(int32_t phase, DataFileWrite write, void* context)
{
    OpenDataFile7& f = TheDataFile();
    if (!f.open)
        return noErr;
    // The first error of a phase is kept and returned, but the loops go on, so one page that
    // cannot be written does not keep the others from being written.
    int16_t first = noErr;
    auto note = [&first](int16_t err) {
        if (first == noErr)
            first = err;
    };
    switch (phase) {
    case 4:
        for (DataTable& t : f.tables) {
            // The cache can be shorter than the list, or the reverse, since it is resized only
            // when a page is loaded or added. Both limits are needed, and slots whose page is not
            // in memory have nothing to write.
            for (size_t k = 0; k < t.pageCache.size() && k < t.pageList.size(); ++k)
                if (t.pageCache[k] != nullptr)
                    note(WritePage(*t.pageCache[k], t.pageList[k], write, context));
            note(WriteList(t.pageList, t.pageListAddress, &t.pageListChanged, write, context));
        }
        break;
    case 5:
        for (size_t i = 0; i < f.indexes.size() && i < IndexDescriptors().size(); ++i) {
            DataIndexTable& x = f.indexes[i];
            for (size_t k = 0; k < x.pageCache.size() && k < x.pageList.size(); ++k)
                if (x.pageCache[k] != nullptr)
                    note(WritePage(*x.pageCache[k], x.pageList[k], write, context));
            note(WriteList(x.pageList, ListAddressOf(IndexDescriptors()[i]), &x.pageListChanged, write, context));
        }
        break;
    case 6:
        if (f.directoryChanged || IndexDescriptorsChanged())
            note(WriteTableDirectoryThrough(write, context));
        note(WritePreferencesBlock(write, context));
        break;
    case 7:
        // A place the segment table still needs is taken now, so that these bitmaps
        // hold it.
        note(PlaceSegmentTable());
        for (DataSegment7& s : f.segments)
            for (size_t k = 0; k < s.pages.size(); ++k) {
                // Besides unchanged and failed pages, those without a place in the file (address
                // -1) are left out.
                BitmapPage* p = s.pages[k].get();
                if (p == nullptr || !p->changed || p->failed || s.bitmapAddresses[k] < 0)
                    continue;
                int16_t err = write(context, s.bitmapAddresses[k], p->bits, kBitmapPageBytes);
                note(err);
                if (err == noErr)
                    p->changed = false;
            }
        f.bitmapsChanged = false;
        break;
    case 8: {
        // A flush that wrote anything writes the header, with the next flush number.
        bool any = f.segmentsChanged || f.headerChanged || FlushWroteDataFile();
        for (size_t i = 0; i < f.segments.size(); ++i) {
            DataSegment7& s = f.segments[i];
            if (!s.pageTableChanged)
                continue;
            std::vector<uint8_t> bytes(s.bitmapAddresses.size() * 4);
            for (size_t k = 0; k < s.bitmapAddresses.size(); ++k)
                Put32(bytes.data() + k * 4, s.bitmapAddresses[k], f.swapped);
            // The page table's place is a byte offset inside its own segment, so the segment's
            // index is put into the low bits to make it an address the write function can take.
            int32_t at = int32_t(PageTableOffset(s)) | int32_t(i);
            int16_t err = write(context, at, bytes.data(), int32_t(bytes.size()));
            note(err);
            if (err == noErr)
                s.pageTableChanged = false;
            any = true;
        }
        if (any && first == noErr)
            note(WriteDataSegmentTableThrough(write, context));
        break;
    }
    default:
        break;
    }
    return first;
}

// Makes the next flush write everything now held in memory, changed or not. Pages not loaded are
// not fetched for it, and failed ones stay unmarked, because their zeros would replace what the
// file holds.
void MarkDataFileTablesChanged()
{
    OpenDataFile7& f = TheDataFile();
    if (!f.open)
        return;
    auto mark = [](std::vector<std::unique_ptr<AddressPage>>& cache) {
        for (auto& page : cache)
            if (page != nullptr && !page->failed)
                page->changed = true;
    };
    for (DataTable& t : f.tables) {
        mark(t.pageCache);
        t.pageListChanged = t.pageListChanged || !t.pageList.empty();
    }
    for (DataIndexTable& x : f.indexes) {
        mark(x.pageCache);
        x.pageListChanged = x.pageListChanged || !x.pageList.empty();
    }
    for (DataSegment7& s : f.segments) {
        for (auto& page : s.pages)
            if (page != nullptr && !page->failed)
                page->changed = true;
        s.pageTableChanged = s.pageTableChanged || !s.bitmapAddresses.empty();
    }
    f.directoryChanged = true;
    f.bitmapsChanged = true;
    f.segmentsChanged = true;
    f.headerChanged = true;
    f.preferencesChanged = f.preferencesHeld;
}

int32_t PurgeDataFileTables(int32_t wanted)
{
    OpenDataFile7& f = TheDataFile();
    int32_t freed = 0;
    // Pages are released until the wanted bytes are reached, so the total may pass the request by
    // part of a page. Changed pages stay, as memory has their only current copy, and failed ones
    // keep their mark. A released page is read again when next needed, but a raw pointer to it is
    // invalid from here on.
    auto purge = [&](std::vector<std::unique_ptr<AddressPage>>& cache) {
        for (auto& page : cache)
            if (freed < wanted && page != nullptr && !page->changed && !page->failed) {
                freed += int32_t(page->words.size() * 4);
                page.reset();
            }
    };
    for (DataTable& t : f.tables)
        purge(t.pageCache);
    for (DataIndexTable& x : f.indexes)
        purge(x.pageCache);
    // Bitmap pages go last, after those of tables and indexes. Their addresses and known longest
    // runs stay in the segment, so FindFreeRun can still skip a released page without reading it.
    for (DataSegment7& s : f.segments)
        for (auto& page : s.pages)
            if (freed < wanted && page != nullptr && !page->changed && !page->failed) {
                freed += kBitmapPageBytes;
                page.reset();
            }
    return freed;
}
