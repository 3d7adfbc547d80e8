// Delimited and fixed-width text.
#include "data/io/IE_Formats.h"

#include "data/io/IE_Field.h"
#include "framework/files/VStream.h"
#include "framework/text/IndexedStrings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The most bytes ReadToken is asked for in one go. A longer value comes back with an end of 2, and
// its remainder is still in the stream.
constexpr int32_t kTokenMaximum = 255;
constexpr int32_t kLongValueMaximum = 32767;
constexpr size_t kColumnMaximum = 511;
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();
// No column lives at this address: it is a marker handed to AddImportColumn and must not be
// dereferenced.
IE_Field* const kAtEnd = reinterpret_cast<IE_Field*>(-1);

std::string ListString(int16_t list, int16_t item)
{
    // A Pascal string: byte 0 is the length and the text starts at byte 1. It starts zeroed, so if
    // nothing is filled in the result is empty.
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// A first byte of zero means that no pad is set, and a space stands in for it.
uint8_t Pad(const uint8_t* pad) { return pad[0] ? pad[0] : ' '; }

std::string ColumnName(size_t n) { return "Field" + std::to_string(n); }

int16_t ColumnWidth(const IE_Field* c)
{
    // A width of zero or less counts as not set, and the column's default is taken.
    return c->width > 0 ? c->width : c->DefaultWidth();
}

std::string TrimRight(std::string s, uint8_t pad)
{
    while (!s.empty() && uint8_t(s.back()) == pad)
        s.pop_back();
    return s;
}

std::string TrimLeft(const std::string& s, uint8_t pad)
{
    size_t i = 0;
    while (i < s.size() && uint8_t(s[i]) == pad)
        ++i;
    return s.substr(i);
}

bool IsNumericKind(uint8_t k) { return k == kIEReal || k == kIEInteger || k == kIELong || k == kIELong8; }

} // namespace

// Delimited text: writing -------------------------------------------------------------

bool TEXT_IE::WriteRecordEnd() { return WriteBytes(settings->recordDelimiter, recordDelimiterLength); }

bool TEXT_IE::WriteFieldEnd() { return WriteBytes(settings->fieldDelimiter, fieldDelimiterLength); }

bool TEXT_IE::WriteTitleLine()
{
    if (!settings->title)
        return true;
    return WriteText(settings->titleText.data(), int32_t(settings->titleText.size())) && WriteRecordEnd();
}

bool TEXT_IE::WriteHeader()
{
    bool ok = WriteTitleLine();
    if (settings->columnTitles) {
        bool first = true;
        // The line number's heading brings its own field delimiter, so `first` stays true and the
        // first column adds none in front.
        if (settings->lineNumbers) {
            std::string word = ListString(440, 9);
            ok = ok && WriteText(word.data(), int32_t(word.size())) && WriteFieldEnd();
        }
        for (IE_Field* c : settings->ExportColumns()) {
            // Once a write has failed, `ok` keeps the later ones from running; the loop then goes
            // round without writing.
            if (!first)
                ok = ok && WriteFieldEnd();
            first = false;
            std::string title;
            c->GetTitle(title, false, false);
            ok = ok && WriteText(title.data(), int32_t(title.size()));
        }
        ok = ok && WriteRecordEnd();
    }
    return ok;
}

bool TEXT_IE::WriteRecord(int32_t index)
{
    // The whole line is made first and written in one go.
    std::string& line = lineScratch;
    line.clear();
    const char* fieldEnd = reinterpret_cast<const char*>(settings->fieldDelimiter);
    if (settings->lineNumbers) {
        // Numbers run on across windows and count from 1: with windowStart 100, index 4 is written
        // as 105. The sum is made in 64 bits so that it cannot overflow.
        line += std::to_string(int64_t(windowStart) + index + 1);
        line.append(fieldEnd, size_t(fieldDelimiterLength));
    }
    bool first = true;
    // Nothing between the values of a line changes the map.
    ReadyTextMap();
    for (IE_Field* c : settings->ExportColumns()) {
        if (!first)
            line.append(fieldEnd, size_t(fieldDelimiterLength));
        first = false;
        c->FormatValue(valueScratch, index, &handleScratch, false, false);
        // The value of a text column is in the handle buffer, that of the other kinds in the value
        // buffer.
        const std::string& value = c->kind == kIEText ? handleScratch : valueScratch;
        AppendMapped(line, value.data(), int32_t(value.size()));
    }
    // Delimiters go in as they are; the values above went through the text map.
    line.append(reinterpret_cast<const char*>(settings->recordDelimiter), size_t(recordDelimiterLength));
    return WriteBytes(line.data(), int32_t(line.size()));
}

