// The picture library's shared operations on the structure the program makes: new
// pictures with their array record, a short record rewritten, the per-user preference,
// imports of a PNG (with the picture library running and without it) and of 'PICT'
// files through the new-picture dialog, a pencil stroke and a fill stored back and
// read by a new process, the selection after a deletion; the thumbnail fitting, the
// sort and the size text as tables.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "design/toolkit/IconEditorData.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "design/toolkit/IconEditorView.h"
#include "design/toolkit/IconEditorWindow.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "design/toolkit/ToolKitPictLib.h"
#include "framework/core/VScalars.h"
#include "framework/files/VFile.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VQuickTime.h"
#include "host/DialogProvider.h"
#include "host/Imaging.h"
#include "plugins/services/EditorLibraryServices.h"
#include "support/services/ToolboxEditorServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

const uint32_t kWhite = gdi::RGB(255, 255, 255);

// Gives each pixel of the test pictures a colour of its own as 0xRRGGBB, so a shifted or swapped
// pixel shows up in a comparison: Colour(2, 1) is 40 red, 30 green, 64 blue, or 0x281E40. The
// channels stay apart only for x up to 12 and y up to 8; at y = 9 the green value 270 would run
// into the red byte.
uint32_t Colour(int32_t x, int32_t y) { return uint32_t((x * 20) << 16 | (y * 30) << 8 | 0x40); }

// The picture a PNG of Colour decodes to, drawn pixel for pixel.
std::string PixelsOf(Handle picture, int32_t w, int32_t h)
{
    // The canvas has exactly the size asked for, and the picture is stretched to it below, so
    // callers must pass the picture's own size to get one canvas pixel for one picture pixel.
    VOffscreenPainter canvas(w, h, 32);
    TbHandleLock(picture);
    VPicture p(*picture, TbHandleGetSize(picture), 1);
    TbHandleUnlock(picture);
    p.SetPosition(0, 0);
    p.SetSize(w, h);
    p.displayMode = 5;
    canvas.DrawPicture(p, 1.0);
    std::string out;
    // Row by row from the top left, each value followed by a space, the last one too. Expected
    // builds its text in the same order and form, and the two are compared as whole strings. The
    // mask drops the top byte, which is no part of the colour.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out += std::to_string(canvas.GetPixel(x, y) & 0xFFFFFF) + " ";
    return out;
}

// The text PixelsOf should give for a picture made of Colour. It has to be of the same size as the
// PNG written, since the strings carry no width or height.
std::string Expected(int32_t w, int32_t h)
{
    std::string out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Colour has red in the high byte, while the canvas is compared in the order of
            // gdi::RGB, so the channels are taken apart and put together again. Colour(1, 0) =
            // 0x140040 becomes gdi::RGB(20, 0, 64).
            const uint32_t rgb = Colour(x, y);
            out += std::to_string(gdi::RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb))) + " ";
        }
    return out;
}

// Encodes the Colour pattern and returns the path as text for VFile and the scripted open dialog.
// A failed encoding is recorded as a test failure but does not stop the function, so a file is
// written in that case too.
std::string WritePng(const std::filesystem::path& path, int32_t w, int32_t h)
{
    host::PixelImage image;
    image.width = w;
    image.height = h;
    // The pixels are appended row by row, and the top byte 0xFF makes each one opaque, so that no
    // background can show through when the imported picture is drawn.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.pixels.push_back(0xFF000000u | Colour(x, y));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(host::EncodeImage(host::ImageFormat::kPng, image, bytes));
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete on disk before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

// A 'PICT' file: 512 bytes of header, then the picture with its size word and frame
// (top, left, bottom, right) big-endian.
std::string WritePictFile(const std::filesystem::path& path, Handle picture, size_t keep = SIZE_MAX)
{
    // The 512 bytes of header are left at zero; the picture's bytes follow unchanged until the
    // swap below.
    std::vector<uint8_t> bytes(512, 0);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*picture);
    bytes.insert(bytes.end(), p, p + TbHandleGetSize(picture));
    // Swaps the five 16-bit words at 512 to 521, the size and the four frame values, from the
    // memory order SetFrame writes into the file's order. The bytes after them stay as they are.
    for (size_t at = 512; at < 522; at += 2)
        std::swap(bytes[at], bytes[at + 1]);
    // Cuts the file after the swap. The default keeps it whole; 521 leaves it one byte short of
    // the 512 + 10 bytes that hold the header, the size word and the frame.
    bytes.resize(std::min(keep, bytes.size()));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

Handle WhitePicture(int16_t w, int16_t h) { return CreateBlankPicture(w, h); }

// Overwrites the frame in the picture in memory, behind its 2-byte size word and in the machine's
// own byte order; WritePictFile turns it round for the file. The arguments go top, left, bottom,
// right, so 10, 20, 50, 80 means 60 wide and 40 high.
void SetFrame(Handle picture, int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    int16_t f[4] = { top, left, bottom, right };
    std::memcpy(reinterpret_cast<uint8_t*>(*picture) + 2, f, 8);
}

// Puts a picture's array record into one line, "size:signature
// ok,version,approved,columns,rows,array", or "none" when there is no record under the id. It
// reads the first 16 bytes whatever the size, so the record must be at least that long; the size
// in front tells a record of 16 bytes from one of 20.
std::string Record(int16_t id)
{
    Handle h = PseudoGetResource(kPictureArrayType, id, false);
    if (h == nullptr)
        return "none";
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
    int32_t sig, version;
    int16_t f[4];
    std::memcpy(&sig, b, 4);
    std::memcpy(&version, b + 4, 4);
    std::memcpy(f, b + 8, 8);
    return std::to_string(TbHandleGetSize(h)) + ":" + std::to_string(sig == int32_t(kPictureArrayType)) + "," +
           std::to_string(version) + "," + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," +
           std::to_string(f[2]) + "," + std::to_string(f[3]);
}

// Gives each test a new database and a scratch folder for the files it imports. Tests that look at
// what was stored clear newDatabase before they start a second process. That process shares no
// memory with the first, so what it reports has been through storage.
class PictureLibraryEditingTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base's set-up runs first, so newDatabase keeps the value given after it. The process
        // id in the folder's name keeps test programs that run side by side out of each other's
        // files.
        DatabaseRunFixture::SetUp();
        newDatabase = true;
        fFolder = std::filesystem::temp_directory_path() / ("pictlib-" + std::to_string(::getpid()));
        std::filesystem::create_directories(fFolder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(fFolder);
        DatabaseRunFixture::TearDown();
    }
    std::filesystem::path fFolder;
};

