// The engine's resource workers for the structure's design resources. The plug-in
// gateway fills this when it is installed: the worker behind a resource selector run
// on the block with the design flag set, so that entries marked protected are seen
// too. While it is empty the design resource file sends the selector itself, and sees
// only what a plug-in sees.
#pragma once

#include <cstdint>

struct PluginParamBlock;

struct DesignResourceServices {
    // False when there is no worker behind the selector.
    bool (*CallWorker)(int16_t selector, PluginParamBlock& block) = nullptr;
};
inline DesignResourceServices gDesignResourceServices;
