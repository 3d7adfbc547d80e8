// What the method-code layer asks of the subsystems above it: custom titles of tables
// and fields (structure design), loading a form's objects (form runtime), the forms and
// database methods of the structure and the debugger's registry of form handles (the
// editor's syntax styles are the settings' own). Each
// subsystem fills its members when it starts; until then they give the least
// behaviour: no custom titles, plain style, no forms, no registered handles.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

struct MethodCodeServices {
    // Custom titles: false when none is set (the structure name is used then).
    std::function<bool(int16_t table, StringPtr out)> CustomTableTitle = [](int16_t, StringPtr) { return false; };
    std::function<bool(int16_t table, int16_t field, StringPtr out)> CustomFieldTitle = [](int16_t, int16_t,
                                                                                            StringPtr) {
        return false;
    };
    // A form of a table by its id: the handle of its object records (each object record
    // is reached by `FormObjectAt`), null when it cannot be loaded. The caller frees it
    // with `ReleaseForm`.
    std::function<Handle(int16_t table, int16_t formId)> LoadFormResource = [](int16_t, int16_t) -> Handle {
        return nullptr;
    };
    std::function<int32_t(Handle form)> FormObjectCount = [](Handle) { return int32_t(0); };
    std::function<const uint8_t*(Handle form, int32_t index)> FormObjectAt = [](Handle, int32_t) -> const uint8_t* {
        return nullptr;
    };
    std::function<void(Handle form)> ReleaseForm = [](Handle) {};
    // A form object's rectangle (its rectangle operation); false when it has none, the
    // rectangle then empty.
    std::function<bool(const void* object, TbRect* bounds)> ObjectRect = [](const void*, TbRect* bounds) {
        *bounds = TbRect {0, 0, 0, 0};
        return false;
    };
    // An object's name for display (at most 63 characters).
    std::function<void(const uint8_t* object, StringPtr out)> GetObjectName = [](const uint8_t*, StringPtr out) {
        out[0] = 0;
    };
    // The debugger's handle registry: the form id kept for a form handle, 0 when the
    // handle is not registered.
    std::function<int16_t(Handle form)> RegisteredFormId = [](Handle) { return int16_t(0); };
    // A table's form list: a 16-bit count, then from byte 6 records of 270 bytes (the
    // form's name at 0, its id at 32, its method's code number at 40); null for none.
    std::function<Handle(Handle table)> TableFormList = [](Handle) -> Handle { return nullptr; };
    // The code numbers of the ten database methods (a handle of ten 16-bit numbers).
    std::function<Handle()> DatabaseMethodNumbers = []() -> Handle { return nullptr; };
    // The structure's in-memory handle of a method's code, null when not loaded.
    std::function<Handle(int16_t number)> LoadedCodeHandle = [](int16_t) -> Handle { return nullptr; };
    // A new project method's record appended to the method table by the design
    // environment's one writer of new records (name, code number, attributes); false
    // when it was not written. Empty until the design environment starts: the caller
    // then appends the record itself.
    std::function<bool(ConstStringPtr name, int16_t number, uint16_t attributes)> AppendMethodRecord;
    // Whether the structure's modules mark the method code ('CC7Q' number) available.
    std::function<bool(int16_t number)> CodeAvailable = [](int16_t) { return true; };
};
inline MethodCodeServices gMethodCodeServices;
