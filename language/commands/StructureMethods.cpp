#include "language/commands/StructureMethods.h"

#include "app/services/DatabaseServices.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <map>

namespace {

constexpr ResType kMethodTableType = 0x54503751; // 'TP7Q'
constexpr int32_t kMethodRecordSize = 44;

std::map<int16_t, MethodCode>& LoadedCode()
{
    static std::map<int16_t, MethodCode> code;
    return code;
}

bool CodeOf(int16_t resource, MethodCode* out)
{
    auto& loaded = LoadedCode();
    auto it = loaded.find(resource);
    if (it == loaded.end()) {
        MethodCode code;
        if (LoadMethodCode(resource, &code) != noErr)
            return false;
        it = loaded.emplace(resource, code).first;
        if (gDebuggerHookServices.RegisterCode)
            gDebuggerHookServices.RegisterCode(resource, code.lines);
    }
    *out = it->second;
    return true;
}

Handle MethodTable(int32_t* count)
{
    Handle h = PseudoGetResource(kMethodTableType, 0, true);
    *count = h ? TbHandleGetSize(h) / kMethodRecordSize : 0;
    return h;
}

// The method's 1-based index in the table (0: none with code).
int32_t FindMethod(const std::string& name)
{
    if (name.empty() || name.size() > 31)
        return 0;
    BuildMethodIndexes();
    uint8_t pascal[32] = { uint8_t(name.size()) };
    std::memcpy(pascal + 1, name.data(), name.size());
    return FindMethodByName(pascal, true);
}

} // namespace

void ForgetStructureMethods()
{
    for (auto& [resource, code] : LoadedCode()) {
        if (gDebuggerHookServices.ForgetLoadedCode)
            gDebuggerHookServices.ForgetLoadedCode(code.lines);
        DisposeMethodCode(&code);
    }
    LoadedCode().clear();
    FreeMethodIndexes();
}

void InstallStructureMethods()
{
    gInterpreterServices.MethodRecords = MethodTable;
    gInterpreterServices.MethodHasCode = [](int16_t resource) {
        MethodCode code;
        return CodeOf(resource, &code);
    };
    gInterpreterServices.MethodCodeOf = CodeOf;
    gDatabaseServices.MethodExists = [](const std::string& name) { return FindMethod(name) != 0; };
    gDatabaseServices.RunProjectMethod = [](const std::string& name) {
        const int32_t index = FindMethod(name);
        int32_t count = 0;
        Handle table = MethodTable(&count);
        if (index < 1 || index > count || table == nullptr)
            return;
        int16_t resource = 0;
        std::memcpy(&resource, *table + (index - 1) * kMethodRecordSize + 32, 2);
        MethodCode code;
        if (CodeOf(resource, &code)) {
            CurrentLanguageProcess().nextRunName = name;
            CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, int16_t(index));
        }
    };
    // The loaded code belongs to the structure: it goes when the structure closes.
    auto close = gDatabaseServices.CloseStructure;
    gDatabaseServices.CloseStructure = [close] {
        ForgetStructureMethods();
        if (close)
            close();
    };
}
