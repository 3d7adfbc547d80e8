/*
 * Keeps one segmented data file open at a time: it lays out new files, opens and checks existing
 * ones, adds and removes segments, and writes the header, segment table and table directory. The
 * state sits in gFile, and MirrorSegments copies its segment list to gDataFile for other layers. A
 * 32-bit address joins a byte offset with a segment index in its low bits, which SeekDataAddress7
 * turns into a descriptor and a position. Creating and opening both begin with CloseDataFile, and
 * most of their failures leave through CloseWithError. The three writers take a callback, so the
 * same encoding serves a direct write or a caller that routes the bytes itself.
 */
#include "engine/database/DataFile.h"

#include "app/VSecurityManager.h"

#include "engine/database/DataFileInternal.h"
#include "engine/database/DataFileLink.h"
#include "engine/database/DatabasePreferences.h"
#include "engine/database/FlushUndo.h"
#include "engine/records/CacheManager.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "host/Files.h"
#include "support/data/DataFileIO.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace datafile;

namespace {

// A data file beside a structure that keeps passwords is for its owner's eyes only.
unsigned DataFileMode()
{
    // A missing security manager or provider counts as keeping no passwords, so the ordinary file
    // mode applies. The answer is taken anew at each call and decides the mode of the main file,
    // its companion and further segments.
    VSecurityManager* m = TheSecurityManager();
    const bool secret = m != nullptr && m->Provider() != nullptr && !m->Provider()->HasNoPasswords();
    return secret ? kSecretDatabaseFileMode : kDatabaseFileMode;
}

// One bitmap bit stands for this many bytes. Places in a segment are rounded to it, which leaves
// the low bits of an offset clear for the segment index.
constexpr int32_t kUnit = 128;
constexpr int16_t kShift = 7;
constexpr int32_t kHeaderArea = 512;
// In the main segment the header area comes first, then the page table, the first bitmap page and
// the segment table. A further segment starts its page table at 512 instead, so its bitmap lies
// 128 bytes lower, at 16,896.
constexpr int32_t kMainPageTable = kUnit + kHeaderArea;                   // 640
constexpr int32_t kMainBitmap = kMainPageTable + kPageTableBytes;         // 17,024
constexpr int32_t kMainSegmentTable = kMainBitmap + kHeaderArea;          // 17,536
constexpr int32_t kFurtherBitmap = 512 + kPageTableBytes;                 // 16,896
constexpr int32_t kFurtherEnd = kFurtherBitmap + 512;                     // 17,408
// 17,536 / 1024 gives 17 whole blocks, and the extra one covers the remainder: 18 blocks are
// 18,432 bytes, beyond the fixed start of both kinds of segment.
constexpr int32_t kZeroBlocks = (kUnit + 17408) / 1024 + 1;               // 18
constexpr size_t kMaxStoredName = 255;

// The single open file. Creating, opening and closing replace the whole object, so references to
// its segments or tables must not be kept across those calls.
OpenDataFile7 gFile;
bool gReindexAsked = false; // the re-index question was asked during this open

// Needs a non-negative value and a positive unit. With a unit of 128, 130 becomes 256 and 128
// stays 128.
int32_t RoundUp(int32_t value, int32_t unit) { return (value + unit - 1) / unit * unit; }

// Fills the 64-byte image of the header. The stamp goes out as two 32-bit halves, low half first,
// each in the file's byte order. The marker needs the extra step in WriteDataFileHeaderThrough.
void EncodeHeader(const DataFileHeader& h, uint8_t* out, bool swap)
{
    std::memset(out, 0, 64);
    Put32(out + 0, h.marker, swap);
    out[4] = h.openState;
    out[5] = h.reserved;
    Put16(out + 6, h.stateValue, swap);
    Put32(out + 8, h.tableDirectory, swap);
    Put32(out + 12, h.segmentCount, swap);
    Put32(out + 16, h.segmentTable, swap);
    Put16(out + 20, h.mark, swap);
    Put16(out + 22, h.version, swap);
    Put32(out + 24, h.preferencesLength, swap);
    Put32(out + 28, h.preferencesAddress, swap);
    Put32(out + 32, int32_t(uint32_t(h.stamp)), swap);
    Put32(out + 36, int32_t(uint32_t(h.stamp >> 32)), swap);
    Put32(out + 40, int32_t(h.flushNumber), swap);
    std::memcpy(out + 44, h.spare, sizeof h.spare);
}

// The marker is read without swapping, unlike the other fields, because its raw value is what
// tells the file's byte order.
void DecodeHeader(const uint8_t* in, DataFileHeader& h, bool swap)
{
    h.marker = Get32(in, false);
    h.openState = in[4];
    h.reserved = in[5];
    h.stateValue = Get16(in + 6, swap);
    h.tableDirectory = Get32(in + 8, swap);
    h.segmentCount = Get32(in + 12, swap);
    h.segmentTable = Get32(in + 16, swap);
    h.mark = Get16(in + 20, swap);
    h.version = Get16(in + 22, swap);
    h.preferencesLength = Get32(in + 24, swap);
    h.preferencesAddress = Get32(in + 28, swap);
    // Each half passes through uint32_t before it is widened. A low half of -1 would otherwise be
    // sign-extended and set all the upper 32 bits too.
    h.stamp = uint64_t(uint32_t(Get32(in + 32, swap))) | uint64_t(uint32_t(Get32(in + 36, swap))) << 32;
    h.flushNumber = uint32_t(Get32(in + 40, swap));
    std::memcpy(h.spare, in + 44, sizeof h.spare);
}

// A stamp no other data file is likely to have, never 0.
uint64_t NewDataFileStamp()
{
    std::random_device device;
    uint64_t stamp = 0;
    // Zero is kept free because OpenDataFile takes a stamp of 0 as a file that was not stamped yet
    // and gives it one.
    while (stamp == 0)
        stamp = uint64_t(device()) << 32 ^ uint64_t(device()) ^ uint64_t(time(nullptr));
    return stamp;
}

// The name is a length byte at 40 followed by at most 255 bytes from 41, so it ends by 296, before
// the unit at 300. A longer name would be cut here, which is why creation and AddDataSegment
// refuse one first.
void EncodeSegmentEntry(const DataSegment7& s, int32_t index, uint8_t* out, bool swap)
{
    std::memset(out, 0, kSegmentEntryBytes);
    // The end is a multiple of the unit, so its low bits are free to carry the segment's index in
    // the same word.
    Put32(out + 0, int32_t(OffsetOf(s.end)) | index, swap);
    size_t n = std::min(s.name.size(), kMaxStoredName);
    out[40] = uint8_t(n);
    std::memcpy(out + 41, s.name.data(), n);
    Put32(out + 300, s.unit, swap);
    Put16(out + 304, s.shift, swap);
    Put32(out + 322, s.maximum, swap);
}

// Only the stored fields are overwritten. The descriptor, reference number and path stay, which
// OpenDataFile relies on when it decodes entry 0 over the main segment that is already open.
void DecodeSegmentEntry(const uint8_t* in, DataSegment7& s, bool swap)
{
    s.end = int32_t(OffsetOf(Get32(in, swap)));
    s.name.assign(reinterpret_cast<const char*>(in + 41), in[40]);
    s.unit = Get32(in + 300, swap);
    s.shift = Get16(in + 304, swap);
    s.maximum = Get32(in + 322, swap);
}

// A new table directory's fixed part.
std::vector<uint8_t> NewDirectoryHead(int16_t indexStamp)
{
    // The head is built in the machine's byte order and kept that way in gFile.directoryHead;
    // EncodeTableDirectory swaps a copy when the file needs it. The -1 at offset 2 says there are
    // no index records yet.
    std::vector<uint8_t> head(kDirectoryHeaderBytes, 0);
    Put32(head.data() + 2, -1, false);
    // Seeded once per run, so a second data file created within the same second still draws
    // different numbers.
    static std::minstd_rand random(uint32_t(time(nullptr)));
    Put16(head.data() + 8, int16_t(random() * uint32_t(clock())), false);
    Put16(head.data() + 10, indexStamp, false);
    head[25] = 1;
    Put32(head.data() + 36, int32_t(random() ^ (uint32_t(random()) << 16)), false); // the data stamp
    return head;
}

// The directory's fixed part begins with the count (16-bit) and the place (-1 none) of
// the 44-byte index records; its stamp at 10 is the structure's index stamp.
constexpr int32_t kIndexRecordsCount = 0;
constexpr int32_t kIndexRecordsAddress = 2;
constexpr int32_t kDirectoryStamp = 10;

// Reverses the listed words in place by reading them swapped and writing them plain. Running it
// twice restores the input, so it serves reading and writing alike. Bytes 24 and 25 are
// single-byte flags and are left out.
void SwapDirectoryHead(std::vector<uint8_t>& head)
{
    // 16-bit at 0, 6, 8, 10, 26; 32-bit at 2, 12, 16, 20, 28, 32, 36.
    for (int off : { 0, 6, 8, 10, 26 })
        Put16(head.data() + off, Get16(head.data() + off, true), false);
    for (int off : { 2, 12, 16, 20, 28, 32, 36 })
        Put32(head.data() + off, Get32(head.data() + off, true), false);
}

// The code is set after the close, so that it is the last error the caller finds. It is also
// returned, so a failing step can end with a single return.
int16_t CloseWithError(int16_t code)
{
    CloseDataFile();
    SetError(code);
    return code;
}

// The segment is filled in only when an open succeeded; on failure it keeps its old values. The
// error handed back is that of the read-only attempt, and FindAndOpenDataFile decides by it
// whether to look elsewhere.
int16_t OpenSegmentFile(DataSegment7& s, const std::string& path)
{
    int16_t ref = -1;
    bool readOnly = false;
    // Writability is found by opening for writing, never by writing.
    OSErr err = TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref);
    if (err != noErr) {
        OSErr rerr = TbFileOpenByName(path.c_str(), kTbPermRead, &ref);
        if (rerr != noErr)
            return rerr;
        readOnly = true;
    }
    s.refNum = ref;
    s.fd = TbFileNativeHandle(ref);
    s.path = path;
    s.readOnlyOrMissing = readOnly;
    return noErr;
}

