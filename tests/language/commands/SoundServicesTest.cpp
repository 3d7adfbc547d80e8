// Sounds through SDL's audio with its disk driver, which writes what the device
// plays into a file: a 'snd ' resource of the open resource files, found by its name,
// and a WAV file named by its path, each read back from that file as the samples it
// holds. A resource that is not a sampled sound stays silent.
#include "language/commands/SystemServices.h"

#include "host/Audio.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// A format-1 sampled sound: one data format (5), one buffer command, the 22-byte sound
// header at 20 with the rate as a fixed-point number, then the samples.
std::vector<uint8_t> SampledSound(const std::vector<uint8_t>& samples, uint16_t rate, uint16_t command = 0x8051)
{
    std::vector<uint8_t> b(42, 0);
    Put16(b, 0, 1);
    Put16(b, 2, 1);
    Put16(b, 4, 5);
    Put16(b, 10, 1);
    Put16(b, 12, command);
    Put16(b, 18, 20);
    Put16(b, 26, uint16_t(samples.size()));
    Put16(b, 28, rate);
    b[41] = 60;
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

std::vector<uint8_t> Samples(int count = 4000)
{
    std::vector<uint8_t> s;
    for (int i = 0; i < count; ++i)
        s.push_back(uint8_t(i % 7 == 0 ? 0x10 : 0x20 + (i % 200)));
    return s;
}

std::vector<uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The played bytes hold the samples whole, in order (the device may write silence
// before them when it starts before the sound is queued, and after them).
bool HoldsWhole(const std::vector<uint8_t>& played, const std::vector<uint8_t>& samples)
{
    return played.size() >= samples.size() &&
           std::search(played.begin(), played.end(), samples.begin(), samples.end()) != played.end();
}

TEST(SoundServicesTest, ASampledSoundResourceIsPlayedByItsName)
{
    testsupport::TempDir dir;
    const fs::path out = dir / "played.raw";
    const std::vector<uint8_t> samples = Samples();
    testsupport::ChildOutcome run = testsupport::RunInChild([&] {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        const std::string file = (dir / "sounds.rsrc").string();
        TbResFileCreateByName(file);
        const int16_t ref = TbResFileOpenByName(file);
        testsupport::ChildReport("opened", ref > 0);
        const std::vector<uint8_t> bytes = SampledSound(samples, 8000);
        Handle sound = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*sound, bytes.data(), bytes.size());
        const uint8_t name[] = { 5, 'c', 'h', 'i', 'm', 'e' };
        TbResourceAdd(sound, MakeOSType('s', 'n', 'd', ' '), 128, name);
        // Another kind of sound resource: nothing is played.
        const std::vector<uint8_t> other = SampledSound(samples, 8000, 0x0051);
        Handle odd = TbHandleNew(int32_t(other.size()));
        std::memcpy(*odd, other.data(), other.size());
        const uint8_t oddName[] = { 3, 'o', 'd', 'd' };
        TbResourceAdd(odd, MakeOSType('s', 'n', 'd', ' '), 129, oddName);
        PlaySoundByName(oddName, true);
        testsupport::ChildReport("silent", !HostAudioBusy());
        PlaySoundByName(name, true);
        testsupport::ChildReport("ended", !HostAudioBusy());
        HostAudioClose(true);
        TbResFileClose(ref);
    });
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_TRUE(run.Bool("silent"));
    EXPECT_TRUE(run.Bool("ended")) << "a waiting play returns once the sound is out";
    const std::vector<uint8_t> played = FileBytes(out);
    EXPECT_TRUE(HoldsWhole(played, samples)) << played.size() << " bytes played";
}

TEST(SoundServicesTest, AWavFileIsPlayedByItsPath)
{
    testsupport::TempDir dir;
    const fs::path out = dir / "played.raw", wav = dir / "tone.wav";
    // Ten seconds: still playing when the call has returned, however slow the machine.
    const std::vector<uint8_t> samples = Samples(80000);
    {
        auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        std::ofstream w(wav, std::ios::binary);
        w << "RIFF" << le32(uint32_t(36 + samples.size())) << "WAVEfmt " << le32(16) << le16(1) << le16(1)
          << le32(8000) << le32(8000) << le16(1) << le16(8) << "data" << le32(uint32_t(samples.size()));
        w.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
    }
    testsupport::ChildOutcome run = testsupport::RunInChild([&] {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        uint8_t name[256] = { uint8_t(wav.string().size()) };
        std::memcpy(name + 1, wav.c_str(), name[0]);
        PlaySoundByName(name, false);
        testsupport::ChildReport("queued", HostAudioBusy());
        // Its first half second out, then the rest is dropped.
        std::error_code error;
        for (int i = 0; i < 6000 && (fs::file_size(out, error) < 4000 || error); ++i)
            ::usleep(10000);
        HostAudioClose(false);
    });
    EXPECT_TRUE(run.Bool("queued")) << "without waiting the sound plays on";
    EXPECT_TRUE(HoldsWhole(FileBytes(out), std::vector<uint8_t>(samples.begin(), samples.begin() + 4000)));
}

TEST(SoundServicesTest, OnlyOneCommandSampledSoundsDecode)
{
    std::vector<uint8_t> samples;
    int32_t rate = 0;
    const std::vector<uint8_t> good = SampledSound({ 1, 2, 3 }, 11025);
    EXPECT_TRUE(DecodeSampledSound(good.data(), good.size(), samples, rate));
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(samples, (std::vector<uint8_t>{ 1, 2, 3 }));
    std::vector<uint8_t> bad = good;
    Put16(bad, 4, 3);  // a wave-table sound
    EXPECT_FALSE(DecodeSampledSound(bad.data(), bad.size(), samples, rate));
    EXPECT_FALSE(DecodeSampledSound(good.data(), 42, samples, rate)) << "a header alone holds no sound";
    EXPECT_FALSE(DecodeSampledSound(nullptr, 0, samples, rate));
}

}  // namespace
