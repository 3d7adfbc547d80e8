// The clipboard bridge over the host's text clipboard and this process's format store.
#include "app/ClipboardBridge.h"

#include "app/ProgramEntry.h"
#include "framework/core/VIntlMgr.h"
#include "host/Clipboard.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr ResType kText = "TEXT"_os;
constexpr ResType kUnicode = "utxt"_os;
constexpr ResType kPicture = "PICT"_os;
constexpr ResType kRichText = " RTF"_os;
constexpr uint32_t kFirstRegistered = 0xC000;
constexpr ResType kSignature = "7Q05"_os;
// With the 6 bytes of signature and tag, a full chunk makes a comment of 32,006 bytes, which fits
// the 16-bit length field of a picture comment.
constexpr int32_t kMetafileChunk = 32000;
constexpr int32_t kIoErr = -36;

// The one record behind every function of the bridge. It lasts for the process, and
// StopClipboardBridge puts it back to these defaults, which also drops the registered formats.
struct BridgeState {
    bool started = false;
    uint32_t changeCount = 0;
    // Read compares the host's text with this to tell another program's copy from this program's
    // own, so each path that changes the host text has to update it.
    std::string lastPut;          // the host text this program put last
    // Starts at -1 so that the first write differs from an ordinary counter value and is taken as
    // the start of a new copy.
    int16_t scrapCountAtWrite = -1; // the scrap's counter at the last write
    bool picturesPending = false;
    std::vector<std::pair<uint32_t, ResType>> registered; // the "MAC xxxx" formats
    uint32_t macPictFormat = 0, rtfFormat = 0;
    // Mostly length-prefixed bytes as LengthPrefixed makes them; rich text is kept bare. Host text
    // is not kept here.
    std::map<uint32_t, std::vector<uint8_t>> store; // format -> bytes
    std::vector<uint32_t> pictureFormats;
    std::vector<uint8_t> keptPicture;
};

BridgeState& Bridge()
{
    // Built on first use, so the format functions work even before StartClipboardBridge has run.
    static BridgeState s;
    return s;
}

void RegisterFixedFormats()
{
    BridgeState& s = Bridge();
    // A non-zero Mac picture format marks the registration as done, which makes repeated calls
    // harmless. After a stop the field is 0 again and the next call assigns the same two ids.
    if (s.macPictFormat != 0)
        return;
    s.macPictFormat = kFirstRegistered;
    s.rtfFormat = kFirstRegistered + 1;
}

std::string TypeText(ResType type)
{
    std::string t(4, ' ');
    for (int i = 0; i < 4; ++i)
        t[size_t(i)] = char(type >> (24 - 8 * i));
    return t;
}

// Appends the low `bytes` bytes of `v`, high byte first, and drops the bits above them: 0x0C00
// with 2 bytes gives 0C 00.
void AppendBe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// Takes 1 to 4 bytes and checks no bounds; the caller makes sure they lie within its buffer.
uint32_t ReadBe(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// Puts a 4-byte big-endian length before the data, so 3 bytes become 00 00 00 03 and then the
// bytes. A null pointer is acceptable when the length is 0.
std::vector<uint8_t> LengthPrefixed(const uint8_t* bytes, int32_t length)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(length) + 4);
    AppendBe(out, uint32_t(length), 4);
    out.insert(out.end(), bytes, bytes + length);
    return out;
}

// Line ends of text going out: CR not followed by LF gets an LF.
template <typename Char>
std::basic_string<Char> CrToCrLf(const Char* text, size_t count)
{
    std::basic_string<Char> out;
    out.reserve(count + count / 8);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(text[i]);
        // A CR at the very end counts as not followed by LF. "a\rb\r\n" becomes "a\r\nb\r\n"; an
        // LF without a CR goes through unchanged.
        if (text[i] == Char('\r') && (i + 1 >= count || text[i + 1] != Char('\n')))
            out.push_back(Char('\n'));
    }
    return out;
}

