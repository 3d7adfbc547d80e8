// IFF chunk files (EA IFF-85): a tree of groups ("FORM", "LIST", "CAT ", "PROP")
// holding typed chunks. Written as flat functions over the buffered record stream
// (VRecordStream.h) and as the class CIFF_File over a VStream; both share one
// implementation of the reading and writing rules.
//
// File layout:
//   chunk   id (4 bytes), size (32-bit signed, the data bytes), data, and one zero
//           pad byte when the size is odd (not counted in the size)
//   group   a chunk whose id is FORM, LIST, CAT or PROP; its data begins with a
//           4-byte subtype, then the group's chunks
//   file    exactly one top-level FORM, LIST or CAT
// The system writes ids, sizes and subtypes in the host byte order (little-endian,
// so a FORM file starts with the bytes M R O F). A reader that finds the top-level
// id byte-reversed takes the file as big-endian and swaps every header, subtype
// and every word or long read through ReadWords and ReadLongs; ReadBytes delivers
// bytes as they lie.
//
// String chunks (CIFF_File): a 32-bit byte length, a 32-bit character kind
// (0 Mac Roman, 1 ANSI, 2 UTF-16), then the characters (2 bytes each for kind 2).
#pragma once

#include "framework/files/VRecordStream.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class VStream;
class VString;
class CWideString;

constexpr OSType kIFFForm = MakeOSType('F', 'O', 'R', 'M');
constexpr OSType kIFFList = MakeOSType('L', 'I', 'S', 'T');
constexpr OSType kIFFCat = MakeOSType('C', 'A', 'T', ' ');
constexpr OSType kIFFProp = MakeOSType('P', 'R', 'O', 'P');

// A size or bound not yet known while writing.
constexpr int32_t kIFFSizeUnknown = -0x7FFFFFFF; // 0x80000001

// Result codes. A header read answers the chunk id (positive) instead of 0.
enum : int32_t {
    kIFFOkay = 0,
    kIFFEndMark = -1,      // the end of the group
    kIFFStreamError = -3,
    kIFFNotIFF = -4,
    kIFFClientError = -6,  // a call out of order or with a bad argument
    kIFFShortChunk = -8,   // a read past the end of the chunk
    kIFFBadFile = -9,      // malformed
};

struct IFFContext;

using IFFHandler = int32_t (*)(IFFContext* context);

// The group handlers of the flat reader; a null handler accepts the group.
struct IFFClientFrame {
    IFFHandler list;
    IFFHandler prop;
    IFFHandler form;
    IFFHandler cat;
};

// The context of one group level, owned by its caller (usually on the stack).
struct IFFContext {
    IFFContext* parent;
    const IFFClientFrame* frame;
    RTPBStream* stream;   // flat form only
    int32_t position;     // offset of this level's next byte
    int32_t bound;        // end offset of this level; kIFFSizeUnknown while writing
    int32_t chunkId;      // 0 no chunk open; negative: the header reader's last error
    int32_t chunkSize;
    int32_t subtype;
    int32_t bytesDone;    // data bytes read or written in the open chunk
    uint8_t swap;         // the file is big-endian
};

// Flat writer.
int32_t IFFOpenWrite(RTPBStream* stream, IFFContext* context, int32_t bound);
int32_t IFFBeginChunk(IFFContext* context, OSType id, int32_t size);
int32_t IFFWriteBytes(IFFContext* context, const void* buffer, int32_t n);
int32_t IFFEndChunk(IFFContext* context);
int32_t IFFOpenGroupWrite(IFFContext* parent, IFFContext* child);
int32_t IFFCloseGroupWrite(IFFContext* child);
int32_t IFFStartGroup(IFFContext* parent, OSType id, int32_t size, OSType subtype, IFFContext* child);
int32_t IFFEndGroup(IFFContext* child);
int32_t IFFPutChunk(IFFContext* context, OSType id, int32_t size, const void* data);