bool TEXT_IE::WriteFooter() { return WriteBytes(settings->endOfFile, endOfFileLength); }

// Delimited text: reading ------------------------------------------------------------

int16_t TEXT_IE::ReadHeader() { return IE::ReadHeader(); }

// Settles the record delimiter, makes the columns from the title line or else from the first data
// line, guesses their kinds from that data line and estimates the number of records. The stream is
// left at its start, with dataStart telling where the data begin. The result is kIEEndOfData when
// no delimiter is found or the file ends within the sampled line.
int16_t TEXT_IE::Analyse()
{
    const uint8_t* fd = settings->fieldDelimiter;
    const uint8_t* rd = settings->recordDelimiter;
    settings->DeleteImportColumns();
    windowStart = kIEWindowEmpty;
    position = 0;
    recordCount = 0;
    if (fileSize == 0)
        fileSize = uint32_t(input->GetSize());
    input->SetPos(0);
    int32_t start = 0, count = 0;
    int16_t end = 0;
    // The record delimiter is passed for both ends, so a field delimiter does not stop the search.
    bool found = ReadUntil(start, count, end, kNoLimit, rd, rd);
    if (!found && rd[0] == 13 && rd[1] == 0) {
        // A text file of this system ends its lines with a line feed alone: when the
        // carriage return asked for is nowhere, its line feeds end the records.
        input->SetPos(0);
        static const uint8_t kLineFeed[4] = { 10, 0, 0, 0 };
        if (ReadUntil(start, count, end, kNoLimit, kLineFeed, kLineFeed)) {
            // `rd` points at these settings, so all reads below use the line feed too; the stored
            // delimiter lengths have to be counted again to match.
            std::memcpy(settings->recordDelimiter, kLineFeed, 4);
            CountDelimiters();
            found = true;
        }
    }
    if (!found) {
        ReportImportExportError(kIEErrorNoRecordDelimiter, 0);
        input->SetPos(0);
        return kIEEndOfData;
    }
    input->SetPos(0);
    int32_t lines = settings->firstLine - 1 > 0 ? settings->firstLine - 1 : 0;
    int32_t skipped = 0;
    std::string token;
    if (settings->columnTitles) {
        for (; skipped < settings->firstLine - 2; ++skipped)
            SkipLine(start, count, kNoLimit);
        while (settings->ImportColumns().size() < kColumnMaximum) {
            bool more = ReadToken(token, end, kTokenMaximum, fd, rd);
            // An end of 2 means the title filled the token before a delimiter came. The rest is
            // passed over up to the next delimiter, which sets `end` anew, so the next title
            // starts in the right place.
            if (end == 2)
                more = ReadUntil(start, count, end, kNoLimit, fd, rd);
            if (!more && token.empty())
                break;
            settings->AddImportColumn(kIEAlpha, token, 0, kAtEnd);
            if (!more || end == 1)
                break;
            // At 511 columns the remaining titles are passed over, so that dataStart falls at the
            // start of a line.
            if (settings->ImportColumns().size() == kColumnMaximum)
                SkipLine(start, count, kNoLimit);
        }
        ++skipped;
    }
    for (; skipped < lines; ++skipped)
        SkipLine(start, count, kNoLimit);
    dataStart = uint32_t(input->GetPos());

    std::vector<IE_Field*> columns = settings->ImportColumns();
    bool titled = settings->columnTitles != 0;
    bool endedInside = false;
    size_t n = 0;
    for (;;) {
        bool more = ReadToken(token, end, kTokenMaximum, fd, rd);
        if (end == 2)
            more = ReadUntil(start, count, end, kNoLimit, fd, rd);
        // Nothing was read where the first value should be: the file ends before any data. An
        // empty value later in the line still counts as a value.
        if (!more && token.empty() && n == 0) {
            endedInside = true;
            break;
        }
        uint8_t kind = GuessKind(token, settings->numericPad[0]);
        // With titles the columns exist already and receive just their kind: values past the last
        // title are ignored, and titles past the last value stay alpha. Without titles each value
        // makes a column, named Field1, Field2 and so on.
        if (titled) {
            if (n < columns.size())
                columns[n]->kind = kind;
        } else if (settings->ImportColumns().size() < kColumnMaximum) {
            settings->AddImportColumn(kind, ColumnName(n + 1), 0, kAtEnd);
        }
        ++n;
        if (!more) {
            endedInside = true;
            break;
        }
        if (end == 1)
            break;
    }
    firstLineLength = input->GetPos() - int32_t(dataStart);
    // A negative count marks an estimate, which ReadRecord refines. With 10,000 bytes of data and
    // a first line of 40, it is -250; if there are data at all it is at least one record.
    if (recordCount == 0 && firstLineLength > 0) {
        int64_t left = int64_t(fileSize) - dataStart;
        int64_t estimate = left / firstLineLength;
        recordCount = left <= 0 ? 0 : -int32_t(estimate < 1 ? 1 : estimate);
    }
    input->SetPos(0);
    return endedInside ? kIEEndOfData : 0;
}

