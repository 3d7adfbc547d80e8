// dBASE III files (without memo): a little-endian header with one 32-byte descriptor
// per field, then fixed-length records of text, a byte 26 at the end.
#include "data/io/IE_Formats.h"

#include "data/io/IE_Field.h"
#include "framework/core/VScalars.h"
#include "framework/files/VStream.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Converts records to and from dBASE tables of fixed-width text fields. On writing, ShapeOf fixes
// the width of each column, WriteHeader and WriteRecord both rely on it, and FinishFile puts the
// final record count into the header. On reading, ReadHeader checks the lengths and sets
// recordLength, recordCount, columnCount and dataStart, Analyse turns the descriptors into import
// columns, and ReadRecord or SkipRecord walks the records. Texts pass through a pair of 256-byte
// tables, loaded once for each object by LoadTables.
IE_Field* const kAtEnd = reinterpret_cast<IE_Field*>(-1);
constexpr int16_t kExportTable = 431;

// A pad whose first byte is 0 counts as not set and gives a blank.
uint8_t Pad(const uint8_t* pad) { return pad[0] ? pad[0] : ' '; }

// The shortest text of the real that fits the field, most digits first.
std::string RealText(double v, size_t width)
{
    char b[64];
    // For width 16, one third at 15 digits is "0.333333333333333", 17 characters, so 14 digits are
    // taken. The cut after the loop is reached only when even one digit is too wide.
    for (int digits = 15; digits > 0; --digits) {
        std::snprintf(b, sizeof b, "%.*g", digits, v);
        if (std::strlen(b) <= width)
            return b;
    }
    return std::string(b).substr(0, width);
}

} // namespace

void EnsureImportCharTable(std::array<uint8_t, 256>& exportTable, std::array<uint8_t, 256>& importTable)
{
    for (int i = 0; i < 256; ++i)
        exportTable[size_t(i)] = uint8_t(i);
    // The identity filled in above stays in force when the resource is absent or shorter than 256
    // bytes.
    Handle h = TbResourceGet(MakeOSType('C', 'F', 'L', 'T'), kExportTable);
    if (h && *h && TbHandleGetSize(h) >= 256)
        std::memcpy(exportTable.data(), *h, 256);
    // The inverse, in memory: where several bytes share an image the smallest wins,
    // and a byte that is nobody's image maps to itself.
    for (int i = 0; i < 256; ++i)
        importTable[size_t(i)] = uint8_t(i);
    // Counting down makes the smallest byte write last: if 200 and 65 both export as 65,
    // importTable[65] is first 200, then 65.
    for (int b = 255; b >= 0; --b)
        importTable[exportTable[size_t(b)]] = uint8_t(b);
}

void DBF_IE::LoadTables()
{
    if (!tablesLoaded)
        EnsureImportCharTable(exportTable, importTable);
    tablesLoaded = true;
}

// The type letter, width and decimals of a column in the file. WriteHeader adds up these widths
// and puts them in the descriptors, and WriteRecord pads to them, so for one column the answer has
// to stay the same during an export; otherwise the fields would shift against their descriptors.
DBF_IE::FieldShape DBF_IE::ShapeOf(const IE_Field* c) const
{
    switch (c->kind) {
    case kIEReal: return { 'F', 16, 2 };
    // Wide enough for every value of the kind, its sign included.
    case kIEInteger: return { 'N', 10, 0 };
    // The longest value, -2147483648, takes 11 characters; the longest 64-bit one,
    // -9223372036854775808, takes 20.
    case kIELong: return { 'N', 11, 0 };
    case kIELong8: return { 'N', 20, 0 };
    case kIEDate: return { 'D', 8, 0 };
    case kIEBoolean: return { 'L', 1, 0 };
    case kIEAlpha:
    case kIEFixedString: {
        // The width goes into a single descriptor byte, hence the upper bound; the lower one keeps
        // a text column from having no room at all.
        int32_t w = c->DefaultWidth();
        return { 'C', w < 1 ? 1 : w > 254 ? 254 : w, 0 };
    }
    case kIETime: return { 'C', 8, 0 };
    case kIEText: return { 'C', 80, 0 };
    default: return { 'C', 0, 0 };
    }
}

