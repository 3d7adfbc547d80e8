// Interface objects: the default event sets, the library picture cache, the disabled
// look of a drawn area, the boolean control routine and its labels from the shipped
// 'STR#' 145.
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "framework/text/IndexedStrings.h"
#include "host/SystemColors.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace formrec;

namespace {

// Reads a length-prefixed string: the byte at s[0] is the count and the characters start at s + 1.
// A null pointer is not accepted.
std::string P(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

TEST(InterfaceObjects, DefaultEventSetsOfFormsAndObjects)
{
    EXPECT_EQ(DefaultFormEventSet(), 0xFFFFF9C01EBD27FFull);
    for (uint8_t kind : { 1, 9, 22 }) {
        EXPECT_EQ(DefaultObjectEventSet(kind, true), 0x9801F0ull);
        EXPECT_EQ(DefaultObjectEventSet(kind, false), 0x9801FAull);
        // The exclusive or keeps just the bits that differ: 0x9801F0 ^ 0x9801FA = 0x0A, bits 1 and
        // 3, which are set when the flag is false.
        EXPECT_EQ(DefaultObjectEventSet(kind, true) ^ DefaultObjectEventSet(kind, false), (1ull << 1) | (1ull << 3))
            << "the flag changes only events 1 and 3";
    }
}

class PictureCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The services are shared state outside the fixture, so they are copied before being
        // replaced and TearDown puts them back for later tests.
        saved_ = ThePictureCacheServices();
        sLoads = sFrees = 0;
        // The name is ignored here, so a second load for the same id can come only from the cache
        // telling names apart.
        ThePictureCacheServices().Load = [](int16_t id, ConstStringPtr) -> Handle {
            ++sLoads;
            Handle h = TbHandleNewZeroed(12);
            (*h)[0] = char(id);
            return id == 99 ? nullptr : h;
        };
        ThePictureCacheServices().Free = [](Handle h) {
            ++sFrees;
            TbHandleDispose(h);
        };
    }
    void TearDown() override { ThePictureCacheServices() = saved_; }
    // Static because the replacement services are lambdas that capture nothing. The counts
    // therefore outlive a test, and SetUp must zero them.
    static inline int sLoads = 0, sFrees = 0;
    PictureCacheServices saved_;
};

TEST_F(PictureCache, TwoObjectsOfOnePictureShareOneLoadAndTheLastReleaseFreesIt)
{
    // Later counts are compared with this one, so entries already in the cache do not matter.
    const int32_t before = CachedPictCount();
    // Builds a zeroed record, so its picture field starts at 0. The name buffer has room for 31
    // characters after the length byte.
    auto record = [](int16_t id, const char* name) {
        Handle h = TbHandleNewZeroed(120);
        SetByte(h, kKindOffset, kKindLibraryPicture);
        SetWord(h, kLibraryPictureIdOffset, id);
        uint8_t n[32] = { uint8_t(std::strlen(name)) };
        std::memcpy(n + 1, name, n[0]);
        SetName(h, kLibraryPictureNameOffset, n);
        return h;
    };
    // a and b agree in both id and name; c shares only the id.
    Handle a = record(5, "Logo"), b = record(5, "Logo"), c = record(5, "Other");
    Handle pa = GetCachedPictForObject(a), pb = GetCachedPictForObject(b);
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa, pb) << "one picture for both";
    EXPECT_EQ(sLoads, 1);
    // The record holds the handle as a number, so it is widened and cast back before the
    // comparison.
    EXPECT_EQ(reinterpret_cast<Handle>(uintptr_t(Long(a, kPictureHandleOffset))), pa) << "kept in the record";
    Handle pc = GetCachedPictForObject(c);
    EXPECT_NE(pc, pa) << "another name is another picture";
    EXPECT_EQ(sLoads, 2);
    ReleaseCachedPictForObject(a);
    EXPECT_EQ(sFrees, 0) << "still used by the second object";
    EXPECT_EQ(Long(a, kPictureHandleOffset), 0u);
    ReleaseCachedPictForObject(b);
    EXPECT_EQ(sFrees, 1);
    ReleaseCachedPictForObject(c);
    EXPECT_EQ(sFrees, 2);
    EXPECT_EQ(CachedPictCount(), before);
    EXPECT_EQ(GetCachedPict(99, nullptr), nullptr) << "a missing picture is not cached";
    EXPECT_EQ(CachedPictCount(), before);
    // Releasing a picture clears a field of the record but leaves the record itself, which the
    // test still owns.
    for (Handle h : { a, b, c })
        TbHandleDispose(h);
}

