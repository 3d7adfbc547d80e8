// DIF and SYLK, the two spreadsheet interchange formats.
#include "data/io/IE_Formats.h"

#include "data/io/IE_Field.h"
#include "framework/core/VSystem.h"
#include "framework/files/VStream.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Exchanges records with spreadsheets in two line-based text formats. DIF gives each value two
// lines and states its record and column counts in the header; SYLK gives each cell one line with
// its row and column, so its record count is estimated from the first row. In both, ReadHeader
// recognises the file and sets dataStart, Analyse derives the import columns from the first record
// and goes back to dataStart, and ReadRecord or SkipRecord advances position. Reading often has to
// look one item or line ahead, and then puts the stream back for the next call.
constexpr int32_t kLineMaximum = 65536;
constexpr size_t kColumnMaximum = 511;
IE_Field* const kAtEnd = reinterpret_cast<IE_Field*>(-1);

// Mac Roman letters and their DIF codes (platform 2 only).
constexpr uint8_t kDifPairs[][2] = {
    { 136, 133 }, { 137, 131 }, { 138, 132 }, { 142, 130 }, { 143, 138 }, { 144, 136 }, { 145, 137 }, { 148, 140 },
    { 149, 139 }, { 153, 147 }, { 154, 148 }, { 158, 150 }, { 159, 129 }, { 141, 135 }, { 229, 182 }, { 128, 142 },
    { 230, 210 }, { 232, 211 }, { 235, 215 }, { 236, 216 }, { 239, 226 }, { 133, 153 }, { 243, 234 }, { 134, 154 },
};

// Two lookup tables built from the one list of pairs, so that both directions stay in step. They
// start as the identity, and a byte named by no pair passes unchanged.
struct DifTables {
    std::array<uint8_t, 256> toDif {}, fromDif {};
    DifTables()
    {
        for (int i = 0; i < 256; ++i)
            toDif[size_t(i)] = fromDif[size_t(i)] = uint8_t(i);
        for (const auto& p : kDifPairs) {
            toDif[p[0]] = p[1];
            fromDif[p[1]] = p[0];
        }
    }
};

// Built at the first call and shared by every export and import afterwards; the language makes
// that first construction happen once even with several threads.
const DifTables& Dif()
{
    static const DifTables tables;
    return tables;
}

// Line breaks inside a value would end its line.
std::string OneLine(std::string s)
{
    // Each character is replaced by itself, so a carriage return followed by a line feed becomes
    // two blanks and the length stays the same.
    for (char& c : s)
        if (c == 10 || c == 13)
            c = ' ';
    return s;
}

std::string ColumnName(size_t n) { return "Field" + std::to_string(n); }

char DecimalSeparator()
{
    // The texts are handled byte by byte, so a separator outside ASCII cannot be used and '.'
    // stands in for it, as it does when there is no system object.
    char16_t c = gSystem ? gSystem->GetDecimalSeparator() : u'.';
    return c > 0 && c < 128 ? char(c) : '.';
}

bool IsTextKind(uint8_t k) { return k == kIEAlpha || k == kIEFixedString || k == kIEText; }

} // namespace

// DIF: writing --------------------------------------------------------------------------

bool DIF_IE::WriteLine(const std::string& line)
{
    return WriteBytes(line.data(), int32_t(line.size())) && WriteRecordEnd();
}

// A header item is three lines: its topic, a pair of numbers and a string. ReadHeader takes the
// items apart in the same threes, with the records under VECTORS and the columns under TUPLES.
// After a line that fails, no more are written.
bool DIF_IE::WriteHeader()
{
    std::string title = "\"" + OneLine(ProgramTitleText()) + "\"";
    bool ok = true;
    for (const std::string& line :
         { std::string("TABLE"), std::string("0,1"), title, std::string("VECTORS"),
           "0," + std::to_string(RecordCountMagnitude()), std::string("\"\""), std::string("TUPLES"),
           "0," + std::to_string(settings->ExportColumns().size()), std::string("\"\""), std::string("DATA"),
           std::string("0,0"), std::string("\"\"") })
        ok = ok && WriteLine(line);
    return ok;
}

