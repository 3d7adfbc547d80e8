// The layers above the shell as app/main.cpp lists them, for tests of the program's
// real start.
#pragma once

#include "app/ProgramMain.h"
#include "engine/EngineStart.h"
#include "language/runtime/LanguageProcess.h"
#include "net/transport/NetTransportStart.h"
#include "net/web/WebStart.h"
#include "plugins/gateway/PluginApi.h"

#include <vector>

inline std::vector<UpperLayer> ProgramLayers()
{
    return {
        { StartEngineCore, nullptr },
        { StartLanguageRuntime, ReleaseLanguageGlobals },
        { InstallPluginGateway, ReleasePluginGateway },
        { InstallNetTransport, nullptr },
        { InstallWebServer, nullptr },
    };
}
