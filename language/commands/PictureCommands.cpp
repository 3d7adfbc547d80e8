/*
 * Carries out the language commands that handle pictures: compressing and measuring them, reading
 * and writing them as documents, files and blobs, making thumbnails, and moving them through the
 * clipboard and the structure's library. InstallPictureCommands ties command numbers to bodies,
 * which read their parameters, work on copies of the bytes and store the result back into a
 * parameter. A picture value is a toolbox picture followed by a six-byte trailer, so the bodies
 * strip it before coding or exporting, and StorePicture puts one back. Failure shows as a raised
 * error, or as OK left false. The library bodies share one index resource that must agree with the
 * stored pictures.
 */
#include "language/commands/PictureCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/commands/FileCommands.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/PictureServices.h"
#include "framework/files/VFile.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VQuickTime.h"
#include "storage/CPseudoResManager.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/drawing/GifWriter.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Numbers 97 to 111 are what RaiseLanguageError raises; the negative codes go with them to tell
// the cause. Number 97 also covers failures of 355 and 359 that have nothing to do with an absent
// library, so there the code is what separates the cases.
constexpr int16_t kErrNoPictureLibrary = 97;
constexpr int16_t kErrReadPictureDocument = 98;
constexpr int16_t kErrWritePictureDocument = 99;
constexpr int16_t kErrBlobMemory = 105;
constexpr int16_t kErrPictureMemory = 111;
constexpr int16_t kCodeNoPictureLibrary = -9955;
constexpr int16_t kCodeNoMemory = -108;
constexpr int16_t kCodeNoFile = -43;
constexpr int32_t kTrailer = 6;
// A 2-byte field and the 8-byte frame behind it: the least that PictureHolds needs before it can
// read the frame at offset 2.
constexpr int32_t kPictHeader = 10;
constexpr int32_t kPictFileHeader = 512;
constexpr ResType kPictType = "PICT"_os;
constexpr ResType kIndexType = "PIC#"_os;
constexpr int16_t kIndexId = 128;
// A length byte, up to 31 name bytes, and a 2-byte id at offset 32. The index opens with a 2-byte
// count, so three entries take 2 + 3 * 34 = 104 bytes.
constexpr int32_t kEntrySize = 34;
constexpr int32_t kEntryNameLength = 31;
// One less than an entry can hold, so two names that differ just in their 31st character count as
// the same in a lookup.
constexpr int32_t kLibraryNameCompare = 30;

// The codes the picture-file commands know, in their table's order.
constexpr OSType kCompressors[] = { "rpza"_os, "jpeg"_os, "rle "_os, "raw "_os, "smc "_os, "cvid"_os };

bool LibraryRuns() { return GetQuickTimeVersion() != 0; }

// The string carries its length in s[0], so the text starts at s[1]. The caller must have checked
// that the length is at least 4.
OSType TypeOfText(const uint8_t* s)
{
    return OSType(s[1]) << 24 | OSType(s[2]) << 16 | OSType(s[3]) << 8 | OSType(s[4]);
}

// The table's code, the code lower-cased when that is one, else the code as given.
OSType LookUpCompressor(OSType code)
{
    if (std::find(std::begin(kCompressors), std::end(kCompressors), code) != std::end(kCompressors))
        return code;
    // ASCII capitals are lowered byte by byte, so 'JPEG' becomes 'jpeg' and the space in 'RLE '
    // stays. The lowered code is used only if the table has it.
    OSType lower = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t c = uint8_t(code >> shift);
        lower |= OSType(c >= 'A' && c <= 'Z' ? c + 32 : c) << shift;
    }
    if (std::find(std::begin(kCompressors), std::end(kCompressors), lower) != std::end(kCompressors))
        return lower;
    return code;
}

// Copies the contents, so the caller may dispose of the handle, or clear the value that owns it,
// straight afterwards. A null handle gives an empty vector.
std::vector<uint8_t> Bytes(Handle h)
{
    if (h == nullptr || *h == nullptr)
        return {};
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(*h),
        reinterpret_cast<const uint8_t*>(*h) + TbHandleGetSize(h));
}

// The caller owns the new handle. Null means that the total passes INT32_MAX or that memory is
// short. With size 0 nothing is copied, so bytes may then be null.
Handle HandleOf(const uint8_t* bytes, size_t size, size_t extraZeros = 0)
{
    if (size + extraZeros > size_t(INT32_MAX))
        return nullptr;
    Handle h = TbHandleNewZeroed(int32_t(size + extraZeros));
    if (h != nullptr && size > 0)
        std::memcpy(*h, bytes, size);
    return h;
}

// The picture parameter's bytes (trailer included); false when it is no picture (error
// 64 raised when `mustBe`).
bool PictureParam(CommandCall& call, int16_t n, std::vector<uint8_t>& bytes, bool mustBe = false)
{
    // The value may own the block behind h, so the bytes are copied out before ClearValue, and h
    // is not touched after it.
    LanguageValueRecord value = MakeUndefined();
    Handle h = GetPictureParamHandle(call, n, value);
    const bool isPicture = value.type == kLvPicture;
    bytes = isPicture ? Bytes(h) : std::vector<uint8_t>();
    ClearValue(value);
    // An error already pending is kept rather than replaced. Without `mustBe`, something that is
    // not a picture gives empty bytes and no error, which 356 and 457 report as zeros.
    if (!isPicture && mustBe && !CommandErrorPending())
        ThrowCommandError(kErrWrongObjectKind);
    return isPicture && !CommandErrorPending();
}

// A toolbox picture handle of a value's bytes without the trailer (null when nothing
// is left or memory is short).
Handle WithoutTrailer(const std::vector<uint8_t>& value)
{
    // Six bytes or fewer give null, while seven leave a one-byte picture. Callers that go on to
    // read the frame therefore need PictureHolds as well.
    if (int32_t(value.size()) <= kTrailer)
        return nullptr;
    return HandleOf(value.data(), value.size() - kTrailer);
}

