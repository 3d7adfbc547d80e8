// Print sessions over the printers of host/Printing.h.
#include "framework/graphics/VPrintSession.h"

#include "framework/core/VEngine.h"
#include "framework/core/VSystem.h"
#include "framework/files/VPath.h"
#include "framework/files/VStream.h"
#include "framework/graphics/PaperSizes.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/windows/VFrame.h"
#include "host/DialogProvider.h"
#include "toolbox/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// StartJob stores this as the page count when fLastPage is -1, and NextPage then skips its
// last-page test.
constexpr int32_t kUnlimitedPages = INT32_MAX;
// The fixed part of a DEVMODE. It is the least size accepted from the driver and from a stored
// chunk, and the number of bytes WriteChunks puts out.
constexpr int32_t kDevModeSize = int32_t(sizeof(gdi::DEVMODEA));

// The screen's dots per inch, as a device compatible with it reports them.
int32_t ScreenResolution()
{
    gdi::HDC screen = gdi::CreateSurfaceDC(nullptr);
    const int32_t dpi = gdi::GetDeviceCaps(screen, gdi::LOGPIXELSX);
    gdi::DeleteDC(screen);
    // A reported value of 0 or below becomes 96, because callers divide by the result.
    return dpi > 0 ? dpi : 96;
}

// Rounds toward zero: Times(333, 1.5) gives 499, not 500. Scaling a length there and back can
// therefore lose a unit.
int32_t Times(int32_t value, double factor) { return int32_t(value * factor); }

} // namespace

// ---- VPrintSession_Root

VPrintSession_Root::VPrintSession_Root() { ResetRootFields(); }

// Runs after the VPrintSession destructor, so the painter and device contexts are already gone
// when the printer is given up.
VPrintSession_Root::~VPrintSession_Root()
{
    // Ownership the session still holds goes with it.
    if (fOwnership > 0) {
        // Nested acquisitions are collapsed to one, because ReleasePrinter tells the engine only
        // when the count is exactly 1. A count of 3 would otherwise just drop to 2 and leave the
        // printer held.
        fOwnership = 1;
        ReleasePrinter();
    }
}

// Sets the page, paper and margin fields only. The destination, the document name, the platform
// records, the snapshot and fDriverSettingsNewer keep their values, so callers deal with those
// themselves.
void VPrintSession_Root::ResetRootFields()
{
    fLandscape = 0;
    fPaperWidth = fPaperHeight = 0;
    fHardwareLeft = fHardwareRight = fHardwareTop = fHardwareBottom = 0;
    fMarginLeft = fMarginRight = fMarginTop = fMarginBottom = 0;
    // The scale is a percentage and must stay above 0, since lengths are divided by it.
    fScale = 100;
    fHorizontalResolution = fVerticalResolution = 0;
    fFirstPage = 1;
    // -1 stands for "to the end": StartJob turns it into an unlimited page count. The -1 in
    // fMaxPage likewise means that no highest page is known.
    fLastPage = -1;
    fMaxPage = -1;
    fCopies = 1;
    fPagesToPrint = fCurrentPage = 0;
    fPaperCode = -1;
}

bool VPrintSession_Root::Begin() { return AcquirePrinter(true); }
void VPrintSession_Root::End() { ReleasePrinter(); }
bool VPrintSession_Root::PageSetupDialog(VView*) { return false; }
bool VPrintSession_Root::PrintDialog(VView*) { return false; }
void VPrintSession_Root::GetDocumentName(VString& name) const { name.FromString(fDocumentName); }

void VPrintSession_Root::SetFirstPage(int32_t page)
{
    // This flag decides which way VPrintSession::Synchronise copies. False means the session's
    // fields are written to the driver's DEVMODE; true means the DEVMODE is read into the fields.
    // Setters clear it so that a later Synchronise does not overwrite the new value.
    fDriverSettingsNewer = false;
    fFirstPage = page;
}

void VPrintSession_Root::SetLastPage(int32_t page)
{
    fDriverSettingsNewer = false;
    fLastPage = page;
}

void VPrintSession_Root::SetCopies(int32_t copies)
{
    fDriverSettingsNewer = false;
    fCopies = copies;
}

void VPrintSession_Root::SetMaxPage(int32_t page)
{
    fDriverSettingsNewer = false;
    fMaxPage = page;
}

void VPrintSession_Root::SetDocumentName(const VString& name)
{
    fDriverSettingsNewer = false;
    fDocumentName.FromString(name);
}

// The root has no device, so the job calls report failure here and VPrintSession supplies the
// working ones.
VPrinterPainter* VPrintSession_Root::StartJob(const VString&) { return nullptr; }
bool VPrintSession_Root::EndJob() { return false; }
bool VPrintSession_Root::NextPage() { return false; }
void VPrintSession_Root::SetLandscape(bool) { fDriverSettingsNewer = false; }

// Lengths are kept in hundredths of a millimetre divided by the scale, which is to say in document
// units. A new scale therefore has to convert all ten of them.
void VPrintSession_Root::SetScale(int16_t scale)
{
    // A scale of 0 or below would divide by zero or turn the page over.
    if (scale <= 0 || scale == fScale)
        return;
    fDriverSettingsNewer = false;
    // A paper width of 21000 at 100 percent becomes 21000 * 100 / 50 = 42000 at 50 percent: twice
    // as much document fits on the same sheet. Working in double keeps the product from
    // overflowing 32 bits.
    for (int32_t* v : { &fPaperWidth, &fPaperHeight, &fHardwareLeft, &fHardwareRight, &fHardwareTop, &fHardwareBottom,
             &fMarginLeft, &fMarginRight, &fMarginTop, &fMarginBottom })
        *v = int32_t(double(*v) * fScale / scale);
    fScale = scale;
}

void VPrintSession_Root::SetPaperSource(int16_t) { fDriverSettingsNewer = false; }
void VPrintSession_Root::SetColorMode(int16_t) { fDriverSettingsNewer = false; }
void VPrintSession_Root::SetDuplex(int16_t) { fDriverSettingsNewer = false; }

// Takes document units and does not compare them with the hardware margins; ClampMargins does that
// at the next Synchronise.
void VPrintSession_Root::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    fDriverSettingsNewer = false;
    fMarginLeft = left;
    fMarginTop = top;
    fMarginRight = right;
    fMarginBottom = bottom;
}

void VPrintSession_Root::GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const
{
    if (left)
        *left = fMarginLeft;
    if (top)
        *top = fMarginTop;
    if (right)
        *right = fMarginRight;
    if (bottom)
        *bottom = fMarginBottom;
}

