// The report document's file: a 4-byte big-endian prefix (0x801A and the form
// version), then, in version 2, one chunk form "REPT" in the writer's byte order;
// versions 0 and 1 are the older fixed-record form, big-endian throughout.
//
// Every count and string read is checked against the bytes that are left, so a
// damaged or short file fails with an error and is never read past its end.
#include "data/report/QRDocument.h"

#include "data/report/QRDataRef.h"
#include "data/report/QROutput.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/files/PosixFileAccess.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VIFFFile.h"
#include "host/DialogProvider.h"
#include "host/SafeFile.h"
#include "language/runtime/VariableRefs.h"
#include "storage/ByteSwapTemplates.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/PrintRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Some of these types serve several groups: "Info" sits in the report, a column and a break line,
// "Font" in the header, the footer and a break line, "Brdr" in a column and a break line. An id
// therefore means nothing without its group, which is why ReadChunk looks at the group first.
constexpr OSType kReport = MakeOSType('R', 'E', 'P', 'T');
constexpr OSType kVers = MakeOSType('V', 'e', 'r', 's');
constexpr OSType kMrgn = MakeOSType('M', 'r', 'g', 'n');
constexpr OSType kHead = MakeOSType('H', 'e', 'a', 'd');
constexpr OSType kFutr = MakeOSType('F', 'u', 't', 'r');
constexpr OSType kHeit = MakeOSType('H', 'e', 'i', 't');
constexpr OSType kStrs = MakeOSType('S', 't', 'r', 's');
constexpr OSType kPict = MakeOSType('P', 'I', 'C', 'T');
constexpr OSType kFont = MakeOSType('F', 'o', 'n', 't');
constexpr OSType kInfo = MakeOSType('I', 'n', 'f', 'o');
constexpr OSType kSort = MakeOSType('S', 'o', 'r', 't');
constexpr OSType kCol = MakeOSType('C', 'o', 'l', ' ');
constexpr OSType kPrnt = MakeOSType('P', 'R', 'N', 'T');
constexpr OSType kTfon = MakeOSType('T', 'f', 'o', 'n');
constexpr OSType kLfon = MakeOSType('L', 'f', 'o', 'n');
constexpr OSType kBrek = MakeOSType('B', 'r', 'e', 'k');
constexpr OSType kTBrd = MakeOSType('T', 'B', 'r', 'd');
constexpr OSType kBrdr = MakeOSType('B', 'r', 'd', 'r');

// Written big-endian, so a current file starts with the bytes 80 1A 00 02. A file that starts
// otherwise is taken as version 0, which has no prefix.
constexpr uint16_t kPrefix = 0x801A;
constexpr uint16_t kFormVersion = 2;

// The older form's record sizes and their byte-order templates.
constexpr int32_t kOldHeaderSize = 834, kOldColumnSize = 194, kOldColumnSize0 = 174, kOldLineSize = 112;
// Numbers of byte-order templates, not sizes. The last one is for the head of a formula's stored
// code, the other three for the fixed records.
constexpr int16_t kOldHeaderTemplate = 55, kOldColumnTemplate = 56, kOldLineTemplate = 57, kLineHeaderTemplate = 31;
constexpr int32_t kOldSortLimit = 20;

// Counts within the current chunk, not the whole file. The readers use it both to refuse
// impossible lengths and to find out whether optional fields at a chunk's end are there.
int32_t BytesLeft(CIFF_File& file) { return IFFChunkBytesLeft(file.GetCurrentContext()); }

// ---- writing

int32_t PutString(CIFF_File& file, const std::string& s)
{
    // The length is in bytes and no terminator is written: a six-letter text takes 4 + 4 + 6 = 14
    // bytes. An empty string still writes both longs, because GetString reads both before it looks
    // at the length.
    int32_t r = file.WriteLong(int32_t(s.size()));
    if (r == 0)
        r = file.WriteLong(kCharSetAnsi);
    if (r == 0 && !s.empty())
        r = file.WriteBytes(s.data(), int32_t(s.size()));
    return r;
}

// The field order is the one GetFont reads. The two colours at the end must stay last, since the
// reader decides from the bytes left after the name whether they are present.
int32_t PutFont(CIFF_File& file, OSType id, const CQR_FontInfo& font)
{
    // The size is left unknown here because the font's name makes the chunk's length vary.
    int32_t r = file.BeginChunk(id, kIFFSizeUnknown);
    if (r == 0)
        r = file.WriteLong(font.textColor);
    if (r == 0)
        r = file.WriteWord(font.font);
    if (r == 0)
        r = file.WriteWord(font.size);
    if (r == 0)
        r = file.WriteWord(font.justification);
    if (r == 0)
        r = file.WriteWord(int16_t(font.style));
    if (r == 0)
        r = PutString(file, font.name);
    if (r == 0)
        r = file.WriteLong(font.backColor);
    if (r == 0)
        r = file.WriteLong(font.thirdColor);
    if (r == 0)
        r = file.EndChunk();
    return r;
}

int32_t PutBorder(CIFF_File& file, OSType id, const CQR_CellBorder& border)
{
    int32_t r = file.BeginChunk(id, kIFFSizeUnknown);
    if (r == 0)
        r = border.WriteTo(file);
    if (r == 0)
        r = file.EndChunk();
    return r;
}

// ---- reading