std::string Folder(const std::string& path) { return fs::path(path).parent_path().string(); }

// When both exist, the file system decides, so two names reaching one file through a link match.
// Otherwise the absolute, normalised paths are compared as text, which also works for a file about
// to be created. A failing comparison gives false.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

std::string Stem(const std::string& path) { return fs::path(path).stem().string(); }

// Replaces the last extension or adds one: "Sales.7QD" and plain "Sales" both give "Sales.7QR".
// Two files that differ only in extension therefore share a companion, the case CreateDataFile has
// to look for.
std::string Companion(const std::string& path)
{
    fs::path p(path);
    p.replace_extension(".7QR");
    return p.string();
}

// Gives a new segment file its fixed start, so that page table entries nobody has written yet read
// as 0. It overwrites the beginning of the file and must only run on a new one.
int16_t WriteZeroBlocks(int fd)
{
    std::vector<uint8_t> zero(size_t(kZeroBlocks) * 1024, 0);
    return WriteAt(fd, 0, zero.data(), int32_t(zero.size()));
}

// A further segment's first bitmap page: every unit below its end in use.
int16_t WriteFurtherSegmentStart(DataSegment7& s, int32_t index)
{
    uint8_t word[4];
    // The page table's first entry is a full address, offset and segment index joined: for segment
    // 2 it is 16,896 | 2 = 16,898.
    int32_t bitmap = kFurtherBitmap | index;
    Put32(word, bitmap, gFile.swapped);
    if (int16_t err = WriteAt(s.fd, 512, word, 4); err != noErr)
        return err;
    s.end = kFurtherEnd;
    BitmapPage page;
    // 17,408 / 128 = 136 units, so the bits of the first 17 bytes are set. They cover the
    // segment's own tables and keep the allocator from handing them out.
    for (int32_t u = 0; u < s.end / s.unit; ++u)
        page.bits[u / 8] |= uint8_t(1 << (u % 8));
    if (int16_t err = WriteAt(s.fd, kFurtherBitmap, page.bits, kBitmapPageBytes); err != noErr)
        return err;
    uint8_t number[2];
    // The file begins with its one-based segment number. OpenFurtherSegments compares it when the
    // user points to a file for a missing segment.
    Put16(number, int16_t(index + 1), gFile.swapped);
    return WriteAt(s.fd, 0, number, 2);
}

} // namespace

// Hands out the live state, not a copy. A caller that changes a segment's end, path or reference
// number must call MirrorSegments, or the layers using gDataFile keep the old values.
OpenDataFile7& TheDataFile() { return gFile; }
// Already true while OpenDataFile is still checking the file, since the flag is set as soon as the
// main segment could be opened. It does not say that the open succeeded.
bool DataFileIsOpen() { return gFile.open; }

namespace datafile {

void SetError(int16_t code)
{
    SetLastError(code);
}

// A short read is an error, -39, even though the buffer may then be partly filled. The same code
// answers a closed descriptor or a negative position or count, while a failing host read gives
// -36.
int16_t ReadAt(int fd, int64_t position, void* buffer, int32_t count)
{
    if (fd < 0 || position < 0 || count < 0)
        return -39;
    const int64_t got = HostReadAt(fd, position, buffer, size_t(count));
    if (got < 0)
        return -36;
    return got < count ? int16_t(-39) : int16_t(noErr);
}

// A full disk is reported as kSegmentFull, so callers can tell it from other write failures. That
// depends on errno still being the one the failed write left.
int16_t WriteAt(int fd, int64_t position, const void* buffer, int32_t count)
{
    if (fd < 0 || position < 0 || count < 0)
        return -39;
    if (!HostWriteAt(fd, position, buffer, size_t(count)))
        return errno == ENOSPC ? kSegmentFull : -36;
    return noErr;
}

// Moves the descriptor's own position to the end. Code that writes at the current position must
// set it first, as WriteOpenState does. A failure counts as length 0, which makes the length
// checks refuse the file.
int64_t FileLength(int fd)
{
    off_t end = lseek(fd, 0, SEEK_END);
    return end < 0 ? 0 : int64_t(end);
}

// Measures the file only when the remembered length is too small, so repeated checks cost no
// system call. This rests on files growing but not shrinking while they are open.
bool LongEnough(DataSegment7& s, int64_t wanted)
{
    if (s.knownLength >= wanted)
        return true;
    s.knownLength = FileLength(s.fd);
    return s.knownLength >= wanted;
}

// Tests against the real length of the file, so it can be used before the segment's end has been
// read; InsideItsSegment tests against that end. Negative addresses, such as -1 for "none", and
// segments without a file fail.
bool PlausibleAddress(int32_t address, int32_t count)
{
    int32_t segment = SegmentOf(address);
    if (address < 0 || segment >= int32_t(gFile.segments.size()) || count < 0)
        return false;
    DataSegment7& s = gFile.segments[size_t(segment)];
    return s.fd >= 0 && LongEnough(s, OffsetOf(address) + count);
}

// Going through SeekDataAddress7 also makes the address's segment the current one in gDataFile, so
// even a read changes that shared state.
int16_t ReadAddress(int32_t address, void* buffer, int32_t count)
{
    int fd = -1;
    int64_t position = 0;
    if (int16_t err = SeekDataAddress7(address, 0, &fd, &position); err != noErr)
        return err;
    return ReadAt(fd, position, buffer, count);
}

int16_t WriteAddress(int32_t address, const void* buffer, int32_t count)
{
    int fd = -1;
    int64_t position = 0;
    if (int16_t err = SeekDataAddress7(address, 0, &fd, &position); err != noErr)
        return err;
    return WriteAt(fd, position, buffer, count);
}

// The layers below reach the segments through gDataFile.
void MirrorSegments()
{
    // Every allocation mirrors the segments: update them in place, so that their
    // paths are not copied again each time.
    gDataFile.segments.resize(gFile.segments.size());
    for (size_t i = 0; i < gFile.segments.size(); ++i) {
        const DataSegment7& s = gFile.segments[i];
        DataSegment& mirror = gDataFile.segments[i];
        mirror.refNum = s.refNum;
        // The used size follows the segment's end, not the length of the file, which may be
        // shorter within the last unit.
        mirror.usedSize = s.end;
        if (mirror.path != s.path)
            mirror.path = s.path;
    }
    gDataFile.machineOrder = !gFile.swapped;
    // The current segment is counted from 1, and 0 means none, while gFile.segments is indexed
    // from 0.
    gDataFile.currentSegment = gFile.segments.empty() ? 0 : 1;
    gDataFile.currentRefNum = gFile.segments.empty() ? -1 : gFile.segments[0].refNum;
}

} // namespace datafile

// Moves no file position; it only works out where to read or write. On failure it sets the last
// error and leaves both results untouched.
int16_t SeekDataAddress7(int32_t address, int32_t delta, int* fd, int64_t* position)
{
    int32_t segment = SegmentOf(address);
    if (segment >= int32_t(gFile.segments.size()) || gFile.segments[size_t(segment)].fd < 0) {
        SetError(kBeyondBitmaps);
        return kBeyondBitmaps;
    }
    *fd = gFile.segments[size_t(segment)].fd;
    *position = OffsetOf(address) + delta;
    // The delta was added to the offset and not to the address, whose low bits are the segment
    // index: adding 1 to an address in segment 0 would name segment 1.
    gDataFile.currentSegment = int16_t(segment + 1);
    gDataFile.currentRefNum = gFile.segments[size_t(segment)].refNum;
    return noErr;
}

// Turns a stored name into a path under the folder, or into an empty string when the name is not
// acceptable. Colon, slash and backslash all separate parts, so "a:b" gives folder/a/b, while
// "a::b", "a:" and "../b" give nothing.
std::string ResolveSegmentName(const std::string& folder, const std::string& name)
{
    // A zero byte inside the name is refused because the path is later passed as a C string, which
    // would end there and name another file.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos)
        return std::string();
    fs::path result(folder);
    std::string part;
    auto flush = [&]() -> bool {
        // An empty part means a doubled, leading or trailing separator. Refusing "." and ".." as
        // well keeps the resulting text below the folder.
        if (part.empty() || part == "." || part == "..")
            return false;
        result /= part;
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == ':' || c == '\\' || c == '/') {
            if (!flush())
                return std::string();
        } else {
            part.push_back(c);
        }
    }
    if (!flush())
        return std::string();
    std::string path = result.string();
    // The same limit as CreateDataFile sets for the main path.
    if (path.size() >= 1024)
        return std::string();
    return path;
}

// Puts the time before the extension, so the file keeps its type: "Sales.7QD" on 5 March 2024 at
// 09:07:02 becomes "Sales 2024-03-05 09h07m02.7QD".
std::string DatedName(const std::string& path, int year, int month, int day, int hour, int minute, int second)
{
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, " %4d-%02d-%02d %02dh%02dm%02d", year, month, day, hour, minute, second);
    fs::path p(path);
    fs::path renamed = p.parent_path() / (p.stem().string() + suffix + p.extension().string());
    return renamed.string();
}

// ---- Header, segment table, directory -------------------------------------------------

int16_t ReadDataFileHeader()
{
    if (gFile.segments.empty())
        return kNotADataFile;
    uint8_t bytes[64];
    if (ReadAt(gFile.segments[0].fd, 0, bytes, 64) != noErr)
        return kNotADataFile;
    int32_t marker = Get32(bytes, false);
    // Read raw, the marker has to be negative in either byte order.
    if (marker >= 0)
        return kNotADataFile;
    // Any other negative value is taken as a file of the opposite byte order. The version, segment
    // count and table checks in OpenDataFile then decide whether the rest makes sense.
    gFile.swapped = marker != kDataFileMarker;
    DecodeHeader(bytes, gFile.header, gFile.swapped);
    return noErr;
}

