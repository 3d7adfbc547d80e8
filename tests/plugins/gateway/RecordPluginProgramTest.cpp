// A plug-in built as a shared object works on a real data file through the host's
// exported entries: the built 7q loads it from the trusted "Plugins" folder, "On
// Startup" calls its routine, which creates, saves, queries and deletes records and
// makes a project method from text, then another routine that ends the program; a
// second run of the program, a new process over the same files, has the plug-in walk
// what the data file kept and call the method the structure kept.
#include "tests/net/xml/StartupMethodProgram.h"

#include "host/Settings.h"
#include "language/code/Tokeniser.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginLoader.h"
#include "tests/app/ProgramRun.h"
#include "tests/host/ScopedEnv.h"
#include "tests/plugins/gateway/PluginResources.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace startupmethod;
namespace fs = std::filesystem;

const std::vector<std::string> kCommands = { "Records step", "Records quit" };

class RecordPluginProgramTest : public StartupMethodProgramTest {
protected:
    // The lines tokenised against the program's words and the plug-in's commands.
    std::vector<Handle> TypedWithPlugin(const std::vector<std::string>& texts)
    {
        LoadedPlugin p;
        p.name = "Records";
        p.id = 7003;
        p.commandList = 7003;
        p.commands = kCommands;
        RegisterPlugin(p);
        const InterpreterServices defaults;
        gInterpreterServices.ExternalRoutines = PluginRoutines;
        std::vector<Handle> lines = Typed(texts);
        gInterpreterServices.ExternalRoutines = defaults.ExternalRoutines;
        UnloadAllPlugins();
        return lines;
    }
    // One run of the program, whose "On Startup" has the plug-in do the phase and then
    // end the program itself.
    std::string RunPhase(const std::string& phase)
    {
        programrun::Options options;
        options.env["SEVENQ_PLUGIN_OUT"] = out.string();
        options.env["SEVENQ_PLUGIN_PHASE"] = phase;
        programrun::Program program(home.path(), { structure }, options);
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }
    fs::path out;
};

TEST_F(RecordPluginProgramTest, APluginsRecordsOutliveTheRunThatMadeThem)
{
    MakeStructure();
    out = home / "out.txt";
    fs::create_directories(home / "Plugins");
    fs::permissions(home / "Plugins", fs::perms(0755), fs::perm_options::replace);
    fs::copy_file(PLUGINS_RECORDPLUGIN_PATH, home / "Plugins" / "Records.so");
    fs::permissions(home / "Plugins" / "Records.so", fs::perms(0755), fs::perm_options::replace);
    plugintest::WritePluginResources(home / "Plugins" / "Records.RSR", 7003, "Records", 7003, kCommands);
    programrun::MakeSandbox(home.path());
    {
        ScopedEnv env;
        env.Set("XDG_CONFIG_HOME", (home / "config").string());
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(SettingsStatus::Ok,
                  store.SetString("SOFTWARE\\7Q\\Plugins", "TrustedFolders", fs::canonical(home / "Plugins").string()));
    }
    AddStartupMethod(TypedWithPlugin({ "Records step", "Records quit" }));
    const std::string first = RunPhase("make");
    std::vector<uint8_t> written = testsupport::ReadFileBytes(out);
    ASSERT_EQ(std::string(written.begin(), written.end()), "found 1\n") << first;
    fs::remove(out);
    // A new process over the same files: the record deleted is gone, the others kept,
    // and the method the plug-in made is there to call.
    const std::string second = RunPhase("list");
    written = testsupport::ReadFileBytes(out);
    EXPECT_EQ(std::string(written.begin(), written.end()), "3\n1\nend\nmethod 1 gives 42\n") << second;
}

} // namespace
