// Named semaphores over the process table: waits are flag waits with a delay.
#include "app/Semaphores.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "support/process/Semaphores.h"

#include <algorithm>
#include <cstring>

namespace {

// The constructor and the lookups all take their name through this cut, so two names that agree
// after it mean the same semaphore. cut[0] is the length byte and the text starts at cut[1].
std::string Key(ConstStringPtr name)
{
    Str31 cut;
    CutSemaphoreName(name, cut);
    return std::string(reinterpret_cast<const char*>(cut + 1), cut[0]);
}

// The waiter's flag may be written only while its fiber is there and still waits on it.
bool StillWaits(const ASemaphore::Waiter& w)
{
    const ProcessEntry* e = ProcessEntryOf(w.entry);
    // A live entry is not enough: it may be waiting on something else by now, so its flagPtr must
    // still be this waiter's own flag.
    return e && e->alive && e->flagPtr == w.flag;
}

// A free semaphore that nothing uses any more goes from the list.
void DeleteIfUnused(ASemaList& list, const std::string& key)
{
    int32_t i = list.FindByName(key);
    if (i < 0)
        return;
    ASemaphore* s = list.At(i);
    if (s->Owner() == 0 && s->UseCount() <= 0 && s->Waiters().empty())
        list.DeleteAt(i);
}

} // namespace

// The maker owns the semaphore from the start, which is why SetSemaphore returns straight after
// inserting a new one.
ASemaphore::ASemaphore(ConstStringPtr name) : m_name(Key(name)), m_owner(SemaphoreCurrentProcess()) {}

void ASemaphore::AddWaiter(int16_t* flag)
{
    *flag = 1;
    // Two numbers are kept because they can differ: StillWaits finds the scheduler entry by the
    // first, while ownership and DropWaitersOf go by the second.
    m_waiters.push_back(Waiter { flag, CurrentProcessNumber(), SemaphoreCurrentProcess() });
}

void ASemaphore::RemoveWaiter(int16_t* flag)
{
    std::erase_if(m_waiters, [flag](const Waiter& w) { return w.flag == flag; });
}

int ASemaphore::DropWaitersOf(int16_t process)
{
    return int(std::erase_if(m_waiters, [process](const Waiter& w) { return w.process == process; }));
}

bool ASemaphore::Release(int16_t caller)
{
    if (m_owner != caller)
        return false;
    m_owner = 0;
    // The new owner stays listed; its own SetSemaphore removes the entry after waking. With owner
    // 3 and waiters 5 (no longer waiting) and 7, 5 is passed over, 7 becomes owner and the answer
    // is false.
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
        if (!StillWaits(*it))
            continue;
        *it->flag = 0;
        m_owner = it->process;
        break;
    }
    return m_owner == 0;
}

// Unlike Release this names no successor, so a woken SetSemaphore finds an owner other than itself
// and answers true.
void ASemaphore::ReleaseAll()
{
    // A waiter that no longer waits (killed mid-wait) stays listed until its process's
    // end drops it with the use count it held.
    std::erase_if(m_waiters, [](const Waiter& w) {
        if (!StillWaits(w))
            return false;
        *w.flag = 0;
        return true;
    });
    m_owner = 0;
}

ASemaList::~ASemaList()
{
    Clear();
}

int32_t ASemaList::FindByName(const std::string& name) const
{
    // The binary search relies on Insert using this same byte order.
    auto it = std::lower_bound(m_items.begin(), m_items.end(), name,
        [](const ASemaphore* s, const std::string& n) { return s->Name() < n; });
    return it != m_items.end() && (*it)->Name() == name ? int32_t(it - m_items.begin()) : -1;
}

int32_t ASemaList::Insert(ASemaphore* semaphore)
{
    auto it = std::lower_bound(m_items.begin(), m_items.end(), semaphore->Name(),
        [](const ASemaphore* s, const std::string& n) { return s->Name() < n; });
    return int32_t(m_items.insert(it, semaphore) - m_items.begin());
}

