/*
 * Connects the language's SOAP commands to the client: each body reads its parameters, stops if
 * reading them raised an error, and passes the values to the client of the running process. Most
 * commands make that client on first use, while fetching a result does nothing when there is none.
 * Two commands serve the opposite direction and work on the SOAP request that a web process is
 * answering. InstallSoapCommands must run before the commands can be dispatched to these bodies.
 */
#include "net/transport/SoapCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "net/transport/SoapClient.h"
#include "net/transport/SoapMessageParser.h"
#include "net/web/VWebContext.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The numbers under which the dispatcher finds the bodies; each must match the language's own
// number for the command.
enum : int16_t {
    kCmdSoapAddParameter = 777,
    kCmdSoapCall = 778,
    kCmdSoapGetResult = 779,
    kCmdSoapInfo = 780,
    kCmdSoapSendFault = 781,
    kCmdSoapNoEffect = 782,
    kCmdSoapIsRequest = 783,
    kCmdSoapAuthenticate = 786,
    kCmdSoapSetOption = 901,
};

// The limits of the call's texts.
constexpr size_t kAddressRoom = 768, kActionRoom = 256, kMethodRoom = 255, kNamespaceRoom = 512;

// A string or text parameter's characters, at most `room` of them.
std::string TextParam(CommandCall& call, int16_t n, size_t room)
{
    // The limit counts bytes, and a longer text is cut without an error.
    std::string text = GetTextParamBytes(call, n);
    if (text.size() > room)
        text.resize(room);
    return text;
}

bool OptionalString(CommandCall& call, int16_t n, uint8_t out[256])
{
    // Emptied first, so the caller has a valid empty string even if the parameter is absent.
    out[0] = 0;
    return n <= call.count && GetOptionalStringParam(call, n, out);
}

// Null when the process is not a web process or has no SOAP request pending, which callers take as
// nothing to answer.
SOAP_Handlers* RequestBeingAnswered()
{
    WebProcess* web = CurrentWebProcess();
    return web != nullptr ? web->pendingSoap : nullptr;
}

void AddParameterBody(CommandCall& call)
{
    uint8_t name[256] = {}, type[256] = {};
    GetStringParam(call, 1, name);
    // A variable or the calling method's own parameter ($n), as a proxy method passes.
    LanguageValueRecord value;
    if (CommandErrorPending() || !GetAnyParamValue(call, 2, value))
        return;
    // An absent type is passed on as null, which lets the envelope derive the type from the value.
    const bool typed = OptionalString(call, 3, type);
    if (!CommandErrorPending())
        CurrentSoapClient().AddParameterValue(name, value, typed ? type : nullptr);
    // Reached even if reading the type failed, so the value is released in both cases.
    ClearValue(value);
}

void CallBody(CommandCall& call)
{
    const std::string address = TextParam(call, 1, kAddressRoom);
    const std::string action = TextParam(call, 2, kActionRoom);
    const std::string method = TextParam(call, 3, kMethodRoom);
    const std::string nameSpace = TextParam(call, 4, kNamespaceRoom);
    int32_t mode = 0;
    if (call.count >= 5)
        GetOptionalLongParam(call, 5, &mode);
    // Tested once after all the parameters are read, so nothing is sent when one of them was
    // wrong.
    if (CommandErrorPending())
        return;
    const int16_t result = CurrentSoapClient().Call(address, action, method, nameSpace, int16_t(mode));
    // Sets OK from the result, because a call can fail for lack of memory without having raised an
    // error that clears it.
    SetOK(result == 0);
}

