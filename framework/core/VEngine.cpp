// The engine gateway's one call and the process's gateway.
#include "framework/core/VEngine.h"

VEngine* gEngine = nullptr;

int32_t VEngine::Call(int16_t selector, PluginParamBlock& block)
{
    if (fCallback == nullptr) {
        block.SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    return fCallback(selector, &block);
}

int32_t CallEngine(int16_t selector, PluginParamBlock& block)
{
    if (gEngine == nullptr) {
        block.SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    return gEngine->Call(selector, block);
}

void CreateEngine(EngineCallback callback)
{
    if (gEngine == nullptr)
        gEngine = new VEngine(callback);
}

void DestroyEngine()
{
    delete gEngine;
    gEngine = nullptr;
}
