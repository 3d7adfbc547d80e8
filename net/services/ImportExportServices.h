// The import and export routines the language's import and export commands call: the
// editors (a file name, the settings BLOB or none, whether the editor shows) and the
// runs by format (a file name, "" leaving the choice to the routine, the table and the
// format code). Each reports its own errors and sets OK; the answer is whether it
// succeeded. Until the import and export subsystem fills them, nothing runs: the answer
// is false and OK 0.
#pragma once

#include "language/commands/CommandArguments.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

struct ImportExportServices {
    std::function<bool(const std::string& file, Handle settings, bool showEditor)> RunImportEditor =
        [](const std::string&, Handle, bool) {
            SetOK(false);
            return false;
        };
    std::function<bool(const std::string& file, Handle settings, bool showEditor)> RunExportEditor =
        [](const std::string&, Handle, bool) {
            SetOK(false);
            return false;
        };
    std::function<bool(const std::string& file, int16_t table, int16_t format)> RunExportByFormat =
        [](const std::string&, int16_t, int16_t) {
            SetOK(false);
            return false;
        };
    std::function<bool(const std::string& file, int16_t table, int16_t format)> RunImportByFormat =
        [](const std::string&, int16_t, int16_t) {
            SetOK(false);
            return false;
        };
};

inline ImportExportServices gImportExportServices;
