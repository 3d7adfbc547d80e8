// The look manager on fake 'Look' resources: the defaults by item 2 and 3 and the
// Windows flag, the current look after SelectLook and LoadLookSettings, the look
// numbers the entries carry and the classic look in entry 6 without a theme.
#include "tests/forms/appearance/AppearanceFixture.h"

#include "forms/appearance/VI_Handler_2000.h"
#include "forms/appearance/VI_Handler_XP.h"
#include "forms/appearance/VI_Manager.h"
#include "tests/support/RecordingPort.h"
#include "host/SystemColors.h"
#include "toolbox/Ports.h"

#include <map>
#include <optional>

using namespace appearance;
using namespace formtest;

namespace {

struct FakeStructure {
    bool open = true;
    std::map<int16_t, int16_t> items; // 'Look' id -> byte (missing: absent)
    bool windows = true;
    LookSettingsSource Source()
    {
        LookSettingsSource s;
        s.structureOpen = [this] { return open; };
        s.readItem = [this](int16_t id) -> int16_t {
            auto it = items.find(id);
            return it == items.end() || it->second == 255 ? int16_t(-1) : it->second;
        };
        s.madeOnWindows = [this] { return windows; };
        return s;
    }
};

int32_t EntryOf(const VI_Manager& m, VI_Handler* h)
{
    for (int32_t i = 1; i <= 7; ++i)
        if (m.looks[i] == h)
            return i;
    return 0;
}

using LookManagerTest = formtest::AppearanceFixture;

TEST_F(LookManagerTest, DefaultLooksComeFromTheLookResource)
{
    struct Case {
        const char* name;
        bool open;
        std::optional<int16_t> item2, item3;
        bool windows;
        int16_t defaultLook, secondLook;
    } cases[] = {
        { "no structure", false, 2, 2, true, 6, 6 },
        { "no 'Look' resource", true, {}, {}, true, 6, 6 },
        { "item 2 holds 255", true, 255, 255, true, 6, 6 },
        { "item 2 holds 2", true, 2, 4, true, 2, 4 },
        { "item 3 missing, made on Windows", true, 3, {}, true, 3, 6 },
        { "item 3 missing, made elsewhere", true, 3, {}, false, 3, 1 },
        { "a byte outside the table", true, 9, 0, true, 6, 6 },
    };
    for (const Case& c : cases) {
        FakeStructure s;
        s.open = c.open;
        s.windows = c.windows;
        if (c.item2)
            s.items[2] = *c.item2;
        if (c.item3)
            s.items[3] = *c.item3;
        VI_Manager m(s.Source());
        EXPECT_EQ(m.defaultLook, c.defaultLook) << c.name;
        EXPECT_EQ(m.secondDefaultLook, c.secondLook) << c.name;
        EXPECT_EQ(EntryOf(m, m.currentLook), c.defaultLook) << c.name << ": the current look is the default";
        EXPECT_EQ(m.GetDefaultLook(-1), c.defaultLook) << c.name;
        EXPECT_EQ(m.GetDefaultLook(4), c.secondLook) << c.name;
        EXPECT_EQ(m.GetDefaultLook(7), 5) << c.name;
    }
}

TEST_F(LookManagerTest, SelectLookAndTheDatabaseSetting)
{
    FakeStructure s;
    s.items[2] = 2;
    VI_Manager m(s.Source());
    ASSERT_EQ(EntryOf(m, m.currentLook), 2);
    m.SelectLook(3);
    EXPECT_EQ(EntryOf(m, m.currentLook), 3);
    m.SelectLook(0);
    EXPECT_EQ(EntryOf(m, m.currentLook), 2) << "0 selects the default look";
    m.SelectLook(7);
    m.SelectLook(-1);
    EXPECT_EQ(EntryOf(m, m.currentLook), 2) << "-1 selects the default look";
    // The database's setting holds over a reload; a changed structure default shows.
    m.SelectLook(4);
    s.items[2] = 3;
    m.LoadLookSettings();
    EXPECT_EQ(EntryOf(m, m.currentLook), 4);
    m.SelectLook(0);
    m.LoadLookSettings();
    EXPECT_EQ(EntryOf(m, m.currentLook), 3);
    // An out-of-range number falls back to the default, never to a null look.
    m.SelectLook(42);
    EXPECT_EQ(EntryOf(m, m.currentLook), 3);
    EXPECT_EQ(m.GetHandler(0), m.looks[3]);
    EXPECT_EQ(m.GetHandler(8), nullptr);
}

TEST_F(LookManagerTest, EntriesCarryTheirLookNumbersAndTheGlobalManagerDrawsTheCurrentLook)
{
    ASSERT_EQ(TheLookManager(), nullptr);
    EXPECT_EQ(GetLookNumber(nullptr), 6) << "without a manager the base look draws";
    CreateLookManager();
    VI_Manager* m = TheLookManager();
    ASSERT_NE(m, nullptr);
    const int16_t numbers[8] = { 0, 1, 2, 3, 4, 4, 3, 1 };
    for (int32_t i = 1; i <= 7; ++i) {
        ASSERT_NE(m->looks[i], nullptr) << i;
        EXPECT_EQ(GetLookNumber(m->looks[i]), numbers[i]) << "entry " << i;
    }
    EXPECT_NE(m->looks[4], m->looks[5]) << "the two Platinum entries are separate instances";
    EXPECT_EQ(m->standardLook, m->looks[6]);
    EXPECT_EQ(m->applicationLook, m->looks[6]);
    EXPECT_NE(dynamic_cast<VI_Handler_2000*>(m->looks[6]), nullptr);
    EXPECT_EQ(dynamic_cast<VI_Handler_XP*>(m->looks[6]), nullptr) << "no theme at creation: the classic look";
    EXPECT_FALSE(IsXPThemeActive());
    SelectLook(3);
    EXPECT_EQ(CurrentLook(), m->looks[3]);
    EXPECT_EQ(GetLookNumber(reinterpret_cast<VI_Handler*>(intptr_t(-1))), m->defaultLook);
    DestroyLookManager();
    EXPECT_EQ(TheLookManager(), nullptr);
}

TEST_F(LookManagerTest, LookColoursFollowTheNumberTheLookCarries)
{
    RecordingPort rec(8, 8);
    rec.MakeCurrent();
    const RGBColor mark { 1, 2, 3 };
    RGBColor rgb = mark;
    // Without a manager the current (base) look resolves and the look's own codes stay.
    VI_Handler::ResolveColorForLook(-3, &rgb, 3);
    EXPECT_TRUE(SameColor(rgb, mark));

    CreateLookManager();
    VI_Manager* m = TheLookManager();
    ASSERT_NE(m, nullptr);
    // Code 17 differs between the Windows (3) and Mac (1) framework handlers; the
    // printing entry 7 carries number 1, the classic entry 6 number 3.
    ASSERT_NE(GetLookHandler(1)->GetColor(17), GetLookHandler(3)->GetColor(17));
    struct Case {
        VI_Handler* look;
        int32_t frameworkLook;
    } cases[] = { { m->looks[7], 1 }, { m->looks[6], 3 }, { m->looks[2], 2 }, { m->looks[5], 4 } };
    for (const Case& c : cases) {
        const RGBColor want = VI_Handler::FrameworkColor(c.frameworkLook, 17);
        SetLookForeColor(17, c.look);
        SetLookBackColor(17, c.look);
        RGBColor f, b;
        TbForeColorGet(&f);
        TbBackColorGet(&b);
        EXPECT_TRUE(SameColor(f, want)) << "look " << c.frameworkLook;
        EXPECT_TRUE(SameColor(b, want)) << "look " << c.frameworkLook;
    }
    SelectLook(1);
    SetLookForeColor(17, nullptr);
    RGBColor f;
    TbForeColorGet(&f);
    EXPECT_TRUE(SameColor(f, VI_Handler::FrameworkColor(1, 17))) << "null: the current look";

    // -3 is the 2000 look's shadow and the Mac OS look's middle grey; a base look
    // leaves the colour as set.
    rgb = mark;
    VI_Handler::ResolveColorForLook(-3, &rgb, 3);
    EXPECT_TRUE(SameColor(rgb, TheSystemColors().buttonShadow));
    rgb = mark;
    VI_Handler::ResolveColorForLook(-3, &rgb, 1);
    EXPECT_TRUE(SameColor(rgb, RGBColor { 0x7FFF, 0x7FFF, 0x7FFF }));
    delete m->looks[1];
    m->looks[1] = new VI_Handler(1);
    SelectLook(1);
    rgb = mark;
    VI_Handler::ResolveColorForLook(-3, &rgb, 1);
    EXPECT_TRUE(SameColor(rgb, mark));
    // 0 and -1 are the default look (6 here, the classic 2000 look).
    for (int32_t n : { 0, -1 }) {
        rgb = mark;
        VI_Handler::ResolveColorForLook(-3, &rgb, n);
        EXPECT_TRUE(SameColor(rgb, TheSystemColors().buttonShadow)) << n;
    }
    // An empty entry falls back to the current look (entry 1, the base).
    delete m->looks[3];
    m->looks[3] = nullptr;
    rgb = mark;
    VI_Handler::ResolveColorForLook(-3, &rgb, 3);
    EXPECT_TRUE(SameColor(rgb, mark));
    VI_Handler::ResolveColorForLook(0x00FF8000, &rgb, 3);
    EXPECT_TRUE(SameColor(rgb, RGBColor { 0xFFFF, 0x8080, 0 }));
    DestroyLookManager();
}

} // namespace
