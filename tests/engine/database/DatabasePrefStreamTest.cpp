// Preferences kept in the structure: a stream's length as (type, 1) and bytes as
// (type, 2), read back from the file; a stored length beyond its bytes; the two
// Pascal-string settings.
#include "engine/database/DatabasePreferences.h"

#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include "tests/storage/PseudoResTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pseudotest;

constexpr ResType kType = 0x51525054; // 'QRPT'

// Each test works on one resource file, held open through ref from SetUp to TearDown. Reopen swaps
// ref for a new one on the same path, so what is read afterwards has to come from the file.
class DatabasePrefStreamTest : public StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        path = PathOf("Base.7QB");
        Open(true);
    }
    void TearDown() override
    {
        PseudoCloseResFile(ref, true);
        StorageFixture::TearDown();
    }
    void Open(bool create)
    {
        ref = create ? PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036) : PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        // The streams and PseudoGet1Resource are given no file reference, so they depend on this
        // file being the current one.
        PseudoUseResFile(ref);
    }
    void Reopen()
    {
        PseudoCloseResFile(ref, true);
        Open(false);
    }
    // Sizes the buffer by the stored length, then cuts the text to the count GetData leaves in n.
    // An empty stream skips GetData and gives an empty string.
    std::string ReadAll()
    {
        VDatabasePrefStream in(kType);
        EXPECT_EQ(noErr, in.OpenReading());
        std::string text(size_t(in.GetSize()), '\0');
        int32_t n = int32_t(text.size());
        if (n > 0)
            in.GetData(text.data(), &n);
        in.CloseReading();
        return text.substr(0, size_t(n));
    }
    std::string path;
    int16_t ref = 0;
};

TEST_F(DatabasePrefStreamTest, LengthAndBytesAreTwoResources)
{
    EXPECT_EQ("", ReadAll());
    {
        VDatabasePrefStream out(kType);
        ASSERT_EQ(noErr, out.OpenWriting());
        ASSERT_EQ(noErr, out.PutData("report", 6));
        ASSERT_EQ(noErr, out.CloseWriting(true));
    }
    Reopen();
    // The length is stored as four bytes, highest first, so 6 is 0, 0, 0, 6.
    EXPECT_EQ((std::vector<uint8_t> { 0, 0, 0, 6 }), BytesOf(PseudoGet1Resource(kType, 1)));
    EXPECT_EQ((std::vector<uint8_t> { 'r', 'e', 'p', 'o', 'r', 't' }), BytesOf(PseudoGet1Resource(kType, 2)));
    EXPECT_EQ("report", ReadAll());

    // A length beyond the bytes there are reads only those bytes.
    const uint8_t big[4] = { 0, 0, 1, 0 };
    // Only the length is replaced, now 256. ReadAll makes a 256-byte buffer, GetData lowers n to
    // 6, and the padding is cut off.
    ASSERT_EQ(noErr, PseudoWriteResource(big, 4, kType, 1, 0));
    EXPECT_EQ("report", ReadAll());
}

TEST_F(DatabasePrefStreamTest, PascalSettings)
{
    for (ResType type : { ResType(0x4C424B50) /* 'LBKP' */, ResType(0x42585050) /* 'BXPP' */ }) {
        EXPECT_EQ("", ReadStructurePascalSetting(type));
        // A Pascal string's length byte holds at most 255, so 300 characters are shortened, and
        // the write still returns noErr.
        ASSERT_EQ(noErr, WriteStructurePascalSetting(type, std::string(300, 'a')));
        Reopen();
        EXPECT_EQ(std::string(255, 'a'), ReadStructurePascalSetting(type));
    }
}

} // namespace