// A toolbox picture holds at least its header, and a frame that is not inverted.
bool PictureHolds(const uint8_t* p, size_t size)
{
    if (size < size_t(kPictHeader))
        return false;
    // The frame is top, left, bottom, right in the machine's byte order. Equal edges pass, so { 0,
    // 0, 0, 0 } is accepted; { 10, 0, 5, 20 } is refused because its bottom 5 lies above its top
    // 10.
    int16_t frame[4];
    std::memcpy(frame, p + 2, 8);
    return frame[2] >= frame[0] && frame[3] >= frame[1];
}

// Stores the toolbox picture (the handle is consumed) with a trailer into parameter n.
void StorePicture(CommandCall& call, int16_t n, Handle picture, const uint8_t* trailer = nullptr)
{
    // A null picture is accepted and stores a value that is nothing but the trailer.
    const int32_t size = picture != nullptr ? TbHandleGetSize(picture) : 0;
    Handle value = TbHandleNewZeroed(size + kTrailer);
    if (value == nullptr) {
        if (picture != nullptr)
            TbHandleDispose(picture);
        // The picture has been freed on this path too, so a caller must not dispose of it after a
        // failure. Callers that go on to set OK ask CommandErrorPending first.
        RaiseLanguageError(kErrPictureMemory, kCodeNoMemory);
        return;
    }
    if (size > 0)
        std::memcpy(*value, *picture, size_t(size));
    // Without a trailer argument the six bytes stay zero from the allocation. 355 passes the old
    // trailer, so it survives the compression.
    if (trailer != nullptr)
        std::memcpy(*value + size, trailer, kTrailer);
    if (picture != nullptr)
        TbHandleDispose(picture);
    SetPictureParamHandle(call, n, value);
}

// The handle has zero bytes, without the trailer that StorePicture adds even to a null picture.
void StoreEmptyPicture(CommandCall& call, int16_t n) { SetPictureParamHandle(call, n, TbHandleNew(0)); }

// Stores the bytes into blob parameter n (a new blob when it held none).
bool StoreBlobParam(CommandCall& call, int16_t n, const uint8_t* bytes, size_t size)
{
    // Size 0 makes an empty handle, so storing an empty blob counts as a success. Callers that
    // need content test for it themselves.
    Handle h = HandleOf(bytes, size);
    if (h == nullptr) {
        RaiseLanguageError(kErrBlobMemory, kCodeNoMemory);
        return false;
    }
    SetBlobParamHandle(call, n, h);
    return !CommandErrorPending();
}

// Unlike PictureParam, this raises the wrong-kind error unasked, so a caller can return on false
// without reporting anything.
bool BlobParam(CommandCall& call, int16_t n, std::vector<uint8_t>& bytes)
{
    LanguageValueRecord value = MakeUndefined();
    Handle h = GetBlobParamHandle(call, n, value);
    const bool isBlob = value.type == kLvBlob;
    bytes = isBlob ? Bytes(h) : std::vector<uint8_t>();
    ClearValue(value);
    if (!isBlob && !CommandErrorPending())
        ThrowCommandError(kErrWrongObjectKind);
    return isBlob && !CommandErrorPending();
}

// A 4-character type parameter; false (nothing raised) when it is not 4 characters.
bool TypeParam(CommandCall& call, int16_t n, OSType* type, bool exactly = false)
{
    // Longer text is accepted and its first four characters count: 'GIFfx' is read as 'GIFf',
    // unless `exactly` is set. On false, *type is left untouched.
    uint8_t s[256] = {};
    GetStringParam(call, n, s);
    if (CommandErrorPending() || s[0] < 4 || (exactly && s[0] != 4))
        return false;
    *type = TypeOfText(s);
    return true;
}

void SetDocument(const std::string& native)
{
    // An empty path, or one that cannot be turned into a toolbox name, clears the document
    // variable instead of leaving an earlier file's name in it.
    uint8_t s[256] = {};
    if (!native.empty() && TbFileNameFromUtf8(native.c_str(), s) != noErr)
        s[0] = 0;
    SetDocumentVariable(s);
}

// --- Conversions ---------------------------------------------------------------------

// The picture through a codec: 'jpeg' its pixels through the JPEG coder at the
// quality (0 to 1023, the codecs' scale), 'raw ' its pixels as they are. Null with the
// code for a codec the library has not.
Handle CompressThroughCodec(Handle picture, OSType codec, int32_t quality, int16_t* code)
{
    *code = 0;
    OSType format = 0;
    if (codec == "jpeg"_os)
        format = "JPEG"_os;
    else if (codec == "raw "_os)
        format = "PNGf"_os;
    // Codes such as 'rpza' and 'cvid' are in the table above but have no format here, so they end
    // with kPictureNoCodec. So does the 0 that 357 and 359 pass for a codec text of fewer than
    // four characters.
    if (format == 0) {
        *code = kPictureNoCodec;
        return nullptr;
    }
    // Maps the codec scale onto 1 to 100 in whole numbers: 0 gives 1, 512 gives 1 + 50688 / 1023 =
    // 50, and 1023 gives 100. The clamp handles values off the scale: 2000 works out at 194 and
    // becomes 100.
    const int jpegQuality = int(std::clamp<int32_t>(1 + quality * 99 / 1023, 1, 100));
    Handle encoded = ExportPicture(picture, format, jpegQuality);
    // The encoded data is imported again at once, because a picture value has to hold a toolbox
    // picture. The encoded handle is a temporary; the caller still owns `picture` and must free
    // it.
    Handle converted = encoded != nullptr ? ImportPictureFromHandle(encoded) : nullptr;
    if (encoded != nullptr)
        TbHandleDispose(encoded);
    if (converted == nullptr)
        *code = kPictureBadArgument;
    return converted;
}

