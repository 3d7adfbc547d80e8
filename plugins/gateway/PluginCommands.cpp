/*
 * Bodies for four language commands on plug-ins, plus a hook that turns off the plug-ins the
 * current user may not use. Install puts them in the command table and in the interpreter's
 * services, and release undoes both. The access commands share one resource per access number, a
 * 32-bit group number: 845 writes it, 846 reads it, and the hook compares it with the user's
 * groups. Command 696 reaches the interface's selectors through GatewayDispatch, as a plug-in's
 * call would. Results go back through the command's parameters and the OK variable.
 */
#include "plugins/gateway/PluginCommands.h"

#include "app/VSecurityManager.h"
#include "framework/core/VEngine.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/UserCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int16_t kSelectorCallInfo = 429;
constexpr int16_t kSelectorRegisteredOwner = 430;
constexpr int16_t kSelectorCallNumbers = 431;

const LoadedPlugin* PluginOfCode(int32_t code)
{
    for (const LoadedPlugin& p : LoadedPlugins())
        if (int32_t(p.code) == code)
            return &p;
    return nullptr;
}

constexpr int32_t kSqTurnedOff = -250;

// Positions are 1-based, so position 1 is element 0 of the list. Group 0 admits everybody and is
// passed over without asking for the user's groups.
void TurnOffPluginsOutsideUser()
{
    const int16_t count = int16_t(LoadedPlugins().size());
    for (int16_t i = 1; i <= count; ++i) {
        const LoadedPlugin& p = LoadedPlugins()[size_t(i - 1)];
        if (!p.active || PluginOffInProcess(i))
            continue;
        const int32_t group = PluginAccessGroup(p);
        if (group == 0 || UserInGroup(int16_t(group), nullptr))
            continue;
        // The plug-in is marked off before it is called, and a marked one is skipped above, so a
        // second run in the process does not repeat the call.
        TurnPluginOffInProcess(i);
        CallPlugins(kSqTurnedOff, i);
    }
}

// 696: the answers of the interface's selectors 429 (a long), 430 (two names) and 431
// (two longs), passed on to the variables given.
void PluginCallInfoBody(CommandCall& call)
{
    PluginParamBlock first;
    GatewayDispatch(kSelectorCallInfo, first);
    char owner[256] = {}, organisation[256] = {};
    PluginParamBlock names;
    // The two names come back through addresses in 32-bit fields, so the stack buffers get ids for
    // the length of one dispatch. Both ids are retired straight after it, before the buffers go
    // out of scope.
    const uint32_t ownerId = GatewayIds().Register(GatewayIdKind(kSqAddressData), owner);
    const uint32_t organisationId = GatewayIds().Register(GatewayIdKind(kSqAddressData), organisation);
    names.Set<uint32_t>(kPbArg1, ownerId);
    names.Set<uint32_t>(kPbArg2, organisationId);
    GatewayDispatch(kSelectorRegisteredOwner, names);
    GatewayIds().Retire(ownerId);
    GatewayIds().Retire(organisationId);
    PluginParamBlock numbers;
    GatewayDispatch(kSelectorCallNumbers, numbers);
    auto pascal = [](const char* c, uint8_t* out) {
        out[0] = uint8_t(strnlen(c, 255));
        std::memcpy(out + 1, c, out[0]);
    };
    uint8_t ownerText[256], organisationText[256];
    pascal(owner, ownerText);
    pascal(organisation, organisationText);
    // Parameters the caller left out are not touched, and after a pending error the remaining ones
    // stay as they were.
    if (call.count >= 1)
        SetLongVarParam(call, 1, first.GetInt32(kPbArg1));
    if (call.count >= 2 && !CommandErrorPending())
        SetStringVarParam(call, 2, ownerText);
    if (call.count >= 3 && !CommandErrorPending())
        SetStringVarParam(call, 3, organisationText);
    if (call.count >= 4 && !CommandErrorPending())
        SetLongVarParam(call, 4, numbers.GetInt32(kPbArg1));
    if (call.count >= 5 && !CommandErrorPending())
        SetLongVarParam(call, 5, numbers.GetInt32(kPbArg2));
}