// Gives WriteAddress the shape of a DataFileWrite callback. The context is not used, which is why
// the direct writers pass nullptr.
static int16_t DirectWrite(void*, int32_t address, const void* bytes, int32_t count)
{
    return WriteAddress(address, bytes, count);
}

int16_t WriteDataFileHeader() { return WriteDataFileHeaderThrough(DirectWrite, nullptr); }

int16_t WriteDataFileHeaderThrough(DataFileWrite write, void* context)
{
    if (gFile.segments.empty())
        return kBeyondBitmaps;
    uint8_t bytes[64];
    gFile.header.marker = gFile.swapped ? int32_t(Swap32(uint32_t(kDataFileMarker))) : kDataFileMarker;
    // A copy, so that a new flush number reaches gFile.header only after the write succeeded.
    // After a failure, memory still holds the number from before.
    DataFileHeader header = gFile.header;
    // The header a flush writes last names the state it leaves.
    if (gFile.writingFlushHeaders)
        header.flushNumber = FlushNumberToWrite();
    EncodeHeader(header, bytes, gFile.swapped);
    // The marker in gFile.header is already in its stored form, and EncodeHeader would swap it a
    // second time. Writing it again unswapped keeps the raw value that ReadDataFileHeader uses to
    // recognise the byte order.
    Put32(bytes, gFile.header.marker, false);
    int16_t err = write(context, 0, bytes, 64);
    // On failure headerChanged keeps its value, so a header that was waiting to be written still
    // is.
    if (err == noErr) {
        gFile.headerChanged = false;
        if (gFile.writingFlushHeaders) {
            gFile.header.flushNumber = header.flushNumber;
            NoteFlushNumberWritten();
        }
    }
    return err;
}

// Writes just bytes 4 to 7, directly to the main file and outside the flush callbacks, so other
// pending header changes stay in memory. The header in memory takes the new state before the write
// and keeps it even when the write fails.
int16_t WriteOpenState(uint8_t state, int16_t value)
{
    if (gFile.segments.empty())
        return kBeyondBitmaps;
    gFile.header.openState = state;
    gFile.header.stateValue = value;
    // The reserved byte lies between the state and its value, so it is written back as it was.
    uint8_t bytes[4] = { state, gFile.header.reserved, 0, 0 };
    Put16(bytes + 2, value, gFile.swapped);
    int16_t ref = gFile.segments[0].refNum;
    if (OSErr err = TbFileSetPosition(ref, kTbFromStart, 4); err != noErr)
        return err;
    return WriteFileChecked(bytes, 4, ref);
}

int16_t WriteDataSegmentTable() { return WriteDataSegmentTableThrough(DirectWrite, nullptr); }

// Makes sure the header names a place large enough for the current number of segments, allocating
// only when there is none or the old one is too small. It writes nothing: the caller must write
// the table and then the header.
int16_t PlaceSegmentTable()
{
    int32_t bytes = kSegmentEntryBytes * int32_t(gFile.segments.size());
    if (gFile.header.segmentTable == -1 || bytes > gFile.segmentTableRoom) {
        int16_t err = 0;
        // Freed places go back in 512-byte blocks after the next flush: a room of
        // whole blocks is freed exactly, and a first, smaller one never frees a
        // neighbour's units.
        int32_t room = RoundUp(bytes, 512);
        int32_t place = AllocateDataSpace(room, 1, &err);
        // A negative place means failure. The allocator's own error is preferred, and the general
        // code is used only when it gave none.
        if (place < 0)
            return err != 0 ? err : kNoRoomInSegments;
        if (gFile.header.segmentTable != -1 && gFile.segmentTableRoom >= 512)
            gEngineDataFile.FreeDataBlocks(gFile.header.segmentTable, gFile.segmentTableRoom / 512);
        gFile.header.segmentTable = place;
        gFile.segmentTableRoom = room;
    }
    return noErr;
}

// Places the table before encoding it, because an allocation can move a segment's end and the
// entries record those ends. The table goes out before the header, so a failed table write does
// not leave the stored header pointing at it.
int16_t WriteDataSegmentTableThrough(DataFileWrite write, void* context)
{
    int32_t count = int32_t(gFile.segments.size());
    int32_t bytes = kSegmentEntryBytes * count;
    if (int16_t err = PlaceSegmentTable(); err != noErr)
        return err;
    std::vector<uint8_t> table(size_t(bytes), 0);
    for (int32_t i = 0; i < count; ++i)
        EncodeSegmentEntry(gFile.segments[size_t(i)], i, table.data() + size_t(i) * kSegmentEntryBytes, gFile.swapped);
    if (int16_t err = write(context, gFile.header.segmentTable, table.data(), bytes); err != noErr)
        return err;
    // The count changes only once the entries are written, right before the header that makes them
    // count.
    gFile.header.segmentCount = count;
    if (int16_t err = WriteDataFileHeaderThrough(write, context); err != noErr)
        return err;
    gFile.segmentsChanged = false;
    return noErr;
}

// Builds the fixed part and one entry per table in the file's byte order. Index records are not
// included; WriteTableDirectoryThrough appends them.
std::vector<uint8_t> EncodeTableDirectory()
{
    bool swap = gFile.swapped;
    std::vector<uint8_t> bytes(size_t(kDirectoryHeaderBytes) + kDirectoryEntryBytes * gFile.tables.size(), 0);
    std::vector<uint8_t> head = gFile.directoryHead;
    // The table count is taken from the list at this moment, so the copy kept in directoryHead
    // need not be current.
    Put16(head.data() + 6, int16_t(gFile.tables.size()), false);
    if (swap)
        SwapDirectoryHead(head); // the swap is its own inverse
    std::memcpy(bytes.data(), head.data(), kDirectoryHeaderBytes);
    for (size_t t = 0; t < gFile.tables.size(); ++t) {
        const DataTable& d = gFile.tables[t];
        uint8_t* e = bytes.data() + kDirectoryHeaderBytes + t * kDirectoryEntryBytes;
        Put32(e + 0, d.slots, swap);
        Put32(e + 4, d.pageListAddress, swap);
        Put32(e + 8, d.addressPages, swap);
        // A 16-bit field in a 32-bit slot: bytes 14 and 15 of the entry stay zero, and the next
        // field starts at 16.
        Put16(e + 12, d.preferredSegment, swap);
        Put32(e + 16, d.freeHead, swap);
        Put32(e + 20, d.sequence, swap);
    }
    return bytes;
}

// The index records are in the file's byte order.
bool FileBigEndian() { return gFile.swapped != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__); }

std::vector<uint8_t> EncodeIndexRecords()
{
    const std::vector<IndexDescriptor>& all = IndexDescriptors();
    std::vector<uint8_t> bytes(size_t(kIndexRecordBytes) * all.size(), 0);
    for (size_t i = 0; i < all.size(); ++i) {
        // A copy, so that clearing fields for the file leaves the live descriptor's claim and
        // marks alone.
        IndexDescriptor d = all[i];
        // What only the running program means stays out of the file: a claim, the
        // changed marks.
        d.state = 0;
        d.flags &= uint8_t(~0x03);
        EncodeIndexDescriptor(d, bytes.data() + i * kIndexRecordBytes, FileBigEndian());
    }
    return bytes;
}

// The index records follow the directory on the next 64-byte boundary (an address's
// low bits are its segment).
int32_t IndexRecordsOffset()
{
    // Depends on the current number of tables, so adding a table can move the index records. The
    // directory and its records must be written together for the recorded address to hold.
    return RoundUp(kDirectoryHeaderBytes + kDirectoryEntryBytes * int32_t(gFile.tables.size()), 64);
}

// Gives the directory (and the index records after it) a place big enough.
int16_t PlaceTableDirectory()
{
    int32_t need = IndexRecordsOffset() + kIndexRecordBytes * int32_t(IndexDescriptors().size());
    if (need <= gFile.directoryRoom)
        return noErr;
    int16_t err = 0;
    // Leaves room for eight more table entries and rounds up to whole blocks, so that adding
    // tables one by one does not move the directory each time.
    int32_t room = RoundUp(need + 8 * kDirectoryEntryBytes, 512);
    int32_t place = AllocateDataSpace(room, 0, &err);
    if (place < 0)
        return err != 0 ? err : kNoRoomInSegments;
    // Only whole 512-byte blocks are given back (see PlaceSegmentTable).
    if (gFile.header.tableDirectory > 0 && gFile.directoryRoom >= 512)
        gEngineDataFile.FreeDataBlocks(gFile.header.tableDirectory, gFile.directoryRoom / 512);
    gFile.header.tableDirectory = place;
    gFile.directoryRoom = room;
    // Both have to go out after a move: the header holds the new address, and nothing has been
    // written at the new place yet.
    gFile.headerChanged = true;
    gFile.directoryChanged = true;
    return noErr;
}

int16_t WriteTableDirectory() { return WriteTableDirectoryThrough(DirectWrite, nullptr); }

// The two low bits of flags mark a descriptor as changed. They are set when one is added here and
// cleared when the directory is written.
bool IndexDescriptorsChanged()
{
    for (const IndexDescriptor& d : IndexDescriptors())
        if (d.flags & 0x03)
            return true;
    return false;
}

