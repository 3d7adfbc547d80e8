/*
 * Turns file types into image kinds and kinds into parsers, and walks the opcodes of PICT data.
 * PictOpcodeDataLength is the centre: given an opcode just read, it consumes any length field and
 * tells how many bytes are left to skip. VPictParser loops over it to search, and the two
 * functions on handles use that search on pictures in memory. The stream's position is the shared
 * state, so an opcode's data must be skipped before the next opcode is read. Open has to come
 * first, as it sets the big-endian order the words need.
 */
#include "framework/graphics/VImageParser.h"

#include "framework/files/VFileError.h"
#include "framework/files/VPtrStream.h"
#include "framework/files/VStream.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kFileHeaderSize = 512;
constexpr int32_t kPictHeaderSize = 10;

bool In(uint16_t v, uint16_t lo, uint16_t hi) { return v >= lo && v <= hi; }

// Reads and skips through a stream, answering false past its end or on an error.
struct Walk {
    VStream* s;
    bool Word(uint16_t* out)
    {
        int16_t v = 0;
        if (s->ReadWord(v) != 0)
            return false;
        *out = uint16_t(v);
        return true;
    }
    bool Long(uint32_t* out)
    {
        int32_t v = 0;
        if (s->ReadLong(v) != 0)
            return false;
        *out = uint32_t(v);
        return true;
    }
    bool Byte(uint8_t* out) { return s->ReadByte(*out) == 0; }
    bool Skip(int64_t n)
    {
        if (n < 0)
            return false;
        int64_t left = s->GetRemaining();
        if (left >= 0 && n > left)
            return false;
        return n == 0 || s->SetPosBy(int32_t(n)) == 0;
    }
    // A colour table: seed, flags, size, then size + 1 entries of 8 bytes.
    bool ColorTable()
    {
        uint32_t seed;
        uint16_t flags, size;
        // A size of 255 means 256 entries, 2048 bytes; -1 means none, and anything lower makes
        // Skip fail on a negative count.
        return Long(&seed) && Word(&flags) && Word(&size) && Skip((int64_t(int16_t(size)) + 1) * 8);
    }
    // Pixel rows of a bounds height: unpacked below 8 row bytes, else each row behind
    // a byte count (16 bits above 250 row bytes).
    bool Rows(uint16_t rowBytes, int32_t height)
    {
        rowBytes &= 0x7FFF;
        if (height < 0)
            return false;
        if (rowBytes < 8)
            return Skip(int64_t(rowBytes) * height);
        for (int32_t i = 0; i < height; ++i) {
            uint32_t count;
            if (rowBytes > 250) {
                uint16_t w;
                if (!Word(&w))
                    return false;
                count = w;
            } else {
                uint8_t b;
                if (!Byte(&b))
                    return false;
                count = b;
            }
            if (!Skip(count))
                return false;
        }
        return true;
    }
    bool Rect(int32_t* height)
    {
        uint16_t top, left, bottom, right;
        if (!Word(&top) || !Word(&left) || !Word(&bottom) || !Word(&right))
            return false;
        *height = int32_t(int16_t(bottom)) - int32_t(int16_t(top));
        return true;
    }
};

// Walks a bits rectangle to its end and answers 0 or 1 pad byte, or -1 when the data breaks off.
// Opcode 0x009A is taken as a pixel map and starts with a 4-byte base address; 0x0098 is a plain
// bit map unless the top bit of its row bytes is set.
int32_t BitsRect(Walk& w, uint16_t opcode)
{
    if (opcode == 0x009A) {
        uint32_t base;
        if (!w.Long(&base))
            return -1;
    }
    uint16_t rowBytes;
    int32_t height = 0;
    if (!w.Word(&rowBytes) || !w.Rect(&height))
        return -1;
    bool pixMap = opcode == 0x009A || (rowBytes & 0x8000);
    // In a 50-byte pixel map the base address (4), row bytes (2) and bounds (8) make up the first
    // 14, which leaves 36.
    if (pixMap) {
        // Version to the reserved word, then the colour table of an indexed map.
        if (!w.Skip(36))
            return -1;
        if (opcode == 0x0098 && !w.ColorTable())
            return -1;
    }
    // Source and destination rectangles and the transfer mode.
    if (!w.Skip(18) || !w.Rows(rowBytes, height))
        return -1;
    // Opcodes start at even positions. The first one is at 10 or, behind a file header, at 522,
    // both even, so the stream position shows the parity directly.
    int32_t pos = w.s->GetPos();
    return pos < 0 ? -1 : (pos & 1);
}

