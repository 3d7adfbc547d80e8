// The message-handler base, the font and clip savers with one port or two, the port
// switch, and the conversions between C and Pascal strings at their limits.
#include "forms/appearance/AppearanceSupport.h"
#include "forms/windows/PortsAndStrings.h"
#include "forms/windows/VMsgHandler.h"

#include "tests/support/ScreenSupport.h"
#include "toolbox/Ports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using appearance::ClipSaver;
using appearance::FontSaver;

// Each helper is judged by its visible effect: a recording handler keeps the arguments it was
// given, ports are painted and sampled to show which clip is in force, and string buffers are
// filled with known bytes beforehand. The port tests share a fixture with two open ports, of which
// the first starts as the current one. Its drawing helpers switch to the port they are given and
// then switch back, so a test's own choice of current port survives them. That matters because the
// savers act on the port that was current when they were made, and the font saver also looks at
// the current port when its scope ends.
class Recorder : public VMsgHandler {
public:
    bool HandleMessage(VMsgHandler* sender, int32_t code, intptr_t data, intptr_t extra) override
    {
        // The pointer and the numbers are flattened to one integer type so that a single vector
        // comparison checks all four values and their order. Assignment replaces whatever an
        // earlier message left.
        seen = { intptr_t(sender), code, data, extra };
        return true;
    }
    std::vector<intptr_t> seen;
};

TEST(MsgHandler, TheBaseHandlesNothingAndPostingDeliversUnchanged)
{
    VMsgHandler base;
    EXPECT_EQ(nullptr, base.NextHandler());
    EXPECT_FALSE(base.Query(1, 2, 3, 4));
    EXPECT_FALSE(base.PostMessage(&base, 2, 5, 6));
    EXPECT_FALSE(base.HandleMessage(&base, 2, 5, 6));
    EXPECT_FALSE(base.HandleCommand(65537, 1));
    Recorder r;
    // Recorder overrides only HandleMessage, so a true result here shows that the inherited
    // PostMessage calls the virtual handler and passes its answer back. The -9 checks that a
    // negative value arrives intact.
    EXPECT_TRUE(r.PostMessage(&base, 2, 7, -9));
    EXPECT_EQ((std::vector<intptr_t>{ intptr_t(&base), 2, 7, -9 }), r.seen);
    EXPECT_TRUE(AnswerTrue());
}

class PortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(noErr, TbPortOpenSized(&a, 40, 40));
        ASSERT_EQ(noErr, TbPortOpenSized(&b, 40, 40));
        TbPortSetCurrent(&a);
    }
    void TearDown() override
    {
        TbPortClose(&a);
        TbPortClose(&b);
    }
    static void SetText(TbPort* port, int16_t font, int16_t size, uint8_t style)
    {
        // The text setters take no port and work on the current one, so the target is made current
        // for the three calls and the former port is put back.
        TbPort* current = TbPortCurrent();
        TbPortSetCurrent(port);
        TbTextSetFont(font);
        TbTextSetSize(size);
        TbTextSetStyle(style);
        TbPortSetCurrent(current);
    }
    static std::vector<int> Text(const TbPort& port) { return { port.textFont, port.textSize, port.textFace }; }
    // Paints the whole port black within its clip (on white) and tells which of two
    // points took it.
    static std::string Painted(TbPort* port)
    {
        TbPort* current = TbPortCurrent();
        TbPortSetCurrent(port);
        TbRect all;
        TbRectSet(&all, 0, 0, 40, 40);
        // White everywhere first, whatever the clip.
        TbScopedRegion clip, whole;
        // The port's own clip is kept aside while the whole port is erased. Without that, black
        // left outside the present clip by an earlier call would stay and be reported as "out".
        TbClipGetRegion(clip);
        TbRegionSetRect(whole, all);
        TbClipSetRegion(whole);
        TbRectErase(all);
        TbClipSetRegion(clip);
        TbRectPaint(all);
        TbPortSetCurrent(current);
        // The mask drops the top byte, so only the colour counts. A clip of 0 to 20 gives "in",
        // the whole port gives "inout" and an empty clip gives "".
        auto black = [&](int x, int y) { return (testsupport::PixelAt(port->surface, x, y) & 0xFFFFFF) == 0; };
        return std::string(black(5, 5) ? "in" : "") + (black(30, 30) ? "out" : "");
    }
    static void ClipTo(TbPort* port, int16_t left, int16_t top, int16_t right, int16_t bottom)
    {
        TbPort* current = TbPortCurrent();
        TbPortSetCurrent(port);
        TbRect r;
        TbRectSet(&r, left, top, right, bottom);
        TbScopedRegion region;
        TbRegionSetRect(region, r);
        TbClipSetRegion(region);
        TbPortSetCurrent(current);
    }

    TbPort a, b;
};

