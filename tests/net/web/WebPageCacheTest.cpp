// The web page cache: usage figures, lookup by name without regard to case, the
// hit-ordered list with its halving, pinned entries that outlive a purge, and its
// filling: what fits, what goes to make room, and a new capacity.
#include "net/web/WebPageCache.h"
#include "net/web/WebSettings.h"
#include "net/web/WebStart.h"
#include "support/services/WebServices.h"

#include "toolbox/Memory.h"

#include "tests/net/web/WebFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

WebFileRecord File(const std::string& name, int32_t folder = 7, uint32_t value = 0)
{
    WebFileRecord f;
    f.volume = -1;
    f.folder = folder;
    f.name[0] = uint8_t(name.size());
    std::memcpy(f.name + 1, name.data(), name.size());
    f.value = value;
    return f;
}

std::string NameAt(int32_t n)
{
    Str255 name = {};
    int32_t hits = 0;
    if (!GetWebCacheEntry(n, name, &hits))
        return "";
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

class WebPageCacheTest : public webtest::WebFixture {
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        InstallWebServer();
        ClearWebCache(&TheWebCache());
    }
    void TearDown() override
    {
        ClearWebCache(&TheWebCache());
        WebFixture::TearDown();
    }
    void Hit(const std::string& name, int times)
    {
        for (int i = 0; i < times; ++i) {
            WebFileRecord f = File(name);
            Handle h = LookupWebCache(&f);
            ASSERT_NE(h, nullptr) << name;
            TbHandleDispose(h);
        }
    }
};

TEST_F(WebPageCacheTest, UsageFollowsTheCapacityAndTheSettings)
{
    struct Case {
        int32_t capacity, used, percent, count;
    } cases[] = {
        { 2048, 1024, 50, 3 },
        { 0, 1024, 0, 0 },
        { 512, 2048, 200, 0 }, // below a kilobyte only the result tells
    };
    for (const Case& c : cases) {
        WebCacheRecord& r = TheWebCache();
        r.capacity = c.capacity;
        r.used = c.used;
        r.count = 3;
        int32_t count = -1, percent = -1;
        EXPECT_EQ(GetWebCacheUsage(&count, &percent), c.percent) << c.capacity;
        EXPECT_EQ(count, c.count) << c.capacity;
        EXPECT_EQ(percent, c.capacity < 1024 ? 0 : c.percent) << c.capacity;
        r.used = r.count = 0;
    }
    // 'wpgo' off: the cache is off whatever 'wpgc' holds.
    TheWebSettings().pageCacheSize = 100000;
    TheWebSettings().pageCacheOn = 0;
    ResetWebCache();
    EXPECT_EQ(TheWebCache().capacity, 0);
    TheWebSettings().pageCacheOn = 1;
    ResetWebCache();
    EXPECT_EQ(TheWebCache().capacity, 100000);
    EXPECT_EQ(WebCacheEntrySize(1), 292);
}

TEST_F(WebPageCacheTest, ANameDifferingOnlyInCaseIsFoundInItsFolderOnly)
{
    const std::string page = "<html>caf\x8E</html>";
    ASSERT_NE(InsertWebCacheEntry(File("Index.HTML", 7, 99), page.data(), int32_t(page.size())), nullptr);
    WebFileRecord asked = File("index.html");
    Handle h = LookupWebCache(&asked);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, size_t(TbHandleGetSize(h))), page);
    TbHandleDispose(h);
    // The stored description comes back.
    EXPECT_EQ(asked.value, 99u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(asked.name + 1), asked.name[0]), "Index.HTML");
    WebFileRecord other = File("index.html", 8);
    EXPECT_EQ(LookupWebCache(&other), nullptr);
    WebFileRecord longer = File("index.html5");
    EXPECT_EQ(LookupWebCache(&longer), nullptr);
    // An accent is not a case.
    ASSERT_NE(InsertWebCacheEntry(File("caf\x8E"), "x", 1), nullptr);
    WebFileRecord plain = File("cafe");
    EXPECT_EQ(LookupWebCache(&plain), nullptr);
    WebFileRecord upper = File("CAF\x83");
    Handle u = LookupWebCache(&upper);
    EXPECT_NE(u, nullptr);
    if (u)
        TbHandleDispose(u);
}

TEST_F(WebPageCacheTest, HitsOrderTheListAndHalveNearTheLimit)
{
    for (const char* name : { "a", "b", "c" })
        ASSERT_NE(InsertWebCacheEntry(File(name), name, 1), nullptr);
    Hit("b", 1);
    Hit("c", 3);
    EXPECT_EQ(NameAt(1), "c");
    EXPECT_EQ(NameAt(2), "b");
    EXPECT_EQ(NameAt(3), "a");
    // Equal counts: the one found first stays in front.
    Hit("a", 1);
    EXPECT_EQ(NameAt(2), "b");
    EXPECT_EQ(NameAt(3), "a");
    Hit("a", 1);
    EXPECT_EQ(NameAt(2), "a");
    // Past the limit every count is halved.
    TheWebCache().first->hits = kWebCacheHitLimit;
    Hit("c", 1);
    int32_t hits = 0;
    Str255 name = {};
    ASSERT_TRUE(GetWebCacheEntry(1, name, &hits));
    EXPECT_EQ(uint32_t(hits), (kWebCacheHitLimit + 1) / 2);
    ASSERT_TRUE(GetWebCacheEntry(2, name, &hits));
    EXPECT_EQ(hits, 1); // "a" had 2
    EXPECT_FALSE(GetWebCacheEntry(4, name, &hits));
}

