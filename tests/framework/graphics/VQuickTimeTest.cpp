// The picture library: its components, pictures exported to PNG, JPEG, GIF and BMP as
// Pillow decodes them, files Pillow made imported to the same pixels, damaged files
// refused, the handle forms, drawing through a bitmap, and the answers of a library
// that does not run.
#include "framework/core/VList.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VSystem.h"
#include "framework/files/VFile.h"
#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VQuickTime.h"
#include "host/DialogProvider.h"
#include "tests/host/PrintingFixture.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both numbers are even, so each quarter that Drawing paints is a whole 6 by 4 pixels.
constexpr int32_t kW = 12, kH = 8;

// Runs each test at version 4.0 of the library with a memory manager in place. Handles passed to
// Keep live until TearDown, so a test that stops at a failed ASSERT still releases them.
class PictureLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before CreateMemoryMgr, since afterwards gMemoryMgr no longer tells whether one
        // was there. TearDown destroys the manager only if this fixture made it.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        savedVersion_ = GetQuickTimeVersion();
        SetQuickTimeVersion(kQuickTimeVersion4);
    }
    void TearDown() override
    {
        // Steps a test pushed but did not use up must not answer a dialog in the next one. The
        // kept handles are disposed of before the memory manager may go.
        DialogScript().Reset();
        SetQuickTimeVersion(savedVersion_);
        for (Handle h : handles_)
            TbHandleDispose(h);
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    // Hands h to TearDown for disposal and returns it, so a call can be wrapped in place. Null is
    // returned but not stored, which lets the caller check for failure afterwards. A kept handle
    // must not be disposed of by the test as well.
    Handle Keep(Handle h)
    {
        if (h)
            handles_.push_back(h);
        return h;
    }
    // Four coloured quarters and a grey bar, drawn by an offscreen painter; `drawn`
    // gets its pixels (0xRRGGBB).
    Handle Drawing(std::vector<uint32_t>& drawn)
    {
        VOffscreenPainter p(kW, kH, 32);
        const uint8_t colours[4][3] = { { 255, 0, 0 }, { 0, 160, 0 }, { 0, 0, 255 }, { 250, 200, 0 } };
        for (int q = 0; q < 4; ++q) {
            p.SetFillRGB(colours[q][0], colours[q][1], colours[q][2]);
            // q counts left to right, then down: q = 3 gives x = 1 * 12 / 2 = 6 and y = 1 * 8 / 2
            // = 4, the lower right quarter.
            p.PaintRect((q % 2) * kW / 2, (q / 2) * kH / 2, kW / 2, kH / 2);
        }
        p.SetFillRGB(90, 90, 90);
        // The bar covers x 2 to 9 and y 3 to 4, so it crosses both middle lines and overlaps all
        // four quarters.
        p.PaintRect(2, 3, 8, 2);
        drawn.clear();
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint32_t c = p.GetPixel(x, y);
                // GetPixel has red in the low byte, so red and blue change places: the yellow
                // quarter reads 0x00C8FA and is stored as 0xFAC800.
                drawn.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
            }
        VPictData* pict = p.MakePict();
        // The handle has to outlive pict, so it is detached before the delete and then belongs to
        // the fixture. If MakePict gave null, so does Drawing.
        Handle h = pict ? pict->DetachHandle() : nullptr;
        delete pict;
        return Keep(h);
    }
    // The picture drawn at its own size (0xRRGGBB).
    std::vector<uint32_t> Render(Handle picture, int32_t w, int32_t h)
    {
        TbPort* previous = TbPortCurrent();
        TbPort port;
        EXPECT_EQ(TbPortOpenSized(&port, int16_t(w), int16_t(h)), noErr);
        TbPortSetCurrent(&port);
        EXPECT_EQ(PictRender(reinterpret_cast<const uint8_t*>(*picture), TbHandleGetSize(picture),
                      TbRect { 0, 0, int16_t(h), int16_t(w) }),
            kPictRendered);
        // cairo may still hold drawing back, so the surface is flushed before its memory is read
        // directly.
        cairo_surface_flush(port.surface);
        std::vector<uint32_t> out;
        const uint8_t* data = cairo_image_surface_get_data(port.surface);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t p;
                // Rows start a stride apart, which can be more than 4 * w bytes. The copy avoids
                // reading through a wrongly typed pointer, and the mask below drops the byte above
                // the colours.
                std::memcpy(&p, data + y * cairo_image_surface_get_stride(port.surface) + 4 * x, 4);
                out.push_back(p & 0xFFFFFF);
            }
        TbPortClose(&port);
        TbPortSetCurrent(previous);
        return out;
    }

    testsupport::TempDir dir_;
    std::vector<Handle> handles_;
    int32_t savedVersion_ = 0;
    bool madeMemory_ = false;
};

