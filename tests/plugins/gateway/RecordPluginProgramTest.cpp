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
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/PluginStructure.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Memory.h"
#include "tests/app/ProgramRun.h"
#include "tests/host/ScopedEnv.h"
#include "tests/plugins/gateway/PluginResources.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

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
    // The same, the lines naming the structure's table [T] (its long field F).
    std::vector<Handle> TypedWithPlugin(const std::vector<std::string>& texts, bool withTable)
    {
        if (!withTable)
            return TypedWithPlugin(texts);
        LoadedPlugin p;
        p.name = "Records";
        p.id = 7003;
        p.commandList = 7003;
        p.commands = kCommands;
        RegisterPlugin(p);
        const InterpreterServices defaults;
        gInterpreterServices.ExternalRoutines = PluginRoutines;
        std::vector<Handle> lines = Typed(texts, { TypedTable { "T", { { "F", kFieldLongValue } } } });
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
    // The plug-in in the trusted "Plugins" folder, and "On Startup" calling it.
    void InstallPlugin()
    {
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
    }
    fs::path out;
};

// The texts of every element of that name in the file, by an independent parse.
std::vector<std::string> ElementTexts(const fs::path& file, const char* name)
{
    std::vector<std::string> texts;
    xercesc::XMLPlatformUtils::Initialize();
    {
        xercesc::XercesDOMParser parser;
        parser.setLoadExternalDTD(false);
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
        xercesc::MemBufInputSource source(bytes.data(), bytes.size(), "file");
        parser.parse(source);
        if (parser.getErrorCount() == 0 && parser.getDocument() != nullptr) {
            XMLCh* tag = xercesc::XMLString::transcode(name);
            xercesc::DOMNodeList* list = parser.getDocument()->getElementsByTagName(tag);
            for (XMLSize_t i = 0; i < list->getLength(); ++i) {
                char* text = xercesc::XMLString::transcode(list->item(i)->getTextContent());
                texts.emplace_back(text);
                xercesc::XMLString::release(&text);
            }
            xercesc::XMLString::release(&tag);
        }
    }
    xercesc::XMLPlatformUtils::Terminate();
    return texts;
}

TEST_F(RecordPluginProgramTest, APluginsRecordsOutliveTheRunThatMadeThem)
{
    MakeStructure();
    out = home / "out.txt";
    ASSERT_NO_FATAL_FAILURE(InstallPlugin());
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

// Logged deletions handed to the started program through its plug-in: inside a logged
// transaction a deletion waits for the validation, and a cancelled one never comes;
// a new process finds what the validation left. The keyboard settings the plug-in
// has read from their file and written back are what another reader reads there.
TEST_F(RecordPluginProgramTest, LoggedTransactionsAndKeyboardSettingsReachTheStartedProgram)
{
    MakeStructure();
    out = home / "out.txt";
    ASSERT_NO_FATAL_FAILURE(InstallPlugin());
    const std::string first = RunPhase("stacks");
    std::vector<uint8_t> written = testsupport::ReadFileBytes(out);
    ASSERT_EQ(std::string(written.begin(), written.end()), "held 3 validated 2 cancelled 2\n") << first;
    fs::remove(out);
    const std::string second = RunPhase("count");
    written = testsupport::ReadFileBytes(out);
    EXPECT_EQ(std::string(written.begin(), written.end()), "count 2\n") << second;
    fs::remove(out);

    const fs::path keyboards = home / "config" / "7Q" / "KeyboardMappings.xml";
    fs::create_directories(keyboards.parent_path());
    const std::string hand = "<KeyboardMappings><Keyboard><DialectCode>12</DialectCode>"
                             "<MappingMode>Sideways</MappingMode><KeyboardName>Odd</KeyboardName></Keyboard>"
                             "<Keyboard><MappingMode>By Name</MappingMode><KeyboardID>1036</KeyboardID>"
                             "</Keyboard></KeyboardMappings>";
    testsupport::WriteFileBytes(keyboards, std::vector<uint8_t>(hand.begin(), hand.end()));
    const std::string third = RunPhase("keyboards");
    written = testsupport::ReadFileBytes(out);
    EXPECT_EQ(std::string(written.begin(), written.end()), "mappings 2\nwritten\n") << third;
    EXPECT_EQ(ElementTexts(keyboards, "MappingMode"), (std::vector<std::string> { "None", "By Name" }))
        << "an unknown mode is read as none";
    EXPECT_EQ(ElementTexts(keyboards, "DialectCode"), (std::vector<std::string> { "12", "0" }));
    EXPECT_EQ(ElementTexts(keyboards, "KeyboardName"), (std::vector<std::string> { "Odd", "" }));
    EXPECT_EQ(ElementTexts(keyboards, "KeyboardID"), (std::vector<std::string> { "0", "1036" }));
}

// The small host services as the started program answers a plug-in it loaded: its
// own number enabled and an unknown one not; named selections stored by copy and by
// taking and used again; a method made from text found by its name and run with an
// argument (the record it saves is found); no custom titles; "On Startup" runs in the
// design process, not in the user environment (mode 0); the machine's loopback
// address among its addresses; the other processes paused (the database frozen) and
// resumed; the print settings in a handle of 186 bytes; the current printer chosen by
// its name (one no printer has refused) and read back; a picture walked to its end
// (cut short, not) and exported as a PNG; the process's event queue; the server dialog cancelled where
// nobody is at the screen; the settings folder by its kind; the framework's heap,
// memory manager and the speller the program ships, by id; the host's formatting
// routines called by the plug-in; an event filter the program's loop passes
// events to, taken out again.
TEST_F(RecordPluginProgramTest, SmallHostServicesAnswerTheStartedProgramsPlugin)
{
    MakeStructure();
    out = home / "out.txt";
    ASSERT_NO_FATAL_FAILURE(InstallPlugin());
    const std::string run = RunPhase("services");
    const std::vector<uint8_t> written = testsupport::ReadFileBytes(out);
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "enabled 1 0\nselections 3 0 3\nkept 1\ntitles 0\nmode 0\nloopback 1\n"
              "suspended 0 1 frozen 1 0\nprint settings 1 186\nprinter -1 0 7Q PDF\npicture 0 1 0 1\nqueue 1\nserver 0 -1 0\nfolder 0 1\nmemory 1 1 speller 0 1\nformats 1,234.50 01:01:01\nfilter 0 1 1\n")
        << run;
}

