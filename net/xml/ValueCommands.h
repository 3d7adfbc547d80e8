// Command bodies among the XML commands that only read their parameters, call one
// routine of another subsystem and store what comes back: the import and export
// editors (665, 666) and the runs by format (84-87, 167, 168) through the import and
// export services; BLOB to Base64 and back (895, 896); inserting and deleting array
// elements (227, 228). 880 and 881 are the ODBC import and export's own bodies.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdImportWithEditor = 665, kCmdExportWithEditor = 666;
inline constexpr int16_t kCmdExportByFormat2 = 84, kCmdExportByFormat3 = 85, kCmdExportByFormat0 = 167;
inline constexpr int16_t kCmdImportByFormat2 = 86, kCmdImportByFormat3 = 87, kCmdImportByFormat0 = 168;
inline constexpr int16_t kCmdBlobToBase64 = 895, kCmdBase64ToBlob = 896;
inline constexpr int16_t kCmdInsertArrayElements = 227, kCmdDeleteArrayElements = 228;

void RegisterValueCommands();
void UnregisterValueCommands();
