// The language's named semaphores: one list for the whole application, sorted by
// name. A semaphore records the process number (the per-process record's position)
// of its owner; a process that waits for one sleeps on a 16-bit flag of its own
// stack that the releasing process clears.
//
// Rules that keep a waiter's flag safe to write:
// - A flag is written only while its process is live and its entry still waits on
//   that very flag (the flag lives on the waiter's fiber stack).
// - The waiter entries of an ending process are dropped (DropProcessWaiters), and
//   with them the use count a waiter killed mid-wait still held.
// - A semaphore left with owner 0 (kept because an operation still used it) is free:
//   the next set takes it.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kSemaphoreNameLimit = 31;

class ASemaphore {
public:
    struct Waiter {
        int16_t* flag = nullptr;
        int16_t entry = 0;   // scheduler entry number
        int16_t process = 0; // process number
    };

    explicit ASemaphore(ConstStringPtr name);

    const std::string& Name() const { return m_name; }
    int16_t Owner() const { return m_owner; }
    void SetOwner(int16_t process) { m_owner = process; }
    int32_t UseCount() const { return m_useCount; }
    void ChangeUseCount(int32_t delta) { m_useCount += delta; }
    const std::vector<Waiter>& Waiters() const { return m_waiters; }

    // Sets *flag to 1 and queues the current process on it.
    void AddWaiter(int16_t* flag);
    void RemoveWaiter(int16_t* flag);
    // Drops the waiters of one process; answers how many went.
    int DropWaitersOf(int16_t process);
    // From the owner: ownership passes to the first waiter still waiting. True when
    // the semaphore ended with no owner. A caller that is not the owner changes nothing.
    bool Release(int16_t caller);
    // Wakes (and unlists) every waiter still waiting and clears the owner.
    void ReleaseAll();

private:
    std::string m_name; // at most 31 bytes
    int16_t m_owner = 0;
    int32_t m_useCount = 0;
    std::vector<Waiter> m_waiters;
};

class ASemaList {
public:
    ASemaList() = default;
    ASemaList(const ASemaList&) = delete;
    ASemaList& operator=(const ASemaList&) = delete;
    ~ASemaList();

    // Index of the name (already cut), or -1.
    int32_t FindByName(const std::string& name) const;
    ASemaphore* At(int32_t index) const { return m_items[size_t(index)]; }
    int32_t Count() const { return int32_t(m_items.size()); }
    // Inserts in sorted position; answers its index.
    int32_t Insert(ASemaphore* semaphore);
    void DeleteAt(int32_t index);
    void Clear();

private:
    std::vector<ASemaphore*> m_items; // owned, sorted by name bytes
};

// The application's list (made at global initialisation, or on first use).
ASemaList& TheSemaphoreList();

// False when the caller owns the semaphore now (or did already), true when another
// process owns it (at once when ticks <= 0, else after waiting up to `ticks`).
bool SetSemaphore(ConstStringPtr name, int32_t ticks);
void ClearSemaphore(ConstStringPtr name);
// The owner's process number, 0 when there is no such semaphore.
int16_t SemaphoreOwner(ConstStringPtr name);
// Everything a process owned is released; its waiters wake with "taken".
void ReleaseProcessSemaphores(int16_t process);
// The waiter entries of an ending process go, with the use counts they held.
void DropProcessWaiters(int16_t process);
// The process number of the running process (its per-process record's position;
// the entry number for a process without a record).
int16_t SemaphoreCurrentProcess();
// Makes the support layer's semaphore calls use this list.
void InstallSemaphores();