// 355.
void CompressPictureBody(CommandCall& call)
{
    if (!LibraryRuns() || call.count != 3) {
        RaiseLanguageError(kErrNoPictureLibrary, kCodeNoPictureLibrary);
        return;
    }
    std::vector<uint8_t> value;
    if (!PictureParam(call, 1, value, true))
        return;
    OSType codec = 0;
    const bool typed = TypeParam(call, 2, &codec);
    const int32_t quality = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    if (codec == "JPEG"_os)
        codec = "jpeg"_os;
    // The trailer is saved here because the codec is handed the picture without it, and what comes
    // back has none.
    uint8_t trailer[kTrailer] = {};
    if (value.size() >= size_t(kTrailer))
        std::memcpy(trailer, value.data() + value.size() - kTrailer, kTrailer);
    Handle picture = WithoutTrailer(value);
    int16_t code = kPictureBadArgument;
    // The preset kPictureBadArgument remains the reported cause when the codec is not called, that
    // is for an empty picture or a type text that is too short. Once called, the codec sets its
    // own code.
    Handle compressed = typed && picture != nullptr ? CompressThroughCodec(picture, codec, quality, &code) : nullptr;
    if (picture != nullptr)
        TbHandleDispose(picture);
    if (compressed == nullptr) {
        RaiseLanguageError(kErrNoPictureLibrary, code != 0 ? code : int16_t(kPictureNoCodec));
        return;
    }
    StorePicture(call, 1, compressed, trailer);
}

// 356.
void PictureSizeBody(CommandCall& call)
{
    std::vector<uint8_t> value;
    // The result is ignored on purpose of the return value below: something that is not a picture
    // measures 0, while a picture's size includes its trailer.
    PictureParam(call, 1, value);
    SetLongResult(call, int32_t(value.size()));
}

// 457: the frame's size and the trailer's three words.
void PicturePropertiesBody(CommandCall& call)
{
    std::vector<uint8_t> value;
    PictureParam(call, 1, value);
    if (CommandErrorPending())
        return;
    int16_t frame[4] = {};
    int16_t trailer[3] = {};
    // A value with nothing in front of its trailer reports five zeros, whatever the trailer holds.
    // A refused frame gives zero width and height, but the trailer's words are still read.
    if (value.size() > size_t(kTrailer)) {
        const size_t picture = value.size() - kTrailer;
        if (PictureHolds(value.data(), picture))
            std::memcpy(frame, value.data() + 2, 8);
        const uint8_t* t = value.data() + picture;
        // The high byte comes first whatever the machine's order: the bytes 0x01 0x2C give 300.
        for (int i = 0; i < 3; ++i)
            trailer[i] = int16_t(t[2 * i] << 8 | t[2 * i + 1]);
    }
    // Width comes before height: the frame { 10, 20, 110, 220 } gives 220 - 20 = 200 and 110 - 10
    // = 100.
    const int32_t values[5] = { frame[3] - frame[1], frame[2] - frame[0], trailer[0], trailer[1], trailer[2] };
    // The values go to parameters 2 to 6. A call with fewer parameters gets the leading values,
    // and the first error ends the loop.
    for (int16_t i = 0; i < 5 && i + 2 <= call.count && !CommandErrorPending(); ++i)
        SetLongVarParam(call, int16_t(i + 2), values[i]);
}

// --- Documents -------------------------------------------------------------------------

bool ReadDocumentFrom(int16_t ref, int32_t from, std::vector<uint8_t>& bytes, OSErr* error)
{
    // Reads from offset `from` to the end of the document. With `from` at 512, a 512-byte document
    // gives empty bytes and no error, while a 500-byte one fails with eofErr.
    int32_t size = 0;
    *error = TbFileGetSize(ref, &size);
    if (*error == noErr && size < from)
        *error = eofErr;
    if (*error == noErr)
        *error = TbFileSetPosition(ref, 1, from);
    if (*error != noErr)
        return false;
    bytes.assign(size_t(size - from), 0);
    int32_t count = size - from;
    if (count > 0)
        *error = TbFileRead(ref, &count, bytes.data());
    // A short read is a failure too, since the rest of the buffer would still hold the zeros it
    // was filled with.
    if (*error == noErr && count != size - from)
        *error = eofErr;
    return *error == noErr;
}

// The length is set after the write, which cuts off what remains of longer old content: 900 bytes
// written over a 2000-byte document leave 900. If the write fails, the length is not set.
bool WriteDocument(int16_t ref, const std::vector<uint8_t>& bytes, OSErr* error)
{
    *error = TbFileSetPosition(ref, 1, 0);
    int32_t count = int32_t(bytes.size());
    if (*error == noErr)
        *error = TbFileWrite(ref, &count, bytes.data());
    if (*error == noErr)
        *error = TbFileSetSize(ref, int32_t(bytes.size()));
    return *error == noErr;
}

// A PICT file's bytes: the zero header, then the picture with its header big-endian.
std::vector<uint8_t> PictFileBytes(const uint8_t* picture, size_t size)
{
    // The header is swapped in this copy, so the caller's picture keeps its machine byte order.
    std::vector<uint8_t> bytes(size_t(kPictFileHeader), 0);
    bytes.insert(bytes.end(), picture, picture + size);
    SwapPictureHeader(bytes.data() + kPictFileHeader, int32_t(size));
    return bytes;
}

// 357.
void ReadPictureDocumentBody(CommandCall& call)
{
    if (!LibraryRuns()) {
        RaiseLanguageError(kErrNoPictureLibrary, kCodeNoPictureLibrary);
        return;
    }
    const int16_t ref = int16_t(GetLongParam(call, 1));
    uint8_t codecText[256] = {};
    GetStringParam(call, 2, codecText);
    // This becomes the quality passed to the codec, and has no effect when the codec text is
    // empty.
    const int32_t mode = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    std::vector<uint8_t> bytes;
    OSErr error = noErr;
    if (!ReadDocumentFrom(ref, kPictFileHeader, bytes, &error)) {
        RaiseLanguageError(kErrReadPictureDocument, error);
        return;
    }
    if (!PictureHolds(bytes.data(), bytes.size()) && codecText[0] == 0) {
        RaiseLanguageError(kErrReadPictureDocument, kPictureBadArgument);
        return;
    }
    // Files hold the header big-endian and picture values hold it in machine order, so it is
    // turned before the bytes become a picture.
    SwapPictureHeader(bytes.data(), int32_t(bytes.size()));
    Handle picture = HandleOf(bytes.data(), bytes.size());
    if (picture == nullptr) {
        RaiseLanguageError(kErrReadPictureDocument, kCodeNoMemory);
        return;
    }
    if (codecText[0] != 0) {
        int16_t code = 0;
        const OSType codec = codecText[0] >= 4 ? LookUpCompressor(TypeOfText(codecText)) : 0;
        Handle converted = CompressThroughCodec(picture, codec, mode, &code);
        TbHandleDispose(picture);
        if (converted == nullptr) {
            RaiseLanguageError(kErrReadPictureDocument, code);
            return;
        }
        // The uncompressed handle is already freed, so StorePicture consumes whichever handle is
        // current. No trailer is passed, and the stored one is zero.
        picture = converted;
    }
    StorePicture(call, 4, picture);
}

