// ":n" and "?n" pictures: the program's own 'PICT' (big-endian in its resource file)
// and the same picture stored in a structure and read back draw the same frame and
// the same pixels.
#include "forms/runtime/StaticObjects.h"

#include "app/ToolboxStart.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/GraphicsStart.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/RecordingPort.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The shipped 4 x 4 badge and the 12 x 8 one with its mask.
constexpr int16_t kOpaqueBadge = 9101;
constexpr int16_t kMaskedBadge = 9100;

// Opens the two resource files as the program's own and can copy their badges into a structure, so
// the same id can be loaded from either place. structure_ stays 0 until MakeStructure has opened
// the stored copy.
class PictureReferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        StartGraphics();
        for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
            files_.push_back(TbResFileOpenByName((testsupport::ShareDir() / file).string(), kTbResPermRead));
            ASSERT_NE(files_.back(), kTbResNoFile) << file << " is shipped";
            UseProgramByteOrder(files_.back());
        }
    }
    void TearDown() override
    {
        // An attempt to open the structure that failed leaves 0 or less here, so only a real
        // reference is closed. It is closed before the manager that knows it is disposed.
        if (structure_ > 0)
            PseudoCloseResFile(structure_, false);
        DisposePseudoResManager();
        for (int16_t f : files_)
            TbResFileClose(f);
    }

    // The program's pictures stored in a new structure, which is closed and opened again.
    void MakeStructure()
    {
        InitPseudoResManager();
        const std::string path = (dir_.path() / "Base.7QR").string();
        int16_t ref = PseudoCreateResFileByPath(path.c_str(), "7QR7"_os, "7Q7Q"_os);
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        for (ResType type : { "PICT"_os, "MASK"_os }) {
            for (int16_t id : { kOpaqueBadge, kMaskedBadge }) {
                Handle h = TbResourceGet(type, id);
                // Not every type and id pair exists: the opaque badge has no 'MASK'. Such a pair
                // is passed over, and the test later expects a null mask for it.
                if (!h)
                    continue;
                // The handle from TbResourceGet belongs to the program's resource file, so the
                // structure is given a handle of its own with the same bytes.
                Handle copy = TbHandleNew(TbHandleGetSize(h));
                ASSERT_NE(copy, nullptr);
                std::memcpy(*copy, *h, size_t(TbHandleGetSize(h)));
                ASSERT_EQ(noErr, PseudoAddResource(copy, type, id));
            }
        }
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
        // Disposing the manager and starting it anew makes the later reads come from the file just
        // written, not from anything held in memory while writing.
        DisposePseudoResManager();
        InitPseudoResManager();
        structure_ = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(structure_, 0);
        PseudoUseResFile(structure_);
    }

    std::vector<int16_t> files_;
    testsupport::TempDir dir_;
    int16_t structure_ = 0;
};

// Returns the 16 x 16 block of pixels with h and v from 8 to 23, row by row, so the pixel (h, v)
// is at index (v - 8) * 16 + (h - 8). The block begins 2 pixels before the picture's corner at
// (10, 10), so a picture drawn too far up or left changes it as well.
std::vector<uint32_t> DrawnPixels(Handle picture)
{
    formtest::RecordingPort port(60, 60);
    port.MakeCurrent();
    TbRectErase(TbRect { 0, 0, 60, 60 });
    // At its own size from the top left: a wrong frame draws it elsewhere or not at all.
    DrawPicturePlaced(picture, TbRect { 10, 10, 50, 50 }, 3);
    std::vector<uint32_t> pixels;
    for (int16_t v = 8; v < 24; ++v)
        for (int16_t h = 8; h < 24; ++h)
            pixels.push_back(port.Pixel(h, v));
    return pixels;
}

TEST_F(PictureReferences, TheProgramsPictureAndTheStructuresDrawTheSameFrameAndPixels)
{
    // A fatal assertion inside a helper only leaves the helper. The wrapper ends the test too,
    // which would otherwise go on without a structure.
    ASSERT_NO_FATAL_FAILURE(MakeStructure());
    struct Case {
        int16_t id;
        TbRect frame;
    };
    // The frames are in the order top, left, bottom, right, so the badge of 12 x 8 has bottom 8
    // and right 12.
    const Case cases[] = { { kOpaqueBadge, { 0, 0, 4, 4 } }, { kMaskedBadge, { 0, 0, 8, 12 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Handle fromProgram = nullptr, fromStructure = nullptr, programMask = nullptr, structureMask = nullptr;
        ASSERT_TRUE(LoadPictureReference(':', c.id, &fromProgram, &programMask));
        ASSERT_TRUE(LoadPictureReference('?', c.id, &fromStructure, &structureMask));
        for (Handle p : { fromProgram, fromStructure }) {
            const TbRect f = PictureFrameOf(p);
            EXPECT_EQ(f.top, c.frame.top);
            EXPECT_EQ(f.left, c.frame.left);
            EXPECT_EQ(f.bottom, c.frame.bottom);
            EXPECT_EQ(f.right, c.frame.right);
        }
        // Index 3 * 16 + 3 below is the pixel (11, 11), one step inside the corner at (10, 10), so
        // both badges cover it.
        const std::vector<uint32_t> a = DrawnPixels(fromProgram), b = DrawnPixels(fromStructure);
        EXPECT_EQ(a, b);
        // Inside the frame the badge, beside it the white background.
        EXPECT_NE(a[size_t(3 * 16 + 3)], 0xFFFFFFu & 0xFFFFFF) << "inside the picture";
        // Index 15 * 16 + 15 is the pixel (23, 23). The larger badge reaches only h 21 and v 17,
        // so this one stays white for both.
        EXPECT_EQ(a[size_t(15 * 16 + 15)], 0xFFFFFFu) << "past the picture";
        // The mask goes with its picture from either place, with the same frame.
        if (c.id == kMaskedBadge) {
            ASSERT_NE(programMask, nullptr);
            ASSERT_NE(structureMask, nullptr);
            EXPECT_EQ(PictureFrameOf(programMask).right, 12);
            EXPECT_EQ(PictureFrameOf(structureMask).right, 12);
            EXPECT_EQ(DrawnPixels(programMask), DrawnPixels(structureMask));
        } else {
            EXPECT_EQ(programMask, nullptr);
            EXPECT_EQ(structureMask, nullptr);
        }
        // The loaded pictures and masks belong to the caller, so they are disposed here. The masks
        // of the opaque badge are null and are skipped.
        for (Handle h : { fromProgram, fromStructure, programMask, structureMask })
            if (h)
                TbHandleDispose(h);
    }
}

TEST_F(PictureReferences, AMissingPictureOrAnotherKindLoadsNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeStructure());
    struct Case {
        char kind;
        int16_t id;
    };
    // Id 1 is asked with both valid kinds, to miss in each place. The last two use an id that does
    // exist, so only the kind can make them fail.
    const Case cases[] = { { ':', 1 }, { '?', 1 }, { '!', kOpaqueBadge }, { 0, kOpaqueBadge } };
    for (const Case& c : cases) {
        // Both start as a dummy that is not null, so the checks below prove that a failed load
        // writes null itself. The dummy is only compared here.
        Handle picture = reinterpret_cast<Handle>(1), mask = reinterpret_cast<Handle>(1);
        EXPECT_FALSE(LoadPictureReference(c.kind, c.id, &picture, &mask)) << c.kind << c.id;
        EXPECT_EQ(picture, nullptr);
        EXPECT_EQ(mask, nullptr);
    }
}

} // namespace
