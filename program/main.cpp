// The program entry of 7q: the shell and every layer above it.
#include "app/ProgramMain.h"
#include "data/io/ImportExportStart.h"
#include "data/backup/Backup.h"
#include "data/backup/DataLog.h"
#include "data/print/PrintStart.h"
#include "data/report/QuickReportStart.h"
#include "design/builder/BuilderStart.h"
#include "design/debugger/DebuggerStart.h"
#include "design/demo/DemoDatabase.h"
#include "design/explorer/DesignProcess.h"
#include "design/formeditor/FormEditorStart.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/toolkit/PictureLibrary.h"
#include "engine/EngineStart.h"
#include "forms/appearance/AppearanceStart.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/lists/ListsStart.h"
#include "forms/windows/AppWindowsStart.h"
#include "forms/runtime/VFormContext.h"
#include "language/runtime/LanguageProcess.h"
#include "net/odbc/OdbcCommands.h"
#include "net/transport/NetTransportStart.h"
#include "net/web/WebStart.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/oletools/OleTools.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Arena.h"

// Every layer above the shell: each starts in this order once the shell's own parts
// are joined, and is released in the reverse order at shut-down, before the shell's
// globals go.
std::vector<UpperLayer> ProgramLayers()
{
    return {
        { StartEngineCore, StopEngineCore },
        { StartLanguageRuntime, ReleaseLanguageGlobals },
        { InstallPluginGateway, ReleasePluginGateway },
        { InstallChart, ReleaseChart },
        { InstallOleTools, ReleaseOleTools },
        { StartFormRuntime, StopFormRuntime },
        { appearance::StartAppearance, appearance::StopAppearance },
        { StartRecordEntry, StopRecordEntry },
        { StartLists, StopLists },
        { StartAppWindows, StopAppWindows },
        { InstallNetTransport, ReleaseNetTransport },
        { InstallOdbc, ReleaseOdbc },
        { InstallWebServer, ReleaseWebServer },
        { StartImportExport, StopImportExport },
        { StartPrinting, StopPrinting },
        { StartDataLog, StopDataLog },
        { StartBackup, StopBackup },
        { InstallQuickReport, ReleaseQuickReport },
        { InstallDebugger, StopDebugger },
        { StartFormEditor, StopFormEditor },
        { StartPictureLibrary, StopPictureLibrary },
        { InstallMethodEditor, StopMethodEditor },
        { StartDesignProcess, StopDesignProcess },
        { StartDemoDatabase, StopDemoDatabase },
        { StartApplicationBuilder, StopApplicationBuilder },
    };
}

// The program's tests build this file for its list alone.
#ifndef SEVENQ_PROGRAM_LAYERS_ONLY
int main(int argc, char** argv)
{
    // First of all: the low-memory region, before anything else maps low memory.
    TbArenaReserve();
    return ProgramMain(argc, argv, ProgramLayers());
}
#endif