// Line ends of text coming in: CR LF and a lone LF both become CR.
std::u16string HostLinesToCr(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            // After a CR the line end has been copied already, so this LF is dropped; a lone one
            // is replaced. "a\r\nb\nc" becomes "a\rb\rc".
            if (i == 0 || text[i - 1] != u'\r')
                out.push_back(u'\r');
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& units)
{
    std::string out;
    std::vector<uint8_t> buffer(16384);
    int32_t at = 0;
    while (at < int32_t(units.size())) {
        int32_t consumed = 0, produced = 0;
        // Each pass converts what fits the 16,384-byte buffer and reports the units it used, so
        // long text comes out in pieces and the next pass starts at the first unit not yet
        // converted.
        UniToUtf8(units.data() + at, int32_t(units.size()) - at, consumed, buffer.data(), int32_t(buffer.size()),
                  produced);
        out.append(reinterpret_cast<const char*>(buffer.data()), size_t(produced));
        if (consumed == 0) // a lone high surrogate at the end
            break;
        at += consumed;
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& utf8)
{
    // UTF-8 needs at least one byte for each UTF-16 unit it yields (four bytes give two units), so
    // the byte count is room enough; the extra unit keeps the buffer non-empty for empty text.
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t consumed = 0, produced = 0;
    Utf8ToUni(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()), consumed, out.data(),
              int32_t(out.size()), produced);
    out.resize(size_t(produced));
    return out;
}

// Another program's text takes the scrap's place: as 'TEXT' and as 'utxt'.
void ImportHostText(const std::string& text)
{
    BridgeState& s = Bridge();
    // Remembered as if this program had put it, so the next read of the same host text does not
    // import it again and wipe the scrap.
    s.lastPut = text;
    // The host's text is newer than the private formats, which belong to the copy it replaces. A
    // later request for a picture or another private type then finds nothing.
    s.store.clear();
    s.keptPicture.clear();
    TbScrapClear();
    const std::vector<uint8_t> mac = HostTextToMac(text);
    TbScrapPut(int32_t(mac.size()), kText, mac.data());
    const std::vector<char16_t> units = HostTextToUnicode(text);
    TbScrapPut(int32_t(units.size() * 2), kUnicode, units.data());
    // Taken after the scrap was cleared and refilled, so that a write that adds to this same scrap
    // is not mistaken for a new copy.
    s.scrapCountAtWrite = TbScrapInfo();
}

// Brings the scrap up to date with the host, then answers 0 if `type` can be had and noTypeErr if
// not. For the text types the data itself is left in the scrap for the caller to fetch.
int32_t Read(ResType type)
{
    BridgeState& s = Bridge();
    std::string host;
    const bool has = HostClipboardGetText(host);
    // This runs for every type, not just text: a picture request must also notice that another
    // program has copied something since.
    if (has && host != s.lastPut)
        ImportHostText(host);
    if (type == kText || type == kUnicode) {
        if (!has)
            return noTypeErr;
        // This program put the other text type only: the host's text answers in this one.
        if (TbScrapGet(nullptr, type, nullptr) < 0) {
            if (type == kText) {
                const std::vector<uint8_t> mac = HostTextToMac(host);
                TbScrapPut(int32_t(mac.size()), kText, mac.data());
            } else {
                const std::vector<char16_t> units = HostTextToUnicode(host);
                TbScrapPut(int32_t(units.size() * 2), kUnicode, units.data());
            }
        }
        return 0;
    }
    if (s.picturesPending && type == kPicture)
        s.picturesPending = false; // nothing to convert: pictures never leave this process
    // FormatForType registers a type it has not met before, so even a query that fails gives that
    // type a format id.
    return s.store.count(FormatForType(type)) ? 0 : noTypeErr;
}

