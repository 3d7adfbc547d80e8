/*
 * Gives painters devices other than a window: a 32-bit image in memory, a metafile, a single pixel
 * for measuring, or a printer. A class that makes its own device hands it to SetDevice in the
 * constructor, and lets go of it through SetDevice(nullptr) before the device is deleted, so the
 * base class can still put back what it selected. The depth asked of an offscreen bitmap does not
 * change how it is drawn; it takes effect when MakePict converts the pixels through the fixed
 * palette or to direct colour. Failure leaves a painter without a device, and the closing or
 * converting methods then answer null.
 */
#include "framework/graphics/VOffscreenPainter.h"

#include "framework/graphics/VPicture.h"
#include "framework/services/FrameServices.h"
#include "host/Metafile.h"
#include "toolbox/Memory.h"
#include "toolbox/PackBits.h"
#include "toolbox/Ports.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMaxRowBytes = 0x3FFF;

// Collects bytes in big-endian order whatever the host's order. Values are cut to their low bits,
// so Word takes signed and unsigned values alike and Long(-1) gives four 0xFF bytes.
class Writer {
public:
    void Byte(uint8_t b) { bytes.push_back(b); }
    void Word(int32_t w)
    {
        bytes.push_back(uint8_t(uint32_t(w) >> 8));
        bytes.push_back(uint8_t(w));
    }
    // The 64-bit parameter lets callers shift a size into 16.16 form before it is narrowed: a
    // width of 640 is passed as 0x02800000 and written as 02 80 00 00.
    void Long(int64_t l)
    {
        Word(int32_t(uint32_t(l) >> 16));
        Word(int32_t(uint32_t(l) & 0xFFFF));
    }
    void Rect(int32_t top, int32_t left, int32_t bottom, int32_t right)
    {
        Word(top);
        Word(left);
        Word(bottom);
        Word(right);
    }
    void Bytes(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    std::vector<uint8_t> bytes;
};

// PackBits of one row, preceded by its count in one or two bytes.
void PackedRow(Writer& w, const uint8_t* row, int32_t length, bool wordCount)
{
    // Room for incompressible data: one extra byte for each started run of 127, plus two. A row of
    // 127 bytes gets 127 + 1 + 2 = 130.
    std::vector<uint8_t> packed(size_t(length + (length + 126) / 127 + 2));
    const uint8_t* from = row;
    uint8_t* to = packed.data();
    // The call advances both pointers, so the packed size is read from how far the output pointer
    // moved. The length must fit 16 bits; MakePict's row limit keeps it at 16383 or less.
    TbPackBits(&from, &to, int16_t(length));
    const int32_t n = int32_t(to - packed.data());
    if (wordCount)
        w.Word(n);
    else
        w.Byte(uint8_t(n));
    w.Bytes(packed.data(), size_t(n));
}

// The nearest of the first `entries` palette colours.
uint8_t NearestIndex(uint32_t rgb, int32_t entries)
{
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    const int32_t r = rgb & 0xFF, g = rgb >> 8 & 0xFF, b = rgb >> 16 & 0xFF;
    for (int32_t i = 0; i < entries; ++i) {
        const uint32_t c = LayerPaletteColor(i);
        const int32_t dr = r - int32_t(c & 0xFF), dg = g - int32_t(c >> 8 & 0xFF), db = b - int32_t(c >> 16 & 0xFF);
        const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
        // Strictly less, so of equally near colours the lowest index wins. An exact match ends the
        // search; with 256 entries pure black is met at index 255, after all the others were
        // tried.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return uint8_t(best);
}

} // namespace

// Indexes 0 to 214 are the colour cube with blue changing fastest: index 7 has green step 1 and
// blue step 1, giving 0xFF, 0xCC, 0xCC. The cube's own black would be 215, where the ramps begin
// instead; black comes from the range test, which also answers for indexes out of range.
uint32_t LayerPaletteColor(int32_t index)
{
    // The ramp leaves out the multiples of 0x33, which the cube already holds.
    static const uint8_t kRamp[10] = { 0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11 };
    if (index < 0 || index >= 255)
        return 0;
    if (index < 215) {
        const uint8_t r = uint8_t(0xFF - 0x33 * (index / 36)), g = uint8_t(0xFF - 0x33 * (index / 6 % 6)),
                      b = uint8_t(0xFF - 0x33 * (index % 6));
        return gdi::RGB(r, g, b);
    }
    // Ten entries to a ramp: index 227 is 12 past the start, so ramp 1 (green) at position 2,
    // value 0xBB.
    const int32_t ramp = (index - 215) / 10;
    const uint8_t v = kRamp[(index - 215) % 10];
    switch (ramp) {
    case 0: return gdi::RGB(v, 0, 0);
    case 1: return gdi::RGB(0, v, 0);
    case 2: return gdi::RGB(0, 0, v);
    default: return gdi::RGB(v, v, v);
    }
}

void VOffscreenPainter::PlaceFrameAtOrigin(const VFrame& frame)
{
    int32_t x = 0, y = 0;
    FramePositionInWindow(frame, &x, &y);
    SetOffscreenOrigin(x, y);
}

VOffscreenPainter::VOffscreenPainter(int32_t width, int32_t height, int32_t bitsPerPixel)
    : fWidth(width), fHeight(height)
{
    gdi::HDC reference = TbPortGetDC();
    // Without a reference device the depth falls back to 32.
    if (bitsPerPixel == 0)
        bitsPerPixel = reference != nullptr ? gdi::GetDeviceCaps(reference, gdi::BITSPIXEL) : 32;
    switch (bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return; // no bitmap of that depth: no device
    }
    // The limit also keeps the picture's frame edges within signed 16-bit words.
    if (width < 0 || height < 0 || width > 32767 || height > 32767)
        return;
    fDepth = bitsPerPixel;
    // The bitmap can be larger than asked, while fWidth and fHeight keep the requested size, which
    // is what the picture's frame is written from. A request of 0 x 0 still gets an 8 x 1 bitmap.
    fBitmapWidth = std::max(width, 8);
    fBitmapHeight = std::max(height, 1);
    // The surface is 32-bit at every depth; fDepth matters to GetRowBytes and MakePict, not to
    // drawing.
    cairo_surface_t* bits = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fBitmapWidth, fBitmapHeight);
    if (cairo_surface_status(bits) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(bits);
        fDepth = 0;
        return;
    }
    // A new DIB section is zeroed: black.
    cairo_surface_flush(bits);
    // Cairo requires a flush before its pixel memory is touched directly and a mark-dirty call
    // afterwards.
    std::memset(cairo_image_surface_get_data(bits), 0, size_t(cairo_image_surface_get_stride(bits)) * size_t(fBitmapHeight));
    cairo_surface_mark_dirty(bits);
    fDevice = gdi::CreateSurfaceDC(bits);
    if (fDevice == nullptr) {
        cairo_surface_destroy(bits);
        fDepth = 0;
        return;
    }
    // Stored once the device exists. The failing paths above have destroyed the surface
    // themselves, so the destructor must find fBits null there.
    fBits = bits;
    SetDevice(fDevice);
}

