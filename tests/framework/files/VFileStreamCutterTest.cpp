// The segmented file stream: how data is cut into segment files and named, reading a
// series back, headers of another series or out of order, a missing segment, and
// runs that continue after a close.
#include "framework/files/VFileStreamCutter.h"

#include "framework/core/VSystem.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"
#include "host/DialogProvider.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The same seed gives the same bytes on every run, so a failing comparison can be repeated.
Bytes Pattern(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& c : b)
        c = uint8_t(rng());
    return b;
}

VFile FileAt(const fs::path& path)
{
    VText text;
    VPath::SetUtf8(text, path.string());
    return VFile(text, 0, 0, 1);
}

// Reads four bytes with the least significant first, whatever the machine's own order; the vector
// must reach at least to at + 3.
uint32_t LittleLong(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class CutterTest : public WithMemoryMgr {
protected:
    // Writes the data in writes of `chunk` bytes (0: one write) and closes.
    int16_t WriteSeries(const std::string& name, const Bytes& data, uint32_t limit, size_t chunk = 0)
    {
        VFile file = FileAt(fDir / name);
        VFileStreamCutter cutter(&file, limit);
        int16_t status = cutter.OpenWriting();
        if (status != kFileOK)
            return status;
        // With no chunk given, the step is the whole data, so the loop runs once. Empty data skips
        // the loop, and the stream is opened and closed without a write.
        size_t step = chunk == 0 ? std::max<size_t>(data.size(), 1) : chunk;
        for (size_t at = 0; at < data.size() && status == kFileOK; at += step)
            status = cutter.PutBytes(data.data() + at, int32_t(std::min(step, data.size() - at)));
        // The stream is closed even after a failed write, but the write's status is the one
        // returned, so a clean close cannot hide it.
        const int16_t closed = cutter.CloseWriting(true);
        return status != kFileOK ? status : closed;
    }

    // Reads `wanted` bytes from the series that starts at `name`.
    int16_t ReadSeries(const std::string& name, int32_t wanted, Bytes& out)
    {
        VFile file = FileAt(fDir / name);
        VFileStreamCutter cutter(&file, 0);
        int16_t status = cutter.OpenReading();
        if (status != kFileOK)
            return status;
        out.assign(size_t(wanted), 0);
        int32_t n = wanted;
        status = cutter.GetBytes(out.data(), &n);
        // GetBytes leaves in n what it delivered. Trimming to that lets a test see how far a
        // failed read got, for example 988 bytes when segment 2 is refused. If the open fails, the
        // buffer is left as the caller passed it.
        out.resize(size_t(n));
        cutter.CloseReading();
        return status;
    }

    std::map<std::string, uintmax_t> Files() const
    {
        std::map<std::string, uintmax_t> sizes;
        // Everything in the folder is listed, so comparing the whole map also catches a stray
        // segment that should not be there.
        for (const auto& entry : fs::directory_iterator(fDir))
            sizes[entry.path().filename().string()] = entry.file_size();
        return sizes;
    }

    testsupport::TempDir fTemp;
    // Initialised from fTemp, so it must stay declared after it: members are constructed in order
    // of declaration.
    fs::path fDir = fTemp.path();
};

TEST_F(CutterTest, CutsIntoNamedSegmentsAndReadsThemBack)
{
    struct Case {
        size_t size;
        size_t chunk;
        std::map<std::string, uintmax_t> files;
        const char* first;
    };
    // A segment starts with a 12-byte header, so a limit of 1000 leaves 988 data bytes. 987 bytes
    // give one file of 999 under the plain name. 988 reach the limit exactly, which already
    // numbers the first file and starts an empty second one. 2500 split into 988, 988 and 524, the
    // last making 536 with its header. No data leaves an empty file without a header.
    const std::vector<Case> cases = {
        { 987, 0, { { "x.ext", 999 } }, "x.ext" },
        { 988, 0, { { "x.part001.ext", 1000 }, { "x.part002.ext", 0 } }, "x.part001.ext" },
        { 2500, 0, { { "x.part001.ext", 1000 }, { "x.part002.ext", 1000 }, { "x.part003.ext", 536 } },
          "x.part001.ext" },
        { 2500, 7, { { "x.part001.ext", 1000 }, { "x.part002.ext", 1000 }, { "x.part003.ext", 536 } },
          "x.part001.ext" },
        { 0, 0, { { "x.ext", 0 } }, "x.ext" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes in writes of " << c.chunk);
        // The folder is emptied between cases, as segments left from a longer series would show up
        // in Files().
        for (const auto& entry : fs::directory_iterator(fDir))
            fs::remove(entry.path());
        const Bytes data = Pattern(c.size, uint32_t(c.size + c.chunk));
        ASSERT_EQ(WriteSeries("x.ext", data, 1000, c.chunk), kFileOK);
        EXPECT_EQ(Files(), c.files);

        Bytes back;
        EXPECT_EQ(ReadSeries(c.first, int32_t(c.size), back), kFileOK);
        EXPECT_EQ(testsupport::ByteDiff(data, back), "");
    }
}

TEST_F(CutterTest, HeadersTieSegmentsToTheirSeries)
{
    const Bytes data = Pattern(2500, 1);
    ASSERT_EQ(WriteSeries("x.ext", data, 1000), kFileOK);
    const Bytes one = testsupport::ReadFileBytes(fDir / "x.part001.ext");
    const Bytes two = testsupport::ReadFileBytes(fDir / "x.part002.ext");
    // Header layout: tag at 0, a value shared by the whole series at 4, the segment number from 1
    // at 8, data from 12. All are written least significant byte first here, so the tag reads CSFV
    // in the file.
    EXPECT_EQ(Bytes(one.begin(), one.begin() + 4), (Bytes { 'C', 'S', 'F', 'V' }));
    EXPECT_EQ(LittleLong(one, 4), LittleLong(two, 4));
    EXPECT_EQ(LittleLong(one, 8), 1u);
    EXPECT_EQ(LittleLong(two, 8), 2u);
    EXPECT_EQ(Bytes(one.begin() + 12, one.end()), Bytes(data.begin(), data.begin() + 988));
}

TEST_F(CutterTest, ForeignOrMisplacedSegmentsAreRefused)
{
    const Bytes data = Pattern(2500, 2);
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    // Series y holds the same data as x, so the contents cannot give a swapped segment away. Its
    // header has the right tag and number, and only the series value can differ.
    ASSERT_EQ(WriteSeries("y.ext", data, 1000), kFileOK);
    const std::vector<Case> cases = {
        { "segment of another series", [&] { fs::copy_file(fDir / "y.part002.ext", fDir / "x.part002.ext",
                                                           fs::copy_options::overwrite_existing); } },
        { "segment 3 in the place of 2", [&] { fs::copy_file(fDir / "x.part003.ext", fDir / "x.part002.ext",
                                                             fs::copy_options::overwrite_existing); } },
        { "tag damaged", [&] {
             Bytes b = testsupport::ReadFileBytes(fDir / "x.part002.ext");
             // Flips one bit of the tag's second byte, turning 'S' into 's', and leaves the rest
             // of the header valid.
             b[1] ^= 0x20;
             testsupport::WriteFileBytes(fDir / "x.part002.ext", b);
         } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing x again for every case replaces the segment 2 that the previous case damaged.
        ASSERT_EQ(WriteSeries("x.ext", data, 1000), kFileOK);
        c.damage();
        Bytes back;
        EXPECT_EQ(ReadSeries("x.part001.ext", 2500, back), kFileDamaged);
        EXPECT_EQ(back.size(), 988u); // segment 1 was delivered
    }
}

TEST_F(CutterTest, ReadsABigEndianSeries)
{
    // Tag and number are stored most significant byte first, the reverse of what the writer
    // produced above. The tag's order tells the reader how to take the number, so 0, 0, 0, 1 must
    // count as segment 1. Three data bytes follow the header.
    Bytes segment = { 'V', 'F', 'S', 'C', 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 1, 'a', 'b', 'c' };
    testsupport::WriteFileBytes(fDir / "b.dat", segment);
    Bytes back;
    EXPECT_EQ(ReadSeries("b.dat", 3, back), kFileOK);
    EXPECT_EQ(back, (Bytes { 'a', 'b', 'c' }));
    segment[11] = 2; // the first segment must be number 1
    testsupport::WriteFileBytes(fDir / "b.dat", segment);
    EXPECT_EQ(ReadSeries("b.dat", 3, back), kFileDamaged);
}

TEST_F(CutterTest, TooSmallALimitIsRefused)
{
    VFile file = FileAt(fDir / "s.bin");
    // A limit of 12 would be used up by the header, leaving no room for data. The refusal must
    // come before the file is created.
    VFileStreamCutter tiny(&file, 12);
    EXPECT_EQ(tiny.OpenWriting(), kStreamNotSupported);
    EXPECT_FALSE(fs::exists(fDir / "s.bin"));

    // 13 is the smallest limit: one data byte per segment.
    const Bytes data = { 1, 2, 3 };
    ASSERT_EQ(WriteSeries("s.bin", data, 13), kFileOK);
    EXPECT_EQ(Files().size(), 4u); // three full segments and an empty fourth
    Bytes back;
    EXPECT_EQ(ReadSeries("s.part001.bin", 3, back), kFileOK);
    EXPECT_EQ(back, data);
}

TEST_F(CutterTest, SegmentNames)
{
    VFile file = FileAt(fDir / "arch.bak");
    VFileStreamCutter cutter(&file, 0);
    struct Case {
        int32_t number;
        bool first;
        std::string expected;
    };
    const std::string base = (fDir / "arch").string();
    // Segment 1 has two names: the plain path it is written under, and, with the flag set, the
    // part001 name that it gets once a second segment exists. That one comes without the folder,
    // the others with it. Numbers are padded to three digits and simply grow wider from 1000 on.
    const std::vector<Case> cases = {
        { 1, false, base + ".bak" },
        { 1, true, "arch.part001.bak" },
        { 2, false, base + ".part002.bak" },
        { 999, false, base + ".part999.bak" },
        { 1000, false, base + ".part1000.bak" },
    };
    for (const Case& c : cases) {
        VText name;
        cutter.SegmentName(c.number, c.first, name);
        EXPECT_EQ(VPath::Utf8Of(name), c.expected) << c.number;
    }
}

TEST_F(CutterTest, ReadingAtTheEndOfTheSeriesAsksForTheNextSegment)
{
    // 1500 bytes make two segments, 988 and 512 data bytes, so with the second moved away a read
    // can deliver 988 at most.
    const Bytes data = Pattern(1500, 3);
    ASSERT_EQ(WriteSeries("m.ext", data, 1000), kFileOK);
    const fs::path moved = fDir / "elsewhere.ext";
    fs::rename(fDir / "m.part002.ext", moved);

    // Remembers whether a system object existed before, so that only one created by this test is
    // deleted at the end.
    const bool madeSystem = gSystem == nullptr;
    CreateSystem();
    // With an empty script the request for the next segment gets no file and counts as cancelled.
    DialogScript().Reset();
    Bytes back;
    EXPECT_EQ(ReadSeries("m.part001.ext", 1500, back), kFileMissing); // cancelled
    EXPECT_EQ(back.size(), 988u);

    // The scripted answer points to the moved segment. Its file name does not fit the series, yet
    // it is accepted, as its header is still the right one.
    DialogScript().Push(DialogScriptStep::Open({ moved.string() }));
    EXPECT_EQ(ReadSeries("m.part001.ext", 1500, back), kFileOK);
    EXPECT_EQ(testsupport::ByteDiff(data, back), "");
    DialogScript().Reset();
    if (madeSystem)
        DeleteSystem();
}

TEST_F(CutterTest, AStreamClosedAndOpenedAgainContinues)
{
    const Bytes data = Pattern(3000, 4);
    VFile file = FileAt(fDir / "c.ext");
    VFileStreamCutter cutter(&file, 1000);
    ASSERT_EQ(cutter.OpenWriting(), kFileOK);
    // 1200 bytes pass the 988 of segment 1, so the close falls inside a series already cut. The
    // second run must carry on behind those bytes instead of starting a new series.
    ASSERT_EQ(cutter.PutBytes(data.data(), 1200), kFileOK);
    ASSERT_EQ(cutter.CloseWriting(true), kFileOK);
    ASSERT_EQ(cutter.OpenWriting(), kFileOK);
    ASSERT_EQ(cutter.PutBytes(data.data() + 1200, 1800), kFileOK);
    ASSERT_EQ(cutter.CloseWriting(true), kFileOK);

    VFile first = FileAt(fDir / "c.part001.ext");
    VFileStreamCutter reader(&first, 0);
    Bytes back(3000);
    // The first read also stops past a cut, 12 data bytes into segment 2. Reopening the same
    // reader must resume at byte 1000; starting over would repeat the first bytes and fail the
    // comparison.
    int32_t n = 1000;
    ASSERT_EQ(reader.OpenReading(), kFileOK);
    ASSERT_EQ(reader.GetBytes(back.data(), &n), kFileOK);
    ASSERT_EQ(reader.CloseReading(), kFileOK);
    n = 2000;
    ASSERT_EQ(reader.OpenReading(), kFileOK);
    EXPECT_EQ(reader.GetBytes(back.data() + 1000, &n), kFileOK);
    reader.CloseReading();
    EXPECT_EQ(testsupport::ByteDiff(data, back), "");
}

TEST_F(CutterTest, ModesAndMissingFiles)
{
    VFile missing = FileAt(fDir / "none.ext");
    VFileStreamCutter reader(&missing, 0);
    EXPECT_EQ(reader.OpenReading(), kFileMissing);
    VFileStreamCutter nothing(nullptr, 0);
    // A cutter without a file can be built; it is opening it that fails, with the same status as a
    // missing file.
    EXPECT_EQ(nothing.OpenWriting(), kFileMissing);

    VFile file = FileAt(fDir / "w.ext");
    VFileStreamCutter writer(&file, 0);
    uint8_t byte = 0;
    int32_t n = 1;
    // Status by state: data calls need a stream open in their own direction, a second open is
    // busy, and closing as a reader what is open for writing is refused without ending the
    // writing, so the proper close still succeeds once.
    EXPECT_EQ(writer.PutData(&byte, 1), kFileNotOpen);
    ASSERT_EQ(writer.OpenWriting(), kFileOK);
    EXPECT_EQ(writer.OpenWriting(), kFileBusy);
    EXPECT_EQ(writer.GetData(&byte, &n), kFileNotOpen);
    EXPECT_EQ(writer.CloseReading(), kStreamNotReading);
    EXPECT_EQ(writer.CloseWriting(true), kFileOK);
    EXPECT_EQ(writer.CloseWriting(true), kFileNotOpen);
}

} // namespace
