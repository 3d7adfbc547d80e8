// The byte readers every format shares, the kind guess, the title text of the
// spreadsheet formats and the table of the formats' engines.
#include "app/ProcessLaunch.h"
#include "data/io/IE_Formats.h"

#include "data/io/IE_Field.h"
#include "data/io/XML_IE.h"
#include "engine/database/StructureCreation.h"
#include "framework/formats/DateFormats.h"
#include "framework/files/VStream.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Text.h"

#include <cstdio>
#include <cstring>

namespace {

// The first byte of the Str255 is its length, so the text starts at s + 1. The buffer starts
// zeroed: if nothing is written into it the result is empty, the case GuessKind tests for.
std::string ListString(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// A delimiter as the readers match it: its LF bytes dropped, unless it is LF alone.
struct Delimiter {
    uint8_t bytes[3] = {};
    int length = 0;
    // The bytes matched so far, carried from one Feed to the next; each token therefore starts
    // with a new Delimiter.
    int matched = 0;
    explicit Delimiter(const uint8_t* d)
    {
        // A null delimiter keeps length 0, which Feed never matches.
        if (!d)
            return;
        int n = 0;
        // The scan stops at a zero byte or after 3 bytes, so a delimiter of three bytes needs no
        // terminator.
        while (n < 3 && d[n])
            ++n;
        bool onlyLineFeeds = n > 0;
        for (int i = 0; i < n; ++i)
            onlyLineFeeds = onlyLineFeeds && d[i] == 10;
        // CR LF (13, 10) becomes 13 alone: length is 1, and the LF behind the CR is left to
        // SkipLineFeed. A lone 10 is kept as it is.
        for (int i = 0; i < n; ++i)
            if (d[i] != 10 || onlyLineFeeds)
                bytes[length++] = d[i];
    }
    // The first byte is enough to test, since an LF is stored only when the delimiter consists of
    // nothing else.
    bool HasLineFeed() const { return length > 0 && bytes[0] == 10; }
    // True when the byte completes the delimiter.
    bool Feed(uint8_t b)
    {
        if (length == 0)
            return false;
        if (b == bytes[matched]) {
            if (++matched == length) {
                matched = 0;
                return true;
            }
            return false;
        }
        matched = 0; // restart without testing this byte again
        return false;
    }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Changes A to Z only; accented letters keep their case and must match exactly.
std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace

// Shared readers ------------------------------------------------------------------

int16_t IE::ReadMappedByte(uint8_t& c)
{
    // The byte goes through the task's character table before a reader sees it, so delimiters,
    // pads and line ends are compared with mapped bytes. Without a current task it stays as read.
    const int16_t e = input->ReadByte(c);
    if (e == 0)
        if (const taskuser* self = CurrentTaskUser())
            c = self->charTable1[c];
    return e;
}

// Takes the LF of a CR LF pair. Any other byte, or a failed read, puts the position back so that
// the next reader starts there.
void IE::SkipLineFeed()
{
    uint8_t b = 0;
    int32_t at = input->GetPos();
    if (ReadMappedByte(b) != 0 || b != 10)
        input->SetPos(at);
}

// On return, end is 0 when a was met, 1 for b or the end of the input, and 2 when maximum bytes
// came first. False means the input ended; the buffer still holds what was read before that.
bool IE::ReadToken(std::string& buffer, int16_t& end, int32_t maximum, const uint8_t* a, const uint8_t* b)
{
    buffer.clear();
    end = 2;
    Delimiter da(a), db(b);
    bool keepLineFeeds = da.HasLineFeed() || db.HasLineFeed();
    int32_t stored = 0;
    while (stored < maximum) {
        uint8_t c = 0;
        if (ReadMappedByte(c) != 0) {
            end = 1;
            if (settings->platform == 2)
                for (char& ch : buffer)
                    ch = char(kAnsiToMac[uint8_t(ch)]);
            return false;
        }
        // Dropped before it is stored or counted, so it neither breaks a delimiter match nor uses
        // up the maximum.
        if (c == 10 && !keepLineFeeds)
            continue;
        buffer.push_back(char(c));
        ++stored;
        bool doneA = da.Feed(c);
        bool doneB = db.Feed(c);
        if (doneA || doneB) {
            // The delimiter's bytes were stored as they came and are cut off here. With "ab" and a
            // tab, the buffer holds 3 bytes and shrinks to 2. When both delimiters complete on the
            // same byte, a wins.
            buffer.resize(buffer.size() - size_t(doneA ? da.length : db.length));
            end = doneA ? 0 : 1;
            if (c == 13)
                SkipLineFeed();
            break;
        }
    }
    // The conversion waits until the token is complete, because the delimiters are matched against
    // the unconverted bytes. The index is cast to uint8_t as char may be signed.
    if (settings->platform == 2)
        for (char& ch : buffer)
            ch = char(kAnsiToMac[uint8_t(ch)]);
    return true;
}

// Works as ReadToken does, but a run of three pads can also end the token, reported as end 0. The
// pads stay in the buffer for the caller to strip.
bool IE::ReadPaddedToken(std::string& buffer, int16_t& end, int32_t maximum, const uint8_t* a, const uint8_t* b)
{
    buffer.clear();
    end = 2;
    Delimiter da(a), db(b);
    bool keepLineFeeds = da.HasLineFeed() || db.HasLineFeed();
    uint8_t pad = settings->alphaPad[0] ? settings->alphaPad[0] : ' ';
    int pads = 0;
    bool seenValue = false;
    bool ok = true;
    while (int32_t(buffer.size()) < maximum) {
        uint8_t c = 0;
        if (ReadMappedByte(c) != 0) {
            end = 1;
            ok = false;
            break;
        }
        if (c == 10 && !keepLineFeeds)
            continue;
        buffer.push_back(char(c));
        bool doneA = da.Feed(c);
        bool doneB = db.Feed(c);
        if (doneA || doneB) {
            buffer.resize(buffer.size() - size_t(doneA ? da.length : db.length));
            end = doneA ? 0 : 1;
            if (c == 13)
                SkipLineFeed();
            break;
        }
        // Pads before the value belong to it (a right-aligned number); three pads
        // after it end the token with the run they start.
        seenValue = seenValue || c != pad;
        // With blanks as pads, "  42     7" counts nothing for the two leading blanks and reaches
        // 3 on the third blank after 42. The loop below then takes the other two blanks and leaves
        // the 7 for the next token.
        pads = c == pad && seenValue ? pads + 1 : 0;
        if (pads == 3) {
            // The run of pads that follows belongs to the token; the next byte does not.
            for (;;) {
                int32_t at = input->GetPos();
                if (ReadMappedByte(c) != 0) {
                    // The token itself is complete, so the end of the input is not reported here;
                    // the next read meets it.
                    input->SetPos(at);
                    break;
                }
                if (c != pad || int32_t(buffer.size()) >= maximum) {
                    input->SetPos(at);
                    break;
                }
                buffer.push_back(char(c));
            }
            end = 0;
            break;
        }
    }
    if (settings->platform == 2)
        for (char& ch : buffer)
            ch = char(kAnsiToMac[uint8_t(ch)]);
    return ok;
}

// Measures a token without storing it: start is its position in the input and count its length
// without the delimiter. Skipped LF bytes are not counted, so count can be smaller than the
// distance covered in the input.
bool IE::ReadUntil(int32_t& start, int32_t& count, int16_t& end, int32_t maximum, const uint8_t* a,
                   const uint8_t* b)
{
    start = input->GetPos();
    count = 0;
    end = 2;
    Delimiter da(a), db(b);
    bool keepLineFeeds = da.HasLineFeed() || db.HasLineFeed();
    while (count < maximum) {
        uint8_t c = 0;
        if (ReadMappedByte(c) != 0) {
            end = 1;
            return false;
        }
        if (c == 10 && !keepLineFeeds)
            continue;
        ++count;
        bool doneA = da.Feed(c);
        bool doneB = db.Feed(c);
        if (doneA || doneB) {
            count -= doneA ? da.length : db.length;
            end = doneA ? 0 : 1;
            if (c == 13)
                SkipLineFeed();
            return true;
        }
    }
    return true;
}

// CR ends the line and LF bytes are dropped, whatever delimiters the settings hold. False means
// the input ended first, with the last piece still in the buffer.
bool IE::ReadLine(std::string& buffer, int32_t maximum)
{
    buffer.clear();
    bool ok = true;
    while (int32_t(buffer.size()) < maximum) {
        uint8_t c = 0;
        if (ReadMappedByte(c) != 0) {
            ok = false;
            break;
        }
        if (c == 10)
            continue;
        if (c == 13) {
            SkipLineFeed();
            break;
        }
        buffer.push_back(char(c));
    }
    // DIF lines are handed back unconverted.
    if (settings->platform == 2 && FormatCode() != kIEFormatDIF)
        for (char& ch : buffer)
            ch = char(kAnsiToMac[uint8_t(ch)]);
    return ok;
}

bool IE::SkipLine(int32_t& start, int32_t& count, int32_t maximum)
{
    start = input->GetPos();
    count = 0;
    // The byte that ends a line: 10 when the record delimiter is LF alone, otherwise its first
    // byte if that is neither zero nor LF, else 13. CR LF gives 13. The loop also stops at a CR in
    // every case.
    uint8_t first = settings->recordDelimiter[0] == 10 && settings->recordDelimiter[1] == 0 ? 10 : 13;
    if (settings->recordDelimiter[0] && settings->recordDelimiter[0] != 10)
        first = settings->recordDelimiter[0];
    while (count < maximum) {
        uint8_t c = 0;
        if (ReadMappedByte(c) != 0)
            return false;
        if (c == first || c == 13) {
            if (c == 13)
                SkipLineFeed();
            return true;
        }
        if (c != 10)
            ++count;
    }
    return true;
}

// Looks for the first CR within 65536 bytes and tells whether an LF follows it. The position is
// restored, so it can be called before reading starts; without a CR the answer is false.
bool IE::DetectLineEnd()
{
    int32_t at = input->GetPos();
    bool crlf = false;
    for (int32_t i = 0; i < 65536; ++i) {
        uint8_t c = 0;
        if (ReadMappedByte(c) != 0)
            break;
        if (c == 13) {
            uint8_t next = 0;
            crlf = ReadMappedByte(next) == 0 && next == 10;
            break;
        }
    }
    input->SetPos(at);
    return crlf;
}

// The tests run from number to boolean, time and date, and the first that fits decides; alpha is
// what remains.
uint8_t IE::GuessKind(const std::string& text, uint8_t numericPad)
{
    // A number: digits with its separators, the last separator a decimal one.
    if (!text.empty() && IsDigit(text.back())) {
        // "12:30" fails here because of its colon and goes on to the time test.
        bool chars = true;
        for (char c : text)
            if (!IsDigit(c) && c != ' ' && c != ',' && c != '-' && c != '.' && uint8_t(c) != numericPad)
                chars = false;
        if (chars) {
            char last = 0;
            // The last character is known to be a digit, so the search starts one before it. "1
            // 234,5" finds the comma and is a number; "12" finds nothing, leaves last at 0 and is
            // one too.
            for (size_t i = text.size() - 1; i-- > 0;)
                if (!IsDigit(text[i])) {
                    last = text[i];
                    break;
                }
            if (last == 0 || last == '.' || last == ',')
                return kIEReal;
        }
    }
    std::string yes = ListString(8, 214), no = ListString(8, 215);
    // Missing list strings are replaced by the built-in words.
    if (yes.empty())
        yes = IEBooleanWord(true);
    if (no.empty())
        no = IEBooleanWord(false);
    if (!text.empty() && (Lower(text) == Lower(yes) || Lower(text) == Lower(no)))
        return kIEBoolean;
    Str255 p = {};
    // A Str255 holds at most 255 characters; longer text is cut for the time test.
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    int32_t seconds = 0;
    StringToTime(p, &seconds);
    if (seconds != 0) {
        // The text counts as a time only if one of the display kinds 0 to 5 writes the seconds
        // back as the same text, ignoring case.
        for (int16_t kind = 0; kind <= 5; ++kind) {
            Str255 shown = {};
            TimeToString(seconds, shown, kind);
            if (Lower(std::string(reinterpret_cast<char*>(shown + 1), shown[0])) == Lower(text))
                return kIETime;
        }
    }
    // The reading an import column of kind date gives the text.
    const DateRecord date = IEDateOfText(text);
    if (date.day != 0 && date.month != 0 && date.year != 0)
        return kIEDate;
    return kIEAlpha;
}

// A negative recordCount means the total is not known yet. The first call at the end fixes it at
// the current position without counting another record.
void IE::CountRecordEnd(bool atEnd)
{
    if (atEnd && recordCount < 0) {
        recordCount = position;
        return;
    }
    ++position;
    NoteRecordRead();
}

// Gives 0 for a negative position or one past the size, never a negative count.
int32_t IE::BytesLeft()
{
    int32_t size = input->GetSize();
    int32_t at = input->GetPos();
    return at < 0 || size < at ? 0 : size - at;
}

// Ends the run at the records read so far: the caller can return this end-of-data code, and
// readFailed tells the failure from a normal end.
int16_t IE::FailRead(const std::string& what)
{
    readFailed = true;
    recordCount = position;
    ReportImportExportError(kIEErrorDamaged, 0, what);
    return kIEEndOfData;
}

// Keeps the first cut value only; a cutRecord of 0 or more marks it as taken. A column without a
// title is noted by its own name.
void IE::NoteValueCut(const IE_Field& column, int32_t record)
{
    if (cutRecord >= 0)
        return;
    cutRecord = record;
    column.GetTitle(cutColumn, false, false);
    if (cutColumn.empty())
        cutColumn = column.name;
}

// Title and engines -----------------------------------------------------------------

std::string ProgramTitleText()
{
    std::string title = ListString(1001, 7);
    // The low 12 bits are three hexadecimal digits: 0x1234 leaves 0x234, shown as "2.3.4".
    unsigned v = unsigned(kProgramVersionNumber) & 0xFFF;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X.%X.%X", (v >> 8) & 0xF, (v >> 4) & 0xF, v & 0xF);
    return title + digits;
}

namespace {

// Gives every engine the same function signature, so that Make<Engine> can be stored in the reader
// table as well as called directly.
template <class Engine>
std::unique_ptr<IE> Make(IE_Settings* settings, int32_t fileSize)
{
    return std::make_unique<Engine>(settings, fileSize);
}

} // namespace

// Null for an unknown format, so the caller must test the result.
std::unique_ptr<IE> MakeFormatEngine(uint8_t format, IE_Settings* settings, int32_t fileSize)
{
    switch (format) {
    case kIEFormatText: return Make<TEXT_IE>(settings, fileSize);
    case kIEFormatFixed: return Make<FxTEXT_IE>(settings, fileSize);
    case kIEFormatDIF: return Make<DIF_IE>(settings, fileSize);
    case kIEFormatSYLK: return Make<SYLK_IE>(settings, fileSize);
    case kIEFormatDBF: return Make<DBF_IE>(settings, fileSize);
    case kIEFormat7Q: return Make<_7Q_IE>(settings, fileSize);
    case kIEFormatXML: return Make<XML_IE>(settings, fileSize);
    default: return nullptr;
    }
}

// Fills the reader table with the same seven pairs as the switch in MakeFormatEngine; a new format
// has to be added in both places.
void InstallImportExportFormats()
{
    IEReaderFor(kIEFormatText) = Make<TEXT_IE>;
    IEReaderFor(kIEFormatFixed) = Make<FxTEXT_IE>;
    IEReaderFor(kIEFormatDIF) = Make<DIF_IE>;
    IEReaderFor(kIEFormatSYLK) = Make<SYLK_IE>;
    IEReaderFor(kIEFormatDBF) = Make<DBF_IE>;
    IEReaderFor(kIEFormat7Q) = Make<_7Q_IE>;
    IEReaderFor(kIEFormatXML) = Make<XML_IE>;
}
