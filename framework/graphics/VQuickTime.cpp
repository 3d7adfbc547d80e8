// The picture library over the imaging backend and the PICT renderer.
#include "framework/graphics/VQuickTime.h"

#include "framework/core/VList.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"
#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "host/DialogProvider.h"
#include "host/Imaging.h"
#include "host/SafeFile.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A picture file starts with this many bytes ahead of the picture itself. ExportBytes writes them
// as zeros, and ImportBytes also accepts a picture that starts at byte 0 without them.
constexpr int32_t kPictFileHeader = 512;
// The size word (2 bytes) and the frame (four words, 8 bytes) that precede the first opcode, so
// the version opcode sits at byte 10 of a picture.
constexpr int32_t kPictHeader = 10;
constexpr OSType kCreator = "ogle"_os;
// The largest picture file read whole.
constexpr int64_t kMaxPictureFile = int64_t(1) << 30;

// 0 means stopped. Some entry points need only a nonzero version, others need Running(), so a
// nonzero version below kQuickTimeVersion4 opens file import and export but not the handle
// conversions.
int32_t gVersion = 0;
bool gStarted = false;

// One row ties a type code to its display name, its file extension (padded with spaces to four
// characters) and the codec that encodes it.
struct Component {
    OSType subtype;
    const char* format;
    OSType extension;
    host::ImageFormat image; // kNone: PICT itself
};

// The order of the rows matters: the save dialog's entry n is row n - 1, both when
// ExportPictureFile preselects a format and when it reads the user's choice back.
constexpr Component kComponents[] = {
    { "PICT"_os, "PICT", "pct "_os, host::ImageFormat::kNone },
    { "PNGf"_os, "PNG", "png "_os, host::ImageFormat::kPng },
    { "JPEG"_os, "JPEG", "jpg "_os, host::ImageFormat::kJpeg },
    { "GIFf"_os, "GIF", "gif "_os, host::ImageFormat::kGif },
    { "BMPf"_os, "BMP", "bmp "_os, host::ImageFormat::kBmp },
};

const Component* FindComponent(OSType subtype)
{
    for (const Component& c : kComponents)
        if (c.subtype == subtype)
            return &c;
    return nullptr;
}

// The stricter gate, for the calls that convert between handles and for the component
// descriptions.
bool Running() { return gVersion >= kQuickTimeVersion4; }