// The first process makes one picture with a grid and one with a spoiled record and writes the
// preference; the second only reads. Failed assertions inside the lambda just leave the lambda, so
// the reports after them are missing and the expectations outside fail.
TEST_F(PictureLibraryEditingTest, NewPicturesKeepTheirArrayRecordAndTheUsersPreferenceForTheNextRun)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VPictureLibraryEditor editor;
            // 4 columns and 2 rows over 32 x 16 pixels make cells of 8 x 8. The full width
            // reported below must still be 32, not the 8 of one cell.
            PictureDescription d;
            d.name = "Frames";
            d.id = 700;
            d.width = 32;
            d.height = 16;
            d.array = true;
            d.columns = 4;
            d.rows = 2;
            ASSERT_TRUE(editor.NewPictureFromDescription(d, true));
            testsupport::ChildReport("selected", int64_t(editor.Selected()));
            testsupport::ChildReport("grid", std::to_string(editor.PictData()->HasGrid()) + "," +
                                                 std::to_string(editor.PictData()->FullWidth()));
            // A record of 16 bytes under a second picture is rewritten when it is loaded.
            ASSERT_TRUE(editor.AddNamedPicture("Short", 701, WhitePicture(8, 8), false));
            // The record is cut to 16 bytes and filled with sevens, so a value that survived would
            // be seen at once: each 16-bit field would read 0x0707 = 1799. It is marked as changed
            // because it was edited in place.
            Handle shortRecord = PseudoGetResource(kPictureArrayType, 701, false);
            ASSERT_NE(shortRecord, nullptr);
            TbHandleSetSize(shortRecord, 16);
            std::memset(*shortRecord, 7, 16);
            PseudoChangedResource(shortRecord);
            // Picture 0 is loaded first and then picture 1, so the short record is met by a load
            // that comes after it was spoiled.
            editor.SetSelected(0);
            editor.LoadSelectedPicture(false);
            editor.SetSelected(1);
            editor.LoadSelectedPicture(false);
            testsupport::ChildReport("size text", editor.SizeText());

            // Display mode, editor flag and sort order are each the opposite of what the page
            // writes for a new user (0, 1 and 0, as the test of the page shows), so reading them
            // back cannot be mistaken for defaults.
            PictureLibPrefs prefs;
            prefs.version = kPictureLibPrefsVersion2;
            prefs.displayMode = 1;
            prefs.editorShown = 0;
            prefs.width = 640;
            prefs.height = 480;
            prefs.sortOrder = 1;
            ASSERT_TRUE(WritePictureLibPrefs(prefs));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("selected"), 0) << "the new picture is selected";
    EXPECT_EQ(made.Text("grid"), "1,32");
    EXPECT_EQ(made.Text("size text"), "0 KO") << "an 8 x 8 picture is below 1,024 bytes";

    // The second process has to find the pictures and the preference the first one left, not a
    // structure made anew.
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("700", Record(700));
            testsupport::ChildReport("701", Record(701));
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            testsupport::ChildReport("names", library.GetItemName(0) + "," + library.GetItemName(1));
            PictureLibPrefs prefs;
            const bool read = ReadPictureLibPrefs(&prefs);
            testsupport::ChildReport("prefs", std::to_string(read) + ":" + std::to_string(prefs.displayMode) + "," +
                                                  std::to_string(prefs.editorShown) + "," +
                                                  std::to_string(prefs.width) + "," + std::to_string(prefs.height) +
                                                  "," + std::to_string(prefs.sortOrder));
            // The dialog's version keeps no sort order.
            prefs.version = kPictureLibPrefsVersion1;
            // Set to 1 so that the 0 read back means the order was not kept with this version.
            prefs.sortOrder = 1;
            WritePictureLibPrefs(prefs);
            PictureLibPrefs again;
            ReadPictureLibPrefs(&again);
            testsupport::ChildReport("version 1", int64_t(again.sortOrder));
        },
        ProgramLayers());
    // Size, signature, version, then approved, columns, rows, array.
    EXPECT_EQ(next.Text("700"), "20:1,1,1,4,2,1") << "a blank picture is approved";
    // The size is 20 again, and none of the sevens is left: signature and version are valid, the
    // picture is not approved, and it has one column, one row and no array.
    EXPECT_EQ(next.Text("701"), "20:1,1,0,1,1,0") << "a 16-byte record back to the defaults";
    EXPECT_EQ(next.Text("names"), "Frames,Short");
    EXPECT_EQ(next.Text("prefs"), "1:1,0,640,480,1");
    EXPECT_EQ(next.Int("version 1"), 0);
}

