// VFileStreamCutter, a stream that writes its data into a series of files (segments)
// of at most a given size and reads such a series back as one stream. The first
// segment keeps the caller's name while the data fits in it; once a second is
// needed it becomes base + ".part001" + ext and the others base + ".part002" + ext
// and so on (".part%03d", so segment 1000 is ".part1000").
//
// Segment header, the first 12 bytes of every segment (written with the segment
// stream's PutLong, so little-endian as this program writes it; a reader that finds
// the tag byte-reversed reads the segment big-endian):
//    0   4  tag 'VFSC'
//    4   4  series id, a random 32-bit number chosen at construction
//    8   4  segment number, from 1
//
// The size limit counts the header; 0 means 0x80000000, and a segment never grows
// past 2^31 - 1 bytes, the most a file stream can address. Writing with a limit of
// 12 or less would make no progress and is refused (205). Closing remembers the
// segment and the position, so that a stream opened again in the same mode
// continues where it stood (the folder archive reads and writes its catalog and its
// data as two runs over one series). A missing segment is asked of the user, unless
// the one that ended is the last (a single file, or one shorter than segment 1):
// the series is then cut short (end of data).
#pragma once

#include "framework/files/VStream.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class VFile;
class VFileStream;

constexpr OSType kSegmentTag = "VFSC"_os;

// Computes segment names in place of the ".partNNN" rule.
class VSegmentNamer {
public:
    virtual ~VSegmentNamer() = default;
    // The full path of segment `number` (from 1) for the base (folder and name
    // without extension) and the extension with its dot; with `first`, the name
    // (without folder) that segment 1 takes when a second segment starts.
    virtual void SegmentName(const VString& base, const VString& ext, int32_t number, bool first,
                             VString& out) = 0;
    // Called by OpenReading with the base and the name, which it may change so
    // that the given file is taken as segment 1.
    virtual void AdjustBase(VString& base, VString& name) = 0;
};

class VFileStreamCutter : public VStream {
public:
    static constexpr int32_t kHeaderSize = 12;
    static constexpr uint32_t kDefaultLimit = 0x80000000u;

    // The file stays the caller's; segments made later belong to the stream.
    VFileStreamCutter(VFile* file, uint32_t sizeLimit);
    ~VFileStreamCutter() override;

    void SetNamingHook(VSegmentNamer* namer) { fNamer = namer; }
    void SetSegmentType(OSType type) { fType = type; }
    void SetSegmentCreator(OSType creator) { fCreator = creator; }
    void GetBasePath(VString& out) const;
    // The full path of segment 1 (changes when it takes its ".part001" name).
    void GetSeriesPath(VString& out) const;
    int32_t GetSegmentNumber() const { return fNumber; }
    uint32_t GetSeriesId() const { return fSeriesId; }

    int16_t OpenReading() override;
    int16_t OpenWriting() override;
    int16_t CloseReading() override;
    int16_t CloseWriting(bool setSize) override;
    int16_t PutData(const void* source, int32_t count) override;
    int16_t GetData(void* destination, int32_t* count) override;
    int32_t GetSize() override { return -2; }
    int32_t GetPos() override { return -2; }
    int16_t SetSize(int32_t) override { return -2; }
    int16_t SetPos(int32_t) override { return -2; }
    int16_t SetPosBy(int32_t) override { return -2; }
    int32_t FindByte(uint8_t) override { return 0; }
    int32_t FindWord(uint16_t) override { return 0; }
    int32_t FindLong(uint32_t) override { return 0; }

    // The full path of segment `number`; with `first` the name alone that segment 1
    // takes once a second one starts.
    virtual void SegmentName(int32_t number, bool first, VString& out);

    // After writing: removes the segments of the same names that this series did not
    // write (an older, longer series), so that they cannot be read as its part.
    void RemoveStaleSegments();

private:
    enum Mode : int32_t { kClosed = 0, kReading = 1, kWriting = 2 };

    std::string SegmentPath(int32_t number, bool first);
    // Ends the current segment and starts the next one for writing.
    int16_t NextWritingSegment();
    // Reads and checks the header of the current segment.
    int16_t ReadHeader();
    // Closes the current segment and opens the next one for reading.
    int16_t NextReadingSegment();
    // Deletes the segment stream and, when it is the stream's, the file.
    void ReleaseSegment();
    int16_t Keep(int16_t error);
    // Copies the segment stream's newest record onto this stream's error stack.
    void CopyLastRecord();
    uint32_t Limit() const;

    VFile* fFile;
    bool fOwnsFile = false;
    OSType fType = 0;
    OSType fCreator = 0;
    std::string fLastPath;
    int32_t fLastMode = kClosed;
    int32_t fSavedPosition = 0;
    VFileStream* fSegment = nullptr;
    std::string fBase;
    std::string fName;
    std::string fExt;
    uint32_t fSeriesId;
    int32_t fNumber = 1;
    uint32_t fLimit;
    uint32_t fUsed = 0;
    Mode fMode = kClosed;
    std::string fSeriesPath;
    VSegmentNamer* fNamer = nullptr;
    // Reading: segment 1 is the whole series (a single file without ".part001").
    bool fSingle = false;
    // Reading: the size of segment 1; every segment but the last has it.
    int64_t fFullSize = 0;
};
