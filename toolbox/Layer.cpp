#include "toolbox/Layer.h"

namespace {
bool gRunning = false;
}

int16_t TbLayerInit(int32_t)
{
    gRunning = true;
    return 0;
}

void TbLayerShutdown() { gRunning = false; }

bool TbLayerIsRunning() { return gRunning; }

const char* SevenQVersionText() { return "7Q 0.1.0"; }
