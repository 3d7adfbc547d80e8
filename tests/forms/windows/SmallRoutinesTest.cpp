// Placing a control without drawing it, lending window owners and giving them back,
// the framed rectangle of a centred icon and the dimmed copy of a colour table.
#include "forms/windows/SmallRoutines.h"

#include "app/ProcessWindows.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The tests check small window routines against a live toolbox window and against colour tables
// built in memory. The fixture makes one window and makes its port current, so the icon test draws
// into a surface whose pixels it can read back. Windows a test adds are left to the teardown,
// which disposes of windows until none is listed. The colour table test needs no drawing: one
// helper lays a table out byte by byte, high byte first, and the other reads single words back
// from the original and from the copy.
class SmallRoutines : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProcessWindows();
        static const uint8_t title[] = { 1, 'W' };
        window_ = TbWindowNew(TbRect { 40, 40, 240, 340 }, title, true, true, false, 0);
        ASSERT_NE(window_, nullptr);
        saved_ = TbPortCurrent();
        TbPortSetCurrent(&window_->port);
    }
    void TearDown() override
    {
        // The port goes back before the windows go, since the current port is part of window_ and
        // would otherwise outlive it.
        TbPortSetCurrent(saved_);
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        ResetProcessWindows();
    }
    TbWindow* window_ = nullptr;
    TbPort* saved_ = nullptr;
};

TEST_F(SmallRoutines, ControlBoundsChangeWithoutDrawing)
{
    // Rectangles are written top, left, bottom, right, so this control is 20 high and 80 wide.
    TbControl* c = TbControlNew(window_, TbRect { 10, 10, 30, 90 }, nullptr, true, 0, 0, 1, kTbPushButton, 0);
    ASSERT_NE(c, nullptr);
    struct Case {
        TbRect rect;
        int16_t width, height;
    } const cases[] = { { { 50, 60, 70, 160 }, 100, 20 }, { { 80, 90, 80, 90 }, 0, 0 }, { { 80, 90, 70, 60 }, 0, 0 } };
    for (const Case& k : cases) {
        // Read afresh for each case, because only a change during the call matters, not what
        // making the control drew.
        const int32_t redraws = c->redrawCount;
        SetControlBounds(c, k.rect);
        EXPECT_EQ(c->rect.top, k.rect.top);
        EXPECT_EQ(c->rect.left, k.rect.left);
        EXPECT_EQ(c->rect.right - c->rect.left, k.width);
        EXPECT_EQ(c->rect.bottom - c->rect.top, k.height);
        EXPECT_EQ(c->redrawCount, redraws) << "nothing drawn";
        EXPECT_TRUE(c->visible);
    }
    SetControlBounds(nullptr, TbRect { 0, 0, 1, 1 });
}

TEST_F(SmallRoutines, LentWindowsComeBackToTheirOwner)
{
    static const uint8_t title[] = { 1, 'X' };
    std::vector<TbWindow*> windows;
    const int16_t owners[] = { 2, 3, 2, 4 };
    for (int16_t owner : owners) {
        TbWindow* w = TbWindowNew(TbRect { 300, 300, 340, 340 }, title, false, true, false, 0);
        ASSERT_NE(w, nullptr);
        SetWindowOwner(w, owner);
        windows.push_back(w);
    }
    // Both lambdas use the entry unchecked, so they suit only windows that already have one, here
    // through SetWindowOwner.
    auto ownerOf = [](TbWindow* w) { return GetProcessWindowEntry(w, false)->owner; };
    auto savedOf = [](TbWindow* w) { return GetProcessWindowEntry(w, false)->savedOwner; };
    // Lending moves the first and third windows from 2 to 7 and notes 2 as their saved owner. The
    // others keep a saved owner of 0, which stands for not lent.
    ReassignWindowOwner(2, 7, false);
    const int16_t lent[] = { 7, 3, 7, 4 }, kept[] = { 2, 0, 2, 0 };
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(ownerOf(windows[i]), lent[i]) << i;
        EXPECT_EQ(savedOf(windows[i]), kept[i]) << i;
    }
    // Giving back for an owner that lent nothing changes nothing.
    ReassignWindowOwner(3, 0, true);
    // Giving back matches the saved owner, not the present one: this window belongs to 3 but has 0
    // saved, so it is passed over.
    EXPECT_EQ(ownerOf(windows[1]), 3);
    // The 0 passed here does not become the owner; the windows return to the saved 2, and the
    // saved field is cleared.
    ReassignWindowOwner(2, 0, true);
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(ownerOf(windows[i]), owners[i]) << i;
        EXPECT_EQ(savedOf(windows[i]), 0) << i;
    }
}

