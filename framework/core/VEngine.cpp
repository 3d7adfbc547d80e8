// The engine gateway's one call and the process's gateway.
#include "framework/core/VEngine.h"

// Passes requests through CallEngine to the one gateway held here, which CreateEngine must make
// first. Without a gateway or a callback the block gets kEngineNotServed, which the printer and
// look helpers turn into answers of their own.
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

bool EngineAcquirePrinter(bool wait, bool* wasOwner)
{
    PluginParamBlock block;
    CallEngine(wait ? kEngineSelectorAcquirePrinter : kEngineSelectorAskPrinter, block);
    const int16_t error = block.GetError();
    const bool own = error == 0 && block.GetByte(kPbFlag1) != 0;
    // Written before the returns below, so the caller gets a value, false, even on an error.
    if (wasOwner)
        *wasOwner = own;
    if (error == kEngineNotServed)
        return true;
    if (error != 0)
        return false;
    return wait || block.GetInt32(kPbArg1) == 0 || own;
}

void EngineReleasePrinter()
{
    PluginParamBlock block;
    CallEngine(kEngineSelectorReleasePrinter, block);
}

void EngineNotePrintDialog()
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, kPrintDialogNotice);
    CallEngine(kEngineSelectorPrintDialog, block);
}

int16_t EngineGetApplicationLook()
{
    PluginParamBlock block;
    // A new block is all zero, so a callback that left it untouched would look like success with
    // look 0; the preset makes that -1.
    block.SetInt16(kPbTable, -1);
    CallEngine(kEngineSelectorApplicationLook, block);
    return block.GetError() == 0 ? block.GetInt16(kPbTable) : int16_t(-1);
}
