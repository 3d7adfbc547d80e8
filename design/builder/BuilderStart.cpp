#include "design/builder/BuilderStart.h"

#include "design/builder/BuildAssembly.h"

void StartApplicationBuilder()
{
    CurrentBuildProgress() = WindowBuildProgress();
    BuildPluginSource() = nullptr;
}

void StopApplicationBuilder()
{
    // The progress windows go before the builder's end: a late build shows none.
    CurrentBuildProgress() = BuildProgress {};
    BuildPluginSource() = nullptr;
}

bool ApplicationBuilderShowsProgress() { return CurrentBuildProgress().open != nullptr; }