// 358.
void WritePictureDocumentBody(CommandCall& call)
{
    const int16_t ref = int16_t(GetLongParam(call, 1));
    std::vector<uint8_t> value;
    if (!PictureParam(call, 2, value, true))
        return;
    // An empty value must give 0 here: subtracting 6 from a size_t of 0 would wrap round to a huge
    // size.
    const size_t size = value.size() > size_t(kTrailer) ? value.size() - kTrailer : 0;
    OSErr error = noErr;
    if (!WriteDocument(ref, PictFileBytes(value.data(), size), &error))
        RaiseLanguageError(kErrWritePictureDocument, error);
}

// The path of an open document (through its descriptor), empty when it cannot be told.
std::string DocumentPath(int16_t ref)
{
    const int fd = TbFileNativeHandle(ref);
    if (fd < 0)
        return {};
    char path[4096];
    // Linux shows a process's open descriptors as links under /proc/self/fd, and the link's target
    // is the file's path. readlink adds no terminating zero, so the string is built from the
    // returned length.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// 359: the document's picture compressed with the codec, written back through the
// document.
void CompressPictureDocumentBody(CommandCall& call)
{
    if (!LibraryRuns()) {
        RaiseLanguageError(kErrNoPictureLibrary, kCodeNoPictureLibrary);
        return;
    }
    const int16_t ref = int16_t(GetLongParam(call, 1));
    uint8_t codecText[256] = {};
    GetStringParam(call, 2, codecText);
    const int32_t quality = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    // The path serves just as a test that the document has a native file behind it; reading and
    // writing go through `ref`.
    if (DocumentPath(ref).empty()) {
        RaiseLanguageError(kErrNoPictureLibrary, kCodeNoFile);
        return;
    }
    const OSType codec = codecText[0] >= 4 ? LookUpCompressor(TypeOfText(codecText)) : 0;
    std::vector<uint8_t> bytes;
    OSErr error = noErr;
    // Reading starts at 0, header included, because the importer is given the file's whole
    // contents, unlike 357, which skips the first 512 bytes.
    if (!ReadDocumentFrom(ref, 0, bytes, &error)) {
        RaiseLanguageError(kErrNoPictureLibrary, error);
        return;
    }
    Handle file = HandleOf(bytes.data(), bytes.size());
    Handle picture = file != nullptr ? ImportPictureFromHandle(file) : nullptr;
    if (file != nullptr)
        TbHandleDispose(file);
    if (picture == nullptr) {
        RaiseLanguageError(kErrNoPictureLibrary, kPictureBadArgument);
        return;
    }
    int16_t code = 0;
    Handle compressed = CompressThroughCodec(picture, codec, quality, &code);
    TbHandleDispose(picture);
    if (compressed == nullptr) {
        RaiseLanguageError(kErrNoPictureLibrary, code);
        return;
    }
    const std::vector<uint8_t> out = Bytes(compressed);
    TbHandleDispose(compressed);
    // The document is not written until the compressed picture exists, so the failures above leave
    // its content as it was.
    if (!WriteDocument(ref, PictFileBytes(out.data(), out.size()), &error))
        RaiseLanguageError(kErrNoPictureLibrary, error);
}

// --- Picture files and blobs -----------------------------------------------------------

// 678.
void ReadPictureFileBody(CommandCall& call)
{
    SetOK(false);
    if (call.count != 2)
        return;
    std::string path;
    if (!PathParam(call, 1, path, kErrReadPictureDocument))
        return;
    if (path.empty()) {
        // An empty path leaves the choice to ChooseImageFile, whose VFile is owned and deleted
        // here. A null choice leaves the path empty, so no import is tried and the document
        // variable is cleared.
        if (VFile* chosen = ChooseImageFile()) {
            path = chosen->GetNativePath();
            delete chosen;
        }
    }
    Handle picture = nullptr;
    if (!path.empty()) {
        VFile file(path.c_str());
        int32_t error = 0;
        picture = ImportPictureFile(file, &error);
    }
    if (picture == nullptr) {
        SetDocument("");
        return;
    }
    StorePicture(call, 2, picture);
    SetDocument(path);
    // StorePicture can itself raise an error, so a successful import is not enough for OK.
    if (!CommandErrorPending())
        SetOK(true);
}

// 680.
void WritePictureFileBody(CommandCall& call)
{
    SetOK(false);
    OSType type = "PICT"_os;
    // The type must have exactly four characters here. Another length returns with OK false,
    // before the path or the picture is looked at.
    if (call.count >= 3 && !TypeParam(call, 3, &type, true))
        return;
    std::string path;
    if (!PathParam(call, 1, path, kErrWritePictureDocument))
        return;
    std::vector<uint8_t> value;
    if (!PictureParam(call, 2, value, true))
        return;
    Handle picture = WithoutTrailer(value);
    if (picture == nullptr) {
        SetDocument("");
        return;
    }
    VFile* chosen = nullptr;
    int16_t result = 0;
    if (path.empty()) {
        // Without a path the exporter gets no file and hands back the chosen one through `chosen`,
        // which is deleted here once its path is copied. A null one gives an empty path.
        result = ExportPictureFile(nullptr, picture, type, false, true, &chosen);
        path = chosen != nullptr ? chosen->GetNativePath() : std::string();
        delete chosen;
    } else {
        VFile file(path.c_str());
        result = ExportPictureFile(&file, picture, type, false, false, nullptr);
    }
    TbHandleDispose(picture);
    SetDocument(result == 0 ? path : std::string());
    SetOK(result == 0);
}

// 682.
void BlobToPictureBody(CommandCall& call)
{
    SetOK(false);
    if (!LibraryRuns() || call.count != 2) {
        RaiseLanguageError(kErrNoPictureLibrary, kCodeNoPictureLibrary);
        return;
    }
    std::vector<uint8_t> blob;
    if (!BlobParam(call, 1, blob))
        return;
    Handle data = HandleOf(blob.data(), blob.size());
    Handle picture = data != nullptr ? ImportPictureFromHandle(data) : nullptr;
    if (data != nullptr)
        TbHandleDispose(data);
    if (picture == nullptr) {
        // Data that cannot be imported raises no error: parameter 2 receives an empty picture and
        // OK stays false.
        StoreEmptyPicture(call, 2);
        return;
    }
    StorePicture(call, 2, picture);
    if (!CommandErrorPending())
        SetOK(true);
}

// 692 and 671: the library's exporter of the format, else the built-in GIF or WBMP
// coder.
void PictureToBlob(CommandCall& call, OSType format)
{
    SetOK(false);
    std::vector<uint8_t> value;
    if (!PictureParam(call, 1, value, true))
        return;
    if (format == "jpeg"_os)
        format = "JPEG"_os;
    Handle picture = WithoutTrailer(value);
    Handle encoded = nullptr;
    // A picture without a usable frame skips the coders and ends as an empty blob. The built-in
    // coders are tried when the library is absent or has returned nothing for the format.
    if (picture != nullptr && PictureHolds(reinterpret_cast<uint8_t*>(*picture), value.size() - kTrailer)) {
        if (LibraryRuns())
            encoded = ExportPicture(picture, format);
        if (encoded == nullptr && format == "GIFf"_os)
            encoded = PictureToGif(picture);
        if (encoded == nullptr && format == "WBMP"_os && gPictureCommandServices.EncodeWbmp != nullptr) {
            // The web's coder reads the header as files hold it.
            SwapPictureHeader(reinterpret_cast<uint8_t*>(*picture), TbHandleGetSize(picture));
            // The swap above changed the picture in place; after this call it is just freed, so
            // the header is not turned back.
            encoded = gPictureCommandServices.EncodeWbmp(picture);
        }
    }
    if (picture != nullptr)
        TbHandleDispose(picture);
    const std::vector<uint8_t> bytes = Bytes(encoded);
    if (encoded != nullptr)
        TbHandleDispose(encoded);
    // The blob is stored even when nothing was encoded, which replaces its old content with an
    // empty one. OK needs bytes as well as a successful store.
    if (StoreBlobParam(call, 2, bytes.data(), bytes.size()) && !bytes.empty())
        SetOK(true);
}

void PictureToBlobBody(CommandCall& call)
{
    uint8_t s[256] = {};
    GetStringParam(call, 3, s);
    if (CommandErrorPending())
        return;
    // Too short a format empties the blob without an error, and parameter 1 is not read at all.
    if (s[0] < 4) {
        SetOK(false);
        std::vector<uint8_t> none;
        StoreBlobParam(call, 2, none.data(), 0);
        return;
    }
    OSType format = TypeOfText(s);
    PictureToBlob(call, format);
}

// --- Thumbnails ------------------------------------------------------------------------

// 679.
void CreateThumbnailBody(CommandCall& call)
{
    if (call.count < 2)
        return;
    std::vector<uint8_t> value;
    if (!PictureParam(call, 1, value, true))
        return;
    // Mode 2 stretches the picture over the whole box, 5 fits it and shrinks the box to the
    // result, and 6 fits it and centres it in the full box. Other modes become 6.
    int32_t width = 48, height = 48, mode = 6, depth = 0;
    GetOptionalLongParam(call, 3, &width);
    GetOptionalLongParam(call, 4, &height);
    GetOptionalLongParam(call, 5, &mode);
    GetOptionalLongParam(call, 6, &depth);
    if (CommandErrorPending())
        return;
    if (width < 1)
        width = 48;
    if (height < 1)
        height = 48;
    // The target's edges are 16-bit, and a side of 40000 would turn into -25536 when cast.
    width = std::min<int32_t>(width, 32767);
    height = std::min<int32_t>(height, 32767);
    if (mode != 2 && mode != 5 && mode != 6)
        mode = 6;
    // No offscreen of 8 bits here: such a depth is taken as 16.
    if (depth == 8)
        depth = 16;
    else if (depth != 0 && depth != 16 && depth != 32)
        depth = 0;
    Handle picture = WithoutTrailer(value);
    if (picture == nullptr || !PictureHolds(reinterpret_cast<uint8_t*>(*picture), value.size() - kTrailer)) {
        if (picture != nullptr)
            TbHandleDispose(picture);
        StoreEmptyPicture(call, 2);
        return;
    }
    int16_t frame[4];
    std::memcpy(frame, *picture + 2, 8);
    const int32_t frameWidth = frame[3] - frame[1], frameHeight = frame[2] - frame[0];
    TbRect target { 0, 0, int16_t(height), int16_t(width) };
    // A 400 by 200 frame in a 48 by 48 box fits as 48 by 24. Mode 5 makes a thumbnail of 48 by 24
    // with the target at its origin. Mode 6 keeps 48 by 48 with top (48 - 24) / 2 = 12, so the
    // target is { 12, 0, 36, 48 }. A frame without area keeps the full box as its target.
    if (mode != 2 && frameWidth > 0 && frameHeight > 0) {
        int32_t w = 0, h = 0;
        FitRectProportionally(frameWidth, frameHeight, width, height, &w, &h);
        if (mode == 5) {
            // A very flat frame can round to nothing: 10000 by 10 in a 48 by 48 box gives a height
            // of 480 / 10000 = 0, so the thumbnail's sides are held at 1 or more.
            width = std::max<int32_t>(w, 1);
            height = std::max<int32_t>(h, 1);
        }
        const int32_t left = (width - w) / 2, top = (height - h) / 2;
        target = TbRect { int16_t(top), int16_t(left), int16_t(top + h), int16_t(left + w) };
    }
    Handle thumbnail = DrawPictureIntoPicture(picture, width, height, target, int16_t(depth));
    TbHandleDispose(picture);
    if (thumbnail == nullptr) {
        StoreEmptyPicture(call, 2);
        return;
    }
    StorePicture(call, 2, thumbnail);
}

// --- The clipboard ---------------------------------------------------------------------

// 401.
void GetClipboardBody(CommandCall& call)
{
    SetOK(false);
    OSType type = 0;
    const bool typed = TypeParam(call, 1, &type);
    if (CommandErrorPending())
        return;
    Handle h = TbHandleNew(0);
    // Here -1 stands for no data, and also covers a type text that is too short. A size of 0
    // counts as found: the blob is empty and OK becomes true.
    const int32_t size = typed && h != nullptr ? TbScrapGet(h, type, nullptr) : -1;
    const std::vector<uint8_t> bytes = size >= 0 ? Bytes(h) : std::vector<uint8_t>();
    if (h != nullptr)
        TbHandleDispose(h);
    if (StoreBlobParam(call, 2, bytes.data(), bytes.size()) && size >= 0)
        SetOK(true);
}

// 403.
void AppendToClipboardBody(CommandCall& call)
{
    SetOK(false);
    OSType type = 0;
    const bool typed = TypeParam(call, 1, &type);
    std::vector<uint8_t> blob;
    if (!BlobParam(call, 2, blob) || !typed)
        return;
    // Appending a type that is already present clears the whole clipboard first, other types
    // included. A text followed by a picture leaves both, while a second text starts afresh.
    if (TbScrapGet(nullptr, type, nullptr) >= 0)
        TbScrapClear();
    SetOK(TbScrapPut(int32_t(blob.size()), type, blob.data()) == noErr);
}

// 521.
void SetPictureToClipboardBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> value;
    // This return comes before the clear, so a picture with nothing but a trailer leaves the
    // clipboard as it was.
    if (!PictureParam(call, 1, value, true) || value.size() <= size_t(kTrailer))
        return;
    TbScrapClear();
    SetOK(TbScrapPut(int32_t(value.size() - kTrailer), kPictType, value.data()) == noErr);
}