TEST_F(SmallRoutines, TheIconsRectangleIsFramedAndTheClipComesBack)
{
    const TbRect r { 20, 20, 60, 80 };
    // The clip is wider than the icon's rectangle, so a clip left narrowed to 80 by 60 would show
    // in the box read below.
    TbClipSetRect(TbRect { 0, 0, 200, 300 });
    DrawCentredFramedIcon(r, true);
    TbScopedRegion clip;
    TbClipGetRegion(clip);
    const host::RegionRect box = TbRegionGet(clip).Box();
    EXPECT_EQ(box.right, 300);
    EXPECT_EQ(box.bottom, 200);
    // The grey frame: some pixels of its edge dark, none outside it.
    int dark = 0;
    // Walks the 60 pixels of the top edge, right side excluded; the mask drops the alpha byte
    // before the comparison with black.
    for (int x = r.left; x < r.right; ++x)
        dark += (testsupport::PixelAt(window_->port.surface, x, r.top) & 0xFFFFFF) == 0;
    EXPECT_GT(dark, 10);
    EXPECT_LT(dark, r.right - r.left) << "the grey pattern leaves gaps";
    EXPECT_EQ(testsupport::PixelAt(window_->port.surface, r.left - 1, r.top - 1) & 0xFFFFFF, 0xFFFFFFu);
}

// Writes an 8-byte header, then the words as given. The count field holds the number of entries
// less one and is not derived from the words, so a caller can claim more entries than the handle
// holds.
Handle Table(uint16_t flags, uint16_t countField, const std::vector<uint16_t>& components)
{
    std::vector<uint8_t> b { 0, 0, 0, 1, uint8_t(flags >> 8), uint8_t(flags), uint8_t(countField >> 8),
                             uint8_t(countField) };
    for (uint16_t v : components) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    Handle h = TbHandleNew(int32_t(b.size()));
    std::memcpy(*h, b.data(), b.size());
    return h;
}

uint16_t ComponentAt(Handle h, int entry, int component)
{
    // Component 0 is the entry's value and 1 to 3 are its colours. Entry 1, component 3 lies 8 + 6
    // = 14 bytes past the header.
    const auto* p = reinterpret_cast<const uint8_t*>(*h) + kColourTableHeader + entry * kColourTableEntry + 2 * component;
    return uint16_t((p[0] << 8) | p[1]);
}

TEST_F(SmallRoutines, TheDimmedTableIsACopyMadeOnce)
{
    const std::vector<uint16_t> two { 0, 0xFFFF, 0x8000, 0x0002, 1, 0x1234, 0, 0xFFFF };
    struct Case {
        uint16_t flags, countField;
        bool halved;
    } const cases[] = { { 0, 1, true }, { 0x8000, 1, false }, { 0, 9, false } }; // the last says ten entries
    // The first table is halved. The flagged one and the one claiming ten entries, 80 bytes where
    // 16 follow the header, are still copied and swapped in, but their colours stay as they were.
    for (const Case& c : cases) {
        Handle original = Table(c.flags, c.countField, two);
        APixelMapColours map { original };
        ADimmedColourTable holder;
        ASSERT_TRUE(MakeDimmedColourTable(&holder, &map));
        EXPECT_EQ(holder.replaced, original);
        EXPECT_EQ(map.table, holder.table);
        // Fatal on purpose: with one handle in both places, the two disposals below would free it
        // twice.
        ASSERT_NE(holder.table, original);
        EXPECT_EQ(ComponentAt(original, 0, 1), 0xFFFF) << "the original is untouched";
        EXPECT_EQ(ComponentAt(holder.table, 0, 1), c.halved ? 0x7FFF : 0xFFFF);
        EXPECT_EQ(ComponentAt(holder.table, 0, 3), c.halved ? 0x0001 : 0x0002);
        EXPECT_EQ(ComponentAt(holder.table, 1, 3), c.halved ? 0x7FFF : 0xFFFF);
        EXPECT_EQ(ComponentAt(holder.table, 1, 0), 1) << "values stay";
        // Once per holder.
        Handle first = holder.table;
        // The second call succeeds without work; another halving would turn 0x7FFF into 0x3FFF.
        EXPECT_TRUE(MakeDimmedColourTable(&holder, &map));
        EXPECT_EQ(holder.table, first);
        EXPECT_EQ(ComponentAt(first, 0, 1), c.halved ? 0x7FFF : 0xFFFF);
        TbHandleDispose(holder.table);
        TbHandleDispose(original);
    }
    APixelMapColours none;
    ADimmedColourTable empty;
    EXPECT_FALSE(MakeDimmedColourTable(&empty, &none));
    EXPECT_FALSE(MakeDimmedColourTable(nullptr, &none));
}

} // namespace
