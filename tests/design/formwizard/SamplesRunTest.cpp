// The wizard's samples in a real run: the shipped samples, style sets, families and
// actions, the structure's sample index (written to the structure file, read by the
// next run), the form areas and the style choice.
#include "tests/design/formwizard/WizardFixture.h"

#include "app/ProgramMain.h"
#include "design/formwizard/WizardData.h"
#include "plugins/gateway/PluginApi.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Memory.h"
#include "toolbox/PrintRecord.h"

#include <gtest/gtest.h>

namespace {

using namespace wizardtest;

class SamplesRunTest : public WizardFixture {};

TEST_F(SamplesRunTest, TheProgramShipsTheWizardsSamplesStylesFamiliesAndActions)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFGSampleManager& manager = GetSampleManager();
        for (int16_t kind = 1; kind <= 4; ++kind) {
            int16_t number = 0;
            std::string name;
            ASSERT_TRUE(manager.GetSampleInfo(kind, 1, &number, &name)) << "kind " << kind;
            EXPECT_EQ(LastUsedSample(kind), number) << "kind " << kind;
            AFieldGroupArray groups = LooseFields({ 1 });
            LayoutEditor editor;
            EXPECT_NE(nullptr, OpenSample(kind, number, 1, &groups, &editor, nullptr)) << "kind " << kind;
        }
        std::unique_ptr<AStyleSet> styles = LoadStyleSet(1);
        ASSERT_NE(nullptr, styles);
        EXPECT_TRUE(styles->HasStyle(1012));
        std::unique_ptr<AButtonFamily> family = LoadButtonFamily(styles.get(), 1);
        ASSERT_NE(nullptr, family);
        EXPECT_EQ("Text buttons", family->Name());
        EXPECT_EQ(1, FindButtonFamilyByName("Text buttons"));
        EXPECT_EQ("Accept", family->GetButtonName(1));
        EXPECT_EQ("Accept", GetActionLabel(1));
        ASSERT_NE(nullptr, FindAction(1006));
        EXPECT_EQ(nullptr, LoadButtonFamily(styles.get(), 0));
        EXPECT_EQ(nullptr, LoadButtonFamily(styles.get(), 999));
        // The screen sizes and style types of the dialogs.
        EXPECT_EQ(4u, manager.ScreenSizeNames().size());
        const auto types = manager.StyleTypes(2);
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(3, types[0].second) << "the field style of a screen list";
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(SamplesRunTest, AStructuresFamilyWithoutANameIsNamedByItsNumber)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // The program's family stored in the structure, where resources carry no name.
        std::string name;
        Handle data = ProgramResourceCopy(kButtonFamilyType, 1, &name);
        ASSERT_NE(nullptr, data);
        CallWithStructureResFile([&] { ASSERT_EQ(noErr, PseudoAddResource(data, kButtonFamilyType, 7)); });
        std::unique_ptr<AButtonFamily> family = LoadButtonFamily(nullptr, -7);
        ASSERT_NE(nullptr, family);
        EXPECT_EQ("Button Family -7", family->Name());
        EXPECT_EQ(-7, family->Number()) << "the number it was loaded under";
        EXPECT_EQ("Accept", family->GetButtonName(1));
        // A family of another version is refused.
        Handle other = ProgramResourceCopy(kButtonFamilyType, 1, &name);
        Write16(reinterpret_cast<uint8_t*>(*other), 2);
        CallWithStructureResFile([&] { ASSERT_EQ(noErr, PseudoAddResource(other, kButtonFamilyType, 8)); });
        EXPECT_EQ(nullptr, LoadButtonFamily(nullptr, -8));
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(SamplesRunTest, TheStructuresSampleIndexIsMadeByItsFirstSampleAndKeptInTheFile)
{
    testsupport::ChildOutcome first = RunInNewProcess([] {
        AFGSampleManager& manager = GetSampleManager();
        EXPECT_FALSE(manager.ReloadIndex(true)) << "a new structure has no index";
        // A saved sample: its settings, its own style set and an index entry.
        AFieldGroupArray groups = LooseFields({ 1, 4 });
        LayoutEditor editor;
        std::unique_ptr<AFormSample> sample = OpenSample(2, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, sample);
        const int16_t saved = sample->SaveAsNewSample("My list");
        EXPECT_LT(saved, 0);
        testsupport::ChildReport("saved", int64_t(saved));
        EXPECT_TRUE(manager.ReloadIndex(true));
        EXPECT_EQ(1, manager.IndexCount());
        // Removing a built-in sample does nothing.
        manager.RemoveSample(2, 861);
        EXPECT_EQ(1, manager.IndexCount());
        int16_t number = 0;
        std::string name;
        EXPECT_TRUE(manager.GetSampleInfo(2, 1, &number, &name));
        EXPECT_EQ(861, number);
    });
    ASSERT_EQ(0, first.Int("code"));
    const int16_t saved = int16_t(first.Int("saved"));

    testsupport::ChildOutcome second = RunInNewProcess([saved] {
        AFGSampleManager& manager = GetSampleManager();
        // After the built-in list sample comes the structure's.
        int16_t number = 0;
        std::string name;
        ASSERT_TRUE(manager.GetSampleInfo(2, 2, &number, &name));
        EXPECT_EQ(saved, number);
        EXPECT_EQ("My list", name);
        EXPECT_FALSE(manager.GetSampleInfo(2, 3, &number, &name));
        EXPECT_FALSE(manager.GetSampleInfo(1, 2, &number, &name)) << "the entry is of kind 2 only";
        AFieldGroupArray groups = LooseFields({ 1 });
        LayoutEditor editor;
        std::unique_ptr<AFormSample> sample = OpenSample(2, saved, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, sample);
        EXPECT_FALSE(sample->BuiltIn());
        EXPECT_LT(sample->Styles()->Number(), 0) << "the sample's own style set in the structure";
        // A sample whose resource went is taken out of the index when it is asked for.
        {
            StructureFileScope scope;
            ASSERT_EQ(noErr, PseudoRemoveResourceByID(SampleResourceType(2), int16_t(-saved), true));
        }
        EXPECT_EQ(nullptr, OpenSample(2, saved, 1, &groups, &editor, nullptr));
        manager.ReloadIndex(true);
        EXPECT_EQ(0, manager.IndexCount());
    });
    EXPECT_EQ(0, second.Int("code"));
}

TEST_F(SamplesRunTest, FormAreasFollowTheSamplesSizeTheScreenOrThePrinter)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        auto* screen = static_cast<AFormSamplePageScreen*>(page.get());
        TbRect area {};
        // Without a size: the screen's (at most 1024 x 768) made usable.
        screen->GetFormArea(&area);
        int16_t w = 1024, h = 768;
        int16_t sw = 0, sh = 0;
        FullScreenSize(&sw, &sh);
        if (sw <= 1024 && sh <= 768)
            w = sw, h = sh;
        FitToUsableScreen(&w, &h);
        EXPECT_EQ(w, W(area));
        EXPECT_EQ(h, H(area));
        // A given size, at least 250 wide.
        screen->SetSetting(12, 200);
        screen->SetSetting(14, 300);
        screen->GetFormArea(&area);
        EXPECT_EQ(250, W(area));
        EXPECT_EQ(300, H(area));
        // A list for the screen: a size only with option 6, strict with option 7.
        auto list = OpenSample(2, 861, 1, &groups, &editor, nullptr);
        auto* screenList = static_cast<AFormSampleListScreen*>(list.get());
        int16_t width = -1, height = -1;
        bool strict = true;
        screenList->GetFormArea(&width, &height, &strict);
        EXPECT_EQ(0, width);
        EXPECT_FALSE(strict);
        screenList->SetOptions(uint16_t(screenList->Options() | kOptKeepSize | kOptStrictWidth));
        screenList->SetSetting(12, 640);
        screenList->GetFormArea(&width, &height, &strict);
        EXPECT_EQ(640, width);
        EXPECT_TRUE(strict);
        // A printer page without a printer record is 1000 x 1000; with one, its page.
        auto print = OpenSample(3, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, print);
        auto* page3 = static_cast<AFormSamplePagePrint*>(print.get());
        page3->GetFormArea(&area);
        if (Handle record = page3->PrintRecordHandle()) {
            EXPECT_GT(W(area), 10);
            // The page setup goes into the settings, where a saved sample keeps it.
            page3->StorePrintSettings();
            EXPECT_EQ(0, std::memcmp(*record, *print->Settings() + 12, kPrintRecordSize));
        } else {
            EXPECT_EQ(1000, W(area));
            EXPECT_EQ(1000, H(area));
        }
        // The title with dynamic names.
        screenList->SetOptions(uint16_t(screenList->Options() | kOptDynamicNames));
        EXPECT_EQ("<?[1]>", screenList->GetTableTitle());
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(SamplesRunTest, FieldStylesAreChosenByTypeAndAttributesAmongThoseTheSetHolds)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        int16_t field = 0, label = 0;
        // The shipped set holds 23 (fields shown only) but not 35 (booleans).
        page->GetStyles(0, 6, &field, &label);
        EXPECT_EQ(1, field);
        EXPECT_EQ(2, label);
        page->GetStyles(0, 1, &field, &label);
        EXPECT_EQ(1, field);
        // A field that may not be entered takes the variant the set has.
        TableEntry* entry = TableEntryOf(1);
        uint8_t* d = FieldDescriptorAt(entry->fieldArray, 1);
        uint16_t flags = 0;
        std::memcpy(&flags, d + kFdFlags, 2);
        flags = uint16_t(flags & ~0x0400);
        std::memcpy(d + kFdFlags, &flags, 2);
        page->GetStyles(0, 1, &field, &label);
        EXPECT_EQ(23, field);
        EXPECT_EQ(24, label);
        auto print = OpenSample(3, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, print);
        print->GetStyles(0, 1, &field, &label);
        EXPECT_EQ(5, field);
        EXPECT_EQ(6, label);
        // A related table's field takes the printer variant only when the set has it.
        print->GetStyles(2, 1, &field, &label);
        EXPECT_EQ(5, field);
    });
    EXPECT_EQ(0, out.Int("code"));
}

} // namespace

