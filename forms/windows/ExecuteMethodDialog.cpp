#include "forms/windows/ExecuteMethodDialog.h"

#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/services/DatabaseServices.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/MethodListDialog.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/InternalDialog.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "framework/windows/WindowsStart.h"
#include "host/Display.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kMethodProcessKind = 3;
constexpr int32_t kMethodProcessType = 3;
constexpr int32_t kRecordBytes = 44;
constexpr int32_t kGroupAt = 40;
// The dialog's window rectangle, kept for each user in the structure.
constexpr OSType kPlaceType = "rex1"_os;

int32_t gProcessCounter = 0;
std::string gPendingMethod;
std::string gPendingProcessName;

std::string ListItem(int16_t list, int16_t item)
{
    Str255 text = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

int32_t NumberOf(const std::string& text, int32_t otherwise)
{
    int32_t out = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size() ? out : otherwise;
}

// The access group of a project method by name; 0 for none (or no such method).
int16_t AccessGroupOf(const std::string& name)
{
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || !*records || count <= 0)
        return 0;
    count = std::min(count, TbHandleGetSize(records) / kRecordBytes);
    for (int32_t i = 0; i < count; ++i) {
        const char* record = *records + i * kRecordBytes;
        const uint8_t length = std::min<uint8_t>(uint8_t(record[0]), 31);
        if (std::string(record + 1, length) == name) {
            int16_t group = 0;
            std::memcpy(&group, record + kGroupAt, 2);
            return group;
        }
    }
    return 0;
}

} // namespace

TbRect MethodProcessWindowRect(int16_t process, const TbRect& screen)
{
    // '7Rec' 1: top, left, bottom, right.
    TbRect r { 50, 50, 350, 200 };
    if (Handle h = TbResourceGet("7Rec"_os, 1); h && *h && TbHandleGetSize(h) >= 8) {
        int16_t v[4];
        std::memcpy(v, *h, sizeof v);
        r = TbRect { v[0], v[1], v[2], v[3] };
    }
    // Each further process a step right and down, all of them below the tool bar.
    const int32_t step = process - 3;
    int32_t top = r.top + kTbMenuBarHeight + ClientAreaShift() + 20 * step, left = r.left + 10 * step;
    const int32_t width = std::max<int32_t>(r.right - r.left, 350), height = std::max<int32_t>(r.bottom - r.top, 200);
    // Kept 5 pixels inside the screen.
    left = std::clamp<int32_t>(left, screen.left + 5, std::max<int32_t>(screen.left + 5, screen.right - 5 - width));
    top = std::clamp<int32_t>(top, screen.top + 5, std::max<int32_t>(screen.top + 5, screen.bottom - 5 - height));
    return TbRect { int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width) };
}

namespace {

// A method run beside others shows in a window of its process, titled with its name.
void OpenMethodProcessWindow(const std::string& processName)
{
    const int16_t me = CurrentProcessNumber();
    if (ProcessCount() <= 1 || me <= 0)
        return;
    const HostRect frame = HostDisplayFrameRect();
    TbRect screen { int16_t(frame.top), int16_t(frame.left), int16_t(frame.bottom), int16_t(frame.right) };
    if (screen.right <= screen.left || screen.bottom <= screen.top)
        screen = TbRect { 0, 0, 480, 640 };
    uint8_t title[256] = { uint8_t(std::min<size_t>(processName.size(), 255)) };
    std::memcpy(title + 1, processName.data(), title[0]);
    if (TbWindow* window = TbWindowNew(MethodProcessWindowRect(me, screen), title, true, true, false, 0))
        SetProcessMainWindow(me, window);
}

// The entry of a method process: the method its starter handed over.
void RunMethodProcess()
{
    std::string method, name;
    method.swap(gPendingMethod);
    name.swap(gPendingProcessName);
    if (method.empty())
        return;
    OpenMethodProcessWindow(name);
    if (gTraceNextProcess && gDebuggerHookServices.TraceCurrentProcess) {
        gTraceNextProcess = false;
        gDebuggerHookServices.TraceCurrentProcess();
    }
    gDatabaseServices.RunProjectMethod(method);
    // The windows the method left, with the process's own.
    CloseProcessWindows(CurrentProcessNumber());
}

// The debugger is loaded and has a window to stop in.
bool DebuggerAvailable()
{
    return gDebuggerHookServices.TraceCurrentProcess != nullptr && gErrorDialogServices.CanShowDebugger();
}

class ADialExecProc : public ADial7Q {
public:
    explicit ADialExecProc(std::vector<std::string> names) : ADial7Q("ExecProc"), fNames(std::move(names)) {}