int32_t GetString(CIFF_File& file, std::string& out)
{
    // Reads what PutString writes, and also text in the Mac and Unicode sets. `out` keeps its old
    // value until the bytes have been read, so a failed read does not touch it.
    int32_t length = 0, kind = 0;
    int32_t r = file.ReadLongs(&length, 4);
    if (r == 0)
        r = file.ReadLongs(&kind, 4);
    if (r != 0)
        return r;
    // Checked before the buffer is made: a damaged length such as 0x7FFFFFFF would otherwise ask
    // for 2 GB, and a negative one would turn into a huge size_t.
    if (length < 0 || length > BytesLeft(file))
        return kIFFShortChunk;
    // The extra byte keeps the buffer non-empty, so the read gets a real address even for length
    // 0.
    std::vector<uint8_t> bytes(size_t(length) + 1);
    if ((r = file.ReadBytes(bytes.data(), length)) != 0)
        return r;
    out.clear();
    if (length == 0)
        return 0;
    if (kind == kCharSetAnsi) {
        out.assign(reinterpret_cast<const char*>(bytes.data()), size_t(length));
        return 0;
    }
    // Text in an unknown set gives an empty string and no error. Its bytes are already consumed,
    // so the fields after it still line up.
    if (kind != kCharSetMac && kind != kCharSetUni)
        return 0;
    // The other sets go through a string of the framework into the document's set.
    auto s = std::make_unique<VStr<32767>>();
    if (kind == kCharSetUni) {
        // The length counts bytes, so it is halved for 16-bit units; an odd last byte is dropped
        // (7 bytes give 3 units).
        std::vector<char16_t> units(size_t(length / 2));
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        // The text was read as plain bytes, which leaves its units in the file's order; they are
        // turned round here when that differs from the machine's.
        if (file.GetCurrentContext()->swap)
            for (char16_t& u : units)
                u = char16_t(TbByteSwap16(u));
        s->FromUniChars(units.data(), 0, int32_t(units.size()));
    } else {
        s->FromBytes(bytes.data(), 0, length, kCharSetMac);
    }
    // Room for two bytes per character and the terminator: 10 characters get 22 bytes.
    std::vector<char> buffer(size_t(s->GetLength()) * 2 + 2);
    s->ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
    out = buffer.data();
    return 0;
}

// The counts passed by these three helpers are in bytes, not items. A word or long has to go
// through its own call so that the file's byte order is taken into account.
int32_t GetWord(CIFF_File& file, int16_t& v) { return file.ReadWords(&v, 2); }
int32_t GetLong(CIFF_File& file, int32_t& v) { return file.ReadLongs(&v, 4); }
int32_t GetByte(CIFF_File& file, uint8_t& v) { return file.ReadBytes(&v, 1); }

// Expects the current chunk to be a font chunk, since the optional colours are recognised by what
// is left of it. On an error the fields read so far stay in `font`.
int32_t GetFont(CIFF_File& file, CQR_FontInfo& font)
{
    // The style is a word in the file but a byte in memory, so it is read into a local and
    // narrowed afterwards.
    int16_t style = 0;
    int32_t r = GetLong(file, font.textColor);
    if (r == 0)
        r = GetWord(file, font.font);
    if (r == 0)
        r = GetWord(file, font.size);
    if (r == 0)
        r = GetWord(file, font.justification);
    if (r == 0)
        r = GetWord(file, style);
    if (r == 0)
        r = GetString(file, font.name);
    if (r != 0)
        return r;
    font.style = uint8_t(style);
    // These values stand when the chunk ends after the name and so carries no further colours.
    font.backColor = 0xFFFFFF;
    font.thirdColor = -1;
    // Both colours or neither: 8 bytes are two longs, and a shorter rest is left unread.
    if (BytesLeft(file) >= 8) {
        if ((r = GetLong(file, font.backColor)) == 0)
            r = GetLong(file, font.thirdColor);
        if (r != 0)
            return r;
        // Any negative value means "none"; it is brought to -1 as the constructor does, so that
        // fonts compare equal.
        if (font.thirdColor < 0)
            font.thirdColor = -1;
    }
    // The number of a font follows its name on this machine.
    if (!font.name.empty() && font.name.size() < 256) {
        // A Pascal string has one length byte, hence the limit of 255 characters above. A longer
        // or empty name leaves the number read from the file.
        Str255 name = {uint8_t(font.name.size())};
        std::memcpy(name + 1, font.name.data(), font.name.size());
        int16_t number = 0;
        TbFontGetNumberByName(name, &number);
        // A 0 can mean "not found" as well as font number 0. It is accepted only when font 0
        // really has this name; otherwise the number from the file stays.
        if (number != 0 || ReportFontName(0) == font.name)
            font.font = number;
    }
    return 0;
}

// A header's or footer's picture: the mode, the size, the first 20 bytes as ten
// 16-bit fields and the rest as it lies.
int32_t GetPicture(CIFF_File& file, int32_t& mode, std::vector<uint8_t>& picture)
{
    // The mode is 16 bits in the file and 32 in the document, so it passes through a local. Mode
    // and picture are stored together at the end, and an error leaves both as they were.
    int16_t m = 0;
    int32_t size = 0;
    int32_t r = GetWord(file, m);
    if (r == 0)
        r = GetLong(file, size);
    if (r != 0)
        return r;
    // A size of zero is a valid chunk: it removes the picture but still sets the mode.
    if (size == 0) {
        picture.clear();
        mode = m;
        return 0;
    }
    // Fewer than 20 bytes cannot hold the ten leading fields, and the subtraction below would go
    // negative. The upper bound is tested before memory is taken for the picture.
    if (size < 20 || size > BytesLeft(file))
        return kIFFBadFile;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The leading fields come out in the machine's order, the rest unchanged: a picture of 100
    // bytes is read as 20 bytes of words and 80 plain bytes.
    if ((r = file.ReadWords(bytes.data(), 20)) == 0)
        r = file.ReadBytes(bytes.data() + 20, size - 20);
    if (r != 0)
        return r;
    picture = std::move(bytes);
    mode = m;
    return 0;
}

// All bytes go out as they lie in memory. The leading fields are then in the writer's order, like
// the rest of the form, and GetPicture turns them where needed. The caller leaves out empty
// pictures.
int32_t PutPicture(CIFF_File& file, int32_t mode, const std::vector<uint8_t>& picture)
{
    int32_t r = file.BeginChunk(kPict, kIFFSizeUnknown);
    if (r == 0)
        r = file.WriteWord(int16_t(mode));
    if (r == 0)
        r = file.WriteLong(int32_t(picture.size()));
    if (r == 0)
        r = file.WriteBytes(picture.data(), int32_t(picture.size()));
    if (r == 0)
        r = file.EndChunk();
    return r;
}