// Gives the largest difference in one channel, not the sum: 0xFF0000 against 0xFA0A00 differs by
// 5, 10 and 0, so the answer is 10.
int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return d;
}

// Pillow's reading of a picture file: width, height, then "rrggbb" per pixel.
constexpr const char* kDecode = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.format, im.size[0], im.size[1])
rgb = im.convert('RGB')
print(' '.join('%02x%02x%02x' % p for p in rgb.getdata()))
)";

struct Seen {
    std::string format;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Reads what kDecode prints: the format, width and height, then hex words to the end, so that
// "00a000" becomes 0x00A000. With empty output the sizes stay 0 and the pixels empty, which the
// callers' size checks catch.
Seen Parse(const std::string& out)
{
    Seen s;
    std::istringstream in(out);
    in >> s.format >> s.width >> s.height;
    for (std::string hex; in >> hex;)
        s.pixels.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
    return s;
}

TEST_F(PictureLibrary, ItListsAnImporterAndAnExporterOfEachFormat)
{
    // The rows stand in the order in which both lists must give their components, and the file
    // type is expected to equal the subtype.
    struct Case {
        OSType subtype, extension;
    } cases[] = {
        { "PICT"_os, "pct "_os }, { "PNGf"_os, "png "_os }, { "JPEG"_os, "jpg "_os }, { "GIFf"_os, "gif "_os },
        { "BMPf"_os, "bmp "_os },
    };
    for (OSType type : { kImporterType, kExporterType }) {
        VArrayListOf<VQT_IEComponentInfo*>* list = GetQTGraphicsComponents(type);
        ASSERT_EQ(list->GetCount(), 5);
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            const VQT_IEComponentInfo* c = list->GetItem(i);
            EXPECT_EQ(c->GetComponentType(), type);
            EXPECT_EQ(c->GetComponentSubtype(), cases[i - 1].subtype);
            EXPECT_EQ(c->GetFileType(), cases[i - 1].subtype);
            EXPECT_EQ(c->GetFileExtension(), cases[i - 1].extension);
            EXPECT_EQ(c->GetFileCreator(), "ogle"_os);
            EXPECT_GT(c->GetName().GetLength(), 0);
            delete c;
        }
        delete list;
    }
    VArrayListOf<VQT_IEComponentInfo*>* none = GetQTGraphicsComponents("imco"_os);
    EXPECT_EQ(none->GetCount(), 0) << "no codecs";
    delete none;
    EXPECT_EQ(QuickTimeTypeOfImageKind(kImagePng), "PNGf"_os);
    EXPECT_EQ(QuickTimeTypeOfImageKind(kImageGif), "GIFf"_os);
    EXPECT_EQ(QuickTimeTypeOfImageKind(kImageEmf), 0u);
}

TEST_F(PictureLibrary, ExportedPicturesDecodeWithPillowToTheDrawnPixels)
{
    std::vector<uint32_t> drawn;
    Handle picture = Drawing(drawn);
    ASSERT_NE(picture, nullptr);
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(*picture),
        reinterpret_cast<uint8_t*>(*picture) + TbHandleGetSize(picture));
    struct Case {
        OSType exporter;
        const char* format;
        // The largest Distance allowed for a pixel. GIF can be exact too, because the drawing has
        // five colours and fits a palette, while JPEG is lossy and gets 48.
        int tolerance;
    } cases[] = {
        { "PNGf"_os, "PNG", 0 },
        { "GIFf"_os, "GIF", 0 },
        { "BMPf"_os, "BMP", 0 },
        { "JPEG"_os, "JPEG", 48 },
    };
    for (const Case& c : cases) {
        Handle bytes = Keep(ExportPicture(picture, c.exporter));
        ASSERT_NE(bytes, nullptr) << c.format;
        const fs::path file = dir_ / (std::string("exported.") + c.format);
        testsupport::WriteFileBytes(file, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*bytes),
                                              reinterpret_cast<uint8_t*>(*bytes) + TbHandleGetSize(bytes)));
        const Seen seen = Parse(printtest::RunPillow(dir_.path(), kDecode, { file.string() }));
        EXPECT_EQ(seen.format, c.format);
        ASSERT_EQ(seen.width, kW) << c.format;
        ASSERT_EQ(seen.height, kH) << c.format;
        ASSERT_EQ(seen.pixels.size(), drawn.size()) << c.format;
        int worst = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            worst = std::max(worst, Distance(seen.pixels[i], drawn[i]));
        EXPECT_LE(worst, c.tolerance) << c.format;
    }
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*picture),
                  reinterpret_cast<uint8_t*>(*picture) + TbHandleGetSize(picture)),
        before)
        << "exporting leaves the picture as it was";
    EXPECT_EQ(ExportPicture(picture, "TIFF"_os), nullptr) << "no such exporter";
}