// A table a plug-in adds to the open database: the started program makes it with the
// title the plug-in gave; a new process finds it in the structure with its fields, the
// first field's attribute bits kept but the index bit, which its descriptor had and no
// index stands behind, dropped.
TEST_F(RecordPluginProgramTest, ATablePluginMadeIsInTheStructureOfTheNextRun)
{
    MakeStructure();
    out = home / "out.txt";
    ASSERT_NO_FATAL_FAILURE(InstallPlugin());
    const std::string made = RunPhase("table");
    const std::string read = RunPhase("tables");
    const std::vector<uint8_t> written = testsupport::ReadFileBytes(out);
    EXPECT_EQ(std::string(written.begin(), written.end()), "made 0 2 Shown\ntables 2 Made Label 0 20 0x0d00\n")
        << made << read;
}

// A process whose plug-in routine asks for its end (86) runs no further line: the
// record its method would save next is never made, and the process ends, so that "On
// Startup", waiting for it, goes on. "On Startup" runs in process 1, which does not end
// at a plug-in's asking (-50).
TEST_F(RecordPluginProgramTest, AProcessThatAsksForItsEndRunsNoFurtherLine)
{
    MakeStructure();
    out = home / "out.txt";
    ASSERT_NO_FATAL_FAILURE(InstallPlugin());
    AddMethods({ { "On Startup", TypedWithPlugin({ "vP:=Launch process(\"Worker\";0;\"w\")",
                                                   "While (Process state(vP)>=0)",
                                                   "DELAY PROCESS(Current process;1)", "End while", "Records step",
                                                   "Records quit" },
                                                 true) },
                 { "Worker", TypedWithPlugin({ "Records step", "CREATE RECORD([T])", "[T]F:=9", "SAVE RECORD([T])" },
                                             true) } });
    const std::string run = RunPhase("abort");
    const std::vector<uint8_t> written = testsupport::ReadFileBytes(out);
    EXPECT_EQ(std::string(written.begin(), written.end()), "abort 0\ncount 0 own 1 -50\n") << run;
}

// 167's refusals, in an open database: a handle shorter than its count, a field type
// a new field cannot have, a name the structure refuses; none adds a table. A handle
// the host does not know is -109.
TEST_F(RecordPluginProgramTest, RefusedTableRequestsAddNoTable)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess([] {
        InstallPluginGateway();
        auto field = [](const char* name, uint8_t type) {
            std::vector<uint8_t> d(66, 0);
            d[0] = uint8_t(std::strlen(name));
            std::memcpy(d.data() + 1, name, d[0]);
            d[32] = type;
            return d;
        };
        struct Case {
            const char* what;
            const char* table;
            std::vector<std::vector<uint8_t>> fields;
            int16_t count;
            int16_t error;
        };
        for (const Case& c : {
                 Case { "shorter than its count", "Short", { field("A", kFieldLongValue) }, 2, -50 },
                 Case { "a subtable field", "Sub", { field("A", kFieldSubtable) }, 1, 4003 },
                 Case { "no name", "", { field("A", kFieldLongValue) }, 1, 4001 },
             }) {
            SCOPED_TRACE(c.what);
            Handle h = TbHandleNewZeroed(2);
            std::memcpy(*h, &c.count, 2);
            for (const auto& d : c.fields) {
                const int32_t at = TbHandleGetSize(h);
                TbHandleSetSize(h, at + 66);
                std::memcpy(*h + at, d.data(), 66);
            }
            PluginParamBlock b;
            b.SetPString(kPbText, PString(c.table).s, 31);
            b.SetHandle(kPbHandle, h);
            EXPECT_EQ(c.error, GatewayDispatch(kApiCreateTable, b));
            EXPECT_EQ(1u, TableEntries().size()) << "no table added";
            TbHandleDispose(h);
        }
        PluginParamBlock unknown;
        unknown.Set<uint32_t>(kPbHandle, 0x7FFF0001u);
        EXPECT_EQ(-109, GatewayDispatch(kApiCreateTable, unknown));
        ReleasePluginGateway();
    });
    EXPECT_TRUE(run.Bool("open"));
}

} // namespace