void GetResultBody(CommandCall& call)
{
    SoapClient* client = ExistingSoapClient();
    // A process that never used a SOAP command has no results, so the target stays untouched.
    if (client == nullptr || call.count < 1)
        return;
    uint8_t name[256] = {};
    const bool named = OptionalString(call, 2, name);
    if (CommandErrorPending())
        return;
    // Without a name the first result comes and every result goes; with one, they go
    // only when the star asks.
    const bool release = !named || (call.count >= 3 && IsStarParam(call, 3));
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    const CommandOperand& target = call.Param(1);
    if (IsVariableOperand(target)) {
        client->GetResult(OperandVariable(target), named ? text.c_str() : nullptr, release);
        return;
    }
    // The calling method's own $n, as a proxy method's result: the result is read into
    // a holder of $n's kind, then moved into $n.
    LanguageValueRecord current;
    if (!GetAnyParamValue(call, 1, current))
        return;
    const VariableRef holder = MakeVariableRef(reinterpret_cast<ConstStringPtr>("\x0B" "\x01soapresult"), -1,
                                               kScopeProcess, 0);
    // Giving the holder $n's value first makes GetResult convert to $n's type. It also means that
    // if no result is found, $n gets its own value back. The holder has process scope, since
    // GetResult refuses arrays for local variables.
    SetVariableRefValue(holder, current);
    client->GetResult(holder, named ? text.c_str() : nullptr, release);
    LanguageValueRecord got;
    GetVariableRefValue(holder, got);
    LanguageValueRecord moved;
    // Copied before the fetched value is released, so that $n does not depend on the holder.
    DuplicateValue(got, moved);
    ReleaseFetchedValue(holder, got);
    SetOutParamValue(call, 1, moved);
    LanguageValueRecord none = MakeUndefined();
    // Empties the holder, so a large result does not stay in the process after the command.
    SetVariableRefValue(holder, none);
}

void InfoBody(CommandCall& call)
{
    const int32_t kind = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    // Clamped before narrowing: 65536 would otherwise wrap to 0 and return the error code, whereas
    // 32767 gives empty text.
    Handle text = CurrentSoapClient().GetInfo(int16_t(std::clamp<int32_t>(kind, -32768, 32767)));
    if (text == nullptr)
        text = TbHandleNew(0);
    SetTextResultFromHandle(call, text);
    if (text != nullptr)
        TbHandleDispose(text);
}

void SendFaultBody(CommandCall& call)
{
    const int32_t kind = GetLongParam(call, 1);
    Handle text = GetTextParamHandle(call, 2);
    // Kind 1 blames the client and any other value the server. Outside a SOAP request the command
    // does nothing, but the text handle is still disposed of below.
    if (SOAP_Handlers* request = RequestBeingAnswered(); request != nullptr && text != nullptr && !CommandErrorPending())
        request->SetReplyFault(kind == 1 ? kSoapFaultClient : kSoapFaultServer, text);
    if (text != nullptr)
        TbHandleDispose(text);
}

// Reads its optional second and third parameters and drops them, so a call to this command changes
// nothing in the client.
void NoEffectBody(CommandCall& call)
{
    int32_t ignored = 0;
    if (call.count >= 2)
        GetOptionalLongParam(call, 2, &ignored);
    if (call.count >= 3)
        GetOptionalLongParam(call, 3, &ignored);
}

void IsRequestBody(CommandCall& call) { SetBooleanResult(call, RequestBeingAnswered() != nullptr); }

void AuthenticateBody(CommandCall& call)
{
    uint8_t user[256] = {}, password[256] = {};
    GetStringParam(call, 1, user);
    GetStringParam(call, 2, password);
    if (!CommandErrorPending())
        CurrentSoapClient().SetAuthentication(user, password);
    std::memset(password, 0, sizeof password);
}

void SetOptionBody(CommandCall& call)
{
    const int32_t option = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    SoapClient& client = CurrentSoapClient();
    switch (option) {
    case kSoapOptionTimeout:
    case kSoapOptionVersion:
        // The client takes option values as text, so the number goes over in decimal: 30 is passed
        // as the text 30 and parsed back there. An unknown option is ignored without reading the
        // second parameter.
        client.SetOption(option, std::to_string(GetLongParam(call, 2)));
        break;
    case kSoapOptionHeader: client.SetOption(option, GetTextParamBytes(call, 2)); break;
    default: break;
    }
}

} // namespace

void InstallSoapCommands()
{
    RegisterCommandBody(kCmdSoapAddParameter, AddParameterBody);
    RegisterCommandBody(kCmdSoapCall, CallBody);
    RegisterCommandBody(kCmdSoapGetResult, GetResultBody);
    RegisterCommandBody(kCmdSoapInfo, InfoBody);
    RegisterCommandBody(kCmdSoapSendFault, SendFaultBody);
    RegisterCommandBody(kCmdSoapNoEffect, NoEffectBody);
    RegisterCommandBody(kCmdSoapIsRequest, IsRequestBody);
    RegisterCommandBody(kCmdSoapAuthenticate, AuthenticateBody);
    RegisterCommandBody(kCmdSoapSetOption, SetOptionBody);
}
