/*
 * Keeps an XML preferences text in a block of the open data file, and a few other settings as
 * resources of the structure. Reading goes through ReadBlock into a parsed document; a change
 * serialises the whole document again and hands it to Save, which places the block and parks the
 * text in the shared TheDataFile() state. The bytes reach the file later, when
 * WritePreferencesBlock is called with a write function, so until then reads are answered from the
 * parked text. While the XML services are not available, the plain text itself serves as the
 * document.
 */
#include "engine/database/DatabasePreferences.h"

#include "engine/database/DataFile.h"
#include "engine/database/DataFileInternal.h"
#include "engine/database/DataFileLink.h"
#include "engine/records/CacheManager.h"
#include "engine/services/EngineServices.h"
#include "framework/core/VMemoryMgr.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

using namespace datafile;

namespace {

constexpr int32_t kPrefsUnit = 128;
constexpr int32_t kMaxPreferencesBytes = 1 << 20;
constexpr int16_t kIoError = -1;
constexpr int16_t kNoBlock = -43;
constexpr int16_t kNoMemory = -108;
constexpr int16_t kReserveFailed = -3;

// Rounds up: 1 to 128 bytes take one unit, 129 take two. Callers bound the length to
// kMaxPreferencesBytes first, so the sum cannot overflow.
int32_t Units(int32_t bytes) { return (bytes + kPrefsUnit - 1) / kPrefsUnit; }

// A zero length, one above 1 MiB or an implausible address all count as no block, so the place
// such a header names is neither read nor freed.
bool HasBlock(const DataFileHeader& h)
{
    return h.preferencesLength > 0 && h.preferencesLength <= kMaxPreferencesBytes &&
           PlausibleAddress(h.preferencesAddress, h.preferencesLength);
}

int16_t ReadBlock(std::string* text)
{
    OpenDataFile7& f = TheDataFile();
    text->clear();
    if (!f.open || !HasBlock(f.header))
        return kNoBlock;
    // The text this session wrote is the block's (the flush may not have written it).
    if (f.preferencesHeld) {
        *text = f.preferencesText.substr(0, std::strlen(f.preferencesText.c_str()));
        return noErr;
    }
    try {
        text->assign(size_t(f.header.preferencesLength), '\0');
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (ReadAddress(f.header.preferencesAddress, text->data(), f.header.preferencesLength) != noErr) {
        text->clear();
        return kIoError;
    }
    // Cuts at the first zero byte. After Reserve(300) over a 100-byte text the header says 300,
    // but only the 100 bytes come back.
    text->resize(std::strlen(text->c_str()));
    return noErr;
}

// A busy count held for the data-file I/O of one operation.
class Busy {
public:
    // Holds a reference, so the count drops again on every way out of the scope, early error
    // returns included.
    explicit Busy(int32_t& count) : fCount(count) { ++fCount; }
    ~Busy() { --fCount; }

private:
    int32_t& fCount;
};

} // namespace

std::string MacRomanFromUtf8(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        uint32_t c = b;
        size_t n = 1;
        // The lead byte gives both the sequence length and the first payload bits. A continuation
        // byte with no lead before it becomes one '?' and is skipped alone.
        if (b >= 0xF0) { c = b & 0x07; n = 4; }
        else if (b >= 0xE0) { c = b & 0x0F; n = 3; }
        else if (b >= 0xC0) { c = b & 0x1F; n = 2; }
        else if (b >= 0x80) { out.push_back('?'); ++i; continue; }
        // A sequence cut off by the end of the text yields a single '?' and ends the conversion,
        // so the loop below never reads past the string.
        if (i + n > text.size()) {
            out.push_back('?');
            break;
        }
        for (size_t k = 1; k < n; ++k)
            c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
        i += n;
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        // Stays '?' unless the table has the code point. For C3 A9, c is 3 << 6 | 0x29 = 0xE9,
        // which Mac Roman holds at k = 14, giving the byte 0x8E.
        char mac = '?';
        for (int k = 0; k < 128; ++k)
            if (kMacRomanHighToUnicode[k] == c)
                mac = char(0x80 + k);
        out.push_back(mac);
    }
    return out;
}

VPrefsXMLData::VPrefsXMLData(bool dataFileOpen) : fDataFileOpen(dataFileOpen)
{
    fDoc.rootName = "Preferences7Q";
}

VPrefsXMLData::~VPrefsXMLData() { TheXmlServices().Close(fDoc); }

