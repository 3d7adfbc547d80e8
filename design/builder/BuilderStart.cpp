#include "design/builder/BuilderStart.h"

#include "design/builder/BuildAssembly.h"

void StartApplicationBuilder()
{
    CurrentBuildProgress() = WindowBuildProgress();
    BuildPluginSource() = nullptr;
}

void StopApplicationBuilder()
{
    BuildPluginSource() = nullptr;
}