// Writes directory and index records as one block, so they cannot drift apart. The header is not
// written here: when the place changed, headerChanged is set and the caller has to write it.
int16_t WriteTableDirectoryThrough(DataFileWrite write, void* context)
{
    if (int16_t err = PlaceTableDirectory(); err != noErr)
        return err;
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    // Worked out after placing, since PlaceTableDirectory may just have changed the directory's
    // address.
    int32_t indexAt = gFile.header.tableDirectory + IndexRecordsOffset();
    Put32(gFile.directoryHead.data() + kIndexRecordsAddress, all.empty() ? -1 : indexAt, false);
    Put16(gFile.directoryHead.data() + kIndexRecordsCount, int16_t(all.size()), false);
    std::vector<uint8_t> bytes = EncodeTableDirectory();
    // Pads the directory to the boundary, so that the records appended next land exactly at
    // indexAt.
    bytes.resize(size_t(IndexRecordsOffset()), 0);
    std::vector<uint8_t> indexes = EncodeIndexRecords();
    bytes.insert(bytes.end(), indexes.begin(), indexes.end());
    // The marks of what goes out now are cleared before the write (a change made while
    // it runs marks its descriptor again) and set back when the write failed.
    std::vector<size_t> written;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].flags & 0x03) {
            written.push_back(i);
            all[i].flags &= uint8_t(~0x03);
        }
    int16_t err = write(context, gFile.header.tableDirectory, bytes.data(), int32_t(bytes.size()));
    if (err == noErr) {
        gFile.directoryChanged = false;
        gFile.indexRecordsAddress = all.empty() ? -1 : indexAt;
    } else {
        // The index list can have become shorter while the write ran, so each remembered position
        // is checked again before its marks are set back.
        for (size_t i : written)
            if (i < IndexDescriptors().size())
                IndexDescriptors()[i].flags |= 0x03;
    }
    return err;
}

int16_t SetDataFileTableCount(int16_t tables)
{
    if (!gFile.open || tables < 0)
        return kBeyondBitmaps;
    // The count only grows. A smaller number leaves the existing tables in place and is not an
    // error.
    if (size_t(tables) > gFile.tables.size()) {
        gFile.tables.resize(size_t(tables));
        gFile.directoryChanged = true;
    }
    // Finds room at once, so that a lack of space shows up here and not at the next flush.
    return PlaceTableDirectory();
}

int16_t SetDataFileIndexCount(int16_t indexes)
{
    if (!gFile.open || indexes < 0)
        return kBeyondBitmaps;
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    while (all.size() < size_t(indexes)) {
        IndexDescriptor d;
        d.addressTable = -1;
        // Marked as changed from the start, so that IndexDescriptorsChanged reports the new
        // record; -1 says it has no address table yet.
        d.flags = 0x03;
        all.push_back(d);
    }
    return PlaceTableDirectory();
}

// ---- Creation ---------------------------------------------------------------------------

