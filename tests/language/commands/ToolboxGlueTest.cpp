// The toolbox glue: a resource's byte order by its type (the shipped syntax graphs,
// 'CUST' read the same way both ways, an unknown type left alone), a picture of more
// than 32 KB recorded through the capture and the same picture failing whole when its
// handle cannot grow, the stack bounds of the main fiber and of a fiber of ours, and a
// resource file opened by its name with the extension "RSR".
#include "language/commands/ToolboxGlue.h"

#include "app/ToolboxStart.h"
#include "host/Fiber.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that run 1, 8, 15, 22 and on, modulo 256. Neighbours always differ, so a swapped word can
// never look like an unswapped one.
Bytes Counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + 1);
    return b;
}

// Swaps the bytes in place and returns the swapper's code, 0 for success. Forward means from the
// file's big-endian order to the machine's.
int32_t Swap(Bytes& b, ResType type, bool forward)
{
    ResourceSwapRequest request;
    request.forward = forward ? 1 : 0;
    request.type = type;
    request.data = b.data();
    request.length = int32_t(b.size());
    return SwapResourceByType(request);
}

TEST(ToolboxGlueTest, TheShippedSyntaxGraphsSwapOnlyTheirNumbersAndComeBackWhole)
{
    // Through the program's own file and byte order, as the program opens it.
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(ref, kTbResNoFile) << path;
    UseProgramByteOrder(ref);
    Handle h = TbResourceGet("SYNT"_os, 0);
    ASSERT_NE(h, nullptr) << "the shipped command syntax";
    // The bytes are copied while the file is open; the handle is not used after the close below.
    const Bytes stored(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
    TbResFileClose(ref);
    ASSERT_GT(stored.size(), 8u);

    Bytes b = stored;
    ASSERT_EQ(Swap(b, "SYNT"_os, true), 0);
    // The resource starts with its line count, followed by four bytes for each line and then the
    // graphs. The count is taken from the untouched copy, so a bad swap cannot mislead the walk.
    const uint32_t lines = TbReadBE32(stored.data());
    uint32_t machineLines;
    std::memcpy(&machineLines, b.data(), 4);
    EXPECT_EQ(machineLines, lines);
    // Every graph in turn: its header swapped, and in each node the words at 2, 8 and
    // 10 only.
    size_t at = 4 + size_t(lines) * 4;
    size_t nodesSeen = 0;
    for (uint32_t i = 0; i < lines; ++i) {
        // A graph is a 4-byte header that starts with its node count, then 12 bytes a node: three
        // nodes take 4 + 36 = 40 bytes.
        const uint16_t m = TbReadBE16(&stored[at]);
        ASSERT_EQ(TbReadLE16(&b[at]), m) << "line " << i + 1;
        at += 4;
        for (uint16_t k = 0; k < m; ++k, at += 12) {
            // These six bytes and the three words checked next cover all 12 bytes of a node, so a
            // swap too many fails as surely as one too few.
            for (size_t o : {0, 1, 4, 5, 6, 7})
                ASSERT_EQ(b[at + o], stored[at + o]) << "a byte of node " << k + 1 << " of line " << i + 1;
            for (size_t o : {2, 8, 10})
                ASSERT_EQ(TbReadLE16(&b[at + o]), TbReadBE16(&stored[at + o]));
        }
        nodesSeen += m;
    }
    EXPECT_EQ(at, stored.size()) << "the graphs fill the resource";
    // Keeps the test from passing on a resource whose graphs are nearly empty.
    EXPECT_GT(nodesSeen, 1000u);
    ASSERT_EQ(Swap(b, "SYNT"_os, false), 0);
    EXPECT_EQ(b, stored) << "back to the file's order";

    // Data that end inside a graph: the overrun is told.
    Bytes cut(stored.begin(), stored.begin() + std::ptrdiff_t(4 + lines * 4 + 10));
    // The 10 bytes kept after the table are one graph header and at most half a node.
    EXPECT_EQ(Swap(cut, "SYNT"_os, true), -193);
}

TEST(ToolboxGlueTest, CustomDataReadTheSameBothWaysAndAnUnknownTypeIsLeftAlone)
{
    const Bytes original = Counting(64);
    Bytes forward = original, backward = original;
    ASSERT_EQ(Swap(forward, "CUST"_os, true), 0);
    ASSERT_EQ(Swap(backward, "CUST"_os, false), 0);
    EXPECT_EQ(forward, backward) << "'CUST' goes forward whichever way is asked";
    // Samples of the layout: words at 0 and 62, a long at 40. The first word's bytes 1, 8 become
    // 8, 1.
    EXPECT_EQ(TbReadLE16(&forward[0]), TbReadBE16(&original[0]));
    EXPECT_EQ(TbReadLE32(&forward[40]), TbReadBE32(&original[40]));
    EXPECT_EQ(TbReadLE16(&forward[62]), TbReadBE16(&original[62]));

    struct Case {
        ResType type;
        bool forward;
    };
    // A refusal must return a nonzero code and also leave the data untouched.
    for (const Case& c : {Case{"zzzz"_os, true}, Case{"zzzz"_os, false}, Case{"STR "_os, true}}) {
        Bytes b = original;
        EXPECT_NE(Swap(b, c.type, c.forward), 0);
        EXPECT_EQ(b, original);
    }
}

// A 32-bit image of noise, 120 pixels square: 57,600 bytes of pixels.
struct Noise {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(120 * 120);
    TbBitMap bits;
    Noise()
    {
        // The fixed seed gives the same image in every run. Noise hardly repeats, so packing the
        // rows cannot bring the recording down to a small size.
        uint32_t x = 12345;
        for (uint32_t& p : pixels) {
            x = x * 1103515245u + 12345u;
            // The top byte is always 0xFF. The colour comes from the generator's upper 24 bits, as
            // its lowest bits repeat after a few steps.
            p = 0xFF000000u | (x >> 8);
        }
        // The bitmap points into this object's own vector, so the Noise must outlive every use of
        // bits, and a copy would still point at the first one's pixels.
        bits.baseAddr = reinterpret_cast<const uint8_t*>(pixels.data());
        bits.rowBytes = 120 * 4;
        bits.bounds = TbRect{0, 0, 120, 120};
        bits.depth = 32;
    }
};

// The small rectangles on either side of the image show whether what is recorded before and after
// the large opcode survives.
void DrawPicture(const Noise& noise)
{
    TbRectPaint(TbRect{2, 2, 30, 40});
    TbBitsCopy(noise.bits, TbRect{0, 0, 120, 120}, TbRect{0, 0, 120, 120}, kTbSrcCopy, nullptr);
    TbRectPaint(TbRect{50, 50, 60, 70});
}

// Copies the contents out; the handle must not be null and remains the caller's to dispose.
Bytes BytesOf(Handle h) { return Bytes(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h)); }

