// The program's run as main starts it, callable in-process by the tests.
#pragma once

#include <vector>

// A layer above the application (engine, language, ...) joins the program through
// these two calls; main names the layers, since this library cannot include them.
struct UpperLayer {
    void (*wire)();     // after the shell's own wiring
    void (*release)();  // at shut-down, before the shell's globals go
};

// Every layer above the shell, each with its start and its release, in start order:
// program/main.cpp holds the list, which the program's tests run too.
std::vector<UpperLayer> ProgramLayers();

// Fills every hook through which the shell's parts call one another, then lets each
// upper layer wire itself in; at shut-down the layers are released in the reverse
// order, before the shell's globals go.
void WireProgram(const std::vector<UpperLayer>& upper = {});
// "--version" prints the version and answers 0; otherwise the version line, the
// wiring and WinMain, whose exit code it answers.
int ProgramMain(int argc, char** argv, const std::vector<UpperLayer>& upper = {});
