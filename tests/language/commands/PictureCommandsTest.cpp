// The picture commands typed as a user writes them and run by the interpreter over a
// structure: picture files read and written, pictures to blobs and back, codecs,
// thumbnails, properties, documents, the clipboard, and the structure's picture
// library; the pictures' pixels are read back from the files the methods write.
#include "tests/language/commands/StructureFixture.h"

#include "framework/graphics/VQuickTime.h"
#include "host/Imaging.h"
#include "language/commands/PictureCommands.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/PseudoResources.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Scrap.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;
using typedmethods::VariableNumber;
using typedmethods::VariableText;

// The typed commands need an open structure to run over, not records: no test here reads or writes
// the field.
const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

// The halves of Expected meet at column 5 and row 3 of this size. Other sizes are mapped back onto
// 10 by 6, so a change here must keep 5 and 3 as the halves.
constexpr int kW = 10, kH = 6;

// Red on the left half, blue above and green below on the right.
uint32_t Expected(int x, int y) { return x < 5 ? 0xFFFF0000u : y < 3 ? 0xFF0000FFu : 0xFF008000u; }

// Pixels are pushed row by row, top row first, and each point is scaled back to the 10 by 6
// drawing by integer division. At 100 by 50, column 49 maps to 4 and is red, column 50 maps to 5
// and is not; row 24 maps to 2 and row 25 to 3, so the halves stay halves.
host::PixelImage Drawn(int w = kW, int h = kH)
{
    host::PixelImage image;
    image.width = w;
    image.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.pixels.push_back(Expected(x * kW / w, y * kH / h));
    return image;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Takes the largest difference among the three low bytes; the loop stops before shift 24, so alpha
// never counts. Pure red against pure blue gives 255, since red differs by 255, green by 0 and
// blue by 255. Each byte becomes an int before the subtraction, which keeps a negative difference
// from wrapping.
int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return d;
}

// The worst channel distance of the file's pixels from the drawing; -1 when the file
// does not decode to the drawing's size.
int WorstDistance(const fs::path& file, int w = kW, int h = kH)
{
    const std::vector<uint8_t> bytes = ReadBytes(file);
    host::PixelImage image;
    // The size is compared only after a successful decode, and before the loop below walks both
    // pixel lists with one index.
    if (!host::DecodeImage(bytes.data(), bytes.size(), image) || image.width != w || image.height != h)
        return -1;
    const host::PixelImage drawn = Drawn(w, h);
    int worst = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i)
        worst = std::max(worst, Distance(image.pixels[i], drawn.pixels[i]));
    return worst;
}

// `runtime`: the first runtime error the lines raised; `code`: the process's last error
// code, which a command's own error (its message told with the code) leaves.
struct Raised {
    int16_t runtime = 0, code = 0;
};
// The lambda that RunLines installs captures nothing, so it leaves what it saw here.
Raised gRaised;

// Runs the lines as one typed run and tells both kinds of error. The two records are cleared
// first, so a result belongs to this call alone. Variables do outlive the call: a picture read
// into vP by one call is used by the next.
Raised RunLines(const std::vector<std::string>& lines)
{
    gRaised = {};
    SetProcessLastError(0);
    // A copy of the whole hook is kept, because only its raised member is replaced and the former
    // one must be back for whatever runs after these lines.
    const LanguageErrorHook saved = TheLanguageErrorHook();
    // Only the first error is kept, so a later one that merely follows from it cannot hide the
    // cause.
    TheLanguageErrorHook().raised = [](int16_t runtime, int16_t, bool) {
        if (gRaised.runtime == 0)
            gRaised.runtime = runtime;
    };
    typedmethods::RunTypedLines(lines);
    TheLanguageErrorHook() = saved;
    gRaised.code = ProcessLastError();
    return gRaised;
}

class PictureCommandsTest : public StructureFixture {
protected:
    // In gives the path as the checks compare it; Quoted gives the same path as a text literal to
    // be pasted into a typed line.
    std::string In(const char* name) const { return (home.path() / name).string(); }
    std::string Quoted(const char* name) const { return "\"" + In(name) + "\""; }

    // PNG loses nothing, so what the commands read is exactly Drawn. The method returns void
    // because ASSERT_TRUE leaves the function it stands in with a plain return.
    void WriteDrawing(const char* name, int w = kW, int h = kH) const
    {
        std::vector<uint8_t> png;
        ASSERT_TRUE(host::EncodeImage(host::ImageFormat::kPng, Drawn(w, h), png));
        testsupport::WriteFileBytes(home.path() / name, png);
    }
};