void ASemaList::DeleteAt(int32_t index)
{
    // Later indices move down by one, so loops that delete while walking the list run from the
    // end.
    delete m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
}

void ASemaList::Clear()
{
    for (ASemaphore* s : m_items)
        delete s;
    m_items.clear();
}

ASemaList& TheSemaphoreList()
{
    static ASemaList list;
    return list;
}

int16_t SemaphoreCurrentProcess()
{
    if (taskuser* record = CurrentTaskUser())
        return record->processNumber;
    return CurrentProcessNumber();
}

bool SetSemaphore(ConstStringPtr name, int32_t ticks)
{
    ASemaList& list = TheSemaphoreList();
    std::string key = Key(name);
    int16_t me = SemaphoreCurrentProcess();
    int32_t i = list.FindByName(key);
    if (i < 0) {
        list.Insert(new ASemaphore(name));
        return false;
    }
    ASemaphore* s = list.At(i);
    if (s->Owner() == me)
        return false;
    if (s->Owner() == 0) { // left free by a release that could not delete it
        s->SetOwner(me);
        return false;
    }
    if (ticks <= 0)
        return true;

    // The list holds the address of this local, so the function has to stay in its frame until
    // RemoveWaiter has run.
    int16_t flag = 0;
    s->AddWaiter(&flag);
    // The count keeps ClearSemaphore and DeleteIfUnused from deleting the semaphore while this
    // process sleeps.
    s->ChangeUseCount(1);
    int16_t n = CurrentProcessNumber();
    // The flag wait and the delay are both set before the yield, so either a release or the end of
    // the ticks can resume the process. Both are cancelled afterwards, before the flag goes out of
    // scope.
    WaitOnFlag(&flag);
    DelayProcess(n, uint32_t(ticks));
    YieldProcess();
    DelayProcess(n, 0);
    ClearFlagWait(n);
    // The semaphore may have been deleted and made again meanwhile.
    i = list.FindByName(key);
    if (i < 0)
        return true;
    s = list.At(i);
    s->RemoveWaiter(&flag);
    s->ChangeUseCount(-1);
    // The owner decides, not the flag: Release has already made this process the owner, a timeout
    // leaves another one, and ReleaseAll leaves 0.
    bool taken = s->Owner() != me;
    DeleteIfUnused(list, key);
    return taken;
}

void ClearSemaphore(ConstStringPtr name)
{
    ASemaList& list = TheSemaphoreList();
    int32_t i = list.FindByName(Key(name));
    // Release must come first, as it may hand the semaphore to a waiter. If it ends free but still
    // in use, it stays listed with owner 0.
    if (i >= 0 && list.At(i)->Release(SemaphoreCurrentProcess()) && list.At(i)->UseCount() <= 0)
        list.DeleteAt(i);
}

int16_t SemaphoreOwner(ConstStringPtr name)
{
    ASemaList& list = TheSemaphoreList();
    int32_t i = list.FindByName(Key(name));
    return i < 0 ? 0 : list.At(i)->Owner();
}

void ReleaseProcessSemaphores(int16_t process)
{
    ASemaList& list = TheSemaphoreList();
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        ASemaphore* s = list.At(i);
        if (s->Owner() != process)
            continue;
        s->ReleaseAll();
        if (s->UseCount() <= 0 && s->Waiters().empty())
            list.DeleteAt(i);
    }
}

void DropProcessWaiters(int16_t process)
{
    ASemaList& list = TheSemaphoreList();
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        ASemaphore* s = list.At(i);
        int dropped = s->DropWaitersOf(process);
        if (!dropped)
            continue;
        // A waiter killed mid-wait never ran the rest of its set.
        s->ChangeUseCount(-dropped);
        if (s->Owner() == 0 && s->UseCount() <= 0 && s->Waiters().empty())
            list.DeleteAt(i);
    }
}

void InstallSemaphores()
{
    SemaphoreServices& s = TheSemaphoreServices();
    s.set = SetSemaphore;
    s.clear = ClearSemaphore;
    s.clearAll = [] { TheSemaphoreList().Clear(); };
}