// A short read counts as a failure even when the stream reports no error, so callers may use the
// whole buffer after true.
bool ReadExact(VStream& stream, void* buffer, int32_t n)
{
    int32_t count = n;
    return stream.GetData(buffer, &count) == 0 && count == n;
}

// Text with a leading length byte in a field of fixed size. The length is cut to the field: in a
// 52-byte field a damaged length byte of 200 gives 51 characters and does not run into the next
// field.
std::string PascalAt(const uint8_t* record, int32_t offset, int32_t field)
{
    const int32_t length = std::min<int32_t>(record[offset], field - 1);
    return std::string(reinterpret_cast<const char*>(record + offset + 1), size_t(length));
}

// Copied rather than cast, so the offset needs no alignment. The record must already be in the
// machine's order.
int16_t Word(const uint8_t* record, int32_t offset)
{
    int16_t v;
    std::memcpy(&v, record + offset, 2);
    return v;
}

// A record of the older form in the machine's order (its template walked), false
// when the template is missing.
bool ConvertOld(int16_t number, uint8_t* record, int32_t size)
{
    if (!GetByteSwapTemplate(number))
        return false;
    return SwapByTemplate(number, record, kSwapOther, nullptr, size) == noErr;
}

// Takes offsets into the record, not values. A negative justification offset says that the record
// has no such field and gives 0. These records supply no colours, so text is black on no
// background.
CQR_FontInfo OldFont(const uint8_t* record, int32_t font, int32_t size, int32_t justification, int32_t style)
{
    return CQR_FontInfo(Word(record, font), Word(record, size), justification < 0 ? 0 : Word(record, justification),
        record[style], 0, 0xFFFFFF, -1);
}

} // namespace

// The chunk-file reader of the document: one handler for every group, by its type.
class CQR_DocumentIFFReader : public CIFF_File {
public:
    CQR_DocumentIFFReader(VStream* stream, CQR_Document& document) : CIFF_File(stream), fDocument(document) {}
    ~CQR_DocumentIFFReader() override
    {
        // Still set only when no output took the record over, as after a failed read; ReadGroup
        // clears it on handing it on.
        if (fPrintRecord)
            TbHandleDispose(fPrintRecord);
    }

    // Entry from the base class for a form. No column is passed, so a break line group arriving
    // this way goes to the last column read.
    int32_t OnForm(IFFContext* context) override { return ReadGroup(OSType(context->subtype)); }

    int32_t ReadGroup(OSType type, CQR_Column* column = nullptr);

    // The older fixed-record form from the stream's first byte.
    static int32_t ReadOldForm(VStream& stream, CQR_Document& document, int16_t version);

private:
    int32_t ReadChunk(OSType group, OSType id, CQR_Column* column, CQR_BreakLine* line);
    int32_t ReadReportInfo();
    int32_t ReadColumnInfo(CQR_Column& column);
    int32_t ReadBreakInfo(CQR_BreakLine& line);

    // The document being filled. Columns, lines and texts go into it as they are read, so an error
    // leaves the part read up to then.
    CQR_Document& fDocument;
    // Kept here until the report group ends, because an output chunk replaces the document's
    // output and a record set earlier would go with it.
    Handle fPrintRecord = nullptr;
    // Groups currently entered; ReadGroup calls itself, so this also bounds the recursion.
    int32_t fDepth = 0;
};

// Creates the object the group stands for, enters the group and walks its chunks: nested forms
// come back here, plain chunks go to ReadChunk together with that object. The first non-zero
// result ends the walk at every level.
int32_t CQR_DocumentIFFReader::ReadGroup(OSType type, CQR_Column* column)
{
    CQR_Document& d = fDocument;
    CQR_BreakLine* line = nullptr;
    if (type == kBrek) {
        // A break line belongs to the column whose group holds it, else to the last one.
        if (!column && !d.fColumns.empty())
            column = d.fColumns.back().get();
        if (!column)
            return kQRBadReference;
        // Added before its contents are read. The order of the groups in the file is thus the
        // order of the lines, innermost level first.
        column->breakLines.push_back(std::make_unique<CQR_BreakLine>());
        line = column->breakLines.back().get();
    } else if (type == kCol) {
        // The raw pointer stays valid while more columns are added, because the vector holds
        // owning pointers and the column itself does not move.
        d.fColumns.push_back(std::make_unique<CQR_Column>(&d));
        column = d.fColumns.back().get();
    } else if (type != kReport && type != kHead && type != kFutr) {
        // An unknown group is no error and is not entered.
        return 0;  // skipped
    }
    // The report's groups nest a few levels deep: a deeper file is damaged.
    if (fDepth >= 8)
        return kIFFBadFile;
    // Nothing returns between here and the matching decrement, so the depth is right again after
    // an error too.
    ++fDepth;
    IFFContext inside;
    int32_t r = EnterGroup(&inside);
    // A handler's -1 (a bad table) is an error; only the header's -1 ends the group.
    while (r == 0) {
        // The result is a chunk type, the end mark or an error. Types made of ASCII letters are
        // positive as 32-bit numbers, so a negative value other than the end mark is an error.
        const int32_t id = GetFormChunkHeader();
        if (id == kIFFEndMark)
            break;
        if (id < 0) {
            r = id;
            break;
        }
        // Only a column group passes its column down, which ties a nested break line to the column
        // around it. Lists and catalogues match neither branch and are passed over.
        if (OSType(id) == kIFFForm)
            r = ReadGroup(OSType(GetCurrentContext()->subtype), type == kCol ? column : nullptr);
        else if (OSType(id) != kIFFList && OSType(id) != kIFFCat)
            r = ReadChunk(type, OSType(id), column, line);
    }
    LeaveGroup();
    --fDepth;
    // Done when the whole report has been read without error, so the record reaches the output
    // that finally stands. Clearing the pointer gives the handle away; the destructor would
    // otherwise dispose it as well.
    if (r == 0 && type == kReport && fPrintRecord) {
        if (CQR_Output* output = d.Output()) {
            output->SetPrintRecord(fPrintRecord);
            fPrintRecord = nullptr;
        }
    }
    return r;
}