// Two ways of import in one process: first with the picture library on, where a PNG is accepted,
// then with its version set to 0, where only 'PICT' files are. The order matters, as the version
// is not set back within the process.
TEST_F(PictureLibraryEditingTest, AFileIsImportedThroughTheLibraryOrAsAPictFileWhenItIsOff)
{
    const std::string png = WritePng(fFolder / "dots.png", 6, 4);
    const std::string folder = fFolder.string();
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            testsupport::ChildReport("version", int64_t(GetQuickTimeVersion()));
            VPictureLibraryEditor editor;
            // With the library: the PNG through the new-picture dialog, approved.
            DialogScript().Reset();
            // The answer is put into the script before the import is called, because the dialog
            // opens and ends inside that call. The same holds for each scripted dialog in these
            // tests.
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", {}, "bOK"));
            VFile file(png.c_str());
            testsupport::ChildReport("png", int64_t(editor.ImportFromFile(&file)));
            // The values the dialog showed when it was answered. The check for empty keeps a
            // dialog that never opened from being indexed; the missing report then fails the
            // expectation on "proposed".
            const auto& rounds = DialogScript().FormRounds();
            if (!rounds.empty())
                testsupport::ChildReport("proposed", rounds[0].at("vPictName") + "," + rounds[0].at("vSizeH") + "," +
                                                         rounds[0].at("vSizeV"));
            // The id is not given by the test, so it is looked up from the selection, which relies
            // on the import having selected its new picture. The record is found by id, the
            // picture itself by index.
            const int16_t id = editor.Library().GetItemId(editor.Selected());
            testsupport::ChildReport("approved", Record(id));
            testsupport::ChildReport("pixels", PixelsOf(editor.Library().LoadItem(editor.Selected()), 6, 4));

            // Without it: only 'PICT' files, read after their header, not approved.
            SetQuickTimeVersion(0);
            // Shared by the direct imports below. The flag starts as true, so the 0 reported at
            // the end must have been written by an import.
            std::vector<Handle> pictures;
            std::string name;
            bool approved = true;
            testsupport::ChildReport("png off", int64_t(ImportPictureFile(&pictures, &name, &approved, &file)));
            // The frame does not start at 0, 0: the size must come out as 80 - 20 = 60 by 50 - 10
            // = 40, where a reader that took right and bottom for the size would get 80 x 50.
            Handle framed = WhitePicture(60, 40);
            SetFrame(framed, 10, 20, 50, 80);
            const std::string shortFile = WritePictFile(std::filesystem::path(folder) / "short.pict", framed, 521);
            VFile tooShort(shortFile.c_str());
            testsupport::ChildReport("short", int64_t(ImportPictureFile(&pictures, &name, &approved, &tooShort)));
            const std::string pict = WritePictFile(std::filesystem::path(folder) / "framed.pict", framed);
            VFile framedFile(pict.c_str());
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", {}, "bCancel"));
            // Counted just before the cancelled import, so the picture the PNG added earlier does
            // not enter into the difference.
            const int16_t before = editor.Library().GetCount();
            testsupport::ChildReport("cancelled", int64_t(editor.ImportFromFile(&framedFile)));
            const auto& asked = DialogScript().FormRounds();
            if (!asked.empty())
                testsupport::ChildReport("pict proposed", asked[0].at("vPictName") + "," + asked[0].at("vSizeH") +
                                                              "," + asked[0].at("vSizeV"));
            testsupport::ChildReport("count", int64_t(editor.Library().GetCount() - before));
            // Called without the editor, so no dialog asks and nothing enters the library. The
            // picture is looked for at index 0, which holds only if the two refused imports above
            // added no handle.
            ASSERT_TRUE(ImportPictureFile(&pictures, &name, &approved, &framedFile));
            testsupport::ChildReport("pict approved", int64_t(approved));
            int16_t w = 0, h = 0;
            PictureFrameSize(pictures[0], &w, &h);
            testsupport::ChildReport("pict size", std::to_string(w) + "x" + std::to_string(h));
            // The import hands its pictures over to the caller, and this one was never put into
            // the library, so the test disposes of it.
            TbHandleDispose(pictures[0]);
            // Chosen in the open dialog with the program's file types for pictures.
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Open({ pict }));
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", {}, "bOK"));
            const int16_t listed = editor.Library().GetCount();
            testsupport::ChildReport("chosen", int64_t(editor.ImportFromFile()));
            testsupport::ChildReport("chosen count", int64_t(editor.Library().GetCount() - listed));
            // The filter is a list of texts each ended by a zero byte, with one more zero at its
            // end. The zeros are replaced by bars so that it can be reported and compared as plain
            // text; the two bars at the end of the expected text are the last entry's zero and the
            // list's.
            std::string types = DialogScript().LastFileRequest().filterText;
            std::replace(types.begin(), types.end(), '\0', '|');
            testsupport::ChildReport("types", types);
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("version"), 0x04000000) << "the program starts the picture library";
    EXPECT_EQ(made.Int("png"), 1);
    EXPECT_EQ(made.Text("proposed"), "dots.png,6,4");
    // The first 9 characters, "20:1,1,1,", cover size, signature, version and approved; columns,
    // rows and array are left open.
    EXPECT_EQ(made.Text("approved").substr(0, 9), "20:1,1,1,");
    EXPECT_EQ(made.Text("pixels"), Expected(6, 4)) << "the stored picture draws the PNG's pixels";
    EXPECT_EQ(made.Int("png off"), 0) << "a PNG is no 'PICT' file";
    EXPECT_EQ(made.Int("short"), 0) << "shorter than 522 bytes";
    EXPECT_EQ(made.Int("cancelled"), 0);
    EXPECT_EQ(made.Text("pict proposed"), "framed.pict,60,40") << "frame (10, 20, 50, 80)";
    EXPECT_EQ(made.Int("count"), 0) << "a cancelled import adds nothing";
    EXPECT_EQ(made.Int("pict approved"), 0);
    EXPECT_EQ(made.Text("pict size"), "60x40");
    EXPECT_EQ(made.Int("chosen"), 1);
    EXPECT_EQ(made.Int("chosen count"), 1);
    EXPECT_EQ(made.Text("types"), "Picture files (*.pct)|*.PCT|All files (*.*)|*.*||") << "the open dialog offers the program's picture file types";
}

