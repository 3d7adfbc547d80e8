// What the road tests of listed records share: points of the entry window's content on
// the screen, dark pixels, and the names stored in field 1 of table 1.
#pragma once

#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordSave.h"
#include "forms/entry/RecordEntry.h"
#include "forms/runtime/VFormWindow.h"
#include "language/runtime/FieldConversion.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace listroad {

// The global point of a point of the entry window's content.
inline TbPoint Global(int16_t v, int16_t h)
{
    VFormWindow* window = NewEntryWindow();
    TbPoint p { v, h };
    {
        PortSetter port(&window->GetToolboxWindow()->port);
        TbPortLocalToGlobal(&p);
    }
    delete window;
    return p;
}

inline bool Dark(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r + g + b < 3 * 96;
}

// A field (1 unless told) of the record of table 1, read back as the engine stores it.
inline std::string StoredName(int32_t record, int16_t field = 1)
{
    if (!GotoRecord(record, 1))
        return "(none)";
    LanguageValueRecord v;
    std::string out = "(unreadable)";
    if (ReadFieldOperand(FieldOperand { 1, field }, v) == 0) {
        if (v.type == kLvAlpha)
            out = std::string(reinterpret_cast<const char*>(v.Alpha() + 1), v.Alpha()[0]);
        else if (v.type == kLvText && v.TextHandle())
            out = std::string(*v.TextHandle(), size_t(v.TextCount()));
        else
            out = "(type " + std::to_string(v.type) + ")";
    }
    ClearValue(v);
    UnloadRecord(1);
    return out;
}

// New records of table 1 with these names in field 1; false when one is not saved.
inline bool SaveNames(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        uint8_t text[32] = { uint8_t(std::min<size_t>(name.size(), 31)) };
        std::memcpy(text + 1, name.data(), text[0]);
        if (!GotoRecord(kRecordNew, 1) || AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)) != 0)
            return false;
        SaveRecord(1, nullptr, false);
        UnloadRecord(1);
        if (CurrentEngineProcess().pendingError != 0)
            return false;
    }
    return true;
}

} // namespace listroad
