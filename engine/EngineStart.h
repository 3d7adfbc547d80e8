// The engine core's start: it fills the service tables through which the layers below
// reach the cache heap, and the program's start reaches the cache sizing.
#pragma once

// Fills gCacheServices, the engine's own service tables with the program's yields and
// ticks and the data file's transfers, and the application hook of the cache memory.
void StartEngineCore();
// Its release at shut-down: the caches and the cache heap's block go, and the hook
// that allocates them.
void StopEngineCore();
// The part of it that gives gCacheServices the cache heap's handles.
void WireCacheServices();
// The part of it that wires the cache manager, the purge, locks and transactions.
void StartEngineDurability();

// Opening a database: the cache heap's block from the 'mem!' settings (false: the open
// must not go on). Closing it: the caches go, then the block.
bool EngineAllocateCache();
void EngineReleaseCache();
