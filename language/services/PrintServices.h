// What the language and the layers below ask of printing and labels. Header only: the printing
// subsystem fills ThePrintServices() when it starts; until then no process prints.
//
// A process's current print job (or plug-in area) is a 16-bit reference kept in the
// switched per-process globals (Switched().printArea); 0 means none.
#pragma once

#include <cstdint>
#include <functional>

struct PrintServices {
    // Aborts the current process's print job or preview; nothing when it has none.
    std::function<void()> AbortPrintJob = [] {};
    // The program is printing and must not be interrupted.
    std::function<bool()> PrintingBusy = [] { return false; };
    // The current process has a print job open (record entry does not start then).
    std::function<bool()> ProcessPrinting = [] { return false; };
};

inline PrintServices& ThePrintServices()
{
    static PrintServices services;
    return services;
}