// A record is the marker pair "-1,0" and "BOT", then two lines for each column, which is the count
// SkipRecord relies on. A number stands in the first line of its pair, followed by "V"; any other
// kind writes "1,0" and puts its quoted text in the second line.
bool DIF_IE::WriteRecord(int32_t index)
{
    bool ok = WriteLine("-1,0") && WriteLine("BOT");
    bool windows = settings->platform == 2;
    for (IE_Field* c : settings->ExportColumns()) {
        std::string text, handle;
        c->FormatValue(text, index, &handle, false, false);
        switch (c->kind) {
        case kIEReal: case kIEInteger: case kIELong: case kIELong8:
            ok = ok && WriteBytes("0,", 2) && WriteText(text.data(), int32_t(text.size())) && WriteRecordEnd()
                && WriteLine("V");
            break;
        default: {
            // Longer texts come back through handle and not through text. The line breaks go first
            // because a break inside the value would add a line and shift all that follows.
            std::string value = OneLine(c->kind == kIEText ? handle : text);
            if (windows && IsTextKind(c->kind))
                for (char& ch : value)
                    ch = char(Dif().toDif[uint8_t(ch)]);
            ok = ok && WriteLine("1,0") && WriteBytes("\"", 1) && WriteText(value.data(), int32_t(value.size()))
                && WriteBytes("\"", 1) && WriteRecordEnd();
            break;
        }
        }
    }
    return ok;
}

bool DIF_IE::WriteFooter() { return WriteLine("-1,0") && WriteLine("EOD"); }

// DIF: reading ----------------------------------------------------------------------------

namespace {

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

// The count of a "vector,value" line of the header: the decimal digits after the
// comma; -1 when the value carries a sign or has no digit (a count is never negative,
// and read as its digits alone "-5" would pass for 5).
int64_t CountAfterComma(const std::string& line)
{
    size_t comma = line.find(',');
    if (comma == std::string::npos)
        return -1;
    const std::string value = Trim(line.substr(comma + 1));
    int64_t v = 0;
    bool digits = false;
    for (char c : value) {
        if (c == '-' || c == '+')
            return -1;
        if (c >= '0' && c <= '9') {
            digits = true;
            if (v < 1000000000)
                v = v * 10 + (c - '0');
        }
    }
    return digits ? v : -1;
}

// Positions count from 0 and messages from 1; the sum is made in 64 bits so that the largest
// position cannot overflow.
std::string RecordNumber(int32_t position) { return std::to_string(int64_t(position) + 1); }

} // namespace

// Topics other than VECTORS, TUPLES and DATA are passed over as three lines. The platform is kept
// in a local until the counts have been checked, so a file refused before that leaves the settings
// alone.
int16_t DIF_IE::ReadHeader()
{
    uint8_t platform = DetectLineEnd() ? 2 : 1;
    auto refuse = [&](int16_t result) {
        input->SetPos(0);
        return result;
    };
    bool vectors = false, tuples = false, first = true;
    std::string topic, numbers, text;
    for (;;) {
        if (!ReadLine(topic, 1024))
            return refuse(kIEEndOfData);
        topic = Trim(topic);
        // Only the very first topic has to be TABLE; this turns away files of other formats after
        // one line.
        if (first && topic != "TABLE")
            return refuse(kIENotThisFormat);
        first = false;
        if (!ReadLine(numbers, 1024))
            return refuse(kIEEndOfData);
        if (topic == "DATA") {
            // The DATA item's string line closes the header.
            if (!ReadLine(text, 1024))
                return refuse(kIEEndOfData);
            break;
        }
        if (!ReadLine(text, 1024))
            return refuse(kIEEndOfData);
        if (topic == "VECTORS" || topic == "TUPLES") {
            const int64_t n = CountAfterComma(numbers);
            // A signed count, or a table of no columns, is no table this reader can follow.
            if (n < 0 || (topic == "TUPLES" && n == 0))
                return refuse(kIENotThisFormat);
            (topic == "VECTORS" ? vectors : tuples) = true;
            (topic == "VECTORS" ? recordCount : columnCount) = int32_t(n);
        }
    }
    if (!vectors || !tuples)
        return refuse(kIENotThisFormat);
    // Each record takes at least "-1,0" and "BOT"; each value at least two short lines.
    if (int64_t(recordCount) * 9 > BytesLeft() || size_t(columnCount) > kColumnMaximum
        || (recordCount > 0 && int64_t(columnCount) * 4 > BytesLeft()))
        return refuse(kIENotThisFormat);
    // The line ends tell the platform, and so whether the DIF table applies.
    settings->platform = platform;
    // Set before FirstRecordFits, which moves the stream and leaves it wherever its reading ended.
    dataStart = uint32_t(input->GetPos());
    // A header whose column count is not that of the first record would have every
    // record read shifted.
    const bool fits = FirstRecordFits();
    input->SetPos(int32_t(dataStart));
    if (!fits)
        return refuse(kIENotThisFormat);
    return 0;
}