TEST_F(PictureCommandsTest, FilesBlobsCodecsAndThumbnailsKeepTheDrawnPixels)
{
    MakeTables(kTables, {});
    WriteDrawing("drawn.png");
    WriteDrawing("wide.png", 100, 50);
    Run(
        [&] {
            // This comes before any picture command: with the version at 0, reading a picture file
            // leaves OK at 0, as the next test shows.
            SetQuickTimeVersion(kQuickTimeVersion4);
            // OK is copied into a variable of its own straight after the command it belongs to,
            // because later commands set it again. In the same way vB is reused, so each blob goes
            // to its document before the next conversion overwrites it. BLOB TO PICTURE therefore
            // receives the GIF, the last blob made before it. COMPRESS PICTURE changes vP itself
            // and so stands after the lossless conversions.
            ASSERT_EQ(0, RunLines({
                             "READ PICTURE FILE(" + Quoted("drawn.png") + ";vP)",
                             "vRead:=OK",
                             "vSize:=Picture size(vP)",
                             "PICTURE PROPERTIES(vP;vW;vH;vX;vY;vM)",
                             "PICTURE TO BLOB(vP;vB;\"PNGf\")",
                             "vPng:=OK",
                             "BLOB TO DOCUMENT(" + Quoted("out.png") + ";vB)",
                             // The lower-case name is the JPEG coder's.
                             "PICTURE TO BLOB(vP;vB;\"jpeg\")",
                             "BLOB TO DOCUMENT(" + Quoted("out.jpg") + ";vB)",
                             "PICTURE TO GIF(vP;vB)",
                             "BLOB TO DOCUMENT(" + Quoted("out.gif") + ";vB)",
                             "BLOB TO PICTURE(vB;vBack)",
                             "vBackOK:=OK",
                             "PICTURE PROPERTIES(vBack;vBackW;vBackH)",
                             "WRITE PICTURE FILE(" + Quoted("written.png") + ";vP;\"PNGf\")",
                             "vWritten:=OK",
                             // Three characters are no type: nothing is written.
                             "WRITE PICTURE FILE(" + Quoted("never.png") + ";vP;\"PNG\")",
                             "COMPRESS PICTURE(vP;\"JPEG\";1023)",
                             "PICTURE TO BLOB(vP;vB;\"PNGf\")",
                             "BLOB TO DOCUMENT(" + Quoted("compressed.png") + ";vB)",
                         })
                          .runtime);
            // After written.png the lines try never.png and write compressed.png with BLOB TO
            // DOCUMENT. DOCUMENT still names written.png, so neither the refused write nor the
            // blob command may touch it.
            EXPECT_EQ(VariableText("DOCUMENT"), In("written.png"));
            // A missing file is no runtime error: it shows as OK at 0 and an emptied DOCUMENT. The
            // successful read that follows must fill DOCUMENT again.
            ASSERT_EQ(0, RunLines({ "READ PICTURE FILE(" + Quoted("missing.png") + ";vNone)", "vMissingOK:=OK" }).runtime);
            EXPECT_EQ(VariableText("DOCUMENT"), "");
            ASSERT_EQ(0, RunLines({ "READ PICTURE FILE(" + Quoted("drawn.png") + ";vNone)" }).runtime);
            EXPECT_EQ(VariableText("DOCUMENT"), In("drawn.png"));
            EXPECT_EQ(VariableNumber("vRead"), 1);
            // The trailer alone takes 6 bytes, so a larger size means that there is picture data
            // in front of it.
            EXPECT_GT(VariableNumber("vSize"), 6);
            EXPECT_EQ(VariableNumber("vW"), kW);
            EXPECT_EQ(VariableNumber("vH"), kH);
            EXPECT_EQ(VariableNumber("vX") + VariableNumber("vY") + VariableNumber("vM"), 0) << "a zero trailer";
            EXPECT_EQ(VariableNumber("vPng"), 1);
            EXPECT_EQ(WorstDistance(home.path() / "out.png"), 0);
            const std::vector<uint8_t> jpeg = ReadBytes(home.path() / "out.jpg");
            // Stops here when the file is missing or too short, before the format is judged from
            // its first bytes.
            ASSERT_GE(jpeg.size(), 3u);
            EXPECT_EQ(host::SniffImageFormat(jpeg.data(), jpeg.size()), host::ImageFormat::kJpeg);
            // JPEG is lossy and works on blocks of 8 by 8 pixels. The colour edges at column 5 and
            // row 3 fall inside a block, where they blur, so a distance is allowed here and not
            // for the PNG.
            EXPECT_LE(WorstDistance(home.path() / "out.jpg"), 48);
            // The drawing has three colours, which fit a GIF palette, so this format must give
            // them back exactly.
            EXPECT_EQ(WorstDistance(home.path() / "out.gif"), 0);
            EXPECT_EQ(VariableNumber("vBackOK"), 1);
            // Width and height are packed into one number, 10 * 100 + 6 = 1006; swapped sides
            // would give 610.
            EXPECT_EQ(VariableNumber("vBackW") * 100 + VariableNumber("vBackH"), kW * 100 + kH);
            EXPECT_EQ(VariableNumber("vWritten"), 1);
            EXPECT_EQ(WorstDistance(home.path() / "written.png"), 0);
            EXPECT_FALSE(fs::exists(home.path() / "never.png"));
            EXPECT_LE(WorstDistance(home.path() / "compressed.png"), 48) << "compressed through JPEG, same size";
            EXPECT_EQ(VariableNumber("vMissingOK"), 0);

            // Thumbnails: the box, the mode, and a picture smaller than the box.
            struct Case {
                const char* file;
                // Pasted directly after vT, so it brings its own leading semicolon; the empty
                // string leaves the call with its two required parameters.
                const char* extra;
                int width, height;
            } cases[] = {
                { "drawn.png", "", 48, 48 },           // proportional and centred in the default box
                { "drawn.png", ";48;48;5", kW, kH },   // smaller than the box: its own size
                { "wide.png", ";48;48;5", 48, 24 },    // the limiting side fills the box
                { "wide.png", ";30;40;2", 30, 40 },    // scaled to fill
                { "wide.png", ";0;-3;77;3", 48, 48 },  // sizes below 1 and other modes fall back
            };
            for (const Case& c : cases) {
                // The picture is read afresh for each case, since the cases use two files and vP
                // still holds the compressed picture from the lines above.
                ASSERT_EQ(0, RunLines({ "READ PICTURE FILE(" + Quoted(c.file) + ";vP)",
                                        std::string("CREATE THUMBNAIL(vP;vT") + c.extra + ")",
                                        "PICTURE PROPERTIES(vT;vW;vH)" })
                                 .runtime)
                    << c.extra;
                // In mode 5 the 100 by 50 picture is limited by its width: 48 across gives 50 * 48
                // / 100 = 24 down. The 10 by 6 picture already fits and is not enlarged. In the
                // default mode the thumbnail has the size of the whole box, 48 by 48, even when
                // the picture in it is smaller.
                EXPECT_EQ(VariableNumber("vW"), c.width) << c.file << c.extra;
                EXPECT_EQ(VariableNumber("vH"), c.height) << c.file << c.extra;
            }
            // A proportional thumbnail draws the picture scaled in the middle.
            ASSERT_EQ(0, RunLines({ "READ PICTURE FILE(" + Quoted("wide.png") + ";vP)", "CREATE THUMBNAIL(vP;vT;48;48;5)",
                                    "PICTURE TO BLOB(vT;vB;\"PNGf\")", "BLOB TO DOCUMENT(" + Quoted("thumb.png") + ";vB)" })
                             .runtime);
            // Drawn at 48 by 24 splits at column 24 and row 12, the same halves as the 100 by 50
            // source, so the scaled picture can be compared pixel by pixel. The allowance leaves
            // room for colours mixed by the scaling.
            EXPECT_LE(WorstDistance(home.path() / "thumb.png", 48, 24), 64);
        },
        kGatewayLayers);
}

