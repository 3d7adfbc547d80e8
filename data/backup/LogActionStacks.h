// Logged operations handed to the engine one at a time (selector 106: 272 the data id
// of the 24-byte entry header as the data log lays it out, 266 the handle of the
// entry's data or 0; 270 the answer). A change of a logged process whose transaction
// the entries opened waits on that process's stack until the validation entry applies
// the stack in order, or the cancellation entry drops it; a change outside one is
// applied at once. A change that cannot be stacked answers -108, so that the caller's
// loop stops rather than losing it.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PluginParamBlock;

inline constexpr int32_t kLogActionHeaderBytes = 24;

// The fields of an entry header the stacks read (big-endian, as the data log writes
// them); the process of operations 4 to 6 is the one their 2 bytes of data name.
struct LogEntryFields {
    uint8_t operation = 0;
    int16_t process = 0;
    int32_t record = 0;
    int16_t table = 0;
};
LogEntryFields DecodeLogEntryFields(const uint8_t header[kLogActionHeaderBytes], Handle data);

class VLogAction : public VObject {
public:
    // Keeps a copy of the header and of the data (null: none).
    VLogAction(const uint8_t header[kLogActionHeaderBytes], Handle data);
    ~VLogAction() override;
    VLogAction(const VLogAction&) = delete;
    VLogAction& operator=(const VLogAction&) = delete;
    // False when the copy of the data could not be made.
    bool IsComplete() const { return fComplete; }

    uint8_t fHeader[kLogActionHeaderBytes] = {};
    Handle fData = nullptr;
    int32_t fValue = 0;

private:
    bool fComplete = true;
};

class VProcessLogActionStack : public VObject {
public:
    explicit VProcessLogActionStack(int16_t process) : fProcess(process) {}
    ~VProcessLogActionStack() override;
    VProcessLogActionStack(const VProcessLogActionStack&) = delete;
    VProcessLogActionStack& operator=(const VProcessLogActionStack&) = delete;

    int16_t fProcess;
    std::vector<VLogAction*> fActions; // owned, in arrival order
};

// What the stacks do to the data; the defaults are the open database's (the replay's
// own save and delete, a cache flush), tests record instead.
struct LogStackServices {
    // 0 or the engine's error.
    std::function<int16_t(const LogEntryFields& entry, Handle data)> Apply;
    std::function<void()> FlushCache;
    // A new action for the stacks; null when memory runs out.
    std::function<VLogAction*(const uint8_t* header, Handle data)> NewAction;
    LogStackServices();
};
LogStackServices& TheLogStackServices();

class VLogStackManager : public VObject {
public:
    VLogStackManager() = default;
    ~VLogStackManager() override;
    VLogStackManager(const VLogStackManager&) = delete;
    VLogStackManager& operator=(const VLogStackManager&) = delete;

    // False when the process has a transaction open already.
    bool BeginTransaction(int16_t process);
    // 1 stacked, 0 the process has no open transaction, -108 no memory for it.
    int16_t AddAction(const uint8_t header[kLogActionHeaderBytes], Handle data);
    // The process leaves the open list; its actions are applied in order (0, or the
    // first error, after which the rest are dropped) or dropped.
    int16_t ValidateTransaction(int16_t process);
    void CancelTransaction(int16_t process);
    // Every transaction still open applied as on validation; each then ends in the log
    // at `path` with the entry that closes its stack. 0 or the first error.
    int16_t FlushAll(const std::string& path);
    // A replay of a log starts with no transaction open.
    void BeginReplay();
    // At the end of a replay the transactions the log left open never ended in the
    // run it records: they are cancelled, and with a log at `path` each gets the
    // entry that closes it there. How many were cancelled, or a file error.
    int32_t EndReplay(const std::string& path);

    bool IsOpen(int16_t process) const;
    int32_t StackedCount(int16_t process) const;
    int32_t OpenCount() const { return int32_t(fOpen.size()); }

private:
    VProcessLogActionStack* StackOf(int16_t process, bool make);
    void DropStack(int16_t process);

    std::vector<int32_t> fOpen;
    std::vector<VProcessLogActionStack*> fStacks; // owned
};

// The program's manager, made at the first logged operation.
VLogStackManager& TheLogStackManager();
// Drops the manager (tests, the end of the program).
void ResetLogStackManager();

// One logged operation (its 24-byte header as the log holds it, its data or null)
// applied or stacked: 0, the engine's error, or -108 when it could not be stacked.
// Selector 106 and the replay of a log both come here.
int16_t IntegrateLogEntry(const uint8_t header[kLogActionHeaderBytes], Handle data);

enum : int16_t { kApiIntegrateLogEntry = 106 };
void ServeIntegrateLogEntry(PluginParamBlock& block);
void StartLogActionStacks();
void StopLogActionStacks();
