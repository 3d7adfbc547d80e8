#include "forms/entry/DialogValueApi.h"

#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogContext.h"
#include "language/runtime/LanguageValue.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kNameLimit = 31;

// The dialog at 272, the variable's name at 310 and the record at 266; null (the error
// word set) when any of them is not usable.
uint8_t* Arguments(PluginParamBlock& block, DialogHandle* dialog, std::string* name)
{
    *dialog = DialogOfContextId(block.Get<uint32_t>(kPbArg1));
    if (*dialog == nullptr) {
        block.SetInt16(kPbError, kApiErrBadHandle);
        return nullptr;
    }
    const char* p = reinterpret_cast<const char*>(block.bytes + kPbText2);
    *name = std::string(p, std::min(strnlen(p, size_t(kPluginParamBlockSize - kPbText2)), kNameLimit));
    auto* record = static_cast<uint8_t*>(ApiAddressArgument(block, kPbHandle, kSqAddressData));
    if (record == nullptr)
        return nullptr;
    if (TbPtrGetSize(reinterpret_cast<Ptr>(record)) < kLanguageRecordSize) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return nullptr;
    }
    return record;
}

void ServeGetValue(PluginParamBlock& block)
{
    DialogHandle dialog = nullptr;
    std::string name;
    uint8_t* record = Arguments(block, &dialog, &name);
    if (record == nullptr)
        return;
    LanguageValueRecord held, copy;
    // A variable the dialog does not have answers undefined.
    if (GetDialogVariable(dialog, name.c_str(), held) && !DuplicateValue(held, copy)) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    LanguageRecordToGateway(copy, record);
}

void ServeSetValue(PluginParamBlock& block)
{
    DialogHandle dialog = nullptr;
    std::string name;
    const uint8_t* record = Arguments(block, &dialog, &name);
    if (record == nullptr)
        return;
    LanguageValueRecord given, own;
    GatewayRecordToLanguage(record, given);
    // The caller keeps its record: the variable takes a copy of its own.
    if (!DuplicateValue(given, own)) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    if (!SetDialogVariable(dialog, name.c_str(), own, true))
        ClearValue(own);
}

} // namespace

void RegisterDialogValueApi()
{
    RegisterApiService(kApiGetDialogValue, ServeGetValue);
    RegisterApiService(kApiSetDialogValue, ServeSetValue);
}
