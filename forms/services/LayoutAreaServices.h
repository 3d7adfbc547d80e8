// What the form runtime reads of a plug-in area of the form editor (its layout object)
// to send it an area event while the form is designed (CallLayoutPluginAreaEvent,
// forms/runtime/PluginAreas.h). The form editor's plug-in area object implements it;
// until that object is built no layout area calls the runtime.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

class ILayoutPluginArea {
public:
    virtual ~ILayoutPluginArea() = default;
    // The object's rectangle in its window.
    virtual TbRect Rect() const = 0;
    // The object's name (Pascal, at most 31 characters).
    virtual void Name(StringPtr out) const = 0;
    // The routine's name (Pascal); a first character 0xFE gives it by RoutineNumber.
    virtual void RoutineName(StringPtr out) const = 0;
    virtual int16_t RoutineNumber() const = 0;
    // 10 the chart area, 11 a plug-in's area.
    virtual uint8_t Subtype() const = 0;
    // The object's private data (a handle it owns), null for none.
    virtual Handle PrivateData() const = 0;
};
