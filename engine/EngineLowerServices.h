// What the layers below the engine see of it: the structure's tables and fields, a
// table's name, the record cache's room, the lock pages of a growing table, the
// folder for temporary files and a table's read-ahead setting. StartEngineCore
// installs them.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

void StartEngineLowerServices();
// A table's name from the structure's 'WN7Q' 0 (empty for an unknown table).
void EngineTableName(int16_t table, StringPtr name);
// The data-file path a structure keeps ('DTPT' -1, UTF-16) in a resource file (-1: the
// current one): "" when none is stored; writing "" removes it.
std::string ReadStoredDataFilePath(int16_t resFile);
void WriteStoredDataFilePath(int16_t resFile, const std::string& path);
// The data file a structure makes at its next opening ('DTPT' -2): its path, or an
// empty text when the user is to choose it then. *present is false when none is asked
// for; writing with present false removes the request.
std::string ReadDataFileToCreate(int16_t resFile, bool* present);
void WriteDataFileToCreate(int16_t resFile, const std::string& path, bool present);
// The structure's last backup path ('LBKP' 1, a Pascal string); "" when none.
std::string ReadLastBackupPath(int16_t resFile);