// 522.
void GetPictureFromClipboardBody(CommandCall& call)
{
    SetOK(false);
    Handle h = TbHandleNew(0);
    const int32_t size = h != nullptr ? TbScrapGet(h, kPictType, nullptr) : -1;
    // A null handle has given -1, so the size test must stand first to keep *h from being reached.
    if (size <= 0 || !PictureHolds(reinterpret_cast<uint8_t*>(*h), size_t(size))) {
        if (h != nullptr)
            TbHandleDispose(h);
        return;
    }
    // StorePicture frees h and adds a zero trailer. Since 521 leaves the trailer out, its three
    // words do not survive a trip through the clipboard.
    StorePicture(call, 1, h);
    if (!CommandErrorPending())
        SetOK(true);
}

// --- The structure's picture library ---------------------------------------------------

struct LibraryEntry {
    // A length byte and up to 31 characters, with no terminating zero when the name is full.
    uint8_t name[32];
    int16_t id;
};

// The loaded index (the resource manager keeps it for the run); null when the structure
// has none and `make` is false. `whole` tells whether its size is that of its count: a
// damaged index lists what it holds whole and is never written.
Handle LibraryIndex(bool make, bool* whole)
{
    *whole = false;
    Handle index = PseudoGetResource(kIndexType, kIndexId, false);
    if (index == nullptr && make) {
        Handle h = TbHandleNewZeroed(2);
        if (h == nullptr)
            return nullptr;
        // Once added, the handle belongs to the resource manager, so it is freed here only when
        // the add is refused.
        if (PseudoAddResource(h, kIndexType, kIndexId) != noErr) {
            TbHandleDispose(h);
            return nullptr;
        }
        index = h;
        if (PseudoChangedResource(index) == noErr) {
            int16_t ref = -1, typeIndex = 0, entryIndex = 0;
            if (PseudoHomeResFile(index, &ref, &typeIndex, &entryIndex) == noErr)
                PseudoUpdateResFile(ref);
        }
    }
    if (index == nullptr || *index == nullptr)
        return nullptr;
    // A size of 70 with a count of 2 is whole, as 2 + 2 * 34 = 70; with a count of 3 it is not.
    // Under two bytes the count stays 0 and the size cannot match.
    const int32_t size = TbHandleGetSize(index);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, *index, 2);
    *whole = count >= 0 && size == 2 + kEntrySize * int32_t(count);
    return index;
}

