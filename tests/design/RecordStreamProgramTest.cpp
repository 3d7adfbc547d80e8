// Blob fields written through a record stream the way framework code writes them: in
// the started program on a real data file, 100,000 bytes and 70,000 bytes go into the
// BLOB fields of two new records, which are saved; the next run, a new process over
// the same files, reads each record's field back through a record stream, whole.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "framework/core/VEngine.h"
#include "framework/files/VRecordStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Two sizes past 16 bits: one whose low 16 bits read negative, one whose read positive.
const int32_t kSizes[] = { 100000, 70000 };

std::vector<uint8_t> Pattern(int32_t size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 31) ^ (i >> 8));
    return bytes;
}

int16_t Call(int16_t selector, int32_t record = 0)
{
    PluginParamBlock b;
    b.SetInt16(kPbTable, 1);
    b.SetInt32(kPbRecord, record);
    CallEngine(int16_t(-selector), b);
    return b.GetError();
}

using RecordStreamProgramTest = DatabaseRunFixture;

TEST_F(RecordStreamProgramTest, BlobsPastSixteenBitsOfLengthAreReadBackWholeByTheNextRun)
{
    MakeStructure({ { "B", kFieldBlob, 0, 0 } });
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            for (int32_t size : kSizes) {
                const std::string key = std::to_string(size);
                testsupport::ChildReport(key + " create", int64_t(Call(1)));
                const std::vector<uint8_t> bytes = Pattern(size);
                VRecordStream stream(1, 1, false);
                testsupport::ChildReport(key + " stream", int64_t(stream.OpenWriting()));
                stream.PutBytes(bytes.data(), size);
                testsupport::ChildReport(key + " close", int64_t(stream.CloseWriting(true)));
                testsupport::ChildReport(key + " save", int64_t(Call(2)));
            }
        },
        ProgramLayers());
    for (int32_t size : kSizes) {
        const std::string key = std::to_string(size);
        ASSERT_EQ(0, first.Int(key + " create"));
        ASSERT_EQ(0, first.Int(key + " stream"));
        ASSERT_EQ(0, first.Int(key + " close")) << "the field took the whole value";
        ASSERT_EQ(0, first.Int(key + " save"));
    }

    testsupport::ChildOutcome second = RunInNewProcess(
        [] {
            for (int32_t record = 0; record < 2; ++record) {
                const std::string key = std::to_string(record);
                testsupport::ChildReport(key + " goto", int64_t(Call(96, record)));
                VRecordStream stream(1, 1, false);
                testsupport::ChildReport(key + " stream", int64_t(stream.OpenReading()));
                const int32_t size = stream.GetSize();
                testsupport::ChildReport(key + " size", int64_t(size));
                std::vector<uint8_t> back(size_t(std::max(size, 0)));
                int32_t count = size;
                stream.GetBytes(back.data(), &count);
                testsupport::ChildReport(key + " same", count == size && back == Pattern(size));
                stream.CloseReading();
            }
        },
        ProgramLayers());
    for (int32_t record = 0; record < 2; ++record) {
        const std::string key = std::to_string(record);
        EXPECT_EQ(0, second.Int(key + " goto"));
        EXPECT_EQ(0, second.Int(key + " stream"));
        EXPECT_EQ(kSizes[record], second.Int(key + " size"));
        EXPECT_TRUE(second.Bool(key + " same"));
    }
}

} // namespace