TEST_F(PortsTest, AFontSaverRestoresOnlyItsOwnPortWhileItIsCurrent)
{
    // Each triple is font, size and style, in the order Text() returns them.
    const std::vector<int> saved = { 3, 12, 1 }, changed = { 4, 18, 2 };
    struct Case {
        const char* what;
        bool save, capture, otherCurrentAtEnd;
        std::vector<int> expectA;
    };
    const Case cases[] = {
        { "saved and restored", true, false, false, saved },
        { "made without saving", false, false, false, changed },
        { "captured later", false, true, false, saved },
        { "another port current at the end", true, false, true, changed },
    };
    for (const Case& c : cases) {
        SetText(&a, 3, 12, 1);
        SetText(&b, 7, 9, 0);
        // The saver attaches to the current port, so the first port must be current before it is
        // made, whatever the previous case left behind.
        TbPortSetCurrent(&a);
        {
            FontSaver saver(c.save);
            if (c.capture)
                saver.Capture();
            EXPECT_EQ(c.save || c.capture, saver.Saved()) << c.what;
            SetText(&a, 4, 18, 2);
            if (c.otherCurrentAtEnd)
                TbPortSetCurrent(&b);
        }
        EXPECT_EQ(c.expectA, Text(a)) << c.what;
        EXPECT_EQ((std::vector<int>{ 7, 9, 0 }), Text(b)) << c.what << ": the other port is never touched";
    }

    // Restoring twice is harmless: the second change stays.
    TbPortSetCurrent(&a);
    SetText(&a, 3, 12, 1);
    {
        FontSaver saver;
        SetText(&a, 4, 18, 2);
        saver.Restore();
        EXPECT_EQ(saved, Text(a));
        EXPECT_FALSE(saver.Saved());
        // Restore() has already disarmed the saver, so the end of this scope must leave the new
        // values alone. A saver still armed would bring back 3, 12, 1.
        SetText(&a, 5, 10, 4);
    }
    EXPECT_EQ((std::vector<int>{ 5, 10, 4 }), Text(a));
}

TEST_F(PortsTest, AClipSaverNarrowsResetsAndGivesBackItsPortsClip)
{
    ClipTo(&a, 0, 0, 20, 20);
    // Made while the first port is current and clipped to 0 to 20, the saver remembers both that
    // port and that clip.
    ClipSaver saver;
    EXPECT_EQ("in", Painted(&a));

    // A rectangle outside the saved clip leaves nothing to draw in.
    TbRect outside;
    TbRectSet(&outside, 25, 25, 40, 40);
    // The rectangle is intersected with the saved clip rather than replacing it: 25 to 40 and 0 to
    // 20 share nothing, so not even the point at (30, 30) is painted.
    saver.ClipToRect(outside);
    EXPECT_EQ("", Painted(&a));
    saver.Reset();
    EXPECT_EQ("in", Painted(&a));

    // With another port current, the saver's own port is the one clipped and the other
    // stays current.
    ClipTo(&b, 0, 0, 40, 40);
    TbPortSetCurrent(&b);
    saver.ClipToRect(outside);
    EXPECT_EQ(&b, TbPortCurrent());
    EXPECT_EQ("", Painted(&a));
    EXPECT_EQ("inout", Painted(&b));

    RestoreClipRegion(saver);
    EXPECT_EQ(&b, TbPortCurrent());
    EXPECT_EQ("in", Painted(&a));
    saver.ClipToRect(outside); // the saved clip is gone: nothing happens
    EXPECT_EQ("in", Painted(&a));
}

TEST_F(PortsTest, APortSwitchComesBackToThePortBeforeIt)
{
    PortSwitch record;
    SavePortAndSet(&record, &b);
    EXPECT_EQ(&b, TbPortCurrent());
    EXPECT_EQ(&a, record.previous);
    RestoreSavedPort(&record);
    EXPECT_EQ(&a, TbPortCurrent());
    SavePortAndSet(&record, &a); // already current
    RestoreSavedPort(&record);
    EXPECT_EQ(&a, TbPortCurrent());
}

TEST(PascalConversions, CToPascalInPlaceAtItsLimits)
{
    struct Case {
        std::string text;
        size_t length;
    };
    const Case cases[] = { { "", 0 }, { "abc", 3 }, { std::string(255, 'x'), 255 }, { std::string(300, 'y'), 255 } };
    for (const Case& c : cases) {
        // The conversion needs no extra room, because the length byte takes up the one byte the
        // terminator used: "abc" and its zero become 3, a, b, c.
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        buffer.push_back('#'); // a guard byte past the terminator
        StringPtr p = CToPascalInPlace(buffer.data());
        ASSERT_EQ(reinterpret_cast<uint8_t*>(buffer.data()), p);
        EXPECT_EQ(c.length, p[0]) << c.text.size();
        EXPECT_EQ(c.text.substr(0, c.length), std::string(reinterpret_cast<char*>(p + 1), p[0]));
        EXPECT_EQ('#', buffer.back()) << "nothing written past the string";
    }
    EXPECT_EQ(nullptr, CToPascalInPlace(nullptr));
}

TEST(PascalConversions, MakingAndReadingPascalStrings)
{
    const std::string source(300, 'z');
    struct Case {
        int32_t n;
        uint8_t length;
    };
    for (const Case& c : { Case { 0, 0 }, Case { 5, 5 }, Case { 255, 255 }, Case { 300, 255 }, Case { -1, 0 } }) {
        uint8_t out[256];
        // With this fill, a length byte that was never written would read 238 and fail the
        // comparison for each case.
        std::memset(out, 0xEE, sizeof out);
        MakePascalString(source.data(), c.n, out);
        EXPECT_EQ(c.length, out[0]) << c.n;
        char back[256];
        PascalToCString(out, back);
        // Building the string from back stops at the first zero, so this also checks that the
        // terminator was written right after the last character.
        EXPECT_EQ(std::string(c.length, 'z'), std::string(back)) << c.n;
    }
    const uint8_t empty[] = { 0 };
    char back[256] = "untouched";
    PascalToCString(empty, back);
    EXPECT_STREQ("", back);
    PascalToCString(empty, nullptr); // nothing to write into: nothing happens
}

} // namespace