// Reads one pair of lines. "-1,0" with "BOT" gives type -1, value "0" and text "BOT"; a number
// such as "0,12.5" with "V" gives type 0 and value "12.5". Type -1 is a marker, 0 a number and 1 a
// text, whose quotes are still around it.
bool DIF_IE::ReadItem(int32_t& type, std::string& value, std::string& text)
{
    std::string line;
    if (!ReadLine(line, kLineMaximum))
        return false;
    // The type: the decimal digits before the comma, each "-" inverting its sign.
    int64_t n = 0;
    bool negative = false;
    size_t comma = line.find(',');
    // Without a comma, find gives the largest size_t, so the whole line is searched for the type
    // and the value stays empty.
    for (size_t i = 0; i < line.size() && i < comma; ++i) {
        if (line[i] == '-')
            negative = !negative;
        else if (line[i] >= '0' && line[i] <= '9' && n < 100000)
            n = n * 10 + (line[i] - '0');
    }
    type = int32_t(negative ? -n : n);
    value = comma == std::string::npos ? std::string() : Trim(line.substr(comma + 1));
    if (!ReadLine(text, kLineMaximum))
        return false;
    text = Trim(text);
    return true;
}

// Counts the items between the first BOT and the next marker and compares them with columnCount.
// It reads from the current place and does not go back, so the callers set the stream to dataStart
// before or after it.
bool DIF_IE::FirstRecordFits()
{
    int32_t type = 0;
    std::string value, text;
    // Data that holds nothing, or only the closing EOD, agrees with a header of no records and
    // with no other.
    if (!ReadItem(type, value, text))
        return recordCount == 0;
    if (type != -1 || text == "EOD")
        return type == -1 && recordCount == 0;
    if (text != "BOT")
        return false;
    int32_t items = 0;
    for (;;) {
        if (!ReadItem(type, value, text))
            return false; // the first record is cut short
        if (type == -1)
            break;
        // Stops at the first item too many, so a wrong header does not make it read through the
        // whole file.
        if (++items > columnCount)
            return false;
    }
    return items == columnCount && (text == "BOT" || text == "EOD");
}

// The kinds come from the first record alone: a number makes a real column, a text an alpha one. A
// table without a first record returns kIEEndOfData and leaves no columns.
int16_t DIF_IE::Analyse()
{
    settings->DeleteImportColumns();
    windowStart = kIEWindowEmpty;
    position = 0;
    input->SetPos(int32_t(dataStart));
    if (recordCount > 0 && !FirstRecordFits()) {
        input->SetPos(int32_t(dataStart));
        return kIENotThisFormat;
    }
    input->SetPos(int32_t(dataStart));
    int32_t type = 0;
    std::string value, text;
    if (!ReadItem(type, value, text) || text != "BOT")
        return kIEEndOfData;
    for (int32_t i = 0; i < columnCount; ++i) {
        if (!ReadItem(type, value, text))
            return kIEEndOfData;
        // The number in the name is that of the item, counted from 1.
        if (type == 0 || type == 1)
            settings->AddImportColumn(type == 0 ? kIEReal : kIEAlpha, ColumnName(size_t(i) + 1), 0, kAtEnd);
    }
    input->SetPos(int32_t(dataStart));
    return 0;
}

