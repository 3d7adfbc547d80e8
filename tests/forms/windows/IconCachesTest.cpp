// The use-counted caches of icons and pictures: counts, permanent entries, freeing at
// the last release or at a purge, reloads; the program's icon cache over the shipped
// expander icons, and the list layer's start handing its purge to the memory-shortage
// path.
#include "forms/windows/ColorIcons.h"
#include "forms/windows/IconCaches.h"
#include "forms/windows/SmallRoutines.h"
#include "toolbox/Windows.h"

#include "app/ToolboxStart.h"
#include "forms/appearance/AIcon.h"
#include "forms/lists/ListsStart.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/services/AppearanceServices.h"
#include "support/services/CodeServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// A cache whose resources are numbered blocks of `number` bytes; loads and frees are
// counted. Number 99 cannot be loaded.
class CountingArray : public ACachedResourceArray {
public:
    // With freeAtZero set, the last release frees the resource at once; without it the resource
    // waits, loaded and unused, for a purge.
    explicit CountingArray(bool freeAtZero) : ACachedResourceArray(freeAtZero) { }
    // Clear has to run here and not in the base destructor: by then the override below is gone,
    // and a virtual call would no longer reach it.
    ~CountingArray() override { Clear(); }
    void* LoadCachedResource(int16_t number, ConstStringPtr) override
    {
        // Tested before the counter, so a failed load leaves both loads and live as they were.
        if (number == 99)
            return nullptr;
        ++loads;
        live.insert(number);
        // No memory is allocated: the resource is the number shifted left by four, so 7 becomes
        // 0x70. It is not null for any number but 0, and the tests compare it without ever
        // following it.
        return reinterpret_cast<void*>(intptr_t(number) << 4);
    }
    int32_t FreeCachedResource(void* resource, int16_t number) override
    {
        // The cache must hand back the resource together with the number it was loaded under, even
        // when the caller released it under another number.
        EXPECT_EQ(resource, reinterpret_cast<void*>(intptr_t(number) << 4));
        ++frees;
        live.erase(number);
        // The number doubles as the freed size, so the sum a purge returns shows which entries
        // went: 30 is 10 and 20.
        return number;
    }
    // Answers 0 both for a missing entry and for one that is present but unused; Count or the set
    // of live numbers tells the two apart.
    uint16_t Uses(int16_t number) const { return Find(number) ? Find(number)->uses : uint16_t(0); }
    int loads = 0, frees = 0;
    // The numbers loaded and not yet freed. A purge is checked against this set, not only against
    // its returned sum.
    std::set<int16_t> live;
};

TEST(ResourceCache, APermanentEntryKeepsItsCountThroughReleases)
{
    // Freeing at zero is switched on, so a release that wrongly counted down to 0 would show up as
    // a free.
    CountingArray cache(true);
    ASSERT_NE(cache.RetainPermanent(7), nullptr);
    EXPECT_EQ(cache.Uses(7), kPermanentUse);
    // A further retain must not add to the permanent count, or it would no longer equal
    // kPermanentUse.
    cache.RetainResource(7);
    EXPECT_EQ(cache.Uses(7), kPermanentUse);
    // Three releases against a single ordinary retain: even surplus releases leave the count
    // alone.
    for (int i = 0; i < 3; ++i)
        cache.ReleaseResource(7, nullptr);
    EXPECT_EQ(cache.Uses(7), kPermanentUse);
    EXPECT_EQ(cache.frees, 0) << "never freed";
    // An amount of 0 sets no limit, so this purge would take every unused entry; the permanent one
    // is not among them.
    EXPECT_EQ(cache.PurgeUnused(0), 0);
}