// Draws through the canvas's mouse calls, stores through the editor, and lets a second process
// draw the stored picture and check one row of it.
TEST_F(PictureLibraryEditingTest, AStrokeAndAFillAreStoredBackAndTheNextRunReadsThem)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // The canvas outlives the editor that draws into it, as on the pictures page.
            VIconEditorView canvas;
            VPictureLibraryEditor editor;
            ASSERT_TRUE(editor.AddNamedPicture("Blank", 720, WhitePicture(10, 6), true));
            // The view is as large as the picture, so the mouse points below can be read as
            // picture pixels.
            canvas.SetViewSize(10, 6);
            editor.SetCanvas(&canvas);
            // A wall at x = 4 with the pencil, then the fill left of it.
            canvas.MouseDown(4, 0, 0);
            // The stroke runs over all six rows, 0 to 5. With a gap at either end the fill would
            // flow round the wall and turn the right side green too.
            canvas.MouseMove(4, 5, 0);
            canvas.MouseUp(4, 5, 0);
            canvas.DoCommand(kCmdFillColour, 0x00FF00);
            canvas.SelectTool(kToolFill, true);
            canvas.MouseDown(1, 1, 0);
            canvas.MouseUp(1, 1, 0);
            // Storing also takes the picture out of the canvas, which the next report checks.
            testsupport::ChildReport("stored", int64_t(editor.StoreEditedPicture(-1, true)));
            testsupport::ChildReport("detached", int64_t(canvas.PictData() == nullptr));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("stored"), 1);
    EXPECT_EQ(made.Int("detached"), 1);

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            // LoadItem takes an index, not an id, so the id 720 is turned into one first.
            Handle picture = library.LoadItem(library.FindIndexOfId(720));
            ASSERT_NE(picture, nullptr);
            VOffscreenPainter canvas(10, 6, 32);
            TbHandleLock(picture);
            VPicture p(*picture, TbHandleGetSize(picture), 1);
            TbHandleUnlock(picture);
            p.SetPosition(0, 0);
            p.SetSize(10, 6);
            p.displayMode = 5;
            canvas.DrawPicture(p, 1.0);
            std::string row;
            // Row 3 is neither the row of the fill's click nor an end of the stroke, so it shows
            // that the fill spread and that the stroke joined its two points.
            for (int32_t x = 0; x < 10; ++x) {
                const uint32_t c = canvas.GetPixel(x, 3) & 0xFFFFFF;
                // One letter a pixel: g for the fill's green, # for the pencil's black, a dot for
                // untouched white, and a question mark for any other colour. The expected row is
                // four green pixels (x = 0 to 3), the wall at 4 and five white ones.
                row += c == gdi::RGB(0, 255, 0) ? 'g' : (c == 0 ? '#' : (c == kWhite ? '.' : '?'));
            }
            testsupport::ChildReport("row", row);
            testsupport::ChildReport("record", Record(720));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("row"), "gggg#.....");
    EXPECT_EQ(next.Text("record").substr(0, 9), "20:1,1,1,") << "saved from the editor: approved";
}