int16_t DIF_IE::ReadRecord()
{
    // The count in the header ends the reading, so after the last record the closing EOD is not
    // read here. The last record itself returns 0, and only the call after it kIEEndOfData.
    if (position >= RecordCountMagnitude() && recordCount >= 0)
        return kIEEndOfData;
    int32_t type = 0;
    std::string value, text;
    // An EOD at this place comes before the promised number of records, so it is an error and not
    // a normal end.
    if (!ReadItem(type, value, text) || (type == -1 && text == "EOD"))
        return FailRead("DIF: the file ends before its record " + RecordNumber(position) + " of "
                        + std::to_string(recordCount));
    if (type != -1 || text != "BOT")
        return FailRead("DIF: record " + RecordNumber(position) + " does not begin where the one before it ends");
    const std::vector<IE_Field*> columns = settings->ImportColumns();
    const int32_t index = position - windowStart;
    const bool windows = settings->platform == 2;
    // Item k goes to import column k; none is stored before the record proved whole,
    // so a damaged record leaves nothing behind.
    std::vector<std::pair<int32_t, std::string>> items;
    for (int32_t k = 0; k < columnCount; ++k) {
        if (!ReadItem(type, value, text))
            return FailRead("DIF: record " + RecordNumber(position) + " is cut short");
        if (type == -1)
            return FailRead("DIF: record " + RecordNumber(position) + " holds " + std::to_string(k)
                            + " values, its header " + std::to_string(columnCount));
        if (type == 1) {
            // Takes off the first and the last character, the quotes: "abc" with its quotes has 5
            // characters, of which 3 are kept from the second on. Below two characters there is no
            // pair to remove, and the value is empty.
            value = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
            if (windows)
                for (char& ch : value)
                    ch = char(Dif().fromDif[uint8_t(ch)]);
        }
        items.emplace_back(type, value);
    }
    // The next item begins the next record or ends the data.
    const int32_t next = input->GetPos();
    // Reads one marker ahead to prove that the record ends here. The stream is then set back,
    // because the next call expects to read that BOT itself.
    if (!ReadItem(type, value, text) || type != -1 || (text != "BOT" && text != "EOD"))
        return FailRead("DIF: record " + RecordNumber(position) + " holds more values than its header's "
                        + std::to_string(columnCount));
    input->SetPos(next);
    for (size_t k = 0; k < items.size() && k < columns.size(); ++k)
        if (items[k].first == 0 || items[k].first == 1)
            columns[k]->StoreText(items[k].second, index, false);
    ++position;
    NoteRecordRead();
    return 0;
}

// Counts lines without looking at them: with 3 columns a record is 2 + 2 * 3 = 8 lines. It depends
// on the stream standing at a BOT, where Analyse and ReadRecord leave it.
int16_t DIF_IE::SkipRecord()
{
    std::string line;
    int32_t lines = 2 + 2 * columnCount;
    for (int32_t i = 0; i < lines; ++i)
        if (!ReadLine(line, kLineMaximum)) {
            if (recordCount < 0) {
                NoteEndOfData();
                return kIEEndOfData;
            }
            return FailRead("DIF: the file ends before its record " + RecordNumber(position));
        }
    ++position;
    return 0;
}

// SYLK: writing ------------------------------------------------------------------------

bool SYLK_IE::WriteHeader()
{
    std::string line = "ID;P" + OneLine(ProgramTitleText());
    return WriteBytes(line.data(), int32_t(line.size())) && WriteRecordEnd();
}