TEST(ResourceCache, FreeAtZeroFreesAtTheLastReleaseAndOtherwiseAtThePurge)
{
    for (bool freeAtZero : { true, false }) {
        CountingArray cache(freeAtZero);
        cache.GetResource(5);
        cache.GetResource(5);
        EXPECT_EQ(cache.loads, 1) << "shared";
        EXPECT_EQ(cache.Uses(5), 2);
        cache.ReleaseResource(5, nullptr);
        EXPECT_EQ(cache.frees, 0);
        cache.ReleaseResource(5, nullptr);
        EXPECT_EQ(cache.frees, freeAtZero ? 1 : 0) << freeAtZero;
        // When the last release has already freed the resource, the purge finds nothing and
        // answers 0; otherwise it frees number 5 and answers its size, 5.
        EXPECT_EQ(cache.PurgeUnused(0), freeAtZero ? 0 : 5);
        EXPECT_TRUE(cache.live.empty());
        // Reloaded when retained again, the count starting over.
        EXPECT_EQ(cache.GetResource(5), reinterpret_cast<void*>(intptr_t(5) << 4));
        // The first load was shared by two holders; only the reload after the free makes a second
        // one.
        EXPECT_EQ(cache.loads, 2);
        EXPECT_EQ(cache.Uses(5), 1);
    }
}

TEST(ResourceCache, APurgeStopsOnceItFreedTheAmount)
{
    CountingArray cache(false);
    // Retained out of order on purpose, so that the purge below shows it goes by number and not by
    // age. Each is released at once and stays loaded with count 0.
    for (int16_t n : { 30, 10, 20, 40 }) {
        cache.GetResource(n);
        cache.ReleaseResource(n, nullptr);
    }
    cache.GetResource(50); // held: never purged
    // After 10 the sum is 10, still short of 25; after 20 it is 30 and the purge stops. It may
    // free more than was asked, since resources go whole.
    EXPECT_EQ(cache.PurgeUnused(25), 30) << "10 + 20 in the order of the numbers";
    EXPECT_EQ(cache.live, (std::set<int16_t> { 30, 40, 50 }));
    // With no limit the rest of the unused ones go, 30 + 40 = 70, while 50 still has its holder.
    EXPECT_EQ(cache.PurgeUnused(0), 70);
    EXPECT_EQ(cache.live, (std::set<int16_t> { 50 }));
}

TEST(ResourceCache, MissingResourcesMakeNoEntryAndUnknownReleasesChangeNothing)
{
    CountingArray cache(true);
    // The failed load is reported as -1 here and as a null resource by GetResource, and neither
    // call leaves an entry behind.
    EXPECT_EQ(cache.RetainResource(99), -1);
    EXPECT_EQ(cache.GetResource(99), nullptr);
    EXPECT_EQ(cache.Count(), 0);
    cache.GetResource(3);
    // There is no entry 4 and no resource to search by, so 3 keeps its one use.
    cache.ReleaseResource(4, nullptr);
    cache.ReleaseResource(4, reinterpret_cast<void*>(intptr_t(3) << 4)); // found by its resource
    // One free for the two releases: only the second, which carried the resource of 3, reached an
    // entry.
    EXPECT_EQ(cache.frees, 1);
    // The result is an index. The entry of 3 stays in the array after its resource is freed, so 8
    // comes second, at index 1.
    EXPECT_EQ(cache.FindOrLoad(8), 1);
    EXPECT_EQ(cache.Uses(8), 0) << "loaded with count 0";
    // Nobody holds 8, so no release will ever free it; the purge takes it even in a cache that
    // frees at zero.
    EXPECT_EQ(cache.PurgeUnused(0), 8);
}

TEST(ResourceCache, LibraryPicturesOfOneNumberDifferByName)
{
    // The services are shared by the whole program, so a copy is kept and put back at the end for
    // the tests that follow.
    const PictureCacheServices saved = ThePictureCacheServices();
    // Static, because the two functions below capture nothing and can reach only variables of
    // static duration.
    static int loads = 0, frees = 0;
    // Set again by hand: statics keep their values if the test is run more than once in one
    // process.
    loads = frees = 0;
    // Each load makes a new handle whatever the number or name, so equal handles prove that the
    // cache shared one.
    ThePictureCacheServices().Load = [](int16_t, ConstStringPtr) -> Handle {
        ++loads;
        return TbHandleNewZeroed(12);
    };
    ThePictureCacheServices().Free = [](Handle h) {
        ++frees;
        TbHandleDispose(h);
    };
    // Pascal strings: the first byte is the length, 4 for "Logo" and 5 for "Other".
    const uint8_t logo[] = { 4, 'L', 'o', 'g', 'o' }, other[] = { 5, 'O', 't', 'h', 'e', 'r' };
    // Pictures cached earlier in the same process may still be counted, so only the difference is
    // tested.
    const int32_t before = CachedPictCount();
    Handle a = GetCachedPict(12, logo), b = GetCachedPict(12, logo), c = GetCachedPict(12, other);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Three requests under one number but two names make two loads.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(CachedPictCount(), before + 2);
    // Both entries have the number 12, so it is the handle that tells which one is released.
    ReleaseCachedPict(12, c);
    EXPECT_EQ(frees, 1) << "a picture is freed with its last holder";
    // a and b are the same handle with two uses; this release leaves one, and the next one frees
    // the picture.
    ReleaseCachedPict(12, a);
    ReleaseCachedPict(12, b);
    EXPECT_EQ(frees, 2);
    EXPECT_EQ(CachedPictCount(), before);
    ThePictureCacheServices() = saved;
}

class ProgramIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file stays open for the whole test, since icons are loaded from it only when first
        // asked for.
        file_ = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        // A fatal failure here skips the test body, yet TearDown still runs; that is why it looks
        // at file_ before closing.
        ASSERT_NE(file_, kTbResNoFile) << "Res7Q.RSR is shipped";
        UseProgramByteOrder(file_);
        // Unused icons left by earlier tests are dropped, so the counts and loads seen here start
        // afresh.
        PurgeIconCache(0);
    }
    void TearDown() override
    {
        // Done while the file is still open, so that no unused icon taken from it stays in the
        // cache after the file is closed.
        PurgeIconCache(0);
        if (file_ != kTbResNoFile)
            TbResFileClose(file_);
    }
    int16_t file_ = kTbResNoFile;
};

TEST_F(ProgramIcons, TheExpandersAreShippedAndSharedThroughTheCache)
{
    for (int16_t id : { 138, 139, 140, 141 }) {
        TbColorIcon* icon = GetCachedIcon(id);
        ASSERT_NE(icon, nullptr) << "'cicn' " << id << " is shipped";
        int16_t w = 0, h = 0;
        TbIconGetSize(icon, &w, &h);
        EXPECT_EQ(w, 9);
        EXPECT_EQ(h, 9);
        {
            // The inner block ends the AIcon's life before the next count is read: 2 uses inside
            // it, 1 after it.
            appearance::AIcon same(id);
            EXPECT_TRUE(same.IsLoaded());
            EXPECT_EQ(TheIconList().Array().Find(id)->uses, 2) << "an AIcon holds one use while it lives";
        }
        EXPECT_EQ(TheIconList().Array().Find(id)->uses, 1);
        ReleaseCachedIcon(id, icon);
        // The icon list does not free at zero: after the last release the entry still has its
        // resource, and only a purge takes it away.
        EXPECT_NE(TheIconList().Array().Find(id)->resource, nullptr) << "an unused icon stays loaded";
    }
    // An id without a resource gives null, not an empty icon.
    EXPECT_EQ(GetCachedIcon(30999), nullptr);
}

TEST_F(ProgramIcons, TheListLayersStartHandsItsPurgeToTheMemoryShortagePath)
{
    StartLists();
    // Loaded and released at once, which leaves an icon with count 0, the only kind a purge can
    // free.
    ReleaseCachedIcon(138, GetCachedIcon(138));
    ASSERT_NE(TheIconList().Array().Find(138)->resource, nullptr);
    // Called through the service and not through PurgeIconCache, so a positive answer proves that
    // StartLists connected the two.
    EXPECT_GT(gCodeServices.ReleaseIconCache(0), 0);
    // The entry outlives its icon, so Find still answers one, now with a null resource.
    EXPECT_EQ(TheIconList().Array().Find(138)->resource, nullptr);
    int16_t w = 0, h = 0;
    TheAppearanceServices().GetItemIconSize(140, &w, &h);
    EXPECT_EQ(w, 9) << "the tabs' icons are the lists' item icons";
    EXPECT_EQ(h, 9);
    // This id is larger than 16 bits can hold and names no icon; the 9 left in w by the call
    // before is overwritten with 0.
    TheAppearanceServices().GetItemIconSize(0x30001, &w, &h);
    EXPECT_EQ(w, 0);
    StopLists();
    // StopLists takes the icon cache out of the service again.
    EXPECT_EQ(gCodeServices.ReleaseIconCache(0), 0) << "the least answer again";
}

} // namespace

