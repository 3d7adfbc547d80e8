/*
 * Connects the application builder to the menu bar and the build services at the start and
 * disconnects it at the end. Both functions change the same shared state: the current progress,
 * the plug-in source and the two service tables.
 */
#include "design/builder/BuilderStart.h"

#include "app/services/MenuBarServices.h"
#include "design/builder/BuildAssembly.h"
#include "design/builder/BuildDialog.h"
#include "design/builder/BuildRun.h"
#include "net/services/BuildServices.h"

void StartApplicationBuilder()
{
    CurrentBuildProgress() = WindowBuildProgress();
    BuildPluginSource() = nullptr;
    TheMenuBarServices().runApplicationBuilder = [] { (void)OpenBuildDialog(); };
    gBuildServices.BuildApplicationFromSettings = [](const std::string& path) {
        return BuildApplicationFromSettings(path);
    };
}

void StopApplicationBuilder()
{
    // A fresh table drops all the build service hooks, not just the one set at the start.
    gBuildServices = BuildServices {};
    // The progress windows go before the builder's end: a late build shows none.
    CurrentBuildProgress() = BuildProgress {};
    BuildPluginSource() = nullptr;
    TheMenuBarServices().runApplicationBuilder = nullptr;
}

bool ApplicationBuilderShowsProgress() { return CurrentBuildProgress().open != nullptr; }
