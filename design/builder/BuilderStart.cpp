#include "design/builder/BuilderStart.h"

#include "app/services/MenuBarServices.h"
#include "design/builder/BuildAssembly.h"
#include "design/builder/BuildDialog.h"

void StartApplicationBuilder()
{
    CurrentBuildProgress() = WindowBuildProgress();
    BuildPluginSource() = nullptr;
    TheMenuBarServices().runApplicationBuilder = [] { (void)OpenBuildDialog(); };
}

void StopApplicationBuilder()
{
    // The progress windows go before the builder's end: a late build shows none.
    CurrentBuildProgress() = BuildProgress {};
    BuildPluginSource() = nullptr;
    TheMenuBarServices().runApplicationBuilder = nullptr;
}

bool ApplicationBuilderShowsProgress() { return CurrentBuildProgress().open != nullptr; }