int32_t CQR_DocumentIFFReader::ReadReportInfo()
{
    CQR_Document& d = fDocument;
    int32_t kind = 0, table = 0, lines = 0;
    int32_t r = GetLong(*this, kind);
    if (r == 0)
        r = GetLong(*this, table);
    if (r != 0)
        return r;
    if (kind != CQR_Document::kListReport && kind != CQR_Document::kCrossTable)
        return kIFFBadFile;
    // The owner hears of the kind before the table is checked, so it may be told of a file that
    // then fails. Open sets the document back to a list report in that case.
    d.fKind = kind;
    if (d.fOwner)
        d.fOwner->DocumentKindChanged(d, kind);
    // Without an engine the count is 0 and every table number fails the test below; past it, the
    // engine is known to exist.
    const int16_t tables = gEngine ? gEngine->CountTables(false) : 0;
    if (table < 1 || table > tables)
        return -1;
    d.fTable = int16_t(table);
    d.recordCount = gEngine->RecordsInSelection(d.fTable);
    if ((r = GetLong(*this, lines)) != 0)
        return r;
    // The count is a long in the file but 16 bits in the document, so anything that would not fit
    // is refused.
    if (lines < 0 || lines > 32767)
        return kIFFBadFile;
    d.fLineCount = int16_t(lines);
    // The frame flag is optional; when it is absent the document's value stays.
    if (BytesLeft(*this) >= 1)
        r = GetByte(*this, d.withFrame);
    return r;
}

int32_t CQR_DocumentIFFReader::ReadColumnInfo(CQR_Column& c)
{
    std::string format;
    // The order is that of the column's "Info" chunk in WriteTo and cannot change without breaking
    // existing files.
    int32_t r = GetWord(*this, c.width);
    if (r == 0)
        r = GetByte(*this, c.automaticWidth);
    if (r == 0)
        r = GetByte(*this, c.optionA);
    if (r == 0)
        r = GetByte(*this, c.repeatValues);
    if (r == 0)
        r = GetByte(*this, c.hidden);
    if (r == 0)
        r = GetString(*this, c.title);
    if (r == 0)
        r = GetString(*this, format);
    if (r != 0)
        return r;
    // The reference comes later: the format is taken as it stands.
    c.fFormat = format;
    // The two flags came at the end of the chunk and each may be missing; a missing one means
    // shown.
    c.titleHidden = c.detailHidden = 0;
    if (BytesLeft(*this) >= 1 && (r = GetByte(*this, c.titleHidden)) != 0)
        return r;
    if (BytesLeft(*this) >= 1 && (r = GetByte(*this, c.detailHidden)) != 0)
        return r;
    return 0;
}

int32_t CQR_DocumentIFFReader::ReadBreakInfo(CQR_BreakLine& line)
{
    int16_t bits = 0;
    int32_t r = GetString(*this, line.text);
    if (r == 0)
        r = GetWord(*this, bits);
    if (r != 0)
        return r;
    // Stored as a word, of which the low byte holds the subtotal bits: 3 is sum and average (1 +
    // 2).
    line.subtotals = uint8_t(bits & 0xFF);
    // Defaults for a chunk that stops after the bits. Hidden is one byte and spacing two, and each
    // is read only if enough bytes are left.
    line.hidden = 0;
    line.spacing = 0;
    if (BytesLeft(*this) >= 1 && (r = GetByte(*this, line.hidden)) != 0)
        return r;
    if (BytesLeft(*this) >= 2 && (r = GetWord(*this, line.spacing)) != 0)
        return r;
    return 0;
}

// Stores one chunk in the object its group stands for. An id that the group does not know returns
// 0 with nothing read, so additional chunks do not make a file unreadable.
int32_t CQR_DocumentIFFReader::ReadChunk(OSType group, OSType id, CQR_Column* column, CQR_BreakLine* breakLine)
{
    CQR_Document& d = fDocument;
    if (group == kReport) {
        if (id == kInfo)
            return ReadReportInfo();
        if (id == kMrgn) {
            // The file's order is left, top, right, bottom, as longs; the document keeps 16 bits
            // of each.
            int32_t m[4] = {};
            const int32_t r = ReadLongs(m, 16);
            if (r == 0) {
                d.leftMargin = int16_t(m[0]);
                d.topMargin = int16_t(m[1]);
                d.rightMargin = int16_t(m[2]);
                d.bottomMargin = int16_t(m[3]);
            }
            return r;
        }
        if (id == kSort) {
            // There is no count in the file; the chunk's size gives it. 6 bytes are 3 entries, and
            // an odd last byte is ignored.
            while (BytesLeft(*this) >= 2) {
                int16_t entry = 0;
                if (int32_t r = GetWord(*this, entry))
                    return r;
                d.fSortList.push_back(entry);
            }
            return 0;
        }
        if (id == kQROutputChunk) {
            // The old output is replaced only once the new one has been made; the document owns it
            // from then on.
            CQR_Output* output = ReadReportOutput(&d, *this);
            if (!output)
                return kIFFBadFile;
            d.fOutput.reset(output);
            return 0;
        }
        if (id == kPrnt) {
            if (fPrintRecord)
                return 0;  // the first one holds
            // The record's bytes keep one order on every machine: they are copied.
            if (BytesLeft(*this) != kPrintRecordSize)
                return kIFFBadFile;
            // Read into a local first, so there is no handle to dispose when the read fails.
            uint8_t bytes[kPrintRecordSize];
            if (int32_t r = ReadBytes(bytes, kPrintRecordSize))
                return r;
            fPrintRecord = TbHandleNew(kPrintRecordSize);
            if (!fPrintRecord)
                return memFullErr;
            std::memcpy(*fPrintRecord, bytes, kPrintRecordSize);
            return 0;
        }
        return 0;  // "Vers", "Colr" and others
    }
    if (group == kHead || group == kFutr) {
        const bool footer = group == kFutr;
        if (id == kHeit)
            return GetWord(*this, footer ? d.fFooterHeight : d.fHeaderHeight);
        if (id == kStrs) {
            // The three parts in order. An error in a later part leaves the earlier ones already
            // replaced.
            for (std::string& t : d.fTexts[footer ? 1 : 0])
                if (int32_t r = GetString(*this, t))
                    return r;
            return 0;
        }
        if (id == kPict)
            return footer ? GetPicture(*this, d.footerPictureMode, d.footerPicture)
                          : GetPicture(*this, d.headerPictureMode, d.headerPicture);
        if (id == kFont)
            return GetFont(*this, footer ? d.footerFont : d.headerFont);
        return 0;
    }
    if (group == kCol && column) {
        CQR_Column& c = *column;
        if (id == kInfo)
            return ReadColumnInfo(c);
        if (id == kTfon)
            return GetFont(*this, c.titleFont);
        if (id == kLfon)
            return GetFont(*this, c.dataFont);
        if (id == kTBrd)
            return c.titleBorder.ReadFrom(*this);
        if (id == kBrdr)
            return c.columnBorder.ReadFrom(*this);
        if (id == kQRFieldChunk || id == kQRFormulaChunk || id == kQRVariableChunk) {
            // A null reference without an error code still has to fail, so it is reported as a bad
            // reference.
            int32_t error = 0;
            std::unique_ptr<CQR_Data_Ref> ref = ReadDataRef(*this, id, &error);
            if (!ref)
                return error != 0 ? error : kQRBadReference;
            // The format is put back after SetReference, so the one from the file holds whether
            // the "Info" chunk came before the reference or comes after it.
            const std::string format = c.fFormat;
            c.SetReference(std::move(ref));
            c.fFormat = format;
            return 0;
        }
        return 0;
    }
    if (group == kBrek && breakLine) {
        CQR_BreakLine& line = *breakLine;
        if (id == kFont)
            return GetFont(*this, line.font);
        if (id == kInfo)
            return ReadBreakInfo(line);
        if (id == kBrdr)
            return line.border.ReadFrom(*this);
    }
    return 0;
}

