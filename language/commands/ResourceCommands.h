// The resource commands' bodies (496 to 517, and 290): resource files the language
// opens, typed resources read, written, listed and deleted in one of them or along the
// toolbox's search chain, colour icons drawn into pictures, and sounds played by name.
//
// The files the language opened are kept in a list, in opening order; the last is
// searched first when a command names no file. A command that names a file of the list
// works on that file alone; any other file parameter is ignored. Every command makes
// the file it worked on current only while it runs.
#pragma once

#include <cstdint>
#include <vector>

void InstallResourceCommands();

// Writes the changed resources of every file the language opened and closes them
// (the end of the language runtime).
void CloseLanguageResFiles();

// The reference numbers of the list, in order (for tests).
std::vector<int16_t> LanguageResFileRefs();
