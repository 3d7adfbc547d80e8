// The plug-in selectors that run language code in the current process: 30 runs the
// tokenised statement in the handle at 266, 31 evaluates the tokenised formula at 266
// into the value record whose data id is at 272 (a block of the host's memory of at
// least 260 bytes). Both run in a frame of the external-callback kind, so the debugger
// and error reports show the code as a plug-in's, with the process's default table;
// the error word is the engine's last error (-109 for a bad handle or id, -50 for a
// record too small). 566 compares the variable names of two pointers (the framework's
// pointer comparison): 1 at 272 when the scopes at 8 and 9 are the same and the names
// at 10 and 310 match as the variable tables match names, else 0.
#pragma once

#include "framework/core/VEngine.h"

enum : int16_t { kApiExecuteTokens = 30, kApiEvaluateTokens = 31, kApiCompareVariableNames = 566 };

struct LanguageValueRecord;

// The gateway's value record is the language's but for the alpha: the gateway's
// holds a 16-bit length at 2 and the Pascal string at 4 (as both keep a fixed string),
// the language's its Pascal string at 2. Both records are 260 bytes; the handles go
// over as they are.
void LanguageRecordToGateway(const LanguageValueRecord& in, uint8_t* out);
void GatewayRecordToLanguage(const uint8_t* in, LanguageValueRecord& out);

void ServeApiExecuteTokens(PluginParamBlock& block);
void ServeApiEvaluateTokens(PluginParamBlock& block);

// 82 tokenises the formula text in the handle at 266 into a new token line whose
// handle (the caller's) is at 272; -50 when the text does not tokenise.
// 19 and 125 copy the process or interprocess variable named at 10 into the value
// record whose data id is at 266 (its handles the caller's); 20 and 126 store that
// record into the variable (the variable keeps its own copy; the element at 272 must
// be 0). -50 for a variable that does not exist or a value it cannot take.
enum : int16_t {
    kApiGetProcessVariable = 19,
    kApiSetProcessVariable = 20,
    kApiTokenizeFormula = 82,
    kApiNormalizeMethodText = 248,
    kApiGetSharedVariable = 125,
    kApiSetSharedVariable = 126,
};
void ServeApiTokenizeFormula(PluginParamBlock& block);
// 248: the text of the handle at 266 (lines ended by carriage returns) parsed as method
// lines of the table at 0 (none below 1); when every line parses, the handle holds the
// lines as the method editor writes them and 272 is 1, else the text stays and 272 is 0.
void ServeApiNormalizeMethodText(PluginParamBlock& block);
void ServeApiGetProcessVariable(PluginParamBlock& block);
void ServeApiSetProcessVariable(PluginParamBlock& block);
void ServeApiGetSharedVariable(PluginParamBlock& block);
void ServeApiSetSharedVariable(PluginParamBlock& block);
void ServeApiCompareVariableNames(PluginParamBlock& block);
void RegisterPluginLanguageServices();