// Reads the header record, then for each column its record, its break line records and, for a
// formula, a length and the code. Nothing marks where a record begins, so each must be read in
// full to find the next.
int32_t CQR_DocumentIFFReader::ReadOldForm(VStream& stream, CQR_Document& d, int16_t version)
{
    // Version 0 has no prefix: its header starts at the first byte.
    if (stream.SetPos(version == 0 ? 0 : 4) != 0)
        return kIFFBadFile;
    uint8_t h[kOldHeaderSize];
    if (!ReadExact(stream, h, kOldHeaderSize))
        return kIFFBadFile;
    // The column and line templates are tested here once, because the conversions in the loops
    // below do not look at the result.
    if (!ConvertOld(kOldHeaderTemplate, h, kOldHeaderSize) || !GetByteSwapTemplate(kOldColumnTemplate)
        || !GetByteSwapTemplate(kOldLineTemplate))
        return kIFFBadFile;
    d.fHeaderHeight = Word(h, 0);
    d.fFooterHeight = Word(h, 2);
    d.leftMargin = Word(h, 4);
    d.rightMargin = Word(h, 6);
    // The header record supplies left and right margins only.
    d.topMargin = d.bottomMargin = 0;
    d.headerFont = OldFont(h, 10, 12, -1, 18);
    d.footerFont = OldFont(h, 14, 16, -1, 19);
    d.withFrame = h[20];
    // A negative word here says that bytes 190 and 191 of the column records carry the repeat and
    // hidden flags; otherwise both are taken as 0.
    const bool flagsValid = Word(h, 22) < 0;
    const int16_t columns = Word(h, 28);
    for (int part = 0; part < 3; ++part) {
        // Six fields of 82 bytes: the header's parts start at 114, 196 and 278, the footer's at
        // 360, 442 and 524.
        d.fTexts[0][part] = PascalAt(h, 114 + 82 * part, 82);
        d.fTexts[1][part] = PascalAt(h, 360 + 82 * part, 82);
    }
    const int16_t sorts = Word(h, 650);
    // Twenty entries of 2 bytes from offset 610 end at 650, where the count itself lies. A larger
    // count would read other fields as sort entries.
    if (sorts < 0 || sorts > kOldSortLimit || columns < 0)
        return kIFFBadFile;
    for (int16_t i = 0; i < sorts; ++i)
        d.fSortList.push_back(Word(h, 610 + 2 * i));
    const int16_t lines = Word(h, 704);
    // The limit keeps the 16-bit loop counter below from overflowing when it steps past the last
    // line.
    if (lines < 0 || lines > 32767 - 2)
        return kIFFBadFile;
    d.fLineCount = lines;
    // Six bytes from offset 698 hold 48 hidden bits, lowest bit first: bit 10 is bit 2 of byte
    // 699. Lines beyond the 48 count as shown.
    auto hiddenBit = [&](int32_t bit) {
        return bit >= 0 && bit < 48 ? uint8_t((h[698 + bit / 8] >> (bit % 8)) & 1) : uint8_t(0);
    };
    const int16_t table = Word(h, 706);
    // A table that does not exist is no error in this form: the document keeps the table it had
    // and reading goes on.
    if (table >= 1 && gEngine && table <= gEngine->CountTables(false)) {
        d.fTable = table;
        d.recordCount = gEngine->RecordsInSelection(table);
    }

    std::vector<uint8_t> record(kOldColumnSize), line(kOldLineSize);
    for (int16_t n = 0; n < columns; ++n) {
        // The buffer is used again for each column. Clearing it keeps the previous column's bytes
        // out of the gap that a version 0 record leaves.
        std::fill(record.begin(), record.end(), 0);
        // A version 0 record is 20 bytes shorter: 132 bytes go to the start and 42 to offset 152,
        // which makes 174. Bytes 132 to 151 stay zero, and the offsets below then suit both
        // versions.
        if (version >= 1) {
            if (!ReadExact(stream, record.data(), kOldColumnSize))
                return 0;  // the document keeps what was read
        } else if (!ReadExact(stream, record.data(), 132) || !ReadExact(stream, record.data() + 152, 42)) {
            return 0;
        }
        ConvertOld(kOldColumnTemplate, record.data(), kOldColumnSize);
        const uint8_t* c = record.data();
        // The column joins the document only at the end of the loop, so a file that stops in the
        // middle of one loses that column and keeps the complete ones.
        auto column = std::make_unique<CQR_Column>(&d);
        column->title = PascalAt(c, 0, 52);
        column->titleFont = OldFont(c, 52, 54, 56, 58);
        column->fFormat = PascalAt(c, 62, 52);
        column->automaticWidth = c[115];
        column->dataFont = OldFont(c, 158, 160, 162, 166);
        column->width = Word(c, 172);
        column->optionA = c[174];
        column->repeatValues = flagsValid ? c[190] : 0;
        column->hidden = flagsValid ? c[191] : 0;
        // The hidden bits are in the header record, so they apply alike to every column.
        column->titleHidden = hiddenBit(0);
        column->detailHidden = hiddenBit(1);
        for (int16_t k = 1; k <= lines; ++k) {
            if (!ReadExact(stream, line.data(), kOldLineSize))
                return 0;
            ConvertOld(kOldLineTemplate, line.data(), kOldLineSize);
            auto b = std::make_unique<CQR_BreakLine>();
            b->text = PascalAt(line.data(), 0, 52);
            b->font = OldFont(line.data(), 52, 54, 56, 58);
            b->subtotals = line[59];
            // Bits 0 and 1 belong to the title and detail lines, so break line k has bit k + 1:
            // three lines use bits 2, 3 and 4.
            b->hidden = hiddenBit(k == lines ? lines + 1 : k + 1);
            column->breakLines.push_back(std::move(b));
        }
        // A field is described completely by the column record. Anything else is a formula, whose
        // code follows the break lines in the stream and must be read to reach the next column.
        if (c[114] == 1) {
            const uint16_t tableOfField = uint16_t(Word(c, 152));
            // Table 0 stands for the report's own table, which is why the header's table was set
            // before the columns are read.
            column->SetReference(std::make_unique<CQR_Data_Field_Ref>(
                int16_t(tableOfField == 0 ? d.fTable : tableOfField), Word(c, 154), Word(c, 156)));
        } else {
            uint8_t lengthBytes[2];
            if (!ReadExact(stream, lengthBytes, 2))
                return 0;
            // This length lies outside the records and their templates, so its big-endian bytes
            // are decoded directly: 00 20 is 32.
            const int32_t length = TbReadBE16(lengthBytes);
            std::vector<uint8_t> code(static_cast<size_t>(length));
            if (length > 0 && !ReadExact(stream, code.data(), length))
                return 0;
            const std::string name = PascalAt(c, 120, 32);
            // The formula's number is the digits after the name's first character: "C12" gives 12.
            // A name of one character or none leaves -1, and ReadFrom then assigns a number.
            int16_t number = -1;
            if (name.size() > 1) {
                number = 0;
                // Stopping at 3000 keeps the result in 16 bits: the largest value multiplied is
                // 2999, which gives at most 29999.
                for (size_t i = 1; i < name.size() && std::isdigit(uint8_t(name[i])) && number < 3000; ++i)
                    number = int16_t(number * 10 + (name[i] - '0'));
            }
            // Code shorter than 16 bytes is handed on without the swap.
            if (length >= 16 && GetByteSwapTemplate(kLineHeaderTemplate))
                SwapByTemplate(kLineHeaderTemplate, code.data(), kSwapOther, nullptr, length);
            column->SetReference(CQR_Data_Formula_Ref::FromStoredCode(code, version == 0, number));
        }
        d.fColumns.push_back(std::move(column));
    }
    return 0;
}