namespace {

// A plug-in asks for the wizard's samples (593) in the running program: the names of
// every kind's samples, in the manager's order, 32 bytes each from offset 34.
TEST_F(SamplesRunTest, PluginsListTheWizardsSamples)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            PluginParamBlock b;
            GatewayDispatch(593, b);
            testsupport::ChildReport("error", int64_t(b.GetError()));
            const int32_t count = b.GetInt32(kPbArg1);
            testsupport::ChildReport("count", int64_t(count));
            Handle h = b.GetHandle(kPbHandle);
            std::string first, expected;
            int16_t number = 0;
            GetSampleManager().GetSampleInfo(1, 1, &number, &expected);
            int32_t all = 0;
            for (int16_t kind = 1; kind <= 4; ++kind) {
                std::string name;
                for (int16_t at = 1; GetSampleManager().GetSampleInfo(kind, at, &number, &name); ++at)
                    ++all;
            }
            if (h != nullptr && TbHandleGetSize(h) == 34 + 32 * count && count > 0) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
                first.assign(reinterpret_cast<const char*>(bytes + 35), bytes[34]);
            }
            testsupport::ChildReport("all", int64_t(all));
            testsupport::ChildReport("first", first);
            testsupport::ChildReport("expected", expected);
            if (h != nullptr)
                TbHandleDispose(h);
        },
        ProgramLayers());
    EXPECT_EQ(0, out.Int("error"));
    EXPECT_GT(out.Int("count"), 3);
    EXPECT_EQ(out.Int("all"), out.Int("count"));
    EXPECT_EQ(out.Text("expected"), out.Text("first"));
    EXPECT_NE("", out.Text("first"));
}

} // namespace
