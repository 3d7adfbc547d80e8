#include "app/SupportServices.h"

#include "app/PasswordLibrary.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "support/services/DrawingHelperServices.h"
#include "support/services/RemainingHelperServices.h"
#include "support/services/ShellServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

int16_t CurrentUser()
{
    VSecurityManager* m = TheSecurityManager();
    return m ? m->CurrentUserNumber() : 0;
}

void LibraryUserName(int16_t user, StringPtr name)
{
    name[0] = 0;
    int16_t count = 0;
    if (PasswordLibraryCall(kPassCount, 0, 0, &count) != 0)
        return;
    for (int16_t i = 1; i <= count; ++i) {
        std::string entry;
        int16_t number = 0;
        if (PasswordLibraryCall(kPassEntry, i, 0, nullptr, &entry, &number) == 0 && number == user) {
            const size_t length = std::min<size_t>(entry.size(), 255);
            name[0] = uint8_t(length);
            std::memcpy(name + 1, entry.data(), length);
            return;
        }
    }
}

} // namespace

// The name of user record +4 (Pascal, 32 bytes).
void UserRecordName(int16_t user, StringPtr name)
{
    name[0] = 0;
    Handle record = UserRecordByNumber(user);
    if (record == nullptr || TbHandleGetSize(record) < 36)
        return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*record) + 4;
    const uint8_t length = std::min<uint8_t>(bytes[0], 31);
    name[0] = length;
    std::memcpy(name + 1, bytes + 1, length);
}

void InstallSupportServices()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    s.CurrentProcess = [] { return CurrentProcessNumber(); };
    s.DelayProcess = [](int32_t ticks) {
        const int16_t me = CurrentProcessNumber();
        if (me <= 0)
            return;
        DelayProcess(me, uint32_t(std::max<int32_t>(ticks, 0)));
    };
    s.YieldProcess = [] {
        if (CurrentProcessNumber() > 0)
            YieldProcess();
    };
    // The shell's list is made on first use: it is always there.
    s.HaveSemaphoreList = [] { return true; };
    s.TimeSliceOver = [] { return CurrentProcessNumber() > 0 && TimeSliceOver(); };
    s.Quitting = [] { return Sched().quitAll != 0; };
    s.VisibleWindows = [] {
        std::vector<void*> windows;
        for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
            if (w->visible)
                windows.push_back(w);
        return windows;
    };
    s.WindowProcess = [](void* window) { return ProcessOfWindow(static_cast<TbWindow*>(window)); };
    s.Processes = [] {
        std::vector<int16_t> processes;
        for (int16_t n = 1; n <= ProcessCount(); ++n)
            if (const ProcessEntry* e = ProcessEntryOf(n); e && e->alive && !e->finished)
                processes.push_back(n);
        return processes;
    };
    s.ExternalPasswordActive = PasswordLibraryActive;
    s.ExternalUserName = [](StringPtr name) { LibraryUserName(CurrentUser(), name); };
    s.UsersListName = [](StringPtr name) { UserRecordName(CurrentUser(), name); };

    DrawingHelperServices& drawing = TheDrawingHelperServices();
    drawing.CurrentProcessNumber = [] { return CurrentProcessNumber(); };
    drawing.SelectProcessWindow = [](TbWindow* window) { SelectProcessWindow(window); };

    gShellServices.CurrentUserNumber = CurrentUser;
    gShellServices.NoAlertWord = []() -> int16_t {
        const taskuser* r = CurrentTaskUser();
        return r ? r->noAlertWord : 0;
    };
}