// Writes the ";K" part of a cell. Texts are quoted and numbers are not, and that is how Analyse
// and ReadRecord tell them apart. A kind with no text form, like an empty long text, leaves the
// ";K" with nothing behind it.
bool SYLK_IE::WriteCellValue(IE_Field* column, int32_t index)
{
    std::string text, handle;
    column->FormatValue(text, index, &handle, false, false);
    bool ok = WriteBytes(";K", 2);
    auto quoted = [&](const std::string& value) {
        // A ';' inside a text is doubled: alone it would end the cell.
        std::string t;
        // "a;b" is written as "a;;b", and ParseSylk makes one ';' of the two again.
        for (char c : OneLine(value)) {
            t.push_back(c);
            if (c == ';')
                t.push_back(';');
        }
        return WriteBytes("\"", 1) && WriteText(t.data(), int32_t(t.size())) && WriteBytes("\"", 1);
    };
    switch (column->kind) {
    case kIEAlpha: case kIEDate: case kIEBoolean: case kIETime: case kIEFixedString:
        return ok && quoted(text);
    case kIEReal: {
        // The file uses '.' whatever the system's separator is; UnquotedNumber turns it back when
        // the file is read.
        size_t at = text.find(DecimalSeparator());
        if (at != std::string::npos)
            text[at] = '.';
        return ok && WriteBytes(text.data(), int32_t(text.size()));
    }
    case kIEText:
        return ok && (handle.empty() || quoted(handle));
    case kIEInteger: case kIELong: case kIELong8:
        return ok && WriteBytes(text.data(), int32_t(text.size()));
    default:
        return ok;
    }
}

// Only the first cell names its row: the twelfth record starts with "C;Y12;X1" and goes on with
// "C;X2". The later cells belong to the row named last, so the order of the lines matters.
bool SYLK_IE::WriteRecord(int32_t index)
{
    int64_t row = int64_t(windowStart) + index + 1;
    bool ok = true;
    int32_t x = 1;
    for (IE_Field* c : settings->ExportColumns()) {
        std::string line = x == 1 ? "C;Y" + std::to_string(row) + ";X1" : "C;X" + std::to_string(x);
        ok = ok && WriteBytes(line.data(), int32_t(line.size())) && WriteCellValue(c, index) && WriteRecordEnd();
        ++x;
    }
    return ok;
}

bool SYLK_IE::WriteFooter() { return WriteBytes("E", 1) && WriteRecordEnd(); }

// SYLK: reading ------------------------------------------------------------------------------

namespace {

// What one line says. The has flags separate a part that is absent from one that is 0 or empty,
// quoted marks a text, and bad marks a row or column number that is missing or too large.
struct SylkLine {
    char kind = 0;
    bool hasX = false, hasY = false, hasK = false, quoted = false, bad = false;
    int64_t x = 0, y = 0;
    std::string k;
};

// Reads digits from i on and leaves i at the first character that is none. No digit at all, as in
// "X;" or "X-1", sets bad, and so does a value above 2147483647.
int64_t Number(const std::string& s, size_t& i, bool& bad)
{
    int64_t v = 0;
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i] - '0');
        if (v > 0x7FFFFFFF)
            bad = true;
        ++i;
    }
    if (i == start)
        bad = true;
    return v;
}