TEST(ToolboxGlueTest, ALargeRecordingKeepsItsLengthInFileOrderOrFailsWhole)
{
    TbPort* previous = TbPortCurrent();
    TbPort port;
    ASSERT_EQ(TbPortOpenSized(&port, 130, 130), noErr);
    const Noise noise;
    const TbRect frame{0, 0, 130, 130};

    // The same drawing recorded the plain way, for its opcodes.
    TbPictureRecordBegin(frame);
    DrawPicture(noise);
    Handle plain = TbPictureRecordEnd();
    ASSERT_NE(plain, nullptr);

    // Kept before the capture starts, to check that ending it puts the same pointer back.
    TbDrawingRoutines* own = port.routines;
    TbPictureRecordBegin(frame);
    // The capture is begun inside an open recording and ended after it, since
    // EndLargePictureCapture works on the finished handle. It also clears the save pointer.
    LargePictureSave* save = BeginLargePictureCapture();
    ASSERT_NE(save, nullptr);
    DrawPicture(noise);
    Handle large = TbPictureRecordEnd();
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(EndLargePictureCapture(&save, large), noErr);
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(port.routines, own) << "the port's routines are its own again";

    const Bytes p = BytesOf(plain), l = BytesOf(large);
    ASSERT_GT(l.size(), 57600u);
    // Fatal on a mismatch, because the comparisons below read p over the length of l.
    ASSERT_EQ(l.size(), p.size()) << "no slack is left past the end";
    // Only the low half fits here: a length of 70,000 would read 4,464.
    EXPECT_EQ(TbReadBE16(&l[0]), uint16_t(l.size())) << "the low 16 bits, big-endian";
    EXPECT_EQ(TbReadBE32(&l[16]), uint32_t(l.size())) << "the whole length at 16, big-endian";
    // Bytes 0 to 1 and 16 to 19 hold the lengths checked above, so the comparison with the plain
    // recording steps around them.
    EXPECT_TRUE(std::equal(l.begin() + 2, l.begin() + 16, p.begin() + 2)) << "the frame and the header";
    EXPECT_TRUE(std::equal(l.begin() + 20, l.end(), p.begin() + 20)) << "every opcode as recorded plainly";
    TbHandleDispose(plain);
    TbHandleDispose(large);

    // The handle cannot grow while the pixels are recorded: the capture fails whole.
    TbPictureRecordBegin(frame);
    save = BeginLargePictureCapture();
    ASSERT_NE(save, nullptr);
    TbRectPaint(TbRect{2, 2, 30, 40});
    const uint64_t budget = TbArenaGetBudget();
    // Leaves 16 KB of room, far less than the 57,600 bytes of pixels. The budget is restored
    // straight after the copy, so the next rectangle is drawn with memory available and the
    // earlier failure must still be reported.
    TbArenaSetBudget(TbArenaBytesInUse() + 16 * 1024);
    TbBitsCopy(noise.bits, TbRect{0, 0, 120, 120}, TbRect{0, 0, 120, 120}, kTbSrcCopy, nullptr);
    TbArenaSetBudget(budget);
    TbRectPaint(TbRect{50, 50, 60, 70});
    Handle cut = TbPictureRecordEnd();
    EXPECT_EQ(EndLargePictureCapture(&save, cut), -108) << "the picture is told as failed";
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(port.routines, own);
    // A failed capture may still leave a handle, and it is the caller's to dispose.
    if (cut != nullptr)
        TbHandleDispose(cut);

    // Without a record nothing happens.
    EXPECT_EQ(EndLargePictureCapture(&save, nullptr), noErr);
    TbPortClose(&port);
    TbPortSetCurrent(previous);
}