std::vector<LibraryEntry> Entries(Handle index)
{
    std::vector<LibraryEntry> out;
    if (index == nullptr || *index == nullptr)
        return out;
    const int32_t size = TbHandleGetSize(index);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, *index, 2);
    // The count is cut to the entries that fit: 80 bytes with a count of 5 give (80 - 2) / 34 = 2.
    // A negative count gives none, and the inner max keeps the upper bound from falling below 0.
    const int32_t n = std::clamp<int32_t>(count, 0, std::max<int32_t>(0, (size - 2) / kEntrySize));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*index);
    for (int32_t i = 0; i < n; ++i) {
        LibraryEntry e {};
        const uint8_t* at = b + 2 + kEntrySize * i;
        // Limiting the length to 31 keeps the copy inside the name and out of the id behind it.
        e.name[0] = std::min<uint8_t>(at[0], kEntryNameLength);
        std::memcpy(e.name + 1, at + 1, e.name[0]);
        std::memcpy(&e.id, at + 32, 2);
        out.push_back(e);
    }
    return out;
}

// Marks the resource changed and writes the file that holds it; false on failure.
bool WriteOut(Handle h)
{
    if (PseudoChangedResource(h) != noErr)
        return false;
    int16_t ref = -1, typeIndex = 0, entryIndex = 0;
    if (PseudoHomeResFile(h, &ref, &typeIndex, &entryIndex) != noErr)
        return false;
    return PseudoUpdateResFile(ref) == noErr;
}