// Covers both rules for the selection after a deletion. By default the line above is chosen, or
// the new first line when the first was deleted; with true passed, the line below is chosen, or
// the one above when there is none below.
TEST_F(PictureLibraryEditingTest, DeletingSelectsTheLineAboveOrTheNewFirst)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VPictureLibraryEditor editor;
            for (const char* name : { "Alpha", "Bravo", "Charlie" })
                ASSERT_TRUE(editor.AddNamedPicture(name, editor.Library().NextFreeId(), WhitePicture(4, 4), true));
            // The pictures stand in the order added: Alpha 0, Bravo 1, Charlie 2. Deleting Charlie
            // moves up to Bravo; deleting Alpha then leaves Bravo as the new first.
            editor.SetSelected(2);
            editor.DeleteSelected();
            testsupport::ChildReport("after last", editor.Library().GetItemName(editor.Selected()));
            editor.SetSelected(0);
            editor.DeleteSelected();
            testsupport::ChildReport("after first", editor.Library().GetItemName(editor.Selected()));
            // Bravo is the last picture left, so the library is now empty: the selection becomes
            // -1 and there is no picture data.
            editor.DeleteSelected();
            testsupport::ChildReport("empty", int64_t(editor.Selected()));
            testsupport::ChildReport("no data", int64_t(editor.PictData() == nullptr));
            // The page's rule: the one below, else the one above.
            for (const char* name : { "Delta", "Echo", "Foxtrot" })
                ASSERT_TRUE(editor.AddNamedPicture(name, editor.Library().NextFreeId(), WhitePicture(4, 4), true));
            // Index 1 is Echo. Deleting it selects Foxtrot, which moves up into its place; Foxtrot
            // is then the last line, so its own deletion falls back to Delta.
            editor.SetSelected(editor.Library().FindIndexOfId(editor.Library().GetItemId(1)));
            editor.DeleteSelected(true);
            testsupport::ChildReport("below", editor.Library().GetItemName(editor.Selected()));
            editor.DeleteSelected(true);
            testsupport::ChildReport("last goes up", editor.Library().GetItemName(editor.Selected()));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Text("after last"), "Bravo");
    EXPECT_EQ(made.Text("after first"), "Bravo");
    EXPECT_EQ(made.Int("empty"), -1);
    EXPECT_EQ(made.Int("no data"), 1);
    EXPECT_EQ(made.Text("below"), "Foxtrot") << "Echo deleted";
    EXPECT_EQ(made.Text("last goes up"), "Delta");
}