// Each step runs only while `r` is 0, so the first error is the one returned and the rest is
// skipped, down to closing the stream, which happens in either case.
int32_t CQR_Document::WriteTo(VStream& stream)
{
    if (stream.OpenWriting() != 0)
        return kIFFStreamError;
    uint8_t prefix[4];
    // The prefix has a fixed byte order because it is read before the order of the form is known.
    TbWriteBE16(prefix, kPrefix);
    TbWriteBE16(prefix + 2, kFormVersion);
    int32_t r = stream.PutData(prefix, 4) == 0 ? 0 : kIFFStreamError;
    CIFF_File file(&stream);
    // The chunk form starts behind the prefix; ReadFrom gives its reader the matching offset of 4.
    file.SetStartOffset(stream.GetPos());
    IFFContext top, form;
    if (r == 0)
        r = file.OpenWrite(&top, kIFFSizeUnknown);
    if (r == 0)
        r = file.StartGroup(kIFFForm, kIFFSizeUnknown, kReport, &form);
    if (r == 0) {
        const int32_t version = 0x00010000;
        r = file.PutChunk(kVers, 4, &version);
    }
    if (r == 0) {
        // The same order as in ReadChunk: top comes second, before right.
        const int32_t margins[4] = {leftMargin, topMargin, rightMargin, bottomMargin};
        r = file.PutChunk(kMrgn, 16, margins);
    }
    // Pass 0 writes the header and pass 1 the footer; the pass number is also the first index of
    // the texts.
    for (int part = 0; r == 0 && part < 2; ++part) {
        const bool footer = part == 1;
        IFFContext group;
        r = file.StartGroup(kIFFForm, kIFFSizeUnknown, footer ? kFutr : kHead, &group);
        const int16_t height = footer ? fFooterHeight : fHeaderHeight;
        if (r == 0)
            r = file.PutChunk(kHeit, 2, &height);
        if (r == 0)
            r = file.BeginChunk(kStrs, kIFFSizeUnknown);
        for (int i = 0; r == 0 && i < 3; ++i)
            r = PutString(file, fTexts[part][i]);
        if (r == 0)
            r = file.EndChunk();
        const std::vector<uint8_t>& picture = footer ? footerPicture : headerPicture;
        // No picture, no chunk: ReadFrom clears both pictures first, so a missing chunk reads back
        // as none.
        if (r == 0 && !picture.empty())
            r = PutPicture(file, footer ? footerPictureMode : headerPictureMode, picture);
        if (r == 0)
            r = PutFont(file, kFont, footer ? footerFont : headerFont);
        if (r == 0)
            r = file.EndGroup();
    }
    // The fields follow ReadReportInfo, with the optional frame flag last.
    if (r == 0)
        r = file.BeginChunk(kInfo, kIFFSizeUnknown);
    if (r == 0)
        r = file.WriteLong(fKind);
    if (r == 0)
        r = file.WriteLong(fTable);
    if (r == 0)
        r = file.WriteLong(fLineCount);
    if (r == 0)
        r = file.WriteByte(withFrame);
    if (r == 0)
        r = file.EndChunk();
    // Two bytes an entry and no count, as the reader takes the number from the chunk's size.
    if (r == 0 && !fSortList.empty())
        r = file.PutChunk(kSort, int32_t(fSortList.size() * 2), fSortList.data());
    // Each column is a form of its own with its break lines as forms inside it; this nesting is
    // what tells the reader which column a line belongs to.
    for (size_t n = 0; r == 0 && n < fColumns.size(); ++n) {
        const CQR_Column& c = *fColumns[n];
        IFFContext group;
        r = file.StartGroup(kIFFForm, kIFFSizeUnknown, kCol, &group);
        if (r == 0)
            r = PutFont(file, kTfon, c.titleFont);
        if (r == 0)
            r = PutFont(file, kLfon, c.dataFont);
        if (r == 0)
            r = file.BeginChunk(kInfo, kIFFSizeUnknown);
        if (r == 0)
            r = file.WriteWord(c.width);
        for (uint8_t b : {c.automaticWidth, c.optionA, c.repeatValues, c.hidden})
            if (r == 0)
                r = file.WriteByte(b);
        if (r == 0)
            r = PutString(file, c.title);
        if (r == 0)
            r = PutString(file, c.Format());
        if (r == 0)
            r = file.WriteByte(c.titleHidden);
        if (r == 0)
            r = file.WriteByte(c.detailHidden);
        if (r == 0)
            r = file.EndChunk();
        for (size_t k = 0; r == 0 && k < c.breakLines.size(); ++k) {
            const CQR_BreakLine& line = *c.breakLines[k];
            IFFContext brek;
            r = file.StartGroup(kIFFForm, kIFFSizeUnknown, kBrek, &brek);
            if (r == 0)
                r = PutFont(file, kFont, line.font);
            if (r == 0)
                r = file.BeginChunk(kInfo, kIFFSizeUnknown);
            if (r == 0)
                r = PutString(file, line.text);
            // Widened to a word, as ReadBreakInfo expects; a single byte would shift the hidden
            // flag and the spacing.
            if (r == 0)
                r = file.WriteWord(line.subtotals);
            if (r == 0)
                r = file.WriteByte(line.hidden);
            if (r == 0)
                r = file.WriteWord(line.spacing);
            if (r == 0)
                r = file.EndChunk();
            if (r == 0)
                r = PutBorder(file, kBrdr, line.border);
            if (r == 0)
                r = file.EndGroup();
        }
        // A column without a reference writes no reference chunk and is read back without one.
        if (r == 0 && c.Reference())
            r = c.Reference()->WriteTo(file);
        if (r == 0)
            r = PutBorder(file, kTBrd, c.titleBorder);
        if (r == 0)
            r = PutBorder(file, kBrdr, c.columnBorder);
        if (r == 0)
            r = file.EndGroup();
    }
    if (r == 0 && fOutput) {
        r = fOutput->WriteChunk(file);
        // The record is optional. Exactly kPrintRecordSize bytes are written even from a larger
        // handle, because the reader refuses any other size.
        Handle record = r == 0 ? fOutput->GetPrintRecord() : nullptr;
        if (record && *record && TbHandleGetSize(record) >= kPrintRecordSize)
            r = file.PutChunk(kPrnt, kPrintRecordSize, *record);
    }
    if (r == 0)
        r = file.EndGroup();
    if (r == 0)
        r = file.CloseGroupWrite();
    // An error while closing is reported only when nothing failed before it, so the first cause is
    // not hidden.
    const int16_t closed = stream.CloseWriting(true);
    if (r == 0 && closed != 0)
        r = kIFFStreamError;
    return r;
}

