// What record entry keeps per process: the current entry context and the byte that
// says an entry event is being handled, the process's modes, the pending action code
// and the pending method call that commands and other processes leave, and the plug-in
// area being called. The scheduler switches them with the process (the slot "entry").
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TbWindow;

class saisierec;
struct EntryCallbackRecord;
using EntryDialogCallback = void (*)(void* dialog, EntryCallbackRecord* record, ConstStringPtr objectName,
                                     int32_t event, bool isControl);

struct EntryProcessGlobals {
    saisierec* currentEntryContext = nullptr;
    // The entry context of the front dialog being run.
    saisierec* frontDialogContext = nullptr;
    uint8_t inEntryEvent = 0;
    // The dialog-mode flag pair: either set puts the process in dialog mode.
    uint8_t dialogMode[2] = {};
    // Entry cannot continue in this mode (the context is ended after its event).
    uint8_t remoteMode = 0;
    // The process's dialog callback (none: the default one).
    EntryDialogCallback dialogCallback = nullptr;
    uint8_t webServed = 0;
    uint8_t inModalAlert = 0;
    // Read and cleared after the methods of every form event.
    int32_t pendingActionCode = 0;
    uint8_t outsideCallPending = 0;
    // A project method to run by name after the event (code 0: none).
    int16_t pendingCallCode = 0;
    uint8_t pendingCallName[32] = {};
    uint8_t methodCallBlocked = 0; // the "method call allowed" byte, inverted: a new process starts zeroed
    // The process's last event global (set to 0 before an event's methods).
    int16_t lastEvent = 0;
    int32_t methodResult = 0;
    // The plug-in area being called and its flags.
    Handle currentAreaObject = nullptr;
    uint8_t callingArea = 0;
    uint8_t refreshRequested = 0;
    // The array-keeping pair: the first set and the second clear keep the values of
    // list objects that the form's items would replace.
    uint8_t arrayKeeping[2] = {};
    // The tables with a form open for entry in the process (bit per table number).
    uint8_t tablesInEntry[32] = {};
    // The field the next entry context shows but never lets be typed into (a linked
    // record made for a value: its related field holds that value); 0 none.
    int16_t nextEntryLockedTable = 0;
    int16_t nextEntryLockedField = 0;
    // What the next record entry asks before Cancel or its close box leave a changed
    // record: 1 save it, 5 drop it, anything else stay in the entry; null: dropped
    // without a question.
    int16_t (*nextEntryLeaveQuestion)(TbWindow* parent) = nullptr;
    // The entry context in front while the process's window stack is empty, and the
    // count of entry contexts that joined the stack.
    saisierec* frontEntryContext = nullptr;
    int16_t stackedEntryContexts = 0;
};

// The front entry context of the current process: the context the top of its window
// stack holds, or with an empty stack the process's front context.
saisierec* FrontEntryContext();

// Whether a table has a form open for entry in the current process; the setter
// answers whether it had one before.
bool TableInEntry(int16_t table);
bool MarkTableInEntry(int16_t table, bool on);

EntryProcessGlobals& CurrentEntryProcess();
inline bool InDialogMode() { return CurrentEntryProcess().dialogMode[0] || CurrentEntryProcess().dialogMode[1]; }
void RegisterEntryProcessSlot();

// Process-wide: the two stop requests and the back-to-design request that end every
// entry after its current event.
struct EntryStopRequests {
    int16_t stop[2] = {};
    uint8_t backToDesign = 0;
};
EntryStopRequests& TheEntryStopRequests();

// The pending-call codes that only set the last event.
inline constexpr int16_t kPendingCallStopCodes[] = { 10001, 2001, 2000 };
// The pending call whose method runs with the global method time-out of 4000.
inline constexpr int16_t kPendingCallTimedOut = -9996;
inline constexpr int32_t kPendingCallTimeOut = 4000;