TEST_F(PictureLibrary, FilesPillowMadeImportToTheSamePixels)
{
    // The image is red on the left, blue at the upper right and green at the lower right. Three
    // colours fit the four-entry GIF palette.
    constexpr const char* kMake = R"(import sys
from PIL import Image
im = Image.new('RGB', (10, 6), (255, 255, 255))
for x in range(10):
    for y in range(6):
        im.putpixel((x, y), (255, 0, 0) if x < 5 else (0, 0, 255) if y < 3 else (0, 128, 0))
folder = sys.argv[1]
im.save(folder + '/made.png')
im.save(folder + '/made.bmp')
im.save(folder + '/made.jpg', quality=95)
im.convert('P', palette=Image.ADAPTIVE, colors=4).save(folder + '/made.gif')
)";
    printtest::RunPillow(dir_.path(), kMake, { dir_.path().string() });
    for (const char* name : { "made.png", "made.gif", "made.bmp", "made.jpg" }) {
        const fs::path file = dir_ / name;
        // The import is compared with Pillow's own reading of the saved file, not with the colours
        // the script set, so what JPEG loses on saving does not count.
        const Seen seen = Parse(printtest::RunPillow(dir_.path(), kDecode, { file.string() }));
        VFile f(file.string().c_str());
        // Starts at -1 so that the 0 expected below must have been written by the import.
        int32_t error = -1;
        Handle picture = Keep(ImportPictureFile(f, &error));
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_EQ(error, 0) << name;
        const std::vector<uint32_t> pixels = Render(picture, 10, 6);
        ASSERT_EQ(pixels.size(), seen.pixels.size()) << name;
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            worst = std::max(worst, Distance(pixels[i], seen.pixels[i]));
        // Two JPEG decoders can round differently, so up to 8 per channel passes there. The other
        // formats have to match exactly.
        EXPECT_LE(worst, std::string(name).find(".jpg") != std::string::npos ? 8 : 0) << name;
        // The same bytes in a handle import alike.
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
        // No file name goes with the handle, so the bytes alone have to tell the format. This
        // second result is compared by size, not by pixels.
        Handle data = Keep(TbHandleNew(int32_t(bytes.size())));
        std::memcpy(*data, bytes.data(), bytes.size());
        Handle again = Keep(ImportPictureFromHandle(data));
        ASSERT_NE(again, nullptr) << name;
        EXPECT_EQ(TbHandleGetSize(again), TbHandleGetSize(picture)) << name;
    }
}

TEST_F(PictureLibrary, APictureFileAndItsExportRoundTrip)
{
    std::vector<uint32_t> drawn;
    Handle picture = Drawing(drawn);
    const fs::path file = dir_ / "drawing.pct";
    VFile out(file.string().c_str());
    ASSERT_EQ(ExportPictureFile(&out, picture, "PICT"_os, false, false, nullptr), 0);
    // A picture file has 512 bytes ahead of the picture data that the handle form lacks.
    EXPECT_EQ(fs::file_size(file), size_t(512 + TbHandleGetSize(picture)));
    VPictData loaded;
    VFile in(file.string().c_str());
    loaded.LoadFromFile(in);
    ASSERT_TRUE(loaded.HasData());
    EXPECT_EQ(loaded.GetLastError(), 0);
    // The match is exact because no lossy step lies between. The handle still belongs to loaded
    // and is therefore not passed to Keep.
    EXPECT_EQ(Render(loaded.GetHandle(), kW, kH), drawn);
}

