// What the chart's areas ask of the form editor, which is built after them: the
// invalidation of a rectangle in a port. Header only: the form editor fills it when it
// starts; until then the least form makes the port current, invalidates the
// rectangle in the port's window (when the port is one) and sets the former port back.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"
#include "toolbox/Windows.h"

#include <cstdint>

struct ChartAreaServices {
    // (ignored, port, rect) -> 0
    int16_t (*InvalidateRectInPort)(int32_t ignored, TbPort* port, const TbRect& rect) =
        [](int32_t, TbPort* port, const TbRect& rect) -> int16_t {
        if (port == nullptr)
            return 0;
        TbPort* former = TbPortCurrent();
        TbPortSetCurrent(port);
        auto* window = reinterpret_cast<TbWindow*>(port);
        if (TbWindowIsListed(window))
            TbWindowInvalidateRect(window, rect);
        TbPortSetCurrent(former);
        return 0;
    };
};

inline ChartAreaServices& TheChartAreaServices()
{
    static ChartAreaServices services;
    return services;
}
