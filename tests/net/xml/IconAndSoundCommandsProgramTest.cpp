// GET ICON RESOURCE and PLAY SOUND the way a method meets them: the built 7q runs an
// "On Startup" method typed as text over a resource file the test made, with the
// sounds played through SDL's disk driver into a file the test reads back.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"
#include "tests/framework/core/ResourceFileBuilder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class IconAndSoundCommandsProgramTest : public StartupMethodProgramTest {
protected:
    // Runs the lines as the startup method and returns the program's error stream, where the tests
    // look for their ALERT text. MakeStructure has to come first, since the method is added to
    // that structure.
    std::string Run(const std::vector<std::string>& texts, const programrun::Options& options = {})
    {
        std::vector<Handle> lines = Typed(texts);
        // The quit line goes last so that the program ends by itself and Finish can return.
        lines.push_back(Line("", kCmdQuit, {}));
        AddStartupMethod(lines);
        programrun::MakeSandbox(home.path());
        programrun::Program program(home.path(), { structure }, options);
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }

    // A resource file holding the resources, made through the toolbox.
    void MakeResourceFile(const std::string& path, const std::vector<std::tuple<ResType, int16_t, std::string, std::vector<uint8_t>>>& resources)
    {
        TbResFileCreateByName(path);
        const int16_t ref = TbResFileOpenByName(path);
        // A failed ASSERT leaves only this helper; the calling test carries on and fails at its
        // own checks.
        ASSERT_GT(ref, 0);
        for (const auto& [type, id, name, bytes] : resources) {
            Handle h = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
            // The name is passed as a Pascal string, a length byte followed by the characters, so
            // "red" becomes 3, 'r', 'e', 'd'. The buffer has room for names of up to 255 bytes.
            uint8_t p[256] = { uint8_t(name.size()) };
            std::memcpy(p + 1, name.data(), name.size());
            TbResourceAdd(h, type, id, p);
        }
        TbResFileClose(ref);
    }
};

// A size x size 'cicn' of one colour, its mask and bits all set.
std::vector<uint8_t> SolidIcon(int size, uint8_t r, uint8_t g, uint8_t b)
{
    testsupport::ResourceBytes icon;
    // One-bit rows are padded to whole 16-bit words: size 16 gives 2 bytes, size 17 gives 4.
    const int rowBytes = (size + 15) / 16 * 2;
    // The pixel map comes first. It has one byte per pixel, so its row length is the size itself,
    // and the high bit marks it as a pixel map rather than a plain bitmap. The bounds follow as
    // top, left, bottom, right.
    icon.U32(0).U16(0x8000 | size).U16(0).U16(0).U16(size).U16(size);
    icon.U16(0).U16(0).U32(0).U32(0).U32(0).U16(0).U16(8).U16(1).U16(0).U32(0).U32(0).U32(0);
    // Two bitmap headers follow, the mask's and then the one-bit icon's, both with the padded row
    // length.
    icon.U32(0).U16(rowBytes).U16(0).U16(0).U16(size).U16(size);
    icon.U32(0).U16(rowBytes).U16(0).U16(0).U16(size).U16(size);
    icon.U32(0);
    // The first pass writes the mask, the second the one-bit icon. Bits past the width stay clear:
    // at size 12 the second byte of a row is 0xFF shifted by 4, or 0xF0.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < rowBytes; ++x)
                icon.U8(x * 8 < size ? uint8_t(0xFF << std::max(0, 8 - (size - x * 8))) : 0);
    // The colour table stores its entry count less one, so 1 announces two entries.
    icon.U32(0).U16(0).U16(1);
    icon.U16(0).U16(0xFFFF).U16(0xFFFF).U16(0xFFFF);
    // Each 8-bit component is repeated in both bytes to fill 16 bits, so 0xFF becomes 0xFFFF and 0
    // stays 0.
    icon.U16(1).U16(uint16_t(r << 8 | r)).U16(uint16_t(g << 8 | g)).U16(uint16_t(b << 8 | b));
    // Every pixel is index 1, the given colour; index 0, white, is defined but not used.
    for (int i = 0; i < size * size; ++i)
        icon.U8(1);
    return icon.bytes;
}

std::vector<uint8_t> Bytes(Handle h)
{
    // A null or emptied handle gives an empty vector, so a missing resource shows up in the size
    // check. The bytes are copied, so they stay valid after the resource file is closed.
    return h && *h ? std::vector<uint8_t>(*h, *h + TbHandleGetSize(h)) : std::vector<uint8_t>();
}

