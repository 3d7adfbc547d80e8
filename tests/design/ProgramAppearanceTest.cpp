// The looks after the program's real start (main's layers, "7q --new"): the system
// colours hold the host's table and the current look crosses 32-bit fields as an id;
// the layer's release retires the id.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "forms/appearance/AppearanceStart.h"
#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/VI_Handler.h"
#include "host/SystemColors.h"

#include "app/ProgramMain.h"

namespace {

using namespace dbrun;
using ProgramAppearanceTest = DatabaseRunFixture;

bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST_F(ProgramAppearanceTest, TheStartFillsTheSystemColoursAndGivesTheLookAnId)
{
    newDatabase = true;
    appearance::TheSystemColors() = appearance::SystemColors {};
    bool faceFilled = false, highlightFilled = false;
    uint32_t id = 0;
    appearance::VI_Handler* resolved = nullptr;
    appearance::VI_Handler* current = nullptr;
    Run(
        [&] {
            const appearance::SystemColors& s = appearance::TheSystemColors();
            faceFilled = Same(s.buttonFace, appearance::ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
            highlightFilled = Same(s.highlight, appearance::ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)));
            current = appearance::CurrentLook();
            id = appearance::LookId(current);
            resolved = appearance::LookFromId(id);
        },
        ProgramLayers());
    ASSERT_TRUE(gOpenSeen);
    EXPECT_TRUE(faceFilled);
    EXPECT_TRUE(highlightFilled);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(resolved, current);
    EXPECT_EQ(appearance::LookFromId(id), nullptr) << "the layer's release retired the id";
    EXPECT_EQ(appearance::LookFromId(id ^ 0x08000000u), nullptr) << "an id of another kind is refused";
}

} // namespace
