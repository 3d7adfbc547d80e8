// The language's reach into the open database's records: fields of the current
// record read and written through the field conversion, and the bodies of the
// "create record" and "save record" commands on the engine's own record creation and
// saving. StartLanguageRuntime installs them.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdSaveRecord = 53;
inline constexpr int16_t kCmdCreateRecord = 68;
// A field of a table that the open structure does not have.
inline constexpr int16_t kErrNoSuchTable = 40;

void InstallRecordCommands();