VOffscreenPainter::~VOffscreenPainter()
{
    // Detaches while the device is alive, so saved objects go back into it. The base destructor
    // runs later and then finds no device to touch. The surface goes last, after the device that
    // draws into it.
    SetDevice(nullptr);
    if (fDevice != nullptr)
        gdi::DeleteDC(fDevice);
    if (fBits != nullptr)
        cairo_surface_destroy(fBits);
}

int32_t VOffscreenPainter::GetRowBytes() const
{
    // Rounds up to whole 32-bit units from the bitmap's width, not the requested one: 33 pixels at
    // 8 bits are 264 bits, 9 units, 36 bytes.
    return int32_t((int64_t(fBitmapWidth) * fDepth + 31) / 32 * 4);
}

Handle VOffscreenPainter::MakePictHandle()
{
    // The handle is taken out before the unique_ptr deletes its wrapper, so it outlives the
    // VPictData.
    std::unique_ptr<VPictData> data(MakePict());
    return data ? data->DetachHandle() : nullptr;
}

VPictData* VOffscreenPainter::MakePict()
{
    if (fBits == nullptr || fDepth == 0)
        return nullptr;
    // Both flushes come before the read, so that pending drawing has reached the pixel memory.
    gdi::GdiFlush();
    cairo_surface_flush(fBits);
    const uint8_t* pixels = cairo_image_surface_get_data(fBits);
    const int32_t stride = cairo_image_surface_get_stride(fBits);
    // Cairo keeps a pixel as a native 32-bit word with red above green above blue; the result has
    // red in the low byte, as the palette colours do.
    auto pixel = [&](int32_t x, int32_t y) {
        uint32_t argb;
        std::memcpy(&argb, pixels + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
        return gdi::RGB(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
    };

    // Depth 1 is neither indexed nor direct, so it skips the whole pixel section and yields a
    // picture with just the header and clip.
    const bool indexed = fDepth >= 2 && fDepth <= 8;
    const bool direct = fDepth >= 16;
    int32_t rowBytes = 0;
    if (indexed)
        rowBytes = (GetRowBytes() + 1) & ~1;
    else if (fDepth == 16)
        rowBytes = 2 * fWidth;
    else if (direct)
        rowBytes = 4 * fWidth;
    // At 24 or 32 bits this allows widths up to 4095 (16380 bytes), at 16 bits up to 8191.
    if (rowBytes > kMaxRowBytes)
        return nullptr;

    const int32_t w = fWidth, h = fHeight;
    Writer out;
    out.Word(0);
    out.Rect(0, 0, h, w);
    out.Word(0x0011);
    out.Word(0x02FF);
    out.Word(0x0C00);
    out.Long(-1);
    out.Long(0);
    out.Long(0);
    out.Long(int64_t(w) << 16);
    out.Long(int64_t(h) << 16);
    out.Long(0);
    out.Word(0x0001);
    out.Word(10);
    out.Rect(0, 0, h, w);

    if (indexed || direct) {
        out.Word(indexed ? 0x0098 : 0x009A);
        if (direct)
            out.Long(0x000000FF);
        out.Word(rowBytes | 0x8000);
        out.Rect(0, 0, h, w);
        out.Word(0);                                       // version
        out.Word(indexed ? 0 : (fDepth == 16 ? 1 : 4));    // pack type
        out.Long(0);                                       // pack size
        out.Long(0x00480000);
        out.Long(0x00480000);
        out.Word(indexed ? 0 : 16);                        // pixel type
        // A 24-bit bitmap takes the same path as a 32-bit one and is declared as 32 bits with
        // three components of 8.
        out.Word(indexed ? fDepth : (fDepth == 16 ? 16 : 32));
        out.Word(indexed ? 1 : 3);
        out.Word(indexed ? fDepth : (fDepth == 16 ? 5 : 8));
        out.Long(0);
        out.Long(0);
        out.Long(0);
        const int32_t entries = indexed ? 1 << fDepth : 0;
        if (indexed) {
            out.Long(0);
            out.Word(0);
            // The table states its last index, not its count: 255 for 256 entries.
            out.Word(entries - 1);
            for (int32_t i = 0; i < entries; ++i) {
                const uint32_t c = LayerPaletteColor(i);
                out.Word(i);
                // Multiplying by 257 repeats the byte in both halves of the word, so 0xCC becomes
                // 0xCCCC and 0xFF the full 0xFFFF.
                out.Word(int32_t(c & 0xFF) * 257);
                out.Word(int32_t(c >> 8 & 0xFF) * 257);
                out.Word(int32_t(c >> 16 & 0xFF) * 257);
            }
        }
        out.Rect(0, 0, h, w);
        out.Rect(0, 0, h, w);
        out.Word(0); // copy
        std::vector<uint8_t> row(size_t(std::max(rowBytes, 3 * w)) + 4);
        for (int32_t y = 0; y < h; ++y) {
            // The buffer is shared by the rows and the indexed branch ORs bits into it, so the
            // previous row must be cleared first.
            std::fill(row.begin(), row.end(), 0);
            if (indexed) {
                const int32_t perByte = 8 / fDepth;
                // Runs over the bitmap's width, so in a bitmap widened to 8 pixels the extra
                // columns are converted too. The second test keeps the index inside the row.
                for (int32_t x = 0; x < fBitmapWidth && x / perByte < rowBytes; ++x) {
                    const uint8_t index = NearestIndex(pixel(x, y), entries);
                    // The leftmost pixel takes the highest bits: at depth 2, pixel 1 is shifted by
                    // 8 - 2 * 2 = 4.
                    const int32_t shift = 8 - fDepth * (x % perByte + 1);
                    row[size_t(x / perByte)] |= uint8_t(index << shift);
                }
                if (rowBytes < 8)
                    out.Bytes(row.data(), size_t(rowBytes));
                else
                    PackedRow(out, row.data(), rowBytes, rowBytes > 250);
            } else if (fDepth == 16) {
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t c = pixel(x, y);
                    // Five bits a component with red on top: (255, 128, 0) gives 31, 16, 0 and the
                    // word 0x7E00.
                    out.Word(int32_t((c & 0xFF) >> 3 << 10 | (c >> 8 & 0xFF) >> 3 << 5 | (c >> 16 & 0xFF) >> 3));
                }
            } else {
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t c = pixel(x, y);
                    // The planes lie one after another, so two pixels are stored as R0 R1 G0 G1 B0
                    // B1.
                    row[size_t(x)] = uint8_t(c);
                    row[size_t(w + x)] = uint8_t(c >> 8);
                    row[size_t(2 * w + x)] = uint8_t(c >> 16);
                }
                // The count's size follows the declared row bytes, four per pixel, not the three
                // packed: 62 pixels (248) use a byte, 63 (252) a word.
                PackedRow(out, row.data(), 3 * w, rowBytes >= 251);
            }
        }
    }
    if (out.bytes.size() % 2 != 0)
        out.Byte(0);
    out.Word(0x00FF);

    // The handle holds the size word and frame in host order.
    const int32_t size = int32_t(out.bytes.size());
    // Five words are swapped, and everything after them stays big-endian. A width of 640 turns
    // from 02 80 into 80 02.
    for (int32_t i = 0; i + 1 < 10; i += 2)
        std::swap(out.bytes[size_t(i)], out.bytes[size_t(i + 1)]);
    Handle handle = TbHandleNew(size);
    if (handle == nullptr)
        return nullptr;
    std::memcpy(*handle, out.bytes.data(), size_t(size));
    return new VPictData(handle, true);
}

