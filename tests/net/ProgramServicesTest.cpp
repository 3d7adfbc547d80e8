// After the program's real start (main's layers, a database made and opened by
// "7q --new"), every service entry holds what its provider put there, save the entries
// declared below as waiting for a subsystem not built yet.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/net/ServiceEntries.h"

#include "language/runtime/LanguageProcess.h"
#include "net/transport/NetTransportStart.h"
#include "plugins/gateway/PluginApi.h"

#include <map>
#include <set>
#include <string>

namespace {

using namespace dbrun;

// The layers as app/main.cpp lists them.
std::vector<UpperLayer> ProgramLayers()
{
    return {
        { StartEngineCore, nullptr },
        { StartLanguageRuntime, ReleaseLanguageGlobals },
        { InstallPluginGateway, ReleasePluginGateway },
        { InstallNetTransport, nullptr },
    };
}

struct Waiting {
    const char* table;
    const char* name;
    const char* subsystem;
};

// Entries whose provider is a subsystem not built yet, each with that subsystem. The
// issue that builds it fills the entry and takes it off this list.
const Waiting kWaiting[] = {
    { "", "", "" },
};

using ProgramServicesTest = DatabaseRunFixture;

TEST_F(ProgramServicesTest, EveryEntryIsFilledOrWaitsForANamedSubsystem)
{
    newDatabase = true;
    std::vector<const ServiceEntry*> unfilled;
    std::vector<const ServiceEntry*> unknown;
    Run(
        [&] {
            for (const ServiceEntry& entry : AllServiceEntries()) {
                if (entry.holdsDefault == nullptr)
                    unknown.push_back(&entry);
                else if (entry.holdsDefault())
                    unfilled.push_back(&entry);
            }
        },
        ProgramLayers());
    ASSERT_TRUE(gOpenSeen);
    for (const ServiceEntry* e : unknown)
        ADD_FAILURE() << e->header << ": no instance of " << e->table << " found";

    std::map<std::string, const Waiting*> waiting;
    for (const Waiting& w : kWaiting)
        if (*w.table)
            waiting[std::string(w.table) + "." + w.name] = &w;
    std::set<std::string> seen;
    std::string listing;
    for (const ServiceEntry* e : unfilled) {
        const std::string key = std::string(e->table) + "." + e->name;
        seen.insert(key);
        listing += "    { \"" + std::string(e->table) + "\", \"" + e->name + "\", \"\" },\n";
        EXPECT_TRUE(waiting.count(key)) << key << " (" << e->header << ") holds its least default";
    }
    for (const auto& [key, w] : waiting)
        EXPECT_TRUE(seen.count(key)) << key << " is filled now: take it off the waiting list";
    std::printf("%zu of %zu entries hold their least default\n%s", unfilled.size(), AllServiceEntries().size(),
                listing.c_str());
}

} // namespace
