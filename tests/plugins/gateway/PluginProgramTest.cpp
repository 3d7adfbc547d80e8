// Plug-ins the way a user meets them: the built 7q opens a structure whose "Plugins"
// folder is in the trust list; its "On Startup" method, typed as text, calls the
// commands of a real plug-in (a shared object described by its companion ".RSR"),
// then ALERT, then quits. The plug-in's output and the alert's line on the error
// stream show both ran; a copy of the plug-in that others may write is refused and
// told.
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

const std::vector<std::string> kCommands = { "Fixture write(4)", "Fixture twice(9):9" };

class PluginProgramTest : public StartupMethodProgramTest {
protected:
    // The lines as typed, tokenised against the program's words and the plug-in's
    // commands (the registry of this process holds them while it tokenises).
    std::vector<Handle> Typed(const std::vector<std::string>& texts)
    {
        std::vector<int16_t> files;
        for (const char* name : { "Framework.RSR", "Res7Q.RSR", "Intl.RSR", "Syntax.RSR" })
            files.push_back(TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead));
        LoadedPlugin p;
        p.name = "Fixture";
        p.id = 7001;
        p.commandList = 7001;
        p.commands = kCommands;
        RegisterPlugin(p);
        const InterpreterServices defaults;
        gInterpreterServices.ExternalRoutines = PluginRoutines;
        std::vector<Handle> lines;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()),
                                      int32_t(text.size()), true))
                << text;
            lines.push_back(line);
        }
        gInterpreterServices.ExternalRoutines = defaults.ExternalRoutines;
        UnloadAllPlugins();
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            if (*it >= 0)
                TbResFileClose(*it);
        return lines;
    }
    void Place(const std::string& name, int16_t number, fs::perms mode)
    {
        const fs::path so = home / "Plugins" / (name + ".so");
        fs::copy_file(PLUGINS_COMMANDPLUGIN_PATH, so);
        fs::permissions(so, mode, fs::perm_options::replace);
        plugintest::WritePluginResources(home / "Plugins" / (name + ".RSR"), number, name, number, kCommands);
    }
};

TEST_F(PluginProgramTest, TheStartupMethodCallsAPluginsCommandsThenAlerts)
{
    MakeStructure();
    fs::create_directories(home / "Plugins");
    fs::permissions(home / "Plugins", fs::perms(0755), fs::perm_options::replace);
    Place("Fixture", 7001, fs::perms(0755));
    Place("Loose", 7002, fs::perms(0757));
    std::vector<Handle> lines = Typed({ "Fixture write(\"from the method\")", "vTwice:=Fixture twice(21)",
                                        "Fixture write(String(vTwice))", "ALERT(\"The plug-in wrote.\")" });
    lines.push_back(Line("", kCmdQuit, {}));
    AddStartupMethod(lines);

    programrun::MakeSandbox(home.path());
    {
        ScopedEnv env;
        env.Set("XDG_CONFIG_HOME", (home / "config").string());
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(SettingsStatus::Ok,
                  store.SetString("SOFTWARE\\7Q\\Plugins", "TrustedFolders", fs::canonical(home / "Plugins").string()));
    }
    const fs::path out = home / "out.txt";
    programrun::Options options;
    options.env["SEVENQ_PLUGIN_OUT"] = out.string();
    options.env["SEVENQ_PLUGIN_LOG"] = (home / "log.txt").string();
    programrun::Program program(home.path(), { structure }, options);
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    const std::vector<uint8_t> written = testsupport::ReadFileBytes(out);
    EXPECT_EQ(std::string(written.begin(), written.end()), "from the method\n42\n") << program.Errors();
    EXPECT_NE(program.Errors().find("The plug-in wrote."), std::string::npos) << program.Errors();
    // The copy that others may write is refused, and the refusal is told.
    const std::string errors = program.Errors();
    const size_t refused = errors.find("Loose.so was not loaded");
    EXPECT_NE(refused, std::string::npos) << errors;
    const std::vector<uint8_t> log = testsupport::ReadFileBytes(home / "log.txt");
    const std::string selectors(log.begin(), log.end());
    EXPECT_EQ(selectors.substr(0, 3), "-1\n") << "initialised before its commands ran: " << selectors;
    EXPECT_NE(selectors.find("\n1\n2\n1\n"), std::string::npos) << selectors;
    EXPECT_NE(selectors.find("-2\n"), std::string::npos) << "released when the program ends: " << selectors;
}

} // namespace
