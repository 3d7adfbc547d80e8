// Named semaphores, one owner each.
#include "support/process/Semaphores.h"

#include "support/services/RemainingHelperServices.h"
#include "toolbox/Text.h"

#include <cstring>
#include <map>
#include <string>

namespace {

struct Semaphore {
    int16_t owner = 0;
    int16_t waiting = 0;
};
std::map<std::string, Semaphore>& Semaphores()
{
    static std::map<std::string, Semaphore> list;
    return list;
}

// The key is exactly the counted bytes after the length byte, so names that differ only in case
// are different semaphores.
std::string Key(ConstStringPtr name) { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }

} // namespace

void CutSemaphoreName(ConstStringPtr name, StringPtr out)
{
    uint8_t n = name[0];
    if (n > 31) {
        n = 31;
        // The 31st character must not be the first byte of a pair.
        if (TbTextByteKind(name + 1, 30) == -1)
            n = 30;
    }
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}

SemaphoreServices& TheSemaphoreServices()
{
    static SemaphoreServices services;
    return services;
}

bool AcquireSemaphore(ConstStringPtr name, int32_t ticks)
{
    // When a set service is installed it replaces the local list for this call, and its answer is
    // returned as it is.
    if (auto set = TheSemaphoreServices().set)
        return set(name, ticks);
    RemainingHelperServices& s = TheRemainingHelperServices();
    int16_t me = s.CurrentProcess();
    auto& list = Semaphores();
    std::string key = Key(name);
    auto it = list.find(key);
    if (it == list.end()) {
        list[key].owner = me;
        return false;
    }
    // A process that already holds the name gets it again at once. There is no nesting count, so
    // one release frees it however often it was acquired.
    if (it->second.owner == me)
        return false;
    if (ticks <= 0)
        return true;
    ++it->second.waiting;
    s.DelayProcess(ticks);
    s.YieldProcess();
    // Other processes can run during the pause and erase the entry, which would leave the old
    // iterator dangling, so the name is looked up afresh. A name freed and not retaken by then
    // goes to this process.
    it = list.find(key);
    if (it == list.end()) {
        list[key].owner = me;
        return false;
    }
    --it->second.waiting;
    return true;
}

bool AcquireSemaphoreNamed(ConstStringPtr name, int32_t ticks)
{
    if (!TheRemainingHelperServices().HaveSemaphoreList())
        return true;
    Str31 cut;
    CutSemaphoreName(name, cut);
    return AcquireSemaphore(cut, ticks);
}

void ReleaseSemaphoreNamed(ConstStringPtr name)
{
    if (auto clear = TheSemaphoreServices().clear)
        return clear(name);
    Str31 cut;
    CutSemaphoreName(name, cut);
    auto& list = Semaphores();
    // Only the owner's release removes the entry; an unknown name or another process's semaphore
    // is left alone.
    auto it = list.find(Key(cut));
    if (it != list.end() && it->second.owner == TheRemainingHelperServices().CurrentProcess())
        list.erase(it);
}

void ClearSemaphores()
{
    if (auto clearAll = TheSemaphoreServices().clearAll)
        clearAll();
    Semaphores().clear();
}