int32_t PixPat(Walk& w)
{
    uint16_t type;
    if (!w.Word(&type))
        return -1;
    // Type 2 is followed by an 8-byte pattern and a 6-byte colour, left for the caller to skip;
    // other types are walked here to their end.
    if (type == 2)
        return 14;
    uint16_t rowBytes;
    int32_t height = 0;
    if (!w.Skip(8) || !w.Word(&rowBytes) || !w.Rect(&height) || !w.Skip(36) || !w.ColorTable()
        || !w.Rows(rowBytes, height))
        return -1;
    return 0;
}

} // namespace

int32_t ImageKindOfFileType(OSType type)
{
    switch (type) {
    case "PICT"_os: return kImagePict;
    case "EMF "_os: return kImageEmf;
    case "WMF "_os: return kImageWmf;
    case "DXF "_os: return kImageDxf;
    case "EPSF"_os: return kImageEpsf;
    case "BMP "_os:
    case "BMPf"_os: return kImageBmp;
    case "GIF "_os:
    case "GIFf"_os: return kImageGif;
    case "PNGf"_os: return kImagePng;
    case "PCX "_os: return kImagePcx;
    case "JPEG"_os: return kImageJpeg;
    case "TIFF"_os: return kImageTiff;
    case "QTIM"_os: return kImageQuickTime;
    default: return kImageNone;
    }
}

// The parser keeps the stream without owning it, and a PICT parser left open closes it when
// destroyed, so the stream must outlive the parser. Kinds without a case, kImagePng among them,
// give null.
VImageParser* NewImageParser(int32_t kind, VStream* stream, bool fileHeader)
{
    switch (kind) {
    case kImagePict:
    case kImageQuickTime: return new VPictParser(stream, fileHeader);
    case kImageEmf: return new VEmfParser(stream, fileHeader);
    case kImageWmf: return new VWmfParser(stream, fileHeader);
    case kImageDxf: return new VDxfParser(stream, fileHeader);
    case kImageEpsf: return new VEpsfParser(stream, fileHeader);
    case kImageBmp: return new VBmpParser(stream, fileHeader);
    case kImageGif: return new VGifParser(stream, fileHeader);
    case kImagePcx: return new VPcxParser(stream, fileHeader);
    case kImageJpeg: return new VJpegParser(stream, fileHeader);
    case kImageTiff: return new VTiffParser(stream, fileHeader);
    case kImagePixel: return new VPixelParser(stream, fileHeader);
    default: return nullptr;
    }
}