VPictureRecorder::VPictureRecorder(gdi::HDC reference, int32_t x, int32_t y, int32_t w, int32_t h, bool)
{
    if (reference == nullptr)
        reference = TbPortGetDC();
    // The lower bound of 1 keeps the divisions below from dividing by zero.
    const int64_t horzRes = reference ? std::max(1, gdi::GetDeviceCaps(reference, gdi::HORZRES)) : 1024;
    const int64_t vertRes = reference ? std::max(1, gdi::GetDeviceCaps(reference, gdi::VERTRES)) : 768;
    const int64_t horzMm = reference ? gdi::GetDeviceCaps(reference, gdi::HORZSIZE) : 271;
    const int64_t vertMm = reference ? gdi::GetDeviceCaps(reference, gdi::VERTSIZE) : 203;
    // Multiplied in 64 bits before dividing, to keep the hundredths. With the fallback sizes, x =
    // 512 gives 271 * 100 * 512 / 1024 = 13550.
    fFrame.left = int32_t(horzMm * 100 * x / horzRes);
    fFrame.top = int32_t(vertMm * 100 * y / vertRes);
    fFrame.right = int32_t((int64_t(x) + w) * horzMm * 100 / horzRes);
    fFrame.bottom = int32_t((int64_t(y) + h) * vertMm * 100 / vertRes);
    fDevice = gdi::CreateMetafileDC(reference, &fFrame, w, h);
    if (fDevice == nullptr)
        return;
    // Attached before the viewport moves, so the origin that is saved and later put back is the
    // unshifted one.
    SetDevice(fDevice);
    // Logical (x, y) is the recording's top-left.
    gdi::SetViewportOrgEx(fDevice, -x, -y, nullptr);
    // Clip regions are in device units, hence (0, 0, w, h) and not the logical x and y.
    gdi::HRGN clip = gdi::CreateRectRgn(0, 0, w, h);
    gdi::SelectClipRgn(fDevice, clip);
    gdi::DeleteObject(clip);
    fRecording = true;
}