// Filled in by ReadBounds on its own fiber and checked by the test once control is back on the
// main one.
struct FiberBounds {
    StackBounds seen;
    StackBounds narrowed;
    uintptr_t local = 0;
    uintptr_t realLow = 0;
};

// Runs as the fiber's entry and only records values. It leaves by switching to the main fiber
// instead of returning.
void ReadBounds(void* param)
{
    auto* f = static_cast<FiberBounds*>(param);
    int here = 0;
    f->local = reinterpret_cast<uintptr_t>(&here);
    f->seen = GetStackBounds();
    // The base is the high end and the limit the low end, so this takes 4096 bytes off the top and
    // 65536 off the bottom.
    SetStackBounds(StackBounds{f->seen.base - 4096, f->seen.limit + 65536});
    f->narrowed = GetStackBounds();
    f->realLow = Fiber::Current()->RealStackLow();
    Fiber::Current()->RestoreReportedStack();
    Fiber::SwitchTo(Fiber::Main());
}

TEST(ToolboxGlueTest, StackBoundsAreTheRunningFibersAndNarrowOnlyWhatIsReported)
{
    int here = 0;
    const StackBounds main = GetStackBounds();
    ASSERT_NE(Fiber::Current(), nullptr);
    // The address of a local stands for the current stack position, which must lie between the two
    // bounds.
    EXPECT_LT(main.limit, reinterpret_cast<uintptr_t>(&here));
    EXPECT_GT(main.base, reinterpret_cast<uintptr_t>(&here));

    FiberBounds f;
    Fiber* fiber = Fiber::Create(&ReadBounds, &f, Fiber::kMinStackSize);
    ASSERT_NE(fiber, nullptr);
    // Comes back when ReadBounds switches to the main fiber, with every field of f filled in. The
    // fiber must stay alive until its real bounds have been compared.
    Fiber::SwitchTo(fiber);
    EXPECT_EQ(f.seen.base, fiber->RealStackHigh());
    EXPECT_EQ(f.seen.limit, fiber->RealStackLow() + Fiber::kLimitMargin) << "the 8 KB margin";
    EXPECT_LT(f.seen.limit, f.local);
    EXPECT_GT(f.seen.base, f.local);
    EXPECT_EQ(f.narrowed.base, f.seen.base - 4096);
    EXPECT_EQ(f.narrowed.limit, f.seen.limit + 65536);
    EXPECT_EQ(f.realLow, fiber->RealStackLow()) << "the real stack is untouched";
    // Wider than the real stack: clamped to it.
    Fiber::Delete(fiber);
    // Asks for a base 1 MB too high and a limit of 0. The base is held at the real top, the limit
    // at the margin above the real bottom.
    SetStackBounds(StackBounds{main.base + (1u << 20), 0});
    const StackBounds clamped = GetStackBounds();
    EXPECT_EQ(clamped.base, Fiber::Current()->RealStackHigh());
    EXPECT_EQ(clamped.limit, Fiber::Current()->RealStackLow() + Fiber::kLimitMargin);
    // Without this the main fiber would go on reporting the bounds set here to whatever runs next.
    Fiber::Current()->RestoreReportedStack();
}

