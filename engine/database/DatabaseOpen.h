// Opening a database past its structure file: the engine's tables and fields from
// the structure's 'PR7Q' 0 and 'FI7Q' resources, the data file found, opened or
// created, given the structure's table count, and all of it closed again (after a
// flush, so nothing saved is lost). StartEngineCore puts these behind the open,
// create and close entries of gDatabaseServices.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int16_t kStructureCheckValue = 4444;
inline constexpr int16_t kBadStructureHeader = -9989;
inline constexpr int16_t kNoStructureHeader = 3;

// The steps of the open whose subsystems are not built here; each starts answering
// success (or "nothing to do").
struct DatabaseOpenServices {
    std::function<bool()> OptionKeyDown = [] { return false; };
    // Error alert with the open's context (1 structure, 3 field tables, 6 methods).
    std::function<void(int16_t error, int16_t context)> ShowErrorAlert = [](int16_t, int16_t) {};
    std::function<int16_t()> LoadMenuBars = [] { return int16_t(0); };
    std::function<int16_t()> LoadChoiceLists = [] { return int16_t(0); };
    std::function<int16_t()> StartCompilerHost = [] { return int16_t(0); };
    std::function<int16_t()> LoadPlugins = [] { return int16_t(0); };
    std::function<void()> StartWebServer = [] {};
    std::function<void()> StartBackupScheduler = [] {};
    std::function<void()> OpenDataLog = [] {};
    // The cache-manager process; true when it runs (or need not).
    std::function<bool()> LaunchCacheManager = [] { return true; };
};
DatabaseOpenServices& TheDatabaseOpenServices();

// The 'FI7Q' resource as the engine's field array (subtables loaded into it); null
// when a resource is missing.
Handle LoadFieldTable(int16_t resourceId, int16_t table);
// A table's field array (index numbers and flags) written back to the structure's
// 'FI7Q' resources; false when they no longer have its fields.
bool SaveFieldTable(int16_t table);

// With the structure's resource file current: its tables into the engine and its data
// file open. 0, or the error (the last error too); on failure nothing stays open.
int16_t OpenDatabaseData(const std::string& structurePath, bool justCreated);
// Flushes what is saved, closes the data file and drops the engine's tables.
void CloseDatabaseData();
// The data file, tables and field tables opened so far go; the last error stays.
void CloseStructureAfterFailure();

// The structure file and its data: the entries of gDatabaseServices.
bool OpenStructureWithData(const std::string& structurePath);
bool CreateStructureWithData(const std::string& structurePath);
void CloseStructureWithData();
void InstallDatabaseOpen();
