// The program's run as main starts it, callable in-process by the tests.
#pragma once

// Fills every hook through which the shell's parts call one another.
void WireProgram();
// "--version" prints the version and answers 0; otherwise the version line, the
// wiring and WinMain, whose exit code it answers.
int ProgramMain(int argc, char** argv);
