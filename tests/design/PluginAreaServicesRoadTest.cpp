// A plug-in area asks the host about itself the way a plug-in does in the program as
// it runs: the built 7q loads a real plug-in library (tests/design/AreaServicesPlugin.c,
// which reaches the host through the program's exported entries alone) from the
// trusted "Plugins" folder; "On Startup" saves a record and modifies it, whose input
// form holds a field and the plug-in's area bound to vArea. At its first update the
// area finds itself by its variable, gives itself drag properties and reads them back,
// watches a variable that is then made and is told of it once through selector 65,
// reads the text being edited in its window (the field's "Nadia"), removes its
// notifier, shows a tip and turns tips off, and posts the Escape that cancels the
// entry.
#include "tests/net/xml/StartupMethodProgram.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "host/Settings.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "tests/app/ProgramRun.h"
#include "tests/forms/runtime/FormFixture.h"
#include "tests/host/ScopedEnv.h"
#include "tests/plugins/gateway/PluginResources.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;
namespace fs = std::filesystem;

constexpr int16_t kFormId = 3;

// The input form as the form editor stores it: a field and the plug-in's area.
Handle StoredForm()
{
    LayoutEditor e;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* field = new FieldObject(&e);
    field->fTableNumber = 1;
    field->fFieldNumber = 1;
    field->fBounds = TbRect { 10, 10, 30, 200 };
    field->SetName(PString("fName").s);
    auto* area = new VarObject(&e);
    area->SetDataType(kCtlExternalArea, true);
    area->SetVariableName(PString("vArea").s);
    area->SetName(PString("vArea").s);
    area->SetDisplayFormat("Area services");
    area->fBounds = TbRect { 50, 20, 130, 220 };
    field->SetNext(area);
    area->SetPrevious(field);
    e.fPages.pages[1] = { field, area };
    Handle h = TbHandleNew(0);
    if (!e.Save(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

class PluginAreaServicesRoadTest : public StartupMethodProgramTest {
protected:
    void AddInputForm()
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle form = StoredForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        TbHandleSetSize(list, kFormListHead + kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t count = 1, id = kFormId;
        std::memcpy(*list, &count, 2);
        uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
        entry[0] = 5;
        std::memcpy(entry + 1, "Input", 5);
        std::memcpy(entry + kFormEntryIdOffset, &id, 2);
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    void InstallPlugin()
    {
        fs::create_directories(home / "Plugins");
        fs::permissions(home / "Plugins", fs::perms(0755), fs::perm_options::replace);
        fs::copy_file(DESIGN_AREASERVICESPLUGIN_PATH, home / "Plugins" / "AreaServices.so");
        fs::permissions(home / "Plugins" / "AreaServices.so", fs::perms(0755), fs::perm_options::replace);
        plugintest::WritePluginResources(home / "Plugins" / "AreaServices.RSR", 7201, "AreaServices", 7201,
                                         { "Area services" });
        programrun::MakeSandbox(home.path());
        ScopedEnv env;
        env.Set("XDG_CONFIG_HOME", (home / "config").string());
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(SettingsStatus::Ok,
                  store.SetString("SOFTWARE\\7Q\\Plugins", "TrustedFolders", fs::canonical(home / "Plugins").string()));
    }
};

TEST_F(PluginAreaServicesRoadTest, TheAreaOfTheEnteredFormFindsItselfAndIsToldOfItsVariable)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    ASSERT_NO_FATAL_FAILURE(AddInputForm());
    ASSERT_NO_FATAL_FAILURE(InstallPlugin());
    std::vector<Handle> lines = Typed({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"", "SAVE RECORD([T])",
                                        "ALL RECORDS([T])", "FIRST RECORD([T])", "MODIFY RECORD([T])" },
                                      { TypedTable { "T", { { "Name", kFieldAlpha } } } });
    lines.push_back(Line("", kCmdQuit, {}));
    AddStartupMethod(lines);
    const fs::path log = home / "area-services.txt";
    // On a screen of its own, where someone could answer the entry: the area ends it.
    testsupport::XvfbDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    programrun::Options options;
    options.env = { { "DISPLAY", display.Display() }, { "SDL_VIDEODRIVER", "x11" }, { "SEVENQ_HEADLESS", "0" },
                    { "SEVENQ_AREA_SERVICES_LOG", log.string() } };
    programrun::Program program(home.path(), { structure }, options);
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "found 0 1 0\n"
                          "drag 0 0 1\n"
                          "watch 0 0 0\n"
                          "told 1 42 7\n"
                          "focus 0 5 78\n"
                          "removed 0 0 0\n"
                          "tip 0 0 0\n"
                          "escape 0 1 0\n")
        << program.Errors();
}

} // namespace