// For headers of pictures in memory, which hold their words in the machine's byte order. The copy
// avoids an unaligned read.
int16_t HostWord(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// For bytes as files hold them, whatever the machine's order: 0x02, 0xFF gives 0x02FF.
uint16_t BigWord(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The caller owns the new handle. Null when memory is short or when the size does not fit the
// 32-bit size of a handle.
Handle HandleOfBytes(const uint8_t* bytes, size_t size)
{
    if (size > size_t(INT32_MAX))
        return nullptr;
    Handle h = TbHandleNew(int32_t(size));
    // An empty input may come with a null pointer, so nothing is copied for it.
    if (h && size > 0)
        std::memcpy(*h, bytes, size);
    return h;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Opening at the end makes the first tellg the file's size; a failed query gives -1 and is
    // refused below. An empty file reads successfully as no bytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxPictureFile)
        return false;
    bytes.resize(size_t(size));
    in.seekg(0);
    return bool(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// Pixels composited over white into a new picture, 32 bits (16 when its rows would be
// too long for 32); null without memory or for a picture too wide for both.
Handle PictureOfPixels(const host::PixelImage& image, int32_t firstDepth = 32)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    // Cairo answers a failed creation with an error surface, not with null, so the status is what
    // tells.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            // Pixels are alpha, red, green, blue from the top byte down, with the colours not
            // premultiplied by alpha.
            const uint32_t p = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            const uint32_t a = p >> 24;
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t c = p >> shift & 0xFF;
                // Blends one channel with white, rounded to nearest by the 127. With c = 100 and a
                // = 128: (12800 + 32385 + 127) / 255 = 177. With a = 0 any colour becomes 255.
                out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
            }
            std::memcpy(data + size_t(y) * size_t(stride) + size_t(x) * 4, &out, 4);
        }
    // Cairo must be told that its pixels were written directly, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(surface);
    gdi::HDC source = gdi::CreateSurfaceDC(surface);
    // Drops this function's own reference; the blits below still read the surface through the
    // device, which has to keep it alive.
    cairo_surface_destroy(surface);
    Handle picture = nullptr;
    // The first depth that yields both a device and a picture wins. A firstDepth of 16 therefore
    // falls back to 32 instead of failing at once.
    for (int32_t depth : { firstDepth, 32 }) {
        VOffscreenPainter painter(image.width, image.height, depth);
        if (!painter.GetDC())
            continue;
        gdi::BitBlt(painter.GetDC(), 0, 0, image.width, image.height, source, 0, 0, gdi::SRCCOPY);
        if (VPictData* pict = painter.MakePict()) {
            // The handle is taken out before its wrapper is deleted, since it is what the caller
            // receives and owns.
            picture = pict->DetachHandle();
            delete pict;
            break;
        }
    }
    gdi::DeleteDC(source);
    return picture;
}

// A PICT's bytes at `offset` of the data, big-endian as a file holds them: version 1
// or 2 after the header.
bool LooksLikePict(const uint8_t* data, size_t size, size_t offset)
{
    // Room is needed for the header and the two words tested below: at offset 512 that is at least
    // 526 bytes.
    if (size < offset + kPictHeader + 4)
        return false;
    const uint8_t* p = data + offset + kPictHeader;
    // Version 2 opens with the word opcode 0x0011 and then 0x02FF. Version 1 has byte opcodes, so
    // 0x11 and 0x01 read together as 0x1101.
    return (BigWord(p) == 0x0011 && BigWord(p + 2) == 0x02FF) || BigWord(p) == 0x1101;
}

// A toolbox picture of a file's bytes, or null with the error.
Handle ImportBytes(const uint8_t* data, size_t size, int32_t* error)
{
    *error = kImageErrorImport;
    // Data recognised as an image format is settled here: if decoding fails, the import error
    // stands and the bytes are not tried as a PICT.
    if (host::SniffImageFormat(data, size) != host::ImageFormat::kNone) {
        host::PixelImage image;
        if (!host::DecodeImage(data, size, image))
            return nullptr;
        Handle picture = PictureOfPixels(image);
        *error = picture ? 0 : int32_t(kImageErrorNoMemory);
        return picture;
    }
    // The usual file layout is tried first, then a bare picture. The bytes ahead of the offset
    // found are left out of the handle.
    for (size_t offset : { size_t(kPictFileHeader), size_t(0) })
        if (LooksLikePict(data, size, offset)) {
            Handle picture = HandleOfBytes(data + offset, size - offset);
            if (!picture) {
                *error = kImageErrorNoMemory;
                return nullptr;
            }
            // Files hold the header big-endian, while the toolbox picture has it in the machine's
            // order, as PixelsOfPicture reads it.
            SwapPictureHeader(reinterpret_cast<uint8_t*>(*picture), TbHandleGetSize(picture));
            *error = 0;
            return picture;
        }
    return nullptr;
}

// The picture drawn at its frame's size. False for a picture without a frame, too
// large, or one the renderer cannot draw.
bool PixelsOfPicture(Handle picture, host::PixelImage& image)
{
    // A null picture counts as size 0 and is refused by the same test as one too short for its
    // frame.
    const int32_t size = picture ? TbHandleGetSize(picture) : 0;
    if (size < kPictHeader + 2)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*picture);
    // The frame is stored top, left, bottom, right at bytes 2, 4, 6 and 8. A frame of 10, 20, 110,
    // 220 gives a width of 200 and a height of 100.
    const int32_t w = HostWord(p + 8) - HostWord(p + 4), h = HostWord(p + 6) - HostWord(p + 2);
    // The product is taken in 64 bits so that two large sides cannot overflow before the
    // comparison.
    if (w <= 0 || h <= 0 || int64_t(w) * h > host::kMaxImagePixels)
        return false;
    // The current port is global state, so it is remembered here and put back on every way out
    // once the new port was tried.
    TbPort* previous = TbPortCurrent();
    TbPort port;
    if (TbPortOpenSized(&port, int16_t(w), int16_t(h)) != noErr) {
        TbPortSetCurrent(previous);
        return false;
    }
    TbPortSetCurrent(&port);
    // The renderer works on the raw pointer into the block, so the block must not move until it
    // returns.
    TbHandleLock(picture);
    // The target starts at 0, 0 whatever corner the frame has, so the picture fills the port
    // exactly.
    const PictRenderResult drawn = PictRender(reinterpret_cast<const uint8_t*>(*picture), size,
        TbRect { 0, 0, int16_t(h), int16_t(w) });
    TbHandleUnlock(picture);
    // Meeting an unknown opcode is not a failure: what the renderer has drawn is kept.
    const bool ok = drawn == kPictRendered || drawn == kPictUnknownOpcode;
    if (ok) {
        cairo_surface_flush(port.surface);
        const uint8_t* data = cairo_image_surface_get_data(port.surface);
        const int32_t stride = cairo_image_surface_get_stride(port.surface);
        image.width = w;
        image.height = h;
        image.pixels.resize(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t px;
                std::memcpy(&px, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
                // Alpha is forced to 255, so encoders and PictureOfPixels get an opaque image
                // whatever the drawing left in that byte.
                image.pixels[size_t(y) * size_t(w) + size_t(x)] = px | 0xFF000000u;
            }
    }
    // The pixels have to be copied out before this, because the surface is reached through the
    // port.
    TbPortClose(&port);
    TbPortSetCurrent(previous);
    return ok;
}

// The bytes of the picture in the exporter's format; 0 or an error code.
int16_t ExportBytes(Handle picture, OSType exporter, std::vector<uint8_t>& bytes, int quality = 90)
{
    // An unknown exporter, a missing or truncated picture, a failed drawing and a failed encoding
    // all give the same kPictureBadArgument.
    const Component* c = FindComponent(exporter);
    if (!c || !picture || TbHandleGetSize(picture) < kPictHeader)
        return kPictureBadArgument;
    if (c->image == host::ImageFormat::kNone) {
        // A PICT file: the 512-byte header, then the picture as files hold it.
        const int32_t size = TbHandleGetSize(picture);
        bytes.assign(size_t(kPictFileHeader), 0);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*picture);
        bytes.insert(bytes.end(), p, p + size);
        // The header is swapped in the copy only, so the caller's picture keeps the machine's
        // order. A 40-byte picture makes a 552-byte file.
        SwapPictureHeader(bytes.data() + kPictFileHeader, size);
        return 0;
    }
    host::PixelImage image;
    if (!PixelsOfPicture(picture, image) || !host::EncodeImage(c->image, image, bytes, quality))
        return kPictureBadArgument;
    return 0;
}