// The test for zero is made on the mapped byte, so a character that the export table turns into 0
// also ends the text when stopAtZero is set.
bool DBF_IE::WriteMapped(const void* bytes, int32_t length, bool stopAtZero)
{
    std::string out;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < length; ++i) {
        uint8_t m = exportTable[p[i]];
        if (m == 0 && stopAtZero)
            break;
        out.push_back(char(m));
    }
    return WriteBytes(out.data(), int32_t(out.size()));
}

// Works in place. The length can only shorten the buffer; a negative or larger one leaves its size
// alone and the whole of it is mapped.
void DBF_IE::ReadMapped(std::string& buffer, int32_t length)
{
    if (length >= 0 && size_t(length) < buffer.size())
        buffer.resize(size_t(length));
    for (char& c : buffer)
        c = char(importTable[uint8_t(c)]);
}

// Writing ------------------------------------------------------------------------------

bool DBF_IE::WriteHeader()
{
    LoadTables();
    output->SetByteOrders(kStreamLittleEndian, kStreamOrderNative);
    std::vector<IE_Field*> columns = settings->ExportColumns();
    // One byte for the deletion flag that stands before the fields of a record.
    recordLength = 1;
    recordsWritten = 0;
    for (IE_Field* c : columns) {
        // Numbers are written whole, without their display format.
        if (c->kind == kIEReal || c->kind == kIEInteger || c->kind == kIELong || c->kind == kIELong8)
            c->formatText.clear();
        recordLength += ShapeOf(c).length;
    }
    // Both lengths have to fit an unsigned 16-bit header word: 2000 columns give 32 * 2000 + 33 =
    // 64033. The refusal comes before the first byte is written.
    if (recordLength > 0xFFFF || columns.size() > 2000)
        return false;
    std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    output->PutByte(3);
    output->PutByte(uint8_t(today.tm_year % 100));
    output->PutByte(uint8_t(today.tm_mon + 1));
    output->PutByte(uint8_t(today.tm_mday));
    output->PutLong(RecordCountMagnitude());
    // The length of the header: 32 fixed bytes, 32 for each column and the closing 13. Three
    // columns give 129.
    output->PutWord(int16_t(uint16_t(32 * columns.size() + 33)));
    output->PutWord(int16_t(uint16_t(recordLength)));
    const uint8_t zeros[20] = {};
    output->PutBytes(zeros, 20);
    for (IE_Field* c : columns) {
        std::string title;
        c->GetTitle(title, false, false);
        uint8_t name[11] = {};
        // At most 10 of the 11 bytes are filled, so the name in the file always ends with a zero.
        for (size_t i = 0; i < title.size() && i < 10; ++i) {
            uint8_t m = exportTable[uint8_t(title[i])];
            if (m == 0)
                break;
            name[i] = m;
        }
        FieldShape shape = ShapeOf(c);
        output->PutBytes(name, 11);
        output->PutByte(uint8_t(shape.type));
        output->PutBytes(zeros, 4);
        output->PutByte(uint8_t(shape.length));
        output->PutByte(uint8_t(shape.decimals));
        output->PutBytes(zeros, 14);
    }
    output->PutByte(13);
    columnCount = int32_t(columns.size());
    return output->GetError() == 0;
}

bool DBF_IE::WriteRecord(int32_t index)
{
    // The leading blank marks the record as not deleted; ReadRecord tests for it.
    std::string record(1, ' ');
    for (IE_Field* c : settings->ExportColumns()) {
        FieldShape shape = ShapeOf(c);
        size_t width = size_t(shape.length);
        std::string text, handle;
        c->FormatValue(text, index, &handle, false, false);
        IE_Value v = c->GetElement(index);
        std::string value;
        char pad = char(Pad(settings->alphaPad));
        bool before = false;
        switch (c->kind) {
        case kIEAlpha: case kIEFixedString: case kIETime: case kIEText: {
            const std::string& source = c->kind == kIEText ? handle : text;
            for (char ch : source) {
                uint8_t m = exportTable[uint8_t(ch)];
                if (m == 0)
                    break;
                value.push_back(char(m));
            }
            break;
        }
        case kIEReal:
            // The number comes from the element itself and not from the formatted text, so that
            // RealText can choose the digits that fit the field. An empty value becomes all
            // padding.
            value = v.Empty() ? std::string() : RealText(v.type == kIEReal ? v.real : double(v.integer), width);
            pad = char(Pad(settings->numericPad));
            before = true;
            break;
        case kIEInteger: case kIELong: case kIELong8:
            value = text;
            pad = char(Pad(settings->numericPad));
            before = true;
            break;
        case kIEDate:
            // A value that is no day of the calendar writes blanks, never digits.
            if (v.type == kIEDate && IsValidDate(DateRecord { v.day, v.month, v.year })) {
                char b[32];
                std::snprintf(b, sizeof b, "%04d%02d%02d", v.year % 10000, v.month % 100, v.day % 100);
                value = b;
            }
            pad = char(Pad(settings->datePad));
            before = true;
            break;
        case kIEBoolean:
            value = !v.Empty() && v.integer != 0 ? "T" : "F";
            break;
        default:
            break;
        }
        for (char& ch : value)
            if (ch == ',' && (c->kind == kIEReal || c->kind == kIEInteger || c->kind == kIELong || c->kind == kIELong8))
                ch = '.';
        // Without this cut a long value would make width - value.size() wrap round below, and the
        // record would no longer have the length the header gives. Numbers and dates get their
        // padding in front: 7 in a field of 10 is nine pads and the digit.
        if (value.size() > width)
            value.resize(width);
        std::string pads(width - value.size(), pad);
        record += before ? pads + value : value + pads;
    }
    if (!WriteBytes(record.data(), int32_t(record.size())))
        return false;
    ++recordsWritten;
    return true;
}

