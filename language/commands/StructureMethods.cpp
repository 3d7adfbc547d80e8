#include "language/commands/StructureMethods.h"

#include "app/services/DatabaseServices.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "framework/text/IndexedStrings.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr ResType kMethodTableType = 0x54503751; // 'TP7Q'
constexpr int32_t kMethodRecordSize = 44;
constexpr ResType kDatabaseMethodsType = 0x44425052; // 'DBPR'
constexpr int16_t kListDatabaseMethods = 405;
constexpr int32_t kDatabaseMethodCount = 10;

std::map<int16_t, MethodCode>& LoadedCode()
{
    static std::map<int16_t, MethodCode> code;
    return code;
}

// Code forgotten while the structure stays open: a method that is running (in this
// process or one waiting) still reads its lines, so they are freed only when the
// structure closes.
std::vector<MethodCode>& RetiredCode()
{
    static std::vector<MethodCode> code;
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

// The ten code numbers of the database methods ('DBPR' 0), null when the structure has none.
Handle DatabaseMethodTable()
{
    Handle h = PseudoGetResource(kDatabaseMethodsType, 0, true);
    return h && *h && TbHandleGetSize(h) >= kDatabaseMethodCount * 2 ? h : nullptr;
}

// The code of database method `index` (1 to 10); 0 or -1 in the table means none.
int16_t DatabaseMethodCode(int32_t index)
{
    Handle table = DatabaseMethodTable();
    if (!table || index < 1 || index > kDatabaseMethodCount)
        return 0;
    int16_t code = 0;
    std::memcpy(&code, *table + (index - 1) * 2, 2);
    return code > 0 ? code : 0;
}

void RunDatabaseMethodWith(int32_t index, int16_t count, Handle params)
{
    const int16_t resource = DatabaseMethodCode(index);
    MethodCode code;
    if (resource == 0 || !CodeOf(resource, &code))
        return;
    Str255 name = { 0 };
    GetIndexedString(name, kListDatabaseMethods, int16_t(index + 1));
    CurrentLanguageProcess().nextRunName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    const bool framed = gDebuggerHookServices.PushDatabaseMethodFrame != nullptr;
    if (framed)
        gDebuggerHookServices.PushDatabaseMethodFrame(int16_t(index));
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, count, params, 0);
    if (framed)
        gDebuggerHookServices.PopCallFrame();
}

void RunDatabaseMethod(int32_t index) { RunDatabaseMethodWith(index, 0, nullptr); }

} // namespace

void ForgetStructureMethods()
{
    for (auto& [resource, code] : LoadedCode())
        RetiredCode().push_back(code);
    LoadedCode().clear();
    FreeMethodIndexes();
    // Call sites hold copies of the code just forgotten: they look again.
    NoteMethodCodeChanged();
}

void ReleaseStructureMethods()
{
    ForgetStructureMethods();
    for (MethodCode& code : RetiredCode()) {
        if (gDebuggerHookServices.ForgetLoadedCode)
            gDebuggerHookServices.ForgetLoadedCode(code.lines);
        DisposeMethodCode(&code);
    }
    RetiredCode().clear();
}

void RunProjectMethodWithParams(const std::string& name, int16_t count, Handle params)
{
    const int32_t index = FindMethod(name);
    int32_t methods = 0;
    Handle table = MethodTable(&methods);
    if (index < 1 || index > methods || table == nullptr)
        return;
    int16_t resource = 0;
    std::memcpy(&resource, *table + (index - 1) * kMethodRecordSize + 32, 2);
    MethodCode code;
    if (CodeOf(resource, &code)) {
        CurrentLanguageProcess().nextRunName = name;
        const bool framed = gDebuggerHookServices.PushMethodCallFrame != nullptr;
        if (framed)
            gDebuggerHookServices.PushMethodCallFrame(resource, true);
        CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, params != nullptr ? count : int16_t(0), params,
                   int16_t(index));
        if (framed)
            gDebuggerHookServices.PopCallFrame();
    }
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
    gDatabaseServices.RunProjectMethod = [](const std::string& name) { RunProjectMethodWithParams(name, 0, nullptr); };
    // The start-up database method ("On Startup", index 1) when the structure names its code.
    gDatabaseServices.StartupDatabaseMethod = []() -> int32_t { return DatabaseMethodCode(1) != 0 ? 1 : -1; };
    gDatabaseServices.RunDatabaseMethod = RunDatabaseMethod;
    gDatabaseServices.DatabaseMethodExists = [](int32_t index) {
        MethodCode code;
        const int16_t resource = DatabaseMethodCode(index);
        return resource != 0 && CodeOf(resource, &code);
    };
    gDatabaseServices.RunDatabaseMethodWith = RunDatabaseMethodWith;
    gMethodCodeServices.DatabaseMethodNumbers = [] { return DatabaseMethodTable(); };
    // The loaded code belongs to the structure: it goes when the structure closes, by
    // whatever path (another open closes the one before it too).
    gDatabaseServices.StructureClosing = ReleaseStructureMethods;
}