// Runs the page through scripted button rounds, from the import to the closing, then checks in a
// second process that the drawing replaced the picture in the library.
TEST_F(PictureLibraryEditingTest, ThePageImportsAPngDrawsOnItWithThePencilAndTheFillAndStoresItOnClosing)
{
    const std::string png = WritePng(fFolder / "page.png", 6, 4);
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            // Read before the page exists, to show that a new database has no preference yet. The
            // second read follows the constructor alone, so the preference must have been written
            // there and not on opening.
            PictureLibPrefs none;
            testsupport::ChildReport("prefs before", int64_t(ReadPictureLibPrefs(&none)));
            ToolKitPictLibWindow page(1);
            PictureLibPrefs prefs;
            const bool read = ReadPictureLibPrefs(&prefs);
            testsupport::ChildReport("prefs made", std::to_string(read) + ":" +
                                                       std::to_string(prefs.version == kPictureLibPrefsVersion2) +
                                                       "," + std::to_string(prefs.displayMode) + "," +
                                                       std::to_string(prefs.editorShown) + "," +
                                                       std::to_string(prefs.sortOrder));
            DialogScript().Reset();
            ASSERT_TRUE(page.OpenModeless());
            // Runs one round of the page: a button press, then the answers for the dialogs that
            // button opens. The script is used up in order, so the page's own step has to come
            // before those of its dialogs.
            auto round = [&](const std::string& button, std::vector<DialogScriptStep> then = {}) {
                DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_4", {}, button));
                for (DialogScriptStep& step : then)
                    DialogScript().Push(std::move(step));
                return page.RunRound();
            };
            round("bat_bOpen", { DialogScriptStep::Open({ png }), DialogScriptStep::Form("ice_NewPicture", {}, "bOK") });
            const std::vector<std::string> names = page.GetTextArray("_bat_pl_names");
            testsupport::ChildReport("listed", names.empty() ? std::string() : names[0]);
            testsupport::ChildReport("line", int64_t(page.GetLong("bat_pl_list")));
            // Each a picture of its own size, as the form shows it.
            auto shown = [&](const char* name, int32_t w, int32_t h) {
                // Gives "1" when the form's picture has the expected frame, "0" when it has
                // another, "none" when there is none. Ten bytes are needed for the size word and
                // the four frame values.
                std::vector<uint8_t> bytes;
                if (!FormPictureBytes(page.Variables()[std::string(name) + ".picture"], bytes) || bytes.size() < 10)
                    return std::string("none");
                int16_t frame[4];
                std::memcpy(frame, bytes.data() + 2, 8);
                // The frame goes top, left, bottom, right: the width is value 3 less value 1, the
                // height value 2 less value 0.
                return std::to_string(frame[3] - frame[1] == w && frame[2] - frame[0] == h);
            };
            // The canvas is the form's plug-in area: the form has its routine, and the
            // area is the canvas's size.
            const bool area = bool(DialogAreaProc(DialogOfContextId(page.Context()), "r_edit")) &&
                              page.CanvasArea().GetWidth() == 372 && page.CanvasArea().GetHeight() == 276;
            testsupport::ChildReport("shown", std::to_string(area) + shown("Variable5", 69, 60));
            testsupport::ChildReport("size text", page.GetText("Variable1673"));
            // A pixel of the canvas's view: the picture centred at the page's zoom.
            auto at = [&](int32_t px, int32_t py) {
                // Aims at the middle of the enlarged pixel, so that rounding at its edges cannot
                // hit a neighbour. At a zoom of 8, pixel (2, 1) is clicked at 2 * 8 + 4 = 20 and 1
                // * 8 + 4 = 12 from the picture's corner. Rectangle and zoom are read anew on each
                // call.
                const VRect r = page.Canvas().PictureRect();
                const int32_t z = page.Canvas().Zoom();
                return std::make_pair(r.x + px * z + z / 2, r.y + py * z + z / 2);
            };
            round("bat_tPencil");
            const auto [x1, y1] = at(2, 1);
            page.ClickCanvas(x1, y1);
            // The tool comes from the page's button, the colour straight from the canvas. No two
            // pixels of the PNG have the same colour, so the fill at (5, 3) can change that one
            // pixel only.
            round("bat_tFill");
            page.Canvas().DoCommand(kCmdFillColour, 0x00FF00);
            const auto [x2, y2] = at(5, 3);
            page.ClickCanvas(x2, y2);
            testsupport::ChildReport("zoom", int64_t(page.Canvas().Zoom()));
            round("bCancel");
            testsupport::ChildReport("ended", int64_t(page.Ended()));
            page.CloseModeless();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("prefs before"), 0);
    EXPECT_EQ(made.Text("prefs made"), "1:1,0,1,0") << "made at once: version '0002', thumbnails, by name";
    EXPECT_EQ(made.Text("listed"), "page.png");
    EXPECT_EQ(made.Int("line"), 1);
    EXPECT_EQ(made.Text("shown"), "11") << "the canvas is the page's area, the thumbnail its picture";
    EXPECT_EQ(made.Text("size text"), "0 KO");
    EXPECT_GT(made.Int("zoom"), 1) << "a small picture is shown enlarged";
    EXPECT_EQ(made.Int("ended"), 1);

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            testsupport::ChildReport("count", int64_t(library.GetCount()));
            testsupport::ChildReport("pixels", PixelsOf(library.LoadItem(0), 6, 4));
        },
        ProgramLayers());
    // Still one picture: closing wrote the drawing over the imported picture and did not add a
    // second.
    EXPECT_EQ(next.Int("count"), 1);
    // The PNG's pixels but the pencil's black one and the filled green one.
    std::string expected;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint32_t rgb = Colour(x, y);
            // Pixel (2, 1) is the pencil's black, (5, 3) the fill's green, and the other 22 must
            // be as imported. The text has the form of PixelsOf, so one string comparison covers
            // the whole picture.
            const uint32_t ref = x == 2 && y == 1 ? 0u
                                 : x == 5 && y == 3 ? gdi::RGB(0, 255, 0)
                                                    : gdi::RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
            expected += std::to_string(ref) + " ";
        }
    EXPECT_EQ(next.Text("pixels"), expected);
}

