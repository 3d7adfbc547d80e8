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

// Token handles across the interface begin with a 32-byte header: 'TOKN' (a host
// integer; byte-reversed it marks code written in the other order), the format
// version in the low 16 bits of the next word, 'XTRN', 20 zero bytes; then the line.
// Code without the header is of the oldest format. 30 and 31 run the line after a
// header of this order (-50 for the other order); 83 and 84 first bring any code to
// the current format: the other order is swapped by the line template and the
// tokens' kinds, a version below 1616 (but 1280, whose layout is the current one)
// has its header read through template 31 and its tokens rewritten. 162 does that
// in place (the handle then has this host's header). 116 and 185 give the text of
// the token handle at 272 in a new handle at 266; on failure 116 answers the picture
// of an empty 40 x 40 frame and 185 answers 0 (-109 for no live handle).
inline constexpr int32_t kTokenHeaderSize = 32;
enum : int16_t {
    kApiExecuteTokensChecked = 83,
    kApiEvaluateTokensChecked = 84,
    kApiTokensToTextPicture = 116,
    kApiConvertTokens = 162,
    kApiTokensToText = 185,
};
// The version this host writes into a header.
int32_t TokenFormatVersion();
// A new handle of the header and the line; null when memory ran out.
Handle WithTokenHeader(Handle line);
// A new line of the current format from any token handle; null with the error set.
Handle CurrentTokenLine(Handle code, int16_t* error);
void ServeApiExecuteTokensChecked(PluginParamBlock& block);
void ServeApiEvaluateTokensChecked(PluginParamBlock& block);
void ServeApiConvertTokens(PluginParamBlock& block);
void ServeApiTokensToTextPicture(PluginParamBlock& block);
void ServeApiTokensToText(PluginParamBlock& block);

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
// 117: 272 = the number of the project method named at 10 (0 for none or an empty
// name). 118 calls project method 272 with 276 parameters from the handle at 266 of
// 260-byte value records: slot 0 takes the result (its handles the caller's), slots
// 1 ... 276 are the parameters, which the method gets copies of. 32 compiles the text
// of the handle at 266 (lines ended by carriage returns) into the project method named
// at 10, created when missing, and sets its four attribute flags from 272, 276, 280 and
// 284: 4013 when a line does not tokenise (nothing stored), 4014 when the method cannot
// be stored, -108 memory. A name at 310 is then selected in the explorer's method list
// when the explorer is open.
enum : int16_t {
    kApiSetMethodText = 32,
    kApiFindMethod = 117,
    kApiCallMethod = 118,
    kApiErrMethodUnreadable = 4013,
    kApiErrMethodNotStored = 4014,
};
void ServeApiFindMethod(PluginParamBlock& block);
void ServeApiCallMethod(PluginParamBlock& block);
void ServeApiSetMethodText(PluginParamBlock& block);
void RegisterPluginLanguageServices();