TEST_F(WebPageCacheTest, APinnedEntryOutlivesThePurgeUntilItIsUnpinned)
{
    const std::string page(5000, 'p');
    ASSERT_NE(InsertWebCacheEntry(File("big.gif"), page.data(), int32_t(page.size())), nullptr);
    ASSERT_NE(InsertWebCacheEntry(File("small.gif"), "s", 1), nullptr);
    WebFileRecord f = File("BIG.gif");
    const uint8_t* data = nullptr;
    int32_t length = 0;
    WebCacheEntry* pin = nullptr;
    EXPECT_EQ(LookupWebCache(&f, &data, &length, &pin), nullptr);
    ASSERT_NE(pin, nullptr);
    ASSERT_EQ(length, 5000);
    // The memory-shortage hook, as the memory manager calls it.
    EXPECT_EQ(gWebServices.ReleaseWebCache(), 0);
    EXPECT_EQ(TheWebCache().count, 0);
    EXPECT_EQ(TheWebCache().used, 0);
    EXPECT_EQ(TheWebCache().first, nullptr);
    // The bytes being sent are still there (ASan would see a freed block).
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)), page);
    UnpinWebCacheEntry(pin);
    WebFileRecord again = File("big.gif");
    EXPECT_EQ(LookupWebCache(&again), nullptr);
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int32_t n = 1; !NameAt(n).empty(); ++n)
        names.push_back(NameAt(n));
    return names;
}

TEST_F(WebPageCacheTest, FillingKeepsWhatFitsAndEvictsTheLeastFoundFirst)
{
    WebCacheRecord& r = TheWebCache();
    const std::string kilobyte(1024, 'k');
    // Off: nothing is ever added.
    r.capacity = 0;
    AddWebCacheEntry(File("a.gif"), kilobyte.data(), 1024);
    EXPECT_EQ(r.count, 0);

    // Room for three entries of a kilobyte (1,316 bytes each).
    r.capacity = 3 * WebCacheEntrySize(1024) + 100;
    for (const char* name : { "a.gif", "b.gif", "c.gif" })
        AddWebCacheEntry(File(name), kilobyte.data(), 1024);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.used, 3 * WebCacheEntrySize(1024));
    Hit("a.gif", 3);
    Hit("c.gif", 1);
    EXPECT_EQ(Names(), (std::vector<std::string> { "a.gif", "c.gif", "b.gif" }));

    // Adding a cached file again keeps its count and puts it last.
    AddWebCacheEntry(File("a.gif", 7, 2), "new", 3);
    EXPECT_EQ(Names(), (std::vector<std::string> { "c.gif", "b.gif", "a.gif" }));
    int32_t hits = 0;
    Str255 name = {};
    ASSERT_TRUE(GetWebCacheEntry(3, name, &hits));
    EXPECT_EQ(hits, 4);
    WebFileRecord a = File("a.gif");
    Handle h = LookupWebCache(&a);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, size_t(TbHandleGetSize(h))), "new");
    EXPECT_EQ(a.value, 2u);
    TbHandleDispose(h);

    // A file bigger than the whole capacity is not added and evicts nothing.
    const std::string huge(size_t(r.capacity), 'h');
    AddWebCacheEntry(File("huge.gif"), huge.data(), int32_t(huge.size()));
    EXPECT_EQ(r.count, 3);

    // A new file that needs room: entries go from the end of the list (the lookup
    // above moved "a.gif" to the front) until it fits.
    AddWebCacheEntry(File("d.gif"), kilobyte.data(), 1024);
    EXPECT_EQ(Names(), (std::vector<std::string> { "a.gif", "c.gif", "d.gif" }));
    EXPECT_LE(r.used, r.capacity);
}

TEST_F(WebPageCacheTest, ANewCapacityEvictsWhatNoLongerFitsAndOffKeepsNothing)
{
    WebCacheRecord& r = TheWebCache();
    const std::string kilobyte(1024, 'k');
    WebSettings& s = TheWebSettings();
    s.pageCacheOn = 1;
    s.pageCacheSize = 10 * WebCacheEntrySize(1024);
    ApplyWebCacheCapacity();
    EXPECT_EQ(r.capacity, s.pageCacheSize);
    for (const char* name : { "a", "b", "c", "d" })
        AddWebCacheEntry(File(name), kilobyte.data(), 1024);
    Hit("d", 3);
    Hit("b", 2);
    Hit("a", 1);
    // Lowered to room for two: the least found go first.
    s.pageCacheSize = 2 * WebCacheEntrySize(1024) + 300;
    ApplyWebCacheCapacity();
    EXPECT_EQ(Names(), (std::vector<std::string> { "d", "b" }));
    EXPECT_LE(r.used, r.capacity);
    // 'wpgo' off: the cache is empty, and a lookup finds nothing any more.
    s.pageCacheOn = 0;
    ApplyWebCacheCapacity();
    EXPECT_EQ(r.capacity, 0);
    EXPECT_EQ(r.count, 0);
    WebFileRecord d = File("d");
    EXPECT_EQ(LookupWebCache(&d), nullptr);
}

} // namespace