bool DBF_IE::WriteFooter() { return output->PutByte(26) == 0; }

// Rewrites the 32-bit count at offset 4, then returns to the end so that anything written later is
// appended. Fewer than 8 bytes mean that the count was never written, and there is nothing to
// correct.
void DBF_IE::FinishFile()
{
    // The records actually written: a stopped export leaves a file that says so.
    int32_t end = output->GetPos();
    if (end < 8)
        return;
    output->SetPos(4);
    output->PutLong(recordsWritten);
    output->SetPos(end);
}

// Reading ---------------------------------------------------------------------------------

int16_t DBF_IE::ReadHeader()
{
    input->SetByteOrders(kStreamLittleEndian, kStreamOrderNative);
    auto refuse = [&](int16_t result) {
        input->SetPos(0);
        return result;
    };
    input->SetPos(0);
    int32_t size = input->GetSize();
    if (size < 33)
        return refuse(kIENotThisFormat);
    uint8_t version = 0, year = 0, month = 0, day = 0;
    input->ReadByte(version);
    input->ReadByte(year);
    input->ReadByte(month);
    input->ReadByte(day);
    if (version <= 2 || month >= 13 || day >= 32)
        return refuse(kIENotThisFormat);
    int32_t count = 0;
    int16_t header = 0, length = 0;
    if (input->ReadLong(count) != 0 || input->ReadWord(header) != 0 || input->ReadWord(length) != 0)
        return refuse(kIENotThisFormat);
    input->SetPos(32);
    // The words are read as signed, and the casts bring back lengths above 32767.
    int32_t headerLength = uint16_t(header), record = uint16_t(length);
    // Walks the descriptors by their first byte: 13 ends the list, anything else begins a
    // descriptor whose other 31 bytes are stepped over.
    for (int i = 0;; ++i) {
        uint8_t first = 0;
        if (input->ReadByte(first) != 0)
            return refuse(kIEEndOfData);
        if (first == 13)
            break;
        if (i > 4096 || input->GetPos() + 31 > size)
            return refuse(kIEEndOfData);
        input->SetPos(input->GetPos() + 31);
    }
    int32_t after = input->GetPos();
    // The lengths the header gives must fit the file and its descriptors (some
    // writers keep up to 264 bytes of their own after the descriptors).
    if (count < 0 || record < 1 || headerLength < after || headerLength > size || headerLength - after > 264)
        return refuse(kIENotThisFormat);
    // The walk ends at 33 + 32 * n, so a place of 129 means 3 columns. The data begins at the
    // length the header states, which may lie further on.
    columnCount = (after - 33) / 32;
    recordLength = record;
    recordCount = count;
    dataStart = uint32_t(headerLength);
    return 0;
}

