// How the design-window registry speaks to the window of a record: one handler per
// record kind (its first byte), filled by the subsystem that shows that kind when it
// starts and emptied when it stops, and a default handler for the kinds without one
// and for what a handler passes on. Notifications: 0 open or bring forward, 2 close
// (saving), 7 close because the structure closes, 8 close, 19 a command given as an
// OSType ('PRNT', 'UNDO', 'REDO'). The result's low byte is 1 when it was taken.
#pragma once

#include "toolbox/Types.h"

#include <array>
#include <cstdint>

using DesignNotifyHandler = int64_t (*)(Handle record, int32_t notification, void* data);

inline constexpr int32_t kDesignNotifyOpen = 0;
inline constexpr int32_t kDesignNotifyClose = 2;
inline constexpr int32_t kDesignNotifyStructureClosing = 7;
inline constexpr int32_t kDesignNotifyCloseNow = 8;
inline constexpr int32_t kDesignNotifyCommand = 19;

// Nothing answers for a kind without its window's subsystem.
inline int64_t DefaultDesignNotify(Handle, int32_t, void*) { return 0; }

struct DesignNotifyServices {
    std::array<DesignNotifyHandler, 16> handlers {};
    DesignNotifyHandler defaultHandler = DefaultDesignNotify;
};

inline DesignNotifyServices& TheDesignNotifyServices()
{
    static DesignNotifyServices services;
    return services;
}

// The record's kind handler, else the default one.
inline int64_t NotifyDesignWindow(Handle record, int32_t notification, void* data)
{
    const DesignNotifyServices& s = TheDesignNotifyServices();
    if (!record || !*record)
        return 0;
    const uint8_t kind = *reinterpret_cast<const uint8_t*>(*record);
    DesignNotifyHandler handler = kind < s.handlers.size() ? s.handlers[kind] : nullptr;
    if (!handler)
        handler = s.defaultHandler ? s.defaultHandler : DefaultDesignNotify;
    return handler(record, notification, data);
}
