// What opening a database asks of the subsystems built after the engine: the keys
// held at open, messages and questions, the structure check, memory, the XML manager,
// menus, choice lists, looks, the compiler host, plug-ins, breakpoints, the data log,
// the network component, the web server and the backup. Each entry starts with the
// least behaviour that lets a database open (success, "nothing to do", or the
// question answered no); the subsystem that owns an entry assigns it when it starts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DatabaseOpenServices {
    // --- The user ---
    std::function<bool()> OptionKeyDown = [] { return false; };
    // Structure maintenance asked for at open (the shell's request or the key held).
    std::function<bool()> MaintenanceRequested = [] { return false; };
    // The Esc key pressed since the last ask (ends the wait for index rebuilding).
    std::function<bool()> EscapePressed = [] { return false; };
    // Error alert with the open's context (1 structure, 3 field tables, 5 menus,
    // 6 methods).
    std::function<void(int16_t error, int16_t context)> ShowErrorAlert = [](int16_t, int16_t) {};
    // A message of a string list; a question of one (true: accepted). Filled at the
    // engine's start with the program's alerts.
    std::function<void(int16_t list, int16_t item)> ShowMessage = [](int16_t, int16_t) {};
    std::function<bool(int16_t list, int16_t item)> Confirm = [](int16_t, int16_t) { return false; };
    // The question before converting a structure of an older format (true: convert).
    std::function<bool()> ConfirmStructureConversion = [] { return false; };
    // The problems the check of an older structure found ("ConvertConfirm" with them
    // as "vmsg"): true to convert all the same.
    std::function<bool(const std::string& problems)> ConfirmConversionProblems = [](const std::string&) {
        return false;
    };
    // A method's stored code ('CC7Q') of the previous token format in the current one:
    // 0 converted, 1 it cannot be (it becomes an empty method), -1 no converter (the
    // conversion stops and nothing is written).
    std::function<int16_t(const std::vector<uint8_t>& old, std::vector<uint8_t>& current)> ConvertOldMethodCode =
        [](const std::vector<uint8_t>&, std::vector<uint8_t>&) { return int16_t(-1); };

    // The header of a structure of an older version (format 10 to 14) brought to the
    // current format for the Designer or the Administrator: 1 the open goes on, 0
    // refused (the user was told), -1 no upgrade (the structure is refused as one that
    // cannot be converted).
    std::function<int16_t(bool apply)> UpgradeStructureHeader = [](bool) { return int16_t(-1); };

    // --- Checks before the data file ---
    // The structure check (never a repair: the user has not logged in yet); 0 or
    // -128 let the open go on.
    std::function<int16_t()> CheckStructure = [] { return int16_t(0); };
    // The memory the structure's 'mem!' asks for is there.
    std::function<bool()> MemoryBudgetMet = [] { return true; };

    // --- Per database, once the tables are loaded ---
    std::function<void()> CreateXmlManager = [] {};
    std::function<void()> FinishModuleSetUp = [] {};
    std::function<int16_t()> LoadMenuBars = [] { return int16_t(0); };
    // The choice lists named by 'LE7Q' ('EN7Q' ids), into the list engine.
    std::function<int16_t(const std::vector<int16_t>& lists)> LoadChoiceLists = [](const std::vector<int16_t>&) {
        return int16_t(0);
    };
    // The per-table context tables of the main process and of process 1.
    std::function<void(int16_t tables)> AllocateTableContexts = [](int16_t) {};
    // A table added to the open database: every process's per-table records take it.
    std::function<void(int16_t table)> TableAdded = [](int16_t) {};
    // The default look ('Look' 128) and the forms' look settings.
    std::function<void(int16_t look)> SelectLook = [](int16_t) {};
    std::function<void()> LoadLookSettings = [] {};
    // The scheduler's settings ('schd', raw bytes) and the shell's fonts ('xfon').
    std::function<void(const std::vector<uint8_t>& bytes)> ApplySchedulerSettings = [](const std::vector<uint8_t>&) {};
    std::function<void(const std::vector<uint8_t>& bytes)> ApplyFontSettings = [](const std::vector<uint8_t>&) {};
    std::function<int16_t()> StartCompilerHost = [] { return int16_t(0); };
    // The object library, the database information for the engine gateway and the
    // design tips.
    std::function<void()> CreateDesignManagers = [] {};
    std::function<int16_t()> LoadPlugins = [] { return int16_t(0); };
    // Plug-ins could not be loaded: the session ends and the program quits.
    std::function<void()> QuitApplication = [] {};
    std::function<void()> ReloadBreakpoints = [] {};
    std::function<void()> ResetFormWizard = [] {};
    // 'TRHE' -1 for the plug-ins, then their initialise selector; 'offs' 0 for the
    // window layer.
    std::function<void(int32_t setting)> InitialisePlugins = [](int32_t) {};
    std::function<void(int32_t offset)> SetWindowOffset = [](int32_t) {};
    std::function<void()> OpenDataLog = [] {};
    // A data file the opening found damaged: restored from the last backup (0, and it
    // is opened again), refused by the user (666, the opening ends), or -1 when no
    // restore is offered (the damage stands as told).
    std::function<int16_t(const std::string& dataFile)> RestoreDamagedData = [](const std::string&) -> int16_t {
        return -1;
    };
    // Closing: the data log ends before the data file's last flush.
    std::function<void()> CloseDataLog = [] {};

    // --- Once open: settings for the network component and the web server ---
    std::function<void()> LoadWebSettings = [] {};
    std::function<void(bool on)> NetSetReconnection = [](bool) {};
    // The allowed addresses: each the rule character, then the pattern.
    std::function<void(const std::vector<std::string>& rules)> NetSetAddressTable =
        [](const std::vector<std::string>&) {};
    std::function<void(const std::string& name)> NetSetPublicationName = [](const std::string&) {};
    std::function<void(bool on)> NetSetBroadcast = [](bool) {};
    std::function<void(int32_t port)> NetSetServerPort = [](int32_t) {};
    std::function<void()> CreateProcInfoManager = [] {};
    std::function<void()> StartWebServer = [] {};
    // The cache-manager process; true when it runs (or need not).
    std::function<bool()> LaunchCacheManager = [] { return true; };
    std::function<void()> ReplaceStructureLists = [] {};
    std::function<void()> StartBackupScheduler = [] {};
    std::function<void()> OpenBackupJournal = [] {};

    // --- After a database was opened or created ---
    // The Help menu's items for the new database's help files.
    std::function<void()> RebuildHelpMenu = [] {};
};
