// Small commands that tell facts about the machine, the program and the open
// database (the form look, the computer's and the system user's names, system
// attributes, compiled mode, the version, items of the command-word list), the square
// root, and the administrator's event log.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdPlatformInterface = 470, kCmdCurrentMachine = 483, kCmdCurrentSystemUser = 484,
                         kCmdGestalt = 488, kCmdIsCompiledMode = 492, kCmdApplicationVersion = 493,
                         kCmdGetSystemString = 538, kCmdSquareRoot = 539, kCmdLogEvent = 667;

// The program's version: the low 16 bits the version the language shows as four
// hexadecimal digits, the high 16 bits the build.
uint32_t ProgramVersionNumber();

void InstallSystemInfoCommands();