    void OnBeforeOpen() override
    {
        DialogVariables& v = Variables();
        std::string rows;
        for (size_t k = 0; k < fNames.size(); ++k)
            rows += (k ? "\r" : "") + fNames[k];
        v["tProcNames"] = rows;
        v["listeProc"] = fNames.empty() ? "0" : "1";
        v["vClientsLists"] = ListItem(kExecuteTargetsList, 7);
        v["cbnewprocess"] = "0";
        v["doisexe"] = "0";
        EnableVariable("bex", !fNames.empty());
        EnableVariable("bDebug", DebuggerAvailable());
        // Where the user left it; without a stored place the form places itself.
        TbRect place {};
        if (ReadStoredUserRect(kPlaceType, &place))
            PlaceFormWindow(v, place);
        else
            v[kFormWindowRect] = "";
    }

    void OnEnded(bool) override
    {
        TbRect place {};
        if (FormWindowPlace(Variables(), &place))
            WriteUserRect(kPlaceType, place);
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        DialogVariables& v = Variables();
        if (object == "vClientsLists") {
            // Another target runs nothing in a new process or under the debugger.
            const bool here = NumberOf(v["vClientsLists"], 1) <= 1;
            if (!here)
                v["cbnewprocess"] = "0";
            EnableVariable("cbnewprocess", here);
            EnableVariable("bDebug", here && DebuggerAvailable());
            *ended = false;
            return 0;
        }
        if (object == "bex" || object == "bDebug" || NumberOf(v["doisexe"], 0) == 1) {
            fEndedBy = object == "bDebug" ? 2 : 1;
            *ended = true;
        } else {
            // A choice in the list or the check box keeps the dialog open.
            *ended = false;
        }
        return fEndedBy;
    }

    std::string Chosen()
    {
        const int32_t row = NumberOf(Variables()["listeProc"], 0);
        return row >= 1 && size_t(row) <= fNames.size() ? fNames[size_t(row - 1)] : std::string();
    }
    bool NewProcess() { return NumberOf(Variables()["cbnewprocess"], 0) != 0; }
    int fEndedBy = 0;

private:
    std::vector<std::string> fNames;
};

} // namespace

std::string NextMethodProcessName() { return "P_" + std::to_string(gProcessCounter + 1); }

bool RunProjectMethodChosen(const std::string& name, bool debug, bool newProcess)
{
    if (name.empty() || !gDatabaseServices.MethodExists(name))
        return false;
    const int16_t group = AccessGroupOf(name);
    if (group != 0 && !gInterpreterServices.UserInGroup(group, nullptr)) {
        RaiseLanguageError(kExecuteMethodAccessError, kExecuteMethodAccessCode);
        return false;
    }
    // Without a debugger to stop in, a debug run is a plain run.
    debug = debug && DebuggerAvailable();
    if (!newProcess) {
        if (debug)
            gDebuggerHookServices.TraceCurrentProcess();
        gDatabaseServices.RunProjectMethod(name);
        return true;
    }
    const std::string processName = "P_" + std::to_string(++gProcessCounter);
    uint8_t pname[32] = { uint8_t(processName.size()) };
    std::memcpy(pname + 1, processName.data(), processName.size());
    gPendingMethod = name;
    gPendingProcessName = processName;
    // The new process stops at its method's first line; the process's start takes the
    // request.
    if (debug)
        gTraceNextProcess = true;
    const int16_t process =
        LaunchProcess(RunMethodProcess, 1, GetProcessStackSize(kMethodProcessKind), pname, false, kMethodProcessType);
    if (process == 0) {
        gPendingMethod.clear();
        gPendingProcessName.clear();
        if (debug)
            gTraceNextProcess = false;
        return false;
    }
    SetProcessType(process, kMethodProcessType);
    return true;
}

bool ShowExecuteMethodDialog()
{
    ADialExecProc dialog(RunnableProjectMethods());
    if (dialog.Run() == 0 || dialog.fEndedBy == 0)
        return false;
    const std::string name = dialog.Chosen();
    return RunProjectMethodChosen(name, dialog.fEndedBy == 2, dialog.NewProcess());
}