// Flat reader. Counts are in bytes; ReadWords and ReadLongs swap 16- or 32-bit
// units in a big-endian file. ReadPString's buffer holds 256 bytes.
int32_t IFFOpenRead(RTPBStream* stream, IFFContext* context, const IFFClientFrame* frame);
int32_t IFFGetChunkHeader(IFFContext* context);
int32_t IFFEnterGroup(IFFContext* parent, IFFContext* child);
void IFFLeaveGroup(IFFContext* child);
int32_t IFFSkip(IFFContext* context, int32_t n);
int32_t IFFReadBytes(IFFContext* context, void* buffer, int32_t n);
int32_t IFFReadWords(IFFContext* context, void* buffer, int32_t n);
int32_t IFFReadLongs(IFFContext* context, void* buffer, int32_t n);
int32_t IFFReadPString(IFFContext* context, StringPtr buffer);
int32_t IFFParseFile(RTPBStream* stream, const IFFClientFrame* frame);
int32_t IFFReadList(IFFContext* parent, const IFFClientFrame* frame);
int32_t IFFReadCat(IFFContext* parent);
int32_t IFFGetFormChunkHeader(IFFContext* context);
int32_t IFFDispatchGroup(IFFContext* context);
int32_t IFFGetPropChunkHeader(IFFContext* context);
// Accepts a group without reading it: the next header read skips it.
int32_t IFFAcceptGroup(IFFContext* context);

// Data bytes of the open chunk not yet read or written.
inline int32_t IFFChunkBytesLeft(const IFFContext* context) { return context->chunkSize - context->bytesDone; }

// A Unicode text in a chunk: a 32-bit count n, then (n > 0) n UTF-16 units and a
// zero unit, in the writer's order. The reader checks the count against the chunk
// before it allocates (kIFFShortChunk, the text left empty) and keeps at most
// `limit` characters, skipping the rest.
int32_t IFFWriteUniString(IFFContext* context, const std::u16string& s);
int32_t IFFReadUniString(IFFContext* context, std::u16string* s, int32_t limit = 0x7FFFFFFF);

// The class form over a VStream (not owned, opened by the caller). The current
// context is kept in the object, so group calls take no parent.
class CIFF_File {
public:
    explicit CIFF_File(VStream* stream);
    CIFF_File(const CIFF_File&) = delete;
    CIFF_File& operator=(const CIFF_File&) = delete;

    // The reader's group handlers; these accept the group (it is skipped).
    virtual int32_t OnForm(IFFContext* context);
    virtual int32_t OnCat(IFFContext* context);
    virtual int32_t OnList(IFFContext* context);
    virtual int32_t OnProp(IFFContext* context);
    virtual ~CIFF_File() = default;

    // Stream offset of the file's first byte.
    void SetStartOffset(int32_t offset) { fStartOffset = offset; }
    bool IsOpen() const { return fOpen; }
    IFFContext* GetCurrentContext() const { return fCurrent; }
    VStream* GetStream() const { return fStream; }

    // Writer.
    int32_t OpenWrite(IFFContext* context, int32_t bound);
    int32_t OpenGroupWrite(IFFContext* child);
    // At the top level the stream is cut at the current position.
    int32_t CloseGroupWrite();
    int32_t BeginChunk(OSType id, int32_t size);
    int32_t WriteBytes(const void* buffer, int32_t n);
    int32_t WriteByte(uint8_t value);
    int32_t WriteWord(int16_t value);
    int32_t WriteLong(int32_t value);
    int32_t EndChunk();
    int32_t StartGroup(OSType id, int32_t size, OSType subtype, IFFContext* child);
    int32_t EndGroup();
    int32_t PutChunk(OSType id, int32_t size, const void* data);
    int32_t WriteString(const VString& string);
    int32_t WriteWideString(const CWideString& string);

    // Reader.
    int32_t OpenRead(IFFContext* context);
    int32_t EnterGroup(IFFContext* child);
    int32_t LeaveGroup();
    int32_t Skip(int32_t n);
    int32_t ReadBytes(void* buffer, int32_t n);
    int32_t ReadWords(void* buffer, int32_t n);
    int32_t ReadLongs(void* buffer, int32_t n);
    // buffer holds 256 bytes; a pad byte follows an even length when pad is set.
    int32_t ReadPString(StringPtr buffer, bool pad);
    int32_t GetChunkHeader();
    int32_t ReadString(VString& string);
    int32_t ReadWideString(CWideString& string);
    int32_t ParseFile();
    int32_t ReadList();
    int32_t ReadCat();
    int32_t GetFormChunkHeader();
    int32_t DispatchGroup();
    int32_t GetPropChunkHeader();

private:
    friend class IFFStreamIO_VStream;
    // The string chunk's two fields, then its characters into `chars` (the caller
    // frees a block that is not `local`).
    int32_t ReadStringChunk(uint8_t* local, uint8_t** chars, int32_t* byteLength, int32_t* kind);

    VStream* fStream;
    bool fOpen = false;
    IFFContext* fCurrent = nullptr;
    int32_t fStartOffset = 0;
};