// The caller owns the new file object.
VFile* NewUntypedFile(const std::string& path)
{
    VText text;
    VPath::SetUtf8(text, path);
    return new VFile(text, "????"_os);
}

// The file-type list of the dialogs: one entry per format, and every picture first
// for opening.
std::string FilterText(bool all)
{
    // Each entry is a label and a pattern, both ended by a null, and one more null ends the list.
    // The nulls are appended as characters, because a literal holding them would be cut at the
    // first.
    std::string text;
    if (all)
        text += std::string("Pictures") + '\0' + "*.PNG;*.JPG;*.JPEG;*.GIF;*.BMP;*.PCT;*.PICT" + '\0';
    for (const Component& c : kComponents) {
        std::string extension;
        // Takes the code's characters from the top byte down and drops the padding: 'pct ' becomes
        // *.PCT.
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char ch = char(c.extension >> shift & 0xFF);
            if (ch != ' ')
                extension += char(std::toupper(static_cast<unsigned char>(ch)));
        }
        text += std::string(c.format) + '\0' + "*." + extension + '\0';
    }
    return text + '\0';
}

} // namespace

// ---- VQT_IEComponentInfo

VQT_IEComponentInfo::VQT_IEComponentInfo(OSType type, OSType subtype, const VString& name, const VString& information,
    OSType fileType, OSType creator, OSType extension)
    : fType(type), fSubtype(subtype), fFileType(fileType), fCreator(creator), fExtension(extension)
{
    fName.FromString(name);
    fInformation.FromString(information);
}