TEST_F(PictureCommandsTest, WithoutTheLibraryOrACodecTheCommandsFailWithTheirErrors)
{
    MakeTables(kTables, {});
    WriteDrawing("drawn.png");
    Run(
        [&] {
            SetQuickTimeVersion(kQuickTimeVersion4);
            // Both variables serve the rest of the test: vP is the good picture handed to the
            // failing commands, and vB is a value that is a blob and no picture.
            ASSERT_EQ(0, RunLines({ "READ PICTURE FILE(" + Quoted("drawn.png") + ";vP)", "PICTURE TO BLOB(vP;vB;\"PNGf\")" })
                             .runtime);
            struct Case {
                const char* line;
                // A case expects either a runtime error or a command's own code, and 0 for the
                // other, so an error told in the wrong way fails as well.
                int16_t runtime, code;
            } withLibrary[] = {
                { "COMPRESS PICTURE(vP;\"rpza\";512)", 0, kPictureNoCodec },
                { "COMPRESS PICTURE(vP;\"cvid\";512)", 0, kPictureNoCodec },
                { "COMPRESS PICTURE(vP;\"jpeg\")", 0, -9955 },  // exactly three parameters
                { "WRITE PICTURE DOCUMENT(0;vB)", 64, 0 },        // a blob is no picture
            };
            // Each line has a run of its own: RunLines keeps one runtime error and one code, so
            // several failures in one run would cover each other.
            for (const Case& c : withLibrary) {
                const Raised r = RunLines({ c.line });
                EXPECT_EQ(r.runtime, c.runtime) << c.line;
                EXPECT_EQ(r.code, c.code) << c.line;
            }
            // The backend switched off: the library's commands refuse, the others stay.
            SetQuickTimeVersion(0);
            // No line of this test opens a document, yet the code expected for the two document
            // commands is still the one for the absent library.
            for (const char* line : { "COMPRESS PICTURE(vP;\"jpeg\";512)", "BLOB TO PICTURE(vB;vQ)",
                                      "READ PICTURE DOCUMENT(1;\"\";0;vQ)", "COMPRESS PICTURE DOCUMENT(1;\"jpeg\";512)" }) {
                const Raised r = RunLines({ line });
                EXPECT_EQ(r.code, -9955) << line;
            }
            // vP was read while the library was on. Its size and properties can still be asked,
            // while reading a file again raises nothing and only leaves OK at 0.
            EXPECT_EQ(0, RunLines({ "vS:=Picture size(vP)", "PICTURE PROPERTIES(vP;vW;vH)",
                                    "READ PICTURE FILE(" + Quoted("drawn.png") + ";vQ)", "vRead:=OK" })
                             .runtime);
            EXPECT_GT(VariableNumber("vS"), 6);
            EXPECT_EQ(VariableNumber("vW"), kW);
            EXPECT_EQ(VariableNumber("vRead"), 0) << "no importer without the library";
            SetQuickTimeVersion(kQuickTimeVersion4);
        },
        kGatewayLayers);
}