// The stream must stand right behind the opcode word. Fixed lengths are answered without reading;
// the other opcodes consume their length fields, so the function may be called only once for an
// opcode.
int32_t PictOpcodeDataLength(VStream* stream, uint16_t op)
{
    if (!stream)
        return -1;
    Walk w { stream };
    if (op == 0x0000 || In(op, 0x0017, 0x0019) || op == 0x001C || op == 0x001E || In(op, 0x0038, 0x003F)
        || In(op, 0x0048, 0x004F) || In(op, 0x0058, 0x005F) || In(op, 0x0078, 0x007F) || In(op, 0x0088, 0x008F)
        || op == 0x00CF || op == 0x0B00 || op == 0x8000 || op == 0x80FF)
        return 0;
    if (In(op, 0x0003, 0x0005) || op == 0x0008 || op == 0x000D || op == 0x0011 || op == 0x0015 || op == 0x0016
        || op == 0x0023 || op == 0x00A0 || op == 0x0100 || op == 0x01FF || op == 0x02FF)
        return 2;
    if (op == 0x0006 || op == 0x0007 || op == 0x000B || op == 0x000C || op == 0x000E || op == 0x000F || op == 0x0021
        || In(op, 0x0068, 0x006F) || op == 0x0200)
        return 4;
    if (op == 0x001A || op == 0x001B || op == 0x001D || op == 0x001F || op == 0x0022)
        return 6;
    if (op == 0x0002 || op == 0x0009 || op == 0x000A || op == 0x0010 || op == 0x0020 || op == 0x002E
        || In(op, 0x0030, 0x0037) || In(op, 0x0040, 0x0047) || In(op, 0x0050, 0x0057))
        return 8;
    if (op == 0x002D)
        return 10;
    if (In(op, 0x0060, 0x0064) || op == 0x0067)
        return 12;
    if (op == 0x0BFF)
        return 22;
    if (op == 0x0C00 || op == 0x0C01)
        return 24;
    if (op == 0x7F00 || op == 0x7FFF)
        return 254;
    if (op == 0x0001 || In(op, 0x0070, 0x0077) || In(op, 0x0080, 0x0087)) {
        uint16_t size;
        // This size counts its own two bytes: 10 leaves 8 to skip, and below 2 is refused.
        return w.Word(&size) && size >= 2 ? size - 2 : -1;
    }
    if (In(op, 0x0024, 0x0027) || op == 0x002F || In(op, 0x0092, 0x0097) || In(op, 0x009C, 0x009F) || op == 0x00A2
        || op == 0x00AF) {
        uint16_t length;
        return w.Word(&length) ? length : -1;
    }
    if (op == 0x00A1) {
        uint16_t kind, length;
        return w.Word(&kind) && w.Word(&length) ? length : -1;
    }
    if (op == 0x00D0 || op == 0x00FE || op == 0x8100 || op == 0x8201 || op == 0xFFFF) {
        uint32_t length;
        return w.Long(&length) && length <= 0x7FFFFFFF ? int32_t(length) : -1;
    }
    if (In(op, 0x0028, 0x002C)) {
        // The bytes before the character count: 4, 2 or 1 by opcode. With 0x0028 and 4 characters,
        // 4 + 1 + 4 = 9 is odd, so 5 bytes are skipped; with 5 characters the total is 10 and no
        // pad is added.
        int32_t fixed = op == 0x0028 || op == 0x002C ? 4 : op == 0x002B ? 2 : 1;
        uint8_t n;
        if (!w.Skip(fixed) || !w.Byte(&n))
            return -1;
        // The opcode's data is padded to an even length.
        return (fixed + 1 + n) & 1 ? n + 1 : n;
    }
    if (In(op, 0x0012, 0x0014))
        return PixPat(w);
    if (op == 0x0098 || op == 0x009A)
        return BitsRect(w, op);
    return -1;
}

// ---- VPictParser

int32_t VPictParser::Open()
{
    if (IsOpen())
        return kFileBusy;
    if (!fStream)
        return kFileNotOpen;
    if (int16_t e = fStream->OpenReading())
        return e;
    fSize = fStream->GetSize();
    fStream->SetByteOrders(kStreamOrderBig, kStreamKeep);
    return 0;
}

void VPictParser::Close()
{
    if (!IsOpen())
        return;
    fStream->CloseReading();
    fSize = -1;
}

// Opens the stream if needed and closes it again only in that case, so a parser already open stays
// open, though its position moves. A short read, or data that VPictData does not take, gives null.
VPictData* VPictParser::GetPictData()
{
    bool opened = !IsOpen();
    if (opened && Open() != 0)
        return nullptr;
    int32_t start = fFileHeader ? kFileHeaderSize : 0;
    VPictData* data = nullptr;
    int32_t size = fSize - start;
    if (size >= kPictHeaderSize && fStream->SetPos(start) == 0) {
        std::vector<uint8_t> bytes(size_t(size), 0);
        int32_t count = size;
        fStream->GetBytes(bytes.data(), &count);
        if (count == size) {
            // Swaps the size word and the four frame words, 10 bytes in all; the opcodes after
            // them stay as stored.
            for (int i = 0; i < kPictHeaderSize; i += 2)
                std::swap(bytes[size_t(i)], bytes[size_t(i) + 1]);
            data = new VPictData(bytes.data(), size);
            if (!data->HasData()) {
                delete data;
                data = nullptr;
            }
        }
    }
    if (opened)
        Close();
    return data;
}

