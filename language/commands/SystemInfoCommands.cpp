/*
 * Answers small questions about the machine, the user, the program and the open database, and
 * passes log lines on. InstallSystemInfoCommands ties each body to its command number; from then
 * on a body works only on the CommandCall it is given, reading parameters from it and storing the
 * result in it. Bodies that read parameters for their work check CommandErrorPending before acting
 * on them, so a failed read sets no result. The bodies keep nothing between calls.
 */
#include "language/commands/SystemInfoCommands.h"

#include "app/EventLog.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/OutsideText.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/SystemServices.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/CompiledMode.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// 0.1.0, build 0.
constexpr uint32_t kVersionNumber = 0x00000010;
constexpr int16_t kCommandWordList = 8;

void SetNameResult(CommandCall& call, const std::string& utf8)
{
    // Converted before measuring, because the length byte below must count the converted bytes,
    // not the UTF-8 ones.
    const std::string text = SystemTextFromOutsideBytes(reinterpret_cast<const uint8_t*>(utf8.data()),
                                                        int32_t(utf8.size()));
    // The length sits in the first byte, so a 300-byte name is cut to 255 bytes.
    Str255 out = { uint8_t(std::min<size_t>(text.size(), 255)) };
    std::memcpy(out + 1, text.data(), out[0]);
    SetStringResult(call, out);
}

// 470: the structure's look as the language numbers them (looks 1 to 6 give 0 to 5;
// automatic stays -1).
void PlatformInterfaceBody(CommandCall& call)
{
    // Looks 0 and 1 both give 0; only values from 1 up are shifted.
    const int16_t look = TheDatabaseContext().look;
    SetLongResult(call, look >= 1 ? look - 1 : look);
}

// 488: a system attribute by its four characters; -1, and no call, for fewer.
void GestaltBody(CommandCall& call)
{
    const std::string selector = GetTextParamBytes(call, 1);
    if (CommandErrorPending())
        return;
    if (selector.size() < 4) {
        SetLongResult(call, -1);
        return;
    }
    // The first character lands in the highest byte: "abcd" gives 0x61626364. The uint8_t casts
    // keep characters above 127 from sign-extending over the others, and anything after the fourth
    // is ignored.
    const ResType code = ResType(uint8_t(selector[0])) << 24 | ResType(uint8_t(selector[1])) << 16 |
                         ResType(uint8_t(selector[2])) << 8 | uint8_t(selector[3]);
    int32_t value = 0;
    const OSErr result = TbSystemAttributeGet(code, &value);
    // The value goes out through the second parameter whatever the result code says; the code
    // itself is the command's result.
    if (call.count >= 2)
        SetLongVarParam(call, 2, value);
    SetLongResult(call, result);
}

// 493: four hexadecimal digits, or eight with the star (the build first).
void VersionBody(CommandCall& call)
{
    const uint32_t version = ProgramVersionNumber();
    // Room for eight digits and the terminator. With version 0x00000010 the plain form is "0010"
    // and the starred one "00000010".
    char digits[9] = {};
    if (call.count >= 1 && IsStarParam(call, 1))
        std::snprintf(digits, sizeof digits, "%04X%04X", version >> 16, version & 0xFFFF);
    else
        std::snprintf(digits, sizeof digits, "%04X", version & 0xFFFF);
    Str255 out = { uint8_t(std::strlen(digits)) };
    std::memcpy(out + 1, digits, out[0]);
    SetStringResult(call, out);
}

// 538: item n of the command-word list; OK when the list has it.
void SystemStringBody(CommandCall& call)
{
    const int32_t item = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    Str255 out = {};
    // Tested at full width before the narrowing below, where 65537 would turn into item 1. Outside
    // the range the result stays the empty string.
    const bool there = item >= 1 && item <= TbStringListCount(kCommandWordList);
    if (there)
        GetIndexedString(out, kCommandWordList, int16_t(item));
    SetStringResult(call, out);
    SetOK(there);
}

void SquareRootBody(CommandCall& call)
{
    const double value = GetRealParam(call, 1);
    if (!CommandErrorPending())
        SetRealResult(call, std::pow(value, 0.5));
}

// 667: 1 a warning, 2 an error, anything else information; nothing without a log.
void LogEventBody(CommandCall& call)
{
    const std::string text = GetTextParamBytes(call, 1);
    int32_t kind = 0;
    if (call.count >= 2)
        kind = GetLongParam(call, 2);
    // One check covers both reads; without a second parameter the kind stays 0, information.
    if (!CommandErrorPending())
        LogLanguageEvent(kind, text);
}

} // namespace

uint32_t ProgramVersionNumber() { return kVersionNumber; }

void InstallSystemInfoCommands()
{
    RegisterCommandBody(kCmdPlatformInterface, PlatformInterfaceBody);
    // The lambdas read no parameters, so they need no error check.
    RegisterCommandBody(kCmdCurrentMachine, [](CommandCall& call) { SetNameResult(call, GetMachineName()); });
    RegisterCommandBody(kCmdCurrentSystemUser, [](CommandCall& call) { SetNameResult(call, GetLoggedUserName()); });
    RegisterCommandBody(kCmdGestalt, GestaltBody);
    RegisterCommandBody(kCmdIsCompiledMode, [](CommandCall& call) { SetBooleanResult(call, RunningCompiledCode()); });
    RegisterCommandBody(kCmdApplicationVersion, VersionBody);
    RegisterCommandBody(kCmdGetSystemString, SystemStringBody);
    RegisterCommandBody(kCmdSquareRoot, SquareRootBody);
    RegisterCommandBody(kCmdLogEvent, LogEventBody);
}