VQT_IEComponentInfo::VQT_IEComponentInfo(OSType type, OSType subtype)
{
    const Component* c = FindComponent(subtype);
    // While the library does not run, or for an unknown type or subtype, the fields keep the
    // values the class gives them; no error is reported.
    if (!Running() || !c || (type != kImporterType && type != kExporterType))
        return;
    fType = type;
    fSubtype = subtype;
    const bool importer = type == kImporterType;
    fName.FromAnsiCString((std::string(c->format) + (importer ? " importer" : " exporter")).c_str());
    fInformation.FromAnsiCString(
        (std::string(importer ? "Reads " : "Writes ") + c->format + " pictures").c_str());
    fFileType = subtype;
    fCreator = kCreator;
    fExtension = c->extension;
}

// ---- Start and stop

int32_t StartQuickTime()
{
    const char* off = std::getenv("SEVENQ_NO_PICTURES");
    // Exactly "1" switches pictures off. Any other value, "0" included, leaves them on.
    if (off && std::strcmp(off, "1") == 0)
        return 0;
    return kQuickTimeVersion4;
}

void QuickTimeStart()
{
    gVersion = StartQuickTime();
    gStarted = gVersion != 0;
    // Without the library the toolbox event hook is cleared.
    if (!gStarted)
        TbEventHookSet(nullptr);
}

void QuickTimeStop()
{
    if (gStarted)
        gStarted = false;
    // Done even if the start had found the library off, so a version given through
    // SetQuickTimeVersion is cleared too.
    gVersion = 0;
}

int32_t GetQuickTimeVersion() { return gVersion; }
// Changes which calls work at once, without going through QuickTimeStart or its event hook.
void SetQuickTimeVersion(int32_t version) { gVersion = version; }

OSType QuickTimeTypeOfImageKind(int32_t kind)
{
    // TIFF and Photoshop have codes here but no row in kComponents, so exporting with those codes
    // fails. An unknown kind gives 0.
    switch (kind) {
    case kImagePict: return "PICT"_os;
    case kImageBmp: return "BMPf"_os;
    case kImageGif: return "GIFf"_os;
    case kImageJpeg: return "JPEG"_os;
    case kImageTiff: return "TIFF"_os;
    case kImagePng: return "PNGf"_os;
    case kImagePhotoshop: return "8BPS"_os;
    default: return 0;
    }
}

// ---- Handles

Handle PictureToQuickTime(Handle picture)
{
    // The source stays as it is and remains the caller's; the copy is a new handle whose header is
    // turned into big-endian order.
    Handle copy = picture ? HandleOfBytes(reinterpret_cast<const uint8_t*>(*picture), size_t(TbHandleGetSize(picture)))
                          : nullptr;
    if (copy)
        SwapPictureHeader(reinterpret_cast<uint8_t*>(*copy), TbHandleGetSize(copy));
    return copy;
}

// Takes over quickTime and disposes of it even when the conversion fails, so the caller must not
// use it afterwards, and `into` must be a different handle. If `into` cannot be resized, null is
// returned and `into` is still the caller's to dispose of.
Handle PictureFromQuickTime(Handle quickTime, Handle into)
{
    if (!quickTime)
        return nullptr;
    const int32_t size = TbHandleGetSize(quickTime);
    Handle out = into;
    if (out) {
        TbHandleSetSize(out, size);
        // Success of the resize is judged by the size the handle has afterwards.
        if (TbHandleGetSize(out) != size)
            out = nullptr;
    } else {
        out = TbHandleNew(size);
    }
    if (out) {
        std::memcpy(*out, *quickTime, size_t(size));
        SwapPictureHeader(reinterpret_cast<uint8_t*>(*out), size);
    }
    TbHandleDispose(quickTime);
    return out;
}

Handle CopyPictureBytes(Handle data)
{
    // A plain copy with the header order unchanged, for callers that must keep their handle when a
    // call consumes its argument.
    return data ? HandleOfBytes(reinterpret_cast<const uint8_t*>(*data), size_t(TbHandleGetSize(data))) : nullptr;
}

// ---- Import and export