// Builds the index anew in a zeroed buffer, so unused name bytes are zero, then copies it into the
// handle that LibraryIndex returned. The handle itself stays the same resource.
bool WriteEntries(Handle index, const std::vector<LibraryEntry>& entries)
{
    const int32_t size = 2 + kEntrySize * int32_t(entries.size());
    std::vector<uint8_t> bytes(size_t(size), 0);
    const int16_t count = int16_t(entries.size());
    std::memcpy(bytes.data(), &count, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* at = bytes.data() + 2 + kEntrySize * i;
        std::memcpy(at, entries[i].name, size_t(entries[i].name[0]) + 1);
        std::memcpy(at + 32, &entries[i].id, 2);
    }
    TbHandleSetSize(index, size);
    // The size is read back because the copy below would run past a block that had not grown.
    if (TbHandleGetSize(index) != size)
        return false;
    std::memcpy(*index, bytes.data(), bytes.size());
    return WriteOut(index);
}

// The system's name comparison over at most the first 30 characters of the name.
int32_t FindLibraryPicture(const std::vector<LibraryEntry>& entries, ConstStringPtr name)
{
    // Both names are cut to 30 characters before they are compared. Names need not be unique,
    // since entries are kept by id; the first match in index order wins.
    uint8_t wanted[256] = {};
    wanted[0] = std::min<uint8_t>(name[0], kLibraryNameCompare);
    std::memcpy(wanted + 1, name + 1, wanted[0]);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t stored[256] = {};
        stored[0] = std::min<uint8_t>(entries[i].name[0], kLibraryNameCompare);
        std::memcpy(stored + 1, entries[i].name + 1, stored[0]);
        if (PseudoSameResName(stored, wanted))
            return int32_t(i);
    }
    return -1;
}

// Parameter n as a picture id: a number, or a name looked up in the index (-1 when it
// is not listed).
int32_t LibraryIdParam(CommandCall& call, int16_t n)
{
    // The parameter is read first for its type alone, then again as a string or a number.
    LanguageValueRecord value = MakeUndefined();
    const bool read = GetAnyParamValue(call, n, value);
    const bool named = read && (value.type == kLvText || value.type == kLvAlpha || value.type == kLvFixedString);
    ClearValue(value);
    if (!read || CommandErrorPending())
        return -1;
    if (!named)
        return GetLongParam(call, n);
    uint8_t name[256] = {};
    GetStringParam(call, n, name);
    bool whole = false;
    // The lookup does not create an absent index; it has no entries, so the result is -1, which
    // the callers refuse. A damaged index is still searched as far as its entries reach.
    const std::vector<LibraryEntry> entries = Entries(LibraryIndex(false, &whole));
    const int32_t i = FindLibraryPicture(entries, name);
    return i >= 0 ? entries[size_t(i)].id : -1;
}

// Without a module manager, ids are not restricted. PictureEditable follows the same rule and
// guards removal.
bool PictureUsable(int16_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return modules == nullptr || modules->IsObjectAvailable(kPictType, id);
}

bool PictureEditable(int16_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return modules == nullptr || modules->IsObjectEditable(kPictType, id);
}

// 564.
void PictureLibraryListBody(CommandCall& call)
{
    bool whole = false;
    // Listing creates an empty index when the structure has none. A damaged one still lists the
    // entries it holds, since `whole` is not asked here.
    const std::vector<LibraryEntry> entries = Entries(LibraryIndex(true, &whole));
    std::vector<int32_t> ids;
    for (const LibraryEntry& e : entries)
        ids.push_back(e.id);
    // Both arrays follow the index order, so an id and its name share the same element number.
    StoreLongsIntoArrayParameter(call, 1, ids);
    if (CommandErrorPending())
        return;
    ResizeTextArrayParam(call, 2, 0);
    for (const LibraryEntry& e : entries)
        AppendTextArrayElement(e.name);
    StoreArrayParam(call, 2);
}

// 565.
void GetPictureFromLibraryBody(CommandCall& call)
{
    SetOK(false);
    const int32_t id = LibraryIdParam(call, 1);
    // The range is tested before the cast to 16 bits; otherwise 65664 would become 128 and fetch
    // another picture.
    if (CommandErrorPending() || id < 0 || id > 32767 || !PictureUsable(int16_t(id)))
        return;
    Handle stored = PseudoGetResource(kPictType, int16_t(id), false);
    if (stored == nullptr || *stored == nullptr ||
        !PictureHolds(reinterpret_cast<uint8_t*>(*stored), size_t(TbHandleGetSize(stored))))
        return;
    const int32_t size = TbHandleGetSize(stored);
    // The stored handle belongs to the resource manager, so the parameter gets a copy, with six
    // zero bytes behind it as the trailer.
    Handle value = TbHandleNewZeroed(size + kTrailer);
    if (value == nullptr) {
        // Out of memory is the method's to read: no dialog, and no picture stored.
        SetProcessLastError(kCodeNoMemory);
        return;
    }
    std::memcpy(*value, *stored, size_t(size));
    SetPictureParamHandle(call, 2, value);
    if (!CommandErrorPending())
        SetOK(true);
}

