// What a form-driven dialog needs of the record-entry layer beside the dialog selectors:
// whether its form runs open in the engine (somebody answers it on a screen and no
// script step waits for it), and its variables of the text form carried into and out
// of its dialog context (lists, arrays, object states, the page). The record-entry
// layer fills this when it starts; while it is empty every dialog runs through the
// dialog provider one round at a time.
#pragma once

#include "host/DialogProvider.h"

#include <cstdint>
#include <string>

struct DialogFormServices {
    bool (*RunsOpen)() = nullptr;
    // Before the opening (values, the columns a click in ends the loop, the areas).
    bool (*Load)(uint32_t context, const std::string& form, const DialogVariables& variables) = nullptr;
    // Once open (lists, arrays, focus, enabled and visible states, the page).
    void (*Show)(uint32_t context, const DialogVariables& variables) = nullptr;
    // After a turn the user accepted: the values entered.
    void (*Read)(uint32_t context, DialogVariables& variables) = nullptr;
    // The context of the engine's dialog record that an event routine is called with;
    // 0 when the record is no live dialog's.
    uint32_t (*ContextOfDialogRecord)(void* record) = nullptr;

    bool Installed() const { return RunsOpen && Load && Show && Read; }
};
inline DialogFormServices gDialogFormServices;
