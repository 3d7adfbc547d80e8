// What the plug-in gateway asks of the form wizard and of the picture library and its
// editor. Those fill this when they start; until then there are no samples, and the
// picture editor and the library do nothing and say so (false / null).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

struct EditorLibraryServices {
    // The form wizard's samples: the name of sample n (from 1); false past the last.
    std::function<bool(int32_t n, std::string& name)> WizardSampleName = [](int32_t, std::string&) { return false; };
    // The picture editor over a picture and its name: the edited picture (a new
    // handle), null when cancelled or not available.
    std::function<Handle(Handle picture, const std::string& name)> PictureEditorDialog = [](Handle,
                                                                                          const std::string&) {
        return Handle(nullptr);
    };
    // Stores a picture into the library under an id and a name: false when not stored.
    std::function<bool(int16_t id, const std::string& name, Handle picture)> StorePictureInLibrary =
        [](int16_t, const std::string&, Handle) { return false; };
    // Tells the library's views a picture went.
    std::function<void(int16_t id)> NotifyPictureRemoved = [](int16_t) {};
};
EditorLibraryServices& TheEditorLibraryServices();