TEST_F(PictureCommandsTest, DocumentsAndTheClipboardTakeThePictureWithoutItsTrailer)
{
    MakeTables(kTables, {});
    WriteDrawing("drawn.png");
    Run(
        [&] {
            SetQuickTimeVersion(kQuickTimeVersion4);
            // The document is closed and opened again, so the first read takes what was stored.
            // Two reads then use the same open document, and the first must not keep the second
            // from finding the picture. COMPRESS PICTURE DOCUMENT comes after both, as it rewrites
            // the document that vBackSize is measured from. On the clipboard the typed data is
            // appended, after the picture has been fetched.
            ASSERT_EQ(0, RunLines({
                             "READ PICTURE FILE(" + Quoted("drawn.png") + ";vP)",
                             "vSize:=Picture size(vP)",
                             "vDoc:=Create document(" + Quoted("doc.pct") + ")",
                             "WRITE PICTURE DOCUMENT(vDoc;vP)",
                             "CLOSE DOCUMENT(vDoc)",
                             "vDoc:=Open document(" + Quoted("doc.pct") + ")",
                             "READ PICTURE DOCUMENT(vDoc;\"\";0;vQ)",
                             "vBackSize:=Picture size(vQ)",
                             "READ PICTURE DOCUMENT(vDoc;\"jpeg\";1023;vJ)",
                             "PICTURE PROPERTIES(vJ;vJW;vJH)",
                             "COMPRESS PICTURE DOCUMENT(vDoc;\"JPEG\";1023)",
                             "CLOSE DOCUMENT(vDoc)",
                             "READ PICTURE FILE(" + Quoted("doc.pct") + ";vC)",
                             "PICTURE PROPERTIES(vC;vCW;vCH)",
                             "SET PICTURE TO CLIPBOARD(vP)",
                             "vClipSize:=Clipboard data size(\"PICT\")",
                             "GET PICTURE FROM CLIPBOARD(vFromClip)",
                             "vClipOK:=OK",
                             "vFromClipSize:=Picture size(vFromClip)",
                             "TEXT TO BLOB(\"typed data\";vData;3)",
                             "APPEND TO CLIPBOARD(\"zzzz\";vData)",
                             "vAppendOK:=OK",
                             "GET CLIPBOARD(\"zzzz\";vGot)",
                             "vGotOK:=OK",
                             "vGotText:=BLOB to text(vGot;3)",
                             "GET CLIPBOARD(\"none\";vGot)",
                             "vNoneOK:=OK",
                             "vNoneSize:=BLOB size(vGot)",
                         })
                          .runtime);
            const double size = VariableNumber("vSize");
            const std::vector<uint8_t> file = ReadBytes(home.path() / "doc.pct");
            // The document as it was first written is gone: COMPRESS rewrote it; its
            // header stays 512 zero bytes.
            ASSERT_GT(file.size(), 512u + 10u);
            EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 512), std::vector<uint8_t>(512, 0));
            // The size includes the trailer again after the round trip, although the document
            // holds the picture without it.
            EXPECT_EQ(VariableNumber("vBackSize"), size);
            EXPECT_EQ(VariableNumber("vJW") * 100 + VariableNumber("vJH"), kW * 100 + kH);
            EXPECT_EQ(VariableNumber("vCW") * 100 + VariableNumber("vCH"), kW * 100 + kH);
            // The clipboard holds the picture less its 6 trailer bytes, and reading it back adds
            // them: a picture of 1,006 bytes would count 1,000 there and 1,006 again in vFromClip.
            EXPECT_EQ(VariableNumber("vClipSize"), size - 6);
            EXPECT_EQ(VariableNumber("vClipOK"), 1);
            EXPECT_EQ(VariableNumber("vFromClipSize"), size);
            EXPECT_EQ(VariableNumber("vAppendOK"), 1);
            EXPECT_EQ(VariableNumber("vGotOK"), 1);
            EXPECT_EQ(VariableText("vGotText"), "typed data");
            EXPECT_EQ(VariableNumber("vNoneOK"), 0);
            // vGot still held the typed data when the absent type was asked for, so a failed GET
            // CLIPBOARD must empty the blob, not leave the old content.
            EXPECT_EQ(VariableNumber("vNoneSize"), 0);
        },
        kGatewayLayers);
}

