#include "framework/core/VText.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VStringUtils.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class VTextTest : public testing::Test {
protected:
    void SetUp() override { mm = StringMemoryMgr(); ASSERT_NE(mm, nullptr); }
    void TearDown() override { TbArenaSetBudget(0); }

    int32_t Size(Handle h) const { return h != nullptr ? int32_t(mm->GetHandleSize(h)) : -1; }
    static std::u16string Units(const VString& s)
    {
        char16_t buffer[64];
        return std::u16string(buffer, size_t(s.ToUniChars(buffer, 0, 64)));
    }
    Handle HandleOf(const char* bytes, int32_t size)
    {
        return mm->NewHandleFromBytes(bytes, size);
    }

    VMemoryMgr* mm = nullptr;
};

TEST_F(VTextTest, HandleSizesFollowTheLength)
{
    VText uni;
    VMacText mac;
    VAnsiText ansi;
    EXPECT_FALSE(uni.IsNull());
    EXPECT_FALSE(mac.IsNull());
    EXPECT_FALSE(ansi.IsNull());
    EXPECT_EQ(Size(uni.GetHandle()), 4);
    EXPECT_EQ(Size(mac.GetHandle()), 2);
    EXPECT_EQ(Size(ansi.GetHandle()), 0);

    uni.AppendCString("abc", kCharSetAnsi);
    mac.AppendCString("abc", kCharSetAnsi);
    ansi.AppendCString("abc", kCharSetAnsi);
    EXPECT_EQ(Size(uni.GetHandle()), 8);
    EXPECT_EQ(Size(mac.GetHandle()), 4);
    EXPECT_EQ(Size(ansi.GetHandle()), 4);
    EXPECT_EQ(static_cast<const char16_t*>(uni.LockChars())[3], 0);
    uni.UnlockChars();

    uni.ClearText(false);
    mac.ClearText(false);
    EXPECT_EQ(uni.GetLength(), 0);
    EXPECT_EQ(Size(uni.GetHandle()), 8);
    EXPECT_EQ(Size(mac.GetHandle()), 4);
    uni.ClearText(true);
    mac.ClearText(true);
    ansi.ClearText(true);
    EXPECT_EQ(Size(uni.GetHandle()), 4);
    EXPECT_EQ(Size(mac.GetHandle()), 2);
    EXPECT_EQ(Size(ansi.GetHandle()), 1);
}

TEST_F(VTextTest, LongTextsHaveNoCapacityLimit)
{
    VText text;
    EXPECT_EQ(text.GetCapacity(), 2147483647);
    for (int i = 0; i < 2000; ++i)
        text.AppendCString("0123456789", kCharSetAnsi);
    EXPECT_EQ(text.GetLength(), 20000);
    EXPECT_EQ(Size(text.GetHandle()), 40002);
    EXPECT_EQ(text.GetUniCharAt(20000), u'9');
    EXPECT_EQ(text.GetUniCharAt(20001), 0);
    EXPECT_EQ(text.GetUniCharAt(0), 0);
}

TEST_F(VTextTest, HandleConstructorsDeriveTheLength)
{
    VMacText mac(HandleOf("hellox", 6), false);
    EXPECT_EQ(mac.GetLength(), 5);
    EXPECT_FALSE(mac.IsNull());
    EXPECT_EQ(static_cast<const char*>(mac.LockChars())[5], 0);
    mac.UnlockChars();
    VText uni(HandleOf("a\0b\0c\0d\0\0\0\0\0", 12), false);
    EXPECT_EQ(uni.GetLength(), 4);
    EXPECT_EQ(Units(uni), u"abcd");
    VAnsiText empty(HandleOf("", 0), false);
    EXPECT_EQ(empty.GetLength(), 0);
    VText tiny(HandleOf("x", 1), false);
    EXPECT_EQ(tiny.GetLength(), 0);
    VText none(nullptr, false);
    EXPECT_EQ(none.GetLength(), 0);
    none.AppendCString("x", kCharSetAnsi); // no handle: nothing to grow
    EXPECT_EQ(none.GetLength(), 0);
}