// Takes apart the lines that begin with 'C' or 'F'; any other comes back with its kind alone, so
// the callers find no row, column or value in it. The line C;Y2;X3;K"a;;b" gives y 2, x 3, quoted
// true and the text a;b.
SylkLine ParseSylk(const std::string& s)
{
    SylkLine l;
    l.kind = s.empty() ? 0 : s[0];
    if (l.kind != 'C' && l.kind != 'F')
        return l;
    size_t i = 1;
    while (i < s.size()) {
        // Whatever stands between the end of one part and the next ';' is stepped over.
        if (s[i] != ';') {
            ++i;
            continue;
        }
        ++i;
        if (i >= s.size())
            break;
        char letter = s[i++];
        if (letter == 'K') {
            l.hasK = true;
            if (i < s.size() && s[i] == '"') {
                l.quoted = true;
                ++i;
                while (i < s.size() && s[i] != '"') {
                    l.k.push_back(s[i]);
                    // The first ';' of a pair has just been kept, and the extra step drops the
                    // second.
                    if (s[i] == ';' && i + 1 < s.size() && s[i + 1] == ';')
                        ++i;
                    ++i;
                }
                if (i < s.size())
                    ++i;
            } else {
                while (i < s.size() && s[i] != ';')
                    l.k.push_back(s[i++]);
            }
        } else if (letter == 'X' || letter == 'Y') {
            int64_t v = Number(s, i, l.bad);
            (letter == 'X' ? l.hasX : l.hasY) = true;
            (letter == 'X' ? l.x : l.y) = v;
        } else {
            // A part with another letter is skipped up to its ';', so attributes this reader does
            // not use do no harm to the ones it does.
            while (i < s.size() && s[i] != ';')
                ++i;
        }
    }
    return l;
}

// An unquoted number: '.' is the decimal point and a ',' before it groups digits.
std::string UnquotedNumber(std::string v)
{
    size_t dot = v.find('.');
    if (dot != std::string::npos) {
        size_t comma = v.find(',');
        if (comma != std::string::npos && comma < dot)
            v[comma] = ' ';
        char sep = DecimalSeparator();
        for (char& c : v)
            if (c == '.')
                c = sep;
    }
    return v;
}

} // namespace

// Judges the file by both ends. The last line has to be a lone E, closed by a carriage return, or
// by a carriage return and line feed, and the first line has to begin with "ID;". A file cut off
// before its E line is therefore refused.
int16_t SYLK_IE::ReadHeader()
{
    auto refuse = [&] {
        input->SetPos(0);
        return kIENotThisFormat;
    };
    int32_t size = input->GetSize();
    if (size < 5)
        return refuse();
    uint8_t tail[5] = {};
    input->SetPos(size - 5);
    int32_t n = 5;
    if (input->GetBytes(tail, &n) != 0 || n != 5)
        return refuse();
    bool mac = tail[2] == 13 && tail[3] == 'E' && tail[4] == 13;
    bool windows = tail[0] == 13 && tail[1] == 10 && tail[2] == 'E' && tail[3] == 13 && tail[4] == 10;
    if (!mac && !windows)
        return refuse();
    input->SetPos(0);
    std::string line;
    ReadLine(line, 1024);
    if (line.compare(0, 3, "ID;") != 0)
        return refuse();
    // The line ends tell the platform, and so the characters of the texts.
    settings->platform = windows ? 2 : 1;
    dataStart = uint32_t(input->GetPos());
    return 0;
}

// Reads the lines of row 1 to make the columns, and stops at the first line of another row. A line
// without a row number belongs to the row named last, which is why row is kept from line to line.
int16_t SYLK_IE::Analyse()
{
    settings->DeleteImportColumns();
    windowStart = kIEWindowEmpty;
    position = 0;
    if (fileSize == 0)
        fileSize = uint32_t(input->GetSize());
    input->SetPos(int32_t(dataStart));
    std::string text;
    int64_t row = 0;
    int32_t rowStart = -1, rowEnd = -1;
    int16_t result = 0;
    for (;;) {
        int32_t at = input->GetPos();
        bool more = ReadLine(text, kLineMaximum);
        if (text.empty() && !more) {
            result = kIEEndOfData;
            break;
        }
        if (!text.empty() && text[0] == 'E') {
            result = kIEEndOfData;
            break;
        }
        SylkLine l = ParseSylk(text);
        if (l.hasY)
            row = l.y;
        if (l.hasY && row != 1 && rowStart >= 0)
            break;
        if (row == 1) {
            if (rowStart < 0)
                rowStart = at;
            rowEnd = input->GetPos();
            // A quoted value has its kind guessed from its text, while an unquoted one is taken as
            // a real. Beyond kColumnMaximum no columns are added.
            if (l.hasK && settings->ImportColumns().size() < kColumnMaximum)
                settings->AddImportColumn(l.quoted ? GuessKind(l.k, settings->numericPad[0]) : kIEReal,
                                          ColumnName(settings->ImportColumns().size() + 1), 0, kAtEnd);
        }
        if (!more)
            break;
    }
    int32_t length = rowStart >= 0 ? rowEnd - rowStart : 0;
    // The format states no count, so it is estimated from the size of the first row, and the minus
    // sign marks it as an estimate. With 1000 bytes after dataStart and a first row of 50, it
    // becomes -20. The lower bound of 1 keeps a table that has a row from being counted as empty.
    if (recordCount == 0 && length > 0) {
        int64_t left = int64_t(fileSize) - dataStart;
        recordCount = -int32_t(std::max<int64_t>(1, left / length));
    }
    input->SetPos(int32_t(dataStart));
    return result;
}