int32_t CQR_Document::ReadFrom(VStream& stream)
{
    if (stream.OpenReading() != 0)
        return kIFFStreamError;
    // The old contents go before the file is looked at, so a caller that wants to keep anything
    // must save it first, as Open does with the table.
    Reset();
    // Keeps the views from drawing while columns and line counts do not yet agree.
    fUpdatesSuppressed = true;
    SetKind(kListReport);
    fLineCount = 1;
    headerFont = footerFont = CQR_FontInfo();
    headerPicture.clear();
    footerPicture.clear();
    headerPictureMode = footerPictureMode = 1;

    int32_t r = 0;
    uint8_t prefix[4] = {};
    int16_t version = 0;
    // A file too short for the prefix, or with other first bytes, leaves version 0 and is tried as
    // the older form from its first byte.
    if (ReadExact(stream, prefix, 4) && TbReadBE16(prefix) == kPrefix)
        version = int16_t(TbReadBE16(prefix + 2));
    if (version == kFormVersion) {
        CQR_DocumentIFFReader reader(&stream, *this);
        reader.SetStartOffset(4);
        r = reader.ParseFile();
    } else if (version == 0 || version == 1) {
        r = CQR_DocumentIFFReader::ReadOldForm(stream, *this, version);
    } else {
        // A prefix with an unknown version, 3 for example, is refused rather than guessed at.
        r = kIFFBadFile;
    }
    stream.CloseReading();

    // Formulas read without a number take the next ones.
    int16_t highest = 0;
    // The steps from here on also run after a failed read, so that a partly read document is still
    // consistent. The highest number in use is found first so that new ones do not collide.
    for (const auto& c : fColumns)
        if (c->Reference() && c->Reference()->GetNumber() > 0)
            highest = std::max(highest, c->Reference()->GetNumber());
    fFormulaCount = highest;
    // Numbers are given from the last column backwards: with 2, -1, 5, -1 the highest is 5, the
    // fourth column gets 6 and the second 7.
    for (auto it = fColumns.rbegin(); it != fColumns.rend(); ++it) {
        CQR_Data_Ref* ref = (*it)->Reference();
        if (ref && dynamic_cast<CQR_Data_Formula_Ref*>(ref) && ref->GetNumber() == -1) {
            ref->SetNumber(++fFormulaCount);
        }
    }
    // All columns share one title line, so each gets the height of the tallest title.
    int16_t titleHeight = 0;
    for (const auto& c : fColumns)
        titleHeight = std::max(titleHeight, c->TitleHeight());
    for (const auto& c : fColumns)
        c->titleHeight = titleHeight;
    if (fKind == kCrossTable) {
        // A cross table works with at least three columns and with three lines; missing columns
        // are added empty, each with three blank lines (-1 names no kept line).
        while (ColumnCount() < 3) {
            auto c = std::make_unique<CQR_Column>(this);
            for (int l = 0; l < 3; ++l)
                c->InsertLine(l, -1);
            fColumns.push_back(std::move(c));
        }
        fLineCount = 3;
    } else if (int32_t(fSortList.size()) >= fLineCount) {
        // A list needs one line per sort entry and one for the grand total. With 3 entries and 1
        // line, 3 are missing. They go in at the front, so the lines that were read keep the outer
        // levels and the last remains the grand total.
        const int32_t missing = int32_t(fSortList.size()) + 1 - fLineCount;
        for (const auto& c : fColumns)
            for (int32_t i = 0; i < missing; ++i)
                c->InsertLine(0, -1);
        fLineCount = int16_t(fSortList.size() + 1);
    }
    ++fStructureChangeCount;
    // Cleared before the owner is told, since the owner may draw in answer.
    fUpdatesSuppressed = false;
    TellOwner();
    return r;
}