// Writes the resource's file; false on failure.
bool WriteOut(Handle h)
{
    if (PseudoChangedResource(h) != noErr)
        return false;
    int16_t ref = -1, typeIndex = 0, entryIndex = 0;
    if (PseudoHomeResFile(h, &ref, &typeIndex, &entryIndex) != noErr || PseudoUpdateResFile(ref) != noErr)
        return false;
    sync();
    return true;
}

// 845: the Designer's or an Administrator's only.
void SetPluginAccessBody(CommandCall& call)
{
    // OK starts false, so the early returns below need not set it.
    SetOK(false);
    const int32_t code = GetLongParam(call, 1);
    uint8_t name[256] = {};
    GetStringParam(call, 2, name);
    if (CommandErrorPending() || !DesignerOrAdministratorElseRefuse())
        return;
    const LoadedPlugin* plugin = PluginOfCode(code);
    const int16_t group = GroupNumberOfName(name);
    // An empty name stands for group 0, everybody. A name that yields 0 without being empty
    // matches no group and is refused, or a misspelling would open the plug-in to all.
    if (plugin == nullptr || (name[0] != 0 && group == 0))
        return;
    const int16_t id = PluginAccessResource(*plugin);
    const int32_t value = group;
    Handle h = PseudoGetResource(kPluginAccessType, id, false);
    if (h != nullptr) {
        TbHandleSetSize(h, 4);
        if (TbHandleGetSize(h) != 4)
            return;
        std::memcpy(*h, &value, 4);
    } else {
        h = TbHandleNew(4);
        if (h == nullptr)
            return;
        std::memcpy(*h, &value, 4);
        // Once the resource is added its handle belongs to the resource file; it is disposed here
        // just when the adding fails.
        if (PseudoAddResource(h, kPluginAccessType, id) != noErr) {
            TbHandleDispose(h);
            return;
        }
    }
    SetOK(WriteOut(h));
}

// 846.
void GetPluginAccessBody(CommandCall& call)
{
    SetOK(false);
    uint8_t name[256] = {};
    const int32_t code = GetLongParam(call, 1);
    const LoadedPlugin* plugin = CommandErrorPending() ? nullptr : PluginOfCode(code);
    if (plugin != nullptr) {
        Handle h = PseudoGetResource(kPluginAccessType, PluginAccessResource(*plugin), false);
        if (h != nullptr && *h != nullptr && TbHandleGetSize(h) >= 4) {
            int32_t group = 0;
            std::memcpy(&group, *h, 4);
            if (group != 0)
                GroupNameOfNumber(int16_t(group), name);
        }
    }
    SetStringResult(call, name);
    // The name is empty both for an unknown code and for a plug-in open to everybody. OK tells the
    // two apart.
    SetOK(plugin != nullptr);
}

// 847.
void GetPluginListBody(CommandCall& call)
{
    std::vector<int32_t> codes;
    for (const LoadedPlugin& p : LoadedPlugins())
        codes.push_back(int32_t(p.code));
    StoreLongsIntoArrayParameter(call, 1, codes);
    if (CommandErrorPending())
        return;
    ResizeTextArrayParam(call, 2, 0);
    // Codes and names are taken from the same list in the same order, so equal positions in the
    // two arrays mean the same plug-in.
    for (const LoadedPlugin& p : LoadedPlugins()) {
        uint8_t s[256] = { uint8_t(std::min<size_t>(p.name.size(), 255)) };
        std::memcpy(s + 1, p.name.data(), s[0]);
        AppendTextArrayElement(s);
    }
    StoreArrayParam(call, 2);
}

} // namespace

void InstallPluginCommands()
{
    RegisterCommandBody(696, PluginCallInfoBody);
    RegisterCommandBody(845, SetPluginAccessBody);
    RegisterCommandBody(846, GetPluginAccessBody);
    RegisterCommandBody(847, GetPluginListBody);
    gInterpreterServices.TurnOffPluginsOutsideUser = TurnOffPluginsOutsideUser;
}

void ReleasePluginCommands()
{
    for (int16_t n : { 696, 845, 846, 847 })
        RegisterCommandBody(n, nullptr);
    gInterpreterServices.TurnOffPluginsOutsideUser = InterpreterServices {}.TurnOffPluginsOutsideUser;
}
