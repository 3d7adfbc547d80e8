// What the layers below ask of the form editor: building a form record from a form
// resource in the editor's chunk format, and the numbers of named forms. Header only:
// the editor fills TheFormEditorServices() when it starts; until then chunk forms
// and older stream forms cannot be read (error 9001) and no form is found by name.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

struct FormEditorServices {
    // Builds the form record from an 'FO7Q' resource that begins with FORM; the result
    // is the error (0 on success) and the record in `form`.
    std::function<OSErr(Handle resource, Handle* form)> ReadFormFromIFF = [](Handle, Handle* form) -> OSErr {
        if (form)
            *form = nullptr;
        return 9001;
    };
    // The same for a resource of the older stream format (anything that does not begin
    // with FORM).
    std::function<OSErr(Handle resource, Handle* form)> ReadFormFromOldStream = [](Handle, Handle* form) -> OSErr {
        if (form)
            *form = nullptr;
        return 9001;
    };
    // The number of the form named `name` (Pascal) in the structure's second resource
    // file, 0 when none; `formId` itself when that form has the name (two forms may
    // share one).
    std::function<int16_t(int16_t formId, ConstStringPtr name)> FormNumberByName = [](int16_t, ConstStringPtr) -> int16_t {
        return 0;
    };
    // Makes sure the table has an input and an output form (made with the named
    // samples, none: the last used ones), written to the structure file and made the
    // table's current forms. `answer` is the answer shared across tables (0 ask, 1
    // create, 2 do not create; none: create without asking). True when a form was made.
    std::function<bool(int16_t table, int16_t* answer, const std::string* outputSample,
                       const std::string* inputSample)>
        EnsureDefaultForms = [](int16_t, int16_t*, const std::string*, const std::string*) { return false; };
    // The user-mode editor of form `form` (or the form named `name`) of the table, in
    // the user resource file at `file`: 0 when it opened, else the error (-9756: there
    // is no user resource file, which is all there is until the editor is there).
    std::function<int16_t(int16_t table, int16_t form, const std::u16string& name, const std::u16string& file)>
        OpenUserFormEditor = [](int16_t, int16_t, const std::u16string&, const std::u16string&) -> int16_t {
        return -9756;
    };
};

inline FormEditorServices& TheFormEditorServices()
{
    static FormEditorServices services;
    return services;
}
