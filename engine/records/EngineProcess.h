// What the engine keeps per language process: the pending error and the abort flag
// through which engine routines report, the record stream, the per-table states, the
// claimed index, the private index page tables and the engine write section. Each
// process number has its own; number 0 is the program's own fiber (and tests).
#pragma once

#include "app/ProcessTable.h"
#include "engine/records/IndexPages.h"
#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct RecordStream {
    Handle data = nullptr;
    int32_t write = 0; // end of the valid bytes when decoding
    int32_t step = 0;
    int32_t read = 0;
};

struct ProcessTableState {
    int32_t currentRecord = -1; // -3 new, -1 none
    Handle image = nullptr;
    int32_t storedSize = 0;
    int32_t address = 0;
    uint8_t loaded = 0;
    uint8_t readOnly = 0;
    uint8_t tableReadOnly = 0;
    uint8_t modified = 0;
    int32_t stateCounter = 0;
    uint8_t deleted = 0;
    int32_t subtableCursor = 0;
    int32_t lockCount = 0; // records the process locked in the table
    // Saving: the record's sequence number taken (or only read) by the language.
    bool sequenceTaken = false;
    bool sequenceRead = false;
    int32_t sequenceGiven = 0; // the number handed out while sequenceTaken
    // The entry's three state flags, answered to the language as they stand, and the
    // no-increment flag: the sequence number is then only read (unless the process's
    // entry list is in use).
    bool stateFlags[3] = {};
    bool noIncrement = false;
    // Transactions: the next temporary number (18,000,000 + counter) and the records
    // created in the transaction.
    int32_t temporaryCounter = 0;
    int32_t createdInTransaction = 0;
};

struct TriggerFrame {
    int32_t record = 0;
    int16_t table = 0;
    int16_t event = 0;
};

struct IndexChangeUndo;

struct EngineProcess {
    int16_t pendingError = 0;
    bool abortFlag = false;
    // Set around the engine's operations that read records in the order they give:
    // the reader below then leaves the order alone.
    bool orderingStop = false;
    bool interruptFlag = false;
    int16_t lastLoadError = 0;
    uint32_t successfulRetries = 0;
    RecordStream stream;
    std::vector<ProcessTableState> tables; // table n at n - 1
    uint8_t visitedTables[32] = {};
    // The claimed index (0 none) and the numbers the page code takes from it.
    int16_t currentIndex = 0;
    int16_t doubleHalfCapacity = 0;
    int32_t pageCount = 0;
    int32_t rootPage = -1;
    int32_t freeListHead = -1;
    uint8_t keyType = 0;
    bool lowerPagePriorities = false;
    // In a transaction, per index: a zero, the roots of the added-keys and removed-keys
    // trees (new entries 0, -1, -1).
    struct TransactionIndex {
        int32_t zero = 0;
        int32_t addedRoot = -1;
        int32_t removedRoot = -1;
    };
    std::vector<TransactionIndex> transactionIndexes;
    bool privateMode = false;
    // The key change of the shared tree under way (BeginIndexChange), null none.
    IndexChangeUndo* indexChange = nullptr;
    // The keys the last save or deletion of a record moved, in their order, so that
    // one that fails after some of them takes those back (TakeBackRecordKeys).
    struct KeyMove {
        int16_t index = 0;
        bool inserted = false;
        KeyValue key;
        int32_t record = 0;
        Handle image = nullptr; // the (sub)record image whose field moved it
        int16_t field = 0;
    };
    std::vector<KeyMove> keyMoves;
    bool touchPages = true;
    int32_t privateMemory = 0;
    // Per index: the private page table's first level.
    std::map<int16_t, Handle> privateTables;
    // Transactions: in one, validating or cancelling it, and the bytes its saved
    // records hold (each its stored size + 1,024).
    bool inTransaction = false;
    bool validatingTransaction = false;
    int32_t transactionMemory = 0;
    // Saving: key update mode (-1 normal, 0 new record, 1 validation), the trigger
    // stack with its greatest depth and the current trigger event, and the count that
    // suspends triggers while the data log is integrated.
    int16_t keyUpdateMode = -1;
    std::vector<TriggerFrame> triggerStack;
    int32_t triggerDepthReached = 0;
    int16_t triggerEvent = 0;
    int16_t triggerSuspension = 0;
    // -1: the process's changes are neither counted nor logged (a log being replayed).
    int32_t logSuspension = 0;
    bool dataSpaceFlag = false;
    // The engine write section.
    int16_t engineWriteState = 0; // -1: the process never takes it
    int16_t engineWriteNesting = 0;
};

// The process asked for last: nearly every engine routine asks for the current one,
// so that answer is read inline. Null after any process's state goes.
extern int16_t gLastEngineProcessNumber;
extern EngineProcess* gLastEngineProcess;
EngineProcess& FindOrMakeEngineProcess(int16_t processNumber);

inline EngineProcess& EngineProcessFor(int16_t processNumber)
{
    if (gLastEngineProcess != nullptr && gLastEngineProcessNumber == processNumber) [[likely]]
        return *gLastEngineProcess;
    return FindOrMakeEngineProcess(processNumber);
}
inline EngineProcess& CurrentEngineProcess() { return EngineProcessFor(CurrentProcessNumber()); }
// Null when the process has no engine state (never used the engine, or released).
EngineProcess* FindEngineProcess(int16_t processNumber);
// Drops every process's engine state (tests, a reopen).
void ResetEngineProcesses();
// An ended process gives back its record images and its record stream, and the next
// process under its number starts with no current records and no pending error.
void ReleaseEngineProcess(int16_t processNumber);

ProcessTableState& GrowTableStates(EngineProcess& p, int16_t table);
inline ProcessTableState& TableState(int16_t table)
{
    EngineProcess& p = CurrentEngineProcess();
    if (table < 1)
        table = 1;
    if (p.tables.size() < size_t(table)) [[unlikely]]
        return GrowTableStates(p, table);
    return p.tables[size_t(table - 1)];
}

// Reports an engine error once: sets the pending error and the abort flag.
void ReportEngineError(int16_t code);
void ClearEngineError();
