// The clipboard scrap over the layer's scrap: text in both kinds, registered kinds,
// pictures, and reads of what is not there.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VScrap.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class ScrapTest : public testing::Test {
protected:
    void SetUp() override
    {
        made_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        TbScrapClear();
    }
    void TearDown() override
    {
        TbScrapClear();
        if (made_)
            DestroyMemoryMgr();
    }
    std::vector<uint8_t> Item(OSType kind)
    {
        std::vector<uint8_t> bytes;
        Handle h = scrap.GetData(kind);
        if (h != nullptr) {
            bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
            gMemoryMgr->DisposeHandle(h);
        }
        return bytes;
    }
    bool made_ = false;
    VClipScrap scrap;
};

std::u16string Units(const VString& s)
{
    std::u16string u(size_t(s.GetLength()), u'\0');
    s.ToUniChars(u.data(), 0, int32_t(u.size()));
    return u;
}

} // namespace

TEST_F(ScrapTest, TextGoesAsUnicodeAndMacRomanAndComesBackUnicodeFirst)
{
    const std::u16string written = u"caf\u00E9 \u2713 \u03A9";
    VText text;
    text.FromUniChars(written.data(), 0, int32_t(written.size()));
    scrap.Clear();
    ASSERT_TRUE(scrap.PutText(text));
    // 'utxt' holds the UTF-16 units unchanged, the check mark too.
    const std::vector<uint8_t> utxt = Item("utxt"_os);
    ASSERT_EQ(written.size() * 2, utxt.size());
    EXPECT_EQ(0, std::memcmp(utxt.data(), written.data(), utxt.size()));
    // 'TEXT' is the Mac Roman form: e acute 0x8E, Omega 0xBD, the check mark has none.
    const std::vector<uint8_t> mac = Item("TEXT"_os);
    EXPECT_EQ((std::vector<uint8_t> { 'c', 'a', 'f', 0x8E, ' ', ' ', 0xBD }), mac);
    std::unique_ptr<VString> back(scrap.GetText());
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(back->IsUnicode());
    EXPECT_EQ(written, Units(*back));

    // A reader that finds only 'TEXT' gets the Mac Roman text.
    scrap.Clear();
    const uint8_t roman[] = { 'c', 'a', 'f', 0x8E };
    ASSERT_TRUE(scrap.PutData("TEXT"_os, roman, 4));
    back.reset(scrap.GetText());
    ASSERT_NE(nullptr, back);
    EXPECT_FALSE(back->IsUnicode());
    EXPECT_EQ(u"caf\u00E9", Units(*back));

    // Nothing there: null, false and sizes of 0 or less.
    scrap.Clear();
    EXPECT_EQ(nullptr, scrap.GetText());
    VText into;
    EXPECT_FALSE(scrap.GetTextInto(into));
    EXPECT_EQ(nullptr, scrap.GetData("TEXT"_os));
    EXPECT_LE(scrap.GetSize("TEXT"_os), 0);
    EXPECT_FALSE(scrap.HasKind("utxt"_os));
}

TEST_F(ScrapTest, KindsAreCountedAndAvailableOnesListedInRegistrationOrder)
{
    EXPECT_TRUE(scrap.IsRegistered("TEXT"_os));
    EXPECT_TRUE(scrap.IsRegistered("PICT"_os));
    scrap.RegisterKind("TEXT"_os);
    scrap.UnregisterKind("TEXT"_os);
    EXPECT_TRUE(scrap.IsRegistered("TEXT"_os));
    scrap.UnregisterKind("TEXT"_os);
    EXPECT_FALSE(scrap.IsRegistered("TEXT"_os));
    scrap.RegisterKind("TEXT"_os);
    scrap.RegisterKind("priv"_os);

    // Only a picture: the first available kind is 'PICT'.
    const uint8_t pict[12] = { 0, 12, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0xFF };
    scrap.Clear();
    ASSERT_TRUE(scrap.PutData("PICT"_os, pict, sizeof pict));
    EXPECT_EQ(1, scrap.Refresh());
    EXPECT_EQ("PICT"_os, scrap.GetAvailableKind(1));
    EXPECT_EQ(0u, scrap.GetAvailableKind(2));
    ASSERT_TRUE(scrap.PutData("priv"_os, "abc", 3));
    ASSERT_TRUE(scrap.PutData("TEXT"_os, "t", 1));
    EXPECT_EQ(3, scrap.Refresh());
    // PICT, TEXT (registered again after it went), then priv.
    EXPECT_EQ("PICT"_os, scrap.GetAvailableKind(1));
    EXPECT_EQ("TEXT"_os, scrap.GetAvailableKind(2));
    EXPECT_EQ("priv"_os, scrap.GetAvailableKind(3));
    EXPECT_EQ(3, scrap.GetSize("priv"_os));
}

TEST_F(ScrapTest, APictureGoesAsPictAndComesBackAsAPictPicture)
{
    const uint8_t bytes[] = { 0, 14, 0, 0, 0, 0, 0, 20, 0, 30, 0x11, 0x01, 0x00, 0xFF };
    VPictData picture(bytes, sizeof bytes);
    scrap.Clear();
    ASSERT_TRUE(scrap.PutPicture(picture));
    EXPECT_EQ(int32_t(sizeof bytes), scrap.GetSize("PICT"_os));
    std::unique_ptr<VPictData> back(scrap.GetPicture());
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(int32_t(sizeof bytes), back->GetDataSize());
    EXPECT_EQ(0, std::memcmp(*back->GetHandle(), bytes, sizeof bytes));
    scrap.Clear();
    EXPECT_EQ(nullptr, scrap.GetPicture());
}