int16_t CreateDataFile(const DataFileCreation& request)
{
    // Whatever file was open is closed first, even when the request is then refused.
    CloseDataFile();
    std::string main = request.mainPath;
    if (main.size() >= 1024)
        return CloseWithError(kPathTooLong);
    // Never over the structure itself (nor its name without extension beside it).
    std::string mainName = fs::path(main).filename().string();
    if (!request.structurePath.empty() && SameFile(Folder(main), Folder(request.structurePath)) &&
        (mainName == fs::path(request.structurePath).filename().string() || mainName == Stem(request.structurePath)))
        return CloseWithError(kSameNameAsStructure);
    // The structure keeps its own resources in the ".7QR" beside it: a data file named
    // like the structure shares that name, and must neither delete nor replace it.
    std::error_code ec;
    const std::string structureResources =
        request.structurePath.empty()
            ? std::string()
            : (fs::path(Folder(request.structurePath)) / (Stem(request.structurePath) + ".7QR")).string();
    const bool companionIsStructure = !structureResources.empty() && fs::exists(structureResources, ec) &&
                                      SameFile(Companion(main), structureResources);
    // Only a file takes the place of a file (the user chose to replace it): a folder,
    // a link or a device of that name is refused and left as it is.
    struct stat st {};
    // lstat looks at the name itself and not at what a link points to, so a link to an ordinary
    // file is refused as well.
    if (::lstat(main.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return CloseWithError(-48);
    if (!companionIsStructure && ::lstat(Companion(main).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return CloseWithError(-48);
    // The undo file of the replaced file goes with it. It describes the old contents, and the new
    // file is to start without one.
    fs::remove(main, ec);
    fs::remove(FlushUndoPath(main), ec);
    if (!companionIsStructure)
        fs::remove(Companion(main), ec);
    // O_EXCL makes the call fail if something took the name after the removal. The descriptor is
    // closed again at once: this step fixes the file's mode, and OpenSegmentFile opens it for use.
    int fd = ::open(main.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, DataFileMode());
    if (fd < 0)
        return CloseWithError(errno == ENOENT ? -120 : -36);
    ::close(fd);
    // From here on a failure leaves nothing of the new file behind.
    struct Unmade {
        // Runs on every return below until done is set. The companion's name stays empty when that
        // file is the structure's own, so that it is never deleted here.
        std::string main, companion;
        bool done = false;
        ~Unmade()
        {
            if (done)
                return;
            // Closes the files before removing their names. After CloseWithError this is a second
            // close, which finds nothing left to close.
            CloseDataFile();
            ::unlink(main.c_str());
            if (!companion.empty())
                ::unlink(companion.c_str());
        }
    } unmade { main, companionIsStructure ? std::string() : Companion(main) };

    gFile = OpenDataFile7();
    gFile.mainPath = main;
    UseFlushUndoFile(main);
    const uint64_t stamp = NewDataFileStamp();
    // Stamp and flush number tie an undo file to this data file. They are set before any space is
    // allocated, with flush number 0 for a new file.
    SetFlushUndoIdentity(stamp, 0);
    gFile.segments.emplace_back();
    DataSegment7& s = gFile.segments[0];
    s.main = true;
    s.name = fs::path(main).filename().string();
    if (s.name.size() > kMaxStoredName)
        return CloseWithError(kPathTooLong);
    if (int16_t err = OpenSegmentFile(s, main); err != noErr)
        return CloseWithError(err);
    if (int16_t err = WriteZeroBlocks(s.fd); err != noErr)
        return CloseWithError(err);
    // Set this early because AddDataSegment, used further down, refuses to work while no file is
    // open.
    gFile.open = true;
    if (!companionIsStructure) {
        TbResFileCreateByName(Companion(main));
        HostRestrictFileMode(Companion(main), DataFileMode());
    }

    gFile.header = DataFileHeader();
    gFile.header.stamp = stamp;
    gFile.directoryHead =
        NewDirectoryHead(request.indexStamp != 0 ? request.indexStamp : gDataFileDialogs.StructureIndexStamp());
    if (int16_t err = WriteDataFileHeader(); err != noErr)
        return CloseWithError(err);
    // The page table's first entry is bitmap page 0.
    uint8_t word[4];
    // The main segment has index 0, so the address equals the offset. A new file uses the
    // machine's byte order, hence no swap.
    Put32(word, kMainBitmap, false);
    if (int16_t err = WriteAt(s.fd, kMainPageTable, word, 4); err != noErr)
        return CloseWithError(err);
    int32_t segmentCount = 1 + int32_t(request.segments.size());
    // Checked before the layout, because room for all the segment entries is reserved in one go
    // and the directory begins right after it.
    if (segmentCount > kMaxSegments)
        return CloseWithError(kNotADataFile);
    gFile.header.segmentTable = kMainSegmentTable;
    gFile.segmentTableRoom = (kUnit + kSegmentEntryBytes * segmentCount - 1) / kUnit * kUnit;
    gFile.header.tableDirectory = kMainSegmentTable + gFile.segmentTableRoom;
    gFile.directoryRoom = (kUnit + kDirectoryHeaderBytes - 1) / kUnit * kUnit;
    // Everything laid out so far counts as used, and allocation begins behind it. Both rooms are
    // whole units, so the end is too.
    s.end = gFile.header.tableDirectory + gFile.directoryRoom;
    // The bitmap lives only in memory for now; the file still holds zeros there. Marking it as
    // read keeps those zeros from being taken for the real one.
    s.bitmapsRead = true;
    s.bitmapAddresses = { kMainBitmap };
    s.pages.push_back(std::make_unique<BitmapPage>());
    s.largestRun.assign(1, -1);
    // Marks every unit below the end as taken, which protects the header, the page table, the
    // bitmap and both tables.
    for (int32_t u = 0; u < s.end / s.unit; ++u)
        s.pages[0]->bits[u / 8] |= uint8_t(1 << (u % 8));
    // Needed before any space is requested, since the layers below see the segments only through
    // gDataFile.
    MirrorSegments();

    for (const DataFileCreation::Segment& extra : request.segments) {
        int32_t n = AddDataSegment(extra.name, extra.maximumMB);
        if (n < 0)
            return CloseWithError(int16_t(n));
    }
    // The link to the structure, made for a structure that has none yet (before the
    // bitmap is written, which holds the preferences block).
    std::string link = gDataFileDialogs.StructureLink();
    if (link.empty()) {
        link = gDataFileDialogs.MakeLink(request.structurePath.empty() ? Stem(main) : Stem(request.structurePath));
        // If the structure cannot keep the link, the data file does not get it either. CheckLink
        // accepts two equal links, and a link on one side alone would raise the question at the
        // next open.
        if (!gDataFileDialogs.StoreStructureLink(link))
            link.clear();
    }
    if (!link.empty())
        gDataFileDialogs.StoreDataLink(link);
    // This can allocate space and so change the bitmap, and therefore comes before the bitmap is
    // written. The two tables fit the rooms reserved above and need no new space.
    if (int16_t err = WritePreferencesBlock(DirectWrite, nullptr); err != noErr)
        return CloseWithError(err);
    if (int16_t err = WriteTableDirectory(); err != noErr)
        return CloseWithError(err);
    // Taken afresh: adding segments may have moved the vector's contents, which would leave the
    // earlier reference s dangling.
    DataSegment7& first = gFile.segments[0];
    if (int16_t err = WriteAt(first.fd, kMainBitmap, first.pages[0]->bits, kBitmapPageBytes); err != noErr)
        return CloseWithError(err);
    if (int16_t err = CommitNewSegments(1); err != noErr)
        return CloseWithError(err);
    // Comes last because it also writes the header, now with the final segment count and the final
    // addresses of directory and preferences.
    if (int16_t err = WriteDataSegmentTable(); err != noErr)
        return CloseWithError(err);
    // Forces each segment to the disk before the creation counts as done.
    for (DataSegment7& seg : gFile.segments)
        fsync(seg.fd);
    // From here the guard leaves the files alone.
    unmade.done = true;
    SetError(noErr);
    return noErr;
}

// ---- Segments ------------------------------------------------------------------------

int32_t AddDataSegment(const std::string& name, int32_t maximumMB)
{
    // Returns the new segment's index, or a negative code. The file's bitmap and final end are
    // missing until CommitNewSegments runs, so each successful call must be followed by that or by
    // CancelNewSegments.
    if (!gFile.open || gFile.segments.size() >= size_t(kMaxSegments))
        return kNotADataFile;
    // New segments stay in the main file's folder.
    if (name.find_first_of(":/\\") != std::string::npos || name == "." || name == ".." || name.empty())
        return kSameNameAsStructure;
    // The segment table stores the length in one byte.
    if (name.size() > kMaxStoredName)
        return kPathTooLong;
    std::string path = ResolveSegmentName(Folder(gFile.mainPath), name);
    if (path.empty())
        return kPathTooLong;
    if (SameFile(path, gFile.mainPath))
        return kSameNameAsStructure;
    // A new segment is a new file: whatever has that name already (the structure, its
    // resource file, another database's file, anything) stays as it is.
    struct stat st {};
    // Any entry of that name counts, even a link that leads nowhere.
    if (::lstat(path.c_str(), &st) == 0)
        return -48;
    std::error_code ec;
    // O_EXCL repeats the test in the act of creating, so a file that appeared since the lstat is
    // not opened or changed.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, DataFileMode());
    if (fd < 0)
        return errno == EEXIST ? -48 : -36;
    ::close(fd);
    DataSegment7 s;
    s.name = name;
    if (int16_t err = OpenSegmentFile(s, path); err != noErr)
        return err;
    int32_t index = int32_t(gFile.segments.size());
    if (int16_t err = WriteZeroBlocks(s.fd); err != noErr) {
        TbFileClose(s.refNum);
        fs::remove(path, ec);
        return err;
    }
    uint8_t number[2];
    Put16(number, int16_t(index + 1), gFile.swapped);
    WriteAt(s.fd, 0, number, 2);
    // A provisional end in front of the bitmap. WriteFurtherSegmentStart moves it to 17,408,
    // behind the bitmap.
    s.end = kFurtherBitmap;
    // May move all segments in memory, so references to them taken before this call are no longer
    // valid.
    gFile.segments.push_back(std::move(s));
    // Works by index on gFile.segments, so the segment has to be in the list first.
    SetSegmentMaximum(index, maximumMB);
    MirrorSegments();
    return index;
}

// Takes the limit in megabytes and stores bytes; an unknown segment is ignored.
void SetSegmentMaximum(int32_t segment, int32_t megabytes)
{
    if (segment < 0 || size_t(segment) >= gFile.segments.size())
        return;
    DataSegment7& s = gFile.segments[size_t(segment)];
    // 2048 MB would be 2^31 bytes and overflow the 32-bit field, while 2047 MB, 2,146,435,072
    // bytes, still fits. Values outside 1 to 2047 are stored as 0.
    if (megabytes <= 0 || megabytes >= 2048) {
        s.maximum = 0;
        return;
    }
    // The limit never falls below what is in use plus 1024 bytes. Asking for 1 MB when the end is
    // at 3,000,064 stores 3,001,088, not 1,048,576.
    s.maximum = std::max(megabytes << 20, s.end + 1024);
    gFile.segmentsChanged = true;
}

// Writes the starting tables of the segments from `first` on and never touches the main one, which
// CreateDataFile lays out itself. Only call it for segments just added: it resets a segment's end
// and rewrites its first bitmap page.
int16_t CommitNewSegments(int32_t first)
{
    for (size_t i = size_t(std::max(first, 1)); i < gFile.segments.size(); ++i) {
        DataSegment7& s = gFile.segments[i];
        if (int16_t err = WriteFurtherSegmentStart(s, int32_t(i)); err != noErr)
            return err;
        // The bitmap was written straight to the file, so it has to be read from there before the
        // segment is used.
        s.bitmapsRead = false;
    }
    gFile.segmentsChanged = true;
    MirrorSegments();
    return noErr;
}

// Undoes AddDataSegment from the back of the list until only `first` segments are left. The main
// segment stays even when `first` is 0.
void CancelNewSegments(int32_t first, bool deleteFiles)
{
    while (gFile.segments.size() > size_t(std::max(first, 1))) {
        DataSegment7& s = gFile.segments.back();
        if (s.refNum >= 0)
            TbFileClose(s.refNum);
        if (deleteFiles) {
            std::error_code ec;
            fs::remove(s.path, ec);
        }
        gFile.segments.pop_back();
    }
    MirrorSegments();
}

int16_t DeleteDataSegment(int32_t segment, bool deleteFile)
{
    // The main segment cannot be deleted, as it holds the header.
    if (segment < 1 || size_t(segment) >= gFile.segments.size())
        return kBeyondBitmaps;
    DataSegment7& s = gFile.segments[size_t(segment)];
    if (s.end > kFurtherEnd)
        return kNotADataFile; // holds data
    if (s.refNum >= 0)
        TbFileClose(s.refNum);
    if (deleteFile) {
        std::error_code ec;
        fs::remove(s.path, ec);
    }
    gFile.segments.erase(gFile.segments.begin() + segment);
    // Later segments move down one place, so the numbers at the start of their files follow: the
    // file of index 3 becomes index 2, and its number changes from 4 to 3.
    for (size_t i = size_t(segment); i < gFile.segments.size(); ++i) {
        uint8_t number[2];
        Put16(number, int16_t(i + 1), gFile.swapped);
        WriteAt(gFile.segments[i].fd, 0, number, 2);
    }
    gFile.segmentsChanged = true;
    MirrorSegments();
    return noErr;
}

// ---- Opening ------------------------------------------------------------------------

namespace {

// Opens segments 1 and up after the segment table was decoded. A segment that nobody can find does
// not stop the loop; it stays without a descriptor and is flagged, and OpenDataFile refuses the
// file later with a message.
int16_t OpenFurtherSegments(DataFileOpenOutcome* outcome)
{
    std::string folder = Folder(gFile.mainPath);
    for (size_t i = 1; i < gFile.segments.size(); ++i) {
        DataSegment7& s = gFile.segments[i];
        // Further segments must have 128-byte units. The 64-byte form is accepted for the main
        // segment only.
        if (s.shift != kShift || s.unit != kUnit)
            return kBadSegmentTable;
        std::string path = ResolveSegmentName(folder, s.name);
        std::error_code ec;
        if (!path.empty() && fs::is_regular_file(path, ec) && OpenSegmentFile(s, path) == noErr)
            continue;
        std::string chosen;
        if (!gDataFileDialogs.FindMissingSegment(s.name, int32_t(i + 1), &chosen)) {
            s.readOnlyOrMissing = true;
            continue;
        }
        if (int16_t err = OpenSegmentFile(s, chosen); err != noErr)
            return err;
        uint8_t number[2];
        // A file picked by hand has to carry the right number, so that segment 3 is not attached
        // as segment 2. A file found under its stored name goes without this test.
        if (ReadAt(s.fd, 0, number, 2) != noErr || Get16(number, gFile.swapped) != int16_t(i + 1))
            return kWrongSegmentFile;
        if (outcome != nullptr)
            outcome->segmentChosen = true;
    }
    return noErr;
}

// Reads the fixed part first, because it holds the counts that give the size of the rest. Each
// size is checked against the file before memory is reserved for it, so a damaged count ends in an
// error and not in a huge read.
int16_t ReadDirectory()
{
    bool swap = gFile.swapped;
    int32_t at = gFile.header.tableDirectory;
    if (!PlausibleAddress(at, kDirectoryHeaderBytes))
        return kNotADataFile;
    std::vector<uint8_t> head(kDirectoryHeaderBytes);
    if (int16_t err = ReadAddress(at, head.data(), kDirectoryHeaderBytes); err != noErr)
        return err;
    if (swap)
        SwapDirectoryHead(head);
    int16_t tables = Get16(head.data() + 6, false);
    int32_t indexAt = Get32(head.data() + kIndexRecordsAddress, false);
    int32_t indexes = Get16(head.data() + kIndexRecordsCount, false);
    // Files of earlier builds kept the place and count in the spare words at 12 and 16.
    if (indexes == 0 && Get32(head.data() + 16, false) > 0 && Get32(head.data() + 16, false) <= 32767) {
        indexes = Get32(head.data() + 16, false);
        indexAt = Get32(head.data() + 12, false);
    }
    // Cleared so that the old place and count are not written out again and taken for current ones
    // later, when the file has no index records.
    Put32(head.data() + 12, 0, false);
    Put32(head.data() + 16, 0, false);
    if (tables < 0 || indexes < 0)
        return kNotADataFile;
    int32_t size = kDirectoryHeaderBytes + kDirectoryEntryBytes * tables;
    if (!PlausibleAddress(at, size))
        return kNotADataFile;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (int16_t err = ReadAddress(at, bytes.data(), size); err != noErr)
        return err;
    // Kept in the machine's byte order, already swapped, as EncodeTableDirectory and the accessors
    // of the directory's words expect.
    gFile.directoryHead = head;
    gFile.tables.clear();
    gFile.tables.resize(size_t(tables));
    for (int16_t t = 0; t < tables; ++t) {
        const uint8_t* e = bytes.data() + kDirectoryHeaderBytes + size_t(t) * kDirectoryEntryBytes;
        DataTable& d = gFile.tables[size_t(t)];
        d.slots = Get32(e + 0, swap);
        d.pageListAddress = Get32(e + 4, swap);
        d.addressPages = Get32(e + 8, swap);
        d.preferredSegment = Get16(e + 12, swap);
        d.freeHead = Get32(e + 16, swap);
        d.sequence = Get32(e + 20, swap);
        // Rounds up to whole address pages, in 64 bits so that the addition cannot overflow
        // whatever slot count the file gives.
        int64_t needPages = (int64_t(std::max(d.slots, 0)) + kRecordsPerAddressPage - 1) / kRecordsPerAddressPage;
        if (d.slots < 0 || d.slots > 0xFFFFFF || d.addressPages < needPages || d.addressPages > 4096)
            return kNotADataFile;
        // The room is taken to be whole 4096-byte blocks: 1,025 address pages need 4,100 bytes and
        // get 8,192.
        d.pageListRoom = RoundUp(d.addressPages * 4, 4096);
    }
    gFile.indexes.clear();
    // Decoded into a local list and moved into place only after every record passed, so a bad
    // record does not leave a half-filled index list.
    std::vector<IndexDescriptor> descriptors(static_cast<size_t>(indexes));
    if (indexes > 0) {
        int32_t bytesIndex = indexes * kIndexRecordBytes;
        if (!PlausibleAddress(indexAt, bytesIndex))
            return kNotADataFile;
        std::vector<uint8_t> records(static_cast<size_t>(bytesIndex));
        if (int16_t err = ReadAddress(indexAt, records.data(), bytesIndex); err != noErr)
            return err;
        for (int32_t i = 0; i < indexes; ++i) {
            IndexDescriptor& d = descriptors[size_t(i)];
            DecodeIndexDescriptor(records.data() + size_t(i) * kIndexRecordBytes, kIndexRecordBytes, d,
                                  FileBigEndian());
            // Bounds the page count before TablesInsideTheirSegments uses it to work out the size
            // of the address table.
            if (d.pageCount < 0 || d.pageCount > kMaxIndexPageNumber + 1)
                return kNotADataFile;
            // What only the running program means: the access state (a claim left by
            // a crash would wait for ever), the changed marks, two counters; a half
            // capacity too small for a page is raised.
            d.state = 0;
            d.flags &= uint8_t(~0x03);
            d.spare1 = d.spare2 = 0;
            if (d.halfCapacity < 32)
                d.halfCapacity = 32;
        }
    }
    IndexDescriptors() = std::move(descriptors);
    gFile.indexRecordsAddress = indexes > 0 ? indexAt : -1;
    // The index records follow the directory in the files this program writes; where
    // they lie elsewhere the directory's own place is only what it needs.
    if (indexes == 0 || indexAt == at + IndexRecordsOffset())
        gFile.directoryRoom = RoundUp(IndexRecordsOffset() + indexes * kIndexRecordBytes, kUnit);
    else
        gFile.directoryRoom = RoundUp(size, kUnit);
    return noErr;
}

// Open states left by a crash or an interrupted operation; 0 continues, with
// `*reset` when the open, once it succeeded, sets the state back to 0.
int16_t HandleOpenState(DataFileOpenOutcome* outcome, bool* reset)
{
    uint8_t state = gFile.header.openState;
    if (state == 0)
        return noErr;
    // A flush that kept what it overwrote: the open put that back (or the flush had
    // ended), so the file is as a complete flush left it.
    if (state == 5 && gFile.header.stateValue == kUndoFlushState) {
        *reset = true;
        return noErr;
    }
    // With a backup at hand the user is offered a restore. -1 tells OpenDataFile to start over on
    // the restored file, and 666 ends the open as an error code.
    if ((state == 1 || state == 4 || state == 5) && gDataFileDialogs.HasBackupInformation())
        return gDataFileDialogs.OfferRestore() ? int16_t(-1) : int16_t(666);
    constexpr int16_t kOpenStateList = 172;
    // Three items joined; item 0 of a report is its text alone.
    auto joined = [](int16_t a, int16_t b, int16_t c) {
        std::string text;
        for (int16_t item : { a, b, c }) {
            std::string part = DataFileMessage(kOpenStateList, item, "");
            if (!part.empty())
                text += (text.empty() ? "" : " ") + part;
        }
        return text;
    };
    // States 1, 4 and 5 refuse the open after a message. States 2 and 3 report and go on, and are
    // set back later. An unknown state continues without a message and is left as it is.
    switch (state) {
    case 1:
        gDataFileDialogs.Report(kOpenStateList, 0, joined(1, 2, 6));
        return kOpenRefused;
    case 2:
    case 3:
        // The state value counts indexes from 1, hence the - 1 when its descriptor is looked up.
        // An index is passed on for rebuilding in state 3 only.
        gDataFileDialogs.Report(kOpenStateList, 0, state == 2 ? joined(1, 3, 9) : joined(1, 4, 10));
        // The index the interrupted operation was building, unless it was deleted since.
        if (state == 3 && outcome != nullptr && gFile.header.stateValue > 0 &&
            !(size_t(gFile.header.stateValue) <= IndexDescriptors().size() &&
              IndexDescriptors()[size_t(gFile.header.stateValue) - 1].keyType == kIndexKindDeleted))
            outcome->tablesToReindex.push_back(gFile.header.stateValue);
        *reset = true;
        return noErr;
    case 4: {
        std::string table = std::to_string(gFile.header.stateValue);
        gDataFileDialogs.Report(144, 7, table);
        return kOpenRefused;
    }
    case 5:
        gDataFileDialogs.Report(171, 5, "");
        return kOpenRefused;
    default:
        return noErr;
    }
}

// Whether `bytes` at the address lie inside the used part of their segment.
bool InsideItsSegment(int32_t address, int64_t bytes)
{
    const int32_t segment = SegmentOf(address);
    if (address < 0 || segment >= int32_t(gFile.segments.size()))
        return false;
    const DataSegment7& s = gFile.segments[size_t(segment)];
    // A segment whose file was not found passes, because OpenDataFile turns the missing file down
    // itself with a message that names it.
    return s.fd < 0 || OffsetOf(address) + bytes <= int64_t(s.end);
}

// Whether every segment's file is as long as its end says and the table directory lies
// inside; `damaged` names the file that is not.
bool SegmentsAsLongAsTheirEnds(std::string* damaged)
{
    *damaged = gFile.mainPath;
    // The last unit in use need not be written to its end (a new file's directory).
    for (DataSegment7& s : gFile.segments)
        if (s.fd >= 0 && FileLength(s.fd) <= int64_t(s.end) - s.unit) {
            *damaged = s.path;
            // With an end of 17,920 and 128-byte units, a file of 17,792 bytes or fewer arrives
            // here. One of 17,793 bytes has begun its last unit and passes.
            return false;
        }
    // At this point `damaged` still names the main file, whose header holds the directory's
    // address.
    return InsideItsSegment(gFile.header.tableDirectory, kDirectoryHeaderBytes);
}

// Whether every bitmap page, address table and the preferences block lie inside the
// used part of their segment.
bool TablesInsideTheirSegments()
{
    auto inside = InsideItsSegment;
    for (size_t i = 0; i < gFile.segments.size(); ++i) {
        if (gFile.segments[i].fd < 0)
            continue;
        // Selecting the segment comes before its bitmap addresses are looked at; a segment that
        // cannot be selected counts as damaged.
        if (SelectSegment(int32_t(i)) != noErr)
            return false;
        for (int32_t address : gFile.segments[i].bitmapAddresses)
            if (!inside(address, kBitmapPageBytes))
                return false;
    }
    for (const DataTable& t : gFile.tables)
        if (t.addressPages > 0 && !inside(t.pageListAddress, int64_t(t.addressPages) * 4))
            return false;
    for (const IndexDescriptor& d : IndexDescriptors()) {
        // The number of address table entries, rounded up; each entry takes 4 bytes.
        const int64_t pages = (int64_t(d.pageCount) + kPagesPerIndexAddressPage - 1) / kPagesPerIndexAddressPage;
        if (d.keyType != kIndexKindDeleted && d.pageCount > 0 && !inside(d.addressTable, pages * 4))
            return false;
    }
    const DataFileHeader& h = gFile.header;
    // With a length of 0 there is no preferences block, and its address is not looked at.
    if (h.preferencesLength < 0 || (h.preferencesLength > 0 && !inside(h.preferencesAddress, h.preferencesLength)))
        return false;
    return true;
}

// A file of an earlier build gets its stamp (bytes 32 to 43, zero until now, read by
// nothing else) at its first open, synced before any flush can name it.
int16_t StampOlderDataFile()
{
    DataFileHeader& h = gFile.header;
    h.stamp = NewDataFileStamp();
    h.flushNumber = 0;
    uint8_t bytes[64];
    // The whole header is encoded, but just 12 bytes from 32 on are written. Other changes made in
    // memory during the open, such as the mark, therefore do not reach the disk here.
    EncodeHeader(h, bytes, gFile.swapped);
    DataSegment7& main = gFile.segments[0];
    if (int16_t err = WriteAt(main.fd, 32, bytes + 32, 12); err != noErr)
        return err;
    if (fdatasync(main.fd) != 0)
        return -36;
    SetFlushUndoIdentity(h.stamp, h.flushNumber);
    return noErr;
}

int16_t CheckLink(bool justCreated)
{
    std::string structure = gDataFileDialogs.StructureLink();
    // A new data file simply takes over the structure's link, without any question.
    if (justCreated) {
        if (!structure.empty())
            gDataFileDialogs.StoreDataLink(structure);
        return noErr;
    }
    std::string data = gDataFileDialogs.DataLink();
    // Both the same, or neither side linked.
    if (structure == data)
        return noErr;
    // Only a process and a user that may change the design are asked.
    if (!gDataFileDialogs.ProcessMayDesign()) {
        gDataFileDialogs.Report(1012, 22, "");
        return kNotADataFile;
    }
    if (!gDataFileDialogs.UserMayDesign()) {
        gDataFileDialogs.Report(1012, 23, "");
        return kNotADataFile;
    }
    std::string chosen;
    // Accepting may settle on another link than the data file has, and that one is stored only
    // when it differs. A refusal ends the open with its own code.
    if (gDataFileDialogs.Relink(structure, data, &chosen)) {
        if (chosen != data)
            gDataFileDialogs.StoreDataLink(chosen);
        // A structure without a link takes the one its data file now has.
        if (structure.empty() && !chosen.empty())
            gDataFileDialogs.StoreStructureLink(chosen);
        return noErr;
    }
    gDataFileDialogs.Report(169, 1, "");
    return kLinkRefused;
}

} // namespace

// The order matters: an interrupted flush is undone before anything is read, sizes and tables are
// checked before they are used, and questions to the user come after the basic checks. Apart from
// that undo, the file is first written to near the end, when nothing can refuse the open any more
// but a failing write or conversion.
int16_t OpenDataFile(const std::string& path, bool justCreated, DataFileOpenOutcome* outcome)
{
    // Reset once per call and not per attempt, so the user is not asked the re-index question
    // again after a restore.
    gReindexAsked = false;
    // The second round happens only after a restore. If that round asks for a restore too, the
    // loop ends and the open fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CloseDataFile();
        gFile = OpenDataFile7();
        gFile.mainPath = path;
        gFile.segments.emplace_back();
        DataSegment7& main = gFile.segments[0];
        main.main = true;
        if (int16_t err = OpenSegmentFile(main, path); err != noErr)
            return CloseWithError(err);
        gFile.open = true;
        // What a flush of this file cut short overwrote goes back before anything is
        // read; an undo file of another file or state is set aside, a damaged one
        // refuses the open with nothing written.
        FlushUndoOpen undo;
        if (int16_t err = RollBackUnfinishedFlush(path, main.readOnlyOrMissing ? -1 : main.fd, &undo); err != noErr) {
            if (err == kDamagedUndoFile)
                gDataFileDialogs.Report(400, 21, FlushUndoPath(path));
            else
                gDataFileDialogs.Report(171, 5, "");
            return CloseWithError(kOpenRefused);
        }
        if (!undo.setAside.empty())
            gDataFileDialogs.Report(400, 22, undo.setAside);
        // Shorter than its header (an empty file, one cut at its start): as damaged as
        // one cut further on, and told the same way.
        if (main.fd >= 0 && FileLength(main.fd) < 64) {
            gDataFileDialogs.Report(400, 20, main.path);
            if (outcome != nullptr)
                outcome->damagedPath = main.path;
            return CloseWithError(kOpenRefused);
        }
        if (int16_t err = ReadDataFileHeader(); err != noErr)
            return CloseWithError(err);
        DataFileHeader& h = gFile.header;
        // The identity comes from the file's own header, read after the rollback, so that it
        // matches the contents now in the file.
        SetFlushUndoIdentity(h.stamp, h.flushNumber);
        // An older format is converted when the user accepts; the file itself changes
        // only once its new tables are written (ConvertDataFile), never before.
        bool convert = false;
        if (h.version != kDataFileVersion && !justCreated) {
            // The link is settled before the conversion question, so nobody agrees to convert a
            // file that is then refused for its link.
            if (int16_t err = CheckLink(false); err != noErr)
                return CloseWithError(err);
            if (h.version < 0 || h.version > 2 || !gDataFileDialogs.ConfirmConversion(h.version))
                return CloseWithError(kNotADataFile);
            if (main.readOnlyOrMissing) {
                gDataFileDialogs.Report(400, 7, main.path);
                return CloseWithError(kNotADataFile);
            }
            convert = true;
        } else if (h.version != kDataFileVersion) {
            return CloseWithError(kNotADataFile);
        }
        // The count comes from the file and sizes the buffer and the segment list below, so it is
        // bounded first.
        if (h.segmentCount < 1 || h.segmentCount > kMaxSegments)
            return CloseWithError(kNotADataFile);
        // A main file that ends before its segment table is cut short.
        if (SegmentOf(h.segmentTable) == 0 && h.segmentTable > 0 &&
            FileLength(main.fd) < OffsetOf(h.segmentTable) + kSegmentEntryBytes * h.segmentCount) {
            gDataFileDialogs.Report(400, 20, main.path);
            if (outcome != nullptr)
                outcome->damagedPath = main.path;
            return CloseWithError(kOpenRefused);
        }
        // Only the main segment is known at this point, so a segment table lying in any other
        // segment fails here.
        if (!PlausibleAddress(h.segmentTable, kSegmentEntryBytes * h.segmentCount))
            return CloseWithError(kBadSegmentTable);
        std::vector<uint8_t> table(size_t(kSegmentEntryBytes) * size_t(h.segmentCount));
        if (int16_t err = ReadAddress(h.segmentTable, table.data(), int32_t(table.size())); err != noErr)
            return CloseWithError(err);
        gFile.segmentTableRoom = RoundUp(int32_t(table.size()), kUnit);
        bool readOnly = main.readOnlyOrMissing;
        // Moved aside because clearing the list destroys its elements. The reference `main` is
        // dead from here on, and s0 takes its place.
        DataSegment7 first = std::move(main);
        gFile.segments.clear();
        gFile.segments.resize(size_t(h.segmentCount));
        gFile.segments[0] = std::move(first);
        for (int32_t i = 0; i < h.segmentCount; ++i) {
            DataSegment7& s = gFile.segments[size_t(i)];
            std::string keepPath = s.path;
            DecodeSegmentEntry(table.data() + size_t(i) * kSegmentEntryBytes, s, gFile.swapped);
            if (i == 0)
                s.path = keepPath;
        }
        DataSegment7& s0 = gFile.segments[0];
        s0.readOnlyOrMissing = readOnly;
        if (!((s0.shift == 7 && s0.unit == 128) || (s0.shift == 6 && s0.unit == 64)))
            return CloseWithError(kBadSegmentTable);
        // Set back by the first flush: nothing is written before the open succeeded.
        const bool markReset = h.mark != 1;
        if (markReset) {
            h.mark = 1;
            if (outcome != nullptr)
                outcome->markReset = true;
        }
        if (int16_t err = OpenFurtherSegments(outcome); err != noErr)
            return CloseWithError(err);
        MirrorSegments();
        // A file shorter than its tables say, or a table or the preferences outside
        // what is used, is damaged: refused as it is, and the user told.
        if (std::string damaged; !SegmentsAsLongAsTheirEnds(&damaged)) {
            gDataFileDialogs.Report(400, 20, damaged);
            if (outcome != nullptr)
                outcome->damagedPath = gFile.mainPath;
            return CloseWithError(kOpenRefused);
        }
        if (int16_t err = ReadDirectory(); err != noErr)
            return CloseWithError(err);
        if (!convert && !TablesInsideTheirSegments()) {
            gDataFileDialogs.Report(400, 20, gFile.mainPath);
            if (outcome != nullptr)
                outcome->damagedPath = gFile.mainPath;
            return CloseWithError(kOpenRefused);
        }
        if (!convert && !DataFilePreferencesParse()) {
            gDataFileDialogs.Report(400, 20, gFile.mainPath);
            if (outcome != nullptr)
                outcome->damagedPath = gFile.mainPath;
            return CloseWithError(kOpenRefused);
        }
        if (int16_t err = CheckLink(justCreated); err != noErr)
            return CloseWithError(err);
        // A file of an older format gets the structure's index stamp when it has none.
        if (convert && !gDataFileDialogs.StructureHasIndexStamp()) {
            int16_t stamp = DataFileIndexStamp();
            // A stamp of 0 counts as none, as in CreateDataFile, so a fixed non-zero value stands
            // in for it.
            gDataFileDialogs.StoreStructureIndexStamp(stamp != 0 ? stamp : int16_t(17476));
            gDataFileDialogs.RefreshIndexSettings();
        }
        int16_t reindex = AskReindex(gDataFileDialogs.ComparisonChanged(), gDataFileDialogs.StructureIndexStamp(),
                                     gDataFileDialogs.IndexCheckFails(), false);
        // The user declined to rebuild the indexes, and the file is not opened with indexes that
        // may be in the wrong order.
        if (reindex == 1) {
            gDataFileDialogs.Report(400, 19, gFile.mainPath);
            return CloseWithError(kNotADataFile);
        }
        if (reindex == 2 && outcome != nullptr)
            outcome->rebuildAllIndexes = true;
        if (convert)
            for (const DataSegment7& s : gFile.segments)
                if (s.readOnlyOrMissing) {
                    gDataFileDialogs.Report(400, 7, s.name);
                    return CloseWithError(kNotADataFile);
                }
        // Also catches segments whose file was not found, since they carry the same flag. The open
        // therefore ends here and not with part of the data.
        for (const DataSegment7& s : gFile.segments)
            if (s.readOnlyOrMissing) {
                gDataFileDialogs.Report(400, 18, s.name);
                return CloseWithError(kNotADataFile);
            }
        bool resetState = false;
        int16_t state = HandleOpenState(outcome, &resetState);
        if (state == -1)
            continue; // restored: open again from the start
        if (state != noErr)
            return CloseWithError(state);
        if (convert) {
            // Saved before the conversion, which may change the header that h refers to.
            const int16_t from = h.version;
            // The new format starts its preferences afresh: the link the open accepted
            // goes into them.
            const std::string link = gDataFileDialogs.DataLink();
            DataFileConversion converted;
            if (int16_t err = ConvertDataFile(&converted); err != noErr) {
                gDataFileDialogs.Report(400, 19, gFile.mainPath);
                return CloseWithError(kNotADataFile);
            }
            if (!link.empty())
                gDataFileDialogs.StoreDataLink(link);
            for (const auto& [table, slots] : converted.freedByTable)
                gDataFileDialogs.ReportFreedSlots(table, slots);
            for (const DataFileConversion::Slot& slot : converted.freedSlots)
                gDataFileDialogs.RecordDamagedSlot(slot.table, slot.record, slot.address);
            if (outcome != nullptr) {
                outcome->convertedFrom = from;
                outcome->slotsFreed = converted.slotsFreed;
            }
        }
        // The state is set back only now, so an open that failed earlier leaves the warning in the
        // file for the next attempt.
        if (resetState)
            if (int16_t err = WriteOpenState(0, -1); err != noErr)
                return CloseWithError(err);
        if (!readOnly && h.stamp == 0)
            if (int16_t err = StampOlderDataFile(); err != noErr)
                return CloseWithError(err);
        // Marks the header as waiting and the cache as dirty, so that a flush takes place even if
        // the user changes nothing.
        if (markReset) {
            gFile.headerChanged = true;
            MarkCacheDirty();
        }
        SetError(noErr);
        return noErr;
    }
    return CloseWithError(kNotADataFile);
}

// Tries the sources in order: a new file to create, a file put in place by another operation, the
// stored path, and last the user's choice. The first two return whatever their result is; only the
// stored path can fall through to the dialog.
int16_t FindAndOpenDataFile(const FindDataFileRequest& request, DataFileOpenOutcome* outcome)
{
    std::string folder = Folder(request.structurePath);
    std::string stored = request.storedPath;
    if (!stored.empty() && stored[0] == ':')
        std::replace(stored.begin(), stored.end(), ':', '/');
    std::string storedFull;
    if (!stored.empty()) {
        fs::path p(stored);
        storedFull = p.is_absolute() ? p.string() : (fs::path(folder) / p.relative_path()).string();
        // The structure file itself is never opened as its own data file.
        if (SameFile(storedFull, request.structurePath))
            return CloseWithError(kOpenRefused);
    }
    if (!request.newPath.empty()) {
        DataFileCreation creation;
        creation.mainPath = request.newPath;
        creation.structurePath = request.structurePath;
        creation.indexStamp = request.indexStamp;
        return CreateDataFile(creation);
    }
    if (!request.pendingPath.empty()) {
        std::time_t now = std::time(nullptr);
        std::tm tm {};
        localtime_r(&now, &tm);
        for (const std::string& old : request.rollback) {
            // The old file is set aside under a dated name. If it is not there or cannot be
            // renamed, the copy ending in ".rollback" is tried. A failed rename does not stop the
            // open that follows.
            std::error_code ec;
            std::string dated = DatedName(old, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                          tm.tm_sec);
            bool renamed = false;
            if (fs::exists(old, ec)) {
                fs::rename(old, dated, ec);
                renamed = !ec;
            }
            if (!renamed && fs::exists(old + ".rollback", ec))
                fs::rename(old + ".rollback", dated, ec);
        }
        return OpenDataFile(request.pendingPath, false, outcome);
    }
    int16_t err = -43;
    if (!request.optionKey && !request.createPending && !storedFull.empty()) {
        err = OpenDataFile(storedFull, false, outcome);
        // These three codes lead to a second try, with the same file name beside the structure;
        // after that the user is asked. Any other error means a file was found but not opened, and
        // goes back to the caller.
        if (err == -43 || err == -35 || err == -120) {
            std::string beside = (fs::path(folder) / fs::path(storedFull).filename()).string();
            if (!SameFile(beside, storedFull))
                err = OpenDataFile(beside, false, outcome);
        }
        if (err == noErr)
            return noErr;
        if (err != -43 && err != -35 && err != -120)
            return err;
    }
    std::string chosen;
    // Creating is the preset answer, so a pending creation skips the dialog and, with no name
    // chosen, uses the structure's name with ".7QD".
    int16_t answer = 3;
    if (!request.createPending)
        answer = gDataFileDialogs.ChooseDataFile(&chosen);
    if (answer == 2)
        return OpenDataFile(chosen, false, outcome);
    if (answer == 3) {
        DataFileCreation creation;
        creation.mainPath = chosen.empty() ? (fs::path(folder) / (Stem(request.structurePath) + ".7QD")).string() : chosen;
        creation.structurePath = request.structurePath;
        creation.indexStamp = request.indexStamp;
        if (int16_t cerr = CreateDataFile(creation); cerr != noErr)
            return cerr;
        return noErr;
    }
    // Any other answer leaves no file open.
    return CloseWithError(kOpenRefused);
}

// Can be called with nothing open, and everything that fails here relies on that. It does not
// flush: changes still held in memory are dropped, so they must be written before.
void CloseDataFile()
{
    // A link moved from the resource file leaves it once the preferences holding it
    // are on the disk.
    if (gFile.open && gFile.oldLinkMoved && !gFile.preferencesChanged && !FlushWroteDataFile())
        RemoveOldDataFileLink(gFile.mainPath);
    for (DataSegment7& s : gFile.segments)
        if (s.refNum >= 0)
            TbFileClose(s.refNum);
    // Comes after the link check and the closing loop, which both need the old state.
    gFile = OpenDataFile7();
    // The descriptors belong to the file: the next one brings its own.
    IndexDescriptors().clear();
    ResetFlushUndo();
    gDataFile.segments.clear();
    gDataFile.currentSegment = 0;
    gDataFile.currentRefNum = -1;
}

// ---- The data log's words ----------------------------------------------------------

namespace {
// 12 and 16 are not used: files of earlier builds kept the index records there.
constexpr int32_t kLogNumberAt = 20;
// Offsets 24 and 25 hold single bytes and the others 32-bit words, which is why SwapDirectoryHead
// leaves these two alone.
constexpr int32_t kLogStoppedAt = 24;
constexpr int32_t kBackupStateAt = 25;
constexpr int32_t kLogCounterHigh = 28;
constexpr int32_t kLogCounterLow = 32;
constexpr int32_t kDataStampAt = 36;

// Points into the fixed part of the directory, growing it with zeros when there is none, so the
// getters give 0 or false with no file open. The pointer is valid only until directoryHead is
// replaced or resized.
uint8_t* DirectoryWord(int32_t offset)
{
    if (gFile.directoryHead.size() < size_t(kDirectoryHeaderBytes))
        gFile.directoryHead.resize(size_t(kDirectoryHeaderBytes), 0);
    return gFile.directoryHead.data() + offset;
}
} // namespace

uint32_t DataFileStamp() { return uint32_t(Get32(DirectoryWord(kDataStampAt), false)); }
// Like the setters below, changes memory and marks the directory; the value reaches the file with
// the next directory write.
void SetDataFileStamp(uint32_t stamp)
{
    Put32(DirectoryWord(kDataStampAt), int32_t(stamp), false);
    gFile.directoryChanged = true;
}
uint64_t DataFileOperationCounter()
{
    // The high half is stored first: a counter of 0x100000002 is 1 at offset 28 and 2 at offset
    // 32. The casts keep a negative low half from filling the upper bits.
    return uint64_t(uint32_t(Get32(DirectoryWord(kLogCounterHigh), false))) << 32 |
           uint32_t(Get32(DirectoryWord(kLogCounterLow), false));
}
void SetDataFileOperationCounter(uint64_t counter)
{
    Put32(DirectoryWord(kLogCounterHigh), int32_t(uint32_t(counter >> 32)), false);
    Put32(DirectoryWord(kLogCounterLow), int32_t(uint32_t(counter)), false);
    gFile.directoryChanged = true;
}
uint32_t DataFileLogNumber() { return uint32_t(Get32(DirectoryWord(kLogNumberAt), false)); }
void SetDataFileLogNumber(uint32_t number)
{
    Put32(DirectoryWord(kLogNumberAt), int32_t(number), false);
    gFile.directoryChanged = true;
}
bool DataFileLogStopped() { return *DirectoryWord(kLogStoppedAt) != 0; }
void SetDataFileLogStopped(bool stopped)
{
    *DirectoryWord(kLogStoppedAt) = stopped ? 1 : 0;
    gFile.directoryChanged = true;
}
bool DataFileBackupState() { return *DirectoryWord(kBackupStateAt) != 0; }
void SetDataFileBackupState(bool clean)
{
    *DirectoryWord(kBackupStateAt) = clean ? 1 : 0;
    gFile.directoryChanged = true;
}

// ---- Index stamp and the re-index question ---------------------------------------------

int16_t DataFileIndexStamp()
{
    // Without a directory the answer is 0, the value callers treat as "no stamp".
    if (gFile.directoryHead.size() < size_t(kDirectoryHeaderBytes))
        return 0;
    return Get16(gFile.directoryHead.data() + kDirectoryStamp, false);
}

void StoreDataFileIndexStamp(int16_t stamp)
{
    if (gFile.directoryHead.size() < size_t(kDirectoryHeaderBytes))
        return;
    Put16(gFile.directoryHead.data() + kDirectoryStamp, stamp, false);
    gFile.directoryChanged = true;
}

// Returns 0 to go on with the indexes as they are, 1 when the user declined and the open must
// stop, and 2 to rebuild all indexes.
int16_t AskReindex(bool comparisonChanged, int16_t structureStamp, bool indexCheckFails, bool convertingOldest)
{
    // A changed comparison is enough by itself. A failing index check counts only when the stamps
    // differ: with 5 in the structure and 5 in the data file nothing is asked.
    bool needed = comparisonChanged || (indexCheckFails && structureStamp != DataFileIndexStamp());
    if (!needed)
        return 0;
    // Without tables there is nothing to rebuild, so the file just takes the structure's stamp.
    if (gFile.tables.empty()) {
        StoreDataFileIndexStamp(structureStamp);
        return 0;
    }
    // Once the question has been put during this open, a later call answers "rebuild" without
    // showing it again.
    if (gReindexAsked || convertingOldest)
        return 2;
    gReindexAsked = true;
    const bool mayDesign = gDataFileDialogs.UserMayDesign();
    bool optionHeld = false;
    const bool accepted = gDataFileDialogs.AskReindex(mayDesign, &optionHeld);
    // Only the Designer or the Administrator may keep indexes built on another order.
    if (optionHeld && mayDesign) {
        StoreDataFileIndexStamp(structureStamp);
        return 0;
    }
    // The stamp stays as it was, so the difference is still there at the next open.
    if (!accepted)
        return 1;
    StoreDataFileIndexStamp(structureStamp);
    return 2;
}

int16_t OpenDataResourceFile(const std::string& dataFilePath, int8_t permission, bool create)
{
    // Takes the data file's path and works on the ".7QR" beside it.
    const std::string companion = Companion(dataFilePath);
    int16_t ref = TbResFileOpenByName(companion, permission);
    // Creates the file only after a first open failed, then tries once more. The result is still
    // -1 when that fails too, so callers must check it.
    if (ref == -1 && create) {
        TbResFileCreateByName(companion);
        ref = TbResFileOpenByName(companion, permission);
    }
    return ref;
}