TEST_F(PictureLibrary, DamagedFilesImportNothing)
{
    std::vector<uint32_t> drawn;
    Handle picture = Drawing(drawn);
    Handle png = Keep(ExportPicture(picture, "PNGf"_os));
    // The first half keeps the PNG signature, so the damage shows only where the data run out.
    std::vector<uint8_t> cut(reinterpret_cast<uint8_t*>(*png), reinterpret_cast<uint8_t*>(*png) + TbHandleGetSize(png) / 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "a PNG cut in half", cut },
        { "text", { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e' } },
        { "empty", {} },
    };
    for (const Case& c : cases) {
        const fs::path file = dir_ / "damaged.png";
        testsupport::WriteFileBytes(file, c.bytes);
        VFile f(file.string().c_str());
        // Starts at 0, so the error code expected below must come from the import.
        int32_t error = 0;
        EXPECT_EQ(ImportPictureFile(f, &error), nullptr) << c.what;
        EXPECT_EQ(error, kImageErrorImport) << c.what;
        VPictData loaded;
        loaded.LoadFromFile(f);
        EXPECT_FALSE(loaded.HasData()) << c.what;
        EXPECT_EQ(loaded.GetLastError(), kImageErrorImport) << c.what;
    }
    VFile missing((dir_ / "missing.png").string().c_str());
    int32_t error = 0;
    EXPECT_EQ(ImportPictureFile(missing, &error), nullptr);
    EXPECT_EQ(error, kImageErrorImport);
}

TEST_F(PictureLibrary, TheExportDialogChoosesFileAndFormatAndCancelIsTold)
{
    std::vector<uint32_t> drawn;
    Handle picture = Drawing(drawn);
    const fs::path file = dir_ / "chosen.png";
    // The answer is queued before the call that opens the dialog. The call passes JPEG, so PNG
    // bytes in the file can come only from the choice made here.
    DialogScript().Push(DialogScriptStep::Save(file.string(), 2));
    VFile* chosen = nullptr;
    ASSERT_EQ(ExportPictureFile(nullptr, picture, "JPEG"_os, true, true, &chosen), 0);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetType(), "????"_os);
    EXPECT_EQ(chosen->GetNativePath(), file.string());
    delete chosen;
    const std::vector<uint8_t> written = testsupport::ReadFileBytes(file);
    ASSERT_GT(written.size(), 8u);
    EXPECT_EQ(std::memcmp(written.data(), "\x89PNG", 4), 0) << "the format the user chose";
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    EXPECT_EQ(ExportPictureFile(nullptr, picture, "PNGf"_os, false, true, &chosen), kPictureCancelled);
    // chosen still held the address deleted above, so null here means the cancelled call cleared
    // it.
    EXPECT_EQ(chosen, nullptr);
}

TEST_F(PictureLibrary, HandleFormsSwapTheHeaderAndDrawingThroughABitmapKeepsThePixels)
{
    std::vector<uint32_t> drawn;
    Handle picture = Drawing(drawn);
    Handle quickTime = PictureToQuickTime(picture);
    ASSERT_NE(quickTime, nullptr);
    const uint8_t* a = reinterpret_cast<uint8_t*>(*picture);
    const uint8_t* b = reinterpret_cast<uint8_t*>(*quickTime);
    // The bottom edge is 8: the picture holds it as 08 00 and the QuickTime form as 00 08.
    EXPECT_EQ(b[7], a[6]) << "the frame's bottom, big-endian";
    EXPECT_EQ(b[6], a[7]);
    // The first 10 bytes are five 16-bit values, the size and the four frame edges; the bytes
    // after them must be equal in both forms.
    EXPECT_EQ(std::memcmp(a + 10, b + 10, size_t(TbHandleGetSize(picture) - 10)), 0) << "the rest unchanged";
    // Drawn at the bitmap's own size, then twice as large.
    struct Port {
        TbPort port;
        // Read when target is built, before the port is replaced below. The destructor then
        // restores it even when an ASSERT leaves the test early.
        TbPort* previous = TbPortCurrent();
        ~Port()
        {
            TbPortClose(&port);
            TbPortSetCurrent(previous);
        }
    } target;
    ASSERT_EQ(TbPortOpenSized(&target.port, 2 * kW, 2 * kH), noErr);
    TbPortSetCurrent(&target.port);
    gdi::HDC dc = TbPortGetDC();
    DrawPictureAsDib(dc, quickTime, gdi::RECT { 0, 0, kW, kH });
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint32_t c = gdi::GetPixel(dc, x, y);
            ASSERT_EQ((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF), drawn[size_t(y * kW + x)]) << x << "," << y;
        }
    DrawPictureAsDib(dc, quickTime, gdi::RECT { 0, 0, 2 * kW, 2 * kH });
    // The corner pixel (23, 15) of the doubled picture comes from (11, 7), the last entry in
    // drawn.
    const uint32_t c = gdi::GetPixel(dc, 2 * kW - 1, 2 * kH - 1);
    EXPECT_EQ((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF), drawn.back());
    Keep(PictureFromQuickTime(quickTime));
    // A colour table has 4 bytes per entry: 256 entries for 8 bits when the first argument is 0,
    // or as many as that argument says, so 3 gives 12.
    EXPECT_EQ(DibColorTableBytes(0, 8, 0), 1024);
    EXPECT_EQ(DibColorTableBytes(3, 8, 0), 12);
    EXPECT_EQ(DibColorTableBytes(0, 32, 3), 12);
    EXPECT_EQ(DibColorTableBytes(0, 24, 0), 0);
}

