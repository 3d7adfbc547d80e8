#include "toolbox/Layer.h"

#include "toolbox/Resources.h"

#include "host/Clock.h"

namespace {
bool gRunning = false;
}

int16_t TbLayerInit(int32_t)
{
    // The figure is the program's traditional memory budget; the arena keeps its own
    // (much larger) budget, so it does not cap anything here.
    HostClockMarkStart();
    gRunning = true;
    return 0;
}

void TbLayerShutdown()
{
    if (!gRunning)
        return;
    // Open resource files write their pending changes before the layer goes.
    TbResFileCloseAll();
    gRunning = false;
}

bool TbLayerIsRunning() { return gRunning; }

const char* SevenQVersionText() { return "7Q 0.1.0"; }