// Goes on with a value whose first 255 bytes are in `token`. The column may be null, for a value
// past the last column; the value is read all the same, because the stream has to reach its
// delimiter. `end` is updated for the caller, who tests it for the end of the record.
bool TEXT_IE::StoreLongText(IE_Field* column, std::string& token, int16_t& end)
{
    const uint8_t* fd = settings->fieldDelimiter;
    const uint8_t* rd = settings->recordDelimiter;
    std::string rest;
    // Up to 32,512 bytes more, which with the 255 already read make 32,767.
    bool more = ReadToken(rest, end, kLongValueMaximum - kTokenMaximum, fd, rd);
    token += rest;
    if (more && end == 2) {
        // Past 32,767 bytes: the rest of the value is passed over, the record stays aligned.
        int32_t start = 0, count = 0;
        more = ReadUntil(start, count, end, kNoLimit, fd, rd);
        if (column && !idle)
            NoteValueCut(*column, position);
    }
    if (column)
        column->StoreHandle(token, position - windowStart);
    return more;
}

// Reads one record into the window slot `position - windowStart` and moves on by one. A last
// record without a delimiter is stored and counted, yet the result is already kIEEndOfData, so
// that result does not mean that nothing was read.
int16_t TEXT_IE::ReadRecord()
{
    std::vector<IE_Field*> columns = settings->ImportColumns();
    if (columns.empty())
        return kIEEndOfData;
    const uint8_t* fd = settings->fieldDelimiter;
    const uint8_t* rd = settings->recordDelimiter;
    int32_t index = position - windowStart;
    std::string token;
    int16_t end = 0;
    size_t n = 0;
    bool more = true;
    for (;;) {
        more = ReadToken(token, end, kTokenMaximum, fd, rd);
        if (!more && token.empty() && n == 0) {
            // The file ends where a record would start.
            NoteEndOfData();
            return kIEEndOfData;
        }
        // Null for a value past the last column: it is read and dropped, so that the next record
        // starts at its own first value.
        IE_Field* column = n < columns.size() ? columns[n] : nullptr;
        if (end == 2)
            more = StoreLongText(column, token, end);
        else if (column)
            column->StoreText(token, index, idle != 0);
        ++n;
        if (!more || end == 1)
            break;
    }
    // A record with too few values leaves the remaining columns with empty text, so all columns
    // have a value at this index.
    for (; n < columns.size(); ++n)
        columns[n]->StoreText(std::string(), index, idle != 0);
    ++position;
    if (!more) {
        NoteEndOfData();
        return kIEEndOfData;
    }
    // The estimate follows the average length so far: 1,000 bytes for 20 records make 50, and
    // 10,000 bytes of data then give -200. As the end has not been met, it is kept at least one
    // above the records read. `position` was raised above, so the division is never by zero.
    if (recordCount < 0) {
        int64_t read = int64_t(input->GetPos()) - dataStart;
        int64_t average = read / position;
        int64_t estimate = average > 0 ? (int64_t(fileSize) - dataStart) / average : 0;
        if (estimate <= position)
            estimate = position + 1;
        recordCount = -int32_t(estimate);
    }
    return 0;
}