// Stores the picture under the Mac picture format and lists the host formats that suit its class.
// The listed bitmap, palette and metafile formats get no bytes here; they just say what the
// picture could be offered as.
void PutPicture(const uint8_t* bytes, int32_t length)
{
    BridgeState& s = Bridge();
    s.store[s.macPictFormat] = LengthPrefixed(bytes, length);
    s.keptPicture.assign(bytes, bytes + length);
    s.pictureFormats = { s.macPictFormat };
    switch (ClassifyPicture(bytes, size_t(length))) {
    case kPlainPicture:
        s.pictureFormats.push_back(kFormatPalette);
        s.pictureFormats.push_back(kFormatBitmap);
        break;
    case kMetafilePicture:
        s.pictureFormats.push_back(kFormatMetafilePict);
        break;
    case kEnhancedMetafilePicture:
        s.pictureFormats.push_back(kFormatEnhMetafile);
        break;
    }
}

// Carries one scrap type to the host or to the store. The first write of a copy clears what the
// last copy left; later writes with the same scrap counter add to it. The change count rises on
// success, including the case where the text is skipped, and not on an error.
int32_t Write(ResType type, Handle data, int32_t length)
{
    BridgeState& s = Bridge();
    // The length comes from the caller, so it is checked against the handle before any byte is
    // read through it.
    if (length < 0 || TbHandleGetSize(data) < length)
        return paramErr;
    const uint8_t* bytes = length > 0 ? reinterpret_cast<const uint8_t*>(*data) : nullptr;
    // The first write after the scrap was emptied empties the host clipboard too.
    const int16_t scrapCount = TbScrapInfo();
    // If the counter was 7 at the last write and is 8 now, the scrap was emptied in between and
    // this is a new copy; if it is still 7, this is one more type of the same copy.
    const bool fresh = scrapCount != s.scrapCountAtWrite;
    s.scrapCountAtWrite = scrapCount;
    if (fresh) {
        s.store.clear();
        s.pictureFormats.clear();
        // A text write replaces the host's text anyway, so just the other types need to blank it.
        // `lastPut` is blanked with it, or the next read could take the empty text for another
        // program's and clear the store just filled.
        if (type != kText && type != kUnicode && HostClipboardSetText("") == 0)
            s.lastPut.clear();
    }
    // A copy puts 'utxt' and then its Mac Roman form: the host keeps the full text.
    if (type == kText && !fresh && TbScrapGet(nullptr, kUnicode, nullptr) > 0) {
        ++s.changeCount;
        return 0;
    }
    if (type == kText || type == kUnicode) {
        std::string text;
        if (type == kText)
            text = MacTextToHost(bytes, size_t(length));
        else
            text = UnicodeTextToHost(reinterpret_cast<const char16_t*>(bytes), size_t(length) / 2);
        // On failure `lastPut` keeps its old value, since it must match what the host really
        // holds.
        if (HostClipboardSetText(text) != 0)
            return kIoErr;
        s.lastPut = text;
    } else if (type == kPicture) {
        PutPicture(bytes, length);
    } else if (type == kRichText) {
        // Kept without the 4-byte length that the other private formats carry, so a reader of the
        // store must not skip a prefix here.
        s.store[s.rtfFormat].assign(bytes, bytes + length);
    } else {
        s.store[FormatForType(type)] = LengthPrefixed(bytes, length);
    }
    ++s.changeCount;
    return 0;
}

bool IsTextFormat(uint32_t f) { return f == kFormatText || f == kFormatOemText || f == kFormatDspText; }
bool IsPictureFormat(uint32_t f) { return f == kFormatBitmap || f == kFormatMetafilePict || f == kFormatEnhMetafile; }

} // namespace