Handle ImportPictureFile(VFile& file, int32_t* error)
{
    int32_t code = kImageErrorImport;
    Handle picture = nullptr;
    std::vector<uint8_t> bytes;
    // The file is not touched while the library is stopped. That case and an unreadable file both
    // report kImageErrorImport.
    if (gVersion != 0 && ReadFileBytes(file.GetNativePath(), bytes))
        picture = ImportBytes(bytes.data(), bytes.size(), &code);
    if (error)
        *error = picture ? 0 : code;
    return picture;
}

Handle ImportPictureFromHandle(Handle data)
{
    if (!Running() || !data)
        return nullptr;
    // Works on a copy, because the import allocates handles and the block behind `data` may move
    // meanwhile.
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(*data),
        reinterpret_cast<const uint8_t*>(*data) + TbHandleGetSize(data));
    int32_t error = 0;
    return ImportBytes(bytes.data(), bytes.size(), &error);
}

// The result holds the bytes of a file, not a toolbox picture: for PICT it begins with the
// 512-byte file header. Null on any failure.
Handle ExportPicture(Handle picture, OSType exporter, int quality)
{
    if (!Running())
        return nullptr;
    std::vector<uint8_t> bytes;
    if (ExportBytes(picture, exporter, bytes, quality) != 0)
        return nullptr;
    return HandleOfBytes(bytes.data(), bytes.size());
}

Handle ConvertPictureFormat(Handle picture, OSType format) { return ExportPicture(picture, format); }

Handle DrawPictureIntoPicture(Handle picture, int32_t width, int32_t height, const TbRect& target, int16_t depth)
{
    const int32_t size = picture ? TbHandleGetSize(picture) : 0;
    // Ports take 16-bit sides, hence the limit of 32767. The total is bounded as well, since 32767
    // by 32767 passes the first test.
    if (size < kPictHeader + 2 || width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        int64_t(width) * height > host::kMaxImagePixels)
        return nullptr;
    TbPort* previous = TbPortCurrent();
    TbPort port;
    if (TbPortOpenSized(&port, int16_t(width), int16_t(height)) != noErr) {
        TbPortSetCurrent(previous);
        return nullptr;
    }
    cairo_t* cr = cairo_create(port.surface);
    // White goes down first, so whatever the target rectangle leaves uncovered comes out white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    TbPortSetCurrent(&port);
    TbHandleLock(picture);
    // Drawn into `target`, in the new picture's coordinates, so it can be scaled and placed
    // anywhere on the page.
    const PictRenderResult drawn = PictRender(reinterpret_cast<const uint8_t*>(*picture), size, target);
    TbHandleUnlock(picture);
    host::PixelImage image;
    const bool ok = drawn == kPictRendered || drawn == kPictUnknownOpcode;
    if (ok) {
        cairo_surface_flush(port.surface);
        const uint8_t* data = cairo_image_surface_get_data(port.surface);
        const int32_t stride = cairo_image_surface_get_stride(port.surface);
        image.width = width;
        image.height = height;
        image.pixels.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint32_t px;
                std::memcpy(&px, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
                image.pixels[size_t(y) * size_t(width) + size_t(x)] = px | 0xFF000000u;
            }
    }
    TbPortClose(&port);
    TbPortSetCurrent(previous);
    // Only a depth of exactly 16 asks for a 16-bit picture first; any other value means 32.
    return ok ? PictureOfPixels(image, depth == 16 ? 16 : 32) : nullptr;
}