bool Holds(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST_F(IconAndSoundCommandsProgramTest, AColourIconBecomesAPictureOfItsSizeAndColours)
{
    MakeStructure();
    const std::string path = (home.path() / "icons.rsr").string();
    // Icon 129 exists, but its 40 bytes are fewer than the 82 that the headers alone take in
    // SolidIcon.
    MakeResourceFile(path, { { "cicn"_os, 128, "red", SolidIcon(16, 0xFF, 0, 0) },
                             { "cicn"_os, 129, "bad", std::vector<uint8_t>(40, 0) } });
    const std::string out = Run({
        "vRef:=Open resource file(\"" + path + "\")",
        "GET ICON RESOURCE(128;vPic;vRef)",
        "vOK1:=OK",
        "GET ICON RESOURCE(777;vNone;vRef)",
        "vOK2:=OK",
        "GET ICON RESOURCE(129;vBad;vRef)",
        "vOK3:=OK",
        "SET PICTURE RESOURCE(300;vPic;vRef)",
        "CLOSE RESOURCE FILE(vRef)",
        "ALERT(\"icons \"+String(vOK1)+\" \"+String(vOK2)+\" \"+String(vOK3))",
    });
    // In order: the good icon 128, the absent 777 and the damaged 129. OK is saved after each call
    // because the next one overwrites it.
    EXPECT_NE(out.find("icons 1 0 0"), std::string::npos) << "a missing or damaged icon leaves OK 0\n" << out;

    // The picture as the method stored it (its trailer left out by the resource).
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GT(ref, 0);
    const std::vector<uint8_t> pict = Bytes(TbResourceGetFromCurrentFile("PICT"_os, 300));
    TbResFileClose(ref);
    ASSERT_GT(pict.size(), 14u) << "a picture was made";
    // The file holds the picture's header big-endian.
    auto word = [&](size_t at) { return int(pict[at]) << 8 | pict[at + 1]; };
    // A size word comes first, then the frame as top, left, bottom, right, so offsets 6 and 8 hold
    // the bottom and right edges.
    EXPECT_EQ(word(6), 16) << "the icon's height";
    EXPECT_EQ(word(8), 16) << "the icon's width";
    // The opcode 0x0011 followed by 0x02FF marks a version 2 picture.
    EXPECT_EQ(std::vector<uint8_t>(pict.begin() + 10, pict.begin() + 14), (std::vector<uint8_t> { 0x00, 0x11, 0x02, 0xFF }));
    // Each row: sixteen red bytes, then sixteen zero green and blue ones, packed.
    EXPECT_TRUE(Holds(pict, { 0xF1, 0xFF }) && !Holds(pict, { 0xF1, 0xFF, 0xF1, 0xFF, 0xF1, 0xFF }))
        << "the pixels are the icon's red";
}

std::vector<uint8_t> SampledSound(const std::vector<uint8_t>& samples, uint16_t rate)
{
    // The first 20 bytes are the format 1 resource with a single command, the next 22 the sound
    // header, and the samples start at 42.
    std::vector<uint8_t> b(42, 0);
    auto put = [&](size_t at, uint16_t v) {
        b[at] = uint8_t(v >> 8);
        b[at + 1] = uint8_t(v);
    };
    put(0, 1);
    put(2, 1);
    put(4, 5);
    put(10, 1);
    // The command is bufferCmd (0x51) with the high bit set, which makes its parameter an offset
    // into the resource: 20, where the sound header begins.
    put(12, 0x8051);
    put(16, 0);
    put(18, 20);
    // Only the low word of the 32-bit length is written, so this builder takes up to 65,535
    // samples.
    put(26, uint16_t(samples.size()));
    // The rate is 16.16 fixed point; this is its whole part, so 8000 means 8000 Hz exactly.
    put(28, rate);
    b[41] = 60;
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

TEST_F(IconAndSoundCommandsProgramTest, ASoundOfTheLanguagesResourceFileIsPlayed)
{
    MakeStructure();
    std::vector<uint8_t> samples;
    // The largest value is 0x20 + 199 = 231, so every sample fits in a byte, and the uneven
    // pattern can't be mistaken for silence.
    for (int i = 0; i < 4000; ++i)
        samples.push_back(uint8_t(i % 7 == 0 ? 0x10 : 0x20 + (i % 200)));
    const std::string path = (home.path() / "sounds.rsr").string();
    MakeResourceFile(path, { { "snd "_os, 128, "chime", SampledSound(samples, 8000) } });
    const std::filesystem::path played = home.path() / "played.raw";
    programrun::Options options;
    options.env = { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", played.string() } };
    const std::string out = Run({
        "vRef:=Open resource file(\"" + path + "\")",
        "PLAY SOUND(\"chime\";1)",
        "CLOSE RESOURCE FILE(vRef)",
        "ALERT(\"played\")",
    }, options);
    EXPECT_NE(out.find("played"), std::string::npos) << out;
    std::ifstream in(played, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file may be longer than the sound, so only its beginning is compared. The bytes match
    // only if the samples were written without resampling or a change of format.
    ASSERT_GE(bytes.size(), samples.size()) << "the sound reached the device";
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), bytes.begin()));
}

} // namespace