TEST(DisabledLook, GreysTheShapesOfAnAreaAndLeavesAnAreaOutsideThePortAlone)
{
    porttest::ScopedPort port(60, 40);
    TbForeColorSet(RGBColor { 0, 0, 0 });
    // Rectangles are top, left, bottom, right, while port.at takes x, then y: the bar covers x 10
    // to 29 and y 10 to 19.
    const TbRect bar { 10, 10, 20, 30 };
    TbRectPaint(bar);
    DrawRectDisabled(TbRect { 100, 100, 120, 120 });
    EXPECT_EQ(port.at(15, 15), 0x000000u) << "a rectangle outside the port changes nothing";
    DrawRectDisabled(TbRect { 5, 5, 35, 40 });
    const gdi::COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE), shadow = gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
    // A COLORREF has red in its low byte and a port pixel has it in the high one, so the two are
    // swapped: 0x00C08040 becomes 0x4080C0.
    auto rgb = [](gdi::COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    EXPECT_EQ(port.at(15, 15), rgb(shadow)) << "the shape in the disabled text colour";
    EXPECT_EQ(port.at(7, 7), rgb(face)) << "the area in the disabled background";
    // The bar's last pixel is (29, 19), so (30, 20) is reached only by a copy shifted one pixel
    // right and down.
    EXPECT_EQ(port.at(30, 20), 0xFFFFFFu) << "the light relief one pixel right of the shape";
    EXPECT_EQ(port.at(50, 30), 0xFFFFFFu) << "outside the rectangle nothing changes";
    // Ports with their own drawing routines are left alone.
    TbDrawingRoutines table;
    TbDrawingRoutinesDefault(&table);
    // Even a table filled with the defaults counts as own routines, since the port's pointer is no
    // longer null.
    port.port().routines = &table;
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbRectPaint(TbRect { 30, 40, 38, 50 });
    DrawRectDisabled(TbRect { 30, 40, 38, 50 });
    EXPECT_EQ(port.at(45, 35), 0x000000u);
    // The table is destroyed before the port, which was declared earlier, so the port must not
    // keep pointing at it.
    port.port().routines = nullptr;
}

TEST(BooleanControl, KeysChooseByArrowOrByTheFirstLetterOfALabel)
{
    // value is the state before the key, with -1 for mixed, and result is the state the call must
    // return.
    struct Case {
        uint8_t key;
        int16_t value;
        int16_t result;
    } const cases[] = {
        { 28, 0, 1 }, { 31, 1, 0 }, { 30, -1, 1 }, // arrows toggle, mixed becomes on
        { 'm', 0, 1 }, { 'F', 1, 0 },              // "Male;Female" without case
        { 'x', 1, 1 },                             // no label starts with it
    };
    const uint8_t title[] = { 11, 'M', 'a', 'l', 'e', ';', 'F', 'e', 'm', 'a', 'l', 'e' };
    for (const Case& c : cases) {
        bool handled = false;
        EXPECT_EQ(DrawStandardControl(3, c.key, TbRect { 0, 0, 20, 100 }, c.value, title, nullptr, true, &handled),
            c.result)
            << int(c.key);
        // handled is reset to false for each case, so the call itself sets it, even for 'x', which
        // leaves the value as it was.
        EXPECT_TRUE(handled);
    }
    // 256 bytes hold the longest possible label: a length byte and 255 characters.
    uint8_t on[256], off[256];
    BooleanLabels(title, on, off);
    EXPECT_EQ(P(on), "Male");
    EXPECT_EQ(P(off), "Female");
}

TEST(BooleanControl, AnEmptyTitleTakesTheShippedLabels)
{
    const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GT(ref, 0) << path << " is not built";
    uint8_t on[256], off[256];
    BooleanLabels(nullptr, on, off);
    EXPECT_EQ(P(on), "True");
    EXPECT_EQ(P(off), "False");
    bool handled = false;
    // With no title the labels are True and False, so 'f' matches the second without regard to
    // case and turns 1 into 0. The resource file stays open until this is done.
    EXPECT_EQ(DrawStandardControl(5, 'f', TbRect { 0, 0, 20, 100 }, 1, nullptr, nullptr, false, &handled), 0);
    TbResFileClose(ref);
}

} // namespace