// The scrap's single entry into the bridge. The meaning of the result depends on the selector: an
// error code for read and write, a yes or no for an announced format.
int32_t ClipboardCallback(int16_t selector, ResType type, Handle data, int32_t* length)
{
    RegisterFixedFormats();
    BridgeState& s = Bridge();
    switch (selector) {
    case kTbScrapBridgeRead: {
        const int32_t answer = Read(type);
        if (length)
            *length = 0;
        (void)data; // the scrap itself answers once the host's text is in it
        return answer;
    }
    case kTbScrapBridgeWrite:
        if (!data || !length)
            return paramErr;
        return Write(type, data, *length);
    case kClipboardFormatAnnounced: {
        // For this selector `length` carries a format number, not a size; a null pointer counts as
        // format 0.
        const uint32_t format = length ? uint32_t(*length) : 0;
        // With delayed conversion the answer is 1 for a text or picture format and the kept
        // picture is dropped; otherwise the announcement is just noted as pending and the answer
        // is 0.
        if (ProgramEntry().delayClipConversion) {
            s.keptPicture.clear();
            return IsTextFormat(format) || IsPictureFormat(format) ? 1 : 0;
        }
        s.picturesPending = true;
        return 0;
    }
    case kClipboardDelayOff:
        TbLayerOption(kLayerClipboardOption, true, 0);
        return 0;
    case kClipboardDelayOn:
        TbLayerOption(kLayerClipboardOption, true, 64);
        return 0;
    default:
        return paramErr;
    }
}

int StartClipboardBridge()
{
    RegisterFixedFormats();
    Bridge().started = true;
    TbScrapSetBridge(ClipboardCallback);
    return 1;
}

void StopClipboardBridge()
{
    // The state is dropped only if the call hands back this bridge's own callback as the one that
    // was installed.
    if (TbScrapSetBridge(nullptr) != ClipboardCallback)
        return;
    Bridge() = BridgeState {};
}

uint32_t ClipboardChangeCount() { return Bridge().changeCount; }

// Fixes the line ends on the Mac bytes first, then maps each byte to one UTF-16 unit and encodes
// the result as UTF-8. With no international manager a byte's value is used as the unit.
std::string MacTextToHost(const uint8_t* text, size_t count)
{
    const std::basic_string<uint8_t> lines = CrToCrLf(text, count);
    VIntlMgr* intl = IntlMgr();
    std::u16string units(lines.size(), u'\0');
    // In steps of 16,384 bytes, as the layer converts.
    for (size_t at = 0; at < lines.size(); at += 16384) {
        const size_t n = std::min<size_t>(16384, lines.size() - at);
        for (size_t i = 0; i < n; ++i)
            units[at + i] = intl ? intl->MacCharToUni(lines[at + i]) : char16_t(lines[at + i]);
    }
    return Utf16ToUtf8(units);
}

std::string UnicodeTextToHost(const char16_t* text, size_t count)
{
    return Utf16ToUtf8(CrToCrLf(text, count));
}

// Decodes to UTF-16, turns line ends into CR, then converts unit by unit. ASCII skips the manager;
// without a manager, values below 256 are kept as they are and the rest become "?".
std::vector<uint8_t> HostTextToMac(const std::string& utf8)
{
    const std::u16string units = HostLinesToCr(Utf8ToUtf16(utf8));
    VIntlMgr* intl = IntlMgr();
    std::vector<uint8_t> out;
    out.reserve(units.size());
    for (char16_t c : units) {
        uint8_t bytes[4] = {};
        const int32_t n = c < 128 || !intl ? 1 : intl->UniToMac(c, bytes);
        if (c < 128 || !intl)
            out.push_back(uint8_t(c < 256 ? c : '?'));
        else if (n > 0)
            out.insert(out.end(), bytes, bytes + n);
        else
            out.push_back('?'); // no Mac Roman form
    }
    return out;
}

std::vector<char16_t> HostTextToUnicode(const std::string& utf8)
{
    const std::u16string units = HostLinesToCr(Utf8ToUtf16(utf8));
    return std::vector<char16_t>(units.begin(), units.end());
}

