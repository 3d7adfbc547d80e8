/*
 * Checks three small helpers: filling a string from raw bytes, disposing a wide string that shares
 * its buffer, and setting a rectangle by position and size.
 */
#include "framework/core/VString.h"
#include "framework/graphics/VShape.h"
#include "framework/text/WideString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers the text in Mac Roman whatever the string stores, so strings of different storage can be
// compared by the same bytes.
std::string MacBytes(const VString& s)
{
    char out[256];
    s.ToCString(out, sizeof out, kCharSetMac);
    return out;
}

TEST(SmallHelpersTest, AStringFromABufferTakesItsOwnCharacterSet)
{
    // The X lies past the count of 4 and must not be taken over.
    const char bytes[] = {'c', 'a', 'f', char(0x8E), 'X'};
    VMacStr<40> mac;
    mac.SetFromBuffer(bytes, 4);
    EXPECT_EQ(mac.GetLength(), 4);
    EXPECT_EQ(MacBytes(mac), std::string("caf\x8E")) << "a Mac Roman byte stays itself";
    VStr<40> wide;
    const char ansi[] = {'c', 'a', 'f', char(0xE9)};
    wide.SetFromBuffer(ansi, 4);
    EXPECT_EQ(MacBytes(wide), std::string("caf\x8E")) << "a UTF-16 string reads ANSI bytes";
    mac.SetFromBuffer(bytes, 0);
    EXPECT_EQ(mac.GetLength(), 0);
}

TEST(SmallHelpersTest, DisposingAWideStringLeavesItsSharersAlone)
{
    CWideString a(u"shared text");
    CWideString b(a);
    ASSERT_TRUE(a.SharesBufferWith(b));
    // Only a gives up its share; b still needs the buffer and must keep its text.
    a.Dispose();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(std::u16string(b.Chars()), u"shared text");
    b.LockBuffer();
    b.Dispose();
    EXPECT_TRUE(b.IsEmpty()) << "a locked buffer goes too";
    b = u"again";
    EXPECT_EQ(b.GetLength(), 5);
}

TEST(SmallHelpersTest, PositionThenSize)
{
    VRect r(1, 2, 3, 4);
    SetPositionAndSize(r, 10, 20, 30, 40);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 40);
}

}  // namespace