int16_t VPrefsXMLData::Load()
{
    // Only the first call reports a load error. Later ones answer noErr, so a caller that needs
    // the outcome must keep the first result.
    if (fParsed)
        return noErr;
    std::string text;
    int16_t err = noErr;
    {
        Busy busy(fBusy);
        err = ReadBlock(&text);
    }
    // Set even when the read failed: the block is tried once per object, and later calls work on
    // the empty document.
    fParsed = true;
    XmlServices& x = TheXmlServices();
    if (!x.Available()) {
        fText = text;
    } else if (!x.ParseText(fDoc, text) && !text.empty()) {
        // What does not parse reads as an empty document and stays in the file (the
        // open refuses such a file as damaged).
        err = kIoError;
    }
    // All failures fold to -1 here, while the return value still tells a missing block (-43) from
    // lack of memory (-108).
    fLastError = err == noErr ? int16_t(0) : int16_t(-1);
    return err;
}

bool DataFilePreferencesParse()
{
    std::string text;
    const int16_t err = ReadBlock(&text);
    // Neither case speaks against the file: having no block is normal, and running out of memory
    // says nothing about its contents.
    if (err == kNoBlock || err == kNoMemory)
        return true;
    if (err != noErr)
        return false;
    XmlServices& x = TheXmlServices();
    if (!x.Available() || text.empty())
        return true;
    XmlPrefsDocument doc;
    doc.rootName = "Preferences7Q";
    const bool parsed = x.ParseText(doc, text);
    x.Close(doc);
    return parsed;
}

bool VPrefsXMLData::GetText(const std::string& path, std::string* text, bool native)
{
    // The result can be ignored: after a failed load the document is empty and the lookup finds
    // nothing.
    Load();
    XmlServices& x = TheXmlServices();
    if (!x.Available())
        return XmlTextAt(fText, path, text);
    std::string utf8;
    if (!x.GetString(fDoc, path, utf8))
        return false;
    *text = native ? utf8 : MacRomanFromUtf8(utf8);
    return true;
}

bool VPrefsXMLData::SetText(const std::string& path, const std::string& text, bool native)
{
    Load();
    XmlServices& x = TheXmlServices();
    std::string bytes;
    if (!x.Available()) {
        bytes = XmlWithTextAt(fText, path, text);
    } else {
        const std::string utf8 = native ? text : TbMacRomanToUtf8(text.data(), text.size());
        if (!x.SetString(fDoc, path, utf8) || !x.SerialiseText(fDoc, bytes))
            return false;
    }
    if (Save(bytes) != noErr)
        return false;
    if (!x.Available())
        fText = bytes;
    return true;
}

namespace {

// Gives the block `length` bytes: the place it has while its units stay the same,
// else a new one, the old place given back once a flush has written the header that
// no longer names it. Only the header in memory changes; the flush writes it.
int16_t PlaceBlock(int32_t length)
{
    OpenDataFile7& f = TheDataFile();
    DataFileHeader& h = f.header;
    // Growing from 100 to 120 bytes stays in one unit and keeps the address. Going from 120 to 130
    // needs two units and moves the block, and so does shrinking from 300 (three units) to 200
    // (two).
    if (!HasBlock(h) || Units(length) != Units(h.preferencesLength)) {
        int16_t err = noErr;
        // The new place is taken before the old one is given back, so a failed allocation leaves
        // the header and the old block untouched.
        const int32_t address = AllocateDataSpace(Units(length) * kPrefsUnit, 0, &err);
        if (address < 0)
            return kReserveFailed;
        if (HasBlock(h))
            gEngineDataFile.FreeDataBytes(h.preferencesAddress, Units(h.preferencesLength) * kPrefsUnit);
        h.preferencesAddress = address;
    }
    // The exact length is kept, not the rounded one. The units to free later are worked out from
    // it again.
    h.preferencesLength = length;
    f.headerChanged = true;
    MarkCacheDirty();
    return noErr;
}

// The order of the tests matters: segments[0] may be looked at only once the list is known not to
// be empty.
bool Writable(const OpenDataFile7& f) { return f.open && !f.segments.empty() && !f.segments[0].readOnlyOrMissing; }

} // namespace