// Calls the library the way other layers do, first without the page, then with it open, and checks
// that the page's list and selection follow without a reload by the test.
TEST_F(PictureLibraryEditingTest, OtherLayersStoreAndRemovePicturesAndTheShortageHandlerFreesTheThumbnail)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            EditorLibraryServices& services = TheEditorLibraryServices();
            // Without the page: stored with a record that asks before editing.
            testsupport::ChildReport("stored", int64_t(services.StorePictureInLibrary(810, "Logo", WhitePicture(8, 8))));
            testsupport::ChildReport("record", Record(810));
            ToolKitPictLibWindow page(1);
            DialogScript().Reset();
            ASSERT_TRUE(page.OpenModeless());
            // The thumbnails as the area draws them.
            VOffscreenPainter shown(200, 200, 32);
            page.ChooserArea().DrawContent(shown, 200, 200);
            // Notes that a thumbnail was there before the release; without this, finding none
            // afterwards would prove nothing.
            const bool drawn = page.ItemOfIndex(0) != nullptr && page.ItemOfIndex(0)->Thumbnail() != nullptr;
            const int32_t first = gToolboxEditorServices.ReleasePictureCache(1);
            const int32_t second = gToolboxEditorServices.ReleasePictureCache(1);
            // Four digits: the first release freed something, the second freed 0, the thumbnail
            // existed before, and it is gone now. That makes "1011".
            testsupport::ChildReport("freed", std::to_string(first > 0) + std::to_string(second) +
                                                  std::to_string(drawn) +
                                                  std::to_string(page.ItemOfIndex(0)->Thumbnail() == nullptr));
            // With the page: listed and selected at once; a removal takes its line.
            services.StorePictureInLibrary(811, "Badge", WhitePicture(4, 4));
            testsupport::ChildReport("selected", int64_t(page.GetSelectedPictureId()));
            std::string lines;
            for (const std::string& n : page.GetTextArray("_bat_pl_names"))
                lines += n + ";";
            testsupport::ChildReport("lines", lines);
            // The line of 811 goes and the selection falls back to the picture that is left, 810.
            services.NotifyPictureRemoved(811);
            lines.clear();
            for (const std::string& n : page.GetTextArray("_bat_pl_names"))
                lines += n + ";";
            testsupport::ChildReport("after removal", lines + std::to_string(page.GetSelectedPictureId()));
            services.StorePictureInLibrary(812, "Alpha", WhitePicture(4, 4));
            page.CloseModeless();
            // Opened with a picture number: that picture, not the first line.
            ToolKitPictLibWindow asked(1);
            // The page data has to be set before the page is opened, since it decides which
            // picture is selected on opening.
            asked.SetPageData(std::make_unique<VWord>(int16_t(810)));
            ASSERT_TRUE(asked.OpenModeless());
            testsupport::ChildReport("page data", std::to_string(asked.GetSelectedPictureId()) + "," +
                                                      std::to_string(asked.GetLong("bat_pl_list")));
            asked.CloseModeless();
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("stored"), 1);
    EXPECT_EQ(made.Text("record"), "20:1,1,0,1,1,0");
    EXPECT_EQ(made.Text("freed"), "1011") << "the thumbnails freed once, the chooser's too";
    EXPECT_EQ(made.Int("selected"), 811);
    EXPECT_EQ(made.Text("lines"), "Badge;Logo;") << "sorted by name";
    EXPECT_EQ(made.Text("after removal"), "Logo;810");
    EXPECT_EQ(made.Text("page data"), "810,2") << "Logo after Alpha";
}