// Takes margins as measured on the paper and stores them in document units. At 50 percent k is 2,
// so 1000 (10 mm) is stored as 2000, and GetMarginsScaled turns that back into 1000.
void VPrintSession_Root::SetMarginsScaled(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const double k = 100.0 / fScale;
    SetMargins(Times(left, k), Times(top, k), Times(right, k), Times(bottom, k));
}

void VPrintSession_Root::GetMarginsScaled(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const
{
    const double k = fScale * 0.01;
    if (left)
        *left = Times(fMarginLeft, k);
    if (top)
        *top = Times(fMarginTop, k);
    if (right)
        *right = Times(fMarginRight, k);
    if (bottom)
        *bottom = Times(fMarginBottom, k);
}

void VPrintSession_Root::GetPaperSize(int32_t* width, int32_t* height) const
{
    if (width)
        *width = fPaperWidth;
    if (height)
        *height = fPaperHeight;
}

// What the printer can reach: the paper less the hardware margins on both sides. The user's
// margins play no part. With a width of 21000 and hardware margins of 423 and 427 the answer is
// 20150.
void VPrintSession_Root::GetPrintableSize(int32_t* width, int32_t* height) const
{
    if (width)
        *width = fPaperWidth - fHardwareLeft - fHardwareRight;
    if (height)
        *height = fPaperHeight - fHardwareTop - fHardwareBottom;
}

void VPrintSession_Root::GetHardwareMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const
{
    if (left)
        *left = fHardwareLeft;
    if (top)
        *top = fHardwareTop;
    if (right)
        *right = fHardwareRight;
    if (bottom)
        *bottom = fHardwareBottom;
}

void VPrintSession_Root::GetPaperSizeScaled(int32_t* width, int32_t* height) const
{
    // Fills the outputs in document units first; the lines below then convert them in place to the
    // size on paper. Either pointer may be null, hence the tests on both levels.
    GetPaperSize(width, height);
    if (width)
        *width = int32_t(int64_t(*width) * fScale / 100);
    if (height)
        *height = int32_t(int64_t(*height) * fScale / 100);
}

void VPrintSession_Root::GetPrintableSizeScaled(int32_t* width, int32_t* height) const
{
    GetPrintableSize(width, height);
    if (width)
        *width = int32_t(int64_t(*width) * fScale / 100);
    if (height)
        *height = int32_t(int64_t(*height) * fScale / 100);
}

void VPrintSession_Root::GetHardwareMarginsScaled(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const
{
    GetHardwareMargins(left, top, right, bottom);
    // The outputs are scaled through their own pointers, so a null one has to be skipped here as
    // well. The 64-bit product keeps a long length times the percentage from overflowing.
    for (int32_t* v : { left, top, right, bottom })
        if (v)
            *v = int32_t(int64_t(*v) * fScale / 100);
}

void VPrintSession_Root::GetSettings(VPrintSettingsRecord& r) const
{
    r.paperCode = fPaperCode;
    r.landscape = fLandscape;
    r.paperWidth = fPaperWidth;
    r.paperHeight = fPaperHeight;
    r.hardwareLeft = fHardwareLeft;
    r.hardwareRight = fHardwareRight;
    r.hardwareTop = fHardwareTop;
    r.hardwareBottom = fHardwareBottom;
    r.marginLeft = fMarginLeft;
    r.marginRight = fMarginRight;
    r.marginTop = fMarginTop;
    r.marginBottom = fMarginBottom;
    r.scale = fScale;
    r.horizontalResolution = fHorizontalResolution;
    r.verticalResolution = fVerticalResolution;
}

void VPrintSession_Root::SetSettings(const VPrintSettingsRecord& r)
{
    // Must be cleared before Synchronise at the end: with the flag still true, VPrintSession would
    // read the old DEVMODE over the values just taken from the record.
    fDriverSettingsNewer = false;
    const int32_t oldLeft = fMarginLeft, oldRight = fMarginRight, oldTop = fMarginTop, oldBottom = fMarginBottom;
    fPaperCode = r.paperCode;
    fLandscape = r.landscape;
    fPaperWidth = r.paperWidth;
    fPaperHeight = r.paperHeight;
    fMarginLeft = r.marginLeft;
    fMarginRight = r.marginRight;
    fMarginTop = r.marginTop;
    fMarginBottom = r.marginBottom;
    // A record without a usable scale counts as 100 percent, which keeps the later divisions by
    // fScale valid.
    fScale = r.scale > 0 ? r.scale : int16_t(100);
    fHorizontalResolution = r.horizontalResolution;
    fVerticalResolution = r.verticalResolution;
    fHardwareLeft = std::max(r.hardwareLeft, oldLeft);
    fHardwareRight = std::max(r.hardwareRight, oldRight);
    fHardwareTop = std::max(r.hardwareTop, oldTop);
    fHardwareBottom = std::max(r.hardwareBottom, oldBottom);
    Synchronise();
}

// Raises each margin to at least the hardware margin on its side and never lowers one. A left
// margin of 300 over a hardware margin of 423 becomes 423, while 1000 stays.
void VPrintSession_Root::ClampMargins()
{
    fMarginLeft = std::max(fMarginLeft, fHardwareLeft);
    fMarginRight = std::max(fMarginRight, fHardwareRight);
    fMarginTop = std::max(fMarginTop, fHardwareTop);
    fMarginBottom = std::max(fMarginBottom, fHardwareBottom);
}

// Takes the size in screen pixels and stores hundredths of a millimetre. At 96 dots per inch, 960
// pixels are ten inches, about 25400.
void VPrintSession_Root::SetCustomPaperSize(int32_t width, int32_t height)
{
    fDriverSettingsNewer = false;
    const double resolution = ScreenResolution();
    // Code 0 marks a paper without a standard size. WriteSettingsToDevMode then passes the
    // measured width and length to the driver, so the code has to be set before Synchronise.
    fPaperCode = 0;
    fPaperWidth = int32_t(width * 2.54 / resolution * 1000);
    fPaperHeight = int32_t(height * 2.54 / resolution * 1000);
    Synchronise();
}

void VPrintSession_Root::SetDestination(int16_t kind, const VString& path)
{
    // An unknown kind is ignored as a whole: neither the kind nor the path changes.
    if (kind != kPrintToPrinter && kind != kPrintToFile)
        return;
    fDriverSettingsNewer = false;
    fDestinationKind = kind;
    fDestinationPath.FromString(path);
}

void VPrintSession_Root::GetDestination(int16_t* kind, VString& path) const
{
    if (kind)
        *kind = fDestinationKind;
    path.FromString(fDestinationPath);
}

// Maps a chunk tag to the record that keeps its bytes. The null for any other tag is how ReadChunk
// recognises a chunk it does not know.
std::vector<uint8_t>* VPrintSession_Root::PlatformRecord(OSType tag)
{
    switch (tag) {
    case kPrintMacChunk: return &fMacRecord;
    case kPrintWindowsChunk: return &fWindowsRecord;
    case kPrintOtherChunk: return &fOtherRecord;
    default: return nullptr;
    }
}

const std::vector<uint8_t>& VPrintSession_Root::GetPlatformRecord(OSType tag) const
{
    // Static, so that the reference returned for an unknown tag stays valid after the call.
    static const std::vector<uint8_t> none;
    const std::vector<uint8_t>* r = const_cast<VPrintSession_Root*>(this)->PlatformRecord(tag);
    return r ? *r : none;
}

// Replaces the contents of bytes with exactly length bytes from the stream, or leaves it empty and
// answers kPrintNotSettings. A length of 0 succeeds with an empty result.
int32_t VPrintSession_Root::ReadRecordBytes(VStream* stream, int32_t length, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (length < 0)
        return kPrintNotSettings;
    // A negative answer means the stream cannot tell how much is left. The length is then tested
    // only by the reads themselves.
    const int64_t remaining = stream->GetRemaining();
    if (remaining >= 0 && length > remaining)
        return kPrintNotSettings;
    // Read in pieces, so that a stream that cannot tell its size never makes a block
    // larger than what it holds.
    while (int32_t(bytes.size()) < length) {
        // A length of 150000 is read as 65536, 65536 and 18928 bytes, the block growing by one
        // piece before each read.
        const size_t at = bytes.size();
        int32_t count = std::min<int32_t>(length - int32_t(at), 65536);
        bytes.resize(at + size_t(count));
        const int32_t wanted = count;
        // GetBytes changes count to what it delivered, so a short read is caught by comparing it
        // with the number asked for.
        if (stream->GetBytes(bytes.data() + at, &count) != 0 || count != wanted) {
            bytes.clear();
            return kPrintNotSettings;
        }
    }
    return 0;
}

// Reads the body of one chunk whose tag the caller has already taken from the stream. It answers
// 0, an error, or kPrintUnknownChunk, which ends the reading without being a failure.
int32_t VPrintSession_Root::ReadChunk(VStream* stream, OSType tag, int32_t)
{
    if (tag == kPrintUserChunk) {
        // The values go into locals first and reach the fields only after the last read succeeds,
        // so a rejected record does not leave the session half changed. The order must match
        // WriteChunks.
        int16_t paperCode = 0, landscape = 0, scale = 0, hres = 0, vres = 0;
        int32_t w = 0, h = 0, l = 0, r = 0, t = 0, b = 0;
        stream->ReadWord(paperCode);
        stream->ReadWord(landscape);
        stream->ReadLong(w);
        stream->ReadLong(h);
        stream->ReadLong(l);
        stream->ReadLong(r);
        stream->ReadLong(t);
        stream->ReadLong(b);
        stream->ReadWord(scale);
        stream->ReadWord(hres);
        if (stream->ReadWord(vres) != 0)
            return kPrintNotSettings; // the record ends inside its fields
        fPaperCode = paperCode;
        fLandscape = landscape != 0;
        fPaperWidth = w;
        fPaperHeight = h;
        fMarginLeft = l;
        fMarginRight = r;
        fMarginTop = t;
        fMarginBottom = b;
        fScale = scale > 0 ? scale : int16_t(100);
        fHorizontalResolution = hres;
        fVerticalResolution = vres;
        // Remembers the settings as the document holds them. If a later platform chunk makes the
        // driver answer with something else, Synchronise finds the difference against this
        // snapshot.
        TakeSnapshot();
        return 0;
    }
    if (std::vector<uint8_t>* record = PlatformRecord(tag)) {
        int32_t length = 0;
        if (stream->ReadLong(length) != 0)
            return kPrintNotSettings;
        std::vector<uint8_t> bytes;
        if (int32_t e = ReadRecordBytes(stream, length, bytes))
            return e;
        // An empty record keeps whatever bytes were there before.
        if (length > 0)
            *record = std::move(bytes);
        return 0;
    }
    // Steps back over the four bytes of the tag, so that whoever reads the stream next finds it
    // unread.
    stream->SetPosBy(-4);
    return kPrintUnknownChunk;
}

int32_t VPrintSession_Root::WriteChunks(VStream* stream)
{
    // The user chunk goes first because reading it takes the snapshot that the platform chunks
    // after it are compared with.
    stream->PutLong(int32_t(kPrintUserChunk));
    stream->PutWord(fPaperCode);
    stream->PutWord(fLandscape);
    stream->PutLong(fPaperWidth);
    stream->PutLong(fPaperHeight);
    stream->PutLong(fMarginLeft);
    stream->PutLong(fMarginRight);
    stream->PutLong(fMarginTop);
    stream->PutLong(fMarginBottom);
    stream->PutWord(fScale);
    stream->PutWord(fHorizontalResolution);
    stream->PutWord(fVerticalResolution);
    for (OSType tag : { kPrintMacChunk, kPrintWindowsChunk, kPrintOtherChunk }) {
        const std::vector<uint8_t>& record = *PlatformRecord(tag);
        // Empty records are left out. No end mark is written either: a reader stops at the end of
        // the stream or at a tag it does not know.
        if (record.empty())
            continue;
        stream->PutLong(int32_t(tag));
        stream->PutLong(int32_t(record.size()));
        stream->PutBytes(record.data(), int32_t(record.size()));
    }
    return stream->GetError();
}

int32_t VPrintSession_Root::WriteToStream(VStream* stream, int32_t)
{
    if (!stream)
        return -3;
    stream->PutLong(int32_t(kPrintSettingsTag));
    stream->PutLong(kPrintSettingsVersion);
    WriteChunks(stream);
    return stream->GetError();
}

// Reads the settings tag, the version and then chunks until the data ends or an unknown tag
// appears. Success is divided further: 0 when the driver's settings were taken, kPrintNotConfirmed
// when they were not, and kPrintSettingsChanged when the result departs from the snapshot. Any
// failure leaves default settings.
int32_t VPrintSession_Root::ReadFromStream(VStream* stream, int32_t)
{
    if (!stream)
        return -3;
    // Held over the whole reading, so that the acquisitions made while chunks are merged only
    // raise the count. It does not wait, and reading goes on without the printer when it is
    // refused.
    const bool acquired = AcquirePrinter(false);
    fDriverSettingsNewer = false;
    fSnapshotBroken = false;
    // Old records and the old snapshot must go first, or the incoming settings would be compared
    // with those of an earlier document.
    Clear();
    int16_t dataOrder = 0, hostOrder = 0;
    stream->GetByteOrders(&dataOrder, &hostOrder);
    int32_t result = 0;
    const uint32_t tag = uint32_t(stream->GetLong());
    if (stream->GetError() != 0) {
        result = kPrintNotSettings;
    } else if (tag == TbByteSwap32(kPrintSettingsTag)) {
        // Written in the other byte order.
        stream->SetByteOrders(dataOrder == kStreamLittleEndian ? kStreamOrderBig : kStreamOrderNative, kStreamKeep);
    } else if (tag != kPrintSettingsTag) {
        result = kPrintNotSettings;
    }
    if (result == 0) {
        const int32_t version = stream->GetLong();
        if (stream->GetError() != 0)
            result = kPrintNotSettings;
        while (result == 0) {
            const OSType chunk = OSType(stream->GetLong());
            if (stream->GetError() == kFileEndOfData)
                break; // the record ends with the stream
            if (stream->GetError() != 0) {
                result = stream->GetError();
                break;
            }
            const int32_t r = ReadChunk(stream, chunk, version);
            if (r == kPrintUnknownChunk)
                break;
            result = r;
        }
    }
    // The caller's stream gets its own byte orders back, whether or not the reading worked.
    stream->SetByteOrders(dataOrder, hostOrder);
    if (result != 0) {
        ResetToDefaults();
    } else {
        if (!fDriverSettingsNewer)
            result = kPrintNotConfirmed;
        // Tested last, so a change outweighs a missing confirmation. fSnapshotBroken covers
        // differences that SynchroniseRoot already found, since it drops the snapshot when it
        // finds one.
        if (fSnapshotBroken || (fSnapshotTaken && DiffersFromSnapshot()))
            result = kPrintSettingsChanged;
    }
    if (acquired)
        ReleasePrinter();
    return result;
}

void VPrintSession_Root::Synchronise() { SynchroniseRoot(); }

// Brings the margins in line with the hardware and checks the snapshot. VPrintSession::Synchronise
// ends with it, once the driver exchange has updated the fields.
void VPrintSession_Root::SynchroniseRoot()
{
    ClampMargins();
    if (fSnapshotTaken && DiffersFromSnapshot()) {
        // The platform records describe the settings as they were stored, so they are dropped once
        // the session departs from those. fSnapshotBroken keeps the finding for ReadFromStream
        // after the snapshot itself is given up.
        fMacRecord.clear();
        fWindowsRecord.clear();
        fOtherRecord.clear();
        fSnapshotTaken = false;
        fSnapshotBroken = true;
    }
}

// Compares paper, orientation, hardware margins and scale. The user's margins and the resolutions
// are left out, so changing them does not cost the platform records.
bool VPrintSession_Root::DiffersFromSnapshot() const
{
    const VPrintSettingsRecord& s = fSnapshot;
    return s.paperCode != fPaperCode || s.landscape != fLandscape || s.paperWidth != fPaperWidth
        || s.paperHeight != fPaperHeight || s.hardwareLeft != fHardwareLeft || s.hardwareRight != fHardwareRight
        || s.hardwareTop != fHardwareTop || s.hardwareBottom != fHardwareBottom || s.scale != fScale;
}

void VPrintSession_Root::DefaultMargins()
{
    // Gives the next multiple of 500 (5 mm) strictly above the hardware margin: 0 and 423 both
    // give 500, and 500 gives 1000.
    auto above = [](int32_t margin) { return (margin + 500) / 500 * 500; };
    fMarginLeft = above(fHardwareLeft);
    fMarginRight = above(fHardwareRight);
    fMarginTop = above(fHardwareTop);
    fMarginBottom = above(fHardwareBottom);
}

void VPrintSession_Root::ResetToDefaults()
{
    ResetRootFields();
    // Synchronise may fetch new hardware margins from the driver, and DefaultMargins is worked out
    // from them, so this order matters.
    Synchronise();
    DefaultMargins();
}

void VPrintSession_Root::AcceptDriverSettings()
{
    fDriverSettingsNewer = true;
    Synchronise();
}

void VPrintSession_Root::Clear()
{
    fMacRecord.clear();
    fWindowsRecord.clear();
    fOtherRecord.clear();
    fSnapshotTaken = false;
}

// Ownership is counted: only the first call goes to the engine, and later ones just raise the
// count. Each call that answers true needs one ReleasePrinter.
bool VPrintSession_Root::AcquirePrinter(bool wait)
{
    if (fOwnership > 0) {
        ++fOwnership;
        return true;
    }
    bool wasOwner = false;
    if (!EngineAcquirePrinter(wait, &wasOwner))
        return false;
    fWasOwner = wasOwner;
    fOwnership = 1;
    return true;
}

// Only the last release reaches the engine; with a count of 0 the call does nothing.
void VPrintSession_Root::ReleasePrinter()
{
    if (fOwnership == 1) {
        EngineReleasePrinter();
        fOwnership = 0;
    } else if (fOwnership > 1) {
        --fOwnership;
    }
}

void VPrintSession_Root::TakeSnapshot()
{
    GetSettings(fSnapshot);
    fSnapshotTaken = true;
}

// Records the text and shows it in an alert. An empty text only clears the stored error.
void VPrintSession_Root::KeepJobError(const std::string& text)
{
    fJobError = text;
    if (text.empty())
        return;
    AlertRequest alert;
    alert.text = "The document could not be printed: " + text + ".";
    alert.buttons = { "OK" };
    alert.cancelItem = 1;
    HostRunAlert(alert);
}

// ---- VPrintSession

VPrintSession::VPrintSession() { ResetToDefaults(); }

// An unfinished job is aborted rather than ended. The painter goes before the device context it
// draws on.
VPrintSession::~VPrintSession()
{
    if (fPrinting && fPrinterDC)
        gdi::AbortDoc(fPrinterDC);
    delete fPainter;
    fPainter = nullptr;
    if (fPrinterDC)
        gdi::DeleteDC(fPrinterDC);
    DeleteInformationContext();
}

// The name in fDevNames wins, because the dialogs write their choice there; fDeviceName serves
// only when that block holds none.
std::string VPrintSession::DeviceName() const
{
    const std::string named = gdi::DevNamesDevice(fDevNames);
    return named.empty() ? fDeviceName : named;
}

void VPrintSession::GetPrinterName(VString& name) const { name.FromCString(DeviceName().c_str(), kCharSetUtf8); }

void VPrintSession::GetDefaultPrinterNames(VString& device, VString& driver) const
{
    // The profile reads device, driver and port with commas between them: "Office,winspool,Ne00:"
    // gives the device "Office" and the driver "winspool".
    const std::string profile = gdi::GetDefaultPrinterProfile();
    const size_t first = profile.find(',');
    const std::string d = profile.substr(0, first);
    std::string r;
    // Without a second comma the count wraps to a huge number, and substr simply takes the rest of
    // the text.
    if (first != std::string::npos)
        r = profile.substr(first + 1, profile.find(',', first + 1) - first - 1);
    device.FromCString(d.c_str(), kCharSetUtf8);
    driver.FromCString(r.c_str(), kCharSetUtf8);
}

// Rebuilds the session around the system's default printer. When there is none, or it does not
// open, fDevMode stays null: the dialogs then refuse to run, and the root's plain defaults apply.
void VPrintSession::ResetToDefaults()
{
    fDevMode.reset();
    fDevNames.clear();
    fDriverSettingsNewer = false;
    fDeviceName.clear();
    fDriverName.clear();
    VStr<255> device, driver;
    GetDefaultPrinterNames(device, driver);
    const std::string name = VPath::Utf8Of(device);
    gdi::HANDLE printer = nullptr;
    if (!name.empty() && gdi::OpenPrinterA(name.c_str(), &printer, nullptr)) {
        fDeviceName = name;
        fDriverName = VPath::Utf8Of(driver);
        if (fDriverName.empty())
            fDriverName = gdi::kPrinterDriver;
        // Called with mode 0 the function changes nothing and answers the size the driver needs.
        // The second call fetches the default settings.
        const int32_t size = gdi::DocumentPropertiesA(0, printer, name.c_str(), nullptr, nullptr, 0);
        if (size >= kDevModeSize) {
            fDevMode = std::make_unique<gdi::DEVMODEA>();
            if (gdi::DocumentPropertiesA(0, printer, name.c_str(), fDevMode.get(), nullptr, gdi::DM_OUT_BUFFER)
                == gdi::IDOK)
                fDriverSettingsNewer = true;
            else
                fDevMode.reset();
        }
        gdi::ClosePrinter(printer);
        const std::string profile = gdi::GetDefaultPrinterProfile();
        // The port is everything after the second comma. If there is no second comma, the port is
        // passed as an empty text.
        const size_t second = profile.find(',', profile.find(',') + 1);
        fDevNames = gdi::MakeDevNames(fDriverName, fDeviceName,
            second == std::string::npos ? std::string() : profile.substr(second + 1));
    }
    VPrintSession_Root::ResetToDefaults();
}

// Works out the paper in document units from the paper code, the orientation and the scale. A
// paper of 21000 by 29700 turned to landscape is 29700 by 21000, and at 50 percent it becomes
// 59400 by 42000.
void VPrintSession::PaperFromDriver()
{
    int32_t w = 0, h = 0;
    if (fPaperCode >= 1 && fPaperCode <= 68)
        PaperSizeOfCode(fPaperCode, &w, &h);
    if ((w <= 0 || h <= 0) && fDevMode) {
        // The DEVMODE measures paper in tenths of a millimetre, the session in hundredths.
        w = fDevMode->dmPaperWidth * 10;
        h = fDevMode->dmPaperLength * 10;
    }
    if (fLandscape)
        std::swap(w, h);
    if (fScale != 100 && fScale > 0) {
        w = Times(w, 100.0 / fScale);
        h = Times(h, 100.0 / fScale);
    }
    fPaperWidth = w;
    fPaperHeight = h;
}

// The opposite direction to reading in Synchronise. It needs a non-null fDevMode, which its
// callers test. The dmFields bits tell the driver which members count, so each value is set along
// with its bit.
void VPrintSession::WriteSettingsToDevMode(bool withCopies)
{
    gdi::DEVMODEA& m = *fDevMode;
    if (withCopies) {
        m.dmCopies = int16_t(std::clamp(fCopies, 1, 9999));
        m.dmFields |= gdi::DM_COPIES;
    }
    m.dmOrientation = fLandscape ? gdi::DMORIENT_LANDSCAPE : gdi::DMORIENT_PORTRAIT;
    m.dmScale = fScale;
    m.dmPaperSize = fPaperCode;
    m.dmFields |= gdi::DM_ORIENTATION | gdi::DM_SCALE | gdi::DM_PAPERSIZE;
    if (fPaperCode == 0) {
        // The driver keeps the physical paper, portrait, in tenths of a millimetre.
        int32_t w = fPaperWidth, h = fPaperHeight;
        if (fLandscape)
            std::swap(w, h);
        // Dividing by 1000 undoes the scale percentage (100) and turns hundredths into tenths of a
        // millimetre (10): 42000 at 50 percent gives 2100, that is 210 mm. The clamp keeps the
        // result within the 16-bit member.
        m.dmPaperWidth = int16_t(std::clamp<int64_t>(int64_t(w) * fScale / 1000, 0, INT16_MAX));
        m.dmPaperLength = int16_t(std::clamp<int64_t>(int64_t(h) * fScale / 1000, 0, INT16_MAX));
        m.dmFields |= gdi::DM_PAPERWIDTH | gdi::DM_PAPERLENGTH;
    }
}

// Passes the DEVMODE through the driver, which merges the requested values with its own and writes
// back a complete set. If the printer does not open, the DEVMODE stays as it was.
void VPrintSession::MergeWithDriver()
{
    gdi::HANDLE printer = nullptr;
    // The name is a fixed array that may be filled to its last byte without a terminator, hence
    // the bounded length.
    const std::string name(fDevMode->dmDeviceName, strnlen(fDevMode->dmDeviceName, sizeof fDevMode->dmDeviceName));
    if (!gdi::OpenPrinterA(name.c_str(), &printer, nullptr))
        return;
    // The input is a copy because the driver writes its answer into fDevMode itself.
    gdi::DEVMODEA in = *fDevMode;
    gdi::DocumentPropertiesA(VSystem::GetMainWindow(), printer, name.c_str(), fDevMode.get(), &in,
        gdi::DM_IN_BUFFER | gdi::DM_OUT_BUFFER);
    gdi::ClosePrinter(printer);
}

// Copies settings in the direction fDriverSettingsNewer names, then drops the information context
// and lets the root clamp the margins. Without a DEVMODE only those last steps happen.
void VPrintSession::Synchronise()
{
    if (fDevMode) {
        gdi::DEVMODEA& m = *fDevMode;
        if (fDriverSettingsNewer) {
            const std::string device = DeviceName();
            fCopies = m.dmCopies;
            // Created with the DEVMODE itself, so the sizes reported below belong to the chosen
            // paper and orientation. If it cannot be created, the resolutions and hardware margins
            // keep their former values.
            gdi::HDC ic = gdi::CreateICA(gdi::kPrinterDriver, device.c_str(), nullptr, &m);
            fLandscape = m.dmOrientation == gdi::DMORIENT_LANDSCAPE;
            fPaperCode = m.dmPaperSize;
            fScale = (m.dmFields & gdi::DM_SCALE) && m.dmScale > 0 ? m.dmScale : int16_t(100);
            // Must come before the right and bottom hardware margins, which are what remains of
            // the paper size.
            PaperFromDriver();
            if (ic) {
                fHorizontalResolution = int16_t(gdi::GetDeviceCaps(ic, gdi::LOGPIXELSX));
                fVerticalResolution = int16_t(gdi::GetDeviceCaps(ic, gdi::LOGPIXELSY));
                // A reported resolution of 0 would otherwise divide by zero.
                const int32_t hres = std::max<int32_t>(fHorizontalResolution, 1);
                const int32_t vres = std::max<int32_t>(fVerticalResolution, 1);
                const int32_t printableWidth = int32_t(int64_t(gdi::GetDeviceCaps(ic, gdi::HORZRES)) * 2540 / hres);
                const int32_t printableHeight = int32_t(int64_t(gdi::GetDeviceCaps(ic, gdi::VERTRES)) * 2540 / vres);
                // Device dots become hundredths of a millimetre, 2540 to the inch: at 600 dots per
                // inch an offset of 100 gives 423. With a printable width of 4760 dots (20150) on
                // paper 21000 wide at 100 percent, the right margin is 21000 - 20150 - 423 = 427.
                fHardwareLeft = int32_t(int64_t(gdi::GetDeviceCaps(ic, gdi::PHYSICALOFFSETX)) * 2540 / hres);
                fHardwareRight = fPaperWidth - printableWidth - fHardwareLeft;
                fHardwareTop = int32_t(int64_t(gdi::GetDeviceCaps(ic, gdi::PHYSICALOFFSETY)) * 2540 / vres);
                fHardwareBottom = fPaperHeight - fHardwareTop - printableHeight;
                gdi::DeleteDC(ic);
            }
        } else if (AcquirePrinter(false)) {
            WriteSettingsToDevMode(false);
            MergeWithDriver();
            ReleasePrinter();
        }
    }
    // The context was made from the earlier DEVMODE; GetInformationContext makes a new one when it
    // is next asked for.
    DeleteInformationContext();
    SynchroniseRoot();
}

void VPrintSession::AcceptDriverSettings()
{
    fDriverSettingsNewer = true;
    Synchronise();
}

void VPrintSession::SetLandscape(bool landscape)
{
    fDriverSettingsNewer = false;
    if (landscape == IsLandscape())
        return;
    fLandscape = landscape;
    if (fDevMode) {
        fDevMode->dmFields |= gdi::DM_ORIENTATION;
        fDevMode->dmOrientation = landscape ? gdi::DMORIENT_LANDSCAPE : gdi::DMORIENT_PORTRAIT;
    }
    // Works the size out again from the paper code or the DEVMODE instead of swapping the present
    // fields; fLandscape must already hold the new value.
    PaperFromDriver();
}

void VPrintSession::SetScale(int16_t scale)
{
    if (scale <= 0 || scale == fScale)
        return;
    if (fDevMode) {
        fDevMode->dmScale = scale;
        fDevMode->dmFields |= gdi::DM_SCALE;
    }
    // The root converts the lengths and sets fScale itself. Setting fScale here first would make
    // the root see no change and return before converting anything.
    VPrintSession_Root::SetScale(scale);
}

// The member counts only when its dmFields bit is set; otherwise the automatic source is reported.
int16_t VPrintSession::GetPaperSource() const
{
    return fDevMode && (fDevMode->dmFields & gdi::DM_DEFAULTSOURCE) ? fDevMode->dmDefaultSource
                                                                   : int16_t(gdi::DMBIN_AUTO);
}

void VPrintSession::SetPaperSource(int16_t source)
{
    fDriverSettingsNewer = false;
    // Sources outside 1 to 15 are ignored, though the flag has been cleared by then.
    if (source < 1 || source > 15 || !fDevMode)
        return;
    fDevMode->dmDefaultSource = source;
    fDevMode->dmFields |= gdi::DM_DEFAULTSOURCE;
}

// Answers -1 when the driver names no colour mode or one other than the two known values.
int16_t VPrintSession::GetColorMode() const
{
    if (!fDevMode || !(fDevMode->dmFields & gdi::DM_COLOR))
        return -1;
    const int16_t c = fDevMode->dmColor;
    return c == gdi::DMCOLOR_MONOCHROME || c == gdi::DMCOLOR_COLOR ? c : int16_t(-1);
}

void VPrintSession::SetColorMode(int16_t mode)
{
    fDriverSettingsNewer = false;
    if (!fDevMode)
        return;
    fDevMode->dmColor = mode;
    fDevMode->dmFields |= gdi::DM_COLOR;
}

void VPrintSession::SetDuplex(int16_t duplex)
{
    fDriverSettingsNewer = false;
    if (!fDevMode)
        return;
    fDevMode->dmDuplex = duplex;
    fDevMode->dmFields |= gdi::DM_DUPLEX;
}

int16_t VPrintSession::GetDuplex() const
{
    return fDevMode && (fDevMode->dmFields & gdi::DM_DUPLEX) ? fDevMode->dmDuplex : int16_t(-1);
}

// Handles the Windows chunk itself, merging it into fDevMode instead of keeping the bytes as a
// record, and leaves other tags to the root.
int32_t VPrintSession::ReadChunk(VStream* stream, OSType tag, int32_t version)
{
    if (tag != kPrintWindowsChunk)
        return VPrintSession_Root::ReadChunk(stream, tag, version);
    // A length the second form of version 1 repeats, byte-reversed when it was written
    // in the other order.
    auto secondLength = [&](int32_t& length) {
        if (stream->ReadLong(length) != 0)
            return false;
        // A length that does not fit in 24 bits is taken to be reversed: 0x94000000 becomes 0x94,
        // that is 148. The unsigned comparison catches negative values too.
        if (uint32_t(length) > 0xFFFFFF)
            length = int32_t(TbByteSwap32(uint32_t(length)));
        return true;
    };
    int32_t length = 0;
    // In version 1 the repeated length replaces the first one; other versions carry a single
    // length.
    if (stream->ReadLong(length) != 0 || (version == 1 && !secondLength(length)))
        return kPrintNotSettings;
    std::vector<uint8_t> bytes;
    if (int32_t e = ReadRecordBytes(stream, length, bytes))
        return e;
    // Too short for a DEVMODE: the default printer's settings are used, and the chunk still counts
    // as read.
    if (length < kDevModeSize) {
        ResetToDefaults();
    } else {
        gdi::DEVMODEA stored;
        std::memcpy(&stored, bytes.data(), sizeof stored);
        if (fDevMode && AcquirePrinter(false)) {
            // Only what both the printer and the stored settings hold.
            stored.dmFields &= fDevMode->dmFields;
            gdi::MergeDevModeFields(*fDevMode, stored);
            MergeWithDriver();
            ReleasePrinter();
        }
        // Takes the merged DEVMODE into the session's fields and marks the driver's settings as
        // newer, which is what ReadFromStream later accepts as confirmation.
        AcceptDriverSettings();
    }
    // Version 1 follows the DEVMODE with another block. Its bytes are not used, but they must be
    // consumed for the next tag to be found.
    if (version == 1) {
        int32_t trailing = 0;
        if (!secondLength(trailing) || ReadRecordBytes(stream, trailing, bytes) != 0)
            return kPrintNotSettings;
    }
    return 0;
}

int32_t VPrintSession::WriteChunks(VStream* stream)
{
    VPrintSession_Root::WriteChunks(stream);
    if (fDevMode) {
        stream->PutLong(int32_t(kPrintWindowsChunk));
        // One length only, the form ReadChunk expects for versions other than 1.
        stream->PutLong(kDevModeSize);
        stream->PutBytes(fDevMode.get(), kDevModeSize);
    }
    return stream->GetError();
}

bool VPrintSession::PageSetupDialog(VView*)
{
    // The acquisition is tested last, so the refusals before it have nothing to release.
    if (fPrinting || !fDevMode || !AcquirePrinter(true))
        return false;
    gdi::DEVMODEA& m = *fDevMode;
    gdi::PAGESETUPDLG d;
    d.hwndOwner = VSystem::GetMainWindow();
    d.devMode = &m;
    d.devNames = &fDevNames;
    d.flags = gdi::PSD_MARGINS | gdi::PSD_INHUNDREDTHSOFMILLIMETERS;
    // The dialog works with lengths on the paper, so document units are multiplied by the scale on
    // the way in and divided by it on the way out.
    const double k = fScale != 100 ? fScale * 0.01 : 1.0;
    d.ptPaperSize = gdi::POINT { Times(fPaperWidth, k), Times(fPaperHeight, k) };
    d.rtMargin = gdi::RECT { Times(fMarginLeft, k), Times(fMarginTop, k), Times(fMarginRight, k), Times(fMarginBottom, k) };
    WriteSettingsToDevMode(false);
    const bool accepted = gdi::PageSetupDlgA(&d);
    if (accepted) {
        // Uses the scale the dialog left in the DEVMODE, not fScale, because the user may have
        // changed it. At 50 percent back is 2, so a margin of 1000 on paper is stored as 2000.
        const double back = (m.dmFields & gdi::DM_SCALE) && m.dmScale > 0 ? 100.0 / m.dmScale : 1.0;
        if (m.dmPaperSize == 0 || m.dmPaperSize > 68) {
            // The dialog's paper is the physical one, as the page lies.
            int32_t w = d.ptPaperSize.x, h = d.ptPaperSize.y;
            if (m.dmOrientation == gdi::DMORIENT_LANDSCAPE)
                std::swap(w, h);
            // Hundredths become tenths of a millimetre: a landscape sheet of 29700 by 21000 is
            // swapped to portrait and stored as 2100 by 2970. The lower bound of 1 keeps
            // PaperFromDriver from seeing an empty size.
            m.dmPaperWidth = int16_t(std::clamp(w / 10, 1, int32_t(INT16_MAX)));
            m.dmPaperLength = int16_t(std::clamp(h / 10, 1, int32_t(INT16_MAX)));
            m.dmFields |= gdi::DM_PAPERWIDTH | gdi::DM_PAPERLENGTH;
        }
        fMarginLeft = Times(d.rtMargin.left, back);
        fMarginTop = Times(d.rtMargin.top, back);
        fMarginRight = Times(d.rtMargin.right, back);
        fMarginBottom = Times(d.rtMargin.bottom, back);
        fDeviceName = gdi::DevNamesDevice(fDevNames).empty() ? fDeviceName : gdi::DevNamesDevice(fDevNames);
        // Comes after the margins are stored, so that they are clamped against the hardware
        // margins of the newly chosen paper.
        AcceptDriverSettings();
    }
    ReleasePrinter();
    return accepted;
}

bool VPrintSession::PrintDialog(VView* view)
{
    if (fPrinting || !fDevMode || !AcquirePrinter(true))
        return false;
    gdi::PRINTDLG d;
    d.hwndOwner = view && view->GetHWND() ? view->GetHWND() : VSystem::GetMainWindow();
    d.devMode = fDevMode.get();
    d.devNames = &fDevNames;
    d.flags = gdi::PD_RETURNDC | gdi::PD_USEDEVMODECOPIESANDCOLLATE | gdi::PD_NOSELECTION;
    if (fLastPage != -1 || fFirstPage != 1)
        d.flags |= gdi::PD_PAGENUMS;
    if (fDestinationKind == kPrintToFile)
        d.flags |= gdi::PD_PRINTTOFILE;
    // As a 16-bit number -1 becomes 65535, so an unset limit never wins the minimum: with no last
    // page and a highest page of 12, the range ends at 12.
    uint16_t to = std::min(uint16_t(fLastPage), uint16_t(fMaxPage));
    const uint16_t from = std::min(uint16_t(fFirstPage), to);
    // Neither limit is known, so the dialog opens with a range of one page instead of ending at
    // 65535.
    if (to == 0xFFFF)
        to = from;
    d.nFromPage = from;
    d.nToPage = to;
    d.nMinPage = 1;
    d.nMaxPage = uint16_t(fMaxPage);
    d.nCopies = uint16_t(std::clamp(fCopies, 1, 0xFFFF));
    // The copies go into the DEVMODE because the dialog is told to use that member;
    // AcceptDriverSettings reads the answer back from there.
    WriteSettingsToDevMode(true);
    EngineNotePrintDialog();
    const bool accepted = gdi::PrintDlgA(&d);
    if (accepted) {
        fDeviceName = gdi::DevNamesDevice(fDevNames).empty() ? fDeviceName : gdi::DevNamesDevice(fDevNames);
        AcceptDriverSettings();
        fFirstPage = d.nFromPage;
        // Without a chosen page range the last page returns to -1, which prints to the end.
        fLastPage = (d.flags & gdi::PD_PAGENUMS) ? int32_t(d.nToPage) : -1;
        if (!(d.flags & gdi::PD_PRINTTOFILE))
            fDestinationKind = kPrintToPrinter;
        if (fPrinterDC)
            gdi::DeleteDC(fPrinterDC);
        // The session now owns the context the dialog returned. StartJob uses it instead of
        // creating one, and EndJob deletes it.
        fPrinterDC = d.hDC;
    }
    ReleasePrinter();
    return accepted;
}

// A printer's origin is the corner of its printable area, so the painter's origin is moved back by
// the unprintable offset to count from the paper's edge. With 100 dots and a zoom of 6.25 the
// shift is -16. It needs both the painter and the device context.
void VPrintSession::PreparePainter()
{
    fPainter->SetZoom(fZoomX, fZoomY);
    fPainter->PushOrigin(int32_t(-gdi::GetDeviceCaps(fPrinterDC, gdi::PHYSICALOFFSETX) / fZoomX),
        int32_t(-gdi::GetDeviceCaps(fPrinterDC, gdi::PHYSICALOFFSETY) / fZoomY));
}

// On success the printer stays acquired until EndJob, and the painter returned belongs to the
// session. Every failure after the acquisition releases it before the error is shown.
VPrinterPainter* VPrintSession::StartJob(const VString& documentName)
{
    if (fPrinting) {
        fJobError = "a job is already printing";
        return nullptr;
    }
    if (!AcquirePrinter(true)) {
        fJobError = "the printer belongs to another process";
        return nullptr;
    }
    // Kept in a local because the document information below points into its characters.
    const std::string path = VPath::Utf8Of(fDestinationPath);
    if (fDestinationKind == kPrintToFile && path.empty()) {
        ReleasePrinter();
        KeepJobError("no file was named to print to");
        return nullptr;
    }
    if (!fPrinterDC) {
        fPrinterDC = gdi::CreateDCA(fDriverName.empty() ? gdi::kPrinterDriver : fDriverName.c_str(),
            DeviceName().c_str(), nullptr, fDevMode.get());
        if (!fPrinterDC) {
            ReleasePrinter();
            KeepJobError("the printer " + DeviceName() + " is not there");
            return nullptr;
        }
    }
    char name[251];
    documentName.ToCString(name, sizeof name, kCharSetAnsi);
    gdi::DOCINFOA info;
    info.lpszDocName = name;
    info.lpszOutput = fDestinationKind == kPrintToFile ? path.c_str() : nullptr;
    // The first page is opened only if the document starts. Failure of either step aborts the
    // document and drops the context, so the next attempt creates a new one.
    if (gdi::StartDocA(fPrinterDC, &info) <= 0 || gdi::StartPage(fPrinterDC) <= 0) {
        // The error text has to be fetched while the context still exists.
        const std::string why = gdi::GetPrinterError(fPrinterDC);
        gdi::AbortDoc(fPrinterDC);
        gdi::DeleteDC(fPrinterDC);
        fPrinterDC = nullptr;
        ReleasePrinter();
        KeepJobError(why.empty() ? "the printer cannot start the document" : why);
        return nullptr;
    }
    fJobError.clear();
    fDocumentName.FromString(documentName);
    gdi::SetViewportOrgEx(fPrinterDC, 0, 0, nullptr);
    const double screen = ScreenResolution();
    // Device dots per screen pixel: 600 over 96 gives 6.25, so drawing made for the screen keeps
    // its size on paper.
    fZoomX = gdi::GetDeviceCaps(fPrinterDC, gdi::LOGPIXELSX) / screen;
    fZoomY = gdi::GetDeviceCaps(fPrinterDC, gdi::LOGPIXELSY) / screen;
    fPrinting = true;
    fPageOpen = true;
    // Both ends count: pages 3 to 5 are 5 - 3 + 1 = 3 pages.
    fPagesToPrint = fLastPage == -1 ? kUnlimitedPages : fLastPage - fFirstPage + 1;
    fCurrentPage = 1;
    fPainter = new VPrinterPainter(fPrinterDC, fZoomX, fZoomY);
    PreparePainter();
    return fPainter;
}

// Closes the present page and opens the next, unless the last wanted page is done. With three
// pages to print, the third call answers true but leaves no page open and the painter without a
// device.
bool VPrintSession::NextPage()
{
    if (!fPrinting || fOwnership <= 0 || !fPrinterDC || !fPainter)
        return false;
    // Takes over the painter's present zoom, so that PreparePainter applies it again on the new
    // page.
    fPainter->GetZoom(&fZoomX, &fZoomY);
    fPainter->SetDevice(nullptr);
    const bool ended = gdi::EndPage(fPrinterDC) > 0;
    fPageOpen = false;
    ++fCurrentPage;
    if (!ended || (fPagesToPrint != kUnlimitedPages && fCurrentPage > fPagesToPrint))
        return ended;
    if (gdi::StartPage(fPrinterDC) <= 0)
        return false;
    fPageOpen = true;
    gdi::SetViewportOrgEx(fPrinterDC, 0, 0, nullptr);
    fPainter->SetDevice(fPrinterDC);
    PreparePainter();
    return true;
}

bool VPrintSession::EndJob()
{
    if (!fPrinting || fOwnership <= 0 || !fPrinterDC || !fPainter)
        return false;
    fPainter->SetDevice(nullptr);
    // After the last wanted page NextPage has already closed it, so a second EndPage must not
    // follow.
    if (fPageOpen)
        gdi::EndPage(fPrinterDC);
    fPageOpen = false;
    fPagesToPrint = fCurrentPage = 0;
    fPrinting = false;
    const bool written = gdi::EndDoc(fPrinterDC) > 0;
    // The error and the output file name are read from the context, so both come before it is
    // deleted.
    const std::string why = gdi::GetPrinterError(fPrinterDC);
    fLastOutputFile = gdi::GetPrinterOutputFile(fPrinterDC);
    delete fPainter;
    fPainter = nullptr;
    gdi::DeleteDC(fPrinterDC);
    fPrinterDC = nullptr;
    ReleasePrinter();
    if (!written)
        KeepJobError(why.empty() ? "the document could not be written" : why);
    else
        fJobError.clear();
    return written;
}

// Made on first request and kept until Synchronise or the destructor deletes it. The session owns
// it, so callers should ask again instead of keeping the handle. Without a DEVMODE the answer is
// null.
gdi::HDC VPrintSession::GetInformationContext()
{
    if (!fInformationDC && fDevMode) {
        fInformationDC = gdi::CreateICA(fDriverName.empty() ? gdi::kPrinterDriver : fDriverName.c_str(),
            DeviceName().c_str(), nullptr, fDevMode.get());
        if (fInformationDC)
            gdi::SelectObject(fInformationDC, gdi::GetStockObject(gdi::SYSTEM_FONT));
    }
    return fInformationDC;
}

// Answers true when the context passes to a different painter, and false when the same one asks
// again.
bool VPrintSession::SetInformationContextUser(VPainter* painter)
{
    if (painter == fInformationUser)
        return false;
    fInformationUser = painter;
    return true;
}

void VPrintSession::DeleteInformationContext()
{
    if (fInformationDC)
        gdi::DeleteDC(fInformationDC);
    fInformationDC = nullptr;
}