// Gives a type the same id for as long as the bridge state lasts. The fixed two take 0xC000 and
// 0xC001, so the first other type gets 0xC002 and the next 0xC003. An unknown type is added, so
// this call can change the state.
uint32_t FormatForType(ResType type)
{
    RegisterFixedFormats();
    BridgeState& s = Bridge();
    if (type == kPicture)
        return s.macPictFormat;
    if (type == kRichText)
        return s.rtfFormat;
    for (const auto& [format, t] : s.registered)
        if (t == type)
            return format;
    const uint32_t format = kFirstRegistered + 2 + uint32_t(s.registered.size());
    s.registered.emplace_back(format, type);
    return format;
}

std::string FormatName(uint32_t format)
{
    RegisterFixedFormats();
    BridgeState& s = Bridge();
    if (format == s.macPictFormat)
        return "Mac-PICT";
    if (format == s.rtfFormat)
        return "Rich Text Format";
    // A type registered as 'STR#' is thus named "MAC STR#".
    for (const auto& [f, type] : s.registered)
        if (f == format)
            return "MAC " + TypeText(type);
    return {};
}

// The reverse of FormatForType, but it registers no new type: a format that was not handed out
// gives 0.
ResType TypeForFormat(uint32_t format)
{
    RegisterFixedFormats();
    BridgeState& s = Bridge();
    if (format == s.macPictFormat)
        return kPicture;
    if (format == s.rtfFormat)
        return kRichText;
    for (const auto& [f, type] : s.registered)
        if (f == format)
            return type;
    return 0;
}

// Copies the stored bytes out, length prefix included where there is one. When the format is
// absent, `bytes` is left as it was.
bool ClipboardFormatData(uint32_t format, std::vector<uint8_t>& bytes)
{
    auto it = Bridge().store.find(format);
    if (it == Bridge().store.end())
        return false;
    bytes = it->second;
    return true;
}

std::vector<uint32_t> ClipboardPictureFormats() { return Bridge().pictureFormats; }

namespace {

// 2 bytes of size and 8 of frame, 4 of version, then the 2-byte header opcode with its 24 bytes of
// data: 40 in all. The opcodes begin there.
constexpr size_t kPictureHeader = 10 + 4 + 26; // size, frame, version op, header op
constexpr uint16_t kLongComment = 0x00A1;
constexpr uint16_t kShortComment = 0x00A0;
constexpr uint16_t kEndOfPicture = 0x00FF;
constexpr int16_t kApplicationComment = 100;

// Walks a version-2 picture's opcodes to its comments; `visit` answers false to stop.
template <typename Visit>
bool WalkComments(const uint8_t* p, size_t size, Visit visit)
{
    if (p == nullptr || size < kPictureHeader || ReadBe(p + 10, 2) != 0x0011 || ReadBe(p + 12, 2) != 0x02FF ||
        ReadBe(p + 14, 2) != 0x0C00)
        return false;
    size_t at = kPictureHeader;
    while (at + 2 <= size) {
        const uint16_t op = uint16_t(ReadBe(p + at, 2));
        at += 2;
        if (op == kEndOfPicture)
            return true;
        if (op == 0x0000 || op == 0x001E) // nop, default highlight
            continue;
        if (op == kShortComment) {
            // A short comment has a kind and no data, so the visitor gets a null pointer and must
            // test it before reading.
            if (at + 2 > size || !visit(int16_t(ReadBe(p + at, 2)), nullptr, size_t(0)))
                return true;
            at += 2;
            continue;
        }
        if (op != kLongComment || at + 4 > size)
            return true; // a drawing: no comments come before it that matter here
        const int16_t kind = int16_t(ReadBe(p + at, 2));
        const size_t length = ReadBe(p + at + 2, 2);
        at += 4;
        // Checked before the visitor is called, so it may read all `length` bytes it is given.
        if (at + length > size)
            return false; // damaged
        if (!visit(kind, p + at, length))
            return true;
        // Opcodes of a version-2 picture start at even offsets, so a comment of 5 bytes takes up
        // 6.
        at += length + (length & 1);
    }
    return false;
}

} // namespace