// fRecording stays false and fDevice null, so closing answers null and the destructor leaves the
// owner's device open.
VPictureRecorder::VPictureRecorder(gdi::HDC metafileDevice) : VPainter(metafileDevice, true) { }

VPictureRecorder::~VPictureRecorder()
{
    // A recording nobody collected is still closed here, and its handle disposed of.
    if (Handle h = CloseRecording())
        TbHandleDispose(h);
}

Handle VPictureRecorder::CloseRecording()
{
    if (!fRecording)
        return nullptr;
    // Cleared first, so a second close, including the destructor's, answers null. The painter then
    // lets go of the device before CloseMetafileDC ends it.
    fRecording = false;
    SetDevice(nullptr);
    const std::vector<uint8_t> bytes = gdi::CloseMetafileDC(fDevice);
    fDevice = nullptr;
    if (bytes.empty())
        return nullptr;
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h != nullptr)
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

VEmfData* VPictureRecorder::CloseToEmfData()
{
    Handle h = CloseRecording();
    return h != nullptr ? new VEmfData(h, true) : nullptr;
}

VPicture* VPictureRecorder::CloseToPicture()
{
    VEmfData* data = CloseToEmfData();
    return data != nullptr ? new VPicture(data) : nullptr;
}

VComputingPainter::VComputingPainter()
{
    cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    if (cairo_surface_status(one) == CAIRO_STATUS_SUCCESS)
        fDevice = gdi::CreateSurfaceDC(one);
    // Releases this function's own reference whether or not a device was made; nothing here reads
    // the pixel later, so no pointer to it is kept.
    cairo_surface_destroy(one);
    if (fDevice != nullptr)
        SetDevice(fDevice);
}

VComputingPainter::~VComputingPainter()
{
    SetDevice(nullptr);
    if (fDevice != nullptr)
        gdi::DeleteDC(fDevice);
}

VPrinterPainter::VPrinterPainter(gdi::HDC printer) : VPainter(printer, true) { }

VPrinterPainter::VPrinterPainter(gdi::HDC printer, double zx, double zy) : VPainter(printer, true)
{
    // Must follow the base constructor, because attaching a device resets the zoom to 1. Attaching
    // another device later would do so again.
    SetZoom(zx, zy);
}