int16_t ExportPictureFile(VFile* file, Handle picture, OSType exporter, bool, bool withDialog, VFile** chosen)
{
    // Cleared before any test, so every failure leaves the caller with null here.
    if (chosen)
        *chosen = nullptr;
    // The library's copy of the picture cannot be made while it does not run.
    if (gVersion == 0)
        return kPictureNoMemory;
    if (!picture)
        return kPictureBadArgument;
    std::string path;
    if (withDialog) {
        FileDialogRequest request;
        request.kind = DialogKind::SaveFile;
        request.filterText = FilterText(false);
        request.defaultEntry = 1;
        // Dialog entries count from 1: PNG, the second row, is entry 2. An exporter without a row
        // leaves the first entry, PICT, selected.
        for (size_t i = 0; i < std::size(kComponents); ++i)
            if (kComponents[i].subtype == exporter)
                request.defaultEntry = int32_t(i + 1);
        request.proposedName = "Picture";
        const FileDialogAnswer answer = HostRunFileDialog(request);
        if (!answer.confirmed || answer.paths.empty())
            return kPictureCancelled;
        path = answer.paths.front();
        // The format picked in the dialog overrides the caller's exporter; an entry outside the
        // table leaves the caller's in force. The path is used just as the dialog gave it.
        if (answer.selectedEntry >= 1 && answer.selectedEntry <= int32_t(std::size(kComponents)))
            exporter = kComponents[answer.selectedEntry - 1].subtype;
    } else {
        if (!file)
            return kPictureBadArgument;
        path = file->GetNativePath();
    }
    std::vector<uint8_t> bytes;
    // The whole file is built in memory before the destination is touched, so a picture that
    // cannot be exported leaves an existing file alone.
    if (int16_t e = ExportBytes(picture, exporter, bytes))
        return e;
    if (ReplaceFileSafely(path, bytes.data(), bytes.size()) != 0)
        return kPictureWriteFailed;
    // Handed out only after a successful write through the dialog; the caller then owns the
    // object.
    if (withDialog && chosen)
        *chosen = NewUntypedFile(path);
    return 0;
}

VFile* ChooseImageFile()
{
    // Null means stopped or cancelled alike. Otherwise the caller owns the file object made from
    // the first path.
    if (gVersion == 0)
        return nullptr;
    FileDialogRequest request;
    request.kind = DialogKind::OpenFile;
    request.filterText = FilterText(true);
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return nullptr;
    return NewUntypedFile(answer.paths.front());
}

int32_t DibColorTableBytes(uint32_t clrUsed, uint16_t bitCount, uint32_t compression)
{
    // A stated count wins over the bit depth, at 4 bytes a colour and at most 256 colours: 300
    // gives 1024 bytes.
    if (clrUsed != 0)
        return int32_t(std::min<uint32_t>(clrUsed, 256) * 4);
    switch (bitCount) {
    case 1: return 8;
    case 4: return 64;
    case 8: return 1024;
    case 16:
    // A nonzero compression at 16 or 32 bits means three 4-byte colour masks in place of a table.
    case 32: return compression != 0 ? 12 : 0;
    default: return 0;
    }
}

void DrawPictureAsDib(gdi::HDC dc, Handle quickTimePicture, const gdi::RECT& rect)
{
    if (!dc || !quickTimePicture || gVersion == 0)
        return;
    // PictureFromQuickTime disposes of what it is given, so it gets a copy and the caller's handle
    // survives.
    Handle picture = PictureFromQuickTime(CopyPictureBytes(quickTimePicture));
    if (!picture)
        return;
    host::PixelImage image;
    const bool drawn = PixelsOfPicture(picture, image);
    TbHandleDispose(picture);
    if (!drawn)
        return;
    // The packed bitmap: a 40-byte header, no colour table at 32 bits, rows bottom-up.
    struct Header {
        uint32_t size;
        int32_t width, height;
        uint16_t planes, bitCount;
        uint32_t compression, sizeImage;
        int32_t xPels, yPels;
        uint32_t clrUsed, clrImportant;
    } header { 40, image.width, image.height, 1, 32, 0, 0, 0, 0, 0, 0 };
    static_assert(sizeof(Header) == 40, "the bitmap header keeps its size");
    std::vector<uint8_t> dib(sizeof header + image.pixels.size() * 4);
    std::memcpy(dib.data(), &header, sizeof header);
    // Rows are stored from the bottom up: of three rows, row 0 goes into the last place and row 2
    // directly after the header.
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(dib.data() + sizeof header + size_t(image.height - 1 - y) * size_t(image.width) * 4,
            image.pixels.data() + size_t(y) * size_t(image.width), size_t(image.width) * 4);
    // Where the bits are, as the bitmap's header tells it.
    Header h;
    std::memcpy(&h, dib.data(), sizeof h);
    if (h.sizeImage == 0)
        h.sizeImage = uint32_t(h.bitCount) * ((uint32_t(h.width) + 7) / 8) * uint32_t(h.height);
    // With no colours used, 32 bits and no compression the table is 0 bytes long, so the pixels
    // start at byte 40.
    const size_t bits = h.size + size_t(DibColorTableBytes(h.clrUsed, h.bitCount, h.compression));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, h.width, h.height);
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    // Turns the rows the right way up again. They are copied one by one because the surface's
    // stride may be longer than width x 4; the bitmap's 32-bit rows have no padding.
    for (int32_t y = 0; y < h.height; ++y)
        std::memcpy(data + size_t(y) * size_t(stride), dib.data() + bits + size_t(h.height - 1 - y) * size_t(h.width) * 4,
            size_t(h.width) * 4);
    cairo_surface_mark_dirty(surface);
    gdi::HDC source = gdi::CreateSurfaceDC(surface);
    cairo_surface_destroy(surface);
    const int32_t w = rect.right - rect.left, ht = rect.bottom - rect.top;
    if (w == h.width && ht == h.height) {
        gdi::BitBlt(dc, rect.left, rect.top, w, ht, source, 0, 0, gdi::SRCCOPY);
    } else {
        // When stretching, this mode drops or repeats pixels without blending them. The device's
        // former mode is put back afterwards unless the call failed, which it reports as 0.
        const int32_t previous = gdi::SetStretchBltMode(dc, gdi::COLORONCOLOR);
        gdi::StretchBlt(dc, rect.left, rect.top, w, ht, source, 0, 0, h.width, h.height, gdi::SRCCOPY);
        if (previous)
            gdi::SetStretchBltMode(dc, previous);
    }
    gdi::DeleteDC(source);
}