// Position 0 means a fresh walk and goes to 10, or to 522 behind a file header. Any other position
// is left alone, which lets a second search go on from the last match.
void VPictParser::MoveToFirstOpcode()
{
    if (fStream->GetPos() == 0)
        fStream->SetPos(fFileHeader ? kFileHeaderSize + kPictHeaderSize : kPictHeaderSize);
}

bool VPictParser::SkipOpcodeData(uint16_t opcode)
{
    int32_t n = PictOpcodeDataLength(fStream, opcode);
    return n >= 0 && Walk { fStream }.Skip(n);
}

int32_t VPictParser::FindOpcode(uint16_t wanted)
{
    if (!IsOpen())
        return -1;
    MoveToFirstOpcode();
    for (;;) {
        int16_t word = 0;
        if (fStream->ReadWord(word) != 0)
            return -1;
        uint16_t opcode = uint16_t(word);
        // Tested before the end opcode, so 0x00FF can itself be searched for. The answer steps
        // back over the word: a match at 10 leaves the stream at 12.
        if (opcode == wanted)
            return fStream->GetPos() - 2;
        if (opcode == 0x00FF || !SkipOpcodeData(opcode))
            return -1;
    }
}

bool VPictParser::FindAnyOpcode(const uint16_t* opcodes, int32_t count)
{
    if (!opcodes || count <= 0 || !IsOpen())
        return false;
    MoveToFirstOpcode();
    for (;;) {
        int16_t word = 0;
        if (fStream->ReadWord(word) != 0)
            return false;
        uint16_t opcode = uint16_t(word);
        for (int32_t i = 0; i < count; ++i)
            if (opcodes[i] == opcode)
                return true;
        if (opcode == 0x00FF || !SkipOpcodeData(opcode))
            return false;
    }
}

// ---- Queries and repairs on pictures in memory

bool ClampDirectBitsComponentSize(Handle picture)
{
    if (!picture || !*picture)
        return false;
    // The stream and the bytes pointer reach straight into the handle's block, so it stays locked
    // until the walks end; then its former state is put back.
    uint8_t state = TbHandleGetState(picture);
    TbHandleLock(picture);
    int32_t size = TbHandleGetSize(picture);
    auto* bytes = reinterpret_cast<uint8_t*>(*picture);
    bool changed = false;
    // Each opcode gets a new stream and a walk from the start, because the previous walk has used
    // up its own.
    for (uint16_t opcode : { uint16_t(0x009A), uint16_t(0x009B) }) {
        VPtrStream stream(bytes, size);
        VPictParser parser(&stream, false);
        if (parser.Open() != 0)
            continue;
        for (;;) {
            int32_t p = parser.FindOpcode(opcode);
            if (p < 0)
                break;
            if (p > 0 && p < size && p + 38 + 1 < size) {
                // The component size lies 38 bytes from the opcode: 2 for the opcode, 4 base
                // address, 2 row bytes, 8 bounds and 22 for the fields up to the component count.
                // Patching through bytes does not move the stream, which SkipOpcodeData below
                // relies on.
                uint16_t component = uint16_t(bytes[p + 38] << 8 | bytes[p + 39]);
                if (component > 8) {
                    bytes[p + 38] = 0;
                    bytes[p + 39] = 8;
                    changed = true;
                }
            }
            // Resume after this opcode's data; one whose data cannot be walked ends it.
            if (!parser.SkipOpcodeData(opcode))
                break;
        }
    }
    TbHandleSetState(picture, state);
    return changed;
}

bool HasQuickTimeCompression(Handle picture)
{
    if (!picture || !*picture)
        return false;
    uint8_t state = TbHandleGetState(picture);
    TbHandleLock(picture);
    VPtrStream stream(*picture, TbHandleGetSize(picture));
    VPictParser parser(&stream, false);
    static const uint16_t kQuickTime[] = { 0x8200, 0x8201 };
    bool found = parser.Open() == 0 && parser.FindAnyOpcode(kQuickTime, 2);
    TbHandleSetState(picture, state);
    return found;
}
