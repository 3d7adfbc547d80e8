// One of the program's own forms (resources/*.forms.txt) read by its name, for the
// windows of the program's own that take their layout from a form rather than run it
// (the runtime explorer, the method editor): every active object's variable name,
// title, page, sub-kind, rectangle, resizing, frame and font, and the size the form was
// drawn at.
// An object is placed in a window of another size by its resizing: "grow" stretches it
// by the difference, "move" shifts it by it (kResizeMoveH and the others of Splitters.h).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct ProgramFormObject {
    std::string name;  // the variable's name
    std::string title;
    int16_t page = 0;  // 0: on every page
    uint8_t kind = 0;  // the variable's sub-kind: 0 enterable, 2 button, 5 pop-up, 6 area ...
    TbRect rect { 0, 0, 0, 0 };
    uint8_t resizing = 0;
    uint32_t frame = 0;           // the frame style
    int16_t font = 0, size = 0;   // 0: the look's
    uint8_t style = 0;
    std::vector<std::string> items; // a pop-up's fixed texts
};

struct ProgramForm {
    int16_t width = 0, height = 0;
    std::vector<ProgramFormObject> objects;
    // The object of that variable, null for none.
    const ProgramFormObject* Find(const std::string& name) const;
};

// False (the form left empty) when the program's resource files hold no form of that
// name or it cannot be read.
bool ReadProgramForm(const std::string& name, ProgramForm* form);

// Where an object stands in a window of that size.
TbRect PlacedRect(const ProgramForm& form, const ProgramFormObject& object, int32_t width, int32_t height);
