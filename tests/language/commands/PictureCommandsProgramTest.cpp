// The picture commands in the built 7q: the structure's "On Startup" method reads a
// picture file Pillow made, writes it back as PNG, JPEG and WBMP blobs into documents and
// stores it in the structure's picture library; a second run, a new process, finds it
// in the library by name and writes it out again. Pillow decodes every file written.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/host/PrintingFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/language/commands/TypedMethods.h"

#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace typedmethods;

// A start-up method is tokenised in the test process and stored in the structure, and the built
// program is then started twice on it. The results are judged from outside, by the alert texts in
// the program's error output and by the files it writes, which Pillow decodes independently. Both
// runs share one sandbox and one structure; the picture the first run stores in the library is
// what sends the second into the method's other branch.
const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

// The left half is red and the right half blue above green, so a mirrored picture or swapped
// colour channels would not compare equal. A width of 12 also leaves the last byte of a one-bit
// row partly filled.
constexpr const char* kMake = R"(import sys
from PIL import Image
im = Image.new('RGB', (12, 8), (255, 255, 255))
for x in range(12):
    for y in range(8):
        im.putpixel((x, y), (255, 0, 0) if x < 6 else (0, 0, 255) if y < 4 else (0, 128, 0))
im.save(sys.argv[1] + '/made.png')
)";

// Pillow's reading of a file: its format, size and "rrggbb" per pixel.
constexpr const char* kDecode = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.format, im.size[0], im.size[1])
print(' '.join('%02x%02x%02x' % p for p in im.convert('RGB').getdata()))
)";

struct Seen {
    std::string format;
    int width = 0, height = 0;
    // One 0xRRGGBB number per pixel, row by row from the top.
    std::vector<uint32_t> pixels;
};

Seen Decode(const fs::path& folder, const fs::path& file)
{
    Seen s;
    // If the script prints nothing, the format stays empty and the size 0, which the callers'
    // checks on format and width catch.
    std::istringstream in(printtest::RunPillow(folder, kDecode, { file.string() }));
    in >> s.format >> s.width >> s.height;
    for (std::string hex; in >> hex;)
        s.pixels.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
    return s;
}

int Worst(const Seen& a, const Seen& b)
{
    // Pictures of different shape answer 1000, above the 255 a channel can differ by, so they fail
    // the exact comparison and the tolerant one alike.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return 1000;
    // The answer is the largest difference in a single channel, not a sum: 0xFF0000 against
    // 0xF01000 differs by 15 in red and 16 in green, and gives 16.
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF)));
    return worst;
}

class PictureCommandsProgramTest : public DatabaseRunFixture {};

TEST_F(PictureCommandsProgramTest, PicturesGoThroughFilesBlobsAndTheLibraryOfTheStartedProgram)
{
    MakeStructure();
    const fs::path dir = home.path();
    printtest::RunPillow(dir, kMake, { dir.string() });
    // Quotes the full path, ready to stand as a string literal in the method's text.
    auto at = [&](const char* name) { return "\"" + (dir / name).string() + "\""; };
    // The first run stores the picture; the second finds it there by name.
    const std::vector<std::string> startup = {
        "ARRAY LONG(aIds;0)",
        "ARRAY TEXT(aNames;0)",
        "PICTURE LIBRARY LIST(aIds;aNames)",
        "If (Size of array(aIds)=0)",
        "READ PICTURE FILE(" + at("made.png") + ";vP)",
        "vRead:=OK",
        "PICTURE TO BLOB(vP;vB;\"PNGf\")",
        "BLOB TO DOCUMENT(" + at("out.png") + ";vB)",
        "PICTURE TO BLOB(vP;vB;\"JPEG\")",
        "BLOB TO DOCUMENT(" + at("out.jpg") + ";vB)",
        "PICTURE TO BLOB(vP;vB;\"WBMP\")",
        "BLOB TO DOCUMENT(" + at("out.wbmp") + ";vB)",
        "SET PICTURE TO LIBRARY(vP;250;\"From Pillow\")",
        "ALERT(\"first read \"+String(vRead)+\" stored \"+String(OK))",
        "Else",
        "GET PICTURE FROM LIBRARY(\"from pillow\";vQ)",
        "vGot:=OK",
        "PICTURE TO BLOB(vQ;vB;\"PNGf\")",
        "BLOB TO DOCUMENT(" + at("again.png") + ";vB)",
        "ALERT(\"second \"+String(aIds{1})+\" \"+aNames{1}+\" got \"+String(vGot))",
        "End if",
        "QUIT 7Q",
    };
    // The lines leave Run as plain bytes, and new handles are made for them below under the memory
    // manager created there.
    std::vector<std::vector<uint8_t>> lines;
    Run([&] { lines = TokenisedLines(startup); }, kLanguageLayers);
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((dir / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        for (const std::vector<uint8_t>& bytes : lines) {
            Handle line = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*line, bytes.data(), bytes.size());
            method.AddLine(line);
        }
        StoreProjectMethods({ { "On Startup", &method } });
        // The method is stored and the file closed before the program is first started.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const fs::path sandbox = dir / "sandbox";
    programrun::MakeSandbox(sandbox);
    const programrun::Result first = programrun::RunProgram(sandbox, { structure });
    EXPECT_EQ(first.code, 0) << first.errors;
    // The two numbers are the values of OK after reading the file and after storing in the
    // library.
    EXPECT_NE(first.errors.find("first read 1 stored 1"), std::string::npos) << first.errors;
    EXPECT_EQ(first.errors.find("not available"), std::string::npos) << first.errors;

    const Seen made = Decode(dir, dir / "made.png");
    // Two pictures that both failed to decode would compare as equal, so the source must be known
    // good before anything is measured against it.
    ASSERT_EQ(made.width, 12);
    const Seen png = Decode(dir, dir / "out.png");
    EXPECT_EQ(png.format, "PNG");
    EXPECT_EQ(Worst(png, made), 0);
    const Seen jpeg = Decode(dir, dir / "out.jpg");
    EXPECT_EQ(jpeg.format, "JPEG");
    // JPEG loses detail, most of all at the hard colour edges, so each channel may be off by up to
    // 48 where PNG must match exactly.
    EXPECT_LE(Worst(jpeg, made), 48);
    // WBMP type 0: two zero bytes, width and height, then 2 bytes a row of 12 pixels.
    const std::vector<uint8_t> wbmp = testsupport::ReadFileBytes(dir / "out.wbmp");
    ASSERT_EQ(wbmp.size(), 4u + 2u * 8u);
    // Width and height take one byte each because WBMP numbers below 128 fit in a single byte.
    EXPECT_EQ(std::vector<uint8_t>(wbmp.begin(), wbmp.begin() + 4), (std::vector<uint8_t>{ 0, 0, 12, 8 }));

    const programrun::Result second = programrun::RunProgram(sandbox, { structure });
    EXPECT_EQ(second.code, 0) << second.errors;
    // The method asks for "from pillow" in lower case, while the list answers the name as it was
    // stored, with its number 250.
    EXPECT_NE(second.errors.find("second 250 From Pillow got 1"), std::string::npos) << second.errors;
    const Seen again = Decode(dir, dir / "again.png");
    EXPECT_EQ(again.format, "PNG");
    EXPECT_EQ(Worst(again, made), 0) << "the library kept the picture across runs";
}

} // namespace