// 566.
void SetPictureToLibraryBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> value;
    const bool isPicture = PictureParam(call, 1, value, true);
    const int32_t id = GetLongParam(call, 2);
    uint8_t name[256] = {};
    GetStringParam(call, 3, name);
    if (!isPicture || CommandErrorPending() || id < 0 || id > 32767)
        return;
    if (!PictureUsable(int16_t(id)))
        return;
    const size_t size = value.size() > size_t(kTrailer) ? value.size() - kTrailer : 0;
    if (!PictureHolds(value.data(), size)) {
        RaiseLanguageError(kErrPictureMemory, kPictureBadArgument);
        return;
    }
    bool whole = false;
    Handle index = LibraryIndex(true, &whole);
    // A damaged index stops the command before the picture is stored, because rewriting it from
    // Entries would lose whatever could not be read.
    if (index == nullptr || !whole) {
        RaiseLanguageError(kErrPictureMemory, index == nullptr ? kCodeNoMemory : kPictureBadArgument);
        return;
    }
    std::vector<LibraryEntry> entries = Entries(index);
    // The picture first: the index never lists a picture that was not stored.
    Handle stored = PseudoGetResource(kPictType, int16_t(id), false);
    bool written = false;
    if (stored != nullptr) {
        // An existing picture is replaced inside its own handle, so its resource and id stay. The
        // size is read back before the copy, as in WriteEntries.
        TbHandleSetSize(stored, int32_t(size));
        if (TbHandleGetSize(stored) == int32_t(size)) {
            std::memcpy(*stored, value.data(), size);
            written = WriteOut(stored);
        }
    } else if (Handle h = HandleOf(value.data(), size)) {
        // After a successful add the resource manager owns h, so it is not freed here even if
        // WriteOut fails.
        if (PseudoAddResource(h, kPictType, int16_t(id)) == noErr)
            written = WriteOut(h);
        else
            TbHandleDispose(h);
    }
    if (!written) {
        RaiseLanguageError(kErrPictureMemory, PseudoResError() != noErr ? PseudoResError() : kCodeNoMemory);
        return;
    }
    LibraryEntry entry {};
    entry.name[0] = std::min<uint8_t>(name[0], kEntryNameLength);
    std::memcpy(entry.name + 1, name + 1, entry.name[0]);
    entry.id = int16_t(id);
    // Entries are matched by id, so storing under a listed id changes its name instead of adding a
    // second entry.
    auto listed = std::find_if(entries.begin(), entries.end(), [&](const LibraryEntry& e) { return e.id == id; });
    const bool added = listed == entries.end();
    if (listed != entries.end())
        *listed = entry;
    else
        entries.push_back(entry);
    if (!WriteEntries(index, entries)) {
        RaiseLanguageError(kErrPictureMemory, kCodeNoMemory);
        return;
    }
    SetOK(true);
    // The service is optional. A new entry brings two calls, first with -1 and then with the id; a
    // replaced one brings just the second.
    if (gPictureCommandServices.PictureLibraryChanged != nullptr) {
        if (added)
            gPictureCommandServices.PictureLibraryChanged(-1);
        gPictureCommandServices.PictureLibraryChanged(int16_t(id));
    }
}

// 567.
void RemovePictureFromLibraryBody(CommandCall& call)
{
    SetOK(false);
    const int32_t id = LibraryIdParam(call, 1);
    if (CommandErrorPending() || id < 0 || id > 32767 || !PictureEditable(int16_t(id)))
        return;
    bool whole = false;
    Handle index = LibraryIndex(false, &whole);
    if (index == nullptr || !whole)
        return;
    std::vector<LibraryEntry> entries = Entries(index);
    auto listed = std::find_if(entries.begin(), entries.end(), [&](const LibraryEntry& e) { return e.id == id; });
    if (listed == entries.end())
        return;
    // The handle is fetched while the resource can still be found by its id, and freed only after
    // the removal has succeeded, because until then the resource manager still refers to it.
    Handle loaded = PseudoGetLoadedHandle(kPictType, int16_t(id));
    if (PseudoRemoveResourceByID(kPictType, int16_t(id), true) == noErr && loaded != nullptr)
        TbHandleDispose(loaded);
    entries.erase(listed);
    SetOK(WriteEntries(index, entries));
    if (gPictureCommandServices.PictureLibraryDeleted != nullptr)
        gPictureCommandServices.PictureLibraryDeleted(int16_t(id));
}

} // namespace

// Shrinks a frame to fit the box in proportion but does not enlarge it: 20 by 10 in a 48 by 48 box
// stays 20 by 10. A frame without area comes back unchanged.
void FitRectProportionally(int32_t frameWidth, int32_t frameHeight, int32_t boxWidth, int32_t boxHeight,
    int32_t* width, int32_t* height)
{
    *width = frameWidth;
    *height = frameHeight;
    if (frameWidth <= 0 || frameHeight <= 0 || (frameWidth <= boxWidth && frameHeight <= boxHeight))
        return;
    // Cross-multiplying compares the proportions without rounding, in 64 bits so that the products
    // cannot overflow. For 400 by 200 in 48 by 48, 19200 exceeds 9600, so the width is the limit
    // and the height becomes 200 * 48 / 400 = 24.
    if (int64_t(frameWidth) * boxHeight >= int64_t(frameHeight) * boxWidth) {
        *width = boxWidth;
        *height = int32_t(int64_t(frameHeight) * boxWidth / frameWidth);
    } else {
        *height = boxHeight;
        *width = int32_t(int64_t(frameWidth) * boxHeight / frameHeight);
    }
}

void InstallPictureCommands()
{
    RegisterCommandBody(355, CompressPictureBody);
    RegisterCommandBody(356, PictureSizeBody);
    RegisterCommandBody(357, ReadPictureDocumentBody);
    RegisterCommandBody(358, WritePictureDocumentBody);
    RegisterCommandBody(359, CompressPictureDocumentBody);
    RegisterCommandBody(401, GetClipboardBody);
    RegisterCommandBody(403, AppendToClipboardBody);
    RegisterCommandBody(457, PicturePropertiesBody);
    RegisterCommandBody(521, SetPictureToClipboardBody);
    RegisterCommandBody(522, GetPictureFromClipboardBody);
    RegisterCommandBody(564, PictureLibraryListBody);
    RegisterCommandBody(565, GetPictureFromLibraryBody);
    RegisterCommandBody(566, SetPictureToLibraryBody);
    RegisterCommandBody(567, RemovePictureFromLibraryBody);
    // 671 is PictureToBlob with the format fixed to 'GIFf', whereas 692 takes the format from its
    // third parameter.
    RegisterCommandBody(671, [](CommandCall& call) { PictureToBlob(call, "GIFf"_os); });
    RegisterCommandBody(678, ReadPictureFileBody);
    RegisterCommandBody(679, CreateThumbnailBody);
    RegisterCommandBody(680, WritePictureFileBody);
    RegisterCommandBody(682, BlobToPictureBody);
    RegisterCommandBody(692, PictureToBlobBody);
}
