// A plug-in built as a shared object keeps its data in the structure's resource file
// and comments a project method, the way a person's plug-in does: the built 7q loads
// it from the trusted "Plugins" folder and "On Startup" calls its routine; a second
// run of the program, a new process over the same files, has it find its resource by
// name and read back the comment the structure kept.
#include "tests/net/xml/StartupMethodProgram.h"

#include "host/Settings.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginLoader.h"
#include "tests/app/ProgramRun.h"
#include "tests/host/ScopedEnv.h"
#include "tests/plugins/gateway/PluginResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace startupmethod;
namespace fs = std::filesystem;

const std::vector<std::string> kCommands = { "Design step", "Design quit" };

class DesignPluginProgramTest : public StartupMethodProgramTest {
protected:
    std::vector<Handle> TypedWithPlugin(const std::vector<std::string>& texts)
    {
        LoadedPlugin p;
        p.name = "Design";
        p.id = 7004;
        p.commandList = 7004;
        p.commands = kCommands;
        RegisterPlugin(p);
        const InterpreterServices defaults;
        gInterpreterServices.ExternalRoutines = PluginRoutines;
        std::vector<Handle> lines = Typed(texts);
        gInterpreterServices.ExternalRoutines = defaults.ExternalRoutines;
        UnloadAllPlugins();
        return lines;
    }
    std::string RunPhase(const std::string& phase)
    {
        programrun::Options options;
        options.env["SEVENQ_PLUGIN_OUT"] = out.string();
        options.env["SEVENQ_PLUGIN_PHASE"] = phase;
        programrun::Program program(home.path(), { structure }, options);
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }
    std::string Written()
    {
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(out);
        return std::string(bytes.begin(), bytes.end());
    }
    fs::path out;
};

TEST_F(DesignPluginProgramTest, APluginsResourceAndCommentOutliveTheRunThatWroteThem)
{
    MakeStructure();
    out = home / "out.txt";
    fs::create_directories(home / "Plugins");
    fs::permissions(home / "Plugins", fs::perms(0755), fs::perm_options::replace);
    fs::copy_file(PLUGINS_DESIGNPLUGIN_PATH, home / "Plugins" / "Design.so");
    fs::permissions(home / "Plugins" / "Design.so", fs::perms(0755), fs::perm_options::replace);
    plugintest::WritePluginResources(home / "Plugins" / "Design.RSR", 7004, "Design", 7004, kCommands);
    programrun::MakeSandbox(home.path());
    {
        ScopedEnv env;
        env.Set("XDG_CONFIG_HOME", (home / "config").string());
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(SettingsStatus::Ok,
                  store.SetString("SOFTWARE\\7Q\\Plugins", "TrustedFolders", fs::canonical(home / "Plugins").string()));
    }
    AddStartupMethod(TypedWithPlugin({ "Design step", "Design quit" }));
    const std::string first = RunPhase("make");
    ASSERT_EQ("made\n", Written()) << first;
    fs::remove(out);
    const std::string second = RunPhase("read");
    EXPECT_EQ("resource 19 kept by the plug-in\ncomment 2 Written by the plug-in.\n", Written()) << second;
}

} // namespace