int16_t TEXT_IE::SkipRecord()
{
    const uint8_t* rd = settings->recordDelimiter;
    int32_t start = 0, count = 0;
    int16_t end = 0;
    if (!ReadUntil(start, count, end, kNoLimit, rd, rd)) {
        // Without a delimiter, bytes found before the end are a last record, which counts as
        // skipped; with no bytes there was no record.
        if (count == 0) {
            NoteEndOfData();
            return kIEEndOfData;
        }
        ++position;
        NoteEndOfData();
        return 0;
    }
    ++position;
    NoteRecordRead();
    return 0;
}

// Fixed width: writing ------------------------------------------------------------------

bool FxTEXT_IE::WriteHeader()
{
    bool ok = WriteTitleLine();
    if (!settings->columnTitles)
        return ok;
    std::string pads;
    if (settings->lineNumbers) {
        std::string word = ListString(440, 9);
        ok = ok && WriteText(word.data(), int32_t(word.size()));
        // The line number takes eight characters, here as in WriteRecord, so a shorter heading is
        // filled up to keep the columns below their titles.
        if (word.size() < 8) {
            pads.assign(8 - word.size(), char(Pad(settings->alphaPad)));
            ok = ok && WriteBytes(pads.data(), int32_t(pads.size()));
        }
    }
    for (IE_Field* c : settings->ExportColumns()) {
        std::string title;
        c->GetTitle(title, false, false);
        ok = ok && WriteText(title.data(), int32_t(title.size()));
        size_t width = size_t(ColumnWidth(c) > 0 ? ColumnWidth(c) : 0);
        if (title.size() < width) {
            pads.assign(width - title.size(), char(Pad(settings->alphaPad)));
            ok = ok && WriteBytes(pads.data(), int32_t(pads.size()));
        }
    }
    return ok && WriteRecordEnd();
}

bool FxTEXT_IE::WriteRecord(int32_t index)
{
    bool ok = true;
    if (settings->lineNumbers) {
        std::string n = std::to_string(int64_t(windowStart) + index + 1);
        // Record 12 becomes six pads and "12"; a number of eight digits or more is written whole.
        if (n.size() < 8)
            n.insert(0, 8 - n.size(), char(Pad(settings->numericPad)));
        ok = WriteBytes(n.data(), int32_t(n.size()));
    }
    for (IE_Field* c : settings->ExportColumns()) {
        std::string text, handle;
        c->FormatValue(text, index, &handle, false, false);
        std::string value = c->kind == kIEText ? handle : text;
        size_t width = size_t(ColumnWidth(c) > 0 ? ColumnWidth(c) : 0);
        // A value longer than its column is cut, as it would push the columns after it out of
        // place. The subtraction for the pads below also relies on this: it is unsigned and must
        // not go below zero.
        if (value.size() > width)
            value.resize(width);
        const uint8_t* pad = nullptr;
        bool before = false;
        // The kind chooses the pad and its side: "42" in a numeric column of width 6 gets four
        // pads in front, while an alpha value gets them behind. ReadRecord takes them off from the
        // same side.
        switch (c->kind) {
        case kIEAlpha: case kIEFixedString: case kIEText: pad = settings->alphaPad; break;
        case kIEReal: case kIEInteger: case kIELong: case kIELong8: pad = settings->numericPad; before = true; break;
        case kIEDate: case kIEBoolean: case kIETime: pad = settings->datePad; before = true; break;
        default: continue; // other kinds write nothing
        }
        std::string pads(width - value.size(), char(Pad(pad)));
        if (before)
            ok = ok && WriteBytes(pads.data(), int32_t(pads.size()));
        ok = ok && WriteText(value.data(), int32_t(value.size()));
        if (!before)
            ok = ok && WriteBytes(pads.data(), int32_t(pads.size()));
    }
    return ok && WriteRecordEnd();
}

