// The structure's translatable design resources copied into separate resource files
// (type 'rsrc', creator 'RSED'), to be edited with a resource editor and brought back:
// "MENU7Q" with the menu bars renumbered from 128, one file per table with the style
// sheet and the texts of its forms numbered from base x 3000, and "ProjectMethods"
// with the code of the project methods and their list ('TP7Q' base).
//
// The files go into their own folder beside the structure file, never into the
// structure's folder itself. A table's name becomes a file name with "/", "\", NUL
// and the control characters replaced; ".", "..", the names of the other export files
// and of the database's own files are refused. An existing file is replaced only when
// it is an export file this command made (of the export kind, carrying its mark).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kDesignExportFolder = "Design resources";
inline constexpr const char* kMenuExportFile = "MENU7Q";
inline constexpr const char* kMethodExportFile = "ProjectMethods";
// The structure window's key: the Command key with "9".
inline constexpr int16_t kDesignExportBase = 9;

struct DesignExportOutcome {
    std::string folder;
    std::vector<std::string> written;       // file names
    std::vector<std::string> refused;       // table names not exported, and files not replaced
    int16_t nextNumber = 0;                 // after the last form text
    bool numbersRanOut = false;             // form texts stopped before 32767
};

// The file name a table's export takes; empty when the name is refused.
std::string DesignExportFileName(const std::string& tableName, const std::string& structureName);

// Writes the files; what was refused or ran out is told in one alert.
DesignExportOutcome ExportDesignResources(int16_t base);