int16_t VPrefsXMLData::Reserve(int32_t length)
{
    OpenDataFile7& f = TheDataFile();
    if (!Writable(f) || length <= 0 || length > kMaxPreferencesBytes)
        return fLastError = kReserveFailed;
    std::string text;
    // Must come before PlaceBlock, which changes the address and length this read depends on. With
    // no block yet, the text is simply empty.
    ReadBlock(&text);
    if (int16_t err = PlaceBlock(length); err != noErr)
        return fLastError = err;
    // The text it held goes with it, cut to the new length.
    text.resize(std::min<size_t>(text.size(), size_t(length)));
    f.preferencesText = text;
    f.preferencesHeld = true;
    f.preferencesChanged = true;
    return fLastError = noErr;
}

int16_t VPrefsXMLData::Save(const std::string& bytes)
{
    OpenDataFile7& f = TheDataFile();
    if (!Writable(f))
        return fLastError = -61;
    Busy busy(fBusy);
    const int32_t length = int32_t(bytes.size());
    // Refused before anything changes, so an empty or oversized text leaves the present block and
    // the held text in force.
    if (length <= 0 || length > kMaxPreferencesBytes)
        return fLastError = kReserveFailed;
    // The text and the header that points at it go to the disk with the next flush,
    // with the bitmaps that hold its place: a crash before leaves the old ones.
    if (int16_t err = PlaceBlock(length); err != noErr)
        return fLastError = err;
    f.preferencesText = bytes;
    f.preferencesHeld = true;
    f.preferencesChanged = true;
    return fLastError = noErr;
}

int16_t VPrefsXMLData::Delete()
{
    OpenDataFile7& f = TheDataFile();
    if (!Writable(f))
        return fLastError = -61;
    DataFileHeader& h = f.header;
    if (HasBlock(h))
        gEngineDataFile.FreeDataBytes(h.preferencesAddress, Units(h.preferencesLength) * kPrefsUnit);
    // A zero length makes HasBlock fail, so later reads answer -43 and the flush writes no block.
    // Deleting when there is no block succeeds too.
    h.preferencesLength = 0;
    h.preferencesAddress = -1;
    f.preferencesText.clear();
    f.preferencesHeld = false;
    f.preferencesChanged = false;
    f.headerChanged = true;
    MarkCacheDirty();
    return fLastError = noErr;
}

int16_t WritePreferencesBlock(DataFileWrite write, void* context)
{
    OpenDataFile7& f = TheDataFile();
    const DataFileHeader& h = f.header;
    if (!f.preferencesChanged || !HasBlock(h))
        return noErr;
    // Whole units are written, zero-filled after the text: 130 bytes go out as 256, so nothing of
    // what lay there before remains behind the text.
    std::vector<uint8_t> block(size_t(Units(h.preferencesLength) * kPrefsUnit), 0);
    std::memcpy(block.data(), f.preferencesText.data(), std::min(block.size(), f.preferencesText.size()));
    if (int16_t err = write(context, h.preferencesAddress, block.data(), int32_t(block.size())); err != noErr)
        return err;
    // Cleared only after a successful write, so a failed one is tried again. preferencesHeld stays
    // set, and reads go on using the text in memory.
    f.preferencesChanged = false;
    return noErr;
}

int16_t ReadStructurePathPreference(std::string* path)
{
    VPrefsXMLData prefs;
    std::string text;
    if (!prefs.GetText(kStructurePathNode, &text, true) || text.empty())
        return -1;
    *path = text;
    return 0;
}

int16_t WriteStructurePathPreference(const std::string& path)
{
    VPrefsXMLData prefs;
    // An empty path is refused before SetText runs, so it cannot blank a stored one.
    return path.empty() || !prefs.SetText(kStructurePathNode, path, true) ? int16_t(-1) : int16_t(0);
}

std::string ReadClosedDataFilePreference(const std::string& dataPath, const std::string& node, bool native)
{
    // Uses its own read-only descriptor and none of the TheDataFile() state, so the data file that
    // is open is not affected.
    const int fd = ::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    uint8_t head[64];
    std::string text;
    if (ReadAt(fd, 0, head, 64) == noErr) {
        const int32_t marker = Get32(head, false);
        // Any marker not in native order is first taken as swapped. The test below then accepts
        // only the two forms of the real marker, so other files give "".
        const bool swapped = marker != kDataFileMarker;
        const int32_t length = Get32(head + 24, swapped);
        const int32_t address = Get32(head + 28, swapped);
        // Only a block of the main file (segment bits 0) is read here.
        if ((marker == kDataFileMarker || marker == int32_t(Swap32(uint32_t(kDataFileMarker)))) && length > 0 &&
            length <= kMaxPreferencesBytes && address >= 0 && SegmentOf(address) == 0) {
            text.assign(size_t(length), '\0');
            if (ReadAt(fd, OffsetOf(address), text.data(), length) != noErr)
                text.clear();
            text.resize(std::strlen(text.c_str()));
        }
    }
    ::close(fd);
    if (text.empty())
        return std::string();
    XmlServices& x = TheXmlServices();
    std::string value;
    if (!x.Available())
        return XmlTextAt(text, node, &value) ? value : std::string();
    XmlPrefsDocument doc;
    doc.rootName = "Preferences7Q";
    if (x.ParseText(doc, text) && x.GetString(doc, node, value) && !native)
        value = MacRomanFromUtf8(value);
    x.Close(doc);
    return value;
}