// A plug-in's picture in the editor on its own: each way of ending it gives the
// picture back as edited, as it was, or not at all; the close box asks first.
TEST_F(PictureLibraryEditingTest, APluginsPictureComesBackFromTheEditorOnItsOwnAsTheEndingSays)
{
    // One way of ending the editor. The confirm text decides the script: "bOK" keeps the changes,
    // "bCancel" drops them, and an empty text means that no answer is prepared because no question
    // is expected.
    struct Case {
        const char* name;
        bool pencil;          // a pencil click on the bottom-right pixel first
        const char* button;   // the editor's last button
        const char* confirm;  // the answer to "keep the changes?", "" when not asked
        const char* result;   // "none", "same" or "edited"
    };
    const Case cases[] = {
        { "accepted unchanged", false, "bOK", "", "same" },
        { "accepted after a stroke", true, "bOK", "", "edited" },
        { "closed, changes kept", true, "bCancel", "bOK", "edited" },
        { "closed, changes dropped", true, "bCancel", "bCancel", "none" },
    };
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            // The same handle goes through all cases and both service calls, and the test disposes
            // of it at the end. The results are compared with it, which works only as long as the
            // editor leaves the picture it was given unchanged.
            Handle original = WhitePicture(5, 3);
            for (const Case& c : cases) {
                DialogScript().Reset();
                VDU_NewPictureEditor dialog(nullptr, "PICT"_os, original, "Plug");
                ASSERT_TRUE(dialog.OpenModeless());
                if (c.pencil) {
                    const VRect r = dialog.Canvas().PictureRect();
                    const int32_t z = dialog.Canvas().Zoom();
                    DialogScript().Push(DialogScriptStep::Form("ice_EditorAlone", {}, "bat_tPencil"));
                    dialog.RunRound();
                    // The centre of pixel (4, 2), the last one of the 5 x 3 picture, so the stroke
                    // changes the last value in the text of PixelsOf.
                    dialog.ClickCanvas(r.x + 4 * z + z / 2, r.y + 2 * z + z / 2);
                }
                DialogScript().Push(DialogScriptStep::Form("ice_EditorAlone", {}, c.button));
                // Keeping the changes is answered in the question's own form "daccord", dropping
                // them by cancelling whatever form is open. The answer goes in after the button's
                // step, as the question comes later.
                if (std::string(c.confirm) == "bOK")
                    DialogScript().Push(DialogScriptStep::Form("daccord", {}, "bOK"));
                else if (*c.confirm)
                    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                // A close is asked on the loop's next turn.
                if (dialog.RunRound())
                    dialog.RunRound();
                testsupport::ChildReport(std::string(c.name) + " ended", dialog.Ended());
                testsupport::ChildReport(std::string(c.name) + " name", dialog.GetText("vPictName"));
                // Zero steps left means that each prepared answer was used, so the question did
                // come in the cases that expect it.
                testsupport::ChildReport(std::string(c.name) + " pending", int64_t(DialogScript().Pending()));
                // The edited picture passes to the caller, who disposes of it; null means that the
                // changes were dropped.
                Handle back = dialog.TakeEdited();
                std::string result = "none";
                if (back != nullptr) {
                    const std::string pixels = PixelsOf(back, 5, 3);
                    // The text ends with a space, so the search starts before it and finds the
                    // space ahead of the last value: from "... 16777215 0 " it cuts out "0 ", the
                    // pencil's black. Anything neither unchanged nor black there is reported as
                    // "other", which no case expects.
                    result = pixels == PixelsOf(original, 5, 3) ? "same"
                             : pixels.substr(pixels.rfind(' ', pixels.size() - 2) + 1) == "0 " ? "edited"
                                                                                              : "other";
                    TbHandleDispose(back);
                }
                testsupport::ChildReport(c.name, result);
                dialog.CloseModeless();
            }
            // The gateway's service runs it modally: dropped changes give nothing.
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Form("ice_EditorAlone", {}, "bCancel"));
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            testsupport::ChildReport("service dropped",
                                     int64_t(TheEditorLibraryServices().PictureEditorDialog(original, "Plug") == nullptr));
            DialogScript().Reset();
            // Accepted without a change, the service still gives a picture back, with the same
            // pixels as the one passed in. The test owns it and disposes of it.
            DialogScript().Push(DialogScriptStep::Form("ice_EditorAlone", {}, "bOK"));
            Handle same = TheEditorLibraryServices().PictureEditorDialog(original, "Plug");
            testsupport::ChildReport("service same", same != nullptr && PixelsOf(same, 5, 3) == PixelsOf(original, 5, 3));
            TbHandleDispose(same);
            TbHandleDispose(original);
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    for (const Case& c : cases) {
        EXPECT_EQ(made.Text(c.name), c.result) << c.name;
        EXPECT_EQ(made.Text(std::string(c.name) + " name"), "Plug") << c.name;
        EXPECT_TRUE(made.Bool(std::string(c.name) + " ended")) << c.name;
        EXPECT_EQ(made.Int(std::string(c.name) + " pending"), 0) << c.name << ": the close box asks, OK does not";
    }
    EXPECT_TRUE(made.Bool("service dropped"));
    EXPECT_TRUE(made.Bool("service same"));
}

// Plain functions checked as a table, with no database and no second process, so the fixture is
// not used.
TEST(PictureLibraryFitting, ThumbnailsAreScaledIntoTheirBoxAndCentred)
{
    // The picture's size and the box's size, then the rectangle expected inside a box that starts
    // at 0, 0.
    struct Case {
        int32_t pw, ph, bw, bh;
        int32_t x, y, w, h;
    };
    // A 30 x 90 picture in a box 60 high becomes 60 * 30 / 90 = 20 wide. When the free space is
    // odd, the halves differ by a pixel: 20 in 69 leaves 24 on the left and 25 on the right, 41 in
    // 80 leaves 20 above and 19 below.
    const Case cases[] = {
        { 138, 60, 69, 60, 0, 17, 69, 26 },  // wide: the box's width
        { 20, 10, 69, 60, 24, 25, 20, 10 },  // smaller both ways: its own size
        { 30, 90, 69, 60, 24, 0, 20, 60 },   // tall: the box's height
        { 60, 61, 40, 80, 0, 20, 40, 41 },   // tall in a narrow box: cut to the box
        { 69, 60, 69, 60, 0, 4, 69, 52 },    // the box's size is not smaller: scaled
    };
    for (const Case& c : cases) {
        // The rectangles are compared as text, so a failure prints all four values at once.
        const VRect r = FitPictureInBox(c.pw, c.ph, VRect(0, 0, c.bw, c.bh));
        EXPECT_EQ(std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                      std::to_string(r.height),
                  std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.w) + "," +
                      std::to_string(c.h))
            << c.pw << "x" << c.ph << " in " << c.bw << "x" << c.bh;
        // Holds for each row whatever the table says, so a wrong row added later cannot allow a
        // thumbnail that sticks out of its box.
        EXPECT_LE(r.x + r.width, c.bw);
        EXPECT_LE(r.y + r.height, c.bh);
    }
    // The size is in units of 1,024 bytes and cut, not rounded: 2500 / 1024 = 2.44 gives 2, and
    // 1023 gives 0.
    EXPECT_EQ(PictureSizeText(2500), "2 KO");
    EXPECT_EQ(PictureSizeText(1023), "0 KO");
}

} // namespace