PictureClass ClassifyPicture(const uint8_t* picture, size_t size)
{
    PictureClass result = kPlainPicture;
    WalkComments(picture, size, [&](int16_t kind, const uint8_t* data, size_t length) {
        // The 20 bytes are those WrapMetafileInPicture writes first: signature at 0, "St" at 4,
        // frame at 6, data size at 14 and kind at 18. Anything else leaves the picture plain.
        if (kind == kApplicationComment && data && length >= 20 && ReadBe(data, 4) == kSignature &&
            data[4] == 'S' && data[5] == 't') {
            const int16_t metafileKind = int16_t(ReadBe(data + 18, 2));
            if (metafileKind == kMetafilePicture || metafileKind == kEnhancedMetafilePicture)
                result = PictureClass(metafileKind);
        }
        return false; // the first comment decides
    });
    return result;
}

// Builds a version-2 picture that draws nothing and carries the metafile in application comments:
// one "St" with size and kind, "EP" pieces in order, and one "En". ExtractMetafile relies on this
// order and on these offsets.
std::vector<uint8_t> WrapMetafileInPicture(const int16_t frame[4], int16_t kind, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    AppendBe(out, 0, 2); // the size word is filled in at the end
    for (int i = 0; i < 4; ++i)
        AppendBe(out, uint16_t(frame[i]), 2);
    AppendBe(out, 0x0011, 2);
    AppendBe(out, 0x02FF, 2);
    AppendBe(out, 0x0C00, 2);
    AppendBe(out, 0xFFFE0000u, 4); // extended version 2 header
    AppendBe(out, 0x00480000u, 4); // 72 dpi
    AppendBe(out, 0x00480000u, 4);
    for (int i = 0; i < 4; ++i)
        AppendBe(out, uint16_t(frame[i]), 2);
    AppendBe(out, 0, 4);
    auto comment = [&](const std::vector<uint8_t>& bytes) {
        AppendBe(out, kLongComment, 2);
        AppendBe(out, uint16_t(kApplicationComment), 2);
        // The length word leaves out the pad byte added below, so the reader can recover the exact
        // data size.
        AppendBe(out, uint16_t(bytes.size()), 2);
        out.insert(out.end(), bytes.begin(), bytes.end());
        if (bytes.size() & 1)
            out.push_back(0);
    };
    std::vector<uint8_t> start;
    AppendBe(start, kSignature, 4);
    start.push_back('S');
    start.push_back('t');
    for (int i = 0; i < 4; ++i)
        AppendBe(start, uint16_t(frame[i]), 2);
    AppendBe(start, uint32_t(data.size()), 4);
    AppendBe(start, uint16_t(kind), 2);
    comment(start);
    // 70,000 bytes go out as pieces of 32,000, 32,000 and 6,000. Empty data gives no "EP" comment
    // at all, just the start and the end.
    for (size_t at = 0; at < data.size(); at += kMetafileChunk) {
        std::vector<uint8_t> chunk;
        AppendBe(chunk, kSignature, 4);
        chunk.push_back('E');
        chunk.push_back('P');
        const size_t n = std::min<size_t>(kMetafileChunk, data.size() - at);
        chunk.insert(chunk.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
        comment(chunk);
    }
    std::vector<uint8_t> end;
    AppendBe(end, kSignature, 4);
    end.push_back('E');
    end.push_back('n');
    comment(end);
    AppendBe(out, kEndOfPicture, 2);
    // The size word holds the low 16 bits of the total: a picture of 70,000 bytes stores 4,464.
    // Readers should go by the size of the data they hold.
    out[0] = uint8_t(out.size() >> 8);
    out[1] = uint8_t(out.size());
    return out;
}

// Joins the "EP" pieces back together and accepts them only as a complete set. On failure `data`
// is empty and `kind` is 0, so no partial metafile gets out.
bool ExtractMetafile(const uint8_t* picture, size_t size, int16_t& kind, std::vector<uint8_t>& data)
{
    data.clear();
    kind = 0;
    uint32_t expected = 0;
    bool started = false, ended = false, bad = false;
    const bool whole = WalkComments(picture, size, [&](int16_t k, const uint8_t* p, size_t length) {
        if (k != kApplicationComment || !p || length < 6 || ReadBe(p, 4) != kSignature) {
            bad = started; // a foreign comment inside ours
            return started && !bad;
        }
        if (p[4] == 'S' && p[5] == 't' && !started && length >= 20) {
            started = true;
            expected = ReadBe(p + 14, 4);
            kind = int16_t(ReadBe(p + 18, 2));
            return true;
        }
        if (p[4] == 'E' && p[5] == 'P' && started) {
            data.insert(data.end(), p + 6, p + length);
            // Stops as soon as the pieces exceed the announced size. The end comment is then not
            // reached, and the result is refused.
            return data.size() <= expected;
        }
        if (p[4] == 'E' && p[5] == 'n' && started) {
            ended = true;
            return false;
        }
        bad = true;
        return false;
    });
    // The walk also reports true when it is stopped early, so the end comment and the exact byte
    // count are tested separately.
    const bool ok = whole && started && ended && !bad && data.size() == expected &&
                    (kind == kMetafilePicture || kind == kEnhancedMetafilePicture);
    if (!ok) {
        data.clear();
        kind = 0;
    }
    return ok;
}

// Converts the extents to pixels at 96 per inch; `den` is the number of the mode's units in an
// inch. In twips, 1440 by 720 gives 96 by 48. Fractions are cut off.
bool MetafilePictureSize(int32_t mapMode, int32_t xExt, int32_t yExt, int32_t& width, int32_t& height)
{
    width = height = 0;
    int64_t num = 96, den = 1;
    switch (mapMode) {
    case 1: den = 96; break;    // MM_TEXT: as is
    case 2: den = 254; break;   // MM_LOMETRIC
    case 4: den = 100; break;   // MM_LOENGLISH
    case 5: den = 1000; break;  // MM_HIENGLISH
    case 6: den = 1440; break;  // MM_TWIPS
    default:
        // The remaining modes are read as hundredths of a millimetre, 2540 to the inch. Extents
        // that are zero or negative give no size here, and the result is false with both sizes 0.
        if (xExt <= 0 || yExt <= 0)
            return false;
        den = 2540;
        break;
    }
    // Multiplied in 64 bits, because a large extent times 96 would overflow 32.
    width = int32_t(int64_t(xExt) * num / den);
    height = int32_t(int64_t(yExt) * num / den);
    return true;
}

// Chooses the depth to keep a bitmap in and the depth to read it at. Up to 8 bits both match the
// source; 16 bits is read as 24, and all deeper-than-8 sources are stored as 32. Both results are
// 0 when it answers false.
bool BitmapPictureDepth(int32_t width, int32_t height, int32_t rowBytes, int32_t bitsPerPixel, int32_t& storedBits,
                        int32_t& readBits)
{
    storedBits = readBits = 0;
    // Exactly 15,000 is still accepted. The row size is checked for its range alone, not against
    // width and depth.
    if (width <= 0 || height <= 0 || width > 15000 || height > 15000 || rowBytes <= 0 || rowBytes > 15000)
        return false;
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
        storedBits = readBits = bitsPerPixel;
        return true;
    case 16:
        readBits = 24;
        storedBits = 32;
        return true;
    case 24:
    case 32:
        readBits = bitsPerPixel;
        storedBits = 32;
        return true;
    default:
        return false;
    }
}

// Flips each bit in place, so 0xA0 becomes 0x5F. `count` is in bytes, and any padding bits within
// them are flipped too.
void InvertMonochromeRow(uint8_t* row, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        row[i] = uint8_t(~row[i]);
}
