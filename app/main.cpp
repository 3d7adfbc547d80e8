// The program entry of 7q: the shell and every layer above it.
#include "app/ProgramMain.h"
#include "language/runtime/LanguageProcess.h"
#include "net/transport/NetTransportStart.h"
#include "plugins/gateway/PluginApi.h"

int main(int argc, char** argv)
{
    return ProgramMain(argc, argv, {
        { StartLanguageRuntime, ReleaseLanguageGlobals },
        { InstallNetTransport, nullptr },
        { InstallPluginGateway, ReleasePluginGateway },
    });
}