namespace {

TEST_F(ProgramIcons, AnIconDrawsCentredEtchedLightenedOrAsItsMask)
{
    porttest::ScopedPort canvas(80, 40);
    appearance::AIcon check(131); // the checked box: grey frame, white inside, black check
    ASSERT_TRUE(check.IsLoaded());
    int16_t w = 0, h = 0;
    check.GetSize(&w, &h);
    ASSERT_EQ(w, 13);
    // The point counts from the icon's own top left, not from the port's.
    EXPECT_TRUE(check.HitsMask(TbPoint { 0, 0 }));
    // A point gives the vertical first: this is row 13, one past the last row, 12.
    EXPECT_FALSE(check.HitsMask(TbPoint { 13, 0 })) << "outside the icon";
    // Centring puts the icon at (20 - 13) / 2 = 3 on both axes. Lightening goes halfway to white:
    // black becomes 0x7F, 0x80 becomes 0xC0, and white stays as it is.
    struct Case {
        const char* name;
        std::function<bool(const TbRect&)> draw;
        int16_t x, y; // of the icon's top left within the 20 x 20 box at (0, 0)
        uint32_t frame, inside, mark; // pixels (0, 0), (3, 3) and (6, 6) of the icon
    } const cases[] = {
        { "plain", [&](const TbRect& r) { return check.Draw(r, false, false); }, 0, 0, 0x808080, 0xFFFFFF, 0x000000 },
        { "centred", [&](const TbRect& r) { return check.Draw(r, false, true); }, 3, 3, 0x808080, 0xFFFFFF, 0x000000 },
        { "lightened", [&](const TbRect& r) { return check.DrawTransformed(r, false, true); }, 0, 0, 0xC0C0C0, 0xFFFFFF,
            0x7F7F7F },
        { "mask", [&](const TbRect& r) { return check.DrawImageOrMask(r, false); }, 0, 0, 0x000000, 0x000000, 0x000000 },
        { "etched: grey above the middle is white", [&](const TbRect& r) { return check.Draw(r, true, false); }, 0, 0,
            0xFFFFFF, 0xFFFFFF, 0x404040 },
    };
    for (const Case& c : cases) {
        // Colours and ground are set anew for each case, so that nothing of the drawing before can
        // be read as this one's pixels.
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(canvas.port().portRect);
        ASSERT_TRUE(c.draw(TbRect { 0, 0, 20, 20 })) << c.name;
        EXPECT_EQ(canvas.at(c.x, c.y), c.frame) << c.name;
        EXPECT_EQ(canvas.at(c.x + 3, c.y + 3), c.inside) << c.name;
        EXPECT_EQ(canvas.at(c.x + 6, c.y + 6), c.mark) << c.name;
    }
    appearance::AIcon none(30999);
    EXPECT_FALSE(none.Draw(TbRect { 0, 0, 20, 20 }, false, false)) << "nothing without an icon";
}

// The padlocks are shipped: the framed icon shows the closed one for a set flag and the
// open one for a clear flag, centred in its rectangle.
TEST_F(ProgramIcons, TheFramedIconShowsTheClosedOrTheOpenPadlock)
{
    for (int16_t id : { 400, 401 }) {
        appearance::AIcon icon(id);
        ASSERT_TRUE(icon.IsLoaded()) << "'cicn' " << id << " is shipped";
        EXPECT_EQ(icon.Width(), 16);
        EXPECT_EQ(icon.Height(), 16);
    }
    static const uint8_t title[] = { 1, 'P' };
    // The rectangle runs top, left, bottom, right: the window is 100 high and 200 wide, with room
    // for the drawing below.
    TbWindow* w = TbWindowNew(TbRect { 50, 50, 150, 250 }, title, true, true, false, 0);
    ASSERT_NE(w, nullptr);
    // The framed icon is drawn into the current port, as its call names none.
    TbPortSetCurrent(&w->port);
    // Centring a 16 x 16 icon: across 10 + (60 - 16) / 2 = 32, down 10 + (40 - 16) / 2 = 22.
    const TbRect r { 10, 10, 50, 70 }; // the icon at (32, 22)
    std::string seen[2];
    // The first pass sets the flag and shows the closed lock; the second draws the open one over
    // it in the same place.
    for (int k = 0; k < 2; ++k) {
        DrawCentredFramedIcon(r, k == 0);
        // The body's middle is black with its white keyhole; the shackle's top row
        // shows where the lock is open.
        EXPECT_EQ(porttest::PortPixel(w->port, 32 + 3, 22 + 9), 0x000000u) << k;
        EXPECT_EQ(porttest::PortPixel(w->port, 32 + 7, 22 + 11), 0xFFFFFFu) << k;
        // Row 1 of the icon as text, one letter to a pixel, with X where it is middle grey.
        // Comparing the two strings needs no knowledge of either shape.
        for (int x = 0; x < 16; ++x)
            seen[k] += porttest::PortPixel(w->port, int16_t(32 + x), 22 + 1) == 0x808080u ? 'X' : '.';
    }
    EXPECT_NE(seen[0], seen[1]) << "closed and open differ";
    TbWindowDispose(w);
}

// An icon drawn in look colours: its pure greys take the colours of their parts (black,
// white, the dark greys), other colours stay; an icon copied into a port lands at the
// point given.
TEST_F(ProgramIcons, LookColoursReplaceAnIconsGreysAndACopyLandsWhereItIsSent)
{
    // Four different pure colours, so that a pixel tells which part it was given: red is looked
    // for on black, green on white and yellow on the dark grey.
    appearance::TheLookIconColoursSource() = [] {
        return appearance::LookIconColours { { 0xFFFF, 0, 0 }, { 0, 0xFFFF, 0 }, { 0, 0, 0xFFFF }, { 0xFFFF, 0xFFFF, 0 } };
    };
    static const uint8_t title[] = { 1, 'C' };
    TbWindow* w = TbWindowNew(TbRect { 50, 50, 150, 250 }, title, true, true, false, 0);
    ASSERT_NE(w, nullptr);
    TbPortSetCurrent(&w->port);
    appearance::AIcon lock(400);
    ASSERT_TRUE(lock.IsLoaded());
    // The rectangle is just the icon's size and lies at the origin, so port pixels and icon pixels
    // have the same coordinates.
    ASSERT_TRUE(lock.DrawInLookColours(TbRect { 0, 0, 16, 16 }, false));
    EXPECT_EQ(porttest::PortPixel(w->port, 3, 9), 0xFF0000u) << "black takes the black part's colour";
    EXPECT_EQ(porttest::PortPixel(w->port, 7, 11), 0x00FF00u) << "white the white part's";
    EXPECT_EQ(porttest::PortPixel(w->port, 4, 1), 0x808080u) << "a middle grey is no part's";
    appearance::AIcon box(130); // the classic check box: a dark grey inner edge
    ASSERT_TRUE(box.IsLoaded());
    ASSERT_TRUE(box.DrawInLookColours(TbRect { 20, 20, 40, 40 }, false));
    // The box is drawn from (20, 20), so this is pixel (1, 1) of the icon.
    EXPECT_EQ(porttest::PortPixel(w->port, 21, 21), 0xFFFF00u) << "dark grey takes the dark part's";
    // Taken out again, as the source is shared by the whole program.
    appearance::TheLookIconColoursSource() = nullptr;

    TbPort* before = TbPortCurrent();
    // The point is 60 down and 100 across, while PortPixel below takes the horizontal first.
    ASSERT_TRUE(lock.CopyImageTo(w->port, TbPoint { 60, 100 }, kTbSrcCopy));
    // The copy may draw into another port but must leave the current one as it found it.
    EXPECT_EQ(TbPortCurrent(), before);
    EXPECT_EQ(porttest::PortPixel(w->port, 100 + 3, 60 + 9), 0x000000u);
    EXPECT_EQ(porttest::PortPixel(w->port, 100 + 7, 60 + 11), 0xFFFFFFu);
    // An AIcon without its resource can still be used: each drawing call answers false.
    appearance::AIcon none(31999);
    EXPECT_FALSE(none.CopyImageTo(w->port, TbPoint { 0, 0 }, kTbSrcCopy));
    EXPECT_FALSE(none.DrawInLookColours(TbRect { 0, 0, 16, 16 }, false));
    TbWindowDispose(w);
}

} // namespace
