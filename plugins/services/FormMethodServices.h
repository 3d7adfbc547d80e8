// What the plug-in gateway asks of the form editor when a form travels in a design-object
// file: the method numbers of the form's objects (exported with the form under their own
// numbers) and, on import, bringing those methods into the structure beside the form.
// The form editor fills this when it starts; until then a form travels without its
// objects' methods.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct FormMethodServices {
    // The method numbers of the objects of the structure's form resource `form`, into
    // groups; empty when it has none or cannot be read.
    std::function<std::vector<int16_t>(int16_t form)> ObjectMethodNumbers = [](int16_t) {
        return std::vector<int16_t> {};
    };
    // Copies the methods the structure's form `form` names from the storage layer's
    // resource file `source`, renumbering those whose numbers are taken; `afterwards`
    // is current again at the end.
    std::function<void(int16_t form, int16_t source, int16_t afterwards)> ImportFormMethods = [](int16_t, int16_t,
                                                                                                   int16_t) {};
};

FormMethodServices& TheFormMethodServices();
