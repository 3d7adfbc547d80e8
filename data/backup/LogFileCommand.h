// The language's command that chooses the data log file: the current log stops, then
// the file at the path is selected (the file dialog for an empty path); "*" or the
// star leaves the data without a log. A failure raises language error 91 with its
// code; the user's cancel (3) is no error.
//
//  345 SELECT LOG FILE(path | *)
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdSelectLogFile = 345;
inline constexpr int16_t kLogFileErrorMessage = 91;

void RegisterLogFileCommand();
void UnregisterLogFileCommand();