namespace {

// The path of the document file: the path itself when the file is there, else its
// name in the database's folder.
std::string FindDocumentFile(const std::string& path)
{
    // Only a regular file counts; a folder of the same name is passed over.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return path;
    // A path with a slash already names its folder, so only a bare name is looked for beside the
    // database.
    if (!gEngine || path.find('/') != std::string::npos)
        return {};
    VStr<1024> folder;
    gEngine->GetDatabaseFolderPath(folder);
    // Four bytes per character are ample for UTF-8, and the 2 leave room for the terminator: 10
    // characters get 42 bytes.
    std::vector<char> buffer(size_t(folder.GetLength()) * 4 + 2);
    folder.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetUtf8);
    std::string other = buffer.data();
    if (other.empty())
        return {};
    if (other.back() != '/')
        other += '/';
    other += path;
    return ::stat(other.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? other : std::string();
}

} // namespace

// The report document the user chooses in the open dialog; "DOCUMENT" takes its path
// without the extension, then ".9qr". Empty when nothing was chosen.
std::string ChooseDocumentFile()
{
    FileDialogRequest request;
    request.kind = DialogKind::OpenFile;
    static const char kFilter[] = "Report documents\0*.9qr\0";
    // The filter is a list of texts separated by zero characters. The length is given explicitly
    // because a plain assignment would stop after the first text; sizeof also takes in the closing
    // zero.
    request.filterText.assign(kFilter, sizeof kFilter);
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return {};
    std::string document = answer.paths[0];
    // A dot counts as the start of an extension only after the last slash: "/a.b/sales" becomes
    // "/a.b/sales.9qr", not "/a.9qr".
    const size_t slash = document.rfind('/'), dot = document.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        document.resize(dot);
    document += ".9qr";
    // The variable takes a Pascal string of at most 255 bytes; a longer path leaves it unchanged.
    if (document.size() < 256) {
        Str255 p = {uint8_t(document.size())};
        std::memcpy(p + 1, document.data(), document.size());
        SetDocumentVariable(p);
    }
    // The path as chosen is returned, since that is the file to open; the adjusted extension is
    // for the variable alone.
    return answer.paths[0];
}

int32_t CQR_Document::Open(const std::string& path)
{
    const std::string found = path.empty() ? ChooseDocumentFile() : FindDocumentFile(path);
    // The owner is told here too, although the document has not changed.
    if (found.empty()) {
        TellOwner();
        return fnfErr;
    }
    PosixFileAccess access(found);
    VFileStream stream(&access);
    // Reading overwrites both values, so they are kept for the case that it fails.
    const int16_t table = fTable;
    const int32_t records = recordCount;
    const int32_t r = ReadFrom(stream);
    if (r != 0) {
        // A damaged file leaves nothing of itself, not even its table.
        Reset();
        SetKind(kListReport);
        fTable = table;
        recordCount = records;
    } else {
        // The path is the one where the file was found, which may be in the database's folder, so
        // that a later save goes back to the same file.
        fFilePath = found;
        fDirty = false;
    }
    TellOwner();
    return r;
}

int32_t CQR_Document::Save(const std::string& path)
{
    // A copy, so it holds even when the caller passes a reference to the document's own path.
    const std::string target = path.empty() ? fFilePath : path;
    if (target.empty())
        return fnfErr;
    // The document is first written to memory. An error in WriteTo is then known before the file
    // on disk is touched.
    Handle bytes = nullptr;
    int32_t r = 0;
    {
        // The inner block ends the stream before the handle it filled is used.
        VHandleStream stream(&bytes);
        r = WriteTo(stream);
    }
    if (r == 0 && bytes) {
        const int e = ReplaceFileSafely(target, *bytes, size_t(TbHandleGetSize(bytes)));
        r = e == 0 ? 0 : kIFFStreamError;
    } else if (r == 0) {
        // A write that reports success but leaves no handle has nothing to save and counts as an
        // error.
        r = kIFFStreamError;
    }
    if (bytes)
        TbHandleDispose(bytes);
    // After a failure the old path and the dirty flag stay, so the changes still count as unsaved.
    if (r == 0) {
        fFilePath = target;
        fDirty = false;
    }
    return r;
}

int32_t CQR_Document::Revert()
{
    // Needed because Open takes an empty path as a request for the dialog.
    if (fFilePath.empty())
        return fnfErr;
    return Open(fFilePath);
}
