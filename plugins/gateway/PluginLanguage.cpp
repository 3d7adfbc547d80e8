#include "plugins/gateway/PluginLanguage.h"

#include "engine/records/EngineProcess.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs the tokens for the plug-in whose block this is, in a frame of its own.
void RunForPlugin(PluginParamBlock& block, Handle tokens, int16_t mode, LanguageValueRecord& out)
{
    const bool framed = gDebuggerHookServices.PushExternalCallbackFrame != nullptr;
    if (framed)
        gDebuggerHookServices.PushExternalCallbackFrame(&block);
    ExecuteTokens(nullptr, 0, tokens, mode, out, gInterpreterServices.DefaultTable(), 0, 0, 0, nullptr, nullptr);
    if (framed)
        gDebuggerHookServices.PopCallFrame();
    block.SetInt16(kPbError, CurrentEngineProcess().pendingError);
}

}  // namespace

void ServeApiExecuteTokens(PluginParamBlock& block)
{
    Handle tokens = ApiHandleArgument(block, kPbHandle);
    if (!tokens)
        return;
    LanguageValueRecord unused;
    RunForPlugin(block, tokens, kStatementMode, unused);
    ClearValue(unused);
}

void ServeApiEvaluateTokens(PluginParamBlock& block)
{
    Handle tokens = ApiHandleArgument(block, kPbHandle);
    void* target = tokens ? ApiAddressArgument(block, kPbArg1, kSqAddressData) : nullptr;
    if (!target)
        return;
    // The whole record is written: it must be a block of the host's that holds it.
    if (TbPtrGetSize(static_cast<Ptr>(target)) < int32_t(sizeof(LanguageValueRecord))) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    LanguageValueRecord out;
    RunForPlugin(block, tokens, kExpressionMode, out);
    // The record's handles go to the plug-in with it.
    std::memcpy(target, &out, sizeof out);
}

// Two variable names of pointers: the same variable when their scopes are the same and
// the names match as the variable tables match them (case and accents aside).
void ServeApiCompareVariableNames(PluginParamBlock& block)
{
    const uint8_t* a = block.bytes + kPbText;
    const uint8_t* b = block.bytes + kPbText2;
    const int32_t aLength = std::min<int32_t>(a[0], 31), bLength = std::min<int32_t>(b[0], 31);
    const bool same = block.GetByte(kPbFlag1) == block.GetByte(kPbFlag2) && aLength > 0 &&
                      CompareTextIntl(a + 1, aLength, b + 1, bLength, kCompareMatch) == 0;
    block.SetInt32(kPbArg1, same ? 1 : 0);
}

void RegisterPluginLanguageServices()
{
    RegisterApiService(kApiCompareVariableNames, ServeApiCompareVariableNames);
    RegisterApiService(kApiExecuteTokens, ServeApiExecuteTokens);
    RegisterApiService(kApiEvaluateTokens, ServeApiEvaluateTokens);
}