// --- Preferences kept in the structure ------------------------------------------------

VDatabasePrefStream::VDatabasePrefStream(ResType type) : VHandleStream(static_cast<Handle*>(nullptr)), fType(type) {}

// The stream owns the handle it loads into, so nobody may keep that handle beyond the stream's
// life.
VDatabasePrefStream::~VDatabasePrefStream()
{
    CloseReading();
    if (GetHandle() != nullptr && gMemoryMgr != nullptr)
        gMemoryMgr->DisposeHandle(GetHandle());
}

int16_t VDatabasePrefStream::OpenReading()
{
    // Stays 0 when the length resource is missing or shorter than four bytes, which makes the
    // preference read as empty.
    int32_t length = 0;
    if (Handle size = PseudoGetResource(fType, 1, true); size != nullptr && *size != nullptr && TbHandleGetSize(size) >= 4) {
        const auto* p = reinterpret_cast<const uint8_t*>(*size);
        length = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
    }
    Handle data = PseudoGetResource(fType, 2, true);
    const int32_t available = data != nullptr && *data != nullptr ? TbHandleGetSize(data) : 0;
    // The stored length never reaches past the bytes there are.
    length = std::max<int32_t>(0, std::min(length, available));
    // The stream gets its own copy at exactly the bounded length; a negative stored length has
    // become 0 by now.
    if (GetHandle() == nullptr || gMemoryMgr == nullptr || !gMemoryMgr->SetHandleSizeClear(GetHandle(), length))
        return kNoMemory;
    // With length 0 the data handle may be null, so it must not be dereferenced.
    if (length > 0)
        std::memcpy(*GetHandle(), *data, size_t(length));
    return VHandleStream::OpenReading();
}

int16_t VDatabasePrefStream::CloseWriting(bool setSize)
{
    int16_t err = VHandleStream::CloseWriting(setSize);
    // Reaching the end of the data is not treated as a failure here: the bytes are still stored.
    if (err != noErr && err != kFileEndOfData)
        return err;
    Handle h = GetHandle();
    const int32_t length = h != nullptr ? TbHandleGetSize(h) : 0;
    // Most significant byte first, as OpenReading puts them together: 300 is stored as 00 00 01
    // 2C.
    const uint8_t bytes[4] = { uint8_t(uint32_t(length) >> 24), uint8_t(uint32_t(length) >> 16),
                               uint8_t(uint32_t(length) >> 8), uint8_t(length) };
    // The bytes first: a failure leaves the old length pointing at the old bytes.
    if (OSErr e = PseudoWriteResource(length > 0 ? *h : "", length, fType, 2, 0); e != noErr)
        return e;
    return PseudoWriteResource(bytes, 4, fType, 1, 0);
}

std::string ReadStructurePascalSetting(ResType type)
{
    Handle h = PseudoGetResource(type, 1, true);
    // At least the length byte must exist before it is read.
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 1)
        return std::string();
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    // The length byte is bounded by the bytes that follow it: in a 10-byte resource that claims
    // 20, nine characters are returned.
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], size_t(TbHandleGetSize(h) - 1)));
}

int16_t WriteStructurePascalSetting(ResType type, const std::string& value)
{
    // The length has to fit in one byte, so longer values are cut without an error: 300 characters
    // are stored as 255, in 256 bytes with the length byte.
    std::vector<uint8_t> bytes(1, uint8_t(std::min<size_t>(value.size(), 255)));
    bytes.insert(bytes.end(), value.begin(), value.begin() + bytes[0]);
    return PseudoWriteResource(bytes.data(), int32_t(bytes.size()), type, 1, 0);
}
