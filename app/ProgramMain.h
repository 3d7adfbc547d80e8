// The program's run as main starts it, callable in-process by the tests.
#pragma once

#include <vector>

// A layer above the application (engine, language, ...) joins the program through
// these two calls; main names the layers, since this library cannot include them.
struct UpperLayer {
    void (*wire)();     // after the shell's own wiring
    void (*release)();  // at shut-down, before the shell's globals go
};

// Fills every hook through which the shell's parts call one another, then lets each
// upper layer wire itself in.
void WireProgram(const std::vector<UpperLayer>& upper = {});
// "--version" prints the version and answers 0; otherwise the version line, the
// wiring and WinMain, whose exit code it answers.
int ProgramMain(int argc, char** argv, const std::vector<UpperLayer>& upper = {});