TEST_F(PictureLibrary, CompressionHasNoCodecAndNoDialog)
{
    VCompressionSettings settings;
    EXPECT_FALSE(CompressionSettingsDialog(settings));
    Handle empty = Keep(MakeEmptyQuickTimePicture());
    ASSERT_NE(empty, nullptr);
    std::vector<uint32_t> drawn;
    // Both handles are in Keep and TearDown disposes of them, so neither VQTimeData may do so too.
    VQTimeData source(Keep(PictureToQuickTime(Drawing(drawn))), false);
    VQTimeData destination(empty, false);
    EXPECT_EQ(CompressPicture(&source, &destination, settings), kPictureNoCodec);
    VStr<255> missing;
    missing.FromAnsiCString((dir_ / "none.pct").string().c_str());
    EXPECT_EQ(CompressPictureFile(missing, nullptr, 512, "jpeg"_os), kPictureNoFile);
}

TEST_F(PictureLibrary, AtVersionThreeOnlyTheImportersExportTypesAreListed)
{
    // Overrides the 4.0 from SetUp. The same PNG export that works at that version must give null
    // now.
    SetQuickTimeVersion(kQuickTimeVersion3);
    std::vector<uint32_t> drawn;
    Handle picture = Drawing(drawn);
    EXPECT_EQ(ExportPicture(picture, "PNGf"_os), nullptr);
    VArrayListOf<VQT_IEComponentInfo*>* list = GetQTGraphicsComponents(kImporterType);
    ASSERT_EQ(list->GetCount(), 5);
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const VQT_IEComponentInfo* c = list->GetItem(i);
        EXPECT_EQ(c->GetComponentType(), kImporterType);
        EXPECT_EQ(c->GetFileCreator(), "ogle"_os);
        EXPECT_EQ(c->GetInformation().GetLength(), 0);
        delete c;
    }
    delete list;
    VQT_IEComponentInfo below("grex"_os, "PNGf"_os);
    EXPECT_EQ(below.GetComponentType(), 0u) << "below 4.0 a component tells nothing";
}

TEST_F(PictureLibrary, SwitchedOffEveryServiceAnswersNotRunning)
{
    ScopedEnv env;
    // Set before QuickTimeStart, which has to act on it: the version was 4.0 from SetUp and must
    // drop to 0.
    env.Set("SEVENQ_NO_PICTURES", "1");
    // Counted before the calls that could ask the user, so an equal count at the end proves that
    // none of them ran a dialog.
    const int32_t dialogs = DialogScript().DialogsRun();
    QuickTimeStart();
    EXPECT_EQ(GetQuickTimeVersion(), 0);
    EXPECT_FALSE(VSystem::IsQuickTimeAvailable());
    std::vector<uint32_t> drawn;
    Handle picture = Drawing(drawn);
    const fs::path file = dir_ / "any.png";
    VFile f(file.string().c_str());
    ASSERT_EQ(ExportPictureFile(&f, picture, "PNGf"_os, false, false, nullptr), kPictureNoMemory);
    EXPECT_FALSE(fs::exists(file));
    testsupport::WriteFileBytes(file, { 0x89, 'P', 'N', 'G' });
    int32_t error = 0;
    EXPECT_EQ(ImportPictureFile(f, &error), nullptr);
    EXPECT_EQ(error, kImageErrorImport);
    EXPECT_EQ(ImportPictureFromHandle(picture), nullptr);
    EXPECT_EQ(ExportPicture(picture, "PNGf"_os), nullptr);
    VArrayListOf<VQT_IEComponentInfo*>* list = GetQTGraphicsComponents(kExporterType);
    EXPECT_EQ(list->GetCount(), 0);
    delete list;
    VCompressionSettings settings;
    EXPECT_FALSE(CompressionSettingsDialog(settings));
    EXPECT_EQ(ChooseImageFile(), nullptr);
    EXPECT_EQ(DialogScript().DialogsRun(), dialogs) << "no dialog asked";

    // The value counts, not the mere presence of the variable: "0" lets the library start again.
    env.Set("SEVENQ_NO_PICTURES", "0");
    QuickTimeStart();
    EXPECT_EQ(GetQuickTimeVersion(), kQuickTimeVersion4);
    EXPECT_TRUE(VSystem::IsQuickTimeAvailable());
    QuickTimeStop();
    EXPECT_EQ(GetQuickTimeVersion(), 0);
}

} // namespace
