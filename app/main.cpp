// The program entry of 7q: the shell and every layer above it.
#include "app/ProgramMain.h"
#include "engine/EngineStart.h"
#include "language/runtime/LanguageProcess.h"
#include "net/transport/NetTransportStart.h"
#include "net/web/WebStart.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Arena.h"

int main(int argc, char** argv)
{
    // First of all: the low-memory region, before anything else maps low memory.
    TbArenaReserve();
    return ProgramMain(argc, argv, {
        { StartEngineCore, nullptr },
        { StartLanguageRuntime, ReleaseLanguageGlobals },
        { InstallPluginGateway, ReleasePluginGateway },
        { InstallNetTransport, nullptr },
        { InstallWebServer, nullptr },
    });
}