// A length byte followed by the characters. Text over 255 is cut to fit that byte: 300 characters
// give a length of 255 and the first 255 of them.
std::vector<uint8_t> PName(const std::string& text)
{
    std::vector<uint8_t> p(1, uint8_t(std::min<size_t>(text.size(), 255)));
    p.insert(p.end(), text.begin(), text.begin() + p[0]);
    return p;
}

TEST(ToolboxGlueTest, AResourceFileOpensByItsNameWithTheExtensionRsr)
{
    testsupport::TempDir dir;
    const std::string base = (dir / "Extra").string();
    // The full name with its four-character extension has to fit in the 63 characters the opener
    // keeps.
    ASSERT_LE(base.size() + 4, 63u) << "the temporary folder's path is too long for this test";
    TbResFileCreateByName(base + ".RSR");
    // All three names must reach the one file created above: ".dat" is replaced, a missing
    // extension is added, and ".RSR" is kept.
    for (const std::string& name : {base + ".dat", base, base + ".RSR"}) {
        SCOPED_TRACE(name);
        // The temporary vector lives until the end of this statement, so the pointer is valid for
        // the whole call.
        const int16_t ref = OpenResourceFileByName(PName(name).data());
        EXPECT_NE(ref, kTbResNoFile);
        if (ref != kTbResNoFile)
            TbResFileClose(ref);
    }
    EXPECT_EQ(OpenResourceFileByName(PName((dir / "Missing.dat").string()).data()), kTbResNoFile);
    // Past 63 characters the name is cut, so a longer name is not the file's.
    EXPECT_EQ(OpenResourceFileByName(PName(base + std::string(70, 'x')).data()), kTbResNoFile);
    EXPECT_EQ(OpenResourceFileByName(nullptr), kTbResNoFile);
}

} // namespace
