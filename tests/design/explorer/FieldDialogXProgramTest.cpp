// The field dialog the way a designer meets it: the built 7q on an X server with the
// demo database, Design > Structure, a double click on the first field row of a
// table's box, "Mandatory" and "Indexed" clicked in the dialog and OK pressed. The next
// process finds the field mandatory and indexed, and the records stored before keep
// their values.
#include "tests/app/XDialogs.h"
#include "tests/app/XProgram.h"
#include "tests/app/XWindowShots.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "host/SystemColors.h"
#include "language/runtime/FieldConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using namespace xdialogs;

// The dialog's objects from the top left of its title strip (the form's places below
// a strip of 19 pixels).
constexpr int kStrip = 19;
constexpr int kMandatoryX = 24, kMandatoryY = 89 + kStrip;
constexpr int kIndexedX = 24, kIndexedY = 155 + kStrip;
constexpr int kOkX = 359, kOkY = 376 + kStrip;

class FieldDialogXProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

// The first field of table 1 and of each record, as a process finds them.
void ReportFirstField(const std::string& tag)
{
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(1)->fieldArray, 1);
    testsupport::ChildReport(tag + " flags", int64_t(d ? storedbytes::Get<uint16_t>(d + kFdFlags) : -1));
    std::string values;
    for (int32_t r = 0; r < 3; ++r) {
        FieldValue value;
        if (GotoRecord(r, 1))
            ConvertFieldValue(1, TableState(1).image, 1, value);
        UnloadRecord(1);
        values += std::string(reinterpret_cast<const char*>(value.alpha + 1), value.alpha[0]) + ";";
    }
    testsupport::ChildReport(tag + " values", values);
}

TEST_F(FieldDialogXProgramTest, ADoubleClickedFieldRowsDialogStoresItsAttributeAndIndex)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess([] { ReportFirstField("before"); }, ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    const int64_t before = made.Int("before flags");
    ASSERT_EQ(before & kFieldFlagIndexed, 0) << "the demo's first field starts without an index";
    ASSERT_EQ(before & kFieldFlagMandatoryEntry, 0);
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    // Design > Structure.
    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Down Return")) << "the Design menu did not open";
    // The boxes' title bands are drawn in the inactive caption colour: the top-most band
    // of some width and height is a box's.
    const uint32_t band = gdi::GetSysColor(gdi::COLOR_INACTIVECAPTION) & 0xFFFFFF;
    int left = -1, bottom = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        const xshots::Shot shot = x.Shot();
        for (int y = 60; y < shot.Height() && left < 0; ++y)
            for (int h = 0; h + 40 < shot.Width(); ++h) {
                int run = 0;
                while (run < 40 && (shot.At(h + run, y) & 0xFFFFFF) == band)
                    ++run;
                if (run == 40) {
                    // A band some rows high (a button's shadow line is one row).
                    int end = y;
                    for (int c = h; c < h + 40; ++c) {
                        int e = y;
                        while (e < shot.Height() && (shot.At(c, e) & 0xFFFFFF) == band)
                            ++e;
                        end = std::max(end, e);
                    }
                    if (end - y >= 8) {
                        left = h;
                        bottom = end;
                        break;
                    }
                }
                h += run;
            }
        return left >= 0;
    }, 60)) << "no table box in the structure window: " << x.Errors();

    // A double click on the first field row below the title band.
    const int rowX = left + 12, rowY = bottom + 6;
    std::pair<int, int> at { -1, -1 };
    ASSERT_EQ(0, std::system(("xdotool mousemove --window " + x.Window() + " " + std::to_string(rowX) + " "
                              + std::to_string(rowY) + " click --repeat 2 --delay 60 1")
                                 .c_str()));
    ASSERT_TRUE(programrun::WaitFor([&] { return (at = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the field dialog did not open at " << rowX << "," << rowY << ": " << x.Errors();
    const auto [h, v] = at;
    auto area = [&](int l, int t, int r, int b) { return Area(x, h + l, v + t, h + r, v + b); };
    auto settle = [&] {
        std::vector<uint32_t> was = area(0, 20, 420, 400);
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = area(0, 20, 420, 400);
            const bool settled = now == was;
            was = now;
            return settled;
        }, 60);
    };
    // A check box clicked until its box shows the change (a click while the window is
    // still being activated is dropped).
    auto tick = [&](int bx, int by) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::vector<uint32_t> box = area(bx - 8, by - 8, bx + 8, by + 8);
            if (!settle() || !x.Click(h + bx, v + by))
                return false;
            if (programrun::WaitFor([&] { return area(bx - 8, by - 8, bx + 8, by + 8) != box; }, attempt < 2 ? 15 : 60))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(tick(kMandatoryX, kMandatoryY)) << "Mandatory did not take the click";
    ASSERT_TRUE(tick(kIndexedX, kIndexedY)) << "Indexed did not take the click";
    ASSERT_TRUE(settle());
    ASSERT_TRUE(x.Click(h + kOkX, v + kOkY));
    EXPECT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()).first < 0; }, 60)) << "the dialog stayed";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess([] { ReportFirstField("after"); }, ProgramLayers());
    const int64_t after = next.Int("after flags");
    EXPECT_NE(after & kFieldFlagIndexed, 0) << "indexed";
    EXPECT_NE(after & kFieldFlagMandatoryEntry, 0) << "mandatory";
    EXPECT_EQ(after & ~(kFieldFlagIndexed | kFieldFlagMandatoryEntry | 0x0200), before & ~0x0200) << "nothing else";
    EXPECT_EQ(next.Text("after values"), made.Text("before values"));
    EXPECT_NE(made.Text("before values"), ";;;");
}

} // namespace