// The index's bytes as the structure holds them now.
std::vector<uint8_t> IndexBytes()
{
    Handle h = PseudoGetResource("PIC#"_os, 128, false);
    if (h == nullptr || *h == nullptr)
        return {};
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
}

TEST_F(PictureCommandsTest, TheLibraryListsReadsReplacesAndRemovesPictures)
{
    MakeTables(kTables, {});
    WriteDrawing("drawn.png");
    WriteDrawing("wide.png", 100, 50);
    const std::string longName = "A name that is longer than thirty characters";
    Run(
        [&] {
            SetQuickTimeVersion(kQuickTimeVersion4);
            // The arrays are declared before the first listing fills them. Four pictures are set
            // but two entries result: 40000 is out of range, and the second 201 replaces the
            // first. The removal by "flag" must find "Flag", so case does not count in names.
            ASSERT_EQ(0, RunLines({
                             "READ PICTURE FILE(" + Quoted("drawn.png") + ";vP)",
                             "READ PICTURE FILE(" + Quoted("wide.png") + ";vWide)",
                             "ARRAY LONG(aIds;0)",
                             "ARRAY TEXT(aNames;0)",
                             "PICTURE LIBRARY LIST(aIds;aNames)",
                             "vEmpty:=Size of array(aIds)",
                             "SET PICTURE TO LIBRARY(vP;200;\"Flag\")",
                             "SET PICTURE TO LIBRARY(vP;201;\"" + longName + "\")",
                             // An id outside 0 to 32767 is ignored.
                             "SET PICTURE TO LIBRARY(vP;40000;\"Too far\")",
                             "vFar:=OK",
                             // The same id again replaces the picture and the name.
                             "SET PICTURE TO LIBRARY(vWide;201;\"" + longName + "\")",
                             "PICTURE LIBRARY LIST(aIds;aNames)",
                             "vCount:=Size of array(aIds)",
                             "vList:=String(aIds{1})+\" \"+aNames{1}+\" \"+String(aIds{2})+\" \"+aNames{2}",
                             // Only the first 30 characters of a name are compared.
                             "GET PICTURE FROM LIBRARY(\"" + longName.substr(0, 30) + " and more\";vGot)",
                             "vGotOK:=OK",
                             "PICTURE PROPERTIES(vGot;vW;vH)",
                             "GET PICTURE FROM LIBRARY(200;vById)",
                             "vByIdSize:=Picture size(vById)",
                             "vSize:=Picture size(vP)",
                             "GET PICTURE FROM LIBRARY(\"Nobody\";vNone)",
                             "vNoneOK:=OK",
                             "REMOVE PICTURE FROM LIBRARY(\"flag\")",
                             "vRemovedOK:=OK",
                             "GET PICTURE FROM LIBRARY(200;vGone)",
                             "vGoneOK:=OK",
                             "PICTURE LIBRARY LIST(aIds;aNames)",
                             "vAfter:=String(Size of array(aIds))+\" \"+String(aIds{1})",
                         })
                          .runtime);
            EXPECT_EQ(VariableNumber("vEmpty"), 0);
            EXPECT_EQ(VariableNumber("vFar"), 0);
            EXPECT_EQ(VariableNumber("vCount"), 2);
            // A stored name keeps 31 characters, one more than are compared. The long name is
            // listed as "A name that is longer than thir", and the lookup text "A name that is
            // longer than thi and more" still finds it, since the two differ only from character
            // 31 on.
            EXPECT_EQ(VariableText("vList"), "200 Flag 201 " + longName.substr(0, 31));
            EXPECT_EQ(VariableNumber("vGotOK"), 1);
            // The picture set first under 201 was 10 by 6 and would give 10006; the replacement
            // gives 100050.
            EXPECT_EQ(VariableNumber("vW") * 1000 + VariableNumber("vH"), 100 * 1000 + 50) << "the replaced picture";
            EXPECT_EQ(VariableNumber("vByIdSize"), VariableNumber("vSize"));
            EXPECT_EQ(VariableNumber("vNoneOK"), 0);
            EXPECT_EQ(VariableNumber("vRemovedOK"), 1);
            EXPECT_EQ(VariableNumber("vGoneOK"), 0) << "the picture went with its entry";
            EXPECT_EQ(VariableText("vAfter"), "1 201");

            // Removing the last entry leaves a count of 0 in 2 bytes.
            ASSERT_EQ(0, RunLines({ "REMOVE PICTURE FROM LIBRARY(201)" }).runtime);
            EXPECT_EQ(IndexBytes(), std::vector<uint8_t>(2, 0));

            // A damaged index (its count says more than it holds) lists what it holds
            // whole and is never written over.
            ASSERT_EQ(0, RunLines({ "SET PICTURE TO LIBRARY(vP;300;\"Kept\")" }).runtime);
            // Fetched after the picture was set, so the handle is that of the index as it now
            // stands, with one entry.
            Handle index = PseudoGetResource("PIC#"_os, 128, false);
            ASSERT_NE(index, nullptr);
            const int16_t three = 3;
            // The count is the first 2 bytes of the index. It now claims three entries where one
            // is held.
            std::memcpy(*index, &three, 2);
            // Taken after the damage and before the commands, so the last check compares against
            // the damaged bytes.
            const std::vector<uint8_t> damaged = IndexBytes();
            const Raised r = RunLines({ "PICTURE LIBRARY LIST(aIds;aNames)", "vDamaged:=Size of array(aIds)",
                                        "REMOVE PICTURE FROM LIBRARY(300)", "vRemoved:=OK",
                                        "SET PICTURE TO LIBRARY(vP;301;\"New\")" });
            // Entry 300 is whole and is listed; the two that the count only claims are not.
            EXPECT_EQ(VariableNumber("vDamaged"), 1);
            EXPECT_EQ(VariableNumber("vRemoved"), 0);
            EXPECT_EQ(r.code, kPictureBadArgument) << "refused, the index left as it was";
            EXPECT_EQ(IndexBytes(), damaged);
        },
        kGatewayLayers);
}

TEST(FitRectProportionally, TheLimitingSideFillsTheBox)
{
    struct Case {
        // The first pair is the picture, the second the box, the third the size expected.
        int32_t fw, fh, bw, bh, w, h;
    } cases[] = {
        { 100, 50, 48, 48, 48, 24 }, { 50, 100, 48, 48, 24, 48 }, { 10, 6, 48, 48, 10, 6 },
        { 100, 30, 40, 20, 40, 12 }, { 70, 100, 40, 20, 14, 20 }, { 33, 7, 10, 10, 10, 2 },
    };
    for (const Case& c : cases) {
        // No case expects 0, so a result that was never written fails.
        int32_t w = 0, h = 0;
        FitRectProportionally(c.fw, c.fh, c.bw, c.bh, &w, &h);
        EXPECT_EQ(w, c.w) << c.fw << "x" << c.fh;
        EXPECT_EQ(h, c.h) << c.fw << "x" << c.fh;
    }
}

} // namespace