// Fixed width: reading ----------------------------------------------------------------

int16_t FxTEXT_IE::ReadHeader()
{
    // Decides whether the file looks like fixed width text: after two lines of any length up to
    // 1024, a hundred more must have exactly the length of the second and hold no byte below 32. A
    // file that ends sooner is refused with kIEEndOfData. Each refusal puts the stream back where
    // it was found.
    int32_t start = input->GetPos();
    IE::ReadHeader();
    // Set after the base's ReadHeader, so that the position found on entry is what counts as the
    // start of the data.
    dataStart = uint32_t(start);
    const uint8_t* rd = settings->recordDelimiter;
    auto refuse = [&](int16_t result) {
        input->SetPos(start);
        return result;
    };
    int32_t at = 0, first = 0, second = 0;
    int16_t end = 0;
    if (!ReadUntil(at, first, end, 1024, rd, rd) || end == 2)
        return refuse(kIENotThisFormat);
    if (!ReadUntil(at, second, end, 1024, rd, rd) || end == 2)
        return refuse(kIENotThisFormat);
    bool control = false, differs = false;
    std::string line;
    for (int i = 0; i < 100; ++i) {
        if (!ReadToken(line, end, 256, nullptr, rd))
            return refuse(kIEEndOfData);
        if (end == 2 || int32_t(line.size()) != second)
            differs = true;
        for (char c : line)
            if (uint8_t(c) < 32)
                control = true;
        if (differs)
            return refuse(kIENotThisFormat);
    }
    if (control)
        return refuse(kIENotThisFormat);
    lineLength = second;
    if (first != second)
        settings->firstLine = 2;
    // The columns of this format are told apart by width, so no field delimiter is left in the
    // settings.
    std::memset(settings->fieldDelimiter, 0, sizeof settings->fieldDelimiter);
    input->SetPos(start);
    return 0;
}

int16_t FxTEXT_IE::Analyse()
{
    const uint8_t* rd = settings->recordDelimiter;
    const uint8_t none[4] = {};
    uint8_t pad = Pad(settings->alphaPad);
    settings->DeleteImportColumns();
    windowStart = kIEWindowEmpty;
    position = 0;
    recordCount = 0;
    if (fileSize == 0)
        fileSize = uint32_t(input->GetSize());
    input->SetPos(0);
    int32_t start = 0, count = 0;
    int16_t end = 0;
    int32_t lines = settings->firstLine - 1 > 0 ? settings->firstLine - 1 : 0;
    int32_t skipped = 0;
    std::string token;
    if (settings->columnTitles) {
        for (; skipped < settings->firstLine - 2; ++skipped)
            SkipLine(start, count, kNoLimit);
        while (settings->ImportColumns().size() < kColumnMaximum) {
            bool more = ReadPaddedToken(token, end, kTokenMaximum, none, rd);
            if (token.empty())
                break;
            // The title loses its pads, but the width is that of the whole token, pads included: a
            // title of 4 letters with 6 pads makes a column of 10.
            settings->AddImportColumn(kIEAlpha, TrimRight(token, pad), int16_t(token.size()), kAtEnd);
            if (!more || end == 1)
                break;
        }
        // What is left of the title line is passed over, unless its delimiter has already been
        // read.
        if (end != 1)
            SkipLine(start, count, kNoLimit);
        ++skipped;
    }
    for (; skipped < lines; ++skipped)
        SkipLine(start, count, kNoLimit);
    dataStart = uint32_t(input->GetPos());
    std::vector<IE_Field*> columns = settings->ImportColumns();
    bool titled = settings->columnTitles != 0;
    bool endedInside = false;
    size_t n = 0;
    for (;;) {
        bool more = ReadPaddedToken(token, end, kTokenMaximum, none, rd);
        // Pads are taken off both sides before the guess, since the kind, and so the padded side,
        // is not known yet.
        std::string value = TrimLeft(TrimRight(token, pad), Pad(settings->numericPad));
        uint8_t kind = GuessKind(value, settings->numericPad[0]);
        if (titled) {
            if (n < columns.size())
                columns[n]->kind = kind;
        } else if (!token.empty() && settings->ImportColumns().size() < kColumnMaximum) {
            settings->AddImportColumn(kind, ColumnName(n + 1), int16_t(token.size()), kAtEnd);
        }
        ++n;
        if (!more) {
            endedInside = true;
            break;
        }
        if (end == 1)
            break;
    }
    // The line's length plus its delimiter's bytes: 80 characters with a two-byte delimiter make
    // 82, so 8,200 bytes of data give -100, negative as an estimate. A third delimiter byte counts
    // only when there is a second.
    int32_t bytesPerLine = lineLength + (rd[0] ? 1 : 0) + (rd[1] ? 1 : 0) + (rd[1] && rd[2] ? 1 : 0);
    int64_t left = int64_t(fileSize) - dataStart;
    recordCount = lineLength == 0 || left <= 0 ? 0 : -int32_t(std::max<int64_t>(1, left / bytesPerLine));
    input->SetPos(0);
    return endedInside ? kIEEndOfData : 0;
}