int16_t DBF_IE::Analyse()
{
    LoadTables();
    settings->DeleteImportColumns();
    windowStart = kIEWindowEmpty;
    position = 0;
    input->SetPos(32);
    int32_t sum = 0;
    for (int32_t i = 0; i < columnCount; ++i) {
        std::string name(11, '\0');
        int32_t n = 11;
        uint8_t type = 0, length = 0, decimals = 0;
        uint8_t skip[14];
        int32_t four = 4, fourteen = 14;
        input->GetBytes(name.data(), &n);
        input->ReadByte(type);
        input->GetBytes(skip, &four);
        input->ReadByte(length);
        input->ReadByte(decimals);
        input->GetBytes(skip, &fourteen);
        if (input->GetError() != 0)
            return FailRead("dBASE: the field descriptors are cut short");
        // The name is cut at its first zero before it is mapped; strlen stops at 11 at the latest,
        // as c_str() adds a zero of its own.
        ReadMapped(name, int32_t(std::strlen(name.c_str())));
        uint8_t kind = kIEAlpha;
        switch (type) {
        case 'D': kind = kIEDate; break;
        case 'F': kind = kIEReal; break;
        case 'L': kind = kIEBoolean; break;
        case 'N': kind = decimals ? kIEReal : kIELong; break;
        default: break;
        }
        settings->AddImportColumn(kind, name, length, kAtEnd);
        sum += length;
    }
    uint8_t end = 0;
    input->ReadByte(end);
    // The 1 is the deletion flag. A record longer than its fields is accepted, and ReadRecord
    // leaves the surplus bytes unused.
    if (1 + sum > recordLength) {
        position = 0;
        return FailRead("dBASE: the fields do not fit the record length");
    }
    input->SetPos(int32_t(dataStart));
    return 0;
}

// Returns the next record that is not deleted. Position counts only those, so a table of 5 records
// with 2 deleted gets to 3 and ends at the byte 26 or at the end of the file, with kIEEndOfData
// and nothing stored. When position does reach recordCount, the last record is stored and
// kIEEndOfData returned in the same call.
int16_t DBF_IE::ReadRecord()
{
    if (recordCount >= 0 && position >= recordCount)
        return kIEEndOfData;
    std::string bytes;
    for (;;) {
        uint8_t flag = 0;
        if (input->ReadByte(flag) != 0 || flag == 26) {
            NoteEndOfData();
            return kIEEndOfData;
        }
        bytes.assign(size_t(recordLength - 1), '\0');
        int32_t n = recordLength - 1;
        input->GetBytes(bytes.data(), &n);
        bytes.resize(size_t(n < 0 ? 0 : n));
        if (flag == ' ')
            break;
        // A deleted record is read over.
        if (n < recordLength - 1) {
            NoteEndOfData();
            return kIEEndOfData;
        }
    }
    // A record the file cuts short is not imported.
    if (int32_t(bytes.size()) < recordLength - 1)
        return FailRead("dBASE: the file ends inside record " + std::to_string(position + 1));
    int32_t index = position - windowStart;
    size_t offset = 0;
    for (IE_Field* c : settings->ImportColumns()) {
        size_t width = size_t(c->width > 0 ? c->width : 0);
        if (offset + width > bytes.size())
            break;
        std::string value = bytes.substr(offset, width);
        offset += width;
        switch (c->kind) {
        case kIEAlpha: case kIEText: case kIEFixedString:
            ReadMapped(value, int32_t(value.size()));
            break;
        case kIEDate: {
            // Only eight digits make a date: "20240307" becomes "2024-03-07", while blanks or
            // anything else are stored as an empty text.
            bool digits = value.size() == 8;
            for (char ch : value)
                digits = digits && ch >= '0' && ch <= '9';
            // The ISO form reads back the same whatever the system's date order.
            value = digits ? value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6, 2) : std::string();
            break;
        }
        case kIEBoolean: {
            char b = value.empty() ? ' ' : value[0];
            value = IEBooleanWord(b == 'T' || b == 't' || b == 'Y' || b == 'y');
            break;
        }
        default:
            break;
        }
        c->StoreText(value, index, false);
    }
    ++position;
    NoteRecordRead();
    return recordCount >= 0 && position >= recordCount ? kIEEndOfData : 0;
}

int16_t DBF_IE::SkipRecord()
{
    // Deleted records are passed over as the reading passes over them.
    for (;;) {
        uint8_t flag = 0;
        // A record cut short ends the skipping quietly, where ReadRecord reports a live one as an
        // error.
        if (input->ReadByte(flag) != 0 || flag == 26 || BytesLeft() < recordLength - 1) {
            NoteEndOfData();
            return kIEEndOfData;
        }
        input->SetPos(input->GetPos() + recordLength - 1);
        if (flag == ' ')
            break;
    }
    ++position;
    return 0;
}
