#include "plugins/gateway/PluginLanguage.h"

#include "engine/records/EngineProcess.h"
#include "framework/text/TextCompare.h"
#include "engine/records/CurrentRecord.h"
#include "language/code/MethodParser.h"
#include "language/code/MethodRetokeniser.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/TextEditStyled.h"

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

void LanguageRecordToGateway(const LanguageValueRecord& in, uint8_t* out)
{
    std::memcpy(out, &in, sizeof in);
    if (in.type != kLvAlpha)
        return;
    const uint8_t* alpha = in.Alpha();
    const uint8_t n = alpha[0];
    const int16_t length = n;
    std::memset(out + 2, 0, sizeof in - 2);
    std::memcpy(out + 2, &length, 2);
    std::memcpy(out + 4, alpha, size_t(n) + 1);
}

void GatewayRecordToLanguage(const uint8_t* in, LanguageValueRecord& out)
{
    std::memcpy(static_cast<void*>(&out), in, sizeof out);
    if (out.type != kLvAlpha)
        return;
    uint8_t alpha[256];
    std::memcpy(alpha, in + 4, size_t(in[4]) + 1);
    std::memset(out.Bytes() + 2, 0, sizeof out - 2);
    std::memcpy(out.Alpha(), alpha, size_t(alpha[0]) + 1);
}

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
    LanguageRecordToGateway(out, static_cast<uint8_t*>(target));
}

void ServeApiTokenizeFormula(PluginParamBlock& block)
{
    block.SetInt32(kPbArg1, 0);
    Handle text = ApiHandleArgument(block, kPbHandle);
    if (!text)
        return;
    Handle line = NewTokenLine();
    if (!line) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    if (!TokeniseText(nullptr, line, text, TbHandleGetSize(text), false) || TbHandleGetSize(line) == 0
        || ValidateTokenisedLine(nullptr, line) != 0) {
        TbHandleDispose(line);
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    block.SetInt32(kPbArg1, int32_t(TbHandleTo32(line)));
}

void ServeApiNormalizeMethodText(PluginParamBlock& block)
{
    block.SetInt32(kPbArg1, 0);
    Handle text = ApiHandleArgument(block, kPbHandle);
    if (!text)
        return;
    const TableEntry* table = TableEntryOf(block.GetInt16(kPbTable));
    Handle fields = table ? table->fieldArray : nullptr;
    const std::u16string source = TbMacRomanToUtf16(*text, TbHandleGetSize(text));
    std::u16string lines;
    size_t start = 0;
    for (;;) {
        const size_t end = source.find(u'\r', start);
        const std::u16string line = source.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        CParser parser;
        if (parser.ParseLine(fields, line, nullptr) != kParseAccepted)
            return; // the text stays as it was
        std::u16string rendered;
        parser.TokensToText(rendered, nullptr, true);
        lines += WithoutMarkers(rendered);
        if (end == std::u16string::npos)
            break;
        lines += u'\r';
        start = end + 1;
    }
    const std::string bytes = TbUtf16ToMacRoman(lines);
    TbHandleSetSize(text, int32_t(bytes.size()));
    if (TbHandleGetSize(text) != int32_t(bytes.size())) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    if (!bytes.empty())
        std::memcpy(*text, bytes.data(), bytes.size());
    block.SetInt32(kPbArg1, 1);
}

namespace {

// The value record a variable service reads or fills; null (the error set) when the
// id is no block of the host's that can hold one.
LanguageValueRecord* VariableRecord(PluginParamBlock& block)
{
    void* target = ApiAddressArgument(block, kPbHandle, kSqAddressData);
    if (!target)
        return nullptr;
    if (TbPtrGetSize(static_cast<Ptr>(target)) < int32_t(sizeof(LanguageValueRecord))) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return nullptr;
    }
    return static_cast<LanguageValueRecord*>(target);
}

void GetNamedVariable(PluginParamBlock& block, uint8_t scope)
{
    LanguageValueRecord* record = VariableRecord(block);
    if (!record)
        return;
    uint8_t name[32];
    std::memcpy(name, block.bytes + kPbText, 32);
    name[0] = std::min<uint8_t>(name[0], 31);
    LanguageValueRecord value;
    LanguageValueRecord copy;
    // The record's handles go to the caller: a copy of the variable's.
    if (!GetVariable(scope, name, value, 0) || !DuplicateValue(value, copy)) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    std::memcpy(record, &copy, sizeof copy);
}

void SetNamedVariable(PluginParamBlock& block, uint8_t scope)
{
    LanguageValueRecord* record = VariableRecord(block);
    if (!record)
        return;
    uint8_t name[32];
    std::memcpy(name, block.bytes + kPbText, 32);
    name[0] = std::min<uint8_t>(name[0], 31);
    // A whole variable only. The variable takes a copy: the record's handles stay the
    // caller's.
    LanguageValueRecord copy;
    if (block.GetInt32(kPbArg1) != 0 || name[0] == 0 || !DuplicateValue(*record, copy)) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    if (!SetVariable(scope, copy, name, 0)) {
        ClearValue(copy);
        block.SetInt16(kPbError, kApiErrBadParameter);
    }
}

}  // namespace

void ServeApiGetProcessVariable(PluginParamBlock& block) { GetNamedVariable(block, kScopeProcess); }
void ServeApiSetProcessVariable(PluginParamBlock& block) { SetNamedVariable(block, kScopeProcess); }
void ServeApiGetSharedVariable(PluginParamBlock& block) { GetNamedVariable(block, kScopeInterprocess); }
void ServeApiSetSharedVariable(PluginParamBlock& block) { SetNamedVariable(block, kScopeInterprocess); }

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
    RegisterApiService(kApiTokenizeFormula, ServeApiTokenizeFormula);
    RegisterApiService(kApiNormalizeMethodText, ServeApiNormalizeMethodText);
    RegisterApiService(kApiGetProcessVariable, ServeApiGetProcessVariable);
    RegisterApiService(kApiSetProcessVariable, ServeApiSetProcessVariable);
    RegisterApiService(kApiGetSharedVariable, ServeApiGetSharedVariable);
    RegisterApiService(kApiSetSharedVariable, ServeApiSetSharedVariable);
}