int16_t FxTEXT_IE::Reanalyse()
{
    const uint8_t* rd = settings->recordDelimiter;
    const uint8_t none[4] = {};
    uint8_t pad = Pad(settings->alphaPad);
    // Guesses the kinds again from the first data line, cut by the columns' present widths.
    // Columns past the end of that line keep the kind they had.
    input->SetPos(int32_t(dataStart));
    std::string token;
    int16_t end = 0;
    for (IE_Field* c : settings->ImportColumns()) {
        // At least one byte is asked for, so a column without a usable width still moves the
        // reading on.
        bool more = ReadPaddedToken(token, end, ColumnWidth(c) > 0 ? ColumnWidth(c) : 1, none, rd);
        c->kind = GuessKind(TrimLeft(TrimRight(token, pad), Pad(settings->numericPad)), settings->numericPad[0]);
        if (!more || end == 1)
            break;
    }
    input->SetPos(int32_t(dataStart));
    return 0;
}

int16_t FxTEXT_IE::ReadRecord()
{
    std::vector<IE_Field*> columns = settings->ImportColumns();
    if (columns.empty() || BytesLeft() == 0) {
        NoteEndOfData();
        return kIEEndOfData;
    }
    const uint8_t* rd = settings->recordDelimiter;
    int32_t index = position - windowStart;
    std::string token;
    int16_t end = 0;
    bool more = true;
    for (IE_Field* c : columns) {
        // The column's width is the limit and there is no field delimiter, so a column that is
        // filled comes back with an end of 2.
        more = ReadToken(token, end, ColumnWidth(c) > 0 ? ColumnWidth(c) : 1, nullptr, rd);
        if (token.empty())
            break;
        // The pads the export added are not part of the value.
        uint8_t kind = c->item && c->item->IsField() ? c->item->FieldType() : c->kind;
        // The kind of the bound field goes before the column's own, and decides which pad is taken
        // off and from which side: with a space as pad, "  42" is read as "42" for a number.
        std::string value = IsNumericKind(kind) ? TrimLeft(token, Pad(settings->numericPad))
            : kind == kIEDate || kind == kIEBoolean || kind == kIETime ? TrimLeft(token, Pad(settings->datePad))
                                                                       : TrimRight(token, Pad(settings->alphaPad));
        c->StoreText(idle ? token : value, index, idle != 0);
        if (!more || end == 1)
            break;
    }
    // The last column was filled before the record delimiter came. The rest of the line is passed
    // over with its delimiter, or the next record would start in the middle of this one.
    if (more && end == 2) {
        int32_t start = 0, count = 0;
        more = ReadUntil(start, count, end, kNoLimit, rd, rd);
    }
    ++position;
    if (!more) {
        NoteEndOfData();
        return kIEEndOfData;
    }
    NoteRecordRead();
    return 0;
}