// Collects the cells of row position + 1 until a line of a later row turns up; that line is given
// back to the stream for the next call. A gap yields empty records: if row 5 comes while row 3 is
// expected, two calls return without storing anything, and the third reads it. At the end of the
// data the last record is still counted, though the result is kIEEndOfData.
int16_t SYLK_IE::ReadRecord()
{
    std::vector<IE_Field*> columns = settings->ImportColumns();
    int32_t index = position - windowStart;
    size_t current = 0;
    bool content = false;
    std::string text;
    for (;;) {
        int32_t at = input->GetPos();
        bool more = ReadLine(text, kLineMaximum);
        if ((text.empty() && !more) || (!text.empty() && text[0] == 'E')) {
            if (content)
                ++position;
            NoteEndOfData();
            return kIEEndOfData;
        }
        SylkLine l = ParseSylk(text);
        int64_t expected = int64_t(position) + 1;
        // Each missing row costs a call that makes an empty record, so a gap has to be plausible
        // for the size of the file: with 200 bytes left and row 3 expected, row 1000 is refused.
        bool beyond = l.hasY && l.y > expected && l.y - expected > BytesLeft();
        if (l.bad || beyond) {
            // The record read so far is kept; the next one fails.
            if (content) {
                input->SetPos(at);
                break;
            }
            return FailRead(l.bad ? std::string("SYLK: a row or column number is out of range")
                                  : "SYLK: row " + std::to_string(l.y) + " lies beyond the file");
        }
        if (l.hasY) {
            if (l.y < expected)
                continue; // a row already read: dropped
            if (l.y > expected) {
                input->SetPos(at);
                break;
            }
            content = true;
        }
        // The column only moves forward: X3 moves current to 2, counted from 0, and a cell without
        // X takes the column after the previous value.
        if (l.hasX && l.x >= 1 && size_t(l.x - 1) > current)
            current = size_t(l.x - 1);
        if (l.hasK) {
            content = true;
            // Values to the right of the last import column are dropped but still move current on.
            if (current < columns.size())
                columns[current]->StoreText(l.quoted ? l.k : UnquotedNumber(l.k), index, false);
            ++current;
        }
        // The last line had no line end, so nothing follows it and the record is closed here.
        if (!more) {
            ++position;
            NoteEndOfData();
            return kIEEndOfData;
        }
    }
    ++position;
    NoteRecordRead();
    return 0;
}

// Finds the end of the row as ReadRecord does, by giving back the first line of a later row, but
// stores nothing. A missing row uses up one call here too, so position keeps matching the row
// numbers.
int16_t SYLK_IE::SkipRecord()
{
    std::string text;
    for (;;) {
        int32_t at = input->GetPos();
        bool more = ReadLine(text, kLineMaximum);
        if ((text.empty() && !more) || (!text.empty() && text[0] == 'E')) {
            NoteEndOfData();
            return kIEEndOfData;
        }
        SylkLine l = ParseSylk(text);
        if (l.hasY && l.y > int64_t(position) + 1) {
            input->SetPos(at);
            break;
        }
        if (!more)
            break;
    }
    ++position;
    return 0;
}