TEST_F(VTextTest, BorrowedHandlesAreNeverDisposed)
{
    Handle borrowed = HandleOf("abc", 4);
    {
        VMacText text(borrowed, true);
        EXPECT_TRUE(text.IsBorrowed());
        EXPECT_EQ(text.GetLength(), 3);
    }
    EXPECT_TRUE(TbHandleIsValid(borrowed));
    EXPECT_EQ(mm->GetHandleSize(borrowed), 4u);

    // Replacing a borrowed handle leaves it too; an owned one is disposed.
    Handle owned = HandleOf("xy", 3);
    {
        VMacText text(borrowed, true);
        text.SetHandle(owned, false);
        EXPECT_TRUE(TbHandleIsValid(borrowed));
        EXPECT_EQ(text.GetLength(), 2);
        VMacText other;
        other.AppendCString("zz", kCharSetMac);
        text.CopyTextFrom(other);
        EXPECT_FALSE(text.IsBorrowed());
        EXPECT_NE(text.GetHandle(), other.GetHandle());
        EXPECT_EQ(text.GetLength(), 2);
    }
    EXPECT_TRUE(TbHandleIsValid(borrowed));
    mm->DisposeHandle(borrowed);
}

TEST_F(VTextTest, CopiesAreIndependentAndNotNull)
{
    VText source;
    source.AppendCString("abc", kCharSetAnsi);
    source.SetNull(true);
    VText copy(source);
    EXPECT_FALSE(copy.IsNull());

    source.SetNull(false);
    source.AppendCString("abc", kCharSetAnsi);
    VText second(source);
    second.AppendUniChar(u'!');
    EXPECT_EQ(Units(source), u"abc");
    EXPECT_EQ(Units(second), u"abc!");

    VTextFolder folder;
    folder.AppendCString("f", kCharSetAnsi);
    std::unique_ptr<VValue> clone(folder.Clone());
    EXPECT_EQ(static_cast<VString*>(clone.get())->GetStorageKind(), kStorageUniText);
    EXPECT_EQ(Units(*static_cast<VString*>(clone.get())), u"f");

    VAnsiText ansi;
    ansi.AppendCString("\xE9", kCharSetAnsi);
    VMacText fromAnsi(ansi);
    EXPECT_EQ(fromAnsi.GetUniCharAt(1), u'\u00E9');
    EXPECT_EQ(*static_cast<const uint8_t*>(fromAnsi.LockChars()), 0x8E);
    fromAnsi.UnlockChars();
}

TEST_F(VTextTest, LocksNestAndKeepTheCallersLock)
{
    VText text;
    text.AppendCString("abc", kCharSetAnsi);
    text.LockChars();
    EXPECT_EQ(text.GetUniCharAt(2), u'b'); // locks and unlocks inside
    EXPECT_TRUE(mm->IsHandleLocked(text.GetHandle()));
    text.UnlockChars();
    EXPECT_FALSE(mm->IsHandleLocked(text.GetHandle()));

    // A handle that arrives locked stays locked.
    Handle h = HandleOf("xy", 3);
    mm->LockHandle(h);
    {
        VMacText borrowed(h, true);
        borrowed.LockChars();
        borrowed.UnlockChars();
        EXPECT_TRUE(mm->IsHandleLocked(h));
    }
    mm->UnlockHandle(h);
    mm->DisposeHandle(h);
}

TEST_F(VTextTest, AFailedGrowthAppendsNothing)
{
    VText text;
    text.AppendCString("keep", kCharSetAnsi);
    TbArenaSetBudget(TbArenaBytesInUse() + 4096);
    std::u16string big(100000, u'x');
    text.AppendUniChars(big.data(), int32_t(big.size()));
    EXPECT_EQ(text.GetLength(), 4);
    EXPECT_EQ(Units(text), u"keep");
    EXPECT_FALSE(text.SetLength(100000));
    TbArenaSetBudget(0);
    text.AppendUniChars(big.data(), int32_t(big.size()));
    EXPECT_EQ(text.GetLength(), 100004);
}

} // namespace
