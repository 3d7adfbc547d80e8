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

int16_t EngineGetApplicationLook()
{
    PluginParamBlock block;
    block.SetInt16(kPbTable, -1);
    CallEngine(kEngineSelectorApplicationLook, block);
    return block.GetError() == 0 ? block.GetInt16(kPbTable) : int16_t(-1);
}