// ---- Compression

bool CompressionSettingsDialog(VCompressionSettings&) { return false; }

int16_t CompressPicture(VQTimeData* source, VQTimeData* destination, const VCompressionSettings&)
{
    // Null arguments are told apart from the missing codec; in neither case is the destination
    // changed.
    if (!source || !destination)
        return kPictureBadArgument;
    return kPictureNoCodec;
}

Handle MakeEmptyQuickTimePicture()
{
    // Size word, an empty frame, the version 2 opcode and its header, the end.
    uint8_t bytes[kPictHeader + 4 + 26 + 2] = {};
    // 0x0011 0x02FF is the version, 0x0C00 the header opcode whose 24 data bytes begin with
    // 0xFFFE. The rest of those bytes stay zero.
    const uint8_t opcodes[] = { 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE };
    std::memcpy(bytes + kPictHeader, opcodes, sizeof opcodes);
    // Together with the zero before it this makes 0x00FF, the opcode that ends a picture.
    bytes[sizeof bytes - 1] = 0xFF;
    // The size word is big-endian, 10 + 4 + 26 + 2 = 42 in its low byte, so the handle is already
    // in file order and needs no swap. Its empty frame makes PixelsOfPicture refuse it, so
    // DrawPictureAsDib draws nothing.
    bytes[1] = uint8_t(sizeof bytes);
    return HandleOfBytes(bytes, sizeof bytes);
}

int16_t CompressPictureFile(const VString& sourcePath, const VString*, uint32_t, OSType)
{
    // Opened just to tell a missing source from the missing codec; nothing is read or written.
    std::ifstream source(VPath::Utf8Of(sourcePath), std::ios::binary);
    if (!source)
        return kPictureNoFile;
    return kPictureNoCodec;
}

// ---- Components

VArrayListOf<VQT_IEComponentInfo*>* GetQTGraphicsComponents(OSType type)
{
    // The caller gets a list, never null, but it is empty below version 3 or, from version 4, for
    // a type that is neither importer nor exporter.
    auto* list = new VArrayListOf<VQT_IEComponentInfo*>();
    if (gVersion >= kQuickTimeVersion4) {
        if (type == kImporterType || type == kExporterType)
            for (const Component& c : kComponents)
                list->Add(new VQT_IEComponentInfo(type, c.subtype));
    } else if (gVersion >= kQuickTimeVersion3) {
        // The export types the PICT importer lists.
        for (const Component& c : kComponents) {
            VStr<255> name, none;
            name.FromAnsiCString(c.format);
            // At version 3 the requested type is not looked at: each format is listed as an
            // importer, with no information text.
            list->Add(new VQT_IEComponentInfo(kImporterType, c.subtype, name, none, c.subtype, kCreator, c.extension));
        }
    }
    return list;
}
