// The wizard's button methods: compiled at the design environment's start into the
// user's settings file (never the installed files), found by the next run, and copied
// into the structure for a button made outside a preview.
#include "tests/design/formwizard/WizardFixture.h"

#include "app/GlobalInit.h"
#include "app/ProgramMain.h"
#include "design/explorer/DesignProcess.h"
#include "design/formobjects/VarObject.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

namespace {

using namespace wizardtest;

class ActionMethodsRunTest : public WizardFixture {};

constexpr int16_t kDateMethod = 861; // the method of the date field's action in 'FGa#' 851

TEST_F(ActionMethodsRunTest, TheDesignStartCompilesTheActionMethodsIntoTheUsersSettings)
{
    const fs::path installed = fs::path(SEVENQ_SHARE_DIR) / "Res7Q.RSR";
    const auto installedTime = fs::last_write_time(installed);
    // A run of the whole program: its design environment starts on the structure.
    testsupport::ChildOutcome first = RunInNewProcess([] {}, ProgramLayers());
    EXPECT_EQ(0, first.Int("code"));
    const fs::path settings = home.path() / "config" / "7Q" / "Res7Q.RSR";
    ASSERT_TRUE(fs::exists(settings)) << "the user's settings file";
    const int16_t file = TbResFileOpenByName(settings.string(), kTbResPermRead);
    ASSERT_GE(file, 0);
    Handle compiled = TbResourceGetFromCurrentFile(kActionMethodType, kDateMethod);
    EXPECT_NE(nullptr, compiled);
    uint8_t name[256] = {};
    int16_t id = 0;
    ResType type = 0;
    if (compiled)
        TbResourceGetInfo(compiled, &id, &type, name);
    EXPECT_EQ("vDate", std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    TbResFileClose(file);
    EXPECT_EQ(installedTime, fs::last_write_time(installed)) << "the installed file is never written";

    // The next run finds the method in the settings and compiles nothing again; a
    // button of the action made for real takes a copy as an object method.
    testsupport::ChildOutcome next = RunInNewProcess([] {
        ASSERT_NE(nullptr, TbResourceGet(kActionMethodType, kDateMethod));
        EXPECT_EQ(0, InstallActionMethods());
        const ActionEntry* date = FindAction(1002);
        ASSERT_NE(nullptr, date);
        LayoutEditor editor;
        VarObject button(&editor);
        button.InitDefaults();
        ApplyAction(*date, &button, false);
        EXPECT_EQ("vDate", NameOf(&button));
        const int16_t method = button.GetMethodNumber();
        EXPECT_GT(method, 0);
        EXPECT_NE(0u, button.ScriptFlags() & 0x10);
        CallWithStructureResFile([&] { EXPECT_NE(nullptr, PseudoGet1Resource(kMethodType, method)); });
        // In a preview the button takes the name alone.
        VarObject preview(&editor);
        preview.InitDefaults();
        ApplyAction(*date, &preview, true);
        EXPECT_EQ(0, preview.GetMethodNumber());
    });
    EXPECT_EQ(0, next.Int("code"));
}

} // namespace
