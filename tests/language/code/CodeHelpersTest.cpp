// The code helpers over the program's shipped resources: packed method lines, numbers
// read from text, sizes written as text, screen sizes by name, bit buffers, the
// handle-lock guard and the print abort.
#include "language/code/CodeHelpers.h"

#include "language/runtime/TokenisedCode.h"
#include "language/services/PrintServices.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string S(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::vector<uint8_t> P(const std::string& s)
{
    std::vector<uint8_t> v(1, uint8_t(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

int16_t Word(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

using CodeHelpersTest = interptest::InterpreterFixture;

TEST_F(CodeHelpersTest, PackedLinesCarryTheirHeaderAndSizes)
{
    MethodCodeBuilder b;
    b.AddLine(TokenLineBuilder().Long(5).Take());
    b.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vName").Kind(kTokAssign).Alpha("abc").Take());
    MethodCode code = b.Take(true);
    const int16_t first = LineTokenLength(MethodLine(code, 0));
    const int16_t second = LineTokenLength(MethodLine(code, 1));
    Handle packed = PackMethodLines(code.lines, code.count, true);  // frees the lines
    ASSERT_NE(nullptr, packed);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*packed);
    EXPECT_EQ((std::vector<int16_t>{80, 40, 400, 400, -2}),
              (std::vector<int16_t>{Word(p), Word(p + 2), Word(p + 4), Word(p + 6), Word(p + 8)}));
    EXPECT_EQ(first + 18, Word(p + 10));
    const int32_t next = 10 + 2 + first + 18;
    EXPECT_EQ(second + 18, Word(p + next));
    EXPECT_EQ(next + 2 + second + 18, TbHandleGetSize(packed));
    EXPECT_EQ(kTokConstant, p[12 + kLineHeaderSize]) << "the line's bytes follow its size";
    TbHandleDispose(packed);
}

TEST_F(CodeHelpersTest, NumbersAndSizesAsText)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"0x1F", 31}, {"0X1f", 31}, {"12", 12}, {"-40", -40}, {"12abc", 12}, {"", 0}, {"0x", 0},
                 {"0xFFFFFFFF", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.value, ParseNumber(P(c.text).data())) << c.text;

    uint8_t out[256];
    SizeToText(10239, out);
    EXPECT_EQ("10239 bytes", S(out));
    SizeToText(10240, out);
    EXPECT_EQ("10 K", S(out));
    SizeToText(0, out);
    EXPECT_EQ("0 bytes", S(out));
}

TEST_F(CodeHelpersTest, ScreenSizesMatchWithinFive)
{
    struct Case {
        int16_t width, height;
        const char* name;
    } cases[] = {{1024, 768, "XGA"}, {1029, 763, "XGA"}, {1019, 773, "XGA"}, {1030, 768, "Other size"},
                 {1024, 774, "Other size"}, {1920, 1080, "Full HD"}, {0, 0, "Other size"}};
    uint8_t out[256];
    for (const Case& c : cases) {
        FindScreenName(c.width, c.height, out, 255);
        EXPECT_EQ(c.name, S(out)) << c.width << " x " << c.height;
    }
    FindScreenName(1920, 1080, out, 4);
    EXPECT_EQ("Full", S(out)) << "cut to the maximum";
}

TEST_F(CodeHelpersTest, BitsLocksAndThePrintAbort)
{
    uint8_t bits[3] = {};
    SetBitLsb(bits, 0);
    SetBitLsb(bits, 9);
    EXPECT_EQ(0x01, bits[0]);
    EXPECT_EQ(0x02, bits[1]);
    EXPECT_TRUE(TestBitLsb(bits, 9));
    ClearBitLsb(bits, 9);
    EXPECT_FALSE(TestBitLsb(bits, 9));
    EXPECT_TRUE(TestBitLsb(bits, 0));

    Handle h = TbHandleNew(8);
    const uint8_t before = TbHandleGetState(h);
    HandleLockGuard guard;
    LockHandleSaveState(&guard, h);
    EXPECT_NE(0, TbHandleGetState(h) & kTbHandleLocked);
    RestoreHandleState(&guard);
    EXPECT_EQ(before, TbHandleGetState(h));
    TbHandleDispose(h);
    HandleLockGuard none;
    LockHandleSaveState(&none, nullptr);
    RestoreHandleState(&none);

    const PrintServices saved = ThePrintServices();
    int aborted = 0;
    bool busy = true;
    ThePrintServices().AbortPrintJob = [&] { ++aborted; };
    ThePrintServices().PrintingBusy = [&] { return busy; };
    AbortPrintingUnlessBusy();
    EXPECT_EQ(0, aborted);
    busy = false;
    AbortPrintingUnlessBusy();
    EXPECT_EQ(1, aborted);
    ThePrintServices() = saved;
}

} // namespace
