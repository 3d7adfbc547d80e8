// What the command dispatcher's own steps ask of the subsystems above the language:
// the form runtime's current entry context (numbers 250, 251, 269), the record entry
// after a cancelled transaction (241), the crypto library's commands (688 to 691)
// and the end of the session (291). Each subsystem fills its members when it starts;
// until then there is no form context, nothing to refresh and no crypto library.
#pragma once

#include "language/dispatch/CommandDispatcher.h"

#include <cstdint>

// The words of a form's entry context that the dispatcher itself sets.
struct FormContextWords {
    int16_t pageWord = 0;     // 250 sets 1, 251 the current page
    int16_t currentPage = 0;  // the page the form shows
    // 269: the context, its method frame, and the frame's rerun of the form method.
    bool contextMarked = false;
    bool frameMarked = false;
    bool frameRerun = false;
};

struct DispatcherServices {
    // The entry context of the running form; null outside a form.
    FormContextWords* (*CurrentFormContext)() = []() -> FormContextWords* { return nullptr; };
    // Redraws the current record-entry context after its records were dropped.
    void (*RefreshEntryContext)() = [] {};
    // Redraws the objects of the current form that show the table's field, when the
    // form is the table's (or of no table): its subrecords changed.
    void (*RedrawFieldObjects)(int16_t table, int16_t field) = [](int16_t, int16_t) {};
    // The crypto library's commands: key pair (688), encrypt (689), decrypt (690),
    // certificate request (691). Null while the library is not loaded.
    CommandBody cryptoCommands[4] = {nullptr, nullptr, nullptr, nullptr};
    // The add-record (new) and modify-record commands' entry: the table's record shown
    // in its input form until the user accepts or cancels; true when accepted (the OK
    // variable). Null until record entry starts.
    bool (*RunRecordEntry)(int16_t table, bool newRecord) = nullptr;
    // The add- and modify-subrecord commands' entry: the current subrecord of a
    // subtable field of the table's current record (`subtable` the subtable's field
    // array) shown in the subtable's form of that name until the user accepts or
    // cancels; true when accepted. Nothing is saved: the subrecord stays in the record.
    // Null until record entry starts.
    bool (*RunSubrecordEntry)(int16_t command, int16_t table, Handle subtable, ConstStringPtr formName) = nullptr;
    // True while that entry, and the list form below, need no dialog (a web context
    // shows the record or the list as a page).
    bool (*RecordEntryAsPage)() = nullptr;
    // The display-selection (59) and modify-selection (204, `modifiable`) commands'
    // list form of the table's selection: the selection mode 0 to 2, the boolean
    // passed on, and whether entry is allowed; false when the list ended because the
    // process was aborted. Null until the list forms start.
    bool (*RunListForm)(int16_t table, bool modifiable, int16_t mode, bool option, bool enterable) = nullptr;
    // The display-record command (105): the current record drawn with the table's
    // input form into the current window. Null until the form drawing starts.
    void (*DisplayRecord)(int16_t table) = nullptr;
    // Shows the process's menu bar again from its bar number (modify record puts back
    // the bar it ran under when entry changed it). Null until the menu bars start.
    void (*ShowProcessMenuBar)() = nullptr;
    // Ends the session, closes every process window and quits; null: the shell's own.
    void (*EndSessionAndQuit)() = nullptr;
};

inline DispatcherServices gDispatcherServices;
