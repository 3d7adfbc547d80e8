// What the interpreter asks of the subsystems around it: the users and groups, the
// design environment, the open database's fields and tables, the structure's method
// table, the loaded plug-ins and the picture operations. Each subsystem fills its
// members when it starts; until then the members give the least behaviour (no
// structure open, every user in every group, no plug-ins).
//
// Plain function pointers: the interpreter calls some of these on every field access.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>

struct MethodCode;

// A field named in code: its table (0: the table of the running context), the field
// and the subfield steps reached through subtables.
struct FieldPath {
    int16_t table = 0;
    int16_t field = 0;
    int16_t stepCount = 0;
    int16_t steps[5] = {};
};

struct InterpreterServices {
    // --- Users and the design environment ---------------------------------------
    // Whether the user (null: the current one) belongs to the group; group 0 is
    // everybody.
    bool (*UserInGroup)(int16_t group, ConstStringPtr user) = [](int16_t, ConstStringPtr) { return true; };
    bool (*HasDesignAccess)() = [] { return true; };
    void (*OpenDesignProcess)() = [] {};

    // --- Fields and tables of the open database ---------------------------------
    // The default table of the running process (a field written without its table).
    int16_t (*DefaultTable)() = [] { return int16_t(0); };
    // Makes the table the default one (0: the structure's first again).
    void (*SetDefaultTable)(int16_t table) = [](int16_t) {};
    // The execution phase of the running method: the form event whose methods run
    // (0 outside a form's methods).
    int16_t (*ExecutionPhase)() = [] { return int16_t(0); };
    // Reads a field of the current record into a full record; 0 or the language
    // error to raise. Without a database a field reads undefined.
    int16_t (*ReadField)(const FieldPath& path, LanguageValueRecord& out) = [](const FieldPath&, LanguageValueRecord& out) {
        out = LanguageValueRecord{};
        return int16_t(0);
    };
    // Stores a value into a field of the current record (through the field
    // conversion); 0 or the language error (18: the value does not suit the field).
    int16_t (*WriteField)(const FieldPath& path, const LanguageValue& value) = [](const FieldPath&, const LanguageValue&) {
        return int16_t(18);
    };
    // Sets the record's changed-field bits for the field and marks the table modified.
    void (*MarkFieldChanged)(const FieldPath& path) = [](const FieldPath&) {};
    // The table's name (empty when there is none).
    void (*TableName)(int16_t table, StringPtr out) = [](int16_t, StringPtr out) { out[0] = 0; };
    // Incidents of damaged data: a record, and the current index of the running process.
    void (*RecordDamagedRecord)(int16_t table, int32_t record) = [](int16_t, int32_t) {};
    void (*RecordDamagedIndex)() = [] {};
    // The structure's option that makes a condition that is not a boolean an error.
    bool (*StrictConditions)() = [] { return false; };

    // --- The structure's project methods ----------------------------------------
    // The 44-byte method records of the open structure and their count.
    Handle (*MethodRecords)(int32_t* count) = [](int32_t* count) -> Handle {
        *count = 0;
        return nullptr;
    };
    // Whether the method's code resource exists.
    bool (*MethodHasCode)(int16_t resource) = [](int16_t) { return false; };
    // The code of a method, loaded on first use and kept until the methods change;
    // false when it cannot be loaded. The code stays owned by the method table.
    bool (*MethodCodeOf)(int16_t resource, MethodCode* out) = [](int16_t, MethodCode*) { return false; };

    // --- Loaded plug-ins ----------------------------------------------------------
    // The 76-byte routine descriptors and their count.
    Handle (*ExternalRoutines)(int32_t* count) = [](int32_t* count) -> Handle {
        *count = 0;
        return nullptr;
    };
    // The index (from 0) of the plug-in entry with the identifier (and, when
    // `subId` >= 0, that sub-identifier), and the index of its first routine; false
    // when there is none.
    bool (*FindPlugin)(int16_t id, int16_t subId, int32_t* entry, int32_t* firstRoutine) =
        [](int16_t, int16_t, int32_t*, int32_t*) { return false; };
    // Calls routine `number` of plug-in entry `entry` with the parameter buffers and
    // the result buffer; `hooks` brackets the call with the before- and after-call
    // hooks of the plug-in interface.
    void (*CallRoutine)(int32_t entry, int16_t number, void** params, int16_t count, void* result, bool hooks) =
        [](int32_t, int16_t, void**, int16_t, void*, bool) {};
    // After the running process changed its user: the plug-ins whose access group
    // leaves the new user out are turned off for the process, each told.
    void (*TurnOffPluginsOutsideUser)() = [] {};

    // --- Pictures -----------------------------------------------------------------
    // An operator on two pictures (0 side by side, 2 one above the other, 8 and 9
    // superimposed) or on a picture and a number (0, 1 move horizontally, 2
    // vertically, 3, 14, 15 scale); 0 or the memory error. Without the drawing layer
    // the result is a copy of the picture.
    int16_t (*PictureOperator)(const LanguageValue& picture, const LanguageValue* other, double number, uint8_t op,
                               LanguageValue& out) = nullptr;
};

inline InterpreterServices gInterpreterServices;
